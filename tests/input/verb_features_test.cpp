// The verb features on real players: consuming, clearing and forcing verbs, long and double
// presses, held time, values, press order, opposing verbs, two-dimensional values, directions and
// sectors, stick flicks, chords, verb groups and the accessibility options. Player 0 reads the
// keyboard; other input comes from input_verb_set, as a virtual button or a forced value would.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "input/player_test_support.h"
#include "runtime/compiled.h"

namespace verb_features_test {

using inputtest::LibraryError;
using inputtest::MethodOf;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// In these tests vk_z holds "jump" and vk_x holds "attack", while the arrow keys give the four
// direction verbs.
constexpr int vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40, vk_z = 90, vk_x = 88;

// Undefined is ruled out before the cast, so a missing struct member or a script without a result
// reads as false. A test that must tell false from undefined therefore looks at Kind() itself.
bool Truth(const RValue& v) {
    return v.Kind() != KIND_UNDEFINED && static_cast<bool>(v);
}

// Fixture for the tests on real players. A test changes the keyboard or calls a script, runs Tick,
// and then asks the check scripts or reads the verb's state struct directly.
class VerbFeatures : public inputtest::PlayerTest {
protected:
    // The order matters: the controller must exist before player 0 can be fetched and given its
    // source, and the second step lets the library run once with the keyboard as the sole source.
    // Debug lines gathered up to here are taken out before the test body begins.
    void SetUp() override {
        PlayerTest::SetUp();
        h.Step();  // the guard makes the controller
        player = Player(0);
        Call(player, "__sources_clear");
        Call(player, "__source_add", {h.Field("__source_keyboard")});
        Set(h, player, "__profile_name", str("keyboard_and_mouse"));
        h.Step();
        h.TakeDebugLines();
    }

    // One library tick: the frame's Begin Step runs the library, which runs the players.
    void Tick(int n = 1) { h.Step(n); }
    // The library's own clock, in the unit that verb states store as release_time, so the two can
    // be compared directly.
    double Now() { return static_cast<double>(h.CallScript("__input_get_time")); }
    // Returns the player's own state struct, so a Set on the result changes what the next tick and
    // the checks see. A verb the player does not have gives undefined rather than an error, which
    // the chord tests use to show that nothing was registered.
    RValue State(const char* verb, int p = 0) { return h.Member(h.Member(Player(p), "__verb_state_dict"), verb); }

    // A script called with any number of arguments; a raised error is returned in *error.
    RValue Script(const std::string& name, std::vector<RValue> args, std::string* error = nullptr) {
        // Starts out undefined so that a script which returns nothing, a missing script and a
        // script that raises before writing a result all hand the same value back.
        RValue result;
        result.kind = KIND_UNDEFINED;
        // Scripts are found by their compiled name, "zsc_Script_" plus the name. A misspelt name
        // fails the test here and returns, because calling through the null info would crash the
        // whole run.
        const CompiledFunctionInfo* info = Compiled_Find(("zsc_Script_" + name).c_str());
        EXPECT_NE(info, nullptr) << name;
        if (!info) return result;
        // The pointers lead into args, which is this function's own copy and is not resized after
        // this point, so they stay valid for the whole call.
        std::vector<RValue*> pointers;
        for (RValue& v : args) pointers.push_back(&v);
        // Must be taken before the call: an exception leaves the script halfway, and the catch
        // block uses this snapshot to put the context stack back for the calls that follow.
        ContextStackSnapshot snapshot;
        try {
            // The global object serves as both self and other, so the scripts run without an
            // instance of their own.
            reinterpret_cast<ScriptFunction>(info->function)(g_GlobalObject, g_GlobalObject, result,
                                                             static_cast<int>(args.size()), pointers.data());
        } catch (const VXZSCException& e) {
            snapshot.Restore();
            // A caller that passes no error string expects success, so a raise then counts as a
            // test failure with the message attached, and the test goes on with the result as it
            // stands.
            if (error)
                *error = e.Message();
            else
                ADD_FAILURE() << name << " raised: " << e.Message();
        }
        return result;
    }
    // An empty string means that the script raised nothing. Comparing the result with a
    // LibraryError text thus also fails when the call is wrongly accepted.
    std::string ErrorOfScript(const std::string& name, std::vector<RValue> args) {
        std::string error;
        Script(name, std::move(args), &error);
        return error;
    }
    // Undefined counts as false here and a raised error fails the test, so EXPECT_FALSE on Check
    // proves a negative answer but not that the answer was a boolean.
    bool Check(const std::string& name, std::vector<RValue> args) { return Truth(Script(name, std::move(args))); }
    // For scripts that answer with a number. A boolean false converts to 0, so tests that care
    // about the type call Script and look at the kind.
    double Number(const std::string& name, std::vector<RValue> args) {
        return static_cast<double>(Script(name, std::move(args)));
    }

    // Ticks driven by rows of forced values: before tick i each verb whose row has 'x' at i gets
    // its value for that tick. `observe` runs after every tick with its index.
    struct Row {
        // Initialised by position in the tests, as in {"jump", "x", 0.05, true}, so the order of
        // these fields must be kept.
        const char* verb;
        // One character for each tick. A row shorter than the longest one leaves its verb alone
        // for the remaining ticks, so "x" next to "xxxx" is a push of a single tick.
        std::string ticks;
        double value = 1;
        // False makes the forced value act like a key. The script itself takes a missing flag as
        // analogue, which is why Play passes this one every time.
        bool analogue = false;
        int player = 0;
    };
    // A forced value lasts for one tick, so a hold is made by setting the value anew before each
    // tick. For "xx." the verb is pressed on tick 0, still held on tick 1, and released on tick 2
    // simply because nothing was set.
    void Play(const std::vector<Row>& rows, const std::function<void(size_t)>& observe) {
        size_t n = 0;
        for (const Row& r : rows) n = std::max(n, r.ticks.size());
        for (size_t i = 0; i < n; ++i) {
            for (const Row& r : rows)
                if (i < r.ticks.size() && r.ticks[i] == 'x')
                    Script("input_verb_set", {str(r.verb), RValue(r.value), RValue(r.player), RValue(r.analogue)});
            // The tick runs after every row has set its value, so verbs with an 'x' in the same
            // column arrive together. Index i in observe is the tick that has just used those
            // values.
            Tick();
            observe(i);
        }
    }

    // The struct of player 0, fetched once the controller exists. Tests that need another player
    // go through State with an index.
    RValue player;
};

// ---- consume, clear, set ----

TEST_F(VerbFeatures, ConsumedVerbsStayQuietUntilTheirNextPress) {
    h.KeyDown(vk_z);
    Tick();
    EXPECT_TRUE(Check("input_check_pressed", {str("jump")}));
    Script("input_verb_consume", {str("jump")});
    std::string seen;
    // Each round reads twice, before and after a tick, so three rounds give six characters. The
    // very first reading comes before any tick and shows that consuming takes effect at once. The
    // key stays down throughout.
    for (int i = 0; i < 3; ++i) {
        seen += Check("input_check", {str("jump")}) ? 'x' : '.';
        Tick();
        seen += Check("input_check", {str("jump")}) || Check("input_check_pressed", {str("jump")}) ? 'x' : '.';
    }
    EXPECT_EQ(seen, "......");
    h.KeyUp(vk_z);
    Tick();
    // The release that ends a consumed hold is silent as well; the verb is heard again from the
    // next press.
    EXPECT_FALSE(Check("input_check_released", {str("jump")}));
    h.KeyDown(vk_z);
    Tick();
    EXPECT_TRUE(Check("input_check_pressed", {str("jump")}));
    EXPECT_TRUE(Check("input_check", {str("jump")}));

    // Consumed while not held: the next tick records a release that no check reports.
    Script("input_verb_consume", {str("attack")});
    Tick();
    EXPECT_TRUE(Truth(h.Member(State("attack"), "release")));
    EXPECT_EQ(static_cast<double>(h.Member(State("attack"), "release_time")), Now());
    EXPECT_FALSE(Check("input_check_released", {str("attack")}));

    // -3 takes the chords too; an array takes every element; a bad element is reported.
    Script("input_chord_create", {str("both"), undefined(), str("jump"), str("attack")});
    // For player 1, -3 stands for every verb, the chord "both" included. Player 2 is looked at
    // below to show that the call stays with the player it names.
    Script("input_verb_consume", {RValue(-3), RValue(1)});
    for (const char* verb : {"both", "jump", "menu"})
        EXPECT_TRUE(Truth(h.Member(State(verb, 1), "__consumed"))) << verb;
    EXPECT_FALSE(Truth(h.Member(State("both", 2), "__consumed")));
    // An array inside the array is walked too, so "down" is consumed although it sits one level
    // deeper than "up".
    Script("input_verb_consume", {zsc::NewArray({str("up"), zsc::NewArray({str("down")})}), RValue(2)});
    EXPECT_TRUE(Truth(h.Member(State("up", 2), "__consumed")));
    EXPECT_TRUE(Truth(h.Member(State("down", 2), "__consumed")));
    EXPECT_EQ(ErrorOfScript("input_verb_consume", {str("nope")}), LibraryError("Verb not recognised (nope)"));
    // With four players the valid indexes are 0 to 3, so 4 is the first one refused as too large.
    EXPECT_EQ(ErrorOfScript("input_verb_consume", {str("jump"), RValue(4)}),
              LibraryError("Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support "
                           "more players"));
}

// Within one frame a momentary clear silences the checks of a moment asked without a buffer and
// nothing else; false lifts it at once, the next tick lifts it too.
TEST_F(VerbFeatures, ClearingMomentaryChecks) {
    struct Probe {
        // The script is called with "jump" followed by extra. For the checks of a moment, the two
        // extra values are the player and the buffer in ticks.
        const char* script;
        std::vector<RValue> extra;
        bool cleared;  // silenced by the clear
    };
    // The same script appears with and without a buffer: input_check_pressed is silenced when
    // asked plainly but keeps its answer with a buffer of 5. Repeat is listed with its own extra
    // arguments, and the held checks show what the clear must leave alone.
    const std::vector<Probe> probes = {
        {"input_check_pressed", {}, true},
        {"input_check_released", {}, true},
        {"input_check_repeat", {RValue(0), RValue(1), RValue(0)}, true},
        {"input_check_quick_pressed", {}, true},
        {"input_check_long_pressed", {}, true},
        {"input_check_double_pressed", {}, true},
        {"input_check_double_released", {}, true},
        {"input_held_time_released", {}, true},
        {"input_check", {}, false},
        {"input_check_long", {}, false},
        {"input_check_long_released", {}, false},
        {"input_check_double", {}, false},
        {"input_held_time", {}, false},
        {"input_check_pressed", {RValue(0), RValue(5)}, false},
        {"input_check_double_released", {RValue(0), RValue(2)}, false},
        {"input_check_quick_pressed", {RValue(0), RValue(2)}, false},
    };
    // Answers as text: "true", "false" or a number; -1 counts as no answer.
    const auto answer = [&](const Probe& p) {
        // The verb comes first in each script, and the probe's extra values follow in the script's
        // own order.
        std::vector<RValue> args{str("jump")};
        args.insert(args.end(), p.extra.begin(), p.extra.end());
        const RValue r = Script(p.script, args);
        // Booleans and numbers are kept apart in the text, so a held time of 0, which is a real
        // answer on the tick of the press, is not mistaken for false.
        return r.Kind() == KIND_BOOL ? std::string(Truth(r) ? "true" : "false") : inputtest::Text(r);
    };
    // Counts the ticks on which a probe had something to say. Without it a probe that answers
    // false on every tick would pass both branches below while proving nothing.
    std::vector<int> answered(probes.size(), 0);
    // Pressed on 0 and 2 (a double press, quick presses from rest), long from 13, let go on 15.
    Play({{"jump", "x.xxxxxxxxxxxxx..", 1, true}}, [&](size_t tick) {
        // The previous tick's observer ended with the clear switched on, so from the second tick
        // onward this shows that the tick itself lifted it.
        EXPECT_FALSE(Truth(h.Field("__cleared")));
        for (size_t i = 0; i < probes.size(); ++i) {
            SCOPED_TRACE(std::string(probes[i].script) + " on tick " + std::to_string(tick));
            // Three readings within one frame: untouched, cleared, and with the clear lifted. The
            // third must equal the first, which shows that the clear hides answers without
            // altering the verb's state.
            const std::string before = answer(probes[i]);
            if (before != "false" && before != "-1") ++answered[i];
            Script("input_clear_momentary", {RValue(true)});
            const std::string cleared = answer(probes[i]);
            Script("input_clear_momentary", {RValue(false)});
            EXPECT_EQ(answer(probes[i]), before);
            if (probes[i].cleared)
                EXPECT_TRUE(cleared == "false" || cleared == "-1") << cleared;
            else
                EXPECT_EQ(cleared, before);
        }
        Script("input_clear_momentary", {RValue(true)});  // the next tick lifts it
    });
    for (size_t i = 0; i < probes.size(); ++i) EXPECT_GT(answered[i], 0) << probes[i].script << " never answered";
}

TEST_F(VerbFeatures, ForcedValuesLastOneTick) {
    // Set once and followed by two ticks: the first sees a press, and the second, with no new
    // value, sees the release.
    Script("input_verb_set", {str("jump"), RValue(1)});
    Tick();
    EXPECT_TRUE(Check("input_check", {str("jump")}));
    EXPECT_TRUE(Check("input_check_pressed", {str("jump")}));
    Tick();
    EXPECT_TRUE(Check("input_check_released", {str("jump")}));

    // An undefined player stands for the default player. The flag false makes 0.5 count as a key's
    // value, and it must arrive unchanged in both raw and value.
    Script("input_verb_set", {str("attack"), RValue(0.5), undefined(), RValue(false)});
    // The flag is left out here, and the value counts as analogue. This is the default that Play
    // works around.
    Script("input_verb_set", {str("menu"), RValue(0.25), undefined()});
    // An unknown verb is ignored by this script: no error is raised, and the check for empty lines
    // further down shows that nothing is logged either. The consume script, by contrast, reports
    // such a name.
    Script("input_verb_set", {str("no such verb"), RValue(1)});
    Tick();
    EXPECT_EQ(static_cast<double>(h.Member(State("attack"), "value")), 0.5);
    EXPECT_EQ(static_cast<double>(h.Member(State("attack"), "raw")), 0.5);
    EXPECT_FALSE(Truth(h.Member(State("attack"), "analogue")));
    EXPECT_TRUE(Check("input_check", {str("attack")}));
    EXPECT_EQ(Number("input_value", {str("menu")}), 0.25);
    EXPECT_TRUE(Check("input_is_analogue", {str("menu")}));
    EXPECT_TRUE(Lines().empty());
    // Values the tick or the checks could not take as numbers or switches are refused at the call.
    const struct {
        const char* script;
        std::vector<RValue> args;
        const char* message;
    } refused[] = {
        {"input_verb_set",
         {str("jump"), RValue(1), RValue(0), str("yes")},
         "Analogue flag must be true or false (was yes)"},
        {"input_clear_momentary", {zsc::NewArray()}, "Momentary clear state must be true or false (was [  ])"},
        {"input_accessibility_global_toggle_set", {str("on")}, "Hold-to-toggle state must be true or false (was on)"},
        {"input_accessibility_global_cooldown_set", {str("true")}, "Cooldown state must be true or false (was true)"},
    };
    for (const auto& r : refused) EXPECT_EQ(ErrorOfScript(r.script, r.args), LibraryError(r.message)) << r.script;
    // The refused calls must leave nothing behind: the toggle is still off, and "jump" has not
    // been pressed by the call whose flag was bad.
    EXPECT_FALSE(Check("input_accessibility_global_toggle_get", {}));
    EXPECT_FALSE(Check("input_check_pressed", {str("jump")}));
    // A value that is no number is refused before the tick could meet it.
    EXPECT_EQ(ErrorOfScript("input_verb_set", {str("jump"), str("abc")}),
              LibraryError("Value of verb \"jump\" must be a number (was abc)"));
    // One more tick after all the refusals. If a bad value had been stored before its call raised,
    // the tick would meet it here and the game would stop.
    Tick();
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(ErrorOfScript("input_verb_set", {str("jump"), RValue(1), RValue(-1)}),
              LibraryError("Invalid player index provided (-1)"));
}

// ---- long and double presses, held time ----

TEST_F(VerbFeatures, LongPressesAndHeldTime) {
    struct Probe {
        const char* script;
        std::vector<RValue> extra;
        // One character for each tick of the 18 played, compared as a whole string, so an answer
        // that comes a tick early or late fails just as a missing one does.
        std::string ticks;  // 'x' true, '.' false
    };
    // Held on ticks 0 to 13, let go on 14.
    const std::vector<Probe> probes = {
        {"input_check_long", {}, "...........xxx...."},
        {"input_check_long_pressed", {}, "...........x......"},
        {"input_check_long_pressed", {RValue(0), RValue(3)}, "...........xxxx..."},
        {"input_check_long_pressed", {RValue(0), RValue(-2)}, "...........x......"},
        {"input_check_long_released", {}, "..............x..."},
        {"input_check_long", {RValue(0), RValue(3)}, "...........xxxxxx."},
        {"input_check_double_pressed", {}, ".................."},
    };
    // Pressed on tick 0, the verb is long from tick 11 to its last held tick, 13. A buffer of 3
    // carries an answer three ticks further: the long press of tick 11 is seen through 14, and the
    // long hold through 16. A buffer of -2 behaves like none.
    std::vector<std::string> seen(probes.size());
    std::vector<double> held, released;
    Play({{"jump", "xxxxxxxxxxxxxx...."}}, [&](size_t) {
        for (size_t i = 0; i < probes.size(); ++i) {
            std::vector<RValue> args{str("jump")};
            args.insert(args.end(), probes[i].extra.begin(), probes[i].extra.end());
            seen[i] += Check(probes[i].script, args) ? 'x' : '.';
        }
        // Held time counts from 0 on the tick of the press, and it is -1 whenever the verb is not
        // held, so 0 must not be read as "not held".
        held.push_back(Number("input_held_time", {str("jump")}));
        // Answers on the tick of the release alone and gives the last held time: let go on tick
        // 14, it says 13, not 14. On every other tick it is -1.
        released.push_back(Number("input_held_time_released", {str("jump")}));
    });
    for (size_t i = 0; i < probes.size(); ++i) EXPECT_EQ(seen[i], probes[i].ticks) << probes[i].script << " " << i;
    EXPECT_EQ(held, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1}));
    EXPECT_EQ(released, (std::vector<double>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 13, -1, -1, -1}));
}

TEST_F(VerbFeatures, DoublePresses) {
    struct Case {
        // The gap between the two presses decides. In the first case they are 11 ticks apart and
        // count as a double press; in the second they are 12 apart, and all three checks stay
        // silent.
        std::string presses;
        std::string doublePressed, doubleHeld, doubleReleased;
    };
    // The first press of the run comes on an early tick, while the previous press time is -1.
    const Case cases[] = {
        {"x..........xx..", "...........x...", "...........xx..", ".............x."},
        {"x...........x..", "...............", "...............", "..............."},
    };
    // Each case has a verb of its own because press times outlast a case. The first case presses
    // on tick 11 of 15, so the second case's opening press would come 4 ticks later on the same
    // verb and count as a double press.
    const char* verbs[] = {"jump", "attack"};
    for (size_t c = 0; c < 2; ++c) {
        std::string pressed, held, released;
        Play({{verbs[c], cases[c].presses}}, [&](size_t) {
            pressed += Check("input_check_double_pressed", {str(verbs[c])}) ? 'x' : '.';
            // The double hold lasts as long as the second press is held, here ticks 11 and 12, and
            // the double release follows on tick 13.
            held += Check("input_check_double", {str(verbs[c])}) ? 'x' : '.';
            released += Check("input_check_double_released", {str(verbs[c])}) ? 'x' : '.';
        });
        EXPECT_EQ(pressed, cases[c].doublePressed) << c;
        EXPECT_EQ(held, cases[c].doubleHeld) << c;
        EXPECT_EQ(released, cases[c].doubleReleased) << c;
    }
}

TEST_F(VerbFeatures, VerbArgumentsOfTheMomentChecks) {
    const std::string tooLarge =
        "Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players";
    // These scripts do not accept -3 as "all verbs", unlike consume. Held time takes a single name
    // and refuses an array outright, while the double check and the value script walk an array and
    // name the bad element. The last case shows that the player index is validated even when the
    // array holds no verbs.
    const struct {
        const char* script;
        std::vector<RValue> args;
        std::string message;
    } cases[] = {
        {"input_check_long", {RValue(-3)}, "Verb not recognised (-3)"},
        {"input_check_quick_pressed", {RValue(-3)}, "Verb not recognised (-3)"},
        {"input_value", {RValue(-3)}, "Verb not recognised (-3)"},
        {"input_held_time", {zsc::NewArray({str("jump")})}, "Verb not recognised ([ \"jump\" ])"},
        {"input_held_time_released", {str("nope")}, "Verb not recognised (nope)"},
        {"input_check_double", {zsc::NewArray({str("jump"), str("nope")})}, "Verb not recognised (nope)"},
        {"input_value", {zsc::NewArray({str("jump"), str("nope")})}, "Verb not recognised (nope)"},
        {"input_is_analogue", {str("jump"), RValue(4)}, tooLarge},
        {"input_check_long_released", {zsc::NewArray(), RValue(-2)}, "Invalid player index provided (-2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOfScript(c.script, c.args), LibraryError(c.message)) << c.script;
    // An array of which no verb answers true answers false, a boolean (empty or not).
    for (const char* script : {"input_check_long", "input_check_long_pressed", "input_check_long_released",
                               "input_check_double", "input_check_double_pressed", "input_check_double_released",
                               "input_check_quick_pressed"})
        for (const RValue& verbs : {zsc::NewArray(), zsc::NewArray({str("jump"), str("attack")})}) {
            // The kind is tested apart from the truth because Truth would let an undefined result
            // pass as false.
            const RValue r = Script(script, {verbs});
            EXPECT_EQ(r.Kind(), KIND_BOOL) << script;
            EXPECT_FALSE(Truth(r)) << script;
        }
}

// ---- values and press order ----

TEST_F(VerbFeatures, ValuesAndAnalogueFlags) {
    Script("input_chord_create", {str("both"), RValue(4), str("jump"), str("attack")});
    h.KeyDown(vk_z);
    h.KeyDown(vk_x);
    Script("input_verb_set", {str("left"), RValue(0.6)});
    Tick();
    // The values of an array are added up, 1 + 1 for the two keys, and the sum is not limited to
    // 1. An empty array sums to 0.
    EXPECT_EQ(Number("input_value", {zsc::NewArray({str("jump"), str("attack")})}), 2);
    EXPECT_EQ(Number("input_value", {zsc::NewArray()}), 0);
    EXPECT_FALSE(Check("input_is_analogue", {zsc::NewArray()}));
    EXPECT_NEAR(Number("input_value", {str("left")}), 0.6, 1e-9);
    // One analogue verb makes the whole array analogue; an empty array is not.
    EXPECT_TRUE(Check("input_is_analogue", {zsc::NewArray({str("jump"), str("left")})}));
    EXPECT_FALSE(Check("input_is_analogue", {str("jump")}));
    EXPECT_TRUE(Check("input_check", {str("both")}));
    EXPECT_FALSE(Check("input_is_analogue", {str("both")}));

    // A consumed verb asked for by itself gives the boolean false instead of a number, yet keeps
    // its analogue flag. Inside an array it adds 0, so left and jump together give 0 + 1 = 1.
    Script("input_verb_consume", {str("left")});
    const RValue consumed = Script("input_value", {str("left")});
    EXPECT_EQ(consumed.Kind(), KIND_BOOL);
    EXPECT_FALSE(Truth(consumed));
    EXPECT_TRUE(Check("input_is_analogue", {str("left")}));
    EXPECT_EQ(Number("input_value", {zsc::NewArray({str("left"), str("jump")})}), 1);
}

TEST_F(VerbFeatures, MostRecentPress) {
    // Without arguments the script looks at every verb; with an array it looks at those names
    // only. Undefined becomes text here, so the tests for "nothing held" call Script directly.
    const auto recent = [&](std::vector<RValue> args) { return Text(Script("input_check_press_most_recent", args)); };
    const auto leftRight = [] { return zsc::NewArray({str("left"), str("right")}); };
    // Left from tick 0, right from tick 4 to 6.
    std::vector<std::string> seen;
    // The newest press wins while it is held: right takes over on tick 4, and when it is let go on
    // tick 7 the answer falls back to left, which has been held all along.
    Play({{"left", "xxxxxxxxx"}, {"right", "....xxx"}},
         [&](size_t) { seen.push_back(recent({leftRight()}) + "/" + recent({})); });
    EXPECT_EQ(seen, (std::vector<std::string>{"left/left", "left/left", "left/left", "left/left", "right/right",
                                              "right/right", "right/right", "left/left", "left/left"}));
    // Lets the verbs of the run above go, so that the next run begins with two fresh presses on
    // one tick.
    Tick();
    Play({{"left", "x"}, {"right", "x"}}, [&](size_t) {
        // With equal press times the verb listed first wins, so swapping the names in the array
        // swaps the answer.
        EXPECT_EQ(recent({leftRight()}), "left");
        EXPECT_EQ(recent({zsc::NewArray({str("right"), str("left")})}), "right");
    });
    Tick();
    EXPECT_EQ(Script("input_check_press_most_recent", {leftRight()}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Script("input_check_press_most_recent", {zsc::NewArray()}).Kind(), KIND_UNDEFINED);
    // A name without a verb state fails on the read of its press time: the runtime's own error.
    const std::string error = ErrorOfScript("input_check_press_most_recent", {zsc::NewArray({str("nope")})});
    // Two conditions on purpose: some error was raised, and its text does not begin with the
    // prefix that the library puts on its own messages.
    EXPECT_NE(error, "");
    EXPECT_EQ(error.rfind("Rozoz", 0), std::string::npos) << error;
}

// ---- opposing verbs ----

TEST_F(VerbFeatures, OpposingVerbs) {
    struct Probe {
        const char* script;
        std::vector<RValue> extra;  // after the two verbs
        // Only the sign of the script's answer is recorded, one character for each tick.
        std::string ticks;          // '-' -1, '0', '+' 1
    };
    struct Case {
        const char* what;
        // The rows for the two verbs, played together. Left is the negative side and right the
        // positive one.
        std::string left, right;
        std::vector<Probe> probes;
    };
    // Extra arguments follow the two verbs: first the player, then the flag that lets the most
    // recent press win. Without the flag, two held verbs cancel out to 0.
    const RValue t = RValue(true), f = RValue(false), p0 = RValue(0);
    // Left pressed on tick 0 and held alone repeats on 30, then every 10 ticks. When left is held
    // from tick 5 after a push of right, tick 35 stays silent and the first repeat comes on 45,
    // the next on 55.
    std::string repeatAlone(60, '0'), repeatAfterRight(60, '0');
    repeatAlone[30] = repeatAlone[40] = repeatAlone[50] = '-';
    repeatAfterRight[45] = repeatAfterRight[55] = '-';  // right let go on tick 0, left held from 5
    // In the first case right joins on tick 3: with the flag the answer turns positive for 3 to 5
    // and returns to left on 6, but that return is not a new press. When both arrive on one tick
    // the held check favours right, while the pressed check answers 0 with or without the flag.
    const Case cases[] = {
        {"right pressed after left",
         "xxxxxxx",
         "...xxx.",
         {{"input_check_opposing", {}, "---000-"},
          {"input_check_opposing", {p0, t}, "---+++-"},
          {"input_check_opposing_pressed", {}, "-000000"},
          {"input_check_opposing_pressed", {p0, t}, "-00+000"}}},
        {"both pressed on one tick",
         "xxxx",
         "xxx.",
         {{"input_check_opposing", {p0, t}, "+++-"},
          {"input_check_opposing_pressed", {}, "0000"},
          {"input_check_opposing_pressed", {p0, t}, "0000"}}},
        {"left held alone", std::string(60, 'x'), "", {{"input_check_opposing_repeat", {}, repeatAlone}}},
        {"left held after right",
         "....." + std::string(55, 'x'),
         "x",
         {{"input_check_opposing_repeat", {p0, f}, repeatAfterRight}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One string for each probe. The probes of a case share a single run, so they are compared
        // on identical input.
        std::vector<std::string> seen(c.probes.size());
        Play({{"left", c.left}, {"right", c.right}}, [&](size_t) {
            for (size_t i = 0; i < c.probes.size(); ++i) {
                std::vector<RValue> args{str("left"), str("right")};
                args.insert(args.end(), c.probes[i].extra.begin(), c.probes[i].extra.end());
                const double r = Number(c.probes[i].script, args);
                seen[i] += r < 0 ? '-' : r > 0 ? '+' : '0';
            }
        });
        for (size_t i = 0; i < c.probes.size(); ++i) EXPECT_EQ(seen[i], c.probes[i].ticks) << c.probes[i].script;
        Tick(45);  // the next case starts with both verbs idle for longer than the window
    }
    // A repeat delay of 0 or less counts as one tick; the most-recent rule needs single names.
    Play({{"right", "xx"}}, [&](size_t) {
        // Right was pressed on tick 0 and the answer must be 1 on both ticks.
        EXPECT_EQ(Number("input_check_opposing_repeat", {str("left"), str("right"), p0, f, RValue(0), RValue(0)}), 1);
    });
    // Both verbs must be held at once here, since it is then that the press times have to be
    // compared, and an array has no single press time to read.
    Play({{"left", "x"}, {"right", "x"}}, [&](size_t) {
        const std::string error =
            ErrorOfScript("input_check_opposing", {zsc::NewArray({str("left")}), str("right"), p0, t});
        EXPECT_NE(error, "");
        EXPECT_EQ(error.rfind("Rozoz", 0), std::string::npos) << error;
    });
}

// ---- two-dimensional values ----

TEST_F(VerbFeatures, KeysGiveDirections) {
    struct Case {
        std::vector<int> keys;
        // The y axis points down the screen, so up is -1 and down is +1.
        double x, y;
        // Degrees run anticlockwise from the right: up is 90 and down 270, although y grows
        // downwards.
        double direction;  // input_direction with the default -1
    };
    // A diagonal of two keys is cut to length 1, so each part is the root of 0.5, about 0.707,
    // rather than 1.
    const double d = std::sqrt(0.5);
    const Case cases[] = {
        {{vk_right}, 1, 0, 0},
        {{vk_up}, 0, -1, 90},
        {{vk_left}, -1, 0, 180},
        {{vk_down}, 0, 1, 270},
        {{vk_right, vk_up}, d, -d, 45},
        {{vk_right, vk_down}, d, d, 315},
        {{}, 0, 0, -1},
        {{vk_left, vk_right}, 0, 0, -1},
    };
    // The two-dimensional scripts take their verbs in this fixed order. The list is built anew for
    // each call because the callers append to it.
    const auto four = [] { return std::vector<RValue>{str("left"), str("right"), str("up"), str("down")}; };
    for (const Case& c : cases) {
        for (int k : c.keys) h.KeyDown(k);
        Tick();
        std::vector<RValue> args = four();
        const RValue xy = Script("input_xy", args);
        EXPECT_NEAR(static_cast<double>(h.Member(xy, "x")), c.x, 1e-4) << c.direction;
        EXPECT_NEAR(static_cast<double>(h.Member(xy, "y")), c.y, 1e-4) << c.direction;
        // The distance is that of the limited vector: 1 for a diagonal, and 0 when left and right
        // cancel out.
        EXPECT_NEAR(Number("input_distance", four()), std::hypot(c.x, c.y), 1e-4);
        // The first argument is what input_direction returns when there is no direction, either
        // because nothing is held or because the keys cancel out. It comes back as given,
        // undefined included.
        std::vector<RValue> dir{RValue(-1)};
        for (const RValue& v : four()) dir.push_back(v);
        EXPECT_NEAR(static_cast<double>(Script("input_direction", dir)), c.direction, 1e-3);
        for (int k : c.keys) h.KeyUp(k);
        // One tick with the keys up, so that the next case starts from rest.
        Tick();
    }
    std::vector<RValue> undefinedDefault{undefined()};
    for (const RValue& v : four()) undefinedDefault.push_back(v);
    EXPECT_EQ(Script("input_direction", undefinedDefault).Kind(), KIND_UNDEFINED);
    // A verb name in the place of the default value raises an error of its own instead of being
    // taken as the default.
    EXPECT_EQ(ErrorOfScript("input_direction", {str("left"), str("right"), str("up"), str("down")}),
              LibraryError("Usage of input_direction() has changed. Please refer to documentation for details"));

    // Left and right together: the later press wins with the flag, right on the same tick.
    const auto x = [&](bool mostRecent) {
        std::vector<RValue> args = four();
        // The player slot has to be filled so that the flag lands in the place after it; undefined
        // keeps the default player.
        args.push_back(undefined());
        args.push_back(RValue(mostRecent));
        return Number("input_x", args);
    };
    h.KeyDown(vk_right);
    Tick();
    h.KeyDown(vk_left);
    Tick();
    EXPECT_EQ(x(false), 0);
    EXPECT_EQ(x(true), -1);
    // Both keys go up for a tick so that the next two presses are new and share one press time.
    h.KeyUp(vk_left);
    h.KeyUp(vk_right);
    Tick();
    h.KeyDown(vk_left);
    h.KeyDown(vk_right);
    Tick();
    EXPECT_EQ(x(true), 1);
    // A key wins over the stick: the stick's push to the left is ignored.
    h.KeyUp(vk_left);
    Script("input_verb_set", {str("left"), RValue(0.8)});
    Tick();
    // The answer stays 1 instead of 1 - 0.8: while a key is held, the analogue value does not
    // enter the sum at all.
    EXPECT_EQ(x(false), 1);
    EXPECT_EQ(Number("input_y", four()), 0);
    h.KeyUp(vk_right);
    // The stick alone, within thresholds 0 and 1.
    Script("input_verb_set", {str("left"), RValue(0.8)});
    Tick();
    // The raw push is scaled by how far it lies between the thresholds: 0.8 is 0.8 of the way from
    // 0 to 1, and 0.8 * 0.8 = 0.64, negative for left.
    EXPECT_NEAR(x(false), -0.64, 1e-9);

    // One struct for every call.
    const RValue first = Script("input_xy", four());
    // The first result is still held while the world changes. After the second call it reads the
    // new y of 1, so a caller that needs an older result must copy its x and y before calling
    // again.
    h.KeyDown(vk_down);
    Tick();
    const RValue second = Script("input_xy", four());
    EXPECT_TRUE(Same(first, second));
    EXPECT_EQ(static_cast<double>(h.Member(first, "y")), 1);
}

// Players made in the test: verb states with raw values, thresholds and histories of their own.
class FourVerbs : public VerbFeatures {
protected:
    // What Make needs for one verb. The tests fill it by position, as in {1, false} for a key or
    // {0.95, true, 0.3, 0.9, {0, 0, 0}} for a stick with its past, so new fields belong at the
    // end.
    struct Verb {
        double raw = 0;
        bool analogue = true;
        double min = 0.3, max = 0.9;
        // Raw values of earlier ticks, the most recent first. Entry 0 of the state's array is the
        // current raw value and is added by Make; missing entries count as 0.
        std::vector<double> history{};  // entries 1, 2, 3
        bool inactive = false;
    };
    // A player struct holding "left", "right", "up" and "down".
    RValue Make(const Verb& l, const Verb& r, const Verb& u, const Verb& d) {
        // Builds a player from nothing but the parts these scripts read, so raw values, thresholds
        // and history can be set to states that would be hard to reach through ticks. Such a
        // player is never ticked, and its values stay as written.
        const RValue made = zsc::NewStruct();
        const RValue dict = zsc::NewStruct();
        Set(h, made, "__verb_state_dict", dict);
        const char* names[] = {"left", "right", "up", "down"};
        const Verb* verbs[] = {&l, &r, &u, &d};
        for (int i = 0; i < 4; ++i) {
            const RValue s = inputtest::New(h, "__input_class_verb_state");
            Set(h, s, "raw", RValue(verbs[i]->raw));
            // The flag is set only for a value above 0, so an idle stick verb does not count as
            // analogue input.
            Set(h, s, "raw_analogue", RValue(verbs[i]->analogue && verbs[i]->raw > 0));
            Set(h, s, "min_threshold", RValue(verbs[i]->min));
            Set(h, s, "max_threshold", RValue(verbs[i]->max));
            Set(h, s, "__inactive", RValue(verbs[i]->inactive));
            std::vector<RValue> history{RValue(verbs[i]->raw)};
            for (size_t k = 0; k < 3; ++k)
                history.push_back(RValue(k < verbs[i]->history.size() ? verbs[i]->history[k] : 0.0));
            // The array has exactly four entries: the current tick and the three before it.
            Set(h, s, "__raw_history_array", zsc::NewArray({history[0], history[1], history[2], history[3]}));
            Set(h, dict, names[i], s);
        }
        return made;
    }
    // The player struct stands where an index would otherwise go, right after the four verbs.
    std::vector<RValue> Args(const RValue& who) { return {str("left"), str("right"), str("up"), str("down"), who}; }
};

TEST_F(FourVerbs, AnalogueDeadZoneIsACircle) {
    const double d = std::sqrt(0.5);
    struct Case {
        const char* what;
        // The order follows the scripts: left, right, up, down. Verbs that play no part are given
        // as none, with raw value 0.
        Verb l, r, u, dn;
        double x, y;
    };
    const Verb none{};
    // The threshold applies to the length of the vector, not to each axis. In the first case (0.6
    // - 0.3) / (0.9 - 0.3) = 0.5, and 0.6 * 0.5 = 0.3. Two pushes of 0.8 have a length of about
    // 1.13, which is cut to 1. At 0.9 the factor reaches 1 and the raw length remains.
    const Case cases[] = {
        {"raw length 0.6 between 0.3 and 0.9: half way", none, {0.6}, none, none, 0.3, 0},
        {"inside the inner threshold", none, {0.2}, none, none, 0, 0},
        {"diagonal beyond 1 is limited", none, {0.8}, none, {0.8}, d, d},
        {"full", none, {1}, none, none, 1, 0},
        {"at the outer threshold: the raw length", none, {0.9}, none, none, 0.9, 0},
        {"equal thresholds: a switch above them", none, {0.6, true, 0.5, 0.5}, none, none, 0.6, 0},
        {"equal thresholds: nothing below them", none, {0.4, true, 0.5, 0.5}, none, none, 0, 0},
        {"equal thresholds: nothing at them", none, {0.5, true, 0.5, 0.5}, none, none, 0, 0},
        {"a key wins over the stick", {0.8}, {1, false}, none, none, 1, 0},
        {"an inactive verb counts as 0", none, {1, false, 0, 1, {}, true}, {1, false}, none, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RValue xy = Script("input_xy", Args(Make(c.l, c.r, c.u, c.dn)));
        const double x = static_cast<double>(h.Member(xy, "x")), y = static_cast<double>(h.Member(xy, "y"));
        // Equal thresholds make the range between them zero, and a plain division by it would give
        // infinity or NaN. The cases at, above and below such a threshold must all stay finite.
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
        EXPECT_NEAR(x, c.x, 1e-9);
        EXPECT_NEAR(y, c.y, 1e-9);
    }
}

TEST_F(FourVerbs, RadialSectors) {
    // key and half are not analogue, so their lengths arrive as 1 and 0.5 with no threshold
    // scaling, and the bounds can be tested exactly.
    const Verb none{}, key{1, false}, half{0.5, false};
    struct Case {
        const char* what;
        Verb l, r, u, d;
        std::vector<RValue> bounds;  // start, end, minimum, maximum
        bool inside;
    };
    // The start angle belongs to the sector and the end does not, so neighbouring sectors never
    // share a direction. A start above the end wraps through 0: 315 to 45 holds 0 but not 90.
    // Negative angles are accepted, and down, at 270, is inside -90 to 0. The distance must be
    // above the minimum and may equal the maximum.
    const Case cases[] = {
        {"any push with the defaults", none, key, none, none, {}, true},
        {"nothing pushed", none, none, none, none, {}, false},
        {"up within 45 to 135", none, none, key, none, {RValue(45), RValue(135)}, true},
        {"right outside 45 to 135", none, key, none, none, {RValue(45), RValue(135)}, false},
        {"right within 315 to 45", none, key, none, none, {RValue(315), RValue(45)}, true},
        {"up outside 315 to 45", none, none, key, none, {RValue(315), RValue(45)}, false},
        {"the start is included", none, key, none, none, {RValue(0), RValue(90)}, true},
        {"the end is excluded", none, none, key, none, {RValue(0), RValue(90)}, false},
        {"down within -90 to 0", none, none, none, key, {RValue(-90), RValue(0)}, true},
        {"left outside -90 to 0", key, none, none, none, {RValue(-90), RValue(0)}, false},
        {"at the minimum: outside", none, half, none, none, {RValue(0), RValue(360), RValue(0.5)}, false},
        {"at the maximum: inside", none, half, none, none, {RValue(0), RValue(360), RValue(0), RValue(0.5)}, true},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args{str("left"), str("right"), str("up"), str("down")};
        // Bounds that a case leaves out are passed as undefined, which selects the script's
        // defaults and keeps the player struct in its place after the four of them.
        for (size_t i = 0; i < 4; ++i) args.push_back(i < c.bounds.size() ? c.bounds[i] : undefined());
        args.push_back(Make(c.l, c.r, c.u, c.d));
        EXPECT_EQ(Check("input_radial_sector", args), c.inside) << c.what;
    }
}

TEST_F(FourVerbs, QuickTwoDimensionalTaps) {
    const Verb none{};
    struct Case {
        const char* what;
        Verb l, r;
        bool quick;
    };
    // A flick needs a length past 0.9 now, no such length one tick back, and either a rest below
    // 0.3 within the three earlier ticks or a move across from the other side. History 0.8, 0.5,
    // 0.2 passes through its last entry; 0.8, 0.6, 0.5 does not. From the opposite side, x runs
    // 0.5, 0.5, -0.5, 0.95: never below 0.3 in length, yet quick.
    const Case cases[] = {
        {"from rest", none, {0.95, true, 0.3, 0.9, {0, 0, 0}}, true},
        {"already out one tick back", none, {0.95, true, 0.3, 0.9, {0.95, 0, 0}}, false},
        {"never below the inner threshold", none, {0.95, true, 0.3, 0.9, {0.8, 0.6, 0.5}}, false},
        {"below it three ticks back", none, {0.95, true, 0.3, 0.9, {0.8, 0.5, 0.2}}, true},
        {"from the opposite side", {0, true, 0.3, 0.9, {0.5}}, {0.95, true, 0.3, 0.9, {0, 0.5, 0.5}}, true},
        {"the opposite side already out", {0, true, 0.3, 0.9, {1}}, {0.95, true, 0.3, 0.9, {0, 0, 0}}, false},
        {"not out yet", none, {0.85, true, 0.3, 0.9, {0, 0, 0}}, false},
        {"a key", none, {1, false, 0.3, 0.9, {0, 0, 0}}, false},
        {"nothing pushed", none, none, false},
        {"inactive", none, {0.95, true, 0.3, 0.9, {0, 0, 0}, true}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check("input_check_quick_pressed_2d", Args(Make(c.l, c.r, none, none))), c.quick) << c.what;
}

TEST_F(FourVerbs, PlayersAndVerbsOfTheFourVerbScripts) {
    const std::string tooLarge =
        "Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players";
    const struct {
        // The first row has two unknown names and the error mentions the left one, so the verbs
        // are checked in argument order. Here too -3 is no name for all verbs.
        std::vector<RValue> args;
        std::string message;
    } cases[] = {
        {{str("nope"), str("right"), str("up"), str("nope2")}, "Left verb not recognised (nope)"},
        {{str("left"), str("right"), str("up"), str("nope")}, "Down verb not recognised (nope)"},
        {{str("left"), RValue(-3), str("up"), str("down")}, "Right verb not recognised (-3)"},
        {{str("left"), str("right"), str("up"), str("down"), RValue(4)}, tooLarge},
        {{str("left"), str("right"), str("up"), str("down"), RValue(-1)}, "Invalid player index provided (-1)"},
    };
    // Both scripts must refuse the same arguments with the same words.
    for (const char* script : {"input_xy", "input_check_quick_pressed_2d"})
        for (const auto& c : cases) EXPECT_EQ(ErrorOfScript(script, c.args), LibraryError(c.message)) << script;
    // A struct is the player itself, whatever index it holds.
    const RValue made = Make({}, {1, false}, {}, {});
    // An index of 9 would be too large if it were looked up; the result of 1 shows that the struct
    // given is used directly.
    Set(h, made, "__index", RValue(9));
    EXPECT_EQ(static_cast<double>(h.Member(Script("input_xy", Args(made)), "x")), 1);
}

// ---- chords ----

TEST_F(VerbFeatures, ChordsHoldWhenTheirVerbsComeTogether) {
    struct Case {
        const char* what;
        // The number of ticks that may lie between the first verb's press and the last one's.
        // Undefined takes the default, which still accepts a gap of 4.
        RValue window;
        std::vector<const char*> verbs;
        std::string jump, attack;
        std::string held, pressed;
        // Runs after the checks of its tick, so what it changes is first met by the next tick.
        std::function<void(size_t)> during = nullptr;
    };
    // With window 4, attack joining jump on tick 4 completes the chord, and on tick 5 it misses
    // for good, even though both are held afterwards. Once a verb is let go on tick 3, its return
    // on 4 does not revive the chord: both must be up first, as on 8 to 11, before 12 can start it
    // again. A chord without verbs never holds.
    const std::vector<Case> cases = {
        {"second verb on the last frame of the window",
         undefined(),
         {"jump", "attack"},
         "xxxxxxx",
         "....xxx",
         "....xxx",
         "....x.."},
        {"second verb one frame late", RValue(4), {"jump", "attack"}, "xxxxxxxx", ".....xxx", "........", "........"},
        {"all on one frame", RValue(4), {"jump", "attack"}, "xxx", "xxx", "xxx", "x.."},
        {"a verb let go ends it until all are released",
         RValue(4),
         {"jump", "attack"},
         "xxxxxxxx....xxx",
         "xxx.xxxx....xxx",
         "xxx.........xxx",
         "x...........x.."},
        {"window 0: one frame apart", RValue(0), {"jump", "attack"}, "xxxx", ".xxx", "....", "...."},
        {"window 0: the same frame", RValue(0), {"jump", "attack"}, "xxxx", "xxxx", "xxxx", "x..."},
        {"no verbs", RValue(4), {}, "xxxx", "xxxx", "....", "...."},
        {"consumed and group-inactive verbs still count",
         RValue(4),
         {"jump", "attack"},
         "xxxxx",
         "..xxx",
         "..xxx",
         "..x..",
         [&](size_t tick) {
             if (tick == 0) Script("input_verb_consume", {str("jump")});
             if (tick == 0) Set(h, State("attack"), "__group_inactive", RValue(true));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new name because a chord name cannot be registered twice. The earlier
        // chords stay registered and are evaluated alongside the current one.
        const std::string name = "chord" + std::to_string(n++);
        std::vector<RValue> args{str(name.c_str()), c.window};
        for (const char* v : c.verbs) args.push_back(str(v));
        Script("input_chord_create", args);
        std::string held, pressed;
        Play({{"jump", c.jump}, {"attack", c.attack}}, [&](size_t tick) {
            held += Check("input_check", {str(name.c_str())}) ? 'x' : '.';
            pressed += Check("input_check_pressed", {str(name.c_str())}) ? 'x' : '.';
            if (c.during) c.during(tick);
        });
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(pressed, c.pressed);
        // Undoes what the last case's during step wrote, since the flag would otherwise outlive
        // its case. The two ticks after it release the verbs and let the chords come to rest.
        Set(h, State("attack"), "__group_inactive", RValue(false));
        Tick(2);
    }
    // Long holds of a chord, and its release.
    Script("input_chord_create", {str("long"), RValue(4), str("jump"), str("attack")});
    std::string longs;
    // A chord is timed like a basic verb: complete on tick 0, its long press comes on 11, and its
    // long release on 13, the first tick without the verbs.
    Play({{"jump", "xxxxxxxxxxxxx.."}, {"attack", "xxxxxxxxxxxxx.."}}, [&](size_t) {
        longs += Check("input_check_long_pressed", {str("long")})    ? 'p'
                 : Check("input_check_long_released", {str("long")}) ? 'r'
                                                                     : '.';
    });
    EXPECT_EQ(longs, "...........p.r.");
    // Every player has the chord; the default player has none.
    EXPECT_EQ(Text(h.Member(State("chord0", 3), "type")), "1");
    // The default player's states are read through their own dictionary here, as State reaches
    // numbered players only.
    EXPECT_EQ(h.Member(h.Member(h.Field("__default_player"), "__verb_state_dict"), "chord0").Kind(), KIND_UNDEFINED);
    // The names are kept in the order of creation, including the chord that has no verbs.
    EXPECT_EQ(Text(h.Field("__chord_verb_array")),
              "[ \"chord0\",\"chord1\",\"chord2\",\"chord3\",\"chord4\",\"chord5\",\"chord6\",\"chord7\",\"long\" ]");
}

// A chord left alone for a while is consumed between ticks: the next ticks still see it (its
// release, then a fresh press once its verbs come together). Likewise a consumed basic verb.
TEST_F(VerbFeatures, ChordsAtRestFollowConsuming) {
    Script("input_chord_create", {str("both"), RValue(4), str("jump"), str("attack")});
    // Five quiet ticks are more than the chord's window of 4, so no attempt is under way when it
    // is consumed.
    Tick(5);
    Script("input_verb_consume", {str("both")});
    std::string held, released;
    Play({{"jump", "..xxx"}, {"attack", "..xxx"}}, [&](size_t) {
        held += Check("input_check", {str("both")}) ? 'x' : '.';
        released += Truth(h.Member(State("both"), "release")) ? 'r' : '.';
    });
    // The chord returns on tick 2, when its two verbs are pressed together, because consuming
    // lasts only until the next press. The release is recorded on tick 0 although the chord was
    // not held.
    EXPECT_EQ(held, "..xxx");
    EXPECT_EQ(released, "r....");
    // A basic verb consumed while the chords rest is held again without a press: its hold still
    // starts the attempt, which a second verb one frame later misses.
    Script("input_chord_create", {str("quick"), RValue(0), str("jump"), str("attack")});
    Tick(5);
    Script("input_verb_consume", {str("jump")});
    std::string quick;
    // Jump starts on tick 0 and attack on tick 1. With window 0 that is one tick too late, and
    // holding both until the end does not help.
    Play({{"jump", "xxxx"}, {"attack", ".xxx"}},
         [&](size_t) { quick += Check("input_check", {str("quick")}) ? 'x' : '.'; });
    EXPECT_EQ(quick, "....");
}

TEST_F(VerbFeatures, ChordsRefusedBeforeAnythingIsRegistered) {
    // A chord of a single basic verb is allowed. It is made first so that the cases below can
    // collide with its name and try to use it as a part.
    Script("input_chord_create", {str("dup"), RValue(4), str("jump")});
    const struct {
        std::vector<RValue> args;
        std::string message;
    } cases[] = {
        {{str("jump"), RValue(4), str("attack")}, "A basic verb named \"jump\" already exists"},
        {{str("dup"), RValue(4), str("attack")}, "A chord named \"dup\" already exists"},
        {{str("bad"), RValue(4), str("jump"), str("nope")}, "Verb \"nope\" not recognised"},
        {{str("bad"), RValue(4), str("dup")},
         "\"dup\" is a chord verb. Verbs passed to this function must be basic verb"},
        {{str("bad"), str("soon"), str("jump")}, "Chord \"bad\" window must be a number (was soon)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOfScript("input_chord_create", c.args), LibraryError(c.message));
    // Three places could keep a trace of a refused chord: the list of chords, the players' states
    // and the dictionary of all verbs. "bad" must be in none of them, even when its first verb was
    // valid and the failure came at a later one.
    EXPECT_EQ(Text(h.Field("__chord_verb_array")), "[ \"dup\" ]");
    EXPECT_EQ(State("bad").Kind(), KIND_UNDEFINED);
    EXPECT_FALSE(Truth(h.CallBuiltin("variable_struct_exists", {h.Field("__all_verb_dict"), str("bad")})));
    Tick(3);  // the library's ticks evaluate the chords that were made
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
    // The refused name is still unknown to the checks.
    EXPECT_EQ(ErrorOfScript("input_check", {str("bad")}), LibraryError("Verb not recognised (bad)"));
}

// ---- verb groups ----

class VerbGroups : public VerbFeatures {
protected:
    // Static because Table is a plain function without captures and needs somewhere to find the
    // current test's value.
    static inline RValue s_table;
    static void Table(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { result = s_table; }
    void TearDown() override { s_table = undefined(); }  // before the game that made it ends

    // Reads a table in place of the game's empty one, as start-up does.
    std::string UseTable(const char* json) {
        // The text is parsed in the running game, so the table is made of the runtime's own
        // structs and arrays.
        s_table = inputtest::Json(h, json);
        h.CallBuiltin("variable_global_set", {str("__input_config_verb_groups"), MethodOf(Table)});
        // The dictionary must be emptied before each table. Otherwise a verb taken by an earlier
        // table, such as "jump" in the tests of bad tables, would be reported as already having a
        // group.
        Set(h, h.State(), "__verb_to_group_dict", zsc::NewStruct());
        std::string error;
        // An error is returned instead of failing the test, so good tables assert an empty string
        // and bad ones compare the message.
        Script("__input_finalize_verb_groups", {}, &error);
        return error;
    }
};

TEST_F(VerbGroups, TheGameDefinesNone) {
    EXPECT_EQ(Text(Script("input_verb_groups_get", {})), "[  ]");
    // A known verb without a group gives undefined, while an unknown verb raises an error, as the
    // last check of this test shows.
    EXPECT_EQ(Script("input_verb_get_group", {str("jump")}).Kind(), KIND_UNDEFINED);
    const std::string missing =
        LibraryError("Verb group \"x\" doesn't exist\nPlease make sure it has been defined in __input_config_verbs()");
    EXPECT_EQ(ErrorOfScript("input_verb_group_active", {str("x"), RValue(false)}), missing);
    EXPECT_EQ(ErrorOfScript("input_verb_group_is_active", {str("x")}), missing);
    EXPECT_EQ(ErrorOfScript("input_verb_group_get_verbs", {str("x")}), missing);
    EXPECT_EQ(ErrorOfScript("input_verb_get_group", {str("nope")}), LibraryError("Verb \"nope\" not recognised"));
}

TEST_F(VerbGroups, SwitchingGroupsOffAndOn) {
    ASSERT_EQ(UseTable(R"({"actions":["jump","attack"],"moves":["left","right"]})"), "");
    EXPECT_EQ(Text(Script("input_verb_get_group", {str("attack")})), "actions");
    // Groups start out active for every player, and the default player holds the same state.
    EXPECT_TRUE(Check("input_verb_group_is_active", {str("moves"), RValue(3)}));
    EXPECT_TRUE(Truth(h.Member(h.Member(h.Field("__default_player"), "__verb_group_state_dict"), "moves")));

    h.KeyDown(vk_z);
    Tick();
    Script("input_verb_group_active", {str("actions"), RValue(false)});
    // Asked before any tick has run: switching the group off silences the verb at once.
    EXPECT_FALSE(Check("input_check", {str("jump")}));
    EXPECT_FALSE(Check("input_verb_group_is_active", {str("actions")}));
    EXPECT_TRUE(Check("input_verb_group_is_active", {str("actions"), RValue(1)}));  // per player
    Tick();
    EXPECT_FALSE(Check("input_check", {str("jump")}));
    // The state still follows the key and records the hold; it is the checks that answer false
    // while the group is off.
    EXPECT_TRUE(Truth(h.Member(State("jump"), "held")));
    // A second deactivation changes nothing: the verb let go stays let go.
    Script("input_verb_group_active", {str("actions"), RValue(false)});
    EXPECT_TRUE(Truth(h.Member(State("jump"), "previous_held")));
    h.KeyUp(vk_z);
    Tick();
    // The group is already off, so this call must not write to the verb's state: previous_held was
    // true with the key down before and stays false now that the key is up.
    Script("input_verb_group_active", {str("actions"), RValue(false)});
    EXPECT_FALSE(Truth(h.Member(State("jump"), "previous_held")));
    // Held through the reactivation: no new press.
    h.KeyDown(vk_z);
    // The key goes down while the group is off. When the group comes back the verb is held, but
    // the press happened earlier and must not be reported as new.
    Tick();
    Script("input_verb_group_active", {str("actions"), RValue(true)});
    Tick();
    EXPECT_TRUE(Check("input_check", {str("jump")}));
    EXPECT_FALSE(Check("input_check_pressed", {str("jump")}));

    // An exclusive activation of the active group still switches the others off.
    Script("input_verb_group_active", {str("actions"), RValue(true), RValue(0), RValue(true)});
    // Even though "actions" was active already, the exclusive flag still has to be applied to the
    // other groups, and the change must reach the states of their verbs, for this player alone.
    EXPECT_FALSE(Check("input_verb_group_is_active", {str("moves")}));
    EXPECT_TRUE(Check("input_verb_group_is_active", {str("actions")}));
    EXPECT_TRUE(Truth(h.Member(State("right"), "__inactive")));
    EXPECT_FALSE(Truth(h.Member(State("right", 1), "__inactive")));

    // The group's array is the table's own: what is added to it joins the group.
    h.CallBuiltin("array_push", {Script("input_verb_group_get_verbs", {str("moves")}), str("up")});
    // "up" was in neither group when the table was read. Pushing it onto the returned array is
    // enough for the next switch to include it, so callers should treat that array as shared.
    Script("input_verb_group_active", {str("moves"), RValue(false), RValue(2)});
    EXPECT_TRUE(Truth(h.Member(State("up", 2), "__inactive")));
    EXPECT_FALSE(Truth(h.Member(State("down", 2), "__inactive")));

    const std::string tooLarge =
        "Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players";
    EXPECT_EQ(ErrorOfScript("input_verb_group_is_active", {str("moves"), RValue(4)}), LibraryError(tooLarge));
    EXPECT_EQ(ErrorOfScript("input_verb_group_active", {str("moves"), RValue(true), RValue(-1)}),
              LibraryError("Invalid player index provided (-1)"));
    EXPECT_EQ(ErrorOfScript("input_verb_get_group", {str("chorded")}), LibraryError("Verb \"chorded\" not recognised"));
}

TEST_F(VerbGroups, BadTablesStopStartUp) {
    // The groups are walked in the struct's own order (the names' hashing order): the one walked
    // second meets the verb the first took.
    const char* twoGroups = R"({"a":["jump"],"b":["attack","jump"]})";
    // Parses the same text separately and asks the runtime for the order of the names, so the
    // expected message does not depend on how they happen to hash.
    const RValue names =
        h.CallBuiltin("variable_struct_get_names", {h.CallBuiltin("json_parse", {str(twoGroups)})});
    const std::string second = inputtest::Text(h.CallBuiltin("array_get", {names, RValue(1)}));
    ASSERT_TRUE(second == "a" || second == "b") << second;
    const struct {
        // A verb may belong to one group at most, and naming it twice within a single group breaks
        // that rule as well. Unknown verbs and a table that is not a struct are refused too.
        const char* json;
        std::string message;
    } cases[] = {
        {twoGroups, "Verb \"jump\" already has a group (" + second + ")"},
        {R"({"a":["jump","jump"]})", "Verb \"jump\" already has a group (a)"},
        {R"({"a":["leap"]})",
         "Verb \"leap\" doesn't exist\nPlease check __input_config_verb_groups() matches "
         "__input_config_verbs()"},
        {"[1]",
         "__input_config_verb_groups() must contain a struct (was array)\nDocumentation on "
         "__input_config_verb_groups() can be found offline in __input_config_verbs()\nOnline documentation "
         "can be found at docs/input.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(UseTable(c.json), LibraryError(c.message)) << c.json;
}

// A menu that consumes jump, or switches its group off, must not see a double press or a long
// hold of a moment ago through a buffer: the quiet verb answers false to all six, buffered or not.
TEST_F(VerbGroups, QuietVerbsAnswerNoLongOrDoublePressEvenThroughABuffer) {
    // Only attack is in a group, so the two verbs are silenced by different means: jump by
    // consuming it, attack by switching its group off.
    ASSERT_EQ(UseTable(R"({"actions":["attack"]})"), "");
    const char* scripts[] = {"input_check_long",   "input_check_long_pressed",   "input_check_long_released",
                             "input_check_double", "input_check_double_pressed", "input_check_double_released"};
    // Pressed on 0 and again on 11 (a double press), held into a long hold, let go on 24.
    const std::string presses = "x.........." + std::string(13, 'x') + "..";
    // The second press on 11 is a double press, the hold becomes long on 22, and the release falls
    // on 24. The run ends on tick 25, so a buffer of 30 reaches back over all of it.
    Play({{"jump", presses}, {"attack", presses}}, [](size_t) {});
    const auto seen = [&](const char* verb, double buffer) {
        std::string out;
        for (const char* s : scripts) out += Check(s, {str(verb), RValue(0), RValue(buffer)}) ? 'x' : '.';
        return out;
    };
    // Both verbs must answer yes to all six checks first; otherwise the silence tested below would
    // prove nothing.
    ASSERT_EQ(seen("jump", 30), "xxxxxx");
    ASSERT_EQ(seen("attack", 30), "xxxxxx");
    Script("input_verb_consume", {str("jump")});
    Script("input_verb_group_active", {str("actions"), RValue(false)});
    // Checked straight after the calls and again one tick later, because the silence must neither
    // wait for a tick nor wear off with one.
    for (int tick = 0; tick < 2; ++tick) {
        for (const char* verb : {"jump", "attack"}) {
            EXPECT_EQ(seen(verb, 30), "......") << verb << " on tick " << tick;
            EXPECT_EQ(seen(verb, 0), "......") << verb << " on tick " << tick;
        }
        Tick();
    }
    // The group switched on again: its verb's states of a moment ago read through the buffer.
    Script("input_verb_group_active", {str("actions"), RValue(true)});
    Tick();
    // Switching the group off hid the remembered times without erasing them. Three ticks after the
    // run, all six moments are still within the 30 ticks of the buffer.
    EXPECT_EQ(seen("attack", 30), "xxxxxx");
}

// ---- accessibility ----

TEST_F(VerbGroups, HoldToToggle) {
    ASSERT_EQ(UseTable(R"({"actions":["jump"]})"), "");
    // The mode is set for the verb and also globally; the getters below confirm that each verb has
    // a setting of its own.
    Script("input_accessibility_verb_toggle_set", {str("jump"), RValue(true)});
    Script("input_accessibility_global_toggle_set", {RValue(1)});
    const RValue stored = Script("input_accessibility_global_toggle_get", {});
    EXPECT_EQ(stored.Kind(), KIND_REAL);  // stored as given: 1, not true
    EXPECT_EQ(static_cast<double>(stored), 1);
    EXPECT_TRUE(Check("input_accessibility_verb_toggle_get", {str("jump")}));
    EXPECT_FALSE(Check("input_accessibility_verb_toggle_get", {str("attack")}));

    std::string held;
    // Pushed on 0, let go on 5; pushed again on 8.
    Play({{"jump", "xxxxx...xxx.."}}, [&](size_t) { held += Check("input_check", {str("jump")}) ? 'x' : '.'; });
    // The push on 0 latches the verb on, and it stays held through 5 to 7 with the button up. The
    // push on 8 flips the latch off, so the button being down until 10 no longer holds the verb.
    EXPECT_EQ(held, "xxxxxxxx.....");
    // Analogue: a rise from below 0.1 flips the latch, one from 0.1 does not.
    held.clear();
    Play({{"jump", "x", 0.05, true}}, [&](size_t) {});
    Play({{"jump", "x", 0.5, true}}, [&](size_t) { held += Check("input_check", {str("jump")}) ? 'x' : '.'; });
    Play({{"jump", "x", 0.1, true}}, [&](size_t) {});
    Play({{"jump", "x", 0.5, true}}, [&](size_t) { held += Check("input_check", {str("jump")}) ? 'x' : '.'; });
    // The second character is 'x' because the latch was left alone. A rise from 0.1 that flipped
    // it would have switched the verb off and given '.'.
    EXPECT_EQ(held, "xx");
    // Its group switched off drops the latch.
    Script("input_verb_group_active", {str("actions"), RValue(false)});
    Script("input_verb_group_active", {str("actions"), RValue(true)});
    // The group is on again and no button is down. A latch that had survived the switch would show
    // up here as a held verb.
    Tick(2);
    EXPECT_FALSE(Check("input_check", {str("jump")}));

    Script("input_accessibility_verb_toggle_set", {zsc::NewArray({str("attack"), str("menu")}), RValue(true)});
    EXPECT_TRUE(Check("input_accessibility_verb_toggle_get", {str("menu")}));
    // Leaving out the state switches the mode off for the verb.
    Script("input_accessibility_verb_toggle_set", {str("menu")});
    EXPECT_FALSE(Check("input_accessibility_verb_toggle_get", {str("menu")}));
    Script("input_chord_create", {str("both"), RValue(4), str("jump"), str("attack")});
    EXPECT_EQ(
        ErrorOfScript("input_accessibility_verb_toggle_set", {zsc::NewArray({str("use"), str("both")}), RValue(1)}),
        LibraryError("\"both\" is a chord verb. Verbs passed to this function must be basic verb"));
    // The array is applied element by element, so "use" has already been changed when the chord
    // after it raises the error.
    EXPECT_TRUE(Check("input_accessibility_verb_toggle_get", {str("use")}));
    EXPECT_EQ(ErrorOfScript("input_accessibility_verb_cooldown_get", {str("nope")}),
              LibraryError("Verb \"nope\" not recognised"));
}

TEST_F(VerbFeatures, CooldownAfterARelease) {
    // Set for the verb and globally, like the toggle mode.
    Script("input_accessibility_verb_cooldown_set", {str("jump"), RValue(true)});
    Script("input_accessibility_global_cooldown_set", {RValue(true)});
    EXPECT_TRUE(Check("input_accessibility_global_cooldown_get", {}));
    EXPECT_TRUE(Check("input_accessibility_verb_cooldown_get", {str("jump")}));
    // Held until its release on R (tick 35); pushed on R + 10 and let go; pushed again from R + 25.
    std::string presses(35, 'x');
    // Held on ticks 0 to 34, so R = 35. The short push falls on 45 to 47, and the last one starts
    // on 60 and runs to 69, crossing R + 30 = 65 while the button is down.
    presses += std::string(10, '.') + "xxx" + std::string(12, '.') + std::string(10, 'x');
    double release = -1;
    std::string held, pressed;
    Play({{"jump", presses}}, [&](size_t tick) {
        if (tick == 35) release = Now();
        // Recording starts on R itself, so position n in either string is R + n, and there are 35
        // positions up to tick 69.
        if (tick >= 35) {
            held += Check("input_check", {str("jump")}) ? 'x' : '.';
            pressed += Check("input_check_pressed", {str("jump")}) ? 'x' : '.';
        }
    });
    // The push on R + 10 and its end leave release_time as it was. Had that push counted, the wait
    // would have started over and outlasted this run.
    EXPECT_EQ(static_cast<double>(h.Member(State("jump"), "release_time")), release);
    // Silent until R + 30, held and pressed on R + 30.
    EXPECT_EQ(held, std::string(30, '.') + std::string(5, 'x'));
    // The press is reported when the wait ends, five ticks after the button really went down, so a
    // push begun during the cooldown is delayed and not lost.
    EXPECT_EQ(pressed, std::string(30, '.') + "x....");
}

}  // namespace verb_features_test
