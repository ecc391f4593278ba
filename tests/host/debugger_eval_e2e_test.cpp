// The built zanther binary under the debugger option, driven by a loopback client that sends
// watches whose bytecode misuses the array instructions (pushac on a number, popaf with no array,
// pushaf on a number) or reads raw slots as a value: each evaluation fails ("Unable to evaluate"), a sound watch in the same
// request still evaluates, and the runner goes on answering.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/debug_client.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;
using testsupport::DebugBody;
using testsupport::DebugClient;
using testsupport::DebugCursor;
using testsupport::DebugReply;
using testsupport::FreePort;
using testsupport::ReadText;

// Watch bytecode: push.d, conv.d.v, push.i, break words.
void PushReal(std::vector<uint32_t>& code, double v) {
    uint32_t words[2];
    std::memcpy(words, &v, 8);
    code.insert(code.end(), {0xC0000000u, words[0], words[1], 0x07500000u});
}
void PushInt(std::vector<uint32_t>& code, int32_t v) {
    code.insert(code.end(), {0xC0020000u, static_cast<uint32_t>(v)});
}
void Break(std::vector<uint32_t>& code, int16_t subcode) {
    code.push_back(0xFF0F0000u | static_cast<uint16_t>(subcode));
}

// One watch package: name, code, no fix-ups, no strings.
void AddWatch(DebugBody& body, uint32_t id, const std::vector<uint32_t>& code) {
    body.U32(id).Text("watch");
    body.U32(static_cast<uint32_t>(code.size() * 4)).Raw(code.data(), code.size() * 4);
    body.U32(0).U32(0).U32(0).U32(0);
}

class DebuggerEvalE2E : public testsupport::RunnerProcessTest {
protected:
    DebuggerEvalE2E() : RunnerProcessTest("zanther_dbgeval_", {.leakCheck = false}) {}
};

TEST_F(DebuggerEvalE2E, MisusedInstructionsFailTheirWatchAndTheRunnerGoesOn) {
    GameDataWriter w;
    BytecodeAssembler step;  // nothing: the game runs until the debugger quits it
    step.PushD(0);
    step.Popz(T_D);
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));
    w.AddObject({.name = "obj_main", .events = {{EV_STEP, 0, "gml_Object_obj_main_Step_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 4, .y = 4, .object = 0}}});
    std::string error;
    const fs::path path = folder / "game.win";
    ASSERT_TRUE(w.WriteFile(path.string(), &error)) << error;

    const uint16_t port = FreePort();
    Start({"-game", path.string(), "-debugger", std::to_string(port)});
    DebugClient client;
    ASSERT_TRUE(client.Connect(port)) << Output();
    client.Login();

    std::vector<uint32_t> pushac, popaf, pushaf, sum;
    PushReal(pushac, 1);
    PushInt(pushac, 0);
    Break(pushac, BRK_PUSHAC);
    PushReal(popaf, 1);
    PushReal(popaf, 2);
    PushInt(popaf, 0);
    Break(popaf, BRK_POPAF);
    PushReal(pushaf, 1);
    PushInt(pushaf, 3);
    Break(pushaf, BRK_PUSHAF);
    // Two raw int64 slots read as one 16-byte value: a string at address 1.
    std::vector<uint32_t> forged = {0xC0030000u, 0u, 1u, 0xC0030000u, 1u, 0u, 0x9E050000u};
    PushReal(sum, 2);
    PushReal(sum, 3);
    sum.push_back(0x0C550000u);  // add.v.v
    DebugBody watches;
    watches.U32(5);
    AddWatch(watches, 1, pushac);
    AddWatch(watches, 2, popaf);
    AddWatch(watches, 3, pushaf);
    AddWatch(watches, 4, forged);
    AddWatch(watches, 5, sum);
    client.Send(10, watches);
    const DebugReply reply = client.Reply();
    ASSERT_EQ(reply.command, 10u) << Output();
    DebugCursor c = reply.Cursor();
    ASSERT_EQ(c.U32(), 5u);
    for (uint32_t id = 1; id <= 4; ++id) {
        EXPECT_EQ(c.U32(), id);
        EXPECT_EQ(c.U32(), 1u);  // a string
        EXPECT_EQ(c.Text(), "Unable to evaluate") << id;
    }
    EXPECT_EQ(c.U32(), 5u);
    EXPECT_EQ(c.U32(), 0u);
    EXPECT_EQ(c.F64(), 5.0);
    EXPECT_TRUE(c.AtEnd());

    // The runner is still there and answers the next request; TearDown ends it.
    DebugBody again;
    again.U32(1);
    AddWatch(again, 9, sum);
    client.Send(10, again);
    const DebugReply second = client.Reply();
    ASSERT_EQ(second.command, 10u) << Output();
    DebugCursor d = second.Cursor();
    EXPECT_EQ(d.U32(), 1u);
    EXPECT_EQ(d.U32(), 9u);
    EXPECT_EQ(d.U32(), 0u);
    EXPECT_EQ(d.F64(), 5.0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << Output();
}

}  // namespace
