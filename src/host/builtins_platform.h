// The host's platform routines: the message box for start-up failures, environment reads,
// the main window's focus, the crash handler set-up, and the clipboard and native-handle
// built-ins.
#pragma once

#include <string>

class PlatformWindow;

// Registers clipboard_get_text, clipboard_has_text, clipboard_set_text, window_handle and
// window_device.
void Platform_Register();
// The two parts on their own, for their places in the "Misc.." group.
void Platform_RegisterWindow();
void Platform_RegisterClipboard();

// Stand-ins for the main window, the graphics device and the display name (null: none set).
// Unset, window_handle, window_device and Window_HasFocus answer from the main window and its
// device, and message boxes take the loaded game header's display name as caption.
void Platform_SetMainWindow(PlatformWindow* window);
void Platform_SetGpuDevice(void* device);
void Platform_SetDisplayName(const char* name);

// A message box with the game's display name as caption (the game name when the header has
// none, "zanther" before a game is loaded); returns 1 (OK).
int MessageBoxUTF8(const char* text);
// A tracked copy of the environment variable's value (caller frees with MemFree), or null
// when it is not set.
char* GetEnvUTF8(const char* name);
// The keyboard focus is on the main window.
bool Window_HasFocus();

// Installs the crash handler with the script call stack; the report also goes to reportPath
// when it is not empty.
bool Platform_InstallCrashHandler(const std::string& reportPath);
