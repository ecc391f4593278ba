#include "runtime/services.h"

#include <cstdio>

#include "runtime/console.h"

int32_t g_EventType = -1;
int32_t g_EventNumber = -1;
int32_t g_EventObject = -1;
int32_t g_EventAction = 0;
int32_t g_CurrentRoomIndex = -1;
int32_t g_PendingRoom = ROOM_CODE_NONE;

const char* g_FailedShaderName = nullptr;
bool g_FailedShaderFragment = false;

RuntimeServices& Runtime_Services() {
    static RuntimeServices services;
    return services;
}

void Runtime_MessageBox(const char* text) {
    if (!text) text = "";
    if (auto show = Runtime_Services().messageBox) {
        show(text);
        return;
    }
    if (g_ReleaseConsole) g_ReleaseConsole->Output("%s\n", text);
}

namespace {

const char* NameOrUndefined(const char* name) { return name ? name : "<undefined>"; }

}  // namespace

const char* Runtime_ObjectName(int32_t objectIndex) {
    auto lookup = Runtime_Services().objectName;
    return NameOrUndefined(lookup ? lookup(objectIndex) : nullptr);
}

const char* Runtime_EventName(int32_t type, int32_t subtype) {
    if (auto lookup = Runtime_Services().eventName) {
        if (const char* name = lookup(type, subtype)) return name;
    }
    static char buffer[512];
    std::snprintf(buffer, sizeof buffer, "Event %d,%d", type, subtype);
    return buffer;
}

const char* Runtime_RoomName(int32_t roomIndex) {
    auto lookup = Runtime_Services().roomName;
    return NameOrUndefined(lookup ? lookup(roomIndex) : nullptr);
}

const char* Runtime_TimelineName(int32_t timelineIndex) {
    auto lookup = Runtime_Services().timelineName;
    return NameOrUndefined(lookup ? lookup(timelineIndex) : nullptr);
}

namespace {
constexpr int kMaxResetHandlers = 32;
SharedObjectsResetHandler s_resetHandlers[kMaxResetHandlers];
int s_resetHandlerCount = 0;
}  // namespace

void Runtime_AddSharedObjectsResetHandler(SharedObjectsResetHandler handler) {
    for (int i = 0; i < s_resetHandlerCount; ++i) {
        if (s_resetHandlers[i] == handler) return;
    }
    if (s_resetHandlerCount < kMaxResetHandlers) s_resetHandlers[s_resetHandlerCount++] = handler;
}

void Runtime_ResetSharedObjects() {
    for (int i = 0; i < s_resetHandlerCount; ++i) s_resetHandlers[i]();
}
