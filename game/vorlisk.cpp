// Vorlisk, the wizard: it moves back and forth at its creation height, pauses 120 of every 560
// steps and throws a fireball every 180 steps, pauses or not, facing the side it flies. The
// sword, the glove, a bomb in flight and a blast defeat it (puff, drop and its saved flag); the
// beam and the shroud are blocked. Once beaten it never returns.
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
constexpr double kFireballDepth = -210;

}  // namespace

ZSC_EVENT(obj_vorlisk, Create, 0) {
    ZSC_LINE(1);
    Inherit(*this);
    RemoveIfSet(*this, g_vorlisk_dead);
    ZSC_LINE(3);
    self(v_image_speed) = 0.05;
    self(v_alarm, 2) = kFirstThrow;
    self(v_reversed) = false;
    PacingValues(*this, 1.0, asset::par_collectable);
}

// Noctivel's Step in form, kept apart: Vorlisk throws through its pauses, faces by its attack
// sprite, blocks the beam and has a saved flag, each at its own lines.
ZSC_EVENT(obj_vorlisk, Step, 0) {
    ZSC_LINE(1);
    Direction(*this, true);
    PauseCycle(*this, kPause, kPauseCycle);
    ZSC_LINE(3);
    if (SelfIs(*this, v_sprite_index, RValue(static_cast<double>(asset::spr_vorlisk_pause)))) self(v_hspd) = 0.0;
    ZSC_LINE(4);
    const auto timer = [&] { return self(v_alarm, 2).get(); };
    if (timer() <= 0) self(v_alarm, 2) = kCycle;
    if (timer() == RValue(kPoseStart)) self(v_throwing) = true;
    if (timer() == RValue(kThrow))
        Make(*this, self(v_x).get(), self(v_y).get(), kFireballDepth,
             RValue(static_cast<double>(asset::obj_vorlisk_fireball)));
    ZSC_LINE(5);
    if (SelfIs(*this, v_sprite_index, RValue(static_cast<double>(asset::spr_vorlisk_attack))) &&
        Exists(*this, asset::obj_vorlisk_fireball))
        FaceProjectile(*this, asset::obj_vorlisk_fireball);
    if (timer() == RValue(kPoseEnd)) self(v_throwing) = false;
    ZSC_LINE(7);
    if (Exists(*this, asset::obj_player)) TurnAtMarkers(*this);
    ZSC_LINE(8);
    // The contacts are taken before a defeat removes it (a removed instance meets nothing).
    const bool sword = SwordHits(*this), bomb = BombNear(*this), blast = BlastMeets(*this);
    const bool beam = BeamMeets(*this), glove = GloveNear(*this), shroud = ShroudMeets(*this);
    if (sword) Defeat(*this, asset::obj_player_attack, false, &g_vorlisk_dead);
    if (bomb) Defeat(*this, -1, true, &g_vorlisk_dead);
    if (blast) Defeat(*this, -1, false, &g_vorlisk_dead);
    if (beam) Block(*this, kBeam);
    if (glove) Defeat(*this, asset::obj_player_power_glove_attack, false, &g_vorlisk_dead);
    if (shroud) Block(*this, asset::obj_shroud_throwable);
}

ZSC_EVENT(obj_vorlisk, Draw, 0) {
    ZSC_LINE(1);
    DrawSelf(*this);
    int32_t sprite = asset::spr_vorlisk_pause;
    if (SelfIs(*this, v_throwing, RValue(true)))
        sprite = asset::spr_vorlisk_attack;
    else if (SelfIs(*this, v_displayClock, RValue(0.0)))
        sprite = asset::spr_vorlisk_move;
    self(v_sprite_index) = static_cast<double>(sprite);
    if (SelfIs(*this, v_throwing, RValue(false))) FaceWalk(*this);
}

const SmallEvents<"obj_vorlisk"> vorliskSmallEvents;
const FlagAlarm<"obj_vorlisk", v_throwing> vorliskThrowAlarm;
