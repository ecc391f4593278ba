// Verb states fed one value per library tick, and the basic checks that read them. Players are
// plain structs holding verb states in the global state's player array; each tick the test does
// what a player's tick does: clear every state, write the values, tick every state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "input/binding_test_support.h"
#include "input/input_harness.h"
#include "input/input_verb_checks.h"
#include "input/player_test_support.h"
#include "runtime/frame.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"

namespace {

using inputtest::CallMethod;
using inputtest::InputHarness;
using inputtest::LibraryError;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// The expected messages in ArgumentsAreChecked rest on this count: index 3 is the last one
// accepted, and 4 fails with "4 must be less than 4".
constexpr int kPlayers = 4;

// The library in a fresh game, its controller running, with players holding the verbs "jump" and
// "attack" and the chord "combo". The library's own tick finds players whose tick does nothing, and
// no automatic source assignment: the test does their work after each frame.
class VerbWorld {
public:
    // Ignores its arguments and answers undefined. It stands in as each player's tick, so the
    // library's tick inside Step leaves the verb states alone and Tick below is what clears and
    // ticks them.
    static void NoTick(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { RValue_SetUndefined(&result); }

    VerbWorld() {
        // A constructor returns nothing, so gtest's fatal ASSERT macros cannot be used here. A
        // failed start is reported, and setup carries on.
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
        // The game's controls object reads verbs these stand-in players lack every step.
        h.CallBuiltin("instance_destroy", {h.CallBuiltin("asset_get_index", {str("obj_controls")})});
        h.CallScript("input_source_mode_set", {RValue(0)});
        h.Step();  // the guard makes the controller; the next frame is tick 1
        const RValue state = h.State();
        // The players hang from this local array until it is stored in "__players" below. No frame
        // may run in between, since a frame's collection takes values that the test alone holds.
        RValue players = zsc::NewArray();
        for (int p = 0; p < kPlayers; ++p) {
            const RValue player = zsc::NewStruct();
            Set(h, player, "__verb_state_dict", zsc::NewStruct());
            Set(h, player, "__last_input_time", undefined());
            Set(h, player, "tick", inputtest::MethodOf(NoTick));
            Set(h, player, "__connected", RValue(false));
            for (const char* verb : {"jump", "attack", "combo"}) {
                const RValue s = inputtest::New(h, "__input_class_verb_state");
                Set(h, s, "name", str(verb));
                // Type 1 goes with the chord and 0 with the two basic verbs, in step with the two
                // dictionaries filled after the loop. A verb added to the list above needs the
                // matching entry there too.
                Set(h, s, "type", RValue(int64_t{std::string(verb) == "combo" ? 1 : 0}));
                // The link back to the owner is what lets a held state write that player's
                // "__last_input_time", which starts as undefined so that a test can tell whether
                // it was written.
                Set(h, s, "__player", player);
                Set(h, h.Member(player, "__verb_state_dict"), verb, s);
                // Kept flat, three states per player in player order, so that Tick can go over all
                // twelve without walking the library's structs.
                states.push_back(s);
            }
            h.CallBuiltin("array_push", {players, player});
        }
        // From here the players and their states are reachable from the library's global state,
        // which keeps them alive through the collection that Tick forces.
        Set(h, state, "__players", players);
        // "combo" is left out of the basic array and dictionary and put in the chord dictionary
        // alone. The -3 checks and VerifyBasicVerb tell the two sorts of verb apart by this setup.
        Set(h, state, "__basic_verb_array", zsc::NewArray({str("jump"), str("attack")}));
        Set(h, state, "__basic_verb_dict", h.CallBuiltin("json_parse", {str(R"({"jump":true,"attack":true})")}));
        Set(h, state, "__chord_verb_dict", h.CallBuiltin("json_parse", {str(R"({"combo":true})")}));
        // Drops whatever setup printed, so a test that later expects no debug lines sees just
        // those of its own ticks.
        h.TakeDebugLines();
    }

    RValue State(int player, const char* verb) {
        return h.Member(h.Member(h.CallBuiltin("array_get", {h.Field("__players"), RValue(player)}),
                                 "__verb_state_dict"),
                        verb);
    }

    // One number serves as both "value" and "raw", and one flag as both "analogue" and
    // "raw_analogue", so these tests never make the processed and raw inputs differ.
    struct Feed {
        RValue state;
        double value;
        bool analogue = false;
    };
    // One library tick: the frame's Begin Step advances the clock, then every state is cleared,
    // given its value and ticked, as the player's tick does.
    void Tick(const std::vector<Feed>& feeds) {
        h.CallBuiltin("gc_collect");  // what the test holds in its own values must not matter
        h.Step();
        // Clearing must come before the feeds, because it sets "value" to 0 and would wipe them
        // out. It also means that a state without a feed ticks with 0: Tick({}) releases whatever
        // was held on the tick before.
        for (const RValue& s : states) CallMethod(h, s, "__clear");
        for (const Feed& f : feeds) {
            Set(h, f.state, "value", RValue(f.value));
            Set(h, f.state, "raw", RValue(f.value));
            Set(h, f.state, "analogue", RValue(f.analogue));
            Set(h, f.state, "raw_analogue", RValue(f.analogue));
        }
        // Goes over every state, not just the fed ones, so that verbs no longer fed get their
        // release on this tick.
        for (const RValue& s : states) CallMethod(h, s, "tick");
    }
    double Time() { return static_cast<double>(h.CallScript("__input_get_time")); }

    // Declared before the states, so it is destroyed after them: the values in the vector are
    // released while the harness still exists.
    InputHarness h;
    std::vector<RValue> states;
};

// Undefined counts as false and is tested first, so it never reaches the conversion to bool.
bool Truth(const RValue& v) { return v.Kind() != KIND_UNDEFINED && static_cast<bool>(v); }

// A state fed one value per tick (tick i of the sequence is library tick i + 1): the ticks on
// which each flag is true, as a timeline ("x" true, "." false), and the times it ends with.
TEST(InputVerbState, SequencesOfValues) {
    // One character per fed value, so the string must be as long as the case's values. It is
    // compared whole, which also pins the ticks where the flag must stay false.
    struct Timeline {
        const char* member;
        std::string ticks;
    };
    struct Time {
        const char* member;
        int tick;  // index into the sequence, -1 for "never"
    };
    // The trailing members are set by position in the order toggle, cooldown, analogue,
    // minThreshold. A row ending in "false, false, true, 0.3" is therefore an analogue case with a
    // minimum of 0.3.
    struct Case {
        const char* what;
        std::vector<double> values;
        std::vector<Timeline> flags;
        std::vector<Time> times;
        bool toggle = false, cooldown = false, analogue = false;
        double minThreshold = 0;
    };
    // Indices 0 to 2 are held, 3 is the release, and 4 to 35 are held again. The 30 silent ticks
    // are 3 to 32, so "held" returns with a new press at 33 and shows for the last three values.
    std::vector<double> cooldownValues = {1, 1, 1, 0};
    cooldownValues.resize(36, 1);
    // Fourteen held ticks and a release at index 14. With the press at index 0, the hold is still
    // not long at index 10 and becomes long at 11, leaving 11 to 13 as the long-held ticks.
    std::vector<double> longValues(14, 1);
    longValues.push_back(0);
    // The two sequences differ by one tick to pin the edge of the double-press window: a gap of 11
    // ticks counts and a gap of 12 does not. At 13 values the first also has room for its release
    // at index 12.
    std::vector<double> pressAt0And11(13, 0), pressAt0And12(13, 0);
    pressAt0And11[0] = pressAt0And11[11] = 1;
    pressAt0And12[0] = pressAt0And12[12] = 1;
    // The quick-press rows with a minimum of 0.3 turn on the four-entry history. For {0.3, 0.5,
    // 0.5, 1} the entries at the last tick are 1, 0.5, 0.5, 0.3, and the oldest is at the minimum,
    // so the press is quick. With one more 0.5 in the middle the 0.3 has dropped out, and it is
    // not.
    const Case cases[] = {
        {"held from P to R-1",
         {0, 0, 1, 1, 1, 0, 0},
         {{"press", "..x...."}, {"held", "..xxx.."}, {"release", ".....x."}, {"double_press", "......."}},
         {{"press_time", 2}, {"held_time", 4}, {"release_time", 5}, {"double_press_time", -1}}},
        {"presses on P and P+11: the second is a double press; the first, on tick 1, is not",
         pressAt0And11,
         {{"press", "x..........x."},
          {"double_press", "...........x."},
          {"double_held", "...........x."},
          {"double_release", "............x"}},
         {{"double_press_time", 11}, {"double_held_time", 11}, {"double_release_time", 12}}},
        {"presses on P and P+12: no double press", pressAt0And12, {{"double_press", "............."}}, {}},
        {"a hold becomes long after ten ticks",
         longValues,
         {{"long_press", "...........x..."}, {"long_held", "...........xxx."}, {"long_release", "..............x"}},
         {{"long_press_time", 11}, {"long_held_time", 13}, {"long_release_time", 14}}},
        {"hold-to-toggle: a push flips the state when it first exceeds 0.1",
         {0.05, 0.2, 1, 0, 0, 1, 1, 0},
         {{"held", ".xxxx..."}, {"press", ".x......"}, {"release", ".....x.."}, {"__toggle_state", ".xxxx..."}},
         {{"press_time", 1}, {"release_time", 5}},
         true},
        {"cooldown: silent for 30 ticks after a release, not before the first",
         cooldownValues,
         {{"held", "xxx..............................xxx"}, {"press", "x................................x.."}},
         {{"release_time", 3}, {"press_time", 33}},
         false,
         true},
        {"quick press: from rest to full", {0, 0, 1}, {{"__quick_press", "..x"}}, {{"__quick_press_time", 2}},
         false, false, true},
        {"no quick press: above the minimum on the three ticks before",
         {0.2, 0.2, 0.2, 1},
         {{"__quick_press", "...."}, {"held", "xxxx"}},
         {{"__quick_press_time", -1}},
         false, false, true},
        {"quick press: at the minimum three analogue ticks before",
         {0.3, 0.5, 0.5, 1},
         {{"__quick_press", "...x"}},
         {},
         false, false, true, 0.3},
        {"no quick press: at the minimum four analogue ticks before",
         {0.3, 0.5, 0.5, 0.5, 1},
         {{"__quick_press", "....."}},
         {},
         false, false, true, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case restarts the clock, which the times below depend on: the first
        // value is always fed on tick 1. It also keeps the toggle and cooldown settings of one
        // case out of the next.
        VerbWorld w;
        const RValue s = w.State(0, "jump");
        const RValue state = w.h.State();
        // In the toggle case the push at index 1 switches the verb on, and it stays held through
        // the zeros at 3 and 4. The second push, at index 5, switches it off, so the release falls
        // on a tick whose value is 1.
        if (c.toggle) {
            Set(w.h, state, "__toggle_momentary_state", RValue(true));
            Set(w.h, w.h.Field("__toggle_momentary_dict"), "jump", RValue(true));
        }
        if (c.cooldown) {
            Set(w.h, state, "__cooldown_state", RValue(true));
            Set(w.h, w.h.Field("__cooldown_dict"), "jump", RValue(true));
        }
        // Set once before the first tick. The state keeps it through the "__clear" of each later
        // tick.
        Set(w.h, s, "min_threshold", RValue(c.minThreshold));
        std::vector<std::string> seen(c.flags.size());
        for (double v : c.values) {
            w.Tick({{s, v, c.analogue}});
            // Read straight after the tick, since a flag such as "press" lasts for one tick and
            // the next Tick clears it.
            for (size_t f = 0; f < c.flags.size(); ++f) seen[f] += Truth(w.h.Member(s, c.flags[f].member)) ? 'x' : '.';
        }
        for (size_t f = 0; f < c.flags.size(); ++f) EXPECT_EQ(seen[f], c.flags[f].ticks) << c.flags[f].member;
        // Turns a sequence index into library time: index 2 is expected as 3, because the first
        // value is fed on tick 1. An index of -1 is expected as -1, the time of something that
        // never happened.
        for (const Time& t : c.times)
            EXPECT_EQ(static_cast<double>(w.h.Member(s, t.member)), t.tick < 0 ? -1.0 : t.tick + 1.0) << t.member;
        EXPECT_TRUE(w.h.TakeDebugLines().empty());
    }
}

TEST(InputVerbState, HeldValueMarksTheOwnersInputTime) {
    VerbWorld w;
    const RValue s = w.State(2, "attack");
    const RValue owner = w.h.CallBuiltin("array_get", {w.h.Field("__players"), RValue(2)});
    // A tick at 0 comes first to show that ticking alone does not mark the owner. Player 0 is
    // checked at the end to show that the mark goes through the state's own player.
    w.Tick({{s, 0}});
    EXPECT_EQ(w.h.Member(owner, "__last_input_time").Kind(), KIND_UNDEFINED);
    w.Tick({{s, 0.5}});
    EXPECT_EQ(w.h.Member(owner, "__last_input_time"), w.h.Field("__current_time"));
    const RValue other = w.h.CallBuiltin("array_get", {w.h.Field("__players"), RValue(0)});
    EXPECT_EQ(w.h.Member(other, "__last_input_time").Kind(), KIND_UNDEFINED);
}

TEST(InputVerbState, ClearKeepsTheHeldMembersAndTimes) {
    VerbWorld w;
    const RValue s = w.State(0, "jump");
    // Thirteen ticks here and one more below make fourteen, past the twelfth, on which a hold
    // becomes long. The press is thus at time 1 and the last held tick at time 14, the two times
    // checked at the end.
    for (int i = 0; i < 13; ++i) w.Tick({{s, 1}});
    w.Tick({{s, 1}});
    // Called on its own, with no tick after it, so the checks see exactly what clearing leaves
    // behind: "value" drops to 0 while the 1 it held moves to "previous_value".
    CallMethod(w.h, s, "__clear");
    for (const char* flag : {"press", "held", "release", "long_press", "long_release", "double_press", "__quick_press"})
        EXPECT_FALSE(Truth(w.h.Member(s, flag))) << flag;
    EXPECT_EQ(static_cast<double>(w.h.Member(s, "value")), 0);
    EXPECT_EQ(static_cast<double>(w.h.Member(s, "previous_value")), 1);
    for (const char* kept : {"long_held", "previous_held"}) EXPECT_TRUE(Truth(w.h.Member(s, kept))) << kept;
    EXPECT_EQ(static_cast<double>(w.h.Member(s, "press_time")), 1);
    EXPECT_EQ(static_cast<double>(w.h.Member(s, "held_time")), 14);
}

// The history of analogue raw values keeps four entries whatever the values, and empties when
// the input turns digital or the verb becomes inactive.
TEST(InputVerbState, RawHistory) {
    VerbWorld w;
    const RValue s = w.State(0, "jump");
    const auto history = [&] { return inputtest::Text(w.h, w.h.Member(s, "__raw_history_array")); };
    const double inf = std::numeric_limits<double>::infinity();
    // Five values go into four entries, so the NaN fed first has dropped off by the end. The text
    // checked after the loop lists the newest value first: 0.25, 0.5, -inf, inf.
    for (double v : {std::nan(""), inf, -inf, 0.5, 0.25}) {
        w.Tick({{s, v, true}});
        EXPECT_EQ(static_cast<int>(w.h.CallBuiltin("array_length", {w.h.Member(s, "__raw_history_array")})), 4);
    }
    EXPECT_EQ(history(), "[ 0.25,0.50,-inf,inf ]");
    // The digital 1 is not recorded. It sets all four entries to 0, and the analogue 0.5 on the
    // following tick enters at the front of that emptied history.
    w.Tick({{s, 1, false}});
    EXPECT_EQ(history(), "[ 0,0,0,0 ]");
    w.Tick({{s, 0.5, true}});
    EXPECT_EQ(history(), "[ 0.50,0,0,0 ]");
    // A consumed verb becomes inactive on its next tick. The 0.5 fed on that tick is analogue, yet
    // the history still empties, so being inactive outweighs the kind of input.
    Set(w.h, s, "__consumed", RValue(true));
    w.Tick({{s, 0.5, true}});
    EXPECT_EQ(history(), "[ 0,0,0,0 ]");
    EXPECT_TRUE(Truth(w.h.Member(s, "__inactive")));
}

// ---- the checks ----

class InputChecks : public ::testing::Test {
protected:
    // Spells out each argument count because the argument list is written in braces, whose length
    // is fixed when compiled. The default case reads a[3] and passes four, so callers must give no
    // more than four arguments.
    RValue Call(const char* script, const std::vector<RValue>& a, std::string* error = nullptr) {
        switch (a.size()) {
            case 0: return w.h.CallScript(script, {}, error);
            case 1: return w.h.CallScript(script, {a[0]}, error);
            case 2: return w.h.CallScript(script, {a[0], a[1]}, error);
            case 3: return w.h.CallScript(script, {a[0], a[1], a[2]}, error);
            default: return w.h.CallScript(script, {a[0], a[1], a[2], a[3]}, error);
        }
    }
    // Requires a real bool from the script, so a check that answered 0 or undefined would fail
    // here even though Truth would read it as false.
    bool Check(const char* script, const std::vector<RValue>& a) {
        const RValue r = Call(script, a);
        EXPECT_EQ(r.Kind(), KIND_BOOL) << script;
        return Truth(r);
    }
    VerbWorld w;
};

TEST_F(InputChecks, HeldPressedAndReleasedWithAndWithoutBuffer) {
    const RValue jump = w.State(0, "jump");
    struct Row {
        const char* script;
        std::vector<RValue> args;
        std::string ticks;
    };
    const RValue verb = str("jump");
    // Jump is pressed at index 0, last held at 2 and released at 3. A buffer of n extends the
    // answer by n ticks after the event: a press with buffer 4 shows on 0 to 4, a release with 2
    // on 3 to 5, and a hold with 1 on 0 to 3. Player 0.5 is cut down to player 0.
    std::vector<Row> rows = {
        {"input_check", {verb}, "xxx......"},
        {"input_check_pressed", {verb}, "x........"},
        {"input_check_released", {verb}, "...x....."},
        {"input_check_pressed", {verb, RValue(0), RValue(4)}, "xxxxx...."},
        {"input_check_released", {verb, undefined(), RValue(2)}, "...xxx..."},
        {"input_check", {verb, RValue(0), RValue(1)}, "xxxx....."},
        {"input_check", {verb, RValue(1)}, "........."},  // another player
        {"input_check", {verb, RValue(0.5)}, "xxx......"},
    };
    std::vector<std::string> seen(rows.size());
    for (double v : {1, 1, 1, 0, 0, 0, 0, 0, 0}) {
        w.Tick({{jump, v}});
        // Asking about eight rows on the same tick also shows that a check does not use up the
        // press or release it reports.
        for (size_t r = 0; r < rows.size(); ++r) seen[r] += Check(rows[r].script, rows[r].args) ? 'x' : '.';
    }
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(seen[r], rows[r].ticks) << rows[r].script << " " << inputtest::Text(w.h, rows[r].args.back());
}

TEST_F(InputChecks, AllBasicVerbsAndArraysOfVerbs) {
    // Made anew for each call: values the test holds alone do not outlive a frame's collection.
    const auto nested = [] { return zsc::NewArray({str("jump"), zsc::NewArray({str("attack"), str("nope")})}); };
    const auto unknownAfterJump = [] { return zsc::NewArray({str("jump"), str("nope")}); };
    // Only the chord is held: it does not count among the basic verbs.
    w.Tick({{w.State(0, "combo"), 1}});
    EXPECT_TRUE(Check("input_check", {str("combo")}));
    // The index -3 asks about the basic verbs as a group.
    EXPECT_FALSE(Check("input_check", {RValue(-3)}));
    EXPECT_FALSE(Check("input_check", {zsc::NewArray()}));
    w.Tick({{w.State(0, "jump"), 1}});
    EXPECT_TRUE(Check("input_check", {RValue(-3)}));
    EXPECT_TRUE(Check("input_check_pressed", {RValue(-3)}));
    EXPECT_TRUE(Check("input_check", {unknownAfterJump()}));  // true at "jump": "nope" is never looked up
    EXPECT_TRUE(Check("input_check", {nested()}));
    // Jump gets no value here, so it is released on the same tick that attack is pressed. The
    // checks below rely on both events.
    w.Tick({{w.State(0, "attack"), 1}});
    EXPECT_TRUE(Check("input_check_released", {RValue(-3)}));
    EXPECT_TRUE(Check("input_check", {nested()}));  // jump released, attack held
    EXPECT_TRUE(Check("input_check", {zsc::NewArray({str("jump"), zsc::NewArray({str("attack")})})}));
    std::string error;
    Call("input_check_pressed", {nested()}, &error);  // attack pressed on this tick: true before "nope"
    EXPECT_EQ(error, "");
    // With nothing pressed, neither "jump" nor "attack" ends the search early, so it goes on to
    // "nope" inside the inner array and raises the error.
    w.Tick({});
    Call("input_check_pressed", {nested()}, &error);
    EXPECT_EQ(error, LibraryError("Verb not recognised (nope)"));
}

TEST_F(InputChecks, ArgumentsAreChecked) {
    struct Case {
        const char* script;
        std::vector<RValue> args;
        const char* message;  // nullptr: the runtime's own error
    };
    const RValue jump = str("jump");
    const char* tooLarge4 = "Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players";
    // The row with both an unknown verb and player 4 reports the player, so the index is checked
    // first. The -0.5 is refused although cutting it down would give 0, and NaN is reported as too
    // large. The repeat check takes neither -3 nor an array as its verb.
    const Case cases[] = {
        {"input_check", {str("nope")}, "Verb not recognised (nope)"},
        {"input_check_pressed", {undefined()}, "Verb not recognised (undefined)"},
        {"input_check_released", {RValue(7)}, "Verb not recognised (7)"},
        {"input_check", {jump, RValue(-1)}, "Invalid player index provided (-1)"},
        {"input_check", {jump, RValue(-0.5)}, "Invalid player index provided (-0.50)"},
        {"input_check_pressed", {jump, RValue(4)}, tooLarge4},
        {"input_check_released", {zsc::NewArray({str("nope")}), RValue(4)}, tooLarge4},
        {"input_check_repeat", {jump, RValue(9)},
         "Player index too large (9 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players"},
        {"input_check_repeat", {RValue(-3)}, "Verb not recognised (-3)"},
        {"input_check_repeat", {zsc::NewArray({jump})}, "Verb not recognised ([ \"jump\" ])"},
        {"input_check", {jump, RValue(std::numeric_limits<double>::infinity())},
         "Player index too large (inf must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players"},
        {"input_check_pressed", {zsc::NewStruct()}, "Verb not recognised ({  })"},
        {"input_check", {jump, str("one")}, nullptr},
        {"input_check", {jump, RValue(std::nan(""))},
         "Player index too large (NaN must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players"},
        {"input_check", {jump, zsc::NewArray()}, nullptr},
    };
    // No tick may run inside this loop: the arrays and the struct in the table are held by the
    // test alone and would not outlast a frame's collection.
    for (const Case& c : cases) {
        std::string error;
        const RValue r = Call(c.script, c.args, &error);
        SCOPED_TRACE(std::string(c.script) + " " + inputtest::Text(w.h, c.args.back()));
        // An argument error must leave the game running, or the rows after it would test nothing.
        EXPECT_TRUE(w.h.Running());
        if (c.message) {
            EXPECT_EQ(error, LibraryError(c.message));
        } else {
            EXPECT_NE(error, "");
            // Searching backwards from position 0 can match only at the very start, so this
            // asserts that the message lacks the library's own prefix.
            EXPECT_EQ(error.rfind("Rozoz", 0), std::string::npos) << error;
        }
    }
    // Accepted: the last player, an undefined index and a missing one.
    w.Tick({{w.State(3, "jump"), 1}, {w.State(0, "jump"), 1}});
    EXPECT_TRUE(Check("input_check", {jump, RValue(3)}));
    // Cut down to 3, not rounded: 4 would be refused as too large.
    EXPECT_TRUE(Check("input_check", {jump, RValue(3.9)}));
    EXPECT_TRUE(Check("input_check", {jump, undefined()}));
}

// The check of the scripts that take basic verbs only: a chord is named as such first.
TEST_F(InputChecks, BasicVerbCheck) {
    const struct {
        RValue verb;
        const char* message;  // "" when accepted
    } cases[] = {
        {str("jump"), ""},
        {str("attack"), ""},
        {str("combo"), "\"combo\" is a chord verb. Verbs passed to this function must be basic verb"},
        {str("nope"), "Verb \"nope\" not recognised"},
        {RValue(-3), "Verb \"-3\" not recognised"},
    };
    const RValue global = w.h.State();
    for (const auto& c : cases) {
        std::string error;
        // Taken before the call so that the catch block can put the context stack back as it was.
        // The trace and frame live inside the try block, so they are already destroyed when the
        // handler runs.
        ContextStackSnapshot snapshot;
        try {
            StackTraceFrame trace("basic verb check");
            const zsc::Frame f(trace, g_GlobalObject, g_GlobalObject);
            input::VerifyBasicVerb(f, global, c.verb);
        } catch (const VXZSCException& e) {
            snapshot.Restore();
            error = e.Message();
        }
        // An accepted verb leaves the error empty, so an empty message is compared as it stands
        // and not wrapped as a library error.
        EXPECT_EQ(error, *c.message ? LibraryError(c.message) : "") << inputtest::Text(w.h, c.verb);
    }
}

TEST_F(InputChecks, ClearedAndInactiveVerbs) {
    const RValue jump = str("jump");
    w.Tick({{w.State(0, "jump"), 1}});
    // Set after the tick, since a tick would reset it. While it is set, the unbuffered pressed and
    // released checks and the repeat check answer false. The held check and the buffered ones
    // still answer true.
    Set(w.h, w.h.State(), "__cleared", RValue(true));
    EXPECT_TRUE(Check("input_check", {jump}));
    EXPECT_FALSE(Check("input_check_pressed", {jump}));
    EXPECT_TRUE(Check("input_check_pressed", {jump, RValue(0), RValue(1)}));
    EXPECT_FALSE(Check("input_check_repeat", {jump, RValue(0), RValue(1), RValue(0)}));
    w.Tick({{w.State(0, "jump"), 0}});  // the tick resets the flag
    EXPECT_TRUE(Check("input_check_released", {jump}));
    Set(w.h, w.h.State(), "__cleared", RValue(true));
    EXPECT_FALSE(Check("input_check_released", {jump}));
    EXPECT_TRUE(Check("input_check_released", {jump, RValue(0), RValue(3)}));

    // A verb of an inactive group answers false to every check, buffered or not.
    const RValue attack = w.State(0, "attack");
    Set(w.h, attack, "__group_inactive", RValue(true));
    w.Tick({{attack, 1}});
    // The same four arguments go to scripts that read them differently: the third is a buffer for
    // the first three but a delay for repeat, whose fourth is the wait before repeating. With a
    // wait of 0, an active verb would repeat on this very tick.
    for (const char* script : {"input_check", "input_check_pressed", "input_check_released", "input_check_repeat"})
        EXPECT_FALSE(Check(script, {str("attack"), RValue(0), RValue(5), RValue(0)})) << script;
    // The state itself is held, so the false answers above come from the group flag and not from
    // missing input.
    EXPECT_TRUE(Truth(w.h.Member(attack, "held")));
}

TEST_F(InputChecks, RepeatAfterThePredelayEveryDelay) {
    const RValue jump = w.State(0, "jump");
    struct Row {
        std::vector<RValue> args;
        std::string ticks;
    };
    std::string every(60, 'x');
    every += "..";
    std::string defaults(62, '.');
    // Without arguments the first repeat comes 30 ticks after the press and then every 10. Index
    // 60 would be next, but the verb is released there.
    defaults[30] = defaults[40] = defaults[50] = 'x';
    std::string slow(62, '.');
    // A wait of 5 and a delay of 20 give 5, 25 and 45; the next, 65, lies beyond the hold.
    slow[5] = slow[25] = slow[45] = 'x';
    const RValue verb = str("jump");
    const std::vector<Row> rows = {
        {{verb}, defaults},
        {{verb, RValue(0), RValue(1), RValue(0)}, every},
        {{verb, RValue(0), RValue(0), RValue(0)}, every},   // a delay of 0 counts as 1
        {{verb, RValue(0), RValue(-4), RValue(0)}, every},
        {{verb, RValue(0), RValue(20), RValue(5)}, slow},
    };
    std::vector<std::string> seen(rows.size());
    for (int i = 0; i < 62; ++i) {
        // Held for indices 0 to 59. The last two ticks show that repeating stops with the release,
        // even in the rows that answer true on every held tick.
        w.Tick({{jump, i < 60 ? 1.0 : 0.0}});
        for (size_t r = 0; r < rows.size(); ++r) {
            std::vector<RValue> args = rows[r].args;
            seen[r] += Check("input_check_repeat", args) ? 'x' : '.';
        }
    }
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(seen[r], rows[r].ticks) << r;
}

}  // namespace
