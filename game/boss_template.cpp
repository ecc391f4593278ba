// The bosses' shared blocks: weapon tests, sparks, defeat, the direction, fall, turn and pause
// rules and the mirrored draw.
#include "game/boss_template.h"
#include "game/records.h"
#include "game/values.h"

#include "game_assets.h"

// Helpers that a boss's events call on the running instance through its frame. Weapon tests only
// report a hit; the caller then answers with the block or the defeat helper, which read the
// weapon's box for their sparks. The movement helpers pass state between steps through instance
// variables (`hspd`, `phspd`, `reversed`, `displayClock`, `canDisplay`, `can_count`), which the
// creation helpers mostly fill in first. The assertion stops the build if the header's beam number
// and the asset table disagree.
static_assert(game::boss::kBeam == asset::par_magic_sword_hurt);

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(approach);

namespace game::boss {

namespace {

constexpr double kBlockPriority = 1;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }

}  // namespace

// ---- tests -------------------------------------------------------------------------------------

bool Meets(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), Obj(object)));
}

bool Near(const Frame& f, int32_t object, double reach) {
    // The existence test must come first, because the reads below take the object's `x` and `y`
    // from an instance. With the boss at x 100 and a reach of 30, an origin from 70 to 130 passes
    // horizontally.
    if (!Exists(f, object)) return false;
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    const RValue r(reach);
    return truth(f.call(f_point_in_rectangle, f.dot(Obj(object), v_x).get(), f.dot(Obj(object), v_y).get(), x - r,
                        y - r, x + r, y + r));
}

bool Is(const RValue& v, const RValue& value) {
    // The kinds are tested before comparing, so a variable not set yet fails a test against false
    // as well as one against true.
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == value;
}
bool SelfIs(const Frame& f, const VariableRecord& v, const RValue& value) { return Is(f.self(v).get(), value); }
bool GlobalIs(const Frame& f, const VariableRecord& g, const RValue& value) { return Is(f.global(g).get(), value); }

bool SwordHits(const Frame& f) {
    return Exists(f, asset::obj_player_attack) && Meets(f, asset::obj_player_attack) &&
           GlobalIs(f, g_attack, RValue(true));
}
// `bomb_grounded` is a global, not a variable of the bomb found; while it is unset, the bomb
// counts as not in flight.
bool BombNear(const Frame& f) { return Near(f, asset::obj_item_bomb) && GlobalIs(f, g_bomb_grounded, RValue(false)); }
bool BombTouches(const Frame& f) {
    return Exists(f, asset::obj_item_bomb) && Meets(f, asset::obj_item_bomb) &&
           GlobalIs(f, g_bomb_grounded, RValue(false));
}
bool BlastMeets(const Frame& f) { return Exists(f, asset::obj_bomb_radius) && Meets(f, asset::obj_bomb_radius); }
bool BeamNear(const Frame& f) { return Near(f, kBeam); }
bool BeamMeets(const Frame& f) { return Meets(f, kBeam); }
bool GloveNear(const Frame& f, double reach) { return Near(f, asset::obj_player_power_glove_attack, reach); }
bool ShroudMeets(const Frame& f) { return Meets(f, asset::obj_shroud_throwable); }

// ---- effects -----------------------------------------------------------------------------------

RValue Make(const Frame& f, const RValue& x, const RValue& y, double depth, const RValue& object) {
    return f.call(f_instance_create_depth, x, y, depth, object);
}

RValue LeadingEdge(const Frame& f, int32_t weapon) {
    // Needs a live instance of the weapon. A `flipped` other than -1, unset included, picks the
    // right edge.
    return f.dot(Obj(weapon), GlobalIs(f, g_flipped, RValue(-1.0)) ? v_bbox_left : v_bbox_right).get();
}

void HitSpark(const Frame& f, int32_t weapon) {
    Make(f, LeadingEdge(f, weapon), f.self(v_y).get(), kSparkDepth, Obj(asset::obj_hurt));
}

void PlayUnlessPlaying(const Frame& f, double sound, double priority) {
    // A weapon can overlap for several steps; without this test each of them would start the sound
    // again.
    if (!truth(f.call(f_audio_is_playing, sound))) f.call(f_audio_play_sound, sound, priority, false);
}

void Block(const Frame& f, int32_t weapon) {
    PlayUnlessPlaying(f, kBlockSound, kBlockPriority);
    // One block spark anywhere in the room holds back the next, whichever boss made it.
    if (!Exists(f, asset::obj_block_fx))
        Make(f, LeadingEdge(f, weapon), f.self(v_y).get(), kSparkDepth, Obj(asset::obj_block_fx));
}

void Defeat(Frame& f, int32_t sparkWeapon, bool bomb, const VariableRecord* flag) {
    if (sparkWeapon >= 0) HitSpark(f, sparkWeapon);
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    // A boss room holds its closing cutscene while a puff exists. Making the puff in the same call
    // that sets the flag keeps the room from seeing the boss beaten before its puff is there.
    Make(f, x, y, kPuffDepth, Obj(asset::obj_enemy_destroyed));
    Make(f, x, y, kPuffDepth, f.self(v_pickup).get());
    if (bomb) f.global(g_bomb_countdown) = 0.0;
    if (flag) f.global(*flag) = true;
    f.call(f_instance_destroy);
}

// ---- movement ----------------------------------------------------------------------------------

void Direction(Frame& f, bool throwTest) {
    // `phspd` remembers the last direction. With `hspd` -3 both become -1. During a throw this
    // block is skipped and `hspd` is zeroed below, so `phspd` keeps -1 and the first call after
    // the throw restores it.
    if (!throwTest || SelfIs(f, v_throwing, RValue(false))) {
        f.self(v_hspd) = f.call(f_sign, f.self(v_hspd).get());
        if (SelfIs(f, v_hspd, RValue(0.0))) f.self(v_hspd) = f.self(v_phspd).get();
        f.self(v_phspd) = f.self(v_hspd).get();
    }
    if (throwTest && SelfIs(f, v_throwing, RValue(true))) f.self(v_hspd) = 0.0;
}

void Fall(Frame& f) {
    f.self(v_vspd) = f.script(zsc_Script_approach, f.self(v_vspd).get(), f.self(v_S_MAX_V).get(),
                              f.self(v_S_GRAVITY).get());
}

void TurnAtMarkers(Frame& f) {
    if (Meets(f, asset::obj_turn_marker)) {
        // `reversed` must already hold a boolean: unset, it matches neither branch and no marker
        // turns the boss. The value helpers below do not set it.
        if (SelfIs(f, v_reversed, RValue(false))) {
            // Any speed but exactly 1 turns into 1, a standing 0 included.
            f.self(v_hspd) = SelfIs(f, v_hspd, RValue(1.0)) ? -1.0 : 1.0;
            f.self(v_reversed) = true;
        }
    } else if (SelfIs(f, v_reversed, RValue(true))) {
        f.self(v_reversed) = false;
    }
}

void PauseCycle(Frame& f, double pause, double cycle) {
    // Both conditions are needed: a pause held up on a marker can outlast the cycle, and a new one
    // must not start before it has run out.
    if (SelfIs(f, v_can_count, RValue(true)) && SelfIs(f, v_displayClock, RValue(0.0))) {
        f.self(v_can_count) = false;
        f.self(v_displayClock) = pause;
        f.self(v_canDisplay) = cycle;
    }
    // The counts drop in the same call that sets them. With a pause of 60 and a cycle of 180, off
    // markers, the first call leaves 59 and 179, the 60th ends the pause, the 180th re-enables the
    // count and the 181st starts the next pause.
    if (!Meets(f, asset::obj_turn_marker) && truth(f.self(v_displayClock))) f.self(v_displayClock) -= RValue(1.0);
    if (truth(f.self(v_canDisplay))) f.self(v_canDisplay) -= RValue(1.0);
    if (SelfIs(f, v_canDisplay, RValue(0.0))) f.self(v_can_count) = true;
}

// Reads the projectile's `hspeed`, not the `hspd` the bosses move by; at 0 the facing stays as it
// was.
void FaceProjectile(Frame& f, int32_t projectile) {
    const RValue hspeed = f.dot(Obj(projectile), v_hspeed).get();
    if (hspeed < RValue(0.0))
        f.self(v_flipped) = -1.0;
    else if (hspeed > RValue(0.0))
        f.self(v_flipped) = 1.0;
}

// ---- drawing -----------------------------------------------------------------------------------

void DrawSelf(Frame& f) {
    game::DrawSelfAs(f, f.self(v_sprite_index).get(), f.self(v_image_index).get(), f.self(v_flipped).get());
}

void FaceWalk(Frame& f) {
    if (f.self(v_hspd) > RValue(0.0)) f.self(v_flipped) = 1.0;
    if (f.self(v_hspd) < RValue(0.0)) f.self(v_flipped) = -1.0;
}

// ---- creation ----------------------------------------------------------------------------------

void Inherit(Frame& f) { f.call(f_event_inherited); }

void RemoveIfSet(Frame& f, const VariableRecord& flag) {
    if (GlobalIs(f, flag, RValue(true))) f.call(f_instance_destroy);
}

void RearmAttack(Frame& f) { f.self(v_can_attack) = true; }
void EndAttackPose(Frame& f) { f.self(v_is_attacking) = false; }
// Only `hspd` is negated; `phspd` follows at the next `Direction` call outside a throw.
void TurnAtWall(Frame& f) { f.self(v_hspd) = RValue(-static_cast<double>(f.self(v_hspd).get())); }
void StopOnLanding(Frame& f) { f.self(v_vspd) = 0.0; }
// Sets the instance's own variable, unlike the flags of `Defeat` and `RemoveIfSet`, which are
// globals.
void SetFlag(Frame& f, const VariableRecord& flag) { f.self(flag) = true; }

void CommonValues(Frame& f, double direction) {
    f.self(v_hspd) = direction;
    f.self(v_vspd) = 0.0;
    // Gives `Direction` something to fall back on if `hspd` is 0 at its first call.
    f.self(v_phspd) = direction;
    f.self(v_flipped) = -1.0;
    f.self(v_can_attack) = true;
    f.self(v_is_attacking) = false;
    f.self(v_S_GRAVITY) = 0.3;
    f.self(v_S_MAX_V) = 4.0;
    f.self(v_throwing) = false;
}

void PacingValues(Frame& f, double direction, int32_t pickup) {
    // These three values meet the start condition of `PauseCycle`, so its first call begins a
    // pause at once.
    f.self(v_displayClock) = 0.0;
    f.self(v_canDisplay) = 0.0;
    f.self(v_can_count) = true;
    CommonValues(f, direction);
    // `Defeat` creates this object as the drop; `CommonValues` alone does not set it.
    f.self(v_pickup) = static_cast<double>(pickup);
}

}  // namespace game::boss
