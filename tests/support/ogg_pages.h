// Ogg pages for tests and fuzz harnesses that change a stream's bytes and keep its pages valid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

// The length of the page at `page` (header, segment table and body) when the whole page lies
// within `size` bytes, else 0. The capture pattern is not checked.
inline size_t OggPageLength(const uint8_t* page, size_t size) {
    if (size < 27) return 0;
    const size_t segments = page[26];
    if (27 + segments > size) return 0;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += page[27 + i];
    const size_t length = 27 + segments + body;
    return length <= size ? length : 0;
}

// Sets the checksum of the page of `length` bytes at `page`.
inline void SetOggPageChecksum(uint8_t* page, size_t length) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::memset(page + 22, 0, 4);
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ page[i]) & 0xFF];
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

}  // namespace testsupport
