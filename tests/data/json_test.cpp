// JSON conversion through the runner's registered json_* built-ins and the ds_* built-ins.
#include <json-c/json.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <limits>

#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/json.h"
#include "ds_fixture.h"
#include "runtime/array.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/zsc.h"
#include "support/value_trees.h"

namespace {

using dstest::DsTest;
using testsupport::Str;
using zsc::NewArray;

class JsonTest : public DsTest {
protected:
    // Registers the built-ins only when json_parse is not found yet, so several tests in one
    // process do not register them twice.
    void SetUp() override {
        DsTest::SetUp();
        int32_t id;
        if (!Function_Find("json_parse", &id)) JsonBuiltins_Register();
    }
    // Members are put in the order of the list, which the tests on printed order rely on.
    static RValue Struct(std::initializer_list<std::pair<const char*, RValue>> members) {
        RValue v;
        JS_NewObject(&v);
        for (const auto& [name, value] : members) v.obj->PutValue(name, value, ATTR_ENUMERABLE | ATTR_WRITABLE);
        return v;
    }
    // Uses EXPECT because ASSERT cannot leave a function that returns a value. A wrong kind or a
    // missing member therefore records a failure and hands back an unset value instead of
    // following a null pointer.
    static RValue Member(const RValue& s, const char* name) {
        EXPECT_EQ(s.Kind(), KIND_OBJECT);
        RValue* cell = s.obj ? s.obj->FindMemberByName(name) : nullptr;
        EXPECT_NE(cell, nullptr) << name;
        return cell ? *cell : RValue();
    }
    // Same JSON content, members in any order (map order is the hash table's).
    static void ExpectSameJson(const std::string& actual, const char* expected) {
        // Text that does not parse gives null and fails the check, and json_object_put accepts
        // null. The JSON text null also parses to a null pointer, so this helper cannot compare
        // it.
        json_object* a = json_tokener_parse(actual.c_str());
        json_object* e = json_tokener_parse(expected);
        EXPECT_TRUE(a && json_object_equal(a, e)) << actual;
        json_object_put(a);
        json_object_put(e);
    }
    std::string Stringify(const RValue& v) { return Text(Call("json_stringify", {v})); }
    RValue Parse(const char* text) { return Call("json_parse", {Str(text)}); }
    // Looks the key up as a string, through the same built-in a script would use.
    RValue MapValue(int32_t map, const char* key) {
        RValue v = Call("ds_map_find_value", {RValue(map), Str(key)});
        return v;
    }
};

TEST_F(JsonTest, StructRoundTripKeepsMembersInOrderAndArrays) {
    RValue s = Struct({{"a", RValue(1)}, {"b", Str("x")}, {"c", NewArray({RValue(1), RValue(2)})}});
    const std::string text = Stringify(s);
    json_object* json = json_tokener_parse(text.c_str());
    ASSERT_NE(json, nullptr) << text;
    ASSERT_EQ(json_object_object_length(json), 3);
    std::vector<std::string> keys;
    // json-c walks members in the order they were added, so this checks the order of the text. The
    // keys belong to the json object and are copied before it is released.
    json_object_object_foreach(json, k, v) {
        (void)v;
        keys.push_back(k);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
    json_object_put(json);

    RValue back = Parse(text.c_str());
    EXPECT_EQ(Num(Member(back, "a")), 1.0);
    EXPECT_EQ(Text(Member(back, "b")), "x");
    RValue c = Member(back, "c");
    // An ASSERT here, as the lines below follow c.arr.
    ASSERT_EQ(c.Kind(), KIND_ARRAY);
    ASSERT_EQ(c.arr->Length(), 2);
    EXPECT_EQ(Num(*c.arr->At(0)), 1.0);
    EXPECT_EQ(Num(*c.arr->At(1)), 2.0);
    EXPECT_STREQ(back.obj->className, "___struct___");
}

TEST_F(JsonTest, NonFiniteAndWideIntegersTravelAsMarkersOrNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no form for these three values, so each travels as a marker string and must come
    // back as a number.
    EXPECT_EQ(Stringify(RValue(std::nan(""))), "\"@@nan$$\"");
    EXPECT_EQ(Stringify(RValue(inf)), "\"@@infinity$$\"");
    EXPECT_EQ(Stringify(RValue(-inf)), "\"@@-infinity$$\"");
    EXPECT_TRUE(std::isnan(Num(Parse("\"@@nan$$\""))));
    EXPECT_EQ(Num(Parse("\"@@infinity$$\"")), inf);
    EXPECT_EQ(Num(Parse("\"@@-infinity$$\"")), -inf);

    // 2^53 + 1 is 9007199254740993, the first positive integer a double cannot hold. It is written
    // as a marker with hex digits, 20000000000001, so that no reader rounds it to 2^53.
    const int64_t odd = (int64_t{1} << 53) + 1;
    EXPECT_EQ(Stringify(RValue(odd)), "\"@i64@20000000000001$i64$\"");
    RValue back = Parse("\"@i64@20000000000001$i64$\"");
    ASSERT_EQ(back.Kind(), KIND_INT64);
    EXPECT_EQ(back.i64, odd);
    // Goes through the printed text rather than a fixed one, so only the round trip of the
    // negative value is pinned, not its spelling.
    RValue negative = Parse(Stringify(RValue(-odd)).c_str());
    ASSERT_EQ(negative.Kind(), KIND_INT64);
    EXPECT_EQ(negative.i64, -odd);

    // 2^32 is beyond 32 bits but exact in a double, so it is printed as a plain number and still
    // comes back as a 64-bit integer.
    const int64_t wide = int64_t{1} << 32;
    EXPECT_EQ(Stringify(RValue(wide)), "4294967296");
    RValue wideBack = Parse("4294967296");
    ASSERT_EQ(wideBack.Kind(), KIND_INT64);
    EXPECT_EQ(wideBack.i64, wide);
    // A marker is only a marker when it is the whole string.
    EXPECT_EQ(Text(Parse("\"@i64@$i64$\"")), "@i64@$i64$");
    EXPECT_EQ(Text(Parse("\"x@@nan$$\"")), "x@@nan$$");
}

TEST_F(JsonTest, ScalarsAndPrinting) {
    EXPECT_EQ(Num(Parse("true")), 1.0);
    RValue null = Parse("null");
    // JSON null becomes a null pointer value, not undefined. Undefined is printed as null further
    // down, so it does not survive a round trip as undefined.
    EXPECT_EQ(null.Kind(), KIND_PTR);
    EXPECT_EQ(null.ptr, nullptr);
    EXPECT_EQ(CallError("json_parse", {Str("")}), "JSON parse error");
    // The slash is escaped, as json-c does by default.
    EXPECT_EQ(Stringify(Str("a/b")), "\"a\\/b\"");
    EXPECT_EQ(Stringify(RValue(0.5)), "0.5");
    // A whole real is printed without a fraction, so the text does not tell 3.0 from the integer
    // 3.
    EXPECT_EQ(Stringify(RValue(3.0)), "3");
    EXPECT_EQ(Stringify(RValue(true)), "true");
    RValue undefined;
    RValue_SetUndefined(&undefined);
    EXPECT_EQ(Stringify(undefined), "null");
    RValue arr = NewArray({RValue(1)});
    // A true second argument selects the layout with line breaks and two-space indents.
    EXPECT_EQ(Text(Call("json_stringify", {arr, RValue(true)})), "[\n  1\n]");
}

// Gives the test a function object to store in a struct; its body does not matter.
void NoOp(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

// The child's own a, 1, hides the prototype's 99, and p is found only in the prototype. The method
// f and the unset member gone are enumerable, so they are left out for what they hold and not for
// their attributes.
TEST_F(JsonTest, StructMembersComeFromThePrototypeChainWithoutMethodsOrUnsetMembers) {
    RValue proto = Struct({{"p", RValue(3)}, {"a", RValue(99)}});
    RValue method;
    RValue_SetObject(&method, JS_NewNativeFunction(NoOp, 0, false));
    proto.obj->PutValue("f", method, ATTR_ENUMERABLE);
    RValue child = Struct({{"a", RValue(1)}});
    child.obj->PutValue("gone", RValue(), ATTR_ENUMERABLE);
    VXObjectBase_SetPrototype(child.obj, proto.obj);
    ExpectSameJson(Stringify(child), "{\"a\":1,\"p\":3}");
}

TEST_F(JsonTest, CyclesBecomeNull) {
    RValue s = Struct({{"n", RValue(1)}});
    // The struct now holds itself. The inner occurrence must be printed as null, or the walk would
    // never end.
    s.obj->PutValue("self", s, ATTR_ENUMERABLE);
    EXPECT_EQ(Stringify(s), "{\"n\":1,\"self\":null}");
    RValue a = NewArray({RValue(1), RValue(2)});
    *a.arr->At(1) = a;
    EXPECT_EQ(Stringify(a), "[1,null]");
    // The same array twice side by side is no cycle.
    RValue inner = NewArray({RValue(7)});
    // Only a value met again inside itself counts as a cycle. Marking everything already visited
    // would wrongly turn the second inner array into null.
    EXPECT_EQ(Stringify(NewArray({inner, inner})), "[[7],[7]]");
}

TEST_F(JsonTest, DeepValuesConvertWithoutExhaustingTheStack) {
    RValue top = NewArray({});
    RValue cur = top;
    // Builds 2000 arrays, each inside the one before. top keeps the outermost while cur moves
    // inward, and SetLength makes the cell before it is written.
    for (int i = 0; i < 2000; ++i) {
        RValue next = NewArray({});
        cur.arr->SetLength(1);
        *cur.arr->At(0) = next;
        cur = next;
    }
    const std::string text = Stringify(top);
    // Past some depth the printer writes null instead of going deeper; the test does not fix that
    // depth.
    EXPECT_NE(text.find("null"), std::string::npos);
    // Deeper than the parser allows is a parse error.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    EXPECT_EQ(CallError("json_parse", {Str(deep.c_str())}), "JSON parse error");
}

// json_stringify prints straight from the values: its text must be json-c's printing of the
// converted tree, byte for byte, in both layouts.
TEST_F(JsonTest, DirectPrintingMatchesJsonCPrintingOfTheTree) {
    // Compares two routes for one value: conversion to a json-c tree that json-c prints, and
    // Json_Stringify. The expected text is copied first because the printed buffer belongs to the
    // tree and goes away with json_object_put.
    auto expectSame = [](const RValue& v, const char* what) {
        for (int flags : {0, JSON_C_TO_STRING_PRETTY}) {
            json_object* tree = Json_FromValue(v);
            const std::string expected = json_object_to_json_string_ext(tree, flags);
            json_object_put(tree);
            std::string actual;
            Json_Stringify(v, flags != 0, actual);
            EXPECT_EQ(actual, expected) << what << " flags " << flags;
        }
    };
    // Doubles: every kind of magnitude and fraction, and random bit patterns.
    std::vector<double> reals = {0.0, -0.0, 0.5, -0.5, 1.0 / 1024, -1023.0 / 1024, 999999.75, -999999.9990234375,
                                 1e6 + 0.5, 0.1, 1.0 / 3, 1e15, -1e15, 1e15 + 0.5, 123456789012345678.0, 1e300,
                                 5e-324, 2.2250738585072014e-308, 4503599627370495.5, 0.0009765625, 3.0};
    // The fixed start value gives the same sequence on each run, so a failure can be repeated. It
    // must not be 0, since the shifts and xors below would then yield 0 for ever.
    uint64_t bits = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 3000; ++i) {
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        double d;
        // Takes the 64 bits as a double as they are, which also reaches NaN, infinities and
        // subnormal values.
        std::memcpy(&d, &bits, sizeof d);
        reals.push_back(d);
        // Multiples of 1/1024 between about -976562.5 and 976562.5, all exact in a double. A
        // remainder of 1000000512, for example, gives 512 / 1024 = 0.5.
        reals.push_back(static_cast<double>(static_cast<int64_t>(bits % 2000000000) - 1000000000) / 1024);
        // Eighths from -250 to 249.875, small values with at most three decimals.
        reals.push_back(static_cast<double>(static_cast<int64_t>(bits % 4000) - 2000) / 8);
    }
    // The text is only the label of a failure; with its six decimals, 5e-324 shows as 0.000000.
    for (double d : reals) expectSame(RValue(d), std::to_string(d).c_str());
    // Values on both sides of the limits where the printed form may change: the 32-bit range, 2^53
    // and the ends of the 64-bit range.
    for (int64_t v : {int64_t{0}, int64_t{2147483646}, int64_t{2147483647}, -int64_t{2147483647} - 1,
                      (int64_t{1} << 53) + 1, int64_t{1} << 62, INT64_MIN, INT64_MAX})
        expectSame(RValue(v), std::to_string(v).c_str());

    std::string controls;
    // Starts at 1 because a zero byte would end the C string passed to Str.
    for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
    const RValue text = Str(("q\"b\\s/" + controls + "\x7f caf\xC3\xA9 end").c_str());
    RValue undefined;
    RValue_SetUndefined(&undefined);
    RValue pointer;
    RValue_SetPointer(&pointer, nullptr);
    RValue proto = Struct({{"shared", RValue(1)}, {"onlyUp", Str("up")}});
    RValue empty = Struct({});
    RValue child = Struct({{"shared", RValue(2)}, {"list", NewArray({RValue(1.5), text, NewArray({}), empty})},
                           {"flag", RValue(true)}, {"none", undefined}, {"ptr", pointer}});
    // One struct now joins the special cases: an own member hiding an inherited one, a member
    // found only in the prototype, undefined, a null pointer and, below, a reference to itself.
    VXObjectBase_SetPrototype(child.obj, proto.obj);
    child.obj->PutValue("self", child, ATTR_ENUMERABLE);
    expectSame(child, "struct tree");
    expectSame(NewArray({}), "empty array");
    expectSame(empty, "empty struct");
    expectSame(text, "escapes");

    // Maps and lists marked inside a struct, with keys whose texts collide.
    const int32_t map = static_cast<int32_t>(Num(Call("ds_map_create")));
    // The number 1 and the string "1" are different map keys but the same JSON name. A json-c
    // object holds one member for each name, so the direct printer must settle on the same one.
    Call("ds_map_add", {RValue(map), RValue(1), Str("number key")});
    Call("ds_map_add", {RValue(map), Str("1"), Str("text key")});
    const int32_t list = static_cast<int32_t>(Num(Call("ds_list_create")));
    Call("ds_list_add", {RValue(list), RValue(4), Str("x")});
    Call("ds_map_add_list", {RValue(map), Str("items"), RValue(list)});
    RValue holder = Struct({{"before", RValue(0)}});
    // A map is known to scripts by a plain number. The mark bit set on the kind makes the
    // converter follow it as a nested map instead of printing the index.
    RValue marked = RValue(static_cast<double>(map));
    marked.kind |= KIND_MARK_MAP;
    holder.obj->PutValue("m", marked, ATTR_ENUMERABLE);
    expectSame(holder, "marked map");
}

TEST_F(JsonTest, ScriptErrors) {
    EXPECT_EQ(CallError("json_stringify"), "json_stringify expects a parameter");
    // A number is refused even though its text would be valid JSON.
    EXPECT_EQ(CallError("json_parse", {RValue(5)}), "json_parse : expects a string argument");
    EXPECT_EQ(CallError("json_parse", {Str("{\"a\":")}), "JSON parse error");
    EXPECT_EQ(CallError("json_parse", {Str("nonsense")}), "JSON parse error");
}

// json-c's tree of the text, converted; `ok` tells whether json-c took the text.
RValue LibraryValue(const char* text, bool* ok) {
    // Success is judged by the error code and not by the pointer, because the valid text null also
    // gives a null tree.
    json_tokener_error error = json_tokener_success;
    json_object* json = json_tokener_parse_verbose(text, &error);
    *ok = error == json_tokener_success;
    RValue value;
    if (*ok) Json_ToValue(value, json);
    json_object_put(json);
    return value;
}

// Nested(2), for example, gives [[1]].
std::string Nested(int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST_F(JsonTest, PlainJsonIsReadDirectlyToTheValuesOfJsonCsTree) {
    // 24 levels is the deepest nesting the direct reader takes; the next test shows that 25 levels
    // go to json-c.
    const std::string deepest = Nested(24);
    const std::string cases[] = {
        R"({"name":"item","value":1.25,"count":7,"tags":[1,2.5,"t",true,false,null],"child":{"x":-3,"y":[]}})",
        " \t\r\n[ 1 , { } , [ ] ] \n",
        R"([[],{},[[]],{"a":{}},[{"b":[{"c":[]}]}]])",
        "{}", "\"\"", "0", "-1", "true", "null",
        // 32-bit integers (less the lowest) become reals, the others stay 64-bit.
        "[2147483647,-2147483647,-2147483648,2147483648,123456789012345678,-123456789012345678]",
        "[0.1,-0.0,1e308,4.9e-324,2.2250738585072014e-308,1E+2,1e-2,123.456e7,0.30000000000000004,-5.5E-3]",
        // Reals with integer parts longer than any integer's.
        "[12222222222222222222222222222222222.25,-98765432109876543210e-3]",
        R"(["esc \" \\ \/ \b \f \n \r \t", "\u0041\u00e9\u20ac\uFFFF", "raw )" "\xc3\xa9 \xff" R"("])",
        // Markers, also when written with escapes.
        R"(["@@nan$$","@@infinity$$","@@-infinity$$","@i64@20000000000001$i64$","@i64@$i64$","@\u0040nan$$"])",
        // A repeated key keeps its first place and takes the last value.
        R"({"a":1,"b":{"a":[2]},"a":{"k":"v"}})",
        R"({"":1, "k\u00e9y\n":[{"a":[1,{"b":[2]}]}], "long key with spaces":"x"})",
        deepest,
    };
    for (const std::string& text : cases) {
        RValue mine;
        // The direct reader must take each of these texts itself. The result is then held against
        // json-c's converted tree, so json-c stays the reference for kinds and rounding and no
        // expected values are written out here.
        ASSERT_TRUE(Json_ParsePlain(mine, text.c_str(), text.size())) << text;
        bool ok = false;
        const RValue library = LibraryValue(text.c_str(), &ok);
        ASSERT_TRUE(ok) << text;
        EXPECT_EQ(testsupport::TreeDifference(mine, library), "") << text;
    }
}

TEST_F(JsonTest, TextOutsidePlainJsonIsLeftToJsonC) {
    const std::string tooDeep = Nested(25);
    const std::string cases[] = {
        // json-c's dialect and corners: it decides.
        "[1,2,]", R"({"a":1,})", "/* note */ [1]", "[1] // note", "['single']", R"({'a':1})", "NaN", "[Infinity]",
        "[-Infinity]", "True", "NULL", R"("\ud83d\ude00")", R"("\u0000x")", "-0", "[-0]", "12345678901234567890",
        "[1e400]", "[-1e400]", "[1e-400]", "\xEF\xBB\xBF[1]", "[1\v]", "\"tab\there\"", tooDeep,
        // Not JSON at all.
        "[01]", "1.", ".5", "+1", "1e", "[1] x", "{a:1}", "", "   ", "[", R"({"a"})", R"("\x")", R"("\u12g4")",
        R"({"a":1 "b":2})", "[1 2]", "\"open",
    };
    for (const std::string& text : cases) {
        RValue mine;
        EXPECT_FALSE(Json_ParsePlain(mine, text.c_str(), text.size())) << text;
        // A refused text must leave the target unset, even when the trouble comes after a complete
        // value, as in "[1] x". Nothing half read may show through.
        EXPECT_EQ(mine.Kind(), KIND_UNSET) << text;
        RValue parsed;
        // Json_ParseText must agree with json-c on whether a text is taken at all; values are
        // compared only where json-c took it.
        const bool took = Json_ParseText(parsed, text.c_str());
        bool ok = false;
        const RValue library = LibraryValue(text.c_str(), &ok);
        EXPECT_EQ(took, ok) << text;
        if (ok) {
            EXPECT_EQ(testsupport::TreeDifference(parsed, library), "") << text;
        }
    }
}

TEST_F(JsonTest, DecodeWrapsArraysTextAndNumbers) {
    // json_decode returns a map index, so a top-level array is stored under the key "default" as a
    // marked list.
    const int32_t list = static_cast<int32_t>(Num(Call("json_decode", {Str("[1,2]")})));
    ASSERT_GE(list, 0);
    RValue stored;
    {
        // The entry is read under the lock and its value copied out, so the pointer into the map
        // is not used after the lock ends.
        DsMutexLock hold;
        DsMapEntry* e = DsMap_Get(list)->Find(Str("default"));
        ASSERT_NE(e, nullptr);
        stored = e->value;
    }
    EXPECT_TRUE(stored.kind & KIND_MARK_LIST);
    CDS_List* nested = DsList_Get(Ds_MarkedIndex(stored));
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->Size(), 2);
    EXPECT_EQ(nested->Get(1)->real, 2.0);

    struct Case {
        RValue input;
        const char* expected;
    };
    const Case cases[] = {
        {Str("hello"), "hello"},
        {RValue(5), "5.00"},
        {Str("\xEF\xBB\xBF  hi "), "  hi "},
        {Str("{not json}"), "{not json}"},
    };
    // Input that is not an object ends up under "default" and is read back as text. The byte order
    // mark is dropped, but the blanks after it stay.
    for (const Case& c : cases) {
        const int32_t m = static_cast<int32_t>(Num(Call("json_decode", {c.input})));
        ASSERT_GE(m, 0) << c.expected;
        EXPECT_EQ(Text(MapValue(m, "default")), c.expected);
    }
    // Only a double quote sets this text apart from the last case above, yet the result is -1
    // instead of a map holding the text.
    EXPECT_EQ(Num(Call("json_decode", {Str("{not \"json}")})), -1.0);

    const int32_t big = static_cast<int32_t>(Num(Call("json_decode", {Str("{\"n\": 5000000000, \"z\": null}")})));
    // Integers stop at the 32-bit maximum here: 5000000000 becomes 2147483647, whereas json_parse
    // keeps wide integers.
    EXPECT_EQ(Num(MapValue(big, "n")), 2147483647.0);
    RValue z = MapValue(big, "z");
    EXPECT_EQ(z.Kind(), KIND_PTR);
}

TEST_F(JsonTest, EncodeWritesNestedStructuresAndNullForSelfReference) {
    const int32_t m = static_cast<int32_t>(
        Num(Call("json_decode", {Str("{\"inner\": {\"k\": \"v\"}, \"list\": [1, {\"q\": true}], \"x\": 2.5}")})));
    ASSERT_GE(m, 0);
    // The true read from the input is written back as 1, since the map keeps it as a number.
    ExpectSameJson(Text(Call("json_encode", {RValue(m)})), "{\"inner\":{\"k\":\"v\"},\"list\":[1,{\"q\":1}],\"x\":2.5}");
    // The map holding itself as a nested map.
    Call("ds_map_add_map", {RValue(m), Str("me"), RValue(m)});
    const std::string text = Text(Call("json_encode", {RValue(m)}));
    EXPECT_NE(text.find("\"me\":null"), std::string::npos) << text;
    // Take the self reference out again before the pool is destroyed.
    {
        DsMutexLock hold;
        DsMapEntry* e = DsMap_Get(m)->Find(Str("me"));
        ASSERT_NE(e, nullptr);
        // Without its mark the entry is a plain number, so destroying the map does not lead back
        // to the map itself.
        e->value.kind &= ~KIND_MARKS;
    }
    EXPECT_EQ(Text(Call("json_encode", {RValue(-1)})), "");
    // Any index that names no map gives empty text, whether negative or merely unused.
    EXPECT_EQ(Text(Call("json_encode", {RValue(999)})), "");
    // Without arguments, called as compiled code calls (the arguments read where the caller keeps
    // them): a value lying where the first argument would be, here the map's index, is not read.
    int32_t encode = -1;
    ASSERT_TRUE(Function_Find("json_encode", &encode));
    RValue beside(m), result;
    // The count is 0 although the pointer leads to a valid map index. Reading it anyway would
    // return that map's JSON instead of empty text.
    Builtin_CallValuesByIndex(nullptr, nullptr, result, 0, encode, &beside);
    EXPECT_EQ(Text(result), "");
}

TEST_F(JsonTest, TextToMapAndBack) {
    const int32_t m = Json_TextToDsMap("{\"a\": 1}", -1);
    ASSERT_GE(m, 0);
    // -1 as the second argument asks for a new map, and its index is returned. With an existing
    // map the members are added to it and the result is -1 even on success, so -1 alone does not
    // mean failure.
    EXPECT_EQ(Json_TextToDsMap("{\"b\": \"two\", \"a\": 9}", m), -1);
    EXPECT_EQ(Num(MapValue(m, "a")), 1.0);  // an existing key keeps its first value
    EXPECT_EQ(Text(MapValue(m, "b")), "two");
    EXPECT_EQ(Json_TextToDsMap("[1]", -1), -1);
    EXPECT_EQ(Json_TextToDsMap("{", -1), -1);
    std::string text = "old";
    // The old text is replaced, not extended; otherwise the comparison below would not parse.
    DsMapToJsonText(m, text);
    ExpectSameJson(text, "{\"a\":1,\"b\":\"two\"}");
    EXPECT_NE(text.find("\": "), std::string::npos) << "spaced printing: " << text;
    std::string untouched = "old";
    // An index without a map leaves the output string as it was.
    DsMapToJsonText(12345, untouched);
    EXPECT_EQ(untouched, "old");
}

}  // namespace
