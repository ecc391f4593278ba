/*
 * Holds state that the runtime core and the host share, behind small accessors. Calls up into the
 * host go through a table of function pointers, and a message box falls back to the release
 * console when no service is installed. Name lookups turn a missing name into printable text.
 * Reset handlers run in the order they were registered.
 */
#include "runtime/services.h"

#include <atomic>
#include <cstdio>

#include "runtime/console.h"
#include "runtime/debugger_upcalls.h"

EventRunState g_EventRun{-1, -1, -1, false, false};
int32_t g_EventAction = 0;
int32_t g_CurrentRoomIndex = -1;
RunGateState g_RunGate{ROOM_CODE_NONE, true, {}};

const char* g_FailedShaderName = nullptr;
bool g_FailedShaderFragment = false;

namespace {
std::atomic<bool> s_quitPosted{false};
bool s_gameRunning = false;
}  // namespace

void Runtime_PostQuit() { s_quitPosted.store(true); }
// Reading and clearing are one atomic step, so a quit posted by another thread can't be lost
// between them; several postings before a take count as one.
bool Runtime_TakeQuitRequest() { return s_quitPosted.exchange(false); }
void Runtime_SetGameRunning(bool running) { s_gameRunning = running; }
bool Runtime_GameRunning() { return s_gameRunning; }

RuntimeServices g_RuntimeServices;
DebuggerUpcalls g_DebuggerUpcalls;

void Runtime_MessageBox(const char* text) {
    if (!text) text = "";
    if (auto show = Runtime_Services().messageBox) {
        show(text);
        return;
    }
    if (g_ReleaseConsole) g_ReleaseConsole->Output("%s\n", text);
}

AssetNameTable g_ObjectNames;
AssetNameTable g_RoomNames;
AssetNameTable g_TimelineNames;

namespace {

const char* NameOrUndefined(const char* name) { return name ? name : "<undefined>"; }

}  // namespace

const char* Runtime_ObjectName(int32_t objectIndex) { return NameOrUndefined(g_ObjectNames.Name(objectIndex)); }
const char* Runtime_RoomName(int32_t roomIndex) { return NameOrUndefined(g_RoomNames.Name(roomIndex)); }
const char* Runtime_TimelineName(int32_t timelineIndex) { return NameOrUndefined(g_TimelineNames.Name(timelineIndex)); }

namespace {
constexpr int kMaxResetHandlers = 32;
SharedObjectsResetHandler s_resetHandlers[kMaxResetHandlers];
int s_resetHandlerCount = 0;
}  // namespace

void Runtime_AddSharedObjectsResetHandler(SharedObjectsResetHandler handler) {
    for (int i = 0; i < s_resetHandlerCount; ++i) {
        // A handler registered again is ignored, so it runs once per reset.
        if (s_resetHandlers[i] == handler) return;
    }
    if (s_resetHandlerCount < kMaxResetHandlers) s_resetHandlers[s_resetHandlerCount++] = handler;
}

void Runtime_ResetSharedObjects() {
    for (int i = 0; i < s_resetHandlerCount; ++i) s_resetHandlers[i]();
}
