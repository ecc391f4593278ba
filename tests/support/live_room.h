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
#include "runtime/globals.h"
#include "runtime/variables.h"
#include "support/bare_world.h"

namespace testsupport {

class LiveRoom {
public:
    template <size_t N>
    LiveRoom(const char* const (&codeNames)[N], int32_t roomCount = 1, int32_t current = 0) : world(roomCount) {
        std::vector<std::string> missing;
        CompiledScriptEntry* table = Compiled_BuildCodeTable(codeNames, static_cast<int32_t>(N), &missing);
        EXPECT_TRUE(missing.empty());
        Code_SetCompiledTable(table, static_cast<int32_t>(N));
        Variable_Global_CreateObject(1);
        room = world.Enter(nullptr, current);
    }
    ~LiveRoom() {
        world.Close();
        Code_SetCompiledTable(nullptr, 0);
    }
    LiveRoom(const LiveRoom&) = delete;
    LiveRoom& operator=(const LiveRoom&) = delete;

    BareWorld world;
    CRoom* room = nullptr;
};

}  // namespace testsupport
