// The controls object: the thirteen control flags from the input library's verbs (keyboard and a
// virtual pad through SDL), the device used last, the gamepad slot of the system events and the
// cheat object it keeps active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "data/async_requests.h"
#include "runtime/zsc.h"

namespace controlstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_space = 32, vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40;
constexpr int32_t vk_a = 65, vk_c = 67, vk_d = 68, vk_q = 81, vk_s = 83, vk_v = 86, vk_w = 87, vk_x = 88,
                  vk_z = 90;
// Buttons of the standard layout (platform/gamepad.h) and the left stick's axes.
constexpr int32_t kPadUp = 0, kPadBack = 5, kPadA = 12, kPadB = 13, kPadX = 14, kPadY = 15;
constexpr int32_t kAxisLX = 0;

const char* const kFlags[] = {"key_right", "key_left",  "key_up",   "key_down", "menu_key_right",
                              "menu_key_left", "menu_key_up", "menu_key_down", "key_jump", "key_attack",
                              "key_use", "key_menu", "key_hint"};

// The flags that are true, as one text: "key_right menu_key_right".
std::string TrueFlags(GameHarness& h) {
    std::string out;
    for (const char* flag : kFlags)
        if (truth(h.GlobalValue(flag))) out += (out.empty() ? "" : " ") + std::string(flag);
    return out;
}

int32_t Controls(GameHarness& h) {
    const std::vector<int32_t> ids = h.Instances("obj_controls", true);
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? -1 : ids[0];
}

// (gamepad, keyboard) as "gk" letters: "g-" gamepad, "-k" keyboard, "--" none.
std::string Device(GameHarness& h) {
    return std::string(truth(h.GlobalValue("gamepad")) ? "g" : "-") + (truth(h.Var(Controls(h), "keyboard")) ? "k" : "-");
}

GameSetup PlainRoom(std::vector<gametest::ScenarioInstance> instances = {}) {
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.audio = false;
    setup.rooms["rm_room_6"] = std::move(instances);
    return setup;
}

// The library gives player 0 the device used last once it has seen it: a key press claims the
// keyboard for the steps after it.
void ClaimKeyboard(GameHarness& h) {
    h.Step(2);
    h.Press(vk_z);
    h.Step();
}

// A pad the library has found and taken into use (it waits some frames after a pad appears) and
// given to player 0.
int32_t ClaimPad(GameHarness& h) {
    const int32_t pad = h.AttachPad();
    h.Step(30);
    h.PadButton(pad, kPadA, true);
    h.Step(2);
    h.PadButton(pad, kPadA, false);
    h.Step(2);
    return pad;
}

// Records key_jump in every Step of a reader ("1" or "0" per step).
ZSC_DEFINE_GLOBAL(g_gametest_jump_seen, "gametest_jump_seen");
ZSC_DEFINE_GLOBAL(g_gametest_key_jump, "key_jump");
ZSC_EVENT(gametest_flag_reader, Step, 0) {
    const std::string seen = zsc::text(global(g_gametest_jump_seen).get()).AsCStringOrEmpty();
    global(g_gametest_jump_seen) = str((seen + (truth(global(g_gametest_key_jump)) ? "1" : "0")).c_str());
}

TEST(ControlsCreate, SetsEveryFlagAndTheDeviceState) {
    GameSetup setup = PlainRoom();
    setup.saveFiles["savedata.ini"] = "[options]\r\nforce_gp=\"1\"\r\n";
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // Create ran before any step: every flag is set (false), and the state it starts with.
    EXPECT_EQ(TrueFlags(h), "");
    for (const char* flag : kFlags) EXPECT_EQ(h.GlobalValue(flag).Kind(), static_cast<uint32_t>(KIND_BOOL)) << flag;
    EXPECT_EQ(real(h.GlobalValue("pad")), 0);
    EXPECT_EQ(Device(h), "--");
    EXPECT_FALSE(truth(h.GlobalValue("rumble")));
    EXPECT_FALSE(truth(h.GlobalValue("ostvarcheat")));
    EXPECT_EQ(real(h.CallBuiltin("gamepad_get_axis_deadzone", {RValue(0)})), 0.5);
    // The input preferences of "savedata.ini", as their texts.
    EXPECT_EQ(inputtest::Text(h.GlobalValue("forcekb")), "0");
    EXPECT_EQ(inputtest::Text(h.GlobalValue("forcegp")), "1");
    EXPECT_EQ(inputtest::Text(h.GlobalValue("custom_controls")), "0");
}

TEST(ControlsFlags, HeldDirectionsAndOnePressedStep) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    ClaimKeyboard(h);
    struct Case {
        int32_t vk;
        const char* first;  // the flags of the first step held
        const char* later;  // of the nine steps after it
    };
    const Case cases[] = {
        {vk_right, "key_right menu_key_right", "key_right"}, {vk_d, "key_right menu_key_right", "key_right"},
        {vk_left, "key_left menu_key_left", "key_left"},     {vk_a, "key_left menu_key_left", "key_left"},
        {vk_up, "key_up menu_key_up", "key_up"},             {vk_w, "key_up menu_key_up", "key_up"},
        {vk_down, "key_down menu_key_down", "key_down"},     {vk_s, "key_down menu_key_down", "key_down"},
        {vk_z, "key_jump", ""},                              {vk_x, "key_attack", ""},
        {vk_v, "key_use", ""},                               {vk_c, "key_menu", ""},
        {vk_space, "key_hint", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        h.Hold(c.vk);
        h.Step();
        EXPECT_EQ(TrueFlags(h), c.first);
        for (int i = 0; i < 9; ++i) {
            h.Step();
            EXPECT_EQ(TrueFlags(h), c.later) << "step " << i + 2;
        }
        h.Release(c.vk);
        h.Step();
        EXPECT_EQ(TrueFlags(h), "");
    }
}

TEST(ControlsFlags, FromAVirtualPadsButtonsAndStick) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const int32_t pad = ClaimPad(h);
    struct Case {
        int32_t button;  // or -1: the left stick pushed right
        const char* first;
        const char* later;
    };
    const Case cases[] = {{kPadA, "key_jump", ""},          {kPadX, "key_attack", ""}, {kPadY, "key_menu", ""},
                          {kPadB, "key_use", ""},           {kPadBack, "key_hint", ""},
                          {-1, "key_right menu_key_right", "key_right"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (c.button >= 0)
            h.PadButton(pad, c.button, true);
        else
            h.PadAxis(pad, kAxisLX, 32767);
        h.Step();
        EXPECT_EQ(TrueFlags(h), c.first);
        h.Step();
        EXPECT_EQ(TrueFlags(h), c.later);
        if (c.button >= 0)
            h.PadButton(pad, c.button, false);
        else
            h.PadAxis(pad, kAxisLX, 0);
        h.Step();
        EXPECT_EQ(TrueFlags(h), "");
    }
}

// The game controller (its Step here replaced by the reader) sees the flags of the same step.
TEST(ControlsFlags, TheControllerReadsThisStepsValues) {
    GameSetup setup = PlainRoom();
    setup.globals = {{"gametest_jump_seen", str("")}};
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::obj_controller)
                o.events.push_back({gamedata::EV_STEP, 0, "zsc_Object_gametest_flag_reader_Step_0"});
    };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    ClaimKeyboard(h);
    h.CallBuiltin("variable_global_set", {str("gametest_jump_seen"), str("")});
    h.Hold(vk_z);
    h.Step(2);
    h.Release(vk_z);
    h.Step();
    EXPECT_EQ(inputtest::Text(h.GlobalValue("gametest_jump_seen")), "100");
}

TEST(ControlsFlags, FollowTheKeysWithOnlyTheLibrarysControllerActive) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    ClaimKeyboard(h);
    // A freezing screen: everything off, the library's controller on again.
    h.CallBuiltin("instance_deactivate_all", {RValue(false)});
    h.CallBuiltin("instance_activate_object", {RValue(asset::input_controller_object)});
    EXPECT_TRUE(h.Instances("obj_controls").empty());
    h.Hold(vk_right);
    h.Step();
    EXPECT_EQ(h.Instances("obj_controls").size(), 1u);
    h.Step();
    EXPECT_TRUE(truth(h.GlobalValue("key_right")));
    h.Release(vk_right);
    h.Hold(vk_z);
    h.Step();
    EXPECT_EQ(TrueFlags(h), "key_jump");
    EXPECT_TRUE(h.Instances("obj_controller").empty());  // the rest stays off
}

// ---- the device used last ----

TEST(ControlsDevice, SequencesOverGamepadAndKeyboard) {
    // One token per step: the key (K goes down, k held, . up), then the pad button (B held, . up);
    // then (gamepad, keyboard) after each step.
    struct Case {
        const char* steps;
        const char* states;
    };
    const Case cases[] = {
        {".B .B ..", "g- g- g-"},     // a held button claims the gamepad, which stays claimed
        {"K. .. ..", "-k -k -k"},     // a key going down claims the keyboard
        {".. .. KB", "-- -- -k"},     // both in one step: the keyboard wins
        {"K. .. .B KB", "-k -k g- -k"},  // from the keyboard to the pad and back in one step
        {"K. kB kB k.", "-k g- g- g-"},  // a key held since before the switch never switches back
        {".B .. K.", "g- g- -k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        GameHarness h(PlainRoom());
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        const int32_t pad = h.AttachPad();
        h.Step(2);
        bool key = false, button = false;
        std::string states;
        for (const char* s = c.steps; s[0] && s[1]; s += s[2] ? 3 : 2) {
            const bool wantKey = s[0] != '.', wantButton = s[1] == 'B';
            if (s[0] == 'K' && key) {  // a new press: up for one step first
                h.Release(vk_z);
                h.Step();
                key = false;
            }
            if (wantKey != key) wantKey ? h.Hold(vk_z) : h.Release(vk_z);
            if (wantButton != button) h.PadButton(pad, kPadA, wantButton);
            key = wantKey;
            button = wantButton;
            h.Step();
            states += (states.empty() ? "" : " ") + Device(h);
        }
        EXPECT_EQ(states, c.states);
    }
}

TEST(ControlsDevice, NeverTheGamepadWithoutOne) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Hold(vk_q);
    h.Step(3);
    h.Release(vk_q);
    h.Step(3);
    EXPECT_EQ(Device(h), "-k");
    h.CallBuiltin("variable_instance_set", {RValue(Controls(h)), str("keyboard"), RValue(false)});
    h.Step(3);
    EXPECT_EQ(Device(h), "--");
}

// ---- system events ----

// Posts an asynchronous system event with these texts and numbers in its map.
void PostSystemEvent(GameHarness& h, const char* type, double pad) {
    const RValue map = h.CallBuiltin("ds_map_create");
    h.CallBuiltin("ds_map_add", {map, str("event_type"), str(type)});
    h.CallBuiltin("ds_map_add", {map, str("pad_index"), RValue(pad)});
    Async_PostEvent(75, static_cast<int32_t>(real(map)));
}

TEST(ControlsSystemEvents, GamepadSlots) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const auto zone = [&](int32_t slot) { return real(h.CallBuiltin("gamepad_get_axis_deadzone", {RValue(slot)})); };
    const auto threshold = [&](int32_t slot) {
        return real(h.CallBuiltin("gamepad_get_button_threshold", {RValue(slot)}));
    };
    // Real pads: the runner reports slots 0 and 1; the later one is addressed, set up.
    const int32_t first = h.AttachPad();
    h.Step();
    EXPECT_EQ(real(h.GlobalValue("pad")), 0);
    h.CallBuiltin("gamepad_set_axis_deadzone", {RValue(1), RValue(0.2)});
    h.CallBuiltin("gamepad_set_button_threshold", {RValue(1), RValue(0.2)});
    const int32_t second = h.AttachPad();
    h.Step();
    EXPECT_EQ(real(h.GlobalValue("pad")), 1);
    EXPECT_EQ(zone(1), 0.5);
    EXPECT_EQ(threshold(1), 0.5);
    // A button on the earlier pad no longer counts in the device scan.
    h.PadButton(first, kPadA, true);
    h.Step(2);
    EXPECT_EQ(Device(h), "--");
    h.PadButton(second, kPadA, true);
    h.Step();
    EXPECT_EQ(Device(h), "g-");

    // "gamepad lost" only moves the slot; other types change nothing.
    h.CallBuiltin("gamepad_set_axis_deadzone", {RValue(2), RValue(0.2)});
    PostSystemEvent(h, "gamepad lost", 2);
    h.Step();
    EXPECT_EQ(real(h.GlobalValue("pad")), 2);
    EXPECT_NEAR(zone(2), 0.2, 1e-6);
    for (const char* other : {"gamepad discovered ", "Gamepad Discovered", "virtual keyboard status", ""}) {
        PostSystemEvent(h, other, 3);
        h.Step();
        EXPECT_EQ(real(h.GlobalValue("pad")), 2) << other;
    }
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST(ControlsCheat, KeepsTheEffectObjectActiveWhileTheCheatIsOn) {
    GameHarness h(PlainRoom({{0, 0, "obj_ostvargamers"}}));
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const auto active = [&] { return h.Instances("obj_ostvargamers").size(); };
    h.CallBuiltin("variable_global_set", {str("ostvarcheat"), RValue(true)});
    for (int i = 0; i < 3; ++i) {
        h.CallBuiltin("instance_deactivate_object", {RValue(asset::obj_ostvargamers)});
        EXPECT_EQ(active(), 0u);
        h.Step();
        EXPECT_EQ(active(), 1u) << i;
    }
    h.CallBuiltin("variable_global_set", {str("ostvarcheat"), RValue(false)});
    h.CallBuiltin("instance_deactivate_object", {RValue(asset::obj_ostvargamers)});
    h.Step(2);
    EXPECT_EQ(active(), 0u);
}

}  // namespace
}  // namespace controlstest
