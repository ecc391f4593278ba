// The keyboard and mouse state: what the window's events leave in the frame state after each
// frame's update, the typed text, the key map, touch devices and the clears.
#include "devices/io_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool g_held[IO_KEY_COUNT];

class IOStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (bool& h : g_held) h = false;
        IO_Hooks() = IOHooks{};
        IO_Hooks().keyHeld = [](int32_t vk) { return vk >= 0 && vk < IO_KEY_COUNT && g_held[vk]; };
        IO_Hooks().cursorScreen = [](int32_t* x, int32_t* y) { *x = *y = 0; };
        g_IOState = IOState{};
        g_IOPending = IOPendingState{};
        IO_Start();
        IO_Update();
    }
    void TearDown() override { IO_Hooks() = IOHooks{}; }
    static void Down(int32_t key, bool repeat = false) { IO_OnKeyDown(key, 0, repeat); }
    static void Up(int32_t key) { IO_OnKeyUp(key, 0); }
    static std::string Flags(int32_t key) {
        return std::to_string(IO_KeyDown(key)) + std::to_string(IO_KeyPressed(key)) + std::to_string(IO_KeyReleased(key));
    }
};

TEST_F(IOStateTest, KeysLiveOneFrameAsPressedAndReleased) {
    // Down and up between two frames: pressed and released, never held.
    Down(65);
    Up(65);
    IO_Update();
    EXPECT_EQ(Flags(65), "011");
    IO_Update();
    EXPECT_EQ(Flags(65), "000");

    // Held: pressed in its first frame only; auto-repeat never presses again.
    Down(66);
    IO_Update();
    EXPECT_EQ(Flags(66), "110");
    EXPECT_EQ(IO_GetCurrentKey(), 66);
    Down(66, true);
    IO_Update();
    EXPECT_EQ(Flags(66), "100");
    EXPECT_EQ(IO_GetCurrentKey(), 66);
    Up(66);
    IO_Update();
    EXPECT_EQ(Flags(66), "001");
    EXPECT_EQ(IO_GetLastKey(), 66);

    // A key still held through a keyboard clear: its auto-repeat holds it again, unpressed.
    Down(67);
    IO_Update();
    IO_ClearKeyboard();
    Down(67, true);
    IO_Update();
    EXPECT_EQ(Flags(67), "100");
}

// Before the first poll the pending state knows nothing of the frame state: that poll copies it
// over, so what a script set before the first frame (keyboard_key, keyboard_lastkey,
// mouse_button) survives the frame's update.
TEST_F(IOStateTest, TheFirstPollTakesOverTheFrameState) {
    g_IOState = IOState{};
    g_IOPending = IOPendingState{};
    IO_SetCurrentKey(70);
    g_IOState.lastKey = 71;
    g_IOState.mouseButton[0] = 2;
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 70);
    EXPECT_EQ(IO_GetLastKey(), 71);
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    // Later polls do not copy: the pending state leads.
    IO_SetCurrentKey(72);
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 70);
}

TEST_F(IOStateTest, CurrentKeyRemembersOneEarlierKey) {
    Down('A');
    Down('B');
    Up('B');
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 'A');
    Up('A');
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 0);

    Down('A');
    Down('B');
    Down('C');
    Up('C');
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 'B');
    Up('B');
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 0);  // A is still held but no longer remembered
    EXPECT_EQ(IO_KeyDown('A'), 1);
    Up('A');

    // The earlier key counts only while it is still held.
    Down('A');
    Down('B');
    Up('A');
    Up('B');
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
}

TEST_F(IOStateTest, ShiftSidesComeFromTheKeyboardState) {
    g_held[0xA0] = true;
    Down(0x10);
    IO_Update();
    EXPECT_EQ(Flags(0x10), "110");
    EXPECT_EQ(Flags(0xA0), "110");
    EXPECT_EQ(Flags(0xA1), "000");
    IO_Update();
    EXPECT_EQ(Flags(0xA0), "100");
    g_held[0xA0] = false;
    Up(0x10);
    IO_Update();
    EXPECT_EQ(Flags(0xA0), "001");
    EXPECT_EQ(Flags(0x10), "001");
}

TEST_F(IOStateTest, KeyMapRenamesOrHidesKeys) {
    IO_SetKeyMap(65, 66);
    Down(65);
    IO_Update();
    EXPECT_EQ(Flags(66), "110");
    EXPECT_EQ(Flags(65), "000");
    EXPECT_EQ(IO_GetCurrentKey(), 66);
    Up(65);
    IO_SetKeyMap(67, 300);
    Down(67);
    IO_Update();
    EXPECT_EQ(Flags(67), "000");
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_EQ(IO_MapKey(300), 300);
    EXPECT_EQ(IO_MapKey(-4), -4);
    IO_ResetKeyMap();
    EXPECT_EQ(IO_MapKey(65), 65);
}

TEST_F(IOStateTest, TypedText) {
    for (int i = 0; i < 1023; ++i) IO_OnChar('a' + i % 26);
    IO_OnChar('Z');
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "iZ");  // the 1023rd character ('a' + 1022 % 26) and the new one

    IO_SetKeyboardString("");
    IO_OnChar(8);  // backspace on an empty text
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetLastChar(), 8);

    IO_OnChar('x');
    IO_OnChar(9);
    IO_OnChar(13);
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "x");
    EXPECT_EQ(IO_GetLastChar(), 13);

    // A character outside the basic plane arrives as two units and reads back as one.
    IO_OnChar(0xD83D);
    IO_OnChar(0xDE00);
    IO_OnChar(8);
    IO_OnChar(8);
    IO_OnChar(0xD83D);
    IO_OnChar(0xDE00);
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "x\xF0\x9F\x98\x80");
    IO_OnChar(0xD83D);  // a lone surrogate never gives invalid UTF-8
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "x\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST_F(IOStateTest, ScriptTextRoundTripsAndIsCutAt1024Characters) {
    std::string text;
    for (int i = 0; i < 1024; ++i) text += (i % 3 == 0) ? "\xF0\x9F\x98\x80" : (i % 3 == 1 ? "\xC3\xA9" : "q");
    IO_SetKeyboardString(text.c_str());
    EXPECT_EQ(IO_GetKeyboardString(), text);
    EXPECT_EQ(g_IOState.keyboardStringLength, 1024);
    IO_Update();  // the pending copy holds the same text
    EXPECT_EQ(IO_GetKeyboardString(), text);

    IO_SetKeyboardString((text + "extra").c_str());
    EXPECT_EQ(IO_GetKeyboardString(), text);
    // Every byte below 0x80 is a character of its own (DEL, 0x7F, too); malformed bytes become
    // replacement characters, one each.
    const struct {
        const char* set;
        const char* read;
        int32_t length;
    } texts[] = {
        {"\x7F", "\x7F", 1},
        {"\x01~\x7F", "\x01~\x7F", 3},
        {"\xFF\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
        {"\x80z", "\xEF\xBF\xBDz", 2},
    };
    for (const auto& t : texts) {
        IO_SetKeyboardString(t.set);
        EXPECT_STREQ(IO_GetKeyboardString(), t.read) << t.set;
        EXPECT_EQ(g_IOState.keyboardStringLength, t.length) << t.set;
    }
    IO_SetKeyboardString(nullptr);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

TEST_F(IOStateTest, MouseButtonsWheelAndTouchDevices) {
    IO_OnMouseMove(12, 34);
    IO_OnMouseButtonDown(1, 12, 34);
    IO_OnMouseButtonUp(1, 12, 34);
    IO_OnMouseButtonDown(2, 12, 34);
    int32_t handled = 0;
    IO_OnWheelUp(0, 0, &handled);
    EXPECT_EQ(handled, 1);
    IO_Update();
    EXPECT_EQ(IO_MouseButtonPressed(1, 0), 1);
    EXPECT_EQ(IO_MouseButtonReleased(1, 0), 1);
    EXPECT_EQ(IO_MouseButtonDown(1, 0), 0);
    EXPECT_EQ(IO_MouseButtonDown(2, 0), 1);
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);
    EXPECT_EQ(IO_WheelUp(0), 1);
    EXPECT_EQ(IO_DeviceMouseRawX(0), 12);
    EXPECT_EQ(g_IOState.mouseWindowY, 34);
    IO_Update();
    EXPECT_EQ(IO_WheelUp(0), 0);
    EXPECT_EQ(IO_MouseButtonPressed(2, 0), 0);
    EXPECT_EQ(IO_MouseButtonDown(2, 0), 1);

    // A contact in window slot 3 is device 3's button 1.
    IO_OnTouch(3, 50, 60, true);
    IO_Update();
    EXPECT_EQ(IO_MouseButtonDown(1, 3), 1);
    EXPECT_EQ(IO_MouseButtonPressed(1, 3), 1);
    EXPECT_EQ(IO_DeviceMouseRawX(3), 50);
    IO_Update();
    EXPECT_EQ(IO_MouseButtonPressed(1, 3), 0);
    EXPECT_EQ(IO_MouseButtonDown(1, 3), 1);
    IO_OnTouch(3, 51, 61, false);
    IO_Update();
    EXPECT_EQ(IO_MouseButtonDown(1, 3), 0);
    EXPECT_EQ(IO_MouseButtonReleased(1, 3), 1);
    IO_OnTouch(10, 1, 1, true);  // no such device
    IO_OnTouch(-1, 1, 1, true);

    // Out of range: 0, and setters do nothing.
    EXPECT_EQ(IO_MouseButtonDown(0, 0), 0);
    EXPECT_EQ(IO_MouseButtonDown(6, 0), 0);
    EXPECT_EQ(IO_MouseButtonDown(1, 10), 0);
    EXPECT_EQ(IO_KeyDown(256), 0);
    EXPECT_EQ(IO_KeyDown(-1), 0);
    EXPECT_EQ(IO_WheelUp(-1), 0);
    IO_SetMouseButton(0, 0);
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    IO_SetMouseButton(3, 10);
    IO_SetCurrentKey(300);
    IO_ClearKey(999);
    IO_ClearMouseButton(1, 11);

    // Letting go: no button is held, the last one stays.
    IO_OnMouseButtonUp(2, 12, 34);
    IO_Update();
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);
}

TEST_F(IOStateTest, ClearsLeaveTouchDevicesAndKeyMapAlone) {
    IO_SetKeyMap(70, 71);
    Down(65);
    IO_OnChar('q');
    IO_OnMouseButtonDown(1, 0, 0);
    IO_OnTouch(2, 5, 5, true);
    IO_Update();
    IO_Clear();
    EXPECT_EQ(IO_KeyDown(65), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_MouseButtonDown(1, 0), 0);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_MouseButtonDown(1, 2), 1);
    EXPECT_EQ(IO_MapKey(70), 71);
    IO_Update();  // nothing left pending either
    EXPECT_EQ(IO_KeyDown(65), 0);
    EXPECT_EQ(IO_MouseButtonDown(1, 0), 0);

    // The focus change clears the keyboard but keeps the text.
    IO_OnChar('r');
    Down(66);
    IO_Update();
    IO_ClearKeyboard();
    IO_ClearMouseDevice(0);
    IO_Update();
    EXPECT_EQ(IO_KeyDown(66), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "r");

    // Script setters: last char takes one byte, sign-extended; last key resets the held key.
    IO_SetLastChar(0x1FF);
    EXPECT_EQ(IO_GetLastChar(), -1);
    IO_SetLastKey(90);
    IO_Update();
    EXPECT_EQ(IO_GetLastKey(), 90);
    EXPECT_EQ(IO_GetCurrentKey(), 0);
}

}  // namespace
