#include "world/object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets/asset_lookup.h"
#include "gamedata/gamedata_view.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/timing.h"

uint64_t g_ObjectEventsStamp = 0;
uint64_t g_PassChangeStamp = 0;

namespace object_detail {
const uint8_t* g_populated = nullptr;
uint32_t g_populatedSize = 0;
}  // namespace object_detail

namespace {

// The object table: 512 chained buckets keyed by object index (bucket = index & 511). A bucket
// keeps insertion order, so table order is bucket order, then insertion order. An entry holds
// the object's index beside it, so that a lookup reads only its bucket: with a few thousand
// objects a bucket holds several, and reading each one's index from the object itself cost a
// cache miss apiece.
constexpr int32_t kBucketCount = 512;
struct TableEntry {
    int32_t index;
    CObject* object;
};
std::vector<TableEntry> s_buckets[kBucketCount];
// Beside the buckets, the object of each index below kDirectLimit, for Object_Find without a
// scan: the first object of that index in its bucket, as the scan would find it (null: none).
// Indices from the limit up (none in a real game) are found in their bucket.
constexpr int32_t kDirectLimit = 1 << 16;
std::vector<CObject*> s_direct;
// Beside it, whether each of those objects has direct instances and instances at all
// (Object_MayHaveDirectInstances, Object_MayHaveInstances).
std::vector<uint8_t> s_populated;

int32_t s_count = 0;
int32_t s_internalIndex = 0;
uint32_t s_markerWord = 0;
bool s_anyManaged = false;

// Every event record ever made. Inherited and spread entries of other objects point at them,
// so they stay until the whole table goes.
std::vector<CEvent*> s_events;

const char kInternalObjectPrefix[] = "__VXInternalObject__";

// Table or event map changed: passes that hold resolved objects and events look them up again.
void Touch() {
    ++g_ObjectEventsStamp;
    ++g_PassChangeStamp;
}

// The populated bits of the index's direct entry, from the object the entry names now.
void RefreshPopulated(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_direct.size()) return;
    const CObject* object = s_direct[static_cast<size_t>(index)];
    uint8_t bits = 0;
    if (object && object->directInstances.First()) bits |= object_detail::kHasDirectInstances;
    if (object && object->allInstances.First()) bits |= object_detail::kHasInstances;
    s_populated[static_cast<size_t>(index)] = bits;
}

// After a change of the object's lists: its bits, when it is the object of its index.
void RefreshPopulatedOf(const CObject* object) {
    const int32_t index = object->index;
    if (index >= 0 && static_cast<size_t>(index) < s_direct.size() && s_direct[static_cast<size_t>(index)] == object)
        RefreshPopulated(index);
}

// The dense arrays grew or went: the inline reader's view of them.
void PublishPopulated() {
    object_detail::g_populated = s_populated.data();
    object_detail::g_populatedSize = static_cast<uint32_t>(s_populated.size());
}

std::vector<TableEntry>& BucketOf(int32_t index) {
    return s_buckets[static_cast<uint32_t>(index) & (kBucketCount - 1)];
}

// The objects' names, filled exactly where the table holds an object.
AssetNameTable& Names() { return Asset_Names(ASSET_OBJECT); }

bool IsDirect(int32_t index) { return index >= 0 && index < kDirectLimit; }

// The first object of that index in its bucket, or null.
CObject* ScanBucket(int32_t index) {
    for (const TableEntry& entry : BucketOf(index))
        if (entry.index == index) return entry.object;
    return nullptr;
}

void TableInsert(CObject* object) {
    Touch();
    const int32_t index = object->index;
    BucketOf(index).push_back({index, object});
    if (IsDirect(index)) {
        if (static_cast<size_t>(index) >= s_direct.size()) {
            s_direct.resize(static_cast<size_t>(index) + 1);
            s_populated.resize(s_direct.size());
            PublishPopulated();
        }
        if (!s_direct[static_cast<size_t>(index)]) {
            s_direct[static_cast<size_t>(index)] = object;
            RefreshPopulated(index);
        }
    }
    Names().Set(index, object->name);
}

CObject* TableTake(int32_t index) {
    Touch();
    std::vector<TableEntry>& bucket = BucketOf(index);
    for (size_t i = 0; i < bucket.size(); ++i) {
        if (bucket[i].index != index) continue;
        CObject* object = bucket[i].object;
        bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
        // Another object of the same index, if any, is the one found now.
        if (IsDirect(index)) {
            s_direct[static_cast<size_t>(index)] = ScanBucket(index);
            RefreshPopulated(index);
        }
        Names().Erase(index);
        return object;
    }
    return nullptr;
}

// Calls f on every object in table order; f must not change the table.
template <typename F>
void ForEachObject(F&& f) {
    for (std::vector<TableEntry>& bucket : s_buckets)
        for (const TableEntry& entry : bucket) f(entry.object);
}

// A parent chain is never longer than the number of objects; a walk that gets that far is
// going round a cycle, and stops.
int32_t WalkLimit() { return s_count + 1; }

// Visits the ancestors nearest first by parent index, stopping at -1, at an index with no
// object, or on returning to the object itself. f returns false to stop.
template <typename F>
void ForEachAncestorByIndex(const CObject* object, F&& f) {
    int32_t index = object->parentIndex;
    for (int32_t steps = WalkLimit(); steps > 0 && index != -1; --steps) {
        CObject* ancestor = Object_Find(index);
        if (!ancestor || ancestor == object) return;
        if (!f(ancestor)) return;
        index = ancestor->parentIndex;
    }
}

// The same by parent pointer, the object itself first.
template <typename F>
void ForSelfAndAncestors(CObject* object, F&& f) {
    int32_t steps = WalkLimit();
    for (CObject* o = object; o && steps > 0; o = o->parent, --steps) {
        f(o);
        if (o->parent == object) return;
    }
}

void FreeEvents() {
    for (CEvent* event : s_events) delete event;
    s_events.clear();
    s_events.shrink_to_fit();
}

void FreeTable() {
    Touch();
    for (std::vector<TableEntry>& bucket : s_buckets) {
        for (const TableEntry& entry : bucket) delete entry.object;
        bucket.clear();
        bucket.shrink_to_fit();
    }
    s_direct.clear();
    s_direct.shrink_to_fit();
    s_populated.clear();
    s_populated.shrink_to_fit();
    PublishPopulated();
    FreeEvents();
    Names().Clear();
    s_count = 0;
    s_internalIndex = 0;
}

CObject* MakeInternalObject(int32_t index) {
    auto* object = new CObject(index);
    char name[sizeof kInternalObjectPrefix + 12];
    std::snprintf(name, sizeof name, "%s%d", kInternalObjectPrefix, index);
    Object_SetName(object, name);
    TableInsert(object);
    return object;
}

// Finds the first object whose parents lead back to itself; null when the parents form no
// cycle. Runs on parent pointers after they are bound.
const CObject* FindParentCycle() {
    // 0 not seen, 1 on the walk in progress, 2 known to end.
    std::vector<uint8_t> state(static_cast<size_t>(s_count > 0 ? s_count : 0), 0);
    auto stateOf = [&](const CObject* o) -> uint8_t* {
        return o->index >= 0 && o->index < s_count ? &state[static_cast<size_t>(o->index)] : nullptr;
    };
    const CObject* cycle = nullptr;
    ForEachObject([&](const CObject* start) {
        if (cycle) return;
        const CObject* o = start;
        for (; o; o = o->parent) {
            uint8_t* s = stateOf(o);
            if (!s || *s == 2) break;
            if (*s == 1) {
                cycle = o;
                return;
            }
            *s = 1;
        }
        for (const CObject* p = start; p != o; p = p->parent) *stateOf(p) = 2;
    });
    return cycle;
}

// Parent pointers and children maps from the parent indices (in table order). A parent index
// at or above the limit, or naming no object, leaves the parent pointer null.
void BindParents() {
    ForEachObject([](CObject* object) {
        const uint32_t parentIndex = static_cast<uint32_t>(object->parentIndex);
        if (parentIndex >= static_cast<uint32_t>(OBJECT_PARENT_LIMIT)) return;
        CObject* parent = Object_Find(object->parentIndex);
        if (!parent) return;
        object->parent = parent;
        parent->children.Insert(object->index, object);
    });
}

void InheritAndSpread() {
    ForEachObject([](CObject* object) { Object_InheritEvents(object); });
    const int64_t start = Timer_GetMicros();
    ForEachObject([](CObject* object) { Object_SpreadCollisionEvents(object); });
    if (g_ReleaseConsole)
        g_ReleaseConsole->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timer_GetMicros() - start));
}

// Reads object records through the checked view. Every read that leaves the image records the
// view's failure message and answers false.
class ObjectReader {
public:
    ObjectReader(GameDataView& file, int32_t formatVersion) : m_file(file), m_version(formatVersion) {}

    bool ReadRecord(CObject* object, uint32_t at) {
        uint32_t nameOffset, sprite, visible, managed, solid, persistent;
        int32_t depth, parent, mask;
        const char* name = nullptr;
        if (!m_file.U32At(at + 0, &nameOffset) || !m_file.U32At(at + 4, &sprite) || !m_file.U32At(at + 8, &visible) ||
            !m_file.U32At(at + 12, &managed) || !m_file.U32At(at + 16, &solid) || !m_file.I32At(at + 20, &depth) ||
            !m_file.U32At(at + 24, &persistent) || !m_file.I32At(at + 28, &parent) || !m_file.I32At(at + 32, &mask) ||
            !m_file.StringAt(nameOffset, &name))
            return false;
        Object_SetName(object, name);
        // Bit 31 is a marker when bits 28-30 are clear; -1 keeps reading as -1.
        if ((sprite & 0x70000000u) == 0) {
            s_markerWord |= sprite & 0x80000000u;
            sprite &= 0x7FFFFFFFu;
        }
        object->spriteIndex = static_cast<int32_t>(sprite);
        auto setFlag = [object](uint32_t bit, uint32_t field) {
            object->flags = field != 0 ? (object->flags | bit) : (object->flags & ~bit);
        };
        setFlag(OBJECT_FLAG_SOLID, solid);
        setFlag(OBJECT_FLAG_VISIBLE, visible);
        setFlag(OBJECT_FLAG_PERSISTENT, persistent);
        setFlag(OBJECT_FLAG_MANAGED, managed);
        if (managed != 0) s_anyManaged = true;
        object->depth = depth;
        object->parentIndex = parent;
        object->maskIndex = mask;

        uint32_t eventsAt = at + 36;
        if (m_version >= 6 && !ReadPhysics(object, at, &eventsAt)) return false;
        return ReadEvents(object, eventsAt);
    }

private:
    bool Flag(uint32_t offset, bool* out) {
        uint32_t v;
        if (!m_file.U32At(offset, &v)) return false;
        *out = v != 0;
        return true;
    }

    bool ReadPhysics(CObject* object, uint32_t at, uint32_t* eventsAt) {
        int32_t vertexCount;
        if (!Flag(at + 36, &object->usesPhysics) || !Flag(at + 40, &object->physicsSensor) ||
            !m_file.I32At(at + 44, &object->physicsShape) || !m_file.F32At(at + 48, &object->physicsDensity) ||
            !m_file.F32At(at + 52, &object->physicsRestitution) || !m_file.I32At(at + 56, &object->physicsGroup) ||
            !m_file.F32At(at + 60, &object->physicsLinearDamping) ||
            !m_file.F32At(at + 64, &object->physicsAngularDamping) || !m_file.I32At(at + 68, &vertexCount))
            return false;
        uint32_t pointsAt = at + 72;
        if (m_version >= 9) {
            if (!m_file.F32At(at + 72, &object->physicsFriction) || !Flag(at + 76, &object->physicsAwake) ||
                !Flag(at + 80, &object->physicsKinematic))
                return false;
            pointsAt = at + 84;
        } else {
            object->physicsFriction = 0.2f;
            object->physicsAwake = true;
            object->physicsKinematic = false;
        }
        object->physicsVertexCount = vertexCount;
        if (vertexCount < 0) return m_file.Fail("negative physics vertex count %d", vertexCount);
        const uint32_t points = static_cast<uint32_t>(vertexCount);
        if (!m_file.CheckCount(pointsAt, points, 8)) return false;
        object->physicsVertices.resize(points);
        for (uint32_t i = 0; i < points; ++i) {
            if (!m_file.F32At(pointsAt + 8 * i, &object->physicsVertices[i].x) ||
                !m_file.F32At(pointsAt + 8 * i + 4, &object->physicsVertices[i].y))
                return false;
        }
        *eventsAt = pointsAt + 8 * points;
        return true;
    }

    // T type-list offsets, each list a count and that many entry offsets; an entry is
    // {subtype, action count, first action}, and the action's code index lies at +32.
    bool ReadEvents(CObject* object, uint32_t at) {
        uint32_t typeCount;
        if (!m_file.U32At(at, &typeCount) || !m_file.CheckCount(at + 4, typeCount, 4)) return false;
        const bool withCode = g_CompiledCodeMode || Code_HasCodeChunk();
        for (uint32_t type = 0; type < typeCount; ++type) {
            uint32_t listAt;
            GameDataList list;
            if (!m_file.U32At(at + 4 + 4 * type, &listAt) || !m_file.ListAt(listAt, &list)) return false;
            for (uint32_t e = 0; e < list.count; ++e) {
                uint32_t entryAt, actionAt;
                int32_t subtype;
                if (!m_file.ListEntry(list, e, &entryAt) || !m_file.I32At(entryAt, &subtype) ||
                    !m_file.U32At(entryAt + 8, &actionAt))
                    return false;
                CCode* code = nullptr;
                if (actionAt != 0) {
                    int32_t codeIndex;
                    if (!m_file.I32At(actionAt + 32, &codeIndex)) return false;
                    if (withCode) code = new CCode(codeIndex);
                }
                Object_AddEvent(object, static_cast<int32_t>(type), subtype, code);
            }
        }
        return true;
    }

    GameDataView& m_file;
    int32_t m_version;
};

}  // namespace

// ---- Records ------------------------------------------------------------------------------------

CEvent::CEvent(CCode* eventCode, int32_t ownerIndex) : code(eventCode), owner(ownerIndex) {
    if (code && (code->kind == 1 || code->kind == 2) && code->scriptFlag != 1 && code->compiledEntry)
        direct = reinterpret_cast<EventFunction>(code->compiledEntry->function);
}

CEvent::~CEvent() { delete code; }

CObject::~CObject() {
    if (name) MM_Free(name);
    name = nullptr;
}

// ---- Table and loading ----------------------------------------------------------------------------

void Object_Init() {
    FreeTable();
    s_markerWord = 0;
    s_anyManaged = false;
}

bool Object_Load(GameDataView& file, const GameDataChunk& chunk, int32_t formatVersion) {
    Object_Init();
    const char* savedContext = file.Context();
    file.SetContext("OBJT");
    const bool loaded = [&] {
        GameDataCursor cursor(file, chunk);
        GameDataList offsets;
        if (!file.CheckRange(chunk.payloadOffset, chunk.size) || !cursor.List(&offsets)) return false;
        if (offsets.count >= static_cast<uint32_t>(INT32_MAX)) return file.Fail("%u objects", offsets.count);
        s_count = static_cast<int32_t>(offsets.count);

        ObjectReader reader(file, formatVersion);
        char context[32];
        for (uint32_t i = 0; i < offsets.count; ++i) {
            uint32_t at;
            if (!file.ListEntry(offsets, i, &at)) return false;
            if (at == 0) continue;  // a hole: no object at this index
            auto* object = new CObject(static_cast<int32_t>(i));
            TableInsert(object);
            Object_Reset(object);
            std::snprintf(context, sizeof context, "OBJT object %u", i);
            file.SetContext(context);
            if (!reader.ReadRecord(object, at)) return false;
        }
        file.SetContext("OBJT");

        // A cycle of parents is refused before anything walks the hierarchy.
        BindParents();
        if (const CObject* looped = FindParentCycle())
            return file.Fail("the parents of object %d (%s) lead back to it", looped->index,
                             looped->name ? looped->name : "<unnamed>");
        return true;
    }();
    file.SetContext(savedContext);
    if (!loaded) {
        FreeTable();
        return false;
    }
    InheritAndSpread();
    s_internalIndex = s_count;
    MakeInternalObject(s_count);
    ++s_count;
    return true;
}

bool Object_Prepare() {
    if (g_ReleaseConsole) g_ReleaseConsole->Output("Preparing %d objects:\n", s_count);
    return true;
}

void Object_FreeAll() {
    if (CObject* internal = TableTake(s_internalIndex)) Object_Free(internal);
    FreeTable();
}

int32_t Object_Count() { return s_count; }
int32_t Object_InternalIndex() { return s_internalIndex; }
uint32_t Object_MarkerWord() { return s_markerWord; }
bool Object_AnyManaged() { return s_anyManaged; }

// ---- Queries ----------------------------------------------------------------------------------------

CObject* Object_Find(int32_t index) {
    if (static_cast<uint32_t>(index) < s_direct.size()) return s_direct[static_cast<size_t>(index)];
    return IsDirect(index) ? nullptr : ScanBucket(index);
}

bool Object_Exists(int32_t index) { return Object_Find(index) != nullptr; }

const char* Object_GetName(int32_t index) {
    const CObject* object = Object_Find(index);
    return object && object->name ? object->name : "<undefined>";
}

int32_t Object_FindByName(const char* name) { return Names().Find(name); }

CEvent* Object_GetEvent(const CObject* object, int32_t type, int32_t subtype) {
    if (!object) return nullptr;
    CEvent* const* event = object->events.Find(Event_MakeKey(type, subtype));
    return event ? *event : nullptr;
}

CEvent* Object_GetOwnEvent(const CObject* object, int32_t type, int32_t subtype) {
    CEvent* event = Object_GetEvent(object, type, subtype);
    return event && event->owner == object->index ? event : nullptr;
}

bool Object_HasEvent(const CObject* object, int32_t type, int32_t subtype) {
    return Object_GetEvent(object, type, subtype) != nullptr;
}

bool Object_IsAncestor(const CObject* object, int32_t index) {
    // -1 is "no parent", not an object: nothing has it as an ancestor.
    if (!object || index < 0) return false;
    int32_t parent = object->parentIndex;
    for (int32_t steps = WalkLimit(); steps > 0; --steps) {
        if (parent == index) return true;
        if (parent == -1) return false;
        const CObject* ancestor = Object_Find(parent);
        if (!ancestor) return false;
        parent = ancestor->parentIndex;
    }
    return false;
}

// ---- Instance lists ------------------------------------------------------------------------------------

void Object_AddInstance(CObject* object, CInstance* instance) {
    if (!object || !instance) return;
    object->directInstances.Append(instance);
    ForSelfAndAncestors(object, [instance](CObject* o) {
        o->allInstances.Append(instance);
        RefreshPopulatedOf(o);
    });
}

void Object_RemoveInstance(CObject* object, CInstance* instance) {
    if (!object || !instance) return;
    object->directInstances.Remove(instance);
    RefreshPopulatedOf(object);
    ForSelfAndAncestors(object, [instance](CObject* o) {
        o->allInstances.Remove(instance);
        RefreshPopulatedOf(o);
    });
}

void Object_ClearAllInstanceLists() {
    ForEachObject([](CObject* object) {
        object->directInstances.Clear();
        object->allInstances.Clear();
    });
    std::fill(s_populated.begin(), s_populated.end(), uint8_t{0});
}

// ---- Run-time changes ----------------------------------------------------------------------------------

int32_t Object_Add() {
    const int32_t index = s_count;
    MakeInternalObject(index);
    ++s_count;
    return index;
}

void Object_Delete(int32_t index) {
    CObject* object = TableTake(index);
    if (!object) return;
    // No other object may keep pointing at it.
    if (object->parent) object->parent->children.Remove(object->index);
    for (auto& child : object->children)
        if (child.value->parent == object) child.value->parent = nullptr;
    Object_Free(object);
}

void Object_Free(CObject* object) {
    if (!object) return;
    Object_Reset(object);
    delete object;
}

void Object_Reset(CObject* object) {
    if (!object) return;
    object->flags = OBJECT_FLAGS_DEFAULT;
    object->spriteIndex = -1;
    object->depth = 0;
    object->parentIndex = -1;
    object->maskIndex = -1;
    object->parent = nullptr;
    Object_SetName(object, nullptr);
    object->directInstances.Clear();
    object->allInstances.Clear();
    RefreshPopulatedOf(object);
    object->events.Clear();
    Touch();
}

void Object_SetName(CObject* object, const char* text) {
    if (!object) return;
    Object_TakeName(object, text && *text ? MM_StrDup(text) : nullptr);
}

void Object_TakeName(CObject* object, char* text) {
    if (!object) return;
    if (object->name) MM_Free(object->name);
    object->name = text;
    if (Object_Find(object->index) == object) Names().Set(object->index, text);
}

void Object_RemoveInheritedEvents(CObject* object) {
    if (!object) return;
    std::vector<int64_t> inherited;
    for (const auto& entry : object->events)
        if (entry.value->owner != object->index) inherited.push_back(entry.key);
    for (int64_t key : inherited) object->events.Remove(key);
    Touch();
}

void Object_InheritEvents(CObject* object) {
    if (!object) return;
    Touch();
    ForEachAncestorByIndex(object, [object](CObject* ancestor) {
        for (const auto& entry : ancestor->events)
            if (!object->events.Contains(entry.key)) object->events.Insert(entry.key, entry.value);
        return true;
    });
}

namespace {

// One object's share of the spread; its parent has already had its own.
void SpreadOne(CObject* object) {
    if (object->flags & OBJECT_FLAG_COLLISIONS_SPREAD) return;

    struct Pair {
        CEvent* event;
        CObject* target;
    };
    std::vector<Pair> pairs;
    pairs.reserve(16);
    for (const auto& entry : object->events) {
        if (Event_KeyType(entry.key) != EVENT_COLLISION) continue;
        CObject* target = Object_Find(Event_KeySubtype(entry.key));
        if (target && target->children.Count() > 0) pairs.push_back({entry.value, target});
    }

    // Each descendant of a target gets the target's event unless the object already has one
    // for it; that more specific event then covers the descendant's own subtree.
    std::vector<CObject*> work;
    for (const Pair& pair : pairs) {
        work.clear();
        for (const auto& child : pair.target->children) work.push_back(child.value);
        while (!work.empty()) {
            CObject* child = work.back();
            work.pop_back();
            const int64_t key = Event_MakeKey(EVENT_COLLISION, child->index);
            if (object->events.Contains(key)) continue;
            object->events.Insert(key, pair.event);
            Touch();
            for (const auto& grandchild : child->children) work.push_back(grandchild.value);
        }
    }

    // Bring down the keys the parent gained by its own spread.
    CObject* parent = object->parent;
    if (parent && parent != object) {
        for (const auto& entry : parent->events) {
            if (Event_KeyType(entry.key) != EVENT_COLLISION) continue;
            if (!Object_Exists(Event_KeySubtype(entry.key))) continue;
            if (!object->events.Contains(entry.key)) object->events.Insert(entry.key, entry.value);
        }
        Touch();
    }
    object->flags |= OBJECT_FLAG_COLLISIONS_SPREAD;
}

}  // namespace

void Object_SpreadCollisionEvents(CObject* object) {
    if (!object) return;
    // The object and its ancestors that have not spread yet, nearest first; farthest spreads first.
    std::vector<CObject*> chain;
    int32_t steps = WalkLimit();
    for (CObject* o = object; o && !(o->flags & OBJECT_FLAG_COLLISIONS_SPREAD) && steps > 0; o = o->parent, --steps)
        chain.push_back(o);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) SpreadOne(*it);
}

void Object_MarkCollisionTarget(CObject* object) {
    constexpr uint32_t kMarked = OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET;
    if (!object || (object->flags & kMarked)) return;
    std::vector<CObject*> work{object};
    while (!work.empty()) {
        CObject* o = work.back();
        work.pop_back();
        if (o->flags & kMarked) continue;
        o->flags |= OBJECT_FLAG_COLLISION_TARGET;
        for (const auto& child : o->children) work.push_back(child.value);
    }
}

CEvent* Object_AddEvent(CObject* object, int32_t type, int32_t subtype, CCode* code) {
    if (!object) {
        delete code;
        return nullptr;
    }
    auto* event = new CEvent(code, object->index);
    s_events.push_back(event);
    object->events.Insert(Event_MakeKey(type, subtype), event);
    Touch();
    return event;
}
