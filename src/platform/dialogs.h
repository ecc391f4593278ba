// Message boxes and the text clipboard.
#pragma once

#include <string>

// Shows a modal message box with an OK button; without a display (or when the box cannot be
// shown) writes "caption: text" to standard error instead. Returns 1 (OK).
int Dialog_MessageBox(const char* caption, const char* text);
// Replaces the message box for tests and scripted runs (null restores the real one).
using MessageBoxHook = int (*)(const char* caption, const char* text);
void Dialog_SetMessageBoxHook(MessageBoxHook hook);

// A modal box with the text and a row of buttons, laid out left to right in the given order.
// Returns the id of the pressed button, or -1 when the box was closed without one. When no box
// can be shown (no display, or the system refused it) writes "caption: text" to standard error
// and returns `fallback`.
struct DialogButton {
    int id;
    const char* text;
    bool returnKey = false;  // Enter presses this button
};
int Dialog_ButtonBox(const char* caption, const char* text, const DialogButton* buttons, int count, int fallback);
// Replaces the button box for tests and scripted runs (null restores the real one). The hook's
// answer is returned as the box's.
using ButtonBoxHook = int (*)(const char* caption, const char* text, const DialogButton* buttons, int count);
void Dialog_SetButtonBoxHook(ButtonBoxHook hook);

// The system clipboard's text (UTF-8). When the video system cannot start at all, a clipboard
// private to this process stands in, so copy and paste inside the game still work.
bool Clipboard_HasText();
std::string Clipboard_GetText();
// An empty text empties the clipboard. False when the system refused the text.
bool Clipboard_SetText(const char* text);
