#include "host/event_names.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/main_window.h"
#include "platform/cpu.h"
#include "platform/dialogs.h"
#include "runtime/services.h"
#include "runtime/timing.h"
#include "world/object.h"
#include "world/room_list.h"
#include "world/timeline.h"

ErrorForm g_ErrorForm;

namespace {

char s_eventName[512];
char s_keyName[64];

bool s_breakOnError = false;

// Formats into the event buffer; an over-long name is cut at the buffer's end.
const char* EventText(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* EventText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_eventName, sizeof s_eventName, format, args);
    va_end(args);
    return s_eventName;
}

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

const char* Key_GetName(int32_t code) {
    const char* fixed = nullptr;
    switch (code) {
        case 0: fixed = "<no key>"; break;
        case 1: fixed = "<any key>"; break;
        case 8: fixed = "<Backspace>"; break;
        case 9: fixed = "<Tab>"; break;
        case 13: fixed = "<Enter>"; break;
        case 16: fixed = "<Shift>"; break;
        case 17: fixed = "<Ctrl>"; break;
        case 18: fixed = "<Alt>"; break;
        case 27: fixed = "<Escape>"; break;
        case 32: fixed = "<Space>"; break;
        case 33: fixed = "<Page Up>"; break;
        case 34: fixed = "<Page Down>"; break;
        case 35: fixed = "<End>"; break;
        case 36: fixed = "<Home>"; break;
        case 37: fixed = "<Left>"; break;
        case 38: fixed = "<Up>"; break;
        case 39: fixed = "<Right>"; break;
        case 40: fixed = "<Down>"; break;
        case 45: fixed = "<Insert>"; break;
        case 46: fixed = "<Delete>"; break;
        case 106: fixed = "Keypad *"; break;
        case 107: fixed = "Keypad +"; break;
        case 109: fixed = "Keypad -"; break;
        case 110: fixed = "Keypad ."; break;
        case 111: fixed = "Keypad /"; break;
        default: break;
    }
    if (fixed) {
        std::snprintf(s_keyName, sizeof s_keyName, "%s", fixed);
    } else if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
        std::snprintf(s_keyName, sizeof s_keyName, "%c-key", static_cast<char>(code));
    } else if (code >= 96 && code <= 105) {
        std::snprintf(s_keyName, sizeof s_keyName, "Keypad-%d", code - 96);
    } else if (code >= 112 && code <= 123) {
        std::snprintf(s_keyName, sizeof s_keyName, "F%d", code - 111);
    } else {
        std::snprintf(s_keyName, sizeof s_keyName, "%s", "<unknown>");
    }
    return s_keyName;
}

const char* MouseEvent_GetName(int32_t subtype) {
    static const char* const kJoystick1Buttons[8] = {
        "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
        "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8"};
    static const char* const kJoystick2Buttons[8] = {
        "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
        "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8"};
    if (subtype >= 21 && subtype <= 28) return kJoystick1Buttons[subtype - 21];
    if (subtype >= 36 && subtype <= 43) return kJoystick2Buttons[subtype - 36];
    switch (subtype) {
        case 0: return "Left Button";
        case 1: return "Right Button";
        case 2: return "Middle Button";
        case 3: return "No Button";
        case 4: return "Left Pressed";
        case 5: return "Right Pressed";
        case 6: return "Middle Pressed";
        case 7: return "Left Released";
        case 8: return "Right Released";
        case 9: return "Middle Released";
        case 10: return "Mouse Enter";
        case 11: return "Mouse Leave";
        case 16: return "Joystick 1 Left";
        case 17: return "Joystick 1 Right";
        case 18: return "Joystick 1 Up";
        case 19: return "Joystick 1 Down";
        case 31: return "Joystick 2 Left";
        case 32: return "Joystick 2 Right";
        case 33: return "Joystick 2 Up";
        case 34: return "Joystick 2 Down";
        case 50: return "Glob Left Button";
        case 51: return "Glob Right Button";
        case 52: return "Glob Middle Button";
        case 53: return "Glob Left Pressed";
        case 54: return "Glob Right Pressed";
        case 55: return "Glob Middle Pressed";
        case 56: return "Glob Left Released";
        case 57: return "Glob Right Released";
        case 58: return "Glob Middle Released";
        case 60: return "Mouse Wheel Up";
        case 61: return "Mouse Wheel Down";
        default: return "<unknown>";
    }
}

const char* OtherEvent_GetName(int32_t subtype) {
    static const char* const kUser[16] = {
        "User Defined 0",  "User Defined 1",  "User Defined 2",  "User Defined 3",
        "User Defined 4",  "User Defined 5",  "User Defined 6",  "User Defined 7",
        "User Defined 8",  "User Defined 9",  "User Defined 10", "User Defined 11",
        "User Defined 12", "User Defined 13", "User Defined 14", "User Defined 15"};
    static const char* const kOutsideView[8] = {"Outside View 0", "Outside View 1", "Outside View 2",
                                                "Outside View 3", "Outside View 4", "Outside View 5",
                                                "Outside View 6", "Outside View 7"};
    static const char* const kBoundaryView[8] = {"Boundary View 0", "Boundary View 1", "Boundary View 2",
                                                 "Boundary View 3", "Boundary View 4", "Boundary View 5",
                                                 "Boundary View 6", "Boundary View 7"};
    if (subtype >= 10 && subtype <= 25) return kUser[subtype - 10];
    if (subtype >= 40 && subtype <= 47) return kOutsideView[subtype - 40];
    if (subtype >= 50 && subtype <= 57) return kBoundaryView[subtype - 50];
    switch (subtype) {
        case 0: return "Outside Room";
        case 1: return "Intersect Boundary";
        case 2: return "Game Start";
        case 3: return "Game End";
        case 4: return "Room Start";
        case 5: return "Room End";
        case 6: return "No More Lives";
        case 7: return "Animation End";
        case 8: return "End Of Path";
        case 9: return "No More Health";
        case 30: return "Close Button";
        case 58: return "Animation Update";
        default: return "<unknown>";
    }
}

const char* AsyncEvent_GetName(int32_t subtype) {
    switch (subtype) {
        case 60: return "Image Loaded";
        case 61: return "Sound Loaded";
        case 62: return "HTTP";
        case 63: return "Dialog";
        case 66: return "IAP";
        case 67: return "Cloud";
        case 68: return "Networking";
        case 69: return "Steam";
        case 70: return "Social";
        case 71: return "Push";
        case 72: return "Save-Load";
        case 73: return "Audio Recording";
        case 74: return "Audio Playback";
        case 75: return "System Event";
        case 80: return "Audio Playback Ended";
        default: return "<unknown>";
    }
}

const char* Event_GetName(int32_t type, int32_t subtype) {
    switch (type) {
        case 0: return EventText("%s", "Create Event");
        case 1: return EventText("%s", "Destroy Event");
        case 2: return EventText("Alarm Event for alarm %d", subtype);
        case 3: return EventText(" Step Event%d", subtype);
        case 4: return EventText(" Step Event%s", Object_GetName(subtype));
        case 5: return EventText("Keyboard Event for %s Key", Key_GetName(subtype));
        case 6: return EventText("Mouse Event for %s", MouseEvent_GetName(subtype));
        case 7:
            if (subtype >= 60) return EventText("Async Event: %s", AsyncEvent_GetName(subtype));
            return EventText("Other Event: %s", OtherEvent_GetName(subtype));
        case 8: return EventText("%s", "Draw Event");
        case 9: return EventText("Key Press Event for %s Key", Key_GetName(subtype));
        case 10: return EventText("Key Release Event for %s Key", Key_GetName(subtype));
        case 14: return EventText("%s", "PreCreate Event");
        default: return EventText("%s", "<Unknown Event>");
    }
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
