// Noctivel, the flying boss that guards a key: it flies back and forth at its creation height,
// pauses 120 of every 560 steps, and every 180 steps (outside a pause) stops to throw a ray at
// the player, facing the side the ray flies. One hit of any killing weapon leaves a puff and ten
// rubies; the shroud is blocked. Once the key of its map is taken it is gone at creation.
#include "game/boss_template.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;
using game::Exists;

namespace {

constexpr double kFirstThrow = 300, kCycle = 180, kPoseStart = 175, kThrow = 165, kPoseEnd = 160;
constexpr double kPause = 120, kPauseCycle = 560;

}  // namespace

ZSC_EVENT(obj_noctivel, Create, 0) {
    ZSC_LINE(1);
    Inherit(*this);
    self(v_image_speed) = 0.05;
    RemoveIfSet(*this, g_salvenor_map4_key);
    ZSC_LINE(4);
    self(v_alarm, 2) = kFirstThrow;
    PacingValues(*this, 1.0, asset::obj_rubie_10);
}

ZSC_EVENT(obj_noctivel, Step, 0) {
    ZSC_LINE(1);
    Direction(*this, true);
    PauseCycle(*this, kPause, kPauseCycle);
    ZSC_LINE(5);
    if (SelfIs(*this, v_sprite_index, RValue(static_cast<double>(asset::spr_noctivel_hover)))) self(v_hspd) = 0.0;
    if (SelfIs(*this, v_throwing, RValue(true))) self(v_hspd) = 0.0;
    ZSC_LINE(7);
    const auto timer = [&] { return self(v_alarm, 2).get(); };
    if (timer() <= 0) self(v_alarm, 2) = kCycle;
    if (SelfIs(*this, v_displayClock, RValue(0.0))) {
        if (timer() == RValue(kPoseStart)) self(v_throwing) = true;
        if (timer() == RValue(kThrow))
            Make(*this, self(v_x).get(), self(v_y).get(), kThrowDepth,
                 RValue(static_cast<double>(asset::obj_noctivel_ray)));
    }
    ZSC_LINE(9);
    if (SelfIs(*this, v_throwing, RValue(true)) && Exists(*this, asset::obj_noctivel_ray))
        FaceProjectile(*this, asset::obj_noctivel_ray);
    if (timer() == RValue(kPoseEnd)) self(v_throwing) = false;
    ZSC_LINE(11);
    if (Exists(*this, asset::obj_player)) TurnAtMarkers(*this);
    ZSC_LINE(12);
    // The contacts are taken before a defeat removes it (a removed instance meets nothing).
    const bool sword = SwordHits(*this), bomb = BombNear(*this), blast = BlastMeets(*this);
    const bool beam = BeamNear(*this), glove = GloveNear(*this), shroud = ShroudMeets(*this);
    if (sword) Defeat(*this, asset::obj_player_attack, false, nullptr);
    if (bomb) Defeat(*this, -1, true, nullptr);
    if (blast) Defeat(*this, -1, false, nullptr);
    if (beam) Defeat(*this, -1, false, nullptr);
    if (glove) Defeat(*this, asset::obj_player_power_glove_attack, false, nullptr);
    ZSC_LINE(13);
    if (shroud) Block(*this, asset::obj_shroud_throwable);
}

ZSC_EVENT(obj_noctivel, Draw, 0) {
    ZSC_LINE(1);
    DrawSelf(*this);
    int32_t sprite = asset::spr_noctivel_fly;
    if (SelfIs(*this, v_throwing, RValue(true)))
        sprite = asset::spr_noctivel_attack;
    else if (truth(self(v_displayClock)))
        sprite = asset::spr_noctivel_hover;
    self(v_sprite_index) = static_cast<double>(sprite);
    FaceWalk(*this);
}

const SmallEvents<"obj_noctivel"> noctivelSmallEvents;
const FlagAlarm<"obj_noctivel", v_throwing> noctivelThrowAlarm;
