// The debug server: connection states, packet reassembly, the service pass, the pause loop, the
// service thread of modal dialogs, the queues for the debugger, the breakpoint table and the
// commands the debugger sends.
#include "host/debugger.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "devices/io_state.h"
#include "host/debugger_protocol.h"
#include "host/header_chunk.h"
#include "runtime/frame_timer.h"
#include "host/main_thread.h"
#include "host/main_window.h"
#include "host/profiler.h"
#include "platform/clock.h"
#include "runtime/timing.h"
#include "runtime/registry.h"
#include "runtime/script.h"
#include "runtime/array.h"
#include "runtime/shared_string.h"
#include "host/gamedata_loader.h"
#include "platform/tcp_listener.h"
#include "platform/thread.h"
#include "render/draw_state.h"
#include "render/render_state.h"
#include "render/batcher.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/surface.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "runtime/code.h"
#include "runtime/debugger_upcalls.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "world/collision.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

// Must stay below 65536, because a frame update sends the number of queued messages as a 16-bit
// word.
constexpr size_t kMaxMessages = 4096;
// Counts text bytes without a terminator; DebugWriter::Text adds one more byte when the console
// text is sent.
constexpr size_t kConsoleLimit = 32766;
constexpr size_t kMaxSamples = 128;
// The last slot of the table is never filled, so loops over the whole table find it free.
constexpr int32_t kUsableBreakpoints = DEBUG_BREAKPOINT_SLOTS - 1;

// One debugger connection. Received bytes collect in `in` until a login or a whole packet is
// there. After a drop the object stays in the client list with fd below 0 until ProcessServer
// erases it, so pointers to it hold for the rest of the pass.
struct DebugClient {
    TcpConnection connection;
    std::vector<uint8_t> in;
    bool loggedIn = false;
};

struct DebugServer {
    TcpListener listener;
    std::vector<std::unique_ptr<DebugClient>> clients;
};

struct QueuedMessage {
    uint16_t type;
    std::string text;
};

// The state shared by the service pass, the hooks and the public functions. QueueLock guards the
// writers and senders of messages and console, which other threads may fill; ServiceLock
// serialises passes over the server. lastService is in microseconds, and mouseInstance is -1 while
// no instance is picked.
struct State {
    std::unique_ptr<DebugServer> server;
    bool connected = false;
    bool quitRequested = false;
    bool waitAtStart = false;
    bool breakpointsReceived = false;
    bool breakpointsSuspended = false;
    int64_t lastService = 0;
    int32_t mouseInstance = -1;
    bool mouseWasDown = false;
    std::vector<QueuedMessage> messages;
    bool messagesOverflowed = false;
    std::string console;
    std::vector<float> samples;
    double sampleTotal = 0;
    int32_t sampleCount = 0;
    std::string pendingError;
    DebugBreakpoint breakpoints[DEBUG_BREAKPOINT_SLOTS];
};

State& S() {
    // Allocated once and never deleted, so a late call during program exit still finds it.
    static State* state = new State();
    return *state;
}

// What the debugger asks of the frame loop: the game held (paused, or waiting for the debugger at
// the start), and frames run back to back (a frame update's flag 2, until the debugger leaves).
struct LoopFlags {
    bool paused = false;
    bool unpacedFrames = false;
};
LoopFlags& Flags() {
    static LoopFlags flags;
    return flags;
}

// Console lines and messages may come from any thread.
std::mutex& QueueLock() {
    static std::mutex lock;
    return lock;
}

// Held during a service pass and while the server is opened or closed. It is recursive because
// code run by a pass can reach ServiceOnce again on the same thread; s_serviceDepth then ends the
// inner call.
std::recursive_mutex& ServiceLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The service thread of modal dialogs.
struct ServerThread {
    PlatformThread* thread = nullptr;
    // Guards stop, which the main side sets and the thread reads after each pass.
    std::mutex termMutex;  // "TermMutex"
    bool stop = false;
};
ServerThread* s_thread = nullptr;

bool Version2() { return g_GameHeader.version2; }

void ServiceOnce();

// ---- sending -------------------------------------------------------------------------------

void DropClient(DebugClient* client, const char* why);

void SendBytes(DebugClient* client, const std::vector<uint8_t>& bytes) {
    // Tcp_Send reports a failure by false. Bytes that a slow client hasn't taken wait in
    // pendingOut, and the limit below keeps a client that stopped reading from growing that queue
    // without end.
    if (!Tcp_Send(&client->connection, bytes.data(), bytes.size())) return;
    if (client->connection.pendingOut.size() > DEBUG_MAX_QUEUED_OUTPUT)
        DropClient(client, "Debugger client stopped reading; connection dropped\n");
}

// {signature, length, command, body}
void SendPacket(DebugClient* client, uint32_t command, const DebugWriter& body) {
    DebugWriter packet;
    packet.U32(DEBUG_PACKET_SIGNATURE);
    // The length is unknown until the body is in, so a word is reserved and patched afterwards. It
    // counts the whole packet: with a 4-byte body, signature, length, command and body make 16.
    const size_t length = packet.Placeholder();
    packet.U32(command);
    packet.Raw(body.bytes.data(), body.bytes.size());
    packet.PatchU32(length, static_cast<uint32_t>(packet.Size()));
    SendBytes(client, packet.bytes);
}

// Runs inside a service pass, where the original bytecode words are already back in place.
// Debug_ClearBreakpoints just empties the table, so clearing it while break words are in the code
// would lose the saved words. Unpausing lets a held game run on without its debugger.
void ClientLeft() {
    Debug_ClearBreakpoints();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

void DropClient(DebugClient* client, const char* why) {
    // Makes a second drop harmless: SendBytes may close the client in the middle of a pass, and
    // ProcessServer may then try to drop it again.
    if (client->connection.fd < 0) return;
    if (why) g_ReleaseConsole->Output("%s", why);
    // Read before it is reset. A connection that never logged in didn't change the debugger state,
    // so it skips ClientLeft.
    const bool wasLoggedIn = client->loggedIn;
    Tcp_Close(&client->connection);
    client->loggedIn = false;
    if (wasLoggedIn) ClientLeft();
}

// ---- commands ------------------------------------------------------------------------------

void Pause() {
    g_Profiler.SetPaused(true);
    Flags().paused = true;
    // Forgets the line of an earlier step, so the next stop isn't compared with a stale position.
    VM_StepState().lastLine = -1;
    VM_StepState().lastText = nullptr;
}

// Starts a step from the current frame. Line, text and call depth are recorded as the starting
// point, then the pause is lifted and the mode set; Debug_WaitWhilePaused sees a mode of 0 or more
// and returns 1. Without a frame the starting point is cleared instead.
void Step(int32_t kind) {
    VMStepState& step = VM_StepState();
    VMDebugFrame frame;
    if (VM_CurrentDebugFrame(&frame) && frame.codeObject) {
        step.lastLine = VM_LineForOffset(frame.codeObject, frame.pc);
        step.lastText = frame.codeObject->text;
        step.savedDepth = frame.totalDepth;
    } else {
        step.lastLine = -1;
        step.lastText = nullptr;
        step.savedDepth = 0;
    }
    Flags().paused = false;
    step.mode = kind;
}

void Restart() {
    // Suspension comes first: it makes Debug_InsertBreakpoints at the end of this pass return
    // without patching. The break words stay out until Debug_ReinsertAfterRestart lifts the flag.
    S().breakpointsSuspended = true;
    Debug_RemoveBreakpoints();
    Command_GameRestart();  // queues "Game restarted" for version-2 games
    if (Debug_IsPaused()) Debug_SetPaused(false);
}

// The section of the frame state after the current execution.
void WriteFrameState(DebugWriter& w, int32_t flags);

// Answers command 1 and drains what has gathered since the last one. The layout depends on the
// game version: version 2 sends the single samples, the measured fps and the messages, older games
// one averaged number and no messages. The request's flags also switch the profiler (1) and
// unpaced frames (2), so flags 3 turns both on and 0 turns both off.
void WriteFrameUpdate(DebugWriter& w, DebugReader& r) {
    const uint32_t frameNumber = r.U32();
    const int32_t flags = r.S32();
    if (!r.Ok()) return;
    State& s = S();
    w.U32(Debug_IsPaused() ? 1 : 0);
    w.U32(frameNumber);
    if (Version2()) {
        w.U32(static_cast<uint32_t>(s.samples.size()));
        for (float f : s.samples) w.F32(f);
        w.S32(g_MeasuredFrameRates.fps);
        s.samples.clear();
    } else {
        // The average is cut to a whole number: samples 50 and 61 give 55. Without samples it is
        // 0, which also avoids a division by zero.
        w.S32(s.sampleCount > 0 ? static_cast<int32_t>(s.sampleTotal / s.sampleCount) : 0);
        s.sampleTotal = 0;
        s.sampleCount = 0;
    }
    w.U32(static_cast<uint32_t>(Debug_MemoryInUse(w.Size())));
    w.U64(Debug_PoolBytes());
    {
        // The lock covers writing and clearing together. Otherwise a line added by another thread
        // between the two would be cleared without having been sent.
        std::lock_guard<std::mutex> queues(QueueLock());
        if (Version2()) {
            w.U16(static_cast<uint16_t>(s.messages.size()));
            for (const QueuedMessage& m : s.messages) {
                w.U16(m.type);
                w.Text(m.text.c_str(), m.text.size());
            }
            s.messages.clear();
            s.messagesOverflowed = false;
        }
        w.Text(s.console.c_str(), s.console.size());
        s.console.clear();
    }
    // Set before the profiler writes its data, so the new setting is in force for this reply.
    g_Profiler.SetEnabled((flags & 1) != 0);
    Flags().unpacedFrames = (flags & 2) != 0;
    ProfilerByteSink sink;
    g_Profiler.WriteToBuffer(sink);
    w.Raw(sink.bytes.data(), sink.bytes.size());
}

// Answers command 11. The leading word tells the debugger which layout follows: the full frame
// state while paused, otherwise globals, data structure counts and instances. A section that
// wasn't asked for is still written as a 0, which keeps the following sections readable.
void WriteState(DebugWriter& w, DebugReader& r) {
    const int32_t flags = r.S32();
    if (!r.Ok()) return;
    const bool paused = Debug_IsPaused();
    w.U32(paused ? 1 : 0);
    if (paused) {
        w.U32(static_cast<uint32_t>(Debug_MemoryInUse(w.Size())));
        w.U64(Debug_PoolBytes());
        WriteFrameState(w, flags);
    } else {
        if (flags & 8) Debug_WriteGlobals(w);
        else w.U32(0);
        Debug_WriteDsCounts(w);
        if (flags & 1) Debug_WriteInstanceList(w);
        else w.U32(0);
    }
}

// Writes one side of a self/other pair. An instance is sent as its id alone; anything else as the
// marker 0xFFFFFFFF and a value, which is unset when object is null.
void WriteSelfOther(DebugWriter& w, VXObjectBase* object) {
    if (object && object->objectKind == OBJECT_KIND_INSTANCE) {
        w.U32(static_cast<uint32_t>(static_cast<CInstance*>(object)->id));
        return;
    }
    w.U32(0xFFFFFFFFu);
    RValue value;
    if (object) {
        value.kind = KIND_OBJECT;
        value.obj = object;
    }
    Debug_WriteValue(w, &value);
    // The value borrowed the object pointer, so the kind is reset before value goes out of scope
    // and the reference isn't given up here.
    value.kind = KIND_UNSET;  // not owned
}

void WriteFrameEntry(DebugWriter& w, const VMDebugFrame& frame) {
    w.U64(reinterpret_cast<uint64_t>(frame.code));
    w.U32(static_cast<uint32_t>(frame.pc));
    WriteSelfOther(w, frame.self);
    WriteSelfOther(w, frame.other);
    // A frame without an argument array reports 0 arguments, whatever its argc says, so the loop
    // doesn't touch a null pointer.
    const int32_t argc = frame.args ? frame.argc : 0;
    w.U32(static_cast<uint32_t>(argc));
    for (int32_t i = 0; i < argc; ++i) Debug_WriteValue(w, &frame.args[i]);
    Debug_WriteLocals(w, frame.locals);
}

// The paused reply. The flags select sections: 1 instances, 2 render states, 4 buffers and
// surfaces, 8 globals, 16 locals, 32 the self instance, 64 arguments and call stack. Flags 9, for
// example, gives globals and the instance list. Console text and the pending error are sent
// regardless of flags and are emptied afterwards.
void WriteFrameState(DebugWriter& w, int32_t flags) {
    State& s = S();
    VMDebugFrame frame;
    if (VM_CurrentDebugFrame(&frame)) {
        w.U64(reinterpret_cast<uint64_t>(frame.code));
        w.U32(static_cast<uint32_t>(frame.pc));
        WriteSelfOther(w, frame.self);
        WriteSelfOther(w, frame.other);
        if (flags & 16) Debug_WriteLocals(w, frame.locals);
        else w.U32(0);
        if ((flags & 32) && frame.self && frame.self->objectKind == OBJECT_KIND_INSTANCE) {
            w.U32(1);
            Debug_WriteInstance(w, static_cast<CInstance*>(frame.self), true);
        } else {
            w.U32(0);
        }
        if (flags & 64) {
            const int32_t argc = frame.args ? frame.argc : 0;
            w.U32(static_cast<uint32_t>(argc));
            for (int32_t i = 0; i < argc; ++i) Debug_WriteValue(w, &frame.args[i]);
            std::vector<VMDebugFrame> stack;
            VM_DebugCallStack(&stack);
            w.U32(static_cast<uint32_t>(stack.size()));
            for (const VMDebugFrame& f : stack) WriteFrameEntry(w, f);
        } else {
            // All ones marks the arguments and the stack as not requested, which a 0 couldn't do
            // because it is a valid argument count.
            w.U32(0xFFFFFFFFu);
        }
    } else {
        // No code is running, so one 64-bit marker replaces the whole frame section; locals, self
        // instance, arguments and stack don't follow.
        w.U64(0xFFFFFFFFFFFFFFFFull);
    }
    if (flags & 8) Debug_WriteGlobals(w);
    else w.U32(0);
    {
        std::lock_guard<std::mutex> queues(QueueLock());
        w.Text(s.console.c_str(), s.console.size());
        s.console.clear();
    }
    Debug_WriteDsCounts(w);
    if (flags & 1) Debug_WriteInstanceList(w);
    else w.U32(0);
    if (flags & 2) {
        // 38 words: the 35 render states, the draw colour (alpha in its top byte), the alpha, 0.
        w.U32(38);
        uint32_t states[35] = {};
        g_RenderStateManager.WriteRenderStates(states);
        for (uint32_t state : states) w.U32(state);
        w.U32(GR_Draw_GetColour());
        w.U32(GR_Draw_GetAlphaByte());
        w.U32(0);
    } else {
        w.U32(0);
    }
    // Resources, only when asked: the buffers in use, then every surface with its texture.
    const size_t buffers = w.Placeholder();
    const size_t surfaces = w.Placeholder();
    if (flags & 4) {
        w.PatchU32(buffers, static_cast<uint32_t>(Debug_ListBuffers(w)));
        const std::vector<SurfaceEntry> list = GR_Surface_List();
        for (const SurfaceEntry& surface : list) {
            w.S32(surface.id);
            w.S32(surface.textureId);
        }
        w.PatchU32(surfaces, static_cast<uint32_t>(list.size()));
    }
    w.Text(s.pendingError.c_str(), s.pendingError.size());
    s.pendingError.clear();
}

void WriteInstances(DebugWriter& w, DebugReader& r) {
    const uint32_t count = r.U32();
    // Each id takes 4 bytes, so a count of 3 needs 12 bytes left. A larger count is refused before
    // the loop by asking the reader for more than it holds, which fails it and makes Reply send
    // nothing.
    if (!r.Ok() || count > r.Left() / 4) {
        r.Bytes(SIZE_MAX);
        return;
    }
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = r.S32();
        w.U32(static_cast<uint32_t>(id));
        CInstance* instance = id >= 0 ? CInstance_FindById(id) : nullptr;
        // Unknown and dead instances answer with their id and a 0, so the replies stay in step
        // with the requested ids.
        if (!instance || (instance->instanceFlags & IFLAG_DEAD)) {
            w.U32(0);
            continue;
        }
        w.U32(1);
        Debug_WriteInstance(w, instance, true);
    }
}

// A struct address the debugger sends back: only live registry objects are read.
VXObjectBase* LiveObject(uint64_t address) {
    if (address == 0) return nullptr;
    const ObjectRegistryState& registry = ObjectRegistry();
    for (int32_t i = 0; i < registry.capacity; ++i) {
        VXObjectBase* object = registry.slots[i];
        // The address is compared with registry slots and not dereferenced, so a struct that was
        // freed since the debugger learned of it gives null. The cost is a scan over the
        // registry's whole capacity for each lookup.
        if (object && reinterpret_cast<uint64_t>(object) == address) return object;
    }
    return nullptr;
}

void WriteStructs(DebugWriter& w, DebugReader& r) {
    const uint32_t count = r.U32();
    // One address takes 8 bytes; the check works as in WriteInstances.
    if (!r.Ok() || count > r.Left() / 8) {
        r.Bytes(SIZE_MAX);
        return;
    }
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t address = r.U64();
        w.U64(address);
        VXObjectBase* object = LiveObject(address);
        if (!object) {
            if (address != 0) g_DebugConsole->Output("Debugger: no live struct at 0x%llx\n", static_cast<unsigned long long>(address));
            w.U32(0);
            continue;
        }
        w.U32(1);
        Debug_WriteStruct(w, object);
    }
}

void WriteArrays(DebugWriter& w, DebugReader& r) {
    const uint32_t count = r.U32();
    // Each entry is 12 bytes: an 8-byte address and a 4-byte number that is read to move on but
    // not used.
    if (!r.Ok() || count > r.Left() / 12) {
        r.Bytes(SIZE_MAX);
        return;
    }
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t address = r.U64();
        r.S32();
        w.U64(address);
        RefDynamicArrayOfRValue* array = Debug_LiveArray(address);
        if (!array && address != 0)
            g_DebugConsole->Output("Debugger: no live array at 0x%llx\n", static_cast<unsigned long long>(address));
        const int32_t length = array ? array->length : 0;
        // An array that isn't live is sent with length 0, so its entry keeps the same shape. The
        // three words are the length, a 0 and the length again, since the whole array is sent.
        w.U32(static_cast<uint32_t>(length));
        w.U32(0);
        w.U32(static_cast<uint32_t>(length));
        for (int32_t k = 0; k < length; ++k) Debug_WriteValue(w, array->At(k));
    }
}

void WriteWatches(DebugWriter& w, DebugReader& r) {
    const uint32_t count = r.U32();
    if (!r.Ok()) return;
    w.U32(count);
    for (uint32_t i = 0; i < count && r.Ok(); ++i) {
        const uint32_t id = r.U32();
        // The package runs to the end of its fix-up tables: its extent is found by parsing it.
        const size_t left = r.Left();
        // Asking for 0 bytes gives the current position without moving it, so the package can be
        // measured first and consumed afterwards.
        const uint8_t* start = r.Bytes(0);
        const size_t size = start ? Debug_PackageSize(start, left) : 0;
        if (size == 0) {
            // Without a size the start of the next watch can't be found, so the whole request is
            // failed and no reply goes out.
            r.Bytes(SIZE_MAX);
            return;
        }
        r.Bytes(size);
        RValue result;
        // Evaluating a watch runs game code inside the service pass. On failure whatever result
        // holds is released before the text replaces it, so each watch still gets an answer under
        // its id.
        if (!Debug_EvaluatePackage(start, size, &result)) {
            RValue_Free(&result);
            RValue_SetString(&result, "Unable to evaluate");
        }
        w.U32(id);
        Debug_WriteValue(w, &result);
        RValue_Free(&result);
    }
}

void WriteDsWindows(DebugWriter& w, DebugReader& r) {
    const uint32_t count = r.U32();
    if (!r.Ok() || count > r.Left() / 12) {
        r.Bytes(SIZE_MAX);
        return;
    }
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t kind = r.S32();
        const int32_t index = r.S32();
        const int32_t start = r.S32();
        w.U32(static_cast<uint32_t>(kind));
        w.U32(static_cast<uint32_t>(index));
        // The window start is echoed as 0 when the request was negative.
        w.U32(static_cast<uint32_t>(std::max(start, 0)));
        Debug_WriteDsWindow(w, kind, index, start);
    }
}

void WriteBufferPages(DebugWriter& w, DebugReader& r) {
    const int32_t count = r.S32();
    if (!r.Ok() || count < 0 || static_cast<size_t>(count) > r.Left() / 8) {
        r.Bytes(SIZE_MAX);
        return;
    }
    w.U32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = r.S32();
        const uint32_t page = r.U32();
        Debug_WriteBufferPage(w, index, page, -1);
    }
}

void WriteDsEdit(DebugWriter& w, DebugReader& r) {
    const int32_t kind = r.S32();
    const int32_t index = r.S32();
    const int32_t x = r.S32();
    const int32_t y = r.S32();
    const uint32_t valueKind = r.U32();
    RValue value;
    // Kind 1 carries a text, and other kinds are read as an 8-byte real. The value is built before
    // the final check, so both exits have to free it.
    if (valueKind == 1) {
        const std::string text = r.Text();
        if (r.Ok()) RValue_SetString(&value, text.c_str());
    } else {
        const double real = r.F64();
        value = real;
    }
    if (!r.Ok()) {
        RValue_Free(&value);
        return;
    }
    w.U32(Debug_EditDs(kind, index, x, y, value) ? 1 : 0);
    RValue_Free(&value);
}

// One reply carries at most this many bytes of pixels; images past it answer as missing.
constexpr size_t kImageReplyLimit = size_t{64} << 20;

// One image: a resident rgba8 texture's size and pixels, else -1 alone.
void WriteImage(DebugWriter& w, int32_t textureId, int32_t surfaceId) {
    Graphics::Texture* texture = textureId >= 0 && Graphics_Device() ? GR_Texture_GetTexture(textureId) : nullptr;
    // Width and height are known to be positive before they are widened, so the product can't wrap
    // from a negative size. The bytes already in the reply count too: a 4096 x 4096 image is
    // exactly the limit of 67108864 bytes, so together with the reply's count word it is answered
    // as missing. It also keeps the 32-bit size below from overflowing.
    if (!texture || texture->format != eSurfaceFormat_RGBA8Unorm || texture->width <= 0 || texture->height <= 0 ||
        w.bytes.size() + size_t(texture->width) * size_t(texture->height) * 4 > kImageReplyLimit) {
        w.S32(-1);
        return;
    }
    // Draws still waiting in the batch are submitted first, so the pixels read back include them.
    Graphics::FlushBatch();
    uint8_t* pixels = Graphics::ReadTextureRect(texture, 0, 0, texture->width, texture->height);
    if (!pixels) {
        w.S32(-1);
        return;
    }
    const uint32_t bytes = static_cast<uint32_t>(texture->width) * static_cast<uint32_t>(texture->height) * 4;
    w.S32(textureId);
    w.S32(surfaceId);
    w.U32(static_cast<uint32_t>(texture->width));
    w.U32(static_cast<uint32_t>(texture->height));
    w.U32(bytes);
    w.Raw(pixels, bytes);
    // The buffer from ReadTextureRect belongs to this function, so each path that got one must
    // free it.
    std::free(pixels);
}

void WriteImages(DebugWriter& w, DebugReader& r) {
    const int32_t count = r.S32();
    if (!r.Ok() || count < 0 || static_cast<size_t>(count) > r.Left() / 8) {
        r.Bytes(SIZE_MAX);
        return;
    }
    w.U32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = static_cast<int32_t>(r.U32());
        const bool isTexture = r.U32() != 0;
        // A surface id is first turned into its texture's id, while a texture request carries -1
        // as its surface. A missing image is answered without its id, so the debugger has to match
        // answers by their order.
        WriteImage(w, isTexture ? id : GR_Surface_GetTexture(id), isTexture ? -1 : id);
    }
}

// One command's reply body; false for a command that has none here.
bool Debug_ReadCommand(int32_t command, DebugWriter& w, DebugReader& r) {
    // Serves both single commands and the entries of a command 19 batch. Commands that steer the
    // game, such as pause or step, aren't in this list and so can't be batched.
    switch (command) {
        case 1: WriteFrameUpdate(w, r); return true;
        case 7: WriteInstances(w, r); return true;
        case 8: WriteStructs(w, r); return true;
        case 10: WriteWatches(w, r); return true;
        case 11: WriteState(w, r); return true;
        case 12: WriteArrays(w, r); return true;
        case 13: WriteDsWindows(w, r); return true;
        case 15: w.U32(static_cast<uint32_t>(S().mouseInstance)); return true;
        case 16: WriteBufferPages(w, r); return true;
        case 17: WriteDsEdit(w, r); return true;
        case 18: WriteImages(w, r); return true;
        default:
            g_DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", command);
            return false;
    }
}

// Runs inside a service pass, while the break words are out of the bytecode. Entries are applied
// as they are read, so those before a short one stay in force.
void SetBreakpoints(DebugReader& r) {
    const uint32_t count = r.U32();
    if (!r.Ok()) return;
    // Set even for an empty list: receiving the list is what ends the wait at the start.
    S().breakpointsReceived = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t address = r.U64();
        const uint32_t enable = r.U32();
        std::vector<uint8_t> condition;
        if (Version2()) {
            const uint32_t size = r.U32();
            const uint8_t* bytes = r.Bytes(size);
            if (bytes) condition.assign(bytes, bytes + size);
        }
        if (!r.Ok()) return;
        Debug_SetBreakpoint(address, enable != 0, std::move(condition));
    }
}

// A reply for a command when the request was read whole; a short or overlong one gets a line.
void Reply(DebugClient* client, uint32_t command, DebugWriter& w, DebugReader& r) {
    if (!r.Ok() || r.Left() != 0) {
        g_DebugConsole->Output("Debugger: command %u request is %s; no reply\n", command, r.Ok() ? "overlong" : "short");
        return;
    }
    SendPacket(client, command, w);
}

// Handles one complete packet. The caller has checked that size is at least the header's, so the
// command word at offset 12 exists and the reader starts at the body. Data commands collect a body
// in w and hand it to Reply, while control commands such as 3, 4 and 14 act without an answer.
void ProcessDebugPacket(DebugClient* client, const uint8_t* packet, size_t size) {
    DebugReader r(packet + DEBUG_CLIENT_HEADER_BYTES, size - DEBUG_CLIENT_HEADER_BYTES);
    uint32_t command;
    std::memcpy(&command, packet + 12, 4);
    DebugWriter w;
    switch (command) {
        case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18:
            Debug_ReadCommand(static_cast<int32_t>(command), w, r);
            Reply(client, command, w, r);
            return;
        case 2:
            Debug_WriteGameData(w);
            Reply(client, command, w, r);
            return;
        case 3: Pause(); return;
        case 4: Debug_SetPaused(false); return;
        case 6: {
            const int32_t kind = r.S32();
            if (!r.Ok()) {
                g_DebugConsole->Output("Debugger: command 6 request is short\n");
                return;
            }
            Step(kind);
            return;
        }
        case 9:
            SetBreakpoints(r);
            if (!r.Ok()) g_DebugConsole->Output("Debugger: command 9 request is short\n");
            return;
        case 14: Restart(); return;
        case 15: w.U32(static_cast<uint32_t>(S().mouseInstance)); Reply(client, command, w, r); return;
        case 19: {
            const int32_t count = r.S32();
            if (!r.Ok() || count < 0) {
                g_DebugConsole->Output("Debugger: command 19 request is short\n");
                return;
            }
            w.U32(static_cast<uint32_t>(count));
            // Each sub-command's number precedes its body in one shared reply. They also share the
            // reader, so one short sub-request costs the whole batch its reply.
            for (int32_t i = 0; i < count && r.Ok(); ++i) {
                const int32_t sub = r.S32();
                if (!r.Ok()) break;
                w.U32(static_cast<uint32_t>(sub));
                Debug_ReadCommand(sub, w, r);
            }
            Reply(client, command, w, r);
            return;
        }
        case 20:
            // Just noted here: Debug_Tick closes the server once the debugger has disconnected.
            S().quitRequested = true;
            g_ReleaseConsole->Output("Got Debugger quit command\n");
            return;
        case 21: {
            const FileBytes& file = DebugInfo_Bytes();
            DebugWriter packet;
            // This packet is built by hand because, unlike those of SendPacket, it carries no
            // command word; the file follows the length directly, or a single 0 when there is no
            // file.
            packet.U32(DEBUG_PACKET_SIGNATURE);
            const size_t length = packet.Placeholder();
            if (file.empty()) packet.U32(0);
            else packet.Raw(file.data(), file.size());
            packet.PatchU32(length, static_cast<uint32_t>(packet.Size()));
            g_DebugConsole->Output("Debug_SendVXDebug: packet size %d\n", static_cast<int>(packet.Size()));
            SendBytes(client, packet.bytes);
            return;
        }
        default:
            g_ReleaseConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int>(command));
            return;
    }
}

// ---- the connection ------------------------------------------------------------------------

void LoginOrPackets(DebugClient* client) {
    std::vector<uint8_t>& in = client->in;
    if (!client->loggedIn) {
        if (in.size() < 12) return;
        uint32_t words[3];
        std::memcpy(words, in.data(), 12);
        if (words[0] != DEBUG_LOGIN_REQUEST_1 || words[1] != DEBUG_LOGIN_REQUEST_2 || words[2] != 16) {
            g_DebugConsole->Output("ERROR: login failed\n");
            // Closed directly instead of through DropClient: this client never logged in, so there
            // is no debugger state to undo.
            Tcp_Close(&client->connection);
            return;
        }
        in.erase(in.begin(), in.begin() + 12);
        const uint32_t reply[3] = {DEBUG_LOGIN_REPLY_1, DEBUG_LOGIN_REPLY_2, 12};
        // Set before the reply is sent, since SendBytes may drop the client, and DropClient
        // decides by this flag whether to clean up.
        client->loggedIn = true;
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(reply), reinterpret_cast<const uint8_t*>(reply) + 12);
        SendBytes(client, bytes);
        Debug_SetConnected(true);
    }
    // Every complete packet in arrival order; a partial one waits for the rest.
    size_t at = 0;
    // The fd is tested each time round because handling a packet can drop the client. Consumed
    // bytes are counted in `at` and erased once at the end: with 100 bytes holding a 60-byte
    // packet and the first 40 of a 90-byte one, the first is handled and 40 bytes stay.
    while (client->connection.fd >= 0 && in.size() - at >= DEBUG_CLIENT_HEADER_BYTES) {
        uint32_t header[4];
        std::memcpy(header, in.data() + at, 16);
        // After a wrong header the start of the next packet can't be found, so the connection
        // ends. The length limits also ensure that `at` advances and that a client can't make the
        // buffer wait for a huge packet.
        if (header[0] != DEBUG_PACKET_SIGNATURE || header[1] != DEBUG_CLIENT_HEADER_WORD ||
            header[2] < DEBUG_CLIENT_HEADER_BYTES || header[2] > DEBUG_MAX_PACKET_BYTES) {
            DropClient(client, "Debugger sent a bad packet header; connection closed\n");
            in.clear();
            return;
        }
        if (in.size() - at < header[2]) break;
        ProcessDebugPacket(client, in.data() + at, header[2]);
        at += header[2];
    }
    if (client->connection.fd >= 0) in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
}

// One pass over the server: new connections, arrived bytes, queued output.
void ProcessServer(DebugServer* server) {
    for (int fd; (fd = server->listener.Accept()) >= 0;) {
        auto client = std::make_unique<DebugClient>();
        client->connection.fd = fd;
        SendBytes(client.get(), std::vector<uint8_t>(DEBUG_GREETING, DEBUG_GREETING + sizeof DEBUG_GREETING));
        server->clients.push_back(std::move(client));
    }
    // Received bytes are handled before the connection's end is acted on, so commands sent just
    // before a disconnect still run. Closed clients are erased after the loop, which keeps indices
    // and pointers valid during it.
    for (size_t i = 0; i < server->clients.size(); ++i) {
        DebugClient* client = server->clients[i].get();
        if (client->connection.fd < 0) continue;
        const bool alive = Tcp_Receive(&client->connection, &client->in);
        LoginOrPackets(client);
        if (client->connection.fd >= 0) Tcp_Flush(&client->connection);
        if (!alive || client->connection.closed) DropClient(client, nullptr);
    }
    std::erase_if(server->clients, [](const std::unique_ptr<DebugClient>& c) { return c->connection.fd < 0; });
}

// A pass never runs inside another (a watch's code may reach the VM's periodic service, and a
// dialog opened meanwhile starts the service thread, which then skips its turn).
int32_t s_serviceDepth = 0;

void ServiceOnce() {
    // A thread other than the main one gives up its turn when the lock is taken, and its next turn
    // tries again. The main thread waits, because its callers count on a pass having been made.
    std::unique_lock<std::recursive_mutex> lock(ServiceLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        if (!Runner_IsMainThread()) return;
        lock.lock();
    }
    State& s = S();
    // Checked under the lock, because both the server and the depth can change while another
    // thread holds it.
    if (!s.server || s_serviceDepth > 0) return;
    struct Depth {
        Depth() { ++s_serviceDepth; }
        ~Depth() {
            --s_serviceDepth;
            // Runs however the pass ends, so the break words return with the table as the commands
            // left it.
            Debug_InsertBreakpoints();
        }
    } depth;
    // Commands have to see the real bytecode: a new breakpoint saves the word it finds, and
    // watches run code that must not stop on a break word.
    Debug_RemoveBreakpoints();
    ProcessServer(s.server.get());
}

void UpdateMouseInstance() {
    State& s = S();
    const bool down = IO_MouseButtonDown(1, 0) != 0;
    // Just the moment of the press counts. Holding the button doesn't pick again, and the last
    // pick stays until the next press.
    const bool pressed = down && !s.mouseWasDown;
    s.mouseWasDown = down;
    if (!pressed) return;
    const float x = static_cast<float>(IO_MouseRoomX(0));
    const float y = static_cast<float>(IO_MouseRoomY(0));
    s.mouseInstance = -1;
    if (!g_CurrentRoom) return;
    for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext) {
        if ((i->instanceFlags & IFLAG_NOT_ALIVE) != 0) continue;
        // The first hit in the room's list order wins, and mouseInstance stays -1 when the press
        // hits nothing.
        if (CInstance_CollisionPoint(i, x, y, true)) {
            s.mouseInstance = i->id;
            return;
        }
    }
}

// Version-2 games without the header's no-debugging flag tell the debugger about user-facing events.
void QueueUserEvent(const char* what) {
    if (Version2() && !World_GameFlags().debuggingDisabled) Debug_QueueMessage(1, "%s", what);
}

void ShowError(const char* text) {
    QueueUserEvent("Show error");
    // Stored before the wait, because the text leaves with a frame state reply that the debugger
    // requests while the game is held here.
    S().pendingError = text ? text : "";
    Debug_WaitWhilePaused();
}

// A finished step stops as a breakpoint does: the profiler pauses with the game.
void StopHook(const char*, int32_t) {
    if (S().connected) g_Profiler.SetPaused(true);
    Debug_WaitWhilePaused();
}

// Decides what a break word does. The VM gets the original word through saved to carry on with,
// and the game is held if the condition allows it and a debugger is connected. The return value is
// true in either case.
bool BreakpointHook(const uint8_t* address, uint32_t* saved) {
    State& s = S();
    const uint64_t key = reinterpret_cast<uint64_t>(address);
    const DebugBreakpoint* hit = nullptr;
    for (int32_t i = 0; i < kUsableBreakpoints; ++i)
        if (!s.breakpoints[i].Free() && s.breakpoints[i].address == key) {
            hit = &s.breakpoints[i];
            break;
        }
    // A break word the table does not hold breaks too; the VM then steps over it.
    *saved = hit ? hit->savedWord : DEBUG_BREAK_WORD;
    bool stop = true;
    // Conditions exist only for version-2 games: below that every break word breaks.
    if (hit && Version2() && !hit->condition.empty()) {
        // Copied because evaluation runs game code, which may reach the service and change the
        // breakpoint table under hit.
        const std::vector<uint8_t> condition = hit->condition;
        RValue result;
        // A result above 0.5 counts as true, so 1 stops and 0 runs on. If the evaluation fails,
        // stop keeps its true and the game stops.
        const bool ok = Debug_EvaluatePackage(condition.data(), condition.size(), &result);
        if (ok) {
            stop = static_cast<double>(result) > 0.5;
        }
        RValue_Free(&result);
    }
    if (stop && s.connected) {
        g_Profiler.SetPaused(true);
        Debug_WaitWhilePaused();
    }
    return true;
}

void ServiceFromVM() {
    if (!S().server) return;
    // Timer values are microseconds, so code that runs for long without a frame still gets a pass
    // about every half second. Debug_Tick stamps lastService, which restarts the interval.
    if (Timer_GetMicros() - S().lastService > 500000) Debug_Tick();
}

}  // namespace

// ---- public ----------------------------------------------------------------------------------

void DebugWriter::Text(const char* text) {
    // A null text becomes a visible placeholder, so the field is still there for the reader.
    if (!text) text = "<null>";
    Text(text, std::strlen(text));
}

// The sent length includes the closing zero: "abc" goes out as 4, the three bytes and a 0. The
// form with a length also keeps zero bytes inside the text.
void DebugWriter::Text(const char* text, size_t length) {
    U32(static_cast<uint32_t>(length + 1));
    Raw(text, length);
    U8(0);
}

std::string DebugReader::Text() {
    const uint32_t length = U32();
    const uint8_t* bytes = Bytes(length);
    if (!bytes || length == 0) return std::string();
    // One closing zero is removed if present, so texts sent with and without a terminator read
    // alike.
    size_t n = length;
    if (bytes[n - 1] == 0) --n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

// Picks the first usable port in the order option, game header, default. The header's value counts
// from bytecode version 14 on. Option 0 with version 13 gives the default, and with version 17 and
// header port 6000 it gives 6000.
uint16_t Debug_ChoosePort(int32_t optionPort, int32_t bytecodeVersion, uint32_t headerPort) {
    if (optionPort > 0 && optionPort <= 65535) return static_cast<uint16_t>(optionPort);
    if (bytecodeVersion >= 14 && headerPort > 0 && headerPort <= 65535) return static_cast<uint16_t>(headerPort);
    return DEBUG_DEFAULT_PORT;
}

bool Debug_OpenServer(uint16_t port, bool waitAtStart) {
    std::lock_guard<std::recursive_mutex> lock(ServiceLock());
    State& s = S();
    // Built apart from the shared state, so a failed open leaves that state unchanged.
    auto server = std::make_unique<DebugServer>();
    std::string error;
    if (!server->listener.Open(port, &error)) {
        g_ReleaseConsole->Output("Debugger: cannot listen on 127.0.0.1:%u (%s); running without a debugger\n", port,
                                 error.c_str());
        return false;
    }
    s.server = std::move(server);
    s.waitAtStart = waitAtStart;
    s.quitRequested = false;
    g_ReleaseConsole->Output("Debugger: listening on 127.0.0.1:%u\n", s.server->listener.Port());
    return true;
}

void Debug_CloseServer() {
    std::lock_guard<std::recursive_mutex> lock(ServiceLock());
    State& s = S();
    if (!s.server) return;
    // The order is needed: the saved words go back into the bytecode first, and the table is
    // emptied after that. The server is reset in between, so nothing later sends to a closed
    // client.
    Debug_RemoveBreakpoints();
    for (auto& client : s.server->clients) Tcp_Close(&client->connection);
    s.server.reset();
    Debug_ClearBreakpoints();
    if (s.connected) Debug_SetConnected(false);
    Flags().paused = false;
}

bool Debug_ServerExists() { return S().server != nullptr; }
uint16_t Debug_ServerPort() { return S().server ? S().server->listener.Port() : 0; }

// The regular service call: one pass, then the follow-up work. While paused it watches for a mouse
// pick, otherwise it adds one fps sample. It may close the server, so callers have to look at the
// server again afterwards.
void Debug_Tick() {
    State& s = S();
    if (!s.server) return;
    s.lastService = Timer_GetMicros();
    ServiceOnce();
    // A resume or step command clears the pause, and that is also how a debugger ends the wait at
    // the start without sending breakpoints.
    if (s.waitAtStart && !Debug_IsPaused()) s.waitAtStart = false;
    if (Debug_IsPaused()) UpdateMouseInstance();
    else Debug_AddFrameSample(static_cast<float>(g_MeasuredFrameRates.fps));
    // A quit request waits until the debugger has left, so its last commands are still answered.
    if (!s.connected && s.quitRequested) {
        g_ReleaseConsole->Output("Killing debug server\n");
        s.quitRequested = false;
        Debug_CloseServer();
    }
}

// Holds the game in a loop of its own while the debugger works. Returns 1 when the debugger asked
// for a step, and 0 when the game was resumed or is ending, or when there is no server.
int Debug_WaitWhilePaused() {
    State& s = S();
    if (!s.server) return 0;
    VM_StepState().breakRequested = false;
    Flags().paused = true;
    for (;;) {
        UpdateMouseInstance();
        s.lastService = Timer_GetMicros();
        // Room for the listener and eight clients. More clients than that don't end the wait early
        // but are still served by the pass that follows.
        int fds[9] = {s.server->listener.Fd()};
        int n = 1;
        for (auto& c : s.server->clients)
            if (n < 9) fds[n++] = c->connection.fd;
        Tcp_WaitReadable(fds, n, 16);
        // The window's messages are handled here, so it keeps responding while the game stands
        // still.
        if (Runner_IsMainThread()) Runner_PumpMessages();
        ServiceOnce();
        if (!s.server) return 0;
        // Tested before the pause flag, because Step clears that flag too and would otherwise look
        // like a plain resume.
        if (VM_StepState().mode >= 0) return 1;
        if (!Flags().paused || !Runtime_GameRunning()) return 0;
    }
}

void Debug_WaitForDebuggerAtStart() {
    State& s = S();
    if (!s.server || !s.waitAtStart) return;
    g_ReleaseConsole->Output("Waiting for debugger to connect...\n");
    // Must be set before the first Debug_Tick, which takes an unpaused game as the sign to stop
    // waiting and would clear waitAtStart at once.
    Flags().paused = true;
    while (s.server && s.waitAtStart && !s.breakpointsReceived) {
        Debug_Tick();
        if (!s.server) break;
        int fd = s.server->listener.Fd();
        Tcp_WaitReadable(&fd, 1, 16);
        // The window's close button, SIGINT and SIGTERM arrive as window events: any of them ends
        // the wait and the game (the global scripts do not run once the game is ending).
        if (Runner_IsMainThread()) Runner_PumpMessages();
        if (g_PendingRoom == ROOM_CODE_END_GAME) break;
    }
    s.waitAtStart = false;
    // The game starts running (a debugger that paused meanwhile pauses it again with its commands).
    Flags().paused = false;
}

bool Debug_IsConnected() { return S().connected; }

void Debug_SetConnected(bool connected) {
    S().connected = connected;
    VM_SetDebuggerConnected(connected);
    g_ReleaseConsole->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (!connected) {
        // Undoes what the debugger had asked for. Without the reset the game would go on running
        // unpaced and profiling, or could stop for a step that nobody is following.
        Flags().unpacedFrames = false;
        g_Profiler.SetEnabled(false);
        VM_StepState() = VMStepState{};
    }
}

bool Debug_IsPaused() { return Flags().paused; }
void Debug_ClearPause() { Flags().paused = false; }
bool Debug_WantsUnpacedFrames() { return Flags().unpacedFrames; }

// The public pause switch, which keeps profiler and game in step and forgets the last stepped
// line. Resuming also brings the game window to the front if there is one.
void Debug_SetPaused(bool paused) {
    g_Profiler.SetPaused(paused);
    Flags().paused = paused;
    VM_StepState().lastLine = -1;
    VM_StepState().lastText = nullptr;
    if (!paused && MainWindow_Get()) Window_BringToFront();
}

bool Debug_QuitRequested() { return S().quitRequested; }

void Debug_StartServerThread() {
    // Done even when no thread is started, to pair with Debug_StopServerThread, which resumes the
    // profiler in either case.
    g_Profiler.SetPaused(true);
    if (s_thread || !S().server) return;
    VM_StepState().breakRequested = false;
    s_thread = new ServerThread();
    const int error = Platform_ThreadCreate(
        &s_thread->thread,
        [](void* arg) {
            auto* record = static_cast<ServerThread*>(arg);
            for (;;) {
                // The pass comes before the stop check, so even a dialog that closes at once gets
                // one turn. The check holds termMutex just briefly, and the sleep between turns is
                // 16 ms.
                ServiceOnce();
                {
                    std::lock_guard<std::mutex> lock(record->termMutex);
                    if (record->stop) break;
                }
                Platform_SleepMicros(16000);
            }
        },
        s_thread, "Debugger Thread", THREAD_PRIORITY_LEVEL_NORMAL);
    if (error != 0) {
        // On failure the record is removed, so Debug_StopServerThread finds nothing to join and a
        // later dialog can try again.
        delete s_thread;
        s_thread = nullptr;
    }
}

void Debug_StopServerThread() {
    g_Profiler.SetPaused(false);
    if (!s_thread) return;
    {
        std::lock_guard<std::mutex> lock(s_thread->termMutex);
        s_thread->stop = true;
    }
    // The thread uses the record until it ends, so the delete has to follow the join. The mutex is
    // released by then; holding it would keep the thread from seeing stop.
    Platform_ThreadJoin(s_thread->thread);
    delete s_thread;
    s_thread = nullptr;
}

void Debug_QueueMessage(int32_t type, const char* format, ...) {
    State& s = S();
    std::lock_guard<std::mutex> queues(QueueLock());
    // A full queue keeps the older messages and drops the new one; the next frame update empties
    // it and clears the overflow mark.
    if (s.messages.size() >= kMaxMessages) {
        s.messagesOverflowed = true;
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 511 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    s.messages.push_back({static_cast<uint16_t>(type), text});
}

void Debug_AppendConsoleText(const char* line) {
    if (!line) return;
    std::lock_guard<std::mutex> queues(QueueLock());
    std::string& console = S().console;
    const size_t length = std::strlen(line);
    // A line is taken whole or not at all. With 32760 bytes held, a line of 10 is dropped and one
    // of 6 still fits.
    if (console.size() + length > kConsoleLimit) return;
    console.append(line, length);
}

size_t Debug_QueuedMessageCount() { return S().messages.size(); }
const std::string& Debug_QueuedMessage(size_t index) { return S().messages.at(index).text; }
int32_t Debug_QueuedMessageType(size_t index) { return S().messages.at(index).type; }
const std::string& Debug_ConsoleText() { return S().console; }

// Version-2 games keep the single samples, up to 128, until a frame update collects them; further
// ones are dropped. Older games keep a sum and a count, from which the update makes the average.
void Debug_AddFrameSample(float fps) {
    State& s = S();
    if (Version2()) {
        if (s.samples.size() < kMaxSamples) s.samples.push_back(fps);
    } else {
        s.sampleTotal += fps;
        ++s.sampleCount;
    }
}
size_t Debug_FrameSampleCount() { return Version2() ? S().samples.size() : static_cast<size_t>(S().sampleCount); }

void Debug_ResetQueues() {
    State& s = S();
    std::lock_guard<std::mutex> queues(QueueLock());
    s.messages.clear();
    s.messagesOverflowed = false;
    s.console.clear();
    s.samples.clear();
    s.sampleTotal = 0;
    s.sampleCount = 0;
    s.pendingError.clear();
    s.breakpointsReceived = false;
    s.breakpointsSuspended = false;
}

// ---- breakpoints -----------------------------------------------------------------------------

const DebugBreakpoint& Debug_Breakpoint(int32_t slot) { return S().breakpoints[slot]; }

namespace {
// The code object whose bytecode has an instruction starting at the address, or null.
CCode* CodeAtInstruction(uint64_t address) {
    for (CCode* code = Code_ListHead(); code; code = code->next) {
        VMBuffer* buffer = code->bytecode;
        // An instruction takes at least 4 bytes, so a smaller buffer can't hold one.
        if (!buffer || !buffer->code || buffer->size < 4) continue;
        const uint64_t begin = reinterpret_cast<uint64_t>(buffer->code);
        if (address < begin || address >= begin + static_cast<uint64_t>(buffer->size)) continue;
        const int32_t target = static_cast<int32_t>(address - begin);
        for (int32_t at = 0; at + 4 <= buffer->size;) {
            // Instructions differ in length, so their starts are found by walking from the
            // beginning. With lengths 4, 8 and 4 the starts are 0, 4 and 12; an address at offset
            // 8 lies inside the second one and gives null. Patching there would damage an operand.
            if (at == target) return code;
            uint32_t word;
            std::memcpy(&word, buffer->code + at, 4);
            at += VM_InstructionLength(word);
        }
    }
    return nullptr;
}
}  // namespace

// Changes the table alone; the break word itself is written by Debug_InsertBreakpoints. It must be
// called while the break words are out of the code, as in a service pass, or savedWord would
// record a break word. With all usable slots taken the request has no effect.
void Debug_SetBreakpoint(uint64_t address, bool enable, std::vector<uint8_t> condition) {
    DebugBreakpoint* table = S().breakpoints;
    if (!enable) {
        for (int32_t i = 0; i < kUsableBreakpoints; ++i)
            if (!table[i].Free() && table[i].address == address) table[i] = DebugBreakpoint{};
        return;
    }
    // A repeated enable doesn't change the condition; to replace it the breakpoint has to be
    // disabled first.
    for (int32_t i = 0; i < kUsableBreakpoints; ++i)
        if (!table[i].Free() && table[i].address == address) return;  // the first entry stays
    CCode* code = CodeAtInstruction(address);
    if (!code) {
        g_DebugConsole->Output("Debugger: breakpoint 0x%llx is not an instruction of loaded bytecode; ignored\n",
                               static_cast<unsigned long long>(address));
        return;
    }
    for (int32_t i = 0; i < kUsableBreakpoints; ++i) {
        if (!table[i].Free()) continue;
        // The tables are made from the real words before any of them is patched.
        VM_PrepareBuffer(code->bytecode);
        std::memcpy(&table[i].savedWord, reinterpret_cast<const void*>(address), 4);
        table[i].address = address;
        table[i].condition = std::move(condition);
        return;
    }
}

// Puts the original words back but keeps the table, so Debug_InsertBreakpoints can patch the same
// places again. Calling it twice just writes the same words once more.
void Debug_RemoveBreakpoints() {
    VM_SetBreakpointsActive(false);
    for (const DebugBreakpoint& b : S().breakpoints)
        if (!b.Free()) std::memcpy(reinterpret_cast<void*>(b.address), &b.savedWord, 4);
}

void Debug_InsertBreakpoints() {
    if (S().breakpointsSuspended) return;
    bool any = false;
    for (const DebugBreakpoint& b : S().breakpoints) {
        if (b.Free()) continue;
        std::memcpy(reinterpret_cast<void*>(b.address), &DEBUG_BREAK_WORD, 4);
        any = true;
    }
    // The VM is told that breakpoints are active just when at least one word was patched.
    VM_SetBreakpointsActive(any);
}

void Debug_ClearBreakpoints() {
    for (DebugBreakpoint& b : S().breakpoints) b = DebugBreakpoint{};
}

// Ends the suspension begun by Restart. The flag has to be cleared before the insert, which
// returns at once while it is set.
void Debug_ReinsertAfterRestart() {
    State& s = S();
    if (!s.server || !s.breakpointsSuspended) return;
    s.breakpointsSuspended = false;
    Debug_InsertBreakpoints();
}

bool Debug_BreakpointsSuspended() { return S().breakpointsSuspended; }

// ---- hooks -------------------------------------------------------------------------------------

bool Debug_ModalDialogBegin() {
    if (!Debug_IsConnected()) return false;
    QueueUserEvent("Show modal dialog");
    Debug_StartServerThread();
    return true;
}

void Debug_ModalDialogEnd() { Debug_StopServerThread(); }

void Debug_QueueWorldMessage(const char* text, int32_t type) {
    if (S().server) Debug_QueueMessage(type, "%s", text);
}

// Connects the runtime, the world commands and the VM to this server through function pointers.
// The hooks check for a server or a connection themselves, so they can be installed before one is
// open.
void Debug_InstallHooks() {
    RuntimeServices& services = Runtime_Services();
    services.debuggerShowError = ShowError;
    CommandHooks& commands = Command_Hooks();
    commands.breakpointsSuspended = Debug_BreakpointsSuspended;
    commands.queueDebugMessage = Debug_QueueWorldMessage;
    DebuggerUpcalls& upcalls = Runtime_Debugger();
    upcalls.consoleLine = [](const char* text) {
        // Console lines are collected just while a debugger is connected; earlier output isn't
        // kept for it.
        if (S().connected) Debug_AppendConsoleText(text);
    };
    upcalls.breakpoint = BreakpointHook;
    upcalls.service = ServiceFromVM;
    upcalls.stop = StopHook;
    upcalls.beforeGlobalInit = Debug_WaitForDebuggerAtStart;
    // The debug file's texts and entries, read by the game-data loader.
    upcalls.codeSource = DebugInfo_SourceText;
    upcalls.codeDebugEntry = DebugInfo_ForCode;
}
