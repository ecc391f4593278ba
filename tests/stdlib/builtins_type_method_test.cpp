// Type tests, conversions, method values and weak references through the function table, with
// compiled scripts bound from a script table made at run time.
#include "stdlib/builtins_method.h"
#include "stdlib/builtins_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/instance.h"
#include "world/object.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Obj;
using testsupport::OfKind;
using testsupport::Str;

// Exercises the type tests, conversions, method values and weak references by name, with one
// compiled script, Point. SetUp hands over the compiled function table and the script entry, then
// loads and prepares the scripts; this gives Point index 0, and kPointId is built on that.
// Script_Point appends the arguments of each call to g_calls, from which the method_call test
// reads what was passed. TearDown frees the scripts and detaches the tables, so that the next
// SetUp starts with a script count of zero.
std::vector<std::vector<double>> g_calls;
// Keeps the arguments as reals, so tests must pass numbers, and returns their count. An empty
// inner vector stands for a call with no arguments.
void Script_Point(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    std::vector<double> call;
    for (int i = 0; i < argc; ++i) call.push_back(args[i]->real);
    g_calls.push_back(call);
    result = static_cast<double>(argc);
}

CompiledScriptEntry g_table[] = {
    {"zsc_Script_Point", reinterpret_cast<void*>(&Script_Point), nullptr},
};
const AdditionalCodeEntry kScripts[] = {{"zsc_Script_Point", 0, 0}};
// Index 0 of the script range; the tests use kPointId + 1 and kPointId + 5 as ids that name no
// script.
constexpr double kPointId = SCRIPT_ID_BASE + 0;

class TypeAndMethodBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("is_real", &id)) TypeBuiltins_Register();
        if (!Function_Find("method", &id)) MethodBuiltins_Register();
        g_calls.clear();
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        Code_SetCompiledTable(g_table, static_cast<int32_t>(std::size(g_table)));
        // Point gets index 0 only if no script is left from an earlier test.
        ASSERT_EQ(Script_GetCount(), 0);
        Script_SetAdditionalEntries(kScripts, 1);
        const uint8_t emptyChunk[4] = {0, 0, 0, 0};
        ASSERT_TRUE(Script_Load(emptyChunk, sizeof emptyChunk));
        ASSERT_TRUE(Script_Prepare(nullptr, 0));
    }
    void TearDown() override {
        Script_Free();
        Script_SetAdditionalEntries(nullptr, 0);
        Code_SetCompiledTable(nullptr, 0);
        g_CompiledCodeMode = savedCompiled;
    }
    static RValue Call(const char* name, std::vector<RValue> args) { return CallBuiltin(name, std::move(args)); }
    static bool Is(const char* name, const RValue& v) { return Call(name, {v}).real != 0; }

    testsupport::VariableTablesScope tables;
    bool savedCompiled = true;
};

TEST_F(TypeAndMethodBuiltins, TypeTests) {
    RValue method;
    Method_CreateFromFunction(&method, Script_Point, nullptr);
    RValue plain;
    Struct_New(&plain);
    Object_Init();
    CInstance instance(0, 0, 100001, 0, false);
    const RValue instanceValue = Obj(&instance);
    RValue array;
    Array_CreateEmpty(&array);

    // Points that are easy to miss: is_real rejects a bool that is_numeric accepts, numeric text
    // is not numeric, a method counts as a struct, and an instance does not. is_callable takes a
    // plain number if it is the id of an existing script.
    struct Case {
        const char* test;
        RValue value;
        bool expected;
    } cases[] = {
        {"is_numeric", RValue(true), true},
        {"is_numeric", RValue(int64_t{5}), true},
        {"is_numeric", OfKind(KIND_REF, 100001), true},
        {"is_numeric", Str("5"), false},
        {"is_real", RValue(1.0), true},
        {"is_real", RValue(true), false},
        {"is_bool", RValue(true), true},
        {"is_string", Str("5"), true},
        {"is_array", array, true},
        {"is_undefined", OfKind(KIND_UNDEFINED), true},
        {"is_int64", RValue(int64_t{5}), true},
        {"is_int32", OfKind(KIND_INT32, 5), true},
        {"is_ptr", OfKind(KIND_PTR, 0), true},
        {"is_struct", method, true},
        {"is_struct", plain, true},
        {"is_struct", instanceValue, false},
        {"is_method", method, true},
        {"is_method", plain, false},
        {"is_callable", RValue(kPointId), true},
        {"is_callable", RValue(kPointId + 1), false},
        {"is_nan", RValue(std::nan("")), true},
        {"is_nan", RValue(1.0), false},
        {"is_infinity", RValue(-HUGE_VAL), true},
    };
    for (const Case& c : cases) EXPECT_EQ(Is(c.test, c.value), c.expected) << c.test << " " << RValue_KindName(&c.value);

    // Text that is no number is neither NaN nor infinite, and no error is raised or left pending.
    g_ErrorPending = false;
    EXPECT_EQ(ErrorOf([] { EXPECT_FALSE(Is("is_nan", Str("x"))); }), "");
    EXPECT_EQ(ErrorOf([] { EXPECT_FALSE(Is("is_infinity", Str("x"))); }), "");
    EXPECT_FALSE(g_ErrorPending);

    EXPECT_STREQ(Call("typeof", {RValue(1.0)}).AsCString(), "number");
    EXPECT_STREQ(Call("typeof", {method}).AsCString(), "method");
    // A default RValue is unset, which is not the same as undefined, and typeof raises for it.
    EXPECT_EQ(ErrorOf([] { Call("typeof", {RValue()}); }), "typeof : argument is unset");
}

TEST_F(TypeAndMethodBuiltins, InstanceofNamesTheConstructor) {
    RValue point;
    Struct_New(&point);
    // instanceof takes its name from the prototype, so attaching Point's static object is enough
    // to make a plain struct a Point.
    VXObjectBase_SetPrototype(point.obj, Script_GetStaticObject(Script_GetByIndex(0)));
    VXObjectBase literalPrototype;
    // A class name of this form marks a struct literal and is reported as plain struct.
    literalPrototype.className = "___struct___17";
    RValue literal;
    Struct_New(&literal);
    VXObjectBase_SetPrototype(literal.obj, &literalPrototype);
    RValue array;
    Array_CreateEmpty(&array);
    RValue weak;
    weak.obj = WeakRef_Create(point.obj);
    weak.kind = KIND_OBJECT;
    RValue method;
    Method_CreateFromFunction(&method, Script_Point, nullptr);

    EXPECT_STREQ(Call("instanceof", {point}).AsCString(), "Point");
    EXPECT_STREQ(Call("instanceof", {literal}).AsCString(), "struct");
    EXPECT_EQ(Call("instanceof", {array}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_STREQ(Call("instanceof", {weak}).AsCString(), "weakref");
    EXPECT_STREQ(Call("instanceof", {method}).AsCString(), "function");
    EXPECT_EQ(ErrorOf([&] { Call("instanceof", {point, point}); }), "too many arguments to instanceof");

    EXPECT_TRUE(Call("is_instanceof", {point, RValue(kPointId)}).real);
    EXPECT_TRUE(Call("is_instanceof", {point, method}).real);  // the method of the same script
    EXPECT_FALSE(Call("is_instanceof", {literal, RValue(kPointId)}).real);
    EXPECT_FALSE(Call("is_instanceof", {point, RValue(-1.0)}).real);
    // The prototype is a local, so it is detached before it goes out of scope, as the struct may
    // still exist then.
    literal.obj->prototype = nullptr;
}

TEST_F(TypeAndMethodBuiltins, MethodsFromScriptsAndBuiltins) {
    const RValue undefined = OfKind(KIND_UNDEFINED);
    // Asking twice for the unbound method of one script gives the same object, so a caller must
    // not treat it as its own copy.
    const RValue first = Call("method", {undefined, RValue(kPointId)});
    const RValue second = Call("method", {undefined, RValue(kPointId)});
    ASSERT_EQ(first.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(first.obj, second.obj);
    EXPECT_EQ(Call("method_get_index", {first}).real, kPointId);
    EXPECT_EQ(Call("method_get_self", {first}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));

    RValue s;
    Struct_New(&s);
    // Binding keeps the script index but makes a new method object, as the unbound one is shared.
    const RValue bound = Call("method", {s, first});
    EXPECT_NE(bound.obj, first.obj);
    EXPECT_EQ(Call("method_get_self", {bound}).obj, s.obj);
    EXPECT_EQ(Call("method_get_index", {bound}).real, kPointId);

    // For a built-in, the method index is its position in the function table, looked up here
    // because it depends on registration.
    int32_t typeofIndex = -1;
    ASSERT_TRUE(Function_Find("typeof", &typeofIndex));
    const RValue native = Call("method", {undefined, RValue(static_cast<double>(typeofIndex))});
    EXPECT_EQ(Call("method_get_index", {native}).real, typeofIndex);
    EXPECT_EQ(Call("method", {undefined, RValue(-1.0)}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    // An id in the script range without a script yields an object value with a null pointer,
    // unlike -1, which yields undefined. Code that tests only the kind must still check obj.
    const RValue missing = Call("method", {undefined, RValue(kPointId + 5)});
    EXPECT_EQ(missing.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(missing.obj, nullptr);
    EXPECT_EQ(Call("method_get_index", {Str("x")}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(TypeAndMethodBuiltins, MethodCallPassesOnlyElementsInsideTheArray) {
    RValue values;
    RefDynamicArrayOfRValue* array = Array_Create(&values, 3);
    for (int i = 0; i < 3; ++i) array->elements[i] = static_cast<double>(i + 1);
    const RValue script(kPointId);
    // The range holds the optional start and count. Start 1 with count -2 walks backwards over
    // indices 1 and 0 and passes 2, 1. Start -1 counts from the end, 3 - 1 = 2, and passes 3.
    // Start 1 with count 9 stops at the end of the array and passes 2, 3.
    struct Case {
        std::vector<RValue> range;
        std::vector<double> passed;
    } cases[] = {
        {{}, {1, 2, 3}},
        {{RValue(1.0), RValue(-2.0)}, {2, 1}},
        {{RValue(-1.0)}, {3}},
        {{RValue(1.0), RValue(9.0)}, {2, 3}},
        {{RValue(3.0), RValue(-2.0)}, {3}},   // from past the end backwards: cut to the array
        {{RValue(-9.0), RValue(2.0)}, {}},  // a start below the array: its two indices lie outside
        {{RValue(5.0)}, {}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        std::vector<RValue> args = {script, values};
        args.insert(args.end(), c.range.begin(), c.range.end());
        Call("method_call", args);
        // The script runs once even when the range is empty, with no arguments.
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], c.passed);
    }
    EXPECT_EQ(ErrorOf([&] { Call("method_call", {script, RValue(1.0)}); }), "method_call : argument 1 must be an array");
}

TEST_F(TypeAndMethodBuiltins, ConversionsAndWeakReferences) {
    EXPECT_EQ(Call("real", {Str("2.5")}).real, 2.5);
    EXPECT_EQ(Call("bool", {RValue(0.7)}).Kind(), static_cast<uint32_t>(KIND_BOOL));
    EXPECT_EQ(Call("int64", {RValue(3.9)}).i64, 3);
    EXPECT_EQ(Call("ptr", {RValue(16.0)}).Kind(), static_cast<uint32_t>(KIND_PTR));
    EXPECT_EQ(Call("vxAsm", {Str("nop")}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));

    RValue live, gone;
    Struct_New(&live);
    Struct_New(&gone);
    const RValue liveRef = Call("weak_ref_create", {live});
    const RValue goneRef = Call("weak_ref_create", {gone});
    EXPECT_TRUE(Call("weak_ref_alive", {liveRef}).real);
    // The value is cleared before the object is freed, so gone does not keep a pointer to freed
    // memory; the raw pointer is kept just for the Free call.
    VXObjectBase* dying = gone.obj;
    gone = RValue();
    VXObjectBase::Free(dying, false);
    EXPECT_FALSE(Call("weak_ref_alive", {goneRef}).real);
    EXPECT_EQ(Call("weak_ref_alive", {live}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));

    auto refs = [](std::vector<RValue> items) {
        RValue v;
        RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(items.size()));
        for (size_t i = 0; i < items.size(); ++i) array->elements[i] = items[i];
        return v;
    };
    EXPECT_TRUE(Call("weak_ref_any_alive", {refs({goneRef, liveRef})}).real);
    // The second argument is the start index: from 1 on only the dead reference is left, so the
    // live one at 0 does not count.
    EXPECT_FALSE(Call("weak_ref_any_alive", {refs({liveRef, goneRef}), RValue(1.0)}).real);
    // One element that is no weak reference makes the result undefined, even after a live one.
    EXPECT_EQ(Call("weak_ref_any_alive", {refs({liveRef, RValue(5.0)})}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    // Starting at 1 in an array of length 1 gives undefined, while an empty array raises an error.
    EXPECT_EQ(Call("weak_ref_any_alive", {refs({liveRef}), RValue(1.0)}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(ErrorOf([&] { Call("weak_ref_any_alive", {refs({})}); }), "array passed to weak_ref_any_alive is invalid");
    EXPECT_EQ(ErrorOf([&] { Call("weak_ref_any_alive", {RValue(1.0)}); }),
              "first argument to weak_ref_any_alive is not an array");
    EXPECT_EQ(ErrorOf([&] { Call("weak_ref_create", {RValue(1.0)}); }), "invalid argument passed to weak_ref_create");
    EXPECT_EQ(ErrorOf([&] { Call("weak_ref_create", {}); }), "incorrect number of arguments to weak_ref_create");
}

}  // namespace
