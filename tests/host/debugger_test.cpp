// The debug server in-process, through a loopback client: the handshake, packet reassembly and
// bad headers, unknown commands, quit and disconnection, the breakpoint table against real code
// objects, the queues, the records of values and data-structure windows, buffer pages, and
// watch packages evaluated on the VM.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <algorithm>
#include <atomic>

#include "anim/sequence_model.h"
#include "anim/sequence_tables.h"
#include "data/ds_pool.h"
#include "host/builtin_groups.h"
#include "host/debugger.h"
#include "host/debugger_protocol.h"
#include "host/header_chunk.h"
#include "runtime/services.h"
#include "host/profiler.h"
#include "render/draw_state.h"
#include "render/render_state.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/object.h"
#include "runtime/variables.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"
#include "runtime/globals.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/vm.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/debug_client.h"
#include "support/script_errors.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::DebugBody;
using testsupport::DebugClient;
using testsupport::DebugCursor;
using testsupport::DebugReply;

// A code object in the global list over owned bytecode (freed with it).
CCode* MakeCode(const std::vector<uint32_t>& words) {
    auto* code = new CCode(0x00FFFFF0);
    code->name = "gml_test_code";
    auto* buffer = new VMBuffer();
    // The block comes from the memory manager because ownsCode below hands it over to the buffer.
    // A pointer into the caller's vector would not do, since that vector may be gone before the
    // code object is.
    auto* bytes = static_cast<uint8_t*>(MM_Alloc(words.size() * 4));
    std::memcpy(bytes, words.data(), words.size() * 4);
    buffer->code = bytes;
    buffer->size = static_cast<int32_t>(words.size() * 4);
    buffer->ownsCode = true;
    code->bytecode = buffer;
    return code;
}

// Reads the word at a byte offset of the bytecode as it stands now, so a test can see whether a
// break word or the original instruction is there. The offset is not checked against the buffer's
// size.
uint32_t WordAt(const CCode* code, int32_t offset) {
    uint32_t w;
    std::memcpy(&w, code->bytecode->code + offset, 4);
    return w;
}

// Fixture with a server and a client on the same thread: whatever waits for the other side has to
// run Debug_Tick itself, or nothing moves. Each test gets an open server with an empty function
// table refilled from scratch, and capture consoles for the log lines. The client is not connected
// until a test asks for it.
class Debugger : public ::testing::Test {
protected:
    void SetUp() override {
        // The global console pointers are aimed at members of this fixture, so the old ones are
        // kept and put back in TearDown, before those members are destroyed.
        savedRelease = g_ReleaseConsole;
        savedDebug = g_DebugConsole;
        g_ReleaseConsole = &release;
        g_DebugConsole = &debug;
        Function_Clear();
        InitZSCFunctions();
        Debug_InstallHooks();
        // Port 0 lets the system pick a free port, and Debug_ServerPort tells which one the client
        // must use. The false means that the game is not held until a debugger connects.
        ASSERT_TRUE(Debug_OpenServer(0, false));
        Debug_ClearPause();
    }
    void TearDown() override {
        // The client goes first, then the server, and after that the process-wide state both may
        // have left behind: queues, breakpoints and pause. Without this clearing the next test
        // would start with it.
        client.Close();
        Debug_CloseServer();
        Debug_ResetQueues();
        Debug_ClearBreakpoints();
        Debug_ClearPause();
        Function_Clear();
        g_ReleaseConsole = savedRelease;
        g_DebugConsole = savedDebug;
    }
    // A failed ASSERT in here leaves only this helper, not the test that called it.
    void Connect() {
        ASSERT_TRUE(client.Connect(Debug_ServerPort()));
        client.Login();
    }
    // Services until the server has seen everything sent so far.
    void Service(int passes = 5) {
        // Five passes with 2 ms between them give loopback bytes about 10 ms to arrive. Callers
        // use this when a request has no reply they could wait for.
        for (int i = 0; i < passes; ++i) {
            Debug_Tick();
            usleep(2000);
        }
    }

    testsupport::CaptureConsole release, debug;
    tagIConsole* savedRelease = nullptr;
    tagIConsole* savedDebug = nullptr;
    testsupport::VariableTablesScope tables;
    // The callback lets the client's own waits drive the server. Without it, a wait for a reply on
    // this thread would never see one.
    DebugClient client{[] { Debug_Tick(); }};
};

TEST_F(Debugger, LoginAnswersTwelveBytesAndConnects) {
    Connect();
    EXPECT_TRUE(Debug_IsConnected());
    EXPECT_TRUE(release.Has("Debugger connected\n"));
}

TEST_F(Debugger, WrongLoginIsRefusedAndClosed) {
    ASSERT_TRUE(client.Connect(Debug_ServerPort()));
    // The server speaks first, so its greeting is taken off the stream before the bad login is
    // sent.
    ASSERT_EQ(client.Read(sizeof DEBUG_GREETING).size(), sizeof DEBUG_GREETING);
    DebugBody bad;
    // The first two words are the login request constants, so it is the third word that the server
    // has to refuse.
    bad.U32(DEBUG_LOGIN_REQUEST_1).U32(DEBUG_LOGIN_REQUEST_2).U32(15);
    client.SendRaw(bad.bytes.data(), bad.bytes.size());
    EXPECT_TRUE(client.PeerClosed());
    EXPECT_TRUE(debug.Has("ERROR: login failed\n"));
    EXPECT_FALSE(Debug_IsConnected());
}

TEST_F(Debugger, PacketsInOneWriteAreHandledInOrderAndASplitOneWaits) {
    Connect();
    // Two requests in one write: both are answered, in order.
    std::vector<uint8_t> both = DebugClient::Packet(15);
    const std::vector<uint8_t> second = DebugClient::Packet(11, DebugBody().S32(0));
    // The packets are joined before sending, so the server may find both in one read and must go
    // on to the second after it has handled the first.
    both.insert(both.end(), second.begin(), second.end());
    client.SendRaw(both.data(), both.size());
    EXPECT_EQ(client.Reply().command, 15u);
    EXPECT_EQ(client.Reply().command, 11u);
    // A packet cut in two is handled once the rest arrives.
    const std::vector<uint8_t> cut = DebugClient::Packet(15);
    // Ten bytes end in the middle of the third header word, the size, which covers bytes 8 to 11.
    // The server therefore cannot yet know how long the packet is and has to keep what it has
    // across the service passes.
    client.SendRaw(cut.data(), 10);
    Service();
    client.SendRaw(cut.data() + 10, cut.size() - 10);
    const DebugReply reply = client.Reply();
    EXPECT_EQ(reply.command, 15u);
    // The length counts the whole reply: a 12-byte header and the one 4-byte body word.
    EXPECT_EQ(reply.length, 16u);
    EXPECT_EQ(reply.Cursor().S32(), -1);  // no instance under the mouse
}

// Each case spoils one header field and leaves the others good. The sizes stand on both sides of
// the accepted range: 8 is less than the 16-byte header itself, and the cap plus one is the first
// size too large.
TEST_F(Debugger, BadHeadersCloseTheConnectionWithOneLine) {
    struct Case {
        const char* what;
        uint32_t signature, word, size;
    } cases[] = {
        {"signature", 0x12345678u, DEBUG_CLIENT_HEADER_WORD, 16},
        {"size below 16", DEBUG_PACKET_SIGNATURE, DEBUG_CLIENT_HEADER_WORD, 8},
        {"size above the cap", DEBUG_PACKET_SIGNATURE, DEBUG_CLIENT_HEADER_WORD, DEBUG_MAX_PACKET_BYTES + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a client of its own, because the server hangs up after a bad header.
        DebugClient one{[] { Debug_Tick(); }};
        ASSERT_TRUE(one.Connect(Debug_ServerPort()));
        one.Login();
        // Empties the captured log, login lines included, so that what is found below was written
        // for this case.
        release.Take();
        DebugBody header;
        header.U32(c.signature).U32(c.word).U32(c.size).U32(15);
        one.SendRaw(header.bytes.data(), header.bytes.size());
        EXPECT_TRUE(one.PeerClosed());
        const std::string log = release.Take();
        EXPECT_NE(log.find("bad packet header"), std::string::npos) << log;
        EXPECT_NE(log.find("Debugger disconnected\n"), std::string::npos) << log;
    }
}

TEST_F(Debugger, UnknownCommandsAreLoggedAndABatchGoesOn) {
    Connect();
    // None of these three gets a reply and none ends the connection, which is why the next reply
    // read is the batch's.
    for (uint32_t command : {0u, 5u, 22u}) client.Send(command);
    // A batch holding pause (3) between two known sub-commands.
    client.Send(19, DebugBody().S32(3).S32(15).S32(3).S32(15));
    const DebugReply batch = client.Reply();
    ASSERT_EQ(batch.command, 19u);
    DebugCursor c = batch.Cursor();
    // The count is the one requested, not the number of sub-commands that were understood. A
    // client therefore has to know that an unknown sub-command is echoed as its bare number, with
    // no data behind it.
    EXPECT_EQ(c.U32(), 3u);
    EXPECT_EQ(c.U32(), 15u);
    EXPECT_EQ(c.S32(), -1);
    EXPECT_EQ(c.U32(), 3u);  // nothing follows the unknown one
    EXPECT_EQ(c.U32(), 15u);
    EXPECT_EQ(c.S32(), -1);
    EXPECT_TRUE(c.AtEnd());
    // Command 3 pauses the game when sent on its own, but inside a batch it is not carried out.
    EXPECT_FALSE(Debug_IsPaused());
    for (const char* line : {"ProcessDebugPacket called with unknown command 0\n",
                             "ProcessDebugPacket called with unknown command 5\n",
                             "ProcessDebugPacket called with unknown command 22\n"})
        EXPECT_TRUE(release.Has(line)) << line;
    EXPECT_TRUE(debug.Has("Debug_ReadCommand: unknown command 3\n"));
}

TEST_F(Debugger, ShortAndOverlongRequestsGetNoReply) {
    Connect();
    // A body of the wrong length, unlike a bad header, costs only that request: the connection
    // stays up. Replies come in request order, so the reply to the closing command 15 arriving
    // first proves that the two before it were dropped without an answer.
    client.Send(7, DebugBody().U32(3).S32(1));           // three ids promised, one sent
    client.Send(11, DebugBody().S32(0).U32(99));         // a word too many
    client.Send(15);
    EXPECT_EQ(client.Reply().command, 15u);  // the first reply is the last request's
    EXPECT_TRUE(debug.Has("command 7 request is short"));
    EXPECT_TRUE(debug.Has("command 11 request is overlong"));
}

TEST_F(Debugger, PauseResumeAndDisconnection) {
    Connect();
    // Pause and resume have no reply to wait for, so their effect is looked at after some service
    // passes.
    client.Send(3);
    Service();
    EXPECT_TRUE(Debug_IsPaused());
    client.Send(4);
    Service();
    EXPECT_FALSE(Debug_IsPaused());
    // Frame pacing off through a frame update's flags, then the client leaves while paused.
    client.Send(1, DebugBody().U32(7).S32(2));
    DebugReply update = client.Reply();
    EXPECT_EQ(update.command, 1u);
    DebugCursor c = update.Cursor();
    EXPECT_EQ(c.U32(), 0u);  // not paused
    EXPECT_EQ(c.U32(), 7u);  // the frame number comes back
    EXPECT_TRUE(Debug_WantsUnpacedFrames());
    client.Send(3);
    Service();
    // Collection is switched on by hand here, as state that the disconnection has to undo along
    // with the pause and the unpaced frames.
    g_Profiler.SetEnabled(true);  // the debugger's profiler was collecting
    client.Close();
    Service();
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_FALSE(Debug_WantsUnpacedFrames());
    // Its leaving switches the collection off: the next frame is not profiled.
    g_Profiler.BeginFrame();
    // BeginFrame has just run, and it is there that the enabled setting turns into g_Profiling for
    // the frame. The flag is therefore the proof that disconnecting disabled the profiler.
    EXPECT_FALSE(g_Profiling);
    // Runs only if the check above failed. It closes the frame that was opened, so that later
    // tests do not inherit a half-collected one.
    if (g_Profiling) g_Profiler.EndFrame();
    g_Profiler.SetEnabled(false);
    g_Profiling = false;
    EXPECT_TRUE(release.Has("Debugger disconnected\n"));
}

// Quit only marks the server for closing. While the client is still connected the server exists
// and the closing line is not logged; both change in the service passes after the client has left.
TEST_F(Debugger, QuitKillsTheServerOnceTheClientHasGone) {
    Connect();
    client.Send(20);
    Service();
    EXPECT_TRUE(release.Has("Got Debugger quit command\n"));
    EXPECT_TRUE(Debug_ServerExists());
    EXPECT_FALSE(release.Has("Killing debug server\n"));
    client.Close();
    Service();
    EXPECT_FALSE(Debug_ServerExists());
    // The first and the last occurrence at the same position mean the line was logged once. Both
    // searches also agree when the line is absent, so the check after this one is needed as well.
    EXPECT_EQ(release.Text().find("Killing debug server\n"), release.Text().rfind("Killing debug server\n"));
    EXPECT_TRUE(release.Has("Killing debug server\n"));
}

// Held at the start for a debugger: a resume from the debugger that connected lets the game
// run; it does not wait on for breakpoints.
TEST_F(Debugger, AResumeEndsTheWaitForADebuggerAtStart) {
    // The fixture's server was opened without the hold at start, so it is replaced by one opened
    // with it.
    Debug_CloseServer();
    ASSERT_TRUE(Debug_OpenServer(0, true));
    // Written by the waiting thread and polled by this one, hence atomic.
    std::atomic<bool> done{false};
    std::thread waiting([&] {
        Debug_WaitForDebuggerAtStart();
        done = true;
    });
    DebugClient debugger;  // no service of its own: the waiting thread serves the connection
    ASSERT_TRUE(debugger.Connect(Debug_ServerPort()));
    debugger.Login();
    debugger.Send(4);
    // Waits at most 10 seconds, 1000 turns of 10 ms, and leaves early once the waiting thread has
    // returned.
    for (int i = 0; i < 1000 && !done; ++i) usleep(10000);
    // The result is copied before the fallback below. If that has to end the wait, done becomes
    // true as well and would hide that the resume had no effect.
    const bool resumed = done;
    if (!resumed) debugger.Send(9, DebugBody().U32(0));  // breakpoints end the wait in any case
    // The lambda refers to locals of this test, so the thread has to end before they do. Joining
    // also means the checks that follow no longer run beside it.
    waiting.join();
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(release.Has("Waiting for debugger to connect...\n"));
    EXPECT_FALSE(Debug_IsPaused());
}

// This reply is framed differently from the others, hence the false given to Reply. A command 15
// reply with one body word has length 16; this one has the same 4 body bytes but a length of 12.
TEST_F(Debugger, DebugFileReplyWithoutAFileIsOneZeroWord) {
    Connect();
    client.Send(21);
    const DebugReply reply = client.Reply(false);
    EXPECT_EQ(reply.length, 12u);
    ASSERT_EQ(reply.body.size(), 4u);
    EXPECT_EQ(reply.Cursor().U32(), 0u);
    EXPECT_TRUE(debug.Has("Debug_SendVXDebug: packet size 12\n"));
}

// ---- breakpoints ----------------------------------------------------------------------------------

class DebuggerBreakpoints : public Debugger {
protected:
    // Lays out code whose offsets are easy to work out: after the 12-byte push, instruction i
    // stands at byte 12 + 4 * i, and the code ends at 12 + 299 * 4 = 1208.
    void SetUp() override {
        Debugger::SetUp();
        // push.d (12 bytes) first, then 299 one-word instructions.
        std::vector<uint32_t> words = {0xC0000000u, 0, 0x40000000u};
        // Each word carries its own index in the low bits, so a saved or restored word shows which
        // instruction it came from. The word at offset 16, for example, is 0x84020001, where i is
        // 1.
        for (int i = 0; i < 299; ++i) words.push_back(0x84020000u | static_cast<uint32_t>(i));
        code = MakeCode(words);
        // Breakpoints are addressed by the absolute address of the instruction in memory, held as
        // a 64-bit number.
        base = reinterpret_cast<uint64_t>(code->bytecode->code);
    }
    // The original words are written back while the bytecode and the table entries that hold them
    // still exist. Only then is the table emptied and the code deleted.
    void TearDown() override {
        Debug_RemoveBreakpoints();
        Debug_ClearBreakpoints();
        delete code;
        Debugger::TearDown();
    }
    // Counts the occupied slots over the whole table, including the last one that is never filled,
    // so gaps left by removed entries do not matter.
    int32_t Used() {
        int32_t n = 0;
        for (int32_t i = 0; i < DEBUG_BREAKPOINT_SLOTS; ++i) n += Debug_Breakpoint(i).Free() ? 0 : 1;
        return n;
    }
    CCode* code = nullptr;
    uint64_t base = 0;
};

TEST_F(DebuggerBreakpoints, TableKeepsTheFirstEntryAndUsesOnly255Slots) {
    Debug_SetBreakpoint(base + 12, true, {1, 2, 3});
    // A second request for an address already in the table neither takes another slot nor replaces
    // the condition. To change a condition, the breakpoint has to be removed and set again.
    Debug_SetBreakpoint(base + 12, true, {9});
    EXPECT_EQ(Used(), 1);
    EXPECT_EQ(Debug_Breakpoint(0).condition, (std::vector<uint8_t>{1, 2, 3}));
    // The original word is recorded when the entry is made. No Debug_InsertBreakpoints has run
    // here, so the code still holds it too.
    EXPECT_EQ(Debug_Breakpoint(0).savedWord, 0x84020000u);
    // Removing an address that is not there changes nothing.
    Debug_SetBreakpoint(base + 16, false, {});
    EXPECT_EQ(Used(), 1);
    // Together with the first one this asks for 290 addresses, the last at offset 12 + 4 * 289 =
    // 1168 and so still inside the code. The requests beyond 255 are dropped; they do not push out
    // older entries.
    for (int i = 1; i < 290; ++i) Debug_SetBreakpoint(base + 12 + 4 * static_cast<uint64_t>(i), true, {});
    EXPECT_EQ(Used(), 255);
    EXPECT_TRUE(Debug_Breakpoint(255).Free());
    // Removal frees the slot in place: slot 0 becomes empty and the later entries do not move down
    // to fill it.
    Debug_SetBreakpoint(base + 12, false, {});
    EXPECT_EQ(Used(), 254);
    EXPECT_TRUE(Debug_Breakpoint(0).Free());
}

TEST_F(DebuggerBreakpoints, AddressesOutsideInstructionsAreIgnoredWithALine) {
    // In order: the two operand words of the push, a place inside a word, the first byte past the
    // code (1208), the word before it, and an address in no code at all. A break word written at
    // any of these would damage data instead of replacing an instruction.
    for (uint64_t address : {base + 4, base + 8, base + 2, base + 1208, base - 4, uint64_t{0x10}}) {
        SCOPED_TRACE(address - base);
        debug.Take();
        Debug_SetBreakpoint(address, true, {});
        EXPECT_EQ(Used(), 0);
        EXPECT_TRUE(debug.Has("is not an instruction of loaded bytecode"));
    }
    // The push itself can be stopped at, although its two operand words were refused above.
    Debug_SetBreakpoint(base, true, {});
    EXPECT_EQ(Used(), 1);
}

TEST_F(DebuggerBreakpoints, BreakWordsStandBetweenServicePassesAndStayOutAfterARestart) {
    Connect();
    // Offset 16 is the second of the one-word instructions, whose original word is 0x84020001.
    const uint64_t address = base + 16;
    // The request holds a count, then for each entry the address and a word that is 1 to set the
    // breakpoint.
    DebugBody set;
    set.U32(1).U64(address).U32(1);
    // Under version 2 an entry has one more word, zero here because no condition follows.
    if (g_GameHeader.version2) set.U32(0);
    client.Send(9, set);
    Service();
    EXPECT_EQ(WordAt(code, 16), DEBUG_BREAK_WORD);
    Debug_RemoveBreakpoints();
    EXPECT_EQ(WordAt(code, 16), 0x84020001u);
    // Puts the break word back, so that the restart has something to take out.
    Debug_InsertBreakpoints();
    // Restart: the words stay out through service passes until the game has restarted.
    client.Send(14);
    Service();
    EXPECT_EQ(WordAt(code, 16), 0x84020001u);
    EXPECT_TRUE(Debug_BreakpointsSuspended());
    // This is the call that ends the suspension; service passes alone do not put the words back.
    Debug_ReinsertAfterRestart();  // the restarted game's room change, before its start-up code
    EXPECT_EQ(WordAt(code, 16), DEBUG_BREAK_WORD);
    EXPECT_FALSE(Debug_BreakpointsSuspended());
    // Disconnection empties the table and leaves the code as it was.
    client.Close();
    Service();
    EXPECT_EQ(Used(), 0);
    EXPECT_EQ(WordAt(code, 16), 0x84020001u);
}

// ---- queues ---------------------------------------------------------------------------------------

TEST_F(Debugger, QueuesKeepTheirLimits) {
    // One message more than the queue holds. The queue keeps the oldest and drops the newcomer, so
    // the last entry is number 4095 and number 4096 is lost.
    for (int i = 0; i < 4097; ++i) Debug_QueueMessage(2, "message %d", i);
    ASSERT_EQ(Debug_QueuedMessageCount(), 4096u);
    EXPECT_EQ(Debug_QueuedMessage(0), "message 0");
    EXPECT_EQ(Debug_QueuedMessage(4095), "message 4095");

    // The limit is 32,766 bytes. 20,000 + 20,000 would pass it, so the second line is dropped
    // without being cut to fit, while 20,000 + 12,766 fills the text exactly and leaves no room
    // for even one more character.
    const std::string line(20000, 'a');
    Debug_AppendConsoleText(line.c_str());
    Debug_AppendConsoleText(line.c_str());  // would pass 32,766 bytes: dropped whole
    EXPECT_EQ(Debug_ConsoleText().size(), 20000u);
    const std::string fits(12766, 'b');
    Debug_AppendConsoleText(fits.c_str());
    EXPECT_EQ(Debug_ConsoleText().size(), 32766u);
    Debug_AppendConsoleText("c");
    EXPECT_EQ(Debug_ConsoleText().size(), 32766u);

    const bool savedVersion2 = g_GameHeader.version2;
    g_GameHeader.version2 = true;
    // 200 samples are offered and the count stops at 128.
    for (int i = 0; i < 200; ++i) Debug_AddFrameSample(60.0f);
    EXPECT_EQ(Debug_FrameSampleCount(), 128u);
    g_GameHeader.version2 = savedVersion2;
}

// ---- records --------------------------------------------------------------------------------------

TEST_F(Debugger, ValueRecordsByKind) {
    struct Case {
        const char* what;
        RValue value;
        std::vector<uint8_t> body;  // after the kind word
    };
    // Copies a value's bytes as they lie in memory, which is the order the records use on a
    // little-endian machine.
    auto le = [](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        return std::vector<uint8_t>(b, b + n);
    };
    const double d = 2.5;
    RValue i32;
    i32.kind = KIND_INT32;
    i32.bits = 0;
    i32.i32 = -7;
    const int32_t minus7 = -7;
    // A string value with a null pointer still gives a readable record, the text <null>. Its
    // length word is 7: six characters and the terminator.
    RValue missing;
    missing.kind = KIND_STRING;
    missing.str = nullptr;
    // An undefined value is its kind word alone, so the expected body is empty.
    RValue undefined;
    undefined.kind = KIND_UNDEFINED;
    RValue i64(int64_t{0x0102030405060708});
    const int64_t big = 0x0102030405060708;
    Case cases[] = {
        {"real", RValue(2.5), le(&d, 8)},
        {"int32", i32, le(&minus7, 4)},
        {"int64", i64, le(&big, 8)},
        {"string without a record", missing, {7, 0, 0, 0, '<', 'n', 'u', 'l', 'l', '>', 0}},
        {"undefined", undefined, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugWriter w;
        Debug_WriteValue(w, &c.value);
        ASSERT_GE(w.bytes.size(), 4u);
        uint32_t kind;
        std::memcpy(&kind, w.bytes.data(), 4);
        EXPECT_EQ(kind, c.value.kind);
        EXPECT_EQ(std::vector<uint8_t>(w.bytes.begin() + 4, w.bytes.end()), c.body);
    }
    RValue text;
    RValue_SetString(&text, "hi");
    DebugWriter w;
    Debug_WriteValue(w, &text);
    // The kind word 1, the length word 3 and then the bytes: the length counts the terminating
    // zero as well as the two letters.
    EXPECT_EQ(w.bytes, (std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 0, 0, 'h', 'i', 0}));
    RValue_Free(&text);
}

// The globals list: every set member by its name's position (its id less 100000) and its value
// record; methods are left out.
TEST_F(Debugger, GlobalsAreListedByTheirNamesPositions) {
    VXObjectBase* saved = g_GlobalObject;
    g_GlobalObject = nullptr;  // the saved object keeps its root
    // A global object made for this test alone keeps the list down to the two members set below,
    // whatever earlier tests stored in the real one.
    VXObjectBase* global = Variable_Global_CreateObject(0);
    global->PutReal("dbg_lives", 3.0);
    global->PutObject("dbg_callback", new CScriptRef());
    const int32_t lives = Variable_FindOrAdd("dbg_lives");
    // The list subtracts 100000 from the id, so an id below that would give a negative position.
    ASSERT_GE(lives, 100000);

    DebugWriter w;
    Debug_WriteGlobals(w);
    DebugCursor c{&w.bytes};
    EXPECT_EQ(c.U32(), 1u);
    EXPECT_EQ(c.S32(), lives - 100000);
    EXPECT_EQ(c.U32(), static_cast<uint32_t>(KIND_REAL));
    EXPECT_EQ(c.F64(), 3.0);
    EXPECT_TRUE(c.AtEnd());

    // The temporary object was made a collector root when it was created. Its root is taken away
    // before the saved object, which kept its own, becomes the global again.
    GCRoots_Remove(global);
    g_GlobalObject = saved;
}

// The data-structure counts: the slots of lists, stacks, maps, queues, priority queues and
// grids, in that order (each made to a count of its own, so no two can stand for each other).
TEST_F(Debugger, DataStructureCountsComeInTheirKindsOrder) {
    DsPools_DestroyAll();
    const int32_t* slots[] = {&g_DsListPool.count,  &g_DsStackPool.count,    &g_DsMapPool.count,
                              &g_DsQueuePool.count, &g_DsPriorityPool.count, &g_DsGridPool.count};
    const char* const makers[] = {"ds_list_create",  "ds_stack_create",    "ds_map_create",
                                  "ds_queue_create", "ds_priority_create", "ds_grid_create"};
    int32_t top = 0;
    // Destroying the structures need not shrink a pool's slot count, so the targets start above
    // the largest count left over.
    for (const int32_t* count : slots) top = std::max(top, *count);
    for (int32_t kind = 0; kind < 6; ++kind) {
        // All structures were destroyed, so new ones fill the old slots before the pool grows, and
        // making n of them gives a count of n once n is above the old count. With top at 3 the
        // lists get 4 slots, the stacks 5, and so on up to 9 for the grids.
        for (int32_t n = 0; n < top + kind + 1; ++n)
            kind == 5 ? CallBuiltin(makers[kind], {RValue(1.0), RValue(1.0)}) : CallBuiltin(makers[kind]);
        ASSERT_EQ(*slots[kind], top + kind + 1) << makers[kind];
    }
    DebugWriter w;
    Debug_WriteDsCounts(w);
    DebugCursor c{&w.bytes};
    for (int32_t kind = 0; kind < 6; ++kind) EXPECT_EQ(c.U32(), static_cast<uint32_t>(top + kind + 1)) << makers[kind];
    EXPECT_TRUE(c.AtEnd());
    DsPools_DestroyAll();
}

// An object's record is its address and the number of its object kind, which the debugger reads
// to tell what it shows.
TEST_F(Debugger, ObjectValueRecordsCarryTheObjectKind) {
    // This object lives on the stack and its value is filled in field by field, so the value must
    // not be used after the test returns.
    VXObjectBase structure;
    RValue structValue;
    structValue.kind = KIND_OBJECT;
    structValue.obj = &structure;
    CSequence* made = SequenceTables_CreateSequence();  // as sequence_create makes one
    ASSERT_NE(made, nullptr);
    RValue sequence;
    RValue_SetObject(&sequence, made);
    const struct {
        const char* what;
        const RValue& value;
        int32_t objectKind;
    } cases[] = {
        {"struct", structValue, 0},
        {"sequence", sequence, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DebugWriter w;
        Debug_WriteValue(w, &c.value);
        // Four bytes of value kind, eight of address and four of object kind, with no padding
        // between them.
        ASSERT_EQ(w.bytes.size(), 16u);
        uint32_t kind;
        uint64_t address;
        int32_t objectKind;
        std::memcpy(&kind, w.bytes.data(), 4);
        std::memcpy(&address, w.bytes.data() + 4, 8);
        std::memcpy(&objectKind, w.bytes.data() + 12, 4);
        EXPECT_EQ(kind, static_cast<uint32_t>(KIND_OBJECT));
        EXPECT_EQ(address, reinterpret_cast<uint64_t>(c.value.obj));
        EXPECT_EQ(objectKind, c.objectKind);
    }
    SequenceTables_RemoveSequence(made);
}

// The window of one data structure through command 13.
DebugCursor Window(DebugClient& client, DebugReply& keep, int32_t kind, int32_t index, int32_t start) {
    // Asks for one window and checks the echoed header, leaving the cursor at the structure's
    // size. A negative start comes back as 0. The cursor reads from the bytes held in keep, so
    // keep has to outlive it, and reusing it for another window ends the use of the earlier
    // cursor.
    client.Send(13, DebugBody().U32(1).S32(kind).S32(index).S32(start));
    keep = client.Reply();
    DebugCursor c = keep.Cursor();
    EXPECT_EQ(c.U32(), 1u);
    EXPECT_EQ(c.S32(), kind);
    EXPECT_EQ(c.S32(), index);
    EXPECT_EQ(c.S32(), std::max(start, 0));
    return c;
}

TEST_F(Debugger, DataStructureWindowsPageAsTheDebuggerExpects) {
    Connect();
    DebugReply reply;
    // Script functions return handles as reals, while the requests carry them as 32-bit integers.
    const int32_t list60 = static_cast<int32_t>(static_cast<double>(CallBuiltin("ds_list_create")));
    const int32_t list50 = static_cast<int32_t>(static_cast<double>(CallBuiltin("ds_list_create")));
    for (int i = 0; i < 60; ++i) CallBuiltin("ds_list_add", {RValue(static_cast<double>(list60)), RValue(double(i))});
    for (int i = 0; i < 50; ++i) CallBuiltin("ds_list_add", {RValue(static_cast<double>(list50)), RValue(double(i))});
    // A window holds at most 50 values. With start -1 the list of 50 comes whole but the list of
    // 60 sends its size and no values. With a start of 0 or more a page is sent: from 20 the
    // remaining 40, from 5 only 50 of the remaining 55.
    struct ListCase {
        int32_t list, start;
        uint32_t total, count;
    } lists[] = {{list60, -1, 60, 0}, {list50, -1, 50, 50}, {list60, 20, 60, 40}, {list60, 5, 60, 50}};
    for (const ListCase& l : lists) {
        SCOPED_TRACE(l.start);
        DebugCursor c = Window(client, reply, 0, l.list, l.start);
        EXPECT_EQ(c.U32(), l.total);
        EXPECT_EQ(c.U32(), l.count);
        if (l.count > 0) {
            EXPECT_EQ(c.U32(), static_cast<uint32_t>(KIND_REAL));
            // Item i holds the number i, so the first value sent shows where the page began.
            EXPECT_EQ(c.F64(), static_cast<double>(std::max(l.start, 0)));
        }
    }

    const int32_t map = static_cast<int32_t>(static_cast<double>(CallBuiltin("ds_map_create")));
    for (int i = 0; i < 3; ++i)
        CallBuiltin("ds_map_add", {RValue(static_cast<double>(map)), RValue(double(i)), RValue(double(i * 10))});
    {
        // A start equal to the number of entries is past the end: the size is still told, with a
        // count of 0 and no entries.
        DebugCursor c = Window(client, reply, 1, map, 3);
        EXPECT_EQ(c.U32(), 3u);
        EXPECT_EQ(c.U32(), 0u);
        EXPECT_TRUE(c.AtEnd());
    }

    // A grid asked for with start -1 comes whole or not at all. 20 by 20, which is 400 cells, is
    // sent with all its columns; 21 by 20, which is 420, sends its two dimensions and 0 columns.
    struct GridCase {
        int32_t w, h;
        uint32_t columns;
    } grids[] = {{20, 20, 20}, {21, 20, 0}};
    for (const GridCase& g : grids) {
        SCOPED_TRACE(g.w);
        const int32_t grid = static_cast<int32_t>(
            static_cast<double>(CallBuiltin("ds_grid_create", {RValue(double(g.w)), RValue(double(g.h))})));
        // Marks the cell at x 1, y 0. If the cells were sent row by row, the 7 would come second
        // instead of 21st.
        CallBuiltin("ds_grid_set", {RValue(double(grid)), RValue(1.0), RValue(0.0), RValue(7.0)});
        DebugCursor c = Window(client, reply, 5, grid, -1);
        EXPECT_EQ(c.U32(), static_cast<uint32_t>(g.w));
        EXPECT_EQ(c.U32(), static_cast<uint32_t>(g.h));
        EXPECT_EQ(c.U32(), g.columns);
        if (g.columns > 0) {
            // Column by column: the second column's first cell is the 21st value.
            for (int k = 0; k < g.h; ++k) {
                // Skips the kind and the number of each of the 20 cells of the first column.
                c.U32();
                c.F64();
            }
            EXPECT_EQ(c.U32(), static_cast<uint32_t>(KIND_REAL));
            EXPECT_EQ(c.F64(), 7.0);
            // Skips what is left, 400 - 20 - 1 = 379 cells, so that the end check below proves no
            // cell is missing or extra.
            for (int k = 0; k < g.w * g.h - g.h - 1; ++k) {
                c.U32();
                c.F64();
            }
        }
        EXPECT_TRUE(c.AtEnd());
        // A column past the grid sends none.
        DebugCursor past = Window(client, reply, 5, grid, g.w);
        // Skips the width and height, which are sent for a start past the grid as well.
        past.U32();
        past.U32();
        EXPECT_EQ(past.U32(), 0u);
        EXPECT_TRUE(past.AtEnd());
    }
    // No such structure, of any kind (a missing list once ended the game with a script error).
    for (int32_t kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        DebugCursor none = Window(client, reply, kind, 99, 0);
        // A missing structure has all bits set in place of its size, which keeps it apart from an
        // empty one, whose size is 0.
        EXPECT_EQ(none.U32(), 0xFFFFFFFFu);
    }
}

TEST_F(Debugger, EditsReachTheStructureWhenThePositionExists) {
    Connect();
    const int32_t list = static_cast<int32_t>(static_cast<double>(CallBuiltin("ds_list_create")));
    CallBuiltin("ds_list_add", {RValue(static_cast<double>(list)), RValue(1.0)});
    // The edit names the kind, the structure, two position words and then a value record, here
    // kind 1, a string. A list uses the first position word; the answer is 1 when the value was
    // stored.
    client.Send(17, DebugBody().S32(0).S32(list).S32(0).S32(0).U32(1).Text("new"));
    EXPECT_EQ(client.Reply().Cursor().U32(), 1u);
    RValue value = CallBuiltin("ds_list_find_value", {RValue(static_cast<double>(list)), RValue(0.0)});
    ASSERT_EQ(value.Kind(), static_cast<uint32_t>(KIND_STRING));
    EXPECT_STREQ(value.str->text, "new");
    // The value read back holds the string, so it is freed once its text has been compared.
    RValue_Free(&value);
    // The list has one item, so position 1 does not exist and the edit is answered with 0.
    client.Send(17, DebugBody().S32(0).S32(list).S32(1).S32(0).U32(0).F64(2.0));
    EXPECT_EQ(client.Reply().Cursor().U32(), 0u);    for (int32_t kind = 0; kind <= 5; ++kind) {  // no such structure
        // No structure has the handle 99, and for every kind the edit is answered with 0 and the
        // connection goes on.
        client.Send(17, DebugBody().S32(kind).S32(99).S32(0).S32(0).U32(0).F64(2.0));
        EXPECT_EQ(client.Reply().Cursor().U32(), 0u) << kind;
    }
}

TEST_F(Debugger, BufferPagesClampToTheLastWholePage) {
    Connect();
    const int32_t buffer = static_cast<int32_t>(
        static_cast<double>(CallBuiltin("buffer_create", {RValue(3000.0), RValue(1.0), RValue(1.0)})));
    // Two entries: page 5 of a buffer that has only 3000 bytes, and a handle that belongs to no
    // buffer.
    client.Send(16, DebugBody().S32(2).S32(buffer).U32(5).S32(buffer + 50).U32(0));
    const DebugReply reply = client.Reply();
    DebugCursor c = reply.Cursor();
    EXPECT_EQ(c.U32(), 2u);
    EXPECT_EQ(c.S32(), buffer);
    EXPECT_EQ(c.U32(), 3000u);
    c.U32();
    c.U32();
    c.U32();
    // Page 5 lies past the end, so the answer goes back to the last page start, 2048, and carries
    // the 3000 - 2048 = 952 bytes from there to the end.
    EXPECT_EQ(c.U32(), 2048u);
    EXPECT_EQ(c.U32(), 952u);
    // The page is raw bytes, so the cursor is moved over it by hand to reach the second entry.
    c.at += 952;
    EXPECT_EQ(c.S32(), buffer + 50);
    // A buffer that does not exist has all bits set for its size and nothing after it.
    EXPECT_EQ(c.U32(), 0xFFFFFFFFu);
    EXPECT_TRUE(c.AtEnd());
    CallBuiltin("buffer_delete", {RValue(double(buffer))});
}

// ---- watches ----------------------------------------------------------------------------------------

// A package: its text, code, no variable or function fix-ups, strings and string references.
DebugBody Package(const std::vector<uint32_t>& code, const std::vector<std::string>& strings = {},
                  const std::vector<uint32_t>& references = {}, uint32_t functionOffset = 0xFFFFFFFFu) {
    DebugBody p;
    p.Text("expression");
    // The code size is given in bytes, while the vector counts words.
    p.U32(static_cast<uint32_t>(code.size() * 4));
    for (uint32_t w : code) p.U32(w);
    p.U32(0);
    if (functionOffset == 0xFFFFFFFFu) {
        p.U32(0);
    } else {
        // One function fix-up: its name, the number of places that use it, and the byte offset of
        // the one place. The offset is sent unchecked, so a caller can aim it outside the code on
        // purpose.
        p.U32(1).Text("no_such_function").U32(1).U32(functionOffset);
    }
    p.U32(static_cast<uint32_t>(strings.size()));
    for (const std::string& s : strings) p.Text(s);
    // The references are byte offsets into the code, not word indexes: 4 means the second word.
    p.U32(static_cast<uint32_t>(references.size()));
    for (uint32_t r : references) p.U32(r);
    return p;
}

// The low half of a double's bits. It comes first in a push's operands and Hi follows, so 2.0 is
// the pair 0 and 0x40000000.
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

TEST_F(Debugger, WatchesRunOnTheVMAndFailuresSayUnableToEvaluate) {
    Connect();
    // 2 + 3 as a value; a debugger string; a fix-up past the code.
    const DebugBody sum = Package({0xC0000000u, Lo(2), Hi(2), 0xC0000000u, Lo(3), Hi(3), 0x0C000000u, 0x07500000u});
    const DebugBody text = Package({0x00000000u, 0u, 0x07560000u}, {"watched"}, {4});
    // This code is four words, 16 bytes, and its function fix-up points at offset 100. The package
    // has to be refused instead of written to at that place.
    const DebugBody broken = Package({0xC0000000u, Lo(2), Hi(2), 0x07500000u}, {}, {}, 100);
    // A step kind is set beforehand so that the end of the test can tell whether evaluating a
    // watch disturbed it.
    VM_StepState().mode = 1;
    DebugBody request;
    // Each package is preceded by an id of the client's choosing, and the answer pairs every value
    // with that id.
    request.U32(3).U32(10).Raw(sum.bytes.data(), sum.bytes.size());
    request.U32(11).Raw(text.bytes.data(), text.bytes.size());
    request.U32(12).Raw(broken.bytes.data(), broken.bytes.size());
    client.Send(10, request);
    const DebugReply reply = client.Reply();
    ASSERT_EQ(reply.command, 10u);
    DebugCursor c = reply.Cursor();
    EXPECT_EQ(c.U32(), 3u);
    EXPECT_EQ(c.U32(), 10u);
    EXPECT_EQ(c.U32(), static_cast<uint32_t>(KIND_REAL));
    EXPECT_EQ(c.F64(), 5.0);
    EXPECT_EQ(c.U32(), 11u);
    EXPECT_EQ(c.U32(), static_cast<uint32_t>(KIND_STRING));
    EXPECT_EQ(c.Text(), "watched");
    EXPECT_EQ(c.U32(), 12u);
    // A failure is sent as an ordinary string value, so the reply keeps its shape and the client
    // needs no special case to read past it.
    EXPECT_EQ(c.U32(), static_cast<uint32_t>(KIND_STRING));
    EXPECT_EQ(c.Text(), "Unable to evaluate");
    EXPECT_TRUE(c.AtEnd());
    EXPECT_EQ(VM_StepState().mode, 1);  // the step kind is left as it was
    VM_StepState().mode = -1;
}

}  // namespace

namespace {

// A modal dialog holds the main thread: a connected debugger is told, and the "Debugger Thread"
// answers it until the dialog closes; without one the dialog is shown as it is.
TEST_F(Debugger, TheServiceThreadAnswersWhileAModalDialogHoldsTheMainThread) {
    const bool savedVersion2 = g_GameHeader.version2;
    g_GameHeader.version2 = true;
    // With no debugger connected, Begin returns false and queues nothing. It is not paired with an
    // End here; only the Begin that returns true is.
    EXPECT_FALSE(Debug_ModalDialogBegin());
    EXPECT_EQ(Debug_QueuedMessageCount(), 0u);
    Connect();
    ASSERT_TRUE(Debug_ModalDialogBegin());
    g_GameHeader.version2 = savedVersion2;
    ASSERT_EQ(Debug_QueuedMessageCount(), 1u);
    EXPECT_EQ(Debug_QueuedMessage(0), "Show modal dialog");
    // Nothing on this thread services the server now: the "Debugger Thread" answers.
    client.Send(15);
    std::vector<uint8_t> reply;
    // The socket is read directly because the client's own Reply would run Debug_Tick on this
    // thread and so hide a service thread that does not answer. The wait is limited to 200 turns
    // of 10 ms.
    for (int i = 0; i < 200 && reply.size() < 16; ++i) {
        pollfd p{client.Fd(), POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            uint8_t block[64];
            const ssize_t got = recv(client.Fd(), block, sizeof block, 0);
            // Zero means the server closed the connection and a negative result is an error;
            // neither can bring the rest of the reply.
            if (got <= 0) break;
            reply.insert(reply.end(), block, block + got);
        }
    }
    // Ends the dialog before the reply is checked, because a failed ASSERT would leave the test
    // with the service thread still at work while TearDown closes the server.
    Debug_ModalDialogEnd();
    ASSERT_EQ(reply.size(), 16u);
    uint32_t command;
    // In a reply the command is the third header word, at byte 8, with the single body word after
    // it.
    std::memcpy(&command, reply.data() + 8, 4);
    EXPECT_EQ(command, 15u);
}

}  // namespace

namespace {

// A condition package that is the value given (as a real), or one whose fix-up leaves its code.
std::vector<uint8_t> Condition(double value, bool broken = false) {
    // The package's code is 16 bytes, so a fix-up at offset 64 falls outside it and the evaluation
    // fails whatever the value is.
    DebugBody p = Package({0xC0000000u, Lo(value), Hi(value), 0x07500000u}, {}, {}, broken ? 64 : 0xFFFFFFFFu);
    return p.bytes;
}

TEST_F(Debugger, ConditionalBreakpointsStopAboveHalfOrWhenTheConditionFails) {
    Connect();
    ASSERT_FALSE(Runtime_GameRunning());  // the pause loop returns after one turn
    // push.d 7; conv.d.v: the breakpoint replaces an instruction with an operand.
    CCode* code = MakeCode({0xC0000000u, Lo(7), Hi(7), 0x07500000u});
    // The breakpoint goes on the first instruction, the push, whose operand words stay in the code
    // behind the break word.
    const uint64_t address = reinterpret_cast<uint64_t>(code->bytecode->code);
    // The limit is strict: exactly 0.5 runs on and 0.75 stops. A condition that cannot be
    // evaluated stops too, so a faulty one is noticed. Below version 2 the condition is not
    // consulted, and the same 0.5 stops.
    struct Case {
        const char* what;
        std::vector<uint8_t> condition;
        bool version2;
        bool stops;
    } cases[] = {
        {"no condition", {}, true, true},
        {"0.5 is not above a half", Condition(0.5), true, false},
        {"0.75", Condition(0.75), true, true},
        {"an evaluation that fails", Condition(0, true), true, true},
        {"below version 2 every break word breaks", Condition(0.5), false, true},
    };
    const bool savedVersion2 = g_GameHeader.version2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_GameHeader.version2 = c.version2;
        Debug_SetBreakpoint(address, true, c.condition);
        Debug_InsertBreakpoints();
        // Clears the pause left by the case before, so the check below speaks only of this run.
        Debug_ClearPause();
        RValue result;
        VM_ExecuteCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        EXPECT_EQ(Debug_IsPaused(), c.stops);
        EXPECT_EQ(result.Kind(), static_cast<uint32_t>(KIND_REAL));
        // The result can be 7 only if the push was carried out with its own operands after the
        // break, whether the case stopped or not.
        EXPECT_EQ(result.real, 7.0);  // the replaced instruction ran
        // The words are written back before the entry that holds the original is dropped. The
        // entry has to go as well, because setting the same address again would keep this case's
        // condition.
        Debug_RemoveBreakpoints();
        Debug_SetBreakpoint(address, false, {});
    }
    g_GameHeader.version2 = savedVersion2;
    Debug_ClearPause();
    delete code;
}

TEST_F(Debugger, ARuntimeErrorIsHeldForTheFrameStateWhileConnected) {
    Connect();
    ASSERT_TRUE(VM_DebuggerConnected());
    const bool savedVersion2 = g_GameHeader.version2;
    g_GameHeader.version2 = true;
    // The error is reported through the service table, the way the runtime reaches the debugger,
    // and not by a direct call into it.
    Runtime_Services().debuggerShowError("boom at line 3");
    g_GameHeader.version2 = savedVersion2;
    EXPECT_TRUE(Debug_IsPaused());
    ASSERT_EQ(Debug_QueuedMessageCount(), 1u);
    EXPECT_EQ(Debug_QueuedMessage(0), "Show error");
    // A flag word of 0 asks for neither globals, instances nor render state, so each of those
    // blocks is a single zero in the reply.
    client.Send(11, DebugBody().S32(0));
    const DebugReply reply = client.Reply();
    DebugCursor c = reply.Cursor();
    EXPECT_EQ(c.U32(), 1u);  // paused
    c.U32();
    c.U64();
    EXPECT_EQ(c.U64(), 0xFFFFFFFFFFFFFFFFull);  // no execution running
    EXPECT_EQ(c.U32(), 0u);                      // globals not asked
    c.Text();                                    // console text
    for (int i = 0; i < 6; ++i) c.U32();         // data-structure counts
    EXPECT_EQ(c.U32(), 0u);                      // instances not asked
    EXPECT_EQ(c.U32(), 0u);                      // no render-state block
    EXPECT_EQ(c.U32(), 0u);                      // buffers
    EXPECT_EQ(c.U32(), 0u);                      // surfaces
    EXPECT_EQ(c.Text(), "boom at line 3");
    EXPECT_TRUE(c.AtEnd());
    // Sent once: the next state has no error.
    client.Send(11, DebugBody().S32(0));
    const DebugReply again = client.Reply();
    // The second reply is shorter by just the 14 characters of the message. The length word and
    // terminator of the text stay, because an empty text is sent in its place.
    EXPECT_EQ(again.body.size(), reply.body.size() - std::string("boom at line 3").size());
}

}  // namespace

namespace {

TEST_F(Debugger, StructAndArrayAddressesAreReadOnlyWhenLive) {
    Connect();
    VXObjectBase* live = Locals_Create(0);
    // The lookup must be able to find this struct among the live ones; otherwise the third address
    // below would read as missing for the wrong reason.
    ASSERT_GE(live->registrySlot, 0);
    *live->FindOrAddMember(Variable_FindOrAdd("field")) = RValue(4.0);
    // An address inside a live struct but not at its start. It has to be refused like any other
    // unknown address, since reading it as a struct would follow whatever bytes are there.
    const uint64_t bogus = reinterpret_cast<uint64_t>(live) + 8;
    // Null, the address inside the struct, and the struct itself. Each answer repeats the address
    // and then says 0 or 1; only a 1 is followed by the members.
    client.Send(8, DebugBody().U32(3).U64(0).U64(bogus).U64(reinterpret_cast<uint64_t>(live)));
    const DebugReply structs = client.Reply();
    DebugCursor c = structs.Cursor();
    EXPECT_EQ(c.U32(), 3u);
    EXPECT_EQ(c.U64(), 0u);
    EXPECT_EQ(c.U32(), 0u);
    EXPECT_EQ(c.U64(), bogus);
    EXPECT_EQ(c.U32(), 0u);
    EXPECT_EQ(c.U64(), reinterpret_cast<uint64_t>(live));
    EXPECT_EQ(c.U32(), 1u);
    EXPECT_EQ(c.U32(), 1u);  // one member
    EXPECT_EQ(c.Text(), "field");
    EXPECT_EQ(c.U32(), static_cast<uint32_t>(KIND_REAL));
    EXPECT_EQ(c.F64(), 4.0);
    EXPECT_TRUE(c.AtEnd());
    EXPECT_TRUE(debug.Has("no live struct"));

    // An array address that is not a live array (a struct's) reads as empty.
    client.Send(12, DebugBody().U32(1).U64(reinterpret_cast<uint64_t>(live)).S32(0));
    const DebugReply arrays = client.Reply();
    DebugCursor a = arrays.Cursor();
    EXPECT_EQ(a.U32(), 1u);
    a.U64();
    EXPECT_EQ(a.U32(), 0u);
    EXPECT_EQ(a.U32(), 0u);
    EXPECT_EQ(a.U32(), 0u);
    EXPECT_TRUE(a.AtEnd());
    EXPECT_TRUE(debug.Has("no live array"));
    // Nothing else owns the struct, so the test frees it after the last request that names its
    // address.
    VXObjectBase::Free(live, true);
}

}  // namespace

namespace {

TEST_F(Debugger, TheRenderStateBlockIsSentWhenAsked) {
    Connect();
    // Pausing first makes the opening word of the frame state 1.
    client.Send(3);
    client.Send(11, DebugBody().S32(2));
    const DebugReply reply = client.Reply();
    DebugCursor c = reply.Cursor();
    ASSERT_EQ(c.U32(), 1u);
    c.U32();
    c.U64();
    EXPECT_EQ(c.U64(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(c.U32(), 0u);
    c.Text();
    for (int i = 0; i < 6; ++i) c.U32();
    EXPECT_EQ(c.U32(), 0u);
    // The block's size in words: 35 render states, the draw colour, the alpha byte and one closing
    // word, which is 0 here.
    ASSERT_EQ(c.U32(), 38u);
    uint32_t states[35] = {};
    // The expected states are taken from the manager itself, so the test compares the two and does
    // not depend on particular settings.
    g_RenderStateManager.WriteRenderStates(states);
    for (uint32_t state : states) EXPECT_EQ(c.U32(), state);
    EXPECT_EQ(c.U32(), GR_Draw_GetColour());
    EXPECT_EQ(c.U32(), GR_Draw_GetAlphaByte());
    EXPECT_EQ(c.U32(), 0u);
    // The buffer and surface counts and the error text follow the block, and their values do not
    // matter here.
    c.U32();
    c.U32();
    c.Text();
    EXPECT_TRUE(c.AtEnd());
}

}  // namespace

namespace {

TEST_F(Debugger, AClientThatStopsReadingIsDroppedAndTheGameNeverBlocks) {
    Connect();
    // Snapshots requested and never read: the queued output passes its cap.
    std::vector<uint8_t> requests;
    // The requests are small and go out in one write; it is the unread answers that pile up on the
    // server's side.
    for (int i = 0; i < 600; ++i) {
        const std::vector<uint8_t> p = DebugClient::Packet(2);
        requests.insert(requests.end(), p.begin(), p.end());
    }
    client.SendRaw(requests.data(), requests.size());
    // Stops as soon as the server drops the client. The limit of 50 passes turns a server that
    // never does so into a failed check instead of an endless loop.
    for (int i = 0; i < 50 && Debug_IsConnected(); ++i) Service(1);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_TRUE(release.Has("Debugger client stopped reading; connection dropped\n"));
}

}  // namespace

namespace {

TEST(DebuggerPort, TheOptionThenTheHeaderThenTheDefault) {
    // An option that fits a port number wins; otherwise the header's port is used when it is not 0
    // and the bytecode version is at least 14. The option 70000 is above 65535, and it gives the
    // default instead of being cut down to 70000 - 65536 = 4464.
    struct Case {
        int32_t option, bytecodeVersion;
        uint32_t header;
        uint16_t port;
    } cases[] = {
        {7001, 17, 6600, 7001},
        {0, 17, 6600, 6600},
        {0, 14, 6600, 6600},
        {0, 13, 6600, DEBUG_DEFAULT_PORT},  // older headers carry no port
        {0, 17, 0, DEBUG_DEFAULT_PORT},
        {70000, 17, 0, DEBUG_DEFAULT_PORT},
    };
    for (const Case& c : cases) EXPECT_EQ(Debug_ChoosePort(c.option, c.bytecodeVersion, c.header), c.port) << c.option;
}

TEST_F(Debugger, AVersionTwoFrameUpdateCarriesSamplesMessagesAndConsoleTextOnce) {
    const bool savedVersion2 = g_GameHeader.version2;
    g_GameHeader.version2 = true;
    Connect();
    // Connecting may already have queued samples or messages, so the queues are emptied to make
    // the ones added below the first.
    Debug_ResetQueues();
    Debug_AddFrameSample(59.0f);
    Debug_AddFrameSample(61.0f);
    Debug_QueueMessage(2, "Room switch from %s to %s", "rm_a", "rm_b");
    Debug_AppendConsoleText("hello\n");
    // The first pass takes what was queued and the second shows that it is not sent again.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        client.Send(1, DebugBody().U32(99).S32(1));
        const DebugReply reply = client.Reply();
        ASSERT_EQ(reply.command, 1u);
        DebugCursor c = reply.Cursor();
        EXPECT_EQ(c.U32(), 0u);
        EXPECT_EQ(c.U32(), 99u);
        const uint32_t samples = c.U32();
        // The service passes of this exchange add samples of their own after the first two.
        if (pass == 0) {
            ASSERT_GE(samples, 2u);
            EXPECT_EQ(c.F32(), 59.0f);
            EXPECT_EQ(c.F32(), 61.0f);
            // Each sample is a 4-byte float, so this steps over those that came after the two
            // known ones.
            c.at += 4 * (samples - 2);
        } else {
            c.at += 4 * samples;
        }
        // Three fields stand between the samples and the messages; they are read only to move past
        // them.
        c.S32();
        c.U32();
        c.U64();
        // The message count and each message's kind are 16-bit, unlike the 32-bit counts elsewhere
        // in the reply, so reading them at the wrong width would shift everything after them.
        const uint16_t messages = c.Get<uint16_t>();
        EXPECT_EQ(messages, pass == 0 ? 1 : 0);
        if (messages == 1) {
            EXPECT_EQ(c.Get<uint16_t>(), 2);
            EXPECT_EQ(c.Text(), "Room switch from rm_a to rm_b");
        }
        EXPECT_EQ(c.Text(), pass == 0 ? "hello\n" : "");
    }
    g_GameHeader.version2 = savedVersion2;
    // The profiler is global and is not reset by the fixture, so it is switched off here for the
    // tests that follow.
    g_Profiler.SetEnabled(false);
}

}  // namespace
