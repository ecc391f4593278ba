// The stand-in story in another language and the credits' pictures, as a player sees them from
// the built runner. A first start that picks Russian on the language screen (the recording of a
// first start with one press of left before its choice) shows the intro's fifth line as the
// Russian table writes it: one line, as wide as the table's text is in the subtitles' font, its
// word gaps where the text's spaces fall. The checks read only the runner's own pictures
// (game/binary_frames.h) and the tables' text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/binary_frames.h"
#include "game/game_harness.h"
#include "support/runner_process.h"
#include "tools/assets/asset_table.h"
#include "tools/assets/cutscene_data.h"
#include "tools/assets/media.h"
#include "tools/assets/ui_art.h"

namespace storybinarytest {
namespace {

using gametest::NearColour;
using gametest::SavedPicture;

// The recording's frames: each 5146 bytes, with a byte per virtual key for held, released and
// pressed; on the language screen the keyboard is the game's from its first press of Z (frame 5),
// and its second (frame 12) chooses.
constexpr size_t kFrameBytes = 5146, kHeld = 4112, kReleased = 4368, kPressed = 4624;
constexpr int32_t vkLeft = 0x25;
// The intro starts at step 1878 of the recording; its fifth line shows from 705 steps in.
constexpr int32_t kFifthLine = 1878 + 720;
constexpr uint32_t kBox = assets::cutscene::kBox & 0xFFFFFF;

bool White(uint32_t c) { return (c >> 16 & 0xFF) >= 0xE0 && (c >> 8 & 0xFF) >= 0xE0 && (c & 0xFF) >= 0xE0; }

std::string TableLine(const std::string& language, const std::string& suffix, size_t line) {
    std::string error;
    const assets::CutsceneData data = assets::BuildCutsceneData(&error);
    for (const assets::SubtitleTableData& t : data.tables)
        if (t.language == language && t.suffix == suffix && line < t.lines.size()) return t.lines[line];
    ADD_FAILURE() << "no line " << line << " in " << language << " " << suffix << " " << error;
    return "";
}

// Where each character of a line starts in the subtitles' font (the Russian one; every text
// font has the same face, size and characters).
std::vector<int32_t> Pens(const std::string& text) {
    static const assets::FontRow font = [] {
        const assets::AssetTable table = assets::BuildAssetTable();
        for (const assets::FontRow& f : table.fonts)
            if (f.name == "fnt_cyrillic") return f;
        return assets::FontRow{};
    }();
    EXPECT_EQ(font.name, "fnt_cyrillic");
    return assets::FontPenPositions(font, text);
}

// The box's left and right edges on the row `y` (the longest run of its colour there).
std::pair<int32_t, int32_t> BoxRow(const SavedPicture& p, int32_t y) {
    int32_t best = 0, bestLeft = 0, run = 0;
    for (int32_t x = 0; x < p.width; ++x) {
        run = NearColour(p.At(x, y), kBox, 6) ? run + 1 : 0;
        if (run > best) best = run, bestLeft = x - run + 1;
    }
    return {bestLeft, bestLeft + best - 1};
}

class StoryBinary : public testsupport::RunnerProcessTest {
protected:
    StoryBinary() : RunnerProcessTest("zanther_story_") {}
};

TEST_F(StoryBinary, ARussianIntroWritesTheRussianTablesLine) {
    const std::string recording = (folder / "intro.rec").string(), russian = (folder / "russian.rec").string();
    ASSERT_TRUE(gametest::Gunzip(std::string(ZANTHER_PLAYTHROUGH_DIR) + "/intro.rec.gz", recording));
    std::vector<char> bytes;
    {
        std::ifstream in(recording, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(bytes.size(), static_cast<size_t>(kFifthLine + 2) * kFrameBytes);
    ASSERT_EQ(bytes[5 * kFrameBytes + kPressed + 'Z'], 1) << "the recording's choice of language has moved";
    ASSERT_EQ(bytes[12 * kFrameBytes + kPressed + 'Z'], 1) << "the recording's choice of language has moved";
    // Left from English wraps round to the last language, Russian, before Z chooses.
    bytes[8 * kFrameBytes + kHeld + vkLeft] = 1;
    bytes[8 * kFrameBytes + kPressed + vkLeft] = 1;
    bytes[9 * kFrameBytes + kReleased + vkLeft] = 1;
    std::ofstream(russian, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const testsupport::RunResult r =
        Run({"-game", ZANTHER_STANDIN_GAME, "-playback", russian, "-steps", std::to_string(kFifthLine + 2)},
            {.environment = {{"ZANTHER_SAVE_FRAMES", std::to_string(kFifthLine)}}, .mergeOutput = true,
             .leakCheck = false});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const SavedPicture p = gametest::SavedFrame(folder / "data", kFifthLine, "story_ru");
    ASSERT_FALSE(p.rgba.empty());

    // The window's pixels per game pixel, from the box's width (the 372 pixels it spans in the
    // picture) on a row below the line, near the box's foot (234 of the view's 240).
    const auto [boxLeft, boxRight] = BoxRow(p, p.height * 230 / 240);
    const double scale = (boxRight - boxLeft + 1) / 372.0;
    ASSERT_GT(scale, 1.0) << "no subtitle box at the window's foot";

    // The line's white letters: their rows and columns inside the box.
    int32_t left = p.width, right = -1, top = p.height, bottom = -1;
    for (int32_t y = p.height * 174 / 240; y < p.height * 232 / 240; ++y)
        for (int32_t x = boxLeft; x <= boxRight; ++x)
            if (White(p.At(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "no letters in the box";
    EXPECT_LE(bottom - top + 1, 20 * scale) << "more than one line of text";

    const std::string text = TableLine("ru", "intro", 4);
    ASSERT_EQ(text, "Однажды утром с севера подул холодный ветер.");
    const std::vector<int32_t> pens = Pens(text);
    ASSERT_GE(pens.size(), 2u);
    const double width = (right - left + 1) / scale;
    // The letters' ink spans the text's advance less the bearings at its ends (its first letter's
    // left side and the full stop's right), a few pixels.
    EXPECT_LE(width, pens.back()) << "the line is wider than the table's text";
    EXPECT_GE(width, pens.back() - 8) << "the line is narrower than the table's text";

    // The spaces of a text (one byte a space and a mark, two a Cyrillic letter) with no letter
    // down the line's rows where their middles fall, the line written from `left`.
    const auto clearSpaces = [&](const std::string& line, const std::vector<int32_t>& at, size_t* spaces) {
        size_t character = 0, clear = 0;
        *spaces = 0;
        for (size_t i = 0; i < line.size(); ++character) {
            const auto b = static_cast<uint8_t>(line[i]);
            i += b < 0x80 ? 1 : 2;
            if (b != ' ') continue;
            ++*spaces;
            const int32_t middle = left + static_cast<int32_t>((at[character] + at[character + 1]) / 2.0 * scale);
            int32_t ink = 0;
            for (int32_t y = top; y <= bottom; ++y) ink += White(p.At(middle, y)) ? 1 : 0;
            clear += ink == 0;
        }
        return clear;
    };
    size_t spaces = 0;
    EXPECT_EQ(clearSpaces(text, pens, &spaces), 6u) << "the line's word gaps are not where the text's spaces fall";
    EXPECT_EQ(spaces, 6u);
    // The English line of the same cue, laid over the picture, would find letters in its gaps.
    const std::string englishText = TableLine("en", "intro", 4);
    const std::vector<int32_t> english = Pens(englishText);
    ASSERT_GE(english.size(), 2u);
    EXPECT_LT(clearSpaces(englishText, english, &spaces), spaces) << "the English line is shown";
}

// Every language's intro and ending lines, broken at spaces into lines of the subtitles' 360
// pixels, take at most the two lines the box holds.
TEST(StoryLines, EveryIntroAndEndingLineFitsTheBoxInTwoLines) {
    std::string error;
    const assets::CutsceneData data = assets::BuildCutsceneData(&error);
    ASSERT_EQ(error, "");
    size_t checked = 0;
    for (const assets::SubtitleTableData& t : data.tables) {
        if (t.suffix != "intro" && t.suffix != "ending") continue;
        for (const std::string& line : t.lines) {
            SCOPED_TRACE(t.Name() + ": " + line);
            // The words' widths and the space's, from the pens of the whole line.
            const std::vector<int32_t> pens = Pens(line);
            ASSERT_FALSE(pens.empty());
            std::vector<int32_t> words;
            int32_t space = 0, start = 0;
            size_t character = 0;
            for (size_t i = 0; i <= line.size(); ++character) {
                const auto b = i < line.size() ? static_cast<uint8_t>(line[i]) : uint8_t{' '};
                if (b == ' ') {
                    words.push_back(pens[character] - start);
                    if (i < line.size()) space = pens[character + 1] - pens[character], start = pens[character + 1];
                }
                i += b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            }
            int32_t rows = 1, width = 0;
            for (const int32_t w : words) {
                if (width > 0 && width + space + w > 360) ++rows, width = 0;
                width += (width > 0 ? space : 0) + w;
            }
            EXPECT_LE(rows, 2);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 7u * 18 + 6u * 16 + 13u);
}

}  // namespace
}  // namespace storybinarytest
