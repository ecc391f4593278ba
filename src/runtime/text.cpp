/*
 * Turns runtime values into text and holds the C-string, repeat, typed-read and report helpers
 * around that work. RValue_AppendString is the centre: it picks a writer by kind, and arrays and
 * structs come back into it for their contents, structs by way of their toString method. The
 * writers all extend a buffer described by position, start and capacity, which AppendBytes
 * enlarges and fills. The visited set and the depth and quote counters are plain statics shared by
 * these nested calls, balanced by scope objects and without locking, so they serve one conversion
 * at a time.
 */
#include "runtime/text.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/script.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"

namespace {

// ---- cycle guard -------------------------------------------------------------------------------

// Objects and arrays being written, sorted by address.
struct VisitedSet {
    // The first count entries are in ascending address order. The block is kept between
    // conversions; only count goes back to zero.
    const void** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
VisitedSet s_visited;
int32_t s_depth = 0;
// Above zero while inside an array or object, where strings are written with quotes; a string
// converted on its own gets none.
int32_t s_quotes = 0;

// The position of p, or where it would be inserted.
int32_t VisitedSearch(const void* p) {
    // Binary search over the half-open range [lo, hi). With entries at 10, 20 and 30, searching 25
    // goes lo=2, then hi=2, and returns 2, the slot before 30; searching 20 returns 1. The result
    // can equal count, so callers test it before reading the entry.
    int32_t lo = 0;
    int32_t hi = s_visited.count;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        // std::less gives a total order over unrelated pointers, which the built-in < does not
        // promise.
        if (std::less<const void*>()(s_visited.items[mid], p))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool VisitedContains(const void* p) {
    const int32_t i = VisitedSearch(p);
    return i < s_visited.count && s_visited.items[i] == p;
}

void VisitedAdd(const void* p) {
    if (s_visited.count == s_visited.capacity) {
        // Capacities run 10, 15, 22, 33: the half is rounded down, and starting at 10 keeps each
        // step a real increase.
        const int32_t capacity = s_visited.capacity == 0 ? 10 : s_visited.capacity * 3 / 2;
        void* grown = MM_ReAlloc(s_visited.items, sizeof(void*) * static_cast<size_t>(capacity));
        if (!grown) return;
        s_visited.items = static_cast<const void**>(grown);
        s_visited.capacity = capacity;
    }
    const int32_t i = VisitedSearch(p);
    // The tail moves up one slot to open position i. The ranges overlap, so this has to be
    // memmove.
    std::memmove(s_visited.items + i + 1, s_visited.items + i,
                 sizeof(void*) * static_cast<size_t>(s_visited.count - i));
    s_visited.items[i] = p;
    ++s_visited.count;
}

// The entry is compared before anything is moved, so a pointer that is not in the set leaves the
// other entries as they are.
void VisitedRemove(const void* p) {
    const int32_t i = VisitedSearch(p);
    if (i >= s_visited.count || s_visited.items[i] != p) {
        if (g_DebugConsole) g_DebugConsole->Output("This should not happen\n");
        return;
    }
    std::memmove(s_visited.items + i, s_visited.items + i + 1,
                 sizeof(void*) * static_cast<size_t>(s_visited.count - i - 1));
    --s_visited.count;
}

// Entry into the text form: the outermost entry starts with an empty visited set. The
// counters are restored however the conversion ends (a toString may throw).
struct DepthScope {
    DepthScope() {
        // Nested entries, such as those made from a toString, must keep the set, since it lists
        // the containers still open further out.
        if (s_depth == 0) s_visited.count = 0;
        ++s_depth;
    }
    ~DepthScope() { --s_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};
struct QuoteScope {
    QuoteScope() { ++s_quotes; }
    ~QuoteScope() { --s_quotes; }
    QuoteScope(const QuoteScope&) = delete;
    QuoteScope& operator=(const QuoteScope&) = delete;
};
struct VisitScope {
    const void* p;
    // Both users check VisitedContains first, so the set holds no duplicates. Because the entry
    // goes away with the scope, an array listed twice side by side is written out twice; only one
    // found inside itself is reported as recursive.
    explicit VisitScope(const void* object) : p(object) { VisitedAdd(p); }
    ~VisitScope() { VisitedRemove(p); }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;
};

// A value that names an array without holding a reference of it.
struct ArrayAlias {
    RValue value;
    explicit ArrayAlias(RefDynamicArrayOfRValue* array) {
        value.arr = array;
        value.kind = KIND_ARRAY;
    }
    ~ArrayAlias() {
        // The member is destroyed after this body runs, so its kind is cleared first; otherwise it
        // could give up a reference that was never taken.
        value.kind = KIND_UNSET;
        value.bits = 0;
    }
    ArrayAlias(const ArrayAlias&) = delete;
    ArrayAlias& operator=(const ArrayAlias&) = delete;
};

// A growable buffer owned here, freed unless taken.
struct TextBuffer {
    // Points at the terminating NUL, where the next append begins; it means nothing while start is
    // null.
    char* position = nullptr;
    char* start = nullptr;
    int32_t capacity = 0;
    ~TextBuffer() {
        if (start) MM_Free(start);
    }
    void Append(const char* text) { String_AppendText(&position, &start, &capacity, text); }
    void Append(const RValue* value) { RValue_AppendString(&position, &start, &capacity, value); }
    const char* Text() const { return start ? start : ""; }
    // Hands the block to the caller, or null when nothing was appended. It must be the last use:
    // position and capacity keep their old values.
    char* Take() {
        char* s = start;
        start = nullptr;
        return s;
    }
};

inline const char* TextOf(const RValue& v) {
    return v.str && v.str->text ? v.str->text : "";
}

// Each successful append leaves the text NUL-terminated, and capacity counts that NUL. The source
// text must not lie inside the buffer, because growing may move the block.
void AppendBytes(char** position, char** start, int32_t* capacity, const char* text, size_t n) {
    const int64_t used = *start ? static_cast<int64_t>(*position - *start) : 0;
    // Example: 5 bytes used plus 3 new ones need 9. A capacity of 8 is doubled to 16, while an
    // empty buffer receiving 2 bytes needs 3 and gets 4.
    const int64_t need = used + static_cast<int64_t>(n) + 1;
    if (need > *capacity) {
        if (need >= INT32_MAX) {
            Runtime_ReportError("Text too long: %lld bytes", static_cast<long long>(need));
            return;
        }
        int64_t grown = 2 * static_cast<int64_t>(*capacity);
        if (grown < need + 1) grown = need + 1;
        // The limit still holds the text, since need was checked to be below INT32_MAX; the sum is
        // done in 64 bits so that doubling cannot overflow.
        if (grown > INT32_MAX - 1) grown = INT32_MAX - 1;
        char* block = static_cast<char*>(MM_ReAlloc(*start, static_cast<size_t>(grown)));
        // The caller's three variables change only once the new block exists, so a failed growth
        // drops this piece and keeps their values.
        if (!block) return;
        *start = block;
        *position = block + used;
        *capacity = static_cast<int32_t>(grown);
    }
    std::memcpy(*position, text, n);
    *position += n;
    **position = '\0';
}

void AppendFormatted(char** position, char** start, int32_t* capacity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void AppendFormatted(char** position, char** start, int32_t* capacity, const char* format, ...) {
    char buffer[512];  // the widest is "%.2f" of the largest double: 313 characters
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n <= 0) return;
    // vsnprintf returns the length the full text would have had, so a longer result is clipped to
    // the 511 characters actually stored.
    const size_t length = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
    AppendBytes(position, start, capacity, buffer, length);
}

// The quotes are part of these texts because String_AppendText adds none.
constexpr const char kRecursiveArray[] = "\"Warning: recursive array found\"";
constexpr const char kRecursiveStruct[] = "\"Warning: recursive struct found\"";

void AppendReal(char** position, char** start, int32_t* capacity, double x) {
    if (std::isnan(x)) {
        String_AppendText(position, start, capacity, "NaN");
    } else if (std::isinf(x)) {
        // The range test must come before the cast, as converting an out-of-range double to
        // int64_t is undefined. The upper bound is strict because 2^63 itself does not fit; a
        // whole number beyond the range, such as 1e20, takes the "%.2f" branch.
        String_AppendText(position, start, capacity, x < 0 ? "-inf" : "inf");
    } else if (x >= -9223372036854775808.0 && x < 9223372036854775808.0 &&
               x == static_cast<double>(static_cast<int64_t>(x))) {
        AppendFormatted(position, start, capacity, "%lld", static_cast<long long>(x));
    } else {
        AppendFormatted(position, start, capacity, "%.2f", x);
    }
}

// An array of the number 1 and the string a becomes [ 1,"a" ]. The quote scope covers the elements
// at every deeper level too.
void AppendArray(char** position, char** start, int32_t* capacity, RefDynamicArrayOfRValue* array) {
    QuoteScope quoted;
    if (!array || VisitedContains(array)) {
        String_AppendText(position, start, capacity, kRecursiveArray);
        return;
    }
    VisitScope visit(array);
    String_AppendText(position, start, capacity, "[ ");
    ArrayAlias alias(array);
    // The length is read again each step: a toString met on the way may change the array.
    for (int32_t i = 0; i < array->length; ++i) {
        if (i > 0) String_AppendText(position, start, capacity, ",");
        // A fresh value for each step, so one element's content is finished with before the next
        // is read.
        RValue element;
        RValue_GetIndexed(&element, &alias.value, g_CurrentSelf, i, false, false);
        RValue_AppendString(position, start, capacity, &element);
    }
    String_AppendText(position, start, capacity, " ]");
}

// The text comes entirely from the object's toString. If that is not callable, or returns
// something other than a string, nothing is appended.
void AppendObject(char** position, char** start, int32_t* capacity, VXObjectBase* object) {
    if (!object) {
        String_AppendText(position, start, capacity, "null");
        return;
    }
    QuoteScope quoted;
    if (VisitedContains(object)) {
        String_AppendText(position, start, capacity, kRecursiveStruct);
        return;
    }
    // Entered before the method is called, so a toString that converts a value leading back to
    // this object meets the recursion text instead of calling itself without end.
    VisitScope visit(object);
    RValue function;
    const int32_t id = Variable_FindOrAdd("toString");
    if (id >= 0) Variable_GetValue(object, id, ARRAY_INDEX_NONE, &function);
    if (!JS_IsCallable(&function)) return;
    RValue result;
    // Preset so that a method which leaves the result alone counts as returning no string.
    result.kind = KIND_UNDEFINED;
    Method_CallIfMethodOnSelf(object, result, function, 0, nullptr);
    // Appended raw, not through RValue_AppendString, so a struct's braces inside an array are not
    // wrapped in quotes.
    if (result.Kind() == KIND_STRING) String_AppendText(position, start, capacity, TextOf(result));
}

// Returns a pointer into name, not a copy: "zsc_Script_jump" gives "jump". The sizeof includes the
// NUL, hence the minus one.
const char* StripScriptPrefix(const char* name) {
    constexpr char kPrefix[] = "zsc_Script_";
    return std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0 ? name + sizeof kPrefix - 1 : name;
}

// The name of a method: its script's, its compiled script's, or its built-in's.
const char* MethodName(const VXObjectBase* self) {
    // The kind test has to precede the downcast below, which checks nothing itself.
    if (!self || self->objectKind != OBJECT_KIND_METHOD) return nullptr;
    const CScriptRef* method = static_cast<const CScriptRef*>(self);
    if (method->script && method->script->name) return StripScriptPrefix(method->script->name);
    if (method->compiledFunction) {
        const CScript* script = Script_FindByFunction(reinterpret_cast<const void*>(method->compiledFunction));
        if (script && script->name) return StripScriptPrefix(script->name);
    }
    if (method->builtin) {
        // Linear search by function pointer; when several entries share a function, the first one
        // gives the name.
        const int32_t count = Function_GetCount();
        for (int32_t i = 0; i < count; ++i) {
            const BuiltinFunctionEntry* entry = Function_EntryAt(i);
            if (entry && entry->function == method->builtin) return entry->Name();
        }
    }
    return nullptr;
}

}  // namespace

// ---- text form ---------------------------------------------------------------------------------

void String_AppendText(char** position, char** start, int32_t* capacity, const char* text) {
    // Null leaves the buffer untouched, while an empty text still allocates a block holding just
    // the NUL.
    if (!text) return;
    AppendBytes(position, start, capacity, text, std::strlen(text));
}

void RValue_AppendString(char** position, char** start, int32_t* capacity, const RValue* value) {
    DepthScope depth;
    // Each level of arrays (and structs whose toString converts their members) nests a call:
    // a deeper value is refused rather than run the thread out of stack.
    if (s_depth > TEXT_MAX_NESTING) {
        // The outermost call runs at depth 1, so 512 levels are converted and the 513th is refused
        // with nothing appended for it.
        Runtime_ReportError("Value nested more than %d levels deep cannot be converted to a string", TEXT_MAX_NESTING);
        return;
    }
    switch (value->Kind()) {
        case KIND_REAL:
            AppendReal(position, start, capacity, value->real);
            break;
        case KIND_STRING:
            if (!value->str || !value->str->text) break;
            // Also applies to strings converted from within a toString called by AppendObject,
            // since its quote scope is still open then.
            if (s_quotes > 0) {
                String_AppendText(position, start, capacity, "\"");
                String_AppendText(position, start, capacity, value->str->text);
                String_AppendText(position, start, capacity, "\"");
            } else {
                String_AppendText(position, start, capacity, value->str->text);
            }
            break;
        case KIND_ARRAY:
            AppendArray(position, start, capacity, value->arr);
            break;
        case KIND_PTR:
            if (value->ptr)
                AppendFormatted(position, start, capacity, "%p", value->ptr);
            else
                String_AppendText(position, start, capacity, "null");
            break;
        case KIND_UNDEFINED:
            String_AppendText(position, start, capacity, "undefined");
            break;
        case KIND_OBJECT:
            AppendObject(position, start, capacity, value->obj);
            break;
        case KIND_INT32:
            AppendFormatted(position, start, capacity, "%d", value->i32);
            break;
        case KIND_INT64:
            AppendFormatted(position, start, capacity, "%lld", static_cast<long long>(value->i64));
            break;
        case KIND_BOOL:
            // A bool keeps its state in the real field, as RValue_FromTypedMemory stores it.
            String_AppendText(position, start, capacity, value->real != 0.0 ? "1" : "0");
            break;
        case KIND_REF:
            AppendFormatted(position, start, capacity, "ref %d", value->i32);
            break;
        case KIND_UNSET:
            Runtime_ReportError("STRING argument is unset");
            break;
        default:
            break;  // vec3, vec4, vec44, accessor, null, iterator
    }
}

char* RValue_ToText(const RValue* value) {
    TextBuffer text;
    text.Append(value);
    char* s = text.Take();
    // Values that append nothing leave the buffer without a block; a new empty string is returned
    // then, so the caller has a block to free in both cases.
    return s ? s : MemStrDup("");
}

// Members a = 1 and b = "x" give { a : 1, b : "x" } when reached through AppendObject. The quotes
// around x depend on the quote counter, so a direct call from outside any conversion writes x
// bare.
void Struct_ToString(RValue& result, VXObjectBase* self, VXObjectBase* /*other*/, int /*argc*/, RValue* /*args*/) {
    TextBuffer text;
    text.Append("{ ");
    if (self && self->members) {
        // Ids first: a getter run on the way may add members and move the map's entries.
        std::vector<int32_t> ids;
        ids.reserve(static_cast<size_t>(self->members->Count()));
        for (const auto& entry : *self->members) ids.push_back(entry.key);
        bool first = true;
        for (int32_t id : ids) {
            // Looked up afresh for each id, because earlier members may have run code that changed
            // the map; ids that have vanished are skipped.
            RValue* const* found = self->members ? self->members->Find(id) : nullptr;
            if (!found || !*found) continue;
            RValue* cell = *found;
            if (cell->Kind() == KIND_UNSET) continue;
            if (!first) text.Append(", ");
            // Cleared only after the skips above, so an absent or unset first member does not
            // leave a leading comma.
            first = false;
            if (const char* name = Variable_GetName(id)) text.Append(name);
            text.Append(" : ");
            if (cell->Kind() == KIND_UNDEFINED) {
                text.Append("undefined");
            } else if (cell->Kind() == KIND_OBJECT && cell->obj && VisitedContains(cell->obj)) {
                text.Append(kRecursiveStruct);
            } else {
                RValue whole;
                // The member is read into a value of its own, and cell is not touched again:
                // converting it may run a toString that moves the map's entries.
                RValue_GetIndexed(&whole, cell, self, WHOLE_VALUE_INDEX, false, false);
                text.Append(&whole);
            }
        }
    }
    text.Append(" }");
    RValue_SetString(&result, text.Text());
}

void Method_ToString(RValue& result, VXObjectBase* self, VXObjectBase* /*other*/, int /*argc*/, RValue* /*args*/) {
    const char* name = MethodName(self);
    // Without a usable name the text is just "function"; a script named zsc_Script_jump gives
    // "function jump".
    if (!name || !*name) {
        RValue_SetString(&result, "function");
        return;
    }
    char* text = String_Concat("function ", name);
    RValue_SetString(&result, text);
    MemFree(text);
}

// ---- value routines ----------------------------------------------------------------------------

void RValue_SetStringRecordCopy(RValue* value, const SharedString* record) {
    // The runner keeps the text: the copy never frees it, and counts only this value.
    SharedString* copy = SharedString::CreateLiteral(record ? record->text : nullptr);
    // The length comes from the record, and the literal bit has to be set again because this
    // assignment replaces the whole size field.
    if (record && record->text) copy->size = record->Length() | SharedString::LITERAL_BIT;
    // Released only after the record has been read, as value may be holding that same record.
    if (RValue_KindNeedsRelease(value->kind)) RValue_Free(value);
    value->str = copy;
    value->flags = 0;
    value->kind = KIND_STRING;
}

void RValue_RepeatString(RValue* countValue, const RValue* stringValue) {
    // Read first, because countValue is also where the result goes.
    const int32_t count = RValue_ToInt32(countValue);
    // Kept alive while the count value (which may be the same value) is replaced.
    RValue text = stringValue->Kind() == KIND_STRING ? *stringValue : RValue();
    const char* s = text.Kind() == KIND_STRING ? TextOf(text) : nullptr;
    if (count <= 0 || !s || !*s) {
        RValue_SetString(countValue, "");
        return;
    }
    const size_t length = std::strlen(s);
    // Multiplied in 64 bits: 65536 bytes repeated 65536 times is 4294967296, which would wrap to 0
    // in 32 bits and pass the limit check.
    const uint64_t total = static_cast<uint64_t>(length) * static_cast<uint64_t>(count);
    if (total >= static_cast<uint64_t>(INT32_MAX)) {
        // Stored before the report, so the result is already a valid string if the report does not
        // return here.
        RValue_SetString(countValue, "");
        Runtime_ReportError("String repeat result too long (%llu bytes)", static_cast<unsigned long long>(total));
        return;
    }
    char* buffer = static_cast<char*>(MM_AllocNoClear(static_cast<size_t>(total) + 1));
    if (!buffer) {
        RValue_SetString(countValue, "");
        return;
    }
    // "ab" repeated 3 times copies 2 bytes to offsets 0, 2 and 4, and the NUL goes to offset 6.
    for (int32_t i = 0; i < count; ++i) std::memcpy(buffer + static_cast<size_t>(i) * length, s, length);
    buffer[total] = '\0';
    RValue_SetString(countValue, buffer, static_cast<int32_t>(total));
    MM_Free(buffer);
}

const uint8_t* RValue_FromTypedMemory(RValue* out, int32_t dataType, const uint8_t* address) {
    // Releases what out held before overwriting it, then sets the kind to real; every numeric case
    // goes through here.
    auto setReal = [out](double d) {
        if (RValue_KindNeedsRelease(out->kind)) RValue_Free(out);
        out->real = d;
        out->flags = 0;
        out->kind = KIND_REAL;
    };
    switch (dataType) {
        case 0: {
            double d;
            // memcpy is used for each read because address need not be aligned for the type.
            std::memcpy(&d, address, sizeof d);
            setReal(d);
            return address + 8;
        }
        case 1: {
            float f;
            std::memcpy(&f, address, sizeof f);
            setReal(static_cast<double>(f));
            return address + 4;
        }
        case 2: {
            int32_t i;
            std::memcpy(&i, address, sizeof i);
            setReal(static_cast<double>(i));
            return address + 4;
        }
        case 3: {
            int64_t i;
            std::memcpy(&i, address, sizeof i);
            // A double holds whole numbers exactly only up to 2^53, so 9007199254740993 arrives as
            // 9007199254740992.
            setReal(static_cast<double>(i));
            return address + 8;
        }
        case 4: {
            int32_t i;
            std::memcpy(&i, address, sizeof i);
            setReal(i != 0 ? 1.0 : 0.0);
            // setReal has stored 1.0 or 0.0 and marked it real; only the kind is changed
            // afterwards.
            out->kind = KIND_BOOL;
            return address + 4;
        }
        case 5:
            if (RValue_KindNeedsRelease(out->kind)) RValue_Free(out);
            std::memcpy(static_cast<void*>(out), address, sizeof(RValue));
            // The step must match the size of RValue, or the next slot would be read from the
            // wrong place.
            return address + 16;
        case 6: {
            SharedString* record;
            std::memcpy(&record, address, sizeof record);
            if (RValue_KindNeedsRelease(out->kind)) RValue_Free(out);
            out->str = record;
            out->flags = 0;
            out->kind = KIND_STRING;
            return address + 8;
        }
        case 9:
            // This type takes no bytes, so the address comes back unchanged. An unknown type does
            // the same but also leaves out as it was.
            RValue_SetUndefined(out);
            return address;
        default:
            return address;
    }
}

// ---- C strings over the tracked memory manager ----------------------------------------------

char* String_Concat(const char* a, const char* b) {
    // A null side counts as absent: both null gives null, one null gives a copy of the other. Any
    // non-null result is a new block to be released with MemFree.
    if (!a && !b) return nullptr;
    if (!a) return MemStrDup(b);
    if (!b) return MemStrDup(a);
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    char* s = static_cast<char*>(MM_AllocNoClear(la + lb + 1));
    if (!s) return nullptr;
    std::memcpy(s, a, la);
    // The extra byte copies b's NUL, which ends the joined text.
    std::memcpy(s + la, b, lb + 1);
    return s;
}

char* MemStrDup(const char* text) {
    return text ? MM_StrDup(text) : nullptr;
}

void* MemAlloc(size_t size) {
    return MM_AllocNoClear(size);
}

void* MemRealloc(void* block, size_t size) {
    return MM_ReAlloc(block, size);
}

void MemFree(void* block) {
    MM_Free(block);
}

int32_t String_LengthBounded(const char* text, int32_t maximum) {
    // At most maximum bytes are read, so text needs no NUL within that range.
    if (!text || maximum <= 0) return 0;
    int32_t n = 0;
    while (n < maximum && text[n]) ++n;
    return n;
}

const char* String_Empty() {
    // One static byte shared by all calls; the caller must not free it.
    static const char empty[] = "";
    return empty;
}

// The caller provides the room: up to 33 bytes in radix 2 and 12 in radix 10, NUL included. 255 in
// radix 16 gives "ff", and -1 gives "ffffffff".
char* Int_ToString(int value, char* buffer, int radix) {
    if (!buffer) return buffer;
    if (radix < 2 || radix > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    // Radix 10 writes a sign; other radices show the bits as unsigned.
    const bool negative = radix == 10 && value < 0;
    // Negating as unsigned also works for the smallest int, giving 2147483648 where a signed
    // negation would overflow.
    uint32_t u = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[40];
    int n = 0;
    // Digits come out lowest first and are reversed below: 42 is stored as 2, 4. The do loop makes
    // 0 yield one digit.
    do {
        const uint32_t d = u % static_cast<uint32_t>(radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        u /= static_cast<uint32_t>(radix);
    } while (u);
    char* p = buffer;
    if (negative) *p++ = '-';
    while (n) *p++ = digits[--n];
    *p = '\0';
    return buffer;
}

// ---- reports -----------------------------------------------------------------------------------

void Console_Printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Output longer than 1023 characters is cut. The finished text goes through "%s" so that
    // percent signs in it are not read as a format again.
    if (g_DebugConsole) g_DebugConsole->Output("%s", buffer);
}

void Runtime_ReportText(const char* text) {
    Runtime_ReportError("%s", text ? text : "");
}

int MemoryError_Report(const char* text, int abort) {
    // While errors are captured, only the pending flag is set and the text is dropped. The return
    // value is 0 on both paths.
    if (g_ErrorsCaptured) {
        g_ErrorPending = true;
        return 0;
    }
    Error_Report(text ? text : "", abort != 0, false);
    return 0;
}

bool Text_EqualsNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // The loop stops at the shorter text's end, so this is true only when both have ended: "ab"
    // against "abc" compares NUL with c. The unsigned char casts above matter because tolower is
    // undefined for most negative values.
    return *a == *b;
}
