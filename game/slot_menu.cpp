// The save and load menus' slot choices, the new game (plain or in hero mode) and the autosave of
// the game controller.
//
// The controller keeps the slot of the game in play in its `last_save_slot`: the slot loaded at
// start-up, then whichever slot the player saves to or loads from. A first run and a new game have
// no slot yet (0): their first autosave takes the first slot that holds no game, which then stays
// theirs. So an autosave never writes the game in play over another game; when every slot holds
// one, nothing is autosaved until the player saves or loads.
#include "game/records.h"
#include "game/slot_menu.h"

#include <cstdint>

#include "game/save_data.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(default_variables);
ZSC_DECLARE_SCRIPT(gameone_save);
ZSC_DECLARE_SCRIPT(gametwo_save);
ZSC_DECLARE_SCRIPT(gamethree_save);
ZSC_DECLARE_SCRIPT(gameone_load);
ZSC_DECLARE_SCRIPT(gametwo_load);
ZSC_DECLARE_SCRIPT(gamethree_load);

namespace game {
namespace {

ZSC_DEFINE_GLOBAL(g_autosave, "autosave");  // the option

// The controller's own.
ZSC_DEFINE_VARIABLE(v_last_save_slot, "last_save_slot");  // the slot in play; 0 none yet
ZSC_DEFINE_VARIABLE(v_autosave, "autosave");              // this stay on the world map is saved
ZSC_DEFINE_VARIABLE(v_no_free_slot, "no_free_slot");      // "no slot to autosave to" was said

ZSC_DEFINE_FUNCTION(f_ini_section_exists, "ini_section_exists");

struct Slot {
    double select;  // the slot item's menuSelect
    const char* section;
    ScriptFunction save;
    ScriptFunction load;
};
const Slot kSlots[] = {
    {14, "game one", zsc_Script_gameone_save, zsc_Script_gameone_load},
    {15, "game two", zsc_Script_gametwo_save, zsc_Script_gametwo_load},
    {16, "game three", zsc_Script_gamethree_save, zsc_Script_gamethree_load},
};
constexpr double kNewGame = 17, kHeroMode = 19;

bool IsUnset(const RValue& v) { return v.Kind() == KIND_UNSET || v.Kind() == KIND_UNDEFINED; }
bool Equals(const RValue& v, const RValue& to) { return !IsUnset(v) && v == to; }
bool GlobalIs(const Frame& f, const VariableRecord& g, bool value) { return Equals(f.global(g).get(), RValue(value)); }
using game::Exists;
void Destroy(Frame& f, int32_t object) { f.call(f_instance_destroy, static_cast<double>(object)); }

// The game in play now belongs to slot `slot` (0: to none yet).
void InPlay(Frame& f, double slot) {
    f.self(v_last_save_slot) = slot;
    f.self(v_no_free_slot) = false;
}

void StartNewGame(Frame& f, bool heroMode) {
    Destroy(f, asset::obj_mm_select);
    Destroy(f, asset::obj_kaleth_cursor);
    f.self(v_menu_press) = true;
    if (Exists(f, asset::cs_intro)) return;
    if (Equals(f.self(v_new_variable_set).get(), RValue(false))) {
        f.script(zsc_Script_default_variables);
        if (heroMode) f.global(g_hero_mode) = true;
        f.self(v_new_variable_set) = true;
        InPlay(f, 0);
    }
    f.global(g_play_intro) = true;
    f.global(g_menu_control) = false;
    f.global(g_menu_back) = true;
    f.global(g_main_menu_open) = false;
    f.global(g_mm_closed) = true;
    f.global(g_music) = f.global(g_m_main_menu).get();
}

// The first slot whose section holds no game, or null.
const Slot* FreeSlot(Frame& f) {
    const Slot* free = nullptr;
    f.call(f_ini_open, str(kSaveFile));
    for (const Slot& s : kSlots)
        if (!truth(f.call(f_ini_section_exists, str(s.section)))) {
            free = &s;
            break;
        }
    f.call(f_ini_close);
    return free;
}

}  // namespace

void SlotMenuActions(Frame& f) {
    const RValue select = f.global(g_menuSelect).get();
    if (!truth(f.global(g_key_jump)) || truth(f.self(v_menu_press))) return;
    for (const Slot& s : kSlots) {
        if (!Equals(select, RValue(s.select)) || !Equals(f.self(v_new_variable_set).get(), RValue(false))) continue;
        Destroy(f, asset::obj_mm_select);
        f.self(v_menu_press) = true;
        if (GlobalIs(f, g_save_menu, true)) {
            f.script(s.save);
            f.global(g_menu_back) = true;
            f.global(g_next_menu) = true;
            InPlay(f, s.select - 13);
        }
        if (GlobalIs(f, g_load_menu, true)) {
            f.script(s.load);
            f.global(g_menu_control) = false;
            f.global(g_menu_back) = true;
            f.global(g_main_menu_open) = false;
            f.global(g_mm_closed) = true;
            InPlay(f, s.select - 13);
        }
    }
    if (Equals(select, RValue(kNewGame))) StartNewGame(f, false);
    if (Equals(select, RValue(kHeroMode))) StartNewGame(f, true);
}

void Autosave(Frame& f) {
    if (!Equals(f.global(v_room).get(), RValue(static_cast<double>(asset::main_menu)))) return;
    if (!GlobalIs(f, g_autosave, true) || !Equals(f.self(v_autosave).get(), RValue(false))) return;
    const RValue inPlay = f.self(v_last_save_slot).get();
    const Slot* slot = nullptr;
    for (int n = 1; n <= 3; ++n)
        if (Equals(inPlay, RValue(static_cast<double>(n)))) slot = &kSlots[n - 1];
    if (!slot && Equals(inPlay, RValue(0.0))) {
        slot = FreeSlot(f);
        if (slot) {
            InPlay(f, slot->select - 13);
        } else if (!Equals(f.self(v_no_free_slot).get(), RValue(true))) {
            f.call(f_show_debug_message,
                   ZSC_STR("autosave: every save slot holds a game; nothing is saved until a slot is saved or loaded"));
            f.self(v_no_free_slot) = true;
        }
    }
    if (!slot) return;
    f.script(slot->save);
    f.self(v_autosave) = true;
}

}  // namespace game
