// Collector state and the entry points the object layer uses: the new-object generation, the
// slot range being swept, the cycle counter, the per-generation slot ranges and remembered
// sets, the write barrier and the marking work list, one marking-and-sweeping step, the
// per-frame driver and the freeing thread. While the collector is disabled the barrier and the
// queues return at once; it is on from the start.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/hash_map.h"
#include "runtime/object.h"

struct VXObjectBase;
struct RValue;
struct RefDynamicArrayOfRValue;

constexpr int32_t GC_GENERATION_COUNT = 5;
constexpr int32_t GC_NO_GENERATION = 5;  // g_GCCollectingGeneration when nothing is collected

struct GCGeneration {
    CPtrHashMap<VXObjectBase*>* remembered = nullptr;  // made on first use, capacity 16
    int32_t generationIndex = 0;
    int32_t lowestSlot = 2147483647;
    int32_t highestSlot = -1;
    int32_t lastCollection = -1;
    int32_t markedBaseline = 0;
    int32_t freedBaseline = 0;
    int32_t marked = 0;
    int32_t freed = 0;
    float survivalRatio = 4096.0f;
    int64_t time = 0;

    void NoteSlot(int32_t slot) {
        if (slot < lowestSlot) lowestSlot = slot;
        if (slot > highestSlot) highestSlot = slot;
    }
    // Sets the object's remembered flag and records it in this generation's set.
    void AddRemembered(VXObjectBase* object);
    void RemoveRemembered(VXObjectBase* object);
    bool IsRemembered(VXObjectBase* object) const;
};

// Written only through GC_SetEnabled, and g_GCMarkInProgress only through GC_SetMarkInProgress:
// both keep g_GCBarrierState.
extern bool g_GCEnabled;
extern int32_t g_GCSweepLow;
extern int32_t g_GCSweepHigh;
extern uint32_t g_GCCycle;
extern int32_t g_GCCollectingGeneration;
extern bool g_GCForceMark;
extern bool g_GCMarkInProgress;
extern int32_t g_GCGenerationBeingMarked;
extern int32_t g_GCMarkedCount;
extern int64_t g_GCTimeBudget;      // microseconds a non-forced step may spend marking
extern float g_GCWorkTarget;
extern int32_t g_GCPreviousLiveCount;

// Driver state.
extern bool g_GCAutoCollect;         // per-frame collection (gc_enable; off in a headless run)
extern bool g_GCCollectRequested;    // gc_collect: a forced collection of generation 3 next frame
extern int32_t g_GCNextGeneration;
extern int32_t g_GCCollectionCount;
extern int32_t g_GCLastCollectedGeneration;
extern bool g_GCStepFinished;
extern bool g_GCUseThread;           // swept objects are freed by the collector's thread
extern bool g_GCUseThreadRequested;  // what g_GCUseThread becomes at the next sweep
extern std::atomic<int64_t> g_GCCollectionTime;  // microseconds of the thread's last pass

inline bool GC_IsEnabled() { return g_GCEnabled; }
void GC_SetEnabled(bool on);
void GC_SetMarkInProgress(bool marking);
int32_t GC_GetNewObjectGeneration();
// 4 while the game data is processed, else 0.
void GC_SetNewObjectGeneration(int32_t generation);
uint32_t GC_GetCurrentCycle();
// Generation record 0..4 (out-of-range numbers are clamped).
GCGeneration& GC_Generation(int32_t generation);
// Removes the object from the remembered sets of generations 0 to its own.
void GC_RemoveFromRemembered(VXObjectBase* object);

// Records that source now refers to target (generational and incremental write barrier).
void GC_WriteBarrierEnabled(VXObjectBase* source, VXObjectBase* target);
// What the barrier must look at, in one word kept by GC_SetEnabled and GC_SetMarkInProgress:
// GC_BARRIER_GENERATIONAL while the collector is on and no marking runs.
constexpr uint32_t GC_BARRIER_GENERATIONAL = 0;
constexpr uint32_t GC_BARRIER_OFF = 1;
constexpr uint32_t GC_BARRIER_MARKING = 2;
extern uint32_t g_GCBarrierState;
inline void GC_WriteBarrier(VXObjectBase* source, VXObjectBase* target) {
    if (g_GCBarrierState == GC_BARRIER_GENERATIONAL) [[likely]] {
        // Outside a marking only a store of a younger target into an older holder records
        // anything, and nothing when the target is in its generation's set and the holder in
        // those of the generations between them already: one test of the objects' barrier bits.
        if (!source || !target || (source->barrierAsHolder & target->barrierAsTarget) != 0) return;
    } else if ((g_GCBarrierState & GC_BARRIER_OFF) || !source || !target) {
        return;
    }
    GC_WriteBarrierEnabled(source, target);
}

// The collector's clock: Timer_GetMicros (tests step it with Timer_SetSource).
int64_t GC_Now();

// The game's target speed in frames per second (set by the frame loop every frame), for the
// freeing thread's pacing.
void GC_SetTargetFrameRate(float fps);
// Headless runs take no automatic steps and GC_CollectAll does nothing.
void GC_SetHeadless(bool headless);

// One step of a collection of generation g (marking under the time budget unless forced,
// then the dispose calls and the sweep).
void GC_MarkSweep(int32_t generation, int32_t collectionCount, bool forced);
// The per-frame step (-1: the driver chooses the generation) or a collection of generation n.
void GC_Collect(int32_t generation);
// A whole collection of generation 4, waiting for the freeing thread.
void GC_CollectAll();
// Starts the "GC Thread" once per process.
void GC_StartThread();
// Stops and joins the thread (tests and process end).
void GC_StopThread();
bool GC_ThreadRunning();
// Waits until the thread has finished every batch handed to it.
void GC_WaitForThread();
// Main thread, after a wait: returns what the thread handed back (pooled objects, cells,
// strings and arrays).
void GC_FlushDeferredFrees();
// Shutdown: lets go of the global object, the root container and the provider of engine roots
// (Runtime_Services().engineRoots: the objects the collector keeps while a room runs, such as the
// layer-script instance, the camera and layer method self and the debugger instance, up to three,
// null for absent).
void GC_DropRoots();
// Shutdown: generation records and driver counters back to their start. The remembered sets
// are kept: they still describe the objects that stay registered.
void GC_Reset();
// An object freed outside a collection: it leaves the work list and remembered sets.
void GC_ForgetObject(VXObjectBase* object);
// The object was given its dispose call by the sweep that runs on the main thread: the later
// free must not call it again.
bool GC_IsFreeingInSweep();

struct GCStats {
    int32_t objectsTouched;
    int32_t objectsCollected;
    int64_t traversalTime;
    int64_t collectionTime;
    int32_t frame;
    int32_t generationCollected;
    int32_t objectsInGeneration[GC_GENERATION_COUNT];
};
GCStats GC_GetStats();

// Marking work list: {object, force}; a queued object carries OBJFLAG_QUEUED.
struct GCWorkItem {
    VXObjectBase* object;
    bool force;
};
void GC_QueueForMark(VXObjectBase* object, bool force);
int32_t GC_WorkListCount();
const GCWorkItem* GC_WorkListItems();
// Clears the queued flag of every entry not yet processed and empties the list.
void GC_ResetWorkList();
// The next entry to process (entries of objects freed meanwhile are null).
int32_t GC_WorkListPosition();
void GC_SetWorkListPosition(int32_t position);

// Offers a value's object, array or accessor to the marking work list (not forced).
void GC_QueueValueEnabled(RValue* value);
inline void GC_QueueValue(RValue* value) {
    if (g_GCEnabled) GC_QueueValueEnabled(value);
}
inline void GC_QueueObject(VXObjectBase* object) {
    if (g_GCEnabled && object) GC_QueueForMark(object, false);
}

// Values and cells that the collector's thread hands back for the main thread to release:
// a chain of member cells for the cell pool, value pointers (each marked as member cell or
// array element) whose strings and arrays must be released on the main thread, and arrays
// the thread deletes on its next pass.
struct DeferredFreeList {
    RValue* cellFirst = nullptr;  // chained through the cells' first words
    RValue* cellLast = nullptr;
    RValue** values = nullptr;
    uint8_t* valueIsMemberCell = nullptr;
    int32_t valueCount = 0;
    int32_t valueCapacity = 0;
    RefDynamicArrayOfRValue** arrays = nullptr;
    int32_t arrayCount = 0;
    int32_t arrayCapacity = 0;
    // The leading arrays that no pushed value still refers to (the values pushed with them have
    // been flushed): only these may be deleted. A batch processed before the flush must leave
    // the arrays of the previous batch alone.
    int32_t arraysReady = 0;

    DeferredFreeList() = default;
    ~DeferredFreeList();
    DeferredFreeList(const DeferredFreeList&) = delete;
    DeferredFreeList& operator=(const DeferredFreeList&) = delete;

    void PushCell(RValue* cell);
    void PushValue(RValue* value, bool memberCell);
    void PushArray(RefDynamicArrayOfRValue* array);
};
