/*
 * Converts script values to primitives, numbers, text, booleans and 32-bit integers. Objects are
 * first reduced to a primitive by calling their valueOf or toString member, and that primitive
 * then goes through the same conversion again. The integer conversions build on the number
 * conversion, while parsing and printing rest on the UTF-8, white space and digit routines. A
 * JS_THROWING status is passed up at once, so a throwing member stops the whole conversion.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/protocol_internal.h"
#include "runtime/text.h"
#include "runtime/world_view.h"

using namespace protocol_detail;

namespace {


// A method value of the object's member, called with self = other = the object. Returns
// JS_DONE with a primitive in *out, JS_FAILED when there was no primitive answer, or
// JS_THROWING.
int TryPrimitiveMethod(VXObjectBase* object, const char* name, RValue* out) {
    RValue fn;
    JS_GetPropertyResolved(object, &fn, name);
    // This test must come before the cast below, which takes the member's object to be a
    // CScriptRef. Out is untouched until a primitive is in hand, so the caller can try another
    // method after JS_FAILED.
    if (!JS_IsCallable(&fn)) return JS_FAILED;
    RValue result;
    // A method that sets no result answers undefined, which counts as a primitive.
    result.kind = KIND_UNDEFINED;
    if (Method_Call(object, object, result, static_cast<CScriptRef*>(fn.obj), 0, nullptr) == JS_THROWING)
        return JS_THROWING;
    if (!IsPrimitiveKind(result.Kind())) return JS_FAILED;
    *out = std::move(result);
    return JS_DONE;
}

// ---- white space ------------------------------------------------------------------------------

struct CodeRange {
    // Both ends are inclusive. The entries are sorted and do not overlap, which the binary search
    // in IsWhiteSpace needs.
    uint32_t first;
    uint32_t last;
};
// Code points above U+00A0 in the general categories Zs, Zl, Zp, Cc, Cf, Cs, Co and Mc
// (Unicode 14.0.0).
constexpr CodeRange kWhiteSpaceRanges[] = {
    {0xAD, 0xAD},       {0x600, 0x605},       {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},
    {0x890, 0x891},     {0x8E2, 0x8E2},       {0x903, 0x903},     {0x93B, 0x93B},     {0x93E, 0x940},
    {0x949, 0x94C},     {0x94E, 0x94F},       {0x982, 0x983},     {0x9BE, 0x9C0},     {0x9C7, 0x9C8},
    {0x9CB, 0x9CC},     {0x9D7, 0x9D7},       {0xA03, 0xA03},     {0xA3E, 0xA40},     {0xA83, 0xA83},
    {0xABE, 0xAC0},     {0xAC9, 0xAC9},       {0xACB, 0xACC},     {0xB02, 0xB03},     {0xB3E, 0xB3E},
    {0xB40, 0xB40},     {0xB47, 0xB48},       {0xB4B, 0xB4C},     {0xB57, 0xB57},     {0xBBE, 0xBBF},
    {0xBC1, 0xBC2},     {0xBC6, 0xBC8},       {0xBCA, 0xBCC},     {0xBD7, 0xBD7},     {0xC01, 0xC03},
    {0xC41, 0xC44},     {0xC82, 0xC83},       {0xCBE, 0xCBE},     {0xCC0, 0xCC4},     {0xCC7, 0xCC8},
    {0xCCA, 0xCCB},     {0xCD5, 0xCD6},       {0xD02, 0xD03},     {0xD3E, 0xD40},     {0xD46, 0xD48},
    {0xD4A, 0xD4C},     {0xD57, 0xD57},       {0xD82, 0xD83},     {0xDCF, 0xDD1},     {0xDD8, 0xDDF},
    {0xDF2, 0xDF3},     {0xF3E, 0xF3F},       {0xF7F, 0xF7F},     {0x102B, 0x102C},   {0x1031, 0x1031},
    {0x1038, 0x1038},   {0x103B, 0x103C},     {0x1056, 0x1057},   {0x1062, 0x1064},   {0x1067, 0x106D},
    {0x1083, 0x1084},   {0x1087, 0x108C},     {0x108F, 0x108F},   {0x109A, 0x109C},   {0x1680, 0x1680},
    {0x1715, 0x1715},   {0x1734, 0x1734},     {0x17B6, 0x17B6},   {0x17BE, 0x17C5},   {0x17C7, 0x17C8},
    {0x180E, 0x180E},   {0x1923, 0x1926},     {0x1929, 0x192B},   {0x1930, 0x1931},   {0x1933, 0x1938},
    {0x1A19, 0x1A1A},   {0x1A55, 0x1A55},     {0x1A57, 0x1A57},   {0x1A61, 0x1A61},   {0x1A63, 0x1A64},
    {0x1A6D, 0x1A72},   {0x1B04, 0x1B04},     {0x1B35, 0x1B35},   {0x1B3B, 0x1B3B},   {0x1B3D, 0x1B41},
    {0x1B43, 0x1B44},   {0x1B82, 0x1B82},     {0x1BA1, 0x1BA1},   {0x1BA6, 0x1BA7},   {0x1BAA, 0x1BAA},
    {0x1BE7, 0x1BE7},   {0x1BEA, 0x1BEC},     {0x1BEE, 0x1BEE},   {0x1BF2, 0x1BF3},   {0x1C24, 0x1C2B},
    {0x1C34, 0x1C35},   {0x1CE1, 0x1CE1},     {0x1CF7, 0x1CF7},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},     {0x3000, 0x3000},   {0x302E, 0x302F},   {0xA823, 0xA824},
    {0xA827, 0xA827},   {0xA880, 0xA881},     {0xA8B4, 0xA8C3},   {0xA952, 0xA953},   {0xA983, 0xA983},
    {0xA9B4, 0xA9B5},   {0xA9BA, 0xA9BB},     {0xA9BE, 0xA9C0},   {0xAA2F, 0xAA30},   {0xAA33, 0xAA34},
    {0xAA4D, 0xAA4D},   {0xAA7B, 0xAA7B},     {0xAA7D, 0xAA7D},   {0xAAEB, 0xAAEB},   {0xAAEE, 0xAAEF},
    {0xAAF5, 0xAAF5},   {0xABE3, 0xABE4},     {0xABE6, 0xABE7},   {0xABE9, 0xABEA},   {0xABEC, 0xABEC},
    {0xD800, 0xF8FF},   {0xFEFF, 0xFEFF},     {0xFFF9, 0xFFFB},   {0x11000, 0x11000}, {0x11002, 0x11002},
    {0x11082, 0x11082}, {0x110B0, 0x110B2},   {0x110B7, 0x110B8}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x1112C, 0x1112C}, {0x11145, 0x11146},   {0x11182, 0x11182}, {0x111B3, 0x111B5}, {0x111BF, 0x111C0},
    {0x111CE, 0x111CE}, {0x1122C, 0x1122E},   {0x11232, 0x11233}, {0x11235, 0x11235}, {0x112E0, 0x112E2},
    {0x11302, 0x11303}, {0x1133E, 0x1133F},   {0x11341, 0x11344}, {0x11347, 0x11348}, {0x1134B, 0x1134D},
    {0x11357, 0x11357}, {0x11362, 0x11363},   {0x11435, 0x11437}, {0x11440, 0x11441}, {0x11445, 0x11445},
    {0x114B0, 0x114B2}, {0x114B9, 0x114B9},   {0x114BB, 0x114BE}, {0x114C1, 0x114C1}, {0x115AF, 0x115B1},
    {0x115B8, 0x115BB}, {0x115BE, 0x115BE},   {0x11630, 0x11632}, {0x1163B, 0x1163C}, {0x1163E, 0x1163E},
    {0x116AC, 0x116AC}, {0x116AE, 0x116AF},   {0x116B6, 0x116B6}, {0x11720, 0x11721}, {0x11726, 0x11726},
    {0x1182C, 0x1182E}, {0x11838, 0x11838},   {0x11930, 0x11935}, {0x11937, 0x11938}, {0x1193D, 0x1193D},
    {0x11940, 0x11940}, {0x11942, 0x11942},   {0x119D1, 0x119D3}, {0x119DC, 0x119DF}, {0x119E4, 0x119E4},
    {0x11A39, 0x11A39}, {0x11A57, 0x11A58},   {0x11A97, 0x11A97}, {0x11C2F, 0x11C2F}, {0x11C3E, 0x11C3E},
    {0x11CA9, 0x11CA9}, {0x11CB1, 0x11CB1},   {0x11CB4, 0x11CB4}, {0x11D8A, 0x11D8E}, {0x11D93, 0x11D94},
    {0x11D96, 0x11D96}, {0x11EF5, 0x11EF6},   {0x13430, 0x13438}, {0x16F51, 0x16F87}, {0x16FF0, 0x16FF1},
    {0x1BCA0, 0x1BCA3}, {0x1D165, 0x1D166},   {0x1D16D, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
};

// ---- number text ------------------------------------------------------------------------------

struct TextWriter {
    // The next byte to write. Put moves it only while it is below end and otherwise clears ok for
    // good, so a long text is cut but never overruns the buffer.
    char* at;
    char* end;  // one before the last byte, kept for the NUL
    bool ok = true;
    void Put(char c) {
        if (at < end)
            *at++ = c;
        else
            ok = false;
    }
    void Put(const char* s) {
        while (*s) Put(*s++);
    }
};

// Parses into a local result and moves it to out only after the rest of the text proves to be
// white space. So " 12 " gives 12, "12px" gives NaN and an empty text gives 0. Malformed text is
// an answer, not an error: the return is always JS_DONE.
int StringToNumber(RValue* out, const char* text, bool mode64) {
    const char* p = text ? text : "";
    // Leading white space.
    for (;;) {
        if (!*p) {
            SetReal(out, 0.0);  // empty, or white space only
            return JS_DONE;
        }
        // Decoding moves a copy of the pointer, so the first character that is not white space is
        // still there for the number forms below.
        const char* next = p;
        if (!IsWhiteSpace(Utf8_Decode(&next))) break;
        p = next;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    RValue result;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        // Unsigned, so that a value of more than 16 digits wraps modulo 2^64 instead of
        // overflowing a signed type.
        uint64_t acc = 0;
        int digits = 0;
        for (;; ++p, ++digits) {
            const char c = *p;
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<uint32_t>(c - 'A' + 10);
            else
                break;
            acc = acc * 16u + d;
        }
        if (digits == 0) {
            SetReal(out, nan);
            return JS_DONE;
        }
        const int64_t v = static_cast<int64_t>(acc);
        // Without mode64, values that fit 32 signed bits become a real: "0x10" gives real 16.
        // "0x80000000" is 2147483648, one above INT32_MAX, and stays an int64. With mode64 the
        // result is an int64 in both cases.
        if (!mode64 && v >= INT32_MIN && v <= INT32_MAX)
            SetReal(&result, static_cast<double>(v));
        else
            SetInt64(&result, v);
    } else if (std::strncmp(p, "+Infinity", 9) == 0) {
        SetReal(&result, inf);
        p += 9;
    } else if (std::strncmp(p, "-Infinity", 9) == 0) {
        SetReal(&result, -inf);
        p += 9;
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        SetReal(&result, inf);
        p += 8;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        char* end = nullptr;
        const double d = std::strtod(p, &end);
        // A lone sign or point, such as "+" or ".", passes the first-character test but holds no
        // number, so strtod moves nowhere.
        if (end == p) {
            SetReal(out, nan);
            return JS_DONE;
        }
        SetReal(&result, d);
        p = end;
    } else {
        SetReal(out, nan);
        return JS_DONE;
    }
    // Trailing white space; anything else makes the text no number.
    while (*p) {
        const char* next = p;
        if (!IsWhiteSpace(Utf8_Decode(&next))) {
            SetReal(out, nan);
            return JS_DONE;
        }
        p = next;
    }
    *out = std::move(result);
    return JS_DONE;
}

// Truncated toward zero and reduced modulo 2^32.
double ToUint32Real(double x) {
    // fmod of an infinity gives NaN, so infinities are sorted out first along with NaN itself.
    if (std::isnan(x) || std::isinf(x) || x == 0.0) return 0.0;
    double m = std::fmod(std::trunc(x), 4294967296.0);
    // fmod keeps the sign of its first operand, so negatives are shifted into range: -1 becomes
    // 4294967295, and -4294967297 leaves -1 and ends up the same.
    if (m < 0) m += 4294967296.0;
    return m;
}

}  // namespace

namespace protocol_detail {

// The number of a converted value, or NaN.
int ToNumberReal(const RValue* value, double* out) {
    RValue n;
    // Hexadecimal text may give an int64 even with mode64 off, so the result is read by NumberOf
    // rather than straight from its real field.
    const int r = JS_ToNumber(&n, value, false);
    if (r != JS_DONE) return r;
    *out = NumberOf(n);
    return JS_DONE;
}

}  // namespace protocol_detail


// ---- conversions -------------------------------------------------------------------------------

int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint) {
    const uint32_t k = value->Kind();
    if (IsPrimitiveKind(k)) {
        if (out != value) *out = *value;
        return JS_DONE;
    }
    if (k == KIND_OBJECT) {
        // An object value with a null pointer converts as undefined, so it becomes NaN as a number
        // and "undefined" as text.
        if (!value->obj) {
            RValue_SetUndefined(out);
            return JS_DONE;
        }
        return JS_ObjectToPrimitive(value->obj, out, hint);
    }
    Runtime_ReportError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(k));
    return JS_FAILED;
}

// The text hint tries toString and then valueOf. Other hints ask valueOf alone, except that a Date
// with a hint outside the three number values goes the text way. Only the text way can return
// JS_FAILED.
int JS_ObjectToPrimitive(VXObjectBase* object, RValue* out, int hint) {
    const bool textHint = hint == JS_HINT_STRING;
    const bool numberHint = hint == 0 || hint == 7 || hint == 10;
    const bool defaultAsText = !textHint && !numberHint && ClassIs(object, "Date");
    if (!textHint && !defaultAsText) {
        const int r = TryPrimitiveMethod(object, "valueOf", out);
        if (r == JS_THROWING) return r;
        // No primitive from valueOf makes the object NaN, and the call still counts as done.
        if (r != JS_DONE) SetReal(out, std::numeric_limits<double>::quiet_NaN());
        return JS_DONE;
    }
    int r = TryPrimitiveMethod(object, "toString", out);
    // JS_DONE and JS_THROWING both end the search; only JS_FAILED moves on to valueOf.
    if (r != JS_FAILED) return r;
    r = TryPrimitiveMethod(object, "valueOf", out);
    return r;
}

// Writes a real, or an int64 for some hexadecimal text. mode64 matters only to text, and is passed
// on with an object's primitive because that may be text too.
int JS_ToNumber(RValue* out, const RValue* value, bool mode64) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            SetReal(out, value->real);
            return JS_DONE;
        case KIND_INT32:
        case KIND_REF:
            SetReal(out, static_cast<double>(value->i32));
            return JS_DONE;
        case KIND_INT64:
            SetReal(out, static_cast<double>(value->i64));
            return JS_DONE;
        case KIND_NULL:
            SetReal(out, 0.0);
            return JS_DONE;
        case KIND_UNDEFINED:
            SetReal(out, std::numeric_limits<double>::quiet_NaN());
            return JS_DONE;
        case KIND_STRING: {
            // The text is read before out changes: they may be the same value.
            RValue text(*value);
            return StringToNumber(out, TextOf(text), mode64);
        }
        case KIND_OBJECT: {
            VXObjectBase* o = value->obj;
            // An instance stands for its id as a number, and its valueOf is not called. Without a
            // world view it converts like other objects.
            if (o && o->objectKind == OBJECT_KIND_INSTANCE && World_HasView()) {
                SetReal(out, static_cast<double>(World_View().InstanceId(o)));
                return JS_DONE;
            }
            RValue primitive;
            // On JS_DONE this leaves a primitive kind, so the call below goes just one level deep.
            const int r = F_JS_ToPrimitive(&primitive, value, JS_HINT_NUMBER);
            if (r != JS_DONE) return r;
            return JS_ToNumber(out, &primitive, mode64);
        }
        default:
            return JS_DONE;
    }
}

int JS_ToString(RValue* out, const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_REF: {
            // Integers go through a double too, so an int64 beyond 2^53 may be rounded before
            // printing: 9007199254740993 prints as 9007199254740992.
            const double x = NumberOf(*value);
            // NaN, the infinities and zero are taken out before Number_ToText is asked. Zero needs
            // this because Number_ToText writes a negative zero as "-0", while both zeros give "0"
            // here.
            char buffer[256];
            if (std::isnan(x))
                std::strcpy(buffer, "NaN");
            else if (std::isinf(x))
                std::strcpy(buffer, x > 0 ? "Infinity" : "-Infinity");
            else if (x == 0.0)
                std::strcpy(buffer, "0");
            else if (!Number_ToText(buffer, x, 0, sizeof buffer))
                std::strcpy(buffer, "NaN");
            RValue_SetString(out, buffer);
            return JS_DONE;
        }
        case KIND_STRING:
            if (out != value) *out = *value;
            return JS_DONE;
        case KIND_UNDEFINED:
            RValue_SetString(out, "undefined");
            return JS_DONE;
        case KIND_NULL:
            RValue_SetString(out, "null");
            return JS_DONE;
        case KIND_BOOL:
            RValue_SetString(out, value->real != 0.0 ? "true" : "false");
            return JS_DONE;
        case KIND_OBJECT: {
            RValue primitive;
            const int r = F_JS_ToPrimitive(&primitive, value, JS_HINT_STRING);
            if (r != JS_DONE) return r;
            return JS_ToString(out, &primitive);
        }
        default:
            RValue_SetString(out, "[[unknown]]");
            return JS_DONE;
    }
}

bool JS_ToBoolean(const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_REF: {
            const double x = NumberOf(*value);
            return !(x == 0.0 || std::isnan(x));
        }
        case KIND_OBJECT:
            return true;
        case KIND_STRING:
            // Only emptiness counts, so the text "0" is true.
            return *TextOf(*value) != '\0';
        case KIND_BOOL:
            return value->real != 0.0;
        case KIND_UNDEFINED:
        case KIND_NULL:
            return false;
        default:
            Runtime_ReportError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(value->Kind()));
            return false;
    }
}

int JS_ToInt32(RValue* out, const RValue* value) {
    double x;
    const int r = ToNumberReal(value, &x);
    if (r != JS_DONE) return r;
    double m = ToUint32Real(x);
    // The upper half of the unsigned range stands for the negative numbers: 4294967295 becomes -1
    // and 2147483648 becomes -2147483648.
    if (m >= 2147483648.0) m -= 4294967296.0;
    SetReal(out, m);
    return JS_DONE;
}

int JS_ToUint32(RValue* out, const RValue* value) {
    double x;
    const int r = ToNumberReal(value, &x);
    if (r != JS_DONE) return r;
    SetReal(out, ToUint32Real(x));
    return JS_DONE;
}
bool Number_ToText(char* buffer, double x, int digits, int bufferSize) {
    if (!buffer || bufferSize < (digits > 0 ? digits : 0) + 10) return false;
    TextWriter w{buffer, buffer + bufferSize - 1};
    if (std::isnan(x)) {
        w.Put("NaN");
    } else if (std::isinf(x)) {
        w.Put(x < 0 ? "-Infinity" : "Infinity");
    } else if (x == 0.0) {
        w.Put(std::signbit(x) ? "-0" : "0");
    } else {
        // Correctly rounded digits in scientific form: shortest round trip, or `digits` digits.
        char sci[1200];
        const double magnitude = std::fabs(x);
        // to_chars counts the digits after the point, so one is taken off for the digit before it.
        // The cap of 800 digits keeps the text within sci.
        const int precision = digits > 800 ? 799 : digits - 1;
        const std::to_chars_result r =
            digits <= 0 ? std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific)
                        : std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, precision);
        if (r.ec != std::errc()) return false;
        char d[1200];
        int n = 0;
        const char* p = sci;
        for (; p < r.ptr && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9') d[n++] = *p;
        int exponent = 0;
        if (p < r.ptr && *p == 'e') {
            // from_chars accepts a minus sign but no plus sign, so a plus is stepped over.
            std::from_chars(p[1] == '+' ? p + 2 : p + 1, r.ptr, exponent);
        }
        while (n > 1 && d[n - 1] == '0') --n;  // the fixed-digit form drops trailing zeros
        const int point = exponent + 1;        // the value is 0.d1d2... x 10^point
        if (x < 0) w.Put('-');
        // Limits of the plain layout. 0.000001 has point -5 and stays plain, while 0.0000001 has
        // point -6 and becomes 1e-7. At the other end 1e20 has one digit and point 21 and is still
        // written out; 1e21 has point 22 and becomes 1e+21.
        if (point < -5 || point > n + 20) {
            w.Put(d[0]);
            if (n > 1) {
                w.Put('.');
                for (int i = 1; i < n; ++i) w.Put(d[i]);
            }
            w.Put('e');
            const int e = point - 1;
            w.Put(e < 0 ? '-' : '+');
            char e10[16];
            const std::to_chars_result er = std::to_chars(e10, e10 + sizeof e10, e < 0 ? -e : e);
            for (const char* q = e10; q < er.ptr; ++q) w.Put(*q);
        } else if (point > 0) {
            // Runs to whichever is longer, so a short run of digits is filled with zeros up to the
            // point: 1500 has digits 15 and point 4.
            for (int i = 0; i < n || i < point; ++i) {
                if (i == point) w.Put('.');
                w.Put(i < n ? d[i] : '0');
            }
        } else {
            w.Put("0.");
            for (int i = 0; i < -point; ++i) w.Put('0');
            for (int i = 0; i < n; ++i) w.Put(d[i]);
        }
    }
    // A cut number would read as another value, so an overflow leaves an empty text and returns
    // false.
    if (!w.ok) {
        buffer[0] = '\0';
        return false;
    }
    *w.at = '\0';
    return true;
}

// Returns the code point at *position and moves past it. At the NUL it gives 0 and stays put, so
// repeated calls do not step over the end. The bytes C2 A0 give 2 from the lead byte, then 2 * 64
// + 32 = 160.
uint32_t Utf8_Decode(const char** position) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*position);
    const uint32_t lead = p[0];
    if (lead < 0x80) {
        *position += lead ? 1 : 0;
        return lead;
    }
    int extra;
    uint32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else {
        extra = 3;
        cp = lead & 0x07;
    }
    int used = 1;
    // Never past the terminating NUL of a cut sequence.
    for (; used <= extra && p[used] != 0; ++used) cp = (cp << 6) | (p[used] & 0x3F);
    *position += used;
    return cp;
}

bool IsWhiteSpace(uint32_t codePoint) {
    if (codePoint <= 160) return (codePoint >= 9 && codePoint <= 13) || codePoint == 32 || codePoint == 160;
    if (codePoint > 0x10FFFF) return false;
    size_t lo = 0;
    size_t hi = sizeof kWhiteSpaceRanges / sizeof kWhiteSpaceRanges[0];
    // The span from lo to hi is half open: ranges below lo end before the code point, and ranges
    // from hi on start after it. When the span is empty, no range holds it.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (codePoint < kWhiteSpaceRanges[mid].first)
            hi = mid;
        else if (codePoint > kWhiteSpaceRanges[mid].last)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}
