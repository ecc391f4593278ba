// The player's attacks as objects: the sword's hit box, one a step while a swing lasts; the beam
// of the two strongest swords; the power glove's punch. They decide only their own life,
// movement and look: what they hit, the things hit decide by testing contact with them.
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

// Blocks without code of their own that stop the beam, tested by number, in the beam's order
// after the ice enemies' and fire enemies' parents.
constexpr int32_t kBlockA = 483, kBlockB = 487;
constexpr double kBeamSpeed = 4;
constexpr double kSparkDepth = -203;
// The glove's punch pictures of the first two characters (the third shows none).
constexpr int32_t kGlovePunch[] = {343, 280};

const RValue& Player() {
    static const RValue player(static_cast<double>(asset::obj_player));
    return player;
}

bool Meets(Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), object));
}

void PlayOnce(Frame& f, int32_t sound) {
    if (!truth(f.call(f_audio_is_playing, sound))) f.call(f_audio_play_sound, sound, 1.0, false);
}

void Spark(Frame& f, int32_t object) {
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kSparkDepth, object);
}

// The beam ends on a wall or blocking thing with a block spark and the block sound.
void Blocked(Frame& f, bool soundFirst) {
    if (soundFirst) PlayOnce(f, asset::snd_block);
    Spark(f, asset::obj_block_fx);
    if (!soundFirst) PlayOnce(f, asset::snd_block);
    f.call(f_instance_destroy);
}

// The facing reaches a box only in its Draw: a box is unmirrored until its first one.
void FaceLikePlayer(Frame& f) {
    if (f.global(g_flipped) == RValue(1.0)) f.self(v_image_xscale) = 1.0;
    if (f.global(g_flipped) == RValue(-1.0)) f.self(v_image_xscale) = -1.0;
}

}  // namespace

// The sword boxes all go in the first Step after the swing, or without a player.
ZSC_EVENT(obj_player_attack, Step, 0) {
    ZSC_LINE(1);
    if (truth(call(f_instance_exists, Player())) && !truth(global(g_attack))) call(f_instance_destroy);
    ZSC_LINE(2);
    if (!truth(call(f_instance_exists, Player()))) call(f_instance_destroy);
}

// Draws nothing: the swing shows in the player's pose.
ZSC_EVENT(obj_player_attack, Draw, 0) {
    ZSC_LINE(1);
    FaceLikePlayer(*this);
}

// Level, 4 pixels a step in the player's facing; a facing other than left or right leaves it
// standing, facing right.
ZSC_EVENT(obj_magic_sword_hurt, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.2;
    self(v_flipped) = 1.0;
    if (global(g_flipped) == RValue(1.0)) {
        self(v_hspeed) = kBeamSpeed;
        self(v_flipped) = 1.0;
    }
    if (global(g_flipped) == RValue(-1.0)) {
        self(v_hspeed) = -kBeamSpeed;
        self(v_flipped) = -1.0;
    }
}

// The first thing met ends the beam: once destroyed it meets nothing, so the later tests of the
// chain find nothing and a beam leaves at most one spark and one sound.
ZSC_EVENT(obj_magic_sword_hurt, Step, 0) {
    ZSC_LINE(1);
    if (Meets(*this, asset::obj_enemy_destroyed)) call(f_instance_destroy);
    ZSC_LINE(2);
    if (Meets(*this, asset::par_enemy)) {
        Spark(*this, asset::obj_hurt);
        PlayOnce(*this, asset::snd_hit);
        call(f_instance_destroy);
    }
    ZSC_LINE(10);
    if (Meets(*this, asset::par_ice_enemy)) Blocked(*this, false);
    if (Meets(*this, asset::par_fire_enemy)) Blocked(*this, true);
    ZSC_LINE(20);
    if (Meets(*this, asset::obj_hurt)) call(f_instance_destroy);
    ZSC_LINE(30);
    for (int32_t block : {kBlockA, kBlockB, asset::obj_solid, asset::par_npc})
        if (Meets(*this, block)) Blocked(*this, true);
    ZSC_LINE(40);
    if (Meets(*this, asset::obj_block_fx)) call(f_instance_destroy);
}

ZSC_EVENT(obj_magic_sword_hurt, Other, 40) {
    ZSC_LINE(1);
    call(f_instance_destroy);
}

ZSC_EVENT(obj_magic_sword_hurt, Draw, 0) {
    ZSC_LINE(1);
    game::DrawSelfAs(*this, static_cast<double>(asset::spr_sword_beam), self(v_image_index).get(),
                     self(v_flipped).get());
}

// The glove's punch lives only while the player's own `attack` holds.
ZSC_EVENT(obj_player_power_glove_attack, Step, 0) {
    ZSC_LINE(1);
    if (truth(call(f_instance_exists, Player())) && !truth(dot(Player(), v_attack))) call(f_instance_destroy);
    ZSC_LINE(2);
    if (!truth(call(f_instance_exists, Player()))) call(f_instance_destroy);
}

// The facing mirrors the box only: the punch picture is drawn unmirrored.
ZSC_EVENT(obj_player_power_glove_attack, Draw, 0) {
    ZSC_LINE(1);
    FaceLikePlayer(*this);
    for (int32_t c = 0; c < 2; ++c)
        if (global(g_character) == RValue(static_cast<double>(c)))
            call(f_draw_sprite, static_cast<double>(kGlovePunch[c]), 1.0, self(v_x).get(), self(v_y).get());
}
