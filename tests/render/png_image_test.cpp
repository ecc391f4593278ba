// PNG decoding to RGBA: every colour type comes out as the stored bytes in R, G, B, A order, and
// damaged, truncated or oversized files fail with a reason instead of crashing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/image_decode.h"
#include "render/png_writer.h"

namespace {

using testpng::PngDesc;
using testpng::WritePng;
using Bytes = std::vector<uint8_t>;

// A decode with its reason: the pixels (empty on failure) and the size.
struct Decoded {
    Bytes pixels;
    int32_t width = 0, height = 0;
    std::string reason;
    bool ok = false;
};

Decoded Decode(const uint8_t* data, size_t size) {
    Decoded d;
    uint8_t* p = ReadPNG_DecodeImage(data, size, &d.width, &d.height, &d.reason);
    d.ok = p != nullptr;
    if (p) d.pixels.assign(p, p + static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 4);
    ReadPNG_Free(p);
    return d;
}

PngDesc Desc(uint32_t width, uint32_t height, int colourType, int bitDepth, Bytes rows) {
    PngDesc desc;
    desc.width = width;
    desc.height = height;
    desc.colourType = colourType;
    desc.bitDepth = bitDepth;
    desc.rows = std::move(rows);
    return desc;
}

struct DecodeCase {
    const char* what;
    PngDesc desc;
    Bytes expected;  // RGBA, rows top to bottom
};

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    cases.push_back({"RGBA kept as stored, colour under zero alpha too",
                     Desc(2, 2, PNG_COLOR_TYPE_RGBA, 8, {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 4}),
                     {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 4}});
    cases.push_back({"RGB gets opaque alpha", Desc(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 250, 251, 252}),
                     {1, 2, 3, 255, 250, 251, 252, 255}});
    // Rows of 1-bit samples: 1 0 / 0 1.
    cases.push_back({"1-bit grey expanded to full range", Desc(2, 2, PNG_COLOR_TYPE_GRAY, 1, {0x80, 0x40}),
                     {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}});
    cases.push_back({"grey with alpha", Desc(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 50, 200, 0}),
                     {100, 100, 100, 50, 200, 200, 200, 0}});
    {
        // 4-bit indices 0 1 / 2 1; entries 0 and 1 carry alpha, entry 2 is opaque.
        PngDesc desc = Desc(2, 2, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x21});
        desc.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        desc.paletteAlpha = {0, 128};
        cases.push_back({"palette with transparency", desc,
                         {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 0, 255, 0, 128}});
    }
    {
        PngDesc desc = Desc(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 10, 20, 31});
        desc.transparentColour = png_color_16{0, 10, 20, 30, 0};
        cases.push_back({"RGB colour key becomes transparent", desc, {10, 20, 30, 0, 10, 20, 31, 255}});
    }
    cases.push_back({"16-bit samples keep their high byte",
                     Desc(1, 1, PNG_COLOR_TYPE_RGB, 16, {0xAB, 0x12, 0xCD, 0x34, 0xEF, 0x56}), {0xAB, 0xCD, 0xEF, 255}});
    {
        PngDesc desc = Desc(2, 1, PNG_COLOR_TYPE_RGB, 8, {64, 128, 192, 7, 8, 9});
        desc.gamma = 1.0;
        cases.push_back({"a gamma chunk does not change the bytes", desc, {64, 128, 192, 255, 7, 8, 9, 255}});
    }
    {
        // Interlaced passes must land on the right pixels: every pixel differs.
        Bytes rgba;
        for (uint8_t i = 0; i < 25; ++i) rgba.insert(rgba.end(), {i, uint8_t(i * 2), uint8_t(i * 3), uint8_t(255 - i)});
        PngDesc desc = Desc(5, 5, PNG_COLOR_TYPE_RGBA, 8, rgba);
        desc.interlaced = true;
        cases.push_back({"interlaced", desc, rgba});
    }
    return cases;
}

TEST(ReadPng, DecodesEveryColourTypeToStoredRgba) {
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.what);
        const Bytes file = WritePng(c.desc);
        ASSERT_FALSE(file.empty());
        const Decoded d = Decode(file.data(), file.size());
        ASSERT_TRUE(d.ok) << d.reason;
        EXPECT_EQ(d.width, static_cast<int32_t>(c.desc.width));
        EXPECT_EQ(d.height, static_cast<int32_t>(c.desc.height));
        EXPECT_EQ(d.pixels, c.expected);
    }
}

// A small valid file to damage.
Bytes SampleFile() {
    Bytes rgba;
    for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 3)});
    return testpng::WriteRgba(16, 16, rgba);
}

// The file with the IHDR size replaced (its CRC made right again).
Bytes WithSize(uint32_t width, uint32_t height) {
    Bytes file = SampleFile();
    const size_t ihdr = testpng::FindChunk(file, "IHDR");
    testpng::PutU32(file, ihdr + 8, width);
    testpng::PutU32(file, ihdr + 12, height);
    testpng::FixCrc(file, ihdr);
    return file;
}

TEST(ReadPng, DamagedInputFailsWithAReason) {
    const Bytes good = SampleFile();
    const size_t idat = testpng::FindChunk(good, "IDAT");
    ASSERT_NE(idat, 0u);

    const size_t idatLength = (size_t{good[idat]} << 24) | (size_t{good[idat + 1]} << 16) |
                              (size_t{good[idat + 2]} << 8) | good[idat + 3];
    Bytes badCrc = good;
    badCrc[idat + 8 + idatLength] ^= 0x5A;
    Bytes badStream = good;  // damage with a matching CRC: the compressed data itself is wrong
    badStream[idat + 8 + 10] ^= 0x5A;
    testpng::FixCrc(badStream, idat);
    Bytes badZlibHeader = good;
    badZlibHeader[idat + 8] = 0xFF;
    testpng::FixCrc(badZlibHeader, idat);
    const Bytes notPng = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0};

    struct FailCase {
        const char* what;
        Bytes bytes;
    } const cases[] = {
        {"empty", {}},
        {"not a PNG", notPng},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"IDAT CRC wrong", badCrc},
        {"compressed data corrupt", badStream},
        {"compression header corrupt", badZlibHeader},
        {"zero width", WithSize(0, 16)},
        {"side beyond the limit", WithSize(100000, 1)},
        {"area beyond the limit", WithSize(30000, 30000)},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(d.ok);
        EXPECT_FALSE(d.reason.empty());
        EXPECT_EQ(d.width, -1);
    }
    int32_t w = 0, h = 0;
    EXPECT_EQ(ReadPNG_DecodeImage(notPng.data(), notPng.size(), &w, &h, nullptr), nullptr);  // no reason wanted
}

TEST(ReadPng, EveryTruncationBeforeTheEndChunkFails) {
    const Bytes good = SampleFile();
    const size_t end = testpng::FindChunk(good, "IEND");
    ASSERT_EQ(end + 12, good.size());
    for (size_t length = 0; length <= good.size(); ++length) {
        // A copy of exactly this many bytes, so a read past them is caught by the sanitizers too.
        const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        const Decoded d = Decode(part.data(), part.size());
        // The image is complete once its data chunks are; the end chunk is not needed.
        EXPECT_EQ(d.ok, length >= end) << "length " << length << ": " << d.reason;
        if (!d.ok) {
            EXPECT_FALSE(d.reason.empty()) << "length " << length;
        }
    }
}

}  // namespace
