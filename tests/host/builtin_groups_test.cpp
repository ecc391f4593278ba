// The standard library's built-ins take their places in the fixed registration order: math,
// random and strings together in "Math..", dates after the debug output in "Misc..", digests
// in "Vantry..".
#include "host/builtin_groups.h"

#include <gtest/gtest.h>

#include "runtime/function_table.h"

namespace {

int32_t IndexOf(const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    return index;
}

TEST(BuiltinGroups, StandardLibraryPlaces) {
    Function_Clear();
    InitZSCFunctions();
    // Each table in its own order, one after the other.
    EXPECT_EQ(IndexOf("radtodeg") - IndexOf("abs"), 25);
    EXPECT_EQ(IndexOf("math_get_epsilon") + 1, IndexOf("random"));
    EXPECT_EQ(IndexOf("randomise") + 1, IndexOf("chr"));
    EXPECT_EQ(IndexOf("string_hash_to_newline") + 1, IndexOf("string"));
    EXPECT_EQ(IndexOf("string_foreach") - IndexOf("string"), 12);
    EXPECT_LT(IndexOf("show_debug_message"), IndexOf("date_current_datetime"));
    EXPECT_EQ(IndexOf("date_get_timezone") - IndexOf("date_current_datetime"), 42);
    EXPECT_LT(IndexOf("date_get_timezone"), IndexOf("md5_string_utf8"));
    EXPECT_EQ(IndexOf("base64_decode") - IndexOf("md5_string_utf8"), 7);
    Function_Clear();
}

}  // namespace
