/*
 * Holds the shared ground of the data structures: growing value arrays, copying values out without
 * their ownership marks, the collector proxies, the global lock and the key hashes. A structure
 * that holds collector-managed values owns a proxy, which is pinned as a root and passes marking
 * on to the structure until it is let go. The lock is one recursive named mutex, taken through
 * DsMutexLock. RValue_Hash turns a key into 32 bits, using the CRC functions for everything but
 * undefined and unset values.
 */
#include "data/ds_common.h"

#include <cmath>
#include <cstring>

#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "runtime/crc32.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/named_mutex.h"
#include "runtime/registry.h"
#include "runtime/shared_string.h"

// want must not be below have, or the size of the cleared tail would wrap. The array may move, so
// pointers into it are stale after success.
bool Ds_GrowValues(RValue*& items, int32_t have, int32_t want) {
    void* grown = MM_ReAlloc(items, static_cast<size_t>(want) * sizeof(RValue));
    if (!grown) return false;
    items = static_cast<RValue*>(grown);
    std::memset(static_cast<void*>(items + have), 0, static_cast<size_t>(want - have) * sizeof(RValue));
    return true;
}

double g_DsPrecision = 1e-08;
bool g_DsChecksEnabled = true;

double DsPrecision_Set(double x) {
    g_DsPrecision = std::fabs(x);
    return g_DsPrecision;
}

void Ds_CopyOut(RValue& result, const RValue& stored) {
    // Copying a value onto itself needs no reference work, only the marks removed.
    if (&result == &stored) {
        result.kind &= KIND_MASK;
        return;
    }
    // The reference rules look at the low bits of the kind only, so the marks ride along in
    // the copy and are cleared afterwards.
    result = stored;
    result.kind &= KIND_MASK;
}

int32_t Ds_MarkedIndex(const RValue& value) {
    // Works on an unmarked copy, so that the conversion sees a bare kind and the stored value
    // keeps its marks.
    RValue plain;
    plain.bits = value.bits;
    plain.flags = 0;
    plain.kind = value.kind & KIND_MASK;
    switch (plain.kind) {
        case KIND_REAL:
        case KIND_BOOL:
        case KIND_INT32:
        case KIND_INT64:
            return RValue_ToInt32(&plain);
        default:
            return -1;
    }
}

// ---- Proxy ----------------------------------------------------------------------------------

DS_GCProxy::DS_GCProxy(int32_t type, void* owner) : VXObjectBase(0, KIND_UNSET), dsType(type), structure(owner) {
    Register();
    objectKind = OBJECT_KIND_CONTAINER;
    // As a root the proxy survives collections although no script value refers to it.
    GCRoots_Add(this);
}

bool DS_GCProxy::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    // When the base class returns false, the held values are not queued from here.
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    if (!structure) return true;
    switch (dsType) {
        case DS_KIND_MAP: static_cast<CDS_Map*>(structure)->QueueHeld(); break;
        case DS_KIND_LIST: static_cast<CDS_List*>(structure)->QueueHeld(); break;
        case DS_KIND_STACK: static_cast<CDS_Stack*>(structure)->QueueHeld(); break;
        case DS_KIND_QUEUE: static_cast<CDS_Queue*>(structure)->QueueHeld(); break;
        case DS_KIND_GRID: static_cast<CDS_Grid*>(structure)->QueueHeld(); break;
        case DS_KIND_PRIORITY: static_cast<CDS_Priority*>(structure)->QueueHeld(); break;
        default: break;
    }
    return true;
}

DS_GCProxy* DsProxy_Ensure(DS_GCProxy*& proxy, int32_t type, void* owner) {
    if (!proxy) proxy = new DS_GCProxy(type, owner);
    return proxy;
}

void DsProxy_LetGo(DS_GCProxy*& proxy) {
    if (!proxy) return;
    // The proxy may outlive its structure until the collector frees it. Cutting the back pointer
    // keeps a later MarkAndQueue from following it into a destroyed owner.
    proxy->dsType = -1;
    proxy->structure = nullptr;
    GCRoots_Remove(proxy);
    proxy = nullptr;
}

// ---- Lock -----------------------------------------------------------------------------------

namespace {
// Made during static initialisation, before any thread exists.
CNamedMutex& MutexInstance() {
    // Allocated and never deleted, so the lock still works for destructors that run at program
    // exit.
    static CNamedMutex* mutex = new CNamedMutex("DsMutex");
    return *mutex;
}
// Exists only for its initialiser, which forces the mutex to be made during static initialisation
// instead of at the first lock.
[[maybe_unused]] CNamedMutex& s_madeAtStart = MutexInstance();
}  // namespace

CNamedMutex& DsMutex_Get() { return MutexInstance(); }
DsMutexLock::DsMutexLock() { MutexInstance().Lock(); }
DsMutexLock::~DsMutexLock() { MutexInstance().Unlock(); }

// ---- Hash -----------------------------------------------------------------------------------

namespace {
// The engine CRC eight bytes at a time: table k holds the CRC of a byte followed by k zero bytes.
struct SliceTables {
    uint32_t t[8][256];
    constexpr SliceTables() : t{} {
        for (int i = 0; i < 256; ++i) t[0][i] = g_CRC32TableValue(i);
        // Each table extends the one before by one more zero byte, which is what lets eight
        // lookups be combined with XOR in a single step.
        for (int k = 1; k < 8; ++k)
            for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
    static constexpr uint32_t g_CRC32TableValue(int n) {
        uint32_t c = static_cast<uint32_t>(n);
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        return c;
    }
};
// Filled at compile time, so hashing works even from other files' static initialisers.
constinit const SliceTables s_slices{};

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

uint32_t Ds_Crc32Text(const char* text, size_t length) {
    // Eight bytes at a time while no word holds a NUL; from a word with a NUL, byte by byte up
    // to it. length bounds the reads (the text's terminator is at length or earlier).
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const auto& t = s_slices.t;
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        // Nonzero exactly when one of the eight bytes is zero: a 0x00 byte borrows to 0xFF and
        // keeps its top bit through the mask, while a word of all 0x41 bytes gives 0.
        if ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) break;  // a zero byte
        // The running CRC folds into the first four bytes only. Taking them from the low half
        // relies on a little-endian host.
        const uint32_t one = static_cast<uint32_t>(word) ^ crc;
        const uint32_t two = static_cast<uint32_t>(word >> 32);
        crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
              t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
        p += 8;
        length -= 8;
    }
    while (*p) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    // Returned without the final inversion of the usual CRC-32, so an empty text gives 0xFFFFFFFF,
    // the same as RValue_Hash gives a string without text.
    return crc;
}

uint32_t Ds_Crc32(const void* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    const auto& t = s_slices.t;
    while (length >= 8) {
        const uint32_t one = Load32(p) ^ crc;
        const uint32_t two = Load32(p + 4);
        crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
              t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
        p += 8;
        length -= 8;
    }
    while (length--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

uint32_t RValue_Hash(const RValue* value) {
    switch (value->kind & KIND_MASK) {
        case KIND_REAL:
            // Hashes the exact bits, so two reals that are equal only within the tolerance usually
            // land on different hashes.
            return Ds_Crc32(&value->real, 8);
        case KIND_STRING: {
            const SharedString* s = value->str;
            if (!s || !s->text) return 0xFFFFFFFFu;
            // Other threads may ask too: each stores the same value.
            uint32_t hash = __atomic_load_n(&s->textHash, __ATOMIC_RELAXED);
            // Zero stands for "not computed yet"; a text whose CRC really is 0 is merely hashed
            // again on each call.
            if (hash == 0) {
                hash = Ds_Crc32Text(s->text, static_cast<size_t>(s->Length()));
                __atomic_store_n(&s->textHash, hash, __ATOMIC_RELAXED);
            }
            return hash;
        }
        case KIND_ARRAY:
        case KIND_PTR:
        case KIND_VEC3:
        case KIND_OBJECT:
        case KIND_VEC4:
        case KIND_VEC44:
        case KIND_ACCESSOR:
            // These kinds hash by their payload word, not by contents: two separate arrays with
            // equal elements hash as different keys.
            return Ds_Crc32(&value->bits, 8);
        case KIND_UNDEFINED:
        case KIND_UNSET:
            return 0;
        case KIND_NULL: {
            // Null hashes like the real 0.
            const double zero = 0.0;
            return Ds_Crc32(&zero, 8);
        }
        default: {
            RValue plain;
            plain.bits = value->bits;
            plain.flags = value->flags;
            plain.kind = value->kind & KIND_MASK;
            // Other kinds, such as integers and booleans, are hashed as doubles, so the int32 5
            // and the real 5.0 get the same hash.
            const double d = RValue_ToReal(&plain);
            return Ds_Crc32(&d, 8);
        }
    }
}
