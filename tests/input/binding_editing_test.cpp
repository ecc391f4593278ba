// Editing a player's bindings through the public scripts: the slot scripts and their argument
// checks, safe setting with its collision resolution, swapping, the collision and verb queries,
// validity, the properties of one binding, and the icons with the default tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "input/player_test_support.h"

namespace binding_editing_test {

using inputtest::LibraryError;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// Edits verb bindings through the library's public scripts and checks the outcome in three places:
// the value in the slot, the script's result and the lines it logged. Bindings are script structs
// held by reference, so some checks ask whether two values are the same object and others just
// compare labels. Lines returns what was logged since its last call, which is why tests call it
// once on its own before the step they examine. Put stores without resolving collisions, which
// lets a test set up duplicates for the safe setter and the queries to find.
constexpr double gp_face1 = 32769, gp_shoulderl = 32773, gp_shoulderrb = 32776, gp_guide = 32889,
                 gp_paddle1 = 32892;

// Shorthands over the harness h for calling scripts by name. Get and Put are fixed to player 0 and
// the keyboard-and-mouse profile, whichever profile is current.
class BindingEditing : public PlayerTest {
protected:
    RValue Run(const char* script, std::initializer_list<RValue> args = {}) { return h.CallScript(script, args); }
    // Returns the error a script raised, or an empty string when it ended normally, so comparing
    // with "" checks that a call is accepted.
    std::string ErrorOf(const char* script, std::initializer_list<RValue> args) {
        std::string error;
        h.CallScript(script, args, &error);
        return error;
    }
    RValue Kbm() { return str("keyboard_and_mouse"); }
    // Returns the very object held in the slot, not a copy, so results can be compared with Same.
    RValue Get(const char* verb, int alternate) { return Run("input_binding_get", {str(verb), RValue(0), RValue(alternate), Kbm()}); }
    // Goes through the plain setter, which stores the binding even if another verb already holds
    // the same input.
    void Put(const char* verb, int alternate, const RValue& binding) {
        Run("input_binding_set", {str(verb), binding, RValue(0), RValue(alternate), Kbm()});
    }
    std::string Label(const RValue& binding) { return Text(h.Member(binding, "__label")); }
    // The collision records as "verb/alternate" texts.
    std::vector<std::string> Records(const RValue& array) {
        std::vector<std::string> out;
        for (int i = 0; i < Length(array); ++i)
            out.push_back(Text(h.Member(At(array, i), "verb")) + "/" + Text(h.Member(At(array, i), "alternate")));
        return out;
    }
};

TEST_F(BindingEditing, RefusalsOfTheEditingScripts) {
    // A valid binding, so that the cases using it fail for the player index or the alternate and
    // not for the value.
    const RValue key = Key(66);
    struct Case {
        // Kept as a function so that each script runs inside the loop below and not while the
        // table is being built.
        std::function<std::string()> run;
        std::string message;
    };
    // There are two slots for each verb, 0 and 1, so 2 is the first alternate refused.
    const std::string tooLarge = "\"alternate\" argument too large (2 must be less than 2)\nIncrease "
                                 "INPUT_MAX_ALTERNATE_BINDINGS for more alternate binding slots";
    // Several cases pass two bad arguments at once, which pins the order of the checks: a player
    // of 9 with an alternate of 2 complains about the player when setting.
    const Case cases[] = {
        // The alternate first for reading, the player index first for writing and removing.
        {[&] { return ErrorOf("input_binding_get", {str("jump"), RValue(9), RValue(-1)}); },
         "Invalid \"alternate\" argument (-1)"},
        {[&] { return ErrorOf("input_binding_get", {str("jump"), RValue(9), RValue(2)}); }, tooLarge},
        {[&] { return ErrorOf("input_binding_set", {str("jump"), key, RValue(9), RValue(2)}); },
         "Player index too large (9 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players"},
        {[&] { return ErrorOf("input_binding_remove", {str("jump"), RValue(-1), RValue(5)}); },
         "Invalid player index provided (-1)"},
        {[&] { return ErrorOf("input_binding_set", {str("jump"), key, RValue(0), RValue(2)}); }, tooLarge},
        {[&] { return ErrorOf("input_binding_get", {str("jump"), RValue(0), RValue(0), str("x")}); },
         "Profile name \"x\" doesn't exist"},
        {[&] { return ErrorOf("input_binding_get", {str("jump"), str("default")}); },
         "Source must be specified when getting a binding from the default player"},
        {[&] { return ErrorOf("input_binding_get", {str("jump"), str("x")}); }, "Player \"x\" not supported"},
        {[&] { return ErrorOf("input_binding_set", {str("jump"), RValue(5)}); }, "Value provided is not a binding"},
        {[&] { return ErrorOf("input_binding_remove", {str("nonsense")}); }, "Verb \"nonsense\" not recognised"},
        {[&] { return ErrorOf("input_binding_set_safe", {str("jump"), key, RValue(0), RValue(-1)}); },
         "Invalid \"alternate\" argument (-1)"},
        {[&] { return ErrorOf("input_binding_test_collisions", {str("jump"), RValue(5)}); },
         "Value provided is not a binding"},
        {[&] { return ErrorOf("input_binding_get_verbs", {RValue(5)}); }, "Value provided is not a binding"},
        {[&] { return ErrorOf("input_binding_is_valid", {RValue(5)}); }, "Value provided is not a binding"},
        {[&] { return ErrorOf("input_binding_swap", {str("jump"), RValue(0), str("attack"), RValue(0), RValue(0), str("x")}); },
         "Profile name \"x\" doesn't exist"},
        {[&] { return ErrorOf("input_binding_gamepad_get", {undefined()}); },
         "Parameter is not a binding (typeof=undefined)"},
        {[&] { return ErrorOf("input_binding_threshold_set", {RValue(5), RValue(0.1), RValue(0.9)}); },
         "Parameter is not a binding (typeof=number)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), LibraryError(c.message));
    // Nothing was stored by the refused writes.
    EXPECT_EQ(Label(Get("jump", 0)), "Z");
    // A fractional alternate passes the range check, since 1.5 lies between 0 and 2, and raises no
    // error.
    EXPECT_EQ(ErrorOf("input_binding_get", {str("jump"), RValue(0), RValue(1.5)}), "");
}

TEST_F(BindingEditing, SlotsReadWriteAndClear) {
    // Makes this the player's current profile, so the calls below that name no profile use it.
    Call(Player(0), "__profile_set", {Kbm()});
    // A player index gives the stored value itself; "default" a new copy on every call.
    const RValue stored = Run("input_binding_get", {str("jump")});
    EXPECT_TRUE(Same(stored, Run("input_binding_get", {str("jump")})));
    EXPECT_TRUE(Same(stored, Slot(Player(0), "keyboard_and_mouse", "jump", 0)));
    // The default player has no current source to fall back on, so the profile must be named here.
    const RValue copy = Run("input_binding_get", {str("jump"), str("default"), RValue(0), Kbm()});
    EXPECT_FALSE(Same(copy, Run("input_binding_get", {str("jump"), str("default"), RValue(0), Kbm()})));
    EXPECT_EQ(Label(copy), "Z");

    const RValue b = Key(66);
    // Discards the lines logged so far; the check below expects exactly one.
    Lines();
    Run("input_binding_set", {str("jump"), b, RValue(0), RValue(1)});
    // The slot holds the object that was passed in, not a copy, so a later change to b would show
    // in the slot.
    EXPECT_TRUE(Same(Slot(Player(0), "keyboard_and_mouse", "jump", 1), b));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Binding for profile \"keyboard_and_mouse\" verb \"jump\" alternate 1 set to \"B\""}));
    Run("input_binding_remove", {str("jump"), RValue(0), RValue(1)});
    // A removed slot does not turn undefined: it holds a real binding object that has no input.
    const RValue removed = Run("input_binding_get", {str("jump"), RValue(0), RValue(1)});
    EXPECT_TRUE(static_cast<bool>(Run("input_value_is_binding", {removed})));
    EXPECT_EQ(Label(removed), "empty binding");
    // The default player keeps its own.
    EXPECT_EQ(Label(Run("input_binding_get", {str("jump"), str("default"), RValue(0), Kbm()})), "Z");

    // Without a current profile a player reads the keyboard-and-mouse profile.
    Set(h, Player(1), "__profile_name", undefined());
    EXPECT_TRUE(Same(Run("input_binding_get", {str("attack"), RValue(1)}), Slot(Player(1), "keyboard_and_mouse", "attack", 0)));
    // A fetched binding changed in place changes the player's slot.
    Run("input_binding_threshold_set", {stored, RValue(0.5), RValue(0.2)});
    // The change made through the value fetched at the start of the test reaches the slot. The two
    // thresholds are kept as given even though the minimum is above the maximum.
    EXPECT_EQ(Text(h.Member(Slot(Player(0), "keyboard_and_mouse", "jump", 0), "__threshold_max")), "0.20");
}

// jump 0 holds B and attack 1 holds K: binding K to jump 0 moves B to attack 1.
TEST_F(BindingEditing, SafeSettingResolvesOneCollision) {
    Call(Player(0), "__profile_set", {Kbm()});
    Put("jump", 0, Key(66));
    Put("attack", 1, Key(75));
    h.Step();
    Lines();
    // With no further arguments the safe setter works on player 0, alternate 0 and the current
    // profile.
    EXPECT_TRUE(static_cast<bool>(Run("input_binding_set_safe", {str("jump"), Key(75)})));
    EXPECT_EQ(Label(Get("jump", 0)), "K");
    EXPECT_EQ(Label(Get("attack", 1)), "B");
    const std::vector<std::string> lines = Lines();
    // Stops here if nothing was logged, because front() on an empty vector is undefined. Just the
    // first line is compared, as the exchange may log more.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Collision found in profile=keyboard_and_mouse, verb=attack, alternate=1");
    // Setting the binding also marks the verb as consumed, which is what suppresses the press that
    // chose it.
    EXPECT_TRUE(static_cast<bool>(h.Member(h.Member(h.Member(Player(0), "__verb_state_dict"), "jump"), "__consumed")));

    // The same input again: nothing stored, one line.
    const RValue before = Get("jump", 0);
    EXPECT_TRUE(static_cast<bool>(Run("input_binding_set_safe", {str("jump"), Key(75)})));
    EXPECT_TRUE(Same(before, Get("jump", 0)));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"New binding (K) is the same as existing binding for "
                                                 "profile=keyboard_and_mouse, verb=jump, alternate=0"}));

    // Not a binding: a warning and false.
    EXPECT_FALSE(static_cast<bool>(Run("input_binding_set_safe", {str("jump"), RValue(5)})));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Warning! Value isn't a binding, ignoring"}));
}

// A rebinding menu sets jump from the press that chose the new input: whichever way the setting
// goes, that press must not also jump on the same frame.
TEST_F(BindingEditing, SafeSettingConsumesThePressThatSetIt) {
    // Leaves the keyboard as the player's one source, in place of whatever it had before.
    Call(Player(0), "__sources_clear");
    Call(Player(0), "__source_add", {h.Field("__source_keyboard")});
    Call(Player(0), "__profile_set", {Kbm()});
    Put("jump", 0, Key(66));
    Put("attack", 1, Key(75));
    // The cases depend on each other in this order. L is free, so jump takes it; K is then held by
    // attack 1, which receives L in exchange; the last case sets K again on a jump that already
    // holds it.
    const struct {
        const char* way;
        int key;
        const char* jump0;
    } cases[] = {{"no collision", 76, "L"}, {"a collision", 75, "K"}, {"the input it holds", 75, "K"}};
    for (const auto& c : cases) {
        h.Step();  // let go
        // Presses the verb itself without any key, so the test does not depend on which input jump
        // holds at that point. The press counts from the next step.
        Run("input_verb_set", {str("jump"), RValue(1)});
        h.Step();
        // Proves that there is a press to consume; without it the two checks for false below would
        // pass on an idle verb.
        ASSERT_TRUE(static_cast<bool>(Run("input_check_pressed", {str("jump")}))) << c.way;
        EXPECT_TRUE(static_cast<bool>(Run("input_binding_set_safe", {str("jump"), Key(c.key)}))) << c.way;
        EXPECT_EQ(Label(Get("jump", 0)), c.jump0) << c.way;
        // Checked in the same step as the setting, because that is the frame on which a press left
        // over would act.
        EXPECT_FALSE(static_cast<bool>(Run("input_check_pressed", {str("jump")}))) << c.way;
        EXPECT_FALSE(static_cast<bool>(Run("input_check", {str("jump")}))) << c.way;
    }
    // Not a binding: nothing is set and the press still counts.
    h.Step();
    Run("input_verb_set", {str("jump"), RValue(1)});
    h.Step();
    EXPECT_FALSE(static_cast<bool>(Run("input_binding_set_safe", {str("jump"), RValue(5)})));
    // A refused value returns before the verb is consumed, so a failed rebinding does not swallow
    // the player's input.
    EXPECT_TRUE(static_cast<bool>(Run("input_check_pressed", {str("jump")})));
}

TEST_F(BindingEditing, SafeSettingWithTwoCollisionsResolvesTheFirstOnly) {
    Call(Player(0), "__profile_set", {Kbm()});
    Put("attack", 1, Key(75));
    Put("menu", 1, Key(75));
    // Asks the library which holder it finds first instead of assuming attack before menu, since
    // the search order is not for this test to fix.
    const std::vector<std::string> holders = Records(Run("input_binding_get_verbs", {Key(75)}));
    // The checks below index both holders, so the test stops unless there are exactly two.
    ASSERT_EQ(holders.size(), 2u);
    Lines();
    Run("input_binding_set_safe", {str("jump"), Key(75)});
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Warning! More than one binding collision found, resolution may not be desirable");
    // The part before the slash is the verb, so "attack/1" gives "attack". Both holders sit in
    // alternate 1, whichever comes first.
    EXPECT_EQ(lines[1], "Collision found in profile=keyboard_and_mouse, verb=" + holders[0].substr(0, holders[0].find('/')) +
                            ", alternate=1");
    // The first in search order took jump's old Z; the second keeps K.
    EXPECT_EQ(Records(Run("input_binding_get_verbs", {Key(90)})), (std::vector<std::string>{holders[0]}));
    std::vector<std::string> k = Records(Run("input_binding_get_verbs", {Key(75)}));
    // Both sides are sorted because just the set of holders matters here, not their order.
    std::vector<std::string> expected{"jump/0", holders[1]};
    std::sort(k.begin(), k.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(k, expected);
}

TEST_F(BindingEditing, CollisionsFollowGroupsAndTiedGamepads) {
    // Groups: jump in g1, attack in g2, menu in none.
    const RValue groups = h.Field("__verb_to_group_dict");
    Set(h, groups, "jump", str("g1"));
    Set(h, groups, "attack", str("g2"));
    Put("attack", 1, Key(75));
    Put("menu", 1, Key(75));
    const RValue k = Key(75);
    // attack is in another group than jump and may share its key; menu has no group and so
    // collides with verbs of any group.
    EXPECT_EQ(Records(Run("input_binding_test_collisions", {str("jump"), k, RValue(0), Kbm()})),
              (std::vector<std::string>{"menu/1"}));
    // Seen from menu, which has no group, attack counts as well, and so does menu's own slot: two
    // records.
    EXPECT_EQ(Length(Run("input_binding_test_collisions", {str("menu"), k, RValue(0), Kbm()})), 2);
    // The plain verb query ignores groups and lists both holders.
    EXPECT_EQ(Length(Run("input_binding_get_verbs", {k, RValue(0), Kbm()})), 2);

    // Tied gamepads matter in the multidevice mode only.
    const RValue pad = str("gamepad");
    // Writes the field directly, so no pad has to be connected; input_binding_gamepad_set would
    // leave the binding untied for an empty pad slot. The fetched value is the stored one, so this
    // ties jump's own slot to pad 0.
    Set(h, Run("input_binding_get", {str("jump"), RValue(0), RValue(0), pad}), "__gamepad_index", RValue(0));
    const RValue tied1 = PadButton(gp_face1);
    Set(h, tied1, "__gamepad_index", RValue(1));
    const RValue untied = PadButton(gp_face1);
    const auto collisions = [&](const RValue& b) {
        return Records(Run("input_binding_test_collisions", {str("jump"), b, RValue(0), pad}));
    };
    // Outside the multidevice mode the ties to pads 0 and 1 are ignored and the equal button
    // collides. The verb under test is not left out of its own result.
    EXPECT_EQ(collisions(tied1), (std::vector<std::string>{"jump/0"}));
    Run("input_source_mode_set", {RValue(4)});
    // Now pad 1 and pad 0 are different devices, so the same button no longer collides. An untied
    // binding still matches a tied one.
    EXPECT_EQ(collisions(tied1), (std::vector<std::string>{}));
    EXPECT_EQ(collisions(untied), (std::vector<std::string>{"jump/0"}));
    // Unlike the collision test, the verb query ignores ties in this mode too.
    EXPECT_EQ(Length(Run("input_binding_get_verbs", {tied1, RValue(0), pad})), 1);
}

TEST_F(BindingEditing, EmptySlotsSwapsAndValidity) {
    // An empty binding matches every empty slot: 28 slots, 13 of them bound by default.
    EXPECT_EQ(Length(Run("input_binding_get_verbs", {Run("input_binding_empty"), RValue(0), Kbm()})), 15);

    const RValue z = Get("jump", 0);
    const RValue empty = Get("jump", 1);
    // The slots exchange the objects themselves, including the empty binding, and both may belong
    // to one verb.
    Run("input_binding_swap", {str("jump"), RValue(0), str("jump"), RValue(1), RValue(0), Kbm()});
    EXPECT_TRUE(Same(Get("jump", 0), empty));
    EXPECT_TRUE(Same(Get("jump", 1), z));

    // Undefined counts as an invalid binding and gives false, while a value such as 5 raises an
    // error.
    EXPECT_FALSE(static_cast<bool>(Run("input_binding_is_valid", {undefined()})));
    // Validity depends on the player's sources: the same key is invalid until the player has the
    // keyboard, and a pad button stays invalid afterwards.
    EXPECT_FALSE(static_cast<bool>(Run("input_binding_is_valid", {z})));
    Run("input_source_set", {h.Field("__source_keyboard"), RValue(0)});
    EXPECT_TRUE(static_cast<bool>(Run("input_binding_is_valid", {z})));
    EXPECT_FALSE(static_cast<bool>(Run("input_binding_is_valid", {PadButton(gp_face1)})));
}

TEST_F(BindingEditing, PropertiesOfOneBinding) {
    const RValue b = PadButton(gp_face1);
    Run("input_binding_threshold_set", {b, RValue(0.5), RValue(0.2)});
    const RValue t = Run("input_binding_threshold_get", {b});
    // The struct's text follows its own order (the names' hashing order).
    const RValue names = h.CallBuiltin("variable_struct_get_names", {t});
    const std::string first = Text(h.CallBuiltin("array_get", {names, RValue(0)}));
    ASSERT_TRUE(first == "mini" || first == "maxi") << first;
    EXPECT_EQ(Text(t), first == "mini" ? "{ mini : 0.50, maxi : 0.20 }" : "{ maxi : 0.20, mini : 0.50 }");
    // Each call builds a new struct, so the result of an earlier call is not the object that a
    // later one returns.
    EXPECT_FALSE(Same(t, Run("input_binding_threshold_get", {b})));
    // No pad in slot 2: the binding stays untied.
    Run("input_binding_gamepad_set", {b, RValue(2)});
    EXPECT_EQ(Run("input_binding_gamepad_get", {b}).Kind(), KIND_UNDEFINED);
    // The name query answers with a text for values that are no binding, where the threshold and
    // gamepad scripts raise an error.
    for (const RValue& v : {RValue(5), undefined()}) EXPECT_EQ(Text(Run("input_binding_get_name", {v})), "not a binding");
    EXPECT_EQ(Text(Run("input_binding_get_name", {Run("input_binding_empty")})), "empty binding");
    EXPECT_EQ(Text(Run("input_binding_get_name", {b})), "gamepad face south");
}

TEST_F(BindingEditing, TyingToAConnectedPad) {
    ASSERT_GE(h.AttachPad(), 0);
    // The library notices a new pad while it steps, so it is given some frames before the binding
    // is tied. Without a recognised pad the binding would stay untied.
    h.Step(12);
    const RValue b = PadButton(gp_face1);
    Run("input_binding_gamepad_set", {b, RValue(0)});
    EXPECT_EQ(Text(Run("input_binding_gamepad_get", {b})), "0");
}

// ---- Icons -------------------------------------------------------------------------------------

TEST_F(BindingEditing, IconsFromTheDefaultTables) {
    EXPECT_EQ(Length(h.CallBuiltin("variable_struct_get_names", {h.Field("__icons")})), 12);
    const auto icon = [&](const RValue& b) { return Text(Run("input_binding_get_icon", {b})); };
    EXPECT_EQ(icon(Key(65)), "A");
    EXPECT_EQ(icon(h.CallScript("input_binding_mouse_button", {RValue(1)})), "mouse button left");
    // A value that is no binding, an empty binding and a virtual button each have an icon of their
    // own, so the lookup needs no check by its caller.
    EXPECT_EQ(icon(RValue(5)), "not a binding");
    EXPECT_EQ(icon(Run("input_binding_empty")), "empty");
    EXPECT_EQ(icon(Run("input_binding_virtual_button")), "virtual button");

    struct Case {
        const char* type;
        double input;
        const char* icon;
    };
    // A family's own icon wins; where it has none, the "xbox one" table answers. Left shoulder on
    // "gamecube" therefore gives LB, and the right trigger on "switch joycon right" gives RT.
    const Case cases[] = {
        {"ps5", gp_face1, "cross"},           {"ps5", gp_paddle1, "P1"},  // from the fallback
        {"gamecube", gp_shoulderl, "LB"},     {"switch joycon right", gp_shoulderrb, "RT"},
        {"xbox 360", gp_face1, "A"},
    };
    Lines();
    for (const Case& c : cases) {
        Run("input_player_gamepad_type_override_set", {str(c.type)});
        EXPECT_EQ(icon(PadButton(c.input)), c.icon) << c.type;
    }
    // Taking an icon from the fallback is not worth a warning, so the loop must have logged
    // nothing.
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    Run("input_player_gamepad_type_override_set", {str("ps5")});
    // Neither "ps5" nor the fallback has an icon for this button, so the binding's label is
    // returned and the warning names the fallback, the last table searched.
    EXPECT_EQ(icon(PadButton(gp_guide)), "gamepad guide");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Warning! Could not find valid icon for \"gamepad guide\" using \"xbox one\""}));
    // A verb's icon: its binding's for that player.
    EXPECT_EQ(Text(Run("input_verb_get_icon", {str("jump"), RValue(0), RValue(0), str("gamepad")})), "cross");

    EXPECT_EQ(ErrorOf("input_icons_gamepad", {str("keyboard")}),
              LibraryError("Please use input_icons_keyboard() to define keyboard icons"));
    EXPECT_EQ(ErrorOf("input_icons", {}),
              LibraryError("input_icons_gamepad() has been removed. Please use one of the following functions:\n"
                           "- input_icons_gamepad()\n- input_icons_keyboard_and_mouse()\n- input_icon_not_a_binding()\n"
                           "- input_icon_empty()"));
    // Builders return the one category of a name; an added icon counts at once.
    const RValue category = Run("input_icons_gamepad", {str("ps5")});
    // Asking for a family that exists returns it as it stands and does not start an empty one.
    EXPECT_TRUE(Same(category, Run("input_icons_gamepad", {str("ps5")})));
    Call(category, "add", {str("gamepad guide"), str("PS")});
    // The same button gave its bare label and a warning a few lines earlier; the family's new
    // entry is found before the fallback is tried.
    EXPECT_EQ(icon(PadButton(gp_guide)), "PS");
}

// A keyboard or mouse binding shows the icon its category gives its label, else the label.
TEST_F(BindingEditing, KeyboardAndMouseIconsFromTheirCategory) {
    const RValue category = Run("input_icons_keyboard_and_mouse");
    Call(category, "add", {str("A"), str("key a icon")});
    // An icon may be a value of any kind. The number is handed back as stored, and turning it into
    // text gives "42".
    Call(category, "add", {str("mouse button right"), RValue(42)});
    const auto icon = [&](const RValue& b) { return Text(Run("input_binding_get_icon", {b})); };
    EXPECT_EQ(icon(Key(65)), "key a icon");
    EXPECT_EQ(icon(h.CallScript("input_binding_mouse_button", {RValue(2)})), "42");
    // B has no entry in the category, so its label is shown.
    EXPECT_EQ(icon(Key(66)), "B");
}

// Each gamepad family's default table, whole: every label's icon, "" where the family has none
// (the fallback then answers it), and no icon besides.
TEST_F(BindingEditing, DefaultIconTablesOfEachFamily) {
    // This order is shared by the columns of every row below and by the counts; a family added or
    // moved has to change in all three.
    const char* const families[] = {"xbox one", "ps5", "switch", "switch joycon left", "switch joycon right",
                                    "xbox 360", "ps4", "psx", "gamecube"};
    struct Row {
        const char* label;
        const char* icons[9];
    };
    // Each row lists one label across the nine families. An empty text stands for a missing entry,
    // not for an icon that is empty.
    const Row rows[] = {
        {"gamepad face south", {"A", "cross", "B", "face south", "face south", "A", "cross", "cross", "A"}},
        {"gamepad face east", {"B", "circle", "A", "face east", "face east", "B", "circle", "circle", "X"}},
        {"gamepad face west", {"X", "square", "Y", "face west", "face west", "X", "square", "square", "B"}},
        {"gamepad face north", {"Y", "triangle", "X", "face north", "face north", "Y", "triangle", "triangle", "Y"}},
        {"gamepad shoulder l", {"LB", "L1", "L", "SL", "SL", "LB", "L1", "L1", ""}},
        {"gamepad shoulder r", {"RB", "R1", "R", "SR", "SR", "RB", "R1", "R1", "Z"}},
        {"gamepad trigger l", {"LT", "L2", "ZL", "", "", "LT", "L2", "L2", "L"}},
        {"gamepad trigger r", {"RT", "R2", "ZR", "", "", "RT", "R2", "R2", "R"}},
        {"gamepad select", {"view", "create", "minus", "capture", "home", "back", "share", "select", ""}},
        {"gamepad start", {"menu", "options", "plus", "minus", "plus", "start", "options", "start", "start"}},
        {"gamepad dpad left", {"dpad left", "dpad left", "dpad left", "", "", "dpad left", "dpad left", "dpad left", "dpad left"}},
        {"gamepad dpad right",
         {"dpad right", "dpad right", "dpad right", "", "", "dpad right", "dpad right", "dpad right", "dpad right"}},
        {"gamepad dpad up", {"dpad up", "dpad up", "dpad up", "", "", "dpad up", "dpad up", "dpad up", "dpad up"}},
        {"gamepad dpad down", {"dpad down", "dpad down", "dpad down", "", "", "dpad down", "dpad down", "dpad down", "dpad down"}},
        {"gamepad thumbstick l left",
         {"thumbstick l left", "thumbstick l left", "thumbstick l left", "thumbstick left", "thumbstick left",
          "thumbstick l left", "thumbstick l left", "thumbstick l left", "thumbstick l left"}},
        {"gamepad thumbstick l right",
         {"thumbstick l right", "thumbstick l right", "thumbstick l right", "thumbstick right", "thumbstick right",
          "thumbstick l right", "thumbstick l right", "thumbstick l right", "thumbstick l right"}},
        {"gamepad thumbstick l up",
         {"thumbstick l up", "thumbstick l up", "thumbstick l up", "thumbstick up", "thumbstick up", "thumbstick l up",
          "thumbstick l up", "thumbstick l up", "thumbstick l up"}},
        {"gamepad thumbstick l down",
         {"thumbstick l down", "thumbstick l down", "thumbstick l down", "thumbstick down", "thumbstick down",
          "thumbstick l down", "thumbstick l down", "thumbstick l down", "thumbstick l down"}},
        {"gamepad thumbstick l click",
         {"thumbstick l click", "L3", "thumbstick l click", "thumbstick click", "thumbstick click", "thumbstick l click",
          "L3", "L3", "thumbstick l click"}},
        {"gamepad thumbstick r left",
         {"thumbstick r left", "thumbstick r left", "thumbstick r left", "", "", "thumbstick r left", "thumbstick r left",
          "thumbstick r left", "thumbstick r left"}},
        {"gamepad thumbstick r right",
         {"thumbstick r right", "thumbstick r right", "thumbstick r right", "", "", "thumbstick r right",
          "thumbstick r right", "thumbstick r right", "thumbstick r right"}},
        {"gamepad thumbstick r up",
         {"thumbstick r up", "thumbstick r up", "thumbstick r up", "", "", "thumbstick r up", "thumbstick r up",
          "thumbstick r up", "thumbstick r up"}},
        {"gamepad thumbstick r down",
         {"thumbstick r down", "thumbstick r down", "thumbstick r down", "", "", "thumbstick r down", "thumbstick r down",
          "thumbstick r down", "thumbstick r down"}},
        {"gamepad thumbstick r click",
         {"thumbstick r click", "R3", "thumbstick r click", "", "", "thumbstick r click", "R3", "R3", "thumbstick r click"}},
        {"gamepad misc 1", {"share", "mic", "capture", "", "", "", "", "", "capture"}},
        {"gamepad paddle 1", {"P1", "", "", "", "", "", "", "", ""}},
        {"gamepad paddle 2", {"P3", "", "", "", "", "", "", "", ""}},
        {"gamepad paddle 3", {"P2", "", "", "", "", "", "", "", ""}},
        {"gamepad paddle 4", {"P4", "", "", "", "", "", "", "", ""}},
        {"gamepad touchpad click", {"", "touchpad click", "", "", "", "", "touchpad click", "", ""}},
        {"gamepad guide", {"", "", "home", "", "", "", "", "", "home"}},
    };
    // Equal to the number of filled cells in each column. For "switch joycon left" that is 4 face
    // buttons, 2 shoulders, select and start, and 5 thumbstick entries: 13.
    const int counts[] = {29, 26, 26, 13, 13, 24, 25, 24, 24};
    for (int c = 0; c < 9; ++c) {
        const RValue table = h.Member(h.Member(h.Field("__icons"), families[c]), "__dictionary");
        // The rows alone would not notice an icon stored under a label they do not list; the count
        // does.
        EXPECT_EQ(Length(h.CallBuiltin("variable_struct_get_names", {table})), counts[c]) << families[c];
        for (const Row& row : rows) {
            const RValue icon = h.Member(table, row.label);
            // A label absent from the table reads as undefined and is compared as an empty text.
            EXPECT_EQ(icon.Kind() == KIND_UNDEFINED ? std::string() : Text(icon), row.icons[c])
                << families[c] << " / " << row.label;
        }
    }
}

TEST_F(BindingEditing, AMissingFallbackCategoryWarnsOnceAndStaysEmpty) {
    // Must come before the first icon lookup of the test, so that the lookup finds no fallback
    // category.
    h.CallBuiltin("variable_struct_remove", {h.Field("__icons"), str("xbox one")});
    Run("input_player_gamepad_type_override_set", {str("ps5")});
    // Drops earlier lines so that the next check sees just the warning about the missing category.
    Lines();
    // The family has its own icon and still returns it, yet the warning appears: the fallback is
    // looked up even when it turns out not to be needed.
    EXPECT_EQ(Text(Run("input_binding_get_icon", {PadButton(gp_face1)})), "cross");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Warning! \"xbox one\" icon data not found"}));
    // Creates the category again, but too late: the lookup that failed has already settled on an
    // empty fallback.
    Run("input_icons_gamepad", {str("xbox one")});
    Call(Run("input_icons_gamepad", {str("xbox one")}), "add", {str("gamepad paddle 1"), str("P1")});
    // The P1 just added is not found. The label comes back instead, and the log has the warning
    // about the icon but not a second one about missing data.
    EXPECT_EQ(Text(Run("input_binding_get_icon", {PadButton(gp_paddle1)})), "gamepad paddle 1");
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Warning! Could not find valid icon for \"gamepad paddle 1\" using \"xbox one\""}));
}

}  // namespace binding_editing_test
