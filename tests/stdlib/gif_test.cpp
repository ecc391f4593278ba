// GIF recording: the fixed palette, the quantiser on pixel blocks, and the built-ins over a
// fake surface source and buffer sink, every GIF decoded again with giflib's reader.
#include "stdlib/builtins_gif.h"
#include "stdlib/gif_encoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/console.h"
#include "runtime/function_table.h"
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

// ---- the built-ins --------------------------------------------------------------------------

struct FakeSurface {
    int32_t width, height;
    std::vector<uint32_t> pixels;
    const char* format = GIF_SURFACE_FORMAT;
    bool readable = true;
};

class FakeSurfaces : public IGifSurfaceSource {
public:
    std::map<int32_t, FakeSurface> surfaces;
    bool SurfaceExists(int32_t s) override { return surfaces.count(s) != 0; }
    const char* SurfaceFormatName(int32_t s) override { return surfaces.at(s).format; }
    bool ReadSurface(int32_t s, int32_t* w, int32_t* h, std::vector<uint32_t>* pixels) override {
        const FakeSurface& f = surfaces.at(s);
        if (!f.readable) return false;
        *w = f.width;
        *h = f.height;
        *pixels = f.pixels;
        return true;
    }
};

class FakeBuffers : public IGifBufferSink {
public:
    std::map<int32_t, std::vector<uint8_t>> buffers;
    std::map<std::string, std::vector<uint8_t>> files;
    bool failSave = false;
    int32_t next = 0;
    int32_t Create(size_t) override {
        buffers[next];
        return next++;
    }
    bool Write(int32_t b, const uint8_t* bytes, size_t n) override {
        buffers.at(b).insert(buffers.at(b).end(), bytes, bytes + n);
        return true;
    }
    bool Save(int32_t b, const char* path) override {
        if (failSave) return false;
        files[path] = buffers.at(b);
        return true;
    }
    void Delete(int32_t b) override { buffers.erase(b); }
};

class GifBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("gif_open", &id)) GifBuiltins_Register();
        Gif_SetSurfaceSource(&surfaces);
        Gif_SetBufferSink(&buffers);
        savedDebug = g_DebugConsole;
        g_DebugConsole = &log;
        surfaces.surfaces[1] = {4, 4, std::vector<uint32_t>(16, kWhite)};
        surfaces.surfaces[2] = {64, 48, Quadrants(64, 48)};
    }
    void TearDown() override {
        Gif_CloseAll();
        Gif_SetSurfaceSource(nullptr);
        Gif_SetBufferSink(nullptr);
        g_DebugConsole = savedDebug;
    }
    static double Call(const char* name, std::vector<RValue> args) {
        return testsupport::CallBuiltin(name, std::move(args)).real;
    }
    // Saves gif `index` into a buffer and decodes it.
    std::unique_ptr<Decoded> Finish(double index) {
        const double buffer = Call("gif_save_buffer", {RValue(index)});
        EXPECT_GE(buffer, 0);
        auto decoded = std::make_unique<Decoded>(buffers.buffers[static_cast<int32_t>(buffer)]);
        EXPECT_NE(decoded->gif, nullptr);
        return decoded;
    }

    testsupport::VariableTablesScope tables;
    testsupport::CaptureConsole log;
    tagIConsole* savedDebug = nullptr;
    FakeSurfaces surfaces;
    FakeBuffers buffers;
};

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
    EXPECT_EQ(Call("gif_add_surface", {RValue(gif), RValue(1.0), RValue(7.0), RValue(0.0), RValue(0.0), RValue(0.0)}), 0);
    EXPECT_EQ(Call("gif_add_surface", {RValue(gif), RValue(1.0), RValue(70000.0), RValue(40.0), RValue(0.0), RValue(0.0)}),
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
        EXPECT_EQ(Call("gif_add_surface", {RValue(gif), RValue(2.0), RValue(-5.0), RValue(0.0), RValue(0.0), RValue(quality)}),
                  0);
    EXPECT_EQ(Call("gif_add_surface", {RValue(gif), RValue(2.0), RValue(3.0)}), 0);  // default quality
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

TEST_F(GifBuiltins, RefusedFrames) {
    const double small = Call("gif_open", {RValue(20.0), RValue(20.0)});
    EXPECT_EQ(ErrorOf([&] {
                  Call("gif_add_surface", {RValue(small), RValue(1.0), RValue(1.0), RValue(0.0), RValue(0.0), RValue(1.0)});
              }),
              "Gif too small");
    EXPECT_EQ(Call("gif_add_surface", {RValue(small), RValue(9.0), RValue(1.0)}), -1);  // no such surface
    EXPECT_EQ(Call("gif_add_surface", {RValue(5.0), RValue(1.0), RValue(1.0)}), -1);    // no such gif
    surfaces.surfaces[3] = {4, 4, std::vector<uint32_t>(16, kWhite), "surface_r16float"};
    EXPECT_EQ(Call("gif_add_surface", {RValue(small), RValue(3.0), RValue(1.0)}), -1);
    EXPECT_NE(log.Text().find("gif_add_surface - can't add surface with format surface_r16float, must be "
                              "surface_rgba8unorm\n"),
              std::string::npos);
    surfaces.surfaces[4] = {4, 4, {}, GIF_SURFACE_FORMAT, false};
    EXPECT_EQ(Call("gif_add_surface", {RValue(small), RValue(4.0), RValue(1.0)}), 0);  // nothing read: no frame
    // No frame: header, screen descriptor, global palette and trailer only (giflib's reader
    // refuses files without images, so the bytes are checked directly).
    const double buffer = Call("gif_save_buffer", {RValue(small)});
    const std::vector<uint8_t>& bytes = buffers.buffers[static_cast<int32_t>(buffer)];
    ASSERT_EQ(bytes.size(), 6u + 7u + 768u + 1u);
    EXPECT_EQ(std::memcmp(bytes.data(), "GIF8", 4), 0);
    EXPECT_EQ(bytes.back(), 0x3B);

    // Without a surface service nothing can be added.
    Gif_SetSurfaceSource(nullptr);
    const double other = Call("gif_open", {RValue(20.0), RValue(20.0)});
    EXPECT_EQ(Call("gif_add_surface", {RValue(other), RValue(1.0), RValue(1.0)}), -1);
}

TEST_F(GifBuiltins, SavingReportsFailuresAndFreesTheSlot) {
    const double gif = Call("gif_open", {RValue(8.0), RValue(8.0)});
    Call("gif_add_surface", {RValue(gif), RValue(1.0), RValue(2.0), RValue(0.0), RValue(0.0), RValue(0.0)});
    EXPECT_EQ(Call("gif_save", {RValue(gif), Str("out.gif")}), 0);
    ASSERT_EQ(buffers.files.count("out.gif"), 1u);
    EXPECT_TRUE(buffers.buffers.empty());  // the output buffer was deleted
    Decoded decoded(buffers.files["out.gif"]);
    ASSERT_NE(decoded.gif, nullptr);
    EXPECT_EQ(decoded.gif->ImageCount, 1);

    buffers.failSave = true;
    EXPECT_EQ(Call("gif_open", {RValue(8.0), RValue(8.0)}), gif);  // the slot was freed
    EXPECT_EQ(Call("gif_save", {RValue(gif), Str("bad.gif")}), -1);
    EXPECT_NE(log.Text().find("gif_save - the file bad.gif was not written"), std::string::npos);
    EXPECT_EQ(Call("gif_save", {RValue(gif), Str("bad.gif")}), -1);  // freed either way
    EXPECT_TRUE(buffers.buffers.empty());

    Gif_SetBufferSink(nullptr);
    EXPECT_EQ(Call("gif_open", {RValue(8.0), RValue(8.0)}), gif);
    EXPECT_EQ(Call("gif_save_buffer", {RValue(gif)}), -1);
    EXPECT_EQ(Call("gif_open", {RValue(8.0), RValue(8.0)}), gif);
}

}  // namespace
