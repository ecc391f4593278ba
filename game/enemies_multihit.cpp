// Script files ai_multi_hit_ground_enemy and ai_multi_hit_ground_enemy_throw: the walkers that
// take several hits. A hit lowers `enemy_health` and opens a 20-step window (`hit_clock`) in which
// no other hit counts; the power glove, a bomb's touch and its blast set the health to 0 at once,
// and a bomb flying past or the blast kills outright. The enemy dies at the start of the first
// step that finds its health at 0 or below. The throwing form adds the rock-throw cycle: two
// throws, 22 steps apart, in every 240 steps that the player stands in its line.
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;

ZSC_DECLARE_SCRIPT(approach);

namespace {

ZSC_DEFINE_VARIABLE(v_x, "x");
ZSC_DEFINE_VARIABLE(v_y, "y");
ZSC_DEFINE_VARIABLE(v_id, "id");
ZSC_DEFINE_VARIABLE(v_alarm, "alarm");
ZSC_DEFINE_VARIABLE(v_bbox_left, "bbox_left");
ZSC_DEFINE_VARIABLE(v_bbox_right, "bbox_right");
ZSC_DEFINE_VARIABLE(v_hspd, "hspd");
ZSC_DEFINE_VARIABLE(v_phspd, "phspd");
ZSC_DEFINE_VARIABLE(v_vspd, "vspd");
ZSC_DEFINE_VARIABLE(v_S_GRAVITY, "S_GRAVITY");
ZSC_DEFINE_VARIABLE(v_S_MAX_V, "S_MAX_V");
ZSC_DEFINE_VARIABLE(v_is_attacking, "is_attacking");
ZSC_DEFINE_VARIABLE(v_can_attack, "can_attack");
ZSC_DEFINE_VARIABLE(v_reversed, "reversed");
ZSC_DEFINE_VARIABLE(v_flipped, "flipped");
ZSC_DEFINE_VARIABLE(v_hit_clock, "hit_clock");
ZSC_DEFINE_VARIABLE(v_enemy_health, "enemy_health");
ZSC_DEFINE_VARIABLE(v_pickup, "pickup");
ZSC_DEFINE_VARIABLE(v_throwing, "throwing");
ZSC_DEFINE_VARIABLE(v_on_level, "on_level");
ZSC_DEFINE_VARIABLE(v_throwable_obj, "throwable_obj");

ZSC_DEFINE_GLOBAL(g_attack, "attack");
ZSC_DEFINE_GLOBAL(g_flipped, "flipped");
ZSC_DEFINE_GLOBAL(g_on_ladder, "on_ladder");
ZSC_DEFINE_GLOBAL(g_hspd, "hspd");
ZSC_DEFINE_GLOBAL(g_hurtClock, "hurtClock");
ZSC_DEFINE_GLOBAL(g_mc_clock, "mc_clock");
ZSC_DEFINE_GLOBAL(g_health_amt, "health_amt");
ZSC_DEFINE_GLOBAL(g_hero_mode, "hero_mode");
ZSC_DEFINE_GLOBAL(g_game_over, "game_over");
ZSC_DEFINE_GLOBAL(g_bomb_grounded, "bomb_grounded");
ZSC_DEFINE_GLOBAL(g_bomb_countdown, "bomb_countdown");
ZSC_DEFINE_GLOBAL(g_ai_multi_hit_ground_enemy, "ai_multi_hit_ground_enemy");
ZSC_DEFINE_GLOBAL(g_ai_multi_hit_ground_enemy_throw, "ai_multi_hit_ground_enemy_throw");

ZSC_DEFINE_FUNCTION(f_sign, "sign");
ZSC_DEFINE_FUNCTION(f_instance_exists, "instance_exists");
ZSC_DEFINE_FUNCTION(f_instance_create_depth, "instance_create_depth");
ZSC_DEFINE_FUNCTION(f_instance_destroy, "instance_destroy");
ZSC_DEFINE_FUNCTION(f_place_meeting, "place_meeting");
ZSC_DEFINE_FUNCTION(f_point_in_rectangle, "point_in_rectangle");
ZSC_DEFINE_FUNCTION(f_collision_line, "collision_line");
ZSC_DEFINE_FUNCTION(f_audio_is_playing, "audio_is_playing");
ZSC_DEFINE_FUNCTION(f_audio_play_sound, "audio_play_sound");

constexpr double kDropDepth = -200, kSparkDepth = -205;
constexpr double kReach = 30;        // the square around the enemy that nearby weapons reach
constexpr double kHitWindow = 20;    // steps after a counted hit in which no other counts
constexpr double kLineOfThrow = 192;
constexpr double kThrowCycle = 240;
constexpr double kThrowFirst = 228, kThrowSecond = 206, kPoseStart = 235, kPoseEnd = 200;
constexpr double kYes = 1, kNo = 0;

bool Equals(const RValue& v, double n) { return v == RValue(n); }
bool Exists(const Frame& f, const RValue& target) { return truth(f.call(f_instance_exists, target)); }
bool Exists(const Frame& f, int32_t object) { return Exists(f, RValue(static_cast<double>(object))); }
bool Touches(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), static_cast<double>(object)));
}
// A variable of an object's first instance; the callers test that one exists.
RValue Of(const Frame& f, int32_t object, const VariableRecord& v) {
    return f.dot(RValue(static_cast<double>(object)), v).get();
}
// An instance of the object exists and its first one stands within the square around the enemy.
bool Near(const Frame& f, int32_t object) {
    if (!Exists(f, object)) return false;
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    return truth(f.call(f_point_in_rectangle, Of(f, object, v_x), Of(f, object, v_y), x - RValue(kReach),
                        y - RValue(kReach), x + RValue(kReach), y + RValue(kReach)));
}
void Make(const Frame& f, const RValue& x, const RValue& y, double depth, const RValue& object) {
    f.call(f_instance_create_depth, x, y, depth, object);
}
void Play(const Frame& f, double sound, double priority) { f.call(f_audio_play_sound, sound, priority, false); }
void PlayIfQuiet(const Frame& f, double sound, double priority) {
    if (!truth(f.call(f_audio_is_playing, sound))) Play(f, sound, priority);
}

// The death puff and the drop where the enemy stands, then the enemy goes.
void Leave(const Frame& f) {
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    Make(f, x, y, kDropDepth, RValue(static_cast<double>(asset::obj_enemy_destroyed)));
    Make(f, x, y, kDropDepth, f.self(v_pickup).get());
}
void Die(const Frame& f) {
    Leave(f);
    f.call(f_instance_destroy);
}

// The hit spark at the weapon's edge on the player's facing side, level with the enemy.
void WeaponSpark(const Frame& f, int32_t weapon) {
    const RValue edge = Of(f, weapon, Equals(f.global(g_flipped).get(), -1) ? v_bbox_left : v_bbox_right);
    Make(f, edge, f.self(v_y).get(), kSparkDepth, RValue(static_cast<double>(asset::obj_hurt)));
}

// Hits count only at a health of 0 or more, so a health already below 0 stays where it is.
void TakeHit(const Frame& f) {
    if (f.self(v_enemy_health) < RValue(0.0)) return;
    f.self(v_hit_clock) = kHitWindow;
    f.self(v_enemy_health) -= RValue(1.0);
}
void TakeFatalHit(const Frame& f) {
    if (f.self(v_enemy_health) < RValue(0.0)) return;
    f.self(v_hit_clock) = kHitWindow;
    f.self(v_enemy_health) = 0.0;
}
bool Open(const Frame& f) { return Equals(f.self(v_hit_clock).get(), 0); }

// While the gate (the attack pose, or the throw pose) is off the enemy walks at one pixel a step,
// in its last direction when it was stopped.
void KeepDirection(const Frame& f, const VariableRecord& gate) {
    if (!Equals(f.self(gate).get(), kNo)) return;
    f.self(v_hspd) = f.call(f_sign, f.self(v_hspd).get());
    if (Equals(f.self(v_hspd).get(), 0)) f.self(v_hspd) = f.self(v_phspd).get();
    f.self(v_phspd) = f.self(v_hspd).get();
}

void Fall(const Frame& f) {
    f.self(v_vspd) = f.script(zsc_Script_approach, f.self(v_vspd).get(), f.self(v_S_MAX_V).get(),
                              f.self(v_S_GRAVITY).get());
}

void CountDownWindow(const Frame& f) {
    if (!Equals(f.self(v_hit_clock).get(), 0)) f.self(v_hit_clock) -= RValue(1.0);
}

// One marker turns the enemy once, however long it stays on it.
void TurnMarker(const Frame& f) {
    if (Touches(f, asset::obj_turn_marker)) {
        if (Equals(f.self(v_reversed).get(), kNo)) {
            f.self(v_hspd) = Equals(f.self(v_hspd).get(), 1) ? -1.0 : 1.0;
            f.self(v_reversed) = true;
        }
    } else if (Equals(f.self(v_reversed).get(), kYes)) {
        f.self(v_reversed) = false;
    }
}

// While the player is protected the enemy may not strike, and may 10 steps after it ends.
void Protection(const Frame& f) {
    if (Equals(f.global(g_mc_clock).get(), 0)) return;
    f.self(v_can_attack) = false;
    f.self(v_alarm, 0) = 10.0;
}

void Sword(const Frame& f) {
    if (Exists(f, asset::obj_player_attack) && Open(f) && Touches(f, asset::obj_player_attack) &&
        Equals(f.global(g_attack).get(), kYes)) {
        WeaponSpark(f, asset::obj_player_attack);
        PlayIfQuiet(f, asset::snd_hit, 1);
        TakeHit(f);
    }
}

// The strike on a touching player, then the stop while it touches.
void Strike(const Frame& f) {
    if (!Exists(f, asset::obj_fade) && Equals(f.self(v_can_attack).get(), kYes) && Touches(f, asset::obj_player) &&
        Equals(f.global(g_attack).get(), kNo)) {
        f.self(v_is_attacking) = true;
        if (Equals(f.global(g_on_ladder).get(), kNo) && Equals(f.global(g_hspd).get(), 0) &&
            Equals(f.global(g_hurtClock).get(), 0))
            f.global(g_hurtClock) = 20.0;
        f.self(v_alarm, 1) = 15.0;
        f.self(v_can_attack) = false;
        Play(f, asset::snd_hit, 3);
        const bool right = Equals(f.self(v_flipped).get(), 1);
        Make(f, f.self(right ? v_bbox_right : v_bbox_left).get(), f.self(v_y).get(), kSparkDepth,
             RValue(static_cast<double>(asset::obj_hurt)));
        if (f.global(g_health_amt) > RValue(0.0) && Equals(f.global(g_game_over).get(), kNo))
            f.global(g_health_amt) -= RValue(Equals(f.global(g_hero_mode).get(), kNo) ? 1.0 : 2.0);
        f.self(v_alarm, 0) = 45.0;
    }
}
void StopAtPlayer(const Frame& f) {
    if (Equals(f.global(g_mc_clock).get(), 0) && Touches(f, asset::obj_player)) f.self(v_hspd) = 0.0;
}

// The bombs and the other weapons, by nearness and by touch (the steps after the player's).
void Weapons(const Frame& f) {
    if (Near(f, asset::obj_item_bomb) && Equals(f.global(g_bomb_grounded).get(), kNo)) {
        Leave(f);
        f.global(g_bomb_countdown) = 0.0;
        f.call(f_instance_destroy);
    }
    if (Exists(f, asset::obj_bomb_radius) && Touches(f, asset::obj_bomb_radius)) Die(f);
    if (Exists(f, asset::par_magic_sword_hurt) && Open(f) && Near(f, asset::par_magic_sword_hurt)) {
        WeaponSpark(f, asset::par_magic_sword_hurt);
        PlayIfQuiet(f, asset::snd_hit, 1);
        TakeHit(f);
    }
    if (Exists(f, asset::obj_player_power_glove_attack) && Open(f) && Near(f, asset::obj_player_power_glove_attack)) {
        WeaponSpark(f, asset::obj_player_power_glove_attack);
        PlayIfQuiet(f, asset::snd_hit, 1);
        TakeFatalHit(f);
    }
    if (Open(f) && Exists(f, asset::obj_item_bomb) && Touches(f, asset::obj_item_bomb) &&
        Equals(f.global(g_bomb_grounded).get(), kNo)) {
        TakeFatalHit(f);
        f.global(g_bomb_countdown) = 0.0;
    }
    if (Open(f) && Touches(f, asset::obj_bomb_radius)) TakeFatalHit(f);
    if (Open(f) && Touches(f, asset::par_magic_sword_hurt)) TakeHit(f);
    if (Open(f) && Touches(f, asset::obj_player_power_glove_attack)) {
        WeaponSpark(f, asset::obj_player_power_glove_attack);
        TakeFatalHit(f);
    }
}

// The thrown shroud only makes the block sound and spark.
void Shroud(const Frame& f) {
    if (!Touches(f, asset::obj_shroud_throwable)) return;
    PlayIfQuiet(f, asset::snd_block, 1);
    if (!Exists(f, asset::obj_block_fx))
        Make(f, Of(f, asset::obj_shroud_throwable, v_bbox_left), f.self(v_y).get(), kSparkDepth,
             RValue(static_cast<double>(asset::obj_block_fx)));
}

// The line of throw runs 192 pixels ahead of the enemy, to the height of the player's body.
void LineOfThrow(const Frame& f) {
    const RValue ym = Of(f, asset::obj_player_mask, v_y);
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    double ahead;
    if (Equals(f.self(v_flipped).get(), 1))
        ahead = kLineOfThrow;
    else if (Equals(f.self(v_flipped).get(), -1))
        ahead = -kLineOfThrow;
    else
        return;
    const RValue seen = f.call(f_collision_line, x, y, x + RValue(ahead), ym,
                               static_cast<double>(asset::obj_player_mask), false, true);
    if (truth(seen)) {
        f.self(v_on_level) = true;
    } else {
        f.self(v_on_level) = false;
        f.self(v_throwing) = false;
    }
}

void Throw(const Frame& f) {
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get() - RValue(2.0);
    if (Equals(f.self(v_flipped).get(), 1))
        Make(f, x + RValue(5.0), y, kDropDepth, f.self(v_throwable_obj).get());
    else if (Equals(f.self(v_flipped).get(), -1))
        Make(f, x - RValue(5.0), y, kDropDepth, f.self(v_throwable_obj).get());
}

// Alarm 2 is the throw timer; each mark reads it anew.
void ThrowTimer(const Frame& f) {
    const auto timer = [&] { return f.self(v_alarm, 2).get(); };
    if (timer() <= 0) {
        if (Equals(f.self(v_on_level).get(), kYes))
            f.self(v_alarm, 2) = kThrowCycle;
        else
            f.self(v_throwing) = false;
    }
    if (Equals(timer(), kPoseStart)) f.self(v_throwing) = true;
    if (Equals(timer(), kThrowFirst)) Throw(f);
    if (Equals(timer(), kThrowSecond)) Throw(f);
    if (Equals(timer(), kPoseEnd)) f.self(v_throwing) = false;
}

}  // namespace

// The walker: its own steps 1 to 17 in order. A death at the start does not end the call: the
// tests that follow still run for the destroyed enemy.
ZSC_SCRIPT(ai_multi_hit_ground_enemy) {
    ZSC_LINE(1);
    KeepDirection(*this, v_is_attacking);
    Fall(*this);
    CountDownWindow(*this);
    ZSC_LINE(10);
    if (self(v_enemy_health) <= RValue(0.0)) Die(*this);
    ZSC_LINE(15);
    TurnMarker(*this);
    Protection(*this);
    Sword(*this);
    ZSC_LINE(20);
    if (Exists(*this, asset::obj_player)) {
        Strike(*this);
        StopAtPlayer(*this);
    }
    ZSC_LINE(30);
    Weapons(*this);
    ZSC_LINE(60);
    Shroud(*this);
}

// The thrower: an enemy that dies at the start of its call takes nothing more in that step but
// the shroud's answer.
ZSC_SCRIPT(ai_multi_hit_ground_enemy_throw) {
    ZSC_LINE(1);
    KeepDirection(*this, v_throwing);
    Fall(*this);
    CountDownWindow(*this);
    ZSC_LINE(10);
    if (self(v_enemy_health) <= RValue(0.0)) Die(*this);
    if (Exists(*this, self(v_id).get())) {
        ZSC_LINE(15);
        const bool player = Exists(*this, asset::obj_player);
        if (player) LineOfThrow(*this);
        if (Equals(self(v_throwing).get(), kYes)) self(v_hspd) = 0.0;
        ZSC_LINE(25);
        ThrowTimer(*this);
        ZSC_LINE(35);
        if (player) {
            TurnMarker(*this);
            Protection(*this);
            Sword(*this);
            Strike(*this);
            StopAtPlayer(*this);
        }
        ZSC_LINE(45);
        Weapons(*this);
    }
    ZSC_LINE(80);
    Shroud(*this);
}

ZSC_GLOBAL_SCRIPT(__ai_multi_hit_ground_enemy) {
    global(g_ai_multi_hit_ground_enemy) = method(zsc_Script_ai_multi_hit_ground_enemy, false);
}
ZSC_GLOBAL_SCRIPT(__ai_multi_hit_ground_enemy_throw) {
    global(g_ai_multi_hit_ground_enemy_throw) = method(zsc_Script_ai_multi_hit_ground_enemy_throw, false);
}
