// The process-wide pseudo-random generator: WELL512a, seeded through a 16-bit linear
// congruential sequence. Every script draw and every engine draw (particles, shuffles,
// random motion) takes from the one state, which can be saved and restored whole so that
// rollback and input playback replay identical draws. Main thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

// The whole generator state; also the byte layout of a saved snapshot.
struct RandomState {
    uint32_t state[16];
    uint32_t index;  // 0..15: the word the next step starts from
    uint32_t seed;   // the last seed given to Random_SetSeed
};
static_assert(sizeof(RandomState) == 72, "RandomState snapshot layout");
static_assert(offsetof(RandomState, index) == 64 && offsetof(RandomState, seed) == 68, "RandomState snapshot layout");

// Set while a rollback game runs: scripts may not reseed the generator then.
extern bool g_RandomSeedReadOnly;

// Reseeds the generator and returns the seed.
uint32_t Random_SetSeed(uint32_t seed);
// One generator step; returns the new output word.
uint32_t Random_Next();
// A draw scaled to [0, x) (for positive x); x == 1 exactly returns the unscaled fraction.
double Random_Real(double x);
// A draw modulo |n|. n == 0 (which callers never pass) still draws and gives 0.
int64_t Random_IntBelow(int32_t n);
// A 63-bit value from two draws, modulo |n| and negated for negative n: [0, n) or (n, 0].
// n == 0 still draws twice and gives 0.
int64_t Random_Int64Below(int64_t n);

// Copy the whole state out of or into the generator. A restored index is taken modulo 16,
// so a damaged snapshot can never step outside the ring. Null pointers are ignored.
void Random_GetState(RandomState* out);
void Random_SetState(const RandomState* in);
