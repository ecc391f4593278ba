// The built zanther binary under the debugger option, windowed, on an assembled game with a debug
// file, driven by a loopback client: connect, snapshot and debug file, a breakpoint in the Step
// event pauses with the VM at that pc, step over, into a script and out of it, over to the next
// line, a watch, resume, restart, quit; then the game ends by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/debugger_protocol.h"
#include "support/debug_client.h"
#include "tools/demo/demo_game.h"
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

void Show(BytecodeAssembler& a, GameDataWriter& w, const std::string& text) {
    a.PushS(w.AddString(text));
    a.Conv(T_S, T_V);
    a.Call("show_debug_message", 1);
    a.Popz(T_V);
}
void PushReal(BytecodeAssembler& a, double v) {
    a.PushD(v);
    a.Conv(T_D, T_V);
}

const char* const kStepText = "show(\"step\");\nglobal.r = scr_add(2, 3);\nsteps();\n";

// Code 0 global init, 1 scr_add, 2 the Step event, 3 the room's creation code.
struct Game {
    GameDataWriter writer;
    std::vector<uint8_t> debugFile;
    uint32_t line2 = 0, line3 = 0;  // bytecode offsets of the Step event's second and third lines
};

Game DebugGame() {
    Game g;
    GameDataWriter& w = g.writer;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};

    BytecodeAssembler init;
    init.SourcePosition(0);
    PushReal(init, 0);
    init.Pop(Var::Global("steps"), T_V);
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");

    BytecodeAssembler add;
    add.SourcePosition(0);
    add.PushVar(Var{"argument0", SEL_ARGUMENTS});
    add.SourcePosition(8);
    add.PushVar(Var{"argument1", SEL_ARGUMENTS});
    add.Op(OP_ADD, T_V, T_V);
    add.Ret(T_V);
    w.AddCode(add.Entry("gml_Script_scr_add", 0, 2));
    w.AddScript({.name = "scr_add", .code = "gml_Script_scr_add"});

    BytecodeAssembler step;
    step.SourcePosition(0);
    Show(step, w, "step");
    g.line2 = step.Size();
    step.SourcePosition(14);
    PushReal(step, 3);
    PushReal(step, 2);
    step.Call("scr_add", 2);
    step.Pop(Var::Global("r"), T_V);
    g.line3 = step.Size();
    step.SourcePosition(40);
    step.PushVar(Var::Global("steps"));
    PushReal(step, 1);
    step.Op(OP_ADD, T_V, T_V);
    step.Pop(Var::Global("steps"), T_V);
    step.PushVar(Var::Global("steps"));
    PushReal(step, 30);
    step.Set(CMP_GE, T_V, T_V);
    step.Branch(OP_BF, "end");
    Show(step, w, "game end");
    step.Call("game_end", 0);
    step.Popz(T_V);
    step.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));

    BytecodeAssembler roomCode;
    Show(roomCode, w, "room create");
    w.AddCode(roomCode.Entry("gml_Room_rm_main_Create"));

    // A time line nothing runs: a moment with code at step 5, one without at step 12.
    BytecodeAssembler moment;
    PushReal(moment, 1);
    moment.Popz(T_V);
    w.AddCode(moment.Entry("gml_Timeline_tl_two_0"));
    w.AddTimeline({.name = "tl_two", .moments = {{5, "gml_Timeline_tl_two_0"}, {12, ""}}});

    w.AddObject({.name = "obj_main", .events = {{EV_STEP, 0, "gml_Object_obj_main_Step_0"}}});
    // An object nothing places, with a sprite, mask, depth and parent of its own.
    w.AddObject({.name = "obj_shape", .sprite = 3, .depth = -7, .parent = 0, .mask = 5});
    w.AddRoom({.name = "rm_main", .creationCode = "gml_Room_rm_main_Create", .instances = {{.x = 4, .y = 4, .object = 0}}});
    g.debugFile = BuildDebugInfo({DebugCode{"global.steps = 0;\n", init.LineTable()},
                                  DebugCode{"return a\n + b;\n", add.LineTable()},
                                  DebugCode{kStepText, step.LineTable()}, DebugCode{"show(\"room\");\n", {}}});
    return g;
}

class DebuggerE2E : public testsupport::RunnerProcessTest {
protected:
    DebuggerE2E() : RunnerProcessTest("zanther_dbg_", {.leakCheck = false}) {}

    // Writes the game (with its debug file, when given) and starts the runner on it with the
    // debug server on a free port, holding the game until breakpoints arrive; the client is
    // connected and logged in.
    void StartDebugged(const GameDataWriter& writer, const std::vector<uint8_t>* debugFile, DebugClient& client) {
        const std::string path = Write(writer);
        if (debugFile) {
            std::ofstream out(folder / "game.vxdebug", std::ios::binary);
            out.write(reinterpret_cast<const char*>(debugFile->data()), static_cast<std::streamsize>(debugFile->size()));
        }
        const uint16_t port = FreePort();
        Start({"-game", path, "-debugger", std::to_string(port), "-debuggerwait"});
        ASSERT_TRUE(client.Connect(port)) << Output();
        client.Login();
    }

    // State (11) until it reports paused at a pc other than `notPc`; the {address, pc} found.
    std::pair<uint64_t, uint32_t> WaitPaused(DebugClient& client, int64_t notPc = -1) {
        for (int i = 0; i < 500; ++i) {
            client.Send(11, DebugBody().S32(0));
            const DebugReply reply = client.Reply();
            EXPECT_EQ(reply.command, 11u);
            if (reply.command != 11u) break;
            DebugCursor c = reply.Cursor();
            if (c.U32() == 1) {
                c.U32();
                c.U64();
                const uint64_t address = c.U64();
                const uint32_t pc = c.U32();
                if (address != 0xFFFFFFFFFFFFFFFFull && static_cast<int64_t>(pc) != notPc) return {address, pc};
            }
            usleep(10000);
        }
        ADD_FAILURE() << "never paused";
        return {0, 0};
    }
};

// The snapshot's sections in order; the Step event's bytecode address and scr_add's.
struct Snapshot {
    std::vector<uint32_t> tags;
    uint64_t stepAddress = 0, scriptAddress = 0, roomCodeAddress = 0;
    bool objectFound = false;
    // obj_shape's index, sprite, mask, depth and parent.
    std::vector<uint32_t> shape;
    // The ids of the variable names listed.
    std::vector<int32_t> variableIds;
    // Each time line: its name, then per moment its time, code index and whether it has an address.
    std::vector<std::string> timelines;
};

Snapshot ParseSnapshot(const DebugReply& reply) {
    Snapshot s;
    DebugCursor c = reply.Cursor();
    s.tags.push_back(c.U32());
    EXPECT_EQ(c.U32(), DEBUG_SNAPSHOT_FORMAT);
    EXPECT_EQ(c.U32(), 0u);
    s.tags.push_back(c.U32());
    const uint32_t codes = c.U32();
    std::map<std::string, uint32_t> codeIndex;
    for (uint32_t i = 0; i < codes; ++i) {
        const uint32_t index = c.U32();
        codeIndex[c.Text()] = index;
    }
    s.tags.push_back(c.U32());
    const uint32_t objects = c.U32();
    for (uint32_t i = 0; i < objects; ++i) {
        uint32_t words[6];
        for (uint32_t& word : words) word = c.U32();
        const std::string name = c.Text();
        if (name == "obj_shape") s.shape = {words[0], words[2], words[3], words[4], words[5]};
        for (int type = 0; type < 15; ++type) {
            const uint32_t events = c.U32();
            for (uint32_t e = 0; e < events; ++e) {
                const uint32_t subtype = c.U32();
                const uint32_t index = c.U32();
                const uint64_t address = c.U64();
                const std::string codeName = c.Text();
                if (name == "obj_main" && type == 3 && subtype == 0) {
                    s.stepAddress = address;
                    // The event names its code by the index the code section gave it.
                    s.objectFound = codeName == "gml_Object_obj_main_Step_0" && codeIndex.count(codeName) &&
                                    codeIndex[codeName] == index;
                }
            }
        }
    }
    s.tags.push_back(c.U32());
    const uint32_t scripts = c.U32();
    for (uint32_t i = 0; i < scripts; ++i) {
        const uint32_t index = c.U32();
        uint64_t address = 0;
        if (index != 0xFFFFFFFFu) {
            address = c.U64();
            c.U64();
        }
        if (c.Text() == "scr_add") s.scriptAddress = address;
    }
    s.tags.push_back(c.U32());
    const uint32_t functions = c.U32();
    for (uint32_t i = 0; i < functions; ++i) c.Text();
    const uint32_t variables = c.U32();
    for (uint32_t i = 0; i < variables; ++i) {
        s.variableIds.push_back(c.S32());
        c.Text();
    }
    s.tags.push_back(c.U32());
    const uint32_t rooms = c.U32();
    for (uint32_t i = 0; i < rooms; ++i) {
        c.Text();
        if (c.U32() != 0xFFFFFFFFu) s.roomCodeAddress = c.U64();
        const uint32_t placed = c.U32();
        for (uint32_t k = 0; k < placed; ++k) {
            c.U32();
            c.U64();
            c.Text();
            c.U32();
        }
    }
    s.tags.push_back(c.U32());
    const uint32_t timelines = c.U32();
    for (uint32_t i = 0; i < timelines; ++i) {
        std::string line = c.Text();
        const uint32_t moments = c.U32();
        for (uint32_t m = 0; m < moments; ++m) {
            line += " " + std::to_string(c.U32());
            line += ":" + std::to_string(static_cast<int32_t>(c.U32()));
            line += c.U64() != 0 ? "+" : "";
        }
        s.timelines.push_back(line);
    }
    EXPECT_TRUE(c.AtEnd());
    return s;
}

uint32_t Lo(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return static_cast<uint32_t>(b);
}
uint32_t Hi(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return static_cast<uint32_t>(b >> 32);
}

TEST_F(DebuggerE2E, BreakpointStepWatchResumeRestartQuit) {
    Game game = DebugGame();
    DebugClient client;
    ASSERT_NO_FATAL_FAILURE(StartDebugged(game.writer, &game.debugFile, client));

    client.Send(2);
    const DebugReply snapshotReply = client.Reply();
    ASSERT_EQ(snapshotReply.command, 2u);
    const Snapshot snapshot = ParseSnapshot(snapshotReply);
    EXPECT_EQ(snapshot.tags, (std::vector<uint32_t>{DEBUG_TAG_VERSION, DEBUG_TAG_CODE, DEBUG_TAG_OBJECTS, DEBUG_TAG_SCRIPTS,
                                                    DEBUG_TAG_FUNCTIONS, DEBUG_TAG_CREATION, DEBUG_TAG_TIMELINES}));
    ASSERT_TRUE(snapshot.objectFound);
    EXPECT_EQ(snapshot.shape, (std::vector<uint32_t>{1, 3, 5, static_cast<uint32_t>(-7), 0}));
    // Variable names go by their runtime ids, from 100000 on, in order.
    ASSERT_FALSE(snapshot.variableIds.empty());
    EXPECT_GE(snapshot.variableIds.front(), 100000);
    EXPECT_TRUE(std::is_sorted(snapshot.variableIds.begin(), snapshot.variableIds.end()));
    // The time line's two moments, the first with its code's index and address, then no more.
    EXPECT_EQ(snapshot.timelines, std::vector<std::string>{"tl_two 5:4+ 12:-1"});
    ASSERT_NE(snapshot.stepAddress, 0u);

    client.Send(21);
    const DebugReply debugFile = client.Reply(false);
    EXPECT_EQ(debugFile.body, game.debugFile);

    // A breakpoint on the Step event's first instruction: the game starts and stops there.
    client.Send(9, DebugBody().U32(1).U64(snapshot.stepAddress).U32(1).U32(0));
    const auto [address, pc] = WaitPaused(client);
    EXPECT_EQ(address, snapshot.stepAddress);
    EXPECT_EQ(pc, 0u);
    client.Send(9, DebugBody().U32(1).U64(snapshot.stepAddress).U32(0).U32(0));

    // Step over: line 1 to line 2, then over the script call to line 3, never inside scr_add.
    client.Send(6, DebugBody().U32(1));
    const auto [address2, pc2] = WaitPaused(client, 0);
    EXPECT_EQ(address2, snapshot.stepAddress);
    EXPECT_EQ(pc2, game.line2);
    // Step into the script call, then out of it: back in the Step event, still on line 2.
    client.Send(6, DebugBody().U32(0));
    const auto [inside, insidePc] = WaitPaused(client, pc2);
    EXPECT_EQ(inside, snapshot.scriptAddress);
    {
        // The call stack inside scr_add: its two arguments, then one frame, the Step event's.
        client.Send(11, DebugBody().S32(64));
        const DebugReply state = client.Reply();
        DebugCursor c = state.Cursor();
        EXPECT_EQ(c.U32(), 1u);
        c.U32();
        c.U64();
        EXPECT_EQ(c.U64(), snapshot.scriptAddress);
        c.U32();
        for (int field = 0; field < 2; ++field) {  // self and other
            if (c.U32() != 0xFFFFFFFFu) continue;
            if ((c.U32() & 0x00FFFFFFu) == 6) {
                c.U64();
                c.S32();
            }
        }
        EXPECT_EQ(c.U32(), 0u);  // locals not asked
        EXPECT_EQ(c.U32(), 0u);  // self's record not asked
        ASSERT_EQ(c.U32(), 2u);
        double sum = 0;
        for (int a = 0; a < 2; ++a) {
            EXPECT_EQ(c.U32() & 0x00FFFFFFu, 0u);
            sum += c.F64();
        }
        EXPECT_EQ(sum, 5.0);
        ASSERT_EQ(c.U32(), 1u);
        EXPECT_EQ(c.U64(), snapshot.stepAddress);
        const uint32_t callerPc = c.U32();
        EXPECT_GT(callerPc, game.line2);
        EXPECT_LT(callerPc, game.line3);
    }
    client.Send(6, DebugBody().U32(2));
    const auto [outside, outsidePc] = WaitPaused(client, insidePc);
    EXPECT_EQ(outside, snapshot.stepAddress);
    EXPECT_GT(outsidePc, game.line2);
    EXPECT_LT(outsidePc, game.line3);
    client.Send(6, DebugBody().U32(1));
    const auto [address3, pc3] = WaitPaused(client, outsidePc);
    EXPECT_EQ(address3, snapshot.stepAddress);
    EXPECT_NE(address3, snapshot.scriptAddress);
    EXPECT_EQ(pc3, game.line3);

    // The whole frame state (locals, self's record, call stack, globals, instances) while paused
    // inside the Step event.
    client.Send(11, DebugBody().S32(1 | 8 | 16 | 32 | 64));
    const DebugReply full = client.Reply();
    ASSERT_EQ(full.command, 11u);
    DebugCursor f = full.Cursor();
    EXPECT_EQ(f.U32(), 1u);
    f.U32();
    f.U64();
    EXPECT_EQ(f.U64(), snapshot.stepAddress);
    EXPECT_EQ(f.U32(), game.line3);
    EXPECT_NE(f.U32(), 0xFFFFFFFFu);  // self is an instance: its id

    // A watch evaluated in the paused game: 2 + 3.
    DebugBody watch;
    watch.U32(1).U32(42).Text("2 + 3");
    const uint32_t code[] = {0xC0000000u, Lo(2), Hi(2), 0xC0000000u, Lo(3), Hi(3), 0x0C000000u, 0x07500000u};
    watch.U32(sizeof code).Raw(code, sizeof code).U32(0).U32(0).U32(0).U32(0);
    client.Send(10, watch);
    const DebugReply watched = client.Reply();
    ASSERT_EQ(watched.command, 10u);
    DebugCursor w = watched.Cursor();
    EXPECT_EQ(w.U32(), 1u);
    EXPECT_EQ(w.U32(), 42u);
    EXPECT_EQ(w.U32(), 0u);
    EXPECT_EQ(w.F64(), 5.0);

    // Resume, restart, quit.
    client.Send(4);
    client.Send(14);
    client.Send(20);
    client.Send(15);
    EXPECT_EQ(client.Reply().command, 15u);
    client.Close();

    EXPECT_EQ(WaitForExit(60), 0) << Output();
    const std::string log = Output();
    for (const char* line : {"Debugger connected\n", "code buffers added", "Debug_SendVXDebug: packet size",
                             "Got Debugger quit command\n", "Debugger disconnected\n", "Killing debug server\n",
                             "game end\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The room started twice: once at the start and once after the restart.
    const size_t first = log.find("room create\n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("room create\n", first + 1), std::string::npos) << log;
}

TEST_F(DebuggerE2E, APortInUseLeavesTheGameRunningWithoutADebugger) {
    Game game = DebugGame();
    std::string error;
    const fs::path path = folder / "game.win";
    ASSERT_TRUE(game.writer.WriteFile(path.string(), &error)) << error;
    const int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    listen(blocker, 1);
    socklen_t n = sizeof a;
    getsockname(blocker, reinterpret_cast<sockaddr*>(&a), &n);
    Start({"-game", path.string(), "-debugger", std::to_string(ntohs(a.sin_port)), "-debuggerwait"});
    EXPECT_EQ(WaitForExit(60), 0) << Output();
    close(blocker);
    const std::string log = Output();
    EXPECT_NE(log.find("running without a debugger"), std::string::npos) << log;
    EXPECT_NE(log.find("game end\n"), std::string::npos) << log;
}

// A runner held at the start for a debugger that never comes still ends on SIGTERM and SIGINT
// (SDL turns both into the window's close request), without running the game's global scripts.
TEST_F(DebuggerE2E, AWaitForADebuggerEndsOnSigtermAndSigint) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        Game game = DebugGame();
        Start({"-game", Write(game.writer), "-debugger", std::to_string(FreePort()), "-debuggerwait"});
        bool waiting = false;
        for (int i = 0; i < 3000 && !waiting; ++i) {
            waiting = Output().find("Waiting for debugger to connect...\n") != std::string::npos;
            if (!waiting) usleep(20000);
        }
        ASSERT_TRUE(waiting) << Output();
        kill(pid, sig);
        EXPECT_EQ(WaitForExit(60), 0) << Output();
        const std::string log = Output();
        EXPECT_EQ(log.find("room create\n"), std::string::npos) << log;
        EXPECT_NE(log.find("###game_end###254\nTimeLine_Prepare()"), std::string::npos) << log;
        EXPECT_NE(log.find("Game ended before loading first room\n"), std::string::npos) << log;
    }
}

// Sets or clears one breakpoint of a version-2 game (no condition).
DebugBody BreakpointAt(uint64_t address, bool enable) {
    return DebugBody().U32(1).U64(address).U32(enable ? 1 : 0).U32(0);
}

TEST_F(DebuggerE2E, ABreakpointHitPausesTheProfilerUntilResumed) {
    Game game = DebugGame();
    DebugClient client;
    ASSERT_NO_FATAL_FAILURE(StartDebugged(game.writer, &game.debugFile, client));
    client.Send(2);
    const Snapshot snapshot = ParseSnapshot(client.Reply());
    ASSERT_NE(snapshot.stepAddress, 0u);

    // Once the game runs the profiler is switched on (frame update with bit 0); the next Step
    // event breaks.
    client.Send(9, DebugBody().U32(0));
    bool roomStarted = false;  // the state's instance list has the room's instance
    for (int i = 0; i < 500 && !roomStarted; ++i) {
        client.Send(11, DebugBody().S32(1));
        const DebugReply reply = client.Reply();
        ASSERT_EQ(reply.command, 11u);
        DebugCursor c = reply.Cursor();
        if (c.U32() != 0) continue;  // still held at the start
        for (int k = 0; k < 7; ++k) c.U32();  // no globals, data-structure counts
        roomStarted = c.U32() > 0;
        if (!roomStarted) usleep(5000);
    }
    ASSERT_TRUE(roomStarted);
    client.Send(1, DebugBody().U32(1).S32(1));
    ASSERT_EQ(client.Reply().command, 1u);
    client.Send(9, BreakpointAt(snapshot.stepAddress, true));
    EXPECT_EQ(WaitPaused(client).second, 0u);
    client.Send(9, BreakpointAt(snapshot.stepAddress, false));
    // Step over to the end of the event and on into the next frame's Step event: the frame of
    // the hit ends while the profiler counts, the next one begins with it paused.
    client.Send(6, DebugBody().U32(1));
    EXPECT_EQ(WaitPaused(client, 0).second, game.line2);
    client.Send(6, DebugBody().U32(1));
    EXPECT_EQ(WaitPaused(client, game.line2).second, game.line3);
    client.Send(6, DebugBody().U32(1));
    const auto [address, pc] = WaitPaused(client, game.line3);
    EXPECT_EQ(address, snapshot.stepAddress);
    EXPECT_EQ(pc, 0u);

    // Frame update: the profiler's block starts with the frames counted; a profiler that went on
    // timing the paused frame would send 0 (a frame in progress) alone.
    client.Send(1, DebugBody().U32(2).S32(1));
    const DebugReply update = client.Reply();
    ASSERT_EQ(update.command, 1u);
    DebugCursor c = update.Cursor();
    EXPECT_EQ(c.U32(), 1u);  // paused
    EXPECT_EQ(c.U32(), 2u);
    const uint32_t samples = c.U32();
    for (uint32_t i = 0; i < samples; ++i) c.F32();
    c.S32();
    c.U32();
    c.U64();
    const uint16_t messages = c.Get<uint16_t>();
    for (uint16_t i = 0; i < messages; ++i) {
        c.Get<uint16_t>();
        c.Text();
    }
    c.Text();
    EXPECT_GE(c.S32(), 1) << "frames profiled since the profiler was switched on";
    EXPECT_FALSE(c.AtEnd());

    client.Send(4);
    client.Send(20);
    client.Send(15);
    EXPECT_EQ(client.Reply().command, 15u);
    client.Close();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
}

TEST_F(DebuggerE2E, BreakpointsInTheRestartedGamesRoomCodeFireAtOnce) {
    Game game = DebugGame();
    DebugClient client;
    ASSERT_NO_FATAL_FAILURE(StartDebugged(game.writer, nullptr, client));
    client.Send(2);
    const Snapshot snapshot = ParseSnapshot(client.Reply());
    ASSERT_NE(snapshot.roomCodeAddress, 0u);

    // The room's creation code breaks at the start, and again in the game the restart begins.
    client.Send(9, BreakpointAt(snapshot.roomCodeAddress, true));
    EXPECT_EQ(WaitPaused(client), std::make_pair(snapshot.roomCodeAddress, 0u));
    {
        // The room code's self and other are the struct it runs on, not an instance: no id
        // (all ones), then the struct as a value (kind 6, its address, object kind 0).
        client.Send(11, DebugBody().S32(0));
        const DebugReply state = client.Reply();
        DebugCursor c = state.Cursor();
        EXPECT_EQ(c.U32(), 1u);
        c.U32();
        c.U64();
        EXPECT_EQ(c.U64(), snapshot.roomCodeAddress);
        EXPECT_EQ(c.U32(), 0u);
        uint64_t structs[2] = {};
        for (uint64_t& address : structs) {
            EXPECT_EQ(c.U32(), 0xFFFFFFFFu);
            EXPECT_EQ(c.U32() & 0x00FFFFFFu, 6u);
            address = c.U64();
            EXPECT_EQ(c.S32(), 0);
        }
        EXPECT_NE(structs[0], 0u);
        EXPECT_EQ(structs[1], structs[0]);
    }
    client.Send(4);
    client.Send(14);
    EXPECT_EQ(WaitPaused(client), std::make_pair(snapshot.roomCodeAddress, 0u));
    const std::string log = Output();
    const size_t first = log.find("room create\n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("room create\n", first + 1), std::string::npos) << "the restarted room's code ran past the break\n" << log;

    client.Send(9, BreakpointAt(snapshot.roomCodeAddress, false));
    client.Send(4);
    client.Send(20);
    client.Send(15);
    EXPECT_EQ(client.Reply().command, 15u);
    client.Close();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
    const std::string end = Output();
    EXPECT_NE(end.find("room create\n", end.find("room create\n") + 1), std::string::npos) << end;
}

// A room of `instances` instances of obj_walk; their Step event sets self.kept and counts the
// global steps, ending the game after 200 of them. With `breakWord` the event starts with the
// code's own break instruction (no breakpoint of the debugger's).
GameDataWriter WalkGame(int instances, bool breakWord, uint32_t major) {
    GameDataWriter w;
    w.header.major = major;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};
    BytecodeAssembler init;
    PushReal(init, 0);
    init.Pop(Var::Global("steps"), T_V);
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");

    BytecodeAssembler step;
    if (breakWord) step.Break(0);
    PushReal(step, 1);
    step.Pop(Var::Self("kept"), T_V);
    step.PushVar(Var::Global("steps"));
    PushReal(step, 1);
    step.Op(OP_ADD, T_V, T_V);
    step.Pop(Var::Global("steps"), T_V);
    step.PushVar(Var::Global("steps"));
    PushReal(step, 200);
    step.Set(CMP_GE, T_V, T_V);
    step.Branch(OP_BF, "end");
    step.Call("game_end", 0);
    step.Popz(T_V);
    step.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_walk_Step_0"));
    w.AddObject({.name = "obj_walk", .events = {{EV_STEP, 0, "gml_Object_obj_walk_Step_0"}}});
    RoomDef room{.name = "rm_walk"};
    for (int i = 0; i < instances; ++i) room.instances.push_back({.x = 10 + 20 * i, .y = 10, .object = 0});
    w.AddRoom(room);
    return w;
}

// An expression package without strings: its text, code and one variable group (name, kind 0,
// the instruction offsets whose reference word takes the variable's id).
DebugBody& Package(DebugBody& body, const BytecodeAssembler& code, const std::string& variable,
                   const std::vector<uint32_t>& offsets) {
    const std::vector<uint8_t> bytes = code.Bytes();
    body.Text("watch").U32(static_cast<uint32_t>(bytes.size())).Raw(bytes.data(), bytes.size());
    body.U32(1).Text(variable).U32(static_cast<uint32_t>(offsets.size()));
    for (uint32_t at : offsets) body.U32(0).U32(at);
    return body.U32(0).U32(0).U32(0);
}

TEST_F(DebuggerE2E, PausedStateListsEveryInstanceAndWatchesKeepTheirInstance) {
    DebugClient client;
    ASSERT_NO_FATAL_FAILURE(StartDebugged(WalkGame(3, false, 2), nullptr, client));
    client.Send(9, DebugBody().U32(0));

    // The state's instance list (bit 0) once the room has started, running and then paused
    // between frames (no VM execution).
    const std::vector<std::pair<int32_t, uint32_t>> expected{{100001, 0}, {100002, 0}, {100003, 0}};
    auto readList = [](DebugCursor& c) {
        std::vector<std::pair<int32_t, uint32_t>> listed;
        for (int k = 0; k < 6; ++k) c.U32();  // data-structure counts
        const uint32_t count = c.U32();
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t id = c.S32();
            listed.emplace_back(id, c.U32());
        }
        return listed;
    };
    std::vector<std::pair<int32_t, uint32_t>> running;
    for (int i = 0; i < 500 && running.empty(); ++i) {
        client.Send(11, DebugBody().S32(1));
        const DebugReply reply = client.Reply();
        ASSERT_EQ(reply.command, 11u) << Output();
        DebugCursor c = reply.Cursor();
        if (c.U32() != 0) continue;  // still held at the start
        EXPECT_EQ(c.U32(), 0u);      // globals not asked
        running = readList(c);
        if (running.empty()) usleep(10000);
    }
    EXPECT_EQ(running, expected);
    client.Send(3);
    bool paused = false;
    for (int i = 0; i < 500 && !paused; ++i) {
        client.Send(11, DebugBody().S32(1));
        const DebugReply reply = client.Reply();
        ASSERT_EQ(reply.command, 11u) << Output();
        DebugCursor c = reply.Cursor();
        if (c.U32() != 1) continue;
        paused = true;
        c.U32();
        c.U64();
        EXPECT_EQ(c.U64(), 0xFFFFFFFFFFFFFFFFull);
        EXPECT_EQ(c.U32(), 0u);  // globals not asked
        c.Text();
        EXPECT_EQ(readList(c), expected);
    }
    ASSERT_TRUE(paused) << Output();

    // Two watches outside bytecode: the first sets self.kept, the second reads it back from the
    // same kept instance; a third reads the instance variable x of that instance.
    BytecodeAssembler set;
    PushReal(set, 7);
    const uint32_t setAt = set.Size();
    set.Pop(Var::Self("kept"), T_V);
    BytecodeAssembler get;
    get.PushVar(Var::Self("kept"));
    BytecodeAssembler x;
    x.PushVar(Var::Self("x"));
    DebugBody watches;
    watches.U32(3).U32(1);
    Package(watches, set, "kept", {setAt}).U32(2);
    Package(watches, get, "kept", {0}).U32(3);
    Package(watches, x, "x", {0});
    client.Send(10, watches);
    const DebugReply watched = client.Reply();
    ASSERT_EQ(watched.command, 10u);
    DebugCursor w = watched.Cursor();
    EXPECT_EQ(w.U32(), 3u);
    EXPECT_EQ(w.U32(), 1u);
    EXPECT_EQ(w.U32() & 0x00FFFFFFu, 5u);  // a store leaves the result undefined
    EXPECT_EQ(w.U32(), 2u);
    ASSERT_EQ(w.U32() & 0x00FFFFFFu, 0u) << "the kept value was lost";
    EXPECT_EQ(w.F64(), 7.0);
    EXPECT_EQ(w.U32(), 3u);
    ASSERT_EQ(w.U32() & 0x00FFFFFFu, 0u);
    EXPECT_EQ(w.F64(), 0.0);
    EXPECT_TRUE(w.AtEnd());

    client.Send(4);
    client.Send(20);
    client.Send(15);
    EXPECT_EQ(client.Reply().command, 15u);
    client.Close();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
}

TEST_F(DebuggerE2E, BelowVersionTwoTheCodesOwnBreakWordBreaks) {
    DebugClient client;
    ASSERT_NO_FATAL_FAILURE(StartDebugged(WalkGame(1, true, 1), nullptr, client));
    client.Send(9, DebugBody().U32(0));
    const auto [address, pc] = WaitPaused(client);
    EXPECT_NE(address, 0u);
    EXPECT_EQ(pc, 0u);
    // Without a debugger the break word no longer holds the game: it runs to its end.
    client.Send(4);
    client.Send(20);
    client.Send(15);
    EXPECT_EQ(client.Reply().command, 15u);
    client.Close();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
}

// The compiled demo game: pause, the instance list and globals of the paused state, the
// instance records of those ids, resume.
TEST_F(DebuggerE2E, CompiledGamePauseInstancesGlobalsResume) {
    std::string error;
    const fs::path path = folder / "demo.win";
    ASSERT_TRUE(demo::Game().WriteFile(path.string(), &error)) << error;
    const uint16_t port = FreePort();
    Start({"-game", path.string(), "-debugger", std::to_string(port), "-demo-steps", "400", "-demo-speed", "1000"});
    DebugClient client;
    ASSERT_TRUE(client.Connect(port)) << Output();
    client.Login();
    client.Send(3);

    // State with instances (bit 0) and globals (bit 3) once paused.
    std::vector<int32_t> ids;
    bool paused = false;
    for (int i = 0; i < 500 && !paused; ++i) {
        client.Send(11, DebugBody().S32(1 | 8));
        const DebugReply reply = client.Reply();
        ASSERT_EQ(reply.command, 11u) << Output();
        DebugCursor c = reply.Cursor();
        if (c.U32() != 1) continue;
        paused = true;
        c.U32();
        c.U64();
        EXPECT_EQ(c.U64(), 0xFFFFFFFFFFFFFFFFull);  // compiled code: no VM execution
        const uint32_t globals = c.U32();
        for (uint32_t g = 0; g < globals; ++g) {
            EXPECT_GE(c.S32(), 0);
            const uint32_t kind = c.U32() & 0x00FFFFFFu;
            if (kind == 0 || kind == 13) c.F64();
            else if (kind == 1) c.Text();
            else if (kind == 2 || kind == 3 || kind == 10 || kind == 15) c.U64();
            else if (kind == 6) {
                c.U64();
                c.S32();
            } else if (kind == 7) c.S32();
        }
        c.Text();
        for (int k = 0; k < 6; ++k) c.U32();
        const uint32_t instances = c.U32();
        for (uint32_t k = 0; k < instances; ++k) {
            ids.push_back(c.S32());
            c.U32();
        }
        EXPECT_EQ(c.U32(), 0u);  // no render-state block asked
        c.U32();
        c.U32();
        c.Text();
        EXPECT_TRUE(c.AtEnd());
    }
    ASSERT_TRUE(paused) << Output();
    ASSERT_FALSE(ids.empty());

    // The instance records of the listed ids, and none for an id that names no instance.
    DebugBody request;
    request.U32(static_cast<uint32_t>(ids.size() + 1));
    for (int32_t id : ids) request.S32(id);
    request.S32(-5);
    client.Send(7, request);
    const DebugReply records = client.Reply();
    ASSERT_EQ(records.command, 7u);
    DebugCursor r = records.Cursor();
    EXPECT_EQ(r.U32(), ids.size() + 1);
    for (int32_t id : ids) {
        EXPECT_EQ(r.S32(), id);
        ASSERT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.S32(), id);  // the record starts with the id
        r.at += 316;             // rows 2 to 34 (a version-2 game has the layer row)
        EXPECT_EQ(r.U32() & 0x00FFFFFFu, 5u);  // no sequence instance: undefined
        const uint32_t variables = r.U32();
        for (uint32_t v = 0; v < variables; ++v) {
            if (r.S32() == -1) r.Text();
            const uint32_t kind = r.U32() & 0x00FFFFFFu;
            if (kind == 0 || kind == 13) r.F64();
            else if (kind == 1) r.Text();
            else if (kind == 2 || kind == 3 || kind == 10 || kind == 15) r.U64();
            else if (kind == 6) {
                r.U64();
                r.S32();
            } else if (kind == 7) r.S32();
        }
    }
    EXPECT_EQ(r.S32(), -5);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.AtEnd());

    // Resume: the state says running again.
    client.Send(4);
    bool running = false;
    for (int i = 0; i < 200 && !running; ++i) {
        client.Send(11, DebugBody().S32(0));
        running = client.Reply().Cursor().U32() == 0;
    }
    EXPECT_TRUE(running);
    client.Close();
    EXPECT_EQ(WaitForExit(60), 0) << Output();
    EXPECT_NE(Output().find("Debugger disconnected\n"), std::string::npos);
}

}  // namespace
