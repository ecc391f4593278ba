// The array helpers built-ins return their results with.
#include "runtime/array_routines.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/array.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "support/values.h"

TEST(ArrayRoutines, MadePushedAndMeasured) {
    RValue reals;
    Array_CreateFromReals(&reals, {0, 0.5, 1});
    ASSERT_EQ(Array_LengthOf(reals), 3);
    EXPECT_DOUBLE_EQ(RValue_ToReal(reals.arr->At(1)), 0.5);

    // An element with a null text pointer becomes a real holding its number, so {7, nullptr} gives
    // the real 7; an element with text becomes a string.
    const ArrayMixedElement mixed[] = {{7, nullptr}, {0, "seven"}};
    RValue m;
    Array_CreateMixed(&m, 2, mixed);
    ASSERT_EQ(Array_LengthOf(m), 2);
    EXPECT_EQ(m.arr->At(0)->Kind(), KIND_REAL);
    EXPECT_EQ(m.arr->At(1)->Kind(), KIND_STRING);

    // Pushing copies the value;.
    Array_Push(&reals, testsupport::Str("end"));
    ASSERT_EQ(Array_LengthOf(reals), 4);
    EXPECT_EQ(reals.arr->At(3)->Kind(), KIND_STRING);
    // PushDirect takes the array object itself. The pushed value is element 0 of the very array
    // that grows, so it must survive the growth: the real 7 lands at index 2.
    Array_PushDirect(m.arr, *m.arr->At(0));
    EXPECT_DOUBLE_EQ(RValue_ToReal(m.arr->At(2)), 7.0);

    // Values that hold no array: left alone, length -1.
    RValue number(3.0);
    Array_Push(&number, RValue(1.0));
    EXPECT_EQ(number.Kind(), KIND_REAL);
    EXPECT_EQ(Array_LengthOf(number), -1);
}
