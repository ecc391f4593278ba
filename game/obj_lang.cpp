// The language screen (room 0): on the first start it offers the seven languages ("Select
// Language"), moved through with left and right and confirmed with jump, and stores the choice
// in "language.ini"; with a language stored it skips the choice. Then it sets up the fonts, the
// texts and the cutscene voices and goes on to room 2. Every step it also applies the stored
// full-screen option (full screen unless "0" is stored).
#include <cstdio>
#include <iterator>

#include "game/records.h"
#include "game/save_data.h"
#include "game/text_tables.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(scr_font);
ZSC_DECLARE_SCRIPT(scr_game_text);
ZSC_DECLARE_SCRIPT(scr_cutscene_audio);
ZSC_DECLARE_SCRIPT(draw_text_outlined);

namespace {

ZSC_DEFINE_VARIABLE(v_select_time, "select_time");
ZSC_DEFINE_VARIABLE(v_lang_selector, "lang_selector");
ZSC_DEFINE_VARIABLE(v_lang_text, "lang_text");
ZSC_DEFINE_VARIABLE(v_selected, "selected");

constexpr const char* kLanguageFile = "language.ini";
constexpr double kNoLanguage = 10;  // no choice made yet
constexpr double kLoadingSteps = 120;
constexpr double kWhite = 16777215, kBlack = 0;

// The labels of the choice, by language number.
constexpr const char* kLabels[game::kLanguageCount] = {"English",    "Español",  "Français", "Deutsch",
                                                       "Nederlands", "Italiano", "Russian"};
constexpr double kLastLanguage = std::size(kLabels) - 1;

// A stored language the game knows: 0 to 6, or 10 for none chosen yet.
bool KnownLanguage(const RValue& lang) { return lang == RValue(kNoLanguage) || game::LanguageOf(lang) >= 0; }

bool Flag(const Frame& f, const VariableRecord& g) { return truth(f.global(g).get()); }

}  // namespace

ZSC_EVENT(obj_lang, Create, 0) {
    ZSC_LINE(1);
    call(f_ini_open, ZSC_STR(game::kSaveFile));
    self(v_fullscreen) = game::ReadText(*this, "options", "fullscreen", RValue(true));
    call(f_ini_close);
    ZSC_LINE(5);
    call(f_ini_open, str(kLanguageFile));
    global(g_lang) = call(f_ini_read_real, ZSC_STR("settings"), ZSC_STR("language"), kNoLanguage);
    global(g_font_type) = call(f_ini_read_real, ZSC_STR("settings"), ZSC_STR("font_opt"), 0.0);
    call(f_ini_close);
    // A number the game never writes would set up a language no table knows (no texts at all):
    // offer the choice instead.
    if (!KnownLanguage(global(g_lang).get())) {
        char line[96];
        std::snprintf(line, sizeof line, "%s: language %g is none the game knows; showing the choice", kLanguageFile,
                      real(global(g_lang).get()));
        call(f_show_debug_message, str(line));
        global(g_lang) = kNoLanguage;
    }
    ZSC_LINE(10);
    self(v_select_time) = global(g_lang) == RValue(kNoLanguage) ? kLoadingSteps : 0.0;
    self(v_lang_selector) = 0.0;
    self(v_lang_text) = 0.0;
    self(v_selected) = false;
    ZSC_LINE(17);
    global(g_font) = static_cast<double>(asset::fnt_text);
    global(g_txt_font) = static_cast<double>(asset::fnt_text);
    call(f_draw_set_font, global(g_font).get());
    call(f_draw_set_colour, kWhite);
    ZSC_LINE(21);
    call(f_texturegroup_load, ZSC_STR("txg_preload"));
}

ZSC_EVENT(obj_lang, Step, 0) {
    ZSC_LINE(1);
    if (!truth(self(v_selected))) {
        if (Flag(*this, g_menu_key_left)) --self(v_lang_selector);
        if (Flag(*this, g_menu_key_right)) ++self(v_lang_selector);
    }
    ZSC_LINE(7);
    if (self(v_lang_selector) == RValue(-1.0))
        self(v_lang_selector) = kLastLanguage;
    else if (self(v_lang_selector) == RValue(kLastLanguage + 1))
        self(v_lang_selector) = 0.0;
    ZSC_LINE(11);
    if (!truth(self(v_selected)) && Flag(*this, g_key_jump)) {
        global(g_lang) = self(v_lang_selector).get();
        call(f_ini_open, str(kLanguageFile));
        call(f_ini_write_real, ZSC_STR("settings"), ZSC_STR("language"), global(g_lang).get());
        call(f_ini_close);
        self(v_selected) = true;
    }
    ZSC_LINE(19);
    const int selector = static_cast<int>(real(self(v_lang_selector).get()));
    if (selector >= 0 && selector <= static_cast<int>(kLastLanguage)) self(v_lang_text) = kLabels[selector];
    if (truth(self(v_selected))) {
        self(v_lang_text) = "OK, Loading...";
        if (self(v_select_time) != RValue(0.0)) --self(v_select_time);
    }
    ZSC_LINE(28);
    if (self(v_select_time) == RValue(0.0)) {
        script(zsc_Script_scr_font);
        script(zsc_Script_scr_game_text);
        script(zsc_Script_scr_cutscene_audio);
        call(f_room_goto, static_cast<double>(asset::rm_boot));
    }
    ZSC_LINE(34);
    if (self(v_fullscreen) == RValue(true)) call(f_window_set_fullscreen, true);
}

ZSC_EVENT(obj_lang, Draw, 0) {
    ZSC_LINE(1);
    call(f_draw_set_font, global(g_font).get());
    call(f_draw_set_halign, 1.0);
    ZSC_LINE(3);
    script(zsc_Script_draw_text_outlined, 180.0, 80.0, kBlack, kWhite, ZSC_STR("Select Language"), 30.0, 330.0);
    script(zsc_Script_draw_text_outlined, 180.0, 105.0, kBlack, kWhite, self(v_lang_text).get(), 20.0, 330.0);
}
