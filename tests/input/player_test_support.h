// What the player and source tests share: a started library with its players, method calls on
// them, bindings by maker, compiled stand-ins turned into method values, and the connected pad
// whose slot holds a stand-in gamepad struct that records what the players ask of it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "input/binding_test_support.h"
#include "input/input_harness.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"

namespace inputtest {

// A method value that runs a function of the test (unbound: a member call runs it with the
// struct as self).
inline RValue MethodOf(ScriptFunction fn) {
    RValue v;
    Method_CreateFromFunction(&v, fn, nullptr);
    return v;
}

// The struct a compiled stand-in runs on, as a value.
inline RValue SelfValue(VXObjectBase* self) {
    RValue v;
    RValue_SetObject(&v, self);
    return v;
}

// A built-in variable of the runner (room_width, ...).
inline RValue BuiltinVariable(const VariableRecord& v) {
    return zsc::VarRef(g_GlobalObject, v.id, ARRAY_INDEX_NONE).get();
}

// new <constructor>(args...); a script error it raises is returned in *error.
inline RValue NewOrError(const RValue& constructor, std::initializer_list<RValue> args, std::string* error) {
    RValue result;
    result.kind = KIND_UNDEFINED;
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("@@NewZSCObject@@", &id));
    std::vector<RValue> values{constructor};
    values.insert(values.end(), args);
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    ContextStackSnapshot snapshot;
    try {
        Builtin_CallByIndex(g_GlobalObject, g_GlobalObject, result, static_cast<int>(values.size()), id,
                            pointers.data());
    } catch (const VXZSCException& e) {
        snapshot.Restore();
        *error = e.Message();
    }
    return result;
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.TakeDebugLines();
    }

    std::string Text(const RValue& v) { return inputtest::Text(h, v); }
    RValue At(const RValue& array, int i) { return h.CallBuiltin("array_get", {array, RValue(i)}); }
    int Length(const RValue& array) { return static_cast<int>(h.CallBuiltin("array_length", {array})); }
    RValue Player(int i) { return At(h.Field("__players"), i); }
    RValue Call(const RValue& target, const std::string& name, std::initializer_list<RValue> args = {},
                std::string* error = nullptr) {
        return CallMethod(h, target, name, args, error);
    }
    // The library's error that a call raises ("" when it raises none).
    std::string ErrorOf(const RValue& target, const std::string& name, std::initializer_list<RValue> args = {}) {
        std::string error;
        Call(target, name, args, &error);
        return error;
    }
    RValue Key(int key) { return h.CallScript("input_binding_key", {RValue(key)}); }
    RValue PadButton(double button) { return h.CallScript("input_binding_gamepad_button", {RValue(button)}); }
    // Element alternate of a verb's slots in a profile of a player.
    RValue Slot(const RValue& player, const char* profile, const char* verb, int alternate) {
        return At(h.Member(h.Member(h.Member(player, "__profiles_dict"), profile), verb), alternate);
    }
    // The library's lines written since the last take, without the prefix.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const std::string& line : h.TakeDebugLines())
            if (line.rfind("Rozoz: ", 0) == 0) out.push_back(line.substr(7));
        return out;
    }
    bool Same(const RValue& a, const RValue& b) { return a.Kind() == b.Kind() && a == b; }

    InputHarness h;
};

// A pad attached in slot 0, whose slot of `__gamepads` holds a struct that records its
// vibration and colour requests.
class PadTest : public PlayerTest {
protected:
    static inline std::vector<std::pair<double, double>> s_vibrations;
    static inline std::vector<std::string> s_colors;
    // The trigger effects sent: "<trigger> <mode name> <strength>" each; the answer is false (no
    // device takes them) unless a test sets it.
    static inline std::vector<std::string> s_triggerEffects;
    static inline bool s_triggerEffectAnswer = false;
    static inline InputHarness* s_padHarness = nullptr;

    static void VibrationSet(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** argv) {
        s_vibrations.emplace_back(argc > 0 ? static_cast<double>(*argv[0]) : -1,
                                  argc > 1 ? static_cast<double>(*argv[1]) : -1);
        RValue_SetUndefined(&result);
    }
    static void ColorSet(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** argv) {
        s_colors.push_back(argc > 0 ? inputtest::Text(*argv[0]) : "none");
        RValue_SetUndefined(&result);
    }
    static void TriggerEffectApply(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** argv) {
        std::string sent = argc > 0 ? inputtest::Text(*argv[0]) : "none";
        const bool effect = argc > 1 && argv[1]->Kind() == KIND_OBJECT;
        sent += " " + (effect ? inputtest::Text(s_padHarness->Member(*argv[1], "__mode_name")) : "none");
        sent += " " + (argc > 2 ? inputtest::Text(*argv[2]) : "none");
        s_triggerEffects.push_back(sent);
        result = RValue(s_triggerEffectAnswer);
    }
    // The library's tick ticks every connected gamepad.
    static void NoTick(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { RValue_SetUndefined(&result); }

    void SetUp() override {
        PlayerTest::SetUp();
        s_vibrations.clear();
        s_colors.clear();
        s_triggerEffects.clear();
        s_triggerEffectAnswer = false;
        s_padHarness = &h;
        ASSERT_GE(h.AttachPad("Stand-in pad"), 0);
        h.Step();
        ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("gamepad_is_connected", {RValue(0)})));
        gamepad = zsc::NewStruct();
        Set(h, gamepad, "__vibration_set", MethodOf(VibrationSet));
        Set(h, gamepad, "__color_set", MethodOf(ColorSet));
        Set(h, gamepad, "tick", MethodOf(NoTick));
        Set(h, gamepad, "__trigger_effect_apply", MethodOf(TriggerEffectApply));
        h.CallBuiltin("array_set", {h.Field("__gamepads"), RValue(0), gamepad});
        // A global keeps the stand-in alive while a test takes it out of the slot.
        h.CallBuiltin("variable_global_set", {zsc::str("__test_stand_in_gamepad"), gamepad});
        h.TakeDebugLines();
    }
    RValue GamepadSource(int slot) { return At(h.Field("__source_gamepad"), slot); }

    RValue gamepad;
};

}  // namespace inputtest
