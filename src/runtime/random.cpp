/*
 * Keeps one generator state and turns each step of it into raw words, fractions or bounded
 * integers. The real and integer draws all go through Random_Next, so each draw moves the shared
 * sequence on, by two steps for the 64-bit form. Seeding replaces the whole state, while get and
 * set copy it for saving and replay.
 */
#include "runtime/random.h"

namespace {

constexpr RandomState MakeSeededState(uint32_t seed) {
    RandomState s{};
    uint32_t x = seed;
    for (uint32_t& word : s.state) {
        // The product wraps at 32 bits and the shift keeps the upper half, so each word is below
        // 65536: seed 0 gives 38, then 162.
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    s.index = 0;
    s.seed = seed;
    return s;
}

// Constant-initialised, so the generator holds the seed-0 state before any code runs,
// static initialisers included.
constinit RandomState g_Random = MakeSeededState(0);

}  // namespace

bool g_RandomSeedReadOnly = false;

uint32_t Random_SetSeed(uint32_t seed) {
    g_Random = MakeSeededState(seed);
    return seed;
}

uint32_t Random_Next() {
    uint32_t* S = g_Random.state;
    uint32_t i = g_Random.index & 15u;
    uint32_t a = S[i];
    uint32_t c = S[(i + 13u) & 15u];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = S[(i + 9u) & 15u];
    c ^= c >> 11;
    a = b ^ c;
    S[i] = a;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    // Steps back one place round the ring, so 0 becomes 15.
    i = (i + 15u) & 15u;
    g_Random.index = i;
    a = S[i];
    S[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return S[i];
}

double Random_Real(double x) {
    const double fraction = static_cast<double>(Random_Next()) * (1.0 / 4294967296.0);
    return x == 1.0 ? fraction : fraction * x;
}

int64_t Random_IntBelow(int32_t n) {
    const uint32_t draw = Random_Next();
    // |n| as an unsigned word, so INT32_MIN gives 2^31 rather than overflowing.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    if (magnitude == 0) return 0;
    return static_cast<int64_t>(draw % magnitude);
}

int64_t Random_Int64Below(int64_t n) {
    const uint64_t low = Random_Next();
    // Dropping the top bit keeps the joined value below 2^63.
    const uint64_t high = Random_Next() & 0x7FFFFFFFu;
    const uint64_t value = low | (high << 32);
    const uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (magnitude == 0) return 0;
    // value < 2^63, so the remainder always fits a signed word.
    const int64_t result = static_cast<int64_t>(value % magnitude);
    // With remainder 3, n = 5 gives 3 and n = -5 gives -3.
    return n < 0 ? -result : result;
}

void Random_GetState(RandomState* out) {
    if (out) *out = g_Random;
}

void Random_SetState(const RandomState* in) {
    if (!in) return;
    g_Random = *in;
    g_Random.index &= 15u;
}
