// The array built-ins through the function table: access, editing, copying, comparison,
// sorting, the range and callback forms and the set operations, with their messages.
#include "stdlib/builtins_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/frame.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/random.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::ErrorOf;
using testsupport::Str;

RValue Arr(std::vector<RValue> items) {
    RValue v;
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) array->elements[i] = items[i];
    return v;
}
RValue Nums(std::vector<double> items) {
    std::vector<RValue> values(items.begin(), items.end());
    return Arr(values);
}
std::vector<double> Reals(const RValue& v) {
    std::vector<double> out;
    EXPECT_EQ(v.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    if (v.Kind() != KIND_ARRAY || !v.arr) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) {
        EXPECT_EQ(v.arr->elements[i].Kind(), static_cast<uint32_t>(KIND_REAL)) << "element " << i;
        out.push_back(v.arr->elements[i].real);
    }
    return out;
}

RValue Call(const char* name, std::vector<RValue> args) { return testsupport::CallBuiltin(name, std::move(args)); }

// Native callbacks made into method values; they record what they were given.
std::vector<std::vector<RValue>> g_calls;
RValue* g_shrinkTarget = nullptr;

void Record(int argc, RValue** args) {
    std::vector<RValue> call;
    for (int i = 0; i < argc; ++i) call.push_back(*args[i]);
    g_calls.push_back(call);
}
void Fn_Index(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    Record(argc, args);
    result = static_cast<double>(argc > 0 ? args[0]->real * 10 : -1);
}
void Fn_IsEven(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    Record(argc, args);
    result = static_cast<int64_t>(args[0]->real) % 2 == 0;
}
void Fn_IsThree(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    Record(argc, args);
    result = args[0]->real == 3.0;
}
void Fn_Add(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    Record(argc, args);
    result = args[0]->real + args[1]->real;
}
void Fn_Throw(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    Record(argc, args);
    if (g_calls.size() == 2) Runtime_ReportError("callback failed");
    result = args[0]->real + 100;
}
// Empties the array under test on its first call.
void Fn_Shrink(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    Record(argc, args);
    if (g_shrinkTarget) Array_Resize(g_shrinkTarget->arr, 0);
    result = true;
}
// A comparison that sorts a second array inside itself.
RValue g_innerArray;
void Fn_CompareNested(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue** args) {
    Call("array_sort", {g_innerArray, RValue(false)});
    result = args[0]->real - args[1]->real;
}
void Fn_CompareThrows(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue** args) {
    if (args[0]->real == 2 || args[1]->real == 2) Runtime_ReportError("no twos");
    result = 0.0;
}
// Always "before": an inconsistent order.
void Fn_CompareLiar(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { result = -1.0; }

RValue Fn(ScriptFunction f) {
    RValue v;
    Method_CreateFromFunction(&v, f, nullptr);
    return v;
}

class ArrayBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("array_length", &id)) {
            ArrayBuiltins_Register();
            ArrayRangeBuiltins_Register();
        }
        g_calls.clear();
        g_shrinkTarget = nullptr;
    }
    testsupport::VariableTablesScope m_tables;
};

TEST_F(ArrayBuiltins, RangeRuleThroughTheBuiltins) {
    const RValue base = Nums({10, 20, 30, 40});
    struct Case {
        std::vector<RValue> range;
        std::vector<double> reversed;
    } cases[] = {
        {{RValue(1.0), RValue(2.0)}, {30, 20}},
        {{RValue(-1.0)}, {40}},
        {{RValue(2.0), RValue(-2.0)}, {20, 30}},
        {{RValue(-10.0)}, {40, 30, 20, 10}},
        {{RValue(10.0)}, {}},
        {{RValue(10.0), RValue(-2.0)}, {40}},  // backwards from past the end: cut to the valid indices
    };
    for (const Case& c : cases) {
        std::vector<RValue> args = {base};
        args.insert(args.end(), c.range.begin(), c.range.end());
        EXPECT_EQ(Reals(Call("array_reverse", args)), c.reversed);
    }
}

TEST_F(ArrayBuiltins, CreateResizeAndCreateExt) {
    EXPECT_EQ(Reals(Call("array_create", {RValue(3.0)})), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Reals(Call("array_create", {RValue(2.0), RValue(7.0)})), (std::vector<double>{7, 7}));
    EXPECT_EQ(Reals(Call("array_create", {})), (std::vector<double>{}));
    EXPECT_EQ(Reals(Call("array_create", {RValue(-4.0)})), (std::vector<double>{}));

    RValue a = Nums({1, 2});
    Call("array_resize", {a, RValue(4.0)});
    EXPECT_EQ(Reals(a), (std::vector<double>{1, 2, 0, 0}));
    Call("array_resize", {a, RValue(-1.0)});
    EXPECT_EQ(a.arr->length, 0);

    const RValue made = Call("array_create_ext", {RValue(3.0), Fn(Fn_Index)});
    EXPECT_EQ(Reals(made), (std::vector<double>{0, 10, 20}));
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0][0].real, 2);
    EXPECT_EQ(g_calls[1][0].real, 1);
    EXPECT_EQ(g_calls[2][0].real, 0);
}

TEST_F(ArrayBuiltins, SizesBeyondAnArrayReportTheBuiltin) {
    EXPECT_NE(ErrorOf([] { Call("array_create", {RValue(1e12)}); }).find("array_create ::"), std::string::npos);
    RValue a = Nums({1, 2});
    EXPECT_NE(ErrorOf([&] { Call("array_insert", {a, RValue(2147483647.0), RValue(9.0)}); }).find("array_insert ::"),
              std::string::npos);
    EXPECT_EQ(Reals(a), (std::vector<double>{1, 2}));
    EXPECT_NE(ErrorOf([&] { Call("array_resize", {a, RValue(1e12)}); }).find("array_resize ::"), std::string::npos);
    EXPECT_EQ(Reals(a), (std::vector<double>{1, 2}));
    EXPECT_NE(ErrorOf([&] { Call("array_set", {a, RValue(2147483000.0), RValue(9.0)}); }).find("array_set ::"),
              std::string::npos);
}

TEST_F(ArrayBuiltins, InsertDeletePopShift) {
    struct InsertCase {
        double index;
        std::vector<double> expected;
    } inserts[] = {{-1, {1, 9, 2}}, {5, {1, 2, 0, 0, 0, 9}}, {0, {9, 1, 2}}, {-9, {9, 1, 2}}, {2, {1, 2, 9}}};
    for (const InsertCase& c : inserts) {
        RValue a = Nums({1, 2});
        Call("array_insert", {a, RValue(c.index), RValue(9.0)});
        EXPECT_EQ(Reals(a), c.expected) << c.index;
    }
    RValue two = Nums({1, 2});
    Call("array_insert", {two, RValue(1.0), RValue(7.0), RValue(8.0)});
    EXPECT_EQ(Reals(two), (std::vector<double>{1, 7, 8, 2}));
    EXPECT_EQ(ErrorOf([&] { Call("array_insert", {two, RValue(1.0)}); }), "array_insert :: takes at least 3 arguments");

    struct DeleteCase {
        double index, count;
        std::vector<double> expected;
    } deletes[] = {{1, 2, {1, 4}}, {2, -2, {1, 4}}, {10, -2, {1, 2, 3}}, {-1, 1, {1, 2, 3}}, {0, 100, {}}, {10, 2, {1, 2, 3, 4}}};
    for (const DeleteCase& c : deletes) {
        RValue a = Nums({1, 2, 3, 4});
        Call("array_delete", {a, RValue(c.index), RValue(c.count)});
        EXPECT_EQ(Reals(a), c.expected) << c.index << " " << c.count;
    }

    RValue empty = Nums({});
    EXPECT_EQ(Call("array_pop", {empty}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(Call("array_shift", {empty}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(empty.arr->length, 0);
    RValue three = Arr({RValue(1.0), Str("two"), RValue(3.0)});
    EXPECT_EQ(Call("array_pop", {three}).real, 3.0);
    EXPECT_EQ(Call("array_shift", {three}).real, 1.0);
    EXPECT_STREQ(three.arr->elements[0].AsCString(), "two");
    Call("array_shift", {three});
    Call("array_push", {three, RValue(1.0), RValue(5.0), RValue(6.0)});
    EXPECT_EQ(Reals(three), (std::vector<double>{1, 5, 6}));
    EXPECT_EQ(Call("array_first", {three}).real, 1.0);
    EXPECT_EQ(Call("array_last", {three}).real, 6.0);
}

TEST_F(ArrayBuiltins, InPlaceFormsRefuseImmutableArrays) {
    RValue a = Nums({1, 2, 3});
    a.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    for (const char* name : {"array_push", "array_pop", "array_sort", "array_reverse_ext", "array_resize"}) {
        std::vector<RValue> args = {a, RValue(true)};
        EXPECT_EQ(ErrorOf([&] { Call(name, args); }), std::string(name) + " :: argument 0 cannot be an immutable array");
    }
    EXPECT_EQ(Reals(a), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Reals(Call("array_reverse", {a})), (std::vector<double>{3, 2, 1}));
}

TEST_F(ArrayBuiltins, CopyWithinOneArrayFollowsItsOwnWrites) {
    RValue a = Nums({1, 2, 3, 4});
    Call("array_copy", {a, RValue(0.0), a, RValue(1.0), RValue(3.0)});
    EXPECT_EQ(Reals(a), (std::vector<double>{4, 4, 4, 4}));
    RValue b = Nums({1, 2, 3, 4});
    Call("array_copy", {b, RValue(1.0), b, RValue(0.0), RValue(3.0)});
    EXPECT_EQ(Reals(b), (std::vector<double>{1, 1, 2, 3}));
    RValue dest = Nums({9});
    Call("array_copy", {dest, RValue(2.0), Nums({1, 2, 3}), RValue(2.0), RValue(-2.0)});
    EXPECT_EQ(Reals(dest), (std::vector<double>{9, 0, 3, 2}));
    EXPECT_EQ(ErrorOf([&] { Call("array_copy", {dest, RValue(0.0), dest}); }), "array_copy :: takes 5 arguments");
}

TEST_F(ArrayBuiltins, AccessAndItsMessages) {
    RValue a = Nums({5, 6});
    EXPECT_EQ(Call("array_get", {a, RValue(1.0)}).real, 6.0);
    EXPECT_EQ(ErrorOf([&] { Call("array_get", {a, RValue(2.0)}); }), "array_get :: Index [2] out of range [2]");
    EXPECT_EQ(ErrorOf([&] { Call("array_get", {RValue(3.0), RValue(0.0)}); }),
              "array_get :: argument 0 is not an array 0(00000000)");
    EXPECT_EQ(Call("array_set_post", {a, RValue(0.0), RValue(7.0)}).real, 5.0);
    EXPECT_EQ(Call("array_set_pre", {a, RValue(1.0), RValue(8.0)}).real, 8.0);
    Call("array_set", {a, RValue(3.0), RValue(1.0)});
    EXPECT_EQ(Reals(a), (std::vector<double>{7, 8, 0, 1}));
    EXPECT_EQ(ErrorOf([&] { Call("array_set", {a, RValue(-1.0), RValue(1.0)}); }),
              "array_set :: variable Index [-1] out of range [4]");
    EXPECT_EQ(ErrorOf([&] { Call("array_set", {a, RValue(0.0)}); }), "array_set :: takes 3 arguments");
    EXPECT_EQ(Call("array_length", {RValue(3.0)}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(Call("array_height_2d", {RValue(3.0)}).real, 0.0);

    // Through a reference, as compiled code passes nested elements.
    RValue ref;
    RValue_SetPointer(&ref, &a);
    EXPECT_EQ(Call("array_length", {ref}).real, 4.0);
    RValue direct;
    Array_GetDirect(&direct, &ref, 1, false);
    EXPECT_EQ(direct.real, 8.0);
    // By reference: the element becomes an array that the reference reaches.
    const RValue byRef = Call("array_get", {a, RValue(0.0), RValue(true)});
    ASSERT_EQ(byRef.Kind(), static_cast<uint32_t>(KIND_PTR));
    EXPECT_EQ(static_cast<RValue*>(byRef.ptr), &a.arr->elements[0]);
    EXPECT_EQ(a.arr->elements[0].Kind(), static_cast<uint32_t>(KIND_ARRAY));
    a.arr->elements[0] = 7.0;
    RValue number(2.0);
    Array_GetDirect(&direct, &number, 0, false);
    EXPECT_EQ(direct.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));  // no array: undefined, no error
    const RValue nine(9.0);
    Array_SetDirect(&a, 0, &nine);
    EXPECT_EQ(a.arr->elements[0].real, 9.0);

    // 2D forms: the inner entry is made an array when written.
    RValue grid = Nums({0});
    Call("array_set_2D", {grid, RValue(1.0), RValue(2.0), RValue(5.0)});
    EXPECT_EQ(Call("array_get_2D", {grid, RValue(1.0), RValue(2.0)}).real, 5.0);
    EXPECT_EQ(Call("array_length_2d", {grid, RValue(1.0)}).real, 3.0);
    EXPECT_EQ(Call("array_set_2D_post", {grid, RValue(1.0), RValue(2.0), RValue(6.0)}).real, 5.0);
    EXPECT_EQ(ErrorOf([&] { Call("array_get_2D", {grid, RValue(0.0), RValue(0.0)}); }),
              "array_get_2D :: first referenced entry is not an array");
    EXPECT_EQ(ErrorOf([&] { Call("array_get_2D", {grid, RValue(1.0), RValue(3.0)}); }),
              "array_get_2d :: variable Index [3] out of range [3]");
    // A set with an array but the wrong count, and one without an array.
    EXPECT_EQ(ErrorOf([&] { Call("array_set_2D", {grid, RValue(1.0), RValue(0.0)}); }),
              "array_set_2d :: takes 4 arguments");
    EXPECT_EQ(ErrorOf([&] { Call("array_set_2D", {RValue(1.0), RValue(1.0), RValue(0.0), RValue(4.0)}); }),
              "array_set_2d :: argument 0 is not an array");
}

// The 2D setters as one table: the result of each form (nothing, the value, the old element),
// the element read back, and each form's own messages.
TEST_F(ArrayBuiltins, TwoDimensionalSettersTable) {
    const struct {
        const char* builtin;
        std::vector<double> where;  // i, j
        double value;
        const char* result;
        const char* error;
    } cases[] = {
        {"array_set_2D", {1, 2}, 5, "undefined", ""},
        {"array_set_2D_pre", {1, 2}, 6, "6", ""},
        {"array_set_2D_post", {1, 2}, 7, "6", ""},
        {"array_set_2D_pre", {2, 0}, 8, "8", ""},  // a new row
        {"array_set_2D_pre", {0, 1}, 9, "9", ""},  // a number where the row goes becomes a row
        {"array_set_2D_pre", {1, -1}, 1, "undefined", "array_set_2d_pre :: variable Index [-1] out of range [3]"},
    };
    RValue grid = Nums({0});
    for (const auto& c : cases) {
        const testsupport::Outcome o =
            testsupport::CallCase(c.builtin, {grid, RValue(c.where[0]), RValue(c.where[1]), RValue(c.value)});
        EXPECT_EQ(o.error.substr(0, o.error.find(" (not")), c.error) << c.builtin;
        if (!*c.error) {
            EXPECT_EQ(o.result, c.result) << c.builtin;
            EXPECT_EQ(Call("array_get_2D", {grid, RValue(c.where[0]), RValue(c.where[1])}).real, c.value) << c.builtin;
        }
    }
    EXPECT_EQ(ErrorOf([&] { Call("array_set_2D_pre", {grid, RValue(1.0), RValue(0.0)}); }),
              "array_set_2d_pre :: takes 4 arguments");
    EXPECT_EQ(ErrorOf([&] { Call("array_set_2D_pre", {RValue(1.0), RValue(1.0), RValue(0.0), RValue(4.0)}); }),
              "array_set_2d_pre :: argument 0 is not an array");

    // What compiled code passes so that a 2D write's inner read takes the owner's array by
    // reference: the owner becomes the current self.
    VXObjectBase* saved = g_CurrentSelf;
    RValue owner;
    Struct_New(&owner);
    RValue pointer(static_cast<int64_t>(reinterpret_cast<intptr_t>(owner.obj)));
    EXPECT_EQ(testsupport::CallCase("@@array_set_owner@@", {pointer}), (testsupport::Outcome{"undefined", ""}));
    EXPECT_EQ(g_CurrentSelf, owner.obj);
    g_CurrentSelf = saved;
}

TEST_F(ArrayBuiltins, Equals) {
    RValue self = Nums({1});
    self.arr->elements[0] = self;  // holds itself
    RValue other = Nums({1});
    other.arr->elements[0] = other;
    RValue s1, s2;
    Struct_New(&s1);
    Struct_New(&s2);
    struct Case {
        RValue a, b;
        bool equal;
    } cases[] = {
        {Arr({testsupport::OfKind(KIND_UNDEFINED)}), Arr({testsupport::OfKind(KIND_UNDEFINED)}), true},
        {Nums({1}), Nums({1.000001}), true},
        {Nums({1}), Nums({1.1}), false},
        {Arr({Nums({1})}), Arr({Nums({1})}), true},
        {Arr({Nums({1})}), Arr({Nums({2})}), false},
        {Nums({1, 2}), Nums({1}), false},
        {Arr({s1}), Arr({s2}), false},
        {Arr({s1}), Arr({s1}), true},
        {self, other, true},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("array_equals", {c.a, c.b}).real != 0, c.equal);

    // Deep nesting compares without deepening the native stack.
    auto nest = [](int depth, double innermost) {
        RValue v = Nums({innermost});
        for (int i = 0; i < depth; ++i) v = Arr({v});
        return v;
    };
    EXPECT_TRUE(Call("array_equals", {nest(200000, 1), nest(200000, 1)}).real);
    EXPECT_FALSE(Call("array_equals", {nest(200000, 1), nest(200000, 2)}).real);
    // Shared rows, each level holding the next twice: compared once per pair, not per path.
    auto doubled = [](int depth) {
        RValue v = Nums({1});
        for (int i = 0; i < depth; ++i) v = Arr({v, v});
        return v;
    };
    EXPECT_TRUE(Call("array_equals", {doubled(64), doubled(64)}).real);
    EXPECT_EQ(ErrorOf([&] { Call("array_equals", {self}); }), "array_equals :: takes 2 arguments");
}

// Separate arrays nested 100000 deep compare by their innermost values, without recursion.
TEST_F(ArrayBuiltins, EqualsOfDeeplyNestedArrays) {
    auto nested = [](double innermost) {
        RValue v = Nums({innermost});
        for (int i = 0; i < 100000; ++i) v = Arr({v});
        return v;
    };
    const RValue a = nested(1), b = nested(1), c = nested(2);
    EXPECT_NE(Call("array_equals", {a, b}).real, 0);
    EXPECT_EQ(Call("array_equals", {a, c}).real, 0);
}

TEST_F(ArrayBuiltins, ConcatAndSort) {
    EXPECT_EQ(Reals(Call("array_concat", {Nums({1}), Nums({}), Nums({2, 3})})), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ErrorOf([] { Call("array_concat", {Nums({1})}); }),
              "array_concat :: needs at least 2 arguments to operate on");

    RValue a = Nums({3, 1, 2});
    Call("array_sort", {a, RValue(true)});
    EXPECT_EQ(Reals(a), (std::vector<double>{1, 2, 3}));
    Call("array_sort", {a, RValue(false)});
    EXPECT_EQ(Reals(a), (std::vector<double>{3, 2, 1}));

    // Mixed kinds with undefined: every element survives.
    RValue mixed = Arr({RValue(2.0), RValue(), Str("x"), RValue(1.0)});
    mixed.arr->elements[1].kind = KIND_UNDEFINED;
    Call("array_sort", {mixed, RValue(true)});
    EXPECT_EQ(mixed.arr->length, 4);

    // A comparison that sorts another array inside it.
    g_innerArray = Nums({1, 3, 2});
    RValue outer = Nums({2, 3, 1});
    Call("array_sort", {outer, Fn(Fn_CompareNested)});
    EXPECT_EQ(Reals(outer), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Reals(g_innerArray), (std::vector<double>{3, 2, 1}));
    g_innerArray = RValue();

    // A comparison that throws leaves the array as it was; one that lies keeps every element.
    RValue kept = Nums({3, 2, 1});
    EXPECT_EQ(ErrorOf([&] { Call("array_sort", {kept, Fn(Fn_CompareThrows)}); }), "no twos");
    EXPECT_EQ(Reals(kept), (std::vector<double>{3, 2, 1}));
    RValue lied = Nums({5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13});
    Call("array_sort", {lied, Fn(Fn_CompareLiar)});
    std::vector<double> sorted = Reals(lied);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 11, 12, 13}));
}

TEST_F(ArrayBuiltins, SearchAndPredicates) {
    const RValue a = Nums({1, 3, 3, 4});
    EXPECT_EQ(Call("array_find_index", {a, Fn(Fn_IsThree)}).real, 1.0);
    ASSERT_EQ(g_calls.size(), 2u);  // stops at the first true
    EXPECT_EQ(g_calls[1][1].real, 1.0);  // the index comes second
    EXPECT_EQ(Call("array_find_index", {a, Fn(Fn_IsThree), RValue(-1.0), RValue(-2.0)}).real, 2.0);
    EXPECT_EQ(Call("array_get_index", {a, RValue(4.0)}).real, 3.0);
    EXPECT_EQ(Call("array_get_index", {a, RValue(4.0), RValue(0.0), RValue(3.0)}).real, -1.0);
    EXPECT_TRUE(Call("array_contains", {a, RValue(3.0)}).real);
    EXPECT_TRUE(Call("array_any", {a, Fn(Fn_IsEven)}).real);
    EXPECT_FALSE(Call("array_all", {a, Fn(Fn_IsEven)}).real);
    EXPECT_TRUE(Call("array_all", {a, Fn(Fn_IsEven), RValue(3.0)}).real);
    EXPECT_FALSE(Call("array_any", {a, Fn(Fn_IsEven), RValue(9.0)}).real);

    struct ContainsCase {
        std::vector<double> array, values;
        std::vector<RValue> rest;
        bool expected;
    } cases[] = {
        {{1, 1}, {1, 2}, {RValue(true)}, true},
        {{1, 1, 1}, {1, 2}, {RValue(true)}, false},
        {{1, 5}, {2, 5}, {}, true},
        {{1, 5}, {2, 5}, {RValue(false), RValue(0.0), RValue(1.0)}, false},
        {{1}, {}, {RValue(true)}, true},
        {{}, {1}, {}, false},
    };
    for (const ContainsCase& c : cases) {
        std::vector<RValue> args = {Nums(c.array), Nums(c.values)};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(Call("array_contains_ext", args).real != 0, c.expected);
    }
}

TEST_F(ArrayBuiltins, MapFilterReduce) {
    EXPECT_EQ(Reals(Call("array_map", {Nums({1, 2, 3}), Fn(Fn_Index), RValue(2.0), RValue(-2.0)})),
              (std::vector<double>{30, 20}));
    RValue m = Nums({1, 2, 3});
    EXPECT_EQ(Call("array_map_ext", {m, Fn(Fn_Index), RValue(1.0)}).real, 2.0);
    EXPECT_EQ(Reals(m), (std::vector<double>{1, 20, 30}));

    EXPECT_EQ(Reals(Call("array_filter", {Nums({1, 2, 3, 4}), Fn(Fn_IsEven)})), (std::vector<double>{2, 4}));
    RValue f = Nums({1, 2, 3, 4});
    EXPECT_EQ(Call("array_filter_ext", {f, Fn(Fn_IsEven)}).real, 2.0);
    EXPECT_EQ(Reals(f), (std::vector<double>{2, 4, 3, 4}));
    EXPECT_EQ(Reals(Call("array_copy_while", {Nums({2, 4, 5, 6}), Fn(Fn_IsEven)})), (std::vector<double>{2, 4}));

    g_calls.clear();
    EXPECT_EQ(Call("array_reduce", {Nums({1, 2, 3}), Fn(Fn_Add)}).real, 6.0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0][2].real, 1.0);  // (accumulator, element, index)
    EXPECT_EQ(Call("array_reduce", {Nums({1, 2, 3}), Fn(Fn_Add), RValue(10.0)}).real, 16.0);
    g_calls.clear();
    EXPECT_EQ(Call("array_reduce", {Nums({}), Fn(Fn_Add), RValue(10.0)}).real, 10.0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(ErrorOf([] { Call("array_reduce", {Nums({}), Fn(Fn_Add)}); }),
              "array_reduce :: called with both empty array and no initial value");
    EXPECT_EQ(ErrorOf([] { Call("array_foreach", {Nums({1}), RValue(-5.0)}); }),
              "array_foreach :: argument 0 is neither a method or a function");
}

TEST_F(ArrayBuiltins, CallbacksThatFailOrShrinkTheArray) {
    // An error ends the walk; elements already written stay written.
    RValue a = Nums({1, 2, 3});
    EXPECT_EQ(ErrorOf([&] { Call("array_map_ext", {a, Fn(Fn_Throw)}); }), "callback failed");
    EXPECT_EQ(Reals(a), (std::vector<double>{101, 2, 3}));

    // A callback that empties the array: the walk stops at the current length.
    RValue b = Arr({Str("one"), Str("two"), Str("three")});
    g_shrinkTarget = &b;
    g_calls.clear();
    Call("array_foreach", {b, Fn(Fn_Shrink)});
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_STREQ(g_calls[0][0].AsCString(), "one");  // its own counted copy
    EXPECT_EQ(b.arr->length, 0);
    g_calls.clear();
    RValue c = Nums({2, 4, 6});
    g_shrinkTarget = &c;
    EXPECT_EQ(Call("array_filter_ext", {c, Fn(Fn_Shrink)}).real, 0.0);  // the kept element went with the array
    EXPECT_EQ(Reals(Call("array_filter", {Nums({1, 2}), Fn(Fn_Shrink)})), (std::vector<double>{1, 2}));
}

TEST_F(ArrayBuiltins, ReverseShuffleUniqueAndSets) {
    EXPECT_EQ(Reals(Call("array_reverse", {Nums({1, 2, 3, 4}), RValue(1.0)})), (std::vector<double>{4, 3, 2}));
    EXPECT_EQ(Reals(Call("array_reverse", {Nums({1, 2, 3, 4}), RValue(2.0), RValue(-2.0)})),
              (std::vector<double>{2, 3}));
    RValue r = Nums({1, 2, 3, 4, 5});
    EXPECT_EQ(Call("array_reverse_ext", {r, RValue(1.0), RValue(3.0)}).real, 3.0);
    EXPECT_EQ(Reals(r), (std::vector<double>{1, 4, 3, 2, 5}));

    const RValue base = Nums({1, 2, 3, 4, 5, 6, 7, 8});
    Random_SetSeed(42);
    const std::vector<double> first = Reals(Call("array_shuffle", {base}));
    Random_SetSeed(42);
    EXPECT_EQ(Reals(Call("array_shuffle", {base})), first);
    std::vector<double> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, Reals(base));
    std::vector<double> block = Reals(Call("array_shuffle", {Nums({1, 2, 3, 4}), RValue(2.0), RValue(-2.0)}));
    std::sort(block.begin(), block.end());
    EXPECT_EQ(block, (std::vector<double>{2, 3}));
    RValue inPlace = Nums({1, 2, 3, 4});
    Call("array_shuffle_ext", {inPlace, RValue(1.0), RValue(-2.0)});
    EXPECT_EQ(inPlace.arr->elements[2].real, 3.0);  // the block is indices 0 and 1
    EXPECT_EQ(inPlace.arr->elements[3].real, 4.0);

    EXPECT_EQ(Reals(Call("array_unique", {Nums({1, 2, 1, 3, 2})})), (std::vector<double>{1, 2, 3}));
    RValue u = Nums({1, 2, 1, 3, 2});
    EXPECT_EQ(Call("array_unique_ext", {u}).real, 3.0);
    EXPECT_EQ(Reals(u), (std::vector<double>{1, 2, 3, 3, 2}));
    EXPECT_EQ(Reals(Call("array_union", {Nums({1, 2}), Nums({2, 3})})), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Reals(Call("array_intersection", {Nums({1, 2, 2, 3}), Nums({2, 3, 4}), Nums({3, 2})})),
              (std::vector<double>{2, 3}));
    EXPECT_EQ(Reals(Call("array_intersection", {Nums({1, 2}), Nums({3})})), (std::vector<double>{}));
    EXPECT_EQ(ErrorOf([] { Call("array_union", {Nums({1})}); }),
              "array_union :: needs at least 2 arguments to operate on");
    EXPECT_EQ(ErrorOf([] { Call("array_intersection", {Nums({1})}); }),
              "array_intersection :: needs at least 2 arguments to operate on");
}


// The accumulator comes first and the element second: a subtraction tells them apart.
void Fn_Subtract(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    Record(argc, args);
    result = args[0]->real - args[1]->real;
}

TEST_F(ArrayBuiltins, ReduceHandsTheAccumulatorThenTheElementThenItsIndex) {
    struct Case {
        std::vector<RValue> args;
        double result;
        std::vector<std::vector<double>> calls;  // (accumulator, element, index) of each call
    } cases[] = {
        // 10 - 1 - 2 - 3
        {{Nums({1, 2, 3}), Fn(Fn_Subtract), RValue(10.0)}, 4.0, {{10, 1, 0}, {9, 2, 1}, {7, 3, 2}}},
        // no initial value: element 0 starts; 5 - 1 - 2
        {{Nums({5, 1, 2}), Fn(Fn_Subtract)}, 2.0, {{5, 1, 1}, {4, 2, 2}}},
        // a backward range from index 2 over two elements: 0 - 30 - 20
        {{Nums({10, 20, 30}), Fn(Fn_Subtract), RValue(0.0), RValue(2.0), RValue(-2.0)}, -50.0, {{0, 30, 2}, {-30, 20, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        g_calls.clear();
        EXPECT_EQ(Call("array_reduce", c.args).real, c.result);
        std::vector<std::vector<double>> seen;
        for (const auto& call : g_calls) {
            std::vector<double> row;
            for (const RValue& v : call) row.push_back(v.real);
            seen.push_back(row);
        }
        EXPECT_EQ(seen, c.calls);
    }
}

}  // namespace
