// The keyboard, mouse, dialog and high-score built-ins through the table the registrar fills,
// with a scripted dialog back end.
#include "devices/builtins_interaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/ds_map.h"
#include "data/file_locations.h"
#include "devices/dialogs.h"
#include "devices/high_score.h"
#include "devices/io_state.h"
#include "platform/files.h"
#include "render/batcher.h"
#include "render/render_state.h"
#include "render/text.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/posted_events.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/step_handlers.h"

namespace {

using testsupport::CallBuiltin;

// Any kind other than a real gives -999, so a built-in that returns undefined or a string fails
// the numeric comparison instead of having its payload read as a double.
double Real(const RValue& v) {
    return v.kind == KIND_REAL ? v.real : -999.0;
}
// Takes its argument by value because Arg_GetString wants a mutable RValue. A null string comes
// back as "", so a test using this cannot tell null from empty.
std::string Text(RValue v) {
    const char* text = Arg_GetString(&v, 0);
    return text ? text : "";
}

// The scripted dialogs: what was shown, and the answers to give.
struct Script {
    // Lines in the order the dialogs opened. Prompts and pickers join their parts with "|", so one
    // string comparison checks several arguments.
    std::vector<std::string> shown;
    // False plays the user cancelling or answering no. It stays in force until changed, so tests
    // set it back to true before the next accepted dialog.
    bool answerOk = true;
    std::string answer;
    std::string lastCaption;
} g_script;

// The callbacks capture nothing and share their state through g_script, which SetUp replaces
// before each test.
const DialogBackend kScripted = {
    [](const char* caption, const char* text) {
        g_script.lastCaption = caption;
        g_script.shown.push_back(text);
    },
    [](const char* caption, const char* text) {
        g_script.lastCaption = caption;
        g_script.shown.push_back(text);
        // The event arrives while the box is still open, so ModalDialogs can check that
        // show_question leaves no trace of it in the input state.
        IO_OnKeyDown(65, 0, false);  // a key held while the box closes
        return g_script.answerOk;
    },
    [](const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
        g_script.lastCaption = caption;
        // get_integer with "How many?" and 4 is recorded as "How many?|4", which also shows how
        // the default was turned into text.
        g_script.shown.push_back(std::string(prompt) + "|" + defaultText);
        *answer = g_script.answer;
        return g_script.answerOk;
    },
    [](const char* user, const char*, std::string* userOut, std::string* passwordOut) {
        *userOut = user;
        *passwordOut = "pw";
        // The login box adds nothing to shown, and its password is "pw" whatever was passed in. A
        // caller that merely echoed its own argument would therefore be noticed.
        return g_script.answerOk;
    },
    [](bool save, const char* filter, const char* name, const char* folder, const char* title, std::string* path) {
        // The extended pickers also give a starting folder and a title (the plain ones none).
        std::string shown = std::string(save ? "save:" : "open:") + filter + "|" + name;
        // The plain pickers pass null for both and keep the short form. One non-null value is
        // enough to add both parts, with "(none)" for the other. An empty name still leaves its
        // separator, as in "open:Text|*.txt||/opt|Open".
        if (folder || title) shown += std::string("|") + (folder ? folder : "(none)") + "|" + (title ? title : "(none)");
        g_script.shown.push_back(shown);
        *path = g_script.answer;
        return g_script.answerOk;
    },
};

class InteractionTest : public ::testing::Test {
protected:
    // The function table, hooks, input state, high scores and allow-lists are global, so each is
    // put into a known state here. Hooks come before IO_Start and IO_Update, so that the first
    // frame already sees the quiet keyboard and the cursor at 0,0.
    void SetUp() override {
        Function_Clear();
        Interaction_Register(false, "Test Game");
        // Clears every hook first, then fills in two, so that a hook set by an earlier test cannot
        // remain.
        IO_Hooks() = IOHooks{};
        IO_Hooks().keyHeld = [](int32_t) { return false; };
        IO_Hooks().cursorScreen = [](int32_t* x, int32_t* y) { *x = *y = 0; };
        g_IOState = IOState{};
        // Both halves are reset: events are collected in the pending state and become visible to
        // the checks at the next IO_Update.
        g_IOPending = IOPendingState{};
        IO_Start();
        IO_Update();
        g_script = Script{};
        Dialogs_SetBackend(&kScripted);
        HighScore_Clear();
        FileAccess_Clear();
    }
    void TearDown() override {
        FileAccess_Clear();
        // Null selects the system back end again, so kScripted is no longer in use once a fixture
        // is done.
        Dialogs_SetBackend(nullptr);
        // A test may end with a prompt still queued, as AsynchronousPromptsPostOneAnswerAtATime
        // does. Dropping it here keeps it from being shown in a later test.
        Dialogs_FreePending();
        Async_FreeRequests();
        IO_Hooks() = IOHooks{};
        Function_Clear();
    }
    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so the
    // scope covers both.
    testsupport::VariableTablesScope tables;
};

// The group's size is taken from the ids of its first and last function, which relies on ids being
// handed out consecutively and on these two names staying at the ends.
TEST_F(InteractionTest, RegistersTheGroupWithTheVirtualKeyboardOnlyForVersion2) {
    int32_t id = -1;
    EXPECT_FALSE(Function_Find("keyboard_virtual_show", &id));
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Function_Find("show_message", &first));
    ASSERT_TRUE(Function_Find("browser_input_capture", &last));
    EXPECT_EQ(last - first + 1, 42);
    // Empties the table so that the second registration is counted from scratch rather than on top
    // of the first.
    Function_Clear();
    Interaction_Register(true, nullptr);
    ASSERT_TRUE(Function_Find("show_message", &first));
    ASSERT_TRUE(Function_Find("browser_input_capture", &last));
    EXPECT_EQ(last - first + 1, 46);
    // Registering with a null game name leaves the default caption in place.
    EXPECT_STREQ(Dialogs_Caption(), "Made with Zanther");
}

TEST_F(InteractionTest, KeyboardChecksWithNoKeyAndAnyKey) {
    struct Case {
        double key;
        double idle, held;
    };
    // Code 0 asks for "no key" and code 1 for "any key", so these two swap their answers when key
    // 65 goes down. 66 checks that a different key is unaffected, while 256 and -5 lie outside the
    // key range and give 0 rather than an error.
    const Case cases[] = {{0, 1, 0}, {1, 0, 1}, {65, 0, 1}, {66, 0, 0}, {256, 0, 0}, {-5, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(Real(CallBuiltin("keyboard_check", {RValue(c.key)})), c.idle) << c.key;
    IO_OnKeyDown(65, 0, false);
    IO_Update();
    for (const Case& c : cases) EXPECT_EQ(Real(CallBuiltin("keyboard_check", {RValue(c.key)})), c.held) << c.key;
    EXPECT_EQ(Real(CallBuiltin("keyboard_check_pressed", {RValue(1.0)})), 1.0);
    EXPECT_TRUE(Keyboard_Check(65));
    // Pressed lasts for one frame: with no new event, the second update ends it although key 65 is
    // still held. Nothing was released either, so the released check for "no key" answers 1.
    IO_Update();
    EXPECT_EQ(Real(CallBuiltin("keyboard_check_pressed", {RValue(1.0)})), 0.0);
    EXPECT_EQ(Real(CallBuiltin("keyboard_check_released", {RValue(0.0)})), 1.0);

    // A code without a mapping maps to itself, even one as large as 300. After 67 is mapped to 68
    // and the maps are unset, 67 gives 67 again.
    EXPECT_EQ(Real(CallBuiltin("keyboard_get_map", {RValue(300.0)})), 300.0);
    CallBuiltin("keyboard_set_map", {RValue(67.0), RValue(68.0)});
    EXPECT_EQ(Real(CallBuiltin("keyboard_get_map", {RValue(67.0)})), 68.0);
    CallBuiltin("keyboard_unset_map");
    EXPECT_EQ(Real(CallBuiltin("keyboard_get_map", {RValue(67.0)})), 67.0);
}

// keyboard_check_direct asks the keyboard itself: any key means codes 8-254, asked in order up to
// the first one held, and 0 is just code 0.
int32_t g_heldNow = -1;
// Counts hook calls for the current case. It is a global, like g_heldNow, because the hook lambda
// captures nothing.
int32_t g_keysAsked = 0;

TEST_F(InteractionTest, DirectChecksAskTheKeyboardState) {
    IO_Hooks().keyHeld = [](int32_t vk) {
        ++g_keysAsked;
        return vk == g_heldNow;
    };
    struct Case {
        int32_t held;
        double key, result;
        int32_t asked;  // keys the built-in asks the keyboard about
    };
    // Any key covers 254 - 8 + 1 = 247 codes. Holding 7 or 255, just outside that range, costs all
    // 247 questions and gives 0. Holding 8 stops after one, and holding 100 stops after 100 - 8 +
    // 1 = 93. A check of one specific code asks once, whether or not it is held.
    for (const Case& c : {Case{7, 1, 0, 247}, Case{255, 1, 0, 247}, Case{8, 1, 1, 1}, Case{100, 1, 1, 93},
                          Case{254, 1, 1, 247}, Case{0, 0, 1, 1}, Case{-1, 0, 0, 1}, Case{70, 70, 1, 1},
                          Case{71, 70, 0, 1}}) {
        g_heldNow = c.held;
        g_keysAsked = 0;
        EXPECT_EQ(Real(CallBuiltin("keyboard_check_direct", {RValue(c.key)})), c.result) << c.held << " " << c.key;
        EXPECT_EQ(g_keysAsked, c.asked) << c.held << " " << c.key;
        // Comes after the count has been compared, because this direct call goes through the same
        // hook and raises g_keysAsked again.
        EXPECT_EQ(Keyboard_CheckDirect(static_cast<int32_t>(c.key)), c.result == 1.0);
    }
    g_heldNow = -1;
}

TEST_F(InteractionTest, MouseChecksAndClears) {
    // Button 0 means "no button" and -1 means "any button", so with nothing held they answer 1 and
    // 0.
    EXPECT_EQ(Real(CallBuiltin("mouse_check_button", {RValue(0.0)})), 1.0);
    EXPECT_EQ(Real(CallBuiltin("mouse_check_button", {RValue(-1.0)})), 0.0);
    IO_OnMouseButtonDown(5, 0, 0);
    IO_Update();
    EXPECT_EQ(Real(CallBuiltin("mouse_check_button", {RValue(-1.0)})), 1.0);
    EXPECT_EQ(Real(CallBuiltin("mouse_check_button", {RValue(5.0)})), 1.0);
    EXPECT_EQ(Real(CallBuiltin("mouse_check_button", {RValue(6.0)})), 0.0);
    // A button went down in this frame, so "no button pressed" is false.
    EXPECT_EQ(Real(CallBuiltin("mouse_check_button_pressed", {RValue(0.0)})), 0.0);

    // mouse_clear(-1): frame and pending state, so a held button counts only when it goes down anew.
    IO_OnTouch(4, 1, 1, true);
    IO_Update();
    CallBuiltin("mouse_clear", {RValue(-1.0)});
    // The update after the clear is the real test: a button left down in the pending state would
    // reappear in this frame.
    IO_Update();
    EXPECT_EQ(Real(CallBuiltin("mouse_check_button", {RValue(5.0)})), 0.0);
    IO_OnMouseButtonDown(5, 0, 0);
    IO_Update();
    EXPECT_EQ(Real(CallBuiltin("mouse_check_button_pressed", {RValue(5.0)})), 1.0);
    CallBuiltin("io_clear");
    EXPECT_EQ(Real(CallBuiltin("mouse_check_button", {RValue(5.0)})), 0.0);
    EXPECT_EQ(IO_MouseButtonDown(1, 4), 1);  // io_clear leaves devices 1-9 alone

    IO_OnKeyDown(70, 0, false);
    IO_Update();
    CallBuiltin("keyboard_clear", {RValue(70.0)});
    // As with the mouse, a key cleared from the frame state alone would come back with this
    // update.
    IO_Update();
    EXPECT_EQ(Real(CallBuiltin("keyboard_check", {RValue(70.0)})), 0.0);
}

TEST_F(InteractionTest, ModalDialogs) {
    // Numbers are turned into text for the box: a whole one loses its decimals (3.0 becomes "3"),
    // another one gets two (3.5 becomes "3.50").
    CallBuiltin("show_message", {RValue(3.5)});
    CallBuiltin("show_message", {RValue(3.0)});
    EXPECT_EQ(g_script.shown, (std::vector<std::string>{"3.50", "3"}));
    EXPECT_EQ(g_script.lastCaption, "Test Game");

    // Only the leading number of the typed text counts, so "12abc" gives 12.
    g_script.answer = "12abc";
    EXPECT_EQ(Real(CallBuiltin("get_integer", {testsupport::Str("How many?"), RValue(4.0)})), 12.0);
    EXPECT_EQ(g_script.shown.back(), "How many?|4");
    g_script.answerOk = false;
    // A cancelled get_integer is undefined, which keeps it apart from a typed 0. The string prompt
    // and the file picker give an empty string instead.
    EXPECT_EQ(CallBuiltin("get_integer", {testsupport::Str("p"), RValue(0.0)}).kind, KIND_UNDEFINED);
    EXPECT_EQ(Text(CallBuiltin("get_string", {testsupport::Str("p"), testsupport::Str("d")})), "");
    EXPECT_EQ(Text(CallBuiltin("get_open_filename", {testsupport::Str("Text|*.txt"), testsupport::Str("a.txt")})), "");
    g_script.answerOk = true;
    g_script.answer = "/tmp/picked.txt";
    EXPECT_EQ(Text(CallBuiltin("get_save_filename", {testsupport::Str("Text|*.txt"), testsupport::Str("b.txt")})),
              "/tmp/picked.txt");
    EXPECT_EQ(g_script.shown.back(), "save:Text|*.txt|b.txt");

    // A key held while the question box closes is not down afterwards.
    EXPECT_EQ(Real(CallBuiltin("show_question", {testsupport::Str("Sure?")})), 1.0);
    IO_Update();
    EXPECT_EQ(IO_KeyDown(65), 0);
}

// Each dialog, blocking or answered later, is shown within the debugger's modal upcall: begin
// before it, end after it, and no end when the debugger did not take the dialog over.
TEST_F(InteractionTest, DialogsAreShownWithinTheModalUpcall) {
    using testsupport::Str;
    // The fixture does not reset the dialog hooks, so this test puts them back itself at its end.
    // It uses EXPECT checks throughout, because a fatal ASSERT would return before the restore.
    const DialogHooks saved = Dialogs_Hooks();
    // Static, so that the captureless modalBegin lambda can read it and the test can switch it
    // halfway through.
    static bool taken;
    Dialogs_Hooks().modalBegin = [] {
        g_script.shown.push_back("begin");
        return taken;
    };
    Dialogs_Hooks().modalEnd = [] { g_script.shown.push_back("end"); };
    taken = true;
    CallBuiltin("show_message", {Str("hi")});
    CallBuiltin("get_string", {Str("p"), Str("d")});
    CallBuiltin("get_open_filename", {Str("Text|*.txt"), Str("a.txt")});
    CallBuiltin("show_message_async", {Str("later")});
    // The asynchronous message is shown here, not when it was requested, so its begin and end come
    // last in the expected list.
    Dialogs_ServiceAsync();
    // The receiver of a posted event owns its answer map and has to destroy it.
    testsupport::TakePosted([](int32_t, int32_t map) { DsMap_Destroy(map); });
    EXPECT_EQ(g_script.shown, (std::vector<std::string>{"begin", "hi", "end", "begin", "p|d", "end", "begin",
                                                        "open:Text|*.txt|a.txt", "end", "begin", "later", "end"}));
    g_script.shown.clear();
    taken = false;
    CallBuiltin("show_question", {Str("Sure?")});
    EXPECT_EQ(g_script.shown, (std::vector<std::string>{"begin", "Sure?"}));
    Dialogs_Hooks() = saved;
}

// A picked file may be used outside the sandbox afterwards: an opened one for reading only, a
// saved one for writing only, each as that one file (any letter case), never its folder.
TEST_F(InteractionTest, PickedFilesJoinTheAllowLists) {
    // Gives the resolved path, or "" when the read is refused. The writePath helper below does the
    // same for saving, so the two allow-lists can be checked separately.
    const auto readPath = [](const char* name) {
        char out[LOADSAVE_MAX_PATH];
        LoadSave_BundlePath(out, sizeof out, name);
        return std::string(out);
    };
    const auto writePath = [](const char* name) {
        char out[LOADSAVE_MAX_PATH];
        LoadSave_SavePath(out, sizeof out, name);
        return std::string(out);
    };
    testsupport::CaptureConsole debug;  // the refusals' lines
    // A destructor does the restoring because a failed ASSERT returns from the test early. It is
    // declared after the capturing console and so runs first, leaving no global pointer to a
    // destroyed console.
    struct Restore {
        tagIConsole* saved = g_DebugConsole;
        ~Restore() { g_DebugConsole = saved; }
    } restore;
    g_DebugConsole = &debug;
    // The sandbox has to be on, otherwise both paths would be accepted before anything was picked.
    LoadSave_SetSandboxOff(false);
    const char* opened = "/opt/picked-by-user/Level.txt";
    const char* savedFile = "/opt/picked-by-user/out.sav";
    // Establishes that both paths are refused beforehand, so that a later acceptance must come
    // from the pick.
    ASSERT_EQ(readPath(opened), "");
    ASSERT_EQ(writePath(savedFile), "");

    g_script.answer = opened;
    EXPECT_EQ(Text(CallBuiltin("get_open_filename_ext", {testsupport::Str("Text|*.txt"), testsupport::Str(""),
                                                         testsupport::Str("/opt"), testsupport::Str("Open")})),
              opened);
    EXPECT_EQ(g_script.shown.back(), "open:Text|*.txt||/opt|Open");
    EXPECT_EQ(readPath(opened), opened);
    // The match ignores letter case, but the path is handed back as the caller spelled it.
    EXPECT_EQ(readPath("/OPT/picked-by-user/LEVEL.TXT"), "/OPT/picked-by-user/LEVEL.TXT");
    // A sibling in the same folder stays refused, and the opened file itself stays refused for
    // writing.
    EXPECT_EQ(readPath("/opt/picked-by-user/other.txt"), "");
    EXPECT_EQ(writePath(opened), "");

    g_script.answer = savedFile;
    EXPECT_EQ(Text(CallBuiltin("get_save_filename", {testsupport::Str(""), testsupport::Str("out.sav")})), savedFile);
    EXPECT_EQ(writePath(savedFile), savedFile);
    // The reverse direction: picking a file to save gives no right to read it.
    EXPECT_EQ(readPath(savedFile), "");

    // A cancelled picker admits nothing new.
    g_script.answerOk = false;
    g_script.answer = "/opt/picked-by-user/cancelled.txt";
    EXPECT_EQ(Text(CallBuiltin("get_open_filename", {testsupport::Str(""), testsupport::Str("")})), "");
    EXPECT_EQ(readPath("/opt/picked-by-user/cancelled.txt"), "");
}

// The rest of the group as a game calls it: what each answers, writes to the debug console and
// leaves of the input state.
TEST_F(InteractionTest, InfoNumLockAndTheExtendedSavePicker) {
    testsupport::CaptureConsole debug;
    struct Restore {
        tagIConsole* saved = g_DebugConsole;
        ~Restore() { g_DebugConsole = saved; }
    } restore;
    g_DebugConsole = &debug;
    // Presses key 65 and confirms that it is down, so that each row starts with a held key and
    // clearsInput can tell whether the call dropped it.
    const auto held = [] {
        IO_OnKeyDown(65, 0, false);
        IO_Update();
        return IO_KeyDown(65) != 0;
    };
    // Row order matters for Num Lock: two identical calls stand one after the other, the first
    // expecting the console line and the second expecting silence.
    const struct {
        const char* name;
        std::vector<RValue> args;
        double result;  // -999: undefined
        const char* console;
        bool clearsInput;
    } kCases[] = {
        {"show_info", {}, -999, "show_info(str) not supported\n", true},
        {"load_info", {testsupport::Str("info.txt")}, 0, "load_info(str) not supported\n", false},
        {"keyboard_get_numlock", {}, 0, "", false},  // no display here: off
        {"keyboard_set_numlock", {RValue(false)}, -999, "", false},
        {"keyboard_set_numlock", {RValue(true)}, -999, "keyboard_set_numlock: the system's Num Lock cannot be switched here\n", false},
        {"keyboard_set_numlock", {RValue(true)}, -999, "", false},  // said once
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(held());
        const RValue result = CallBuiltin(c.name, c.args);
        EXPECT_EQ(result.kind == KIND_UNDEFINED ? -999.0 : Real(result), c.result);
        // Take hands over the collected text and empties the capture, so each row sees just its
        // own output.
        EXPECT_EQ(debug.Take(), c.console);
        IO_Update();
        EXPECT_EQ(IO_KeyDown(65) == 0, c.clearsInput);
        // Releases the key before the next row, so that held() makes a fresh press there whether
        // or not this call cleared the input.
        IO_OnKeyUp(65, 0);
        IO_Update();
    }

    // The extended save picker: the filter and name reach the dialog, the chosen path joins the
    // write allow-list; a cancelled one gives "".
    g_script.answer = "/opt/picked-by-user/chosen.sav";
    EXPECT_EQ(Text(CallBuiltin("get_save_filename_ext", {testsupport::Str("Saves|*.sav"), testsupport::Str("a.sav"),
                                                         testsupport::Str("/opt"), testsupport::Str("Save as")})),
              "/opt/picked-by-user/chosen.sav");
    EXPECT_EQ(g_script.shown.back(), "save:Saves|*.sav|a.sav|/opt|Save as");
    char path[LOADSAVE_MAX_PATH];
    // With the sandbox on, it is the entry made by the picker that lets this path through.
    LoadSave_SetSandboxOff(false);
    LoadSave_SavePath(path, sizeof path, "/opt/picked-by-user/chosen.sav");
    EXPECT_STREQ(path, "/opt/picked-by-user/chosen.sav");
    g_script.answerOk = false;
    EXPECT_EQ(Text(CallBuiltin("get_save_filename_ext", {testsupport::Str(""), testsupport::Str(""), testsupport::Str(""),
                                                         testsupport::Str("")})),
              "");
    debug.Take();

    // The login prompt answers with the user and password it was given, asynchronously.
    g_script.answerOk = true;
    // The call returns a request id at once. The prompt waits in the queue until
    // Dialogs_ServiceAsync shows it, and the same id in the answer map lets the caller match the
    // two.
    const double id = Real(CallBuiltin("get_login_async", {testsupport::Str("ada"), testsupport::Str("secret")}));
    EXPECT_GE(id, 0);
    EXPECT_EQ(Dialogs_PendingCount(), 1);
    Dialogs_ServiceAsync();
    std::vector<int32_t> maps;
    testsupport::TakePosted([&](int32_t, int32_t map) { maps.push_back(map); });
    ASSERT_EQ(maps.size(), 1u);
    CDS_Map* answer = DsMap_Get(maps[0]);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(Real(answer->Find(testsupport::Str("id"))->value), id);
    EXPECT_EQ(Text(answer->Find(testsupport::Str("username"))->value), "ada");
    // The back end's "pw", not the "secret" passed in, proves that the map carries what the dialog
    // answered.
    EXPECT_EQ(Text(answer->Find(testsupport::Str("password"))->value), "pw");
    EXPECT_EQ(Real(answer->Find(testsupport::Str("status"))->value), 4.0);
    DsMap_Destroy(maps[0]);
}

// The message contains printf conversions on purpose. Used as a format string it would read
// arguments that do not exist, and %n would even write through one, so it has to come out
// unchanged.
TEST_F(InteractionTest, ShowErrorReportsTheMessageAsText) {
    const std::string message =
        testsupport::ErrorOf([] { CallBuiltin("show_error", {testsupport::Str("bad %s %d %n value"), RValue(1.0)}); });
    EXPECT_NE(message.find("bad %s %d %n value"), std::string::npos) << message;
}


TEST_F(InteractionTest, AsynchronousPromptsPostOneAnswerAtATime) {
    const double first = Real(CallBuiltin("get_string_async", {testsupport::Str("Value?"), testsupport::Str("1")}));
    const double second = Real(CallBuiltin("show_message_async", {testsupport::Str("hello")}));
    EXPECT_NE(first, second);
    EXPECT_EQ(Dialogs_PendingCount(), 2);
    // Set after both requests were queued: the back end is asked when a prompt is serviced, not
    // when it is requested.
    g_script.answer = "12.5";
    const int32_t before = Async_RequestCount();
    // One call shows one prompt, the oldest first. The message box stays queued, so the pending
    // count goes from 2 to 1 and "hello" is not in shown.
    Dialogs_ServiceAsync();
    EXPECT_EQ(Dialogs_PendingCount(), 1);
    EXPECT_EQ(Async_RequestCount(), before + 1);
    EXPECT_EQ(g_script.shown, std::vector<std::string>{"Value?|1"});

    // The answer map of the input prompt, the one event posted: exactly its four keys.
    std::vector<int32_t> maps;
    testsupport::TakePosted([&](int32_t, int32_t map) { maps.push_back(map); });
    ASSERT_EQ(maps.size(), 1u);
    CDS_Map* answer = DsMap_Get(maps[0]);
    ASSERT_NE(answer, nullptr);
    std::vector<std::string> keys;
    // The walk continues from a key rather than from an entry: FindNext looks up the current key
    // and returns the entry after it.
    for (DsMapEntry* e = answer->FindFirst(); e; e = answer->FindNext(e->Key())) keys.push_back(Text(e->Key()));
    std::sort(keys.begin(), keys.end());  // the map's own iteration order is its hash order
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "result", "status", "value"}));
    EXPECT_EQ(Real(answer->Find(testsupport::Str("id"))->value), first);
    EXPECT_EQ(Text(answer->Find(testsupport::Str("result"))->value), "12.5");
    // The same answer is delivered twice, as the typed text "12.5" in result and as the number
    // 12.5 in value.
    EXPECT_EQ(Real(answer->Find(testsupport::Str("value"))->value), 12.5);
    EXPECT_EQ(Real(answer->Find(testsupport::Str("status"))->value), 1.0);
    DsMap_Destroy(maps[0]);
}

TEST_F(InteractionTest, AnAsynchronousQuestionAnswersOneForYesAndNothingForNo) {
    struct Case {
        bool yes;
        const char* result;
        double value, status;
    };
    // A no still posts an event with all its entries, so a game waiting for this id hears back
    // either way: result is empty, and value and status are 0.
    for (const Case& k : {Case{true, "1", 1.0, 1.0}, Case{false, "", 0.0, 0.0}}) {
        SCOPED_TRACE(k.yes);
        g_script.answerOk = k.yes;
        const double id = Real(CallBuiltin("show_question_async", {testsupport::Str("Sure?")}));
        Dialogs_ServiceAsync();
        std::vector<int32_t> maps;
        testsupport::TakePosted([&](int32_t, int32_t map) { maps.push_back(map); });
        ASSERT_EQ(maps.size(), 1u);
        CDS_Map* answer = DsMap_Get(maps[0]);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(Real(answer->Find(testsupport::Str("id"))->value), id);
        EXPECT_EQ(Text(answer->Find(testsupport::Str("result"))->value), k.result);
        EXPECT_EQ(Real(answer->Find(testsupport::Str("value"))->value), k.value);
        EXPECT_EQ(Real(answer->Find(testsupport::Str("status"))->value), k.status);
        DsMap_Destroy(maps[0]);
    }
}

// Snapshot of the whole table as "name=score" rows, best place first, so that two states can be
// compared in one check. Places count from 1, and a null name shows as "(none)".
std::vector<std::string> Table() {
    std::vector<std::string> rows;
    for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place) {
        const char* name = HighScore_GetName(place);
        rows.push_back(std::string(name ? name : "(none)") + "=" + std::to_string(HighScore_GetScore(place)));
    }
    return rows;
}

TEST_F(InteractionTest, HighScoresInsertByScore) {
    for (const auto& [name, score] : {std::pair{"a", 5.0}, {"b", 7.0}, {"c", 5.0}})
        CallBuiltin("highscore_add", {testsupport::Str(name), RValue(score)});
    // b with 7 goes above a with 5. c, also with 5, goes below a, because a new score is placed
    // after those equal to it.
    std::vector<std::string> expected = {"b=7", "a=5", "c=5"};
    for (int i = 0; i < 7; ++i) expected.push_back("<nobody>=0");
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(Text(CallBuiltin("highscore_name", {RValue(1.0)})), "b");
    EXPECT_EQ(Real(CallBuiltin("highscore_value", {RValue(2.0)})), 5.0);
    // The table has ten places, so 11 is just past its end.
    EXPECT_EQ(Text(CallBuiltin("highscore_name", {RValue(11.0)})), "");
    // Places outside 1-10 hold no score.
    for (double place : {0.0, 11.0, -1.0}) EXPECT_EQ(Real(CallBuiltin("highscore_value", {RValue(place)})), 0.0) << place;

    CallBuiltin("highscore_clear");
    const std::vector<std::string> cleared = Table();
    // Equal scores go below existing ones, so 0 lands after ten default zeros and falls off the
    // table, as -1 does too.
    CallBuiltin("highscore_add", {testsupport::Str("z"), RValue(0.0)});
    CallBuiltin("highscore_add", {testsupport::Str("z"), RValue(-1.0)});
    EXPECT_EQ(Table(), cleared);

    // draw_highscore: ten rows (y2 - y1) / 10 apart in the runner's default font, each the name's
    // eight glyphs from x1 and the score's one glyph ending at x2.
    GR_Text_Reset();
    // A staging block with room for the whole table, so that its glyphs share one batch.
    Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 4096);
    // Starts from an empty batch with no render state waiting, so that the vertices read below
    // belong to the table alone.
    Graphics::FlushBatch();
    g_RenderStateManager.FlushDirty();
    CallBuiltin("draw_highscore", {RValue(10.0), RValue(20.0), RValue(200.0), RValue(420.0)});
    struct Row {
        // The extremes start out reversed, so the first glyph of a row sets both of them.
        float left = 1e9f, right = -1e9f;
        int32_t quads = 0;
    };
    std::map<long, Row> rows;  // by the row's top: glyph tops lie within a few pixels of it
    const Graphics::PendingBatch& batch = Graphics::g_PendingBatch;
    // Each glyph is a quad made of two triangles, hence six vertices at a time.
    ASSERT_EQ(batch.count % 6, 0);
    for (int32_t quad = 0; quad < batch.count; quad += 6) {
        float left = 1e9f, right = -1e9f, top = 1e9f;
        for (int32_t i = quad; i < quad + 6; ++i) {
            float xy[2];
            // x and y start 12 bytes into each vertex. They are copied out because the staging
            // block is addressed in bytes, so no float pointer needs to be formed into it.
            std::memcpy(xy, batch.staging + static_cast<size_t>(i) * batch.stride + 12, sizeof xy);
            left = std::min(left, xy[0]);
            right = std::max(right, xy[0]);
            top = std::min(top, xy[1]);
        }
        // The rows are (420 - 20) / 10 = 40 units apart. A glyph whose top is at 63 gives 43 / 40
        // = 1.075 and rounds to row 1, so small differences between glyph heights do not split a
        // row.
        Row& row = rows[std::lround((top - 20.0f) / 40.0f)];
        row.left = std::min(row.left, left);
        row.right = std::max(row.right, right);
        ++row.quads;
    }
    // Done after the vertices were read, since a flush hands the pending batch on for drawing.
    Graphics::FlushBatch();
    ASSERT_EQ(rows.size(), 10u);
    long expectedRow = 0;
    // The map iterates in ascending key order, so counting along proves that the rows are exactly
    // 0 to 9 without a gap.
    for (const auto& [index, row] : rows) {
        SCOPED_TRACE(index);
        EXPECT_EQ(index, expectedRow++);
        EXPECT_EQ(row.quads, 9);
        EXPECT_NEAR(row.left, 10.0f, 1.0f);
        EXPECT_NEAR(row.right, 200.0f, 1.0f);
    }
}

TEST_F(InteractionTest, HighScoreFileLayoutAndBadFiles) {
    std::vector<uint8_t> image = HighScore_Serialise();
    // Eight header bytes and ten entries of 16: a four-byte name length, the eight characters of
    // "<nobody>" and four bytes that remain for the score.
    ASSERT_EQ(image.size(), 168u);
    EXPECT_EQ(image[4], 168);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "HISC");

    // Five characters are filled up to eight with 0xF0, so this entry also takes 16 bytes and the
    // image keeps its length. The stored length stays 5, without the filling.
    HighScore_Add("abcde", 40);
    image = HighScore_Serialise();
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 8, image.begin() + 20),
              (std::vector<uint8_t>{5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0xF0, 0xF0, 0xF0}));
    const std::vector<std::string> saved = Table();
    // Clearing first makes sure that the rows compared next come from the parsed image and not
    // from the table still in memory.
    HighScore_Clear();
    ASSERT_TRUE(HighScore_Parse(image.data(), static_cast<int32_t>(image.size())));
    EXPECT_EQ(Table(), saved);

    // Refused: short, foreign, stated length beyond the data, entries past the stated length.
    HighScore_Clear();
    const std::vector<std::string> defaults = Table();
    std::vector<uint8_t> foreign = image;
    foreign[0] = 'X';
    std::vector<uint8_t> overlong = image;
    // States 200 bytes where the data has 168.
    overlong[4] = 200;
    std::vector<uint8_t> cut = image;
    // 40 bytes cover the header and two entries, so the third one would run past the stated end.
    cut[4] = 40;
    for (const std::vector<uint8_t>* bad : {&foreign, &overlong, &cut}) {
        EXPECT_FALSE(HighScore_Parse(bad->data(), static_cast<int32_t>(bad->size())));
        // A refused image must leave the table alone. The image begins with abcde and 40, so even
        // a partial read would show up here.
        EXPECT_EQ(Table(), defaults);
    }
    // Tries each truncation from the empty image up to 167 bytes. The header, where it is present,
    // still states 168, more than any of these prefixes holds.
    for (int32_t size = 0; size < static_cast<int32_t>(image.size()); ++size) {
        std::vector<uint8_t> prefix(image.begin(), image.begin() + size);
        HighScore_Parse(prefix.data(), size);
        EXPECT_EQ(Table(), defaults) << size;
    }
    // A name over 256 bytes stops the reading; the entries stay valid.
    std::vector<uint8_t> longName = image;
    // The length is stored low byte first, so 0x01 0x01 reads as 1 + 256 = 257, one more than
    // allowed. It belongs to the first entry, so reading stops before any score is taken over, yet
    // the parse reports success.
    longName[8] = 0x01;
    longName[9] = 0x01;  // 257
    EXPECT_TRUE(HighScore_Parse(longName.data(), static_cast<int32_t>(longName.size())));
    EXPECT_EQ(Table(), defaults);
}

TEST_F(InteractionTest, HighScoresAreSavedAtShutdownOnlyWhenChanged) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zanther_devices_hiscore";
    // Removes what an interrupted earlier run may have left, since a leftover score file would
    // spoil the "no file" case.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Copied into a string before the folder is changed, so that the original can be put back at
    // the end.
    const std::string savedFolder = Files_SaveFolder();
    Files_SetSaveFolder(folder.c_str());
    const std::filesystem::path file = folder / HIGHSCORE_FILE;

    HighScore_Load();  // no file: defaults, unchanged
    HighScore_Save();
    EXPECT_FALSE(std::filesystem::exists(file));
    HighScore_Add("me", 9);
    HighScore_Save();
    ASSERT_TRUE(std::filesystem::exists(file));
    // A successful save also resets the changed mark, which is what makes the next save do
    // nothing.
    EXPECT_FALSE(HighScore_Changed());
    // With the file gone, any further write would show up as the file reappearing.
    std::filesystem::remove(file);
    HighScore_Save();  // unchanged since: not written again
    EXPECT_FALSE(std::filesystem::exists(file));

    HighScore_Add("you", 11);
    HighScore_Save();
    // Empties the table in memory, so that both names and scores below have to come from the file.
    // It holds "you" with 11 above "me" with 9.
    HighScore_Clear();
    HighScore_Load();
    EXPECT_STREQ(HighScore_GetName(1), "you");
    EXPECT_EQ(HighScore_GetScore(2), 9);
    Files_SetSaveFolder(savedFolder.c_str());
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The system back end's prompts through zenity: a stand-in program on the PATH answers, a
// killed one is a cancel, and none at all is a cancel with one log line.
class ZenityTest : public ::testing::Test {
protected:
    // PATH is reduced to one private folder, so a zenity installed on the machine is not found.
    // The process id in the folder's name keeps test processes running side by side apart.
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("zanther_zenity_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const char* path = std::getenv("PATH");
        // Copied at once, because the setenv that follows may invalidate the pointer getenv
        // returned.
        savedPath = path ? path : "";
        setenv("PATH", folder.c_str(), 1);
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        Dialogs_SetBackend(nullptr);
    }
    // The console pointer goes back before the fixture's members are destroyed, as it points to
    // one of them.
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        g_DebugConsole = saved;
        std::filesystem::remove_all(folder);
    }
    void Program(const std::string& body) {
        const std::filesystem::path file = folder / "zenity";
        // The stream is a temporary that is closed at the end of this statement, so the script is
        // complete on disk before it can be run.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    std::filesystem::path folder;
    std::string savedPath;
    testsupport::CaptureConsole console;
    tagIConsole* saved = nullptr;
};

TEST_F(ZenityTest, AnswersCancelsAndMissingProgram) {
    std::string answer = "old";
    EXPECT_FALSE(Dialogs_Backend().inputQuery("Cap", "Prompt", "d", &answer));
    EXPECT_NE(console.Text().find("zenity is not installed"), std::string::npos);

    // The arguments arrive as given, never through a shell: "$(...)" stays text.
    Program("for a in \"$@\"; do case \"$a\" in --entry-text=*) echo \"${a#--entry-text=}\";; esac; done");
    ASSERT_TRUE(Dialogs_Backend().inputQuery("Cap", "Prompt", "12.5 $(echo no)", &answer));
    EXPECT_EQ(answer, "12.5 $(echo no)");
    Program("exit 1");
    EXPECT_FALSE(Dialogs_Backend().inputQuery("Cap", "Prompt", "d", &answer));
    // The script kills itself, so it ends by a signal and has no exit code of its own. That counts
    // as a cancel too.
    Program("kill -9 $$");
    EXPECT_FALSE(Dialogs_Backend().inputQuery("Cap", "Prompt", "d", &answer));

    Program("echo /tmp/chosen.txt");
    std::string path;
    EXPECT_TRUE(Dialogs_Backend().fileName(false, "Text|*.txt", "a.txt", nullptr, nullptr, &path));
    EXPECT_EQ(path, "/tmp/chosen.txt");

    // The extended pickers' starting folder and title reach the picker's arguments.
    Program("printf '%s|' \"$@\"");
    ASSERT_TRUE(Dialogs_Backend().fileName(true, "Saves|*.sav", "a.sav", "/opt/games", "Save as", &path));
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test.
    EXPECT_EQ(path.rfind("--file-selection|--save|", 0), 0u) << path;
    EXPECT_NE(path.find("|--title=Save as|"), std::string::npos) << path;
    EXPECT_NE(path.find("|--filename=/opt/games/a.sav|"), std::string::npos) << path;
    // Empty or null parts add no argument at all, so just the option that selects the file dialog
    // remains.
    ASSERT_TRUE(Dialogs_Backend().fileName(false, "", "", nullptr, nullptr, &path));
    EXPECT_EQ(path, "--file-selection|");
}

// A prompt that stays up until something ends it: it writes its process id, then waits.
std::string WaitingPrompt(const std::filesystem::path& folder) {
    // exec turns the shell into sleep under the same process id, so the id in the file names the
    // process that really waits. Without it, a signal to that id would end the shell and leave
    // sleep running.
    return "echo $$ > '" + (folder / "pid").string() + "'; exec /bin/sleep 300";
}

// The prompt's process, once it has started (0 when it never did).
pid_t PromptProcess(const std::filesystem::path& folder) {
    // Polls for about ten seconds (2000 times 5 ms). The file may exist before its number is
    // written; the read then fails and is tried again. Ids of 0 or less are refused because kill
    // would take them as process groups.
    for (int tries = 0; tries < 2000; ++tries) {
        pid_t pid = 0;
        if (std::ifstream(folder / "pid") >> pid && pid > 0) return pid;
        usleep(5000);
    }
    return 0;
}

// A signal handler may write to an object of this type. The handler does nothing else, so it is
// harmless wherever it interrupts the program.
volatile sig_atomic_t g_signalsSeen = 0;
void CountSignal(int) { g_signalsSeen = g_signalsSeen + 1; }

// SIGINT or SIGTERM sent to a runner that shows a dialog closes the dialog (its process is gone
// when the prompt returns, answered as a cancel) and then reaches the runner's own handler once.
TEST_F(ZenityTest, SignalsCloseTheDialogAndReachTheRunner) {
    Program(WaitingPrompt(folder));
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // Without this, the second round would read the process id left by the first.
        std::filesystem::remove(folder / "pid");
        // This saved holds the earlier signal action and hides the fixture's console pointer of
        // the same name.
        struct sigaction count {}, saved {};
        count.sa_handler = CountSignal;
        // Installed before the dialog opens, so that the signal meets this handler instead of the
        // default action, which would end the test program.
        sigaction(sig, &count, &saved);
        g_signalsSeen = 0;
        pid_t prompt = 0;
        bool endedByTest = false;
        // inputQuery blocks this thread until the prompt ends, so the signal has to come from
        // another one. The thread's results, prompt and endedByTest, are read after the join and
        // need no lock.
        std::thread sender([&] {
            prompt = PromptProcess(folder);
            if (prompt <= 0) return;
            kill(getpid(), sig);
            // A prompt still there long after the signal is ended here, so that the test ends.
            for (int tries = 0; tries < 2000 && kill(prompt, 0) == 0; ++tries) usleep(5000);
            // Signal 0 in the loop above just probes whether the process exists. If SIGKILL can
            // still be delivered here, the prompt survived the whole wait.
            endedByTest = kill(prompt, SIGKILL) == 0;
        });
        std::string answer;
        EXPECT_FALSE(Dialogs_Backend().inputQuery("Cap", "Prompt", "d", &answer));
        sender.join();
        // Restored after the join, when the sender can no longer raise the signal against the
        // default action.
        sigaction(sig, &saved, nullptr);
        ASSERT_GT(prompt, 0);
        EXPECT_FALSE(endedByTest) << "the prompt outlived the signal";
        // Exactly one: zero would mean that the dialog swallowed the signal, two that it was both
        // delivered and raised again.
        EXPECT_EQ(g_signalsSeen, 1);
    }
}

// A runner killed outright while it shows a dialog takes the dialog with it. The test is the
// orphaned prompt's reaper, so it sees how the prompt ended.
TEST_F(ZenityTest, ADialogNeverOutlivesItsRunner) {
    Program(WaitingPrompt(folder));
    // Orphaned descendants are now handed to this process instead of init, which is what allows
    // waitpid on the prompt, a grandchild, after the runner has died.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t runner = fork();
    if (runner == 0) {
        std::string answer;
        Dialogs_Backend().inputQuery("Cap", "Prompt", "d", &answer);
        // _exit leaves the forked copy without running the test program's exit handlers or the
        // remaining tests a second time.
        _exit(0);
    }
    ASSERT_GT(runner, 0);
    // Waits for the prompt to be up before the kill, otherwise there would be no dialog to outlive
    // the runner. SIGKILL cannot be caught, so the runner gets no chance to close the dialog
    // itself.
    const pid_t prompt = PromptProcess(folder);
    kill(runner, SIGKILL);
    int status = 0;
    // The runner is reaped first: until it is dead, the prompt is its child and not ours.
    ASSERT_EQ(waitpid(runner, &status, 0), runner);
    ASSERT_GT(prompt, 0);
    pid_t ended = 0;
    for (int tries = 0; tries < 2000 && ended == 0; ++tries) {
        // Gives 0 while the prompt still runs, its id once it has ended, and -1 on an error, which
        // also leaves the loop and then fails the comparison below.
        ended = waitpid(prompt, &status, WNOHANG);
        if (ended == 0) usleep(5000);
    }
    // Ends a surviving prompt, so that a failing test does not leave a process sleeping for the
    // rest of its 300 seconds.
    if (ended == 0) {
        kill(prompt, SIGKILL);
        waitpid(prompt, &status, 0);
    }
    // Switched off before the assertion, which may return from the test.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(ended, prompt) << "the prompt outlived its runner";
    // The prompt must have been killed. A normal exit would mean that it ended by itself, not
    // because its runner died.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace
