// Rebinding scans on the runner's frame loop: keys, mouse and wheel as SDL events, pads as SDL
// virtual controllers, the time-out on the harness's clock; the failures and their codes, the
// search of each kind of device, the scan parameters, and the debug dumps of active input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "input/player_test_support.h"

namespace binding_scan_test {

using inputtest::InputHarness;
using inputtest::LibraryError;
using inputtest::MethodOf;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// Letter keys are numbered by their upper-case character code, so 65 is A. The expected texts rely
// on this: a search that finds vk_a reads "key 65 A".
constexpr int vk_backspace = 8, vk_alt = 18, vk_a = 65, vk_b = 66, vk_x = 88, vk_z = 90;
constexpr int kButtonA = 12;  // the standard layout's bit of A
constexpr double gp_face1 = 32769, gp_axislh = 32785, gp_shoulderlb = 32775;

// What the callbacks saw: the bindings found (as "type value label"), the failure codes, and
// whether a scan was in progress inside the callback.
std::vector<std::string> s_found, s_failed;
// One entry per callback call, from Found and Failed alike, in call order. Each test compares the
// whole vector, so a callback that ran twice would show up as an extra element.
std::vector<bool> s_inProgress;
// The callbacks are plain functions with no user data, so they reach the running test's harness
// through this pointer. SetUp points it at the fixture's own harness, and it must not be used
// after that fixture is gone.
InputHarness* s_harness = nullptr;
// When true, Found starts another scan from inside the success callback. It stays true until the
// next SetUp, so every later find in the same test restarts too.
bool s_restart = false;

std::string Text(const RValue& v) { return inputtest::Text(*s_harness, v); }

// Success callback. The binding comes as argument 0, and its type, value and label are read by
// member name and joined with spaces, as in "key 88 X". A call without arguments works on
// undefined instead of reading past argv.
void Found(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
    const RValue b = argc > 0 ? *argv[0] : undefined();
    s_found.push_back(Text(s_harness->Member(b, "type")) + " " + Text(s_harness->Member(b, "value")) + " " +
                      Text(s_harness->Member(b, "__label")));
    // Must be asked before the restart below, otherwise the answer would describe the new scan and
    // not the one that has just ended.
    s_inProgress.push_back(static_cast<bool>(s_harness->CallScript("input_binding_scan_in_progress")));
    // Passes the success callback alone, so a restarted scan has no failure callback and cannot
    // add to s_failed.
    if (s_restart) s_harness->CallScript("input_binding_scan_start", {MethodOf(Found)});
    RValue_SetUndefined(&r);
}
// Failure callback. The code is kept as text, for example "-20", and "none" marks a call that
// brought no code, which keeps it apart from a real one.
void Failed(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
    s_failed.push_back(argc > 0 ? Text(*argv[0]) : "none");
    s_inProgress.push_back(static_cast<bool>(s_harness->CallScript("input_binding_scan_in_progress")));
    RValue_SetUndefined(&r);
}

class BindingScan : public PlayerTest {
protected:
    // The base fixture must be set up before the harness is touched. The statics outlive a single
    // test, so they are emptied here. The closing Lines() discards what start-up and the source
    // assignment logged, so that a test sees just its own lines.
    void SetUp() override {
        PlayerTest::SetUp();
        s_harness = &h;
        s_found.clear();
        s_failed.clear();
        s_inProgress.clear();
        s_restart = false;
        h.Step(2);
        Give(h.Field("__source_keyboard"));
        Lines();
    }
    // Makes the source the player's source and checks that the library raised no error. The ASSERT
    // leaves this helper but not the calling test, which would carry on after a failure here.
    void Give(const RValue& source, int player = 0) {
        std::string error;
        h.CallScript("input_source_set", {source, RValue(player)}, &error);
        ASSERT_EQ(error, "");
    }
    // Starting does not advance a frame. The state is 1 straight after it, and conditions such as
    // a missing source are reported on the following step.
    void Start(int player = 0) {
        h.CallScript("input_binding_scan_start", {MethodOf(Found), MethodOf(Failed), RValue(player)});
    }
    // The scan's state as the tests see it: 0 when no scan runs, 1 while waiting for held inputs
    // to be let go, 2 while listening for a new one. A normal scan goes 0, 1, 2 and back to 0.
    double State(int player = 0) { return static_cast<double>(h.Member(Player(player), "__rebind_state")); }
    // A pad discovered and past its warm-up, in slot 0.
    int32_t WarmPad() {
        // This is the virtual controller's id, needed by PadButton and PadAxis. It is not the
        // library's slot, which is what Pad() and the script calls take.
        const int32_t pad = h.AttachPad();
        while (static_cast<double>(h.Field("__frame")) < 12 && h.Running()) h.Step();
        // AddTime counts in microseconds, so this is 0.3 seconds. The step after it is needed for
        // the library to notice the new time.
        h.AddTime(300000);
        h.Step();
        return pad;
    }
    // The binding the source's search finds now ("type value label", or "none").
    std::string Search(const RValue& source, const RValue& ignore = undefined(), const RValue& allow = undefined()) {
        // Asks the source directly, with no scan running, so state, callbacks and time-out play no
        // part. For both filters undefined means no restriction, whereas an empty allow struct
        // permits nothing. The result reflects the input of the last step, so call h.Step() after
        // changing a key or button.
        const RValue b = Call(source, "__scan_for_binding", {RValue(0), RValue(false), ignore, allow});
        if (b.Kind() == KIND_UNDEFINED) return "none";
        return Text(h.Member(b, "type")) + " " + Text(h.Member(b, "value")) + " " + Text(h.Member(b, "__label"));
    }
    // The labels of a debug dump.
    std::vector<std::string> Labels(const RValue& array) {
        std::vector<std::string> out;
        for (int i = 0; i < Length(array); ++i) out.push_back(Text(h.Member(At(array, i), "__label")));
        return out;
    }
    // The source object exists for a slot without a connected pad as well, which the tests using
    // slots 1, 3 and 5 rely on.
    RValue Pad(int slot) { return At(h.Field("__source_gamepad"), slot); }
    // A filter set of one key.
    RValue Set1(const char* key) {
        // The scan looks inputs up by member name, so a numeric input is given as its decimal
        // text: key A is "65", the right mouse button "2".
        const RValue s = zsc::NewStruct();
        Set(h, s, key, RValue(true));
        return s;
    }
};

// Held at the start, let go, then a new key: found on the tick of its press.
TEST_F(BindingScan, AKeyPressedAfterReleaseBecomesTheBinding) {
    // Z goes down before the scan starts, so it counts as already held and cannot become the
    // binding. It keeps the scan in state 1 for as long as it is down.
    h.KeyDown(vk_z);
    h.Step();
    Lines();
    Start();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Binding scan started for player 0"}));
    h.Step(3);
    EXPECT_EQ(State(), 1);
    h.KeyUp(vk_z);
    // One tick is enough to see the release and move from state 1 to 2. The idle step that follows
    // shows that listening with nothing pressed finds nothing.
    h.Step();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Now scanning for a new binding from player 0"}));
    EXPECT_EQ(State(), 2);
    h.Step();
    EXPECT_TRUE(s_found.empty());
    h.KeyDown(vk_x);
    h.Step();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Binding found for player 0: \"X\""}));
    EXPECT_EQ(s_found, (std::vector<std::string>{"key 88 X"}));
    // False inside the callback means the scan is closed before the callback is called, which is
    // what lets a callback start the next one.
    EXPECT_EQ(s_inProgress, (std::vector<bool>{false}));
    EXPECT_TRUE(s_failed.empty());
    EXPECT_EQ(State(), 0);
}

TEST_F(BindingScan, ACallbackMayStartTheNextScan) {
    s_restart = true;
    Start();
    // Nothing is held, so this one step takes the scan from waiting to listening. Without it,
    // backspace would be down while the scan still waits for a release.
    h.Step();
    h.KeyDown(vk_backspace);
    h.Step();
    EXPECT_EQ(s_found, (std::vector<std::string>{"key 8 backspace"}));
    // State 1 shows that the scan started inside the callback survives the end of the old one. A
    // reset to 0 after the callback would wipe it out.
    EXPECT_EQ(State(), 1);
}

TEST_F(BindingScan, AScriptIndexIsACallback) {
    // The library's own trace script serves as the callback here, looked up by name to get its
    // index. It logs its argument, so the last expected line, a bare "X", is the binding handed to
    // it.
    const RValue trace = h.CallBuiltin("asset_get_index", {str("__input_trace")});
    ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("script_exists", {trace}))) << Text(trace);
    h.CallScript("input_binding_scan_start", {trace, trace});
    h.Step();
    h.KeyDown(vk_x);
    h.Step();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Binding scan started for player 0",
                                                 "Now scanning for a new binding from player 0",
                                                 "Binding found for player 0: \"X\"", "X"}));
    std::string error;
    h.CallScript("input_binding_scan_start", {str("x")}, &error);
    EXPECT_EQ(error, LibraryError("Binding scan success callback set to an illegal value (typeof=string)"));
    error.clear();
    // The success callback is valid this time, so the check gets as far as the failure callback.
    // The final state of 0 shows that neither refused call left a scan running.
    h.CallScript("input_binding_scan_start", {trace, zsc::NewArray()}, &error);
    EXPECT_EQ(error, LibraryError("Binding scan failure callback set to an illegal value (typeof=array)"));
    EXPECT_EQ(State(), 0);
}

TEST_F(BindingScan, FailuresWithTheirCodes) {
    // One way for a scan to fail: setup puts player 0 into the condition, line is the first
    // message logged on the next step, and code is the text the failure callback receives.
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string line;
        std::string code;
    };
    const Case cases[] = {
        {"touch",
         [&] {
             // Touch is pushed straight into the player's array next to the keyboard. The filter
             // is made empty as well, so the expected -10 also proves that touch is checked before
             // the empty filter, which would give -15.
             h.CallBuiltin("array_push", {h.Member(Player(0), "__source_array"), h.Field("__source_touch")});
             h.CallScript("input_binding_scan_params_set", {undefined(), undefined(), zsc::NewArray()});
         },
         "Binding scan failed: Player 0 is using INPUT_TOUCH which cannot be rebound", "-10"},
        {"no source", [&] { h.CallScript("input_source_clear", {RValue(0)}); },
         "Binding scan failed: Source array for player 0 is empty (the player has no source assigned)", "-10"},
        {"empty filter", [&] { h.CallScript("input_binding_scan_params_set", {undefined(), undefined(), zsc::NewArray()}); },
         "Binding scan failed: Source filter array for player 0 is empty (no sources are permitted)", "-15"},
        {"ghost", [&] { Set(h, Player(0), "__ghost", RValue(true)); }, "Binding scan failed: Player 0 is a ghost", "-15"},
        {"disconnected",
         [&] {
             // The array has to be emptied first, as the keyboard would still count as a source.
             // Slot 5 has no pad attached, so the player has a source, passes the -10 check for an
             // empty array, and fails as disconnected.
             h.CallScript("input_source_clear", {RValue(0)});
             h.CallBuiltin("array_push", {h.Member(Player(0), "__source_array"), Pad(5)});
         },
         "Binding scan failed: Player 0 disconnected", "-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_failed.clear();
        c.setup();
        Start();
        // Drops the "started" line, so that the failure message is the first one collected after
        // the step.
        Lines();
        h.Step();
        std::vector<std::string> lines = Lines();
        // The minimum matters: resize with a plain 2 would pad a shorter list with empty strings,
        // whereas this can only cut.
        lines.resize(std::min<size_t>(lines.size(), 2));  // a ghost's hot-swap warns after
        EXPECT_EQ(lines, (std::vector<std::string>{c.line, "Binding scan for player 0 failed (error=" + c.code + ")"}));
        EXPECT_EQ(s_failed, (std::vector<std::string>{c.code}));
        EXPECT_EQ(State(), 0);
        // The filter outlives the scan; then everything is put back.
        if (std::string(c.name) == "empty filter") {
            EXPECT_EQ(Text(h.Member(h.CallScript("input_binding_scan_params_get"), "source_filter")), "[  ]");
        }
        h.CallScript("input_binding_scan_params_clear");
        // The cases share one player, so the filter, ghost flag and source are restored in each
        // round. The step and the Lines() call after it keep messages caused by the restoring out
        // of the next case.
        Set(h, Player(0), "__ghost", RValue(false));
        Give(h.Field("__source_keyboard"));
        h.Step();
        Lines();
    }
    EXPECT_TRUE(s_found.empty());
}

TEST_F(BindingScan, ASourceAddedDuringAScanFailsIt) {
    Start();
    h.Step();
    Lines();
    // The failure is reported during this call. No step follows it before the checks, so the
    // callback has run by the time input_source_add returns.
    h.CallScript("input_source_add", {Pad(3), RValue(0)});
    EXPECT_EQ(s_failed, (std::vector<std::string>{"-11"}));
    EXPECT_EQ(Lines().front(), "Binding scan for player 0 failed (error=-11)");
    EXPECT_EQ(State(), 0);
}

// Keys held throughout: still waiting at exactly 10000 ms, failed on the first tick past.
TEST_F(BindingScan, TimeOutOnTheLibraryClock) {
    h.KeyDown(vk_z);
    h.Step();
    Start();
    const double start = static_cast<double>(h.Member(Player(0), "__rebind_start_time"));
    // AddTime takes microseconds: 10000 * 1000 is the full ten seconds, less one frame because the
    // next Step adds that frame itself. The clock then stands exactly 10000 ms after the start, as
    // the ASSERT confirms.
    h.AddTime(10000 * 1000 - InputHarness::kFrameMicros);
    h.Step();
    ASSERT_EQ(static_cast<double>(h.Field("__current_time")) - start, 10000);
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(s_failed.empty());
    Lines();
    // One more frame goes past the limit, so the comparison must be "greater than" and not "at
    // least". Z is still held, so waiting for a release is subject to the time-out too.
    h.Step();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Binding scan failed: Timed out", "Binding scan for player 0 failed (error=-20)"}));
    EXPECT_EQ(s_failed, (std::vector<std::string>{"-20"}));
}

TEST_F(BindingScan, AbortingEveryPlayer) {
    // With no scan running, an abort calls no failure callback.
    h.CallScript("input_binding_scan_abort");
    EXPECT_TRUE(s_failed.empty());
    Start(0);
    // Player 2 was given no source, but no step runs between the start and the abort, so that is
    // not reported and both scans end with -30.
    Start(2);
    Lines();
    // Here -3 addresses all players. The failures arrive in player order, and repeating the call
    // below adds none, because the aborted scans are no longer active.
    h.CallScript("input_binding_scan_abort", {RValue(-3)});
    EXPECT_EQ(s_failed, (std::vector<std::string>{"-30", "-30"}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Binding scan for player 0 failed (error=-30)",
                                                 "Binding scan for player 2 failed (error=-30)"}));
    EXPECT_EQ(s_inProgress, (std::vector<bool>{false, false}));
    h.CallScript("input_binding_scan_abort", {RValue(-3)});
    EXPECT_EQ(s_failed.size(), 2u);
}

// ---- The search of each device -----------------------------------------------------------------

TEST_F(BindingScan, KeyboardAndMouseSearch) {
    const RValue kbm = h.Field("__source_keyboard");
    h.KeyDown(vk_a);
    // Both a key and a button are down, which makes the order visible: the keyboard is searched
    // first and its key hides the button.
    h.MouseButton(2, true);
    h.Step();
    EXPECT_EQ(Search(kbm), "key 65 A");
    // An ignored key (or one the filter ignores) yields nothing from the keyboard: the mouse is tried.
    EXPECT_EQ(Search(kbm, Set1("65")), "mouse button 2 mouse button right");
    h.KeyUp(vk_a);
    // Alt is held but not offered as a binding, so the search falls through to the right button.
    h.KeyDown(vk_alt);
    h.Step();
    EXPECT_EQ(Search(kbm), "mouse button 2 mouse button right");
    // Only the allowed inputs; an empty allow set takes nothing.
    EXPECT_EQ(Search(kbm, undefined(), Set1("65")), "none");
    EXPECT_EQ(Search(kbm, undefined(), Set1("2")), "mouse button 2 mouse button right");
    EXPECT_EQ(Search(kbm, undefined(), zsc::NewStruct()), "none");
    h.KeyUp(vk_alt);
    h.MouseButton(2, false);
    h.Step();
    EXPECT_EQ(Search(kbm), "none");
    EXPECT_EQ(Search(h.Field("__source_touch")), "none");
    // The wheel is found while the mouse is blocked; a button is not.
    h.MouseButton(2, true);
    // The button is still found first while the mouse is free. No step separates the searches
    // below, so they read the same tick and the wheel movement stays visible to all of them.
    h.MouseWheel(1);
    h.Step();
    EXPECT_EQ(Search(kbm), "mouse button 2 mouse button right");
    Set(h, h.State(), "__window_focus_block_mouse", RValue(true));
    EXPECT_EQ(Search(kbm), "mouse wheel up undefined mouse wheel up");
    // The wheel has no number, hence the "undefined" in its text above, and a filter names it by
    // its type instead.
    EXPECT_EQ(Search(kbm, Set1("mouse wheel up")), "none");
}

TEST_F(BindingScan, GamepadSearch) {
    const int32_t pad = WarmPad();
    const RValue source = Pad(0);
    h.PadButton(pad, kButtonA, true);
    // The raw axis range is 32768 wide, so -29491 / 32768 is about -0.9. With A down as well, the
    // button is reported, since buttons are searched before axes.
    h.PadAxis(pad, 0, -29491);  // -0.9
    h.Step();
    EXPECT_EQ(Search(source), "gamepad button 32769 gamepad face south");
    h.PadButton(pad, kButtonA, false);
    h.Step();
    EXPECT_EQ(Search(source), "gamepad axis 32785 gamepad thumbstick l left");
    const RValue b = Call(source, "__scan_for_binding", {RValue(0), RValue(false), undefined(), undefined()});
    EXPECT_TRUE(static_cast<bool>(h.Member(b, "axis_negative")));
    EXPECT_EQ(h.Member(b, "__gamepad_index").Kind(), KIND_UNDEFINED);
    // An axis exactly at its player's threshold is not taken.
    const RValue reading = h.CallScript("input_gamepad_value", {RValue(0), RValue(gp_axislh)});
    // Takes the magnitude from what the library actually reads, not from 0.9, because the
    // conversion from the raw value is not exact. The threshold can then equal the reading to the
    // last bit: equal is refused, 0.001 lower is accepted.
    const double magnitude = -static_cast<double>(reading);
    h.CallScript("input_axis_threshold_set", {RValue(gp_axislh), RValue(magnitude), RValue(0.95)});
    EXPECT_EQ(Search(source), "none");
    h.CallScript("input_axis_threshold_set", {RValue(gp_axislh), RValue(magnitude - 0.001), RValue(0.95)});
    EXPECT_EQ(Search(source), "gamepad axis 32785 gamepad thumbstick l left");
    // In the multidevice mode the binding is tied to its pad.
    h.CallScript("input_source_mode_set", {RValue(4)});
    const RValue tied = Call(source, "__scan_for_binding", {RValue(0), RValue(false), undefined(), undefined()});
    EXPECT_EQ(Text(h.Member(tied, "__gamepad_index")), "0");
}

// The keyboard-and-mouse source and a pad, in that order, deliver on one tick: the pad wins.
TEST_F(BindingScan, TheLastSourceOfTheListWins) {
    const int32_t pad = WarmPad();
    h.CallScript("input_source_mode_set", {RValue(3)});
    // rfind with position 0 can match only at the start, so this is a prefix test. It pins the
    // order of the first two sources, on which the result depends, and leaves any further entries
    // open.
    ASSERT_EQ(Text(h.CallScript("input_source_get_array", {RValue(0)})).rfind("[ keyboard and mouse,gamepad 0", 0), 0u);
    Start();
    h.Step();
    EXPECT_EQ(State(), 2);
    h.KeyDown(vk_x);
    // Both presses happen before the same step, so neither comes earlier for the scan. The
    // callback still runs once, with a single binding.
    h.PadButton(pad, kButtonA, true);
    h.Step();
    EXPECT_EQ(s_found, (std::vector<std::string>{"gamepad button 32769 gamepad face south"}));
}

// Only A is allowed: X and the pad are passed over.
TEST_F(BindingScan, AnAllowSetTakesOnlyItsInputs) {
    const int32_t pad = WarmPad();
    h.CallScript("input_source_mode_set", {RValue(3)});
    // A single value is accepted for the allow list without an array around it.
    h.CallScript("input_binding_scan_params_set", {undefined(), str("A")});
    Start();
    h.Step();
    h.KeyDown(vk_x);
    h.PadButton(pad, kButtonA, true);
    // X and the button stay down over three ticks, yet the state remains 2: inputs that are not
    // allowed neither end the listening nor send the scan back to waiting. A is then found while
    // they are still held.
    h.Step(3);
    EXPECT_TRUE(s_found.empty());
    EXPECT_EQ(State(), 2);
    h.KeyDown(vk_a);
    h.Step();
    EXPECT_EQ(s_found, (std::vector<std::string>{"key 65 A"}));
}

// ---- Scan parameters -----------------------------------------------------------------------------

TEST_F(BindingScan, ParametersBecomeFilterKeys) {
    // Stores the two lists, reads them back and joins the three parts into one text. The source
    // filter is left out of the call, so its part reads undefined.
    const auto set = [&](const RValue& ignore, const RValue& allow) {
        h.CallScript("input_binding_scan_params_set", {ignore, allow});
        const RValue p = h.CallScript("input_binding_scan_params_get");
        return Text(h.Member(p, "ignore_array")) + " | " + Text(h.Member(p, "allow_array")) + " | " +
               Text(h.Member(p, "source_filter"));
    };
    EXPECT_EQ(set(zsc::NewArray({str("A")}), undefined()), "[ \"65\" ] | undefined | undefined");
    // The character's code is taken as it stands, without turning it to upper case: "a" gives 97,
    // which is not the key code of A.
    EXPECT_EQ(set(zsc::NewArray({str("a")}), undefined()), "[ \"97\" ] | undefined | undefined");
    // The list is stored as a set of keys, so the repeated 65 comes back once.
    EXPECT_EQ(set(zsc::NewArray({RValue(65), RValue(65)}), undefined()), "[ \"65\" ] | undefined | undefined");
    EXPECT_EQ(set(undefined(), RValue(66)), "undefined | [ \"66\" ] | undefined");
    // An empty list is kept as an empty list and does not turn into undefined. The difference
    // matters, as an empty allow set takes nothing while undefined takes everything.
    EXPECT_EQ(set(undefined(), zsc::NewArray()), "undefined | [  ] | undefined");
    // Fed back, the key "65" is a string: its first character's code.
    h.CallScript("input_binding_scan_params_set", {zsc::NewArray({RValue(65)})});
    const RValue back = h.Member(h.CallScript("input_binding_scan_params_get"), "ignore_array");
    // The text "65" begins with the character "6", whose code is 54. The arrays returned by
    // params_get therefore cannot be passed back to params_set unchanged.
    EXPECT_EQ(set(back, undefined()), "[ \"54\" ] | undefined | undefined");
    h.CallScript("input_binding_scan_params_set", {zsc::NewArray({RValue(32769), str("mouse wheel up")})});
    const RValue ignore = h.Member(Player(0), "__rebind_ignore_struct");
    EXPECT_TRUE(static_cast<bool>(h.CallBuiltin("variable_struct_exists", {ignore, str("32769")})));
    EXPECT_TRUE(static_cast<bool>(h.CallBuiltin("variable_struct_exists", {ignore, str("mouse wheel up")})));
    // A single source is wrapped; a number is refused before anything is stored.
    h.CallScript("input_binding_scan_params_set", {undefined(), undefined(), Pad(1)});
    EXPECT_EQ(Text(h.Member(Player(0), "__rebind_source_filter")), "[ gamepad 1 ]");
    std::string error;
    // The bad source filter comes with a valid ignore list, and the filter stored before, gamepad
    // 1, must still be there after the error.
    h.CallScript("input_binding_scan_params_set", {zsc::NewArray({str("B")}), undefined(), RValue(2)}, &error);
    EXPECT_EQ(error, LibraryError("Usage of input_binding_scan_params_set() has changed. Please refer to documentation for details"));
    EXPECT_EQ(Text(h.Member(Player(0), "__rebind_source_filter")), "[ gamepad 1 ]");
    h.CallScript("input_binding_scan_params_clear");
    const RValue cleared = h.CallScript("input_binding_scan_params_get");
    for (const char* member : {"ignore_array", "allow_array", "source_filter"})
        EXPECT_EQ(h.Member(cleared, member).Kind(), KIND_UNDEFINED) << member;
}

TEST_F(BindingScan, AFilterEntryThatIsNoSourceStopsTheStep) {
    // A number inside an array is accepted here, unlike a bare number. The entry is examined when
    // the scan runs, where the error stops the runner, so it is looked for in ErrorOutput().
    h.CallScript("input_binding_scan_params_set", {undefined(), undefined(), zsc::NewArray({RValue(7)})});
    Start();
    h.Step(2);
    EXPECT_FALSE(h.Running());
    EXPECT_NE(h.ErrorOutput().find("Value in filter array is not a source (index 0, 7)"), std::string::npos) << h.ErrorOutput();
}

// ---- Debug dumps ---------------------------------------------------------------------------------

TEST_F(BindingScan, DebugDumpOfAllInput) {
    const int32_t pad = WarmPad();
    // The arguments go to the script in the order ignore, allow, source filter. With none given,
    // the dump covers all sources without filters.
    const auto all = [&](std::initializer_list<RValue> args = {}) { return Labels(h.CallScript("input_debug_all_input", args)); };
    EXPECT_EQ(all(), std::vector<std::string>{});
    h.KeyDown(vk_a);
    h.KeyDown(vk_alt);
    h.MouseButton(2, true);
    h.MouseButton(3, true);
    // The buttons go down as 2, 3, 1 but are listed as left, middle, right, that is 1, 3, 2, so
    // the dump's order is fixed and independent of the presses. Alt is held too and is left out.
    h.MouseButton(1, true);
    h.MouseWheel(1);
    h.PadButton(pad, kButtonA, true);
    h.PadAxis(pad, 0, -16384);  // -0.5
    h.Step();
    EXPECT_EQ(all(), (std::vector<std::string>{"A", "mouse button left", "mouse button middle", "mouse button right",
                                               "mouse wheel up", "gamepad face south", "gamepad thumbstick l left"}));
    EXPECT_EQ(all({zsc::NewArray({str("A"), RValue(1), RValue(3), str("mouse wheel up")})}),
              (std::vector<std::string>{"mouse button right", "gamepad face south", "gamepad thumbstick l left"}));
    EXPECT_EQ(all({undefined(), str("A")}), (std::vector<std::string>{"A"}));
    const RValue kbm = h.Field("__source_keyboard");
    // The pad is named twice and its button is listed twice: the dump walks the filter as given
    // and does not remove duplicates. The allow list holds just 32769, which drops the stick.
    EXPECT_EQ(all({undefined(), RValue(32769), zsc::NewArray({Pad(0), Pad(0)})}),
              (std::vector<std::string>{"gamepad face south", "gamepad face south"}));
    // One source stands for a list of one; anything else is refused.
    EXPECT_EQ(all({str("A"), undefined(), kbm}),
              (std::vector<std::string>{"mouse button left", "mouse button middle", "mouse button right", "mouse wheel up"}));
    std::string error;
    h.CallScript("input_debug_all_input", {undefined(), undefined(), RValue(5)}, &error);
    EXPECT_EQ(error, LibraryError("Value in filter array is not a source (index 0, 5)"));

    // Player 0 holds the keyboard: its dump follows its scan filter.
    EXPECT_EQ(Labels(h.CallScript("input_debug_player_input")),
              (std::vector<std::string>{"A", "mouse button left", "mouse button middle", "mouse button right",
                                        "mouse wheel up"}));
    // The player's own scan parameters apply to this dump without being passed in. Ignoring
    // buttons 1 to 3 leaves A and the wheel.
    h.CallScript("input_binding_scan_params_set", {zsc::NewArray({RValue(1), RValue(2), RValue(3)})});
    EXPECT_EQ(Labels(h.CallScript("input_debug_player_input")), (std::vector<std::string>{"A", "mouse wheel up"}));
    Set(h, Player(0), "__ghost", RValue(true));
    EXPECT_EQ(Labels(h.CallScript("input_debug_player_input")), std::vector<std::string>{});
    Set(h, Player(0), "__ghost", RValue(false));
    // Adding touch empties the whole dump, although the keyboard is still assigned and its inputs
    // are still active.
    h.CallBuiltin("array_push", {h.Member(Player(0), "__source_array"), h.Field("__source_touch")});
    EXPECT_EQ(Labels(h.CallScript("input_debug_player_input")), std::vector<std::string>{});
}

// A trigger read as an axis counts from 0.02 on (a stand-in pad reports exact values).
TEST_F(BindingScan, DebugDumpThresholdOfATrigger) {
    // Static because the member functions of a local struct cannot use ordinary local variables of
    // the enclosing function. The loop below sets it before each dump.
    static double s_trigger = 0;
    struct Stub {
        static void IsAxis(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
            r = RValue(argc > 0 && static_cast<double>(*argv[0]) == gp_shoulderlb);
        }
        static void Value(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
            // All inputs but the left trigger read 0, so the trigger is the one label that can
            // appear.
            r = RValue(argc > 0 && static_cast<double>(*argv[0]) == gp_shoulderlb ? s_trigger : 0.0);
        }
        static void Nothing(VXObjectBase*, VXObjectBase*, RValue& r, int, RValue**) { r = RValue(false); }
    };
    WarmPad();
    const RValue stand_in = zsc::NewStruct();
    Set(h, stand_in, "is_axis", MethodOf(Stub::IsAxis));
    Set(h, stand_in, "get_value", MethodOf(Stub::Value));
    for (const char* m : {"get_held", "get_pressed", "get_delta", "tick", "__vibration_set", "__color_set"})
        Set(h, stand_in, m, MethodOf(Stub::Nothing));
    // Puts the struct in slot 0 of the library's pad list, so that the source Pad(0) reads its
    // values through the methods set above.
    h.CallBuiltin("array_set", {h.Field("__gamepads"), RValue(0), stand_in});
    h.CallBuiltin("variable_global_set", {str("__test_stand_in_gamepad"), stand_in});
    const RValue list = zsc::NewArray({Pad(0)});
    // The two values lie on either side of 0.02: 0.01 must give an empty dump and 0.03 the
    // trigger's label. No step is run in between, as the dump asks the pad for its value when
    // called.
    for (const auto& [value, listed] : {std::pair{0.01, false}, std::pair{0.03, true}}) {
        s_trigger = value;
        EXPECT_EQ(Labels(h.CallScript("input_debug_all_input", {undefined(), undefined(), list})),
                  listed ? std::vector<std::string>{"gamepad trigger l"} : std::vector<std::string>{})
            << value;
    }
}

}  // namespace binding_scan_test
