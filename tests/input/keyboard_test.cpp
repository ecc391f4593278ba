// The library's key tables and keyboard checks in the running game, with keys pressed through SDL.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "input/input_harness.h"
#include "runtime/zsc.h"

namespace {

using inputtest::InputHarness;
using inputtest::Text;
using zsc::str;

// Drives the library's key naming, key ignoring and keyboard checks through its scripts in a
// running game. Keys go down and up as events on the harness, and a following step lets the
// library see them before a test asks for the result. Some tests also write straight into the
// library's state struct, to reach a condition without playing it out. Each test gets its own
// fixture and so its own harness, which keeps a renamed or ignored key from leaking into the next
// test.
class InputKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can take a running
        // game for granted.
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.Step(2);  // the controller exists and ticks
        // Throws away the start-up lines, because IgnoredKeys compares the whole list of lines
        // written since.
        h.TakeDebugLines();
    }
    std::string Name(const RValue& key) { return Text(h.CallScript("__input_key_get_name", {key})); }
    // The member names of a struct field of the state.
    std::set<std::string> Names(const char* field) {
        // The names go into a set, so comparisons don't depend on the order in which the runner
        // lists them.
        const RValue names = h.CallBuiltin("variable_struct_get_names", {h.Field(field)});
        std::set<std::string> out;
        const int n = static_cast<int>(h.CallBuiltin("array_length", {names}));
        for (int i = 0; i < n; ++i) out.insert(Text(h.CallBuiltin("array_get", {names, RValue(i)})));
        return out;
    }
    void SetField(const char* field, const RValue& value) {
        h.CallBuiltin("variable_struct_set", {h.State(), str(field), value});
    }
    InputHarness h;
};

TEST_F(InputKeyboard, KeyNames) {
    EXPECT_EQ(Names("__key_name_dict").size(), 92u);
    // Numbers are key codes, and two codes may share a name, as 10 and 13 do. A string stands for
    // the key of its first character in upper case: "enter" gives "E", not the name of key 13.
    const std::pair<RValue, const char*> cases[] = {
        {RValue(192), "`"},     {RValue(222), "'"},      {RValue(10), "enter"},   {RValue(13), "enter"},
        {RValue(32), "space"},  {RValue(220), "\\"},     {RValue(124), "f124"},   {RValue(143), "f143"},
        {RValue(123), "f12"},   {RValue(96), "numpad 0"}, {RValue(65), "A"},      {RValue(49), "1"},
        {str("w"), "W"},        {str("enter"), "E"},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(Name(key), name) << Text(key);
    h.CallScript("__input_key_name_set", {RValue(65), RValue(7)});
    // The number 7 went in, but the table must hold a string. The entry is filed under the code as
    // text, "65".
    EXPECT_EQ(h.Member(h.Field("__key_name_dict"), "65").Kind(), KIND_STRING);
    EXPECT_EQ(Name(RValue(65)), "7");
    // "a" leads to code 65 and so finds the new name too.
    EXPECT_EQ(Name(str("a")), "7");
}

TEST_F(InputKeyboard, IgnoredKeys) {
    std::set<std::string> expected;
    for (int key : {18, 165, 164, 91, 92, 255, 144, 145, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 229, 251})
        expected.insert(std::to_string(key));
    for (int key = 166; key <= 183; ++key) expected.insert(std::to_string(key));
    // 20 single codes and the 18 from 166 to 183 make 38; a code listed twice would make the set
    // smaller and stop the test here.
    ASSERT_EQ(expected.size(), 38u);
    EXPECT_EQ(Names("__ignore_key_dict"), expected);

    h.CallScript("input_ignore_key_add", {RValue(91)});
    std::string error;
    h.CallScript("input_ignore_key_add", {RValue(1)}, &error);
    EXPECT_EQ(error, "Rozoz 6.0.1 Beta:\nCannot ignore vk_anykey (=1)\n ");
    // The letter is stored as its upper-case code, 81. The query below does no such conversion, so
    // asking with the string "q" is false while 81 is ignored.
    h.CallScript("input_ignore_key_add", {str("q")});
    EXPECT_TRUE(static_cast<bool>(h.CallScript("__input_key_is_ignored", {RValue(81)})));
    EXPECT_FALSE(static_cast<bool>(h.CallScript("__input_key_is_ignored", {str("q")})));
    h.CallScript("input_ignore_key_remove", {RValue(1)});
    h.CallScript("input_ignore_key_remove", {str("Q")});
    EXPECT_FALSE(static_cast<bool>(h.CallScript("__input_key_is_ignored", {RValue(81)})));
    // An empty string counts as key 0.
    h.CallScript("input_ignore_key_add", {str("")});
    EXPECT_TRUE(static_cast<bool>(h.CallScript("__input_key_is_ignored", {RValue(0)})));
    // Just the two calls that change nothing write a line; the refused key 1 raises an error
    // instead, and successful changes are silent.
    EXPECT_EQ(h.TakeDebugLines(), (std::vector<std::string>{"Rozoz: Could not ignore keycode 91, it is already ignored",
                                                            "Rozoz: Could not un-ignore keycode 1, it is already permitted"}));
    // 38 at first, 81 added and removed again, key 0 added: 39.
    EXPECT_EQ(Names("__ignore_key_dict").size(), 39u);
}

TEST_F(InputKeyboard, CurrentKeyAndChecks) {
    const auto key = [&] { return static_cast<double>(h.CallScript("__input_keyboard_key")); };
    const auto check = [&](const char* script, int vk) {
        return static_cast<bool>(h.CallScript(script, {RValue(vk)}));
    };
    EXPECT_EQ(key(), 0);
    h.KeyDown(65);
    h.Step();
    EXPECT_EQ(key(), 65);
    EXPECT_TRUE(check("input_keyboard_check", 65));
    EXPECT_TRUE(check("input_keyboard_check_pressed", 65));
    // Set by hand between frames: held keys still count, but the edges, pressed and released, are
    // suppressed until the next tick resets the flag.
    SetField("__cleared", RValue(true));
    EXPECT_TRUE(check("input_keyboard_check", 65));
    EXPECT_FALSE(check("input_keyboard_check_pressed", 65));
    h.KeyDown(66);
    h.Step();
    EXPECT_EQ(key(), 66);
    EXPECT_FALSE(check("input_keyboard_check_pressed", 65));  // the tick cleared __cleared, A is old
    EXPECT_TRUE(check("input_keyboard_check_pressed", 66));
    h.KeyUp(66);
    h.Step();
    // 65 has been down all along, so letting go of the newer key makes it the current one again.
    EXPECT_EQ(key(), 65);
    EXPECT_TRUE(check("input_keyboard_check_released", 66));
    SetField("__cleared", RValue(true));
    EXPECT_FALSE(check("input_keyboard_check_released", 66));

    // Without the keyboard everything is false or 0.
    h.KeyDown(67);
    h.Step();
    // Switched off only after the step, while 65 is held and 67 was pressed this frame, so the
    // false results come from the flag and not from a lack of input.
    SetField("__keyboard_allowed", RValue(false));
    EXPECT_EQ(key(), 0);
    EXPECT_FALSE(check("input_keyboard_check", 65));
    EXPECT_FALSE(check("input_keyboard_check_pressed", 67));
    h.KeyUp(67);
    h.Step();
    // Written again after the step, so the check doesn't depend on what the tick does with the
    // flag.
    SetField("__keyboard_allowed", RValue(false));
    EXPECT_FALSE(check("input_keyboard_check_released", 67));
    // Wrong kinds go to the runner's built-ins, which decide.
    SetField("__keyboard_allowed", RValue(true));
    std::string error;
    h.CallScript("input_keyboard_check", {str("A")}, &error);
    // The message names the built-in keyboard_check, which shows that the script passed the string
    // on unchanged.
    EXPECT_EQ(error, "keyboard_check argument 1 incorrect type (string) expecting a Number (VXGI32)");
}

}  // namespace
