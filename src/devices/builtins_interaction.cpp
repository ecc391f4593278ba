/*
 * Answers scripts' questions about keys and mouse buttons, opens dialogs, keeps and draws high
 * scores, and registers the functions that do so. Key and button checks pass through two shared
 * rules that take the state test as a function pointer, and the native entry points at the end use
 * the same rules. Dialogs that wait for the user clear the input state once they return, while the
 * clearing functions handle queued events first. The functions ignore the argument count they are
 * given and index the arguments directly, so the counts in the tables must cover what each one
 * reads.
 */
#include "devices/builtins_interaction.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/file_locations.h"
#include "devices/dialogs.h"
#include "devices/gestures.h"
#include "devices/high_score.h"
#include "devices/io_state.h"
#include "platform/input.h"
#include "render/text.h"
#include "runtime/services.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/value.h"

namespace {

// On until a script turns it off with device_mouse_dbclick_enable. It is only stored here; code
// that handles clicks asks for it through Interaction_DoubleClickEnabled.
bool s_doubleClick = true;

using KeyTest = uint8_t (*)(int32_t);
using ButtonTest = uint8_t (*)(int32_t, int32_t);

// Key 0 means "no key" and key 1 "some key"; other numbers are single keys. With only key 65 down,
// 1 gives true, 0 gives false and 65 gives true. The test decides whether this is about down,
// pressed or released.
bool KeyRule(KeyTest test, int32_t key) {
    if (key == 0 || key == 1) {
        bool any = false;
        // The scan covers the whole key table from index 0 and stops at the first hit.
        for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k) any = test(k) != 0;
        return key == 0 ? !any : any;
    }
    // The range is checked before the call, so the test is not asked about an index outside the
    // table; a negative or too large key is simply false.
    return key >= 2 && key < IO_KEY_COUNT && test(key) != 0;
}

// The mouse form of the key rule, with other special numbers: 0 means "no button" and -1 "some
// button". Real buttons count from 1, and a number outside these leaves the result at 0.
void ButtonRule(RValue& result, ButtonTest test, int32_t button, int32_t device) {
    result = 0.0;
    if (button == 0 || button == -1) {
        bool any = false;
        // Only buttons of the given device are looked at, so -1 means some button of that device.
        for (int32_t b = 1; b <= IO_BUTTON_COUNT && !any; ++b) any = test(b, device) != 0;
        result = (button == 0 ? !any : any) ? 1.0 : 0.0;
    } else if (button >= 1 && button <= IO_BUTTON_COUNT) {
        result = test(button, device) ? 1.0 : 0.0;
    }
}

// The window's queued events go to their handlers first, so that queued keys cannot set again
// what is being cleared.
void ProcessMessages() { Runtime_PumpMessages(); }

// The text form of a value (reals with two decimals unless integral).
std::string TextOf(const RValue* value) {
    // The text belongs to the caller, so it is copied into the string and then freed. A null text
    // becomes an empty string.
    char* text = RValue_ToText(value);
    std::string out = text ? text : "";
    MemFree(text);
    return out;
}

// Stands between the argument and code that builds a std::string from it, for which a null pointer
// would be undefined behaviour.
const char* StringArg(RValue* args, int n) {
    const char* text = Arg_GetString(args, n);
    return text ? text : "";
}

void F_KeyboardCheck(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // The three keyboard checks differ only in the state test they hand to the rule, so the
    // meaning of keys 0 and 1 is the same in each.
    result = KeyRule(IO_KeyDown, Arg_GetInt32(args, 0)) ? 1.0 : 0.0;
}
void F_KeyboardCheckPressed(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = KeyRule(IO_KeyPressed, Arg_GetInt32(args, 0)) ? 1.0 : 0.0;
}
void F_KeyboardCheckReleased(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = KeyRule(IO_KeyReleased, Arg_GetInt32(args, 0)) ? 1.0 : 0.0;
}

// Asks for the key's present state instead of going through KeyRule. Key 1 still means "some key",
// but 0 has no special meaning here and is looked up like another code.
void F_KeyboardCheckDirect(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t key = Arg_GetInt32(args, 0);
    result = 0.0;
    if (key == 1) {
        // The scan starts at 8, so codes 2 to 7 do not count as "some key", though each can still
        // be asked for by its own number.
        for (int32_t k = 8; k <= 254; ++k) {
            if (IO_KeyHeldNow(k)) {
                result = 1.0;
                break;
            }
        }
    } else if (IO_KeyHeldNow(key)) {
        result = 1.0;
    }
}

void F_MouseCheckButton(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // The functions without a device argument use device 0. The rule itself sits in the shared
    // function below, which takes the device as a parameter.
    Mouse_CheckButton(result, Arg_GetInt32(args, 0), 0);
}
void F_MouseCheckButtonPressed(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    Mouse_CheckButtonPressed(result, Arg_GetInt32(args, 0), 0);
}
void F_MouseCheckButtonReleased(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    Mouse_CheckButtonReleased(result, Arg_GetInt32(args, 0), 0);
}
void F_MouseWheelUp(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = static_cast<double>(IO_WheelUp(0));
}
void F_MouseWheelDown(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = static_cast<double>(IO_WheelDown(0));
}

void F_KeyboardGetNumlock(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = Platform_NumLockOn() ? 1.0 : 0.0;
}
// The system's Num Lock cannot be switched from here; the request is logged once.
void F_KeyboardSetNumlock(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    static bool logged = false;
    const bool on = Arg_GetBool(args, 0);
    // Asking for the state that Num Lock already has is no failure and logs nothing, and it does
    // not use up the one message.
    if (on != Platform_NumLockOn() && !logged) {
        logged = true;
        g_DebugConsole->Output("keyboard_set_numlock: the system's Num Lock cannot be switched here\n");
    }
}
void F_KeyboardKeyPress(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Sent in as an event rather than written into the key state here, so a simulated key takes
    // the event route. A press needs its own release call.
    Platform_PushKeyEvent(Arg_GetInt32(args, 0), true);
}
void F_KeyboardKeyRelease(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    Platform_PushKeyEvent(Arg_GetInt32(args, 0), false);
}
void F_KeyboardSetMap(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    IO_SetKeyMap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}
void F_KeyboardGetMap(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Shows what a key is translated to by asking the same mapping that keyboard_set_map changes.
    result = static_cast<double>(IO_MapKey(Arg_GetInt32(args, 0)));
}
void F_KeyboardUnsetMap(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    IO_ResetKeyMap();
}
// The on-screen keyboard and the browser's input capture do nothing on this platform.
void F_KeyboardVirtualShow(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
void F_KeyboardVirtualHide(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
// The result is not assigned, so the script sees whatever the caller put there beforehand.
void F_KeyboardVirtualStatus(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
void F_KeyboardVirtualHeight(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
void F_BrowserInputCapture(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

void F_KeyboardClear(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    ProcessMessages();
    IO_ClearKey(Arg_GetInt32(args, 0));
}
void F_MouseClear(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    ProcessMessages();
    const int32_t button = Arg_GetInt32(args, 0);
    // As in the checks, -1 stands for the whole set of buttons. The number 0 has no special
    // meaning here and is passed on as it is.
    if (button == -1) {
        for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) IO_ClearMouseButton(b, 0);
    } else {
        IO_ClearMouseButton(button, 0);
    }
}
void F_IoClear(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    ProcessMessages();
    IO_Clear();
}
void F_DeviceMouseDbclickEnable(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    s_doubleClick = Arg_GetBool(args, 0);
}

// ---- High scores ----

void F_HighscoreClear(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    HighScore_Clear();
}
void F_HighscoreAdd(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    HighScore_Add(StringArg(args, 0), Arg_GetInt32(args, 1));
}
void F_HighscoreValue(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Places count from 1, as in draw_highscore.
    result = static_cast<double>(HighScore_GetScore(Arg_GetInt32(args, 0)));
}
void F_HighscoreName(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const char* name = HighScore_GetName(Arg_GetInt32(args, 0));
    // A place without a name gives an empty text, so scripts do not have to handle a missing
    // value.
    RValue_SetString(&result, name ? name : "");
}

// Ten rows from y1, (y2 - y1) / 10 apart: the name from x1, the score ending at x2.
void F_DrawHighscore(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const int32_t x1 = Arg_GetInt32(args, 0), y1 = Arg_GetInt32(args, 1);
    const int32_t x2 = Arg_GetInt32(args, 2), y2 = Arg_GetInt32(args, 3);
    // Wide arithmetic: the corners may lie anywhere in the int32 range.
    const int64_t step = (int64_t{y2} - y1) / 10;
    // The step is cut to a whole number: y1 = 100 and y2 = 305 give 20, so the rows lie at 100,
    // 120 and so on to 280. With y2 above y1 the step is negative and the rows run upwards. Since
    // the step is a tenth of the height, the last row starts one step before y2.
    int64_t y = y1;
    for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place, y += step) {
        const char* name = HighScore_GetName(place);
        // A place without a name still takes its row, so the scores below it do not move up.
        GR_Text_Draw(static_cast<float>(x1), static_cast<float>(y), name ? name : "", -1, -1);
        char score[256];
        std::snprintf(score, sizeof score, "%d", HighScore_GetScore(place));
        // Measured with the same two -1 arguments that the drawing uses, so the width fits what is
        // drawn and the score's right edge lands on x2.
        const float width = static_cast<float>(GR_Text_Width(score, -1, -1));
        GR_Text_Draw(static_cast<float>(x2) - width, static_cast<float>(y), score, -1, -1);
    }
}

// ---- Dialogs ----

void F_ShowMessage(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // A value of another kind is turned into text, so show_message(5) shows "5".
    const std::string text = TextOf(&args[0]);
    Dialogs_Message(Dialogs_Caption(), text.c_str());
    // Keys and buttons may have changed while the dialog was open. Clearing them keeps the press
    // that closed it from being taken as input by the game.
    IO_Clear();
}
void F_ShowQuestion(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const std::string text = TextOf(&args[0]);
    // The answer is kept in a local until the input state has been cleared.
    const bool yes = Dialogs_Question(Dialogs_Caption(), text.c_str());
    IO_Clear();
    result = yes ? 1.0 : 0.0;
}
void F_ShowMessageAsync(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const std::string text = TextOf(&args[0]);
    // The result is what the queue returns for this request, not the user's answer, since the call
    // does not wait for one.
    result = static_cast<double>(Dialogs_QueueAsync(AsyncDialogKind::Message, Dialogs_Caption(), text.c_str(), nullptr));
    IO_Clear();
}
void F_ShowQuestionAsync(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const std::string text = TextOf(&args[0]);
    result = static_cast<double>(Dialogs_QueueAsync(AsyncDialogKind::Question, Dialogs_Caption(), text.c_str(), nullptr));
    IO_Clear();
}
// The message is reported as text: a '%' in it is never read as a format.
void F_ShowError(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Putting the text in the format position instead would make a message such as "100%s" read an
    // argument that is not there.
    Runtime_ReportError("%s", StringArg(args, 0));
}
void F_ShowInfo(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    g_DebugConsole->Output("show_info(str) not supported\n");
    IO_Clear();
}
void F_LoadInfo(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    g_DebugConsole->Output("load_info(str) not supported\n");
    result = 0.0;
}

// The waiting part shared by get_integer and get_string. The prompt is taken as a string, the
// default in the text form of its value, so a default of 5 appears as "5". False means that the
// answer must not be used.
bool Prompt(RValue* args, std::string* answer) {
    const std::string prompt = StringArg(args, 0);
    const std::string defaultText = TextOf(&args[1]);
    const bool ok = Dialogs_InputQuery(Dialogs_Caption(), prompt.c_str(), defaultText.c_str(), answer);
    IO_Clear();
    return ok;
}
void F_GetInteger(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    std::string answer;
    // Despite the name, the number is not rounded: "12.5" gives 12.5. Trailing text is ignored and
    // text without a leading number gives 0. When the dialog gives no answer, the result is not
    // assigned at all.
    if (Prompt(args, &answer)) result = std::atof(answer.c_str());
}
void F_GetString(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    std::string answer;
    // Something may have been written to the answer before the cancel, so it is emptied; a cancel
    // gives an empty text.
    if (!Prompt(args, &answer)) answer.clear();
    RValue_SetString(&result, answer.c_str());
}
// Serves get_string_async and get_integer_async alike, so both queue the same kind of dialog.
void F_GetStringAsync(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const std::string prompt = StringArg(args, 0);
    const std::string defaultText = TextOf(&args[1]);
    result = static_cast<double>(
        Dialogs_QueueAsync(AsyncDialogKind::Input, Dialogs_Caption(), prompt.c_str(), defaultText.c_str()));
}
void F_GetLoginAsync(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    const std::string user = StringArg(args, 0);
    const std::string password = StringArg(args, 1);
    // A login request has no caption or default: the user name travels in the caption's place and
    // the password in the text's place. Code that handles this kind must read them in that order.
    result = static_cast<double>(Dialogs_QueueAsync(AsyncDialogKind::Login, user.c_str(), password.c_str(), nullptr));
}

// One body for the four file dialogs: save picks the dialog and the access list, extended tells
// whether a folder and a title were given.
void FilePicker(RValue& result, RValue* args, bool save, bool extended) {
    const std::string filter = StringArg(args, 0);
    const std::string name = StringArg(args, 1);
    // Arguments 2 and 3 exist only in the four-argument forms, so they must not be read for the
    // short ones.
    const std::string folder = extended ? StringArg(args, 2) : "";
    const std::string title = extended ? StringArg(args, 3) : "";
    std::string path;
    // The short forms pass null for folder and title, which keeps "not given" apart from an empty
    // text that the script passed itself.
    if (!Dialogs_FileName(save, filter.c_str(), name.c_str(), extended ? folder.c_str() : nullptr,
                          extended ? title.c_str() : nullptr, &path))
        path.clear();
    // The chosen file may be used by the file built-ins from now on, even outside the sandbox:
    // an opened one for reading, a saved one for writing. A cancel adds its empty text too,
    // which admits no real path.
    FileAccess_AddAllowed(save ? FileAccessList::Write : FileAccessList::Read, path.c_str(), false);
    IO_Clear();
    RValue_SetString(&result, path.c_str());
}
void F_GetOpenFilename(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    FilePicker(result, args, false, false);
}
void F_GetSaveFilename(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    FilePicker(result, args, true, false);
}
void F_GetOpenFilenameExt(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    FilePicker(result, args, false, true);
}
void F_GetSaveFilenameExt(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    FilePicker(result, args, true, true);
}

// Each row gives the script name, the function and its argument count. The functions trust that
// count, so lowering one could make a function read past its arguments.
const BuiltinDef kDialogsAndScores[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
};

// The two names ending in _async for text and integer point at the same function.
const BuiltinDef kPromptsAndKeys[] = {
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
};

// Kept apart from the other keyboard rows because it is registered only when version2 is set.
const BuiltinDef kVirtualKeyboard[] = {
    {"keyboard_virtual_show", F_KeyboardVirtualShow, 4},
    {"keyboard_virtual_hide", F_KeyboardVirtualHide, 0},
    {"keyboard_virtual_status", F_KeyboardVirtualStatus, 0},
    {"keyboard_virtual_height", F_KeyboardVirtualHeight, 0},
};

const BuiltinDef kClears[] = {
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 1},
    {"browser_input_capture", F_BrowserInputCapture, 1},
};

// The row count comes from the array's type, so adding a row needs no other change, and a bare
// pointer does not compile.
template <size_t N>
void AddGroup(const BuiltinDef (&defs)[N]) {
    Function_AddGroup(defs, static_cast<int32_t>(N));
}

}  // namespace

// The display name becomes the caption that the dialogs ask for each time they open. The virtual
// keyboard rows and the gestures depend on version2; the other groups are registered in either
// case.
void Interaction_Register(bool version2, const char* displayName) {
    Dialogs_SetCaption(displayName);
    AddGroup(kDialogsAndScores);
    AddGroup(kPromptsAndKeys);
    if (version2) AddGroup(kVirtualKeyboard);
    AddGroup(kClears);
    if (version2) Gesture_Register();
}

// Gives native code the same answer as keyboard_check, so 0 and 1 keep their special meanings
// here.
bool Keyboard_Check(int32_t key) {
    return KeyRule(IO_KeyDown, key);
}

// Calls the script function itself, so its scan and its meaning of key 1 exist only once. That
// function reads one argument and sets its result to 0 before testing, so the real field is valid
// here.
bool Keyboard_CheckDirect(int32_t key) {
    RValue arg;
    arg = static_cast<double>(key);
    RValue result;
    F_KeyboardCheckDirect(result, nullptr, nullptr, 1, &arg);
    return result.kind != KIND_UNDEFINED && result.real != 0.0;
}

// The script functions come through here with device 0, and other callers can name a device. The
// three variants share one rule and differ only in the state they test.
void Mouse_CheckButton(RValue& result, int32_t button, int32_t device) {
    ButtonRule(result, IO_MouseButtonDown, button, device);
}
void Mouse_CheckButtonPressed(RValue& result, int32_t button, int32_t device) {
    ButtonRule(result, IO_MouseButtonPressed, button, device);
}
void Mouse_CheckButtonReleased(RValue& result, int32_t button, int32_t device) {
    ButtonRule(result, IO_MouseButtonReleased, button, device);
}

bool Interaction_DoubleClickEnabled() {
    return s_doubleClick;
}
