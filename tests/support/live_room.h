// A running world for tests of compiled events: the compiled-code table made from the given
// code names (their functions defined with the script API in the test), the global object, an
// empty object table, `roomCount` rooms in index order and a live current room (index
// `current`) with the world installed. Everything is torn down again at the end of the scope.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/compiled_table.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"

namespace testsupport {

class LiveRoom {
public:
    template <size_t N>
    LiveRoom(const char* const (&codeNames)[N], int32_t roomCount = 1, int32_t current = 0) {
        std::vector<std::string> missing;
        CompiledScriptEntry* table = Compiled_BuildCodeTable(codeNames, static_cast<int32_t>(N), &missing);
        EXPECT_TRUE(missing.empty());
        Code_SetCompiledTable(table, static_cast<int32_t>(N));
        Variable_Global_CreateObject(1);
        Object_Init();
        Room_Init();
        std::vector<int32_t> order;
        for (int32_t i = 0; i < roomCount; ++i) order.push_back(Room_Add());
        RoomOrder_Set(order.data(), roomCount);
        Instance_SetLastId(100000);
        room = new CRoom();
        Room_SetCurrent(room, current);
        World_Install();
        g_PendingRoom = ROOM_CODE_NONE;
    }
    ~LiveRoom() {
        Room_SetCurrent(nullptr, -1);
        delete room;
        PendingLists_Clear();
        World_Uninstall();
        Room_FreeAll();
        ObjectLists_Free();
        Object_FreeAll();
        Code_SetCompiledTable(nullptr, 0);
        g_PendingRoom = ROOM_CODE_NONE;
    }
    LiveRoom(const LiveRoom&) = delete;
    LiveRoom& operator=(const LiveRoom&) = delete;

    CRoom* room = nullptr;
};

}  // namespace testsupport
