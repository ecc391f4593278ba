// GIF recording: the fixed palette, the quantiser on pixel blocks, and the built-ins over real
// surfaces (Mesa offscreen) and the buffer table, every GIF decoded again with giflib's reader.
#include "stdlib/builtins_gif.h"
#include "stdlib/gif_encoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/temp_folders.h"
#include "render/buffer_surface.h"
#include "render/display.h"
#include "render/surface.h"
#include "render/surface_transfer.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "support/gpu_window.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::ErrorOf;
using testsupport::Str;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

uint32_t Distance(uint32_t colour, const GifColorType& entry) {
    return static_cast<uint32_t>(std::abs(static_cast<int>(colour & 0xFF) - entry.Red) +
                                 std::abs(static_cast<int>((colour >> 8) & 0xFF) - entry.Green) +
                                 std::abs(static_cast<int>((colour >> 16) & 0xFF) - entry.Blue));
}

// A decoded GIF; empty when giflib refuses the bytes.
struct Decoded {
    GifFileType* gif = nullptr;
    explicit Decoded(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {
        int error = 0;
        gif = DGifOpen(this, Input, &error);
        if (gif && DGifSlurp(gif) != GIF_OK) {
            DGifCloseFile(gif, &error);
            gif = nullptr;
        }
    }
    ~Decoded() {
        int error;
        if (gif) DGifCloseFile(gif, &error);
    }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    int Delay(int frame) const {
        GraphicsControlBlock control;
        return DGifSavedExtensionToGCB(gif, frame, &control) == GIF_OK ? control.DelayTime : -1;
    }
    bool HasLoopBlock(int frame) const {
        const SavedImage& image = gif->SavedImages[frame];
        for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
            const ExtensionBlock& b = image.ExtensionBlocks[i];
            const ExtensionBlock& next = image.ExtensionBlocks[i + 1];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1 &&
                next.Bytes[1] == 0 && next.Bytes[2] == 0)
                return true;
        }
        return false;
    }
    const GifByteType* Raster(int frame) const { return gif->SavedImages[frame].RasterBits; }
    const GifColorType* Colours(int frame) const { return gif->SavedImages[frame].ImageDesc.ColorMap->Colors; }

private:
    static int Input(GifFileType* gif, GifByteType* out, int length) {
        auto* self = static_cast<Decoded*>(gif->UserData);
        const size_t n = std::min(static_cast<size_t>(length), self->m_bytes.size() - self->m_at);
        std::memcpy(out, self->m_bytes.data() + self->m_at, n);
        self->m_at += n;
        return static_cast<int>(n);
    }
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

TEST(GifPalette, FixedPaletteAndItsIndex) {
    const uint8_t* palette = Gif_FixedPalette();
    EXPECT_EQ(Gif_FixedPaletteIndex(0x0000FF), 224);  // pure red
    EXPECT_EQ(Gif_FixedPaletteIndex(0xFFFFFF), 255);
    EXPECT_EQ(Gif_FixedPaletteIndex(0x000000), 0);
    EXPECT_EQ(palette[255 * 3 + 0], 239);  // floor(7.5 x 255 / 8)
    EXPECT_EQ(palette[255 * 3 + 2], 223);  // floor(3.5 x 255 / 4)
    EXPECT_EQ(palette[0], 15);
}

// Quadrants of red, green, blue and white.
std::vector<uint32_t> Quadrants(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite);
    return pixels;
}

TEST(GifQuantiser, LearnsTheColoursOfABlock) {
    for (int sampleFactor : {1, 10, 30}) {
        SCOPED_TRACE(sampleFactor);
        const std::vector<uint32_t> pixels = Quadrants(64, 48);
        NeuQuant quantiser;
        quantiser.Learn(pixels.data(), pixels.size(), sampleFactor);
        for (uint32_t colour : {kRed, kGreen, kBlue, kWhite}) {
            const int entry = quantiser.Map(colour);
            const uint8_t* p = quantiser.Palette() + entry * 3;
            const GifColorType c{p[0], p[1], p[2]};
            EXPECT_LE(Distance(colour, c), 12u) << std::hex << colour;
        }
    }
}

// Smooth ramps of red and green, a pattern of blue.
std::vector<uint32_t> RampImage(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(
                (x * 255 / (width - 1)) | ((y * 255 / (height - 1)) << 8) | (((x * 7 + y * 3) % 256) << 16));
    return pixels;
}

// Repeatable noise over the whole colour cube, or (dark) over its darkest corner only.
std::vector<uint32_t> NoiseImage(int width, int height, bool dark) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    uint32_t state = 12345;
    for (uint32_t& p : pixels) {
        state = state * 1664525u + 1013904223u;
        p = 0xFF000000u | (dark ? (state >> 8) & 0x0F0F0F : state >> 8);
    }
    return pixels;
}

// The first pixel sampled is the background entry's colour as it is: it maps to itself exactly,
// however far the rest of the image lies from it.
TEST(GifQuantiser, KeepsTheFirstSampledPixelExactly) {
    std::vector<uint32_t> pixels = NoiseImage(200, 150, true);  // dark noise only
    const uint32_t first = 0x1EC80A;                           // r 10, g 200, b 30
    pixels[0] = 0xFF000000u | first;
    for (bool wide : {true, false}) {
        for (int sampleFactor : {1, 10}) {
            SCOPED_TRACE(std::to_string(wide) + " " + std::to_string(sampleFactor));
            NeuQuant quantiser;
            if (wide)
                quantiser.Learn(pixels.data(), pixels.size(), sampleFactor);
            else
                quantiser.LearnPlain(pixels.data(), pixels.size(), sampleFactor);
            const uint8_t* p = quantiser.Palette() + quantiser.Map(first) * 3;
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{10, 200, 30}));
        }
    }
}

// A colour met while learning is at full strength is taken as it is by the entry that wins it,
// the first of the learnable ones here: a thousand pixels of the background colour (which move
// nothing) and, sampled second, one pure blue.
TEST(GifQuantiser, AWinnerAtFullStrengthTakesTheColourExactly) {
    std::vector<uint32_t> pixels(1000, 0xFF326496u);  // r 150, g 100, b 50
    pixels[499] = 0xFFFF0000u;                         // the second pixel sampled (step 499)
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide);
        NeuQuant quantiser;
        if (wide)
            quantiser.Learn(pixels.data(), pixels.size(), 1);
        else
            quantiser.LearnPlain(pixels.data(), pixels.size(), 1);
        const uint8_t* p = quantiser.Palette() + quantiser.Map(0xFF0000) * 3;
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0, 0, 255}));
    }
}

// Learn takes several entries at once where it can; the network must come out exactly as one
// entry at a time makes it.
TEST(GifQuantiser, LearnsTheSameNetworkEitherWay) {
    const std::vector<uint32_t> images[] = {RampImage(320, 180), NoiseImage(200, 150, false), Quadrants(64, 48)};
    for (const std::vector<uint32_t>& pixels : images) {
        for (int sampleFactor : {1, 10, 30}) {
            SCOPED_TRACE(sampleFactor);
            NeuQuant wide, plain;
            wide.Learn(pixels.data(), pixels.size(), sampleFactor);
            plain.LearnPlain(pixels.data(), pixels.size(), sampleFactor);
            ASSERT_EQ(std::memcmp(wide.Palette(), plain.Palette(), 256 * 3), 0);
            for (uint32_t colour : pixels) ASSERT_EQ(wide.Map(colour & 0xFFFFFF), plain.Map(colour & 0xFFFFFF));
        }
    }
}

// A block of a few colours (from 2 to 7) mixed at random: networks learned from it hold runs
// of equal entries, so that many colours lie equally near entries of different greens.
std::vector<uint32_t> FewColours(uint32_t seed) {
    uint32_t state = seed * 2654435761u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<uint32_t> colours(2 + seed % 6);
    for (uint32_t& c : colours) c = next() & 0xFFFFFF;
    std::vector<uint32_t> pixels(64 * 48);
    for (uint32_t& p : pixels) p = 0xFF000000u | colours[next() % colours.size()];
    return pixels;
}

// Map measures entries several at once; it must answer exactly as the search does: over the
// colour cube, ties included (a network learned from four colours holds many equal entries),
// for colours 255 or more away from every entry (a network learned from dark colours only),
// and for every colour straight above or below an entry in green (which puts that entry at
// the edge of the greens a nearest entry can have).
TEST(GifQuantiser, MapAnswersAsTheSearchDoes) {
    std::vector<std::vector<uint32_t>> images = {RampImage(320, 180), Quadrants(64, 48), NoiseImage(200, 150, false),
                                                 NoiseImage(64, 64, true)};
    const size_t wholeCube = images.size();
    for (uint32_t seed = 1; seed <= 48; ++seed) images.push_back(FewColours(seed));
    for (size_t k = 0; k < images.size(); ++k) {
        SCOPED_TRACE(k);
        NeuQuant quantiser;
        quantiser.Learn(images[k].data(), images[k].size(), k < wholeCube ? 10 : 1 + static_cast<int>(k % 3) * 9);
        int mismatches = 0;
        auto check = [&](uint32_t colour) {
            if (quantiser.Map(colour) != quantiser.MapBySearch(colour) && ++mismatches <= 5)
                ADD_FAILURE() << std::hex << colour << ": " << std::dec << quantiser.Map(colour) << " not "
                              << quantiser.MapBySearch(colour);
        };
        if (k < wholeCube)
            for (uint32_t r = 0; r < 256; r += 3)
                for (uint32_t g = 0; g < 256; g += 3)
                    for (uint32_t b = 0; b < 256; b += 3) check(r | g << 8 | b << 16);
        const uint8_t* palette = quantiser.Palette();
        for (int entry = 0; entry < NeuQuant::kNetSize; ++entry)
            for (uint32_t g = 0; g < 256; ++g) check(palette[entry * 3] | g << 8 | palette[entry * 3 + 2] << 16);
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(GifQuantiser, SmallSamplesStillDecay) {
    // 503 to 999 pixels at factor 10 sample fewer than 100: the schedule still steps.
    EXPECT_EQ(NeuQuant::Delta(600, 10), 1);
    EXPECT_EQ(NeuQuant::Delta(2999, 30), 1);
    EXPECT_EQ(NeuQuant::Delta(10000, 10), 10);
    const std::vector<uint32_t> pixels = Quadrants(24, 25);
    NeuQuant quantiser;
    quantiser.Learn(pixels.data(), pixels.size(), 10);
    const uint8_t* p = quantiser.Palette() + quantiser.Map(kWhite) * 3;
    EXPECT_LE(Distance(kWhite, GifColorType{p[0], p[1], p[2]}), 12u);
}

// A frame placed anywhere on a surface is the surface's pixels where it covers them: quantised
// frames are black elsewhere (the same file as from those pixels laid out as the frame), frames
// of the fixed palette the background.
TEST(GifRecording, FramesTakeTheSurfacePixelsTheyCover) {
    constexpr int kWidth = 40, kHeight = 30;
    const std::vector<uint32_t> surface = RampImage(50, 26);  // narrower rows than some placements
    struct Placement {
        int surfaceWidth, surfaceHeight, x, y;
    } placements[] = {{40, 26, 0, 0},    // the surface's rows are the frame's, four rows short
                      {50, 26, 0, 0},    {50, 26, 13, 2}, {50, 26, -7, -4},
                      {50, 26, 45, 20},  {50, 26, 60, 0}, {50, 26, 0, 40}};
    for (const Placement& at : placements) {
        SCOPED_TRACE(testing::Message() << at.surfaceWidth << "x" << at.surfaceHeight << " at " << at.x << "," << at.y);
        std::vector<uint32_t> frame(kWidth * kHeight, 0u);
        std::vector<uint8_t> fixed(kWidth * kHeight, 5);
        for (int i = 0; i < kHeight; ++i)
            for (int j = 0; j < kWidth; ++j) {
                const int sx = at.x + j, sy = at.y + i;
                if (sx < 0 || sy < 0 || sx >= at.surfaceWidth || sy >= at.surfaceHeight) continue;
                frame[i * kWidth + j] = surface[sy * at.surfaceWidth + sx];
                fixed[i * kWidth + j] = Gif_FixedPaletteIndex(frame[i * kWidth + j]);
            }
        std::string error;
        GifRecording placed, laidOut;
        ASSERT_TRUE(placed.Open(kWidth, kHeight, 5, &error) && laidOut.Open(kWidth, kHeight, 5, &error));
        ASSERT_TRUE(placed.AddFrame(surface.data(), at.surfaceWidth, at.surfaceHeight, at.x, at.y, 4, 10, &error));
        ASSERT_TRUE(laidOut.AddFrame(frame.data(), kWidth, kHeight, 0, 0, 4, 10, &error));
        ASSERT_TRUE(placed.AddFrame(surface.data(), at.surfaceWidth, at.surfaceHeight, at.x, at.y, 4, 0, &error));
        ASSERT_TRUE(placed.Finish(&error) && laidOut.Finish(&error));
        Decoded decoded(placed.Bytes()), expected(laidOut.Bytes());
        ASSERT_NE(decoded.gif, nullptr);
        ASSERT_NE(expected.gif, nullptr);
        EXPECT_EQ(std::memcmp(decoded.Raster(0), expected.Raster(0), kWidth * kHeight), 0);
        EXPECT_EQ(std::memcmp(decoded.Colours(0), expected.Colours(0), 256 * 3), 0);
        EXPECT_EQ(std::memcmp(decoded.Raster(1), fixed.data(), kWidth * kHeight), 0);
    }
}

// A frame whose colour map cannot be made is refused with the reason and adds nothing, with the
// fixed palette and quantised alike; the recording goes on with the next frame.
TEST(GifRecording, AFrameWithoutMemoryForItsColourMapIsRefused) {
    constexpr int kWidth = 40, kHeight = 30;
    const std::vector<uint32_t> surface = RampImage(kWidth, kHeight);
    for (const int sampleFactor : {0, 10}) {
        SCOPED_TRACE(sampleFactor);
        std::string error;
        GifRecording recording;
        ASSERT_TRUE(recording.Open(kWidth, kHeight, 5, &error));
        Gif_FailColourMapsForTest(1);
        EXPECT_FALSE(recording.AddFrame(surface.data(), kWidth, kHeight, 0, 0, 4, sampleFactor, &error));
        EXPECT_EQ(error, "not enough memory for the frame");
        EXPECT_EQ(recording.FrameCount(), 0);
        error.clear();
        EXPECT_TRUE(recording.AddFrame(surface.data(), kWidth, kHeight, 0, 0, 4, sampleFactor, &error)) << error;
        EXPECT_EQ(recording.FrameCount(), 1);
        EXPECT_TRUE(recording.Finish(&error)) << error;
        Gif_FailColourMapsForTest(0);
    }
}

// ---- the built-ins --------------------------------------------------------------------------

class GifBuiltins : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_window.Open(64, 64); }
    static void TearDownTestSuite() { s_window.Close(); }
    void SetUp() override {
        if (!s_window.IsOpen()) GTEST_SKIP() << s_window.SkipReason();
        int32_t id;
        if (!Function_Find("gif_open", &id)) GifBuiltins_Register();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        ASSERT_TRUE(Start_Frame());
        savedDebug = g_DebugConsole;
        g_DebugConsole = &log;
        white = Surface(4, 4, std::vector<uint32_t>(16, kWhite));
        quadrants = Surface(64, 48, Quadrants(64, 48));
    }
    void TearDown() override {
        if (!s_window.IsOpen()) return;
        Gif_CloseAll();
        End_Frame(false);
        GR_Surface_FreeAll();
        Buffer_FreeAll();
        g_DebugConsole = savedDebug;
    }
    // A surface holding the pixels (rows top first, red in the low byte).
    static double Surface(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
        const int32_t id = GR_Surface_Create(width, height, -1, eSurfaceFormat_RGBA8Unorm);
        EXPECT_GE(id, 0);
        GR_Surface_WritePixels(id, reinterpret_cast<const uint8_t*>(pixels.data()));
        return id;
    }
    static double Call(const char* name, std::vector<RValue> args) {
        return testsupport::CallBuiltin(name, std::move(args)).real;
    }
    // The used bytes of a buffer of the buffer table.
    static std::vector<uint8_t> BufferBytes(double buffer) {
        const IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
        if (!b || !b->m_pData) return {};
        return std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_usedSize);
    }
    static int32_t LiveBuffers() {
        int32_t highest = 0, capacity = 0;
        return Buffer_Count(&highest, &capacity);
    }
    static std::vector<uint8_t> FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Saves gif `index` into a buffer and decodes it.
    std::unique_ptr<Decoded> Finish(double index) {
        const double buffer = Call("gif_save_buffer", {RValue(index)});
        EXPECT_GE(buffer, 0);
        auto decoded = std::make_unique<Decoded>(BufferBytes(buffer));
        EXPECT_NE(decoded->gif, nullptr);
        return decoded;
    }

    static testsupport::SuiteWindow s_window;
    testsupport::VariableTablesScope tables;
    testsupport::CaptureConsole log;
    tagIConsole* savedDebug = nullptr;
    double white = -1, quadrants = -1;
};
testsupport::SuiteWindow GifBuiltins::s_window;

TEST_F(GifBuiltins, SlotsAreReusedAndSizesChecked) {
    EXPECT_EQ(Call("gif_open", {RValue(100.0), RValue(80.0)}), 0);
    EXPECT_EQ(Call("gif_open", {RValue(100.0), RValue(80.0)}), 1);
    EXPECT_GE(Call("gif_save_buffer", {RValue(0.0)}), 0);
    EXPECT_EQ(Call("gif_open", {RValue(10.0), RValue(10.0)}), 0);
    EXPECT_EQ(Call("gif_open", {RValue(10.0), RValue(10.0)}), 2);

    for (auto [w, h] : std::vector<std::pair<double, double>>{{0, 10}, {10, 65536}, {-3, 4}, {std::nan(""), 4}})
        EXPECT_EQ(Call("gif_open", {RValue(w), RValue(h)}), -1) << w << "x" << h;
    EXPECT_NE(log.Text().find("gif_open - width and height must be 1 to 65535"), std::string::npos);
    EXPECT_EQ(ErrorOf([] { Call("gif_open", {RValue(10.0)}); }), "gif_open: must specify dimensions for gif");
    EXPECT_EQ(Call("gif_save_buffer", {RValue(9.0)}), -1);
    EXPECT_EQ(Call("gif_save", {RValue(-1.0), Str("x.gif")}), -1);
}

TEST_F(GifBuiltins, FixedPaletteFramesWithBackground) {
    const double gif = Call("gif_open", {RValue(8.0), RValue(6.0), RValue(255.0)});  // red background
    EXPECT_EQ(Call("gif_add_surface", {RValue(gif), RValue(white), RValue(7.0), RValue(0.0), RValue(0.0), RValue(0.0)}), 0);
    EXPECT_EQ(Call("gif_add_surface", {RValue(gif), RValue(white), RValue(70000.0), RValue(40.0), RValue(0.0), RValue(0.0)}),
              0);  // origin outside the surface
    auto decoded = Finish(gif);
    ASSERT_NE(decoded->gif, nullptr);
    EXPECT_EQ(decoded->gif->SWidth, 8);
    EXPECT_EQ(decoded->gif->SHeight, 6);
    EXPECT_EQ(decoded->gif->SBackGroundColor, 224);
    ASSERT_EQ(decoded->gif->ImageCount, 2);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(decoded->Raster(0)[y * 8 + x], (x < 4 && y < 4) ? 255 : 224) << x << "," << y;
    for (int k = 0; k < 48; ++k) EXPECT_EQ(decoded->Raster(1)[k], 224);
    EXPECT_EQ(std::memcmp(decoded->Colours(0), Gif_FixedPalette(), 256 * 3), 0);
    EXPECT_EQ(decoded->Delay(0), 7);
    EXPECT_EQ(decoded->Delay(1), 65535);
    EXPECT_TRUE(decoded->HasLoopBlock(0));
    EXPECT_TRUE(decoded->HasLoopBlock(1));
}

TEST_F(GifBuiltins, QuantisedFramesFollowTheSurface) {
    const double gif = Call("gif_open", {RValue(64.0), RValue(48.0)});
    for (double quality : {1.0, 2.0, 3.0})
        EXPECT_EQ(Call("gif_add_surface",
                       {RValue(gif), RValue(quadrants), RValue(-5.0), RValue(0.0), RValue(0.0), RValue(quality)}),
                  0);
    EXPECT_EQ(Call("gif_add_surface", {RValue(gif), RValue(quadrants), RValue(3.0)}), 0);  // default quality
    auto decoded = Finish(gif);
    ASSERT_NE(decoded->gif, nullptr);
    ASSERT_EQ(decoded->gif->ImageCount, 4);
    const std::vector<uint32_t> source = Quadrants(64, 48);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(decoded->HasLoopBlock(frame));
        uint32_t worst = 0;
        for (size_t k = 0; k < source.size(); ++k)
            worst = std::max(worst, Distance(source[k], decoded->Colours(frame)[decoded->Raster(frame)[k]]));
        EXPECT_LE(worst, 12u);
    }
    EXPECT_EQ(decoded->Delay(0), 0);
    EXPECT_EQ(decoded->Delay(3), 3);
}

// The quality argument picks the quantiser's sample factor: each frame is the one the encoder
// makes from the same pixels with that factor.
TEST_F(GifBuiltins, QualityPicksTheSampleFactor) {
    const std::vector<uint32_t> pixels = RampImage(64, 48);
    const double ramp = Surface(64, 48, pixels);
    struct Case {
        int argc;
        double quality;
        int sampleFactor;
    };
    const Case cases[] = {{6, 1, 30}, {6, 2, 10}, {6, 3, 1}, {6, 0, 0}, {6, 5, 10}, {5, 1, 10}, {3, 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.argc << " arguments, quality " << c.quality);
        const double gif = Call("gif_open", {RValue(64.0), RValue(48.0)});
        std::vector<RValue> args = {RValue(gif), RValue(ramp), RValue(2.0), RValue(0.0), RValue(0.0), RValue(c.quality)};
        args.resize(static_cast<size_t>(c.argc));
        ASSERT_EQ(Call("gif_add_surface", args), 0);
        auto decoded = Finish(gif);
        ASSERT_NE(decoded->gif, nullptr);
        std::string error;
        GifRecording model;
        ASSERT_TRUE(model.Open(64, 48, 0, &error));
        ASSERT_TRUE(model.AddFrame(pixels.data(), 64, 48, 0, 0, 2, c.sampleFactor, &error)) << error;
        ASSERT_TRUE(model.Finish(&error)) << error;
        Decoded expected(model.Bytes());
        ASSERT_NE(expected.gif, nullptr);
        EXPECT_EQ(std::memcmp(decoded->Raster(0), expected.Raster(0), 64 * 48), 0);
        EXPECT_EQ(std::memcmp(decoded->Colours(0), expected.Colours(0), 256 * 3), 0);
    }
}

TEST_F(GifBuiltins, RefusedFrames) {
    const double small = Call("gif_open", {RValue(20.0), RValue(20.0)});
    EXPECT_EQ(ErrorOf([&] {
                  Call("gif_add_surface", {RValue(small), RValue(white), RValue(1.0), RValue(0.0), RValue(0.0), RValue(1.0)});
              }),
              "Gif too small");
    EXPECT_EQ(Call("gif_add_surface", {RValue(small), RValue(99.0), RValue(1.0)}), -1);  // no such surface
    EXPECT_EQ(Call("gif_add_surface", {RValue(5.0), RValue(white), RValue(1.0)}), -1);   // no such gif
    // A surface of another format (where the device renders to one).
    const int32_t half = GR_Surface_FormatIsSupported(eSurfaceFormat_R16Float)
                             ? GR_Surface_Create(4, 4, -1, eSurfaceFormat_R16Float)
                             : -1;
    if (half >= 0) {
        EXPECT_EQ(Call("gif_add_surface", {RValue(small), RValue(static_cast<double>(half)), RValue(1.0)}), -1);
        EXPECT_NE(log.Text().find("gif_add_surface - can't add surface with format surface_r16float, must be "
                                  "surface_rgba8unorm\n"),
                  std::string::npos);
    }
    GR_Surface_Free(static_cast<int32_t>(white), false);
    EXPECT_EQ(Call("gif_add_surface", {RValue(small), RValue(white), RValue(1.0)}), -1);  // freed
    // No frame: header, screen descriptor, global palette and trailer only (giflib's reader
    // refuses files without images, so the bytes are checked directly).
    const std::vector<uint8_t> bytes = BufferBytes(Call("gif_save_buffer", {RValue(small)}));
    ASSERT_EQ(bytes.size(), 6u + 7u + 768u + 1u);
    EXPECT_EQ(std::memcmp(bytes.data(), "GIF8", 4), 0);
    EXPECT_EQ(bytes.back(), 0x3B);
}

TEST_F(GifBuiltins, SavingReportsFailuresAndFreesTheSlot) {
    TempFolders folders;
    const double gif = Call("gif_open", {RValue(8.0), RValue(8.0)});
    Call("gif_add_surface", {RValue(gif), RValue(white), RValue(2.0), RValue(0.0), RValue(0.0), RValue(0.0)});
    const int32_t buffersBefore = LiveBuffers();
    EXPECT_EQ(Call("gif_save", {RValue(gif), Str("out.gif")}), 0);
    EXPECT_EQ(LiveBuffers(), buffersBefore);  // the output buffer was freed
    Decoded decoded(FileBytes(folders.Save() + "out.gif"));
    ASSERT_NE(decoded.gif, nullptr);
    EXPECT_EQ(decoded.gif->ImageCount, 1);

    // A name outside the save area is refused.
    EXPECT_EQ(Call("gif_open", {RValue(8.0), RValue(8.0)}), gif);  // the slot was freed
    const std::string refused = "/no such folder/bad.gif";
    EXPECT_EQ(Call("gif_save", {RValue(gif), Str(refused.c_str())}), -1);
    EXPECT_NE(log.Text().find("gif_save - the file " + refused + " was not written"), std::string::npos);
    EXPECT_EQ(Call("gif_save", {RValue(gif), Str(refused.c_str())}), -1);  // freed either way
    EXPECT_EQ(LiveBuffers(), buffersBefore);
}

}  // namespace
