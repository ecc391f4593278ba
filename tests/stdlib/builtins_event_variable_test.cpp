// Event built-ins and the variable, struct and static built-ins over a live room made at run
// time, whose objects' events are compiled functions written with the script API.
#include "stdlib/builtins_event.h"
#include "stdlib/builtins_variable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/event_state.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/step_handlers.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Obj;
using testsupport::Str;

// Runs the event built-ins and the by-name variable, struct and clone built-ins against real
// objects in a room built for each test. Three objects form a chain, with A the parent of B and B
// the parent of C, and their event bodies append to g_log, so the order of its entries shows the
// order of dispatch. Tests call built-ins by name, and a few entry points directly, then check the
// log, the result or the raised error. The log and the foreach globals outlive a test, so they are
// cleared before use.
std::vector<std::string> g_log;

// Self must be an instance, as the cast is unchecked. The logged index is the instance's own
// object, not the owner of the event: A's Step run for a C instance logs StepA with C's index.
void Log(VXObjectBase* self, const char* what) {
    g_log.push_back(std::string(what) + ":" + std::to_string(static_cast<CInstance*>(self)->objectIndex));
}

}  // namespace

// A's Step logs; B's and C's Steps log and call event_inherited through the table.
ZSC_EVENT(stdtest_a, Step, 0) { Log(self_ptr, "StepA"); }
ZSC_EVENT(stdtest_b, Step, 0) {
    Log(self_ptr, "StepB");
    CallBuiltin("event_inherited", {}, self_ptr);
}
ZSC_EVENT(stdtest_c, Step, 0) {
    Log(self_ptr, "StepC");
    CallBuiltin("event_inherited", {}, self_ptr);
}
ZSC_EVENT(stdtest_a, Other, 13) { Log(self_ptr, "User3"); }
ZSC_EVENT(stdtest_a, Other, 70) { g_log.push_back("Async:" + std::to_string(g_AsyncLoadMap)); }

namespace {

// Positions must match the CODE_ enum below: a CCode made from CODE_USER_3, for example, runs
// entry 3 of this table. Each name is built from the object, event and subtype given to ZSC_EVENT.
const char* const kCodeNames[] = {
    "zsc_Object_stdtest_a_Step_0",  "zsc_Object_stdtest_b_Step_0",   "zsc_Object_stdtest_c_Step_0",
    "zsc_Object_stdtest_a_Other_13", "zsc_Object_stdtest_a_Other_70",
};
enum { CODE_STEP_A, CODE_STEP_B, CODE_STEP_C, CODE_USER_3, CODE_ASYNC };

class LiveBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("event_inherited", &id)) EventBuiltins_Register();
        if (!Function_Find("variable_global_get", &id)) VariableBuiltins_Register();
        g_log.clear();
        // Parents come first, since MakeObject looks up the parent by index. User event 3 and the
        // async event are defined only on A.
        a = MakeObject(-1, {{EVENT_STEP, 0, CODE_STEP_A}, {EVENT_OTHER, 13, CODE_USER_3}, {EVENT_OTHER, 70, CODE_ASYNC}});
        b = MakeObject(a, {{EVENT_STEP, 0, CODE_STEP_B}});
        c = MakeObject(b, {{EVENT_STEP, 0, CODE_STEP_C}});
        // Runs once the whole chain exists. It lets a C instance answer events that only A
        // defines, which the event_user test relies on.
        for (int32_t i = 0; i < Object_Count(); ++i) Object_InheritEvents(Object_Find(i));
        CreateObjectLists();
    }
    // Runs before the members are destroyed, while the room and the variable tables still exist.
    // The count of dead instances is global, so it is reset here rather than carried into the next
    // test.
    void TearDown() override {
        Async_FreeRequests();
        g_DeadInstanceCount = 0;
    }

    struct EventDef {
        int32_t type, subtype, code;
    };
    // A negative parent means none. Otherwise the link is made in both directions: the child holds
    // the parent's index and pointer, and the parent lists the child. In each EventDef, code is an
    // index into kCodeNames.
    static int32_t MakeObject(int32_t parent, std::vector<EventDef> events) {
        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        if (parent >= 0) {
            object->parentIndex = parent;
            object->parent = Object_Find(parent);
            object->parent->children.Insert(index, object);
        }
        for (const EventDef& e : events) Object_AddEvent(object, e.type, e.subtype, new CCode(e.code));
        return index;
    }
    static CInstance* Create(int32_t object) { return Command_InstanceCreateDepth(object, 0, 0, 0, nullptr, nullptr); }

    // Members are built from top to bottom and destroyed in reverse, so the live room goes first
    // and the variable tables last.
    testsupport::VariableTablesScope tables;
    testsupport::EventStateScope events;
    testsupport::CaptureConsole quiet;
    testsupport::LiveRoom live{kCodeNames};
    int32_t a = -1, b = -1, c = -1;
};

// ---- events ---------------------------------------------------------------------------------

TEST_F(LiveBuiltins, InheritedEventsClimbOneLevelPerCall) {
    CInstance* instance = Create(c);
    // Enters at C's Step; the bodies of C and B then call event_inherited, which moves one parent
    // up from the event that is running. All three entries carry C's index, because self stays the
    // same instance.
    PerformInstanceEvent(instance, instance, EVENT_STEP, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"StepC:" + std::to_string(c), "StepB:" + std::to_string(c),
                                               "StepA:" + std::to_string(c)}));
    g_log.clear();
    CInstance* top = Create(a);
    PerformInstanceEvent(top, top, EVENT_STEP, 0);  // A has no parent: inheriting from it is no error
    EXPECT_EQ(g_log.size(), 1u);

    // No event is running here, so there is nothing to inherit from and the call raises, although
    // self is an instance.
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("event_inherited", {}, instance); }),
              "Attempt to dispatch event on non-instance object");
}

TEST_F(LiveBuiltins, UserPerformAndObjectEvents) {
    CInstance* instance = Create(c);
    // User events are numbered from Other subtype 10, so 3 runs subtype 13.
    CallBuiltin("event_user", {RValue(3.0)}, instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"User3:" + std::to_string(c)}));
    g_log.clear();
    CallBuiltin("event_perform", {RValue(static_cast<double>(EVENT_STEP)), RValue(0.0)}, instance);
    EXPECT_EQ(g_log.size(), 3u);
    g_log.clear();
    // event_perform_object runs A's own Step for this instance; a missing event does nothing.
    CallBuiltin("event_perform_object",
                {RValue(static_cast<double>(a)), RValue(static_cast<double>(EVENT_STEP)), RValue(0.0)}, instance);
    EXPECT_EQ(g_log, (std::vector<std::string>{"StepA:" + std::to_string(c)}));
    CallBuiltin("event_perform_object",
                {RValue(static_cast<double>(b)), RValue(static_cast<double>(EVENT_OTHER)), RValue(50.0)}, instance);
    // The log was not cleared after the previous call, so a size of 1 means nothing was added.
    EXPECT_EQ(g_log.size(), 1u);
    // Direct entry point; a self that is no instance does nothing.
    g_log.clear();
    Event_PerformOnSelf(instance, instance, EVENT_OTHER, 13);
    Event_PerformOnSelf(nullptr, nullptr, EVENT_OTHER, 13);
    EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(LiveBuiltins, AsyncEventsArriveInTheAsyncPhase) {
    Create(a);
    // The call only queues the event: the log stays empty until HandleAsyncEvents, when A's
    // handler for subtype 70 sees 12 in g_AsyncLoadMap.
    CallBuiltin("event_perform_async", {RValue(70.0), RValue(12.0)});
    EXPECT_TRUE(g_log.empty());
    HandleAsyncEvents();
    EXPECT_EQ(g_log, (std::vector<std::string>{"Async:12"}));
}

// ---- variables ------------------------------------------------------------------------------

bool g_readGlobal = false;
// Serves both built-in variables in the test below; the flag tells a read that reached the getter
// from one that did not.
bool GetStdtestGlobal(VXObjectBase*, int32_t, RValue* out) {
    g_readGlobal = true;
    *out = 42.0;
    return true;
}

TEST_F(LiveBuiltins, GlobalsByName) {
    EXPECT_EQ(CallBuiltin("variable_global_get", {Str("stdtest_nothing")}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    // A global read before it was ever set (which leaves it an unset cell of the global object)
    // reads as undefined too, not as unset.
    RValue unsetRead;
    Variable_Global_Get(Variable_FindOrAdd("stdtest_named_only"), ARRAY_INDEX_NONE, &unsetRead);
    EXPECT_EQ(unsetRead.Kind(), static_cast<uint32_t>(KIND_UNSET));
    EXPECT_EQ(CallBuiltin("variable_global_get", {Str("stdtest_named_only")}).Kind(),
              static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_FALSE(CallBuiltin("variable_global_exists", {Str("stdtest_g")}).real);
    CallBuiltin("variable_global_set", {Str("stdtest_g"), RValue(5.0)});
    EXPECT_EQ(CallBuiltin("variable_global_get", {Str("stdtest_g")}).real, 5.0);
    EXPECT_TRUE(CallBuiltin("variable_global_exists", {Str("stdtest_g")}).real);

    // Built-in variables: an instance one reads as undefined, a global one through its getter.
    const int32_t savedCount = g_InstanceVariableCount;
    // Built-in variables with an index below g_InstanceVariableCount belong to instances. If
    // before is 20, the two added here get 20 and 21, and a count of 21 places the border between
    // them.
    const int32_t before = Variable_BuiltIn_Count();
    Variable_BuiltIn_Add("stdtest_instance_var", GetStdtestGlobal, nullptr);
    Variable_BuiltIn_Add("stdtest_global_var", GetStdtestGlobal, nullptr);
    g_InstanceVariableCount = before + 1;
    EXPECT_EQ(CallBuiltin("variable_global_get", {Str("stdtest_instance_var")}).Kind(),
              static_cast<uint32_t>(KIND_UNDEFINED));
    // The undefined above came without calling the getter. This check has to precede the next
    // read, which sets the flag.
    EXPECT_FALSE(g_readGlobal);
    EXPECT_EQ(CallBuiltin("variable_global_get", {Str("stdtest_global_var")}).real, 42.0);
    g_InstanceVariableCount = savedCount;
}

// A name no variable has is not found on any target, and the target is not even read: a text or
// an undefined target is no error then.
TEST_F(LiveBuiltins, ExistsWithANameNoVariableHasIsFalseForAnyTarget) {
    Create(a);
    const RValue targets[] = {Str("not a target"), RValue(), RValue(static_cast<double>(a)), RValue(-3.0)};
    for (const RValue& target : targets) {
        SCOPED_TRACE(target.Kind());
        RValue result;
        const std::vector<RValue> args = {target, Str("stdtest_no_such_name")};
        EXPECT_EQ(ErrorOf([&] { result = CallBuiltin("variable_instance_exists", args); }), "");
        EXPECT_EQ(result.Kind(), static_cast<uint32_t>(KIND_BOOL));
        EXPECT_FALSE(result.real);
    }
}

TEST_F(LiveBuiltins, InstanceVariablesByName) {
    CInstance* instance = Create(a);
    const RValue id(static_cast<double>(instance->id));
    CallBuiltin("variable_instance_set", {id, Str("hp"), RValue(7.0)});
    EXPECT_EQ(CallBuiltin("variable_instance_get", {id, Str("hp")}).real, 7.0);
    // Given an object index instead of an instance id, the lookup goes to the object's instances;
    // with the only one destroyed below, it answers false.
    EXPECT_TRUE(CallBuiltin("variable_instance_exists", {RValue(static_cast<double>(a)), Str("hp")}).real);
    EXPECT_EQ(CallBuiltin("variable_instance_names_count", {id}).real, 1.0);
    Command_InstanceDestroy(instance);
    EXPECT_FALSE(CallBuiltin("variable_instance_exists", {RValue(static_cast<double>(a)), Str("hp")}).real);
    // An id that matches nothing gives -1, which differs from the 0 of a struct without members.
    EXPECT_EQ(CallBuiltin("struct_names_count", {RValue(123456.0)}).real, -1.0);
    EXPECT_EQ(CallBuiltin("variable_instance_get", {RValue(123456.0), Str("hp")}).Kind(),
              static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(LiveBuiltins, StructMembersByNameAndHash) {
    RValue s;
    Struct_New(&s);
    CallBuiltin("struct_set", {s, Str("a"), RValue(1.0)});
    CallBuiltin("struct_set", {s, Str("b"), RValue(2.0)});
    const RValue names = CallBuiltin("struct_get_names", {s});
    ASSERT_EQ(names.arr->length, 2);
    // Names come in the order of the member table, which need not be that of insertion, so the
    // expected list is read from that table.
    std::vector<std::string> expected;
    for (const auto& entry : *s.obj->members) expected.push_back(Variable_GetName(entry.key));
    EXPECT_EQ(std::string(names.arr->elements[0].AsCString()), expected[0]);
    EXPECT_EQ(std::string(names.arr->elements[1].AsCString()), expected[1]);

    CallBuiltin("struct_set", {s, Str("n"), RValue(3.0)});
    // The post form stores 5 and returns the old value 3; the pre form stores 6 and returns that
    // new value.
    EXPECT_EQ(CallBuiltin("variable_struct_set_post", {s, Str("n"), RValue(5.0)}).real, 3.0);
    EXPECT_EQ(CallBuiltin("struct_get", {s, Str("n")}).real, 5.0);
    EXPECT_EQ(CallBuiltin("variable_struct_set_pre", {s, Str("n"), RValue(6.0)}).real, 6.0);

    const RValue hash = CallBuiltin("variable_get_hash", {Str("n")});
    EXPECT_EQ(CallBuiltin("struct_get_from_hash", {s, hash}).real, 6.0);
    CallBuiltin("struct_set_from_hash", {s, hash, RValue(8.0)});
    EXPECT_EQ(CallBuiltin("struct_get", {s, Str("n")}).real, 8.0);

    EXPECT_EQ(ErrorOf([&] { CallBuiltin("struct_set", {s, Str("@@x"), RValue(1.0)}); }),
              "illegal to use internal names (names that start with @@)");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("variable_struct_set_post", {s, Str("@@x"), RValue(1.0)}); }),
              "illegal to use internal names (names that start with @@)");

    EXPECT_TRUE(CallBuiltin("struct_exists", {s, Str("a")}).real);
    CallBuiltin("struct_remove", {s, Str("a")});
    EXPECT_FALSE(CallBuiltin("struct_exists", {s, Str("a")}).real);
    EXPECT_EQ(CallBuiltin("struct_names_count", {s}).real, 2.0);

    // Members of the prototype count for exists.
    RValue child;
    Struct_New(&child);
    CallBuiltin("static_set", {child, s});
    EXPECT_EQ(CallBuiltin("static_get", {child}).obj, s.obj);
    EXPECT_TRUE(CallBuiltin("variable_struct_exists", {child, Str("b")}).real);

    // Direct entry points.
    const RValue value(4.0);
    Variable_SetByName(nullptr, nullptr, &child, "q", &value);
    EXPECT_EQ(CallBuiltin("struct_get", {child, Str("q")}).real, 4.0);
    Variable_RemoveByName(nullptr, nullptr, &child, "q");
    // Zero although the prototype s still has b and n: the count covers own members only.
    EXPECT_EQ(CallBuiltin("struct_names_count", {child}).real, 0.0);
}

std::vector<std::string> g_visited;
RValue* g_foreachTarget = nullptr;
void Fn_Visit(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    ASSERT_EQ(argc, 2);
    g_visited.push_back(std::string(args[0]->AsCString()) + "=" + std::to_string(static_cast<int>(args[1]->real)));
    // Removes every other member on the first visit: those are skipped afterwards.
    if (g_foreachTarget && g_visited.size() == 1) {
        for (const char* name : {"p", "q", "r"}) {
            if (g_visited[0][0] != name[0]) CallBuiltin("struct_remove", {*g_foreachTarget, Str(name)});
        }
    }
    RValue_SetUndefined(&result);
}

TEST_F(LiveBuiltins, StructForeach) {
    RValue s;
    Struct_New(&s);
    CallBuiltin("struct_set", {s, Str("p"), RValue(1.0)});
    CallBuiltin("struct_set", {s, Str("q"), RValue(2.0)});
    CallBuiltin("struct_set", {s, Str("r"), RValue(3.0)});
    RValue visit;
    Method_CreateFromFunction(&visit, Fn_Visit, nullptr);
    g_visited.clear();
    // With no target, the callback removes nothing and sees all three members. The second pass
    // sets the target, so a single visit remains.
    g_foreachTarget = nullptr;
    CallBuiltin("struct_foreach", {s, visit});
    EXPECT_EQ(g_visited.size(), 3u);
    g_visited.clear();
    g_foreachTarget = &s;
    CallBuiltin("struct_foreach", {s, visit});
    EXPECT_EQ(g_visited.size(), 1u);
    // The pointer refers to a local of this test and must not outlive it.
    g_foreachTarget = nullptr;
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("struct_foreach", {Str("x"), visit}); }),
              "struct_foreach :: argument 0 should be of type struct");
}

RValue Member(const RValue& s, const char* name) { return CallBuiltin("struct_get", {s, Str(name)}); }

TEST_F(LiveBuiltins, CloneKeepsCyclesSharingAndBoundMethods) {
    RValue s, other;
    Struct_New(&s);
    Struct_New(&other);
    RValue shared;
    Array_Create(&shared, 1)->elements[0] = 9.0;
    CallBuiltin("struct_set", {s, Str("me"), s});
    CallBuiltin("struct_set", {s, Str("x"), shared});
    CallBuiltin("struct_set", {s, Str("y"), shared});
    RValue own, foreign;
    // One method is bound to the struct being cloned, the other to a struct outside it. The first
    // must be rebound to the clone, while the second stays the very same object.
    Method_CreateFromFunction(&own, Fn_Visit, s.obj);
    Method_CreateFromFunction(&foreign, Fn_Visit, other.obj);
    CallBuiltin("struct_set", {s, Str("own"), own});
    CallBuiltin("struct_set", {s, Str("foreign"), foreign});

    const RValue clone = CallBuiltin("variable_clone", {s});
    ASSERT_EQ(clone.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_NE(clone.obj, s.obj);
    EXPECT_EQ(Member(clone, "me").obj, clone.obj);  // the cycle points at the clone
    EXPECT_NE(Member(clone, "x").arr, shared.arr);
    EXPECT_EQ(Member(clone, "x").arr, Member(clone, "y").arr);  // shared stays shared
    EXPECT_EQ(Member(clone, "x").arr->elements[0].real, 9.0);
    const RValue ownClone = Member(clone, "own");
    EXPECT_NE(ownClone.obj, own.obj);
    EXPECT_EQ(static_cast<CScriptRef*>(ownClone.obj)->boundSelf.AsObject(), clone.obj);
    EXPECT_EQ(Member(clone, "foreign").obj, foreign.obj);

    // A depth of 0 copies nothing and hands back the struct itself.
    EXPECT_EQ(CallBuiltin("variable_clone", {s, RValue(0.0)}).obj, s.obj);
    const RValue text = CallBuiltin("variable_clone", {Str("abc")});
    EXPECT_STREQ(text.AsCString(), "abc");
}

TEST_F(LiveBuiltins, CloneOfALongChainNeedsNoDeepStack) {
    // A copy that recursed once per node would nest a million calls and exhaust an ordinary stack.
    const int kLength = 1000000;
    RValue head;
    Struct_New(&head);
    RValue tail = head;
    const int32_t next = Variable_FindOrAdd("next");
    for (int i = 1; i < kLength; ++i) {
        RValue node;
        Struct_New(&node);
        Variable_SetValue(tail.obj, next, ARRAY_INDEX_NONE, &node);
        tail = node;
    }
    // The depth limit lies far above the chain's length, so it cannot cut the copy short.
    const RValue clone = CallBuiltin("variable_clone", {head, RValue(1e9)});
    int count = 0;
    // The last node has no next member, which ends the walk. The head plus 999,999 linked nodes
    // give the expected count.
    for (const VXObjectBase* o = clone.obj; o; ++count) {
        const RValue* cell = o->FindMember(next);
        o = cell ? cell->AsObject() : nullptr;
    }
    EXPECT_EQ(count, kLength);
}

}  // namespace
