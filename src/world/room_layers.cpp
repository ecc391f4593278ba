/*
 * Keeps each room's depth-sorted list of layers and the elements chained on every layer, and
 * recycles both kinds of record through free lists shared by the whole program. An element is
 * taken from its pool, linked to a layer and entered in the room's id maps; building then ties it
 * to its runtime part, such as a live instance, and teardown undoes that before the record goes
 * back. Entering a room can copy a stored layer state into a live one with the ids unchanged,
 * leaving most copied elements to be built afterwards. The layer list, the maps, the one-entry
 * element cache and the counts describe the same elements, so code that links or frees must update
 * them together.
 */
#include "world/room_layers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/text.h"
#include "world/commands.h"
#include "world/instance.h"

uint32_t g_GlobalTileMask = 0x7FFFFFFF;

namespace {

// Highest layer id handed out or reported so far; new ids also have to clear the floor below.
int32_t s_lastLayerId = 0;
int32_t s_dataLayerIdFloor = 0;
// Holds the next element id to hand out, not the last one, because Layer_NextElementId returns it
// before adding one.
int32_t s_lastElementId = 0;
// Start of the game data image. It is only used for range checks, to tell borrowed names from
// names a layer must store itself.
const uint8_t* s_imageData = nullptr;
size_t s_imageSize = 0;

// One free list per record kind (index 0 layers, 1-8 element kinds). Records are never given
// back while the program runs; each list grows geometrically.
struct Pool {
    std::vector<void*> free;
    // Number of records made the next time the list runs dry, doubled after each refill: 32, then
    // 64, then 128, which is 224 records after three refills.
    int32_t grow = 32;
};
// Made once and never destroyed, so that rooms freed during static destruction can still give
// their records back.
Pool* const s_pools = new Pool[9];

// Allocates the concrete type, since the pool stores plain pointers and later code casts by kind.
// The caller sets the kind field and checks the range first, so the null result is not reached
// from LayerPool_TakeElement.
LayerElement* NewElement(uint32_t kind) {
    switch (kind) {
    case ELEM_BACKGROUND: return new BackgroundElement();
    case ELEM_INSTANCE: return new InstanceElement();
    case ELEM_LEGACY_TILES: return new LegacyTilesElement();
    case ELEM_SPRITE: return new SpriteElement();
    case ELEM_TILEMAP: return new TilemapElement();
    case ELEM_PARTICLES: return new ParticleElement();
    case ELEM_TILE: return new TileElement();
    case ELEM_SEQUENCE: return new SequenceElement();
    default: return nullptr;
    }
}

// Back to the pool defaults of its kind (owned parts are released by the caller first).
void ResetElement(LayerElement* e) {
    // Saved because the assignment below overwrites the whole record, and the pool to return it to
    // is chosen by kind. Each case assigns through the concrete type; assigning through the base
    // would leave the derived fields with their old values.
    const uint32_t kind = e->kind;
    switch (kind) {
    case ELEM_BACKGROUND: *static_cast<BackgroundElement*>(e) = BackgroundElement(); break;
    case ELEM_INSTANCE: *static_cast<InstanceElement*>(e) = InstanceElement(); break;
    case ELEM_LEGACY_TILES: *static_cast<LegacyTilesElement*>(e) = LegacyTilesElement(); break;
    case ELEM_SPRITE: *static_cast<SpriteElement*>(e) = SpriteElement(); break;
    case ELEM_TILEMAP: *static_cast<TilemapElement*>(e) = TilemapElement(); break;
    case ELEM_PARTICLES: *static_cast<ParticleElement*>(e) = ParticleElement(); break;
    case ELEM_TILE: *static_cast<TileElement*>(e) = TileElement(); break;
    case ELEM_SEQUENCE: *static_cast<SequenceElement*>(e) = SequenceElement(); break;
    default: break;
    }
    e->kind = kind;
}

// Releases what an element owns.
void ReleaseElementParts(LayerElement* e) {
    // Must run before ResetElement, which overwrites these pointers and would leak what they own.
    switch (e->kind) {
    case ELEM_BACKGROUND: {
        auto* b = static_cast<BackgroundElement*>(e);
        delete b->settings;
        b->settings = nullptr;
        break;
    }
    case ELEM_TILEMAP: {
        auto* t = static_cast<TilemapElement*>(e);
        // Cells that are not owned belong to someone else, so only the pointer is dropped.
        if (t->cellsOwned) delete[] t->cells;
        t->cells = nullptr;
        t->cellsOwned = false;
        break;
    }
    default: break;
    }
}

// Null matches nothing, not even another null, so a layer without a name is never found by name.
bool EqualNoCase(const char* a, const char* b) {
    return a && b && Text_EqualsNoCase(a, b);
}

// Takes the layer off the depth list only. Its layerMap entry stays, which lets Layer_SetDepth
// move a layer without touching the map; RetireLayer removes the entry as well.
void UnlinkLayer(RoomLayerState* room, RoomLayer* layer) {
    if (layer->prev) layer->prev->next = layer->next;
    else room->head = layer->next;
    if (layer->next) layer->next->prev = layer->prev;
    else room->tail = layer->prev;
    layer->next = layer->prev = nullptr;
    --room->count;
}

// Links in front of `before`, or at the tail when it is null. The caller picks a position that
// keeps depths ascending, and the layer must not be on the list already.
void LinkLayerBefore(RoomLayerState* room, RoomLayer* layer, RoomLayer* before) {
    layer->next = before;
    layer->prev = before ? before->prev : room->tail;
    if (layer->prev) layer->prev->next = layer;
    else room->head = layer;
    if (before) before->prev = layer;
    else room->tail = layer;
    ++room->count;
}

// Like the other two link helpers, this changes only the chain. The element count, the element's
// layer pointer and the room's maps are up to the caller.
void PushElementHead(RoomLayer* layer, LayerElement* e) {
    e->prev = nullptr;
    e->next = layer->head;
    if (layer->head) layer->head->prev = e;
    else layer->tail = e;
    layer->head = e;
}

void PushElementTail(RoomLayer* layer, LayerElement* e) {
    e->next = nullptr;
    e->prev = layer->tail;
    if (layer->tail) layer->tail->next = e;
    else layer->head = e;
    layer->tail = e;
}

// A null `after` means the front of the layer, so callers can start from an empty anchor and
// advance it with each insertion.
void InsertElementAfter(RoomLayer* layer, LayerElement* after, LayerElement* e) {
    if (!after) {
        PushElementHead(layer, e);
        return;
    }
    e->prev = after;
    e->next = after->next;
    if (after->next) after->next->prev = e;
    else layer->tail = e;
    after->next = e;
}

bool IsInstanceDeactivated(const CInstance* instance) {
    return instance && (instance->instanceFlags & IFLAG_DEACTIVATED) != 0;
}

// An instance element whose bound instance is active.
bool IsActiveInstanceElement(const LayerElement* e) {
    // An instance element with no instance bound fails both this test and the next one, so
    // MergeLayer files it among the others.
    if (e->kind != ELEM_INSTANCE) return false;
    const auto* ie = static_cast<const InstanceElement*>(e);
    return ie->instance && !IsInstanceDeactivated(ie->instance);
}
bool IsDeactivatedInstanceElement(const LayerElement* e) {
    if (e->kind != ELEM_INSTANCE) return false;
    const auto* ie = static_cast<const InstanceElement*>(e);
    return ie->instance && IsInstanceDeactivated(ie->instance);
}

// Gives back a layer that has no elements left: out of the list and map, into its pool.
void RetireLayer(RoomLayerState* room, RoomLayer* layer) {
    // The map entry has to go before the record is returned, because returning resets the id it is
    // looked up by.
    UnlinkLayer(room, layer);
    room->layerMap.Remove(layer->id);
    LayerPool_ReturnLayer(layer);
}

// Merges the elements of `from` into `to` keeping the three blocks (active instances, others,
// deactivated instances) in order, then retires `from`.
void MergeLayer(RoomLayerState* room, RoomLayer* from, RoomLayer* to) {
    // Sorted into three lists first, since relinking overwrites the next pointers this walk
    // depends on. For example, merging a2, s2, d2 into A1, S, D1 (active, other, deactivated)
    // gives a2, A1, s2, S, d2, D1.
    std::vector<LayerElement*> active, others, inactive;
    for (LayerElement* e = from->head; e; e = e->next) {
        if (IsActiveInstanceElement(e)) active.push_back(e);
        else if (IsDeactivatedInstanceElement(e)) inactive.push_back(e);
        else others.push_back(e);
    }
    // The chain of `from` is still intact here, so each element and its bound instance can be
    // pointed at the new layer. The room's element and instance maps refer to elements rather than
    // layers and need no change.
    for (LayerElement* e = from->head; e; e = e->next) {
        e->layer = to;
        if (e->kind == ELEM_INSTANCE) {
            auto* ie = static_cast<InstanceElement*>(e);
            if (ie->instance) Layer_SetInstanceLayer(ie->instance, to->id);
        }
    }
    // Emptied by hand because its elements are about to be chained into `to`; the count is kept to
    // be added there in one step.
    from->head = from->tail = nullptr;
    const int32_t moved = from->elementCount;
    from->elementCount = 0;
    // Active block: at the very front, in order.
    LayerElement* anchor = nullptr;
    for (LayerElement* e : active) {
        InsertElementAfter(to, anchor, e);
        anchor = e;
    }
    // Others: after T's last active-instance element, or after the first block.
    LayerElement* lastActive = anchor;
    // Steps over the active instances `to` already had, so that the others land behind the whole
    // active block and not in the middle of it.
    for (LayerElement* e = anchor ? anchor->next : to->head; e && IsActiveInstanceElement(e); e = e->next)
        lastActive = e;
    anchor = lastActive;
    for (LayerElement* e : others) {
        InsertElementAfter(to, anchor, e);
        anchor = e;
    }
    // Deactivated: before T's first deactivated-instance element, or at the tail.
    LayerElement* firstInactive = nullptr;
    for (LayerElement* e = to->head; e; e = e->next)
        if (IsDeactivatedInstanceElement(e) && std::find(inactive.begin(), inactive.end(), e) == inactive.end()) {
            firstInactive = e;
            break;
        }
    // Inserting before the same fixed element each time keeps the order: d2 goes before D1, then
    // d3 between d2 and D1.
    for (LayerElement* e : inactive) {
        if (firstInactive) InsertElementAfter(to, firstInactive->prev, e);
        else PushElementTail(to, e);
    }
    to->elementCount += moved;
    RetireLayer(room, from);
}

}  // namespace

// Keeps the instance's layer id and its on-layer flag in step, with -1 meaning no layer.
// Layer_BuildElement tests both, so set them through here rather than one at a time.
void Layer_SetInstanceLayer(CInstance* instance, int32_t layerId) {
    instance->layerId = layerId;
    if (layerId == -1)
        instance->instanceFlags &= ~IFLAG_ON_LAYER;
    else
        instance->instanceFlags |= IFLAG_ON_LAYER;
}

// A script value of -1 counts as no script in HasScript.
RoomLayer::RoomLayer() : beginScript(-1), endScript(-1) {}

// Either points at the caller's text or keeps a copy of it. Borrowed text must stay valid for as
// long as the layer uses the name; otherwise `name` points into nameStorage and is only good while
// that string is unchanged.
void RoomLayer::SetName(const char* text, bool borrowed) {
    if (!text) {
        nameStorage.clear();
        name = nullptr;
    } else if (borrowed) {
        nameStorage.clear();
        name = text;
    } else {
        nameStorage = text;
        name = nameStorage.c_str();
    }
}

RoomLayerState::~RoomLayerState() {
    Layer_FreeRoomLayers(this);
}

// ---- Counters ----------------------------------------------------------------------------------

int32_t Layer_NextLayerId() {
    // Takes the higher of the two counters, so ids never fall inside the range reserved for the
    // data. With the last id at 5 and the floor at 100 the next ids are 101 and 102.
    s_lastLayerId = std::max(s_lastLayerId, s_dataLayerIdFloor) + 1;
    return s_lastLayerId;
}
void Layer_RaiseDataIdFloor(int32_t id) {
    // Stores the value as given, even when it is lower than the present floor. Ids already handed
    // out are still not repeated, because s_lastLayerId keeps its own maximum.
    s_dataLayerIdFloor = id;
}
int32_t Layer_DataIdFloor() {
    return s_dataLayerIdFloor;
}
void Layer_RaiseLastId(int32_t id) {
    s_lastLayerId = std::max(s_lastLayerId, id);
}
int32_t Layer_NextElementId() {
    return s_lastElementId++;
}
void Layer_ResetCounters() {
    // Layer ids start again from 1 and element ids from 0, so layers or elements kept across this
    // call can end up sharing ids with new ones.
    s_lastLayerId = 0;
    s_dataLayerIdFloor = 0;
    s_lastElementId = 0;
}

// ---- Pools -------------------------------------------------------------------------------------

LayerElement* LayerPool_TakeElement(uint32_t kind) {
    // Index 0 is the layer pool, so kind 0 is refused along with anything above 8.
    if (kind < 1 || kind > 8) return nullptr;
    Pool& pool = s_pools[kind];
    if (pool.free.empty()) {
        // Stamps the kind on every new record once; ResetElement preserves it, so records coming
        // back from use need no stamping.
        for (int32_t i = 0; i < pool.grow; ++i) {
            LayerElement* e = NewElement(kind);
            e->kind = kind;
            pool.free.push_back(e);
        }
        pool.grow *= 2;
    }
    auto* e = static_cast<LayerElement*>(pool.free.back());
    pool.free.pop_back();
    return e;
}

// Expects an element already unlinked and out of the room's maps, because the reset wipes the
// links and the id needed to find them. The record stays allocated and may be handed out again at
// once, so old pointers to it must be dropped.
void LayerPool_ReturnElement(LayerElement* e) {
    if (!e) return;
    ReleaseElementParts(e);
    ResetElement(e);
    s_pools[e->kind].free.push_back(e);
}

RoomLayer* LayerPool_TakeLayer() {
    Pool& pool = s_pools[0];
    if (pool.free.empty()) {
        for (int32_t i = 0; i < pool.grow; ++i) pool.free.push_back(new RoomLayer());
        pool.grow *= 2;
    }
    auto* layer = static_cast<RoomLayer*>(pool.free.back());
    pool.free.pop_back();
    return layer;
}

// Expects a layer that is off the room's list and has no elements; any still chained here would be
// lost, as only the layer's own parts are released.
void LayerPool_ReturnLayer(RoomLayer* layer) {
    if (!layer) return;
    // Object script values are pinned while a layer holds them.
    for (RValue* v : {&layer->beginScript, &layer->endScript})
        if (VXObjectBase* o = v->AsObject()) GCRoots_Remove(o);
    // Deleted before the reset below, which would otherwise overwrite the only pointer to it.
    delete layer->effectInfo;
    *layer = RoomLayer();
    s_pools[0].free.push_back(layer);
}

int32_t LayerPool_FreeCount(uint32_t kind) {
    return kind <= 8 ? static_cast<int32_t>(s_pools[kind].free.size()) : 0;
}

// ---- Layers ------------------------------------------------------------------------------------

void Layer_InsertByDepth(RoomLayerState* room, RoomLayer* layer) {
    // Passes layers of equal depth, so a new layer goes behind them: 100 added to 0, 100, 200
    // lands just before 200. The id and depth must be set beforehand, since one keys the map and
    // the other picks the place.
    RoomLayer* before = room->head;
    while (before && before->depth <= layer->depth) before = before->next;
    LinkLayerBefore(room, layer, before);
    room->layerMap.Insert(layer->id, layer);
}

RoomLayer* Layer_Create(RoomLayerState* room, int32_t depth, const char* name) {
    if (!room) return nullptr;
    RoomLayer* layer = LayerPool_TakeLayer();
    layer->id = Layer_NextLayerId();
    layer->depth = depth;
    layer->SetName(name, false);
    Layer_InsertByDepth(room, layer);
    return layer;
}

RoomLayer* Layer_CreateManaged(RoomLayerState* room, int32_t depth) {
    RoomLayer* layer = Layer_Create(room, depth, nullptr);
    if (layer) layer->managed = true;
    return layer;
}

// The map belongs to one room, so a layer of another room is not found even if its id exists
// there.
RoomLayer* Layer_FindById(RoomLayerState* room, int32_t id) {
    if (!room) return nullptr;
    RoomLayer* const* found = room->layerMap.Find(id);
    return found ? *found : nullptr;
}

RoomLayer* Layer_FindByName(RoomLayerState* room, const char* name) {
    if (!room || !name) return nullptr;
    for (RoomLayer* l = room->head; l; l = l->next)
        if (EqualNoCase(l->name, name)) return l;
    return nullptr;
}

// Moves the layer to its new place in the list, or merges it into a managed layer already at that
// depth. After a merge the record passed in is back in the pool, so a caller that asks for merging
// must look the layer up again before using it.
void Layer_SetDepth(RoomLayerState* room, RoomLayer* layer, int32_t depth, bool mergeManaged) {
    if (!room || !layer || layer->depth == depth) return;
    const int32_t old = layer->depth;
    layer->depth = depth;
    const bool merge = mergeManaged && layer->managed;
    if (depth < old) {
        RoomLayer* walk = layer->prev;
        // Moving towards lower depths stops at the first layer strictly below the new depth, so
        // the layer ends up in front of those with an equal one. In 0, 100, 200, 300, setting the
        // 300 layer to 100 places it between 0 and 100.
        while (walk && walk->depth >= depth) {
            if (merge && walk->managed && walk->depth == depth) {
                MergeLayer(room, layer, walk);
                return;
            }
            walk = walk->prev;
        }
        if (walk == layer->prev && walk) return;  // already just after it
        UnlinkLayer(room, layer);
        // The head is read after unlinking, so when the layer was itself the head it is linked
        // before its old neighbour and not before itself.
        LinkLayerBefore(room, layer, walk ? walk->next : room->head);
    } else {
        RoomLayer* walk = layer->next;
        // Moving towards higher depths passes layers of equal depth, so here the layer ends up
        // behind them.
        while (walk && walk->depth <= depth) {
            if (merge && walk->managed && walk->depth == depth) {
                MergeLayer(room, layer, walk);
                return;
            }
            walk = walk->next;
        }
        if (walk == layer->next) return;  // already just before it (or at the tail)
        UnlinkLayer(room, layer);
        LinkLayerBefore(room, layer, walk);
    }
}

// Frees the elements, running Destroy events for bound instances, and then retires the layer. The
// destroying flag makes a nested call for the same layer return at once, so an event script cannot
// start the work a second time.
void Layer_Destroy(RoomLayerState* room, int32_t layerId) {
    RoomLayer* layer = Layer_FindById(room, layerId);
    if (!layer || layer->destroying) return;
    layer->destroying = true;
    // Destroy events may free further elements of this layer: collect the ids first and free
    // only those still present.
    std::vector<int32_t> ids;
    for (LayerElement* e = layer->head; e; e = e->next) ids.push_back(e->id);
    for (int32_t id : ids) {
        RoomLayer* owner = nullptr;
        LayerElement* e = Layer_FindElementById(room, id, &owner);
        if (e && owner == layer) Layer_FreeElement(room, layer, e, true);
    }
    // Elements a Destroy event put on the layer meanwhile go too (without further events).
    while (layer->head) Layer_FreeElement(room, layer, layer->head, false);
    // Checked again because the events above can run game code that changes the room's layers.
    if (Layer_FindById(room, layerId) == layer) RetireLayer(room, layer);
}

namespace {
// An object counts only when it is a method; any other value counts as a script index when it is
// zero or more. So 0 is a script, while -1, undefined and unset are not.
bool HasScript(const RValue& v) {
    if (v.Kind() == KIND_OBJECT) return v.AsObject() && v.AsObject()->objectKind == OBJECT_KIND_METHOD;
    if (v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET) return false;
    return static_cast<double>(v) >= 0.0;
}
}  // namespace

bool Layer_HasBeginScript(const RoomLayer* layer) {
    return layer && HasScript(layer->beginScript);
}
bool Layer_HasEndScript(const RoomLayer* layer) {
    return layer && HasScript(layer->endScript);
}

// ---- Elements ----------------------------------------------------------------------------------

void Layer_InsertElement(RoomLayerState* room, RoomLayer* layer, LayerElement* element, bool atTail) {
    // Enters the element in the chain, the count and the maps in one go. Its id must be set
    // already, and for an instance element the instance id too, because those are the map keys.
    if (!room || !layer || !element) return;
    if (atTail) {
        PushElementTail(layer, element);
    } else if (element->kind == ELEM_INSTANCE) {
        PushElementHead(layer, element);
    } else {
        LayerElement* last = nullptr;
        // Without atTail, elements other than instances go right behind the leading run of active
        // instances, which keeps that block unbroken at the front.
        for (LayerElement* e = layer->head; e && IsActiveInstanceElement(e); e = e->next) last = e;
        InsertElementAfter(layer, last, element);
    }
    ++layer->elementCount;
    element->layer = layer;
    room->elementMap.Insert(element->id, element);
    if (element->kind == ELEM_INSTANCE) {
        auto* ie = static_cast<InstanceElement*>(element);
        room->instanceMap.Insert(ie->instanceId, ie);
    }
}

// Leaves e->layer set and the maps alone. Callers clear the layer pointer straight afterwards: a
// second call with it still set would see null links and empty the layer's head and tail.
void Layer_UnlinkElement(LayerElement* e) {
    RoomLayer* layer = e ? e->layer : nullptr;
    if (!layer) return;
    if (e->prev) e->prev->next = e->next;
    else layer->head = e->next;
    if (e->next) e->next->prev = e->prev;
    else layer->tail = e->prev;
    e->next = e->prev = nullptr;
    --layer->elementCount;
}

// The id is assigned before inserting because the element map is keyed by it. It is returned even
// when building could not finish, in which case the element stays on the layer unbuilt.
int32_t Layer_AddElement(RoomLayerState* room, RoomLayer* layer, LayerElement* element, bool build) {
    if (!room || !layer || !element) return -1;
    element->id = Layer_NextElementId();
    Layer_InsertElement(room, layer, element, false);
    if (build) Layer_BuildElement(room, layer, element);
    return element->id;
}

// Puts the element on the first layer at exactly this depth. When none fits, a managed layer is
// made if managedOnly is set; otherwise the result is -1 and the element remains the caller's.
int32_t Layer_AddElementAtDepth(RoomLayerState* room, int32_t depth, LayerElement* element, bool build,
                                bool managedOnly) {
    if (!room || !element) return -1;
    RoomLayer* target = nullptr;
    // The list is in ascending depth order, so the search can end at the first deeper layer.
    for (RoomLayer* l = room->head; l && l->depth <= depth; l = l->next)
        if (l->depth == depth && (!managedOnly || l->managed)) {
            target = l;
            break;
        }
    if (!target) {
        if (!managedOnly) return -1;
        target = Layer_CreateManaged(room, depth);
    }
    return Layer_AddElement(room, target, element, build);
}

LayerElement* Layer_FindElementById(RoomLayerState* room, int32_t id, RoomLayer** layerOut) {
    if (!room) return nullptr;
    LayerElement* found = nullptr;
    // Remembers the last element found through the map, which spares a lookup when the same id is
    // asked for repeatedly. Code that frees an element must clear this pointer, since the record
    // is recycled and not deleted.
    if (room->elementCache && room->elementCache->id == id) {
        found = room->elementCache;
    } else {
        if (LayerElement* const* mapped = room->elementMap.Find(id)) {
            found = *mapped;
            room->elementCache = found;
        }
    }
    // Written only on success, so callers set their variable to null beforehand.
    if (found && layerOut) *layerOut = found->layer;
    return found;
}

// Takes the element out of the maps, undoes its runtime part, unlinks it and returns it to the
// pool. With a null room the map steps are skipped, which Layer_FreeRoomLayers uses once it has
// dropped the maps itself.
void Layer_FreeElement(RoomLayerState* room, RoomLayer* layer, LayerElement* element, bool destroyInstance) {
    if (!layer || !element) return;
    if (room) {
        auto* entry = room->elementMap.FindEntry(element->id);
        // Removed only when the entry is this very element, so another element registered under
        // the same id keeps its entry.
        if (entry && entry->value == element) room->elementMap.RemoveEntry(entry);
        if (room->elementCache == element) room->elementCache = nullptr;
    }
    // Only an element bound to a live instance destroys it: an element of a stored room names
    // ids that instances of the running room may carry.
    const bool bound = element->kind == ELEM_INSTANCE && static_cast<InstanceElement*>(element)->instance;
    Layer_TeardownElement(room, element);
    int32_t destroyId = -1;
    if (element->kind == ELEM_INSTANCE) {
        auto* ie = static_cast<InstanceElement*>(element);
        if (room) {
            auto* entry = room->instanceMap.FindEntry(ie->instanceId);
            if (entry && entry->value == ie) room->instanceMap.RemoveEntry(entry);
        }
        // Teardown does nothing for an element that was never built, so an instance still bound to
        // one is taken off the layer here.
        if (ie->instance) Layer_SetInstanceLayer(ie->instance, -1);
        if (destroyInstance && bound && ie->instanceId != -14) destroyId = ie->instanceId;
        ie->instance = nullptr;
    }
    Layer_UnlinkElement(element);
    element->layer = nullptr;
    LayerPool_ReturnElement(element);
    // The Destroy event runs after the element is gone, so whatever it does to the layer sees a
    // consistent list.
    if (destroyId != -1) Instance_Destroy(nullptr, nullptr, destroyId, true, false);
}

void Layer_DestroyElement(RoomLayerState* room, int32_t elementId, bool destroyEmptyManagedLayer,
                          bool destroyInstance) {
    RoomLayer* layer = nullptr;
    LayerElement* e = Layer_FindElementById(room, elementId, &layer);
    if (!e) return;
    // Noted before freeing, because a Destroy event may retire the layer and its record would then
    // no longer hold this id.
    const int32_t layerId = layer ? layer->id : -1;
    Layer_FreeElement(room, layer, e, destroyInstance);
    // The lookup and pointer comparison confirm that the layer survived the Destroy event before
    // its fields are trusted.
    if (destroyEmptyManagedLayer && layer && Layer_FindById(room, layerId) == layer && layer->managed &&
        layer->elementCount == 0)
        Layer_Destroy(room, layerId);
}

// Returns zeroed cells, or null for a count of zero, a count above the limit or a failed
// allocation, so callers have a single failure to check.
uint32_t* Tilemap_AllocateCells(uint64_t count) {
    if (count == 0 || count > kMaxTilemapCells) return nullptr;
    try {
        return new uint32_t[count]();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Changes the map size and keeps the overlapping top left part, with new cells zero. On failure it
// returns false and leaves the old cells and size as they were, because nothing is replaced before
// the new block exists.
bool TilemapElement::Resize(TilemapElement* t, int32_t width, int32_t height) {
    if (!t) return false;
    if (width == t->width && height == t->height && t->cells) return true;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Compared again after clamping: asking for 0 by 5 on a map that is 1 by 5 changes nothing.
    if (width == t->width && height == t->height && t->cells) return true;
    // Widened before multiplying, as 70000 by 70000 is 4.9 billion and would overflow 32 bits.
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    uint32_t* cells = Tilemap_AllocateCells(count);
    if (!cells) return false;
    if (t->cells) {
        // Copied row by row because the row length changes. Going from 4 by 3 to 6 by 2 keeps two
        // rows of four cells, and the second row moves from index 4 to index 6.
        const int32_t rows = std::min(height, t->height), cols = std::min(width, t->width);
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(cells + static_cast<uint64_t>(r) * width, t->cells + static_cast<uint64_t>(r) * t->width,
                        static_cast<size_t>(std::max(cols, 0)) * sizeof(uint32_t));
    }
    if (t->cellsOwned) delete[] t->cells;
    t->cells = cells;
    t->cellsOwned = true;
    t->width = width;
    t->height = height;
    return true;
}

// ---- Runtime parts -----------------------------------------------------------------------------

void Layer_BuildElement(RoomLayerState* room, RoomLayer* layer, LayerElement* element) {
    // Does nothing for an element already built. The early returns below leave `built` false, so
    // an element whose instance or hook is not available yet can be built by a later call.
    if (!room || !layer || !element || element->built || element->kind < 1 || element->kind > 8) return;
    switch (element->kind) {
    case ELEM_INSTANCE: {
        auto* ie = static_cast<InstanceElement*>(element);
        if (ie->instanceId < 0) return;
        CInstance* instance = CInstance_FindById(ie->instanceId);
        if (!instance) return;
        if ((instance->instanceFlags & IFLAG_ON_LAYER) != 0 && instance->layerId != -1) {
            // An older element of this instance goes.
            if (RoomLayer* old = Layer_FindById(room, instance->layerId)) {
                for (LayerElement* e = old->head; e; e = e->next) {
                    if (e == element || e->kind != ELEM_INSTANCE || static_cast<InstanceElement*>(e)->instance != instance)
                        continue;
                    // Unlinked by hand and not through Layer_FreeElement, which would also mark
                    // the instance as off its layer and could destroy it. The break follows
                    // because e is back in the pool and its next pointer is gone.
                    room->elementMap.Remove(e->id);
                    if (room->elementCache == e) room->elementCache = nullptr;
                    Layer_UnlinkElement(e);
                    e->layer = nullptr;
                    static_cast<InstanceElement*>(e)->instance = nullptr;
                    LayerPool_ReturnElement(e);
                    break;
                }
            }
        }
        ie->instance = instance;
        Layer_SetInstanceLayer(instance, layer->id);
        break;
    }
    case ELEM_LEGACY_TILES: {
        auto* lt = static_cast<LegacyTilesElement*>(element);
        lt->tileCount = static_cast<int32_t>(lt->tiles.size());
        lt->blocks.clear();
        // Splits the tiles into blocks of at most 32; 70 tiles give blocks of 32, 32 and 6.
        for (size_t i = 0; i < lt->tiles.size(); i += 32)
            lt->blocks.emplace_back(lt->tiles.begin() + static_cast<ptrdiff_t>(i),
                                    lt->tiles.begin() + static_cast<ptrdiff_t>(std::min(i + 32, lt->tiles.size())));
        break;
    }
    case ELEM_SEQUENCE:
        // Without a build hook, or when the hook refuses, the sequence stays unbuilt and teardown
        // will skip it.
        if (!Layer_SequenceHooks().build ||
            !Layer_SequenceHooks().build(room, layer, static_cast<SequenceElement*>(element)))
            return;
        break;
    default: break;
    }
    element->built = true;
}

LayerSequenceHooks& Layer_SequenceHooks() {
    // Made on first use, so it can be filled in during static initialisation whatever the order of
    // the source files.
    static LayerSequenceHooks hooks;
    return hooks;
}

// Undoes Layer_BuildElement but leaves the element linked and in the maps, so it can be built
// again.
void Layer_TeardownElement(RoomLayerState* room, LayerElement* element) {
    if (!element || !element->built) return;
    if (element->kind == ELEM_SEQUENCE && Layer_SequenceHooks().teardown)
        Layer_SequenceHooks().teardown(room, static_cast<SequenceElement*>(element));
    if (element->kind == ELEM_INSTANCE) {
        auto* ie = static_cast<InstanceElement*>(element);
        // Looked up by id and not through the stored pointer, so nothing is written when the id no
        // longer leads to an instance.
        if (ie->instanceId >= 0)
            if (CInstance* instance = CInstance_FindById(ie->instanceId)) Layer_SetInstanceLayer(instance, -1);
        ie->instance = nullptr;
    } else if (element->kind == ELEM_LEGACY_TILES) {
        static_cast<LegacyTilesElement*>(element)->blocks.clear();
    }
    element->built = false;
}

void Layer_TeardownRoom(RoomLayerState* room) {
    if (!room) return;
    // The next pointer is read after each teardown, so a sequence teardown hook must not free or
    // unlink the element it is given.
    for (RoomLayer* l = room->head; l; l = l->next)
        for (LayerElement* e = l->head; e; e = e->next) Layer_TeardownElement(room, e);
}

void Layer_FreeRoomLayers(RoomLayerState* room) {
    if (!room) return;
    // Freeing an element that was never built runs nothing: no teardown, no script, nothing that
    // could look an element up. A room none of whose elements is built (a room never entered,
    // as most are when the game ends) drops its maps at once, and its elements are freed without
    // taking each out of them, one lookup and removal fewer per element.
    bool anyBuilt = false;
    for (RoomLayer* l = room->head; l && !anyBuilt; l = l->next)
        for (LayerElement* e = l->head; e; e = e->next)
            if (e->built) {
                anyBuilt = true;
                break;
            }
    RoomLayerState* mapped = room;
    if (!anyBuilt) {
        room->elementMap.Release();
        room->instanceMap.Release();
        room->elementCache = nullptr;
        mapped = nullptr;
    }
    // Each pass frees the head until none is left, so no pointer to a freed record is followed.
    // Instances are not destroyed here; bound ones are only marked as off their layer.
    while (RoomLayer* layer = room->head) {
        while (layer->head) Layer_FreeElement(mapped, layer, layer->head, false);
        UnlinkLayer(room, layer);
        LayerPool_ReturnLayer(layer);
    }
    room->layerMap.Release();
    room->elementMap.Release();
    room->instanceMap.Release();
    room->elementCache = nullptr;
}

// ---- Copying -----------------------------------------------------------------------------------

namespace {
// Makes an unlinked copy with the same id and name. Null means there is nothing to copy, for a
// background without settings or an unknown kind, and the caller leaves that element out.
LayerElement* CopyElement(const LayerElement* s) {
    LayerElement* d = nullptr;
    switch (s->kind) {
    case ELEM_BACKGROUND: {
        auto* src = static_cast<const BackgroundElement*>(s);
        if (!src->settings) return nullptr;
        auto* e = static_cast<BackgroundElement*>(LayerPool_TakeElement(ELEM_BACKGROUND));
        e->settings = new BackgroundElementData(*src->settings);
        d = e;
        break;
    }
    case ELEM_INSTANCE: {
        auto* e = static_cast<InstanceElement*>(LayerPool_TakeElement(ELEM_INSTANCE));
        // Only the id is carried over; the copy is bound to an instance when Layer_BuildElement
        // finds one with that id.
        e->instanceId = static_cast<const InstanceElement*>(s)->instanceId;
        d = e;
        break;
    }
    case ELEM_LEGACY_TILES: {
        auto* src = static_cast<const LegacyTilesElement*>(s);
        auto* e = static_cast<LegacyTilesElement*>(LayerPool_TakeElement(ELEM_LEGACY_TILES));
        e->tiles = src->tiles;
        e->blocks = src->blocks;
        d = e;
        d->id = s->id;
        d->name = s->name;
        // Blocks that came across count as built, so Layer_BuildElement leaves them alone; without
        // blocks the copy waits to be built. This is why the case returns before the shared
        // ending, which would set built to false.
        d->built = !e->blocks.empty();
        return d;
    }
    case ELEM_SPRITE: {
        auto* src = static_cast<const SpriteElement*>(s);
        auto* e = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
        e->sprite = src->sprite;
        e->imageIndex = src->imageIndex;
        // The animation of the copy starts from the source's image index, not from wherever the
        // source's track had got to.
        e->frameTrackPosition = src->imageIndex;
        e->imageSpeed = src->imageSpeed;
        e->speedType = src->speedType;
        e->xscale = src->xscale;
        e->yscale = src->yscale;
        e->angle = src->angle;
        e->colour = src->colour;
        e->alpha = src->alpha;
        e->x = src->x;
        e->y = src->y;
        d = e;
        break;
    }
    case ELEM_TILEMAP: {
        auto* src = static_cast<const TilemapElement*>(s);
        auto* e = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
        e->tileset = src->tileset;
        e->x = src->x;
        e->y = src->y;
        e->frame = src->frame;
        if (src->cells && src->width > 0 && src->height > 0) {
            const uint64_t n = static_cast<uint64_t>(src->width) * static_cast<uint64_t>(src->height);
            // The copy gets cells of its own, so changing tiles in a live room does not alter the
            // stored one.
            e->cells = new uint32_t[n];
            std::memcpy(e->cells, src->cells, n * sizeof(uint32_t));
            e->cellsOwned = true;
        }
        e->width = src->width;
        e->height = src->height;
        d = e;
        break;
    }
    case ELEM_PARTICLES: {
        auto* e = static_cast<ParticleElement*>(LayerPool_TakeElement(ELEM_PARTICLES));
        const auto* src = static_cast<const ParticleElement*>(s);
        e->systemId = src->systemId;
        e->assetIndex = src->assetIndex;
        e->xscale = src->xscale;
        e->yscale = src->yscale;
        e->angle = src->angle;
        e->colour = src->colour;
        e->alpha = src->alpha;
        e->x = src->x;
        e->y = src->y;
        d = e;
        break;
    }
    case ELEM_TILE: {
        auto* e = static_cast<TileElement*>(LayerPool_TakeElement(ELEM_TILE));
        const auto* src = static_cast<const TileElement*>(s);
        *e = *src;
        // The assignment also copied the source's links, which point into another layer's chain.
        e->next = e->prev = nullptr;
        e->layer = nullptr;
        d = e;
        break;
    }
    case ELEM_SEQUENCE: {
        auto* e = static_cast<SequenceElement*>(LayerPool_TakeElement(ELEM_SEQUENCE));
        const auto* src = static_cast<const SequenceElement*>(s);
        *e = *src;
        e->next = e->prev = nullptr;
        e->layer = nullptr;
        e->changed = 0;
        d = e;
        break;
    }
    default: return nullptr;
    }
    d->id = s->id;
    d->name = s->name;
    d->built = false;
    return d;
}
}  // namespace

// Replaces the destination's layers with copies under the same layer and element ids. The two
// states must be different, since the destination is emptied before the source is read. Nothing is
// built here.
void Layer_CopyRoomLayers(RoomLayerState* destination, const RoomLayerState* source) {
    if (!destination || !source) return;
    Layer_FreeRoomLayers(destination);
    for (const RoomLayer* s = source->head; s; s = s->next) {
        RoomLayer* layer = LayerPool_TakeLayer();
        layer->id = s->id;
        layer->depth = s->depth;
        layer->x = s->x;
        layer->y = s->y;
        layer->hspeed = s->hspeed;
        layer->vspeed = s->vspeed;
        layer->visible = s->visible;
        layer->destroying = s->destroying;
        layer->managed = s->managed;
        layer->beginScript = s->beginScript;
        layer->endScript = s->endScript;
        // Pins the copied script objects for this layer, matching the unpinning in
        // LayerPool_ReturnLayer.
        for (RValue* v : {&layer->beginScript, &layer->endScript})
            if (VXObjectBase* o = v->AsObject()) GCRoots_Add(o);
        layer->effectActive = s->effectActive;
        layer->effectEnabled = s->effectEnabled;
        layer->effect = s->effect;
        layer->shader = s->shader;
        if (s->effectInfo) layer->effectInfo = new LayerEffectInfo(*s->effectInfo);
        // A name inside the game data can be shared by pointer. Any other name lives in the source
        // layer's own string and is copied, or it would dangle once that layer is reset.
        layer->SetName(s->name, !s->name || Layer_IsInGameData(s->name));
        for (const LayerElement* e = s->head; e; e = e->next)
            if (LayerElement* copy = CopyElement(e)) Layer_InsertElement(destination, layer, copy, false);
        // Appending is enough, because the source list is already in depth order.
        LinkLayerBefore(destination, layer, nullptr);
        destination->layerMap.Insert(layer->id, layer);
    }
}

// ---- Game data ---------------------------------------------------------------------------------

void Layer_SetGameDataImage(const uint8_t* data, size_t size) {
    // The image is not copied, so it must stay in memory while layers borrow names from it.
    s_imageData = data;
    s_imageSize = size;
}

bool Layer_IsInGameData(const void* pointer) {
    auto* p = static_cast<const uint8_t*>(pointer);
    // The end is exclusive. With no image set every pointer is reported as outside, so names are
    // then copied rather than borrowed.
    return s_imageData && p >= s_imageData && p < s_imageData + s_imageSize;
}
