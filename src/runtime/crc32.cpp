/*
 * Computes table-driven checksums of buffers and NUL-terminated strings; both functions start from
 * all ones and fold in one byte at a time, so the same bytes give the same value from either.
 */
#include "runtime/crc32.h"

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Handles one bit per step: a set low bit is shifted out and the polynomial folded in, so
        // eight steps give the table entry for byte n.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr uint32_t CRC32_INITIAL = 0xFFFFFFFFu;

}  // namespace

constinit const std::array<uint32_t, 256> g_CRC32Table = MakeTable();
bool g_CRC32TableBuilt = false;

static_assert(MakeTable()[1] == 0x77073096u && MakeTable()[255] == 0x2D02EF8Du, "reflected CRC-32 table");

void CRC32_InitTable() { g_CRC32TableBuilt = true; }

uint32_t CRC32_Buffer(const void* data, int32_t length) {
    uint32_t crc = CRC32_INITIAL;
    if (!data || length <= 0) return crc;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int32_t k = 0; k < length; ++k) crc = (crc >> 8) ^ g_CRC32Table[(crc ^ bytes[k]) & 0xFFu];
    return crc;
}

uint32_t CRC32_String(const char* text) {
    uint32_t crc = CRC32_INITIAL;
    if (!text) return crc;
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) crc = (crc >> 8) ^ g_CRC32Table[(crc ^ *p) & 0xFFu];
    return crc;
}
