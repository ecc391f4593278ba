/*
 * Holds the collector's shared state, the slow path of the write barrier, the remembered sets, the
 * marking work list and the lists of deferred frees. The barrier and the value queueing both feed
 * GC_QueueForMark; the marking loop then reads entries by position, so marking can stop and resume
 * between steps. Flags on the objects mirror membership in the work list and the remembered sets,
 * and the two must change together.
 */
#include "runtime/gc.h"

#include "runtime/array.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/value.h"

bool g_GCEnabled = true;
int32_t g_GCSweepLow = 0;
int32_t g_GCSweepHigh = 0;
// An object counts as marked when its markStamp equals this number, so starting a collection by
// incrementing it makes earlier marks stale without visiting the objects.
uint32_t g_GCCycle = 1;
int32_t g_GCCollectingGeneration = GC_NO_GENERATION;
bool g_GCForceMark = true;
bool g_GCMarkInProgress = false;
uint32_t g_GCBarrierState = GC_BARRIER_GENERATIONAL;
int32_t g_GCGenerationBeingMarked = 0;
int32_t g_GCMarkedCount = 0;

namespace {

int32_t s_newObjectGeneration = 0;

GCGeneration* Generations() {
    static GCGeneration generations[GC_GENERATION_COUNT];
    return generations;
}

// The marking work list (capacity doubling from 1).
GCWorkItem* s_work = nullptr;
int32_t s_workCount = 0;
int32_t s_workCapacity = 0;
int32_t s_workPosition = 0;

inline bool InSweepRange(int32_t slot) { return slot >= g_GCSweepLow && slot < g_GCSweepHigh; }

// Growth of the deferred lists' arrays: capacity doubling from 1.
template <typename T>
void Grow(T*& items, int32_t count, int32_t& capacity) {
    if (count < capacity) return;
    capacity = capacity > 0 ? capacity * 2 : 1;
    items = static_cast<T*>(MM_ReAlloc(items, sizeof(T) * static_cast<size_t>(capacity)));
}

}  // namespace

namespace {
void NoteBarrierState() {
    // Generational is 0, so the inline barrier needs one comparison in the common case; disabled
    // during a marking gives 1 | 2 = 3.
    g_GCBarrierState = (g_GCEnabled ? 0u : GC_BARRIER_OFF) | (g_GCMarkInProgress ? GC_BARRIER_MARKING : 0u);
}
}  // namespace

void GC_SetEnabled(bool on) {
    g_GCEnabled = on;
    NoteBarrierState();
}
void GC_SetMarkInProgress(bool marking) {
    g_GCMarkInProgress = marking;
    NoteBarrierState();
}
int32_t GC_GetNewObjectGeneration() { return s_newObjectGeneration; }
void GC_SetNewObjectGeneration(int32_t generation) { s_newObjectGeneration = generation; }
uint32_t GC_GetCurrentCycle() { return g_GCCycle; }

GCGeneration& GC_Generation(int32_t generation) {
    if (generation < 0) generation = 0;
    if (generation >= GC_GENERATION_COUNT) generation = GC_GENERATION_COUNT - 1;
    GCGeneration& g = Generations()[generation];
    // AddRemembered and RemoveRemembered shift by this index to find their flag bit, so it must be
    // set before the record is used.
    g.generationIndex = generation;
    return g;
}

void GCGeneration::AddRemembered(VXObjectBase* object) {
    const uint32_t inSet = OBJFLAG_IN_REMEMBERED_SET0 << generationIndex;
    if ((object->flags & inSet) && remembered) return;  // already there
    object->flags |= OBJFLAG_REMEMBERED | inSet;
    object->NoteCollectorState();
    if (!remembered) remembered = new CPtrHashMap<VXObjectBase*>(16);
    remembered->Insert(object, object);
}

void GCGeneration::RemoveRemembered(VXObjectBase* object) {
    if (!object) return;
    // OBJFLAG_REMEMBERED stays set, because another generation's set may still hold the object.
    object->flags &= ~(OBJFLAG_IN_REMEMBERED_SET0 << generationIndex);
    object->NoteCollectorState();
    if (remembered) remembered->Remove(object);
}

bool GCGeneration::IsRemembered(VXObjectBase* object) const {
    return remembered && remembered->Contains(object);
}

void GC_RemoveFromRemembered(VXObjectBase* object) {
    if (!object) return;
    // The barrier records an object in its own generation's set or a younger one, so older sets
    // need no visit.
    for (int32_t g = 0; g <= object->Generation() && g < GC_GENERATION_COUNT; ++g) GC_Generation(g).RemoveRemembered(object);
}

void GC_WriteBarrierEnabled(VXObjectBase* source, VXObjectBase* target) {
    // Incremental part: a target inside the slots being swept, not yet marked, reached from
    // an object this marking has already passed (or that lies outside the sweep) is queued.
    const bool targetAtRisk = g_GCMarkInProgress && InSweepRange(target->registrySlot) &&
                              target->markStamp != g_GCCycle && target->Generation() <= g_GCGenerationBeingMarked;
    bool queued = false;
    if (targetAtRisk && (source->markStamp == g_GCCycle || !InSweepRange(source->registrySlot))) {
        GC_QueueForMark(target, false);
        queued = true;
    }
    // Generational part: an older object now refers to a younger one.
    if (target->Generation() < source->Generation()) {
        // Example: a generation 3 source storing a generation 0 target puts the target in set 0
        // and the source in sets 1 and 2. Collecting generation 0 then starts from the target,
        // while collecting 1 or 2 starts from the source.
        GC_Generation(target->Generation()).AddRemembered(target);
        // Slot ranges can overlap, so an unmarked source inside the sweep range may be too old for
        // this marking to visit; the target is queued without relying on it.
        if (targetAtRisk && !queued) GC_QueueForMark(target, false);
        for (int32_t i = target->Generation() + 1; i < source->Generation(); ++i) GC_Generation(i).AddRemembered(source);
    }
}

void GC_QueueForMark(VXObjectBase* object, bool force) {
    if (!object) return;
    if (object->flags & OBJFLAG_QUEUED) return;
    if (object->markStamp == g_GCCycle) return;
    // While generation 1 is collected, a generation 2 object is dropped here unless forced, as
    // remembered objects and engine roots are.
    if (!force && g_GCCollectingGeneration < object->Generation()) return;
    object->flags |= OBJFLAG_QUEUED;
    Grow(s_work, s_workCount, s_workCapacity);
    s_work[s_workCount++] = GCWorkItem{object, force};
}

int32_t GC_WorkListCount() { return s_workCount; }
// The pointer goes stale when queueing grows the list, so fetch it again after anything that may
// queue.
const GCWorkItem* GC_WorkListItems() { return s_work; }

void GC_ResetWorkList() {
    // Entries before the position had their flag cleared when they were marked.
    for (int32_t i = s_workPosition; i < s_workCount; ++i) {
        if (s_work[i].object) s_work[i].object->flags &= ~OBJFLAG_QUEUED;
    }
    s_workCount = 0;
    s_workPosition = 0;
}

int32_t GC_WorkListPosition() { return s_workPosition; }
void GC_SetWorkListPosition(int32_t position) { s_workPosition = position; }

void GC_ForgetObject(VXObjectBase* object) {
    if (!object) return;
    if (object->flags & OBJFLAG_QUEUED) {
        for (int32_t i = s_workPosition; i < s_workCount; ++i) {
            // The entry is blanked, not removed, so the saved position and the other entries stay
            // valid.
            if (s_work[i].object == object) s_work[i].object = nullptr;
        }
        object->flags &= ~OBJFLAG_QUEUED;
    }
    if (object->flags & OBJFLAG_REMEMBERED) {
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) GC_Generation(g).RemoveRemembered(object);
        object->flags &= ~(OBJFLAG_REMEMBERED | OBJFLAG_IN_REMEMBERED_SETS);
        object->NoteCollectorState();
    }
    if (object->flags & OBJFLAG_PINNED_BEFORE_ROOTS) GCRoots_ForgetPinBeforeRoots(object);
}

void GC_QueueValueEnabled(RValue* value) {
    switch (value->Kind()) {
        case KIND_ARRAY:
            if (value->arr) GC_QueueForMark(value->arr, false);
            break;
        case KIND_OBJECT:
        case KIND_ACCESSOR:
            if (value->obj) GC_QueueForMark(value->obj, false);
            break;
        default:
            break;
    }
}

DeferredFreeList::~DeferredFreeList() {
    // Frees just the bookkeeping arrays; whatever their entries point to is not released here.
    MM_Free(values);
    MM_Free(valueIsMemberCell);
    MM_Free(arrays);
}

void DeferredFreeList::PushCell(RValue* cell) {
    // The link overwrites the cell's value, so its contents must be dealt with first. Pushing A
    // then B gives B, A, null, with A as cellLast.
    cell->ptr = cellFirst;
    cellFirst = cell;
    if (!cellLast) cellLast = cell;
}

void DeferredFreeList::PushValue(RValue* value, bool memberCell) {
    // Growing a local copy of the capacity reveals whether values was resized: at 4 of 4 it
    // becomes 8, and the parallel flag array then follows.
    int32_t capacity = valueCapacity;
    Grow(values, valueCount, capacity);
    if (capacity != valueCapacity) {
        valueIsMemberCell =
            static_cast<uint8_t*>(MM_ReAlloc(valueIsMemberCell, static_cast<size_t>(capacity)));
        valueCapacity = capacity;
    }
    values[valueCount] = value;
    valueIsMemberCell[valueCount] = memberCell ? 1 : 0;
    ++valueCount;
}

void DeferredFreeList::PushArray(RefDynamicArrayOfRValue* array) {
    Grow(arrays, arrayCount, arrayCapacity);
    // The array lands beyond arraysReady, so it is not deleted until a flush has dropped the
    // values that may refer to it.
    arrays[arrayCount++] = array;
}
