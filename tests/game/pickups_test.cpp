// Money, the water of life, the lantern and the relics, the life-up sequence and the collect
// pause, in a scenario room where the player and its boxes stand still where a test puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;

namespace pickupstest {
namespace {

ZSC_DEFINE_VARIABLE(v_x, "x");
ZSC_DEFINE_VARIABLE(v_home_x, "home_x");

}  // namespace
}  // namespace pickupstest

// The sword box of the draw tests: away while the Steps run, back on its place for the Draw.
ZSC_EVENT(gametest_pickups_attack, Step, 1) {
    ZSC_LINE(1);
    self(pickupstest::v_home_x) = self(pickupstest::v_x).get();
    self(pickupstest::v_x) = -1000.0;
}
ZSC_EVENT(gametest_pickups_attack, Step, 2) {
    ZSC_LINE(1);
    self(pickupstest::v_x) = self(pickupstest::v_home_x).get();
}

namespace pickupstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;

constexpr int32_t vk_z = 90;
constexpr const char* kRoom = "rm_room_6";
constexpr double kCollectSound = 49;
constexpr double kPlayerX = 100, kPlayerY = 200;  // the body spans x 93 to 106, y 168 to 199

// The player and its boxes without events: they stand where they are made. `swordOnlyInDraw`
// keeps the sword box away from every Step. `lifeupRoom` starts in the room of a life-up.
GameSetup Room(bool swordOnlyInDraw = false, const char* room = kRoom,
                std::function<void(assets::AssetTable&)> more = {}) {
    GameSetup setup;
    setup.startRoom = room;
    setup.rooms[room] = {};
    setup.edit = [swordOnlyInDraw, more](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects) {
            if (o.index == asset::obj_player || o.index == asset::obj_player_mask ||
                o.index == asset::obj_player_block_mask || o.index == asset::obj_player_attack)
                o.events.clear();
            if (o.index == asset::obj_player_attack && swordOnlyInDraw)
                o.events = {{gamedata::EV_STEP, 1, "zsc_Object_gametest_pickups_attack_Step_1"},
                            {gamedata::EV_STEP, 2, "zsc_Object_gametest_pickups_attack_Step_2"}};
        }
        if (more) more(t);
    };
    return setup;
}

class Scene {
public:
    explicit Scene(const GameSetup& setup = Room()) : h(setup) {
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
        h.Step(2);
        h.Press(vk_z);
        h.Step();
        player = Make(asset::obj_player, kPlayerX, kPlayerY, -400);
        mask = Make(asset::obj_player_mask, kPlayerX, kPlayerY, -400);
    }
    int32_t Make(int32_t object, double x, double y, double depth = 0) {
        return static_cast<int32_t>(
            real(h.CallBuiltin("instance_create_depth", {RValue(x), RValue(y), RValue(depth), RValue(object)})));
    }
    // The sword's box over the point.
    int32_t Sword(double x, double y) { return Make(asset::obj_player_attack, x - 8, y + 20, -200); }
    void Destroy(int32_t id) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(id))}); }
    void SetGlobal(const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name), v}); }
    void Set(int32_t id, const char* name, const RValue& v) {
        h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(id)), str(name), v});
    }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    size_t Count(int32_t object) { return static_cast<size_t>(h.InstanceCount(object)); }
    bool Playing(double sound) { return truth(h.CallBuiltin("audio_is_playing", {RValue(sound)})); }
    size_t Voices(int32_t sound) {
        size_t n = 0;
        for (const gametest::Voice& v : h.PlayingVoices()) n += v.sound == sound;
        return n;
    }
    GameHarness h;
    int32_t player = -1, mask = -1;
};

// ---- money ----

// Who takes which piece in which presentation, and what it adds.
TEST(GamePickups, MoneyIsTakenByTheSwordOrInTheReworkedPresentationByTheBody) {
    struct Case {
        int32_t piece;
        bool reworked, sword;  // the sword's box on it, else the body
        double added;          // 0: not taken
    };
    const Case cases[] = {{asset::obj_rubie_1, false, false, 0}, {asset::obj_rubie_1, false, true, 1},
                          {asset::obj_rubie_5, false, true, 5},  {asset::obj_rubie_10, false, true, 10},
                          {asset::obj_rubie_10, true, false, 20}, {asset::obj_rubie_5, true, false, 5},
                          {asset::obj_rubie_1, true, true, 0}};
    Scene s;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        s.SetGlobal("quorvane", RValue(c.reworked));
        s.SetGlobal("rubie_amt", RValue(100.0));
        const double x = c.sword ? 250 : kPlayerX, y = 184;
        const int32_t sword = c.sword ? s.Sword(x, y) : -1;
        s.Make(c.piece, x, y);
        s.h.Step(25);
        EXPECT_EQ(s.Global("rubie_amt"), 100 + c.added) << "case " << i;
        EXPECT_EQ(s.Count(c.piece), c.added > 0 ? 0u : 1u) << "case " << i;
        s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(c.piece))});
        if (sword >= 0) s.Destroy(sword);
        s.h.Step();
    }
}

// Under the sword from its first step, a piece waits 20 steps; left alone it flashes at 240 with
// the second look of its pair and is gone 179 steps later.
TEST(GamePickups, MoneyWaitsThenFlashesAndExpires) {
    Scene s;
    s.SetGlobal("quorvane", RValue(false));
    s.SetGlobal("rubie_amt", RValue(0.0));
    s.Sword(250, 184);
    s.Make(asset::obj_rubie_5, 250, 184);
    s.h.Step(19);
    EXPECT_EQ(s.Count(asset::obj_rubie_5), 1u);
    s.h.Step();
    EXPECT_EQ(s.Count(asset::obj_rubie_5), 0u);
    EXPECT_EQ(s.Global("rubie_amt"), 5);

    // The reworked 10-piece shows the first pair.
    s.SetGlobal("quorvane", RValue(true));
    const int32_t piece = s.Make(asset::obj_rubie_10, 300, 60);
    EXPECT_EQ(real(s.h.Var(piece, "sprite_index")), 252);
    s.h.Step(239);
    EXPECT_EQ(real(s.h.Var(piece, "sprite_index")), 252);
    s.h.Step();
    EXPECT_EQ(real(s.h.Var(piece, "sprite_index")), 253);
    EXPECT_NEAR(real(s.h.Var(piece, "image_speed")), 0.4, 1e-6);
    s.h.Step(178);
    EXPECT_EQ(s.Count(asset::obj_rubie_10), 1u);
    s.h.Step();
    EXPECT_EQ(s.Count(asset::obj_rubie_10), 0u);
}

// 998 + 5 stands at 1003 until the controller's cap; a full purse leaves a piece silently; an
// undefined purse never takes one and raises no error.
TEST(GamePickups, AFullOrUndefinedPurseLeavesThePiece) {
    GameSetup setup = Room();
    setup.audio = true;
    Scene s(setup);
    s.SetGlobal("quorvane", RValue(true));
    s.SetGlobal("rubie_amt", RValue(998.0));
    s.Make(asset::obj_rubie_5, kPlayerX, 184);
    // The piece adds without a cap; the controller's rules bring the sum down.
    const RValue controller(static_cast<double>(asset::obj_controller));
    s.h.CallBuiltin("instance_deactivate_object", {controller});
    s.h.Step(20);
    EXPECT_EQ(s.Global("rubie_amt"), 1003);
    EXPECT_EQ(s.Voices(49), 1u);
    s.h.CallBuiltin("instance_activate_object", {controller});
    s.h.Step();
    EXPECT_EQ(s.Global("rubie_amt"), 999);

    s.h.CallBuiltin("audio_stop_all");
    s.Make(asset::obj_rubie_1, kPlayerX, 184);
    s.h.Step(25);
    EXPECT_EQ(s.Count(asset::obj_rubie_1), 1u);
    EXPECT_EQ(s.Global("rubie_amt"), 999);
    EXPECT_EQ(s.Voices(49), 0u);

    s.SetGlobal("rubie_amt", undefined());
    s.h.Step(5);
    EXPECT_EQ(s.Count(asset::obj_rubie_1), 1u);
    EXPECT_EQ(s.h.GlobalValue("rubie_amt").Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(s.h.Running()) << s.h.ErrorOutput();
}

// A 10-piece that steps during a cutscene stays invisible; the other pieces keep their alpha.
TEST(GamePickups, TheTenPieceHidesForGoodDuringACutscene) {
    Scene s;
    s.SetGlobal("quorvane", RValue(false));
    const int32_t ten = s.Make(asset::obj_rubie_10, 300, 60);
    const int32_t five = s.Make(asset::obj_rubie_5, 320, 60);
    s.h.Step();
    EXPECT_EQ(real(s.h.Var(ten, "image_alpha")), 1);
    const int32_t cutscene = s.Make(asset::par_cutscene, 0, 0);
    s.h.Step();
    s.Destroy(cutscene);
    s.h.Step(3);
    EXPECT_EQ(real(s.h.Var(ten, "image_alpha")), 0);
    EXPECT_EQ(real(s.h.Var(five, "image_alpha")), 1);
}

// ---- the water of life ----

TEST(GamePickups, TheWaterOfLifeRefillsOnAStrikeThenRestsSixtySteps) {
    GameSetup setup = Room();
    setup.audio = true;
    Scene s(setup);
    s.SetGlobal("canteen_full", RValue(false));
    s.Set(s.player, "attack", RValue(false));
    s.Sword(250, 184);
    s.Make(asset::obj_wol, 250, 184);
    s.SetGlobal("health_amt", RValue(2.0));
    s.h.Step(3);
    EXPECT_EQ(s.Global("health_amt"), 2) << "no attack under way";
    EXPECT_EQ(s.Voices(49), 0u);

    s.Set(s.player, "attack", RValue(true));
    s.SetGlobal("health_amt", RValue(20.0));  // above the maximum: brought down to it
    s.h.Step();
    const double max = s.Global("max_health");
    EXPECT_EQ(s.Global("health_amt"), max);
    EXPECT_TRUE(truth(s.h.GlobalValue("canteen_full")));
    EXPECT_EQ(s.Voices(49), 1u);

    s.h.CallBuiltin("audio_stop_all");
    s.SetGlobal("health_amt", RValue(1.0));
    s.h.Step(59);
    EXPECT_EQ(s.Global("health_amt"), 1);
    EXPECT_EQ(s.Voices(49), 0u) << "played once";
    s.h.Step();
    EXPECT_EQ(s.Global("health_amt"), max);
    EXPECT_EQ(s.Voices(49), 1u);
}

// ---- the lantern, the relics and the collect pause ----

TEST(GamePickups, AStruckLanternIsOwnedAndPausesTheGameUntilJumpOrThreeHundredSteps) {
    for (bool byJump : {true, false}) {
        GameSetup setup = Room();
        setup.audio = true;
        Scene s(setup);
        s.SetGlobal("lanterntype", RValue(0.0));
        s.SetGlobal("last_item", RValue(478.0));
        s.Sword(250, 184);
        s.Make(asset::obj_lantern, 250, 184);
        s.h.Step();
        EXPECT_EQ(s.Global("lanterntype"), 1);
        EXPECT_EQ(s.Global("last_item"), 458);
        EXPECT_TRUE(truth(s.h.GlobalValue("event_pause")));
        EXPECT_EQ(s.Voices(49), 1u);
        EXPECT_EQ(s.Count(asset::obj_lantern), 0u);
        const std::vector<int32_t> pauses = s.h.Instances("obj_collect_pause", true);
        ASSERT_EQ(pauses.size(), 1u);
        EXPECT_EQ(real(s.h.Var(pauses[0], "depth")), -300);

        s.h.Step(2);
        EXPECT_TRUE(truth(s.h.GlobalValue("paused")));
        EXPECT_EQ(s.Count(asset::obj_player), 0u) << "frozen";
        if (byJump) {
            s.h.Press(vk_z);
        } else {
            s.h.Step(297);
            EXPECT_EQ(s.Count(asset::obj_collect_pause), 1u);
            s.h.Step();
        }
        EXPECT_EQ(s.Count(asset::obj_collect_pause), 0u) << byJump;
        EXPECT_FALSE(truth(s.h.GlobalValue("event_pause")));
        s.h.Step();
        EXPECT_EQ(s.Count(asset::obj_player), 1u) << "thawed";
    }
}

// Owned relics remove themselves in their Create; the power sword refills an empty health and
// raises the life-up there in every case.
TEST(GamePickups, AnOwnedRelicIsGoneFromItsCreate) {
    struct Case {
        int32_t relic;
        const char* global;
        RValue value;
        bool gone;
    };
    const Case cases[] = {{asset::obj_heat_crystal, "item_unlocked_heat_crystal", RValue(true), true},
                          {asset::obj_heat_crystal, "item_unlocked_heat_crystal", RValue(false), false},
                          {asset::obj_reflecting_shield, "shieldtype", RValue(2.0), true},
                          {asset::obj_reflecting_shield, "shieldtype", RValue(1.0), false},
                          {asset::obj_power_sword, "swordtype", RValue(2.0), true},
                          {asset::obj_power_sword, "swordtype", RValue(3.0), true},
                          {asset::obj_power_sword, "swordtype", RValue(1.0), false},
                          {asset::obj_wand_of_brellin, "item_unlocked_wand_of_brellin", RValue(true), true},
                          {asset::obj_haldrevin_feather, "item_unlocked_haldrevin_feather", RValue(true), true}};
    Scene s;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        s.SetGlobal(c.global, c.value);
        const int32_t id = s.Make(c.relic, 300, 60);
        EXPECT_EQ(s.Count(c.relic), c.gone ? 0u : 1u) << "case " << i;
        if (!c.gone) s.Destroy(id);
    }
    for (double health : {0.0, 3.0}) {
        s.SetGlobal("health_event", RValue(false));
        s.SetGlobal("health_amt", RValue(health));
        s.SetGlobal("swordtype", RValue(3.0));
        s.Make(asset::obj_power_sword, 300, 60);
        EXPECT_EQ(s.Global("health_amt"), health == 0 ? s.Global("max_health") : 3);
        EXPECT_TRUE(truth(s.h.GlobalValue("health_event")));
    }
}

// A strike grants each relic once, sounds and asks for the pause; the power sword also starts the
// health script; the egg clears the scripted trigger; the wand waits 60 steps.
TEST(GamePickups, AStruckRelicGrantsItselfAndAsksForThePause) {
    struct Case {
        int32_t relic;
        const char* global;
        RValue before, after;
        int wait;
    };
    const Case cases[] = {{asset::obj_heat_crystal, "item_unlocked_heat_crystal", RValue(false), RValue(true), 0},
                          {asset::obj_reflecting_shield, "shieldtype", RValue(1.0), RValue(2.0), 0},
                          {asset::obj_ruvelle_spore, "item_unlocked_ruvelle_spore", RValue(false), RValue(true), 0},
                          {asset::obj_haldrevin_egg, "item_unlocked_haldrevin_egg", RValue(false), RValue(true), 0},
                          {asset::obj_power_sword, "swordtype", RValue(1.0), RValue(2.0), 0},
                          {asset::obj_haldrevin_feather, "item_unlocked_haldrevin_feather", RValue(false), RValue(true), 0},
                          {asset::obj_wand_of_brellin, "item_unlocked_wand_of_brellin", RValue(false), RValue(true), 60}};
    for (const Case& c : cases) {
        const std::string name = c.global;
        GameSetup setup = Room();
        setup.audio = true;
        Scene s(setup);
        s.SetGlobal(c.global, c.before);
        s.SetGlobal("scripted_cs_trigger", RValue(true));
        s.Sword(250, 184);
        s.Make(c.relic, 250, 184);
        if (c.wait > 0) {
            s.h.Step(c.wait);
            EXPECT_EQ(s.Count(c.relic), 1u) << name;
            EXPECT_EQ(s.Count(asset::obj_collect_pause), 0u) << name;
        }
        s.h.Step();
        EXPECT_EQ(s.Count(c.relic), 0u) << name;
        EXPECT_TRUE(s.h.GlobalValue(c.global) == c.after) << name;
        EXPECT_TRUE(truth(s.h.GlobalValue("event_pause"))) << name;
        EXPECT_EQ(s.Voices(49), 1u) << name;
        EXPECT_EQ(s.h.Instances("obj_collect_pause", true).size(), 1u) << name;
        EXPECT_EQ(s.h.Instances("obj_health_script", true).size(), c.relic == asset::obj_power_sword ? 1u : 0u)
            << name;
        const bool clears = c.relic == asset::obj_haldrevin_egg || c.relic == asset::obj_wand_of_brellin;
        EXPECT_EQ(truth(s.h.GlobalValue("scripted_cs_trigger")), !clears) << name;
        EXPECT_EQ(s.h.ErrorOutput(), "") << name;
    }
}

// With the real player: its sword swing takes money in the first presentation (walking onto a
// piece does not) and draws from the water of life.
TEST(GamePickups, TheRealPlayersSwingTakesMoneyAndDrawsFromTheWater) {
    GameSetup setup;
    setup.startRoom = kRoom;
    for (int32_t x = 0; x < 384; x += 16) setup.rooms[kRoom].push_back({x, 200, "obj_solid"});
    // The swing's box reaches from the player's x 100 to 123; its body spans 93 to 106.
    setup.rooms[kRoom].push_back({110, 184, "obj_rubie_1"});
    setup.rooms[kRoom].push_back({94, 184, "obj_rubie_5"});
    setup.rooms[kRoom].push_back({120, 184, "obj_wol"});
    setup.globals = {{"quorvane", RValue(false)}, {"swordtype", RValue(1.0)}};
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step(2);
    h.Press(vk_z);
    h.Step();
    const auto setGlobal = [&](const char* name, const RValue& v) {
        h.CallBuiltin("variable_global_set", {str(name), v});
    };
    setGlobal("quorvane", RValue(false));
    setGlobal("swordtype", RValue(1.0));
    setGlobal("rubie_amt", RValue(0.0));
    h.CallBuiltin("instance_create_depth", {RValue(100.0), RValue(200.0), RValue(-400.0), RValue(asset::obj_player)});
    h.Step(30);
    EXPECT_EQ(h.InstanceCount(asset::obj_rubie_5), 1) << "the body stands on it";
    setGlobal("health_amt", RValue(1.0));
    h.Hold(88);  // the sword
    h.Step();
    h.Release(88);
    h.Step(3);
    EXPECT_EQ(h.InstanceCount(asset::obj_rubie_1), 0);
    EXPECT_EQ(real(h.GlobalValue("rubie_amt")), 1);
    EXPECT_EQ(real(h.GlobalValue("health_amt")), real(h.GlobalValue("max_health")));
    EXPECT_EQ(h.InstanceCount(asset::obj_rubie_5), 1);
}

// The name box of a relic or the lantern over the sword, by language: the text's place (and
// the box's edges on the screen) follow the layout of each relic; a language outside 0-6 takes
// the last column. The feather draws its box before the colour is set, the others after.
TEST(GamePickups, TheNameBoxFollowsTheLayoutOfEachRelicAndLanguage) {
    struct Row {
        int32_t relic;
        const char* text;
        double x1[8], x2[8], tx[8];  // languages 0-6, then 9
    };
    const Row rows[] = {
        {asset::obj_heat_crystal, "txt_heatcrystal", {135, 135, 115, 115, 115, 115, 135, 115},
         {250, 270, 270, 270, 270, 270, 250, 270}, {148, 148, 138, 138, 138, 128, 138, 138}},
        {asset::obj_reflecting_shield, "txt_reflectshield", {111, 111, 80, 80, 91, 111, 111, 111},
         {268, 268, 300, 300, 288, 268, 268, 268}, {128, 128, 118, 106, 150, 130, 110, 128}},
        {asset::obj_ruvelle_spore, "txt_ruvellesp", {135, 135, 115, 115, 115, 115, 135, 115},
         {250, 280, 270, 270, 270, 270, 250, 270}, {148, 148, 146, 138, 138, 138, 135, 138}},
        {asset::obj_haldrevin_egg, "txt_haldregg", {135, 135, 111, 135, 135, 135, 111, 135},
         {250, 285, 268, 250, 250, 285, 268, 250}, {148, 148, 138, 155, 155, 152, 130, 155}},
        {asset::obj_power_sword, "txt_powersword", {135, 135, 135, 120, 135, 135, 135, 135},
         {250, 275, 275, 280, 250, 275, 250, 250}, {148, 148, 148, 135, 148, 150, 135, 148}},
        {asset::obj_haldrevin_feather, "txt_haldrfeath", {111, 111, 111, 111, 111, 111, 111, 111},
         {268, 268, 268, 268, 268, 268, 268, 268}, {130, 126, 130, 130, 140, 130, 130, 130}},
        {asset::obj_wand_of_brellin, "txt_tavq", {111, 111, 111, 80, 80, 80, 111, 80},
         {268, 288, 268, 300, 300, 300, 268, 300}, {130, 134, 130, 102, 102, 115, 130, 102}},
        {asset::obj_lantern, "txt_lanternq", {135, 135, 135, 135, 135, 135, 135, 135},
         {250, 250, 250, 250, 250, 250, 250, 250}, {165, 165, 165, 165, 165, 165, 160, 165}},
    };
    const double langs[] = {0, 1, 2, 3, 4, 5, 6, 9};
    Scene s(Room(true));
    s.SetGlobal("lanterntype", RValue(0.0));
    s.Sword(250, 184);
    for (const Row& r : rows) {
        for (int l = 0; l < 8; ++l) {
            s.SetGlobal("lang", RValue(langs[l]));
            s.SetGlobal(r.text, str((std::string("Name ") + r.text).c_str()));
            const int32_t id = s.Make(r.relic, 250, 184);
            s.h.Step();
            const std::string label = std::string(r.text) + " lang " + std::to_string(langs[l]);
            const double vx = s.Global("view_center_x"), vy = s.Global("view_center_y");
            bool found = false;
            for (const gametest::DrawnText& t : s.h.Texts()) {
                if (t.text != std::string("Name ") + r.text) continue;
                found = true;
                EXPECT_EQ(t.x, vx + r.tx[l]) << label;
                EXPECT_EQ(t.y, vy + 120) << label;
                EXPECT_EQ(t.colour, 0xFFFFFFu) << label;
            }
            EXPECT_TRUE(found) << label;
            EXPECT_EQ(real(s.h.CallBuiltin("draw_get_valign")), langs[l] == 6 ? 1 : 0) << label;
            EXPECT_FALSE(truth(s.h.GlobalValue("event_pause"))) << "no strike in a Step: " << label;
            // The grey outline on the box's left and right edges (within a pixel), the black fill
            // inside.
            gametest::Frame f = s.h.CaptureFrame();
            const auto at = [&](double x, double y) {
                return f.At(static_cast<int32_t>(2 * (x - vx)) + 1, static_cast<int32_t>(2 * (y - vy)) + 1) & 0xFFFFFF;
            };
            const auto grey = [&](double x) {
                for (int dx = -2; dx <= 2; ++dx)
                    if (at(vx + x + dx * 0.5, vy + 104) == 0x808080) return true;
                return false;
            };
            EXPECT_TRUE(grey(r.x1[l])) << label;
            EXPECT_TRUE(grey(r.x2[l])) << label;
            EXPECT_EQ(at(vx + r.x1[l] + 3, vy + 100), 0u) << label;
            s.Destroy(id);
            s.SetGlobal("lang", RValue(0.0));
            s.h.CallBuiltin("draw_set_valign", {RValue(0.0)});
        }
    }
}

}  // namespace
}  // namespace pickupstest
