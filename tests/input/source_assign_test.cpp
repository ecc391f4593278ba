// Handing sources to players through the public scripts, their refusals, and the source mode with
// the reassignment each switch makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/player_test_support.h"

namespace {

using inputtest::LibraryError;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// Drives the input_source scripts on four players and compares who holds which source after each
// step. All() shows the whole state as one text with a bar between players, so "a||b|" means that
// player 0 holds a and player 2 holds b. Call reaches a player's own methods and is used to
// prepare a state, while Run calls a public script and returns its error text. kAll is passed as a
// source or as a player index to mean every one. The steps of a test build on each other, so their
// order matters.
constexpr double kAll = -3;

class SourceAssignTest : public PlayerTest {
protected:
    RValue Keyboard() { return h.Field("__source_keyboard"); }
    RValue Pad(int slot) { return At(h.Field("__source_gamepad"), slot); }
    // The names of a player's sources, joined by commas.
    std::string Sources(int player) {
        // The names come in the array's order, so a comparison also checks the order in which
        // sources were added.
        const RValue array = h.Member(Player(player), "__source_array");
        std::string out;
        for (int i = 0; i < Length(array); ++i) out += (i ? "," : "") + Text(At(array, i));
        return out;
    }
    std::string All() { return Sources(0) + "|" + Sources(1) + "|" + Sources(2) + "|" + Sources(3); }
    // Returns an empty text when the script succeeded. The script's own result is dropped, so
    // tests that need it use h.CallScript directly.
    std::string Run(const char* script, std::initializer_list<RValue> args) {
        std::string error;
        h.CallScript(script, args, &error);
        return error;
    }
};

// The thirteen sources handed out for kAll, in the order they are added: keyboard and mouse first,
// then the twelve gamepads by slot. Touch is not among them.
constexpr const char* kEveryDevice =
    "keyboard and mouse,gamepad 0,gamepad 1,gamepad 2,gamepad 3,gamepad 4,gamepad 5,gamepad 6,gamepad 7,"
    "gamepad 8,gamepad 9,gamepad 10,gamepad 11";

TEST_F(SourceAssignTest, SetAddUsingAndTheArray) {
    // Player 2 starts with two sources, so the next call shows that only the one being set is
    // taken away from it.
    Call(Player(2), "__source_add", {Keyboard()});
    Call(Player(2), "__source_add", {Pad(5)});
    // Two more arguments may follow: the third chooses a profile to suit the source, the fourth
    // takes the source from other players. Both count as true when left out, as here.
    ASSERT_EQ(Run("input_source_set", {Keyboard(), RValue(0)}), "");
    EXPECT_EQ(All(), "keyboard and mouse||gamepad 5|");
    EXPECT_EQ(Text(h.Member(Player(0), "__profile_name")), "keyboard_and_mouse");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Setting player 0 profile to \"keyboard_and_mouse\""}));
    // Without a player index the script asks about player 0.
    EXPECT_EQ(Text(h.CallScript("input_source_using", {Keyboard()})), "1");
    EXPECT_EQ(Text(h.CallScript("input_source_using", {Keyboard(), RValue(2)})), "0");
    EXPECT_EQ(Text(h.CallScript("input_source_using", {RValue(12)})), "0");  // any value may be asked about

    // Without exclusive the other holder keeps it.
    ASSERT_EQ(Run("input_source_set", {Pad(5), RValue(3), RValue(false), RValue(false)}), "");
    EXPECT_EQ(All(), "keyboard and mouse||gamepad 5|gamepad 5");
    // The third argument was false, so player 3 got the source but no profile.
    EXPECT_EQ(h.Member(Player(3), "__profile_name").Kind(), KIND_UNDEFINED);

    // Add keeps the player's other sources and profile, and takes the source from the others.
    ASSERT_EQ(Run("input_source_add", {Pad(5)}), "");
    // Two players held gamepad 5, and both lose it.
    EXPECT_EQ(All(), "keyboard and mouse,gamepad 5|||");
    EXPECT_EQ(Text(h.Member(Player(0), "__profile_name")), "keyboard_and_mouse");

    // The array is the player's own.
    const RValue array = h.CallScript("input_source_get_array", {RValue(0)});
    EXPECT_TRUE(Same(array, h.Member(Player(0), "__source_array")));
    // A player without sources gives an empty array, not undefined.
    EXPECT_EQ(Length(h.CallScript("input_source_get_array", {RValue(1)})), 0);
}

TEST_F(SourceAssignTest, EverySourceToOnePlayer) {
    Call(Player(0), "__source_add", {Keyboard()});
    Call(Player(3), "__source_add", {Pad(1)});
    // Sources the tick appended beyond the twelve slots are not handed out.
    const RValue extra =
        h.CallBuiltin("@@NewZSCObject@@", {h.Global("__input_class_source"), RValue(int64_t{2}), RValue(12)});
    // The extra source has index 12 and would show up as a fourteenth name. kEveryDevice ends at
    // gamepad 11, so the comparison below fails if it is handed out.
    h.CallBuiltin("array_push", {h.Field("__source_gamepad"), extra});
    ASSERT_EQ(Run("input_source_set", {RValue(kAll), RValue(1), RValue(false)}), "");
    // The fourth argument was left out, so players 0 and 3 lose what they held.
    EXPECT_EQ(All(), std::string("|") + kEveryDevice + "||");
    EXPECT_EQ(h.Member(Player(1), "__profile_name").Kind(), KIND_UNDEFINED);

    // Not exclusive: the others keep theirs, the player gets only what it lacked.
    Call(Player(2), "__source_add", {Pad(4)});
    h.CallScript("input_source_clear", {RValue(1)});
    Call(Player(1), "__source_add", {Pad(7)});
    ASSERT_EQ(Run("input_source_set", {RValue(kAll), RValue(1), RValue(false), RValue(false)}), "");
    // One keyboard source and twelve gamepads make 13. Player 1 already held gamepad 7, and a
    // second copy of it would give 14.
    EXPECT_EQ(Length(h.Member(Player(1), "__source_array")), 13);
    EXPECT_EQ(Sources(2), "gamepad 4");

    // Here kAll stands in the player's place and empties every player.
    ASSERT_EQ(Run("input_source_clear", {RValue(kAll)}), "");
    EXPECT_EQ(All(), "|||");
}

TEST_F(SourceAssignTest, RefusalsChangeNothing) {
    // One source is held from the start, so a refused call that still added or removed something
    // would show in All().
    Call(Player(1), "__source_add", {Pad(0)});
    // Valid indices are 0 to 3, which makes 4 the first one too large. A negative index gets a
    // different message.
    const std::string tooLarge =
        "Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players";
    struct Case {
        const char* script;
        std::vector<RValue> args;
        std::string message;
    };
    // kAll is accepted only in certain places: input_source_set takes it as a source but not as a
    // player, and the add and share scripts refuse it as a source. A plain number or text is no
    // source either, even if the number matches a gamepad slot.
    const std::vector<Case> cases = {
        {"input_source_add", {RValue(kAll)}, "Invalid source provided (-3)"},
        {"input_source_set", {RValue(7)}, "Invalid source provided (7)"},
        {"input_source_set", {str("keyboard")}, "Invalid source provided (keyboard)"},
        {"input_source_share",
         {RValue(kAll), h.CallBuiltin("array_create", {RValue(0)})},
         "Invalid source provided (-3)"},
        {"input_source_clear", {RValue(-1)}, "Invalid player index provided (-1)"},
        {"input_source_set", {RValue(kAll), RValue(kAll)}, "Invalid player index provided (-3)"},
        {"input_source_set", {Keyboard(), RValue(4)}, tooLarge},
        {"input_source_add", {Keyboard(), RValue(4)}, tooLarge},
        {"input_source_using", {Keyboard(), RValue(4)}, tooLarge},
        {"input_source_get_array", {RValue(-2)}, "Invalid player index provided (-2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.message);
        std::string error;
        // The arguments are passed as a braced list, which cannot be made from a vector whose size
        // is known only at run time. Each size is therefore written out, and a case with three
        // arguments would need its own branch.
        switch (c.args.size()) {
            case 1:
                h.CallScript(c.script, {c.args[0]}, &error);
                break;
            default:
                h.CallScript(c.script, {c.args[0], c.args[1]}, &error);
                break;
        }
        EXPECT_EQ(error, LibraryError(c.message));
        EXPECT_EQ(All(), "|gamepad 0||");
    }

    // The claim checks follow the default profiles' bindings.
    Set(h, h.State(), "__any_gamepad_binding_defined", RValue(false));
    // Player 1 holds gamepad 0 at this point and still does at the end of the test, so the claim
    // is checked before the source is taken from anyone.
    EXPECT_EQ(Run("input_source_set", {Pad(0), RValue(2)}),
              LibraryError("Cannot claim gamepad 0, no gamepad bindings have been created in a default profile "
                           "(see __input_config_verbs_and_bindings())"));
    Set(h, h.State(), "__any_keyboard_binding_defined", RValue(false));
    Set(h, h.State(), "__any_mouse_binding_defined", RValue(true));
    EXPECT_EQ(Run("input_source_add", {Keyboard()}), "");  // mouse bindings are enough
    Set(h, h.State(), "__any_mouse_binding_defined", RValue(false));
    // Player 0 gave up nothing in the step above, so it is emptied here; otherwise the final
    // comparison would show the keyboard from the successful add.
    h.CallScript("input_source_clear", {RValue(0)});
    EXPECT_EQ(Run("input_source_add", {Keyboard()}),
              LibraryError("Cannot claim keyboard and mouse, no keyboard or mouse bindings have been created in a "
                           "default profile (see __input_config_verbs_and_bindings())"));
    EXPECT_EQ(All(), "|gamepad 0||");
}

TEST_F(SourceAssignTest, SharingReassignsListedPlayersInOrder) {
    Call(Player(2), "__source_add", {Keyboard()});
    Call(Player(0), "__source_add", {Pad(3)});
    // array_create makes [0, 0] and the next line turns it into [0, 7]: one valid player followed
    // by one that is refused.
    const RValue list = h.CallBuiltin("array_create", {RValue(2), RValue(0)});
    h.CallBuiltin("array_set", {list, RValue(1), RValue(7)});
    EXPECT_EQ(Run("input_source_share", {Keyboard(), list}),
              LibraryError("Player index too large (7 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support "
                           "more players"));
    // The players are handled in list order, so player 0 was already served when index 7 raised
    // the error. Its gamepad 3 was replaced, and player 2 had lost the keyboard by then.
    EXPECT_EQ(All(), "keyboard and mouse|||");

    // The same array now reads [0, 1].
    h.CallBuiltin("array_set", {list, RValue(1), RValue(1)});
    ASSERT_EQ(Run("input_source_share", {Pad(3), list, RValue(false)}), "");
    // Sharing replaces what a listed player held: the keyboard that player 0 got above is gone.
    EXPECT_EQ(All(), "gamepad 3|gamepad 3||");
    // Without the automatic profile the players keep theirs; with it each takes the gamepad's.
    const auto profiles = [&] {
        return Text(h.CallScript("input_profile_get", {RValue(0)})) + "|" +
               Text(h.CallScript("input_profile_get", {RValue(1)}));
    };
    // This only requires that the two are not both on the gamepad profile yet, so that the next
    // call has something to change.
    EXPECT_NE(profiles(), "gamepad|gamepad");
    ASSERT_EQ(Run("input_source_share", {Pad(3), list}), "");
    EXPECT_EQ(profiles(), "gamepad|gamepad");
    EXPECT_EQ(All(), "gamepad 3|gamepad 3||");

    Call(Player(3), "__source_add", {Keyboard()});
    ASSERT_EQ(Run("input_source_share", {Keyboard(), h.CallBuiltin("array_create", {RValue(0)})}), "");
    // The list was empty, so nobody received the keyboard, yet player 3 lost it. Taking a source
    // from its holders does not depend on the list having entries.
    EXPECT_EQ(All(), "gamepad 3|gamepad 3||");

    // An index that is a number's text is that number; any other text is refused by the runtime.
    ASSERT_EQ(Run("input_source_set", {Keyboard(), str("3")}), "");
    EXPECT_EQ(Sources(3), "keyboard and mouse");
    // Only the presence of an error is checked, since its wording belongs to the runtime.
    EXPECT_NE(Run("input_source_set", {Keyboard(), str("two")}), "");
    EXPECT_EQ(Sources(3), "keyboard and mouse");
    h.CallScript("input_source_clear", {RValue(3)});

    // A list that is no array is refused before anything changes.
    Call(Player(3), "__source_add", {Keyboard()});
    EXPECT_NE(Run("input_source_share", {Keyboard(), RValue(1)}), "");
    // Unlike the empty list above, the refused one leaves the keyboard with player 3.
    EXPECT_EQ(All(), "gamepad 3|gamepad 3||keyboard and mouse");
}

TEST_F(SourceAssignTest, SourceModeSwitches) {
    EXPECT_EQ(Text(h.CallScript("input_source_mode_get")), "2");
    // There is no previous mode until the first switch stores one.
    EXPECT_EQ(h.Field("__previous_source_mode").Kind(), KIND_UNDEFINED);
    for (int p = 0; p < 4; ++p) Call(Player(p), "__source_add", {Pad(p)});

    h.CallScript("input_source_mode_set", {RValue(1)});
    // Switching to mode 1 leaves the sources where they are and only stores the old mode.
    EXPECT_EQ(All(), "gamepad 0|gamepad 1|gamepad 2|gamepad 3");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Storing previous source mode (2)"}));
    EXPECT_EQ(Text(h.Field("__previous_source_mode")), "2");

    h.CallScript("input_source_mode_set", {RValue(2)});
    // Switching to mode 2 leaves gamepad 0 with player 0 and empties the other three.
    EXPECT_EQ(All(), "gamepad 0|||");
    EXPECT_EQ(Text(h.Field("__previous_source_mode")), "1");

    // The mode in force again: nothing happens.
    Call(Player(1), "__source_add", {Pad(1)});
    h.CallScript("input_source_mode_set", {RValue(2)});
    // A real switch to mode 2 would have emptied player 1, as it did above, and stored 2 as the
    // previous mode.
    EXPECT_EQ(All(), "gamepad 0|gamepad 1||");
    EXPECT_EQ(Text(h.Field("__previous_source_mode")), "1");

    // Each pass goes through mode 0 first, so both modes are entered from the same one. Gamepad 6
    // is given to player 2 to show that the switch takes it away again.
    for (int mode : {3, 4}) {
        SCOPED_TRACE(mode);
        h.CallScript("input_source_mode_set", {RValue(0)});
        Call(Player(2), "__source_add", {Pad(6)});
        h.CallScript("input_source_mode_set", {RValue(mode)});
        EXPECT_EQ(All(), std::string(kEveryDevice) + "|||");
        EXPECT_EQ(h.Member(Player(0), "__profile_name").Kind(), KIND_UNDEFINED);
        EXPECT_EQ(Text(h.CallScript("input_source_mode_get")), std::to_string(mode));
    }

    // Relinquishing takes a source from every holder.
    for (int p = 0; p < 4; ++p) Call(Player(p), "__source_add", {Pad(9)});
    // Gamepad 8 is there to show that only the relinquished source goes.
    Call(Player(1), "__source_add", {Pad(8)});
    h.CallScript("__input_source_relinquish", {Pad(9)});
    EXPECT_EQ(Sources(1) + "|" + Sources(2), "gamepad 8|");
    // Mode 4 had left player 0 with all thirteen sources, gamepad 9 among them, and adding it
    // again made no second entry. Taking it away leaves 12.
    EXPECT_EQ(Length(h.Member(Player(0), "__source_array")), 12);
}

}  // namespace
