// Fuzz harness of the game-data loader: both passes over arbitrary bytes. Any input must either
// load or fail with a reason; a crash, a sanitizer report or a hang is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/gamedata_loader.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "world/object.h"
#include "world/room_list.h"
#include "world/timeline.h"

namespace {

DummyConsole s_quiet;

// Drops everything one load made, so runs do not pile up state.
void FreeAll() {
    Room_FreeAll();
    Object_FreeAll();
    TimeLine_FreeAll();
    Script_Free();
    Code_ClearTable();
    Code_SetCompiledTable(nullptr, 0);
    if (g_GlobalObject) {
        GCRoots_Remove(g_GlobalObject);
        VXObjectBase::Free(g_GlobalObject, false);
        g_GlobalObject = nullptr;
    }
    Variable_FreeTables();
    GameData_SetImage({});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // ZANTHER_FUZZ_VERBOSE=1 keeps the loader's log (to see why a seed fails).
    static const bool verbose = std::getenv("ZANTHER_FUZZ_VERBOSE") != nullptr;
    if (!verbose) {
        g_DebugConsole = &s_quiet;
        g_ReleaseConsole = &s_quiet;
        g_StartupConsole = &s_quiet;
    }
    GameData_SetImage(std::vector<uint8_t>(data, data + size));
    const bool loaded = LoadGameData();
    if (verbose) std::fprintf(stderr, "load %s (%zu bytes)\n", loaded ? "succeeded" : "failed", size);
    FreeAll();
    return 0;
}
