// Script file scr_game_text: the menu, option, message and item texts of the chosen language.
#include "game/records.h"
#include "game/text_tables.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_scr_game_text, "scr_game_text");
}  // namespace

// function scr_game_text(): one block per language (0 to 6); any other `lang` assigns nothing.
ZSC_SCRIPT(scr_game_text) {
    ZSC_LINE(1);
    const int language = game::LanguageOf(global(g_lang).get());
    if (language < 0) return;
    for (size_t i = 0; i < game::kGameTextCount; ++i)
        global(game::kGameTexts[i].global) = game::kGameTexts[i].texts[language];
}

ZSC_GLOBAL_SCRIPT(__scr_game_text) { global(g_scr_game_text) = method(zsc_Script_scr_game_text, false); }
