// Sources and a player's source set: the global sources with their names and sameness, which
// bindings each can deliver (gamepad ones through the gamepad's mapping), and adding, removing,
// clearing and finding sources on a player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/player_test_support.h"

namespace {

using inputtest::LibraryError;
using inputtest::PadTest;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// Tests sources from the single object up to the set a player holds: identity and comparison, the
// bindings a source accepts, then adding, removing and clearing. Script methods are reached
// through Call and their results compared as text, so "1" and "0" stand for yes and no, and
// several answers are sometimes joined into one string. PadTest adds a gamepad whose mapping a
// test can replace, and s_colors, which collects the light changes. The last test is one long
// sequence in which each step relies on the sources and times left by the one before.
TEST_F(PlayerTest, GlobalSourcesTheirNamesAndSameness) {
    const RValue keyboard = h.Field("__source_keyboard");
    EXPECT_TRUE(Same(keyboard, h.Field("__source_mouse")));
    EXPECT_EQ(Text(keyboard), "keyboard and mouse");
    EXPECT_EQ(Text(h.Field("__source_touch")), "touch");
    const RValue pads = h.Field("__source_gamepad");
    ASSERT_EQ(Length(pads), 12);
    EXPECT_EQ(Text(At(pads, 3)), "gamepad 3");
    EXPECT_EQ(Text(h.Member(At(pads, 11), "__gamepad")), "11");

    const RValue ctor = h.Global("__input_class_source");
    // This is a new object for slot 3, separate from the one in the global array. That __equal_to
    // accepts it shows that it compares contents, not identity.
    const RValue three = h.CallBuiltin("@@NewZSCObject@@", {ctor, RValue(int64_t{2}), RValue(3)});
    EXPECT_EQ(Text(Call(three, "__equal_to", {At(pads, 3)})), "1");
    EXPECT_EQ(Text(Call(three, "__equal_to", {At(pads, 4)})), "0");
    EXPECT_EQ(Text(Call(keyboard, "__equal_to", {h.Field("__source_touch")})), "0");
    // A value that is no source counts as unequal and raises no error.
    EXPECT_EQ(Text(Call(keyboard, "__equal_to", {RValue(5)})), "0");
    // Two answers in one text: the keyboard is connected (1), gamepad 3 is not (0).
    EXPECT_EQ(Text(Call(keyboard, "__is_connected")) + Text(Call(At(pads, 3), "__is_connected")), "10");

    std::string error;
    // The first constructor argument selects the kind of source, and an unknown kind raises an
    // error instead of making an object.
    inputtest::NewOrError(ctor, {RValue(7)}, &error);
    EXPECT_EQ(error, LibraryError("Source \"7\" not recognised"));
}

TEST_F(PlayerTest, SourcesValidateTheBindingsTheirDeviceDelivers) {
    const RValue keyboard = h.Field("__source_keyboard"), touch = h.Field("__source_touch");
    const RValue pad = At(h.Field("__source_gamepad"), 2);  // no gamepad in that slot
    const auto valid = [&](const RValue& source, const RValue& binding) {
        return Text(Call(source, "__validate_binding", {binding}));
    };
    struct Case {
        const char* name;
        RValue binding;
        const char* keyboard;  // on the keyboard-and-mouse, touch and empty gamepad sources
        const char* touch;
        const char* pad;
    };
    const auto mouse = [&](int b) { return h.CallScript("input_binding_mouse_button", {RValue(b)}); };
    // The key cases mark both ends of the accepted range: 8 and 57343 pass, 7 and 57344 do not.
    // Key 18 lies inside it but is on the ignore list from the start. Mouse buttons end at 5. The
    // gamepad rows are 0 even for the gamepad source, because its slot is empty and there is no
    // mapping to look in.
    const std::vector<Case> cases = {
        {"key 8", Key(8), "1", "0", "0"},
        {"key 57343", Key(57343), "1", "0", "0"},
        {"key 7", Key(7), "0", "0", "0"},
        {"key 57344", Key(57344), "0", "0", "0"},
        {"key 18 (ignored)", Key(18), "0", "0", "0"},
        {"mouse 1", mouse(1), "1", "0", "0"},
        {"mouse 2", mouse(2), "1", "0", "0"},
        {"mouse 3", mouse(3), "1", "0", "0"},
        {"mouse 4", mouse(4), "1", "0", "0"},
        {"mouse 5", mouse(5), "1", "0", "0"},
        {"mouse 6", mouse(6), "0", "0", "0"},
        {"wheel up", h.CallScript("input_binding_mouse_wheel_up"), "1", "0", "0"},
        {"wheel down", h.CallScript("input_binding_mouse_wheel_down"), "1", "0", "0"},
        {"virtual button", h.CallScript("input_binding_virtual_button"), "0", "1", "0"},
        {"gamepad button", PadButton(32769), "0", "0", "0"},
        {"gamepad axis", h.CallScript("input_binding_gamepad_axis", {RValue(32785)}), "0", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three answers are joined in the order keyboard, touch, gamepad, so key 8 gives
        // "100".
        EXPECT_EQ(valid(keyboard, c.binding) + valid(touch, c.binding) + valid(pad, c.binding),
                  std::string(c.keyboard) + c.touch + c.pad);
    }
    // An ignored key is refused until it is let through again.
    h.CallScript("input_ignore_key_add", {RValue(8)});
    // The same key passed in the table above, so only the ignore list can have changed the answer.
    EXPECT_EQ(valid(keyboard, Key(8)), "0");
    h.CallScript("input_ignore_key_remove", {RValue(8)});
    EXPECT_EQ(valid(keyboard, Key(8)), "1");

    std::string error;
    // An empty binding is not simply invalid: the check raises an error for a kind it does not
    // handle.
    Call(keyboard, "__validate_binding", {h.CallScript("input_binding_empty")}, &error);
    EXPECT_EQ(error, LibraryError("Binding validity unhandled"));

    EXPECT_TRUE(Same(h.CallScript("input_binding_get_source_type", {Key(65)}), keyboard));
    // A gamepad binding does not say which gamepad it is for, so its source type is the whole
    // array and not one of the sources in it.
    EXPECT_TRUE(Same(h.CallScript("input_binding_get_source_type", {PadButton(32770)}), h.Field("__source_gamepad")));
}

TEST_F(PadTest, GamepadBindingsGoThroughTheGamepadsMapping) {
    const RValue source = GamepadSource(0);
    // Structs are held by reference, so entries set on this one later are seen through the gamepad
    // without storing it again.
    const RValue mapping = zsc::NewStruct();
    Set(h, gamepad, "mapping_zn_to_raw", mapping);
    struct Case {
        const char* name;
        const char* entry;  // the mapping's entry for 32769, as JSON; nullptr: none
        bool xinput;
        const char* valid;
    };
    // An entry needs a raw index, and what it may be depends on the rest. A plain index has to lie
    // within the device's count, so 1 passes and 200 does not. A hat mask must have a single bit:
    // 4 passes, while 3 is 1 + 2 and fails. Index 4106 is beyond the count too, but is accepted
    // when the gamepad is marked as XInput.
    const Case cases[] = {
        {"no entry", nullptr, false, "0"},
        {"raw button within the device's count", R"({"raw":1})", false, "1"},
        {"raw negative half", R"({"raw_negative":2})", false, "1"},
        {"raw beyond the device's count", R"({"raw":200})", false, "0"},
        {"no raw index", R"({"hat_mask":1})", false, "0"},
        {"hat 0 up", R"({"raw":0,"hat_mask":4})", false, "1"},
        {"hat 0 with two bits", R"({"raw":0,"hat_mask":3})", false, "0"},
        {"hat 0 negative", R"({"raw":0,"hat_mask_negative":8})", false, "1"},
        {"extra XInput index", R"({"raw":4106})", true, "1"},
        {"extra index without XInput", R"({"raw":4106})", false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry of the case before is removed first, so a case with a null entry really runs
        // without one. The mapping's names are texts, which is why the number is written as a
        // string.
        h.CallBuiltin("variable_struct_remove", {mapping, str("32769")});
        if (c.entry) Set(h, mapping, "32769", inputtest::Json(h, c.entry));
        // Set in every case, so a true from one case does not carry over to the next.
        Set(h, gamepad, "xinput", RValue(c.xinput));
        EXPECT_EQ(Text(Call(source, "__validate_binding", {PadButton(32769)})), c.valid);
    }
    // The keyboard source refuses gamepad bindings whatever the gamepads hold.
    Set(h, mapping, "32769", inputtest::Json(h, R"({"raw":1})"));
    // This entry was accepted for the gamepad source in the table above, so the refusal comes from
    // the kind of source.
    EXPECT_EQ(Text(Call(h.Field("__source_keyboard"), "__validate_binding", {PadButton(32769)})), "0");
}

TEST_F(PadTest, SourceSetAddsRemovesClearsAndFinds) {
    const RValue player = Player(0);
    const RValue keyboard = h.Field("__source_keyboard");
    // Fetched once and used to the end of the test. The lengths read from it stay right only
    // because the player changes this array in place and does not replace it.
    const RValue sources = h.Member(player, "__source_array");
    // A fixed clock makes the times below predictable.
    Set(h, h.State(), "__current_time", RValue(500));

    // Adding the touch source adds the keyboard-and-mouse source, which makes the player the
    // virtual buttons' player; a second add changes nothing.
    Call(player, "__source_add", {h.Field("__source_touch")});
    EXPECT_EQ(Length(sources), 1);
    EXPECT_TRUE(Same(At(sources, 0), keyboard));
    EXPECT_TRUE(Same(h.Field("__touch_player"), player));
    EXPECT_EQ(Text(h.Member(player, "__last_input_time")), "500");
    // The 1 serves as a marker: had the second add set the time again, it would read 500.
    Set(h, player, "__last_input_time", RValue(1));
    Call(player, "__source_add", {keyboard});
    EXPECT_EQ(Length(sources), 1);
    EXPECT_EQ(Text(h.Member(player, "__last_input_time")), "1");
    EXPECT_EQ(Text(Call(player, "__source_contains", {h.Field("__source_touch")})), "1");
    // By default touch and keyboard-and-mouse count as the same source. With false as the second
    // argument only touch itself counts, and the player does not hold it.
    EXPECT_EQ(Text(Call(player, "__source_contains", {h.Field("__source_touch"), RValue(false)})), "0");
    // The answer is -1 when the player has no connected gamepad.
    EXPECT_EQ(Text(Call(player, "__source_get_gamepad")), "-1");

    // Any gamepad source counts for the array of all; the first connected one is the gamepad.
    EXPECT_EQ(Text(Call(player, "__source_contains", {h.Field("__source_gamepad")})), "0");
    Call(player, "__source_add", {GamepadSource(5)});
    EXPECT_EQ(Text(Call(player, "__source_contains", {h.Field("__source_gamepad")})), "1");
    // Gamepad 5 is in the set but not connected, so it counts as a source and still gives no
    // gamepad.
    EXPECT_EQ(Text(Call(player, "__source_get_gamepad")), "-1");
    Call(player, "__source_add", {GamepadSource(0)});
    // Gamepad 0 was added after gamepad 5 but is the first connected one, so the search skips
    // sources without a device.
    EXPECT_EQ(Text(Call(player, "__source_get_gamepad")), "0");
    EXPECT_EQ(Text(Call(player, "__source_contains", {GamepadSource(5)})), "1");
    // The player now holds the keyboard source as well as gamepads, and no single device's profile
    // fits both.
    EXPECT_EQ(Text(Call(player, "__profile_get_auto")), "mixed");

    // Removing leaves the time; the touch player goes with the mouse source; the gamepad's
    // light is reset.
    s_colors.clear();
    Set(h, player, "__last_input_time", RValue(2));
    Call(player, "__source_remove", {GamepadSource(0)});
    Call(player, "__source_remove", {keyboard});
    Call(player, "__source_remove", {GamepadSource(7)});
    // Three sources were held and two of them removed, which leaves gamepad 5. Gamepad 7 was never
    // held, and removing it changes nothing.
    EXPECT_EQ(Length(sources), 1);
    EXPECT_EQ(h.Field("__touch_player").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Text(h.Member(player, "__last_input_time")), "2");
    // Three removals give a single light reset, the one for gamepad 0. Neither the keyboard nor a
    // gamepad that was not held causes one.
    EXPECT_EQ(s_colors, std::vector<std::string>{"undefined"});

    // Clearing empties the same array, releases the touch player and sets the time.
    Call(player, "__source_add", {keyboard});
    Call(player, "__source_add", {GamepadSource(0)});
    // The new time differs from both 500 and the marker 2, so the check below can tell that
    // clearing set it.
    Set(h, h.State(), "__current_time", RValue(900));
    s_colors.clear();
    Call(player, "__sources_clear");
    EXPECT_EQ(Length(sources), 0);
    EXPECT_TRUE(Same(h.Member(player, "__source_array"), sources));
    EXPECT_EQ(h.Field("__touch_player").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Text(h.Member(player, "__last_input_time")), "900");
    // The player held gamepads 5 and 0, but only the connected one has its light reset.
    EXPECT_EQ(s_colors, std::vector<std::string>{"undefined"});
    // None of the steps so far wrote a line to the log.
    EXPECT_TRUE(Lines().empty());

    // A player's binding check asks its sources.
    EXPECT_EQ(Text(Call(player, "__sources_validate_binding", {Key(65)})), "0");
    Call(player, "__source_add", {keyboard});
    // The same key was refused while the set was empty. It takes just one source that accepts a
    // binding for the player to accept it.
    EXPECT_EQ(Text(Call(player, "__sources_validate_binding", {Key(65)})), "1");
}

}  // namespace
