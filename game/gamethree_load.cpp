// Script file gamethree_load: sets the globals of save slot 3 ("game three") from the file, each
// missing key to its default, and last_item to the empty slot.
#include "game/save_data.h"

using namespace zsc;

namespace {
ZSC_DEFINE_GLOBAL(g_gamethree_load, "gamethree_load");
}

// function gamethree_load()
ZSC_SCRIPT(gamethree_load) { game::LoadSlot(*this, 3); }

ZSC_GLOBAL_SCRIPT(__gamethree_load) { global(g_gamethree_load) = method(zsc_Script_gamethree_load, false); }
