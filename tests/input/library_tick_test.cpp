// The library's per-frame tick on the runner's frame loop, driven by SDL events: the keyboard and
// mouse road from the first key to the game's verb checks, the connection status records, window
// focus, the Alt+Space repair, the pointer and the tap click, and which source mode assigns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/gamepad.h"
#include "input/player_test_support.h"

namespace library_tick_test {

using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;

constexpr int vk_z = 90, vk_x = 88, vk_right = 39, vk_space = 32, vk_alt = 18, vk_numlock = 144;

class LibraryTick : public PlayerTest {
protected:
    std::string Sources(int player) { return Text(h.CallScript("input_source_get_array", {RValue(player)})); }
    std::string Status(const char* member) { return Text(h.Member(h.Field("__players_status"), member)); }
    bool Check(const char* script, const char* verb) { return static_cast<bool>(h.CallScript(script, {str(verb)})); }
    std::string Key(int vk) { return Text(h.CallBuiltin("keyboard_check", {RValue(vk)})); }
    double Number(const char* field) { return static_cast<double>(h.Field(field)); }
    double Element(const char* field, int i) { return static_cast<double>(At(h.Field(field), i)); }
};

TEST_F(LibraryTick, FirstKeyHandsPlayerZeroTheKeyboardAndTheVerbsFollowNextFrame) {
    EXPECT_EQ(Number("__frame"), 0);
    h.Step();  // the guard makes the controller: its Begin Step runs from the next frame
    EXPECT_EQ(Number("__frame"), 0);
    h.Step();
    EXPECT_EQ(Number("__frame"), 1);
    h.Step(3);
    EXPECT_EQ(Sources(0), "[  ]");
    EXPECT_EQ(Status("players"), "[ 0,0,0,0 ]");

    // Frame N: Z goes down. The players ticked before the swap, so nothing is pressed yet.
    h.KeyDown(vk_z);
    h.Step();
    const RValue player = Player(0);
    EXPECT_EQ(Sources(0), "[ keyboard and mouse ]");
    EXPECT_EQ(Text(h.Member(player, "__profile_name")), "keyboard_and_mouse");
    EXPECT_FALSE(Check("input_check_pressed", "jump"));
    EXPECT_EQ(Status("players") + Status("any_changed"), "[ 0,0,0,0 ]0");

    // N+1: pressed, and player 0 is reported connected on this frame only.
    h.Step();
    EXPECT_TRUE(Check("input_check_pressed", "jump"));
    EXPECT_EQ(Status("players") + Status("new_connections") + Status("any_changed"), "[ 1,0,0,0 ][ 0 ]1");
    const RValue connections = h.Member(h.Field("__players_status"), "new_connections");

    // N+2: held, no longer pressed; the kept list was emptied in place.
    h.Step();
    EXPECT_FALSE(Check("input_check_pressed", "jump"));
    EXPECT_TRUE(Check("input_check", "jump"));
    EXPECT_EQ(Status("players") + Status("any_changed"), "[ 2,0,0,0 ]0");
    EXPECT_EQ(Text(connections), "[  ]");

    // Right held ten frames: held on all ten, pressed on the first only.
    h.KeyUp(vk_z);
    h.KeyDown(vk_right);
    std::string held, pressed;
    for (int i = 0; i < 10; ++i) {
        h.Step();
        held += Check("input_check", "right") ? "x" : ".";
        pressed += Check("input_check_pressed", "right") ? "x" : ".";
    }
    EXPECT_EQ(held, "xxxxxxxxxx");
    EXPECT_EQ(pressed, "x.........");
    h.KeyUp(vk_right);
    h.Step();
    EXPECT_TRUE(Check("input_check_released", "right"));
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST_F(LibraryTick, StatusEntriesSettleAndTheGamepadRecordFollowsTheRunnersCount) {
    h.Step(2);
    h.KeyDown(vk_z);
    h.Step(3);  // player 0 connected and settled
    // Values outside -1..2 become 2 (connected) or 0 (not), without being reported.
    const RValue players = h.Member(h.Field("__players_status"), "players");
    h.CallBuiltin("array_set", {players, RValue(0), RValue(9)});
    h.CallBuiltin("array_set", {players, RValue(1), RValue(7)});
    h.CallBuiltin("array_set", {players, RValue(2), RValue(-5)});
    h.Step();
    EXPECT_EQ(Status("players") + Status("new_connections") + Status("new_disconnections") + Status("any_changed"),
              "[ 2,0,0,0 ][  ][  ]0");

    // The record's array is resized to the runner's slot count; the library's arrays only grow.
    const RValue record = h.Field("__gamepads_status");
    for (int count : {16, 4, 12}) {
        SCOPED_TRACE(count);
        Gamepad_SetCount(count);
        h.Step();
        EXPECT_EQ(Length(h.Member(record, "gamepads")), count);
        EXPECT_EQ(Length(h.Field("__gamepads")), 12);
        EXPECT_EQ(Length(h.Field("__source_gamepad")), 12);
    }
    EXPECT_EQ(Text(h.Member(record, "any_changed")), "0");
}

// The window loses focus on a pause event and gets it back on a key, a click or the window's
// own focus; the click's button stays blocked for the library until it is let go.
TEST_F(LibraryTick, FocusLossClearsInputAndTheReturningClickStaysBlockedUntilReleased) {
    struct Case {
        const char* how;
        bool key, click, window;
    };
    for (const Case& c : {Case{"a key", true, false, false}, Case{"a click", false, true, false},
                          Case{"the window", false, false, true}}) {
        SCOPED_TRACE(c.how);
        auto& harness = h;
        harness.Step(2);
        harness.KeyDown(vk_z);
        harness.Step(2);
        ASSERT_TRUE(Check("input_check", "jump"));

        harness.Focus(false);
        harness.Step();
        EXPECT_EQ(Text(h.Field("__window_focus")) + Text(h.CallScript("input_window_has_focus")) +
                      Text(h.CallBuiltin("os_is_paused")),
                  "001");
        EXPECT_FALSE(Check("input_check", "jump"));  // input cleared: the held verb lets go
        harness.KeyUp(vk_z);
        harness.Step(3);  // focus does not come back by itself
        EXPECT_EQ(Text(h.Field("__window_focus")) + Text(h.CallScript("input_window_has_focus")), "00");

        if (c.key) harness.KeyDown(vk_x);
        if (c.click) harness.MouseButton(1, true, 50, 50);
        if (c.window) harness.Focus(true);
        harness.Step();
        EXPECT_EQ(Text(h.Field("__window_focus")) + Text(h.CallScript("input_window_has_focus")), "11");
        EXPECT_EQ(Number("__window_focus_frame"), Number("__frame"));
        // Blocked while the returning click is held, free from the first frame without a button.
        const auto mouse = [&] { return Text(h.CallScript("input_mouse_check", {RValue(1)})); };
        harness.Step();
        EXPECT_EQ(Text(h.Field("__window_focus_block_mouse")) + mouse(), c.click ? "10" : "00");
        if (c.click) harness.MouseButton(1, false, 50, 50);
        if (c.key) harness.KeyUp(vk_x);
        harness.Step();
        harness.MouseButton(1, true, 50, 50);
        harness.Step();
        EXPECT_EQ(Text(h.Field("__window_focus_block_mouse")) + mouse(), "01");
        harness.MouseButton(1, false, 50, 50);
        harness.Step();
        if (!c.window) harness.Focus(true);
        harness.Step();
    }
}

TEST_F(LibraryTick, AltSpaceReleasesTheAltAndSpaceKeys) {
    h.Step(2);
    // Alt with another key: nothing is released.
    h.KeyDown(vk_alt);
    h.KeyDown(vk_z);
    h.Step(2);
    EXPECT_EQ(Key(vk_alt) + Key(vk_z), "11");
    h.KeyUp(vk_z);
    h.KeyDown(vk_space);
    h.Step();
    EXPECT_EQ(Key(vk_alt) + Key(vk_space), "11");  // the key-up events arrive with the next frame
    h.Step();
    EXPECT_EQ(Key(vk_alt) + Key(vk_space) + Key(164) + Key(165), "0000");
    h.Step();
    EXPECT_EQ(Key(vk_alt) + Key(vk_space), "00");
}

// The free pointer in the three spaces, its dead zone, and no movement without focus.
TEST_F(LibraryTick, PointerFollowsTheRunnersReadingsInEverySpace) {
    h.Step(2);
    h.MouseMove(100, 80);
    h.Step();
    const auto reading = [&] {
        const double wx = static_cast<double>(h.CallBuiltin("window_get_x"));
        const double wy = static_cast<double>(h.CallBuiltin("window_get_y"));
        return std::vector<double>{
            static_cast<double>(h.CallBuiltin("device_mouse_x", {RValue(0)})),
            static_cast<double>(h.CallBuiltin("device_mouse_y", {RValue(0)})),
            static_cast<double>(h.CallBuiltin("device_mouse_x_to_gui", {RValue(0)})),
            static_cast<double>(h.CallBuiltin("device_mouse_y_to_gui", {RValue(0)})),
            static_cast<double>(h.CallBuiltin("display_mouse_get_x")) - wx,
            static_cast<double>(h.CallBuiltin("display_mouse_get_y")) - wy,
        };
    };
    const auto pointer = [&](const char* x, const char* y) {
        std::vector<double> out;
        for (int s = 0; s < 3; ++s) out.insert(out.end(), {Element(x, s), Element(y, s)});
        return out;
    };
    struct Move {
        int x, y;
        bool moved;
    };
    for (const Move& m : {Move{102, 80, false}, Move{105, 80, true}, Move{105, 78, false}, Move{108, 78, true},
                          Move{-40, 5000, true}}) {
        SCOPED_TRACE(m.x);
        const std::vector<double> before = pointer("__pointer_x", "__pointer_y");
        h.MouseMove(m.x, m.y);
        h.Step();
        const std::vector<double> now = reading();
        EXPECT_EQ(pointer("__pointer_x", "__pointer_y"), now);
        std::vector<double> moved(6);
        for (int i = 0; i < 6; ++i) moved[i] = now[i] - before[i];
        EXPECT_EQ(pointer("__pointer_dx", "__pointer_dy"), moved);
        EXPECT_EQ(Text(h.Field("__pointer_moved")), m.moved ? "1" : "0");
    }

    // Without focus the movement is 0 and the positions keep their values.
    const std::vector<double> kept = pointer("__pointer_x", "__pointer_y");
    h.Focus(false);
    h.Step();
    h.MouseMove(20, 20);
    h.Step();
    EXPECT_EQ(pointer("__pointer_x", "__pointer_y"), kept);
    EXPECT_EQ(pointer("__pointer_dx", "__pointer_dy"), std::vector<double>(6, 0.0));
    EXPECT_EQ(Text(h.Field("__pointer_moved")), "0");
}

TEST_F(LibraryTick, ClicksAreNoTapClicks) {
    h.Step(2);
    std::string taps;
    const auto frame = [&] {
        h.Step();
        taps += Text(h.Field("__tap_click")) + Text(h.Field("__tap_presses")) + Text(h.Field("__tap_releases")) + " ";
    };
    h.MouseButton(1, true, 30, 30);
    h.MouseButton(1, false, 30, 30);
    frame();  // press and release in one frame
    h.MouseButton(1, true, 30, 30);
    frame();  // a press waits for its release
    h.MouseButton(1, false, 30, 30);
    frame();
    EXPECT_EQ(taps, "000 010 000 ");
}

// The last phase assigns sources by the source mode: hot-swap alone gives player 0 the keyboard.
TEST_F(LibraryTick, OnlyHotSwapModeAssignsSourcesEachFrame) {
    h.Step(2);
    for (int mode : {0, 3, 4, 2}) {
        SCOPED_TRACE(mode);
        h.CallScript("input_source_clear", {RValue(-3)});
        Set(h, h.State(), "__source_mode", RValue(mode));
        h.Step(3);  // clearing counts as player 0's input: the swap delay passes first
        h.KeyDown(vk_z);
        h.Step();
        EXPECT_EQ(Sources(0), mode == 2 ? "[ keyboard and mouse ]" : "[  ]");
        h.KeyUp(vk_z);
        h.Step(3);
    }
}

// Many events in one frame, keys no binding uses, and a pointer far outside the window.
TEST_F(LibraryTick, FloodOfEventsAndStrayInput) {
    h.Step(2);
    for (int i = 0; i < 300; ++i) {
        h.MouseMove(-1000 + i * 7, 3000 - i * 11);
        h.MouseButton(1 + i % 5, i % 2 == 0, -500, 9000);
        h.MouseWheel(i % 2 ? 1 : -1);
    }
    for (int vk : {vk_numlock, 145, 91, 93, 19}) h.KeyDown(vk);
    h.Step(3);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(Length(h.Field("__pointer_x")), 3);
    EXPECT_EQ(Length(h.Field("__pointer_dx")), 3);
    EXPECT_EQ(Length(h.Member(h.Field("__players_status"), "players")), 4);
}

}  // namespace library_tick_test
