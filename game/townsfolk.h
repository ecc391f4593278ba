// What the townsfolk are built from: the talk on a sword strike with its lock and re-arm, their
// starts, the pose cycle, pacing and gravity, the turn marker, the pose stop, facing and the pose
// sprites, the deflection of the player's thrown and projected weapons, and the events every
// talker shares. Each works on the frame's self, the calling townsperson.
#pragma once

#include <cstdint>

#include "game/object_events.h"
#include "game/records.h"
#include "runtime/zsc.h"

namespace townsfolk {

// The depth most talks create their cutscene at.
constexpr double kTalkDepth = -10;

// The townsperson's mask meets an instance of the object where it stands.
bool Meets(const zsc::Frame& f, int32_t object);

// ---- the talk ----------------------------------------------------------------------------------

// Whether the talk needs a player in the room besides the sword's hit box.
enum class PlayerTest { No, Yes };
// The sword's hit box over the townsperson while the player attacks and no talk is locked.
bool Struck(const zsc::Frame& f, PlayerTest player);
void Lock(zsc::Frame& f);
// The lock comes off 60 active steps later (the townsperson's Alarm 0).
void Rearm(zsc::Frame& f);
// The cutscene object at the view's corner, at that depth.
void Launch(const zsc::Frame& f, int32_t cutscene, double depth);
// The re-arm's end (Alarm 0): the lock comes off.
void Unlock(zsc::Frame& f);

// ---- starts ------------------------------------------------------------------------------------

// The talk unlocked and no re-arm running.
inline void TalkStart(zsc::Frame& f) {
    f.self(game::records::v_triggered) = false;
    f.self(game::records::v_alarm, 0) = 0.0;
}
// No speed either way.
inline void StandStill(zsc::Frame& f) {
    f.self(game::records::v_hspd) = 0.0;
    f.self(game::records::v_vspd) = 0.0;
}
// To the right at one pixel a step, facing right.
inline void WalkStart(zsc::Frame& f) {
    f.self(game::records::v_hspd) = 1.0;
    f.self(game::records::v_vspd) = 0.0;
    f.self(game::records::v_phspd) = 1.0;
    f.self(game::records::v_flipped) = 1.0;
}
// Falling speed grows by 0.3 a step up to 4 (for CappedGravity).
inline void FallLimits(zsc::Frame& f) {
    f.self(game::records::v_S_GRAVITY) = 0.3;
    f.self(game::records::v_S_MAX_V) = 4.0;
}
// The walkers with two poses that start to the right at image speed 0.1.
void PosedWalkerStart(zsc::Frame& f);

// ---- poses and walking -------------------------------------------------------------------------

// Whether a turn marker under the townsperson holds its pose clock (and exempts its pose stop).
enum class Gate { Free, Marker };
// The cycle's start: the first alternate pose comes 241 steps after creation.
void PoseStart(zsc::Frame& f);
// `pose` steps of the alternate pose, a new one every `whole` steps.
void PoseCycle(zsc::Frame& f, double pose, double whole, Gate gate);
// One pixel a step in the last direction taken, whatever stopped the walker in the step before.
void Pacing(zsc::Frame& f);
// Falling speed grows by `S_GRAVITY` up to `S_MAX_V`.
void CappedGravity(zsc::Frame& f);
// Falling speed grows by one pixel a step without end; the mover stops the fall at the ground.
void UnboundedGravity(zsc::Frame& f);
// One turn on entering a marker; the next only after leaving it.
void TurnMarker(zsc::Frame& f);
// Standing for this step while the standing pose shows; with Gate::Marker never on a marker.
void PoseStop(zsc::Frame& f, int32_t standing, Gate gate = Gate::Marker);
// The posed walkers' step after the talk: the turn marker, 250 steps of the alternate pose in
// every 500 (held on markers), and the stop in the standing pose.
void WalkerPoses(zsc::Frame& f, int32_t standing);

// ---- drawing -----------------------------------------------------------------------------------

// Turned the way it walks (`flipped` follows the sign of `hspd`, kept at 0), then the pose for the
// next frame: the base one while `displayClock` is 0, the alternate one while it runs.
void FacingDraw(zsc::Frame& f, int32_t base, int32_t alternate);
// The same with one fixed sprite.
void FacingDraw(zsc::Frame& f, int32_t sprite);
// Drawn as it is, then the pose for the next frame as FacingDraw chooses it.
void PoseDraw(zsc::Frame& f, int32_t base, int32_t alternate);

// How a townsperson draws itself: as the engine does (no Draw event of its own), turned the way
// it walks in one sprite or in two poses, or unturned in two poses.
enum class Drawn { Itself, Facing, FacingPosed, Posed };
struct Look {
    Drawn drawn = Drawn::Itself;
    int32_t base = -1, alternate = -1;
};

template <Look look>
void DrawLook(zsc::Frame& f) {
    if constexpr (look.drawn == Drawn::Facing) FacingDraw(f, look.base);
    if constexpr (look.drawn == Drawn::FacingPosed) FacingDraw(f, look.base, look.alternate);
    if constexpr (look.drawn == Drawn::Posed) PoseDraw(f, look.base, look.alternate);
}

// The events every townsperson who talks shares: its Draw in its look and the Alarm 0 that takes
// the lock off.
template <game::Name object, Look look = Look{}>
struct TalkerEvents {
    TalkerEvents() {
        if constexpr (look.drawn != Drawn::Itself) game::AddEvent<object, "Draw_0", DrawLook<look>>();
        game::AddEvent<object, "Alarm_0", Unlock>();
    }
};

// ---- the deflection ----------------------------------------------------------------------------

// The sword beam, the bomb blast, a bomb in flight, the glove and the thrown shroud are fended off
// near the townsperson; the beam, the bomb and the shroud are removed.
void Deflect(zsc::Frame& f);

}  // namespace townsfolk
