// What the enemies share: the tests every behaviour script makes against the player's weapons,
// the bomb and the shroud, the contact strike, the death that leaves a puff and a pickup, and the
// pieces of the ground enemy objects (their starting state, drop roll, dark-room rule and draw
// forms). Each works on the frame's self, the calling enemy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "game/object_events.h"
#include "runtime/zsc.h"

namespace enemies {

// Depths of what an enemy leaves: sparks in front of the death puff and the pickup.
constexpr double kSparkDepth = -205;
constexpr double kRemainsDepth = -200;
// The square around an enemy's origin within which a weapon's origin reaches it.
constexpr double kReach = 30;

// ---- tests ------------------------------------------------------------------------------------

// A variable of the first instance of an object, read as `object.name` compiles: an object
// without instances raises the runtime's error for it.
RValue Of(zsc::Frame& f, int32_t object, const VariableRecord& v);
// The enemy's mask overlaps a live instance of the object (or of a descendant) where it stands.
bool Meets(zsc::Frame& f, int32_t object);
// The origin of the object's first instance lies within `reach` of the enemy's origin on both
// axes, edges included. The object must exist.
bool Near(zsc::Frame& f, int32_t object, double reach = kReach);
// An instance of the object exists and its first one stands within `reach` (as Near).
bool ExistsNear(zsc::Frame& f, int32_t object, double reach = kReach);
// Equality under the runtime's tolerance; false for anything that is not a number or a flag.
bool Is(const RValue& v, double n);
// The player stands in the enemy's line of throw: the segment from the enemy's origin to a point
// `reach` pixels ahead in its facing (`flipped`), at the height of the player's mask, meets the
// mask. Reads the mask's `y` through its object index (an error when there is none). 1: in line,
// 0: not, -1: the enemy faces neither way and nothing is tested.
int InLine(zsc::Frame& f, double reach);
// A walking thrower's watch of its line of throw: in line sets `on_level`; out of line clears it
// and `throwing`; facing neither way keeps both.
void WatchLine(zsc::Frame& f, double reach);
// A stationary thrower's: `on_level` is whether it is in line; facing neither way keeps it.
void WatchLineStanding(zsc::Frame& f, double reach);

// What the enemy touches where it stands, taken before any test of a step can kill it: a destroyed
// instance meets nothing, and the tests after a death still act as the enemy stood.
struct Touches {
    bool marker, attack, player, bomb, blast, beam, glove, shroud;
};
Touches TouchesNow(zsc::Frame& f);

// ---- effects -----------------------------------------------------------------------------------

// Plays a sound unless it is playing already.
void PlayOnce(zsc::Frame& f, double sound, double priority);
// The hit spark at a point, in front of the enemy.
void HurtSpark(zsc::Frame& f, double x);
// The hit spark at the weapon's edge on the player's facing side (WeaponEdge).
void WeaponSpark(zsc::Frame& f, int32_t weapon);
// The hit sound unless it is playing.
void HitSound(zsc::Frame& f);
// The edge of the first instance of a weapon box on the player's facing side (global `flipped`):
// its left edge when the player faces left, else its right edge.
double WeaponEdge(zsc::Frame& f, int32_t weapon);
// The death puff at the given depth and the object in `pickup` at the enemy's origin. A pickup
// that names no object raises the runtime's error for it.
void Remains(zsc::Frame& f, double puffDepth = kRemainsDepth);
// Remains, then the enemy is destroyed. The caller's event goes on.
void Kill(zsc::Frame& f, double puffDepth = kRemainsDepth);
// A flying bomb's kill: the remains, the fuse set to 0 so the bomb explodes in its next step, then
// the enemy is destroyed.
void BombKill(zsc::Frame& f);

// ---- the shared steps of the ground behaviours ------------------------------------------------

// Walking direction: unless `holding` is true, `hspd` becomes its sign, `phspd` when that is 0,
// and `phspd` keeps it.
void KeepWalking(zsc::Frame& f, const RValue& holding);
// `vspd` grows by `S_GRAVITY` up to `S_MAX_V`.
void Gravity(zsc::Frame& f);
// While the player's protection runs the enemy may not strike; 10 steps after it may again.
void Invulnerability(zsc::Frame& f);
// A turn marker turns the enemy once per overlap.
void TurnMarker(zsc::Frame& f);
// On a turn marker the enemy turns in every step (no memory): `hspd` -1 when it is 1, else 1.
void TurnAtEveryMarkerStep(zsc::Frame& f, bool onMarker);
// The sword box kills while the player swings.
void Sword(zsc::Frame& f);
// The contact strike on the player, and the stand while touching it.
void Strike(zsc::Frame& f);
void StopAtPlayer(zsc::Frame& f);
// The strike of the enemies that grab: the player's knock-back (the global `hurtClock`, for a
// player off ladders, standing and not knocked back already), `is_attacking`'s end in 15 steps,
// and while `can_attack` holds the blow itself: the hit sound, the spark at the enemy's leading
// edge, 1 health (whatever the mode) and 45 steps before the next.
void Grab(zsc::Frame& f);
// The kills by nearness: a flying bomb, the blast by contact, a sword beam (`par_magic_sword_hurt`)
// and the glove.
void BombNear(zsc::Frame& f);
void Blast(zsc::Frame& f, double puffDepth = kRemainsDepth);
void BeamNear(zsc::Frame& f);
void GloveNear(zsc::Frame& f);
// The kills by contact: a flying bomb (its own `grounded`, or the global `bomb_grounded` when
// `globalGrounded`), a sword beam, the glove.
void BombContact(zsc::Frame& f, bool globalGrounded);
void BeamContact(zsc::Frame& f);
void GloveContact(zsc::Frame& f);
// A thrown shroud in reach (nearness) or touching the enemy: the block sound and one block spark.
void ShroudNear(zsc::Frame& f);
void ShroudContact(zsc::Frame& f);

// ---- the several-hit conventions ---------------------------------------------------------------

// A counted hit opens the 20-step window (`hit_clock`) and takes one from `enemy_health`; a fatal
// one empties it. Neither counts once the health has fallen below 0.
void TakeHit(zsc::Frame& f);
void TakeFatalHit(zsc::Frame& f);
// No hit has counted in the last 20 steps.
bool HitWindowOpen(zsc::Frame& f);
// The window closes by one step.
void CountDownHitWindow(zsc::Frame& f);
// The health that ran out in an earlier step ends the enemy now (its remains, then destroyed).
void DieWhenSpent(zsc::Frame& f);

// ---- the ground enemy objects -----------------------------------------------------------------

enum class Variant { Walker, WalkingThrower, Stationary };

// Starting values of a ground enemy after its parent's Create, in the objects' order.
struct Start {
    Variant variant;
    double hspd;
    double phspd;    // walkers and walking throwers
    double flipped;
    // Walking throwers: `throwing` set right after `on_level` (true) or after `S_MAX_V` (false).
    bool throwingEarly = true;
    // The several-hit enemies: `enemy_health` and a closed hit window; 0: one hit kills (neither set).
    double health = 0;
    // `on_level` set false; some walkers leave it unset.
    bool clearsOnLevel = true;
    // The animation speed; 0: the variant's own (0.1 for those that walk, 0.05 for those that stand).
    double imageSpeed = 0;
};
// Create: the parent's Create, then the variant's values.
void Create(zsc::Frame& f, const Start& s);
// The drop: a roll of 0-5 in `chance`, `obj_rubie_5` on a 5 and `obj_rubie_1` otherwise; or a fixed
// pickup.
void RollDrop(zsc::Frame& f);
void FixedDrop(zsc::Frame& f, int32_t pickup);
void Throws(zsc::Frame& f, int32_t projectile);
// In the given room only: alpha 1 while the lantern is the brightest (3), else 0.
void DarkRoom(zsc::Frame& f, double room);

// The looks of the ground enemy forms, sprite indices. An attack of -1: the form has no
// contact-attack sprite.
struct WalkerLook {
    double walking;
    double attack;
};
struct ThrowerLook {
    double walking;
    double attack;
    double throwing;
};
struct StationaryLook {
    double standing;
    double throwing;
};

// The walker form: facing from `hspd`, then the attack or walking sprite.
void DrawWalker(zsc::Frame& f, const WalkerLook& look);
// The walking-thrower form: the sprite and facing chosen last frame, then the choice for the next.
// No attack sprite: the throwing sprite while `throwing` is true, the walking one while it is
// false; else the throwing sprite while `throwing` is not false, otherwise the attack or walking
// sprite by `is_attacking`.
void DrawWalkingThrower(zsc::Frame& f, const ThrowerLook& look);
// The stationary form: the throwing sprite while `is_attacking` is true, else the standing one.
void DrawStationary(zsc::Frame& f, const StationaryLook& look);

// The events every ground enemy of a variant shares.
void AlarmCanAttack(zsc::Frame& f);   // Alarm 0
void AlarmPoseEnds(zsc::Frame& f);    // Alarm 1 of walkers and walking throwers
void AlarmThrowPose(zsc::Frame& f);   // Alarm 1 of stationary throwers
void AlarmThrowing(zsc::Frame& f);    // Alarm 2 of walking throwers
void Reverse(zsc::Frame& f);          // user event 0
void Land(zsc::Frame& f);             // user event 1
void LeaveLine(zsc::Frame& f);        // Outside View 0
// The Steps that hand the step to a behaviour script.
void BasicWalkerStep(zsc::Frame& f);      // ai_basic_ground_enemy
void WalkingThrowerStep(zsc::Frame& f);   // ai_ground_enemy_throw
void StationaryStep(zsc::Frame& f);       // ai_stationary_ground_enemy

// ---- the event sets of the ground enemy objects -----------------------------------------------
// Each is given to one object by a definition at namespace scope with the object's name and its
// values, e.g. `const enemies::BasicWalker<"obj_fenwyse_r", kWalker> fenwyseRight;`.

// A way to walk or to face, as a value of an object's events: right 1, left -1.
inline constexpr double kRightward = 1, kLeftward = -1;

// Walkers and walking throwers: their timers (Alarm 0 and 1) and the mover's user events 0 and 1.
template <game::Name object>
struct WalkerEvents {
    WalkerEvents() {
        game::AddEvent<object, "Alarm_0", AlarmCanAttack>();
        game::AddEvent<object, "Alarm_1", AlarmPoseEnds>();
        game::AddEvent<object, "Other_10", Reverse>();
        game::AddEvent<object, "Other_11", Land>();
    }
};
// Walking throwers besides: Alarm 2 and Outside View 0.
template <game::Name object>
struct ThrowerEvents {
    ThrowerEvents() {
        game::AddEvent<object, "Alarm_2", AlarmThrowing>();
        game::AddEvent<object, "Other_40", LeaveLine>();
    }
};
// Stationary throwers: Alarm 1 starts the throw pose.
template <game::Name object>
struct StationaryEvents {
    StationaryEvents() { game::AddEvent<object, "Alarm_1", AlarmThrowPose>(); }
};

// A whole walker: its timers, its collisions, the basic behaviour and its look.
template <game::Name object, const WalkerLook& look>
struct BasicWalker : WalkerEvents<object> {
    BasicWalker() {
        game::AddEvent<object, "Step_0", BasicWalkerStep>();
        game::AddEvent<object, "Draw_0", DrawWalker, look>();
    }
};
// A whole walking thrower: the same with the throw behaviour, Alarm 2 and Outside View.
template <game::Name object, const ThrowerLook& look>
struct WalkingThrower : WalkerEvents<object>, ThrowerEvents<object> {
    WalkingThrower() {
        game::AddEvent<object, "Step_0", WalkingThrowerStep>();
        game::AddEvent<object, "Draw_0", DrawWalkingThrower, look>();
    }
};
// The same, with the Create a function of the way the enemy walks (kRightward or kLeftward).
template <game::Name object, const WalkerLook& look, auto create, const double& way>
struct BasicWalkerGoing : BasicWalker<object, look> {
    BasicWalkerGoing() { game::AddEvent<object, "Create_0", create, way>(); }
};
template <game::Name object, const ThrowerLook& look, auto create, const double& way>
struct WalkingThrowerGoing : WalkingThrower<object, look> {
    WalkingThrowerGoing() { game::AddEvent<object, "Create_0", create, way>(); }
};

// An object name made of a kind's stem and a suffix: "obj_fenwyse" and "_r".
template <game::Name stem, game::Name suffix>
constexpr auto JoinName() {
    constexpr std::size_t stemLength = std::remove_cvref_t<decltype(stem)>::kLength;
    constexpr std::size_t suffixLength = std::remove_cvref_t<decltype(suffix)>::kLength;
    game::Name<stemLength + suffixLength + 1> name;
    std::copy_n(suffix.text, suffixLength + 1, std::copy_n(stem.text, stemLength, name.text));
    return name;
}
template <game::Name stem, game::Name suffix>
inline constexpr auto kJoinedName = JoinName<stem, suffix>();

// The four walking objects of a kind, each with its Create of the way it walks: the walkers
// `<stem>_r` and `<stem>_l` and the walking throwers `<stem>_walk_throw_r` and `<stem>_walk_throw_l`.
template <game::Name stem, const WalkerLook& walker, auto walkerCreate, const ThrowerLook& thrower, auto throwerCreate>
struct WalkingKinds : BasicWalkerGoing<kJoinedName<stem, "_r">, walker, walkerCreate, kRightward>,
                      BasicWalkerGoing<kJoinedName<stem, "_l">, walker, walkerCreate, kLeftward>,
                      WalkingThrowerGoing<kJoinedName<stem, "_walk_throw_r">, thrower, throwerCreate, kRightward>,
                      WalkingThrowerGoing<kJoinedName<stem, "_walk_throw_l">, thrower, throwerCreate, kLeftward> {};
// A stationary thrower's timer and look (its Create and Step are its own).
template <game::Name object, const StationaryLook& look>
struct StationaryThrower : StationaryEvents<object> {
    StationaryThrower() { game::AddEvent<object, "Draw_0", DrawStationary, look>(); }
};

}  // namespace enemies

// The behaviour scripts, for direct calls from objects' Steps.
ZSC_DECLARE_SCRIPT(ai_basic_ground_enemy);
ZSC_DECLARE_SCRIPT(ai_ground_enemy_throw);
ZSC_DECLARE_SCRIPT(ai_stationary_ground_enemy);
