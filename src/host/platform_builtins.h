// The host's platform routines: the message box for start-up failures, environment reads,
// the main window's focus, the crash handler set-up, and the clipboard and native-handle
// built-ins.
#pragma once

#include <string>

class PlatformWindow;

// Registers clipboard_get_text, clipboard_has_text, clipboard_set_text, window_handle and
// window_device.
void Platform_Register();
// Installs the message box as the runtime's message-box service.
void Platform_InitServices();

// The main window (null when there is none) and the graphics device, for window_handle,
// window_device and Window_HasFocus.
void Platform_SetMainWindow(PlatformWindow* window);
void Platform_SetGpuDevice(void* device);
// The caption of message boxes: the game's display name.
void Platform_SetDisplayName(const char* name);

// A message box with the game's display name as caption; returns 1 (OK).
int MessageBoxUTF8(const char* text);
// A tracked copy of the environment variable's value (caller frees with MemFree), or null
// when it is not set.
char* GetEnvUTF8(const char* name);
// The keyboard focus is on the main window.
bool Window_HasFocus();

// Installs the crash handler with the script call stack; the report also goes to reportPath
// when it is not empty.
bool Platform_InstallCrashHandler(const std::string& reportPath);
