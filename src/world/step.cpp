#include "world/step.h"

#include <vector>

#include "assets/sprite.h"
#include "audio/ogg_stream.h"
#include "net/network.h"
#include "render/graphics.h"
#include "runtime/services.h"
#include "world/collision_tree.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"
#include "world/step_handlers.h"
#include "world/timeline.h"

namespace {

std::vector<int32_t> s_particleSystemsToDestroy;
void (*s_particleDepthFlush)() = nullptr;

RollbackStepContext s_rollbackContext;
int64_t s_rollbackCurrentFrame = -1;
int64_t s_rollbackConfirmedFrame = -1;

// After a phase: the requested list changes, then the sweep. True when the step goes on.
bool EndPhase() {
    UpdateActiveLists();
    if (g_CurrentRoom) g_CurrentRoom->RemoveDeadInstances(false);
    return g_PendingRoom == ROOM_CODE_NONE;
}

void Call(void (*hook)()) {
    if (hook) hook();
}

void StepWithSequences(int32_t subtype) {
    if (Step_Hooks().sequenceEvent) Step_Hooks().sequenceEvent(EVENT_STEP, subtype);
    HandleStep(subtype);
}

struct PreviousPass {
    bool anyTimeline = false;
    bool anyPath = false;
};

// Previous positions and animation of every instance on the active list.
PreviousPass PreviousPositions(CRoom* room) {
    PreviousPass found;
    for (CInstance* i = room->active.Head(); i;) {
        CInstance* next = i->roomNext;
        i->xprevious = i->x;
        i->yprevious = i->y;
        if (InstancePathTimeline* pt = i->pathTimeline) {
            pt->pathPositionPrevious = pt->pathPosition;
            if (pt->pathIndex >= 0) found.anyPath = true;
        }
        if (i->instanceFlags & IFLAG_TIMELINE_RUNNING) found.anyTimeline = true;
        Instance_AdvanceAnimation(i);
        i = next;
    }
    return found;
}

void Motion(CRoom* room, bool anyPath) {
    const StepHooks& hooks = Step_Hooks();
    if (room->physicsWorldEnabled) {
        // The physics world moves its bodies; speeds, friction, gravity and paths are not applied.
        const float speed = hooks.gameSpeed ? hooks.gameSpeed() : static_cast<float>(room->speed);
        if (hooks.physicsWorldUpdate) hooks.physicsWorldUpdate(speed, anyPath);
        return;
    }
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

}  // namespace

StepHooks& Step_Hooks() {
    static StepHooks hooks;
    return hooks;
}

void Instance_AdvanceAnimation(CInstance* instance) {
    const StepHooks& hooks = Step_Hooks();
    CSprite* sprite = g_NewFormatGame ? Sprite_Get(instance->spriteIndex) : nullptr;
    if (!sprite) {
        instance->imageIndex += instance->imageSpeed;
    } else if (sprite->sequence && hooks.advanceSequenceSprite && hooks.advanceSequenceSprite(instance)) {
        return;
    } else if (Sprite_GetPlaybackSpeedType(sprite) == 1) {
        instance->imageIndex += instance->imageSpeed * Sprite_GetPlaybackSpeed(sprite);
    } else {
        const float speed = hooks.gameSpeed ? hooks.gameSpeed() : (g_CurrentRoom ? g_CurrentRoom->speed : 0.0f);
        if (speed != 0.0f) instance->imageIndex += Sprite_GetPlaybackSpeed(sprite) / speed * instance->imageSpeed;
    }
    const float frames = static_cast<float>(instance->GetImageNumber());
    // Without frames there is nothing to wrap into (and no animation to end).
    if (frames <= 0.0f) return;
    if (instance->imageIndex >= frames) {
        instance->imageIndex -= frames;
    } else if (instance->imageIndex < 0.0f) {
        instance->imageIndex += frames;
    } else {
        return;
    }
    PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
}

RollbackStepContext* Rollback_GetStepContext() { return &s_rollbackContext; }
void Rollback_SetManagedMode(bool on) { s_rollbackContext.managedMode = on; }
bool Rollback_IsManagedMode() { return s_rollbackContext.managedMode; }
int64_t Rollback_GetCurrentFrame() { return s_rollbackCurrentFrame; }
void Rollback_SetCurrentFrame(int64_t frame) { s_rollbackCurrentFrame = frame; }
int64_t Rollback_GetConfirmedFrame() { return s_rollbackConfirmedFrame; }
void Rollback_SetConfirmedFrame(int64_t frame) { s_rollbackConfirmedFrame = frame; }

void PendingLists_ApplyActivations() {
    if (g_PendingActivation.count == 0) return;
    if (g_CurrentRoom) g_CurrentRoom->ApplyActivationChanges();
    g_PendingActivation.Clear();
}

void PendingLists_SetParticleDepthFlush(void (*flush)()) { s_particleDepthFlush = flush; }
auto PendingLists_GetParticleDepthFlush() -> void (*)() { return s_particleDepthFlush; }

void PendingLists_QueueParticleSystemDestroy(int32_t id) { s_particleSystemsToDestroy.push_back(id); }
int32_t PendingLists_ParticleSystemCount() { return static_cast<int32_t>(s_particleSystemsToDestroy.size()); }

void UpdateActiveLists() {
    const StepHooks& hooks = Step_Hooks();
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
    for (size_t k = 0; k < s_particleSystemsToDestroy.size(); ++k) {
        const int32_t id = s_particleSystemsToDestroy[k];
        if (hooks.destroyParticleSystem) hooks.destroyParticleSystem(id);
    }
    s_particleSystemsToDestroy.clear();
    if (s_particleDepthFlush) s_particleDepthFlush();
    Ogg_Poll();  // the audio module's deferred work
}

namespace {
// Engine section ids of the profiler's table for the step's phases.
enum : int32_t {
    SECTION_HANDLE_COLLISION = 0,
    SECTION_HANDLE_STEP = 4,
    SECTION_HANDLE_MOVEMENT = 5,
    SECTION_HANDLE_ALARM = 8,
    SECTION_HANDLE_MOUSE = 9,
    SECTION_HANDLE_OTHER = 10,
    SECTION_PARTICLES = 11,
};
// One profiled phase: open while the scope lives (nothing without a profiler hook).
class Section {
public:
    explicit Section(int32_t id) : m_open(Step_Hooks().sectionBegin != nullptr) {
        if (m_open) Step_Hooks().sectionBegin(id);
    }
    ~Section() {
        if (m_open && Step_Hooks().sectionEnd) Step_Hooks().sectionEnd();
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

private:
    bool m_open;
};
}  // namespace

void DoAStep() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    const StepHooks& hooks = Step_Hooks();
    // The step counter picks the cursor sprite's image (and is kept in saved games).
    ++g_RunnerState.frameCounter;

    const PreviousPass found = PreviousPositions(room);
    Room_UpdateLayers(room);  // layer scrolling and element animation

    StepWithSequences(STEP_BEGIN);
    if (!EndPhase()) return;

    Network_Process();
    if (!EndPhase()) return;

    if (found.anyTimeline) Timelines_Step();
    if (!EndPhase()) return;

    HandleTimeSources();
    if (!EndPhase()) return;

    {
        Section section(SECTION_HANDLE_ALARM);
        HandleAlarm();
    }
    if (!EndPhase()) return;

    // Input passes: the device modules install them (none: nothing to report).
    Call(hooks.keyboardEvents);
    if (!EndPhase()) return;
    Call(hooks.joystickEvents);
    if (!EndPhase()) return;
    {
        Section section(SECTION_HANDLE_MOUSE);
        Call(hooks.mouseEvents);
    }
    if (!EndPhase()) return;

    Call(hooks.layerEffectsStep);
    Call(hooks.sequencesAdvance);
    {
        Section section(SECTION_HANDLE_STEP);
        StepWithSequences(STEP_NORMAL);
    }
    if (!EndPhase()) return;

    Call(hooks.deliverBroadcasts);

    // The room may have been left only through a pending code, so `room` is still current.
    {
        Section section(SECTION_HANDLE_MOVEMENT);
        Motion(room, found.anyPath);
    }
    if (!EndPhase()) return;

    {
        Section section(SECTION_HANDLE_OTHER);
        HandleOther();
    }
    if (!EndPhase()) return;

    HandleAsyncEvents();
    if (!EndPhase()) return;

    if (!room->physicsWorldEnabled) {
        Section section(SECTION_HANDLE_COLLISION);
        HandleCollision();
    }
    if (!EndPhase()) return;

    StepWithSequences(STEP_END);
    if (!EndPhase()) return;

    {
        Section section(SECTION_PARTICLES);
        Call(hooks.particlesUpdate);
    }
    Call(hooks.wallpaperService);
}
