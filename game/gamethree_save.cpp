// Script file gamethree_save: writes the globals of save slot 3 ("game three") and makes it the
// slot saved last.
#include "game/save_data.h"

using namespace zsc;

namespace {
ZSC_DEFINE_GLOBAL(g_gamethree_save, "gamethree_save");
}

// function gamethree_save()
ZSC_SCRIPT(gamethree_save) { game::SaveSlot(*this, 3); }

ZSC_GLOBAL_SCRIPT(__gamethree_save) { global(g_gamethree_save) = method(zsc_Script_gamethree_save, false); }
