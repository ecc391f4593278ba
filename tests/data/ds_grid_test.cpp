/*
 * Checks the grid class and its pool directly in C++, without the script built-ins. The pool
 * outlives a single test and is shared by them, so the pool tests work from the indices they are
 * given and hand the slots back through Destroy at the end. The remaining tests build grids as
 * local objects, which take no slot, to check cell storage, bounds and sizes that hold no cells.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "runtime/shared_string.h"

namespace {

// Frees a pool grid by hand. The slot must be set to null after the delete, because a null slot is
// what counts as free for the next create.
void Destroy(int32_t index) {
    int32_t count = 0;
    CDS_Grid** slots = DsGrid_GetPool(&count);
    ASSERT_TRUE(index >= 0 && index < count);
    delete slots[index];
    slots[index] = nullptr;
}

TEST(DsGrid, CreateTakesTheLowestFreeSlot) {
    std::vector<int32_t> made;
    for (int i = 0; i < 3; ++i) made.push_back(DsGrid_Create(1, 1));
    // Adjacent indices are given out just when no gap lies above the first free slot, so a pool
    // test that left holes behind would break this.
    EXPECT_EQ(made[1], made[0] + 1);
    EXPECT_EQ(made[2], made[0] + 2);
    int32_t count = 0;
    CDS_Grid** slots = DsGrid_GetPool(&count);
    for (int32_t i = 0; i < made[0]; ++i) EXPECT_NE(slots[i], nullptr) << "free slot " << i << " skipped";

    Destroy(made[1]);
    EXPECT_EQ(DsGrid_Get(made[1]), nullptr);
    EXPECT_EQ(DsGrid_Create(2, 2), made[1]);
    // With two slots free, the lower one has to be filled first whatever the order of release.
    Destroy(made[0]);
    Destroy(made[2]);
    int32_t countBefore = 0;
    DsGrid_GetPool(&countBefore);
    EXPECT_EQ(DsGrid_Create(1, 1), made[0]);
    EXPECT_EQ(DsGrid_Create(1, 1), made[2]);
    int32_t countAfter = 0;
    DsGrid_GetPool(&countAfter);
    EXPECT_EQ(countAfter, countBefore);  // reuse does not raise the slot count
    // The recreated grids got their old indices back, so this list still names each live grid
    // once.
    for (int32_t index : made) Destroy(index);
    EXPECT_EQ(DsGrid_Get(-1), nullptr);
    EXPECT_EQ(DsGrid_Get(countAfter), nullptr);
}

TEST(DsGrid, SlotArrayGrowsAndKeepsEveryGrid) {
    // Enough grids to need several growth steps of the slot array.
    std::vector<int32_t> made;
    for (int i = 0; i < 40; ++i) {
        int32_t index = DsGrid_Create(1, 1);
        ASSERT_GE(index, 0);
        // Each grid carries its own number as text, so a slot lost, swapped or overwritten while
        // the array grows shows up in the second loop.
        RValue_SetString(DsGrid_Get(index)->Cell(0, 0), std::to_string(i).c_str());
        made.push_back(index);
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(std::string(DsGrid_Get(made[i])->Cell(0, 0)->AsCStringOrEmpty()), std::to_string(i));
    }
    for (int32_t index : made) Destroy(index);
}

TEST(DsGrid, CellsStartAsRealZero) {
    CDS_Grid grid(3, 2);
    ASSERT_TRUE(grid.HasCells());
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            RValue* cell = grid.Cell(x, y);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->kind, KIND_REAL);
            EXPECT_EQ(cell->real, 0.0);
            // In a grid three wide, (2,1) is element 2 + 1 * 3 = 5.
            EXPECT_EQ(cell, &grid.m_cells[x + y * 3]);  // row-major
        }
    }
    // Each axis is checked by itself: without that, (3,0) would compute element 3 and quietly
    // reach cell (0,1).
    for (auto [x, y] : {std::pair{3, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}}) {
        EXPECT_EQ(grid.Cell(x, y), nullptr) << x << "," << y;
    }

    // Alloc releases the old cells (the strings here) and starts again from real 0.
    RValue_SetString(grid.Cell(2, 1), "text");
    grid.Alloc(2, 2);
    EXPECT_EQ(grid.m_width, 2);
    EXPECT_EQ(grid.Cell(1, 1)->kind, KIND_REAL);
    EXPECT_EQ(grid.Cell(2, 1), nullptr);
}

TEST(DsGrid, EmptySizesHaveNoCells) {
    struct Case {
        int32_t w, h;
    };
    for (Case c : {Case{0, 5}, Case{5, 0}, Case{-3, 2}, Case{2, -3}}) {
        CDS_Grid grid(c.w, c.h);
        EXPECT_FALSE(grid.HasCells());
        EXPECT_EQ(grid.m_width, c.w);  // stored whatever the sign
        EXPECT_EQ(grid.m_height, c.h);
        EXPECT_EQ(grid.Cell(0, 0), nullptr);
    }
    // Too many cells to hold: no cells, and the grid says 0 x 0 so nothing indexes past them.
    CDS_Grid huge(1 << 20, 1 << 20);
    EXPECT_FALSE(huge.HasCells());
    EXPECT_EQ(huge.m_width, 0);
    EXPECT_EQ(huge.Cell(0, 0), nullptr);
}

}  // namespace
