#include "host/event_names.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/main_window.h"
#include "platform/cpu.h"
#include "platform/dialogs.h"
#include "runtime/timing.h"

ErrorForm g_ErrorForm;

namespace {

bool s_breakOnError = false;

// The platform's button box shows the form: the text with Abort, Ignore
// (only when the error may be ignored), Copy and Clear, in the form's order. The box closes on
// every press, so the form shows it again until a press ends the dialog; a box closed without a
// button is shown again too, since only Abort and Ignore end the form. Where no box can be shown
// the text goes to standard error: a fatal error then aborts and an ignorable one carries on.
int32_t ButtonBoxPress(const ErrorFormView& view) {
    DialogButton buttons[4];
    int count = 0;
    buttons[count++] = {ERRORFORM_ABORT, "Abort", true};
    if (view.ignoreShown) buttons[count++] = {ERRORFORM_IGNORE, "Ignore", false};
    buttons[count++] = {ERRORFORM_COPY, "Copy", false};
    buttons[count++] = {ERRORFORM_CLEAR, "Clear", false};
    const int fallback = view.ignoreShown ? ERRORFORM_IGNORE : ERRORFORM_ABORT;
    return Dialog_ButtonBox(view.caption, view.editText, buttons, count, fallback);
}

}  // namespace

int RuntimeErrorDialog(const char* text, bool ignorable) {
    g_ErrorForm.text = text;
    g_ErrorForm.canIgnore = ignorable ? 1 : 0;
    const int result = ErrorForm_Show(g_ErrorForm);
    g_ErrorForm.text = nullptr;  // the error display owns the text and frees it after this
    return result;
}

// ---------------------------------------------------------------------------------------------
// The error form

void ErrorForm_InitView(const ErrorForm& form, ErrorFormView& view) {
    view = ErrorFormView{};
    view.ignoreShown = form.canIgnore == 1;
    view.editText = form.text ? form.text : "";
}

int ErrorForm_Command(ErrorForm& form, ErrorFormView& view, int32_t commandId) {
    switch (commandId) {
        case ERRORFORM_ABORT:
            view.done = true;
            view.result = 1;
            return 1;
        case ERRORFORM_IGNORE:
            // A hidden button cannot be pressed.
            if (!view.ignoreShown) return 0;
            view.done = true;
            view.result = 0;
            return 1;
        case ERRORFORM_COPY:
            if (!form.text) return 0;
            Clipboard_SetText(form.text);
            return 1;
        case ERRORFORM_CLEAR:
            form.text = nullptr;
            view.editText = " ";
            return 1;
        default: return 0;
    }
}

int ErrorForm_Show(ErrorForm& form) {
    // A stop in the attached debugger; nothing without one.
    if (s_breakOnError) Platform_DebuggerBreak();
    // Let the window settle (and repaint) before the modal dialog takes over.
    for (int i = 0; i < 2; ++i) {
        Timing_Sleep(100000, false);
        Window_ProcessMessages();
    }

    ErrorFormView view;
    ErrorForm_InitView(form, view);
    while (!view.done) ErrorForm_Command(form, view, ButtonBoxPress(view));
    return view.result;
}

void ErrorForm_SetBreakOnError(bool on) { s_breakOnError = on; }
bool ErrorForm_BreakOnError() { return s_breakOnError; }
