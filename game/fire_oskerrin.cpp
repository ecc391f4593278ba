// The fire Oskerrin kinds and their fireball. The walker patrols at one pixel a step, falls where
// its floor ends and turns at walls and at every step on a turn marker; while the player's body is
// on its 384-pixel sight line it stands, throws two fireballs 20 steps apart and walks on, once in
// every 240 steps. The stationary thrower watches 184 pixels and throws one fireball per cycle.
// Neither has health: the first hit of any weapon kills it. The fireball flies straight at where
// the player stood when it was made; the shield stops it and the body takes its hit.
#include "game/enemies.h"
#include "game/missile_events.h"
#include "game/records.h"
#include "game/valued_events.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

using game::Exists;
using enemies::Is;
using enemies::Meets;
using enemies::Of;

constexpr double kCycle = 240;
constexpr double kWalkerSight = 384, kThrowerSight = 184;
constexpr double kSwordReach = 60;
constexpr double kBlastPuffDepth = -2000;
constexpr double kFireballSpeed = 4, kFireballEffectDepth = -200, kFireballPriority = 3;
// The walker's cycle: the pose from 235, fireballs at 228 and 208, walking again at 200.
constexpr double kWalkerPose = 235, kWalkerFirst = 228, kWalkerSecond = 208, kWalkerWalks = 200;
// The thrower's: the wind-up from 235, the fireball at 228, the slow animation again at 225.
constexpr double kWindUp = 235, kThrowerThrows = 228, kWindDown = 225;
// The walking thrower's looks, in the first art and the reworked one; the stationary thrower's one.
constexpr enemies::ThrowerLook kWalkerLook{
    .walking = asset::spr_fire_oskerrin_walk, .attack = -1, .throwing = asset::spr_fire_oskerrin_throw};
constexpr enemies::ThrowerLook kWalkerLookReworked{.walking = asset::spr_fire_oskerrin_walk_reworked,
                                                   .attack = -1,
                                                   .throwing = asset::spr_fire_oskerrin_throw_reworked};
constexpr double kThrowerSprite = asset::spr_fire_oskerrin_throw;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }

bool Alarm(Frame& f, int n, double count) { return Is(f.self(v_alarm, n).get(), count); }

// The player's own `attack`, read through its object (the caller has found the player).
RValue PlayerAttack(Frame& f) { return Of(f, asset::obj_player, v_attack); }

// ---- the walker ----

// The walker always leaves the money worth 1, whatever its `pickup` holds.
void WalkerDies(Frame& f, double puffDepth = enemies::kRemainsDepth) {
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    f.call(f_instance_create_depth, x, y, puffDepth, Obj(asset::obj_enemy_destroyed));
    f.call(f_instance_create_depth, x, y, enemies::kRemainsDepth, Obj(asset::obj_rubie_1));
    f.call(f_instance_destroy);
}

void WeaponSparkAndDie(Frame& f, int32_t weapon) {
    enemies::WeaponSpark(f, weapon);
    WalkerDies(f);
}

// A fireball ahead of the walker, a little above its origin.
void WalkerThrows(Frame& f) {
    const RValue y = f.self(v_y) - RValue(2.0);
    if (Is(f.self(v_flipped).get(), 1))
        f.call(f_instance_create_depth, f.self(v_x) + RValue(5.0), y, enemies::kRemainsDepth,
               Obj(asset::obj_fire_oskerrin_fire));
    else if (Is(f.self(v_flipped).get(), -1))
        f.call(f_instance_create_depth, f.self(v_x) - RValue(5.0), y, enemies::kRemainsDepth,
               Obj(asset::obj_fire_oskerrin_fire));
}

void WalkerCreate(Frame& f, const double& way) {
    enemies::Create(f, {.variant = enemies::Variant::WalkingThrower, .hspd = way, .phspd = way, .flipped = way,
                        .imageSpeed = 0.2});
    enemies::FixedDrop(f, asset::obj_rubie_1);
    enemies::Throws(f, asset::obj_fire_oskerrin_fire);
}

// Everything that needs the player: its sight line, the throw cycle, the marker, the sword, the
// contact strike and the weapons. A death does not end the step: later tests still act.
void WalkerMeetsPlayer(Frame& f) {
    f.line(20);
    enemies::WatchLine(f, kWalkerSight);
    if (Is(f.self(v_throwing).get(), 1)) f.self(v_hspd) = 0.0;
    f.line(30);
    if (f.self(v_alarm, 2) <= RValue(0.0) && Is(f.self(v_on_level).get(), 1)) f.self(v_alarm, 2) = kCycle;
    if (Alarm(f, 2, kWalkerPose)) f.self(v_throwing) = true;
    if (Alarm(f, 2, kWalkerFirst)) WalkerThrows(f);
    if (Alarm(f, 2, kWalkerSecond)) WalkerThrows(f);
    if (Alarm(f, 2, kWalkerWalks)) f.self(v_throwing) = false;
    f.line(40);
    const enemies::Touches touch = enemies::TouchesNow(f);
    enemies::TurnAtEveryMarkerStep(f, touch.marker);
    if (enemies::ExistsNear(f, asset::obj_player_attack, kSwordReach) && Is(PlayerAttack(f), 1))
        WeaponSparkAndDie(f, asset::obj_player_attack);
    f.line(50);
    if (!Exists(f, asset::obj_fade) && Is(f.self(v_can_attack).get(), 1) && touch.player && Is(PlayerAttack(f), 0)) {
        f.self(v_is_attacking) = true;
        enemies::Grab(f);
    }
    if (touch.player) f.self(v_hspd) = 0.0;
    f.line(60);
    // By nearness, then by touch: a weapon both near and touching kills twice.
    if (enemies::ExistsNear(f, asset::obj_item_bomb) && Is(Of(f, asset::obj_item_bomb, v_grounded), 0)) WalkerDies(f);
    if (Exists(f, asset::obj_bomb_radius) && touch.blast) WalkerDies(f);
    if (enemies::ExistsNear(f, asset::par_magic_sword_hurt)) WalkerDies(f);
    if (enemies::ExistsNear(f, asset::obj_player_power_glove_attack))
        WeaponSparkAndDie(f, asset::obj_player_power_glove_attack);
    f.line(70);
    if (Exists(f, asset::obj_item_bomb) && touch.bomb && Is(Of(f, asset::obj_item_bomb, v_grounded), 0))
        WalkerDies(f);
    if (touch.blast) WalkerDies(f, kBlastPuffDepth);
    if (touch.beam) WalkerDies(f);
    if (touch.glove) WeaponSparkAndDie(f, asset::obj_player_power_glove_attack);
}

void WalkerStep(Frame& f) {
    enemies::KeepWalking(f, f.self(v_throwing).get());
    enemies::Gravity(f);
    if (Exists(f, asset::obj_player)) WalkerMeetsPlayer(f);
}

// The look chosen last frame, mirrored by the facing; then the facing from the walk and the look
// of the next frame, in the art the presentation selects.
void WalkerDraw(Frame& f) {
    const bool reworked = !Is(f.global(g_quorvane).get(), 0);
    enemies::DrawWalkingThrower(f, reworked ? kWalkerLookReworked : kWalkerLook);
}

// ---- the stationary thrower ----

struct Thrower {
    double facing;
    bool windUpAtStart;  // the left-facing one shows its wind-up from the step a cycle starts
};
constexpr Thrower kLeftThrower{.facing = -1, .windUpAtStart = true};
constexpr Thrower kRightThrower{.facing = 1, .windUpAtStart = false};

void ThrowerCreate(Frame& f, const Thrower& t) {
    f.call(f_event_inherited);
    f.self(v_image_speed) = 0.05;
    f.self(v_hspd) = 0.0;
    f.self(v_vspd) = 0.0;
    f.self(v_is_attacking) = false;
    f.self(v_flipped) = t.facing;
    f.self(v_on_level) = false;
    f.self(v_pickup) = asset::obj_rubie_1;
    f.self(v_throwable_obj) = asset::obj_fire_oskerrin_fire;
}

void ThrowerStep(Frame& f, const Thrower& t) {
    const enemies::Touches touch = enemies::TouchesNow(f);
    if (Exists(f, asset::obj_player)) {
        f.line(10);
        enemies::WatchLineStanding(f, kThrowerSight);
        if (touch.attack && Is(PlayerAttack(f), 1)) {
            enemies::WeaponSpark(f, asset::obj_player_attack);
            enemies::Kill(f);
        }
        f.line(20);
        if (f.self(v_alarm, 1) <= RValue(0.0) && Is(f.self(v_on_level).get(), 1)) {
            if (t.windUpAtStart) f.self(v_is_attacking) = true;
            f.self(v_alarm, 1) = kCycle;
        }
        if (Alarm(f, 1, kWindUp)) f.self(v_is_attacking) = true;
        // Both facings release the fireball left of the origin, level with it.
        if (Alarm(f, 1, kThrowerThrows))
            f.call(f_instance_create_depth, f.self(v_x) - RValue(5.0), f.self(v_y).get(), enemies::kRemainsDepth,
                   f.self(v_throwable_obj).get());
        if (Alarm(f, 1, kWindDown)) f.self(v_is_attacking) = false;
    }
    f.line(30);
    if (Exists(f, asset::obj_item_bomb) && touch.bomb && Is(Of(f, asset::obj_item_bomb, v_grounded), 0))
        enemies::Kill(f);
    if (touch.blast) enemies::Kill(f, kBlastPuffDepth);
    if (touch.beam) enemies::Kill(f);
    if (touch.glove) {
        enemies::WeaponSpark(f, asset::obj_player_power_glove_attack);
        enemies::Kill(f);
    }
}

// Fast frames while winding up, slow ones otherwise; the one look for both, mirrored by the facing.
void ThrowerDraw(Frame& f, const Thrower&) {
    f.self(v_image_speed) = Is(f.self(v_is_attacking).get(), 1) ? 0.2 : 0.05;
    game::DrawSelfAs(f, kThrowerSprite, f.self(v_image_index).get(), f.self(v_flipped).get());
}

// ---- the fireball ----

void FireballEffect(Frame& f, int32_t object) {
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kFireballEffectDepth, Obj(object));
}

void FireballCreate(Frame& f) {
    f.self(v_image_speed) = 0.2;
    f.line(2);
    if (Exists(f, asset::obj_player))
        f.call(f_move_towards_point, Of(f, asset::obj_player, v_x), Of(f, asset::obj_player, v_y), kFireballSpeed);
}

// The shield first, then the body: both are tested where the fireball stands before either
// removes it, so one on shield and body at once is blocked and still hurts.
void FireballStep(Frame& f) {
    if (Exists(f, asset::obj_player)) {
        const bool body = Meets(f, asset::obj_player_mask);
        if (Meets(f, asset::obj_player_block_mask)) {
            FireballEffect(f, asset::obj_block_fx);
            f.call(f_audio_play_sound, static_cast<double>(asset::snd_block), kFireballPriority, false);
            f.call(f_instance_destroy);
        }
        if (!Exists(f, asset::obj_fade) && body) {
            FireballEffect(f, asset::obj_hurt);
            const RValue health = f.global(g_health_amt).get();
            if (health > RValue(0.0) && Is(f.global(g_game_over).get(), 0)) {
                f.call(f_audio_play_sound, static_cast<double>(asset::snd_hit), kFireballPriority, false);
                f.global(g_health_amt) = health - RValue(Is(f.global(g_hero_mode).get(), 0) ? 1.0 : 2.0);
            }
            f.call(f_instance_destroy);
        }
    }
    if (Exists(f, asset::obj_fade)) f.call(f_instance_destroy);
}

}  // namespace

// ---- events ----

namespace {

// The walkers throw as they walk: a walking thrower's timers and collisions, with their own
// Create (the way they walk), Step and Draw.
template <game::Name object, const double& way>
struct FireOskerrinWalker : enemies::WalkerEvents<object>, enemies::ThrowerEvents<object> {
    FireOskerrinWalker() {
        game::AddEvent<object, "Create_0", WalkerCreate, way>();
        game::AddEvent<object, "Step_0", WalkerStep>();
        game::AddEvent<object, "Draw_0", WalkerDraw>();
    }
};
const FireOskerrinWalker<"obj_fire_oskerrin_r", enemies::kRightward> fireOskerrinRight;
const FireOskerrinWalker<"obj_fire_oskerrin_l", enemies::kLeftward> fireOskerrinLeft;

template <game::Name object, const Thrower& t>
struct FireOskerrinThrower : enemies::StationaryEvents<object>,
                             game::ValuedEvents<object, t, ThrowerCreate, ThrowerStep, ThrowerDraw> {};
const FireOskerrinThrower<"obj_fire_oskerrin_stat_l", kLeftThrower> fireOskerrinStationaryLeft;
const FireOskerrinThrower<"obj_fire_oskerrin_stat_r", kRightThrower> fireOskerrinStationaryRight;

const game::MissileEvents<"obj_fire_oskerrin_fire", FireballCreate, FireballStep> fireball;

}  // namespace
