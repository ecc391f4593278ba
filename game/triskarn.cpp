// The three-headed dragon that guards the heat crystal. The room puts the fight together: the
// body, which stands, breathes at a player on its line to the left and takes damage until its
// health runs out; the free head, which flies and bites like a flyer; and the two shooting heads,
// which bob and spit sideways. The heads die to one hit each and the body never waits for them.
// Once the crystal has been collected the body is gone at creation.
#include "game/boss_template.h"
#include "game/flyer_moves.h"
#include "game/records.h"
#include "game/valued_events.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;
using game::Exists;

namespace {

ZSC_DEFINE_VARIABLE(v_up_alarm, "up_alarm");
ZSC_DEFINE_VARIABLE(v_down_alarm, "down_alarm");
ZSC_DEFINE_VARIABLE(v_attack_alarm, "attack_alarm");
ZSC_DEFINE_VARIABLE(v_attacking_alarm, "attacking_alarm");
ZSC_DEFINE_VARIABLE(v_can_attack_alarm, "can_attack_alarm");

constexpr double kHitWindow = 20, kBreathLine = 184, kBreathCycle = 240, kBreathLeaves = 228, kMouthCloses = 225;
constexpr double kCrystalDepth = -500, kHurtPriority = 1, kBitePriority = 3;
constexpr double kSight = 384, kSightDrop = 60;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }
RValue X(const Frame& f) { return f.self(v_x).get(); }
RValue Y(const Frame& f) { return f.self(v_y).get(); }

// ---- the body ---------------------------------------------------------------------------------

// An accepted hit: the hurt sound unless it plays, then the damage and the hit window while the
// health has not already gone below 0.
void TakeHit(Frame& f, double damage) {
    PlayUnlessPlaying(f, kHurtSound, kHurtPriority);
    if (f.self(v_boss_health) >= RValue(0.0)) {
        f.self(v_hit_clock) = kHitWindow;
        f.self(v_boss_health) -= RValue(damage);
    }
}
bool Open(const Frame& f) { return SelfIs(f, v_hit_clock, RValue(0.0)); }

// The breath line: the player's body box within 184 pixels to the left, level with the body.
void LevelTest(Frame& f) {
    if (!Exists(f, asset::obj_player)) return;
    const RValue x = X(f), y = Y(f);
    f.self(v_on_level) = truth(f.call(f_collision_line, x, y, x - RValue(kBreathLine), y,
                                      Obj(asset::obj_player_mask), false, true));
}

// The mouth opens when the cycle starts, the breath leaves 12 steps later and the mouth closes at
// 15; every test waits for a step on the line.
void BreathCycle(Frame& f) {
    if (!SelfIs(f, v_on_level, RValue(true))) return;
    const auto timer = [&] { return f.self(v_alarm, 1).get(); };
    if (timer() <= 0) {
        f.self(v_is_attacking) = true;
        f.self(v_alarm, 1) = kBreathCycle;
    }
    if (timer() == RValue(kBreathLeaves))
        Make(f, X(f), Y(f) + RValue(5.0), kThrowDepth, Obj(asset::obj_triskarn_breath));
    if (timer() == RValue(kMouthCloses)) f.self(v_is_attacking) = false;
}

// ---- the heads --------------------------------------------------------------------------------

// A head's death: the puff, its drop, a flying bomb set off when it was the bomb, and it goes.
// The later tests of the step still run.
void HeadDies(Frame& f, const RValue& drop, double puffDepth = kPuffDepth, bool fuse = false) {
    Make(f, X(f), Y(f), puffDepth, Obj(asset::obj_enemy_destroyed));
    Make(f, X(f), Y(f), kPuffDepth, drop);
    if (fuse) f.global(g_bomb_countdown) = 0.0;
    f.call(f_instance_destroy);
}

// The bite on the player's body: the pose, the hurt timer of a player standing off the ladders,
// the sound (started again even while it plays), the spark at the head's front and one point of
// health while the game goes on; the next bite 80 steps later.
void Bite(Frame& f) {
    f.self(v_is_attacking) = true;
    if (GlobalIs(f, g_on_ladder, RValue(false)) && GlobalIs(f, g_hspd, RValue(0.0)) &&
        GlobalIs(f, g_hurtClock, RValue(0.0)))
        f.global(g_hurtClock) = 20.0;
    f.self(v_alarm, 1) = 15.0;
    f.self(v_can_attack) = false;
    f.call(f_audio_play_sound, kHurtSound, kBitePriority, false);
    const RValue front = SelfIs(f, v_flipped, RValue(1.0)) ? f.self(v_bbox_right).get() : f.self(v_bbox_left).get();
    Make(f, front, Y(f), kSparkDepth, Obj(asset::obj_hurt));
    if (f.global(g_health_amt) > RValue(0.0) && GlobalIs(f, g_game_over, RValue(false)))
        f.global(g_health_amt) -= RValue(1.0);
    f.self(v_alarm, 0) = 80.0;
}

// The player's body box on one of the head's two sight lines, a flat cross below its origin.
bool InSight(const Frame& f) {
    const RValue x = X(f), y = Y(f), mask = Obj(asset::obj_player_mask);
    const RValue left = x - RValue(kSight), right = x + RValue(kSight), low = y + RValue(kSightDrop);
    return truth(f.call(f_collision_line, left, y, right, low, mask, false, true)) ||
           truth(f.call(f_collision_line, left, low, right, y, mask, false, true));
}

// A shooting head: its side and its breath.
struct Shooter {
    double flipped, dx;
    int32_t breath;
};
constexpr Shooter kShootLeft{.flipped = -1, .dx = -15, .breath = asset::obj_triskarn_head_breath_left};
constexpr Shooter kShootRight{.flipped = 1, .dx = 15, .breath = asset::obj_triskarn_head_breath_right};

void ShooterCreate(Frame& f, const Shooter& s) {
    f.self(v_image_speed) = 0.1;
    f.self(v_up_alarm) = 30.0;
    f.self(v_down_alarm) = 0.0;
    f.self(v_attack_alarm) = 30.0;
    f.self(v_attacking) = false;
    f.self(v_attacking_alarm) = 0.0;
    f.self(v_can_attack_alarm) = 0.0;
    f.self(v_flipped) = s.flipped;
    f.self(v_pickup) = Obj(asset::obj_rubie_1);
}

bool Zero(const Frame& f, const VariableRecord& v) { return SelfIs(f, v, RValue(0.0)); }
void CountDown(Frame& f, const VariableRecord& v) {
    if (!Zero(f, v)) f.self(v) -= RValue(1.0);
}

void ShooterStep(Frame& f, const Shooter& s) {
    // Bobbing 3 pixels a step, 30 steps each way; held during the breath pose.
    if (Zero(f, v_attacking_alarm)) {
        if (!Zero(f, v_up_alarm)) {
            f.self(v_up_alarm) -= RValue(1.0);
            f.self(v_vspeed) = -3.0;
        }
        if (!Zero(f, v_down_alarm)) {
            f.self(v_down_alarm) -= RValue(1.0);
            f.self(v_vspeed) = 3.0;
        }
    } else {
        f.self(v_vspeed) = 0.0;
    }
    CountDown(f, v_attack_alarm);
    CountDown(f, v_can_attack_alarm);
    if (Zero(f, v_attack_alarm)) f.self(v_attack_alarm) = 30.0;
    CountDown(f, v_attacking_alarm);
    // The breath: a fresh roll each step while the cooldown is 0.
    if (Zero(f, v_can_attack_alarm)) {
        if (f.self(v_attack_alarm) == f.call(f_irandom, 30.0)) {
            f.self(v_can_attack_alarm) = 30.0;
            f.self(v_attacking_alarm) = 10.0;
            Make(f, X(f) + RValue(s.dx), Y(f), kThrowDepth, Obj(s.breath));
        }
    } else {
        f.self(v_attacking) = false;
    }
    if (Zero(f, v_up_alarm) && SelfIs(f, v_vspeed, RValue(-3.0))) f.self(v_down_alarm) = 30.0;
    if (Zero(f, v_down_alarm) && SelfIs(f, v_vspeed, RValue(3.0))) f.self(v_up_alarm) = 30.0;

    // The weapons, each by nearness and then by touch; what meets is taken before a death can
    // remove the head, so a weapon on both tests leaves two puffs and two drops.
    const bool sword = SwordHits(f), bombNear = BombNear(f), blast = BlastMeets(f), beamNear = BeamNear(f);
    const bool gloveNear = GloveNear(f);
    const bool bombTouch = Exists(f, asset::obj_item_bomb) && Meets(f, asset::obj_item_bomb) &&
                           Is(f.dot(Obj(asset::obj_item_bomb), v_grounded).get(), RValue(false));
    const bool beamTouch = BeamMeets(f), gloveTouch = Meets(f, asset::obj_player_power_glove_attack);
    const bool shroud = ShroudMeets(f);
    const RValue drop = f.self(v_pickup).get();
    if (sword) {
        HitSpark(f, asset::obj_player_attack);
        HeadDies(f, drop);
    }
    if (bombNear) HeadDies(f, drop, kPuffDepth, true);
    if (blast) HeadDies(f, drop);
    if (beamNear) HeadDies(f, drop);
    if (gloveNear) {
        HitSpark(f, asset::obj_player_power_glove_attack);
        HeadDies(f, drop);
    }
    if (bombTouch) HeadDies(f, drop, kPuffDepth, true);
    if (blast) HeadDies(f, drop, -2000);
    if (beamTouch) HeadDies(f, drop);
    if (gloveTouch) {
        HitSpark(f, asset::obj_player_power_glove_attack);
        HeadDies(f, drop);
    }
    if (shroud) Block(f, asset::obj_shroud_throwable);
}

// Both sides look alike.
void ShooterDraw(Frame& f, const Shooter&) {
    DrawSelf(f);
    f.self(v_sprite_index) =
        Obj(Zero(f, v_attacking_alarm) ? asset::spr_triskarn_head : asset::spr_triskarn_head_attack);
}

}  // namespace

// ---- the body ---------------------------------------------------------------------------------

ZSC_EVENT(obj_triskarn, Create, 0) {
    ZSC_LINE(1);
    Inherit(*this);
    RemoveIfSet(*this, g_item_unlocked_heat_crystal);
    ZSC_LINE(3);
    self(v_image_speed) = 0.05;
    self(v_hit_clock) = 0.0;
    self(v_boss_health) = 10.0;
    self(v_hspd) = 0.0;
    self(v_vspd) = 0.0;
    self(v_can_attack) = true;
    self(v_is_attacking) = false;
    self(v_flipped) = 1.0;
    self(v_on_level) = false;
    self(v_S_GRAVITY) = 0.3;
    self(v_S_MAX_V) = 4.0;
}

// Unlike the other bosses, its alarm opens the mouth.
ZSC_EVENT(obj_triskarn, Alarm, 1) {
    ZSC_LINE(1);
    self(v_is_attacking) = true;
}

ZSC_EVENT(obj_triskarn, Step, 0) {
    ZSC_LINE(1);
    Fall(*this);
    if (!SelfIs(*this, v_hit_clock, RValue(0.0))) self(v_hit_clock) -= RValue(1.0);
    // What meets the body, taken where it stands before its death can remove it: the weapon tests
    // after the death still run in that step.
    const bool sword = SwordHits(*this), bomb = BombTouches(*this), blast = BlastMeets(*this);
    const bool beam = BeamMeets(*this), glove = Meets(*this, asset::obj_player_power_glove_attack);
    const bool shroud = ShroudMeets(*this);
    ZSC_LINE(3);
    bool alive = true;
    if (self(v_boss_health) <= 0) {
        Make(*this, X(*this), Y(*this), kThrowDepth, Obj(asset::obj_triskarn_breath));
        Make(*this, X(*this), Y(*this), kCrystalDepth, Obj(asset::obj_heat_crystal));
        call(f_instance_destroy);
        alive = false;
    }
    ZSC_LINE(4);
    if (alive) {
        LevelTest(*this);
        if (Open(*this) && sword) {
            HitSpark(*this, asset::obj_player_attack);
            TakeHit(*this, 1);
        }
        BreathCycle(*this);
    }
    ZSC_LINE(5);
    if (Open(*this) && bomb) {
        PlayUnlessPlaying(*this, kHurtSound, kHurtPriority);
        global(g_bomb_countdown) = 0.0;
        if (self(v_boss_health) >= RValue(0.0)) {
            self(v_hit_clock) = kHitWindow;
            self(v_boss_health) -= RValue(5.0);
        }
    }
    if (Open(*this) && blast) TakeHit(*this, 1);
    if (Open(*this) && beam) TakeHit(*this, 1);
    if (Open(*this) && glove) {
        HitSpark(*this, asset::obj_player_power_glove_attack);
        TakeHit(*this, 10);
    }
    ZSC_LINE(9);
    if (shroud) Block(*this, asset::obj_shroud_throwable);
}

ZSC_EVENT(obj_triskarn, Draw, 0) {
    ZSC_LINE(1);
    const int32_t sprite =
        SelfIs(*this, v_is_attacking, RValue(true)) ? asset::spr_triskarn_attack : asset::spr_triskarn;
    game::DrawSelfAs(*this, Obj(sprite), self(v_image_index).get(), self(v_flipped).get());
}

// ---- the free head ----------------------------------------------------------------------------

ZSC_EVENT(obj_triskarn_head_l, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.1;
    self(v_flipped) = -1.0;
    self(v_descending) = false;
    self(v_ascending) = true;
    self(v_attacking) = false;
    self(v_line_sight) = false;
    self(v_can_attack) = true;
    self(v_is_attacking) = false;
    self(v_can_flip) = false;
}

ZSC_EVENT(obj_triskarn_head_l, Step, 0) {
    ZSC_LINE(1);
    self(v_image_xscale) = self(v_flipped).get();
    game::flyer::Cruise(*this);
    // What meets the head, taken before a death can remove it.
    const bool player = Exists(*this, asset::obj_player);
    const bool sword = player && Meets(*this, asset::obj_player_attack) && GlobalIs(*this, g_attack, RValue(true));
    const bool bomb = BombTouches(*this), blast = Meets(*this, asset::obj_bomb_radius), beam = BeamMeets(*this);
    const bool glove = Meets(*this, asset::obj_player_power_glove_attack);
    const RValue drop = Obj(asset::obj_rubie_5);
    ZSC_LINE(3);
    if (player) {
        self(v_line_sight) = InSight(*this);
        game::flyer::Chase(*this);
        if (!Exists(*this, asset::obj_fade) && SelfIs(*this, v_can_attack, RValue(true)) &&
            Meets(*this, asset::obj_player_mask))
            Bite(*this);
        if (sword) {
            HitSpark(*this, asset::obj_player_attack);
            HeadDies(*this, drop);
        }
    }
    ZSC_LINE(4);
    self(v_sprite_index) =
        Obj(SelfIs(*this, v_is_attacking, RValue(true)) ? asset::spr_triskarn_head_attack : asset::spr_triskarn_head);
    // The bomb is left to its own fuse.
    if (bomb) HeadDies(*this, drop);
    if (blast) HeadDies(*this, drop);
    if (beam) HeadDies(*this, drop);
    if (glove) {
        HitSpark(*this, asset::obj_player_power_glove_attack);
        HeadDies(*this, drop);
    }
}

const game::flyer::FlyerTimers<"obj_triskarn_head_l"> freeHeadTimers;

// ---- the shooting heads -----------------------------------------------------------------------

namespace {

const game::ValuedEvents<"obj_triskarn_head_shoot_l", kShootLeft, ShooterCreate, ShooterStep, ShooterDraw> shootLeft;
const game::ValuedEvents<"obj_triskarn_head_shoot_r", kShootRight, ShooterCreate, ShooterStep, ShooterDraw> shootRight;

}  // namespace
