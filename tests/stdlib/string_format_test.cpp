// Placeholder formatting: which "{i}" texts are replaced, what stays as written, and that
// replaced text is never scanned again.
#include "stdlib/string_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/array.h"
#include "support/values.h"

namespace {

// Values "v0", "v1", ... "v<count-1>".
std::string FormatWithNumbered(const char* templateText, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back("v" + std::to_string(i));
    // The views point into texts, so they are made only after the last push_back: growing the
    // vector could move the strings and leave earlier views dangling. Both vectors live until the
    // formatted copy has been returned.
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    return String_FormatPlaceholders(templateText, views);
}

TEST(StringFormatPlaceholders, ReplacesOnlyPlaceholdersThatNameAValue) {
    struct Case {
        const char* templateText;
        int values;
        const char* expected;
    };
    // An index counts as a placeholder only in its plain form, without sign, space or leading
    // zero, and when it is below the number of values. The 23-digit index is too large for 64 bits
    // and must not wrap round to a valid one.
    const Case cases[] = {
        {"{0} + {1}", 2, "v0 + v1"},
        {"{1}{0}{1}-{0}", 2, "v1v0v1-v0"},            // repeated and out of order
        {"{2} and {0}", 2, "{2} and v0"},              // no value 2: stays as written
        {"{10}", 11, "v10"},                           // not "{1}" followed by "0}"
        {"{1}0", 11, "v10"},
        {"{10}", 2, "{10}"},
        {"{1000}", 1001, "v1000"},                     // large indices keep their closing brace
        {"{01} {-1} {+1} { 1} {1 } {} {x}", 2, "{01} {-1} {+1} { 1} {1 } {} {x}"},
        {"{99999999999999999999999}", 2, "{99999999999999999999999}"},
        {"{{0}}", 1, "{v0}"},                          // a "{" that starts nothing is copied
        {"a { b {", 1, "a { b {"},
        {"{", 1, "{"},
        {"{0", 1, "{0"},
        {"", 3, ""},
        {"no placeholders", 3, "no placeholders"},
        {"{0}", 0, "{0}"},                             // no values: a copy
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatWithNumbered(c.templateText, c.values), c.expected) << c.templateText << " / " << c.values;
}

TEST(StringFormatPlaceholders, ReplacedTextIsNotScannedAgainAndNullGivesEmpty) {
    // Value 0 looks like a placeholder for "B", yet it must appear in the result as "{1}". The
    // empty third value still replaces its placeholder and leaves "[]".
    const std::vector<std::string_view> values = {"{1}", "B", ""};
    EXPECT_EQ(String_FormatPlaceholders("{0}{1}[{2}]", values), "{1}B[]");
    EXPECT_EQ(String_FormatPlaceholders(nullptr, values), "");
    EXPECT_EQ(String_FormatPlaceholders(nullptr, nullptr, 0), "");
}

TEST(StringFormatPlaceholders, ValuesAndArrayElementsGiveTheirTextForms) {
    RValue values[] = {RValue(3.0), RValue(2.5), testsupport::Str("x"), RValue(int64_t{-7}), RValue(true),
                       RValue()};
    // The last element is set to undefined explicitly, so the expected "undefined" does not depend
    // on what a default RValue holds.
    RValue_SetUndefined(&values[5]);
    // Whole reals print without decimals, 2.5 gets two, and true prints as 1.
    EXPECT_EQ(String_FormatPlaceholders("{0}|{1}|{2}|{3}|{4}|{5}", values, 6), "3|2.50|x|-7|1|undefined");

    RValue array;
    RefDynamicArrayOfRValue* elements = Array_Create(&array, 2);
    *elements->At(0) = 1.5;
    *elements->At(1) = testsupport::Str("two");
    // The array holds two elements, so "{2}" names nothing and stays.
    EXPECT_EQ(String_FormatPlaceholders("{1}-{0}-{2}", array.arr), "two-1.50-{2}");
    // The cast picks the array overload; a null array counts as having no values.
    EXPECT_EQ(String_FormatPlaceholders("{0}", static_cast<RefDynamicArrayOfRValue*>(nullptr)), "{0}");
}

}  // namespace
