// The slot table of "savedata.ini" and the reads and writes that every slot script shares.
#include "game/records.h"
#include "game/save_data.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game_assets.h"
#include "runtime/convert.h"

using namespace zsc;
using namespace game::records;

namespace game {

// key, global, form, default on load, new-game value: in the order the slot-1 save writes them.
// The new-game world-map cursor (289, 65) differs from a load's default (10, 10); health_cap's
// default is the heart bar of six health.
#define GAME_SLOT_KEYS(X)                                                                                   \
    X("continues", continues, R, Num(3), Num(3))                                                            \
    X("cursor_spawn_x", cursor_spawn_x, R, Num(10), Num(289))                                               \
    X("cursor_spawn_y", cursor_spawn_y, R, Num(10), Num(65))                                                \
    X("wunlock ostrevane", world_unlocked_ostrevane_tower, S, kFalse, kFalse)                               \
    X("wunlock quenvelt", world_unlocked_quenvelt, S, kFalse, kFalse)                                       \
    X("wunlock lumarec_lake", world_unlocked_lumarec_lake, S, kFalse, kFalse)                               \
    X("wunlock maldoviq_palace", world_unlocked_maldoviq_palace, S, kFalse, kFalse)                         \
    X("wunlock cendrollo_swamp", world_unlocked_cendrollo_swamp, S, kFalse, kFalse)                         \
    X("wunlock ruvelle_forest", world_unlocked_ruvelle_forest, S, kFalse, kFalse)                           \
    X("wunlock fairy_pool", world_unlocked_fairy_pool, S, kFalse, kFalse)                                   \
    X("wunlock tressomar_ship", world_unlocked_tressomar_ship, S, kFalse, kFalse)                           \
    X("wunlock shrine_of_brellin", world_unlocked_shrine_of_brellin, S, kFalse, kFalse)                     \
    X("wunlock kelsibr_cave", world_unlocked_kelsibor_cave, S, kFalse, kFalse)                              \
    X("wunlock virstenna_palace", world_unlocked_virstenna_palace, S, kFalse, kFalse)                       \
    X("wunlock pirthel_forest", world_unlocked_pirthel_forest, S, kFalse, kFalse)                           \
    X("inv_select", invSelect, R, Num(0), Num(0))                                                           \
    X("lifeup", lifeup, R, Num(0), Num(0))                                                                  \
    X("health_cap", health_cap, S, Num(asset::spr_heart_meter_309), Num(asset::spr_heart_meter_309))       \
    X("health_amt", health_amt, R, Num(6), Num(6))                                                          \
    X("max_health", max_health, R, Num(6), Num(6))                                                          \
    X("rubies", rubie_amt, R, Num(0), Num(0))                                                               \
    X("swordtype", swordtype, R, Num(1), Num(1))                                                            \
    X("shieldtype", shieldtype, R, Num(1), Num(1))                                                          \
    X("lanterntype", lanterntype, R, Num(0), Num(0))                                                        \
    X("canteen_full", canteen_full, S, kFalse, kFalse)                                                      \
    X("lampoil_amt", lampoil_amt, R, Num(0), Num(0))                                                        \
    X("rope_amt", rope_amt, R, Num(0), Num(0))                                                              \
    X("bomb_amt", bomb_amt, R, Num(0), Num(0))                                                              \
    X("ilock_gs", item_unlocked_green_shroud, S, kFalse, kFalse)                                            \
    X("ilock_cloak", item_unlocked_cloak, S, kFalse, kFalse)                                                \
    X("ilock_he", item_unlocked_haldrevin_egg, S, kFalse, kFalse)                                           \
    X("ilock_flute", item_unlocked_flute, S, kFalse, kFalse)                                                \
    X("ilock_spore", item_unlocked_ruvelle_spore, S, kFalse, kFalse)                                        \
    X("ilock_pg", item_unlocked_power_glove, S, kFalse, kFalse)                                             \
    X("ilock_fd", item_unlocked_fairy_dust, S, kFalse, kFalse)                                              \
    X("ilock_hf", item_unlocked_haldrevin_feather, S, kFalse, kFalse)                                       \
    X("ilock_mc", item_unlocked_magic_cape, S, kFalse, kFalse)                                              \
    X("have_bread", have_bread, S, kFalse, kFalse)                                                          \
    X("ilock_canteen", item_unlocked_canteen, S, kFalse, kFalse)                                            \
    X("ilock_hc", item_unlocked_heat_crystal, S, kFalse, kFalse)                                            \
    X("ilock_magic_cloak", item_unlocked_magic_cloak, S, kFalse, kFalse)                                    \
    X("ilock_tavq", item_unlocked_wand_of_brellin, S, kFalse, kFalse)                                       \
    X("script_fisherman", free_fisherman, S, kFalse, kFalse)                                                \
    X("script_prastevin", prastevin_capture, S, kFalse, kFalse)                                             \
    X("witches_dead", witches_dead, S, kFalse, kFalse)                                                      \
    X("quelmancer_dead", quelmancer_dead, S, kFalse, kFalse)                                                \
    X("druvane_dead", druvane_dead, S, kFalse, kFalse)                                                      \
    X("vorlisk_dead", vorlisk_dead, S, kFalse, kFalse)                                                      \
    X("varkhelm_dead", varkhelm_dead, S, kFalse, kFalse)                                                    \
    X("thraxivar_dead", thraxivar_dead, S, kFalse, kFalse)                                                  \
    X("sethrawn_dead", sethrawn_dead, S, kFalse, kFalse)                                                    \
    X("quenvelt_boulder", quenvelt_boulder_destroyed, S, kFalse, kFalse)                                    \
    X("ostrevane_boulder", ostrevane_boulder_destroyed, S, kFalse, kFalse)                                  \
    X("maldoviq_boulder", maldoviq_boulder_destroyed, S, kFalse, kFalse)                                    \
    X("ferrowyn_skullwall", ferrowyn_skullwall_destroyed, S, kFalse, kFalse)                                \
    X("lumarec_skullwall", lumarec_skullwall_destroyed, S, kFalse, kFalse)                                  \
    X("virstenna_skullwall", virstenna_skullwall_destroyed, S, kFalse, kFalse)                              \
    X("fairy_life", fairy_life, S, kFalse, kFalse)                                                          \
    X("varkhelm_life", varkhelm_life, S, kFalse, kFalse)                                                    \
    X("vorlisk_life", vorlisk_life, S, kFalse, kFalse)                                                      \
    X("tuvo_belko_3_key", tuvo_belko_map3_key, S, kFalse, kFalse)                                           \
    X("salvenor_4_key", salvenor_map4_key, S, kFalse, kFalse)                                               \
    X("ferrowyn_12_key", ferrowyn_map12_key, S, kFalse, kFalse)                                             \
    X("ferrowyn_13_key", ferrowyn_map13_key, S, kFalse, kFalse)                                             \
    X("tressomar_4_key", tressomar_ship_map4_key, S, kFalse, kFalse)                                        \
    X("ferrowyn_5_key", ferrowyn_map5_key, S, kFalse, kFalse)                                               \
    X("ostrevane_4_key", ostrevane_tower_map4_key, S, kFalse, kFalse)                                       \
    X("lumarec_10_key", lumarec_lake_map10_key, S, kFalse, kFalse)                                          \
    X("lumarec_5_key", lumarec_lake_map5_key, S, kFalse, kFalse)                                            \
    X("lumarec_9_key", lumarec_lake_map9_key, S, kFalse, kFalse)                                            \
    X("virstenna_10_key", virstenna_palace_map10_key, S, kFalse, kFalse)                                    \
    X("virstenna_11_key", virstenna_palace_map11_key, S, kFalse, kFalse)                                    \
    X("virstenna_4_key", virstenna_palace_map4_key, S, kFalse, kFalse)                                      \
    X("virstenna_9_key", virstenna_palace_map9_key, S, kFalse, kFalse)                                      \
    X("maldoviq_4_key", maldoviq_palace_map4_key, S, kFalse, kFalse)                                        \
    X("maldoviq_5_key", maldoviq_palace_map5_key, S, kFalse, kFalse)                                        \
    X("maldoviq_8_key", maldoviq_palace_map8_key, S, kFalse, kFalse)                                        \
    X("maldoviq_9_key", maldoviq_palace_map9_key, S, kFalse, kFalse)                                        \
    X("hmodeactive", hero_mode, S, kFalse, kFalse)

// This pass over the table uses the name column alone, so the ini key and the global may differ:
// the row "inv_select" defines g_invSelect, and "rubies" defines g_rubie_amt. A row added to the
// table gets its global here, its entry in kSlotKeys below, and with that its share in the save,
// the load and the new game.
#define GAME_SLOT_GLOBAL(key, name, form, load, fresh) ZSC_DEFINE_GLOBAL(g_##name, #name);
GAME_SLOT_KEYS(GAME_SLOT_GLOBAL)
#undef GAME_SLOT_GLOBAL

namespace {
// Flags of broken obstacles that the slot does not keep: false at every new game and after every
// load, true from a break to the end of that session.
VariableRecord* const kSessionFlags[] = {&g_zoltrenna_skullwall_destroyed, &g_thraxivar_skullwall_destroyed};

// Shared by LoadSlot and SetNewGameValues. These flags have no row in the table, so neither loop
// there touches them; without this call an obstacle broken in one game would still be broken in
// the next one started in the same session.
void ClearSessionFlags(Frame& f) {
    for (VariableRecord* flag : kSessionFlags) f.global(*flag) = false;
}
}  // namespace

// Turns one table row into a SlotKey. The form column is pasted after Form::, so it must be
// exactly R or S, and the global is bound by reference, so reads and writes through the row reach
// the variable itself.
#define GAME_SLOT_ROW(key, name, form, load, fresh) {key, g_##name, Form::form, load, fresh},
// The position in this array carries meaning: saves and loads walk it by index, and everything
// before "inv_select" counts as progress. Moving a row changes the order of writes and may move a
// key across that boundary.
const SlotKey kSlotKeys[] = {GAME_SLOT_KEYS(GAME_SLOT_ROW)};
#undef GAME_SLOT_ROW
// Taken here because the header declares the array without a size, so other users can't work out
// the length themselves. It also serves as the "not found" result of IndexOf.
const size_t kSlotKeyCount = std::size(kSlotKeys);

namespace {

ZSC_DEFINE_FUNCTION(f_ini_key_exists, "ini_key_exists");

// The sections of slots 1, 2 and 3.
constexpr const char* kSections[] = {"game one", "game two", "game three"};
constexpr double kLastItemOnLoad = asset::par_collectable;  // the empty inventory slot

// The flag decides, not the number: kFalse holds the number 0 as well but must give the boolean
// false, while Num(0) gives the number 0.
RValue Value(const SlotValue& v) { return v.flag ? RValue(false) : RValue(v.number); }

// Slots 1 to 3 map to indexes 0 to 2. Another number, such as 0 or 7, falls back to slot 1, so the
// index stays inside the array.
const char* Section(int slot) { return kSections[(slot >= 1 && slot <= 3 ? slot : 1) - 1]; }

// The table's positions of the two keys whose order differs between the scripts.
size_t IndexOf(const char* key) {
    // Compares the text of the keys, not the pointers, so a caller's own literal finds its row.
    // The match is exact, letter case included.
    for (size_t i = 0; i < kSlotKeyCount; ++i)
        if (std::strcmp(kSlotKeys[i].key, key) == 0) return i;
    // One past the last row means the key is unknown. A caller must compare the result with
    // kSlotKeyCount before using it as an index.
    return kSlotKeyCount;
}

// Row i of the table with the two boss keys swapped when `swap` is set.
const SlotKey& Row(size_t i, bool swap) {
    // The two positions are looked up on the first call and kept, since the table is constant and
    // Row runs once for each key of a save.
    static const size_t vorlisk = IndexOf(kVorliskDead), varkhelm = IndexOf(kVarkhelmDead);
    // With the present table "vorlisk_dead" is at 47 and "varkhelm_dead" at 48, so a swapped walk
    // gets row 48 at i = 47 and row 47 at i = 48. It is a pure exchange: a full walk still meets
    // each key exactly once.
    if (swap && i == vorlisk) return kSlotKeys[varkhelm];
    if (swap && i == varkhelm) return kSlotKeys[vorlisk];
    return kSlotKeys[i];
}

// ini_read_real of a number key, where a stored value that cannot be played is taken as the
// key's default with one debug line naming it: text with no number at its start, empty text
// included (which would read as 0), a number that is not finite, and a health of 0 or less (a slot holds a living
// player; a dead one would raise the continue screen before the title and lose the slot's
// map position to the next autosave).
RValue ReadNumber(Frame& f, const char* section, const SlotKey& k) {
    const RValue fallback = Value(k.loadDefault);
    // A missing key is normal, for example in a slot not saved yet, so it gives the default
    // without a debug line. Asking first is what separates it from a key with empty text: the read
    // below gives "" for both.
    if (!truth(f.call(f_ini_key_exists, str(section), str(k.key)))) return fallback;
    // Read as text first, because the number read alone could not tell a stored 0 from text that
    // holds no number.
    const RValue text = f.call(f_ini_read_string, str(section), str(k.key), ZSC_STR(""));
    const char* stored = text.Kind() == KIND_STRING ? text.AsCStringOrEmpty() : "";
    char* end = nullptr;
    // strtod leaves end at the start of the text when it finds no number there. "12abc" gives 12
    // and passes, "abc" and "" fail, and "1e999" overflows to infinity and is caught by the
    // isfinite test.
    const double number = std::strtod(stored, &end);
    const char* fault = nullptr;
    // The order matters: the health test runs only on a finite number. It picks out its row by the
    // address of the global, so "health_amt" holding "0" or "-2" loads as 6, while "rubies"
    // holding "0" is accepted.
    if (end == stored || !std::isfinite(number))
        fault = "not a number";
    else if (&k.global == &g_health_amt && number <= 0)
        fault = "no health left";
    // strtod only judges the text; the value handed on comes from the ini function itself.
    if (!fault) return f.call(f_ini_read_real, str(section), str(k.key), fallback);
    // The cast to int only shortens the printed default. It loses nothing because each R row has a
    // whole number as its load default, and a fractional default would be shown cut off.
    const std::string line = std::string(kSaveFile) + ": [" + section + "] \"" + k.key + "\" holds \"" + stored +
                             "\", " + fault + ": read as " + std::to_string(static_cast<int>(k.loadDefault.number));
    f.call(f_show_debug_message, str(line.c_str()));
    return fallback;
}

// Loads one key into its global. The ini file must already be open, as LoadSlot has it, because
// the read functions name only a section and a key.
void ReadKey(Frame& f, const char* section, const SlotKey& k) {
    if (k.form == Form::R)
        f.global(k.global) = ReadNumber(f, section, k);
    else
        f.global(k.global) = ReadText(f, section, k.key, Value(k.loadDefault));
}

}  // namespace

// Needs no open file, as it looks only at the table; the world map's creation code uses it to
// repair a cursor coordinate. "cursor_spawn_x" gives 10, a key with the default kFalse gives 0,
// and so does an unknown key.
double SlotLoadDefault(const char* key) {
    const size_t i = IndexOf(key);
    return i < kSlotKeyCount ? kSlotKeys[i].loadDefault.number : 0;
}

RValue ReadText(Frame& f, const char* section, const char* key, const RValue& defaultValue) {
    RValue value = f.call(f_ini_read_string, str(section), str(key), defaultValue);
    bool ignored = false;
    // Only a string is checked; a result of another kind passes through unchanged. The parser's
    // return value says whether the text is readable, and the parsed flag itself is dropped,
    // because the caller gets the stored text and not a boolean.
    if (value.Kind() == KIND_STRING && !String_ParseBool(value.AsCStringOrEmpty(), &ignored)) {
        const std::string line = std::string(kSaveFile) + ": [" + section + "] \"" + key + "\" holds \"" +
                                 value.AsCStringOrEmpty() + "\", neither a number nor true or false: read as \"0\"";
        f.call(f_show_debug_message, str(line.c_str()));
        // The replacement is a string too, like text that passed the check. The file keeps the
        // damaged text until a save writes the global back.
        value = str("0");
    }
    return value;
}

// Save of slot N: every key from its global, then "last_sslot" N; closing writes the file.
void SaveSlot(Frame& f, int slot) {
    const char* section = Section(slot);
    f.call(f_ini_open, str(kSaveFile));
    for (size_t i = 0; i < kSlotKeyCount; ++i) {
        // Slot 1 follows the table and the other slots swap the two boss rows. Key and global come
        // from the same row, so the swap changes the order of the lines and not which value goes
        // under which key.
        const SlotKey& k = Row(i, slot != 1);  // slots 2 and 3 write "varkhelm_dead" first
        const RValue value = f.global(k.global);
        // The form chosen here must match the one ReadKey uses, and both take it from the row: a
        // key written as a number is read back through ReadNumber, one written as text through
        // ReadText.
        if (k.form == Form::R)
            f.call(f_ini_write_real, str(section), str(k.key), value);
        else
            f.call(f_ini_write_string, str(section), str(k.key), value);
    }
    // Goes to the "options" section, outside the slot's own, so the three slots share this one
    // entry and the latest save replaces it.
    f.call(f_ini_write_real, ZSC_STR("options"), ZSC_STR("last_sslot"), static_cast<double>(slot));
    f.call(f_ini_close);
}

// Load of slot N: the progress keys, last_item, then the rest ("varkhelm_dead" first); nothing
// is written, so closing leaves the file alone.
void LoadSlot(Frame& f, int slot) {
    const char* section = Section(slot);
    f.call(f_ini_open, str(kSaveFile));
    // The boundary is found by key, so rows can be added before it without touching this code.
    // "inv_select" is now at 15, which makes rows 0 to 14 the progress part: continues, the map
    // cursor and the unlocked areas. Renaming that key would move the boundary to the end of the
    // table.
    const size_t progress = IndexOf("inv_select");
    for (size_t i = 0; i < progress; ++i) ReadKey(f, section, kSlotKeys[i]);
    f.global(g_last_item) = kLastItemOnLoad;
    // The swap applies for each slot here, slot 1 included, unlike in SaveSlot. Values are found
    // by key, so a slot saved in the other order loads the same.
    for (size_t i = progress; i < kSlotKeyCount; ++i) ReadKey(f, section, Row(i, true));
    f.call(f_ini_close);
    ClearSessionFlags(f);
}

// Works in memory alone: no file is opened, and a stored slot stays as it is until SaveSlot runs.
void SetNewGameValues(Frame& f) {
    const size_t progress = IndexOf("inv_select");
    for (size_t i = 0; i < kSlotKeyCount; ++i) {
        // Sets last_item just before the row "inv_select", the same place in the sequence as in
        // LoadSlot. It depends on that key being in the table; if it were not found, i would never
        // equal progress and last_item would keep its old value.
        if (i == progress) f.global(g_last_item) = kLastItemOnLoad;
        // Uses the newGame column, which differs from loadDefault for the map cursor: a new game
        // starts it at (289, 65), a load without those keys at (10, 10).
        f.global(kSlotKeys[i].global) = Value(kSlotKeys[i].newGame);
    }
    ClearSessionFlags(f);
}

}  // namespace game
