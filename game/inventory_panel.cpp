// The objects of the inventory screen's panel: the item slots and relic pictures, the status
// counters and the selection text. They slide in and out with the screen and remove themselves
// once it is gone; each draws one picture, number or name. Also the bread test object.
#include <array>
#include <cstddef>

#include "game/inventory.h"
#include "game/records.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(scr_magic_pouch);

namespace {

ZSC_DEFINE_VARIABLE(v_health_amt, "health_amt");

constexpr double kSlideSpeed = 6, kSlideSteps = 37;

// The three events every panel object shares.
void SlideIn(Frame& f) {
    f.self(v_vspeed) = kSlideSpeed;
    f.self(v_alarm, 0) = kSlideSteps;
}
void Rest(Frame& f) { f.self(v_vspeed) = 0.0; }
void FollowScreen(Frame& f) {
    if (truth(f.global(g_key_menu))) {
        f.self(v_vspeed) = -kSlideSpeed;
        f.self(v_alarm, 0) = kSlideSteps;
    }
    if (!truth(f.call(f_instance_exists, asset::obj_magic_pouch))) f.call(f_instance_destroy);
}

void LeftAligned(Frame& f) { f.call(f_draw_set_halign, 0.0); }

// A picture, frame 1, 30 pixels left of the instance; -1 draws nothing.
void Picture(Frame& f, int32_t sprite) {
    if (sprite < 0) return;
    f.call(f_draw_sprite, static_cast<double>(sprite), 1.0, f.self(v_x).get() - RValue(30.0), f.self(v_y).get());
}

// A number or text at (x, y) as the current drawing state shows it.
void Number(Frame& f, const RValue& value) {
    f.call(f_draw_text, f.self(v_x).get(), f.self(v_y).get(), f.call(f_string_hash_to_newline, value));
}

// The sprite of the level a global holds, from a table of levels 1, 2, ...; -1 for others.
int32_t ByLevel(Frame& f, VariableRecord& level, std::initializer_list<int32_t> sprites) {
    int n = 1;
    for (int32_t s : sprites) {
        if (game::Equals(f.global(level).get(), n)) return s;
        ++n;
    }
    return -1;
}

int32_t SwordSprite(Frame& f) {
    return ByLevel(f, g_swordtype, {asset::spr_pic_sword_1, asset::spr_pic_sword_2, asset::spr_pic_sword_3});
}
int32_t ShieldSprite(Frame& f) {
    if (game::Equals(f.global(g_shieldtype).get(), 2)) return asset::spr_pic_shield_2;
    if (!game::Equals(f.global(g_shieldtype).get(), 1)) return -1;
    // Characters are numbered from 0.
    for (int32_t character = 0; character < 3; ++character)
        if (game::Equals(f.global(g_character).get(), character))
            return std::array<int32_t, 3>{asset::spr_pic_shield_1, asset::spr_pic_shield_1b,
                                          asset::spr_pic_shield_1c}[character];
    return -1;
}

// A relic: spent once its follow-on item is owned. The first presentation hides a spent relic,
// the reworked one shows its second frame.
void Relic(Frame& f, int32_t sprite, bool spent) {
    f.self(v_image_speed) = 0.0;
    const bool first = game::Equals(f.global(g_quorvane).get(), 0);
    const RValue alpha = first && spent ? RValue(0.0) : f.self(v_image_alpha).get();
    const double frame = !first && spent ? 1.0 : 0.0;
    f.call(f_draw_sprite_ext, static_cast<double>(sprite), frame, f.self(v_x).get() - RValue(30.0), f.self(v_y).get(),
           f.self(v_image_xscale).get(), f.self(v_image_yscale).get(), f.self(v_image_angle).get(),
           f.self(v_image_blend).get(), alpha);
}
// A follow-on flag is set when it does not equal false; one that reads as no number (never set)
// counts as not set.
bool FlagSet(Frame& f, VariableRecord& flag) { return game::NotZero(f.global(flag).get()); }

}  // namespace

// The panel family: the same Create, Alarm 0 and Step for every member.
#define GAME_PANEL_OBJECT(object)                                 \
    ZSC_EVENT(object, Create, 0) { SlideIn(*this); }              \
    ZSC_EVENT(object, Alarm, 0) { Rest(*this); }                  \
    ZSC_EVENT(object, Step, 0) { FollowScreen(*this); }
GAME_PANEL_OBJECT(obj_inv_sword)
GAME_PANEL_OBJECT(obj_inv_shield)
GAME_PANEL_OBJECT(obj_inv_bread)
GAME_PANEL_OBJECT(obj_inv_shroud)
GAME_PANEL_OBJECT(obj_inv_power_glove)
GAME_PANEL_OBJECT(obj_inv_flute)
GAME_PANEL_OBJECT(obj_inv_lantern)
GAME_PANEL_OBJECT(obj_inv_fairy_dust)
GAME_PANEL_OBJECT(obj_inv_wand_of_brellin)
GAME_PANEL_OBJECT(obj_inv_canteen)
GAME_PANEL_OBJECT(obj_inv_heat_crystal)
GAME_PANEL_OBJECT(obj_inv_magic_cloak)
GAME_PANEL_OBJECT(obj_inv_cloak)
GAME_PANEL_OBJECT(obj_inv_magic_cape)
GAME_PANEL_OBJECT(obj_inv_haldrevin_egg)
GAME_PANEL_OBJECT(obj_inv_haldrevin_feather)
GAME_PANEL_OBJECT(obj_inv_rope)
GAME_PANEL_OBJECT(obj_inv_bombs)
GAME_PANEL_OBJECT(obj_inv_ruvelle_spore)
GAME_PANEL_OBJECT(obj_rubies_amt)
GAME_PANEL_OBJECT(obj_lampoil_amt)
GAME_PANEL_OBJECT(obj_sword_type)
GAME_PANEL_OBJECT(obj_shield_type)
GAME_PANEL_OBJECT(obj_selection_text)
#undef GAME_PANEL_OBJECT

// The usable items: the icon of the item table.
#define GAME_ITEM_DRAW(object)                                                              \
    ZSC_EVENT(object, Draw, 0) {                                                            \
        const game::InventoryItem* item = game::ItemBySlot(static_cast<double>(asset::object)); \
        if (item != nullptr) Picture(*this, item->icon(*this));                             \
    }
GAME_ITEM_DRAW(obj_inv_power_glove)
GAME_ITEM_DRAW(obj_inv_flute)
GAME_ITEM_DRAW(obj_inv_lantern)
GAME_ITEM_DRAW(obj_inv_wand_of_brellin)
GAME_ITEM_DRAW(obj_inv_canteen)
GAME_ITEM_DRAW(obj_inv_magic_cloak)
GAME_ITEM_DRAW(obj_inv_magic_cape)
#undef GAME_ITEM_DRAW

ZSC_EVENT(obj_inv_bread, Draw, 0) {
    LeftAligned(*this);
    Picture(*this, game::ItemBySlot(static_cast<double>(asset::obj_inv_bread))->icon(*this));
}
ZSC_EVENT(obj_inv_shroud, Draw, 0) {
    LeftAligned(*this);
    Picture(*this, game::ItemBySlot(static_cast<double>(asset::obj_inv_shroud))->icon(*this));
}
ZSC_EVENT(obj_inv_rope, Draw, 0) {
    LeftAligned(*this);
    Picture(*this, game::ItemBySlot(static_cast<double>(asset::obj_inv_rope))->icon(*this));
    Number(*this, global(g_rope_amt).get());
}
ZSC_EVENT(obj_inv_bombs, Draw, 0) {
    LeftAligned(*this);
    Picture(*this, game::ItemBySlot(static_cast<double>(asset::obj_inv_bombs))->icon(*this));
    Number(*this, global(g_bomb_amt).get());
}

ZSC_EVENT(obj_inv_sword, Draw, 0) { Picture(*this, SwordSprite(*this)); }
ZSC_EVENT(obj_inv_shield, Draw, 0) { Picture(*this, ShieldSprite(*this)); }

ZSC_EVENT(obj_inv_fairy_dust, Draw, 0) {
    Relic(*this, asset::spr_pic_fairy_dust, FlagSet(*this, g_magic_cloak));
}
ZSC_EVENT(obj_inv_heat_crystal, Draw, 0) {
    Relic(*this, asset::spr_pic_heat_crystal, game::Equals(global(g_swordtype).get(), 3));
}
ZSC_EVENT(obj_inv_cloak, Draw, 0) {
    Relic(*this, asset::spr_pic_cloak, FlagSet(*this, g_magic_cloak));
}
ZSC_EVENT(obj_inv_haldrevin_egg, Draw, 0) {
    Relic(*this, asset::spr_pic_haldrevin_egg, FlagSet(*this, g_flute));
}
ZSC_EVENT(obj_inv_haldrevin_feather, Draw, 0) {
    Relic(*this, asset::spr_pic_haldrevin_feather, FlagSet(*this, g_magic_cape));
}
ZSC_EVENT(obj_inv_ruvelle_spore, Draw, 0) {
    Relic(*this, asset::spr_pic_ruvelle_spore, FlagSet(*this, g_power_glove));
}

// ---- Status counters -------------------------------------------------------------------------

ZSC_EVENT(obj_hearts_amt, Create, 0) {
    const RValue most = global(g_max_health).get();
    const uint32_t kind = most.Kind();
    const bool number = kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
    self(v_health_amt) = number ? RValue(static_cast<double>(most) / 2.0) : RValue(0.0);
    SlideIn(*this);
}
ZSC_EVENT(obj_hearts_amt, Alarm, 0) { Rest(*this); }
ZSC_EVENT(obj_hearts_amt, Step, 0) { FollowScreen(*this); }
ZSC_EVENT(obj_hearts_amt, Draw, 0) {
    LeftAligned(*this);
    Number(*this, self(v_health_amt).get());
}
ZSC_EVENT(obj_rubies_amt, Draw, 0) {
    LeftAligned(*this);
    Number(*this, global(g_rubie_amt).get());
}
ZSC_EVENT(obj_lampoil_amt, Draw, 0) {
    LeftAligned(*this);
    Number(*this, global(g_lampoil_amt).get());
}
ZSC_EVENT(obj_sword_type, Draw, 0) {
    LeftAligned(*this);
    if (game::Equals(global(g_swordtype).get(), 1))
        call(f_draw_sprite, static_cast<double>(asset::spr_pic_sword_1), self(v_image_index).get(), self(v_x).get(),
             self(v_y).get());
}
ZSC_EVENT(obj_shield_type, Draw, 0) {
    LeftAligned(*this);
    if (game::Equals(global(g_shieldtype).get(), 1))
        call(f_draw_sprite, static_cast<double>(asset::spr_pic_shield_1), self(v_image_index).get(), self(v_x).get(),
             self(v_y).get());
}

// ---- Selection text ------------------------------------------------------------------------

ZSC_EVENT(obj_selection_text, Draw, 0) {
    LeftAligned(*this);
    script(zsc_Script_scr_magic_pouch);
}

// ---- The bread test object -----------------------------------------------------------------

// Struck by the sword: grants the bread.
ZSC_EVENT(test_bread, Step, 0) {
    if (!truth(call(f_place_meeting, self(v_x).get(), self(v_y).get(), asset::obj_player_attack))) return;
    if (!truth(call(f_instance_exists, asset::obj_player))) return;
    if (game::IsTrueFlag(dot(static_cast<double>(asset::obj_player), v_attack).get())) global(g_have_bread) = true;
}
