// The intro: the menu's fade that darkens over the music and makes the intro at full black, the
// intro cutscene itself (the world frozen, its voice and subtitles, a skip that leaves through the
// room-change fade) and its background, which changes frame on a schedule of focused steps.
#include "game/records.h"
#include "game/startup_flow.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_GLOBAL(g_csa_intro, "csa_intro");

constexpr double kIntroDepth = 0, kBackgroundDepth = 10, kSubtitleDepth = -1000, kFadeDepth = -1000;
constexpr double kWideSubtitleShift = 22;
constexpr double kVoicePriority = 10;
constexpr double kMusicFadeMillis = 400;

using game::Exists;

// The intro's animation by language; every language without its own shows the English one.
double IntroSprite(const Frame& f) {
    struct Row {
        double lang;
        double sprite;
    };
    static constexpr Row kRows[] = {{.lang = 2, .sprite = asset::spr_intro_484},
                                    {.lang = 3, .sprite = asset::spr_intro_119},
                                    {.lang = 4, .sprite = asset::spr_intro_28}};
    const RValue lang = f.global(g_lang).get();
    for (const Row& r : kRows)
        if (game::Holds(lang, RValue(r.lang))) return r.sprite;
    return asset::spr_intro_44;
}

// The background's frames by focused step; it leaves before the intro ends.
constexpr game::BackdropCue kBackgroundCues[] = {{1, 0},    {354, 1},  {498, 0},  {870, 1}, {1314, 0},
                                                 {2154, 1}, {2520, 0}, {2718, 1}, {2904, 2}};
constexpr game::Backdrop kBackground{asset::cs_intro, kBackgroundCues, 3240, 3234, 20};

}  // namespace

// ---- obj_fade_intro: dark over the menu, the music let go, the intro made at full black -------

ZSC_EVENT(obj_fade_intro, Create, 0) {
    ZSC_LINE(1);
    game::StartDarkening(*this);
}

ZSC_EVENT(obj_fade_intro, Draw, 0) {
    ZSC_LINE(1);
    const RValue music = global(g_music).get();
    const RValue cx = global(g_view_center_x).get(), cy = global(g_view_center_y).get();
    ZSC_LINE(4);
    game::AdvanceCover(*this);
    if (self(v_a) == RValue(1.0)) {
        call(f_audio_sound_gain, music, 0.0, kMusicFadeMillis);
        self(v_fade) = -1.0;
        if (!Exists(*this, asset::cs_intro)) {
            call(f_instance_create_depth, cx, cy, kIntroDepth, static_cast<double>(asset::cs_intro));
            call(f_instance_create_depth, cx, cy, kBackgroundDepth, static_cast<double>(asset::cs_intro_bg));
            call(f_instance_destroy);
        }
    }
    ZSC_LINE(14);
    game::DrawCover(*this);
}

// ---- cs_intro ---------------------------------------------------------------------------------

ZSC_EVENT(cs_intro, Create, 0) {
    ZSC_LINE(1);
    call(f_instance_deactivate_all, true);
    for (const int32_t keep : {asset::input_controller_object, asset::cs_intro_bg, asset::obj_controller,
                               asset::obj_fade_intro})
        call(f_instance_activate_object, static_cast<double>(keep));
    ZSC_LINE(6);
    const RValue x = game::Holds(global(g_widescreen).get(), RValue(true)) ? self(v_x) + RValue(kWideSubtitleShift)
                                                                           : self(v_x).get();
    call(f_instance_create_depth, x, self(v_y).get(), kSubtitleDepth, static_cast<double>(asset::obj_subtitles));
    ZSC_LINE(10);
    call(f_audio_stop_all);
    call(f_audio_play_sound, global(g_csa_intro).get(), kVoicePriority, false);
    self(v_pressed) = false;
    global(g_play_intro) = false;
    global(g_first_run) = false;
    dot(RValue(static_cast<double>(asset::obj_controller)), v_new_variable_set) = RValue(false);
}

ZSC_EVENT(cs_intro, Step, 0) {
    ZSC_LINE(1);
    game::PlayWhileFocused(*this);
    // A skip always leads to the world map, through the room-change fade.
    ZSC_LINE(8);
    if (self(v_pressed) == RValue(false) && truth(global(g_key_jump))) {
        self(v_pressed) = true;
        call(f_audio_stop_sound, global(g_csa_intro).get());
        global(g_room_destination) = static_cast<double>(asset::main_menu);
        call(f_instance_create_depth, self(v_x).get(), self(v_y).get(), kFadeDepth,
             static_cast<double>(asset::obj_fade));
    }
    ZSC_LINE(15);
    if (Exists(*this, asset::obj_fade)) {
        self(v_pressed) = true;
        if (dot(RValue(static_cast<double>(asset::obj_fade)), v_fade_begin).get() == RValue(true))
            call(f_instance_destroy);
    }
    ZSC_LINE(20);
    self(v_sprite_index) = IntroSprite(*this);
}

// The end of the animation hands over to the room-change fade; the voice plays on.
ZSC_EVENT(cs_intro, Other, 7) {
    ZSC_LINE(1);
    call(f_instance_create_depth, self(v_x).get(), self(v_y).get(), kFadeDepth, static_cast<double>(asset::obj_fade));
    self(v_pressed) = true;
    call(f_instance_destroy);
}

// ---- cs_intro_bg ------------------------------------------------------------------------------

const game::BackdropEvents<"cs_intro_bg", kBackground> introBackground;
