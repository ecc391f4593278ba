// The debug server: a loopback connection through which a debugger pauses and resumes the game,
// steps through bytecode, sets breakpoints, evaluates watches and reads the game's state. Without
// a server (the default) every call returns at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/value.h"

struct CInstance;

// Opens the server on 127.0.0.1:port (0 picks a free port). False with one logged line when the
// port cannot be bound: the game then runs without a debugger.
bool Debug_OpenServer(uint16_t port, bool waitAtStart);
void Debug_CloseServer();
bool Debug_ServerExists();
uint16_t Debug_ServerPort();
// The port the command line asks for: its own number, else the header's (bytecode version 14
// and up, nonzero), else DEBUG_DEFAULT_PORT.
uint16_t Debug_ChoosePort(int32_t optionPort, int32_t bytecodeVersion, uint32_t headerPort);

// The per-frame service (also called by the VM now and then, and by the wait at start).
void Debug_Tick();
// Holds the game until it is resumed; 1 when a step was requested, else 0.
int Debug_WaitWhilePaused();
// With the wait-at-start request (called once scripts have their code, before the global scripts
// run): services the server until breakpoints arrive or the debugger resumes the game.
void Debug_WaitForDebuggerAtStart();

bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
// The game is held: the frame loop runs no frame body while it is (it still services the server).
bool Debug_IsPaused();
void Debug_SetPaused(bool paused);
// Clears the held state alone, without the resume's other work (the frame loop's start).
void Debug_ClearPause();
// A connected debugger asked for frames back to back, without the frame wait.
bool Debug_WantsUnpacedFrames();
bool Debug_QuitRequested();

// A modal dialog is open: a thread services the server meanwhile.
void Debug_StartServerThread();
void Debug_StopServerThread();

// Messages and console text waiting for the next frame update.
void Debug_QueueMessage(int32_t type, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Debug_AppendConsoleText(const char* line);
size_t Debug_QueuedMessageCount();
const std::string& Debug_QueuedMessage(size_t index);
int32_t Debug_QueuedMessageType(size_t index);
const std::string& Debug_ConsoleText();
void Debug_AddFrameSample(float fps);
size_t Debug_FrameSampleCount();
// Empties the queues and the samples (tests and a new server).
void Debug_ResetQueues();

// Breakpoints.
constexpr int32_t DEBUG_BREAKPOINT_SLOTS = 256;
struct DebugBreakpoint {
    uint32_t savedWord = 0;
    uint64_t address = 0xFFFFFFFFu;  // 0xFFFFFFFF: free
    std::vector<uint8_t> condition;  // the condition package, empty for none
    bool Free() const { return address == 0xFFFFFFFFu; }
};
const DebugBreakpoint& Debug_Breakpoint(int32_t slot);
// Adds (enabled) or removes one breakpoint as the set-breakpoints command does; an address
// that does not start an instruction of a loaded code object is ignored with one line.
void Debug_SetBreakpoint(uint64_t address, bool enable, std::vector<uint8_t> condition);
void Debug_RemoveBreakpoints();
void Debug_InsertBreakpoints();
void Debug_ClearBreakpoints();
void Debug_ReinsertAfterRestart();
bool Debug_BreakpointsSuspended();

// Evaluates an expression package (a watch or a condition) on the VM; false when it failed.
bool Debug_EvaluatePackage(const uint8_t* bytes, size_t size, RValue* result);
// The instance that expressions evaluated with no paused frame run on (null until the first).
VXObjectBase* Debug_EvaluationSelf();
// Forgets the kept evaluation instance (its root container is being dropped: the collector owns it).
void Debug_ForgetEvaluationSelf();

// Installs the runner's hooks (frame service, error hold, console forwarding, VM hooks).
void Debug_InstallHooks();

// Around a dialog or message box that blocks the main thread: while a debugger is connected it is
// told ("Show modal dialog") and a thread keeps answering it; Begin answers whether it did, and
// End, called only then, stops the thread once the dialog is closed.
bool Debug_ModalDialogBegin();
void Debug_ModalDialogEnd();
// A message of the game (a save or load, a room change) for the debugger: queued only while its
// server runs.
void Debug_QueueWorldMessage(const char* text, int32_t type);

// ---- replies, built by the records writer ------------------------------------------------------

// Little-endian reply bytes with a write-back of counts.
class DebugWriter {
public:
    std::vector<uint8_t> bytes;
    size_t Size() const { return bytes.size(); }
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // u32 (length + 1), the bytes, NUL; "<null>" for a missing text.
    void Text(const char* text);
    void Text(const char* text, size_t length);
    // Writes a 0 placeholder and returns its place; PatchU32 writes the count there.
    size_t Placeholder() {
        const size_t at = bytes.size();
        U32(0);
        return at;
    }
    void PatchU32(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
};

// Checked little-endian reads over a request; a read past the end marks it failed.
class DebugReader {
public:
    DebugReader(const uint8_t* p, size_t size) : m_p(p), m_size(size) {}
    bool Ok() const { return m_ok; }
    size_t Left() const { return m_ok ? m_size - m_at : 0; }
    uint32_t U32() { return Read<uint32_t>(); }
    int32_t S32() { return Read<int32_t>(); }
    uint64_t U64() { return Read<uint64_t>(); }
    double F64() { return Read<double>(); }
    // u32 length (NUL included), then the bytes.
    std::string Text();
    const uint8_t* Bytes(size_t n) {
        if (!m_ok || n > m_size - m_at) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* p = m_p + m_at;
        m_at += n;
        return p;
    }

private:
    template <class T>
    T Read() {
        const uint8_t* p = Bytes(sizeof(T));
        T v{};
        if (p) std::memcpy(&v, p, sizeof v);
        return v;
    }
    const uint8_t* m_p;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

// Records (the layouts the debugger reads).
void Debug_WriteValue(DebugWriter& w, const RValue* value);
void Debug_WriteInstance(DebugWriter& w, CInstance* instance, bool withVariables);
void Debug_WriteStruct(DebugWriter& w, VXObjectBase* object);
void Debug_WriteLocals(DebugWriter& w, VXObjectBase* locals);
void Debug_WriteGlobals(DebugWriter& w);
void Debug_WriteInstanceList(DebugWriter& w);
void Debug_WriteDsCounts(DebugWriter& w);
// The paging window: writes the total and the entry count, returns the entries to write and
// the start they begin at.
int32_t Debug_WriteWindow(DebugWriter& w, int32_t total, int32_t* start);
// Data-structure windows, edits and buffer pages (one request each).
void Debug_WriteDsWindow(DebugWriter& w, int32_t kind, int32_t index, int32_t start);
bool Debug_EditDs(int32_t kind, int32_t index, int32_t x, int32_t y, const RValue& value);
void Debug_WriteBufferPage(DebugWriter& w, int32_t index, uint32_t page, int32_t ownBuffer);
// The game-data snapshot body and the debug file reply.
void Debug_WriteGameData(DebugWriter& w);
// Writes the index of every buffer slot in use; returns how many.
int32_t Debug_ListBuffers(DebugWriter& w);
// A live array among the registry's objects, or null.
RefDynamicArrayOfRValue* Debug_LiveArray(uint64_t address);
// The byte length of the expression package at the start of the bytes (0 when it is malformed).
size_t Debug_PackageSize(const uint8_t* bytes, size_t size);
// The first variable id the snapshot's variable list does not name.
int32_t Debug_FirstUnnamedVariable();
// Memory in use as the debugger reports it.
uint64_t Debug_MemoryInUse(size_t replySize);
uint64_t Debug_PoolBytes();
