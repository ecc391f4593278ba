#include <gtest/gtest.h>

#include <string>

#include "data/request_text.h"

// What keeps script text out of a request line or header: a line break first of all, any other
// control character (a value keeps its tabs), a space in a URL, a character a method or header
// name cannot hold, an empty name, and text past its limit. Bytes of UTF-8 text pass.
TEST(RequestText, RefusesWhatWouldBreakItsLine) {
    const struct {
        std::string text;
        RequestText kind;
        size_t limit;
        const char* why;
    } cases[] = {
        {"http://h/a?b=1&c=%20", RequestText::Url, 2048, ""},
        {"http://h/a b", RequestText::Url, 2048, "holds a space"},
        {"http://h/a\r\nX-Injected: 1", RequestText::Url, 2048, "holds a line break"},
        {"http://h/a\tb", RequestText::Url, 2048, "holds a control character"},
        {"http://h/\x7f", RequestText::Url, 2048, "holds a control character"},
        {"http://h/" + std::string(2039, 'a'), RequestText::Url, 2048, ""},
        {"http://h/" + std::string(2040, 'a'), RequestText::Url, 2048, "is longer than 2048 characters"},
        {"PATCH", RequestText::Token, 32, ""},
        {"X-Custom_1.~!#$%&'*+^`|", RequestText::Token, 32, ""},
        {"", RequestText::Token, 32, "is empty"},
        {"GET /", RequestText::Token, 32, "holds the character ' '"},
        {"A(B", RequestText::Token, 32, "holds the character '('"},
        {"X:Y", RequestText::Token, 32, "holds the character ':'"},
        {"X\tY", RequestText::Token, 32, "holds a control character"},
        {std::string(32, 'P'), RequestText::Token, 32, ""},
        {std::string(33, 'P'), RequestText::Token, 32, "is longer than 32 characters"},
        {"", RequestText::Value, 8192, ""},
        {"a b\tc", RequestText::Value, 8192, ""},
        {"caf\xc3\xa9", RequestText::Value, 8192, ""},
        {"a\x01z", RequestText::Value, 8192, "holds a control character"},
        {"a\x7f", RequestText::Value, 8192, "holds a control character"},
        {"\x01z\n", RequestText::Value, 8192, "holds a line break"},
        {"a\rb", RequestText::Value, 8192, "holds a line break"},
        {std::string(8193, 'v'), RequestText::Value, 8192, "is longer than 8192 characters"},
    };
    for (const auto& c : cases) EXPECT_EQ(RequestText_Refusal(c.text, c.kind, c.limit), c.why) << c.text;
}
