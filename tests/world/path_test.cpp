// Paths (computed polylines, smoothing, lookup, the table and the PATH chunk) and instances
// following them.
#include "world/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "gamedata/gamedata_view.h"
#include "runtime/compiled.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"
#include "runtime/function_table.h"
#include "support/builtin_cases.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sprite_writer.h"

ZSC_EVENT(path_obj, Step, 0) {}

namespace {

const char* const kPathCode[] = {"zsc_Object_path_obj_Step_0"};

void ExpectComputed(const CPath& p, std::vector<std::pair<float, float>> expect) {
    ASSERT_EQ(p.Computed().size(), expect.size());
    for (size_t k = 0; k < expect.size(); ++k) {
        EXPECT_FLOAT_EQ(p.Computed()[k].x, expect[k].first) << k;
        EXPECT_FLOAT_EQ(p.Computed()[k].y, expect[k].second) << k;
    }
}

TEST(Path, StraightAndSmoothPolylines) {
    CPath closed;
    closed.AddPoint(0, 0, 100);
    closed.AddPoint(100, 0, 100);
    ExpectComputed(closed, {{0, 0}, {100, 0}, {0, 0}});
    EXPECT_FLOAT_EQ(closed.GetLength(), 200);

    CPath smooth;
    smooth.SetClosed(false);
    smooth.SetKind(1);
    smooth.SetPrecision(1);
    smooth.AddPoint(0, 0, 100);
    smooth.AddPoint(100, 0, 100);
    ExpectComputed(smooth, {{0, 0}, {100, 0}});
    smooth.AddPoint(100, 100, 100);
    ExpectComputed(smooth, {{0, 0}, {87.5f, 12.5f}, {100, 100}});
    // Precision 2 splits each half again while its control leg is longer than 4: here both are
    // 50 long, so (50,0)-(75,0)-(87.5,12.5) and (87.5,12.5)-(100,25)-(100,50) add their midpoints.
    smooth.SetPrecision(2);
    ExpectComputed(smooth, {{0, 0}, {71.875f, 3.125f}, {87.5f, 12.5f}, {96.875f, 28.125f}, {100, 100}});
    // A corner of legs 4 long is not split again.
    CPath tight;
    tight.SetClosed(false);
    tight.SetKind(1);
    tight.SetPrecision(2);
    tight.AddPoint(0, 0, 100);
    tight.AddPoint(8, 0, 100);
    tight.AddPoint(8, 8, 100);
    ExpectComputed(tight, {{0, 0}, {7, 1}, {8, 8}});
    smooth.SetPrecision(1);
    smooth.SetClosed(true);
    smooth.SetPrecision(0);
    EXPECT_TRUE(smooth.Computed().empty());
    // Deep smoothing stays bounded: at most 2^8 - 1 points per curve.
    smooth.SetPrecision(12);
    EXPECT_EQ(smooth.Precision(), 8);
    EXPECT_LE(smooth.Computed().size(), 3u * 255u + 1u);

    CPath open;
    open.SetClosed(false);
    open.AddPoint(0, 0, 100);
    open.AddPoint(100, 0, 50);
    open.AddPoint(100, 100, 100);
    PathPoint half = open.GetPosition(0.5f);
    EXPECT_FLOAT_EQ(half.x, 100);
    EXPECT_FLOAT_EQ(half.y, 0);
    EXPECT_FLOAT_EQ(open.GetPosition(0.25f).speed, 75);
    EXPECT_FLOAT_EQ(open.GetPosition(NAN).x, 0);
    open.SetKind(-1);
    EXPECT_EQ(open.Kind(), 0);
    PathPoint none = open.Point(7);
    EXPECT_EQ(none.speed, 1);
    open.Reverse();
    EXPECT_FLOAT_EQ(open.Point(0).y, 100);
    EXPECT_FLOAT_EQ(CPath().GetPosition(0.5f).speed, 100);
}

TEST(Path, TableAndChunk) {
    Path_FreeAll();
    int32_t a = Path_Create();
    EXPECT_STREQ(Path_GetName(a), "__newpath0");
    EXPECT_TRUE(Path_Delete(a));
    EXPECT_EQ(Path_Create(), 1);  // deleted slots are not reused
    EXPECT_FALSE(Path_Exists(0));
    EXPECT_STREQ(Path_GetName(0), "<undefined>");
    EXPECT_EQ(Path_Duplicate(0), -1);
    EXPECT_FALSE(Path_Assign(1, 1));  // reported: a path cannot be assigned to itself
    EXPECT_TRUE(Path_Assign(0, 1));  // an empty slot in range gets a new path
    EXPECT_TRUE(Path_Exists(0));

    gamedata::GameDataWriter writer;
    gamedata::PathDef p{.name = "pth_loop", .kind = 1, .closed = true, .precision = 40};
    p.points = {{0, 0, 100}, {64, 0, 100}, {64, 64, 100}};
    writer.AddChunk("PATH", gamedata::BuildPathChunk({std::nullopt, p}));
    std::string error;
    auto image = writer.Build(&error);
    ASSERT_TRUE(image) << error;
    const gamedata::ChunkInfo* info = image->Chunk("PATH");
    GameDataChunk chunk;
    chunk.payloadOffset = info->payloadOffset;
    chunk.size = info->size;
    {
        GameDataView view(image->bytes.data(), image->bytes.size());
        ASSERT_TRUE(Path_Load(view, chunk)) << view.Error();
    }
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_FALSE(Path_Exists(0));
    EXPECT_EQ(Path_FindByName("pth_loop"), 1);
    EXPECT_EQ(Path_Get(1)->Precision(), 8);  // clamped as the setter clamps
    EXPECT_GT(Path_Get(1)->GetLength(), 0);

    // A point count that runs past the file fails the load with one line and keeps the table.
    uint32_t record = image->U32(info->payloadOffset + 8);
    image->PutU32(record + 16, 1000000);
    GameDataView view(image->bytes.data(), image->bytes.size());
    EXPECT_FALSE(Path_Load(view, chunk));
    EXPECT_EQ(view.Error().rfind("PATH: ", 0), 0u) << view.Error();
    EXPECT_EQ(Path_Count(), 2);
    Path_FreeAll();
}

class PathFollowing : public ::testing::Test {
protected:
    void TearDown() override { Path_FreeAll(); }
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kPathCode};
};

TEST_F(PathFollowing, NegativeSpeedRunsBackwardsAndStopsOnce) {
    int32_t path = Path_Create();
    CPath* p = Path_Get(path);
    p->SetClosed(false);
    p->AddPoint(0, 0, 100);
    p->AddPoint(10, 0, 100);
    int32_t object = Object_Add();
    CInstance* i = live.room->CreateInstance(50, 50, object);
    Instance_StartPath(i, path, -2, 1, 0, false, 0);
    EXPECT_FLOAT_EQ(i->pathTimeline->pathPosition, 1);
    EXPECT_FLOAT_EQ(i->x, 10);
    int ends = 0;
    for (int step = 0; step < 20; ++step) ends += Instance_AdvancePath(i) ? 1 : 0;
    EXPECT_EQ(ends, 1);
    EXPECT_FLOAT_EQ(i->pathTimeline->pathPosition, 0);
    EXPECT_EQ(i->pathTimeline->pathIndex, -1);
    EXPECT_FLOAT_EQ(i->x, 0);
    EXPECT_EQ(i->speed, 0);

    // Restart keeps going; continue shifts the origin each lap.
    Instance_StartPath(i, path, 5, 1, 0, true, 2);
    for (int step = 0; step < 4; ++step) Instance_AdvancePath(i);
    EXPECT_FLOAT_EQ(i->x, 20);
    EXPECT_EQ(i->pathTimeline->pathIndex, path);

    Instance_StartPath(i, 99, 1, 1, 0, false, 0);
    EXPECT_EQ(i->pathTimeline->pathIndex, -1);
}

// path_start and path_end as a game calls them: an absolute start puts the instance at the path's
// start, a relative one lays the path from where it stands; path_end leaves it where it is.
TEST_F(PathFollowing, StartedAndEndedByTheBuiltins) {
    Function_Clear();
    Path_RegisterMotion();
    const int32_t path = Path_Create();
    CPath* p = Path_Get(path);
    p->SetClosed(false);
    p->AddPoint(100, 0, 100);
    p->AddPoint(200, 0, 100);
    CInstance* i = live.room->CreateInstance(50, 50, Object_Add());
    auto start = [&](double speed, double endAction, double absolute) {
        return testsupport::CallCase("path_start", {RValue(path), RValue(speed), RValue(endAction), RValue(absolute)}, i);
    };
    EXPECT_EQ(start(10, 0, 1), (testsupport::Outcome{"undefined", ""}));
    EXPECT_EQ(i->x, 100);
    EXPECT_EQ(i->y, 0);
    Instance_AdvancePath(i);
    EXPECT_EQ(i->x, 110);
    EXPECT_EQ(testsupport::CallCase("path_end", {}, i), (testsupport::Outcome{"undefined", ""}));
    EXPECT_EQ(i->pathTimeline->pathIndex, -1);
    EXPECT_FALSE(Instance_AdvancePath(i));
    EXPECT_EQ(i->x, 110);

    i->SetPosition(50, 50);
    start(10, 0, 0);  // relative: laid from (50, 50)
    EXPECT_EQ(i->x, 50);
    Instance_AdvancePath(i);
    EXPECT_EQ(i->x, 60);
    EXPECT_EQ(i->y, 50);
    Function_Clear();
}

TEST_F(PathFollowing, FrictionStopsAtZero) {
    CInstance* i = live.room->CreateInstance(0, 0, Object_Add());
    i->SetSpeed(0.5f);
    i->friction = 1;
    i->ApplyFrictionGravity();
    EXPECT_EQ(i->speed, 0);
}

}  // namespace
