/*
 * Turns runtime values into JSON text or a json-c tree, and JSON text back into structs and arrays
 * or into ds maps and lists. Writing has two routes that follow the same rules: FromValue builds a
 * tree, while JsonWriter prints straight into a string. Both carry a Path of the containers now
 * open, so a cycle or too deep a nesting ends in null instead of endless recursion. Reading makes
 * a json-c tree first, unless Json_ParsePlain takes the text; ToValue then builds structs and
 * arrays, while FillMap and Json_ArrayToDsList build pool containers that refer to their children
 * by marked index. Numbers that JSON or a double cannot carry travel as marker strings, which
 * writer and reader must spell alike.
 */
#include "data/json.h"

#include <json-c/json.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/ds_common.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "runtime/array.h"
#include "runtime/element.h"
#include "runtime/frame.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/variables.h"

namespace {

// JSON has no literal for these three numbers, so they are written as strings. Json_StringToValue
// compares against the same constants and relies on their leading '@' for its quick test.
constexpr const char* kNan = "@@nan$$";
constexpr const char* kInfinity = "@@infinity$$";
constexpr const char* kMinusInfinity = "@@-infinity$$";

// A double printed as "%.17g": json-c's own form adds ".0" to integral values, which would
// turn an integral number read back into a real.
json_object* NewDouble(double d) {
    // Longest "%.17g" text is 24 characters, as in a negative number with a three-digit exponent,
    // so 40 bytes leave room.
    char text[40];
    // Integral values print the same with the cheaper integer conversion.
    if (d > -1e15 && d < 1e15 && d == static_cast<double>(static_cast<int64_t>(d)) && !(d == 0 && std::signbit(d))) {
        // 3.0 becomes "3". The 1e15 bound keeps the cast to int64 in range and stays below the 17
        // digits at which "%.17g" changes to exponent form.
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(d));
    } else {
        // Fractions, large values and negative zero come here. Negative zero prints as "-0"; the
        // integer form would lose its sign.
        std::snprintf(text, sizeof text, "%.17g", d);
    }
    // json-c keeps its own copy of the text and prints that instead of formatting the number, so
    // the local buffer may go out of scope.
    return json_object_new_double_s(d, text);
}

json_object* NewReal(double d) {
    if (std::isnan(d)) return json_object_new_string(kNan);
    if (std::isinf(d)) return json_object_new_string(d > 0 ? kInfinity : kMinusInfinity);
    return NewDouble(d);
}

// Chooses among three forms. 7 is a JSON integer; 3000000000 goes through NewDouble, which still
// prints its plain digits; 9007199254740993 lies between two doubles, so it becomes a marker
// string that keeps each bit.
json_object* NewInt64(int64_t v) {
    if (v >= -2147483647 && v <= 2147483646) return json_object_new_int64(v);
    const double d = static_cast<double>(v);
    // The double must hold the integer exactly (2^63 itself is out of int64's range).
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == v) return NewDouble(d);
    char text[48];
    // The bits are written as unsigned hex: 9007199254740993 gives "@i64@20000000000001$i64$". The
    // lowest int64 also ends here, because the range test above leaves out both of its limits.
    std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(v));
    return json_object_new_string(text);
}

// The arrays, structs, maps and lists on the path from the top, kept sorted.
class Path {
public:
    // False means p is already open further up, so the caller writes null in place of a cycle. A
    // successful Enter needs a matching Leave: an array held twice by the same parent prints twice
    // only because the first visit has left before the second begins.
    bool Enter(const void* p) {
        auto it = std::lower_bound(m_items.begin(), m_items.end(), p);
        if (it != m_items.end() && *it == p) return false;
        m_items.insert(it, p);
        return true;
    }
    // Takes out p alone, found by the same binary search, so the rest stays sorted for the next
    // Enter.
    void Leave(const void* p) {
        auto it = std::lower_bound(m_items.begin(), m_items.end(), p);
        if (it != m_items.end() && *it == p) m_items.erase(it);
    }
    // Counts the open containers; the converters compare it with JSON_MAX_NESTING before they go
    // into a value.
    int32_t Depth() const { return static_cast<int32_t>(m_items.size()); }

private:
    std::vector<const void*> m_items;
};

// Declared ahead because the container converters below and FromValue call each other for nested
// values.
json_object* FromValue(const RValue& value, Path& path);

// Walks from the struct itself up its prototypes, so the nearest member of a name is added first
// and the later ones are skipped. The caller must have entered object in path already; the
// function does not do so itself.
json_object* StructToJson(VXObjectBase* object, Path& path) {
    json_object* out = json_object_new_object();
    for (VXObjectBase* o = object; o; o = o->prototype) {
        if (!o->members) continue;
        // Ids first: a getter run on the way may add members and move the map's entries.
        std::vector<int32_t> ids;
        ids.reserve(static_cast<size_t>(o->members->Count()));
        for (const auto& entry : *o->members) ids.push_back(entry.key);
        for (int32_t id : ids) {
            // Looked up afresh by id, since a getter run for an earlier member may have removed
            // this one or moved its cell. A null cell is simply left out.
            RValue* cell = o->FindMember(id);
            if (!cell || cell->Kind() == KIND_UNSET) continue;
            // Methods have no JSON form, so the member is omitted and not written as null.
            if (cell->Kind() == KIND_OBJECT && cell->obj && Object_IsMethod(cell->obj)) continue;
            const char* name = Variable_GetName(id);
            if (!name) continue;
            // A member of the struct itself hides the same name further up the chain.
            const bool own = o == object;
            if (!own && json_object_object_get_ex(out, name, nullptr)) continue;
            RValue whole;
            // Reading through the indexed read runs a property's getter, so the tree receives the
            // resulting value and not the property object.
            RValue_GetIndexed(&whole, cell, o, WHOLE_VALUE_INDEX, false, false);
            // The flag makes json-c skip its search for an equal key. It is passed just for the
            // struct's own members, which are added before those of its prototypes.
            json_object_object_add_ex(out, name, FromValue(whole, path), own ? JSON_C_OBJECT_ADD_KEY_IS_NEW : 0);
        }
    }
    return out;
}

json_object* MapToJson(const CDS_Map& map, Path& path) {
    json_object* out = json_object_new_object();
    map.ForEach([&](const DsMapEntry& entry) {
        const RValue& key = entry.Key();
        json_object* v = FromValue(entry.value, path);
        if (key.Kind() == KIND_STRING) {
            // Where a string key and a key of another kind have equal text, json-c keeps one
            // member: the first one's place with the last one's value. JsonWriter::Map copies this
            // behaviour.
            json_object_object_add(out, key.AsCStringOrEmpty(), v);
        } else {
            char* text = RValue_ToText(&key);
            json_object_object_add(out, text ? text : "", v);
            // json-c has copied the key by now, and the text made by RValue_ToText is this
            // function's to free.
            MemFree(text);
        }
    });
    return out;
}

json_object* ListToJson(CDS_List& list, Path& path) {
    json_object* out = json_object_new_array();
    for (int32_t i = 0; i < list.Size(); ++i) json_object_array_add(out, FromValue(*list.Get(i), path));
    return out;
}

// A null pointer is how json-c represents JSON null, so it serves both as a real result and as the
// answer for a cycle, an index without a container, too deep a nesting or a kind with no JSON
// form. The caller can add it to an object or array like another node.
json_object* FromValue(const RValue& value, Path& path) {
    if (path.Depth() >= JSON_MAX_NESTING) return nullptr;
    // Marks are tested before the kind: a marked value is a number with a mark bit added (see
    // MarkedIndex), so the switch below would write a nested map or list as its bare index.
    if (value.kind & KIND_MARKS) {
        const int32_t index = Ds_MarkedIndex(value);
        if (value.kind & KIND_MARK_MAP) {
            CDS_Map* map = g_DsMapPool.Get(index);
            if (!map || !path.Enter(map)) return nullptr;
            json_object* out = MapToJson(*map, path);
            path.Leave(map);
            return out;
        }
        CDS_List* list = g_DsListPool.Get(index);
        if (!list || !path.Enter(list)) return nullptr;
        json_object* out = ListToJson(*list, path);
        path.Leave(list);
        return out;
    }
    switch (value.Kind()) {
        case KIND_REAL:
            return NewReal(value.real);
        case KIND_INT32:
        case KIND_REF:
            return json_object_new_int(value.i32);
        case KIND_INT64:
            return NewInt64(value.i64);
        case KIND_BOOL:
            return json_object_new_boolean(value.real != 0.0 || std::isnan(value.real));
        case KIND_STRING:
            return json_object_new_string(value.AsCStringOrEmpty());
        case KIND_ARRAY: {
            RefDynamicArrayOfRValue* array = value.arr;
            if (!array || !path.Enter(array)) return nullptr;
            json_object* out = json_object_new_array_ext(array->Length());
            // The length is read again on each round, because reading an element may run a getter
            // that changes the array.
            for (int32_t i = 0; i < array->Length(); ++i) {
                RValue element;
                RValue_GetIndexed(&element, array->At(i), nullptr, WHOLE_VALUE_INDEX, false, false);
                json_object_array_add(out, FromValue(element, path));
            }
            path.Leave(array);
            return out;
        }
        case KIND_OBJECT: {
            VXObjectBase* object = value.obj;
            if (!object || !path.Enter(object)) return nullptr;
            json_object* out = StructToJson(object, path);
            path.Leave(object);
            return out;
        }
        case KIND_PTR: {
            if (!value.ptr) return nullptr;
            char text[32];
            std::snprintf(text, sizeof text, "%p", value.ptr);
            return json_object_new_string(text);
        }
        default:
            return nullptr;
    }
}

// ---- Direct printing -------------------------------------------------------------------------
// The text json-c prints for the tree FromValue builds, written straight from the values:
// building the tree costs many times the printing.

// The printed text, written through a raw cursor into a string grown ahead of it.
class JsonOut {
public:
    // Reuses the caller's string: the old content is dropped and the first Grow makes it 69632
    // bytes long (65536 + 4096), which saves repeated growth for ordinary output.
    explicit JsonOut(std::string& text) : m_text(text) {
        m_text.clear();
        m_pos = m_end = m_text.data();
        Grow(64 * 1024);
    }
    // Until this runs the string is longer than the text written, with filler after the cursor.
    // The caller may therefore read it only once the writer is destroyed.
    ~JsonOut() { m_text.resize(static_cast<size_t>(m_pos - m_text.data())); }
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    void Put(char c) {
        if (m_pos == m_end) Grow(1);
        *m_pos++ = c;
    }
    // The bytes must not lie inside the output string itself, since Grow may move that storage
    // before the copy.
    void Put(const char* bytes, size_t n) {
        if (static_cast<size_t>(m_end - m_pos) < n) Grow(n);
        std::memcpy(m_pos, bytes, n);
        m_pos += n;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    void Spaces(size_t n) {
        if (static_cast<size_t>(m_end - m_pos) < n) Grow(n);
        std::memset(m_pos, ' ', n);
        m_pos += n;
    }

private:
    // Makes room for at least n more bytes. Doubling keeps the total copying in proportion to the
    // output, and the second bound covers a single piece larger than the doubled size.
    void Grow(size_t n) {
        const size_t used = static_cast<size_t>(m_pos - m_text.data());
        m_text.resize(std::max(m_text.size() * 2, used + n + 4096));
        // resize may have moved the storage, so the cursor is rebuilt from its offset and not kept
        // as a pointer.
        m_pos = m_text.data() + used;
        m_end = m_text.data() + m_text.size();
    }
    std::string& m_text;
    char* m_pos = nullptr;
    char* m_end = nullptr;
};

// Value mirrors FromValue kind by kind and depends on the same Path rules; a change to how a kind
// is written belongs in both, or the two routes give different JSON.
class JsonWriter {
public:
    JsonWriter(std::string& out, bool pretty) : m_out(out), m_pretty(pretty) {}

    // level is the depth used for indentation: a container's children are printed at level + 1 and
    // its closing bracket at level. It starts at 0 and plays no part in the nesting limit, which
    // path measures.
    void Value(const RValue& value, Path& path, int level) {
        if (path.Depth() >= JSON_MAX_NESTING) return Null();
        if (value.kind & KIND_MARKS) {
            const int32_t index = Ds_MarkedIndex(value);
            if (value.kind & KIND_MARK_MAP) {
                CDS_Map* map = g_DsMapPool.Get(index);
                if (!map || !path.Enter(map)) return Null();
                Map(*map, path, level);
                path.Leave(map);
                return;
            }
            CDS_List* list = g_DsListPool.Get(index);
            if (!list || !path.Enter(list)) return Null();
            OpenArray();
            for (int32_t i = 0; i < list->Size(); ++i) {
                Separator(i, level);
                Value(*list->Get(i), path, level + 1);
            }
            Close(list->Size() > 0, level, ']');
            path.Leave(list);
            return;
        }
        switch (value.Kind()) {
            case KIND_REAL: return Real(value.real);
            case KIND_INT32:
            case KIND_REF: return Integer(value.i32);
            case KIND_INT64: return Int64(value.i64);
            case KIND_BOOL: return Raw(value.real != 0.0 || std::isnan(value.real) ? "true" : "false");
            case KIND_STRING: return String(value.AsCStringOrEmpty());
            case KIND_ARRAY: {
                RefDynamicArrayOfRValue* array = value.arr;
                if (!array || !path.Enter(array)) return Null();
                OpenArray();
                // The count is fixed before the first element, so elements that a getter appends
                // meanwhile are not printed, and places it removed come out as null.
                const int32_t n = array->Length();
                // Cell has to report getters somewhere, but the flag is not read here: the loop
                // fetches each element anew by its index.
                bool ranGetter = false;
                for (int32_t i = 0; i < n; ++i) {
                    // Elements ahead are fetched while this one prints: their headers four ahead,
                    // then the member tables of structs two ahead.
                    if (i + 4 < n && i + 4 < array->Length()) {
                        const RValue* ahead = array->At(i + 4);
                        const uint32_t kind = ahead->Kind();
                        if ((kind == KIND_OBJECT || kind == KIND_ARRAY || kind == KIND_STRING) && ahead->ptr)
                            __builtin_prefetch(ahead->ptr);
                    }
                    if (i + 2 < n && i + 2 < array->Length()) {
                        const RValue* ahead = array->At(i + 2);
                        if (ahead->Kind() == KIND_OBJECT && ahead->obj) __builtin_prefetch(ahead->obj->members);
                    }
                    Separator(i, level);
                    // A getter may have shortened the array.
                    if (i < array->Length())
                        Cell(array->At(i), nullptr, path, level + 1, &ranGetter);
                    else
                        Null();
                }
                Close(n > 0, level, ']');
                path.Leave(array);
                return;
            }
            case KIND_OBJECT: {
                VXObjectBase* object = value.obj;
                if (!object || !path.Enter(object)) return Null();
                Struct(object, path, level);
                path.Leave(object);
                return;
            }
            case KIND_PTR: {
                if (!value.ptr) return Null();
                char text[32];
                std::snprintf(text, sizeof text, "%p", value.ptr);
                return String(text);
            }
            default: return Null();
        }
    }

private:
    void Raw(const char* text) { m_out.Put(text); }
    void Null() { m_out.Put("null"); }
    void OpenArray() {
        m_out.Put('[');
        if (m_pretty) m_out.Put('\n');
    }
    void OpenObject() {
        m_out.Put('{');
        if (m_pretty) m_out.Put('\n');
    }
    void Indent(int level) {
        if (m_pretty) m_out.Spaces(static_cast<size_t>(level) * 2);
    }
    // Before element i of a container at this level.
    void Separator(int32_t i, int level) {
        // The comma goes before an element and not after it, so the last one needs no special
        // case. In pretty mode [1,2] at level 0 becomes "[", "  1,", "  2" and "]" on four lines.
        if (i > 0) {
            m_out.Put(',');
            if (m_pretty) m_out.Put('\n');
        }
        Indent(level + 1);
    }
    void Close(bool hadChildren, int level, char bracket) {
        // Opening the container has already ended its line. A second line break is therefore
        // written only after children; an empty array prints "[", a line break, the indentation
        // and "]".
        if (m_pretty) {
            if (hadChildren) m_out.Put('\n');
            Indent(level);
        }
        m_out.Put(bracket);
    }
    void Key(const char* key, int32_t i, int level) {
        Separator(i, level);
        String(key);
        // No space follows the colon, in pretty mode either.
        m_out.Put(':');
    }
    void Integer(int64_t v) {
        // An int64 takes at most 20 characters with its sign, so to_chars cannot run out of room
        // and its error code is not looked at.
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, v).ptr;
        m_out.Put(text, static_cast<size_t>(end - text));
    }
    // "%.17g", and the shorter integer form where it prints the same.
    void Double(double d) {
        // Same test as in NewDouble, so both routes agree on which numbers print as integers; here
        // too negative zero is kept out to save its sign.
        if (d > -1e15 && d < 1e15 && d == static_cast<double>(static_cast<int64_t>(d)) && !(d == 0 && std::signbit(d)))
            return Integer(static_cast<int64_t>(d));
        // Multiples of 1/1024 below a million have at most 16 significant digits, which "%.17g"
        // prints exactly and in fixed notation: written by integer arithmetic.
        if (d > -1e6 && d < 1e6) {
            // Multiplying by a power of two only shifts the exponent, so no rounding can make a
            // value look like a multiple of 1/1024 when it is not.
            const double scaled = d * 1024.0;
            // Other whole numbers have returned above, so the test of the low ten bits stops just
            // negative zero, which has to reach to_chars for its "-0".
            if (scaled == static_cast<double>(static_cast<int64_t>(scaled)) && (static_cast<int64_t>(scaled) & 1023) != 0) {
                const int64_t units = static_cast<int64_t>(scaled);
                const uint64_t magnitude = static_cast<uint64_t>(units < 0 ? -units : units);
                char text[40];
                char* p = text;
                if (units < 0) *p++ = '-';
                // The upper bits are the whole part and the low ten bits the count of 1024ths: 2.5
                // has 2560 units, giving 2 and 512.
                p = std::to_chars(p, text + sizeof text, magnitude >> 10).ptr;
                *p++ = '.';
                // 9765625 is 10^10 / 1024, so the product is the fraction in units of 10^-10. For
                // 2.5 that is 512 * 9765625 = 5000000000. The largest, from 1023, is 9990234375
                // and still fits ten digits.
                uint64_t fraction = (magnitude & 1023) * 9765625u;  // ten decimal digits
                char digits[10];
                // Filled from the right so that leading zeros are kept: 1/1024 gives 0009765625
                // and prints as 0.0009765625. This is the smallest magnitude handled here, and
                // "%.17g" still writes it without an exponent.
                for (int i = 9; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
                int n = 10;
                while (n > 1 && digits[n - 1] == '0') --n;
                std::memcpy(p, digits, static_cast<size_t>(n));
                m_out.Put(text, static_cast<size_t>(p + n - text));
                return;
            }
        }
        char text[40];
        // With general format and precision 17, to_chars gives what "%.17g" gives in the C locale:
        // 0.1 becomes 0.10000000000000001.
        const auto end = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 17).ptr;
        m_out.Put(text, static_cast<size_t>(end - text));
    }
    void Real(double d) {
        if (std::isnan(d)) return String(kNan);
        if (std::isinf(d)) return String(d > 0 ? kInfinity : kMinusInfinity);
        Double(d);
    }
    // Follows the same three choices as NewInt64; the limits and the marker format have to stay
    // equal in both.
    void Int64(int64_t v) {
        if (v >= -2147483647 && v <= 2147483646) return Integer(v);
        const double d = static_cast<double>(v);
        if (d > -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == v) return Double(d);
        char text[48];
        std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(v));
        String(text);
    }
    // json-c's escaping: quote, backslash and slash, the named controls, other controls as \u00xx.
    void String(const char* text) {
        static constexpr char kHex[] = "0123456789abcdef";
        // Bytes that end a plain run: the terminator, controls, quote, backslash, slash.
        static constexpr auto kStop = [] {
            // The table is built at compile time. Index 0 is among the stops, which lets the scan
            // find the end of the text without measuring it first.
            std::array<bool, 256> stop{};
            for (int c = 0; c < 0x20; ++c) stop[static_cast<size_t>(c)] = true;
            stop['"'] = stop['\\'] = stop['/'] = true;
            return stop;
        }();
        m_out.Put('"');
        const char* run = text;
        const char* p = text;
        // Copies the plain bytes up to the next stop in one piece, then writes the escape for the
        // byte that stopped it: a/b goes out as "a", "\/" and "b". Bytes from 0x80 up are not
        // stops, so UTF-8 text passes unchanged.
        for (;;) {
            while (!kStop[static_cast<unsigned char>(*p)]) ++p;
            const unsigned char c = static_cast<unsigned char>(*p);
            m_out.Put(run, static_cast<size_t>(p - run));
            if (c == 0) break;
            // Steps past the stopping byte, so the next run begins after it and does not copy it
            // raw.
            run = ++p;
            switch (c) {
                case '\b': m_out.Put("\\b"); break;
                case '\n': m_out.Put("\\n"); break;
                case '\r': m_out.Put("\\r"); break;
                case '\t': m_out.Put("\\t"); break;
                case '\f': m_out.Put("\\f"); break;
                case '"': m_out.Put("\\\""); break;
                case '\\': m_out.Put("\\\\"); break;
                case '/': m_out.Put("\\/"); break;
                default: {
                    const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    m_out.Put(u, sizeof u);
                }
            }
        }
        m_out.Put('"');
    }
    // A member or element the way the indexed read gives it whole: arrays are claimed by their
    // reader, property objects run their getter; other values are printed in place.
    void Cell(RValue* cell, VXObjectBase* owner, Path& path, int level, bool* ranGetter) {
        switch (cell->Kind()) {
            case KIND_REAL:
                // A real with a mark stands for a nested map or list. It breaks out to Value,
                // which looks the container up; printing it here would give the index.
                if (!(cell->kind & KIND_MARKS)) return Real(cell->real);
                break;
            case KIND_STRING:
                return String(cell->str && cell->str->text ? cell->str->text : "");
            case KIND_ARRAY:
                if (cell->arr) cell->arr->ClaimOwner();
                return Value(*cell, path, level);
            case KIND_OBJECT:
                if (cell->obj && cell->obj->objectKind == OBJECT_KIND_PROPERTY) {
                    *ranGetter = true;
                    // Holds the getter's result for as long as it is printed, nested content
                    // included.
                    RValue whole;
                    RValue_GetIndexed(&whole, cell, owner, WHOLE_VALUE_INDEX, false, false);
                    return Value(whole, path, level);
                }
                break;
            default:
                break;
        }
        Value(*cell, path, level);
    }
    // Does the work of StructToJson without a tree: own members first, then those of the
    // prototypes whose names have not appeared yet. Names are compared by text.
    void Struct(VXObjectBase* object, Path& path, int level) {
        OpenObject();
        // Counts the members actually printed, not the cells visited. Unset members, methods and
        // hidden names are skipped, and counting them would put a comma before the first printed
        // member.
        int32_t written = 0;
        std::vector<const char*> names;  // only kept while prototypes follow
        // m_cells is one stack shared by the nested structs. Each call uses the entries from base
        // up and cuts back to base when done, so the parent's entries below stay intact. Access
        // goes by index because a nested struct may make the vector reallocate.
        const size_t base = m_cells.size();
        for (VXObjectBase* o = object; o; o = o->prototype) {
            if (!o->members) continue;
            const bool own = o == object;
            // The cells first: a getter run on the way may add or remove members; after one ran,
            // each later cell is looked up again by its id.
            m_cells.resize(base);
            for (const auto& entry : *o->members) {
                __builtin_prefetch(entry.value);
                m_cells.emplace_back(entry.key, entry.value);
            }
            // What the members point at (string records, nested headers) is fetched ahead while
            // the rest of the struct is read.
            for (size_t k = base; k < m_cells.size(); ++k) {
                const RValue* cell = m_cells[k].second;
                const uint32_t kind = cell->Kind();
                if ((kind == KIND_STRING || kind == KIND_OBJECT || kind == KIND_ARRAY) && cell->ptr)
                    __builtin_prefetch(cell->ptr);
            }
            bool ranGetter = false;
            for (size_t k = base; k < m_cells.size(); ++k) {
                const int32_t id = m_cells[k].first;
                RValue* cell = ranGetter ? o->FindMember(id) : m_cells[k].second;
                if (!cell || cell->Kind() == KIND_UNSET) continue;
                if (cell->Kind() == KIND_OBJECT && cell->obj && cell->obj->objectKind == OBJECT_KIND_METHOD) continue;
                const char* name = Variable_GetName(id);
                if (!name) continue;
                if (!own && std::any_of(names.begin(), names.end(),
                                        [&](const char* n) { return std::strcmp(n, name) == 0; }))
                    continue;
                // Inherited names are recorded too, so a nearer prototype hides the same name in
                // one further up. Without a prototype nothing is ever compared and the list stays
                // empty.
                if (object->prototype) names.push_back(name);
                Key(name, written++, level);
                Cell(cell, o, path, level + 1, &ranGetter);
            }
        }
        m_cells.resize(base);
        Close(written > 0, level, '}');
    }
    // Keys of equal text keep the first place and take the last value, as in json-c's objects.
    void Map(const CDS_Map& map, Path& path, int level) {
        // Collected before printing, because a later key of equal text replaces the value of an
        // earlier one, and text already written could not be changed.
        std::vector<std::pair<std::string, const RValue*>> members;
        map.ForEach([&](const DsMapEntry& entry) {
            const RValue& key = entry.Key();
            std::string text;
            if (key.Kind() == KIND_STRING) {
                text = key.AsCStringOrEmpty();
            } else {
                char* t = RValue_ToText(&key);
                text = t ? t : "";
                MemFree(t);
            }
            for (auto& m : members)
                if (m.first == text) {
                    m.second = &entry.value;
                    return;
                }
            members.emplace_back(std::move(text), &entry.value);
        });
        OpenObject();
        for (size_t i = 0; i < members.size(); ++i) {
            Key(members[i].first.c_str(), static_cast<int32_t>(i), level);
            Value(*members[i].second, path, level + 1);
        }
        Close(!members.empty(), level, '}');
    }

    // Refers to the caller's string and trims it to its final length when the writer is destroyed.
    JsonOut m_out;
    bool m_pretty;
    // Member cells of the structs being printed, nested ones above their parents'.
    std::vector<std::pair<int32_t, RValue*>> m_cells;
};

// json-c reports success for a top-level null, with no result.
json_object* Parse(const char* text, bool* ok) {
    json_tokener_error error = json_tokener_success;
    json_object* json = json_tokener_parse_verbose(text, &error);
    *ok = error == json_tokener_success;
    // The caller owns the tree and releases it with json_object_put. A null result with ok set is
    // the JSON value null, so callers test ok and not the pointer.
    return *ok ? json : nullptr;
}

// Prefix and suffix take five characters each, so a length over 10 guarantees something between
// them and keeps the two from overlapping.
bool IsInt64Marker(const char* s, size_t n) {
    return n > 10 && std::strncmp(s, "@i64@", 5) == 0 && std::strcmp(s + n - 5, "$i64$") == 0;
}

// Builds structs and arrays recursively and leaves the tree with its owner. A null json is JSON
// null and gives a null pointer value; booleans become the reals 1 and 0.
void ToValue(RValue& out, json_object* json) {
    switch (json_object_get_type(json)) {
        case json_type_null:
            RValue_SetPointer(&out, nullptr);
            return;
        case json_type_boolean:
            out = json_object_get_boolean(json) ? 1.0 : 0.0;
            return;
        case json_type_double:
            out = json_object_get_double(json);
            return;
        case json_type_int:
            Json_IntegerToValue(out, json_object_get_int64(json));
            return;
        case json_type_string:
            Json_StringToValue(out, json_object_get_string(json));
            return;
        case json_type_object: {
            VXObjectBase* object = Json_NewStruct(out);
            ContextStackScope hold(object);
            for (const lh_entry* e = lh_table_head(json_object_get_object(json)); e; e = lh_entry_next(e)) {
                // The parser's nodes lie wherever it allocated them: the next member's entry and
                // value are fetched while this member (perhaps a whole subtree) is converted.
                if (const lh_entry* next = lh_entry_next(e)) {
                    __builtin_prefetch(next);
                    __builtin_prefetch(lh_entry_v(next));
                }
                RValue v;
                // The member is converted in full before it is put into the struct, so nested
                // structs and arrays are complete when attached.
                ToValue(v, static_cast<json_object*>(lh_entry_v(e)));
                Json_PutMember(object, static_cast<const char*>(lh_entry_k(e)), v);
            }
            return;
        }
        case json_type_array: {
            const int32_t n = static_cast<int32_t>(json_object_array_length(json));
            // The array gets its full length at once, so each slot exists and can be converted in
            // place, here from the last to the first.
            RefDynamicArrayOfRValue* array = Json_NewArray(out, n);
            ContextStackScope hold(array);
            const array_list* elements = json_object_get_array(json);
            for (int32_t i = n - 1; i >= 0; --i) {
                if (i > 0) __builtin_prefetch(elements->array[i - 1]);
                ToValue(*array->At(i), static_cast<json_object*>(elements->array[i]));
            }
            return;
        }
    }
}

// Makes the form in which a map or list refers to a nested one: the pool index as a real, with a
// mark bit saying which pool it belongs to. Ds_MarkedIndex reads the index back.
RValue MarkedIndex(int32_t index, uint32_t mark) {
    RValue v = static_cast<double>(index);
    v.kind |= mark;
    return v;
}

// Members of an object into a map (first of equal keys wins), under DsMutex.
void FillMap(CDS_Map& map, json_object* object) {
    json_object_object_foreach(object, key, member) {
        RValue k;
        RValue_SetString(&k, key);
        RValue v;
        switch (json_object_get_type(member)) {
            case json_type_null:
                RValue_SetPointer(&v, nullptr);
                break;
            case json_type_object:
                v = MarkedIndex(Json_ObjectToDsMap(member), KIND_MARK_MAP);
                break;
            case json_type_array:
                v = MarkedIndex(Json_ArrayToDsList(member), KIND_MARK_LIST);
                break;
            default:
                Json_ScalarToValue(v, member);
        }
        // Add refuses a key that the map already holds. A nested map or list made for that member
        // then has no parent, so it is destroyed here or it would stay in the pool. json-c has
        // already merged equal keys, so this arises when an existing map is filled.
        if (!map.Add(k, v) && (v.kind & KIND_MARKS)) Ds_DestroyNested(v.kind & KIND_MARK_MAP ? DS_KIND_MAP : DS_KIND_LIST, Ds_MarkedIndex(v));
    }
}

}  // namespace

void Json_Stringify(const RValue& value, bool pretty, std::string& out) {
    DsMutexLock hold;
    Path path;
    // The temporary writer dies at the end of this statement, which trims out to the printed
    // length before the function returns.
    JsonWriter(out, pretty).Value(value, path, 0);
}

// The caller owns the returned tree. Null is a valid result here and stands for JSON null.
json_object* Json_FromValue(const RValue& value) {
    DsMutexLock hold;
    Path path;
    return FromValue(value, path);
}

json_object* Struct_ToJson(VXObjectBase* object) {
    DsMutexLock hold;
    Path path;
    // StructToJson does not enter its own object, so it is done here; a member that refers back to
    // the struct then gives null at once. The path is local and dropped on return, so no Leave is
    // needed.
    if (!object || !path.Enter(object)) return nullptr;
    return StructToJson(object, path);
}

json_object* DsMap_ToJson(const CDS_Map& map) {
    DsMutexLock hold;
    Path path;
    // Puts the top map on the path, so that a marked entry leading back to it is written as null.
    path.Enter(&map);
    return MapToJson(map, path);
}

// Undoes the marker strings that the writers make; other text stays a string. Null text gives an
// empty string.
void Json_StringToValue(RValue& out, const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    if (n && text[0] == '@') {
        if (std::strcmp(text, kNan) == 0) {
            out = std::nan("");
            return;
        }
        if (std::strcmp(text, kInfinity) == 0) {
            out = HUGE_VAL;
            return;
        }
        if (std::strcmp(text, kMinusInfinity) == 0) {
            out = -HUGE_VAL;
            return;
        }
        unsigned long long bits = 0;
        // The scan reads hex digits up to the '$', and the cast back to signed restores negative
        // numbers: "@i64@ffffffffffffffff$i64$" gives -1. With no hex digit after the prefix the
        // scan fails and the text stays a string.
        if (IsInt64Marker(text, n) && std::sscanf(text, "@i64@%llx", &bits) == 1) {
            out = static_cast<int64_t>(bits);
            return;
        }
    }
    RValue_SetString(&out, text ? text : "");
}

void Json_ToValue(RValue& out, json_object* json) { ToValue(out, json); }

VXObjectBase* Json_NewStruct(RValue& out) {
    JS_NewObject(&out);
    out.obj->className = "___struct___";
    return out.obj;
}

RefDynamicArrayOfRValue* Json_NewArray(RValue& out, int32_t length) {
    RefDynamicArrayOfRValue* array = Array_Create(&out, length);
    array->ClaimOwner();
    return array;
}

// Integers within 32 bits (less the lowest) are reals; the others stay 64-bit integers.
void Json_IntegerToValue(RValue& out, int64_t value) {
    // 5 becomes a real, while 3000000000 and -2147483648 stay 64-bit integers. Json_ScalarToValue
    // treats integers differently.
    if (value >= -2147483647 && value <= 2147483647) {
        out = static_cast<double>(value);
    } else {
        out = value;
    }
}

void Json_PutMember(VXObjectBase* object, const char* key, const RValue& value) {
    object->PutValue(key, value, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
}

bool Json_ParseText(RValue& out, const char* text) {
    RValue_SetUndefined(&out);
    // Null text counts as success and leaves the result undefined.
    if (!text) return true;
    // json-c is used only when this first reader does not take the text, so its verdict decides
    // whether the text is valid.
    if (Json_ParsePlain(out, text, std::strlen(text))) return true;
    bool ok = false;
    json_object* json = Parse(text, &ok);
    if (!ok) return false;
    ToValue(out, json);
    json_object_put(json);
    return true;
}

// The scalar rules for ds maps and lists. Unlike ToValue, it turns each integer into a real within
// 32 bits, so 5000000000 is read as 2147483647. Containers have to be handled by the caller; here
// they would become a null pointer value.
void Json_ScalarToValue(RValue& out, json_object* json) {
    switch (json_object_get_type(json)) {
        case json_type_boolean:
            out = json_object_get_boolean(json) ? 1.0 : 0.0;
            return;
        case json_type_double:
            out = json_object_get_double(json);
            return;
        case json_type_int:
            out = static_cast<double>(json_object_get_int(json));  // saturates at 32 bits
            return;
        case json_type_string:
            Json_StringToValue(out, json_object_get_string(json));
            return;
        default:
            RValue_SetPointer(&out, nullptr);
    }
}

// Nested containers are created and placed in their pools while the parent is being filled, and
// the parent is placed last. The recursion takes DsMutex again on the same thread, so the lock has
// to be reentrant.
int32_t Json_ObjectToDsMap(json_object* object) {
    DsMutexLock hold;
    auto* map = new CDS_Map();
    FillMap(*map, object);
    const int32_t index = DsMap_Place(map);
    // A negative index means the map got no place in the pool, so it is still owned here and is
    // deleted; the caller receives the negative index.
    if (index < 0) delete map;
    return index;
}

int32_t Json_ArrayToDsList(json_object* array) {
    DsMutexLock hold;
    auto* list = new CDS_List();
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        json_object* element = json_object_array_get_idx(array, i);
        RValue v;
        switch (json_object_get_type(element)) {
            case json_type_null:
                // A null element is stored as undefined in a list, whereas FillMap stores a null
                // member as a null pointer value.
                RValue_SetUndefined(&v);
                break;
            case json_type_object:
                v = MarkedIndex(Json_ObjectToDsMap(element), KIND_MARK_MAP);
                break;
            case json_type_array:
                v = MarkedIndex(Json_ArrayToDsList(element), KIND_MARK_LIST);
                break;
            default:
                Json_ScalarToValue(v, element);
        }
        list->Add(v);
    }
    const int32_t index = DsList_Place(list);
    if (index < 0) delete list;
    return index;
}

// A negative mapIndex asks for a new map and returns its index; otherwise the members are added to
// the map at that index. Text whose top level is not an object is refused with -1.
int32_t Json_TextToDsMap(const char* text, int32_t mapIndex) {
    if (!text) return -1;
    DsMutexLock hold;
    bool ok = false;
    json_object* json = Parse(text, &ok);
    if (!ok || json_object_get_type(json) != json_type_object) {
        // Handles both failures: json-c ignores a null pointer here, and a valid array or scalar
        // is released.
        json_object_put(json);
        return -1;
    }
    // Stays -1 when an existing map is filled, so the return value carries an index only for a new
    // map.
    int32_t result = -1;
    if (mapIndex < 0) {
        result = Json_ObjectToDsMap(json);
    } else if (CDS_Map* map = g_DsMapPool.Get(mapIndex)) {
        FillMap(*map, json);
    }
    json_object_put(json);
    return result;
}

void DsMapToJsonText(int32_t mapIndex, std::string& text) {
    DsMutexLock hold;
    CDS_Map* map = g_DsMapPool.Get(mapIndex);
    // The caller's text is left as it was when the index names no map.
    if (!map) return;
    json_object* json = DsMap_ToJson(*map);
    // The characters belong to the json object, so they are copied into text before the object is
    // released below.
    text = json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED);
    json_object_put(json);
}

// Always aims for an object at the top, because the result is a map: text that is not one is
// wrapped as the member "default". Returns the new map's index, or -1 for null text or text that
// cannot be parsed.
int32_t Json_DecodeText(const char* text) {
    if (!text) return -1;
    size_t n = std::strlen(text);
    // Steps over a UTF-8 byte order mark, which would otherwise hide the opening bracket from the
    // test below.
    if (n > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF) {
        text += 3;
        n -= 3;
    }
    // The trimmed bounds only serve to find the first and last visible characters; the text is
    // passed on with its blanks. Blank or empty text leaves both at 0 and is handled as a string.
    size_t first = 0;
    while (first < n && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    size_t last = n;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    const char open = first < last ? text[first] : 0;
    const char close = first < last ? text[last - 1] : 0;
    std::string current;
    if (open == '{' && close == '}') {
        current = text;
    } else if (open == '[' && close == ']') {
        // [1,2] becomes { "default" : [1,2] }, so the map holds a marked list under "default".
        current = std::string("{ \"default\" : ") + text + " }";
    } else {
        // Other text is placed between quotes, so 42 is stored as the string "42" and not as a
        // number.
        current = std::string("{ \"default\" : \"") + text + "\" }";
    }
    bool ok = false;
    json_object* json = Parse(current.c_str(), &ok);
    if (!ok) {
        // Text in braces that is not valid JSON gets a second try as a string: {abc} fails at
        // first and then ends up as "{abc}" under "default".
        current = "{ \"default\" : \"" + current + "\" }";
        json = Parse(current.c_str(), &ok);
    }
    if (!ok) return -1;
    int32_t index = -1;
    if (json_object_get_type(json) == json_type_object) index = Json_ObjectToDsMap(json);
    json_object_put(json);
    return index;
}
