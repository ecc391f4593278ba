// The public profile functions (create, destroy, exists, set, auto, reset, export, import, verify,
// copy) and the system settings document (export, import with its refusals, verify).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/player_test_support.h"

namespace {

using inputtest::Json;
using inputtest::LibraryError;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// Helpers for the profile tests. Errors are compared as whole strings, and a profile's state is
// compared as its exported text, so a test can show that a call changed nothing by exporting
// before and after it.
class InputProfiles : public PlayerTest {
protected:
    // Runs a script for its error alone and drops the return value. An empty result means no error
    // was reported, so comparing with "" asserts success.
    std::string ErrorOfScript(const std::string& name, std::initializer_list<RValue> args) {
        std::string error;
        h.CallScript(name, args, &error);
        return error;
    }
    // The player is an RValue rather than an int so that a name such as "default" can be passed as
    // well as an index. Without it the question is about player 0.
    bool Exists(const char* profile, const RValue& player = RValue(0)) {
        return static_cast<bool>(h.CallScript("input_profile_exists", {str(profile), player}));
    }
    // The third argument of the export chooses text (true) or a struct (false). Text is needed
    // here because the result serves as a snapshot for string comparison.
    std::string Pretty(const char* profile, int player) {
        return Text(h.CallScript("input_profile_export", {str(profile), RValue(player), RValue(true), RValue(true)}));
    }
    // A pad in slot 0 as player 0's only source.
    void PadSource() {
        ASSERT_GE(h.AttachPad(), 0);
        // The pad is not usable as soon as it is attached: steps run until slot 0 holds a struct.
        // The limit of 20 keeps a pad that never shows up from hanging the test.
        for (int i = 0; i < 20 && !static_cast<bool>(h.CallBuiltin("is_struct", {At(h.Field("__gamepads"), 0)})); ++i)
            h.Step();
        h.CallScript("input_source_set", {At(h.Field("__source_gamepad"), 0), RValue(0)});
        // Drops what connecting the pad printed, so that later checks of the debug output see only
        // lines from the test itself.
        h.TakeDebugLines();
    }
};

// Follows one created profile through its life on player 0, then checks that profiles belong to a
// single player and how the automatic choice depends on a player's sources.
TEST_F(InputProfiles, CreateDestroyExistsAndTheCurrentProfile) {
    PadSource();
    EXPECT_EQ(Text(h.CallScript("input_profile_get")), "gamepad");
    h.CallScript("input_profile_create", {str("mine")});
    // Both creates leave the player out, and the message shows that this means player 0.
    EXPECT_EQ(ErrorOfScript("input_profile_create", {str("mine")}),
              LibraryError("Profile \"mine\" already exists for player 0"));
    h.CallScript("input_profile_set", {str("mine")});
    EXPECT_EQ(Text(h.CallScript("input_profile_get")), "mine");
    // Discards the output so far, including anything printed by the set above. The next check
    // compares the entire list, so one leftover line would fail it.
    Lines();
    // Destroying the current profile takes the automatic one.
    h.CallScript("input_profile_destroy", {str("mine")});
    EXPECT_EQ(Lines(), std::vector<std::string>{"Setting player 0 profile to \"gamepad\""});
    EXPECT_EQ(Text(h.CallScript("input_profile_get")), "gamepad");
    EXPECT_EQ(ErrorOfScript("input_profile_destroy", {str("keyboard_and_mouse")}),
              LibraryError("Cannot remove profile \"keyboard_and_mouse\" as it is a default profile"));
    // Destroying a name that does not exist is no error, unlike destroying a default profile.
    EXPECT_EQ(ErrorOfScript("input_profile_destroy", {str("unknown")}), "");
    // With "mine" gone, player 0 is back to the three default profiles.
    EXPECT_EQ(Length(h.CallScript("input_profile_get_array")), 3);

    // Existence: an undefined name always exists; "default" asks the default player.
    h.CallScript("input_profile_create", {str("mine"), RValue(2)});
    EXPECT_TRUE(static_cast<bool>(h.CallScript("input_profile_exists", {undefined()})));
    // "mine" now exists on player 2 only, so the same name must be found there and missed on
    // player 0, whether player 0 is meant by index or by "default".
    EXPECT_TRUE(Exists("mine", RValue(2)));
    EXPECT_FALSE(Exists("mine"));
    EXPECT_FALSE(Exists("mine", str("default")));
    EXPECT_TRUE(Exists("touch", str("default")));

    EXPECT_EQ(ErrorOfScript("input_profile_set", {str("mine")}),
              LibraryError("Profile \"mine\" doesn't exist for player 0"));
    // Player 2 does own "mine", yet the reset is refused: it needs a default profile of that name
    // to take the bindings from.
    EXPECT_EQ(ErrorOfScript("input_profile_reset_bindings", {str("mine"), RValue(2)}),
              LibraryError("Profile \"mine\" doesn't exist as a default profile"));
    // Two sources ask for "mixed", which this game does not define.
    Call(Player(0), "__source_add", {h.Field("__source_keyboard")});
    // Player 0 now holds the pad and the keyboard, so neither source's own profile fits.
    EXPECT_EQ(ErrorOfScript("input_profile_auto", {}), LibraryError("Profile \"mixed\" doesn't exist for player 0"));
    // The player index is the first argument: player 1, given the keyboard and the mouse, takes their
    // profile, and player 0 keeps its own.
    Call(Player(1), "__source_add", {h.Field("__source_keyboard")});
    Call(Player(1), "__source_add", {h.Field("__source_mouse")});
    EXPECT_EQ(ErrorOfScript("input_profile_auto", {RValue(1)}), "");
    EXPECT_EQ(Text(h.CallScript("input_profile_get", {RValue(1)})), "keyboard_and_mouse");
    // This also shows that the refused automatic choice above left player 0's profile as it was.
    EXPECT_EQ(Text(h.CallScript("input_profile_get", {RValue(0)})), "gamepad");
}

TEST_F(InputProfiles, ExportImportVerifyAndCopy) {
    const RValue compact = h.CallScript("input_profile_export", {str("keyboard_and_mouse")});
    ASSERT_EQ(compact.Kind(), KIND_STRING);
    // The same export as a struct. Turning it into JSON must give exactly the compact text, so
    // both forms carry the same content in the same order.
    const RValue tree =
        h.CallScript("input_profile_export", {str("keyboard_and_mouse"), RValue(0), RValue(false), RValue(true)});
    ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("is_struct", {tree})));
    EXPECT_EQ(Text(h.CallBuiltin("json_stringify", {tree})), Text(compact));
    EXPECT_EQ(ErrorOfScript("input_profile_export", {str("nope")}),
              LibraryError("Profile \"nope\" doesn't exist for player 0"));

    // Copy: an equal profile on player 1 that shares no binding.
    h.CallScript("input_profile_copy", {RValue(0), str("keyboard_and_mouse"), RValue(1), str("mine")});
    EXPECT_EQ(Pretty("mine", 1), Pretty("keyboard_and_mouse", 0));
    // Equal text would also result if both profiles pointed at one binding, and then a rebind on
    // player 1 would change player 0 too. The slots themselves must therefore differ.
    EXPECT_FALSE(Same(Slot(Player(1), "mine", "jump", 0), Slot(Player(0), "keyboard_and_mouse", "jump", 0)));
    // With four players the valid indices are 0 to 3, so 4 is the first one too large. The target
    // index -1 and the profile "x" are bad as well, but the source index is the one reported.
    EXPECT_EQ(ErrorOfScript("input_profile_copy", {RValue(4), str("x"), RValue(-1), str("y")}),
              LibraryError("Source player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to "
                           "support more players"));
    EXPECT_EQ(ErrorOfScript("input_profile_copy", {RValue(0), str("gamepad"), RValue(1), str("")}),
              LibraryError("Profile name cannot be an empty string"));

    // Bad documents: the import stops at the failing verb; verify reports false and changes nothing.
    const std::string first = Text(At(h.Field("__basic_verb_array"), 0));
    const std::string before = Pretty("gamepad", 0);
    const RValue three = h.CallScript("input_profile_export", {str("gamepad"), RValue(0), RValue(false)});
    Set(h, three, first.c_str(), zsc::NewArray({Json(h, "{}"), Json(h, "{}"), Json(h, "{}")}));
    // A second export, separate from the one above, so this document lacks a verb but has no other
    // damage.
    const RValue lacking = h.CallScript("input_profile_export", {str("gamepad"), RValue(0), RValue(false)});
    h.CallBuiltin("variable_struct_remove", {lacking, str(first.c_str())});
    // Each document with the bare error it must cause. "[]" parses but holds no verbs, so it fails
    // at the first lookup, while a bool is refused earlier, by its type.
    const struct {
        RValue data;
        std::string error;
    } cases[] = {
        {three, "JSON malformed, player 0 verb \"" + first + "\" should have 2 alternate bindings, but it had 3"},
        {lacking, "Player 0 data is missing verb \"" + first + "\""},
        {str("[]"), "Player 0 data is missing verb \"" + first + "\""},
        {RValue(true), "Rozoz must be valid JSON (typeof=bool)"},
    };
    for (const auto& c : cases) {
        Lines();
        EXPECT_FALSE(static_cast<bool>(h.CallScript("input_profile_verify", {c.data, str("gamepad")})));
        const std::vector<std::string> lines = h.TakeDebugLines();
        // Must be a fatal check, because the next lines index the first two entries.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Rozoz: input_profile_verify() failed with the following error: Rozoz 6.0.1 Beta:");
        EXPECT_EQ(lines[1], c.error);
        EXPECT_EQ(Pretty("gamepad", 0), before);
        EXPECT_EQ(ErrorOfScript("input_profile_import", {c.data, str("gamepad")}), LibraryError(c.error));
        // The failed import may have changed part of the profile already. Restoring the snapshot
        // lets the next case compare with it again.
        h.CallScript("input_profile_import", {str(before.c_str()), str("gamepad")});
    }
    // A keyboard and mouse document is accepted when checked against "gamepad", and success too
    // must leave the profile untouched.
    EXPECT_TRUE(static_cast<bool>(h.CallScript("input_profile_verify", {compact, str("gamepad")})));
    EXPECT_EQ(Pretty("gamepad", 0), before);
    // An import under a new name makes the profile.
    h.CallScript("input_profile_import", {compact, str("imported"), RValue(3)});
    EXPECT_EQ(Pretty("imported", 3), Pretty("keyboard_and_mouse", 0));
}

class InputSystemSettings : public InputProfiles {
protected:
    // The complete settings document as indented text, used as a snapshot of the whole system.
    std::string Export() { return Text(h.CallScript("input_system_export", {RValue(true), RValue(true)})); }
};

TEST_F(InputSystemSettings, ExportAndImport) {
    const std::string pretty = Export();
    const RValue document = Json(h, pretty.c_str());
    EXPECT_EQ(Text(h.CallBuiltin("variable_struct_get_names", {document})).size() > 0, true);
    // The leading newline and spaces are part of each search, which pins the indentation at four
    // spaces a level and the space before the colon. The first entry also pins "cooldown_state" as
    // the first member of its section.
    for (const char* key : {"\n    \"accessibility\" : {\n        \"cooldown_state\"", "\n        \"cooldown_verbs\"",
                            "\n        \"momentary_state\"", "\n        \"momentary_verbs\"", "\n    \"mouse\" : {",
                            "\n    \"players\" : ["})
        EXPECT_NE(pretty.find(key), std::string::npos) << key;
    EXPECT_LT(pretty.find("\"accessibility\""), pretty.find("\"mouse\""));
    EXPECT_LT(pretty.find("\"mouse\""), pretty.find("\"players\""));
    EXPECT_EQ(Length(h.Member(document, "players")), 4);

    // A document of three players: everyone reset, accessibility and mouse applied, then refused.
    h.CallScript("input_profile_create", {str("mine")});
    const RValue three = h.CallScript("input_system_export", {RValue(false)});
    // Leaves three of the four player entries; the rest of the document stays complete.
    h.CallBuiltin("array_pop", {h.Member(three, "players")});
    Set(h, h.Member(three, "accessibility"), "momentary_verbs", zsc::NewArray({str("jump")}));
    Set(h, h.Member(three, "accessibility"), "cooldown_state", RValue(1));
    Set(h, h.Member(three, "accessibility"), "momentary_state", RValue(0));
    Set(h, h.Member(three, "accessibility"), "cooldown_verbs", zsc::NewArray({str("attack")}));
    Set(h, h.Member(three, "mouse"), "sensitivity", RValue(3));
    Set(h, h.Member(three, "mouse"), "capture", RValue(1));
    EXPECT_EQ(ErrorOfScript("input_system_import", {three}),
              LibraryError("Player settings length mismatch\nFound 3 players in JSON but we are expecting 4 players"));
    // The length is refused only after the reset, so the created profile is gone although the
    // import failed.
    EXPECT_FALSE(Exists("mine"));
    EXPECT_TRUE(static_cast<bool>(h.Member(h.Field("__toggle_momentary_dict"), "jump")));
    // Cooldown was set to 1 and momentary to 0, so the joined text is "10"; swapped fields would
    // give "01".
    EXPECT_EQ(Text(h.Field("__cooldown_state")) + Text(h.Field("__toggle_momentary_state")), "10");
    EXPECT_EQ(Text(h.CallBuiltin("variable_struct_get_names", {h.Field("__cooldown_dict")})), "[ \"attack\" ]");
    EXPECT_EQ(Text(h.Field("__mouse_capture_sensitivity")), "3");
    // The document held the number 1, so the import has to convert it to a bool.
    EXPECT_EQ(h.Field("__mouse_capture").Kind(), KIND_BOOL);
    EXPECT_TRUE(static_cast<bool>(h.Field("__mouse_capture")));

    // Data that is no struct fails before anything is reset.
    h.CallScript("input_profile_create", {str("mine")});
    // The type named in the error is that of the argument as passed: "[1]" parses to an array but
    // is reported as a string.
    const struct {
        RValue data;
        const char* type;
    } refused[] = {{zsc::NewArray(), "array"}, {RValue(7), "number"}, {str("[1]"), "string"}};
    for (const auto& r : refused) {
        EXPECT_EQ(ErrorOfScript("input_system_import", {r.data}),
                  LibraryError(std::string("Rozoz must be valid JSON (typeof=") + r.type + ")"));
        EXPECT_TRUE(Exists("mine"));
    }
    // An empty object is a struct, so it gets past the type check and the reset happens before the
    // missing section is noticed. That is why "mine" is gone here but survived the cases above.
    EXPECT_EQ(ErrorOfScript("input_system_import", {str("{}")}),
              LibraryError("Accessibility settings are missing from JSON"));
    EXPECT_FALSE(Exists("mine"));

    // A full round trip through the text.
    Set(h, Player(2), "__vibration_strength", RValue(0.5));
    const std::string before = Export();
    h.CallScript("input_system_import", {str(before.c_str())});
    EXPECT_EQ(Export(), before);
}

// Each switch and value of the document comes from its own field on export and goes back to it
// on import.
TEST_F(InputSystemSettings, EachSettingTravelsInItsOwnMember) {
    struct Case {
        const char* field;
        const char* section;
        const char* member;
    };
    // Pairs each global field with its place in the document. Both directions of the test read
    // this one table.
    const Case cases[] = {{"__toggle_momentary_state", "accessibility", "momentary_state"},
                          {"__cooldown_state", "accessibility", "cooldown_state"},
                          {"__mouse_capture", "mouse", "capture"},
                          {"__mouse_capture_sensitivity", "mouse", "sensitivity"}};
    // One field is on per round, so a mix-up between two members shows. With "__cooldown_state"
    // on, "cooldown_state" must read true and the other three false.
    for (const Case& c : cases) {
        // This field on, every other off.
        for (const Case& o : cases) Set(h, h.State(), o.field, RValue(o.field == c.field ? 1.0 : 0.0));
        const RValue document = h.CallScript("input_system_export", {RValue(false)});
        for (const Case& o : cases) {
            EXPECT_EQ(static_cast<bool>(h.Member(h.Member(document, o.section), o.member)), o.field == c.field)
                << "exported " << o.member << " with " << c.field << " on";
        }
        // Clears all four fields first, so that the one found on afterwards can only have come
        // from the document.
        for (const Case& o : cases) Set(h, h.State(), o.field, RValue(0.0));
        h.CallScript("input_system_import", {document});
        for (const Case& o : cases)
            EXPECT_EQ(static_cast<bool>(h.Field(o.field)), o.field == c.field) << "imported " << o.field << " with " << c.field << " on";
    }
}

// A failed import can already have reset the players, so verify has to be shown to leave settings,
// created profiles and the profile in use alone, on failure and on success.
TEST_F(InputSystemSettings, VerifyKeepsEverythingAndTheCurrentProfile) {
    h.CallScript("input_profile_create", {str("mine")});
    h.CallScript("input_profile_set", {str("mine")});
    Set(h, Player(1), "__cursor_inverted", RValue(true));
    const std::string before = Export();
    // This document has its accessibility section, so it is not refused for lacking one, but the
    // section is empty and nothing follows it.
    EXPECT_FALSE(static_cast<bool>(h.CallScript("input_system_verify", {str("{\"accessibility\":{}}")})));
    EXPECT_EQ(Export(), before);
    EXPECT_EQ(Text(h.CallScript("input_profile_get")), "mine");
    EXPECT_TRUE(static_cast<bool>(h.CallScript("input_system_verify", {str(before.c_str())})));
    EXPECT_EQ(Export(), before);
    EXPECT_EQ(Text(h.CallScript("input_profile_get")), "mine");
    // Text that cannot be parsed also gives a false result, and the settings stay the same.
    EXPECT_FALSE(static_cast<bool>(h.CallScript("input_system_verify", {str("not json")})));
    EXPECT_EQ(Export(), before);
}

}  // namespace
