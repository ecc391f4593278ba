// The library's JSON writer: the pretty and compact forms, byte-wise sorted names, numbers, the
// five escapes, methods, roots it refuses and trees it must not follow for ever.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "input/binding_test_support.h"
#include "input/input_harness.h"
#include "runtime/zsc.h"

namespace {

using inputtest::Set;
using zsc::str;

// Builds value trees in a running harness, passes them to __input_snap_to_json and compares the
// returned text character by character. Struct makes the input, and Write calls the script with
// both flags and can hand out the error text. Scalars are tested inside arrays or structs, because
// the writer accepts no other root. GoogleTest makes a new fixture object for each test, so each
// gets its own harness, and SetUp stops a test whose harness is not running.
class InputJsonWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Running()) << h.ErrorOutput(); }

    // Members are set one after another on a struct parsed from "{}", so an empty list gives an
    // empty struct. Calls can be nested, since a finished struct is itself a value.
    RValue Struct(std::vector<std::pair<const char*, RValue>> members) {
        const RValue s = inputtest::Json(h, "{}");
        for (auto& [name, value] : members) Set(h, s, name, value);
        return s;
    }
    // An empty text may mean a refused root, so tests of refusals pass error as well and compare
    // both.
    std::string Write(const RValue& v, bool pretty, bool alphabetise, std::string* error = nullptr) {
        return h.CallScript("__input_snap_to_json", {v, RValue(pretty), RValue(alphabetise)}, error).AsCStringOrEmpty();
    }

    inputtest::InputHarness h;
};

TEST_F(InputJsonWriter, PrettyAndCompactFormsOfOneTree) {
    const RValue tree = Struct({{"c", Struct({})}, {"a", RValue(1)}, {"b", zsc::NewArray({RValue(true), str("x")})}});
    // The pretty form indents by four spaces a level and puts a space on each side of the colon,
    // while an empty struct stays "{}" on one line. The members went in as c, a, b and come out
    // sorted.
    EXPECT_EQ(Write(tree, true, true),
              "{\n    \"a\" : 1,\n    \"b\" : [\n        true,\n        \"x\"\n    ],\n    \"c\" : {}\n}");
    EXPECT_EQ(Write(tree, false, true), "{\"a\":1,\"b\":[true,\"x\"],\"c\":{}}");
    // Without sorting the members keep the struct's own order (the order the runtime lists its
    // names in, which follows the names' ids); the flags default to false.
    const std::map<std::string, std::string> member = {{"a", "1"}, {"b", "[true,\"x\"]"}, {"c", "{}"}};
    // The expected text is built from the runtime's own listing, so the test does not depend on
    // one fixed order. If the names came as c, a, b, it would start with {"c":{},"a":1. A name
    // missing from the map makes at() throw, which fails the test.
    const RValue names = h.CallBuiltin("variable_struct_get_names", {tree});
    std::string own = "{";
    for (int32_t i = 0; i < static_cast<int32_t>(zsc::real(h.CallBuiltin("array_length", {names}))); ++i) {
        const std::string name = h.CallBuiltin("array_get", {names, RValue(i)}).AsCStringOrEmpty();
        own += (i ? ",\"" : "\"") + name + "\":" + member.at(name);
    }
    EXPECT_EQ(std::string(h.CallScript("__input_snap_to_json", {tree}).AsCStringOrEmpty()), own + "}");
    // Byte order puts capitals before the underscore and the underscore before small letters: B is
    // 0x42, _ is 0x5F and a is 0x61.
    EXPECT_EQ(Write(Struct({{"a", RValue(1)}, {"_b", RValue(2)}, {"B", RValue(3)}}), false, true),
              "{\"B\":3,\"_b\":2,\"a\":1}");
    EXPECT_EQ(Write(Struct({}), true, true), "{}");
    EXPECT_EQ(Write(zsc::NewArray(), true, true), "[]");
    EXPECT_EQ(Write(zsc::NewArray(), false, false), "[]");
}

TEST_F(InputJsonWriter, NumbersAndOtherScalars) {
    // Fractions are rounded to ten decimals and lose their trailing zeros: 2.0 / 3 ends in 7, 0.5
    // stays short and 1e-12 becomes 0. Negative zero keeps its sign, a 64-bit integer is written
    // in full, and infinity becomes a quoted marker because JSON has no number for it.
    const struct {
        RValue value;
        const char* text;
    } cases[] = {{RValue(5), "5"},
                 {RValue(100), "100"},
                 {RValue(0.5), "0.5"},
                 {RValue(1.0 / 3), "0.3333333333"},
                 {RValue(2.0 / 3), "0.6666666667"},
                 {RValue(1e20), "100000000000000000000"},
                 {RValue(1e-12), "0"},
                 {RValue(-0.25), "-0.25"},
                 {RValue(-0.0), "-0"},
                 {RValue(false), "false"},
                 {zsc::undefined(), "null"},
                 {RValue(int64_t{1} << 40), "1099511627776"},
                 {RValue(HUGE_VAL), "\"@@infinity$$\""}};
    for (const auto& c : cases)
        EXPECT_EQ(Write(zsc::NewArray({c.value}), false, false), std::string("[") + c.text + "]");
    // A strength that is not finite still parses back from the pretty text.
    const std::string pretty = Write(Struct({{"s", RValue(HUGE_VAL)}}), true, true);
    const RValue back = inputtest::Json(h, pretty.c_str());
    EXPECT_TRUE(std::isinf(static_cast<double>(h.Member(back, "s"))));
}

TEST_F(InputJsonWriter, EscapesMethodsAndNames) {
    // The first two escaped characters in the input are a real backslash and the letter n, not a
    // line break, so only the backslash is doubled. The slash, the 0x01 byte and the two UTF-8
    // bytes pass through unchanged.
    EXPECT_EQ(Write(zsc::NewArray({str("a\\n\"b\"\t\r\n/\x01\xc3\xa9")}), false, false),
              "[\"a\\\\n\\\"b\\\"\\t\\r\\n/\x01\xc3\xa9\"]");
    const RValue method = h.Global("input_check");
    // A struct drops a member that holds a method, name and all.
    EXPECT_EQ(Write(Struct({{"m", method}, {"k", RValue(1)}}), false, false), "{\"k\":1}");
    // In an array a method becomes null, so the elements after it keep their positions.
    EXPECT_EQ(Write(zsc::NewArray({method, RValue(2)}), true, false), "[\n    null,\n    2\n]");
    EXPECT_EQ(Write(Struct({{"m", method}}), false, false), "{}");
    // The struct has a member, though it is not written, so the pretty form still opens its lines
    // and leaves an empty one. A struct without members gives "{}" instead.
    EXPECT_EQ(Write(Struct({{"m", method}}), true, false), "{\n\n}");
    EXPECT_EQ(Write(Struct({{"q\"", RValue(1)}}), false, false), "{\"q\"\":1}");
}

TEST_F(InputJsonWriter, RefusedRootsAndEndlessTrees) {
    for (const RValue& root : {RValue(3), str("text"), zsc::undefined()}) {
        std::string error;
        EXPECT_EQ(Write(root, true, true, &error), "");
        // This text is compared bare, without the LibraryError wrapper that the depth error below
        // needs.
        EXPECT_EQ(error, "Value not struct or array. Returning empty string\n ");
    }
    // A struct that holds itself, and an array nested far too deep, end with an error.
    const RValue loop = Struct({});
    Set(h, loop, "self", loop);
    RValue deep = zsc::NewArray();
    // Each pass wraps the array once more, which gives 1001 nested arrays around nothing, far
    // beyond the limit of 128.
    for (int i = 0; i < 1000; ++i) deep = zsc::NewArray({deep});
    for (const RValue& root : {loop, deep}) {
        std::string error;
        // The returned text is ignored, as only the error counts here.
        Write(root, false, false, &error);
        EXPECT_EQ(error, inputtest::LibraryError(
                             "JSON writer: nesting deeper than 128 levels (does a struct or array contain itself?)"));
    }
    // This breaks the cycle, so the struct no longer holds itself.
    Set(h, loop, "self", zsc::undefined());
    // The writer still works afterwards.
    EXPECT_EQ(Write(zsc::NewArray({RValue(1)}), false, false), "[1]");
}

}  // namespace
