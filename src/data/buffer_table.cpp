/*
 * Keeps buffers in one growing vector and hands out their positions as indexes. A buffer is built
 * first, then a slot is reserved and the pointer stored in it, so a failed allocation takes no
 * slot. Lookups go through g_BufferSlots, which mirrors the vector's storage and is refreshed when
 * the vector grows. Reserving and storing each take the same named lock, while counting and
 * freeing all buffers do not.
 */
#include "data/buffer_table.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/error.h"
#include "runtime/named_mutex.h"

namespace {

// A slot is empty (null), reserved (this marker) or holds a buffer.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(uintptr_t{1});

std::vector<IBuffer*>& Table() {
    static std::vector<IBuffer*> table;
    return table;
}

CNamedMutex& AllocLock() {
    static CNamedMutex* lock = new CNamedMutex("Buffer_Alloc");  // never destroyed: threads outlive exit handlers
    return *lock;
}

}  // namespace

BufferSlots g_BufferSlots;

int32_t Buffer_AllocSlot() {
    CNamedMutexLock hold(AllocLock());
    std::vector<IBuffer*>& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i]) {
            // The lock is released before the caller stores its buffer, so the marker keeps
            // another caller from being given the same slot in between.
            table[i] = kReserved;
            return static_cast<int32_t>(i);
        }
    }
    const size_t first = table.size();
    // Reached only when no slot is empty: a full table of 32 becomes 64 and index 32 is returned.
    table.resize(first == 0 ? 32 : first * 2, nullptr);
    // Resizing can move the storage, so the mirror must be renewed or Buffer_Get would read the
    // old block.
    g_BufferSlots.slots = table.data();
    g_BufferSlots.count = static_cast<uint32_t>(table.size());
    table[first] = kReserved;
    return static_cast<int32_t>(first);
}

void Buffer_SetSlot(int32_t index, IBuffer* buffer) {
    CNamedMutexLock hold(AllocLock());
    std::vector<IBuffer*>& table = Table();
    // An index outside the table is ignored, and the buffer passed in is neither stored nor
    // deleted.
    if (index >= 0 && static_cast<size_t>(index) < table.size()) table[static_cast<size_t>(index)] = buffer;
}

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
    IBuffer* buffer = nullptr;
    switch (type) {
        case eBuffer_Fixed:
        case eBuffer_Grow:
        case eBuffer_Wrap:
        case eBuffer_VBuffer: buffer = new Buffer_Standard(size, type, alignment); break;
        case eBuffer_Fast: buffer = new Buffer_Fast(size, alignment); break;
        default:
            Runtime_ReportError(
                "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                "buffer_vbuffer");
            return -1;
    }
    // The constructor signals failed memory by leaving m_pMemory null, so the object is dropped
    // before it can reach the table.
    if (!buffer->m_pMemory) {
        delete buffer;
        Runtime_ReportError("Out of memory: a buffer of %d bytes could not be allocated", size);
        return -1;
    }
    const int32_t index = Buffer_AllocSlot();
    Buffer_SetSlot(index, buffer);
    return index;
}

int32_t Buffer_CreateFromMemory(void* bytes, int32_t size, bool owns, int32_t type, int32_t alignment) {
    IBuffer* buffer;
    if (type == eBuffer_Fast) {
        buffer = new Buffer_Fast(size, alignment);
        if (!buffer->m_pMemory) {
            delete buffer;
            // Unlike Buffer_Create, this failure is not reported through Runtime_ReportError; the
            // caller sees only -1.
            return -1;
        }
        buffer->WriteArray(eBuffer_U8, static_cast<const uint8_t*>(bytes), size);
    } else {
        buffer = new Buffer_Standard(bytes, size, type, alignment, owns);
    }
    // The block arrives already filled, so all of it counts as used.
    buffer->m_usedSize = buffer->m_size;
    const int32_t index = Buffer_AllocSlot();
    Buffer_SetSlot(index, buffer);
    return index;
}

void Buffer_Free(int32_t index) {
    IBuffer* b = Buffer_Get(index);
    if (!b) return;
    delete b;
    Buffer_SetSlot(index, nullptr);
}

void Buffer_FreeAll() {
    std::vector<IBuffer*>& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        // The marker is not a real object and must not be deleted. Slots become null but the table
        // keeps its size, so indexes start again from 0.
        if (table[i] && table[i] != kReserved) delete table[i];
        table[i] = nullptr;
    }
}

void Buffer_ReportIllegalIndex(int32_t index) {
    Runtime_ReportError("Illegal Buffer Index %d", index);
}

int32_t Buffer_Write(int32_t index, int32_t type, RValue* value) {
    IBuffer* b = Buffer_GetReported(index);
    return b ? Buffer_WriteValue(b, type, value) : -1;
}

int32_t Buffer_WriteBytes(int32_t index, const uint8_t* bytes, int32_t count) {
    IBuffer* b = Buffer_GetReported(index);
    return b ? b->WriteArray(eBuffer_U8, bytes, count) : -1;
}

int32_t Buffer_Count(int32_t* highestIndex, int32_t* capacity) {
    std::vector<IBuffer*>& table = Table();
    int32_t count = 0;
    int32_t highest = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        // Reserved slots are not counted. Buffers at 0 and 3 in a table of 32 give a count of 2,
        // highest 3 and capacity 32; with no buffers highest is -1.
        if (table[i] && table[i] != kReserved) {
            ++count;
            highest = static_cast<int32_t>(i);
        }
    }
    if (highestIndex) *highestIndex = highest;
    if (capacity) *capacity = static_cast<int32_t>(table.size());
    return count;
}
