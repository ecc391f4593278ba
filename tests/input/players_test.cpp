// Players in the running library: what start-up leaves (the default player and players 0 to 3
// with the default profiles, the lines it writes), a new player, the automatic and current
// profile, binding slots with the device check, the reset, axis thresholds and virtual offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "input/input_player_vars.h"
#include "input/player_test_support.h"

namespace {

using inputtest::LibraryError;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// Checks the players against a library that has really started: one test reads the start-up lines
// from a harness of its own, and the rest use the PlayerTest fixture, which starts the library and
// discards those lines first. The tests drive a player through its script methods, then read its
// struct members and the lines written since the last take. Lines() empties that buffer, so each
// check of lines covers just the calls made after the previous take. The tables of profiles and
// verbs below are what the per-slot comparison walks through.
const char* const kProfiles[] = {"keyboard_and_mouse", "gamepad", "touch"};
// The 14 basic verbs; the literal "14" in the tests below counts them, so a change here must be
// carried there. The four directions are bound in each of the three profiles, jump to hint only
// for keyboard and gamepad, and accept to pause only for touch.
const char* const kVerbs[] = {"up",   "down", "left",   "right",  "jump",    "attack", "menu",
                              "use",  "hint", "accept", "cancel", "action",  "special", "pause"};

// The lines start-up writes after its welcome lines, in any order: one per configured binding,
// the profiles' missing verbs, the automatic profiles and cursor verbs the game lacks.
std::vector<std::string> ExpectedStartLines() {
    // The list adds up to 56 lines: 35 bindings (13 keyboard, 13 gamepad, 9 touch), 15 missing
    // verbs (5 per profile) and 6 fixed warnings.
    std::vector<std::string> lines;
    // Builds the line without the "Rozoz: " prefix, which the test strips from the real output
    // before it compares.
    const auto binding = [&](const char* profile, const char* verb, int alternate, const char* name) {
        lines.push_back(std::string("Binding for profile \"") + profile + "\" verb \"" + verb + "\" alternate " +
                        std::to_string(alternate) + " set to \"" + name + "\"");
    };
    // Column 0 is the verb, columns 1 and 2 are the names of alternates 0 and 1. A nullptr marks
    // an alternate that gets no line: "up" yields two lines, "jump" only the one for alternate 0.
    const char* kb[][3] = {{"up", "arrow up", "W"},       {"down", "arrow down", "S"}, {"left", "arrow left", "A"},
                           {"right", "arrow right", "D"}, {"jump", "Z", nullptr},       {"attack", "X", nullptr},
                           {"menu", "C", nullptr},        {"use", "V", nullptr},        {"hint", "space", nullptr}};
    const char* gp[][3] = {{"up", "gamepad thumbstick l up", "gamepad dpad up"},
                           {"down", "gamepad thumbstick l down", "gamepad dpad down"},
                           {"left", "gamepad thumbstick l left", "gamepad dpad left"},
                           {"right", "gamepad thumbstick l right", "gamepad dpad right"},
                           {"jump", "gamepad face south", nullptr},
                           {"attack", "gamepad face west", nullptr},
                           {"menu", "gamepad face north", nullptr},
                           {"use", "gamepad face east", nullptr},
                           {"hint", "gamepad select", nullptr}};
    for (const auto& row : kb)
        for (int k = 0; k < 2; ++k)
            if (row[1 + k]) binding("keyboard_and_mouse", row[0], k, row[1 + k]);
    for (const auto& row : gp)
        for (int k = 0; k < 2; ++k)
            if (row[1 + k]) binding("gamepad", row[0], k, row[1 + k]);
    // The touch bindings share one label, so only the verb tells these nine lines apart.
    for (const char* verb : {"up", "down", "left", "right", "accept", "cancel", "action", "special", "pause"})
        binding("touch", verb, 0, "virtual button");
    const auto missing = [&](const char* profile, std::initializer_list<const char*> verbs) {
        for (const char* verb : verbs)
            lines.push_back(std::string("Warning! Default profile \"") + profile +
                            "\" does not include a definition for basic verb \"" + verb + "\"");
    };
    // Each list holds the verbs that its profile's bindings above leave out; together the two must
    // make up the 14 basic verbs.
    missing("touch", {"jump", "attack", "menu", "use", "hint"});
    missing("keyboard_and_mouse", {"accept", "cancel", "action", "special", "pause"});
    missing("gamepad", {"accept", "cancel", "action", "special", "pause"});
    // These six must stay last and in this order, because the test cuts them off the end of the
    // list to check the order in which they were written.
    for (const char* line : {
             "Warning! Default profile for mixed \"mixed\" has not been defined in __input_config_verbs()",
             "Warning! Default profile for multidevice \"multidevice\" has not been defined in __input_config_verbs()",
             "Warning! Default cursor up verb \"aim_up\" has not been defined for any profile",
             "Warning! Default cursor down verb \"aim_down\" has not been defined for any profile",
             "Warning! Default cursor left verb \"aim_left\" has not been defined for any profile",
             "Warning! Default cursor right verb \"aim_right\" has not been defined for any profile"})
        lines.push_back(line);
    return lines;
}

// Makes its own harness instead of using PlayerTest, whose SetUp takes the debug lines away before
// a test body could see them.
TEST(InputPlayersStart, StartUpWritesOneLinePerBindingAndTheWarnings) {
    inputtest::InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    std::vector<std::string> lines;
    // Keeps only lines that begin with the prefix, and cuts its 7 characters off.
    for (const std::string& line : h.TakeDebugLines())
        if (line.rfind("Rozoz: ", 0) == 0) lines.push_back(line.substr(7));
    // The welcome lines and those of the controller data files end with the Steamworks line.
    const auto steam = std::find(lines.begin(), lines.end(), "Steamworks extension unavailable");
    // Must stop the test on failure: without the marker, steam + 1 below would point past the end.
    ASSERT_NE(steam, lines.end());
    // The marker line is erased along with those before it, so the first line left is the first
    // one the expected list accounts for.
    lines.erase(lines.begin(), steam + 1);
    // The automatic-profile and cursor warnings come in their fixed order.
    std::vector<std::string> ordered;
    // The trailing "for " matters: it picks the mixed and multidevice warnings but passes over the
    // missing-verb lines, which read 'Default profile "touch" does not include'.
    for (const std::string& line : lines)
        if (line.find("Default profile for ") != std::string::npos || line.find("Default cursor ") != std::string::npos)
            ordered.push_back(line);
    std::vector<std::string> expected = ExpectedStartLines();
    // This has to run before the sorts below, which destroy the order it checks.
    EXPECT_EQ(ordered, std::vector<std::string>(expected.end() - 6, expected.end()));
    // Sorting both sides lets the other lines come in any order, while a missing, extra or doubled
    // line still fails the comparison.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(PlayerTest, StartUpGivesEveryPlayerTheDefaultProfilesAndCopiesOfTheBindings) {
    const RValue defaultPlayer = h.Field("__default_player");
    // The default player has no number, which sets it apart from players 0 to 3.
    EXPECT_EQ(h.Member(defaultPlayer, "__index").Kind(), KIND_UNDEFINED);
    // The default player takes index 0 of this vector, so player n sits at index n + 1. The trace
    // below subtracts 1 and shows the default player as -1.
    std::vector<RValue> players = {defaultPlayer};
    for (int p = 0; p < 4; ++p) {
        players.push_back(Player(p));
        EXPECT_EQ(Text(h.Member(Player(p), "__index")), std::to_string(p));
    }
    EXPECT_EQ(Length(h.Field("__basic_verb_array")), 14);
    for (size_t p = 0; p < players.size(); ++p) {
        SCOPED_TRACE("player " + std::to_string(static_cast<int>(p) - 1));
        const RValue profiles = h.Member(players[p], "__profiles_dict");
        EXPECT_EQ(Text(h.CallBuiltin("variable_struct_names_count", {profiles})), "3");
        EXPECT_EQ(h.Member(players[p], "__profile_name").Kind(), KIND_UNDEFINED);
        EXPECT_EQ(Text(h.CallBuiltin("variable_struct_names_count", {h.Member(players[p], "__verb_state_dict")})), "14");
        for (const char* profile : kProfiles) {
            // The count is the full 14 even where a profile has no binding for a verb: start-up
            // warns about such a verb but still gives it slots.
            EXPECT_EQ(Text(h.CallBuiltin("variable_struct_names_count", {h.Member(profiles, profile)})), "14");
            for (const char* verb : kVerbs) {
                const RValue slots = h.Member(h.Member(profiles, profile), verb);
                // Stops the test on a wrong length, since the loop below reads elements 0 and 1.
                ASSERT_EQ(Length(slots), 2) << profile << " " << verb;
                for (int k = 0; k < 2; ++k) {
                    const RValue mine = At(slots, k), theirs = Slot(defaultPlayer, profile, verb, k);
                    // Holds for unbound slots too, because an empty binding also counts as a
                    // binding.
                    ASSERT_TRUE(static_cast<bool>(h.CallScript("input_value_is_binding", {mine})));
                    EXPECT_EQ(Text(h.Member(mine, "__label")), Text(h.Member(theirs, "__label")));
                    // At p == 0 the player is the default player itself, so both sides are the
                    // same struct and the check for a copy would fail.
                    if (p > 0) {
                        EXPECT_FALSE(Same(mine, theirs)) << profile << " " << verb << " " << k;
                    }
                }
            }
        }
    }
    // The text of a binding is its label, here the key's name.
    EXPECT_EQ(Text(Slot(Player(0), "keyboard_and_mouse", "jump", 0)), "Z");
    // Touch has no jump, so the slot holds an empty binding, recognised by its undefined type.
    EXPECT_EQ(Text(h.Member(Slot(Player(0), "touch", "jump", 0), "type")), "undefined");
    // A player's binding is its own.
    Set(h, Slot(Player(0), "keyboard_and_mouse", "jump", 0), "value", RValue(1));
    // 90 is the key code of Z. The write to player 0's binding would show up here if the two
    // players shared the struct.
    EXPECT_EQ(Text(h.Member(Slot(defaultPlayer, "keyboard_and_mouse", "jump", 0), "value")), "90");

    EXPECT_EQ(Text(h.Field("__any_keyboard_binding_defined")), "1");
    EXPECT_EQ(Text(h.Field("__any_touch_binding_defined")), "1");
    EXPECT_EQ(Text(h.Field("__any_gamepad_binding_defined")), "1");
    // No default profile binds a mouse button, so this is the one device flag that stays off.
    EXPECT_EQ(Text(h.Field("__any_mouse_binding_defined")), "0");
    // Fits the start-up warnings: the four aim verbs are defined in no profile.
    EXPECT_EQ(Text(h.Field("__cursor_verbs_valid")), "0");
    EXPECT_EQ(Text(h.Field("__strict_binding_check")), "0");
    EXPECT_EQ(Text(h.CallBuiltin("variable_struct_names_count", {h.Field("__profile_dict")})), "3");
}

// Builds players straight from the constructor, outside the start-up that fills in profiles, so
// what is read here is the constructor's work alone.
TEST_F(PlayerTest, NewPlayerStartsEmptyWithItsGyroSizedAndOff) {
    const RValue a = inputtest::New(h, "__input_class_player");
    // The second player exists only for the comparison of methods below.
    const RValue b = inputtest::New(h, "__input_class_player");
    EXPECT_EQ(Length(h.Member(a, "__source_array")), 0);
    EXPECT_EQ(Text(h.CallBuiltin("variable_struct_names_count", {h.Member(a, "__profiles_dict")})), "0");
    EXPECT_EQ(h.Member(a, "__profile_name").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Text(h.Member(a, "__connected")), "0");
    // Minus infinity lies before any real time, so a player without input compares as older than
    // one that has had some.
    EXPECT_EQ(static_cast<double>(h.Member(a, "__last_input_time")), -INFINITY);
    EXPECT_EQ(Text(h.Member(a, "__gyro_enabled")), "0");
    // Both players answer with the same method value, so methods are not made anew for each
    // player.
    EXPECT_TRUE(Same(h.Member(a, "__profile_set"), h.Member(b, "__profile_set")));
    // The cursor refers back to its owner; the two structs hold each other.
    EXPECT_TRUE(Same(h.Member(h.Member(a, "__cursor"), "__player"), a));
    EXPECT_EQ(Text(h.Member(a, "__vibration_strength")), "1");
    // Two numbers written side by side: gyro axis x is 1 and sensitivity y is -2.
    EXPECT_EQ(Text(h.Member(a, "__gyro_axis_x")) + Text(h.Member(a, "__gyro_sensitivity_y")), "1-2");
    // Room space without a view: the room's size.
    EXPECT_EQ(Text(h.Member(a, "__gyro_screen_width")), Text(inputtest::BuiltinVariable(input::v_room_width)));
    EXPECT_EQ(Text(h.Member(a, "__gyro_screen_height")), Text(inputtest::BuiltinVariable(input::v_room_height)));

    // The size follows the pointer's space; switching off keeps it. The GUI layer is given a size
    // of its own, unlike the window's.
    h.CallBuiltin("display_set_gui_size", {RValue(200), RValue(100)});
    // Were the GUI and window widths equal, cases 1 and 2 below could not tell which of the two
    // was read.
    ASSERT_NE(Text(h.CallBuiltin("display_get_gui_width")), Text(h.CallBuiltin("window_get_width")));
    struct Case {
        int space;
        const char* width;
        const char* height;
    };
    // Each row names the builtins whose answer the gyro's size must equal. They are called inside
    // the loop, so no screen size is written into the test.
    const Case cases[] = {{1, "display_get_gui_width", "display_get_gui_height"},
                          {2, "window_get_width", "window_get_height"},
                          {7, "display_get_width", "display_get_height"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        Set(h, h.State(), "__pointer_coord_space", RValue(c.space));
        // The player is already on from the second round, so switching on must measure again even
        // when nothing changes in the flag.
        Call(a, "__gyro_enabled_set", {RValue(true)});
        EXPECT_EQ(Text(h.Member(a, "__gyro_enabled")), "1");
        EXPECT_EQ(Text(h.Member(a, "__gyro_screen_width")), Text(h.CallBuiltin(c.width)));
        EXPECT_EQ(Text(h.Member(a, "__gyro_screen_height")), Text(h.CallBuiltin(c.height)));
    }
    // 3 is a marker unlike any size measured above. If switching off measured again, the marker
    // would be lost; "03" reads as off, with width 3.
    Set(h, a, "__gyro_screen_width", RValue(3));
    Call(a, "__gyro_enabled_set", {RValue(false)});
    EXPECT_EQ(Text(h.Member(a, "__gyro_enabled")) + Text(h.Member(a, "__gyro_screen_width")), "03");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(PlayerTest, AutomaticProfileFollowsTheSources) {
    const RValue player = Player(0);
    const RValue keyboard = h.Field("__source_keyboard");
    // This test attaches no pad for these sources: the automatic profile goes by the player's list
    // of sources.
    const RValue pad = At(h.Field("__source_gamepad"), 1), pad2 = At(h.Field("__source_gamepad"), 2);
    struct Case {
        const char* name;
        std::function<void()> setup;
        const char* expected;
    };
    // The setups are closures so that each runs after the loop has put the player back to a known
    // state, not while the table is being built.
    const std::vector<Case> cases = {
        {"no sources", [] {}, "undefined"},
        {"keyboard", [&] { Call(player, "__source_add", {keyboard}); }, "keyboard_and_mouse"},
        {"touch (the keyboard and mouse here)", [&] { Call(player, "__source_add", {h.Field("__source_touch")}); },
         "keyboard_and_mouse"},
        {"one gamepad", [&] { Call(player, "__source_add", {pad}); }, "gamepad"},
        {"two gamepads", [&] { Call(player, "__source_add", {pad}), Call(player, "__source_add", {pad2}); }, "mixed"},
        {"ghost", [&] { Call(player, "__source_add", {keyboard}), Set(h, player, "__ghost", RValue(true)); },
         "undefined"},
        {"multidevice", [&] { Set(h, h.State(), "__source_mode", RValue(4)); }, "multidevice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the three things a setup can change (sources, ghost flag, source mode), so no
        // case inherits from the one before. Without it, "one gamepad" would still hold the
        // keyboard and not be a single-source case.
        Call(player, "__sources_clear");
        Set(h, player, "__ghost", RValue(false));
        Set(h, h.State(), "__source_mode", undefined());
        c.setup();
        EXPECT_EQ(Text(Call(player, "__profile_get_auto")), c.expected);
    }
    // In the multidevice mode only player 0 takes that profile.
    Set(h, h.State(), "__source_mode", RValue(4));
    // Player 1 has no sources either, so it falls through to undefined where player 0 would answer
    // "multidevice".
    EXPECT_EQ(Text(Call(Player(1), "__profile_get_auto")), "undefined");
    // Left at 4, the mode would make "multidevice" player 0's automatic profile in the steps
    // below.
    Set(h, h.State(), "__source_mode", undefined());
    // Applying it: without sources the current profile stays.
    Call(player, "__sources_clear");
    Set(h, player, "__ghost", RValue(false));
    // None of the cases above yields "touch", so finding it afterwards shows that the automatic
    // step left the name alone.
    Call(player, "__profile_set", {str("touch")});
    Call(player, "__profile_set_auto");
    EXPECT_EQ(Text(h.Member(player, "__profile_name")), "touch");
    Call(player, "__source_add", {pad});
    Call(player, "__profile_set_auto");
    EXPECT_EQ(Text(h.Member(player, "__profile_name")), "gamepad");
    h.TakeDebugLines();
}

// Follows one player through setting, refusing and destroying profiles; the steps build on each
// other, with "gamepad" current while the error table runs.
TEST_F(PlayerTest, CurrentProfileIsSetWithItsLinesAndErrors) {
    const RValue player = Player(0);
    Call(player, "__profile_set", {undefined()});
    // An undefined name is a warning, not an error, and the profile stays as it was.
    EXPECT_EQ(Lines(), std::vector<std::string>{"Warning! Failed to set profile for player 0 (was undefined)"});
    EXPECT_EQ(h.Member(player, "__profile_name").Kind(), KIND_UNDEFINED);
    Call(player, "__profile_set", {str("gamepad")});
    Call(player, "__profile_set", {str("gamepad")});
    // Two calls, one line: setting the profile that is already current writes nothing.
    EXPECT_EQ(Lines(), std::vector<std::string>{"Setting player 0 profile to \"gamepad\""});
    // Called without a name, it answers the current profile's name.
    EXPECT_EQ(Text(Call(player, "__profile_get")), "gamepad");
    // Undefined stands for the current profile, which is set by now, so the answer is true.
    EXPECT_EQ(Text(Call(player, "__profile_exists", {undefined()})), "1");
    EXPECT_EQ(Text(Call(player, "__profile_exists", {str("x")})), "0");

    struct Case {
        const char* method;
        std::vector<RValue> args;
        const char* error;
    };
    const Case cases[] = {
        {"__profile_set", {str("x")}, "Profile \"x\" doesn't exist for player 0"},
        {"__profile_get", {str("x")}, "Profile \"x\" doesn't exist for player 0"},
        {"__profile_create", {str("gamepad")}, "Profile \"gamepad\" already exists for player 0"},
        {"__profile_destroy", {str("gamepad")}, "Cannot remove profile \"gamepad\" as it is a default profile"},
        {"__profile_ensure", {str("")}, "Profile name cannot be an empty string"},
        {"__verb_ensure", {str("gamepad"), str("")}, "Verb name cannot be an empty string"},
        {"__verb_ensure", {str("x"), str("jump")}, "Profile \"x\" does not exist for player 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::string error;
        // Call takes an initializer_list, which cannot be built from a vector whose length is
        // known only at run time; hence one branch per argument count. A row with three arguments
        // would need a branch of its own.
        if (c.args.size() == 1)
            Call(player, c.method, {c.args[0]}, &error);
        else
            Call(player, c.method, {c.args[0], c.args[1]}, &error);
        EXPECT_EQ(error, LibraryError(c.error));
    }
    // After the seven refused calls the current profile is unchanged, and none of them wrote a
    // line on top of its error.
    EXPECT_EQ(Text(Call(player, "__profile_get")), "gamepad");
    EXPECT_TRUE(Lines().empty());

    // A created profile holds every basic verb with two empty bindings; destroying it while
    // current falls back to the automatic profile.
    Call(player, "__source_add", {h.Field("__source_keyboard")});
    Call(player, "__profile_create", {str("custom")});
    const RValue custom = h.Member(h.Member(player, "__profiles_dict"), "custom");
    EXPECT_EQ(Text(h.CallBuiltin("variable_struct_names_count", {custom})), "14");
    EXPECT_EQ(Text(h.Member(Slot(player, "custom", "pause", 1), "type")), "undefined");
    Call(player, "__profile_set", {str("custom")});
    Call(player, "__profile_destroy", {str("custom")});
    EXPECT_EQ(Text(h.Member(player, "__profile_name")), "keyboard_and_mouse");
    // The test asks only for "custom"; the second line comes from the destroy, which sets the
    // automatic profile through the same path. Creating the profile writes no line.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Setting player 0 profile to \"custom\"",
                                                  "Setting player 0 profile to \"keyboard_and_mouse\""}));
    EXPECT_EQ(Text(Call(player, "__profile_exists", {str("custom")})), "0");
}

// Each default profile accepts bindings of its own devices only, while a profile made by the
// player takes those of different devices.
TEST_F(PlayerTest, BindingsOfTheWrongDeviceAreRefusedWithAWarning) {
    const RValue player = Player(0);
    Call(player, "__profile_create", {str("custom")});
    h.TakeDebugLines();
    struct Case {
        const char* profile;
        RValue binding;
        const char* line;  // nullptr: stored
    };
    // In the second row a gamepad constant is wrapped in a keyboard binding. It gets a message of
    // its own, naming the constant, verb and profile, instead of the general one for the wrong
    // device.
    const Case cases[] = {
        {"keyboard_and_mouse", PadButton(32769),
         "Warning! Gamepad binding \"gamepad face south\" not supported for profile \"keyboard_and_mouse\""},
        {"gamepad", Key(32769),
         "Warning! Gamepad constant value gp_face1 cannot be used as keyboard binding for verb jump in profile "
         "gamepad"},
        {"gamepad", Key(65), "Warning! Keyboard binding \"A\" not supported for profile \"gamepad\""},
        {"touch", h.CallScript("input_binding_mouse_button", {RValue(1)}),
         "Warning! Mouse binding \"mouse button left\" not supported for profile \"touch\""},
        {"gamepad", h.CallScript("input_binding_virtual_button"),
         "Warning! Touchscreen binding \"virtual button\" not supported for profile \"gamepad\""},
        {"custom", PadButton(32769), nullptr},
        {"custom", Key(65), nullptr},
        {"touch", h.CallScript("input_binding_empty"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + Text(c.binding));
        // Holds the struct now in the slot, so a refused write can be shown to leave that very
        // struct there and not an equal copy.
        const RValue before = Slot(player, c.profile, "jump", 0);
        Call(player, "__binding_set", {str(c.profile), str("jump"), RValue(0), c.binding});
        if (c.line) {
            EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
            EXPECT_TRUE(Same(Slot(player, c.profile, "jump", 0), before));
        } else {
            // The line quotes the binding's label, so the last case ends in "empty binding".
            EXPECT_EQ(Lines(), std::vector<std::string>{std::string("Binding for profile \"") + c.profile +
                                                        "\" verb \"jump\" alternate 0 set to \"" +
                                                        Text(h.Member(c.binding, "__label")) + "\""});
            EXPECT_TRUE(Same(Slot(player, c.profile, "jump", 0), c.binding));  // the struct itself
        }
    }
    // Without a current profile the writers only warn.
    Call(player, "__binding_set", {undefined(), str("jump"), RValue(0), Key(65)});
    Call(player, "__binding_remove", {undefined(), str("jump"), RValue(0)});
    Call(player, "__binding_reset", {undefined(), str("jump"), RValue(0)});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Warning! Cannot set binding, profile was undefined",
                                                  "Warning! Cannot remove binding, profile was undefined",
                                                  "Warning! Cannot reset binding, profile was undefined"}));
}

// Three ways a slot is answered or refilled, told apart by identity: the shared empty binding, a
// fresh empty one and a copy of the default.
TEST_F(PlayerTest, BindingGetResetAndRemove) {
    const RValue p0 = Player(0), p1 = Player(1);
    // No profile: one shared empty binding; with fallback, the keyboard-and-mouse slot here.
    const RValue empty = Call(p0, "__binding_get", {undefined(), str("jump"), RValue(0), RValue(false)});
    // Leaving out the fourth argument means no fallback. Both players get the very same struct, so
    // a write to it would be seen by each of them.
    EXPECT_TRUE(Same(empty, Call(p1, "__binding_get", {undefined(), str("jump"), RValue(0)})));
    EXPECT_EQ(Text(h.Member(empty, "__label")), "empty binding");
    // The fractional alternate 1.7 reads slot 1, so the index is cut down and not rounded to 2.
    EXPECT_TRUE(Same(Call(p0, "__binding_get", {undefined(), str("up"), RValue(1.7), RValue(true)}),
                     Slot(p0, "keyboard_and_mouse", "up", 1)));
    // An unknown verb in a known profile gives undefined, not the shared empty binding, so callers
    // have two kinds of "nothing" to tell apart.
    EXPECT_EQ(Call(p0, "__binding_get", {str("gamepad"), str("nothing"), RValue(0)}).Kind(), KIND_UNDEFINED);

    // A removed slot holds a new empty binding each time; a reset one a copy of the default.
    Call(p0, "__binding_remove", {str("gamepad"), str("jump"), RValue(0)});
    // Kept across the second removal, so the struct it put in can be compared with the one that
    // replaces it.
    const RValue removed = Slot(p0, "gamepad", "jump", 0);
    Call(p0, "__binding_remove", {str("gamepad"), str("jump"), RValue(0)});
    EXPECT_EQ(Text(h.Member(removed, "type")), "undefined");
    EXPECT_FALSE(Same(removed, Slot(p0, "gamepad", "jump", 0)));
    Call(p0, "__binding_reset", {str("gamepad"), str("jump"), RValue(0)});
    const RValue reset = Slot(p0, "gamepad", "jump", 0);
    const RValue original = Slot(h.Field("__default_player"), "gamepad", "jump", 0);
    EXPECT_EQ(Text(reset), Text(original));
    EXPECT_FALSE(Same(reset, original));
    // Writes to the copy; the default must still hold 32769, or later resets would hand out the
    // changed value.
    Set(h, reset, "value", RValue(32770));
    EXPECT_EQ(Text(h.Member(original, "value")), "32769");
    // Removing and resetting in a named profile is silent, unlike __binding_set, which writes a
    // line for each stored binding.
    EXPECT_TRUE(Lines().empty());

    Call(p0, "__profile_create", {str("custom")});
    // The player has this profile but the default player does not, so there is no binding to copy
    // from.
    EXPECT_EQ(ErrorOf(p0, "__binding_reset", {str("custom"), str("jump"), RValue(0)}),
              LibraryError("Profile \"custom\" doesn't exist as a default profile"));
}

// Changes player 1 in as many places as the reset might touch, resets the whole system once, then
// sorts the values into those restored and those kept.
TEST_F(PlayerTest, SystemResetRestoresDefaultsAndRemovesOwnProfiles) {
    const RValue p1 = Player(1);
    Call(p1, "__profile_create", {str("custom")});
    Call(p1, "__profile_set", {str("custom")});
    Call(p1, "__binding_set", {str("keyboard_and_mouse"), str("jump"), RValue(0), Key(65)});
    // Called for its side effect: reading a threshold stores an entry for the axis, which gives
    // the reset something to clear.
    Call(p1, "__axis_threshold_get", {RValue(32785)});
    // One of the two settings here that outlive the reset, together with the mouse capture below.
    Set(h, p1, "__trigger_effect_strength", RValue(0.5));
    Set(h, p1, "__vibration_strength", RValue(0.25));
    Set(h, p1, "__cursor_inverted", RValue(true));
    Set(h, p1, "__gyro_sensitivity_x", RValue(9));
    Set(h, h.State(), "__mouse_capture", RValue(true));
    h.TakeDebugLines();
    h.CallScript("input_system_reset");
    EXPECT_EQ(Text(Call(p1, "__profile_exists", {str("custom")})), "0");
    EXPECT_EQ(Text(h.CallBuiltin("variable_struct_names_count", {h.Member(p1, "__profiles_dict")})), "3");
    EXPECT_EQ(Text(Slot(p1, "keyboard_and_mouse", "jump", 0)), "Z");
    EXPECT_EQ(Text(h.CallBuiltin("variable_struct_names_count", {h.Member(p1, "__axis_thresholds_dict")})), "0");
    EXPECT_EQ(Text(h.Member(p1, "__trigger_effect_strength")), "0.50");
    // Three values in a row: vibration strength back to 1, cursor inversion off (0), gyro
    // sensitivity x back to 2.
    EXPECT_EQ(Text(h.Member(p1, "__vibration_strength")) + Text(h.Member(p1, "__cursor_inverted")) +
                  Text(h.Member(p1, "__gyro_sensitivity_x")),
              "102");
    EXPECT_EQ(Text(h.Field("__mouse_capture")), "1");
    // The destroyed current profile fell back to the automatic one: none without sources.
    EXPECT_EQ(h.Member(p1, "__profile_name").Kind(), KIND_UNDEFINED);
    // The only line of the whole reset: the restored bindings and the other players write none.
    EXPECT_EQ(Lines(), std::vector<std::string>{"Warning! Failed to set profile for player 1 (was undefined)"});

    std::string error;
    // Players are numbered 0 to 3, so 4 is the first index refused.
    h.CallScript("input_player_reset", {RValue(4)}, &error);
    EXPECT_EQ(error, LibraryError("Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to "
                                  "support more players"));
}

TEST_F(PlayerTest, AxisThresholdsAndVirtualOffers) {
    const RValue player = Player(0);
    // Writes a threshold struct as "min-max|members": 0.3 and 0.95 become "0.30-0.95|2". The count
    // shows that the struct holds nothing besides the two limits.
    const auto thresholds = [&](const RValue& r) {
        return Text(h.Member(r, "mini")) + "-" + Text(h.Member(r, "maxi")) + "|" +
               Text(h.CallBuiltin("variable_struct_names_count", {r}));
    };
    const RValue stick = Call(player, "__axis_threshold_get", {RValue(32785)});
    EXPECT_EQ(thresholds(stick), "0.30-0.95|2");
    // A second read gives the same struct, so a change made through one reference is seen through
    // the other.
    EXPECT_TRUE(Same(stick, Call(player, "__axis_threshold_get", {RValue(32785)})));
    // A trigger (32775) starts with a lower minimum than a stick axis (32785): 0.02 against 0.30.
    EXPECT_EQ(thresholds(Call(player, "__axis_threshold_get", {RValue(32775)})), "0.02-1|2");
    // A minimum above the maximum is stored as given, neither swapped nor refused.
    EXPECT_EQ(thresholds(Call(player, "__axis_threshold_set", {RValue(32786), RValue(0.9), RValue(0.1)})),
              "0.90-0.10|2");
    EXPECT_EQ(thresholds(Call(player, "__axis_threshold_get", {RValue(32786)})), "0.90-0.10|2");
    // The dictionary is keyed by the axis number as text. Setting 32786 has left the entry of
    // 32785 alone.
    EXPECT_EQ(thresholds(h.Member(h.Member(player, "__axis_thresholds_dict"), "32785")), "0.30-0.95|2");
    Call(player, "__reset");
    EXPECT_EQ(Text(h.Member(player, "__axis_thresholds_dict")), "{  }");

    // The greatest offer of a frame wins with its raw value; an equal one is ignored.
    const RValue state = h.Member(h.Member(player, "__verb_state_dict"), "jump");
    // No frame runs between the five offers, so they compete with one another. 0.4 is taken first,
    // 0.7 replaces it with raw 70 and analogue true, the second 0.7 is not greater, so raw 71 is
    // dropped, and 0.5 is too small.
    Call(player, "__verb_set_from_virtual", {str("jump"), RValue(40), RValue(0.4), RValue(false)});
    Call(player, "__verb_set_from_virtual", {str("jump"), RValue(70), RValue(0.7), RValue(true)});
    Call(player, "__verb_set_from_virtual", {str("jump"), RValue(71), RValue(0.7), RValue(false)});
    Call(player, "__verb_set_from_virtual", {str("jump"), RValue(50), RValue(0.5), RValue(false)});
    // A number in place of the verb's name changes nothing for jump, though its 0.9 would beat the
    // 0.7 held there.
    Call(player, "__verb_set_from_virtual", {RValue(3), RValue(99), RValue(0.9), RValue(false)});
    EXPECT_EQ(Text(h.Member(state, "__virtual_value")) + "|" + Text(h.Member(state, "__virtual_raw_value")) + "|" +
                  Text(h.Member(state, "__virtual_analogue")),
              "0.70|70|1");
    // Neither the thresholds nor the offers write a line, the one with the odd verb name included.
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
