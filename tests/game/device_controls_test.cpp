// The scripts that set the control flags straight from the keyboard or a gamepad, from fixed keys
// or from "controls.ini", and the gamepad's any-button test. The game never calls them; the tests
// call them between frames and read the flags they set.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "platform/gamepad.h"
#include "runtime/zsc.h"

namespace devicecontrolstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_shift = 16, vk_space = 32, vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40, vk_c = 67,
                  vk_v = 86, vk_x = 88, vk_z = 90;
constexpr int32_t kPadA = 12, kPadX = 14, kStickLX = 0;

const char* const kFlags[] = {"key_right",     "key_left",    "key_up",        "key_down", "menu_key_right",
                              "menu_key_left", "menu_key_up", "menu_key_down", "key_jump", "key_attack",
                              "key_use",       "key_menu",    "key_hint"};

// The flags that are true, as one text.
std::string TrueFlags(GameHarness& h) {
    std::string out;
    for (const char* flag : kFlags)
        if (truth(h.GlobalValue(flag))) out += (out.empty() ? "" : " ") + std::string(flag);
    return out;
}

GameSetup Plain(std::map<std::string, std::string> programFiles = {}) {
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.audio = false;
    setup.programFiles = std::move(programFiles);
    return setup;
}

TEST(DeviceControls, EveryScriptHasItsGlobalTwin) {
    GameHarness h(Plain());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    for (const char* name :
         {"keyboard_controls", "gamepad_controls", "custom_controls_kb", "custom_controls_gp", "gp_anykey"})
        EXPECT_TRUE(truth(h.CallBuiltin("is_method", {h.GlobalValue(name)}))) << name;
}

// Each key held for one step, then one step more: the first step sets its pressed flag too. The
// keyboard script and the file script without a file agree on every one.
TEST(DeviceControls, KeyboardFlagsFromTheFixedKeysAndFromAMissingFile) {
    GameHarness h(Plain());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step();  // the room has started
    struct Case {
        int32_t vk;
        const char* first;
        const char* held;
    };
    const Case cases[] = {
        {vk_right, "key_right menu_key_right", "key_right"},
        {vk_left, "key_left menu_key_left", "key_left"},
        {vk_up, "key_up menu_key_up", "key_up"},
        {vk_down, "key_down menu_key_down", "key_down"},
        {vk_z, "key_jump", ""},
        {vk_x, "key_attack", ""},
        {vk_v, "key_use", ""},
        {vk_c, "key_menu", ""},
        {vk_shift, "key_hint", ""},
        {vk_space, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        h.Hold(c.vk);
        h.Step();
        for (const char* script : {"keyboard_controls", "custom_controls_kb"}) {
            h.CallScript(script);
            EXPECT_EQ(TrueFlags(h), c.first) << script;
        }
        h.Step();
        for (const char* script : {"keyboard_controls", "custom_controls_kb"}) {
            h.CallScript(script);
            EXPECT_EQ(TrueFlags(h), c.held) << script;
        }
        h.Release(c.vk);
        h.Step();
    }
}

// Right and left read the system's key state, up and down the frame's.
TEST(DeviceControls, RightAndLeftFollowTheDirectKeyState) {
    GameHarness h(Plain());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Hold(vk_right);
    h.Hold(vk_up);
    h.Step(2);
    h.CallBuiltin("keyboard_clear", {RValue(vk_right)});
    h.CallBuiltin("keyboard_clear", {RValue(vk_up)});
    h.CallScript("keyboard_controls");
    EXPECT_EQ(TrueFlags(h), "key_right");
}

TEST(DeviceControls, TheFileNamesTheKeysAndBadValuesAreScriptErrors) {
    {
        GameHarness h(Plain({{"controls.ini", "[keyboard]\r\nkey_jump=\"32\"\r\nkey_left=\"68\"\r\n"}}));
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.Hold(vk_space);
        h.Step();
        h.CallScript("custom_controls_kb");
        EXPECT_EQ(TrueFlags(h), "key_jump");
        h.Release(vk_space);
        h.Hold(68);  // D
        h.Step();
        h.CallScript("custom_controls_kb");
        EXPECT_EQ(TrueFlags(h), "key_left menu_key_left");
        h.Release(68);
        h.Step();
    }

    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"[keyboard]\r\nkey_right=\"right\"\r\n", "unable to convert string \"right\" to number"},
        {"[keyboard]\r\nkey_use=\"vee\"\r\n",
         "keyboard_check_pressed argument 1 incorrect type (string) expecting a Number (VXGI32)"},
    };
    for (const Case& c : cases) {
        GameHarness bad(Plain({{"controls.ini", c.file}}));
        ASSERT_TRUE(bad.Running()) << bad.ErrorOutput();
        std::string error;
        bad.CallScript("custom_controls_kb", {}, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(bad.Running());
    }
}

// ---- gamepads ----

// A pad the runner has found (it waits some frames after a pad appears).
int32_t Pad(GameHarness& h) {
    const int32_t pad = h.AttachPad();
    h.Step(30);
    return pad;
}

TEST(DeviceGamepad, SetsUpTheSlotAndFollowsTheStickAndButtons) {
    GameHarness h(Plain());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const int32_t pad = Pad(h);
    h.CallBuiltin("variable_global_set", {str("pad"), RValue(0.0)});
    h.CallBuiltin("gamepad_set_axis_deadzone", {RValue(0.0), RValue(0.1)});
    h.CallBuiltin("gamepad_set_button_threshold", {RValue(0.0), RValue(0.1)});
    h.CallScript("gamepad_controls");
    EXPECT_EQ(real(h.CallBuiltin("gamepad_get_axis_deadzone", {RValue(0.0)})), 0.5);
    EXPECT_EQ(real(h.CallBuiltin("gamepad_get_button_threshold", {RValue(0.0)})), 0.5);
    EXPECT_EQ(TrueFlags(h), "");

    // The stick held right has no edge: both right flags on every step.
    h.PadAxis(pad, kStickLX, 32767);
    for (int i = 0; i < 3; ++i) {
        h.Step();
        h.CallScript("gamepad_controls");
        EXPECT_EQ(TrueFlags(h), "key_right menu_key_right") << i;
    }
    h.PadAxis(pad, kStickLX, 0);
    h.PadButton(pad, kPadX, true);
    h.Step();
    for (const char* script : {"gamepad_controls", "custom_controls_gp"}) {
        h.CallScript(script);
        EXPECT_EQ(TrueFlags(h), "key_attack") << script;
    }
}

TEST(DeviceGamepad, RumbleDrivesTheFirstSlotWhateverThePadSlot) {
    GameHarness h(Plain());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const int32_t first = Pad(h);
    h.CallBuiltin("variable_global_set", {str("pad"), RValue(1.0)});
    h.CallBuiltin("variable_global_set", {str("rumble"), RValue(true)});
    h.CallScript("gamepad_controls");
    h.Step();
    uint16_t low = 0, high = 0;
    ASSERT_TRUE(PadDevices_VirtualRumble(first, &low, &high));
    EXPECT_EQ(low, 65535);
    EXPECT_EQ(high, 65535);
    h.CallBuiltin("variable_global_set", {str("rumble"), RValue(false)});
    h.CallScript("gamepad_controls");
    h.Step();
    ASSERT_TRUE(PadDevices_VirtualRumble(first, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
}

// The file's buttons and its vibration option, which is text compared with true.
TEST(DeviceGamepad, TheFileNamesTheButtonsAndSwitchesVibration) {
    GameHarness h(Plain({{"controls.ini", "[gamepad]\r\nkey_jump=\"32771\"\r\n[options]\r\nvibration=\"1\"\r\n"}}));
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const int32_t pad = Pad(h);
    h.CallBuiltin("variable_global_set", {str("pad"), RValue(0.0)});
    h.CallBuiltin("variable_global_set", {str("rumble"), RValue(true)});
    h.PadButton(pad, kPadX, true);
    h.Step();
    h.CallScript("custom_controls_gp");
    EXPECT_EQ(TrueFlags(h), "key_jump key_attack");
    EXPECT_EQ(inputtest::Text(h.GlobalValue("rumble_enabled")), "1");
    h.Step();
    uint16_t low = 0, high = 0;
    ASSERT_TRUE(PadDevices_VirtualRumble(pad, &low, &high));
    EXPECT_EQ(low, 65535);
}

// The device's own button numbers 0 to 15 of slot 0: the d-pad's up (0), A (12) and Y (15), the
// last one the loop reads.
TEST(DeviceGamepad, AnyKeyIsTrueOnlyInTheStepAButtonGoesUp) {
    GameHarness h(Plain());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const int32_t pad = Pad(h);
    const auto anyKey = [&] { return truth(h.CallScript("gp_anykey")); };
    EXPECT_FALSE(anyKey());
    for (const int32_t button : {kPadA, 0, 15}) {
        h.PadButton(pad, button, true);
        h.Step();
        EXPECT_FALSE(anyKey()) << button;
        h.Step();
        EXPECT_FALSE(anyKey()) << button;
        h.PadButton(pad, button, false);
        h.Step();
        EXPECT_TRUE(anyKey()) << button;
        h.Step();
        EXPECT_FALSE(anyKey()) << button;
    }
}

}  // namespace
}  // namespace devicecontrolstest
