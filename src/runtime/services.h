// What the runtime core reads of the world and the host: the current-event state and the
// pending room code (plain state kept here), and name lookups, the error dialog and the
// input reset, which the owning modules install at start-up.
#pragma once

#include <cstdint>

extern int32_t g_EventType;    // -1 outside any event; -2 room creation code; 100000 timeline moment; -1 shader
extern int32_t g_EventNumber;
extern int32_t g_EventObject;  // object index (timeline index for moments)
extern int32_t g_EventAction;
extern int32_t g_CurrentRoomIndex;
extern int32_t g_PendingRoom;  // -1 none, room index, -100 end, -200 restart, -300 load, -400 error end

constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;
constexpr int32_t EVENT_TYPE_SHADER = -1;
constexpr int32_t EVENT_TYPE_TIMELINE = 100000;
constexpr int32_t ROOM_CODE_NONE = -1;
constexpr int32_t ROOM_CODE_END_GAME = -100;
constexpr int32_t ROOM_CODE_RESTART = -200;
constexpr int32_t ROOM_CODE_LOAD_GAME = -300;
constexpr int32_t ROOM_CODE_ERROR_END = -400;

// Shader compilation failures name their shader in the error header.
extern const char* g_FailedShaderName;
extern bool g_FailedShaderFragment;

struct RuntimeServices {
    const char* (*objectName)(int32_t objectIndex) = nullptr;          // "<undefined>" when none
    const char* (*eventName)(int32_t type, int32_t subtype) = nullptr;  // display name for error texts
    const char* (*roomName)(int32_t roomIndex) = nullptr;
    const char* (*timelineName)(int32_t timelineIndex) = nullptr;
    // Shows the modal error dialog; returns 1 for Abort, 0 for Ignore.
    int (*errorDialog)(const char* text, bool ignorable) = nullptr;
    void (*clearInput)() = nullptr;
    void (*postQuit)() = nullptr;
    bool (*debuggerConnected)() = nullptr;
    // With a debugger connected: hands it the error text, marks the game paused by an error
    // and waits while it stays paused.
    void (*debuggerShowError)(const char* text) = nullptr;
    // A modal message box with the game's display name as caption (MessageBoxUTF8).
    void (*messageBox)(const char* text) = nullptr;
};
// Shows a message box through the installed service, else writes the text to the release console.
void Runtime_MessageBox(const char* text);
RuntimeServices& Runtime_Services();

// Names for error texts through the installed services; "<undefined>" without one, except
// the event name, which falls back to "Event <type>,<subtype>" (a buffer the next call reuses).
const char* Runtime_ObjectName(int32_t objectIndex);
const char* Runtime_EventName(int32_t type, int32_t subtype);
const char* Runtime_RoomName(int32_t roomIndex);
const char* Runtime_TimelineName(int32_t timelineIndex);

// Shared script objects (class prototypes, function objects) hold members under variable ids;
// when the variable tables are made anew (a new game loads) those ids no longer name the same
// members, so the modules that cache such objects register a handler that forgets them and
// makes them again on next use.
using SharedObjectsResetHandler = void (*)();
void Runtime_AddSharedObjectsResetHandler(SharedObjectsResetHandler handler);
void Runtime_ResetSharedObjects();
