// What the rock and spear throwers throw: the Vasquill's rock, which flies at where the player
// stood; the stationary Gruskett's spear, which flies level the way its thrower faces for 30 steps
// and then dives; and the walking Gruskett's spear, which flies at where the player stood. Each
// hurts the player's body, is stopped by the shield, and goes when it leaves the view or a room
// fade runs. None of them answers the player's weapons.
#include "game/missile_events.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(approach);

namespace {

constexpr double kSpeed = 4;
constexpr double kRockEffectDepth = -200, kSpearEffectDepth = -10;
constexpr double kPriority = 3;
constexpr double kSpearSprite = asset::spr_spear;
constexpr double kLevelFlight = 30;  // steps a falling spear flies level
constexpr double kYes = 1, kNo = 0;

bool Equals(const RValue& v, double n) { return v == RValue(n); }
RValue Index(int32_t object) { return RValue(static_cast<double>(object)); }
using game::Exists;
bool Touches(Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), Index(object)));
}
void Effect(Frame& f, int32_t object, double depth) {
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), depth, Index(object));
}
void Play(Frame& f, int32_t sound) { f.call(f_audio_play_sound, static_cast<double>(sound), kPriority, false); }
double Damage(Frame& f) { return Equals(f.global(g_hero_mode).get(), kNo) ? 1.0 : 2.0; }

// Straight at where the player stands now, at 4 pixels a step; without a player it stays put.
void AimAtPlayer(Frame& f) {
    if (!Exists(f, asset::obj_player)) return;
    const RValue player = Index(asset::obj_player);
    f.call(f_move_towards_point, f.dot(player, v_x).get(), f.dot(player, v_y).get(), kSpeed);
}

// The rock: the shield first, then (with no fade) the body, in the same step; a fade ends it.
// Both boxes are tested where the rock stands before either can remove it (a destroyed instance
// meets nothing), so a block and a hit come together.
void RockStep(Frame& f) {
    if (Exists(f, asset::obj_player)) {
        const bool body = Touches(f, asset::obj_player_mask);
        if (Touches(f, asset::obj_player_block_mask)) {
            Effect(f, asset::obj_block_fx, kRockEffectDepth);
            Play(f, asset::snd_block);
            f.call(f_instance_destroy);
        }
        if (!Exists(f, asset::obj_fade) && body) {
            Effect(f, asset::obj_hurt, kRockEffectDepth);
            if (f.global(g_health_amt) > RValue(0.0) && Equals(f.global(g_game_over).get(), kNo)) {
                Play(f, asset::snd_hit);
                f.global(g_health_amt) -= RValue(Damage(f));
            }
            f.call(f_instance_destroy);
        }
    }
    if (Exists(f, asset::obj_fade)) f.call(f_instance_destroy);
}

// The spears: the body first, then the shield, both tested before either removes the spear. A
// spear hurts at any health of 0 or more and whether or not the game is over; neither test looks
// at a fade.
void SpearStep(Frame& f) {
    if (!Exists(f, asset::obj_player)) return;
    const bool shield = Touches(f, asset::obj_player_block_mask);
    if (Touches(f, asset::obj_player_mask)) {
        Effect(f, asset::obj_hurt, kSpearEffectDepth);
        if (f.global(g_health_amt) >= RValue(0.0)) {
            Play(f, asset::snd_hit);
            f.global(g_health_amt) -= RValue(Damage(f));
        }
        f.call(f_instance_destroy);
    }
    if (shield) {
        Effect(f, asset::obj_block_fx, kSpearEffectDepth);
        Play(f, asset::snd_block);
        f.call(f_instance_destroy);
    }
}

void GoneWithFade(Frame& f) {
    if (Exists(f, asset::obj_fade)) f.call(f_instance_destroy);
}

void DrawSpear(Frame& f) {
    game::DrawSelfAs(f, kSpearSprite, f.self(v_image_index).get(), f.self(v_flipped).get());
}

// A walking spear takes the facing of the first thrower of each walking kind; the right-facing
// kind's, tested last, wins.
void FaceLikeWalkingThrower(Frame& f, int32_t thrower) {
    if (!Exists(f, thrower)) return;
    f.self(v_flipped) = f.dot(Index(thrower), v_flipped).get();
    AimAtPlayer(f);
}

// ---- the Vasquill's rock ----

void RockCreate(Frame& f) {
    f.self(v_image_speed) = 0.2;
    f.line(2);
    AimAtPlayer(f);
}

const game::MissileEvents<"obj_vasquill_rock", RockCreate, RockStep> vasquillRock;

// ---- the spears: each its own Create and Step, gone with the view, drawn alike ----

template <game::Name object, auto create, auto step>
struct Spear : game::MissileEvents<object, create, step> {
    Spear() { game::AddEvent<object, "Draw_0", DrawSpear>(); }
};

// The falling spear: level the way the stationary thrower it starts on faces (a left-facing one,
// tested last, wins); on no thrower it hangs still until it drops.
void FallingSpearCreate(Frame& f) {
    f.self(v_image_speed) = 0.2;
    f.self(v_fall) = false;
    f.self(v_flipped) = 1.0;
    f.line(5);
    for (int32_t right : {asset::obj_gruskett_throw_stat_r, asset::obj_gruskett_throw_stat_r_lumarecKey})
        if (Touches(f, right)) {
            f.self(v_hspeed) = kSpeed;
            f.self(v_flipped) = 1.0;
        }
    if (Touches(f, asset::obj_gruskett_throw_stat_l)) {
        f.self(v_hspeed) = -kSpeed;
        f.self(v_flipped) = -1.0;
    }
    f.line(20);
    f.self(v_alarm, 0) = kLevelFlight;
}
void FallingSpearDrops(Frame& f) { f.self(v_fall) = true; }
void FallingSpearStep(Frame& f) {
    SpearStep(f);
    f.line(20);
    if (Equals(f.self(v_fall).get(), kYes))
        f.self(v_vspeed) = f.script(zsc_Script_approach, f.self(v_vspeed).get(), kSpeed, 0.3);
    f.line(22);
    GoneWithFade(f);
}
struct FallingSpear : Spear<"obj_spear", FallingSpearCreate, FallingSpearStep> {
    FallingSpear() { game::AddEvent<"obj_spear", "Alarm_0", FallingSpearDrops>(); }
};
const FallingSpear fallingSpear;

// The walking spear.
void WalkingSpearCreate(Frame& f) {
    f.self(v_image_speed) = 0.2;
    f.self(v_flipped) = 1.0;
    f.line(3);
    if (!Exists(f, asset::obj_player)) return;
    FaceLikeWalkingThrower(f, asset::obj_gruskett_walk_throw_l);
    FaceLikeWalkingThrower(f, asset::obj_gruskett_walk_throw_r);
}
void WalkingSpearStep(Frame& f) {
    SpearStep(f);
    f.line(20);
    GoneWithFade(f);
}
const Spear<"obj_spear_walk", WalkingSpearCreate, WalkingSpearStep> walkingSpear;

}  // namespace
