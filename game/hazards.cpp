// The hazards of the levels and their spawners: fire that leaps up and falls back, fire, icicles,
// rocks and debris that drop, rocks and fire that roll down diagonally, the rock the water
// enemies throw, and the spawners that keep them coming. None of them tests the terrain; each
// ends on the player's body (a hit), on the shield (a block) or beyond the view or the room.
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

constexpr double kHurtSound = 50, kBlockSound = 48, kSoundPriority = 3;
constexpr double kEffectDepth = -10, kThrownEffectDepth = -200, kSpawnDepth = -300;

bool IsSet(const RValue& v) { return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED; }
bool IsNumber(const RValue& v) {
    return v.Kind() == KIND_REAL || v.Kind() == KIND_INT32 || v.Kind() == KIND_INT64 || v.Kind() == KIND_BOOL;
}
bool Is(const Frame& f, const VariableRecord& g, double value) {
    const RValue v = f.global(g).get();
    return IsSet(v) && v == RValue(value);
}
bool Exists(const Frame& f, int32_t object) {
    return truth(f.call(f_instance_exists, static_cast<double>(object)));
}
bool Meets(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), static_cast<double>(object)));
}
void Effect(const Frame& f, int32_t object, double depth) {
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), depth, static_cast<double>(object));
}
void Play(const Frame& f, double sound) { f.call(f_audio_play_sound, sound, kSoundPriority, false); }
// 1, or 2 in Hero Mode.
double HeroDamage(const Frame& f) { return Is(f, g_hero_mode, 0) ? 1.0 : 2.0; }

enum class Damage { Hero, One };

// The contact rule of the falling and rolling hazards: the body first, then the shield, both in
// the same step. A hit at a health below 0 (or none at all) takes nothing and is silent. The
// icicle and the debris rock pass through the body while the player's protection runs.
void Contact(Frame& f, Damage damage, bool guarded = false) {
    if (!Exists(f, asset::obj_player)) return;
    // Both boxes are tested where the hazard stands before either test can remove it.
    const bool blocked = Meets(f, asset::obj_player_block_mask);
    if ((!guarded || Is(f, g_mc_clock, 0)) && Meets(f, asset::obj_player_mask)) {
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
    f.call(f_draw_sprite_ext, sprite, f.self(v_image_index).get(), f.self(v_x).get(), f.self(v_y).get(),
           f.self(v_flipped).get(), f.self(v_image_yscale).get(), f.self(v_image_angle).get(),
           f.self(v_image_blend).get(), f.self(v_image_alpha).get());
}

// ---- Spawners ------------------------------------------------------------------------------------

struct Spawner {
    double start, period;
    bool fadeGate;  // nothing is drawn or made while a room-change fade exists
    int32_t first;   // made when a draw of 0-30 equals the clock
    int32_t second;  // made when a draw of 0-60 equals it; -1: no second draw
};

void SpawnerStep(Frame& f, const Spawner& s) {
    f.self(v_spawn_clock) -= RValue(1.0);
    if (f.self(v_spawn_clock) == RValue(0.0)) f.self(v_spawn_clock) = s.period;
    if (s.fadeGate && Exists(f, asset::obj_fade)) return;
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

}  // namespace

// ---- Leaping fire events ---------------------------------------------------------------------------

#define GAME_FIRE(object, sprite)     \
    ZSC_EVENT(object, Create, 0) {    \
        ZSC_LINE(1);                  \
        FireCreate(*this);            \
    }                                 \
    ZSC_EVENT(object, Alarm, 0) {     \
        ZSC_LINE(1);                  \
        self(v_ascend) = false;       \
        self(v_fall) = true;          \
    }                                 \
    ZSC_EVENT(object, Step, 0) {      \
        ZSC_LINE(1);                  \
        FireStep(*this);              \
    }                                 \
    ZSC_EVENT(object, Draw, 0) {      \
        ZSC_LINE(1);                  \
        FireDraw(*this, sprite);      \
    }                                 \
    ZSC_EVENT(object, Other, 40) {    \
        ZSC_LINE(1);                  \
        call(f_instance_destroy);     \
    }
GAME_FIRE(obj_fire_a, 196.0)
GAME_FIRE(obj_fire_b, 199.0)
#undef GAME_FIRE

// ---- Dropped and rolling hazards -------------------------------------------------------------------

// object, Create body, damage, the Other event that removes it (40: beyond view 0, 0: the room)
#define GAME_HAZARDS(X)                                       \
    X(obj_icicle, Drop(*this, 4.0), Hero, 40)                 \
    X(obj_fire_a_fendrosh, Drop(*this, 4.0), One, 40)         \
    X(obj_rock_a, Drop(*this, 3.0), Hero, 40)                 \
    X(obj_rock_b, Drop(*this, 3.0), Hero, 40)                 \
    X(obj_debris_a, Drop(*this, 3.0), Hero, 0)                \
    X(obj_debris_b, Drop(*this, 3.0), Hero, 0)                \
    X(obj_rolling_rock_a, Roll(*this, 2.0), Hero, 40)         \
    X(obj_rolling_rock_b, Roll(*this, 2.0), Hero, 40)         \
    X(obj_rolling_rock_left_a, Roll(*this, -2.0), One, 40)    \
    X(obj_rolling_rock_left_b, Roll(*this, -2.0), One, 40)    \
    X(obj_fire_left_a, Roll(*this, -2.0), Hero, 40)           \
    X(obj_fire_left_b, Roll(*this, -2.0), Hero, 40)

#define GAME_HAZARD_EVENTS(object, create, damage, gone) \
    ZSC_EVENT(object, Create, 0) {                       \
        ZSC_LINE(1);                                     \
        create;                                          \
    }                                                    \
    ZSC_EVENT(object, Step, 0) {                         \
        ZSC_LINE(1);                                     \
        Contact(*this, Damage::damage);                  \
    }                                                    \
    ZSC_EVENT(object, Other, gone) {                     \
        ZSC_LINE(1);                                     \
        call(f_instance_destroy);                        \
    }
GAME_HAZARDS(GAME_HAZARD_EVENTS)
#undef GAME_HAZARD_EVENTS

// The icicle and the debris rock hurt only while the player's protection is off.
ZSC_EVENT(obj_icicle_a, Create, 0) {
    ZSC_LINE(1);
    Drop(*this, 4.0);
}
ZSC_EVENT(obj_icicle_a, Step, 0) {
    ZSC_LINE(1);
    Contact(*this, Damage::Hero, true);
}
ZSC_EVENT(obj_icicle_a, Other, 40) {
    ZSC_LINE(1);
    call(f_instance_destroy);
}
ZSC_EVENT(obj_debris_rock, Create, 0) {
    ZSC_LINE(1);
    Drop(*this, 3.0);
}
ZSC_EVENT(obj_debris_rock, Step, 0) {
    ZSC_LINE(1);
    Contact(*this, Damage::Hero, true);
}
ZSC_EVENT(obj_debris_rock, Other, 0) {
    ZSC_LINE(1);
    call(f_instance_destroy);
}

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
            if (IsNumber(health) && health > RValue(0.0) && Is(*this, g_game_over, 0)) {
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

#define GAME_SPAWNER(object, kind)              \
    ZSC_EVENT(object, Create, 0) {              \
        ZSC_LINE(1);                            \
        self(v_spawn_clock) = kind.start;       \
    }                                           \
    ZSC_EVENT(object, Step, 0) {                \
        ZSC_LINE(1);                            \
        SpawnerStep(*this, kind);               \
    }
GAME_SPAWNER(fire_spawner, kFireSpawner)
GAME_SPAWNER(fire_down_spawner, kFireDownSpawner)
GAME_SPAWNER(ice_spawner, kIceSpawner)
GAME_SPAWNER(icicle_spawner, kIcicleSpawner)
GAME_SPAWNER(rock_down_spawner, kRockDownSpawner)
GAME_SPAWNER(debris_spawner, kDebrisSpawner)
GAME_SPAWNER(rolling_rock_spawner, kRollingRockSpawner)
GAME_SPAWNER(debris_rock_spawner, kDebrisRockSpawner)
GAME_SPAWNER(rolling_rock_spawner_left, kRollingRockSpawnerLeft)
#undef GAME_SPAWNER

// One fire every 400 steps, when the clock shows 300; no random draw.
ZSC_EVENT(fire_down_fendrosh_spawner, Create, 0) {
    ZSC_LINE(1);
    self(v_spawn_clock) = 240.0;
}
ZSC_EVENT(fire_down_fendrosh_spawner, Step, 0) {
    ZSC_LINE(1);
    self(v_spawn_clock) -= RValue(1.0);
    if (self(v_spawn_clock) == RValue(0.0)) self(v_spawn_clock) = 400.0;
    if (self(v_spawn_clock) == RValue(300.0)) Effect(*this, asset::obj_fire_a_fendrosh, kSpawnDepth);
}
