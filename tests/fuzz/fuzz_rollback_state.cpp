// Fuzz harness of the rollback state readers: the first byte picks the reader, the rest is the
// state. 0: the listener's load into a small running world whose instance of object 0 is managed
// (with the id list of that instance); 1: the state summary; 2: one value read alone with an
// instance table; 3: the diff of the state against itself with its last byte changed. After a
// load every instance of the room is findable by its id.
#include <cstdio>
#include <vector>

#include "rollback/listener.h"
#include "rollback/state_codec.h"
#include "runtime/error.h"
#include "runtime/globals.h"
#include "runtime/variables.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"

int fuzz::RollbackState(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::QuietConsoles();
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const uint8_t pick = data[0] & 3;
    const uint8_t* state = data + 1;
    const int32_t stateSize = static_cast<int32_t>(size - 1);
    // A rooted global object of its own, the last one's collected: the structs, arrays and curves
    // a state reads are the collector's, and would pile up run after run otherwise.
    fuzz::NewGlobalObject(3);
    Variable_Global_Init();
    fuzz::MakeSmallWorld(2, 2, 1, 3);
    Rollback_Session() = RollbackSessionState{};
    Rollback_Session().inputSize = 2;
    Rollback_MakeInputBuffers(1);
    Object_Find(0)->flags |= OBJECT_FLAG_MANAGED;
    std::vector<int32_t> ids = {0};
    for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext)
        if (i->objectIndex == 0) {
            i->instanceFlags |= IFLAG_MANAGED;
            ids.push_back(i->id);
        }
    ids[0] = static_cast<int32_t>(ids.size() - 1);
    try {
        switch (pick) {
        case 0:
            Rollback::Listener().LoadState(state, stateSize, reinterpret_cast<const uint8_t*>(ids.data()),
                                           static_cast<int32_t>(ids.size() * 4));
            break;
        case 1:
            Rollback_PrintStateSummary(state, stateSize);
            break;
        case 2: {
            StateReader in(state, static_cast<size_t>(stateSize));
            RollbackDeserializer reader({ids.begin() + 1, ids.end()});
            RValue value;
            reader.ReadValue(in, nullptr, nullptr, &value);
            reader.ResolvePending();
            break;
        }
        default: {
            std::vector<uint8_t> other(state, state + stateSize);
            if (!other.empty()) other.back() ^= 0x5A;
            Rollback_DiffStates(state, stateSize, other.data(), static_cast<int32_t>(other.size()));
            break;
        }
        }
    } catch (const VXZSCException&) {
    }
    for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext)
        if (!(i->instanceFlags & IFLAG_DEAD) && !CInstance_FindById(i->id)) __builtin_trap();
    Rollback_Session() = RollbackSessionState{};
    Rollback_SetCurrentFrame(-1);
    fuzz::FreeSmallWorld();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::RollbackState)
