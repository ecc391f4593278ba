/*
 * Pins down the runtime's small helpers (hashing, power-of-two rounding, word comparison, path
 * handling, an owning pointer array and a growing text buffer) against literal expected values.
 * Most tests run a table of cases through one function and name the failing input in the message.
 * The two array tests share the static count in Tracked, so each sets it to zero before creating
 * elements. The buffer tests depend on call order, because each capacity follows from the one
 * before it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"
#include "runtime/support.h"
#include "runtime/value.h"

namespace {

TEST(MurmurHash3, PublishedVectors) {
    struct Case {
        const char* text;
        // The length is given separately because strlen would see the four-NUL input as empty, yet
        // it must hash differently from "".
        size_t length;
        uint32_t seed;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7u},
        {"", 0, 0xFFFFFFFFu, 0x81F16F39u},
        {"\0\0\0\0", 4, 0, 0x2362F9DEu},
        {"a", 1, 0x9747B28Cu, 0x7FA09EA6u},
        {"aaaa", 4, 0x9747B28Cu, 0x5A97808Au},
        {"abcd", 4, 0x9747B28Cu, 0xF0478627u},
        {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MurmurHash3_32(c.text, c.length, c.seed), c.expected) << '"' << c.text << '"';
    }
}

TEST(MurmurHash3, DoesNotDependOnAlignment) {
    alignas(8) char buffer[64];
    const char* text = "unaligned blocks are read byte by byte";
    uint32_t aligned = MurmurHash3_32(text, std::strlen(text), 7);
    // Offsets 1 to 3 cover each misalignment of a four-byte read. The text is 38 bytes long, so
    // both whole blocks and a two-byte tail are exercised, and 3 + 38 stays inside the buffer.
    for (int offset = 1; offset < 4; ++offset) {
        std::memcpy(buffer + offset, text, std::strlen(text));
        EXPECT_EQ(MurmurHash3_32(buffer + offset, std::strlen(text), 7), aligned);
    }
}

TEST(Support, HashInt64) {
    // The four values fit low word times 0x9E3779B9, plus high word, plus one, modulo 2^32. For -1
    // the product 0x61C88647 plus 0xFFFFFFFF wraps to 0x61C88646 before the one is added.
    EXPECT_EQ(Hash_Int64(0), 1u);
    EXPECT_EQ(Hash_Int64(1), 0x9E3779B9u + 1u);
    EXPECT_EQ(Hash_Int64(-1), 0x61C88646u + 1u);
    EXPECT_EQ(Hash_Int64(INT64_MIN), 0x80000000u + 1u);
}

TEST(Support, NextPowerOfTwo) {
    // Zero and exact powers map to themselves. Above 0x80000000 the next power needs a 33rd bit,
    // so the result is 0, which callers must not take for a usable size.
    const uint32_t cases[][2] = {
        {0, 0},           {1, 1},           {2, 2},           {3, 4},
        {5, 8},           {8, 8},           {9, 16},          {1000, 1024},
        {0x40000001u, 0x80000000u},         {0x80000000u, 0x80000000u},
        {0x80000001u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(Support, CompareFirstWordIsTheWrappedDifference) {
    struct Record {
        uint32_t word;
        int payload;
    };
    struct Case {
        uint32_t a, b;
        int expected;
    };
    // The subtraction is unsigned and then read as signed: 0 - 0xFFFFFFFF wraps to 1, so 0 ranks
    // after the largest word. The result is a true ordering only for words less than 2^31 apart.
    for (Case c : {Case{5, 3, 2}, Case{3, 5, -2}, Case{7, 7, 0}, Case{0, 0xFFFFFFFFu, 1},
                   Case{0x80000000u, 0, INT32_MIN}}) {
        Record a{c.a, 1}, b{c.b, 2};
        EXPECT_EQ(CompareFirstWord(&a, &b), c.expected) << c.a << " - " << c.b;
    }
    // Usable as the comparator of the C library's sort and search.
    Record records[] = {{30, 0}, {10, 1}, {20, 2}};
    // These keys are close together, so the wrapped difference orders them properly; bsearch needs
    // the array sorted by the same comparator.
    std::qsort(records, 3, sizeof(Record), CompareFirstWord);
    Record key{20, 0};
    auto* found = static_cast<Record*>(std::bsearch(&key, records, 3, sizeof(Record), CompareFirstWord));
    ASSERT_NE(found, nullptr);
    // Payload 2 proves that the array's record came back, since the key carries payload 0.
    EXPECT_EQ(found->payload, 2);
}

TEST(Support, PathGetDirectory) {
    struct Case {
        const char* path;
        const char* without;
        const char* with;
    };
    const Case cases[] = {
        {"C:/a/b.txt", "C:/a", "C:/a/"},
        {"C:\\a\\b.txt", "C:\\a", "C:\\a\\"},
        {"a/b\\c.txt", "a/b", "a/b\\"},
        {"b.txt", "", ""},
        {"/b.txt", "", "/"},
        {"a/b/", "a/b", "a/b/"},
        {"", "", ""},
        {nullptr, "", ""},
        {"d\xC3\xA9j\xC3\xA0/\xC3\xBC.txt", "d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0/"},
    };
    // The cut falls at the last separator of either kind, so "a/b\\c.txt" gives "a/b". Keeping the
    // separator is what tells "/b.txt" (root) from "b.txt" (no directory).
    for (const Case& c : cases) {
        for (bool keep : {false, true}) {
            char* dir = Path_GetDirectory(c.path, keep);
            ASSERT_NE(dir, nullptr);
            EXPECT_STREQ(dir, keep ? c.with : c.without) << (c.path ? c.path : "(null)") << " keep " << keep;
            // The caller owns the result even when it is empty or the path was null.
            MemoryManager::Free(dir);
        }
    }
}

TEST(Support, SetPathWithSeparator) {
    struct Case {
        const char* path;
        const char* expected;
    };
    for (Case c : {Case{"/games/demo", "/games/demo/"}, Case{"/games/demo/", "/games/demo/"},
                   Case{"C:\\demo\\", "C:\\demo\\"}, Case{"", "/"}, Case{nullptr, "/"}}) {
        // Starting from a real checks that the first call also replaces a value that is not a
        // string.
        RValue v = 3.0;
        RValue_SetPathWithSeparator(&v, c.path);
        EXPECT_EQ(v.kind, KIND_STRING);
        EXPECT_STREQ(v.AsCStringOrEmpty(), c.expected);
        RValue_SetPathWithSeparator(&v, c.path);  // replacing a string releases the old one
        EXPECT_STREQ(v.AsCStringOrEmpty(), c.expected);
    }
}

// Counts destructions so that ownership can be checked.
struct Tracked {
    static int destroyed;
    int id;
    explicit Tracked(int i) : id(i) {}
    ~Tracked() { ++destroyed; }
};
int Tracked::destroyed = 0;

TEST(OwningArray, SetLengthDeletesWhatFallsOffAndNullsWhatIsAdded) {
    Tracked::destroyed = 0;
    {
        cOwningArrayDelete<Tracked> array;
        array.SetLength(4);
        ASSERT_EQ(array.Length(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(array[i], nullptr);
            array[i] = new Tracked(i);
        }
        array.SetLength(4);
        EXPECT_EQ(Tracked::destroyed, 0);
        array.SetLength(2);
        EXPECT_EQ(Tracked::destroyed, 2);
        EXPECT_EQ(array[1]->id, 1);
        // Slots 2 and 3 held elements already deleted by the shrink. They must come back as null,
        // or the next shrink would delete them twice.
        array.SetLength(5);
        EXPECT_EQ(array[0]->id, 0);
        EXPECT_EQ(array[2], nullptr);
        EXPECT_EQ(array[4], nullptr);
        array.SetLength(0);
        EXPECT_EQ(Tracked::destroyed, 4);
        EXPECT_EQ(array.Items(), nullptr);
        array.SetLength(1);
        array[0] = new Tracked(9);
    }
    EXPECT_EQ(Tracked::destroyed, 5);  // the destructor deletes what is left
}

TEST(OwningArray, ShrinkingGoesThroughTheElementDeleteOperation) {
    struct Recycling : cOwningArrayDelete<Tracked> {
        int recycled = 0;
        // The derived destructor must empty the array itself: once the base destructor runs,
        // virtual calls no longer reach this DeleteElement.
        ~Recycling() override { SetLength(0); }
        void DeleteElement(Tracked* element) override {
            ++recycled;
            delete element;
        }
    };
    Tracked::destroyed = 0;
    int recycled = 0;
    {
        Recycling array;
        array.SetLength(3);
        for (int i = 0; i < 3; ++i) array[i] = new Tracked(i);
        array.SetLength(1);
        EXPECT_EQ(array.recycled, 2);
        // Copied out because the member dies with the array. It stays at 2; the element deleted by
        // the destructor shows only in the total of 3.
        recycled = array.recycled;
    }
    EXPECT_EQ(recycled, 2);
    EXPECT_EQ(Tracked::destroyed, 3);
}

TEST(TextBuffer, GrowRule) {
    TextBuffer buffer;
    buffer.Grow(10);
    EXPECT_EQ(buffer.Capacity(), 15);  // empty: 1.5 x the request
    // With no text yet, (0 + 4) x 1.5 = 6 loses to 15 x 1.5 = 22.5, which is cut to 22.
    buffer.Grow(4);
    EXPECT_EQ(buffer.Capacity(), 22);  // 1.5 x the capacity
    // Twenty characters and the NUL take 21 bytes, so capacity 22 must not change.
    buffer.Append("%s", std::string(20, 'x').c_str());
    EXPECT_EQ(buffer.Capacity(), 22);
    buffer.Grow(30);
    EXPECT_EQ(buffer.Capacity(), 75);  // (20 + 30) x 1.5 beats 22 x 1.5
    EXPECT_EQ(std::string(buffer.Text()), std::string(20, 'x'));
}

TEST(TextBuffer, AppendGrowsWhenTextAndNulDoNotFit) {
    TextBuffer buffer;
    EXPECT_STREQ(buffer.Text(), "");
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        buffer.Append("line %d: %s\n", i, "text");
        expected += "line " + std::to_string(i) + ": text\n";
        // Strictly less, because the NUL needs a byte beyond the text.
        ASSERT_LT(buffer.Length(), buffer.Capacity());
    }
    EXPECT_EQ(buffer.Length(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::string(buffer.Text()), expected);

    // Exactly filling: 9 characters and the NUL need 10 bytes.
    TextBuffer exact;
    exact.Grow(6);  // capacity 9
    ASSERT_EQ(exact.Capacity(), 9);
    exact.Append("%s", "123456789");
    EXPECT_GE(exact.Capacity(), 10);
    EXPECT_STREQ(exact.Text(), "123456789");

    buffer.Clear();
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_STREQ(buffer.Text(), "");
}

TEST(TextBuffer, OneAppendFormatsAtMost4096Characters) {
    TextBuffer buffer;
    std::string big(5000, 'y');
    buffer.Append("%s", big.c_str());
    // The limit holds for a single call, not for the buffer: the last 904 characters are dropped,
    // and the next append continues at index 4096.
    EXPECT_EQ(buffer.Length(), TextBuffer::MAX_APPEND);
    buffer.Append("%s", "z");
    EXPECT_EQ(buffer.Length(), TextBuffer::MAX_APPEND + 1);
    EXPECT_EQ(buffer.Text()[TextBuffer::MAX_APPEND], 'z');
}

}  // namespace
