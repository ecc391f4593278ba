// The collector's marking-and-sweeping step, the per-frame driver that chooses which
// generation to collect, and the "GC Thread" that clears and deletes swept objects.
#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/registry.h"
#include "runtime/shared_string.h"
#include "runtime/thread.h"
#include "runtime/timing.h"
#include "runtime/value.h"
#include "runtime/variables.h"
#include "runtime/services.h"

int64_t g_GCTimeBudget = 100;
float g_GCWorkTarget = 0.0f;
int32_t g_GCPreviousLiveCount = -1;

bool g_GCAutoCollect = true;
bool g_GCCollectRequested = false;
int32_t g_GCNextGeneration = 0;
int32_t g_GCCollectionCount = 0;
int32_t g_GCLastCollectedGeneration = 0;
bool g_GCStepFinished = false;
bool g_GCUseThread = true;
bool g_GCUseThreadRequested = true;
std::atomic<int64_t> g_GCCollectionTime{0};

namespace {

// Decision constants of the driver.
constexpr int32_t kFewMarked = 200;
constexpr int64_t kShortTime = 500;
constexpr float kSurvivalGrowthLimit = 2.0f;
constexpr float kFreedRatioLimit = 4.0f;
constexpr float kRatioChangeLimit = 0.5f;
constexpr float kSurvivalGrowth = 1.1f;
constexpr float kTimeRatio = 2.0f;

std::atomic<float> s_targetFps{60.0f};
bool s_headless = false;
bool s_freeingInSweep = false;

// Mark bitmap: one bit per registry slot.
uint32_t* s_bits = nullptr;
int32_t s_bitWords = 0;

// Step clock: start and deadline of the current step.
int64_t s_stepStart = 0;
int64_t s_deadline = 0;

// Extra roots of the current step (rebuilt every step).
VXObjectBase* s_rootList[3] = {};

// ---- Thread hand-over ----
// Two batches: the sweep fills one while the thread may still be freeing the other, so that a
// busy or descheduled thread never holds up a sweep; the filled batch is handed over as soon as
// the thread is free.
VXObjectBase** s_batch = nullptr;  // being filled by the sweeps (main thread)
int32_t s_batchCount = 0;
int32_t s_batchCapacity = 0;
VXObjectBase** s_handed = nullptr;  // handed to the thread
int32_t s_handedCapacity = 0;
int32_t s_handedCount = 0;
std::atomic<uint32_t> s_batchesPosted{0};
std::atomic<uint32_t> s_batchesDone{0};
DeferredFreeList* s_deferred = nullptr;
// Per-kind chains of cleared pooled objects: the thread pushes to the front.
VXObjectBase* s_deferredFirst[OBJECT_KIND_COUNT] = {};
VXObjectBase* s_deferredLast[OBJECT_KIND_COUNT] = {};
int32_t s_deferredCount[OBJECT_KIND_COUNT] = {};
ThreadRecord* s_thread = nullptr;

DeferredFreeList& Deferred() {
    if (!s_deferred) s_deferred = new DeferredFreeList();
    return *s_deferred;
}

inline bool PooledKind(int32_t kind) {
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

inline bool BitSet(int32_t slot) { return (s_bits[slot >> 5] >> (slot & 31)) & 1u; }

bool BatchPending() { return s_batchesDone.load(std::memory_order_acquire) < s_batchesPosted.load(std::memory_order_acquire); }

// The thread's paced sleep, cut short when a batch is pending or a waiter wakes it. Nothing the
// main thread does takes a lock the thread may hold: a thread descheduled while holding one
// would stall the frame.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void ThreadSleep(int64_t micros) {
    const int64_t end = Timer_GetMicros() + micros;
    for (;;) {
        const uint32_t posted = s_batchesPosted.load(std::memory_order_acquire);
        if (s_batchesDone.load(std::memory_order_acquire) < posted) return;
        const int64_t left = end - Timer_GetMicros();
        if (left <= 0) return;
        // Returns at once when a post lands between the load above and the wait.
        Platform_WordWait(&s_batchesPosted, posted, left);
    }
}

void PushBatch(VXObjectBase* object) {
    if (s_batchCount >= s_batchCapacity) {
        s_batchCapacity = s_batchCapacity > 0 ? s_batchCapacity * 2 : 1;
        s_batch = static_cast<VXObjectBase**>(MM_ReAlloc(s_batch, sizeof(VXObjectBase*) * static_cast<size_t>(s_batchCapacity)));
    }
    s_batch[s_batchCount++] = object;
}

// Without a running thread the batch is processed here, exactly as the thread would.
void ProcessBatch();

// The thread must be free (no batch pending). The post makes no system call: the thread takes
// the batch at its next paced wake (a syscall inside the frame's pause is where a preemption
// the scheduler has been holding back lands); only a waiter wakes it early.
void PostBatch() {
    std::swap(s_batch, s_handed);
    std::swap(s_batchCapacity, s_handedCapacity);
    s_handedCount = s_batchCount;
    s_batchCount = 0;
    s_batchesPosted.fetch_add(1, std::memory_order_release);
    if (!GC_ThreadRunning()) ProcessBatch();
}

// Strings and arrays held in an object's slots are released here, on the main thread, before
// the object is handed over; the thread then only frees the slot storage.
void ReleaseSlotReferences(VXObjectBase* object) {
    if (!object->slots) return;
    for (uint32_t i = 0; i < object->slotCapacity; ++i) {
        RValue* v = &object->slots[i];
        const uint32_t kind = v->Kind();
        if (kind == KIND_STRING || kind == KIND_ARRAY) RValue_SetUndefined(v);
    }
}

void ReleaseOnThread(VXObjectBase* object) {
    DeferredFreeList* list = &Deferred();
    const int32_t kind = object->objectKind;
    if (!PooledKind(kind)) {
        object->ReleaseDeferred(false, list);  // clears and deletes
        return;
    }
    object->ReleaseDeferred(false, list);  // clears only
    object->className = nullptr;
    object->prototype = nullptr;
    object->flags = OBJFLAG_EXTENSIBLE;
    object->NoteCollectorState();
    object->poolPrevious = nullptr;
    object->poolNext = s_deferredFirst[kind];
    if (!s_deferredFirst[kind]) s_deferredLast[kind] = object;
    s_deferredFirst[kind] = object;
    ++s_deferredCount[kind];
}

void ProcessBatch() {
    DeferredFreeList& list = Deferred();
    const int32_t ready = list.arraysReady;
    for (int32_t i = 0; i < ready; ++i) {
        if (!list.arrays[i]) {
            g_DebugConsole->Output("NULL array found in free list\n");
            continue;
        }
        delete list.arrays[i];
    }
    for (int32_t i = ready; i < list.arrayCount; ++i) list.arrays[i - ready] = list.arrays[i];
    list.arrayCount -= ready;
    list.arraysReady = 0;
    const int32_t count = s_handedCount;
    for (int32_t i = 0; i < count; ++i) ReleaseOnThread(s_handed[i]);
    s_batchesDone.fetch_add(1, std::memory_order_release);
}

int64_t ThreadMain(ThreadRecord* record) {
    // Freeing is background work: a posted batch must not take the core of the frame that
    // posted it (the sweeps never wait for the thread, see PostBatch).
    Platform_ThreadSetBackground();
    bool first = true;
    int64_t previousStart = 0;
    int64_t sleep = 0;
    bool firstSleep = true;
    while (!Thread_StopRequested(record)) {
        const int64_t now = Timer_GetMicros();
        int64_t deadline = now;
        if (!first) {
            float fps = s_targetFps.load(std::memory_order_relaxed);
            if (!(fps >= 1.0f)) fps = 1.0f;
            const int64_t frame = static_cast<int64_t>(1000000.0f / fps);
            const int64_t elapsed = BatchPending() ? now - previousStart : frame;
            deadline = now + std::min({elapsed, frame, int64_t{40000}});
        }
        if (BatchPending()) ProcessBatch();
        if (!first) {
            const int64_t t = Timer_GetMicros();
            g_GCCollectionTime.store(t - now, std::memory_order_relaxed);
            const int64_t left = deadline - t;
            if (firstSleep) {
                sleep = 0;
                firstSleep = false;
            } else if (static_cast<double>(left) * 0.7 < static_cast<double>(sleep)) {
                sleep = static_cast<int64_t>(static_cast<double>(left) * 0.7);
            } else {
                sleep = sleep + static_cast<int64_t>(static_cast<double>(left - sleep) * 0.02);
            }
            if (sleep < 0) sleep = 0;
            // Never sleep less than a little: the thread must not spin while the game idles.
            ThreadSleep(std::max<int64_t>(sleep, 200));
        } else {
            ThreadSleep(1000);
        }
        first = false;
        previousStart = now;
    }
    // A batch posted just before the stop is still freed.
    if (BatchPending()) ProcessBatch();
    return 0;
}

void WaitAndFlush() {
    GC_WaitForThread();
    GC_FlushDeferredFrees();
}

// The record's remembered set emptied into a fresh table of the same capacity.
void EmptyRemembered(GCGeneration& record) {
    if (!record.remembered) return;
    const uint32_t inSet = OBJFLAG_IN_REMEMBERED_SET0 << record.generationIndex;
    for (auto& entry : *record.remembered) {
        entry.value->flags &= ~inSet;
        entry.value->NoteCollectorState();
    }
    const int32_t capacity = record.remembered->Capacity();
    delete record.remembered;
    record.remembered = new CPtrHashMap<VXObjectBase*>(capacity > 16 ? capacity : 16);
}

void MarkUntil(bool forced, int32_t target, int32_t& processed) {
    const int32_t bitCount = ObjectRegistry().capacity;
    int32_t position = GC_WorkListPosition();
    while (position < GC_WorkListCount()) {
        const GCWorkItem item = GC_WorkListItems()[position];
        if (item.object) {
            if (item.force) g_GCForceMark = true;
            item.object->MarkAndQueue(s_bits, bitCount);
            item.object->flags &= ~OBJFLAG_QUEUED;
        }
        ++position;
        GC_SetWorkListPosition(position);
        ++processed;
        if (!forced && processed >= target && (processed & 31) == 0 && GC_Now() > s_deadline) return;
    }
}

void EndCollection() {
    GC_SetMarkInProgress(false);
    g_GCSweepLow = 0;
    g_GCSweepHigh = 0;
    g_GCStepFinished = true;
}

// The dispose phase: every unmarked object of the collected generations gets its
// "@@Dispose@@" method called once; with freeing on the main thread a struct's callable
// "dispose" member is called here too (and not again when the struct is freed). Objects the
// calls reach, and the disposed objects themselves, are then marked so that they survive this
// collection; the disposed ones keep their "disposed" flag and go in the next one.
std::exception_ptr s_disposeError;

void CallDispose(VXObjectBase* object, const RValue& callee) {
    RValue result;
    try {
        Method_CallIfMethodOnSelf(object, result, callee, 0, nullptr);
    } catch (...) {
        // Passed on once the collection has finished, so that it never stops half way.
        if (!s_disposeError) s_disposeError = std::current_exception();
    }
}

void DisposePhase(int32_t g, const uint32_t* bits) {
    const bool disposeIdKnown = Variable_Find("@@Dispose@@") >= 0;
    const bool structDispose = !g_GCUseThread;
    if (!disposeIdKnown && !structDispose) return;
    ObjectRegistryState& registry = ObjectRegistry();
    VXObjectBase** disposed = nullptr;
    int32_t disposedCount = 0;
    int32_t disposedCapacity = 0;
    auto remember = [&](VXObjectBase* object) {
        if (disposedCount >= disposedCapacity) {
            disposedCapacity = disposedCapacity > 0 ? disposedCapacity * 2 : 8;
            disposed = static_cast<VXObjectBase**>(
                MM_ReAlloc(disposed, sizeof(VXObjectBase*) * static_cast<size_t>(disposedCapacity)));
        }
        disposed[disposedCount++] = object;
    };
    const int32_t low = std::max(g_GCSweepLow, 0);
    for (int32_t s = low; s < g_GCSweepHigh && s < registry.capacity; ++s) {
        if ((bits[s >> 5] >> (s & 31)) & 1u) continue;
        VXObjectBase* object = registry.slots[s];
        if (!object || object->Generation() > g || (object->flags & OBJFLAG_DISPOSED)) continue;
        bool called = false;
        if (disposeIdKnown) {
            RValue* method = object->FindDisposeMethod();
            if (method && method->Kind() != KIND_UNSET) {
                RValue callee = *method;
                CallDispose(object, callee);
                called = true;
            }
        }
        if (structDispose && object->objectKind == OBJECT_KIND_STRUCT && !object->slots) {
            RValue member;
            JS_GetProperty(object, &member, "dispose");
            if (member.Kind() == KIND_OBJECT && JS_IsCallable(&member)) {
                CallDispose(object, member);
                called = true;
            }
        }
        if (called) {
            object->flags |= OBJFLAG_DISPOSED;
            remember(object);
        }
    }
    if (disposedCount > 0) {
        // What the calls stored into marked objects was queued by the barrier: revived objects
        // are marked (and lose their disposed flag) first.
        const int32_t saved = g_GCCollectingGeneration;
        g_GCCollectingGeneration = g;
        int32_t processed = 0;
        MarkUntil(true, 0, processed);
        for (int32_t i = 0; i < disposedCount; ++i) {
            VXObjectBase* object = disposed[i];
            if (object->registrySlot < 0 || object->markStamp == g_GCCycle) {
                disposed[i] = nullptr;
                continue;
            }
            GC_QueueForMark(object, true);
        }
        MarkUntil(true, 0, processed);
        for (int32_t i = 0; i < disposedCount; ++i) {
            if (disposed[i]) disposed[i]->flags |= OBJFLAG_DISPOSED;
        }
        g_GCCollectingGeneration = saved;
    }
    MM_Free(disposed);
}

// The arrays a sweep on the main thread frees at its end (kept for the next sweep's use).
std::vector<VXObjectBase*> s_sweptArrays;

void Sweep(int32_t g, GCGeneration& record, int32_t liveAtStart) {
    ObjectRegistryState& registry = ObjectRegistry();
    record.freed = 0;
    const int32_t low = std::max(g_GCSweepLow, 0);
    const int32_t high = std::min(g_GCSweepHigh, registry.capacity);
    int32_t seen = 0;
    s_freeingInSweep = true;
    for (int32_t s = low; s < high && seen < liveAtStart; ++s) {
        if ((s & 31) == 0 && s + 32 <= high && s_bits[s >> 5] == 0xFFFFFFFFu) {
            seen += 32;
            s += 31;
            continue;
        }
        if (BitSet(s)) {
            ++seen;
            continue;
        }
        VXObjectBase* object = registry.slots[s];
        if (!object) continue;
        ++seen;
        if (object->Generation() > g) continue;
        if (object->registrySlot != s) {
            // A stale entry: the object lives on in the slot it names; only the entry goes.
            g_DebugConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", object->registrySlot, s);
            registry.slots[s] = nullptr;
            --registry.liveCount;
            continue;
        }
        if (object->flags & OBJFLAG_REMEMBERED) {
            for (int32_t k = 0; k <= g; ++k) GC_Generation(k).RemoveRemembered(object);
            for (int32_t k = g + 1; k < GC_GENERATION_COUNT; ++k) GC_Generation(k).RemoveRemembered(object);
            object->flags &= ~(OBJFLAG_REMEMBERED | OBJFLAG_IN_REMEMBERED_SETS);
            object->NoteCollectorState();
        }
        if (g_GCUseThread) {
            object->Detach();
            ReleaseSlotReferences(object);
            ObjectRegistry_Remove(s);
            object->registrySlot = -1;
            PushBatch(object);
        } else if (object->objectKind == OBJECT_KIND_ARRAY) {
            // An array is deleted only once the sweep is over: a dead object in a later slot may
            // still hold it (an array of arrays is made inner first), and its release drops that
            // reference. Its own values go now, while every array they name still stands.
            static_cast<RefDynamicArrayOfRValue*>(object)->SetLength(0);
            s_sweptArrays.push_back(object);
        } else {
            VXObjectBase::Free(object, false);
        }
        ++record.freed;
    }
    for (VXObjectBase* array : s_sweptArrays) VXObjectBase::Free(array, false);
    s_sweptArrays.clear();
    s_freeingInSweep = false;
}

void PromoteAndCompact(int32_t g) {
    int32_t low = 2147483647;
    int32_t high = -1;
    for (int32_t k = 0; k <= g; ++k) {
        GCGeneration& r = GC_Generation(k);
        low = std::min(low, r.lowestSlot);
        high = std::max(high, r.highestSlot);
        r.lowestSlot = 2147483647;
        r.highestSlot = -1;
    }
    ObjectRegistryState& registry = ObjectRegistry();
    if (high >= registry.capacity) high = registry.capacity - 1;
    int32_t next = std::max(low, 0);
    for (int32_t m = std::max(low, 0); m <= high; ++m) {
        VXObjectBase* object = registry.slots[m];
        if (!object) continue;
        if (object->Generation() < g - 1) object->SetGeneration(object->Generation() + 1);
        while (next < m && registry.slots[next]) ++next;
        if (next < m) {
            registry.slots[next] = object;
            registry.slots[m] = nullptr;
            object->registrySlot = next;
            ++next;
        } else {
            next = m + 1;
        }
        GC_Generation(object->Generation()).NoteSlot(object->registrySlot);
    }
    ObjectRegistry_DropFreeSlots();
    registry.scanHint = 0;
}

}  // namespace

// ---- Settings -----------------------------------------------------------------------------------

int64_t GC_Now() { return Timer_GetMicros(); }
void GC_SetTargetFrameRate(float fps) { s_targetFps.store(fps, std::memory_order_relaxed); }
void GC_SetHeadless(bool headless) {
    s_headless = headless;
    g_GCAutoCollect = !headless;
}
bool GC_IsFreeingInSweep() { return s_freeingInSweep; }

// ---- One step -----------------------------------------------------------------------------------

void GC_MarkSweep(int32_t g, int32_t collectionCount, bool forced) {
    if (!g_GCEnabled) {
        g_GCStepFinished = true;
        return;
    }
    // 0. A batch kept back while the thread was busy goes to it now that it is free.
    if (s_batchCount > 0 && !BatchPending()) {
        GC_FlushDeferredFrees();
        PostBatch();
    }
    ObjectRegistryState& registry = ObjectRegistry();
    // 1. Bitmap sized to the registry.
    const int32_t words = (registry.capacity + 31) / 32;
    if (words != s_bitWords) {
        s_bits = static_cast<uint32_t*>(MM_ReAlloc(s_bits, sizeof(uint32_t) * static_cast<size_t>(words)));
        if (g_GCMarkInProgress && words > s_bitWords)
            std::memset(s_bits + s_bitWords, 0, sizeof(uint32_t) * static_cast<size_t>(words - s_bitWords));
    }
    if (!g_GCMarkInProgress) std::memset(s_bits, 0, sizeof(uint32_t) * static_cast<size_t>(words));
    s_bitWords = words;

    // 2. Start or resume.
    GCGeneration* record;
    if (!g_GCMarkInProgress) {
        if (g > 4 || g < 0) return;
        ++g_GCCycle;
        g_GCGenerationBeingMarked = g;
        record = &GC_Generation(g);
        record->time = 0;
        int32_t low = record->lowestSlot;
        int32_t high = record->highestSlot + 1;
        for (int32_t k = 0; k < g; ++k) {
            const GCGeneration& younger = GC_Generation(k);
            if (younger.highestSlot < 0) continue;
            low = std::min(low, younger.lowestSlot);
            high = std::max(high, younger.highestSlot + 1);
        }
        if (high <= low) low = high = 0;
        g_GCSweepLow = low;
        g_GCSweepHigh = high;
        GC_ResetWorkList();
        GC_SetMarkInProgress(true);
        g_GCMarkedCount = 0;
        g_GCCollectingGeneration = g;
        if (record->remembered) {
            for (auto& entry : *record->remembered) {
                VXObjectBase* object = entry.value;
                if (!(object->flags & OBJFLAG_QUEUED) && object->markStamp != g_GCCycle) GC_QueueForMark(object, true);
            }
        }
    } else {
        record = &GC_Generation(g_GCGenerationBeingMarked);
        g = g_GCGenerationBeingMarked;
    }
    s_stepStart = GC_Now();
    s_deadline = s_stepStart + g_GCTimeBudget;
    const int32_t liveAtStart = registry.liveCount;

    // 3. Engine roots of a running room.
    for (VXObjectBase*& root : s_rootList) root = nullptr;
    if (auto roots = Runtime_Services().engineRoots) roots(s_rootList);
    for (VXObjectBase* root : s_rootList) {
        if (root && !(root->flags & OBJFLAG_QUEUED) && root->markStamp != g_GCCycle) GC_QueueForMark(root, true);
    }

    // 4. Work target from the growth of the live count.
    int32_t target = 0;
    const int32_t live = registry.liveCount;
    if (g_GCPreviousLiveCount >= 0) {
        g_GCWorkTarget = static_cast<float>(std::max(0, live - g_GCPreviousLiveCount)) * 3.0f * 0.02f +
                         (1.0f - 0.02f) * g_GCWorkTarget;
        target = static_cast<int32_t>(g_GCWorkTarget);
    }
    g_GCPreviousLiveCount = live;

    // 5. Mark.
    int32_t processed = 0;
    MarkUntil(forced, target, processed);
    if (GC_WorkListPosition() < GC_WorkListCount()) {
        record->time += GC_Now() - s_stepStart;
        return;
    }

    // 6. What the thread has finished comes back; a forced collection, or a switch to freeing
    // here, waits for all of it. A thread still busy keeps its batch: this sweep fills the other.
    if (g_GCUseThread) {
        if (forced || !g_GCUseThreadRequested)
            WaitAndFlush();
        else if (!BatchPending())
            GC_FlushDeferredFrees();
    }
    // 7. Freeing mode for this sweep.
    g_GCUseThread = g_GCUseThreadRequested;
    g_GCCollectingGeneration = GC_NO_GENERATION;

    // 8. Dispose calls.
    DisposePhase(g, s_bits);

    // 9. Sweep.
    Sweep(g, *record, liveAtStart);
    // 10. Hand the batch over (or keep it until the thread is free).
    if (g_GCUseThread) {
        if (s_batchCount == 0)
            g_GCCollectionTime.store(0, std::memory_order_relaxed);
        else if (!BatchPending())
            PostBatch();
    }

    // 11. Remembered sets move up a generation.
    if (g >= 2) {
        for (int32_t k = g - 2; k >= 0; --k) {
            GCGeneration& from = GC_Generation(k);
            if (!from.remembered) continue;
            GCGeneration& to = GC_Generation(k + 1);
            for (auto& entry : *from.remembered) to.AddRemembered(entry.value);
            EmptyRemembered(from);
        }
        // 12. Promotion and compaction.
        PromoteAndCompact(g);
    }

    // 13. Statistics.
    if (record->lastCollection == -1) {
        record->freedBaseline = record->freed;
        record->markedBaseline = g_GCMarkedCount;
    } else if (record->lastCollection + 1 < collectionCount) {
        for (int32_t j = g + 1; j < GC_GENERATION_COUNT; ++j) {
            if (GC_Generation(j).lastCollection > record->lastCollection) {
                record->markedBaseline = g_GCMarkedCount;
                record->survivalRatio =
                    g_GCMarkedCount < 1 ? 4096.0f : static_cast<float>(record->freed) / static_cast<float>(g_GCMarkedCount);
            }
        }
    }
    record->lastCollection = collectionCount;
    record->marked = g_GCMarkedCount;
    record->time += GC_Now() - s_stepStart;

    // 14. Done.
    EndCollection();
    if (s_disposeError) {
        std::exception_ptr error = s_disposeError;
        s_disposeError = nullptr;
        std::rethrow_exception(error);
    }
}

// ---- The driver ---------------------------------------------------------------------------------

namespace {

void ShrinkRemembered(GCGeneration& record) {
    if (!record.remembered) return;
    const int32_t capacity = record.remembered->Capacity();
    const int32_t used = record.remembered->Count();
    if (capacity <= 16 || used * 16 >= capacity) return;
    int32_t wanted = std::max(16, static_cast<int32_t>(static_cast<float>(used) * 1.6666666f));
    int32_t n = 1;
    while (n < wanted) n <<= 1;
    if (n > capacity) return;
    record.remembered->Rehash(n);
}

}  // namespace

void GC_Collect(int32_t n) {
    g_GCStepFinished = false;
    if (!g_GCEnabled) return;
    if (!g_GCAutoCollect && !g_GCCollectRequested) return;
    // Before the game data has made the root set, every object would look unreachable.
    if (!GCRoots_Get()) return;
    const bool forced = g_GCCollectRequested || n >= 0;
    if (forced && g_GCMarkInProgress) {
        // The marking in progress is abandoned: a new collection starts.
        GC_ResetWorkList();
        GC_SetMarkInProgress(false);
        g_GCSweepLow = g_GCSweepHigh = 0;
    }
    int32_t g = g_GCNextGeneration;
    g_GCCollectRequested = false;
    if (!g_GCMarkInProgress) {
        if (n >= 0) {
            g = n;
            g_GCNextGeneration = n;
        }
        for (int32_t i = 0; i < g && i < GC_GENERATION_COUNT; ++i) ShrinkRemembered(GC_Generation(i));
    }
    GC_MarkSweep(g, g_GCCollectionCount, forced);
    if (g_GCMarkInProgress) return;
    g = std::clamp(g, 0, GC_GENERATION_COUNT - 1);
    g_GCLastCollectedGeneration = g;
    GCGeneration& r = GC_Generation(g);

    auto promote = [&]() {
        int32_t next = g + 1;
        if (next > 3) {
            next = 3;
            GC_Generation(3).markedBaseline = GC_Generation(3).marked;
            ++g_GCCollectionCount;
            return;
        }
        g_GCNextGeneration = next;
        ++g_GCCollectionCount;
    };
    if (r.markedBaseline == 0 || (r.marked <= kFewMarked && r.time <= kShortTime)) {
        g_GCNextGeneration = 0;
        ++g_GCCollectionCount;
        return;
    }
    const int32_t d = r.markedBaseline - r.freedBaseline;
    const float q = d <= 0 ? 0.0f : static_cast<float>(r.marked - r.freed) / static_cast<float>(d);
    if (q > kSurvivalGrowthLimit) return promote();
    if (g < 3 && r.marked > 0) {
        const float f = r.survivalRatio;
        if (f == 0.0f) return promote();
        if (f > 0.0f) {
            const float ratio = static_cast<float>(r.freed) / static_cast<float>(r.marked);
            r.survivalRatio = f * kSurvivalGrowth;
            if (ratio < kFreedRatioLimit && ratio / f < kRatioChangeLimit) return promote();
        }
    }
    if (g != 1 && g != 2) {
        g_GCNextGeneration = 0;
    } else {
        const int64_t p = GC_Generation(g - 1).time;
        if (p < 1 || static_cast<float>(r.time) / static_cast<float>(p) <= kTimeRatio)
            g_GCNextGeneration = 0;
        else
            return promote();
    }
    ++g_GCCollectionCount;
}

void GC_CollectAll() {
    if (!g_GCEnabled || s_headless) return;
    const bool saved = g_GCAutoCollect;
    g_GCAutoCollect = true;
    GC_Collect(4);
    if (g_GCUseThread) WaitAndFlush();
    g_GCAutoCollect = saved;
}

// ---- The thread ---------------------------------------------------------------------------------

void GC_StartThread() {
    if (s_thread) return;
    s_thread = new ThreadRecord();
    if (!Thread_Start(s_thread, ThreadMain, nullptr, "GC Thread", 1)) {
        g_DebugConsole->Output("Failed to start the GC Thread: swept objects are freed on the main thread\n");
        delete s_thread;
        s_thread = nullptr;
    }
}

void GC_StopThread() {
    if (!s_thread) return;
    Thread_Stop(s_thread);
    delete s_thread;
    s_thread = nullptr;
    if (BatchPending()) ProcessBatch();
    if (s_batchCount > 0) PostBatch();  // freed here, the thread being gone
    GC_FlushDeferredFrees();
}

bool GC_ThreadRunning() { return s_thread && s_thread->running.load(); }

namespace {

// Wakes the thread if it sleeps on a pending batch, then waits for it.
void WaitForHandedBatch() {
    if (BatchPending()) Platform_WordWake(&s_batchesPosted);
    while (BatchPending()) {
        if (!GC_ThreadRunning()) {
            ProcessBatch();
            break;
        }
        std::this_thread::yield();
    }
}

}  // namespace

void GC_WaitForThread() {
    WaitForHandedBatch();
    if (s_batchCount > 0) {
        PostBatch();
        WaitForHandedBatch();
    }
}

void GC_FlushDeferredFrees() {
    SharedString_ReleaseQueued();
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        if (!s_deferredFirst[kind] || !s_deferredLast[kind]) continue;
        ObjectPool_PrependChain(kind, s_deferredFirst[kind], s_deferredLast[kind], s_deferredCount[kind]);
        s_deferredFirst[kind] = s_deferredLast[kind] = nullptr;
        s_deferredCount[kind] = 0;
    }
    DeferredFreeList& list = Deferred();
    int32_t uncountedCells = 0;  // cells that held strings or arrays come back through the values
    for (int32_t i = list.valueCount - 1; i >= 0; --i) {
        RValue* v = list.values[i];
        switch (v->Kind()) {
            case KIND_ARRAY:
                if (v->arr) v->arr->DropRef();
                break;
            case KIND_STRING:
                RValue_Free(v);
                break;
            default:
                g_DebugConsole->Output("Invalid rval found in decref list\n");
                break;
        }
        v->bits = 0;
        v->flags = 0;
        v->kind = KIND_UNSET;
        if (list.valueIsMemberCell[i]) {
            list.PushCell(v);
            ++uncountedCells;
        }
    }
    if (list.cellFirst) MemberCellPool_PrependChain(list.cellFirst, list.cellLast, uncountedCells);
    list.cellFirst = list.cellLast = nullptr;
    list.valueCount = 0;
    // The values that pointed into or at the pushed arrays are gone: the thread may delete them.
    list.arraysReady = list.arrayCount;
}

// ---- Shutdown -----------------------------------------------------------------------------------

void GC_DropRoots() {
    if (!g_GCEnabled) return;
    if (g_GCUseThread) WaitAndFlush();
    if (VXObjectBase* global = g_GlobalObject) {
        // Only the set of its own generation made it a root. In the younger generations' sets
        // it stands for its references to younger objects, which it keeps until it goes itself.
        GC_Generation(global->Generation()).RemoveRemembered(global);
        if (!(global->flags & OBJFLAG_IN_REMEMBERED_SETS)) global->flags &= ~OBJFLAG_REMEMBERED;
    }
    g_GlobalObject = nullptr;
    GCRoots_SetContainer(nullptr);
    Runtime_Services().engineRoots = nullptr;
}

void GC_Reset() {
    if (!g_GCEnabled) return;
    if (g_GCUseThread) WaitAndFlush();
    GC_ResetWorkList();
    GC_SetMarkInProgress(false);
    g_GCSweepLow = g_GCSweepHigh = 0;
    g_GCNextGeneration = 0;
    g_GCCollectionCount = 0;
    g_GCPreviousLiveCount = -1;
    g_GCWorkTarget = 0.0f;
    // The remembered sets stay as they are: the objects still registered (what an ended game
    // left, found by the next game's collections) keep their generations, so an old one that
    // holds a younger object must keep it alive until the old one goes too. Emptied sets let a
    // young collection free an array that the old object's own release later drops.
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        GCGeneration& r = GC_Generation(g);
        r.lowestSlot = 2147483647;
        r.highestSlot = -1;
        r.lastCollection = -1;
        r.markedBaseline = r.freedBaseline = 0;
        r.marked = r.freed = 0;
        r.survivalRatio = 4096.0f;
        r.time = 0;
    }
    // Objects still registered keep their slots noted, so that later collections find them.
    ObjectRegistryState& registry = ObjectRegistry();
    for (int32_t s = 0; s < registry.capacity; ++s) {
        if (VXObjectBase* object = registry.slots[s]) GC_Generation(object->Generation()).NoteSlot(s);
    }
}

// ---- Statistics ---------------------------------------------------------------------------------

GCStats GC_GetStats() {
    GCStats stats{};
    const int32_t g = g_GCLastCollectedGeneration;
    if (g_GCStepFinished && g >= 0 && g < GC_GENERATION_COUNT) {
        const GCGeneration& r = GC_Generation(g);
        stats.objectsTouched = r.marked;
        stats.objectsCollected = r.freed;
        stats.traversalTime = r.time;
    }
    stats.collectionTime = g_GCCollectionTime.load(std::memory_order_relaxed);
    stats.frame = g_GCCollectionCount;
    stats.generationCollected = g;
    ObjectRegistryState& registry = ObjectRegistry();
    for (int32_t s = 0; s < registry.capacity; ++s) {
        if (VXObjectBase* object = registry.slots[s]) {
            const int32_t k = std::clamp(object->Generation(), 0, GC_GENERATION_COUNT - 1);
            ++stats.objectsInGeneration[k];
        }
    }
    return stats;
}
