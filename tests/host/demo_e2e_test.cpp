// The demo game end to end: the built runner plays it offscreen with the dummy sound driver, its
// input from -playback recordings or a virtual pad, and the checks read what the runner itself
// produced: the frames it saved with screen_save (-demo-screenshot) and the blocks its mixer
// handed to the sound device (kept by the demo probe, the runner's entry with a recording tee).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "render/image_decode.h"
#include "support/runner_process.h"
#include "tools/demo/demo_game.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Frame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint32_t At(int32_t x, int32_t y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
};

bool Near(uint32_t a, uint32_t b, int32_t tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The box around the pixels of one colour; empty (right < left) when there are none.
struct Box {
    int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
    bool Empty() const { return count == 0; }
};
Box Find(const Frame& f, uint32_t rgb) {
    Box b;
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x)
            if (Near(f.At(x, y), rgb, 6)) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
    return b;
}

// A -playback recording of `frames` frames with the keys held in frames [0, held): one frame
// is the keyboard's state block (held keys at 4112, pressed ones at 4624, by key code).
std::vector<char> HoldKey(int key, int held, int frames) {
    constexpr size_t kFrame = 5146, kKeyDown = 4112, kKeyPressed = 4624;
    std::vector<char> bytes(kFrame * static_cast<size_t>(frames), 0);
    for (int f = 0; f < held && f < frames; ++f) bytes[kFrame * f + kKeyDown + key] = 1;
    if (held > 0) bytes[kKeyPressed + key] = 1;
    return bytes;
}

class DemoE2E : public testsupport::RunnerProcessTest {
protected:
    DemoE2E() : RunnerProcessTest("zanther_demo_") {}
    void SetUp() override {
        RunnerProcessTest::SetUp();
        game = Write(demo::Game(), "demo.win");
    }

    // Runs a program on the demo (offscreen, the dummy sound driver); its output is kept.
    int Run(const std::string& program, const testsupport::Variables& environment,
            const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"-game", game};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const testsupport::RunResult r = RunnerProcessTest::Run(
            all, {.environment = environment, .program = program, .mergeOutput = true, .leakCheck = false});
        out = r.out;
        return r.exitCode;
    }

    // The frame of step `step` as the runner saved it, with the arrow key `key` held for `held`
    // frames from the start (key 0: no input).
    // `extra` arguments come last (a repeated parameter takes its last value).
    Frame Screenshot(int step, int key = 0, int held = 0, const std::string& program = ZANTHER_BINARY,
                     const testsupport::Variables& environment = {}, const std::vector<std::string>& extra = {}) {
        const fs::path shot = folder / ("step" + std::to_string(step) + ".png");
        fs::remove(shot);
        std::vector<std::string> arguments = {"-demo-screenshot",   shot.string(),      "-demo-screenshot-step",
                                              std::to_string(step), "-demo-room-steps", "1000",
                                              "-demo-trace",        "-demo-speed",      "1000"};
        if (key != 0) {
            const fs::path input = folder / "keys.rec";
            const std::vector<char> bytes = HoldKey(key, held, step + 1);
            std::ofstream(input, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            arguments.insert(arguments.end(), {"-playback", input.string()});
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        Frame frame;
        EXPECT_EQ(Run(program, environment, arguments), 0) << out;
        EXPECT_NE(out.find("demo: screenshot " + shot.string() + " step " + std::to_string(step) + "\n"),
                  std::string::npos)
            << out;
        // A path under the runner's own folders goes to the save area instead (as it does when the
        // test's temporary folder lies inside the build tree).
        fs::path saved = shot;
        if (!fs::exists(saved) && fs::exists(folder / "data"))
            for (const auto& entry : fs::recursive_directory_iterator(folder / "data"))
                if (entry.path().filename() == shot.filename()) saved = entry.path();
        const std::vector<uint8_t> png = ReadBytes(saved);
        std::string reason;
        uint8_t* pixels = ReadPNG_DecodeImage(png.data(), png.size(), &frame.width, &frame.height, &reason);
        EXPECT_NE(pixels, nullptr) << reason;
        if (!pixels) return frame;
        frame.rgba.assign(pixels, pixels + static_cast<size_t>(frame.width) * frame.height * 4);
        ReadPNG_Free(pixels);
        EXPECT_EQ(frame.width, demo::kRoomWidth);
        EXPECT_EQ(frame.height, demo::kRoomHeight);
        return frame;
    }

    std::string game, out;
};

constexpr int kLeft = 37, kRight = 39, kDown = 40;

// The player's body moves 3 pixels for each step an arrow key is held, and a wall stops it: held
// long enough to cross the room, it rests against the wall column at x 320 wherever the key is
// let go.
TEST_F(DemoE2E, ArrowKeysMoveThePlayerUntilAWallStopsIt) {
    const Frame stillFrame = Screenshot(60);
    const Box still = Find(stillFrame, demo::kPlayerBody);
    ASSERT_FALSE(still.Empty());
    EXPECT_LE(still.left, demo::PlayerStart(demo::kRoomStart).column);
    EXPECT_GE(still.right, demo::PlayerStart(demo::kRoomStart).column);
    EXPECT_NE(out.find("demo: player at 160,240 step 60\n"), std::string::npos) << out;

    struct Case {
        int key, held, dx, dy;
    };
    for (const Case& c : {Case{kRight, 20, 60, 0}, Case{kLeft, 10, -30, 0}, Case{kDown, 12, 0, 36}}) {
        SCOPED_TRACE(c.key);
        const Box moved = Find(Screenshot(60, c.key, c.held), demo::kPlayerBody);
        ASSERT_FALSE(moved.Empty());
        EXPECT_EQ(moved.left - still.left, c.dx);
        EXPECT_EQ(moved.right - still.right, c.dx);
        EXPECT_EQ(moved.top - still.top, c.dy);
    }

    // 100 and 140 steps to the right would carry it to x 460 and 580; the wall's left edge is
    // x 320 and the player's box reaches 12 pixels right of its middle.
    const Frame first = Screenshot(150, kRight, 100);
    EXPECT_NE(out.find("demo: player at 308,240 step 150\n"), std::string::npos) << out;
    const Box stopped = Find(first, demo::kPlayerBody);
    const Box later = Find(Screenshot(150, kRight, 140), demo::kPlayerBody);
    EXPECT_EQ(stopped.left, later.left);
    EXPECT_EQ(stopped.left - still.left, 148);
    EXPECT_LT(stopped.right, 320);
    EXPECT_EQ(first.At(321, 240), stillFrame.At(321, 240));  // the wall is drawn as before
}

// The tile layer shows the generated tiles cell by cell, the title strip its texts, and the gems
// spin and the bats fly: two frames a few steps apart differ in where their colours are.
TEST_F(DemoE2E, TileLayerTitleAndAnimatedSpritesAreDrawn) {
    const Frame a = Screenshot(60), b = Screenshot(72);

    // Each open cell's pixel (4, 4) is the tile's own pixel; flyers may cover a few cells.
    std::vector<demo::Cell> walls = demo::Walls(demo::kRoomStart);
    int open = 0, matching = 0;
    for (int32_t row = 3; row < demo::kRows - 1; ++row)
        for (int32_t column = 1; column < demo::kColumns - 1; ++column) {
            bool wall = false;
            for (const demo::Cell& w : walls) wall = wall || (w.column == column && w.row == row);
            if (wall) continue;
            ++open;
            const uint32_t tile = demo::TilePixel(demo::RoomTile(demo::kRoomStart, column, row), 4, 4) & 0xFFFFFF;
            matching += Near(a.At(column * demo::kTile + 4, row * demo::kTile + 4), tile, 2);
        }
    EXPECT_GT(open, 150);
    EXPECT_GE(matching * 10, open * 9) << matching << " of " << open;

    // The title strip: the counter's white text in DejaVu Sans, and the title drawn from its
    // surface through the wave shader, which moves between the two frames.
    int white = 0, bright = 0, moved = 0;
    for (int32_t y = 0; y < 58; ++y)
        for (int32_t x = 0; x < demo::kRoomWidth; ++x) {
            if (x >= 420 && y < 30) white += Near(a.At(x, y), 0xFFFFFF, 40);
            if (x >= 8 && x < 308) {
                bright += ((a.At(x, y) >> 16) & 0xFF) > 150;
                moved += a.At(x, y) != b.At(x, y);
            }
        }
    EXPECT_GT(white, 150);
    EXPECT_GT(bright, 500);
    EXPECT_GT(moved, 200);

    for (uint32_t colour : {demo::kGemColour, demo::kBatColour}) {
        SCOPED_TRACE(colour);
        const Box first = Find(a, colour), second = Find(b, colour);
        EXPECT_GT(first.count, 20);
        EXPECT_GT(second.count, 20);
        EXPECT_TRUE(first.count != second.count || first.left != second.left || first.top != second.top);
    }
}

// D shows and hides the debug overlay; Space goes to the other room before its timer does.
TEST_F(DemoE2E, KeysToggleTheDebugOverlayAndChangeTheRoom) {
    constexpr size_t kFrame = 5146, kKeyDown = 4112, kKeyPressed = 4624;
    std::vector<char> bytes(kFrame * 8, 0);
    for (auto [frame, key] : {std::pair{0, 'D'}, std::pair{2, ' '}, std::pair{4, 'D'}}) {
        bytes[kFrame * frame + kKeyDown + key] = 1;
        bytes[kFrame * frame + kKeyPressed + key] = 1;
    }
    const fs::path input = folder / "keys.rec";
    std::ofstream(input, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(Run(ZANTHER_BINARY, {}, {"-demo-steps", "8", "-demo-trace", "-playback", input.string()}), 0) << out;
    const std::vector<std::string> expected = {"demo: debug overlay on step 1\n",
                                               "demo: room creation rm_demo_second step 3\n",
                                               "demo: debug overlay off step 5\n", "demo: Game End after 8 steps\n"};
    size_t at = 0;
    for (const std::string& line : expected) {
        at = out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << out;
    }
}

// In the second room the player pushes the crate in its way; the room's right wall holds the
// crate, and the crate the player.
TEST_F(DemoE2E, PlayerPushesACrateUntilTheWallHoldsIt) {
    constexpr size_t kFrame = 5146, kKeyDown = 4112, kKeyPressed = 4624;
    struct Case {
        int held;
        const char* crate;
        const char* player;
    };
    // The player (x 96, 12 pixels either side of its middle) meets the crate (x 192) after 28
    // steps and pushes it 3 pixels a step; the wall's left edge is x 608.
    for (const Case& c :
         {Case{40, "crate at 228,384", "player at 216,400"}, Case{200, "crate at 576,384", "player at 564,400"}}) {
        SCOPED_TRACE(c.held);
        std::vector<char> bytes(kFrame * 220, 0);
        bytes[kKeyDown + ' '] = bytes[kKeyPressed + ' '] = 1;
        for (int f = 2; f < 2 + c.held; ++f) bytes[kFrame * f + kKeyDown + kRight] = 1;
        bytes[kFrame * 2 + kKeyPressed + kRight] = 1;
        const fs::path input = folder / "keys.rec";
        std::ofstream(input, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(Run(ZANTHER_BINARY, {}, {"-demo-steps", "220", "-demo-speed", "1000", "-demo-trace", "-playback", input.string()}), 0)
            << out;
        EXPECT_NE(out.find(std::string("demo: ") + c.crate + " step 220\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("demo: ") + c.player + " step 220\n"), std::string::npos) << out;
    }
}

// The third room, reached with Space twice: the fountain's warm particles rise above it, the
// magenta effect bursts go off by turns at their three places, the glide's green-tinted wisp is
// drawn in the band its sequence weaves through, the tiles at the right edge come through the
// vignette filter darkened as its formula says, and the physics crates have fallen
// onto the floor (their top-left corners lower than where they were placed, none through it).
// At 120 steps a second the physics world steps 1/120 s each game step.
TEST_F(DemoE2E, EffectsRoomShowsParticlesBurstsAndFallingBodies) {
    constexpr size_t kFrame = 5146, kKeyDown = 4112, kKeyPressed = 4624;
    constexpr int kStep = 150;
    std::vector<char> bytes(kFrame * (kStep + 1), 0);
    for (int f : {0, 2}) bytes[kFrame * f + kKeyDown + ' '] = bytes[kFrame * f + kKeyPressed + ' '] = 1;
    const fs::path input = folder / "keys.rec";
    std::ofstream(input, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const Frame frame = Screenshot(kStep, 0, 0, ZANTHER_BINARY, {}, {"-demo-speed", "120", "-playback", input.string()});
    ASSERT_EQ(frame.width, demo::kRoomWidth);
    ASSERT_NE(out.find("demo: room creation rm_demo_fx step 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("demo: burst 5 step "), std::string::npos) << out;

    auto count = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, auto&& is) {
        int n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) n += is((frame.At(x, y) >> 16) & 0xFF, (frame.At(x, y) >> 8) & 0xFF,
                                                      frame.At(x, y) & 0xFF);
        return n;
    };
    // No tile, wall or crate of the room is this warm or this magenta.
    auto warm = [](uint32_t r, uint32_t g, uint32_t b) { return r > 215 && g > 80 && b < 120; };
    auto magenta = [](uint32_t r, uint32_t g, uint32_t b) { return r > 150 && b > 150 && g < 120; };
    EXPECT_GT(count(demo::kFountainX - 60, demo::kFountainY - 160, demo::kFountainX + 60, demo::kFountainY + 10, warm),
              200);
    EXPECT_EQ(count(400, 60, 600, 450, warm), 0);
    // Bursts go off left of the fountain; their sparks' reach follows the measured frame rate, so a
    // slow build may carry a few across, never the bulk.
    const int leftBursts = count(32, 64, 340, 400, magenta);
    EXPECT_GT(leftBursts, 30);
    EXPECT_LT(count(400, 60, 600, 450, magenta) * 4, leftBursts);
    auto green = [](uint32_t r, uint32_t g, uint32_t b) { return g > 170 && r < 130 && b < 140; };
    EXPECT_GT(count(demo::kGlideX - 70, 64, demo::kGlideX + 70, 450, green), 40);
    EXPECT_EQ(count(32, 64, demo::kGlideX - 70, 450, green) + count(demo::kGlideX + 70, 64, 608, 450, green), 0);
    for (int32_t y : {100, 120, 420, 440})
        for (int32_t x = 578; x < 606; x += 9) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const double dx = x / double(demo::kRoomWidth) - 0.5, dy = y / double(demo::kRoomHeight) - 0.5;
            const double k = 1 - demo::kVignetteStrength * 2 * (dx * dx + dy * dy);
            const uint32_t tile = demo::TilePixel(demo::RoomTile(demo::kRoomFx, x / demo::kTile, y / demo::kTile),
                                                  x % demo::kTile, y % demo::kTile);
            uint32_t dimmed = 0;
            for (int shift : {0, 8, 16}) dimmed |= uint32_t(std::lround(((tile >> shift) & 0xFF) * k)) << shift;
            EXPECT_TRUE(Near(frame.At(x, y), dimmed, 10)) << std::hex << frame.At(x, y) << " " << dimmed;
        }

    // "demo: body ref <id> at <x>,<y> step 150", one line per falling crate.
    const int32_t floorTop = demo::PhysicsFloor().front().row * demo::kTile;
    std::vector<double> ys;
    for (size_t at = out.find("demo: body ref "); at != std::string::npos; at = out.find("demo: body ref ", at + 1)) {
        const size_t comma = out.find(',', at);
        ys.push_back(std::stod(out.substr(comma + 1)));
    }
    const std::vector<demo::Cell> placed = demo::FallingBodies();
    ASSERT_EQ(ys.size(), placed.size()) << out;
    for (size_t i = 0; i < ys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(ys[i], placed[i].row + 60);
        EXPECT_LE(ys[i], floorTop + 2);
    }
}

// A sound's strength at one frequency over a block of samples (the Goertzel filter), as the
// amplitude of a sine of that frequency.
double Strength(const std::vector<float>& samples, size_t from, size_t count, int32_t channels, double hz,
                double rate) {
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double s = samples[i * channels] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / static_cast<double>(count);
}

// Five seconds with a room change every two: the mixer's output holds the chime's tone at each of
// the three room starts, and the loop's notes everywhere else.
TEST_F(DemoE2E, RoomStartChimeAndTheLoopReachTheMixerOutput) {
    const fs::path raw = folder / "mix.raw";
    ASSERT_EQ(Run(ZANTHER_DEMO_PROBE, {{"ZANTHER_PROBE_AUDIO", raw.string()}},
                  {"-demo-steps", "300", "-demo-room-steps", "120"}),
              0)
        << out;
    const std::vector<uint8_t> bytes = ReadBytes(raw);
    ASSERT_GT(bytes.size(), 8u);
    int32_t header[2];
    std::memcpy(header, bytes.data(), sizeof header);
    const double rate = header[0];
    const int32_t channels = header[1];
    ASSERT_GT(rate, 0);
    ASSERT_GT(channels, 0);
    std::vector<float> samples((bytes.size() - 8) / sizeof(float));
    std::memcpy(samples.data(), bytes.data() + 8, samples.size() * sizeof(float));
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    ASSERT_GT(frames, static_cast<size_t>(rate * 4)) << "the device ran for " << frames / rate << " s";

    // 50 ms blocks: runs of blocks with the chime's tone, and blocks with one of the loop's notes.
    const size_t block = static_cast<size_t>(rate / 20);
    int chimes = 0, chimeBlocks = 0, loopBlocks = 0, blocks = 0;
    bool inChime = false;
    for (size_t at = 0; at + block <= frames; at += block, ++blocks) {
        const bool chime = Strength(samples, at, block, channels, demo::kChimeHz, rate) > 0.05;
        chimes += chime && !inChime;
        chimeBlocks += chime;
        inChime = chime;
        double loop = 0;
        for (double hz : demo::kLoopHz) loop = std::max(loop, Strength(samples, at, block, channels, hz, rate));
        loopBlocks += loop > 0.02;
    }
    EXPECT_EQ(chimes, 3) << out;
    EXPECT_LE(chimeBlocks, 3 * 7);  // 0.3 s each
    EXPECT_GE(loopBlocks * 10, blocks * 9) << loopBlocks << " of " << blocks;
    // Nothing but the tones: no block is louder than the chime and the loop together.
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.2f);
    EXPECT_LT(peak, 0.6f);
}

// The first pad's left stick held fully right moves the player as the right arrow key does, up
// to the same wall.
TEST_F(DemoE2E, VirtualPadStickMovesThePlayerLikeTheArrowKeys) {
    for (int step : {30, 150}) {
        SCOPED_TRACE(step);
        const Box keys = Find(Screenshot(step, kRight, step), demo::kPlayerBody);
        const Box pad =
            Find(Screenshot(step, 0, 0, ZANTHER_DEMO_PROBE, {{"ZANTHER_PROBE_PAD_X", "32767"}}), demo::kPlayerBody);
        ASSERT_FALSE(keys.Empty());
        EXPECT_EQ(pad.left, keys.left);
        EXPECT_EQ(pad.top, keys.top);
        EXPECT_EQ(pad.count, keys.count);
    }
    EXPECT_NE(out.find("demo: player at 308,240 step 150\n"), std::string::npos) << out;
}

// ---- The fourth room: the skeletal hero ----

// A recording that goes to the skeleton room (Space three times) with the mouse held at (mx, my)
// for `frames` frames (S pressed at frame `skinAt`, when given).
std::vector<char> ToTheHero(int frames, int32_t mx, int32_t my, int skinAt = -1) {
    constexpr size_t kFrame = 5146, kKeyDown = 4112, kKeyPressed = 4624;
    std::vector<char> bytes(kFrame * static_cast<size_t>(frames), 0);
    for (int f : {0, 2, 4}) bytes[kFrame * f + kKeyDown + ' '] = bytes[kFrame * f + kKeyPressed + ' '] = 1;
    if (skinAt >= 0) bytes[kFrame * skinAt + kKeyDown + 'S'] = bytes[kFrame * skinAt + kKeyPressed + 'S'] = 1;
    for (int f = 0; f < frames; ++f) {
        std::memcpy(&bytes[kFrame * f + kFrame - 8], &mx, 4);
        std::memcpy(&bytes[kFrame * f + kFrame - 4], &my, 4);
    }
    return bytes;
}

// One "demo: hero at x,y facing s leg a orb o hit h step n" line of the trace.
struct HeroLine {
    double x, y, facing, leg, orb;
    int hit, step;
};
std::vector<HeroLine> HeroLines(const std::string& out) {
    std::vector<HeroLine> lines;
    for (size_t at = out.find("demo: hero at "); at != std::string::npos; at = out.find("demo: hero at ", at + 1)) {
        HeroLine h{};
        if (std::sscanf(out.c_str() + at, "demo: hero at %lf,%lf facing %lf leg %lf orb %lf hit %d step %d", &h.x, &h.y,
                        &h.facing, &h.leg, &h.orb, &h.hit, &h.step) == 7)
            lines.push_back(h);
    }
    return lines;
}
int StepOf(const std::string& out, const std::string& what) {
    const size_t at = out.find("demo: " + what + " step ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + what.size() + 12);
}

class DemoSkeletonE2E : public DemoE2E {
protected:
    // The skeleton room's frame at `step`, at 120 steps a second (the skeleton's own time goes
    // by in seconds: half a frame of its 60 a step).
    Frame Shot(int step, int32_t mx, int32_t my, int skinAt = -1) {
        const fs::path input = folder / "hero.rec";
        const std::vector<char> bytes = ToTheHero(step + 1, mx, my, skinAt);
        std::ofstream(input, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return Screenshot(step, 0, 0, ZANTHER_BINARY, {}, {"-demo-speed", "120", "-playback", input.string()});
    }
};

// Walking: the front leg swings between two frames; the hand is held at the mouse by the IK arm;
// the chest emblem's stripes show only inside their octagon.
TEST_F(DemoSkeletonE2E, TheHeroWalksReachesAndIsClipped) {
    constexpr int32_t kMouseX = 370, kMouseY = 310;
    const Frame a = Shot(60, kMouseX, kMouseY);
    ASSERT_NE(out.find("demo: room creation rm_demo_skeleton step 5\n"), std::string::npos) << out;
    const std::vector<HeroLine> first = HeroLines(out);
    const Frame b = Shot(90, kMouseX, kMouseY);  // a quarter of the walk later
    const std::vector<HeroLine> second = HeroLines(out);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The hero at its last Step (it moves 1.5 pixels in that step's motion, after the trace).
    const double ax = first.back().x + demo::kHeroSpeed, bx = second.back().x + demo::kHeroSpeed;
    const Box legA = Find(a, demo::kHeroLeg), legB = Find(b, demo::kHeroLeg);
    ASSERT_FALSE(legA.Empty());
    ASSERT_FALSE(legB.Empty());
    // The leg's place about the hero, not only the hero's place, changed.
    EXPECT_GT(std::abs((legA.left - ax) - (legB.left - bx)) + std::abs((legA.right - ax) - (legB.right - bx)), 4)
        << legA.left << " " << legB.left << " " << ax << " " << bx;

    for (const Frame* f : {&a, &b}) {
        const Box hand = Find(*f, demo::kHeroHand);
        ASSERT_GT(hand.count, 100);
        EXPECT_NEAR((hand.left + hand.right) / 2.0, kMouseX, 3);
        EXPECT_NEAR((hand.top + hand.bottom) / 2.0, kMouseY, 3);
        // Stripes only within the octagon (radius 12) about the chest, which bobs up to 3 pixels.
        const double hx = f == &a ? ax : bx;
        const double cy = demo::kHeroY - demo::kHeroHip - demo::kChest;
        int stripes = 0, outside = 0;
        for (int32_t y = static_cast<int32_t>(cy) - 30; y <= static_cast<int32_t>(cy) + 30; ++y)
            for (int32_t x = static_cast<int32_t>(hx) - 30; x <= static_cast<int32_t>(hx) + 30; ++x) {
                if (!Near(f->At(x, y), demo::kHeroStripe, 12)) continue;
                ++stripes;
                const double dy = std::min(std::abs(y - cy), std::abs(y - (cy - 3)));
                outside += std::hypot(x - hx, dy) > demo::kEmblemRadius + 1.5;
            }
        EXPECT_GT(stripes, 80);
        EXPECT_EQ(outside, 0);
    }
}

// At the road's end the walk mixes into the idle: the front leg's angle, traced each step, goes
// from the walk's toward the idle's by the mix's progress; the frame in the middle of the mix
// draws the leg at that angle, between the two.
TEST_F(DemoSkeletonE2E, TheWalkMixesIntoTheIdle) {
    const Frame frame = Shot(175, 100, 100);
    const int idle = StepOf(out, "hero idle");
    ASSERT_GT(idle, 100) << out;
    const std::vector<HeroLine> lines = HeroLines(out);
    const int created = 5;  // the walk starts with the hero
    auto walkAngle = [&](int step) { return demo::WalkLegAngle((step - created) / 120.0); };
    int inMix = 0;
    for (const HeroLine& h : lines) {
        if (h.step <= idle + 1 || h.step > 174) continue;
        // The angle traced at a step is the pose drawn the step before.
        const int posed = h.step - 1;
        const double m = std::min(1.0, (posed - idle) / 120.0 / demo::kWalkToIdle);
        SCOPED_TRACE(h.step);
        EXPECT_NEAR(h.leg, -90 + walkAngle(posed) * (1 - m), 2.5);
        inMix += m < 1 && std::abs(walkAngle(posed)) > 8;
    }
    EXPECT_GE(inMix, 8);
    // The frame: the leg's width on the screen is that of a 14 x 46 band at the traced angle.
    const HeroLine& last = lines.back();
    const double angle = std::abs(last.leg + 90) * M_PI / 180;
    const Box leg = Find(frame, demo::kHeroLeg);
    ASSERT_FALSE(leg.Empty());
    const double width = leg.right - leg.left + 1;
    EXPECT_NEAR(width, 14 * std::cos(angle) + 46 * std::sin(angle), 4) << last.leg;
    EXPECT_GT(width, 16 + 4) << "not yet the idle's straight leg";
    const double walking = std::abs(walkAngle(last.step)) * M_PI / 180;
    EXPECT_LT(width, 14 * std::cos(walking) + 46 * std::sin(walking) - 2) << "no longer the walk's";
}

// place_meeting against the orb at the hero's knees: true exactly when the orb's box meets the
// hero's bounding polygon; steps where the orb is inside the hero's box but clear of the polygon
// answer false. While it hits, the torso is tinted.
TEST_F(DemoSkeletonE2E, PlaceMeetingFollowsTheBoundingPolygon) {
    const Frame frame = Shot(420, 100, 100);
    const std::vector<HeroLine> lines = HeroLines(out);
    ASSERT_GT(lines.size(), 300u);
    const std::vector<demo::HeroPoint> polygon = demo::HeroPolygon();
    // Whether a point (relative to the feet, y up, x ahead) lies in the polygon, by `margin`
    // pixels at least (negative: outside by that much).
    auto inside = [&](double px, double py) {
        double nearest = 1e9;
        bool in = false;
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const double xi = polygon[i].x, yi = polygon[i].y, xj = polygon[j].x, yj = polygon[j].y;
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
            const double dx = xj - xi, dy = yj - yi;
            const double t = std::clamp(((px - xi) * dx + (py - yi) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(px - (xi + t * dx), py - (yi + t * dy)));
        }
        return in ? nearest : -nearest;
    };
    int hits = 0, misses = 0;
    for (const HeroLine& h : lines) {
        // The orb's box (20 x 20 about its middle, kOrbHeight above the road) in the hero's frame.
        double deepest = -1e9;
        for (double oy = demo::kOrbHeight - 10; oy <= demo::kOrbHeight + 10; oy += 1)
            for (double ox = h.orb - 10; ox <= h.orb + 10; ox += 1)
                deepest = std::max(deepest, inside((ox - h.x) * h.facing, oy));
        const bool inBox = std::abs(h.orb - h.x) < 24 + 10;
        SCOPED_TRACE(h.step);
        if (deepest > 3) {
            EXPECT_EQ(h.hit, 1);
            ++hits;
        } else if (deepest < -4) {
            EXPECT_EQ(h.hit, 0);
            misses += inBox;
        }
    }
    EXPECT_GT(hits, 3);
    EXPECT_GT(misses, 1) << "steps with the orb in the hero's box but clear of its polygon";
    // The torso of the last frame: red kept, green and blue dimmed, when the last step hit.
    const Box torso = Find(frame, lines.back().hit ? 0xDC4548 : demo::kHeroTorso);
    EXPECT_GT(torso.count, 300) << lines.back().hit;
}

// The walk's footstep events play their tone: it is in the mixer's output, once a step.
TEST_F(DemoSkeletonE2E, FootstepEventsAreHeard) {
    const fs::path raw = folder / "mix.raw", input = folder / "hero.rec";
    const std::vector<char> bytes = ToTheHero(200, 100, 100);
    std::ofstream(input, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(Run(ZANTHER_DEMO_PROBE, {{"ZANTHER_PROBE_AUDIO", raw.string()}},
                  {"-demo-steps", "200", "-demo-trace", "-playback", input.string()}),
              0)
        << out;
    int traced = 0;
    for (size_t at = out.find("demo: footstep step"); at != std::string::npos; at = out.find("demo: footstep step", at + 1))
        ++traced;
    EXPECT_GE(traced, 5);  // 195 steps of walking at 60 a second: every half second from 0.25 s
    const std::vector<uint8_t> mix = ReadBytes(raw);
    ASSERT_GT(mix.size(), 8u);
    int32_t header[2];
    std::memcpy(header, mix.data(), sizeof header);
    std::vector<float> samples((mix.size() - 8) / sizeof(float));
    std::memcpy(samples.data(), mix.data() + 8, samples.size() * sizeof(float));
    const size_t frames = samples.size() / static_cast<size_t>(header[1]);
    const size_t block = static_cast<size_t>(header[0] / 40);  // 25 ms
    int ticks = 0;
    bool inTick = false;
    for (size_t at = 0; at + block <= frames; at += block) {
        const bool tick = Strength(samples, at, block, header[1], demo::kStepHz, header[0]) > 0.05;
        ticks += tick && !inTick;
        inTick = tick;
    }
    EXPECT_GE(ticks, traced - 1);
    EXPECT_LE(ticks, traced + 1);
}

}  // namespace
