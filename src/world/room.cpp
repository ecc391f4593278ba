/*
 * Builds, copies, empties and sweeps rooms, and keeps their instances in step with the other
 * structures that refer to them: the id map, the objects' lists, the layers and the collision
 * tree. A room holds its instances on two linked lists, active and deactivated, and flags on the
 * instance record which one it is on. Destruction is split: instances are marked dead or pending
 * first, and RemoveDeadInstances unlinks and lets go of them later, so walks over the lists stay
 * valid in between. The collision tree serves the current room alone, hence the many comparisons
 * with g_CurrentRoom.
 */
#include "world/room.h"
#include "world/camera.h"

#include <cmath>

#include "runtime/code.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "runtime/variable_access.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/collision_tree.h"
#include "world/object.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/selectors.h"
#include "world/step.h"

// Instances marked dead and not yet swept; at 0 the sweep skips walking the lists.
// Room_MarkInstanceDead raises it once per instance, however often it is called for it.
int32_t g_DeadInstanceCount = 0;
int32_t g_PendingDestroyCount = 0;
static int64_t s_sweepVisits = 0;  // instances the sweeps looked at (see Room_SweepVisitsForTest)

int64_t Room_SweepVisitsForTest() { return s_sweepVisits; }

// ---- The rollback session's frames and the cameras switch ------------------------------------

// The rollback session's frame numbers (-1 without a session) that time the deferred
// destruction of managed instances.
int64_t Room_RollbackConfirmedFrame() {
    return Rollback_GetConfirmedFrame();
}
int64_t Room_RollbackCurrentFrame() {
    return Rollback_GetCurrentFrame();
}

// Game data of the new format (major version 2 and later): cameras, CleanUp at teardown.
static bool NewFormat() {
    return World_GameFlags().newFormat;
}

void Room_MarkInstanceDead(CInstance* instance) {
    if (!instance || (instance->instanceFlags & IFLAG_DEAD)) return;
    instance->instanceFlags |= IFLAG_DEAD;
    ++g_DeadInstanceCount;
}

// ---- Instance lists ---------------------------------------------------------------------------

void RoomInstanceList::Append(CInstance* instance) {
    // The links are fields of the instance itself, so it must be off any other room list before it
    // is appended here.
    instance->roomNext = nullptr;
    instance->roomPrevious = m_tail;
    if (m_tail)
        m_tail->roomNext = instance;
    else
        m_head = instance;
    m_tail = instance;
    ++m_count;
}

// Needs an instance that is on this very list: a missing neighbour is taken to mean this list's
// head or tail, so one from another list would upset both lists and their counts. Remove checks
// membership first, at the price of a walk.
void RoomInstanceList::Unlink(CInstance* instance) {
    (instance->roomPrevious ? instance->roomPrevious->roomNext : m_head) = instance->roomNext;
    (instance->roomNext ? instance->roomNext->roomPrevious : m_tail) = instance->roomPrevious;
    instance->roomNext = instance->roomPrevious = nullptr;
    --m_count;
}

bool RoomInstanceList::Contains(const CInstance* instance) const {
    for (CInstance* i = m_head; i; i = i->roomNext)
        if (i == instance) return true;
    return false;
}

bool RoomInstanceList::Remove(CInstance* instance) {
    if (!instance || !Contains(instance)) return false;
    Unlink(instance);
    return true;
}

void RoomInstanceList::Clear() {
    for (CInstance* i = m_head; i;) {
        CInstance* next = i->roomNext;
        i->roomNext = i->roomPrevious = nullptr;
        i = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

// ---- Slots ------------------------------------------------------------------------------------

void RoomView::Reset(bool newFormat) {
    // The surface outlives a reset. The camera does so only in the old format; in the new one it
    // falls back to the RoomView default, and CopyFrom later assigns a clone.
    const int32_t surface = surfaceId;
    const int32_t camera = cameraId;
    *this = RoomView{};
    surfaceId = surface;
    if (!newFormat) cameraId = camera;
}

// ---- Construction and teardown ------------------------------------------------------------------

CRoom::CRoom() {
    self = this;
    // The slots must exist before Clear, which resets each of them through its pointer.
    for (auto& slot : backgrounds) slot = new RoomBackground();
    for (auto& view : views) view = new RoomView();
    Clear();
}

// The room poses as g_CurrentRoom while it goes, so the physics hook and the CleanUp events run
// against it. The order matters: events first, while the instances are still in place, then the
// carried ones are taken out, then the contents go, and last the slots, which ClearContents still
// resets.
CRoom::~CRoom() {
    CRoom* previous = g_CurrentRoom;
    const int32_t previousIndex = g_CurrentRoomIndex;
    const bool wasCurrent = previous == this;
    if (!wasCurrent) g_CurrentRoom = this;
    if (Instance_PhysicsHooks().roomFreed) Instance_PhysicsHooks().roomFreed(this);
    // CleanUp once for every instance that neither died nor travels on.
    if (NewFormat()) {
        auto cleanUp = [](CInstance* instance, uint32_t skip) {
            if (instance->instanceFlags & (skip | IFLAG_CLEANED_UP)) return;
            // Set before the event runs, so CleanUp cannot come a second time for the same
            // instance.
            instance->instanceFlags |= IFLAG_CLEANED_UP;
            PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
        };
        for (CInstance* i = active.Head(); i;) {
            CInstance* next = i->roomNext;
            cleanUp(i, IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_PERSISTENT);
            i = next;
        }
        for (CInstance* i = deactivated.Head(); i;) {
            CInstance* next = i->roomNext;
            cleanUp(i, IFLAG_DEAD | IFLAG_PERSISTENT);
            i = next;
        }
    }
    // Travelling instances must leave the lists now, or ClearContents would let go of them along
    // with the rest.
    for (CInstance* carried : Room_CarriedOver())
        if (active.Contains(carried) || deactivated.Contains(carried)) RemoveInstanceKeepObject(carried);
    // The room stands in as the current one while its instances clean up and go, but the
    // collision tree is not this room's unless it was current: with another room in play the
    // tree is that room's and stays as it is (rebuilding it from this room's emptied lists
    // would drop every instance of the room in play from it); with none, it may still hold
    // this room's instances, and is emptied. Either way no object is walked, which for each
    // room freed at the game's end made the shutdown grow with rooms times objects.
    ClearContents();
    if (wasCurrent)
        Room_RebuildCollisionTree();
    else if (!previous)
        Room_DropCollisionTree();
    for (auto& slot : backgrounds) delete slot;
    for (auto& view : views) delete view;
    if (!wasCurrent) {
        g_CurrentRoom = previous;
        g_CurrentRoomIndex = previousIndex;
    } else {
        g_CurrentRoom = nullptr;
    }
}

// The tree indexes the current room only, so clearing any other room must leave it alone.
void CRoom::Clear() {
    ClearContents();
    if (g_CurrentRoom == this) Room_RebuildCollisionTree();
}

// Puts the settings back to their defaults and lets go of all instances without rebuilding the
// tree, which is left to the callers. The instance and tile records are not cleared here; CopyFrom
// replaces them.
void CRoom::ClearContents() {
    lastTileIndex = -1;
    caption.reset();
    speed = 30;
    width = 640;
    height = 480;
    persistent = false;
    backgroundColour = 0xC0C0C0;
    showBackgroundColour = true;
    for (auto* slot : backgrounds) slot->Reset();
    viewsEnabled = false;
    clearViewBackground = false;
    clearDisplayBuffer = false;
    for (auto* view : views) view->Reset(NewFormat());
    creationCodeText.reset();
    physicsWorldEnabled = false;
    // Layers first: their instance elements point at the instances freed next.
    Layer_FreeRoomLayers(&layers);
    FreeActiveInstances();
    FreeDeactivatedInstances();
    createdIds.clear();
    tileCount = 0;
    tiles.clear();
    effectLayerIds.clear();
    sequenceElementIds.clear();
}

// ---- Copy ----------------------------------------------------------------------------------------

void CRoom::CopyFrom(const CRoom* t, bool clearFirst, bool createInstances) {
    // The clearing comes before the null test, so a null source with clearFirst leaves a cleared
    // room.
    if (clearFirst) Clear();
    if (!t) return;
    caption = t->caption;
    width = t->width;
    height = t->height;
    speed = t->speed;
    persistent = t->persistent;
    backgroundColour = t->backgroundColour;
    showBackgroundColour = t->showBackgroundColour;
    creationCodeText = t->creationCodeText;
    creationCode = t->creationCode;
    physicsWorldEnabled = t->physicsWorldEnabled;
    gravityX = t->gravityX;
    gravityY = t->gravityY;
    pixelsToMetres = t->pixelsToMetres;
    for (int32_t i = 0; i < ROOM_BACKGROUND_SLOTS; ++i) *backgrounds[i] = *t->backgrounds[i];
    viewsEnabled = t->viewsEnabled;
    clearViewBackground = t->clearViewBackground;
    clearDisplayBuffer = t->clearDisplayBuffer;
    for (int32_t i = 0; i < ROOM_VIEW_SLOTS; ++i) {
        // Assigning the whole slot also takes over the source's surface and camera, so this room's
        // own are saved first and put back.
        const int32_t surface = views[i]->surfaceId;
        const int32_t camera = views[i]->cameraId;
        *views[i] = *t->views[i];
        views[i]->surfaceId = surface;
        if (NewFormat()) {
            // Each visit works on clones of the template's cameras.
            CCamera* clone = g_CameraManager.CloneCamera(t->views[i]->cameraId);
            views[i]->cameraId = clone ? clone->GetID() : -1;
        } else {
            views[i]->cameraId = camera;
        }
    }
    recordVersion = t->recordVersion;
    layerData = t->layerData;
    Layer_CopyRoomLayers(&layers, &t->layers);
    effectLayerIds = t->effectLayerIds;
    Layer_EnsureScriptInstanceFor(&layers);

    // Records: always value copies here, so a duplicate keeps its own and a live room is not
    // affected by later room_instance_add on its template.
    hasRecord = t->hasRecord;
    instanceRecords = t->instanceRecords;
    tileRecords = t->tileRecords;
    if (ownsRecords) tileCount = static_cast<int32_t>(tileRecords.size());

    if (createInstances && t->hasRecord) {
        tileCount = static_cast<int32_t>(t->tileRecords.size());
        createdIds.clear();
        createdIds.reserve(instanceRecords.size());
        for (const RoomInstanceRecord& r : instanceRecords) {
            // An instance that travelled here already carries this id; placing its record again
            // would make a second one.
            if (r.objectIndex < 0 || Room_IsCarriedOver(r.id)) continue;
            if (!Object_Exists(r.objectIndex)) continue;  // an object missing from the data places nothing
            const int32_t savedObject = g_EventObject;
            g_EventObject = r.objectIndex;
            auto* instance = new CInstance(static_cast<float>(r.x), static_cast<float>(r.y), r.id, r.objectIndex,
                                           registersInstances);
            g_EventObject = savedObject;
            instance->creationCode = Code_GetByIndex(r.creationCode);
            instance->preCreationCode = Code_GetByIndex(r.preCreationCode);
            instance->SetImageXScale(r.xscale);
            instance->SetImageYScale(r.yscale);
            instance->imageSpeed = r.imageSpeed;
            instance->imageIndex = static_cast<float>(r.imageIndex);
            instance->sequencePosition = instance->sequencePositionPrevious = static_cast<float>(r.imageIndex);
            // The colour word holds the blend in its low 24 bits and the alpha in the top byte:
            // 0x80FFFFFF gives blend 0xFFFFFF and alpha 128 / 255, about 0.5.
            instance->imageBlend = r.colour & 0xFFFFFF;
            instance->imageAlpha = static_cast<float>(r.colour >> 24) / 255.0f;
            instance->UpdateSimpleDrawFlag();
            instance->SetImageAngle(r.angle);
            // Layers are not built: the instance is placed without one.
            active.Append(instance);
            if (registersInstances) InstanceMap_Add(instance);
            if (g_CurrentRoom == this) CollisionTree_AddInstance(instance);
            createdIds.push_back(r.id);
        }
        tiles.clear();
        tiles.reserve(t->tileRecords.size());
        for (const RoomTileRecord& r : t->tileRecords) {
            RoomTile tile;
            tile.x = static_cast<float>(r.x);
            tile.y = static_cast<float>(r.y);
            tile.background = r.background;
            tile.left = r.left;
            tile.top = r.top;
            tile.width = r.width;
            tile.height = r.height;
            tile.depth = static_cast<float>(r.depth);
            tile.id = r.id;
            tile.xscale = r.xscale;
            tile.yscale = r.yscale;
            tile.blend = r.colour & 0xFFFFFF;
            tile.alpha = static_cast<float>(r.colour >> 24) / 255.0f;
            tile.visible = true;
            tiles.push_back(tile);
        }
    } else if (!ownsRecords) {
        tiles = t->tiles;
        tileCount = t->tileCount;
    }

    // Live instances of a template (after room_assign) are copied with their state.
    for (CInstance* source = t->active.Head(); source; source = source->roomNext) {
        auto* copy = new CInstance(source->x, source->y, source->id, source->objectIndex, false);
        copy->CopyFrom(source, registersInstances);
        copy->id = source->id;
        copy->instanceFlags &= ~IFLAG_ON_DEACTIVATED_LIST;
        active.Append(copy);
        if (registersInstances) InstanceMap_Add(copy);
    }
    for (CInstance* source = t->deactivated.Head(); source; source = source->roomNext) {
        auto* copy = new CInstance(source->x, source->y, source->id, source->objectIndex, false);
        copy->CopyFrom(source, false);
        copy->id = source->id;
        // Both flags are needed: TakeOffList looks at the first, ApplyActivationChanges at the
        // second. Without IFLAG_DEACTIVATED the next activation pass would make the copy active.
        copy->instanceFlags |= IFLAG_ON_DEACTIVATED_LIST | IFLAG_DEACTIVATED;
        deactivated.Append(copy);
        if (registersInstances) InstanceMap_Add(copy);
    }
}

// ---- Instances entering ---------------------------------------------------------------------------

// An object whose ancestors take part in collisions gets its instances indexed too.
static void MarkCollisionTargetFromAncestors(CObject* object) {
    if (!object) return;
    // The answer is stored on the object itself, so once it is marked, later calls end at the flag
    // test. An object without such an ancestor is walked again each time, so a flag set on an
    // ancestor later is still picked up.
    const uint32_t wanted = OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET;
    if (object->flags & wanted) return;
    for (CObject* a = object->parent; a; a = a->parent) {
        if (a->flags & wanted) {
            object->flags |= OBJECT_FLAG_COLLISION_TARGET;
            return;
        }
    }
}

// Makes an instance under a given id and enters it in the active list and the id map, and for the
// current room also in the tree and, if its object uses physics, in the physics setup. The object
// is marked as a collision target before the tree step, so the mark is in place when the instance
// is added. Returns null for an unknown object or a locked managed one.
CInstance* CRoom::CreateInstanceWithId(float x, float y, int32_t objectIndex, int32_t id) {
    if (!Object_Exists(objectIndex)) return nullptr;
    // While a rollback session locks managed objects (before its game starts, in draws) none is made.
    if (g_ManagedWriteLock > 0 && (Object_Find(objectIndex)->flags & OBJECT_FLAG_MANAGED)) {
        Runtime_ReportError(
            "Unable to create managed object during draw or destroy event and before the rollback start event. %s",
            g_RollbackErrorText);
        return nullptr;
    }
    auto* instance = new CInstance(x, y, id, objectIndex, true);
    active.Append(instance);
    InstanceMap_Add(instance);
    MarkCollisionTargetFromAncestors(instance->object);
    if (g_CurrentRoom == this) CollisionTree_AddInstance(instance);
    if (g_CurrentRoom == this && instance->object && instance->object->usesPhysics && Instance_PhysicsHooks().setup)
        Instance_PhysicsHooks().setup(instance);
    return instance;
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
    // Tested before an id is drawn, so a failed call uses none up.
    if (!Object_Exists(objectIndex)) return nullptr;
    return CreateInstanceWithId(x, y, objectIndex, Instance_NextId());
}

// Takes in an existing instance. Its IFLAG_DEACTIVATED picks the list, and the list flag is set to
// match because TakeOffList searches by it. A deactivated instance is not added to the tree.
void CRoom::AddInstance(CInstance* instance) {
    if (!instance) return;
    if (instance->instanceFlags & IFLAG_DEACTIVATED) {
        instance->instanceFlags |= IFLAG_ON_DEACTIVATED_LIST;
        deactivated.Append(instance);
    } else {
        instance->instanceFlags &= ~IFLAG_ON_DEACTIVATED_LIST;
        active.Append(instance);
    }
    InstanceMap_Add(instance);
    MarkCollisionTargetFromAncestors(instance->object);
    if (g_CurrentRoom == this && !(instance->instanceFlags & IFLAG_DEACTIVATED)) CollisionTree_AddInstance(instance);
}

// ---- Instances leaving ------------------------------------------------------------------------------

// Off whichever of the room's lists holds it; false when neither does.
static bool TakeOffList(CRoom* room, CInstance* instance) {
    // The flag only says which list to search first; the other is tried too, so a flag that lags
    // behind the lists still ends in a removal. Each Remove walks its list, so the cost grows with
    // the number of instances.
    if (instance->instanceFlags & IFLAG_ON_DEACTIVATED_LIST) {
        if (room->deactivated.Remove(instance)) {
            instance->instanceFlags &= ~IFLAG_ON_DEACTIVATED_LIST;
            return true;
        }
        return room->active.Remove(instance);
    }
    if (room->active.Remove(instance)) return true;
    if (room->deactivated.Remove(instance)) {
        instance->instanceFlags &= ~IFLAG_ON_DEACTIVATED_LIST;
        return true;
    }
    return false;
}

void CRoom::RemoveInstance(CInstance* instance) {
    if (!instance) return;
    Layer_RemoveInstance(this, instance);
    InstanceMap_Remove(instance);
    // An instance on neither of this room's lists is not let go here, though its layer and id map
    // entries have been taken out.
    if (!TakeOffList(this, instance)) return;
    Instance_LetGo(instance);
}

// Takes the instance out of the layer, id map, pending lists, tree, object lists and room list but
// does not let go of it, so that it can join another room through AddInstance. The object pointer
// is saved first and put back last, whatever the removals do to it.
void CRoom::RemoveInstanceKeepObject(CInstance* instance) {
    if (!instance) return;
    Layer_RemoveInstance(this, instance);
    InstanceMap_Remove(instance);
    CObject* object = instance->object;
    PendingLists_RemoveInstance(instance);
    CollisionTree_RemoveInstance(instance);
    if (object) Object_RemoveInstance(object, instance);
    TakeOffList(this, instance);
    instance->object = object;  // the instance keeps its binding while it travels
}

void CRoom::ForgetInstance(CInstance* instance) {
    if (instance) TakeOffList(this, instance);
}

// Takes the head anew each round instead of remembering a next pointer, so the loop holds even if
// letting go of one instance changes the list. Dead ones are subtracted because no sweep will meet
// them any more; the floor at 0 covers marks that a sweep's reset has already wiped from the
// count.
void CRoom::FreeActiveInstances() {
    while (CInstance* instance = active.Head()) {
        active.Unlink(instance);
        InstanceMap_Remove(instance);
        if (instance->instanceFlags & IFLAG_DEAD) --g_DeadInstanceCount;
        Instance_LetGo(instance);  // leaves the pending lists, the tree and its object's lists
    }
    if (g_DeadInstanceCount < 0) g_DeadInstanceCount = 0;
}

void CRoom::FreeDeactivatedInstances() {
    while (CInstance* instance = deactivated.Head()) {
        deactivated.Unlink(instance);
        InstanceMap_Remove(instance);
        if (instance->instanceFlags & IFLAG_DEAD) --g_DeadInstanceCount;
        Instance_LetGo(instance);
    }
    if (g_DeadInstanceCount < 0) g_DeadInstanceCount = 0;
}

// ---- The sweep --------------------------------------------------------------------------------------

void CRoom::RemoveManagedInstances() {
    for (CInstance* i = active.Head(); i; i = i->roomNext) {
        if (!(i->instanceFlags & IFLAG_MANAGED) || (i->instanceFlags & IFLAG_DEAD)) continue;
        // A pending destruction is cancelled, together with its count, before the immediate one,
        // or RemoveDeadInstances would take up the same instance again.
        if (i->instanceFlags & IFLAG_DESTROY_PENDING) {
            i->instanceFlags &= ~(IFLAG_DESTROY_PENDING | IFLAG_DESTROY_WITH_EVENT);
            --g_PendingDestroyCount;
        }
        Instance_Destroy(i, i, SELECTOR_SELF, false, true);
    }
}

// Runs the deferred destructions that are due, then unlinks and lets go of everything marked dead.
// A pending instance is due when its stamp is below the threshold: with confirmed frame 10, stamp
// 9 goes and stamp 10 waits. Forced at current frame 12 the threshold is 13, so stamps up to 12
// go.
void CRoom::RemoveDeadInstances(bool forced) {
    const int64_t threshold = forced ? Room_RollbackCurrentFrame() + 1 : Room_RollbackConfirmedFrame();
    if (g_PendingDestroyCount > 0) {
        for (CInstance* i = active.Head(); i;) {
            CInstance* next = i->roomNext;
            if ((i->instanceFlags & IFLAG_DESTROY_PENDING) && i->destroyStamp < threshold) {
                const bool withEvent = (i->instanceFlags & IFLAG_DESTROY_WITH_EVENT) != 0;
                // The flags come off before the events, so code running in them finds the instance
                // no longer pending. Destroy comes first, and CleanUp follows only if it has not
                // run yet.
                i->instanceFlags &= ~(IFLAG_DESTROY_PENDING | IFLAG_DESTROY_WITH_EVENT);
                if (withEvent) PerformInstanceEvent(i, i, EVENT_DESTROY, 0);
                if (!(i->instanceFlags & IFLAG_CLEANED_UP)) {
                    i->instanceFlags |= IFLAG_CLEANED_UP;
                    PerformInstanceEvent(i, i, EVENT_CLEANUP, 0);
                }
                Room_MarkInstanceDead(i);
                --g_PendingDestroyCount;
            }
            i = next;
        }
    }
    // Decided after the loop above, which may have raised the count. Beyond the limit the whole
    // tree is dropped and rebuilt once at the end, instead of giving up the instances one at a
    // time.
    const bool rebuild = g_DeadInstanceCount > ROOM_SWEEP_REBUILD_LIMIT;
    if (rebuild) Room_DropCollisionTree();
    if (g_DeadInstanceCount > 0) {
        auto sweep = [this](RoomInstanceList& list) {
            for (CInstance* i = list.Head(); i;) {
                CInstance* next = i->roomNext;
                ++s_sweepVisits;
                if (i->instanceFlags & IFLAG_DEAD) {
                    // A dead instance leaves its layer with the rest of the world (its element
                    // would otherwise stay on the layer, naming freed memory).
                    Layer_RemoveInstance(this, i);
                    list.Unlink(i);
                    InstanceMap_Remove(i);
                    Instance_LetGo(i);
                }
                i = next;
            }
        };
        sweep(active);
        sweep(deactivated);
    }
    if (rebuild) Room_RebuildCollisionTree();
    g_DeadInstanceCount = 0;
}

// ---- Activation ---------------------------------------------------------------------------------------

static void JoinObjectLists(CInstance* instance) {
    // Reenter also passes instances that DetachForLeave skipped and that may still be listed; the
    // test keeps them from being entered twice.
    CObject* object = instance->object;
    if (object && !object->directInstances.Contains(instance)) Object_AddInstance(object, instance);
}

// Brings the lists in line with IFLAG_DEACTIVATED, which may have changed since the last call. An
// activated instance goes to the end of the active list, rejoins its object's lists and is marked
// as moved for collisions; a deactivated one leaves its object's lists but keeps its entry in the
// id map.
void CRoom::ApplyActivationChanges() {
    for (CInstance* i = deactivated.Head(); i;) {
        CInstance* next = i->roomNext;
        if (!(i->instanceFlags & IFLAG_DEACTIVATED)) {
            deactivated.Unlink(i);
            active.Append(i);
            i->instanceFlags &= ~IFLAG_ON_DEACTIVATED_LIST;
            JoinObjectLists(i);
            Collision_MarkMoved(i);
            Layer_ReorderInstanceElement(this, i);
        }
        i = next;
    }
    // Only instances that were active before this call: the tail is fixed first.
    CInstance* last = active.Tail();
    for (CInstance* i = active.Head(); i;) {
        // The link has to be read before the move, since Append clears roomNext.
        CInstance* next = i == last ? nullptr : i->roomNext;
        if (i->instanceFlags & IFLAG_DEACTIVATED) {
            active.Unlink(i);
            deactivated.Append(i);
            if (i->object) Object_RemoveInstance(i->object, i);
            i->instanceFlags |= IFLAG_ON_DEACTIVATED_LIST;
            Layer_ReorderInstanceElement(this, i);
        }
        i = next;
    }
    g_ActiveListDirty = false;
    g_DeactivatedListDirty = false;
}

void CRoom::ScrollBackgrounds() {
    for (RoomBackground* b : backgrounds) {
        b->x += b->speedX;
        b->y += b->speedY;
    }
}

// ---- Record lists -----------------------------------------------------------------------------------

int32_t CRoom::AddInstanceRecord(float x, float y, int32_t objectIndex) {
    // Coordinates are cut towards zero: 10.9 becomes 10 and -3.7 becomes -3. The id is drawn now,
    // so the caller already knows the id the instance will have when CopyFrom places the record.
    RoomInstanceRecord r;
    r.x = static_cast<int32_t>(x);
    r.y = static_cast<int32_t>(y);
    r.objectIndex = objectIndex;
    r.id = Instance_NextId();
    // Run-time records carry no code.
    r.creationCode = -1;
    r.preCreationCode = -1;
    r.colour = 0xFFFFFFFF;
    instanceRecords.push_back(r);
    // CopyFrom places records only from a room with this set.
    hasRecord = true;
    return r.id;
}

void CRoom::ClearInstanceRecords() {
    // hasRecord stays as it is, so a room that had records now has an empty set of them and
    // CopyFrom places nothing from it.
    instanceRecords.clear();
}

// Returns the layer's place in the list, adding it only once. That place is not lasting, because
// RemoveEffectLayer moves the last entry into the gap.
int32_t CRoom::AddEffectLayer(int32_t layerId) {
    for (size_t i = 0; i < effectLayerIds.size(); ++i)
        if (effectLayerIds[i] == layerId) return static_cast<int32_t>(i);
    effectLayerIds.push_back(layerId);
    return static_cast<int32_t>(effectLayerIds.size() - 1);
}

void CRoom::RemoveEffectLayer(int32_t layerId) {
    for (size_t i = 0; i < effectLayerIds.size(); ++i) {
        if (effectLayerIds[i] != layerId) continue;
        // Filling the gap with the last entry gives up the order: removing 4 from 4, 7, 9 leaves
        // 9, 7.
        effectLayerIds[i] = effectLayerIds.back();
        effectLayerIds.pop_back();
        return;
    }
}

void CRoom::RemoveSequenceElement(int32_t elementId) {
    for (size_t i = 0; i < sequenceElementIds.size(); ++i) {
        if (sequenceElementIds[i] != elementId) continue;
        sequenceElementIds[i] = sequenceElementIds.back();
        sequenceElementIds.pop_back();
        return;
    }
}

// ---- Leaving and re-entering a kept room ------------------------------------------------------------

void CRoom::DetachForLeave() {
    // The instances stay on the room's own list; the id map and the object lists forget them, so
    // lookups through those in the next room pass them by. Reenter undoes this.
    for (CInstance* i = active.Head(); i; i = i->roomNext) {
        if (i->instanceFlags & (IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_DESTROY_PENDING)) continue;
        if (i->object) Object_RemoveInstance(i->object, i);
        InstanceMap_Remove(i);
    }
    // The deactivated instances stay in the id map: a script in another room still finds them.
}

// The tree may have served other rooms in the meantime, so a set IFLAG_IN_COLLISION_TREE would
// claim an entry that is no longer there. It is cleared on both lists before the rebuild, and on
// active instances before they are marked as moved.
void CRoom::Reenter() {
    for (CInstance* i = active.Head(); i; i = i->roomNext) {
        JoinObjectLists(i);
        InstanceMap_Add(i);
        i->instanceFlags &= ~IFLAG_IN_COLLISION_TREE;
        Collision_MarkMoved(i);
    }
    for (CInstance* i = deactivated.Head(); i; i = i->roomNext) i->instanceFlags &= ~IFLAG_IN_COLLISION_TREE;
    Room_RebuildCollisionTree();
}
