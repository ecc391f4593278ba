// The bytecode machine's computing instructions: arithmetic and bit operators, negation and
#include <cstdarg>
#include <cstring>
// not, conversion, comparison, branches and returns.
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/internal_ops.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/shared_string.h"
#include "runtime/vm_internal.h"

namespace {

// The kinds an operand can have while a typed operator works on it: real, int32, int64, string and
// boolean. VT_F operands widen to NK_D, and NK_B comes just from operands declared VT_B; a boolean
// held inside a VT_V slot is read as a real instead.
enum NumKind { NK_D, NK_I, NK_L, NK_S, NK_B };

// One popped operand or a result on its way to the stack. `k` tells which member is meaningful,
// and NK_B keeps its value in `i`. There is no destructor, so the code that holds an Operand with
// a string has to release `s` or pass it on by hand.
struct Operand {
    NumKind k = NK_D;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    SharedString* s = nullptr;  // owns one reference (may be null)
};

// The values equal the opcode field that VM_DoArith takes from bits 24 to 28 of the instruction
// word, so they cannot be renumbered. The gap before OP_SHL is part of that numbering. Apply in
// the fused groups tests 0x0C and 0x0D directly, which are OP_ADD and OP_SUB here.
enum ArithOp { OP_MUL = 8, OP_DIV, OP_REM, OP_MOD, OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_SHL = 19, OP_SHR };

const char* OpName(uint32_t op) {
    switch (op) {
        case OP_MUL: return "DoMul";
        case OP_DIV: return "DoDiv";
        case OP_REM: return "DoRem";
        case OP_MOD: return "DoMod";
        case OP_ADD: return "DoAdd";
        case OP_SUB: return "DoSub";
        case OP_AND: return "DoAnd";
        case OP_OR: return "DoOr";
        case OP_XOR: return "DoXor";
        case OP_SHL: return "DoShl";
        case OP_SHR: return "DoShr";
        default: return "DoOp";
    }
}

const char* StrText(const SharedString* s) { return s ? s->TextOrEmpty() : ""; }

void ReleaseStr(SharedString* s) {
    if (s) s->Release();
}

// A string read as a number for an operator; reports and stops when it does not read.
double StringToRealFor(VMExec* ctx, const char* name, SharedString* s) {
    // On failure the text is copied before the string is released, because the message needs it
    // and the release may free it. The reference is given up here just on that path; when the
    // number reads, the string still belongs to the caller, who must release it.
    double d;
    if (String_ParseNumber(StrText(s), &d)) return d;
    std::string text = StrText(s);
    ReleaseStr(s);
    Runtime_ReportError("unable to convert string \"%s\" to float", text.c_str());
    VM_ErrorThrow(ctx, "%s :: Execution Engine - Cannot operate on string type", name);
}

// Reads leading digits in base 10, or in base 2 after "0b", and ignores what follows them: "12abc"
// gives 12, "2.9" gives 2 and "0b101" gives 5. Ownership follows StringToRealFor: the string is
// released here on failure and by the caller on success.
int64_t StringToInt64(VMExec* ctx, const char* name, SharedString* s) {
    const char* text = StrText(s);
    int64_t v;
    char* end = nullptr;
    if (text[0] == '0' && text[1] == 'b') v = std::strtoll(text + 2, &end, 2);
    else v = std::strtoll(text, &end, 10);
    // strtoll leaves `end` at the start of its input when it finds no digits. The second test
    // covers a bare "0b", where that start is two characters into the text and so differs from
    // `text`.
    if (end && end != text && !(text[0] == '0' && text[1] == 'b' && end == text + 2)) return v;
    std::string copy = text;
    ReleaseStr(s);
    Runtime_ReportError("unable to convert string \"%s\" to int64", copy.c_str());
    VM_ErrorThrow(ctx, "%s :: Execution Engine - Cannot operate on string type", name);
}

// Pops one operand of a declared type; `position` is 1 for the top operand, 2 below it.
uint8_t* PopOperand(VMExec* ctx, uint8_t* sp, uint32_t type, Operand* out, uint32_t op, int position, bool keepStrings) {
    // Each declared type other than VT_V takes 8 bytes of stack, even a 4-byte int32 or float,
    // while a VT_V slot takes 16. The returned pointer is the new top, so the caller can pop the
    // next operand from it.
    const char* name = OpName(op);
    switch (type) {
        case VT_D: out->k = NK_D; out->d = Load<double>(sp); return sp + 8;
        case VT_F: out->k = NK_D; out->d = Load<float>(sp); return sp + 8;
        case VT_I: out->k = NK_I; out->i = Load<int32_t>(sp); return sp + 8;
        case VT_L: out->k = NK_L; out->l = Load<int64_t>(sp); return sp + 8;
        case VT_B: out->k = NK_B; out->i = Load<int32_t>(sp); return sp + 8;
        case VT_S: {
            SharedString* s = Load<SharedString*>(sp);
            // `keepStrings` is set for add and multiply, which have string forms of their own. For
            // the other operators the string is turned into a real at once, so "7" - 2 is computed
            // as 7.0 - 2 and Compute sees no string.
            if (keepStrings) {
                out->k = NK_S;
                out->s = s;
            } else {
                out->k = NK_D;
                out->d = StringToRealFor(ctx, name, s);
                ReleaseStr(s);
            }
            return sp + 8;
        }
        case VT_V: {
            // The kind stored in the slot decides here, not the declared type. A boolean in a slot
            // is kept in `real`, so it joins the real case and takes part as 0.0 or 1.0.
            RValue* v = Slot(sp);
            switch (v->kind) {
                case KIND_REAL: case KIND_BOOL: out->k = NK_D; out->d = v->real; break;
                case KIND_INT32: out->k = NK_I; out->i = v->i32; break;
                case KIND_INT64: out->k = NK_L; out->l = v->i64; break;
                case KIND_STRING:
                    if (keepStrings) {
                        out->k = NK_S;
                        out->s = v->str;  // the slot's reference moves here
                    } else {
                        out->k = NK_D;
                        SharedString* s = v->str;
                        out->d = StringToRealFor(ctx, name, s);
                        ReleaseStr(s);
                    }
                    break;
                case KIND_ARRAY: VM_ErrorThrow(ctx, "%s :%d: illegal array use", name, position);
                case KIND_PTR: VM_ErrorThrow(ctx, "%s :%d: illegal pointer use", name, position);
                case KIND_UNDEFINED: VM_ErrorThrow(ctx, "%s :%d: undefined value", name, position);
                default: VM_ErrorThrow(ctx, "%s :%d: Malformed variable", name, position);
            }
            return sp + 16;
        }
        default:
            VM_ErrorThrow(ctx, "%s :: Execution Error", name);
    }
}

uint8_t* PushResult(uint8_t* sp, uint32_t word, const Operand& r) {
    // The result's shape follows the declared operand types and not its own kind: one VT_V operand
    // is enough to make it a 16-byte value, otherwise it is a raw 8-byte entry. The code after the
    // instruction counts on that width, so int32 + VT_V must push 16 bytes even when the sum is an
    // int32.
    const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
    if (t1 == VT_V || t2 == VT_V) {
        sp -= 16;
        RValue* v = Slot(sp);
        switch (r.k) {
            case NK_D: SetRealRaw(v, r.d); break;
            case NK_I: RawSet(v, 0, KIND_INT32); v->i32 = r.i; break;
            case NK_L: RawSet(v, static_cast<uint64_t>(r.l), KIND_INT64); break;
            case NK_B: RawSet(v, 0, KIND_BOOL); v->real = r.i ? 1.0 : 0.0; break;
            case NK_S: RawSet(v, 0, KIND_STRING); v->str = r.s; break;
        }
        return sp;
    }
    sp -= 8;
    switch (r.k) {
        case NK_D: Store<double>(sp, r.d); break;
        // The whole 8-byte entry is cleared first, so the upper half holds no leftover stack bytes
        // beside the 4-byte value.
        case NK_I: case NK_B: Store<uint64_t>(sp, 0); Store<int32_t>(sp, r.i); break;
        case NK_L: Store<int64_t>(sp, r.l); break;
        case NK_S: Store<SharedString*>(sp, r.s); break;
    }
    return sp;
}

double AsDouble(const Operand& o) {
    switch (o.k) {
        case NK_I: case NK_B: return o.i;
        case NK_L: return static_cast<double>(o.l);
        default: return o.d;
    }
}
// Reals drop their fraction toward zero, so 7.9 gives 7 and -7.9 gives -7. The bit operators,
// shifts and integer division use this to bring mixed operands to one width.
int64_t AsInt64(const Operand& o) {
    switch (o.k) {
        case NK_I: case NK_B: return o.i;
        case NK_L: return o.l;
        default: return Real_TruncateToInt64(o.d);
    }
}

// The result kind of a number pair.
NumKind PairKind(const Operand& a, const Operand& b) {
    if (a.k == NK_D || b.k == NK_D) return NK_D;
    if (a.k == NK_L || b.k == NK_L) return NK_L;
    return NK_I;
}

// Takes over both references. The joined text is built before either is released, since the two
// pointers may name the same string. Null counts as empty text, and the result carries a fresh
// reference for the caller.
SharedString* Concat(SharedString* a, SharedString* b) {
    std::string text = std::string(StrText(a)) + StrText(b);
    ReleaseStr(a);
    ReleaseStr(b);
    return SharedString::Create(text.c_str(), static_cast<int32_t>(text.size()));
}

SharedString* Repeat(VMExec* ctx, int32_t times, SharedString* s) {
    const int64_t length = s ? s->Length() : 0;
    // The product is formed in 64 bits so that the test itself cannot wrap: 200000 bytes repeated
    // 20000 times is 4000000000, above INT32_MAX, and is refused. The length was read beforehand,
    // so the message can still use it after the release. Zero or negative counts pass the test and
    // give an empty string.
    if (times > 0 && length * times > INT32_MAX) {
        ReleaseStr(s);
        VM_ErrorThrow(ctx, "DoMul :: string repeat of %" PRId64 " bytes is too long", length * times);
    }
    std::string text;
    for (int32_t i = 0; i < times; ++i) text += StrText(s);
    ReleaseStr(s);
    return SharedString::Create(text.c_str(), static_cast<int32_t>(text.size()));
}

// Integer operations that wrap as the processor's do.
int32_t WrapI(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Signed overflow is undefined in C++, while unsigned arithmetic wraps, so these helpers compute
// in uint64_t and convert back. The int32 forms use them too and narrow the result with WrapI.
int64_t AddL(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t SubL(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t MulL(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// The divisor -1 is handled apart because INT64_MIN / -1 does not fit in 64 bits and traps on
// common processors; subtracting from zero wraps back to INT64_MIN instead. The caller must have
// ruled out a zero divisor, here and in RemL.
int64_t DivL(int64_t a, int64_t b) { return (b == -1) ? SubL(0, a) : a / b; }
int64_t RemL(int64_t a, int64_t b) { return (b == -1) ? 0 : a % b; }

// Computes `a` op `b`, where `a` is the left operand. It takes over the string references in both:
// each string is used up by Concat or Repeat, or released here, before the result is returned or
// an error is thrown. `b` may be changed along the way, as may `a`, when booleans are turned into
// int32.
Operand Compute(VMExec* ctx, uint32_t op, uint32_t word, Operand& a, Operand& b) {
    const char* name = OpName(op);
    Operand r;
    // Strings first.
    if (a.k == NK_S || b.k == NK_S) {
        if (op == OP_ADD) {
            if (a.k == NK_S && b.k == NK_S) {
                r.k = NK_S;
                r.s = Concat(a.s, b.s);
                return r;
            }
            // A string on the left can be joined to a string but not to a number. `b` is not a
            // string here, so its `s` is null and the second release does nothing.
            if (a.k == NK_S) {
                ReleaseStr(a.s);
                ReleaseStr(b.s);
                VM_ErrorThrow(ctx, "DoAdd :: Execution Error");
            }
            // With a number on the left, + adds and does not join. A real left operand adds the
            // string's value cut to an int32, so 1.5 plus a string that reads as 2.9 gives 3.5. An
            // integer left operand reads the string with StringToInt64 and keeps its own width.
            if (a.k == NK_D) {
                double d = StringToRealFor(ctx, name, b.s);
                ReleaseStr(b.s);
                r.k = NK_D;
                r.d = a.d + Real_TruncateToInt32(d);
                return r;
            }
            const int64_t v = StringToInt64(ctx, name, b.s);
            ReleaseStr(b.s);
            if (a.k == NK_L) {
                r.k = NK_L;
                r.l = AddL(a.l, v);
            } else {
                r.k = NK_I;
                r.i = WrapI(static_cast<int64_t>(a.i) + v);
            }
            return r;
        }
        // A number times a string repeats the string: 3 * "ab" gives "ababab", and a real count
        // such as 2.9 is cut to 2. The string has to be on the right; "ab" * 3 falls through to
        // the error below, as does an int64 count.
        if (op == OP_MUL && b.k == NK_S && (a.k == NK_D || a.k == NK_I)) {
            const int32_t times = a.k == NK_D ? Real_TruncateToInt32(a.d) : a.i;
            r.k = NK_S;
            r.s = Repeat(ctx, times, b.s);
            return r;
        }
        if (a.k == NK_S) ReleaseStr(a.s);
        if (b.k == NK_S) ReleaseStr(b.s);
        VM_ErrorThrow(ctx, "%s :: Execution Error", name);
    }
    // Two booleans combine as truth values and stay a boolean, so any nonzero int32 counts as
    // true. This applies to operands declared VT_B; a boolean from a VT_V slot arrives as a real
    // and goes through the integer path further down.
    if ((op == OP_AND || op == OP_OR || op == OP_XOR) && (a.k == NK_B || b.k == NK_B)) {
        if (a.k == NK_B && b.k == NK_B) {
            r.k = NK_B;
            r.i = op == OP_AND ? (a.i && b.i) : op == OP_OR ? (a.i || b.i) : ((a.i != 0) != (b.i != 0));
            return r;
        }
        if (op == OP_XOR) VM_ErrorThrow(ctx, "DoXor :: Execution Error");
        // A boolean against a number takes its int32 (and: as is; or: 1 when it is 1).
        Operand& boolean = a.k == NK_B ? a : b;
        boolean.k = NK_I;
        if (op == OP_OR) boolean.i = boolean.i == 1 ? 1 : 0;
    }
    // From here on a boolean counts as its int32, so the arithmetic below needs to know just three
    // kinds.
    if (a.k == NK_B) a.k = NK_I;
    if (b.k == NK_B) b.k = NK_I;
    const NumKind kind = PairKind(a, b);
    r.k = kind;
    switch (op) {
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
            if (kind == NK_D) {
                const double x = AsDouble(a), y = AsDouble(b);
                r.d = op == OP_ADD ? x + y : op == OP_SUB ? x - y : x * y;
            } else if (kind == NK_L) {
                const int64_t x = AsInt64(a), y = AsInt64(b);
                r.l = op == OP_ADD ? AddL(x, y) : op == OP_SUB ? SubL(x, y) : MulL(x, y);
            } else {
                r.i = WrapI(op == OP_ADD ? AddL(a.i, b.i) : op == OP_SUB ? SubL(a.i, b.i) : MulL(a.i, b.i));
            }
            return r;
        // Reals follow IEEE division, so 1.0 / 0.0 is infinity and no error. The integer forms
        // stop on a zero divisor, because the processor would trap, and otherwise cut toward zero:
        // 7 / 2 gives 3.
        case OP_DIV:
            if (kind == NK_D) {
                r.d = AsDouble(a) / AsDouble(b);
            } else {
                const int64_t y = AsInt64(b);
                if (y == 0) VM_ErrorThrow(ctx, "DoDiv :: Divide by zero");
                if (kind == NK_L) r.l = DivL(AsInt64(a), y);
                else r.i = WrapI(DivL(a.i, y));
            }
            return r;
        case OP_REM: {
            // Truncating integer division; pairs with a double give the quotient as a double.
            const int64_t x = a.k == NK_I ? a.i : AsInt64(a);
            const int64_t y = AsInt64(b);
            if (y == 0) VM_ErrorThrow(ctx, "DoRem :: Divide by zero");
            if (a.k == NK_D && b.k == NK_L) {
                r.k = NK_L;
                r.l = DivL(x, y);
            } else if (kind == NK_D) {
                r.d = static_cast<double>(DivL(x, y));
            } else if (kind == NK_L) {
                r.l = DivL(x, y);
            } else {
                r.i = WrapI(DivL(x, y));
            }
            return r;
        }
        // The remainder takes the sign of the left operand in both forms: -7 mod 3 gives -1. For
        // reals a divisor closer to zero than 1e-10 counts as zero, while the integer forms test
        // for exactly zero.
        case OP_MOD:
            if (kind == NK_D) {
                const double y = AsDouble(b);
                if (std::fabs(y) < 1e-10) VM_ErrorThrow(ctx, "DoMod :: Divide by zero");
                r.d = std::fmod(AsDouble(a), y);
            } else {
                const int64_t y = AsInt64(b);
                if (y == 0) VM_ErrorThrow(ctx, "DoMod :: Divide by zero");
                if (kind == NK_L) r.l = RemL(AsInt64(a), y);
                else r.i = WrapI(RemL(a.i, y));
            }
            return r;
        // The bit operators work on 64-bit integers whatever the operands were. With a real in the
        // pair the result goes back to a real: 6.7 & 3 becomes 6 & 3 and gives 2.0.
        case OP_AND:
        case OP_OR:
        case OP_XOR: {
            const int64_t x = AsInt64(a), y = AsInt64(b);
            const int64_t v = op == OP_AND ? (x & y) : op == OP_OR ? (x | y) : (x ^ y);
            if (kind == NK_D) r.d = static_cast<double>(v);
            else if (kind == NK_L) r.l = v;
            else r.i = WrapI(v);
            return r;
        }
        case OP_SHL:
        case OP_SHR: {
            // The left operand sets the width of the shift, except that an int64 count widens an
            // int32. Counts are masked to the width, since C++ leaves larger ones undefined: an
            // int32 1 << 33 shifts by 33 & 31 = 1 and gives 2, while a real 1.0 << 33 takes the
            // 64-bit path and gives 8589934592.0.
            const bool narrow = a.k == NK_I && (b.k == NK_I || b.k == NK_D);
            const int64_t count = AsInt64(b);
            uint64_t bits;
            if (narrow) {
                const uint32_t c = static_cast<uint32_t>(count) & 31;
                uint32_t v = op == OP_SHL ? static_cast<uint32_t>(a.i) << c : static_cast<uint32_t>(a.i >> c);
                if (op == OP_SHR && (word & 0x8000)) v &= 0x7FFFFFFFu;
                bits = v;
                if (kind == NK_D) r.d = static_cast<double>(v);
                else if (kind == NK_L) r.l = static_cast<int32_t>(v);
                else r.i = static_cast<int32_t>(v);
                return r;
            }
            const uint32_t c = static_cast<uint32_t>(count) & 63;
            const int64_t x = AsInt64(a);
            uint64_t v = op == OP_SHL ? static_cast<uint64_t>(x) << c : static_cast<uint64_t>(x >> c);
            if (op == OP_SHR && (word & 0x8000)) v &= 0x7FFFFFFFFFFFFFFFull;
            bits = v;
            if (kind == NK_D) r.d = static_cast<double>(bits);
            else if (kind == NK_L) r.l = static_cast<int64_t>(bits);
            else r.i = WrapI(static_cast<int64_t>(bits));
            return r;
        }
        default:
            VM_ErrorThrow(ctx, "%s :: Execution Error", name);
    }
}

// ---- generic (script-semantics) forms ----------------------------------------------------------

// Pops an operand of any declared type as a value (strings take their reference along).
uint8_t* PopAsValue(uint8_t* sp, uint32_t type, RValue* out) {
    // int32 and float entries become reals, as script numbers are, while int64 keeps its kind. A
    // null string pointer becomes undefined. The VT_V case copies the slot's bytes without
    // touching the reference, so ownership moves to `out` and the popped slot must not be released
    // again. A type not listed pops nothing.
    switch (type) {
        case VT_D: SetRealRaw(out, Load<double>(sp)); return sp + 8;
        case VT_F: SetRealRaw(out, Load<float>(sp)); return sp + 8;
        case VT_I: SetRealRaw(out, Load<int32_t>(sp)); return sp + 8;
        case VT_L: RawSet(out, static_cast<uint64_t>(Load<int64_t>(sp)), KIND_INT64); return sp + 8;
        case VT_B: RawSet(out, 0, KIND_BOOL); out->real = Load<int32_t>(sp) ? 1.0 : 0.0; return sp + 8;
        case VT_S: RawSet(out, 0, KIND_STRING); out->str = Load<SharedString*>(sp); if (!out->str) RawSet(out, 0, KIND_UNDEFINED); return sp + 8;
        case VT_V: std::memcpy(static_cast<void*>(out), sp, 16); return sp + 16;
        default: RawSet(out, 0, KIND_UNDEFINED); return sp;
    }
}

// Used by the script-semantics paths. The conversion may hand back a number in another kind than
// real, which RValue_ToReal then brings to a double. `failText` goes through "%s" so that a
// percent sign in it is not taken as a format.
double ToNumberOrFail(const RValue& v, const char* failText) {
    RValue n;
    if (JS_ToNumber(&n, &v, false) != JS_DONE) Runtime_ReportError("%s", failText);
    return n.Kind() == KIND_REAL ? n.real : RValue_ToReal(&n);
}

int32_t ToInt32OrFail(const RValue& v, const char* failText) {
    RValue n;
    if (JS_ToInt32(&n, &v) != JS_DONE) Runtime_ReportError("%s", failText);
    return RValue_ToInt32(&n);
}

// The script-semantics form of an operator. It pops both operands as values, which lets their
// RValue objects hold any references, and pushes a 16-byte value whatever the declared types were.
// The right operand is on top of the stack and is popped first.
uint8_t* Generic(VMExec* /*ctx*/, uint32_t op, uint32_t word, uint8_t* sp) {
    const uint32_t mode = (word >> 8) & 0xF;
    RValue right, left;
    sp = PopAsValue(sp, (word >> 16) & 0xF, &right);
    sp = PopAsValue(sp, (word >> 20) & 0xF, &left);
    const char* sign = op == OP_ADD ? "+" : op == OP_SUB ? "-" : op == OP_MUL ? "*" : op == OP_DIV ? "/"
                     : op == OP_MOD ? "%" : op == OP_AND ? "&" : op == OP_OR ? "|" : op == OP_XOR ? "^"
                     : op == OP_SHL ? "<<" : ">>";
    char text[96];
    // An unset operand stands for a variable that was not found. After raising the reference error
    // the function returns with both operands popped and no result pushed, which differs from the
    // stack effect of a completed operator. The left side is checked first, so it is the one named
    // when both are unset.
    if (left.Kind() == KIND_UNSET) {
        std::snprintf(text, sizeof text, "could not find variable before '%s'", sign);
        JS_ThrowReferenceError(text);
        return sp;
    }
    if (right.Kind() == KIND_UNSET) {
        std::snprintf(text, sizeof text, "could not find variable after '%s'", sign);
        JS_ThrowReferenceError(text);
        return sp;
    }
    RValue result;
    // Mode 1 is the + that may join text: both sides become primitives first, and one string among
    // them makes it a join, so "1" + 2 gives "12". Add in mode 2 skips this and reaches the
    // numeric branch at the end, where the same operands give 3.
    if (op == OP_ADD && mode == 1) {
        RValue pl, pr;
        if (F_JS_ToPrimitive(&pl, &left, 0) != JS_DONE) Runtime_ReportError("Could not convert left-hand-side of add operator to a primitive");
        if (F_JS_ToPrimitive(&pr, &right, 0) != JS_DONE) Runtime_ReportError("Could not convert right-hand-side of add operator to a primitive");
        if (pl.Kind() == KIND_STRING || pr.Kind() == KIND_STRING) {
            RValue sl, sr;
            JS_ToString(&sl, &pl);
            JS_ToString(&sr, &pr);
            std::string joined = std::string(sl.AsCStringOrEmpty()) + sr.AsCStringOrEmpty();
            RValue_SetString(&result, joined.c_str());
        } else {
            result = ToNumberOrFail(pl, "Could not convert left-hand-side of add operator to a number") +
                     ToNumberOrFail(pr, "Could not convert right-hand-side of add operator to a number");
        }
    } else if (op == OP_AND || op == OP_OR || op == OP_XOR || op == OP_SHL || op == OP_SHR) {
        // Script bit operators work on int32 values and hand back a real. Converting left before
        // right keeps the order in which conversions with side effects would run.
        const int32_t x = ToInt32OrFail(left, "could not convert lhs expr to a number");
        const int32_t y = ToInt32OrFail(right, "could not convert rhs expr to a number");
        double v;
        switch (op) {
            case OP_AND: v = x & y; break;
            case OP_OR: v = x | y; break;
            case OP_XOR: v = x ^ y; break;
            case OP_SHL: v = static_cast<int32_t>(static_cast<uint32_t>(x) << (y & 31)); break;
            default:
                // Bit 0x8000 of the word picks the shift that fills with zeros. Its result is
                // taken as unsigned: -1 shifted by 0 gives 4294967295, whereas the signed shift
                // gives -1. That is why `v` is a double and not an int32.
                v = (word & 0x8000) ? static_cast<double>(static_cast<uint32_t>(x) >> (y & 31)) : (x >> (y & 31));
        }
        result = v;
    } else {
        const double x = ToNumberOrFail(left, "Could not convert left-hand-side to a number");
        const double y = ToNumberOrFail(right, "Could not convert right-hand-side to a number");
        double v;
        switch (op) {
            case OP_ADD: v = x + y; break;
            case OP_SUB: v = x - y; break;
            case OP_MUL: v = x * y; break;
            case OP_DIV: v = x / y; break;
            default:  // mod
                // A NaN on either side, an infinite left operand or a zero divisor gives NaN,
                // written as a fixed bit pattern so that its sign and payload do not depend on the
                // platform. An infinite divisor returns the left operand as it is: 5 % infinity is
                // 5.
                if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) {
                    const uint64_t nanBits = 0x7FFFFFFFFFFFFFFFull;
                    std::memcpy(&v, &nanBits, 8);
                } else if (std::isinf(y) || x == 0) {
                    v = x;
                } else {
                    v = std::fmod(x, y);
                }
        }
        result = v;
    }
    sp -= 16;
    // The slot is raw stack memory, so the value is constructed in place. Assigning to it would
    // treat the old bytes as a live value and might release a reference that has already been
    // moved out.
    new (Slot(sp)) RValue(std::move(result));
    return sp;
}

}  // namespace

// Runs one arithmetic instruction. Bits 24 to 28 of the word hold the operator, 20 to 23 the type
// of the left operand, 16 to 19 that of the right one, which is on top, and 8 to 11 the mode. Two
// shortcuts come first, then the script form for nonzero modes, then the typed form.
uint8_t* VM_DoArith(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    const uint32_t op = (word >> 24) & 0x1F;
    const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
    // The common case of compiled loops: two real values.
    if (t1 == VT_V && t2 == VT_V && (op == OP_ADD || op == OP_SUB || op == OP_MUL) && ((word >> 8) & 0xF) == 0) {
        RValue* right = Slot(sp);
        RValue* left = Slot(sp + 16);
        if (right->kind == KIND_REAL && left->kind == KIND_REAL) {
            const double r = right->real;
            // The result replaces the left operand in place, and popping the right one leaves it
            // on top. Reals hold no reference, so the overwritten and dropped slots need no
            // release. This matches what the typed path gives for two reals.
            left->real = op == OP_ADD ? left->real + r : op == OP_SUB ? left->real - r : left->real * r;
            left->flags = 0;
            return sp + 16;
        }
    }
    // A real value and an int32 constant (i += 1).
    if (t1 == VT_I && t2 == VT_V && (op == OP_ADD || op == OP_SUB || op == OP_MUL) && ((word >> 8) & 0xF) == 0) {
        // The constant takes 8 bytes, so the value below it starts at sp + 8 and becomes the new
        // top once the constant is popped. Any other kind of left operand falls through to the
        // general path with the stack untouched.
        RValue* left = Slot(sp + 8);
        if (left->kind == KIND_REAL) {
            const double r = Load<int32_t>(sp);
            left->real = op == OP_ADD ? left->real + r : op == OP_SUB ? left->real - r : left->real * r;
            left->flags = 0;
            return sp + 8;
        }
    }
    const uint32_t mode = (word >> 8) & 0xF;
    // A nonzero mode asks for script semantics where they exist: add has them in modes 1 and 2,
    // subtract, multiply, divide and mod in mode 1, and the bit and shift operators in any nonzero
    // mode. OP_REM has none, and it and the other combinations continue on the typed path.
    if (mode != 0 && op != OP_REM) {
        const bool hasGeneric = op == OP_ADD ? (mode == 1 || mode == 2) : (op == OP_SUB || op == OP_MUL || op == OP_DIV || op == OP_MOD) ? mode == 1 : true;
        if (hasGeneric) return Generic(ctx, op, word, sp);
    }
    Operand a, b;
    const bool keepStrings = op == OP_ADD || op == OP_MUL;
    // The top of the stack is the right operand, so `b` is filled first with the top type and `a`
    // second. Swapping the two would turn a - b into b - a.
    uint8_t* p = PopOperand(ctx, sp, t1, &b, op, 1, keepStrings);
    p = PopOperand(ctx, p, t2, &a, op, 2, keepStrings);
    const Operand r = Compute(ctx, op, word, a, b);
    return PushResult(p, word, r);
}

uint8_t* VM_DoPushI(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) {
    sp -= 8;
    Store<uint64_t>(sp, 0);
    // The constant sits in the low 16 bits of the word and is sign-extended: 0xFFFF pushes -1 and
    // 0x7FFF pushes 32767. The clear before it gives the entry defined upper bytes.
    Store<int32_t>(sp, static_cast<int16_t>(word & 0xFFFF));
    return sp;
}

// Modes 1 and 2 are the script forms, which convert the operand to a number and push a 16-byte
// real. Mode 1 negates it, while mode 2 just leaves the converted number. In mode 0 the declared
// type decides and the value is mostly rewritten where it lies.
uint8_t* VM_DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    const uint32_t t = (word >> 16) & 0xF;
    const uint32_t mode = (word >> 8) & 0xF;
    if (mode == 1 || mode == 2) {
        RValue v;
        uint8_t* p = PopAsValue(sp, t, &v);
        if (v.Kind() == KIND_UNSET) {
            JS_ThrowReferenceError(mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2");
            return p;
        }
        double d = ToNumberOrFail(v, "Unary - could not convert expr to a number");
        if (mode == 1) {
            // Flipping the sign of a NaN would change its bits, so a NaN is replaced by the same
            // fixed pattern that the script mod uses.
            if (std::isnan(d)) {
                const uint64_t nanBits = 0x7FFFFFFFFFFFFFFFull;
                std::memcpy(&d, &nanBits, 8);
            } else {
                d = -d;
            }
        }
        p -= 16;
        SetRealRaw(Slot(p), d);
        return p;
    }
    switch (t) {
        case VT_D: Store<double>(sp, -Load<double>(sp)); break;
        case VT_F: Store<float>(sp, -Load<float>(sp)); break;
        // Negating through uint32_t wraps, so -2147483648 stays -2147483648 instead of overflowing
        // a signed type.
        case VT_I: case VT_B: Store<int32_t>(sp, static_cast<int32_t>(0u - static_cast<uint32_t>(Load<int32_t>(sp)))); break;
        case VT_L: Store<int64_t>(sp, SubL(0, Load<int64_t>(sp))); break;
        case VT_S: {
            SharedString* s = Load<SharedString*>(sp);
            const double d = StringToRealFor(ctx, "DoNeg", s);
            ReleaseStr(s);
            // The string took 8 bytes and the real that replaces it is a 16-byte value, so the
            // stack grows by 8. Such a string leaves a VT_V value behind, unlike the numeric
            // cases, which keep their declared type. VM_DoNot does the same.
            sp -= 8;
            SetRealRaw(Slot(sp), -d);
            break;
        }
        case VT_V: {
            RValue* v = Slot(sp);
            switch (v->kind) {
                case KIND_REAL: case KIND_BOOL: v->real = -v->real; break;
                case KIND_INT32: v->i32 = static_cast<int32_t>(0u - static_cast<uint32_t>(v->i32)); break;
                case KIND_INT64: v->i64 = SubL(0, v->i64); break;
                case KIND_STRING: {
                    SharedString* s = v->str;
                    const double d = StringToRealFor(ctx, "DoNeg", s);
                    ReleaseStr(s);
                    SetRealRaw(v, -d);
                    break;
                }
                case KIND_ARRAY: VM_ErrorThrow(ctx, "DoNeg :1: illegal array use");
                case KIND_PTR: VM_ErrorThrow(ctx, "DoNeg :1: illegal pointer use");
                case KIND_UNDEFINED: VM_ErrorThrow(ctx, "DoNeg :1: undefined value");
                default: VM_ErrorThrow(ctx, "DoNeg :1: Malformed variable");
            }
            break;
        }
        default: break;
    }
    return sp;
}

// Mode 1 is the logical not and pushes a raw 8-byte 0 or 1. Mode 2 is the bitwise not on an int32
// and pushes a 16-byte real, so 5 gives -6.0. The two leave different widths on the stack. In mode
// 0 the declared type decides.
uint8_t* VM_DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    const uint32_t t = (word >> 16) & 0xF;
    const uint32_t mode = (word >> 8) & 0xF;
    if (mode == 1 || mode == 2) {
        RValue v;
        uint8_t* p = PopAsValue(sp, t, &v);
        if (v.Kind() == KIND_UNSET) {
            JS_ThrowReferenceError(mode == 1 ? "could not find lhs variable in logical not" : "could not find lhs variable in binary not");
            return p;
        }
        if (mode == 1) {
            const bool truth = JS_ToBoolean(&v);
            p -= 8;
            Store<uint64_t>(p, 0);
            Store<int32_t>(p, truth ? 0 : 1);
            return p;
        }
        const int32_t x = ToInt32OrFail(v, "Unary ~ could not convert expr to a number");
        p -= 16;
        SetRealRaw(Slot(p), static_cast<double>(~x));
        return p;
    }
    switch (t) {
        // The typed form complements an integer, so a real loses its fraction first: 5.9 becomes 5
        // and then -6.0. A double goes through 64 bits, a float through 32.
        case VT_D: Store<double>(sp, static_cast<double>(~Real_TruncateToInt64(Load<double>(sp)))); break;
        case VT_F: Store<float>(sp, static_cast<float>(~Real_TruncateToInt32(Load<float>(sp)))); break;
        case VT_I: Store<int32_t>(sp, ~Load<int32_t>(sp)); break;
        case VT_L: Store<int64_t>(sp, ~Load<int64_t>(sp)); break;
        case VT_B: Store<int32_t>(sp, Load<int32_t>(sp) ? 0 : 1); break;
        case VT_S: {
            SharedString* s = Load<SharedString*>(sp);
            const double d = StringToRealFor(ctx, "DoNot", s);
            ReleaseStr(s);
            sp -= 8;
            SetRealRaw(Slot(sp), static_cast<double>(~Real_TruncateToInt64(d)));
            break;
        }
        case VT_V: {
            RValue* v = Slot(sp);
            switch (v->kind) {
                case KIND_REAL: case KIND_BOOL: v->real = static_cast<double>(~Real_TruncateToInt64(v->real)); break;
                case KIND_INT32: v->i32 = ~v->i32; break;
                case KIND_INT64: v->i64 = ~v->i64; break;
                case KIND_STRING: {
                    SharedString* s = v->str;
                    const double d = StringToRealFor(ctx, "DoNot", s);
                    ReleaseStr(s);
                    SetRealRaw(v, static_cast<double>(~Real_TruncateToInt64(d)));
                    break;
                }
                case KIND_ARRAY: VM_ErrorThrow(ctx, "DoNot :: illegal array use");
                default: VM_ErrorThrow(ctx, "DoNot :: Malformed variable");
            }
            break;
        }
        default: break;
    }
    return sp;
}

// ---- conv ------------------------------------------------------------------------------------

uint8_t* VM_DoConvIntToVarFast(uint32_t, uint8_t* sp, const uint8_t*, VMExec*) {
    // The number must be read before the slot is written: the new 16-byte slot starts 8 bytes
    // lower and covers the 8 bytes the number was in. The same order matters in the real version
    // below.
    const int32_t v = Load<int32_t>(sp);
    sp -= 8;
    RValue* slot = Slot(sp);
    slot->real = v;
    slot->flags = 0;
    slot->kind = KIND_REAL;
    return sp;
}

uint8_t* VM_DoConvRealToVarFast(uint32_t, uint8_t* sp, const uint8_t*, VMExec*) {
    const double v = Load<double>(sp);
    sp -= 8;
    RValue* slot = Slot(sp);
    slot->real = v;
    slot->flags = 0;
    slot->kind = KIND_REAL;
    return sp;
}

namespace {

SharedString* NewText(const char* format, ...) __attribute__((format(printf, 1, 2)));
SharedString* NewText(const char* format, ...) {
    char text[64];
    va_list args;
    va_start(args, format);
    // Text beyond 63 characters would be cut off by vsnprintf. The numbers and words that
    // VM_DoConv formats stay below that.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return SharedString::Create(text);
}

bool EqualsIgnoringCase(const char* a, const char* b) {
    // tolower is undefined for negative values other than EOF, hence the casts to unsigned char.
    // The loop ends at the shorter text, and the final comparison then holds just when both have
    // ended: "true" against "truex" compares the terminator with 'x' and fails.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// A text that reads as a number is true above 0.5, so "1" is true and "0.5" is false; otherwise
// just the words true and false are accepted, in any letter case. The string is released here on
// failure, and by the caller when a result is returned.
bool StringToBool(VMExec* ctx, SharedString* s) {
    const char* text = StrText(s);
    double d;
    if (String_ParseNumber(text, &d)) return d > 0.5;
    if (EqualsIgnoringCase(text, "true")) return true;
    if (EqualsIgnoringCase(text, "false")) return false;
    std::string copy = text;
    ReleaseStr(s);
    Runtime_ReportError("unable to convert string \"%s\" to bool", copy.c_str());
    VM_ErrorThrow(ctx, "DoConv :: Execution Engine - Cannot operate on string type");
}

}  // namespace

// Converts the top entry from the type in bits 16 to 19 to the type in bits 20 to 23. Nonzero low
// mode bits select the script conversions; otherwise the source is first brought to one of a few
// kinds, and then the switch on `to` writes the result. `p` is the stack after the pop, while `sp`
// keeps pointing at the source.
uint8_t* VM_DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    const uint32_t from = (word >> 16) & 0xF, to = (word >> 20) & 0xF;
    const uint32_t mode = (word >> 8) & 0xF;
    if (mode & 3) {
        RValue v;
        uint8_t* p = PopAsValue(sp, from, &v);
        if (v.Kind() == KIND_UNSET) {
            JS_ThrowReferenceError("could not find lhs variable on conv");
            return p;
        }
        // Bit 0 of the mode asks for a script truth value, pushed as a raw 0 or 1, and it wins
        // when bit 1 is set as well. Bit 1 alone asks for a number, pushed as a 16-byte real.
        if (mode & 1) {
            const bool truth = JS_ToBoolean(&v);
            p -= 8;
            Store<uint64_t>(p, 0);
            Store<int32_t>(p, truth ? 1 : 0);
            return p;
        }
        const double d = ToNumberOrFail(v, "DoConv - could not convert expr to a number");
        p -= 16;
        SetRealRaw(Slot(p), d);
        return p;
    }
    // Source as one of d, i, l, b, s.
    uint32_t kind = from;
    // One of these four holds the source, as told by `kind`. A string's reference has moved from
    // the stack into `s`, so each target case must either release it or put it back on the stack.
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    SharedString* s = nullptr;
    uint8_t* p = sp;
    switch (from) {
        case VT_D: d = Load<double>(p); p += 8; break;
        case VT_F: d = Load<float>(p); kind = VT_F; p += 8; break;
        case VT_I: i = Load<int32_t>(p); p += 8; break;
        case VT_L: l = Load<int64_t>(p); p += 8; break;
        case VT_B: i = Load<int32_t>(p); p += 8; break;
        case VT_S: s = Load<SharedString*>(p); p += 8; break;
        case VT_V: {
            RValue* v = Slot(p);
            switch (v->Kind()) {
                case KIND_REAL: case KIND_BOOL: kind = VT_D; d = v->real; break;
                case KIND_STRING: kind = VT_S; s = v->str; break;
                case KIND_PTR: case KIND_OBJECT: kind = VT_L; l = static_cast<int64_t>(v->bits); break;
                case KIND_INT64: kind = VT_L; l = v->i64; break;
                case KIND_INT32: case KIND_REF: kind = VT_I; i = v->i32; break;
                // Undefined and null convert to false, and for every other target type they stop
                // with an error.
                case KIND_UNDEFINED: case KIND_NULL:
                    if (to != VT_B) VM_ErrorThrow(ctx, "DoConv :1: illegal undefined/null use");
                    kind = VT_B;
                    i = 0;
                    break;
                case KIND_ARRAY: VM_ErrorThrow(ctx, "DoConv :1: illegal array use");
                case KIND_UNSET: VM_ErrorThrow(ctx, "DoConv :1: Could not find variable");
                default: VM_ErrorThrow(ctx, "DoConv :1: Malformed variable");
            }
            p += 16;
            break;
        }
        default:
            VM_ErrorThrow(ctx, "DoConv :: Execution Error");
    }
    if (kind == VT_F) {
        // A float source is truncated toward zero first.
        kind = VT_D;
        // Truncation applies when the target is a double, integer or boolean: a float 2.7 gives
        // 2.0 as a double, and 0.7 gives false. For float, value and string targets the next line
        // reads the float again from `sp`, which the pop did not change, and 2.7 keeps its
        // fraction.
        d = static_cast<double>(Real_TruncateToInt32(d));
        if (to == VT_F || to == VT_V || to == VT_S) d = Load<float>(sp);
    }
    // Each of these two readers uses up the string in `s`, so it may be called at most once per
    // conversion.
    auto asDouble = [&]() -> double {
        switch (kind) {
            case VT_D: return d;
            case VT_I: return i;
            case VT_L: return static_cast<double>(l);
            case VT_B: return i ? 1.0 : 0.0;
            default: {
                double v = StringToRealFor(ctx, "DoConv", s);
                ReleaseStr(s);
                return v;
            }
        }
    };
    auto asInt64 = [&]() -> int64_t {
        switch (kind) {
            case VT_D: return Real_TruncateToInt64(d);
            case VT_I: return i;
            case VT_L: return l;
            case VT_B: return i ? 1 : 0;
            default: {
                int64_t v = StringToInt64(ctx, "DoConv", s);
                ReleaseStr(s);
                return v;
            }
        }
    };
    switch (to) {
        case VT_D: { const double v = asDouble(); p -= 8; Store<double>(p, v); return p; }
        case VT_F: { const float v = static_cast<float>(asDouble()); p -= 8; Store<uint64_t>(p, 0); Store<float>(p, v); return p; }
        case VT_I: {
            // A real is cut straight to int32, while the other kinds go through int64 and keep
            // their low 32 bits: an int64 of 4294967297 becomes 1.
            const int32_t v = kind == VT_D ? Real_TruncateToInt32(d) : WrapI(asInt64());
            p -= 8; Store<uint64_t>(p, 0); Store<int32_t>(p, v); return p;
        }
        case VT_L: { const int64_t v = asInt64(); p -= 8; Store<int64_t>(p, v); return p; }
        case VT_B: {
            bool v;
            // The threshold depends on the source: a real is true above 0.5, an integer when it is
            // greater than zero, so -1 is false, and a boolean when it is nonzero.
            switch (kind) {
                case VT_D: v = d > 0.5; break;
                case VT_I: v = i > 0; break;
                case VT_L: v = l > 0; break;
                case VT_B: v = i != 0; break;
                default: v = StringToBool(ctx, s); ReleaseStr(s); break;
            }
            p -= 8; Store<uint64_t>(p, 0); Store<int32_t>(p, v ? 1 : 0); return p;
        }
        case VT_V: {
            if (from == VT_V) VM_ErrorThrow(ctx, "DoConv :: Execution Error");
            RValue out;
            switch (kind) {
                case VT_D: SetRealRaw(&out, d); break;
                case VT_I: SetRealRaw(&out, i); break;
                case VT_L: RawSet(&out, static_cast<uint64_t>(l), KIND_INT64); break;
                case VT_B: RawSet(&out, 0, KIND_BOOL); out.real = i ? 1.0 : 0.0; break;
                default: RawSet(&out, 0, KIND_STRING); out.str = s; if (!s) RawSet(&out, 0, KIND_UNDEFINED); break;
            }
            p -= 16;
            // The bytes are copied to the stack together with any string reference they hold.
            // Marking `out` undefined afterwards keeps its end of life from giving up the
            // reference that the stack slot now owns.
            std::memcpy(p, &out, 16);
            RawSet(&out, 0, KIND_UNDEFINED);
            return p;
        }
        case VT_S: {
            SharedString* r;
            switch (kind) {
                // "%g" writes six significant digits and no trailing zeros: 2.0 gives "2" and
                // 1234567.0 gives "1.23457e+06". A source that is already a string keeps its
                // pointer and its reference.
                case VT_D: r = NewText("%g", d); break;
                case VT_I: r = NewText("%d", i); break;
                case VT_L: r = NewText("%lld", static_cast<long long>(l)); break;
                case VT_B: r = NewText("%s", i ? "true" : "false"); break;
                default: r = s; break;
            }
            p -= 8;
            Store<SharedString*>(p, r);
            return p;
        }
        default:
            VM_ErrorThrow(ctx, "DoConv :: Execution Error");
    }
}

// ---- set -------------------------------------------------------------------------------------

namespace {

// Typed comparison: -1, 0, 1; 2 for "no order" (every kind false but !=); 3 for a NaN
// difference (every kind false, != included).
int Compare(VMExec* ctx, const RValue& a, const RValue& b, uint32_t kind) {
    const uint32_t ka = a.Kind(), kb = b.Kind();
    auto isNum = [](uint32_t k) { return k == KIND_REAL || k == KIND_BOOL || k == KIND_INT32 || k == KIND_INT64 || k == KIND_REF; };
    auto num = [](const RValue& v) -> double {
        switch (v.Kind()) {
            case KIND_INT32: case KIND_REF: return v.i32;
            case KIND_INT64: return static_cast<double>(v.i64);
            default: return v.real;
        }
    };
    if (isNum(ka) && isNum(kb)) {
        double diff;
        // Two integers compare exactly, with no epsilon and no loss above 2^53, where neighbouring
        // int64 values would become the same double. One real or boolean in the pair sends both
        // through doubles below.
        if ((ka == KIND_INT64 || ka == KIND_INT32) && (kb == KIND_INT64 || kb == KIND_INT32)) {
            const int64_t x = ka == KIND_INT64 ? a.i64 : a.i32, y = kb == KIND_INT64 ? b.i64 : b.i32;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const double x = num(a), y = num(b);
        diff = x - y;
        if (std::isnan(diff)) {
            // Two infinities of the same sign are equal, but their difference is NaN, so they have
            // to be caught before the NaN cases.
            if (std::isinf(x) && std::isinf(y) && (x > 0) == (y > 0)) return 0;
            if (std::isnan(x) && std::isnan(y)) diff = 2 * g_MathEpsilon;
            else return 3;
        }
        if (diff < -g_MathEpsilon) return -1;
        if (diff > g_MathEpsilon) return 1;
        return 0;
    }
    if (ka == KIND_STRING && kb == KIND_STRING) {
        const int c = std::strcmp(a.AsCStringOrEmpty(), b.AsCStringOrEmpty());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // A string meeting a number is read as a number, and the comparison runs again on the
    // converted real with left and right kept in place. When it does not read, == and != answer
    // "no order", so "abc" == 5 is false and "abc" != 5 is true, while an ordering such as "abc" <
    // 5 reports and stops.
    if ((ka == KIND_STRING && isNum(kb)) || (isNum(ka) && kb == KIND_STRING)) {
        const RValue& s = ka == KIND_STRING ? a : b;
        double d;
        if (!String_ParseNumber(s.AsCStringOrEmpty(), &d)) {
            if (kind == 3 || kind == 4) return 2;
            Runtime_ReportError("unable to convert string \"%s\" to float", s.AsCStringOrEmpty());
            VM_ErrorThrow(ctx, "DoSet :: Execution Engine - Cannot operate on string type");
        }
        RValue converted(d);
        return ka == KIND_STRING ? Compare(ctx, converted, b, kind) : Compare(ctx, a, converted, kind);
    }
    if ((ka == KIND_PTR || ka == KIND_OBJECT) && (kb == KIND_PTR || kb == KIND_OBJECT))
        return a.ptr == b.ptr ? 0 : (reinterpret_cast<uintptr_t>(a.ptr) < reinterpret_cast<uintptr_t>(b.ptr) ? -1 : 1);
    if (ka == KIND_UNDEFINED && kb == KIND_UNDEFINED) return 0;
    // Arrays compare by identity, not by content: the same array is equal, two different ones have
    // no order. Against another kind the equality comparisons and undefined give "no order", and
    // the remaining comparisons stop.
    if (ka == KIND_ARRAY || kb == KIND_ARRAY) {
        if (ka == KIND_ARRAY && kb == KIND_ARRAY) return a.ptr == b.ptr ? 0 : 2;
        if (kind == 3 || kind == 4 || ka == KIND_UNDEFINED || kb == KIND_UNDEFINED) return 2;
        VM_ErrorThrow(ctx, "illegal array use");
    }
    return 2;
}

// The comparison of two reals by the comparison kind (1 <, 2 <=, 3 ==, 4 !=, 5 >=, else >),
// given their difference (not NaN), with the epsilon equality uses.
inline bool CompareRealDifference(uint32_t kind, double diff, double epsilon) {
    switch (kind) {
        case 1: return diff < -epsilon;
        case 2: return diff <= epsilon;
        case 3: return diff >= -epsilon && diff <= epsilon;
        case 4: return !(diff >= -epsilon && diff <= epsilon);
        case 5: return diff >= -epsilon;
        default: return diff > epsilon;
    }
}

}  // namespace

// Compares the left operand with the right one on top of it and pushes a raw 0 or 1. The
// comparison kind in bits 8 to 11 picks the family: 1 to 6 typed, 7 to 10 script ordering, 11 the
// `in` test, 12 and 13 loose equality and its negation, 14 and 15 the strict pair. Kind 0 gives 0.
uint8_t* VM_DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    const uint32_t kind = (word >> 8) & 0xF;
    const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
    // Two reals: the loop condition of compiled code.
    if (t1 == VT_V && t2 == VT_V && kind >= 1 && kind <= 6) {
        RValue* r = Slot(sp);
        RValue* l = Slot(sp + 16);
        if (r->kind == KIND_REAL && l->kind == KIND_REAL) {
            const double diff = l->real - r->real;
            if (!std::isnan(diff)) {
                const bool v = CompareRealDifference(kind, diff, g_MathEpsilon);
                // Two 16-byte values leave and one 8-byte result comes, a net pop of 24 bytes. A
                // NaN difference goes on to Compare instead, with nothing changed so far.
                sp += 24;
                Store<uint64_t>(sp, 0);
                Store<int32_t>(sp, v ? 1 : 0);
                return sp;
            }
        }
    }
    RValue right, left;
    uint8_t* p = PopAsValue(sp, t1, &right);
    p = PopAsValue(p, t2, &left);
    // Raw int32 operands compare as integers, raw booleans as 0 and 1.
    if (t1 == VT_I) RawSet(&right, static_cast<uint32_t>(Load<int32_t>(sp)), KIND_INT32);
    if (t2 == VT_I) { int32_t v = Load<int32_t>(p - kSlotWidth[VT_I]); RawSet(&left, static_cast<uint32_t>(v), KIND_INT32); }
    bool v = false;
    if (kind >= 1 && kind <= 6) {
        const int c = Compare(ctx, left, right, kind);
        switch (kind) {
            case 1: v = c == -1; break;
            case 2: v = c == -1 || c == 0; break;
            case 3: v = c == 0; break;
            case 4: v = c != 0 && c != 3; break;
            case 5: v = c == 1 || c == 0; break;
            case 6: v = c == 1; break;
        }
    } else if (kind >= 7 && kind <= 10) {
        if (left.Kind() == KIND_UNSET || right.Kind() == KIND_UNSET) {
            JS_ThrowReferenceError("could not find lhs variable on assignment");
            return p;
        }
        RValue out;
        // One less-than test serves four comparisons. Kind 7 is left < right and kind 10 its
        // negation, >=; kind 8 tests right < left, which is >, and kind 9 negates that into <=.
        // The flag tells JS_LessThan whether its first argument is the left side, for the order of
        // conversions.
        if (kind == 7 || kind == 10) JS_LessThan(&out, &left, &right, true);
        else JS_LessThan(&out, &right, &left, false);
        // Undefined means that the operands have no order, as with a NaN. It must be tested before
        // the negation, or NaN >= 1 would come out true.
        if (out.Kind() == KIND_UNDEFINED) v = false;
        else v = (kind == 7 || kind == 8) ? RValue_ToBool(&out) : !RValue_ToBool(&out);
    } else if (kind == 11) {
        if (left.Kind() == KIND_UNSET || right.Kind() == KIND_UNSET) {
            JS_ThrowReferenceError(left.Kind() == KIND_UNSET ? "could not find variable before 'in'" : "could not find variable after 'in'");
            return p;
        }
        VXObjectBase* object = right.AsObject();
        if (!object) Runtime_ReportError("right-hand side of in operator must be an object");
        RValue name;
        if (JS_ToString(&name, &left) != JS_DONE) Runtime_ReportError("could not convert left-hand side of in operator to a string");
        RValue found;
        if (object) JS_GetProperty(object, &found, name.AsCStringOrEmpty());
        v = found.Kind() != KIND_UNSET;
    } else if (kind >= 12) {
        if (left.Kind() == KIND_UNSET || right.Kind() == KIND_UNSET) {
            const bool strict = kind >= 14;
            JS_ThrowReferenceError(left.Kind() == KIND_UNSET
                                       ? (strict ? "could not find variable before '==='/'!=='" : "could not find variable before comparison")
                                       : (strict ? "could not find variable after '==='/'!=='" : "could not find variable after comparison"));
            return p;
        }
        if (kind <= 13) {
            double eq = 0;
            JS_AbstractEquals(&eq, &left, &right);
            // The second comparison is true for the plain form and false for the negated one, so
            // equal operands give 1 for kind 12 and 0 for kind 13. The strict pair below works the
            // same way with kind 14.
            v = (eq != 0) == (kind == 12);
        } else {
            v = JS_StrictEquals(&left, &right) == (kind == 14);
        }
    }
    p -= 8;
    Store<uint64_t>(p, 0);
    Store<int32_t>(p, v ? 1 : 0);
    return p;
}

// ---- branches and returns --------------------------------------------------------------------

namespace {
// The low 23 bits of the word are a signed distance in 4-byte words, counted from the branch
// instruction itself, which lies 4 bytes before `operand`. Shifting left and back by 9 drops the
// opcode and spreads the sign: 0x7FFFFF becomes -1, which is 4 bytes back. The fused groups repeat
// this calculation.
inline int32_t BranchTarget(const VMExec* ctx, uint32_t word, const uint8_t* operand) {
    return VM_OffsetOf(ctx, operand - 4) + 4 * (static_cast<int32_t>(word << 9) >> 9);
}
}  // namespace

uint8_t* VM_DoBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    VM_CountBranch();
    VM_SetBranchTarget(ctx, BranchTarget(ctx, word, operand));
    return sp;
}

// The condition is a raw 8-byte entry holding an int32 and is popped whether or not the branch is
// taken. The branch is counted in both cases, and VM_DoBranchFalse keeps to the same rules.
uint8_t* VM_DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    VM_CountBranch();
    const int32_t v = Load<int32_t>(sp);
    if (v != 0) VM_SetBranchTarget(ctx, BranchTarget(ctx, word, operand));
    return sp + 8;
}

uint8_t* VM_DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    VM_CountBranch();
    const int32_t v = Load<int32_t>(sp);
    if (v == 0) VM_SetBranchTarget(ctx, BranchTarget(ctx, word, operand));
    return sp + 8;
}

// Ends a script function and hands its value to the caller. At depth 0 there is no script frame to
// return to, so the code ends and the value stays on the stack. Otherwise the value is lifted out,
// leftover stack entries are released, the frame is popped and the value is written into a 16-byte
// result slot.
uint8_t* VM_DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    if (ctx->depth == 0) {
        VM_EndCode(ctx);
        return sp;
    }
    uint32_t t = (word >> 16) & 0xF;
    if (t == VT_E) {
        sp -= 16;
        RawSet(Slot(sp), 0, KIND_UNDEFINED);
        t = VT_V;
    }
    const int32_t width = t <= VT_S ? kSlotWidth[t] : 0;
    uint8_t value[16];
    // The bytes are saved before the frame is popped, and a string or value reference travels with
    // them without being counted again. A type above VT_S has width 0, copies nothing and returns
    // undefined.
    std::memcpy(value, sp, static_cast<size_t>(width));
    // The stack grows downward, so a top below the frame's guard area means that entries other
    // than the return value are still there. They may hold references, and the pop needs them
    // cleared first. The range starts after the returned value, whose reference must survive.
    if (sp + width < reinterpret_cast<uint8_t*>(ctx->frame) - kStackGuard) [[unlikely]]
        VM_ReleaseLeftovers(ctx, sp + width);
    uint8_t* top = VM_PopScriptFrame(sp, ctx);
    top -= 16;
    // The returned bytes fill the start of the call's 16-byte result slot.
    if (width > 0) std::memcpy(top, value, static_cast<size_t>(width));
    else RawSet(Slot(top), 0, KIND_UNDEFINED);
    return top;
}

uint8_t* VM_DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExec* ctx) {
    if (ctx->depth == 0) {
        VM_EndCode(ctx);
        return sp;
    }
    if (sp < reinterpret_cast<uint8_t*>(ctx->frame) - kStackGuard) [[unlikely]]
        VM_ReleaseLeftovers(ctx, sp);
    uint8_t* top = VM_PopScriptFrame(sp, ctx) - 16;
    RawSet(Slot(top), 0, KIND_UNDEFINED);
    return top;
}

// ---- fused groups ----------------------------------------------------------------------------

namespace {

// The word after the instruction names the variable; its low 27 bits are the id, and the bits
// above are masked off.
inline int32_t LocalId(const uint8_t* instruction) {
    return static_cast<int32_t>(Load<uint32_t>(instruction + 4) & 0x07FFFFFFu);
}
inline double Apply(uint32_t op, double a, double b) { return op == 0x0C ? a + b : op == 0x0D ? a - b : a * b; }
// A cell the fused store may overwrite in place: a real, or nothing that holds a reference
// or a property.
inline bool PlainStoreCell(const RValue* c) {
    if (c && c->kind == KIND_REAL) [[likely]]
        return true;
    return c && !RValue_KindNeedsRelease(c->kind) && c->Kind() != KIND_OBJECT && c->Kind() != KIND_PTR;
}

}  // namespace

namespace {

// Cells of locals while groups run: the locals object and its generation stay in registers
// (no group frees a locals object or changes which one is current).
struct LocalCells {
    // Valid while the locals object and its generation stay the same. An instance must not be kept
    // across a call, a return or anything else that may switch or free the locals.
    VMExec* ctx;
    VXObjectBase* locals;
    uint32_t generation;
    explicit LocalCells(VMExec* c) : ctx(c), locals(c->locals), generation(c->localsGeneration) {}
    RValue* Get(const uint8_t* instruction, bool create) const {
        const int32_t id = LocalId(instruction);
        // The cache has one entry per id modulo its size, so two ids can compete for the same
        // entry. A hit needs the same locals object, id and generation; otherwise an entry left by
        // another function or an earlier object could supply a wrong cell. A miss goes to the slow
        // lookup, which may create the cell when asked.
        const VMExec::LocalCacheEntry& e = ctx->localCache[static_cast<uint32_t>(id) % VMExec::kLocalCacheSize];
        if (e.locals == locals && e.id == id && e.generation == generation) [[likely]]
            return e.cell;
        return VM_LocalCellSlow(ctx, id, create);
    }
};

// Each group's real path: the offset to go on at, or -1 (and nothing changed) when an operand is
// not a real or the stored-to cell may not be overwritten in place. `p` is the group's first
// instruction, at offset `at`. `branched` tells whether a branch ran (the caller counts it).
template <bool kBranch>
__attribute__((always_inline)) inline int32_t LocalArithReal(const uint8_t* p, int32_t at, const LocalCells& cells, bool* branched) {
    // The group is push a at 0, push b at 8, the operator at 16, the store at 20 and, in the
    // branch form, a branch at 28. Each local access takes 8 bytes, the others 4. All checks come
    // before the first write, because a return of -1 makes the instructions run one by one from
    // the start.
    const RValue* a = cells.Get(p, false);
    const RValue* b = cells.Get(p + 8, false);
    RValue* c = cells.Get(p + 20, true);
    if (!(a && b && a->kind == KIND_REAL && b->kind == KIND_REAL && PlainStoreCell(c))) [[unlikely]]
        return -1;
    // `c` may be the same cell as `a` or `b`, as in x = x + y. Both operands are read before the
    // store, so this gives the right sum.
    c->real = Apply(Load<uint32_t>(p + 16) >> 24, a->real, b->real);
    c->flags = 0;
    c->kind = KIND_REAL;
    *branched = kBranch;
    if (kBranch) return at + 28 + 4 * (static_cast<int32_t>(Load<uint32_t>(p + 28) << 9) >> 9);
    return at + 28;
}

template <bool kBranch>
__attribute__((always_inline)) inline int32_t LocalArithConstReal(const uint8_t* p, int32_t at, const LocalCells& cells, bool* branched) {
    const uint32_t push = Load<uint32_t>(p + 8);
    // The constant is either the low 16 bits of a 4-byte push, sign-extended, or an int32 in the
    // word after a push whose upper half is 0xC002. The longer push moves what follows by 4 bytes:
    // the operator lies at 12 or 16, the store at 16 or 20, and the group ends at 24 or 28.
    const bool wide = (push >> 16) == 0xC002;
    const int32_t constant = wide ? Load<int32_t>(p + 12) : static_cast<int16_t>(push & 0xFFFF);
    const int32_t pushBytes = wide ? 8 : 4;
    const RValue* a = cells.Get(p, false);
    RValue* c = cells.Get(p + 12 + pushBytes, true);
    if (!(a && a->kind == KIND_REAL && PlainStoreCell(c))) [[unlikely]]
        return -1;
    c->real = Apply(Load<uint32_t>(p + 8 + pushBytes) >> 24, a->real, constant);
    c->flags = 0;
    c->kind = KIND_REAL;
    *branched = kBranch;
    const int32_t end = at + 20 + pushBytes;
    if (kBranch) return end + 4 * (static_cast<int32_t>(Load<uint32_t>(p + 20 + pushBytes) << 9) >> 9);
    return end;
}

// The group is push a at 0, push b at 8, the comparison at 16 and a conditional branch at 20. A
// NaN difference is left to VM_DoSet, whose Compare has the special cases for it.
__attribute__((always_inline)) inline int32_t CompareBranchReal(const uint8_t* p, int32_t at, const LocalCells& cells, bool* branched) {
    const RValue* a = cells.Get(p, false);
    const RValue* b = cells.Get(p + 8, false);
    if (!(a && b && a->kind == KIND_REAL && b->kind == KIND_REAL)) [[unlikely]]
        return -1;
    const double diff = a->real - b->real;
    if (std::isnan(diff)) [[unlikely]]
        return -1;
    const bool v = CompareRealDifference((Load<uint32_t>(p + 16) >> 8) & 0xF, diff, g_MathEpsilon);
    const uint32_t branch = Load<uint32_t>(p + 20);
    *branched = true;
    // 0xB7 branches when the comparison holds and the other conditional branch when it does not.
    // The branch counts as run even when it falls through to at + 24, as in VM_DoBranchTrue.
    const bool taken = (branch >> 24) == 0xB7 ? v : !v;
    return taken ? at + 20 + 4 * (static_cast<int32_t>(branch << 9) >> 9) : at + 24;
}

// The pure groups, told apart by their handlers.
enum class Group { None, Compare, Arith, ArithBranch, ArithConst, ArithConstBranch };
// Recognises a group by the handler that has been set for its first instruction. Comparing
// function pointers suffices, and any other handler gives None, which ends a chain.
inline Group GroupOf(VMHandler h) {
    if (h == VM_FusedLocalCompareBranch) return Group::Compare;
    if (h == VM_FusedLocalArithConstBranch) return Group::ArithConstBranch;
    if (h == VM_FusedLocalArith) return Group::Arith;
    if (h == VM_FusedLocalArithBranch) return Group::ArithBranch;
    if (h == VM_FusedLocalArithConst) return Group::ArithConst;
    return Group::None;
}
inline int32_t RunGroup(Group g, const uint8_t* p, int32_t at, const LocalCells& cells, bool* branched) {
    switch (g) {
        case Group::Compare: return CompareBranchReal(p, at, cells, branched);
        case Group::Arith: return LocalArithReal<false>(p, at, cells, branched);
        case Group::ArithBranch: return LocalArithReal<true>(p, at, cells, branched);
        case Group::ArithConst: return LocalArithConstReal<false>(p, at, cells, branched);
        case Group::ArithConstBranch: return LocalArithConstReal<true>(p, at, cells, branched);
        default: return -1;
    }
}

// A group a chain has met before, with its cells resolved: the cells stay valid for the whole
// chain, since the locals object and its generation do not change in it (no group frees a locals
// object, changes which one is current or removes a member, and member cells do not move).
struct DecodedGroup {
    // Also the key under which GroupDone finds the entry, since a table slot can be taken over by
    // a group at another offset.
    int32_t at;  // the group's first offset
    Group group;
    uint8_t op;       // arithmetic opcode, or the comparison
    bool branchTrue;  // a compare group: the branch is bt
    RValue* a;
    RValue* b;  // null in the constant groups
    RValue* c;  // null in the compare group
    double constant;
    int32_t next;   // where the group goes on (a compare group: when the branch is not taken)
    int32_t taken;  // a compare group: where the taken branch goes
    // The decoded groups met after this one at next and at taken, once known. A link is only
    // followed when the group it names still starts where this one went on.
    DecodedGroup* after[2];
};
// Must not exceed 32, since GroupDone keeps one bit per slot in a 32-bit mask.
constexpr int32_t kDecodedGroups = 16;

// Fills `d` for the group at `at`, which has just run on reals (so its cells exist).
void DecodeGroup(Group g, const uint8_t* p, int32_t at, const LocalCells& cells, DecodedGroup* d) {
    // The offsets and the choice of constant must mirror LocalArithReal, LocalArithConstReal and
    // CompareBranchReal, which read the same bytes. A difference would make a loop behave
    // differently from its third turn on, when the decoded form takes over.
    d->at = at;
    d->group = g;
    d->b = nullptr;
    d->c = nullptr;
    d->constant = 0;
    // No real offset equals -1, so in the arithmetic groups the test `next == d->taken` in
    // GroupDone is false and picks the first link.
    d->taken = -1;
    d->after[0] = d->after[1] = nullptr;
    switch (g) {
        case Group::Compare: {
            d->a = cells.Get(p, false);
            d->b = cells.Get(p + 8, false);
            d->op = static_cast<uint8_t>((Load<uint32_t>(p + 16) >> 8) & 0xF);
            const uint32_t branch = Load<uint32_t>(p + 20);
            d->branchTrue = (branch >> 24) == 0xB7;
            d->taken = at + 20 + 4 * (static_cast<int32_t>(branch << 9) >> 9);
            d->next = at + 24;
            break;
        }
        case Group::Arith:
        case Group::ArithBranch:
            d->a = cells.Get(p, false);
            d->b = cells.Get(p + 8, false);
            d->c = cells.Get(p + 20, true);
            d->op = static_cast<uint8_t>(Load<uint32_t>(p + 16) >> 24);
            d->next = at + 28;
            if (g == Group::ArithBranch) d->next += 4 * (static_cast<int32_t>(Load<uint32_t>(p + 28) << 9) >> 9);
            break;
        default: {
            const uint32_t push = Load<uint32_t>(p + 8);
            const bool wide = (push >> 16) == 0xC002;
            d->constant = wide ? Load<int32_t>(p + 12) : static_cast<int16_t>(push & 0xFFFF);
            const int32_t pushBytes = wide ? 8 : 4;
            d->a = cells.Get(p, false);
            d->c = cells.Get(p + 12 + pushBytes, true);
            d->op = static_cast<uint8_t>(Load<uint32_t>(p + 8 + pushBytes) >> 24);
            d->next = at + 20 + pushBytes;
            if (g == Group::ArithConstBranch)
                d->next += 4 * (static_cast<int32_t>(Load<uint32_t>(p + 20 + pushBytes) << 9) >> 9);
            break;
        }
    }
}

// Runs a decoded group as RunGroup runs it: the offset to go on at, or -1 with nothing changed.
inline int32_t RunDecoded(const DecodedGroup& d, double epsilon, bool* branched) {
    const RValue* a = d.a;
    // The cells are known, but their kinds are not: another group in the chain, or an earlier
    // store, may have changed what they hold. The kinds are therefore checked on each run, and
    // before any write.
    if (a->kind != KIND_REAL) [[unlikely]]
        return -1;
    switch (d.group) {
        case Group::Compare: {
            const RValue* b = d.b;
            if (b->kind != KIND_REAL) [[unlikely]]
                return -1;
            const double diff = a->real - b->real;
            if (std::isnan(diff)) [[unlikely]]
                return -1;
            const bool v = CompareRealDifference(d.op, diff, epsilon);
            *branched = true;
            // The branch is taken when the outcome matches what it waits for: a branch on false
            // with a false comparison goes to `taken`, and with a true one to `next`.
            return v == d.branchTrue ? d.taken : d.next;
        }
        case Group::Arith:
        case Group::ArithBranch: {
            const RValue* b = d.b;
            RValue* c = d.c;
            if (!(b->kind == KIND_REAL && PlainStoreCell(c))) [[unlikely]]
                return -1;
            c->real = Apply(d.op, a->real, b->real);
            c->flags = 0;
            c->kind = KIND_REAL;
            *branched = d.group == Group::ArithBranch;
            return d.next;
        }
        default: {
            RValue* c = d.c;
            if (!PlainStoreCell(c)) [[unlikely]]
                return -1;
            c->real = Apply(d.op, a->real, d.constant);
            c->flags = 0;
            c->kind = KIND_REAL;
            *branched = d.group == Group::ArithConstBranch;
            return d.next;
        }
    }
}

// A group ran on reals: in the fast loop the groups that follow it run here too, with no trip
// through the loop and with the position and the branch count in registers, for as long as
// they run on reals. None of them moves the stack, throws or ends the code, so the loop's
// checks have nothing to see between them. The first instruction that is not such a group (or
// a group that meets another kind) goes back to the loop untouched, and so does the turn on
// which the branch count pumps the messages. The debug loop chains them too while the debugger
// is idle; stepping or with breakpoints set, it runs every word through the plain dispatch.
// A group met a second time in the chain (a loop) is decoded once, cells included, and runs
// from its decoded form after that.
uint8_t* GroupDone(uint8_t* sp, VMExec* ctx, int32_t at, int32_t to, bool branched) {
    uint64_t branches = g_VMBranchCount;
    const int32_t size = ctx->size;
    const LocalCells cells(ctx);
    const double epsilon = g_MathEpsilon;
    DecodedGroup decoded[kDecodedGroups];
    // Neither table is initialised. A slot may be read through its index just when its bit is set
    // in `seenMask` or `decodedMask`.
    int32_t seen[kDecodedGroups];  // per slot, the offset of the group last run there
    uint32_t seenMask = 0, decodedMask = 0;
    // Where the group just run keeps the link to the one that follows it (when it is decoded).
    DecodedGroup* noLink = nullptr;
    DecodedGroup** link = &noLink;
    for (;;) {
        if (branched) {
            // Every 4096th branch pumps the messages. The local count is written back before that
            // and read again afterwards, since the pump may run code that counts branches of its
            // own. The chain ends here because what it has cached may no longer hold after the
            // pump.
            if ((branches & 0xFFF) == 0xFFF) [[unlikely]] {
                g_VMBranchCount = branches;
                Runtime_PumpMessages();
                branches = g_VMBranchCount + 1;
                g_VMBranchCount = branches;
                break;
            }
            ++branches;
        }
        if (to >= size) [[unlikely]] {
            g_VMBranchCount = branches;
            break;
        }
        DecodedGroup* d = *link;
        // A link may point to a slot that has since been filled with another group, so its offset
        // is compared before use. When the link does not fit, the table is searched by offset and
        // the link repaired.
        if (!d || d->at != to) [[unlikely]] {
            // Instructions are aligned to 4 bytes, so the word number modulo 16 picks the slot.
            // Offsets 64 bytes apart share one: 0 and 64 both land in slot 0.
            const uint32_t slot = static_cast<uint32_t>(to >> 2) % kDecodedGroups;
            const uint32_t bit = 1u << slot;
            if ((decodedMask & bit) && decoded[slot].at == to) {
                d = &decoded[slot];
                *link = d;
            } else {
                // `offsets` turns a word number into an instruction index, and that index selects
                // the handler.
                const Group g = GroupOf(ctx->handlers[ctx->offsets[to >> 2]]);
                const int32_t next = g == Group::None ? -1 : RunGroup(g, ctx->bytes + to, to, cells, &branched);
                if (next < 0) {
                    g_VMBranchCount = branches;
                    break;
                }
                // The first visit to an offset runs the group and notes it, the second runs it and
                // decodes it, and from the third on RunDecoded does the work. Straight code that
                // runs once thus never pays for decoding. Decoding follows the successful run,
                // which has proved that the cells exist.
                if ((seenMask & bit) && seen[slot] == to) {
                    DecodeGroup(g, ctx->bytes + to, to, cells, &decoded[slot]);
                    decodedMask |= bit;
                    *link = &decoded[slot];
                } else {
                    seen[slot] = to;
                    seenMask |= bit;
                    // Another offset takes the slot over, so the decoded entry there may no longer
                    // be found by searching. A link that still names it stays usable, as its
                    // contents and offset are unchanged until the next decoding.
                    decodedMask &= ~bit;
                }
                link = &noLink;
                at = to;
                to = next;
                continue;
            }
        }
        const int32_t next = RunDecoded(*d, epsilon, &branched);
        if (next < 0) {
            g_VMBranchCount = branches;
            break;
        }
        // The next group is stored behind the way this one went on, so a loop's comparison
        // remembers its body and its exit separately and a steady loop follows links without
        // searching.
        link = &d->after[next == d->taken];
        at = to;
        to = next;
    }
    ctx->at = at;
    ctx->pc = to;
    // The main loop goes on from these three fields, so they have to agree. At or past the end
    // there is no entry in `offsets`, and the index becomes the instruction count.
    ctx->index = to < size ? ctx->offsets[to >> 2] : ctx->count;
    return sp;
}

template <Group kGroup>
inline uint8_t* GroupHandler(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    bool branched = false;
    const int32_t at = VM_OffsetOf(ctx, operand - 4);
    const int32_t to = RunGroup(kGroup, operand - 4, at, LocalCells(ctx), &branched);
    if (to >= 0) [[likely]] return GroupDone(sp, ctx, at, to, branched);
    // The group could not run on reals and has changed no value, so its first instruction, the
    // push of a local, runs on its own. The remaining instructions are still in the code as
    // ordinary ones and give the full semantics for strings, errors and other kinds.
    return VM_DoPushLocalVarFast(word, sp, operand, ctx);
}

}  // namespace

uint8_t* VM_FusedLocalArith(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    return GroupHandler<Group::Arith>(word, sp, operand, ctx);
}
uint8_t* VM_FusedLocalArithBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    return GroupHandler<Group::ArithBranch>(word, sp, operand, ctx);
}
uint8_t* VM_FusedLocalArithConst(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    return GroupHandler<Group::ArithConst>(word, sp, operand, ctx);
}
uint8_t* VM_FusedLocalArithConstBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    return GroupHandler<Group::ArithConstBranch>(word, sp, operand, ctx);
}
uint8_t* VM_FusedLocalCompareBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
    return GroupHandler<Group::Compare>(word, sp, operand, ctx);
}

