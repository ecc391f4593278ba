// Fuzz harness of the game-data loader: both passes over arbitrary bytes. Any input must either
// load or fail with a reason; a crash, a sanitizer report or a hang is a fault. A file that starts
// with "FORM" gets its size word fixed, so mutations that insert or drop bytes reach the chunk
// readers (the size check itself has its own loader tests).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

int fuzz::Loader(const uint8_t* data, size_t size) {
    fuzz::QuietConsoles();
    std::vector<uint8_t> bytes(data, data + size);
    fuzz::FixFormSize(bytes);
    const bool loaded = fuzz::LoadImage(std::move(bytes));
    if (fuzz::Verbose()) std::fprintf(stderr, "load %s (%zu bytes)\n", loaded ? "succeeded" : "failed", size);
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Loader)
