// Script file gametwo_save: writes the globals of save slot 2 ("game two") and makes it the
// slot saved last.
#include "game/save_data.h"

using namespace zsc;

namespace {
ZSC_DEFINE_GLOBAL(g_gametwo_save, "gametwo_save");
}

// function gametwo_save()
ZSC_SCRIPT(gametwo_save) { game::SaveSlot(*this, 2); }

ZSC_GLOBAL_SCRIPT(__gametwo_save) { global(g_gametwo_save) = method(zsc_Script_gametwo_save, false); }
