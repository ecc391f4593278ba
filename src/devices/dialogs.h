// The system dialogs of the dialog built-ins: message and question boxes, text and login
// prompts, file pickers, and the asynchronous forms whose answers arrive later as Other event
// 63 with an answer map. One back end shows them: the system's (SDL boxes, zenity prompts) or
// a scripted one installed by tests.
#pragma once

#include <cstdint>
#include <string>

struct DialogBackend {
    void (*message)(const char* caption, const char* text) = nullptr;
    bool (*question)(const char* caption, const char* text) = nullptr;  // true: Yes
    // true: OK with the entered text in *answer.
    bool (*inputQuery)(const char* caption, const char* prompt, const char* defaultText, std::string* answer) = nullptr;
    bool (*login)(const char* user, const char* password, std::string* userOut, std::string* passwordOut) = nullptr;
    // save: a save picker; folder and title may be null. true: a path was chosen.
    bool (*fileName)(bool save, const char* filter, const char* defaultName, const char* folder, const char* title,
                     std::string* path) = nullptr;
};
// Null restores the system's back end.
void Dialogs_SetBackend(const DialogBackend* backend);
const DialogBackend& Dialogs_Backend();

// The debugger's upcall around a dialog that blocks the main thread: begin answers whether it
// took the dialog over (a debugger is connected and is kept answered meanwhile); end follows
// only then, once the dialog is closed. None: dialogs are shown as they are.
struct DialogHooks {
    bool (*modalBegin)() = nullptr;
    void (*modalEnd)() = nullptr;
};
DialogHooks& Dialogs_Hooks();

// The back end's dialogs, shown within the debugger's modal upcall (a back end without the
// dialog answers as cancelled).
void Dialogs_Message(const char* caption, const char* text);
bool Dialogs_Question(const char* caption, const char* text);
bool Dialogs_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
bool Dialogs_Login(const char* user, const char* password, std::string* userOut, std::string* passwordOut);
bool Dialogs_FileName(bool save, const char* filter, const char* defaultName, const char* folder, const char* title,
                      std::string* path);

// The caption every dialog shows (the window caption).
void Dialogs_SetCaption(const char* caption);
const char* Dialogs_Caption();

// Asynchronous requests: each returns its request id. One dialog is shown at a time, the
// oldest first, by Dialogs_ServiceAsync (once a frame); its answer is posted as Other event 63.
enum class AsyncDialogKind : int32_t { Input = 0, Question = 1, Message = 2, Login = 3 };
int32_t Dialogs_QueueAsync(AsyncDialogKind kind, const char* first, const char* second, const char* defaultText);
void Dialogs_ServiceAsync();
int32_t Dialogs_PendingCount();
void Dialogs_FreePending();

constexpr int32_t ASYNC_DIALOG_EVENT = 63;
