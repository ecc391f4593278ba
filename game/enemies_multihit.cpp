// Script files ai_multi_hit_ground_enemy and ai_multi_hit_ground_enemy_throw: the walkers that
// take several hits. A hit lowers `enemy_health` and opens a 20-step window (`hit_clock`) in which
// no other hit counts; the power glove, a bomb's touch and its blast set the health to 0 at once,
// and a bomb flying past or the blast kills outright. The enemy dies at the start of the first
// step that finds its health at 0 or below. The throwing form adds the rock-throw cycle: two
// throws, 22 steps apart, in every 240 steps that the player stands in its line.
#include "game/enemies.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

using game::Exists;
using enemies::Is;
using enemies::Meets;

ZSC_DEFINE_GLOBAL(g_ai_multi_hit_ground_enemy, "ai_multi_hit_ground_enemy");
ZSC_DEFINE_GLOBAL(g_ai_multi_hit_ground_enemy_throw, "ai_multi_hit_ground_enemy_throw");

constexpr double kHitWindow = 20;  // steps after a counted hit in which no other counts
constexpr double kLineOfThrow = 192;
constexpr double kThrowCycle = 240;
constexpr double kThrowFirst = 228, kThrowSecond = 206, kPoseStart = 235, kPoseEnd = 200;

}  // namespace

namespace enemies {

// Hits count only at a health of 0 or more, so a health already below 0 stays where it is.
void TakeHit(Frame& f) {
    if (f.self(v_enemy_health) < RValue(0.0)) return;
    f.self(v_hit_clock) = kHitWindow;
    f.self(v_enemy_health) -= RValue(1.0);
}
void TakeFatalHit(Frame& f) {
    if (f.self(v_enemy_health) < RValue(0.0)) return;
    f.self(v_hit_clock) = kHitWindow;
    f.self(v_enemy_health) = 0.0;
}
bool HitWindowOpen(Frame& f) { return Is(f.self(v_hit_clock).get(), 0); }

void CountDownHitWindow(Frame& f) {
    if (!Is(f.self(v_hit_clock).get(), 0)) f.self(v_hit_clock) -= RValue(1.0);
}

void DieWhenSpent(Frame& f) {
    if (f.self(v_enemy_health) <= RValue(0.0)) Kill(f);
}

}  // namespace enemies

namespace {

using enemies::CountDownHitWindow;
using enemies::DieWhenSpent;
using enemies::TakeFatalHit;
using enemies::TakeHit;

bool Open(Frame& f) { return enemies::HitWindowOpen(f); }

void Sword(Frame& f) {
    if (Exists(f, asset::obj_player_attack) && Open(f) && Meets(f, asset::obj_player_attack) &&
        Is(f.global(g_attack).get(), 1)) {
        enemies::WeaponSpark(f, asset::obj_player_attack);
        enemies::HitSound(f);
        TakeHit(f);
    }
}

// The bombs and the other weapons, by nearness and by touch. A bomb flying past and the blast
// kill whatever the window; the rest count only while it is open.
void Weapons(Frame& f) {
    if (enemies::ExistsNear(f, asset::obj_item_bomb) && Is(f.global(g_bomb_grounded).get(), 0)) enemies::BombKill(f);
    enemies::Blast(f);
    if (Open(f) && enemies::ExistsNear(f, asset::par_magic_sword_hurt)) {
        enemies::WeaponSpark(f, asset::par_magic_sword_hurt);
        enemies::HitSound(f);
        TakeHit(f);
    }
    if (Open(f) && enemies::ExistsNear(f, asset::obj_player_power_glove_attack)) {
        enemies::WeaponSpark(f, asset::obj_player_power_glove_attack);
        enemies::HitSound(f);
        TakeFatalHit(f);
    }
    if (Open(f) && Exists(f, asset::obj_item_bomb) && Meets(f, asset::obj_item_bomb) &&
        Is(f.global(g_bomb_grounded).get(), 0)) {
        TakeFatalHit(f);
        f.global(g_bomb_countdown) = 0.0;
    }
    if (Open(f) && Meets(f, asset::obj_bomb_radius)) TakeFatalHit(f);
    if (Open(f) && Meets(f, asset::par_magic_sword_hurt)) TakeHit(f);
    if (Open(f) && Meets(f, asset::obj_player_power_glove_attack)) {
        enemies::WeaponSpark(f, asset::obj_player_power_glove_attack);
        TakeFatalHit(f);
    }
}

// The line of throw runs 192 pixels ahead of the enemy.
void LineOfThrow(Frame& f) { enemies::WatchLine(f, kLineOfThrow); }

void Throw(Frame& f) {
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get() - RValue(2.0);
    const RValue side = f.self(v_flipped).get();
    if (Is(side, 1))
        f.call(f_instance_create_depth, x + RValue(5.0), y, enemies::kRemainsDepth, f.self(v_throwable_obj).get());
    else if (Is(side, -1))
        f.call(f_instance_create_depth, x - RValue(5.0), y, enemies::kRemainsDepth, f.self(v_throwable_obj).get());
}

// Alarm 2 is the throw timer; each mark reads it anew.
void ThrowTimer(Frame& f) {
    const auto timer = [&] { return f.self(v_alarm, 2).get(); };
    if (timer() <= 0) {
        if (Is(f.self(v_on_level).get(), 1))
            f.self(v_alarm, 2) = kThrowCycle;
        else
            f.self(v_throwing) = false;
    }
    if (Is(timer(), kPoseStart)) f.self(v_throwing) = true;
    if (Is(timer(), kThrowFirst)) Throw(f);
    if (Is(timer(), kThrowSecond)) Throw(f);
    if (Is(timer(), kPoseEnd)) f.self(v_throwing) = false;
}

}  // namespace

// The walker: its own steps 1 to 17 in order. A death at the start does not end the call: the
// tests that follow still run for the destroyed enemy.
ZSC_SCRIPT(ai_multi_hit_ground_enemy) {
    ZSC_LINE(1);
    enemies::KeepWalking(*this, self(v_is_attacking).get());
    enemies::Gravity(*this);
    CountDownHitWindow(*this);
    ZSC_LINE(10);
    DieWhenSpent(*this);
    ZSC_LINE(15);
    enemies::TurnMarker(*this);
    enemies::Invulnerability(*this);
    Sword(*this);
    ZSC_LINE(20);
    if (Exists(*this, asset::obj_player)) {
        enemies::Strike(*this);
        enemies::StopAtPlayer(*this);
    }
    ZSC_LINE(30);
    Weapons(*this);
    ZSC_LINE(60);
    enemies::ShroudContact(*this);
}

// The thrower: an enemy that dies at the start of its call takes nothing more in that step but
// the shroud's answer. Its tests are the walker's in another order, at its own lines.
ZSC_SCRIPT(ai_multi_hit_ground_enemy_throw) {
    ZSC_LINE(1);
    enemies::KeepWalking(*this, self(v_throwing).get());
    enemies::Gravity(*this);
    CountDownHitWindow(*this);
    ZSC_LINE(10);
    DieWhenSpent(*this);
    if (truth(call(f_instance_exists, self(v_id).get()))) {
        ZSC_LINE(15);
        if (Exists(*this, asset::obj_player)) LineOfThrow(*this);
        if (Is(self(v_throwing).get(), 1)) self(v_hspd) = 0.0;
        ZSC_LINE(25);
        ThrowTimer(*this);
        ZSC_LINE(35);
        if (Exists(*this, asset::obj_player)) {
            enemies::TurnMarker(*this);
            enemies::Invulnerability(*this);
            Sword(*this);
            enemies::Strike(*this);
            enemies::StopAtPlayer(*this);
        }
        ZSC_LINE(45);
        Weapons(*this);
    }
    ZSC_LINE(80);
    enemies::ShroudContact(*this);
}

ZSC_GLOBAL_SCRIPT(__ai_multi_hit_ground_enemy) {
    global(g_ai_multi_hit_ground_enemy) = method(zsc_Script_ai_multi_hit_ground_enemy, false);
}
ZSC_GLOBAL_SCRIPT(__ai_multi_hit_ground_enemy_throw) {
    global(g_ai_multi_hit_ground_enemy_throw) = method(zsc_Script_ai_multi_hit_ground_enemy_throw, false);
}
