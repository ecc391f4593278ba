#include "tests/fuzz/loader_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/audio_core.h"
#include "host/extensions.h"
#include "host/gamedata_loader.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/gc.h"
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
    Audio_FreeAssets();
    Extension_Clear();
    GameData_SetImage({});
}

}  // namespace

bool fuzz::Verbose() {
    static const bool verbose = std::getenv("ZANTHER_FUZZ_VERBOSE") != nullptr;
    return verbose;
}

void fuzz::QuietConsoles() {
    if (Verbose()) return;
    g_DebugConsole = &s_quiet;
    g_ReleaseConsole = &s_quiet;
    g_StartupConsole = &s_quiet;
}

bool fuzz::LoadImage(std::vector<uint8_t> bytes, void (*afterLoad)()) {
    GameData_SetImage(std::move(bytes));
    const bool loaded = LoadGameData();
    if (loaded && afterLoad) afterLoad();
    FreeAll();
    return loaded;
}

void fuzz::MakeRootSet() {
    if (GCRoots_Get()) return;
    const int32_t generation = GC_GetNewObjectGeneration();
    GC_SetNewObjectGeneration(GC_GENERATION_COUNT - 1);
    VXObjectBase* global = g_GlobalObject ? g_GlobalObject : Variable_Global_CreateObject(4);
    auto* roots = new GCObjectContainer();
    GCRoots_SetContainer(roots);
    global->PutObject("ObjectContainer", roots);
    GC_Generation(GC_GENERATION_COUNT - 1).AddRemembered(global);
    GC_SetNewObjectGeneration(generation);
}

void fuzz::FixFormSize(std::vector<uint8_t>& bytes) {
    if (bytes.size() < 8 || bytes.size() - 8 > UINT32_MAX || std::memcmp(bytes.data(), "FORM", 4) != 0) return;
    const uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &size, 4);
}
