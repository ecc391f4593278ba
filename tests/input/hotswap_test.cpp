// Hot-swapping and source detection on the runner's frame loop: which device takes player 0, when,
// and what the game's callback sees; the detection and availability queries. Gamepads are SDL
// virtual pads whose slots hold stand-in gamepad structs that answer what the test sets.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "input/player_test_support.h"

namespace hotswap_test {

using inputtest::InputHarness;
using inputtest::LibraryError;
using inputtest::MethodOf;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

constexpr int vk_z = 90, vk_alt = 18, vk_numlock = 144;
constexpr double gp_face1 = 32769, gp_face2 = 32770, gp_padr = 32784, gp_shoulderlb = 32775, gp_axislh = 32785;
constexpr int kPads = 4;

// What a stand-in pad reports: inputs held, pressed this frame, axis values and their change since
// the last frame, and the triggers it maps as axes.
struct PadInputs {
    std::map<double, double> held, value, delta;
    std::set<double> pressed, axes;
};
PadInputs s_pad[kPads];
int s_swaps = 0;

double Input(int argc, RValue** argv) {
    return argc > 0 ? static_cast<double>(*argv[0]) : -1;
}
template <int S>
void GetHeld(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
    r = RValue(s_pad[S].held.count(Input(argc, argv)) > 0);
}
template <int S>
void GetPressed(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
    r = RValue(s_pad[S].pressed.count(Input(argc, argv)) > 0);
}
template <int S>
void GetValue(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
    const auto it = s_pad[S].value.find(Input(argc, argv));
    r = RValue(it == s_pad[S].value.end() ? 0.0 : it->second);
}
template <int S>
void GetDelta(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
    const auto it = s_pad[S].delta.find(Input(argc, argv));
    r = RValue(it == s_pad[S].delta.end() ? 0.0 : it->second);
}
template <int S>
void IsAxis(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
    r = RValue(s_pad[S].axes.count(Input(argc, argv)) > 0);
}
void Nothing(VXObjectBase*, VXObjectBase*, RValue& r, int, RValue**) {
    RValue_SetUndefined(&r);
}
void CountSwap(VXObjectBase*, VXObjectBase*, RValue& r, int, RValue**) {
    ++s_swaps;
    RValue_SetUndefined(&r);
}
void RaiseInCallback(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {
    zsc::Throw(str("callback failed"));
}

template <int S>
RValue StandInPad(InputHarness& h) {
    const RValue pad = zsc::NewStruct();
    Set(h, pad, "get_held", MethodOf(GetHeld<S>));
    Set(h, pad, "get_pressed", MethodOf(GetPressed<S>));
    Set(h, pad, "get_value", MethodOf(GetValue<S>));
    Set(h, pad, "get_delta", MethodOf(GetDelta<S>));
    Set(h, pad, "is_axis", MethodOf(IsAxis<S>));
    for (const char* ignored : {"tick", "__vibration_set", "__color_set", "__trigger_effect_apply"}) Set(h, pad, ignored, MethodOf(Nothing));
    return pad;
}

class Hotswap : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        for (PadInputs& p : s_pad) p = {};
        s_swaps = 0;
        h.Step(2);
    }

    // Attaches n virtual pads, slots 0 to n-1, each slot holding a stand-in.
    void AddPads(int n) {
        for (int i = 0; i < n; ++i) ASSERT_GE(h.AttachPad("Stand-in pad " + std::to_string(i)), 0);
        h.Step();
        RValue (*const makers[kPads])(InputHarness&) = {StandInPad<0>, StandInPad<1>, StandInPad<2>, StandInPad<3>};
        for (int slot = 0; slot < n; ++slot) {
            ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("gamepad_is_connected", {RValue(slot)})));
            h.CallBuiltin("array_set", {h.Field("__gamepads"), RValue(slot), makers[slot](h)});
        }
    }
    // Inputs going down on pads in one frame (held until Release).
    void Press(std::initializer_list<std::pair<int, double>> inputs) {
        for (const auto& [slot, input] : inputs) {
            s_pad[slot].pressed.insert(input);
            s_pad[slot].held[input] = 1;
        }
        h.Step();
        for (const auto& [slot, input] : inputs) s_pad[slot].pressed.erase(input);
    }
    void Release(int slot, double input) { s_pad[slot].held.erase(input); }

    RValue Pad(int slot) { return At(h.Field("__source_gamepad"), slot); }
    RValue Keyboard() { return h.Field("__source_keyboard"); }
    std::string Sources(int player = 0) { return Text(h.CallScript("input_source_get_array", {RValue(player)})); }
    void Give(const RValue& source, int player) {
        std::string error;
        h.CallScript("input_source_set", {source, RValue(player)}, &error);
        ASSERT_EQ(error, "");
    }
    double LastInput() { return static_cast<double>(h.Member(Player(0), "__last_input_time")); }
};

// Which keyboard and mouse actions take player 0 from no source.
TEST(HotswapDevices, KeyboardAndMouseActionsThatTakePlayerZero) {
    struct Case {
        const char* what;
        void (*act)(InputHarness&);
        bool takes;
    };
    const Case cases[] = {
        {"Num Lock held alone", [](InputHarness& h) { h.KeyDown(vk_numlock); }, false},
        {"Alt held alone", [](InputHarness& h) { h.KeyDown(vk_alt); }, false},
        {"mouse moved", [](InputHarness& h) { h.MouseMove(40, 40); }, false},
        {"left click", [](InputHarness& h) { h.MouseButton(1, true, 40, 40); }, true},
        {"right click", [](InputHarness& h) { h.MouseButton(2, true, 40, 40); }, true},
        {"wheel down", [](InputHarness& h) { h.MouseWheel(-1); }, true},
        {"Z", [](InputHarness& h) { h.KeyDown(vk_z); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputHarness world;
        world.Step(2);
        c.act(world);
        world.Step(3);
        EXPECT_EQ(inputtest::Text(world, world.CallScript("input_source_get_array", {RValue(0)})),
                  c.takes ? "[ keyboard and mouse ]" : "[  ]");
        EXPECT_TRUE(world.Running()) << world.ErrorOutput();
    }
}

// A held key takes player 0 once nothing holds it back: it need not be a new press.
TEST_F(Hotswap, HeldKeyTakesOverOncePlayerZeroIsNoGhost) {
    const RValue player = Player(0);
    Set(h, player, "__ghost", RValue(true));
    h.KeyDown(vk_z);
    h.Step(3);
    EXPECT_EQ(Lines(), std::vector<std::string>(3, "Warning! Cannot hotswap because player 0 is a ghost"));
    EXPECT_EQ(Sources(), "[  ]");
    Set(h, player, "__ghost", RValue(false));
    h.Step();
    EXPECT_EQ(Sources(), "[ keyboard and mouse ]");
    EXPECT_EQ(Lines(), std::vector<std::string>{"Setting player 0 profile to \"keyboard_and_mouse\""});
}

// The callback runs once per swap, never for input on the source player 0 already holds.
TEST_F(Hotswap, CallbackRunsOncePerSwap) {
    AddPads(1);
    h.CallScript("input_hotswap_params_set", {MethodOf(CountSwap)});
    h.KeyDown(vk_z);
    h.Step(4);
    EXPECT_EQ(s_swaps, 1);
    h.MouseButton(1, true, 20, 20);
    h.MouseWheel(1);
    h.Step(4);
    EXPECT_EQ(s_swaps, 1);
    h.KeyUp(vk_z);
    h.MouseButton(1, false, 20, 20);
    h.Step(3);
    Press({{0, gp_face1}});
    EXPECT_EQ(Sources(), "[ gamepad 0 ]");
    EXPECT_EQ(Text(h.Member(Player(0), "__profile_name")), "gamepad");
    EXPECT_EQ(s_swaps, 2);

    // The parameters: one shared struct whose callback is the stored one.
    const RValue params = h.CallScript("input_hotswap_params_get");
    EXPECT_TRUE(Same(params, h.CallScript("input_hotswap_params_get")));
    EXPECT_TRUE(Same(h.Member(params, "callback"), h.Field("__hotswap_callback")));
    h.CallScript("input_hotswap_params_set", {undefined()});
    EXPECT_EQ(Text(h.Member(h.CallScript("input_hotswap_params_get"), "callback")), "undefined");
}

TEST_F(Hotswap, CallbackValues) {
    const RValue script = h.CallBuiltin("asset_get_index", {str("__input_trace")});
    ASSERT_GE(static_cast<double>(script), 0);
    struct Case {
        const char* what;
        RValue value;
        bool accepted;
    };
    const Case cases[] = {
        {"a method", MethodOf(CountSwap), true}, {"a script", script, true},
        {"undefined", undefined(), true},        {"a string", str("x"), false},
        {"no script", RValue(99999.0), false},   {"a struct", zsc::NewStruct(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(h, h.State(), "__hotswap_callback", str("kept"));
        std::string error;
        h.CallScript("input_hotswap_params_set", {c.value}, &error);
        EXPECT_EQ(error,
                  c.accepted ? "" : LibraryError("Hotswap callback must be a function, a script, or <undefined>"));
        if (c.accepted)
            EXPECT_TRUE(Same(h.Field("__hotswap_callback"), c.value));
        else
            EXPECT_EQ(Text(h.Field("__hotswap_callback")), "kept");
    }
}

// A callback that cannot run, or raises, ends the run after the swap was made.
TEST(HotswapErrors, TheSwapIsMadeBeforeTheCallbackFails) {
    struct Case {
        const char* what;
        RValue (*callback)();
        const char* error;
    };
    const Case cases[] = {
        {"a stored string", [] { return str("x"); }, "Hotswap callback set to an illegal value (typeof=string)"},
        {"a raising method", [] { return MethodOf(RaiseInCallback); }, "callback failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputHarness h;
        h.Step(2);
        Set(h, h.State(), "__hotswap_callback", c.callback());
        h.KeyDown(vk_z);
        h.Step();
        EXPECT_FALSE(h.Running());
        EXPECT_NE(h.ErrorOutput().find(c.error), std::string::npos) << h.ErrorOutput();
        EXPECT_EQ(inputtest::Text(h, h.CallScript("input_source_get_array", {RValue(0)})), "[ keyboard and mouse ]");
    }
}

// A binding scan limited to some sources keeps player 0 where it is; one without a filter does not.
TEST_F(Hotswap, FilteredBindingScanBlocksSwapping) {
    const RValue player = Player(0);
    // The scan itself is not under test: its steps do nothing here.
    for (const char* step : {"__tick_binding_scan", "__binding_scan_failure"}) Set(h, player, step, MethodOf(Nothing));
    Set(h, player, "__rebind_state", RValue(1));
    Set(h, player, "__rebind_source_filter", zsc::NewArray({Keyboard()}));
    h.KeyDown(vk_z);
    h.Step(3);
    EXPECT_EQ(Sources(), "[  ]");
    Set(h, player, "__rebind_source_filter", zsc::NewArray());
    h.Step();
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(Sources(), "[ keyboard and mouse ]");
}

// With no keyboard or mouse binding in any profile, neither device is offered: no claim error.
TEST_F(Hotswap, DevicesWithoutBindingsAreNeverOffered) {
    Set(h, h.State(), "__any_keyboard_binding_defined", RValue(false));
    Set(h, h.State(), "__any_mouse_binding_defined", RValue(false));
    h.MouseButton(1, true, 10, 10);
    h.KeyDown(vk_z);
    h.Step(3);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(Sources(), "[  ]");
}

// A free pad takes player 0 only once more than 33 ms passed since player 0's last input.
TEST_F(Hotswap, FreePadWaitsForTheDelay) {
    AddPads(1);
    h.KeyDown(vk_z);
    h.Step(2);  // the swap, then a frame with the verb held: both count as player 0's input
    h.KeyUp(vk_z);
    ASSERT_EQ(Sources(), "[ keyboard and mouse ]");
    int refused = 0;
    for (int frame = 0; frame < 4 && Sources() != "[ gamepad 0 ]"; ++frame) {
        const double last = LastInput();
        Press({{0, gp_face1}});
        Release(0, gp_face1);
        const double elapsed = static_cast<double>(h.Field("__current_time")) - last;
        if (Sources() == "[ gamepad 0 ]") {
            EXPECT_GT(elapsed, 33);
        } else {
            EXPECT_LE(elapsed, 33);
            ++refused;
        }
    }
    EXPECT_EQ(Sources(), "[ gamepad 0 ]");
    EXPECT_GE(refused, 1);
}

TEST_F(Hotswap, TwoFreePadsInOneFrameGiveTheHigherSlot) {
    AddPads(3);
    Press({{0, gp_face1}, {2, gp_face2}, {1, gp_face1}});
    EXPECT_EQ(Sources(), "[ gamepad 2 ]");
}

TEST_F(Hotswap, PadPressesRightAfterFocusReturnsAreIgnored) {
    AddPads(1);
    h.Focus(false);
    h.Step(2);
    h.Focus(true);
    std::string swaps;
    for (int i = 0; i < 3; ++i) {
        Press({{0, gp_face1}});
        Release(0, gp_face1);
        swaps += Sources() == "[ gamepad 0 ]" ? "x" : ".";
    }
    EXPECT_EQ(swaps, "..x");
}

// A stick counts on another pad only when it moved, not while it rests past its threshold; the
// d-pad needs a change of direction.
TEST_F(Hotswap, FreePadAxesAndDpadNeedMovement) {
    struct Case {
        const char* what;
        double input, value, delta;
        bool pressed, takes;
    };
    const Case cases[] = {
        {"stick resting at 0.5", gp_axislh, 0.5, 0, false, false},
        {"stick at 0.5, moved 0.05", gp_axislh, 0.5, 0.05, false, false},
        {"stick at 0.5, moved 0.2", gp_axislh, 0.5, 0.2, false, true},
        {"stick moved 0.2 within the threshold", gp_axislh, 0.2, 0.2, false, false},
        {"d-pad pressed without a change", gp_padr, 0, 0, true, false},
        {"d-pad pressed", gp_padr, 0, 1, true, true},
    };
    AddPads(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_pad[0].value = {{c.input, c.value}};
        s_pad[0].delta = {{c.input, c.delta}};
        if (c.pressed) s_pad[0].pressed = {c.input};
        h.Step();
        s_pad[0] = {};
        EXPECT_EQ(Sources(), c.takes ? "[ gamepad 0 ]" : "[  ]");
        h.CallScript("input_source_clear", {RValue(0)});
        h.Step(3);
    }
}

// Player 0's own pad, while a button is held on it, keeps the keyboard from taking over.
TEST_F(Hotswap, HeldButtonOnTheOwnPadKeepsTheKeyboardOut) {
    AddPads(1);
    Give(Pad(0), 0);
    s_pad[0].held = {{gp_face2, 1}};
    h.KeyDown(vk_z);
    h.Step(5);
    EXPECT_EQ(Sources(), "[ gamepad 0 ]");
    s_pad[0].held.clear();
    h.Step(3);
    EXPECT_EQ(Sources(), "[ keyboard and mouse ]");
}

// ---- Detection -----------------------------------------------------------------------------------

class SourceDetect : public Hotswap {
protected:
    void SetUp() override {
        Hotswap::SetUp();
        h.CallScript("input_source_mode_set", {RValue(0)});  // nothing takes the devices by itself
    }
    std::string Detect(const RValue& source, const RValue& flag = undefined()) {
        return Text(h.CallScript("input_source_detect_input", {source, flag}));
    }
    std::string New() { return Text(h.CallScript("input_source_detect_new")); }
};

TEST_F(SourceDetect, InputOfEachKind) {
    AddPads(1);
    EXPECT_EQ(Detect(RValue(-3)), "0");
    h.MouseButton(1, true, 10, 10);
    h.Step();
    EXPECT_EQ(Detect(RValue(-3)) + Detect(Keyboard()), "11");  // a click is input on the keyboard
    h.MouseButton(1, false, 10, 10);
    h.Step();
    h.KeyDown(vk_numlock);
    h.Step();
    EXPECT_EQ(Detect(Keyboard()), "0");  // an ignored key
    h.KeyDown(vk_z);
    h.Step();
    EXPECT_EQ(Detect(Keyboard()), "1");
    h.Step();
    EXPECT_EQ(Detect(Keyboard()), "0");  // a held key went down one frame only

    // Triggers count as buttons only; without a gamepad binding no pad input counts.
    s_pad[0].axes = {gp_shoulderlb};
    s_pad[0].pressed = {gp_shoulderlb};
    EXPECT_EQ(Detect(Pad(0)), "0");
    s_pad[0].axes.clear();
    EXPECT_EQ(Detect(Pad(0)) + Detect(h.Field("__source_gamepad")), "11");
    Set(h, h.State(), "__any_gamepad_binding_defined", RValue(false));
    EXPECT_EQ(Detect(Pad(0)), "0");
}

// Touch is read at the touch point that drives the pointer: a second finger still held after the
// first let go is input.
TEST_F(SourceDetect, TouchAtThePointersTouchPoint) {
    using A = inputtest::InputHarness::FingerAction;
    const RValue touch = h.Field("__source_touch");
    h.Finger(10, A::Down, 200, 200);
    h.Step();
    h.Finger(11, A::Down, 300, 200);
    h.Step();
    h.Finger(10, A::Up, 200, 200);
    h.Step();
    ASSERT_EQ(Text(h.Field("__pointer_index")), "1");
    EXPECT_EQ(Detect(touch, RValue(false)), "1");
    h.Finger(11, A::Up, 300, 200);
    h.Step();
    EXPECT_EQ(Detect(touch, RValue(false)), "0");
}

// A source any player holds, ghosts included, is unavailable; its input still counts when asked so.
TEST_F(SourceDetect, HeldSourcesAreUnavailable) {
    AddPads(2);
    Set(h, Player(3), "__ghost", RValue(true));
    Give(Keyboard(), 3);
    Give(Pad(1), 2);
    const auto available = [&](const RValue& s) { return Text(h.CallScript("input_source_is_available", {s})); };
    EXPECT_EQ(available(Keyboard()) + available(Pad(1)) + available(Pad(0)) + available(h.Field("__source_touch")),
              "0010");  // on this platform the touch source goes with the mouse
    EXPECT_EQ(available(h.Field("__source_gamepad")), "0");
    h.KeyDown(vk_z);
    h.Step();
    EXPECT_EQ(Detect(Keyboard()) + Detect(Keyboard(), RValue(false)), "01");
}

// Gamepads (highest slot first) before the keyboard before the pointer; undefined when all are held.
TEST_F(SourceDetect, NewSourcePreference) {
    AddPads(2);
    s_pad[0].pressed = s_pad[1].pressed = {gp_face1};
    h.KeyDown(vk_z);
    h.MouseButton(1, true, 10, 10);
    h.Step();
    EXPECT_EQ(New(), "gamepad 1");
    s_pad[1].pressed.clear();
    EXPECT_EQ(New(), "gamepad 0");
    s_pad[0].pressed.clear();
    EXPECT_EQ(New(), "keyboard and mouse");
    h.KeyUp(vk_z);
    h.Step();
    EXPECT_EQ(New(), "keyboard and mouse");  // the click alone: the mouse is the keyboard source
    s_pad[0].pressed = s_pad[1].pressed = {gp_face1};
    Give(Pad(0), 0);
    Give(Pad(1), 1);
    Give(Keyboard(), 2);
    EXPECT_EQ(New(), "undefined");
}

}  // namespace hotswap_test
