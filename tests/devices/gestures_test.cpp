// Touch gestures over a live room with a controllable clock: scripted contacts on touch
// devices, the events an object with Gesture events receives and their event_data maps.
#include "devices/gestures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/ds_map.h"
#include "devices/builtins_interaction.h"
#include "devices/input_events.h"
#include "devices/io_state.h"
#include "render/window_sizes.h"
#include "runtime/code.h"
#include "runtime/context_vars.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "runtime/zsc.h"
#include "support/call_builtin.h"
#include "support/live_room.h"
#include "support/square_sprite.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"

namespace {

std::vector<std::string> g_events;
std::vector<std::vector<std::string>> g_keys;
std::vector<double> g_startX;  // each event's rawstartposX
std::vector<std::map<std::string, double>> g_maps;  // each event's numbers by key

double Value(const char* key) {
    CDS_Map* map = DsMap_Get(g_EventDataMap);
    if (!map) return -999;
    DsMapEntry* e = map->Find(testsupport::Str(key));
    return e && e->value.kind == KIND_REAL ? e->value.real : -999;
}

}  // namespace

// Logs "kind" and the values the tests look at.
ZSC_EVENT(gs_obj, Gesture, 0) {
    std::string line = std::to_string(g_EventNumber);
    for (const char* key : {"tapcount", "isflick", "rawposX", "relativescale", "absolutescale", "relativeangle"})
        if (Value(key) != -999) line += std::string(" ") + key + "=" + std::to_string(Value(key));
    g_events.push_back(line);
    g_startX.push_back(Value("rawstartposX"));
    std::vector<std::string> keys;
    std::map<std::string, double> numbers;
    CDS_Map* map = DsMap_Get(g_EventDataMap);
    for (DsMapEntry* e = map ? map->FindFirst() : nullptr; e; e = map->FindNext(e->Key())) {
        RValue key = e->Key();
        keys.push_back(Arg_GetString(&key, 0));
        if (e->value.kind == KIND_REAL) numbers[keys.back()] = e->value.real;
    }
    g_keys.push_back(keys);
    g_maps.push_back(numbers);
}

namespace {

const char* const kCodeNames[] = {"zsc_Object_gs_obj_Gesture_0"};
int64_t g_now = 0;

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_CompiledCodeMode = true;
        g_events.clear();
        g_keys.clear();
        g_startX.clear();
        g_maps.clear();
        // Every gesture object's instance covers the whole field of play: a rectangle 8192 wide
        // centred on it.
        Sprite_Init();
        m_field = testsupport::AddSquareSprite(8192, false, 1, 4096);
        IO_Hooks() = IOHooks{};
        IO_Hooks().keyHeld = [](int32_t) { return false; };
        IO_Hooks().cursorScreen = [](int32_t* x, int32_t* y) { *x = *y = 0; };
        g_IOState = IOState{};
        g_IOPending = IOPendingState{};
        IO_Start();
        Gesture_Shutdown();
        Gesture_Hooks() = GestureHooks{};
        // The runner's measures of a 640 x 480 window without one: window, GUI and room coincide.
        GR_WindowSizes() = RenderWindowSizes();
        GR_WindowSizes().fromRunner = true;
        Timer_SetSource([] { return g_now; });  // the test steps the clock by hand
        Gesture_Hooks().displayDpi = [](float* x, float* y) { *x = *y = 100.0f; };
        g_now = 1000000;
    }
    void TearDown() override {
        Gesture_Shutdown();
        Gesture_Hooks() = GestureHooks{};
        Timer_SetSource(nullptr);
        GR_WindowSizes() = RenderWindowSizes();
        Sprite_Free();
        IO_Hooks() = IOHooks{};
    }
    int32_t m_field = -1;
    void Object(std::initializer_list<int32_t> kinds) {
        const int32_t index = Object_Add();
        Object_Find(index)->spriteIndex = m_field;
        for (int32_t kind : kinds) Object_AddEvent(Object_Find(index), EVENT_GESTURE, kind, new CCode(0));
        CreateObjectLists();
        live.room->CreateInstance(0, 0, index);
    }
    // One frame at the given time (milliseconds from the start) with contacts per device.
    static void Frame(int64_t ms, std::vector<std::tuple<int32_t, int32_t, int32_t>> contacts = {}) {
        g_now = 1000000 + ms * 1000;
        bool down[IO_DEVICE_COUNT] = {};
        for (const auto& [device, x, y] : contacts) {
            IO_OnTouch(device, x, y, true);
            down[device] = true;
        }
        for (int32_t d = 1; d < IO_DEVICE_COUNT; ++d)
            if (!down[d] && g_IOPending.touchFlags[d]) IO_OnTouch(d, IO_DeviceMouseRawX(d), IO_DeviceMouseRawY(d), false);
        IO_Update();
        HandleMouse(true);
    }
    static std::vector<std::string> Events() { return std::exchange(g_events, {}); }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCodeNames};
};

TEST_F(GestureTest, TapThenDoubleTap) {
    Object({GESTURE_TAP, GESTURE_DOUBLE_TAP, GESTURE_DRAG_START});
    Frame(0, {{1, 100, 100}});
    Frame(50);  // lifted within the drag time, unmoved
    EXPECT_EQ(Events(), std::vector<std::string>{"0 tapcount=1.000000 rawposX=100.000000"});
    ASSERT_EQ(g_keys.size(), 1u);
    EXPECT_EQ(g_keys[0].size(), 21u);  // the twenty position keys and "tapcount"

    Frame(100, {{1, 104, 102}});  // again within 0.1 s and 0.1 inch of the first start
    EXPECT_TRUE(Events().empty());
    Frame(120);
    EXPECT_EQ(Events(), (std::vector<std::string>{"0 tapcount=2.000000 rawposX=104.000000", "1 rawposX=104.000000"}));
    // The taps start where the first touch began; the double tap where the second touch did.
    EXPECT_EQ(g_startX, (std::vector<double>{100, 100, 104}));
    Frame(400);
    Frame(500);
    EXPECT_TRUE(Events().empty());
}

TEST_F(GestureTest, HoldDragsAndAFastLiftFlicks) {
    Object({GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK});
    Frame(0, {{2, 100, 100}});
    Frame(100, {{2, 100, 100}});
    EXPECT_TRUE(Events().empty());
    Frame(200, {{2, 102, 100}});  // over the drag time
    EXPECT_EQ(Events(), std::vector<std::string>{"2 rawposX=100.000000"});  // at the start point
    Frame(216, {{2, 150, 100}});
    Frame(232, {{2, 200, 103}});
    EXPECT_EQ(Events(), (std::vector<std::string>{"3 rawposX=150.000000", "3 rawposX=200.000000"}));
    // Each dragging event's move since the last one, in the room (here the window's own units)
    // as on the window.
    ASSERT_EQ(g_maps.size(), 3u);
    for (const std::string key : {"diffX", "diffY", "rawdiffX", "rawdiffY", "guidiffX", "guidiffY"})
        EXPECT_EQ(g_maps[2][key], key.back() == 'X' ? 50.0 : 3.0) << key;
    Frame(248);
    EXPECT_EQ(Events(), (std::vector<std::string>{"4 isflick=1.000000 rawposX=200.000000", "5 rawposX=200.000000"}));
}

TEST_F(GestureTest, ContactsMovingApartPinchOut) {
    Object({GESTURE_PINCH_START, GESTURE_PINCH_OUT, GESTURE_PINCH_IN, GESTURE_PINCH_END});
    Frame(0, {{1, 100, 100}, {2, 140, 100}});
    Frame(16, {{1, 80, 100}, {2, 160, 100}});  // each moved 0.2 inch away from the other
    Frame(32, {{1, 70, 100}, {2, 170, 100}});  // the pinch starts in the frame after it was seen
    Frame(48, {{1, 65, 100}, {2, 190, 100}});
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "6 relativescale=1.000000 absolutescale=1.000000");
    EXPECT_EQ(g_keys[0].size(), 23u);
    EXPECT_EQ(events[1].substr(0, 2), "8 ");
    EXPECT_EQ(events[1], "8 relativescale=1.250000 absolutescale=1.250000");
    // Both contacts in the room, on the window and on the GUI (all three coincide here).
    for (const auto& [prefix, x] : {std::pair{"pos", 65.0}, {"rawpos", 65.0}, {"guipos", 65.0}}) {
        EXPECT_EQ(g_maps[1][std::string(prefix) + "X1"], x) << prefix;
        EXPECT_EQ(g_maps[1][std::string(prefix) + "Y1"], 100.0) << prefix;
        EXPECT_EQ(g_maps[1][std::string(prefix) + "X2"], 190.0) << prefix;
        EXPECT_EQ(g_maps[1][std::string(prefix) + "Y2"], 100.0) << prefix;
    }
    Frame(64, {{1, 65, 100}});
    EXPECT_EQ(Events(), std::vector<std::string>{"9 relativescale=1.000000 absolutescale=1.000000"});
}

// One contact moves away from the other (at 1000 dots per inch, 0.2 inch); the other's own move
// decides: none leaves the first to decide alone (a pinch), the least move that counts (one dot,
// 0.001 inch) must oppose the first's (a pinch) or there is none.
TEST_F(GestureTest, APinchNeedsTheContactsThatMovedToMoveApartOrTogether) {
    Object({GESTURE_PINCH_START, GESTURE_PINCH_OUT, GESTURE_PINCH_IN, GESTURE_PINCH_END});
    Gesture_Hooks().displayDpi = [](float* x, float* y) { *x = *y = 1000.0f; };
    const struct {
        int32_t otherTo;  // where contact 2 moves from 0
        std::vector<std::string> events;
    } cases[] = {
        {0, {"6 relativescale=1.000000 absolutescale=1.000000"}},
        {1, {}},
        {-1, {"6 relativescale=1.000000 absolutescale=1.000000"}},
    };
    int64_t ms = 0;
    for (const auto& c : cases) {
        Frame(ms, {{1, 500, 100}, {2, 0, 100}});
        for (int k = 1; k <= 3; ++k) Frame(ms + 16 * k, {{1, 700, 100}, {2, c.otherTo, 100}});
        EXPECT_EQ(Events(), c.events) << c.otherTo;
        Frame(ms + 64);
        Frame(ms + 1000);
        Events();
        ms += 2000;
    }
}

// The display's dots per inch differ by axis here (100 across, 400 down), and each axis of a move is
// measured with its own: 20 dots across are 0.2 inch, past the 0.1 inch of a drag and of a pinch,
// while 20 dots down are 0.05 inch and start neither.
TEST_F(GestureTest, EachAxisIsMeasuredInItsOwnDotsPerInch) {
    Object({GESTURE_TAP, GESTURE_DRAG_START, GESTURE_PINCH_START});
    Gesture_Hooks().displayDpi = [](float* x, float* y) {
        *x = 100.0f;
        *y = 400.0f;
    };
    const std::vector<std::string> tap{"0 tapcount=1.000000 rawposX=100.000000"}, drag{"2 rawposX=100.000000"},
        pinch{"6 relativescale=1.000000 absolutescale=1.000000"};
    const struct {
        const char* what;
        int32_t dx, dy;  // one contact's move, or each of two contacts' move away from the other
        bool two;
        std::vector<std::string> events;
    } cases[] = {
        {"one contact across", 20, 0, false, drag},
        {"one contact down", 0, 20, false, tap},
        // Each contact also drags or taps on its own.
        {"two contacts apart across", 20, 0, true, {"2 rawposX=100.000000", "2 rawposX=140.000000", pinch[0]}},
        {"two contacts apart down", 0, 20, true, {tap[0], tap[0]}},
    };
    int64_t ms = 0;
    for (const auto& c : cases) {
        if (!c.two) {
            Frame(ms, {{1, 100, 100}});
            Frame(ms + 30, {{1, 100 + c.dx, 100 + c.dy}});
        } else {
            // Contact 2 stands 40 dots from contact 1 along the axis of the move.
            const int32_t ox = c.dx ? 40 : 0, oy = c.dy ? 40 : 0;
            Frame(ms, {{1, 100, 100}, {2, 100 + ox, 100 + oy}});
            for (int k = 1; k <= 3; ++k)
                Frame(ms + 16 * k, {{1, 100 - c.dx, 100 - c.dy}, {2, 100 + ox + c.dx, 100 + oy + c.dy}});
        }
        Frame(ms + 60);
        EXPECT_EQ(Events(), c.events) << c.what;
        Frame(ms + 1000);
        Events();
        ms += 2000;
    }
}

// Contact 2 circles contact 1 by 4 degrees a frame through the direction where the measured
// angle wraps from 2 pi to 0: every rotating step stays 4 degrees.
TEST_F(GestureTest, RotationAcrossTheWrapTakesSmallSteps) {
    Object({GESTURE_ROTATE_START, GESTURE_ROTATING, GESTURE_ROTATE_END});
    int crossed = 0;
    for (int frame = 0; frame <= 30; ++frame) {
        const double phi = (-60.0 + 4.0 * frame) / 57.29577951308232;
        const int32_t x = 200 + static_cast<int32_t>(std::lround(1000 * std::sin(phi)));
        const int32_t y = 200 + static_cast<int32_t>(std::lround(1000 * std::cos(phi)));
        Frame(16 * frame, {{1, 200, 200}, {2, x, y}});
        for (const std::string& e : Events()) {
            if (e.rfind("11 ", 0) != 0) continue;
            const double step = std::stod(e.substr(e.find("relativeangle=") + 14));
            EXPECT_NEAR(step, 4.0, 0.2) << frame;
            if (phi > 0 && phi < 0.1) ++crossed;
        }
    }
    EXPECT_GE(crossed, 1);
    Frame(16 * 31, {{1, 200, 200}});
    const std::vector<std::string> end = Events();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].substr(0, 3), "12 ");
}

// Each threshold as its built-in sets it decides the gesture it governs: a scenario of contacts
// gives the first events with the runner's default and the second once the built-in has set the
// value (each line: the frame's time in ms, the kind, and the tap count or flick flag; the first
// three of the one-finger kinds, or of the two-finger kinds for the pinch and rotate thresholds).
TEST_F(GestureTest, EachThresholdSetByItsBuiltInDecidesItsGesture) {
    Object({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Function_Clear();
    Gesture_Register();
    using Contacts = std::vector<std::tuple<int32_t, int32_t, int32_t>>;
    struct Step {
        int64_t ms;
        Contacts contacts;
    };
    // Contact 2 circling contact 1 by 4 degrees a frame.
    std::vector<Step> circling;
    for (int frame = 0; frame <= 12; ++frame) {
        const double phi = 4.0 * frame / 57.29577951308232;
        circling.push_back({16 * frame, {{1, 200, 200}, {2, 200 + static_cast<int32_t>(std::lround(1000 * std::sin(phi))),
                                                          200 + static_cast<int32_t>(std::lround(1000 * std::cos(phi)))}}});
    }
    circling.push_back({16 * 13, {}});
    const std::vector<Step> nudge = {{0, {{1, 100, 100}}}, {16, {{1, 105, 100}}}, {32, {}}};  // 0.05 inch, then lifted
    const std::vector<Step> tapTwice = {{0, {{1, 100, 100}}}, {50, {}}, {180, {{1, 100, 100}}}, {200, {}}};
    const std::vector<Step> tapBesides = {{0, {{1, 100, 100}}}, {50, {}}, {80, {{1, 120, 100}}}, {100, {}}};
    const std::vector<Step> apart = {{0, {{1, 100, 100}, {2, 140, 100}}}, {16, {{1, 97, 100}, {2, 143, 100}}},
                                     {32, {{1, 96, 100}, {2, 144, 100}}}, {48, {}}};  // 0.03 and 0.04 inch each
    const std::vector<Step> farApart = {{0, {{1, 100, 100}, {2, 140, 100}}}, {16, {{1, 80, 100}, {2, 160, 100}}},
                                        {32, {{1, 70, 100}, {2, 170, 100}}}, {48, {}}};
    const std::vector<Step> together = {{0, {{1, 100, 100}, {2, 200, 100}}}, {16, {{1, 120, 100}, {2, 180, 100}}},
                                        {32, {{1, 125, 100}, {2, 175, 100}}}, {48, {}}};
    const std::vector<Step> held = {{0, {{1, 100, 100}}}, {100, {{1, 100, 100}}}, {120, {}}};
    const struct {
        const char* setter;
        double value;
        const std::vector<Step>& steps;
        std::vector<std::string> before, after;
    } cases[] = {
        {"gesture_drag_distance", 0.02, nudge, {"32 0 tapcount=1"}, {"16 2", "32 4 isflick=1", "32 5"}},
        {"gesture_flick_speed", 10, nudge, {"32 0 tapcount=1"}, {"32 0 tapcount=1"}},
        {"gesture_drag_time", 0.05, held, {"120 0 tapcount=1"}, {"100 2", "120 4 isflick=0"}},
        {"gesture_double_tap_time", 0.3, tapTwice, {"50 0 tapcount=1", "200 0 tapcount=1"},
         {"50 0 tapcount=1", "200 0 tapcount=2", "200 1"}},
        {"gesture_double_tap_distance", 0.5, tapBesides, {"50 0 tapcount=1", "100 0 tapcount=1"},
         {"50 0 tapcount=1", "100 0 tapcount=2", "100 1"}},
        {"gesture_tap_count", 0, tapTwice, {"50 0 tapcount=1", "200 0 tapcount=1"}, {"180 0 tapcount=1", "1000 0 tapcount=1"}},
        {"gesture_pinch_distance", 0.02, apart, {}, {"32 6", "48 9"}},
        {"gesture_pinch_angle_away", 0, farApart, {"32 6", "48 9"}, {}},
        {"gesture_pinch_angle_towards", 0, together, {"32 6", "48 9"}, {}},
        // 0.16 s of history (40 degrees) is first there at 176 ms; the rotation starts a frame later.
        {"gesture_rotate_angle", 90, circling, {"192 10", "208 12"}, {}},
        {"gesture_rotate_time", 0.01, circling, {"192 10", "208 12"}, {}},  // one step of 4 degrees
    };
    int64_t base = 0;
    const auto run = [&](const std::vector<Step>& steps, bool twoFingers) {
        std::vector<std::string> out;
        const auto take = [&](int64_t ms) {
            for (const std::string& e : Events()) {
                if ((std::stoi(e) >= GESTURE_PINCH_START) != twoFingers) continue;
                std::string line = std::to_string(ms) + " " + e.substr(0, e.find(' '));
                for (const char* key : {"tapcount=", "isflick="}) {
                    const size_t at = e.find(key);
                    if (at != std::string::npos) line += " " + std::string(key) + e.substr(at + std::strlen(key), 1);
                }
                if (out.size() < 3) out.push_back(line);
            }
        };
        for (const Step& step : steps) {
            Frame(base + step.ms, step.contacts);
            take(step.ms);
        }
        Frame(base + 1000);
        take(1000);
        Frame(base + 2000);
        take(2000);
        base += 3000;
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        const std::string getter = std::string("gesture_get_") + (c.setter + 8);
        const double saved = static_cast<double>(testsupport::CallBuiltin(getter.c_str()));
        const bool twoFingers = std::strstr(c.setter, "pinch") || std::strstr(c.setter, "rotate");
        EXPECT_EQ(run(c.steps, twoFingers), c.before);
        testsupport::CallBuiltin(c.setter, {RValue(c.value)});
        EXPECT_EQ(run(c.steps, twoFingers), c.after);
        testsupport::CallBuiltin(c.setter, {RValue(saved)});
    }
    Function_Clear();
}

// The thresholds' built-ins: the runner's defaults, and each value read back as it was stored
// (distances and angles as 32-bit floats, times in whole microseconds, the tap count as a truth
// value).
TEST(GestureBuiltins, EachThresholdReadsBackAsStored) {
    testsupport::VariableTablesScope tables;
    Function_Clear();
    Gesture_Register();
    const struct {
        const char* setter;
        double initial, value, stored;
    } cases[] = {
        {"gesture_drag_time", 0.16, 0.5000004, 0.5},
        {"gesture_drag_distance", double{0.1f}, 0.3, double{0.3f}},
        {"gesture_flick_speed", 2, 7.5, 7.5},
        {"gesture_double_tap_time", 0.1, 0.25, 0.25},
        {"gesture_double_tap_distance", double{0.1f}, 0.05, double{0.05f}},
        {"gesture_pinch_distance", double{0.1f}, 0.2, double{0.2f}},
        {"gesture_pinch_angle_towards", 45, 30, 30},
        {"gesture_pinch_angle_away", 45, 60, 60},
        {"gesture_rotate_time", 0.16, 0.32, 0.32},
        {"gesture_rotate_angle", 5, 12.5, 12.5},
        {"gesture_tap_count", 1, 0.4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        const std::string getter = std::string("gesture_get_") + (c.setter + 8);
        EXPECT_EQ(static_cast<double>(testsupport::CallBuiltin(getter.c_str())), c.initial);
        EXPECT_EQ(testsupport::CallBuiltin(c.setter, {RValue(c.value)}).Kind(), KIND_UNDEFINED);
        EXPECT_EQ(static_cast<double>(testsupport::CallBuiltin(getter.c_str())), c.stored);
        testsupport::CallBuiltin(c.setter, {RValue(c.initial)});
        EXPECT_EQ(static_cast<double>(testsupport::CallBuiltin(getter.c_str())), c.initial);
    }
    Function_Clear();
}

TEST_F(GestureTest, NothingIsTrackedWithoutGestureEvents) {
    Frame(0, {{1, 100, 100}});
    Frame(50);
    EXPECT_TRUE(Events().empty());
}

TEST(GestureBuiltins, ExistOnlyForVersion2) {
    testsupport::VariableTablesScope tables;
    Function_Clear();
    Interaction_Register(false, nullptr);
    int32_t id = -1;
    EXPECT_FALSE(Function_Find("gesture_drag_time", &id));
    Function_Clear();
    Interaction_Register(true, nullptr);
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Function_Find("gesture_drag_time", &first));
    ASSERT_TRUE(Function_Find("gesture_get_tap_count", &last));
    EXPECT_EQ(last - first + 1, 22);
    RValue seconds(0.25);
    RValue result;
    Builtin_CallByIndex(nullptr, nullptr, result, 1, first, std::vector<RValue*>{&seconds}.data());
    Function_Find("gesture_get_drag_time", &id);
    Builtin_CallByIndex(nullptr, nullptr, result, 0, id, nullptr);
    EXPECT_EQ(result.real, 0.25);
    seconds = 0.16;
    Builtin_CallByIndex(nullptr, nullptr, result, 1, first, std::vector<RValue*>{&seconds}.data());
    // Times that are not numbers or lie beyond the int64 range of microseconds are clamped.
    for (const char* name : {"gesture_drag_time", "gesture_double_tap_time", "gesture_rotate_time"}) {
        int32_t set = -1, get = -1;
        ASSERT_TRUE(Function_Find(name, &set));
        ASSERT_TRUE(Function_Find((std::string("gesture_get_") + (name + 8)).c_str(), &get));
        const RValue saved = [&] {
            RValue r;
            Builtin_CallByIndex(nullptr, nullptr, r, 0, get, nullptr);
            return r;
        }();
        for (const auto& [in, out] : std::vector<std::pair<double, double>>{
                 {std::nan(""), 0.0}, {1e300, 9223372036854775807.0 / 1e6}, {-1e300, -9223372036854775808.0 / 1e6},
                 {9.3e12, 9223372036854775807.0 / 1e6}, {1.5, 1.5}}) {
            RValue arg(in);
            Builtin_CallByIndex(nullptr, nullptr, result, 1, set, std::vector<RValue*>{&arg}.data());
            Builtin_CallByIndex(nullptr, nullptr, result, 0, get, nullptr);
            EXPECT_EQ(result.real, out) << name << " " << in;
        }
        RValue restore(saved.real);
        Builtin_CallByIndex(nullptr, nullptr, result, 1, set, std::vector<RValue*>{&restore}.data());
    }
    Function_Clear();
}

}  // namespace
