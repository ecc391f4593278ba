#include "host/entry.h"

#include <cstdio>
#include <cstring>

#include "runtime/memory_manager.h"

namespace {
const char* const kBanner = "Zanther runner 0.1 (Linux x86-64)\n";
const char* const kUsage =
    "usage: zanther [-game <file>] [options]\n"
    "  -game <file>   the game-data file to run (default: data.win beside the executable)\n"
    "  -headless      run without a window\n";
}  // namespace

int Zanther_Main(int argc, char** argv) {
    MemoryManager::Init();
    std::fputs(kBanner, stdout);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "--help") == 0) break;
    }
    std::fputs(kUsage, stdout);
    std::fputs("This build has no game-data loader yet: nothing to run.\n", stdout);
    return 0;
}
