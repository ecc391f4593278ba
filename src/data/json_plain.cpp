// json_parse's own reader of plain JSON. The text is checked in one pass and built into script
// values in a second, with no tree in between: json-c's tree costs more to make and to free than
// the values made from it.
//
// Plain is what JSON writers emit: objects, arrays, strings with the standard escapes (but no
// \u0000 and no surrogate halves), numbers in the standard grammar (integers of at most 18
// digits, reals within the double's range), true, false and null in lower case, with spaces,
// tabs and line ends between them, nested at most 24 deep. Any other text (comments, single
// quotes, NaN, trailing commas, big integers, ...) is declined, and the caller hands it to json-c,
// which alone decides what JSON's dialects and corners mean. On the text it takes, this reader
// builds the values json-c's tree converts to (Json_ToValue); the JSON fuzz harness checks that on
// every input it takes.
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "data/json.h"
#include "runtime/array.h"
#include "runtime/frame.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"

// The helpers have a namespace of their own: in a unity batch, anonymous namespaces are shared.
namespace {
namespace plain_json {

// json-c refuses nesting from 32 levels on; well inside that the two readers agree.
constexpr int kMaxDepth = 24;
// Every integer of 18 digits fits 64 bits; json-c reads longer ones its own way.
constexpr size_t kMaxIntegerDigits = 18;

inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the four hex digits at `p`, or -1.
int32_t Hex4(const char* p) {
    int32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = HexDigit(p[i]);
        if (d < 0) return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

void AppendUtf8(std::string& out, int32_t unit) {
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// First pass: is the text plain JSON? Notes each array's length, in the order the arrays open,
// and each real's value, in the order of the text, for the second pass.
class Checker {
public:
    Checker(const char* text, size_t length, std::vector<int32_t>& lengths, std::vector<double>& reals)
        : m_p(text), m_end(text + length), m_lengths(lengths), m_reals(reals) {}

    bool Document() {
        SkipSpace();
        if (!Value(0)) return false;
        SkipSpace();
        return m_p == m_end;
    }

private:
    void SkipSpace() {
        while (m_p < m_end && IsSpace(*m_p)) ++m_p;
    }
    bool At(char c) const { return m_p < m_end && *m_p == c; }

    // Each caller checks what follows a value: a separator, a closing bracket or the end.
    bool Value(int depth) {
        if (m_p == m_end) return false;
        switch (*m_p) {
            case '{':
                return Object(depth + 1);
            case '[':
                return Array(depth + 1);
            case '"':
                return String();
            case 't':
                return Word("true", 4);
            case 'f':
                return Word("false", 5);
            case 'n':
                return Word("null", 4);
            default:
                return Number();
        }
    }

    bool Object(int depth) {
        if (depth > kMaxDepth) return false;
        ++m_p;
        SkipSpace();
        if (At('}')) {
            ++m_p;
            return true;
        }
        for (;;) {
            if (!At('"') || !String()) return false;
            SkipSpace();
            if (!At(':')) return false;
            ++m_p;
            SkipSpace();
            if (!Value(depth)) return false;
            SkipSpace();
            if (At('}')) {
                ++m_p;
                return true;
            }
            if (!At(',')) return false;
            ++m_p;
            SkipSpace();
        }
    }

    bool Array(int depth) {
        if (depth > kMaxDepth) return false;
        const size_t slot = m_lengths.size();
        m_lengths.push_back(0);
        ++m_p;
        SkipSpace();
        if (At(']')) {
            ++m_p;
            return true;
        }
        int32_t n = 0;
        for (;;) {
            if (n == INT32_MAX || !Value(depth)) return false;
            ++n;
            SkipSpace();
            if (At(']')) {
                ++m_p;
                m_lengths[slot] = n;
                return true;
            }
            if (!At(',')) return false;
            ++m_p;
            SkipSpace();
        }
    }

    bool String() {
        const char* start = ++m_p;
        for (;;) {
            if (m_p == m_end) return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c != '\\') {
                ++m_p;
                continue;
            }
            if (m_end - m_p < 2) return false;
            switch (m_p[1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    m_p += 2;
                    break;
                case 'u': {
                    if (m_end - m_p < 6) return false;
                    const int32_t unit = Hex4(m_p + 2);
                    // A NUL would end json-c's string early; surrogate halves json-c pairs or
                    // replaces by its own rules.
                    if (unit <= 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return false;
                    m_p += 6;
                    break;
                }
                default:
                    return false;
            }
        }
        if (m_p - start > INT32_MAX) return false;
        ++m_p;
        return true;
    }

    bool Word(const char* word, size_t n) {
        if (static_cast<size_t>(m_end - m_p) < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (m_p[i] != word[i]) return false;
        m_p += n;
        return true;
    }

    bool Digits() {
        if (m_p == m_end || !IsDigit(*m_p)) return false;
        while (m_p < m_end && IsDigit(*m_p)) ++m_p;
        return true;
    }

    bool Number() {
        const char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative) ++m_p;
        if (m_p == m_end || !IsDigit(*m_p)) return false;
        if (*m_p == '0') {
            ++m_p;
        } else {
            Digits();
        }
        const size_t integerDigits = static_cast<size_t>(m_p - start) - (negative ? 1 : 0);
        bool real = false;
        if (At('.')) {
            ++m_p;
            if (!Digits()) return false;
            real = true;
        }
        if (At('e') || At('E')) {
            ++m_p;
            if (At('+') || At('-')) ++m_p;
            if (!Digits()) return false;
            real = true;
        }
        // json-c reads a minus zero and integers past 64 bits its own way.
        if (!real) return integerDigits <= kMaxIntegerDigits && !(negative && start[1] == '0');
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_p, value);
        if (error != std::errc() || end != m_p) return false;
        m_reals.push_back(value);
        return true;
    }

    const char* m_p;
    const char* const m_end;
    std::vector<int32_t>& m_lengths;
    std::vector<double>& m_reals;
};

// Second pass, over text the checker took: builds the values, with no checks left to make.
class Builder {
public:
    Builder(const char* text, const int32_t* lengths, const double* reals)
        : m_p(text), m_lengths(lengths), m_reals(reals) {}

    void Value(RValue& out, int depth) {
        SkipSpace();
        switch (*m_p) {
            case '{':
                Object(out, depth + 1);
                return;
            case '[':
                Array(out, depth + 1);
                return;
            case '"':
                StringValue(out);
                return;
            case 't':
                m_p += 4;
                out = 1.0;
                return;
            case 'f':
                m_p += 5;
                out = 0.0;
                return;
            case 'n':
                m_p += 4;
                RValue_SetPointer(&out, nullptr);
                return;
            default:
                Number(out);
        }
    }

private:
    void SkipSpace() {
        while (IsSpace(*m_p)) ++m_p;
    }

    void Object(RValue& out, int depth) {
        VXObjectBase* object = Json_NewStruct(out);
        ContextStackScope hold(object);
        ++m_p;
        SkipSpace();
        if (*m_p == '}') {
            ++m_p;
            return;
        }
        // Each level keeps its own key: the member's value may hold objects with keys of their own.
        std::string& key = m_keys[depth];
        for (;;) {
            SkipSpace();
            ReadString(key);
            SkipSpace();
            ++m_p;  // ':'
            RValue value;
            Value(value, depth);
            Json_PutMember(object, key.c_str(), value);
            SkipSpace();
            if (*m_p++ == '}') return;
        }
    }

    void Array(RValue& out, int depth) {
        const int32_t n = *m_lengths++;
        RefDynamicArrayOfRValue* array = Json_NewArray(out, n);
        ContextStackScope hold(array);
        ++m_p;
        if (n == 0) SkipSpace();
        for (int32_t i = 0; i < n; ++i) {
            Value(*array->At(i), depth);
            SkipSpace();
            if (i + 1 < n) ++m_p;  // ','
        }
        ++m_p;  // ']'
    }

    // The string at the quote into `out`, its escapes undone.
    void ReadString(std::string& out) {
        const char* run = ++m_p;
        out.clear();
        for (;;) {
            while (*m_p != '"' && *m_p != '\\') ++m_p;
            out.append(run, static_cast<size_t>(m_p - run));
            if (*m_p == '"') break;
            const char escape = m_p[1];
            m_p += 2;
            switch (escape) {
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    AppendUtf8(out, Hex4(m_p));
                    m_p += 4;
                    break;
                default:  // '"', '\\' and '/' stand for themselves
                    out += escape;
            }
            run = m_p;
        }
        ++m_p;
    }

    void StringValue(RValue& out) {
        // Most strings have no escapes and are no marker: made straight from the text.
        const char* text = m_p + 1;
        const char* end = text;
        while (*end != '"' && *end != '\\') ++end;
        if (*end == '"' && (end == text || *text != '@')) {
            RValue_SetString(&out, text, static_cast<int32_t>(end - text));
            m_p = end + 1;
            return;
        }
        ReadString(m_scratch);
        Json_StringToValue(out, m_scratch.c_str());
    }

    void Number(RValue& out) {
        const bool negative = *m_p == '-';
        if (negative) ++m_p;
        const char* digits = m_p;
        while (IsDigit(*m_p)) ++m_p;
        if (*m_p == '.' || *m_p == 'e' || *m_p == 'E') {
            // The checker read the real already.
            while (IsDigit(*m_p) || *m_p == '.' || *m_p == 'e' || *m_p == 'E' || *m_p == '+' || *m_p == '-') ++m_p;
            out = *m_reals++;
            return;
        }
        // An integer of at most 18 digits: the checker declined longer ones.
        int64_t magnitude = 0;
        for (const char* d = digits; d < m_p; ++d) magnitude = magnitude * 10 + (*d - '0');
        Json_IntegerToValue(out, negative ? -magnitude : magnitude);
    }

    const char* m_p;
    const int32_t* m_lengths;
    const double* m_reals;
    std::string m_keys[kMaxDepth + 1];
    std::string m_scratch;
};

}  // namespace plain_json
}  // namespace

bool Json_ParsePlain(RValue& out, const char* text, size_t length) {
    std::vector<int32_t> lengths;
    std::vector<double> reals;
    if (!plain_json::Checker(text, length, lengths, reals).Document()) return false;
    plain_json::Builder(text, lengths.data(), reals.data()).Value(out, 0);
    return true;
}
