// The game step over a live room made at run time, with objects whose events are compiled
// functions that log what ran: the order of the phases, alarms, instances made or destroyed in
// a phase, a room change that stops the step, the object order of a pass, inherited events,
// motion and the room-boundary events, and asynchronous results.
#include "host/game_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "host/profiler.h"
#include "physics/physics_world.h"
#include "runtime/compiled.h"
#include "runtime/convert.h"
#include "runtime/context_vars.h"
#include "runtime/services.h"
#include "runtime/zsc.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"
#include "world/step_handlers.h"
#include "world/timeline.h"

namespace {

// Written by the event functions through Log or directly. SetUp empties it, and tests that look at
// one step alone clear it again before that step.
std::vector<std::string> g_log;
// Refilled by each run of the Other 62 event, so it holds the fields of the last delivery only.
std::vector<std::string> g_asyncFields;
// Set by a test to act from inside an event. A hook runs for every instance whose event calls it,
// so tests compare self with the instance they mean. An empty hook is skipped.
std::function<void(CInstance*)> g_onBegin, g_onStep, g_onEnd, g_onPathEnd, g_onAlarm;

// The downcast is unchecked: it holds because these events are run with an instance as self.
CInstance* Self(VXObjectBase* self) { return static_cast<CInstance*>(self); }
// Object 3 and id 100001 give "Step:3#100001". The instance is read at the time of the call, so it
// must still exist then, and a changed object shows up as a different tag.
std::string Tag(const char* what, CInstance* i) {
    return std::string(what) + ":" + std::to_string(i->objectIndex) + "#" + std::to_string(i->id);
}
void Log(const char* what, VXObjectBase* self) { g_log.push_back(Tag(what, Self(self))); }

}  // namespace

// The log entry is written before the hook runs, here and in the other events with a hook. The
// hook may destroy the instance or change its object, and the entry must show the state in which
// the event began.
ZSC_EVENT(st_obj, Step, 1) {
    Log("Begin", self_ptr);
    if (g_onBegin) g_onBegin(Self(self_ptr));
}
ZSC_EVENT(st_obj, Alarm, 0) {
    Log("Alarm0", self_ptr);
    if (g_onAlarm) g_onAlarm(Self(self_ptr));
}
ZSC_EVENT(st_obj, Step, 0) {
    Log("Step", self_ptr);
    if (g_onStep) g_onStep(Self(self_ptr));
}
ZSC_EVENT(st_obj, Step, 2) {
    Log("End", self_ptr);
    if (g_onEnd) g_onEnd(Self(self_ptr));
}
ZSC_EVENT(st_obj, Other, 0) { Log("Outside", self_ptr); }
ZSC_EVENT(st_obj, Other, 8) {
    Log("PathEnd", self_ptr);
    if (g_onPathEnd) g_onPathEnd(Self(self_ptr));
}
ZSC_EVENT(st_obj, Other, 1) { Log("Intersect", self_ptr); }
ZSC_EVENT(st_obj, Other, 62) {
    // The map is logged by its id because it is destroyed after the event. A test can still look
    // the id up and find nothing.
    g_log.push_back(Tag("Async62", Self(self_ptr)) + " map=" + std::to_string(g_AsyncLoadMap));
    // The fields of async_load as the event sees them, in the map's order.
    g_asyncFields.clear();
    // An id without a map leaves the field list empty, and the event has still been logged.
    if (CDS_Map* map = DsMap_Get(g_AsyncLoadMap)) {
        map->ForEach([](DsMapEntry& entry) {
            // Numbers go through int64_t so that 100 reads "100" and not "100.000000", as
            // std::to_string would print a double.
            g_asyncFields.push_back(std::string(Arg_GetString(&entry.Key(), 0)) + "=" +
                                    (entry.value.kind == KIND_STRING
                                         ? std::string(Arg_GetString(&entry.value, 0))
                                         : std::to_string(static_cast<int64_t>(Arg_GetReal(&entry.value, 0)))));
        });
    }
}

namespace {

// Each value is the position of its function in kCodeNames and is what MakeObject gives to CCode,
// so the two lists must keep the same order: PATHEND is 7 and the eighth name is Other_8.
enum Code : int32_t { BEGIN, ALARM0, STEP, END, OUTSIDE, INTERSECT, ASYNC62, PATHEND };
struct EventSpec {
    int32_t type, subtype;
    Code code;
};
// Searched by code, not by position, so these rows may stand in any order.
constexpr EventSpec kEvents[] = {
    {EVENT_STEP, STEP_BEGIN, BEGIN},          {EVENT_ALARM, 0, ALARM0},
    {EVENT_STEP, STEP_NORMAL, STEP},          {EVENT_STEP, STEP_END, END},
    {EVENT_OTHER, OTHER_OUTSIDE_ROOM, OUTSIDE}, {EVENT_OTHER, OTHER_INTERSECT_BOUNDARY, INTERSECT},
    {EVENT_OTHER, OTHER_ASYNC_PROGRESS, ASYNC62}, {EVENT_OTHER, OTHER_PATH_END, PATHEND},
};
// Ordered as the Code enum. Swapping two names here would make an object run the wrong function,
// and the log would show the wrong tag.
const char* const kCodeNames[] = {
    "zsc_Object_st_obj_Step_1",  "zsc_Object_st_obj_Alarm_0", "zsc_Object_st_obj_Step_0",
    "zsc_Object_st_obj_Step_2",  "zsc_Object_st_obj_Other_0", "zsc_Object_st_obj_Other_1",
    "zsc_Object_st_obj_Other_62", "zsc_Object_st_obj_Other_8",
};

// One step under the profiler: the engine sections it opened, in the order first opened.
std::vector<uint32_t> ProfiledSections() {
    g_Profiler.Init("", 0, true);
    g_Profiler.SetEnabled(true);
    g_Profiler.BeginFrame();
    DoAStep();
    g_Profiler.EndFrame();
    std::vector<uint32_t> sections;
    // The bits from 28 up hold the kind of node and the low 28 bits the section number. Nodes of
    // other kinds are left out. The nodes must be read before Free.
    for (const CProfiler::Node& node : g_Profiler.Nodes())
        if (node.key >> 28 == PROFILE_KIND_SECTION) sections.push_back(static_cast<uint32_t>(node.key & 0x0FFFFFFFu));
    g_Profiler.Free();
    // The flag is global, so it is put back to off for the steps that follow.
    g_Profiling = false;
    return sections;
}

class Step : public ::testing::Test {
protected:
    // The fixture's members are built before this runs, so live.room is ready to be taken.
    void SetUp() override {
        savedCompiled = g_CompiledCodeMode;
        // The events exist as compiled functions alone, so the step has to run in compiled mode.
        // TearDown puts the former mode back.
        g_CompiledCodeMode = true;
        // The count is global, so a number left by an earlier test would carry over into the first
        // sweep here.
        g_DeadInstanceCount = 0;
        room = live.room;
        g_log.clear();
        g_onBegin = g_onStep = g_onEnd = g_onPathEnd = g_onAlarm = nullptr;
    }
    void TearDown() override {
        // The hooks capture locals of the test body by reference, and those are gone by now.
        g_onBegin = g_onStep = g_onEnd = g_onPathEnd = g_onAlarm = nullptr;
        // Frees the requests a test leaves in the list, such as the running one in the delivery
        // test.
        Async_FreeRequests();
        DsPools_DestroyAll();
        g_CompiledCodeMode = savedCompiled;
    }
    // An object with the given events (a child of `parent` when given, inheriting its events).
    int32_t MakeObject(std::initializer_list<Code> codes, int32_t parent = -1) {
        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        // The codes may come in any order. A code is matched to its event type and subtype through
        // kEvents.
        for (Code code : codes)
            for (const EventSpec& e : kEvents)
                if (e.code == code) Object_AddEvent(object, e.type, e.subtype, new CCode(code));
        // The object's own events are added first and the parent is linked next, since inheriting
        // reads the parent. The parent must therefore have been made, with its own events, before
        // the child.
        if (parent >= 0) {
            object->parentIndex = parent;
            object->parent = Object_Find(parent);
            object->parent->children.Insert(index, object);
            Object_InheritEvents(object);
        }
        // The passes work from lists of the objects that have an event, inherited ones included.
        // They are rebuilt here, once the events of the new object are complete.
        CreateObjectLists();
        return index;
    }
    CInstance* Place(int32_t object, float x = 100, float y = 100) { return room->CreateInstance(x, y, object); }

    // Declared before the room, so the variable tables are set up first and outlive it.
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCodeNames, 2, 1};  // rooms 0 and 1, the second running
    bool savedCompiled = true;
    CRoom* room = nullptr;
};

TEST_F(Step, PhasesRunInTheirOrder) {
    // The events are listed out of order, so the order in the log can come only from the step.
    const int32_t object = MakeObject({END, STEP, ALARM0, BEGIN});
    CInstance* a = Place(object);
    // One count is left, so the alarm reaches zero in the very first step.
    a->alarms[0] = 1;
    DoAStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{Tag("Begin", a), Tag("Alarm0", a), Tag("Step", a), Tag("End", a)}));
}

// Each step moves the timeline of every instance that runs one by its speed; a stopped timeline
// stays where it is.
TEST_F(Step, RunningTimelinesAdvanceEachStep) {
    const int32_t object = MakeObject({STEP});
    const int32_t timeline = TimeLine_Add();
    TimeLine_Get(timeline)->AddMoment(50, 0);  // far ahead: nothing runs
    CInstance* running = Place(object);
    CInstance* stopped = Place(object);
    for (CInstance* i : {running, stopped}) {
        InstancePathTimeline* t = i->PathTimeline();
        t->timelineIndex = timeline;
        t->timelinePosition = 2.0f;
        t->timelineSpeed = 1.5f;
    }
    // The two instances differ in this flag alone: both have the timeline, a position and a speed.
    running->instanceFlags |= IFLAG_TIMELINE_RUNNING;
    DoAStep();
    DoAStep();
    // 2.0 plus two steps of 1.5 is 5.0. These values are exact in float, so a plain comparison
    // will do.
    EXPECT_EQ(running->PathTimeline()->timelinePosition, 5.0f);
    EXPECT_EQ(stopped->PathTimeline()->timelinePosition, 2.0f);
    TimeLine_Delete(timeline);
}

TEST_F(Step, AlarmsCountDownAndFireAtZero) {
    const int32_t withAlarm = MakeObject({ALARM0});
    const int32_t without = MakeObject({STEP});
    // Start value -> the step in which it fires (0: never).
    const struct {
        // A start of 3 reaches zero in step 3 and fires there. A start of 0 drops to -1 without
        // firing, and negative values stay as they are, so -5 remains -5.
        int32_t start, firesAt, after;
    } cases[] = {{3, 3, -1}, {1, 1, -1}, {0, 0, -1}, {-1, 0, -1}, {-5, 0, -5}};
    std::vector<CInstance*> instances;
    for (const auto& c : cases) {
        instances.push_back(Place(withAlarm));
        instances.back()->alarms[0] = c.start;
    }
    CInstance* plain = Place(without);
    plain->alarms[0] = 2;
    std::vector<std::vector<std::string>> perStep;
    // Four steps are one more than the longest start value, which shows that an alarm does not
    // fire a second time.
    for (int step = 1; step <= 4; ++step) {
        g_log.clear();
        DoAStep();
        perStep.push_back(g_log);
    }
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].start);
        for (int step = 1; step <= 4; ++step) {
            const auto& log = perStep[step - 1];
            // The instances share one log, so each is looked up by its own tag. With firesAt 0 no
            // step matches, and the tag must be missing from all four.
            const bool fired = std::find(log.begin(), log.end(), Tag("Alarm0", instances[k])) != log.end();
            EXPECT_EQ(fired, step == cases[k].firesAt) << "step " << step;
        }
        EXPECT_EQ(instances[k]->alarms[0], cases[k].after);
    }
    EXPECT_EQ(plain->alarms[0], 2);  // no alarm event: the counter is left alone
}

TEST_F(Step, InstanceMadeDuringStepWaitsForTheNextStepPass) {
    const int32_t spawner = MakeObject({STEP});
    const int32_t spawned = MakeObject({STEP, END});  // a higher index: the same pass would reach it
    CInstance* s = Place(spawner);
    CInstance* made = nullptr;
    // The check on made keeps it to one new instance, as the hook runs again for the spawner in
    // the second step.
    g_onStep = [&](CInstance* self) {
        if (self == s && !made) made = Command_InstanceCreateDepth(spawned, 0, 0, 0, nullptr, nullptr);
    };
    DoAStep();
    ASSERT_NE(made, nullptr);
    // The End Step pass started after it was made.
    EXPECT_EQ(g_log, (std::vector<std::string>{Tag("Step", s), Tag("End", made)}));
    g_log.clear();
    DoAStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{Tag("Step", s), Tag("Step", made), Tag("End", made)}));
}

TEST_F(Step, DestroyedInstanceIsSweptAfterThePhase) {
    const int32_t object = MakeObject({STEP, END});
    CInstance* doomed = Place(object);
    CInstance* keeper = Place(object);
    // Kept because the sweep takes the instance away, after which the pointer must not be read.
    const int32_t doomedId = doomed->id;
    int32_t countAtEnd = -1;
    g_onStep = [&](CInstance* self) {
        if (self == doomed) Command_InstanceDestroy(self);
    };
    // Counts the active instances from inside the End Step. The start value of -1 would remain if
    // that event never ran.
    g_onEnd = [&](CInstance*) { countAtEnd = room->active.Count(); };
    DoAStep();
    EXPECT_EQ(countAtEnd, 1);  // gone before the End Step
    EXPECT_EQ(CInstance_FindById(doomedId), nullptr);
    EXPECT_EQ(room->active.Head(), keeper);
    EXPECT_EQ(g_log.back(), Tag("End", keeper));
}

TEST_F(Step, RoomChangeInBeginStepStopsAfterThatPhase) {
    const int32_t object = MakeObject({BEGIN, ALARM0, STEP, END});
    CInstance* first = Place(object);
    CInstance* second = Place(object);
    // With an alarm due and a speed set, each later phase would leave a mark: alarm 0 would change
    // and x would become 104.
    for (CInstance* i : {first, second}) {
        i->alarms[0] = 1;
        i->hspeed = 4;
    }
    g_onBegin = [&](CInstance* self) {
        // Deactivation moves the instance to the room's deactivated list at the flush, so finding
        // it there proves that the flush ran.
        self->Deactivate();
        Command_RoomGoto(0);
    };
    DoAStep();
    EXPECT_EQ(g_PendingRoom, 0);
    // The pending change gates the rest of the Begin Step too.
    EXPECT_EQ(g_log, std::vector<std::string>{Tag("Begin", first)});
    // The flush after the Begin Step still ran; nothing later did.
    EXPECT_EQ(room->deactivated.Count(), 1);
    EXPECT_EQ(room->deactivated.Head(), first);
    EXPECT_EQ(second->alarms[0], 1);
    EXPECT_EQ(second->x, 100.0f);
}

TEST_F(Step, PassesGoObjectByObjectInAscendingIndex) {
    const int32_t o0 = MakeObject({STEP});
    const int32_t o1 = MakeObject({STEP});
    const int32_t o2 = MakeObject({STEP});
    // Placed in an order unlike that of the objects. Between objects the index decides, and within
    // one object the order of placing does, so a1 comes before a2.
    CInstance* c = Place(o2);
    CInstance* a1 = Place(o0);
    CInstance* b = Place(o1);
    CInstance* a2 = Place(o0);
    DoAStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{Tag("Step", a1), Tag("Step", a2), Tag("Step", b), Tag("Step", c)}));
}

TEST_F(Step, InheritedStepRunsOncePerInstance) {
    const int32_t parent = MakeObject({STEP});
    const int32_t child = MakeObject({}, parent);
    const int32_t grandchild = MakeObject({}, child);
    // The youngest generation is placed first, yet the log follows the object indices: parent,
    // child, grandchild. A pass over the parent that also took in its descendants would log them
    // more than once.
    CInstance* g = Place(grandchild);
    CInstance* p = Place(parent);
    CInstance* c = Place(child);
    DoAStep();
    EXPECT_EQ(g_log, (std::vector<std::string>{Tag("Step", p), Tag("Step", c), Tag("Step", g)}));
}

// What the first instance's Step does to the pass over the rest of its object's instances: the
// pass keeps the object's event and its instance order between changes, and must see each one.
TEST_F(Step, ChangesMadeByAStepEventReachTheRestOfThePass) {
    struct Case {
        const char* name;
        // Run once, from inside the first instance's Step, while the pass is under way.
        std::function<void(CInstance* first, CInstance* second, int32_t other)> act;
        // Called after the pass, so that the tags carry the object index each instance has by
        // then. The instance that changed object is expected under its new index.
        std::function<std::vector<std::string>(CInstance* first, CInstance* second, CInstance* third)> expected;
    };
    const Case cases[] = {
        {"second destroyed", [](CInstance*, CInstance* second, int32_t) { Command_InstanceDestroy(second); },
         [](CInstance* f, CInstance*, CInstance* t) { return std::vector{Tag("Step", f), Tag("Step", t)}; }},
        {"second deactivated", [](CInstance*, CInstance* second, int32_t) { second->Deactivate(); },
         [](CInstance* f, CInstance*, CInstance* t) { return std::vector{Tag("Step", f), Tag("Step", t)}; }},
        {"Step event replaced",
         [](CInstance* first, CInstance*, int32_t) {
             // The new code logs as "End", so the tags of the second and third instance tell which
             // code the pass ran for them.
             Object_AddEvent(Object_Find(first->objectIndex), EVENT_STEP, STEP_NORMAL, new CCode(END));
         },
         [](CInstance* f, CInstance* s, CInstance* t) {
             return std::vector{Tag("Step", f), Tag("End", s), Tag("End", t)};
         }},
        {"second changes object", [](CInstance*, CInstance* second, int32_t other) { second->ChangeObject(other); },
         [](CInstance* f, CInstance* s, CInstance* t) {
             // The second instance keeps its place in the pass, ahead of the third, but runs the
             // Step of its new object, and runs it once.
             return std::vector{Tag("Step", f), Tag("Outside", s), Tag("Step", t)};
         }},
        {"a new instance of the object",
         [](CInstance* first, CInstance*, int32_t) {
             // The new instance has a Step event as well. The expected list has no entry for it,
             // so its stepping in this pass would fail the case.
             Command_InstanceCreateDepth(first->objectIndex, 0, 0, 0, nullptr, nullptr);
         },
         [](CInstance* f, CInstance* s, CInstance* t) {
             return std::vector{Tag("Step", f), Tag("Step", s), Tag("Step", t)};
         }},
        {"the current room gone", [](CInstance*, CInstance*, int32_t) { g_CurrentRoom = nullptr; },
         [](CInstance* f, CInstance*, CInstance*) { return std::vector{Tag("Step", f)}; }},
        {"first destroyed and a new one made",
         [](CInstance* first, CInstance*, int32_t) {
             // A destroyed instance is just marked until the sweep, so its objectIndex can still
             // be read on the next line. The pass must go on to the second and third and leave out
             // the new one.
             Command_InstanceDestroy(first);
             Command_InstanceCreateDepth(first->objectIndex, 0, 0, 0, nullptr, nullptr);
         },
         [](CInstance* f, CInstance* s, CInstance* t) {
             return std::vector{Tag("Step", f), Tag("Step", s), Tag("Step", t)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t object = MakeObject({STEP});
        const int32_t other = MakeObject({});
        // The changed-to object's Step logs as "Outside".
        Object_AddEvent(Object_Find(other), EVENT_STEP, STEP_NORMAL, new CCode(OUTSIDE));
        // The Step event was added after MakeObject had built the lists, so they are built again.
        CreateObjectLists();
        CInstance* first = Place(object);
        CInstance* second = Place(object);
        CInstance* third = Place(object);
        bool acted = false;
        g_onStep = [&](CInstance* self) {
            // Instances of earlier cases run this hook too and must not set off the change.
            if (self != first || acted) return;
            acted = true;
            c.act(first, second, other);
        };
        g_log.clear();
        // One pass is called directly and not a whole step. Nothing is swept in between, so the
        // tags of destroyed instances can still be made afterwards.
        HandleStep(STEP_NORMAL);
        // One case clears the current room, and the next case needs it again.
        g_CurrentRoom = room;
        // Instances of the earlier cases (lower ids) stay in the room and step too.
        std::erase_if(g_log, [&](const std::string& entry) {
            // The number after '#' is the id. An instance made by the case has a higher id than
            // the first and stays in the log, so a Step of its own would be noticed.
            return std::stoi(entry.substr(entry.find('#') + 1)) < first->id;
        });
        EXPECT_EQ(g_log, c.expected(first, second, third));
        // The hook refers to variables of this round of the loop, which end here.
        g_onStep = nullptr;
    }
}

// What the first instance's alarm event does reaches the rest of the alarm pass, twice over: with
// the object's instances walked for the first time and again from what an earlier pass took.
TEST_F(Step, ChangesMadeByAnAlarmEventReachTheRestOfTheAlarmPass) {
    struct Case {
        const char* name;
        std::function<void(CInstance* first, CInstance* second)> act;
        std::vector<int> fired;  // which of the three fired after the first (1-based)
    };
    // The second instance is ruled out in several ways: destroyed, deactivated, marked dead by its
    // flag alone, or given a new count. The pass has to look at each instance's state just before
    // its turn.
    const Case cases[] = {
        {"nothing", [](CInstance*, CInstance*) {}, {2, 3}},
        {"second destroyed", [](CInstance*, CInstance* second) { Command_InstanceDestroy(second); }, {3}},
        {"second deactivated", [](CInstance*, CInstance* second) { second->Deactivate(); }, {3}},
        {"second marked dead by a flag write", [](CInstance*, CInstance* second) { second->instanceFlags |= IFLAG_DEAD; },
         {3}},
        {"second's alarm set again", [](CInstance*, CInstance* second) { second->alarms[0] = 5; }, {3}},
        {"a new instance of the object, its alarm due",
         [](CInstance* first, CInstance*) {
             // The alarm is due at once, so the new instance would fire if the pass reached it.
             Command_InstanceCreateDepth(first->objectIndex, 0, 0, 0, nullptr, nullptr)->alarms[0] = 1;
         },
         {2, 3}},
        {"first destroyed and a new one made",
         [](CInstance* first, CInstance*) {
             Command_InstanceDestroy(first);
             Command_InstanceCreateDepth(first->objectIndex, 0, 0, 0, nullptr, nullptr)->alarms[0] = 1;
         },
         {2, 3}},
    };
    for (bool walkedBefore : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (walkedBefore ? ", walked before" : ""));
            const int32_t object = MakeObject({ALARM0});
            CInstance* i[3];
            for (CInstance*& instance : i) instance = Place(object);
            if (walkedBefore) HandleAlarm();  // alarms off (-1): nothing fires, the pass takes its order
            // Set after the earlier pass, which would otherwise have used up the alarms.
            for (CInstance* instance : i) instance->alarms[0] = 1;
            bool acted = false;
            g_onAlarm = [&](CInstance* self) {
                if (self != i[0] || acted) return;
                acted = true;
                c.act(i[0], i[1]);
            };
            g_log.clear();
            HandleAlarm();
            g_onAlarm = nullptr;
            // The instances of the earlier cases keep their alarms off.
            ASSERT_TRUE(std::all_of(g_log.begin(), g_log.end(), [&](const std::string& entry) {
                return entry.find(":" + std::to_string(object) + "#") != std::string::npos;
            }));
            std::vector<int> fired;
            ASSERT_FALSE(g_log.empty());
            EXPECT_EQ(g_log[0], Tag("Alarm0", i[0]));
            // The first entry has been checked already. A tag of a newly made instance matches
            // none of the three and is caught by the size check below.
            for (size_t k = 1; k < g_log.size(); ++k)
                for (int n = 0; n < 3; ++n)
                    if (g_log[k] == Tag("Alarm0", i[n])) fired.push_back(n + 1);
            EXPECT_EQ(fired, c.fired);
            EXPECT_EQ(g_log.size(), c.fired.size() + 1);  // no instance made during the pass fired
            // Done after the last use of the three pointers, as the sweep removes destroyed
            // instances. Then the remaining alarms go off, including one on an instance made
            // during the pass that is still waiting at 1 and would fire in the next case.
            room->RemoveDeadInstances(false);
            for (CInstance* instance = room->active.Head(); instance; instance = instance->roomNext)
                instance->alarms[0] = -1;
        }
    }
}

TEST_F(Step, MotionThenRoomBoundaryEvents) {
    const int32_t object = MakeObject({OUTSIDE, INTERSECT});
    CInstance* i = Place(object, 630, 50);
    i->hspeed = 8;
    i->imageSpeed = 0.5f;
    // hspeed per step -> expected events after the move (room width 640).
    const struct {
        // Each x follows from the one before: 630 + 8 = 638, then 646, 654, 634 and 654. Coming
        // back inside at 634 is what lets Outside Room fire a second time.
        float hspeed, x;
        std::vector<std::string> events;
    } steps[] = {
        {8, 638, {}},
        {8, 646, {Tag("Outside", i), Tag("Intersect", i)}},
        {8, 654, {Tag("Intersect", i)}},  // Outside Room fires once per exit
        {-20, 634, {}},
        {20, 654, {Tag("Outside", i), Tag("Intersect", i)}},
    };
    float previous = i->x;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.x);
        g_log.clear();
        i->hspeed = s.hspeed;
        DoAStep();
        // The previous position is the one held before this step's move.
        EXPECT_EQ(i->xprevious, previous);
        EXPECT_EQ(i->x, s.x);
        EXPECT_EQ(g_log, s.events);
        previous = i->x;
    }
    // No sprite: the image index runs on without wrapping.
    EXPECT_FLOAT_EQ(i->imageIndex, 2.5f);
}

TEST_F(Step, FrictionAndGravityApplyBeforeTheMove) {
    const int32_t object = MakeObject({});
    CInstance* i = Place(object, 0, 0);
    i->SetHSpeed(5);
    i->friction = 1;
    i->gravity = 2;
    i->gravityDirection = 270;  // down
    // Friction takes the speed from 5 to 4, then gravity adds 2 downwards, so the move is (4, 2).
    // Moving first would give (5, 0), and gravity before friction would shorten the slanted speed
    // and leave x a little above 4.
    DoAStep();
    EXPECT_FLOAT_EQ(i->x, 4.0f);
    EXPECT_FLOAT_EQ(i->y, 2.0f);
}

TEST_F(Step, AsyncResultsAreDeliveredAndTheirMapsFreed) {
    const int32_t object = MakeObject({ASYNC62});
    CInstance* i = Place(object);
    const int32_t maps[] = {DsMap_CreateWithPairs(0), DsMap_CreateWithPairs(0), DsMap_CreateWithPairs(0)};
    Async_PostEvent(OTHER_ASYNC_PROGRESS, maps[0]);
    Async_PostEvent(65, maps[1]);  // never delivered
    Async_PostEvent(OTHER_ASYNC_PROGRESS, maps[2]);
    // A request just started (status 1) is left alone.
    auto* running = new HTTP_REQ_CONTEXT;
    // The list owns the request from here on, so the test does not delete it.
    Async_AddRequest(running);
    DoAStep();
    // Results arrive in the order they were posted, and the one with subtype 65 leaves no gap.
    EXPECT_EQ(g_log, (std::vector<std::string>{Tag("Async62", i) + " map=" + std::to_string(maps[0]),
                                               Tag("Async62", i) + " map=" + std::to_string(maps[2])}));
    // The map that went undelivered is freed along with the other two.
    for (const int32_t map : maps) EXPECT_EQ(DsMap_Get(map), nullptr) << map;
    EXPECT_EQ(g_AsyncLoadMap, -1);
    EXPECT_EQ(Async_RequestCount(), 1);

    // Delivered even while a room change waits.
    g_log.clear();
    // The test makes no map with this id. The event runs all the same and logs the number.
    Async_PostEvent(OTHER_ASYNC_PROGRESS, 11);
    g_PendingRoom = 0;
    HandleAsyncEvents();
    EXPECT_EQ(g_log, std::vector<std::string>{Tag("Async62", i) + " map=11"});
}

TEST_F(Step, ProgressOfARunningRequestGoesOutAsAMap) {
    const int32_t object = MakeObject({ASYNC62});
    CInstance* i = Place(object);
    auto* request = new HTTP_REQ_CONTEXT;
    request->url = "http://example.invalid/a";
    request->requestId = 3;
    request->status = HTTP_STATUS_IN_PROGRESS;
    request->received = 10;
    request->contentLength = 100;
    // Returns the event subtype for a finished request. While the request is in progress the
    // progress event goes out instead.
    request->process = [](HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; };
    Async_AddRequest(request);
    HandleAsyncEvents();
    ASSERT_EQ(g_log.size(), 1u);
    const std::string prefix = Tag("Async62", i) + " map=";
    // Checked before the number is read, because std::stoi would throw on other text.
    ASSERT_EQ(g_log[0].compare(0, prefix.size(), prefix), 0) << g_log[0];
    const int32_t map = std::stoi(g_log[0].substr(prefix.size()));
    // The order inside the map is not part of the test, so the fields are sorted before comparing.
    std::sort(g_asyncFields.begin(), g_asyncFields.end());
    EXPECT_EQ(g_asyncFields, (std::vector<std::string>{"contentLength=100", "id=3", "sizeDownloaded=10", "status=1",
                                                       "url=http://example.invalid/a"}));
    EXPECT_EQ(DsMap_Get(map), nullptr) << "destroyed after the event";
    EXPECT_EQ(Async_RequestCount(), 1);  // still running

    // Finished: its process callback's subtype below 60 delivers nothing; cleanup runs.
    static bool s_cleaned = false;
    // Static so that the cleanup lambda, stored as a plain callback, needs no capture. It is reset
    // because a static keeps its value when the test is repeated in one process.
    s_cleaned = false;
    request->cleanup = [](HTTP_REQ_CONTEXT*) { s_cleaned = true; };
    request->status = HTTP_STATUS_FINISHED;
    g_log.clear();
    // This pass drops the request from the list, so the pointer is not used again.
    HandleAsyncEvents();
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(s_cleaned);
    EXPECT_EQ(Async_RequestCount(), 0);
}

TEST_F(Step, ObjectChangeMovesTheInstanceAtTheFlush) {
    const int32_t a = MakeObject({STEP});
    const int32_t b = MakeObject({STEP});
    CInstance* i = Place(a);
    i->ChangeObject(b);
    // ChangeObject only queues the move. The flush takes the instance from the list of a to that
    // of b, clears its pending flag and empties the queue.
    UpdateActiveLists();
    EXPECT_EQ(g_PendingObjectChange.count, 0);
    EXPECT_FALSE(i->instanceFlags & IFLAG_PENDING);
    EXPECT_FALSE(Object_Find(a)->directInstances.Contains(i));
    EXPECT_TRUE(Object_Find(b)->directInstances.Contains(i));
    DoAStep();
    // Both objects have a Step, so a single entry shows that the instance is not left in both
    // lists.
    EXPECT_EQ(g_log, std::vector<std::string>{Tag("Step", i)});
}

// A path 10 pixels long, followed at 15 pixels a step from where the instance stands and begun
// again at its end (end action 1): it ends in every step, half way along the next round.
int32_t ShortLoopPath() {
    const int32_t path = Path_Create();
    CPath* p = Path_Get(path);
    // Left open, so the length is the 10 pixels between the two points. Closing it would add the
    // way back.
    p->SetClosed(false);
    p->AddPoint(0, 0, 100);
    p->AddPoint(10, 0, 100);
    return path;
}

TEST_F(Step, InstanceMadeInTheMotionPhaseMovesButGetsNoPathEndThere) {
    const int32_t object = MakeObject({PATHEND});
    const int32_t path = ShortLoopPath();
    CInstance* walker = Place(object, 0, 0);
    Instance_StartPath(walker, path, 15, 1, 0, true, 1);
    CInstance* made = nullptr;
    g_onPathEnd = [&](CInstance* self) {
        // The new instance has the same event and reaches this hook in the second step, so it is
        // turned away here.
        if (self != walker || made) return;
        made = Command_InstanceCreateDepth(object, 100, 100, 0, nullptr, nullptr);
        Instance_StartPath(made, path, 15, 1, 0, true, 1);
    };
    DoAStep();
    ASSERT_NE(made, nullptr);
    // Both half way along their round; the new one joined the tail of the list and moved in
    // the same phase.
    EXPECT_GE(walker->x, 5.0f);
    EXPECT_GE(made->x, 105.0f);
    EXPECT_EQ(g_log, std::vector<std::string>{Tag("PathEnd", walker)});
    g_log.clear();
    DoAStep();
    // In the next step the new instance is there from the start of the phase, so both path ends
    // are reported.
    EXPECT_EQ(g_log, (std::vector<std::string>{Tag("PathEnd", walker), Tag("PathEnd", made)}));
    Path_Delete(path);
}

TEST_F(Step, PhysicsWorldReplacesMotionAndCollisions) {
    const int32_t object = MakeObject({});
    CInstance* i = Place(object, 10, 10);
    i->hspeed = 4;
    i->gravity = 1;
    room->physicsWorldEnabled = true;
    const std::vector<uint32_t> withWorld = ProfiledSections();
    // With a physics world the instance's own hspeed and gravity have no effect: it stays at 10
    // and vspeed remains 0.
    EXPECT_EQ(i->x, 10.0f);
    EXPECT_EQ(i->y, 10.0f);
    EXPECT_EQ(i->vspeed, 0.0f);
    // The world is freed while the room is still marked as having one, before the second run.
    Physics_FreeRoomWorld(room);

    room->physicsWorldEnabled = false;
    const std::vector<uint32_t> without = ProfiledSections();
    // The same hspeed of 4 now moves the instance from 10 to 14.
    EXPECT_EQ(i->x, 14.0f);
    // Alarms, mouse, Step, motion (with the world's update inside it), other events, (collisions,)
    // particles.
    EXPECT_EQ(withWorld, (std::vector<uint32_t>{8, 9, 4, 5, 6, 10, 11}));
    // Section 6, the world's update, is gone, and section 0, the collisions, appears between the
    // other events and the particles.
    EXPECT_EQ(without, (std::vector<uint32_t>{8, 9, 4, 5, 10, 0, 11}));
}

}  // namespace
