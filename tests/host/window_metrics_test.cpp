// Window metrics without a window: the application surface's place in the back buffer, the
// mapping of window points through view ports into the room, and the window built-ins' stored
// state, countdown and headless answers.
#include "host/window_metrics.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "devices/dialogs.h"
#include "devices/io_state.h"
#include "host/builtins_window.h"
#include "host/header_chunk.h"
#include "host/main_window.h"
#include "platform/window.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/graphics_driver.h"
#include "support/values.h"
#include "runtime/compiled.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"
#include "support/live_room.h"
#include "render/surface.h"
#include "render/views.h"
#include "world/camera.h"
#include "world/camera_views.h"
#include "world/commands.h"

using testsupport::CallBuiltin;

ZSC_EVENT(window_metrics_obj, Step, 0) {}

namespace {

const char* const kNoCode[] = {"zsc_Object_window_metrics_obj_Step_0"};

// The application surface's size: the render module's own settings, which the window metrics read.
int32_t& s_appW = AppSurface().width;
int32_t& s_appH = AppSurface().height;

class WindowMetricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GR_Window_ResetState();
        savedHeader = g_GameHeader;
        // The runner's measures of the main window; without a window, the header's size.
        GR_WindowSizes() = RenderWindowSizes();
        GR_WindowSizes().fromRunner = true;
        GR_WindowSizes().headerWidth = 640;
        GR_WindowSizes().headerHeight = 480;
        s_appW = 640;
        s_appH = 480;
        savedApp = AppSurface();
        AppSurface().inUse = true;
        GR_Window_ResetDisplayIn(0);
        g_PortScaleX = g_PortScaleY = 1.0f;
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        int32_t id = -1;
        if (!Function_Find("window_get_width", &id)) WindowBuiltins_Register();
    }
    void TearDown() override {
        g_DebugConsole = saved;
        AppSurface() = savedApp;
        g_GameHeader = savedHeader;
        GR_WindowSizes() = RenderWindowSizes();
        GR_Window_ResetState();
    }
    // The display reset the frame loop runs.
    static int32_t Countdown() { return GR_Window_State().displayResetCountdown; }
    // The header's window mode (its option flags' bits 9-11), read as the start-up reads it.
    static void UseWindowMode(int32_t mode) {
        g_GameHeader.optionFlags = static_cast<uint32_t>(mode) << 9;
        GR_Window_InitFromHeader();
    }
    GameHeader savedHeader;
    AppSurfaceSettings savedApp;
    tagIConsole* saved = nullptr;
    testsupport::CaptureConsole console;
};

TEST_F(WindowMetricsTest, ApplicationSurfacePositionAndLetterbox) {
    struct Case {
        int32_t backW, backH, appW, appH;
        bool keep;
        int32_t x1, y1, x2, y2, ox, oy;
    } cases[] = {
        {1280, 720, 640, 480, true, 160, 0, 1120, 720, 160, 0},
        {1280, 720, 640, 480, false, 0, 0, 1280, 720, 0, 0},
        {640, 960, 640, 480, true, 0, 240, 640, 720, 0, 240},
        {640, 480, 640, 480, true, 0, 0, 640, 480, 0, 0},
    };
    for (const Case& c : cases) {
        GR_WindowSizes().headerWidth = c.backW;
        GR_WindowSizes().headerHeight = c.backH;
        s_appW = c.appW;
        s_appH = c.appH;
        AppSurface().keepAspect = c.keep;
        int32_t r[4], ox = -1, oy = -1;
        GR_AppSurface_GetPosition(&r[0], &r[1], &r[2], &r[3]);
        GR_LetterboxOffsets(&ox, &oy);
        EXPECT_EQ(r[0], c.x1);
        EXPECT_EQ(r[1], c.y1);
        EXPECT_EQ(r[2], c.x2);
        EXPECT_EQ(r[3], c.y2);
        EXPECT_EQ(ox, c.ox);
        EXPECT_EQ(oy, c.oy);
    }
}

TEST_F(WindowMetricsTest, MappingWithoutViewsScalesByRoomOverClient) {
    testsupport::LiveRoom live(kNoCode);
    live.room->width = 320;
    live.room->height = 240;
    int32_t rx = -1, ry = -1;
    GR_WindowToRoom(100, 50, &rx, &ry);  // the client is 640 x 480 without a window
    EXPECT_EQ(rx, 50);
    EXPECT_EQ(ry, 25);
    EXPECT_EQ(IO_MouseRoomX(10), 0);
    EXPECT_EQ(IO_MouseRoomY(-1), 0);
    EXPECT_EQ(GR_View_FindAtWindowPoint(100, 50), -1);
}

TEST_F(WindowMetricsTest, OverlappingPortsMapThroughTheHigherView) {
    testsupport::LiveRoom live(kNoCode);
    const bool cameras = World_GameFlags().newFormat;
    World_GameFlags().newFormat = false;
    CRoom& room = *live.room;
    room.viewsEnabled = true;
    // View 0 shows room (0, 0) over the whole window, view 1 room (1000, 1000) in the right half.
    *room.views[0] = RoomView();
    room.views[0]->visible = true;
    *room.views[1] = RoomView();
    room.views[1]->visible = true;
    room.views[1]->viewX = room.views[1]->viewY = 1000.0f;
    room.views[1]->portX = 320;
    room.views[1]->portWidth = 320;
    room.views[1]->viewWidth = 320.0f;
    GR_ViewPorts_FromRoom();
    EXPECT_EQ(GR_ViewPort_Count(), 2);
    EXPECT_EQ(GR_View_FindAtWindowPoint(400, 10), 1);
    EXPECT_EQ(GR_View_FindAtWindowPoint(100, 10), 0);
    int32_t rx = 0, ry = 0;
    GR_WindowToRoom(400, 10, &rx, &ry);
    EXPECT_EQ(rx, 1080);
    EXPECT_EQ(ry, 1010);
    // The mouse through a view given, or through the topmost view under it.
    const int32_t savedX = g_IOState.rawX[0], savedY = g_IOState.rawY[0];
    g_IOState.rawX[0] = 400;
    g_IOState.rawY[0] = 10;
    const struct {
        const char* name;
        std::vector<RValue> args;
        double result;
    } mice[] = {
        {"window_view_mouse_get_x", {RValue(1)}, 1080}, {"window_view_mouse_get_y", {RValue(1)}, 1010},
        {"window_view_mouse_get_x", {RValue(0)}, 400},  {"window_view_mouse_get_y", {RValue(0)}, 10},
        {"window_views_mouse_get_x", {}, 1080},         {"window_views_mouse_get_y", {}, 1010},
    };
    for (const auto& m : mice) EXPECT_EQ(CallBuiltin(m.name, m.args).real, m.result) << m.name << " " << m.args.size();
    g_IOState.rawX[0] = savedX;
    g_IOState.rawY[0] = savedY;
    // A view that is hidden is unregistered the next frame.
    room.views[1]->visible = false;
    GR_ViewPorts_FromRoom();
    EXPECT_EQ(GR_ViewPort_Count(), 1);
    EXPECT_EQ(GR_View_FindAtWindowPoint(400, 10), 0);
    World_GameFlags().newFormat = cameras;
}

TEST_F(WindowMetricsTest, CameraLessViewRoundsToNearestTiesToEven) {
    testsupport::LiveRoom live(kNoCode);
    const bool cameras = World_GameFlags().newFormat;
    World_GameFlags().newFormat = false;
    // Port 2 pixels wide over a view 5 wide: window x 1 is room x 2.5 (2, not 3), x 3 is 7.5 (8).
    GR_ViewPort_Register(0, 0, 0, 2, 2, 0, 0, 5, 5, 0, -1, -1);
    s_appW = 640;
    int32_t rx = -1, ry = -1;
    ASSERT_TRUE(GR_View_WindowToRoom(0, 1, 1, &rx, &ry));
    EXPECT_EQ(rx, 2);
    EXPECT_EQ(ry, 2);
    ASSERT_TRUE(GR_View_WindowToRoom(0, 3, 3, &rx, &ry));
    EXPECT_EQ(rx, 8);
    // Out of range, unregistered or empty-port records leave the outputs alone.
    rx = ry = 77;
    EXPECT_FALSE(GR_View_WindowToRoom(32, 1, 1, &rx, &ry));
    EXPECT_FALSE(GR_View_WindowToRoom(3, 1, 1, &rx, &ry));
    GR_ViewPort_Register(4, 0, 0, 0, 10, 0, 0, 5, 5, 0, -1, -1);
    EXPECT_FALSE(GR_View_WindowToRoom(4, 1, 1, &rx, &ry));
    EXPECT_EQ(rx, 77);
    // Room to port: view (10, 10, 100, 100) on port (0, 0, 200, 200).
    GR_ViewPort_Register(5, 0, 0, 200, 200, 10, 10, 100, 100, 0, -1, -1);
    int32_t px = 0, py = 0;
    ASSERT_TRUE(GR_View_RoomToPort(5, 20.0f, 60.0f, &px, &py));
    EXPECT_EQ(px, 20);
    EXPECT_EQ(py, 100);
    World_GameFlags().newFormat = cameras;
}

// A client area that the letterbox fills completely (or a minimised window) gives no divisor:
// the mapping keeps its outputs and no infinity becomes an integer.
TEST_F(WindowMetricsTest, EmptyClientAreaLeavesTheMappingUnchanged) {
    testsupport::LiveRoom live(kNoCode);
    AppSurface().keepAspect = true;
    GR_WindowSizes().headerWidth = 1280;
    GR_WindowSizes().headerHeight = 720;
    s_appW = 640;
    s_appH = 720;  // letterbox 320 on each side of a 640-wide tracked client
    int32_t ox = 0, oy = 0;
    GR_LetterboxOffsets(&ox, &oy);
    ASSERT_EQ(ox, 320);
    GR_ViewPort_Register(0, 0, 0, 100, 100, 0, 0, 100, 100, 0, -1, -1);
    int32_t rx = 5, ry = 6;
    EXPECT_FALSE(GR_View_WindowToRoom(0, 400, 10, &rx, &ry));
    EXPECT_FALSE(GR_WindowToRoomNoViews(400, 10, &rx, &ry));
    GR_WindowToRoom(400, 10, &rx, &ry);
    EXPECT_EQ(rx, 5);
    EXPECT_EQ(ry, 6);
    // The same for a camera matrix that is not finite in the reverse direction.
    GR_ViewPort_Register(1, 0, 0, 100, 100, 0, 0, 0, 100, 0, -1, -1);
    int32_t px = 9, py = 9;
    EXPECT_FALSE(GR_View_RoomToPort(1, 5.0f, 5.0f, &px, &py));
    EXPECT_EQ(px, 5);  // only the nearest-integer start is written
}

TEST_F(WindowMetricsTest, HeadlessClientQueriesLogAndAnswerZero) {
    ASSERT_EQ(MainWindow_Get(), nullptr);
    EXPECT_EQ(CallBuiltin("window_get_width").real, 0.0);
    EXPECT_EQ(CallBuiltin("window_get_height").real, 0.0);
    EXPECT_TRUE(console.Has("GetClientRect failed ("));
    EXPECT_EQ(CallBuiltin("window_get_visible").real, 1.0);
    CallBuiltin("window_set_visible", {RValue(0.0)});
    EXPECT_EQ(CallBuiltin("window_get_visible").real, 1.0);
}

TEST_F(WindowMetricsTest, SetSizeCountdownRules) {
    struct Case {
        int32_t before, w, h, after;
        int32_t requestedW;
    } cases[] = {
        {0, 0, 100, 0, -1},     // non-positive: ignored
        {0, 100, -5, 0, -1},
        {0, 800, 600, 10, 800},
        {1, 800, 600, 1, 800},    // a display reset already due stays due
        {15, 800, 600, 15, 800},  // a longer wait is kept
        {7, 800, 600, 10, 800},
    };
    for (const Case& c : cases) {
        GR_Window_ResetState();
        GR_Window_ResetDisplayIn(c.before);
        CallBuiltin("window_set_size", {RValue(c.w), RValue(c.h)});
        EXPECT_EQ(Countdown(), c.after) << c.before << " " << c.w;
        EXPECT_EQ(GR_Window_State().requestedWidth, c.requestedW);
        if (c.after != c.before) {
            EXPECT_EQ(GR_Window_State().pendingWidth, c.w);  // what the countdown applies
        }
    }
    // Full screen: the size is recorded, nothing is reset.
    GR_Window_ResetState();
    GR_Window_FullscreenShown(true);
    GR_Window_ResetDisplayIn(0);
    CallBuiltin("window_set_size", {RValue(300), RValue(200)});
    EXPECT_EQ(Countdown(), 0);
    EXPECT_EQ(GR_Window_State().requestedWidth, 300);
}

TEST_F(WindowMetricsTest, FullscreenTwiceRequestsOneReset) {
    MainWindow_RequestFullscreen(false);
    GR_WindowSizes().headerWidth = 800;
    GR_WindowSizes().headerHeight = 600;
    CallBuiltin("window_set_fullscreen", {RValue(true)});
    EXPECT_EQ(Countdown(), 10);
    EXPECT_TRUE(MainWindow_FullscreenRequested());
    // The second call changes nothing: no reset, and no new request to the window.
    GR_Window_ResetDisplayIn(0);
    MainWindow_RequestFullscreen(false);
    CallBuiltin("window_set_fullscreen", {RValue(true)});
    EXPECT_EQ(Countdown(), 0);
    EXPECT_FALSE(MainWindow_FullscreenRequested());
    MainWindow_RequestFullscreen(false);
    EXPECT_EQ(CallBuiltin("window_get_fullscreen").real, 1.0);
    EXPECT_EQ(GR_Window_State().savedWidth, 800);
    EXPECT_EQ(GR_Window_State().savedHeight, 600);
}

TEST_F(WindowMetricsTest, StoredWindowSettings) {
    // Cursor: any constant is returned; an unknown one leaves the shape alone.
    MainWindow_SetCursor(WindowCursor::Cross);
    CallBuiltin("window_set_cursor", {RValue(-20)});
    EXPECT_EQ(CallBuiltin("window_get_cursor").real, -20.0);
    EXPECT_EQ(MainWindow_GetCursor(), WindowCursor::Cross);
    CallBuiltin("window_set_cursor", {RValue(-21)});
    EXPECT_EQ(MainWindow_GetCursor(), WindowCursor::Hand);
    CallBuiltin("window_set_cursor", {RValue(0)});
    EXPECT_EQ(MainWindow_GetCursor(), WindowCursor::Arrow);
    // Colour: kept with alpha, read without.
    CallBuiltin("window_set_colour", {RValue(0x123456)});
    EXPECT_EQ(GR_Window_State().colour, 0xFF123456u);
    EXPECT_EQ(CallBuiltin("window_get_color").real, double(0x123456));
    // Timing method: 1 before any set, 2 changes nothing.
    EXPECT_EQ(CallBuiltin("display_get_timing_method").real, 1.0);
    CallBuiltin("display_set_timing_method", {RValue(0)});
    CallBuiltin("display_set_timing_method", {RValue(2)});
    EXPECT_EQ(CallBuiltin("display_get_timing_method").real, 0.0);
    CallBuiltin("display_set_timing_method", {RValue(1)});
    EXPECT_EQ(CallBuiltin("display_get_timing_method").real, 1.0);
    // The window state's reset (each game's start) brings the pacing back to its start.
    CallBuiltin("display_set_timing_method", {RValue(0)});
    GR_Window_ResetState();
    EXPECT_EQ(CallBuiltin("display_get_timing_method").real, 1.0);
    // display_reset asks for a reset next frame and records the vertical-sync wish.
    CallBuiltin("display_reset", {RValue(4), RValue(true)});
    EXPECT_EQ(GR_Window_State().displayResetCountdown, 1);
    EXPECT_TRUE(MainWindow_Pacing().vsyncWanted);
    // Captions change only in window modes 2 and 3, and become the dialogs' title.
    const int32_t modes[] = {3, 1, 2};
    const char* expected[] = {"three", "three", "two"};
    const char* texts[] = {"three", "one", "two"};
    for (int i = 0; i < 3; ++i) {
        UseWindowMode(modes[i]);
        RValue text;
        RValue_SetString(&text, texts[i]);
        CallBuiltin("window_set_caption", {text});
        RValue got = CallBuiltin("window_get_caption");
        EXPECT_STREQ(got.str->TextOrEmpty(), expected[i]);
        EXPECT_STREQ(Dialogs_Caption(), expected[i]);
    }
}

// Each display and window function registers the number of arguments it takes: a script sees it
// as the length of the function's method.
TEST_F(WindowMetricsTest, DisplayAndWindowFunctionsTakeTheirArgumentCounts) {
    const std::pair<const char*, double> counts[] = {
        {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_frequency", 0},
        {"display_get_orientation", 0}, {"display_reset", 1}, {"display_mouse_get_x", 0}, {"display_mouse_get_y", 0},
        {"display_mouse_set", 2}, {"display_set_timing_method", 1}, {"display_get_timing_method", 0},
        {"display_set_sleep_margin", 1}, {"display_get_sleep_margin", 0}, {"display_set_windows_alternate_sync", 1},
        {"display_set_ui_visibility", 1}, {"window_get_width", 0}, {"window_get_height", 0}, {"window_get_x", 0},
        {"window_get_y", 0}, {"window_set_position", 2}, {"window_set_size", 2}, {"window_set_rectangle", 4},
        {"window_center", 0}, {"window_set_fullscreen", 1}, {"window_get_fullscreen", 0}, {"window_set_showborder", 1},
        {"window_get_showborder", 0}, {"window_set_caption", 1}, {"window_get_caption", 0}, {"window_set_cursor", 1},
        {"window_get_cursor", 0}, {"window_set_colour", 1}, {"window_set_color", 1}, {"window_get_colour", 0},
        {"window_get_color", 0}, {"window_set_min_width", 1}, {"window_set_max_width", 1}, {"window_set_min_height", 1},
        {"window_set_max_height", 1}, {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0}, {"window_mouse_set", 2},
        {"window_view_mouse_get_x", 1}, {"window_view_mouse_get_y", 1}, {"window_views_mouse_get_x", 0},
        {"window_views_mouse_get_y", 0}, {"window_get_visible_rects", 4}, {"window_get_visible", 0},
        {"window_get_showicons", 0}, {"window_get_stayontop", 0}, {"window_get_sizeable", 0}, {"window_set_visible", 1},
        {"window_set_showicons", 1}, {"window_set_stayontop", 1}, {"window_set_sizeable", 1}, {"window_default", 0},
        {"window_view_mouse_set", 3}, {"window_views_mouse_set", 2},
    };
    for (const auto& [name, count] : counts) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
}

TEST_F(WindowMetricsTest, VisibleRectsGiveEightRealsPerDisplay) {
    std::string error;
    ASSERT_TRUE(Platform_VideoInit(&error)) << error;
    PlatformRect displays[4];
    const int32_t count = Platform_DisplayRects(displays, 4);
    ASSERT_GE(count, 1);
    const PlatformRect& d = displays[0];
    struct Case {
        double x1, y1, x2, y2;
        bool meets;
    } cases[] = {
        {double(d.left) + 10, double(d.top) + 20, double(d.left) + 30, double(d.top) + 40, true},
        {double(d.right) + 10, double(d.top), double(d.right) + 50, double(d.top) + 50, false},
    };
    for (const Case& c : cases) {
        RValue r = CallBuiltin("window_get_visible_rects", {RValue(c.x1), RValue(c.y1), RValue(c.x2), RValue(c.y2)});
        ASSERT_EQ(r.Kind(), KIND_ARRAY);
        ASSERT_EQ(r.arr->length, count * 8);
        const double want[4] = {c.meets ? c.x1 : 0, c.meets ? c.y1 : 0, c.meets ? c.x2 : 0, c.meets ? c.y2 : 0};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.arr->elements[i].real, want[i]) << i;
        // Each display's eight reals end with its own rectangle, the last one's too.
        for (int32_t k = 0; k < count; ++k) {
            const double own[4] = {double(displays[k].left), double(displays[k].top), double(displays[k].right),
                                   double(displays[k].bottom)};
            for (int i = 0; i < 4; ++i) EXPECT_EQ(r.arr->elements[8 * k + 4 + i].real, own[i]) << k << ": " << i;
        }
    }
    Platform_VideoQuit();
}

// Through a camera the mapping takes the inverse view-projection, adds 0.5 and truncates; room
// to port goes the other way.
TEST_F(WindowMetricsTest, CameraViewMapsThroughItsMatrices) {
    testsupport::LiveRoom live(kNoCode);
    const bool cameras = World_GameFlags().newFormat;
    World_GameFlags().newFormat = true;
    CCamera* camera = g_CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetViewX(100.0f);
    camera->SetViewY(50.0f);
    camera->SetViewWidth(320.0f);
    camera->SetViewHeight(240.0f);
    camera->BuildOrthoMatrices(260.0f, 170.0f);
    GR_ViewPort_Register(0, 0, 0, 640, 480, 100, 50, 320, 240, 0, -1, camera->GetID());
    struct Case {
        int32_t wx, wy, rx, ry;
    } cases[] = {{0, 0, 100, 50}, {320, 240, 260, 170}, {640, 480, 420, 290}, {3, 1, 102, 51}};
    for (const Case& c : cases) {
        int32_t rx = -1, ry = -1;
        ASSERT_TRUE(GR_View_WindowToRoom(0, c.wx, c.wy, &rx, &ry));
        EXPECT_EQ(rx, c.rx) << c.wx;
        EXPECT_EQ(ry, c.ry) << c.wy;
    }
    int32_t px = -1, py = -1;
    ASSERT_TRUE(GR_View_RoomToPort(0, 260.0f, 170.0f, &px, &py));
    EXPECT_EQ(px, 320);
    EXPECT_EQ(py, 240);
    g_CameraManager.DestroyCamera(camera->GetID());
    World_GameFlags().newFormat = cameras;
}

// The GUI over a letterboxed application surface: scale 1.5, offsets (-480, -360) and the GUI
// area (-107, 0, 747, 480) in GUI units.
TEST_F(WindowMetricsTest, GuiTransformOverTheLetterbox) {
    AppSurface().keepAspect = true;
    GR_WindowSizes().headerWidth = 1280;
    GR_WindowSizes().headerHeight = 720;
    int32_t r[4];
    GR_AppSurface_GetPosition(&r[0], &r[1], &r[2], &r[3]);
    const float rect[4] = {float(r[0]), float(r[1]), float(r[2]), float(r[3])};
    const GUITransform t = GR_BuildGUIMatrices(GUISettings(), 640, 480, rect, 1280, 720);
    EXPECT_FLOAT_EQ(t.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(t.scaleY, 1.5f);
    EXPECT_FLOAT_EQ(t.offsetX, -480.0f);
    EXPECT_FLOAT_EQ(t.offsetY, -360.0f);
    GR_SetGUIView(t, 1280, 720);
    EXPECT_EQ(g_ViewClipRect.left, -107.0f);
    EXPECT_EQ(g_ViewClipRect.top, 0.0f);
    EXPECT_EQ(g_ViewClipRect.right, 747.0f);
    EXPECT_EQ(g_ViewClipRect.bottom, 480.0f);
}

}  // namespace

namespace {

// The back ends on a real (off-screen) window: sizes, position, border, caption and cursor reach
// the window, and the mouse moves only while the window has the focus.
// The window and display built-ins that set and read the window's place, size limits and the
// runner's timing, on a real (off-screen) window; those of switches this platform does not have
// answer 0.
TEST_F(WindowMetricsTest, PlaceLimitsAndSwitchesOfTheWindow) {
    EXPECT_EQ(CallBuiltin("display_get_frequency").real, 0.0);  // no window yet
    // The cursor moves only for a window that has the focus.
    int32_t mx = 0, my = 0, nx = 0, ny = 0;
    Platform_GlobalMouse(&mx, &my);
    CallBuiltin("display_mouse_set", {RValue(mx + 7), RValue(my + 9)});
    Platform_GlobalMouse(&nx, &ny);
    EXPECT_EQ(nx, mx);
    EXPECT_EQ(ny, my);
    g_GameHeader.windowWidth = 320;
    g_GameHeader.windowHeight = 200;
    std::string error;
    ASSERT_TRUE(Window_Create(&error)) << error;
    testsupport::PinGraphicsDriver();
    PlatformWindow* window = MainWindow_Get();
    ASSERT_NE(window, nullptr);
    auto place = [] {
        std::string out;
        for (const char* q : {"window_get_x", "window_get_y", "window_get_width", "window_get_height"})
            out += std::to_string(static_cast<int>(CallBuiltin(q).real)) + " ";
        return out;
    };
    CallBuiltin("window_set_rectangle", {RValue(40), RValue(30), RValue(360), RValue(250)});
    EXPECT_EQ(place(), "40 30 360 250 ");
    CallBuiltin("window_center");
    const int displayW = static_cast<int>(CallBuiltin("display_get_width").real);
    const int displayH = static_cast<int>(CallBuiltin("display_get_height").real);
    EXPECT_EQ(place(), std::to_string((displayW - 360) / 2) + " " + std::to_string((displayH - 250) / 2) + " 360 250 ");

    // The size limits reach the window itself.
    CallBuiltin("window_set_min_width", {RValue(200)});
    CallBuiltin("window_set_min_height", {RValue(150)});
    CallBuiltin("window_set_max_width", {RValue(800)});
    CallBuiltin("window_set_max_height", {RValue(600)});
    auto* sdl = static_cast<SDL_Window*>(window->NativeHandle());
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(sdl, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    SDL_GetWindowMaximumSize(sdl, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);

    // The sleep margin the frame loop waits with.
    const int32_t margin = static_cast<int32_t>(CallBuiltin("display_get_sleep_margin").real);
    CallBuiltin("display_set_sleep_margin", {RValue(3)});
    EXPECT_EQ(CallBuiltin("display_get_sleep_margin").real, 3.0);
    CallBuiltin("display_set_sleep_margin", {RValue(margin)});

    const struct {
        const char* name;
        std::vector<RValue> args;
    } zeros[] = {
        {"window_get_showicons", {}}, {"window_get_stayontop", {}}, {"window_get_sizeable", {}},
        {"display_set_ui_visibility", {RValue(1)}}, {"display_set_windows_alternate_sync", {RValue(1)}},
    };
    for (const auto& z : zeros) {
        const RValue r = CallBuiltin(z.name, z.args);
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_REAL)) << z.name;
        EXPECT_EQ(r.real, 0.0) << z.name;
    }
    EXPECT_EQ(place(), std::to_string((displayW - 360) / 2) + " " + std::to_string((displayH - 250) / 2) + " 360 250 ");

    Window_Destroy();
}

TEST_F(WindowMetricsTest, BackEndsReachTheWindow) {
    g_GameHeader.windowWidth = 320;
    g_GameHeader.windowHeight = 200;
    g_GameHeader.optionFlags = HEADER_SHOW_CURSOR;
    std::string error;
    ASSERT_TRUE(Window_Create(&error)) << error;
    testsupport::PinGraphicsDriver();  // the GL driver's own allocations stay reachable
    PlatformWindow* window = MainWindow_Get();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CallBuiltin("window_get_width").real, 320.0);
    EXPECT_EQ(CallBuiltin("window_get_height").real, 200.0);
    GR_Window_ResetDisplayIn(0);
    CallBuiltin("window_set_size", {RValue(320), RValue(200)});  // the current size: recorded only
    EXPECT_EQ(Countdown(), 0);
    EXPECT_EQ(GR_Window_State().requestedWidth, 320);
    CallBuiltin("window_set_size", {RValue(400), RValue(300)});
    EXPECT_EQ(Countdown(), 10);
    int32_t w = 0, h = 0;
    window->GetClientSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    CallBuiltin("window_set_position", {RValue(40), RValue(30)});
    EXPECT_EQ(CallBuiltin("window_get_x").real, 40.0);
    EXPECT_EQ(CallBuiltin("window_get_y").real, 30.0);
    CallBuiltin("window_set_showborder", {RValue(false)});
    // (The off-screen driver keeps no border state of its own.)
    EXPECT_EQ(CallBuiltin("window_get_showborder").real, 0.0);
    CallBuiltin("window_set_cursor", {RValue(-3)});
    EXPECT_EQ(window->Cursor(), WindowCursor::Cross);
    CallBuiltin("window_set_caption", {testsupport::Str("Lakes")});
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(window->NativeHandle())), "Lakes");
    // A window put beyond every display comes back to the nearest edge.
    PlatformRect display[1];
    ASSERT_EQ(Platform_DisplayRects(display, 1), 1);
    CallBuiltin("window_set_position", {RValue(display[0].right + 5000), RValue(display[0].top + 10)});
    GR_Window_KeepOnDisplay();
    EXPECT_EQ(CallBuiltin("window_get_x").real, double(display[0].right - 400));
    EXPECT_EQ(CallBuiltin("window_get_y").real, double(display[0].top + 10));
    Window_Destroy();
}

}  // namespace

namespace {

TEST(DisplayForRect, LargestOverlapElseNearest) {
    // Two displays side by side: 0..1920 and 1920..3200 (the second 1024 high).
    const std::vector<double> records = {0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3200, 1024};
    struct Case {
        int32_t x, y, w, h;
        bool nearest;
        int32_t display;
    } cases[] = {
        {100, 100, 640, 480, false, 0},
        {1800, 100, 640, 480, false, 1},   // more of it on the second
        {1600, 100, 640, 480, false, 0},   // more on the first
        {5000, 100, 640, 480, false, -1},  // on none
        {5000, 100, 640, 480, true, 1},    // the nearest
        {-900, 2000, 640, 480, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GR_Display_FindForRect(c.x, c.y, c.w, c.h, records, c.nearest), c.display) << c.x << "," << c.y;
    EXPECT_EQ(GR_Display_FindForRect(0, 0, 10, 10, {}, true), -1);
}

}  // namespace
