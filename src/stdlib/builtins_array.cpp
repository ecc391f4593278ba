/*
 * Runs the basic array operations behind script calls, plus the direct get and set entry points
 * used by compiled code. Arguments are read through the Arg_ accessors; misuse is reported under
 * the built-in's own name and the call returns early. Forms that make a new array build it in a
 * local value and move it into the result once it is complete. Growing goes through Resize, which
 * takes the name for its error, while pop, shift and delete shrink with Array_Resize. The shared
 * g_CurrentSelf says on whose behalf an element is stored; push, insert and the 2D sets switch it
 * to the array's owner for part of their work.
 */
#include "stdlib/builtins_array.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <unordered_set>
#include <vector>

#include "runtime/array.h"
#include "runtime/convert.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "stdlib/array_range.h"
#include "stdlib/array_support.h"

using arraysupport::NewArray;
using arraysupport::Resize;
using arraysupport::Store;

bool Array_Resize(RefDynamicArrayOfRValue* array, int64_t n) {
    if (!array) return false;
    if (n < 0) n = 0;
    // Checked before any cast: a length within the limit also fits the int32_t length field, so
    // the narrowing below loses nothing.
    if (n > ARRAY_LENGTH_LIMIT) return false;
    const int32_t length = array->length;
    if (n == length) return true;
    if (n < length) {
        array->SetLength(static_cast<int32_t>(n));  // releases the removed elements, shrinks the storage
        return true;
    }
    // The result goes into a local first, so that when no storage is had the array still points at
    // its old elements and keeps its old length.
    void* grown = MM_ReAlloc(array->elements, sizeof(RValue) * static_cast<size_t>(n));
    if (!grown) return false;
    array->elements = static_cast<RValue*>(grown);
    // The added slots are raw memory with no earlier value to release, so their fields are written
    // directly instead of being assigned over.
    for (int64_t i = length; i < n; ++i) {
        RValue& e = array->elements[i];
        e.bits = 0;
        e.flags = 0;
        e.kind = KIND_REAL;
    }
    // The length is raised last, when the added slots already hold valid zeros.
    array->length = static_cast<int32_t>(n);
    return true;
}

namespace {

// Compiled code passes references (KIND_PTR to a variable's value) for nested element access.
RValue* Follow(RValue* value) {
    // One level only: a reference to a reference comes back as the inner reference. A null
    // reference is returned as it is, so the kind test in the caller then rejects it.
    if (value->Kind() == KIND_PTR && value->ptr) return static_cast<RValue*>(value->ptr);
    return value;
}

// A KIND_ARRAY value may carry a null arr. Callers that pass this test can use arr without a
// further check.
bool HoldsArray(const RValue* value) { return value->Kind() == KIND_ARRAY && value->arr; }

// Reads a size argument as a real: negative or NaN gives 0; beyond the largest array reports.
bool ReadSize(const char* name, RValue* args, int n, int64_t* out) {
    const double size = Arg_GetReal(args, n);
    // Written as a negated comparison because NaN fails every comparison and so lands here with
    // the negative sizes.
    if (!(size > 0)) {
        *out = 0;
        return true;
    }
    // Compared while still a double, before the cast, which has no defined result for a value too
    // large for int64_t. The cast drops the fraction: 2.7 gives 2 and 0.5 gives 0.
    if (size > static_cast<double>(ARRAY_LENGTH_LIMIT)) {
        Runtime_ReportError("%s :: size %.0f is beyond the largest array (%lld)", name, size,
                            static_cast<long long>(ARRAY_LENGTH_LIMIT));
        return false;
    }
    *out = static_cast<int64_t>(size);
    return true;
}

// The element read of array_get: a copy, or with byReference a reference to the element (which
// becomes an empty array unless it is one). False with the index error when out of range.
bool ReadElement(RValue* result, RValue* arrayValue, int32_t index, bool byReference) {
    RefDynamicArrayOfRValue* array = arrayValue->arr;
    // No error is reported here, since F_ArrayGet and Array_GetDirect each report the index
    // themselves.
    if (index < 0 || index >= array->length) return false;
    if (byReference) return RValue_GetIndexed(result, arrayValue, g_CurrentSelf, index, true, false);
    *result = array->elements[index];
    return true;
}

// ---- access ---------------------------------------------------------------------------------

void F_ArrayLength(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Without an argument, or with one that is no array, the result stays as the caller set it;
    // the 2D forms below write 0 instead.
    if (argc < 1) return;
    const RValue* v = Follow(&args[0]);
    if (v->Kind() == KIND_ARRAY) result = static_cast<double>(v->arr ? v->arr->length : 0);
}

// Counts the outer array, that is the rows. Any argument count but 1, and any value that is no
// array, gives 0 without an error.
void F_ArrayHeight2D(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (argc != 1) return;
    const RValue* v = Follow(&args[0]);
    if (v->Kind() == KIND_ARRAY) result = static_cast<double>(v->arr ? v->arr->length : 0);
}

// Gives the length of row n. A missing row, or a row that is not an array, gives 0 without an
// error, so rows of different lengths can be probed freely.
void F_ArrayLength2D(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    if (argc < 2) return;
    const RValue* v = Follow(&args[0]);
    const int32_t n = Arg_GetInt32(args, 1);
    if (!HoldsArray(v) || n < 0 || n >= v->arr->length) return;
    const RValue& inner = v->arr->elements[n];
    if (HoldsArray(&inner)) result = static_cast<double>(inner.arr->length);
}

void F_ArrayGet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Without arguments there is no args[0] to follow, so an undefined value stands in and fails
    // the kind test below.
    RValue* v = argc >= 1 ? Follow(&args[0]) : Arg_OrUndefined(args, argc, 0);
    if (v->Kind() != KIND_ARRAY) {
        Runtime_ReportError("array_get :: argument 0 is not an array %d(%08x)", v->Kind(), v->Kind());
        return;
    }
    // Reached with a real KIND_ARRAY value, so what is left is a null array or a missing index;
    // both are reported as a wrong argument count.
    if (!v->arr || argc < 2) {
        Runtime_ReportError("array_get :: takes 2 arguments");
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    // The optional third argument asks for a reference to the element instead of a copy.
    const bool byReference = argc > 2 && Arg_GetBool(args, 2);
    if (!ReadElement(&result, v, index, byReference))
        Runtime_ReportError("array_get :: Index [%d] out of range [%d]", index, v->arr->length);
}

// The set forms: 0 plain, 1 returns the new value, 2 returns the old value.
void ArraySet(const char* name, int mode, RValue& result, int argc, RValue* args) {
    RValue* v = argc >= 1 ? Follow(&args[0]) : Arg_OrUndefined(args, argc, 0);
    // Modes 0 and 1 must have exactly 3 arguments to get past here. Mode 2 is let through with any
    // count as long as argument 0 holds an array, and its count is checked next.
    if ((argc != 3 && mode != 2) || !HoldsArray(v)) {
        if (argc >= 1 && args[0].Kind() == KIND_ARRAY && mode != 2)
            Runtime_ReportError("%s :: takes 3 arguments", name);
        else
            Runtime_ReportError("%s :: argument 0 is not an array", name);
        return;
    }
    if (argc < 3) {
        Runtime_ReportError("%s :: takes 3 arguments", name);
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    const int32_t length = v->arr->length;
    // Modes 0 and 1 may name an index past the end, up to ARRAY_LENGTH_LIMIT. Mode 2 must name an
    // existing element because it returns the value found there: with length 3, index 3 is refused
    // in mode 2 but not in mode 0.
    if (index < 0 || (mode == 2 && index >= length)) {
        Runtime_ReportError("%s :: variable Index [%d] out of range [%d]", name, index, length);
        return;
    }
    // Copied out before the store replaces the element.
    if (mode == 2) result = v->arr->elements[index];
    // Bounds how far a write past the end can reach. Mode 2 cannot fail here, as its index is
    // already below the length.
    if (index >= ARRAY_LENGTH_LIMIT) {
        Runtime_ReportError("%s :: variable Index [%d] out of range [%d]", name, index, length);
        return;
    }
    const RValue value = args[2];  // held: the store may move or drop the caller's copy
    Array_SetElement(v, &value, g_CurrentSelf, index);
    // Returns the held copy, not a second read of the array, so the answer does not depend on what
    // the store did.
    if (mode == 1) result = value;
}

void F_ArraySet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArraySet("array_set", 0, result, argc, args);
}
void F_ArraySetPre(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArraySet("array_set_pre", 1, result, argc, args);
}
void F_ArraySetPost(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArraySet("array_set_post", 2, result, argc, args);
}

// Reads one element of one row as a copy. The checks go from the outside in, outer array, count,
// row index, row, column index, because each later one dereferences what the one before has
// proved.
void F_ArrayGet2D(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue* v = argc >= 1 ? Follow(&args[0]) : Arg_OrUndefined(args, argc, 0);
    if (!HoldsArray(v)) {
        Runtime_ReportError("array_get_2D :: argument 0 is not an array");
        return;
    }
    if (argc != 3) {
        Runtime_ReportError("array_get_2D :: takes 3 arguments");
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    const int32_t j = Arg_GetInt32(args, 2);
    RefDynamicArrayOfRValue* outer = v->arr;
    if (i < 0 || i >= outer->length) {
        Runtime_ReportError("array_get_2d :: variable Index [%d] out of range [%d]", i, outer->length);
        return;
    }
    // A reference into the outer array, not a copy. It stays valid because nothing here changes
    // that array before the element is copied to the result.
    const RValue& inner = outer->elements[i];
    if (!HoldsArray(&inner)) {
        Runtime_ReportError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    if (j < 0 || j >= inner.arr->length) {
        Runtime_ReportError("array_get_2d :: variable Index [%d] out of range [%d]", j, inner.arr->length);
        return;
    }
    result = inner.arr->elements[j];
}

// The two spellings of a 2D built-in's name. ArraySet2D picks one by the kind of error, so a
// caller must supply both.
struct Set2DNames {
    const char* lower;  // "array_set_2d..." for counts, kinds and ranges
    const char* upper;  // "array_set_2D..." for the inner entry
};

// The 2D set forms: 0 plain, 1 returns the new value, 2 returns the old value.
void ArraySet2D(const Set2DNames& names, int mode, RValue& result, int argc, RValue* args) {
    RValue* v = argc >= 1 ? (mode == 2 ? &args[0] : Follow(&args[0])) : Arg_OrUndefined(args, argc, 0);
    if (!HoldsArray(v) || argc != 4) {
        if (HoldsArray(v) || (argc >= 1 && Follow(&args[0])->Kind() == KIND_ARRAY))
            Runtime_ReportError("%s :: takes 4 arguments", names.lower);
        else
            Runtime_ReportError("%s :: argument 0 is not an array", names.lower);
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    const int32_t j = Arg_GetInt32(args, 2);
    RefDynamicArrayOfRValue* outer = v->arr;
    // Refused before the outer array can be grown or a row in it replaced.
    if (outer->IsImmutable()) {
        Runtime_ReportError("%s :: argument 0 cannot be an immutable array", names.lower);
        return;
    }
    // A row index past the end is allowed below the limit; the outer array is then grown to reach
    // it.
    if (i < 0 || i >= ARRAY_LENGTH_LIMIT) {
        Runtime_ReportError("%s :: variable Index [%d] out of range [%d]", names.lower, i, outer->length);
        return;
    }
    // Receives a reference to the row's slot, so it is declared outside the block that switches
    // g_CurrentSelf and is still there when that block ends.
    RValue inner;
    {
        // The inner read runs as the outer array's owner, so that the reference read does not
        // copy the array.
        CurrentSelfScope selfScope;
        g_CurrentSelf = outer->owner;
        // With an outer length of 1 and i = 3 the array grows to 4. Slots 1 to 3 start as real 0,
        // and the reference read below then turns slot 3 into an empty row; slots 1 and 2 stay 0.
        if (i >= outer->length && !Resize(names.lower, outer, static_cast<int64_t>(i) + 1)) return;
        RValue_GetIndexed(&inner, v, g_CurrentSelf, i, true, false);
    }
    // The reference leads to the row's slot inside the outer array, so the store below works on
    // the stored row and not on a copy of it.
    RValue* innerValue = inner.Kind() == KIND_PTR ? static_cast<RValue*>(inner.ptr) : nullptr;
    if (!innerValue || !HoldsArray(innerValue)) {
        Runtime_ReportError("%s :: first referenced entry is not an array", names.upper);
        return;
    }
    RefDynamicArrayOfRValue* row = innerValue->arr;
    // As with the outer index, j may lie past the end of the row except in mode 2, which has to
    // read the old value.
    if (j < 0 || j >= ARRAY_LENGTH_LIMIT || (mode == 2 && j >= row->length)) {
        Runtime_ReportError("%s :: variable Index [%d] out of range [%d]", names.lower, j, row->length);
        return;
    }
    // Taken before the store, while the old value is still in the row.
    if (mode == 2) result = row->elements[j];
    // A copy held for the store, for the reason given in ArraySet; mode 1 then returns this same
    // copy.
    const RValue value = args[3];
    // The scope above has ended, so this store runs with the caller's g_CurrentSelf and not the
    // outer array's owner.
    Array_SetElement(innerValue, &value, g_CurrentSelf, j);
    if (mode == 1) result = value;
}

void F_ArraySet2D(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArraySet2D({"array_set_2d", "array_set_2D"}, 0, result, argc, args);
}
void F_ArraySet2DPre(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArraySet2D({"array_set_2d_pre", "array_set_2D_pre"}, 1, result, argc, args);
}
void F_ArraySet2DPost(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArraySet2D({"array_set_2d_post", "array_set_2D_post"}, 2, result, argc, args);
}

// ---- creation and editing -------------------------------------------------------------------

void F_ArrayCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    int64_t size = 0;
    // Called without arguments, this makes an empty array. A size that ReadSize refuses has been
    // reported by then.
    if (argc >= 1 && !ReadSize("array_create", args, 0, &size)) return;
    const RValue value = argc >= 2 ? args[1] : RValue(0.0);
    // Owns the new array until the end, so that an early return releases it and leaves the result
    // alone.
    RValue made;
    RefDynamicArrayOfRValue* array = NewArray(made);
    if (!Resize("array_create", array, size)) return;
    // Without a fill value the zeros written by the resize are already the wanted content.
    if (argc >= 2) {
        for (int64_t i = 0; i < size; ++i) Store(array, i, value);
    }
    result = std::move(made);
}

void F_ArrayCreateExt(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    int64_t size = 0;
    // Arg_OrUndefined gives a pointer to a single value, so the accessor is told to read position
    // 0 of it, whichever argument it was.
    if (!ReadSize("array_create_ext", Arg_OrUndefined(args, argc, 0), 0, &size)) return;
    RValue* function = Arg_GetMethod(Arg_OrUndefined(args, argc, 1), 0, self, other);
    if (!function) return;
    // A copy held for the whole loop, independent of the argument block while the function runs.
    const RValue callee = *function;
    RValue made;
    RefDynamicArrayOfRValue* array = NewArray(made);
    if (!Resize("array_create_ext", array, size)) return;
    RValue out;
    // From the last index to the first: a size of 3 calls the function with 2, 1 and 0, which
    // shows when it has side effects.
    for (int64_t i = size - 1; i >= 0; --i) {
        RValue index(static_cast<double>(i));
        arraysupport::Call(self, other, callee, out, 1, &index);
        if (i < array->length) Store(array, i, out);
    }
    result = std::move(made);
}

void F_ArrayCopy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    (void)result;
    if (argc != 5) {
        Runtime_ReportError("array_copy :: takes 5 arguments");
        return;
    }
    // The destination is opened for writing and the source for reading, in argument order, so a
    // bad destination is reported before a bad source.
    RefDynamicArrayOfRValue* dest = Arg_GetArray(args, 0, true);
    if (!dest) return;
    const double destIndex = Arg_GetReal(args, 1);
    RefDynamicArrayOfRValue* src = Arg_GetArray(args, 2, false);
    if (!src) return;
    const ArrayRange range = ArrayRange_Make(src->length, Arg_GetReal(args, 3), Arg_GetReal(args, 4));
    const double destLength = dest->length;
    // Turns the destination index into a whole position from 0 up. With a length of 5, -2 gives 3,
    // -9 is held at -5 and gives 0, and NaN gives 0. An index past the end is kept as it is, and
    // the array grows to reach it.
    double t = std::max(std::isnan(destIndex) ? 0.0 : std::trunc(destIndex), -destLength);
    if (t < 0) t += destLength;
    // Leaves before any growth, so copying nothing to a far index does not lengthen the
    // destination.
    if (range.count == 0) return;
    const double end = t + static_cast<double>(range.count);
    // The end is worked out as a double so that a huge or infinite index cannot overflow an
    // integer before it is compared with the limit.
    if (end > static_cast<double>(ARRAY_LENGTH_LIMIT)) {
        // Asks for the oversized length so that the refusal is reported under this built-in's
        // name. The cap at 9e18 keeps the cast within int64_t.
        Resize("array_copy", dest, static_cast<int64_t>(std::min(end, 9e18)));
        return;
    }
    const int64_t start = static_cast<int64_t>(t);
    if (end > dest->length && !Resize("array_copy", dest, static_cast<int64_t>(end))) return;
    // From the last to the first, each source element read when it is copied: a copy within
    // one array reads what this copy already wrote.
    for (int64_t k = range.count - 1; k >= 0; --k) {
        const int64_t from = range.At(k);
        if (from >= src->length || start + k >= dest->length) continue;
        // Copied out first, because source and destination can be the same array and the store
        // must not work on a reference into it.
        const RValue element = src->elements[from];
        Store(dest, start + k, element);
    }
}

void F_ArrayResize(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(Arg_OrUndefined(args, argc, 0), 0, true);
    if (!array) return;
    const int32_t n = Arg_GetInt32(Arg_OrUndefined(args, argc, 1), 0);
    Resize("array_resize", array, n);
}

void F_ArrayPush(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(Arg_OrUndefined(args, argc, 0), 0, true);
    if (!array || argc < 2) return;
    const int64_t old = array->length;
    const int64_t m = argc - 1;
    // One resize makes room for all the values, so a refused growth adds none of them.
    if (!Resize("array_push", array, old + m)) return;
    CurrentSelfScope selfScope;
    // The stores below run on behalf of the array's owner, whoever made the call.
    g_CurrentSelf = array->owner;
    // From the last value to the first, each to its own slot: pushing x and y onto 3 elements puts
    // y in slot 4, then x in slot 3.
    for (int64_t k = m - 1; k >= 0; --k) Store(array, old + k, args[1 + k]);
}

void F_ArrayPop(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(Arg_OrUndefined(args, argc, 0), 0, true);
    // An empty array is no error: the result stays as the caller set it.
    if (!array || array->length == 0) return;
    // Moved out before the array shrinks, because shrinking releases the removed slot and would
    // take the value with it.
    result = std::move(array->elements[array->length - 1]);
    Array_Resize(array, array->length - 1);
}

void F_ArrayShift(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(Arg_OrUndefined(args, argc, 0), 0, true);
    if (!array || array->length == 0) return;
    // The first value leaves before the others move down, since the first of those moves
    // overwrites slot 0.
    result = std::move(array->elements[0]);
    // The remaining records move down bitwise: references move with them.
    std::move(array->elements + 1, array->elements + array->length, array->elements);
    Array_Resize(array, array->length - 1);
}

void F_ArrayInsert(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 3) {
        Runtime_ReportError("array_insert :: takes at least 3 arguments");
        return;
    }
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (!array) return;
    int64_t index = Arg_GetInt32(args, 1);
    const int64_t length = array->length;
    // A negative index counts from the end and stops at the start: with 4 elements, -1 becomes 3
    // and -9 becomes 0.
    if (index < -length) index = -length;
    if (index < 0) index += length;
    const int64_t m = argc - 2;
    // An index past the end leaves a gap of zeros: 2 values inserted at 6 into 4 elements give a
    // length of 8, where slots 4 and 5 read as 0.
    const int64_t newLength = std::max(length, index) + m;
    if (!Resize("array_insert", array, newLength)) return;
    // Past the end there is no tail to move. Otherwise the move runs from the back, because the
    // old and new places overlap: inserting 2 values at 1 into 4 elements moves slots 1 to 3 to
    // slots 3 to 5.
    if (index < length) {
        // Move the tail up by m; the gap left behind reads as real zeros.
        std::move_backward(array->elements + index, array->elements + length, array->elements + length + m);
        for (int64_t i = index; i < index + m; ++i) array->elements[i] = 0.0;
    }
    CurrentSelfScope selfScope;
    g_CurrentSelf = array->owner;
    for (int64_t k = m - 1; k >= 0; --k) Store(array, index + k, args[2 + k]);
}

void F_ArrayDelete(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 3) {
        Runtime_ReportError("array_delete :: takes 3 arguments.");
        return;
    }
    RefDynamicArrayOfRValue* array = Arg_GetArray(args, 0, true);
    if (!array) return;
    const int64_t length = array->length;
    // The range may run backwards; the lines below reduce it to a lowest index and a count, as the
    // direction makes no difference to a deletion.
    const ArrayRange range = ArrayRange_Make(length, Arg_GetReal(args, 1), Arg_GetReal(args, 2));
    if (range.count <= 0) return;
    // A backward range starts at its highest index: a start of 4 with a count of 3 covers 4, 3 and
    // 2, so the first slot is 4 - 3 + 1 = 2.
    const int64_t first = range.step > 0 ? range.start : range.start - range.count + 1;
    const int64_t n = std::min(range.count, length - first);
    if (n <= 0) return;
    // The deleted values are released before the tail is moved over their slots.
    for (int64_t i = first; i < first + n; ++i) RValue_SetUndefined(&array->elements[i]);
    // Closes the gap: deleting slots 1 and 2 of 5 moves slots 3 and 4 to 1 and 2, and the resize
    // then cuts the length to 3.
    std::move(array->elements + first + n, array->elements + length, array->elements + first);
    Array_Resize(array, length - n);
}

void F_ArrayFirst(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(Arg_OrUndefined(args, argc, 0), 0, false);
    // An empty array gives no error and leaves the result untouched, as F_ArrayPop does.
    if (array && array->length > 0) result = array->elements[0];
}

void F_ArrayLast(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(Arg_OrUndefined(args, argc, 0), 0, false);
    if (array && array->length > 0) result = array->elements[array->length - 1];
}

void F_ArrayEquals(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != 2) {
        Runtime_ReportError("array_equals :: takes 2 arguments");
        return;
    }
    const RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, false);
    if (!a) return;
    const RefDynamicArrayOfRValue* b = Arg_GetArray(args, 1, false);
    if (!b) return;
    result = Array_Equals(a, b);
}

void F_ArrayConcat(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 2) {
        Runtime_ReportError("array_concat :: needs at least 2 arguments to operate on");
        return;
    }
    int64_t total = 0;
    // A first pass over the arguments checks them and adds up their lengths, so one that is no
    // array ends the call before anything is built. The sum is 64-bit, so several long arrays
    // cannot wrap it.
    for (int i = 0; i < argc; ++i) {
        const RefDynamicArrayOfRValue* part = Arg_GetArray(args, i, false);
        if (!part) return;
        total += part->length;
    }
    RValue made;
    RefDynamicArrayOfRValue* array = NewArray(made);
    if (!Resize("array_concat", array, total)) return;
    // Filled from the back, with `at` one past the next slot to write: for [1, 2] and [3] it
    // starts at 3, and 3, 2 and 1 go to slots 2, 1 and 0.
    int64_t at = total;
    for (int i = argc - 1; i >= 0; --i) {
        const RefDynamicArrayOfRValue* part = args[i].arr;
        for (int32_t k = part->length - 1; k >= 0; --k) Store(array, --at, part->elements[k]);
    }
    result = std::move(made);
}

// Stable bottom-up merge sort. Every read stays inside the vector whatever the comparison
// answers, and an exception thrown by it leaves only the scratch copies in a mixed order.
template <typename Before>
void MergeSort(std::vector<RValue>& items, Before before) {
    const size_t n = items.size();
    std::vector<RValue> scratch(n);
    std::vector<RValue>* from = &items;
    std::vector<RValue>* to = &scratch;
    // Each pass merges neighbouring sorted runs of `width` elements into runs twice as long,
    // reading one vector and writing the other.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are held at n, so a short last run is merged or just carried over: with
            // 5 elements and width 2, the block at 4 has mid and hi at 5 and its one element is
            // moved across.
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The right element goes first only when it strictly comes before the left one.
                if (before((*from)[j], (*from)[i]))
                    (*to)[k++] = std::move((*from)[j++]);
                else
                    (*to)[k++] = std::move((*from)[i++]);
            }
            while (i < mid) (*to)[k++] = std::move((*from)[i++]);
            while (j < hi) (*to)[k++] = std::move((*from)[j++]);
        }
        // The vector just written is the next pass's source.
        std::swap(from, to);
    }
    // After an odd number of passes the sorted elements lie in the scratch vector: 5 elements take
    // widths 1, 2 and 4, three passes, and so end there.
    if (from != &items) items.swap(scratch);
}

void F_ArraySort(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = Arg_GetArray(Arg_OrUndefined(args, argc, 0), 0, true);
    if (!array) return;
    RValue* order = Arg_OrUndefined(args, argc, 1);
    // The array is sorted as a copy and written back when the sort is done: a comparison that
    // throws leaves it as it was, one that edits it cannot disturb the sort.
    std::vector<RValue> items(array->elements, array->elements + array->length);
    // A bool picks the built-in comparison, true for ascending; anything else has to resolve to a
    // function.
    if (order->Kind() == KIND_BOOL) {
        const bool ascending = order->real != 0.0;
        // Read once, so that one tolerance holds for the whole sort.
        const double epsilon = g_MathEpsilon;
        if (ascending) {
            MergeSort(items, [epsilon](const RValue& a, const RValue& b) {
                return RValue_Compare(&a, &b, epsilon, false) < 0;
            });
        } else {
            MergeSort(items, [epsilon](const RValue& a, const RValue& b) {
                // Descending order flips the comparison instead of reversing a sorted list, so
                // equal elements keep their original order in both directions.
                return RValue_Compare(&a, &b, epsilon, false) > 0;
            });
        }
    } else {
        RValue* function = Arg_GetMethod(args, 1, self, other);
        if (!function) return;
        const RValue callee = *function;
        RValue out;
        MergeSort(items, [&](const RValue& a, const RValue& b) {
            // Counted copies, so the function cannot disturb the vector being merged. MergeSort
            // asks about the right element against the left, so the function gets the later
            // element first, and a negative answer moves it ahead.
            RValue pair[2] = {a, b};
            arraysupport::Call(self, other, callee, out, 2, pair);
            return RValue_ToInt32(&out) < 0;
        });
    }
    // The comparison function may have changed the array's length, so it is brought back to the
    // number of elements that were sorted.
    if (!Resize("array_sort", array, static_cast<int64_t>(items.size()))) return;
    ContextStackScope scope(array);
    for (size_t i = 0; i < items.size(); ++i) array->elements[i] = items[i];
}

// Makes the given integer, taken as an object pointer, the current self. It is stored without
// being dereferenced, and stays in force for later stores until something sets g_CurrentSelf
// again.
void F_ArraySetOwner(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int64_t id = Arg_GetInt64(Arg_OrUndefined(args, argc, 0), 0);
    g_CurrentSelf = reinterpret_cast<VXObjectBase*>(static_cast<intptr_t>(id));
}

// The last column is the argument count given at registration, -1 where the number varies. The
// functions still look at argc or use Arg_OrUndefined, since a call may bring fewer.
const BuiltinDef kArrayBuiltins[] = {
    {"array_length", F_ArrayLength, 1},
    {"array_length_1d", F_ArrayLength, 1},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 2},
    {"array_set_2D", F_ArraySet2D, 3},
    {"array_set_2D_pre", F_ArraySet2DPre, 3},
    {"array_set_2D_post", F_ArraySet2DPost, 3},
    {"array_create", F_ArrayCreate, -1},
    {"array_create_ext", F_ArrayCreateExt, 2},
    {"array_copy", F_ArrayCopy, 5},
    {"array_resize", F_ArrayResize, 2},
    {"array_push", F_ArrayPush, -1},
    {"array_pop", F_ArrayPop, 1},
    {"array_shift", F_ArrayShift, 1},
    {"array_insert", F_ArrayInsert, -1},
    {"array_delete", F_ArrayDelete, 3},
    {"array_first", F_ArrayFirst, 1},
    {"array_last", F_ArrayLast, 1},
    {"array_equals", F_ArrayEquals, 2},
    {"array_concat", F_ArrayConcat, -1},
    {"array_sort", F_ArraySort, 2},
    {"@@array_set_owner@@", F_ArraySetOwner, 1},
};

}  // namespace

bool Array_Equals(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b) {
    // An explicit stack of the pairs being compared: deep nesting never deepens the native
    // stack, and a pair met again while open counts as equal. The open pairs are also kept in a
    // hash set, so that deep nesting costs linear time.
    struct Frame {
        const RefDynamicArrayOfRValue* a;
        const RefDynamicArrayOfRValue* b;
        int32_t next;
    };
    using Pair = std::pair<const RefDynamicArrayOfRValue*, const RefDynamicArrayOfRValue*>;
    // The second pointer is mixed in with shifts of the first, so that (a, b) and (b, a) generally
    // hash differently.
    struct PairHash {
        size_t operator()(const Pair& p) const {
            const size_t x = std::hash<const void*>()(p.first);
            return x ^ (std::hash<const void*>()(p.second) + 0x9e3779b97f4a7c15ull + (x << 6) + (x >> 2));
        }
    };
    std::vector<Frame> open;
    std::unordered_set<Pair, PairHash> underway;
    // The same array is equal to itself without a look at its elements. Two null pointers also end
    // here.
    if (a == b) return true;
    if (!a || !b || a->length != b->length) return false;
    open.push_back({a, b, 0});
    underway.insert({a, b});
    while (!open.empty()) {
        Frame& top = open.back();
        if (top.next >= top.a->length) {
            // Must come before pop_back, because `top` refers to the frame that is about to go. A
            // finished pair is forgotten, so it is compared anew if it turns up again.
            underway.erase({top.a, top.b});
            open.pop_back();
            continue;
        }
        const RValue& x = top.a->elements[top.next];
        const RValue& y = top.b->elements[top.next];
        // Advanced before a nested pair is pushed: the push may move the frames and leave `top`
        // dangling, and the outer pair must resume at the following element.
        ++top.next;
        if (x.Kind() == KIND_ARRAY && y.Kind() == KIND_ARRAY) {
            const RefDynamicArrayOfRValue* xa = x.arr;
            const RefDynamicArrayOfRValue* ya = y.arr;
            if (xa == ya) continue;
            if (!xa || !ya || xa->length != ya->length) return false;
            // The insert fails for a pair that is still open, which is then taken as equal. With a
            // = [a] and b = [b], element 0 leads back to (a, b), nothing is pushed, and the answer
            // is true.
            if (underway.insert({xa, ya}).second) open.push_back({xa, ya, 0});
            continue;
        }
        // Also reached when just one of the two is an array; RValue_Compare decides such mixed
        // pairs.
        if (RValue_Compare(&x, &y, g_MathEpsilon, false) != 0) return false;
    }
    return true;
}

void Array_GetDirect(RValue* result, RValue* value, int32_t index, bool byReference) {
    RValue* v = Follow(value);
    if (v->Kind() != KIND_ARRAY) {
        RValue_SetUndefined(result);
        return;
    }
    if (!v->arr) {
        Runtime_ReportError("array_get :: takes 2 arguments");
        return;
    }
    if (!ReadElement(result, v, index, byReference))
        Runtime_ReportError("array_get :: Index [%d] out of range [%d]", index, v->arr->length);
}

// Builds the argument block of array_set and runs its plain form, so compiled code gets the same
// checks and error messages as a call by name.
void Array_SetDirect(RValue* value, int32_t index, const RValue* newValue) {
    RValue args[3];
    // A KIND_PTR value still points at the caller's variable after being copied, so ArraySet
    // follows it to the array held there.
    args[0] = *value;
    // An int32_t index passes through a double unchanged.
    args[1] = static_cast<double>(index);
    args[2] = *newValue;
    RValue result;
    ArraySet("array_set", 0, result, 3, args);
}

void ArrayBuiltins_Register() {
    Function_AddGroup(kArrayBuiltins, static_cast<int32_t>(std::size(kArrayBuiltins)));
}
