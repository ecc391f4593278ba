// The game's rows as the runner reads them from the stand-in file: object relations, the room map
// and the doors' spawn points, and the fonts against every menu text of every language.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "game/game_harness.h"
#include "game/menu_texts.h"
#include "game_assets.h"
#include "render/font.h"
#include "render/texture_page.h"
#include "render/tpage_entry.h"
#include "runtime/zsc.h"
#include "tools/assets/cutscene_data.h"
#include "tools/assets/ui_art.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

using gametest::GameHarness;

// The code points of a UTF-8 text.
std::vector<int32_t> CodePoints(const std::string& s) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        int32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

TEST(GameData, ObjectRelations) {
    GameHarness h;
    ASSERT_TRUE(h.Running());
    const auto parentOf = [&](int32_t object) { return static_cast<int32_t>(h.CallBuiltin("object_get_parent", {RValue(object)})); };
    std::map<int32_t, std::set<int32_t>> children;
    int32_t doors = 0;
    for (const assets::ObjectRow& o : h.Table().objects) {
        children[parentOf(o.index)].insert(o.index);
        if (o.name.starts_with("obj_door_") || o.name.starts_with("obj_autodoor_")) {
            ++doors;
            EXPECT_EQ(parentOf(o.index), asset::par_door) << o.name;
        }
    }
    EXPECT_EQ(doors, 124);

    const auto named = [&](std::initializer_list<const char*> names) {
        std::set<int32_t> out;
        for (const char* n : names) out.insert(h.Object(n));
        return out;
    };
    EXPECT_EQ(parentOf(asset::obj_player), asset::par_moveable);
    EXPECT_EQ(asset::par_menu, 607);
    EXPECT_EQ(children[asset::par_menu], (std::set<int32_t>{609, 610, 611, 612, 613, 614, 155}));
    EXPECT_EQ(children[asset::par_mm_item],
              named({"obj_mm_start_game", "obj_mm_continue", "obj_mm_load", "obj_mm_save", "obj_mm_options",
                     "obj_mm_end_game", "obj_mm_quorvane", "obj_mm_back", "obj_mm_no", "obj_mm_yes", "obj_mm_fullscreen",
                     "obj_mm_new", "obj_mm_extras", "obj_mm_aspect", "obj_mm_subtitles", "obj_mm_game_one",
                     "obj_mm_game_two", "obj_mm_game_three", "obj_mm_yes_new", "obj_mm_autosave", "obj_mm_hero_m",
                     "obj_mm_char_select", "obj_mm_god_toggle", "obj_mm_unlimited_items_toggle"}));
    EXPECT_EQ(asset::par_world_node, 51);
    EXPECT_EQ(children[asset::par_world_node],
              (std::set<int32_t>{589, 590, 592, 593, 594, 595, 596, 597, 598, 600, 601, 602, 603, 604, 606}));
    // The slot parent holds every slot object, the empty slot 478 among them.
    EXPECT_EQ(children[451], (std::set<int32_t>{446, 447, 452, 453, 455, 456, 458, 461, 462, 463, 464, 468, 469, 470,
                                                471, 472, 475, 477, 478, 523}));
    EXPECT_EQ(asset::par_collectable, 478);
    // Tests against 508 find the beam 509, and 508 itself has no events.
    EXPECT_EQ(parentOf(509), 508);
    for (const assets::ObjectRow& o : h.Table().objects) {
        if (o.index == 508) {
            EXPECT_TRUE(o.events.empty()) << o.name;
        }
    }
}

TEST(GameData, RoomMapAndSpawnPoints) {
    GameHarness h;
    ASSERT_TRUE(h.Running());
    // Each area's rooms: the first map's index and the number of maps (fairy_pool has no number).
    struct Run {
        const char* area;
        int32_t first, maps, index;
    };
    const Run runs[] = {{"quenvelt", 1, 4, 8},          {"tuvo_belko", 1, 3, 12},      {"virstenna_palace", 1, 11, 15},
                        {"kelsibor_cave", 1, 1, 26},    {"tressomar_ship", 1, 1, 28},  {"ruvelle_forest", 1, 1, 29},
                        {"salvenor", 1, 1, 30},         {"pirthel_forest", 1, 1, 31},  {"maldoviq_palace", 1, 1, 32},
                        {"ferrowyn", 1, 1, 33},         {"shrine_of_brellin", 1, 1, 34}, {"lumarec_lake", 1, 1, 35},
                        {"ostrevane_tower", 1, 1, 36},  {"kelsibor_cave", 2, 1, 37},   {"tressomar_ship", 2, 3, 38},
                        {"ruvelle_forest", 2, 1, 41},   {"salvenor", 2, 3, 42},        {"pirthel_forest", 2, 2, 45},
                        {"maldoviq_palace", 2, 8, 47},  {"ferrowyn", 2, 12, 55},       {"shrine_of_brellin", 2, 2, 67},
                        {"lumarec_lake", 2, 9, 69},     {"ostrevane_tower", 2, 3, 78}, {"cendrollo_swamp", 1, 3, 81}};
    std::map<int32_t, std::string> expected{{4, "main_menu"}, {27, "fairy_pool"}};
    for (const Run& r : runs)
        for (int32_t k = 0; k < r.maps; ++k)
            expected[r.index + k] = std::string(r.area) + "_map" + std::to_string(r.first + k);
    EXPECT_EQ(Room_Count(), 85);
    for (const auto& [index, name] : expected) EXPECT_STREQ(Room_GetName(index), name.c_str()) << "room " << index;
    EXPECT_STREQ(Room_GetName(19), "virstenna_palace_map5");
    EXPECT_STREQ(Room_GetName(37), "kelsibor_cave_map2");

    // Every area room shows view 0, 240 pixels high, and holds every point a door leads to.
    for (int32_t r = 8; r <= 83; ++r) {
        const CRoom* room = Room_Get(r);
        ASSERT_NE(room, nullptr) << r;
        EXPECT_TRUE(room->viewsEnabled) << Room_GetName(r);
        ASSERT_NE(room->views[0], nullptr) << Room_GetName(r);
        EXPECT_TRUE(room->views[0]->visible) << Room_GetName(r);
        EXPECT_EQ(room->views[0]->viewHeight, 240) << Room_GetName(r);
    }
    int32_t doors = 0;
    for (const assets::SpawnRow& s : h.Table().spawns) {
        const CRoom* room = Room_Get(s.room);
        ASSERT_NE(room, nullptr) << s.object;
        EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x < room->width && s.y < room->height)
            << s.object << " puts the player at " << s.x << ", " << s.y << " in " << Room_GetName(s.room) << " of "
            << room->width << " x " << room->height;
        doors += s.object.starts_with("obj_door_") || s.object.starts_with("obj_autodoor_");
    }
    EXPECT_EQ(doors, 124);
    // The game controller makes the player: no room places it.
    for (const assets::RoomRow& room : h.Table().rooms)
        for (const assets::RoomInstanceRow& i : room.instances) EXPECT_NE(i.object, "obj_player") << room.name;
    // The widest and the tallest room: sized by the farthest points that lead into them, with the
    // floor below the lowest.
    EXPECT_EQ(Room_Get(22)->width, 1105);
    EXPECT_EQ(Room_Get(37)->height, 676);
}

// What place_meeting finds for an instance moved by (dx, dy).
struct Meeting {
    const char* what;
    int32_t instance;  // index into the placed instances
    int32_t dx, dy;
    const char* object;
    bool meets;
};

void ExpectMeetings(GameHarness& h, const std::vector<int32_t>& ids, const std::vector<Meeting>& cases) {
    for (const Meeting& m : cases) {
        const int32_t id = ids[static_cast<size_t>(m.instance)];
        const double x = zsc::real(h.Var(id, "x")) + m.dx, y = zsc::real(h.Var(id, "y")) + m.dy;
        EXPECT_EQ(zsc::truth(h.CallAs(id, "place_meeting", {RValue(x), RValue(y), RValue(h.Object(m.object))})), m.meets)
            << m.what;
    }
}

// The ids of a scenario room's instances, in the order placed.
std::vector<int32_t> PlacedIds(GameHarness& h, const std::vector<gametest::ScenarioInstance>& placed) {
    std::vector<int32_t> ids;
    for (const gametest::ScenarioInstance& p : placed)
        for (int32_t id : h.Instances(p.object))
            if (zsc::real(h.Var(id, "x")) == p.x && zsc::real(h.Var(id, "y")) == p.y) ids.push_back(id);
    EXPECT_EQ(ids.size(), placed.size());
    return ids;
}

// Menu rows 20 pixels apart: the cursor meets the item of its own row only, 22 pixels off it
// meets the next row's item, a title is never an item, and the start-game row is met 30 pixels
// to the right. Rows created at the view's top edge lie wholly above view 0; panels reach into it.
TEST(GameData, MenuMasksMeetAsTheCursorExpects) {
    const std::vector<gametest::ScenarioInstance> placed = {
        {100, 80, "obj_mm_title"},  {100, 100, "obj_mm_continue"}, {100, 120, "obj_mm_load"},
        {100, 140, "obj_mm_start_game"}, {100, 100, "obj_mm_select"}, {100, 140, "obj_mm_select"},
        {100, 5, "obj_mm_end_game"},  {300, 0, "obj_main_menu"},    {300, 200, "obj_options_menu"}};
    gametest::GameSetup setup;
    setup.startRoom = "main_menu";  // menus made anywhere else remove themselves
    setup.rooms["main_menu"] = placed;
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const std::vector<int32_t> ids = PlacedIds(h, placed);
    ASSERT_EQ(ids.size(), placed.size());
    ExpectMeetings(h, ids,
                   {{"on its row: that row's item", 4, 0, 0, "obj_mm_continue", true},
                    {"on its row: not the next row's", 4, 0, 0, "obj_mm_load", false},
                    {"on its row: not the title above", 4, 0, 0, "obj_mm_title", false},
                    {"22 down: the next row", 4, 0, 22, "obj_mm_load", true},
                    {"22 down: not its own row", 4, 0, 22, "obj_mm_continue", false},
                    {"22 up: the title is no item", 4, 0, -22, "par_mm_item", false},
                    {"22 up from the third row: the second", 5, 0, -22, "obj_mm_load", true},
                    {"30 right: the start-game row", 5, 30, 0, "obj_mm_start_game", true},
                    {"20 off a row: nothing", 4, 0, -20, "par_mm_item", false}});
    EXPECT_LT(zsc::real(h.Var(ids[6], "bbox_bottom")), 0) << "a row made 5 pixels below the view's top";
    // A panel wholly outside the view would take its Outside View 0 as having slid out.
    EXPECT_GE(zsc::real(h.Var(ids[7], "bbox_bottom")), 0) << "a panel made at the view's top meets the view";
    // Only its foot, which holds the options menu's last row below the origin, shows.
    EXPECT_LT(zsc::real(h.Var(ids[7], "bbox_bottom")), 30) << "a panel made at the view's top";
    EXPECT_GE(zsc::real(h.Var(ids[8], "bbox_top")), 0) << "a panel slid in";
    EXPECT_LT(zsc::real(h.Var(ids[8], "bbox_bottom")), 240) << "a panel slid in";
}

// Inventory slots in columns 70 apart and rows 30 apart, the cursor 30 pixels left of its slot:
// its tests at x + 30, y +- 30, x - 30 and x + 80 meet exactly the neighbouring slots, and its
// own position meets an empty slot 30 pixels to its right.
TEST(GameData, InventoryMasksMeetAsTheCursorExpects) {
    const std::vector<gametest::ScenarioInstance> placed = {
        {200, 100, "obj_inv_rope"},   {200, 130, "obj_inv_bombs"}, {270, 100, "obj_inv_flute"},
        {130, 100, "obj_inv_lantern"}, {200, 160, "par_collectable"}, {170, 100, "obj_inv_select"},
        {170, 160, "obj_inv_select"}};
    gametest::GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.rooms["rm_room_6"] = placed;
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const std::vector<int32_t> ids = PlacedIds(h, placed);
    ASSERT_EQ(ids.size(), placed.size());
    ExpectMeetings(h, ids,
                   {{"x + 30: its slot", 5, 30, 0, "obj_inv_rope", true},
                    {"x + 30: not the slot below", 5, 30, 0, "obj_inv_bombs", false},
                    {"x + 30: not the slot to the right", 5, 30, 0, "obj_inv_flute", false},
                    {"x + 30: not the slot to the left", 5, 30, 0, "obj_inv_lantern", false},
                    {"y + 30: the slot below", 5, 30, 30, "obj_inv_bombs", true},
                    {"y + 30: not its slot", 5, 30, 30, "obj_inv_rope", false},
                    {"y - 30: nothing above", 5, 30, -30, "par_inv_slot", false},
                    {"x - 30: the slot to the left", 5, -30, 0, "obj_inv_lantern", true},
                    {"x - 30: not its slot", 5, -30, 0, "obj_inv_rope", false},
                    {"x + 80: the slot to the right", 5, 80, 0, "obj_inv_flute", true},
                    {"x + 80: not its slot", 5, 80, 0, "obj_inv_rope", false},
                    {"own position: no empty slot on an item's row", 5, 0, 0, "par_collectable", false},
                    {"own position: the empty slot 30 to the right", 6, 0, 0, "par_collectable", true},
                    {"x + 30 on the empty slot: the slot parent", 6, 30, 0, "par_inv_slot", true}});
}

// Sprites, sounds, fonts, the shader and the texture groups as the game's code uses them.
TEST(GameData, MediaAsTheCodeUsesThem) {
    GameHarness h;
    ASSERT_TRUE(h.Running());
    const auto number = [&](const char* builtin, RValue a) { return zsc::real(h.CallBuiltin(builtin, {a})); };
    EXPECT_GE(number("sprite_get_number", RValue(243)), 10);
    EXPECT_EQ(number("sprite_get_speed", RValue(243)), 1);
    EXPECT_EQ(number("sprite_get_speed_type", RValue(243)), 1);  // frames per game frame
    for (int32_t meter : {309, 310, 312, 313}) EXPECT_EQ(number("sprite_get_number", RValue(meter)), 13) << meter;
    for (int32_t panel : {317, 318, 278, asset::spr_menu_panel, asset::spr_pouch_panel})
        EXPECT_EQ(number("sprite_get_number", RValue(panel)), 2) << panel;
    EXPECT_EQ(number("sprite_get_number", RValue(asset::spr_font_glyphs)), 0x153 - 32 + 1);
    // The crouching body has the standing one's feet and a lower top.
    EXPECT_EQ(number("sprite_get_bbox_bottom", RValue(306)), number("sprite_get_bbox_bottom", RValue(305)));
    EXPECT_GT(number("sprite_get_bbox_top", RValue(306)), number("sprite_get_bbox_top", RValue(305)));
    for (int32_t sound : {0, 49, 164}) EXPECT_TRUE(zsc::truth(h.CallBuiltin("audio_exists", {RValue(sound)}))) << sound;
    EXPECT_FALSE(zsc::truth(h.CallBuiltin("audio_exists", {RValue(165)})));
    for (int32_t font : {0, 1, 5, 6, 7}) EXPECT_TRUE(zsc::truth(h.CallBuiltin("font_exists", {RValue(font)}))) << font;
    EXPECT_FALSE(zsc::truth(h.CallBuiltin("font_exists", {RValue(2)})));
    EXPECT_TRUE(zsc::truth(h.CallBuiltin("shader_is_compiled", {RValue(0)})));
    for (const char* uniform : {"u_Random", "u_Variation"})
        EXPECT_NE(zsc::real(h.CallBuiltin("shader_get_uniform", {RValue(0), zsc::str(uniform)})), -1) << uniform;
    std::vector<std::string> groups;
    for (const TextureGroup& g : TextureGroups()) groups.push_back(g.name);
    EXPECT_EQ(groups, (std::vector<std::string>{"txg_preload", "txg_quenvelt", "txg_tuvo_belko", "txg_virstenna",
                                                "txg_kelsibor", "txg_fairy_pool", "txg_tressomar_ship", "txg_ruvelle",
                                                "txg_salvenor", "txg_pirthel", "txg_maldoviq", "txg_ferrowyn",
                                                "txg_shrine_of_brellin", "txg_lumarec", "txg_ostrevane",
                                                "txg_cendrollo"}));
    EXPECT_EQ(TextureGroups()[0].fonts, (std::vector<int32_t>{0, 1, 5, 6, 7}));
    EXPECT_EQ(TextureGroups()[0].sprites, (std::vector<int32_t>{asset::spr_font_glyphs}));
}

// The start-up rooms: the persistent controls object and the language chooser in room 0, the
// persistent game controller made before the boot object in room 2, the message box in room 84.
TEST(GameData, StartUpPlacements) {
    {
        GameHarness h;
        ASSERT_TRUE(h.Running());
        const std::vector<int32_t> controls = h.Instances("obj_controls");
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_TRUE(zsc::truth(h.Var(controls[0], "persistent")));
        EXPECT_EQ(h.Instances("obj_lang").size(), 1u);
    }
    {
        gametest::GameSetup setup;
        setup.startRoom = "rm_boot";
        GameHarness h(setup);
        ASSERT_TRUE(h.Running());
        const std::vector<int32_t> controller = h.Instances("obj_controller"), boot = h.Instances("sprite_loader");
        ASSERT_EQ(controller.size(), 1u);
        ASSERT_EQ(boot.size(), 1u);
        EXPECT_LT(controller[0], boot[0]) << "the controller is made (and runs its Create) first";
        EXPECT_TRUE(zsc::truth(h.Var(controller[0], "persistent")));
    }
    {
        gametest::GameSetup setup;
        setup.startRoom = "rm_message";
        GameHarness h(setup);
        ASSERT_TRUE(h.Running());
        EXPECT_EQ(h.Instances("obj_message").size(), 1u);
        EXPECT_EQ(h.CurrentRoom(), 84);
    }
}

TEST(GameData, FontsCarryEveryMenuTextOfEveryLanguage) {
    GameHarness h;
    ASSERT_TRUE(h.Running());
    const CSprite* glyphs = Sprite_Get(asset::spr_font_glyphs);
    ASSERT_NE(glyphs, nullptr);
    for (const gametest::MenuText& t : gametest::kMenuTexts)
        for (int32_t lang = 0; lang < 7; ++lang) {
            // Russian uses font 5; the Latin languages font 1 and the glyph sprite's sprite font.
            const std::vector<int32_t> fonts = lang == 6 ? std::vector<int32_t>{5} : std::vector<int32_t>{1};
            for (int32_t c : CodePoints(t.texts[lang])) {
                for (int32_t f : fonts) {
                    CFontZN* font = Font_Get(f);
                    ASSERT_NE(font, nullptr);
                    EXPECT_NE(font->FindGlyph(c), nullptr) << "font " << f << " lacks U+" << std::hex << c << " of "
                                                           << t.variable << " in language " << std::dec << lang;
                }
                if (lang == 6 || c == ' ') continue;
                const size_t frame = static_cast<size_t>(c - 32);
                ASSERT_LT(frame, glyphs->frames.size()) << "U+" << std::hex << c;
                const TPageEntry* e = glyphs->frames[frame];
                ASSERT_NE(e, nullptr);
                EXPECT_GT(e->width * e->height, 1) << "the glyph sprite has no ink for U+" << std::hex << c;
            }
        }
}

}  // namespace

// The build writes a music loop beside the stand-in game for every room that plays music: the
// runner streams it, each area has a tune of its own and the rooms of one area share it.
TEST(GameData, StandInMusicForEveryMusicRoom) {
    namespace fs = std::filesystem;
    const fs::path music = fs::path(ZANTHER_STANDIN_GAME).parent_path() / "music";
    const assets::AssetTable table = assets::BuildAssetTable();
    const auto bytes = [&](const std::string& room) {
        std::ifstream in(music / ("m_" + room + ".ogg"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const std::string& room : assets::MusicRooms(table)) EXPECT_EQ(bytes(room).substr(0, 4), "OggS") << room;
    EXPECT_EQ(bytes("quenvelt_map1"), bytes("quenvelt_map4"));
    EXPECT_NE(bytes("quenvelt_map1"), bytes("tuvo_belko_map1"));
    EXPECT_NE(bytes("main_menu"), bytes("quenvelt_map1"));

    inputtest::InputHarness h("", {.audio = true});  // the stand-in game itself, its music beside it
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const RValue stream = h.CallBuiltin("audio_create_stream", {zsc::str("music/m_main_menu.ogg")});
    ASSERT_GE(zsc::real(stream), 0);
    EXPECT_NEAR(zsc::real(h.CallBuiltin("audio_sound_length", {stream})), 3.0, 0.05);
    // Every cutscene voice the game streams lies beside it too, speaking to the end of its
    // scene's last English subtitle (a breath before the next cue), or two and a half seconds for
    // a scene without subtitles.
    const assets::CutsceneData cutscenes = assets::BuildCutsceneData();
    ASSERT_FALSE(cutscenes.voices.empty());
    for (const assets::CutsceneVoiceRow& v : cutscenes.voices) {
        const RValue voice = h.CallBuiltin("audio_create_stream", {zsc::str(("voice/" + v.global + ".ogg").c_str())});
        ASSERT_GE(zsc::real(voice), 0) << v.global;
        double expected = 2.5;
        for (const assets::CutsceneDispatchRow& d : cutscenes.dispatch)
            if (d.object == v.object)
                for (const assets::SubtitleTableData& t : cutscenes.tables)
                    if (t.language == "en" && t.suffix == d.suffix)
                        for (size_t k = 0; k < t.cues.size(); ++k)
                            if (!t.cues[k].clears)
                                expected = (k + 1 < t.cues.size() ? t.cues[k + 1].frame : t.finalFrame) / 60.0 - 0.3;
        EXPECT_NEAR(zsc::real(h.CallBuiltin("audio_sound_length", {voice})), expected, 0.5) << v.global;
    }
}

// The stand-in rooms' art layer, drawn by the runner below the instances: the floor along the
// bottom and the exit where its (see-through) instance stands, over the area's colour. (The
// first room's door stands further right, out of this view: the looks test brings it in.)
TEST(GameData, RoomArtShowsFloorAndExit) {
    gametest::GameSetup setup;
    setup.startRoom = "tuvo_belko_map1";
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step(2);
    const gametest::Frame f = h.CaptureFrame();
    const auto room = [&](int32_t x, int32_t y) { return f.At(2 * x + 1, 2 * y + 1) & 0xFFFFFF; };
    EXPECT_EQ(room(200, 100), 0x483818u);  // the area's colour
    EXPECT_EQ(room(200, 230), 0x8A7A5Au);  // a brick of the floor
    EXPECT_EQ(room(200, 227), 0x3E3728u);  // the mortar below its course, sharp
    // The exit's sign beside the point where the world map puts the player: its pale board with
    // dark letters, on a post that stands on the floor.
    const assets::AssetTable table = assets::BuildAssetTable();
    const auto first = std::find_if(table.rooms.begin(), table.rooms.end(), [](const assets::RoomRow& r) { return r.name == "tuvo_belko_map1"; });
    ASSERT_NE(first, table.rooms.end());
    const auto sign = std::find_if(first->instances.begin(), first->instances.end(),
                                   [](const assets::RoomInstanceRow& i) { return i.object == "obj_tt_tuvo_belko_to_map"; });
    ASSERT_NE(sign, first->instances.end());
    EXPECT_EQ(sign->y + assets::exitsign::kHeight, 224) << "the foot of its post on the floor";
    EXPECT_EQ(room(sign->x + 3, sign->y + 18), assets::exitsign::kBoard & 0xFFFFFF);
    int32_t letters = 0;
    for (int32_t y = sign->y; y < sign->y + assets::exitsign::kBoardHeight; ++y)
        for (int32_t x = sign->x; x < sign->x + assets::exitsign::kWidth; ++x)
            letters += room(x, y) == (assets::exitsign::kLetters & 0xFFFFFF);
    EXPECT_GE(letters, 100);
}
