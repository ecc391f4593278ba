// The range of an array that the array and string built-ins work on, given by an optional
// offset and an optional length: a negative offset counts from the end, a negative length walks
// backwards from the start index, the start included.
#pragma once

#include <cstdint>

#include "runtime/value.h"

struct ArrayRange {
    int64_t start = 0;  // first index visited
    int64_t count = 0;  // number of indices visited
    int step = 1;       // +1 forwards, -1 backwards

    // The index of the i-th visited element, 0 <= i < count.
    int64_t At(int64_t i) const { return start + i * step; }
};

// The range over an array of `length` elements for an offset and a length given as reals.
// Every visited index lies inside the array; NaN reads as 0.
ArrayRange ArrayRange_Make(int64_t length, double offset, double count);

// The same with the offset and length read from the built-in's arguments `offsetArg` and
// `offsetArg + 1` (with Arg_GetReal); an argument past `argc` takes its default (offset 0,
// length the whole array).
ArrayRange ArrayRange_FromArgs(int64_t length, int argc, RValue* args, int offsetArg);
