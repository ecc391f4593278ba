// The instance under the mouse that the debugger asks for (command 15) while the game is paused:
// a click finds it anywhere in the room's active list, not only at the list's head.
#include <gtest/gtest.h>

#include <unistd.h>

#include "assets/sprite.h"
#include "devices/io_state.h"
#include "host/debugger.h"
#include "render/window_sizes.h"
#include "runtime/zsc.h"
#include "support/debug_client.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/view_ports.h"

ZSC_EVENT(dbg_mouse_obj, Step, 0) {}

namespace {

const char* const kMouseGameCode[] = {"zsc_Object_dbg_mouse_obj_Step_0"};

TEST(DebuggerMouse, AClickWhilePausedFindsTheInstanceAnywhereInTheActiveList) {
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kMouseGameCode};
    Sprite_Init();
    auto* square = new CSprite();
    square->width = square->height = 16;
    square->bbox_right = square->bbox_bottom = 15.0f;
    square->num_subimages = 1;
    const int32_t object = Object_Add();
    Object_Find(object)->spriteIndex = Sprite_Add(square, "spr_dbg_mouse");
    // First in the list, over the third: an instance that is gone (or going) is never picked.
    CInstance* gone = live.room->CreateInstance(200.0f, 0.0f, object);
    Compute_BoundingBox(gone, false);
    std::vector<int32_t> ids;
    for (float x : {0.0f, 100.0f, 200.0f}) {
        CInstance* i = live.room->CreateInstance(x, 0.0f, object);
        Compute_BoundingBox(i, false);
        ids.push_back(i->id);
    }
    ASSERT_EQ(live.room->active.Count(), 4);

    // No window and no view ports left by an earlier test: the room maps the window's 640 x 480.
    GR_WindowSizes() = RenderWindowSizes();
    GR_ViewPorts_Reset();
    Debug_InstallHooks();
    ASSERT_TRUE(Debug_OpenServer(0, false));
    testsupport::DebugClient client{[] { Debug_Tick(); }};
    ASSERT_TRUE(client.Connect(Debug_ServerPort()));
    client.Login();
    client.Send(3);
    for (int i = 0; i < 20 && !Debug_IsPaused(); ++i) {
        Debug_Tick();
        usleep(2000);
    }
    ASSERT_TRUE(Debug_IsPaused());

    // Each click (button down after up) picks the instance under it; a click on nothing gives -1.
    auto clickAt = [&](int32_t x, int32_t y) {
        // The room (640 x 480, no views) maps the window's 640 x 480 one to one.
        g_IOState.rawX[0] = x;
        g_IOState.rawY[0] = y;
        g_IOState.mouseDown[0][0] = 1;
        Debug_Tick();
        g_IOState.mouseDown[0][0] = 0;
        Debug_Tick();
        client.Send(15);
        const testsupport::DebugReply reply = client.Reply();
        EXPECT_EQ(reply.command, 15u);
        return reply.Cursor().S32();
    };
    const uint32_t alive = gone->instanceFlags;
    EXPECT_EQ(clickAt(205, 5), gone->id);
    for (uint32_t flag : {IFLAG_DEAD, IFLAG_DEACTIVATED, IFLAG_DESTROY_PENDING}) {
        gone->instanceFlags = alive | flag;
        EXPECT_EQ(clickAt(205, 5), ids[2]) << flag;
    }
    gone->instanceFlags = alive;
    EXPECT_EQ(clickAt(108, 8), ids[1]);
    EXPECT_EQ(clickAt(2, 2), ids[0]);
    EXPECT_EQ(clickAt(50, 50), -1);

    client.Close();
    Debug_CloseServer();
    Debug_ResetQueues();
    Debug_ClearPause();
    g_IOState = IOState{};
    Sprite_Free();
}

}  // namespace
