// Platform routines of the host and the "Misc.." built-ins for the clipboard and the native
// window and device.
#include "host/builtins_platform.h"

#include <cstddef>
#include <cstdlib>
#include <iterator>

#include "host/header_chunk.h"
#include "host/main_window.h"
#include "platform/crash.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

// Set by Platform_SetMainWindow / Platform_SetGpuDevice / Platform_SetDisplayName; when unset,
// the main window, its device and the loaded header's display name answer.
PlatformWindow* s_mainWindow = nullptr;
void* s_gpuDevice = nullptr;
bool s_displayNameSet = false;
std::string s_displayName;

PlatformWindow* MainWindow() { return s_mainWindow ? s_mainWindow : MainWindow_Get(); }
void* Device() { return s_gpuDevice ? s_gpuDevice : static_cast<void*>(MainWindow_Device()); }

// The game's display name; the game name when the header has none, and the runner's own name
// before any game is loaded.
const char* DisplayName() {
    if (s_displayNameSet) return s_displayName.c_str();
    if (g_GameHeader.displayName && *g_GameHeader.displayName) return g_GameHeader.displayName;
    if (g_GameHeader.name && *g_GameHeader.name) return g_GameHeader.name;
    return "zanther";
}

void F_ClipboardGetText(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    const std::string text = Clipboard_HasText() ? Clipboard_GetText() : std::string();
    RValue_SetString(&result, text.c_str(), static_cast<int32_t>(text.size()));
}

void F_ClipboardHasText(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = Clipboard_HasText() ? 1.0 : 0.0;
}

// Any value is taken as its text form; an empty text only empties the clipboard.
void F_ClipboardSetText(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    char* text = argc > 0 && args ? RValue_ToText(&args[0]) : nullptr;
    Clipboard_SetText(text ? text : "");
    MemFree(text);
}

void F_WindowHandle(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    PlatformWindow* window = MainWindow();
    RValue_SetPointer(&result, window ? window->NativeHandle() : nullptr);
}

void F_WindowDevice(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    RValue_SetPointer(&result, Device());
}

const BuiltinDef kWindowBuiltins[] = {
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
};
const BuiltinDef kClipboardBuiltins[] = {
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};

}  // namespace

void Platform_RegisterWindow() {
    Function_AddGroup(kWindowBuiltins, static_cast<int32_t>(std::size(kWindowBuiltins)));
}

void Platform_RegisterClipboard() {
    Function_AddGroup(kClipboardBuiltins, static_cast<int32_t>(std::size(kClipboardBuiltins)));
}

void Platform_Register() {
    Platform_RegisterWindow();
    Platform_RegisterClipboard();
}

void Platform_SetMainWindow(PlatformWindow* window) { s_mainWindow = window; }
void Platform_SetGpuDevice(void* device) { s_gpuDevice = device; }
void Platform_SetDisplayName(const char* name) {
    s_displayNameSet = name != nullptr;
    s_displayName = name ? name : "";
}

int MessageBoxUTF8(const char* text) { return Dialog_MessageBox(DisplayName(), text ? text : ""); }

char* GetEnvUTF8(const char* name) {
    const char* value = name ? std::getenv(name) : nullptr;
    return value ? MemStrDup(value) : nullptr;
}

bool Window_HasFocus() {
    PlatformWindow* window = MainWindow();
    return window && window->HasFocus();
}

bool Platform_InstallCrashHandler(const std::string& reportPath) {
    CrashOptions options;
    options.scriptStack.top = reinterpret_cast<const void* const*>(&g_StackTraceTop);
    options.scriptStack.previousOffset = offsetof(StackTraceFrame, previous);
    options.scriptStack.nameOffset = offsetof(StackTraceFrame, name);
    options.scriptStack.lineOffset = offsetof(StackTraceFrame, line);
    options.reportPath = reportPath;
    return Crash_Install(options);
}
