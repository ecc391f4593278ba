// The modal error form that shows a runtime error with Abort, Ignore, Copy and Clear (the event
// names of its texts are the runtime's: runtime/event_names.h).
#pragma once

#include <cstdint>

// The runtime's error dialog: the error form with the text, Ignore offered when ignorable.
// Returns 1 for Abort, 0 for Ignore.
int RuntimeErrorDialog(const char* text, bool ignorable);

// The error form: one record for the run. The text is the error display's; the form never
// frees it ("Clear" only forgets it).
struct ErrorForm {
    const char* text = nullptr;
    uint8_t canIgnore = 0;  // 1: the "Ignore" button is offered
};
extern ErrorForm g_ErrorForm;

// Control ids of the form.
constexpr int32_t ERRORFORM_TEXT = 1001;
constexpr int32_t ERRORFORM_ABORT = 3;
constexpr int32_t ERRORFORM_IGNORE = 4;
constexpr int32_t ERRORFORM_COPY = 1063;
constexpr int32_t ERRORFORM_CLEAR = 1064;

// What the dialog shows and what it has been told; the button box shows it and reports which
// button was pressed.
struct ErrorFormView {
    const char* caption = "Code Error";
    const char* editText = "";  // the edit box's content
    bool ignoreShown = false;
    bool done = false;
    int result = 0;  // 1 Abort, 0 Ignore, valid once done
};

// The dialog's command handling: Abort ends with 1, Ignore with 0 (only while the button is
// shown), Copy puts the text on the clipboard (nothing without a text), Clear forgets the
// text and blanks the edit box. Returns 1 when the command was handled, 0 otherwise.
int ErrorForm_Command(ErrorForm& form, ErrorFormView& view, int32_t commandId);
// Sets up the view for the form (Ignore shown only when ignorable, the text in the edit box).
void ErrorForm_InitView(const ErrorForm& form, ErrorFormView& view);

// Shows the form modally and returns 1 for Abort, 0 for Ignore. Before the form appears it
// waits 100 ms and pumps the main window's messages, twice, so the window can repaint. The
// platform's button box is asked for one button press at a time until a press ends the dialog.
int ErrorForm_Show(ErrorForm& form);

// Break-on-error: when on, the error form first stops in the attached debugger (nothing without
// one).
void ErrorForm_SetBreakOnError(bool on);
bool ErrorForm_BreakOnError();
