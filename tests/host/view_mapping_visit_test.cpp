// A room visit with two side-by-side views on a writer-made game: the frame registers the
// visible views' ports, and the mouse maps into the room through the view under it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/io_state.h"
#include "host/builtins_window.h"
#include "host/frame_loop.h"
#include "host/game_run.h"
#include "host/gamedata_loader.h"
#include "host/main_window.h"
#include "host/window_metrics.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/graphics_driver.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/timeline.h"

namespace {

std::vector<uint8_t> TwoViewGame() {
    gamedata::GameDataWriter w;
    w.header.windowWidth = 320;
    w.header.windowHeight = 200;
    // The room is far larger than the views, and the two 160-pixel ports fill the 320-pixel window
    // side by side. A room position therefore depends on which port the mouse is over.
    gamedata::RoomDef room{.name = "rm_views", .width = 1000, .height = 1000, .viewsEnabled = true};
    room.views.push_back({.x = 0, .y = 0, .width = 160, .height = 200, .portX = 0, .portY = 0, .portWidth = 160,
                          .portHeight = 200});
    room.views.push_back({.x = 500, .y = 500, .width = 160, .height = 200, .portX = 160, .portY = 0,
                          .portWidth = 160, .portHeight = 200});
    room.views.push_back({.visible = false, .x = 900, .y = 900});
    w.AddRoom(room);
    std::string error;
    std::optional<gamedata::GameDataImage> image = w.Build(&error);
    // The function returns a value, which rules out ASSERT_TRUE. A failed build is recorded and an
    // empty image is returned.
    EXPECT_TRUE(image) << error;
    return image ? image->bytes : std::vector<uint8_t>{};
}

class ViewMappingVisit : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 0 keeps a driver that the environment has already chosen.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        saved[0] = g_DebugConsole;
        saved[1] = g_ReleaseConsole;
        saved[2] = g_StartupConsole;
        // Console output goes to the captured log, which is shown if loading fails.
        g_DebugConsole = g_ReleaseConsole = g_StartupConsole = &log;
        g_PendingRoom = ROOM_CODE_NONE;
        FrameLoop_Reset();
        const std::vector<uint8_t> image = TwoViewGame();
        game.bytes.assign(image.begin(), image.end());
        ASSERT_TRUE(LoadGameData(game)) << log.Text();
        World_Install();
        std::string error;
        // Skipping here still runs TearDown, which therefore has to manage without a started game.
        if (!testsupport::OpenMainWindow(&error)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << error;
    }
    void TearDown() override {
        Window_Destroy();
        // Ends the run only when one was started or a room is current, which is not so after a
        // skip or a failed load.
        if (Runtime_GameRunning() || g_CurrentRoom) Run_EndGame();
        Room_FreeAll();
        Room_FreeCarryList();
        World_Uninstall();
        Object_FreeAll();
        TimeLine_FreeAll();
        Script_Free();
        Code_ClearTable();
        GameData_Release(game);
        FrameLoop_Reset();
        g_PendingRoom = ROOM_CODE_NONE;
        // The log belongs to the fixture and goes away with it, so the consoles must not keep
        // pointing at it.
        g_DebugConsole = saved[0];
        g_ReleaseConsole = saved[1];
        g_StartupConsole = saved[2];
        GR_Window_ResetState();
    }
    testsupport::CaptureConsole log;
    GameStartup game;
    tagIConsole* saved[3] = {};
};

TEST_F(ViewMappingVisit, MouseMapsThroughTheViewUnderIt) {
    int32_t id = -1;
    // The function table is shared by the process, so the builtins are registered only if they are
    // not there yet.
    if (!Function_Find("window_views_mouse_get_x", &id)) WindowBuiltins_Register();
    g_FrameLoop.framePacing = false;
    Run_Start();
    ASSERT_NE(g_CurrentRoom, nullptr);
    // The ports are registered while a frame runs, so one frame must pass before the views can be
    // looked up.
    Run_Frames(1);
    EXPECT_EQ(GR_ViewPort_Count(), 2);  // the hidden view is not registered
    const int32_t saved[2] = {g_IOState.rawX[0], g_IOState.rawY[0]};
    struct Case {
        // The room position is the window position less the port's corner plus the view's corner:
        // x 200 gives 200 - 160 + 500 = 540, and y 50 gives 50 - 0 + 500 = 550. The last case is
        // the bottom right pixel of the window.
        int32_t x, y, view, roomX, roomY;
    } cases[] = {
        {10, 20, 0, 10, 20},
        {200, 50, 1, 540, 550},
        {319, 199, 1, 659, 699},
    };
    for (const Case& c : cases) {
        g_IOState.rawX[0] = c.x;
        g_IOState.rawY[0] = c.y;
        EXPECT_EQ(GR_View_FindAtWindowPoint(c.x, c.y), c.view) << c.x;
        EXPECT_EQ(IO_MouseRoomX(0), c.roomX) << c.x;
        EXPECT_EQ(IO_MouseRoomY(0), c.roomY) << c.y;
        // The builtin must agree with the room position found directly.
        EXPECT_EQ(testsupport::CallBuiltin("window_views_mouse_get_x").real, double(c.roomX));
    }
    // Through a named view, even where the other view lies on top.
    g_IOState.rawX[0] = 10;
    g_IOState.rawY[0] = 20;
    // Window x 10 lies left of this view's port, and the result is not clamped to the view: 10 -
    // 160 + 500 = 350.
    EXPECT_EQ(GR_View_GetMouseX(1), 350);
    // The input state is global, so the raw position is put back.
    g_IOState.rawX[0] = saved[0];
    g_IOState.rawY[0] = saved[1];
}

}  // namespace
