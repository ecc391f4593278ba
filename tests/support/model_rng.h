// The seeded generator of the model and property tests: the same seed draws the same cases, so a
// failing case is found again by its seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace testsupport {

struct Rng {
    std::mt19937 engine;
    explicit Rng(uint32_t seed) : engine(seed) {}
    // A whole number in [lo, hi], both included.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    // A real number in [lo, hi).
    float Real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    // True `percent` times in a hundred.
    bool Chance(int percent) { return Int(0, 99) < percent; }
    template <class T>
    T Pick(std::initializer_list<T> items) {
        return items.begin()[Int(0, static_cast<int>(items.size()) - 1)];
    }
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> out(n);
        for (uint8_t& b : out) b = static_cast<uint8_t>(engine());
        return out;
    }
};

}  // namespace testsupport
