// The credits' pictures in the window, in the runner's own frames, at the original, wide and
// 4:3 aspects: the first page as the credits open, the last page where its scroll stops and the
// closing notice in each of its languages each cover the whole window, and their gold lines stand
// inside it, about its middle. Set ZANTHER_BINARY_FRAMES to a folder to keep the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace creditspicturetest {
namespace {

using gametest::GameSetup;
using gametest::PlayScene;
using zsc::str;

enum class Aspect { Original, Wide, FourThree };

GameSetup CreditsRoom(Aspect aspect) {
    GameSetup setup;
    setup.startRoom = "rm_credits";
    setup.rooms["rm_credits"] = {};
    setup.audio = false;
    setup.globals = {{"lang", RValue(0.0)},
                     {"widescreen", str(aspect == Aspect::Wide ? "1" : "0")},
                     {"camera_changed", RValue(aspect == Aspect::FourThree)}};
    return setup;
}

bool Dark(uint32_t argb) { return (argb >> 16 & 0xFF) < 10 && (argb >> 8 & 0xFF) < 10 && (argb & 0xFF) < 10; }
// The headings' gold (0xF0D060), within what the window's scaling blends.
bool Gold(uint32_t argb) {
    const int32_t r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    return r > 0xD0 && g > 0xB0 && g < 0xE8 && b > 0x30 && b < 0x90;
}

TEST(CreditsPicture, EveryPageAndNoticeCoversTheWindowWithItsLinesInside) {
    struct Shown {
        const char* name;
        int32_t object;
        double y, lang;
    };
    // The last page stops 4176 steps of 1.3 pixels up from its place.
    const Shown shown[] = {{"first page", asset::cs_credits_0, 0, 0},
                           {"last page at rest", asset::cs_credits_3, 4460 - 4176 * 1.3, 0},
                           {"English notice", asset::cs_credits_4, 0, 0},
                           {"French notice", asset::cs_credits_4, 0, 2},
                           {"German notice", asset::cs_credits_4, 0, 3},
                           {"Dutch notice", asset::cs_credits_4, 0, 4}};
    for (const auto& [aspect, aspectName] :
         {std::pair{Aspect::Original, "original"}, {Aspect::Wide, "wide"}, {Aspect::FourThree, "4_3"}}) {
        PlayScene s(CreditsRoom(aspect));
        for (const Shown& c : shown) {
            SCOPED_TRACE(std::string(c.name) + ", " + aspectName);
            s.SetGlobal("lang", RValue(c.lang));
            const int32_t id = s.Make(c.object, 0, c.y, 100);
            s.h.Step();
            const gametest::Frame f = s.h.CaptureFrame();
            ASSERT_GT(f.width, 0);
            if (const char* keep = std::getenv("ZANTHER_BINARY_FRAMES")) {
                std::string name = std::string("credits_") + aspectName + "_" + c.name + ".png";
                std::replace(name.begin(), name.end(), ' ', '_');
                s.h.CallBuiltin("screen_save", {str(name.c_str())});
                std::error_code ignored;
                std::filesystem::copy_file(s.h.SaveArea() + "/" + name, std::string(keep) + "/" + name,
                                           std::filesystem::copy_options::overwrite_existing, ignored);
            }
            // Covered: the picture's sky down both edges and across the top and foot, and no
            // more than a sliver of any row dark (the crown's outline).
            int32_t darkEdges = 0, worstRow = 0;
            for (int32_t y = 0; y < f.height; ++y) {
                darkEdges += Dark(f.At(0, y)) + Dark(f.At(f.width - 1, y));
                int32_t dark = 0;
                for (int32_t x = 0; x < f.width; ++x) dark += Dark(f.At(x, y));
                worstRow = std::max(worstRow, dark);
            }
            for (int32_t x = 0; x < f.width; ++x) darkEdges += Dark(f.At(x, 0)) + Dark(f.At(x, f.height - 1));
            EXPECT_EQ(darkEdges, 0) << "the window's edge shows past the picture";
            EXPECT_LE(worstRow, f.width / 50) << "a row of the window shows past the picture";
            // The gold lines: inside the window, clear of its edges, about its middle.
            int32_t left = f.width, right = -1, top = f.height, bottom = -1, gold = 0;
            for (int32_t y = 0; y < f.height; ++y)
                for (int32_t x = 0; x < f.width; ++x)
                    if (Gold(f.At(x, y))) {
                        ++gold;
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            ASSERT_GE(gold, 200) << "no gold line in view";
            EXPECT_GE(left, f.width / 20);
            EXPECT_LE(right, f.width - f.width / 20);
            EXPECT_GE(top, f.height / 40);
            EXPECT_LE(bottom, f.height - f.height / 40);
            EXPECT_NEAR((left + right) / 2.0, f.width / 2.0, f.width / 25.0) << "the lines are off the middle";
            s.h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(id))});
            s.h.Step();
        }
    }
}

}  // namespace
}  // namespace creditspicturetest
