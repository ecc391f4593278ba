/*
 * Checks the arithmetic and comparison operators of RValue, together with the string parsers, the
 * type error report and StringBuilder, mostly by running tables of cases. Small builder functions
 * make operands of a chosen kind, and Describe turns a result into text so that kind and payload
 * are compared in one step. ErrorOf gives the message of a raised error, or an empty string when
 * nothing was raised. The fixture turns errors into script exceptions and restores the global
 * epsilon and error flags after each test. In the two large tables an error row runs twice: once
 * raising, to check the message, and once captured, to check the value that remains.
 */
#include "runtime/operators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"

#include "support/script_errors.h"
#include "support/values.h"

using testsupport::Str;
using testsupport::OfKind;

using testsupport::ErrorOf;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

RValue Real(double x) {
    return RValue(x);
}
// The constructor supplies the kind, then the payload is overwritten directly, so Bool(1.9) holds
// 1.9 and is not reduced to 1. The truncation cases, such as Bool(1.9) against Int32(1), depend on
// this.
RValue Bool(double payload) {
    RValue v(true);
    v.real = payload;  // bools may carry any double after arithmetic
    return v;
}
RValue Int32(int32_t x) {
    RValue v;
    // The 32-bit store that follows does not fill a 64-bit payload, so the payload is cleared
    // first and the remaining bytes have a known value.
    v.bits = 0;
    v.i32 = x;
    v.kind = KIND_INT32;
    return v;
}
RValue Int64(int64_t x) {
    return RValue(x);
}
// Writes the payload through i64, so a ref can carry more than 32 bits. The comparison of (1 <<
// 32) | 3 with 3 needs this: their low halves are equal and only the full width tells them apart.
RValue Ref(int64_t payload) {
    RValue v;
    v.i64 = payload;
    v.kind = KIND_REF;
    return v;
}
RValue Ptr(void* p) {
    RValue v;
    RValue_SetPointer(&v, p);
    return v;
}
RValue Undefined() {
    return OfKind(KIND_UNDEFINED);
}
// A default-built value is unset, which differs from undefined: comparing it with a number reports
// an error, while undefined against a number quietly gives -2.
RValue Unset() {
    return RValue();
}
// Each call creates a new array. Arrays are compared by identity, so two results of Array1(1) are
// unequal; a test that needs equal arrays must reuse one value.
RValue Array1(double element) {
    RValue v;
    *Array_Create(&v, 1)->At(0) = element;
    return v;
}
// Each call creates a separate object, so two results differ by address even though neither has
// been given any content.
RValue Struct() {
    RValue v;
    Struct_New(&v);
    return v;
}

// "kind payload", for comparing results by kind and value at once.
std::string Describe(const RValue& v) {
    char buffer[128];
    switch (v.Kind()) {
        case KIND_REAL:
            // Seventeen significant digits distinguish any two finite doubles, so a nearly right
            // result does not pass, while exact values stay short: 3.5 prints as "real 3.5".
            std::snprintf(buffer, sizeof buffer, "real %.17g", v.real);
            break;
        case KIND_BOOL:
            std::snprintf(buffer, sizeof buffer, "bool %.17g", v.real);
            break;
        case KIND_INT32:
            std::snprintf(buffer, sizeof buffer, "int32 %d", v.i32);
            break;
        case KIND_INT64:
            std::snprintf(buffer, sizeof buffer, "int64 %" PRId64, v.i64);
            break;
        case KIND_STRING:
            // A missing record and a record without text print alike, but differently from an
            // empty string, which prints as a pair of quotes. Tests use this to tell null text
            // from "".
            if (!v.str || !v.str->text) return "string (no text)";
            return std::string("string \"") + v.str->text + "\"";
        case KIND_UNDEFINED:
            return "undefined";
        default:
            // Kinds without a case above show no payload. An unchanged pointer therefore prints as
            // "kind 3", and a check on it covers the kind but not the address.
            std::snprintf(buffer, sizeof buffer, "kind %u", v.Kind());
            break;
    }
    return buffer;
}

// Errors become script exceptions once the variable-name table exists.
class Operators : public ::testing::Test {
protected:
    void SetUp() override {
        // One test changes the global epsilon, so the value found at the start is kept for
        // TearDown to put back.
        m_savedEpsilon = g_MathEpsilon;
    }
    // GoogleTest calls this even after a fatal assertion in the test body. The flags are reset
    // here as well because an exception passing through ReportsWhenCaptured would skip the reset
    // at its end.
    void TearDown() override {
        g_MathEpsilon = m_savedEpsilon;
        g_ErrorsCaptured = false;
        g_ErrorPending = false;
    }

    // Runs f with errors captured: the report returns instead of raising.
    static bool ReportsWhenCaptured(const std::function<void()>& f) {
        // While this flag is set, a report marks g_ErrorPending and returns to the operator, which
        // then runs to its end. That lets callers look at the value an operator leaves after an
        // error. The pending flag is cleared first so that an earlier report is not counted.
        g_ErrorsCaptured = true;
        g_ErrorPending = false;
        f();
        // Read before the flags are cleared, since the clearing below would lose the answer.
        const bool reported = g_ErrorPending;
        g_ErrorsCaptured = false;
        g_ErrorPending = false;
        return reported;
    }

    // As a member it exists from before SetUp until after TearDown, so the whole test body runs
    // with errors raised as exceptions.
    testsupport::VariableTablesScope m_tables;  // errors become exceptions
    double m_savedEpsilon = 0.0;
};

// ---- RValue_Compare --------------------------------------------------------------------------

struct CompareCase {
    const char* name;
    RValue left;
    RValue right;
    // Passed on as the last argument of RValue_Compare. It decides what unreadable text does:
    // Real(1) against "abc" gives 1 without a report when this is false, and reports a conversion
    // error when it is true.
    bool ordering;
    // Besides -1, 0 and 1 there is -2, for undefined against a number or a struct. It means
    // unequal with no order.
    int32_t expected;             // the result, also when a reported error returns
    const char* error = nullptr;  // the report, when there is one
};

TEST_F(Operators, CompareEveryKindPair) {
    RValue array = Array1(1);
    // Addresses change from run to run, so the two structs are sorted by address before the cases
    // refer to them as low and high.
    RValue a = Struct(), b = Struct();
    const bool aLower = reinterpret_cast<uintptr_t>(a.obj) < reinterpret_cast<uintptr_t>(b.obj);
    RValue low = aLower ? a : b, high = aLower ? b : a;
    RValue noText = OfKind(KIND_STRING);  // a string value with no record
    // A string value whose text is null. The cases expect it to equal both "" and a value with no
    // record, but to give 1 against "x" whichever side it is on, so missing text has no consistent
    // order against other text.
    RValue nullText;
    RValue_InitString(&nullText, nullptr);
    int x = 0, y = 0;
    void* lowPtr = &x < &y ? &x : &y;
    void* highPtr = &x < &y ? &y : &x;
    // An array kind with no array behind it. The cases expect it to equal undefined, yet not to
    // equal itself.
    RValue nullArray = OfKind(KIND_ARRAY);

    // Rows sit close to limits. 1.000009 and 1.00002 lie on either side of the default epsilon
    // around 1. 16777217, which is 2^24 + 1, has no single-precision form and rounds to 16777216,
    // so it equals that real as an int32 but not as an int64, which is compared in double
    // precision. The text "4294967297" is 2^32 + 1 and keeps just its low 32 bits against an
    // int32, giving 1. Swapped pairs appear as separate rows because the result is not always
    // mirrored: array with undefined gives 1 both ways.
    const std::vector<CompareCase> cases = {
        // reals and bools
        {"real < real", Real(1), Real(2), true, -1},
        {"real within epsilon", Real(1), Real(1.000009), false, 0},
        {"real beyond epsilon", Real(1), Real(1.00002), false, -1},
        {"bool with real", Bool(1), Real(1), false, 0},
        {"real with bool", Real(0.5), Bool(0), true, 1},
        {"inf with inf", Real(kInf), Real(kInf), false, 0},
        {"-inf with -inf", Real(-kInf), Real(-kInf), false, 0},
        {"inf with -inf", Real(kInf), Real(-kInf), true, 1},
        {"NaN with itself", Real(kNaN), Real(kNaN), false, 1},
        {"NaN with number", Real(kNaN), Real(-5), true, 1},
        {"real with int64", Real(3.5), Int64(3), true, 1},
        {"int64 with real", Int64(3), Real(3.000001), false, 0},
        {"int64 with real, double rounding", Int64((1 << 24) + 1), Real(1 << 24), false, 1},
        // single precision against int32 and ref
        {"real with int32, single precision", Real(1 << 24), Int32((1 << 24) + 1), false, 0},
        {"int32 with real, single precision", Int32((1 << 24) + 1), Real(1 << 24), false, 0},
        {"real with int32", Real(0.5), Int32(1), true, -1},
        {"real with ref", Real(3), Ref(3), false, 0},
        {"int32 with NaN", Int32(0), Real(kNaN), false, 1},
        // bools against integers truncate the bool
        {"bool with int32", Bool(1.9), Int32(1), false, 0},
        {"int32 with bool", Int32(2), Bool(1), true, 1},
        {"bool with int64", Bool(1.5), Int64(1), false, 0},
        {"int64 with bool", Int64(0), Bool(0.7), false, 0},
        // integers
        {"int32 with int32", Int32(3), Int32(4), true, -1},
        {"int32 wide apart", Int32(INT32_MIN), Int32(INT32_MAX), true, -1},
        {"ref with ref, 64-bit payloads", Ref((int64_t{1} << 32) | 3), Ref(3), false, 1},
        {"int32 with int64, sign-extended", Int32(-1), Int64(4294967295), true, -1},
        {"ref with int64", Ref(7), Int64(7), false, 0},
        {"int64 with int32", Int64(5), Int32(5), false, 0},
        {"int64 with int64, beyond double", Int64(INT64_MAX), Int64(INT64_MAX - 1), true, 1},
        // strings against numbers
        {"real with number text", Real(1), Str("1"), false, 0},
        {"real with other text, equality", Real(1), Str("abc"), false, 1},
        {"real with other text, ordering", Real(1), Str("abc"), true, 1, "unable to convert string \"abc\" to float"},
        {"real with missing text", Real(0), noText, true, 1, "unable to convert string \"\" to float"},
        {"number text with real", Str("2.5"), Real(2.5), false, 0},
        {"binary text with int32", Str("0b101"), Int32(5), false, 0},
        {"wide text with int32 truncates", Str("4294967297"), Int32(1), false, 0},
        {"int32 with text", Int32(7), Str("8"), true, -1},
        {"int32 with other text", Int32(7), Str("x"), true, 1, "unable to convert string \"x\" to int64"},
        {"int32 with real text reads an integer", Int32(2), Str("2.9"), false, 0},
        {"text with int64, beyond double", Str("9007199254740993"), Int64(9007199254740993), false, 0},
        {"int64 with text", Int64(1), Str("2"), true, -1},
        {"int64 with other text", Int64(1), Str("?"), false, 1},
        {"bool text with bool", Str("TRUE"), Bool(1), false, 0},
        {"number text with bool", Str("0.4"), Bool(0), false, 0},
        {"other text with bool", Str("maybe"), Bool(1), true, 1, "unable to convert string \"maybe\" to bool"},
        {"bool with bool text", Bool(0), Str("true"), true, -1},
        // strings with strings: unsigned bytes
        {"text before text", Str("abc"), Str("abd"), true, -1},
        {"text after text", Str("b"), Str("a"), true, 1},
        {"high byte after ascii", Str("\xC3\xA9"), Str("z"), true, 1},
        {"prefix first", Str("ab"), Str("abc"), true, -1},
        {"equal texts", Str("same"), Str("same"), false, 0},
        {"no text with empty", nullText, Str(""), false, 0},
        {"no text with no record", nullText, noText, false, 0},
        {"no text with text", nullText, Str("x"), true, 1},
        {"text with no text", Str("x"), nullText, true, 1},
        // arrays
        {"array with itself", array, array, false, 0},
        {"arrays with equal content", array, Array1(1), false, 1},
        {"null arrays", nullArray, nullArray, false, 1},
        {"array with undefined", array, Undefined(), false, 1},
        {"undefined with array", Undefined(), array, false, 1},
        {"null array with undefined", nullArray, Undefined(), false, 0},
        {"array with real, equality", array, Real(1), false, 1},
        {"array with real, ordering", array, Real(1), true, 1, "Illegal array use"},
        {"struct with array, ordering", a, array, true, 1, "Illegal array use"},
        {"array with text", array, Str("x"), true, 1},
        // objects and pointers by address: the lower one orders after
        {"struct with itself", a, a, false, 0},
        {"lower struct with higher", low, high, true, 1},
        {"higher struct with lower", high, low, true, -1},
        {"same pointer", Ptr(lowPtr), Ptr(lowPtr), false, 0},
        {"lower pointer with higher", Ptr(lowPtr), Ptr(highPtr), true, 1},
        // undefined
        {"undefined with undefined", Undefined(), Undefined(), false, 0},
        {"undefined with real", Undefined(), Real(0), false, -2},
        {"undefined with struct", Undefined(), a, true, -2},
        {"bool with undefined", Bool(0), Undefined(), true, -2},
        {"ref with undefined", Ref(1), Undefined(), false, -2},
        // unset
        {"unset with real", Unset(), Real(1), false, 0, "Cannot compare unset variables"},
        {"array with unset", array, Unset(), true, 0, "Cannot compare unset variables"},
        {"unset with unset", Unset(), Unset(), false, 0, "Cannot compare unset variables"},
        // every other pair
        {"real with pointer", Real(1), Ptr(nullptr), false, -1},
        {"real with null", Real(1), OfKind(KIND_NULL), true, -1},
        {"pointer with real", Ptr(nullptr), Real(1), false, 1},
        {"int32 with ref", Int32(3), Ref(3), false, 1},
        {"ref with int32", Ref(3), Int32(3), false, 1},
        {"null with null", OfKind(KIND_NULL), OfKind(KIND_NULL), false, 1},
        {"text with undefined", Str(""), Undefined(), false, 1},
        {"undefined with text", Undefined(), Str(""), false, 1},
        {"unset with text", Unset(), Str("x"), false, 1},
        {"int64 with pointer", Int64(0), Ptr(nullptr), false, 1},
        {"pointer with undefined", Ptr(nullptr), Undefined(), false, 1},
    };

    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 99, so a call that ends without assigning a result cannot pass by
        // accident.
        int32_t result = 99;
        // Rows without an error must give an empty message, so an unexpected report fails the row
        // too.
        EXPECT_EQ(ErrorOf([&] { result = RValue_Compare(&c.left, &c.right, g_MathEpsilon, c.ordering); }),
                  c.error ? c.error : "");
        // When the first call raises, nothing is assigned and result is still 99. The captured run
        // lets the comparison return, which supplies the value checked below.
        if (c.error) {
            EXPECT_TRUE(
                ReportsWhenCaptured([&] { result = RValue_Compare(&c.left, &c.right, g_MathEpsilon, c.ordering); }));
        }
        EXPECT_EQ(result, c.expected);
    }
}

// Undefined against a number compares as -2, which makes == and all four ordering operators false
// and leaves != true. Code cannot assume that !(a < b) implies a >= b.
TEST_F(Operators, ComparisonOperatorsMapTheResult) {
    const RValue undefined = Undefined();
    EXPECT_FALSE(undefined == 0);
    EXPECT_TRUE(undefined != 0);
    EXPECT_FALSE(undefined < 0);
    EXPECT_FALSE(undefined <= 0);
    EXPECT_FALSE(undefined > 0);
    EXPECT_FALSE(undefined >= 0);
    EXPECT_FALSE(undefined >= Real(0));
    EXPECT_TRUE(undefined == Undefined());

    EXPECT_TRUE(Real(1) == Str("1"));
    // Equality treats unreadable text as simply different, whereas the same pair under < raises.
    // Unset raises even under ==.
    EXPECT_FALSE(Real(1) == Str("abc"));
    EXPECT_EQ(ErrorOf([] { (void)(Real(1) < Str("abc")); }), "unable to convert string \"abc\" to float");
    EXPECT_EQ(ErrorOf([] { (void)(Unset() == 1); }), "Cannot compare unset variables");

    // An int64 right operand stays an int64; an int or a double becomes a real.
    const RValue big = Int64((int64_t{1} << 53) + 1);
    // 2^53 + 1 is the first positive whole number a double cannot hold. Converted to double it
    // would round to 2^53 and the two would look equal, so this fails if the int64 operand is ever
    // widened to a real.
    EXPECT_FALSE(big == int64_t{int64_t{1} << 53});
    EXPECT_TRUE(big != int64_t{int64_t{1} << 53});
    // An int32 meets a real in single precision, where 16777217 rounds to 16777216. The int64
    // comparison above has no such loss.
    EXPECT_TRUE(Int32((1 << 24) + 1) == double(1 << 24));
    EXPECT_TRUE(Int32(3) == 3);
    EXPECT_FALSE(Int32(3) != 3);

    EXPECT_TRUE(Real(1) <= 1);
    // The difference of 0.000009 is within epsilon, so the values count as equal and <= holds
    // although the left one is larger.
    EXPECT_TRUE(Real(1.000009) <= 1);
    EXPECT_FALSE(Real(0.999995) < 1);  // within epsilon: equal
    EXPECT_TRUE(Real(2) > 1);
    EXPECT_TRUE(Real(2) > 1.5);
    EXPECT_TRUE(Real(2) > Real(1.99));
    EXPECT_TRUE(Real(2) >= Real(2.000001));
    EXPECT_TRUE(Real(1) >= 1);
    EXPECT_TRUE(Real(1) < Real(2));
    EXPECT_TRUE(Real(kInf) == Real(kInf));
    // NaN against itself compares as 1, so == is false and != is true without a special case in
    // the test.
    EXPECT_FALSE(Real(kNaN) == Real(kNaN));
    EXPECT_TRUE(Real(kNaN) != Real(kNaN));

    RValue array = Array1(1);
    EXPECT_FALSE(array == Array1(1));
    EXPECT_TRUE(array == array);
}

// The operators take no tolerance argument and use the global, so a new value affects the next
// comparison. With 0.1, 1 and 1.05 differ by 0.05 and are equal, which also makes < false; 1 and
// 1.2 differ by 0.2 and are still ordered. The int32 rows show that mixed pairs use the same
// tolerance.
TEST_F(Operators, EpsilonIsTheProcessWideTolerance) {
    EXPECT_FALSE(Real(1) == 1.05);
    EXPECT_FALSE(Int32(1) == 1.05);
    g_MathEpsilon = 0.1;
    EXPECT_TRUE(Real(1) == 1.05);
    EXPECT_TRUE(Int32(1) == 1.05);
    EXPECT_FALSE(Real(1) < Real(1.05));
    EXPECT_TRUE(Real(1) < Real(1.2));
}

// ---- compound operators ----------------------------------------------------------------------

struct ArithmeticCase {
    const char* name;
    RValue left;
    char op;  // + - * /
    RValue right;
    const char* expected;                 // Describe() of the result, or "error: <message>"
    const char* afterCaptured = nullptr;  // the left value after a captured error; null: unchanged
};

// The operation changes the by-value parameter and returns it. The row's own operand stays as it
// was, ready for the second run and for the comparison with an unchanged left value.
RValue Apply(RValue left, char op, const RValue& right) {
    switch (op) {
        case '+':
            left += right;
            break;
        case '-':
            left -= right;
            break;
        case '*':
            left *= right;
            break;
        case '/':
            left /= right;
            break;
        // A mistyped operator in a row fails the test here; otherwise the untouched left value
        // might be mistaken for a result.
        default:
            ADD_FAILURE() << "unknown operator " << op;
    }
    return left;
}

// The left kind decides most outcomes. A bool stays a bool even with payload 3. Text on the left
// joins under + but is read as a number under - and /. Integers stay integers with each other, yet
// become real when multiplied or divided by a bool.
TEST_F(Operators, CompoundOperatorsForEveryKindPair) {
    // Some rows worked out: 65536 * 65536 is 2^32, whose low 32 bits are 0, so the int32 product
    // is 0. Int32(3) + Bool(1.9) cuts the bool to 1 and gives 4. Dividing by an integer zero
    // reports an error, while a real or bool zero gives an infinity. After a captured error the
    // left value can still have changed: "x" - 2 leaves real -2, because the unreadable text
    // counts as 0.
    const std::vector<ArithmeticCase> cases = {
        // real and bool on the left: a real result, the kind kept
        {"real + real", Real(1.5), '+', Real(2), "real 3.5"},
        {"real + number text", Real(1), '+', Str("2"), "real 3"},
        {"real + int32", Real(1), '+', Int32(2), "real 3"},
        {"real + int64", Real(1), '+', Int64(2), "real 3"},
        {"bool + real", Bool(1), '+', Real(2), "bool 3"},
        {"bool - int64", Bool(1), '-', Int64(3), "bool -2"},
        {"real * int32", Real(2), '*', Int32(3), "real 6"},
        {"real / real zero", Real(1), '/', Real(0), "real inf"},
        {"real / int32 zero", Real(-1), '/', Int32(0), "real -inf"},
        {"real / pointer", Real(1), '/', Ptr(nullptr), "error: invalid type for /= lhs=1 (type=0), rhs=null (type=3)"},
        {"real + other text", Real(1), '+', Str("abc"), "error: unable to convert string \"abc\" to number", "real 1"},
        // numbers times strings repeat the string
        {"real * text", Real(3), '*', Str("ab"), "string \"ababab\""},
        {"real fraction * text", Real(2.9), '*', Str("ab"), "string \"abab\""},
        {"zero * text", Real(0), '*', Str("ab"), "string \"\""},
        {"negative * text", Real(-2), '*', Str("ab"), "string \"\""},
        {"bool * text", Bool(1), '*', Str("ab"), "string \"ab\""},
        {"int32 * text", Int32(2), '*', Str("ab"), "string \"abab\""},
        {"int64 * text", Int64(2), '*', Str("x"), "string \"xx\""},
        // strings on the left
        {"text + text", Str("ab"), '+', Str("cd"), "string \"abcd\""},
        {"text + empty", Str("ab"), '+', Str(""), "string \"ab\""},
        {"text + number", Str("2"), '+', Real(1), "error: unable to add a number to string"},
        {"text + undefined", Str("2"), '+', Undefined(), "error: unable to add a number to string"},
        {"text - number", Str("5"), '-', Real(2), "real 3"},
        {"text / int32", Str("9"), '/', Int32(2), "real 4.5"},
        {"other text - number", Str("x"), '-', Real(2), "error: unable to convert string \"x\" to number", "real -2"},
        {"text * number", Str("ab"), '*', Real(3), "error: invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"},
        {"text * text", Str("ab"), '*', Str("cd"), "error: invalid type for *= lhs=ab (type=1), rhs=cd (type=1)"},
        // int32 on the left
        {"int32 + real", Int32(7), '+', Real(0.5), "real 7.5"},
        {"int32 / real", Int32(7), '/', Real(2.0), "real 3.5"},
        {"int32 + int32 wraps", Int32(INT32_MAX), '+', Int32(1), "int32 -2147483648"},
        {"int32 - int32 wraps", Int32(INT32_MIN), '-', Int32(1), "int32 2147483647"},
        {"int32 * int32 wraps", Int32(65536), '*', Int32(65536), "int32 0"},
        {"int32 / int32", Int32(7), '/', Int32(2), "int32 3"},
        {"int32 / int32 toward zero", Int32(-7), '/', Int32(2), "int32 -3"},
        {"lowest int32 / -1", Int32(INT32_MIN), '/', Int32(-1), "int32 -2147483648"},
        {"int32 / int32 zero", Int32(7), '/', Int32(0), "error: divide by zero"},
        {"int32 -1 * int64", Int32(-1), '*', Int64(int64_t{1} << 32), "int64 -4294967296"},
        {"int32 -1 / int64", Int32(-1), '/', Int64(1), "int64 -1"},
        {"int32 + int64", Int32(-1), '+', Int64(int64_t{1} << 32), "int64 4294967295"},
        {"int32 - int64", Int32(1), '-', Int64(3), "int64 -2"},
        {"int32 / int64 zero", Int32(7), '/', Int64(0), "error: divide by zero"},
        {"int32 + bool", Int32(3), '+', Bool(1.9), "int32 4"},
        {"int32 + number text", Int32(3), '+', Str("4"), "int32 7"},
        {"int32 - ref", Int32(3), '-', Ref(1), "int32 2"},
        {"int32 * bool", Int32(3), '*', Bool(1), "real 3"},
        {"int32 / bool zero", Int32(1), '/', Bool(0), "real inf"},
        {"int32 + undefined", Int32(1), '+', Undefined(), "error: I32 argument is undefined", "int32 1"},
        // int64 on the left
        {"int64 + real", Int64(3), '+', Real(0.5), "real 3.5"},
        {"int64 / real", Int64(7), '/', Real(2), "real 3.5"},
        {"int64 * int32", Int64(3), '*', Int32(-1), "int64 -3"},
        {"lowest int64 / int32 -1", Int64(INT64_MIN), '/', Int32(-1), "int64 -9223372036854775808"},
        {"int64 / int32 zero", Int64(7), '/', Int32(0), "error: divide by zero"},
        {"int64 / int64", Int64(-10), '/', Int64(4), "int64 -2"},
        {"int64 + int64 wraps", Int64(INT64_MAX), '+', Int64(1), "int64 -9223372036854775808"},
        {"int64 / int64 zero", Int64(1), '/', Int64(0), "error: divide by zero"},
        {"int64 + pointer", Int64(3), '+', Ptr(reinterpret_cast<void*>(16)), "int64 19"},
        {"int64 - pointer", Int64(3), '-', Ptr(reinterpret_cast<void*>(16)), "int64 -13"},
        {"int64 * pointer", Int64(3), '*', Ptr(nullptr), "error: REAL argument incorrect type ptr", "real 0"},
        {"int64 / pointer", Int64(3), '/', Ptr(nullptr),
         "error: invalid type for /= lhs=3 (type=10), rhs=null (type=3)"},
        {"int64 - bool", Int64(5), '-', Bool(1), "int64 4"},
        {"int64 + number text", Int64(5), '+', Str("0b11"), "int64 8"},
        {"int64 * bool", Int64(3), '*', Bool(1), "real 3"},
        {"int64 / bool zero", Int64(-3), '/', Bool(0), "real -inf"},
        // kinds that take no arithmetic
        {"undefined + number", Undefined(), '+', Real(1),
         "error: invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
        {"pointer * number", Ptr(nullptr), '*', Real(2),
         "error: invalid type for *= lhs=null (type=3), rhs=2 (type=0)"},
        {"array - number", Array1(4), '-', Real(1), "error: invalid type for -= lhs=[ 4 ] (type=2), rhs=1 (type=0)"},
        {"null / number", OfKind(KIND_NULL), '/', Real(1), "error: invalid type for /= lhs= (type=12), rhs=1 (type=0)"},
    };

    for (const ArithmeticCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.expected);
        const std::string expected = c.expected;
        // Searching back from position 0 can match only at the very start, so this is a prefix
        // test that separates plain results from expected errors.
        if (expected.rfind("error: ", 0) != 0) {
            std::string result;
            EXPECT_EQ(ErrorOf([&] { result = Describe(Apply(c.left, c.op, c.right)); }), "");
            EXPECT_EQ(result, expected);
            continue;
        }
        // The prefix "error: " is seven characters long; the rest must equal the raised message
        // exactly.
        EXPECT_EQ(ErrorOf([&] { Apply(c.left, c.op, c.right); }), expected.substr(7));
        RValue after;
        EXPECT_TRUE(ReportsWhenCaptured([&] { after = Apply(c.left, c.op, c.right); }));
        // With no afterCaptured text the left value must be as it was. The comparison goes through
        // Describe, so for arrays and pointers it checks the kind alone.
        EXPECT_EQ(Describe(after), c.afterCaptured ? c.afterCaptured : Describe(c.left));
    }
}

// The two operators treat bools differently: ++ on true gives real 2, while -- gives bool 0. Text
// is read as a number and the value becomes a real. Integers wrap at their limits and keep their
// kind.
TEST_F(Operators, IncrementAndDecrement) {
    struct Case {
        const char* name;
        RValue value;
        bool increment;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"real ++", Real(1.5), true, "real 2.5"},
        {"real --", Real(1.5), false, "real 0.5"},
        {"true ++ becomes real", Bool(1), true, "real 2"},
        {"true -- stays bool", Bool(1), false, "bool 0"},
        {"text ++", Str("3"), true, "real 4"},
        {"text --", Str("3"), false, "real 2"},
        {"int32 ++ wraps", Int32(INT32_MAX), true, "int32 -2147483648"},
        {"int32 --", Int32(0), false, "int32 -1"},
        {"int64 ++", Int64(int64_t{1} << 40), true, "int64 1099511627777"},
        {"int64 -- wraps", Int64(INT64_MIN), false, "int64 9223372036854775807"},
        {"undefined ++", Undefined(), true,
         "error: invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)"},
        {"pointer --", Ptr(nullptr), false, "error: invalid type for -- lhs=null (type=3), rhs=null (type=3)"},
        {"other text ++", Str("x"), true, "error: unable to convert string \"x\" to number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The operators work in place and the table is const, so each row runs on its own copy.
        RValue v = c.value;
        const std::string error = ErrorOf([&] { c.increment ? ++v : --v; });
        // One expected string serves both outcomes, because an error is given the same "error: "
        // prefix the rows use.
        if (error.empty())
            EXPECT_EQ(Describe(v), c.expected);
        else
            EXPECT_EQ("error: " + error, c.expected);
    }

    // The string's reference is released.
    RValue text = Str("3");
    // The second holder keeps the record alive after text turns into a number, so its count can
    // still be read: 2 before the increment, 1 after.
    RValue keep = text;
    ASSERT_EQ(keep.str->refCount, 2);
    ++text;
    EXPECT_EQ(keep.str->refCount, 1);
}

// Adding an int keeps an integer's kind and wraps like int32 arithmetic, while adding a double
// turns the integer into a real: 5 + 2 is int32 7, then + 0.5 is real 7.5. A bool keeps its kind
// in both forms.
TEST_F(Operators, AddIntAndDoubleForms) {
    RValue i32 = Int32(5);
    i32 += 2;
    EXPECT_EQ(Describe(i32), "int32 7");
    i32 += 0.5;
    EXPECT_EQ(Describe(i32), "real 7.5");

    RValue wrap = Int32(INT32_MAX);
    wrap += 1;
    EXPECT_EQ(Describe(wrap), "int32 -2147483648");

    RValue i64 = Int64(int64_t{1} << 40);
    i64 += 1;
    EXPECT_EQ(Describe(i64), "int64 1099511627777");
    i64 += 0.5;
    EXPECT_EQ(Describe(i64), "real 1099511627777.5");

    RValue flag = Bool(1);
    flag += 2;
    EXPECT_EQ(Describe(flag), "bool 3");
    flag += 0.25;
    EXPECT_EQ(Describe(flag), "bool 3.25");

    RValue text = Str("a");
    EXPECT_EQ(ErrorOf([&] { text += 1; }), "unable to add a number to string");
    EXPECT_EQ(ErrorOf([&] { text += 1.0; }), "unable to add a number to string");
    RValue undefined = Undefined();
    // The message shows the right operand in its text form, so 1.5 appears as "1.50" with two
    // decimals, while the whole number 2 below appears as "2". Both are listed as type 0.
    EXPECT_EQ(ErrorOf([&] { undefined += 1.5; }), "invalid type for += lhs=undefined (type=5), rhs=1.50 (type=0)");
    EXPECT_EQ(ErrorOf([&] { undefined += 2; }), "invalid type for += lhs=undefined (type=5), rhs=2 (type=0)");
    // The raised errors must leave the value untouched.
    EXPECT_EQ(Describe(undefined), "undefined");
}

TEST_F(Operators, TwoOperandOperators) {
    std::string result;
    // The operands are built inside f, so an error from building them is caught as well. When an
    // error occurs, result may still hold the text of an earlier check, so it is used only if the
    // error is empty.
    auto check = [&](const char* name, const std::function<RValue()>& f, const char* expected) {
        SCOPED_TRACE(name);
        const std::string error = ErrorOf([&] { result = Describe(f()); });
        EXPECT_EQ(error.empty() ? result : "error: " + error, expected);
    };
    // Order matters here: with the number on the left the text is read as a number, while with
    // text on the left + can only join.
    check(
        "int + text", [] { return 1 + Str("2"); }, "real 3");
    check(
        "text + int", [] { return Str("2") + 1; }, "error: unable to add a number to string");
    check(
        "int32 + int keeps int32", [] { return Int32(5) + 2; }, "int32 7");
    check(
        "value + value", [] { return Str("a") + Str("b"); }, "string \"ab\"");
    check(
        "real + real", [] { return Real(0.25) + Real(0.5); }, "real 0.75");
    // Addition has a form for int that keeps int32, but - and * turn a plain int into a real
    // first. So Int32(5) + 2 is an int32 while Int32(5) - 2 is a real; use Int32 on both sides to
    // stay in integers.
    check(
        "int32 - int becomes real", [] { return Int32(5) - 2; }, "real 3");
    check(
        "int - int32", [] { return 10 - Int32(3); }, "real 7");
    check(
        "double - int32", [] { return 2.5 - Int32(1); }, "real 1.5");
    check(
        "value - value", [] { return Int64(5) - Int32(7); }, "int64 -2");
    check(
        "int32 * int becomes real", [] { return Int32(3) * 2; }, "real 6");
    check(
        "int32 * int32", [] { return Int32(3) * Int32(4); }, "int32 12");
    check(
        "text * int", [] { return Str("ab") * 2; }, "error: invalid type for *= lhs=ab (type=1), rhs=2 (type=0)");
    check(
        "int32 / double", [] { return Int32(7) / 2.0; }, "real 3.5");
    // The double makes this a real division, so zero yields infinity; an int32 zero would report a
    // divide by zero.
    check(
        "int32 / zero double", [] { return Int32(7) / 0.0; }, "real inf");

    // The operands are left as they were, and the partly built result is released when the
    // operation raises.
    RValue text = Str("ab");
    const RValue one = Real(1);
    EXPECT_EQ(ErrorOf([&] { (void)(text + one); }), "unable to add a number to string");
    EXPECT_EQ(text.str->refCount, 1);
    RValue sum = text + Str("c");
    EXPECT_EQ(Describe(text), "string \"ab\"");
    EXPECT_EQ(Describe(sum), "string \"abc\"");
}

TEST_F(Operators, ConcatenationMakesAFreshRuntimeString) {
    RValue literal;
    // One operand is a literal string, so the checks below can show that the joined string neither
    // shares its record nor inherits its literal mark.
    RValue_SetLiteralString(&literal, "score: ");
    RValue number = Str("12");
    RValue sum = literal + number;
    ASSERT_EQ(sum.Kind(), KIND_STRING);
    EXPECT_STREQ(sum.str->text, "score: 12");
    // Seven characters of "score: ", with its trailing space, plus two of "12".
    EXPECT_EQ(sum.str->Length(), 9);
    EXPECT_FALSE(sum.str->IsLiteral());
    EXPECT_EQ(sum.str->refCount, 1);
    EXPECT_NE(sum.str, literal.str);

    RValue self = Str("ha");
    // Both operands are the same value here, so the old text must be read before its record is let
    // go.
    self += self;
    EXPECT_EQ(Describe(self), "string \"haha\"");

    RValue nullText;
    RValue_InitString(&nullText, nullptr);
    // Null text acts as an empty string beside real text on either side, but joining two null
    // texts leaves no text at all and does not produce "".
    EXPECT_EQ(Describe(nullText + Str("x")), "string \"x\"");
    EXPECT_EQ(Describe(Str("x") + nullText), "string \"x\"");
    RValue both = nullText;
    both += nullText;
    EXPECT_EQ(Describe(both), "string (no text)");
}

// ---- the type error and its texts -------------------------------------------------------------

TEST_F(Operators, TypeErrorTextsAreFreedAlsoWhenTheReportRaises) {
    // Texts above 512 bytes live in header blocks, which the byte count covers; the message
    // still fits the report's 1 KiB.
    const std::string long1(900, 'a');
    const RValue left = Str(long1.c_str());
    // This kind has an empty text form, so nothing follows "rhs=" in the message and its length
    // depends almost entirely on the left text.
    const RValue right = OfKind(KIND_NULL);

    int64_t before = MemoryManager::GetBytesInUse();
    // When the report returns, the byte count must come back to exactly where it started. Three
    // rounds let even a small block kept per call show up.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReportsWhenCaptured([&] { RValue_TypeError("*=", &left, &right); }));
    EXPECT_EQ(MemoryManager::GetBytesInUse(), before);

    // The fixed parts are 24 and 25 bytes around the 900, making 949 in total, which is below the
    // 1024-byte limit.
    const std::string expected = "invalid type for *= lhs=" + long1 + " (type=1), rhs= (type=12)";
    EXPECT_EQ(ErrorOf([&] { RValue_TypeError("*=", &left, &right); }), expected);
    // A raised report keeps its exception (message included) until the collector runs: the
    // type error must keep no more than a plain report of the same text.
    auto bytesKeptBy = [](const std::function<void()>& report) {
        // Measures growth over three raised reports; ErrorOf catches each one, so the loop runs to
        // its end.
        const int64_t start = MemoryManager::GetBytesInUse();
        for (int i = 0; i < 3; ++i) ErrorOf(report);
        return MemoryManager::GetBytesInUse() - start;
    };
    // The least of a few rounds: a table that grows now and then adds to one round only.
    int64_t plain = INT64_MAX, typeError = INT64_MAX;
    for (int round = 0; round < 4; ++round) {
        // The baseline raises the very same text as the type error, so both exceptions hold
        // messages of equal size and a difference in bytes comes from the texts built for the
        // operands.
        plain = std::min(plain, bytesKeptBy([&] { Runtime_ReportError("%s", expected.c_str()); }));
        typeError = std::min(typeError, bytesKeptBy([&] { RValue_TypeError("*=", &left, &right); }));
    }
    EXPECT_EQ(typeError, plain);
}

TEST_F(Operators, StringBuilderGrowsAndKeepsItsText) {
    StringBuilder tiny;
    tiny.Reserve(1);
    // Capacity includes the terminating NUL, so reserving one byte of text needs at least two.
    EXPECT_GE(tiny.capacity, 2u) << "room for one byte and the NUL";
    tiny.Append("x");
    EXPECT_STREQ(tiny.Text(), "x");

    StringBuilder text;
    // A builder that has received nothing still returns a usable empty string and not null.
    EXPECT_STREQ(text.Text(), "");
    std::string expected;
    // The pieces "0," to "199," add up to 20 + 270 + 400 = 690 bytes, appended two to four at a
    // time.
    for (int i = 0; i < 200; ++i) {
        const std::string piece = std::to_string(i) + ",";
        text.Append(piece.c_str());
        expected += piece;
        // Strictly less, because one byte past the text must remain for the NUL. Checked after
        // each append, since a wrong growth step could be hidden by a later one.
        ASSERT_LT(text.length, text.capacity);
    }
    EXPECT_EQ(std::string(text.Text()), expected);
    EXPECT_EQ(text.length, expected.size());

    // A text form longer than the 256-byte temporary.
    const std::string long1(1000, 'z');
    StringBuilder value;
    value.Append("<");
    // The 1000-character value must arrive whole. The shorter ones after it show that appending
    // continues at the right place, with the real written to two decimals as 2.50.
    value.AppendValue(Str(long1.c_str()));
    value.AppendValue(Real(2.5));
    value.AppendValue(Int64(-7));
    EXPECT_EQ(std::string(value.Text()), "<" + long1 + "2.50-7");
}

// Every row runs twice, first with reporting off, where failure shows only in the flag, then with
// it on, where the same failure must raise its message.
TEST_F(Operators, StringParsersReportOnlyWhenAsked) {
    struct Case {
        const char* text;
        char parser;           // r: real, i: int64, b: bool
        const char* expected;  // the value read, or the error
    };
    // The integer parser drops a fraction, so "7.9" gives 7. The bool parser ignores letter case
    // and takes a number as true when it is above one half: "0.6" is true, "0.5" is false. Empty
    // text is a failure for a real, not zero.
    const std::vector<Case> cases = {
        {"2.5", 'r', "2.5"},
        {"0b11", 'r', "3"},
        {"abc", 'r', "unable to convert string \"abc\" to float"},
        {"", 'r', "unable to convert string \"\" to float"},
        {"42", 'i', "42"},
        {"-12", 'i', "-12"},
        {"0b101", 'i', "5"},
        {"7.9", 'i', "7"},
        {"x1", 'i', "unable to convert string \"x1\" to int64"},
        {"FaLsE", 'b', "0"},
        {"true", 'b', "1"},
        {"0.6", 'b', "1"},
        {"0.5", 'b', "0"},
        {"yes", 'b', "unable to convert string \"yes\" to bool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.parser) + " " + c.text);
        // Renders all three result types as text, so the rows can share one expected field.
        auto read = [&](bool report, bool* failed) -> std::string {
            char buffer[64];
            switch (c.parser) {
                case 'r':
                    std::snprintf(buffer, sizeof buffer, "%g", String_ToReal(c.text, report, failed));
                    break;
                case 'i':
                    std::snprintf(buffer, sizeof buffer, "%" PRId64, String_ToInt64(c.text, report, failed));
                    break;
                default:
                    std::snprintf(buffer, sizeof buffer, "%d", String_ToBool(c.text, report, failed) ? 1 : 0);
            }
            return buffer;
        };
        // A row expects failure when its text starts with "unable", which is how the messages in
        // the table begin.
        const bool fails = std::strncmp(c.expected, "unable", 6) == 0;
        bool failed = false;
        std::string value;
        EXPECT_EQ(ErrorOf([&] { value = read(false, &failed); }), "");
        EXPECT_EQ(failed, fails);
        // After a failure the returned value is not compared, because expected then holds the
        // message.
        if (!fails) {
            EXPECT_EQ(value, c.expected);
        }
        // The parsers set the flag but do not clear it on success, so it is reset before the
        // second run.
        failed = false;
        EXPECT_EQ(ErrorOf([&] { read(true, &failed); }), fails ? c.expected : "");
    }

    // The flag collects: a later success leaves it set.
    bool failed = false;
    String_ToReal("x", false, &failed);
    String_ToReal("1", false, &failed);
    EXPECT_TRUE(failed);
    // Null text reads as 0 and is accepted as input. The flag is already set at this point, so
    // this line checks nothing but the value.
    EXPECT_EQ(String_ToInt64(nullptr, false, &failed), 0);
}

}  // namespace
