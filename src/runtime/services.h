// What the runtime core reads of the world and the host: the current-event state, the pending
// room code and the names of objects, rooms and timelines (plain state kept here, written by
// their owners), and the services it calls up into the host (dialogs, the input reset, the
// message pump, the process end, extensions, the profiler), which the host installs at start-up.
#pragma once

#include "runtime/asset_names.h"
#include "runtime/event_run_state.h"
#include "runtime/run_gate.h"

#include <cstdint>
#include <string>
#include <vector>

extern int32_t g_EventAction;
extern int32_t g_CurrentRoomIndex;
// g_PendingRoom (runtime/run_gate.h): -1 none, room index, -100 end, -200 restart, -300 load,
// -400 error end

constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;
constexpr int32_t EVENT_TYPE_SHADER = -1;
constexpr int32_t EVENT_TYPE_TIMELINE = 100000;
constexpr int32_t ROOM_CODE_NONE = -1;
constexpr int32_t ROOM_CODE_END_GAME = -100;
constexpr int32_t ROOM_CODE_RESTART = -200;
constexpr int32_t ROOM_CODE_LOAD_GAME = -300;
constexpr int32_t ROOM_CODE_ERROR_END = -400;
// The run gate is open with no room change pending and code running.
static_assert(RUN_GATE_OPEN == std::bit_cast<uint64_t>(RunGateState{ROOM_CODE_NONE, true, {}}));

// Shader compilation failures name their shader in the error header.
extern const char* g_FailedShaderName;
extern bool g_FailedShaderFragment;

// The names of objects, rooms and timelines by index: the asset lookups find them by name and the
// error texts name them. Each table has one writer, the world's table of that kind, which names an
// index when it adds or renames one and forgets it when it goes (Asset_Names hands them out).
extern AssetNameTable g_ObjectNames;
extern AssetNameTable g_RoomNames;
extern AssetNameTable g_TimelineNames;

class VXObjectBase;
struct RValue;

// The runtime's calls up into the host and the modules above it, each installed once at start-up
// by the host (Runner_InstallHooks); a null member does nothing. Tests that replace one restore it.
struct RuntimeServices {
    // Shows the modal error dialog; returns 1 for Abort, 0 for Ignore.
    int (*errorDialog)(const char* text, bool ignorable) = nullptr;
    void (*clearInput)() = nullptr;
    // With a debugger connected: hands it the error text, marks the game paused by an error
    // and waits while it stays paused.
    void (*debuggerShowError)(const char* text) = nullptr;
    // A modal message box with the game's display name as caption (MessageBoxUTF8).
    void (*messageBox)(const char* text) = nullptr;
    // Handles the window's queued events on the main thread (elsewhere nothing): the VM every
    // 4096th branch of a long loop, the spin of a precise wait and the clear built-ins call it.
    void (*pumpMessages)() = nullptr;
    // Ends the process after an unhandled error, once the host has shut down.
    void (*exitAfterUnhandled)(int code) = nullptr;
    // The engine's own script objects the collector keeps while a room runs (null slots: none).
    void (*engineRoots)(VXObjectBase* roots[3]) = nullptr;
    // Whether a running rollback game manages the instances of an object (their writes are checked).
    bool (*managedObject)(int32_t objectIndex) = nullptr;
    // An extension function's number by name (-1 for none), and its call (function id 500000 + n);
    // the call is false when no native function has it.
    int32_t (*extensionFind)(const char* name) = nullptr;
    bool (*extensionCall)(VXObjectBase* self, VXObjectBase* other, int32_t n, int32_t argc, RValue* args,
                          RValue* result) = nullptr;
    // The profiler's sections around compiled code (kind 1, the code index) while it runs.
    void (*profilerPush)(int32_t kind, int32_t index) = nullptr;
    void (*profilerPop)() = nullptr;
};
extern RuntimeServices g_RuntimeServices;
inline RuntimeServices& Runtime_Services() { return g_RuntimeServices; }
inline void Runtime_PumpMessages() {
    if (g_RuntimeServices.pumpMessages) g_RuntimeServices.pumpMessages();
}

// Asks the frame loop to stop (any thread): the error display posts it when an error aborts the
// game, and the host's message pump takes it (true once per posting).
void Runtime_PostQuit();
bool Runtime_TakeQuitRequest();
// Whether the game runs: the host sets it when the game starts and clears it when the game ends
// or its message pump takes a posted quit; the frame loop runs while it is set, and script
// objects' dispose methods ("@@Dispose@@") are looked for only then.
void Runtime_SetGameRunning(bool running);
bool Runtime_GameRunning();

// Shows a message box through the installed service, else writes the text to the release console.
void Runtime_MessageBox(const char* text);

// Names for error texts from the tables above; "<undefined>" for an index without one.
const char* Runtime_ObjectName(int32_t objectIndex);
const char* Runtime_RoomName(int32_t roomIndex);
const char* Runtime_TimelineName(int32_t timelineIndex);

// Shared script objects (class prototypes, function objects) hold members under variable ids;
// when the variable tables are made anew (a new game loads) those ids no longer name the same
// members, so the modules that cache such objects register a handler that forgets them and
// makes them again on next use.
using SharedObjectsResetHandler = void (*)();
void Runtime_AddSharedObjectsResetHandler(SharedObjectsResetHandler handler);
void Runtime_ResetSharedObjects();
