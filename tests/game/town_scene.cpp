// The townsfolk's scenario room and the fixture objects it adds.
#include "game/town_scene.h"

#include <algorithm>

namespace townsfolktest {
namespace {

ZSC_DEFINE_VARIABLE(v_gametest_attack, "attack");
// Running totals shared by all walkers in the room: the handlers add to a global rather than to
// the instance, and nothing here sets them back to zero.
ZSC_DEFINE_GLOBAL(g_gametest_user0, "gametest_user0");
ZSC_DEFINE_GLOBAL(g_gametest_user1, "gametest_user1");

// The player stand-in: an attack flag of its own (which the glove reads) and nothing else.
ZSC_EVENT(gametest_townsfolk_player, Create, 0) { self(v_gametest_attack) = true; }
// A walker of the townsfolk parent that counts the user events its mover performs.
ZSC_EVENT(gametest_walker, Other, 10) { global(g_gametest_user0) += RValue(1.0); }
ZSC_EVENT(gametest_walker, Other, 11) { global(g_gametest_user1) += RValue(1.0); }

using gametest::GameSetup;
using gametest::ScenarioInstance;

// The cutscenes the townsfolk start, their voices silent.
constexpr const char* kVoices[] = {
    "csa_ferrowyn_map13_1",      "csa_ferrowyn_map13_2",     "csa_ferrowyn_map13_3",     "csa_lumarec_lake_map10",
    "csa_virstenna_palace_map11", "csa_ferrowyn_map5",       "csa_ostrevane_tower_map2", "csa_ferrowyn_map6_1",
    "csa_ferrowyn_map6_2",       "csa_ferrowyn_map6_3",      "csa_quenvelt_map3_1",      "csa_quenvelt_map3_2",
    "csa_fairy_pool_3",          "csa_fairy_pool_4",         "csa_ferrowyn_map2_2",      "csa_quenvelt_map4",
    "csa_ferrowyn_map2_1",       "csa_tuvo_belko_map3_1",    "csa_tuvo_belko_map3_2",    "csa_virstenna_palace_map7",
    "csa_ostrevane_tower_map4_1", "csa_ostrevane_tower_map4_2", "csa_salvenor_map4_1",   "csa_salvenor_map4_2",
    "csa_ending",                "csa_ferrowyn_map8",        "csa_ostrevane_tower_map1", "csa_lumarec_lake_map4",
    "csa_virstenna_palace_map1", "csa_virstenna_palace_map9", "csa_shrine_of_brellin_map1", "csa_maldoviq_palace_map2",
    "csa_cendrollo_swamp_map3_1", "csa_cendrollo_swamp_map3_2", "csa_cendrollo_swamp_map3_3",
    "csa_ruvelle_forest_map2_1", "csa_ruvelle_forest_map2_2", "csa_pirthel_forest_map3"};

// Highest object index in the table, not the row count, so gaps in the numbering do no harm. An
// empty table gives 0.
int32_t Top(const assets::AssetTable& t) {
    int32_t top = 0;
    for (const assets::ObjectRow& o : t.objects) top = std::max(top, o.index);
    return top;
}

}  // namespace

// Builds the setup without running anything. The room takes the caller's instances first, then the
// floor; the globals list holds the voices first, then the caller's, with no check for duplicates.
GameSetup Town(std::vector<ScenarioInstance> instances, std::vector<std::pair<std::string, RValue>> globals, Options o) {
    GameSetup setup;
    setup.startRoom = o.room;
    setup.audio = o.audio;
    for (const char* voice : kVoices) setup.globals.push_back({voice, RValue(-1.0)});
    for (auto& g : globals) setup.globals.push_back(std::move(g));
    if (o.floor) {
        // 24 blocks at x = 0, 16, ... 368 make the floor. The loop below sets two more blocks
        // above each end column, so a mover meets a wall 32 pixels high at either side.
        for (int32_t x = 0; x < 384; x += 16) instances.push_back({x, kFloorY, "obj_solid"});
        for (int32_t y : {kFloorY - 16, kFloorY - 32}) {
            instances.push_back({0, y, "obj_solid"});
            instances.push_back({368, y, "obj_solid"});
        }
    }
    setup.rooms[o.room] = std::move(instances);
    // The edit is stored in the setup and runs after this function has returned, so it holds a
    // copy of the flag and not a reference to the parameter.
    const bool standIn = o.standIn;
    setup.edit = [standIn](assets::AssetTable& t) {
        int32_t top = Top(t);
        // Takes the index one past the highest: with a top of 700 the walker becomes 701. The row
        // is added before the loop below takes references, since growing the vector could
        // invalidate them.
        t.objects.push_back({.index = ++top,
                             .name = "gametest_walker",
                             .parentName = "par_npc",
                             .sprite = asset::spr_npc_blacksmith,
                             .events = {{gamedata::EV_OTHER, 10, "zsc_Object_gametest_walker_Other_10"},
                                        {gamedata::EV_OTHER, 11, "zsc_Object_gametest_walker_Other_11"}}});
        if (!standIn) return;
        for (assets::ObjectRow& row : t.objects) {
            if (row.index == asset::obj_player) {
                row.events = {{gamedata::EV_CREATE, 0, "zsc_Object_gametest_townsfolk_player_Create_0"}};
                row.parent = -1;
                row.parentName.clear();
                row.sprite = -1;
            }
            // Only the object's own events go; its row, parent and sprite stay, so its index
            // remains valid.
            if (row.index == asset::obj_player_attack) row.events.clear();
        }
    };
    return setup;
}

}  // namespace townsfolktest
