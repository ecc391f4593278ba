/*
 * Checks the CRC-32 functions and their lookup table against fixed values, and the conversion that
 * narrows 16-bit text to bytes. The string form stops at the first NUL and the buffer form goes by
 * its length; on the same text both must give the same result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runtime/crc32.h"
#include "runtime/memory_manager.h"
#include "runtime/text_narrow.h"

namespace {

// Results are the complement of the usual CRC-32 check values.
TEST(CRC32, StringsMatchComplementOfStandardCrc) {
    struct Case {
        const char* text;
        uint32_t expected;
    };
    // The usual check value for "123456789" is 0xCBF43926, and its complement is 0x340BC6D9: the
    // final inversion of the standard is left out. A null string gives the starting value
    // 0xFFFFFFFF.
    const Case cases[] = {
        {"123456789", 0x340BC6D9u},
        {"a", ~0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", ~0x414FA339u},
        {"", 0xFFFFFFFFu},
        {nullptr, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRC32_String(c.text), c.expected) << (c.text ? c.text : "(null)");
        // strlen cannot take the null row, so that row goes through the string form alone.
        if (c.text) {
            EXPECT_EQ(CRC32_Buffer(c.text, static_cast<int32_t>(std::strlen(c.text))), c.expected);
        }
    }
}

TEST(CRC32, BufferLengthRules) {
    const uint8_t bytes[] = {'a', 0, 'b', 0xFF};
    // With no bytes to hash the starting value comes back; a negative length counts as none.
    EXPECT_EQ(CRC32_Buffer(bytes, 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer(bytes, -1), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer(bytes, INT32_MIN), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer(nullptr, 12), 0xFFFFFFFFu);
    // The buffer form hashes past embedded NULs; the string form stops at the first.
    EXPECT_EQ(CRC32_Buffer(bytes, 1), CRC32_String("a"));
    EXPECT_NE(CRC32_Buffer(bytes, 4), CRC32_Buffer(bytes, 1));
    EXPECT_EQ(CRC32_String(reinterpret_cast<const char*>(bytes)), CRC32_String("a"));
}

// The table is valid from the start; initialising only marks it, however often it is called.
TEST(CRC32, TableValidBeforeAndAfterInit) {
    EXPECT_EQ(g_CRC32Table[0], 0u);
    EXPECT_EQ(g_CRC32Table[1], 0x77073096u);
    // Entry 128 of a bit-reflected table is the polynomial itself.
    EXPECT_EQ(g_CRC32Table[128], 0xEDB88320u);
    EXPECT_EQ(g_CRC32Table[255], 0x2D02EF8Du);
    const uint32_t before = CRC32_String("123456789");
    CRC32_InitTable();
    CRC32_InitTable();
    EXPECT_TRUE(g_CRC32TableBuilt);
    EXPECT_EQ(g_CRC32Table[1], 0x77073096u);
    EXPECT_EQ(CRC32_String("123456789"), before);
}

TEST(WideToNarrow, KeepsLowByteOfEachUnit) {
    struct Case {
        const char16_t* text;
        const char* expected;
        size_t length;
    };
    // U+0100 has a zero low byte and leaves a NUL inside the result, so the rows carry their
    // length.
    const Case cases[] = {
        {u"\u00E9", "\xE9", 1},
        {u"\u4E2D", "\x2D", 1},
        {u"Az\u00FF\u0100\uFFFF~", "Az\xFF\x00\xFF~", 6},
        {u"", "", 0},
        {nullptr, "", 0},
    };
    for (const Case& c : cases) {
        char* out = String_WideToNarrow(c.text);
        ASSERT_NE(out, nullptr);
        // One byte more than the length takes in the terminator.
        EXPECT_EQ(std::memcmp(out, c.expected, c.length + 1), 0);
        // The caller owns the result, for null input as well, and frees it through the memory
        // manager.
        MemoryManager::Free(out);
    }
}

}  // namespace
