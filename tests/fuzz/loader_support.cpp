#include "tests/fuzz/loader_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "anim/anim_curve.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "audio/audio_core.h"
#include "fx/effects_manager.h"
#include "fx/particle_assets.h"
#include "host/extensions.h"
#include "host/gamedata_loader.h"
#include "host/runner_hooks.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/internal_ops.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "runtime/services.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"
#include "world/timeline.h"

namespace {

DummyConsole s_quiet;
// The game every load reads, and what its first pass does besides reading (nothing until
// InstallStartupReaders).
GameStartup s_game;
FirstPassSteps s_firstPass;

// Drops everything one load made, so runs do not pile up state.
void FreeAll() {
    Room_FreeAll();
    Object_FreeAll();
    TimeLine_FreeAll();
    // What the readers that start-up installs keep in their modules' tables, as shutdown frees it.
    AnimCurveTable::Clear();
    SequenceInstances_Clear();
    SequenceTables_ClearSequences();
    Particles_Shutdown();
    ParticleAssets_Clear();
    g_EffectsManager.ForgetDescriptions();
    Exception_ForgetUnhandledHandler();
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
    GameData_Release(s_game);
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
    s_game.bytes.assign(bytes.begin(), bytes.end());
    const bool loaded = LoadGameData(s_game, s_firstPass);
    if (loaded && afterLoad) afterLoad();
    FreeAll();
    return loaded;
}

void fuzz::InstallStartupReaders() {
    static const bool installed = [] {
        Runner_InstallHooks();
        s_firstPass.readExtensions = true;  // read, never bound to a library
        Audio_SetEnabled(true);
        AudioGroup_SetThreadStartFails(true);
        return true;
    }();
    (void)installed;
}

bool fuzz::LoadImageCollecting(std::vector<uint8_t> bytes, void (*afterLoad)()) {
    s_game.bytes.assign(bytes.begin(), bytes.end());
    const bool loaded = LoadGameData(s_game, s_firstPass);
    if (loaded && afterLoad) afterLoad();
    // Without a global object (a load that stopped before making one) the root container is held
    // by nothing, and a collection would free it.
    if (g_GlobalObject && GCRoots_Get()) {
        // What the sweep frees goes here, not to the collector's thread: a replay forked from a
        // process whose thread had started has no thread to wait for.
        g_GCUseThreadRequested = false;
        g_GCUseThread = false;
        GC_CollectAll();
    }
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

void fuzz::NewGlobalObject(int32_t slots) {
    // The game data names its globals before any other name is made; so does this, or the root
    // container's name would take the id of global 0 and a loaded save would overwrite it.
    for (int32_t i = 0; i < slots; ++i) Variable_FindOrAdd(("global" + std::to_string(i)).c_str());
    VXObjectBase* old = g_GlobalObject;
    VXObjectBase* global = Variable_Global_CreateObject(slots);
    GCRoots_HoldInGlobal(global);
    GC_Generation(GC_GENERATION_COUNT - 1).AddRemembered(global);
    if (!old) return;
    // The oldest generation's set made the old one a root; a set of its own generation, when younger,
    // stands for its references to younger objects and keeps nothing once it is unreachable.
    GC_Generation(GC_GENERATION_COUNT - 1).RemoveRemembered(old);
    if (!(old->flags & OBJFLAG_IN_REMEMBERED_SETS)) old->flags &= ~OBJFLAG_REMEMBERED;
    // Freed here, not by the collector's thread: a replay forked from a process whose thread had
    // started has no thread to wait for.
    g_GCUseThreadRequested = false;
    g_GCUseThread = false;
    GC_CollectAll();
}

void fuzz::FixFormSize(std::vector<uint8_t>& bytes) {
    if (bytes.size() < 8 || bytes.size() - 8 > UINT32_MAX || std::memcmp(bytes.data(), "FORM", 4) != 0) return;
    const uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &size, 4);
}

void fuzz::MakeSmallWorld(int32_t objects, int32_t rooms, int32_t secondObject, int32_t member) {
    Object_Init();
    for (int32_t i = 0; i < objects; ++i) Object_Add();
    Room_Init();
    std::vector<int32_t> order;
    for (int32_t i = 0; i < rooms; ++i) order.push_back(Room_Add());
    RoomOrder_Set(order.data(), static_cast<int32_t>(order.size()));
    Instance_SetLastId(100000);
    auto* room = new CRoom();
    Room_SetLive(0, room);
    Room_SetCurrent(room, 0);
    World_Install();
    CInstance* a = room->CreateInstance(16, 32, 0);
    room->CreateInstance(-8, 4, secondObject);
    *a->FindOrAddMember(member) = 2.5;
    g_PendingRoom = ROOM_CODE_NONE;
}

void fuzz::FreeSmallWorld() {
    Room_SetCurrent(nullptr, -1);
    Room_FreeAll();
    PendingLists_Clear();
    World_Uninstall();
    Object_FreeAll();
    g_PendingRoom = ROOM_CODE_NONE;
}
