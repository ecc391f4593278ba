// The hazards of the levels and their spawners: fire that leaps up and falls back, fire, icicles,
// rocks and debris that drop, rocks and fire that roll down diagonally, the rock the water
// enemies throw, and the spawners that keep them coming. None of them tests the terrain; each
// ends on the player's body (a hit), on the shield (a block) or beyond the view or the room.
#include "game/object_events.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;
using game::Exists;

namespace {

constexpr double kHurtSound = asset::snd_hit, kBlockSound = asset::snd_block, kSoundPriority = 3;
constexpr double kEffectDepth = -10, kThrownEffectDepth = -200, kSpawnDepth = -300;

bool IsNumber(const RValue& v) {
    return v.Kind() == KIND_REAL || v.Kind() == KIND_INT32 || v.Kind() == KIND_INT64 || v.Kind() == KIND_BOOL;
}
bool Meets(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), static_cast<double>(object)));
}
void Effect(const Frame& f, int32_t object, double depth) {
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), depth, static_cast<double>(object));
}
void Play(const Frame& f, double sound) { f.call(f_audio_play_sound, sound, kSoundPriority, false); }
// 1, or 2 in Hero Mode.
double HeroDamage(const Frame& f) { return game::GlobalIs(f, g_hero_mode, 0) ? 1.0 : 2.0; }

enum class Damage { Hero, One };

// The contact rule of the falling and rolling hazards: the body first, then the shield, both in
// the same step. A hit at a health below 0 (or none at all) takes nothing and is silent. The
// icicle and the debris rock pass through the body while the player's protection runs.
void Contact(Frame& f, Damage damage, bool guarded = false) {
    if (!Exists(f, asset::obj_player)) return;
    // Both boxes are tested where the hazard stands before either test can remove it.
    const bool blocked = Meets(f, asset::obj_player_block_mask);
    if ((!guarded || game::GlobalIs(f, g_mc_clock, 0)) && Meets(f, asset::obj_player_mask)) {
        Effect(f, asset::obj_hurt, kEffectDepth);
        const RValue health = f.global(g_health_amt).get();
        if (IsNumber(health) && health >= RValue(0.0)) {
            Play(f, kHurtSound);
            f.global(g_health_amt) = health - RValue(damage == Damage::One ? 1.0 : HeroDamage(f));
        }
        f.call(f_instance_destroy);
    }
    if (blocked) {
        Effect(f, asset::obj_block_fx, kEffectDepth);
        Play(f, kBlockSound);
        f.call(f_instance_destroy);
    }
}

void Drop(Frame& f, double speed) {
    f.self(v_image_speed) = 0.2;
    f.self(v_vspeed) = speed;
}

void Roll(Frame& f, double sideways) {
    f.self(v_image_speed) = 0.2;
    f.self(v_hspeed) = sideways;
    f.self(v_vspeed) = 3.0;
}

// ---- Leaping fire ------------------------------------------------------------------------------

// Sideways 1 (one time in four), -1 (one in two) or 0 (one in four), from two draws.
void FireCreate(Frame& f) {
    f.self(v_image_speed) = 0.2;
    f.self(v_ascend) = true;
    f.self(v_fall) = false;
    f.self(v_flipped) = 1.0;
    if (f.call(f_irandom, 1.0) == RValue(1.0)) {
        f.self(v_hspeed) = 1.0;
        f.self(v_flipped) = 1.0;
    }
    if (f.call(f_irandom, 1.0) == RValue(0.0)) {
        f.self(v_hspeed) = -1.0;
        f.self(v_flipped) = -1.0;
    }
    f.self(v_alarm, 0) = 5.0;
}

void FireStep(Frame& f) {
    if (f.self(v_ascend) == RValue(1.0)) f.self(v_vspeed) = -3.0;
    if (f.self(v_fall) == RValue(1.0)) f.self(v_vspeed) = 3.0;
    Contact(f, Damage::Hero);
}

void FireDraw(Frame& f, double sprite) {
    game::DrawSelfAs(f, sprite, f.self(v_image_index).get(), f.self(v_flipped).get());
}

// ---- Spawners ------------------------------------------------------------------------------------

struct Spawner {
    double start, period;
    bool fadeGate;  // nothing is drawn or made while a room-change fade exists
    int32_t first;   // made when a draw of 0-30 equals the clock
    int32_t second;  // made when a draw of 0-60 equals it; -1: no second draw
    double fixedAt = -1;  // with no draw at all: `first` is made when the clock shows this
};

void SpawnerStep(Frame& f, const Spawner& s) {
    f.self(v_spawn_clock) -= RValue(1.0);
    if (f.self(v_spawn_clock) == RValue(0.0)) f.self(v_spawn_clock) = s.period;
    if (s.fadeGate && Exists(f, asset::obj_fade)) return;
    if (s.fixedAt >= 0) {
        if (f.self(v_spawn_clock) == RValue(s.fixedAt)) Effect(f, s.first, kSpawnDepth);
        return;
    }
    if (f.call(f_irandom, 30.0) == f.self(v_spawn_clock).get()) Effect(f, s.first, kSpawnDepth);
    if (s.second >= 0 && f.call(f_irandom, 60.0) == f.self(v_spawn_clock).get()) Effect(f, s.second, kSpawnDepth);
}

constexpr Spawner kFireSpawner{160, 200, false, asset::obj_fire_a, asset::obj_fire_b};
constexpr Spawner kFireDownSpawner{160, 200, false, asset::obj_fire_left_a, asset::obj_fire_left_b};
constexpr Spawner kIceSpawner{160, 200, false, asset::obj_icicle, asset::obj_icicle};
constexpr Spawner kIcicleSpawner{160, 200, true, asset::obj_icicle_a, -1};
constexpr Spawner kRockDownSpawner{160, 200, false, asset::obj_rock_a, asset::obj_rock_a};
constexpr Spawner kDebrisSpawner{480, 500, false, asset::obj_debris_a, asset::obj_debris_b};
constexpr Spawner kRollingRockSpawner{160, 200, false, asset::obj_rolling_rock_a, asset::obj_rolling_rock_b};
constexpr Spawner kDebrisRockSpawner{160, 200, true, asset::obj_debris_rock, -1};
constexpr Spawner kRollingRockSpawnerLeft{160, 200, false, asset::obj_rolling_rock_left_a,
                                          asset::obj_rolling_rock_left_b};
// One fire every 400 steps, when the clock shows 300; no random draw.
constexpr Spawner kFireDownFendroshSpawner{240, 400, false, asset::obj_fire_a_fendrosh, -1, 300};

}  // namespace

// ---- Leaping fire and dropped and rolling hazards ---------------------------------------------------

namespace {

// A leaping fire: it rises until its alarm, then falls; gone beyond the view.
template <game::Name object, const double& sprite>
struct LeapingFire {
    LeapingFire() {
        game::AddEvent<object, "Create_0", FireCreate>();
        game::AddEvent<object, "Alarm_0", game::StartFalling>();
        game::AddEvent<object, "Step_0", FireStep>();
        game::AddEvent<object, "Draw_0", FireDraw, sprite>();
        game::AddEvent<object, "Other_40", game::DestroySelf>();
    }
};
constexpr double kFireA = asset::spr_fire_196, kFireB = asset::spr_fire_199;
const LeapingFire<"obj_fire_a", kFireA> fireA;
const LeapingFire<"obj_fire_b", kFireB> fireB;

// A hazard that drops or rolls from where it is made, at its speed (a rolling one's sign is its
// way), and hurts on contact; a guarded one only while the player's protection is off.
struct Hazard {
    void (*start)(Frame& f, double speed);
    double speed;
    Damage damage;
    bool guarded = false;
};
void HazardCreate(Frame& f, const Hazard& h) { h.start(f, h.speed); }
void HazardStep(Frame& f, const Hazard& h) { Contact(f, h.damage, h.guarded); }

// Its Create and Step, and the Other event that removes it: "Other_40" beyond view 0, "Other_0"
// outside the room.
template <game::Name object, const Hazard& hazard, game::Name gone = "Other_40">
struct HazardEvents {
    HazardEvents() {
        game::AddEvent<object, "Create_0", HazardCreate, hazard>();
        game::AddEvent<object, "Step_0", HazardStep, hazard>();
        game::AddEvent<object, gone, game::DestroySelf>();
    }
};
constexpr Hazard kDrop4{Drop, 4.0, Damage::Hero}, kDrop4One{Drop, 4.0, Damage::One}, kDrop3{Drop, 3.0, Damage::Hero};
constexpr Hazard kRollRight{Roll, 2.0, Damage::Hero}, kRollLeft{Roll, -2.0, Damage::Hero};
constexpr Hazard kRollLeftOne{Roll, -2.0, Damage::One};
constexpr Hazard kGuardedDrop4{Drop, 4.0, Damage::Hero, true}, kGuardedDrop3{Drop, 3.0, Damage::Hero, true};

const HazardEvents<"obj_icicle", kDrop4> icicle;
const HazardEvents<"obj_fire_a_fendrosh", kDrop4One> fendroshFire;
const HazardEvents<"obj_rock_a", kDrop3> rockA;
const HazardEvents<"obj_rock_b", kDrop3> rockB;
const HazardEvents<"obj_debris_a", kDrop3, "Other_0"> debrisA;
const HazardEvents<"obj_debris_b", kDrop3, "Other_0"> debrisB;
const HazardEvents<"obj_rolling_rock_a", kRollRight> rollingRockA;
const HazardEvents<"obj_rolling_rock_b", kRollRight> rollingRockB;
const HazardEvents<"obj_rolling_rock_left_a", kRollLeftOne> rollingRockLeftA;
const HazardEvents<"obj_rolling_rock_left_b", kRollLeftOne> rollingRockLeftB;
const HazardEvents<"obj_fire_left_a", kRollLeft> fireLeftA;
const HazardEvents<"obj_fire_left_b", kRollLeft> fireLeftB;
// The icicle and the debris rock hurt only while the player's protection is off.
const HazardEvents<"obj_icicle_a", kGuardedDrop4> guardedIcicle;
const HazardEvents<"obj_debris_rock", kGuardedDrop3, "Other_0"> debrisRock;

}  // namespace

// ---- The thrown rock ---------------------------------------------------------------------------------

// Straight at where the player stands, 4 pixels a step; its throwers make it only with a player.
ZSC_EVENT(obj_quimbrel_rock, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.2;
    // Made without a player (which its throwers never do) it stays where it is.
    if (!Exists(*this, asset::obj_player)) return;
    const RValue player(static_cast<double>(asset::obj_player));
    call(f_move_towards_point, dot(player, v_x).get(), dot(player, v_y).get(), 4.0);
}

// Blocked first; then, with no fade, it hurts in the same step. A fade ends it harmlessly.
ZSC_EVENT(obj_quimbrel_rock, Step, 0) {
    ZSC_LINE(1);
    if (Exists(*this, asset::obj_player)) {
        const bool hits = Meets(*this, asset::obj_player_mask);
        if (Meets(*this, asset::obj_player_block_mask)) {
            Effect(*this, asset::obj_block_fx, kThrownEffectDepth);
            Play(*this, kBlockSound);
            call(f_instance_destroy);
        }
        ZSC_LINE(6);
        if (!Exists(*this, asset::obj_fade) && hits) {
            Effect(*this, asset::obj_hurt, kThrownEffectDepth);
            const RValue health = global(g_health_amt).get();
            if (IsNumber(health) && health > RValue(0.0) && game::GlobalIs(*this, g_game_over, 0)) {
                Play(*this, kHurtSound);
                global(g_health_amt) = health - RValue(HeroDamage(*this));
            }
            call(f_instance_destroy);
        }
    }
    ZSC_LINE(14);
    if (Exists(*this, asset::obj_fade)) call(f_instance_destroy);
}

ZSC_EVENT(obj_quimbrel_rock, Other, 40) {
    ZSC_LINE(1);
    call(f_instance_destroy);
}

// ---- Spawner events ----------------------------------------------------------------------------------

namespace {

void SpawnerCreate(Frame& f, const Spawner& s) { f.self(v_spawn_clock) = s.start; }

template <game::Name object, const Spawner& spawner>
struct SpawnerEvents {
    SpawnerEvents() {
        game::AddEvent<object, "Create_0", SpawnerCreate, spawner>();
        game::AddEvent<object, "Step_0", SpawnerStep, spawner>();
    }
};
const SpawnerEvents<"fire_spawner", kFireSpawner> fireSpawner;
const SpawnerEvents<"fire_down_spawner", kFireDownSpawner> fireDownSpawner;
const SpawnerEvents<"ice_spawner", kIceSpawner> iceSpawner;
const SpawnerEvents<"icicle_spawner", kIcicleSpawner> icicleSpawner;
const SpawnerEvents<"rock_down_spawner", kRockDownSpawner> rockDownSpawner;
const SpawnerEvents<"debris_spawner", kDebrisSpawner> debrisSpawner;
const SpawnerEvents<"rolling_rock_spawner", kRollingRockSpawner> rollingRockSpawner;
const SpawnerEvents<"debris_rock_spawner", kDebrisRockSpawner> debrisRockSpawner;
const SpawnerEvents<"rolling_rock_spawner_left", kRollingRockSpawnerLeft> rollingRockSpawnerLeft;
const SpawnerEvents<"fire_down_fendrosh_spawner", kFireDownFendroshSpawner> fireDownFendroshSpawner;

}  // namespace
