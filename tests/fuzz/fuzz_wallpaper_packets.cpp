// Fuzz harness of the live-wallpaper connection's packets: the bytes a wallpaper host sends
// (length words and JSON texts) arrive over a real loopback connection at the runner's
// connection manager and go through its reassembly, JSON parsing and config merging, with a
// config already defined by wallpaper_set_config. The first byte cuts the rest in two sends
// with a processing pass after each, so messages also arrive in pieces. A dropped connection
// is made again by the next pass.
#include <vector>

#include "data/json.h"
#include "host/command_line.h"
#include "host/wallpaper.h"
#include "platform/tcp_listener.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/internal_ops.h"
#include "runtime/variables.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

namespace {

TcpListener s_host;
TcpConnection s_peer;

const char kDefinition[] =
    R"([{"type": "section", "name": "colours", "children": [{"name": "sky", "value": 3}, )"
    R"({"name": "sea", "value": "blue"}]}, {"name": "volume", "value": 0.5}, {"name": "on", "value": true}])";

void Define() {
    int32_t id = -1;
    if (!Function_Find("wallpaper_set_config", &id)) {
        WallpaperBuiltins_Register();
        Function_Find("wallpaper_set_config", &id);
    }
    RValue definition;
    if (!Json_ParseText(definition, kDefinition)) __builtin_trap();
    RValue* args[1] = {&definition};
    RValue result;
    Builtin_CallByIndex(nullptr, nullptr, result, 1, id, args);
}

// Takes the manager's connection when it is made, and reads what it sent.
void Serve() {
    if (s_peer.fd < 0 || s_peer.closed) {
        Tcp_Close(&s_peer);
        s_peer = TcpConnection{};
        s_peer.fd = s_host.Accept();
    }
    std::vector<uint8_t> sent;
    if (s_peer.fd >= 0 && !Tcp_Receive(&s_peer, &sent)) Tcp_Close(&s_peer);
}

}  // namespace

int fuzz::WallpaperPackets(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::QuietConsoles();
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);  // errors become script exceptions
        if (Function_GetCount() == 0) JS_RegisterInternalFunctions();
        fuzz::MakeRootSet();  // the config struct is rooted, and the merges' leftovers collected
        std::string error;
        if (!s_host.Open(0, &error)) return false;
        g_RunnerSwitches.wallpaper = true;
        NetworkManager_SetPort(s_host.Port());
        NetworkManager_SetPingInterval(1);  // every pass checks the connection
        NetworkManager_Start();
        Define();
        return true;
    }();
    if (!ready || size < 1 || size > (1u << 20)) return 0;
    // The runner collects once a frame; here every 64 inputs.
    static uint32_t s_inputs = 0;
    if (++s_inputs % 64 == 0) GC_CollectAll();
    NetworkManager_Process();
    Serve();
    if (s_peer.fd < 0) return 0;
    const size_t cut = 1 + (size - 1) * data[0] / 255;
    const uint8_t* parts[2] = {data + 1, data + cut};
    const size_t lengths[2] = {cut - 1, size - cut};
    for (int i = 0; i < 2; ++i) {
        if (lengths[i] && !Tcp_Send(&s_peer, parts[i], lengths[i])) break;
        try {
            NetworkManager_Process();
        } catch (const VXZSCException&) {
        }
        Serve();
    }
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::WallpaperPackets)
