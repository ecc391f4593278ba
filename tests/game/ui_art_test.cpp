// The menus' headings and the inventory screen as the runner shows them: each heading's backing
// lies behind its own text and leaves the heading, the menu's first row and the cursor readable,
// in English and German and in every aspect; the inventory shows a picture in every slot and
// beside every counter. Set ZANTHER_UI_FRAMES to a folder to keep the frames looked at as PNGs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"
#include "tools/assets/media.h"
#include "tools/assets/ui_art.h"

namespace uiarttest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;

constexpr int32_t vk_down = 40, vk_c = 67, vk_v = 86, vk_z = 90;

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }  // as the frame holds it
// The texts' colours (the frame's 0xRRGGBB).
constexpr uint32_t kHeading = Rgb(80, 16, 50), kGameTitle = Rgb(197, 177, 91), kNormal = Rgb(108, 26, 83),
                   kHighlight = Rgb(32, 64, 176), kCursor = 0xFFD040;
constexpr uint32_t kHeadingBgr = 50 << 16 | 16 << 8 | 80;  // as the drawing built-ins take it

// Keeps a frame as a PNG when ZANTHER_UI_FRAMES names a folder.
void Keep(GameHarness& h, const std::string& name) {
    const char* folder = std::getenv("ZANTHER_UI_FRAMES");
    if (!folder) return;
    h.CallBuiltin("screen_save", {str((name + ".png").c_str())});
    std::error_code ignored;
    std::filesystem::copy_file(h.SaveArea() + "/" + name + ".png", std::string(folder) + "/" + name + ".png",
                               std::filesystem::copy_options::overwrite_existing, ignored);
}

// A box of the room, in the window's pixels.
struct Box {
    double left, top, right, bottom;  // room coordinates, right and bottom excluded
};

class Screen {
public:
    explicit Screen(GameHarness& h) : m_frame(h.CaptureFrame()), m_camera(h.ViewCamera()) {
        m_sx = m_frame.width / m_camera.width;
        m_sy = m_frame.height / m_camera.height;
    }
    // How often each colour shows in a box of the room.
    std::map<uint32_t, int32_t> Colours(const Box& b) const {
        std::map<uint32_t, int32_t> seen;
        for (int32_t y = static_cast<int32_t>(std::ceil((b.top - m_camera.y) * m_sy));
             y < static_cast<int32_t>((b.bottom - m_camera.y) * m_sy); ++y)
            for (int32_t x = static_cast<int32_t>(std::ceil((b.left - m_camera.x) * m_sx));
                 x < static_cast<int32_t>((b.right - m_camera.x) * m_sx); ++x)
                ++seen[m_frame.At(x, y) & 0xFFFFFF];
        return seen;
    }
    // The colour at a point of the room.
    uint32_t At(double x, double y) const {
        return m_frame.At(static_cast<int32_t>((x + 0.5 - m_camera.x) * m_sx),
                          static_cast<int32_t>((y + 0.5 - m_camera.y) * m_sy)) &
               0xFFFFFF;
    }

private:
    gametest::Frame m_frame;
    gametest::Camera m_camera;
    double m_sx = 1, m_sy = 1;
};

double Lightness(uint32_t rgb) { return 0.3 * (rgb >> 16 & 0xFF) + 0.59 * (rgb >> 8 & 0xFF) + 0.11 * (rgb & 0xFF); }

// ---- Menu headings ----------------------------------------------------------------------------

enum class Aspect { Original, Wide, FourThree };

GameSetup MenuSetup(double lang, Aspect aspect) {
    GameSetup setup;
    setup.startRoom = "main_menu";
    setup.audio = false;
    setup.globals = {{"lang", RValue(lang)},
                     {"font_type", RValue(0.0)},
                     {"extras_unlocked", str("0")},
                     {"widescreen", str(aspect == Aspect::Wide ? "1" : "0")},
                     {"camera_changed", RValue(aspect == Aspect::FourThree)}};
    setup.saveFiles["savedata.ini"] = "[options]\r\nlast_sslot=\"1.000000\"\r\n";  // not the first start
    return setup;
}

void Tap(GameHarness& h, int32_t vk) {
    h.Hold(vk);
    h.Step(2);
    h.Release(vk);
    h.Step();
}

// The lowest of the texts drawn in the last frame (in a colour, 0xBBGGRR), else null: the
// headings of the menus left behind wait above the view.
const gametest::DrawnText* Drawn(GameHarness& h, const std::string& text, int64_t bgr = -1) {
    const gametest::DrawnText* found = nullptr;
    for (const gametest::DrawnText& t : h.Texts())
        if (t.text == text && (bgr < 0 || t.colour == bgr) && (!found || t.y > found->y)) found = &t;
    return found;
}

// The box of a text's first line as the menus draw it (left and top aligned, in their font).
Box LineBox(GameHarness& h, const gametest::DrawnText& t) {
    h.CallBuiltin("draw_set_font", {h.GlobalValue("font")});
    const std::string line = t.text.substr(0, t.text.find('\r'));
    const double w = real(h.CallBuiltin("string_width", {str(line.c_str())}));
    const double ht = real(h.CallBuiltin("string_height", {str(line.c_str())}));
    return {t.x, t.y, t.x + w, t.y + ht};
}

// Whether two colours are alike: each channel within 40 (the letters' inner pixels, which the
// window's scaling blends a little).
bool Alike(uint32_t a, uint32_t b) {
    for (int32_t shift : {16, 8, 0})
        if (std::abs(static_cast<int32_t>(a >> shift & 0xFF) - static_cast<int32_t>(b >> shift & 0xFF)) > 40) return false;
    return true;
}

// A text reads when a fair share of its line's box wears its colour (the strokes of its letters)
// and the commonest colour there unlike it, its background, is much lighter or darker than it.
void ExpectReadable(const Screen& s, const Box& b, uint32_t colour, const std::string& what, double contrast = 90) {
    const std::map<uint32_t, int32_t> seen = s.Colours(b);
    int32_t total = 0, ink = 0, ground = 0;
    uint32_t background = 0;
    for (const auto& [c, n] : seen) {
        total += n;
        if (Alike(c, colour)) ink += n;
        else if (n > ground) ground = n, background = c;
    }
    EXPECT_GE(ink * 40, total) << what << ": " << ink << " of " << total << " pixels in its colour";
    EXPECT_GE(std::abs(Lightness(colour) - Lightness(background)), contrast)
        << what << " on " << std::hex << background;
    if (std::getenv("ZANTHER_UI_FRAMES")) std::printf("%s: ink %d of %d on %06x\n", what.c_str(), ink, total, background);
}

TEST(MenuHeadings, BackingsLieBehindTheirHeadingAndLeaveTheRowsAndCursorReadable) {
    struct Menu {
        const char* name;
        int32_t downs;         // from the main menu's first row, 0: the main menu itself
        const char* object;    // the menu
        const char* heading;   // its heading's text global
        int32_t backDowns;     // to the row that goes back
    };
    const Menu menus[] = {{"main", 0, "obj_main_menu", "txt_game_menu", 0},
                          {"save", 2, "obj_save_menu", "txt_savegame", 3},
                          {"options", 4, "obj_options_menu", "txt_options", 5},
                          {"end game", 5, "obj_endgame_menu", "txt_endgame", 1}};
    struct Case {
        double lang;
        Aspect aspect;
        const char* name;
    };
    const Case cases[] = {{0, Aspect::Original, "english_original"}, {3, Aspect::Original, "german_original"},
                          {0, Aspect::Wide, "english_wide"},         {3, Aspect::Wide, "german_wide"},
                          {0, Aspect::FourThree, "english_4_3"},     {3, Aspect::FourThree, "german_4_3"}};
    for (const Case& c : cases) {
        GameHarness h(MenuSetup(c.lang, c.aspect));
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.CallScript("scr_font");
        h.CallScript("scr_game_text");
        h.Press(vk_v);
        h.Step(45);
        for (const Menu& m : menus) {
            SCOPED_TRACE(std::string(c.name) + " " + m.name);
            if (m.downs > 0) {
                for (int32_t i = 0; i < m.downs; ++i) {
                    Tap(h, vk_down);
                    h.Step();
                }
                h.Step();
                Tap(h, vk_z);
                h.Step(130);
            }
            ASSERT_EQ(h.Instances(m.object).size(), 1u);
            h.Step();
            Keep(h, std::string("menu_") + c.name + "_" + m.name);
            const Screen s(h);
            // The game's title, the menu's name, the first row (highlighted: the cursor is on it)
            // and the cursor itself.
            const gametest::DrawnText* title = Drawn(h, inputtest::Text(h.GlobalValue("txt_gametitle")));
            const std::string headingText = inputtest::Text(h.GlobalValue(m.heading));
            const gametest::DrawnText* heading = Drawn(h, headingText, kHeadingBgr);
            // The rows below the heading, top down: the first highlighted, the next not.
            std::vector<const gametest::DrawnText*> rows;
            for (const gametest::DrawnText& t : h.Texts())
                if (heading && t.y > heading->y && t.text != "v1.4.2") rows.push_back(&t);
            std::sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) { return a->y < b->y; });
            ASSERT_TRUE(title && heading && rows.size() >= 2);
            ExpectReadable(s, LineBox(h, *title), kGameTitle, "the game's title");
            ExpectReadable(s, LineBox(h, *heading), kHeading, "the heading " + headingText);
            ExpectReadable(s, LineBox(h, *rows[0]), kHighlight, "the first row " + rows[0]->text);
            ExpectReadable(s, LineBox(h, *rows[1]), kNormal, "the second row " + rows[1]->text);
            const std::vector<int32_t> cursors = h.Instances("obj_mm_select");
            ASSERT_EQ(cursors.size(), 1u);
            // Its arrow points at the row's text from the left, level with the row's line.
            const double cx = real(h.Var(cursors[0], "x")), cy = real(h.Var(cursors[0], "y"));
            const std::map<uint32_t, int32_t> arrow = s.Colours({cx - assets::menu::kCursorLeft, cy, cx, cy + 16});
            EXPECT_GE(arrow.count(kCursor) ? arrow.at(kCursor) : 0, 20) << "the cursor";
            // Back to the main menu (the end-game menu's No goes back too).
            if (m.downs > 0) {
                for (int32_t i = 0; i < m.backDowns; ++i) {
                    Tap(h, vk_down);
                    h.Step();
                }
                h.Step();
                Tap(h, vk_z);
                h.Step(130);
                ASSERT_EQ(h.Instances("obj_main_menu").size(), 1u);
            }
        }
    }
}

// ---- Menu panels ---------------------------------------------------------------------------------

// The sprite's box of an instance in the room (right and bottom excluded).
Box InstanceBox(GameHarness& h, int32_t id) {
    return {real(h.Var(id, "bbox_left")), real(h.Var(id, "bbox_top")), real(h.Var(id, "bbox_right")) + 1,
            real(h.Var(id, "bbox_bottom")) + 1};
}

// Every menu holds what it draws, in English, German and Russian and in every aspect: each text of
// the menu (the game's title, the menu's name, every row), the backings behind the two headings and
// the cursor lie inside the panel and clear of its border; the panel stands in the middle of the
// view across and inside it (an option's label that wraps at the game's width with its lines).
TEST(MenuPanels, EveryMenuHoldsItsTextsBackingsAndCursor) {
    struct Menu {
        const char* name;
        int32_t downs;  // from the main menu's first row
        const char* object;
        int32_t backDowns;
    };
    const Menu menus[] = {{"main", 0, "obj_main_menu", 0},
                          {"save", 2, "obj_save_menu", 3},
                          {"options", 4, "obj_options_menu", 5},
                          {"end game", 5, "obj_endgame_menu", 1}};
    struct Case {
        double lang;
        Aspect aspect;
        const char* name;
    };
    const Case cases[] = {{0, Aspect::Original, "english_original"}, {3, Aspect::Original, "german_original"},
                          {6, Aspect::Original, "russian_original"}, {0, Aspect::FourThree, "english_4_3"},
                          {3, Aspect::FourThree, "german_4_3"},      {6, Aspect::FourThree, "russian_4_3"},
                          {3, Aspect::Wide, "german_wide"},          {6, Aspect::Wide, "russian_wide"}};
    constexpr double kBorder = 4;  // the panel's border and a pixel beside it
    for (const Case& c : cases) {
        GameHarness h(MenuSetup(c.lang, c.aspect));
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.CallScript("scr_font");
        h.CallScript("scr_game_text");
        // The option label that the menu wraps at 110 pixels (its value on a second line, level
        // with the cursor).
        h.CallBuiltin("draw_set_font", {h.GlobalValue("font")});
        const std::string wrapped = inputtest::Text(h.GlobalValue("txt_qourv_off"));
        h.Press(vk_v);
        h.Step(45);
        for (const Menu& m : menus) {
            SCOPED_TRACE(std::string(c.name) + " " + m.name);
            if (m.downs > 0) {
                for (int32_t i = 0; i < m.downs; ++i) {
                    Tap(h, vk_down);
                    h.Step();
                }
                h.Step();
                Tap(h, vk_z);
                h.Step(130);
            }
            const std::vector<int32_t> shown = h.Instances(m.object);
            ASSERT_EQ(shown.size(), 1u);
            h.Step();
            Keep(h, std::string("panel_") + c.name + "_" + m.name);
            const gametest::Camera cam = h.ViewCamera();
            const Box panel = InstanceBox(h, shown[0]);
            EXPECT_NEAR((panel.left + panel.right) / 2, cam.x + cam.width / 2, 2) << "the panel across the view";
            EXPECT_TRUE(panel.left >= cam.x && panel.right <= cam.x + cam.width && panel.top >= cam.y &&
                        panel.bottom <= cam.y + cam.height)
                << "the panel " << panel.left << "," << panel.top << " to " << panel.right << "," << panel.bottom;
            const auto inside = [&](const Box& b, const std::string& what) {
                EXPECT_TRUE(b.left >= panel.left + kBorder && b.right <= panel.right - kBorder &&
                            b.top >= panel.top + kBorder && b.bottom <= panel.bottom - kBorder)
                    << what << " at " << b.left << "," << b.top << " to " << b.right << "," << b.bottom << " in the panel "
                    << panel.left << "," << panel.top << " to " << panel.right << "," << panel.bottom;
            };
            for (const gametest::DrawnText& t : h.Texts()) {
                if (t.text == "v1.4.2" || t.y < cam.y) continue;
                Box b = LineBox(h, t);
                if (t.text == wrapped) {
                    b.right = std::min(b.right, t.x + 110);
                    b.bottom = t.y + real(h.CallBuiltin("string_height_ext", {str(t.text.c_str()), RValue(20.0), RValue(110.0)}));
                }
                inside(b, "\"" + t.text + "\"");
            }
            const std::vector<int32_t> cursors = h.Instances("obj_mm_select");
            ASSERT_EQ(cursors.size(), 1u);
            const double cx = real(h.Var(cursors[0], "x")), cy = real(h.Var(cursors[0], "y"));
            inside({cx - assets::menu::kCursorLeft, cy, cx, cy + 16}, "the cursor");
            // The backings, drawn 10 pixels below their heading's place: the game's title's and each
            // menu's name's.
            for (const char* title : {"obj_mm_title", "obj_mm_game_menu", "obj_mm_options_title", "obj_mm_save_title",
                                      "obj_mm_endgame_title"})
                for (const int32_t id : h.Instances(title)) {
                    const double x = real(h.Var(id, "x")), y = real(h.Var(id, "y")) + 10;
                    if (y < cam.y) continue;
                    const RValue backing(std::string(title) == "obj_mm_title" ? 317.0 : 318.0);
                    const double left = x - real(h.CallBuiltin("sprite_get_xoffset", {backing}));
                    const double top = y - real(h.CallBuiltin("sprite_get_yoffset", {backing}));
                    inside({left, top, left + real(h.CallBuiltin("sprite_get_width", {backing})),
                            top + real(h.CallBuiltin("sprite_get_height", {backing}))},
                           std::string("the backing of ") + title);
                }
            if (m.downs > 0) {
                for (int32_t i = 0; i < m.backDowns; ++i) {
                    Tap(h, vk_down);
                    h.Step();
                }
                h.Step();
                Tap(h, vk_z);
                h.Step(130);
                ASSERT_EQ(h.Instances("obj_main_menu").size(), 1u);
            }
        }
    }
}

// ---- The inventory screen ----------------------------------------------------------------------

// Opens the inventory the way the player does, on the menu flag while none is open.
ZSC_DEFINE_GLOBAL(g_uiart_key_menu, "key_menu");
ZSC_DEFINE_GLOBAL(g_uiart_inven_open, "inven_open");
ZSC_DEFINE_GLOBAL(g_uiart_vcx, "view_center_x");
ZSC_DEFINE_GLOBAL(g_uiart_vcy, "view_center_y");
ZSC_DEFINE_FUNCTION(f_uiart_create, "instance_create_depth");
ZSC_EVENT(uiart_pouch_opener, Step, 0) {
    if (zsc::truth(global(g_uiart_key_menu)) && global(g_uiart_inven_open) == RValue(false)) {
        global(g_uiart_inven_open) = true;
        call(f_uiart_create, global(g_uiart_vcx) + RValue(192.0), global(g_uiart_vcy).get(), -1000.0,
             static_cast<double>(asset::obj_magic_pouch));
    }
}

// Every picture the inventory draws differs from every other and is a picture, not a flat box:
// several colours, with clear pixels round it; a spent relic is the same picture in greys.
TEST(InventoryPictures, EachIsItsOwnOutlinedPicture) {
    const assets::AssetTable table = assets::BuildAssetTable();
    std::map<std::vector<uint32_t>, std::string> seen;
    int32_t pictures = 0;
    for (const assets::SpriteRow& row : table.sprites) {
        if (row.shape != assets::Shape::Picture || row.width != assets::pouch::kPicture) continue;
        ++pictures;
        const std::vector<uint32_t> px = assets::SpriteFramePixels(row, 1);
        const auto [it, added] = seen.emplace(px, row.name);
        EXPECT_TRUE(added) << row.name << " draws what " << it->second << " draws";
        std::set<uint32_t> colours(px.begin(), px.end());
        EXPECT_GE(colours.size(), 4u) << row.name;
        EXPECT_GT(std::count(px.begin(), px.end(), 0u), 0) << row.name << " fills its frame";
    }
    EXPECT_EQ(pictures, 27);
    for (int32_t relic : {368, 231, 365, 102, 483, 524}) {
        const auto row = std::find_if(table.sprites.begin(), table.sprites.end(),
                                      [&](const assets::SpriteRow& r) { return r.index == relic; });
        ASSERT_NE(row, table.sprites.end()) << relic;
        // Frame 0 in colour, frame 1 (spent) all greys.
        const auto grey = [](uint32_t p) { return (p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF); };
        const std::vector<uint32_t> fresh = assets::SpriteFramePixels(*row, 0), spent = assets::SpriteFramePixels(*row, 1);
        EXPECT_FALSE(std::all_of(fresh.begin(), fresh.end(), grey)) << row->name;
        EXPECT_TRUE(std::all_of(spent.begin(), spent.end(), grey)) << row->name;
    }
}

TEST(InventoryPictures, EverySlotCounterAndRelicShowsItsPicture) {
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.audio = false;
    setup.rooms["rm_room_6"] = {{0, 0, "uiart_pouch_opener"}};
    setup.edit = [](assets::AssetTable& t) {
        int32_t next = 0;
        for (const assets::ObjectRow& o : t.objects) next = std::max(next, o.index + 1);
        t.objects.push_back({.index = next, .name = "uiart_pouch_opener",
                             .events = {{gamedata::EV_STEP, 0, "zsc_Object_uiart_pouch_opener_Step_0"}}});
    };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // Every item, the second lantern, an empty canteen, the first sword, the second shield;
    // every relic, all spent but the heat crystal (the first sword); the reworked presentation
    // shows the spent ones greyed.
    std::vector<std::pair<std::string, RValue>> globals = {
        {"rope_amt", RValue(5.0)},    {"bomb_amt", RValue(3.0)},       {"have_bread", RValue(true)},
        {"lanterntype", RValue(2.0)}, {"canteen_full", RValue(false)}, {"last_item", RValue(478.0)},
        {"swordtype", RValue(1.0)},   {"shieldtype", RValue(2.0)},     {"character", RValue(0.0)},
        {"quorvane", RValue(true)},   {"max_health", RValue(6.0)},     {"rubie_amt", RValue(12.0)},
        {"lampoil_amt", RValue(2.0)}, {"invSelect", RValue(0.0)},      {"lang", RValue(0.0)}};
    for (const char* item : {"power_glove", "flute", "magic_cape", "green_shroud", "wand_of_brellin", "canteen",
                             "magic_cloak", "haldrevin_feather", "ruvelle_spore", "fairy_dust", "heat_crystal", "cloak",
                             "haldrevin_egg"})
        globals.push_back({std::string("item_unlocked_") + item, RValue(true)});
    for (const auto& [name, value] : globals) h.CallBuiltin("variable_global_set", {str(name.c_str()), value});
    h.Step(2);
    h.Press(vk_z);
    h.Step();
    h.Press(vk_c);
    h.Step(40);
    const std::vector<int32_t> pouches = h.Instances("obj_magic_pouch");
    ASSERT_EQ(pouches.size(), 1u);
    Keep(h, "pouch");
    const Screen s(h);
    const double px = real(h.Var(pouches[0], "x")), py = real(h.Var(pouches[0], "y"));
    std::map<int32_t, const assets::SpriteRow*> rows;
    for (const assets::SpriteRow& r : h.Table().sprites) rows[r.index] = &r;
    // The share of a sprite frame's opaque pixels the screen shows as they are, drawn at a point.
    const auto shown = [&](int32_t sprite, int32_t frame, double x, double y, int32_t fromX = 0, int32_t fromY = 0,
                           int32_t size = assets::pouch::kPicture) {
        const assets::SpriteRow& row = *rows.at(sprite);
        const std::vector<uint32_t> pixels = assets::SpriteFramePixels(row, frame);
        int32_t opaque = 0, same = 0;
        for (int32_t j = 0; j < size; ++j)
            for (int32_t i = 0; i < size; ++i) {
                const uint32_t p = pixels[static_cast<size_t>(fromY + j) * row.width + fromX + i];
                if (p >> 24 != 0xFF) continue;
                ++opaque;
                same += s.At(x + i, y + j) == (p & 0xFFFFFF);
            }
        return opaque ? static_cast<double>(same) / opaque : 0.0;
    };
    using assets::pouch::Place;
    // The slots in the order they fill.
    const int32_t items[] = {217, 215, 374, 239, 353, 235, 338, 419, 228, 222};
    for (size_t k = 0; k < std::size(items); ++k) {
        const Place p = assets::pouch::kItemPictures[k];
        EXPECT_GE(shown(items[k], 1, px + p.x, py + p.y), 0.95) << "slot " << k + 1 << ": sprite " << items[k];
    }
    EXPECT_GE(shown(221, 1, px + assets::pouch::kSwordPicture.x, py + assets::pouch::kSwordPicture.y), 0.95);
    EXPECT_GE(shown(226, 1, px + assets::pouch::kShieldPicture.x, py + assets::pouch::kShieldPicture.y), 0.95);
    // The relic row: feather, spore, dust, then crystal, cloak, egg; only the crystal unspent.
    const int32_t relics[] = {483, 524, 368, 231, 365, 102};
    for (size_t k = 0; k < std::size(relics); ++k) {
        const Place p = assets::pouch::kRelicPictures[k];
        EXPECT_GE(shown(relics[k], relics[k] == 231 ? 0 : 1, px + p.x, py + p.y), 0.95) << "relic " << relics[k];
    }
    // The counters' pictures are the panel's own, left of each number: there the panel holds
    // a picture of several colours, and the screen shows it.
    const std::vector<uint32_t> panel = assets::SpriteFramePixels(*rows.at(asset::spr_pouch_panel), 0);
    for (const Place c : assets::pouch::kCounters) {
        const Place at{c.x - assets::pouch::kCounterPictureGap, c.y};
        std::set<uint32_t> colours;
        for (int32_t j = 0; j < assets::pouch::kPicture; ++j)
            for (int32_t i = 0; i < assets::pouch::kPicture; ++i)
                colours.insert(panel.at(static_cast<size_t>(at.y + assets::pouch::kPanelOriginY + j) *
                                            assets::pouch::kPanelWidth +
                                        at.x + assets::pouch::kPanelOriginX + i));
        EXPECT_GE(colours.size(), 4u) << "the counter at " << c.y;
        EXPECT_GE(shown(asset::spr_pouch_panel, 0, px + at.x, py + at.y, at.x + assets::pouch::kPanelOriginX,
                        at.y + assets::pouch::kPanelOriginY),
                  0.95)
            << "the counter at " << c.y;
    }
    // The selected item's picture beside its name: the rope, where the cursor opens.
    EXPECT_GE(shown(217, 1, px + 25, py - 175), 0.95);
}

}  // namespace
}  // namespace uiarttest
