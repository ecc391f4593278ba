// Script file gametwo_load: sets the globals of save slot 2 ("game two") from the file, each
// missing key to its default, and last_item to the empty slot.
#include "game/save_data.h"

using namespace zsc;

namespace {
ZSC_DEFINE_GLOBAL(g_gametwo_load, "gametwo_load");
}

// function gametwo_load()
ZSC_SCRIPT(gametwo_load) { game::LoadSlot(*this, 2); }

ZSC_GLOBAL_SCRIPT(__gametwo_load) { global(g_gametwo_load) = method(zsc_Script_gametwo_load, false); }
