// The continue screen: a box over the frozen room with the prompt, the defeated character and a
// countdown from 5 to 0, each digit covered by a black square fading in (obj_goclock). Jump
// restarts the room where the player entered it; the end of the countdown, or a defeat with no
// continue left, returns to the world map. Its timing lives in its Draw, so it counts drawn frames.
#include <cmath>

#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_countdown, "countdown");
ZSC_DEFINE_VARIABLE(v_goClock, "goClock");
ZSC_DEFINE_VARIABLE(v_clock, "clock");

ZSC_DEFINE_GLOBAL(g_txt_game_over, "txt_game_over");

constexpr double kWhite = 16777215, kBlack = 0, kGrey = 8421504;
constexpr double kCountdownFrames = 360, kDigitFrames = 60;
constexpr double kClockDepth = -2000, kFadeDepth = -100;
constexpr double kChoiceWait = 10;  // steps from the last press of jump to the restart
constexpr double kContinueSound = asset::snd_swing;

// The character's pictures: while waiting, after the choice, and the one drawn in the frame of
// the choice.
struct Pictures {
    double waiting, chosen, choice;
};
constexpr Pictures kPictures[] = {
    {.waiting = asset::spr_player_stand_563, .chosen = asset::spr_player_swing_519, .choice = asset::spr_defeated_479},
    {.waiting = asset::spr_player_stand_295, .chosen = asset::spr_player_swing_299, .choice = asset::spr_defeated_279},
    {.waiting = asset::spr_player_stand_537, .chosen = asset::spr_defeated_463, .choice = asset::spr_defeated_463},
};

const Pictures* CharacterPictures(const Frame& f) {
    const RValue character = f.global(g_character).get();
    if (character.Kind() == KIND_UNSET || character.Kind() == KIND_UNDEFINED) return nullptr;
    for (int c = 0; c < 3; ++c)
        if (character == RValue(static_cast<double>(c))) return &kPictures[c];
    return nullptr;  // a character the game never stores: no picture changes
}

RValue At(const Frame& f, double dx, const VariableRecord& centre) {
    return f.global(centre) + RValue(dx);
}

void DestroySelf(Frame& f) {
    f.call(f_instance_destroy);
}

void Fade(Frame& f) {
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kFadeDepth,
           static_cast<double>(asset::obj_fade));
}

// Back to the world map, at the node of the last area, with health and continues restored.
void ReturnToMap(Frame& f) {
    Fade(f);
    f.global(g_room_destination) = static_cast<double>(asset::main_menu);
    f.global(g_cursor_spawn_x) = f.global(g_last_area_x).get();
    f.global(g_cursor_spawn_y) = f.global(g_last_area_y).get();
    f.global(g_game_over) = false;
    f.global(g_health_amt) = f.global(g_max_health).get();
    f.global(g_continues) = 3.0;
    f.global(g_ishtavel_trap_active) = true;
    f.global(g_scripted_cs_trigger) = false;
}

bool NoContinueLeft(const Frame& f) {
    const RValue quorvane = f.global(g_quorvane).get();
    const bool off = quorvane.Kind() == KIND_UNSET || quorvane.Kind() == KIND_UNDEFINED || quorvane == RValue(false);
    return off && f.global(g_continues) == RValue(0.0);
}

}  // namespace

ZSC_EVENT(obj_game_over, Create, 0) {
    ZSC_LINE(1);
    // The room stands still behind the screen; the controller keeps its rules, a dark room stays
    // dark and the input keeps the verbs current.
    call(f_instance_deactivate_all, true);
    call(f_instance_activate_object, static_cast<double>(asset::obj_controller));
    call(f_instance_activate_object, static_cast<double>(asset::obj_dark_room));
    call(f_instance_activate_object, static_cast<double>(asset::input_controller_object));
    global(g_shop_cs_played) = false;
    self(v_countdown) = 5.0;
    self(v_attack) = false;
    self(v_goClock) = kCountdownFrames;
}

// Ten steps after the last press of jump: the current room again, from where it was entered.
ZSC_EVENT(obj_game_over, Alarm, 0) {
    ZSC_LINE(1);
    Fade(*this);
    global(g_game_over) = false;
    global(g_health_amt) = global(g_max_health).get();
    DestroySelf(*this);
}

// Destroying the screen does not end its Draw: the rest of the frame is still drawn.
ZSC_EVENT(obj_game_over, Draw, 0) {
    ZSC_LINE(1);
    if (truth(call(f_instance_exists, static_cast<double>(asset::obj_fade)))) DestroySelf(*this);
    if (NoContinueLeft(*this)) {
        // Nothing of the screen is seen: the alpha stays 0 for the rest of this Draw.
        call(f_draw_set_alpha, 0.0);
        ReturnToMap(*this);
        DestroySelf(*this);
    }
    ZSC_LINE(10);
    const Pictures* pictures = CharacterPictures(*this);
    if (pictures) self(v_sprite_index) = truth(self(v_attack)) ? pictures->chosen : pictures->waiting;

    for (int digit = 5; digit >= 0; --digit)
        if (self(v_goClock) == RValue(kCountdownFrames - kDigitFrames * (5 - digit))) {
            self(v_countdown) = static_cast<double>(digit);
            call(f_instance_create_depth, At(*this, 245, g_view_center_x), At(*this, 105, g_view_center_y), kClockDepth,
                 static_cast<double>(asset::obj_goclock));
        }

    ZSC_LINE(20);
    const RValue left = At(*this, 100, g_view_center_x), top = At(*this, 80, g_view_center_y);
    const RValue right = At(*this, 270, g_view_center_x), bottom = At(*this, 150, g_view_center_y);
    call(f_draw_rectangle_color, left, top, right, bottom, kGrey, kGrey, kGrey, kGrey, true);
    call(f_draw_set_colour, kBlack);
    call(f_draw_rectangle, left, top, right, bottom, false);

    call(f_draw_set_colour, kWhite);
    // A font that is no number (none chosen yet) selects the default font.
    const RValue font = global(g_font).get();
    const uint32_t kind = font.Kind();
    const bool number = kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64;
    call(f_draw_set_font, number && std::isfinite(real(font)) ? std::trunc(real(font)) : -1.0);
    call(f_draw_set_halign, 0.0);
    const RValue row = At(*this, 115, g_view_center_y);
    // Before the texts of a language are set the prompt is empty.
    RValue prompt = global(g_txt_game_over).get();
    if (prompt.Kind() == KIND_UNSET || prompt.Kind() == KIND_UNDEFINED) prompt = str("");
    call(f_draw_text, At(*this, 115, g_view_center_x), row, call(f_string_hash_to_newline, prompt));
    call(f_draw_sprite, self(v_sprite_index).get(), 1.0, At(*this, 220, g_view_center_x), row);
    call(f_draw_text, At(*this, 260, g_view_center_x), row, call(f_string_hash_to_newline, self(v_countdown).get()));

    ZSC_LINE(30);
    if (truth(global(g_key_jump))) {
        self(v_alarm, 0) = kChoiceWait;
        self(v_attack) = true;
        if (pictures) call(f_draw_sprite, pictures->choice, 1.0, At(*this, 220, g_view_center_x), row);
        call(f_audio_play_sound, kContinueSound, 1.0, false);
        global(g_health_amt) = global(g_max_health).get();
        global(g_room_destination) = global(v_room).get();
        global(g_player_spawn_x) = global(g_checkpoint_x).get();
        global(g_player_spawn_y) = global(g_checkpoint_y).get();
    }
    if (self(v_goClock) != RValue(0.0)) self(v_goClock) -= RValue(1.0);
    if (self(v_goClock) == RValue(0.0) && self(v_attack) == RValue(false)) {
        ReturnToMap(*this);
        DestroySelf(*this);
    }
}

// The square over the current digit: fades in by 0.03 a frame and lives 60 of its frames.
ZSC_EVENT(obj_goclock, Create, 0) {
    self(v_a) = 0.0;
    self(v_fade) = 1.0;
    self(v_clock) = kDigitFrames;
}

// Gone once the choice is made or the screen is gone.
ZSC_EVENT(obj_goclock, Step, 0) {
    const RValue screen(static_cast<double>(asset::obj_game_over));
    if (truth(call(f_instance_exists, screen)) && truth(dot(screen, v_attack))) DestroySelf(*this);
    if (!truth(call(f_instance_exists, screen))) DestroySelf(*this);
}

ZSC_EVENT(obj_goclock, Draw, 0) {
    // `a` grows past 1; the draw alpha is clamped, so the square is simply black from then on.
    self(v_a) = self(v_a) + self(v_fade) * RValue(0.03);
    if (self(v_clock) != RValue(0.0)) self(v_clock) -= RValue(1.0);
    if (self(v_clock) == RValue(0.0)) DestroySelf(*this);
    call(f_draw_set_colour, kBlack);
    call(f_draw_set_alpha, self(v_a).get());
    const RValue x = self(v_x).get(), y = self(v_y).get();
    call(f_draw_rectangle, x, y, x + RValue(20.0), y + RValue(20.0), false);
    call(f_draw_set_alpha, 1.0);
    call(f_draw_set_colour, kWhite);
}
