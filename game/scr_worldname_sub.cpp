// Script file scr_worldname_sub: the world-map area names of the chosen language.
#include "game/records.h"
#include "game/text_tables.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_scr_worldname_sub, "scr_worldname_sub");
}  // namespace

// function scr_worldname_sub(): one block per language (0 to 6); any other `lang` assigns nothing.
ZSC_SCRIPT(scr_worldname_sub) {
    ZSC_LINE(1);
    const RValue lang = global(g_lang).get();
    if (lang.Kind() == KIND_UNSET || lang.Kind() == KIND_UNDEFINED) return;  // no language chosen yet
    const int language = game::LanguageOf(lang);
    if (language < 0) return;
    for (size_t i = 0; i < game::kWorldNameCount; ++i)
        global(game::kWorldNames[i].global) = game::kWorldNames[i].texts[language];
}

ZSC_GLOBAL_SCRIPT(__scr_worldname_sub) { global(g_scr_worldname_sub) = method(zsc_Script_scr_worldname_sub, false); }
