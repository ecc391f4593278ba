// The ending and the credits: the ending cutscene that moves to the credits room, records the
// completion in "savedata.ini" and hands over through its fade to the four scrolling credit pages;
// the ending's background; the fade that swaps the last page for the closing notice; the notice,
// which hands over to the end-message fade.
#include "game/records.h"
#include "game/save_data.h"
#include "game/startup_flow.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_credit_timer, "credit_timer");
ZSC_DEFINE_VARIABLE(v_end_timer, "end_timer");
ZSC_DEFINE_VARIABLE(v_fade_timer, "fade_timer");
ZSC_DEFINE_VARIABLE(v_copy_room_timer, "copy_room_timer");
ZSC_DEFINE_VARIABLE(v_lang_copy_sprite, "lang_copy_sprite");

ZSC_DEFINE_GLOBAL(g_csa_ending, "csa_ending");

constexpr double kVoicePriority = 10, kMusicPriority = 10;
constexpr double kFadeDepth = -1000, kPageDepth = 100, kNoticeDepth = -1000, kMessageFadeDepth = -10000;
constexpr double kCreditWait = 100, kScrollSteps = 4300, kStopSteps = 300, kNoticeSteps = 540;
constexpr double kScrollSpeed = -1.3;
constexpr double kCreditsMusic = asset::snd_credits;

using game::Exists;
bool Is(const VarRef& v, double value) { return game::Holds(v.get(), RValue(value)); }
bool Is(const VarRef& v, bool value) { return game::Holds(v.get(), RValue(value)); }

void MakeAt(Frame& f, const RValue& x, const RValue& y, double depth, int32_t object) {
    f.call(f_instance_create_depth, x, y, depth, static_cast<double>(object));
}

// The ending's hand-over: its voice stopped, the credits' fade made, the ending gone. The world
// stays frozen and the sound paused as they are.
void HandOver(Frame& f) {
    f.self(v_pressed) = true;
    f.call(f_audio_stop_sound, f.global(g_csa_ending).get());
    MakeAt(f, f.self(v_x).get(), f.self(v_y).get(), kFadeDepth, asset::obj_fade_ending);
    f.call(f_instance_destroy);
}

// The background's frames by focused step; it lives while the ending runs.
constexpr game::BackdropCue kBackgroundCues[] = {{1, 0},   {61, 4},   {109, 0},  {210, 3},  {330, 6},  {564, 0},
                                                 {924, 3}, {1008, 4}, {1452, 2}, {1662, 6}, {1872, 2}, {1914, 6}};
constexpr game::Backdrop kBackground{asset::cs_ending, kBackgroundCues, 2142, -1, 4};

// The credit pages in their order, with where the ending's fade places them.
struct Page {
    int32_t object;
    double y;
};
constexpr Page kPages[] = {{asset::cs_credits_0, 0}, {asset::cs_credits_1, 1590}, {asset::cs_credits_2, 3280},
                           {asset::cs_credits_3, 4460}};

// The closing notice by language: its own picture in French, German and Dutch, else the English.
double NoticeSprite(const Frame& f) {
    const RValue lang = f.global(g_lang).get();
    if (game::Holds(lang, RValue(2.0))) return asset::spr_credits_notice_fr;
    if (game::Holds(lang, RValue(3.0))) return asset::spr_credits_notice_ger;
    if (game::Holds(lang, RValue(4.0))) return asset::spr_credits_notice_nl;
    return asset::spr_credits_notice_en;
}

// The credits hand over to the end-message fade (at most one).
void EndCredits(Frame& f, double depth, bool stopMusic, bool wakeControls) {
    MakeAt(f, f.self(v_x).get(), f.self(v_y).get(), depth, asset::obj_fade_message);
    if (wakeControls) {
        f.call(f_instance_activate_object, static_cast<double>(asset::input_controller_object));
        f.call(f_instance_activate_object, static_cast<double>(asset::obj_controls));
    }
    if (stopMusic) f.call(f_audio_stop_sound, kCreditsMusic);
    f.global(g_first_run_trigger) = true;
}

// The wait after the ending's fade, counted with or without focus.
void CountWait(Frame& f) {
    if (!Exists(f, asset::obj_fade_ending) && !Is(f.self(v_credit_timer), 0.0)) f.self(v_credit_timer) -= RValue(1.0);
}

void PageCreate(Frame& f) { f.self(v_credit_timer) = kCreditWait; }

// The first three pages scroll with the last and go when its scroll has ended.
void PageStep(Frame& f) {
    f.line(1);
    CountWait(f);
    f.line(3);
    if (game::WindowFocused(f)) {
        if (Is(f.self(v_credit_timer), 0.0)) f.self(v_vspeed) = kScrollSpeed;
        f.call(f_audio_resume_all);
    } else {
        f.self(v_vspeed) = 0.0;
        f.call(f_audio_pause_all);
    }
    f.line(10);
    if (Exists(f, asset::cs_credits_3) &&
        f.dot(RValue(static_cast<double>(asset::cs_credits_3)), v_end_timer).get() == RValue(0.0))
        f.call(f_instance_destroy);
}

}  // namespace

// ---- cs_ending --------------------------------------------------------------------------------

ZSC_EVENT(cs_ending, Create, 0) {
    ZSC_LINE(1);
    call(f_room_goto, static_cast<double>(asset::rm_credits));
    call(f_instance_destroy, static_cast<double>(asset::obj_controller));
    call(f_instance_deactivate_all, true);
    game::WakeControls(*this);
    ZSC_LINE(6);
    call(f_audio_stop_all);
    call(f_audio_play_sound, global(g_csa_ending).get(), kVoicePriority, false);
    // What the completion unlocks.
    ZSC_LINE(9);
    if (Is(global(g_game_beaten), 0.0)) global(g_hero_mode_unlocked) = true;
    if (Is(global(g_hero_mode), true)) {
        global(g_extras_unlocked) = true;
        if (!Is(global(g_game_beaten), 5.0) && !Is(global(g_game_beaten), 4.0) && !Is(global(g_game_beaten), 3.0))
            global(g_game_beaten) = 2.0;
    }
    if (Is(global(g_character), 2.0)) {
        if (!Is(global(g_game_beaten), 5.0)) global(g_game_beaten) = 4.0;
        global(g_cheats_unlocked) = true;
    }
    // Every completion writes the four keys, changed or not.
    ZSC_LINE(20);
    call(f_ini_open, ZSC_STR(game::kSaveFile));
    call(f_ini_write_string, ZSC_STR("extras"), ZSC_STR("hmode"), global(g_hero_mode_unlocked).get());
    call(f_ini_write_string, ZSC_STR("extras"), ZSC_STR("unlocked"), global(g_extras_unlocked).get());
    call(f_ini_write_string, ZSC_STR("extras"), ZSC_STR("cheats_u"), global(g_cheats_unlocked).get());
    call(f_ini_write_real, ZSC_STR("extras"), ZSC_STR("gbeat"), global(g_game_beaten).get());
    call(f_ini_close);
    self(v_pressed) = false;
}

// The skip works with or without focus.
ZSC_EVENT(cs_ending, Step, 0) {
    ZSC_LINE(1);
    game::PlayWhileFocused(*this);
    ZSC_LINE(8);
    if (Is(self(v_pressed), false) && truth(global(g_key_jump))) HandOver(*this);
}

ZSC_EVENT(cs_ending, Other, 7) {
    ZSC_LINE(1);
    HandOver(*this);
}

// ---- cs_ending_bg: placed in the credits room ----------------------------------------------

const game::BackdropEvents<"cs_ending_bg", kBackground> endingBackground;

// ---- obj_fade_ending: the pages placed at full black ----------------------------------------

ZSC_EVENT(obj_fade_ending, Create, 0) {
    ZSC_LINE(1);
    game::StartDarkening(*this);
    self(v_fade_end) = false;
}

ZSC_EVENT(obj_fade_ending, Draw, 0) {
    ZSC_LINE(1);
    game::AdvanceCover(*this);
    if (Is(self(v_a), 1.0)) {
        for (const Page& p : kPages)
            if (!Exists(*this, p.object)) MakeAt(*this, RValue(0.0), RValue(p.y), kPageDepth, p.object);
        self(v_fade) = -1.0;
    }
    ZSC_LINE(10);
    if (Is(self(v_a), 0.0) && Is(self(v_fade), -1.0)) {
        self(v_fade_end) = true;
        call(f_instance_destroy);
    }
    ZSC_LINE(15);
    game::DrawCover(*this);
}

// ---- obj_fade_ending_2: the last page swapped for the notice ---------------------------------

ZSC_EVENT(obj_fade_ending_2, Create, 0) {
    ZSC_LINE(1);
    game::StartDarkening(*this);
}

ZSC_EVENT(obj_fade_ending_2, Draw, 0) {
    ZSC_LINE(1);
    game::AdvanceCover(*this);
    if (Is(self(v_a), 1.0)) {
        MakeAt(*this, RValue(0.0), RValue(0.0), kNoticeDepth, asset::cs_credits_4);
        self(v_fade) = -1.0;
    }
    ZSC_LINE(8);
    if (Is(self(v_a), 0.0) && Is(self(v_fade), -1.0)) {
        call(f_instance_destroy, static_cast<double>(asset::cs_credits_3));
        call(f_instance_destroy);
    }
    ZSC_LINE(13);
    game::DrawCover(*this);
}

// ---- The credit pages -------------------------------------------------------------------------

ZSC_EVENT(cs_credits_0, Create, 0) {
    ZSC_LINE(1);
    PageCreate(*this);
    call(f_audio_stop_all);
    call(f_audio_play_sound, kCreditsMusic, kMusicPriority, false);
}
ZSC_EVENT(cs_credits_0, Step, 0) { PageStep(*this); }

ZSC_EVENT(cs_credits_1, Create, 0) { PageCreate(*this); }
ZSC_EVENT(cs_credits_1, Step, 0) { PageStep(*this); }

ZSC_EVENT(cs_credits_2, Create, 0) { PageCreate(*this); }
ZSC_EVENT(cs_credits_2, Step, 0) { PageStep(*this); }

// The last page times the scroll (focused steps only), stands, and then calls the notice's fade.
ZSC_EVENT(cs_credits_3, Create, 0) {
    ZSC_LINE(1);
    PageCreate(*this);
    self(v_end_timer) = kScrollSteps;
    self(v_fade_timer) = kStopSteps;
    call(f_instance_activate_object, static_cast<double>(asset::input_controller_object));
}

ZSC_EVENT(cs_credits_3, Step, 0) {
    ZSC_LINE(1);
    CountWait(*this);
    ZSC_LINE(3);
    if (game::WindowFocused(*this)) {
        if (!Is(self(v_end_timer), 0.0)) {
            if (Is(self(v_credit_timer), 0.0)) self(v_vspeed) = kScrollSpeed;
        } else {
            self(v_vspeed) = 0.0;
            if (!Is(self(v_fade_timer), 0.0)) self(v_fade_timer) -= RValue(1.0);
        }
        if (!Is(self(v_end_timer), 0.0)) self(v_end_timer) -= RValue(1.0);
        call(f_audio_resume_all);
    } else {
        self(v_vspeed) = 0.0;
        call(f_audio_pause_all);
    }
    ZSC_LINE(18);
    if (truth(global(g_key_jump)) && !Exists(*this, asset::obj_fade_message))
        EndCredits(*this, kFadeDepth, true, false);
    ZSC_LINE(22);
    if (Is(self(v_fade_timer), 0.0) && !Exists(*this, asset::obj_fade_ending_2))
        MakeAt(*this, self(v_x).get(), self(v_y).get(), kFadeDepth, asset::obj_fade_ending_2);
}

// ---- cs_credits_4: the closing notice -------------------------------------------------------

ZSC_EVENT(cs_credits_4, Create, 0) {
    ZSC_LINE(1);
    self(v_copy_room_timer) = kNoticeSteps;
    self(v_lang_copy_sprite) = NoticeSprite(*this);
    call(f_instance_activate_object, static_cast<double>(asset::input_controller_object));
    call(f_instance_activate_object, static_cast<double>(asset::obj_controls));
}

ZSC_EVENT(cs_credits_4, Step, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    self(v_sprite_index) = self(v_lang_copy_sprite).get();
    ZSC_LINE(3);
    if (!Is(global(v_room), static_cast<double>(asset::rm_credits))) return;
    if (!Exists(*this, asset::cs_credits_3) && !Is(self(v_copy_room_timer), 0.0))
        self(v_copy_room_timer) -= RValue(1.0);
    ZSC_LINE(7);
    if (Is(self(v_copy_room_timer), 0.0) && !Exists(*this, asset::obj_fade_message))
        EndCredits(*this, kMessageFadeDepth, false, true);
    ZSC_LINE(10);
    if (truth(global(g_key_jump)) && !Exists(*this, asset::obj_fade_message))
        EndCredits(*this, kMessageFadeDepth, true, true);
}
