// A world put together by hand, without game data, for tests and benchmarks: the object and room
// tables opened with `roomCount` rooms in index order, then, once the caller has added its objects,
// a live room entered with the object lists built and the world installed. Close() (or the end of
// the scope) frees it again in the runner's order: the live room, the pending lists, the world,
// the rooms, the object lists, the objects. What the caller set up around it (sprites, variable
// tables, the compiled-code table) stays the caller's to free after Close().
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/services.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"

namespace testsupport {

class BareWorld {
public:
    explicit BareWorld(int32_t roomCount = 1) {
        Object_Init();
        Room_Init();
        std::vector<int32_t> order;
        for (int32_t i = 0; i < roomCount; ++i) order.push_back(Room_Add());
        RoomOrder_Set(order.data(), roomCount);
        Instance_SetLastId(100000);
    }
    ~BareWorld() { Close(); }
    BareWorld(const BareWorld&) = delete;
    BareWorld& operator=(const BareWorld&) = delete;

    // Makes `live` (a new empty room when null; the world owns it from here) the current room at
    // `index`, with the object lists built from the objects added so far.
    CRoom* Enter(CRoom* live = nullptr, int32_t index = 0) {
        CreateObjectLists();
        room = live ? live : new CRoom();
        Room_SetCurrent(room, index);
        World_Install();
        g_PendingRoom = ROOM_CODE_NONE;
        return room;
    }

    void Close() {
        if (closed) return;
        closed = true;
        Room_SetCurrent(nullptr, -1);
        delete room;
        room = nullptr;
        PendingLists_Clear();
        World_Uninstall();
        Room_FreeAll();
        ObjectLists_Free();
        Object_FreeAll();
        g_PendingRoom = ROOM_CODE_NONE;
    }

    CRoom* room = nullptr;

private:
    bool closed = false;
};

}  // namespace testsupport
