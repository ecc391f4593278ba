// Script file gameone_save: writes the globals of save slot 1 ("game one") and makes it the
// slot saved last.
#include "game/save_data.h"

using namespace zsc;

namespace {
ZSC_DEFINE_GLOBAL(g_gameone_save, "gameone_save");
}

// function gameone_save()
ZSC_SCRIPT(gameone_save) { game::SaveSlot(*this, 1); }

ZSC_GLOBAL_SCRIPT(__gameone_save) { global(g_gameone_save) = method(zsc_Script_gameone_save, false); }
