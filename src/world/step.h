// The step driver: one game step runs its phases in a fixed order (previous positions and
// animation, Begin Step, network, timelines, time sources, alarms, input, Step, motion, boundary
// events, asynchronous events, collisions, End Step, particles). After every phase from the Begin
// Step on, the changes scripts requested are flushed (UpdateActiveLists), dead instances are
// swept, and the step stops when a room change became pending.
#pragma once

#include <cstdint>

struct CInstance;

// The step's calls up into the modules above the world (devices, effects, sequences, physics,
// the host). Each is optional: a null entry leaves its phase empty. What lies in the world or
// below it (layers, the network pump, audio, sprites, cameras) is called directly; paths and
// collisions still come through here.
struct StepHooks {
    // The profiler's engine sections around the step's phases (ids of the profiler's table).
    void (*sectionBegin)(int32_t section) = nullptr;
    void (*sectionEnd)() = nullptr;
    void (*sequenceEvent)(int32_t type, int32_t subtype) = nullptr;  // the room's sequences get the event
    void (*keyboardEvents)() = nullptr;
    void (*joystickEvents)() = nullptr;
    void (*mouseEvents)() = nullptr;
    void (*layerEffectsStep)() = nullptr;
    void (*sequencesAdvance)() = nullptr;
    void (*deliverBroadcasts)() = nullptr;
    // One physics world step (rooms with a physics world replace the motion phase).
    void (*physicsWorldUpdate)(float gameSpeed, bool anyPathFollowed) = nullptr;
    // The game speed the physics world steps by (the frame loop's: the frame timer's rate in
    // version-2 games); null: the room speed.
    float (*gameSpeed)() = nullptr;
    void (*particlesUpdate)() = nullptr;
    void (*wallpaperService)() = nullptr;
    // Flush work: a particle system is destroyed.
    void (*destroyParticleSystem)(int32_t id) = nullptr;
    // One step of a sprite whose frames are played by a sequence of sprite frames (the instance's
    // sequence head advanced, image_index set from it); false when the sprite has no such sequence.
    bool (*advanceSequenceSprite)(CInstance* instance) = nullptr;
};
StepHooks& Step_Hooks();

// One game step over the current room (nothing without one).
void DoAStep();

// Flushes the pending lists: activation changes, object changes (entries added meanwhile
// included), depth changes, particle systems to destroy; then the audio module's deferred work.
void UpdateActiveLists();
// Applies and empties the activation list.
void PendingLists_ApplyActivations();
// Queues a particle system for destruction at the next flush.
void PendingLists_QueueParticleSystemDestroy(int32_t id);
int32_t PendingLists_ParticleSystemCount();
// The particle module's depth changes, applied by every flush.
void PendingLists_SetParticleDepthFlush(void (*flush)());
auto PendingLists_GetParticleDepthFlush() -> void (*)();

// The rollback session's view of the step: its frame numbers (-1 without a session), which the
// deferred destruction of managed instances reads, and the context block handed to the step
// override that replaces the frame body while a session runs.
struct RollbackStepContext {
    bool managedMode = false;
};
RollbackStepContext* Rollback_GetStepContext();
void Rollback_SetManagedMode(bool on);
bool Rollback_IsManagedMode();
int64_t Rollback_GetCurrentFrame();
void Rollback_SetCurrentFrame(int64_t frame);
int64_t Rollback_GetConfirmedFrame();
void Rollback_SetConfirmedFrame(int64_t frame);

// One step of sprite animation. In games of the newer format an instance with a sprite advances
// by its sprite's speed (per game step, or per second over the game speed) times image_speed, and a
// sprite whose frames are a sequence follows that sequence's head instead; otherwise image_index
// advances by image_speed. With a frame count it wraps once into [0, frames) and fires Animation End.
// Without a sprite (no frame count) it never wraps.
void Instance_AdvanceAnimation(CInstance* instance);
