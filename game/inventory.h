// The inventory's shared tables: the usable items in the order the screen fills its ten slots
// (slot code, condition, selection code, icon), and the item names per selection code and
// language. The screen, its cursor and the name script all read them from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game_assets.h"
#include "runtime/zsc.h"

namespace game {

// A global read as a number the way the game compares it: reals and booleans as they are, and
// the texts a save slot leaves ("1", "0", "true", "false") as the number they spell. Anything
// else (unset, other text) matches no number.
bool Equals(const RValue& v, double n);
inline bool IsTrueFlag(const RValue& v) { return Equals(v, 1); }
// "is not 0" for an amount: a value that reads as no number counts as 0 (nothing carried).
bool NotZero(const RValue& v);

struct InventoryItem {
    int32_t slotCode;   // the object index of the item's slot object
    int32_t selection;  // the value of `invSelect` while the cursor stands on it
    bool (*owned)(zsc::Frame&);
    int32_t (*icon)(zsc::Frame&);  // -1: no icon for the current state
};

// The usable items in filling order; the magic cape and the shroud share one place.
extern const InventoryItem kInventoryItems[];
extern const size_t kInventoryItemCount;
// The row of a slot code or of a selection code, or nullptr.
const InventoryItem* ItemBySlot(const RValue& slotCode);
const InventoryItem* ItemBySelection(const RValue& selection);

// The empty-slot object, also `last_item` for no item.
inline constexpr int32_t kNoItem = asset::par_collectable;
inline constexpr int32_t kSlotCount = 10;

// Where a name is drawn from the selection text's position.
enum class NamePlace {
    Line,       // one line at (x + 30, y)
    GloveLine,  // one line at (x + 25, y)
    TwoLines,   // (x + 30, y - 9) and (x + 30, y + 11)
    UpperLine,  // one line at the first line's place (x + 30, y - 9)
};

struct ItemName {
    const char* first;
    const char* second;  // nullptr unless two lines
    NamePlace place;
};

// The name of the item with this selection code in language `lang` (0-6) for the current
// lantern and canteen state, or nullptr when nothing is named.
const ItemName* FindItemName(zsc::Frame& f, int selection, int lang);

}  // namespace game
