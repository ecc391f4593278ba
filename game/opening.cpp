// The way in: the boot logo, the fade that hands over to the opening title, the title with its
// picture schedule, and the opening fade that takes the game to the world map (from the title, the
// boot object with the intro skipped, or the unlock message).
#include "game/records.h"
#include "game/startup_flow.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_GLOBAL(g_anim_opening_c, "anim_opening_c");
ZSC_DEFINE_GLOBAL(g_anim_opening_d, "anim_opening_d");

constexpr double kLogoSound = asset::snd_logo, kTitleSound = asset::snd_title;
constexpr double kLogoSteps = 577, kTitleLastFrame = 3486;
constexpr double kBootupFadeDepth = -1000, kTitleDepth = 0, kCoverDepth = -200;
constexpr double kTitleRise = 20;

using game::Exists;
bool Is(const VarRef& v, const RValue& value) { return v.get() == value; }

// The oldest active fade of the object has reached full cover.
bool FadeIsBlack(const Frame& f, int32_t fade) {
    return f.dot(RValue(static_cast<double>(fade)), v_fade_begin).get() == RValue(true);
}

void MakeHere(Frame& f, double depth, int32_t object) {
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), depth, static_cast<double>(object));
}

// A jump press skips the film: its sound stops and its fade is made, once.
void SkipOnJump(Frame& f, double sound, double depth, int32_t fade) {
    if (!Is(f.self(v_pressed), RValue(false)) || !truth(f.global(g_key_jump))) return;
    f.self(v_pressed) = true;
    f.call(f_audio_stop_sound, sound);
    MakeHere(f, depth, fade);
}

// While its fade runs the film takes no press, and it is gone once the fade covers it.
void LeaveUnderFade(Frame& f, int32_t fade) {
    if (!Exists(f, fade)) return;
    f.self(v_pressed) = true;
    if (FadeIsBlack(f, fade)) f.call(f_instance_destroy);
}

// The fourth and fifth pictures of the title by language; every language without its own shows
// the English ones.
struct TitlePictures {
    double lang;
    int32_t c, d;
};
constexpr TitlePictures kTitlePictures[] = {
    {.lang = 2, .c = asset::spr_title_picture_142, .d = asset::spr_title_picture_198},
    {.lang = 3, .c = asset::spr_title_picture_482, .d = asset::spr_title_picture_282},
    {.lang = 4, .c = asset::spr_title_picture_461, .d = asset::spr_title_picture_444},
};
constexpr int32_t kEnglishC = asset::spr_title_picture_49, kEnglishD = asset::spr_title_picture_50;

}  // namespace

// ---- cs_qubrim_logo: 577 focused steps, or a jump press, then the bootup fade ---------------

ZSC_EVENT(cs_qubrim_logo, Create, 0) {
    ZSC_LINE(1);
    self(v_duration) = kLogoSteps;
    call(f_audio_play_sound, kLogoSound, 1.0, false);
    self(v_pressed) = false;
}

ZSC_EVENT(cs_qubrim_logo, Step, 0) {
    ZSC_LINE(1);
    game::PlayWhileFocused(*this);
    ZSC_LINE(8);
    if (game::WindowFocused(*this) && !Is(self(v_duration), RValue(0.0))) self(v_duration) -= RValue(1.0);
    ZSC_LINE(10);
    SkipOnJump(*this, kLogoSound, kBootupFadeDepth, asset::obj_fade_bootup);
    // Once the time is up, one more fade every step until the logo has gone.
    ZSC_LINE(16);
    if (Is(self(v_duration), RValue(0.0))) {
        self(v_pressed) = true;
        MakeHere(*this, kBootupFadeDepth, asset::obj_fade_bootup);
    }
    ZSC_LINE(20);
    LeaveUnderFade(*this, asset::obj_fade_bootup);
}

// ---- obj_fade_bootup: black in its 25th Draw, where the title is made under the cover -------

namespace {

void MakeTitle(Frame& f) {
    if (!Exists(f, asset::cs_opening_title))
        f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y) - RValue(kTitleRise), kTitleDepth,
               static_cast<double>(asset::cs_opening_title));
}
const game::CoverFadeEvents<"obj_fade_bootup", MakeTitle, 12> bootupFade;

}  // namespace

// ---- cs_opening_title: the pictures by focused drawn frames -----------------------------------

ZSC_EVENT(cs_opening_title, Create, 0) {
    ZSC_LINE(1);
    self(v_duration) = 0.0;
    int32_t c = kEnglishC, d = kEnglishD;
    for (const TitlePictures& p : kTitlePictures)
        if (game::Holds(global(g_lang).get(), RValue(p.lang))) c = p.c, d = p.d;
    global(g_anim_opening_c) = static_cast<double>(c);
    global(g_anim_opening_d) = static_cast<double>(d);
    ZSC_LINE(20);
    call(f_audio_play_sound, kTitleSound, 1.0, false);
    self(v_pressed) = false;
}

// Without focus the pictures stop for good; the schedule goes on when focus returns.
ZSC_EVENT(cs_opening_title, Step, 0) {
    ZSC_LINE(1);
    if (game::WindowFocused(*this)) {
        call(f_audio_resume_all);
    } else {
        call(f_audio_pause_all);
        self(v_image_speed) = 0.0;
    }
    ZSC_LINE(8);
    SkipOnJump(*this, kTitleSound, kCoverDepth, asset::obj_fade_opening);
    ZSC_LINE(14);
    LeaveUnderFade(*this, asset::obj_fade_opening);
    ZSC_LINE(19);
    if (global(v_room) == RValue(static_cast<double>(asset::main_menu))) call(f_instance_destroy);
}

ZSC_EVENT(cs_opening_title, Draw, 0) {
    ZSC_LINE(1);
    call(f_draw_sprite, self(v_sprite_index).get(), self(v_image_index).get(), self(v_x).get(), self(v_y).get());
    ZSC_LINE(2);
    if (game::WindowFocused(*this) && !Is(self(v_duration), RValue(kTitleLastFrame))) self(v_duration) += RValue(1.0);
    ZSC_LINE(4);
    const RValue frame = self(v_duration).get();
    const auto at = [&](double n) { return frame == RValue(n); };
    if (at(1)) self(v_sprite_index) = static_cast<double>(asset::spr_title_picture_47);
    if (at(140)) MakeHere(*this, kCoverDepth, asset::obj_fade_cs);
    if (at(160)) self(v_sprite_index) = static_cast<double>(asset::spr_title_picture_326);
    if (at(180)) self(v_sprite_index) = static_cast<double>(asset::spr_title_picture_48);
    if (at(250)) {
        self(v_image_index) = 19.0;
        self(v_image_speed) = 0.0;
    }
    if (at(300)) MakeHere(*this, kCoverDepth, asset::obj_fade_cs2);
    if (at(301)) {
        self(v_sprite_index) = global(g_anim_opening_c).get();
        self(v_image_index) = 0.0;
    }
    if (at(640)) MakeHere(*this, kCoverDepth, asset::obj_fade_cs3);
    if (at(650)) {
        self(v_sprite_index) = global(g_anim_opening_d).get();
        self(v_image_index) = 0.0;
    }
    if (at(960)) MakeHere(*this, kCoverDepth, asset::obj_fade_opening);
}

// ---- obj_fade_opening: to the world map at full cover -----------------------------------------

namespace {

void ToWorldMap(Frame& f) {
    game::EnsureController(f);
    f.call(f_room_goto, static_cast<double>(asset::main_menu));
}
const game::CoverFadeEvents<"obj_fade_opening", ToWorldMap, 10> openingFade;

}  // namespace
