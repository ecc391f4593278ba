// The script API as compiled game code uses it: an example script and an example event,
// written the way the compiled scripts of the game are.
#include <gtest/gtest.h>

#include <string>

#include "runtime/array.h"
#include "runtime/compiled.h"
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

// A script that fails inside a try and catches its own error.
//     try { test_fail("boom"); } catch (e) { return e.message; }
ZSC_SCRIPT(catch_own_error) {
    Try([&] { call(f_test_fail, ZSC_STR("boom")); },
        [&](RValue& e) {
            ZSC_LINE(2);
            result = e;
        });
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
