// Script file default_variables: the state of a game just begun (three continues, six health,
// sword and shield at level 1, nothing unlocked, no boss beaten), from the slot table.
#include "game/records.h"
#include "game/save_data.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_default_variables, "default_variables");
}  // namespace

// function default_variables()
ZSC_SCRIPT(default_variables) {
    game::SetNewGameValues(*this);
    // The caller (the game controller) sets it again right after; until then a second new game
    // is held off.
    self(v_new_variable_set) = false;
}

ZSC_GLOBAL_SCRIPT(__default_variables) { global(g_default_variables) = method(zsc_Script_default_variables, false); }
