// Steam Input on stand-ins bound to the Steamworks extension's global names: start-up detection
// and its tables, the per-frame change test and step, trigger effects sent as Steam commands, the
// lamp pattern of a Steam pad, and the motion readers. Also the runner without the extension.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "devices/gamepad.h"
#include "input/player_test_support.h"

namespace steam_tests {

using inputtest::MethodOf;
using inputtest::PadTest;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

constexpr double gp_shoulderlb = 32775;

// What the stand-ins answer and what they were asked.
struct SteamStandIn {
    static inline inputtest::InputHarness* h = nullptr;
    static inline std::vector<std::string> calls;
    static inline bool init = true;
    static inline RValue handles;
    static inline std::map<double, double> slotOfHandle;
    static inline RValue motion;

    static std::string Args(const char* name, int argc, RValue** argv) {
        std::string call = name;
        for (int i = 0; i < argc; ++i) call += " " + inputtest::Text(*argv[i]);
        return call;
    }
    static void Init(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
        calls.push_back(Args("init", argc, argv));
        r = RValue(init);
    }
    static void OnDeck(VXObjectBase*, VXObjectBase*, RValue& r, int, RValue**) {
        calls.push_back("deck");
        r = RValue(false);
    }
    static inline double appId = 1000;
    static void AppId(VXObjectBase*, VXObjectBase*, RValue& r, int, RValue**) { r = RValue(appId); }
    static void RunFrame(VXObjectBase*, VXObjectBase*, RValue& r, int, RValue**) {
        calls.push_back("run frame");
        RValue_SetUndefined(&r);
    }
    static void Connected(VXObjectBase*, VXObjectBase*, RValue& r, int, RValue**) { r = handles; }
    static void SlotOf(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
        const double handle = argc > 0 ? static_cast<double>(*argv[0]) : -1;
        r = RValue(slotOfHandle.count(handle) ? slotOfHandle[handle] : -1.0);
    }
    static void HandleOf(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
        calls.push_back(Args("handle of", argc, argv));
        r = RValue(7);
    }
    static inline double type = 2;  // the Steam input type of every handle
    static void TypeOf(VXObjectBase*, VXObjectBase*, RValue& r, int, RValue**) { r = RValue(type); }
    static void Motion(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
        calls.push_back(Args("motion", argc, argv));
        r = motion;
    }
    // The trigger command: its mask, then each entry's mode and the force it carries.
    static void TriggerEffect(VXObjectBase*, VXObjectBase*, RValue& r, int argc, RValue** argv) {
        std::string call = "trigger " + inputtest::Text(*argv[0]);
        const RValue command = *argv[1];
        call += " mask " + inputtest::Text(h->Member(command, "trigger_mask"));
        const RValue entries = h->Member(command, "command");
        for (int i = 0; i < 2; ++i) {
            const RValue entry = h->CallBuiltin("array_get", {entries, RValue(i)});
            call += " | " + inputtest::Text(h->Member(entry, "mode"));
            const RValue params = h->Member(h->Member(entry, "command_data"), "feedback_param");
            if (params.Kind() == KIND_OBJECT) call += " feedback " + inputtest::Text(h->Member(params, "strength"));
        }
        calls.push_back(call);
        (void)argc;
        r = RValue(true);
    }

    // Answers are kept alive by a global of the game: the collector does not see the statics.
    static void SetHandles(const RValue& v) {
        handles = v;
        h->CallBuiltin("variable_global_set", {str("__test_steam_handles"), v});
    }
    static void SetMotion(const RValue& v) {
        motion = v;
        h->CallBuiltin("variable_global_set", {str("__test_steam_motion"), v});
    }

    // The answers go before the game that made them ends.
    static void Unbind() {
        h = nullptr;
        handles = RValue();
        motion = RValue();
    }

    static void Bind(inputtest::InputHarness& harness) {
        h = &harness;
        calls.clear();
        init = true;
        appId = 1000;
        type = 2;
        SetHandles(zsc::NewArray());
        slotOfHandle.clear();
        SetMotion(undefined());
        const auto global = [&](const char* name, const RValue& v) {
            harness.CallBuiltin("variable_global_set", {str(name), v});
        };
        global("steam_input_init", MethodOf(Init));
        global("steam_utils_is_steam_running_on_steam_deck", MethodOf(OnDeck));
        global("steam_get_app_id", MethodOf(AppId));
        global("steam_input_run_frame", MethodOf(RunFrame));
        global("steam_input_get_connected_controllers", MethodOf(Connected));
        global("steam_input_get_gamepad_index_for_controller", MethodOf(SlotOf));
        global("steam_input_get_controller_for_gamepad_index", MethodOf(HandleOf));
        global("steam_input_get_input_type_for_handle", MethodOf(TypeOf));
        global("steam_input_get_motion_data", MethodOf(Motion));
        global("steam_input_set_dualsense_trigger_effect", MethodOf(TriggerEffect));
        const char* types[] = {"xbox_360_controller", "xbox_one_controller",   "ps3_controller",
                               "ps4_controller",      "ps5_controller",        "steam_controller",
                               "steam_deck_controller", "mobile_touch",       "switch_pro_controller",
                               "switch_joycon_single", "switch_joycon_pair"};
        for (int i = 0; i < 11; ++i) global(("steam_input_type_" + std::string(types[i])).c_str(), RValue(i + 1));
        const char* modes[] = {"off", "feedback", "weapon", "vibration"};
        for (int i = 0; i < 4; ++i)
            global(("steam_input_sce_pad_trigger_effect_mode_" + std::string(modes[i])).c_str(), RValue(10 + i));
        global("steam_input_sce_pad_trigger_effect_trigger_mask_l2", RValue(1));
        global("steam_input_sce_pad_trigger_effect_trigger_mask_r2", RValue(2));
    }
};

// An environment variable set for one scope (unset for nullptr), restored after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

class SteamInput : public PadTest {
protected:
    void SetUp() override {
        PadTest::SetUp();
        SteamStandIn::Bind(h);
    }
    void TearDown() override { SteamStandIn::Unbind(); }
    std::string Names(const char* field) {
        return Text(h.CallBuiltin("array_length", {h.CallBuiltin("variable_struct_get_names", {h.Field(field)})}));
    }
    std::string Entry(const char* field, const char* key) { return Text(h.Member(h.Field(field), key)); }
    // The library's next frame, as the readers see it.
    void NextFrame() { Set(h, h.State(), "__frame", RValue(static_cast<double>(h.Field("__frame")) + 1)); }
};

// A real pad in slot 0, found by the library and held by player 0, with the stand-ins bound.
class SteamPad : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        SteamStandIn::Bind(h);
        ASSERT_GE(h.AttachPad(), 0);
        while (static_cast<double>(h.Field("__frame")) < 12 && h.Running()) h.Step();
        pad = At(h.Field("__gamepads"), 0);
        ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("is_struct", {pad})));
        h.CallScript("input_source_set", {At(h.Field("__source_gamepad"), 0), RValue(0)});
        SteamStandIn::calls.clear();
        h.TakeDebugLines();
    }
    void TearDown() override { SteamStandIn::Unbind(); }

    RValue pad;
};

TEST_F(PlayerTest, WithoutSteamInputNothingOfItRuns) {
    EXPECT_EQ(Text(h.Field("__using_steamworks")) + Text(h.Field("__on_wine")) + Text(h.Field("__gamepad_motion_support")),
              "000");
    for (const char* table : {"__steam_type_to_raw", "__steam_type_to_name", "__steam_trigger_mode"})
        EXPECT_EQ(Text(h.Field(table)), "{  }");
    ASSERT_GE(h.AttachPad(), 0);
    while (static_cast<double>(h.Field("__frame")) < 12 && h.Running()) h.Step();
    h.CallScript("input_source_set", {At(h.Field("__source_gamepad"), 0), RValue(0)});
    h.Step();
    const RValue pad = At(h.Field("__gamepads"), 0);
    EXPECT_EQ(Text(h.Member(pad, "__motion")) + " " + Text(h.Member(pad, "__steam_handle")), "undefined undefined");
    EXPECT_EQ(Text(h.CallScript("input_motion_data_get", {})), "undefined");
    // Effects are kept, marked as not taken; the lamp pattern is the fallback.
    h.CallScript("input_trigger_effect_feedback", {RValue(gp_shoulderlb), RValue(0.5), RValue(1)});
    EXPECT_EQ(Text(h.CallScript("input_trigger_effect_get_state", {RValue(gp_shoulderlb)})), "-1");
    EXPECT_EQ(Text(h.Member(h.CallScript("input_led_pattern_get", {RValue(0)}), "layout")), "unknown");
    EXPECT_TRUE(h.Running());
}

TEST_F(SteamInput, StartUpFillsTheTypeAndModeTables) {
    const ScopedEnv labels("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", nullptr);
    const ScopedEnv wine("WINEDLLPATH", "C:\\wine");
    h.CallScript("__input_steam_start");
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(SteamStandIn::calls, (std::vector<std::string>{"init 1", "deck"}));
    EXPECT_EQ(Text(h.Field("__using_steamworks")) + Text(h.Field("__on_wine")) + Text(h.Field("__steam_switch_labels")),
              "110");
    EXPECT_EQ(Names("__steam_type_to_raw") + " " + Names("__steam_type_to_name") + " " + Names("__steam_trigger_mode"),
              "12 12 4");
    EXPECT_EQ(Entry("__steam_type_to_raw", "1") + ", " + Entry("__steam_type_to_name", "1"),
              "XBox360Controller, Xbox 360 Controller");
    EXPECT_EQ(Entry("__steam_type_to_raw", "9") + ", " + Entry("__steam_type_to_name", "11"),
              "SwitchProController, Joy-Con Pair");
    EXPECT_EQ(Entry("__steam_type_to_raw", "unknown"), "UnknownNonSteamController");
    EXPECT_EQ(Entry("__steam_trigger_mode", "0") + Entry("__steam_trigger_mode", "3"), "1013");

    // Button labels: "1" puts the Nintendo pads on Xbox types; anything else set says no.
    struct Case {
        const char* labels;
        const char* switchLabels;
        const char* proRaw;
    };
    for (const Case& c : {Case{"1", "1", "XBox360Controller"}, Case{"0", "0", "SwitchProController"},
                          Case{"yes", "0", "SwitchProController"}}) {
        SCOPED_TRACE(c.labels);
        const ScopedEnv set("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", c.labels);
        h.CallScript("__input_steam_start");
        EXPECT_EQ(Text(h.Field("__steam_switch_labels")), c.switchLabels);
        EXPECT_EQ(Entry("__steam_type_to_raw", "9"), c.proRaw);
    }

    // The example application id is a loud error; start-up goes on.
    SteamStandIn::appId = 480;
    const size_t boxes = h.MessageBoxes().size();
    h.CallScript("__input_steam_start");
    ASSERT_EQ(h.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(h.MessageBoxes().back().rfind("Error!\nSteamworks extension incorrectly configured (Application ID 480).", 0),
              0u);
    EXPECT_EQ(Names("__steam_type_to_raw"), "12");
    h.TakeDebugLines();

    // Steam present but Steam Input refusing: no trace, no tables, the Steam Deck asked all the same.
    SteamStandIn::init = false;
    SteamStandIn::calls.clear();
    h.CallScript("__input_steam_start");
    EXPECT_EQ(SteamStandIn::calls, (std::vector<std::string>{"init 1", "deck"}));
    EXPECT_EQ(Text(h.Field("__using_steamworks")) + Names("__steam_type_to_raw"), "00");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(SteamInput, HandleChangesAreSeenOnceAndMovedSlotsUntilRebound) {
    const auto changed = [&] { return Text(h.CallScript("__input_steam_handles_changed")); };
    const auto handles = [&](std::initializer_list<RValue> list) { return zsc::NewArray(list); };
    Set(h, h.State(), "__steam_handles", handles({}));
    SteamStandIn::SetHandles(handles({RValue(5)}));
    EXPECT_EQ(changed(), "1");
    Set(h, h.State(), "__steam_handles", handles({RValue(5)}));
    EXPECT_EQ(changed(), "0");
    // The same handles in another order.
    SteamStandIn::SetHandles(handles({RValue(5), RValue(6)}));
    Set(h, h.State(), "__steam_handles", handles({RValue(6), RValue(5)}));
    EXPECT_EQ(changed(), "1");
    // A bound gamepad whose slot moved, until it is bound again.
    Set(h, h.State(), "__steam_handles", handles({RValue(5), RValue(6)}));
    Set(h, gamepad, "__steam_handle", RValue(6));
    Set(h, gamepad, "__steam_handle_index", RValue(0));
    SteamStandIn::slotOfHandle[6] = 1;
    EXPECT_EQ(changed(), "1");
    Set(h, gamepad, "__steam_handle_index", RValue(1));
    EXPECT_EQ(changed(), "0");
    // An answer that is no array is no change.
    SteamStandIn::SetHandles(undefined());
    EXPECT_EQ(changed(), "0");
    SteamStandIn::SetHandles(str("5"));
    EXPECT_EQ(changed(), "0");
}

TEST_F(SteamInput, MotionIsReadOncePerFrameAndTurnedIntoTheCommonAxes) {
    // Each axis its own reading: acceleration 0.5, -1 and 0.25 (y and z turned over); rotation 1,
    // -1 and -0.5 (y from Steam's z and z from its y, both turned over).
    const RValue data = zsc::NewStruct();
    Set(h, data, "pos_accel_x", RValue(8192));
    Set(h, data, "pos_accel_y", RValue(16384));
    Set(h, data, "pos_accel_z", RValue(-4096));
    Set(h, data, "rot_vel_x", RValue(2949.12));
    Set(h, data, "rot_vel_y", RValue(1474.56));
    Set(h, data, "rot_vel_z", RValue(2949.12));
    SteamStandIn::SetMotion(data);
    Set(h, gamepad, "__steam_handle", RValue(3));
    Set(h, gamepad, "simple_type", str("xbox one"));
    std::string error;
    const RValue reader = inputtest::NewOrError(h.Global("__input_class_gamepad_motion"), {RValue(0)}, &error);
    ASSERT_EQ(error, "");
    const auto read = [&] {
        const RValue m = Call(reader, "__tick");
        if (m.Kind() != KIND_OBJECT) return Text(m);
        std::string out;
        for (const char* f : {"acceleration_x", "acceleration_y", "acceleration_z", "angular_velocity_x",
                              "angular_velocity_y", "angular_velocity_z"})
            out += (out.empty() ? "" : " ") + Text(h.Member(m, f));
        return out;
    };
    const std::string rest = "0 -1 0 0 0 0";
    // A new reader rests.
    EXPECT_EQ(Text(h.Member(Call(reader, "__get_data"), "acceleration_y")), "-1");

    // Read through the player: one Steam read per frame, however often asked.
    Set(h, gamepad, "__motion", reader);
    Call(Player(0), "__source_add", {GamepadSource(0)});
    const RValue first = h.CallScript("input_motion_data_get", {});
    EXPECT_EQ(read(), "0.50 -1 0.25 1 -1 -0.50");
    EXPECT_TRUE(Same(first, h.CallScript("input_motion_data_get", {})));
    EXPECT_EQ(SteamStandIn::calls, std::vector<std::string>{"motion 3"});
    // Switch, Xbox 360 and PlayStation 4 pads report the gyroscope at half the scale.
    struct Case {
        const char* type;
        const char* reading;
    };
    for (const Case& c : {Case{"ps4", "0.50 -1 0.25 0.50 -0.50 -0.25"}, Case{"ps5", "0.50 -1 0.25 1 -1 -0.50"},
                          Case{"switch", "0.50 -1 0.25 0.50 -0.50 -0.25"}}) {
        SCOPED_TRACE(c.type);
        Set(h, gamepad, "simple_type", str(c.type));
        NextFrame();
        EXPECT_EQ(read(), c.reading);
    }
    EXPECT_EQ(SteamStandIn::calls.size(), 4u);

    // No struct from Steam: undefined, and rest for the rest of the frame.
    SteamStandIn::SetMotion(str("none"));
    NextFrame();
    EXPECT_EQ(read(), "undefined");
    EXPECT_EQ(read(), rest);
    // Without focus (or cleared): rest, without asking Steam.
    SteamStandIn::SetMotion(data);
    SteamStandIn::calls.clear();
    NextFrame();
    Set(h, h.State(), "__window_focus", RValue(false));
    EXPECT_EQ(read(), rest);
    Set(h, h.State(), "__window_focus", RValue(true));
    Set(h, h.State(), "__cleared", RValue(true));
    EXPECT_EQ(read(), rest);
    EXPECT_TRUE(SteamStandIn::calls.empty());
    // A gamepad without a Steam handle rests.
    Set(h, h.State(), "__cleared", RValue(false));
    Set(h, gamepad, "__steam_handle", undefined());
    EXPECT_EQ(read(), rest);
    EXPECT_TRUE(SteamStandIn::calls.empty());
}

TEST_F(SteamPad, TickRunsSteamAndRebindsGamepadsWhenHandlesChange) {
    // Off, nothing of Steam is called, whatever the extension would answer.
    h.Step(2);
    EXPECT_TRUE(SteamStandIn::calls.empty());
    Set(h, h.State(), "__using_steamworks", RValue(true));
    const RValue handles = zsc::NewArray({RValue(7)});
    SteamStandIn::SetHandles(handles);
    h.Step();
    EXPECT_EQ(SteamStandIn::calls, (std::vector<std::string>{"run frame", "handle of 0"}));
    EXPECT_EQ(Text(h.Field("__steam_handles")), "[ 7 ]");
    SteamStandIn::calls.clear();
    h.Step();
    EXPECT_EQ(SteamStandIn::calls, std::vector<std::string>{"run frame"});
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST_F(SteamPad, EffectsTravelAsSteamCommandsAndResumeWithTheStrengthThen) {
    h.CallScript("__input_steam_start");
    Set(h, pad, "__steam_handle", RValue(7));
    SteamStandIn::calls.clear();

    h.CallScript("input_trigger_effect_feedback", {RValue(gp_shoulderlb), RValue(0.5), RValue(1)});
    EXPECT_EQ(Text(h.Member(Player(0), "__trigger_intercepted_left")), "0");
    h.CallScript("input_trigger_effect_set_pause", {RValue(true)});
    h.CallScript("input_trigger_effect_set_strength", {RValue(0.5)});
    h.CallScript("input_trigger_effect_set_pause", {RValue(false)});
    EXPECT_EQ(SteamStandIn::calls, (std::vector<std::string>{
                                       "trigger 7 mask 1 | 11 feedback 8 | 10",
                                       "trigger 7 mask 1 | 10 | 10",
                                       "trigger 7 mask 2 | 10 | 10",
                                       "trigger 7 mask 1 | 11 feedback 4 | 10",
                                   }));

    // The lamp pattern of a Steam pad moved to slot 2: its own struct.
    Set(h, pad, "index", RValue(2));
    Set(h, pad, "simple_type", str("xbox 360"));
    Call(pad, "led_set");
    h.CallBuiltin("array_set", {h.Field("__gamepads"), RValue(2), pad});
    const RValue pattern = h.CallScript("input_led_pattern_get", {RValue(2)});
    EXPECT_TRUE(Same(pattern, h.Member(pad, "__led_pattern")));
    EXPECT_EQ(Text(h.Member(pattern, "value")) + " " + Text(h.Member(pattern, "layout")), "3 radial");
}

// A pad Steam Input names by its type: the strengths it is given reach a Joy-Con's motors scaled
// by 0.4 (0.5 and 1 as 0.2 and 0.4), any other pad's as given, in the next frame; a frame without
// new strengths stills them. The pad is held by no player, so only these calls move its motors.
TEST_F(PlayerTest, SteamInputJoyConsVibrateAtTwoFifthsOfTheStrengthsGiven) {
    SteamStandIn::Bind(h);
    struct Unbind {
        ~Unbind() { SteamStandIn::Unbind(); }
    } unbind;
    ASSERT_GE(h.AttachPad(), 0);
    while (static_cast<double>(h.Field("__frame")) < 12 && h.Running()) h.Step();
    const RValue pad = At(h.Field("__gamepads"), 0);
    ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("is_struct", {pad})));
    h.CallScript("__input_steam_start");
    SteamStandIn::slotOfHandle[7] = 0;
    const auto motors = [] {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f %.2f", Gamepad_Get(0)->LeftMotor(), Gamepad_Get(0)->RightMotor());
        return std::string(text);
    };
    // The pad takes Steam's identity: its raw type, the simple type of that, and Steam's name.
    const struct {
        double steamType;
        const char* rawType;
        const char* identity;
        const char* motors;
    } cases[] = {{2, "XBoxOneController", "xbox one / Xbox One Controller", "0.50 1.00"},
                 {10, "SwitchJoyConSingle", "switch joycon left / Joy-Con", "0.20 0.40"},
                 {11, "SwitchJoyConPair", "switch / Joy-Con Pair", "0.20 0.40"},
                 {9, "SwitchProController", "switch / Switch Pro Controller", "0.50 1.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rawType);
        SteamStandIn::type = c.steamType;
        Call(pad, "discover");
        EXPECT_EQ(Text(h.Member(pad, "raw_type")), c.rawType);
        EXPECT_EQ(Text(h.Member(pad, "simple_type")) + " / " + Text(h.Member(pad, "description")), c.identity);
        Call(pad, "__vibration_set", {RValue(0.5), RValue(1)});
        h.Step();
        EXPECT_EQ(motors(), c.motors);
        h.Step();
        EXPECT_EQ(motors(), "0.00 0.00");
    }
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// The system information answered with an adapter text of a test's choosing; the map it made is
// remembered.
struct AdapterStandIn {
    static inline inputtest::InputHarness* h = nullptr;
    static inline BuiltinFunction original = nullptr;
    static inline std::string adapter;
    static inline RValue lastMap;

    static void OsGetInfo(RValue& r, VXObjectBase* self, VXObjectBase* other, int argc, RValue* argv) {
        original(r, self, other, argc, argv);
        h->CallBuiltin("ds_map_replace", {r, str("video_adapter_description"), str(adapter.c_str())});
        lastMap = r;
    }
};

class SteamDeckByAdapter : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        int32_t id = -1;
        ASSERT_TRUE(Function_Find("os_get_info", &id));
        BuiltinFunctionEntry* entry = nullptr;
        int32_t count = 0;
        Function_GetEntry(id, &entry, &AdapterStandIn::original, &count);
        AdapterStandIn::h = &h;
        Function_Replace("os_get_info", AdapterStandIn::OsGetInfo);
    }
    void TearDown() override {
        Function_Replace("os_get_info", AdapterStandIn::original);
        AdapterStandIn::h = nullptr;
    }
};

TEST_F(SteamDeckByAdapter, TheGraphicsAdapterNamesTheDeckWithoutSteam) {
    struct Case {
        const char* adapter;
        const char* labels;  // the button-label variable, or nullptr for unset
        const char* deckAndLabels;
    };
    const std::vector<Case> cases = {
        {"AMD Custom GPU 0405 (radeonsi, vangogh)", nullptr, "1 1"},
        {"AMD Custom GPU 0405", "0", "1 0"},
        {"AMD Custom GPU 0405", "", "1 1"},
        {"Mesa llvmpipe", nullptr, "0 0"},
        {"Mesa llvmpipe", "1", "0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " / " + (c.labels ? c.labels : "unset"));
        AdapterStandIn::adapter = c.adapter;
        const ScopedEnv labels("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", c.labels);
        h.CallScript("__input_steam_start");
        EXPECT_EQ(Text(h.Field("__on_steam_deck")) + " " + Text(h.Field("__steam_switch_labels")), c.deckAndLabels);
        // Without the extension: one trace, Steam Input off, nothing else changed; the map is gone.
        EXPECT_EQ(Lines(), std::vector<std::string>{"Steamworks extension unavailable"});
        EXPECT_EQ(Text(h.Field("__using_steamworks")) + Text(h.Field("__on_wine")) + Text(h.Field("__steam_type_to_raw")),
                  "00{  }");
        EXPECT_EQ(Text(h.CallBuiltin("ds_exists", {AdapterStandIn::lastMap, RValue(1)})), "0");
    }
}

}  // namespace steam_tests
