#include "stdlib/string_format.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime/array.h"
#include "runtime/memory_manager.h"
#include "runtime/text.h"

namespace {

// Longest index text tried: more digits than any value count can name.
constexpr size_t kMaxIndexDigits = 18;

// The length of the placeholder "{i}" at p when it names an index below count, else 0.
// Index texts are plain decimal, so "{01}" and "{+1}" name nothing; exactly one index can
// match at a position, whatever order the indices are tried in.
size_t MatchPlaceholder(const char* p, size_t count, size_t* index) {
    const char* digits = p + 1;
    size_t n = 0;
    uint64_t value = 0;
    while (digits[n] >= '0' && digits[n] <= '9') {
        if (n == kMaxIndexDigits) return 0;
        value = value * 10 + static_cast<uint64_t>(digits[n] - '0');
        ++n;
    }
    if (n == 0 || digits[n] != '}') return 0;
    if (n > 1 && digits[0] == '0') return 0;
    if (value >= count) return 0;
    *index = static_cast<size_t>(value);
    return n + 2;
}

// A growable text buffer from the memory manager, freed on every exit.
struct ValueTextBuffer {
    char* position = nullptr;
    char* start = nullptr;
    int32_t capacity = 0;
    ValueTextBuffer() {
        constexpr int32_t kInitial = 256;
        start = static_cast<char*>(MM_AllocNoClear(kInitial));
        if (start) {
            capacity = kInitial;
            start[0] = '\0';
        }
        position = start;
    }
    ~ValueTextBuffer() {
        if (start) MM_Free(start);
    }
    ValueTextBuffer(const ValueTextBuffer&) = delete;
    ValueTextBuffer& operator=(const ValueTextBuffer&) = delete;
};

std::vector<std::string_view> Views(const std::vector<std::string>& texts) {
    return std::vector<std::string_view>(texts.begin(), texts.end());
}

}  // namespace

std::string String_FormatPlaceholders(const char* templateText, std::span<const std::string_view> values) {
    if (!templateText) return std::string();
    if (values.empty()) return std::string(templateText);
    std::string out;
    out.reserve(std::strlen(templateText) + 16);
    const char* copied = templateText;
    const char* p = std::strchr(templateText, '{');
    while (p) {
        size_t index = 0;
        if (const size_t length = MatchPlaceholder(p, values.size(), &index)) {
            out.append(copied, static_cast<size_t>(p - copied));
            out.append(values[index]);
            copied = p + length;
            p = std::strchr(copied, '{');
        } else {
            p = std::strchr(p + 1, '{');
        }
    }
    out.append(copied);
    return out;
}

std::string String_FormatPlaceholders(const char* templateText, const RValue* values, int32_t count) {
    std::vector<std::string> texts(count > 0 && values ? static_cast<size_t>(count) : 0);
    for (size_t i = 0; i < texts.size(); ++i) String_AppendValueText(texts[i], &values[i]);
    const std::vector<std::string_view> views = Views(texts);
    return String_FormatPlaceholders(templateText, views);
}

std::string String_FormatPlaceholders(const char* templateText, RefDynamicArrayOfRValue* values) {
    std::vector<std::string> texts;
    if (values) {
        // The length is read again each step: an element's toString may resize the array.
        for (int32_t i = 0; i < values->length; ++i) {
            const RValue element = values->elements[i];  // held while converted
            String_AppendValueText(texts.emplace_back(), &element);
        }
    }
    const std::vector<std::string_view> views = Views(texts);
    return String_FormatPlaceholders(templateText, views);
}

void String_AppendValueText(std::string& out, const RValue* value) {
    if (!value) return;
    ValueTextBuffer text;
    RValue_AppendString(&text.position, &text.start, &text.capacity, value);
    if (text.start) out.append(text.start, static_cast<size_t>(text.position - text.start));
}
