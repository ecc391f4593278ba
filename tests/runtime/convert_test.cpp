/*
 * Checks how script values turn into C++ numbers, booleans, strings, pointers, arrays, structs and
 * methods. Two families are set against each other: the Arg_ getters, whose errors name the
 * builtin and the argument position, and the general RValue_To conversions, whose errors name the
 * target type. They differ on leading blanks, on signs and on numbers outside the range. ErrorOf
 * runs a call and returns the text of the error it raises; with g_ErrorsCaptured set the same
 * calls return fallback values instead. Texts made from numbers live in scratch memory, which
 * TearDown resets.
 */
#include "runtime/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "runtime/array.h"
#include "runtime/crc32.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"

#include "support/script_errors.h"
#include "support/values.h"

using testsupport::Str;

using testsupport::ErrorOf;

namespace {


// Sets only the kind. A test whose conversion reads the payload fills that in afterwards, as with
// i32 below.
RValue Kind(uint32_t kind) {
    RValue v;
    v.kind = kind;
    return v;
}

RValue Object(VXObjectBase* object) {
    RValue v;
    v.obj = object;
    v.kind = KIND_OBJECT;
    return v;
}

// Errors become script exceptions once the variable-name table exists; the builtin name is
// the one every argument message carries.
class Convert : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedName = g_CurrentBuiltinName;
        g_CurrentBuiltinName = "test_builtin";
    }
    void TearDown() override {
        g_CurrentBuiltinName = m_savedName;
        // CapturedErrorsReturnTheFallbacks leaves this set. If it carried over, later errors would
        // not be raised and ErrorOf would have nothing to return.
        g_ErrorsCaptured = false;
        g_ErrorPending = false;
        Scratch_Reset();
    }

    testsupport::VariableTablesScope m_tables;  // errors become exceptions
    const char* m_savedName = nullptr;
};

TEST_F(Convert, ArgumentStringsMustStartLikeNumbers) {
    RValue twelve = Str("12"), padded = Str(" 12"), minus = Str("-3"), hex = Str("0x1F"), wide = Str("0xFFFFFFFFF");
    EXPECT_EQ(Arg_GetReal(&twelve, 0), 12.0);
    EXPECT_EQ(Arg_GetInt32(&twelve, 0), 12);
    EXPECT_EQ(Arg_GetInt64(&hex, 0), 31);
    // Nine hex digits need 36 bits, so this shows that the text is not parsed through a 32-bit
    // number.
    EXPECT_EQ(Arg_GetInt64(&wide, 0), 0xFFFFFFFFFll);
    EXPECT_EQ(ErrorOf([&] { Arg_GetReal(&padded, 0); }),
              "test_builtin argument 1 incorrect type (string) expecting a Number (VXGR)");
    EXPECT_EQ(RValue_ToReal(&padded), 12.0);  // the general conversion skips blanks

    // The float getter takes a leading minus, while the real and int32 getters refuse the same
    // text. A minus with no digit after it is refused by the float getter too.
    EXPECT_EQ(Arg_GetFloat(&minus, 0), -3.0f);
    EXPECT_EQ(ErrorOf([&] { Arg_GetReal(&minus, 0); }),
              "test_builtin argument 1 incorrect type (string) expecting a Number (VXGR)");
    RValue args[3] = {RValue(1.0), RValue(2.0), Str("-3")};
    // Index 2 is reported as argument 3, and the tag in brackets differs with the getter that
    // refused the value.
    EXPECT_EQ(ErrorOf([&] { Arg_GetInt32(args, 2); }),
              "test_builtin argument 3 incorrect type (string) expecting a Number (VXGI32)");
    RValue dash = Str("-");
    EXPECT_EQ(ErrorOf([&] { Arg_GetFloat(&dash, 0); }),
              "test_builtin argument 1 incorrect type (string) expecting a Number (VXGF)");
}

TEST_F(Convert, IntegerConversionsOfReals) {
    RValue big(4294967297.0), minusOne(-1.0), nan(std::nan("")), plusInf(HUGE_VAL), minusInf(-HUGE_VAL);
    // 4294967297 is 2^32 + 1. The argument getter keeps the low 32 bits, which gives 1; the
    // general conversion treats the number as out of range and gives INT32_MIN.
    EXPECT_EQ(Arg_GetInt32(&big, 0), 1);
    EXPECT_EQ(RValue_ToInt32(&big), INT32_MIN);
    // -1 wraps to 2^32 - 1 instead of being clamped to 0.
    EXPECT_EQ(Arg_GetUInt32(&minusOne, 0), 4294967295u);
    EXPECT_EQ(Arg_GetUInt32(&big, 0), 1u);
    // The general 64-bit conversion clamps infinities to the end they lie beyond and turns NaN
    // into 0. The 32-bit one gives INT32_MIN for NaN, so the two cannot be swapped freely.
    EXPECT_EQ(RValue_ToInt64(&minusInf), INT64_MIN);
    EXPECT_EQ(RValue_ToInt64(&plusInf), INT64_MAX);
    EXPECT_EQ(RValue_ToInt64(&nan), 0);
    EXPECT_EQ(RValue_ToInt32(&nan), INT32_MIN);
    RValue negative(-7.9), i32 = Kind(KIND_INT32), ref = Kind(KIND_REF);
    i32.i32 = -5;
    ref.i32 = 100003;
    // Fractions are cut toward zero: -7.9 gives -7, where rounding down would give -8.
    EXPECT_EQ(RValue_ToInt32(&negative), -7);
    EXPECT_EQ(Arg_GetInt64(&negative, 0), -7);
    EXPECT_EQ(RValue_ToInt64(&i32), -5);
    // A reference value carries its number in i32, and the real getter reads it from there.
    EXPECT_EQ(Arg_GetReal(&ref, 0), 100003.0);
    EXPECT_EQ(Arg_GetPtrOrNumber(&i32, 0), -5);
}

// The getters read a real inline and everything else through their general forms: a real read
// either way gives the same number, and a missing argument reads as undefined however often a
// caller wrote over the shared value.
TEST_F(Convert, NumberGettersReadRealsAsTheirGeneralForms) {
    // The list mixes ordinary values with both zeros, numbers just past the 32-bit ranges, one too
    // large for 64 bits, NaN and both infinities, where two ways of converting are most likely to
    // part.
    for (double d : {0.0, -0.0, -7.9, 0.5, 4294967297.0, -2147483649.0, 1e300, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        RValue v(d);
        v.kind |= 0x10000000u;  // bits above the kind, which the kind test masks off
        EXPECT_EQ(Arg_GetInt32(&v, 0), Arg_GetInt32Other(&v, 0)) << d;
        const float f = Arg_GetFloat(&v, 0), g = Arg_GetFloatOther(&v, 0);
        // NaN never equals itself, so two NaN results have to be accepted separately.
        EXPECT_TRUE(f == g || (std::isnan(f) && std::isnan(g))) << d;
        const double r = Arg_GetReal(&v, 0), q = Arg_GetRealOther(&v, 0);
        EXPECT_TRUE(r == q || (std::isnan(r) && std::isnan(q))) << d;
    }
    RValue minusSeven(-7.9), big(4294967297.0);
    EXPECT_EQ(Arg_GetInt32(&minusSeven, 0), -7);
    EXPECT_EQ(Arg_GetInt32(&big, 0), 1);

    RValue args[1] = {RValue(3.0)};
    // An argument that is present comes back as a pointer into the caller's array, not as a copy.
    EXPECT_EQ(Arg_OrUndefined(args, 1, 0), &args[0]);
    // A null array counts as having no arguments, even though the count says 1.
    EXPECT_EQ(Arg_OrUndefined(nullptr, 1, 0)->Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    RValue* missing = Arg_OrUndefined(args, 1, 1);
    *missing = RValue(5.0);
    // A negative index is missing as well. This call must also put undefined back over the 5.0
    // written just before.
    EXPECT_EQ(Arg_OrUndefined(args, 1, -1)->Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(ErrorOf([&] { Arg_GetReal(Arg_OrUndefined(args, 1, 2), 0); }),
              "test_builtin argument 1 incorrect type (undefined) expecting a Number (VXGR)");
}

// Truncation toward zero at the edges of each range: outside it, NaN and infinities give the
// lowest value of the range.
TEST(RealTruncation, EdgesOfTheRanges) {
    const double nan = std::nan("");
    struct Case32 {
        double in;
        int32_t out;
    };
    // The fraction goes first and the range is judged on what is left: 2147483647.9 still gives
    // INT32_MAX, and -2147483648.9 still fits as INT32_MIN. 2147483648.0 is the first whole number
    // outside.
    for (const Case32& c : std::initializer_list<Case32>{{-0.0, 0},
                                                         {-7.9, -7},
                                                         {2147483647.9, INT32_MAX},
                                                         {-2147483648.9, INT32_MIN},
                                                         {2147483648.0, INT32_MIN},
                                                         {-2147483649.0, INT32_MIN},
                                                         {HUGE_VAL, INT32_MIN},
                                                         {-HUGE_VAL, INT32_MIN},
                                                         {nan, INT32_MIN}})
        EXPECT_EQ(Real_TruncateToInt32(c.in), c.out) << c.in;
    struct Case64 {
        double in;
        int64_t out;
    };
    // Doubles near 1e18 lie 128 apart, so 1e18 + 0.5 is already 1e18 before the call.
    // 9223372036854774784 is the largest double below 2^63; the next one up is 2^63 itself and
    // falls outside. Positive infinity gives INT64_MIN here, whereas RValue_ToInt64 gives
    // INT64_MAX for it.
    for (const Case64& c : std::initializer_list<Case64>{{-0.0, 0},
                                                         {1e18 + 0.5, 1000000000000000000},
                                                         {-9223372036854775808.0, INT64_MIN},
                                                         {9223372036854774784.0, 9223372036854774784},
                                                         {9223372036854775808.0, INT64_MIN},
                                                         {-1e19, INT64_MIN},
                                                         {HUGE_VAL, INT64_MIN},
                                                         {nan, INT64_MIN}})
        EXPECT_EQ(Real_TruncateToInt64(c.in), c.out) << c.in;
}

TEST_F(Convert, StringParsing) {
    // The rows cover a binary prefix, a number after "ref", trailing letters that are ignored, and
    // a fraction. The last one is too big for int32 and clamps to INT32_MAX, whereas a real that
    // is too big gives INT32_MIN.
    struct Case {
        const char* text;
        double real;
        int32_t i32;
    } cases[] = {
        {"0b101", 5, 5},
        {"ref 7", 7, -1},
        {"12abc", 12, 12},
        {"-4.5", -4.5, -4},
        {"99999999999", 99999999999.0, INT32_MAX},
    };
    for (const Case& c : cases) {
        RValue v = Str(c.text);
        EXPECT_EQ(RValue_ToReal(&v), c.real) << c.text;
        // -1 marks a row that has no int32 expectation, so -1 cannot be used as an expected result
        // in this table.
        if (c.i32 != -1) {
            EXPECT_EQ(RValue_ToInt32(&v), c.i32) << c.text;
        }
    }
    RValue word = Str("abc"), empty = Str("");
    EXPECT_EQ(ErrorOf([&] { RValue_ToReal(&word); }), "unable to convert string \"abc\" to number");
    EXPECT_EQ(ErrorOf([&] { RValue_ToInt32(&word); }), "unable to convert string \"abc\" to integer");
    EXPECT_EQ(ErrorOf([&] { RValue_ToInt64(&word); }), "unable to convert string \"abc\" to int64");
    EXPECT_EQ(ErrorOf([&] { RValue_ToReal(&empty); }), "unable to convert string \"\" to number");
}

TEST_F(Convert, BoolFromStrings) {
    // The words match in either case. Numeric text is true only above one half: "0.7" is true and
    // "0.5" is false.
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{"TRUE", true}, {"False", false}, {"0.7", true}, {"0.5", false}, {"2", true}, {"0b1", true}};
    for (const Case& c : cases) {
        RValue v = Str(c.text);
        EXPECT_EQ(RValue_ToBool(&v), c.expected) << c.text;
    }
    // The whole word has to match, so "truely" is an error and is not taken as "true" with letters
    // after it.
    RValue word = Str("yes"), trueish = Str("truely");
    EXPECT_EQ(ErrorOf([&] { RValue_ToBool(&word); }), "unable to convert string \"yes\" to bool");
    EXPECT_EQ(ErrorOf([&] { RValue_ToBool(&trueish); }), "unable to convert string \"truely\" to bool");
}

TEST_F(Convert, GeneralConversionErrorsNameTheKind) {
    RValue undefined = Kind(KIND_UNDEFINED), unset, ptr, array;
    RValue_SetPointer(&ptr, &undefined);
    Array_Create(&array, 1);
    // The lambdas capture the values above by reference, so they have to run while this scope is
    // alive. The prefixes are not uniform: the 64-bit conversion says INT64 for an array and I64
    // for an unset value, and the rows pin each text exactly.
    struct Case {
        std::function<void()> convert;
        const char* message;
    } cases[] = {
        {[&] { RValue_ToReal(&undefined); }, "REAL argument incorrect type undefined"},
        {[&] { RValue_ToReal(&ptr); }, "REAL argument incorrect type ptr"},
        {[&] { RValue_ToReal(&array); }, "REAL argument incorrect type array"},
        {[&] { RValue_ToReal(&unset); }, "REAL argument is unset"},
        {[&] { RValue_ToInt32(&undefined); }, "I32 argument is undefined"},
        {[&] { RValue_ToInt32(&array); }, "I32 argument is array"},
        {[&] { RValue_ToInt64(&array); }, "INT64 argument is array"},
        {[&] { RValue_ToInt64(&unset); }, "I64 argument is unset"},
        {[&] { RValue_ToBool(&array); }, "bool argument is array"},
        {[&] { RValue_ToBool(&unset); }, "bool argument is unset"},
        {[&] { RValue_ToPtr(&undefined); }, "PTR argument is undefined"},
        {[&] { RValue_GetHashKey(&unset); }, "HASH argument is unset"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.convert), c.message);
    // This kind appears in the message by its number instead of a name.
    RValue vec = Kind(KIND_VEC3);
    EXPECT_EQ(ErrorOf([&] { RValue_ToBool(&vec); }), "bool argument incorrect type 4");
    EXPECT_EQ(ErrorOf([&] { RValue_ToInt32(&vec); }), "I32 argument incorrect type 4");
}

TEST_F(Convert, ArgumentKindChecksAndNumbering) {
    VXObjectBase plain;
    VXObjectBase instance;
    instance.objectKind = OBJECT_KIND_INSTANCE;
    RValue args[2] = {RValue(1.0), Str("true")};
    RValue inst = Object(&instance), st = Object(&plain);

    // Type messages count from 1, the array and method messages from 0.
    EXPECT_EQ(ErrorOf([&] { Arg_GetArray(args, 0, false); }), "test_builtin :: argument 0 is not an array");
    EXPECT_EQ(ErrorOf([&] { Arg_GetMethod(args, 1, nullptr, nullptr); }),
              "test_builtin :: argument 1 is neither a method or a function");
    // The boolean getter refuses the string "true", although RValue_ToBool accepts the word.
    EXPECT_EQ(ErrorOf([&] { Arg_GetBool(args, 1); }),
              "test_builtin argument 2 incorrect type (string) expecting a Boolean (VXGB)");
    // An instance is an object too, but the struct getter turns it away by its objectKind and
    // takes the plain object below.
    EXPECT_EQ(ErrorOf([&] { Arg_GetStruct(&inst, 0); }),
              "test_builtin argument 1 incorrect type (struct) needs to be a struct");
    EXPECT_EQ(Arg_GetStruct(&st, 0), &plain);
    EXPECT_EQ(ErrorOf([&] { Arg_GetPointer(args, 0); }),
              "test_builtin argument 1 incorrect type (number) expecting a Pointer");

    RValue array;
    RefDynamicArrayOfRValue* made = Array_Create(&array, 2);
    // The last argument of Arg_GetArray tells whether the caller means to write: an immutable
    // array is handed out for reading and refused for writing.
    made->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    EXPECT_EQ(Arg_GetArray(&array, 0, false), made);
    EXPECT_EQ(ErrorOf([&] { Arg_GetArray(&array, 0, true); }),
              "test_builtin :: argument 0 cannot be an immutable array");

    // Booleans of the other kinds.
    RValue half(0.5), yes(true), undefined = Kind(KIND_UNDEFINED), i64(int64_t{-2});
    // One half is not enough for true, and neither is int64 -2, so the rule is not "anything but
    // zero". Undefined is false without an error, and a struct is true.
    EXPECT_FALSE(Arg_GetBool(&half, 0));
    EXPECT_TRUE(Arg_GetBool(&yes, 0));
    EXPECT_FALSE(Arg_GetBool(&undefined, 0));
    EXPECT_FALSE(Arg_GetBool(&i64, 0));
    EXPECT_TRUE(Arg_GetBool(&st, 0));
}

TEST_F(Convert, CapturedErrorsReturnTheFallbacks) {
    // With errors captured nothing is thrown: the call marks an error as pending and returns a
    // value the caller has to be ready for.
    g_ErrorsCaptured = true;
    RValue word = Str("word"), vec = Kind(KIND_VEC4);
    EXPECT_EQ(Arg_GetReal(&word, 0), 0.0);
    EXPECT_EQ(Arg_GetInt64(&word, 0), 0);
    EXPECT_FALSE(Arg_GetBool(&word, 0));
    EXPECT_STREQ(Arg_GetString(&vec, 0), "");
    // The fallback here is -1, not 0 as for the other number getters.
    EXPECT_EQ(Arg_GetPtrOrNumber(&word, 0), -1);
    EXPECT_EQ(Arg_GetStruct(&word, 0), nullptr);
    EXPECT_EQ(Arg_GetArray(&word, 0, false), nullptr);
    EXPECT_EQ(Arg_GetMethod(&word, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(RValue_ToInt32(&word), 0);
    // The pending flag is what tells a fallback apart from a real 0, false or null.
    EXPECT_TRUE(g_ErrorPending);
}

TEST_F(Convert, HashKeys) {
    RValue real(3.9), text = Str("abc"), undefined = Kind(KIND_UNDEFINED), i32 = Kind(KIND_INT32), array;
    i32.i32 = -2;
    RefDynamicArrayOfRValue* made = Array_Create(&array, 3);
    // A real is cut to its whole part before it becomes a key, so 3.9 gives 3.
    EXPECT_EQ(RValue_GetHashKey(&real), 3u);
    EXPECT_EQ(RValue_GetHashKey(&text), CRC32_String("abc"));
    EXPECT_EQ(RValue_GetHashKey(&undefined), 1u);
    EXPECT_EQ(RValue_GetHashKey(&i32), 0xFFFFFFFEu);
    // An array is keyed by the low 32 bits of the address of its element storage, not by its
    // contents. Two arrays with equal elements therefore have different storage behind their keys.
    EXPECT_EQ(RValue_GetHashKey(&array), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(made->elements)));
}

TEST_F(Convert, ArgumentTextsLiveInScratchUntilTheFrameEnds) {
    RValue twelve(12.0), text = Str("kept");
    EXPECT_EQ(Arg_GetString(&text, 0), text.str->text);  // a string's own text, not a copy
    const char* made = Arg_GetString(&twelve, 0);
    ASSERT_STREQ(made, "12");
    // Plenty more scratch memory in the same frame, well past the first block.
    char* last = nullptr;
    // 200 pieces of 1000 bytes make 200000 bytes. The text made before them has to survive, so
    // scratch memory may add blocks but must not move what it has handed out.
    for (int i = 0; i < 200; ++i) {
        last = static_cast<char*>(Scratch_Alloc(1000));
        std::memset(last, 'x', 1000);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(last) % 8, 0u);
    }
    EXPECT_STREQ(made, "12");
    Scratch_Reset();
    // The next frame gets memory again, and the base block has grown to the frame's need.
    char* first = static_cast<char*>(Scratch_Alloc(1000));
    // Pieces exactly 1000 bytes apart show that all 40 come from one block; this works because
    // 1000 is a multiple of the 8-byte alignment.
    for (int i = 1; i < 40; ++i) EXPECT_EQ(static_cast<char*>(Scratch_Alloc(1000)), first + 1000 * i);
}

void F_Target(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = 1.0;
}

TEST_F(Convert, MethodArgumentsFromFunctionNumbers) {
    // The table is emptied first so that the function added next gets number 0, the number the
    // argument below carries.
    Function_Clear();
    Function_Add("target", F_Target, 0);
    RValue number(0.0);
    RValue* method = Arg_GetMethod(&number, 0, nullptr, nullptr);
    ASSERT_NE(method, nullptr);
    // The number is wrapped in a new method value, so the result cannot be the argument itself.
    EXPECT_NE(method, &number);
    ASSERT_EQ(method->Kind(), KIND_OBJECT);
    EXPECT_EQ(method->obj->objectKind, OBJECT_KIND_METHOD);
    // A method value is passed through unchanged.
    RValue again = *method;
    EXPECT_EQ(Arg_GetMethod(&again, 0, nullptr, nullptr), &again);
    // One function is registered, so number 1 is the first one past the end of the table.
    RValue past(1.0);
    EXPECT_EQ(ErrorOf([&] { Arg_GetMethod(&past, 0, nullptr, nullptr); }),
              "test_builtin :: argument 0 is neither a method or a function");
    // Leaves no entry behind for tests that number functions from an empty table.
    Function_Clear();
}

}  // namespace
