// Event dispatch over objects built at run time with compiled event functions: the room-state
// gates, the current-event record and argument_relative, inherited events and event_inherited,
// the nesting limit, state restored when a script exception passes through, the unhandled-
// exception path, and the all-instances pass over a small fake world.
#include "world/event_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdarg>
#include <set>
#include <string>
#include <vector>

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
#include "support/capture_console.h"

namespace {

// What an event function saw when it ran.
struct Call {
    VXObjectBase* self;
    VXObjectBase* other;
    int32_t type, number, object;
    bool argumentRelative;
    int32_t depth;
};
std::vector<Call> g_calls;
std::set<VXObjectBase*> g_destroyOnVisit;

void Record(VXObjectBase* self, VXObjectBase* other) {
    g_calls.push_back({self, other, g_EventType, g_EventNumber, g_EventObject, g_ArgumentRelative, Event_DispatchDepth()});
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

enum Code : int32_t { CODE_RECORD, CODE_INHERIT, CODE_RECURSE, CODE_FAIL, CODE_NESTED_FAIL };
CompiledScriptEntry g_table[] = {
    {"zsc_Object_test_Record", reinterpret_cast<void*>(&EvRecord), nullptr},
    {"zsc_Object_test_Inherit", reinterpret_cast<void*>(&EvRecordAndInherit), nullptr},
    {"zsc_Object_test_Recurse", reinterpret_cast<void*>(&EvRecurse), nullptr},
    {"zsc_Object_test_Fail", reinterpret_cast<void*>(&EvFail), nullptr},
    {"zsc_Object_test_NestedFail", reinterpret_cast<void*>(&EvNestedFail), nullptr},
};

bool g_hasRoom = true;
bool g_roomPersistent = false;
bool HasRoomHook() { return g_hasRoom; }
bool RoomPersistentHook() { return g_roomPersistent; }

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
        Exception_SetExitFunction(ThrowingExit);

        Variable_InitTables(0, 0);  // runtime errors become script exceptions
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        Code_SetCompiledTable(g_table, static_cast<int32_t>(std::size(g_table)));
        Object_Init();
        g_hasRoom = true;
        g_roomPersistent = false;
        World_SetRoomState(HasRoomHook, RoomPersistentHook);
        g_calls.clear();
        g_destroyOnVisit.clear();
        g_room = &room;
    }
    void TearDown() override {
        World_SetView(nullptr);
        World_SetRoomState(nullptr, nullptr);
        for (CInstance* instance : instances) delete instance;
        Object_FreeAll();
        Code_SetCompiledTable(nullptr, 0);
        g_CompiledCodeMode = savedCompiled;
        Variable_FreeTables();
        Exception_SetExitFunction(nullptr);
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
    CInstance* MakeInstance(int32_t object, uint32_t flags = 0) {
        auto* instance = new CInstance(0, 0, 100001 + static_cast<int32_t>(instances.size()), object, false);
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
        g_roomPersistent = c.roomPersistent;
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
    for (bool hook : {true, false}) {
        g_hasRoom = false;
        World_SetRoomState(hook ? HasRoomHook : nullptr, nullptr);
        PerformEvent(instance, instance, object, EVENT_CLEANUP, 0);
        PerformEvent(instance, instance, object, EVENT_STEP, 0);
    }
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
    EXPECT_EQ(g_EventType, 8);
    EXPECT_EQ(g_EventNumber, 64);
    EXPECT_EQ(g_EventObject, 17);
    EXPECT_TRUE(g_ArgumentRelative);
    EXPECT_EQ(Event_DispatchDepth(), 0);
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
    World_SetRoomState(nullptr, nullptr);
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
    g_hasRoom = false;
    PerformEventAll(EVENT_OTHER, 4);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
