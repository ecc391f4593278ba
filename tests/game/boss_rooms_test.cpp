// The game controller in the boss rooms: the opening cutscene once the room-change fade has gone,
// the closing one once the boss is beaten and every death puff has ended (exactly one of each),
// the trigger held set while a boss without an opening lives, the exits and the wand put in place,
// the witches' defeat declared when no enemy and no puff is left, and the stone head that always
// comes back. Each test starts in the boss room itself; the cutscenes' voices are missing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace bossroomstest {
namespace {

using gametest::GameSetup;
using zsc::truth;

const char* const kCutscenes[] = {"ferrowyn_map12_1",       "ferrowyn_map12_2",       "fairy_pool_1",
                                  "fairy_pool_2",           "ostrevane_tower_map3_1", "ostrevane_tower_map3_2",
                                  "lumarec_lake_map9",      "virstenna_palace_map6",  "shrine_of_brellin_map3",
                                  "maldoviq_palace_map8_1", "maldoviq_palace_map8_2"};
const char* const kFlags[] = {"sethrawn_dead",   "witches_dead", "varkhelm_dead", "quelmancer_dead",
                              "vorlisk_dead",    "druvane_dead", "thraxivar_dead", "item_unlocked_wand_of_brellin",
                              "scripted_cs_trigger", "game_over"};

// Objects that stand still here: the player, the bosses and the other enemies (their parent's
// events still run), the fairies and the fade (which keeps its Create only).
bool Still(int32_t index) {
    for (int32_t o : {asset::obj_player, asset::obj_sethrawn, asset::obj_iron_varkhelm, asset::obj_quelmancer,
                      asset::obj_vorlisk, asset::obj_druvane, asset::obj_thraxivar, asset::obj_witch_a,
                      asset::obj_fenwyse_r, asset::obj_npc_fairy_a, asset::obj_npc_fairy_b, asset::obj_stone_head_a,
                      asset::obj_wand_of_brellin})
        if (index == o) return true;
    return false;
}

GameSetup In(const char* room) {
    GameSetup setup;
    setup.startRoom = room;
    setup.audio = false;
    setup.rooms[room] = {};
    for (const char* cs : kCutscenes) setup.globals.push_back({std::string("csa_") + cs, RValue(-1.0)});
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects) {
            if (Still(o.index)) o.events.clear();
            if (o.index == asset::obj_fade)
                std::erase_if(o.events, [](const assets::EventRow& e) { return e.type == gamedata::EV_DRAW; });
        }
    };
    return setup;
}

class Scene : public gametest::PlayScene {
public:
    explicit Scene(const char* room) : PlayScene(In(room)) {
        // Start from a room with nothing of the fight in it yet.
        for (const char* flag : kFlags) SetGlobal(flag, RValue(false));
        h.CallBuiltin("instance_activate_all", {});
        for (int32_t o : {asset::par_cutscene, asset::obj_tt_ferrowyn_wunlock_to_map,
                          asset::obj_tt_fairy_pool_wunlock_to_map, asset::obj_stone_head_a, asset::obj_wand_of_brellin})
            Destroy(o);
        Make(asset::obj_player, 40, 40);  // a player, so nothing turns to the continue screen
        SetGlobal("view_center_x", RValue(192.0));
        SetGlobal("view_center_y", RValue(120.0));
        SetGlobal("health_amt", RValue(6.0));
        SetGlobal("druvane_x", RValue(100.0));
        SetGlobal("druvane_y", RValue(100.0));
        // What the subtitles of a cutscene read.
        SetGlobal("lang", RValue(0.0));
        SetGlobal("font", RValue(static_cast<double>(asset::fnt_plain)));
        SetGlobal("txt_font", RValue(static_cast<double>(asset::fnt_text)));
        SetGlobal("subtitles_enabled", RValue(true));
    }
    void Destroy(int32_t object) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(object))}); }
    size_t N(int32_t object) { return static_cast<size_t>(h.InstanceCount(object)); }
    // Cutscenes made so far, whatever they have switched off.
    size_t Cutscenes(const char* name) { return h.Instances(name, true).size(); }
    // The cutscene ends: it goes and the room acts again.
    void EndCutscenes() {
        h.CallBuiltin("instance_activate_all", {});
        Destroy(asset::par_cutscene);
    }
    bool G(const char* global) { return truth(h.GlobalValue(global)); }
};

// In each boss room: no opening while a fade lasts, then exactly one opening (or, where the fight
// has none, the trigger held set); after the defeat no closing while a puff lasts, then exactly
// one closing, which clears the trigger. Varkhelm's closing also waits for the game to go on.
TEST(BossRooms, OneOpeningAndOneClosingCutscenePerFight) {
    struct Case {
        const char* room;
        const char* flag;
        int32_t boss;
        const char* opening;  // null: the trigger is held set instead
        const char* closing;
        bool closingWaitsForGameOver;
    };
    const Case cases[] = {
        {"ferrowyn_map12", "sethrawn_dead", asset::obj_sethrawn, "cs_ferrowyn_map12_1", "cs_ferrowyn_map12_2", false},
        {"ostrevane_tower_map3", "varkhelm_dead", asset::obj_iron_varkhelm, "cs_ostrevane_tower_map3_1",
         "cs_ostrevane_tower_map3_2", true},
        {"lumarec_lake_map9", "quelmancer_dead", asset::obj_quelmancer, nullptr, "cs_lumarec_lake_map9", false},
        {"virstenna_palace_map6", "vorlisk_dead", asset::obj_vorlisk, nullptr, "cs_virstenna_palace_map6", false},
        {"shrine_of_brellin_map3", "druvane_dead", asset::obj_druvane, nullptr, "cs_shrine_of_brellin_map3", false},
        {"maldoviq_palace_map8", "thraxivar_dead", asset::obj_thraxivar, "cs_maldoviq_palace_map8_1",
         "cs_maldoviq_palace_map8_2", false},
    };
    for (const Case& c : cases) {
        Scene s(c.room);
        const int32_t boss = s.Make(c.boss, 100, 100);
        if (c.opening) {
            s.Make(asset::obj_fade, 0, 0, -1000);
            s.h.Step(3);
            EXPECT_EQ(s.Cutscenes(c.opening), 0u) << c.room;
            EXPECT_FALSE(s.G("scripted_cs_trigger")) << c.room;
            s.Destroy(asset::obj_fade);
            s.h.Step();
            EXPECT_EQ(s.Cutscenes(c.opening), 1u) << c.room;
            EXPECT_TRUE(s.G("scripted_cs_trigger")) << c.room;
            s.EndCutscenes();
            s.h.Step(5);
            EXPECT_EQ(s.Cutscenes(c.opening), 0u) << c.room;
        } else {
            s.h.Step();
            EXPECT_TRUE(s.G("scripted_cs_trigger")) << c.room;
            s.SetGlobal("scripted_cs_trigger", RValue(false));
            s.h.Step();
            EXPECT_TRUE(s.G("scripted_cs_trigger")) << c.room;
        }
        // The defeat: the flag set, the boss gone, its puff still there.
        s.SetGlobal(c.flag, RValue(true));
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(boss))});
        const int32_t puff = s.Make(asset::obj_enemy_destroyed, 60, 60);
        s.h.Step(2);
        EXPECT_EQ(s.Cutscenes(c.closing), 0u) << c.room;
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(puff))});
        if (c.closingWaitsForGameOver) {
            s.SetGlobal("game_over", RValue(true));
            s.h.Step(2);
            EXPECT_EQ(s.Cutscenes(c.closing), 0u) << c.room;
            s.SetGlobal("game_over", RValue(false));
        }
        s.h.Step();
        EXPECT_EQ(s.Cutscenes(c.closing), 1u) << c.room;
        EXPECT_FALSE(s.G("scripted_cs_trigger")) << c.room;
        s.EndCutscenes();
        s.h.Step(3);
        EXPECT_EQ(s.Cutscenes(c.closing), 0u) << c.room;
        EXPECT_EQ(s.h.ErrorOutput(), "") << c.room;
    }
}

// Sethrawn's room: the way out to the map stands at (257, 43) from the first step of the defeat,
// while the puff still holds back the closing cutscene.
TEST(BossRooms, TheFerrowynExitStandsFromTheFirstStepOfTheDefeat) {
    Scene s("ferrowyn_map12");
    s.SetGlobal("scripted_cs_trigger", RValue(true));
    s.Make(asset::obj_enemy_destroyed, 60, 60);
    s.h.Step();
    EXPECT_EQ(s.N(asset::obj_tt_ferrowyn_wunlock_to_map), 0u);
    s.SetGlobal("sethrawn_dead", RValue(true));
    s.h.Step();
    const int32_t exit = s.One("obj_tt_ferrowyn_wunlock_to_map");
    EXPECT_EQ(s.Num(exit, "x"), 257);
    EXPECT_EQ(s.Num(exit, "y"), 43);
    EXPECT_EQ(s.Num(exit, "depth"), -200);
    EXPECT_EQ(s.Cutscenes("cs_ferrowyn_map12_2"), 0u);
    s.h.Step(3);
    EXPECT_EQ(s.N(asset::obj_tt_ferrowyn_wunlock_to_map), 1u);
}

// The fairy pool: the fairies stay switched off while the witches live; the witches fall only in
// the first step with no enemy of any kind and no puff left; then the closing cutscene, and the
// fairies and the way out to the map come back.
TEST(BossRooms, TheWitchesFallWhenNoEnemyAndNoPuffIsLeft) {
    Scene s("fairy_pool");
    s.SetGlobal("scripted_cs_trigger", RValue(true));  // the opening has been shown
    const int32_t fairyA = s.Make(asset::obj_npc_fairy_a, 300, 100);
    s.Make(asset::obj_npc_fairy_b, 320, 100);
    const int32_t witch = s.Make(asset::obj_witch_a, 100, 100);
    const int32_t enemy = s.Make(asset::obj_fenwyse_r, 150, 100);
    s.h.Step(2);
    EXPECT_EQ(s.N(asset::obj_npc_fairy_a), 0u);
    EXPECT_EQ(s.All("obj_npc_fairy_a", true).size(), 1u);
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(witch))});
    s.h.Step(2);
    EXPECT_FALSE(s.G("witches_dead"));  // an ordinary enemy is left
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(enemy))});
    const int32_t puff = s.Make(asset::obj_enemy_destroyed, 60, 60);
    s.h.Step(2);
    EXPECT_FALSE(s.G("witches_dead"));
    EXPECT_EQ(s.N(asset::obj_npc_fairy_b), 0u);
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(puff))});
    s.h.Step();
    EXPECT_TRUE(s.G("witches_dead"));
    EXPECT_EQ(s.Cutscenes("cs_fairy_pool_2"), 1u);
    EXPECT_FALSE(s.G("scripted_cs_trigger"));
    s.EndCutscenes();
    s.h.Step();
    EXPECT_EQ(s.N(asset::obj_npc_fairy_a), 1u);
    EXPECT_EQ(s.N(asset::obj_npc_fairy_b), 1u);
    EXPECT_EQ(s.Num(fairyA, "x"), 300);
    const int32_t exit = s.One("obj_tt_fairy_pool_wunlock_to_map");
    EXPECT_EQ(s.Num(exit, "x"), 1057);
    EXPECT_EQ(s.Num(exit, "y"), 49);
    s.h.Step(3);
    EXPECT_EQ(s.Cutscenes("cs_fairy_pool_2"), 0u);
    EXPECT_EQ(s.N(asset::obj_tt_fairy_pool_wunlock_to_map), 1u);
}

// Druvane's room: once the boss has fallen and the puffs have gone, the wand lies where it stood
// last, one at a time, and never again once collected.
TEST(BossRooms, TheWandLiesWhereDruvaneFellUntilCollected) {
    Scene s("shrine_of_brellin_map3");
    s.SetGlobal("druvane_x", RValue(123.0));
    s.SetGlobal("druvane_y", RValue(45.0));
    s.SetGlobal("druvane_dead", RValue(true));
    const int32_t puff = s.Make(asset::obj_enemy_destroyed, 60, 60);
    s.h.Step(2);
    EXPECT_EQ(s.N(asset::obj_wand_of_brellin), 0u);
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(puff))});
    s.h.Step(3);
    const int32_t wand = s.One("obj_wand_of_brellin");
    EXPECT_EQ(s.Num(wand, "x"), 123);
    EXPECT_EQ(s.Num(wand, "y"), 45);
    EXPECT_EQ(s.Num(wand, "depth"), -500);
    s.Destroy(asset::obj_wand_of_brellin);
    s.SetGlobal("item_unlocked_wand_of_brellin", RValue(true));
    s.h.Step(3);
    EXPECT_EQ(s.N(asset::obj_wand_of_brellin), 0u);
}

// The fourth palace map keeps one stone head at (92, 375): a new one whenever none is left and
// no puff remains.
TEST(BossRooms, TheStoneHeadOfThePalaceAlwaysComesBack) {
    Scene s("maldoviq_palace_map4");
    s.h.Step();
    const int32_t first = s.One("obj_stone_head_a");
    EXPECT_EQ(s.Num(first, "x"), 92);
    EXPECT_EQ(s.Num(first, "y"), 375);
    EXPECT_EQ(s.Num(first, "depth"), -300);
    s.h.Step(3);
    EXPECT_EQ(s.N(asset::obj_stone_head_a), 1u);
    s.Destroy(asset::obj_stone_head_a);
    const int32_t puff = s.Make(asset::obj_enemy_destroyed, 60, 60);
    s.h.Step(2);
    EXPECT_EQ(s.N(asset::obj_stone_head_a), 0u);
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(puff))});
    s.h.Step();
    EXPECT_EQ(s.N(asset::obj_stone_head_a), 1u);
    EXPECT_NE(s.One("obj_stone_head_a"), first);
}

}  // namespace
}  // namespace bossroomstest
