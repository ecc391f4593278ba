// CRC-32 over the reflected standard polynomial, without the final inversion: the result is
// the bitwise complement of the usual CRC-32 of the same bytes. Map-key and array hashing,
// buffer checksums and network data all use it, so its values must never change.
#pragma once

#include <array>
#include <cstdint>

// The lookup table is built at compile time, so it is valid before any code runs.
extern const std::array<uint32_t, 256> g_CRC32Table;
// Set by CRC32_InitTable; the table itself never depends on it.
extern bool g_CRC32TableBuilt;

// Marks the table built; later calls do nothing.
void CRC32_InitTable();
// CRC of `length` bytes; a length of 0 or less (or null data) gives 0xFFFFFFFF.
uint32_t CRC32_Buffer(const void* data, int32_t length);
// CRC of the bytes before the terminating NUL; null gives 0xFFFFFFFF.
uint32_t CRC32_String(const char* text);
