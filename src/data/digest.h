// MD5 (RFC 1321), SHA-1 (RFC 3174) and base64 with the standard alphabet and "=" padding.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t bits[2];    // message length in bits, low word first
    uint32_t state[4];   // chaining words
    uint8_t buffer[64];  // input block
    uint8_t digest[16];  // the result after MD5Final
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const uint8_t* bytes, size_t length);
void MD5Final(MD5Context* context);

struct SHA1Context {
    uint32_t intermediate[5];  // H0..H4; the digest words after SHA1Result
    uint32_t lengthLow;        // message length in bits
    uint32_t lengthHigh;
    int32_t blockIndex;  // bytes in block
    uint8_t block[64];
    bool computed;
    bool corrupted;
};

void SHA1Reset(SHA1Context* context);
// Input to a computed context, or input that overflows the 64-bit length, corrupts it.
void SHA1Input(SHA1Context* context, const uint8_t* bytes, size_t length);
// Pads and finishes once; false for a corrupted context.
bool SHA1Result(SHA1Context* context);

// Encodes length bytes as base64 text with a NUL after it into output (4 * ceil(n / 3) + 1
// bytes needed). Writes nothing beyond size bytes: a text longer than size is reported as a
// runtime error and nothing is written (false).
bool Base64Encode(const uint8_t* bytes, size_t length, char* output, size_t size);
// Decodes text up to the first "=", the first character outside the alphabet, or the end.
// Bytes are written while they fit size bytes (size - 1 with terminate, and then a NUL after
// them when they took fewer than size - 1). Returns the number of bytes written.
int32_t Base64Decode(const char* text, size_t size, uint8_t* output, bool terminate);
// The number of bytes Base64Decode produces for text: three per full group before the last,
// and the bytes of the last group's valid characters.
int32_t Base64DecodedSize(const char* text);
