// Character, position and editing built-ins through the function table: code point positions
// from 1, searching, editing, case mapping, filters, and texts that end inside a sequence.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/call.h"
#include "runtime/function_table.h"
#include "stdlib/builtins_string.h"
#include "stdlib/utf8.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::ErrorOf;
using testsupport::Str;

class StringBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // Registration fills a table that outlasts a single test, so it is skipped once a known
        // name is found there.
        if (!Function_Find("string_length", &id)) StringBuiltins_Register();
    }
    static RValue Call(const char* name, std::vector<RValue> args) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    static std::string Text(const char* name, std::vector<RValue> args) {
        const RValue v = Call(name, std::move(args));
        EXPECT_EQ(v.Kind(), KIND_STRING) << name;
        const SharedString* s = v.Kind() == KIND_STRING ? v.str : nullptr;
        // The text is copied by its stored length and not up to the first NUL, so a stray zero
        // byte would show: chr(0) must give a length of 0, not one NUL character. A string without
        // a text pointer reads as empty.
        return s && s->text ? std::string(s->text, static_cast<size_t>(s->Length())) : std::string();
    }
    // The kind of the result is not checked here, just its value as a double. Tests that care
    // about the kind look at the RValue itself.
    static double Num(const char* name, std::vector<RValue> args) {
        return static_cast<double>(Call(name, std::move(args)));
    }

    testsupport::VariableTablesScope m_tables;
};

TEST_F(StringBuiltins, PositionsCountCodePoints) {
    struct NumCase {
        const char* name;
        std::vector<RValue> args;
        double expected;
    };
    // "héllo" has 5 characters in 6 bytes, so byte 2 is 0xC3, the first half of "é", while "lo" is
    // found at character 4. The number 12.5 reads as "12.50", hence length 5. string_ord_at gives
    // 0 just past the end and -1 further on, whereas string_byte_at moves any position into the
    // text: 0 reads "a" and 99 reads "c". Searches return 0 for not found. string_count counts
    // overlapping matches, so "aa" occurs 3 times in "aaaa".
    const std::vector<NumCase> numbers = {
        {"string_length", {Str("héllo")}, 5},
        {"string_byte_length", {Str("héllo")}, 6},
        {"string_length", {12.5}, 5},  // numbers are read as their text
        {"ord", {Str("é")}, 0xE9},
        {"ord", {Str("")}, 0},
        {"string_ord_at", {Str("abc"), 4}, 0},
        {"string_ord_at", {Str("abc"), 5}, -1},
        {"string_ord_at", {Str("aé"), 2}, 0xE9},
        {"string_ord_at", {Str("abc"), -3}, 'a'},
        {"string_byte_at", {Str("héllo"), 2}, 0xC3},
        {"string_byte_at", {Str("abc"), 0}, 'a'},
        {"string_byte_at", {Str("abc"), 99}, 'c'},
        {"string_byte_at", {Str(""), 1}, 0},
        {"string_pos", {Str(""), Str("abc")}, 1},
        {"string_pos", {Str("lo"), Str("héllo")}, 4},
        {"string_pos", {Str("abcd"), Str("abc")}, 0},
        {"string_pos", {Str("x"), Str("abc")}, 0},
        {"string_pos_ext", {Str("b"), Str("abcb"), 3}, 4},
        {"string_pos_ext", {Str("b"), Str("abcb"), -1}, 0},
        {"string_pos_ext", {Str("a"), Str("abcb"), 0}, 1},
        {"string_pos_ext", {Str(""), Str("abc"), 2}, 2},
        {"string_last_pos", {Str("b"), Str("abcb")}, 4},
        {"string_last_pos", {Str("é"), Str("éaé")}, 3},
        {"string_last_pos", {Str("b"), Str("")}, 0},
        {"string_last_pos_ext", {Str("b"), Str("abcb"), 3}, 2},
        {"string_last_pos_ext", {Str("b"), Str("abcb"), 10}, 4},
        {"string_last_pos_ext", {Str("a"), Str("abcb"), 0}, 1},
        {"string_last_pos_ext", {Str("a"), Str("abcb"), 1}, 1},
        {"string_last_pos_ext", {Str("b"), Str("abcb"), -1}, 0},
        {"string_count", {Str("aa"), Str("aaaa")}, 3},
        {"string_count", {Str(""), Str("abc")}, 3},
        {"string_count", {Str("é"), Str("éé")}, 2},
    };
    for (const NumCase& c : numbers) EXPECT_EQ(Num(c.name, c.args), c.expected) << c.name;

    struct TextCase {
        const char* name;
        std::vector<RValue> args;
        std::string expected;
    };
    // Position 0 is not treated alike: string_copy starts at the first character, string_delete
    // leaves the text unchanged. string_replace_all takes matches from the left without overlap,
    // so "aaa" becomes "ba". The letter and digit filters keep ASCII only and drop "é". In
    // string_hash_to_newline a backslash is used up only directly before "#", so "\\#" keeps its
    // first one. ansi_char and string_set_byte_at use the low byte: 0x141 gives 0x41, "A", and
    // 0x158 gives 0x58, "X".
    const std::vector<TextCase> texts = {
        {"string_char_at", {Str("héllo"), 2}, "é"},
        {"string_char_at", {Str("héllo"), 0}, "h"},
        {"string_char_at", {Str("héllo"), 6}, ""},
        {"string_copy", {Str("hello"), 2, 3}, "ell"},
        {"string_copy", {Str("hello"), 6, 3}, ""},
        {"string_copy", {Str("hello"), 7, 3}, ""},
        {"string_copy", {Str("héllo"), 0, 2}, "hé"},
        {"string_copy", {Str("hello"), 4, -2}, ""},
        {"string_delete", {Str("hello"), 2, 2}, "hlo"},
        {"string_delete", {Str("hello"), 0, 2}, "hello"},
        {"string_delete", {Str("héllo"), 2, 1}, "hllo"},
        {"string_delete", {Str("hello"), 4, 99}, "hel"},
        {"string_delete", {Str("hello"), 7, 1}, "hello"},
        {"string_insert", {Str("X"), Str("abc"), 10}, "abcX"},
        {"string_insert", {Str("X"), Str("éb"), 2}, "éXb"},
        {"string_insert", {Str("X"), Str("abc"), -5}, "Xabc"},
        {"string_replace_all", {Str("aaa"), Str("aa"), Str("b")}, "ba"},
        {"string_replace_all", {Str("a.b.c"), Str("."), Str("--")}, "a--b--c"},
        {"string_replace_all", {Str("abc"), Str(""), Str("x")}, "abc"},
        {"string_replace", {Str("a.b.c"), Str("."), Str("")}, "ab.c"},
        {"string_repeat", {Str("ab"), 3}, "ababab"},
        {"string_repeat", {Str("ab"), -1}, ""},
        {"string_repeat", {Str("é-"), 7}, "é-é-é-é-é-é-é-"},
        {"string_repeat", {Str("x"), 1}, "x"},
        {"string_repeat", {Str(""), 1 << 29}, ""},
        {"string_letters", {Str("a1-bé2C")}, "abC"},
        {"string_digits", {Str("a1-bé2C")}, "12"},
        {"string_lettersdigits", {Str("a1-bé2C")}, "a1b2C"},
        {"string_hash_to_newline", {Str("a#b")}, "a\r\nb"},
        {"string_hash_to_newline", {Str("\\#")}, "#"},
        {"string_hash_to_newline", {Str("\\a\\#\\\\#")}, "\\a#\\#"},
        {"chr", {0x20AC}, "\xE2\x82\xAC"},
        {"chr", {0x1F600}, "\xF0\x9F\x98\x80"},
        {"chr", {0}, ""},
        {"ansi_char", {0xE9}, "\xE9"},
        {"ansi_char", {0x141}, "A"},
        {"ansi_char", {0}, ""},
        {"string_set_byte_at", {Str("abc"), 2, 0x158}, "aXc"},
    };
    for (const TextCase& c : texts) EXPECT_EQ(Text(c.name, c.args), c.expected) << c.name;

    EXPECT_TRUE(static_cast<bool>(Call("string_starts_with", {Str("hello"), Str("he")})));
    EXPECT_TRUE(static_cast<bool>(Call("string_starts_with", {Str("hello"), Str("")})));
    // The prefix is longer than the text, so the comparison must fail at the end of the text.
    EXPECT_FALSE(static_cast<bool>(Call("string_starts_with", {Str("he"), Str("hello")})));
    EXPECT_TRUE(static_cast<bool>(Call("string_ends_with", {Str("hello"), Str("llo")})));
    EXPECT_FALSE(static_cast<bool>(Call("string_ends_with", {Str("hello"), Str("he")})));
    // The casts above would accept a number as well; this pins the result to a real bool.
    EXPECT_EQ(Call("string_ends_with", {Str("a"), Str("a")}).Kind(), KIND_BOOL);
    // The C++ routine also counts bytes from 1, and an empty text gives 0.
    EXPECT_EQ(String_ByteAt("", 1), 0);
    EXPECT_EQ(String_ByteAt("ab", 2), 'b');
}

TEST_F(StringBuiltins, Errors) {
    // Writing is stricter than reading: string_byte_at moves a position into the text, but this
    // call refuses it. Position 0 below gets the same message as 4.
    EXPECT_EQ(ErrorOf([] {
                  Call("string_set_byte_at", {Str("abc"), 4, 65});
              }),
              "string_set_byte_at : index beyond end of string");
    EXPECT_EQ(ErrorOf([] {
                  Call("string_set_byte_at", {Str("abc"), 0, 65});
              }),
              "string_set_byte_at : index beyond end of string");
    // An argument left out is read as undefined and reported by its place counted from 1.
    EXPECT_EQ(ErrorOf([] {
                  Call("string_copy", {Str("abc"), 1});
              }),
              "string_copy argument 3 incorrect type (undefined) expecting a Number (VXGI32)");
    // Results too long for a string are refused before anything is built.
    EXPECT_EQ(ErrorOf([] {
                  Call("string_repeat", {Str("abc"), 1 << 30});
              }),
              "string_repeat :: the result would be longer than a string can hold (3221225472 bytes)");
    // Above the limit though within 32 bits: 1.3 GB is refused too.
    EXPECT_EQ(ErrorOf([] {
                  Call("string_repeat", {Str("abc"), 433333334});
              }),
              "string_repeat :: the result would be longer than a string can hold (1300000002 bytes)");
    // 1048576 matches replaced by 4096 bytes each make exactly 4294967296, which is 0 in 32 bits.
    // A total kept in 32 bits would therefore look like an empty result and pass the limit.
    const std::string big(1 << 20, 'a');
    const std::string replacement(4096, 'b');
    EXPECT_EQ(ErrorOf([&] {
                  Call("string_replace_all", {Str(big.c_str()), Str("a"), Str(replacement.c_str())});
              }),
              "string_replace_all :: the result would be longer than a string can hold (4294967296 bytes)");
}

// The argument count each built-in is registered with is what a method made of it reports as
// its "length" (-1: any number of arguments).
TEST_F(StringBuiltins, MethodsOfTheBuiltinsReportTheirRegisteredArgumentCount) {
    // The registered count is not always the largest number accepted: the trim functions report 1
    // but also take a list of strings as a second argument. A change to a registration has to be
    // matched here.
    const std::pair<const char*, double> cases[] = {
        {"chr", 1},                {"ansi_char", 1},           {"ord", 1},
        {"string_length", 1},      {"string_byte_length", 1},  {"string_byte_at", 2},
        {"string_set_byte_at", 3}, {"string_char_at", 2},      {"string_ord_at", 2},
        {"string_copy", 3},        {"string_delete", 3},       {"string_insert", 3},
        {"string_pos", 2},         {"string_pos_ext", 3},      {"string_last_pos", 2},
        {"string_last_pos_ext", 3}, {"string_count", 2},       {"string_replace", 3},
        {"string_replace_all", 3}, {"string_repeat", 2},       {"string_lower", 1},
        {"string_upper", 1},       {"string_letters", 1},      {"string_digits", 1},
        {"string_lettersdigits", 1}, {"string_starts_with", 2}, {"string_ends_with", 2},
        {"string_hash_to_newline", 1}, {"string", -1},         {"string_ext", 2},
        {"string_format", 3},      {"string_concat", -1},      {"string_concat_ext", -1},
        {"string_join", -1},       {"string_join_ext", -1},    {"string_split", -1},
        {"string_split_ext", -1},  {"string_trim", 1},         {"string_trim_start", 1},
        {"string_trim_end", 1},    {"string_foreach", -1},
    };
    for (const auto& [name, count] : cases) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
}

TEST_F(StringBuiltins, CaseMappingTakesWholeCodePoints) {
    // "À" and "à" take two bytes each, so mapping byte by byte would not turn one into the other.
    EXPECT_EQ(Text("string_lower", {Str("ÀB")}), "àb");
    EXPECT_EQ(Text("string_upper", {Str("àb")}), "ÀB");
    // U+10400 DESERET CAPITAL LONG I maps to U+10428, never through its low 16 bits.
    EXPECT_EQ(Text("string_lower", {Str("\xF0\x90\x90\x80")}), "\xF0\x90\x90\xA8");
    EXPECT_EQ(Text("string_upper", {Str("\xF0\x90\x90\xA8")}), "\xF0\x90\x90\x80");
    // "ß" stays as it is, because its usual capital form "SS" would need two code points and the
    // mapping gives one for one.
    EXPECT_EQ(Text("string_upper", {Str("straße 1")}), "STRAßE 1");
}

// A lead byte whose sequence the NUL cuts short: no routine reads past the end of the text.
TEST_F(StringBuiltins, TruncatedSequencesStopAtTheEnd) {
    // The cuts fall after one, two or three bytes of a longer sequence, and 0xFF can never start
    // one.
    const char* cut[] = {"a\xC3", "a\xE2\x82", "\xF0\x9F\x98", "\xF0", "ab\xFF"};
    for (const char* text : cut) {
        const RValue s = Str(text);
        // The longest of these texts has 3 bytes. How a cut sequence is counted is left open, but
        // there can be no more characters than bytes.
        EXPECT_LE(Num("string_length", {s}), 3) << text;
        EXPECT_EQ(Text("string_char_at", {s, 9}), "");
        // Ten characters are more than any of the texts has, so the copy must give back every
        // byte, the unfinished sequence included.
        EXPECT_EQ(Text("string_copy", {s, 1, 10}), text);
        EXPECT_EQ(Num("string_count", {Str("z"), s}), 0);
        EXPECT_EQ(Num("string_pos", {Str("z"), s}), 0);
        EXPECT_EQ(Num("string_last_pos", {Str("z"), s}), 0);
        EXPECT_EQ(Text("string_replace_all", {s, Str("z"), Str("y")}), text);
        // Position 9 is past the end, so "z" lands after the cut sequence and must not be taken as
        // part of it.
        EXPECT_EQ(Text("string_insert", {Str("z"), s, 9}), std::string(text) + "z");
        // These two check just that a string comes back; the mapped text itself is not compared.
        Text("string_upper", {s});
        Text("string_letters", {s});
    }
    const char* p = "\xE2\x82";
    // The missing third byte counts as zero bits: 0xE2 gives 2 << 12 and 0x82 gives 2 << 6,
    // together 0x2080. The pointer must stop on the NUL and not step over it.
    EXPECT_EQ(UTF8_GetChar(&p), 0x2080u);
    EXPECT_EQ(*p, '\0');
    // Reading again at the NUL gives 0 and does not move, so a loop that ends on 0 cannot run past
    // the text.
    EXPECT_EQ(UTF8_GetChar(&p), 0u);
    EXPECT_EQ(*p, '\0');
}

TEST_F(StringBuiltins, SharedRoutines) {
    // The zeroed buffer ends the text after the three bytes written, so the read below does not
    // rely on UTF8_PutChar adding a NUL.
    char buffer[8] = {};
    char* cursor = buffer;
    UTF8_PutChar(&cursor, 0x20AC);
    EXPECT_EQ(cursor - buffer, 3);
    const char* read = buffer;
    EXPECT_EQ(UTF8_GetChar(&read), 0x20ACu);
    EXPECT_EQ(UTF8_Length("h\xC3\xA9llo"), 5);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    EXPECT_LT(UTF8_CompareN("abc", "abd", 3), 0);
    // A limit of 0 does not mean equal here: the first characters are still compared, NUL against
    // "x", giving 0 - 120.
    EXPECT_EQ(UTF8_CompareN("", "x", 0), -'x');
    // The literals are split because a hex escape takes every hex digit after it, and "b", "c",
    // "B" and "C" would all be read as part of the escape.
    EXPECT_EQ(UTF8_CompareNoCase("\xC3\x80"
                                 "bc",
                                 "\xC3\xA0"
                                 "BC"),
              0);
    EXPECT_NE(UTF8_CompareNoCase("abc", "abd"), 0);
    const char* path = "a/b\\c\xC3\xA9";
    // Either separator counts and the later one wins: "/" is at index 1, the backslash at 3.
    EXPECT_EQ(UTF8_FindLastOf(path, '/', '\\'), path + 3);
    EXPECT_EQ(UTF8_FindLastOf("abc", '/', '\\'), nullptr);

    NameList list;
    // Of the six names ".", ".." and the second "a" are left out, so a, b and c remain in the
    // order they were added.
    for (const char* name : {"a", ".", "b", "..", "a", "c"}) NameList_AddUnique(&list, name);
    ASSERT_EQ(list.count, 3);
    EXPECT_STREQ(list.items[2], "c");
    // The list owns storage that must be released this way, and its count goes back to 0.
    NameList_Free(&list);
    EXPECT_EQ(list.count, 0);
}

}  // namespace
