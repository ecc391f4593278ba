// The world's phases of a game step. The step itself (DoAStep) is sequenced in the host, which
// calls these phases together with those of the devices, effects, sequences and physics, in one
// fixed order. After every phase from the Begin Step on, the changes scripts requested are
// flushed (UpdateActiveLists), dead instances are swept, and the step stops when a room change
// became pending (Step_EndPhase).
#pragma once

#include <cstdint>

struct CRoom;

// The room's sequences get an asynchronous event before its instances do. The asynchronous pass
// (step_handlers) lies in the world below the sequences: the only call of the step still made
// through a pointer. Null: no sequences.
struct StepHooks {
    void (*sequenceEvent)(int32_t type, int32_t subtype) = nullptr;
};
StepHooks& Step_Hooks();

// After a phase: the requested list changes, then the sweep. True when the step goes on (no
// room change pending).
bool Step_EndPhase();
// The motion phase of a room without a physics world: friction and gravity, paths (with their
// end events) and speeds, for every instance on the active list (those made meanwhile too).
void Step_MoveInstances(CRoom* room);

// Flushes the pending lists: activation changes, object changes (entries added meanwhile
// included), depth changes; then the particle module's flush (systems to destroy, depth changes)
// and the audio module's deferred work.
void UpdateActiveLists();
// Applies and empties the activation list.
void PendingLists_ApplyActivations();

// The rollback session's view of the step: whether it manages instances (their changes are
// checked), and its frame numbers (-1 without a session), which the deferred destruction of
// managed instances reads.
void Rollback_SetManagedMode(bool on);
bool Rollback_IsManagedMode();
int64_t Rollback_GetCurrentFrame();
void Rollback_SetCurrentFrame(int64_t frame);
int64_t Rollback_GetConfirmedFrame();
void Rollback_SetConfirmedFrame(int64_t frame);
