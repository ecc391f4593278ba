// The runner itself on bytecode game data that opens a script server and connects a script
// socket to it over loopback: the connect result and the server's connect event arrive as
// Other 68 events in later steps, the packet the client sends arrives at the server as a data
// event whose buffer the script reads, and -networkdebug dumps the traffic.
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


GameDataWriter NetworkGame(int port) {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 4, .maxLocals = 4};

    // global.server = network_create_server(0, port, 4); global.client = network_create_socket(0);
    // show(network_connect_async(global.client, "127.0.0.1", port));
    // global.buf = buffer_create(1, buffer_fixed, 1); buffer_write(global.buf, buffer_u8, 42)
    BytecodeAssembler create;
    PushReal(create, 4);
    PushReal(create, port);
    PushReal(create, 0);
    create.Call("network_create_server", 3);
    create.Pop(Var::Global("server"), T_V);
    PushReal(create, 0);
    create.Call("network_create_socket", 1);
    create.Pop(Var::Global("client"), T_V);
    PushReal(create, port);
    PushText(create, w, "127.0.0.1");
    create.PushVar(Var::Global("client"));
    create.Call("network_connect_async", 3);
    ShowTop(create);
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
    w.AddCode(create.Entry("gml_Object_obj_net_Create_0"));

    AddAsyncEvent(w);
    return w;
}

using testsupport::FreePort;

TEST(NetworkE2E, ScriptSocketAndServerTalkThroughTheStepsNetworkPass) {
    const fs::path folder = testsupport::TestFolder("zanther_network_e2e_");
    std::string error;
    const int port = FreePort();
    ASSERT_TRUE(NetworkGame(port).WriteFile((folder / "game.win").string(), &error)) << error;

    testsupport::ProgramRun run(folder);
    run.Start({"-game", (folder / "game.win").string(), "-networkdebug"},
              {.workingFolder = folder, .leakCheck = false, .timeLimitSeconds = 60});
    const testsupport::RunResult r = run.Finish();
    const std::string& log = r.out;
    EXPECT_EQ(r.exitCode, 0) << log << r.err;
    // connect_async gives the socket's id (the server took id 0) at once, before any event.
    const size_t accept = log.find("Client(2) Connected: 127.0.0.1\n");
    ASSERT_NE(accept, std::string::npos) << log;
    EXPECT_LT(log.find("\n1\n"), accept) << log;
    const size_t connected = log.find("type 4\n1\n");  // succeeded
    const size_t wrote = log.find("WRI : 00000000 ::  2a\t .\n", connected);
    const size_t sent = log.find("13\n", wrote);  // one byte went out as a 13-byte packet
    const size_t dumped =
        log.find("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 01 00 00 00 2a\t . . . . . . . . . . . . .\n", sent);
    const size_t data = log.find("type 3\n42\n", dumped);
    EXPECT_NE(log.find("type 1\n"), std::string::npos) << log;
    EXPECT_NE(connected, std::string::npos) << log;
    EXPECT_NE(wrote, std::string::npos) << log;
    EXPECT_NE(sent, std::string::npos) << log;
    EXPECT_NE(dumped, std::string::npos) << log;
    EXPECT_NE(data, std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

}  // namespace
