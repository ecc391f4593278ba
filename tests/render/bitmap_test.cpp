// Bitmaps: pitches per format, blocks made on lock and copied whole, frames of a loader; 32-bit
// bitmaps: conversions, background removal with colour bleed and softening, bounds, alpha,
// sub-rectangles, stretching, and sizes that do not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "render/bitmap.h"
#include "render/bitmap32.h"

namespace {

TEST(TBitmapTest, PitchesFollowFormatAndWidth) {
    struct Case {
        int32_t format, width, pitch;
    } const cases[] = {{1, 10, 1}, {2, 10, 5}, {3, 10, 10}, {4, 10, 20}, {5, 10, 20}, {6, 10, 30}, {7, 10, 40}, {9, 10, 40}};
    for (const Case& c : cases) EXPECT_EQ(TBitmap::PitchFor(c.format, c.width), c.pitch) << c.format;
    TBitmap b;
    EXPECT_EQ(b.ChangeCounter(), -1);
    b.SetWidth(10);
    b.SetFormat(1);
    EXPECT_EQ(b.Pitch(), 1);
    EXPECT_EQ(b.ChangeCounter(), 1);
}

TEST(TBitmapTest, LockMakesAZeroedBlockAndCopiesCarryTheHeader) {
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(nullptr, 3, 2));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->GetFrame(1), nullptr);
    std::unique_ptr<TBitmap> frame(loader->GetFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 3);
    EXPECT_EQ(frame->GetHeight(), 2);
    EXPECT_EQ(frame->BlockSize(), 52u + 24u);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    ASSERT_NE(frame->Lock(1, &row, &pitch), nullptr);
    EXPECT_EQ(pitch, 12);
    row[0] = 0x7F;
    TBitmap copy;
    copy.CopyFrom(frame.get());
    EXPECT_EQ(copy.GetFormat(), 7);
    EXPECT_EQ(copy.GetWidth(), 3);
    uint8_t* copied = nullptr;
    copy.Lock(1, &copied, nullptr);
    EXPECT_EQ(copied[0], 0x7F);

    TBitmap fresh;
    fresh.SetFormat(6);
    fresh.SetWidth(5);
    fresh.SetHeight(4);
    uint8_t* base = fresh.Lock(0, nullptr, &pitch);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(pitch, 15);
    EXPECT_EQ(fresh.BlockSize(), 52u + 60u);
    // A size whose bytes do not fit gets no block at all.
    TBitmap huge;
    huge.SetWidth(1 << 20);
    huge.SetHeight(1 << 20);
    EXPECT_EQ(huge.Lock(0, nullptr, nullptr), nullptr);
    EXPECT_EQ(BitmapLoader_Create(nullptr, 1 << 20, 1 << 20), nullptr);
}

// A copy takes its format from the copied block's bits per pixel, and its pitch from the format.
TEST(TBitmapTest, ACopyTakesItsFormatFromTheHeadersBitsPerPixel) {
    const struct {
        uint16_t bits;
        int32_t format, pitch;  // of a 16-pixel row
    } kCases[] = {{1, 1, 2}, {4, 2, 8}, {8, 3, 16}, {15, 4, 32}, {16, 5, 32}, {24, 6, 48}, {32, 7, 64}, {0, 7, 64}, {12, 7, 64}};
    for (const auto& c : kCases) {
        std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(nullptr, 16, 2));
        std::unique_ptr<TBitmap> source(loader->GetFrame(0));
        ASSERT_NE(source, nullptr);
        uint8_t* pixels = source->Lock(0, nullptr, nullptr);
        ASSERT_NE(pixels, nullptr);
        std::memcpy(pixels - BITMAP_PIXEL_OFFSET + 26, &c.bits, 2);  // the header's bits per pixel
        TBitmap copy;
        copy.CopyFrom(source.get());
        EXPECT_EQ(copy.GetFormat(), c.format) << c.bits;
        int32_t pitch = 0;
        copy.Lock(0, nullptr, &pitch);
        EXPECT_EQ(pitch, c.pitch) << c.bits;
    }
}

// A format-7 TBitmap of w x h pixels in memory byte order.
std::unique_ptr<TBitmap> Rgba(int32_t w, int32_t h, const std::vector<uint32_t>& pixels) {
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_Create(reinterpret_cast<const uint8_t*>(pixels.data()), w, h));
    return std::unique_ptr<TBitmap>(loader->GetFrame(0));
}

TEST(Bitmap32Test, ConversionsAndBackgroundRemoval) {
    constexpr uint32_t white = 0x80FFFFFFu, black = 0x80000000u;
    auto source = Rgba(2, 2, {white, white, black, white});
    CBitmap32 opaque(source.get(), false, false);
    ASSERT_TRUE(opaque.Valid());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(opaque.Pixels()[i] >> 24, 255u);
    EXPECT_EQ(CBitmap32::KeepingAlpha(source.get(), false, false).Pixels()[0] >> 24, 0x80u);

    // The bottom-left colour is the background: that pixel turns transparent and takes the
    // colour of its right neighbour.
    CBitmap32 cut(source.get(), true, false);
    EXPECT_EQ(cut.Pixels()[2], 0x00FFFFFFu);
    EXPECT_EQ(cut.Pixels()[0], 0xFFFFFFFFu);
    EXPECT_EQ(cut.Pixels()[3], 0xFFFFFFFFu);
    // Softening takes 32 from each opaque pixel per transparent pixel around it.
    CBitmap32 soft(source.get(), true, true);
    EXPECT_EQ(soft.Pixels()[0] >> 24, 223u);
    EXPECT_EQ(soft.Pixels()[2] >> 24, 0u);

    // 24-bit sources are made opaque; other formats go through a copy; null is empty.
    TBitmap rgb;
    rgb.SetFormat(6);
    rgb.SetWidth(1);
    rgb.SetHeight(1);
    uint8_t* p = rgb.Lock(0, nullptr, nullptr);
    p[0] = 1, p[1] = 2, p[2] = 3;
    EXPECT_EQ(CBitmap32(&rgb, false, false).Pixels()[0], 0xFF030201u);
    EXPECT_FALSE(CBitmap32::KeepingAlpha(&rgb, false, false).Valid());
    EXPECT_FALSE(CBitmap32(nullptr, false, false).Valid());
}

// Every row of a 32-bit source comes across as it is, its alpha kept, and nothing more: the
// copy holds exactly width x height pixels.
TEST(Bitmap32Test, KeepingAlphaCopiesEveryRowAndNoMore) {
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {16, 16}, {64, 3}, {257, 9}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x01000000u * static_cast<uint32_t>(i % 251) + static_cast<uint32_t>(i);
        auto source = Rgba(w, h, pixels);
        const CBitmap32 copy = CBitmap32::KeepingAlpha(source.get(), false, false);
        ASSERT_TRUE(copy.Valid());
        ASSERT_EQ(copy.GetWidth(), w);
        ASSERT_EQ(copy.GetHeight(), h);
        EXPECT_EQ(copy.ByteLength(), w * h * 4);
        EXPECT_EQ(std::vector<uint32_t>(copy.Pixels(), copy.Pixels() + pixels.size()), pixels);
    }
}

TEST(Bitmap32Test, PixelOperations) {
    CBitmap32 clear(10, 10, 0);
    std::memset(clear.Pixels(), 0, static_cast<size_t>(clear.ByteLength()));
    float bounds[4];
    clear.GetOpaqueBounds(bounds);
    EXPECT_EQ(std::vector<float>(bounds, bounds + 4), (std::vector<float>{9, 9, 0, 0}));
    clear.Pixels()[3 * 10 + 4] = 0xFF000000u;
    clear.Pixels()[6 * 10 + 2] = 0x01000000u;
    clear.GetOpaqueBounds(bounds);
    EXPECT_EQ(std::vector<float>(bounds, bounds + 4), (std::vector<float>{2, 3, 4, 6}));

    CBitmap32 red(1, 1, 0x0000FF);
    EXPECT_EQ(red.Pixels()[0], 0xFFFF0000u);  // the filling constructor puts red in bits 16-23
    CBitmap32 target(2, 2, 0xFFFFFF);
    target.SetAlphaFrom(&red);
    EXPECT_EQ(target.Pixels()[0] >> 24, 85u);
    EXPECT_EQ(target.Pixels()[1] >> 24, 255u);  // outside the other bitmap

    CBitmap32 wide(15, 8, 0);
    EXPECT_FALSE(CBitmap32(wide, 8, 0, 8, 8).Valid());
    EXPECT_TRUE(CBitmap32(wide, 7, 0, 8, 8).Valid());
    EXPECT_FALSE(CBitmap32(wide, -1, 0, 2, 2).Valid());
    // A part holds the source's pixels from its corner on: pixel (x, y) of the source is x + 16 y.
    for (uint32_t i = 0; i < 15 * 8; ++i) wide.Pixels()[i] = (i % 15) + 16 * (i / 15);
    const CBitmap32 part(wide, 3, 2, 2, 2);
    ASSERT_TRUE(part.Valid());
    EXPECT_EQ(std::vector<uint32_t>(part.Pixels(), part.Pixels() + 4),
              (std::vector<uint32_t>{3 + 32, 4 + 32, 3 + 48, 4 + 48}));

    CBitmap32 strip(4, 1, 0);
    for (uint32_t i = 0; i < 4; ++i) strip.Pixels()[i] = 0xA0 + i;
    CBitmap32 narrow(strip);
    narrow.Stretch(2, 1);
    EXPECT_EQ(std::vector<uint32_t>(narrow.Pixels(), narrow.Pixels() + 2), (std::vector<uint32_t>{0xA0, 0xA2}));
    strip.Stretch(8, 1);
    EXPECT_EQ(std::vector<uint32_t>(strip.Pixels(), strip.Pixels() + 8),
              (std::vector<uint32_t>{0xA0, 0xA0, 0xA1, 0xA1, 0xA2, 0xA2, 0xA3, 0xA3}));

    std::unique_ptr<TBitmap> back(target.ToTBitmap());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFormat(), 7);
    uint8_t* row = nullptr;
    back->Lock(0, &row, nullptr);
    uint32_t first;
    std::memcpy(&first, row, 4);
    EXPECT_EQ(first, target.Pixels()[0]);
    // A size whose bytes do not fit is an empty bitmap.
    EXPECT_FALSE(CBitmap32(1 << 20, 1 << 20, 0).Valid());
}

}  // namespace
