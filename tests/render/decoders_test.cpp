// Image decoders on small fixtures made here with the same libraries (libpng, giflib, libjpeg,
// bzip2): pixels, the size probes, truncations and forged sizes, and the jobs on job workers.
#include <bzlib.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "png_writer.h"
#include "render/image_decode.h"
#include "render/qiof.h"
#include "runtime/console.h"
#include "runtime/job_manager.h"
#include "support/capture_console.h"
#include "support/image_files.h"
#include "support/script_errors.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds small image files to the PNG, GIF, JPEG and QIOF decoders and checks pixels, sizes and
// refusals. Fixtures are built in memory, then often cut short or patched at known header offsets
// to claim sizes their data can't fill. A decoder returns a malloc'd buffer of four bytes per
// pixel that the caller frees, which Pixels does in its destructor; a Pixels must therefore not be
// copied. Width and height start at -1 because a refused image must leave them untouched. The
// asynchronous versions hand the same buffer to a callback on a worker, which then owns it.
struct Pixels {
    uint8_t* data = nullptr;
    int32_t w = -1, h = -1;
    ~Pixels() { std::free(data); }
    const uint8_t* At(int x, int y) const { return data + (static_cast<size_t>(y) * w + x) * 4; }
};

// ---- Fixtures ----

using testimages::Gif;
using testimages::Jpeg;

// Lays out a 12-byte header and then the operations: the tag, width at 4 and height at 6, low byte
// first, and bytes 8 to 11 left zero. For example, width 16384 (0x4000) is stored as 0x00, 0x40.
Bytes Qiof(uint16_t w, uint16_t h, const Bytes& stream) {
    Bytes b(12 + stream.size(), 0);
    std::memcpy(b.data(), "fioq", 4);
    b[4] = static_cast<uint8_t>(w), b[5] = static_cast<uint8_t>(w >> 8);
    b[6] = static_cast<uint8_t>(h), b[7] = static_cast<uint8_t>(h >> 8);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!stream.empty()) std::memcpy(b.data() + 12, stream.data(), stream.size());
    return b;
}

// Packs a whole QIOF file, its header included, with bzip2 behind a second header. Width and
// height therefore appear twice and can be made to disagree, and a nonzero claimed value replaces
// the true unpacked length at offset 8.
Bytes Wrap(const Bytes& plain, uint16_t w, uint16_t h, uint32_t claimed = 0) {
    // bzip2 can make tiny input larger. Its documented worst case is 1% more plus 600 bytes, which
    // this size covers.
    std::vector<char> packed(plain.size() * 2 + 600);
    unsigned int size = static_cast<unsigned int>(packed.size());
    // size goes in as the room available and comes out as the packed length, which sets the size
    // of the file built below.
    BZ2_bzBuffToBuffCompress(packed.data(), &size, const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                             static_cast<unsigned int>(plain.size()), 9, 0, 0);
    const uint32_t length = claimed ? claimed : static_cast<uint32_t>(plain.size());
    Bytes b(12 + size, 0);
    std::memcpy(b.data(), "2zoq", 4);
    b[4] = static_cast<uint8_t>(w), b[5] = static_cast<uint8_t>(w >> 8);
    b[6] = static_cast<uint8_t>(h), b[7] = static_cast<uint8_t>(h >> 8);
    // Stores the length low byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i) b[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    std::memcpy(b.data() + 12, packed.data(), size);
    return b;
}

class Decoders : public ::testing::Test {
protected:
    // Sends console output to m_log, so that tests can check what a decoder reported, and sets the
    // global scale to 1 for plain sizes.
    void SetUp() override {
        m_saved = g_DebugConsole;
        g_DebugConsole = &m_log;
        g_TextureGlobalScale = 1;
    }
    void TearDown() override {
        // m_log dies with the fixture, so leaving the global pointer on it would make the next
        // console write use freed memory.
        g_DebugConsole = m_saved;
        // The PNG test leaves the scale at 4, which would shrink images decoded later with scaling
        // on.
        g_TextureGlobalScale = 1;
    }
    testsupport::CaptureConsole m_log;
    tagIConsole* m_saved = nullptr;
    testsupport::VariableTablesScope m_tables;
};

TEST_F(Decoders, PngColourTypesAndTheGlobalScale) {
    testpng::PngDesc palette;
    palette.width = 2, palette.height = 1, palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 0, 255}};
    // Alpha belongs to the palette entry, so the red pixel comes out half transparent and the blue
    // one opaque.
    palette.paletteAlpha = {128, 255};
    palette.rows = {0, 1};
    const Bytes file = testpng::WritePng(palette);
    Pixels p;
    p.data = ReadPNG_Decode(file.data(), static_cast<int32_t>(file.size()), &p.w, &p.h, false);
    ASSERT_NE(p.data, nullptr);
    EXPECT_EQ(p.At(0, 0)[0], 255);
    EXPECT_EQ(p.At(0, 0)[3], 128);
    EXPECT_EQ(p.At(1, 0)[2], 255);
    EXPECT_EQ(p.At(1, 0)[3], 255);

    testpng::PngDesc grey;
    grey.width = 1, grey.height = 1, grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.rows = {77};
    const Bytes greyFile = testpng::WritePng(grey);
    Pixels g;
    g.data = ReadPNG_Decode(greyFile.data(), static_cast<int32_t>(greyFile.size()), &g.w, &g.h, false);
    ASSERT_NE(g.data, nullptr);
    // Grey is copied into red, green and blue, and alpha is filled with 255 because the file has
    // none.
    EXPECT_EQ(std::vector<int>(g.data, g.data + 4), (std::vector<int>{77, 77, 77, 255}));

    // Each decode hands back a buffer of its own.
    Pixels again;
    again.data = ReadPNG_Decode(greyFile.data(), static_cast<int32_t>(greyFile.size()), &again.w, &again.h, false);
    // g still holds its buffer, so two different addresses can't come from memory that was freed
    // and used again.
    EXPECT_NE(again.data, g.data);

    g_TextureGlobalScale = 4;
    const Bytes big = testpng::WriteRgba(256, 128, Bytes(256 * 128 * 4, 200));
    Pixels s;
    // The last argument turns the global scale on: 256 x 128 divided by 4 gives 64 x 32.
    s.data = ReadPNG_Decode(big.data(), static_cast<int32_t>(big.size()), &s.w, &s.h, true);
    ASSERT_NE(s.data, nullptr);
    EXPECT_EQ(s.w, 64);
    EXPECT_EQ(s.h, 32);
    EXPECT_EQ(s.At(10, 10)[0], 200);
    // 3 / 4 and 1 / 4 would both round down to nothing, so an image this small keeps its size.
    const Bytes thin = testpng::WriteRgba(3, 1, Bytes(12, 9));
    Pixels t;
    t.data = ReadPNG_Decode(thin.data(), static_cast<int32_t>(thin.size()), &t.w, &t.h, true);
    EXPECT_EQ(t.w, 3);
    EXPECT_EQ(t.h, 1);
    int32_t w, h;
    EXPECT_TRUE(ReadPNG_GetSize(big.data(), static_cast<int32_t>(big.size()), &w, &h));
    // The size probe reports what the file says, 256, and not the scaled 64.
    EXPECT_EQ(w, 256);
}

TEST_F(Decoders, GifTransparencyBleedAndOutOfMapIndices) {
    const std::vector<GifColorType> colours = {{255, 0, 0}, {0, 255, 0}};
    // The raster holds index 0 (red) and then index 1 (green), and index 1 is the transparent one.
    const Bytes file = Gif(2, 1, colours, {0, 1}, 1, true);
    Pixels p;
    p.data = ReadGIF(file.data(), static_cast<int32_t>(file.size()), &p.w, &p.h, false, true);
    ASSERT_NE(p.data, nullptr);
    // The transparent pixel takes the colour of its red neighbour in place of its own green, with
    // alpha 0.
    EXPECT_EQ(std::vector<int>(p.At(1, 0), p.At(1, 0) + 4), (std::vector<int>{255, 0, 0, 0}));
    EXPECT_EQ(p.At(0, 0)[3], 255);

    // The flag bit clear: no transparency although an index is named.
    const Bytes plain = Gif(2, 1, colours, {0, 1}, 1, false);
    Pixels q;
    q.data = ReadGIF(plain.data(), static_cast<int32_t>(plain.size()), &q.w, &q.h, false, true);
    ASSERT_NE(q.data, nullptr);
    EXPECT_EQ(q.At(1, 0)[3], 255);
    EXPECT_EQ(q.At(1, 0)[1], 255);

    // A raster index beyond a two-entry map is transparent black.
    const Bytes outside = Gif(2, 1, colours, {0, 3}, -1, false);
    Pixels r;
    // The bleed is off here, so the pixel outside the map keeps its zeros although a red pixel
    // lies beside it.
    r.data = ReadGIF(outside.data(), static_cast<int32_t>(outside.size()), &r.w, &r.h, false, false);
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(std::vector<int>(r.At(1, 0), r.At(1, 0) + 4), (std::vector<int>{0, 0, 0, 0}));
    int32_t w, h;
    EXPECT_TRUE(ReadGIF_GetSize(file.data(), static_cast<int32_t>(file.size()), &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
}

// The bleed reaches the pixels around an image placed inside a larger screen, and no further.
TEST_F(Decoders, GifBleedAroundAnImageInsideALargerScreen) {
    // The last four arguments are the screen size and the image's position: one red pixel at (2,
    // 2) of a 5 x 5 screen.
    const Bytes file = Gif(1, 1, {{255, 0, 0}, {0, 255, 0}}, {0}, -1, false, 5, 5, 2, 2);
    Pixels p;
    p.data = ReadGIF(file.data(), static_cast<int32_t>(file.size()), &p.w, &p.h, false, true);
    ASSERT_NE(p.data, nullptr);
    ASSERT_EQ(p.w, 5);
    ASSERT_EQ(p.h, 5);
    // Neighbours one step away, diagonals included, turn red with alpha 0. Two steps away, as at
    // (0, 2) or (2, 4), the screen stays all zero.
    const struct {
        int x, y;
        std::vector<int> rgba;
    } cases[] = {{2, 2, {255, 0, 0, 255}}, {1, 1, {255, 0, 0, 0}}, {3, 3, {255, 0, 0, 0}}, {1, 3, {255, 0, 0, 0}},
                 {2, 1, {255, 0, 0, 0}},   {0, 0, {0, 0, 0, 0}},     {4, 4, {0, 0, 0, 0}},     {0, 2, {0, 0, 0, 0}},
                 {2, 4, {0, 0, 0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(std::vector<int>(p.At(c.x, c.y), p.At(c.x, c.y) + 4), c.rgba) << c.x << "," << c.y;
}

TEST_F(Decoders, JpegComponentCounts) {
    struct Case {
        int components;
        std::vector<int> sample, expected;
    };
    // One component is repeated across the three colours, three get alpha 255, and with four the
    // last one lands in the alpha place.
    const Case cases[] = {
        {1, {90}, {90, 90, 90, 255}},
        {3, {200, 100, 50}, {200, 100, 50, 255}},
        {4, {10, 20, 30, 40}, {10, 20, 30, 40}},  // CMYK passes as it is
    };
    for (const Case& c : cases) {
        Bytes samples;
        // The whole image is one flat colour, so any pixel can stand for it and compression has no
        // edges to smear.
        for (int i = 0; i < 16 * 16; ++i)
            for (int v : c.sample) samples.push_back(static_cast<uint8_t>(v));
        const Bytes file = Jpeg(16, 16, c.components, samples);
        Pixels p;
        p.data = ReadJPEG(file.data(), static_cast<int32_t>(file.size()), &p.w, &p.h);
        ASSERT_NE(p.data, nullptr) << c.components;
        EXPECT_EQ(p.w, 16);
        // JPEG is lossy and converts between colour spaces, so values may be one step off.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(p.At(7, 9)[k], c.expected[static_cast<size_t>(k)], 1) << c.components;
    }
}

TEST_F(Decoders, QiofOperations) {
    struct Case {
        const char* name;
        uint16_t w;
        Bytes stream;
        std::vector<int> last;  // the last pixel
    };
    // Decoding starts from (0, 0, 0, 255). A short run is the low five bits plus 1, a long run 13
    // bits plus 33, so 0x7F 0xFF gives 8191 + 33 = 8224. Differences are two's complement and wrap
    // in a byte: the fields of 0xAA are -2, giving 254, and the large difference adds 1 to alpha
    // 255, giving 0. Index 0x00 reads place 0, which the stream never wrote, hence four zeros.
    const Case cases[] = {
        {"literal then a short run", 2, {0xFE, 0xFF, 0xFF, 0xFF, 0x40}, {255, 255, 255, 255}},
        {"a run first repeats the start pixel", 3, {0x42}, {0, 0, 0, 255}},
        {"long run of 33", 33, {0x60, 0x00}, {0, 0, 0, 255}},
        {"long run of 8224", 8224, {0x7F, 0xFF}, {0, 0, 0, 255}},
        {"small difference", 1, {0xAA}, {254, 254, 254, 255}},
        {"zero difference", 2, {0x80, 0x80}, {0, 0, 0, 255}},
        {"medium difference", 1, {0xD0, 0x88}, {240, 248, 248, 255}},
        {"large difference", 1, {0xE0, 0x00, 0x01}, {0, 0, 0, 0}},
        {"index of a stored pixel", 2, {0xF8, 0x05, 0x00}, {0, 0, 0, 0}},
        // (5, 0, 0, 255) is stored at (5 ^ 0 ^ 0 ^ 255) mod 64 = 58: alpha counts in the place.
        {"index of the place its alpha gives", 2, {0xF8, 0x05, 0x3A}, {5, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        const Bytes blob = Qiof(c.w, 1, c.stream);
        Pixels p;
        p.data = QIOF_Decode(blob.data(), static_cast<int32_t>(blob.size()), &p.w, &p.h);
        ASSERT_NE(p.data, nullptr) << c.name;
        // Images are one row high, so the last pixel is at w - 1. It comes out right only if the
        // operations before it covered the right number of pixels.
        EXPECT_EQ(std::vector<int>(p.At(c.w - 1, 0), p.At(c.w - 1, 0) + 4), c.last) << c.name;
    }
    // 0x60 0x00 writes exactly 33: a 34-pixel image is left short.
    const Bytes shortImage = Qiof(34, 1, {0x60, 0x00});
    int32_t w = -1, h = -1;
    EXPECT_EQ(QIOF_Decode(shortImage.data(), static_cast<int32_t>(shortImage.size()), &w, &h), nullptr);
    // The refused image must not have written its size either.
    EXPECT_EQ(w, -1);
    // A run past the end is cut there.
    const Bytes cut = Qiof(4, 1, {0x7F, 0xFF});
    Pixels p;
    p.data = QIOF_Decode(cut.data(), static_cast<int32_t>(cut.size()), &p.w, &p.h);
    EXPECT_NE(p.data, nullptr);
    // The run itself is valid, so the refusal comes from the zero width.
    const Bytes empty = Qiof(0, 1, {0x40});
    EXPECT_EQ(QIOF_Decode(empty.data(), static_cast<int32_t>(empty.size()), &w, &h), nullptr);
}

TEST_F(Decoders, WrappedQiof) {
    // One literal pixel and a run of 3 (0x42) fill the four pixels of a 2 x 2 image.
    const Bytes plain = Qiof(2, 2, {0xFE, 0x10, 0x20, 0x30, 0x42});
    const Bytes wrapped = Wrap(plain, 2, 2);
    Pixels p;
    p.data = QIOF_Decode(wrapped.data(), static_cast<int32_t>(wrapped.size()), &p.w, &p.h);
    ASSERT_NE(p.data, nullptr);
    // The literal carries no alpha byte, so alpha stays at its starting value of 255.
    EXPECT_EQ(std::vector<int>(p.At(1, 1), p.At(1, 1) + 4), (std::vector<int>{0x10, 0x20, 0x30, 255}));
    int32_t w = -1, h = -1;
    Bytes damaged = wrapped;
    // Offset 20 is eight bytes into the bzip2 stream, past the header, so unpacking fails while
    // both size fields still look right.
    damaged[20] ^= 0x5A;
    EXPECT_EQ(QIOF_Decode(damaged.data(), static_cast<int32_t>(damaged.size()), &w, &h), nullptr);
    // A claimed length beyond what a 2 x 2 image can need, and an inner size that differs.
    const Bytes greedy = Wrap(plain, 2, 2, 1u << 30);
    EXPECT_EQ(QIOF_Decode(greedy.data(), static_cast<int32_t>(greedy.size()), &w, &h), nullptr);
    // The outer header says 2 x 2 and the inner one 4 x 4. The inner data is a complete image, so
    // the mismatch alone is the reason to refuse it.
    const Bytes other = Wrap(Qiof(4, 4, {0x7F, 0xFF}), 2, 2);
    EXPECT_EQ(QIOF_Decode(other.data(), static_cast<int32_t>(other.size()), &w, &h), nullptr);
    // None of the three refused files may have touched the width.
    EXPECT_EQ(w, -1);
}

// Sizes under the cap that the stream cannot fill are refused from the stream alone: a short run
// for 16384 x 16384 pixels, a wrapped image whose content length claims more than its bzip2
// stream holds, PNG rows that the rest of the file could not deflate to, a GIF raster larger
// than its LZW data can give, and JPEG rows past the end of the scan's data. The same sizes decode when the stream does hold them.
TEST_F(Decoders, SizesTheStreamCannotHoldAreRefused) {
    int32_t w = -1, h = -1;
    // A single run of 8224 pixels for more than 268 million.
    const Bytes shortRun = Qiof(16384, 16384, {0x7F, 0xFF});
    EXPECT_EQ(QIOF_Decode(shortRun.data(), static_cast<int32_t>(shortRun.size()), &w, &h), nullptr);
    // 2048 x 2048 of one colour in runs of 8224 pixels: a small stream that fills a large image.
    Bytes runs;
    // Each pass adds one two-byte run. 4194304 pixels need 511 of them, 1022 bytes, and the last
    // run is cut to the 64 pixels that remain.
    for (uint64_t left = 2048 * 2048; left > 0; left -= std::min<uint64_t>(left, 8224)) runs.insert(runs.end(), {0x7F, 0xFF});
    const Bytes filled = Qiof(2048, 2048, runs);
    Pixels big;
    big.data = QIOF_Decode(filled.data(), static_cast<int32_t>(filled.size()), &big.w, &big.h);
    ASSERT_NE(big.data, nullptr);
    EXPECT_EQ(big.w, 2048);
    // The content is 14 bytes long, but the header claims 268435468, one byte per pixel plus the
    // inner header.
    const Bytes greedy = Wrap(shortRun, 16384, 16384, 12 + 16384u * 16384u);
    EXPECT_EQ(QIOF_Decode(greedy.data(), static_cast<int32_t>(greedy.size()), &w, &h), nullptr);
    const Bytes wrappedRuns = Wrap(filled, 2048, 2048);
    Pixels unwrapped;
    unwrapped.data = QIOF_Decode(wrappedRuns.data(), static_cast<int32_t>(wrappedRuns.size()), &unwrapped.w, &unwrapped.h);
    ASSERT_NE(unwrapped.data, nullptr);
    // The wrapped and the plain file must decode to the same 16 MiB of pixels.
    EXPECT_EQ(std::memcmp(unwrapped.data, big.data, size_t{2048} * 2048 * 4), 0);

    Bytes png = testpng::WriteRgba(2, 2, Bytes(16, 1));
    const size_t ihdr = testpng::FindChunk(png, "IHDR");
    // A chunk starts with a 4-byte length and a 4-byte type, so IHDR's width is at offset 8 and
    // its height at 12.
    testpng::PutU32(png, ihdr + 8, 16000);
    testpng::PutU32(png, ihdr + 12, 16000);
    // Without a matching checksum the file would be refused as corrupt before its size mattered.
    testpng::FixCrc(png, ihdr);
    std::string reason;
    EXPECT_EQ(ReadPNG_DecodeImage(png.data(), png.size(), &w, &h, &reason), nullptr);
    EXPECT_EQ(reason, "image data too short for its size");
    // Four megabytes of one value deflate to very little, so the size check has to let highly
    // compressed but complete images through.
    const Bytes wide = testpng::WriteRgba(1024, 1024, Bytes(size_t{1024} * 1024 * 4, 9));
    Pixels flat;
    flat.data = ReadPNG_Decode(wide.data(), static_cast<int32_t>(wide.size()), &flat.w, &flat.h, false);
    EXPECT_NE(flat.data, nullptr);

    Bytes gif = Gif(2, 2, {{1, 2, 3}, {4, 5, 6}}, Bytes(4, 0), -1, false);
    // The screen and the image descriptor both 16000 x 16000, with the 2 x 2 image's data.
    gif[6] = gif[8] = 0x80, gif[7] = gif[9] = 0x3E;
    // The search starts after the 6-byte signature and 7-byte screen descriptor. 0x2C opens the
    // image descriptor, with width at 5 and height at 7 after it, low byte first: 0x80, 0x3E is
    // 16000. It stops at the first match because the data behind it could hold the same byte.
    for (size_t i = 13; i + 9 < gif.size(); ++i)
        if (gif[i] == 0x2C) {
            gif[i + 5] = gif[i + 7] = 0x80, gif[i + 6] = gif[i + 8] = 0x3E;
            break;
        }
    EXPECT_EQ(ReadGIF(gif.data(), static_cast<int32_t>(gif.size()), &w, &h, false, true), nullptr);
    // A JPEG whose frame claims 16000 x 16000 with an 8 x 8 image's scan: the scan's data ends at
    // the end marker, which is a cut file, not 16000 rows of made-up grey.
    Bytes jpeg = Jpeg(8, 8, 3, Bytes(8 * 8 * 3, 7));
    // 0xFF 0xC0 starts the frame header. Its length and precision come first, so height is at 5
    // and width at 7, high byte first, the reverse of the GIF.
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = 0x3E, jpeg[i + 6] = jpeg[i + 8] = 0x80;
            break;
        }
    EXPECT_EQ(ReadJPEG(jpeg.data(), static_cast<int32_t>(jpeg.size()), &w, &h), nullptr);
}

// Every prefix that cuts into the header or the image data gives null and reads nothing past it.
TEST_F(Decoders, TruncationsGiveNull) {
    const Bytes png = testpng::WriteRgba(5, 4, Bytes(5 * 4 * 4, 0x33));
    const Bytes gif = Gif(5, 4, {{1, 2, 3}, {4, 5, 6}}, Bytes(20, 1), -1, false);
    Bytes rgb;
    for (int i = 0; i < 24 * 24; ++i) rgb.insert(rgb.end(), {static_cast<uint8_t>(i), 80, 160});
    const Bytes jpeg = Jpeg(24, 24, 3, rgb);
    // One literal and a run of 8 (0x47) fill 3 x 3 exactly, so losing even the last byte leaves
    // the image short.
    const Bytes qiof = Qiof(3, 3, {0xFE, 1, 2, 3, 0x47});
    const Bytes wrapped = Wrap(qiof, 3, 3);
    struct Case {
        const char* name;
        const Bytes* file;
        size_t keepsDecodingFrom;  // the shortest prefix that still decodes
        uint8_t* (*decode)(const uint8_t*, int32_t, int32_t*, int32_t*);
    };
    // The PNG can lose its 12-byte closing chunk and the GIF its one-byte trailer and still have
    // all their pixels. For the others the threshold is the full size, so every prefix tried has
    // to fail.
    const Case cases[] = {
        {"png", &png, png.size() - 12,
         [](const uint8_t* d, int32_t n, int32_t* w, int32_t* h) { return ReadPNG_Decode(d, n, w, h, false); }},
        {"gif", &gif, gif.size() - 1,
         [](const uint8_t* d, int32_t n, int32_t* w, int32_t* h) { return ReadGIF(d, n, w, h, false, true); }},
        {"jpeg", &jpeg, jpeg.size(), ReadJPEG},  // the decoder reads up to the end marker
        {"qiof", &qiof, qiof.size(), QIOF_Decode},
        {"2zoq", &wrapped, wrapped.size(), QIOF_Decode},
    };
    for (const Case& c : cases) {
        for (size_t n = 0; n < c.file->size(); ++n) {
            // A copy of exactly n bytes, so that any read past it is a sanitizer report.
            uint8_t* part = static_cast<uint8_t*>(std::malloc(n ? n : 1));
            if (n) std::memcpy(part, c.file->data(), n);
            int32_t w = -1, h = -1;
            // Length zero is passed with a null pointer, which the decoders must take as a refusal
            // and not read.
            uint8_t* pixels = c.decode(n ? part : nullptr, static_cast<int32_t>(n), &w, &h);
            if (n < c.keepsDecodingFrom) {
                EXPECT_EQ(pixels, nullptr) << c.name << " " << n;
                EXPECT_EQ(w, -1) << c.name << " " << n;
            } else {
                EXPECT_NE(pixels, nullptr) << c.name << " " << n;
            }
            // For a refused prefix this frees null, which does nothing.
            std::free(pixels);
            std::free(part);
        }
    }
    EXPECT_TRUE(m_log.Has("ReadPNG :: a PNG error occured\n"));
    EXPECT_TRUE(m_log.Has("Not a PNG\n"));
    EXPECT_TRUE(m_log.Has("ReadGIF :: a GIF error occured\n"));
}

TEST_F(Decoders, ForgedHugeSizesAreRefusedBeforeAllocating) {
    Bytes png = testpng::WriteRgba(2, 2, Bytes(16, 1));
    const size_t ihdr = testpng::FindChunk(png, "IHDR");
    // 65535 x 65535 is about 4.3 billion pixels, and its byte count at four per pixel doesn't fit
    // in 32 bits. Unlike the 16000 used above, it is refused by the size probe too.
    testpng::PutU32(png, ihdr + 8, 65535);
    testpng::PutU32(png, ihdr + 12, 65535);
    testpng::FixCrc(png, ihdr);
    int32_t w = 0, h = 0;
    EXPECT_EQ(ReadPNG_Decode(png.data(), static_cast<int32_t>(png.size()), &w, &h, false), nullptr);
    EXPECT_FALSE(ReadPNG_GetSize(png.data(), static_cast<int32_t>(png.size()), &w, &h));

    Bytes gif = Gif(2, 2, {{1, 2, 3}, {4, 5, 6}}, Bytes(4, 0), -1, false);
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;  // logical screen 65535 x 65535
    EXPECT_EQ(ReadGIF(gif.data(), static_cast<int32_t>(gif.size()), &w, &h, false, true), nullptr);

    const Bytes qiof = Qiof(65535, 65535, {0x7F, 0xFF});
    EXPECT_EQ(QIOF_Decode(qiof.data(), static_cast<int32_t>(qiof.size()), &w, &h), nullptr);

    Bytes rgb(8 * 8 * 3, 7);
    Bytes jpeg = Jpeg(8, 8, 3, rgb);
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: height and width
            // All four size bytes become 0xFF, so the byte order makes no difference here.
            jpeg[i + 5] = jpeg[i + 6] = jpeg[i + 7] = jpeg[i + 8] = 0xFF;
            break;
        }
    EXPECT_EQ(ReadJPEG(jpeg.data(), static_cast<int32_t>(jpeg.size()), &w, &h), nullptr);
}

TEST_F(Decoders, JpegDecoderErrorsAreScriptErrorsOnTheMainThread) {
    Bytes rgb(16 * 16 * 3, 99);
    Bytes jpeg = Jpeg(16, 16, 3, rgb);
    // The scan names Huffman tables that were never defined: the header reads, decoding fails.
    for (size_t i = 0; i + 6 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            // After the scan marker come two length bytes, a component count and the first
            // component's id, so its table selector is at 6. 0x33 picks table 3 for both kinds of
            // coefficient.
            jpeg[i + 6] = 0x33;
            break;
        }
    int32_t w = 0, h = 0;
    const std::string error = testsupport::ErrorOf([&] {
        uint8_t* p = ReadJPEG(jpeg.data(), static_cast<int32_t>(jpeg.size()), &w, &h);
        // Reached only if decoding raised no error; it keeps the buffer from leaking while the
        // test fails.
        std::free(p);
    });
    // The wording isn't compared, just that a script error was raised.
    EXPECT_FALSE(error.empty());
}

TEST_F(Decoders, JpegDecoderErrorsOnAWorkerAreLogged) {
    JobManager* jobs = JobManager_Get();
    jobs->Init(1);
    jobs->Start();
    Bytes jpeg = Jpeg(16, 16, 3, Bytes(16 * 16 * 3, 99));
    for (size_t i = 0; i + 6 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            jpeg[i + 6] = 0x33;  // the scan names Huffman tables never defined
            break;
        }
    struct Result {
        std::mutex mutex;
        std::condition_variable done;
        // The fields start with values a failed decode won't deliver (a size of 0 and pixels
        // true), so the checks below prove that the callback wrote them.
        bool called = false;
        int32_t w = 0, h = 0;
        bool pixels = true;
    } r;
    ASSERT_TRUE(ReadJPEG_DecodeAsync(jpeg.data(), static_cast<int32_t>(jpeg.size()),
                                     [](uint8_t* p, int32_t w, int32_t h, void* user) {
                                         auto* res = static_cast<Result*>(user);
                                         const bool got = p != nullptr;
                                         // The callback owns the buffer. Freeing null after a
                                         // failed decode is harmless.
                                         std::free(p);
                                         std::lock_guard<std::mutex> hold(res->mutex);
                                         res->called = true, res->w = w, res->h = h, res->pixels = got;
                                         // Notifying with the mutex held keeps r alive for the
                                         // call: the waiting test can't leave wait_for, and so
                                         // destroy r, until the lock is released.
                                         res->done.notify_all();
                                     },
                                     &r, -1, false));
    std::unique_lock<std::mutex> hold(r.mutex);
    // The predicate covers a callback that ran before the wait began. The time limit turns a lost
    // callback into a failed test instead of a hang.
    ASSERT_TRUE(r.done.wait_for(hold, std::chrono::seconds(10), [&] { return r.called; }));
    EXPECT_FALSE(r.pixels);
    EXPECT_EQ(r.w, -1);
    EXPECT_EQ(r.h, -1);
    // On a worker the failure reaches the console and the callback gets null and -1, where the
    // main thread raises a script error.
    EXPECT_TRUE(m_log.Has("ReadJPEG :: "));
}

// Collects results from several jobs. pending counts the callbacks still to come, and entries at
// the same place in sizes and gotPixels belong to the same job.
struct AsyncResult {
    std::mutex mutex;
    std::condition_variable done;
    int pending = 0;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<bool> gotPixels;
};

void OnDecoded(uint8_t* pixels, int32_t w, int32_t h, void* user) {
    auto* r = static_cast<AsyncResult*>(user);
    // Noted before the free, since the pointer may not be used afterwards.
    const bool got = pixels != nullptr;
    std::free(pixels);
    std::lock_guard<std::mutex> hold(r->mutex);
    r->sizes.emplace_back(w, h);
    r->gotPixels.push_back(got);
    // The waiting test is woken by the last callback alone, when both lists are complete.
    if (--r->pending == 0) r->done.notify_all();
}

TEST_F(Decoders, JobsCallBackOnAWorker) {
    JobManager* jobs = JobManager_Get();
    jobs->Init(1);
    jobs->Start();
    const Bytes png = testpng::WriteRgba(3, 2, Bytes(24, 5));
    const Bytes gif = Gif(3, 2, {{1, 2, 3}, {4, 5, 6}}, Bytes(6, 0), -1, false);
    const Bytes jpeg = Jpeg(8, 8, 3, Bytes(8 * 8 * 3, 40));
    // 0x45 is a run of 6 pixels, exactly 3 x 2.
    const Bytes qiof = Qiof(3, 2, {0x45});
    using Submit = bool (*)(const uint8_t*, int32_t, ImageDecodeCallback, void*, int32_t, bool);
    const std::pair<const Bytes*, Submit> kinds[] = {
        {&png, ReadPNG_DecodeAsync}, {&gif, ReadGIF_DecodeAsync}, {&jpeg, ReadJPEG_DecodeAsync}, {&qiof, QIOF_DecodeAsync}};
    for (const auto& [file, submit] : kinds) {
        AsyncResult r;
        // Set before anything is submitted, because the worker may call back at once. The
        // submission with a null callback is refused and isn't counted.
        r.pending = 2;
        ASSERT_TRUE(submit(file->data(), static_cast<int32_t>(file->size()), OnDecoded, &r, -1, false));
        // Eleven bytes is less than QIOF's 12-byte header. Submitting still succeeds, because the
        // damage is found on the worker and reported through the callback.
        ASSERT_TRUE(submit(file->data(), 11, OnDecoded, &r, -1, false));  // cut into its header or data
        EXPECT_FALSE(submit(file->data(), static_cast<int32_t>(file->size()), nullptr, &r, -1, false));
        std::unique_lock<std::mutex> hold(r.mutex);
        ASSERT_TRUE(r.done.wait_for(hold, std::chrono::seconds(10), [&] { return r.pending == 0; }));
        ASSERT_EQ(r.sizes.size(), 2u);
        // Each result is judged by whether it has pixels, so the checks don't depend on which job
        // finished first.
        for (size_t i = 0; i < 2; ++i) {
            const bool whole = r.gotPixels[i];
            if (whole) EXPECT_EQ(r.sizes[i].first, file == &jpeg ? 8 : 3);
            else EXPECT_EQ(r.sizes[i], std::make_pair(-1, -1));
        }
        // Exactly one of the two jobs may deliver pixels: the whole file and not the cut one.
        EXPECT_NE(r.gotPixels[0], r.gotPixels[1]);
    }
}

}  // namespace
