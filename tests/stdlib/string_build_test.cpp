// Formatting, joining, splitting, trimming and walking built-ins through the function table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"
#include "stdlib/builtins_string.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::ErrorOf;
using testsupport::Str;

// Each text goes into its own slot through At, after Array_Create has set the length. Strings({})
// gives an array of length 0, which the splitting and error cases pass as an empty list.
RValue Strings(std::vector<const char*> items) {
    RValue array;
    Array_Create(&array, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValue_SetString(array.arr->At(static_cast<int32_t>(i)), items[i]);
    return array;
}

// Like Strings, but the elements may differ in kind: Values({1, Str("z")}) holds a number and a
// text. The error cases use it to put a number where a list of strings is expected.
RValue Values(std::vector<RValue> items) {
    RValue array;
    Array_Create(&array, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) *array.arr->At(static_cast<int32_t>(i)) = items[i];
    return array;
}

std::vector<std::string> Pieces(const RValue& array) {
    std::vector<std::string> out;
    EXPECT_EQ(array.Kind(), KIND_ARRAY);
    if (array.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < array.arr->length; ++i) out.emplace_back(array.arr->elements[i].AsCStringOrEmpty());
    return out;
}

// Record has no other place to leave what it saw, so the calls collect here. The list outlives a
// single walk, so a test must clear it before each one.
std::vector<std::pair<std::string, double>> g_calls;

// ASSERT_EQ leaves only this function when it fails, which is enough to keep args[1] from being
// read when fewer arguments arrive. The 1.0 stored in result lets the foreach test see that a
// callback's value does not become the value of the walk.
void Record(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    ASSERT_EQ(argc, 2);
    g_calls.emplace_back(args[0]->AsCStringOrEmpty(), static_cast<double>(*args[1]));
    result = 1.0;
}

class StringBuild : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // SetUp runs before every test while the function table stays filled between them, so
        // finding one known name means that registration has already been done.
        if (!Function_Find("string_split", &id)) StringBuiltins_Register();
    }
    static RValue Call(const char* name, std::vector<RValue> args) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    static std::string Text(const char* name, std::vector<RValue> args) {
        // The result stays in v until the return value has been built, because the characters
        // belong to the RValue and the std::string has to copy them first. A wrong kind is
        // reported with the built-in's name and the test goes on.
        const RValue v = Call(name, std::move(args));
        EXPECT_EQ(v.Kind(), KIND_STRING) << name;
        return v.AsCStringOrEmpty();
    }

    // As a member it is built before SetUp runs and destroyed after the test body, so each test
    // gets a fresh one.
    testsupport::VariableTablesScope m_tables;
};

TEST_F(StringBuild, ValueTextsAndPlaceholders) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        std::string expected;
    };
    // A first argument that is not a string is no template: {5, 6} gives "5". In string_format the
    // width covers the part before the point, so width 5 with 2 decimals gives "    3" plus ".14",
    // 8 characters. Negative offset and count work from the end: over 1, 2, 3, 4 an offset of -1
    // starts at 4 and a count of -2 goes back over 4 and 3, giving "43". An offset past the end
    // gives an empty text.
    const std::vector<Case> cases = {
        {"string", {Str("x={0}, y={1}, {0}"), 3, 4.5}, "x=3, y=4.50, 3"},
        {"string", {2.5}, "2.50"},
        {"string", {7}, "7"},
        {"string", {-0.0}, "0"},
        {"string", {Str("{0}")}, "{0}"},
        {"string", {5, 6}, "5"},
        {"string", {Str("{1}{0}{2}"), Str("a"), Str("b")}, "ba{2}"},
        {"string_ext", {Str("{0}-{1}"), Values({1, Str("z")})}, "1-z"},
        {"string_format", {3.14159, 5, 2}, "    3.14"},
        {"string_format", {42, 0, 0}, "42"},
        {"string_format", {-1.5, 0, 3}, "-1.500"},
        {"string_format", {Str("text"), 10, 2}, "text"},
        {"string_concat", {1, Str("a"), 2.5}, "1a2.50"},
        {"string_concat_ext", {Values({1, 2, 3, 4})}, "1234"},
        {"string_concat_ext", {Values({1, 2, 3, 4}), -1, -2}, "43"},
        {"string_join", {Str(", "), 1, 2, 3}, "1, 2, 3"},
        {"string_join", {Str(", ")}, ""},
        {"string_join_ext", {Str("+"), Values({1, 2, 3}), 1}, "2+3"},
        {"string_join_ext", {Str("+"), Values({1, 2, 3}), 5}, ""},
        {"string_join_ext", {Str("+")}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.name, c.args), c.expected) << c.name;

    // A huge number prints whole: all 301 digits and the decimals.
    const std::string huge = Text("string_format", {1e300, 0, 2});
    // 301 digits, the point and 2 decimals make 304. Just the first four digits are compared,
    // since the double nearest to 1e300 is not an exact power of ten and its later digits are not
    // all zeros.
    EXPECT_EQ(huge.size(), 304u);
    EXPECT_EQ(huge.substr(0, 4), "1000");
    EXPECT_EQ(huge.substr(301), ".00");
    // A width of 300 pads the single digit with 299 spaces.
    EXPECT_EQ(Text("string_format", {1, 300, 0}).size(), 300u);
    // Decimals past a double's last digit are zeros, printed without asking printf for them all.
    const std::string many = Text("string_format", {1.5, 0, 5000});
    // "1." and 5000 decimals make 5002. After the leading "1.5" the remaining 4999 characters must
    // all be zeros.
    ASSERT_EQ(many.size(), 5002u);
    EXPECT_EQ(many.substr(0, 3), "1.5");
    EXPECT_EQ(many.find_first_not_of('0', 3), std::string::npos);
    // The width counts the total, the point and the decimals, as for a short precision.
    const std::string third = Text("string_format", {1.0 / 3.0, 4, 1200});
    // Width 4 pads the whole part to "   0", then come the point and 1200 decimals, 1205
    // characters in all. The nine compared below are those four, the point and four threes.
    ASSERT_EQ(third.size(), 4u + 1u + 1200u);
    EXPECT_EQ(third.substr(0, 9), "   0.3333");
}

// Results near the size limit are written in place: a call's peak is about one copy of its
// result, not the text and a copy of it.
TEST_F(StringBuild, LargeResultsAreHeldOnce) {
    // All three cases are sized to give exactly this many bytes: 16 characters repeated kBytes /
    // 16 times, "1." followed by kBytes - 2 decimals, and a 7 padded to a width of kBytes.
    constexpr int64_t kBytes = int64_t{48} << 20;
    struct Case {
        const char* name;
        std::vector<RValue> args;
    };
    const Case cases[] = {
        {"string_repeat", {Str("0123456789abcdef"), static_cast<double>(kBytes / 16)}},
        {"string_format", {1.5, 0, static_cast<double>(kBytes - 2)}},
        {"string_format", {7, static_cast<double>(kBytes), 0}},
    };
    for (const Case& c : cases) {
        // The peak has to be restarted before the call, or the high mark of an earlier case would
        // be measured again.
        MemoryManager::RestartPeak();
        const int64_t before = MemoryManager::GetBytesInUse();
        {
            // The inner block releases this result before the next case begins, so that two large
            // texts are not held together.
            const RValue v = Call(c.name, c.args);
            ASSERT_EQ(v.Kind(), KIND_STRING) << c.name;
            EXPECT_EQ(v.str->Length(), kBytes) << c.name;
        }
        // The limit is 48 MB plus a quarter, 60 MB above the starting point. A second full copy
        // would bring the peak to about 96 MB and fail, while small side allocations still fit.
        EXPECT_LT(MemoryManager::GetPeakBytes(), before + kBytes + kBytes / 4) << c.name;
    }
}

// Placeholders from 1000 on are whole "{i}" texts: "{10000}" is value 10000, not "{1000" and a
// stray "0}".
TEST_F(StringBuild, PlaceholdersPastAThousand) {
    std::vector<RValue> args{Str("{1000}|{10000}|{999}")};
    // Values 0 to 10000 are needed for "{10000}" to name one. Each is twice its index, so an index
    // copied in place of its value would show: 999 must give 1998.
    for (int i = 0; i <= 10000; ++i) args.emplace_back(static_cast<double>(i * 2));
    EXPECT_EQ(Text("string", args), "2000|20000|1998");
}

TEST_F(StringBuild, Splitting) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<RValue> args;
        V expected;
    };
    // The optional arguments are whether to drop empty pieces and how many cuts to make. With one
    // cut "a,,b" gives "a" and ",b", the rest kept whole; with none the text stays in one piece,
    // as it does for an empty delimiter. Part of a delimiter does not cut, so "a<b<>c<" splits
    // once. An empty text gives one empty piece, or none when empty pieces are dropped. For "a--b"
    // the list has "--" before "-"; a cut at the single "-" would leave an empty piece in the
    // middle.
    const std::vector<Case> cases = {
        {"string_split", {Str("a,,b"), Str(",")}, V{"a", "", "b"}},
        {"string_split", {Str("a,,b"), Str(","), true}, V{"a", "b"}},
        {"string_split", {Str("a,,b"), Str(","), false, 1}, V{"a", ",b"}},
        {"string_split", {Str("a,b,"), Str(",")}, V{"a", "b", ""}},
        {"string_split", {Str(",a,b,"), Str(","), true}, V{"a", "b"}},
        {"string_split", {Str("a<>b<>"), Str("<>")}, V{"a", "b", ""}},
        {"string_split", {Str("a<b<>c<"), Str("<>")}, V{"a<b", "c<"}},
        {"string_split", {Str("aéb"), Str("é")}, V{"a", "b"}},
        {"string_split", {Str("a,b"), Str("")}, V{"a,b"}},
        {"string_split", {Str("a,b"), Str(","), false, 0}, V{"a,b"}},
        {"string_split", {Str(""), Str(",")}, V{""}},
        {"string_split", {Str(""), Str(","), true}, V{}},
        {"string_split_ext", {Str("a-b_c"), Strings({"-", "_"})}, V{"a", "b", "c"}},
        {"string_split_ext", {Str("a--b"), Strings({"", "--", "-"})}, V{"a", "b"}},
        {"string_split_ext", {Str("a-b_c"), Strings({"-", "_"}), false, 1}, V{"a", "b_c"}},
        {"string_split_ext", {Str("a-b"), Strings({})}, V{"a-b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Pieces(Call(c.name, c.args)), c.expected) << c.name;

    // The one-element form holds the first argument value itself.
    const RValue whole = Call("string_split", {12, Str("")});
    // Stops the test here on a wrong kind, since the next check reads through arr.
    ASSERT_EQ(whole.Kind(), KIND_ARRAY);
    // The number 12 must come back as a number and not as the text "12", a difference that
    // comparing pieces as texts is not meant to show.
    EXPECT_EQ(whole.arr->elements[0].Kind(), KIND_REAL);
}

TEST_F(StringBuild, Trimming) {
    // The bytes E3 80 80 are U+3000, the ideographic space, so whitespace has to be recognised by
    // whole code points and not byte by byte. The space inside the text stays.
    EXPECT_EQ(Text("string_trim", {Str(" \t\xE3\x80\x80inner text\xE3\x80\x80\t ")}), "inner text");
    EXPECT_EQ(Text("string_trim", {Str(" \t\r\n ")}), "");
    EXPECT_EQ(Text("string_trim_start", {Str("  a b  ")}), "a b  ");
    EXPECT_EQ(Text("string_trim_end", {Str("  a b  ")}), "  a b");
    // Trimming goes on until no listed string matches, whatever their order: x, x, y and x all go
    // before "z" stops it.
    EXPECT_EQ(Text("string_trim_start", {Str("xxyxz"), Strings({"x", "y"})}), "z");
    EXPECT_EQ(Text("string_trim_end", {Str("zxyx"), Strings({"x", "y"})}), "z");
    EXPECT_EQ(Text("string_trim", {Str("--a--"), Strings({"-"})}), "a");
    // An empty string in the list removes nothing and never hangs.
    EXPECT_EQ(Text("string_trim", {Str("xax"), Strings({"", "x"})}), "a");
}

TEST_F(StringBuild, Errors) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // Messages are compared in full, so their uneven forms count: string_trim_start has no space
    // before "::" when the argument count is wrong, and string_concat_ext and string_join_ext both
    // report as string_build_ext. The first format case adds up to 2147483647 + 1 + 2 =
    // 2147483650, which no longer fits a signed 32-bit length. The second does fit, and is still
    // refused.
    const std::vector<Case> cases = {
        {"string_concat", {}, "string_concat :: needs at least 1 argument to operate on"},
        {"string_concat_ext", {Str("x")}, "string_build_ext :: argument 0 is not an array"},
        {"string_join_ext", {Str(","), 5}, "string_build_ext :: argument 1 is not an array"},
        {"string_ext", {5, Values({})}, "string_ext :: argument 0 is not a string"},
        {"string_ext", {Str("{0}"), 5}, "string_ext :: argument 1 is not an array"},
        {"string_split_ext", {Str("a"), Str("-")}, "string_split_ext :: argument 1 is not an array"},
        {"string_trim", {}, "string_trim :: function expects either 1 or 2 arguments"},
        {"string_trim_start",
         {Str("a"), Strings({}), 3},
         "string_trim_start:: function expects either 1 or 2 arguments"},
        {"string_trim_end", {}, "string_trim_end :: function expects either 1 or 2 arguments"},
        {"string_trim", {Str("a"), Values({1})}, "string_trim :: argument1 should be an array of strings"},
        {"string_trim_start", {Str("a"), Values({1})}, "string_trim_start :: argument1 should be an array of strings"},
        {"string_trim_end", {Str("a"), Values({1})}, "string_trim_end :: argument1 should be an array of strings"},
        {"string_trim", {Str("a"), 3}, "string_trim :: argument 1 is not an array"},
        {"string_foreach", {Str("a"), Str("f")}, "string_foreach :: argument 1 is neither a method or a function"},
        {"string_format",
         {1.0, 2147483647, 2},
         "string_format :: the result would be longer than a string can hold (2147483650 bytes)"},
        {"string_format",
         {1.0, 1300000000, 0},
         "string_format :: the result would be longer than a string can hold (1300000000 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Call(c.name, c.args); }), c.message) << c.name;
}

TEST_F(StringBuild, ForeachWalksCodePoints) {
    RValue method;
    // Wraps the plain function as a method value, which string_foreach accepts; the error case
    // above passes the text "f" and is refused.
    Method_CreateFromFunction(&method, Record, nullptr);
    struct Case {
        std::vector<RValue> extra;
        std::vector<std::pair<std::string, double>> calls;
    };
    // The extra arguments are a start position and a count, and a negative count walks backwards.
    // From -1 with -3 the walk visits 3, 2, 1. A walk that meets either end stops there: -2 with 5
    // gives two calls and 1 with -5 gives one. The positions passed on count characters, so "c" is
    // 3 although it is the fourth byte.
    const std::vector<Case> cases = {
        {{}, {{"a", 1}, {"é", 2}, {"c", 3}}},
        {{-1, -3}, {{"c", 3}, {"é", 2}, {"a", 1}}},
        {{2}, {{"é", 2}, {"c", 3}}},
        {{2, 1}, {{"é", 2}}},
        {{-2, 5}, {{"é", 2}, {"c", 3}}},
        {{10, -2}, {{"c", 3}}},
        {{1, -5}, {{"a", 1}}},
        {{9}, {}},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        std::vector<RValue> args{Str("aéc"), method};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RValue r = Call("string_foreach", args);
        // Undefined even though Record stored 1.0 for each call.
        EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
        EXPECT_EQ(g_calls, c.calls) << c.extra.size();
    }
}

}  // namespace
