/*
 * Returns the first reason to refuse a text as a phrase, or an empty string when it passes. Bytes
 * are judged before length, so an overlong URL with a space is reported for the space.
 */
#include "data/request_text.h"

#include <cstring>

namespace {

bool IsTokenCharacter(unsigned char c) {
    // Zero is ruled out first because strchr also finds the terminator.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

}  // namespace

std::string RequestText_Refusal(std::string_view text, RequestText kind, size_t limit) {
    // A line break is named first wherever it stands: it is what would add lines to the request.
    if (text.find_first_of("\r\n") != std::string_view::npos) return "holds a line break";
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && !(kind == RequestText::Value && c == '\t')) || c == 0x7F) return "holds a control character";
        if (kind == RequestText::Url && c == ' ') return "holds a space";
        if (kind == RequestText::Token && !IsTokenCharacter(c)) return std::string("holds the character '") + ch + "'";
    }
    if (kind == RequestText::Token && text.empty()) return "is empty";
    if (text.size() > limit) return "is longer than " + std::to_string(limit) + " characters";
    return "";
}
