// The script API as compiled game code uses it: an example script and an example event,
// written the way the compiled scripts of the game are.
#include <gtest/gtest.h>

#include <string>

#include "runtime/array.h"
#include "runtime/compiled.h"
#include "runtime/compiled_table.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"

using namespace zsc;

namespace {

// The built-ins this test's compiled code calls, with their implementations.
void F_TestMax(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    double best = argc > 0 ? static_cast<double>(args[0]) : 0.0;
    for (int i = 1; i < argc; ++i) best = std::max(best, static_cast<double>(args[i]));
    result = best;
}
void F_TestFail(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    Runtime_ReportError("test_fail :: %s", args[0].AsCStringOrEmpty());
}

}  // namespace

ZSC_DEFINE_FUNCTION(f_test_max, "test_max");
ZSC_DEFINE_FUNCTION(f_test_fail, "test_fail");
ZSC_DEFINE_VARIABLE(v_spawn_timer, "spawn_timer");
ZSC_DEFINE_VARIABLE(v_hp, "hp");
ZSC_DEFINE_VARIABLE(v_speed, "speed_setting");
ZSC_DEFINE_VARIABLE(v_target, "target");
ZSC_DEFINE_VARIABLE(v_helped_by, "helped_by");
ZSC_DEFINE_GLOBAL(g_key_taken, "key_taken");

// function approach(current, target, step) {
//     if (current < target) return min(current + step, target);
//     return max(current - step, target);
// }
ZSC_SCRIPT(approach) {
    ZSC_LINE(2);
    double current = real(arg(0)), target = real(arg(1)), step = real(arg(2));
    if (current < target) {
        ZSC_LINE(3);
        result = std::min(current + step, target);
        return;
    }
    ZSC_LINE(4);
    result = std::max(current - step, target);
}

// Create event of a key pickup: gone once collected; otherwise taken after a short delay.
//     if (global.key_taken) { instance_destroy(); exit; }
//     spawn_timer = 30;
//     hp = approach(hp, 10, 4);
ZSC_EVENT(obj_test_key, Create, 0) {
    ZSC_LINE(1);
    if (truth(global(g_key_taken))) {
        self(v_hp) = -1;
        return;
    }
    ZSC_LINE(2);
    self(v_spawn_timer) = 30;
    ZSC_LINE(3);
    self(v_hp) = script(zsc_Script_approach, self(v_hp), 10, 4);
    self(v_speed) = call(f_test_max, 1, 7.5, 3);
}

// Step event: count down, then heal whatever `target` names and start again.
//     spawn_timer -= 1;
//     if (spawn_timer <= 0) {
//         with (target) { hp += 5; helped_by = other; }
//         spawn_timer = 30;
//     }
ZSC_EVENT(obj_test_key, Step, 0) {
    ZSC_LINE(1);
    self(v_spawn_timer) -= 1;
    ZSC_LINE(2);
    if (self(v_spawn_timer) <= 0) {
        ZSC_LINE(3);
        with_(self(v_target), [&] {
            self(v_hp) += 5;
            RValue starter;
            starter.kind = KIND_OBJECT;
            starter.obj = other_ptr;
            self(v_helped_by) = starter;
        });
        ZSC_LINE(4);
        self(v_spawn_timer) = 30;
    }
}

// A room's creation code and the creation code of one of its instances: the room code sees the
// global scope; the instance code works on its instance.
//     global.key_taken = true;            (room)
//     hp = 12; spawn_timer = hp - 2;      (instance 1)
ZSC_ROOM_CREATE(rm_test_api) {
    ZSC_LINE(1);
    global(g_key_taken) = true;
}
ZSC_ROOM_INSTANCE_CREATE(rm_test_api, 1) {
    ZSC_LINE(1);
    self(v_hp) = 12;
    self(v_spawn_timer) = self(v_hp) - RValue(2.0);
}

// A script that fails inside a try and catches its own error.
//     try { test_fail("boom"); } catch (e) { return e.message; }
ZSC_SCRIPT(catch_own_error) {
    Try([&] { call(f_test_fail, ZSC_STR("boom")); },
        [&](RValue& e) {
            ZSC_LINE(2);
            result = e;
        });
}

// Scripts calling scripts: what each call saw, for the tests below.
namespace {
struct CallProbe {
    VXObjectBase* self = nullptr;
    VXObjectBase* currentSelf = nullptr;
    int argc = -1;
    std::string args;      // kind:value of each argument and of one past the last
    int32_t refCount = 0;  // of a string first argument
};
CallProbe g_probe;
VXObjectBase* g_selfAfterCall = nullptr;

std::string Describe(const RValue& v) {
    switch (v.Kind()) {
        case KIND_REAL: return "real:" + std::to_string(static_cast<int>(v.real));
        case KIND_STRING: return std::string("string:") + v.AsCString();
        case KIND_UNDEFINED: return "undefined";
        default: return "kind" + std::to_string(v.Kind());
    }
}
}  // namespace

// function probe_args() { record everything; return argument0; }
ZSC_SCRIPT(probe_args) {
    ZSC_LINE(1);
    g_probe.self = self_ptr;
    g_probe.currentSelf = g_CurrentSelf;
    g_probe.argc = argc;
    g_probe.args.clear();
    for (int i = 0; i <= argc; ++i) g_probe.args += Describe(arg(i)) + " ";
    g_probe.refCount = argc > 0 && arg(0).Kind() == KIND_STRING ? arg(0).str->refCount : 0;
    result = arg(0);
}

// A local, a temporary, a number and a variable, passed on to probe_args.
ZSC_SCRIPT(pass_mixed_args) {
    ZSC_LINE(1);
    RValue local = str("local");
    result = script(zsc_Script_probe_args, local, str("temp"), 5, self(v_hp));
}

// Passes its own first argument on twice: as it is and as a copy.
ZSC_SCRIPT(pass_own_arg) {
    ZSC_LINE(1);
    RValue copy = script(zsc_Script_probe_args, RValue(arg(0)));
    result = script(zsc_Script_probe_args, arg(0));
}

// with (target) probe_args(); then records the current self after the loop.
ZSC_SCRIPT(probe_in_with) {
    ZSC_LINE(1);
    with_(arg(0), [&] { script(zsc_Script_probe_args); });
    g_selfAfterCall = g_CurrentSelf;
}

// A script that leaves another current self behind, as array_set_owner does.
ZSC_SCRIPT(leave_other_self) {
    ZSC_LINE(1);
    g_CurrentSelf = arg(0).obj;
}
ZSC_SCRIPT(call_self_leaver) {
    ZSC_LINE(1);
    script(zsc_Script_leave_other_self, arg(0));
    g_selfAfterCall = g_CurrentSelf;
}

// Returns nothing.
ZSC_SCRIPT(return_nothing) { ZSC_LINE(1); }

// Three scripts deep: inner fails either in a built-in (a message is given) or in reading
// a missing argument as a number.
ZSC_SCRIPT(fail_inner) {
    ZSC_LINE(3);
    if (argc > 1) call(f_test_fail, arg(1));
    ZSC_LINE(4);
    result = real(arg(1));
}
ZSC_SCRIPT(fail_middle) {
    ZSC_LINE(2);
    if (argc > 1) {
        result = script(zsc_Script_fail_inner, arg(0), arg(1));
    } else {
        result = script(zsc_Script_fail_inner, arg(0));
    }
}
ZSC_SCRIPT(fail_outer) {
    ZSC_LINE(7);
    if (argc > 1) {
        result = script(zsc_Script_fail_middle, arg(0), arg(1));
    } else {
        result = script(zsc_Script_fail_middle, arg(0));
    }
}

namespace {

class ScriptApi : public ::testing::Test {
protected:
    void SetUp() override {
        Function_Clear();
        Function_Add("test_max", F_TestMax, -1);
        Function_Add("test_fail", F_TestFail, 1);
        Variable_InitTables(0, 0);
        VariableRecord** records = Compiled_VariableRecords();
        Variable_BindCompiledGlobals(records, Compiled_GlobalVariableCount(), 0);
        Variable_BindCompiledRest(records, Compiled_GlobalVariableCount(), 0);
        Compiled_BindFunctionRecords(nullptr, 0);
        m_savedGlobal = g_GlobalObject;
        Variable_Global_CreateObject(1);
        *g_GlobalObject->GetMemberRef(g_key_taken.id) = false;
        Struct_New(&m_self);
    }
    void TearDown() override {
        g_GlobalObject = m_savedGlobal;
        Function_Clear();
        Variable_FreeTables();
    }
    RValue m_self;
    VXObjectBase* m_savedGlobal = nullptr;
};

TEST_F(ScriptApi, RecordsAreBoundAtLoad) {
    EXPECT_EQ(f_test_max.id, 0);
    EXPECT_EQ(f_test_fail.id, 1);
    EXPECT_GE(v_hp.id, USER_VARIABLE_BASE);
    EXPECT_NE(v_hp.id, v_spawn_timer.id);
    ASSERT_NE(Compiled_Find("zsc_Script_approach"), nullptr);
    ASSERT_NE(Compiled_Find("zsc_Object_obj_test_key_Create_0"), nullptr);
    EXPECT_EQ(Compiled_Find("zsc_Object_obj_test_key_Create_0")->kind, CompiledKind::Event);
}

// The registry finds a compiled function by its name's text wherever that text lies (the game
// data's names are copies), and nothing for a name that only begins or ends like one; a name
// registered again keeps its first function and is reported.
void RegisteredFirst(VXObjectBase*, VXObjectBase*) {}
void RegisteredSecond(VXObjectBase*, VXObjectBase*) {}

TEST(CompiledRegistry, FindsNamesByTheirTextAndKeepsTheFirstOfTwo) {
    const std::string copy = "zsc_Script_approach";
    const CompiledFunctionInfo* info = Compiled_Find(copy.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "zsc_Script_approach");
    EXPECT_EQ(info->function, reinterpret_cast<void*>(&zsc_Script_approach));
    for (const char* near : {"zsc_Script_approac", "zsc_Script_approach_", "", "Zsc_Script_approach"})
        EXPECT_EQ(Compiled_Find(near), nullptr) << near;

    const char* name = "zsc_Object_obj_registry_test_Step_0";
    const int32_t count = Compiled_Count();
    Compiled_Register(name, reinterpret_cast<void*>(&RegisteredFirst), nullptr, CompiledKind::Event);
    Compiled_Register(name, reinterpret_cast<void*>(&RegisteredSecond), nullptr, CompiledKind::Event);
    EXPECT_EQ(Compiled_Count(), count + 1);
    ASSERT_NE(Compiled_Find(name), nullptr);
    EXPECT_EQ(Compiled_Find(name)->function, reinterpret_cast<void*>(&RegisteredFirst));
    EXPECT_EQ(Compiled_At(count), Compiled_Find(name));
    EXPECT_EQ(Compiled_Duplicates(), std::vector<std::string>{name});
}

TEST_F(ScriptApi, ScriptFollowsTheFrameProtocol) {
    RValue current(2.0), target(9.0), step(4.0), result;
    RValue* args[] = {&current, &target, &step};
    VXObjectBase* before = g_CurrentSelf;
    zsc_Script_approach(m_self.obj, m_self.obj, result, 3, args);
    EXPECT_EQ(result.real, 6.0);
    EXPECT_EQ(g_CurrentSelf, before);
    EXPECT_EQ(g_StackTraceTop, nullptr);
    // Fewer arguments than declared: the missing ones read undefined and convert with an error.
    RValue only(1.0);
    RValue* one[] = {&only};
    EXPECT_THROW(zsc_Script_approach(m_self.obj, m_self.obj, result, 1, one), VXZSCException);
    EXPECT_EQ(g_StackTraceTop, nullptr);
    EXPECT_EQ(g_CurrentSelf, before);
}

TEST_F(ScriptApi, ScriptCallsPassArgumentsWithoutChangingReferenceCounts) {
    VXObjectBase* self = m_self.obj;
    *self->GetMemberRef(v_hp.id) = 12.0;
    RValue result;
    zsc_Script_pass_mixed_args(self, self, result, 0, nullptr);
    EXPECT_EQ(g_probe.argc, 4);
    EXPECT_EQ(g_probe.args, "string:local string:temp real:5 real:12 undefined ");
    EXPECT_EQ(g_probe.self, self);
    EXPECT_EQ(g_probe.currentSelf, self);
    // The callee's result reaches the caller's caller holding the one reference left.
    ASSERT_EQ(result.Kind(), KIND_STRING);
    EXPECT_STREQ(result.AsCString(), "local");
    EXPECT_EQ(result.str->refCount, 1);

    // An argument passed on as it is and as a temporary copy: the count is back where it was
    // after each call, and the copy was one more reference while it lived.
    RValue text = str("shared");
    RValue* args[] = {&text};
    zsc_Script_pass_own_arg(self, self, result, 1, args);
    EXPECT_STREQ(result.AsCString(), "shared");
    EXPECT_EQ(text.str->refCount, 2);  // text and result
    RValue_SetUndefined(&result);
    EXPECT_EQ(text.str->refCount, 1);
}

TEST_F(ScriptApi, AScriptReturningNothingLeavesUndefinedInTheResultSlot) {
    // Whatever the slot held before the call is released once, and the slot reads undefined
    // with its payload and flags cleared.
    RValue text = str("held");
    RValue array = NewArray({RValue(1.0)});
    const RValue before[] = {text, array, RValue(4.0), RValue(true), undefined(), RValue()};
    for (const RValue& value : before) {
        RValue slot = value;
        zsc_Script_return_nothing(m_self.obj, m_self.obj, slot, 0, nullptr);
        EXPECT_EQ(slot.Kind(), KIND_UNDEFINED) << Describe(value);
        EXPECT_EQ(slot.bits, 0u) << Describe(value);
        EXPECT_EQ(slot.flags, 0u) << Describe(value);
    }
    EXPECT_EQ(text.str->refCount, 2);  // text and before[0]
    EXPECT_EQ(array.arr->refCount, 2);
    EXPECT_EQ(g_StackTraceTop, nullptr);
    // Called script to script, a result the caller then drops.
    RValue result = str("stale");
    zsc_Script_pass_own_arg(m_self.obj, m_self.obj, result, 0, nullptr);
    EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
}

TEST_F(ScriptApi, ScriptCallsKeepSelfAndPutTheCurrentSelfBack) {
    VXObjectBase* self = m_self.obj;
    RValue target = NewStruct();
    RValue result;
    VXObjectBase* before = g_CurrentSelf;
    RValue* args[] = {&target};
    // Inside a with the called script runs for the with's target.
    zsc_Script_probe_in_with(self, self, result, 1, args);
    EXPECT_EQ(g_probe.self, target.obj);
    EXPECT_EQ(g_probe.currentSelf, target.obj);
    EXPECT_EQ(g_selfAfterCall, self);
    EXPECT_EQ(g_CurrentSelf, before);
    // A callee that changes the current self for the same self still gets it put back.
    zsc_Script_call_self_leaver(self, self, result, 1, args);
    EXPECT_EQ(g_selfAfterCall, self);
    EXPECT_EQ(g_CurrentSelf, before);
    EXPECT_EQ(g_StackTraceTop, nullptr);
}

TEST_F(ScriptApi, ErrorsInNestedScriptsListEveryFrame) {
    struct Case {
        int argc;
        const char* message;
        const char* innerLine;
    };
    const Case cases[] = {
        {2, "test_fail :: boom", "zsc_Script_fail_inner (line 3)"},
        {1, nullptr, "zsc_Script_fail_inner (line 4)"},
    };
    VXObjectBase* self = m_self.obj;
    VXObjectBase* before = g_CurrentSelf;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.innerLine);
        RValue first(1.0), message = str("boom"), result;
        RValue* args[] = {&first, &message};
        try {
            zsc_Script_fail_outer(self, self, result, c.argc, args);
            ADD_FAILURE() << "no error";
        } catch (const VXZSCException& e) {
            if (c.message) {
                EXPECT_STREQ(e.Message(), c.message);
            }
            VXObjectBase* object = e.value.AsObject();
            ASSERT_NE(object, nullptr);
            RValue* script = object->FindMemberByName("script");
            ASSERT_NE(script, nullptr);
            EXPECT_STREQ(script->AsCString(), "zsc_Script_fail_inner");
            RValue* stack = object->FindMemberByName("stacktrace");
            ASSERT_NE(stack, nullptr);
            ASSERT_EQ(stack->Kind(), KIND_ARRAY);
            ASSERT_EQ(stack->arr->Length(), 3);
            EXPECT_STREQ(stack->arr->At(0)->AsCString(), c.innerLine);
            EXPECT_STREQ(stack->arr->At(1)->AsCString(), "zsc_Script_fail_middle (line 2)");
            EXPECT_STREQ(stack->arr->At(2)->AsCString(), "zsc_Script_fail_outer (line 7)");
        }
        EXPECT_EQ(g_StackTraceTop, nullptr);
        EXPECT_EQ(g_CurrentSelf, before);
        EXPECT_EQ(message.str->refCount, 1);
    }
}

TEST_F(ScriptApi, EventReadsAndWritesVariables) {
    VXObjectBase* self = m_self.obj;
    *self->GetMemberRef(v_hp.id) = 2.0;
    zsc_Object_obj_test_key_Create_0(self, self);
    EXPECT_EQ(self->FindMember(v_spawn_timer.id)->real, 30.0);
    EXPECT_EQ(self->FindMember(v_hp.id)->real, 6.0);
    EXPECT_EQ(self->FindMember(v_speed.id)->real, 7.5);
    // Without an hp the call of approach fails inside the event and the frame unwinds.
    RValue other;
    Struct_New(&other);
    EXPECT_THROW(zsc_Object_obj_test_key_Create_0(other.obj, other.obj), VXZSCException);
    EXPECT_EQ(g_StackTraceTop, nullptr);
}

TEST_F(ScriptApi, RoomAndInstanceCreationCodeRegisterUnderTheirNamesAndRunOnTheirSelf) {
    for (const char* name : {"zsc_Room_rm_test_api_Create", "zsc_RoomCC_rm_test_api_1_Create"}) {
        const CompiledFunctionInfo* info = Compiled_Find(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->kind, CompiledKind::RoomCreation) << name;
    }
    EXPECT_EQ(Compiled_Find("zsc_RoomCC_rm_test_api_0_Create"), nullptr);
    VXObjectBase* self = m_self.obj;
    zsc_RoomCC_rm_test_api_1_Create(self, self);
    EXPECT_EQ(self->FindMember(v_hp.id)->real, 12.0);
    EXPECT_EQ(self->FindMember(v_spawn_timer.id)->real, 10.0);
    EXPECT_FALSE(zsc::truth(*g_GlobalObject->FindMember(g_key_taken.id)));
    zsc_Room_rm_test_api_Create(self, self);
    EXPECT_TRUE(zsc::truth(*g_GlobalObject->FindMember(g_key_taken.id)));
    EXPECT_EQ(g_StackTraceTop, nullptr);
}

TEST_F(ScriptApi, EventHonoursTheGlobalFlag) {
    VXObjectBase* self = m_self.obj;
    *g_GlobalObject->GetMemberRef(g_key_taken.id) = true;
    zsc_Object_obj_test_key_Create_0(self, self);
    EXPECT_EQ(self->FindMember(v_hp.id)->real, -1.0);
    EXPECT_EQ(self->FindMember(v_spawn_timer.id), nullptr);
}

TEST_F(ScriptApi, WithRunsTheBodyOnTheTargetAndRestoresSelf) {
    VXObjectBase* self = m_self.obj;
    RValue target = NewStruct({{v_hp, RValue(2.0)}});
    *self->GetMemberRef(v_target.id) = target;
    *self->GetMemberRef(v_spawn_timer.id) = 2.0;
    zsc_Object_obj_test_key_Step_0(self, self);  // 2 -> 1: nothing yet
    EXPECT_EQ(target.obj->FindMember(v_hp.id)->real, 2.0);
    zsc_Object_obj_test_key_Step_0(self, self);  // 1 -> 0: heal the target
    EXPECT_EQ(target.obj->FindMember(v_hp.id)->real, 7.0);
    EXPECT_EQ(target.obj->FindMember(v_helped_by.id)->obj, self);
    EXPECT_EQ(self->FindMember(v_spawn_timer.id)->real, 30.0);
    EXPECT_EQ(self->FindMember(v_hp.id), nullptr);  // self was restored after the with
}

TEST_F(ScriptApi, TryCatchRestoresTheContextAndYieldsTheException) {
    RValue result;
    zsc_Script_catch_own_error(m_self.obj, m_self.obj, result, 0, nullptr);
    ASSERT_EQ(result.Kind(), KIND_OBJECT);
    VXObjectBase* e = result.obj;
    RValue* message = e->FindMemberByName("message");
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->AsCString(), "test_fail :: boom");
    RValue* script = e->FindMemberByName("script");
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(script->AsCString(), "zsc_Script_catch_own_error");
    EXPECT_EQ(ContextStack_Count(), 0);
}

TEST_F(ScriptApi, StructAndArrayLiterals) {
    RValue s = NewStruct({{v_hp, RValue(3.0)}, {v_speed, str("fast")}});
    ASSERT_EQ(s.Kind(), KIND_OBJECT);
    EXPECT_EQ(s.obj->FindMember(v_hp.id)->real, 3.0);
    EXPECT_STREQ(s.obj->FindMember(v_speed.id)->AsCString(), "fast");
    RValue a = NewArray({RValue(1.0), str("b"), RValue(true)});
    ASSERT_EQ(a.Kind(), KIND_ARRAY);
    EXPECT_EQ(a.arr->Length(), 3);
    EXPECT_STREQ(a.arr->At(1)->AsCString(), "b");
}

}  // namespace
