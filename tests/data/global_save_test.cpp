// The global variables' section of saved games: values and flag bytes round trip, and a section
// of another game (another global count, cut short) changes nothing.
#include "data/global_save.h"

#include <gtest/gtest.h>

#include "data/buffer.h"
#include "runtime/globals.h"
#include "runtime/variables.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::Str;

constexpr int32_t kFirst = USER_VARIABLE_BASE;

// Works on three globals, with ids from kFirst to kFirst + 2, and resets them before and after
// each test.
class GlobalSection : public ::testing::Test {
protected:
    void SetUp() override {
        Variable_Global_CreateObject(3);
        Variable_Global_Init();
    }
    void TearDown() override { Variable_Global_Init(); }
    // The value is taken by copy so that its address can be passed on. ARRAY_INDEX_NONE addresses
    // the variable itself, not an array element.
    static void Set(int32_t id, RValue v) { Variable_Global_Set(id, ARRAY_INDEX_NONE, &v); }
    static RValue Get(int32_t id) {
        RValue v;
        Variable_Global_Get(id, ARRAY_INDEX_NONE, &v);
        return v;
    }
    testsupport::VariableTablesScope tables;
};

TEST_F(GlobalSection, ValuesAndFlagsRoundTrip) {
    Set(kFirst, RValue(4.5));
    Set(kFirst + 2, Str("gate"));
    // The number of flags is independent of the three globals. The 7 is there to show that any
    // nonzero byte comes back as 1.
    uint8_t flags[5] = {0, 1, 0, 7, 1};
    Variable_Global_SetFlags(flags, 5);
    IBuffer buffer(64, eBuffer_Grow, 1);
    Variable_Global_Serialise(&buffer);

    Set(kFirst, RValue(0.0));
    Set(kFirst + 2, RValue(1.0));
    // Old values are overwritten and reset, so what is read back can only come from the buffer.
    Variable_Global_Init();
    // Writing left the position at the end, so it must return to the start before reading.
    buffer.Seek(0, 0);
    ASSERT_TRUE(Variable_Global_Deserialise(&buffer));
    EXPECT_EQ(Get(kFirst).real, 4.5);
    EXPECT_STREQ(Get(kFirst + 2).AsCStringOrEmpty(), "gate");
    EXPECT_EQ(Variable_Global_FlagCount(), 5);
    EXPECT_EQ(Variable_Global_GetFlag(kFirst + 3), 1) << "stored as its truth value";
    EXPECT_EQ(Variable_Global_GetFlag(kFirst + 2), 0);
    EXPECT_EQ(Variable_Global_GetFlag(kFirst + 5), 0) << "beyond the flags";

    // No flags at all frees them.
    Variable_Global_SetFlags(nullptr, 0);
    IBuffer none(64, eBuffer_Grow, 1);
    Variable_Global_Serialise(&none);
    Variable_Global_Init();
    none.Seek(0, 0);
    ASSERT_TRUE(Variable_Global_Deserialise(&none));
    EXPECT_EQ(Variable_Global_FlagCount(), 0);
    EXPECT_EQ(Variable_Global_GetFlag(kFirst), 0);
}

TEST_F(GlobalSection, AnotherGameOrACutSectionChangesNothing) {
    Set(kFirst, RValue(1.0));
    IBuffer buffer(64, eBuffer_Grow, 1);
    Variable_Global_Serialise(&buffer);
    // The position after writing is the length of the section.
    const int32_t written = buffer.m_position;
    Set(kFirst, RValue(2.0));

    for (int32_t cut = 0; cut < written; ++cut) {
        // Presents just the first cut bytes, from none to one short of the whole. Each must be
        // rejected with the global still at 2.0, so nothing may be applied before the section is
        // known to be complete.
        IBuffer part(buffer.m_pData, cut, eBuffer_Fixed, 1, false);
        EXPECT_FALSE(Variable_Global_Deserialise(&part)) << cut;
        EXPECT_EQ(Get(kFirst).real, 2.0) << cut;
    }
    // The section was written with three globals. A different count raises an error, where a cut
    // section returns false.
    Variable_Global_CreateObject(4);
    buffer.Seek(0, 0);
    EXPECT_EQ(testsupport::ErrorOf([&] { Variable_Global_Deserialise(&buffer); }), "Save game format has changed");
}

}  // namespace
