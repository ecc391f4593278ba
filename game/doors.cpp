// The door objects. Each door runs one of a few entry tests in its own Step and, when the player
// may pass, records where the player is to appear, freezes the player and starts the room-change
// fade; the fade changes the room. The doors differ only in their row of the table below.
#include "game/doors.h"
#include "game/records.h"
#include "game/values.h"

#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

// The gate and key flags the doors test (globals of the saved game).
ZSC_DEFINE_GLOBAL(g_ferrowyn_map12_key, "ferrowyn_map12_key");
// This flag belongs to the one LockedLate row of the table; the other four key flags defined
// around it are tested by Locked rows.
ZSC_DEFINE_GLOBAL(g_lumarec_lake_map5_key, "lumarec_lake_map5_key");
ZSC_DEFINE_GLOBAL(g_maldoviq_palace_map8_key, "maldoviq_palace_map8_key");
ZSC_DEFINE_GLOBAL(g_virstenna_palace_map11_key, "virstenna_palace_map11_key");
ZSC_DEFINE_GLOBAL(g_virstenna_palace_map9_key, "virstenna_palace_map9_key");

// door object, destination room, spawn x, spawn y, kind
#define GAME_DOORS(X) \
    X(obj_door_quenvelt_map1_to_map2, quenvelt_map2, 80, 182, Plain()) \
    X(obj_door_quenvelt_map2_to_map1, quenvelt_map1, 1041, 184, Plain()) \
    X(obj_door_quenvelt_map2_to_map3, quenvelt_map3, 90, 101, Plain()) \
    X(obj_door_quenvelt_map3_to_map2, quenvelt_map2, 307, 120, Plain()) \
    X(obj_door_quenvelt_map3_to_map4, quenvelt_map4, 130, 67, Gated(g_quenvelt_boulder_destroyed)) \
    X(obj_door_quenvelt_map4_to_map3, quenvelt_map3, 966, 89, Plain()) \
    X(obj_door_tuvo_belko_map1_to_map2, tuvo_belko_map2, 273, 33, Plain()) \
    X(obj_door_tuvo_belko_map1_to_map3, tuvo_belko_map3, 198, 155, Locked(g_tuvo_belko_map3_key)) \
    X(obj_door_tuvo_belko_map2_to_map1, tuvo_belko_map1, 820, 86, Plain()) \
    X(obj_door_tuvo_belko_map3_to_map1, tuvo_belko_map1, 1033, 142, Plain()) \
    X(obj_autodoor_virstenna_map_1_to_map_2, virstenna_palace_map2, 88, 146, Carrier(asset::obj_pomberlin_b)) \
    X(obj_autodoor_virstenna_map_2_to_map_1, virstenna_palace_map1, 672, 160, Carrier(asset::obj_pomberlin_a)) \
    X(obj_door_virstenna_palace_map2_to_map3, virstenna_palace_map3, 288, 187, Plain()) \
    X(obj_door_virstenna_palace_map3_to_map2, virstenna_palace_map2, 658, 73, Plain()) \
    X(obj_door_virstenna_palace_map3_to_map4, virstenna_palace_map4, 134, 183, Locked(g_virstenna_palace_map4_key)) \
    X(obj_door_virstenna_palace_map4_to_map3, virstenna_palace_map3, 178, 86, Locked(g_virstenna_palace_map4_key)) \
    X(obj_door_virstenna_palace_map4_to_map5, virstenna_palace_map5, 315, 418, Plain()) \
    X(obj_door_virstenna_palace_map4_to_map8, virstenna_palace_map8, 109, 181, Plain()) \
    X(obj_door_virstenna_palace_map4_to_map10_left, virstenna_palace_map10, 214, 177, \
      Locked(g_virstenna_palace_map10_key)) \
    X(obj_door_virstenna_palace_map4_to_map10_right, virstenna_palace_map10, 308, 177, \
      Locked(g_virstenna_palace_map10_key)) \
    X(obj_door_virstenna_palace_map5_to_map4, virstenna_palace_map4, 132, 42, Plain()) \
    X(obj_door_virstenna_palace_map5_to_map6, virstenna_palace_map6, 92, 184, Plain()) \
    X(obj_door_virstenna_palace_map6_to_map5, virstenna_palace_map5, 282, 128, Plain()) \
    X(obj_door_virstenna_palace_map6_to_map7, virstenna_palace_map7, 284, 95, Plain()) \
    X(obj_door_virstenna_palace_map7_to_map6, virstenna_palace_map6, 710, 51, Plain()) \
    X(obj_door_virstenna_palace_map8_to_map4, virstenna_palace_map4, 467, 175, Plain()) \
    X(obj_door_virstenna_palace_map8_to_map9, virstenna_palace_map9, 281, 164, Locked(g_virstenna_palace_map9_key)) \
    X(obj_door_virstenna_palace_map9_to_map8, virstenna_palace_map8, 1071, 56, Plain()) \
    X(obj_door_virstenna_palace_map10_to_map4_left, virstenna_palace_map4, 360, 67, Plain()) \
    X(obj_door_virstenna_palace_map10_to_map4_right, virstenna_palace_map4, 490, 67, Plain()) \
    X(obj_door_virstenna_palace_map10_to_map11, virstenna_palace_map11, 268, 172, \
      Locked(g_virstenna_palace_map11_key)) \
    X(obj_door_virstenna_palace_map11_to_map10, virstenna_palace_map10, 295, 79, Plain()) \
    X(obj_door_kelsibor_cave_map1_to_map2, kelsibor_cave_map2, 88, 658, Plain()) \
    X(obj_door_kelsibor_cave_map2_to_map1, kelsibor_cave_map1, 63, 163, Plain()) \
    X(obj_door_tressomar_ship_map1_to_map2, tressomar_ship_map2, 213, 179, Plain()) \
    X(obj_door_tressomar_ship_map2_to_map1, tressomar_ship_map1, 1038, 146, Plain()) \
    X(obj_door_tressomar_ship_map2_to_map3, tressomar_ship_map3, 224, 657, Plain()) \
    X(obj_door_tressomar_ship_map2_to_map4, tressomar_ship_map4, 88, 77, Locked(g_tressomar_ship_map4_key)) \
    X(obj_door_tressomar_ship_map3_to_map2, tressomar_ship_map2, 606, 29, Plain()) \
    X(obj_door_tressomar_ship_map4_to_map2, tressomar_ship_map2, 1033, 74, Plain()) \
    X(obj_door_ruvelle_forest_map1_to_map2, ruvelle_forest_map2, 79, 116, Plain()) \
    X(obj_door_ruvelle_forest_map2_to_map1, ruvelle_forest_map1, 1053, 96, Plain()) \
    X(obj_door_salvenor_map1_to_map2, salvenor_map2, 86, 176, Plain()) \
    X(obj_door_salvenor_map1_to_map3, salvenor_map3, 78, 193, Plain()) \
    X(obj_door_salvenor_map1_to_map4, salvenor_map4, 287, 175, Locked(g_salvenor_map4_key)) \
    X(obj_door_salvenor_map2_to_map1, salvenor_map1, 98, 176, Plain()) \
    X(obj_door_salvenor_map3_to_map1, salvenor_map1, 127, 57, Plain()) \
    X(obj_door_salvenor_map4_to_map1, salvenor_map1, 384, 176, Plain()) \
    X(obj_door_pirthel_forest_map1_to_map2, pirthel_forest_map2, 142, 598, Plain()) \
    X(obj_door_pirthel_forest_map2_to_map1, pirthel_forest_map1, 109, 138, Plain()) \
    X(obj_door_pirthel_forest_map2_to_map3, pirthel_forest_map3, 100, 646, Plain()) \
    X(obj_door_pirthel_forest_map3_to_map2, pirthel_forest_map2, 268, 89, Plain()) \
    X(obj_door_maldoviq_palace_map1_to_map2, maldoviq_palace_map2, 1064, 71, Plain()) \
    X(obj_door_maldoviq_palace_map2_to_map1, maldoviq_palace_map1, 101, 157, Plain()) \
    X(obj_door_maldoviq_palace_map2_to_map3, maldoviq_palace_map3, 75, 54, Gated(g_maldoviq_boulder_destroyed)) \
    X(obj_door_maldoviq_palace_map3_to_map2, maldoviq_palace_map2, 126, 110, Plain()) \
    X(obj_door_maldoviq_palace_map3_to_map4, maldoviq_palace_map4, 167, 407, Locked(g_maldoviq_palace_map4_key)) \
    X(obj_door_maldoviq_palace_map4_to_map3, maldoviq_palace_map3, 239, 174, Plain()) \
    X(obj_door_maldoviq_palace_map4_to_map5, maldoviq_palace_map5, 119, 93, Locked(g_maldoviq_palace_map5_key)) \
    X(obj_door_maldoviq_palace_map5_to_map4, maldoviq_palace_map4, 180, 107, Plain()) \
    X(obj_autodoor_maldoviq_palace_map5_to_map6, maldoviq_palace_map6, 130, 55, Falling()) \
    X(obj_door_maldoviq_palace_map5_to_map8, maldoviq_palace_map8, 106, 648, Locked(g_maldoviq_palace_map8_key)) \
    X(obj_door_maldoviq_palace_map6_to_map2, maldoviq_palace_map2, 418, 52, Plain()) \
    X(obj_door_maldoviq_palace_map6_to_map7, maldoviq_palace_map7, 112, 183, Plain()) \
    X(obj_door_maldoviq_palace_map7_to_map6, maldoviq_palace_map6, 243, 287, Plain()) \
    X(obj_door_maldoviq_palace_map8_to_map5, maldoviq_palace_map5, 332, 103, Plain()) \
    X(obj_door_maldoviq_palace_map8_to_map9, maldoviq_palace_map9, 73, 152, Locked(g_maldoviq_palace_map9_key)) \
    X(obj_door_maldoviq_palace_map9_to_map8, maldoviq_palace_map8, 251, 91, Plain()) \
    X(obj_door_ferrowyn_map1_to_map2, ferrowyn_map2, 175, 169, Plain()) \
    X(obj_door_ferrowyn_map1_to_map3, ferrowyn_map3, 278, 399, Plain()) \
    X(obj_door_ferrowyn_map1_to_map5, ferrowyn_map5, 232, 170, Locked(g_ferrowyn_map5_key)) \
    X(obj_door_ferrowyn_map1_to_map6, ferrowyn_map6, 300, 171, Plain()) \
    X(obj_door_ferrowyn_map2_to_map1, ferrowyn_map1, 207, 144, Shop()) \
    X(obj_door_ferrowyn_map3_to_map1, ferrowyn_map1, 417, 170, Plain()) \
    X(obj_door_ferrowyn_map3_to_map4, ferrowyn_map4, 298, 176, Plain()) \
    X(obj_door_ferrowyn_map4_to_map3, ferrowyn_map3, 248, 119, Plain()) \
    X(obj_door_ferrowyn_map5_to_map1, ferrowyn_map1, 782, 170, Plain()) \
    X(obj_door_ferrowyn_map6_to_map1, ferrowyn_map1, 937, 170, Plain()) \
    X(obj_door_ferrowyn_map6_to_map7, ferrowyn_map7, 418, 147, Plain()) \
    X(obj_door_ferrowyn_map7_to_map6, ferrowyn_map6, 156, 56, Plain()) \
    X(obj_door_ferrowyn_map7_to_map8, ferrowyn_map8, 93, 175, Plain()) \
    X(obj_door_ferrowyn_map7_to_map9, ferrowyn_map9, 125, 170, Plain()) \
    X(obj_door_ferrowyn_map7_to_map11, ferrowyn_map11, 655, 59, Plain()) \
    X(obj_door_ferrowyn_map7_to_map12, ferrowyn_map12, 292, 415, Locked(g_ferrowyn_map12_key)) \
    X(obj_door_ferrowyn_map7_to_map13, ferrowyn_map13, 203, 138, Locked(g_ferrowyn_map13_key)) \
    X(obj_door_ferrowyn_map8_to_map7, ferrowyn_map7, 108, 144, Plain()) \
    X(obj_door_ferrowyn_map9_to_map7, ferrowyn_map7, 654, 176, Plain()) \
    X(obj_door_ferrowyn_map9_to_map10, ferrowyn_map10, 96, 647, Plain()) \
    X(obj_door_ferrowyn_map10_to_map9, ferrowyn_map9, 313, 188, Plain()) \
    X(obj_door_ferrowyn_map11_to_map7, ferrowyn_map7, 736, 107, Plain()) \
    X(obj_door_ferrowyn_map12_to_map7, ferrowyn_map7, 871, 107, Plain()) \
    X(obj_door_ferrowyn_map13_to_map7, ferrowyn_map7, 1011, 161, Plain()) \
    X(obj_door_shrine_of_brellin_map1_to_map2, shrine_of_brellin_map2, 253, 634, Plain()) \
    X(obj_door_shrine_of_brellin_map2_to_map1, shrine_of_brellin_map1, 261, 83, Plain()) \
    X(obj_door_shrine_of_brellin_map2_to_map3, shrine_of_brellin_map3, 190, 184, Plain()) \
    X(obj_door_shrine_of_brellin_map3_to_map2, shrine_of_brellin_map2, 221, 86, Plain()) \
    X(obj_door_lumarec_lake_map1_to_map2, lumarec_lake_map2, 169, 171, Plain()) \
    X(obj_door_lumarec_lake_map1_to_map3, lumarec_lake_map3, 189, 127, Plain()) \
    X(obj_door_lumarec_lake_map1_to_map4, lumarec_lake_map4, 192, 52, LockedLate(g_lumarec_lake_map5_key)) \
    X(obj_door_lumarec_lake_map2_to_map1, lumarec_lake_map1, 161, 76, Plain()) \
    X(obj_door_lumarec_lake_map3_to_map1, lumarec_lake_map1, 331, 78, Plain()) \
    X(obj_door_lumarec_lake_map4_to_map1, lumarec_lake_map1, 1017, 99, Plain()) \
    X(obj_door_lumarec_lake_map4_to_map5, lumarec_lake_map5, 84, 52, Plain()) \
    X(obj_door_lumarec_lake_map5_to_map4, lumarec_lake_map4, 191, 177, Plain()) \
    X(obj_door_lumarec_lake_map5_to_map6, lumarec_lake_map6, 110, 633, Plain()) \
    X(obj_door_lumarec_lake_map6_to_map5, lumarec_lake_map5, 979, 79, Plain()) \
    X(obj_door_lumarec_lake_map6_to_map7, lumarec_lake_map7, 99, 66, Plain()) \
    X(obj_door_lumarec_lake_map7_to_map6, lumarec_lake_map6, 186, 103, Plain()) \
    X(obj_door_lumarec_lake_map7_to_map8, lumarec_lake_map8, 177, 66, Plain()) \
    X(obj_door_lumarec_lake_map8_to_map7, lumarec_lake_map7, 252, 189, Plain()) \
    X(obj_door_lumarec_lake_map8_to_map9, lumarec_lake_map9, 195, 172, Locked(g_lumarec_lake_map9_key)) \
    X(obj_door_lumarec_lake_map9_to_map8, lumarec_lake_map8, 108, 186, Plain()) \
    X(obj_door_lumarec_lake_map9_to_map10, lumarec_lake_map10, 70, 184, Locked(g_lumarec_lake_map10_key)) \
    X(obj_door_lumarec_lake_map10_to_map9, lumarec_lake_map9, 190, 40, Plain()) \
    X(obj_door_ostrevane_tower_map1_to_map2, ostrevane_tower_map2, 172, 660, Gated(g_ostrevane_boulder_destroyed)) \
    X(obj_door_ostrevane_tower_map2_to_map1, ostrevane_tower_map1, 938, 79, Plain()) \
    X(obj_door_ostrevane_tower_map2_to_map3, ostrevane_tower_map3, 61, 170, Plain()) \
    X(obj_door_ostrevane_tower_map3_to_map2, ostrevane_tower_map2, 186, 67, Plain()) \
    X(obj_door_ostrevane_tower_map3_to_map4, ostrevane_tower_map4, 313, 187, Locked(g_ostrevane_tower_map4_key)) \
    X(obj_door_ostrevane_tower_map4_to_map3, ostrevane_tower_map3, 201, 174, Plain()) \
    X(obj_door_cendrollo_swamp_map1_to_map2, cendrollo_swamp_map2, 42, 118, Plain()) \
    X(obj_door_cendrollo_swamp_map2_to_map1, cendrollo_swamp_map1, 1105, 111, Plain()) \
    X(obj_door_cendrollo_swamp_map2_to_map3, cendrollo_swamp_map3, 206, 173, Plain()) \
    X(obj_door_cendrollo_swamp_map3_to_map2, cendrollo_swamp_map2, 991, 84, Plain())

// The kinds, with what each row adds to its kind.
struct Gate {
    // The kind alone decides which tests DoorStep runs; the two members below only hold what some
    // kinds need for them.
    game::DoorKind kind;
    // Stays null for the kinds that test no flag. DoorStep dereferences it unchecked for Gated,
    // Locked and LockedLate, so a row of those kinds must have one.
    const VariableRecord* flag = nullptr;
    // Object index of the platform that brings the player, or -1 for none. Transition tests for 0
    // or more, so index 0 counts as a real object.
    int32_t carrier = -1;
};
// Members left out of the braces keep their defaults, here a null flag and carrier -1.
Gate Plain() { return {game::DoorKind::Plain}; }
Gate Shop() { return {game::DoorKind::Shop}; }
// Keeps the address of the record, not a copy, so the argument must be a variable that lives as
// long as the table; the same holds for Locked and LockedLate. A Gated door opens only when its
// flag equals true, and otherwise stays shut without a message.
Gate Gated(const VariableRecord& flag) { return {game::DoorKind::Gated, &flag}; }
// A Locked door refuses only when its flag equals false, and then shows the message. A flag never
// set therefore does not hold this door, while it does hold a Gated one.
Gate Locked(const VariableRecord& flag) { return {game::DoorKind::Locked, &flag}; }
// Same flag test as Locked, but made before the game-over test instead of after it.
Gate LockedLate(const VariableRecord& flag) { return {game::DoorKind::LockedLate, &flag}; }
// The explicit nullptr fills the flag's place so that the object index lands in carrier.
Gate Carrier(int32_t carrier) { return {game::DoorKind::Carrier, nullptr, carrier}; }
Gate Falling() { return {game::DoorKind::Falling}; }

// Pairs the row that game::Doors() hands out with the record DoorStep reads. The row carries just
// the flag's name, which is not enough to reach the global's value.
struct Door {
    game::DoorRow row;
    const VariableRecord* flag;
};
// Flattens a table line into a Door. For obj_door_quenvelt_map3_to_map4 the row gets room
// quenvelt_map4, spawn 130, 67, kind Gated, the name stored in g_quenvelt_boulder_destroyed and
// carrier -1. Without a flag the name stays null, so readers of the row must allow for that.
Door Make(const char* object, int32_t room, int32_t x, int32_t y, const Gate& gate) {
    return {{object, room, x, y, gate.kind, gate.flag ? gate.flag->name : nullptr, gate.carrier}, gate.flag};
}

// Expands the same list as Table(), so each id is the index of its own row: the first line,
// obj_door_quenvelt_map1_to_map2, is 0. kDoorCount comes last and so equals the number of rows.
enum DoorId : int32_t {
#define GAME_DOOR_ID(object, room, x, y, gate) DOOR_##object,
    GAME_DOORS(GAME_DOOR_ID)
#undef GAME_DOOR_ID
    kDoorCount
};

// Built on the first call and kept until the process ends, so references into it stay valid;
// DoorStep holds one across the whole transition.
const Door* Table() {
    // Each line becomes one Make call, with the object's identifier turned into text for the row
    // and the room looked up in asset. The order must stay that of DoorId, which holds as long as
    // both expand GAME_DOORS.
    static const Door doors[] = {
#define GAME_DOOR_ROW(object, room, x, y, gate) Make(#object, asset::room, x, y, gate),
        GAME_DOORS(GAME_DOOR_ROW)
#undef GAME_DOOR_ROW
    };
    return doors;
}

// The depth serves both the fade and the locked message. The steps are loaded into alarm 0 by
// Refuse and set how long a refused door stays quiet.
constexpr double kFadeDepth = -1000, kRearmSteps = 30;

using game::Exists;
// The object's index as a number, not an instance: f.dot reaches the player through its object.
RValue Player() { return RValue(static_cast<double>(asset::obj_player)); }
// A comparison with a value never set is false, whichever way it asks.
bool Equals(const RValue& v, bool value) {
    // The kind is checked before the value, so an unset variable equals neither true nor false.
    // Callers choose the side to ask on: asking for true makes an unset value block, asking for
    // false makes it fall through. Replacing one form by the negation of the other changes what
    // happens to unset flags.
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == RValue(value);
}

// The player may pass: the spawn point, the frozen player, the fade, the destination.
void Transition(Frame& f, const Door& d) {
    // Only the door from ferrowyn_map2 to ferrowyn_map1 is of this kind, so leaving through it is
    // what clears the flag here.
    if (d.row.kind == game::DoorKind::Shop) f.global(g_shop_cs_played) = false;
    // Coordinates in the destination room, not in this one: the first door of the table stores 80
    // and 182, a place in quenvelt_map2.
    f.global(g_player_spawn_x) = static_cast<double>(d.row.spawnX);
    f.global(g_player_spawn_y) = static_cast<double>(d.row.spawnY);
    // Nothing in the door code gives the movement back; that is left to whatever runs after the
    // fade.
    f.dot(Player(), v_can_move) = RValue(false);
    // Halts the platform's own hspd too, since freezing the player does not stop what the player
    // rides on. Only the two Carrier rows get here.
    if (d.row.carrier >= 0) f.dot(RValue(static_cast<double>(d.row.carrier)), v_hspd) = RValue(0.0);
    // The destination and g_fade_flipped are set after this call, so code that runs while the fade
    // is being created still sees their former values. From here on the existing fade also keeps
    // DoorStep from starting another transition.
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kFadeDepth, asset::obj_fade);
    f.global(g_room_destination) = static_cast<double>(d.row.room);
    f.global(g_fade_flipped) = 1.0;
}

// A locked door without its key shows the message, once per re-arm of the door.
void Refuse(Frame& f) {
    // Goes on only when the variable is really false, so a door already refused stays silent until
    // its alarm clears it, even if the player keeps trying.
    if (!Equals(f.self(v_triggered).get(), false)) return;
    if (!Exists(f, asset::obj_locked_message))
        f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kFadeDepth, asset::obj_locked_message);
    // Set even when another message was already showing and none was made, so this door still
    // waits its 30 steps before it may show one.
    f.self(v_triggered) = true;
    // When this runs out, par_door's Alarm 0 clears v_triggered and the door can refuse again.
    f.self(v_alarm, 0) = kRearmSteps;
}

// Runs every step for every door, as a chain of early returns where the order matters. Take a
// Locked door with its flag false: the player overlaps it with vspd 0, g_doorkey is true and
// g_game_over is false, so Refuse runs. With the flag true the same step goes on to the fade test
// and then to Transition.
void DoorStep(Frame& f, DoorId id) {
    const Door& d = Table()[id];
    const game::DoorKind kind = d.row.kind;
    // These two kinds act on how the player arrives and never look at g_doorkey.
    const bool automatic = kind == game::DoorKind::Carrier || kind == game::DoorKind::Falling;
    // Asked first for the automatic kinds alone; for the others the overlap test below already
    // fails when there is no player.
    if (automatic && !Exists(f, asset::obj_player)) return;
    if (!truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), asset::obj_player))) return;
    if (kind == game::DoorKind::Carrier) {
        // Touching the door is not enough: the player must be riding, and an unset v_on_platform
        // counts as not riding.
        if (!Equals(f.dot(Player(), v_on_platform).get(), true)) return;
    } else if (kind == game::DoorKind::Falling) {
        // A player at rest, with vspd 0, does not set this door off, the reverse of the ordinary
        // doors below.
        if (!truth(f.dot(Player(), v_vspd).get())) return;
    } else {
        // Exactly 0 is required, so a player rising or falling past the door cannot open it,
        // whatever the controls say.
        if (f.dot(Player(), v_vspd).get() != RValue(0.0)) return;
        // Placed before the control is read and without Refuse: a closed gate gives no sign at
        // all.
        if (kind == game::DoorKind::Gated && !Equals(f.global(*d.flag).get(), true)) return;
        if (!truth(f.global(g_doorkey))) return;
        // Stands before the game-over test, so this kind can show its message even when
        // g_game_over is not false. Once the flag is no longer false, the door continues like a
        // Plain one.
        if (kind == game::DoorKind::LockedLate && Equals(f.global(*d.flag).get(), false)) return Refuse(f);
    }
    // Asks for false instead of rejecting true, so an unset g_game_over holds the doors as well.
    if (!Equals(f.global(g_game_over).get(), false)) return;
    if (kind == game::DoorKind::Locked && Equals(f.global(*d.flag).get(), false)) return Refuse(f);
    // Keeps one transition at a time. Without it a player still overlapping the door would start a
    // new fade on the next step, and a second door could overwrite the destination of the first.
    if (Exists(f, asset::obj_fade)) return;
    Transition(f, d);
}

}  // namespace

// Returns a view of static storage, valid until the process ends, so callers need not copy it.
std::span<const game::DoorRow> game::Doors() {
    // The lambda runs once, on the first call; later calls return the same span.
    static const auto rows = [] {
        // The rows are copied because in Table() each one sits beside its flag pointer, and a span
        // needs them next to each other. The array is static so that it outlives the lambda.
        static game::DoorRow all[kDoorCount];
        for (int32_t i = 0; i < kDoorCount; ++i) all[i] = Table()[i].row;
        return std::span<const game::DoorRow>(all, kDoorCount);
    }();
    return rows;
}

// The parent of every door: the re-arm state of the locked ones.
ZSC_EVENT(par_door, Create, 0) {
    ZSC_LINE(1);
    // Must be set to false explicitly: Refuse takes an unset variable as not ready and would never
    // show the message.
    self(v_triggered) = false;
    self(v_alarm, 0) = 0.0;
}

// Fires 30 steps after a refusal, when Refuse's countdown ends. If the player is still trying the
// door then, the next Step shows the message again, provided none is left on screen.
ZSC_EVENT(par_door, Alarm, 0) {
    ZSC_LINE(1);
    self(v_triggered) = false;
}

// Every door object gets a Step of its own that passes its own id; the room, position and gate
// parameters are unused here, because DoorStep reads them from the table.
#define GAME_DOOR_STEP(object, room, x, y, gate) \
    ZSC_EVENT(object, Step, 0) {                \
        ZSC_LINE(1);                            \
        DoorStep(*this, DOOR_##object);         \
    }
// Third use of the list, after the ids and the rows. Adding a line to GAME_DOORS thus gives a door
// its id, its data and its Step together, with nothing else to change in this code, as long as the
// object, room and flag names exist.
GAME_DOORS(GAME_DOOR_STEP)
#undef GAME_DOOR_STEP
