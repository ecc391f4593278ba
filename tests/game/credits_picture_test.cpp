// The credits' pictures in the window, in the runner's own frames, at the original, wide and
// 4:3 aspects: the first page as the credits open, the last page where its scroll stops and the
// closing notice in each of its languages each cover the whole window, and their gold lines stand
// inside it, about its middle; the boot logo and the opening title, made where the game's boot
// room makes them, stand whole inside the window. Set ZANTHER_BINARY_FRAMES to a folder to keep
// the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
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

void Keep(gametest::GameHarness& h, std::string name) {
    const char* keep = std::getenv("ZANTHER_BINARY_FRAMES");
    if (!keep) return;
    std::replace(name.begin(), name.end(), ' ', '_');
    h.CallBuiltin("screen_save", {str(name.c_str())});
    std::error_code ignored;
    std::filesystem::copy_file(h.SaveArea() + "/" + name, std::string(keep) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, ignored);
}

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
            Keep(s.h, std::string("credits_") + aspectName + "_" + c.name + ".png");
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

// The boot logo's and the title's banner (0x3A2040 under a gold trim): whole inside the window,
// clear of its edges, about its middle across.
TEST(CutscenePicture, TheBootLogoAndTheOpeningTitleStandInsideTheWindow) {
    for (const auto& [aspect, aspectName] :
         {std::pair{Aspect::Original, "original"}, {Aspect::Wide, "wide"}, {Aspect::FourThree, "4_3"}}) {
        GameSetup setup;
        setup.startRoom = "rm_boot";
        setup.audio = false;
        setup.globals = {{"lang", RValue(0.0)},
                         {"widescreen", str(aspect == Aspect::Wide ? "1" : "0")},
                         {"camera_changed", RValue(aspect == Aspect::FourThree)}};
        setup.saveFiles["savedata.ini"] = "[options]\r\nfullscreen=\"0\"\r\n";
        PlayScene s(setup, false);
        for (const auto& [object, name, after] : {std::tuple{"cs_qubrim_logo", "logo", 30}, {"cs_opening_title", "title", 60}}) {
            SCOPED_TRACE(std::string(name) + ", " + aspectName);
            for (int i = 0; i < 900 && s.All(object).empty(); ++i) s.h.Step();
            ASSERT_FALSE(s.All(object).empty());
            s.h.Step(after);
            Keep(s.h, std::string("opening_") + aspectName + "_" + name + ".png");
            const gametest::Frame f = s.h.CaptureFrame();
            int32_t left = f.width, right = -1, top = f.height, bottom = -1;
            for (int32_t y = 0; y < f.height; ++y)
                for (int32_t x = 0; x < f.width; ++x) {
                    const uint32_t c = f.At(x, y);
                    const int32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
                    if (std::abs(r - 0x3A) > 8 || std::abs(g - 0x20) > 8 || std::abs(b - 0x40) > 8) continue;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            ASSERT_GT(right, left) << "no banner in view";
            EXPECT_GT(left, 0);
            EXPECT_LT(right, f.width - 1);
            EXPECT_GT(top, 0);
            EXPECT_LT(bottom, f.height - 1);
            EXPECT_NEAR((left + right) / 2.0, f.width / 2.0, f.width / 25.0) << "the banner is off the middle";
        }
    }
}

}  // namespace
}  // namespace creditspicturetest
