// The keys, the key trigger of the duke's chamber and the locked-door message. A key sets its
// flag when the player's collecting object touches it (the sword's hit box in the first
// presentation, the body in the reworked one) and never comes back once taken; the message box
// freezes the room until jump is pressed.
#include <cmath>

#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

// key object, its flag, steps before it can be taken (0: at once)
#define GAME_KEYS(X)                                                                                  \
    X(obj_key_ferrowyn_map5, ferrowyn_map5_key, 0) X(obj_key_ferrowyn_map12, ferrowyn_map12_key, 0)  \
    X(obj_key_ferrowyn_map13, ferrowyn_map13_key, 30)                                                 \
    X(obj_key_lumarec_lake_map5, lumarec_lake_map5_key, 0)                                            \
    X(obj_key_lumarec_lake_map9, lumarec_lake_map9_key, 30)                                           \
    X(obj_key_lumarec_lake_map10, lumarec_lake_map10_key, 0)                                          \
    X(obj_key_maldoviq_palace_map4, maldoviq_palace_map4_key, 30)                                     \
    X(obj_key_maldoviq_palace_map5, maldoviq_palace_map5_key, 30)                                     \
    X(obj_key_maldoviq_palace_map8, maldoviq_palace_map8_key, 30)                                     \
    X(obj_key_maldoviq_palace_map9, maldoviq_palace_map9_key, 30)                                     \
    X(obj_key_ostrevane_tower_map4, ostrevane_tower_map4_key, 0)                                      \
    X(obj_key_salvenor_map4, salvenor_map4_key, 0)                                                    \
    X(obj_key_tressomar_ship_map4, tressomar_ship_map4_key, 0)                                        \
    X(obj_key_tuvo_belko_map3, tuvo_belko_map3_key, 30)                                               \
    X(obj_key_virstenna_palace_map4, virstenna_palace_map4_key, 40)                                   \
    X(obj_key_virstenna_palace_map9, virstenna_palace_map9_key, 60)                                   \
    X(obj_key_virstenna_palace_map10, virstenna_palace_map10_key, 80)                                 \
    X(obj_key_virstenna_palace_map11, virstenna_palace_map11_key, 0)

namespace {

#define GAME_KEY_FLAG(object, flag, delay) ZSC_DEFINE_GLOBAL(g_##flag, #flag);
GAME_KEYS(GAME_KEY_FLAG)
#undef GAME_KEY_FLAG

ZSC_DEFINE_GLOBAL(g_txt_locked, "txt_locked");

constexpr double kKeySound = asset::snd_collect, kKeySoundPriority = 3;
constexpr double kSparkDepth = -205, kDropDepth = -200;
constexpr double kTriggerKeyX = 249, kTriggerKeyY = 67;
constexpr double kGrey = 8421504, kBlack = 0, kWhite = 16777215;
constexpr double kRussian = 6;

using game::Exists;
// Whether the global equals the value; a global never set equals nothing.
bool Is(const Frame& f, const VariableRecord& g, const RValue& value) {
    const RValue v = f.global(g).get();
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == value;
}
bool Meets(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), object));
}

void KeyCreate(Frame& f, const VariableRecord& flag, double delay) {
    if (Is(f, flag, RValue(true))) f.call(f_instance_destroy);
    if (delay > 0) f.self(v_spawn_timer) = delay;
}

void KeyStep(Frame& f, VariableRecord& flag, double delay) {
    const bool waiting = delay > 0 && f.self(v_spawn_timer) != RValue(0.0);
    if (!waiting && Exists(f, asset::obj_player)) {
        const int32_t collector = Is(f, g_quorvane, RValue(false)) ? asset::obj_player_attack : asset::obj_player_mask;
        if (Meets(f, collector)) {
            f.global(flag) = true;
            f.call(f_audio_play_sound, kKeySound, kKeySoundPriority, false);
            f.call(f_instance_destroy);
        }
    }
    if (delay > 0 && f.self(v_spawn_timer) != RValue(0.0)) f.self(v_spawn_timer) -= RValue(1.0);
}

}  // namespace

#define GAME_KEY_EVENTS(object, flag, delay)            \
    ZSC_EVENT(object, Create, 0) {                      \
        ZSC_LINE(1);                                    \
        KeyCreate(*this, g_##flag, delay);              \
    }                                                   \
    ZSC_EVENT(object, Step, 0) {                        \
        ZSC_LINE(1);                                    \
        KeyStep(*this, g_##flag, delay);                \
    }
GAME_KEYS(GAME_KEY_EVENTS)
#undef GAME_KEY_EVENTS

// Struck by the sword while its key is not taken: the key of the chamber appears, once.
ZSC_EVENT(prastevin_chamber_keytrigger, Step, 0) {
    ZSC_LINE(1);
    if (!Is(*this, g_virstenna_palace_map11_key, RValue(false)) || !Exists(*this, asset::obj_player_attack) ||
        !Meets(*this, asset::obj_player_attack))
        return;
    ZSC_LINE(3);
    if (Is(*this, g_attack, RValue(true))) {
        const RValue sword(static_cast<double>(asset::obj_player_attack));
        const RValue edge =
            Is(*this, g_flipped, RValue(-1.0)) ? dot(sword, v_bbox_left).get() : dot(sword, v_bbox_right).get();
        call(f_instance_create_depth, edge, self(v_y).get(), kSparkDepth, asset::obj_hurt);
    }
    ZSC_LINE(7);
    if (!Exists(*this, asset::obj_key_virstenna_palace_map11))
        call(f_instance_create_depth, kTriggerKeyX, kTriggerKeyY, kDropDepth, asset::obj_key_virstenna_palace_map11);
    call(f_audio_play_sound, kKeySound, kKeySoundPriority, false);
    call(f_instance_destroy);
}

// The message freezes everything but itself, the darkness of a dark room and the input (whose
// controller keeps the control flags running).
ZSC_EVENT(obj_locked_message, Create, 0) {
    ZSC_LINE(1);
    call(f_instance_deactivate_all, true);
    call(f_instance_activate_object, asset::obj_dark_room);
    call(f_instance_activate_object, asset::input_controller_object);
}

// Drawn in the room, relative to the view's corner; jump closes it after it is drawn.
ZSC_EVENT(obj_locked_message, Draw, 0) {
    ZSC_LINE(1);
    const RValue vx = global(g_view_center_x).get(), vy = global(g_view_center_y).get();
    const RValue left = vx + RValue(100.0), top = vy + RValue(80.0), right = vx + RValue(270.0),
                 bottom = vy + RValue(150.0);
    call(f_draw_rectangle_color, left, top, right, bottom, kGrey, kGrey, kGrey, kGrey, true);
    call(f_draw_rectangle_color, left, top, right, bottom, kBlack, kBlack, kBlack, kBlack, false);
    ZSC_LINE(4);
    call(f_draw_set_colour, kWhite);
    call(f_draw_set_halign, 0.0);
    if (Is(*this, g_lang, RValue(kRussian))) call(f_draw_set_valign, 1.0);
    // A font that is no number (none chosen yet) selects the default font.
    const RValue font = global(g_font).get();
    const uint32_t kind = font.Kind();
    const double number = kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 ? real(font) : -1.0;
    call(f_draw_set_font, std::isfinite(number) ? std::trunc(number) : -1.0);
    const double offset = Is(*this, g_lang, RValue(3.0)) ? 135 : Is(*this, g_lang, RValue(4.0)) ? 155 : 165;
    call(f_draw_text, vx + RValue(offset), vy + RValue(115.0),
         call(f_string_hash_to_newline, global(g_txt_locked).get()));
    ZSC_LINE(12);
    if (truth(global(g_key_jump))) {
        call(f_instance_activate_all);
        call(f_instance_destroy);
    }
}
