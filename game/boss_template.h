// The blocks the bosses' events are built from: each boss object keeps its own events (it is a
// child of an enemy parent, whose Create sets the mover's variables and whose end step moves it
// by hspd and vspd), and those events call these helpers in the order the boss needs them.
//
// A boss tests the player's weapons by overlap (its mask meets the weapon's at its own position)
// or by proximity (the weapon's origin lies within a square around the boss's origin). Every
// read of another object's variable here follows an existence or overlap test of that object.
#pragma once

#include <cstdint>

#include "game/object_events.h"
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace game::boss {

// The boss files read the shared records by their names.
using namespace game::records;

// The sword beam as the bosses test it: its parent, so every beam counts.
inline constexpr int32_t kBeam = 508;
// Depths of what a boss makes.
inline constexpr double kThrowDepth = -200, kPuffDepth = -200, kSparkDepth = -205;
inline constexpr double kBlockSound = asset::snd_block, kHurtSound = asset::snd_hit;
// Half the side of the proximity square of the bomb, the beam and the glove.
inline constexpr double kReach = 30;

// ---- tests -------------------------------------------------------------------------------------

// The caller's mask meets an instance of the object at the caller's own position.
bool Meets(const zsc::Frame& f, int32_t object);
// An instance of the object exists and its origin lies in the square reaching `reach` pixels
// from the caller's origin on each side (edges included).
bool Near(const zsc::Frame& f, int32_t object, double reach = kReach);
// Whether a value equals another by the script comparison; an unset or undefined value equals
// nothing.
bool Is(const RValue& v, const RValue& value);
bool SelfIs(const zsc::Frame& f, const VariableRecord& v, const RValue& value);
bool GlobalIs(const zsc::Frame& f, const VariableRecord& g, const RValue& value);

// The weapon tests as every boss words them.
bool SwordHits(const zsc::Frame& f);     // the sword's box overlapping while `attack` is true
bool BombNear(const zsc::Frame& f);      // a bomb in flight (`bomb_grounded` false) in the square
bool BombTouches(const zsc::Frame& f);   // a bomb in flight overlapping
bool BlastMeets(const zsc::Frame& f);    // a bomb's blast overlapping
bool BeamNear(const zsc::Frame& f);      // the sword beam in the square
bool BeamMeets(const zsc::Frame& f);     // the sword beam overlapping
bool GloveNear(const zsc::Frame& f, double reach = kReach);
bool ShroudMeets(const zsc::Frame& f);   // a thrown shroud overlapping

// ---- effects -----------------------------------------------------------------------------------

RValue Make(const zsc::Frame& f, const RValue& x, const RValue& y, double depth, const RValue& object);
// The edge of the weapon's first instance on the side the player faces: its bbox_left when the
// global `flipped` is -1, else its bbox_right.
RValue LeadingEdge(const zsc::Frame& f, int32_t weapon);
// A hit spark on the weapon's leading edge at the boss's height.
void HitSpark(const zsc::Frame& f, int32_t weapon);
// The block sound unless it plays, then a block spark on the weapon's leading edge unless one
// exists; the weapon goes on untouched.
void Block(const zsc::Frame& f, int32_t weapon);
void PlayUnlessPlaying(const zsc::Frame& f, double sound, double priority);
// A defeat: the hit spark of the sword and the glove (`sparkWeapon`, or -1), the death puff,
// the drop (`pickup`), the bomb made to explode (`bomb`), the saved flag (or null), and the
// instance destroyed. Destroying only marks it: the caller's later tests still run.
void Defeat(zsc::Frame& f, int32_t sparkWeapon, bool bomb, const VariableRecord* flag);

// ---- movement ----------------------------------------------------------------------------------

// One pixel a step in the last direction; standing while `throwing` is true (with `throwTest`).
void Direction(zsc::Frame& f, bool throwTest);
// vspd pulled toward S_MAX_V by S_GRAVITY.
void Fall(zsc::Frame& f);
// Turns once on entering a turn marker; the latch clears on the first step off every marker.
void TurnAtMarkers(zsc::Frame& f);
// The pause cycle: a pause of `pause` steps every `cycle` steps; the countdown holds on markers.
void PauseCycle(zsc::Frame& f, double pause, double cycle);
// Faces the way the first instance of the projectile flies.
void FaceProjectile(zsc::Frame& f, int32_t projectile);

// ---- drawing -----------------------------------------------------------------------------------

// The current sprite at the boss's position, mirrored by its facing.
void DrawSelf(zsc::Frame& f);
// Faces the way hspd points; unchanged while it stands.
void FaceWalk(zsc::Frame& f);

// ---- creation ----------------------------------------------------------------------------------

// The parent's Create, then the boss's removal when its saved flag equals true (the rest of the
// Create still runs on the marked instance).
void Inherit(zsc::Frame& f);
void RemoveIfSet(zsc::Frame& f, const VariableRecord& flag);
// The template's common values: the start direction, the facing, the armed contact attack, the
// fall constants and the throw pose off.
void CommonValues(zsc::Frame& f, double direction);
// The values of a boss that pauses as it goes: no pause shown or counted yet, the count on, the
// common values and its drop.
void PacingValues(zsc::Frame& f, double direction, int32_t pickup);

// The small events of a boss: the contact attack re-armed (Alarm 0), its pose ended (Alarm 1),
// the turn at a wall (user event 0) and the stop on landing (user event 1).
void RearmAttack(zsc::Frame& f);
void EndAttackPose(zsc::Frame& f);
void TurnAtWall(zsc::Frame& f);
void StopOnLanding(zsc::Frame& f);
// The ground enemies' enemies::WalkerEvents in form, kept apart: a boss's turn negates `hspd` as a
// number where an enemy's subtracts it from 0.
template <game::Name object>
struct SmallEvents {
    SmallEvents() {
        game::AddEvent<object, "Alarm_0", RearmAttack>();
        game::AddEvent<object, "Alarm_1", EndAttackPose>();
        game::AddEvent<object, "Other_10", TurnAtWall>();
        game::AddEvent<object, "Other_11", StopOnLanding>();
    }
};
// A boss whose Draw is a function of its values, with the small events.
template <game::Name object, auto draw, const auto& values>
struct DrawnBoss : SmallEvents<object> {
    DrawnBoss() { game::AddEvent<object, "Draw_0", draw, values>(); }
};
// Alarm 2 of the bosses that throw (or count): it sets the flag.
void SetFlag(zsc::Frame& f, const VariableRecord& flag);
template <game::Name object, const VariableRecord& flag>
struct FlagAlarm {
    FlagAlarm() { game::AddEvent<object, "Alarm_2", SetFlag, flag>(); }
};

}  // namespace game::boss

