// Event dispatch over objects built at run time with compiled event functions: the room-state
// gates, the current-event record and argument_relative, inherited events and event_inherited,
// the nesting limit, state restored when a script exception passes through, the unhandled-
// exception path, and the all-instances pass over a small fake world.
#include "world/event_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdarg>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/world_view.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step_handlers.h"
#include "support/capture_console.h"

namespace {

// What an event function saw when it ran.
struct Call {
    VXObjectBase* self;
    VXObjectBase* other;
    int32_t type, number, object;
    bool argumentRelative;
    int32_t depth;
    bool errorPending;
};
std::vector<Call> g_calls;
std::set<VXObjectBase*> g_destroyOnVisit;

void Record(VXObjectBase* self, VXObjectBase* other) {
    g_calls.push_back({self, other, g_EventType, g_EventNumber, g_EventObject, g_ArgumentRelative,
                       Event_DispatchDepth(), g_ErrorPending});
}

// The fake room: its active list, in order.
class FakeRoom final : public IWorldView {
public:
    std::vector<CInstance*> active;

    bool HasRoom() const override { return true; }
    void ForEachActive(Visit visit, void* user) const override {
        // The walk goes on from a copy, so the visited instance may leave the list.
        for (CInstance* instance : std::vector<CInstance*>(active)) visit(instance, user);
    }
    void ForEachObjectInstance(int32_t, Visit, void*) const override {}
    void ForEachPending(PendingList, Visit, void*) const override {}
    bool ObjectExists(int32_t index) const override { return Object_Exists(index); }
    bool ObjectIsOrDescends(int32_t a, int32_t b) const override { return a == b || Object_IsAncestor(Object_Find(a), b); }
    VXObjectBase* FindInstance(int32_t) const override { return nullptr; }
    uint32_t InstanceFlags(const VXObjectBase* i) const override { return static_cast<const CInstance*>(i)->instanceFlags; }
    int32_t InstanceId(const VXObjectBase* i) const override { return static_cast<const CInstance*>(i)->id; }
    int32_t InstanceObjectIndex(const VXObjectBase* i) const override {
        return static_cast<const CInstance*>(i)->objectIndex;
    }
};
FakeRoom* g_room = nullptr;

void EvRecord(VXObjectBase* self, VXObjectBase* other) {
    Record(self, other);
    if (g_destroyOnVisit.count(self)) {
        auto* instance = static_cast<CInstance*>(self);
        instance->instanceFlags |= IFLAG_DEAD;
        auto& list = g_room->active;
        list.erase(std::remove(list.begin(), list.end(), instance), list.end());
    }
}
void EvRecordAndInherit(VXObjectBase* self, VXObjectBase* other) {
    Record(self, other);
    Event_CallInherited(self, other);
}
void EvRecurse(VXObjectBase* self, VXObjectBase* other) {
    Record(self, other);
    PerformEvent(self, other, static_cast<CInstance*>(self)->objectIndex, g_EventType, g_EventNumber);
}
void EvFail(VXObjectBase* self, VXObjectBase* other) {
    Record(self, other);
    Runtime_ReportError("boom %d", 7);
}
// Runs Alarm 0 of its own object (which fails) from inside a Step.
void EvNestedFail(VXObjectBase* self, VXObjectBase* other) {
    Record(self, other);
    PerformEvent(self, other, static_cast<CInstance*>(self)->objectIndex, EVENT_ALARM, 0);
}

// Records, then runs the pass test's action once when self is its actor; fails for the
// instances in g_failOnVisit; leaves argument_relative on for the next instance to see.
CInstance* g_actor = nullptr;
std::function<void()> g_action;
std::set<VXObjectBase*> g_failOnVisit;
void EvPassProbe(VXObjectBase* self, VXObjectBase* other) {
    Record(self, other);
    g_ArgumentRelative = true;
    if (self == g_actor && g_action) {
        // Taken out first: the action may name the next actor and action.
        const std::function<void()> action = std::move(g_action);
        g_action = nullptr;
        g_actor = nullptr;
        action();
    }
    if (g_failOnVisit.count(self)) Runtime_ReportError("boom in %d", static_cast<CInstance*>(self)->id);
}
// A second Step to swap in at run time.
void EvReplacement(VXObjectBase* self, VXObjectBase* other) {
    Record(self, other);
    g_calls.back().number = -100;
}
// A compiled script body as an event's code: called as a script, with a result and no arguments.
struct ScriptCall {
    VXObjectBase* self;
    int argc;
    RValue** args;
};
std::vector<ScriptCall> g_scriptCalls;
void ScriptBody(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args) {
    g_scriptCalls.push_back({self, argc, args});
    result = 3.0;
}

enum Code : int32_t {
    CODE_RECORD,
    CODE_INHERIT,
    CODE_RECURSE,
    CODE_FAIL,
    CODE_NESTED_FAIL,
    CODE_PASS_PROBE,
    CODE_REPLACEMENT,
    CODE_SCRIPT_BODY
};
CompiledScriptEntry g_table[] = {
    {"zsc_Object_test_Record", reinterpret_cast<void*>(&EvRecord), nullptr},
    {"zsc_Object_test_Inherit", reinterpret_cast<void*>(&EvRecordAndInherit), nullptr},
    {"zsc_Object_test_Recurse", reinterpret_cast<void*>(&EvRecurse), nullptr},
    {"zsc_Object_test_Fail", reinterpret_cast<void*>(&EvFail), nullptr},
    {"zsc_Object_test_NestedFail", reinterpret_cast<void*>(&EvNestedFail), nullptr},
    {"zsc_Object_test_PassProbe", reinterpret_cast<void*>(&EvPassProbe), nullptr},
    {"zsc_Object_test_Replacement", reinterpret_cast<void*>(&EvReplacement), nullptr},
    {"zsc_Script_test_body", reinterpret_cast<void*>(&ScriptBody), nullptr},
};

// The current room the gates read: this one, or none.
CRoom* g_theRoom = nullptr;
void HaveRoom(bool has) { g_CurrentRoom = has ? g_theRoom : nullptr; }

struct ExitCalled {
    int code;
};
void ThrowingExit(int code) { throw ExitCalled{code}; }

using QuietConsole = testsupport::CaptureConsole;

const char kDepthMessage[] =
    "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";

class EventDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        saved = {g_EventType, g_EventNumber, g_EventObject, g_PendingRoom, g_ErrorsCaptured, g_ErrorPending,
                 g_ErrorOccurred, g_ErrorAbort, g_Headless, g_ArgumentRelative, g_ExitCode, g_ReleaseConsole};
        savedText = g_LastErrorText;
        if (savedText) savedText->AddRef();
        g_EventType = g_EventNumber = g_EventObject = -1;
        g_PendingRoom = ROOM_CODE_NONE;
        g_ErrorsCaptured = g_ErrorPending = g_ErrorOccurred = g_ErrorAbort = false;
        g_Headless = true;
        g_ArgumentRelative = true;
        g_ReleaseConsole = &console;
        Runtime_Services().exitAfterUnhandled = ThrowingExit;

        Variable_InitTables(0, 0);  // runtime errors become script exceptions
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        Code_SetCompiledTable(g_table, static_cast<int32_t>(std::size(g_table)));
        Object_Init();
        savedRoom = g_CurrentRoom;
        g_theRoom = new CRoom();
        HaveRoom(true);
        g_calls.clear();
        g_destroyOnVisit.clear();
        g_failOnVisit.clear();
        g_actor = nullptr;
        g_action = nullptr;
        g_room = &room;
    }
    void TearDown() override {
        g_action = nullptr;
        g_CodeExecutionEnabled = true;
        PendingLists_Clear();
        World_SetView(nullptr);
        g_CurrentRoom = savedRoom;
        delete g_theRoom;
        g_theRoom = nullptr;
        for (CInstance* instance : instances) delete instance;
        ObjectLists_Free();
        Object_FreeAll();
        Code_SetCompiledTable(nullptr, 0);
        g_CompiledCodeMode = savedCompiled;
        Variable_FreeTables();
        Runtime_Services().exitAfterUnhandled = nullptr;
        g_EventType = saved.type;
        g_EventNumber = saved.number;
        g_EventObject = saved.object;
        g_PendingRoom = saved.pendingRoom;
        g_ErrorsCaptured = saved.captured;
        g_ErrorPending = saved.pending;
        g_ErrorOccurred = saved.occurred;
        g_ErrorAbort = saved.abort;
        g_Headless = saved.headless;
        g_ArgumentRelative = saved.argumentRelative;
        g_ExitCode = saved.exitCode;
        g_ReleaseConsole = saved.console;
        Error_SetLastText(savedText);
        if (savedText) savedText->Release();
        g_room = nullptr;
    }

    // A new object (a child of `parent` when given) and its events.
    int32_t MakeObject(int32_t parent = -1) {
        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        if (parent >= 0) {
            object->parentIndex = parent;
            object->parent = Object_Find(parent);
            object->parent->children.Insert(index, object);
        }
        return index;
    }
    static void AddEvent(int32_t object, int32_t type, int32_t subtype, Code code) {
        Object_AddEvent(Object_Find(object), type, subtype, new CCode(code));
    }
    // Copies events down, parents before children (as loading does).
    static void Inherit() {
        for (int32_t i = 0; i < Object_Count(); ++i) Object_InheritEvents(Object_Find(i));
    }
    CInstance* MakeInstance(int32_t object, uint32_t flags = 0, bool listed = false) {
        auto* instance = new CInstance(0, 0, 100001 + static_cast<int32_t>(instances.size()), object, listed);
        instance->instanceFlags |= flags;
        instances.push_back(instance);
        return instance;
    }

    struct {
        int32_t type, number, object, pendingRoom;
        bool captured, pending, occurred, abort, headless, argumentRelative;
        int32_t exitCode;
        tagIConsole* console;
    } saved{};
    SharedString* savedText = nullptr;
    bool savedCompiled = true;
    CRoom* savedRoom = nullptr;
    QuietConsole console;
    FakeRoom room;
    std::vector<CInstance*> instances;
};

TEST_F(EventDispatch, GatesFollowTheRoomState) {
    const int32_t object = MakeObject();
    for (int32_t type : {EVENT_CREATE, EVENT_DESTROY, EVENT_ALARM, EVENT_STEP, EVENT_COLLISION, EVENT_OTHER,
                         EVENT_DRAW, EVENT_CLEANUP, EVENT_PRECREATE})
        AddEvent(object, type, 0, CODE_RECORD);
    const struct {
        bool pending, selfPersistent, roomPersistent, errorSwitch;
        int32_t type;
        bool runs;
    } cases[] = {
        {false, false, false, false, EVENT_STEP, true},
        {true, false, false, false, EVENT_STEP, false},
        {true, false, false, false, EVENT_ALARM, false},
        {true, false, false, false, EVENT_OTHER, false},
        {true, true, false, false, EVENT_ALARM, true},
        {true, true, false, false, EVENT_OTHER, true},
        {true, true, false, false, EVENT_CREATE, true},
        {true, true, false, false, EVENT_DESTROY, true},
        {true, true, false, false, EVENT_PRECREATE, true},
        {true, true, false, false, EVENT_STEP, false},
        {true, true, false, false, EVENT_DRAW, false},
        {true, true, false, false, EVENT_COLLISION, false},
        {true, false, true, false, EVENT_ALARM, true},
        {true, false, true, false, EVENT_STEP, false},
        {true, false, false, false, EVENT_CLEANUP, true},
        {false, false, false, true, EVENT_CLEANUP, false},
        {false, false, false, true, EVENT_STEP, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pending " << c.pending << " self " << c.selfPersistent << " room "
                                          << c.roomPersistent << " error " << c.errorSwitch << " type " << c.type);
        CInstance* instance = MakeInstance(object, c.selfPersistent ? IFLAG_PERSISTENT : 0);
        g_PendingRoom = c.pending ? 3 : ROOM_CODE_NONE;
        g_theRoom->persistent = c.roomPersistent;
        g_ErrorPending = c.errorSwitch;
        g_calls.clear();
        PerformEvent(instance, instance, object, c.type, 0);
        EXPECT_EQ(g_calls.size(), c.runs ? 1u : 0u);
    }

    // Without a room nothing runs, CleanUp included.
    g_PendingRoom = ROOM_CODE_NONE;
    g_ErrorPending = false;
    g_calls.clear();
    CInstance* instance = MakeInstance(object);
    HaveRoom(false);
    PerformEvent(instance, instance, object, EVENT_CLEANUP, 0);
    PerformEvent(instance, instance, object, EVENT_STEP, 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(EventDispatch, MissingObjectsAndEventsRunNothing) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_STEP, 1, CODE_RECORD);
    Object_AddEvent(Object_Find(object), EVENT_STEP, 2, nullptr);  // an event without code
    CInstance* instance = MakeInstance(object);
    PerformEvent(instance, instance, 999, EVENT_STEP, 1);
    PerformEvent(instance, instance, object, EVENT_STEP, 0);
    PerformEvent(instance, instance, object, EVENT_STEP, 2);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Event_DispatchDepth(), 0);
}

TEST_F(EventDispatch, TheEventRunsWithItsRecordAndArgumentRelativeOff) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_ALARM, 4, CODE_RECORD);
    CInstance* self = MakeInstance(object);
    CInstance* other = MakeInstance(object);
    g_EventType = 8;
    g_EventNumber = 64;
    g_EventObject = 17;
    g_ErrorPending = true;  // cleared for the event's code
    PerformEvent(self, other, object, EVENT_ALARM, 4);
    ASSERT_EQ(g_calls.size(), 1u);
    const Call& c = g_calls[0];
    EXPECT_EQ(c.self, self);
    EXPECT_EQ(c.other, other);
    EXPECT_EQ(c.type, EVENT_ALARM);
    EXPECT_EQ(c.number, 4);
    EXPECT_EQ(c.object, object);
    EXPECT_FALSE(c.argumentRelative);
    EXPECT_EQ(c.depth, 1);
    EXPECT_FALSE(c.errorPending);
    EXPECT_EQ(g_EventType, 8);
    EXPECT_EQ(g_EventNumber, 64);
    EXPECT_EQ(g_EventObject, 17);
    EXPECT_TRUE(g_ArgumentRelative);
    EXPECT_EQ(Event_DispatchDepth(), 0);

    // With code execution off the dispatch goes through, but no code runs (the pending error
    // stays as it was).
    g_calls.clear();
    g_CodeExecutionEnabled = false;
    g_ErrorPending = true;
    PerformEvent(self, other, object, EVENT_ALARM, 4);
    PerformInstanceEvent(self, other, EVENT_ALARM, 4);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_TRUE(g_ArgumentRelative);
    g_CodeExecutionEnabled = true;
    g_ErrorPending = false;
}

// An event whose code is a compiled script body runs it as a script, through a pass and a
// single dispatch alike.
TEST_F(EventDispatch, AScriptBodyAsEventCodeRunsAsAScript) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_STEP, STEP_NORMAL, CODE_SCRIPT_BODY);
    CreateObjectLists();
    CInstance* a = MakeInstance(object, 0, true);
    CInstance* b = MakeInstance(object, 0, true);
    g_scriptCalls.clear();
    for (int pass = 0; pass < 2; ++pass) HandleStep(STEP_NORMAL);
    PerformInstanceEvent(a, a, EVENT_STEP, STEP_NORMAL);
    ASSERT_EQ(g_scriptCalls.size(), 5u);
    const VXObjectBase* selves[] = {a, b, a, b, a};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(g_scriptCalls[k].self, selves[k]);
        EXPECT_EQ(g_scriptCalls[k].argc, 0);
        EXPECT_EQ(g_scriptCalls[k].args, nullptr);
    }
}

// event_object names the ancestor that owns the running event, and event_inherited from there
// goes on to that ancestor's parent.
TEST_F(EventDispatch, InheritedEventsRunAsTheirOwner) {
    const int32_t g = MakeObject();
    const int32_t p = MakeObject(g);
    const int32_t c = MakeObject(p);
    const int32_t d = MakeObject(p);  // no Step of its own
    AddEvent(g, EVENT_STEP, 0, CODE_INHERIT);
    AddEvent(p, EVENT_STEP, 0, CODE_INHERIT);
    AddEvent(c, EVENT_STEP, 0, CODE_INHERIT);
    Inherit();

    const struct {
        int32_t object;
        std::vector<int32_t> owners;
    } cases[] = {{c, {c, p, g}}, {d, {p, g}}, {g, {g}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.object);
        g_calls.clear();
        CInstance* instance = MakeInstance(k.object);
        PerformInstanceEvent(instance, instance, EVENT_STEP, 0);
        std::vector<int32_t> owners;
        for (const Call& call : g_calls) {
            owners.push_back(call.object);
            EXPECT_EQ(call.self, instance);
        }
        EXPECT_EQ(owners, k.owners);
        EXPECT_EQ(g_EventObject, -1);
    }
}

TEST_F(EventDispatch, NestingStopsAt32Levels) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_OTHER, 10, CODE_RECURSE);
    CInstance* instance = MakeInstance(object);

    try {
        PerformEvent(instance, instance, object, EVENT_OTHER, 10);
        ADD_FAILURE() << "the 33rd level was not refused";
    } catch (const VXZSCException& e) {
        EXPECT_STREQ(e.Message(), kDepthMessage);
    }
    EXPECT_EQ(g_calls.size(), 32u);
    EXPECT_EQ(g_calls.back().depth, 32);
    EXPECT_EQ(Event_DispatchDepth(), 0);
    EXPECT_EQ(g_EventType, -1);
    EXPECT_EQ(g_EventObject, -1);
    EXPECT_TRUE(g_ArgumentRelative);

    // While errors are captured the report returns: the 33rd level is still not run.
    g_calls.clear();
    g_ErrorsCaptured = true;
    PerformEvent(instance, instance, object, EVENT_OTHER, 10);
    EXPECT_EQ(g_calls.size(), 32u);
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_EQ(Event_DispatchDepth(), 0);
}

// A script exception passing out of nested events leaves the depth, the current-event record and
// argument_relative as they were, so later dispatches are not refused or misreported.
TEST_F(EventDispatch, AnExceptionLeavesTheStateAsItWas) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_STEP, 0, CODE_NESTED_FAIL);
    AddEvent(object, EVENT_ALARM, 0, CODE_FAIL);
    AddEvent(object, EVENT_OTHER, 10, CODE_RECURSE);
    CInstance* instance = MakeInstance(object);
    g_EventType = 7;
    g_EventNumber = 4;
    g_EventObject = 99;
    for (int round = 0; round < 40; ++round) {
        try {
            PerformEvent(instance, instance, object, EVENT_STEP, 0);
            ADD_FAILURE() << "no exception";
        } catch (const VXZSCException& e) {
            EXPECT_STREQ(e.Message(), "boom 7");
        }
    }
    EXPECT_EQ(Event_DispatchDepth(), 0);
    EXPECT_EQ(g_EventType, 7);
    EXPECT_EQ(g_EventNumber, 4);
    EXPECT_EQ(g_EventObject, 99);
    EXPECT_TRUE(g_ArgumentRelative);
    // The error header named the failing event while it ran.
    EXPECT_EQ(g_calls[1].type, EVENT_ALARM);
    EXPECT_EQ(g_calls[1].depth, 2);

    // The full depth is still available.
    g_calls.clear();
    EXPECT_THROW(PerformEvent(instance, instance, object, EVENT_OTHER, 10), VXZSCException);
    EXPECT_EQ(g_calls.size(), 32u);
}

TEST_F(EventDispatch, InstanceEventsHandUnhandledExceptionsOn) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_STEP, 0, CODE_FAIL);
    CInstance* instance = MakeInstance(object);
    PerformInstanceEvent(nullptr, instance, EVENT_STEP, 0);
    EXPECT_TRUE(g_calls.empty());
    try {
        PerformInstanceEvent(instance, instance, EVENT_STEP, 0);
        ADD_FAILURE() << "the unhandled-exception handler did not end the program";
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_NE(console.text.find("boom 7"), std::string::npos) << console.text;
    EXPECT_EQ(Event_DispatchDepth(), 0);
}

TEST_F(EventDispatch, NonInstanceSelfIsReported) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_STEP, 0, CODE_RECORD);
    VXObjectBase plain;
    try {
        PerformEvent(&plain, &plain, object, EVENT_STEP, 0);
        ADD_FAILURE() << "not reported";
    } catch (const VXZSCException& e) {
        EXPECT_STREQ(e.Message(), "Attempt to dispatch event on non-instance object");
    }
    EXPECT_TRUE(g_calls.empty());
    // While errors are captured the report returns and the dispatch goes on.
    g_ErrorsCaptured = true;
    PerformEvent(&plain, &plain, object, EVENT_STEP, 0);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(EventDispatch, PerformEventObjectSkipsTheGates) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_OTHER, 62, CODE_RECORD);
    VXObjectBase plain;
    HaveRoom(false);
    g_PendingRoom = 2;
    PerformEventObject(&plain, &plain, object, EVENT_OTHER, 62);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].number, 62);
    EXPECT_EQ(g_calls[0].object, object);
    PerformEventObject(&plain, &plain, 999, EVENT_OTHER, 62);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(EventDispatch, PerformEventAllVisitsLiveInstancesOfTheRoom) {
    const int32_t base = MakeObject();
    const int32_t child = MakeObject(base);
    const int32_t silent = MakeObject();
    AddEvent(base, EVENT_OTHER, 4, CODE_RECORD);
    Inherit();
    CInstance* a = MakeInstance(base);
    CInstance* dead = MakeInstance(base, IFLAG_DEAD);
    CInstance* inactive = MakeInstance(child, IFLAG_DEACTIVATED);
    CInstance* leaving = MakeInstance(child, IFLAG_DESTROY_PENDING);
    CInstance* destroysItself = MakeInstance(child);
    CInstance* quiet = MakeInstance(silent);
    CInstance* last = MakeInstance(base);
    room.active = {a, dead, inactive, leaving, destroysItself, quiet, last};
    g_destroyOnVisit.insert(destroysItself);
    World_SetView(&room);

    PerformEventAll(EVENT_OTHER, 4);
    std::vector<VXObjectBase*> visited;
    for (const Call& c : g_calls) {
        visited.push_back(c.self);
        EXPECT_EQ(c.self, c.other);
    }
    EXPECT_EQ(visited, (std::vector<VXObjectBase*>{a, destroysItself, last}));
    EXPECT_EQ(room.active.size(), 6u);

    // Nothing while a room change is pending, or without a room.
    g_calls.clear();
    g_PendingRoom = 1;
    PerformEventAll(EVENT_OTHER, 4);
    g_PendingRoom = ROOM_CODE_NONE;
    HaveRoom(false);
    PerformEventAll(EVENT_OTHER, 4);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace

namespace {

// The Step pass over objects built here: each instance runs its object's event with the record
// of that event, argument_relative off and one level of depth, however the instance before it
// left them, and the state outside comes back after the pass.
TEST_F(EventDispatch, StepPassRunsEachInstanceWithItsEventsRecord) {
    const int32_t parent = MakeObject();
    // The end step: an event number that is neither 0 nor the owner's index.
    AddEvent(parent, EVENT_STEP, STEP_END, CODE_PASS_PROBE);
    const int32_t child = MakeObject(parent);
    Inherit();
    CreateObjectLists();
    CInstance* p1 = MakeInstance(parent, 0, true);
    CInstance* c1 = MakeInstance(child, 0, true);
    CInstance* p2 = MakeInstance(parent, 0, true);
    MakeInstance(child, IFLAG_DEACTIVATED, true);
    MakeInstance(parent, IFLAG_DEAD, true);
    g_EventType = 5;
    g_EventNumber = 6;
    g_EventObject = 7;
    g_ArgumentRelative = true;
    ASSERT_NE(parent, STEP_END);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass runs from the gates the first took
        SCOPED_TRACE(pass);
        g_calls.clear();
        g_ErrorPending = true;  // each event starts with it cleared
        HandleStep(STEP_END);
        ASSERT_EQ(g_calls.size(), 3u);
        const VXObjectBase* order[] = {p1, p2, c1};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(g_calls[k].self, order[k]);
            EXPECT_EQ(g_calls[k].other, order[k]);
            EXPECT_EQ(g_calls[k].type, EVENT_STEP);
            EXPECT_EQ(g_calls[k].number, STEP_END);
            EXPECT_EQ(g_calls[k].object, parent);  // the inherited event's owner
            EXPECT_FALSE(g_calls[k].argumentRelative);
            EXPECT_EQ(g_calls[k].depth, 1);
            EXPECT_FALSE(g_calls[k].errorPending);
        }
        EXPECT_EQ(g_EventType, 5);
        EXPECT_EQ(g_EventNumber, 6);
        EXPECT_EQ(g_EventObject, 7);
        EXPECT_TRUE(g_ArgumentRelative);
        EXPECT_EQ(Event_DispatchDepth(), 0);
    }
}

// What the first object's instance does during a pass whose gates a previous pass already took:
// the later instances must be run, skipped or rerouted by their state at their turn.
TEST_F(EventDispatch, StepPassSeesChangesMadeAfterItsGatesWereTaken) {
    struct World {
        int32_t a, b, other;
        CInstance *actor, *b1, *b2, *b3;
    };
    struct Case {
        const char* name;
        std::function<void(World&)> act;
        std::vector<int> ran;  // which of b1, b2, b3 ran after the actor (1-based); 0: "other"'s Step
        bool b2Deactivated = false;  // before the first pass
    };
    const Case cases[] = {
        {"b2 marked dead by a flag write", [](World& w) { w.b2->instanceFlags |= IFLAG_DEAD; }, {1, 3}},
        {"b2 deactivated", [](World& w) { w.b2->Deactivate(); }, {1, 3}},
        {"b3 destroy pending", [](World& w) { w.b3->instanceFlags |= IFLAG_DESTROY_PENDING; }, {1, 2}},
        {"b2 activated again", [](World& w) { w.b2->instanceFlags &= ~IFLAG_DEACTIVATED; }, {1, 2, 3}, true},
        {"b1 marks b2 dead (the same object's stretch)",
         [](World& w) {
             g_actor = w.b1;
             g_action = [&w] { w.b2->instanceFlags |= IFLAG_DEAD; };
         },
         {1, 3}},
        {"b2 changes object", [](World& w) { w.b2->ChangeObject(w.other); }, {1, 0, 3}},
        {"b's Step replaced",
         [](World& w) { Object_AddEvent(Object_Find(w.b), EVENT_STEP, STEP_NORMAL, new CCode(CODE_REPLACEMENT)); },
         {-1, -2, -3}},
        {"a new instance of b", [this](World& w) { MakeInstance(w.b, 0, true); }, {1, 2, 3}},
        {"no room any more", [](World&) { HaveRoom(false); }, {}},
        {"room change pending", [](World&) { g_PendingRoom = 0; }, {}},
        {"code execution off", [](World&) { g_CodeExecutionEnabled = false; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object_FreeAll();
        Object_Init();
        ObjectLists_Free();
        World w{};
        w.a = MakeObject();
        w.b = MakeObject();
        w.other = MakeObject();
        for (int32_t object : {w.a, w.b}) AddEvent(object, EVENT_STEP, STEP_NORMAL, CODE_PASS_PROBE);
        AddEvent(w.other, EVENT_STEP, STEP_NORMAL, CODE_RECORD);
        CreateObjectLists();
        w.actor = MakeInstance(w.a, 0, true);
        w.b1 = MakeInstance(w.b, 0, true);
        w.b2 = MakeInstance(w.b, 0, true);
        w.b3 = MakeInstance(w.b, 0, true);
        if (c.b2Deactivated) w.b2->instanceFlags |= IFLAG_DEACTIVATED;
        HandleStep(STEP_NORMAL);  // takes the gates
        g_calls.clear();
        g_actor = w.actor;
        g_action = [&] { c.act(w); };
        HandleStep(STEP_NORMAL);
        std::vector<int> ran;
        ASSERT_FALSE(g_calls.empty());
        EXPECT_EQ(g_calls[0].self, w.actor);
        for (size_t k = 1; k < g_calls.size(); ++k) {
            const Call& call = g_calls[k];
            int which = call.self == w.b1 ? 1 : call.self == w.b2 ? 2 : call.self == w.b3 ? 3 : 99;
            if (call.object == w.other) which = 0;
            ran.push_back(call.number == -100 ? -which : which);
        }
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(Event_DispatchDepth(), 0);
        HaveRoom(true);
        g_PendingRoom = ROOM_CODE_NONE;
        g_CodeExecutionEnabled = true;
        g_action = nullptr;
        PendingLists_Clear();
        for (CInstance* instance : instances) delete instance;
        instances.clear();
    }
}

// Changes made between two passes reach the second one.
TEST_F(EventDispatch, StepPassTakesTheGatesAgainAfterChangesBetweenPasses) {
    const int32_t object = MakeObject();
    const int32_t other = MakeObject();
    AddEvent(object, EVENT_STEP, STEP_NORMAL, CODE_PASS_PROBE);
    AddEvent(other, EVENT_STEP, STEP_NORMAL, CODE_RECORD);
    CreateObjectLists();
    CInstance* i[4];
    for (CInstance*& instance : i) instance = MakeInstance(object, 0, true);
    const auto pass = [&] {
        g_calls.clear();
        HandleStep(STEP_NORMAL);
        std::vector<std::pair<VXObjectBase*, int32_t>> ran;
        for (const Call& call : g_calls) ran.emplace_back(call.self, call.object);
        return ran;
    };
    using Ran = std::vector<std::pair<VXObjectBase*, int32_t>>;
    EXPECT_EQ(pass(), (Ran{{i[0], object}, {i[1], object}, {i[2], object}, {i[3], object}}));
    i[1]->instanceFlags |= IFLAG_DEAD;
    i[2]->Deactivate();
    i[3]->ChangeObject(other);
    EXPECT_EQ(pass(), (Ran{{i[0], object}, {i[3], other}}));
    i[2]->instanceFlags &= ~IFLAG_DEACTIVATED;
    EXPECT_EQ(pass(), (Ran{{i[0], object}, {i[2], object}, {i[3], other}}));
    // i[3] waits for its object change in its first object's list: its state changes reach that
    // list's gates, though its object index names the other object (the first change here makes
    // the list take its gates again while i[3] is deactivated).
    i[2]->instanceFlags |= IFLAG_DEAD;
    i[3]->instanceFlags |= IFLAG_DEACTIVATED;
    EXPECT_EQ(pass(), (Ran{{i[0], object}}));
    i[3]->instanceFlags &= ~IFLAG_DEACTIVATED;
    EXPECT_EQ(pass(), (Ran{{i[0], object}, {i[3], other}}));
}

// What a pass resolved about its objects, their events and their instances before does not
// outlast a change made between two passes.
TEST_F(EventDispatch, StepPassFollowsObjectEventAndListChangesBetweenPasses) {
    struct World {
        int32_t a, b, c;
        CInstance *a1, *b1;
    };
    struct Case {
        const char* name;
        std::function<void(World&)> change;
        // What ran in the second pass: the instance's object and whether it ran the replacement.
        std::vector<std::pair<int32_t, bool>> ran;
    };
    std::vector<CInstance*> made;
    auto make = [&](int32_t object) {
        auto* instance = new CInstance(0, 0, 200001 + static_cast<int32_t>(made.size()), object, true);
        made.push_back(instance);
        return instance;
    };
    const Case cases[] = {
        {"nothing", [](World&) {}, {{0, false}, {1, false}}},
        {"a1 deactivated by a flag write", [](World& w) { w.a1->instanceFlags |= IFLAG_DEACTIVATED; }, {{1, false}}},
        {"a's Step replaced",
         [](World& w) { Object_AddEvent(Object_Find(w.a), EVENT_STEP, STEP_NORMAL, new CCode(CODE_REPLACEMENT)); },
         {{0, true}, {1, false}}},
        {"c's first instance", [&](World& w) { make(w.c); }, {{0, false}, {1, false}, {2, false}}},
        {"b's only instance leaves its list",
         [](World& w) { Object_RemoveInstance(Object_Find(w.b), w.b1); }, {{0, false}}},
        {"a's Step taken out of its map and the lists rebuilt",
         [](World& w) {
             Object_Find(w.a)->events.Remove(Event_MakeKey(EVENT_STEP, STEP_NORMAL));
             CreateObjectLists();
         },
         {{1, false}}},
        {"a new object with a Step, listed",
         [&](World&) {
             const int32_t d = MakeObject();
             AddEvent(d, EVENT_STEP, STEP_NORMAL, CODE_RECORD);
             CreateObjectLists();
             make(d);
         },
         {{0, false}, {1, false}, {3, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object_FreeAll();
        Object_Init();
        ObjectLists_Free();
        World w{};
        w.a = MakeObject();
        w.b = MakeObject();
        w.c = MakeObject();
        for (int32_t object : {w.a, w.b, w.c}) AddEvent(object, EVENT_STEP, STEP_NORMAL, CODE_RECORD);
        CreateObjectLists();
        w.a1 = make(w.a);
        w.b1 = make(w.b);
        HandleStep(STEP_NORMAL);  // resolves the objects and events, takes the gates
        c.change(w);
        g_calls.clear();
        HandleStep(STEP_NORMAL);
        std::vector<std::pair<int32_t, bool>> ran;
        for (const Call& call : g_calls)
            ran.emplace_back(static_cast<CInstance*>(call.self)->objectIndex, call.number == -100);
        EXPECT_EQ(ran, c.ran);
        for (CInstance* instance : made) delete instance;
        made.clear();
    }
}

// An instance listed twice in its object's list runs twice, and its state change between passes
// reaches both of its entries.
TEST_F(EventDispatch, StepPassRunsAnInstanceListedTwiceByItsState) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_STEP, STEP_NORMAL, CODE_RECORD);
    CreateObjectLists();
    CInstance* twice = MakeInstance(object, 0, true);
    CInstance* once = MakeInstance(object, 0, true);
    Object_AddInstance(Object_Find(object), twice);
    const auto pass = [] {
        g_calls.clear();
        HandleStep(STEP_NORMAL);
        std::vector<VXObjectBase*> ran;
        for (const Call& call : g_calls) ran.push_back(call.self);
        return ran;
    };
    using Ran = std::vector<VXObjectBase*>;
    EXPECT_EQ(pass(), (Ran{twice, once, twice}));
    twice->instanceFlags |= IFLAG_DEACTIVATED;
    EXPECT_EQ(pass(), (Ran{once}));
    twice->instanceFlags &= ~IFLAG_DEACTIVATED;
    once->instanceFlags |= IFLAG_DEAD;
    EXPECT_EQ(pass(), (Ran{twice, twice}));
}

// A pass nested in an event of the same object, after that event changed the object's list,
// walks the list itself: the outer pass goes on from the instance it had next when the event ran.
TEST_F(EventDispatch, NestedPassOverAnObjectWhoseListChangedLeavesTheOuterPassItsOrder) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_STEP, STEP_NORMAL, CODE_PASS_PROBE);
    CreateObjectLists();
    CInstance* i[4];
    for (CInstance*& instance : i) instance = MakeInstance(object, 0, true);
    HandleStep(STEP_NORMAL);  // the array is made and its gates taken
    g_calls.clear();
    g_actor = i[0];
    g_action = [&] {
        // The running instance leaves the list, and the Step pass runs again inside its event.
        Object_RemoveInstance(Object_Find(object), i[0]);
        HandleStep(STEP_NORMAL);
    };
    HandleStep(STEP_NORMAL);
    std::vector<VXObjectBase*> ran;
    for (const Call& call : g_calls) ran.push_back(call.self);
    EXPECT_EQ(ran, (std::vector<VXObjectBase*>{i[0], i[1], i[2], i[3], i[1], i[2], i[3]}));
    EXPECT_EQ(Event_DispatchDepth(), 0);
}

// What a script's unhandled-exception handler saw when it ran.
Call g_handlerSaw{};
void RecordingHandler(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) {
    g_handlerSaw = {nullptr, nullptr, g_EventType, g_EventNumber, g_EventObject, g_ArgumentRelative,
                    Event_DispatchDepth(), g_ErrorPending};
    result = 4.0;
}

// A script error in one instance's Step ends the program through the unhandled-exception
// handler, which runs with the state outside the event (as after the event's own level); the
// instances after it do not run and the state outside the pass comes back.
TEST_F(EventDispatch, StepPassErrorEndsItWithTheStateRestored) {
    const int32_t object = MakeObject();
    AddEvent(object, EVENT_STEP, STEP_NORMAL, CODE_PASS_PROBE);
    CreateObjectLists();
    CInstance* first = MakeInstance(object, 0, true);
    CInstance* failing = MakeInstance(object, 0, true);
    MakeInstance(object, 0, true);
    HandleStep(STEP_NORMAL);
    g_calls.clear();
    g_failOnVisit.insert(failing);
    g_EventType = 3;
    const auto step = [] {
        try {
            HandleStep(STEP_NORMAL);
            ADD_FAILURE() << "the unhandled-exception handler did not end the program";
        } catch (const ExitCalled& exit) {
            return exit.code;
        }
        return -1;
    };
    EXPECT_EQ(step(), 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].self, first);
    EXPECT_EQ(g_calls[1].self, failing);
    EXPECT_NE(console.text.find("boom in " + std::to_string(failing->id)), std::string::npos) << console.text;

    // With a script handler: it decides the exit code and sees the state outside the event.
    g_PendingRoom = ROOM_CODE_NONE;  // the first error ended the game
    g_calls.clear();
    RValue savedHandler = *Exception_UnhandledHandler();
    Method_CreateFromFunction(Exception_UnhandledHandler(), RecordingHandler, nullptr);
    g_handlerSaw = {};
    EXPECT_EQ(step(), 4);
    *Exception_UnhandledHandler() = savedHandler;
    EXPECT_EQ(g_handlerSaw.type, 3);
    EXPECT_EQ(g_handlerSaw.number, -1);
    EXPECT_EQ(g_handlerSaw.object, -1);
    EXPECT_TRUE(g_handlerSaw.argumentRelative);
    EXPECT_EQ(g_handlerSaw.depth, 0);
    EXPECT_EQ(Event_DispatchDepth(), 0);
    EXPECT_EQ(g_EventType, 3);
    EXPECT_EQ(g_EventNumber, -1);
    EXPECT_EQ(g_EventObject, -1);
    EXPECT_TRUE(g_ArgumentRelative);
}

}  // namespace
