// The world map: the cursor's steering, its border, the menu key and the name of the area under
// it; the nodes that start an area; the area exits that return to the map and open the next
// area; the area texture groups let go on the map; and a journey there and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/game_harness.h"
#include "game/map_text_search.h"
#include "game_assets.h"
#include "runtime/console.h"
#include "runtime/zsc.h"
#include "support/capture_console.h"
#include "tools/assets/asset_table.h"
#include "tools/assets/map_art.h"
#include "tools/assets/media.h"

namespace worldmaptest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using gametest::FindMapText;
using gametest::Light;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40;
constexpr int32_t vk_c = 67, vk_v = 86, vk_z = 90;

// The texture groups of the areas, in the order the map lets them go.
const std::vector<std::string> kAreaGroups = {
    "txg_quenvelt", "txg_tuvo_belko", "txg_virstenna", "txg_kelsibor",          "txg_fairy_pool",
    "txg_tressomar_ship", "txg_ruvelle", "txg_salvenor", "txg_pirthel",         "txg_maldoviq",
    "txg_ferrowyn", "txg_shrine_of_brellin", "txg_lumarec", "txg_ostrevane", "txg_cendrollo"};

struct Options {
    std::string room = "main_menu";
    bool scenario = true;  // false: the room as the table lays it out
    std::vector<ScenarioInstance> instances{};
    double lang = 1;  // Spanish: every area has a name of its own
    bool audio = false;
    std::function<void(assets::AssetTable&)> edit{};
};

// A run in one room with the keyboard given to player 0 and no menu opening on its own.
struct Scene {
    GameHarness h;
    explicit Scene(const Options& o = {}) : h(Setup(o)) {
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
        h.CallScript("scr_font");
        h.CallScript("scr_game_text");
        Set("first_run_trigger", RValue(true));
        h.Press(vk_v);
    }
    static GameSetup Setup(const Options& o) {
        GameSetup setup;
        setup.startRoom = o.room;
        setup.audio = o.audio;
        if (o.scenario) setup.rooms[o.room] = o.instances;
        setup.globals = {{"lang", RValue(o.lang)}, {"font_type", RValue(1.0)}};
        setup.saveFiles["savedata.ini"] = "[options]\r\nlast_sslot=\"1.000000\"\r\n";
        setup.edit = o.edit;
        return setup;
    }
    // A key held long enough for the controls to see it go down (the flag shows one step late).
    void Tap(int32_t vk) {
        h.Hold(vk);
        h.Step(2);
        h.Release(vk);
    }
    void Set(const char* name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name), v}); }
    void SetVar(int32_t id, const char* name, const RValue& v) {
        h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(id)), str(name), v});
    }
    double Global(const char* name) { return real(h.GlobalValue(name)); }
    double Num(int32_t id, const char* name) { return real(h.Var(id, name)); }
    size_t Count(const char* object) { return h.Instances(object).size(); }
    int32_t One(const char* object) {
        const std::vector<int32_t> ids = h.Instances(object);
        EXPECT_EQ(ids.size(), 1u) << object;
        return ids.empty() ? -1 : ids[0];
    }
    int32_t Make(int32_t object, double x, double y, double depth = 0) {
        return static_cast<int32_t>(
            real(h.CallBuiltin("instance_create_depth", {RValue(x), RValue(y), RValue(depth), RValue(object)})));
    }
    void Destroy(int32_t id) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(id))}); }
    void DestroyAll(const char* object) {
        for (int32_t id : h.Instances(object)) Destroy(id);
    }
    int32_t Cursor() { return One("obj_kaleth_cursor"); }
    // A texture group's state: 0 not loaded, 2 loaded, 3 loaded and on the GPU.
    double Status(const std::string& group) {
        return real(h.CallBuiltin("texturegroup_get_status", {str(group.c_str())}));
    }
    // Loads the groups (the pages are read in the background and are there some frames later:
    // steps are run until they are, waiting for the reading thread between them, which a loaded
    // machine may keep from the core for a while).
    void LoadAll(const std::vector<std::string>& groups) {
        for (const std::string& g : groups) h.CallBuiltin("texturegroup_load", {str(g.c_str())});
        const auto ready = [&] {
            for (const std::string& g : groups)
                if (Status(g) < 2) return false;
            return true;
        };
        for (int i = 0; i < 3000 && !ready(); ++i) {
            h.Step();
            if (i >= 30) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(ready());
    }
    // The groups of the list that are loaded.
    std::vector<std::string> Loaded(const std::vector<std::string>& groups) {
        std::vector<std::string> out;
        for (const std::string& g : groups)
            if (Status(g) != 0) out.push_back(g);
        return out;
    }
    void Put(int32_t id, double x, double y) {
        SetVar(id, "x", RValue(x));
        SetVar(id, "y", RValue(y));
    }
    // The area name the cursor drew in the last frame (its white copy).
    std::string Name() {
        for (const gametest::DrawnText& t : h.Texts())
            if (t.colour == 0xFFFFFF) return t.text;
        return "<none>";
    }
    const gametest::DrawnText* NameText() {
        for (const gametest::DrawnText& t : h.Texts())
            if (t.colour == 0xFFFFFF) return &t;
        return nullptr;
    }
};

// The lines a run logged while `run` ran.
template <typename F>
std::vector<std::string> Logged(F run) {
    testsupport::CaptureConsole console;
    tagIConsole* const saved = g_DebugConsole;
    g_DebugConsole = &console;
    run();
    g_DebugConsole = saved;
    return console.lines;
}

// The groups named by texture-group lines, in order.
std::vector<std::string> GroupsIn(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t at = line.find("txg_");
        out.push_back(line.substr(at, line.find(' ', at) - at));
    }
    return out;
}

// ---- The cursor ----------------------------------------------------------------------------------

TEST(WorldMapCursor, HeldDirectionsSetItsSpeedAndReleasingStopsIt) {
    struct Case {
        std::vector<int32_t> keys;
        double dx, dy;  // per step
    };
    const Case cases[] = {
        {{vk_right}, 2, 0},        {{vk_left, vk_right}, -2, 0}, {{vk_up, vk_down}, 0, 3},
        {{vk_right, vk_down}, 2, 3}, {{vk_up}, 0, -3},
    };
    Scene s;
    const int32_t cursor = s.Cursor();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        s.Put(cursor, 300, 200);
        for (int32_t k : c.keys) s.h.Hold(k);
        s.h.Step(3);
        const double x = s.Num(cursor, "x"), y = s.Num(cursor, "y");
        s.h.Step(4);
        EXPECT_EQ(s.Num(cursor, "x") - x, 4 * c.dx);
        EXPECT_EQ(s.Num(cursor, "y") - y, 4 * c.dy);
        for (int32_t k : c.keys) s.h.Release(k);
        s.h.Step(2);
        const double stopX = s.Num(cursor, "x"), stopY = s.Num(cursor, "y");
        EXPECT_EQ(s.Num(cursor, "hspd"), 0);
        EXPECT_EQ(s.Num(cursor, "vspd"), 0);
        s.h.Step(2);
        EXPECT_EQ(s.Num(cursor, "x"), stopX);
        EXPECT_EQ(s.Num(cursor, "y"), stopY);
    }
    // A fade takes its input away.
    s.Put(cursor, 300, 200);
    s.Make(asset::obj_fade, 0, 0, -1000);
    s.h.Hold(vk_right);
    s.h.Step(4);
    EXPECT_EQ(s.Num(cursor, "x"), 300);
    EXPECT_FALSE(truth(s.h.Var(cursor, "cursor_move")));
}

TEST(WorldMapCursor, StopsBesideABorderPieceAndLeavesItAgain) {
    // A wall of border pieces at x 320, from y 176 to 240.
    std::vector<ScenarioInstance> wall;
    for (int32_t y = 176; y < 240; y += 16) wall.push_back({320, y, "obj_map_border"});
    Scene s({.instances = wall});
    const int32_t cursor = s.Cursor();
    s.Put(cursor, 300, 200);
    s.h.Hold(vk_right);
    s.h.Step(20);
    EXPECT_EQ(s.Num(cursor, "x"), 316);  // its right edge against the wall
    EXPECT_FALSE(truth(s.h.CallAs(cursor, "place_meeting", {RValue(316.0), RValue(200.0),
                                                             RValue(static_cast<double>(asset::obj_map_border))})));
    s.h.Release(vk_right);
    s.h.Hold(vk_left);
    s.h.Step(6);
    EXPECT_LT(s.Num(cursor, "x"), 310);
    s.h.Release(vk_left);
    // Set down over a piece, it stays put whatever is held.
    s.Put(cursor, 326, 200);
    s.h.Hold(vk_left);
    s.h.Hold(vk_down);
    s.h.Step(5);
    EXPECT_EQ(s.Num(cursor, "x"), 326);
    EXPECT_EQ(s.Num(cursor, "y"), 200);
    EXPECT_EQ(s.Num(cursor, "hspd"), 0);
    EXPECT_EQ(s.Num(cursor, "vspd"), 0);
}

TEST(WorldMapCursor, MenuKeyOpensTheMainMenuAndTheCursorWaitsWhereItStood) {
    Scene s;
    const int32_t cursor = s.Cursor();
    s.Put(cursor, 250, 150);
    s.Set("mm_closed", RValue(true));
    s.Set("next_menu", RValue(true));
    s.Set("menu_back", RValue(true));
    s.h.Hold(vk_c);
    for (int i = 0; i < 4 && s.Count("obj_main_menu") == 0; ++i) s.h.Step();
    s.h.Release(vk_c);
    const int32_t menu = s.One("obj_main_menu");
    EXPECT_EQ(s.Num(menu, "x"), s.Global("view_center_x") + 192);
    EXPECT_EQ(s.Num(menu, "depth"), -10);
    EXPECT_TRUE(truth(s.h.GlobalValue("main_menu_open")));
    EXPECT_FALSE(truth(s.h.GlobalValue("mm_closed")));
    EXPECT_FALSE(truth(s.h.GlobalValue("next_menu")));
    EXPECT_FALSE(truth(s.h.GlobalValue("menu_back")));
    EXPECT_EQ(s.Count("obj_kaleth_cursor"), 0u);
    ASSERT_EQ(s.h.Instances("obj_kaleth_cursor", true), std::vector<int32_t>{cursor});  // switched off, not gone
    // The menu closes again; the cursor comes back where it was.
    s.h.Step(45);
    s.Tap(vk_c);
    for (int i = 0; i < 90 && s.Count("obj_kaleth_cursor") == 0; ++i) s.h.Step();
    ASSERT_EQ(s.h.Instances("obj_kaleth_cursor"), std::vector<int32_t>{cursor});
    EXPECT_EQ(s.Num(cursor, "x"), 250);
    EXPECT_EQ(s.Num(cursor, "y"), 150);
}

TEST(WorldMapCursor, MenuKeyDoesNothingDuringAFadeOrACutscene) {
    for (const char* blocker : {"obj_fade", "cs_ferrowyn_map5"}) {
        SCOPED_TRACE(blocker);
        Scene s;
        s.Make(s.h.Object(blocker), 0, 0, -1000);
        s.Set("main_menu_open", RValue(false));
        s.h.Hold(vk_c);
        s.h.Step(4);
        EXPECT_EQ(s.Count("par_menu"), 0u);
        EXPECT_FALSE(truth(s.h.GlobalValue("main_menu_open")));
        EXPECT_EQ(s.h.Instances("obj_kaleth_cursor", true).size(), 1u);
    }
}

TEST(WorldMapCursor, NamesTheNodeUnderItFromTheNextFrameTheLastInTheListWinning) {
    // Virstenna palace's node covers (388..412, 366..390) of the map; cendrollo swamp's, moved,
    // (398..422, 366..390).
    Scene s({.instances = {{0, 0, "obj_world_cendrollo_swamp"}, {0, 0, "obj_world_virstenna_palace"}}});
    s.Put(s.One("obj_world_cendrollo_swamp"), 327, 228);
    const int32_t cursor = s.Cursor();
    s.Put(cursor, 300, 300);
    s.h.Step();
    EXPECT_EQ(s.Name(), "");
    struct Move {
        double x, y;
        const char* now;   // drawn in the frame after the move
        const char* next;  // and in the one after that
    };
    const Move moves[] = {
        {390, 378, "", "Palacio Virstenna"},  // locked, but named
        {405, 378, "Palacio Virstenna", "Pantano Cendrollo"},
        {300, 300, "Pantano Cendrollo", ""},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.next);
        s.Put(cursor, m.x, m.y);
        s.h.Step();
        EXPECT_EQ(s.Name(), m.now);
        s.h.Step();
        EXPECT_EQ(s.Name(), m.next);
    }
    // A language outside the tables keeps the names the globals hold.
    s.Set("lang", RValue(9.0));
    s.Put(cursor, 390, 378);
    s.h.Step(2);
    EXPECT_EQ(s.Name(), "Palacio Virstenna");
}

// Every node names its own area, in a language where all fifteen names differ.
TEST(WorldMapCursor, EachNodeNamesItsOwnArea) {
    const std::pair<const char*, const char*> nodes[] = {
        {"obj_world_quenvelt", "Квенвельт"},
        {"obj_world_tuvo_belko", "Туво Белько"},
        {"obj_world_virstenna_palace", "Дворец Вирстенна"},
        {"obj_world_kelsibor_cave", "Пещера Кельсибор"},
        {"obj_world_fairy_pool", "Фонтан Фей"},
        {"obj_world_tressomar_ship", "Корабль Трессомар"},
        {"obj_world_ruvelle_forest", "Чаща Рувель"},
        {"obj_world_salvenor", "Сальвенор"},
        {"obj_world_pirthel_forest", "Лес Пиртель"},
        {"obj_world_maldoviq_palace", "Палаты Мальдовик"},
        {"obj_world_ferrowyn", "Ферровин"},
        {"obj_world_shrine_of_brellin", "Алтарь Бреллина"},
        {"obj_world_lumarec_lake", "Озеро Лумарек"},
        {"obj_world_ostrevane_tower", "Крепость Остревейн"},
        {"obj_world_cendrollo_swamp", "Трясина Сендролло"},
    };
    Options o;
    o.lang = 6;
    for (const auto& [node, name] : nodes) o.instances.push_back({0, 0, node});
    Scene s(o);
    const int32_t cursor = s.Cursor();
    for (const auto& [node, name] : nodes) {
        SCOPED_TRACE(node);
        const int32_t id = s.One(node);
        s.Put(cursor, (s.Num(id, "bbox_left") + s.Num(id, "bbox_right")) / 2,
              (s.Num(id, "bbox_top") + s.Num(id, "bbox_bottom")) / 2);
        s.h.Step(2);
        EXPECT_EQ(s.Name(), name);
    }
}

TEST(WorldMapCursor, NameStandsWhereTheDisplayModePutsIt) {
    struct Case {
        bool cameraChanged, wide;
        double x, y;
    };
    const Case cases[] = {{true, false, 160, 150}, {false, false, 192, 180}, {false, true, 214, 180}};
    Scene s({.instances = {{0, 0, "obj_world_virstenna_palace"}}});
    s.Put(s.Cursor(), 400, 378);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        s.Set("camera_changed", RValue(c.cameraChanged));
        s.SetVar(s.One("obj_controller"), "widescreen", RValue(c.wide));
        s.h.Step(2);
        const gametest::DrawnText* name = s.NameText();
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text, "Palacio Virstenna");
        EXPECT_EQ(name->x, c.x);
        EXPECT_EQ(name->y, c.y);
    }
}

TEST(WorldMapCursor, CreationSwitchesInputOnRestoresTheMusicAndLetsTheAreaGroupsGo) {
    Scene s({.audio = true});
    s.h.Step();
    s.h.CallBuiltin("instance_deactivate_object", {RValue(static_cast<double>(asset::input_controller_object))});
    const RValue music = s.h.GlobalValue("music_playing");
    s.h.CallBuiltin("audio_sound_gain", {music, RValue(0.0), RValue(0.0)});
    EXPECT_EQ(real(s.h.CallBuiltin("audio_sound_get_gain", {music})), 0);
    s.LoadAll(kAreaGroups);
    const std::vector<std::string> lines = Logged([&] { s.Make(asset::obj_kaleth_cursor, 200, 200, -10); });
    s.h.Step();
    EXPECT_EQ(s.h.Instances("input_controller_object").size(), 1u);
    EXPECT_EQ(real(s.h.CallBuiltin("audio_sound_get_gain", {music})), 1);
    // Every area group has gone, quietly; the start-up group stays.
    EXPECT_EQ(s.Loaded(kAreaGroups), std::vector<std::string>{});
    EXPECT_GE(s.Status("txg_preload"), 2);
    EXPECT_EQ(lines, std::vector<std::string>{});
    // Again, with none of them loaded: nothing changes.
    EXPECT_EQ(Logged([&] { s.Make(asset::obj_kaleth_cursor, 210, 200, -10); }), std::vector<std::string>{});
    s.h.Step();
    EXPECT_EQ(s.Loaded(kAreaGroups), std::vector<std::string>{});
    EXPECT_GE(s.Status("txg_preload"), 2);
}

TEST(WorldMapCursor, AGroupTheGameLacksDoesNotStopTheOthersGoing) {
    Scene s({.edit = [](assets::AssetTable& t) {
        std::erase_if(t.textureGroups, [](const assets::TextureGroupRow& g) {
            return g.name == "txg_quenvelt" || g.name == "txg_pirthel";
        });
    }});
    std::vector<std::string> rest = kAreaGroups;
    std::erase(rest, "txg_quenvelt");
    std::erase(rest, "txg_pirthel");
    s.LoadAll(rest);
    const std::vector<std::string> lines = Logged([&] { s.Make(asset::obj_kaleth_cursor, 200, 200, -10); });
    EXPECT_EQ(lines, (std::vector<std::string>{"texturegroup_unload(): Texture group txg_quenvelt not found\n",
                                               "texturegroup_unload(): Texture group txg_pirthel not found\n"}));
    s.h.Step();
    EXPECT_EQ(s.Loaded(rest), std::vector<std::string>{});
}

// The reworked mode as play stores it: true from the options' toggle, the text "1" from the
// start-up's read of the options; each equals 1 in the runtime's comparison.
TEST(WorldMapArrow, ShownInTheReworkedModeOnly) {
    Scene s({.instances = {{32, 32, "obj_win_arrow"}}});
    const int32_t arrow = s.One("obj_win_arrow");
    const struct {
        RValue mode;
        double alpha;
    } cases[] = {{RValue(1.0), 1}, {RValue(true), 1}, {str("1"), 1}, {RValue(0.0), 0},
                 {RValue(false), 0}, {str("0"), 0}, {RValue(2.0), 0}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        s.Set("quorvane", cases[i].mode);
        s.h.Step();
        EXPECT_EQ(s.Num(arrow, "image_alpha"), cases[i].alpha) << "case " << i;
    }
}

// ---- The nodes ---------------------------------------------------------------------------------

TEST(WorldMapNodes, ALockedNodeHidesAndIgnoresJumpAnOpenOneLightsUpOpaque) {
    // Tressomar ship's node covers (277..301, 53..77) of the map, inside the view.
    Scene s({.instances = {{0, 0, "obj_world_tressomar_ship"}}});
    const int32_t node = s.One("obj_world_tressomar_ship");
    const auto pixel = [&] {  // above the cursor, on the node's lit ring
        const gametest::Camera view = s.h.ViewCamera();
        const gametest::Frame frame = s.h.CaptureFrame();
        const double scale = frame.width / view.width;
        return frame.At(static_cast<int32_t>((289 + 0.5 - view.x) * scale), static_cast<int32_t>((56 + 0.5 - view.y) * scale));
    };
    // The node's own picture there: drawn wholly opaque.
    uint32_t lit = 0;
    for (const assets::SpriteRow& sp : s.h.Table().sprites)
        if (sp.index == static_cast<int32_t>(s.Num(node, "sprite_index")))
            lit = assets::SpriteFramePixels(sp, 0)[static_cast<size_t>((56 + sp.originY) * sp.width + 289 + sp.originX)];
    ASSERT_EQ(lit >> 24, 0xFFu);
    s.Set("world_unlocked_tressomar_ship", RValue(false));
    s.Put(s.Cursor(), 289, 65);
    s.h.Step();
    s.Tap(vk_z);
    s.h.Step();
    EXPECT_EQ(s.Num(node, "image_alpha"), 0);
    EXPECT_EQ(s.Count("obj_fade"), 0u);
    EXPECT_NE(pixel(), lit);
    s.Set("world_unlocked_tressomar_ship", RValue(true));
    s.h.Step();
    EXPECT_EQ(s.Num(node, "image_alpha"), 2);
    EXPECT_EQ(pixel(), lit);  // fully opaque
    s.Put(s.Cursor(), 200, 200);
    s.h.Step();
    EXPECT_EQ(s.Num(node, "image_alpha"), 0);
    EXPECT_NE(pixel(), lit);
}

TEST(WorldMapNodes, JumpOnAnOpenNodeStartsOneJourney) {
    // Ferrowyn's node moved onto salvenor's point: two open nodes under the cursor.
    Scene s({.instances = {{0, 0, "obj_world_salvenor"}, {0, 0, "obj_world_ferrowyn"}}});
    s.Put(s.One("obj_world_ferrowyn"), 535 - 508, 103 - 211);
    s.Put(s.Cursor(), 535, 103);
    s.Set("flipped", RValue(-1.0));
    s.h.Step();
    s.Tap(vk_z);
    const int32_t fade = s.One("obj_fade");
    EXPECT_EQ(s.Num(fade, "depth"), -1000);
    EXPECT_EQ(s.Global("flipped"), 1);
    const double room = s.Global("room_destination");
    EXPECT_TRUE(room == 30 || room == 33) << room;
    // The node that made it set the point of its own area.
    const std::pair<double, double> point = {s.Global("player_spawn_x"), s.Global("player_spawn_y")};
    EXPECT_EQ(point, room == 30 ? std::make_pair(996.0, 178.0) : std::make_pair(78.0, 170.0));
    EXPECT_EQ(s.Num(fade, "x"), room == 30 ? 0 : 535 - 508);
}

TEST(WorldMapNodes, JumpWhileAFadeStillRunsDoesNothing) {
    Scene s({.instances = {{0, 0, "obj_world_salvenor"}}});
    s.Put(s.Cursor(), 535, 103);
    s.Set("player_spawn_x", RValue(5.0));
    s.Set("room_destination", RValue(4.0));
    s.Make(asset::obj_fade, 0, 0, -1000);
    s.Tap(vk_z);
    s.h.Step(2);
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    EXPECT_EQ(s.Global("player_spawn_x"), 5);
    EXPECT_EQ(s.Num(s.One("obj_world_salvenor"), "image_alpha"), 2);
}

TEST(WorldMapNodes, LanguageSwitchesTheSpritesOfTheElevenNodes) {
    Scene s({.instances = {{0, 0, "obj_world_fairy_pool"}, {0, 0, "obj_world_virstenna_palace"},
                           {0, 0, "obj_world_quenvelt"}}});
    s.Set("world_unlocked_fairy_pool", RValue(false));  // switched while locked too
    s.Set("world_unlocked_virstenna_palace", RValue(true));
    const int32_t quenvelt = s.One("obj_world_quenvelt");
    const double quenveltSprite = s.Num(quenvelt, "sprite_index");
    struct Case {
        double lang;
        double fairyPool, virstenna;
    };
    const Case cases[] = {{0, 141, 567}, {1, 141, 567}, {2, 383, 393}, {3, 249, 350},
                          {4, 424, 503}, {5, 141, 567}, {6, 141, 567}, {9, 141, 567}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        s.Set("lang", RValue(c.lang));
        s.h.Step();
        EXPECT_EQ(s.Num(s.One("obj_world_fairy_pool"), "sprite_index"), c.fairyPool);
        EXPECT_EQ(s.Num(s.One("obj_world_virstenna_palace"), "sprite_index"), c.virstenna);
        EXPECT_EQ(s.Num(quenvelt, "sprite_index"), quenveltSprite);
    }
}

TEST(WorldMapNodes, AGroupTheGameLacksIsLoggedAndTheJourneyGoesOn) {
    Scene s({.instances = {{0, 0, "obj_world_salvenor"}}, .edit = [](assets::AssetTable& t) {
                 std::erase_if(t.textureGroups, [](const assets::TextureGroupRow& g) { return g.name == "txg_salvenor"; });
             }});
    s.Put(s.Cursor(), 535, 103);
    s.h.Step();
    const std::vector<std::string> lines = Logged([&] {
        s.Tap(vk_z);
    });
    EXPECT_EQ(GroupsIn(lines, "texturegroup_load()"), std::vector<std::string>{"txg_salvenor"});
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    EXPECT_EQ(s.Global("room_destination"), 30);
    EXPECT_EQ(s.Global("flipped"), 1);
}

// The fifteen nodes: the twelve with a flag are made by the controller at its own place once the
// flag is set and stay shut while it is not; under the cursor each starts its own area (its point,
// its first room, its texture group), and eleven switch their picture by language.
TEST(WorldMapNodes, EachNodeStartsItsOwnAreaOnceOpen) {
    struct Case {
        const char* node;
        const char* flag;  // null: always open
        double x, y, room;
        const char* group;
        double sprites[4];  // lang 0 and the others, 2, 3, 4; 0: never switched
    };
    const Case cases[] = {
        {"obj_world_ferrowyn", nullptr, 78, 170, 33, "txg_ferrowyn", {}},
        {"obj_world_fairy_pool", "world_unlocked_fairy_pool", 412, 171, 27, "txg_fairy_pool", {141, 383, 249, 424}},
        {"obj_world_quenvelt", "world_unlocked_quenvelt", 158, 159, 8, "txg_quenvelt", {}},
        {"obj_world_tuvo_belko", nullptr, 355, 61, 12, "txg_tuvo_belko", {}},
        {"obj_world_virstenna_palace", "world_unlocked_virstenna_palace", 521, 64, 15, "txg_virstenna",
         {567, 393, 350, 503}},
        {"obj_world_kelsibor_cave", "world_unlocked_kelsibor_cave", 1018, 181, 26, "txg_kelsibor", {358, 364, 248, 533}},
        {"obj_world_lumarec_lake", "world_unlocked_lumarec_lake", 101, 180, 35, "txg_lumarec", {101, 361, 376, 191}},
        {"obj_world_tressomar_ship", "world_unlocked_tressomar_ship", 77, 48, 28, "txg_tressomar_ship",
         {329, 380, 12, 335}},
        {"obj_world_shrine_of_brellin", "world_unlocked_shrine_of_brellin", 235, 656, 34, "txg_shrine_of_brellin",
         {502, 377, 576, 456}},
        {"obj_world_maldoviq_palace", "world_unlocked_maldoviq_palace", 145, 65, 32, "txg_maldoviq",
         {529, 430, 548, 369}},
        {"obj_world_cendrollo_swamp", "world_unlocked_cendrollo_swamp", 88, 104, 81, "txg_cendrollo",
         {112, 411, 473, 466}},
        {"obj_world_ostrevane_tower", "world_unlocked_ostrevane_tower", 128, 174, 36, "txg_ostrevane",
         {513, 527, 293, 526}},
        {"obj_world_pirthel_forest", "world_unlocked_pirthel_forest", 1023, 145, 31, "txg_pirthel",
         {538, 452, 443, 143}},
        {"obj_world_salvenor", nullptr, 996, 178, 30, "txg_salvenor", {}},
        {"obj_world_ruvelle_forest", "world_unlocked_ruvelle_forest", 72, 177, 29, "txg_ruvelle", {173, 232, 544, 578}},
    };
    Scene s({.instances = {{0, 0, "obj_world_ferrowyn"}, {0, 0, "obj_world_tuvo_belko"}, {0, 0, "obj_world_salvenor"}}});
    for (const Case& c : cases)
        if (c.flag) s.Set(c.flag, RValue(false));
    s.h.Step(2);
    for (const Case& c : cases) EXPECT_EQ(s.Count(c.node), c.flag ? 0u : 1u) << c.node;
    for (const Case& c : cases)
        if (c.flag) s.Set(c.flag, RValue(true));
    s.h.Step();
    const int32_t controller = s.One("obj_controller");
    for (const Case& c : cases) {
        if (!c.flag) continue;
        const int32_t id = s.One(c.node);
        EXPECT_EQ(s.Num(id, "x"), s.Num(controller, "x")) << c.node;
        EXPECT_EQ(s.Num(id, "y"), s.Num(controller, "y")) << c.node;
        EXPECT_EQ(s.Num(id, "depth"), 0) << c.node;
    }
    const int32_t cursor = s.Cursor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const int32_t id = s.One(c.node);
        for (const std::string& g : kAreaGroups) s.h.CallBuiltin("texturegroup_unload", {str(g.c_str())});
        s.Put(cursor, (s.Num(id, "bbox_left") + s.Num(id, "bbox_right")) / 2,
              (s.Num(id, "bbox_top") + s.Num(id, "bbox_bottom")) / 2);
        s.Set("flipped", RValue(-1.0));
        s.Set("room_destination", RValue(-1.0));
        if (c.flag) {
            s.Set(c.flag, RValue(false));
            s.h.Step();
            s.Tap(vk_z);
            s.h.Step();
            EXPECT_EQ(s.Num(id, "image_alpha"), 0);
            EXPECT_EQ(s.Count("obj_fade"), 0u);
            EXPECT_EQ(s.Global("room_destination"), -1);
            s.Set(c.flag, RValue(true));
        }
        s.h.Step();
        EXPECT_EQ(s.Num(id, "image_alpha"), 2);
        s.Tap(vk_z);
        ASSERT_EQ(s.Count("obj_fade"), 1u);
        EXPECT_EQ(s.Global("player_spawn_x"), c.x);
        EXPECT_EQ(s.Global("player_spawn_y"), c.y);
        EXPECT_EQ(s.Global("room_destination"), c.room);
        EXPECT_EQ(s.Global("flipped"), 1);
        EXPECT_EQ(s.Loaded(kAreaGroups), std::vector<std::string>{c.group});
        s.DestroyAll("obj_fade");
        s.h.Step();
    }
    const double langs[] = {0, 2, 3, 4};
    for (int l = 0; l < 4; ++l) {
        s.Set("lang", RValue(langs[l]));
        s.h.Step();
        for (const Case& c : cases) {
            if (c.sprites[0] == 0) continue;
            EXPECT_EQ(s.Num(s.One(c.node), "sprite_index"), c.sprites[l]) << c.node << " " << langs[l];
        }
    }
}

// ---- A journey -----------------------------------------------------------------------------------

TEST(WorldMapJourney, IntoSalvenorAndBackByItsExit) {
    Scene s({.scenario = false});
    const int32_t cursor = s.Cursor();
    s.Put(cursor, 289, 65);  // where a new game starts it
    // Steered from the start point onto salvenor's node.
    s.h.Hold(vk_down);
    for (int i = 0; i < 40 && s.Num(cursor, "y") < 103; ++i) s.h.Step();
    s.h.Release(vk_down);
    s.h.Hold(vk_right);
    for (int i = 0; i < 200 && s.Num(cursor, "x") < 535; ++i) s.h.Step();
    s.h.Release(vk_right);
    s.h.Step(2);
    ASSERT_EQ(s.Num(s.One("obj_world_salvenor"), "image_alpha"), 2);
    s.Tap(vk_z);
    for (int i = 0; i < 80 && (s.h.CurrentRoom() != 30 || s.Count("obj_player") == 0); ++i) s.h.Step();
    ASSERT_EQ(s.h.CurrentRoom(), 30);
    const int32_t player = s.One("obj_player");
    EXPECT_EQ(s.Num(player, "x"), 996);
    EXPECT_EQ(s.Num(player, "y"), 178);
    EXPECT_EQ(s.Loaded(kAreaGroups), std::vector<std::string>{"txg_salvenor"});
    // The sword strikes the exit: back on the map, the cursor on salvenor's point.
    for (int i = 0; i < 40 && s.Count("obj_fade") > 0; ++i) s.h.Step();
    const int32_t exit = s.One("obj_tt_salvenor_to_map");
    s.Make(asset::obj_player_attack, s.Num(exit, "x"), s.Num(exit, "y") + 20, -10);
    s.h.Step();
    EXPECT_FALSE(truth(s.h.Var(player, "can_move")));
    for (int i = 0; i < 80 && (s.h.CurrentRoom() != 4 || s.Count("obj_kaleth_cursor") == 0); ++i) s.h.Step();
    ASSERT_EQ(s.h.CurrentRoom(), 4);
    const int32_t back = s.Cursor();
    EXPECT_EQ(s.Num(back, "x"), 535);
    EXPECT_EQ(s.Num(back, "y"), 103);
    EXPECT_EQ(s.Loaded(kAreaGroups), std::vector<std::string>{});
}

// ---- The exits -----------------------------------------------------------------------------------

// A room of the given exits, each at its own place, with a floor; the sword box stands without
// its own Step (no player would end it at once).
Options ExitRoom(const std::vector<std::string>& exits) {
    Options o;
    o.room = "salvenor_map4";
    o.audio = true;
    // Three to a row, apart by more than an exit's sign, so that a strike meets one only.
    for (size_t i = 0; i < exits.size(); ++i)
        o.instances.push_back({static_cast<int32_t>(24 + 120 * (i % 3)), static_cast<int32_t>(40 + 80 * (i / 3)), exits[i]});
    o.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& r : t.objects)
            if (r.index == asset::obj_player_attack) r.events.clear();
    };
    return o;
}

struct Strike {
    Scene& s;
    int32_t box = -1;
    // The sword box over the exit (it reaches from 28 to 12 pixels above its origin).
    void At(int32_t exit) { box = s.Make(asset::obj_player_attack, s.Num(exit, "x") - 4, s.Num(exit, "y") + 20, -10); }
    // The box, the fade and the sound gone again.
    void Clear() {
        s.Destroy(box);
        s.DestroyAll("obj_fade");
        s.h.CallBuiltin("audio_stop_all");
        s.h.Step();
    }
};

bool Playing(GameHarness& h, int32_t sound) {
    for (const gametest::Voice& v : h.PlayingVoices())
        if (v.sound == sound) return true;
    return false;
}

TEST(AreaExits, OnlyTheSwordBoxFiresAnExitAndOnlyWithNoFade) {
    Options o = ExitRoom({"obj_tt_ferrowyn_to_map"});
    for (int32_t x = 0; x < 384; x += 16) o.instances.push_back({x, 56, "obj_solid"});
    Scene s(o);
    const int32_t exit = s.One("obj_tt_ferrowyn_to_map");
    // The player standing in the exit does nothing.
    const int32_t player = s.Make(asset::obj_player, 30, 56, -400);
    s.Set("shop_cs_played", RValue(true));
    s.Set("cursor_spawn_x", RValue(1.0));
    s.h.Step(3);
    ASSERT_TRUE(truth(s.h.CallAs(exit, "place_meeting", {RValue(24.0), RValue(40.0), RValue(static_cast<double>(asset::obj_player))})));
    EXPECT_EQ(s.Count("obj_fade"), 0u);
    EXPECT_EQ(s.Global("cursor_spawn_x"), 1);
    // A fade running: a strike does nothing.
    Strike strike{s};
    const int32_t fade = s.Make(asset::obj_fade, 0, 0, -1000);
    strike.At(exit);
    s.h.Step();
    EXPECT_EQ(s.Global("cursor_spawn_x"), 1);
    EXPECT_TRUE(truth(s.h.GlobalValue("shop_cs_played")));
    s.Destroy(fade);
    s.h.Step();
    const std::vector<int32_t> fades = s.h.Instances("obj_fade");
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(s.Num(fades[0], "x"), 24);
    EXPECT_EQ(s.Num(fades[0], "y"), 40);
    EXPECT_EQ(s.Num(fades[0], "depth"), -1000);
    EXPECT_FALSE(truth(s.h.Var(player, "can_move")));
    EXPECT_EQ(s.Global("room_destination"), 4);
    EXPECT_TRUE(Playing(s.h, 49));
    EXPECT_EQ(s.Global("cursor_spawn_x"), 508);
    EXPECT_EQ(s.Global("cursor_spawn_y"), 211);
    EXPECT_FALSE(truth(s.h.GlobalValue("shop_cs_played")));
}

TEST(AreaExits, EachSendsTheCursorToItsPointAndTheUnlockingOnesOpenTheirAreaOnce) {
    struct Case {
        const char* exit;
        double x, y;        // its own point
        const char* opens;  // the flag of the area it opens, or nothing
        double openX, openY;
    };
    const Case cases[] = {
        {"obj_tt_quenvelt_to_map", 604, 156, nullptr, 0, 0},
        {"obj_tt_virstenna_to_map", 400, 378, nullptr, 0, 0},
        {"obj_tt_shrine_of_brellin_to_map", 233, 137, nullptr, 0, 0},
        {"obj_tt_ruvelle_to_map", 119, 359, nullptr, 0, 0},
        {"obj_tt_tressomar_ship_to_map", 289, 65, nullptr, 0, 0},
        {"obj_tt_pirthel_to_map", 273, 223, nullptr, 0, 0},
        {"obj_tt_maldoviq_to_map", 411, 128, nullptr, 0, 0},
        {"obj_tt_ferrowyn_to_map", 508, 211, nullptr, 0, 0},
        {"obj_tt_tuvo_belko_to_map", 124, 92, nullptr, 0, 0},
        {"obj_tt_kelsibor_cave_to_map", 113, 235, nullptr, 0, 0},
        {"obj_tt_ostrevane_tower_to_map", 626, 319, nullptr, 0, 0},
        {"obj_tt_fairy_pool_to_map", 394, 200, nullptr, 0, 0},
        {"obj_tt_lumarec_to_map", 174, 301, nullptr, 0, 0},
        {"obj_tt_cendrollo_to_map", 83, 150, nullptr, 0, 0},
        {"obj_tt_salvenor_to_map", 535, 103, nullptr, 0, 0},
        // The three chains: salvenor, ferrowyn and tuvo belko open the others in turn.
        {"obj_tt_salvenor_wunlock_to_map", 535, 103, "world_unlocked_quenvelt", 604, 156},
        {"obj_tt_quenvelt_wunlock_to_map", 604, 156, "world_unlocked_lumarec_lake", 174, 301},
        {"obj_tt_lumarec_wunlock_to_map", 174, 301, "world_unlocked_maldoviq_palace", 411, 128},
        {"obj_tt_ferrowyn_wunlock_to_map", 508, 211, "world_unlocked_cendrollo_swamp", 83, 150},
        {"obj_tt_cendrollo_wunlock_to_map", 83, 150, "world_unlocked_ruvelle_forest", 119, 359},
        {"obj_tt_ruvelle_wunlock_to_map", 119, 359, "world_unlocked_fairy_pool", 394, 200},
        {"obj_tt_fairy_pool_wunlock_to_map", 394, 200, "world_unlocked_tressomar_ship", 289, 65},
        {"obj_tt_tressomar_ship_wunlock_to_map", 289, 65, "world_unlocked_shrine_of_brellin", 233, 137},
        {"obj_tt_tuvo_belko_wunlock_to_map", 124, 92, "world_unlocked_ostrevane_tower", 626, 319},
        {"obj_tt_ostrevane_tower_wunlock_to_map", 626, 319, "world_unlocked_kelsibor_cave", 113, 235},
        {"obj_tt_kelsibor_cave_wunlock_to_map", 113, 235, "world_unlocked_virstenna_palace", 400, 378},
        {"obj_tt_virstenna_palace_wunlock_to_map", 400, 378, "world_unlocked_pirthel_forest", 273, 223},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.exit);
    Scene s(ExitRoom(names));
    s.h.Step();
    for (const Case& c : cases)
        if (c.opens) s.Set(c.opens, RValue(false));
    Strike strike{s};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        const int32_t exit = s.One(c.exit);
        // A strike during a fade leaves the flag alone.
        const int32_t fade = s.Make(asset::obj_fade, 0, 0, -1000);
        strike.At(exit);
        s.h.Step();
        if (c.opens) {
            EXPECT_FALSE(truth(s.h.GlobalValue(c.opens)));
        }
        s.Destroy(fade);
        // The first strike opens the area and puts the cursor on it; a later one uses the exit's point.
        for (int firing = 0; firing < (c.opens ? 2 : 1); ++firing) {
            s.Set("room_destination", RValue(0.0));
            s.h.Step();
            EXPECT_EQ(s.Count("obj_fade"), 1u);
            EXPECT_EQ(s.Global("room_destination"), 4);
            EXPECT_TRUE(Playing(s.h, 49));
            const bool opening = c.opens && firing == 0;
            EXPECT_EQ(s.Global("cursor_spawn_x"), opening ? c.openX : c.x) << firing;
            EXPECT_EQ(s.Global("cursor_spawn_y"), opening ? c.openY : c.y) << firing;
            if (c.opens) {
                EXPECT_TRUE(truth(s.h.GlobalValue(c.opens)));
            }
            s.DestroyAll("obj_fade");
            s.h.CallBuiltin("audio_stop_all");
        }
        strike.Clear();
    }
}

// Two exits under one sword box in one step: the first whose Step runs (the lower object index)
// leaves, with one fade, one sound and its own point for the cursor; the other sees the fade and
// does nothing, then or while the fade runs. The sound plays once, not looping through the fade.
TEST(AreaExits, TwoUnderOneStrikeLeaveOnceWithOneSoundThatPlaysOnce) {
    const std::vector<std::string> names = {"obj_tt_salvenor_to_map", "obj_tt_quenvelt_to_map"};
    Options o = ExitRoom({});
    for (const std::string& name : names) o.instances.push_back({24, 40, name});
    Scene s(o);
    s.h.Step();
    const bool salvenorFirst = s.h.Object(names[0]) < s.h.Object(names[1]);
    Strike strike{s};
    strike.At(s.One(names[0].c_str()));
    s.h.Step();
    const auto exitSounds = [&] { return s.h.PlayingVoicesOf(49); };
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    const std::vector<gametest::Voice> sounds = exitSounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_FALSE(sounds[0].loops);
    EXPECT_EQ(s.Global("cursor_spawn_x"), salvenorFirst ? 535 : 604);
    EXPECT_EQ(s.Global("cursor_spawn_y"), salvenorFirst ? 103 : 156);
    // The box stays on both while the fade runs: neither fires again.
    for (int step = 0; step < 10; ++step) s.h.Step();
    EXPECT_EQ(s.Count("obj_fade"), 1u);
    EXPECT_LE(exitSounds().size(), 1u);
    EXPECT_EQ(s.Global("cursor_spawn_x"), salvenorFirst ? 535 : 604);
}

TEST(AreaExits, ACutsceneShutsTheGuardedExitsForTheSeventyNineStepsAfterItsFirst) {
    for (const char* name : {"obj_tt_quenvelt_wunlock_to_map", "obj_tt_virstenna_palace_wunlock_to_map"}) {
        SCOPED_TRACE(name);
        Scene s(ExitRoom({name}));
        const int32_t exit = s.One(name);
        s.h.Step();
        Strike strike{s};
        // The strike in the step the cutscene first exists still fires.
        s.h.CallBuiltin("variable_global_set", {str("csa_ferrowyn_map5"), RValue(-1.0)});  // no voice file
        const int32_t cutscene = s.Make(asset::cs_ferrowyn_map5, 0, 0);
        s.h.CallBuiltin("instance_activate_all");  // the cutscene froze the world: the exit back beside it
        strike.At(exit);
        s.h.Step();
        EXPECT_EQ(s.Count("obj_fade"), 1u);
        s.DestroyAll("obj_fade");
        s.Destroy(cutscene);
        for (int step = 1; step <= 79; ++step) {
            s.h.Step();
            ASSERT_EQ(s.Count("obj_fade"), 0u) << step;
        }
        s.h.Step();
        EXPECT_EQ(s.Count("obj_fade"), 1u);
    }
}

// ---- The map's art ---------------------------------------------------------------------------------

// An area's node as the table draws it: its point on the map (the middle of its mask, the node
// standing at (0, 0)) and whether it stands in the map room from the start.
struct MapNode {
    std::string object;
    int32_t x = 0, y = 0;
    bool alwaysOpen = false;
};

std::vector<MapNode> MapNodes(const assets::AssetTable& t) {
    std::vector<MapNode> nodes;
    for (const assets::ObjectRow& o : t.objects) {
        if (o.name.rfind("obj_world_", 0) != 0) continue;
        for (const assets::SpriteRow& sp : t.sprites)
            if (sp.index == o.sprite) {
                MapNode n{o.name, sp.bbox.left + (sp.bbox.right - sp.bbox.left + 1) / 2 - sp.originX,
                          sp.bbox.top + (sp.bbox.bottom - sp.bbox.top + 1) / 2 - sp.originY};
                for (const assets::RoomInstanceRow& i : t.rooms[4].instances) n.alwaysOpen |= i.object == o.name;
                nodes.push_back(n);
            }
    }
    return nodes;
}

// The window's picture read in room pixels.
struct MapView {
    gametest::Frame frame;
    gametest::Camera view;
    bool Shows(int32_t x, int32_t y) const { return x >= view.x && y >= view.y && x < view.x + view.width && y < view.y + view.height; }
    uint32_t At(int32_t x, int32_t y) const {
        const double sx = frame.width / view.width, sy = frame.height / view.height;
        return frame.At(static_cast<int32_t>((x + 0.5 - view.x) * sx), static_cast<int32_t>((y + 0.5 - view.y) * sy)) & 0xFFFFFF;
    }
};

int32_t Difference(uint32_t a, uint32_t b) {
    int32_t d = 0;
    for (int32_t shift : {16, 8, 0}) d += std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF));
    return d;
}
// The map with the cursor beside a node, clear of every node, so that the view shows it unlit.
MapView Beside(Scene& s, const std::vector<MapNode>& nodes, const MapNode& n) {
    const auto clear = [&](int32_t x, int32_t y) {
        if (x < 24 || y < 24 || x > 630 || y > 380) return false;
        for (const MapNode& m : nodes)
            if (std::abs(m.x - x) < 24 && std::abs(m.y - y) < 24) return false;
        return true;
    };
    int32_t cx = n.x, cy = n.y + 40;
    for (const auto& [dx, dy] : {std::pair{0, 40}, {0, -40}, {40, 0}, {-40, 0}, {40, 40}, {-40, -40}, {40, -40}, {-40, 40}})
        if (clear(n.x + dx, n.y + dy)) {
            cx = n.x + dx;
            cy = n.y + dy;
            break;
        }
    s.Put(s.Cursor(), cx, cy);
    s.h.Step(2);
    return {s.h.CaptureFrame(), s.h.ViewCamera()};
}

TEST(WorldMapArt, EveryAreaIsMarkedAndNamedBesideItsPointAndTheOpenOnesStandOut) {
    Scene s({.scenario = false, .lang = 0});
    const std::vector<MapNode> nodes = MapNodes(s.h.Table());
    ASSERT_EQ(nodes.size(), 15u);
    std::set<uint32_t> openLooks, sealedLooks;
    for (const MapNode& n : nodes) {
        SCOPED_TRACE(n.object);
        const MapView v = Beside(s, nodes, n);
        ASSERT_TRUE(v.Shows(n.x - 20, n.y - 20) && v.Shows(n.x + 20, n.y + 20));
        // Marked: the marker stands out from the land round it.
        std::vector<uint32_t> around;
        for (int32_t a = 0; a < 24; ++a)
            around.push_back(v.At(n.x + static_cast<int32_t>(std::lround(16 * std::cos(a * M_PI / 12))),
                                  n.y + static_cast<int32_t>(std::lround(16 * std::sin(a * M_PI / 12)))));
        std::sort(around.begin(), around.end(), [](uint32_t a, uint32_t b) { return Light(a) < Light(b); });
        const uint32_t land = around[around.size() / 2];
        int32_t marker = 0, standOut = 0;
        for (int32_t dy = -5; dy <= 5; ++dy)
            for (int32_t dx = -5; dx <= 5; ++dx)
                if (dx * dx + dy * dy <= 25) {
                    ++marker;
                    standOut += Difference(v.At(n.x + dx, n.y + dy), land) > 60;
                }
        EXPECT_GE(standOut * 10, marker * 8) << "land " << std::hex << land;
        (n.alwaysOpen ? openLooks : sealedLooks).insert(v.At(n.x, n.y - 4));
        // Named: its name written beside its point, clear of the marker.
        const std::string name = assets::WorldMapName(n.object);
        const assets::MapText text = assets::RenderMapText(name);
        ASSERT_GT(text.width, 0);
        const auto [tx, ty] = FindMapText(v, text, n.x, n.y, 40);
        ASSERT_GE(tx, 0) << name;
        const int32_t gapX = std::max({0, tx - n.x, n.x - (tx + text.width)});
        const int32_t gapY = std::max({0, ty - n.y, n.y - (ty + text.height)});
        EXPECT_TRUE(gapX + gapY > 6 && std::max(gapX, gapY) <= 16) << name << " at " << tx << ", " << ty;
    }
    EXPECT_EQ(assets::WorldMapName("obj_world_tuvo_belko"), "Tuvo Belko");
    // The areas open from a new game on share one look, those the road opens another.
    ASSERT_EQ(openLooks.size(), 1u);
    ASSERT_EQ(sealedLooks.size(), 1u);
    EXPECT_GT(Difference(*openLooks.begin(), *sealedLooks.begin()), 100);
}

TEST(WorldMapArt, TheCursorLightsAnOpenNodeAndItsNameAndLeavesALockedOneAsItIs) {
    Scene s({.scenario = false, .lang = 0});
    s.Set("world_unlocked_quenvelt", RValue(true));
    s.Set("world_unlocked_kelsibor_cave", RValue(false));
    s.h.Step(2);
    ASSERT_EQ(s.Count("obj_world_quenvelt"), 1u);
    ASSERT_EQ(s.Count("obj_world_kelsibor_cave"), 0u);
    const std::vector<MapNode> nodes = MapNodes(s.h.Table());
    struct Case {
        const char* node;
        bool lights;
    };
    for (const Case c : {Case{"obj_world_tuvo_belko", true}, {"obj_world_quenvelt", true}, {"obj_world_kelsibor_cave", false}}) {
        SCOPED_TRACE(c.node);
        const auto n = std::find_if(nodes.begin(), nodes.end(), [&](const MapNode& m) { return m.object == c.node; });
        ASSERT_NE(n, nodes.end());
        const MapView unlit = Beside(s, nodes, *n);
        s.Put(s.Cursor(), n->x, n->y);
        s.h.Step(2);
        const MapView over{s.h.CaptureFrame(), s.h.ViewCamera()};
        // Round the point (clear of the cursor itself) and over the name beside it.
        const assets::MapText text = assets::RenderMapText(assets::WorldMapName(c.node));
        int32_t changed = 0, gold = 0;
        for (int32_t y = n->y - 20; y <= n->y + 20; ++y)
            for (int32_t x = n->x - 30 - text.width; x <= n->x + 30 + text.width; ++x) {
                if ((std::abs(x - n->x) <= 5 && std::abs(y - n->y) <= 5) || !unlit.Shows(x, y) || !over.Shows(x, y)) continue;
                changed += unlit.At(x, y) != over.At(x, y);
                gold += Difference(over.At(x, y), 0xF8D048) < 30 && Difference(unlit.At(x, y), 0xF8D048) >= 30;
            }
        if (c.lights) {
            EXPECT_GT(changed, 200);
            EXPECT_GT(gold, text.width * 4) << "the name's plate lit";
        } else {
            EXPECT_EQ(changed, 0);
        }
    }
}

}  // namespace
}  // namespace worldmaptest
