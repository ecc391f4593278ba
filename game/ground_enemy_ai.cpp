// Script files of the ground enemies' behaviours, each called once a step from an enemy's Step
// with the enemy as self: the walker, the walking thrower and the stationary thrower. They set
// the speeds (the parent moves the enemy), strike the player on contact, throw, and die to the
// player's weapons. A kill does not end the call: the tests after it still run.
#include "game/enemies.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace enemies;
using game::Exists;

namespace {

ZSC_DEFINE_GLOBAL(g_ai_basic_ground_enemy, "ai_basic_ground_enemy");
ZSC_DEFINE_GLOBAL(g_ai_ground_enemy_throw, "ai_ground_enemy_throw");
ZSC_DEFINE_GLOBAL(g_ai_stationary_ground_enemy, "ai_stationary_ground_enemy");

// The throw cycle: the timer starts at 240; the pose begins at 235, the projectile leaves at 228
// and the pose ends at 225.
constexpr double kThrowPeriod = 240, kPoseStarts = 235, kThrowAt = 228, kPoseEnds = 225;
constexpr double kWalkingLine = 192, kStationaryLine = 184;
constexpr double kStationaryBlastPuffDepth = -2000;

bool AlarmIs(Frame& f, int n, double count) { return Is(f.self(v_alarm, n).get(), count); }

void Throw(Frame& f, double dx, double dy) {
    f.call(f_instance_create_depth, f.self(v_x) + RValue(dx), f.self(v_y) + RValue(dy), kRemainsDepth,
           f.self(v_throwable_obj).get());
}

}  // namespace

// function ai_basic_ground_enemy(): walks at one pixel a step, turns at markers, falls, strikes
// a player it touches and dies to the player's weapons.
ZSC_SCRIPT(ai_basic_ground_enemy) {
    ZSC_LINE(1);
    KeepWalking(*this, self(v_is_attacking).get());
    ZSC_LINE(2);
    Gravity(*this);
    ZSC_LINE(3);
    Invulnerability(*this);
    ZSC_LINE(4);
    if (Exists(*this, asset::obj_player)) {
        ZSC_LINE(5);
        TurnMarker(*this);
        ZSC_LINE(6);
        Sword(*this);
        ZSC_LINE(7);
        Strike(*this);
        ZSC_LINE(8);
        StopAtPlayer(*this);
    }
    ZSC_LINE(9);
    BombNear(*this);
    ZSC_LINE(10);
    Blast(*this);
    ZSC_LINE(11);
    BeamNear(*this);
    ZSC_LINE(12);
    GloveNear(*this);
    ZSC_LINE(13);
    // A flying bomb that kills by contact is spent too: it explodes in its next step.
    BombContact(*this, false);
    BeamContact(*this);
    GloveContact(*this);
    ZSC_LINE(14);
    ShroudContact(*this);
}

// function ai_ground_enemy_throw(): the walker's behaviour with a throw every 240 steps at a
// player standing ahead within 192 pixels; the enemy stands while it throws.
ZSC_SCRIPT(ai_ground_enemy_throw) {
    ZSC_LINE(1);
    KeepWalking(*this, self(v_throwing).get());
    ZSC_LINE(2);
    Gravity(*this);
    ZSC_LINE(3);
    if (Exists(*this, asset::obj_player)) WatchLine(*this, kWalkingLine);
    ZSC_LINE(4);
    if (Is(self(v_throwing).get(), 1)) self(v_hspd) = 0.0;
    ZSC_LINE(5);
    if (self(v_alarm, 2) <= RValue(0.0) && Is(self(v_on_level).get(), 1)) self(v_alarm, 2) = kThrowPeriod;
    if (AlarmIs(*this, 2, kPoseStarts)) self(v_throwing) = true;
    if (AlarmIs(*this, 2, kThrowAt)) {
        if (Is(self(v_flipped).get(), 1))
            Throw(*this, 5, -2);
        else if (Is(self(v_flipped).get(), -1))
            Throw(*this, -5, -2);
    }
    if (AlarmIs(*this, 2, kPoseEnds)) self(v_throwing) = false;
    ZSC_LINE(6);
    if (Exists(*this, asset::obj_player)) {
        TurnMarker(*this);
        Invulnerability(*this);
        Sword(*this);
        Strike(*this);
        StopAtPlayer(*this);
    }
    ZSC_LINE(7);
    BombNear(*this);
    Blast(*this);
    BeamNear(*this);
    GloveNear(*this);
    ZSC_LINE(8);
    ShroudNear(*this);
    ZSC_LINE(9);
    BombContact(*this, true);
    BeamContact(*this);
    GloveContact(*this);
    ZSC_LINE(10);
    ShroudContact(*this);
}

// function ai_stationary_ground_enemy(): stands where it was placed and throws every 240 steps at
// a player ahead within 184 pixels; it deals no contact damage.
ZSC_SCRIPT(ai_stationary_ground_enemy) {
    ZSC_LINE(1);
    if (Exists(*this, asset::obj_player)) {
        WatchLineStanding(*this, kStationaryLine);
        ZSC_LINE(2);
        Sword(*this);
        ZSC_LINE(3);
        if (self(v_alarm, 1) <= RValue(0.0)) {
            if (Is(self(v_on_level).get(), 1))
                self(v_alarm, 1) = kThrowPeriod;
            else
                self(v_is_attacking) = false;
        }
        if (AlarmIs(*this, 1, kPoseStarts)) self(v_is_attacking) = true;
        // Both facings release the projectile left of the origin, level with it.
        if (AlarmIs(*this, 1, kThrowAt)) Throw(*this, -5, 0);
        if (AlarmIs(*this, 1, kPoseEnds)) self(v_is_attacking) = false;
    }
    ZSC_LINE(10);
    BombContact(*this, true);
    ZSC_LINE(11);
    // The blast's puff stands in front of everything.
    Blast(*this, kStationaryBlastPuffDepth);
    ZSC_LINE(12);
    BeamContact(*this);
    ZSC_LINE(13);
    GloveContact(*this);
    ZSC_LINE(14);
    ShroudContact(*this);
}

ZSC_GLOBAL_SCRIPT(__ai_basic_ground_enemy) {
    global(g_ai_basic_ground_enemy) = method(zsc_Script_ai_basic_ground_enemy, false);
}
ZSC_GLOBAL_SCRIPT(__ai_ground_enemy_throw) {
    global(g_ai_ground_enemy_throw) = method(zsc_Script_ai_ground_enemy_throw, false);
}
ZSC_GLOBAL_SCRIPT(__ai_stationary_ground_enemy) {
    global(g_ai_stationary_ground_enemy) = method(zsc_Script_ai_stationary_ground_enemy, false);
}
