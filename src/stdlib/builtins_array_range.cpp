// The array built-ins that walk an offset and length range or call a function per element:
// searching, predicates, mapping, filtering, reducing, reversing, shuffling, duplicates and
// set operations.
//
// Callbacks receive a counted copy of the element, and every visit checks the index against
// the array's current length, so a callback that shrinks or overwrites the array never leaves
// an element freed under the call nor a read past the end.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/array.h"
#include "runtime/convert.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/random.h"
#include "stdlib/array_range.h"
#include "stdlib/array_support.h"
#include "stdlib/builtins_array.h"

using arraysupport::NewArray;
using arraysupport::Resize;
using arraysupport::Store;

namespace {

// Values compared as the set operations compare them: hash key first, then RValue_Compare.
class ValueSet {
public:
    // True when an equal value is in the set.
    bool Contains(const RValue& v) const { return Find(v) != nullptr; }
    // Adds the value unless an equal one is there; true when it was added.
    bool Add(const RValue& v) {
        // Looked up first, so the value kept is the first one met; later equal values are dropped
        // and its counter is not touched.
        if (Find(v)) return false;
        m_buckets[RValue_GetHashKey(&v)].push_back({v, 0});
        return true;
    }
    // A counter kept with each value (array_intersection); null when the value is absent.
    int64_t* Counter(const RValue& v) {
        // The pointer leads into a bucket's vector and may dangle after the next Add or Put, so it
        // must be used before either is called.
        Entry* e = Find(v);
        return e ? &e->counter : nullptr;
    }
    // Sets the counter whether or not the value is already there, where Add would leave an
    // existing entry alone.
    void Put(const RValue& v, int64_t counter) {
        if (Entry* e = Find(v))
            e->counter = counter;
        else
            m_buckets[RValue_GetHashKey(&v)].push_back({v, counter});
    }

private:
    // A counted copy of the value, so an entry outlives changes to the array it came from.
    struct Entry {
        RValue value;
        int64_t counter;
    };
    // Just the bucket with the value's hash key is searched, so two values that RValue_Compare
    // would call equal still count as different when their keys differ. The const_cast lets this
    // one lookup serve both reading and the counter updates.
    Entry* Find(const RValue& v) const {
        auto it = m_buckets.find(RValue_GetHashKey(&v));
        if (it == m_buckets.end()) return nullptr;
        for (const Entry& e : it->second) {
            if (RValue_Compare(&e.value, &v, g_MathEpsilon, false) == 0) return const_cast<Entry*>(&e);
        }
        return nullptr;
    }
    // Different values can share a 32-bit key, so a bucket holds a list and not a single entry.
    std::unordered_map<uint32_t, std::vector<Entry>> m_buckets;
};

// A range built-in's array (read for writing for the in-place forms) and its range.
struct RangeArgs {
    RefDynamicArrayOfRValue* array = nullptr;
    // Worked out from the array's length when the call began. It is not updated when a callback
    // changes the array, so walks that run script code must check their indexes again.
    ArrayRange range;
};

// The array is argument 0; offsetArg says where the offset stands, after whatever other arguments
// the built-in takes. False means the array could not be had and the caller should just return.
bool ReadRange(RangeArgs* out, int argc, RValue* args, int offsetArg, bool forWriting) {
    out->array = Arg_GetArray(Arg_OrUndefined(args, argc, 0), 0, forWriting);
    if (!out->array) return false;
    out->range = ArrayRange_FromArgs(out->array->length, argc, args, offsetArg);
    return true;
}

// The function argument, resolved for the whole walk.
std::optional<arraysupport::Callback> ReadFunction(int argc, RValue* args, int n, VXObjectBase* self,
                                                   VXObjectBase* other) {
    // Resolved before the first element is visited, so without a usable function the built-ins
    // return before anything is called or written.
    RValue* function = Arg_GetMethod(Arg_OrUndefined(args, argc, n), 0, self, other);
    if (!function) return std::nullopt;
    return arraysupport::Callback(self, other, *function);
}

// Calls function(element, index) for the element at `index` when it is still inside the array;
// false when the array has shrunk past it.
bool CallOnElement(const arraysupport::Callback& function, RefDynamicArrayOfRValue* array, int64_t index, RValue& out) {
    // Reads the length at each visit, because the previous call may have shortened the array.
    // Callers end their walk on false.
    if (index < 0 || index >= array->length) return false;
    // The element is copied into the pair, so it stays alive if the function overwrites or removes
    // it in the array.
    RValue pair[2] = {array->elements[index], RValue(static_cast<double>(index))};
    function(out, 2, pair);
    return true;
}

// ---- searching ------------------------------------------------------------------------------

void F_ArrayFindIndex(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 2, false)) return;
    const std::optional<arraysupport::Callback> function = ReadFunction(argc, args, 1, self, other);
    if (!function) return;
    // Set once the arguments have proved good, so a refused call does not answer -1.
    result = -1.0;
    RValue out;
    for (int64_t i = 0; i < r.range.count; ++i) {
        const int64_t index = r.range.At(i);
        if (!CallOnElement(*function, r.array, index, out)) break;
        if (RValue_ToBool(&out)) {
            // Gives the index in the array, not the position in the range: with offset 2, a hit on
            // the second visit (i = 1) answers 3.
            result = static_cast<double>(index);
            return;
        }
    }
}

// The first index of the range holding a value equal to `value`, or -1.
int64_t FindEqual(const RangeArgs& r, const RValue& value) {
    // Follows the range's direction, so a backward range finds the match with the highest index
    // first.
    for (int64_t i = 0; i < r.range.count; ++i) {
        const int64_t index = r.range.At(i);
        if (index >= r.array->length) break;
        if (RValue_Compare(&r.array->elements[index], &value, g_MathEpsilon, false) == 0) return index;
    }
    return -1;
}

void F_ArrayGetIndex(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 2, false)) return;
    result = static_cast<double>(FindEqual(r, *Arg_OrUndefined(args, argc, 1)));
}

void F_ArrayContains(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 2, false)) return;
    // Shares the search of array_get_index, where -1 means not found and any real index is 0 or
    // more.
    result = FindEqual(r, *Arg_OrUndefined(args, argc, 1)) >= 0;
}

void F_ArrayContainsExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RangeArgs r;
    // The offset is argument 3 here, because argument 2 chooses between matching any value and
    // matching all of them.
    if (!ReadRange(&r, argc, args, 3, false)) return;
    const RefDynamicArrayOfRValue* values = Arg_GetArray(Arg_OrUndefined(args, argc, 1), 0, false);
    if (!values) return;
    const bool requireAll = argc >= 3 && Arg_GetBool(args, 2);
    result = false;
    // An empty list of values answers true in both modes, even for an empty range.
    if (values->length == 0) {
        result = true;
        return;
    }
    int64_t matched = 0;
    for (int64_t i = 0; i < r.range.count; ++i) {
        const RValue& element = r.array->elements[r.range.At(i)];
        bool found = false;
        for (int32_t k = 0; k < values->length && !found; ++k)
            found = RValue_Compare(&element, &values->elements[k], g_MathEpsilon, false) == 0;
        if (!found) continue;
        // In the any mode one match settles the answer and ends the walk.
        if (!requireAll) {
            result = true;
            return;
        }
        ++matched;
    }
    if (requireAll) result = matched == values->length;
}

// ---- predicates and callbacks ---------------------------------------------------------------

// array_any (wanted true) and array_all (wanted false): stops at the first element whose
// answer is `wanted`.
void AnyOrAll(bool wanted, RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 2, false)) return;
    const std::optional<arraysupport::Callback> function = ReadFunction(argc, args, 1, self, other);
    if (!function) return;
    // The answer when no element decides it. Over an empty range array_any therefore gives false
    // and array_all gives true.
    result = !wanted;
    RValue out;
    for (int64_t i = 0; i < r.range.count; ++i) {
        // When the array has shrunk past the index, the walk ends and the answer stays at the
        // default set above.
        if (!CallOnElement(*function, r.array, r.range.At(i), out)) break;
        if (RValue_ToBool(&out) == wanted) {
            result = wanted;
            return;
        }
    }
}

void F_ArrayAny(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    AnyOrAll(true, result, self, other, argc, args);
}
void F_ArrayAll(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    AnyOrAll(false, result, self, other, argc, args);
}

void F_ArrayForeach(RValue&, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 2, false)) return;
    const std::optional<arraysupport::Callback> function = ReadFunction(argc, args, 1, self, other);
    if (!function) return;
    RValue out;
    // The function's return value is ignored, so it cannot end the walk; that happens at the end
    // of the range or when the array becomes too short.
    for (int64_t i = 0; i < r.range.count; ++i) {
        if (!CallOnElement(*function, r.array, r.range.At(i), out)) break;
    }
}

void F_ArrayMap(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 2, false)) return;
    const std::optional<arraysupport::Callback> function = ReadFunction(argc, args, 1, self, other);
    if (!function) return;
    RValue made;
    RefDynamicArrayOfRValue* mapped = NewArray(made);
    // Sized for the whole range up front, then cut to what was really produced.
    if (!Resize("array_map", mapped, r.range.count)) return;
    RValue out;
    int64_t done = 0;
    for (; done < r.range.count; ++done) {
        if (!CallOnElement(*function, r.array, r.range.At(done), out)) break;
        // Filled in visiting order: a backward range over indexes 4, 3 and 2 puts its answers in
        // slots 0, 1 and 2.
        Store(mapped, done, out);
    }
    // Drops the unused slots when the source shrank during the walk, so they do not show up as
    // zeros in the result.
    Array_Resize(mapped, done);
    result = std::move(made);
}

void F_ArrayMapExt(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RangeArgs r;
    // Opened for writing, since the answers replace the elements in the array itself.
    if (!ReadRange(&r, argc, args, 2, true)) return;
    const std::optional<arraysupport::Callback> function = ReadFunction(argc, args, 1, self, other);
    if (!function) return;
    RValue out;
    for (int64_t i = 0; i < r.range.count; ++i) {
        const int64_t index = r.range.At(i);
        if (!CallOnElement(*function, r.array, index, out)) break;
        // Checked again after the call, because the function may have removed the very slot its
        // answer belongs in.
        if (index < r.array->length) Store(r.array, index, out);
    }
    // The length of the range as worked out at the start, also when the walk ended early.
    result = static_cast<double>(r.range.count);
}

void F_ArrayFilter(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 2, false)) return;
    const std::optional<arraysupport::Callback> function = ReadFunction(argc, args, 1, self, other);
    if (!function) return;
    RValue made;
    RefDynamicArrayOfRValue* kept = NewArray(made);
    // Room for the case that every element is kept; the resize after the loop cuts it to the real
    // count.
    if (!Resize("array_filter", kept, r.range.count)) return;
    int64_t count = 0;
    RValue out;
    for (int64_t i = 0; i < r.range.count; ++i) {
        const int64_t index = r.range.At(i);
        if (!CallOnElement(*function, r.array, index, out)) break;
        // The element is read again after the call, so if the function replaced it the new value
        // is kept. The index check covers an array that the call shortened.
        if (RValue_ToBool(&out) && index < r.array->length) Store(kept, count++, r.array->elements[index]);
    }
    Array_Resize(kept, count);
    result = std::move(made);
}

// Packs the kept elements at the front of the range and returns how many there are; the length
// does not change, and slots after them keep old values. Keeping the even numbers of [5, 8, 6, 9]
// leaves [8, 6, 6, 9] and returns 2.
void F_ArrayFilterExt(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 2, true)) return;
    const std::optional<arraysupport::Callback> function = ReadFunction(argc, args, 1, self, other);
    if (!function) return;
    int64_t kept = 0;
    RValue out;
    for (int64_t i = 0; i < r.range.count; ++i) {
        const int64_t index = r.range.At(i);
        if (!CallOnElement(*function, r.array, index, out)) break;
        if (!RValue_ToBool(&out) || index >= r.array->length) continue;
        // The write position is never ahead of the read position, since at most one element is
        // kept per visit, so no unvisited element is overwritten.
        const int64_t to = r.range.At(kept++);
        if (to != index && to < r.array->length) {
            // A copy is held because source and target are slots of the same array.
            const RValue element = r.array->elements[index];
            Store(r.array, to, element);
        }
    }
    result = static_cast<double>(kept);
}

void F_ArrayCopyWhile(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 2, false)) return;
    const std::optional<arraysupport::Callback> function = ReadFunction(argc, args, 1, self, other);
    if (!function) return;
    RValue made;
    RefDynamicArrayOfRValue* copied = NewArray(made);
    // One slot more than the range can fill; the resize at the end removes it along with the other
    // unused ones.
    if (!Resize("array_copy_while", copied, r.range.count + 1)) return;
    int64_t count = 0;
    RValue out;
    for (int64_t i = 0; i < r.range.count; ++i) {
        const int64_t index = r.range.At(i);
        if (!CallOnElement(*function, r.array, index, out)) break;
        // The first element the function turns down ends the copy and is not included, unlike
        // array_filter, which goes on to the next.
        if (!RValue_ToBool(&out) || index >= r.array->length) break;
        Store(copied, count++, r.array->elements[index]);
    }
    Array_Resize(copied, count);
    result = std::move(made);
}

void F_ArrayReduce(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 3, false)) return;
    const std::optional<arraysupport::Callback> function = ReadFunction(argc, args, 1, self, other);
    if (!function) return;
    RValue accumulator;
    int64_t first = 0;
    // Presence is judged by the argument count, so an initial value passed as undefined still
    // counts as given.
    if (argc >= 3) {
        accumulator = args[2];
    } else {
        if (r.range.count == 0) {
            Runtime_ReportError("array_reduce :: called with both empty array and no initial value");
            return;
        }
        // Without an initial value the first element of the range takes its place and the walk
        // begins at the second. Summing [1, 2, 3] starts at 1 and goes to 3, then 6; a single
        // element is returned without any call.
        accumulator = r.array->elements[r.range.At(0)];
        first = 1;
    }
    RValue out;
    for (int64_t i = first; i < r.range.count; ++i) {
        const int64_t index = r.range.At(i);
        // This walk passes three values and so does not use CallOnElement; it has to make the
        // check against the current length itself.
        if (index >= r.array->length) break;
        RValue triple[3] = {accumulator, r.array->elements[index], RValue(static_cast<double>(index))};
        (*function)(out, 3, triple);
        // The answer becomes the first argument of the next call, and after the last call it is
        // the result.
        accumulator = out;
    }
    result = std::move(accumulator);
}

// ---- reversing and shuffling ----------------------------------------------------------------

void F_ArrayReverse(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 1, false)) return;
    RValue made;
    RefDynamicArrayOfRValue* reversed = NewArray(made);
    if (!Resize("array_reverse", reversed, r.range.count)) return;
    // Visit k is written to the mirrored slot: with 3 elements, the first goes to slot 2 and the
    // last to slot 0. The source array is left as it was.
    for (int64_t k = 0; k < r.range.count; ++k)
        Store(reversed, r.range.count - 1 - k, r.array->elements[r.range.At(k)]);
    result = std::move(made);
}

void F_ArrayReverseExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 1, true)) return;
    // Swaps from both ends towards the middle, so half the count is enough: 5 elements take 2
    // swaps and the middle one stays in place.
    for (int64_t k = 0; k < r.range.count / 2; ++k)
        std::swap(r.array->elements[r.range.At(k)], r.array->elements[r.range.At(r.range.count - 1 - k)]);
    result = static_cast<double>(r.range.count);
}

// The lowest index of the range's block.
int64_t BlockStart(const ArrayRange& range) {
    // A backward range starts at its highest index: a start of 6 with a count of 3 covers 6, 5 and
    // 4, so its block begins at 4.
    return range.step > 0 ? range.start : range.start - range.count + 1;
}

// 8 x count swaps of two drawn positions within the block.
void ShuffleBlock(RValue* block, int64_t count) {
    // An empty block has no position to draw, so the random source is not touched.
    if (count <= 0) return;
    const int32_t n = static_cast<int32_t>(count);
    for (int64_t k = 0; k < 8 * count; ++k) {
        // Two separate statements fix the order of the draws, which would be unspecified as
        // arguments of one call; the result for a given random sequence depends on it.
        const int64_t a = Random_IntBelow(n);
        const int64_t b = Random_IntBelow(n);
        std::swap(block[a], block[b]);
    }
}

void F_ArrayShuffle(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 1, false)) return;
    r.array->AddRef();  // Array_CopyOnWrite drops one reference of its source
    // Copies just the block that the range covers, not the whole array, and the shuffle then works
    // on that copy.
    RefDynamicArrayOfRValue* copy = Array_CopyOnWrite(r.array, g_CurrentSelf, static_cast<int32_t>(BlockStart(r.range)),
                                                      static_cast<int32_t>(r.range.count));
    RValue made;
    // The fields are set by hand so that `made` takes over the new array's reference; it then
    // releases the array if it goes away before the final move.
    made.arr = copy;
    made.flags = 0;
    made.kind = KIND_ARRAY;
    ShuffleBlock(copy->elements, copy->length);
    result = std::move(made);
}

void F_ArrayShuffleExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 1, true)) return;
    // Works in place on the array opened for writing. The direction of the range plays no part, as
    // a shuffle just needs the lowest slot and the count.
    ShuffleBlock(r.array->elements + BlockStart(r.range), r.range.count);
}

// ---- duplicates and sets --------------------------------------------------------------------

void F_ArrayUnique(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 1, false)) return;
    RValue made;
    RefDynamicArrayOfRValue* unique = NewArray(made);
    if (!Resize("array_unique", unique, r.range.count + 1)) return;
    ValueSet seen;
    int64_t count = 0;
    for (int64_t i = 0; i < r.range.count; ++i) {
        const RValue& element = r.array->elements[r.range.At(i)];
        // Add answers true for the first of several equal values, so the result keeps first
        // occurrences in visiting order.
        if (seen.Add(element)) Store(unique, count++, element);
    }
    Array_Resize(unique, count);
    result = std::move(made);
}

// Writes the distinct values to the front of the range and returns their number, leaving the
// length and the later slots alone: [3, 3, 5, 3] becomes [3, 5, 5, 3] and the answer is 2.
void F_ArrayUniqueExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RangeArgs r;
    if (!ReadRange(&r, argc, args, 1, true)) return;
    ValueSet seen;
    std::vector<RValue> firsts;
    for (int64_t i = 0; i < r.range.count; ++i) {
        const RValue element = r.array->elements[r.range.At(i)];
        if (seen.Add(element)) firsts.push_back(element);
    }
    // Written back after the whole range has been read, so no element is replaced before it has
    // been looked at.
    for (size_t k = 0; k < firsts.size(); ++k) Store(r.array, r.range.At(static_cast<int64_t>(k)), firsts[k]);
    result = static_cast<double>(firsts.size());
}

void F_ArrayUnion(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 2) {
        Runtime_ReportError("array_union :: needs at least 2 arguments to operate on");
        return;
    }
    // One set serves all the arguments, so a value is taken once, whether it repeats inside one
    // array or across several. The order is that of first occurrence, going through the arguments
    // from left to right.
    ValueSet seen;
    std::vector<RValue> collected;
    for (int i = 0; i < argc; ++i) {
        const RefDynamicArrayOfRValue* part = Arg_GetArray(args, i, false);
        if (!part) return;
        for (int32_t k = 0; k < part->length; ++k) {
            if (seen.Add(part->elements[k])) collected.push_back(part->elements[k]);
        }
    }
    RValue made;
    RefDynamicArrayOfRValue* united = NewArray(made);
    if (!Resize("array_union", united, static_cast<int64_t>(collected.size()))) return;
    // The test comes before the decrement, so the body runs from the last index down to 0 and the
    // unsigned k does not wrap inside it.
    for (size_t k = collected.size(); k-- > 0;) Store(united, static_cast<int64_t>(k), collected[k]);
    result = std::move(made);
}

void F_ArrayIntersection(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 2) {
        Runtime_ReportError("array_intersection :: needs at least 2 arguments to operate on");
        return;
    }
    std::vector<const RefDynamicArrayOfRValue*> parts;
    // Every argument is checked before any counting, so one that is no array ends the call with no
    // result.
    for (int i = 0; i < argc; ++i) {
        const RefDynamicArrayOfRValue* part = Arg_GetArray(args, i, false);
        if (!part) return;
        parts.push_back(part);
    }
    // counter(x) = i once x occurs in every argument from 1 to i.
    ValueSet counters;
    // For [1, 2, 2], [2, 1] and [2], argument 1 sets both counters to 1, and argument 2 raises
    // that of 2 to 2 while that of 1 stays. A value that misses one argument can no longer catch
    // up.
    for (int i = 1; i < argc; ++i) {
        for (int32_t k = 0; k < parts[i]->length; ++k) {
            const RValue& x = parts[i]->elements[k];
            if (i == 1) {
                // Argument 1 creates the entries; later arguments can just raise them, so a value
                // absent here is out. A repeat within argument 1 sets 1 again and changes nothing.
                counters.Put(x, 1);
            } else if (int64_t* c = counters.Counter(x); c && *c + 1 == i) {
                *c = i;
            }
        }
    }
    RValue made;
    RefDynamicArrayOfRValue* common = NewArray(made);
    int64_t count = 0;
    std::vector<RValue> found;
    // Walks argument 0, so the result follows its order.
    for (int32_t k = 0; k < parts[0]->length; ++k) {
        const RValue& x = parts[0]->elements[k];
        int64_t* c = counters.Counter(x);
        // The counter must have reached the last argument: with 3 arguments that is 2. After a hit
        // it is set to -1, which cannot pass this test again, so a repeated value is taken once.
        if (c && *c + 1 == argc) {
            found.push_back(x);
            *c = -1;
        }
    }
    // Sized after the search, when the number of common values is known, so no trimming is needed.
    if (!Resize("array_intersection", common, static_cast<int64_t>(found.size()))) return;
    for (const RValue& x : found) Store(common, count++, x);
    result = std::move(made);
}

// Registered with -1 throughout, because the number of arguments varies: most of these take an
// optional offset and length, and union and intersection take any number of arrays from 2 up.
const BuiltinDef kArrayRangeBuiltins[] = {
    {"array_find_index", F_ArrayFindIndex, -1},
    {"array_get_index", F_ArrayGetIndex, -1},
    {"array_contains", F_ArrayContains, -1},
    {"array_contains_ext", F_ArrayContainsExt, -1},
    {"array_any", F_ArrayAny, -1},
    {"array_all", F_ArrayAll, -1},
    {"array_foreach", F_ArrayForeach, -1},
    {"array_map", F_ArrayMap, -1},
    {"array_map_ext", F_ArrayMapExt, -1},
    {"array_filter", F_ArrayFilter, -1},
    {"array_filter_ext", F_ArrayFilterExt, -1},
    {"array_copy_while", F_ArrayCopyWhile, -1},
    {"array_reduce", F_ArrayReduce, -1},
    {"array_reverse", F_ArrayReverse, -1},
    {"array_reverse_ext", F_ArrayReverseExt, -1},
    {"array_shuffle", F_ArrayShuffle, -1},
    {"array_shuffle_ext", F_ArrayShuffleExt, -1},
    {"array_unique", F_ArrayUnique, -1},
    {"array_unique_ext", F_ArrayUniqueExt, -1},
    {"array_union", F_ArrayUnion, -1},
    {"array_intersection", F_ArrayIntersection, -1},
};

}  // namespace

void ArrayRangeBuiltins_Register() {
    Function_AddGroup(kArrayRangeBuiltins, static_cast<int32_t>(std::size(kArrayRangeBuiltins)));
}
