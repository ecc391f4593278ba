// Timelines: the timeline chunk read back from files made by the game-data writer (and refused
// when corrupt), moment insertion, removal and lookups, the table's names after a delete, and
// the per-step pass over a small fake room: speed, looping both ways, moments that move the
// position or delete their own timeline, instances made during the pass, and moments that are
// events or scripts.
#include "world/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "runtime/code.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/world_view.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "support/event_state.h"

namespace {

// What a moment saw when it ran.
struct MomentRun {
    VXObjectBase* self;
    VXObjectBase* other;
    int32_t type, number, object;
    float position;  // the instance's timeline position while the moment ran
    bool script;
};
std::vector<MomentRun> g_runs;
std::function<void(CInstance*)> g_onMoment;  // extra work of the "act" moment

// The casts to CInstance here and in MomentAct hold because every self in these tests comes from
// Runner, which makes real CInstance objects.
void Note(VXObjectBase* self, VXObjectBase* other, bool script) {
    auto* instance = static_cast<CInstance*>(self);
    // The event globals are copied now because the pass puts them back to -1 when it ends. A
    // position of -999 marks an instance without a timeline record, a value no test here sets.
    g_runs.push_back({self, other, g_EventType, g_EventNumber, g_EventObject,
                      instance->pathTimeline ? instance->pathTimeline->timelinePosition : -999.0f, script});
}
void MomentRecord(VXObjectBase* self, VXObjectBase* other) { Note(self, other, false); }
void MomentAct(VXObjectBase* self, VXObjectBase* other) {
    Note(self, other, false);
    // The run is noted before the extra work, so its recorded position is the one the pass handed
    // to the moment, even when the work changes it.
    if (g_onMoment) g_onMoment(static_cast<CInstance*>(self));
}
void ScriptRecord(VXObjectBase* self, VXObjectBase* other, RValue&, int, RValue**) { Note(self, other, true); }

// Code indices: the writer numbers code in the order first added, and the fixture adds these
// first, in this order.
enum Code : int32_t { CODE_RECORD, CODE_ACT, CODE_SCRIPT };
// The order must match the enum above, and the names must match the code names given to the
// writer. The script entry takes five parameters and the moments two, so the pointers are stored
// untyped and each entry has to be called with its own signature.
CompiledScriptEntry g_table[] = {
    {"zsc_Timeline_record", reinterpret_cast<void*>(&MomentRecord), nullptr},
    {"zsc_Timeline_act", reinterpret_cast<void*>(&MomentAct), nullptr},
    {"zsc_Script_scr_record", reinterpret_cast<void*>(&ScriptRecord), nullptr},
};

class FakeRoom final : public IWorldView {
public:
    // Not owned: the fixture's `instances` holds the same pointers and deletes them in TearDown.
    std::vector<CInstance*> active;

    bool HasRoom() const override { return true; }
    // Visits by index and reads the size again each time, because a moment may append an instance
    // while the loop runs. Iterators would dangle after a reallocation. An instance added by a
    // visit is therefore reached in the same walk; nothing here holds it back.
    void ForEachActive(Visit visit, void* user) const override {
        for (size_t i = 0; i < active.size(); ++i) visit(active[i], user);
    }
    void ForEachObjectInstance(int32_t, Visit, void*) const override {}
    void ForEachPending(PendingList, Visit, void*) const override {}
    bool ObjectExists(int32_t) const override { return false; }
    // Objects have no parents in this room, so an object descends only from itself.
    bool ObjectIsOrDescends(int32_t a, int32_t b) const override { return a == b; }
    VXObjectBase* FindInstance(int32_t) const override { return nullptr; }
    uint32_t InstanceFlags(const VXObjectBase* i) const override { return static_cast<const CInstance*>(i)->instanceFlags; }
    int32_t InstanceId(const VXObjectBase* i) const override { return static_cast<const CInstance*>(i)->id; }
    int32_t InstanceObjectIndex(const VXObjectBase* i) const override {
        return static_cast<const CInstance*>(i)->objectIndex;
    }
};

// The tag is four characters plus the terminator, hence the array of 5. The callback returns false
// at the match to end the walk; with no match the result is a default GameDataChunk.
GameDataChunk FindChunk(GameDataView& view, const char (&tag)[5]) {
    GameDataChunk found;
    view.ForEachChunk([&](const GameDataChunk& chunk) {
        if (chunk.tag != GameData_Tag(tag)) return true;
        found = chunk;
        return false;
    });
    return found;
}

// Lists moment times in index order, so one comparison checks count, order and values together.
std::vector<int32_t> Times(const CTimeLine& timeline) {
    std::vector<int32_t> times;
    for (int32_t i = 0; i < timeline.GetMomentCount(); ++i) times.push_back(timeline.GetMomentTime(i));
    return times;
}

class Timelines : public ::testing::Test {
protected:
    void SetUp() override {
        Code_SetCompiledTable(g_table, static_cast<int32_t>(std::size(g_table)));
        World_SetView(&room);
        g_runs.clear();
        g_onMoment = nullptr;
        // Must come before a test adds timelines: a code name first seen there would take an index
        // ahead of the table's, and CODE_RECORD, CODE_ACT and CODE_SCRIPT would no longer match.
        for (const CompiledScriptEntry& entry : g_table) writer.AddCode(entry.name);
    }
    // The tables, the view and the script image are global and outlive the fixture, so each is
    // reset here for the next test. g_onMoment goes too, since it may hold references to locals of
    // the test body.
    void TearDown() override {
        g_onMoment = nullptr;
        World_SetView(nullptr);
        TimeLine_FreeAll();
        Script_Free();
        // Load pointed the scripts at the bytes of `image`, which are freed with the fixture right
        // after this.
        Script_SetFileImage(nullptr, 0);
        for (CInstance* instance : instances) delete instance;
        Code_SetCompiledTable(nullptr, 0);
    }

    // Builds the writer's file and reads its timeline chunk (and its scripts).
    void Load() {
        std::string error;
        auto built = writer.Build(&error);
        ASSERT_TRUE(built) << error;
        // Kept in a member, not a local, because the scripts go on using these bytes after Load
        // returns.
        image = std::move(*built);
        ReadTimelines(true);
        GameDataView view(image.bytes.data(), image.bytes.size());
        const GameDataChunk scripts = FindChunk(view, "SCPT");
        Script_SetFileImage(image.bytes.data(), static_cast<int64_t>(image.bytes.size()));
        Script_Init();
        ASSERT_TRUE(Script_Load(image.bytes.data() + scripts.payloadOffset, scripts.size));
        for (int32_t i = 0; i < Script_GetCount(); ++i) ASSERT_TRUE(Script_GetByIndex(i)->Prepare());
    }
    // Reads the TMLN chunk of `image`; returns the view's error.
    std::string ReadTimelines(bool expectOk) {
        GameDataView view(image.bytes.data(), image.bytes.size());
        const GameDataChunk chunk = FindChunk(view, "TMLN");
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. This checks
        // that the container still parses, so a later failure comes from the timeline chunk
        // itself.
        EXPECT_TRUE(view.Ok()) << view.Error();
        const bool ok = TimeLine_Load(view, chunk);
        EXPECT_EQ(ok, expectOk) << view.Error();
        // Failure has to show both in the return value and in the view's state; one without the
        // other fails here.
        EXPECT_EQ(ok, view.Ok());
        return view.Error();
    }

    // An instance on the room's active list running `timeline`.
    CInstance* Runner(int32_t timeline, float position = 0.0f, float speed = 1.0f, uint32_t flags = 0) {
        // The third argument grows with the number made, 100001 for the first and 100002 for the
        // second, so no two instances of a test share it.
        auto* instance = new CInstance(0, 0, 100001 + static_cast<int32_t>(instances.size()), 0, false);
        instances.push_back(instance);
        // The running flag is set whatever `flags` holds. A test that wants an instance at rest
        // has to clear it afterwards.
        instance->instanceFlags |= IFLAG_TIMELINE_RUNNING | flags;
        InstancePathTimeline* record = instance->PathTimeline();
        record->timelineIndex = timeline;
        record->timelinePosition = position;
        record->timelineSpeed = speed;
        // Appending keeps the visiting order equal to the order of creation, which the tests with
        // two instances rely on.
        room.active.push_back(instance);
        return instance;
    }
    static std::vector<int32_t> RunTimes() {
        std::vector<int32_t> times;
        for (const MomentRun& run : g_runs) times.push_back(run.number);
        return times;
    }

    testsupport::EventStateScope eventState;
    gamedata::GameDataWriter writer;
    gamedata::GameDataImage image;
    FakeRoom room;
    std::vector<CInstance*> instances;
};

// ---- Loading -------------------------------------------------------------------------------------

TEST_F(Timelines, ChunkReadsBackWhatTheWriterWrote) {
    // Three places in the table: one with moments, a hole, and one without moments. The hole still
    // takes index 1, so the count is 3 and tl_empty is at 2.
    writer.AddTimeline({"tl_walk", {{0, "zsc_Timeline_record"}, {5, "zsc_Timeline_act"}, {10, ""}}});
    writer.AddTimelineHole();
    writer.AddTimeline({"tl_empty", {}});
    Load();

    ASSERT_EQ(TimeLine_Count(), 3);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_EQ(TimeLine_Get(1), nullptr);
    EXPECT_STREQ(TimeLine_GetName(0), "tl_walk");
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(2), "tl_empty");
    // Index 3 is one past the end and reads the same as the hole.
    EXPECT_STREQ(TimeLine_GetName(3), "<undefined>");
    EXPECT_EQ(TimeLine_FindByName("tl_empty"), 2);
    // A prefix of tl_walk: the lookup has to compare the whole name.
    EXPECT_EQ(TimeLine_FindByName("tl_wal"), -1);

    const CTimeLine* walk = TimeLine_Get(0);
    EXPECT_EQ(Times(*walk), (std::vector<int32_t>{0, 5, 10}));
    const CEvent* first = Moment_Event(walk->GetMomentEvent(0));
    const CEvent* second = Moment_Event(walk->GetMomentEvent(1));
    ASSERT_TRUE(first && first->code && second && second->code);
    EXPECT_EQ(first->code->index, CODE_RECORD);
    EXPECT_EQ(second->code->index, CODE_ACT);
    EXPECT_EQ(walk->GetMomentEvent(2), 0u);  // a moment without code has no action
    EXPECT_EQ(TimeLine_Get(2)->GetMomentCount(), 0);

    // Preparation leaves the current-event record at the last moment of the last timeline
    // with moments.
    EXPECT_TRUE(TimeLine_Prepare());
    EXPECT_EQ(g_EventType, EVENT_TYPE_TIMELINE);
    // The moment at 10 has no action, yet its number is the one left behind, so preparation goes
    // over moments without code as well.
    EXPECT_EQ(g_EventNumber, 10);

    // A loaded moment performs its event.
    CInstance* self = Runner(0);
    // The last argument is a moment's index, not its time: index 1 is the moment at step 5.
    TimeLine_PerformMoment(self, self, 0, 1);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].number, 5);
}

TEST_F(Timelines, CorruptChunkFailsCleanlyAndLeavesNoTable) {
    writer.AddTimeline({"tl_a", {{0, "zsc_Timeline_record"}, {5, "zsc_Timeline_record"}}});
    std::string error;
    auto built = writer.Build(&error);
    ASSERT_TRUE(built) << error;
    const gamedata::GameDataImage good = *built;
    const uint32_t size = static_cast<uint32_t>(good.bytes.size());
    // The offsets patched below follow this layout: the payload starts with the count and then the
    // record offsets. A record holds the name offset, the moment count, and from byte 8 a time and
    // an action list offset for each moment. So +12 is the first moment's list and +16 the second
    // moment's time.
    const uint32_t payload = good.Chunk("TMLN")->payloadOffset;
    const uint32_t record = good.Label("TMLN/0");
    const uint32_t actions = good.U32(record + 12);
    // Zero would mean a moment without an action, and the "first action offset" case would then
    // patch bytes near the start of the file.
    ASSERT_NE(actions, 0u);

    // The two counts are chosen to wrap: 0x40000000 entries of 4 bytes and 0x20000000 entries of 8
    // bytes both come to 2^32, which is 0 in 32 bits, so a bound check on a 32-bit product would
    // let them pass. The offsets lie past the end or leave too few bytes before it. The time -5
    // comes after a moment at 0.
    const struct {
        const char* what;
        uint32_t offset, value;
    } cases[] = {
        {"timeline count", payload, 0x40000000u},
        {"record offset", payload + 4, size + 16},
        {"name offset", record, size - 1},  // a text that never ends inside the image
        {"moment count", record + 4, 0x20000000u},
        {"action list offset", record + 12, size - 2},
        {"first action offset", actions + 4, size - 8},
        {"moment times out of order", record + 16, static_cast<uint32_t>(-5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A good table first: a failed read must not leave half of a new one.
        image = good;
        ReadTimelines(true);
        ASSERT_EQ(TimeLine_Count(), 1);

        image = good;
        image.PutU32(c.offset, c.value);
        // With a zero as the last byte, a name at size - 1 would be a valid empty text. Any other
        // byte leaves it without an end.
        if (std::string(c.what) == "name offset") image.bytes.back() = 'x';
        const std::string message = ReadTimelines(false);
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the chunk's tag.
        EXPECT_EQ(message.rfind("TMLN", 0), 0u) << message;
        EXPECT_EQ(TimeLine_Count(), 0);
        EXPECT_EQ(TimeLine_Get(0), nullptr);
    }
}

// ---- Moments -------------------------------------------------------------------------------------

TEST_F(Timelines, MomentsStayInTimeOrderAndKeepTheirActions) {
    CTimeLine timeline;
    timeline.AddMoment(30, 3);
    timeline.AddMoment(10, 1);
    timeline.AddMoment(20, 2);
    timeline.AddMoment(20, 9);  // the step has a moment already: unchanged
    EXPECT_EQ(Times(timeline), (std::vector<int32_t>{10, 20, 30}));
    // The actions were numbered so that the moment at 10 has 1, at 20 has 2 and at 30 has 3; in
    // sorted order index i holds i + 1. A 9 at index 1 would mean that the second add at 20 had
    // replaced the first.
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Moment_IsScript(timeline.GetMomentEvent(i)));
        EXPECT_EQ(Moment_ScriptIndex(timeline.GetMomentEvent(i)), i + 1);
    }
    // Out-of-range moments read as nothing.
    for (int32_t i : {-1, 3, 1000}) {
        // Time 0 is also a legal moment time, so a caller can't tell a missing moment from the
        // time alone and has to compare the index with the count.
        EXPECT_EQ(timeline.GetMomentEvent(i), 0u);
        EXPECT_EQ(timeline.GetMomentTime(i), 0);
    }

    // Removing 10 removes that moment; 20 and 30 move down with their actions, and step 10 can
    // be added again.
    timeline.DeleteMoment(15);  // no moment there: nothing changes
    timeline.DeleteMoment(10);
    EXPECT_EQ(Times(timeline), (std::vector<int32_t>{20, 30}));
    EXPECT_EQ(Moment_ScriptIndex(timeline.GetMomentEvent(0)), 2);
    EXPECT_EQ(Moment_ScriptIndex(timeline.GetMomentEvent(1)), 3);
    // Index 2 held script 3 before the removal; it must now read as nothing, not as the old
    // action.
    EXPECT_EQ(timeline.GetMomentEvent(2), 0u);
    // Uses action 7 instead of the earlier 1, so an action left over from the deleted moment would
    // show.
    timeline.AddMoment(10, 7);
    EXPECT_EQ(Times(timeline), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(Moment_ScriptIndex(timeline.GetMomentEvent(0)), 7);
    timeline.DeleteMoment(10);

    // Script entries are never deleted as events (the sanitizer build checks this).
    timeline.Clear();
    EXPECT_EQ(timeline.GetMomentCount(), 0);
    timeline.DeleteMoment(20);
    EXPECT_EQ(timeline.GetMomentCount(), 0);
}

TEST_F(Timelines, PositionLookups) {
    // Without moments the two searches return their "none" results: the count, here 0, for at or
    // after, and -1 for at or before.
    CTimeLine empty;
    EXPECT_EQ(empty.FindMomentAtOrAfter(3.0), 0);
    EXPECT_EQ(empty.FindMomentAtOrBefore(3.0), -1);
    EXPECT_EQ(empty.FindMoment(0), -1);

    CTimeLine timeline;
    for (int32_t t : {0, 5, 10}) timeline.AddMoment(t, 0);
    // The results are moment indices, not times. Position 4.999 lies between the moments at 0 and
    // 5 and gives 1 and 0; exactly 5.0 gives 1 both ways. Past the last moment the first search
    // returns the count, 3; before the first moment the second returns -1.
    const struct {
        double position;
        int32_t atOrAfter, atOrBefore;
    } cases[] = {
        {-1.0, 0, -1}, {0.0, 0, 0}, {0.5, 1, 0}, {4.999, 1, 0}, {5.0, 1, 1},
        {9.5, 2, 1},   {10.0, 2, 2}, {10.25, 3, 2}, {1e9, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(timeline.FindMomentAtOrAfter(c.position), c.atOrAfter);
        EXPECT_EQ(timeline.FindMomentAtOrBefore(c.position), c.atOrBefore);
    }
    EXPECT_EQ(timeline.FindMoment(5), 1);
    // FindMoment takes only an exact time and doesn't fall back to a neighbour.
    EXPECT_EQ(timeline.FindMoment(6), -1);
}

// ---- The table -----------------------------------------------------------------------------------

TEST_F(Timelines, DeleteKeepsEveryTimelineWithItsName) {
    for (const char* name : {"tl_a", "tl_b", "tl_c", "tl_d"}) writer.AddTimeline({name, {{1, "zsc_Timeline_record"}}});
    Load();
    // The four timelines have equal moments, so only the address shows which is which. The
    // pointers are taken before the delete, which moves the entries down but keeps the objects.
    CTimeLine* third = TimeLine_Get(2);
    CTimeLine* fourth = TimeLine_Get(3);

    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_Get(1), third);
    EXPECT_STREQ(TimeLine_GetName(1), "tl_c");
    EXPECT_EQ(TimeLine_Get(2), fourth);
    EXPECT_STREQ(TimeLine_GetName(2), "tl_d");
    EXPECT_EQ(TimeLine_FindByName("tl_b"), -1);
    EXPECT_EQ(TimeLine_FindByName("tl_d"), 2);

    // A timeline added afterwards gets its own name in its own place.
    const int32_t added = TimeLine_Add();
    EXPECT_EQ(added, 3);
    // The generated name ends in the new index, 3 here, because three timelines were left after
    // the delete.
    EXPECT_STREQ(TimeLine_GetName(added), "__newtimeline3");
    EXPECT_EQ(TimeLine_FindByName("__newtimeline3"), added);
    EXPECT_STREQ(TimeLine_GetName(2), "tl_d");
    EXPECT_EQ(TimeLine_Get(added)->GetMomentCount(), 0);

    // The count is 4 again after the add, so 4 is the first index past the end.
    for (int32_t missing : {-1, 4, 100}) EXPECT_FALSE(TimeLine_Delete(missing));
    EXPECT_EQ(TimeLine_Count(), 4);
}

// ---- The step pass -------------------------------------------------------------------------------

TEST_F(Timelines, SpeedOneLoopsBackToTheStart) {
    writer.AddTimelineHole();  // the moments report timeline 1
    writer.AddTimeline({"tl", {{0, "zsc_Timeline_record"}, {5, "zsc_Timeline_record"}, {10, "zsc_Timeline_record"}}});
    Load();
    CInstance* instance = Runner(1, 0.0f, 1.0f, IFLAG_TIMELINE_LOOP);

    std::vector<std::pair<int32_t, int32_t>> seen;  // {step, moment time}
    // Step n starts at position n - 1 and runs the moments from there up to, but not including, n.
    // So 5 runs in step 6 and 10 in step 11. That step passes the last moment, and step 12 finds
    // the position back at 0, runs the moment there and ends at 1.
    for (int32_t step = 1; step <= 12; ++step) {
        const size_t before = g_runs.size();
        Timelines_Step();
        for (size_t i = before; i < g_runs.size(); ++i) seen.emplace_back(step, g_runs[i].number);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {6, 5}, {11, 10}, {12, 0}}));
    EXPECT_FLOAT_EQ(instance->pathTimeline->timelinePosition, 1.0f);
    for (const MomentRun& run : g_runs) {
        EXPECT_EQ(run.self, instance);
        EXPECT_EQ(run.other, instance);
        EXPECT_EQ(run.type, EVENT_TYPE_TIMELINE);
        EXPECT_EQ(run.object, 1);
    }
    EXPECT_EQ(g_EventType, -1);  // the record is back after the pass
    EXPECT_EQ(g_EventObject, -1);
}

TEST_F(Timelines, WithoutLoopThePositionRunsOn) {
    writer.AddTimeline({"tl", {{0, "zsc_Timeline_record"}, {2, "zsc_Timeline_record"}}});
    Load();
    CInstance* instance = Runner(0);
    for (int i = 0; i < 6; ++i) Timelines_Step();
    EXPECT_EQ(RunTimes(), (std::vector<int32_t>{0, 2}));
    EXPECT_FLOAT_EQ(instance->pathTimeline->timelinePosition, 6.0f);
    // The previous position is where the last step began, one speed behind the current one.
    EXPECT_FLOAT_EQ(instance->pathTimeline->timelinePositionPrevious, 5.0f);
}

TEST_F(Timelines, FastSpeedRunsEveryMomentItPasses) {
    writer.AddTimeline({"tl", {{3, "zsc_Timeline_record"}, {4, "zsc_Timeline_record"}, {5, "zsc_Timeline_record"}}});
    Load();
    // From 3 at speed 2 the step covers 3 up to, but not including, 5. Leaving out the end keeps
    // the moment at 5 from running twice, once in each step.
    CInstance* instance = Runner(0, 3.0f, 2.0f);
    Timelines_Step();
    EXPECT_EQ(RunTimes(), (std::vector<int32_t>{3, 4}));  // 5 is where the next step starts
    EXPECT_FLOAT_EQ(instance->pathTimeline->timelinePosition, 5.0f);
    Timelines_Step();
    EXPECT_EQ(RunTimes(), (std::vector<int32_t>{3, 4, 5}));
}

TEST_F(Timelines, NegativeSpeedRunsMomentsBackwardsAndLoops) {
    writer.AddTimeline({"tl", {{0, "zsc_Timeline_record"}, {5, "zsc_Timeline_record"}, {10, "zsc_Timeline_record"}}});
    Load();
    // Backwards the start counts and the end doesn't: step 1 goes from 10 to 9 and runs 10. Step
    // 11 goes from 0 to -1, which is before the first moment, so the position returns to the last
    // one, 10, and step 12 runs it again.
    CInstance* instance = Runner(0, 10.0f, -1.0f, IFLAG_TIMELINE_LOOP);
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (int32_t step = 1; step <= 12; ++step) {
        const size_t before = g_runs.size();
        Timelines_Step();
        for (size_t i = before; i < g_runs.size(); ++i) seen.emplace_back(step, g_runs[i].number);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{1, 10}, {6, 5}, {11, 0}, {12, 10}}));
    EXPECT_FLOAT_EQ(instance->pathTimeline->timelinePosition, 9.0f);

    // Several moments in one backward step run latest first.
    g_runs.clear();
    // From 10 at speed -7 the step ends at 3, so it runs 10 and 5 but not 0.
    instance->pathTimeline->timelinePosition = 10.0f;
    instance->pathTimeline->timelineSpeed = -7.0f;
    Timelines_Step();
    EXPECT_EQ(RunTimes(), (std::vector<int32_t>{10, 5}));
}

TEST_F(Timelines, MomentThatSetsThePositionKeepsIt) {
    writer.AddTimeline({"tl", {{5, "zsc_Timeline_act"}, {6, "zsc_Timeline_record"}, {100, "zsc_Timeline_record"}}});
    Load();
    // Undisturbed, the step would end at 5 + 2 = 7. The pass must leave the 100 alone, neither
    // writing 7 over it nor adding the speed to it. The moment at 100 doesn't run in this step.
    g_onMoment = [](CInstance* self) { self->pathTimeline->timelinePosition = 100.0f; };
    CInstance* instance = Runner(0, 5.0f, 2.0f);
    Timelines_Step();
    EXPECT_EQ(RunTimes(), (std::vector<int32_t>{5, 6}));  // the range was fixed before the moments
    EXPECT_FLOAT_EQ(instance->pathTimeline->timelinePosition, 100.0f);
    EXPECT_FLOAT_EQ(instance->pathTimeline->timelinePositionPrevious, 5.0f);
    EXPECT_FLOAT_EQ(g_runs[0].position, 5.0f);  // the moment saw the position before the step
}

TEST_F(Timelines, StandingStillRunsSkippedMomentsOnce) {
    writer.AddTimeline({"tl", {{0, "zsc_Timeline_record"}, {5, "zsc_Timeline_record"}, {7, "zsc_Timeline_record"}}});
    Load();
    // With speed 0 the first step covers nothing, so even the moment at 0, right under the
    // position, doesn't run. After the jump to 7 the next step covers the way from the previous
    // position, 0 up to but not including 7. The one after finds no further movement and runs
    // nothing.
    CInstance* instance = Runner(0, 0.0f, 0.0f);
    Timelines_Step();
    EXPECT_TRUE(g_runs.empty());
    instance->pathTimeline->timelinePosition = 7.0f;  // as an assignment from a script would
    Timelines_Step();
    Timelines_Step();
    EXPECT_EQ(RunTimes(), (std::vector<int32_t>{0, 5}));
    EXPECT_FLOAT_EQ(instance->pathTimeline->timelinePosition, 7.0f);
}

TEST_F(Timelines, PassSkipsInstancesThatRunNothing) {
    writer.AddTimeline({"tl", {{0, "zsc_Timeline_record"}}});
    writer.AddTimeline({"tl_empty", {}});
    writer.AddTimelineHole();
    Load();
    // The file has three places, so 7 is past the table, 1 has no moments and 2 is the hole.
    const struct {
        const char* what;
        int32_t timeline;
        uint32_t flags;
        bool running;
    } cases[] = {
        {"not running", 0, 0, false},      {"dead", 0, IFLAG_DEAD, true},
        {"deactivated", 0, IFLAG_DEACTIVATED, true}, {"destroy pending", 0, IFLAG_DESTROY_PENDING, true},
        {"no timeline", -1, 0, true},      {"timeline without moments", 1, 0, true},
        {"empty place", 2, 0, true},       {"past the table", 7, 0, true},
    };
    for (const auto& c : cases) {
        CInstance* instance = Runner(c.timeline, 0.0f, 1.0f, c.flags);
        if (!c.running) instance->instanceFlags &= ~IFLAG_TIMELINE_RUNNING;
    }
    CInstance* bare = Runner(0);
    // The pointer is cleared as well, so that the pass meets a null record and not freed memory.
    delete bare->pathTimeline;  // running, but the record was never made
    bare->pathTimeline = nullptr;

    Timelines_Step();
    EXPECT_TRUE(g_runs.empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Runner was called once for each case, in order and before `bare`, so instances[i]
        // belongs to cases[i]. Speed is 1, so an instance that wasn't skipped would stand at 1.
        EXPECT_FLOAT_EQ(instances[i]->pathTimeline->timelinePosition, 0.0f);
    }
    // The pass may not make the missing record itself.
    EXPECT_EQ(bare->pathTimeline, nullptr);
}

TEST_F(Timelines, InstanceMadeDuringThePassWaitsForTheNextStep) {
    writer.AddTimeline({"tl", {{0, "zsc_Timeline_act"}, {1, "zsc_Timeline_record"}}});
    Load();
    CInstance* first = Runner(0);
    CInstance* made = nullptr;
    // Only the first act makes an instance. The new one runs the same moment in the next step, and
    // without the check it would add a third.
    g_onMoment = [&](CInstance*) {
        if (!made) made = Runner(0);
    };
    Timelines_Step();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].self, first);
    EXPECT_FLOAT_EQ(made->pathTimeline->timelinePosition, 0.0f);
    Timelines_Step();
    // In the second step the first instance runs its moment at 1 and the new one, only now
    // starting, its moment at 0.
    ASSERT_EQ(g_runs.size(), 3u);
    EXPECT_EQ(g_runs[1].self, first);
    EXPECT_EQ(g_runs[1].number, 1);
    EXPECT_EQ(g_runs[2].self, made);
    EXPECT_EQ(g_runs[2].number, 0);
}

TEST_F(Timelines, MomentMayDeleteItsOwnTimeline) {
    writer.AddTimeline({"tl", {{0, "zsc_Timeline_act"}, {1, "zsc_Timeline_record"}}});
    Load();
    // Index 0 exists only for the first call, so a second act, from either instance, would fail
    // this check too.
    g_onMoment = [](CInstance*) { EXPECT_TRUE(TimeLine_Delete(0)); };
    CInstance* deleter = Runner(0, 0.0f, 2.0f, IFLAG_TIMELINE_LOOP);
    CInstance* follower = Runner(0);
    Timelines_Step();
    // The rest of the range names no timeline any more; the follower's timeline is gone too.
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].self, deleter);
    EXPECT_EQ(TimeLine_Count(), 0);
    // The position still moves by the speed, 0 + 2. With the timeline in place, 2 is past the last
    // moment at 1 and would have looped to 0, but there is no last moment left to compare with.
    // The follower, whose timeline was gone before its turn, doesn't move.
    EXPECT_FLOAT_EQ(deleter->pathTimeline->timelinePosition, 2.0f);
    EXPECT_FLOAT_EQ(follower->pathTimeline->timelinePosition, 0.0f);
}

TEST_F(Timelines, NothingRunsWhileARoomChangeIsPending) {
    writer.AddTimeline({"tl", {{0, "zsc_Timeline_record"}}});
    Load();
    CInstance* instance = Runner(0);
    g_PendingRoom = 3;
    Timelines_Step();
    // Calls the moment directly as well, because it has to refuse by itself and not only through
    // the pass.
    TimeLine_PerformMoment(instance, instance, 0, 0);
    EXPECT_TRUE(g_runs.empty());
}

TEST_F(Timelines, ScriptMomentRunsTheScript) {
    // The script's code is the zsc_Script_scr_record entry of g_table. Its script index is 0 while
    // its code index is CODE_SCRIPT, 2: the two are numbered separately.
    writer.AddScript({.name = "scr_record"});
    writer.AddTimeline({"tl", {{0, "zsc_Timeline_record"}}});
    Load();
    ASSERT_EQ(Script_FindIndexByName("scr_record"), 0);
    const int32_t index = TimeLine_Add();
    ASSERT_EQ(index, 1);
    // A moment added at run time takes a script index, here 0. That index is valid, so it must not
    // be confused with the 0 that GetMomentEvent returns for no action.
    TimeLine_Get(index)->AddMoment(3, 0);
    CInstance* instance = Runner(index, 3.0f);
    Timelines_Step();
    ASSERT_EQ(g_runs.size(), 1u);
    // The loaded timeline's moment would go through MomentRecord and leave this false, so true
    // proves that the script ran. The event record is filled in just as for an event moment.
    EXPECT_TRUE(g_runs[0].script);
    EXPECT_EQ(g_runs[0].self, instance);
    EXPECT_EQ(g_runs[0].other, instance);
    EXPECT_EQ(g_runs[0].type, EVENT_TYPE_TIMELINE);
    EXPECT_EQ(g_runs[0].number, 3);
    EXPECT_EQ(g_runs[0].object, index);
}

}  // namespace
