// The rooms' creation code: the world map makes its cursor, the first room of each area records
// the area and its node on the world map, and single placed instances take their drop or facing,
// or remove themselves when the saved progress says they are not wanted (or while their guard
// is still in the room). Also the world map's invisible border.
#include "game/records.h"
#include "game/save_data.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

// The saved progress the instances test.

constexpr double kCursorDepth = -10;

// A flag never set is not true.
bool IsTrue(const Frame& f, const VariableRecord& flag) {
    const RValue v = f.global(flag).get();
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == RValue(true);
}
using game::Exists;
void Destroy(Frame& f) { f.call(f_instance_destroy); }
// The instance goes when the flag is true.
void RemoveIf(Frame& f, const VariableRecord& flag) {
    if (IsTrue(f, flag)) Destroy(f);
}
// ... when both are true; the second is read only when the first is.
void RemoveIfBoth(Frame& f, const VariableRecord& first, const VariableRecord& second) {
    if (IsTrue(f, first) && IsTrue(f, second)) Destroy(f);
}
// ... while its guard is in the room.
void RemoveWhileGuarded(Frame& f, int32_t guard) {
    if (Exists(f, guard)) Destroy(f);
}
void Drop(Frame& f, int32_t pickup) { f.self(v_pickup) = static_cast<double>(pickup); }

}  // namespace

// ---- The world map and the first room of each area ----------------------------------------------

ZSC_ROOM_CREATE(main_menu) {
    ZSC_LINE(1);
    call(f_instance_activate_object, asset::obj_controller);
    // A point off the map (only a damaged slot holds one) would leave the cursor where it can
    // never reach an area: each coordinate outside the room is the one a slot without it gives.
    const auto onMap = [&](const VariableRecord& at, const VariableRecord& size, const char* key) {
        const double v = real(global(at));
        if (!(v >= 0 && v < real(global(size)))) global(at) = game::SlotLoadDefault(key);
    };
    onMap(g_cursor_spawn_x, v_room_width, "cursor_spawn_x");
    onMap(g_cursor_spawn_y, v_room_height, "cursor_spawn_y");
    call(f_instance_create_depth, global(g_cursor_spawn_x).get(), global(g_cursor_spawn_y).get(), kCursorDepth,
         asset::obj_kaleth_cursor);
    global(g_in_world) = 0.0;
}

// first room, area number, the area's node on the world map
#define GAME_AREA_ROOMS(X)                                                                               \
    X(quenvelt_map1, 1, 604, 156) X(tuvo_belko_map1, 2, 124, 92) X(virstenna_palace_map1, 3, 400, 378) \
    X(kelsibor_cave_map1, 4, 113, 235) X(fairy_pool, 5, 394, 200) X(tressomar_ship_map1, 6, 289, 65)   \
    X(ruvelle_forest_map1, 7, 119, 359) X(salvenor_map1, 8, 535, 103) X(pirthel_forest_map1, 9, 273, 223) \
    X(maldoviq_palace_map1, 10, 411, 128) X(ferrowyn_map1, 11, 508, 211)                                \
    X(shrine_of_brellin_map1, 12, 233, 137) X(lumarec_lake_map1, 13, 174, 301)                          \
    X(ostrevane_tower_map1, 14, 626, 319) X(cendrollo_swamp_map1, 15, 83, 150)

#define GAME_AREA_ROOM(room, area, x, y)              \
    ZSC_ROOM_CREATE(room) {                           \
        ZSC_LINE(1);                                  \
        global(g_last_area_x) = static_cast<double>(x); \
        global(g_last_area_y) = static_cast<double>(y); \
        global(g_in_world) = static_cast<double>(area); \
    }
GAME_AREA_ROOMS(GAME_AREA_ROOM)
#undef GAME_AREA_ROOM

// ---- Instance creation code, room by room ---------------------------------------------------------

ZSC_ROOM_INSTANCE_CREATE(quenvelt_map2, 0) { Drop(*this, asset::obj_rubie_10); }
ZSC_ROOM_INSTANCE_CREATE(quenvelt_map4, 0) {
    RemoveIf(*this, g_ferrowyn_map13_key);
    RemoveWhileGuarded(*this, asset::obj_npc_bastrel_fisherman);
}
ZSC_ROOM_INSTANCE_CREATE(tuvo_belko_map2, 0) {
    Drop(*this, asset::obj_key_tuvo_belko_map3);
    RemoveIf(*this, g_tuvo_belko_map3_key);
}
ZSC_ROOM_INSTANCE_CREATE(virstenna_palace_map1, 0) { RemoveIf(*this, g_prastevin_capture); }
ZSC_ROOM_INSTANCE_CREATE(virstenna_palace_map1, 1) {
    self(v_flipped) = -1.0;
    self(v_hspd) = -1.0;
}
ZSC_ROOM_INSTANCE_CREATE(virstenna_palace_map3, 0) {
    Drop(*this, asset::obj_key_virstenna_palace_map4);
    RemoveIf(*this, g_virstenna_palace_map4_key);
}
ZSC_ROOM_INSTANCE_CREATE(virstenna_palace_map9, 0) { RemoveIf(*this, g_vorlisk_life); }
ZSC_ROOM_INSTANCE_CREATE(virstenna_palace_map11, 0) {
    RemoveIfBoth(*this, g_prastevin_capture, g_maldoviq_palace_map4_key);
    RemoveWhileGuarded(*this, asset::obj_npc_duke_prastevin);
}
ZSC_ROOM_INSTANCE_CREATE(fairy_pool, 0) { RemoveIfBoth(*this, g_quorvane, g_witches_dead); }
ZSC_ROOM_INSTANCE_CREATE(shrine_of_brellin_map1, 0) { RemoveIf(*this, g_druvane_dead); }
ZSC_ROOM_INSTANCE_CREATE(ostrevane_tower_map1, 0) { RemoveIf(*this, g_world_unlocked_kelsibor_cave); }
ZSC_ROOM_INSTANCE_CREATE(ostrevane_tower_map1, 1) { Drop(*this, asset::obj_rubie_10); }
ZSC_ROOM_INSTANCE_CREATE(ostrevane_tower_map1, 2) { Drop(*this, asset::obj_rubie_10); }
ZSC_ROOM_INSTANCE_CREATE(pirthel_forest_map3, 0) { RemoveIf(*this, g_quorvane); }
ZSC_ROOM_INSTANCE_CREATE(maldoviq_palace_map5, 0) { Drop(*this, asset::obj_rubie_5); }
ZSC_ROOM_INSTANCE_CREATE(maldoviq_palace_map7, 0) { Drop(*this, asset::obj_rubie_10); }
ZSC_ROOM_INSTANCE_CREATE(maldoviq_palace_map7, 1) { Drop(*this, asset::obj_rubie_10); }
ZSC_ROOM_INSTANCE_CREATE(maldoviq_palace_map7, 2) { Drop(*this, asset::obj_rubie_5); }
ZSC_ROOM_INSTANCE_CREATE(maldoviq_palace_map7, 3) { Drop(*this, asset::obj_key_maldoviq_palace_map8); }
ZSC_ROOM_INSTANCE_CREATE(maldoviq_palace_map8, 0) {
    RemoveIf(*this, g_maldoviq_palace_map9_key);
    RemoveWhileGuarded(*this, asset::obj_thraxivar);
}
ZSC_ROOM_INSTANCE_CREATE(shrine_of_brellin_map3, 0) {
    RemoveWhileGuarded(*this, asset::obj_druvane);
    RemoveIf(*this, g_item_unlocked_wand_of_brellin);
}
ZSC_ROOM_INSTANCE_CREATE(lumarec_lake_map2, 0) { Drop(*this, asset::obj_rubie_5); }
ZSC_ROOM_INSTANCE_CREATE(lumarec_lake_map2, 1) { Drop(*this, asset::obj_rubie_5); }
ZSC_ROOM_INSTANCE_CREATE(lumarec_lake_map2, 2) { Drop(*this, asset::obj_rubie_5); }
ZSC_ROOM_INSTANCE_CREATE(lumarec_lake_map4, 0) { RemoveIf(*this, g_quelmancer_dead); }
ZSC_ROOM_INSTANCE_CREATE(lumarec_lake_map9, 0) {
    RemoveIfBoth(*this, g_quelmancer_dead, g_lumarec_lake_map10_key);
    RemoveWhileGuarded(*this, asset::obj_quelmancer);
}
ZSC_ROOM_INSTANCE_CREATE(ostrevane_tower_map2, 0) { RemoveIf(*this, g_ferrowyn_map5_key); }
ZSC_ROOM_INSTANCE_CREATE(ostrevane_tower_map2, 1) { self(v_flipped) = 1.0; }
ZSC_ROOM_INSTANCE_CREATE(ostrevane_tower_map2, 2) { self(v_flipped) = 1.0; }
ZSC_ROOM_INSTANCE_CREATE(ostrevane_tower_map2, 3) { self(v_flipped) = 1.0; }
ZSC_ROOM_INSTANCE_CREATE(ostrevane_tower_map3, 0) {
    RemoveWhileGuarded(*this, asset::obj_iron_varkhelm);
    RemoveIf(*this, g_ostrevane_tower_map4_key);
}

// ---- The world map's border: it stops the cursor and is never seen ------------------------------

ZSC_EVENT(obj_map_border, Create, 0) {
    ZSC_LINE(1);
    self(v_image_alpha) = 0.0;
}
