/*
 * Turns script values into C++ numbers, booleans, strings, pointers, arrays and methods. The Arg_
 * getters serve built-ins: they take an argument array and an index, are strict about kinds, and
 * on a mismatch report an error naming the running built-in and return a fallback. The RValue_To
 * conversions take one value and are looser, parsing strings with the String_Parse functions. Both
 * groups turn objects into numbers through JS_ToNumber. Results that need storage of their own
 * come from a bump allocator shared by the file, so they stay usable until Scratch_Reset runs.
 */
#include "runtime/convert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/crc32.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

const char* g_CurrentBuiltinName = "";

// The global may hold the address of a table entry instead of a plain string. An address that lies
// inside the table at an exact multiple of the entry size is an entry's first field, so the entry
// is asked for its name. A pointer outside the table is returned unchanged, and null becomes an
// empty text, so callers can print the result directly.
const char* Builtin_CurrentName() {
    const char* name = g_CurrentBuiltinName;
    if (!name) return "";
    // A name field of the table: the entry's full name.
    const auto at = reinterpret_cast<uintptr_t>(name);
    const auto first = reinterpret_cast<uintptr_t>(g_FunctionEntries);
    const uintptr_t size = sizeof(BuiltinFunctionEntry) * static_cast<uintptr_t>(g_FunctionEntryCount);
    if (g_FunctionEntries && at >= first && at - first < size && (at - first) % sizeof(BuiltinFunctionEntry) == 0)
        return g_FunctionEntries[(at - first) / sizeof(BuiltinFunctionEntry)].Name();
    return name;
}

namespace {

inline const char* StringText(const RValue* v) {
    return v->str ? v->str->text : nullptr;
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* BuiltinName() {
    return Builtin_CurrentName();
}

// Callers pass a zero-based index; the message counts from one, so n = 0 is printed as argument 1.
void ReportArgType(int n, const RValue* arg, const char* expecting) {
    Runtime_ReportError("%s argument %d incorrect type (%s) %s", BuiltinName(), n + 1, RValue_KindName(arg), expecting);
}

// The argument-access family accepts a string only when it starts like a number, and converts
// it (and any object) with the object protocol's number conversion. The result is a real or
// an int64 value; false when the argument is of neither form or the conversion failed.
bool ArgViaToNumber(const RValue* arg, bool mode64, bool allowMinus, RValue* out) {
    if (arg->Kind() == KIND_STRING) {
        const char* text = StringText(arg);
        if (!text) return false;
        // Stricter than the string parsers below: a leading space, '+' or '.' is refused, so ".5"
        // fails here although String_ParseNumber reads it as 0.5.
        const bool digitFirst = IsDigit(text[0]);
        // The order of tests matters: text[1] is read after text[0] is known to be '-', so the
        // read stays within the terminator.
        const bool minusDigit = allowMinus && text[0] == '-' && IsDigit(text[1]);
        if (!digitFirst && !minusDigit) return false;
    } else if (arg->Kind() != KIND_OBJECT || !arg->obj) {
        return false;
    }
    // Cleared first so that the kind test below rejects the value if the conversion reports
    // success without storing a number.
    out->kind = KIND_UNSET;
    if (JS_ToNumber(out, arg, mode64) != JS_DONE) return false;
    const uint32_t kind = out->Kind();
    return kind == KIND_REAL || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_INT32;
}

// Numbers of the argument-access family, after any protocol conversion.
enum class NumberForm { Real, Int64 };
// Check ok first, then read the field that form names; the other one is just zero. Keeping int64
// values apart from reals lets getters avoid a round trip through double, which is exact only up
// to 2^53.
struct ArgNumber {
    bool ok;
    NumberForm form;
    double real;
    int64_t i64;
};

// Pass 0 looks at the argument itself. If it isn't a number, ArgViaToNumber converts it into the
// local and pass 1 reads that. For the string "12", pass 0 falls to default, the conversion stores
// a number, and pass 1 returns it. The number is copied into the result, so nothing refers to the
// local afterwards.
ArgNumber ReadArgNumber(const RValue* arg, bool mode64, bool allowMinus) {
    const RValue* v = arg;
    RValue converted;
    for (int pass = 0; pass < 2; ++pass) {
        switch (v->Kind()) {
            case KIND_REAL:
            case KIND_BOOL:
                return {true, NumberForm::Real, v->real, 0};
            case KIND_INT32:
            case KIND_REF:
                return {true, NumberForm::Int64, 0.0, v->i32};
            case KIND_INT64:
                return {true, NumberForm::Int64, 0.0, v->i64};
            default:
                break;
        }
        // A second conversion is never tried; a converted value that is still not a number ends as
        // ok = false.
        if (pass == 1 || !ArgViaToNumber(v, mode64, allowMinus, &converted)) break;
        v = &converted;
    }
    return {false, NumberForm::Real, 0.0, 0};
}

// General conversions of an object: the protocol's number conversion, then the same rule.
bool ObjectToNumber(const RValue* value, RValue* out) {
    if (!value->obj) return false;
    out->kind = KIND_UNSET;
    if (JS_ToNumber(out, value, false) != JS_DONE) return false;
    // Refusing an object result is what ends the recursion in the RValue_To functions, which call
    // themselves on the converted value. A string result is let through and is parsed by that
    // second call.
    return out->Kind() != KIND_OBJECT && out->Kind() != KIND_UNSET;
}

// ---- scratch memory -------------------------------------------------------------------------

constexpr size_t kScratchInitialBytes = 16384;
// Eight bytes also keeps the memory after the header aligned to 8, as Scratch_Alloc needs.
constexpr size_t kScratchHeader = 8;  // chain pointer of an overflow block

// cursor and remaining describe the newest block: the head of the overflow chain, or the base if
// nothing has overflowed. Between frames blockSize equals baseSize, and Scratch_Reset takes a
// difference as the sign that the frame overflowed.
struct ScratchState {
    char* base = nullptr;
    size_t baseSize = 0;
    char* cursor = nullptr;
    size_t remaining = 0;
    size_t blockSize = 0;      // size of the block memory comes from now
    void* overflow = nullptr;  // chain of overflow blocks, newest first
};
ScratchState s_scratch;

}  // namespace

// ---- argument access ----------------------------------------------------------------------------

RValue* Arg_SharedUndefined() {
    // Two missing arguments of one call get the same address, so writing through one changes the
    // other.
    static RValue undefined;
    RValue_SetUndefined(&undefined);  // a caller may have written to it
    return &undefined;
}

double Arg_GetRealOther(RValue* args, int n) {
    const ArgNumber v = ReadArgNumber(&args[n], false, false);
    if (!v.ok) {
        ReportArgType(n, &args[n], "expecting a Number (VXGR)");
        return 0.0;
    }
    return v.form == NumberForm::Real ? v.real : static_cast<double>(v.i64);
}

// The getter that lets a string start with a minus sign: "-2.5" is converted here, while the real
// and integer getters report it as a wrong type.
float Arg_GetFloatOther(RValue* args, int n) {
    const ArgNumber v = ReadArgNumber(&args[n], false, true);
    if (!v.ok) {
        ReportArgType(n, &args[n], "expecting a Number (VXGF)");
        return 0.0f;
    }
    return static_cast<float>(v.form == NumberForm::Real ? v.real : static_cast<double>(v.i64));
}

// Out-of-range numbers wrap instead of saturating: both the real and the int64 form of 4294967297
// give 1. RValue_ToInt32 differs for reals and gives INT32_MIN for that value.
int32_t Arg_GetInt32Other(RValue* args, int n) {
    const ArgNumber v = ReadArgNumber(&args[n], false, false);
    if (!v.ok) {
        ReportArgType(n, &args[n], "expecting a Number (VXGI32)");
        return 0;
    }
    if (v.form == NumberForm::Real) return Real_WrapToInt32(v.real);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.i64)));
}

uint32_t Arg_GetUInt32(RValue* args, int n) {
    const ArgNumber v = ReadArgNumber(&args[n], false, false);
    if (!v.ok) {
        ReportArgType(n, &args[n], "expecting a Number (VXGU32)");
        return 0;
    }
    if (v.form == NumberForm::Int64) return static_cast<uint32_t>(static_cast<uint64_t>(v.i64));
    // Negative reals go through 32 bits, so -1.5 becomes -1 and then 4294967295, and anything
    // below the int32 range gives 2147483648. Other reals go through 64 bits, which keeps
    // 3000000000 intact and wraps 4294967296 to 0. NaN fails the comparison and ends as 0.
    if (v.real < 0.0) return static_cast<uint32_t>(Real_TruncateToInt32(v.real));
    return static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncateToInt64(v.real)));
}

int64_t Arg_GetInt64(RValue* args, int n) {
    // The only getter that asks for a 64-bit conversion. An int64 result is returned as it is,
    // without passing through double, so large ids keep all their digits.
    const ArgNumber v = ReadArgNumber(&args[n], true, false);
    if (!v.ok) {
        ReportArgType(n, &args[n], "expecting a Number");
        return 0;
    }
    return v.form == NumberForm::Real ? Real_TruncateToInt64(v.real) : v.i64;
}

// Truth depends on the kind: a real must exceed 0.5, so 0.5 and -1 are false, integers must be
// positive, and objects and pointers must be non-null. Strings are not parsed here but reported,
// unlike in RValue_ToBool.
bool Arg_GetBool(RValue* args, int n) {
    const RValue* v = &args[n];
    switch (v->Kind()) {
        case KIND_REAL:
            return v->real > 0.5;
        case KIND_BOOL:
            return v->real != 0.0;
        case KIND_PTR:
        case KIND_OBJECT:
            return v->ptr != nullptr;
        case KIND_INT32:
        case KIND_REF:
            return v->i32 > 0;
        case KIND_INT64:
            return v->i64 > 0;
        case KIND_UNDEFINED:
            return false;
        default:
            ReportArgType(n, v, "expecting a Boolean (VXGB)");
            return false;
    }
}

// The result's lifetime depends on the kind. A string argument yields a pointer to its own text,
// valid while that string lives; another convertible kind yields a scratch copy that lasts until
// Scratch_Reset. Callers must not free either one.
const char* Arg_GetString(RValue* args, int n) {
    const RValue* v = &args[n];
    switch (v->Kind()) {
        case KIND_STRING: {
            const char* text = StringText(v);
            return text ? text : "";
        }
        case KIND_REAL:
        case KIND_ARRAY:
        case KIND_UNDEFINED:
        case KIND_OBJECT:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF: {
            int32_t capacity = 16;
            char* start = static_cast<char*>(MM_Alloc(static_cast<size_t>(capacity)));
            char* position = start;
            // The buffer goes on every exit: a struct's toString may throw.
            struct FreeBuffer {
                // Holds the address of start, not its value, because appending may move the text
                // to a bigger buffer and the current one has to be freed.
                char** block;
                ~FreeBuffer() { MM_Free(*block); }
            } freeBuffer{&start};
            RValue_AppendString(&position, &start, &capacity, v);
            const size_t length = static_cast<size_t>(position - start);
            // The copy in scratch memory outlives this call, whereas the working buffer is freed
            // on return. The extra byte is for the terminator written below.
            char* copy = static_cast<char*>(Scratch_Alloc(length + 1));
            std::memcpy(copy, start, length);
            copy[length] = '\0';
            return copy;
        }
        default:
            ReportArgType(n, v, "expecting a String (VXGS)");
            return "";
    }
}

void* Arg_GetPointer(RValue* args, int n) {
    const RValue* v = &args[n];
    if (v->Kind() == KIND_PTR) return v->ptr;
    ReportArgType(n, v, "expecting a Pointer");
    return nullptr;
}

// On a wrong kind the result is -1, which a valid argument can also produce, so the value alone
// doesn't tell failure from success. Booleans, strings and objects are not converted.
int64_t Arg_GetPtrOrNumber(RValue* args, int n) {
    const RValue* v = &args[n];
    switch (v->Kind()) {
        case KIND_REAL:
            return Real_TruncateToInt64(v->real);
        case KIND_PTR:
        case KIND_INT64:
            return v->i64;
        case KIND_INT32:
        case KIND_REF:
            return v->i32;
        default:
            ReportArgType(n, v, "expecting a Number or Pointer");
            return -1;
    }
}

VXObjectBase* Arg_GetStruct(RValue* args, int n) {
    const RValue* v = &args[n];
    // Instances share KIND_OBJECT with structs, so the objectKind test is what keeps them out; obj
    // is tested for null before it is read.
    if (v->Kind() == KIND_OBJECT && v->obj && v->obj->objectKind != OBJECT_KIND_INSTANCE) return v->obj;
    ReportArgType(n, v, "needs to be a struct");
    return nullptr;
}

// Returns the argument's own array with no copy and no new reference, so the caller must not
// release it. Pass forWriting for any built-in that changes the elements, since the immutability
// check is skipped otherwise.
RefDynamicArrayOfRValue* Arg_GetArray(RValue* args, int n, bool forWriting) {
    const RValue* v = &args[n];
    if (v->Kind() != KIND_ARRAY || !v->arr) {
        Runtime_ReportError("%s :: argument %d is not an array", BuiltinName(), n);
        return nullptr;
    }
    if (forWriting && v->arr->IsImmutable()) {
        Runtime_ReportError("%s :: argument %d cannot be an immutable array", BuiltinName(), n);
        return nullptr;
    }
    return v->arr;
}

// The result points either into args or into scratch memory, so it must not be kept beyond the
// call.
RValue* Arg_GetMethod(RValue* args, int n, VXObjectBase* /*self*/, VXObjectBase* /*other*/) {
    RValue* v = &args[n];
    if (!RValue_GetCallable(v)) {
        Runtime_ReportError("%s :: argument %d is neither a method or a function", BuiltinName(), n);
        return nullptr;
    }
    switch (v->Kind()) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL: {
            // A number names a built-in or a script: made into an unbound method value that
            // lives until the end of the frame.
            RValue* method = new (Scratch_Alloc(sizeof(RValue))) RValue();
            Method_CreateForFunctionIndex(method, RValue_ToInt32(v), nullptr);
            return method;
        }
        default:
            return v;
    }
}

// ---- general conversions ----------------------------------------------------------------------

double RValue_ToReal(const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            return value->real;
        case KIND_STRING: {
            const char* text = StringText(value);
            double result;
            // Null text is parsed as "" and so ends in the error below; the integer and boolean
            // conversions return zero or false for it without a report.
            if (String_ParseNumber(text ? text : "", &result)) return result;
            Runtime_ReportError("unable to convert string \"%s\" to number", text ? text : "");
            return 0.0;
        }
        case KIND_INT32:
        case KIND_REF:
            return static_cast<double>(value->i32);
        case KIND_INT64:
            return static_cast<double>(value->i64);
        case KIND_OBJECT: {
            RValue number;
            // Recurses at most once, because ObjectToNumber never returns an object. A failed
            // conversion leaves the switch and gets the general type error.
            if (ObjectToNumber(value, &number)) return RValue_ToReal(&number);
            break;
        }
        case KIND_UNSET:
            Runtime_ReportError("REAL argument is unset");
            return 0.0;
        default:
            break;
    }
    Runtime_ReportError("REAL argument incorrect type %s", RValue_KindName(value));
    return 0.0;
}

int32_t RValue_ToInt32(const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            // Out-of-range reals and NaN give INT32_MIN here.
            return Real_TruncateToInt32(value->real);
        case KIND_STRING: {
            const char* text = StringText(value);
            if (!text) return 0;
            int32_t result;
            if (String_ParseInt32(text, &result)) return result;
            Runtime_ReportError("unable to convert string \"%s\" to integer", text);
            return 0;
        }
        case KIND_INT32:
        case KIND_REF:
        case KIND_INT64:
        case KIND_PTR:
            // Integers and pointers keep their low 32 bits without a range check: int64 4294967301
            // gives 5.
            return static_cast<int32_t>(static_cast<uint32_t>(value->bits));
        case KIND_OBJECT: {
            RValue number;
            if (ObjectToNumber(value, &number)) return RValue_ToInt32(&number);
            Runtime_ReportError("I32 argument incorrect type %d", static_cast<int>(value->Kind()));
            return 0;
        }
        case KIND_UNDEFINED:
            Runtime_ReportError("I32 argument is undefined");
            return 0;
        case KIND_ARRAY:
            Runtime_ReportError("I32 argument is array");
            return 0;
        case KIND_UNSET:
            Runtime_ReportError("I32 argument is unset");
            return 0;
        default:
            Runtime_ReportError("I32 argument incorrect type %d", static_cast<int>(value->Kind()));
            return 0;
    }
}

int64_t RValue_ToInt64(const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_BOOL: {
            const double d = value->real;
            // NaN and the infinities are handled before truncation, which would give INT64_MIN for
            // all of them.
            if (std::isnan(d)) return 0;
            if (std::isinf(d)) return d > 0 ? INT64_MAX : INT64_MIN;
            return Real_TruncateToInt64(d);
        }
        case KIND_STRING: {
            const char* text = StringText(value);
            if (!text) return 0;
            int64_t result;
            if (String_ParseInt64(text, &result)) return result;
            Runtime_ReportError("unable to convert string \"%s\" to int64", text);
            return 0;
        }
        case KIND_INT32:
        case KIND_REF:
            return value->i32;
        case KIND_INT64:
        case KIND_PTR:
            return value->i64;
        case KIND_OBJECT: {
            RValue number;
            if (ObjectToNumber(value, &number)) return RValue_ToInt64(&number);
            Runtime_ReportError("I64 argument incorrect type %d", static_cast<int>(value->Kind()));
            return 0;
        }
        case KIND_UNDEFINED:
            Runtime_ReportError("I64 argument is undefined");
            return 0;
        case KIND_ARRAY:
            Runtime_ReportError("INT64 argument is array");
            return 0;
        case KIND_UNSET:
            Runtime_ReportError("I64 argument is unset");
            return 0;
        default:
            Runtime_ReportError("I64 argument incorrect type %d", static_cast<int>(value->Kind()));
            return 0;
    }
}

// Strings are accepted here, as a number or as the words true and false, so "0.4" is false and
// "TRUE" is true. Text that is neither is reported and counts as false.
bool RValue_ToBool(const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            return value->real > 0.5;
        case KIND_STRING: {
            const char* text = StringText(value);
            if (!text) return false;
            bool result;
            if (String_ParseBool(text, &result)) return result;
            Runtime_ReportError("unable to convert string \"%s\" to bool", text);
            return false;
        }
        case KIND_INT32:
        case KIND_REF:
            return value->i32 > 0;
        case KIND_INT64:
            return value->i64 > 0;
        case KIND_PTR:
        case KIND_OBJECT:
            return value->ptr != nullptr;
        case KIND_UNDEFINED:
            return false;
        case KIND_ARRAY:
            Runtime_ReportError("bool argument is array");
            return false;
        case KIND_UNSET:
            Runtime_ReportError("bool argument is unset");
            return false;
        default:
            Runtime_ReportError("bool argument incorrect type %d", static_cast<int>(value->Kind()));
            return false;
    }
}

void* RValue_ToPtr(const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
            return reinterpret_cast<void*>(static_cast<intptr_t>(Real_TruncateToInt64(value->real)));
        case KIND_STRING: {
            const char* text = StringText(value);
            if (!text) return nullptr;
            // Text is read as hexadecimal, with or without 0x: "1F" gives address 31. Text with no
            // hex digits gives null without a report.
            return reinterpret_cast<void*>(static_cast<uintptr_t>(std::strtoull(text, nullptr, 16)));
        }
        case KIND_INT32:
        case KIND_REF:
            // The int32 is sign-extended, so -1 becomes an address with all bits set.
            return reinterpret_cast<void*>(static_cast<intptr_t>(value->i32));
        case KIND_INT64:
        case KIND_PTR:
        case KIND_OBJECT:
        case KIND_ARRAY:
            // Objects and arrays give their raw address; no reference is taken.
            return value->ptr;
        case KIND_UNDEFINED:
            Runtime_ReportError("PTR argument is undefined");
            return nullptr;
        case KIND_UNSET:
            Runtime_ReportError("PTR argument is unset");
            return nullptr;
        default:
            Runtime_ReportError("PTR argument incorrect type %d", static_cast<int>(value->Kind()));
            return nullptr;
    }
}

// ---- string parsers ---------------------------------------------------------------------------
// Each accepts a partial parse: at least one character read is success, the rest is ignored.

namespace {

bool HasBinaryPrefix(const char* text) {
    return text[0] == '0' && text[1] == 'b';
}

// Reads "0b101" as 5 and other text as decimal, so "12abc" gives 12 and "1e3" gives 1. Values
// beyond 64 bits saturate, as strtoll does. A bare "0b" has no digits after the prefix and fails,
// leaving out untouched.
bool ParseWide(const char* text, int64_t* out) {
    char* end = nullptr;
    const char* digits = text;
    int base = 10;
    if (HasBinaryPrefix(text)) {
        digits = text + 2;
        base = 2;
    }
    const long long value = std::strtoll(digits, &end, base);
    if (end == digits) return false;
    *out = value;
    return true;
}

}  // namespace

bool String_ParseNumber(const char* text, double* out) {
    if (!text) return false;
    // Tested before strtod, which would stop at the 'b' and read "0b11" as 0.
    if (HasBinaryPrefix(text)) {
        int64_t value;
        if (!ParseWide(text, &value)) return false;
        *out = static_cast<double>(value);
        return true;
    }
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text) {
        // Accepts a reference written as text, "ref 12" giving 12. The number must directly follow
        // the prefix, apart from white space that strtod skips.
        if (std::strncmp(text, "ref ", 4) != 0) return false;
        value = std::strtod(text + 4, &end);
        if (end == text + 4) return false;
    }
    *out = value;
    return true;
}

bool String_ParseBool(const char* text, bool* out) {
    if (!text) return false;
    double number;
    // Numbers come first and accept trailing text, so "2abc" is true. The words must match to the
    // end, so "true " fails.
    if (String_ParseNumber(text, &number)) {
        *out = number > 0.5;
        return true;
    }
    // The word must be given in lower case, since just the text is folded. A text that ends early
    // mismatches at its terminator, so the loop doesn't read past it.
    auto equalsIgnoringCase = [](const char* a, const char* word) {
        for (; *word; ++a, ++word) {
            char c = *a;
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != *word) return false;
        }
        return *a == '\0';
    };
    if (equalsIgnoringCase(text, "true")) {
        *out = true;
        return true;
    }
    if (equalsIgnoringCase(text, "false")) {
        *out = false;
        return true;
    }
    return false;
}

bool String_ParseInt32(const char* text, int32_t* out) {
    if (!text) return false;
    int64_t wide;
    if (!ParseWide(text, &wide)) return false;
    // The C library's 32-bit long saturates; so does this.
    if (wide > INT32_MAX) wide = INT32_MAX;
    if (wide < INT32_MIN) wide = INT32_MIN;
    *out = static_cast<int32_t>(wide);
    return true;
}

bool String_ParseInt64(const char* text, int64_t* out) {
    if (!text) return false;
    return ParseWide(text, out);
}

// Equal hashes don't prove equal values: reals are truncated, so 3.2 and 3.9 both hash to 3, as
// does the int64 3. Arrays hash by the address of their element storage, not by content, so two
// arrays with the same elements normally differ.
uint32_t RValue_GetHashKey(const RValue* value) {
    switch (value->Kind()) {
        case KIND_REAL:
            return static_cast<uint32_t>(Real_TruncateToInt32(value->real));
        case KIND_STRING:
            return value->str ? CRC32_String(value->str->TextOrEmpty()) : 0u;
        case KIND_ARRAY:
            return value->arr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->arr->elements)) : 0u;
        case KIND_UNDEFINED:
            return 1u;
        case KIND_UNSET:
            Runtime_ReportError("HASH argument is unset");
            return 0u;
        default:
            return static_cast<uint32_t>(value->bits);
    }
}

// ---- scratch memory -----------------------------------------------------------------------------

void* Scratch_Alloc(size_t size) {
    // Rounded to 8 bytes so that values placed here stay aligned.
    size = (size + 7u) & ~size_t{7};
    // A request for nothing still advances the cursor, so each call returns a distinct address.
    if (size == 0) size = 8;
    ScratchState& s = s_scratch;
    if (!s.base) {
        s.base = static_cast<char*>(MM_Alloc(kScratchInitialBytes));
        s.baseSize = kScratchInitialBytes;
        s.cursor = s.base;
        s.remaining = s.baseSize;
        s.blockSize = s.baseSize;
    }
    if (s.remaining < size) {
        // Each new block is half as large again as the last, 16384 then 24576, or one and a half
        // times the request if that is more: 100000 bytes get a block of 150000. The unused tail
        // of the previous block stays idle until the reset, and addresses already handed out don't
        // move.
        size_t blockSize = s.blockSize * 3 / 2;
        if (blockSize < size) blockSize = size * 3 / 2;
        blockSize = (blockSize + 7u) & ~size_t{7};
        char* block = static_cast<char*>(MM_Alloc(blockSize + kScratchHeader));
        *reinterpret_cast<void**>(block) = s.overflow;
        s.overflow = block;
        s.cursor = block + kScratchHeader;
        s.remaining = blockSize;
        s.blockSize = blockSize;
    }
    void* p = s.cursor;
    s.cursor += size;
    s.remaining -= size;
    return p;
}

void Scratch_Reset() {
    ScratchState& s = s_scratch;
    while (s.overflow) {
        // The link sits in the block's first bytes, so it must be read before the block is freed.
        void* next = *static_cast<void**>(s.overflow);
        MM_Free(s.overflow);
        s.overflow = next;
    }
    if (!s.base) return;
    // Blocks only grow within a frame, so blockSize is the largest one. After an overflow to 24576
    // bytes the next frame starts with a base of that size.
    if (s.blockSize != s.baseSize) {
        // The base grows to the largest block the frame needed.
        MM_Free(s.base);
        s.base = static_cast<char*>(MM_Alloc(s.blockSize));
        s.baseSize = s.blockSize;
    }
    // Needed even when the base was kept, because the cursor has moved through it during the
    // frame; the next allocation reuses the same bytes.
    s.cursor = s.base;
    s.remaining = s.baseSize;
}
