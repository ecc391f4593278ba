/*
 * Turns a script's offset and length into a start, count and step; ArrayRange_FromArgs only
 * supplies defaults and leaves the clamping to ArrayRange_Make.
 */
#include "stdlib/array_range.h"

#include <algorithm>
#include <cmath>

#include "runtime/convert.h"

ArrayRange ArrayRange_Make(int64_t length, double offset, double count) {
    ArrayRange range;
    const double total = static_cast<double>(length);
    if (std::isnan(offset)) offset = 0;
    if (std::isnan(count)) count = 0;

    // Clamped while still a double, so infinite or huge offsets fit the later cast. With length 5,
    // offset -2 gives 3 and -9 gives 0.
    double start = offset >= 0 ? std::min(offset, total) : std::max(offset + total, 0.0);
    start = std::trunc(start);
    double visited;
    if (count >= 0) {
        visited = std::min(count, total - start);
        range.step = 1;
    } else {
        visited = std::min(-count, start + 1);
        range.step = -1;
    }
    visited = std::max(std::trunc(visited), 0.0);
    range.start = static_cast<int64_t>(start);
    range.count = static_cast<int64_t>(visited);

    // Walking backwards from an offset at or past the end would visit the index `length`
    // first: those indices are outside the array and are left out.
    if (range.step < 0 && range.start >= length && range.count > 0) {
        // Length 5, offset 5, count -3: one index is outside, leaving 4 and 3.
        const int64_t outside = range.start - (length - 1);
        range.count = std::max<int64_t>(range.count - outside, 0);
        range.start = length - 1;
    }
    // An empty array walked backwards arrives here with start -1.
    if (range.count == 0) range.start = std::clamp<int64_t>(range.start, 0, length);
    return range;
}

ArrayRange ArrayRange_FromArgs(int64_t length, int argc, RValue* args, int offsetArg) {
    const double offset = argc > offsetArg ? Arg_GetReal(args, offsetArg) : 0.0;
    // The default may exceed what remains after the offset; ArrayRange_Make cuts it.
    const double count = argc > offsetArg + 1 ? Arg_GetReal(args, offsetArg + 1) : static_cast<double>(length);
    return ArrayRange_Make(length, offset, count);
}
