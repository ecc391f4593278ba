/*
 * Carries out arithmetic and comparison on script values whose kinds are known only at run time,
 * and builds the texts that their error reports need. The compound operators funnel into one
 * template that branches on the left kind and then the right one, and changes the left value in
 * place. The two-operand forms copy the left value and apply the compound form to the copy, apart
 * from shortcuts for two reals and two strings. Comparison answers -1, 0 or 1, or -2 for undefined
 * against a plain kind, and has a flag that separates ordering from equality. Operands are read
 * before a conversion and the result is stored after it, because a conversion can run script code.
 */
#include "runtime/operators.h"

#include <cmath>
#include <cstring>

#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

// The comparison rules below take their tolerance as an argument and do not read this global.
double g_MathEpsilon = 0.00001;

namespace {

// Keeps the rarely taken error paths out of line, so that they don't swell the comparison code
// that calls them.
#define ZANTHER_COLD __attribute__((cold, noinline))

// Used as a template argument of Arithmetic, so the tests on the operator there are settled at
// compile time.
enum class Op { Add, Subtract, Multiply, Divide };

// Gives the compound spelling. A failing a - b therefore reports "-=", since the two-operand form
// runs the compound one on a copy.
const char* OpText(Op op) {
    switch (op) {
        case Op::Add:
            return "+=";
        case Op::Subtract:
            return "-=";
        case Op::Multiply:
            return "*=";
        case Op::Divide:
            return "/=";
    }
    return "";
}

// Wrapping integer arithmetic. Division truncates toward zero; the lowest value divided by
// -1 wraps to itself instead of trapping. False (after "divide by zero") when the divisor is
// 0: the caller then leaves its operand as it was.
template <class Int, class UInt>
bool ApplyInteger(Op op, Int a, Int b, Int* out) {
    // Signed overflow is undefined in C++, so the work is done in the unsigned type and cast back:
    // for int32, 2147483647 + 1 gives -2147483648.
    switch (op) {
        case Op::Add:
            *out = static_cast<Int>(static_cast<UInt>(a) + static_cast<UInt>(b));
            return true;
        case Op::Subtract:
            *out = static_cast<Int>(static_cast<UInt>(a) - static_cast<UInt>(b));
            return true;
        case Op::Multiply:
            *out = static_cast<Int>(static_cast<UInt>(a) * static_cast<UInt>(b));
            return true;
        case Op::Divide:
            // Tested before any division, since an integer division by zero would trap. *out is
            // not written on this path, so a caller must not store it after a false return.
            if (b == 0) {
                Runtime_ReportError("divide by zero");
                return false;
            }
            *out = b == -1 ? static_cast<Int>(UInt{0} - static_cast<UInt>(a)) : static_cast<Int>(a / b);
            return true;
    }
    return false;
}
inline bool ApplyInt32(Op op, int32_t a, int32_t b, int32_t* out) {
    return ApplyInteger<int32_t, uint32_t>(op, a, b, out);
}
inline bool ApplyInt64(Op op, int64_t a, int64_t b, int64_t* out) {
    return ApplyInteger<int64_t, uint64_t>(op, a, b, out);
}

// Division by zero reports nothing here, unlike the integer form: it gives an infinity, or NaN for
// 0 / 0.
inline double ApplyReal(Op op, double a, double b) {
    switch (op) {
        case Op::Add:
            return a + b;
        case Op::Subtract:
            return a - b;
        case Op::Multiply:
            return a * b;
        case Op::Divide:
            return a / b;
    }
    return a;
}

// A value taken as real: the payload of a real, the general conversion for the rest.
inline double NumberOf(const RValue& v) {
    // The conversion may run script code, so a caller reads what it needs from the left operand
    // before calling this.
    return v.Kind() == KIND_REAL ? v.real : RValue_ToReal(&v);
}

// Stores that release whatever the value holds by now: a conversion of the right operand may
// run script code (an object's number conversion) that reassigns the left one.
void StoreReal(RValue& v, uint32_t kindWord, double x) {
    // The release needs the old payload, so it comes before the new one is written. The test is on
    // the kind the value has now, not the one it had when the operator began.
    if (RValue_KindNeedsRelease(v.kind)) RValue_Free(&v);
    v.real = x;
    v.kind = kindWord;
}
void StoreInt32(RValue& v, int32_t x) {
    if (RValue_KindNeedsRelease(v.kind)) RValue_Free(&v);
    // An int32 fills only part of the payload, so the whole of it is cleared first and no bits of
    // the earlier value remain beside the number.
    v.bits = 0;
    v.i32 = x;
    v.kind = KIND_INT32;
}
void StoreInt64(RValue& v, int64_t x) {
    // Needs no clearing step, since an int64 overwrites the full payload.
    if (RValue_KindNeedsRelease(v.kind)) RValue_Free(&v);
    v.i64 = x;
    v.kind = KIND_INT64;
}

// A runtime string record that takes over a tracked text block.
SharedString* AdoptText(char* text, int32_t length) {
    // The record owns the text from here on, so the caller must not free it. The size is the
    // length without the closing NUL.
    auto* s = static_cast<SharedString*>(MM_AllocNoClear(sizeof(SharedString)));
    s->text = text;
    s->InitCounts();
    s->size = length;
    return s;
}

// A new runtime string: the left text followed by the right text. A missing text counts as
// empty unless both are missing (a string with no text). Null after a reported failure.
SharedString* ConcatRecord(const RValue& left, const RValue& right) {
    // A string value may have no record, and a record may have no text; both are read as a missing
    // text.
    const char* a = left.str ? left.str->text : nullptr;
    const char* b = right.str ? right.str->text : nullptr;
    if (!a && !b) return SharedString::Create(nullptr);
    const size_t la = a ? std::strlen(a) : 0;
    const size_t lb = b ? std::strlen(b) : 0;
    // The length is kept as an int32 and the block also needs a NUL. A joined length of 2147483646
    // is the largest that passes, which makes a block of 2147483647 bytes.
    if (la + lb >= static_cast<size_t>(INT32_MAX)) {
        Runtime_ReportError("String too long: %zu bytes", la + lb);
        return nullptr;
    }
    char* s = static_cast<char*>(MM_AllocNoClear(la + lb + 1));
    if (!s) return nullptr;
    // The zero test also keeps a null source away from memcpy, which may not be given one even for
    // zero bytes.
    if (la) std::memcpy(s, a, la);
    if (lb) std::memcpy(s + la, b, lb);
    s[la + lb] = '\0';
    return AdoptText(s, static_cast<int32_t>(la + lb));
}

// The new string is finished before the old one is released, so s += s works although both
// operands are the same value. On failure the left operand keeps its text.
void ConcatInto(RValue& left, const RValue& right) {
    SharedString* made = ConcatRecord(left, right);
    if (!made) return;
    if (RValue_KindNeedsRelease(left.kind)) RValue_Free(&left);
    left.str = made;
    left.flags = 0;
    left.kind = KIND_STRING;
}

// The left kinds for which *= with a string repeats the string. Other left kinds go on to the
// switch in Arithmetic.
inline bool IsNumericKind(uint32_t kind) {
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// The general paths of the compound operators, one instance per operator.
template <Op op>
RValue& Arithmetic(RValue& left, const RValue& right) {
    // The kind word is saved before any conversion, because script code run by a conversion may
    // give the left value another kind.
    const uint32_t kindWord = left.kind;
    const uint32_t lk = left.Kind();
    const uint32_t rk = right.Kind();
    // A number times a string repeats the string.
    if (op == Op::Multiply && rk == KIND_STRING && IsNumericKind(lk)) {
        RValue_RepeatString(&left, &right);
        return left;
    }
    switch (lk) {
        case KIND_REAL:
        case KIND_BOOL: {
            // A pointer divisor is refused before any conversion and ends in the type error; the
            // other three operators pass the pointer to the general conversion.
            if (op == Op::Divide && rk == KIND_PTR) break;
            const double a = left.real;
            const double n = NumberOf(right);
            // A bool left operand stays a bool even when its payload is no longer 0 or 1: a bool
            // of 1 plus 2.5 is a bool that holds 3.5. CompareGeneral has to cope with such values.
            StoreReal(left, kindWord, ApplyReal(op, a, n));  // the kind stays
            return left;
        }
        case KIND_STRING: {
            // With a string on the left, += takes only another string and otherwise leaves the
            // text as it was. The reverse, a number on the left and a string on the right,
            // converts the string to a number.
            if (op == Op::Add) {
                if (rk == KIND_STRING)
                    ConcatInto(left, right);
                else
                    Runtime_ReportError("unable to add a number to string");
                return left;
            }
            // A string can't be multiplied from the left, so this goes to the type error;
            // repetition wants the number first.
            if (op == Op::Multiply) break;
            // For -= and /= the text is converted and the result is a real, so the text 10 divided
            // by 4 becomes 2.5. The store then releases the old string.
            const double a = RValue_ToReal(&left);
            const double n = NumberOf(right);
            StoreReal(left, KIND_REAL, ApplyReal(op, a, n));
            return left;
        }
        case KIND_INT32: {
            const int32_t a = left.i32;
            switch (rk) {
                case KIND_REAL:
                    // A real on the right turns the result into a real: 7 /= 2.0 gives 3.5, while
                    // 7 /= int32 2 gives int32 3.
                    StoreReal(left, KIND_REAL, ApplyReal(op, a, right.real));
                    return left;
                case KIND_INT64: {
                    int64_t r;
                    // The int32 is widened and the result is an int64. After a zero divisor
                    // nothing is stored, so the left operand stays an int32 with its old value.
                    if (ApplyInt64(op, a, right.i64, &r)) StoreInt64(left, r);
                    return left;
                }
                case KIND_INT32: {
                    int32_t r;
                    // The result stays an int32 and wraps: 65536 * 65536 gives 0.
                    if (ApplyInt32(op, a, right.i32, &r)) StoreInt32(left, r);
                    return left;
                }
                default:
                    // For the remaining right kinds, += and -= convert to an integer and keep the
                    // int32 kind, while the other operators convert to real and make the left
                    // operand a real.
                    if (op == Op::Add || op == Op::Subtract) {
                        const int32_t b = RValue_ToInt32(&right);
                        int32_t r = 0;
                        // The return value can be ignored, because only a division can fail and
                        // this branch has just addition and subtraction.
                        ApplyInt32(op, a, b, &r);
                        StoreInt32(left, r);
                    } else {
                        const double n = NumberOf(right);
                        StoreReal(left, KIND_REAL, ApplyReal(op, a, n));
                    }
                    return left;
            }
        }
        case KIND_INT64: {
            const int64_t a = left.i64;
            switch (rk) {
                case KIND_REAL:
                    StoreReal(left, KIND_REAL, ApplyReal(op, static_cast<double>(a), right.real));
                    // The int64 is converted to double first, so values beyond 2^53 in size may
                    // lose their low digits.
                    return left;
                case KIND_INT32:
                case KIND_INT64: {
                    // An int32 is sign-extended, so both integer kinds share one 64-bit path and
                    // the result is an int64.
                    const int64_t b = rk == KIND_INT32 ? int64_t{right.i32} : right.i64;
                    int64_t r;
                    if (ApplyInt64(op, a, b, &r)) StoreInt64(left, r);
                    return left;
                }
                default:
                    if (op == Op::Add || op == Op::Subtract) {
                        const int64_t b = RValue_ToInt64(&right);
                        int64_t r = 0;
                        ApplyInt64(op, a, b, &r);
                        StoreInt64(left, r);
                        return left;
                    }
                    // This break leaves only the inner switch; the break after that switch leaves
                    // the outer one and leads to the type error.
                    if (op == Op::Divide && rk == KIND_PTR) break;
                    {
                        const double n = NumberOf(right);
                        StoreReal(left, KIND_REAL, ApplyReal(op, static_cast<double>(a), n));
                    }
                    return left;
            }
            break;
        }
        default:
            break;
    }
    // Reached by every break above. No path that leads here has stored anything, so if the report
    // returns, the caller gets its left operand back as it stands.
    RValue_TypeError(OpText(op), &left, &right);
    return left;
}

// ---- comparison --------------------------------------------------------------------------------

// Reals: a NaN difference counts as 0 between two infinities and as 2 epsilon otherwise (so
// NaN equals nothing); within epsilon is equal.
inline int32_t RealRule(double a, double b, double epsilon) {
    // Infinity minus the same infinity is NaN and counts as equal, while opposite infinities
    // differ by an infinity and get an order. The replacement of 2 * epsilon lies outside the
    // tolerance only when epsilon is positive; a NaN operand then gives 1 on either side.
    double d = a - b;
    if (std::isnan(d)) d = std::isinf(a) && std::isinf(b) ? 0.0 : 2.0 * epsilon;
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// A real against an int32: both rounded to single precision and subtracted there.
inline int32_t SingleRule(double a, double b, double epsilon) {
    // Single precision has 24 significant bits, so the int32 16777217 rounds to 16777216 and
    // equals the real 16777216.0. The tolerance is applied after this rounding.
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    const float f = fa - fb;
    double d = f;
    if (std::isnan(f)) d = std::isinf(fa) && std::isinf(fb) ? 0.0 : 2.0 * epsilon;
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// Compares directly instead of subtracting, because a difference of two far-apart integers could
// overflow and change its sign.
template <class Int>
inline int32_t IntegerRule(Int a, Int b) {
    return a == b ? 0 : (a < b ? -1 : 1);
}

// Gives the parsers a real pointer in each case: a missing record or text is parsed as empty text.
inline const char* TextForParse(const RValue* v) {
    return v->str && v->str->text ? v->str->text : "";
}

int32_t CompareStrings(const RValue* left, const RValue* right) {
    const char* a = left->str ? left->str->text : nullptr;
    const char* b = right->str ? right->str->text : nullptr;
    // A missing text equals another missing or an empty one. Against any other text the answer is
    // 1 on whichever side the missing one stands, so there it means different and not greater.
    if (!a || !b) {
        const char* other = a ? a : b;
        return !other || !*other ? 0 : 1;
    }
    if (a == b) return 0;
    const int c = std::strcmp(a, b);  // unsigned bytes
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

// Objects and pointers: the lower address orders after the higher one.
inline int32_t AddressRule(const void* a, const void* b) {
    if (a == b) return 0;
    // Compared as integers, because C++ leaves the order of unrelated pointers unspecified. A left
    // address of 0x1000 against 0x2000 gives 1.
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b) ? 1 : -1;
}

ZANTHER_COLD int32_t ArrayMisuse(bool ordering) {
    // An equality test between an array and a plain value quietly says unequal; only an ordering
    // test is reported.
    if (ordering) Runtime_ReportError("Illegal array use");
    return 1;
}

ZANTHER_COLD int32_t UnsetCompared() {
    // Reports for equality as well as for ordering. If the report returns, the two values count as
    // equal.
    Runtime_ReportError("Cannot compare unset variables");
    return 0;
}

// The kinds that meet arrays, undefined and unset in their own rows.
inline bool IsPlainKind(uint32_t kind) {
    // Strings and pointers are left out: against arrays, undefined and unset they give 1 with no
    // report.
    switch (kind) {
        case KIND_REAL:
        case KIND_OBJECT:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF:
            return true;
        default:
            return false;
    }
}

// Rows shared by every plain left kind against an array, undefined or unset right operand;
// -3 when none applies.
inline int32_t PlainAgainstSpecial(uint32_t rk, bool ordering) {
    // -3 is an internal mark that must not reach the caller of RValue_CompareGeneral; both places
    // that call this turn it into -1 or 1.
    switch (rk) {
        case KIND_ARRAY:
            return ArrayMisuse(ordering);
        case KIND_UNDEFINED:
            return -2;
        case KIND_UNSET:
            return UnsetCompared();
        default:
            return -3;
    }
}

}  // namespace

// ---- compound operators ------------------------------------------------------------------------

RValue& RValue_AddGeneral(RValue& left, const RValue& right) {
    // These four functions fix the operator at compile time, and each returns the left operand
    // itself, not a copy.
    return Arithmetic<Op::Add>(left, right);
}
RValue& RValue_SubtractGeneral(RValue& left, const RValue& right) {
    return Arithmetic<Op::Subtract>(left, right);
}
RValue& RValue_MultiplyGeneral(RValue& left, const RValue& right) {
    return Arithmetic<Op::Multiply>(left, right);
}
RValue& RValue_DivideGeneral(RValue& left, const RValue& right) {
    return Arithmetic<Op::Divide>(left, right);
}

// As += with a real right operand, except that integers stay integers.
RValue& RValue::operator+=(int right) {
    switch (Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            real += right;
            return *this;
        case KIND_INT32:
            // Wraps as in ApplyInteger, so 2147483647 += 1 gives -2147483648.
            i32 = static_cast<int32_t>(static_cast<uint32_t>(i32) + static_cast<uint32_t>(right));
            return *this;
        case KIND_INT64:
            i64 = static_cast<int64_t>(static_cast<uint64_t>(i64) + static_cast<uint64_t>(int64_t{right}));
            return *this;
        case KIND_STRING:
            Runtime_ReportError("unable to add a number to string");
            return *this;
        default: {
            // The type error takes two values, so the int is wrapped as a real and the message
            // shows a real right operand.
            const RValue r(static_cast<double>(right));
            RValue_TypeError("+=", this, &r);
            return *this;
        }
    }
}

// As += with a real right operand: integers become reals.
RValue& RValue::operator+=(double right) {
    switch (Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            real += right;
            return *this;
        case KIND_INT32:
            // The sum is computed as an argument, before StoreReal overwrites the payload that i32
            // is read from.
            StoreReal(*this, KIND_REAL, i32 + right);
            return *this;
        case KIND_INT64:
            StoreReal(*this, KIND_REAL, static_cast<double>(i64) + right);
            return *this;
        case KIND_STRING:
            Runtime_ReportError("unable to add a number to string");
            return *this;
        default: {
            const RValue r(right);
            RValue_TypeError("+=", this, &r);
            return *this;
        }
    }
}

RValue& RValue::operator++() {
    switch (Kind()) {
        case KIND_REAL:
            real += 1.0;
            break;
        case KIND_BOOL:
            // Unlike += and --, incrementing a bool changes its kind: true becomes the real 2.
            StoreReal(*this, KIND_REAL, real + 1.0);
            break;
        case KIND_STRING:
            // The text is converted before StoreReal releases the string, so the text 4 becomes
            // the real 5.
            StoreReal(*this, KIND_REAL, RValue_ToReal(this) + 1.0);
            break;
        case KIND_INT32:
            i32 = static_cast<int32_t>(static_cast<uint32_t>(i32) + 1u);
            break;
        case KIND_INT64:
            i64 = static_cast<int64_t>(static_cast<uint64_t>(i64) + 1u);
            break;
        default:
            // There is no second operand, so the value is passed for both sides and the message
            // shows it twice.
            RValue_TypeError("++", this, this);
            break;
    }
    return *this;
}

RValue& RValue::operator--() {
    switch (Kind()) {
        case KIND_REAL:
        case KIND_BOOL:  // stays a bool
            // Decrementing a bool of 0 leaves a bool that holds -1.
            real -= 1.0;
            break;
        case KIND_STRING:
            StoreReal(*this, KIND_REAL, RValue_ToReal(this) - 1.0);
            break;
        case KIND_INT32:
            i32 = static_cast<int32_t>(static_cast<uint32_t>(i32) - 1u);
            break;
        case KIND_INT64:
            i64 = static_cast<int64_t>(static_cast<uint64_t>(i64) - 1u);
            break;
        default:
            RValue_TypeError("--", this, this);
            break;
    }
    return *this;
}

// ---- two-operand operators ---------------------------------------------------------------------

namespace {

// The copy-and-apply forms, out of line so that the real-with-real case of the two-operand
// operators needs no frame.
__attribute__((noinline)) RValue AddCopy(const RValue& left, const RValue& right) {
    // Two strings: the new string directly, without a counted copy of the left one first.
    if (left.Kind() == KIND_STRING && right.Kind() == KIND_STRING) {
        SharedString* made = ConcatRecord(left, right);
        // Failure gives a copy of the left string, the same outcome as a += that leaves its
        // operand alone.
        if (!made) return left;
        RValue result;
        result.str = made;
        result.flags = 0;
        result.kind = KIND_STRING;
        return result;
    }
    // The operand's copy takes the change, so the caller's left value stays as it was and the left
    // kind decides the rules that apply.
    RValue result(left);
    result += right;
    return result;
}
__attribute__((noinline)) RValue SubtractCopy(const RValue& left, const RValue& right) {
    RValue result(left);
    result -= right;
    return result;
}
__attribute__((noinline)) RValue MultiplyCopy(const RValue& left, const RValue& right) {
    RValue result(left);
    result *= right;
    return result;
}

}  // namespace

RValue operator+(const RValue& left, const RValue& right) {
    // The OR can equal KIND_REAL only when neither word has a bit outside it, so one test covers
    // both operands. It relies on no other kind word fitting within those bits.
    if ((left.kind | right.kind) == KIND_REAL) return RValue(left.real + right.real);
    return AddCopy(left, right);
}

RValue operator+(const RValue& left, int right) {
    RValue result(left);
    // Picks the int overload of +=, which keeps an int32 or int64 left operand an integer.
    result += right;
    return result;
}

RValue operator+(int left, const RValue& right) {
    RValue result(left);
    result += right;
    return result;
}

RValue operator-(const RValue& left, const RValue& right) {
    if ((left.kind | right.kind) == KIND_REAL) return RValue(left.real - right.real);
    return SubtractCopy(left, right);
}

RValue operator-(const RValue& left, int right) {
    RValue result(left);
    result -= RValue(right);
    return result;
}

RValue operator-(int left, const RValue& right) {
    // Subtraction isn't symmetric, so the number on the left is made into a value first and its
    // kind governs the result.
    RValue result(left);
    result -= right;
    return result;
}

RValue operator-(double left, const RValue& right) {
    RValue result(left);
    result -= right;
    return result;
}

RValue operator*(const RValue& left, const RValue& right) {
    if ((left.kind | right.kind) == KIND_REAL) return RValue(left.real * right.real);
    return MultiplyCopy(left, right);
}

RValue operator*(const RValue& left, int right) {
    RValue result(left);
    result *= RValue(right);
    return result;
}

RValue operator/(const RValue& left, double right) {
    RValue result(left);
    // The divisor is a real, so an integer dividend gives a real result: 7 / 2.0 is 3.5, and a
    // zero divisor follows the real rules with no report.
    result /= RValue(right);
    return result;
}

// ---- RValue_Compare ----------------------------------------------------------------------------

int32_t RValue_CompareGeneral(const RValue* left, const RValue* right, double epsilon, bool ordering) {
    const uint32_t lk = left->Kind();
    const uint32_t rk = right->Kind();
    // Set by the string parsers. A text that doesn't parse makes the operands unequal (1), and
    // ordering decides whether the failure is reported too.
    bool failed = false;
    switch (lk) {
        case KIND_REAL:
            switch (rk) {
                case KIND_REAL:
                case KIND_BOOL:
                    // A bool keeps its payload as a real, so the two can be compared without a
                    // conversion.
                    return RealRule(left->real, right->real, epsilon);
                case KIND_INT64:
                    return RealRule(left->real, static_cast<double>(right->i64), epsilon);
                case KIND_INT32:
                case KIND_REF:
                    return SingleRule(left->real, right->i32, epsilon);
                case KIND_STRING: {
                    const double b = String_ToReal(TextForParse(right), ordering, &failed);
                    return failed ? 1 : RealRule(left->real, b, epsilon);
                }
                default: {
                    const int32_t c = PlainAgainstSpecial(rk, ordering);
                    // What is left here for a real, such as an object or a pointer, gives -1; the
                    // other plain left kinds end with 1.
                    return c != -3 ? c : -1;
                }
            }
        case KIND_BOOL:
            switch (rk) {
                case KIND_REAL:
                case KIND_BOOL:
                    return RealRule(left->real, right->real, epsilon);
                case KIND_INT32:
                case KIND_REF:
                    // A bool's payload may hold more than 0 or 1 after arithmetic, so it is cut to
                    // an integer and compared exactly, with no tolerance.
                    return IntegerRule(Real_TruncateToInt32(left->real), right->i32);
                case KIND_INT64:
                    return IntegerRule(Real_TruncateToInt64(left->real), right->i64);
                case KIND_STRING: {
                    const bool b = String_ToBool(TextForParse(right), ordering, &failed);
                    return failed ? 1 : IntegerRule(Real_TruncateToInt32(left->real), b ? 1 : 0);
                }
                default:
                    break;
            }
            break;
        case KIND_INT32:
        case KIND_REF:
            switch (rk) {
                case KIND_REAL:
                    return SingleRule(left->i32, right->real, epsilon);
                case KIND_BOOL:
                    return IntegerRule(left->i32, Real_TruncateToInt32(right->real));
                case KIND_INT32:
                    if (lk == KIND_INT32) return IntegerRule(left->i32, right->i32);
                    return 1;  // ref against int32
                case KIND_REF:
                    // Two refs are compared over the full 64-bit payload, while a ref against
                    // another numeric kind uses only its int32 part.
                    if (lk == KIND_REF) return IntegerRule(left->i64, right->i64);
                    return 1;  // int32 against ref
                case KIND_INT64:
                    return IntegerRule(int64_t{left->i32}, right->i64);
                case KIND_STRING: {
                    const int64_t b = String_ToInt64(TextForParse(right), ordering, &failed);
                    return failed ? 1 : IntegerRule(left->i32, static_cast<int32_t>(b));
                }
                default:
                    break;
            }
            break;
        case KIND_INT64:
            switch (rk) {
                case KIND_REAL:
                    return RealRule(static_cast<double>(left->i64), right->real, epsilon);
                case KIND_BOOL:
                    return IntegerRule(left->i64, Real_TruncateToInt64(right->real));
                case KIND_INT32:
                case KIND_REF:
                    return IntegerRule(left->i64, int64_t{right->i32});
                case KIND_INT64:
                    return IntegerRule(left->i64, right->i64);
                case KIND_STRING: {
                    const int64_t b = String_ToInt64(TextForParse(right), ordering, &failed);
                    return failed ? 1 : IntegerRule(left->i64, b);
                }
                default:
                    break;
            }
            break;
        case KIND_STRING:
            switch (rk) {
                case KIND_REAL: {
                    // The kind of the right operand picks the parser for the left text, so the
                    // same string is read as a real against a real and as a bool against a bool.
                    const double a = String_ToReal(TextForParse(left), ordering, &failed);
                    return failed ? 1 : RealRule(a, right->real, epsilon);
                }
                case KIND_INT32:
                case KIND_REF: {
                    const int64_t a = String_ToInt64(TextForParse(left), ordering, &failed);
                    // The text is parsed as an int64 and then narrowed to 32 bits, the width of
                    // the right operand.
                    return failed ? 1 : IntegerRule(static_cast<int32_t>(a), right->i32);
                }
                case KIND_INT64: {
                    const int64_t a = String_ToInt64(TextForParse(left), ordering, &failed);
                    return failed ? 1 : IntegerRule(a, right->i64);
                }
                case KIND_BOOL: {
                    const bool a = String_ToBool(TextForParse(left), ordering, &failed);
                    return failed ? 1 : IntegerRule(a ? 1 : 0, Real_TruncateToInt32(right->real));
                }
                case KIND_STRING:
                    return CompareStrings(left, right);
                default:
                    return 1;
            }
        case KIND_ARRAY:
            switch (rk) {
                case KIND_ARRAY:
                    // Arrays are compared by identity and not by content. Two null arrays are
                    // unequal to each other, although each of them equals undefined.
                    return left->arr && left->arr == right->arr ? 0 : 1;
                case KIND_UNDEFINED:
                    return left->arr ? 1 : 0;
                case KIND_UNSET:
                    return UnsetCompared();
                default:
                    if (IsPlainKind(rk)) return ArrayMisuse(ordering);
                    return 1;
            }
        case KIND_OBJECT:
            // Against another kind an object leaves the switch, so arrays, undefined and unset get
            // the shared answers at the end.
            if (rk == KIND_OBJECT) return AddressRule(left->obj, right->obj);
            break;
        case KIND_PTR:
            return rk == KIND_PTR ? AddressRule(left->ptr, right->ptr) : 1;
        case KIND_UNDEFINED:
            if (rk == KIND_UNDEFINED) return 0;
            if (rk == KIND_ARRAY) return right->arr ? 1 : 0;
            // Mirrors the -2 that a plain left kind gives against undefined, so the answer is the
            // same whichever side undefined is on.
            return IsPlainKind(rk) ? -2 : 1;
        case KIND_UNSET:
            // A string, a pointer or undefined on the right gives 1 without a report, as it does
            // with the operands swapped.
            if (IsPlainKind(rk) || rk == KIND_ARRAY || rk == KIND_UNSET) return UnsetCompared();
            return 1;
        default:
            return 1;
    }
    // Plain left kinds (bool, int32, ref, int64, object) against what their rows left open.
    const int32_t c = PlainAgainstSpecial(rk, ordering);
    return c != -3 ? c : 1;
}

// ---- type error --------------------------------------------------------------------------------

void RValue_TypeError(const char* op, const RValue* left, const RValue* right) {
    // The texts are freed on every exit: the report normally raises.
    StringBuilder leftText;
    StringBuilder rightText;
    leftText.AppendValue(*left);
    rightText.AppendValue(*right);
    Runtime_ReportError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, leftText.Text(),
                        static_cast<int>(left->Kind()), rightText.Text(), static_cast<int>(right->Kind()));
}

// ---- string parsers ----------------------------------------------------------------------------

double String_ToReal(const char* text, bool report, bool* failed) {
    if (!text) text = "";
    double value;
    if (String_ParseNumber(text, &value)) return value;
    // The flag is set on failure but not cleared on success, so a caller that passes one must
    // start it at false. It is set before the report, which may not return.
    if (failed) *failed = true;
    if (report) Runtime_ReportError("unable to convert string \"%s\" to float", text);
    return 0.0;
}

// Treats null text, the flag and the report as String_ToReal does, and gives 0 when the text
// doesn't parse.
int64_t String_ToInt64(const char* text, bool report, bool* failed) {
    if (!text) text = "";
    int64_t value;
    if (String_ParseInt64(text, &value)) return value;
    if (failed) *failed = true;
    if (report) Runtime_ReportError("unable to convert string \"%s\" to int64", text);
    return 0;
}

// The false returned on failure looks the same as a parsed false, so a caller that must tell them
// apart needs the flag.
bool String_ToBool(const char* text, bool report, bool* failed) {
    if (!text) text = "";
    bool value;
    if (String_ParseBool(text, &value)) return value;
    if (failed) *failed = true;
    if (report) Runtime_ReportError("unable to convert string \"%s\" to bool", text);
    return false;
}

// ---- StringBuilder -----------------------------------------------------------------------------

StringBuilder::~StringBuilder() {
    if (text) MM_Free(text);
}

void StringBuilder::Reserve(uint32_t n) {
    // Summed in 64 bits, because length and n are both 32-bit and their sum could wrap to a small
    // number.
    const uint64_t need = uint64_t{length} + n + 1;  // with the NUL
    if (need <= capacity) return;
    // Grows by half so that repeated appends don't reallocate each time. With capacity 15, length
    // 10 and n 20, the need is 31, 15 * 3 / 2 gives only 22, and the next line raises it to 45.
    uint64_t grown = capacity ? uint64_t{capacity} * 3 / 2 : uint64_t{n} * 3 / 2;
    if (grown < need) grown = (uint64_t{n} + length) * 3 / 2;
    // For a first append of 1 byte both estimates give 1 while 2 are needed, so the exact need is
    // taken.
    if (grown < need) grown = need;  // tiny requests: n + length rounds down to itself
    // Returns with the buffer unchanged; Append finds that out by testing the capacity again.
    if (need > static_cast<uint64_t>(INT32_MAX)) {
        Runtime_ReportError("Text too long: %llu bytes", static_cast<unsigned long long>(need));
        return;
    }
    // Only the spare room is cut here, since the need itself was found to fit just above.
    if (grown > static_cast<uint64_t>(INT32_MAX)) grown = INT32_MAX;
    char* block = static_cast<char*>(MM_ReAlloc(text, static_cast<size_t>(grown)));
    if (!block) return;
    // A first block has no content yet, so it is made an empty string that can be read before
    // anything is appended.
    if (!text) block[0] = '\0';
    text = block;
    capacity = static_cast<uint32_t>(grown);
}

void StringBuilder::Append(const char* s, uint32_t n) {
    // Appending nothing allocates nothing, so a builder that got no text may still have a null
    // buffer.
    if (!s || n == 0) return;
    Reserve(n);
    if (uint64_t{length} + n + 1 > capacity) return;  // could not grow (reported)
    // The source must not lie inside this builder's own buffer, because Reserve may have moved the
    // buffer by now.
    std::memcpy(text + length, s, n);
    length += n;
    text[length] = '\0';
}

void StringBuilder::Append(const char* s) {
    if (s) Append(s, static_cast<uint32_t>(std::strlen(s)));
}

void StringBuilder::AppendValue(const RValue& value) {
    // Frees the scratch block however the function is left, even when the conversion raises. It
    // holds the pointer itself, so it frees whichever block start names at the end.
    struct Temporary {
        char* start;
        ~Temporary() {
            if (start) MM_Free(start);
        }
    };
    int32_t capacity256 = 256;
    Temporary temporary{static_cast<char*>(MM_AllocNoClear(static_cast<size_t>(capacity256)))};
    if (!temporary.start) return;
    temporary.start[0] = '\0';
    char* position = temporary.start;
    // The block, its capacity and the write position are passed by address, so the callee can
    // replace the block when the text outgrows 256 bytes.
    RValue_AppendString(&position, &temporary.start, &capacity256, &value);
    // The length is taken from the position and the start as they are after the call; an address
    // saved before it could belong to a block that was replaced.
    Append(temporary.start, static_cast<uint32_t>(position - temporary.start));
}
