// Grid cell operations, regions, disks, grid regions, searches and the grid built-ins.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/ds_grid.h"
#include "ds_fixture.h"
#include "support/builtin_cases.h"
#include "runtime/array.h"
#include "runtime/random.h"

namespace {

using namespace dstest;

class DsGrids : public DsTest {
protected:
    // Grid handles travel as doubles, as a script holds them; Get casts one back to the pool index
    // to inspect the CDS_Grid directly.
    double NewGrid(int w, int h) { return Num(Call("ds_grid_create", {R(w), R(h)})); }
    CDS_Grid* Get(double g) { return DsGrid_Get(static_cast<int32_t>(g)); }
    RValue At(double g, int x, int y) { return Call("ds_grid_get", {R(g), R(x), R(y)}); }
    void Put(double g, int x, int y, RValue v) { Call("ds_grid_set", {R(g), R(x), R(y), std::move(v)}); }
    // The cells a disk covers, as "x,y" in scan order.
    std::vector<std::string> Covered(double g, double xm, double ym, double r) {
        // Overwrites the whole grid: it is cleared to 0 and the disk is then painted with 1, so a
        // cell reading 1 was covered. Tests that need their cell values must not call this on the
        // same grid.
        Call("ds_grid_clear", {R(g), R(0)});
        Call("ds_grid_set_disk", {R(g), R(xm), R(ym), R(r), R(1)});
        std::vector<std::string> cells;
        // With x in the outer loop the list runs down column 0 first, so "1,2" comes before "2,1"
        // in the expected vectors.
        for (int x = 0; x < Get(g)->m_width; ++x)
            for (int y = 0; y < Get(g)->m_height; ++y)
                if (Get(g)->Cell(x, y)->real == 1) cells.push_back(std::to_string(x) + "," + std::to_string(y));
        return cells;
    }
};

TEST_F(DsGrids, AddAndMultiplyByKind) {
    const double g = NewGrid(2, 2);
    struct Case {
        RValue cell, value;
        int op;
        RValue expected;
    };
    // op 2 adds and op 3 multiplies. Two strings join when added. When the kinds differ, adding
    // replaces the cell with the value ("ab" + 5 gives 5), while multiplying leaves the cell as it
    // was ("ab" * 3 stays "ab").
    const Case cases[] = {
        {Str("ab"), Str("cd"), 2, Str("abcd")}, {Str("ab"), R(5), 2, R(5)}, {R(5), Str("x"), 2, Str("x")},
        {Str("ab"), R(3), 3, Str("ab")},        {R(2), Str("x"), 3, R(2)},  {R(2), R(3), 2, R(5)},
        {R(2), R(3), 3, R(6)},
    };
    // The cell is written again for each case, so no result carries over into the next one.
    for (const Case& c : cases) {
        Put(g, 0, 0, c.cell);
        Call(c.op == 2 ? "ds_grid_add" : "ds_grid_multiply", {R(g), R(0), R(0), c.value});
        RValue got = At(g, 0, 0);
        // The kinds are compared before the payload, because the expected kind decides whether the
        // text or the real is read.
        EXPECT_EQ(got.Kind(), c.expected.Kind());
        if (c.expected.Kind() == KIND_STRING)
            EXPECT_EQ(Text(got), Text(c.expected));
        else
            EXPECT_EQ(got.real, c.expected.real);
    }
    // Joins of any length.
    const std::string longText(3000, 'q');
    Put(g, 1, 1, Str(longText.c_str()));
    Call("ds_grid_add", {R(g), R(1), R(1), Str(longText.c_str())});
    EXPECT_EQ(Text(At(g, 1, 1)).size(), 6000u);
}

TEST_F(DsGrids, OutOfBoundsCellsPrintAndChangeNothing) {
    const double g = NewGrid(3, 2);
    EXPECT_EQ(Num(Call("ds_grid_width", {R(g)})), 3);
    EXPECT_EQ(Num(Call("ds_grid_height", {R(g)})), 2);
    Put(g, 2, 1, R(4));
    EXPECT_EQ(Num(At(g, 2, 1)), 4);
    // Row 2 is one past the last row of a grid two high. The write is dropped and reported on the
    // debug console rather than raised as a script error.
    Put(g, 1, 2, R(4));
    EXPECT_TRUE(debug.Has("Grid 0, index out of bounds writing [1,2] - size is [3,2]\n"));
    debug.Take();
    // A read outside the grid gives undefined, and its message says "writing" just as the one for
    // a real write does.
    EXPECT_EQ(At(g, 3, 0).Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(debug.Has("Grid 0, index out of bounds writing [3,0] - size is [3,2]\n"));
    Call("ds_grid_add", {R(g), R(3), R(0), R(1)});
    EXPECT_TRUE(debug.Has("[3,0]"));
    // The post form returns the value it replaces, the 4 stored above, and leaves 5 in the cell.
    // The pre form returns the new value, 6.
    EXPECT_EQ(Num(Call("ds_grid_set_post", {R(g), R(2), R(1), R(5)})), 4);
    EXPECT_EQ(Num(Call("ds_grid_set_pre", {R(g), R(2), R(1), R(6)})), 6);
}

TEST_F(DsGrids, ReleaseModeAccessorsStaySilentAndInside) {
    const double g = NewGrid(2, 2);
    Put(g, 1, 1, R(3));
    // With release mode on, the same out-of-range accesses print nothing, and a grid index that
    // does not exist raises nothing. Reads still give undefined, and accesses inside the grid work
    // as before.
    Ds_SetReleaseMode(true);
    EXPECT_EQ(Num(At(g, 1, 1)), 3);
    EXPECT_EQ(At(g, 5, 0).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(At(g + 9, 0, 0).Kind(), KIND_UNDEFINED);
    Put(g, -1, 0, R(1));
    Put(g, 0, 7, R(1));
    EXPECT_EQ(CallError("ds_grid_set", {R(g + 9), R(0), R(0), R(1)}), "");
    Put(g, 0, 0, R(8));
    EXPECT_EQ(Num(At(g, 0, 0)), 8);
    EXPECT_EQ(debug.Text(), "");
    Ds_SetReleaseMode(false);
    // Switching the mode back brings the script error for a missing grid back, so the mode is
    // looked at on each call and not fixed at set-up.
    EXPECT_EQ(CallError("ds_grid_get", {R(g + 9), R(0), R(0)}), BAD_INDEX);
}

TEST_F(DsGrids, DisksCoverCellsWithinTheRadius) {
    const double g = NewGrid(5, 5);
    // A cell counts by the distance from its integer coordinates to the centre, with the radius
    // included. Radius 1 around (2,2) takes the four neighbours at distance exactly 1 but not the
    // diagonals at about 1.41; radius 1.5 takes those too and makes nine.
    EXPECT_EQ(Covered(g, 2, 2, 1), (std::vector<std::string>{"1,2", "2,1", "2,2", "2,3", "3,2"}));
    EXPECT_EQ(Covered(g, 2, 2, 1.5).size(), 9u);
    EXPECT_EQ(Covered(g, 2, 2, 0), (std::vector<std::string>{"2,2"}));
    // The nearest cells to (2.5,2.5) lie about 0.71 away, more than the radius of 0.5, so a disk
    // can fall between cells and cover nothing.
    EXPECT_TRUE(Covered(g, 2.5, 2.5, 0.5).empty());
    EXPECT_EQ(Covered(g, 0, 0, 1), (std::vector<std::string>{"0,0", "0,1", "1,0"}));
    // A centre of 1e300 is far beyond what an int can hold, and the disk must still come out empty
    // rather than wrap round into the grid.
    EXPECT_TRUE(Covered(g, -50, 1e300, 3).empty());
}

TEST_F(DsGrids, RegionsClipAndTakeCornersInAnyOrder) {
    const double g = NewGrid(4, 4);
    // The corners (5,5) and (2,2) are put in order and clipped to columns and rows 2 to 3, which
    // sets four cells to 1. The next call clips to the single cell (0,0) and adds 2 there, hence
    // the total of 4 + 2.
    Call("ds_grid_set_region", {R(g), R(5), R(5), R(2), R(2), R(1)});
    Call("ds_grid_add_region", {R(g), R(-3), R(-3), R(0), R(0), R(2)});
    double sum = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) sum += Get(g)->Cell(x, y)->real;
    EXPECT_EQ(sum, 4 + 2);
    // The reading side accepts swapped corners as well: (3,3) to (0,0) is the whole grid.
    EXPECT_EQ(Num(Call("ds_grid_get_sum", {R(g), R(3), R(3), R(0), R(0)})), 6);
}

TEST_F(DsGrids, GridRegionsReadTheSourceAsItWas) {
    const double g = NewGrid(4, 1);
    for (int x = 0; x < 4; ++x) Put(g, x, 0, R(x + 1));
    // Columns 0 to 2 of 1 2 3 4 are laid over columns 1 to 3 of the same grid. A plain
    // left-to-right copy would read cells it had just written and give 1 1 1 1 instead of 1 1 2 3.
    Call("ds_grid_set_grid_region", {R(g), R(g), R(0), R(0), R(2), R(0), R(1), R(0)});
    std::vector<double> row;
    for (int x = 0; x < 4; ++x) row.push_back(Num(At(g, x, 0)));
    EXPECT_EQ(row, (std::vector<double>{1, 1, 2, 3}));
    // Leftwards, and a negative position skips the columns that would fall off.
    Call("ds_grid_set_grid_region", {R(g), R(g), R(1), R(0), R(3), R(0), R(-1), R(0)});
    row.clear();
    for (int x = 0; x < 4; ++x) row.push_back(Num(At(g, x, 0)));
    EXPECT_EQ(row, (std::vector<double>{2, 3, 2, 3}));
    const double other = NewGrid(2, 2);
    Call("ds_grid_clear", {R(other), R(10)});
    // The 2 x 2 source is placed at column 3 of a grid four wide and one high, so its cell (0,0)
    // is the one that lands inside: 3 + 10 gives 13.
    Call("ds_grid_add_grid_region", {R(g), R(other), R(0), R(0), R(1), R(1), R(3), R(0)});
    EXPECT_EQ(Num(At(g, 3, 0)), 13);
    // Rows 3 to 5 of a taller grid put at the top of a grid two rows high: the two that fit.
    const double tall = NewGrid(1, 6), flat = NewGrid(1, 2);
    for (int y = 0; y < 6; ++y) Put(tall, 0, y, R(y + 1));
    Call("ds_grid_set_grid_region", {R(flat), R(tall), R(0), R(3), R(0), R(5), R(0), R(0)});
    EXPECT_EQ(Num(At(flat, 0, 0)), 4);
    EXPECT_EQ(Num(At(flat, 0, 1)), 5);
    // The target exists here and the source does not; the source index is checked as well.
    EXPECT_EQ(CallError("ds_grid_set_grid_region", {R(g), R(other + 5), R(0), R(0), R(1), R(1), R(0), R(0)}),
              BAD_INDEX);
}

// The area operations as one table, each on a 4 x 3 grid holding 1 to 12 row by row: the grid
// after it, row by row; and every one of them on a grid that does not exist.
TEST_F(DsGrids, AreaOperationsTable) {
    const double g = NewGrid(4, 3), source = NewGrid(2, 1);
    Put(source, 0, 0, R(2));
    Put(source, 1, 0, R(3));
    auto fill = [&] {
        // Cell (x,y) holds 1 + x + 4y, so (2,1) starts as 7 and the expected text can be worked
        // out by hand.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) Put(g, x, y, R(1 + x + 4 * y));
    };
    auto rows = [&] {
        std::string out;
        for (int y = 0; y < 3; ++y) {
            if (y) out += "/";
            for (int x = 0; x < 4; ++x) out += (x ? " " : "") + testsupport::Shown(At(g, x, y));
        }
        return out;
    };
    // Arguments follow the grid handle, and a grid-region case begins with its source handle. For
    // {source, 0, 0, 1, 0, 2, 2} the cells 2 and 3 land on (2,2) and (3,2), turning 11 and 12 into
    // 22 and 36. Where the grid is its own source, factors come from the values before the call:
    // moving up, row 1 becomes 5*9, 6*10, 7*11 and 8*12, using the old 5 to 8 and not the new row.
    const struct {
        const char* builtin;
        std::vector<double> args;  // after the grid
        const char* after;
    } cases[] = {
        {"ds_grid_multiply_region", {2, 0, 1, 1, 10}, "1 20 30 4/5 60 70 8/9 10 11 12"},
        {"ds_grid_multiply_region", {-5, 2, 9, 9, 0}, "1 2 3 4/5 6 7 8/0 0 0 0"},
        {"ds_grid_add_disk", {1, 1, 1, 100}, "1 102 3 4/105 106 107 8/9 110 11 12"},
        {"ds_grid_add_disk", {0, 0, 1.5, 1}, "2 3 3 4/6 7 7 8/9 10 11 12"},
        {"ds_grid_multiply_disk", {3, 2, 1, -1}, "1 2 3 4/5 6 7 -8/9 10 -11 -12"},
        {"ds_grid_multiply_disk", {9, 9, 1, 0}, "1 2 3 4/5 6 7 8/9 10 11 12"},  // beyond the grid
        {"ds_grid_multiply_grid_region", {source, 0, 0, 1, 0, 2, 2}, "1 2 3 4/5 6 7 8/9 10 22 36"},
        {"ds_grid_multiply_grid_region", {source, 0, 0, 1, 0, 3, 0}, "1 2 3 8/5 6 7 8/9 10 11 12"},  // clipped
        {"ds_grid_multiply_grid_region", {g, 0, 0, 3, 0, 0, 1}, "1 2 3 4/5 12 21 32/9 10 11 12"},  // row 0 over row 1
        // Upwards: a negative ypos skips source row 0, so rows 1 and 2 land on rows 0 and 1.
        {"ds_grid_multiply_grid_region", {g, 0, 0, 3, 2, 0, -1}, "5 12 21 32/45 60 77 96/9 10 11 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + std::to_string(c.args[0]));
        // The operations change the grid in place, so each case needs the 1 to 12 restored first.
        fill();
        std::vector<RValue> args{R(g)};
        for (double v : c.args) args.push_back(R(v));
        EXPECT_EQ(testsupport::CallCase(c.builtin, args), (testsupport::Outcome{"undefined", ""}));
        EXPECT_EQ(rows(), c.after);
        // The same arguments are used again with a handle that names no grid, so the missing grid
        // is the sole reason for the error.
        args[0] = R(g + 9);
        EXPECT_EQ(CallError(c.builtin, args), BAD_INDEX);
    }

    // The disk searches: whether and where (the first cell in the scan order) a value is.
    fill();
    // The value 10 is now in two places, (1,2) from the fill and (2,0) from here, which lets the
    // searches show both the scan order and the edge of the disk.
    Put(g, 2, 0, R(10));
    const struct {
        const char* builtin;
        std::vector<double> args;
        const char* result;
    } searches[] = {
        {"ds_grid_value_disk_exists", {1, 1, 1, 6}, "1"},
        {"ds_grid_value_disk_exists", {1, 1, 1, 1}, "0"},  // (0, 0) is outside the disk
        {"ds_grid_value_disk_exists", {1, 1, 1.5, 1}, "1"},
        {"ds_grid_value_disk_x", {1, 1, 1.5, 10}, "1"},
        {"ds_grid_value_disk_y", {1, 1, 1.5, 10}, "2"},  // (1, 2) comes before (2, 0)
        {"ds_grid_value_disk_y", {2, 1, 1, 10}, "0"},    // (1, 2) is outside this disk
        {"ds_grid_value_disk_y", {1, 1, 1, 99}, "-1"},
    };
    for (const auto& c : searches) {
        std::vector<RValue> args{R(g)};
        for (double v : c.args) args.push_back(R(v));
        EXPECT_EQ(testsupport::CallCase(c.builtin, args), (testsupport::Outcome{c.result, ""}))
            << c.builtin << " " << c.args[0] << "," << c.args[1] << " r " << c.args[2] << " of " << c.args[3];
        args[0] = R(g + 9);
        EXPECT_EQ(CallError(c.builtin, args), BAD_INDEX) << c.builtin;
    }
}

TEST_F(DsGrids, SearchesOverRectanglesAndDisks) {
    const double g = NewGrid(3, 1);
    Put(g, 0, 0, R(3));
    Put(g, 1, 0, R(7));
    Put(g, 2, 0, R(7));
    EXPECT_EQ(Num(Call("ds_grid_get_max", {R(g), R(0), R(0), R(2), R(0)})), 7);
    // Columns 1 and 2 both hold 7 and the first one is reported. A value that is not found gives
    // -1 for a position, as the search for 9 below shows.
    EXPECT_EQ(Num(Call("ds_grid_value_x", {R(g), R(0), R(0), R(2), R(0), R(7)})), 1);
    EXPECT_EQ(Num(Call("ds_grid_get_min", {R(g), R(2), R(0), R(0), R(0)})), 3);
    EXPECT_EQ(Num(Call("ds_grid_value_y", {R(g), R(0), R(0), R(2), R(0), R(9)})), -1);
    EXPECT_EQ(Num(Call("ds_grid_value_exists", {R(g), R(0), R(0), R(2), R(0), R(3)})), 1);
    EXPECT_EQ(Num(Call("ds_grid_value_disk_x", {R(g), R(2), R(0), R(1), R(7)})), 1);
    EXPECT_EQ(Num(Call("ds_grid_get_disk_max", {R(g), R(0), R(0), R(1)})), 7);

    // Column 0 is scanned first.
    const double tall = NewGrid(2, 4);
    // "v" is at (1,0) and (0,3). A row-by-row scan would find (1,0) first; going down column 0
    // before column 1 gives x 0 and y 3.
    Put(tall, 1, 0, Str("v"));
    Put(tall, 0, 3, Str("v"));
    EXPECT_EQ(Num(Call("ds_grid_value_x", {R(tall), R(0), R(0), R(1), R(3), Str("v")})), 0);
    EXPECT_EQ(Num(Call("ds_grid_value_y", {R(tall), R(0), R(0), R(1), R(3), Str("v")})), 3);

    // The row becomes 2, "x", 4. The mean and the disk forms leave the string out of both the sum
    // and the count: 6 / 2 is 3, where counting it would give 2. ds_grid_get_sum over the
    // rectangle raises a script error for the same string.
    Put(g, 1, 0, Str("x"));
    Put(g, 0, 0, R(2));
    Put(g, 2, 0, R(4));
    EXPECT_EQ(Num(Call("ds_grid_get_mean", {R(g), R(0), R(0), R(2), R(0)})), 3);
    EXPECT_EQ(Num(Call("ds_grid_get_disk_sum", {R(g), R(1), R(0), R(1)})), 6);
    EXPECT_EQ(Num(Call("ds_grid_get_disk_mean", {R(g), R(1), R(0), R(1)})), 3);
    EXPECT_NE(CallError("ds_grid_get_sum", {R(g), R(0), R(0), R(2), R(0)}), "");
    // An area outside the grid: maximum leaves the result, means and sums give 0.
    EXPECT_EQ(Call("ds_grid_get_max", {R(g), R(5), R(5), R(6), R(6)}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Num(Call("ds_grid_get_mean", {R(g), R(5), R(5), R(6), R(6)})), 0);
}

TEST_F(DsGrids, MixedKindWarningOnlyWhileChecksAreOn) {
    const double g = NewGrid(3, 1);
    Put(g, 0, 0, R(1));
    Put(g, 1, 0, Str("b"));
    Put(g, 2, 0, R(2));
    Call("ds_grid_get_max", {R(g), R(0), R(0), R(2), R(0)});
    const std::string warning = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
    // Take empties the capture, so each check sees just the output of the calls since the previous
    // one.
    EXPECT_EQ(debug.Take(), warning);
    // The disk maximum prints no warning on the same mixed row, although the disk minimum below
    // does. The difference is pinned here, so a shared helper for both must preserve it.
    Call("ds_grid_get_disk_max", {R(g), R(1), R(0), R(1)});
    EXPECT_EQ(debug.Take(), "");
    Call("ds_grid_get_disk_min", {R(g), R(1), R(0), R(1)});
    EXPECT_TRUE(debug.Has("ds_grid_get_disk_min"));
    debug.Take();
    Ds_SetReleaseMode(true);
    Call("ds_grid_get_max", {R(g), R(0), R(0), R(2), R(0)});
    Call("ds_grid_get_min", {R(g), R(0), R(0), R(2), R(0)});
    EXPECT_EQ(debug.Take(), "");
}

TEST_F(DsGrids, ResizeCopyShuffleAndSort) {
    const double g = NewGrid(3, 3);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) Put(g, x, y, R(10 * x + y));
    // Going from 3 x 3 to 2 x 4 keeps cells by coordinates, not by storage position: (1,2) is
    // still 12 although the row length changed. Column 2 is lost and the new row 3 starts as 0.
    Call("ds_grid_resize", {R(g), R(2), R(4)});
    EXPECT_EQ(Num(At(g, 1, 2)), 12);
    EXPECT_EQ(Num(At(g, 1, 3)), 0);
    EXPECT_EQ(Get(g)->m_width, 2);

    const double c = NewGrid(1, 1);
    // The target takes the size of the source, from 1 x 1 to 2 x 4. Copying a grid onto itself,
    // tested next, must not release the cells before they are read.
    Call("ds_grid_copy", {R(c), R(g)});
    EXPECT_EQ(Get(c)->m_height, 4);
    EXPECT_EQ(Num(At(c, 1, 2)), 12);
    Call("ds_grid_copy", {R(c), R(c)});
    EXPECT_EQ(Num(At(c, 1, 2)), 12);

    // Sort rows by column 1, descending then ascending.
    Call("ds_grid_sort", {R(g), R(1), R(0)});
    EXPECT_EQ(Num(At(g, 1, 0)), 12);
    EXPECT_EQ(Num(At(g, 0, 0)), 2);
    Call("ds_grid_sort", {R(g), R(1), R(1)});
    EXPECT_EQ(Num(At(g, 1, 0)), 0);
    Call("ds_grid_sort", {R(g), R(2), R(1)});  // no such column
    EXPECT_EQ(Num(At(g, 1, 0)), 0);

    const double s = NewGrid(2, 2);
    for (int k = 0; k < 4; ++k) Put(s, k % 2, k / 2, R(k + 1));
    // The order after a shuffle is left open, but the number of random draws is not. The generator
    // state from before the shuffle is restored and advanced 128 times, and must then match the
    // state the shuffle left. A change in that number would shift the random values a script gets
    // afterwards.
    RandomState before, after;
    Random_GetState(&before);
    Call("ds_grid_shuffle", {R(s)});
    Random_GetState(&after);
    std::vector<double> shuffled;  // the same four values, moved about
    for (int k = 0; k < 4; ++k) shuffled.push_back(Num(At(s, k % 2, k / 2)));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<double>{1, 2, 3, 4}));
    Random_SetState(&before);
    for (int i = 0; i < 128; ++i) Random_Next();  // 32 attempts of four draws
    RandomState expected;
    Random_GetState(&expected);
    EXPECT_EQ(after.index, expected.index);
    EXPECT_EQ(after.state[after.index], expected.state[expected.index]);
}

TEST_F(DsGrids, SizesBeyondMemoryAreScriptErrors) {
    // 100000 x 100000 is ten thousand million cells, more than a 32-bit count can hold. The error
    // must name both the built-in and the size asked for.
    const std::string error = CallError("ds_grid_create", {R(100000), R(100000)});
    EXPECT_NE(error.find("ds_grid_create"), std::string::npos) << error;
    EXPECT_NE(error.find("100000 x 100000"), std::string::npos) << error;
    const double g = NewGrid(2, 2);
    Put(g, 1, 1, R(5));
    // 65536 x 65536 is 2 to the power 32, which a 32-bit product would wrap to 0 and take for an
    // empty grid. The failing resize has to be noticed before the old cells are given up.
    EXPECT_NE(CallError("ds_grid_resize", {R(g), R(65536), R(65536)}).find("ds_grid_resize"), std::string::npos);
    EXPECT_EQ(Num(At(g, 1, 1)), 5);  // unchanged
}

TEST_F(DsGrids, ProxyKeepsStoredArraysVisible) {
    const double g = NewGrid(2, 1);
    // A grid starts without a proxy and storing a number does not make one; storing an array does.
    // The proxy is marked with the grid kind.
    EXPECT_EQ(Get(g)->m_proxy, nullptr);
    Put(g, 0, 0, R(1));
    EXPECT_EQ(Get(g)->m_proxy, nullptr);
    RValue array;
    Array_Create(&array, 2);
    Put(g, 1, 0, array);
    ASSERT_NE(Get(g)->m_proxy, nullptr);
    EXPECT_EQ(Get(g)->m_proxy->dsType, DS_KIND_GRID);
}

}  // namespace
