// Fuzz harness of the saved-game reader behind game_load: each input is read into a small
// running world (globals, two objects, two rooms, the current one with instances) and the world
// is then checked: a load that failed in the room table kept the old rooms, one that read them
// has every instance of the current room found by its own id. The world is made anew per input.
#include <cstdio>
#include <vector>

#include "data/buffer.h"
#include "host/game_save.h"
#include "runtime/error.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"

namespace {

}  // namespace

std::vector<uint8_t> fuzz::SaveGameImage() {
    static const bool ready = [] {
        fuzz::QuietConsoles();
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);  // errors become script exceptions
        return true;
    }();
    (void)ready;
    fuzz::NewGlobalObject(3);
    Variable_Global_Init();
    RValue text;
    RValue_SetString(&text, "saved");
    Variable_Global_Set(USER_VARIABLE_BASE + 1, ARRAY_INDEX_NONE, &text);
    fuzz::MakeSmallWorld(2, 2, 1, 3);
    g_RunnerState.score = 120;
    IBuffer buffer(1024, eBuffer_Grow, 1);
    Game_WriteState(&buffer);
    std::vector<uint8_t> bytes(buffer.m_pData, buffer.m_pData + buffer.m_position);
    fuzz::FreeSmallWorld();
    return bytes;
}

int fuzz::SaveGame(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::QuietConsoles();
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);
        return true;
    }();
    (void)ready;
    fuzz::NewGlobalObject(3);
    Variable_Global_Init();
    fuzz::MakeSmallWorld(2, 2, 1, 3);
    CRoom* before = g_CurrentRoom;
    IBuffer buffer(static_cast<int32_t>(size), eBuffer_Grow, 1);
    if (size) buffer.WriteRaw(data, static_cast<int32_t>(size), 1);
    buffer.Seek(0, 0);
    try {
        Game_ReadState(&buffer);
    } catch (const VXZSCException&) {
        // "Save game format has changed" and other script errors end the load.
    }
    // Either the old current room or a wholly read one; each of its instances is the one its id finds.
    if (g_CurrentRoom && g_CurrentRoom != before) {
        for (const RoomInstanceList* list : {&g_CurrentRoom->active, &g_CurrentRoom->deactivated})
            for (CInstance* i = list->Head(); i; i = i->roomNext)
                if (CInstance_FindById(i->id) != i) __builtin_trap();
    }
    fuzz::FreeSmallWorld();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::SaveGame)
