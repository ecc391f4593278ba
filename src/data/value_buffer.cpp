/*
 * Turns values into bytes and back with one recursion in each direction: a 32-bit kind word, then
 * a payload whose form depends on the kind, where an array's payload is a count and its elements
 * in this same form. The writer carries the chain of arrays it is inside, so that a cycle ends.
 * The reader carries a depth and checks the count against the bytes left before it creates an
 * array. Both switches pair the same kinds with the same payload types, so a change to one case
 * needs its match in the other.
 */
#include "data/value_buffer.h"

#include <vector>

#include "runtime/array.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

// Limits the recursion, since the depth comes from the data: arrays at depth 0 to 255 are read,
// one at depth 256 makes the whole read fail.
constexpr int kMaxNesting = 256;

void WriteKind(IBuffer* buffer, uint32_t kind) {
    RValue v(static_cast<int64_t>(kind));
    buffer->Write(eBuffer_U32, &v);
}

void WriteValue(const RValue* value, IBuffer* buffer, std::vector<const RefDynamicArrayOfRValue*>& path) {
    const uint32_t kind = value->Kind();
    // Only arrays still open above this one count as repeats. With b held twice by a, b is written
    // twice in full; with a held by itself, the inner a becomes a lone undefined kind word.
    if (kind == KIND_ARRAY && value->arr) {
        for (const RefDynamicArrayOfRValue* open : path) {
            if (open == value->arr) {
                WriteKind(buffer, KIND_UNDEFINED);
                return;
            }
        }
    }
    WriteKind(buffer, kind);
    switch (kind) {
        case KIND_REAL:
        case KIND_BOOL: {
            // A bool keeps its payload in the real field too, so only the kind word tells the two
            // apart.
            RValue v(value->real);
            buffer->Write(eBuffer_F64, &v);
            break;
        }
        case KIND_STRING: {
            const char* text = value->AsCString();
            buffer->WriteString(text);  // no text: the one-byte text 0x04
            break;
        }
        case KIND_ARRAY: {
            RefDynamicArrayOfRValue* array = value->arr;
            const int32_t n = array ? array->Length() : 0;
            RValue count(static_cast<double>(n));
            buffer->Write(eBuffer_S32, &count);
            // Pushed before the elements, so they see this array as open, and popped after them,
            // so a sibling may hold it again.
            path.push_back(array);
            for (int32_t i = 0; i < n; ++i) WriteValue(array->At(i), buffer, path);
            path.pop_back();
            break;
        }
        case KIND_PTR:
        case KIND_INT64:
        case KIND_REF: {
            RValue v(value->i64);
            buffer->Write(eBuffer_U64, &v);
            break;
        }
        case KIND_INT32: {
            RValue v(static_cast<double>(value->i32));
            buffer->Write(eBuffer_S32, &v);
            break;
        }
        default: break;
    }
}

bool ReadTyped(IBuffer* buffer, int32_t type, RValue* out) { return buffer->Read(type, out) == 0; }

bool ReadValue(RValue* out, IBuffer* buffer, int depth) {
    RValue_SetUndefined(out);
    RValue word;
    if (!ReadTyped(buffer, eBuffer_S32, &word)) return false;
    const uint32_t kind = static_cast<uint32_t>(RValue_ToInt32(&word));
    switch (kind) {
        case KIND_REAL:
        case KIND_BOOL: {
            RValue v;
            if (!ReadTyped(buffer, eBuffer_F64, &v)) return false;
            // The kind is set only after the payload has arrived; on a failed read out stays
            // undefined.
            out->real = v.real;
            out->kind = kind;
            return true;
        }
        case KIND_STRING: {
            char* text = buffer->ReadString();
            if (!text) return false;
            RValue_SetString(out, text);
            MemFree(text);
            return true;
        }
        case KIND_ARRAY: {
            if (depth >= kMaxNesting) return false;
            RValue count;
            if (!ReadTyped(buffer, eBuffer_S32, &count)) return false;
            const int64_t n = RValue_ToInt64(&count);
            // Every element takes at least its kind word.
            const int64_t left = static_cast<int64_t>(buffer->m_size) - buffer->m_position;
            // With 40 bytes left, 10 elements pass and 11 (44 bytes) fail. The count is 64-bit
            // here, so the product cannot overflow.
            if (n < 0 || n * 4 > left) return false;
            RefDynamicArrayOfRValue* array = Array_Create(out, static_cast<int32_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                if (!ReadValue(array->At(i), buffer, depth + 1)) return false;
            }
            return true;
        }
        case KIND_PTR:
        case KIND_INT64:
        case KIND_REF: {
            RValue v;
            if (!ReadTyped(buffer, eBuffer_U64, &v)) return false;
            out->i64 = v.i64;
            out->kind = kind;
            return true;
        }
        case KIND_INT32: {
            RValue v;
            if (!ReadTyped(buffer, eBuffer_S32, &v)) return false;
            out->i32 = v.i32;
            out->kind = KIND_INT32;
            return true;
        }
        default:
            out->bits = 0;
            out->kind = kind & KIND_MASK;
            // Kinds that would carry a reference have no payload here: keep them undefined.
            if (RValue_KindNeedsRelease(out->kind) || out->kind > KIND_REF) out->kind = KIND_UNDEFINED;
            return true;
    }
}

}  // namespace

void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer) {
    if (!value || !buffer) return;
    std::vector<const RefDynamicArrayOfRValue*> path;
    WriteValue(value, buffer, path);
}

bool RValue_ReadFromBuffer(RValue* out, IBuffer* buffer) {
    if (!out || !buffer) return false;
    return ReadValue(out, buffer, 0);
}
