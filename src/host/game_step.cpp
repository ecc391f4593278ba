#include "host/game_step.h"

#include "anim/sequence_playback.h"
#include "anim/sprite_animation.h"
#include "devices/input_events.h"
#include "fx/effects_manager.h"
#include "fx/particles.h"
#include "host/command_line.h"
#include "host/header_chunk.h"
#include "host/profiler.h"
#include "host/wallpaper.h"
#include "net/network.h"
#include "physics/physics_world.h"
#include "world/collision_tree.h"
#include "world/game_speed.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"
#include "world/step.h"
#include "world/step_handlers.h"
#include "world/timeline.h"

namespace {

// A Step sub-event: the room's sequences get it before the instances.
void StepWithSequences(int32_t subtype) {
    Sequence_CallEventForRoom(g_CurrentRoom, EVENT_STEP, subtype);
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

// Rooms with a physics world: the world moves its bodies (a profiler section of its own inside the
// motion's); speeds, friction, gravity and paths are not applied.
void Motion(CRoom* room, bool anyPath) {
    if (room->physicsWorldEnabled) {
        ProfileSectionScope section(PROFILE_PHYSICS_WORLD_UPDATE);
        Physics_WorldUpdate(World_GameSpeed(), anyPath);
        return;
    }
    Step_MoveInstances(room);
}

}  // namespace

void DoAStep() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    // The step counter picks the cursor sprite's image (and is kept in saved games).
    ++g_RunnerState.frameCounter;

    const PreviousPass found = PreviousPositions(room);
    Room_UpdateLayers(room);  // layer scrolling and element animation

    StepWithSequences(STEP_BEGIN);
    if (!Step_EndPhase()) return;

    Network_Process();
    if (!Step_EndPhase()) return;

    if (found.anyTimeline) Timelines_Step();
    if (!Step_EndPhase()) return;

    HandleTimeSources();
    if (!Step_EndPhase()) return;

    {
        ProfileSectionScope section(PROFILE_HANDLE_ALARM);
        HandleAlarm();
    }
    if (!Step_EndPhase()) return;

    HandleKeyboard();
    if (!Step_EndPhase()) return;
    HandleJoystick(!g_RunnerSwitches.noDirectInput);
    if (!Step_EndPhase()) return;
    {
        ProfileSectionScope section(PROFILE_HANDLE_MOUSE);
        HandleMouse(g_GameHeader.version2);
    }
    if (!Step_EndPhase()) return;

    LayerEffects_StepCurrentRoom();
    Sequence_UpdateRoom(g_CurrentRoom);
    {
        ProfileSectionScope section(PROFILE_HANDLE_STEP);
        StepWithSequences(STEP_NORMAL);
    }
    if (!Step_EndPhase()) return;

    // The sprite events the sequences raised reach their listeners.
    Sequence_BroadcastSpriteEvents();
    Sequence_ClearSpriteEvents();

    // The room may have been left only through a pending code, so `room` is still current.
    {
        ProfileSectionScope section(PROFILE_HANDLE_INSTANCE_MOVEMENT);
        Motion(room, found.anyPath);
    }
    if (!Step_EndPhase()) return;

    {
        ProfileSectionScope section(PROFILE_HANDLE_OTHER);
        HandleOther();
    }
    if (!Step_EndPhase()) return;

    HandleAsyncEvents();
    if (!Step_EndPhase()) return;

    if (!room->physicsWorldEnabled) {
        ProfileSectionScope section(PROFILE_HANDLE_COLLISION);
        HandleCollision();
    }
    if (!Step_EndPhase()) return;

    StepWithSequences(STEP_END);
    if (!Step_EndPhase()) return;

    {
        ProfileSectionScope section(PROFILE_PARTICLES_UPDATE_ALL);
        ParticleSystem_UpdateAll();
    }
    // The live-wallpaper host's messages (nothing without -wallpaper).
    NetworkManager_Process();
}
