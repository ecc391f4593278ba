// The inventory screen: a panel that slides down into the view, freezes the rest of the game,
// lays out the items carried in ten slots and the relics, counters, sword and shield around
// them, and slides back up and removes itself at the next menu press. The instances it makes
// for empty slots have no events of their own: the screen moves them with itself and removes
// them, by id, when it closes.
#include "game/inventory.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_GLOBAL(g_fairy_dust, "item_unlocked_fairy_dust");

ZSC_DEFINE_VARIABLE(v_empty_slots, "empty_slots");  // ids of the empty-slot instances, -1 elsewhere
ZSC_DEFINE_VARIABLE(v_item_slot_1, "item_slot_1");
ZSC_DEFINE_VARIABLE(v_item_slot_2, "item_slot_2");
ZSC_DEFINE_VARIABLE(v_item_slot_3, "item_slot_3");
ZSC_DEFINE_VARIABLE(v_item_slot_4, "item_slot_4");
ZSC_DEFINE_VARIABLE(v_item_slot_5, "item_slot_5");
ZSC_DEFINE_VARIABLE(v_item_slot_6, "item_slot_6");
ZSC_DEFINE_VARIABLE(v_item_slot_7, "item_slot_7");
ZSC_DEFINE_VARIABLE(v_item_slot_8, "item_slot_8");
ZSC_DEFINE_VARIABLE(v_item_slot_9, "item_slot_9");
ZSC_DEFINE_VARIABLE(v_item_slot_10, "item_slot_10");

VariableRecord* const kSlots[game::kSlotCount] = {&v_item_slot_1, &v_item_slot_2, &v_item_slot_3, &v_item_slot_4,
                                                  &v_item_slot_5, &v_item_slot_6, &v_item_slot_7, &v_item_slot_8,
                                                  &v_item_slot_9, &v_item_slot_10};

constexpr double kSlideSpeed = 6, kSlideSteps = 37;
constexpr double kPanelDepth = -2000, kCursorDepth = -1500;

// The music's gain, at once; a `music` that holds no sound (unset, -1, text) is left alone.
void MusicGain(Frame& f, double gain) {
    const RValue music = f.global(g_music).get();
    const uint32_t kind = music.Kind();
    if (kind != KIND_REAL && kind != KIND_INT32 && kind != KIND_INT64) return;
    if (!(static_cast<double>(music) >= 0)) return;
    f.call(f_audio_sound_gain, music, gain, 0.0);
}

using game::Exists;

// Runs `body` as each empty-slot instance this screen made that still exists.
template <class Body>
void EachEmptySlot(Frame& f, Body&& body) {
    for (int32_t i = 0; i < game::kSlotCount; ++i) {
        const RValue id = f.self(v_empty_slots, i).get();
        const uint32_t kind = id.Kind();
        if (kind == KIND_UNSET || kind == KIND_UNDEFINED || (kind == KIND_REAL && static_cast<double>(id) < 0))
            continue;
        f.with_(id, [&] {
            body();
            return true;
        });
    }
}

void SetEmptySlotSpeed(Frame& f, double speed) {
    EachEmptySlot(f, [&] { f.self(v_vspeed) = speed; });
}

// The remembered item after the ropes, bombs or bread ran out: the next of the three carried.
void RepairLastItem(Frame& f) {
    const bool rope = game::NotZero(f.global(g_rope_amt).get());
    const bool bombs = game::NotZero(f.global(g_bomb_amt).get());
    const bool bread = game::IsTrueFlag(f.global(g_have_bread).get());
    const auto is = [&](int32_t code) { return game::Equals(f.global(g_last_item).get(), code); };
    const auto set = [&](int32_t code) { f.global(g_last_item) = static_cast<double>(code); };
    if (is(game::kNoItem))
        set(rope ? asset::obj_inv_rope : bombs ? asset::obj_inv_bombs : bread ? asset::obj_inv_bread : game::kNoItem);
    if (is(asset::obj_inv_rope) && !rope)
        set(bombs ? asset::obj_inv_bombs : bread ? asset::obj_inv_bread : game::kNoItem);
    if (is(asset::obj_inv_bombs) && !bombs)
        set(rope ? asset::obj_inv_rope : bread ? asset::obj_inv_bread : game::kNoItem);
    if (is(asset::obj_inv_bread) && game::Equals(f.global(g_have_bread).get(), 0))
        set(rope ? asset::obj_inv_rope : bombs ? asset::obj_inv_bombs : game::kNoItem);
}

struct PanelPart {
    int32_t object;
    double dx, dy;
    VariableRecord* flag;  // created only while this flag equals true; nullptr: always
};

const PanelPart kPanelParts[] = {
    {asset::obj_hearts_amt, 50, -132, nullptr},
    {asset::obj_rubies_amt, 50, -108, nullptr},
    {asset::obj_lampoil_amt, 50, -85, nullptr},
    {asset::obj_inv_sword, 138, -135, nullptr},
    {asset::obj_inv_shield, 150, -90, nullptr},
    {asset::obj_selection_text, 25, -175, nullptr},
    // The relic row.
    {asset::obj_inv_haldrevin_feather, 60, -45, &g_haldrevin_feather},
    {asset::obj_inv_ruvelle_spore, 105, -45, &g_ruvelle_spore},
    {asset::obj_inv_fairy_dust, 150, -45, &g_fairy_dust},
    {asset::obj_inv_heat_crystal, 60, -18, &g_heat_crystal},
    {asset::obj_inv_cloak, 105, -18, &g_cloak},
    {asset::obj_inv_haldrevin_egg, 150, -18, &g_haldrevin_egg},
};

// Slot k (0-9): two columns 70 apart, five rows 30 apart.
double SlotX(int k) { return k < 5 ? -100 : -30; }
double SlotY(int k) { return -162 + 30 * (k % 5); }

}  // namespace

ZSC_EVENT(obj_magic_pouch, Create, 0) {
    ZSC_LINE(1);
    global(g_key_menu) = false;
    self(v_image_speed) = 0.0;
    self(v_image_index) = game::Equals(global(g_lang).get(), 0) ? 0.0 : 1.0;
    ZSC_LINE(4);
    call(f_instance_deactivate_all, true);
    call(f_instance_activate_object, asset::input_controller_object);
    call(f_instance_activate_object, asset::obj_dark_room);
    // Before the language has chosen a font there is none to set.
    const RValue font = global(g_font).get();
    if (font.Kind() == KIND_REAL || font.Kind() == KIND_INT32 || font.Kind() == KIND_INT64 || font.Kind() == KIND_REF)
        call(f_draw_set_font, font);
    self(v_control) = false;
    MusicGain(*this, 0.4);
    global(g_rumble) = false;
    if (game::Equals(global(g_lang).get(), 6)) {
        call(f_draw_set_halign, 0.0);
        call(f_draw_set_valign, 1.0);
    }
    ZSC_LINE(15);
    for (VariableRecord* slot : kSlots) self(*slot) = static_cast<double>(game::kNoItem);
    RepairLastItem(*this);
    // Filling: each owned item takes the first slot still empty.
    ZSC_LINE(40);
    for (size_t i = 0; i < game::kInventoryItemCount; ++i) {
        const game::InventoryItem& item = game::kInventoryItems[i];
        if (!item.owned(*this)) continue;
        for (VariableRecord* slot : kSlots)
            if (game::Equals(self(*slot).get(), game::kNoItem)) {
                self(*slot) = static_cast<double>(item.slotCode);
                break;
            }
    }
    ZSC_LINE(80);
    const RValue x = self(v_x).get(), y = self(v_y).get();
    const auto at = [&](double dx, double dy, double depth, const RValue& object) {
        return call(f_instance_create_depth, x + RValue(dx), y + RValue(dy), depth, object);
    };
    for (const PanelPart& part : kPanelParts)
        if (part.flag == nullptr || game::IsTrueFlag(global(*part.flag).get()))
            at(part.dx, part.dy, kPanelDepth, static_cast<double>(part.object));
    for (int k = 0; k < game::kSlotCount; ++k) {
        const RValue code = self(*kSlots[k]).get();
        const RValue id = at(SlotX(k), SlotY(k), kPanelDepth, code);
        self(v_empty_slots, k) = game::Equals(code, game::kNoItem) ? RValue(id) : RValue(-1.0);
    }
    SetEmptySlotSpeed(*this, kSlideSpeed);
    // The cursor beside the remembered item; at the first slot when there is none, or when the
    // remembered item got no slot in this opening.
    ZSC_LINE(105);
    const RValue last = global(g_last_item).get();
    const game::InventoryItem* remembered = game::ItemBySlot(last);
    if (remembered != nullptr && Exists(*this, remembered->slotCode)) {
        const RValue slotObject = static_cast<double>(remembered->slotCode);
        call(f_instance_create_depth, dot(slotObject, v_x).get() - RValue(30.0), dot(slotObject, v_y).get(),
             kCursorDepth, static_cast<double>(asset::obj_inv_select));
    } else {
        at(-130, -162, kCursorDepth, static_cast<double>(asset::obj_inv_select));
    }
    ZSC_LINE(111);
    self(v_vspeed) = kSlideSpeed;
    self(v_alarm, 0) = kSlideSteps;
}

ZSC_EVENT(obj_magic_pouch, Alarm, 0) {
    ZSC_LINE(1);
    self(v_control) = true;
    self(v_vspeed) = 0.0;
    SetEmptySlotSpeed(*this, 0);
}

ZSC_EVENT(obj_magic_pouch, Step, 0) {
    ZSC_LINE(1);
    if (truth(global(g_key_menu))) {
        self(v_vspeed) = -kSlideSpeed;
        self(v_alarm, 0) = kSlideSteps;
        SetEmptySlotSpeed(*this, -kSlideSpeed);
    }
    ZSC_LINE(6);
    if (!Exists(*this, asset::obj_player) && game::IsTrueFlag(global(g_rumble).get())) global(g_rumble) = false;
}

// Outside View 0: the screen has slid out; the game runs again.
ZSC_EVENT(obj_magic_pouch, Other, 40) {
    ZSC_LINE(1);
    global(g_inven_open) = false;
    global(g_crouch) = false;
    call(f_instance_activate_all);
    MusicGain(*this, 1);
    EachEmptySlot(*this, [&] { call(f_instance_destroy); });
    call(f_instance_destroy);
}
