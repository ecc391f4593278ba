// What the six data structures share: the comparison tolerance, the nested-structure marks
// on stored values, the collector proxy through which the collector sees held values, the
// lock that guards maps and lists against worker threads, and the key hashes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/frame.h"
#include "runtime/object.h"
#include "runtime/value.h"

class CNamedMutex;

// Data-structure kinds, as ds_exists, the proxies and the pool statistics number them.
enum DsKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

// Marks in the high bits of a stored value's kind word: the value is the index of a map
// (or list) that the holding map or list owns and destroys with itself. The map mark wins
// when both are set. The kind proper is the low 24 bits.
constexpr uint32_t KIND_MARK_MAP = 0x80000000u;
constexpr uint32_t KIND_MARK_LIST = 0x40000000u;
constexpr uint32_t KIND_MARKS = KIND_MARK_MAP | KIND_MARK_LIST;

// The tolerance of every data-structure comparison (1e-08 at start).
extern double g_DsPrecision;
// Stores |x| as the tolerance and returns it.
double DsPrecision_Set(double x);

// Set at start; zsc_release_mode(true) clears it. While set, the grid searches warn about
// mixes of strings and numbers.
extern bool g_DsChecksEnabled;

// Values of these kinds are seen by the collector only through a structure's proxy.
inline bool Ds_IsGCManaged(const RValue& v) {
    const uint32_t k = v.kind & KIND_MASK;
    return k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR;
}

// Comparison of two stored values under the tolerance (marks ignored, no array report).
inline int32_t Ds_Compare(const RValue* a, const RValue* b) { return RValue_Compare(a, b, g_DsPrecision, false); }

// The structure index a marked value names (its marks ignored); -1 for a value that is not
// a number.
int32_t Ds_MarkedIndex(const RValue& value);

// Grows a value array from `have` to `want` slots; the new slots are zero-filled (they read as the
// real 0). False, the array as it was, when the memory cannot be had.
bool Ds_GrowValues(RValue*& items, int32_t have, int32_t want);

// A copy of a stored value for a script: reference handling as for any copy, the whole top
// byte of the kind word (the marks) cleared.
void Ds_CopyOut(RValue& result, const RValue& stored);
// Stores a copy of source into the slot (the slot's old value released first). The slot
// may hold anything, including an unset or zero-filled value.
inline void Ds_Store(RValue& slot, const RValue& source) {
    if (&slot == &source) return;
    slot = source;
}
// Hands a value over: the destination takes the source's reference, the source becomes
// the given plain value (no reference counting on either side).
inline void Ds_MoveOut(RValue& destination, RValue& source) {
    RValue_SetUndefined(&destination);
    destination.bits = source.bits;
    destination.flags = source.flags;
    destination.kind = source.kind;
    source.bits = 0;
    source.flags = 0;
    source.kind = KIND_REAL;
}

// The collector-visible stand-in for one structure: pinned while the structure holds it,
// it queues every value the structure holds when the collector marks it.
struct DS_GCProxy : VXObjectBase {
    int32_t dsType;   // DsKind, -1 once the structure has let go
    void* structure;  // the structure it speaks for

    DS_GCProxy(int32_t type, void* owner);
    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
};

// Makes the structure's proxy when it has none; returns it.
DS_GCProxy* DsProxy_Ensure(DS_GCProxy*& proxy, int32_t type, void* owner);
// The structure lets go of its proxy (ds type -1, unpinned, forgotten); the collector frees it.
void DsProxy_LetGo(DS_GCProxy*& proxy);

// A store into a structure: makes the proxy first when `managed` and there is none, and keeps
// the proxy (if any) on the collector's context stack for the scope's lifetime. A store of plain
// values into a structure without a proxy (what other threads make: event maps) leaves the stack
// alone: the stack is the main thread's, and putting back a count read before the store would
// undo the main thread's own pushes and pops made meanwhile.
class DsStoreScope {
public:
    DsStoreScope(DS_GCProxy*& proxy, int32_t type, void* owner, bool managed) {
        if (managed) DsProxy_Ensure(proxy, type, owner);
        if (proxy) {
            m_saved = g_ContextStack.count;
            ContextStack_Push(proxy);
        }
    }
    ~DsStoreScope() {
        if (m_saved >= 0) g_ContextStack.count = m_saved;
    }
    DsStoreScope(const DsStoreScope&) = delete;
    DsStoreScope& operator=(const DsStoreScope&) = delete;

private:
    int32_t m_saved = -1;  // the count to put back, when the scope pushed
};

// ---- The lock -------------------------------------------------------------------------------

// The recursive lock "DsMutex" over the map and list pools and the contents of maps. It is
// made before main runs, so no thread can see it half made.
CNamedMutex& DsMutex_Get();
class DsMutexLock {
public:
    DsMutexLock();
    ~DsMutexLock();
    DsMutexLock(const DsMutexLock&) = delete;
    DsMutexLock& operator=(const DsMutexLock&) = delete;
};

// ---- Hashes ---------------------------------------------------------------------------------

// The engine CRC-32 (CRC32_Buffer's values), computed eight bytes at a time.
uint32_t Ds_Crc32(const void* data, size_t length);
// The same over a NUL-terminated text whose terminator lies at most length bytes in (the CRC
// of the bytes before the first NUL).
uint32_t Ds_Crc32Text(const char* text, size_t length);
// The key hash of maps: the engine CRC over the double (numbers), the text (strings) or the
// payload (pointer kinds); 0 for undefined and unset.
uint32_t RValue_Hash(const RValue* value);
// The pointer-key hash of the runtime's pointer maps: bits 8..39 of the pointer, plus one.
inline uint32_t PtrMap_Hash(const void* key) {
    return static_cast<uint32_t>((reinterpret_cast<uint64_t>(key) >> 8) + 1);
}
inline bool PtrMap_KeyEquals(const void* stored, const void* given) { return stored == given; }
