/*
 * Turns stacks, queues, lists, maps, priority queues and grids into text and fills them again from
 * it. A writer puts a version word, a header of counts or sizes and then the values into a
 * CStream, and the stream becomes the string. A reader goes the other way: DsText_Open checks the
 * version and picks the value form, the header is checked against the bytes left, room is made,
 * and the values are read one by one. Nested arrays run through mutual recursion,
 * RValue_WriteToStream with WriteArray and ReadValue with ReadArrayItems and ReadRows. A reader
 * that fails part-way returns false and keeps what it had read.
 */
#include "data/ds_text.h"

#include <cstring>
#include <string>
#include <vector>

#include "data/ds_common.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "data/stream.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/shared_string.h"

namespace {
// Each structure has its own hundred, so the version word also tells the structures apart: 303
// opens as a list, while the stack reader takes only 101 to 103.
constexpr int32_t STACK_BASE = 100, QUEUE_BASE = 200, LIST_BASE = 300, MAP_BASE = 400, PRIORITY_BASE = 500,
                  GRID_BASE = 600;

// Arrays on the path of the value being written.
thread_local std::vector<const RefDynamicArrayOfRValue*> t_writing;

// Calls RValue_WriteToStream for the items, which comes back here for inner arrays. Only the
// arrays that enclose the current one stop the walk: an array that stands twice side by side in
// another is written in full both times and is read back as two separate arrays.
void WriteArray(CStream& s, const RefDynamicArrayOfRValue* array) {
    for (const RefDynamicArrayOfRValue* open : t_writing) {
        if (open == array) {
            s.WriteInt32(KIND_UNDEFINED);
            return;
        }
    }
    s.WriteInt32(KIND_ARRAY);
    // A null array is written as an array of zero items. It returns before the push, so t_writing
    // never holds null.
    if (!array) {
        s.WriteInt32(0);
        return;
    }
    t_writing.push_back(array);
    s.WriteInt32(array->length);
    for (int32_t i = 0; i < array->length; ++i) RValue_WriteToStream(s, array->elements[i]);
    // Must match the push above. An entry left behind would turn a later use of the same array on
    // this thread into undefined.
    t_writing.pop_back();
}

// Declared ahead because the two array readers call it and it calls them.
bool ReadValue(RValue& value, CStream& s, DsValueForm form, int32_t depth);

// n values into a new array held by value.
bool ReadArrayItems(RValue& value, CStream& s, DsValueForm form, int32_t depth) {
    const int32_t n = s.ReadInt32();
    // Checked before the array is made, so a damaged count cannot ask for a huge block. On this
    // return value holds no new array.
    if (n < 0 || !DsText_CountFits(s, n)) return false;
    RefDynamicArrayOfRValue* array = Array_Create(&value, n);
    // When an item fails, the array stays in value with the items read before it. Each level of
    // nesting adds one to depth, which ReadValue checks.
    for (int32_t i = 0; i < n; ++i)
        if (!ReadValue(array->elements[i], s, form, depth + 1)) return false;
    return true;
}

// Older forms store an array as a row count and then, for each row, an item count and its values.
// The words 2, 1, a, 1, b give [[a], [b]]. The words 1, 3, a, b, c give [a, b, c] with flattenOne
// and [[a, b, c]] without it.
bool ReadRows(RValue& value, CStream& s, DsValueForm form, int32_t depth, bool flattenOne) {
    const int32_t rows = s.ReadInt32();
    // The single row becomes the array itself, so no outer level is made and depth stays as it is.
    if (rows == 1 && flattenOne) return ReadArrayItems(value, s, form, depth);
    if (rows < 0 || !DsText_CountFits(s, rows)) return false;
    RefDynamicArrayOfRValue* array = Array_Create(&value, rows);
    for (int32_t r = 0; r < rows; ++r)
        if (!ReadArrayItems(array->elements[r], s, form, depth + 1)) return false;
    return true;
}

// Returns false only for nesting that is too deep or an array count that does not fit; an unknown
// kind is not a failure. The value is made undefined first, so each path that assigns nothing
// leaves it undefined.
bool ReadValue(RValue& value, CStream& s, DsValueForm form, int32_t depth) {
    RValue_SetUndefined(&value);
    // The outermost value has depth 0, so values at depth 64 are still read and one at depth 65 is
    // refused.
    if (depth > DS_TEXT_MAX_DEPTH) return false;
    const int32_t kind = s.ReadInt32();
    // A legacy value has both payloads whatever its kind. Both must be taken from the stream even
    // when unused, or the next value would start at the wrong place.
    if (form == DsValueForm::Legacy) {
        const double real = s.ReadReal();
        std::string text;
        const bool hasText = s.ReadString(text);
        if (kind == KIND_REAL)
            value = real;
        else if (kind == KIND_STRING)
            RValue_SetString(&value, hasText ? text.c_str() : "", static_cast<int32_t>(text.size()));
        return true;
    }
    if (form == DsValueForm::Plain) {
        switch (kind) {
            case KIND_REAL: value = s.ReadReal(); return true;
            case KIND_STRING: {
                std::string text;
                s.ReadString(text);
                RValue_SetString(&value, text.c_str(), static_cast<int32_t>(text.size()));
                return true;
            }
            case KIND_ARRAY: return ReadRows(value, s, form, depth, false);
            // In this form nothing follows the kind word for these kinds, so nothing may be read
            // here. The kind is kept and the payload is zero: an int32 comes back as 0.
            case KIND_PTR: case KIND_INT32: case KIND_INT64: case KIND_NULL: case KIND_REF:
                value.bits = 0;
                value.kind = static_cast<uint32_t>(kind);
                return true;
            case KIND_BOOL: value = false; return true;
            default: return true;  // undefined
        }
    }
    switch (kind) {
        case KIND_REAL: value = s.ReadReal(); return true;
        case KIND_STRING: {
            std::string text;
            s.ReadString(text);
            RValue_SetString(&value, text.c_str(), static_cast<int32_t>(text.size()));
            return true;
        }
        case KIND_ARRAY:
            // Form 2 wraps the items in rows. The current form has the item count directly after
            // the kind, as WriteArray puts it.
            if (form == DsValueForm::Rows) return ReadRows(value, s, form, depth, true);
            return ReadArrayItems(value, s, form, depth);
        case KIND_PTR: value.i64 = s.ReadInt64(); value.kind = KIND_PTR; return true;
        case KIND_UNDEFINED: return true;
        // All eight bytes are cleared first, since i32 fills only four of them.
        case KIND_INT32: value.i64 = 0; value.i32 = s.ReadInt32(); value.kind = KIND_INT32; return true;
        case KIND_INT64: value = s.ReadInt64(); return true;
        // Assigning true sets the kind, then the number from the stream replaces the payload. The
        // other order would lose the number, as the assignment writes the payload too.
        case KIND_BOOL: {
            const double d = s.ReadReal();
            value = true;
            value.real = d;
            return true;
        }
        case KIND_REF: value.i64 = s.ReadInt64(); value.kind = KIND_REF; return true;
        // The writer puts down the kind word alone for such a value, so reading no payload keeps
        // the stream in step. The value stays undefined.
        default:
            g_ReleaseConsole->Output("Attempting to ReadValue for unsupported type %d\n", kind);
            return true;
    }
}

std::string Finish(const CStream& s) { return s.ConvertToString(); }

// Reads one value into a structure's slot, with the structure's proxy made and pushed first
// when the value needs it.
bool ReadInto(RValue& slot, CStream& s, DsValueForm form, DS_GCProxy*& proxy, int32_t type, void* owner) {
    // The value is read into a temporary first, because whether the proxy is needed is known only
    // once it is there. The scope lives until after the assignment. A value that failed part-way
    // is stored as well.
    RValue temp;
    const bool ok = RValue_ReadFromStream(temp, s, form);
    DsStoreScope scope(proxy, type, owner, Ds_IsGCManaged(temp));
    slot = temp;
    return ok;
}
}  // namespace

// The kind word tells ReadValue which payload follows, so each case here must write just what the
// current form reads for that kind. A change to one side needs the same change in the other.
void RValue_WriteToStream(CStream& s, const RValue& value) {
    const uint32_t kind = value.kind & KIND_MASK;
    switch (kind) {
        case KIND_REAL: s.WriteInt32(KIND_REAL); s.WriteReal(value.real); return;
        case KIND_STRING:
            s.WriteInt32(KIND_STRING);
            if (value.str && value.str->text)
                s.WriteString(value.str->text, value.str->Length());
            else
                s.WriteInt32(0);
            return;
        case KIND_ARRAY: WriteArray(s, value.arr); return;
        case KIND_PTR: s.WriteInt32(KIND_PTR); s.WriteInt64(value.i64); return;
        case KIND_UNDEFINED: s.WriteInt32(KIND_UNDEFINED); return;
        case KIND_INT32: s.WriteInt32(KIND_INT32); s.WriteInt32(value.i32); return;
        case KIND_INT64: s.WriteInt32(KIND_INT64); s.WriteInt64(value.i64); return;
        case KIND_BOOL: s.WriteInt32(KIND_BOOL); s.WriteReal(value.real); return;
        case KIND_REF: s.WriteInt32(KIND_REF); s.WriteInt64(value.i64); return;
        // The stream gets the masked kind, while the message shows the whole kind field with the
        // bits above the mask.
        default:
            s.WriteInt32(static_cast<int32_t>(kind));
            g_ReleaseConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(value.kind));
            return;
    }
}

bool RValue_ReadFromStream(RValue& value, CStream& stream, DsValueForm form) {
    return ReadValue(value, stream, form, 0);
}

// With base 300 the version 303 gives Current, 302 Rows and 301 Plain. Asking for legacy replaces
// the form but not the version check. The form is set only when the result is true.
bool DsText_Open(CStream& stream, const char* text, int32_t base, bool legacy, DsValueForm* form) {
    stream.ConvertFromString(text ? text : "");
    const int32_t version = stream.ReadInt32();
    if (version < base + 1 || version > base + 3) return false;
    if (legacy)
        *form = DsValueForm::Legacy;
    else
        *form = version == base + 3 ? DsValueForm::Current : version == base + 2 ? DsValueForm::Rows : DsValueForm::Plain;
    return true;
}

// Four bytes is the size of a bare kind word, the smallest value there is: with 20 bytes left, 5
// items pass and 6 do not. The count is 64 bits wide so that callers can pass a product without
// overflow.
bool DsText_CountFits(const CStream& stream, int64_t count) {
    return count >= 0 && count <= stream.Remaining() / 4;
}

// ---- Stack and list: a count, then the values --------------------------------------------------

namespace {

// Writes the items in storage order, so ReadCountedItems puts each one back at the same index.
std::string WriteCountedItems(int32_t base, const RValue* items, int32_t count) {
    CStream s;
    s.WriteInt32(base + 3);
    s.WriteInt32(count);
    for (int32_t i = 0; i < count; ++i) RValue_WriteToStream(s, items[i]);
    return Finish(s);
}

// prepare(n) empties the structure and gives room for n values (null when it cannot); stored(n)
// records that the first n are in place, so a text that fails part-way keeps what was read.
template <typename Prepare, typename Stored>
bool ReadCountedItems(const char* text, bool legacy, int32_t base, DS_GCProxy*& proxy, int32_t kind, void* owner,
                      Prepare prepare, Stored stored) {
    CStream s;
    DsValueForm form;
    if (!DsText_Open(s, text, base, legacy, &form)) return false;
    // Up to the call of prepare the structure is untouched, so a text with a wrong version or an
    // impossible count leaves the old content in place.
    const int32_t count = s.ReadInt32();
    if (!DsText_CountFits(s, count)) return false;
    RValue* items = prepare(count);
    // With a count of zero a null block is no failure, as nothing is stored in it.
    if (!items && count > 0) return false;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        ok = ReadInto(items[i], s, form, proxy, kind, owner);
        // Called for a failed item too, because ReadInto has already put the partial value in its
        // slot. If the third of five items fails, the count ends at 3 and the result is false.
        stored(i + 1);
    }
    return ok;
}

}  // namespace

std::string CDS_Stack::WriteToString() const { return WriteCountedItems(STACK_BASE, m_items, m_count); }

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
    return ReadCountedItems(
        text, legacy, STACK_BASE, m_proxy, DS_KIND_STACK, this,
        [this](int32_t n) {
            // The old content goes before room is asked for, so a failed Reserve does not bring it
            // back.
            Clear();
            return Reserve(n) ? m_items : nullptr;
        },
        [this](int32_t n) { m_count = n; });
}

// ---- Queue ----------------------------------------------------------------------------------

std::string CDS_Queue::WriteToString() const {
    // Writes every slot of the storage, not just those from head to tail, so the indices still fit
    // after reading. With capacity 8, head 2 and tail 5 the header is 203, 5, 2, 8 and eight
    // values follow.
    CStream s;
    s.WriteInt32(QUEUE_BASE + 3);
    s.WriteInt32(m_tail);
    s.WriteInt32(m_head);
    s.WriteInt32(m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) RValue_WriteToStream(s, m_items[i]);
    return Finish(s);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
    CStream s;
    DsValueForm form;
    if (!DsText_Open(s, text, QUEUE_BASE, legacy, &form)) return false;
    const int32_t tail = s.ReadInt32();
    const int32_t head = s.ReadInt32();
    const int32_t n = s.ReadInt32();
    // Lets through only 0 <= head <= tail <= n, so the live range lies inside the slots about to
    // be reserved. The queue is cleared only after this.
    if (!DsText_CountFits(s, n) || head < 0 || tail < head || tail > n) return false;
    Clear();
    if (!Reserve(n)) return false;
    bool ok = true;
    for (int32_t i = 0; i < n && ok; ++i) ok = ReadInto(m_items[i], s, form, m_proxy, DS_KIND_QUEUE, this);
    // Set even when a slot failed, so the queue then still has the range the header gave.
    m_head = head;
    m_tail = tail;
    return ok;
}

// ---- List -----------------------------------------------------------------------------------

std::string CDS_List::WriteToString() const { return WriteCountedItems(LIST_BASE, m_items, m_count); }

bool CDS_List::ReadFromString(const char* text, bool legacy) {
    return ReadCountedItems(
        text, legacy, LIST_BASE, m_proxy, DS_KIND_LIST, this,
        [this](int32_t n) {
            Clear();
            return Reserve(n) ? m_items : nullptr;
        },
        [this](int32_t n) { m_count = n; });
}

// ---- Map ------------------------------------------------------------------------------------

std::string CDS_Map::WriteToString() const {
    CStream s;
    s.WriteInt32(MAP_BASE + 3);
    // The count must equal the number of entries ForEach visits, since the reader takes exactly
    // that many pairs, each a key and then its value.
    s.WriteInt32(Size());
    ForEach([&](const DsMapEntry& e) {
        RValue_WriteToStream(s, e.Key());
        RValue_WriteToStream(s, e.value);
    });
    return Finish(s);
}

namespace {
// Lower-case digits are refused: 'A' gives 10 and 'a' gives -1, which ends the field being
// decoded.
int UpperHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// One legacy field from p up to ':' or ',' or the end; p moves to the terminator.
void LegacyField(const char*& p, bool isString, RValue& out) {
    const char* start = p;
    while (*p && *p != ':' && *p != ',') ++p;
    const size_t n = static_cast<size_t>(p - start);
    if (isString) {
        std::string bytes;
        // Two digits make one byte, so "4142" becomes "AB". An odd last digit is dropped, and
        // decoding ends at the first pair that is not hexadecimal.
        for (size_t i = 0; i + 1 < n; i += 2) {
            const int hi = UpperHex(start[i]), lo = UpperHex(start[i + 1]);
            if (hi < 0 || lo < 0) break;
            bytes.push_back(static_cast<char>(hi << 4 | lo));
        }
        RValue_SetString(&out, bytes.c_str(), static_cast<int32_t>(bytes.size()));
    } else {
        // The first pair is the highest byte of the double: the shifts run 56, 48 and so on down
        // to 0. "3FF0000000000000" gives 1.0, and so does "3FF0", because missing digits stay
        // zero. Digits after the sixteenth are ignored.
        uint64_t bits = 0;
        for (size_t i = 0; i + 1 < n && i < 16; i += 2) {
            const int hi = UpperHex(start[i]), lo = UpperHex(start[i + 1]);
            if (hi < 0 || lo < 0) break;
            bits |= static_cast<uint64_t>(hi << 4 | lo) << (56 - 4 * i);
        }
        double d;
        std::memcpy(&d, &bits, 8);
        out = d;
    }
}
}  // namespace

// Clears the map before looking at the text, so here even a refused text leaves the map empty.
// There is no legacy argument, as the text itself shows which layout it has.
bool CDS_Map::ReadFromString(const char* text) {
    Clear();
    if (!text || std::strlen(text) < 2) return false;
    // A ':' as second character marks the older layout, since the stream form has a hexadecimal
    // digit there. An entry is a flag digit, ':', key, ':', value, and ',' parts the entries.
    // "1:41:3FF0000000000000" maps the string "A" to 1.0.
    if (text[1] == ':') {
        const char* p = text;
        while (*p) {
            // Bit 0 says that the key is a string and bit 1 that the value is one; a clear bit
            // means a real.
            const int flags = *p - '0';
            // Each round moves on by at least this one character, so the loop ends whatever the
            // text holds.
            ++p;
            if (*p == ':') ++p;
            RValue key, value;
            LegacyField(p, (flags & 1) != 0, key);
            if (*p == ':') ++p;
            LegacyField(p, (flags & 2) != 0, value);
            InsertUnchecked(key, value);
            while (*p && *p != ',') ++p;
            if (*p == ',') ++p;
        }
        return true;
    }
    CStream s;
    DsValueForm form;
    if (!DsText_Open(s, text, MAP_BASE, false, &form)) return false;
    const int32_t count = s.ReadInt32();
    // An entry is two values. The count is widened before doubling, so a large one cannot wrap
    // round to a small or negative number.
    if (!DsText_CountFits(s, int64_t{count} * 2)) return false;
    for (int32_t i = 0; i < count; ++i) {
        RValue key, value;
        const bool ok = RValue_ReadFromStream(key, s, form) && RValue_ReadFromStream(value, s, form);
        // Added before the failure is reported, so a damaged last entry is kept with whatever was
        // read of it. When the key fails, the value is not read at all.
        Add(key, value);
        if (!ok) return false;
    }
    return true;
}

// ---- Priority -------------------------------------------------------------------------------

std::string CDS_Priority::WriteToString() const {
    CStream s;
    s.WriteInt32(PRIORITY_BASE + 3);
    s.WriteInt32(m_count);
    // All priorities come first and then all values, so two entries are written as p0, p1, v0, v1.
    // The same index in both arrays belongs to one entry.
    for (int32_t i = 0; i < m_count; ++i) RValue_WriteToStream(s, m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) RValue_WriteToStream(s, m_values[i]);
    return Finish(s);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
    CStream s;
    DsValueForm form;
    if (!DsText_Open(s, text, PRIORITY_BASE, legacy, &form)) return false;
    const int32_t count = s.ReadInt32();
    if (!DsText_CountFits(s, int64_t{count} * 2)) return false;
    Clear();
    if (!Reserve(count)) return false;
    // Set before the items are read, so after a failure the count is the header's and not the
    // number of items read.
    m_count = count;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) ok = ReadInto(m_priorities[i], s, form, m_proxy, DS_KIND_PRIORITY, this);
    for (int32_t i = 0; i < count && ok; ++i) ok = ReadInto(m_values[i], s, form, m_proxy, DS_KIND_PRIORITY, this);
    return ok;
}

// ---- Grid -----------------------------------------------------------------------------------

std::string CDS_Grid::WriteToString() const {
    CStream s;
    // The cells follow column by column: a grid 2 wide and 3 high is written as (0,0), (0,1),
    // (0,2), (1,0), (1,1), (1,2). The reader has to walk in the same order.
    s.WriteInt32(GRID_BASE + 3);
    s.WriteInt32(m_width);
    s.WriteInt32(m_height);
    // A grid with a side of zero has no cells: no walk over the other side.
    if (m_width > 0 && m_height > 0)
        for (int32_t x = 0; x < m_width; ++x)
            for (int32_t y = 0; y < m_height; ++y)
                if (const RValue* c = Cell(x, y)) RValue_WriteToStream(s, *c);
    return Finish(s);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
    CStream s;
    DsValueForm form;
    if (!DsText_Open(s, text, GRID_BASE, legacy, &form)) return false;
    const int32_t w = s.ReadInt32();
    const int32_t h = s.ReadInt32();
    // A negative side is no grid; a zero side is an empty one (no column walk over the other).
    if (w < 0 || h < 0) return false;
    // Multiplied in 64 bits, as two sides of 65536 already pass the 32-bit range.
    const int64_t cells = int64_t{w} * h;
    if (!DsText_CountFits(s, cells)) return false;
    // The first step that changes the grid; a header refused above leaves it as it was.
    if (!Alloc(w, h)) return false;
    if (cells == 0) return true;
    bool ok = true;
    for (int32_t x = 0; x < m_width && ok; ++x)
        for (int32_t y = 0; y < m_height && ok; ++y) ok = ReadInto(*Cell(x, y), s, form, m_proxy, DS_KIND_GRID, this);
    return ok;
}
