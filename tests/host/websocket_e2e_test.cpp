// The runner itself on bytecode game data that uses the WebSocket and reliable-datagram
// protocols over loopback: a kind 6 client socket upgrades to the runner's own kind 6 server and
// sends a framed packet through it, and a reliable UDP socket sends a datagram to another whose
// script receives it without the reliable header.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/net_game_events.h"
#include "support/debug_client.h"
#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;
using namespace nettest;




// global.buf = buffer_create(1, buffer_fixed, 1); buffer_write(global.buf, buffer_u8, 42)
void MakeBuffer(BytecodeAssembler& create) {
    PushReal(create, 1);
    PushReal(create, 0);
    PushReal(create, 1);
    create.Call("buffer_create", 3);
    create.Pop(Var::Global("buf"), T_V);
    PushReal(create, 42);
    PushReal(create, 1);
    create.PushVar(Var::Global("buf"));
    create.Call("buffer_write", 3);
    create.Popz(T_V);
}

// A kind 6 server and a kind 6 client socket connecting to it with a ws:// URL.
GameDataWriter WebSocketGame(int port) {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 4, .maxLocals = 4};
    BytecodeAssembler create;
    PushReal(create, 4);
    PushReal(create, port);
    PushReal(create, 6);
    create.Call("network_create_server", 3);
    create.Pop(Var::Global("server"), T_V);
    PushReal(create, 6);
    create.Call("network_create_socket", 1);
    create.Pop(Var::Global("client"), T_V);
    PushReal(create, 0);
    PushText(create, w, "ws://127.0.0.1:" + std::to_string(port) + "/");
    create.PushVar(Var::Global("client"));
    create.Call("network_connect_async", 3);
    ShowTop(create);
    MakeBuffer(create);
    w.AddCode(create.Entry("gml_Object_obj_net_Create_0"));
    AddAsyncEvent(w);
    return w;
}

// Two UDP sockets with reliable datagrams on; the first sends one datagram to the second.
GameDataWriter ReliableGame(int portA, int portB) {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 4, .maxLocals = 4};
    BytecodeAssembler create;
    for (const auto& [port, name] : {std::pair<int, const char*>{portA, "server"}, {portB, "client"}}) {
        PushReal(create, port);
        PushReal(create, 1);
        create.Call("network_create_socket_ext", 2);
        create.Pop(Var::Global(name), T_V);
        create.PushVar(Var::Global(name));
        PushReal(create, 2);
        create.Call("network_set_config", 2);
        create.Popz(T_V);
    }
    MakeBuffer(create);
    PushReal(create, 1);
    create.PushVar(Var::Global("buf"));
    PushReal(create, portB);
    PushText(create, w, "127.0.0.1");
    create.PushVar(Var::Global("server"));
    create.Call("network_send_udp", 5);
    ShowTop(create);
    w.AddCode(create.Entry("gml_Object_obj_net_Create_0"));
    AddAsyncEvent(w);
    return w;
}

using testsupport::FreePort;

std::string RunGame(const GameDataWriter& game, const char* name) {
    const fs::path folder = testsupport::TestFolder(name);
    std::string error;
    EXPECT_TRUE(game.WriteFile((folder / "game.win").string(), &error)) << error;
    testsupport::ProgramRun run(folder);
    run.Start({"-game", (folder / "game.win").string(), "-networkdebug"},
              {.workingFolder = folder, .leakCheck = false, .timeLimitSeconds = 60});
    const testsupport::RunResult r = run.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    if (!::testing::Test::HasFailure()) fs::remove_all(folder);
    return r.out;
}

TEST(WebSocketE2E, ScriptWebSocketTalksToTheRunnersWebSocketServer) {
    const std::string log = RunGame(WebSocketGame(FreePort()), "zanther_websocket_e2e_");
    const size_t established = log.find("Socket(1): WebSocket connection established\n");
    const size_t upgraded = log.find("WebSocket handshake completed, switching to WS protocol.\n");
    const size_t connected = log.find("type 4\n1\n", std::max(established, upgraded));
    const size_t sent = log.find("1\n", connected + 9);  // the payload length
    const size_t data = log.find("type 3\n42\n", sent);
    EXPECT_NE(established, std::string::npos) << log;
    EXPECT_NE(upgraded, std::string::npos) << log;
    EXPECT_NE(log.find("Socket(1): Handshake completed.\n"), std::string::npos) << log;
    EXPECT_NE(connected, std::string::npos) << log;
    EXPECT_NE(sent, std::string::npos) << log;
    EXPECT_NE(data, std::string::npos) << log;
}

TEST(WebSocketE2E, ReliableDatagramsBetweenScriptSockets) {
    const int portA = FreePort();
    int portB = FreePort();
    while (portB == portA) portB = FreePort();
    const std::string log = RunGame(ReliableGame(portA, portB), "zanther_reliable_e2e_");
    // One byte of payload: the result is its length; the receiver gets it without the header.
    const size_t sent = log.find("1\n");
    const size_t dumped = log.find("RCV : 00000000 ::  2a\t .\n", sent);
    EXPECT_NE(sent, std::string::npos) << log;
    EXPECT_NE(dumped, std::string::npos) << log;
    EXPECT_NE(log.find("type 3\n42\n", dumped), std::string::npos) << log;
}

}  // namespace
