// The process-wide table of binary buffers, addressed by small integer indexes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/buffer.h"
#include "runtime/convert.h"

// Reserves the lowest empty slot (the table grows to 32, then doubles); under "Buffer_Alloc".
int32_t Buffer_AllocSlot();
// Stores a buffer in a reserved slot.
void Buffer_SetSlot(int32_t index, IBuffer* buffer);
// Makes a buffer of the type in a new slot; -1 (reported) for an unknown type or memory that
// cannot be had.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A new buffer over bytes: a fast type copies them, other types adopt the block (freed with
// std::free when owns is set). The used size is size.
int32_t Buffer_CreateFromMemory(void* bytes, int32_t size, bool owns, int32_t type, int32_t alignment);
// The table's slots as lookups read them; only the table's own routines change them.
struct BufferSlots {
    IBuffer** slots = nullptr;
    uint32_t count = 0;
};
extern BufferSlots g_BufferSlots;

// The buffer of a valid index, else null (no message). A slot holds null when empty and the
// address 1 while reserved.
inline IBuffer* Buffer_Get(int32_t index) {
    if (static_cast<uint32_t>(index) >= g_BufferSlots.count) return nullptr;
    IBuffer* b = g_BufferSlots.slots[static_cast<uint32_t>(index)];
    return reinterpret_cast<uintptr_t>(b) > 1 ? b : nullptr;
}
// "Illegal Buffer Index %d".
void Buffer_ReportIllegalIndex(int32_t index);
// The buffer of a valid index, else null after "Illegal Buffer Index %d".
[[gnu::always_inline]] inline IBuffer* Buffer_GetReported(int32_t index) {
    IBuffer* b = Buffer_Get(index);
    if (!b) [[unlikely]]
        Buffer_ReportIllegalIndex(index);
    return b;
}
// The buffer a built-in's first argument names, as Buffer_GetReported.
[[gnu::always_inline]] inline IBuffer* Buffer_FromArgument(RValue* argv, int argc) {
    return Buffer_GetReported(Arg_GetInt32(Arg_OrUndefined(argv, argc, 0), 0));
}
void Buffer_Free(int32_t index);
void Buffer_FreeAll();
// "Illegal Buffer Index %d" and -1 for a bad index.
int32_t Buffer_Write(int32_t index, int32_t type, RValue* value);
int32_t Buffer_WriteBytes(int32_t index, const uint8_t* bytes, int32_t count);
// Number of buffers; the highest used index and the capacity through the pointers.
int32_t Buffer_Count(int32_t* highestIndex, int32_t* capacity);
