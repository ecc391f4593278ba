// "savedata.ini": the one table of the 79 keys a save slot holds, and the reads and writes of
// the file that the slot scripts, the new-game script and the boot object share.
#pragma once

#include <cstddef>

#include "game/records.h"
#include "runtime/zsc.h"

namespace game {

// The game's only settings and progress file, opened by its bare name.
inline constexpr const char* kSaveFile = "savedata.ini";

// How a key is stored: R as a number ("%f"), S as the text form of the value.
enum class Form { R, S };

// A key's value when it is missing (on load) or at a new game: a number, or the boolean false.
struct SlotValue {
    bool flag = false;  // the boolean false
    double number = 0;
};
inline constexpr SlotValue kFalse{true, 0};
constexpr SlotValue Num(double n) { return {false, n}; }

struct SlotKey {
    const char* key;
    VariableRecord& global;
    Form form;
    SlotValue loadDefault;  // what a load gives when the key is missing
    SlotValue newGame;      // what default_variables sets
};

// The 79 keys in the order the slot-1 save writes them.
extern const SlotKey kSlotKeys[];
extern const size_t kSlotKeyCount;

// Where the load order and the slot-2/3 save order differ from the table: these two keys swap.
inline constexpr const char* kVorliskDead = "vorlisk_dead";
inline constexpr const char* kVarkhelmDead = "varkhelm_dead";

// The number a load gives a number key that is missing or damaged (0 for any other key).
double SlotLoadDefault(const char* key);

// The slot scripts: slot 1, 2 or 3 ("game one", "game two", "game three").
void SaveSlot(zsc::Frame& f, int slot);
void LoadSlot(zsc::Frame& f, int slot);
// The new-game values of the 79 globals and last_item (the caller's flag is the script's own).
void SetNewGameValues(zsc::Frame& f);

// ini_read_string of a text-form key with a default. Text that is neither a number nor
// "true"/"false" (any letter case) cannot be tested as a flag without ending the game: it is
// taken as "0", with one debug line naming the section and key.
RValue ReadText(zsc::Frame& f, const char* section, const char* key, const RValue& defaultValue);

}  // namespace game
