// Fuzz harness of the game-data loader: both passes over arbitrary bytes. Any input must either
// load or fail with a reason; a crash, a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

int fuzz::Loader(const uint8_t* data, size_t size) {
    fuzz::QuietConsoles();
    const bool loaded = fuzz::LoadImage(std::vector<uint8_t>(data, data + size));
    if (fuzz::Verbose()) std::fprintf(stderr, "load %s (%zu bytes)\n", loaded ? "succeeded" : "failed", size);
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Loader)
