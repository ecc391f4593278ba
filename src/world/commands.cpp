#include "world/commands.h"

#include "assets/sprite.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/services.h"
#include "runtime/variable_access.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/collision.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"
#include "world/step.h"

int32_t g_TransitionKind = 0;

namespace {

CommandHooks s_hooks;
std::vector<int32_t> s_gameEndScripts;
int32_t s_gameEndCount = 0;
bool s_gameEndRunning = false;

// Dead or destroy-pending: gone for activation purposes.
constexpr uint32_t kGone = IFLAG_DEAD | IFLAG_DESTROY_PENDING;

// The events and flags every creation form shares once the room has made the instance.
CInstance* FinishCreate(CInstance* instance, VXObjectBase* sequenceInstance, VXObjectBase* variables) {
    if (!instance) return nullptr;
    if (sequenceInstance) {
        instance->instanceFlags |= IFLAG_IN_SEQUENCE | IFLAG_MADE_BY_SEQUENCE | IFLAG_SEQUENCE_HIDDEN;
        instance->sequenceInstance = sequenceInstance;
        GC_WriteBarrier(instance, sequenceInstance);
    }
    PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
    Instance_CopyStructVariables(instance, variables);
    PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
    instance->instanceFlags |= IFLAG_CREATED;
    return instance;
}

void MarkDead(CInstance* instance) {
    instance->instanceFlags |= IFLAG_DEAD;
    ++g_DeadInstanceCount;
    if (instance->instanceFlags & IFLAG_DEACTIVATED)
        g_DeactivatedListDirty = true;
    else
        g_ActiveListDirty = true;
}

// Clears the running switch even when a game-end script throws.
struct GameEndRunning {
    GameEndRunning() { s_gameEndRunning = true; }
    ~GameEndRunning() { s_gameEndRunning = false; }
};

}  // namespace

CommandHooks& Command_Hooks() { return s_hooks; }

WorldGameFlags& World_GameFlags() {
    static WorldGameFlags flags;
    return flags;
}

bool Command_DebuggerTakesMessages() {
    const WorldGameFlags& flags = World_GameFlags();
    return flags.newFormat && !flags.debuggingDisabled && s_hooks.queueDebugMessage;
}

void Command_QueueDebugMessage(const char* text, int32_t type) {
    if (Command_DebuggerTakesMessages()) s_hooks.queueDebugMessage(text, type);
}

// ---- Creation ----------------------------------------------------------------------------------

CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, int32_t depth,
                                       VXObjectBase* sequenceInstance, VXObjectBase* initialVariables) {
    if (!g_CurrentRoom) return nullptr;
    if (!Object_Exists(objectIndex)) {
        Runtime_ReportError("Creating instance for non-existing object: %d", objectIndex);
        return nullptr;
    }
    CInstance* instance = g_CurrentRoom->CreateInstance(x, y, objectIndex);
    if (!instance) return nullptr;
    instance->SetDepth(static_cast<float>(depth));
    Layer_PlaceInstance(g_CurrentRoom, instance);
    return FinishCreate(instance, sequenceInstance, initialVariables);
}

CInstance* Command_InstanceCopy(CInstance* source, bool performEvent) {
    if (!g_CurrentRoom || !source) return nullptr;
    const int32_t id = Instance_NextId();
    auto* copy = new CInstance(source->x, source->y, id, source->objectIndex, false);
    copy->CopyFrom(source, true);
    copy->id = id;
    // The copy is in no layer, no tree and no pending object change yet: the room adds it.
    copy->instanceFlags &= ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE | IFLAG_PENDING | IFLAG_ON_DEACTIVATED_LIST);
    g_CurrentRoom->AddInstance(copy);
    Layer_PlaceInstance(g_CurrentRoom, copy);  // on the source's layer while it exists, else by depth
    if (performEvent) {
        PerformInstanceEvent(copy, copy, EVENT_PRECREATE, 0);
        PerformInstanceEvent(copy, copy, EVENT_CREATE, 0);
        copy->instanceFlags |= IFLAG_CREATED;
    }
    return copy;
}

namespace {
CInstance* CreateOnLayer(int32_t objectIndex, float x, float y, RoomLayer* layer, VXObjectBase* sequenceInstance,
                         VXObjectBase* variables) {
    CInstance* instance = g_CurrentRoom->CreateInstance(x, y, objectIndex);
    if (!instance) return nullptr;
    instance->layerId = layer->id;
    instance->depth = static_cast<float>(layer->depth);
    Layer_AddInstance(g_CurrentRoom, layer, instance);
    return FinishCreate(instance, sequenceInstance, variables);
}
}  // namespace

CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId,
                                       VXObjectBase* sequenceInstance, VXObjectBase* variables) {
    if (!Object_Exists(objectIndex)) {
        Runtime_ReportError("Creating instance for non-existing object: %d", objectIndex);
        return nullptr;
    }
    RoomLayer* layer = Layer_FindById(Layer_CurrentState(), layerId);
    if (!layer) {
        if (g_DebugConsole) g_DebugConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return CreateOnLayer(objectIndex, x, y, layer, sequenceInstance, variables);
}

CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, float x, float y, const char* layerName,
                                             VXObjectBase* sequenceInstance, VXObjectBase* variables) {
    if (!Object_Exists(objectIndex)) {
        Runtime_ReportError("Creating instance for non-existing object: %d", objectIndex);
        return nullptr;
    }
    RoomLayer* layer = Layer_FindByName(Layer_CurrentState(), layerName);
    if (!layer) {
        Runtime_ReportError("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return CreateOnLayer(objectIndex, x, y, layer, sequenceInstance, variables);
}

void Instance_CopyStructVariables(CInstance* instance, VXObjectBase* variables) {
    if (!instance || !variables || !variables->members || variables->members->Count() == 0) return;
    // Ids first: setting a variable may run code that changes the struct.
    std::vector<int32_t> ids;
    for (const auto& entry : *variables->members) ids.push_back(entry.key);
    for (int32_t id : ids) {
        RValue* value = variables->FindMember(id);
        if (!value) continue;
        if (!Variable_SetValue(instance, id, INT32_MIN, value)) continue;
        RValue* stored = instance->FindMember(id);
        VXObjectBase* object = stored ? stored->AsObject() : nullptr;
        if (!object || object->objectKind != OBJECT_KIND_METHOD) continue;
        auto* method = static_cast<CScriptRef*>(object);
        if (method->boundSelf.AsObject() != variables) continue;
        // A method of the struct becomes the instance's: a copy bound to the instance, and the
        // struct's own method follows it.
        RValue fresh;
        CScriptRef_New(&fresh);
        auto* copy = static_cast<CScriptRef*>(fresh.AsObject());
        copy->script = method->script;
        copy->builtin = method->builtin;
        copy->builtinArgumentCount = method->builtinArgumentCount;
        copy->compiledFunction = method->compiledFunction;
        copy->capturedScope = method->capturedScope;
        copy->staticObject = method->staticObject;
        copy->methodFlags = method->methodFlags;
        RValue_SetObjectIn(copy, &copy->boundSelf, instance);
        if (copy->capturedScope.AsObject()) GC_WriteBarrier(copy, copy->capturedScope.AsObject());
        if (copy->staticObject) GC_WriteBarrier(copy, copy->staticObject);
        Variable_SetValue(instance, id, INT32_MIN, &fresh);
        RValue_SetObjectIn(method, &method->boundSelf, instance);
    }
}

// ---- Change and destruction ----------------------------------------------------------------------

void Command_InstanceChange(VXObjectBase* self, int32_t objectIndex, bool performEvents) {
    if (!Object_Exists(objectIndex)) {
        Runtime_ReportError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    CInstance* instance = InstanceIterator::AsInstance(self);
    if (!instance) {
        Runtime_ReportError("not an instance");
        return;
    }
    if (instance->objectIndex == objectIndex) return;
    if (performEvents && !(instance->instanceFlags & IFLAG_CLEANED_UP)) {
        PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
        PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
    }
    instance->ChangeObject(objectIndex);
    if (performEvents) {
        PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
        PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
    }
}

void Command_InstanceDestroy(VXObjectBase* target) {
    CInstance* instance = InstanceIterator::AsInstance(target);
    if (!instance) {
        Runtime_ReportError("not an instance");
        return;
    }
    if (instance->instanceFlags & IFLAG_CLEANED_UP) return;
    instance->instanceFlags |= IFLAG_CLEANED_UP;
    PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
    MarkDead(instance);
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents) {
    if (!Object_Exists(objectIndex)) {
        Runtime_ReportError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    if (!g_CurrentRoom) return;
    for (CInstance* instance = g_CurrentRoom->active.Head(); instance;) {
        CInstance* next = instance->roomNext;  // taken first: the change may move the instance
        if (CInstance_CollisionPoint(instance, x, y, true)) Command_InstanceChange(instance, objectIndex, performEvents);
        instance = next;
    }
}

void Command_PositionDestroy(float x, float y) {
    if (!g_CurrentRoom) return;
    for (CInstance* instance = g_CurrentRoom->active.Head(); instance;) {
        CInstance* next = instance->roomNext;
        if (CInstance_CollisionPoint(instance, x, y, true)) Command_InstanceDestroy(instance);
        instance = next;
    }
}

// No rollback session exists yet, so managed instances are never locked and deletions are never
// deferred: every destroy happens now (the rollback module adds the deferred form).
void Instance_Destroy(VXObjectBase* self, VXObjectBase* other, int32_t selector, bool runDestroyEvent,
                      bool noDefer) {
    InstanceIterator it;
    it.Init(selector, self, other, false);
    for (VXObjectBase* o = it.Current(); o; it.Next(), o = it.Current()) {
        CInstance* instance = InstanceIterator::AsInstance(o);
        if (!instance) {
            // Self or other that is not an instance (a struct, the global object).
            if (selector == SELECTOR_SELF || selector == SELECTOR_OTHER) Runtime_ReportError("not an instance");
            continue;
        }
        if (instance->instanceFlags & (IFLAG_DEAD | IFLAG_DEACTIVATED)) continue;
        // A managed instance in a rollback game is only stamped: the sweep destroys it once the
        // frame is confirmed, and a rollback before then takes the destroy back.
        if (!noDefer && Rollback_IsManagedMode() && (instance->instanceFlags & IFLAG_MANAGED)) {
            if (instance->instanceFlags & IFLAG_DESTROY_PENDING) continue;
            instance->destroyStamp = Rollback_GetCurrentFrame();
            instance->instanceFlags |= IFLAG_DESTROY_PENDING | (runDestroyEvent ? IFLAG_DESTROY_WITH_EVENT : 0u);
            ++g_PendingDestroyCount;
            continue;
        }
        if (runDestroyEvent) {
            Command_InstanceDestroy(instance);
        } else if (!(instance->instanceFlags & IFLAG_CLEANED_UP)) {
            instance->instanceFlags |= IFLAG_CLEANED_UP;
            PerformInstanceEvent(instance, instance, EVENT_CLEANUP, 0);
            MarkDead(instance);
        }
    }
}

// ---- Counting and searching ----------------------------------------------------------------------

namespace {

// The object itself or one of its descendants.
bool OfObject(const CInstance* instance, int32_t objectIndex) {
    return instance->objectIndex == objectIndex || Object_IsAncestor(instance->object, objectIndex);
}

// Walks the live instances a search selector names: the active list for -3, the object's
// instances and its descendants' for an object index. False when the selector names no list.
template <typename Visit>
bool ForEachSearched(int32_t selector, Visit visit) {
    if (!g_CurrentRoom || selector >= INSTANCE_ID_BASE) return false;
    if (selector == SELECTOR_ALL) {
        for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext)
            if (i->IsAlive()) visit(i);
        return true;
    }
    CObject* object = Object_Find(selector);
    if (!object) return false;
    for (auto* node = object->allInstances.First(); node; node = node->next)
        if (node->item->IsAlive()) visit(node->item);
    return true;
}

// The searched instance with the smallest (nearest) or largest squared distance; only a strictly
// better value replaces the one kept.
CInstance* SearchByDistance(float x, float y, int32_t selector, bool nearest) {
    CInstance* kept = nullptr;
    float best = nearest ? 3.4028235e38f : -1.0f;
    ForEachSearched(selector, [&](CInstance* instance) {
        const float dx = instance->x - x;
        const float dy = instance->y - y;
        const float d = dx * dx + dy * dy;
        if (nearest ? d < best : d > best) {
            best = d;
            kept = instance;
        }
    });
    return kept;
}

}  // namespace

namespace {

// Command_InstanceNumber's count, stopped once it reaches `enough`.
uint32_t CountInstances(int32_t selector, uint32_t enough) {
    if (!g_CurrentRoom) return 0;
    if (selector >= INSTANCE_ID_BASE) {
        CInstance* instance = CInstance_FindById(selector);
        return instance && instance->IsAlive() ? 1u : 0u;
    }
    uint32_t count = 0;
    if (selector == SELECTOR_ALL) {
        ForEachSearched(selector, [&](CInstance*) { ++count; });
        return count;
    }
    // No instance on the object's lists and none waiting to join them: told by the marks beside
    // the object table, without reading the object.
    if (!Object_MayHaveInstances(selector) && g_PendingObjectChange.count == 0 && g_PendingActivation.count == 0)
        return 0;
    CObject* object = Object_Find(selector);
    if (!object) return 0;
    constexpr uint32_t kNotCounted = IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_PENDING | IFLAG_DESTROY_PENDING;
    for (auto* node = object->allInstances.First(); node; node = node->next)
        if (!(node->item->instanceFlags & kNotCounted) && ++count >= enough) return count;
    // Changed into the object, or activated, during this step: not on its lists yet.
    for (int32_t k = 0; k < g_PendingObjectChange.count; ++k) {
        CInstance* instance = g_PendingObjectChange.items[k];
        if (instance->IsAlive() && OfObject(instance, selector) && ++count >= enough) return count;
    }
    for (int32_t k = 0; k < g_PendingActivation.count; ++k) {
        CInstance* instance = g_PendingActivation.items[k];
        if (instance->IsAlive() && (instance->instanceFlags & IFLAG_ON_DEACTIVATED_LIST) &&
            OfObject(instance, selector) && ++count >= enough)
            return count;
    }
    return count;
}

}  // namespace

uint32_t Command_InstanceNumber(int32_t selector) { return CountInstances(selector, UINT32_MAX); }

bool Command_InstanceExists(int32_t selector) { return CountInstances(selector, 1) > 0; }

CInstance* Command_InstanceNearest(float x, float y, int32_t selector) {
    return SearchByDistance(x, y, selector, true);
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t selector) {
    return SearchByDistance(x, y, selector, false);
}

// ---- Activation requests -------------------------------------------------------------------------

void ActiveInstances_Get(std::vector<CInstance*>& out) {
    out.clear();
    if (!g_CurrentRoom) return;
    for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext)
        if (i->IsAlive()) out.push_back(i);
    if (g_PendingActivation.count > 0) {
        for (CInstance* i = g_CurrentRoom->deactivated.Head(); i; i = i->roomNext)
            if (i->IsAlive()) out.push_back(i);
    }
}

void DeactivatedInstances_Get(std::vector<CInstance*>& out) {
    out.clear();
    if (!g_CurrentRoom) return;
    auto deactivatedOnly = [](const CInstance* i) { return (i->instanceFlags & IFLAG_NOT_ALIVE) == IFLAG_DEACTIVATED; };
    if (g_PendingActivation.count > 0) {
        for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext)
            if (deactivatedOnly(i)) out.push_back(i);
    }
    for (CInstance* i = g_CurrentRoom->deactivated.Head(); i; i = i->roomNext)
        if (deactivatedOnly(i)) out.push_back(i);
}

void InstanceActivateObject_Direct(VXObjectBase* self, VXObjectBase* other, int32_t selector) {
    auto activateOne = [](VXObjectBase* o) {
        CInstance* instance = InstanceIterator::AsInstance(o);
        if (instance && !(instance->instanceFlags & kGone)) instance->Activate();
    };
    if (selector == SELECTOR_SELF) return activateOne(self);
    if (selector == SELECTOR_OTHER) return activateOne(other);
    if (selector >= INSTANCE_ID_BASE) {
        CInstance* instance = CInstance_FindById(selector);
        if (instance && (instance->instanceFlags & IFLAG_DEACTIVATED)) activateOne(instance);
        return;
    }
    std::vector<CInstance*> list;
    DeactivatedInstances_Get(list);
    for (CInstance* instance : list) {
        if (selector == SELECTOR_ALL || Instance_BelongsTo(instance, selector)) instance->Activate();
    }
}

void Instance_DeactivateObject(VXObjectBase* self, VXObjectBase* other, int32_t selector) {
    std::vector<CInstance*> targets;
    InstanceIterator::ForEach(selector, self, other, false, [&](CInstance* instance) {
        if (instance->IsAlive()) targets.push_back(instance);
    });
    for (CInstance* instance : targets) instance->Deactivate();
}

void Instance_ActivateAll() {
    std::vector<CInstance*> list;
    DeactivatedInstances_Get(list);
    for (CInstance* instance : list) instance->Activate();
}

void Instance_DeactivateAll(VXObjectBase* self, bool notMe) {
    std::vector<CInstance*> list;
    ActiveInstances_Get(list);
    for (CInstance* instance : list) instance->Deactivate();
    CInstance* caller = InstanceIterator::AsInstance(self);
    if (notMe && caller && !(caller->instanceFlags & kGone)) caller->Activate();
}

namespace {

struct Region {
    float left, top, right, bottom;
    bool BoxOutside(const CInstance* i) const {
        return i->bboxTop > bottom || top > i->bboxBottom || i->bboxLeft > right || left > i->bboxRight;
    }
    bool PointOutside(const CInstance* i) const { return i->y > bottom || top > i->y || i->x > right || i->x < left; }
};

}  // namespace

void Instance_DeactivateRegion(VXObjectBase* self, float left, float top, float width, float height, bool inside,
                               bool notMe) {
    const Region region{left, top, left + width, top + height};
    std::vector<CInstance*> list;
    ActiveInstances_Get(list);
    for (CInstance* instance : list) {
        if (instance->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(instance, true);
        if (region.BoxOutside(instance) == inside) continue;
        instance->Deactivate();
    }
    CInstance* caller = InstanceIterator::AsInstance(self);
    if (notMe && caller && (caller->instanceFlags & IFLAG_DEACTIVATED) && !(caller->instanceFlags & kGone))
        caller->Activate();
}

void Instance_ActivateRegion(float left, float top, float width, float height, bool inside) {
    const Region region{left, top, left + width, top + height};
    std::vector<CInstance*> list;
    DeactivatedInstances_Get(list);
    for (CInstance* instance : list) {
        bool outside;
        if (Sprite_Exists(instance->spriteIndex) || Sprite_Exists(instance->maskIndex)) {
            if (instance->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(instance, false);
            outside = region.BoxOutside(instance);
        } else {
            outside = region.PointOutside(instance);
        }
        if (outside != inside && (instance->instanceFlags & IFLAG_DEACTIVATED) && !(instance->instanceFlags & kGone))
            instance->Activate();
    }
}

// ---- Room requests -------------------------------------------------------------------------------

void Command_RoomGoto(int32_t room, int32_t) {
    // The game-end scripts run before the end code is set; a request from them is refused too,
    // or it would be lost silently when the end code replaces it.
    if (g_PendingRoom == ROOM_CODE_END_GAME || g_PendingRoom == ROOM_CODE_ERROR_END || s_gameEndRunning) {
        if (g_DebugConsole) g_DebugConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    g_TransitionKind = 0;
    g_PendingRoom = room;
    if (!Room_Exists(room)) {
        // The game ends even when the script catches the error.
        g_PendingRoom = ROOM_CODE_ERROR_END;
        Runtime_ReportError("Unexisting room number: %d", room);
    }
}

void Command_RoomGotoNext(int32_t transitionKind) {
    if (g_CurrentRoomIndex != RoomOrder_Last()) {
        Command_RoomGoto(RoomOrder_Next(g_CurrentRoomIndex), transitionKind);
        return;
    }
    g_PendingRoom = ROOM_CODE_ERROR_END;
    Runtime_ReportError("Moving to next room after the last room.");
}

void Command_RoomGotoPrevious(int32_t transitionKind) {
    if (g_CurrentRoomIndex != RoomOrder_First()) {
        Command_RoomGoto(RoomOrder_Previous(g_CurrentRoomIndex), transitionKind);
        return;
    }
    g_PendingRoom = ROOM_CODE_ERROR_END;
    Runtime_ReportError("Moving to previous room before the first room.");
}

void Command_GameRestart() {
    g_PendingRoom = ROOM_CODE_RESTART;
    Command_QueueDebugMessage("Game restarted", 2);
}

void Command_GameEnd() {
    if (s_hooks.breakpointsSuspended && s_hooks.breakpointsSuspended()) return;
    {
        GameEndRunning running;
        // Taken out first: the scripts run at most once, even when one of them throws.
        std::vector<int32_t> scripts;
        if (s_gameEndCount > 0) scripts.swap(s_gameEndScripts);
        s_gameEndCount = -1;
        s_gameEndScripts.clear();
        for (int32_t codeIndex : scripts) {
            CCode code(codeIndex);
            RValue result;
            Code_ExecuteOrError(g_GlobalObject, g_GlobalObject, &code, &result, 0);
        }
    }
    g_PendingRoom = ROOM_CODE_END_GAME;
}

void GameEnd_SetScripts(const int32_t* codeIndices, int32_t count) {
    s_gameEndScripts.clear();
    if (codeIndices && count > 0) s_gameEndScripts.assign(codeIndices, codeIndices + count);
    s_gameEndCount = static_cast<int32_t>(s_gameEndScripts.size());
}

int32_t GameEnd_ScriptCount() { return s_gameEndCount; }
bool GameEnd_ScriptsRunning() { return s_gameEndRunning; }
