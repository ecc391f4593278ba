/*
 * Compares script values by loose equality, strict equality, same value and less-than order. Loose
 * equality and ordering may convert objects, which can run script methods, so they return a status
 * and write the answer to out; the other two only look at the values and return a bool. Loose
 * equality converts one side at a time and calls itself until the kinds match or no rule is left.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/error.h"
#include "runtime/protocol.h"
#include "runtime/protocol_internal.h"

using namespace protocol_detail;

// ---- equality and ordering ---------------------------------------------------------------------

int JS_AbstractEquals(double* out, const RValue* x, const RValue* y) {
    const uint32_t kx = x->Kind();
    const uint32_t ky = y->Kind();
    *out = 0.0;
    if (kx == ky) {
        bool equal;
        switch (kx) {
            case KIND_REAL:
                equal = x->real == y->real;
                break;
            case KIND_STRING:
                equal = std::strcmp(TextOf(*x), TextOf(*y)) == 0;
                break;
            case KIND_UNDEFINED:
            case KIND_NULL:
                equal = true;
                break;
            case KIND_OBJECT:
                equal = x->obj == y->obj;
                break;
            case KIND_BOOL:
                equal = x->real == y->real;
                break;
            default:
                equal = false;
                break;
        }
        *out = equal ? 1.0 : 0.0;
        return JS_DONE;
    }
    if ((kx == KIND_UNDEFINED && ky == KIND_NULL) || (kx == KIND_NULL && ky == KIND_UNDEFINED)) {
        *out = 1.0;
        return JS_DONE;
    }
    // One side converted, then compared again.
    auto toNumber = [](const RValue* v, RValue* n, const char* message) {
        const int r = JS_ToNumber(n, v, false);
        // A throw is passed up without a report; only a plain failure gets the message.
        if (r == JS_THROWING) return r;
        if (r != JS_DONE) {
            Runtime_ReportError("%s", message);
            return JS_FAILED;
        }
        // Some hexadecimal text converts to an int64, and the next round has no rule for a real
        // against an int64. Turning it into a real makes 2147483648 == "0x80000000" true.
        if (n->Kind() == KIND_INT64) SetReal(n, static_cast<double>(n->i64));
        return JS_DONE;
    };
    auto toPrimitive = [](const RValue* v, RValue* p, const char* message) {
        const int r = F_JS_ToPrimitive(p, v, JS_HINT_DEFAULT);
        if (r == JS_THROWING) return r;
        if (r != JS_DONE) {
            Runtime_ReportError("%s", message);
            return JS_FAILED;
        }
        return JS_DONE;
    };
    RValue converted;
    if (kx == KIND_REAL && ky == KIND_STRING) {
        const int r = toNumber(y, &converted, "Failed to convert right-hand-side of == to a number.");
        return r != JS_DONE ? r : JS_AbstractEquals(out, x, &converted);
    }
    if (kx == KIND_STRING && ky == KIND_REAL) {
        const int r = toNumber(x, &converted, "Failed to convert left-hand-side of == to a number.");
        return r != JS_DONE ? r : JS_AbstractEquals(out, &converted, y);
    }
    // A bool side becomes a real first, so true == "1" turns into 1 == "1" and then 1 == 1. An
    // object on the other side is converted only in the next round.
    if (kx == KIND_BOOL) {
        SetReal(&converted, x->real);
        return JS_AbstractEquals(out, &converted, y);
    }
    if (ky == KIND_BOOL) {
        SetReal(&converted, y->real);
        return JS_AbstractEquals(out, x, &converted);
    }
    if ((kx == KIND_REAL || kx == KIND_STRING) && ky == KIND_OBJECT) {
        const int r = toPrimitive(y, &converted, "Failed to convert right-hand-side of == to a primitive.");
        return r != JS_DONE ? r : JS_AbstractEquals(out, x, &converted);
    }
    if (kx == KIND_OBJECT && (ky == KIND_REAL || ky == KIND_STRING)) {
        const int r = toPrimitive(x, &converted, "Failed to convert left-hand-side of == to a primitive.");
        return r != JS_DONE ? r : JS_AbstractEquals(out, &converted, y);
    }
    // Pairs with no rule, such as null against real 0, are unequal through the 0.0 stored at the
    // start.
    return JS_DONE;
}

bool JS_StrictEquals(const RValue* x, const RValue* y) {
    const uint32_t kx = x->Kind();
    const uint32_t ky = y->Kind();
    // Number kinds are compared by value before the kinds themselves, so int32 3 equals real 3.0.
    // NaN equals nothing.
    if (IsNumberKind(kx) && IsNumberKind(ky)) return NumberOf(*x) == NumberOf(*y);
    if (kx != ky) return false;
    switch (kx) {
        case KIND_STRING:
            return std::strcmp(TextOf(*x), TextOf(*y)) == 0;
        case KIND_UNDEFINED:
        case KIND_NULL:
            return true;
        case KIND_OBJECT:
            return x->obj == y->obj;
        default:
            return false;
    }
}

bool JS_SameValue(const RValue* x, const RValue* y) {
    const uint32_t k = x->Kind();
    // Kinds must match first here, so int32 3 and real 3.0 are not the same value.
    // JS_DefineOwnProperty therefore sees a change of number kind as a change.
    if (k != y->Kind()) return false;
    if (IsNumberKind(k)) return NumberOf(*x) == NumberOf(*y);
    switch (k) {
        case KIND_STRING:
            return std::strcmp(TextOf(*x), TextOf(*y)) == 0;
        case KIND_OBJECT:
            return x->obj == y->obj;
        case KIND_UNDEFINED:
        case KIND_NULL:
            return true;
        default:
            return false;
    }
}

int JS_LessThan(RValue* out, const RValue* x, const RValue* y, bool leftFirst) {
    RValue px, py;
    int r;
    // leftFirst sets only the order of the conversions, which matters because each may run script
    // methods. A caller can test x > y as y < x with false and still have x converted first.
    if (leftFirst) {
        r = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
        if (r == JS_DONE) r = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
    } else {
        r = F_JS_ToPrimitive(&py, y, JS_HINT_NUMBER);
        if (r == JS_DONE) r = F_JS_ToPrimitive(&px, x, JS_HINT_NUMBER);
    }
    if (r == JS_THROWING) return r;
    if (r != JS_DONE) {
        Runtime_ReportError("Comparison failed to convert left argument to primitive value.");
        return JS_FAILED;
    }
    // Two texts are ordered as text, other pairs as numbers: "10" is below "9", but "10" is not
    // below 9.
    if (px.Kind() == KIND_STRING && py.Kind() == KIND_STRING) {
        const char* a = TextOf(px);
        const char* b = TextOf(py);
        const size_t la = std::strlen(a);
        const size_t lb = std::strlen(b);
        bool less;
        // Equal texts end here too. With both prefix cases settled first, the loop below gets
        // texts that differ before either one ends, as "apple" and "apricot" do at their third
        // letter.
        if (la >= lb && std::memcmp(a, b, lb) == 0) {
            less = false;  // x begins with y
        } else if (lb >= la && std::memcmp(a, b, la) == 0) {
            less = true;  // y begins with x
        } else {
            less = true;
            bool decided = false;
            while (*a && *b) {
                const uint32_t ca = Utf8_Decode(&a);
                const uint32_t cb = Utf8_Decode(&b);
                if (ca != cb) {
                    less = ca < cb;
                    decided = true;
                    break;
                }
            }
            if (!decided) Runtime_ReportError("I don't think we should get here...");
        }
        SetReal(out, less ? 1.0 : 0.0);
        return JS_DONE;
    }
    double nx, ny;
    r = ToNumberReal(&px, &nx);
    if (r == JS_DONE) r = ToNumberReal(&py, &ny);
    if (r != JS_DONE) return r;
    // NaN leaves the pair unordered. Undefined lets a caller tell this from a plain false, which
    // matters if it negates the answer to get <= or >=.
    if (std::isnan(nx) || std::isnan(ny)) {
        RValue_SetUndefined(out);
        return JS_DONE;
    }
    const double inf = std::numeric_limits<double>::infinity();
    bool less;
    // Testing equality first also settles two like infinities, and zero against negative zero.
    if (nx == ny)
        less = false;
    else if (nx == inf)
        less = false;
    else if (nx == -inf)
        less = true;
    else if (ny == inf)
        less = true;
    else if (ny == -inf)
        less = false;
    else
        less = nx < ny;
    SetReal(out, less ? 1.0 : 0.0);
    return JS_DONE;
}
