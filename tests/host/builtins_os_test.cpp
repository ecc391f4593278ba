// The operating-system group: its place and twins in the registration order, the GUI size,
// mouse devices, locale, machine identifier, network and service errors, URL opening through a
// recording stand-in for xdg-open, and the placeholders.
#include "host/builtins_os.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "data/ds_map.h"
#include "data/temp_folders.h"
#include "devices/io_state.h"
#include "host/builtin_groups.h"
#include "host/main_window.h"
#include "host/header_chunk.h"
#include "host/window_metrics.h"
#include "render/surface.h"
#include "render/views.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/timing.h"
#include "runtime/variables.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Str;

namespace {

// The application surface's size: the render module's own settings, which the window metrics read.
int32_t& s_appW = AppSurface().width;
// These are references into the surface's own settings, so assigning to s_appW or s_appH changes
// what the built-ins read. Putting the saved settings back in TearDown changes them again.
int32_t& s_appH = AppSurface().height;

// Each test starts from the same screen: a 1280 x 720 application surface, main window measures of
// the same size, default GUI settings and a console that records its output. The function table is
// shared by the whole suite, while the rest is set up and put back around each test.
class OSBuiltinsTest : public ::testing::Test {
protected:
    // The table is cleared before the full registration, so that entries left by an earlier suite
    // cannot shift the indices or add to the entry counts that the first test compares.
    static void SetUpTestSuite() {
        Function_Clear();
        InitZSCFunctions();
    }
    // Leaves the table empty, so whatever runs afterwards has to register the functions it calls.
    static void TearDownTestSuite() { Function_Clear(); }
    // The surface settings and the header are copied before anything is written to them. A line
    // that changes either has to stay below its copy, or TearDown would put back the test's
    // values.
    void SetUp() override {
        GR_Window_ResetState();
        savedApp = AppSurface();
        AppSurface().inUse = true;
        // The runner's measures of the main window; without a window, the header's size.
        GR_WindowSizes() = RenderWindowSizes();
        GR_WindowSizes().fromRunner = true;
        s_appW = 1280;
        s_appH = 720;
        // Tests write the game identifier bytes and the configuration name straight into the
        // global header, so the whole header is kept.
        savedHeader = g_GameHeader;
        GR_WindowSizes().headerWidth = 1280;
        GR_WindowSizes().headerHeight = 720;
        g_GUISettings = GUISettings();
        saved = g_DebugConsole;
        g_DebugConsole = &console;
    }
    // The console is a member of the fixture and dies with it, so the global pointer must go back
    // to the earlier console here or it would be left dangling.
    void TearDown() override {
        g_DebugConsole = saved;
        g_GameHeader = savedHeader;
        AppSurface() = savedApp;
        GR_WindowSizes() = RenderWindowSizes();
        g_GUISettings = GUISettings();
    }
    GameHeader savedHeader;
    AppSurfaceSettings savedApp;
    tagIConsole* saved = nullptr;
    testsupport::CaptureConsole console;
    testsupport::VariableTablesScope tables;
};

// A missing name is recorded as a failure without stopping the test, and the index then stays -1.
int32_t IndexOf(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    return index;
}

// The index of an entry is its place in the registration order, so comparing two indices shows
// which group was registered first. One name from each side of a boundary stands for its group.
TEST_F(OSBuiltinsTest, GroupOrderTwinsAndPlaceholders) {
    // The group's own table, then the digests, then the placeholders.
    EXPECT_LT(IndexOf("application_surface_enable"), IndexOf("window_has_focus"));
    EXPECT_LT(IndexOf("url_open_full"), IndexOf("md5_string_utf8"));
    EXPECT_LT(IndexOf("base64_decode"), IndexOf("ps4_share_screenshot_enable"));
    // Each pair is one routine under two names: two entries that must hold the same function
    // pointer and the same argument count.
    const char* const twins[][2] = {
        {"get_timer", "Vantry_GetTimer"},          {"os_get_config", "Vantry_GetConfig"},
        {"device_mouse_x", "Vantry_MouseX"},       {"device_mouse_raw_y", "Vantry_MouseYRaw"},
        {"device_get_tilt_z", "Vantry_GetTiltZ"},  {"virtual_key_add", "Vantry_AddVirtualKey"},
        {"virtual_key_hide", "Vantry_HideVirtualKey"}, {"url_open_ext", "Vantry_OpenURL_ext"},
    };
    for (const auto& t : twins) {
        BuiltinFunctionEntry* e = nullptr;
        BuiltinFunction a = nullptr, b = nullptr;
        int32_t ca = 0, cb = 0;
        Function_GetEntry(IndexOf(t[0]), &e, &a, &ca);
        Function_GetEntry(IndexOf(t[1]), &e, &b, &cb);
        EXPECT_EQ(a, b) << t[1];
        EXPECT_EQ(ca, cb) << t[1];
    }
    EXPECT_EQ(ErrorOf([] { CallBuiltin("Vantry_DeleteVirtualKey", {RValue(0)}); }), "Illegal virtual key handle");
    int32_t psnCount = 0;
    // A lookup by name yields one index even when a name is registered twice, so the duplicates
    // are counted by walking the whole table.
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
        const BuiltinFunctionEntry* e = Function_EntryAt(i);
        if (e && std::string(e->name) == "psn_account_id_for_pad") ++psnCount;
    }
    EXPECT_EQ(psnCount, 2);
    // Placeholders take any arguments and return their constant.
    struct Case {
        const char* name;
        double result;
    } cases[] = {
        {"achievement_available", 0.0},  {"xboxone_get_user_count", -1.0},
        {"switch_controller_get_default joycon_assignment", -1.0}, {"Vantry_GetCPUDetails", 0.0},
        {"switch_controller_acceleration", -1.0}, {"winphone_tile_title", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallBuiltin(c.name).real, c.result) << c.name;
        // Five values of mixed kinds follow the call with none, which shows that neither the
        // number nor the kind of the arguments changes the answer.
        EXPECT_EQ(CallBuiltin(c.name, {RValue(1.0), Str("x"), RValue(true), RValue(), RValue(5.0)}).real, c.result);
    }
    // Every name of a placeholder family is there, each answering its family's constant (the
    // twice-registered psn_account_id_for_pad counts twice).
    struct Family {
        const char* prefix;
        int32_t entries;
        double result;
    } families[] = {
        {"ps4_", 5, -1.0},          {"xboxone_", 74, -1.0},   {"xboxseriesxs_", 3, -1.0}, {"xboxlive_", 68, -1.0},
        {"uwp_", 6, -1.0},          {"ms_iap_", 15, -1.0},    {"psn_", 40, -1.0},         {"matchmaking_", 21, -1.0},
        {"ps5_", 11, -1.0},         {"push_", 6, 0.0},        {"achievement_", 20, 0.0},  {"clickable_", 7, 0.0},
        {"winphone_", 17, 0.0},
    };
    // The count takes in the whole table, not just the placeholder group. Adding or removing any
    // function whose name starts with one of these prefixes therefore means changing its row
    // above.
    for (const Family& f : families) {
        int32_t entries = 0;
        for (int32_t i = 0; i < Function_GetCount(); ++i) {
            const BuiltinFunctionEntry* e = Function_EntryAt(i);
            // Searching backwards from position 0 can match only at the very start, so this keeps
            // "ps4_share_screenshot_enable" for "ps4_" and passes over names that merely contain
            // the prefix further on.
            if (!e || std::string(e->name).rfind(f.prefix, 0) != 0) continue;
            ++entries;
            // The call goes by name, so for the name registered twice both rounds reach the one
            // entry that the lookup finds.
            EXPECT_EQ(CallBuiltin(e->name, {RValue(2.0)}).real, f.result) << e->name;
        }
        EXPECT_EQ(entries, f.entries) << f.prefix;
    }
}

TEST_F(OSBuiltinsTest, GuiSizeAndMaximise) {
    EXPECT_EQ(CallBuiltin("display_get_gui_width").real, 1280.0);  // the application surface
    // No GUI size has been set yet, so the GUI width follows the surface from 1280 to 640 at once.
    s_appW = 640;
    EXPECT_EQ(CallBuiltin("display_get_gui_width").real, 640.0);
    CallBuiltin("display_set_gui_maximise", {RValue(3.0), RValue(1.0)});
    // 1280 / 3 is 426.67, cut to 426. The surface is 640 wide at this point and would have given
    // 213, so the number also tells which of the two sizes is divided.
    EXPECT_EQ(CallBuiltin("display_get_gui_width").real, 426.0);  // the back buffer over 3
    EXPECT_EQ(CallBuiltin("display_get_gui_height").real, 720.0);
    CallBuiltin("display_set_gui_maximize", {RValue(0.0), RValue(1.0)});
    EXPECT_EQ(CallBuiltin("display_get_gui_width").real, 1280.0);  // scale 0 counts as 1
    // A scale of -1 on both axes means a reset: the scales return to 1 and the offsets to their
    // value for "none given", 2147483648.
    CallBuiltin("display_set_gui_maximise", {RValue(-1.0), RValue(-1.0)});
    EXPECT_EQ(g_GUISettings.maxScaleX, 1.0f);
    EXPECT_EQ(g_GUISettings.maxScaleY, 1.0f);
    EXPECT_EQ(g_GUISettings.maxOffsetX, 2147483648.0f);
    // With -1 on one axis alone there is no reset, and both values are stored as they come.
    CallBuiltin("display_set_gui_maximise", {RValue(-1.0), RValue(2.0)});
    EXPECT_EQ(g_GUISettings.maxScaleX, -1.0f);
    EXPECT_EQ(g_GUISettings.maxScaleY, 2.0f);
    // The third and fourth arguments are the x and y offsets. They are set here so that the next
    // call has something to clear.
    CallBuiltin("display_set_gui_maximise", {RValue(2.0), RValue(2.0), RValue(10.0), RValue(20.0)});
    EXPECT_EQ(g_GUISettings.maxOffsetY, 20.0f);
    // An explicit size ends the maximised mode and puts the offsets back to their unset value, so
    // the two ways of sizing the GUI replace each other and do not combine.
    EXPECT_EQ(CallBuiltin("display_set_gui_size", {RValue(320), RValue(200)}).real, 0.0);
    EXPECT_FALSE(g_GUISettings.maximise);
    EXPECT_EQ(g_GUISettings.maxOffsetY, 2147483648.0f);
    EXPECT_EQ(CallBuiltin("display_get_gui_height").real, 200.0);
    // application_get_position follows the letterbox.
    AppSurface().keepAspect = true;
    s_appW = 640;
    s_appH = 480;
    RValue p = CallBuiltin("application_get_position");
    ASSERT_EQ(p.Kind(), KIND_ARRAY);
    // The surface grows by the smaller of 1280 / 640 = 2 and 720 / 480 = 1.5, giving 960 x 720.
    // The 320 pixels left over are split into 160 on each side, so the corners are 160, 0 and
    // 1120, 720.
    const double want[4] = {160, 0, 1120, 720};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.arr->elements[i].real, want[i]);
}

TEST_F(OSBuiltinsTest, MouseToGuiAndMachineInformation) {
    // A 640 x 360 GUI over a 1280 x 720 surface: window pixels halve.
    CallBuiltin("display_set_gui_size", {RValue(640), RValue(360)});
    // The input state is global and is not covered by the fixture, so the test keeps device 1's
    // position and puts it back itself.
    const int32_t saved[2] = {g_IOState.rawX[1], g_IOState.rawY[1]};
    g_IOState.rawX[1] = 301;
    g_IOState.rawY[1] = 99;
    // 301 / 2 is 150.5 and 99 / 2 is 49.5, and the built-ins answer 150 and 49. The fraction is
    // dropped, since rounding to the nearest number could not give 49.
    EXPECT_EQ(CallBuiltin("device_mouse_x_to_gui", {RValue(1)}).real, 150.0);
    EXPECT_EQ(CallBuiltin("device_mouse_y_to_gui", {RValue(1)}).real, 49.0);
    EXPECT_EQ(CallBuiltin("device_mouse_raw_x", {RValue(1)}).real, 301.0);
    float gx = 301.0f, gy = 99.0f;  // what gestures and virtual keys use: not rounded
    ConvertWindowToGUI(&gx, &gy);
    EXPECT_FLOAT_EQ(gx, 150.5f);
    EXPECT_FLOAT_EQ(gy, 49.5f);
    // A surface kept in aspect on the 1280 x 720 window: 640 x 480 stands 160 pixels in from the
    // left, 640 x 160 200 pixels down from the top; the GUI (the surface's size) covers it.
    g_GUISettings = GUISettings();
    // The GUI settings were just reset, so the 640 x 360 size from above no longer applies and the
    // GUI takes the surface's size in every row below.
    AppSurface().keepAspect = true;
    struct Point {
        int32_t appW, appH;
        float wx, wy, x, y;
    };
    // For 640 x 480 the scale is 1.5, so window point 100, 30 becomes (100 - 160) / 1.5 = -40 and
    // 30 / 1.5 = 20. For 640 x 160 the scale is 2, and 640, 100 becomes 320 and (100 - 200) / 2 =
    // -50. Points on the bars are not clamped and come out negative.
    for (const Point& k : {Point{640, 480, 160, 0, 0, 0}, Point{640, 480, 1120, 720, 640, 480},
                           Point{640, 480, 100, 30, -40, 20}, Point{640, 160, 0, 200, 0, 0},
                           Point{640, 160, 1280, 520, 640, 160}, Point{640, 160, 640, 100, 320, -50}}) {
        SCOPED_TRACE(testing::Message() << k.appW << " x " << k.appH << " at " << k.wx << ", " << k.wy);
        s_appW = k.appW;
        s_appH = k.appH;
        gx = k.wx, gy = k.wy;
        ConvertWindowToGUI(&gx, &gy);
        // Dividing by a scale such as 1.5 in single precision can leave a small error, so the
        // comparison allows a thousandth.
        EXPECT_NEAR(gx, k.x, 1e-3);
        EXPECT_NEAR(gy, k.y, 1e-3);
    }
    g_IOState.rawX[1] = saved[0];
    g_IOState.rawY[1] = saved[1];

    // The built-in hands back the index of a new map as a real. The test has to destroy that map
    // at the end, because nothing here does it otherwise.
    const int32_t index = static_cast<int32_t>(CallBuiltin("os_get_info").real);
    CDS_Map* map = DsMap_Get(index);
    ASSERT_NE(map, nullptr);
    // A missing key is recorded as a failure and yields an empty value, so the remaining keys are
    // still checked.
    auto entry = [&](const char* key) {
        const DsMapEntry* e = map->Find(Str(key));
        EXPECT_NE(e, nullptr) << key;
        return e ? e->value : RValue();
    };
    RValue description = entry("video_adapter_description");
    EXPECT_STREQ(description.str->TextOrEmpty(), "");  // no graphics here
    EXPECT_EQ(entry("video_adapter_vendorid").real, 0.0);
    EXPECT_EQ(entry("video_d3d11_swapchain").Kind(), KIND_PTR);
    EXPECT_EQ(entry("is64bit").real, 1.0);
    RValue udid = entry("udid");
    // The identifier depends on the machine that runs the test, so only its kind is checked here.
    // Its make-up has a test of its own with a known file.
    EXPECT_EQ(udid.Kind(), KIND_STRING);
    DsMap_Destroy(index);
}

TEST_F(OSBuiltinsTest, MouseDevices) {
    EXPECT_EQ(CallBuiltin("device_mouse_raw_x", {RValue(10)}).real, 0.0);
    // The same device number, 10, gets different answers: the raw and room positions fall back to
    // 0, while the GUI position is undefined.
    EXPECT_EQ(CallBuiltin("device_mouse_x_to_gui", {RValue(10)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("device_mouse_x", {RValue(10)}).real, 0.0);
    uint8_t saved[5];
    // Device 2's five button flags are global state, so they are copied before the rows overwrite
    // them.
    for (int b = 0; b < 5; ++b) saved[b] = g_IOState.mouseDown[2][b];
    for (int b = 0; b < 5; ++b) g_IOState.mouseDown[2][b] = 0;
    // A query of -1 asks for any button, 0 asks whether none is held, and 1 to 5 name one button.
    // With button 3 held, -1 and 3 answer 1 while 0 and 2 answer 0. The number 6, past the last
    // button, answers 0 and is not an error.
    struct Case {
        int held;  // button held on device 2, 0 none
        int query;
        double result;
    } cases[] = {
        {0, -1, 0}, {0, 0, 1}, {3, -1, 1}, {3, 0, 0}, {3, 3, 1}, {3, 2, 0}, {3, 6, 0}, {5, 5, 1},
    };
    for (const Case& c : cases) {
        for (int b = 0; b < 5; ++b) g_IOState.mouseDown[2][b] = 0;
        // Buttons count from 1 in scripts and from 0 in the state array, so button 3 is flag 2.
        if (c.held) g_IOState.mouseDown[2][c.held - 1] = 1;
        EXPECT_EQ(CallBuiltin("device_mouse_check_button", {RValue(2), RValue(c.query)}).real, c.result)
            << c.held << " " << c.query;
    }
    for (int b = 0; b < 5; ++b) g_IOState.mouseDown[2][b] = saved[b];
}

// What this platform answers for devices and services it does not have, and the configuration's
// name, as one table; the Vantry_ twins answer the same.
TEST_F(OSBuiltinsTest, TheFixedAnswersOfThisPlatform) {
    // Results are compared as text: strings stand in quotes, numbers are bare, and a call that
    // returns nothing reads as undefined. The second half of the outcome is the error text, which
    // must be empty in every row.
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* result;
    } cases[] = {
        {"code_is_compiled", {}, "1"},
        {"Vantry_GetDevice", {}, "-1"},
        {"url_get_domain", {Str("https://example.invalid/a")}, "\"localhost\""},
        {"extension_stubfunc_string", {}, "\"\""},
        {"device_get_tilt_x", {}, "0"},
        {"device_get_tilt_y", {}, "0"},
        {"device_get_tilt_z", {}, "0"},
        {"Vantry_GetTiltX", {}, "0"},
        {"Vantry_GetTiltY", {}, "0"},
        {"Vantry_GetTiltZ", {}, "0"},
        {"device_is_keypad_open", {}, "0"},
        {"Vantry_IsKeypadOpen", {}, "0"},
        {"device_mouse_raw_y", {RValue(10)}, "0"},
        {"Vantry_MouseYRaw", {RValue(-1)}, "0"},
        {"analytics_event", {Str("level_up")}, "undefined"},
        {"shop_leave_rating", {Str("a"), Str("b"), Str("c"), Str("d")}, "undefined"},
        {"os_lock_orientation", {RValue(1)}, "0"},
        {"os_set_orientation_lock", {RValue(1), RValue(0)}, "0"},
        {"os_powersave_enable", {RValue(1)}, "undefined"},
        {"os_get_config", {}, "\"Default\""},
        {"display_get_dpi_x", {}, "96"},  // the off-screen display gives no measure of its own
        {"display_get_dpi_y", {}, "96"},
        {"Vantry_GetConfig", {}, "\"Default\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::CallCase(c.name, c.args), (testsupport::Outcome{c.result, ""})) << c.name;
    // A device's raw position, from the input layer's state.
    const int32_t savedRaw = g_IOState.rawY[0];
    // Device 0 does have a position, so the 0 answered for devices 10 and -1 in the table is a
    // fallback and not a constant.
    g_IOState.rawY[0] = 123;
    EXPECT_EQ(testsupport::CallCase("device_mouse_raw_y", {RValue(0)}).result, "123");
    EXPECT_EQ(testsupport::CallCase("Vantry_MouseYRaw", {RValue(0)}).result, "123");
    g_IOState.rawY[0] = savedRaw;
    // The application surface's drawn-to-window switch: on above one half.
    for (double on : {0.0, 0.6, 0.5, 1.0}) {
        EXPECT_EQ(testsupport::CallCase("application_surface_draw_enable", {RValue(on)}).result, "undefined");
        // The limit itself counts as off: 0.5 switches drawing off and 0.6 switches it on.
        EXPECT_EQ(AppSurface().drawEnabled, on > 0.5) << on;
    }
    // The surface's own switch answers is_enabled, whatever the drawn-to-window switch says.
    for (double on : {0.0, 0.6, 0.5, 1.0}) {
        // The drawing switch is first set to the opposite of the value under test, so an answer
        // taken from the wrong switch would fail in every round.
        testsupport::CallCase("application_surface_draw_enable", {RValue(on > 0.5 ? 0.0 : 1.0)});
        EXPECT_EQ(testsupport::CallCase("application_surface_enable", {RValue(on)}).result, "undefined");
        EXPECT_EQ(testsupport::CallCase("application_surface_is_enabled", {}).result, on > 0.5 ? "1" : "0") << on;
    }
    testsupport::CallCase("application_surface_enable", {RValue(1.0)});
    testsupport::CallCase("application_surface_draw_enable", {RValue(1.0)});
    // The header's configuration name when it has one.
    g_GameHeader.config = "Steam";
    // The name replaces "Default" on the very next call, so it is read from the header each time.
    // TearDown restores the header.
    EXPECT_EQ(testsupport::CallCase("os_get_config", {}).result, "\"Steam\"");
    // Nothing is sent: every cloud call answers the request counter as it stands.
    const std::string counter = testsupport::CallCase("cloud_string_save", {Str("text"), Str("d")}).result;
    // The answers are compared with the first one and not with a fixed number, because the test
    // assumes nothing about where the counter stands.
    EXPECT_EQ(testsupport::CallCase("cloud_synchronise", {}).result, counter);
    EXPECT_EQ(testsupport::CallCase("cloud_synchronise", {}).result, counter);
}

TEST_F(OSBuiltinsTest, ErrorsOfTheServicesAndNetwork) {
    // The rejected value is written into the message, which ends in a line break that is part of
    // the expected text.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("os_is_network_connected", {RValue(4)}); }),
              "os_is_network_connected called with unsupported attempt_connection parameter (4)\n");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("cloud_file_save", {Str("a")}); }), "Illegal argument count");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("cloud_string_save", {RValue(1.0), RValue(2.0)}); }),
              "Illegal argument type");
    // After the event name the arguments are read in pairs of a string and a number. Here the
    // second half of the pair is a string.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("analytics_event_ext", {Str("e"), Str("k"), Str("not a number")}); }),
              "malformed analytics parameter must be string, number pair");
    // A last name without a number is let through, so the pairs are checked only as far as they
    // are complete.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("analytics_event_ext", {Str("e"), Str("k"), RValue(1.0), Str("odd")}); }), "");
    TempFolders folders;
    folders.WriteProgram("cloud.txt", "data");
    // A file that cannot be opened is no script error: the call answers 0 and writes a line to the
    // console.
    EXPECT_EQ(CallBuiltin("cloud_file_save", {Str("missing.txt"), Str("d")}).real, 0.0);
    EXPECT_TRUE(console.Has("ERROR!!! :: Failed to open file: missing.txt\n"));
    EXPECT_GE(CallBuiltin("cloud_file_save", {Str("cloud.txt"), Str("d")}).real, 0.0);
    // The answer depends on the machine's network, so only its kind is checked, together with the
    // absence of an error.
    EXPECT_EQ(ErrorOf([] { EXPECT_EQ(CallBuiltin("os_is_network_connected").Kind(), KIND_BOOL); }), "");
}

TEST_F(OSBuiltinsTest, LocaleFromTheEnvironment) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    // Whether a variable existed is kept apart from its text, so that one that was unset is
    // removed again afterwards and not left behind empty.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    struct Case {
        // LC_ALL comes before LC_MESSAGES, and that before LANG. The first one set decides alone:
        // "C" in LC_ALL gives en and US even though LANG says de_AT. The part before the
        // underscore is the language, the part after it the region, and an ending such as .UTF-8
        // or @euro is dropped.
        const char *all, *messages, *lang, *language, *region;
    } cases[] = {
        {nullptr, nullptr, "de_AT.UTF-8", "de", "AT"},
        {"fr_CA", nullptr, "de_AT.UTF-8", "fr", "CA"},
        {nullptr, "it_IT@euro", "de_AT", "it", "IT"},
        {nullptr, nullptr, nullptr, "en", "US"},
        {"C", nullptr, "de_AT", "en", "US"},
        {nullptr, nullptr, "POSIX", "en", "US"},
    };
    for (const Case& c : cases) {
        // The order must match names above, since both arrays share one index.
        const char* values[] = {c.all, c.messages, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        // Both are asked again for every row, which works only because the environment is read at
        // each call and the first answer is not kept.
        RValue lang = CallBuiltin("os_get_language"), region = CallBuiltin("os_get_region");
        EXPECT_STREQ(lang.str->TextOrEmpty(), c.language);
        EXPECT_STREQ(region.str->TextOrEmpty(), c.region);
    }
    // The rows use checks that do not end the test, so a failing row still gets here and the
    // environment is restored.
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST_F(OSBuiltinsTest, MachineIdentifierHashesTheIdAndAddsTheGuid) {
    TempFolders folders;
    const std::string path = folders.Root() + "machine-id";
    TempFolders::Write(path, "0123456789abcdef0123456789abcdef\n");
    // Bytes 4 to 19 of the block are the sixteen that the identifier ends with. Giving each byte
    // its own index as value makes the order visible in the text.
    for (int i = 4; i < 20; ++i) g_GameHeader.gameIdBlock[i] = static_cast<uint8_t>(i);
    const std::string udid = OS_MachineIdentifier(path.c_str());
    // 72 characters are 40 made from the machine's id followed by 32 for the sixteen bytes, two
    // hexadecimal digits each. The size is asserted because the cut at 40 below would throw on a
    // text shorter than that.
    ASSERT_EQ(udid.size(), 72u);
    EXPECT_EQ(udid.find("0123456789abcdef"), std::string::npos);  // never the raw id
    // Byte 4 comes first as 04 and byte 19 last as 13, so the bytes are written in storage order
    // with lower-case digits.
    EXPECT_EQ(udid.substr(40), "0405060708090a0b0c0d0e0f10111213");
    EXPECT_EQ(udid, OS_MachineIdentifier(path.c_str()));
    // A file that cannot be read gives this fixed text alone, without the game's bytes after it.
    EXPECT_EQ(OS_MachineIdentifier((folders.Root() + "none").c_str()), "NOT SUPPORTED");
}

TEST_F(OSBuiltinsTest, VariablesPauseAndTimer) {
    // The variable table is emptied and initialised before the group registers its variables, so
    // the lookups below find entries made by this test.
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_Init();
    OSVariables_Register();
    struct Case {
        const char* name;
        double value;
    } cases[] = {{"os_type", 0}, {"os_device", -1}, {"os_browser", -1}, {"browser_width", 1280}, {"browser_height", 720}};
    int32_t previous = -1;
    for (const Case& c : cases) {
        const int32_t id = Variable_BuiltIn_Find(c.name);
        ASSERT_GE(id, 0) << c.name;
        RValue v;
        // The getter is called directly, with no instance and index 0. It has to succeed before
        // its value means anything, hence the assertion.
        ASSERT_TRUE(Variable_BuiltIn_Get(id)->getter(nullptr, 0, &v));
        EXPECT_EQ(v.real, c.value) << c.name;
        // Without a setter the variable is read-only.
        EXPECT_EQ(Variable_BuiltIn_Get(id)->setter, nullptr);
        (void)previous;
    }
    // The two are registered one straight after the other, and the difference of their ids pins
    // that order.
    EXPECT_EQ(Variable_BuiltIn_Find("os_version") - Variable_BuiltIn_Find("os_device"), 1);
    RValue version;
    Variable_BuiltIn_Get(Variable_BuiltIn_Find("os_version"))->getter(nullptr, 0, &version);
    EXPECT_GE(version.real, 65536.0);  // a kernel of version 1 or later
    Variable_BuiltIn_Clear();

    // A pause that is only pending does not show yet. The first tick makes it current, and the
    // second clears it, so scripts see it for exactly one tick.
    PauseEvent_SetPending();
    PauseEvent_Tick();
    EXPECT_EQ(CallBuiltin("os_is_paused").real, 1.0);
    PauseEvent_Tick();
    EXPECT_EQ(CallBuiltin("os_is_paused").real, 0.0);

    const double t0 = CallBuiltin("get_timer").real;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double t1 = CallBuiltin("get_timer").real;
    // The timer counts microseconds, so a sleep of 20 milliseconds adds about 20000. The lower
    // limit leaves a little room for clock differences, and the upper one, two seconds, leaves
    // plenty for a busy machine.
    EXPECT_GE(t1 - t0, 19000.0);
    EXPECT_LT(t1 - t0, 2000000.0);
    EXPECT_EQ(CallBuiltin("window_has_focus").real, 1.0);  // no window: the game has the focus
}

// A stand-in for xdg-open on PATH that writes its arguments, one per line, to a file.
class FakeOpener {
public:
    // The folder is put in front of PATH, so a search for xdg-open finds this script before an
    // installed one and no browser starts.
    FakeOpener() {
        dir = folders.Root() + "bin";
        std::filesystem::create_directories(dir);
        log = folders.Root() + "opened.txt";
        // The script appends to the log and ends each run with a line reading END. That mark tells
        // a finished run from one still writing, and it separates runs that share the log.
        const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log +
                                   "'\nprintf 'END\\n' >> '" + log + "'\n";
        TempFolders::Write(dir + "/xdg-open", script);
        // Without the execute permission the script could not be started as a command.
        std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    }
    // Also undoes the narrower PATH that the last step of the URL test sets.
    ~FakeOpener() { setenv("PATH", oldPath.c_str(), 1); }
    // The arguments of the next finished run (waits for it).
    std::string Next() {
        // The opener is a process of its own and may finish after the built-in has returned, so
        // the log is polled, at most 300 times 10 milliseconds or about three seconds.
        for (int i = 0; i < 300; ++i) {
            std::ifstream in(log);
            std::stringstream all;
            all << in.rdbuf();
            const std::string text = all.str();
            // The search starts behind the runs already handed out, so each call returns one run,
            // in the order in which they finished.
            const size_t end = text.find("END\n", consumed);
            if (end != std::string::npos) {
                std::string args = text.substr(consumed, end - consumed);
                // Four is the length of the mark with its line break.
                consumed = end + 4;
                // The last line break goes, so a single argument compares equal to itself. Two
                // arguments would still show as two lines.
                if (!args.empty() && args.back() == '\n') args.pop_back();
                return args;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "<none>";
    }
    TempFolders folders;
    std::string dir, log, oldPath;
    size_t consumed = 0;
};

TEST_F(OSBuiltinsTest, UrlOpening) {
    FakeOpener opener;
    struct Case {
        const char* url;
        const char* opened;
    } cases[] = {
        {"http://a.b//c", "http://a.b/c"},
        {"https://x.y/a\\b///c", "https://x.y/a/b/c"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        // One argument, no shell: blanks and quotes reach the opener whole.
        {"http://a.b/x y\" --flag 'z", "http://a.b/x y\" --flag 'z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallBuiltin("url_open", {Str(c.url)}).real, 0.0) << c.url;
        // Waiting for each run before the next call keeps the log in step with the rows.
        EXPECT_EQ(opener.Next(), c.opened);
    }
    EXPECT_EQ(CallBuiltin("url_open_full", {Str("http://a//b"), Str("_blank"), Str("opts")}).real, 0.0);
    // The target and the options do not reach the opener, or they would appear here as further
    // lines.
    EXPECT_EQ(opener.Next(), "http://a/b");
    // Files: the save area wins over the program folder; the path is percent-encoded.
    opener.folders.WriteProgram("page one.html", "p");
    EXPECT_EQ(CallBuiltin("url_open", {Str("page one.html")}).real, 0.0);
    EXPECT_EQ(opener.Next(), Url_FromFilePath(opener.folders.Program() + "page one.html"));
    // The expected value above comes from the same routine as the result, so this line checks on
    // its own that the blank really is encoded.
    EXPECT_NE(Url_FromFilePath(opener.folders.Program() + "page one.html").find("page%20one.html"), std::string::npos);
    opener.folders.WriteSave("page one.html", "s");
    EXPECT_EQ(CallBuiltin("url_open", {Str("page one.html")}).real, 0.0);
    EXPECT_EQ(opener.Next(), Url_FromFilePath(opener.folders.Save() + "page one.html"));
    EXPECT_EQ(Url_FromFilePath("/home/a"), "file:///home/a");
    // Refusals.
    struct Refusal {
        // The schemes are written in mixed and upper case to show that the refusal ignores case. A
        // name without a scheme is looked up as a file first and refused when there is none.
        std::vector<RValue> args;
        const char* message;
    } refusals[] = {
        {{Str("JavaScript:x")}, "Requested URI protocol is not supported."},
        {{Str("FILE:/x")}, "Requested URI protocol is not supported."},
        {{Str("nowhere.html")},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
         "file."},
        {{RValue(1.0)}, "Illegal argument type"},
        {{}, "Illegal argument count"},
    };
    for (Refusal& r : refusals)
        EXPECT_EQ(ErrorOf([&] { CallBuiltin("url_open", r.args); }), r.message);
    EXPECT_EQ(ErrorOf([] { CallBuiltin("url_open_ext"); }), "Illegal argument count");
    // Without an opener on PATH the result is 1.
    setenv("PATH", opener.folders.Root().c_str(), 1);
    // The root folder holds only the bin folder and no xdg-open directly, so nothing can be
    // started. That shows as a result and not as a script error.
    EXPECT_EQ(CallBuiltin("url_open", {Str("http://a.b/")}).real, 1.0);
}

}  // namespace

namespace {

// zsc_release_mode swaps the vertex writers together with the grid built-ins: on, the fast
// variants; off, the validating ones; switching back restores the same table entries.
TEST_F(OSBuiltinsTest, ReleaseModeSwitchesVertexWritersAndGridBuiltins) {
    // The pointer is read from the table at every call, so the same name can give a different
    // routine after a switch.
    const auto implementation = [](const char* name) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        return Function_EntryAt(id)->function;
    };
    const char* const names[] = {"vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color",
                                 "vertex_argb", "vertex_texcoord", "vertex_normal", "vertex_float1",
                                 "vertex_float2", "vertex_float3", "vertex_float4", "vertex_ubyte4",
                                 "vertex_submit", "vertex_freeze", "ds_grid_set", "ds_grid_get"};
    // The mode is set explicitly before the pointers are recorded, so the comparison does not
    // depend on the mode in force when the test starts.
    CallBuiltin("zsc_release_mode", {RValue(0.0)});
    std::vector<BuiltinFunction> validating;
    for (const char* name : names) validating.push_back(implementation(name));
    CallBuiltin("zsc_release_mode", {RValue(1.0)});
    // Every name in the list must change, so a function that has just one variant does not belong
    // in it.
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_NE(implementation(names[i]), validating[i]) << names[i];
    EXPECT_EQ(implementation("vertex_colour"), implementation("vertex_color"));
    // This last switch also leaves the table in the validating mode.
    CallBuiltin("zsc_release_mode", {RValue(0.25)});  // below one half: validating again
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(implementation(names[i]), validating[i]) << names[i];
}

}  // namespace
