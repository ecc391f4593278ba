#include "stdlib/array_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<int64_t> Indices(const ArrayRange& range) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < range.count; ++i) out.push_back(range.At(i));
    return out;
}

TEST(ArrayRange, OffsetsAndLengthsInBothDirections) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int64_t length;
        double offset, count;
        std::vector<int64_t> indices;
    } cases[] = {
        {5, 0, 5, {0, 1, 2, 3, 4}},
        {5, 1, 2, {1, 2}},
        {5, 3, 10, {3, 4}},
        {5, -2, 5, {3, 4}},        // a negative offset counts from the end
        {5, -9, 2, {0, 1}},        // and stops at the first element
        {5, 3, -2, {3, 2}},        // a negative length walks back, the start included
        {5, 1, -9, {1, 0}},
        {5, -1, -5, {4, 3, 2, 1, 0}},
        {5, 7, 2, {}},             // past the end: nothing
        {5, 5, -2, {4}},           // walking back from the end never visits index 5
        {5, 2.9, 1.9, {2}},        // cut toward zero
        {0, 0, 3, {}},
        {0, 0, -3, {}},
        {5, inf, 1, {}},
        {5, -inf, inf, {0, 1, 2, 3, 4}},
        {5, nan, nan, {}},
        {5, 2, -inf, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " offset " << c.offset << " count " << c.count);
        EXPECT_EQ(Indices(ArrayRange_Make(c.length, c.offset, c.count)), c.indices);
    }
}

}  // namespace
