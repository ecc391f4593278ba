// Whether a player can read the stand-in game's menus, from the built runner itself: `zanther`
// plays the checked-in recording of the first area offscreen and keeps the window's pictures of
// chosen steps (ZANTHER_SAVE_FRAMES); the checks read only those pictures. Every line of text in
// a menu, its headings, the pouch's counters and the version must stand at least 4.5:1 (the
// relative-luminance contrast of the web's accessibility guidelines) against what lies behind
// them; the menu's name sits in the middle of the panel; the title card's letters stand apart.
// Set ZANTHER_BINARY_FRAMES to a folder to keep the pictures looked at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/binary_frames.h"
#include "game/game_harness.h"
#include "render/image_decode.h"
#include "support/runner_process.h"
#include "tools/assets/asset_table.h"
#include "tools/assets/media.h"
#include "tools/assets/ui_art.h"

namespace legibilitytest {
namespace {

namespace fs = std::filesystem;

// Steps of the first-area recording.
constexpr int32_t kTitleCard = 1200;     // the title's picture, "Untitled Adventure" on its banner
constexpr int32_t kTitleMenu = 1800;     // the title's main menu at rest, on its first row
constexpr int32_t kMapMenuOnLoad = 4516;  // the map's game menu at rest, on "Load Game"
constexpr int32_t kLoadMenu = 4616;      // the load menu at rest, on its first slot
constexpr int32_t kMapMenuOnOptions = 4750;  // the map's game menu again, on "Options"
constexpr int32_t kOptionsMenu = 4886;   // the options menu at rest, its first item lit
constexpr int32_t kPouch = 5295;         // the pouch open in the first area
constexpr int32_t kLastStep = kPouch + 2;

constexpr uint32_t kCursor = 0xFFD040;         // the menus' arrow
constexpr uint32_t kCardBanner = 0x3A2040, kCardLetters = 0xF0D060;  // the title card's banner and letters
constexpr double kLeast = 4.5;

using Picture = gametest::SavedPicture;

int32_t Difference(uint32_t a, uint32_t b) {
    int32_t d = 0;
    for (int32_t shift : {16, 8, 0})
        d += std::abs(static_cast<int32_t>(a >> shift & 0xFF) - static_cast<int32_t>(b >> shift & 0xFF));
    return d;
}

// Relative luminance of an sRGB colour, and the contrast of two colours (lighter + 0.05 over
// darker + 0.05), as the accessibility guidelines define them.
double Luminance(uint32_t c) {
    const auto channel = [](uint32_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c >> 16 & 0xFF) + 0.7152 * channel(c >> 8 & 0xFF) + 0.0722 * channel(c & 0xFF);
}
double Contrast(uint32_t a, uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

using Box = gametest::Patch;

// The largest patch of touching pixels of (nearly) one colour.
Box LargestPatch(const Picture& p, uint32_t colour) {
    return gametest::LargestPatchOf(p, [&](uint32_t c) { return Difference(c, colour) <= 12; });
}

// Text in a box as the picture shows it: what lies behind it (the box's commonest colour), the
// letters' colour and how many pixels wear it (or nearly). The window shows the view scaled and
// filtered, so the letters' edges blend into what is behind them: their colour is the one that
// stands out most among the colours far from the backdrop, each worn by a tenth as many pixels as
// the commonest of them at least.
struct Reading {
    uint32_t letters = 0, behind = 0;
    int32_t ink = 0;
    double contrast = 0;
};
Reading Read(const Picture& p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    std::map<uint32_t, int32_t> colours;
    for (int32_t y = std::max(top, 0); y <= std::min(bottom, p.height - 1); ++y)
        for (int32_t x = std::max(left, 0); x <= std::min(right, p.width - 1); ++x) ++colours[p.At(x, y)];
    Reading r;
    int32_t most = 0, mostFar = 0;
    for (const auto& [c, n] : colours)
        if (n > most) most = n, r.behind = c;
    for (const auto& [c, n] : colours)
        if (Difference(c, r.behind) > 120) mostFar = std::max(mostFar, n);
    for (const auto& [c, n] : colours)
        if (Difference(c, r.behind) > 120 && n >= std::max(4, mostFar / 10) && Contrast(c, r.behind) > r.contrast)
            r.contrast = Contrast(c, r.behind), r.letters = c;
    for (const auto& [c, n] : colours)
        if (r.contrast > 0 && Difference(c, r.letters) <= 40) r.ink += n;
    return r;
}

// The lines of text on a panel between rows top and bottom, columns left to right: runs of rows
// in which some pixels stand far from the panel's colour.
std::vector<std::pair<int32_t, int32_t>> Lines(const Picture& p, uint32_t panel, int32_t left, int32_t top,
                                               int32_t right, int32_t bottom) {
    std::vector<std::pair<int32_t, int32_t>> lines;
    int32_t start = -1;
    for (int32_t y = top; y <= bottom + 1; ++y) {
        int32_t marked = 0;
        if (y <= bottom)
            for (int32_t x = left; x <= right; ++x) marked += Difference(p.At(x, y), panel) > 120;
        if (marked >= 2 && start < 0) start = y;
        if (marked < 2 && start >= 0) {
            if (y - start >= 4) lines.push_back({start, y - 1});
            start = -1;
        }
    }
    return lines;
}

const assets::SpriteRow* SpriteNamed(const assets::AssetTable& t, const std::string& name) {
    const auto row = std::find_if(t.sprites.begin(), t.sprites.end(), [&](const assets::SpriteRow& r) { return r.name == name; });
    return row == t.sprites.end() ? nullptr : &*row;
}
// A colour of a sprite's frame (0xRRGGBB).
uint32_t SpriteColour(const assets::AssetTable& t, const std::string& name, int32_t frame, int32_t x, int32_t y) {
    const assets::SpriteRow* row = SpriteNamed(t, name);
    if (!row) return 0;
    return assets::SpriteFramePixels(*row, frame)[static_cast<size_t>(y) * row->width + x] & 0xFFFFFF;
}

class Legibility : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("zanther_legibility_" + std::to_string(::getpid()));
        fs::remove_all(s_folder);
        fs::create_directories(s_folder / "data");
        const fs::path recording = s_folder / "first_area.rec";
        ASSERT_TRUE(gametest::Gunzip(std::string(ZANTHER_PLAYTHROUGH_DIR) + "/first_area.rec.gz", recording));
        std::string steps;
        for (int32_t s : {kTitleCard, kTitleMenu, kMapMenuOnLoad, kLoadMenu, kMapMenuOnOptions, kOptionsMenu, kPouch})
            steps += (steps.empty() ? "" : ",") + std::to_string(s);
        testsupport::ProgramRun run(s_folder);
        run.Start({"-game", ZANTHER_STANDIN_GAME, "-playback", recording.string(), "-steps", std::to_string(kLastStep)},
                  {.environment = {{"ZANTHER_SAVE_FRAMES", steps}}, .mergeOutput = true, .leakCheck = false});
        const testsupport::RunResult r = run.Finish();
        s_status = r.exitCode;
        s_output = r.out;
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }
    void SetUp() override { ASSERT_EQ(s_status, 0) << s_output; }

    static Picture Frame(int32_t step) { return gametest::SavedFrame(s_folder / "data", step, "legibility"); }

    static fs::path s_folder;
    static int s_status;
    static std::string s_output;
};
fs::path Legibility::s_folder;
int Legibility::s_status = -1;
std::string Legibility::s_output;

// A menu as a picture shows it: the panel, the game's title on its banner and the menu's name on
// its plaque.
struct MenuPicture {
    Box panel, banner, plaque, arrow;
    uint32_t panelColour = 0;
};
MenuPicture FindMenu(const Picture& p, const assets::AssetTable& t) {
    MenuPicture m;
    const assets::SpriteRow* panel = SpriteNamed(t, "spr_menu_panel");
    const assets::SpriteRow* banner = SpriteNamed(t, "spr_title_backing_317");
    const assets::SpriteRow* plaque = SpriteNamed(t, "spr_title_backing_318");
    if (!panel || !banner || !plaque) return m;
    m.panelColour = SpriteColour(t, panel->name, 0, 6, panel->height / 2);
    m.panel = LargestPatch(p, m.panelColour);
    m.banner = LargestPatch(p, SpriteColour(t, banner->name, 1, banner->width / 2, banner->height / 2));
    m.plaque = LargestPatch(p, SpriteColour(t, plaque->name, 1, plaque->width / 2, plaque->height / 2));
    m.arrow = LargestPatch(p, kCursor);
    return m;
}

// Every text of a menu reads: the game's title on its banner, the menu's name on its plaque, and
// each line of the rows under them, the lit ones (the row at the arrow, and the lines of a
// two-line item lit with it) and the plain ones. At least `rows` lines, and at least one lit.
void ExpectMenuReads(const Picture& p, const assets::AssetTable& t, int32_t rows, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_GT(p.width, 0);
    const MenuPicture m = FindMenu(p, t);
    ASSERT_GE(m.panel.count, 20000) << "no panel";
    ASSERT_GE(m.banner.count, 2000) << "no banner";
    ASSERT_GE(m.plaque.count, 2000) << "no plaque";
    ASSERT_GE(m.arrow.count, 50) << "no arrow";
    const Reading title = Read(p, m.banner.left + 3, m.banner.top + 3, m.banner.right - 3, m.banner.bottom - 3);
    EXPECT_GE(title.ink, 150) << "the game's title";
    EXPECT_GE(title.contrast, kLeast) << "the game's title " << std::hex << title.letters << " on " << title.behind;
    const Reading name = Read(p, m.plaque.left + 3, m.plaque.top + 3, m.plaque.right - 3, m.plaque.bottom - 3);
    EXPECT_GE(name.ink, 80) << "the menu's name";
    EXPECT_GE(name.contrast, kLeast) << "the menu's name " << std::hex << name.letters << " on " << name.behind;
    // The rows: right of the arrow, below the plaque, inside the panel's border.
    const int32_t left = m.arrow.right + 6, right = m.panel.right - 4;
    // (The plaque's trim hangs 3 of the view's pixels below its body.)
    const int32_t trim = static_cast<int32_t>(std::ceil(4 * p.height / 240.0));
    const auto lines = Lines(p, m.panelColour, left, m.plaque.bottom + trim, right, m.panel.bottom - 4);
    EXPECT_GE(static_cast<int32_t>(lines.size()), rows) << "lines of rows";
    // The lines' letters: the lit ones' look and the plain ones' (alike within a line's blending).
    std::vector<uint32_t> looks;
    bool atArrow = false;
    for (const auto& [top, bottom] : lines) {
        const Reading r = Read(p, left, top - 2, right, bottom + 2);
        EXPECT_GE(r.ink, 60) << "the line at " << top;
        EXPECT_GE(r.contrast, kLeast) << "the line at " << top << ": " << std::hex << r.letters << " on " << r.behind;
        if (std::none_of(looks.begin(), looks.end(), [&](uint32_t c) { return Difference(c, r.letters) <= 90; }))
            looks.push_back(r.letters);
        atArrow |= top <= m.arrow.bottom && bottom >= m.arrow.top;
    }
    EXPECT_TRUE(atArrow) << "no line level with the arrow";
    EXPECT_EQ(looks.size(), 2u) << "the plain rows and the lit ones";
}

// The texts of the title's main menu, the map's game menu (on two rows), the load menu, the
// options menu (whose first item, two lines, is lit) and the pouch's counters read.
TEST_F(Legibility, EveryMenuTextStandsOutFromWhatLiesBehindIt) {
    const assets::AssetTable table = assets::BuildAssetTable();
    ExpectMenuReads(Frame(kTitleMenu), table, 6, "the title's main menu");
    ExpectMenuReads(Frame(kMapMenuOnLoad), table, 6, "the map's game menu on Load Game");
    ExpectMenuReads(Frame(kMapMenuOnOptions), table, 6, "the map's game menu on Options");
    ExpectMenuReads(Frame(kLoadMenu), table, 4, "the load menu");
    ExpectMenuReads(Frame(kOptionsMenu), table, 7, "the options menu");

    // The pouch's counters, each right of its picture on the leather: the panel's origin (the
    // middle of its lower edge) found from the leather, which runs 2 pixels inside its edges.
    const Picture pouch = Frame(kPouch);
    ASSERT_GT(pouch.width, 0);
    const assets::SpriteRow* panel = SpriteNamed(table, "spr_pouch_panel");
    ASSERT_TRUE(panel);
    const Box leather = LargestPatch(pouch, SpriteColour(table, panel->name, 0, 6, panel->height / 2));
    const double sx = (leather.right - leather.left + 1.0) / (assets::pouch::kPanelWidth - 4);
    const double sy = (leather.bottom - leather.top + 1.0) / (assets::pouch::kPanelHeight - 4);
    ASSERT_GT(sx, 1);
    const double ox = leather.left + (assets::pouch::kPanelOriginX - 2) * sx;
    const double oy = leather.top + (assets::pouch::kPanelOriginY - 2) * sy;
    for (const assets::pouch::Place& c : assets::pouch::kCounters) {
        const Reading r = Read(pouch, static_cast<int32_t>(ox + (c.x - 2) * sx), static_cast<int32_t>(oy + (c.y - 2) * sy),
                               static_cast<int32_t>(ox + (c.x + 14) * sx), static_cast<int32_t>(oy + (c.y + 16) * sy));
        SCOPED_TRACE("the counter at " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_GE(r.ink, 20);
        EXPECT_GE(r.contrast, kLeast) << std::hex << r.letters << " on " << r.behind;
    }
}

// The version stands in the screen's lower right corner over the map, wholly inside the screen
// and ringed by its outline, so whatever map lies under it: its white letters, at least a pixel
// of the view from the edges, with a dark ring round them.
TEST_F(Legibility, TheVersionStandsWhollyInsideTheCornerOverAnyMap) {
    for (int32_t step : {kTitleMenu, kMapMenuOnLoad, kOptionsMenu}) {
        SCOPED_TRACE("step " + std::to_string(step));
        const Picture p = Frame(step);
        ASSERT_GT(p.width, 0);
        // The view is 240 pixels high; the window shows it scaled.
        const double scale = p.height / 240.0;
        const int32_t left = p.width - static_cast<int32_t>(40 * scale), top = p.height - static_cast<int32_t>(16 * scale);
        int32_t ink = 0, edge = 0;
        std::map<uint32_t, int32_t> ring;
        const int32_t step1 = static_cast<int32_t>(std::ceil(scale));
        for (int32_t y = top; y < p.height; ++y)
            for (int32_t x = left; x < p.width; ++x) {
                if (Difference(p.At(x, y), 0xFFFFFF) > 24) continue;
                ++ink;
                edge += x >= p.width - step1 || y >= p.height - step1;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const uint32_t c = p.At(x + dx * step1, y + dy * step1);
                    if (Difference(c, 0xFFFFFF) > 120) ++ring[c];
                }
            }
        EXPECT_GE(ink, static_cast<int32_t>(10 * scale * scale)) << "the version's letters";
        EXPECT_EQ(edge, 0) << "letters at the screen's edge";
        uint32_t around = 0;
        int32_t most = 0;
        for (const auto& [c, n] : ring)
            if (n > most) most = n, around = c;
        EXPECT_GE(Contrast(0xFFFFFF, around), kLeast) << "the version on " << std::hex << around;
    }
}

// A menu's name sits in the middle of its panel: the plaque's middle at the panel's, and the
// name's letters' middle within 5 of the view's pixels of it.
TEST_F(Legibility, TheMenusNameIsCentredOnThePanel) {
    const assets::AssetTable table = assets::BuildAssetTable();
    for (int32_t step : {kTitleMenu, kLoadMenu, kOptionsMenu}) {
        SCOPED_TRACE("step " + std::to_string(step));
        const Picture p = Frame(step);
        ASSERT_GT(p.width, 0);
        const MenuPicture m = FindMenu(p, table);
        ASSERT_GE(m.panel.count, 20000);
        ASSERT_GE(m.plaque.count, 2000);
        const double scale = (m.panel.right - m.panel.left + 1.0) /
                             (SpriteNamed(table, "spr_menu_panel")->width - 4);  // the inside of its border
        EXPECT_NEAR(m.plaque.Middle(), m.panel.Middle(), 2 * scale) << "the plaque";
        const Reading name = Read(p, m.plaque.left + 3, m.plaque.top + 3, m.plaque.right - 3, m.plaque.bottom - 3);
        int32_t first = 1 << 20, last = -1;
        for (int32_t y = m.plaque.top + 3; y <= m.plaque.bottom - 3; ++y)
            for (int32_t x = m.plaque.left + 3; x <= m.plaque.right - 3; ++x)
                if (Difference(p.At(x, y), name.letters) <= 40) first = std::min(first, x), last = std::max(last, x);
        ASSERT_GE(last, first) << "no name";
        EXPECT_NEAR((first + last) / 2.0, m.panel.Middle(), 5 * scale) << "the name";
    }
}

// In the title's picture every letter of "Untitled Adventure" stands apart from its neighbours:
// its banner holds 18 separate patches of the letters' colour (17 letters and the dot of the i).
TEST_F(Legibility, TheTitleCardsLettersStandApart) {
    const Picture p = Frame(kTitleCard);
    ASSERT_GT(p.width, 0);
    const Box banner = LargestPatch(p, kCardBanner);
    ASSERT_GE(banner.count, 5000) << "the card's banner";
    // A pixel of a letter: nearer the letters' colour than the banner's.
    std::vector<uint8_t> seen(static_cast<size_t>(p.width) * p.height, 0);
    const auto letter = [&](int32_t x, int32_t y) {
        return x >= banner.left && x <= banner.right && y >= banner.top && y <= banner.bottom &&
               Difference(p.At(x, y), kCardLetters) < Difference(p.At(x, y), kCardBanner);
    };
    int32_t patches = 0;
    std::vector<std::pair<int32_t, int32_t>> todo;
    for (int32_t y = banner.top; y <= banner.bottom; ++y)
        for (int32_t x = banner.left; x <= banner.right; ++x) {
            if (seen[static_cast<size_t>(y) * p.width + x] || !letter(x, y)) continue;
            ++patches;
            todo.push_back({x, y});
            seen[static_cast<size_t>(y) * p.width + x] = 1;
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int32_t nx = cx + dx, ny = cy + dy;
                    if (!letter(nx, ny) || seen[static_cast<size_t>(ny) * p.width + nx]) continue;
                    seen[static_cast<size_t>(ny) * p.width + nx] = 1;
                    todo.push_back({nx, ny});
                }
            }
        }
    EXPECT_EQ(patches, 18) << "the letters of \"Untitled Adventure\"";
}

}  // namespace
}  // namespace legibilitytest
