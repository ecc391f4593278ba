// The inventory's item table and name table (see inventory.h).
#include "game/inventory.h"
#include "game/records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <strings.h>

#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace game {

namespace {

// Holds two constant tables, one of usable items and one of their names, and answers lookups into
// them. Game values first go through Number, which Equals and NotZero build on, so that reals,
// booleans, integers and numeric text compare alike. The item table pairs object indexes and
// selection codes with callbacks that read the globals afresh on each call, and the panel's draw
// events reach icons through ItemBySlot. FindItemName joins a selection code with the current
// lantern or canteen state to pick a name row. Selection codes tie the two tables together, so a
// code changed in one must change in the other.
ZSC_DEFINE_GLOBAL(g_wand, "item_unlocked_wand_of_brellin");

// An empty result means "not a number", which lets callers tell an unset value from a real 0.
std::optional<double> Number(const RValue& v) {
    switch (v.Kind()) {
        case KIND_REAL:
        case KIND_BOOL:
        case KIND_INT32:
        case KIND_INT64:
            return static_cast<double>(v);
        case KIND_STRING: {
            const char* text = v.AsCStringOrEmpty();
            if (strcasecmp(text, "true") == 0) return 1.0;
            if (strcasecmp(text, "false") == 0) return 0.0;
            char* end = nullptr;
            const double d = std::strtod(text, &end);
            // The whole text must be consumed: "12" gives 12, while "12a" and an empty text give
            // no number.
            if (end == text || *end != '\0') return std::nullopt;
            return d;
        }
        default:
            return std::nullopt;
    }
}

// The lantern's icon by `lanterntype` 1, 2, 3.
int32_t LanternIcon(Frame& f) {
    const RValue kind = f.global(g_lanterntype).get();
    constexpr int32_t kIcons[] = {asset::spr_pic_lantern, asset::spr_pic_magic_lantern, asset::spr_pic_fairy_lantern};
    // Kinds count from 1 and the array from 0, so `lanterntype` 2 matches at k = 1 and gives the
    // magic lantern.
    for (int k = 0; k < 3; ++k)
        if (Equals(kind, k + 1)) return kIcons[k];
    // Picture in the panel draws nothing for -1.
    return -1;
}
// The canteen: empty while `canteen_full` equals false, else full.
bool CanteenEmpty(Frame& f) { return Equals(f.global(g_canteen_full).get(), 0); }
// Shares its test with FindItemName, so icon and name agree. An unset `canteen_full` does not
// equal 0 and therefore shows as full.
int32_t CanteenIcon(Frame& f) {
    return CanteenEmpty(f) ? asset::spr_pic_canteen_empty : asset::spr_pic_canteen_full;
}

// The argument is pasted into the body, so the lambda captures nothing and converts to the plain
// function pointer the table stores.
#define GAME_FIXED_ICON(n) [](Frame&) -> int32_t { return n; }
// The flag must equal 1; unlike with NotZero, a 2 does not count as owned.
#define GAME_FLAG(g) [](Frame& f) { return IsTrueFlag(f.global(g).get()); }

}  // namespace

// Compares within g_MathEpsilon. A value without a number equals nothing, not even 0.
bool Equals(const RValue& v, double n) {
    const std::optional<double> d = Number(v);
    return d && std::fabs(*d - n) <= g_MathEpsilon;
}

// Not the negation of Equals(v, 0): both are false for an unset value.
bool NotZero(const RValue& v) {
    const std::optional<double> d = Number(v);
    return d && std::fabs(*d) > g_MathEpsilon;
}

// Row order is the filling order and is independent of the selection codes: bread comes third but
// has code 12. The shroud's condition requires the cape flag to be off, so at most ten of the
// eleven rows are owned at once, which matches kSlotCount.
const InventoryItem kInventoryItems[] = {
    {asset::obj_inv_rope, 3, [](Frame& f) { return NotZero(f.global(g_rope_amt).get()); },
     GAME_FIXED_ICON(asset::spr_pic_rope)},
    {asset::obj_inv_bombs, 4, [](Frame& f) { return NotZero(f.global(g_bomb_amt).get()); },
     GAME_FIXED_ICON(asset::spr_pic_bombs)},
    {asset::obj_inv_bread, 12, GAME_FLAG(g_have_bread), GAME_FIXED_ICON(asset::spr_pic_bread)},
    {asset::obj_inv_power_glove, 5, GAME_FLAG(g_power_glove), GAME_FIXED_ICON(asset::spr_pic_power_glove)},
    {asset::obj_inv_flute, 6, GAME_FLAG(g_flute), GAME_FIXED_ICON(asset::spr_pic_flute)},
    {asset::obj_inv_lantern, 7, [](Frame& f) { return NotZero(f.global(g_lanterntype).get()); }, LanternIcon},
    {asset::obj_inv_magic_cape, 8, GAME_FLAG(g_magic_cape), GAME_FIXED_ICON(asset::spr_pic_magic_cape)},
    {asset::obj_inv_shroud, 11,
     [](Frame& f) { return !IsTrueFlag(f.global(g_magic_cape).get()) && IsTrueFlag(f.global(g_green_shroud).get()); },
     GAME_FIXED_ICON(asset::spr_pic_shroud)},
    {asset::obj_inv_wand_of_brellin, 9, GAME_FLAG(g_wand), GAME_FIXED_ICON(asset::spr_pic_wand)},
    {asset::obj_inv_canteen, 10, GAME_FLAG(g_canteen), CanteenIcon},
    {asset::obj_inv_magic_cloak, 13, GAME_FLAG(g_magic_cloak), GAME_FIXED_ICON(asset::spr_pic_magic_cloak)},
};
// Counted here because the header declares the array without a size.
const size_t kInventoryItemCount = std::size(kInventoryItems);

// The draw events of the bread, shroud, rope and bombs use the result without a null test, so
// their rows must stay in the table.
const InventoryItem* ItemBySlot(const RValue& slotCode) {
    for (const InventoryItem& item : kInventoryItems)
        if (Equals(slotCode, item.slotCode)) return &item;
    return nullptr;
}

const InventoryItem* ItemBySelection(const RValue& selection) {
    for (const InventoryItem& item : kInventoryItems)
        if (Equals(selection, item.selection)) return &item;
    return nullptr;
}

namespace {

// A name row: the selection code, the lantern kind or canteen state it belongs to (0 for the
// other items; the canteen: 0 empty, 1 full), and the names in languages 0 to 6.
struct NameRow {
    int code;
    int variant;
    // Indexed directly by language, so the order is fixed: index 2 of the code 5 row gives "Gant
    // de" over "Pouvoir".
    ItemName names[7];
};

constexpr NamePlace L = NamePlace::Line, G = NamePlace::GloveLine, T = NamePlace::TwoLines,
                    U = NamePlace::UpperLine;

// Each pair of code and variant occurs once. Entries placed as T carry a second text; those placed
// as L, G or U have nullptr there.
const NameRow kNames[] = {
    {3, 0, {{"Ropes", nullptr, L}, {"Cuerdas", nullptr, L}, {"Cordes", nullptr, L}, {"Seile", nullptr, L},
            {"Touwen", nullptr, L}, {"Corde", nullptr, L}, {"Канаты", nullptr, L}}},
    {4, 0, {{"Bombs", nullptr, L}, {"Bombas", nullptr, L}, {"Bombes", nullptr, L}, {"Bomben", nullptr, L},
            {"Bommen", nullptr, L}, {"Bombe", nullptr, L}, {"Бомбы", nullptr, L}}},
    {5, 0, {{"Power Glove", nullptr, G}, {"Guante de Poder", nullptr, G}, {"Gant de", "Pouvoir", T},
            {"Handschuh", "der Macht", T}, {"Vechthandschoen", nullptr, G}, {"Guanto di Potere", nullptr, G},
            {"Рукавица Силы", nullptr, G}}},
    {6, 0, {{"Flute", nullptr, L}, {"Flauta", nullptr, L}, {"Flûte", nullptr, L}, {"Flöte", nullptr, L},
            {"Fluit", nullptr, L}, {"Flauto", nullptr, L}, {"Флейта", nullptr, L}}},
    {7, 1, {{"Lantern", nullptr, L}, {"Linterna", nullptr, L}, {"Lanterne", nullptr, L}, {"Laterne", nullptr, L},
            {"Lantaren", nullptr, L}, {"Lanterna", nullptr, L}, {"Фонарь", nullptr, L}}},
    {7, 2, {{"Magic", "Lantern", T}, {"Linterna", "Mágica", T}, {"Lanterne", "Magique", T},
            {"Magische", "Laterne", T}, {"Toverlantaren", nullptr, U}, {"Lanterna", "Magica", T},
            {"Волшебный", "Фонарь", T}}},
    {7, 3, {{"Fairy", "Lantern", T}, {"Linterna", "de las Hadas", T}, {"Lanterne", "des Fées", T},
            {"Feenlaterne", nullptr, L}, {"Feeën", "Lantaren", T}, {"Lanterna", "delle Fate", T},
            {"Фонарь", "Фей", T}}},
    {8, 0, {{"Magic", "Cape", T}, {"Capa", "Mágica", T}, {"Cape", "Magique", T}, {"Magischer", "Umhang", T},
            {"Tovercape", nullptr, L}, {"Cappa", "Magica", T}, {"Волшебный", "Плащ", T}}},
    {9, 0, {{"Wand of", "Brellin", T}, {"Bastón de", "Brellin", T}, {"Wand of", "Brellin", T},
            {"Zauberstab", "von Brellin", T}, {"Toverstaf", "van Brellin", T}, {"Bacchetta di", "Brellin", T},
            {"Жезл", "Бреллина", T}}},
    {10, 0, {{"Canteen", "(Empty)", T}, {"Cantimplora", "(Vacía)", T}, {"Flacon", "(vide)", T},
             {"Flasche", "(leer)", T}, {"Veldfles", "(Leeg)", T}, {"Borraccia", "(Vuota)", T},
             {"Фляга", "(Пустая)", T}}},
    {10, 1, {{"Canteen", "(Full)", T}, {"Cantimplora", "(Llena)", T}, {"Flacon", nullptr, L},
             {"Flasche", "(voll)", T}, {"Veldfles", nullptr, L}, {"Borraccia", "(Piena)", T},
             {"Фляга", "(Полная)", T}}},
    {11, 0, {{"Shroud", nullptr, L}, {"Velo", nullptr, L}, {"Suaire", nullptr, L}, {"Schleier", nullptr, L},
             {"Sluier", nullptr, L}, {"Sindone", nullptr, L}, {"Покрывало", nullptr, L}}},
    {12, 0, {{"Bread", nullptr, L}, {"Pan", nullptr, L}, {"Pain", nullptr, L}, {"Brot", nullptr, L},
             {"Brood", nullptr, L}, {"Pane", nullptr, L}, {"Хлеб", nullptr, L}}},
    {13, 0, {{"Magic", "Cloak", T}, {"Manto", "Mágico", T}, {"Manteau", "Magique", T},
             {"Magischer", "Schleier", T}, {"Tovermantel", nullptr, L}, {"Mantello", "Magico", T},
             {"Невидимый", "Плащ", T}}},
};

}  // namespace

// Does not check whether the item is owned. The result points into the static table, so the caller
// must not free it.
const ItemName* FindItemName(Frame& f, int selection, int lang) {
    // Keeps the index into the seven names in range.
    if (lang < 0 || lang > 6) return nullptr;
    int variant = 0;
    if (selection == 7) {
        // Starts as "no kind", so a lantern value other than 1, 2 or 3 yields no name instead of
        // falling back to a row.
        variant = -1;
        for (int k = 1; k <= 3; ++k)
            if (Equals(f.global(g_lanterntype).get(), k)) variant = k;
        if (variant < 0) return nullptr;
    } else if (selection == 10) {
        // With language 2, an empty canteen picks "Flacon" over "(vide)", a full one just "Flacon"
        // on one line.
        variant = CanteenEmpty(f) ? 0 : 1;
    }
    for (const NameRow& row : kNames)
        if (row.code == selection && row.variant == variant) return &row.names[lang];
    // Reached for codes without a row, such as 2.
    return nullptr;
}

}  // namespace game
