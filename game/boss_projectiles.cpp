// What the bosses throw: fireballs, rays, fire and breath. An aimed one flies in a straight line
// toward where the player stood when it was made and on past it; each step it is blocked by the
// shield box (a block spark and sound, and it is gone) and hurts on the body box (a hit spark,
// the damage unless the player is already down or the game is over, and it is gone). Thraxivar's
// fire goes through the shield, sparking every step it overlaps it. The fireballs and the ray
// vanish as soon as a room-change fade exists; the rest leave with the view or the room.
#include "game/boss_template.h"
#include "game/records.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;

namespace {

constexpr double kEffectDepth = -200, kPriority = 3;

struct Projectile {
    double damage;    // normal mode; twice as much in hero mode
    bool shieldStops;  // the shield box ends it
    bool fadeEnds;     // a fade ends it
};
constexpr Projectile kPlain{1, true, false};
constexpr Projectile kFaded{1, true, true};
constexpr Projectile kWitchFire{3, true, true};
constexpr Projectile kThraxivarFire{1, false, false};

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }

// Heads for the player's position of this moment; without a player it stays where it was made.
void Aim(Frame& f, double speed) {
    if (!Exists(f, asset::obj_player)) return;
    const RValue player = Obj(asset::obj_player);
    f.call(f_move_towards_point, f.dot(player, v_x).get(), f.dot(player, v_y).get(), speed);
}

void AimedCreate(Frame& f, double speed) {
    f.self(v_image_speed) = 0.2;
    Aim(f, speed);
}

void Effect(Frame& f, int32_t object) { Make(f, f.self(v_x).get(), f.self(v_y).get(), kEffectDepth, Obj(object)); }

// Both boxes are tested in the same step: a projectile on both is blocked and then still hurts.
// Both are tested where it stands before the block can remove it (a removed instance meets nothing).
void ProjectileStep(Frame& f, const Projectile& p) {
    if (Exists(f, asset::obj_player)) {
        const bool shield = Meets(f, asset::obj_player_block_mask), body = Meets(f, asset::obj_player_mask);
        if (shield) {
            Effect(f, asset::obj_block_fx);
            f.call(f_audio_play_sound, kBlockSound, kPriority, false);
            if (p.shieldStops) f.call(f_instance_destroy);
        }
        if (!Exists(f, asset::obj_fade) && body) {
            Effect(f, asset::obj_hurt);
            if (f.global(g_health_amt) > RValue(0.0) && GlobalIs(f, g_game_over, RValue(false))) {
                f.call(f_audio_play_sound, kHurtSound, kPriority, false);
                const double damage = GlobalIs(f, g_hero_mode, RValue(false)) ? p.damage : 2 * p.damage;
                f.global(g_health_amt) = f.global(g_health_amt).get() - RValue(damage);
            }
            f.call(f_instance_destroy);
        }
    }
    if (p.fadeEnds && Exists(f, asset::obj_fade)) f.call(f_instance_destroy);
}

void DrawAs(Frame& f, int32_t sprite, const RValue& xscale) {
    f.call(f_draw_sprite_ext, Obj(sprite), f.self(v_image_index).get(), f.self(v_x).get(), f.self(v_y).get(), xscale,
           f.self(v_image_yscale).get(), f.self(v_image_angle).get(), f.self(v_image_blend).get(),
           f.self(v_image_alpha).get());
}

void Gone(Frame& f) { f.call(f_instance_destroy); }

}  // namespace

// ---- aimed at the player, gone with a fade or outside the view -----------------------------------

ZSC_EVENT(obj_vorlisk_fireball, Create, 0) {
    ZSC_LINE(1);
    AimedCreate(*this, 4);
}
ZSC_EVENT(obj_vorlisk_fireball, Step, 0) {
    ZSC_LINE(1);
    ProjectileStep(*this, kFaded);
}
ZSC_EVENT(obj_vorlisk_fireball, Other, 40) {
    ZSC_LINE(1);
    Gone(*this);
}
// Always mirrored, whichever way it flies.
ZSC_EVENT(obj_vorlisk_fireball, Draw, 0) {
    ZSC_LINE(1);
    DrawAs(*this, asset::spr_vorlisk_fireball, RValue(-1.0));
}

ZSC_EVENT(obj_witch_fireball, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.2;
    self(v_flipped) = 1.0;
    Aim(*this, 4);
}
ZSC_EVENT(obj_witch_fireball, Step, 0) {
    ZSC_LINE(1);
    ProjectileStep(*this, kWitchFire);
}
ZSC_EVENT(obj_witch_fireball, Other, 40) {
    ZSC_LINE(1);
    Gone(*this);
}
ZSC_EVENT(obj_witch_fireball, Draw, 0) {
    ZSC_LINE(1);
    if (self(v_hspeed) > RValue(0.0)) self(v_flipped) = 1.0;
    if (self(v_hspeed) < RValue(0.0)) self(v_flipped) = -1.0;
    DrawAs(*this, asset::spr_witch_fireball, self(v_flipped).get());
}

ZSC_EVENT(obj_noctivel_ray, Create, 0) {
    ZSC_LINE(1);
    AimedCreate(*this, 4);
}
ZSC_EVENT(obj_noctivel_ray, Step, 0) {
    ZSC_LINE(1);
    ProjectileStep(*this, kFaded);
}
ZSC_EVENT(obj_noctivel_ray, Other, 40) {
    ZSC_LINE(1);
    Gone(*this);
}

// ---- flying on until they meet the player or leave the room ---------------------------------------

// A miss flies straight on and can never come back: once wholly outside the room it is gone, so a
// long fight does not pile up projectiles that still step and test collisions.
namespace {

// Aimed at the player at 4 pixels a step, or (the heads' breath) sideways at 3.
void AimedShotCreate(Frame& f) { AimedCreate(f, 4); }
void SidewaysBreathCreate(Frame& f, const double& hspeed) {
    f.self(v_image_speed) = 0.2;
    f.self(v_hspeed) = hspeed;
}

template <game::Name object, auto create, const auto&... values>
struct StraightShot {
    StraightShot() {
        game::AddEvent<object, "Create_0", create, values...>();
        game::AddEvent<object, "Step_0", ProjectileStep, kPlain>();
        game::AddEvent<object, "Other_0", Gone>();
    }
};
constexpr double kBreathLeft = -3, kBreathRight = 3;
const StraightShot<"obj_druvane_fire", AimedShotCreate> druvaneFire;
const StraightShot<"obj_triskarn_breath", AimedShotCreate> triskarnBreath;
const StraightShot<"obj_stone_head_fire", AimedShotCreate> stoneHeadFire;
const StraightShot<"obj_triskarn_head_breath_left", SidewaysBreathCreate, kBreathLeft> triskarnHeadBreathLeft;
const StraightShot<"obj_triskarn_head_breath_right", SidewaysBreathCreate, kBreathRight> triskarnHeadBreathRight;

}  // namespace

// ---- Thraxivar's fire: faster, drawn facing the side of the boss the player is on ------------------

ZSC_EVENT(obj_thraxivar_fire, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.2;
    self(v_flipped) = 1.0;
    Aim(*this, 5);
    ZSC_LINE(4);
    if (Exists(*this, asset::obj_thraxivar)) {
        const RValue boss = Obj(asset::obj_thraxivar);
        if (Is(dot(boss, v_on_right).get(), RValue(true))) self(v_flipped) = 1.0;
        if (Is(dot(boss, v_on_left).get(), RValue(true))) self(v_flipped) = -1.0;
    }
}
ZSC_EVENT(obj_thraxivar_fire, Step, 0) {
    ZSC_LINE(1);
    ProjectileStep(*this, kThraxivarFire);
}
ZSC_EVENT(obj_thraxivar_fire, Other, 0) {
    ZSC_LINE(1);
    Gone(*this);
}
ZSC_EVENT(obj_thraxivar_fire, Draw, 0) {
    ZSC_LINE(1);
    DrawAs(*this, asset::spr_thraxivar_fire, self(v_flipped).get());
}
