/*
 * Turns an event's type and subtype numbers into readable text. Event_GetName is the outermost
 * step: it picks a sentence by type, asks the key, mouse, Other or asynchronous lookup to name the
 * subtype, and formats the two into one static buffer. Key names are built in a second static
 * buffer, the other subtype names are constant strings. Numbers without a name yield a placeholder
 * text, not null.
 */
#include "runtime/event_names.h"

#include <cstdarg>
#include <cstdio>

#include "runtime/services.h"

namespace {

// Two buffers are needed because a key name is an argument while the event text is being written,
// and formatting from a buffer into itself is undefined.
char s_eventName[512];
char s_keyName[64];

// Formats into the event buffer; an over-long name is cut at the buffer's end.
const char* EventText(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* EventText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // For the same reason no argument may point into s_eventName: an earlier Event_GetName result
    // cannot be passed back in.
    std::vsnprintf(s_eventName, sizeof s_eventName, format, args);
    va_end(args);
    return s_eventName;
}

}  // namespace

// Codes with a name of their own are matched first, then the ranges whose text is computed. The
// two sets do not overlap; a fixed name added inside a range would win over the computed one.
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
    // Fixed names are copied too, so a result has the same lifetime whichever branch made it.
    if (fixed) {
        std::snprintf(s_keyName, sizeof s_keyName, "%s", fixed);
    } else if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
        // These codes equal the ASCII digits and capital letters, so 65 gives "A-key" and 48 gives
        // "0-key". A lower-case letter does not work: 97 falls into the keypad range below.
        std::snprintf(s_keyName, sizeof s_keyName, "%c-key", static_cast<char>(code));
    } else if (code >= 96 && code <= 105) {
        std::snprintf(s_keyName, sizeof s_keyName, "Keypad-%d", code - 96);
    } else if (code >= 112 && code <= 123) {
        // Subtracting 111, not 112, makes the numbering start at one: 112 gives "F1" and 123 gives
        // "F12".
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
    // The names count from 1 but the array from 0: 21 picks element 0, Button 1, and 28 picks
    // element 7, Button 8. The bounds must keep matching the array size.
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
    // Here the number in the name equals the array index: 10 gives User Defined 0 and 25 gives
    // User Defined 15.
    if (subtype >= 10 && subtype <= 25) return kUser[subtype - 10];
    if (subtype >= 40 && subtype <= 47) return kOutsideView[subtype - 40];
    // The range ends at 57 because 58 has a meaning of its own in the switch.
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

// Some of these numbers are also mouse subtypes (60 is a wheel event there), so a subtype means
// something only together with its type.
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

// Whatever the type, a call overwrites the event buffer, even for a constant text; a caller that
// needs two event names at once has to copy the first.
const char* Event_GetName(int32_t type, int32_t subtype) {
    switch (type) {
        case 0: return EventText("%s", "Create Event");
        case 1: return EventText("%s", "Destroy Event");
        case 2: return EventText("Alarm Event for alarm %d", subtype);
        case 3: return EventText(" Step Event%d", subtype);
        case 4: return EventText(" Step Event%s", Runtime_ObjectName(subtype));
        // Key_GetName fills the key buffer before EventText reads it, so this also replaces a key
        // name the caller still holds. Subtype 65 gives "Keyboard Event for A-key Key".
        case 5: return EventText("Keyboard Event for %s Key", Key_GetName(subtype));
        case 6: return EventText("Mouse Event for %s", MouseEvent_GetName(subtype));
        case 7:
            // Type 7 covers two families split at 60: 62 becomes "Async Event: HTTP", while 59
            // goes to OtherEvent_GetName and comes back as "<unknown>".
            if (subtype >= 60) return EventText("Async Event: %s", AsyncEvent_GetName(subtype));
            return EventText("Other Event: %s", OtherEvent_GetName(subtype));
        case 8: return EventText("%s", "Draw Event");
        case 9: return EventText("Key Press Event for %s Key", Key_GetName(subtype));
        case 10: return EventText("Key Release Event for %s Key", Key_GetName(subtype));
        case 14: return EventText("%s", "PreCreate Event");
        // Types 11 to 13 land here, as do the negative types and the 100000 that EventRunState
        // uses.
        default: return EventText("%s", "<Unknown Event>");
    }
}
