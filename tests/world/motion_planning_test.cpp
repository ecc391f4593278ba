// Motion planning through the registered built-ins: grids, breadth-first routes into paths, and
// linear stepping against solid instances.
#include "world/motion_planning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "assets/sprite.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "runtime/compiled.h"
#include "runtime/globals.h"
#include "runtime/zsc.h"
#include "support/call_builtin.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/collision_tree.h"
#include "world/path.h"

ZSC_EVENT(mp_obj, Step, 0) {}

namespace {

const char* const kCode[] = {"zsc_Object_mp_obj_Step_0"};

class MotionPlanning : public ::testing::Test {
protected:
    void SetUp() override {
        MotionPlanning_Register();
        Sprite_Init();
        CollisionTree_Reset();
    }
    void TearDown() override {
        MpGrid_FreeAll();
        Path_FreeAll();
        CollisionTree_Reset();
        Sprite_Free();
    }
    RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        return testsupport::CallBuiltin(name, std::move(args), self);
    }
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
};

TEST_F(MotionPlanning, GridRoutesAndMarks) {
    int32_t grid = static_cast<int32_t>(
        Call("mp_grid_create", {RValue(0.0), RValue(0.0), RValue(10.0), RValue(10.0), RValue(32.0), RValue(32.0)}).real);
    ASSERT_GE(grid, 0);
    int32_t path = Path_Create();
    // Start and goal in one cell: the start and the goal.
    EXPECT_EQ(Call("mp_grid_path", {RValue(grid), RValue(path), RValue(5.0), RValue(5.0), RValue(20.0), RValue(20.0),
                                    RValue(0.0)}).real, 1);
    ASSERT_EQ(Path_Get(path)->PointCount(), 2);
    EXPECT_EQ(Path_Get(path)->Point(0).x, 5);
    EXPECT_EQ(Path_Get(path)->Point(1).x, 20);

    // A rectangle less than a cell left of the origin still forbids column 0.
    Call("mp_grid_add_rectangle", {RValue(grid), RValue(-20.0), RValue(0.0), RValue(-5.0), RValue(10.0)});
    EXPECT_EQ(Call("mp_grid_get_cell", {RValue(grid), RValue(0.0), RValue(0.0)}).real, -1);
    EXPECT_EQ(Call("mp_grid_get_cell", {RValue(grid), RValue(1.0), RValue(0.0)}).real, 0);
    EXPECT_EQ(Call("mp_grid_get_cell", {RValue(grid), RValue(10.0), RValue(0.0)}).real, -1);  // outside

    // A wall in column 3 with a gap at the bottom row: the route goes round it.
    Call("mp_grid_add_rectangle", {RValue(grid), RValue(96.0), RValue(0.0), RValue(127.0), RValue(287.0)});
    EXPECT_EQ(Call("mp_grid_path", {RValue(grid), RValue(path), RValue(40.0), RValue(16.0), RValue(200.0),
                                    RValue(16.0), RValue(0.0)}).real, 1);
    const CPath* p = Path_Get(path);
    EXPECT_EQ(p->Point(0).x, 40);
    EXPECT_EQ(p->Point(p->PointCount() - 1).x, 200);
    float lowest = 0;
    for (int k = 0; k < p->PointCount(); ++k) lowest = std::max(lowest, p->Point(k).y);
    EXPECT_EQ(lowest, 9 * 32 + 16);  // through the gap in the bottom row
    for (int k = 2; k < p->PointCount() - 1; ++k)  // no diagonal moves between cell centres
        EXPECT_TRUE(p->Point(k).x == p->Point(k - 1).x || p->Point(k).y == p->Point(k - 1).y) << k;
    for (int cx = 0; cx < 10; ++cx)
        for (int cy = 0; cy < 10; ++cy) {
            double v = Call("mp_grid_get_cell", {RValue(grid), RValue(cx), RValue(cy)}).real;
            EXPECT_TRUE(v == 0 || v == -1) << cx << "," << cy;
        }
    // A goal in a forbidden cell, or outside: false and the path untouched.
    int32_t points = p->PointCount();
    EXPECT_EQ(Call("mp_grid_path", {RValue(grid), RValue(path), RValue(40.0), RValue(16.0), RValue(100.0),
                                    RValue(16.0), RValue(1.0)}).real, 0);
    EXPECT_EQ(Call("mp_grid_path", {RValue(grid), RValue(path), RValue(40.0), RValue(16.0), RValue(900.0),
                                    RValue(16.0), RValue(1.0)}).real, 0);
    EXPECT_EQ(p->PointCount(), points);
}

// A filled rectangle per cell at the current alpha, red where forbidden and dark green where free;
// each is its own fan, so the pending batch holds the last cell drawn (column 1). A grid that does
// not exist draws nothing.
TEST_F(MotionPlanning, GridDrawsOneRectanglePerCell) {
    const int32_t grid = static_cast<int32_t>(
        Call("mp_grid_create", {RValue(10.0), RValue(20.0), RValue(2.0), RValue(1.0), RValue(8.0), RValue(4.0)}).real);
    GR_Draw_SetAlpha(0.5f);
    for (const bool forbidden : {true, false}) {
        Call(forbidden ? "mp_grid_add_cell" : "mp_grid_clear_cell", {RValue(grid), RValue(1.0), RValue(0.0)});
        Call("mp_grid_draw", {RValue(grid)});
        const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
        ASSERT_EQ(b.kind, PR_TRIANGLEFAN);
        ASSERT_EQ(b.count, 5);
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (int32_t i = 0; i < b.count; ++i) {
            const uint8_t* v = b.staging + static_cast<size_t>(i) * static_cast<size_t>(b.stride);
            float x = 0, y = 0;
            uint32_t colour = 0;
            std::memcpy(&colour, v + 8, 4);
            std::memcpy(&x, v + 12, 4);
            std::memcpy(&y, v + 16, 4);
            EXPECT_EQ(colour, forbidden ? 0x7F0000FFu : 0x7F008000u) << forbidden;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        // The far corner is the next cell's start (the rectangle adds its own far-pixel offset).
        EXPECT_FLOAT_EQ(minX, 18.0f);
        EXPECT_FLOAT_EQ(minY, 20.0f);
        EXPECT_GE(maxX, 26.0f);
        EXPECT_LT(maxX, 27.5f);
        EXPECT_GE(maxY, 24.0f);
        EXPECT_LT(maxY, 25.5f);
    }
    Graphics::FlushBatch();
    const int32_t before = Graphics::g_PendingBatch.count;
    Call("mp_grid_draw", {RValue(grid + 50)});
    EXPECT_EQ(Graphics::g_PendingBatch.count, before);
    GR_Draw_SetAlpha(1.0f);
    Call("mp_grid_destroy", {RValue(grid)});
}

TEST_F(MotionPlanning, BadGridsAndSettings) {
    struct Case {
        double h, v, w, hgt;
    };
    for (const Case& c : {Case{10, 10, 0, 32}, Case{-1, 10, 32, 32}, Case{65536, 65536, 1, 1}}) {
        std::string error = testsupport::ErrorOf([&] {
            RValue r = Call("mp_grid_create", {RValue(0.0), RValue(0.0), RValue(c.h), RValue(c.v), RValue(c.w), RValue(c.hgt)});
            EXPECT_EQ(r.real, -1);
        });
        EXPECT_NE(error.find("mp_grid_create"), std::string::npos) << c.h << " " << c.w;
        EXPECT_EQ(MpGrid_Get(0), nullptr);
    }
    EXPECT_EQ(Call("mp_grid_get_cell", {RValue(5.0), RValue(0.0), RValue(0.0)}).real, -1);
    EXPECT_EQ(testsupport::ErrorOf([&] {
                  Call("mp_linear_path", {RValue(42.0), RValue(0.0), RValue(0.0), RValue(1.0), RValue(0.0)});
              }),
              "Trying to assign to a non-existing path.");
}

TEST_F(MotionPlanning, LinearStepStopsAtSolids) {
    auto* s = new CSprite();
    s->width = s->height = 16;
    s->bbox_right = s->bbox_bottom = 15;
    s->num_subimages = 1;
    s->use_mask = false;
    int32_t sprite = Sprite_Add(s, "spr_block");
    int32_t object = Object_Add();
    Object_Find(object)->spriteIndex = sprite;
    CInstance* me = live.room->CreateInstance(0, 0, object);
    CInstance* wall = live.room->CreateInstance(20, 0, object);
    wall->SetSolid(true);
    // The goal is within reach but blocked: true, and no move.
    EXPECT_EQ(Call("mp_linear_step", {RValue(10.0), RValue(0.0), RValue(20.0), RValue(0.0)}, me).real, 1);
    EXPECT_EQ(me->x, 0);
    EXPECT_EQ(Call("mp_linear_step", {RValue(0.0), RValue(40.0), RValue(4.0), RValue(0.0)}, me).real, 0);
    EXPECT_EQ(me->y, 4);
    EXPECT_EQ(me->direction, 270);
    int32_t path = Path_Create();
    EXPECT_EQ(Call("mp_linear_path", {RValue(path), RValue(0.0), RValue(100.0), RValue(10.0), RValue(0.0)}, me).real, 1);
    EXPECT_EQ(me->y, 4);  // put back
    EXPECT_FLOAT_EQ(Path_Get(path)->GetLength(), 96);
    EXPECT_EQ(Call("mp_linear_path", {RValue(path), RValue(100.0), RValue(4.0), RValue(10.0), RValue(0.0)}, me).real, 0);
}

}  // namespace
