#include "world/step.h"

#include "audio/ogg_stream.h"
#include "runtime/services.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step_handlers.h"
#include "world/world_upcalls.h"

namespace {

bool s_rollbackManaged = false;
int64_t s_rollbackCurrentFrame = -1;
int64_t s_rollbackConfirmedFrame = -1;

}  // namespace

StepHooks& Step_Hooks() {
    static StepHooks hooks;
    return hooks;
}

bool Step_EndPhase() {
    UpdateActiveLists();
    if (g_CurrentRoom) g_CurrentRoom->RemoveDeadInstances(false);
    return g_PendingRoom == ROOM_CODE_NONE;
}

void Step_MoveInstances(CRoom* room) {
    // Every instance moves, those made during this phase too (they join the tail of the list);
    // only the path-end event waits for instances older than the phase.
    const int64_t pass = EventPass_Begin();
    for (CInstance* i = room->active.Head(); i;) {
        CInstance* next = i->roomNext;
        if (i->IsAlive()) {
            i->ApplyFrictionGravity();
            if (Instance_AdvancePath(i) && i->creationStamp <= pass)
                PerformInstanceEvent(i, i, EVENT_OTHER, OTHER_PATH_END);
            i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
        }
        // An instance made by the path-end event of the last one is appended after it.
        i = next ? next : (i->roomNext);
    }
}

void Rollback_SetManagedMode(bool on) { s_rollbackManaged = on; }
bool Rollback_IsManagedMode() { return s_rollbackManaged; }
int64_t Rollback_GetCurrentFrame() { return s_rollbackCurrentFrame; }
void Rollback_SetCurrentFrame(int64_t frame) { s_rollbackCurrentFrame = frame; }
int64_t Rollback_GetConfirmedFrame() { return s_rollbackConfirmedFrame; }
void Rollback_SetConfirmedFrame(int64_t frame) { s_rollbackConfirmedFrame = frame; }

void PendingLists_ApplyActivations() {
    if (g_PendingActivation.count == 0) return;
    if (g_CurrentRoom) g_CurrentRoom->ApplyActivationChanges();
    g_PendingActivation.Clear();
}


void UpdateActiveLists() {
    PendingLists_ApplyActivations();
    // Lengths are read again after every entry: work of the flush may queue more.
    for (int32_t k = 0; k < g_PendingObjectChange.count; ++k) g_PendingObjectChange.items[k]->ApplyObjectChange();
    g_PendingObjectChange.Clear();
    for (int32_t k = 0; k < g_DepthChangedInstances.count; ++k) {
        CInstance* instance = g_DepthChangedInstances.items[k];
        // An instance on a managed layer moves to the layer of its new depth.
        if (instance->instanceFlags & IFLAG_ON_LAYER) Layer_ApplyInstanceDepth(g_CurrentRoom, instance);
    }
    g_DepthChangedInstances.Clear();
    if (g_WorldUpcalls.particleFlush) g_WorldUpcalls.particleFlush();
    Ogg_Poll();  // the audio module's deferred work
}
