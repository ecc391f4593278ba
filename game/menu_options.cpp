// The menu items whose label shows a state: the five options, the character and the two cheats
// of the extras menu, the hero-mode entry of the new-game menu and the three save slots. They
// slide, rest, leave and highlight like the plain items (whose Create, Alarm 0 and Outside View 0
// they share) and change nothing themselves: the game controller acts on the choice.
//
// Each item is one row of the table below: how its label is chosen, whether it is drawn wrapped,
// and which globals send it out of the view.
#include <cstdint>

#include "game/records.h"
#include "game/save_data.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

// The plain items' Create: colours and the slide-in.
void zsc_Object_mm_item_Create_0(VXObjectBase* self, VXObjectBase* other);

namespace {

// The settings the labels show.

// The labels.
ZSC_DEFINE_GLOBAL(g_txt_quorv_on, "txt_quorv_on");
ZSC_DEFINE_GLOBAL(g_txt_qourv_off, "txt_qourv_off");
ZSC_DEFINE_GLOBAL(g_txt_fs_on, "txt_fs_on");
ZSC_DEFINE_GLOBAL(g_txt_fs_off, "txt_fs_off");
ZSC_DEFINE_GLOBAL(g_txt_aspectog, "txt_aspectog");
ZSC_DEFINE_GLOBAL(g_txt_aspect43, "txt_aspect43");
ZSC_DEFINE_GLOBAL(g_txt_aspectwide, "txt_aspectwide");
ZSC_DEFINE_GLOBAL(g_txt_subs_on, "txt_subs_on");
ZSC_DEFINE_GLOBAL(g_txt_subs_off, "txt_subs_off");
ZSC_DEFINE_GLOBAL(g_txt_autosave_on, "txt_autosave_on");
ZSC_DEFINE_GLOBAL(g_txt_autosave_off, "txt_autosave_off");
ZSC_DEFINE_GLOBAL(g_txt_char_saphrine, "txt_char_saphrine");
ZSC_DEFINE_GLOBAL(g_txt_char_arvenel, "txt_char_arvenel");
ZSC_DEFINE_GLOBAL(g_txt_char_dunmo, "txt_char_dunmo");
ZSC_DEFINE_GLOBAL(g_txt_godmode_on, "txt_godmode_on");
ZSC_DEFINE_GLOBAL(g_txt_godmode_off, "txt_godmode_off");
ZSC_DEFINE_GLOBAL(g_txt_cheat_unlitems_on, "txt_cheat_unlitems_on");
ZSC_DEFINE_GLOBAL(g_txt_cheat_unlitems_off, "txt_cheat_unlitems_off");
ZSC_DEFINE_GLOBAL(g_txt_heromode, "txt_heromode");
ZSC_DEFINE_GLOBAL(g_txt_game_one, "txt_game_one");
ZSC_DEFINE_GLOBAL(g_txt_game_one_hm, "txt_game_one_hm");
ZSC_DEFINE_GLOBAL(g_txt_game_two, "txt_game_two");
ZSC_DEFINE_GLOBAL(g_txt_game_two_hm, "txt_game_two_hm");
ZSC_DEFINE_GLOBAL(g_txt_game_three, "txt_game_three");
ZSC_DEFINE_GLOBAL(g_txt_game_three_hm, "txt_game_three_hm");

ZSC_DEFINE_VARIABLE(v_hero, "hero");

ZSC_DEFINE_FUNCTION(f_draw_text_ext_color, "draw_text_ext_color");

constexpr double kLeaveSpeed = -5, kLeaveSteps = 60;
constexpr double kLineSeparation = 20, kWrapWidth = 110;

bool IsUnset(const RValue& v) { return v.Kind() == KIND_UNSET || v.Kind() == KIND_UNDEFINED; }
// The script language's equality with a value; a variable never set equals nothing.
bool Equals(const RValue& v, const RValue& to) { return !IsUnset(v) && v == to; }
bool GlobalIs(const Frame& f, const VariableRecord& g, bool value) { return Equals(f.global(g).get(), RValue(value)); }

// The label of an item: a text global, or null when the item draws nothing.
using LabelChoice = VariableRecord* (*)(const Frame&);

VariableRecord* Quorvane(const Frame& f) { return GlobalIs(f, g_quorvane, false) ? &g_txt_qourv_off : &g_txt_quorv_on; }
VariableRecord* FullScreen(const Frame& f) {
    return truth(f.call(f_window_get_fullscreen)) ? &g_txt_fs_on : &g_txt_fs_off;
}
VariableRecord* Aspect(const Frame& f) {
    if (!GlobalIs(f, g_widescreen, false)) return &g_txt_aspectwide;
    return GlobalIs(f, g_camera_changed, false) ? &g_txt_aspectog : &g_txt_aspect43;
}
VariableRecord* Subtitles(const Frame& f) {
    return GlobalIs(f, g_subtitles_enabled, true) ? &g_txt_subs_on : &g_txt_subs_off;
}
VariableRecord* Autosave(const Frame& f) {
    return GlobalIs(f, g_autosave, true) ? &g_txt_autosave_on : &g_txt_autosave_off;
}
VariableRecord* Character(const Frame& f) {
    VariableRecord* const labels[] = {&g_txt_char_saphrine, &g_txt_char_arvenel, &g_txt_char_dunmo};
    const RValue character = f.global(g_character).get();
    for (int c = 0; c < 3; ++c)
        if (Equals(character, RValue(static_cast<double>(c)))) return labels[c];
    return nullptr;
}
VariableRecord* GodMode(const Frame& f) {
    return GlobalIs(f, g_health_toggle, true) ? &g_txt_godmode_on : &g_txt_godmode_off;
}
VariableRecord* UnlimitedItems(const Frame& f) {
    return GlobalIs(f, g_itemscheat, true) ? &g_txt_cheat_unlitems_on : &g_txt_cheat_unlitems_off;
}
VariableRecord* HeroMode(const Frame&) { return &g_txt_heromode; }
// A slot shows whether the game it held at the item's creation was played in hero mode.
bool HeroSlot(const Frame& f) { return !Equals(f.self(v_hero).get(), RValue(false)); }
VariableRecord* SlotOne(const Frame& f) { return HeroSlot(f) ? &g_txt_game_one_hm : &g_txt_game_one; }
VariableRecord* SlotTwo(const Frame& f) { return HeroSlot(f) ? &g_txt_game_two_hm : &g_txt_game_two; }
VariableRecord* SlotThree(const Frame& f) { return HeroSlot(f) ? &g_txt_game_three_hm : &g_txt_game_three; }

enum class Call { Plain, Wrapped };

// When an item leaves: the list of the plain items, or that of the main menu's items.
enum class Exits { Plain, MainMenu };

struct OptionItem {
    int32_t object;
    LabelChoice label;
    Call call;
    Exits exits;
    const char* section;  // the save slot's section, or null
};
const OptionItem kOptionItems[] = {
    {asset::obj_mm_quorvane, Quorvane, Call::Wrapped, Exits::Plain, nullptr},
    {asset::obj_mm_fullscreen, FullScreen, Call::Plain, Exits::Plain, nullptr},
    {asset::obj_mm_aspect, Aspect, Call::Plain, Exits::Plain, nullptr},
    {asset::obj_mm_subtitles, Subtitles, Call::Plain, Exits::Plain, nullptr},
    {asset::obj_mm_autosave, Autosave, Call::Plain, Exits::Plain, nullptr},
    {asset::obj_mm_char_select, Character, Call::Wrapped, Exits::Plain, nullptr},
    {asset::obj_mm_god_toggle, GodMode, Call::Plain, Exits::Plain, nullptr},
    {asset::obj_mm_unlimited_items_toggle, UnlimitedItems, Call::Plain, Exits::Plain, nullptr},
    {asset::obj_mm_hero_m, HeroMode, Call::Plain, Exits::Plain, nullptr},
    {asset::obj_mm_game_one, SlotOne, Call::Plain, Exits::MainMenu, "game one"},
    {asset::obj_mm_game_two, SlotTwo, Call::Plain, Exits::MainMenu, "game two"},
    {asset::obj_mm_game_three, SlotThree, Call::Plain, Exits::MainMenu, "game three"},
};

const OptionItem* ItemOf(const Frame& f) {
    const RValue object = f.self(v_object_index).get();
    for (const OptionItem& item : kOptionItems)
        if (object == RValue(static_cast<double>(item.object))) return &item;
    return nullptr;
}

void Leave(Frame& f) {
    f.self(v_vspeed) = kLeaveSpeed;
    f.self(v_alarm, 0) = kLeaveSteps;
}

}  // namespace

ZSC_EVENT(mm_option, Create, 0) {
    ZSC_LINE(1);
    zsc_Object_mm_item_Create_0(self_ptr, other_ptr);
    const OptionItem* item = ItemOf(*this);
    if (!item || !item->section) return;
    // A slot reads whether its game is in hero mode once, now; the file is closed again at once.
    ZSC_LINE(3);
    call(f_ini_open, ZSC_STR(game::kSaveFile));
    self(v_hero) = call(f_ini_read_string, str(item->section), ZSC_STR("hmodeactive"), RValue(false));
    call(f_ini_close);
}

ZSC_EVENT(mm_option, Step, 0) {
    const OptionItem* item = ItemOf(*this);
    if (!item) return;
    if (GlobalIs(*this, g_next_menu, true)) Leave(*this);
    if (GlobalIs(*this, g_menu_back, true)) Leave(*this);
    if (item->exits == Exits::MainMenu && GlobalIs(*this, g_main_menu_open, false)) Leave(*this);
}

ZSC_EVENT(mm_option, Draw, 0) {
    const OptionItem* item = ItemOf(*this);
    if (!item) return;
    const RValue x = self(v_x).get(), y = self(v_y).get();
    self(v_color) = truth(call(f_place_meeting, x, y, static_cast<double>(asset::obj_mm_select)))
                        ? self(v_select_color).get()
                        : self(v_title_color).get();
    VariableRecord* label = item->label(*this);
    if (!label) return;
    // Labels not set up yet (no language chosen) draw as nothing.
    const RValue value = global(*label).get();
    const RValue text = IsUnset(value) ? str("") : call(f_string_hash_to_newline, value);
    const RValue colour = self(v_color).get();
    if (item->call == Call::Wrapped)
        call(f_draw_text_ext_color, x, y, text, kLineSeparation, kWrapWidth, colour, colour, colour, colour, 1.0);
    else
        call(f_draw_text_color, x, y, text, colour, colour, colour, colour, 1.0);
}
