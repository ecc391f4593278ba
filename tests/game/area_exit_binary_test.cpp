// An area is left only by the player's strike on its exit's sign, seen from the built runner: the
// checked-in last-palace recording loads its save (twelve health, the strongest sword, so that
// the rooms' fights are won) to the world map, and from there keys this test writes frame by
// frame take the player into the first room of each area open from a new game. In each the
// player stays ten seconds where it came in, turning and striking both ways; walks to the room's
// left end and strikes both ways there, then to its right end and does the same (the room's own
// fight met on the way, the player striking ahead as it walks, never within a swing of the sign);
// each time the window still shows the area. Then it walks to the sign and strikes it, and the
// window shows the world map. The checks read only the runner's own pictures of chosen steps
// (game/binary_frames.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/binary_frames.h"
#include "game/game_harness.h"
#include "support/runner_process.h"
#include "tools/assets/asset_table.h"
#include "tools/assets/player_art.h"
#include "tools/assets/ui_art.h"

namespace areaexitbinarytest {
namespace {

namespace fs = std::filesystem;

// The recording's world map at rest after the slot is loaded: the cursor on the slot's point.
constexpr int32_t kMapAtRest = 340;
constexpr int32_t kSavedCursorX = 289, kSavedCursorY = 65;
// The cursor's speed on the map (pixels a step across and down) and the player's running speed.
constexpr int32_t kCursorAcross = 2, kCursorDown = 3, kRun = 2;
// Key codes the game reads.
constexpr int32_t vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40, vkZ = 90, vkX = 88;
// One frame of a -playback recording: the keyboard's held, released and pressed keys by code.
constexpr size_t kFrameBytes = 5146, kHeld = 4112, kReleased = 4368, kPressed = 4624;

// The share of the picture in a colour (0xRRGGBB).
double Share(const gametest::SavedPicture& p, uint32_t colour) {
    int64_t n = 0;
    for (int32_t y = 0; y < p.height; y += 2)
        for (int32_t x = 0; x < p.width; x += 2) n += gametest::NearColour(p.At(x, y), colour, 6);
    return p.width && p.height ? static_cast<double>(n) / ((p.width / 2) * (p.height / 2)) : 0;
}

// A room's clear colour as the window shows it (the table keeps 0xBBGGRR).
uint32_t Shown(uint32_t bgr) { return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF); }

// The keys of the frames written after the recording.
class Keys {
public:
    void Wait(int32_t steps) { m_frames.resize(m_frames.size() + static_cast<size_t>(steps) * kFrameBytes, 0); }
    // The key held for `steps` frames: pressed in the first, released in the frame after the last.
    void Hold(int32_t key, int32_t steps) {
        const size_t first = m_frames.size() / kFrameBytes;
        Wait(steps + 1);
        for (int32_t s = 0; s < steps; ++s) m_frames[(first + s) * kFrameBytes + kHeld + key] = 1;
        m_frames[first * kFrameBytes + kPressed + key] = 1;
        m_frames[(first + steps) * kFrameBytes + kReleased + key] = 1;
    }
    // A strike, and the swing's end.
    void Strike() {
        Hold(vkX, 1);
        Wait(20);
    }
    int32_t Steps() const { return static_cast<int32_t>(m_frames.size() / kFrameBytes); }
    const std::vector<char>& Bytes() const { return m_frames; }

private:
    std::vector<char> m_frames;
};

// An area open from a new game: its node's point on the map, its first room with where the map
// puts the player there, and its exit's sign.
struct Area {
    std::string node;
    int32_t mapX = 0, mapY = 0;
    int32_t room = -1, width = 0, arrivalX = 0;
    uint32_t colour = 0;
    std::vector<int32_t> signs{};  // each exit's left edge, the one nearest the arrival first
};

// The areas open from a new game on (their nodes stand in the map room), in the table's order.
std::vector<Area> OpenAreas(const assets::AssetTable& t) {
    std::vector<Area> areas;
    const auto map = std::find_if(t.rooms.begin(), t.rooms.end(), [](const assets::RoomRow& r) { return r.name == "main_menu"; });
    if (map == t.rooms.end()) return areas;
    for (const assets::ObjectRow& o : t.objects) {
        if (o.name.rfind("obj_world_", 0) != 0) continue;
        if (std::none_of(map->instances.begin(), map->instances.end(),
                         [&](const assets::RoomInstanceRow& i) { return i.object == o.name; }))
            continue;
        Area a{o.name};
        for (const assets::SpriteRow& sp : t.sprites)
            if (sp.index == o.sprite) {
                a.mapX = sp.bbox.left + (sp.bbox.right - sp.bbox.left + 1) / 2 - sp.originX;
                a.mapY = sp.bbox.top + (sp.bbox.bottom - sp.bbox.top + 1) / 2 - sp.originY;
            }
        for (const assets::SpawnRow& s : t.spawns)
            if (s.object == o.name) a.room = s.room, a.arrivalX = s.x;
        if (a.room < 0) continue;
        const assets::RoomRow& room = t.rooms.at(static_cast<size_t>(a.room));
        a.width = room.width;
        a.colour = Shown(room.colour);
        for (const assets::RoomInstanceRow& e : room.instances)
            if (e.object.rfind("obj_tt_", 0) == 0) a.signs.push_back(e.x);
        areas.push_back(a);
    }
    return areas;
}

bool NearASign(const Area& a, int32_t x, int32_t margin) {
    for (int32_t left : a.signs)
        if (x + margin >= left && x - margin <= left + assets::exitsign::kWidth) return true;
    return false;
}

// The player's way along the floor from `from` to `to` (its estimated x), striking ahead every
// 48 pixels where a swing cannot reach the sign, so that the room's fight is met and won.
int32_t Walk(Keys& keys, int32_t from, int32_t to, const Area& a) {
    const int32_t key = to < from ? vkLeft : vkRight, way = to < from ? -1 : 1;
    const int32_t reach = assets::kSwordReach + 48;
    int32_t x = from;
    while ((to - x) * way > 0) {
        const int32_t leg = std::min(48, (to - x) * way);
        keys.Hold(key, leg / kRun);
        x += way * leg;
        if (!NearASign(a, x, reach)) keys.Strike();
    }
    return x;
}

class AreaExitBinary : public testsupport::RunnerProcessTest {
protected:
    AreaExitBinary() : RunnerProcessTest("zanther_area_exit_") {}

    gametest::SavedPicture Frame(int32_t step) { return gametest::SavedFrame(folder / "data", step, "area_exit"); }
};

TEST_F(AreaExitBinary, AnAreaIsLeftOnlyByTheStrikeOnItsSign) {
    const assets::AssetTable table = assets::BuildAssetTable();
    const std::vector<Area> areas = OpenAreas(table);
    ASSERT_EQ(areas.size(), 3u) << "the areas open from a new game";

    // The save the recording loads, every area open, and the language it was made in.
    fs::create_directories(folder / "data" / "zanther_standin");
    fs::copy_file(std::string(ZANTHER_PLAYTHROUGH_DIR) + "/last_boss_save.ini",
                  folder / "data" / "zanther_standin" / "savedata.ini");
    std::ofstream(folder / "data" / "zanther_standin" / "language.ini", std::ios::binary)
        << "[settings]\r\nlanguage=\"0.000000\"\r\n";
    const fs::path recording = folder / "last_boss.rec", keysFile = folder / "keys.rec";
    ASSERT_TRUE(gametest::Gunzip(std::string(ZANTHER_PLAYTHROUGH_DIR) + "/last_boss.rec.gz", recording.string()));
    std::vector<char> bytes;
    {
        std::ifstream in(recording, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(bytes.size(), kMapAtRest * kFrameBytes);
    bytes.resize(kMapAtRest * kFrameBytes);

    // What is looked at in each area: on arrival, after the ten seconds, at each end, and after
    // the strike on the sign (the map by then).
    struct Look {
        size_t area;
        std::string what;
        int32_t step;
        bool inArea;
    };
    std::vector<Look> looks;
    Keys keys;
    int32_t cursorX = kSavedCursorX, cursorY = kSavedCursorY;
    const auto at = [&] { return kMapAtRest + keys.Steps(); };
    for (size_t k = 0; k < areas.size(); ++k) {
        const Area& a = areas[k];
        ASSERT_FALSE(a.signs.empty()) << a.node << ": no exit in its first room";
        // To the node and into the area.
        const int32_t across = a.mapX - cursorX, down = a.mapY - cursorY;
        if (across) keys.Hold(across > 0 ? vkRight : vkLeft, std::abs(across) / kCursorAcross);
        if (down) keys.Hold(down > 0 ? vkDown : vkUp, std::abs(down) / kCursorDown);
        keys.Wait(4);
        keys.Hold(vkZ, 1);
        keys.Wait(150);
        looks.push_back({k, "on arrival", at(), true});
        // Ten seconds on the spot, turning and striking each way (the sign is out of a swing's
        // reach from where the player comes in), so that the room's first fight is met there.
        for (int32_t until = keys.Steps() + 600; keys.Steps() < until;) {
            for (int32_t key : {vkLeft, vkRight}) {
                keys.Hold(key, 1);
                keys.Strike();
                keys.Wait(4);
            }
        }
        looks.push_back({k, "after ten seconds on the spot", at(), true});
        // The left end, a strike each way there; the right end, the same.
        int32_t x = Walk(keys, a.arrivalX, 0, a);
        keys.Hold(vkLeft, 20);
        x = 8;
        keys.Strike();
        keys.Hold(vkRight, 1);
        keys.Strike();
        keys.Wait(30);
        looks.push_back({k, "at the left end", at(), true});
        x = Walk(keys, x, a.width, a);
        keys.Hold(vkRight, 20);
        x = a.width - 8;
        keys.Strike();
        keys.Hold(vkLeft, 1);
        keys.Strike();
        keys.Wait(30);
        looks.push_back({k, "at the right end", at(), true});
        // Back to the sign's middle, and a strike on it.
        const int32_t middle = a.signs.front() + assets::exitsign::kWidth / 2;
        x = Walk(keys, x, middle, a);
        keys.Strike();
        keys.Wait(150);
        looks.push_back({k, "after the strike on the sign", at(), false});
        cursorX = a.mapX, cursorY = a.mapY;
    }
    const std::vector<char>& mine = keys.Bytes();
    bytes.insert(bytes.end(), mine.begin(), mine.end());
    std::ofstream(keysFile, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::string steps;
    for (const Look& l : looks) steps += (steps.empty() ? "" : ",") + std::to_string(l.step);
    const int32_t last = looks.back().step;
    const testsupport::RunResult r =
        Run({"-game", ZANTHER_STANDIN_GAME, "-playback", keysFile.string(), "-steps", std::to_string(last + 2)},
            {.environment = {{"ZANTHER_SAVE_FRAMES", steps}}, .mergeOutput = true, .leakCheck = false});
    ASSERT_EQ(r.exitCode, 0) << r.out;

    for (const Look& l : looks) {
        const Area& a = areas[l.area];
        SCOPED_TRACE(a.node + " " + l.what + " (step " + std::to_string(l.step) + ")");
        const gametest::SavedPicture p = Frame(l.step);
        if (p.rgba.empty()) continue;
        // The area's clear colour fills most of a picture of its room; the world map shows none.
        const double share = Share(p, a.colour);
        if (l.inArea)
            EXPECT_GE(share, 0.3) << "the area's room is not shown";
        else {
            EXPECT_LE(share, 0.01) << "the area's room is still shown";
            EXPECT_LE(Share(p, 0x000000), 0.5) << "the window is still dark";
        }
    }
}

}  // namespace
}  // namespace areaexitbinarytest
