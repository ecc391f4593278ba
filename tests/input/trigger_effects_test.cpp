// Adaptive-trigger effects: the effect structs and their conversions, the public functions on a
// player whose pad slot holds a recording stand-in (storing, state, strength, pause, stopping), and
// the light colour and indicator-pattern functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/player_test_support.h"

namespace trigger_tests {

using inputtest::LibraryError;
using inputtest::NewOrError;
using inputtest::PadTest;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// The last two are the left and right triggers that the effect functions accept. 32774 serves only
// as a value that must be refused as "not a gamepad trigger".
constexpr double gp_shoulderl = 32774, gp_shoulderlb = 32775, gp_shoulderrb = 32776;

// Joins the named entries of an effect's __params with single spaces, in the order of the names
// passed. An expected string such as "5 8" therefore depends on the order of that list.
std::string Params(inputtest::InputHarness& h, const RValue& effect, const std::vector<const char*>& names) {
    std::string out;
    for (const char* name : names)
        out += (out.empty() ? "" : " ") + inputtest::Text(h, h.Member(h.Member(effect, "__params"), name));
    return out;
}

// Builds effect structs straight from their constructors, so conversions can be checked without a
// player storing or sending anything.
class TriggerEffectObjects : public PlayerTest {
protected:
    // Calls the global constructor named by kind. A constructor error fails the test through
    // EXPECT_EQ, which does not stop it, so the caller still gets a value back.
    RValue Make(const char* kind, std::initializer_list<RValue> args) {
        std::string error;
        const RValue effect = NewOrError(h.Global(kind), args, &error);
        EXPECT_EQ(error, "");
        return effect;
    }
};

TEST_F(TriggerEffectObjects, ArgumentsBecomeTheDeviceRangesUnrounded) {
    struct Case {
        const char* kind;
        std::vector<RValue> args;
        std::vector<const char*> names;
        const char* params;
    };
    const char* feedback = "__input_class_trigger_effect_feedback";
    const char* weapon = "__input_class_trigger_effect_weapon";
    // The expected numbers follow from scaling and then limiting. A position is multiplied by 10:
    // 0.55 gives 5.50, while 1 gives 10 and is cut to 9. A force is multiplied by 8 and a
    // frequency by 255, so 0.5 gives 4 and 127.50. A weapon's start stays within 2 to 7 and its
    // end stops at 8: 0.9 becomes 7 and 0.1 becomes 2.
    const std::vector<Case> cases = {
        {feedback, {RValue(1), RValue(1)}, {"position", "strength"}, "9 8"},
        {feedback, {RValue(0.55), RValue(0.5)}, {"position", "strength"}, "5.50 4"},
        {feedback, {RValue(-1), RValue(true)}, {"position", "strength"}, "0 8"},
        {weapon, {RValue(0.9), RValue(1), RValue(1)}, {"start_position", "end_position", "strength"}, "7 8 8"},
        // The end is raised to the start as given, not to the start as limited.
        {weapon, {RValue(0.5), RValue(0.3), RValue(1)}, {"start_position", "end_position", "strength"}, "5 5 8"},
        {weapon, {RValue(0.1), RValue(0.05), RValue(0)}, {"start_position", "end_position", "strength"}, "2 1 0"},
        {"__input_class_trigger_effect_vibration", {RValue(0.5), RValue(0.5), RValue(1)},
         {"position", "amplitude", "frequency"}, "5 4 255"},
        {"__input_class_trigger_effect_vibration", {RValue(0.5), RValue(0.5), RValue(0.5)},
         {"position", "amplitude", "frequency"}, "5 4 127.50"},
        {"__input_class_trigger_effect_vibration", {RValue(1.5), RValue(1.5), RValue(2)},
         {"position", "amplitude", "frequency"}, "9 8 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.params);
        // Make takes an initializer list, whose length is fixed where it is written, so the
        // two-argument and three-argument kinds need separate calls.
        const RValue effect = c.args.size() == 2 ? Make(c.kind, {c.args[0], c.args[1]})
                                                 : Make(c.kind, {c.args[0], c.args[1], c.args[2]});
        EXPECT_EQ(Params(h, effect, c.names), c.params);
    }
    // The kind's name, number and operations are shared; the parameters are each effect's own.
    const RValue a = Make(feedback, {RValue(0.1), RValue(0.1)}), b = Make(feedback, {RValue(0.2), RValue(0.2)});
    // Only __params is listed as the struct's own, yet __mode_name and __mode can still be read
    // from it in the next check.
    EXPECT_EQ(Text(h.CallBuiltin("variable_struct_get_names", {a})), "[ \"__params\" ]");
    EXPECT_EQ(Text(h.Member(a, "__mode_name")) + " " + Text(h.Member(b, "__mode")), "feedback 1");
    EXPECT_FALSE(Same(h.Member(a, "__params"), h.Member(b, "__params")));
    EXPECT_EQ(Text(h.Member(Make("__input_class_trigger_effect_off", {}), "__mode")), "0");
    // An argument that is no number fails in the runtime.
    std::string error;
    // Only the presence of an error is checked, because its wording belongs to the runtime and not
    // to the library.
    NewOrError(h.Global(feedback), {str("far"), RValue(1)}, &error);
    EXPECT_NE(error, "");
}

// The platform's trigger-effect built-in, recording what it is passed.
std::vector<std::string> s_ps5Calls;
// Stands in for a built-in, so argv holds the values themselves, unlike the script methods here,
// which get pointers to them. The answer of -1 lets the test see that __apply_ps5 hands the
// built-in's result back.
void Ps5Feedback(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    std::string call;
    for (int i = 0; i < argc; ++i) call += (i ? " " : "") + inputtest::Text(argv[i]);
    s_ps5Calls.push_back(call);
    result = -1.0;
}

// Position 1 and strength 1 are stored as 9 and 8. Applied to slot 2 with a player strength of
// 0.5, the built-in must get 9 and 8 * 0.5 = 4, while the effect still holds 8. Writing 4 back
// would weaken the effect further on every resend.
TEST_F(TriggerEffectObjects, PlatformApplicationScalesACopyOfTheForce) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("ps5_gamepad_set_trigger_effect_feedback", &id));
    BuiltinFunctionEntry* entry = nullptr;
    BuiltinFunction original = nullptr;
    int32_t count = 0;
    // Fetches the real function before the swap, since it is needed to put the table back.
    Function_GetEntry(id, &entry, &original, &count);
    Function_Replace("ps5_gamepad_set_trigger_effect_feedback", Ps5Feedback);
    s_ps5Calls.clear();
    const RValue effect = Make("__input_class_trigger_effect_feedback", {RValue(1), RValue(1)});
    const RValue answer = Call(effect, "__apply_ps5", {RValue(2), RValue(gp_shoulderrb), RValue(0.5)});
    // Restored before the checks, because the replacement is made in the runtime's function table
    // and would otherwise outlast this test.
    Function_Replace("ps5_gamepad_set_trigger_effect_feedback", original);
    EXPECT_EQ(s_ps5Calls, std::vector<std::string>{"2 32776 9 4"});
    EXPECT_EQ(Text(answer), "-1");
    EXPECT_EQ(Params(h, effect, {"strength"}), "8");
}

// Player 0 on the stand-in pad of slot 0, whose trigger values a test sets.
class TriggerEffects : public PadTest {
protected:
    // Static because GetValue is a plain function with no access to the fixture. SetUp does not
    // reset it, so a test whose result depends on the pull sets it first.
    static inline double s_triggerValue = 0;
    static void GetValue(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { result = s_triggerValue; }

    // The base set-up has to come first, as it provides the gamepad whose get_value is replaced.
    // The records are emptied last, so that whatever adding the source sends or prints does not
    // count towards a test's expectations.
    void SetUp() override {
        PadTest::SetUp();
        Set(h, gamepad, "get_value", inputtest::MethodOf(GetValue));
        player = Player(0);
        Call(player, "__source_add", {GamepadSource(0)});
        s_triggerEffects.clear();
        h.TakeDebugLines();
    }
    RValue Run(const char* script, std::initializer_list<RValue> args, std::string* error = nullptr) {
        return h.CallScript(script, args, error);
    }
    // Returns what was sent since the previous call and empties the record. Each check thus covers
    // only the steps just before it, and a bare Sent() discards what earlier steps sent.
    std::vector<std::string> Sent() {
        std::vector<std::string> out = s_triggerEffects;
        s_triggerEffects.clear();
        return out;
    }
    std::string State(double trigger, int p = 0) {
        return Text(Run("input_trigger_effect_get_state", {RValue(trigger), RValue(p)}));
    }

    RValue player;
};

using Sends = std::vector<std::string>;

// The right trigger keeps its own refusal and effect; the left one stays as it was.
TEST_F(TriggerEffects, TheRightTriggerKeepsItsOwnRefusal) {
    Run("input_trigger_effect_feedback", {RValue(gp_shoulderrb), RValue(0.5), RValue(1)});
    EXPECT_EQ(Text(h.Member(player, "__trigger_intercepted_right")), "1");
    EXPECT_EQ(Text(h.Member(player, "__trigger_intercepted_left")), "0");
    EXPECT_EQ(State(gp_shoulderlb) + " " + State(gp_shoulderrb), "0 -1");
}

TEST_F(TriggerEffects, RefusedEffectsAreKeptAsInterceptedAndPausingStopsAndResends) {
    Run("input_trigger_effect_feedback", {RValue(gp_shoulderlb), RValue(0.5), RValue(1)});
    // A record reads trigger, kind, strength. The last number is the player's strength setting,
    // still 1 here, and not the effect's own force, which is stored as 8.
    EXPECT_EQ(Sent(), Sends{"32775 feedback 1"});
    EXPECT_EQ(Text(h.Member(player, "__trigger_intercepted_left")), "1");
    EXPECT_EQ(Params(h, h.Member(player, "__trigger_effect_left"), {"position", "strength"}), "5 8");
    EXPECT_EQ(State(gp_shoulderlb) + " " + State(gp_shoulderrb), "-1 0");
    // A player without a pad: nothing sent, nothing kept, no state.
    Run("input_trigger_effect_weapon", {RValue(gp_shoulderlb), RValue(0.2), RValue(0.5), RValue(1), RValue(1)});
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Text(h.Member(Player(1), "__trigger_effect_left")), "undefined");
    EXPECT_EQ(State(gp_shoulderlb, 1), "undefined");

    // Pausing switches the triggers off and keeps the effects; new ones are refused.
    Run("input_trigger_effect_set_pause", {RValue(true)});
    // Both triggers are switched off, although only the left one holds an effect. "none" stands
    // where a strength would be.
    EXPECT_EQ(Sent(), (Sends{"32775 off none", "32776 off none"}));
    // The right trigger read 0 before the pause; while paused it reads -1 even without an effect.
    EXPECT_EQ(State(gp_shoulderrb), "-1");
    Run("input_trigger_effect_vibration", {RValue(gp_shoulderrb), RValue(0.5), RValue(0.5), RValue(0.5)});
    EXPECT_EQ(h.TakeDebugLines(),
              std::vector<std::string>{"Rozoz: Warning! New trigger effect ignored, player 0 trigger effect is paused"});
    EXPECT_EQ(Text(h.Member(player, "__trigger_effect_right")), "undefined");
    // A new strength while paused sends nothing; resuming sends the kept effect with it.
    Run("input_trigger_effect_set_strength", {RValue(0.5)});
    EXPECT_TRUE(Sent().empty());
    Run("input_trigger_effect_set_pause", {RValue(false)});
    // Only the left trigger is sent, as the vibration refused during the pause was never stored
    // for the right one.
    EXPECT_EQ(Sent(), Sends{"32775 feedback 0.50"});
    // The state is stored as given; resuming an unpaused player sends again.
    Run("input_trigger_effect_set_pause", {RValue(0)});
    // Unlike the strength setter, the pause setter does not compare with the old state, so
    // clearing it twice sends twice.
    EXPECT_EQ(Sent(), Sends{"32775 feedback 0.50"});
    Run("input_trigger_effect_set_pause", {RValue(1)});
    // The 1 passed in comes back as a real number and is not turned into a boolean.
    EXPECT_EQ(Run("input_trigger_effect_get_pause", {}).Kind(), KIND_REAL);
    // A new source sends the kept effects again (unless paused).
    Run("input_trigger_effect_set_pause", {RValue(false)});
    // Drops the two "off" records of the last pause and the resend after it, so the next check
    // sees only what the new source causes.
    Sent();
    Call(player, "__source_add", {h.Field("__source_keyboard")});
    EXPECT_EQ(Sent(), Sends{"32775 feedback 0.50"});
}

TEST_F(TriggerEffects, OnlyAChangedStrengthResends) {
    // Gives the right trigger an "off" effect to hold, so that a resend shows up for both
    // triggers.
    Run("input_trigger_effect_off", {RValue(gp_shoulderrb)});
    Run("input_trigger_effect_feedback", {RValue(gp_shoulderlb), RValue(0.5), RValue(1)});
    Sent();
    struct Step {
        double strength;
        const char* stored;
        Sends sent;
    };
    // The steps build on each other, starting from strength 1. 2 is limited to 1 and changes
    // nothing; -1 is limited to 0 and resends; the second -1 is no change. 0.000001 is close
    // enough to 0 to count as equal, so it sends nothing either.
    const std::vector<Step> steps = {
        {2, "1", {}},
        {-1, "0", {"32775 feedback 0", "32776 off 0"}},
        {-1, "0", {}},
        {0.000001, "0", {}},
        {0.5, "0.50", {"32775 feedback 0.50", "32776 off 0.50"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.strength);
        Run("input_trigger_effect_set_strength", {RValue(s.strength)});
        EXPECT_EQ(Text(Run("input_trigger_effect_get_strength", {})), s.stored);
        EXPECT_EQ(Sent(), s.sent);
    }
    // -3 sets every player.
    Run("input_trigger_effect_set_strength", {RValue(0.25), RValue(-3)});
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Text(Run("input_trigger_effect_get_strength", {RValue(p)})), "0.25");
}

TEST_F(TriggerEffects, StatesFollowTheTriggerWhereTheGamepadTookTheEffect) {
    s_triggerEffectAnswer = true;
    Run("input_trigger_effect_weapon", {RValue(gp_shoulderlb), RValue(0.3), RValue(0.6), RValue(1)});
    Run("input_trigger_effect_feedback", {RValue(gp_shoulderrb), RValue(0.5), RValue(1)});
    EXPECT_EQ(Text(h.Member(player, "__trigger_intercepted_left")), "0");
    struct Case {
        double value;
        double trigger;
        const char* state;
    };
    // The weapon reads 3 before its start at 0.3, 4 from there through 0.8, and 5 at 0.81. The
    // feedback effect turns from 1 to 2 at its position of 0.5, with a small tolerance: 0.499995
    // already counts as reached.
    const std::vector<Case> cases = {
        {0.2, gp_shoulderlb, "3"}, {0.3, gp_shoulderlb, "4"},       {0.8, gp_shoulderlb, "4"},
        {0.81, gp_shoulderlb, "5"}, {0.49, gp_shoulderrb, "1"},      {0.5, gp_shoulderrb, "2"},
        {0.499995, gp_shoulderrb, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        s_triggerValue = c.value;
        EXPECT_EQ(State(c.trigger), c.state);
    }
    // The effect's own reading of a slot without a gamepad is an unpulled trigger.
    const RValue weapon = h.Member(player, "__trigger_effect_left");
    EXPECT_EQ(Text(Call(weapon, "__steam_get_state", {RValue(9), RValue(gp_shoulderlb)})), "3");
    Run("input_trigger_effect_off", {RValue(gp_shoulderlb)});
    EXPECT_EQ(State(gp_shoulderlb), "0");
}

TEST_F(TriggerEffects, BadTriggersAndPlayersAreRefused) {
    struct Case {
        const char* script;
        std::vector<RValue> args;
        std::string error;
    };
    // An empty error text means that some error must occur, whatever its wording; the others must
    // match exactly. The weapon case shows that -3, which the strength setter takes as every
    // player, is refused here.
    const std::vector<Case> cases = {
        {"input_trigger_effect_get_state", {RValue(gp_shoulderl)}, LibraryError("Value 32774 not a gamepad trigger")},
        {"input_trigger_effect_off", {RValue(gp_shoulderl)}, LibraryError("Value 32774 not a gamepad trigger")},
        {"input_trigger_effect_weapon", {RValue(gp_shoulderlb), RValue(0.2), RValue(0.5), RValue(1), RValue(-3)},
         LibraryError("Invalid player index provided (-3)")},
        {"input_trigger_effect_get_pause", {RValue(4)},
         LibraryError("Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players")},
        {"input_trigger_effect_feedback", {RValue(gp_shoulderlb), str("far"), RValue(1)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        // Cases need one, three or five arguments, since the default branch reads five.
        switch (c.args.size()) {
            case 1: Run(c.script, {c.args[0]}, &error); break;
            case 3: Run(c.script, {c.args[0], c.args[1], c.args[2]}, &error); break;
            default: Run(c.script, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]}, &error); break;
        }
        if (c.error.empty())
            EXPECT_NE(error, "");
        else
            EXPECT_EQ(error, c.error);
    }
    // Nothing was kept (the bad trigger's "off" reached the pad before the refusal).
    EXPECT_EQ(Text(h.Member(player, "__trigger_effect_left")), "undefined");
    // The one record comes from the "off" case. The state query, the weapon with a bad player and
    // the feedback with a text position sent nothing.
    EXPECT_EQ(Sent(), Sends{"32774 off 1"});
}

TEST_F(TriggerEffects, StoppingAGamepadLeavesThePlayersEffects) {
    Run("input_trigger_effect_feedback", {RValue(gp_shoulderlb), RValue(0.5), RValue(1)});
    Sent();
    // Neither -1 nor 99 is a slot holding a gamepad, so both calls pass without sending.
    h.CallScript("__input_gamepad_stop_trigger_effects", {RValue(-1)});
    h.CallScript("__input_gamepad_stop_trigger_effects", {RValue(99)});
    EXPECT_TRUE(Sent().empty());
    // Every slot: only slot 0 holds a gamepad.
    h.CallScript("__input_gamepad_stop_trigger_effects", {RValue(-3)});
    EXPECT_EQ(Sent(), (Sends{"32775 off none", "32776 off none"}));
    // Stopping speaks only to the pad; the player's stored effect stays and can be sent again
    // later.
    EXPECT_EQ(Text(h.Member(h.Member(player, "__trigger_effect_left"), "__mode_name")), "feedback");
    // A gamepad source leaving the player stops its triggers.
    Call(player, "__source_remove", {GamepadSource(0)});
    EXPECT_EQ(Sent(), (Sends{"32775 off none", "32776 off none"}));
}

// ---- Colour and indicator pattern --------------------------------------------------------------

TEST_F(PadTest, ColourFunctionsCheckStoreAndReset) {
    EXPECT_EQ(Text(h.CallScript("input_color_get", {})), "undefined");
    Call(Player(0), "__source_add", {GamepadSource(0)});
    // Emptied after the source is added, so that only colours sent by the calls below are
    // recorded.
    s_colors.clear();
    h.CallScript("input_color_set", {RValue(16777215)});
    EXPECT_EQ(Text(h.CallScript("input_color_get", {})), "16777215");
    EXPECT_EQ(s_colors, std::vector<std::string>{"16777215"});
    // 16777215 is the largest 24-bit value, so these are the first number above the range, the
    // first whole number below it, and a value that is no number.
    for (const RValue& bad : {RValue(16777216), RValue(-1), str("red")}) {
        std::string error;
        h.CallScript("input_color_set", {bad}, &error);
        EXPECT_EQ(error, LibraryError("Invalid color value " + Text(bad)));
    }
    EXPECT_EQ(Text(h.CallScript("input_color_get", {})), "16777215");
    h.CallScript("input_color_reset", {});
    EXPECT_EQ(Text(h.CallScript("input_color_get", {})), "undefined");
    // Two entries in all: the three refused colours never reached the pad, and the reset arrived
    // as undefined.
    EXPECT_EQ(s_colors, (std::vector<std::string>{"16777215", "undefined"}));
    // Another player's colour is its own.
    h.CallScript("input_color_set", {RValue(255), RValue(3)});
    EXPECT_EQ(Text(h.CallScript("input_color_get", {RValue(3)})), "255");
    std::string error;
    h.CallScript("input_color_get", {RValue(4)}, &error);
    EXPECT_EQ(error, LibraryError("Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to "
                                  "support more players"));
}

TEST_F(PadTest, GamepadsWithoutALampPatternShareOneFallback) {
    const RValue fallback = h.CallScript("input_led_pattern_get", {undefined()});
    EXPECT_EQ(Text(h.Member(fallback, "value")) + " " + Text(h.Member(fallback, "pattern")) + " " +
                  Text(h.Member(fallback, "layout")),
              "0 [  ] unknown");
    const RValue past = RValue(Length(h.Field("__gamepads")));
    // A negative slot, one past the end of the list, a slot without a gamepad, and slot 0, whose
    // gamepad has no pattern yet. Slot 0 must be checked before the test gives it one below.
    for (const RValue& slot : {RValue(-1), past, RValue(1), RValue(0)}) {
        SCOPED_TRACE(Text(slot));
        EXPECT_TRUE(Same(h.CallScript("input_led_pattern_get", {slot}), fallback));
    }
    // A gamepad's own pattern is handed out itself.
    const RValue own = zsc::NewStruct();
    Set(h, gamepad, "__led_pattern", own);
    EXPECT_TRUE(Same(h.CallScript("input_led_pattern_get", {RValue(0)}), own));
}

}  // namespace trigger_tests
