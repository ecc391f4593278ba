// Script file scr_font: the fonts of the chosen language and font option ("font_opt" of
// "language.ini"): `font` for menus and general text, `txt_font` for messages, hints, subtitles
// and area names.
#include <string>

#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_scr_font, "scr_font");
ZSC_DEFINE_VARIABLE(v_message, "message");
ZSC_DEFINE_FUNCTION(f_font_add_sprite, "font_add_sprite");

constexpr double kRussian = 6;
}  // namespace

// function scr_font()
ZSC_SCRIPT(scr_font) {
    ZSC_LINE(1);
    const RValue type = global(g_font_type).get();
    const bool russian = global(g_lang) == RValue(kRussian);
    if (type == RValue(0.0)) {
        if (russian) {
            global(g_font) = static_cast<double>(asset::fnt_cyrillic);
            global(g_txt_font) = static_cast<double>(asset::fnt_cyrillic);
        } else {
            // The glyph sprite's font, one frame per character from the space on. Without the
            // sprite the built-in reports and the game goes on in the default font (-1).
            ZSC_LINE(8);
            RValue made(-1.0);
            Try([&] { made = call(f_font_add_sprite, asset::spr_font_glyphs, 32.0, true, 1.0); },
                [&](const RValue& e) {
                    const RValue message = e.Kind() == KIND_OBJECT ? on(e, v_message).get() : text(e);
                    call(f_show_debug_message,
                         str(("scr_font: no sprite font, texts use the default font: " +
                              std::string(text(message).AsCStringOrEmpty()))
                                 .c_str()));
                });
            global(g_font) = made;
            global(g_txt_font) = static_cast<double>(asset::fnt_text);
        }
    }
    ZSC_LINE(16);
    if (type == RValue(1.0)) {
        global(g_font) = static_cast<double>(asset::fnt_large);
        global(g_txt_font) = static_cast<double>(asset::fnt_large);
    }
    if (type == RValue(2.0)) {
        global(g_font) = static_cast<double>(asset::fnt_plain);
        global(g_txt_font) = static_cast<double>(asset::fnt_plain);
    }
}

ZSC_GLOBAL_SCRIPT(__scr_font) { global(g_scr_font) = method(zsc_Script_scr_font, false); }
