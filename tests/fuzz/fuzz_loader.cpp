// Fuzz harness of the game-data loader: both passes over arbitrary bytes. Any input must either
// load or fail with a reason; a crash, a sanitizer report or a hang is a fault. A file that starts
// with "FORM" gets its size word fixed, so mutations that insert or drop bytes reach the chunk
// readers (the size check itself has its own loader tests). The chunk readers are the runner's
// own, installed as start-up installs them (without them the sound, curve, sequence, particle and
// effect chunks were skipped), and each load ends with a whole collection, as the running game
// would make one: what a load leaves to the collector is freed, so a long run stays flat.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

int fuzz::Loader(const uint8_t* data, size_t size) {
    fuzz::QuietConsoles();
    fuzz::InstallStartupReaders();
    std::vector<uint8_t> bytes(data, data + size);
    fuzz::FixFormSize(bytes);
    const bool loaded = fuzz::LoadImageCollecting(std::move(bytes));
    if (fuzz::Verbose()) std::fprintf(stderr, "load %s (%zu bytes)\n", loaded ? "succeeded" : "failed", size);
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Loader)
