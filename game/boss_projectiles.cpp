// What the bosses throw: fireballs, rays, fire and breath. An aimed one flies in a straight line
// toward where the player stood when it was made and on past it; each step it is blocked by the
// shield box (a block spark and sound, and it is gone) and hurts on the body box (a hit spark,
// the damage unless the player is already down or the game is over, and it is gone). Thraxivar's
// fire goes through the shield, sparking every step it overlaps it. The fireballs and the ray
// vanish as soon as a room-change fade exists; the rest leave with the view or the room.
#include "game/boss_template.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;
using game::Exists;

namespace {

constexpr double kEffectDepth = -200, kPriority = 3;

struct Projectile {
    double damage;       // normal mode; twice as much in hero mode
    bool shieldStops;    // the shield box ends it
    bool fadeEnds;       // a fade ends it
    bool leavesWithView; // gone outside the view (Outside View 0), else outside the room (Outside Room)
};
constexpr Projectile kPlain{.damage = 1, .shieldStops = true, .fadeEnds = false, .leavesWithView = false};
constexpr Projectile kFaded{.damage = 1, .shieldStops = true, .fadeEnds = true, .leavesWithView = true};
constexpr Projectile kWitchFire{.damage = 3, .shieldStops = true, .fadeEnds = true, .leavesWithView = true};
constexpr Projectile kThraxivarFire{.damage = 1, .shieldStops = false, .fadeEnds = false, .leavesWithView = false};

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
    game::DrawSelfAs(f, Obj(sprite), f.self(v_image_index).get(), xscale);
}

void Gone(Frame& f) { f.call(f_instance_destroy); }

}  // namespace

// ---- the event sets: a Create, the step above and the way it leaves; some have a Draw --------------

namespace {

template <game::Name object, const Projectile& p, auto create, const auto&... values>
struct Shot {
    Shot() {
        game::AddEvent<object, "Create_0", create, values...>();
        game::AddEvent<object, "Step_0", ProjectileStep, p>();
        if constexpr (p.leavesWithView)
            game::AddEvent<object, "Other_40", Gone>();
        else
            game::AddEvent<object, "Other_0", Gone>();
    }
};
template <game::Name object, const Projectile& p, auto create, auto draw>
struct DrawnShot : Shot<object, p, create> {
    DrawnShot() { game::AddEvent<object, "Draw_0", draw>(); }
};

// Aimed at the player at 4 pixels a step, or (the heads' breath) sideways at 3.
void AimedShotCreate(Frame& f) { AimedCreate(f, 4); }
void SidewaysBreathCreate(Frame& f, const double& hspeed) {
    f.self(v_image_speed) = 0.2;
    f.self(v_hspeed) = hspeed;
}

}  // namespace

// ---- aimed at the player, gone with a fade or outside the view -----------------------------------

namespace {

// Always mirrored, whichever way it flies.
void VorliskFireballDraw(Frame& f) { DrawAs(f, asset::spr_vorlisk_fireball, RValue(-1.0)); }
const DrawnShot<"obj_vorlisk_fireball", kFaded, AimedShotCreate, VorliskFireballDraw> vorliskFireball;

void WitchFireballCreate(Frame& f) {
    f.self(v_image_speed) = 0.2;
    f.self(v_flipped) = 1.0;
    Aim(f, 4);
}
void WitchFireballDraw(Frame& f) {
    if (f.self(v_hspeed) > RValue(0.0)) f.self(v_flipped) = 1.0;
    if (f.self(v_hspeed) < RValue(0.0)) f.self(v_flipped) = -1.0;
    DrawAs(f, asset::spr_witch_fireball, f.self(v_flipped).get());
}
const DrawnShot<"obj_witch_fireball", kWitchFire, WitchFireballCreate, WitchFireballDraw> witchFireball;

const Shot<"obj_noctivel_ray", kFaded, AimedShotCreate> noctivelRay;

}  // namespace

// ---- flying on until they meet the player or leave the room ---------------------------------------

// A miss flies straight on and can never come back: once wholly outside the room it is gone, so a
// long fight does not pile up projectiles that still step and test collisions.
namespace {

constexpr double kBreathLeft = -3, kBreathRight = 3;
const Shot<"obj_druvane_fire", kPlain, AimedShotCreate> druvaneFire;
const Shot<"obj_triskarn_breath", kPlain, AimedShotCreate> triskarnBreath;
const Shot<"obj_stone_head_fire", kPlain, AimedShotCreate> stoneHeadFire;
const Shot<"obj_triskarn_head_breath_left", kPlain, SidewaysBreathCreate, kBreathLeft> triskarnHeadBreathLeft;
const Shot<"obj_triskarn_head_breath_right", kPlain, SidewaysBreathCreate, kBreathRight> triskarnHeadBreathRight;

// ---- Thraxivar's fire: faster, drawn facing the side of the boss the player is on ------------------

void ThraxivarFireCreate(Frame& f) {
    f.self(v_image_speed) = 0.2;
    f.self(v_flipped) = 1.0;
    Aim(f, 5);
    f.line(4);
    if (Exists(f, asset::obj_thraxivar)) {
        const RValue boss = Obj(asset::obj_thraxivar);
        if (Is(f.dot(boss, v_on_right).get(), RValue(true))) f.self(v_flipped) = 1.0;
        if (Is(f.dot(boss, v_on_left).get(), RValue(true))) f.self(v_flipped) = -1.0;
    }
}
void ThraxivarFireDraw(Frame& f) { DrawAs(f, asset::spr_thraxivar_fire, f.self(v_flipped).get()); }
const DrawnShot<"obj_thraxivar_fire", kThraxivarFire, ThraxivarFireCreate, ThraxivarFireDraw> thraxivarFire;

}  // namespace
