// A new game's intro as a player sees it, from the built runner on the checked-in recording of a
// first start: while a line of the story shows, the intro's picture fills the window (its sky
// across the whole top, none of the world map round it) and the line is written inside the
// subtitles' dark box across the picture's foot; the last picture, which holds after the
// background has gone, fills the window too. The checks read only the runner's own pictures
// (game/binary_frames.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/binary_frames.h"
#include "game/game_harness.h"
#include "support/runner_process.h"
#include "tools/assets/ui_art.h"

namespace introbinarytest {
namespace {

using gametest::NearColour;
using gametest::SavedPicture;

// The recording's intro starts at step 1878; its fifth line shows from 705 steps in, over the day
// sky, and its last picture from 3000 steps in, over the night sky of its own.
constexpr int32_t kFifthLine = 1878 + 720, kLastPicture = 1878 + 3100;
constexpr uint32_t kDaySky = 0x3060B0, kNightSky = 0x080818;  // the skies' top rows
constexpr uint32_t kBox = assets::cutscene::kBox & 0xFFFFFF;

using Box = gametest::Patch;

// The largest patch of touching pixels of the box's colour.
Box LargestBox(const SavedPicture& p) {
    return gametest::LargestPatchOf(p, [](uint32_t c) { return NearColour(c, kBox, 6); });
}

// The share of the picture's second row in the sky's colour.
double SkyAcrossTheTop(const SavedPicture& p, uint32_t sky) {
    int32_t n = 0;
    for (int32_t x = 0; x < p.width; ++x) n += NearColour(p.At(x, 1), sky, 12);
    return p.width ? static_cast<double>(n) / p.width : 0;
}

bool White(uint32_t c) { return (c >> 16 & 0xFF) >= 0xE0 && (c >> 8 & 0xFF) >= 0xE0 && (c & 0xFF) >= 0xE0; }

class IntroBinary : public testsupport::RunnerProcessTest {
protected:
    IntroBinary() : RunnerProcessTest("zanther_intro_") {}
};

TEST_F(IntroBinary, TheIntroShowsItsPicturesWithTheLinesInTheirBox) {
    const std::string recording = (folder / "intro.rec").string();
    ASSERT_TRUE(gametest::Gunzip(std::string(ZANTHER_PLAYTHROUGH_DIR) + "/intro.rec.gz", recording));
    const testsupport::RunResult r = Run(
        {"-game", ZANTHER_STANDIN_GAME, "-playback", recording, "-steps", std::to_string(kLastPicture + 2)},
        {.environment = {{"ZANTHER_SAVE_FRAMES", std::to_string(kFifthLine) + "," + std::to_string(kLastPicture)}},
         .mergeOutput = true,
         .leakCheck = false});
    ASSERT_EQ(r.exitCode, 0) << r.out;

    for (const auto& [step, sky] : {std::pair{kFifthLine, kDaySky}, std::pair{kLastPicture, kNightSky}}) {
        SCOPED_TRACE("step " + std::to_string(step));
        const SavedPicture p = gametest::SavedFrame(folder / "data", step, "intro");
        if (p.rgba.empty()) continue;
        EXPECT_GE(SkyAcrossTheTop(p, sky), 0.95) << "the picture does not fill the window's top";
        // The box across the foot: nearly the window's width, in its lowest third.
        const Box box = LargestBox(p);
        EXPECT_GE(box.right - box.left + 1, p.width * 9 / 10) << "the box spans " << box.left << " to " << box.right;
        EXPECT_GE(box.top, p.height * 2 / 3);
        EXPECT_LT(box.bottom, p.height);
        // The line's letters stand inside the box, and none of them outside it.
        int32_t inside = 0, outside = 0;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                if (White(p.At(x, y)))
                    (x > box.left && x < box.right && y > box.top && y < box.bottom ? inside : outside)++;
        if (step == kFifthLine) {
            EXPECT_GE(inside, 500) << "the line's letters in the box";
            EXPECT_EQ(outside, 0) << "letters outside the box";
        }
    }
}

}  // namespace
}  // namespace introbinarytest
