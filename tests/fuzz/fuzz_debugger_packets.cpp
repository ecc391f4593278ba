// Fuzz harness of the debugger's packets: bytes a debugger sends arrive at the runner's debug
// server over a real loopback connection (logged in once, kept while the server keeps it) and
// go through its reassembly and packet handling: headers, sizes, commands, addresses, paging
// windows and expression packages, over a small world. The first byte cuts the rest in two
// sends with a service pass after each, so packets also arrive in pieces. A bad header drops
// the connection (the next input logs in again); quit closes the server (it is opened again).
#include <cstring>
#include <vector>

#include "host/debugger.h"
#include "host/debugger_protocol.h"
#include "platform/os_info.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/services.h"
#include "runtime/internal_ops.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "stdlib/builtins_type.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"

namespace {

TcpClient s_client;
bool s_loggedIn = false;

void MakeWorld() {
    Variable_Global_CreateObject(4);
    Variable_Global_Init();
    fuzz::MakeSmallWorld(1, 1, 0, USER_VARIABLE_BASE);
}

// Reads whatever the server sent (replies are not checked: only that the server survives).
void Drain() {
    uint8_t buffer[1 << 16];
    while (s_client.IsOpen()) {
        const int64_t n = s_client.Receive(buffer, sizeof buffer);
        if (n < 0) {
            s_client.Close();
            s_loggedIn = false;
        }
        if (n <= 0) return;
    }
}

bool Connect() {
    if (!Debug_ServerExists() && !Debug_OpenServer(0, false)) return false;
    if (s_loggedIn && s_client.IsOpen()) return true;
    s_client.Close();
    int32_t error = 0;
    if (!s_client.Connect(Debug_ServerPort(), &error)) return false;
    Debug_Tick();  // accepts and greets
    const uint32_t login[3] = {DEBUG_LOGIN_REQUEST_1, DEBUG_LOGIN_REQUEST_2, 16};
    if (!s_client.Send(login, sizeof login)) return false;
    Debug_Tick();
    Drain();
    s_loggedIn = s_client.IsOpen();
    return s_loggedIn;
}

}  // namespace

int fuzz::DebuggerPackets(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::QuietConsoles();
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);  // errors become script exceptions
        if (Function_GetCount() == 0) {
            JS_RegisterInternalFunctions();
            TypeBuiltins_Register();
        }
        MakeWorld();
        return true;
    }();
    (void)ready;
    if (size < 1 || size > (1u << 20)) return 0;
    if (!Connect()) return 0;
    const size_t cut = 1 + (size - 1) * data[0] / 255;
    const uint8_t* parts[2] = {data + 1, data + cut};
    const size_t lengths[2] = {cut - 1, size - cut};
    for (int i = 0; i < 2; ++i) {
        if (lengths[i] && !s_client.Send(parts[i], lengths[i])) break;
        Debug_Tick();
        Drain();
    }
    // The next input starts from a running game with no breakpoints.
    Debug_SetPaused(false);
    Debug_ClearBreakpoints();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::DebuggerPackets)
