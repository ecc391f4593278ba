/*
 * Checks how script values become text, along with the string helpers beneath that conversion.
 * Small builders make arrays, methods and structs, and Text() runs the conversion and hands back a
 * std::string. The TextForm fixture supplies fresh variable tables and turns script errors into
 * exceptions, so the error tests can catch them. Several tests convert a second value after a
 * failure, because the conversion keeps state for quoting, nesting and cycles that must not leak
 * into the next call.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"

#include "support/script_errors.h"
#include "support/values.h"

using testsupport::Str;
using testsupport::OfKind;

namespace {

// The array is created at its full length first, so At() can address each slot while the elements
// are copied in.
RValue Array(std::initializer_list<RValue> elements) {
    RValue v;
    RefDynamicArrayOfRValue* a = Array_Create(&v, static_cast<int32_t>(elements.size()));
    int32_t i = 0;
    for (const RValue& e : elements) *a->At(i++) = e;
    return v;
}
RValue Method(BuiltinFunction f) {
    RValue v;
    v.obj = JS_NewNativeFunction(f, 0, false);
    v.kind = KIND_OBJECT;
    return v;
}

// The converted text is a heap block owned by the caller, so it is copied and released with
// MemFree here. If the conversion throws, t was never set and there is nothing to release.
std::string Text(const RValue& v) {
    char* t = RValue_ToText(&v);
    std::string s(t);
    MemFree(t);
    return s;
}

// A struct whose prototype carries the default toString. The prototype is made per test:
// member ids of the process-wide prototypes go stale when a test makes the variable tables anew.
RValue Struct() {
    static VXObjectBase* s_prototype = nullptr;
    static int32_t s_toStringId = -1;
    const int32_t id = Variable_FindOrAdd("toString");
    // Members are keyed by variable id, so the cached prototype is good only while "toString"
    // keeps the id it was stored under. A different id means the tables were rebuilt, and a new
    // prototype is made.
    if (!s_prototype || id != s_toStringId) {
        s_prototype = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
        // Flags 6 leave out the enumerable bit, unlike the 7 used for ordinary members below, so
        // an empty struct prints as "{  }" without listing toString.
        s_prototype->PutValue("toString", Method(Struct_ToString), 6);
        s_toStringId = id;
    }
    RValue v;
    Struct_New(&v);
    v.obj->prototype = s_prototype;
    return v;
}

void F_Custom(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    RValue_SetString(&result, "custom");
}
void F_Throws(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    Runtime_ReportError("boom");
}

class TextForm : public ::testing::Test {
protected:
    void SetUp() override {
    }
    void TearDown() override {
        // Both flags are process-wide; clearing them keeps an error raised in one test from
        // showing up in the next.
        g_ErrorsCaptured = false;
        g_ErrorPending = false;
    }
    testsupport::VariableTablesScope m_tables;  // errors become exceptions
};

TEST_F(TextForm, ScalarKinds) {
    int marker = 0;
    RValue pointer;
    RValue_SetPointer(&pointer, &marker);
    char pointerText[32];
    // The form of %p depends on the C library, so the expected text is formatted at run time.
    std::snprintf(pointerText, sizeof pointerText, "%p", static_cast<void*>(&marker));
    struct Case {
        RValue value;
        std::string text;
    } cases[] = {
        {RValue(3.0), "3"},
        {RValue(3.5), "3.50"},
        {RValue(-0.25), "-0.25"},
        {RValue(-0.0), "0"},
        {RValue(1e20), "100000000000000000000.00"},  // beyond 64 bits
        {RValue(-9007199254740993.0), "-9007199254740992"},
        {RValue(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {RValue(-std::numeric_limits<double>::infinity()), "-inf"},
        {RValue(std::numeric_limits<double>::infinity()), "inf"},
        {OfKind(KIND_INT32, 0xFFFFFFFC), "-4"},
        {RValue(int64_t{9007199254740993}), "9007199254740993"},
        {RValue(true), "1"},
        {RValue(false), "0"},
        {OfKind(KIND_REF, 12), "ref 12"},
        {OfKind(KIND_UNDEFINED), "undefined"},
        {OfKind(KIND_PTR), "null"},
        {pointer, pointerText},
        {OfKind(KIND_OBJECT), "null"},
        {OfKind(KIND_NULL), ""},
        {Str("a"), "a"},  // unquoted at the top level
    };
    // Whole reals print without decimals and others with two, except that 1e20 no longer fits 64
    // bits and gets ".00". The literal -9007199254740993.0 is already rounded to ...992 as a
    // double, while the int64 case keeps its last digit.
    for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text);
}

TEST_F(TextForm, ArraysQuoteNestedStringsAndGuardCycles) {
    EXPECT_EQ(Text(Array({RValue(1.0), Str("a"), Array({RValue(2.0)})})), "[ 1,\"a\",[ 2 ] ]");
    EXPECT_EQ(Text(Array({})), "[  ]");

    // The same array twice is no cycle.
    RValue inner = Array({RValue(1.0)});
    // A guard that only remembered every array it had seen would wrongly report the second one; an
    // array counts as a cycle only while it is still being converted.
    EXPECT_EQ(Text(Array({inner, inner})), "[ [ 1 ],[ 1 ] ]");

    // An array that contains itself.
    RValue self = Array({RValue(1.0), RValue(0.0)});
    *self.arr->At(1) = self;
    // Only the slot that leads back is replaced by the warning, which is quoted like any nested
    // string. The slot is then overwritten to break the reference loop.
    EXPECT_EQ(Text(self), "[ 1,\"Warning: recursive array found\" ]");
    *self.arr->At(1) = RValue(0.0);
}

TEST_F(TextForm, StructsUseTheirToString) {
    RValue empty = Struct();
    EXPECT_EQ(Text(empty), "{  }");

    RValue s = Struct();
    s.obj->PutValue("x", RValue(1.0), 7);
    s.obj->PutValue("s", Str("t"), 7);
    // Members come in the order of the member map's slots.
    std::string expected = "{ ";
    bool first = true;
    for (const auto& e : *s.obj->members) {
        if (!first) expected += ", ";
        first = false;
        const std::string name = Variable_GetName(e.key);
        expected += name + (name == "x" ? " : 1" : " : \"t\"");
    }
    expected += " }";
    EXPECT_EQ(Text(s), expected);
    // The expected text is built from the same map that is printed, so a lost member would vanish
    // from both sides. This check catches that for x.
    EXPECT_NE(expected.find("x : 1"), std::string::npos);

    // A struct holding itself, and one with its own toString inside an array.
    RValue loop = Struct();
    loop.obj->PutValue("me", loop, 7);
    EXPECT_EQ(Text(loop), "{ me : \"Warning: recursive struct found\" }");
    RValue custom = Struct();
    custom.obj->PutValue("toString", Method(F_Custom), 7);
    // The struct's own toString hides the inherited one, and its result goes in unquoted, whereas
    // the plain string beside it is quoted.
    EXPECT_EQ(Text(Array({custom, Str("q")})), "[ custom,\"q\" ]");
}

// Arrays nested deeper than the limit raise a script error instead of running out of stack;
// up to the limit they convert, and the next conversion starts clean.
TEST_F(TextForm, NestingDeeperThanTheLimitIsAnError) {
    // Wraps an empty array depth times, giving depth + 1 arrays in all. TEXT_MAX_NESTING - 1
    // therefore lands exactly on the limit.
    auto nested = [](int32_t depth) {
        RValue v = Array({});
        for (int32_t i = 0; i < depth; ++i) v = Array({v});
        return v;
    };
    const std::string limit = Text(nested(TEXT_MAX_NESTING - 1));
    // The innermost array prints as "[  ]", four characters, and each one around it adds four
    // more.
    EXPECT_EQ(limit.size(), static_cast<size_t>(TEXT_MAX_NESTING) * 4);  // "[ " and " ]" per array
    // The first depth is one array too many; the second shows that very deep input also ends in
    // the error.
    for (int32_t depth : {TEXT_MAX_NESTING, 100000}) {
        EXPECT_NE(testsupport::ErrorOf([&] { Text(nested(depth)); }).find("nested more than 512 levels"),
                  std::string::npos)
            << depth;
    }
    EXPECT_EQ(Text(Array({Str("b")})), "[ \"b\" ]");
}

TEST_F(TextForm, ThrowingToStringLeavesTheGuardClean) {
    RValue bad = Struct();
    bad.obj->PutValue("toString", Method(F_Throws), 7);
    // The failing struct comes second, so the error strikes while the list is still being
    // converted.
    RValue list = Array({Str("a"), bad});
    EXPECT_THROW(Text(list), VXZSCException);
    // No quoting and no stale cycle marks carried into the next conversion.
    EXPECT_EQ(Text(Str("a")), "a");
    EXPECT_EQ(Text(Array({Str("b")})), "[ \"b\" ]");
}

TEST_F(TextForm, UnsetIsAnError) {
    RValue unset;
    try {
        Text(unset);
        ADD_FAILURE() << "no error";
    } catch (const VXZSCException& e) {
        EXPECT_STREQ(e.Message(), "STRING argument is unset");
    }
}

TEST_F(TextForm, MethodNames) {
    RValue anonymous = Method(F_Custom);
    RValue text;
    Method_ToString(text, anonymous.obj, nullptr, 0, nullptr);
    EXPECT_STREQ(text.AsCStringOrEmpty(), "function");
    // Through the text form, as the method's own toString.
    anonymous.obj->PutValue("toString", Method(Method_ToString), 6);
    // The object is now its own receiver: Method_ToString is found as its member and describes the
    // object holding it, not itself.
    EXPECT_EQ(Text(anonymous), "function");
    // Function_Clear below empties the whole table, so the rest runs only if nothing else has
    // filled it.
    if (Function_GetCount() != 0) return;  // the name lookup needs a table of our own
    Function_Add("text_test_custom", F_Custom, 0);
    // The same object now has a name, so the name is looked up by function when the text is made,
    // not stored at creation.
    Method_ToString(text, anonymous.obj, nullptr, 0, nullptr);
    EXPECT_STREQ(text.AsCStringOrEmpty(), "function text_test_custom");
    Function_Clear();
}

TEST_F(TextForm, AppendGrowsTheCallersBuffer) {
    char* start = nullptr;
    char* position = nullptr;
    int32_t capacity = 0;
    // Null pointers and capacity 0 are a valid start; the first append allocates the buffer.
    String_AppendText(&position, &start, &capacity, "abc");
    EXPECT_EQ(capacity, 5);  // need (4) + 1
    String_AppendText(&position, &start, &capacity, "de");
    EXPECT_EQ(capacity, 10);  // twice the old capacity
    RValue n(2.5);
    RValue_AppendString(&position, &start, &capacity, &n);
    // Five characters plus "2.50" plus the NUL is exactly 10 bytes, the current capacity.
    EXPECT_STREQ(start, "abcde2.50");
    // The position rests on the NUL, so the next append overwrites it.
    EXPECT_EQ(position - start, 9);
    MemFree(start);
}

TEST_F(TextForm, RepeatString) {
    struct Case {
        RValue count;
        RValue text;
        const char* result;
    } cases[] = {
        {RValue(3.0), Str("ab"), "ababab"}, {RValue(-1.0), Str("ab"), ""},  {RValue(0.0), Str("ab"), ""},
        {RValue(2.9), Str("x"), "xx"},      {RValue(2.0), RValue(5.0), ""},
    };
    for (Case& c : cases) {
        // The count operand is also the result. It is cut towards zero (2.9 repeats twice),
        // negative counts give "", and a text operand that is not a string gives "" instead of
        // being converted.
        RValue_RepeatString(&c.count, &c.text);
        EXPECT_EQ(c.count.Kind(), KIND_STRING);
        EXPECT_STREQ(c.count.AsCStringOrEmpty(), c.result);
    }
}

TEST_F(TextForm, StringRecordCopyNeverFreesTheKeptText) {
    SharedString* kept = SharedString::Create("kept");
    {
        RValue v;
        RValue_SetStringRecordCopy(&v, kept);
        // The value gets its own record but points at the same characters, and kept's reference
        // count is not raised.
        EXPECT_NE(v.str, kept);
        EXPECT_EQ(v.str->text, kept->text);
        EXPECT_STREQ(v.AsCString(), "kept");
        // A second holder makes two releases at the end of the scope; if either freed the
        // characters, the check on kept->text would read released memory.
        RValue copy = v;
    }
    EXPECT_STREQ(kept->text, "kept");
    EXPECT_EQ(kept->refCount, 1);
    kept->Release();
}

TEST_F(TextForm, TypedMemory) {
    uint8_t memory[16] = {};
    const double d = 2.5;
    const float f = -1.5f;
    const int32_t i = 7;
    const int64_t l = int64_t{1} << 40;
    RValue out;
    std::memcpy(memory, &d, 8);
    // The return value is the address just past what was read, so consecutive fields can be
    // walked.
    EXPECT_EQ(RValue_FromTypedMemory(&out, 0, memory), memory + 8);
    EXPECT_EQ(out.real, 2.5);
    std::memcpy(memory, &f, 4);
    EXPECT_EQ(RValue_FromTypedMemory(&out, 1, memory), memory + 4);
    EXPECT_EQ(out.real, -1.5);
    std::memcpy(memory, &i, 4);
    EXPECT_EQ(RValue_FromTypedMemory(&out, 2, memory), memory + 4);
    EXPECT_EQ(out.real, 7.0);
    // Reads the integer 7 still in memory from the previous step: any nonzero value must become
    // exactly 1.0.
    EXPECT_EQ(RValue_FromTypedMemory(&out, 4, memory), memory + 4);
    EXPECT_EQ(out.Kind(), KIND_BOOL);
    EXPECT_EQ(out.real, 1.0);
    std::memcpy(memory, &l, 8);
    EXPECT_EQ(RValue_FromTypedMemory(&out, 3, memory), memory + 8);
    EXPECT_EQ(out.real, 1099511627776.0);
    // An unknown type code yields undefined and leaves the address where it was.
    EXPECT_EQ(RValue_FromTypedMemory(&out, 9, memory), memory);
    EXPECT_EQ(out.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(RValue_FromTypedMemory(&out, 7, memory), memory);
    EXPECT_EQ(out.Kind(), KIND_UNDEFINED);
}

TEST(TextStrings, CStringRoutines) {
    EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
    // One null operand counts as empty, but the result is still a new block that must be freed;
    // only two nulls give null.
    char* a = String_Concat("ab", nullptr);
    char* b = String_Concat(nullptr, "cd");
    char* ab = String_Concat("ab", "cd");
    EXPECT_STREQ(a, "ab");
    EXPECT_STREQ(b, "cd");
    EXPECT_STREQ(ab, "abcd");
    MemFree(a);
    MemFree(b);
    MemFree(ab);
    EXPECT_EQ(MemStrDup(nullptr), nullptr);
    EXPECT_EQ(String_LengthBounded("abc", 2), 2);
    EXPECT_EQ(String_LengthBounded("abc", 10), 3);
    EXPECT_EQ(String_LengthBounded(nullptr, 10), 0);
    EXPECT_STREQ(String_Empty(), "");

    struct Case {
        int value, radix;
        const char* text;
    } cases[] = {{-255, 10, "-255"}, {255, 16, "ff"}, {-1, 16, "ffffffff"},
                 {5, 2, "101"},      {0, 10, "0"},    {INT32_MIN, 10, "-2147483648"},
                 {35, 36, "z"},      {7, 1, ""}};
    // The minus sign belongs to radix 10 only: in radix 16, -1 prints its 32 bits as unsigned. An
    // unusable radix such as 1 gives an empty string.
    for (const Case& c : cases) {
        // The longest possible result, 32 binary digits and a NUL, fits in 40 bytes.
        char buffer[40];
        EXPECT_STREQ(Int_ToString(c.value, buffer, c.radix), c.text);
    }
}

}  // namespace
