/*
 * Exercises the platform layer through the built-ins that scripts call and through the routines
 * beneath them: clipboard, environment, window handles, message boxes and the error form.
 * Built-ins are looked up in the function table and called directly, and the group is registered
 * on first use. The tests share state of the whole process, such as the game header, the main
 * window and the button box hook, so a test that changes one of these has to put it back. The
 * error form is driven by a scripted box in place of a real dialog, and its debugger break is
 * observed from a parent process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/runner_hooks.h"
#include "host/event_names.h"
#include "host/header_chunk.h"
#include "host/main_window.h"
#include "host/builtins_platform.h"
#include "platform/cpu.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "runtime/function_table.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "support/graphics_driver.h"

namespace {

double Real(const RValue& v) { return RValue_ToReal(&v); }

// An unknown name is recorded as a failure, and the check on the entry then skips the call and
// returns an empty result. Self and other are null, so only built-ins that need no instance can be
// called this way.
RValue Call(const char* name, int argc = 0, RValue* args = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result;
    if (const BuiltinFunctionEntry* entry = Function_EntryAt(id)) entry->function(result, nullptr, nullptr, argc, args);
    return result;
}

TEST(PlatformBuiltins, ClipboardRoundTripAndEmptyText) {
    // The last argument, 0, keeps a video driver that is already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    int32_t id;
    if (!Function_Find("clipboard_set_text", &id)) Platform_Register();

    RValue text;
    RValue_InitString(&text, "Grüße, 世界");
    Call("clipboard_set_text", 1, &text);
    EXPECT_EQ(Real(Call("clipboard_has_text")), 1.0);
    EXPECT_STREQ(Call("clipboard_get_text").AsCStringOrEmpty(), "Grüße, 世界");

    RValue number(12.5);  // taken as its text
    Call("clipboard_set_text", 1, &number);
    // A number becomes text with two decimals, so 12.5 is read back as 12.50.
    EXPECT_STREQ(Call("clipboard_get_text").AsCStringOrEmpty(), "12.50");

    RValue empty;
    RValue_InitString(&empty, "");
    Call("clipboard_set_text", 1, &empty);
    // Setting an empty text counts as having none, yet reading it still gives a string and not an
    // undefined value.
    EXPECT_EQ(Real(Call("clipboard_has_text")), 0.0);
    const RValue got = Call("clipboard_get_text");
    EXPECT_EQ(got.kind, KIND_STRING);
    EXPECT_STREQ(got.AsCStringOrEmpty(), "");

    // Without a window or device the handles are null pointers.
    const RValue handle = Call("window_handle");
    EXPECT_EQ(handle.kind, KIND_PTR);
    EXPECT_EQ(handle.ptr, nullptr);
    // This and the null handle hold only while no main window is open, which is why the window
    // test below destroys its window before it ends.
    EXPECT_FALSE(Window_HasFocus());
}

TEST(PlatformRoutines, EnvironmentAndMessageBoxService) {
    setenv("ZANTHER_TEST_EMPTY", "", 1);
    setenv("ZANTHER_TEST_VALUE", "caf\xC3\xA9", 1);
    unsetenv("ZANTHER_TEST_UNSET");
    // An unset variable gives null and an empty one gives an empty text, a difference that the
    // script built-in does not show. Results that are not null are copies to be released with
    // MemFree.
    EXPECT_EQ(GetEnvUTF8("ZANTHER_TEST_UNSET"), nullptr);
    char* empty = GetEnvUTF8("ZANTHER_TEST_EMPTY");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    MemFree(empty);
    char* value = GetEnvUTF8("ZANTHER_TEST_VALUE");
    EXPECT_STREQ(value, "caf\xC3\xA9");
    MemFree(value);

    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Platform_SetDisplayName("Test Game");
    Runner_InstallHooks();  // the message box is the runtime's message-box service
    testing::internal::CaptureStderr();
    Runtime_MessageBox("Unable to find game!!: x.win");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Test Game: Unable to find game!!: x.win\n");
}

TEST(PlatformBuiltins, HandlesAndFocusComeFromTheMainWindow) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    int32_t id;
    if (!Function_Find("window_handle", &id)) Platform_Register();
    std::string error;
    // Opening the window needs a graphics context, which not every machine can give. The test is
    // then skipped and not failed.
    if (!testsupport::OpenMainWindow(&error))
        GTEST_SKIP() << "the off-screen video driver gives no OpenGL 3.3 core context here: " << error;
    PlatformWindow* window = MainWindow_Get();
    ASSERT_NE(window, nullptr);
    const RValue handle = Call("window_handle");
    EXPECT_EQ(handle.kind, KIND_PTR);
    EXPECT_NE(handle.ptr, nullptr);
    EXPECT_EQ(handle.ptr, window->NativeHandle());
    const RValue device = Call("window_device");
    EXPECT_EQ(device.kind, KIND_PTR);
    EXPECT_EQ(device.ptr, static_cast<void*>(MainWindow_Device()));
    EXPECT_EQ(Window_HasFocus(), window->HasFocus());

    // Once the window is gone the built-ins must answer null again. They ask for the current
    // window at each call and keep no old handle.
    Window_Destroy();
    EXPECT_EQ(Call("window_handle").ptr, nullptr);
    EXPECT_EQ(Call("window_device").ptr, nullptr);
    EXPECT_FALSE(Window_HasFocus());
}

TEST(PlatformRoutines, MessageBoxCaptionIsTheGamesDisplayName) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const GameHeader saved = g_GameHeader;
    // An earlier test may have set a display name, and it would hide the header's names that the
    // rows check.
    Platform_SetDisplayName(nullptr);
    struct Case {
        const char* displayName;
        const char* name;
        const char* caption;
    };
    // The header's display name comes first, then its plain name, then the fixed "zanther". An
    // empty display name counts as missing, as the third row shows.
    const Case cases[] = {
        {"Lumarec Lake", "lumarec", "Lumarec Lake"},
        {nullptr, "lumarec", "lumarec"},
        {"", "lumarec", "lumarec"},
        {nullptr, nullptr, "zanther"},
    };
    for (const Case& c : cases) {
        g_GameHeader.displayName = c.displayName;
        g_GameHeader.name = c.name;
        testing::internal::CaptureStderr();
        MessageBoxUTF8("oops");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.caption) + ": oops\n");
    }
    g_GameHeader = saved;
}

// ---- The error form on the platform's button box ----------------------------------------------

struct ShownBox {
    std::string caption, text;
    std::vector<std::string> buttons;
};
// Holds the buttons to be pressed, in order, and collects every box that was shown, so a test can
// compare both sides afterwards.
struct ButtonScript {
    std::vector<int> presses;  // -1: closed without a button
    size_t next = 0;
    std::vector<ShownBox> shown;
};
// The hook is a plain function without a context argument, so the script reaches it through this
// pointer. It must be set before a form is shown.
ButtonScript* g_buttonScript = nullptr;

int ScriptedBox(const char* caption, const char* text, const DialogButton* buttons, int count) {
    ShownBox box{caption, text, {}};
    for (int i = 0; i < count; ++i) box.buttons.push_back(std::to_string(buttons[i].id) + " " + buttons[i].text);
    g_buttonScript->shown.push_back(box);
    ButtonScript& s = *g_buttonScript;
    // When the presses run out the answer is Abort, which ends the form. Otherwise a form that
    // keeps coming back would loop without end.
    return s.next < s.presses.size() ? s.presses[s.next++] : ERRORFORM_ABORT;
}

TEST(ErrorFormDialog, ButtonBoxOffersTheFormsButtonsUntilAbortOrIgnore) {
    Dialog_SetButtonBoxHook(ScriptedBox);
    // A known text goes into the clipboard first, so the later check cannot pass on something left
    // there by chance.
    ASSERT_TRUE(Clipboard_SetText("before"));

    // Fatal: no Ignore; a close without a button, Copy and Clear keep the form up.
    ButtonScript fatal;
    // Ignore is refused because the form is fatal, and the close, both Copies and Clear bring the
    // form up again. Only the sixth answer, Abort, ends it, hence six boxes. The second Copy finds
    // the text already cleared.
    fatal.presses = {ERRORFORM_IGNORE, -1, ERRORFORM_COPY, ERRORFORM_CLEAR, ERRORFORM_COPY, ERRORFORM_ABORT};
    g_buttonScript = &fatal;
    ErrorForm form;
    form.text = "fatal text";
    form.canIgnore = 0;
    EXPECT_EQ(ErrorForm_Show(form), 1);
    ASSERT_EQ(fatal.shown.size(), 6u);
    EXPECT_EQ(fatal.shown[0].caption, "Code Error");
    EXPECT_EQ(fatal.shown[0].text, "fatal text");
    EXPECT_EQ(fatal.shown[0].buttons, (std::vector<std::string>{"3 Abort", "1063 Copy", "1064 Clear"}));
    EXPECT_EQ(fatal.shown[4].text, " ");  // after Clear
    EXPECT_EQ(Clipboard_GetText(), "fatal text");  // the Copy after Clear changed nothing

    ButtonScript soft;
    soft.presses = {ERRORFORM_IGNORE};
    g_buttonScript = &soft;
    ErrorForm ignorable;
    ignorable.text = "soft";
    ignorable.canIgnore = 1;
    // The result is 0 when the error was ignored and 1 when the program should stop.
    EXPECT_EQ(ErrorForm_Show(ignorable), 0);
    ASSERT_EQ(soft.shown.size(), 1u);
    EXPECT_EQ(soft.shown[0].buttons, (std::vector<std::string>{"3 Abort", "4 Ignore", "1063 Copy", "1064 Clear"}));

    // Without a display the text goes to standard error: fatal aborts, ignorable carries on.
    Dialog_SetButtonBoxHook(nullptr);
    g_buttonScript = nullptr;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Both settings print the same line, so only the result tells them apart.
    for (uint8_t canIgnore : {0, 1}) {
        ErrorForm quiet;
        quiet.text = "no display";
        quiet.canIgnore = canIgnore;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ErrorForm_Show(quiet), canIgnore ? 0 : 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Code Error: no display\n");
    }
}

TEST(ErrorFormDialog, BreakOnErrorStopsInTheDebuggerBeforeTheForm) {
    ButtonScript script;
    g_buttonScript = &script;
    Dialog_SetButtonBoxHook(ScriptedBox);
    ErrorForm_SetBreakOnError(true);
    ErrorForm form;
    form.text = "t";

    // Without a debugger the break does nothing and the form still shows.
    EXPECT_EQ(ErrorForm_Show(form), 1);
    EXPECT_EQ(script.shown.size(), 1u);
    ErrorForm_SetBreakOnError(false);
    Dialog_SetButtonBoxHook(nullptr);
    g_buttonScript = nullptr;

    // Under a tracer the break is a trap the tracer sees before the form shows (the form's box
    // ends the child with 5); with break-on-error off the form shows without one.
    for (bool breakOnError : {true, false}) {
        SCOPED_TRACE(breakOnError ? "break on error" : "no break");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit in every case, so it never runs the rest of the test
        // program. Its codes tell how far it came: 3 tracing refused, 4 no tracer noticed, 5 the
        // box was reached, 6 the form returned without a box.
        if (child == 0) {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
            raise(SIGSTOP);  // let the parent see the trace start
            if (!Platform_DebuggerAttached()) _exit(4);
            Dialog_SetButtonBoxHook([](const char*, const char*, const DialogButton*, int) -> int { _exit(5); });
            ErrorForm_SetBreakOnError(breakOnError);
            ErrorForm shown;
            shown.text = "t";
            ErrorForm_Show(shown);
            _exit(6);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that has already ended at this point left with 3 or 4, before any form was
        // involved, so there is nothing to judge.
        if (WIFEXITED(status)) GTEST_SKIP() << "ptrace is not permitted here";
        ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP);
        // The last argument is the signal to deliver. Null means none, so the child runs on and
        // does not stop again.
        ptrace(PTRACE_CONT, child, nullptr, nullptr);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (breakOnError) {
            // The trap must arrive before the child ends. If the form came first, the child would
            // already have left with 5 and this wait would report an exit.
            EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) << "status " << status;
            ptrace(PTRACE_CONT, child, nullptr, nullptr);  // the trap is passed over, the form shows
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << "status " << status;
    }
}

}  // namespace
