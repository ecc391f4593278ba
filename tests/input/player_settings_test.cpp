// Player settings documents: the export forms, the import's notes, defaults and refusals, round
// trips through struct, compact and pretty text, verify that changes nothing, copy between
// players, the player index checks and the gamepad bindings a pad cannot produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Drives the player settings scripts by name and judges them by exported text, members read back
// from the player, and the error a script raises. Most tests follow one pattern: put non-default
// values on a player, take an export as a snapshot, run an import, verify, copy or reset, then
// compare a fresh export or single members with what went before. Settings live on the player
// objects and carry over from one call to the next inside a test, so the resets between steps
// matter. The helpers supply the snapshot, the raised error and the order of a document's
// top-level names.
class InputPlayerSettings : public PlayerTest {
protected:
    // The second argument picks text over a struct and the third asks for pretty text. TopKeys
    // depends on that layout, and the equality checks use the same text as a snapshot of the
    // player's settings.
    std::string Export(int player) {
        return Text(h.CallScript("input_player_export", {RValue(player), RValue(true), RValue(true)}));
    }
    // The script's result is dropped. An empty string means that no error was raised, which the
    // import table uses as its mark of success.
    std::string ErrorOfScript(const std::string& name, std::initializer_list<RValue> args) {
        std::string error;
        h.CallScript(name, args, &error);
        return error;
    }
    // The top-level names of a pretty document, in their order.
    std::vector<std::string> TopKeys(const std::string& pretty) {
        std::vector<std::string> keys;
        size_t at = 0;
        // The pattern is a line break, four spaces and a quote, so only names at the first indent
        // match; deeper ones have more spaces before their quote. It is six characters long, so
        // adding 6 lands on the first letter of the name: for "gyro" the closing quote is then
        // found four further on and the substring has length 4.
        while ((at = pretty.find("\n    \"", at)) != std::string::npos) {
            at += 6;
            keys.push_back(pretty.substr(at, pretty.find('"', at) - at));
        }
        return keys;
    }
};

TEST_F(InputPlayerSettings, ExportForms) {
    // Compact text of player 0; after start-up every profile has the fourteen verbs, two records each.
    const RValue compact = h.CallScript("input_player_export");
    ASSERT_EQ(compact.Kind(), KIND_STRING);
    const RValue document = Json(h, compact.AsCStringOrEmpty());
    const RValue profiles = h.Member(document, "profiles");
    EXPECT_EQ(Length(h.CallBuiltin("variable_struct_get_names", {profiles})), 3);
    for (const char* profile : {"keyboard_and_mouse", "gamepad", "touch"})
        EXPECT_EQ(Length(h.CallBuiltin("variable_struct_get_names", {h.Member(profiles, profile)})), 14) << profile;
    // Checked on the raw text, not the parsed tree, because this shows both that the compact form
    // has no spaces and that an unbound slot is written as an empty object instead of being left
    // out.
    EXPECT_NE(std::string(compact.AsCStringOrEmpty()).find("\"pause\":[{},{}]"), std::string::npos);

    // A struct shares nothing with the player; prettify is ignored for it.
    const RValue tree = h.CallScript("input_player_export", {RValue(0), RValue(false), RValue(true)});
    ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("is_struct", {tree})));
    const RValue slot = At(h.Member(h.Member(h.Member(tree, "profiles"), "keyboard_and_mouse"), "jump"), 0);
    // Edits are made at three depths: a binding record, the gyro struct and a plain top-level
    // number. A copy that went only one level deep would let the first or second reach the player,
    // whose values must still read 90, 1 and 1.
    Set(h, slot, "value", RValue(99));
    Set(h, h.Member(tree, "gyro"), "axis_x", RValue(7));
    Set(h, tree, "vibration_strength", RValue(0.1));
    EXPECT_EQ(Text(h.Member(Slot(Player(0), "keyboard_and_mouse", "jump", 0), "value")), "90");
    EXPECT_EQ(Text(h.Member(Player(0), "__gyro_axis_x")), "1");
    EXPECT_EQ(Text(h.Member(Player(0), "__vibration_strength")), "1");

    EXPECT_EQ(TopKeys(Export(0)),
              (std::vector<std::string>{"axis_thresholds", "cursor_inverted", "gamepad_type_override", "gyro",
                                        "profiles", "trigger_effect_strength", "vibration_strength"}));
}

TEST_F(InputPlayerSettings, ImportNotesDefaultsAndRefusals) {
    // Builds a document with two profiles of the same content, "gamepad" and the new "mine". The
    // rest must be empty or start with a comma, since it is pasted directly behind the closing
    // brace of the profiles.
    const RValue player = Player(0);
    const std::string profiles = Text(h.CallScript("input_profile_export", {str("gamepad")}));
    const auto document = [&](const std::string& rest) {
        return "{\"profiles\":{\"gamepad\":" + profiles + ",\"mine\":" + profiles + "}" + rest + "}";
    };
    // These values differ from the defaults, so the checks below can tell a setting put back to
    // its default from one the import left alone.
    Set(h, player, "__vibration_strength", RValue(0.5));
    Set(h, player, "__gamepad_type_override", str("xbox one"));
    Set(h, player, "__cursor_inverted", RValue(true));
    // The thresholds are given, though empty, because a document without them is refused, as the
    // last row of the table below shows. The other five settings may be missing; each gives one
    // note, in this order.
    h.CallScript("input_player_import", {str(document(",\"axis_thresholds\":{}").c_str())});
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Warning! Player 0 gyro parameters not found, using defaults",
                                        "Warning! Player 0 gamepad type override not found, defaulting to <undefined>",
                                        "Warning! Player 0 vibration strength not found, defaulting to 1",
                                        "Warning! Player 0 trigger effect strength not found, defaulting to 1",
                                        "Warning! Player 0 cursor inversion not found, defaulting to <false>"}));
    EXPECT_EQ(Text(h.Member(player, "__vibration_strength")), "1");
    EXPECT_EQ(h.Member(player, "__gamepad_type_override").Kind(), KIND_UNDEFINED);
    // The kind is checked separately because text cannot tell the types apart: a true bool prints
    // as "1", just like a number. The same goes for the gyro axis, which has to be an int64.
    EXPECT_EQ(h.Member(player, "__cursor_inverted").Kind(), KIND_BOOL);
    EXPECT_FALSE(static_cast<bool>(h.Member(player, "__cursor_inverted")));
    EXPECT_EQ(h.Member(player, "__gyro_axis_x").Kind(), KIND_INT64);
    // The gyro's defaults: angular velocity y (1) moves the cursor across, x (0) up and down,
    // sensitivities 2 and -2.
    EXPECT_EQ(Text(h.Member(player, "__gyro_axis_x")), "1");
    EXPECT_EQ(Text(h.Member(player, "__gyro_axis_y")), "0");
    EXPECT_EQ(Text(h.Member(player, "__gyro_sensitivity_x")), "2");
    EXPECT_EQ(Text(h.Member(player, "__gyro_sensitivity_y")), "-2");
    // The new profile came with the document; a reset removes it again.
    EXPECT_TRUE(static_cast<bool>(h.CallScript("input_profile_exists", {str("mine")})));
    h.CallScript("input_player_reset");
    EXPECT_FALSE(static_cast<bool>(h.CallScript("input_profile_exists", {str("mine")})));

    // An empty error means the import must succeed and the named member must then print as the
    // value; rows that fail leave both null. Accepted values are kept as given: a strength of 5 is
    // not cut down to 1, and true passes as a strength of 1. An explicit null clears the type
    // override, while the number 4 is refused.
    const struct {
        std::string rest;  // members after profiles
        const char* error;
        const char* check;  // a player member to read afterwards
        const char* value;
    } cases[] = {
        {",\"axis_thresholds\":{},\"gamepad_type_override\":null", "", "__gamepad_type_override", "undefined"},
        {",\"axis_thresholds\":{},\"vibration_strength\":5", "", "__vibration_strength", "5"},
        {",\"axis_thresholds\":{},\"vibration_strength\":\"x\"", "Player 0 vibration strength is corrupted", nullptr,
         nullptr},
        {",\"axis_thresholds\":{},\"trigger_effect_strength\":true", "", "__trigger_effect_strength", "1"},
        {",\"axis_thresholds\":{},\"trigger_effect_strength\":[]", "Player 0 trigger effect strength is corrupted",
         nullptr, nullptr},
        {",\"axis_thresholds\":{},\"cursor_inverted\":true", "", "__cursor_inverted", "1"},
        {",\"axis_thresholds\":{},\"cursor_inverted\":\"yes\"", "Player 0 cursor inversion is corrupted", nullptr,
         nullptr},
        {",\"axis_thresholds\":{},\"gyro\":3", "Player 0 gyro parameters are corrupted", nullptr, nullptr},
        {",\"axis_thresholds\":{},\"gamepad_type_override\":4", "Player 0 gamepad type override is corrupted", nullptr,
         nullptr},
        // Member by member: a struct's text follows the names' hashing order.
        {",\"axis_thresholds\":{\"32785\":{\"mini\":0.1,\"maxi\":0.9}}", "", "__axis_thresholds_dict.32785.mini",
         "0.10"},
        {",\"axis_thresholds\":{\"32785\":{\"mini\":0.1,\"maxi\":0.9}}", "", "__axis_thresholds_dict.32785.maxi",
         "0.90"},
        {",\"axis_thresholds\":{\"32785\":1}", "Player 0 gamepad axis thresholds are corrupted", nullptr, nullptr},
        {"", "Player 0 gamepad axis thresholds are corrupted", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // The reset removes "mine" left by the previous row, so finding it at the end of this
        // round proves that this document brought it in, even when the import failed.
        h.CallScript("input_player_reset");
        const std::string error = ErrorOfScript("input_player_import", {str(document(c.rest).c_str())});
        EXPECT_EQ(error, *c.error ? LibraryError(c.error) : "") << c.rest;
        if (c.check) {
            // A dotted path reads nested members.
            RValue member = player;
            std::string path = c.check;
            // For "__axis_thresholds_dict.32785.mini" the first round steps into the dictionary
            // and leaves "32785.mini", the second steps into 32785 and leaves "mini", which is
            // read below. A path without a dot skips the loop and is read from the player
            // directly.
            for (size_t dot; (dot = path.find('.')) != std::string::npos; path = path.substr(dot + 1))
                member = h.Member(member, path.substr(0, dot));
            EXPECT_EQ(Text(h.Member(member, path)), c.value) << c.rest;
        }
        // The profiles were read before any later member failed.
        EXPECT_TRUE(static_cast<bool>(h.CallScript("input_profile_exists", {str("mine")}))) << c.rest;
    }

    // Documents refused as a whole; an array reads as having no members.
    h.CallScript("input_player_reset");
    // A null error stands for the missing verb message, which is put together at run time from the
    // library's own verb list and so cannot be a literal here.
    const struct {
        RValue data;
        const char* error;
    } refused[] = {{str("{\"axis_thresholds\":{}}"), "Player 0 profiles are corrupted"},
                   {str("[1,2]"), "Player 0 profiles are corrupted"},
                   {RValue(5), "Rozoz must be valid JSON (typeof=number)"},
                   {str("{\"profiles\":{\"gamepad\":[]},\"axis_thresholds\":{}}"), nullptr}};
    // A profile document that is an array lacks the first basic verb.
    const std::string missing = "Player 0 data is missing verb \"" + Text(At(h.Field("__basic_verb_array"), 0)) + "\"";
    for (const auto& r : refused)
        EXPECT_EQ(ErrorOfScript("input_player_import", {r.data}), LibraryError(r.error ? r.error : missing));
    // Compared without LibraryError: a parse failure comes through as bare text, without the
    // library's heading.
    EXPECT_EQ(ErrorOfScript("input_player_import", {str("not json")}), "JSON parse error");
}

TEST_F(InputPlayerSettings, RoundTripsThroughStructCompactAndPrettyText) {
    const RValue player = Player(1);
    // From here on each of the seven top-level parts of the document gets a value of its own, so a
    // part lost on the way out or in would change the exported text.
    Call(player, "__binding_set", {str("keyboard_and_mouse"), str("jump"), RValue(1), Key(70)});
    h.CallScript("input_profile_create", {str("mine"), RValue(1)});
    Call(player, "__binding_set", {str("mine"), str("hint"), RValue(0), PadButton(32769)});
    Call(player, "__axis_threshold_set", {RValue(32785), RValue(0.2), RValue(0.8)});
    Call(player, "__axis_threshold_set", {RValue(32786), RValue(0.25), RValue(0.75)});
    Set(h, player, "__gyro_axis_x", RValue(2));
    Set(h, player, "__gyro_sensitivity_y", RValue(-3.5));
    Set(h, player, "__gamepad_type_override", str("switch"));
    Set(h, player, "__vibration_strength", RValue(0.3));
    Set(h, player, "__trigger_effect_strength", RValue(0.6));
    Set(h, player, "__cursor_inverted", RValue(true));
    const std::string first = Export(1);
    // The document holds each setting under its own key.
    const RValue gyro = h.Member(h.CallScript("input_player_export", {RValue(1), RValue(false)}), "gyro");
    EXPECT_EQ(Text(h.Member(gyro, "axis_x")) + " " + Text(h.Member(gyro, "sensitivity_y")), "2 -3.50");
    // All three forms are taken before the loop, because its first step resets the player they
    // describe.
    const RValue forms[] = {h.CallScript("input_player_export", {RValue(1), RValue(false)}),
                            h.CallScript("input_player_export", {RValue(1)}), str(first.c_str())};
    for (const RValue& form : forms) {
        h.CallScript("input_player_reset", {RValue(1)});
        // Put to 1 by hand, so the 0.6 can only come back through the import. The assertion after
        // it makes sure the player really differs from the snapshot; otherwise an import that did
        // nothing would pass.
        Set(h, player, "__trigger_effect_strength", RValue(1));
        ASSERT_NE(Export(1), first);
        h.CallScript("input_player_import", {form, RValue(1)});
        EXPECT_EQ(Export(1), first) << Text(form);
    }
    EXPECT_TRUE(static_cast<bool>(h.Member(player, "__cursor_inverted")));
    EXPECT_EQ(Text(h.Member(player, "__gyro_sensitivity_y")), "-3.50");
    EXPECT_EQ(Text(h.Member(Slot(player, "mine", "hint", 0), "value")), "32769");
}

TEST_F(InputPlayerSettings, VerifyChangesNothing) {
    const RValue player = Player(0);
    // A non-default value, so that a verify which ended by restoring defaults instead of the
    // player's own settings would show up in the export.
    Set(h, player, "__cursor_inverted", RValue(true));
    const std::string before = Export(0);
    EXPECT_FALSE(static_cast<bool>(h.CallScript("input_player_verify", {str("not json")})));
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "input_player_verify() failed with the following error: JSON parse error");
    EXPECT_EQ(Export(0), before);

    // A document that adds a profile and a threshold and then fails takes both away again.
    const std::string profile = Text(h.CallScript("input_profile_export", {str("gamepad")}));
    // The bad strength comes after a valid profile and threshold, so the trial has already taken
    // those in when it fails and has something to undo.
    const std::string failing =
        "{\"profiles\":{\"extra\":" + profile +
        "},\"axis_thresholds\":{\"32790\":{\"mini\":0,\"maxi\":1}},\"vibration_strength\":\"x\"}";
    EXPECT_FALSE(static_cast<bool>(h.CallScript("input_player_verify", {str(failing.c_str())})));
    const std::vector<std::string> trial = Lines();
    // Searched for among all the lines, since this document lacks the gyro and type override and
    // notes about them can come before the failure.
    EXPECT_NE(std::find(trial.begin(), trial.end(),
                        "input_player_verify() failed with the following error: Rozoz 6.0.1 Beta:"),
              trial.end())
        << ::testing::PrintToString(trial);
    EXPECT_EQ(Export(0), before);
    EXPECT_FALSE(static_cast<bool>(h.CallScript("input_profile_exists", {str("extra")})));

    // A valid document passes and changes nothing either.
    const std::string valid =
        "{\"profiles\":{\"extra\":" + profile + "},\"axis_thresholds\":{},\"vibration_strength\":0}";
    // If it were kept, this document would set the vibration to 0, turn cursor inversion off by
    // default and add a profile, so an unchanged export shows that success is undone as well.
    EXPECT_TRUE(static_cast<bool>(h.CallScript("input_player_verify", {str(valid.c_str())})));
    EXPECT_EQ(Export(0), before);
}

TEST_F(InputPlayerSettings, CopyAndPlayerIndices) {
    const RValue source = Player(0);
    Set(h, source, "__cursor_inverted", RValue(true));
    Set(h, source, "__vibration_strength", RValue(0.25));
    Call(source, "__binding_set", {str("keyboard_and_mouse"), str("use"), RValue(1), Key(71)});
    h.CallScript("input_profile_create", {str("own"), RValue(1)});
    h.CallScript("input_player_copy", {RValue(0), RValue(1)});
    // Player 1 keeps the profile player 0 lacks; everything else is player 0's.
    EXPECT_TRUE(static_cast<bool>(h.CallScript("input_profile_exists", {str("own"), RValue(1)})));
    // The extra profile has to go before the exports are compared, or it alone would make the two
    // texts differ.
    h.CallScript("input_profile_destroy", {str("own"), RValue(1)});
    EXPECT_EQ(Export(1), Export(0));
    EXPECT_TRUE(static_cast<bool>(h.Member(Player(1), "__cursor_inverted")));
    // The bindings are equal, as the exports show, but must be separate objects; a shared record
    // would let a change to one player reach the other.
    EXPECT_FALSE(Same(Slot(Player(1), "keyboard_and_mouse", "use", 1), Slot(source, "keyboard_and_mouse", "use", 1)));

    // The row with 5 and -1 has two bad indices and expects the source to be reported, which fixes
    // the order of the checks. -0.5 is refused even though dropping its fraction would give 0.
    const struct {
        const char* script;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"input_player_copy", {RValue(-1), RValue(0)}, "Invalid source player index provided (-1)"},
        {"input_player_copy",
         {RValue(0), RValue(4)},
         "Destination player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more "
         "players"},
        {"input_player_copy",
         {RValue(5), RValue(-1)},
         "Source player index too large (5 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players"},
        {"input_player_export", {RValue(-0.5)}, "Invalid player index provided (-0.50)"},
        {"input_player_export",
         {RValue(4)},
         "Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players"},
        {"input_player_import", {str("{}"), str("two")}, "Invalid player index provided (two)"},
        {"input_profile_get", {RValue(std::nan(""))}, "Invalid player index provided (NaN)"},
    };
    for (const auto& c : cases) {
        std::string error;
        // The arguments are passed as a braced list, whose length is fixed when compiling, so each
        // count needs its own call. A row with three arguments would lose its last one here.
        if (c.args.size() == 1)
            h.CallScript(c.script, {c.args[0]}, &error);
        else
            h.CallScript(c.script, {c.args[0], c.args[1]}, &error);
        EXPECT_EQ(error, LibraryError(c.error)) << c.script;
    }
    // 3.5 works on player 3.
    Set(h, Player(3), "__vibration_strength", RValue(0.75));
    // Only player 3 has 0.75, so the search for that number below shows that the fraction was
    // dropped and that both calls did not merely agree on some other player.
    EXPECT_EQ(Text(h.CallScript("input_player_export", {RValue(3.5)})),
              Text(h.CallScript("input_player_export", {RValue(3)})));
    EXPECT_NE(Text(h.CallScript("input_player_export", {RValue(3.5)})).find("\"vibration_strength\":0.75"),
              std::string::npos);
}

TEST_F(InputPlayerSettings, InvalidGamepadBindings) {
    // Without a connected gamepad nothing is listed.
    EXPECT_EQ(Length(h.CallScript("input_player_get_invalid_gamepad_bindings", {RValue(0), str("gamepad")})), 0);
    EXPECT_EQ(ErrorOfScript("input_player_get_invalid_gamepad_bindings", {RValue(0), str("nope")}),
              LibraryError("Profile name \"nope\" doesn't exist"));

    ASSERT_GE(h.AttachPad(), 0);
    // The library fills the gamepad's slot while frames run, so this steps until a struct appears
    // there, at most 20 times. The assertion then stops the test if none came, as everything below
    // needs that gamepad.
    for (int i = 0; i < 20 && !static_cast<bool>(h.CallBuiltin("is_struct", {At(h.Field("__gamepads"), 0)})); ++i)
        h.Step();
    ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("is_struct", {At(h.Field("__gamepads"), 0)})));
    h.CallScript("input_source_set", {At(h.Field("__source_gamepad"), 0), RValue(0)});
    // On the engine's own mapping this game's gamepad profile is complete; key bindings are not looked at.
    EXPECT_EQ(Length(h.CallScript("input_player_get_invalid_gamepad_bindings", {RValue(0), str("gamepad")})), 0);
    EXPECT_EQ(Length(h.CallScript("input_player_get_invalid_gamepad_bindings", {RValue(0), str("keyboard_and_mouse")})),
              0);

    // A custom mapping without the select button: only the hint is listed.
    const RValue gamepad = At(h.Field("__gamepads"), 0);
    // Read before the custom mapping is switched on, so the list starts from the engine's complete
    // map and differs from it by the one button skipped below.
    const RValue engineMap = h.CallScript("input_gamepad_get_map", {RValue(0)});
    const RValue entries = zsc::NewArray();
    for (int i = 0; i < Length(engineMap); ++i) {
        if (static_cast<double>(At(engineMap, i)) == 32777) continue;
        // A fresh struct for each entry; structs are held by reference, so reusing one would leave
        // every element showing the last button.
        const RValue entry = Json(h, "{}");
        Set(h, entry, "zn", At(engineMap, i));
        h.CallBuiltin("array_push", {entries, entry});
    }
    Set(h, gamepad, "custom_mapping", RValue(true));
    Set(h, gamepad, "mapping_array", entries);
    const RValue invalid = h.CallScript("input_player_get_invalid_gamepad_bindings", {RValue(0), str("gamepad")});
    // Has to hold before element 0 is read. The expected text gives verb "hint", alternate 0 and
    // button 32777, and the closing 3 is the member count, so an additional member would fail the
    // test too.
    ASSERT_EQ(Length(invalid), 1);
    // Members by name: a struct's text follows the names' hashing.
    EXPECT_EQ(Text(h.CallBuiltin("variable_struct_get", {At(invalid, 0), str("verb")})) + " " +
                  Text(h.CallBuiltin("variable_struct_get", {At(invalid, 0), str("alternate")})) + " " +
                  Text(h.CallBuiltin("variable_struct_get", {At(invalid, 0), str("zn")})) + " " +
                  Text(h.CallBuiltin("variable_struct_names_count", {At(invalid, 0)})),
              "hint 0 32777 3");
}

}  // namespace
