/*
 * Computes MD5 and SHA-1 digests incrementally and converts bytes to and from base64. Both hashes
 * gather input in a 64-byte block inside the caller's context, run the transform whenever it
 * fills, and finish by appending a 0x80 byte, zeros and the message length in bits. A context has
 * to be initialised first, then fed in any number of pieces, then finished. MD5 reads and writes
 * its words low byte first, SHA-1 high byte first. The base64 functions keep no state between
 * calls.
 */
#include "data/digest.h"

#include <cstring>

#include "runtime/error.h"

// ---- MD5 ------------------------------------------------------------------------------------

namespace {

// n must lie in 1..31, because a shift by 32 is undefined; the callers here use 1 to 30.
uint32_t RotateLeft(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Built from single bytes, so neither the alignment of p nor the host's byte order matters.
uint32_t LoadLE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void StoreLE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Mixes one 64-byte block into the chaining words in four rounds of 16 steps; each round has its
// own mixing function and its own order of reading the block's words.
void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
    static const uint32_t kT[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
    };
    static const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                   5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                   4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                   6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE(block + i * 4);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // Visits all 16 words in steps of five: i = 16 gives 81 & 15 = 1, i = 17 gives 6, i =
            // 18 gives 11.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // Computed before the words shift along, since it needs the old a and b.
        const uint32_t next = b + RotateLeft(a + f + kT[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The result is added to the old state, not stored over it, so each block's outcome depends on
    // all the blocks before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Init(MD5Context* context) {
    std::memset(context, 0, sizeof *context);
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void MD5Update(MD5Context* context, const uint8_t* bytes, size_t length) {
    // The fill level of the buffer is not stored but derived from the bit count: after 100 bytes
    // bits[0] is 800, and 100 & 63 leaves 36 bytes waiting. It must be read before the count is
    // advanced below.
    size_t used = (context->bits[0] >> 3) & 63;
    const uint64_t total =
        (static_cast<uint64_t>(context->bits[1]) << 32 | context->bits[0]) + (static_cast<uint64_t>(length) << 3);
    context->bits[0] = static_cast<uint32_t>(total);
    context->bits[1] = static_cast<uint32_t>(total >> 32);
    while (length > 0) {
        // Takes what is left or what the buffer still has room for, whichever is less, so a block
        // may be completed across several calls.
        const size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(context->buffer + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used == 64) {
            MD5Transform(context->state, context->buffer);
            used = 0;
        }
    }
}

// Finishes through MD5Update itself, so the context's bit count and chaining words change; MD5Init
// has to run before the context serves another message.
void MD5Final(MD5Context* context) {
    uint8_t lengthBytes[8];
    // The length is saved first because the padding passed to MD5Update counts as input and would
    // alter it.
    StoreLE(lengthBytes, context->bits[0]);
    StoreLE(lengthBytes + 4, context->bits[1]);
    const size_t used = (context->bits[0] >> 3) & 63;
    static const uint8_t kPadding[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. With 10 bytes used it adds
    // 46; with 60 used it adds 60, running into a second block. At least one byte, the 0x80, is
    // added, and at most 64, the size of kPadding.
    MD5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    MD5Update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i) StoreLE(context->digest + i * 4, context->state[i]);
}

// ---- SHA-1 ----------------------------------------------------------------------------------

namespace {

void SHA1ProcessBlock(SHA1Context* context) {
    static const uint32_t kK[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const uint8_t* p = context->block + t * 4;
        w[t] = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
               (static_cast<uint32_t>(p[2]) << 8) | p[3];
    }
    // The 16 message words are stretched to 80, each new one drawn from four earlier ones.
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = context->intermediate[0], b = context->intermediate[1], c = context->intermediate[2],
             d = context->intermediate[3], e = context->intermediate[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40)
            f = b ^ c ^ d;
        else if (t < 60)
            f = (b & c) | (b & d) | (c & d);
        else
            f = b ^ c ^ d;
        const uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kK[t / 20];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    context->intermediate[0] += a;
    context->intermediate[1] += b;
    context->intermediate[2] += c;
    context->intermediate[3] += d;
    context->intermediate[4] += e;
    // Empties the block for the next bytes; SHA1Input and SHA1PadMessage both rely on this after a
    // full block.
    context->blockIndex = 0;
}

void SHA1PadMessage(SHA1Context* context) {
    context->block[context->blockIndex++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte remainder reaches index 56 with its 0x80 and
    // still fits; a 56-byte one reaches 57, so this block is filled with zeros and the length goes
    // into another.
    if (context->blockIndex > 56) {
        while (context->blockIndex < 64) context->block[context->blockIndex++] = 0;
        SHA1ProcessBlock(context);
    }
    while (context->blockIndex < 56) context->block[context->blockIndex++] = 0;
    for (int i = 0; i < 4; ++i) {
        context->block[56 + i] = static_cast<uint8_t>(context->lengthHigh >> (24 - 8 * i));
        context->block[60 + i] = static_cast<uint8_t>(context->lengthLow >> (24 - 8 * i));
    }
    SHA1ProcessBlock(context);
}

}  // namespace

void SHA1Reset(SHA1Context* context) {
    std::memset(context, 0, sizeof *context);
    context->intermediate[0] = 0x67452301;
    context->intermediate[1] = 0xEFCDAB89;
    context->intermediate[2] = 0x98BADCFE;
    context->intermediate[3] = 0x10325476;
    context->intermediate[4] = 0xC3D2E1F0;
}

void SHA1Input(SHA1Context* context, const uint8_t* bytes, size_t length) {
    // Empty input returns before the state check, so it leaves even a computed context intact.
    if (length == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = true;
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        context->block[context->blockIndex++] = bytes[i];
        context->lengthLow += 8;
        // The count grows by 8 from zero, so it passes through exactly 0 when it wraps, and that
        // is the moment to carry into the high word.
        if (context->lengthLow == 0) {
            if (++context->lengthHigh == 0) {
                context->corrupted = true;  // the message is longer than 2^64 bits
                return;
            }
        }
        if (context->blockIndex == 64) SHA1ProcessBlock(context);
    }
}

// The digest stays in the intermediate words as numbers, not bytes. A repeated call skips the
// padding and returns true with the same words.
bool SHA1Result(SHA1Context* context) {
    if (context->corrupted) return false;
    if (!context->computed) {
        SHA1PadMessage(context);
        // Clears the leftover message bytes and the length; the digest words are kept.
        std::memset(context->block, 0, sizeof context->block);
        context->lengthLow = 0;
        context->lengthHigh = 0;
        context->computed = true;
    }
    return true;
}

// ---- base64 ---------------------------------------------------------------------------------

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a character of the alphabet, or -1.
int SextetOf(char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

}  // namespace

bool Base64Encode(const uint8_t* bytes, size_t length, char* output, size_t size) {
    // Four characters for every started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // The sum is 64-bit and leaves out the terminator.
    const uint64_t encoded = (static_cast<uint64_t>(length) + 2) / 3 * 4;
    if (encoded > size) {
        Runtime_ReportError(
            "base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
            static_cast<int>(encoded), static_cast<int>(size));
        return false;
    }
    char* out = output;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint8_t b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        *out++ = kAlphabet[b2 & 63];
    }
    const size_t rest = length - i;
    if (rest > 0) {
        // One or two bytes remain, and missing bits count as zero. The single byte 65 gives
        // sextets 16 and 16, hence "QQ==".
        const uint8_t b0 = bytes[i], b1 = rest > 1 ? bytes[i + 1] : 0;
        *out++ = kAlphabet[b0 >> 2];
        *out++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        *out++ = rest > 1 ? kAlphabet[(b1 & 15) << 2] : '=';
        *out++ = '=';
    }
    // A buffer of exactly the encoded length gets the text without a terminator.
    if (static_cast<size_t>(out - output) < size) *out = '\0';
    return true;
}

int32_t Base64Decode(const char* text, size_t size, uint8_t* output, bool terminate) {
    if (!text || !output) return 0;
    // With terminate, one byte is held back from the data; a size of 0 leaves no capacity at all.
    const size_t capacity = terminate ? (size > 0 ? size - 1 : 0) : size;
    size_t written = 0;
    // Bytes beyond the capacity are dropped while the text is still read to its end, so a short
    // buffer receives the leading part.
    auto put = [&](uint8_t byte) {
        if (written < capacity) output[written++] = byte;
    };
    int c[4];
    int k = 0;
    for (const char* p = text; *p && *p != '='; ++p) {
        const int v = SextetOf(*p);
        if (v < 0) break;
        c[k++] = v;
        if (k == 4) {
            // The cast to a byte cuts off the bits that already went into the byte before.
            put(static_cast<uint8_t>((c[0] << 2) | ((c[1] >> 4) & 3)));
            put(static_cast<uint8_t>((c[1] << 4) | ((c[2] >> 2) & 15)));
            put(static_cast<uint8_t>((c[2] << 6) | c[3]));
            k = 0;
        }
    }
    if (k > 0) {
        // The filler 64 has its low six bits clear, so it adds nothing to the bytes that are
        // stored. k leftover characters yield k - 1 bytes: "QQ" gives 65, and a lone character
        // gives none.
        for (int i = k; i < 4; ++i) c[i] = 64;
        const uint8_t group[3] = {static_cast<uint8_t>((c[0] << 2) | ((c[1] >> 4) & 3)),
                                  static_cast<uint8_t>((c[1] << 4) | ((c[2] >> 2) & 15)),
                                  static_cast<uint8_t>((c[2] << 6) | c[3])};
        for (int i = 0; i < k - 1; ++i) put(group[i]);
    }
    if (terminate && size > 0 && written < size - 1) output[written] = 0;
    return static_cast<int32_t>(written);
}

int32_t Base64DecodedSize(const char* text) {
    if (!text) return 0;
    const size_t length = std::strlen(text);
    if (length == 0) return 0;
    // Start of the last group, whole or partial: lengths 5 to 8 all give 4. For "QUJDRA==" that is
    // one full group of 3 bytes, plus two valid characters worth 1, so 4 in total.
    const size_t groups = ((length + 3) & ~static_cast<size_t>(3)) - 4;
    int32_t valid = 0;
    for (const char* p = text + groups; *p && *p != '=' && SextetOf(*p) >= 0; ++p) ++valid;
    return static_cast<int32_t>(groups / 4 * 3) + (valid > 0 ? valid - 1 : 0);
}
