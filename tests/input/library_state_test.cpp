// The global state right after start-up: each field the start-up sets has its kind and value.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "input/input_harness.h"
#include "runtime/zsc.h"

namespace {

using inputtest::InputHarness;
using inputtest::Text;

// Starts the game, runs no frame, and compares the library's state struct with a table of expected
// kinds and string forms. Fields whose contents are too large or are covered elsewhere are checked
// by kind alone. The nested records, which one line of text would not pin down well, are then
// opened one by one: the connection status, the controller database, the name table and the light
// patterns. Since no step is made, the values are those that start-up itself leaves, before a tick
// can change them.
TEST(InputState, FieldsStartWithTheirKindsAndValues) {
    InputHarness h;
    // Stops the test with the game's own error text if start-up failed, since there would be no
    // state to read.
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // Kind and text are both needed because the text alone is ambiguous: __cleared,
    // __pointer_index and __pointer_coord_space all read "0", yet they are a bool, a real and an
    // int64.
    struct Row {
        const char* field;
        uint32_t kind;
        const char* text;  // the string form, "" to check the kind only
    };
    // The clock's value differs from run to run, so it is read from the runner instead of written
    // in the table. The string must stay a named variable that outlives the rows: two of them keep
    // the pointer from c_str(), which would dangle if it came from a temporary.
    const std::string now = Text(h.CallBuiltin("variable_global_get", {zsc::str("current_time")}));
    // A new field set at start-up needs a row here, as the loop below looks up just the listed
    // names and does not notice extra fields. Arrays and structs are compared through their
    // printed form, so spacing and element order count: an empty struct is "{  }" and an empty
    // array "[  ]", each with two spaces. Some objects print a text of their own, such as
    // "keyboard and mouse" for both __source_keyboard and __source_mouse; the row therefore
    // doesn't tell whether the two are one object.
    const Row rows[] = {
        {"__use_is_instanceof", KIND_BOOL, "1"},
        {"__use_legacy_strings", KIND_BOOL, "0"},
        {"__time_source", KIND_REAL, ""},
        {"__frame", KIND_REAL, "0"},
        {"__current_time", KIND_REAL, now.c_str()},
        {"__previous_current_time", KIND_REAL, now.c_str()},
        {"__cleared", KIND_BOOL, "0"},
        {"__window_focus", KIND_BOOL, "1"},
        {"__toggle_momentary_dict", KIND_OBJECT, "{  }"},
        {"__toggle_momentary_state", KIND_BOOL, "0"},
        {"__cooldown_dict", KIND_OBJECT, "{  }"},
        {"__cooldown_state", KIND_BOOL, "0"},
        {"__tap_presses", KIND_REAL, "0"},
        {"__tap_releases", KIND_REAL, "0"},
        {"__tap_click", KIND_BOOL, "0"},
        {"__pointer_index", KIND_REAL, "0"},
        {"__pointer_index_previous", KIND_REAL, "0"},
        {"__pointer_pressed", KIND_BOOL, "0"},
        {"__pointer_released", KIND_BOOL, "0"},
        {"__pointer_pressed_index", KIND_UNDEFINED, "undefined"},
        {"__pointer_durations", KIND_ARRAY, "[ 0,0,0,0,0,0,0,0,0,0,0 ]"},
        {"__pointer_coord_space", KIND_INT64, "0"},
        {"__pointer_x", KIND_ARRAY, "[ 0,0,0 ]"},
        {"__pointer_y", KIND_ARRAY, "[ 0,0,0 ]"},
        {"__pointer_dx", KIND_ARRAY, "[ 0,0,0 ]"},
        {"__pointer_dy", KIND_ARRAY, "[ 0,0,0 ]"},
        {"__pointer_moved", KIND_BOOL, "0"},
        {"__mouse_capture", KIND_BOOL, "0"},
        {"__mouse_capture_blocked", KIND_BOOL, "0"},
        {"__mouse_capture_sensitivity", KIND_REAL, "1"},
        {"__mouse_capture_frame", KIND_REAL, "0"},
        {"__strict_binding_check", KIND_BOOL, "0"},
        {"__any_keyboard_binding_defined", KIND_BOOL, "1"},
        {"__any_mouse_binding_defined", KIND_BOOL, "0"},
        {"__any_touch_binding_defined", KIND_BOOL, "1"},
        {"__any_gamepad_binding_defined", KIND_BOOL, "1"},
        {"__keyboard_allowed", KIND_BOOL, "1"},
        {"__mouse_allowed_on_platform", KIND_BOOL, "1"},
        {"__vibration_allowed_on_platform", KIND_BOOL, "1"},
        {"__window_focus_block_mouse", KIND_BOOL, "0"},
        {"__window_focus_frame", KIND_REAL, "-inf"},
        {"__cursor_verbs_valid", KIND_BOOL, "0"},
        {"__swap_ab", KIND_BOOL, "0"},
        // The verb and profile tables the default profiles fill (their contents: players_test).
        {"__all_verb_dict", KIND_OBJECT, ""},
        {"__all_verb_array", KIND_ARRAY, ""},
        {"__basic_verb_dict", KIND_OBJECT, ""},
        {"__basic_verb_array", KIND_ARRAY, ""},
        {"__chord_verb_dict", KIND_OBJECT, "{  }"},
        {"__chord_verb_array", KIND_ARRAY, "[  ]"},
        {"__key_name_dict", KIND_OBJECT, ""},
        {"__ignore_key_dict", KIND_OBJECT, ""},
        {"__ignore_gamepad_types", KIND_OBJECT, "{  }"},
        {"__players_status", KIND_OBJECT, ""},
        {"__gamepads_status", KIND_OBJECT, ""},
        // Start-up ends by switching to hot-swap, from no mode.
        {"__source_mode", KIND_INT64, "2"},
        {"__previous_source_mode", KIND_UNDEFINED, "undefined"},
        {"__hotswap_callback", KIND_UNDEFINED, "undefined"},
        {"__join_player_min", KIND_REAL, "1"},
        {"__join_player_max", KIND_REAL, "4"},
        {"__join_leave_verb", KIND_STRING, "cancel"},
        {"__join_abort_callback", KIND_UNDEFINED, "undefined"},
        {"__join_drop_down", KIND_BOOL, "1"},
        {"__gamepads", KIND_ARRAY,
         "[ undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,"
         "undefined,undefined ]"},
        {"__sdl2_database", KIND_OBJECT, ""},
        {"__sdl2_look_up_table", KIND_OBJECT, ""},
        {"__raw_type_dictionary", KIND_OBJECT, "{  }"},
        {"__blacklist_dictionary", KIND_OBJECT, "{  }"},
        {"__gamepad_led_pattern_dict", KIND_OBJECT, ""},
        {"__steam_switch_labels", KIND_BOOL, "0"},
        {"__using_steamworks", KIND_BOOL, "0"},
        {"__on_steam_deck", KIND_BOOL, "0"},
        {"__on_wine", KIND_BOOL, "0"},
        {"__steam_handles", KIND_ARRAY, "[  ]"},
        {"__steam_type_to_raw", KIND_OBJECT, "{  }"},
        {"__steam_type_to_name", KIND_OBJECT, "{  }"},
        {"__steam_trigger_mode", KIND_OBJECT, "{  }"},
        {"__gamepad_motion_support", KIND_BOOL, "0"},
        {"__profile_array", KIND_ARRAY, ""},
        {"__profile_dict", KIND_OBJECT, ""},
        {"__default_profile_dict", KIND_OBJECT, ""},
        {"__verb_to_group_dict", KIND_OBJECT, "{  }"},
        {"__group_to_verbs_dict", KIND_OBJECT, "{  }"},
        {"__verb_group_array", KIND_ARRAY, "[  ]"},
        {"__icons", KIND_OBJECT, ""},  // the default icon tables: tested with the icons
        {"__default_player", KIND_OBJECT, ""},
        {"__players", KIND_ARRAY, ""},
        {"__source_keyboard", KIND_OBJECT, "keyboard and mouse"},
        {"__source_mouse", KIND_OBJECT, "keyboard and mouse"},
        {"__source_touch", KIND_OBJECT, "touch"},
        {"__source_gamepad", KIND_ARRAY,
         "[ gamepad 0,gamepad 1,gamepad 2,gamepad 3,gamepad 4,gamepad 5,gamepad 6,gamepad 7,gamepad 8,gamepad 9,"
         "gamepad 10,gamepad 11 ]"},
        {"__touch_player", KIND_UNDEFINED, "undefined"},
    };
    const RValue state = h.State();
    for (const Row& row : rows) {
        const RValue v = h.Member(state, row.field);
        // These checks don't stop the loop, so one run reports every wrong field, each with its
        // name.
        EXPECT_EQ(v.Kind(), row.kind) << row.field;
        // An empty text means that the kind was the whole check. A field expected to hold an empty
        // string could therefore not be tested with such a row.
        if (*row.text) {
            EXPECT_EQ(Text(v), row.text) << row.field;
        }
    }
    // The empty tables are distinct objects.
    EXPECT_NE(h.Member(state, "__all_verb_dict").AsObject(), h.Member(state, "__basic_verb_dict").AsObject());

    // The records inside the state.
    for (const auto& [record, list, count] : {std::tuple{"__players_status", "players", 4},
                                              std::tuple{"__gamepads_status", "gamepads", 12}}) {
        // Both records have the same shape and differ in the name of their list and its length: 4
        // players and 12 gamepads.
        const RValue status = h.Member(state, record);
        // Just the kind is checked here, not whether the flag is set.
        EXPECT_EQ(h.Member(status, "any_changed").Kind(), KIND_BOOL) << record;
        EXPECT_EQ(Text(h.Member(status, "new_connections")), "[  ]") << record;
        EXPECT_EQ(Text(h.Member(status, "new_disconnections")), "[  ]") << record;
        const RValue zeros = h.Member(status, list);
        // A wrong length ends the test at once, so the loop below doesn't read past the end of a
        // shorter array.
        ASSERT_EQ(static_cast<int>(h.CallBuiltin("array_length", {zeros})), count) << record;
        for (int i = 0; i < count; ++i) {
            const RValue z = h.CallBuiltin("array_get", {zeros, RValue(i)});
            // The entries must be int64, not real. Their text would be "0" in both cases, so the
            // kind is checked apart from the value.
            EXPECT_EQ(z.Kind(), KIND_INT64) << record;
            EXPECT_EQ(static_cast<int64_t>(z), 0) << record;
        }
    }
    // The database struct exists from the start with its three indexes, and all of them are empty
    // because the game's data file has no entries.
    const RValue sdl = h.Member(state, "__sdl2_database");
    for (const char* key : {"by_guid", "by_vendor_product", "by_description"})
        EXPECT_EQ(Text(h.Member(sdl, key)), "{  }") << key;

    const RValue table = h.Member(state, "__sdl2_look_up_table");
    // The list below also has 27 different names. Finding each of them in a table of exactly 27
    // means that it holds no others.
    EXPECT_EQ(static_cast<int>(h.CallBuiltin("variable_struct_names_count", {table})), 27);
    // Every SDL name with its gamepad constant: a pair traded would read one input as another.
    const std::pair<const char*, int> kNames[] = {
        {"a", 32769},           {"b", 32770},         {"x", 32771},          {"y", 32772},
        {"dpup", 32781},        {"dpdown", 32782},    {"dpleft", 32783},     {"dpright", 32784},
        {"leftstick", 32779},   {"rightstick", 32780}, {"guide", 32889},     {"touchpad", 32891},
        {"leftx", 32785},       {"lefty", 32786},     {"rightx", 32787},     {"righty", 32788},
        {"leftshoulder", 32773}, {"rightshoulder", 32774}, {"lefttrigger", 32775}, {"righttrigger", 32776},
        {"start", 32778},       {"back", 32777},      {"misc1", 32890},      {"paddle1", 32892},
        {"paddle2", 32893},     {"paddle3", 32894},   {"paddle4", 32895}};
    // Values are compared as text, so "a" must print as "32769"; whether the number is stored as a
    // real or an integer is left open.
    for (const auto& [name, constant] : kNames)
        EXPECT_EQ(Text(h.Member(table, name)), std::to_string(constant)) << name;

    // Each entry is a list of patterns, and each pattern a list of lights that are on (1) or off
    // (0). The full text is compared, which fixes the number of patterns, their order and the
    // lights in each: four patterns of five for "ps5", eight of four for "switch" and four of four
    // for "xbox_360".
    const RValue leds = h.Member(state, "__gamepad_led_pattern_dict");
    EXPECT_EQ(Text(h.Member(leds, "ps5")), "[ [ 0,0,1,0,0 ],[ 0,1,0,1,0 ],[ 1,0,1,0,1 ],[ 1,1,0,1,1 ] ]");
    EXPECT_EQ(Text(h.Member(leds, "switch")),
              "[ [ 1,0,0,0 ],[ 1,1,0,0 ],[ 1,1,1,0 ],[ 1,1,1,1 ],[ 1,0,0,1 ],[ 1,0,1,0 ],[ 1,0,1,1 ],[ 0,1,1,0 ] ]");
    // Here pattern i lights just light i, unlike "switch", whose first four patterns add one light
    // at a time.
    EXPECT_EQ(Text(h.Member(leds, "xbox_360")), "[ [ 1,0,0,0 ],[ 0,1,0,0 ],[ 0,0,1,0 ],[ 0,0,0,1 ] ]");
}

}  // namespace
