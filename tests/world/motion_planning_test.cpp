// Motion planning through the registered built-ins: grids (cells from rectangles and instances,
// breadth-first routes into paths, the copy into a ds_grid), linear and potential stepping against
// solids, instances or objects, and the walks the path forms record.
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
#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/square_sprite.h"
#include "world/collision_tree.h"
#include "world/path.h"
#include "world/selectors.h"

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
    double Num(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        return static_cast<double>(Call(name, std::move(args), self));
    }
    // The grid's cells row by row as mp_grid_get_cell reads them: '#' forbidden, '.' free.
    std::string Cells(double grid, int hcells, int vcells) {
        std::string out;
        for (int cy = 0; cy < vcells; ++cy) {
            if (cy) out += '/';
            for (int cx = 0; cx < hcells; ++cx)
                out += Num("mp_grid_get_cell", {RValue(grid), RValue(cx), RValue(cy)}) == -1 ? '#' : '.';
        }
        return out;
    }
    // An object showing a square sprite of `size` pixels with its origin at the top left.
    int32_t SquareObject(int32_t size, bool precise = false) {
        const int32_t object = Object_Add();
        Object_Find(object)->spriteIndex = testsupport::AddSquareSprite(size, precise);
        return object;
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

// Routes on grids of 10-pixel cells, from cell centre to cell centre. A diagonal step is taken
// only when both cells beside it are free; with one of them forbidden the route goes through the
// other. Of two equally near cells the route takes the left one.
TEST_F(MotionPlanning, DiagonalsNeedBothSidesFreeAndRoutesPreferTheLeft) {
    struct Cell {
        int x, y;
    };
    const struct {
        const char* what;
        int hcells, vcells;
        Cell start, goal;
        std::vector<Cell> forbidden;
        bool diagonal;
        std::string route;  // the path's points
    } cases[] = {
        {"down-right", 2, 2, {0, 0}, {1, 1}, {}, true, "5,5 15,15"},
        {"down-right past the cell beside", 2, 2, {0, 0}, {1, 1}, {{1, 0}}, true, "5,5 5,15 15,15"},
        {"down-right past the cell below", 2, 2, {0, 0}, {1, 1}, {{0, 1}}, true, "5,5 15,5 15,15"},
        {"down-left past the cell beside", 2, 2, {1, 0}, {0, 1}, {{0, 0}}, true, "15,5 15,15 5,15"},
        {"down-left past the cell below", 2, 2, {1, 0}, {0, 1}, {{1, 1}}, true, "15,5 5,5 5,15"},
        {"up-right past the cell beside", 2, 2, {0, 1}, {1, 0}, {{1, 1}}, true, "5,15 5,5 15,5"},
        {"up-right past the cell above", 2, 2, {0, 1}, {1, 0}, {{0, 0}}, true, "5,15 15,15 15,5"},
        {"up-left past the cell beside", 2, 2, {1, 1}, {0, 0}, {{0, 1}}, true, "15,15 15,5 5,5"},
        {"up-left past the cell above", 2, 2, {1, 1}, {0, 0}, {{1, 0}}, true, "15,15 5,15 5,5"},
        {"round a wall, by the left", 3, 3, {1, 0}, {1, 2}, {{1, 1}}, false, "15,5 5,5 5,15 5,25 15,25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double grid = Num("mp_grid_create", {RValue(0), RValue(0), RValue(c.hcells), RValue(c.vcells), RValue(10),
                                                   RValue(10)});
        for (const Cell& f : c.forbidden) Call("mp_grid_add_cell", {RValue(grid), RValue(f.x), RValue(f.y)});
        const int32_t path = Path_Create();
        EXPECT_EQ(Num("mp_grid_path", {RValue(grid), RValue(path), RValue(c.start.x * 10 + 5), RValue(c.start.y * 10 + 5),
                                       RValue(c.goal.x * 10 + 5), RValue(c.goal.y * 10 + 5), RValue(c.diagonal)}),
                  1);
        std::string route;
        const CPath* p = Path_Get(path);
        for (int k = 0; k < p->PointCount(); ++k)
            route += (k ? " " : "") + std::to_string(int(p->Point(k).x)) + "," + std::to_string(int(p->Point(k).y));
        EXPECT_EQ(route, c.route);
        Call("mp_grid_destroy", {RValue(grid)});
    }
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

// A method made of each built-in reports the argument count the built-in is registered with.
TEST_F(MotionPlanning, MethodsOfTheBuiltinsReportTheirRegisteredArgumentCount) {
    const std::pair<const char*, double> cases[] = {
        {"mp_linear_step", 4},          {"mp_linear_step_object", 4},    {"mp_linear_path", 5},
        {"mp_linear_path_object", 5},   {"mp_potential_settings", 4},    {"mp_potential_step", 4},
        {"mp_potential_step_object", 4}, {"mp_potential_path", 6},       {"mp_potential_path_object", 6},
        {"mp_grid_create", 6},          {"mp_grid_destroy", 1},          {"mp_grid_clear_all", 1},
        {"mp_grid_clear_cell", 3},      {"mp_grid_add_cell", 3},         {"mp_grid_get_cell", 3},
        {"mp_grid_clear_rectangle", 5}, {"mp_grid_add_rectangle", 5},    {"mp_grid_add_instances", 3},
        {"mp_grid_path", 7},            {"mp_grid_to_ds_grid", 2},       {"mp_grid_draw", 1},
    };
    for (const auto& [name, count] : cases) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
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


// A box that ends exactly on a cell's edge does not reach into the next cell: a 16-pixel square
// at (16, 0) spans x 16 to 32 and y 0 to 16, and forbids only column 1 of row 0.
TEST_F(MotionPlanning, ABoxEndingOnACellEdgeStopsThere) {
    const double g = Num("mp_grid_create", {RValue(0), RValue(0), RValue(4), RValue(2), RValue(16), RValue(16)});
    const int32_t square = SquareObject(16);
    live.room->CreateInstance(16, 0, square);
    Call("mp_grid_add_instances", {RValue(g), RValue(square), RValue(0)});
    EXPECT_EQ(Cells(g, 4, 2), ".#../....");
}

// The grid's cells as rectangles, instances and mp_grid_clear_all set them, and as
// mp_grid_to_ds_grid copies them; a grid that does not exist changes nothing and says nothing.
TEST_F(MotionPlanning, GridCellsFromRectanglesAndInstances) {
    // 4 x 3 cells of 16 pixels from (8, 8): columns start at x 8, 24, 40 and 56.
    const double g = Num("mp_grid_create", {RValue(8), RValue(8), RValue(4), RValue(3), RValue(16), RValue(16)});
    const int32_t block = SquareObject(8), other = SquareObject(8);
    // A 24 x 4 sprite whose mask holds only its left 4 columns of pixels.
    auto* bar = new CSprite();
    bar->width = 24;
    bar->height = 4;
    bar->bbox_right = 23;
    bar->bbox_bottom = 3;
    bar->num_subimages = 1;
    bar->use_mask = true;
    bar->generatedMasks.push_back(std::vector<uint8_t>(4 * 3, 0));
    for (int row = 0; row < 4; ++row) bar->generatedMasks[0][row * 3] = 0xF0;
    bar->masksOwned = true;
    const int32_t wide = Object_Add();
    Object_Find(wide)->spriteIndex = Sprite_Add(bar, "spr_bar");
    live.room->CreateInstance(28, 10, block);                    // column 1 of row 0
    live.room->CreateInstance(52, 42, block);                    // columns 2 and 3 of row 2
    CInstance* third = live.room->CreateInstance(9, 25, other);  // column 0 of row 1
    live.room->CreateInstance(20, 44, wide);                     // its box over columns 0 to 2 of row 2, its pixels in 0
    const double all = SELECTOR_ALL;
    const struct {
        const char* what;
        bool startForbidden;
        const char* builtin;
        std::vector<double> rest;  // the arguments after the grid
        const char* cells;
    } cases[] = {
        {"a rectangle over two cells", true, "mp_grid_clear_rectangle", {24, 8, 55, 23}, "#..#/####/####"},
        {"its corners in the other order", true, "mp_grid_clear_rectangle", {55, 23, 24, 8}, "#..#/####/####"},
        {"one pixel into the next cell", true, "mp_grid_clear_rectangle", {24, 8, 56, 24}, "#.../#.../####"},
        {"a rectangle beyond the grid stops at its edges", true, "mp_grid_clear_rectangle", {-100, 30, 1000, 1000},
         "####/..../...."},
        {"clear all", true, "mp_grid_clear_all", {}, "..../..../...."},
        {"an object's instances", false, "mp_grid_add_instances", {double(block), 0}, ".#../..../..##"},
        {"one instance by id", false, "mp_grid_add_instances", {double(third->id), 0}, "..../#.../...."},
        {"every instance", false, "mp_grid_add_instances", {all, 0}, ".#../#.../####"},
        {"every instance, precisely", false, "mp_grid_add_instances", {all, 1}, ".#../#.../#.##"},
        {"a box", false, "mp_grid_add_instances", {double(wide), 0}, "..../..../###."},
        {"the pixels in it", false, "mp_grid_add_instances", {double(wide), 1}, "..../..../#..."},
        {"no such object", false, "mp_grid_add_instances", {77, 0}, "..../..../...."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Call(c.startForbidden ? "mp_grid_add_rectangle" : "mp_grid_clear_rectangle",
             {RValue(g), RValue(0), RValue(0), RValue(1000), RValue(1000)});
        std::vector<RValue> args{RValue(g)};
        for (double v : c.rest) args.emplace_back(v);
        EXPECT_EQ(testsupport::CallCase(c.builtin, args), (testsupport::Outcome{"undefined", ""}));
        EXPECT_EQ(Cells(g, 4, 3), c.cells);
        args[0] = RValue(g + 9);
        EXPECT_EQ(testsupport::CallCase(c.builtin, args), (testsupport::Outcome{"undefined", ""}));
        EXPECT_EQ(Cells(g, 4, 3), c.cells);
    }

    // The copy into a ds_grid of the grid's size: each cell's value at its column and row.
    Call("mp_grid_clear_all", {RValue(g)});
    Call("mp_grid_add_cell", {RValue(g), RValue(3), RValue(1)});
    const int32_t ds = DsGrid_Create(4, 3), narrow = DsGrid_Create(3, 4);
    EXPECT_EQ(testsupport::CallCase("mp_grid_to_ds_grid", {RValue(g), RValue(ds)}), (testsupport::Outcome{"undefined", ""}));
    std::string copied;
    for (int cy = 0; cy < 3; ++cy)
        for (int cx = 0; cx < 4; ++cx) copied += testsupport::Shown(*DsGrid_Get(ds)->Cell(cx, cy)) + " ";
    EXPECT_EQ(copied, "0 0 0 0 0 0 0 -1 0 0 0 0 ");
    const struct {
        double grid, ds;
        const char* message;
    } errors[] = {
        {g + 9, double(ds), "Invalid source or destination grid"},
        {g, 99, "Invalid source or destination grid"},
        {g, double(narrow), "Error, grid sizes do not match (mp_grid_to_ds_grid) "},
    };
    for (const auto& e : errors)
        EXPECT_EQ(testsupport::CallCase("mp_grid_to_ds_grid", {RValue(e.grid), RValue(e.ds)}),
                  (testsupport::Outcome{"undefined", e.message}))
            << e.grid << " " << e.ds;
    DsPools_DestroyAll();
}

// One step of the linear and potential planners for an instance of 16 x 16 pixels at (0, 0)
// heading 0: where it ends, its heading and the result, with a solid wall or a post (an
// instance of another object, not solid) where each case puts it.
struct Place {
    double x, y;
};
constexpr Place kAway{-1000, -1000};

class MotionSteps : public MotionPlanning {
protected:
    void SetUp() override {
        MotionPlanning::SetUp();
        const int32_t body = SquareObject(16), wallObject = SquareObject(16), postObject = SquareObject(16);
        post = postObject;
        me = live.room->CreateInstance(0, 0, body);
        wall = live.room->CreateInstance(kAway.x, kAway.y, wallObject);
        wall->SetSolid(true);
        postInstance = live.room->CreateInstance(kAway.x, kAway.y, postObject);
    }
    void TearDown() override {
        Settings(30, 10, 3, true);
        MotionPlanning::TearDown();
    }
    void Settings(double maxrot, double rotstep, double ahead, bool onspot) {
        Call("mp_potential_settings", {RValue(maxrot), RValue(rotstep), RValue(ahead), RValue(onspot)});
    }
    void Stage(Place wallAt, Place postAt) {
        me->SetPosition(0, 0);
        me->SetDirection(0);
        wall->SetPosition(static_cast<float>(wallAt.x), static_cast<float>(wallAt.y));
        postInstance->SetPosition(static_cast<float>(postAt.x), static_cast<float>(postAt.y));
    }
    static std::vector<RValue> Args(const std::vector<double>& values) {
        std::vector<RValue> args;
        for (double v : values) args.emplace_back(v);
        return args;
    }
    CInstance* me = nullptr;
    CInstance* wall = nullptr;
    CInstance* postInstance = nullptr;
    int32_t post = -1;
};

TEST_F(MotionSteps, OneStepOfEachPlanner) {
    const double p = post;
    struct Tuning {
        double maxrot = 30, rotstep = 10, ahead = 3;
        bool onspot = true;
    };
    const struct {
        const char* what;
        const char* builtin;
        std::vector<double> args;
        Place wallAt, postAt;
        Tuning settings;
        const char* result;
        double x, y, direction;
    } cases[] = {
        {"towards the goal", "mp_linear_step_object", {0, 40, 4, p}, kAway, kAway, {}, "0", 0, 4, 270},
        {"the object in the way", "mp_linear_step_object", {0, 40, 4, p}, kAway, {0, 12}, {}, "0", 0, 0, 0},
        {"a solid of another object", "mp_linear_step_object", {0, 40, 4, p}, {0, 12}, kAway, {}, "0", 0, 4, 270},
        {"the goal in reach", "mp_linear_step_object", {3, 0, 4, p}, kAway, kAway, {}, "1", 3, 0, 0},
        {"straight on", "mp_potential_step", {100, 0, 4, 0}, kAway, kAway, {}, "0", 4, 0, 0},
        {"the goal in reach", "mp_potential_step", {0, 3, 4, 0}, kAway, kAway, {}, "1", 0, 3, 270},
        // The wall is met looking ahead 12 pixels up to 20 degrees either way; at 30 degrees the
        // clockwise side is tried first and is free.
        {"round a wall", "mp_potential_step", {100, 0, 4, 0}, {26, 0}, kAway, {}, "0", 3.4641, 2, 330},
        {"a turn limited to 20 degrees", "mp_potential_step", {100, 0, 4, 0}, {26, 0}, kAway, {20, 10, 3, true}, "0",
         0, 0, 20},
        {"and no turn on the spot", "mp_potential_step", {100, 0, 4, 0}, {26, 0}, kAway, {20, 10, 3, false}, "0", 0, 0,
         0},
        {"looking less far ahead", "mp_potential_step", {100, 0, 4, 0}, {26, 0}, kAway, {30, 10, 1, true}, "0", 4, 0, 0},
        {"a post is no wall", "mp_potential_step", {100, 0, 4, 0}, kAway, {26, 0}, {}, "0", 4, 0, 0},
        {"unless every instance counts", "mp_potential_step", {100, 0, 4, 1}, kAway, {26, 0}, {}, "0", 3.4641, 2, 330},
        {"round the object", "mp_potential_step_object", {100, 0, 4, p}, kAway, {26, 0}, {}, "0", 3.4641, 2, 330},
        {"past a solid of another object", "mp_potential_step_object", {100, 0, 4, p}, {26, 0}, kAway, {}, "0", 4, 0, 0},
        {"the object's goal in reach", "mp_potential_step_object", {3, 0, 4, p}, kAway, kAway, {}, "1", 3, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + ": " + c.what);
        Settings(c.settings.maxrot, c.settings.rotstep, c.settings.ahead, c.settings.onspot);
        Stage(c.wallAt, c.postAt);
        EXPECT_EQ(testsupport::CallCase(c.builtin, Args(c.args), me), (testsupport::Outcome{c.result, ""}));
        EXPECT_NEAR(me->x, c.x, 1e-3);
        EXPECT_NEAR(me->y, c.y, 1e-3);
        EXPECT_NEAR(me->direction, c.direction, 1e-3);
    }
    // Settings below 1 are taken as 1: a turn of one degree on the spot.
    Settings(0, 0, 0, true);
    Stage({18, 0}, kAway);
    Call("mp_potential_step", Args({100, 0, 4, 0}), me);
    EXPECT_FLOAT_EQ(me->direction, 1);
}

// The path forms: the walk they record, the result, and the instance put back where it was.
TEST_F(MotionSteps, WalksRecordedInPaths) {
    const double p = post;
    const double path = Path_Create();
    const struct {
        const char* what;
        const char* builtin;
        std::vector<double> args;  // after the path
        Place wallAt, postAt;
        const char* result;
        int points;
        double length;  // 0: more than the straight line, within the path's limit
    } cases[] = {
        {"to the goal", "mp_linear_path_object", {0, 100, 10, p}, kAway, kAway, "1", 11, 100},
        {"up to the object", "mp_linear_path_object", {0, 100, 10, p}, kAway, {0, 50}, "0", 4, 30},
        {"past a solid of another object", "mp_linear_path_object", {0, 100, 10, p}, {0, 50}, kAway, "1", 11, 100},
        {"straight to the goal", "mp_potential_path", {100, 0, 10, 2, 0}, kAway, kAway, "1", 11, 100},
        {"round a wall", "mp_potential_path", {100, 0, 10, 2, 0}, {50, 0}, kAway, "1", -1, 0},
        {"a limit below the straight line", "mp_potential_path", {100, 0, 10, 0.5, 0}, kAway, kAway, "0", -2, 0},
        {"no step", "mp_potential_path", {100, 0, 0, 2, 0}, kAway, kAway, "0", -2, 0},
        {"a post is no wall", "mp_potential_path", {100, 0, 10, 2, 0}, kAway, {50, 0}, "1", 11, 100},
        {"round the object", "mp_potential_path_object", {100, 0, 10, 2, p}, kAway, {50, 0}, "1", -1, 0},
        {"past a solid of another object", "mp_potential_path_object", {100, 0, 10, 2, p}, {50, 0}, kAway, "1", 11, 100},
        // A limit of the straight line itself: the walk round the wall ends where it first grows
        // longer than that, before the goal is in reach (its 27th point, 104 pixels on).
        {"no room for a detour", "mp_potential_path", {100, 0, 4, 1, 0}, {50, 0}, kAway, "0", 27, 104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + ": " + c.what);
        Stage(c.wallAt, c.postAt);
        CPath* recorded = Path_Get(static_cast<int32_t>(path));
        recorded->Clear();
        recorded->AddPoint(-5, -5, 100);  // what a refused walk leaves in place
        std::vector<RValue> args = Args(c.args);
        args.insert(args.begin(), RValue(path));
        EXPECT_EQ(testsupport::CallCase(c.builtin, args, me), (testsupport::Outcome{c.result, ""}));
        EXPECT_EQ(me->x, 0);
        EXPECT_EQ(me->y, 0);
        EXPECT_EQ(me->direction, 0);
        const int32_t n = recorded->PointCount();
        if (c.points == -2) {
            EXPECT_EQ(n, 1);
            continue;
        }
        if (c.points >= 0) { EXPECT_EQ(n, c.points); }
        EXPECT_EQ(recorded->Point(0).x, 0);
        EXPECT_EQ(recorded->Point(0).y, 0);
        if (c.length > 0) { EXPECT_FLOAT_EQ(recorded->GetLength(), c.length); }
        if (c.length == 0) {
            EXPECT_GT(recorded->GetLength(), 100);
            EXPECT_LE(recorded->GetLength(), 200);
        }
        if (c.result[0] == '1') {
            EXPECT_EQ(recorded->Point(n - 1).x, c.args[0]);
            EXPECT_EQ(recorded->Point(n - 1).y, c.args[1]);
        }
    }
    for (const char* builtin : {"mp_linear_path", "mp_linear_path_object", "mp_potential_path", "mp_potential_path_object"})
        EXPECT_EQ(testsupport::CallCase(builtin, Args({path + 1, 100, 0, 10, 2, 0}), me),
                  (testsupport::Outcome{"undefined", "Trying to assign to a non-existing path."}))
            << builtin;
}
}  // namespace
