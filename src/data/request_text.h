// Script text bound for an HTTP request line or header: URLs, methods, header names and values,
// a WebSocket's sub-protocol. A CR or LF in such text would end its line and let the script add
// lines of its own to the request, so text that holds one (or another control character) is
// refused, and so is text past its length limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class RequestText {
    Url,    // no spaces and no control characters
    Token,  // a method or a header name: one or more token characters ("!#$%&'*+-.^_`|~", letters, digits)
    Value,  // a header value: no control characters but tab
};

// The longest URL a request is made with (the request line's target, a WebSocket's host and path).
constexpr size_t REQUEST_URL_LIMIT = 2048;
// The longest method.
constexpr size_t REQUEST_METHOD_LIMIT = 32;
// The longest header line (name, ": " and value).
constexpr size_t REQUEST_HEADER_LIMIT = 8192;

// Empty when the text may go into the request; else what is wrong with it, to follow its name in
// a message: "holds a line break", "holds a control character", "holds a space", "holds the
// character '('" (a token), "is empty" (a token), "is longer than 2048 characters".
std::string RequestText_Refusal(std::string_view text, RequestText kind, size_t limit);
