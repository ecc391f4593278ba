/*
 * Low-level helpers for the runtime: hashing, power-of-two rounding, path splitting, array storage
 * and a growing text buffer. The hash functions work on plain values and keep no state. Path
 * results and array items come from the memory manager, while the text buffer keeps its own block
 * from malloc and frees it in its destructor. Appending formats into a fixed stack buffer first,
 * then grows the block if needed and copies the text in.
 */
#include "runtime/support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"
#include "runtime/timing.h"

namespace {

inline uint32_t RotateLeft(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Builds the word byte by byte, so the address needs no alignment and the hash is the same on any
// byte order.
inline uint32_t LoadLittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

uint32_t MurmurHash3_32(const void* data, size_t length, uint32_t seed) {
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const size_t blocks = length / 4;
    uint32_t h = seed;

    for (size_t i = 0; i < blocks; ++i) {
        uint32_t k = LoadLittleEndian32(bytes + i * 4);
        k *= c1;
        k = RotateLeft(k, 15);
        k *= c2;
        h ^= k;
        h = RotateLeft(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    const uint8_t* tail = bytes + blocks * 4;
    uint32_t k = 0;
    // Takes the one to three bytes left after the last whole block; a length of 7 has one block,
    // then case 3 falls through to fold in bytes 6, 5 and 4.
    switch (length & 3) {
        case 3: k ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
        case 2: k ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
        case 1:
            k ^= tail[0];
            k *= c1;
            k = RotateLeft(k, 15);
            k *= c2;
            h ^= k;
    }

    h ^= static_cast<uint32_t>(length);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Multiplies unsigned so that overflow wraps, and keeps the upper half of the product. Key 0 gives
// 1.
uint32_t Hash_Int64(int64_t key) {
    uint64_t product = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C55ull;
    return static_cast<uint32_t>(product >> 32) + 1u;
}

// Copies the highest set bit of n - 1 into every lower bit, then adds one: 5 becomes 4, then 7,
// then 8. Decrementing first keeps exact powers, so 8 stays 8. Returns 0 for 0 and for values
// above 2^31, whose result would not fit.
uint32_t NextPowerOfTwo(uint32_t n) {
    if (n == 0 || n > 0x80000000u) return 0;
    --n;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

int CompareFirstWord(const void* a, const void* b) {
    uint32_t wa, wb;
    std::memcpy(&wa, a, sizeof wa);
    std::memcpy(&wb, b, sizeof wb);
    return static_cast<int32_t>(wa - wb);
}

// Separators are ASCII, and no byte of a multi-byte UTF-8 sequence is below 0x80, so a byte
// scan from the end finds the same separator as a scan by code point.
char* Path_GetDirectory(const char* path, bool keepSeparator) {
    size_t length = 0;
    if (path) {
        size_t end = std::strlen(path);
        while (end > 0 && path[end - 1] != '/' && path[end - 1] != '\\') --end;
        // For "a/b.txt" end stops at 2, giving "a/" with the separator or "a" without. A path with
        // no separator, or a null one, gives an empty string, which the caller must still free.
        if (end > 0) length = keepSeparator ? end : end - 1;
    }
    char* result = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    if (!result) return nullptr;
    if (length) std::memcpy(result, path, length);
    result[length] = '\0';
    return result;
}

void RValue_SetPathWithSeparator(RValue* value, const char* path) {
    std::string text = path ? path : "";
    // A null or empty path becomes "/".
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) text.push_back('/');
    RValue_SetString(value, text.c_str(), static_cast<int32_t>(text.size()));
}

void* OwningArray_ResizeItems(void* items, size_t bytes) {
    return items ? MemoryManager::ReAlloc(items, bytes, __FILE__, __LINE__)
                 : MemoryManager::Alloc(bytes, __FILE__, __LINE__, true);
}

void OwningArray_FreeItems(void* items) {
    if (items) MemoryManager::Free(items);
}

void Timer_Sleep(int64_t micros, bool precise) { Timing_Sleep(micros, precise); }

TextBuffer::~TextBuffer() { std::free(m_data); }

// The extra count includes the NUL. With length 10, capacity 16 and extra 11, growth by half gives
// 24 but the need gives 31, so 31 is used.
void TextBuffer::Grow(int32_t extra) {
    if (extra < 0) extra = 0;
    int64_t capacity = m_capacity == 0 ? int64_t{extra} * 3 / 2 : int64_t{m_capacity} * 3 / 2;
    int64_t needed = (int64_t{m_length} + extra) * 3 / 2;
    if (needed > capacity) capacity = needed;
    // The text and its NUL must fit even where 1.5 x rounds down to the request itself.
    if (capacity < int64_t{m_length} + extra) capacity = int64_t{m_length} + extra;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    if (capacity <= m_capacity) return;
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
    // The old block is still in place here, so a failed allocation loses no text; Append checks
    // the capacity again to notice it.
    if (!block) return;
    if (m_data) std::memcpy(block, m_data, static_cast<size_t>(m_length) + 1);
    else block[0] = '\0';
    std::free(m_data);
    m_data = block;
    m_capacity = static_cast<int32_t>(capacity);
}

void TextBuffer::Append(const char* format, ...) {
    char text[MAX_APPEND + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the full length the text wanted, even when it cut it to fit, so the count
    // is limited to what the buffer holds.
    if (n > MAX_APPEND) n = MAX_APPEND;
    if (int64_t{m_length} + n + 1 > m_capacity) {
        Grow(n + 1);
        if (int64_t{m_length} + n + 1 > m_capacity) return;  // out of memory: nothing appended
    }
    std::memcpy(m_data + m_length, text, static_cast<size_t>(n));
    m_length += n;
    m_data[m_length] = '\0';
}

// Keeps the block for reuse by later appends.
void TextBuffer::Clear() {
    m_length = 0;
    if (m_data) m_data[0] = '\0';
}
