// The stand-in player as the runner draws it: a strike shows the blade inside the sword's hit box
// on the side the player faces, and standing, striking, crouching and being hurt each look
// different.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game/player.h"
#include "game_assets.h"
#include "runtime/zsc.h"
#include "tools/assets/player_art.h"

namespace {

using gametest::GameSetup;
using gametest::PlayScene;
using zsc::real;

constexpr int32_t kKeyDown = 40, kKeyStrike = 88;
constexpr const char* kRoom = "rm_room_6";
constexpr double kFloorY = 200;
constexpr uint32_t kBlade = assets::kBladeColour & 0xFFFFFF;

// A room with a floor along y = 200.
GameSetup Floor() {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = false;
    for (int32_t x = 0; x < 384; x += 16) setup.rooms[kRoom].push_back({x, static_cast<int32_t>(kFloorY), "obj_solid"});
    return setup;
}

// The room's pixels as the window shows them (the view scaled to the window).
struct RoomPicture {
    gametest::Frame frame;
    gametest::Camera camera;
    uint32_t At(double x, double y) const {
        const double sx = frame.width / camera.width, sy = frame.height / camera.height;
        return frame.At(static_cast<int32_t>((x - camera.x + 0.5) * sx), static_cast<int32_t>((y - camera.y + 0.5) * sy)) &
               0xFFFFFF;
    }
};

RoomPicture Picture(PlayScene& s) { return {s.h.CaptureFrame(), s.h.ViewCamera()}; }

struct Box {
    double left, top, right, bottom;
    bool Holds(double x, double y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

Box BoxOf(PlayScene& s, int32_t id) {
    return {s.Num(id, "bbox_left"), s.Num(id, "bbox_top"), s.Num(id, "bbox_right"), s.Num(id, "bbox_bottom")};
}

TEST(PlayerLooks, AStrikeShowsTheBladeWhereItsHitBoxLies) {
    for (const double facing : {1.0, -1.0}) {
        SCOPED_TRACE(facing);
        PlayScene s(Floor());
        const int32_t p = s.Standing();
        s.SetGlobal("flipped", RValue(facing));
        s.h.Step(2);
        const double px = s.Num(p, "x"), py = s.Num(p, "y");
        // Blade pixels well ahead of the body (which spans 7 pixels each way from the player's x).
        const auto ahead = [&](const RoomPicture& pic) {
            int32_t n = 0;
            for (double y = py - 40; y < py; ++y)
                for (double d = 8; d < 40; ++d) n += pic.At(px + facing * d, y) == kBlade;
            return n;
        };
        EXPECT_EQ(ahead(Picture(s)), 0) << "standing, the sword hangs at the side";

        s.Tap(kKeyStrike);
        ASSERT_EQ(s.Num(p, "sprite_index"), game::kPlayerLooks[0].swing);
        const std::vector<int32_t> boxes = s.All("obj_player_attack");
        ASSERT_FALSE(boxes.empty());
        const Box hit = BoxOf(s, boxes.back());
        // The hit box lies ahead of the player, at the height of its body.
        EXPECT_NEAR(facing > 0 ? hit.left : hit.right, px, 1);
        const RoomPicture strike = Picture(s);
        EXPECT_GE(ahead(strike), 4) << "the blade reaches out ahead";
        // Every blade pixel on screen is inside the hit box: the picture shows where the strike lands.
        int32_t inside = 0, outside = 0;
        for (double y = py - 48; y < py + 8; ++y)
            for (double x = px - 48; x < px + 48; ++x)
                if (strike.At(x, y) == kBlade) ++(hit.Holds(x, y) ? inside : outside);
        EXPECT_GE(inside, 4);
        EXPECT_EQ(outside, 0);
        // The blade reaches past the middle of the box.
        double reach = 0;
        for (double y = hit.top; y <= hit.bottom; ++y)
            for (double x = hit.left; x <= hit.right; ++x)
                if (strike.At(x, y) == kBlade) reach = std::max(reach, std::abs(x - px));
        EXPECT_GE(reach, (hit.right - hit.left) / 2);
    }
}

// The body's own pixels (the 14 x 32 frame over the player's feet) in four states.
TEST(PlayerLooks, StandingStrikingCrouchingAndHurtLookDifferent) {
    PlayScene s(Floor());
    const int32_t p = s.Standing();
    s.SetGlobal("flipped", RValue(1.0));
    s.h.Step(2);
    const auto body = [&] {
        const RoomPicture pic = Picture(s);
        const double px = s.Num(p, "x"), py = s.Num(p, "y");
        std::vector<uint32_t> out;
        for (double y = py - 32; y < py; ++y)
            for (double x = px - 7; x < px + 7; ++x) out.push_back(pic.At(x, y));
        return std::pair{static_cast<int32_t>(s.Num(p, "sprite_index")), out};
    };
    const game::PlayerLooks& looks = game::kPlayerLooks[0];
    std::map<std::string, std::pair<int32_t, std::vector<uint32_t>>> seen;
    seen["stand"] = body();
    s.Tap(kKeyStrike);
    seen["strike"] = body();
    s.h.Step(12);  // the swing is over
    s.h.Hold(kKeyDown);
    s.h.Step();
    seen["crouch"] = body();
    s.h.Release(kKeyDown);
    s.h.Step();
    s.Set(p, "crouch", RValue(false));
    s.SetGlobal("hurtClock", RValue(6.0));
    s.h.Step();
    seen["hurt"] = body();
    const std::map<std::string, int32_t> sprites = {
        {"stand", looks.standing}, {"strike", looks.swing}, {"crouch", looks.crouching}, {"hurt", looks.hurt}};
    for (const auto& [state, sprite] : sprites) EXPECT_EQ(seen[state].first, sprite) << state;
    for (auto a = seen.begin(); a != seen.end(); ++a)
        for (auto b = std::next(a); b != seen.end(); ++b) {
            int32_t differ = 0;
            for (size_t i = 0; i < a->second.second.size(); ++i) differ += a->second.second[i] != b->second.second[i];
            EXPECT_GE(differ, 40) << a->first << " and " << b->first << " look alike";
        }
}

}  // namespace
