// Message boxes and the text clipboard.
#pragma once

#include <string>

// Shows a modal message box with an OK button; without a display (or when the box cannot be
// shown) writes "caption: text" to standard error instead. Returns 1 (OK).
int Dialog_MessageBox(const char* caption, const char* text);
// Replaces the message box for tests and scripted runs (null restores the real one).
using MessageBoxHook = int (*)(const char* caption, const char* text);
void Dialog_SetMessageBoxHook(MessageBoxHook hook);

// The system clipboard's text (UTF-8). When the video system cannot start at all, a clipboard
// private to this process stands in, so copy and paste inside the game still work.
bool Clipboard_HasText();
std::string Clipboard_GetText();
// An empty text empties the clipboard. False when the system refused the text.
bool Clipboard_SetText(const char* text);
