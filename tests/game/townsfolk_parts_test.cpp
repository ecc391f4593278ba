// The townsfolk's animation speeds as each one's creation sets them, in one scenario room for all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/town_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace townsfolkpartstest {
namespace {

using townsfolktest::kFloorY;
using townsfolktest::Scene;
using townsfolktest::Town;

// Each townsperson's frames per step from its creation; the blacksmith keeps the engine's default.
// The fairies are left out: their step rewrites the speed from the bell (tested with them).
TEST(TownsfolkLooks, EachAnimatesAtItsOwnSpeedFromItsCreation) {
    struct Case {
        int32_t object;
        double speed;
    };
    const Case cases[] = {
        {asset::obj_npc_bastrel_blacksmith, 1},   {asset::obj_npc_lady_ivrenne, 0.1},
        {asset::obj_npc_duke_prastevin, 0.1},     {asset::obj_npc_seffridon, 0.1},
        {asset::obj_npc_nessaly, 0.1},            {asset::obj_npc_water_lady, 0.05},
        {asset::obj_npc_bastrel_fisherman, 0.1},  {asset::obj_npc_merchant, 0.1},
        {asset::obj_npc_corvathe, 0.1},           {asset::obj_npc_lord_almeth, 0.05},
        {asset::obj_npc_tobrevault, 0.05},        {asset::obj_npc_hungry_girl, 0.1},
        {asset::obj_npc_king_dunmorvald, 0.01},   {asset::obj_npc_olwenne, 0.1},
        {asset::obj_npc_tollivar, 0.1},           {asset::obj_npc_quillane, 0.1},
    };
    // The first lantern keeps the mayor in the room.
    Scene s(Town({}, {{"lanterntype", RValue(1.0)}}));
    double x = 40;
    for (const Case& c : cases) {
        const int32_t npc = s.Make(c.object, x, kFloorY);
        x += 20;
        const std::string name =
            inputtest::Text(s.h.CallBuiltin("object_get_name", {RValue(static_cast<double>(c.object))}));
        ASSERT_TRUE(s.Active(npc)) << name;
        EXPECT_FLOAT_EQ(static_cast<float>(s.Num(npc, "image_speed")), static_cast<float>(c.speed)) << name;
        s.h.Step();
        EXPECT_FLOAT_EQ(static_cast<float>(s.Num(npc, "image_speed")), static_cast<float>(c.speed)) << name << " after a step";
    }
}

// Short of rubies, a struck item rests hidden for 20 of its own steps, the strike's among them,
// then is offered again; the shopkeeper's scene meanwhile does not count.
TEST(TownsfolkShop, AShortfallRestsTheItemForTwentyOfItsSteps) {
    Scene s(Town({{300, 100, "obj_player"}, {100, 150, "obj_shop_rope"}},
                 {{"rubie_amt", RValue(4.0)}, {"shop_cs_played", RValue(false)}}));
    const int32_t rope = s.One("obj_shop_rope");
    const int32_t box = s.Strike(rope);
    s.h.Step();
    ASSERT_EQ(s.CutsceneName(), "cs_ferrowyn_map2_2");
    s.h.Step(3);
    s.EndCutscene();
    s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(box))});
    EXPECT_EQ(s.Num(rope, "collectClock"), 19);
    int offered = 0;
    for (int step = 1; step <= 30 && offered == 0; ++step) {
        s.h.Step();
        if (s.Flag(rope, "can_collect"))
            offered = step;
        else
            EXPECT_EQ(s.Num(rope, "image_alpha"), 0) << step;
    }
    EXPECT_EQ(offered, 19);
    EXPECT_EQ(s.Num(rope, "image_alpha"), 1);
}

}  // namespace
}  // namespace townsfolkpartstest
