// Druvane, the shape-shifter of the shrine: it walks one pixel a step, turning at markers and
// walls, stops every 100 steps to throw a fire at the player, and 400 steps after it appears and
// then every 800 it transforms: a change of 120 steps, a held form of 120 and a change back of
// 120, standing all the while. Only its common held form can be hurt, and one hit defeats it;
// every other form blocks the sword, the beam, the blast and a flying bomb (which goes off), the
// glove does nothing then, and the shroud is always blocked. Every step it leaves its position in
// the globals where the game controller lays the wand once it has fallen.
#include "game/boss_template.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;
using game::Exists;

namespace {

ZSC_DEFINE_VARIABLE(v_transformClock, "transformClock");
ZSC_DEFINE_VARIABLE(v_transform, "transform");
ZSC_DEFINE_VARIABLE(v_transformed, "transformed");

constexpr double kChange = 120, kTransformation = 240, kFirstTransformation = 400, kCycle = 800;
constexpr double kThrowCycle = 100, kThrow = 90, kPoseEnd = 85, kHeldThrowTimer = 180, kFirstThrow = 240;
constexpr double kHitWindow = 20, kHurtPriority = 1;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }
bool Zero(const Frame& f, const VariableRecord& v) { return SelfIs(f, v, RValue(0.0)); }
bool Showing(const Frame& f, int32_t sprite) { return SelfIs(f, v_sprite_index, Obj(sprite)); }

// A damaging hit of n: the hit window and the damage unless the health is already below 0.
void Takes(Frame& f, double n) {
    if (f.self(v_boss_health) >= RValue(0.0)) {
        f.self(v_hit_clock) = kHitWindow;
        f.self(v_boss_health) -= RValue(n);
    }
}
void Hurt(Frame& f) { PlayUnlessPlaying(f, kHurtSound, kHurtPriority); }

// The countdowns of a change and of a whole transformation: each holds on a marker, and while
// either runs no throw is posed and the throw timer waits at 180.
void CountDownOne(Frame& f, const VariableRecord& clock) {
    if (!truth(f.self(clock))) return;
    f.self(clock) -= RValue(1.0);
    f.self(v_throwing) = false;
    f.self(v_alarm, 2) = kHeldThrowTimer;
}

}  // namespace

ZSC_EVENT(obj_druvane, Create, 0) {
    ZSC_LINE(1);
    Inherit(*this);
    RemoveIfSet(*this, g_druvane_dead);
    ZSC_LINE(3);
    global(g_druvane_x) = 0.0;
    global(g_druvane_y) = 0.0;
    self(v_hit_clock) = 0.0;
    self(v_boss_health) = 1.0;
    self(v_transformClock) = 0.0;
    self(v_alarm, 2) = kFirstThrow;
    self(v_displayClock) = 0.0;
    self(v_canDisplay) = kFirstTransformation;
    self(v_can_count) = false;
    self(v_transform) = 0.0;
    self(v_transformed) = false;
    CommonValues(*this, 1.0);
}

ZSC_EVENT(obj_druvane, Step, 0) {
    ZSC_LINE(1);
    if (Zero(*this, v_transformClock) && Zero(*this, v_displayClock) && SelfIs(*this, v_throwing, RValue(false)))
        Direction(*this, false);
    global(g_druvane_x) = self(v_x).get();
    global(g_druvane_y) = self(v_y).get();
    if (!Zero(*this, v_hit_clock)) self(v_hit_clock) -= RValue(1.0);
    // What meets it, taken where it stands before a defeat can remove it.
    const bool sword = SwordHits(*this), beam = BeamMeets(*this), blast = BlastMeets(*this);
    const bool bomb = BombTouches(*this), glove = Meets(*this, asset::obj_player_power_glove_attack);
    const bool shroud = ShroudMeets(*this);
    ZSC_LINE(4);
    // The defeat waits while any death puff is left, its own or another enemy's.
    if (self(v_boss_health) <= 0 && !Exists(*this, asset::obj_enemy_destroyed)) {
        Make(*this, self(v_x).get(), self(v_y).get(), kPuffDepth, Obj(asset::obj_enemy_destroyed));
        global(g_druvane_dead) = true;
        call(f_instance_destroy);
    }
    ZSC_LINE(5);
    if (SelfIs(*this, v_can_count, RValue(true)) && Zero(*this, v_displayClock)) {
        self(v_can_count) = false;
        self(v_displayClock) = kChange;
        self(v_transformClock) = kTransformation;
        self(v_transform) = call(f_irandom, 15.0);
        self(v_canDisplay) = kCycle;
    }
    if (SelfIs(*this, v_transformed, RValue(true)) && Zero(*this, v_transformClock) && Zero(*this, v_displayClock)) {
        self(v_displayClock) = kChange;
        self(v_transformed) = false;
    }
    ZSC_LINE(7);
    if (!Meets(*this, asset::obj_turn_marker)) {
        CountDownOne(*this, v_displayClock);
        CountDownOne(*this, v_transformClock);
    }
    if (truth(self(v_canDisplay))) self(v_canDisplay) -= RValue(1.0);
    if (Zero(*this, v_canDisplay)) self(v_can_count) = true;
    ZSC_LINE(9);
    for (int32_t still : {asset::spr_druvane_change, asset::spr_druvane_shift, asset::spr_druvane_transformed_alt,
                          asset::spr_druvane_transformed})
        if (Showing(*this, still)) self(v_hspd) = 0.0;
    if (SelfIs(*this, v_throwing, RValue(true))) self(v_hspd) = 0.0;
    ZSC_LINE(10);
    if (Zero(*this, v_transformClock)) {
        const auto timer = [&] { return self(v_alarm, 2).get(); };
        if (timer() <= 0) self(v_alarm, 2) = kThrowCycle;
        if (timer() == RValue(kThrow)) {
            self(v_throwing) = true;
            Make(*this, self(v_x).get(), self(v_y).get() - RValue(8.0), kThrowDepth, Obj(asset::obj_druvane_fire));
        }
        if (Showing(*this, asset::spr_druvane_throw) && Exists(*this, asset::obj_druvane_fire))
            FaceProjectile(*this, asset::obj_druvane_fire);
        if (timer() <= static_cast<int>(kPoseEnd)) self(v_throwing) = false;
    }
    ZSC_LINE(11);
    if (Exists(*this, asset::obj_player)) TurnAtMarkers(*this);
    ZSC_LINE(12);
    if (!Showing(*this, asset::spr_druvane_transformed)) {
        if (sword) Block(*this, asset::obj_player_attack);
        if (beam) Block(*this, kBeam);
        if (blast) Block(*this, asset::obj_bomb_radius);
        if (bomb) {
            Block(*this, asset::obj_item_bomb);
            global(g_bomb_countdown) = 0.0;
        }
    }
    ZSC_LINE(13);
    if (Showing(*this, asset::spr_druvane_transformed)) {
        if (Zero(*this, v_hit_clock) && sword) {
            HitSpark(*this, asset::obj_player_attack);
            Hurt(*this);
            Takes(*this, 1);
        }
        if (Zero(*this, v_hit_clock) && bomb) {
            Hurt(*this);
            global(g_bomb_countdown) = 0.0;
            Takes(*this, 3);
        }
        if (Zero(*this, v_hit_clock) && blast) {
            Hurt(*this);
            Takes(*this, 1);
        }
        if (Zero(*this, v_hit_clock) && beam) {
            Hurt(*this);
            Takes(*this, 1);
        }
        if (Zero(*this, v_hit_clock) && glove) {
            HitSpark(*this, asset::obj_player_power_glove_attack);
            Hurt(*this);
            Takes(*this, 3);
        }
    }
    ZSC_LINE(14);
    if (shroud) Block(*this, asset::obj_shroud_throwable);
}

// The sprite for the next frame: the throw; else the shift and the change of a transformation
// (the shift at both ends); the held form once the change is done; else walking.
ZSC_EVENT(obj_druvane, Draw, 0) {
    ZSC_LINE(1);
    DrawSelf(*this);
    ZSC_LINE(2);
    if (SelfIs(*this, v_throwing, RValue(true))) {
        self(v_sprite_index) = Obj(asset::spr_druvane_throw);
    } else {
        const RValue change = self(v_displayClock).get();
        if (truth(self(v_transformClock))) {
            if (change > RValue(100.0)) self(v_sprite_index) = Obj(asset::spr_druvane_shift);
            if (change < RValue(100.0)) self(v_sprite_index) = Obj(asset::spr_druvane_change);
        } else {
            if (change > RValue(20.0)) self(v_sprite_index) = Obj(asset::spr_druvane_change);
            if (change < RValue(20.0) && change != RValue(0.0)) self(v_sprite_index) = Obj(asset::spr_druvane_shift);
        }
        if (Zero(*this, v_displayClock)) {
            if (!Zero(*this, v_transformClock)) {
                self(v_sprite_index) = Obj(SelfIs(*this, v_transform, RValue(1.0)) ? asset::spr_druvane_transformed_alt
                                                                                   : asset::spr_druvane_transformed);
                self(v_transformed) = true;
            } else {
                self(v_sprite_index) = Obj(asset::spr_druvane_walk);
            }
        }
    }
    ZSC_LINE(3);
    FaceWalk(*this);
}

const SmallEvents<"obj_druvane"> druvaneSmallEvents;
const FlagAlarm<"obj_druvane", v_throwing> druvaneThrowAlarm;
