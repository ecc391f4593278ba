// The stone heads of the Maldoviq palace: twins that glide along a path laid from where they are
// made, stand every 240 steps to spit one fire at the player, and have no health. The sword, the
// beam and the shroud glance off; a bomb, its blast or the glove breaks a head. The second head
// guards the key of the fifth palace map and is gone once that key is taken; the first drops ten
// rubies. In the fourth palace map only the brightest lantern shows them.
#include "game/boss_template.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;

namespace {

ZSC_DEFINE_VARIABLE(v_path_speed, "path_speed");

ZSC_DEFINE_FUNCTION(f_path_start, "path_start");

constexpr double kGlide = 2, kCycle = 240, kFireLeaves = 228, kPoseEnds = 225;
constexpr double kContinueFromEnd = 2;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }

void LanternTest(Frame& f) {
    if (f.global(v_room) == Obj(asset::maldoviq_palace_map4))
        f.self(v_image_alpha) = GlobalIs(f, g_lanterntype, RValue(3.0)) ? 1.0 : 0.0;
}

void StartGliding(Frame& f, int32_t path) { f.call(f_path_start, Obj(path), kGlide, kContinueFromEnd, false); }

// The puff and the drop where the head is, then it goes (a flying bomb set off between them).
void Break(Frame& f, bool fuse = false) {
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    Make(f, x, y, kPuffDepth, Obj(asset::obj_enemy_destroyed));
    Make(f, x, y, kPuffDepth, f.self(v_pickup).get());
    if (fuse) f.global(g_bomb_countdown) = 0.0;
    f.call(f_instance_destroy);
}

void StoneHeadStep(Frame& f) {
    f.self(v_path_speed) = SelfIs(f, v_is_attacking, RValue(true)) ? 0.0 : kGlide;
    const auto timer = [&] { return f.self(v_alarm, 1).get(); };
    if (timer() <= 0) f.self(v_alarm, 1) = kCycle;
    if (timer() == RValue(kFireLeaves))
        Make(f, f.self(v_x).get() + RValue(5.0), f.self(v_y).get() + RValue(2.0), kThrowDepth,
             Obj(asset::obj_stone_head_fire));
    if (timer() == RValue(kPoseEnds)) f.self(v_is_attacking) = false;
    // What meets the head, taken before a break can remove it: two weapons that break it in one
    // step leave two puffs and two drops, and a glance in that step still sparks.
    const bool bomb = BombNear(f), blast = BlastMeets(f), gloveNear = GloveNear(f);
    const bool gloveTouch = Meets(f, asset::obj_player_power_glove_attack);
    const bool shroud = ShroudMeets(f), sword = Meets(f, asset::obj_player_attack), beam = BeamMeets(f);
    if (bomb) Break(f, true);
    if (blast) Break(f);
    if (gloveNear) {
        HitSpark(f, asset::obj_player_power_glove_attack);
        Break(f);
    }
    if (gloveTouch) {
        HitSpark(f, asset::obj_player_power_glove_attack);
        Break(f);
    }
    if (shroud) Block(f, asset::obj_shroud_throwable);
    if (sword && GlobalIs(f, g_attack, RValue(true))) Block(f, asset::obj_player_attack);
    if (beam) Block(f, kBeam);
    LanternTest(f);
}

// Never mirrored.
void StoneHeadDraw(Frame& f) {
    const bool pose = SelfIs(f, v_is_attacking, RValue(true));
    const RValue sprite = Obj(pose ? asset::spr_stone_head_attack : asset::spr_stone_head);
    game::DrawSelfAs(f, sprite, f.self(v_image_index).get(), 1.0);
}

}  // namespace

ZSC_EVENT(obj_stone_head_a, Create, 0) {
    ZSC_LINE(1);
    self(v_is_attacking) = false;
    self(v_pickup) = Obj(asset::obj_rubie_10);
    self(v_alarm, 1) = 200.0;
    StartGliding(*this, asset::path_stone_head_a);
    LanternTest(*this);
}

// Its first timer is set to 0, which never fires: the first Step starts the cycle.
ZSC_EVENT(obj_stone_head_b, Create, 0) {
    ZSC_LINE(1);
    RemoveIfSet(*this, g_maldoviq_palace_map5_key);
    self(v_is_attacking) = false;
    self(v_pickup) = Obj(asset::obj_key_maldoviq_palace_map5);
    self(v_alarm, 1) = 0.0;
    StartGliding(*this, asset::path_stone_head_b);
    LanternTest(*this);
}

#define GAME_STONE_HEAD(object)         \
    ZSC_EVENT(object, Alarm, 1) {       \
        ZSC_LINE(1);                    \
        self(v_is_attacking) = true;    \
    }                                   \
    ZSC_EVENT(object, Step, 0) {        \
        ZSC_LINE(1);                    \
        StoneHeadStep(*this);           \
    }                                   \
    ZSC_EVENT(object, Draw, 0) {        \
        ZSC_LINE(1);                    \
        StoneHeadDraw(*this);           \
    }
GAME_STONE_HEAD(obj_stone_head_a)
GAME_STONE_HEAD(obj_stone_head_b)
#undef GAME_STONE_HEAD
