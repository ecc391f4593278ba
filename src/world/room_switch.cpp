#include "world/room_switch.h"
#include "world/camera.h"
#include "world/camera_views.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "render/graphics.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"
#include "world/world_upcalls.h"

WorldUpcalls g_WorldUpcalls;

namespace {


std::vector<CInstance*> s_carried;
std::unordered_map<CInstance*, std::string> s_carriedLayerNames;  // layer names the carried keep
bool s_roomStarted = false;

constexpr int32_t OTHER_GAME_START = 2;
constexpr int32_t OTHER_GAME_END = 3;
constexpr int32_t OTHER_ROOM_START = 4;
constexpr int32_t OTHER_ROOM_END = 5;
// Persistent, and neither dead, deactivated nor waiting for a deferred destroy.
constexpr uint32_t CARRY_MASK = IFLAG_PERSISTENT | IFLAG_DEAD | IFLAG_DEACTIVATED | IFLAG_DESTROY_PENDING;

// The list flush after each group of events, then the sweep.
void UpdateAndSweep(CRoom* room, bool forced) {
    UpdateActiveLists();
    room->RemoveDeadInstances(forced);
}

// At game end persistent instances get their CleanUp here: the room teardown skips them.
void CleanUpPersistentInstances(CRoom* room) {
    for (CInstance* i = room->active.Head(); i;) {
        CInstance* next = i->roomNext;
        if ((i->instanceFlags & IFLAG_PERSISTENT) && !(i->instanceFlags & (IFLAG_DEAD | IFLAG_CLEANED_UP))) {
            i->instanceFlags |= IFLAG_CLEANED_UP;
            PerformInstanceEvent(i, i, EVENT_CLEANUP, 0);
        }
        i = next;
    }
}

void JoinObjectLists(CInstance* instance) {
    if (instance->object && !instance->object->directInstances.Contains(instance))
        Object_AddInstance(instance->object, instance);
}

bool InRoom(const CRoom* room, const CInstance* instance) {
    return room->active.Contains(instance) || room->deactivated.Contains(instance);
}

// Places the carried persistent instances in the room that starts.
void PlaceCarried(CRoom* room) {
    for (CInstance* carried : s_carried) {
        CInstance* existing = CInstance_FindById(carried->id);
        if (existing && existing != carried && InRoom(room, existing)) {
            // The room placed an instance with the same id: it takes the carried state.
            const uint32_t listFlag = existing->instanceFlags & IFLAG_ON_DEACTIVATED_LIST;
            existing->CopyFrom(carried, listFlag == 0);
            existing->id = carried->id;
            existing->instanceFlags =
                (existing->instanceFlags & ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE | IFLAG_ON_DEACTIVATED_LIST)) |
                IFLAG_CARRIED_OVER | listFlag;
            Instance_LetGo(carried);
            continue;
        }
        JoinObjectLists(carried);
        carried->instanceFlags |= IFLAG_BBOX_DIRTY;
        Collision_MarkMoved(carried);
        room->AddInstance(carried);
        carried->layerId = -1;
        carried->instanceFlags &= ~(IFLAG_ON_LAYER | IFLAG_IN_COLLISION_TREE);
        carried->instanceFlags |= IFLAG_CARRIED_OVER;
        // A carried instance goes to the layer of its old layer's name, made at its depth when
        // the room has none; otherwise by its depth.
        auto name = s_carriedLayerNames.find(carried);
        if (name != s_carriedLayerNames.end() && g_NewFormatGame) {
            RoomLayer* layer = Layer_FindByName(&room->layers, name->second.c_str());
            if (!layer) layer = Layer_Create(&room->layers, static_cast<int32_t>(carried->depth), name->second.c_str());
            Layer_AddInstance(room, layer, carried);
        }
    }
    s_carried.clear();
    s_carriedLayerNames.clear();
}

void RunCode(CInstance* instance, CCode* code) {
    if (!code) return;
    RValue result;
    Code_ExecuteOrError(instance, instance, code, &result, 0);
}

// PreCreate, pre-creation code, Create and creation code of the instances the room placed.
void RunCreation(CRoom* room) {
    const std::vector<int32_t> ids = std::move(room->createdIds);
    room->createdIds.clear();
    for (int32_t id : ids) {
        CInstance* instance = CInstance_FindById(id);
        if (!instance) continue;
        if (instance->instanceFlags & IFLAG_CARRIED_OVER) {
            instance->instanceFlags &= ~IFLAG_CARRIED_OVER;
            continue;
        }
        if (instance->instanceFlags & (IFLAG_DEAD | IFLAG_DESTROY_PENDING)) continue;
        PerformInstanceEvent(instance, instance, EVENT_PRECREATE, 0);
        RunCode(instance, instance->preCreationCode);
        PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
        RunCode(instance, instance->creationCode);
        instance->instanceFlags |= IFLAG_CREATED;
    }
}

void RunRoomCreationCode(CRoom* room) {
    if (!room->creationCode) return;
    const int32_t savedObject = g_EventObject, savedType = g_EventType, savedNumber = g_EventNumber;
    g_EventObject = -1;
    g_EventType = EVENT_TYPE_ROOM_CREATION;
    g_EventNumber = -1;
    // Room creation code sees both kinds of variable: its self is sized for the larger count.
    const int32_t slots = std::max({Variable_Global_SlotCount(), g_InstanceVariableSlots, 0});
    VXObjectBase* self = VXObjectBase::Obtain(static_cast<uint32_t>(slots), KIND_UNSET, OBJECT_KIND_STRUCT, true);
    RValue result;
    Code_ExecuteOrError(self, self, room->creationCode, &result, 0);
    g_EventObject = savedObject;
    g_EventType = savedType;
    g_EventNumber = savedNumber;
}
}  // namespace

const std::vector<CInstance*>& Room_CarriedOver() {
    return s_carried;
}

bool Room_IsCarriedOver(int32_t instanceId) {
    for (CInstance* c : s_carried)
        if (c->id == instanceId) return true;
    return false;
}

void Room_FreeCarryList() {
    for (CInstance* c : s_carried) Instance_LetGo(c);
    s_carried.clear();
}

bool Room_Started() {
    return s_roomStarted;
}

bool Room_Start(int32_t index, bool gameStarting) {
    CRoom* room = Room_GetLive(index);
    CRoom* templateRoom = Room_Get(index);
    if (!room && !templateRoom) return false;
    g_PendingRoom = ROOM_CODE_NONE;
    if (gameStarting && Runtime_Services().clearInput) Runtime_Services().clearInput();

    const bool isNew = room == nullptr;
    if (isNew) {
        room = new CRoom();
        Room_SetLive(index, room);
        Room_SetCurrent(room, index);
        room->CopyFrom(templateRoom, false, true);
    } else {
        Room_SetCurrent(room, index);
        room->Reenter();
    }
    if (World_GameFlags().newFormat) g_CameraManager.StartRoom();
    // The bursts of effect_create_above and effect_create_below are cleared and the carried
    // particle systems get ready to join the new room's layers, which the layer build then makes
    // with their sequence and particle elements.
    if (g_WorldUpcalls.roomStarting) g_WorldUpcalls.roomStarting();
    GR_Screen_FitToRoom();
    PlaceCarried(room);
    Layer_InstantiateRoom(room);
    if (Instance_PhysicsHooks().roomStart) Instance_PhysicsHooks().roomStart(room);
    if (isNew) RunCreation(room);
    UpdateAndSweep(room, false);

    if (gameStarting && g_CurrentRoom == room) {
        PerformEventAll(EVENT_OTHER, OTHER_GAME_START);
        UpdateAndSweep(room, false);
    }
    if (isNew && g_CurrentRoom == room) RunRoomCreationCode(room);
    if (g_CurrentRoom == room) {
        PerformEventAll(EVENT_OTHER, OTHER_ROOM_START);
        if (g_WorldUpcalls.effectLayersCall) g_WorldUpcalls.effectLayersCall("room_start");
        UpdateAndSweep(room, false);
    }
    s_roomStarted = true;
    return true;
}

void Room_End(bool gameEnding) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const int32_t index = g_CurrentRoomIndex;
    // The clones of a persistent room's views survive for its next visit; the others go.
    for (RoomView* view : room->views)
        if (view->cameraId != -1)
            if (CCamera* camera = g_CameraManager.GetCamera(view->cameraId)) camera->m_kept = room->persistent;
    if (World_GameFlags().newFormat) g_CameraManager.EndRoom();

    UpdateAndSweep(room, true);
    // A room change requested by the end events is overridden: the code is restored after them.
    const int32_t savedCode = g_PendingRoom;
    g_PendingRoom = ROOM_CODE_NONE;
    if (g_WorldUpcalls.effectLayersCall) g_WorldUpcalls.effectLayersCall("room_end");
    PerformEventAll(EVENT_OTHER, OTHER_ROOM_END);
    UpdateAndSweep(room, true);
    if (gameEnding) {
        PerformEventAll(EVENT_OTHER, OTHER_GAME_END);
        CleanUpPersistentInstances(room);
        UpdateAndSweep(room, true);
    }
    g_PendingRoom = savedCode;
    // The room's particle systems leave its layers; the input layer forgets the room.
    if (g_WorldUpcalls.roomEnded) g_WorldUpcalls.roomEnded();
    PendingLists_ApplyActivations();

    s_carried.clear();
    s_carriedLayerNames.clear();
    // Every instance of the room loses its physics binding. Carried instances keep the name of
    // their (unmanaged, named) layer.
    if (Instance_PhysicsHooks().roomEnd) Instance_PhysicsHooks().roomEnd(room);
    for (CInstance* i = room->active.Head(); i; i = i->roomNext)
        if ((i->instanceFlags & CARRY_MASK) == IFLAG_PERSISTENT) {
            s_carried.push_back(i);
            if (i->instanceFlags & IFLAG_ON_LAYER)
                if (RoomLayer* layer = Layer_FindById(&room->layers, i->layerId))
                    if (layer->name && !layer->managed) s_carriedLayerNames[i] = layer->name;
        }
    // Out of the room now, so that neither a kept room nor the teardown holds them.
    for (CInstance* c : s_carried) room->RemoveInstanceKeepObject(c);
    UpdateAndSweep(room, true);
    Layer_TeardownRoom(&room->layers);
    Layer_DropScriptInstance();

    if (room->persistent && !gameEnding) {
        room->DetachForLeave();
        Room_DropCollisionTree();
        Room_SetCurrent(nullptr, -1);
    } else {
        Room_DeleteLive(index);
        if (g_CurrentRoom == room) Room_SetCurrent(nullptr, -1);
    }
    g_PendingActivation.Clear();
}

bool Room_Switch(int32_t index) {
    if (!Room_GetLive(index) && !Room_Get(index)) return false;
    if (Command_DebuggerTakesMessages()) {
        char text[512];
        std::snprintf(text, sizeof text, "Room switch from %s to %s", Room_GetName(g_CurrentRoomIndex),
                      Room_GetName(index));
        Command_QueueDebugMessage(text, 2);
    }
    Room_End(false);
    return Room_Start(index, false);
}

bool Room_SwitchToPendingRoom() {
    const int32_t code = g_PendingRoom;
    if (code < 0) return false;
    if (!Room_Switch(code)) {
        // A request for a room that does not exist is dropped; the game stays where it is.
        g_PendingRoom = ROOM_CODE_NONE;
        return false;
    }
    return true;
}

