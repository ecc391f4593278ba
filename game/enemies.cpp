// The enemy parents and what every enemy shares. The three parents (plain, fire and ice enemies)
// have the same events: the Begin Step samples the ground, the child's Step sets `hspd` and
// `vspd`, and the End Step moves the enemy by the rounded speeds one pixel at a time. A wall of
// `obj_solid` stops it (user event 0) and a one-pixel step of it is climbed; `obj_slope` is
// climbed while the pixel above it is free and otherwise holds the enemy for the rest of the
// pass with no event; `obj_slope_b` is walked through sideways and only stops a fall. No fraction
// is carried to the next frame.
#include "game/enemies.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game/movers.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(approach);
ZSC_DECLARE_SCRIPT(checkBelow);

namespace {

ZSC_DEFINE_VARIABLE(v_chance, "chance");

// Create copies both values into the enemy's own S_GRAVITY and S_MAX_V, and Gravity reads those
// variables, not the constants.
constexpr double kGravity = 0.3, kMaxFall = 4.0;
constexpr double kStrikeSound = asset::snd_hit, kBlockSound = asset::snd_block;
constexpr double kKnockBack = 20, kPoseSteps = 15, kStrikeCoolDown = 45, kAfterProtection = 10;
constexpr int32_t kLanternBrightest = 3;
// What collision_line returns when it hits nothing.
constexpr double kNoOne = -4;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }

void ParentBeginStep(Frame& f) { f.self(v_on_ground) = f.script(zsc_Script_checkBelow); }

void ParentEndStep(Frame& f) {
    game::MoverEndStep<game::MoverGroundPass>(f, asset::obj_solid, zsc_Script_checkBelow, game::MoverReport::EventUser);
}

void Draw(Frame& f, double sprite) {
    game::DrawSelfAs(f, sprite, f.self(v_image_index).get(), f.self(v_flipped).get());
}

// At a speed of 0 neither test holds, so a stopped enemy keeps the side it last faced.
void FaceWalk(Frame& f) {
    const RValue h = f.self(v_hspd).get();
    if (h > RValue(0.0)) f.self(v_flipped) = 1.0;
    if (h < RValue(0.0)) f.self(v_flipped) = -1.0;
}

}  // namespace

// ---- the parents ------------------------------------------------------------------------------

namespace {

// The enemy parents: the mover's Create, Begin Step and End Step.
template <game::Name object>
using EnemyParent = game::MoverParentEvents<object, game::MoverParentCreate, ParentBeginStep, ParentEndStep>;
const EnemyParent<"par_enemy"> enemyParent;
const EnemyParent<"par_fire_enemy"> fireEnemyParent;
const EnemyParent<"par_ice_enemy"> iceEnemyParent;

}  // namespace

namespace enemies {

// ---- tests ------------------------------------------------------------------------------------

using game::Exists;

// Reads a variable of another object's instance. There is no existence test here, so the Near
// family tests Exists before any position is read.
RValue Of(Frame& f, int32_t object, const VariableRecord& v) {
    const RValue target = Obj(object);
    RValue out;
    Variable_GetFromInstanceRef(&target, v.id, ARRAY_INDEX_NONE, &out, f.self_ptr, f.other_ptr);
    return out;
}

bool Meets(Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), Obj(object)));
}

// The order matters: Near reads the object's position, so it may run only once an instance is
// known to exist.
bool ExistsNear(Frame& f, int32_t object, double reach) { return Exists(f, object) && Near(f, object, reach); }

// Tests the object's origin, not its mask, against a square around the enemy's own origin. With a
// reach of 8 and the enemy at (100, 50), the origin must lie within x 92 to 108 and y 42 to 58.
bool Near(Frame& f, int32_t object, double reach) {
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    return truth(f.call(f_point_in_rectangle, Of(f, object, v_x), Of(f, object, v_y),
                        x - RValue(reach), y - RValue(reach), x + RValue(reach), y + RValue(reach)));
}

// A value that is not a number or a bool matches nothing, so an undefined flag is neither 0 nor 1
// and both branches of a paired test are skipped.
bool Is(const RValue& v, double n) {
    const uint32_t k = v.Kind();
    if (k != KIND_REAL && k != KIND_INT32 && k != KIND_INT64 && k != KIND_BOOL) return false;
    return v == RValue(n);
}

// Returns 1 when the player's mask is on the line, 0 when the line is clear and -1 when the enemy
// faces neither way, in which case no line is tested.
int InLine(Frame& f, double reach) {
    double end;
    const RValue facing = f.self(v_flipped).get();
    if (Is(facing, 1))
        end = reach;
    else if (Is(facing, -1))
        end = -reach;
    else
        return -1;
    // The line ends at the mask's height, so it slants when the two stand at different heights.
    // From (200, 100), facing left with a reach of 60 and the mask at y 96, it runs to (140, 96).
    const RValue ym = Of(f, asset::obj_player_mask, v_y);
    const RValue hit = f.call(f_collision_line, f.self(v_x).get(), f.self(v_y).get(), f.self(v_x) + RValue(end), ym,
                              Obj(asset::obj_player_mask), false, true);
    return hit == RValue(kNoOne) ? 0 : 1;
}

// A clear line also ends a throw, while a seen player only raises on_level and leaves the throw to
// be started elsewhere. A result of -1 changes neither flag.
void WatchLine(Frame& f, double reach) {
    const int seen = InLine(f, reach);
    if (seen == 1) {
        f.self(v_on_level) = true;
    } else if (seen == 0) {
        f.self(v_on_level) = false;
        f.self(v_throwing) = false;
    }
}

// Unlike WatchLine, this leaves `throwing` alone when the line is clear.
void WatchLineStanding(Frame& f, double reach) {
    const int seen = InLine(f, reach);
    if (seen >= 0) f.self(v_on_level) = seen == 1;
}

// Takes all eight contacts at one moment, so a step working from the result is not affected by
// what its own later actions move or destroy.
Touches TouchesNow(Frame& f) {
    Touches t;
    t.marker = Meets(f, asset::obj_turn_marker);
    t.attack = Meets(f, asset::obj_player_attack);
    t.player = Meets(f, asset::obj_player);
    t.bomb = Meets(f, asset::obj_item_bomb);
    t.blast = Meets(f, asset::obj_bomb_radius);
    t.beam = Meets(f, asset::par_magic_sword_hurt);
    t.glove = Meets(f, asset::obj_player_power_glove_attack);
    t.shroud = Meets(f, asset::obj_shroud_throwable);
    return t;
}

// ---- effects -----------------------------------------------------------------------------------

void PlayOnce(Frame& f, double sound, double priority) {
    // Several hits in one step, or a contact lasting many steps, give one sound at a time instead
    // of a pile of copies.
    if (!truth(f.call(f_audio_is_playing, sound))) f.call(f_audio_play_sound, sound, priority, false);
}

void HurtSpark(Frame& f, double x) {
    f.call(f_instance_create_depth, x, f.self(v_y).get(), kSparkDepth, Obj(asset::obj_hurt));
}

void WeaponSpark(Frame& f, int32_t weapon) { HurtSpark(f, WeaponEdge(f, weapon)); }

void HitSound(Frame& f) { PlayOnce(f, asset::snd_hit, 1); }

// The side comes from the global `flipped`, not the enemy's own: -1 takes the weapon's left edge,
// any other value the right.
double WeaponEdge(Frame& f, int32_t weapon) {
    const bool left = Is(f.global(g_flipped).get(), -1);
    return real(Of(f, weapon, left ? v_bbox_left : v_bbox_right));
}

// The pickup is whatever object index RollDrop or FixedDrop stored, so one of them must have run,
// or `pickup` been set otherwise, before the enemy can die.
void Remains(Frame& f, double puffDepth) {
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    f.call(f_instance_create_depth, x, y, puffDepth, Obj(asset::obj_enemy_destroyed));
    f.call(f_instance_create_depth, x, y, kRemainsDepth, f.self(v_pickup).get());
}

// Destroying the instance does not leave the event: the code after this call still runs for the
// rest of the step.
void Kill(Frame& f, double puffDepth) {
    Remains(f, puffDepth);
    f.call(f_instance_destroy);
}

void BombKill(Frame& f) {
    Remains(f);
    f.global(g_bomb_countdown) = 0.0;
    f.call(f_instance_destroy);
}

// ---- the shared steps ---------------------------------------------------------------------------

void KeepWalking(Frame& f, const RValue& holding) {
    // Any value of `holding` other than 0 leaves both speeds untouched.
    if (!Is(holding, 0)) return;
    f.self(v_hspd) = f.call(f_sign, f.self(v_hspd).get());
    // phspd remembers the last walking direction, so an enemy halted by StopAtPlayer sets off the
    // same way: hspd 0 with phspd -1 gives -1 again. The sign taken above also makes every walking
    // speed exactly 1 or -1, which the turning code compares against.
    if (f.self(v_hspd) == RValue(0.0)) f.self(v_hspd) = f.self(v_phspd).get();
    f.self(v_phspd) = f.self(v_hspd).get();
}

void Gravity(Frame& f) {
    f.self(v_vspd) = f.script(zsc_Script_approach, f.self(v_vspd).get(), f.self(v_S_MAX_V).get(),
                              f.self(v_S_GRAVITY).get());
}

// While the clock runs, alarm 0 is set back to 10 on every call and so cannot run out; the wait
// starts counting only after the last such call.
void Invulnerability(Frame& f) {
    if (Is(f.global(g_mc_clock).get(), 0)) return;
    f.self(v_can_attack) = false;
    f.self(v_alarm, 0) = kAfterProtection;
}

void TurnMarker(Frame& f) {
    if (Meets(f, asset::obj_turn_marker)) {
        // `reversed` latches the turn. Without it the enemy would turn again on every step it
        // still overlaps the marker; it is cleared only once the marker is left.
        if (Is(f.self(v_reversed).get(), 0)) {
            f.self(v_hspd) = Is(f.self(v_hspd).get(), 1) ? -1.0 : 1.0;
            f.self(v_reversed) = true;
        }
    } else {
        f.self(v_reversed) = false;
    }
}

// Has no latch: the direction changes on each call made with onMarker true. Any speed other than
// 1, including 0, becomes 1.
void TurnAtEveryMarkerStep(Frame& f, bool onMarker) {
    if (onMarker) f.self(v_hspd) = Is(f.self(v_hspd).get(), 1) ? -1.0 : 1.0;
}

void Sword(Frame& f) {
    // Needs the global attack at 1, while Strike needs it at 0, so a player in mid-attack is not
    // struck by touch.
    if (Exists(f, asset::obj_player_attack) && Meets(f, asset::obj_player_attack) && Is(f.global(g_attack).get(), 1)) {
        WeaponSpark(f, asset::obj_player_attack);
        Kill(f);
    }
}

void Strike(Frame& f) {
    if (Exists(f, asset::obj_fade) || !Is(f.self(v_can_attack).get(), 1) || !Meets(f, asset::obj_player) ||
        !Is(f.global(g_attack).get(), 0))
        return;
    f.self(v_is_attacking) = true;
    // The knock-back starts only for a player off the ladder, with no horizontal speed and not
    // already being knocked back. The damage below does not depend on it.
    if (Is(f.global(g_on_ladder).get(), 0) && Is(f.global(g_hspd).get(), 0) && Is(f.global(g_hurtClock).get(), 0))
        f.global(g_hurtClock) = kKnockBack;
    f.self(v_alarm, 1) = kPoseSteps;
    f.self(v_can_attack) = false;
    f.call(f_audio_play_sound, kStrikeSound, 3.0, false);
    HurtSpark(f, real(f.self(Is(f.self(v_flipped).get(), 1) ? v_bbox_right : v_bbox_left).get()));
    const RValue health = f.global(g_health_amt).get();
    // Hero mode doubles the loss. Only the health before the hit is tested, so 1 in hero mode
    // becomes -1, and a reader should compare with <= 0.
    if (health > RValue(0.0) && Is(f.global(g_game_over).get(), 0))
        f.global(g_health_amt) = health - RValue(Is(f.global(g_hero_mode).get(), 0) ? 1.0 : 2.0);
    // The cool-down of 45 steps outlasts the pose of 15, so the pose is over 30 steps before the
    // next strike is possible.
    f.self(v_alarm, 0) = kStrikeCoolDown;
}

// Makes no contact test of its own; the caller decides when the player is held. The knock-back and
// the pose alarm are renewed even during the cool-down, and only the sound, spark and damage wait
// for can_attack. The damage is 1 in hero mode too.
void Grab(Frame& f) {
    if (Is(f.global(g_on_ladder).get(), 0) && Is(f.global(g_hspd).get(), 0) && Is(f.global(g_hurtClock).get(), 0))
        f.global(g_hurtClock) = kKnockBack;
    f.self(v_alarm, 1) = kPoseSteps;
    if (!Is(f.self(v_can_attack).get(), 1)) return;
    f.self(v_can_attack) = false;
    f.call(f_audio_play_sound, kStrikeSound, 3.0, false);
    HurtSpark(f, real(f.self(Is(f.self(v_flipped).get(), 1) ? v_bbox_right : v_bbox_left).get()));
    const RValue health = f.global(g_health_amt).get();
    if (health > RValue(0.0) && Is(f.global(g_game_over).get(), 0)) f.global(g_health_amt) = health - RValue(1.0);
    f.self(v_alarm, 0) = kStrikeCoolDown;
}

void StopAtPlayer(Frame& f) {
    // Only hspd is cleared; phspd keeps the direction for KeepWalking.
    if (Is(f.global(g_mc_clock).get(), 0) && Meets(f, asset::obj_player)) f.self(v_hspd) = 0.0;
}

void BombNear(Frame& f) {
    // A bomb lying on the ground does not kill by being near; that is left to its blast, tested in
    // Blast.
    if (Exists(f, asset::obj_item_bomb) && Near(f, asset::obj_item_bomb) && Is(f.global(g_bomb_grounded).get(), 0))
        BombKill(f);
}

void Blast(Frame& f, double puffDepth) {
    if (Exists(f, asset::obj_bomb_radius) && Meets(f, asset::obj_bomb_radius)) Kill(f, puffDepth);
}

void BeamNear(Frame& f) {
    if (Exists(f, asset::par_magic_sword_hurt) && Near(f, asset::par_magic_sword_hurt)) Kill(f);
}

void GloveNear(Frame& f) {
    if (Exists(f, asset::obj_player_power_glove_attack) && Near(f, asset::obj_player_power_glove_attack)) {
        WeaponSpark(f, asset::obj_player_power_glove_attack);
        Kill(f);
    }
}

void BombContact(Frame& f, bool globalGrounded) {
    if (!Exists(f, asset::obj_item_bomb) || !Meets(f, asset::obj_item_bomb)) return;
    // The grounded state is read either from the global or from the bomb instance itself, as the
    // caller chooses; the existence test above covers the second case.
    const RValue grounded =
        globalGrounded ? f.global(g_bomb_grounded).get() : Of(f, asset::obj_item_bomb, v_grounded);
    if (Is(grounded, 0)) BombKill(f);
}

void BeamContact(Frame& f) {
    if (Meets(f, asset::par_magic_sword_hurt)) Kill(f);
}

void GloveContact(Frame& f) {
    if (Meets(f, asset::obj_player_power_glove_attack)) {
        WeaponSpark(f, asset::obj_player_power_glove_attack);
        Kill(f);
    }
}

namespace {
// The enemy is not harmed. At most one block effect exists at a time, whichever enemy made it, and
// it appears at the shroud's left edge at the enemy's height.
void BlockSpark(Frame& f) {
    PlayOnce(f, kBlockSound, 1.0);
    if (!Exists(f, asset::obj_block_fx))
        f.call(f_instance_create_depth, Of(f, asset::obj_shroud_throwable, v_bbox_left), f.self(v_y).get(),
               kSparkDepth, Obj(asset::obj_block_fx));
}
}  // namespace

void ShroudNear(Frame& f) {
    if (Exists(f, asset::obj_shroud_throwable) && Near(f, asset::obj_shroud_throwable)) BlockSpark(f);
}

void ShroudContact(Frame& f) {
    if (Meets(f, asset::obj_shroud_throwable)) BlockSpark(f);
}

// ---- the ground enemy objects -----------------------------------------------------------------

void Create(Frame& f, const Start& s) {
    // The parent's Create runs first, so the values set below win over its own.
    f.call(f_event_inherited);
    const bool walks = s.variant != Variant::Stationary;
    // An imageSpeed of 0 asks for the default: 0.1 for a walker, 0.05 for a stationary enemy.
    f.self(v_image_speed) = s.imageSpeed != 0 ? s.imageSpeed : walks ? 0.1 : 0.05;
    f.self(v_hspd) = s.hspd;
    f.self(v_vspd) = 0.0;
    if (walks) {
        f.self(v_phspd) = s.phspd;
        f.self(v_flipped) = s.flipped;
    }
    // With no health given, enemy_health and hit_clock are not set here, so a step that reads them
    // needs a start with health above 0.
    if (s.health > 0) {
        f.self(v_enemy_health) = s.health;
        f.self(v_hit_clock) = 0.0;
    }
    f.self(v_can_attack) = true;
    f.self(v_is_attacking) = false;
    if (!walks) f.self(v_flipped) = s.flipped;
    if (s.clearsOnLevel) f.self(v_on_level) = false;
    const bool throws = s.variant == Variant::WalkingThrower;
    // throwingEarly changes only when the variable is set, before or after the gravity values; a
    // walking thrower ends with false either way, and other variants do not get it here.
    if (throws && s.throwingEarly) f.self(v_throwing) = false;
    f.self(v_S_GRAVITY) = kGravity;
    f.self(v_S_MAX_V) = kMaxFall;
    if (throws && !s.throwingEarly) f.self(v_throwing) = false;
}

void RollDrop(Frame& f) {
    // irandom includes its upper bound, so the roll is 0 to 5 and the better drop comes one time
    // in six.
    f.self(v_chance) = f.call(f_irandom, 5.0);
    f.self(v_pickup) = Is(f.self(v_chance).get(), 5) ? asset::obj_rubie_5 : asset::obj_rubie_1;
}

void FixedDrop(Frame& f, int32_t pickup) { f.self(v_pickup) = pickup; }

void Throws(Frame& f, int32_t projectile) { f.self(v_throwable_obj) = projectile; }

void DarkRoom(Frame& f, double room) {
    if (!Is(f.global(v_room).get(), room)) return;
    // In the given room the enemy is either fully visible or not drawn at all, by the lantern
    // type; in other rooms its alpha is left alone.
    f.self(v_image_alpha) = Is(f.global(g_lanterntype).get(), kLanternBrightest) ? 1.0 : 0.0;
}

void DrawWalker(Frame& f, const WalkerLook& look) {
    FaceWalk(f);
    if (Is(f.self(v_is_attacking).get(), 1)) Draw(f, look.attack);
    if (Is(f.self(v_is_attacking).get(), 0)) Draw(f, look.walking);
}

void DrawWalkingThrower(Frame& f, const ThrowerLook& look) {
    // Draws before choosing, so the sprite and the facing set below show from the next frame on.
    Draw(f, real(f.self(v_sprite_index).get()));
    FaceWalk(f);
    const RValue t = f.self(v_throwing).get();
    // A negative attack sprite means the enemy has none, and is_attacking is then ignored.
    if (look.attack < 0) {
        if (Is(t, 1)) f.self(v_sprite_index) = look.throwing;
        if (Is(f.self(v_throwing).get(), 0)) f.self(v_sprite_index) = look.walking;
        return;
    }
    // A throw takes precedence over the attack pose.
    if (!Is(t, 0)) {
        f.self(v_sprite_index) = look.throwing;
    } else {
        if (Is(f.self(v_is_attacking).get(), 1)) f.self(v_sprite_index) = look.attack;
        if (Is(f.self(v_is_attacking).get(), 0)) f.self(v_sprite_index) = look.walking;
    }
}

void DrawStationary(Frame& f, const StationaryLook& look) {
    // Here is_attacking selects the throwing picture; AlarmThrowPose raises that flag and
    // AlarmPoseEnds drops it.
    Draw(f, Is(f.self(v_is_attacking).get(), 1) ? look.throwing : look.standing);
}

void AlarmCanAttack(Frame& f) { f.self(v_can_attack) = true; }
void AlarmPoseEnds(Frame& f) { f.self(v_is_attacking) = false; }
void AlarmThrowPose(Frame& f) { f.self(v_is_attacking) = true; }
void AlarmThrowing(Frame& f) { f.self(v_throwing) = true; }
void Reverse(Frame& f) { f.self(v_hspd) = RValue(0.0) - f.self(v_hspd).get(); }
void Land(Frame& f) { f.self(v_vspd) = 0.0; }
void LeaveLine(Frame& f) { f.self(v_on_level) = false; }

void BasicWalkerStep(Frame& f) { f.script(zsc_Script_ai_basic_ground_enemy); }
void WalkingThrowerStep(Frame& f) { f.script(zsc_Script_ai_ground_enemy_throw); }
void StationaryStep(Frame& f) { f.script(zsc_Script_ai_stationary_ground_enemy); }

}  // namespace enemies
