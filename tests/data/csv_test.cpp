/*
 * Writes small CSV files into temporary folders, loads them through CSV_LoadToGrid and compares
 * the resulting grids cell by cell. A successful load yields an index into a shared grid pool,
 * which ExpectGrid uses to look the grid up and DestroyGrid to free it, so checking has to come
 * before destroying. Failed loads must give -1 and add no live grid to the end of the pool. The
 * last test skips files and pool, writing cells directly into a local grid.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/csv.h"
#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "data/temp_folders.h"
#include "runtime/shared_string.h"

namespace {

using Cell = std::optional<std::string>;  // nullopt: the real 0 the grid was made with
using Rows = std::vector<std::vector<Cell>>;

// Frees the grid and clears its pool slot, so the pool keeps no dangling pointer. A failed ASSERT
// leaves only this helper, not the calling test.
void DestroyGrid(int32_t index) {
    int32_t count = 0;
    CDS_Grid** slots = DsGrid_GetPool(&count);
    ASSERT_TRUE(index >= 0 && index < count);
    delete slots[index];
    slots[index] = nullptr;
}

// The first row sets the expected width, so rows must not be empty and each row needs at least
// that many entries. Short CSV lines are therefore padded with nullopt: "d" under "a,b,c" becomes
// d, nullopt, nullopt.
void ExpectGrid(int32_t index, const Rows& rows, const std::string& label) {
    CDS_Grid* grid = DsGrid_Get(index);
    ASSERT_NE(grid, nullptr) << label;
    ASSERT_EQ(grid->m_height, static_cast<int32_t>(rows.size())) << label;
    ASSERT_EQ(grid->m_width, static_cast<int32_t>(rows[0].size())) << label;
    for (int32_t y = 0; y < grid->m_height; ++y) {
        for (int32_t x = 0; x < grid->m_width; ++x) {
            const RValue* cell = grid->Cell(x, y);
            const Cell& want = rows[y][x];
            // An empty field must be a string of length zero, while a missing field must still be
            // real 0; checking the kind tells them apart.
            if (want) {
                ASSERT_EQ(cell->kind, KIND_STRING) << label << " at " << x << "," << y;
                EXPECT_EQ(std::string(cell->AsCStringOrEmpty()), *want) << label << " at " << x << "," << y;
            } else {
                EXPECT_EQ(cell->kind, KIND_REAL) << label << " at " << x << "," << y;
                EXPECT_EQ(cell->real, 0.0) << label << " at " << x << "," << y;
            }
        }
    }
}

TEST(CSV, LoadToGrid) {
    struct Case {
        const char* label;
        std::string text;
        Rows rows;
    };
    // Quote state outlives a comma: in a"b,c"d the first quote is dropped, the comma still splits,
    // and the second quote is copied, giving ab and c"d. The NUL case passes its length, 10,
    // because a plain C string would end at the NUL and never put the later bytes in the file.
    const Case cases[] = {
        {"blank line between CR LF pairs is skipped", "a,b\r\n\r\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"any mixture of CR and LF", "\n\r\nx\r\r\ny\n\n", {{"x"}, {"y"}}},
        {"doubled quote inside quotes", "\"x\"\"y\"", {{"x\"y"}}},
        {"quoted comma and trailing doubled quote", "a,\"b,c\"\"\"", {{"a", "b,c\""}}},
        {"quoted field then plain", "\"a,b\",c", {{"a,b", "c"}}},
        {"empty quoted field", "\"\",x", {{"", "x"}}},
        {"stray quote dropped", "x\"y,z", {{"xy", "z"}}},
        {"quote mark carries over a comma", "a\"b,c\"d", {{"ab", "c\"d"}}},
        {"extra fields ignored", "a,b\nc,d,e", {{"a", "b"}, {"c", "d"}}},
        {"missing fields stay real 0", "a,b,c\nd", {{"a", "b", "c"}, {"d", std::nullopt, std::nullopt}}},
        {"no trimming, numbers stay text", " a , 1.5 ", {{" a ", " 1.5 "}}},
        {"empty fields", "a,,b\n,,", {{"a", "", "b"}, {"", "", ""}}},
        {"text ends at its first NUL", std::string("a,b\n\0c,d\ne", 10), {{"a", "b"}}},
        {"UTF-8 passes through", "\xC3\xA9,\xC3\xBC", {{"\xC3\xA9", "\xC3\xBC"}}},
        {"three stray quotes: dropped, copied, dropped", "x\"\"\"y", {{"x\"y"}}},
    };
    TempFolders folders;
    for (const Case& c : cases) {
        folders.WriteSave("table.csv", c.text);
        int32_t index = CSV_LoadToGrid("table.csv");
        ASSERT_GE(index, 0) << c.label;
        ExpectGrid(index, c.rows, c.label);
        DestroyGrid(index);
    }
}

TEST(CSV, NothingToReadGivesMinusOne) {
    TempFolders folders;
    folders.WriteSave("empty.csv", "");
    folders.WriteSave("blank.csv", "\r\n\n\r");
    folders.WriteSave("nul.csv", std::string("\0a,b", 4));
    // Slot count before the failing loads; slots added after this point must be null.
    int32_t before = 0;
    DsGrid_GetPool(&before);
    for (const char* name : {"missing.csv", "empty.csv", "blank.csv", "nul.csv", "../save/empty.csv", ""}) {
        EXPECT_EQ(CSV_LoadToGrid(name), -1) << name;
    }
    EXPECT_EQ(CSV_LoadToGrid(nullptr), -1);
    // No grid was left behind.
    int32_t count = 0;
    CDS_Grid** slots = DsGrid_GetPool(&count);
    for (int32_t i = before; i < count; ++i) EXPECT_EQ(slots[i], nullptr);
}

TEST(CSV, SaveAreaFirstThenProgramFolder) {
    TempFolders folders;
    folders.WriteProgram("Data/Scores.csv", "program");
    folders.WriteProgram("both.csv", "program");
    folders.WriteSave("both.csv", "save");

    int32_t both = CSV_LoadToGrid("both.csv");
    ASSERT_GE(both, 0);
    ExpectGrid(both, {{"save"}}, "both");
    DestroyGrid(both);

    // Backslash and different letter case must still find Data/Scores.csv.
    int32_t program = CSV_LoadToGrid("data\\scores.CSV");
    ASSERT_GE(program, 0);
    ExpectGrid(program, {{"program"}}, "program folder, other letter case");
    DestroyGrid(program);
}

TEST(CSV, SetCellStringIgnoresWhatItCannotStore) {
    // This grid lives on the stack, outside the pool, so DestroyGrid is not needed.
    CDS_Grid grid(2, 2);
    CSV_SetCellString(&grid, 1, 1, "x");
    CSV_SetCellString(&grid, 1, 1, "y");  // replaces and releases the old string
    // Valid coordinates are 0 and 1, so 2 and -1 fall just outside the grid.
    CSV_SetCellString(&grid, 2, 0, "out");
    CSV_SetCellString(&grid, -1, 0, "out");
    CSV_SetCellString(&grid, 0, 2, "out");
    CSV_SetCellString(&grid, 0, 0, nullptr);
    CSV_SetCellString(nullptr, 0, 0, "x");
    EXPECT_STREQ(grid.Cell(1, 1)->AsCStringOrEmpty(), "y");
    // Still real, so the null text was ignored rather than stored as an empty string.
    EXPECT_EQ(grid.Cell(0, 0)->kind, KIND_REAL);
    EXPECT_EQ(grid.Cell(1, 0)->kind, KIND_REAL);
}

}  // namespace
