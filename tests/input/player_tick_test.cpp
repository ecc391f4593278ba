// A player's frame: when it ticks, how its sources become verb values (keys, stand-in gamepad
// buttons and axes, thresholds, forced values), the axis threshold scripts, the mouse buttons,
// and a key held through SDL read back by the game's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "input/player_test_support.h"

namespace {

using inputtest::LibraryError;
using inputtest::MethodOf;
using inputtest::PadTest;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

constexpr double gp_face1 = 32769;
constexpr double gp_axislh = 32785;
constexpr double gp_shoulderlb = 32775;
constexpr int vk_z = 90;

// A pad in slot 0 whose gamepad struct answers held buttons and axis values the test sets.
class TickTest : public PadTest {
protected:
    static inline std::map<double, double> s_values;

    static double Input(int argc, RValue** argv) { return argc > 0 ? static_cast<double>(*argv[0]) : -1; }
    static void GetHeld(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** argv) {
        result = RValue(s_values.count(Input(argc, argv)) > 0 && s_values[Input(argc, argv)] != 0);
    }
    static void GetValue(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** argv) {
        const auto it = s_values.find(Input(argc, argv));
        result = RValue(it == s_values.end() ? 0.0 : it->second);
    }

    void SetUp() override {
        PadTest::SetUp();
        s_values.clear();
        Set(h, gamepad, "get_held", MethodOf(GetHeld));
        Set(h, gamepad, "get_value", MethodOf(GetValue));
        player = Player(0);
    }

    RValue State(const char* verb) { return h.Member(h.Member(player, "__verb_state_dict"), verb); }
    std::string Field(const char* verb, const char* field) { return Text(h.Member(State(verb), field)); }
    // value, raw, analogue, raw analogue, min and max threshold of a verb.
    std::string Reading(const char* verb) {
        std::string out;
        for (const char* f : {"value", "raw", "analogue", "raw_analogue", "min_threshold", "max_threshold"})
            out += (out.empty() ? "" : " ") + Field(verb, f);
        return out;
    }
    // The verb's two alternates in the player's profile.
    void Bind(const char* profile, const char* verb, const RValue& a, const RValue& b = undefined()) {
        const RValue slots = h.Member(h.Member(h.Member(player, "__profiles_dict"), profile), verb);
        h.CallBuiltin("array_set", {slots, RValue(0), a});
        h.CallBuiltin("array_set",
                      {slots, RValue(1), b.Kind() == KIND_UNDEFINED ? h.CallScript("input_binding_empty") : b});
    }
    RValue Axis(double axis, bool negative = false) {
        return h.CallScript("input_binding_gamepad_axis", {RValue(axis), RValue(negative)});
    }
    void UsePad(const char* profile = "gamepad") {
        Call(player, "__sources_clear");
        Call(player, "__source_add", {GamepadSource(0)});
        Set(h, player, "__profile_name", str(profile));
    }
    // One frame: the library's tick runs the player's.
    void Tick() { h.Step(); }

    RValue player;
};

TEST_F(TickTest, SourcesIntoVerbValues) {
    struct Case {
        const char* name;
        std::map<double, double> values;
        bool keyHeld;
        std::function<void()> bind;
        const char* reading;
    };
    const auto stick = [&](bool negative = false) { return Axis(gp_axislh, negative); };
    const std::vector<Case> cases = {
        {"stick at 0.5",
         {{gp_axislh, 0.5}},
         false,
         [&] { Bind("gamepad", "right", stick()); },
         "0.31 0.50 1 1 0.30 0.95"},
        {"stick at 0.2", {{gp_axislh, 0.2}}, false, [&] { Bind("gamepad", "right", stick()); }, "0 0.20 0 1 0.30 0.95"},
        {"negative half at -1",
         {{gp_axislh, -1}},
         false,
         [&] { Bind("gamepad", "left", stick(true)); },
         "1 1 1 1 0.30 0.95"},
        {"negative half at +1", {{gp_axislh, 1}}, false, [&] { Bind("gamepad", "left", stick(true)); }, "0 0 0 0 0 1"},
        {"0.6 then 0.8",
         {{gp_axislh, 0.6}, {32787, 0.8}},
         false,
         [&] { Bind("gamepad", "right", stick(), Axis(32787)); },
         "0.77 0.80 1 1 0.30 0.95"},
        {"0.8 then 0.6",
         {{gp_axislh, 0.8}, {32787, 0.6}},
         false,
         [&] { Bind("gamepad", "right", Axis(32787), stick()); },
         "0.77 0.80 1 1 0.30 0.95"},
        {"axis then button",
         {{gp_axislh, 0.7}, {gp_face1, 1}},
         false,
         [&] { Bind("gamepad", "right", stick(), PadButton(gp_face1)); },
         "1 1 0 0 0.30 0.95"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePad();
        c.bind();
        s_values = c.values;
        Tick();
        const std::string verb = std::string(c.name).find("negative") == 0 ? "left" : "right";
        // Numbers to two places, so 0.3077 shows as 0.31.
        std::string out;
        for (const char* f : {"value", "raw", "analogue", "raw_analogue", "min_threshold", "max_threshold"}) {
            const RValue v = h.Member(State(verb.c_str()), f);
            char buf[32];
            const double d = static_cast<double>(v);
            if (v.Kind() == KIND_BOOL || d == std::floor(d))
                std::snprintf(buf, sizeof buf, "%g", d);
            else
                std::snprintf(buf, sizeof buf, "%.2f", d);
            out += (out.empty() ? "" : " ") + std::string(buf);
        }
        EXPECT_EQ(out, c.reading);
    }
    s_values = {{gp_axislh, 0.5}};
    Bind("gamepad", "right", Axis(gp_axislh));
    Tick();
    EXPECT_NEAR(static_cast<double>(h.Member(State("right"), "value")), 0.3077, 0.00005);

    // Player 0 of the multidevice mode passes over a binding tied to another gamepad.
    Set(h, h.State(), "__source_mode", RValue(4));
    const RValue tied = PadButton(gp_face1);
    Set(h, tied, "__gamepad_index", RValue(3));
    Bind("gamepad", "jump", tied, PadButton(32770));
    s_values = {{gp_face1, 1}};
    Tick();
    EXPECT_EQ(Field("jump", "value"), "0");
    s_values = {{32770, 1}};
    Tick();
    EXPECT_EQ(Field("jump", "value"), "1");
}

TEST_F(TickTest, GamepadReadsBySlot) {
    Set(h, gamepad, "get_pressed", MethodOf(GetHeld));
    Set(h, gamepad, "get_delta", MethodOf(GetValue));
    Set(h, gamepad, "is_axis", MethodOf(GetHeld));
    s_values = {{gp_face1, 1}, {gp_axislh, -0.25}};
    const auto reads = [&](const RValue& slot, double input) {
        std::string out;
        for (const char* s : {"input_gamepad_check", "input_gamepad_check_pressed", "input_gamepad_value",
                              "input_gamepad_delta", "input_gamepad_is_axis"})
            out += Text(h.CallScript(s, {slot, RValue(input)})) + " ";
        return out;
    };
    EXPECT_EQ(reads(RValue(0), gp_face1), "1 1 1 1 1 ");
    EXPECT_EQ(reads(RValue(0), gp_axislh), "1 1 -0.25 -0.25 1 ");
    EXPECT_EQ(reads(RValue(0), 32770), "0 0 0 0 0 ");
    for (const RValue& slot : {RValue(1), RValue(-1), RValue(99), undefined(), str("0")}) {
        SCOPED_TRACE(Text(slot));
        EXPECT_EQ(reads(slot, gp_face1), "0 0 0 0 0 ");
    }
    // The value of a slot outside the gamepad array is the number 0; of an empty slot within it, false.
    for (const auto& [slot, kind] : {std::pair{RValue(1), KIND_BOOL}, {RValue(99), KIND_REAL}, {RValue(-1), KIND_REAL},
                                     {str("0"), KIND_REAL}})
        EXPECT_EQ(h.CallScript("input_gamepad_value", {slot, RValue(gp_face1)}).Kind(), kind) << Text(slot);
}

TEST_F(TickTest, KeyForcedValueAndNoProfile) {
    Call(player, "__sources_clear");
    Call(player, "__source_add", {h.Field("__source_keyboard")});
    Set(h, player, "__profile_name", str("keyboard_and_mouse"));
    h.KeyDown(vk_z);
    Tick();
    EXPECT_EQ(Reading("jump"), "1 1 0 0 0 1");

    // A forced value lasts one frame and beats a virtual offer.
    h.KeyUp(vk_z);
    Set(h, State("attack"), "__virtual_value", RValue(0.25));
    Set(h, State("attack"), "__virtual_raw_value", RValue(0.25));
    Set(h, State("attack"), "__virtual_analogue", RValue(true));
    Set(h, State("attack"), "force_value", RValue(0.5));
    Set(h, State("attack"), "force_analogue", RValue(true));
    Tick();
    EXPECT_EQ(Reading("attack") + " | " + Reading("jump"), "0.50 0.50 1 1 0 1 | 0 0 0 0 0 1");
    Tick();
    EXPECT_EQ(Reading("attack"), "0 0 0 0 0 1");

    // No profile: nothing is read, and offers wait.
    Set(h, player, "__profile_name", undefined());
    Set(h, State("attack"), "force_value", RValue(1));
    Set(h, State("attack"), "force_analogue", RValue(false));
    h.KeyDown(vk_z);
    Tick();
    EXPECT_EQ(Field("jump", "value") + Field("attack", "value") + Field("attack", "force_value"), "001");
}

TEST_F(TickTest, SourcesThatCannotReadABinding) {
    // A disconnected gamepad source adds nothing and raises nothing.
    Call(player, "__sources_clear");
    Call(player, "__source_add", {GamepadSource(3)});
    Set(h, player, "__profile_name", str("gamepad"));
    Tick();
    EXPECT_EQ(Field("jump", "value"), "0");

    // A gamepad binding on the keyboard source: an error in mode 2, skipped in modes 3 and 4.
    Call(player, "__sources_clear");
    Call(player, "__source_add", {h.Field("__source_keyboard")});
    std::string error;
    Call(player, "tick", {}, &error);
    // The first verb (in the verb table's order) with a binding in its first alternate is the one
    // refused; a verb of the touch profile alone has none in the gamepad profile.
    const RValue verbs = h.Field("__basic_verb_array");
    RValue refused;
    for (int i = 0; i < Length(verbs); ++i) {
        refused = Slot(player, "gamepad", Text(At(verbs, i)).c_str(), 0);
        if (h.Member(refused, "type").Kind() != KIND_UNDEFINED) break;
    }
    EXPECT_EQ(error, LibraryError("Binding unsupported for keyboard and mouse\n" + Text(refused)));
    for (int mode : {3, 4}) {
        SCOPED_TRACE(mode);
        Set(h, h.State(), "__source_mode", RValue(mode));
        Call(player, "__sources_clear");
        Call(player, "__source_add", {h.Field("__source_keyboard")});
        Set(h, player, "__profile_name", str("gamepad"));
        h.Step();
        error.clear();
        Call(player, "tick", {}, &error);
        EXPECT_EQ(error, "");
    }
}

TEST_F(TickTest, WhenAPlayerTicks) {
    // A player holding the gamepad: a held button; then the pad goes, one more full tick reads
    // the release, and after it the player stands still.
    UsePad();
    s_values = {{gp_face1, 1}};
    Tick();
    EXPECT_EQ(Field("jump", "held"), "1");
    h.CallBuiltin("array_set", {h.Field("__gamepads"), RValue(0), undefined()});
    Tick();
    EXPECT_EQ(Field("jump", "held") + Field("jump", "release") + Text(h.Member(player, "__connected")), "010");
    Tick();
    EXPECT_EQ(Field("jump", "release") + Text(h.Member(player, "__post_disconnection_tick")), "11");
    // A source connects again: a full tick at once.
    h.CallBuiltin("array_set", {h.Field("__gamepads"), RValue(0), gamepad});
    Tick();
    EXPECT_EQ(Field("jump", "held") + Field("jump", "release"), "10");

    // Never a source: one tick, then still. A ghost always ticks.
    const RValue p1 = Player(1);
    for (int p : {1, 2}) Set(h, Player(p), "__profile_name", str("keyboard_and_mouse"));
    const auto ticksOf = [&](const RValue& p) {
        const RValue state = h.Member(h.Member(p, "__verb_state_dict"), "jump");
        Set(h, p, "__post_disconnection_tick", RValue(false));  // as made at start-up
        std::string out;
        for (int i = 0; i < 3; ++i) {
            Set(h, state, "force_value", RValue(1));
            Set(h, state, "force_analogue", RValue(false));
            h.Step();
            out += Text(h.Member(state, "force_value")).substr(0, 1);  // consumed: "u"ndefined
        }
        return out;
    };
    EXPECT_EQ(ticksOf(p1), "u11");
    Set(h, Player(2), "__ghost", RValue(true));
    EXPECT_EQ(ticksOf(Player(2)), "uuu");
}

TEST_F(TickTest, AxisThresholds) {
    const auto pair = [&](const RValue& t) { return Text(h.Member(t, "mini")) + "-" + Text(h.Member(t, "maxi")); };
    const RValue stick = h.CallScript("input_axis_threshold_get", {RValue(gp_axislh)});
    EXPECT_EQ(pair(stick), "0.30-0.95");
    EXPECT_EQ(pair(h.CallScript("input_axis_threshold_get", {RValue(gp_shoulderlb), RValue(1)})), "0.02-1");
    EXPECT_TRUE(Same(stick, h.Member(h.Member(player, "__axis_thresholds_dict"), "32785")));
    h.CallScript("input_axis_threshold_set", {RValue(gp_axislh), RValue(0.1), RValue(0.2), RValue(1)});
    EXPECT_EQ(pair(h.CallScript("input_axis_threshold_get", {RValue(gp_axislh)})), "0.30-0.95");
    std::string error;
    h.CallScript("input_axis_threshold_get", {RValue(gp_axislh), RValue(4)}, &error);
    EXPECT_EQ(error, LibraryError("Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to "
                                  "support more players"));

    UsePad();
    const auto read = [&](double raw, const RValue& binding) {
        Bind("gamepad", "right", binding);
        s_values = {{gp_axislh, raw}};
        Tick();
        return static_cast<double>(h.Member(State("right"), "value"));
    };
    const RValue plain = Axis(gp_axislh);
    struct Case {
        double raw, value;
    };
    for (const Case& c : std::vector<Case>{{0.3, 0}, {0.625, 0.5}, {0.95, 1}, {1.2, 1}}) {
        SCOPED_TRACE(c.raw);
        EXPECT_NEAR(read(c.raw, plain), c.value, 1e-9);
    }
    // Changing the returned struct takes effect at once.
    Set(h, stick, "mini", RValue(0.5));
    EXPECT_NEAR(read(0.725, plain), 0.5, 1e-9);
    // Both of a binding's own thresholds replace the player's; one alone does not.
    const RValue own = Axis(gp_axislh);
    Set(h, own, "__threshold_min", RValue(0.0));
    Set(h, own, "__threshold_max", RValue(0.5));
    EXPECT_NEAR(read(0.25, own), 0.5, 1e-9);
    Set(h, own, "__threshold_max", undefined());
    EXPECT_NEAR(read(0.725, own), 0.5, 1e-9);
    // Equal thresholds make a switch at min; inverted ones keep the inverted rescale.
    h.CallScript("input_axis_threshold_set", {RValue(gp_axislh), RValue(0.4), RValue(0.4)});
    EXPECT_EQ(read(0.41, plain), 1);
    EXPECT_EQ(read(0.4, plain), 0);
    EXPECT_TRUE(std::isfinite(static_cast<double>(h.Member(State("right"), "value"))));
    h.CallScript("input_axis_threshold_set", {RValue(gp_axislh), RValue(0.8), RValue(0.4)});
    EXPECT_NEAR(read(0.6, plain), 0.5, 1e-9);
    EXPECT_EQ(read(0.9, plain), 0);
}

TEST_F(PlayerTest, MouseButtons) {
    const auto checks = [&](double button) {
        std::string out;
        for (const char* s : {"input_mouse_check", "input_mouse_check_pressed", "input_mouse_check_released"})
            out += Text(h.CallScript(s, {RValue(button)}));
        return out;
    };
    const RValue state = h.State();
    // Blocked, or no mouse on the platform: only mb_none reads held.
    for (const char* flag : {"__window_focus_block_mouse", "__mouse_allowed_on_platform"}) {
        SCOPED_TRACE(flag);
        const RValue saved = h.Member(state, flag);
        Set(h, state, flag, RValue(std::string(flag) == "__window_focus_block_mouse"));
        Set(h, state, "__tap_click", RValue(true));
        EXPECT_EQ(checks(0) + checks(1) + checks(-1) + checks(4), "111000000000");
        EXPECT_EQ(Text(h.CallScript("__input_mouse_button")), "0");
        Set(h, state, flag, saved);
    }
    // A tap with the mouse as pointer: button 1 held, pressed and released.
    Set(h, state, "__pointer_index", RValue(0));
    Set(h, state, "__pointer_index_previous", RValue(0));
    EXPECT_EQ(checks(1) + checks(2), "111000");
    EXPECT_EQ(Text(h.CallScript("__input_mouse_button")), "1");
    Set(h, state, "__tap_click", RValue(false));

    // The runner's held button comes first (the window takes mouse events after a few frames).
    h.Step(3);
    h.MouseMove(40, 30);
    h.MouseButton(2, true, 40, 30);
    h.Step();
    EXPECT_EQ(Text(h.CallScript("__input_mouse_button")), "2");
    // A touch pointer other than the mouse: button 1 is the pointer's; 2 and 4 stay the mouse's.
    h.MouseButton(1, true, 40, 30);
    h.MouseButton(4, true, 40, 30);
    h.Step();
    Set(h, state, "__pointer_index", RValue(2));
    EXPECT_EQ(Text(h.CallScript("input_mouse_check", {RValue(1)})) +
                  Text(h.CallScript("input_mouse_check", {RValue(2)})) +
                  Text(h.CallScript("input_mouse_check", {RValue(4)})) + Text(h.CallScript("__input_mouse_button")),
              "0110");
    // The pointer's own flags decide button 1's edges while a touch is the pointer.
    Set(h, state, "__pointer_pressed", RValue(true));
    Set(h, state, "__pointer_index_previous", RValue(3));
    Set(h, state, "__pointer_released", RValue(false));
    EXPECT_EQ(Text(h.CallScript("input_mouse_check_pressed", {RValue(1)})) +
                  Text(h.CallScript("input_mouse_check_released", {RValue(1)})),
              "10");
    Set(h, state, "__pointer_released", RValue(true));
    EXPECT_EQ(Text(h.CallScript("input_mouse_check_released", {RValue(1)})), "1");
    Set(h, state, "__pointer_index", RValue(0));
    EXPECT_EQ(
        Text(h.CallScript("input_mouse_check", {RValue(-1)})) + Text(h.CallScript("input_mouse_check", {RValue(0)})),
        "10");
}

TEST_F(PlayerTest, HeldKeyThroughTheGamesChecks) {
    const RValue player = Player(0);
    std::string error;
    h.CallScript("input_source_set", {h.Field("__source_keyboard")}, &error);
    ASSERT_EQ(error, "");
    std::string line;
    const auto frame = [&] {
        h.Step();
        line += Text(h.CallScript("input_check", {str("jump")})) +
                Text(h.CallScript("input_check_pressed", {str("jump")})) +
                Text(h.CallScript("input_check_released", {str("jump")})) + " ";
    };
    frame();
    h.KeyDown(vk_z);
    frame();
    const RValue pressedAt = h.Member(player, "__last_input_time");
    frame();
    EXPECT_GT(static_cast<double>(h.Member(player, "__last_input_time")), static_cast<double>(pressedAt));
    h.KeyUp(vk_z);
    frame();
    const RValue releasedAt = h.Member(player, "__last_input_time");
    frame();
    EXPECT_EQ(static_cast<double>(h.Member(player, "__last_input_time")), static_cast<double>(releasedAt));
    EXPECT_EQ(line, "000 110 100 001 000 ");
}

}  // namespace
