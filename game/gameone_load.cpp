// Script file gameone_load: sets the globals of save slot 1 ("game one") from the file, each
// missing key to its default, and last_item to the empty slot.
#include "game/save_data.h"

using namespace zsc;

namespace {
ZSC_DEFINE_GLOBAL(g_gameone_load, "gameone_load");
}

// function gameone_load()
ZSC_SCRIPT(gameone_load) { game::LoadSlot(*this, 1); }

ZSC_GLOBAL_SCRIPT(__gameone_load) { global(g_gameone_load) = method(zsc_Script_gameone_load, false); }
