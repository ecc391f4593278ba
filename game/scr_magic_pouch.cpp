// Script file scr_magic_pouch: the icon and the name of the selected inventory item, drawn at the
// calling instance's position in the current language.
#include "game/inventory.h"
#include "game/records.h"
#include "game/text_tables.h"

using namespace zsc;
using namespace game::records;

namespace {
ZSC_DEFINE_GLOBAL(g_scr_magic_pouch, "scr_magic_pouch");

void Text(Frame& f, double dx, double dy, const char* text) {
    f.call(f_draw_text, f.self(v_x).get() + RValue(dx), f.self(v_y).get() + RValue(dy),
           f.call(f_string_hash_to_newline, str(text)));
}
}  // namespace

// function scr_magic_pouch(): a language outside 0-6 or a code outside 3-13 draws nothing.
ZSC_SCRIPT(scr_magic_pouch) {
    ZSC_LINE(1);
    // An unset or unreadable language names nothing.
    int language = -1;
    for (int n = 0; n < game::kLanguageCount; ++n)
        if (game::Equals(global(g_lang).get(), n)) language = n;
    const game::InventoryItem* item = game::ItemBySelection(global(g_invSelect).get());
    if (language < 0 || item == nullptr) return;
    const game::ItemName* name = game::FindItemName(*this, item->selection, language);
    const int32_t icon = item->icon(*this);
    if (name == nullptr || icon < 0) return;
    call(f_draw_sprite, static_cast<double>(icon), 1.0, self(v_x).get(), self(v_y).get());
    switch (name->place) {
        case game::NamePlace::Line: Text(*this, 30, 0, name->first); break;
        case game::NamePlace::GloveLine: Text(*this, 25, 0, name->first); break;
        case game::NamePlace::UpperLine: Text(*this, 30, -9, name->first); break;
        case game::NamePlace::TwoLines:
            Text(*this, 30, -9, name->first);
            Text(*this, 30, 11, name->second);
            break;
    }
}

ZSC_GLOBAL_SCRIPT(__scr_magic_pouch) { global(g_scr_magic_pouch) = method(zsc_Script_scr_magic_pouch, false); }
