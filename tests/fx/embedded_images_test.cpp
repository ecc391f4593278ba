// The program's embedded image table: 17 entries, the 64 x 64 raw shape images, the 256 x 128
// debug-font image, the PNG; lookups outside it and pointers in and out of its blobs.
#include <gtest/gtest.h>

#include <cstring>

#include "fx/embedded_images.h"
#include "render/texture.h"

namespace {

uint32_t TableWordAt(const uint8_t* p, size_t at) {
    uint32_t w;
    std::memcpy(&w, p + at, 4);
    return w;
}

TEST(EmbeddedImages, TheTableHoldsTheShapesTheFontAndAPng) {
    EmbeddedImages_SetTable(kEmbeddedImageTable, kEmbeddedImageTableSize);
    ASSERT_EQ(EmbeddedImages_Count(), 17);
    struct Case {
        int32_t first, last;
        uint32_t width, height;
    };
    for (const Case& c : {Case{0, 14, 64, 64}, Case{15, 15, 256, 128}})
        for (int32_t e = c.first; e <= c.last; ++e) {
            size_t size = 0;
            const uint8_t* blob = EmbeddedImages_Entry(e, &size);
            ASSERT_NE(blob, nullptr) << e;
            EXPECT_EQ(std::memcmp(blob, "RAW ", 4), 0) << e;
            EXPECT_EQ(TableWordAt(blob, 4), c.width) << e;
            EXPECT_EQ(TableWordAt(blob, 8), c.height) << e;
            EXPECT_EQ(size, 16 + c.width * c.height * 4) << e;
            EXPECT_TRUE(EmbeddedImages_Contains(blob + size - 1)) << e;
        }
    // Every shape image has some ink and some clear pixels, except the full square (shape 2).
    for (int32_t shape = 0; shape < 14; ++shape) {
        size_t size = 0;
        const uint8_t* blob = EmbeddedImages_Entry(shape + 1, &size);
        int opaque = 0, clear = 0;
        for (size_t p = 16 + 3; p < size; p += 4) {
            if (blob[p] == 0) ++clear;
            else if (blob[p] > 128) ++opaque;
        }
        EXPECT_GT(opaque, 0) << shape;
        if (shape != 2) {
            EXPECT_GT(clear, 0) << shape;
        }
    }
    size_t size = 0;
    const uint8_t* png = EmbeddedImages_Entry(16, &size);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(std::memcmp(png, "\x89PNG", 4), 0);

    EXPECT_EQ(EmbeddedImages_Entry(17, &size), nullptr);
    EXPECT_EQ(size, 0u);  // a miss says so in the size too
    size = 5;
    EXPECT_EQ(EmbeddedImages_Entry(-1, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(EmbeddedImages_Contains(&size));
    // A texture of an entry outside the table is that of an empty image.
    Graphics::Texture* empty = EmbeddedImages_MakeTexture(40);
    ASSERT_NE(empty, nullptr);
    Graphics::FreeTexture(empty);
}

// A table whose words lie: entries with no bytes or reaching past the end are misses, a count the
// table cannot hold empties it, and one too short for a count is no table.
TEST(EmbeddedImages, EntriesTheTableCannotHoldAreMisses) {
    // The count, then a (length, offset) pair per entry; entry 2's four bytes are the last word.
    uint32_t words[8] = {3, 0, 28, 5, 28, 4, 28, 0xABCDEF01u};
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    EmbeddedImages_SetTable(bytes, sizeof words);
    ASSERT_EQ(EmbeddedImages_Count(), 3);
    size_t size = 9;
    EXPECT_EQ(EmbeddedImages_Entry(0, &size), nullptr);  // no bytes
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(EmbeddedImages_Entry(1, &size), nullptr);  // 5 bytes from 28 pass the end at 32
    EXPECT_EQ(EmbeddedImages_Entry(2, &size), bytes + 28);
    EXPECT_EQ(size, 4u);
    EXPECT_TRUE(EmbeddedImages_Contains(bytes));
    EXPECT_TRUE(EmbeddedImages_Contains(bytes + 31));
    EXPECT_FALSE(EmbeddedImages_Contains(bytes + 32));
    words[2] = 33;  // an offset past the end
    EXPECT_EQ(EmbeddedImages_Entry(0, &size), nullptr);
    words[1] = 1;
    EXPECT_EQ(EmbeddedImages_Entry(0, &size), nullptr);
    words[2] = 31;
    EXPECT_EQ(EmbeddedImages_Entry(0, &size), bytes + 31);
    EXPECT_EQ(size, 1u);
    words[0] = 4;  // 4 entries need 36 bytes
    EXPECT_EQ(EmbeddedImages_Count(), 0);
    EXPECT_EQ(EmbeddedImages_Entry(2, &size), nullptr);
    EmbeddedImages_SetTable(bytes, 3);
    EXPECT_EQ(EmbeddedImages_Count(), 0);
    EXPECT_FALSE(EmbeddedImages_Contains(bytes));
    EmbeddedImages_SetTable(kEmbeddedImageTable, kEmbeddedImageTableSize);
    EXPECT_EQ(EmbeddedImages_Count(), 17);
}

}  // namespace
