// Quelmancer's fire: it flies 4 pixels a step to the side on which the wizard sees the player,
// rising a pixel a step for 20 steps and then sinking. The ordinary shield does not stop it, and
// on the player's body it empties the health whatever the mode. Only the reflecting shield, held
// out by a player standing still, turns it back: it reverses, can no longer hurt the player and
// vanishes at the wizard (who takes the hit in its own Step). It also goes when it leaves the room.
#include "game/boss_template.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using namespace game::boss;
using game::Exists;

namespace {

constexpr double kSpeed = 4, kRise = 20, kEffectDepth = -200, kPriority = 3, kReflectingShield = 2;

RValue Obj(int32_t object) { return RValue(static_cast<double>(object)); }
bool True(const Frame& f, const VariableRecord& v) { return SelfIs(f, v, RValue(true)); }

void Flies(Frame& f, double direction) {
    f.self(v_hspeed) = direction * kSpeed;
    f.self(v_flipped) = direction;
}

void Effect(Frame& f, int32_t object) {
    Make(f, f.self(v_x).get(), f.self(v_y).get(), kEffectDepth, Obj(object));
}

// Turned back by the reflecting shield: the spark and the sound only the first time; the way
// and the rise or fall reverse in every step it still meets the shield, and the rise restarts.
void Reflect(Frame& f) {
    if (SelfIs(f, v_reversed, RValue(false))) {
        Effect(f, asset::obj_block_fx);
        f.call(f_audio_play_sound, kBlockSound, kPriority, false);
    }
    f.self(v_reversed) = true;
    if (SelfIs(f, v_hspeed, RValue(kSpeed)))
        Flies(f, -1);
    else if (SelfIs(f, v_hspeed, RValue(-kSpeed)))
        Flies(f, 1);
    if (True(f, v_fall)) {
        f.self(v_fall) = false;
        f.self(v_ascend) = true;
    } else {
        f.self(v_fall) = true;
        f.self(v_ascend) = false;
    }
    f.self(v_alarm, 0) = kRise;
}

}  // namespace

// Left wins when the wizard sees the player on both sides; with neither it flies right.
ZSC_EVENT(obj_quelmancer_fire, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.2;
    self(v_reversed) = false;
    self(v_ascend) = true;
    self(v_fall) = false;
    self(v_alarm, 0) = kRise;
    Flies(*this, 1);
    ZSC_LINE(5);
    if (Exists(*this, asset::obj_quelmancer)) {
        const RValue boss = Obj(asset::obj_quelmancer);
        if (Is(dot(boss, v_on_right).get(), RValue(true))) Flies(*this, 1);
        if (Is(dot(boss, v_on_left).get(), RValue(true))) Flies(*this, -1);
    }
}

ZSC_EVENT(obj_quelmancer_fire, Alarm, 0) {
    ZSC_LINE(1);
    self(v_ascend) = false;
    self(v_fall) = true;
}

ZSC_EVENT(obj_quelmancer_fire, Step, 0) {
    ZSC_LINE(1);
    if (True(*this, v_ascend)) self(v_vspeed) = -1.0;
    if (True(*this, v_fall)) self(v_vspeed) = 1.0;
    ZSC_LINE(3);
    if (Exists(*this, asset::obj_player)) {
        if (GlobalIs(*this, g_shieldtype, RValue(kReflectingShield)) && GlobalIs(*this, g_hspd, RValue(0.0)) &&
            Meets(*this, asset::obj_player_block_mask))
            Reflect(*this);
        // The reflection comes first: a fire on the shield and the body in one step is turned
        // back and kills no one.
        if (!Exists(*this, asset::obj_fade) && SelfIs(*this, v_reversed, RValue(false)) &&
            Meets(*this, asset::obj_player_mask)) {
            Effect(*this, asset::obj_hurt);
            if (global(g_health_amt) > RValue(0.0) && GlobalIs(*this, g_game_over, RValue(false))) {
                call(f_audio_play_sound, kHurtSound, kPriority, false);
                global(g_health_amt) = 0.0;
            }
            call(f_instance_destroy);
        }
    }
    ZSC_LINE(4);
    if (Exists(*this, asset::obj_quelmancer) && SelfIs(*this, v_reversed, RValue(true)) &&
        Meets(*this, asset::obj_quelmancer))
        call(f_instance_destroy);
}

ZSC_EVENT(obj_quelmancer_fire, Other, 0) {
    ZSC_LINE(1);
    call(f_instance_destroy);
}

ZSC_EVENT(obj_quelmancer_fire, Draw, 0) {
    ZSC_LINE(1);
    game::DrawSelfAs(*this, Obj(asset::spr_quelmancer_fire), self(v_image_index).get(), self(v_flipped).get());
}
