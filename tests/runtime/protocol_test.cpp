/*
 * Checks the runtime's value conversions, comparisons and member access against fixed expected
 * answers. Most tests build values or objects with the helpers below, call one runtime function,
 * then compare both the returned status and the kind and content of the result. The native stubs
 * stand in for script methods, getters and setters, and some of them leave what they were called
 * with in two globals that the fixture resets around each test. The fixture also holds the
 * variable tables for the whole test, because the expected error messages are only obtained as
 * exceptions while these exist. The character tests at the end need no objects and so run without
 * the fixture.
 */
#include "runtime/protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/error.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/variables.h"

#include "support/script_errors.h"
#include "support/values.h"

using testsupport::Str;
using testsupport::Obj;
using testsupport::OfKind;

using testsupport::ErrorOf;

namespace {

// NaN is unequal to itself, so a table row that expects it has to be checked with std::isnan and
// not with EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Fills the payload and kind by hand to get a value of kind int32, where RValue(1.0) would be a
// real. The equality table relies on that difference.
RValue Int32(int32_t i) {
    RValue v;
    v.i32 = i;
    v.kind = KIND_INT32;
    return v;
}

// Borrowed pointer, written only by F_ReturnSeven and F_Record. The other two stubs leave it
// alone, so it can't prove that they ran.
VXObjectBase* g_lastSelf = nullptr;
// Keeps a value beyond the call that delivered it, so TearDown empties it while the fixture's
// tables are still alive.
RValue g_lastArgument;

// Serves as valueOf and as a getter. The 7 shows that the result came from the call, and the
// stored self shows on which object it was made.
void F_ReturnSeven(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    g_lastSelf = self;
    result = 7.0;
}
void F_ReturnText(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    RValue_SetString(&result, "text of object");
}
// Returns an object where a primitive is wanted, so a toString built on it gives a conversion
// nothing it can use.
void F_ReturnSelfObject(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
    result = Obj(self);
}
// Used as a setter. With no arguments args is not read, and g_lastArgument keeps its earlier
// value.
void F_Record(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    g_lastSelf = self;
    if (argc > 0) g_lastArgument = args[0];
    RValue_SetUndefined(&result);
}

// Errors become script exceptions once the variable-name table exists.
class Protocol : public ::testing::Test {
protected:
    // The globals outlive a test, so without this a check on self or argument could pass on what
    // an earlier test left behind.
    void SetUp() override {
        g_lastSelf = nullptr;
        g_lastArgument = RValue();
    }
    // The two error flags are global as well; clearing them keeps an error raised in one test from
    // being seen by the next.
    void TearDown() override {
        g_lastArgument = RValue();
        g_ErrorsCaptured = false;
        g_ErrorPending = false;
    }
    // A new object cut from the shared prototype: that prototype's member ids are only as good
    // as the variable tables it was made with, and tests make those anew.
    static RValue NewObject() {
        RValue v;
        JS_NewObject(&v);
        // With no prototype a lookup ends at the object itself, so valueOf and toString exist only
        // when a test defines them.
        v.obj->prototype = nullptr;
        return v;
    }
    // An "Array" object whose holder (slot 1) holds the given element values.
    static VXObjectBase* NewArrayObject(std::initializer_list<double> elements) {
        // Assembled by hand from a two-slot struct object: the class name marks it as an array,
        // and the hooks are the same functions the tests call directly.
        VXObjectBase* a = VXObjectBase::Obtain(2, KIND_UNSET, OBJECT_KIND_STRUCT, true);
        a->className = "Array";
        a->getOwnHook = JS_GetOwnProperty;
        a->deleteHook = JS_DeleteProperty;
        a->defineHook = JS_DefineOwnProperty;
        // The holder's slot count acts as the array's length: {1, 2, 3} gives a holder with
        // slotCount 3.
        const uint32_t n = static_cast<uint32_t>(elements.size());
        VXObjectBase* holder = VXObjectBase::Obtain(n, KIND_UNSET, OBJECT_KIND_STRUCT, true);
        uint32_t i = 0;
        for (double e : elements) {
            holder->slots[i] = e;
            // The index moves on only in this second statement, so value and flags land in the
            // same slot.
            holder->slots[i++].flags = ATTR_CONFIGURABLE | ATTR_WRITABLE;
        }
        a->slots[1] = Obj(holder);
        return a;
    }
    // Call it again after an operation that may grow the array instead of keeping an earlier
    // pointer.
    static VXObjectBase* HolderOf(VXObjectBase* a) { return a->slots[1].obj; }
    // An accessor object with a native getter and setter.
    static RValue NewAccessor(BuiltinFunction getter, BuiltinFunction setter) {
        // Slot 0 is for the getter and slot 1 for the setter. Passing null leaves the slot as
        // Obtain made it, which is how the getter-only accessor is built.
        VXObjectBase* acc = VXObjectBase::Obtain(2, KIND_UNSET, OBJECT_KIND_ACCESSOR, true);
        if (getter) {
            acc->slots[0].obj = JS_NewNativeFunction(getter, 0, false);
            // The function object is stored under the accessor kind and not the object kind, so
            // pointer and kind are set separately.
            acc->slots[0].kind = KIND_ACCESSOR;
        }
        if (setter) {
            acc->slots[1].obj = JS_NewNativeFunction(setter, 1, false);
            acc->slots[1].kind = KIND_ACCESSOR;
        }
        return Obj(acc);
    }
    // As a fixture member it is built before SetUp and destroyed after TearDown, so both run with
    // the tables in place.
    testsupport::VariableTablesScope m_tables;  // errors become exceptions
};

// ---- conversions -------------------------------------------------------------------------------

TEST_F(Protocol, ToNumberOfTexts) {
    // Hexadecimal text gives a real while it is small and an int64 when it is wide or mode64 asks
    // for one: 0x1F is 31 either way, but nine F digits make 2^36 - 1 = 68719476735, which needs
    // int64 even with mode64 off. Blank text counts as 0, while trailing letters make the whole
    // text NaN.
    struct Case {
        const char* text;
        bool mode64;
        uint32_t kind;
        double number;  // int64 results compare as reals here
    } cases[] = {
        {"0x1F", false, KIND_REAL, 31},
        {"0X1f", false, KIND_REAL, 31},
        {"0xFFFFFFFFF", false, KIND_INT64, 68719476735.0},
        {"0x1F", true, KIND_INT64, 31},
        {"0x", false, KIND_REAL, kNaN},
        {" 12", false, KIND_REAL, 12},
        {"\t12 \n", false, KIND_REAL, 12},
        {"\xC2\xA0"
         "7\xE2\x80\xA8",
         false, KIND_REAL, 7},  // no-break space, line separator
        {"12abc", false, KIND_REAL, kNaN},
        {"abc", false, KIND_REAL, kNaN},
        {"", false, KIND_REAL, 0},
        {"   ", false, KIND_REAL, 0},
        {"-Infinity", false, KIND_REAL, -kInf},
        {"+Infinity", false, KIND_REAL, kInf},
        {"Infinity ", false, KIND_REAL, kInf},
        {"Infinityx", false, KIND_REAL, kNaN},
        {"-2.5e3", false, KIND_REAL, -2500},
        {".5", false, KIND_REAL, 0.5},
        {"+", false, KIND_REAL, kNaN},
    };
    for (const Case& c : cases) {
        RValue text = Str(c.text);
        RValue out;
        // Text that isn't a number is no failure: "abc" also returns JS_DONE and reports itself
        // through NaN.
        ASSERT_EQ(JS_ToNumber(&out, &text, c.mode64), JS_DONE) << c.text;
        EXPECT_EQ(out.Kind(), c.kind) << c.text;
        // The cast loses nothing here, since the largest int64 in the table is far below 2^53.
        const double got = out.Kind() == KIND_INT64 ? static_cast<double>(out.i64) : out.real;
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(got)) << c.text;
        else
            EXPECT_EQ(got, c.number) << c.text;
    }
}

TEST_F(Protocol, ToNumberOfOtherKinds) {
    RValue out;
    RValue b(true);
    JS_ToNumber(&out, &b, false);
    EXPECT_EQ(out.real, 1.0);
    RValue n = OfKind(KIND_NULL);
    JS_ToNumber(&out, &n, false);
    EXPECT_EQ(out.real, 0.0);
    RValue u = OfKind(KIND_UNDEFINED);
    JS_ToNumber(&out, &u, false);
    EXPECT_TRUE(std::isnan(out.real));
    // An int32 input comes out as a real, so callers may read the real field whichever of these
    // kinds went in.
    RValue i = Int32(-3);
    JS_ToNumber(&out, &i, false);
    EXPECT_EQ(out.Kind(), KIND_REAL);
    EXPECT_EQ(out.real, -3.0);

    // Objects convert through valueOf; without one the answer is NaN.
    RValue o = NewObject();
    JS_ToNumber(&out, &o, false);
    EXPECT_TRUE(std::isnan(out.real));
    RValue method = Obj(JS_NewNativeFunction(F_ReturnSeven, 0, false));
    // Attributes travel in the flags of the value handed over, so they must be set before the
    // define call.
    method.flags = 7;
    ASSERT_EQ(JS_DefineOwnProperty(o.obj, "valueOf", &method, false), 1);
    ASSERT_EQ(JS_ToNumber(&out, &o, false), JS_DONE);
    EXPECT_EQ(out.real, 7.0);
    // Shows that valueOf was called with the converted object as self.
    EXPECT_EQ(g_lastSelf, o.obj);
}

TEST_F(Protocol, ToStringOfNumbersAndPrimitives) {
    // The rows sit on both sides of each change of notation: 1e20 is still written out in 21
    // digits and 1e21 turns to an exponent; 0.000001 stays decimal and 1e-7 does not. Negative
    // zero loses its sign, and 0.1 + 0.2 needs all 17 significant digits. A kind with no text of
    // its own yields "[[unknown]]" and still returns JS_DONE.
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {RValue(1e21), "1e+21"},
        {RValue(1e20), "100000000000000000000"},
        {RValue(0.000001), "0.000001"},
        {RValue(1e-7), "1e-7"},
        {RValue(-0.0), "0"},
        {RValue(0.1 + 0.2), "0.30000000000000004"},
        {RValue(-1.5), "-1.5"},
        {RValue(123.456), "123.456"},
        {RValue(1.25e-10), "1.25e-10"},
        {RValue(kNaN), "NaN"},
        {RValue(-kInf), "-Infinity"},
        {Int32(42), "42"},
        {RValue(int64_t{-9}), "-9"},
        {RValue(true), "true"},
        {OfKind(KIND_NULL), "null"},
        {OfKind(KIND_UNDEFINED), "undefined"},
        {OfKind(KIND_VEC3), "[[unknown]]"},
        {Str("text"), "text"},
    };
    for (const Case& c : cases) {
        RValue out;
        ASSERT_EQ(JS_ToString(&out, &c.value), JS_DONE) << c.text;
        EXPECT_STREQ(out.AsCStringOrEmpty(), c.text);
    }
    // An object goes through its toString.
    RValue o = NewObject();
    RValue method = Obj(JS_NewNativeFunction(F_ReturnText, 0, false));
    method.flags = 7;
    JS_DefineOwnProperty(o.obj, "toString", &method, false);
    RValue out;
    ASSERT_EQ(JS_ToString(&out, &o), JS_DONE);
    EXPECT_STREQ(out.AsCStringOrEmpty(), "text of object");
}

TEST_F(Protocol, NumberToTextDigitsAndLimits) {
    char buffer[64];
    // The third argument counts significant digits, not decimals: 3 gives 3.14, where three
    // decimals would give 3.142.
    ASSERT_TRUE(Number_ToText(buffer, 3.14159, 3, sizeof buffer));
    EXPECT_STREQ(buffer, "3.14");
    ASSERT_TRUE(Number_ToText(buffer, 2.5, 5, sizeof buffer));
    EXPECT_STREQ(buffer, "2.5");  // trailing zeros are dropped
    // The sign of zero survives at this level, whereas JS_ToString gives "0" for the same number.
    ASSERT_TRUE(Number_ToText(buffer, -0.0, 0, sizeof buffer));
    EXPECT_STREQ(buffer, "-0");
    ASSERT_TRUE(Number_ToText(buffer, 1.5e300, 0, sizeof buffer));
    EXPECT_STREQ(buffer, "1.5e+300");
    // 60 + 10 = 70 exceeds the 64 bytes, so the call is refused although the text of 1.0 would be
    // short.
    EXPECT_FALSE(Number_ToText(buffer, 1.0, 60, sizeof buffer));  // buffer below digits + 10
    char tiny[12];
    // 12 bytes pass the digits + 10 test when digits is 0, so this refusal comes from the length
    // of the finished text.
    EXPECT_FALSE(Number_ToText(tiny, 1e20, 0, sizeof tiny));  // 21 characters do not fit
}

TEST_F(Protocol, EqualityPairs) {
    RValue o1 = NewObject();
    RValue o2 = NewObject();
    // The loose answer is a double because JS_AbstractEquals writes one. Neither column follows
    // from the other: undefined and null are equal only loosely, int32 1 and real 1.0 only
    // strictly, and true against 1.0 both ways.
    struct Case {
        RValue x, y;
        double abstract;
        bool strict;
    } cases[] = {
        {OfKind(KIND_UNDEFINED), OfKind(KIND_NULL), 1, false},
        {OfKind(KIND_NULL), OfKind(KIND_UNDEFINED), 1, false},
        {Str("1"), RValue(1.0), 1, false},
        {RValue(1.0), Str(" 1 "), 1, false},
        {RValue(2.0), Str("x"), 0, false},
        {Int32(1), RValue(1.0), 0, true},  // different kinds without a rule; strict compares numbers
        {RValue(kNaN), RValue(kNaN), 0, false},
        {RValue(0.0), RValue(-0.0), 1, true},
        {RValue(true), RValue(1.0), 1, true},
        {RValue(true), Str("1"), 1, false},
        {Str("a"), Str("a"), 1, true},
        {Str("a"), Str("b"), 0, false},
        {o1, o1, 1, true},
        {o1, o2, 0, false},
        {OfKind(KIND_UNDEFINED), RValue(0.0), 0, false},
        {OfKind(KIND_NULL), RValue(0.0), 0, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        // Starts at -1, which is neither answer, so a call that returned JS_DONE without writing a
        // result would fail the next check.
        double eq = -1;
        ASSERT_EQ(JS_AbstractEquals(&eq, &c.x, &c.y), JS_DONE) << i;
        EXPECT_EQ(eq, c.abstract) << i;
        EXPECT_EQ(JS_StrictEquals(&c.x, &c.y), c.strict) << i;
    }
    // An object against a number or string compares its valueOf.
    RValue method = Obj(JS_NewNativeFunction(F_ReturnSeven, 0, false));
    method.flags = 7;
    JS_DefineOwnProperty(o1.obj, "valueOf", &method, false);
    RValue seven = Str("7"), sevenReal(7.0);
    double eq = 0;
    ASSERT_EQ(JS_AbstractEquals(&eq, &seven, &o1), JS_DONE);
    EXPECT_EQ(eq, 1.0);
    ASSERT_EQ(JS_AbstractEquals(&eq, &o1, &sevenReal), JS_DONE);
    EXPECT_EQ(eq, 1.0);
    // o2 becomes NaN, which equals nothing, so the answer is 0 and not an error.
    ASSERT_EQ(JS_AbstractEquals(&eq, &o2, &sevenReal), JS_DONE);  // no valueOf: NaN
    EXPECT_EQ(eq, 0.0);
}

// A failed conversion names the side of == it was made for; a bool side is made a number first
// and the comparison goes on with the other side where it stood.
TEST_F(Protocol, EqualityConversionFailureNamesItsSide) {
    RValue date = NewObject();
    date.obj->className = "Date";  // converts through toString, which it lacks (no prototype)
    // Named strings, because the table rows keep references to them.
    const std::string left = "Failed to convert left-hand-side of == to a primitive.";
    const std::string right = "Failed to convert right-hand-side of == to a primitive.";
    // Each partner (number, text, bool) appears with the date on the left and on the right, so a
    // message that named a fixed side would fail half the rows.
    const struct {
        RValue x, y;
        const std::string& message;
    } cases[] = {
        {date, RValue(1.0), left},
        {RValue(1.0), date, right},
        {date, Str("1"), left},
        {Str("1"), date, right},
        {date, RValue(true), left},
        {RValue(true), date, right},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        double eq = -1;
        // The status is ignored here: the failure arrives as a script error, and ErrorOf hands
        // back its message.
        EXPECT_EQ(ErrorOf([&] { JS_AbstractEquals(&eq, &cases[i].x, &cases[i].y); }), cases[i].message) << i;
    }
}

TEST_F(Protocol, Int32AndUint32Wrap) {
    // Fractions are cut towards zero, then the value wraps modulo 2^32. 4294967297 is 2^32 + 1 and
    // gives 1; -2147483649 + 2^32 is 2147483647, which fits both ranges; -1.9 becomes -1, or
    // 4294967295 unsigned. The double 1e300 is a multiple of 2^32, hence 0, and NaN and infinity
    // give 0 as well.
    struct Case {
        double in, i32, u32;
    } cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0},
        {4294967297.0, 1, 1},
        {-1.0, -1, 4294967295.0},
        {-2147483649.0, 2147483647.0, 2147483647.0},
        {-1.9, -1, 4294967295.0},
        {kNaN, 0, 0},
        {-kInf, 0, 0},
        {1e300, 0, 0},
    };
    for (const Case& c : cases) {
        RValue in(c.in), out;
        ASSERT_EQ(JS_ToInt32(&out, &in), JS_DONE);
        // Even the integer conversions deliver a real, which is why the table's columns are
        // doubles.
        EXPECT_EQ(out.Kind(), KIND_REAL);
        EXPECT_EQ(out.real, c.i32) << c.in;
        ASSERT_EQ(JS_ToUint32(&out, &in), JS_DONE);
        EXPECT_EQ(out.real, c.u32) << c.in;
    }
}

TEST_F(Protocol, LessThan) {
    // Two texts compare by code point, but a text against a number compares as numbers: "10" < 9
    // is false, though as texts "10" would come before "9". Null counts as 0, so it is below 1.
    struct Case {
        RValue x, y;
        uint32_t kind;
        double answer;
    } cases[] = {
        {RValue(1.0), RValue(2.0), KIND_REAL, 1},   {RValue(2.0), RValue(1.0), KIND_REAL, 0},
        {RValue(0.0), RValue(-0.0), KIND_REAL, 0},  {RValue(-kInf), RValue(-1e308), KIND_REAL, 1},
        {RValue(kInf), RValue(kInf), KIND_REAL, 0}, {RValue(kNaN), RValue(1.0), KIND_UNDEFINED, 0},
        {Str("a"), Str("b"), KIND_REAL, 1},         {Str("ab"), Str("a"), KIND_REAL, 0},
        {Str("a"), Str("ab"), KIND_REAL, 1},        {Str("a"), Str("a"), KIND_REAL, 0},
        {Str("\xC3\xA9"), Str("z"), KIND_REAL, 0},  // code point 233 after 122
        {Str("10"), RValue(9.0), KIND_REAL, 0},     {OfKind(KIND_NULL), RValue(1.0), KIND_REAL, 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        RValue out;
        ASSERT_EQ(JS_LessThan(&out, &cases[i].x, &cases[i].y, true), JS_DONE) << i;
        EXPECT_EQ(out.Kind(), cases[i].kind) << i;
        // A comparison with NaN answers undefined, so there is no number to check and that row's
        // answer is only a filler.
        if (cases[i].kind == KIND_REAL) {
            EXPECT_EQ(out.real, cases[i].answer) << i;
        }
    }
}

TEST_F(Protocol, ToBooleanAndCallable) {
    RValue method = Obj(JS_NewNativeFunction(F_ReturnSeven, 0, false));
    RValue o = NewObject();
    // Truth of text depends on length alone: "" is false and "0" is true. Objects are true whether
    // callable or not, and only the function object is callable.
    struct Case {
        RValue value;
        bool truth;
        bool callable;
    } cases[] = {
        {RValue(kNaN), false, false}, {RValue(-0.0), false, false},      {Int32(3), true, false},
        {Str(""), false, false},      {Str("0"), true, false},           {o, true, false},
        {method, true, true},         {OfKind(KIND_NULL), false, false}, {OfKind(KIND_UNDEFINED), false, false},
        {RValue(true), true, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(JS_ToBoolean(&cases[i].value), cases[i].truth) << i;
        EXPECT_EQ(JS_IsCallable(&cases[i].value), cases[i].callable) << i;
    }
    // A default-constructed value is simply not callable; it raises no error, unlike the accessor
    // below.
    RValue unset;
    EXPECT_FALSE(JS_IsCallable(&unset));
    // A bare accessor kind is rejected by both functions, and the 11 in the messages is its kind
    // number.
    RValue accessor = OfKind(KIND_ACCESSOR);
    EXPECT_EQ(ErrorOf([&] { JS_IsCallable(&accessor); }), "unhandled type for JS_IsCallable 11");
    EXPECT_EQ(ErrorOf([&] { JS_ToBoolean(&accessor); }), "unhandled type (11) for JS_ToBoolean");
}

// ---- objects and members -----------------------------------------------------------------------

TEST_F(Protocol, SharedPrototypesAndFunctionObjects) {
    VXObjectBase* object = JS_GetObjectPrototype();
    // A second call must give the same object, since later checks compare prototypes by pointer.
    EXPECT_EQ(object, JS_GetObjectPrototype());
    EXPECT_STREQ(object->className, "Object");
    EXPECT_EQ(object->prototype, nullptr);
    VXObjectBase* method = Method_GetPrototype();
    EXPECT_STREQ(method->className, "[[Method]]");

    RValue plain;
    // Calls JS_NewObject directly because the fixture's NewObject removes the prototype that is
    // checked here.
    JS_NewObject(&plain);
    ASSERT_EQ(plain.Kind(), KIND_OBJECT);
    EXPECT_EQ(plain.obj->prototype, object);
    EXPECT_STREQ(plain.obj->className, "Object");
    EXPECT_TRUE(plain.obj->IsExtensible());
    EXPECT_EQ(plain.obj->defineHook, JS_DefineOwnProperty);

    // The 2 comes back as the function's "length" member, with no attributes set. The last
    // argument decides whether there is a construct hook: true gives one, false leaves it null.
    VXObjectBase* f = JS_NewNativeFunction(F_ReturnSeven, 2, true);
    // Must hold before the cast to CScriptRef below, so a mismatch ends the test here.
    ASSERT_EQ(f->objectKind, OBJECT_KIND_METHOD);
    EXPECT_STREQ(f->className, "Function");
    EXPECT_EQ(f->prototype, method);
    EXPECT_EQ(static_cast<CScriptRef*>(f)->builtin, F_ReturnSeven);
    RValue length;
    JS_GetOwnProperty(f, &length, "length");
    EXPECT_EQ(length.real, 2.0);
    EXPECT_EQ(length.flags, 0u);
    EXPECT_NE(JS_GetConstructHook(f), nullptr);
    EXPECT_EQ(JS_GetConstructHook(JS_NewNativeFunction(F_ReturnSeven, 0, false)), nullptr);

    // Each prototype holds one member: its toString function object (attributes 6). Found by
    // value: the member ids of process-wide objects go stale when a test makes new tables.
    const BuiltinFunction expected[] = {Struct_ToString, Method_ToString};
    // Steps along with the loop, so the order of expected has to match that of {object, method}.
    int which = 0;
    for (VXObjectBase* p : {object, method}) {
        ASSERT_NE(p->members, nullptr);
        // With exactly one member, begin() can only be the toString entry, and no lookup by name
        // is needed.
        ASSERT_EQ(p->members->Count(), 1);
        const RValue* ts = p->members->begin()->value;
        EXPECT_TRUE(JS_IsCallable(ts));
        EXPECT_EQ(ts->flags, 6u);
        EXPECT_EQ(static_cast<CScriptRef*>(ts->obj)->builtin, expected[which++]);
    }

    // The three arguments end up as raw pointers in slots 0 to 2 in the order given; a null
    // function stays a null pointer.
    VXObjectBase* property = Property_Create(object, F_ReturnSeven, nullptr);
    EXPECT_EQ(property->objectKind, OBJECT_KIND_PROPERTY);
    EXPECT_STREQ(property->className, "Property");
    ASSERT_NE(property->slots, nullptr);
    EXPECT_EQ(property->slots[0].Kind(), KIND_PTR);
    EXPECT_EQ(property->slots[0].ptr, object);
    EXPECT_EQ(property->slots[1].ptr, reinterpret_cast<void*>(F_ReturnSeven));
    EXPECT_EQ(property->slots[2].ptr, nullptr);
}

TEST_F(Protocol, HasInstanceWalksThePrototypeChain) {
    // A plain struct object is enough here, since JS_HasInstance takes the "prototype" object from
    // slot 0.
    VXObjectBase* f = VXObjectBase::Obtain(1, KIND_UNSET, OBJECT_KIND_STRUCT, true);
    RValue proto = NewObject();
    RValue child = NewObject();
    RValue unrelated = NewObject();
    child.obj->prototype = proto.obj;
    // 2 is an answer of its own, distinct from the 0 that means not an instance.
    EXPECT_EQ(JS_HasInstance(f, &child), 2);  // no "prototype" object yet
    f->slots[0] = proto;
    EXPECT_EQ(JS_HasInstance(f, &child), 1);
    EXPECT_EQ(JS_HasInstance(f, &unrelated), 0);
    // Values that aren't objects have no chain to walk and give 0.
    RValue number(1.0);
    EXPECT_EQ(JS_HasInstance(f, &number), 0);
}

// The return code tells the outcomes apart: 1 for accepted, 0 for refused, and 2 for refused when
// the last argument is true. Each refusal must also leave the stored member as it was.
TEST_F(Protocol, DefineOwnPropertyRefusals) {
    RValue o = NewObject();
    VXObjectBase* obj = o.obj;
    RValue one(1.0), two(2.0);
    one.flags = 7;
    ASSERT_EQ(JS_DefineOwnProperty(obj, "a", &one, false), 1);

    // Not extensible: a present member may be defined again, an absent one is refused.
    obj->flags &= ~OBJFLAG_EXTENSIBLE;
    two.flags = 7;
    EXPECT_EQ(JS_DefineOwnProperty(obj, "a", &two, false), 1);
    EXPECT_EQ(obj->GetMemberRefByName("a")->real, 2.0);
    EXPECT_EQ(JS_DefineOwnProperty(obj, "b", &two, false), 0);
    EXPECT_EQ(JS_DefineOwnProperty(obj, "b", &two, true), 2);
    EXPECT_FALSE(obj->HasMember("b"));
    obj->flags |= OBJFLAG_EXTENSIBLE;

    // Neither configurable nor writable: fixed.
    RValue fixed(5.0);
    fixed.flags = ATTR_ENUMERABLE;
    ASSERT_EQ(JS_DefineOwnProperty(obj, "c", &fixed, false), 1);
    RValue other(6.0);
    other.flags = ATTR_ENUMERABLE;
    EXPECT_EQ(JS_DefineOwnProperty(obj, "c", &other, false), 0);
    // Repeating the same value with the same attributes changes nothing and is accepted. Adding
    // the configurable or the writable bit is refused even though the value is equal.
    RValue same(5.0);
    same.flags = ATTR_ENUMERABLE;
    EXPECT_EQ(JS_DefineOwnProperty(obj, "c", &same, false), 1);
    same.flags = ATTR_ENUMERABLE | ATTR_CONFIGURABLE;
    EXPECT_EQ(JS_DefineOwnProperty(obj, "c", &same, false), 0);
    same.flags = ATTR_ENUMERABLE | ATTR_WRITABLE;
    EXPECT_EQ(JS_DefineOwnProperty(obj, "c", &same, false), 0);
    // Still 5 after three refused attempts, so none of them was partly applied.
    EXPECT_EQ(obj->GetMemberRefByName("c")->real, 5.0);

    // Writable but not configurable: the value may change, the enumerable bit may not appear.
    RValue w(1.0);
    w.flags = ATTR_WRITABLE;
    ASSERT_EQ(JS_DefineOwnProperty(obj, "d", &w, false), 1);
    RValue w2(9.0);
    w2.flags = ATTR_WRITABLE;
    EXPECT_EQ(JS_DefineOwnProperty(obj, "d", &w2, false), 1);
    EXPECT_EQ(obj->GetMemberRefByName("d")->real, 9.0);
    w2.flags = ATTR_WRITABLE | ATTR_ENUMERABLE;
    EXPECT_EQ(JS_DefineOwnProperty(obj, "d", &w2, false), 0);
}

TEST_F(Protocol, DeleteProperty) {
    VXObjectBase* array = NewArrayObject({1, 2, 3});
    RValue out;
    // Deleting an element leaves a hole: its slot turns undefined, the count stays 3 and the later
    // elements keep their index.
    JS_DeleteProperty(array, &out, "1", false);
    EXPECT_EQ(out.Kind(), KIND_BOOL);
    EXPECT_EQ(out.real, 1.0);
    VXObjectBase* holder = HolderOf(array);
    EXPECT_EQ(holder->slotCount, 3u);
    EXPECT_EQ(holder->slots[1].Kind(), KIND_UNDEFINED);
    EXPECT_EQ(holder->slots[2].real, 3.0);
    // Index 3 is just past the last of three elements and answers 0, unlike an absent named
    // member, which answers 1 below.
    JS_DeleteProperty(array, &out, "3", false);
    EXPECT_EQ(out.real, 0.0);

    RValue o = NewObject();
    RValue keep(1.0), drop(2.0);
    // Writable alone is not enough for deletion; the configurable attribute decides.
    keep.flags = ATTR_WRITABLE;
    drop.flags = 7;
    JS_DefineOwnProperty(o.obj, "keep", &keep, false);
    JS_DefineOwnProperty(o.obj, "drop", &drop, false);
    JS_DeleteProperty(o.obj, &out, "keep", false);
    EXPECT_EQ(out.real, 0.0);
    EXPECT_TRUE(o.obj->HasMember("keep"));
    EXPECT_EQ(ErrorOf([&] { JS_DeleteProperty(o.obj, &out, "keep", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
    JS_DeleteProperty(o.obj, &out, "drop", true);
    EXPECT_EQ(out.real, 1.0);
    EXPECT_FALSE(o.obj->HasMember("drop"));
    // An absent member counts as deleted, even in strict mode.
    JS_DeleteProperty(o.obj, &out, "never_there", true);
    EXPECT_EQ(out.real, 1.0);
}

TEST_F(Protocol, PutThroughChainAccessorsAndArrays) {
    // A plain put defines an enumerable, configurable, writable member.
    RValue o = NewObject();
    RValue v(3.0);
    JS_Put(o.obj, &v, "x", true);
    RValue got;
    JS_GetProperty(o.obj, &got, "x");
    EXPECT_EQ(got.real, 3.0);
    EXPECT_EQ(got.flags, 7u);

    // A read-only member: refused silently, or with "NoMessage" in strict mode.
    RValue ro(1.0);
    ro.flags = ATTR_ENUMERABLE;
    JS_DefineOwnProperty(o.obj, "ro", &ro, false);
    // The last argument is the strict flag: the same refused put is silent with false and raises
    // the error with true.
    JS_Put(o.obj, &v, "ro", false);
    EXPECT_EQ(o.obj->GetMemberRefByName("ro")->real, 1.0);
    EXPECT_EQ(ErrorOf([&] { JS_Put(o.obj, &v, "ro", true); }), "NoMessage");

    // An accessor on the prototype: reads run the getter, writes the setter, self = the object.
    RValue proto = NewObject();
    RValue accessor = NewAccessor(F_ReturnSeven, F_Record);
    accessor.flags = 7;
    JS_DefineOwnProperty(proto.obj, "prop", &accessor, false);
    // Child has no members of its own, so both the read and the write can reach the accessor only
    // through its prototype.
    RValue child = NewObject();
    child.obj->prototype = proto.obj;
    JS_GetPropertyResolved(child.obj, &got, "prop");
    EXPECT_EQ(got.real, 7.0);
    EXPECT_EQ(g_lastSelf, child.obj);
    RValue nine(9.0);
    EXPECT_TRUE(JS_CanPut(child.obj, "prop"));
    JS_Put(child.obj, &nine, "prop", true);
    EXPECT_EQ(g_lastSelf, child.obj);
    EXPECT_EQ(g_lastArgument.real, 9.0);
    // The put ended in the setter; it must not have created a member on child that would hide the
    // accessor.
    EXPECT_FALSE(child.obj->HasMember("prop"));

    // A getter-only accessor refuses puts.
    RValue getterOnly = NewAccessor(F_ReturnSeven, nullptr);
    getterOnly.flags = 7;
    JS_DefineOwnProperty(o.obj, "g", &getterOnly, false);
    EXPECT_FALSE(JS_CanPut(o.obj, "g"));

    // Elements of an "Array" object: a put past the end grows it, the gap reads undefined.
    VXObjectBase* array = NewArrayObject({1, 2});
    RValue e(5.0);
    // A put at index 4 on two elements grows the count to 5: slots 2 and 3 become the gap and slot
    // 4 gets the value.
    JSArray_Put(array, &e, "4");
    VXObjectBase* holder = HolderOf(array);
    ASSERT_EQ(holder->slotCount, 5u);
    EXPECT_EQ(holder->slots[2].Kind(), KIND_UNDEFINED);
    EXPECT_EQ(holder->slots[4].real, 5.0);
    EXPECT_EQ(holder->slots[4].flags, 6u);
    RValue key(4.0);
    RValue arrayValue = Obj(array);
    ASSERT_TRUE(JSArray_GetElement(&arrayValue, &key, &got));
    EXPECT_EQ(got.real, 5.0);
    // Reading index 9 of five elements still returns true: the access counts as handled and the
    // result is undefined.
    RValue far(9.0);
    ASSERT_TRUE(JSArray_GetElement(&arrayValue, &far, &got));
    EXPECT_EQ(got.Kind(), KIND_UNDEFINED);
}

TEST_F(Protocol, ToPrimitiveOfAnObjectWithoutPrimitiveMethods) {
    // toString gives an object and there is no valueOf: the text conversion fails.
    RValue o = NewObject();
    RValue method = Obj(JS_NewNativeFunction(F_ReturnSelfObject, 0, false));
    method.flags = 7;
    JS_DefineOwnProperty(o.obj, "toString", &method, false);
    RValue out;
    // The same object fails towards text but not towards a number, where the answer is NaN with
    // JS_DONE. Callers must therefore check the status and not only the result.
    EXPECT_EQ(JS_ToString(&out, &o), JS_FAILED);
    EXPECT_EQ(F_JS_ToPrimitive(&out, &o, JS_HINT_NUMBER), JS_DONE);
    EXPECT_TRUE(std::isnan(out.real));
    // This is the raw array kind, number 2 in the message, and not an object whose class is
    // "Array"; it is refused with an error.
    RValue array = OfKind(KIND_ARRAY);
    EXPECT_EQ(ErrorOf([&] { F_JS_ToPrimitive(&out, &array, JS_HINT_NUMBER); }),
              "unhandled type for F_JS_ToPrimitive (2)");
}

// ---- characters --------------------------------------------------------------------------------

TEST(ProtocolText, WhiteSpaceCategories) {
    // The accepted set is wider than blanks and line ends: it also takes in the soft hyphen, a
    // spacing mark, a surrogate and private-use code points.
    const uint32_t yes[] = {9,
                            10,
                            13,
                            32,
                            160,
                            0xAD,
                            0x1680,
                            0x2000,
                            0x200B,
                            0x2028,
                            0x2029,
                            0x3000,
                            0xFEFF,
                            0x0903 /* Mc */,
                            0xD800 /* Cs */,
                            0xE000 /* Co */,
                            0x10FFFD};
    // Many of these border accepted values, such as 8 and 14 around the tab-to-return range and
    // 0xA1 after 160. 0x110000 lies beyond the last code point, 0x10FFFF.
    const uint32_t no[] = {0, 8, 14, 31, 'a', 127, 0x85, 159, 0xA1, 0x0300 /* Mn */, 0x4E00, 0x10FFFE, 0x110000};
    for (uint32_t c : yes) EXPECT_TRUE(IsWhiteSpace(c)) << std::hex << c;
    for (uint32_t c : no) EXPECT_FALSE(IsWhiteSpace(c)) << std::hex << c;
}

TEST(ProtocolText, Utf8Decode) {
    // Advance is the number of bytes consumed. E2 82 AC carries the bits 2, 02 and 2C, so 0x2000 +
    // 0x80 + 0x2C = 0x20AC after three bytes. Empty text gives 0 and doesn't move, so a loop over
    // the text cannot run past its terminator.
    struct Case {
        const char* text;
        uint32_t codePoint;
        int advance;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xDF\xBF", 0x7FF, 2},  // lead bytes 0xD0-0xDF start two-byte sequences
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        // Decoding moves this copy, and c.text keeps the start for measuring the distance.
        const char* p = c.text;
        EXPECT_EQ(Utf8_Decode(&p), c.codePoint) << c.text;
        EXPECT_EQ(p - c.text, c.advance) << c.text;
    }
    // A sequence cut short by the end of the text stops at the terminator.
    const char* cut = "\xE2\x82";
    const char* p = cut;
    // The lead byte announces three bytes but only two are there. Just the stopping place is
    // checked, not the decoded value.
    Utf8_Decode(&p);
    EXPECT_EQ(p - cut, 2);
}

}  // namespace
