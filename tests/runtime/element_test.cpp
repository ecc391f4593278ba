/*
 * Checks reading and writing array elements through RValue_GetIndexed and RValue_SetIndexed,
 * together with the helpers for writable access and copying. The central rule is ownership: an
 * array held by several values is written in place by its owner and copied when another self
 * writes. The fixture makes two structs, a and b, to play those selves, and a test that changes
 * sides switches g_CurrentSelf along with the self it passes. Index errors go into a global
 * record, while other errors are raised and caught by ErrorOf. F_Getter and F_Setter note their
 * calls in g_get and g_set for the property test.
 */
#include "runtime/element.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"

#include "support/script_errors.h"
#include "support/values.h"

using testsupport::Str;
using testsupport::Obj;

using testsupport::ErrorOf;

namespace {

// Sets no owner of its own; tests that depend on ownership assign it afterwards.
RValue Array(std::initializer_list<double> elements) {
    RValue v;
    RefDynamicArrayOfRValue* a = Array_Create(&v, static_cast<int32_t>(elements.size()));
    int32_t i = 0;
    for (double e : elements) *a->At(i++) = e;
    return v;
}

// What an accessor was last called with. The argument is kept as a value, so it can still be
// checked after the call has returned.
struct Call {
    int count = 0;
    VXObjectBase* self = nullptr;
    RValue argument;
};
Call g_get, g_set;

void F_Getter(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    ++g_get.count;
    g_get.self = self;
    if (argc > 0) g_get.argument = args[0];
    result = 40.0;
}
void F_Setter(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    ++g_set.count;
    g_set.self = self;
    if (argc > 0) g_set.argument = args[0];
}

class Elements : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedSelf = g_CurrentSelf;
        m_savedCopyOnWrite = g_ArrayCopyOnWrite;
        m_savedError = g_ArrayIndexError;
        g_ArrayCopyOnWrite = true;
        // An index out of range is noted here instead of being raised, so each test starts with
        // nothing pending.
        g_ArrayIndexError = {0, 0, 0, 0, -1};
        a = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        b = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        g_CurrentSelf = a;
        g_get = Call{};
        g_set = Call{};
    }
    void TearDown() override {
        g_get = Call{};
        g_set = Call{};
        g_CurrentSelf = m_savedSelf;
        g_ArrayCopyOnWrite = m_savedCopyOnWrite;
        g_ArrayIndexError = m_savedError;
        // Would otherwise go on pointing at an array that went away with the test's local values.
        g_ArrayLastWritten = nullptr;
        g_ErrorsCaptured = false;
        g_ErrorPending = false;
    }
    static double At(const RValue& v, int32_t i) { return v.arr->At(i)->real; }

    VXObjectBase* a = nullptr;
    VXObjectBase* b = nullptr;
    VXObjectBase* m_savedSelf = nullptr;
    bool m_savedCopyOnWrite = true;
    ArrayIndexError m_savedError{};
    testsupport::VariableTablesScope m_tables;  // errors become exceptions
};

TEST_F(Elements, GrowthFillsWithZeroAndIndexErrors) {
    RValue v;
    RValue seven(7.0);
    // Writing to an unset value makes it an array. Index 5 gives length 6, elements 0 to 4 are
    // filled with real zeros, and the writing self becomes the owner.
    RValue_SetIndexed(&v, &seven, a, 5);
    ASSERT_EQ(v.Kind(), KIND_ARRAY);
    ASSERT_EQ(v.arr->length, 6);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(v.arr->At(i)->Kind(), KIND_REAL);
        EXPECT_EQ(At(v, i), 0.0);
    }
    EXPECT_EQ(At(v, 5), 7.0);
    EXPECT_EQ(v.arr->owner, a);

    RValue three = Array({1, 2, 3});
    RValue out(99.0);
    // A failed read still writes its result: the 99.0 is replaced by 0.0, so a caller that ignores
    // the return value gets a number.
    EXPECT_FALSE(RValue_GetIndexed(&out, &three, a, 5, false, false));
    EXPECT_EQ(out.Kind(), KIND_REAL);
    EXPECT_EQ(out.real, 0.0);
    EXPECT_EQ(g_ArrayIndexError.pending, 1);
    EXPECT_EQ(g_ArrayIndexError.index, 5);
    EXPECT_EQ(g_ArrayIndexError.secondIndex, 0);
    EXPECT_EQ(g_ArrayIndexError.length, 3);
    EXPECT_EQ(g_ArrayIndexError.extra, -1);

    g_ArrayIndexError = {0, 0, 0, 0, -1};
    // A negative index does not grow the array; the write is dropped and recorded with the length
    // the array had.
    RValue_SetIndexed(&three, &seven, a, -1);
    EXPECT_EQ(three.arr->length, 3);
    EXPECT_EQ(g_ArrayIndexError.pending, 1);
    EXPECT_EQ(g_ArrayIndexError.index, -1);
    EXPECT_EQ(g_ArrayIndexError.length, 3);

    ASSERT_TRUE(RValue_GetIndexed(&out, &three, a, 2, false, false));
    EXPECT_EQ(out.real, 3.0);
    // Gives null past the end and does not grow the array, unlike an indexed write.
    EXPECT_EQ(Array_GetElementPointer(&three, 3), nullptr);
    EXPECT_EQ(Array_GetElementPointer(&three, 1), three.arr->At(1));
}

TEST_F(Elements, CopyOnWriteFromANonOwner) {
    RValue mine = Array({1, 2, 3});
    mine.arr->owner = a;
    RValue theirs = mine;  // shared: count 2
    RefDynamicArrayOfRValue* shared = mine.arr;
    ASSERT_EQ(shared->refCount, 2);

    // The owner writes in place; both see it.
    RValue nine(9.0);
    RValue_SetIndexed(&mine, &nine, a, 0);
    EXPECT_EQ(mine.arr, shared);
    EXPECT_EQ(At(theirs, 0), 9.0);

    // Another self's write copies; the owner keeps the old contents.
    g_CurrentSelf = b;
    RValue eight(8.0);
    RValue_SetIndexed(&theirs, &eight, b, 1);
    ASSERT_NE(theirs.arr, shared);
    EXPECT_EQ(theirs.arr->owner, b);
    EXPECT_EQ(theirs.arr->refCount, 1);
    // The copy took over one of the two references, so the original is back to a single holder.
    EXPECT_EQ(shared->refCount, 1);
    // The copy starts from the contents at the time of the write, so it includes the 9.0 the owner
    // stored earlier.
    EXPECT_EQ(At(theirs, 0), 9.0);
    EXPECT_EQ(At(theirs, 1), 8.0);
    EXPECT_EQ(At(mine, 1), 2.0);

    // Held by one value only: written in place whoever owns it.
    RefDynamicArrayOfRValue* only = mine.arr;
    RValue_SetIndexed(&mine, &eight, b, 2);
    EXPECT_EQ(mine.arr, only);
    EXPECT_EQ(At(mine, 2), 8.0);

    // Copy-on-write off: the shared array is written.
    g_ArrayCopyOnWrite = false;
    RValue other = mine;
    g_CurrentSelf = a;
    RValue_SetIndexed(&other, &nine, a, 2);
    EXPECT_EQ(other.arr, mine.arr);
    EXPECT_EQ(At(mine, 2), 9.0);
}

TEST_F(Elements, GrowingWriteFromANonOwnerLeavesTheOwnersArrayAlone) {
    RValue mine = Array({1, 2});
    mine.arr->owner = a;
    RValue theirs = mine;
    g_CurrentSelf = b;
    RValue cell;
    // Index 4 needs length 5. The copy has to be made before the growth, since growing the shared
    // storage first would lengthen the owner's array as well.
    ASSERT_TRUE(RValue_GetIndexed(&cell, &theirs, b, 4, true, true));
    EXPECT_EQ(mine.arr->length, 2);
    ASSERT_NE(theirs.arr, mine.arr);
    EXPECT_EQ(theirs.arr->length, 5);
    EXPECT_EQ(g_ArrayLastWritten, theirs.arr);
}

TEST_F(Elements, WholeValueAssignments) {
    RValue v = Array({1});
    RefDynamicArrayOfRValue* array = v.arr;
    // Assigning a value to itself must not release the array before taking it again: with a count
    // of 1 that would free it.
    RValue_SetIndexed(&v, &v, a, WHOLE_VALUE_INDEX);
    EXPECT_EQ(v.arr, array);
    EXPECT_EQ(array->refCount, 1);

    RValue w;
    RValue fresh = Array({2});
    fresh.arr->owner = nullptr;
    g_CurrentSelf = b;
    // A whole-value assignment shares the array and copies no elements, so the count goes to 2. An
    // array without an owner gets one at this point.
    RValue_SetIndexed(&w, &fresh, b, WHOLE_VALUE_INDEX);
    EXPECT_EQ(w.arr, fresh.arr);
    EXPECT_EQ(fresh.arr->owner, b);
    EXPECT_EQ(fresh.arr->refCount, 2);

    RValue out;
    ASSERT_TRUE(RValue_GetIndexed(&out, &w, b, WHOLE_VALUE_INDEX, false, false));
    EXPECT_EQ(out.arr, fresh.arr);
    EXPECT_EQ(fresh.arr->refCount, 3);
}

TEST_F(Elements, NestedWriteTurnsAnElementIntoAnArray) {
    RValue outer = Array({5, 6});
    RValue cell;
    // Asking for an element in order to write into it replaces the real 5 with an array and
    // returns a pointer to the element, not its value.
    ASSERT_TRUE(RValue_GetIndexed(&cell, &outer, a, 0, true, false));
    ASSERT_EQ(cell.Kind(), KIND_PTR);
    RValue* inner = static_cast<RValue*>(cell.ptr);
    EXPECT_EQ(inner, outer.arr->At(0));
    EXPECT_EQ(inner->Kind(), KIND_ARRAY);
    EXPECT_EQ(g_ArrayLastWritten, outer.arr);
    RValue seven(7.0);
    // inner points into outer's own storage, so this write lands in outer. The pointer holds only
    // while that storage stays where it is.
    RValue_SetIndexed(inner, &seven, a, 2);
    ASSERT_EQ(outer.arr->At(0)->arr->length, 3);
    EXPECT_EQ(outer.arr->At(0)->arr->At(2)->real, 7.0);
    EXPECT_EQ(At(outer, 1), 6.0);

    // A read clears the array last written.
    RValue out;
    RValue_GetIndexed(&out, &outer, a, 1, false, false);
    EXPECT_EQ(g_ArrayLastWritten, nullptr);

    // A number indexed for writing becomes an array first.
    RValue number(3.0);
    // Index 1 gives length 2, and the new element is itself made an array, ready for the next
    // index of a nested write.
    ASSERT_TRUE(RValue_GetIndexed(&cell, &number, a, 1, true, true));
    EXPECT_EQ(number.Kind(), KIND_ARRAY);
    EXPECT_EQ(number.arr->length, 2);
    EXPECT_EQ(number.arr->At(1)->Kind(), KIND_ARRAY);
}

TEST_F(Elements, PropertyObjectsInElementsAndValues) {
    VXObjectBase* owner = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue list = Array({0, 0});
    *list.arr->At(1) = Obj(Property_Create(owner, F_Getter, F_Setter));

    RValue out;
    // Reading an element that holds a property runs its getter. The getter sees the owner the
    // property was bound to, not the self of the read, and receives the index as an int64.
    ASSERT_TRUE(RValue_GetIndexed(&out, &list, a, 1, false, false));
    EXPECT_EQ(out.real, 40.0);
    EXPECT_EQ(g_get.self, owner);
    EXPECT_EQ(g_get.argument.Kind(), KIND_INT64);
    EXPECT_EQ(g_get.argument.i64, 1);

    RValue five(5.0);
    // The write goes to the setter and does not overwrite the element.
    RValue_SetIndexed(&list, &five, a, 1);
    EXPECT_EQ(g_set.count, 1);
    EXPECT_EQ(g_set.self, owner);
    EXPECT_EQ(g_set.argument.real, 5.0);
    EXPECT_EQ(list.arr->At(1)->Kind(), KIND_OBJECT);  // still the property

    // An unbound property takes the self argument; with none the call is refused.
    RValue unbound = Obj(Property_Create(nullptr, F_Getter, nullptr));
    // A property held directly by a value has no element number, so its getter receives
    // WHOLE_VALUE_INDEX.
    ASSERT_TRUE(RValue_GetIndexed(&out, &unbound, b, WHOLE_VALUE_INDEX, false, false));
    EXPECT_EQ(g_get.self, b);
    EXPECT_EQ(g_get.argument.i64, WHOLE_VALUE_INDEX);
    EXPECT_EQ(ErrorOf([&] { RValue_GetIndexed(&out, &unbound, nullptr, WHOLE_VALUE_INDEX, false, false); }),
              "Dynamically bound property called with NULL self");
    EXPECT_EQ(ErrorOf([&] { RValue_SetIndexed(&unbound, &five, b, WHOLE_VALUE_INDEX); }), "Unable to set property");
    RValue noGetter = Obj(Property_Create(owner, nullptr, F_Setter));
    EXPECT_EQ(ErrorOf([&] { RValue_GetIndexed(&out, &noGetter, a, WHOLE_VALUE_INDEX, false, false); }),
              "Unable to get property");
}

TEST_F(Elements, ErrorsAndWritableAccess) {
    RValue number(1.0), out;
    // A plain read does not turn a number into an array; that happens on the write path alone.
    EXPECT_EQ(ErrorOf([&] { RValue_GetIndexed(&out, &number, a, 0, false, false); }),
              "trying to index a variable which is not an array");
    RValue unset;
    EXPECT_EQ(ErrorOf([&] { Array_GetElementPointer(&unset, 0); }), "ARRAY argument is unset");

    RValue frozen = Array({1});
    frozen.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    RValue two(2.0);
    // The refusal has to come before anything is stored: the element is still 1.0 afterwards.
    EXPECT_EQ(ErrorOf([&] { RValue_SetIndexed(&frozen, &two, a, 0); }), "Unable to write to immutable array");
    EXPECT_EQ(At(frozen, 0), 1.0);

    RValue fresh;
    // An unset value becomes an array just long enough for the index, so 3 gives length 4, owned
    // by the current self. A negative index gives null.
    RValue* slot = Array_MakeWritable(&fresh, 3);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(fresh.arr->length, 4);
    EXPECT_EQ(fresh.arr->owner, a);
    EXPECT_EQ(slot, fresh.arr->At(3));
    EXPECT_EQ(Array_MakeWritable(&fresh, -1), nullptr);

    RValue shared = fresh;
    g_CurrentSelf = b;
    // The array has two holders and b is not its owner, so b gets a copy, and the returned slot
    // must point into that copy.
    slot = Array_MakeWritable(&shared, 0);
    EXPECT_NE(shared.arr, fresh.arr);
    EXPECT_EQ(slot, shared.arr->At(0));
}

TEST_F(Elements, GrowingWriteOfOneOfItsOwnElements) {
    RValue list;
    RefDynamicArrayOfRValue* array = Array_Create(&list, 1);
    *array->At(0) = Str("kept");
    RValue_SetIndexed(&list, list.arr->At(0), a, 40);  // the storage moves while the value is copied
    ASSERT_EQ(list.arr->length, 41);
    EXPECT_STREQ(list.arr->At(40)->AsCString(), "kept");
    EXPECT_EQ(list.arr->At(40)->str, list.arr->At(0)->str);
    // One reference for each of the two elements: the move neither lost one nor left an extra.
    EXPECT_EQ(list.arr->At(0)->str->refCount, 2);
}

TEST_F(Elements, CopyOnWriteRange) {
    RValue source = Array({1, 2, 3, 4});
    RValue second = source;  // count 2
    RValue copy;
    // Starts at element 1 and takes two, giving 2 and 3. The result already counts one reference,
    // which copy takes over by setting arr and kind directly, without a further increment.
    copy.arr = Array_CopyOnWrite(source.arr, b, 1, 2);
    copy.kind = KIND_ARRAY;
    EXPECT_EQ(copy.arr->length, 2);
    EXPECT_EQ(copy.arr->owner, b);
    EXPECT_EQ(copy.arr->refCount, 1);
    EXPECT_EQ(At(copy, 0), 2.0);
    EXPECT_EQ(At(copy, 1), 3.0);
    EXPECT_EQ(source.arr->refCount, 1);  // the source lost one reference
    // The whole length from a start past 0 is clipped to what the source holds.
    RValue clipped;
    // The source holds 4 elements, so from index 3 just one is left, however many are asked for.
    clipped.arr = Array_CopyOnWrite(source.arr, b, 3, INT32_MAX);
    clipped.kind = KIND_ARRAY;
    EXPECT_EQ(clipped.arr->length, 1);
    EXPECT_EQ(At(clipped, 0), 4.0);
    // source and second both still hold the array and will each release it, so the count has to be
    // 2 again before they go out of scope.
    source.arr->refCount = 2;  // give back the references the copies took over
}

}  // namespace
