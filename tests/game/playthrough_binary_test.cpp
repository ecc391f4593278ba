// The stand-in game as a person sees and hears it, from the built runner itself: `zanther` plays
// the build's stand-in game offscreen on the checked-in recording of the first area (German: on no
// input, with the language an earlier run chose kept in the save area), keeps the window's picture
// of chosen steps (ZANTHER_SAVE_FRAMES) and plays its mix into SDL's disk sound driver. The checks
// read only those pictures and that file. Set ZANTHER_BINARY_FRAMES to a folder to keep the
// pictures looked at.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/binary_frames.h"
#include "game/face_metrics.h"
#include "game/game_harness.h"
#include "game/map_text_search.h"
#include "render/image_decode.h"
#include "support/runner_process.h"
#include "tools/assets/asset_table.h"
#include "tools/assets/map_art.h"
#include "tools/assets/media.h"
#include "tools/assets/player_art.h"
#include "tools/assets/ui_art.h"

namespace binaryplaytest {
namespace {

namespace fs = std::filesystem;

// The steps of the first-area recording at which the runner shows what is looked at.
constexpr int32_t kMainMenu = 1800;          // the title's main menu at rest, the cursor on its first row
constexpr int32_t kMapAfterIntro = 1960;     // the world map after the intro, the cursor clear of every node
constexpr int32_t kCursorOnFirstArea = 2040;  // the cursor over the first area's node
constexpr int32_t kEnglishEnd = 2042;        // the run ends on the map, its music playing
constexpr int32_t kArrival = 2100;           // the first area's first room, just after arriving from the map
// On arrival a strike facing the exit's sign, then one facing away, and the room after them.
constexpr int32_t kStrikeLeft = 2110, kStrikeRight = 2164, kStrikeSteps = 14, kAfterStrikes = 2206;
constexpr int32_t kBeforeHit = 2606, kAfterHit = 2806;  // full health, and two less after a guard's hits
constexpr int32_t kOptionsMenu = 4886;  // the options menu from the map's game menu, at rest
constexpr int32_t kPouchOpen = 5295;    // the pouch open in the first area
constexpr int32_t kStrikeFrom = 3438, kStrikeTo = 3452;  // a standing strike to take the key
// German, on no input: the main menu at rest.
constexpr int32_t kGermanMenu = 1750;

constexpr int32_t kBackdrop = 935;  // the world map's land sprite

// Colours as the pictures hold them (0xRRGGBB).
constexpr uint32_t kHeading = 0x501032, kHeadingBacking = 0xEAC878;  // a menu's name on its plaque
constexpr uint32_t kGameTitle = 0xC5B15B, kTitleBanner = 0x3A2040;   // the game's title on its banner
constexpr uint32_t kHighlight = 0x2040B0, kNormal = 0x6C1A53, kCursor = 0xFFD040;  // the rows and the cursor
constexpr uint32_t kTunic = 0x40D050;  // the first character's tunic
constexpr uint32_t kBlade = assets::kBladeColour & 0xFFFFFF;
constexpr uint32_t kLitPlate = 0xF8D048;

bool Near(uint32_t a, uint32_t b, int32_t tolerance) {
    for (int32_t shift : {16, 8, 0})
        if (std::abs(static_cast<int32_t>(a >> shift & 0xFF) - static_cast<int32_t>(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}
int32_t Difference(uint32_t a, uint32_t b) {
    int32_t d = 0;
    for (int32_t shift : {16, 8, 0})
        d += std::abs(static_cast<int32_t>(a >> shift & 0xFF) - static_cast<int32_t>(b >> shift & 0xFF));
    return d;
}
using gametest::Light;

using Picture = gametest::SavedPicture;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run of the runner on the stand-in game, in a folder of its own (its save area under
// data/), with its standard output kept.
class RunnerRun {
public:
    RunnerRun(const fs::path& folder, testsupport::Variables environment, std::vector<std::string> arguments)
        : m_folder(folder), m_run(folder), m_environment(std::move(environment)), m_arguments(std::move(arguments)) {
        fs::create_directories(m_folder / "data");
    }
    // Writes a file in the game's save area before the run.
    void Save(const std::string& name, const std::string& text) {
        fs::create_directories(m_folder / "data" / "zanther_standin");
        std::ofstream(m_folder / "data" / "zanther_standin" / name, std::ios::binary) << text;
    }
    void Start() {
        std::vector<std::string> arguments = {"-game", ZANTHER_STANDIN_GAME};
        arguments.insert(arguments.end(), m_arguments.begin(), m_arguments.end());
        m_run.Start(arguments, {.environment = m_environment, .mergeOutput = true, .leakCheck = false});
    }
    void Wait() {
        const testsupport::RunResult r = m_run.Finish();
        m_status = r.exitCode;
        m_out = r.out;
    }
    int Status() const { return m_status; }
    const std::string& Output() const { return m_out; }

    // The window's picture of a step, as the runner saved it; a failure and an empty picture when
    // there is none.
    Picture Frame(int32_t step) const {
        return gametest::SavedFrame(m_folder / "data", step, m_folder.filename().string());
    }

private:
    fs::path m_folder;
    testsupport::ProgramRun m_run;
    testsupport::Variables m_environment;
    std::vector<std::string> m_arguments;
    int m_status = -1;
    std::string m_out;
};

std::string Steps(const std::vector<int32_t>& steps) {
    std::string list;
    for (int32_t s : steps) list += (list.empty() ? "" : ",") + std::to_string(s);
    return list;
}

class BinaryPlaythrough : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("zanther_binary_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_recording = m_folder / "first_area.rec";
        ASSERT_TRUE(gametest::Gunzip(std::string(ZANTHER_PLAYTHROUGH_DIR) + "/first_area.rec.gz", m_recording));
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder, m_recording;
};

// ---- The world map ------------------------------------------------------------------------------

struct MapPlace {
    std::string node;
    int32_t x = 0, y = 0;
    bool open = false;  // open from a new game on: its node stands in the map room
};

std::vector<MapPlace> MapPlaces(const assets::AssetTable& t) {
    const auto map = std::find_if(t.rooms.begin(), t.rooms.end(), [](const assets::RoomRow& r) { return r.name == "main_menu"; });
    std::vector<MapPlace> places;
    if (map == t.rooms.end()) return places;
    for (const assets::ObjectRow& o : t.objects) {
        if (o.name.rfind("obj_world_", 0) != 0) continue;
        for (const assets::SpriteRow& sp : t.sprites)
            if (sp.index == o.sprite) {
                MapPlace p{o.name, sp.bbox.left + (sp.bbox.right - sp.bbox.left + 1) / 2 - sp.originX,
                           sp.bbox.top + (sp.bbox.bottom - sp.bbox.top + 1) / 2 - sp.originY};
                for (const assets::RoomInstanceRow& i : map->instances) p.open |= i.object == o.name;
                places.push_back(p);
            }
    }
    return places;
}

// A picture of the map read in room pixels: the view's top-left corner and size (the window
// shows it scaled).
struct MapView {
    const Picture* picture = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool Shows(int32_t rx, int32_t ry) const { return rx >= x && ry >= y && rx < x + width && ry < y + height; }
    uint32_t At(int32_t rx, int32_t ry) const {
        return picture->At(static_cast<int32_t>((rx - x + 0.5) * picture->width / width),
                           static_cast<int32_t>((ry - y + 0.5) * picture->height / height));
    }
};

// Where the view stood: the place in the room where the map's land matches the picture best,
// sampled every 8 room pixels. `share` is the share of samples that matched there.
MapView FindView(const Picture& p, const assets::RoomRow& room, const std::vector<uint32_t>& land, double* share) {
    MapView v{&p, 0, 0, room.views.at(0).width, room.views.at(0).height};
    const int32_t roomWidth = room.width, roomHeight = room.height;
    int32_t best = -1, samples = 0;
    for (int32_t sy = 4; sy < v.height; sy += 8)
        for (int32_t sx = 4; sx < v.width; sx += 8) ++samples;
    for (int32_t cy = 0; cy + v.height <= roomHeight; ++cy)
        for (int32_t cx = 0; cx + v.width <= roomWidth; ++cx) {
            MapView c = v;
            c.x = cx, c.y = cy;
            int32_t matched = 0, missed = 0;
            for (int32_t sy = 4; sy < v.height && missed * 4 <= samples; sy += 8)
                for (int32_t sx = 4; sx < v.width && missed * 4 <= samples; sx += 8) {
                    const uint32_t want = land[static_cast<size_t>(cy + sy) * roomWidth + cx + sx] & 0xFFFFFF;
                    (Difference(c.At(cx + sx, cy + sy), want) <= 40 ? matched : missed)++;
                }
            if (matched > best) best = matched, v.x = cx, v.y = cy;
        }
    *share = samples ? static_cast<double>(best) / samples : 0;
    return v;
}

// ---- The menus ----------------------------------------------------------------------------------

using gametest::Patch;

// The largest patch of touching pixels of one colour.
Patch LargestPatch(const Picture& p, uint32_t colour) {
    return gametest::LargestPatchOf(p, [&](uint32_t c) { return Near(c, colour, 6); });
}

// Every patch of touching pixels of one colour at least `width` x `height` across.
std::vector<Patch> PatchesOf(const Picture& p, uint32_t colour, int32_t width, int32_t height) {
    std::vector<Patch> found;
    gametest::ForEachPatch(p, [&](uint32_t c) { return Near(c, colour, 6); }, [&](const Patch& patch) {
        if (patch.right - patch.left + 1 >= width && patch.bottom - patch.top + 1 >= height) found.push_back(patch);
    });
    return found;
}

int32_t CountNear(const Picture& p, uint32_t colour, int32_t tolerance, int32_t left = 0, int32_t top = 0,
                  int32_t right = 1 << 20, int32_t bottom = 1 << 20) {
    int32_t n = 0;
    for (int32_t y = std::max(top, 0); y <= std::min(bottom, p.height - 1); ++y)
        for (int32_t x = std::max(left, 0); x <= std::min(right, p.width - 1); ++x) n += Near(p.At(x, y), colour, tolerance);
    return n;
}

// A heading lies on its backing: the backing shows (its body's largest patch), the heading's
// letters show inside it, and hardly any of them stand beside it (a backing moved off its text
// leaves the letters on the panel; one drawn over them hides them).
void ExpectOnBacking(const Picture& p, uint32_t body, uint32_t ink, int32_t minimumInk, const std::string& what) {
    SCOPED_TRACE(what);
    const Patch b = LargestPatch(p, body);
    ASSERT_GE(b.count, 2000) << "no backing";
    const int32_t inside = CountNear(p, ink, 12, b.left + 2, b.top + 2, b.right - 2, b.bottom - 2);
    // The trim round the body, which may wear the letters' colour, is not beside it.
    const int32_t around = CountNear(p, ink, 12, b.left - 40, b.top - 30, b.right + 40, b.bottom + 30) -
                           CountNear(p, ink, 12, b.left - 14, b.top - 14, b.right + 14, b.bottom + 14);
    EXPECT_GE(inside, minimumInk) << "letters on the backing at " << b.left << "," << b.top << " to " << b.right << ","
                                  << b.bottom;
    EXPECT_LE(around * 10, inside) << around << " letter pixels beside the backing";
}

void ExpectMainMenuReadable(const Picture& p, const std::string& language) {
    ASSERT_GT(p.width, 0);
    ExpectOnBacking(p, kTitleBanner, kGameTitle, 300, language + ": the game's title");
    ExpectOnBacking(p, kHeadingBacking, kHeading, 150, language + ": the menu's name");
    // The rows under the heading: the first highlighted with the cursor at it, the others plain.
    EXPECT_GE(CountNear(p, kHighlight, 12), 250) << language << ": the first row";
    EXPECT_GE(CountNear(p, kNormal, 12), 700) << language << ": the other rows";
    EXPECT_GE(CountNear(p, kCursor, 12), 100) << language << ": the cursor";
}

// ---- The sound ----------------------------------------------------------------------------------

// The mix as the disk driver wrote it: 32-bit float stereo frames at 48 kHz, the device the
// runner asks for. The root mean square of frames [from, to).
double Loudness(const std::vector<float>& mix, size_t from, size_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t f = from; f < to && 2 * f + 1 < mix.size(); ++f, n += 2) sum += mix[2 * f] * mix[2 * f] + mix[2 * f + 1] * mix[2 * f + 1];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// ---- The tests ----------------------------------------------------------------------------------

// The title's main menu in English and German, the world map after the intro with its music, and
// the cursor over the first area.
TEST_F(BinaryPlaythrough, MenusReadTheMapShowsItsAreasAndIsHeardAfterTheIntro) {
    const fs::path mixFile = m_folder / "english" / "mix.raw";
    RunnerRun english(m_folder / "english",
                {{"ZANTHER_STEP_AUDIO", mixFile.string()},
                 {"ZANTHER_SAVE_FRAMES", Steps({kMainMenu, kMapAfterIntro, kCursorOnFirstArea})}},
                {"-playback", m_recording.string(), "-steps", std::to_string(kEnglishEnd)});
    RunnerRun german(m_folder / "german", {{"ZANTHER_SAVE_FRAMES", Steps({kGermanMenu})}},
               {"-steps", std::to_string(kGermanMenu + 2)});
    german.Save("language.ini", "[settings]\r\nlanguage=\"3.000000\"\r\n");
    english.Start();
    german.Start();
    english.Wait();
    german.Wait();
    ASSERT_EQ(english.Status(), 0) << english.Output();
    ASSERT_EQ(german.Status(), 0) << german.Output();

    // The headings on their backings, the rows and the cursor clear of them.
    ExpectMainMenuReadable(english.Frame(kMainMenu), "English");
    ExpectMainMenuReadable(german.Frame(kGermanMenu), "German");

    // The map: where the view stands, found from the map's land.
    const assets::AssetTable table = assets::BuildAssetTable();
    const auto map = std::find_if(table.rooms.begin(), table.rooms.end(), [](const assets::RoomRow& r) { return r.name == "main_menu"; });
    const auto land = std::find_if(table.sprites.begin(), table.sprites.end(), [](const assets::SpriteRow& s) { return s.index == kBackdrop; });
    ASSERT_TRUE(map != table.rooms.end() && land != table.sprites.end());
    const std::vector<uint32_t> landPixels = assets::SpriteFramePixels(*land, 0);
    ASSERT_EQ(landPixels.size(), static_cast<size_t>(map->width) * map->height);
    const Picture unlitPicture = english.Frame(kMapAfterIntro), litPicture = english.Frame(kCursorOnFirstArea);
    ASSERT_TRUE(unlitPicture.width > 0 && litPicture.width > 0);
    double share = 0;
    const MapView unlit = FindView(unlitPicture, *map, landPixels, &share);
    EXPECT_GE(share, 0.8) << "the map's land at " << unlit.x << "," << unlit.y;

    // Every area in the view is marked; the open ones are named beside their point, and so are
    // all but one of the others at most (the view's edge may cut a name); the open ones look
    // alike and unlike the others.
    const std::vector<MapPlace> places = MapPlaces(table);
    std::set<uint32_t> openLooks, sealedLooks;
    int32_t shown = 0, named = 0;
    for (const MapPlace& n : places) {
        if (!unlit.Shows(n.x - 20, n.y - 20) || !unlit.Shows(n.x + 20, n.y + 20)) continue;
        SCOPED_TRACE(n.node);
        ++shown;
        std::vector<uint32_t> around;
        for (int32_t a = 0; a < 24; ++a)
            around.push_back(unlit.At(n.x + static_cast<int32_t>(std::lround(16 * std::cos(a * M_PI / 12))),
                                      n.y + static_cast<int32_t>(std::lround(16 * std::sin(a * M_PI / 12)))));
        std::sort(around.begin(), around.end(), [](uint32_t a, uint32_t b) { return Light(a) < Light(b); });
        const uint32_t ground = around[around.size() / 2];
        int32_t marker = 0, standOut = 0;
        for (int32_t dy = -5; dy <= 5; ++dy)
            for (int32_t dx = -5; dx <= 5; ++dx)
                if (dx * dx + dy * dy <= 25) {
                    ++marker;
                    standOut += Difference(unlit.At(n.x + dx, n.y + dy), ground) > 60;
                }
        EXPECT_GE(standOut * 10, marker * 8) << "the marker on " << std::hex << ground;
        (n.open ? openLooks : sealedLooks).insert(unlit.At(n.x, n.y - 4));
        const std::string name = assets::WorldMapName(n.node);
        const assets::MapText text = assets::RenderMapText(name);
        ASSERT_GT(text.width, 0);
        const bool found = gametest::FindMapText(unlit, text, n.x, n.y, 40).first >= 0;
        named += found;
        if (n.open) {
            EXPECT_TRUE(found) << name << " is not written beside its point";
        }
    }
    EXPECT_GE(shown, 5) << "areas in the view at " << unlit.x << "," << unlit.y;
    EXPECT_GE(named, shown - 1) << "areas named";
    ASSERT_EQ(openLooks.size(), 1u);
    ASSERT_EQ(sealedLooks.size(), 1u);
    EXPECT_GT(Difference(*openLooks.begin(), *sealedLooks.begin()), 100);

    // The cursor over the first area lights its node: the name's plate turns gold (its shade
    // pulses).
    const MapView lit = FindView(litPicture, *map, landPixels, &share);
    EXPECT_GE(share, 0.8) << "the map's land at " << lit.x << "," << lit.y;
    const auto first = std::find_if(places.begin(), places.end(), [](const MapPlace& p) { return p.node == "obj_world_tuvo_belko"; });
    ASSERT_NE(first, places.end());
    ASSERT_TRUE(first->open);
    const assets::MapText text = assets::RenderMapText(assets::WorldMapName(first->node));
    int32_t gold = 0;
    for (int32_t y = first->y - 20; y <= first->y + 20; ++y)
        for (int32_t x = first->x - 30 - text.width; x <= first->x + 30 + text.width; ++x)
            if (unlit.Shows(x, y) && lit.Shows(x, y) && !(std::abs(x - first->x) <= 5 && std::abs(y - first->y) <= 5))
                gold += Difference(lit.At(x, y), kLitPlate) < 60 && Difference(unlit.At(x, y), kLitPlate) >= 60;
    EXPECT_GT(gold, text.width * 4) << "the name's plate lit";

    // The mix: the menu's music, and the map's after the intro as loud, up to the run's end.
    const std::vector<uint8_t> bytes = ReadBytes(mixFile);
    std::vector<float> mix(bytes.size() / sizeof(float));
    std::memcpy(mix.data(), bytes.data(), mix.size() * sizeof(float));
    const size_t frames = mix.size() / 2, second = 48000;
    ASSERT_GT(frames, 20 * second) << "the run was not heard";
    double loudest = 0;
    for (size_t from = 0; from + second <= frames; from += second / 10)
        loudest = std::max(loudest, Loudness(mix, from, from + second));
    EXPECT_GT(loudest, 0.02) << "nothing was heard";
    const double end = Loudness(mix, frames - second - second / 10, frames - second / 10);
    EXPECT_GE(end, loudest / 2) << "the map after the intro, against the loudest second";
}

// The intro is heard speaking: its voice (the only sound while it plays) speaks through each of
// its subtitles, so no stretch of it is silent for longer than the pauses where a subtitle has
// cleared (about four seconds), the last of them while its last picture holds, and most of it is
// heard. The mix follows the steps (the runner's step-driven sound device: the game at its 60
// steps a second), so the intro is looked at from two seconds after its start to a second past
// its end (the world map's music by then), half second by half second (quiet below 0.004).
TEST_F(BinaryPlaythrough, TheIntroIsHeardThroughItsLines) {
    constexpr int32_t kIntroFrom = 1878, kIntroSteps = 4033;  // the intro's start in the recording, its length
    const fs::path recording = m_folder / "intro.rec", mixFile = m_folder / "intro" / "mix.raw";
    ASSERT_TRUE(gametest::Gunzip(std::string(ZANTHER_PLAYTHROUGH_DIR) + "/intro.rec.gz", recording));
    RunnerRun run(m_folder / "intro", {{"ZANTHER_STEP_AUDIO", mixFile.string()}},
                  {"-playback", recording.string(), "-steps", std::to_string(kIntroFrom + kIntroSteps + 90)});
    run.Start();
    run.Wait();
    ASSERT_EQ(run.Status(), 0) << run.Output();
    const std::vector<uint8_t> bytes = ReadBytes(mixFile);
    std::vector<float> mix(bytes.size() / sizeof(float));
    std::memcpy(mix.data(), bytes.data(), mix.size() * sizeof(float));
    constexpr size_t kSecond = 48000, kHalf = kSecond / 2;
    const size_t from = static_cast<size_t>(kIntroFrom / 60.0 * kSecond) + 2 * kSecond;
    const size_t halves = static_cast<size_t>((kIntroSteps / 60.0 - 2 + 1) * 2);
    ASSERT_GE(mix.size() / 2, from + halves * kHalf) << "the intro was not heard to its end";
    int32_t silent = 0, longestSilence = 0, heard = 0;
    for (size_t k = 0; k < halves; ++k) {
        const bool quiet = Loudness(mix, from + k * kHalf, from + (k + 1) * kHalf) < 0.004;
        silent = quiet ? silent + 1 : 0;
        longestSilence = std::max(longestSilence, silent);
        heard += !quiet;
    }
    EXPECT_LE(longestSilence, 9) << "half seconds of silence in a row";
    EXPECT_GE(heard * 10, static_cast<int32_t>(halves) * 6) << heard << " of " << halves << " half seconds heard";
}

// A slot whose health is no number opens on the title as any slot does (not dead, on the continue
// screen), and the next save keeps the slot's map position.
TEST_F(BinaryPlaythrough, ADamagedSlotOpensOnTheTitleAndKeepsItsMapPosition) {
    constexpr int32_t kTitle = 300;
    RunnerRun run(m_folder / "damaged", {{"ZANTHER_SAVE_FRAMES", Steps({kTitle})}},
                  {"-steps", std::to_string(kTitle + 2)});
    run.Save("language.ini", "[settings]\r\nlanguage=\"0.000000\"\r\n");
    run.Save("savedata.ini",
             "[options]\r\nlast_sslot=\"1.000000\"\r\nintro_skip=\"1\"\r\n[game one]\r\nhealth_amt=\"abc\"\r\n"
             "cursor_spawn_x=\"124.000000\"\r\ncursor_spawn_y=\"92.000000\"\r\n");
    run.Start();
    run.Wait();
    ASSERT_EQ(run.Status(), 0) << run.Output();
    EXPECT_NE(run.Output().find("savedata.ini: [game one] \"health_amt\" holds \"abc\", not a number: read as 6\n"),
              std::string::npos)
        << run.Output();
    const Picture title = run.Frame(kTitle);
    ASSERT_GT(title.width, 0);
    EXPECT_GE(CountNear(title, kHighlight, 12), 250) << "the menu's first row";
    EXPECT_GE(CountNear(title, kCursor, 12), 100) << "the menu's cursor";
    const std::vector<uint8_t> saved = ReadBytes(m_folder / "damaged" / "data" / "zanther_standin" / "savedata.ini");
    const std::string file(saved.begin(), saved.end());
    EXPECT_NE(file.find("cursor_spawn_x=\"124.000000\""), std::string::npos) << file;
    EXPECT_NE(file.find("cursor_spawn_y=\"92.000000\""), std::string::npos) << file;
    EXPECT_NE(file.find("health_amt=\"6.000000\""), std::string::npos) << file;
}

// Menu text is set with the face's own spacing: in the title's main menu (English, the menus'
// sprite font, the window at twice the view's size), the game's title on its banner,
// "Untitled Adventure", has its letters where the face puts them: from the "A" to the "d" its
// ink moves on by the face's advance of "A" and its kerning for the pair.
TEST_F(BinaryPlaythrough, TheMenusTitleIsSetWithTheFacesSpacing) {
    constexpr int32_t kTitle = 300, kGlyphSize = 12;  // the glyph sprite's letters are 12 pixels high
    RunnerRun run(m_folder / "title", {{"ZANTHER_SAVE_FRAMES", Steps({kTitle})}},
                  {"-steps", std::to_string(kTitle + 2)});
    run.Save("language.ini", "[settings]\r\nlanguage=\"0.000000\"\r\n");
    run.Save("savedata.ini", "[options]\r\nfullscreen=\"0\"\r\nwindow_scale=\"2.000000\"\r\nintro_skip=\"1\"\r\n");
    run.Start();
    run.Wait();
    ASSERT_EQ(run.Status(), 0) << run.Output();
    const Picture title = run.Frame(kTitle);
    ASSERT_EQ(title.width, 768) << "the window at twice the view";
    const Patch banner = LargestPatch(title, kTitleBanner);
    ASSERT_GE(banner.count, 2000) << "the title's banner";
    // The columns of the banner with ink on them, run by run: one run a letter, each letter
    // followed by a clear column.
    std::vector<std::pair<int32_t, int32_t>> letters;
    for (int32_t x = banner.left + 2; x <= banner.right - 2; ++x) {
        bool ink = false;
        for (int32_t y = banner.top + 2; y <= banner.bottom - 2 && !ink; ++y) ink = Difference(title.At(x, y), kTitleBanner) > 20;
        if (!ink) continue;
        if (letters.empty() || letters.back().second != x - 1) letters.push_back({x, x});
        letters.back().second = x;
    }
    ASSERT_EQ(letters.size(), 17u) << "the letters of \"Untitled Adventure\"";
    gametest::Face face;
    ASSERT_TRUE(face.Open());
    const double scale = title.width / 384.0;
    const double measured = (letters[9].first - letters[8].first) / scale;
    const int32_t expected = face.Advance('A', kGlyphSize) + face.Kerning('A', 'd', kGlyphSize) +
                             face.InkLeft('d', kGlyphSize, 32) - face.InkLeft('A', kGlyphSize, 32);
    EXPECT_EQ(measured, expected) << "from the \"A\" to the \"d\"";
}

// The HUD's hearts in a picture: the filled and the empty ones' pixels in the top-left corner.
struct Hearts {
    int32_t filled = 0, empty = 0;
};
Hearts HeartsShown(const Picture& p) {
    Hearts h;
    for (int32_t y = 0; y < p.height / 4; ++y)
        for (int32_t x = 0; x < p.width / 3; ++x) {
            h.filled += Near(p.At(x, y), assets::hud::kFilled & 0xFFFFFF, 8);
            h.empty += Near(p.At(x, y), assets::hud::kEmpty & 0xFFFFFF, 8);
        }
    return h;
}

// A panel's inside as a picture shows it: the largest patch of the colour in the middle of the
// panel's sprite (its rows and pictures are holes in it), found near that colour.
Patch PanelInside(const Picture& p, const assets::AssetTable& t, const char* sprite) {
    const auto row = std::find_if(t.sprites.begin(), t.sprites.end(), [&](const assets::SpriteRow& r) { return r.name == sprite; });
    if (row == t.sprites.end()) return {};
    const std::vector<uint32_t> pixels = assets::SpriteFramePixels(*row, 0);
    return LargestPatch(p, pixels[static_cast<size_t>(row->height / 2) * row->width + 6] & 0xFFFFFF);
}

// Every slot of the pouch in a picture lies inside the panel's leather with a margin all round: the
// sunken frames round the pictures' places (those of empty slots solid, the others rings), each at
// least `margin` room pixels inside the leather's edges. The picture's scale is the panel's own.
void ExpectSlotsInsideThePouch(const Picture& p, const assets::AssetTable& t, int32_t margin, const std::string& what) {
    SCOPED_TRACE(what);
    const Patch leather = PanelInside(p, t, "spr_pouch_panel");
    ASSERT_GT(leather.count, 0) << "no pouch";
    const double sx = (leather.right - leather.left + 1.0) / (assets::pouch::kPanelWidth - 4);
    const double sy = (leather.bottom - leather.top + 1.0) / (assets::pouch::kPanelHeight - 4);
    const int32_t side = assets::pouch::kPicture - 2;
    const std::vector<Patch> wells = PatchesOf(p, assets::pouch::kWell & 0xFFFFFF, static_cast<int32_t>(side * sx),
                                               static_cast<int32_t>(side * sy));
    EXPECT_GE(wells.size(), 10u) << "the slots' frames";
    for (const Patch& w : wells) {
        const double left = (w.left - leather.left) / sx, right = (leather.right - w.right) / sx;
        const double top = (w.top - leather.top) / sy, bottom = (leather.bottom - w.bottom) / sy;
        EXPECT_GE(std::min({left, right, top, bottom}), margin)
            << "the slot at " << w.left << "," << w.top << ": " << left << " from the leather's left, " << right
            << " from its right, " << top << " from its top, " << bottom << " from its foot";
    }
}

// The player's body (the tunic's columns) and how far the blade reaches out from the body's middle,
// in room pixels: below 0 to the left, above 0 to the right; 0 without a blade.
struct Stance {
    bool seen = false;
    int32_t left = 0, right = 0;
    double middle = 0, reach = 0;
};
Stance StanceIn(const Picture& p, double scale) {
    Stance st;
    int32_t left = 1 << 20, right = -1;
    std::vector<int32_t> blade;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            if (Near(c, kTunic, 8)) left = std::min(left, x), right = std::max(right, x);
            else if (Near(c, kBlade, 8)) blade.push_back(x);
        }
    if (right < left) return st;
    st = {true, left, right, (left + right) / 2.0, 0};
    for (int32_t x : blade)
        if (std::abs(x - st.middle) / scale > std::abs(st.reach)) st.reach = (x - st.middle) / scale;
    return st;
}

// On arrival in the first area the way back to the map is in view: a sign beside the player
// that reads (dark letters on its pale board), out of a swing's reach: a strike facing it and one
// facing away (the blade seen out on each side) leave the player in the room with the sign. The
// HUD's hearts go from full to two halves fewer when a guard hits. A strike shows the blade well
// ahead of the body, where a standing player's sword hangs at its side. Later the options menu
// holds its rows inside its panel, and the pouch covers the room, rings the chosen slot's picture
// and holds every slot inside its margin.
TEST_F(BinaryPlaythrough, TheFirstAreaShowsItsExitSignTheHealthLostTheBladeAndThePanels) {
    std::vector<int32_t> steps{kArrival, kAfterStrikes, kBeforeHit, kAfterHit, kOptionsMenu, kPouchOpen};
    for (int32_t s = kStrikeFrom; s <= kStrikeTo; ++s) steps.push_back(s);
    for (int32_t s = 0; s < kStrikeSteps; ++s) steps.push_back(kStrikeLeft + s), steps.push_back(kStrikeRight + s);
    RunnerRun run(m_folder / "strike", {{"ZANTHER_SAVE_FRAMES", Steps(steps)}},
            {"-playback", m_recording.string(), "-steps", std::to_string(kPouchOpen + 2)});
    // The same play with the wide view kept in the options: the pouch at the other aspect.
    RunnerRun wide(m_folder / "wide", {{"ZANTHER_SAVE_FRAMES", Steps({kPouchOpen})}},
                   {"-playback", m_recording.string(), "-steps", std::to_string(kPouchOpen + 2)});
    wide.Save("savedata.ini", "[options]\r\nwide=\"1\"\r\n");
    run.Start();
    wide.Start();
    run.Wait();
    wide.Wait();
    ASSERT_EQ(run.Status(), 0) << run.Output();
    ASSERT_EQ(wide.Status(), 0) << wide.Output();
    // The room's view fills the window across.
    const assets::AssetTable table = assets::BuildAssetTable();
    const auto room = std::find_if(table.rooms.begin(), table.rooms.end(), [](const assets::RoomRow& r) { return r.name == "tuvo_belko_map2"; });
    ASSERT_TRUE(room != table.rooms.end() && !room->views.empty());

    const Picture arrival = run.Frame(kArrival);
    ASSERT_GT(arrival.width, 0);
    const double scale = static_cast<double>(arrival.width) / room->views[0].width;
    const Patch board = LargestPatch(arrival, assets::exitsign::kBoard & 0xFFFFFF);
    EXPECT_GE(board.count, 1500 * scale * scale) << "the sign's board";
    const int32_t letters = CountNear(arrival, assets::exitsign::kLetters & 0xFFFFFF, 12, board.left, board.top,
                                      board.right, board.bottom);
    EXPECT_GE(letters, 100 * scale * scale) << "letters on the board at " << board.left << "," << board.top;
    const Stance landed = StanceIn(arrival, scale);
    ASSERT_TRUE(landed.seen) << "no player on arrival";
    // The board's near edge, from the body's middle: past a swing's 24 pixels and a step or two,
    // and near enough to be seen beside the player.
    const double gap = (landed.middle > board.right ? landed.middle - board.right : board.left - landed.middle) / scale;
    EXPECT_GE(gap, 36) << "the sign within a swing of the player";
    EXPECT_LE(gap, 60) << "the sign beside the player";
    // A strike each way, the blade seen out on that side, and the room with its sign after them.
    double leftmost = 0, rightmost = 0;
    for (int32_t s = 0; s < kStrikeSteps; ++s) {
        leftmost = std::min(leftmost, StanceIn(run.Frame(kStrikeLeft + s), scale).reach);
        rightmost = std::max(rightmost, StanceIn(run.Frame(kStrikeRight + s), scale).reach);
    }
    EXPECT_LE(leftmost, -12) << "a strike facing the sign";
    EXPECT_GE(rightmost, 12) << "a strike facing away";
    const Picture after = run.Frame(kAfterStrikes);
    EXPECT_TRUE(StanceIn(after, scale).seen) << "the player after the strikes";
    EXPECT_GE(LargestPatch(after, assets::exitsign::kBoard & 0xFFFFFF).count, 1500 * scale * scale)
        << "the sign after the strikes";

    // Health 6 of 6, then 4 of 6: the filled share of the three hearts' area.
    const Hearts full = HeartsShown(run.Frame(kBeforeHit)), hurt = HeartsShown(run.Frame(kAfterHit));
    ASSERT_GE(full.filled, 150 * scale * scale) << "no hearts";
    EXPECT_LE(full.empty, full.filled / 20) << "empty hearts at full health";
    const double share = static_cast<double>(hurt.filled) / (hurt.filled + hurt.empty);
    EXPECT_NEAR(share, 4.0 / 6.0, 0.08) << hurt.filled << " filled, " << hurt.empty << " empty";
    // The options menu: every pixel of its rows' letters (plain and highlighted) inside its panel,
    // clear of the panel's border.
    const Picture options = run.Frame(kOptionsMenu);
    ASSERT_GT(options.width, 0);
    const Patch menu = PanelInside(options, table, "spr_menu_panel");
    ASSERT_GE(menu.count, 20000 * scale * scale) << "the menu's panel";
    int32_t rowInk = 0, astray = 0;
    for (int32_t y = 0; y < options.height; ++y)
        for (int32_t x = 0; x < options.width; ++x) {
            const uint32_t c = options.At(x, y);
            if (!Near(c, kNormal, 12) && !Near(c, kHighlight, 12)) continue;
            ++rowInk;
            astray += x < menu.left || x > menu.right || y < menu.top || y > menu.bottom;
        }
    EXPECT_GE(rowInk, 1000) << "the options' rows";
    EXPECT_EQ(astray, 0) << "letters outside the panel " << menu.left << "," << menu.top << " to " << menu.right << ","
                         << menu.bottom;

    // The pouch: no pixel of the room shows inside it, and its cursor's ring is as large as the
    // frame of the picture it stands on.
    const Picture pouch = run.Frame(kPouchOpen);
    ASSERT_GT(pouch.width, 0);
    const Patch leather = PanelInside(pouch, table, "spr_pouch_panel");
    EXPECT_NEAR(leather.right - leather.left + 1, assets::pouch::kPanelWidth * scale, 6 * scale) << "the pouch's panel";
    // The room clears to its colour, which the table gives blue first.
    const uint32_t ground = (room->colour & 0xFF) << 16 | (room->colour & 0xFF00) | (room->colour >> 16 & 0xFF);
    EXPECT_EQ(CountNear(pouch, ground, 4, leather.left, leather.top, leather.right, leather.bottom), 0)
        << "the room through the pouch";
    const Patch ring = LargestPatch(pouch, kCursor);
    EXPECT_NEAR(ring.right - ring.left + 1, (assets::pouch::kPicture + 2 * assets::pouch::kCursorRing) * scale, 2 * scale);
    const double scaleDown = static_cast<double>(pouch.height) / room->views[0].height;  // the window need not keep the view's shape
    EXPECT_NEAR(ring.bottom - ring.top + 1, (assets::pouch::kPicture + 2 * assets::pouch::kCursorRing) * scaleDown,
                2 * scaleDown);
    ExpectSlotsInsideThePouch(pouch, table, 6, "the original aspect");
    ExpectSlotsInsideThePouch(wide.Frame(kPouchOpen), table, 6, "the wide aspect");

    // How far the blade reaches from the middle of the body, in room pixels, frame by frame.
    double farthest = 0, nearest = 1e9;
    for (int32_t s = kStrikeFrom; s <= kStrikeTo; ++s) {
        const Picture p = run.Frame(s);
        ASSERT_GT(p.width, 0);
        const Stance st = StanceIn(p, static_cast<double>(p.width) / room->views[0].width);
        ASSERT_TRUE(st.seen) << "no player in step " << s;
        farthest = std::max(farthest, std::abs(st.reach));
        nearest = std::min(nearest, std::abs(st.reach));
    }
    EXPECT_GE(farthest, 12) << "the blade reaches out ahead in a strike";
    EXPECT_LE(nearest, 7) << "standing, the sword hangs at the side";
}

}  // namespace
}  // namespace binaryplaytest
