// Vibration: the four kinds of event tick by tick, the public functions on a player whose pad
// slot holds a recording stand-in, and the rumble that reaches an SDL virtual controller frame by
// frame through the runner.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "devices/gamepad.h"
#include "input/player_test_support.h"
#include "platform/gamepad.h"

namespace vibration_tests {

using inputtest::LibraryError;
using inputtest::NewOrError;
using inputtest::PadTest;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

std::string Pair(double left, double right) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f/%.4f", left, right);
    return text;
}

// An event made with `new` and ticked until it ends (at most 40 ticks): each tick's outputs, and
// "end" after the tick that answered false.
class VibrationEvents : public PlayerTest {
protected:
    std::vector<std::string> Play(const char* kind, std::vector<RValue> args) {
        // new <kind>(args...)
        int32_t id = -1;
        EXPECT_TRUE(Function_Find("@@NewZSCObject@@", &id));
        args.insert(args.begin(), h.Global(kind));
        std::vector<RValue*> pointers;
        for (RValue& v : args) pointers.push_back(&v);
        RValue event;
        Builtin_CallByIndex(g_GlobalObject, g_GlobalObject, event, static_cast<int>(args.size()), id, pointers.data());
        std::vector<std::string> out;
        for (int i = 0; i < 40; ++i) {
            const bool alive = static_cast<bool>(Call(event, "__tick", {RValue(1)}));
            out.push_back(Pair(static_cast<double>(h.Member(event, "__output_left")),
                               static_cast<double>(h.Member(event, "__output_right"))));
            if (!alive) {
                out.push_back("end");
                break;
            }
        }
        return out;
    }
    // A curve of one or two linear channels through (0, a) and (1, b).
    RValue Curve(std::vector<std::pair<double, double>> channels) {
        const RValue curve = h.CallBuiltin("animcurve_create");
        std::vector<RValue> made;
        for (const auto& [a, b] : channels) {
            const RValue channel = h.CallBuiltin("animcurve_channel_new");
            const RValue p0 = h.CallBuiltin("animcurve_point_new"), p1 = h.CallBuiltin("animcurve_point_new");
            Set(h, p0, "posx", RValue(0));
            Set(h, p0, "value", RValue(a));
            Set(h, p1, "posx", RValue(1));
            Set(h, p1, "value", RValue(b));
            Set(h, channel, "points", zsc::NewArray({p0, p1}));
            made.push_back(channel);
        }
        Set(h, curve, "channels", made.size() == 1 ? zsc::NewArray({made[0]}) : zsc::NewArray({made[0], made[1]}));
        return curve;
    }
};

using Ticks = std::vector<std::string>;

TEST_F(VibrationEvents, EachKindGivesItsOutputsTickByTick) {
    const std::string half = Pair(0.5, 0.5);
    struct Case {
        const char* what;
        const char* kind;
        std::vector<RValue> args;
        Ticks ticks;
    };
    const std::vector<Case> cases = {
        {"constant panned left", "__input_class_vibration_constant", {RValue(0.8), RValue(-1), RValue(3), RValue(false)},
         {Pair(0.8, 0), Pair(0.8, 0), Pair(0.8, 0), "end"}},
        {"constant panned half right", "__input_class_vibration_constant", {RValue(1), RValue(0.5), RValue(1)},
         {Pair(0.5, 1), "end"}},
        {"constant of duration 0", "__input_class_vibration_constant", {RValue(1), RValue(0), RValue(0)},
         {Pair(1, 1), "end"}},
        {"pulse, one repeat", "__input_class_vibration_pulse", {RValue(1), RValue(0), RValue(1), RValue(4)},
         {Pair(0.853553, 0.853553), Pair(1, 1), Pair(0.853553, 0.853553), half, "end"}},
        {"pulse, two repeats", "__input_class_vibration_pulse", {RValue(1), RValue(0), RValue(2), RValue(6)},
         {Pair(1, 1), half, Pair(0, 0), half, Pair(1, 1), half, "end"}},
        {"pulse, no repeat", "__input_class_vibration_pulse", {RValue(1), RValue(0), RValue(0), RValue(2)},
         {Pair(0, 0), half, "end"}},
        // Duration 0: one tick at the end of the pulse, not a division by zero.
        {"pulse of duration 0", "__input_class_vibration_pulse", {RValue(1), RValue(0), RValue(1), RValue(0)},
         {half, "end"}},
        {"envelope", "__input_class_vibration_adsr",
         {RValue(1), RValue(0.5), RValue(0), RValue(4), RValue(4), RValue(4), RValue(4)},
         {Pair(0.25, 0.25), half, Pair(0.75, 0.75), Pair(1, 1), Pair(1, 1), Pair(0.75, 0.75), Pair(0.625, 0.625), half,
          half, half, half, half, half, Pair(0.25, 0.25), Pair(0.125, 0.125), Pair(0, 0), Pair(0, 0), "end"}},
        {"envelope of zero lengths, panned", "__input_class_vibration_adsr",
         {RValue(1), RValue(0.5), RValue(0.5), RValue(0), RValue(0), RValue(0), RValue(0)},
         {Pair(0.5, 1), Pair(0.25, 0.5), Pair(0.25, 0.5), Pair(0, 0), "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Play(c.kind, c.args), c.ticks);
    }
}

TEST_F(VibrationEvents, CurvesShapeEachSideAndClampTheirLevels) {
    const std::string half = Pair(0.5, 0.5);
    // One channel drives both sides, each times its weight; levels past 0 to 1 are clamped first.
    EXPECT_EQ(Play("__input_class_vibration_curve", {RValue(0.5), Curve({{-1, 3}}), RValue(0.5), RValue(4)}),
              (Ticks{Pair(0, 0), Pair(0.25, 0.5), Pair(0.25, 0.5), Pair(0.25, 0.5), "end"}));
    // Two: the left follows channel 0, the right channel 1; a third is ignored.
    EXPECT_EQ(Play("__input_class_vibration_curve", {RValue(1), Curve({{0, 1}, {1, 0}}), RValue(0), RValue(2)}),
              (Ticks{half, Pair(1, 0), "end"}));
    // Duration 0: one tick at the curve's end.
    EXPECT_EQ(Play("__input_class_vibration_curve", {RValue(1), Curve({{0, 0.5}}), RValue(0), RValue(0)}),
              (Ticks{half, "end"}));
}

// The public functions on player 0, whose gamepad slot holds the recording stand-in.
class VibrationFunctions : public PadTest {
protected:
    void SetUp() override {
        PadTest::SetUp();
        player = Player(0);
        Call(player, "__source_add", {GamepadSource(0)});
        Set(h, player, "__connected", RValue(true));
        h.TakeDebugLines();
    }
    RValue Run(const char* script, std::initializer_list<RValue> args, std::string* error = nullptr) {
        return h.CallScript(script, args, error);
    }
    // What one vibration tick hands the gamepad.
    std::string TickVibration() {
        s_vibrations.clear();
        Call(player, "__tick_vibration");
        std::string out;
        for (const auto& [l, r] : s_vibrations) out += (out.empty() ? "" : " ") + Pair(l, r);
        return out;
    }
    int Events(int p = 0) { return Length(h.Member(Player(p), "__vibration_event_array")); }

    RValue player;
};

TEST_F(VibrationFunctions, ArgumentsAreClampedAndSumsHandedOnUncut) {
    // Strength 1.5, pan -2, duration -5: strength 1 on the left only, for one tick.
    Run("input_vibrate_constant", {RValue(1.5), RValue(-2), RValue(-5)});
    EXPECT_EQ(TickVibration(), Pair(1, 0));
    EXPECT_EQ(Events(), 0);
    EXPECT_EQ(TickVibration(), Pair(0, 0));
    // Two events add up past 1.
    Run("input_vibrate_constant", {RValue(0.7), RValue(0), RValue(2)});
    Run("input_vibrate_constant", {RValue(0.7), RValue(0), RValue(2)});
    EXPECT_EQ(TickVibration(), Pair(1.4, 1.4));
    // The strength applies from the next tick on; it is limited to 0..1.
    Run("input_vibrate_set_strength", {RValue(0.5)});
    EXPECT_EQ(TickVibration(), Pair(0.7, 0.7));
    for (const auto& [given, stored] : std::vector<std::pair<double, const char*>>{{2, "1"}, {-1, "0"}, {0.25, "0.25"}}) {
        Run("input_vibrate_set_strength", {RValue(given)});
        EXPECT_EQ(Text(Run("input_vibrate_get_strength", {})), stored);
    }
    // The envelope's level is limited, its lengths kept at 0 or more.
    Run("input_vibrate_adsr", {RValue(1), RValue(1.2), RValue(0), RValue(1), RValue(-3), RValue(1), RValue(1), RValue(1)});
    const RValue envelope = At(h.Member(Player(1), "__vibration_event_array"), 0);
    EXPECT_EQ(Text(h.Member(envelope, "__sustain_level")) + " " + Text(h.Member(envelope, "__decay")), "1 0");
    // A pulse of endless frequency has no level: the gamepad is handed stillness.
    Run("input_vibrate_set_strength", {RValue(1)});
    Run("input_vibrate_pulse", {RValue(1), RValue(0), RValue(std::numeric_limits<double>::infinity()), RValue(4)});
    EXPECT_EQ(TickVibration(), Pair(0, 0));
    // Without a player index an envelope is player 0's.
    const int before = Events(0);
    Run("input_vibrate_adsr", {RValue(1), RValue(1), RValue(0), RValue(1), RValue(1), RValue(1), RValue(1)});
    EXPECT_EQ(Events(0), before + 1);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(VibrationFunctions, PauseRefusesAndFreezesAllButForcedEvents) {
    Run("input_vibrate_constant", {RValue(0.2), RValue(0), RValue(3)});
    Run("input_vibrate_set_pause", {RValue(true)});
    h.TakeDebugLines();
    Run("input_vibrate_pulse", {RValue(1), RValue(0), RValue(1), RValue(4)});
    EXPECT_EQ(h.TakeDebugLines(),
              std::vector<std::string>{"Rozoz: Warning! New vibration event ignored, player 0 vibration is paused"});
    EXPECT_EQ(Events(), 1);
    // A forced one is taken and plays; the queued one stands still.
    Run("input_vibrate_constant", {RValue(0.5), RValue(1), RValue(2), RValue(0), RValue(true)});
    EXPECT_EQ(TickVibration(), Pair(0, 0.5));
    EXPECT_EQ(TickVibration(), Pair(0, 0.5));
    EXPECT_EQ(Events(), 1);
    Run("input_vibrate_set_pause", {RValue(false)});
    EXPECT_EQ(TickVibration(), Pair(0.2, 0.2));
    EXPECT_EQ(TickVibration(), Pair(0.2, 0.2));
    EXPECT_EQ(TickVibration(), Pair(0.2, 0.2));
    EXPECT_EQ(Events(), 0);

    // -3 pauses every player; the state is kept as given.
    Run("input_vibrate_set_pause", {RValue(true), RValue(-3)});
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Text(Run("input_vibrate_get_pause", {RValue(p)})), "1");
    Run("input_vibrate_set_pause", {RValue(2), RValue(3)});
    EXPECT_EQ(Text(Run("input_vibrate_get_pause", {RValue(3)})), "2");
    // Stop removes forced events too and leaves the pause.
    Run("input_vibrate_constant", {RValue(1), RValue(0), RValue(9), RValue(0), RValue(true)});
    Run("input_vibrate_stop", {});
    EXPECT_EQ(Events(), 0);
    EXPECT_EQ(Text(Run("input_vibrate_get_pause", {})), "1");
}

TEST_F(VibrationFunctions, BadArgumentsAreRefusedWithNothingQueued) {
    struct Case {
        const char* script;
        std::vector<RValue> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"input_vibrate_curve", {RValue(1), RValue(7), RValue(0), RValue(4)},
         LibraryError("Animation curve doesn't exist (7)")},
        {"input_vibrate_constant", {RValue(1), RValue(0), RValue(4), RValue(4)},
         LibraryError("Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players")},
        {"input_vibrate_get_pause", {RValue(-3)}, LibraryError("Invalid player index provided (-3)")},
        {"input_vibrate_set_strength", {RValue(1), RValue(-1)}, LibraryError("Invalid player index provided (-1)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        switch (c.args.size()) {
            case 1: Run(c.script, {c.args[0]}, &error); break;
            case 2: Run(c.script, {c.args[0], c.args[1]}, &error); break;
            default: Run(c.script, {c.args[0], c.args[1], c.args[2], c.args[3]}, &error); break;
        }
        EXPECT_EQ(error, c.error);
    }
    // A value that is no number fails in the runtime, before anything is queued.
    for (const char* script : {"input_vibrate_constant", "input_vibrate_pulse", "input_vibrate_adsr"}) {
        SCOPED_TRACE(script);
        std::string error;
        Run(script, {str("strong"), RValue(0), RValue(4), RValue(4)}, &error);
        EXPECT_NE(error, "");
    }
    std::string error;
    Run("input_vibrate_set_strength", {undefined()}, &error);
    EXPECT_NE(error, "");
    EXPECT_EQ(Text(Run("input_vibrate_get_strength", {})), "1");
    EXPECT_EQ(Events(), 0);
}

// A virtual standard controller in slot 0, held by player 0: what its rumble callback last
// received after each frame ("low/high", 32767 for half strength).
class RumbleOnDevice : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        pad = h.AttachPad();
        ASSERT_GE(pad, 0);
        while (static_cast<double>(h.Field("__frame")) < 12 && h.Running()) h.Step();
        ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("is_struct", {At(h.Field("__gamepads"), 0)})));
        h.CallScript("input_source_set", {At(h.Field("__source_gamepad"), 0), RValue(0)});
        h.Step(2);
        ASSERT_EQ(Text(h.CallScript("input_player_get_gamepad", {})), "0");
        h.TakeDebugLines();
    }
    std::string Rumble() {
        uint16_t low = 0, high = 0;
        EXPECT_TRUE(PadDevices_VirtualRumble(pad, &low, &high));
        return std::to_string(low) + "/" + std::to_string(high);
    }
    // The strengths the library last asked of the runner's gamepad 0.
    std::string Motors() {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f %.2f", Gamepad_Get(0)->LeftMotor(), Gamepad_Get(0)->RightMotor());
        return text;
    }
    // The rumble after each of n frames.
    std::vector<std::string> Frames(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            h.Step();
            out.push_back(Rumble());
        }
        return out;
    }
    static std::vector<std::string> Repeat(int n, const std::string& what) { return std::vector<std::string>(n, what); }
    static std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    }

    int32_t pad = -1;
};

TEST_F(RumbleOnDevice, AnEventReachesTheMotorsTwoFramesLaterForItsLength) {
    const std::string half = "32767/32767", still = "0/0";
    // Started before frame F: the device has it from F+2 to F+31, then stillness.
    h.CallScript("input_vibrate_constant", {RValue(0.5), RValue(0), RValue(30)});
    EXPECT_EQ(Frames(34), Join({Repeat(2, still), Repeat(30, half), Repeat(2, still)}));

    // The frame of a pause event sends stillness (the library asks for it, and a window in the
    // background leaves the motors at rest), and stops the trigger effects of every slot, most
    // of them empty.
    h.CallScript("input_vibrate_constant", {RValue(0.5), RValue(0), RValue(100)});
    EXPECT_EQ(Frames(3), Join({Repeat(2, still), Repeat(1, half)}));
    h.Focus(false);
    EXPECT_EQ(Frames(1), Repeat(1, still));
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(Text(h.Field("__window_focus")), "0");
    EXPECT_EQ(Motors(), "0.00 0.00");
    EXPECT_EQ(Frames(1), Repeat(1, still));
    h.Focus(true);
    EXPECT_EQ(Frames(3), Join({Repeat(1, still), Repeat(2, half)}));

    // Stopping during a forced event while paused: the gamepad sends 0 on the second tick after
    // the call, which the device has at the start of the frame after.
    h.CallScript("input_vibrate_stop", {});
    h.CallScript("input_vibrate_set_pause", {RValue(true)});
    h.CallScript("input_vibrate_constant", {RValue(0.5), RValue(0), RValue(100), RValue(0), RValue(true)});
    EXPECT_EQ(Frames(4), Repeat(4, half));
    h.CallScript("input_vibrate_stop", {});
    EXPECT_EQ(Frames(4), Join({Repeat(2, half), Repeat(2, still)}));
}

// A gamepad slot emptied before the pad's source leaves its player, and a gamepad source whose
// slot the library has not reached yet: neither light nor triggers are asked of a missing gamepad.
TEST_F(RumbleOnDevice, LosingAHeldPadEndsNothing) {
    h.CallScript("input_trigger_effect_feedback", {RValue(32775), RValue(0.5), RValue(1)});
    h.CallScript("input_color_set", {RValue(255)});
    h.DetachPad(pad);
    h.Step(2);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Gamepad 0 disconnected", "Player 0 gamepad disconnected"}));
    EXPECT_EQ(Text(h.CallScript("input_player_get_gamepad", {})), "-1");
    // The player keeps its effect and colour for the next pad.
    EXPECT_EQ(Text(h.Member(h.Member(Player(0), "__trigger_effect_left"), "__mode_name")), "feedback");
    EXPECT_EQ(Text(h.CallScript("input_color_get", {})), "255");

    const RValue source = inputtest::NewOrError(h.Global("__input_class_source"), {RValue(int64_t{2}), RValue(40)}, nullptr);
    Call(Player(1), "__source_add", {source});
    Call(Player(1), "__sources_clear");
    Call(Player(1), "__source_add", {source});
    Call(Player(1), "__source_remove", {source});
    EXPECT_EQ(Length(h.Member(Player(1), "__source_array")), 0);
}

}  // namespace vibration_tests
