/*
 * Exercises the runtime's error path from a report through to the log line, the dialog, the thrown
 * exception and the exit code. The fixture swaps the global services for stubs that write into one
 * shared log, so a test sets the globals, triggers an error and then reads back the log, the
 * captured console and the last error text. Without the variable tables an error is displayed at
 * once; the derived fixture creates them, and reports then throw. Because this state is global,
 * SetUp must save it before changing it and TearDown must put it back, or later tests see
 * leftovers.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "support/bytecode_program.h"

namespace {

// Stands in for the release console. One Output call becomes one entry in lines, even when the
// text contains line feeds, so the size of lines counts log calls.
struct LineCapture : tagIConsole {
    bool Init() override { return true; }
    void Output(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        // The first pass only measures: with a null buffer of size 0, vsnprintf returns the length
        // it would need, not counting the terminator.
        int n = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        std::string line(static_cast<size_t>(n), '\0');
        // The measuring pass used up the argument list, so it has to be started again before the
        // real formatting pass.
        va_start(args, format);
        // The size passed includes the terminator, which lands on the string's own closing null.
        // Passing size() alone would cut off the last character.
        std::vsnprintf(line.data(), line.size() + 1, format, args);
        va_end(args);
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

// What the stub services saw.
struct ServiceLog {
    int dialogs = 0;
    std::string dialogText;
    bool dialogIgnorable = false;
    int dialogAnswer = 0;
    int clears = 0;
    std::string debuggerText;
};
// Global because the services are plain function pointers and the stubs have no object to write
// to. SetUp resets it, so counts start at zero in each test.
ServiceLog g_log;

// Returns the answer the test prepared: 0 acts as Ignore and 1 as Abort. The arguments are copied
// out because the text need not outlive the call.
int StubDialog(const char* text, bool ignorable) {
    ++g_log.dialogs;
    g_log.dialogText = text;
    g_log.dialogIgnorable = ignorable;
    return g_log.dialogAnswer;
}
void StubClearInput() { ++g_log.clears; }
void StubDebuggerError(const char* text) { g_log.debuggerText = text; }

// Thrown in place of ending the process, which would take the test runner down with it. Tests
// catch it to read the exit code.
struct ExitCalled {
    int code;
};
void ThrowingExit(int code) { throw ExitCalled{code}; }

// Saves every piece of state the error path touches, installs stub services and a captured
// release console, and puts everything back afterwards.
class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = ServiceLog();
        Runtime_TakeQuitRequest();  // none left over from another test
        // This is a copy, taken before the stubs go in. The reference below writes straight into
        // the live services.
        savedServices = Runtime_Services();
        RuntimeServices& s = Runtime_Services();
        s.errorDialog = StubDialog;
        s.clearInput = StubClearInput;
        s.debuggerShowError = StubDebuggerError;

        // The names the world's tables would write.
        g_ObjectNames.Set(7, "obj_player");
        g_RoomNames.Set(2, "rm_lake");
        g_TimelineNames.Set(4, "tl_intro");

        savedConsole = g_ReleaseConsole;
        // The global now points at a member of this fixture, so TearDown must restore it before
        // the fixture is destroyed.
        g_ReleaseConsole = &console;
        savedText = g_LastErrorText;
        // Tests replace the last error text, so the fixture holds its own reference to keep the
        // old string alive until TearDown.
        if (savedText) savedText->AddRef();
        // The values are matched to the fields of saved by position alone. A new global must go
        // into the same place in both lists, and TearDown needs a matching line.
        saved = {g_EventType,      g_EventNumber,  g_EventObject,     g_EventAction,   g_CurrentRoomIndex,
                 g_PendingRoom,    g_ErrorsCaptured, g_ErrorPending,  g_ErrorOccurred, g_ErrorAbort,
                 g_ErrorDisplayOn, g_AbortOnAllErrors, g_Headless,    g_ExitCode,      g_FailedShaderName,
                 g_FailedShaderFragment, g_StackTraceTop};
        savedHandler = *Exception_UnhandledHandler();

        // These defaults give the header most tests expect: type 8 and number 0 read as "Draw
        // Event", object 7 as "obj_player", and the zero-based action 0 as "action number 1".
        g_EventType = 8;  // draw
        g_EventNumber = 0;
        g_EventObject = 7;
        g_EventAction = 0;
        g_CurrentRoomIndex = 2;
        g_PendingRoom = ROOM_CODE_NONE;
        g_ErrorsCaptured = g_ErrorPending = g_ErrorOccurred = g_ErrorAbort = false;
        g_ErrorDisplayOn = true;
        g_AbortOnAllErrors = false;
        // Headless keeps Error_Display away from the dialog; tests that want the dialog turn this
        // off themselves.
        g_Headless = true;
        g_FailedShaderName = nullptr;
        // Starts from an empty frame chain, so stack traces hold just the frames a test declares.
        g_StackTraceTop = nullptr;
        Runtime_Services().exitAfterUnhandled = ThrowingExit;
    }
    void TearDown() override {
        Runtime_Services().exitAfterUnhandled = nullptr;
        *Exception_UnhandledHandler() = savedHandler;
        Runtime_Services() = savedServices;
        // The name tables are emptied rather than restored, so entries set before this test do not
        // survive it.
        g_ObjectNames.Clear();
        g_RoomNames.Clear();
        g_TimelineNames.Clear();
        g_ReleaseConsole = savedConsole;
        // The old string is handed back first and the fixture's reference dropped afterwards, so
        // the string is still alive during the call.
        Error_SetLastText(savedText);
        if (savedText) savedText->Release();
        g_EventType = saved.eventType;
        g_EventNumber = saved.eventNumber;
        g_EventObject = saved.eventObject;
        g_EventAction = saved.eventAction;
        g_CurrentRoomIndex = saved.room;
        g_PendingRoom = saved.pendingRoom;
        g_ErrorsCaptured = saved.captured;
        g_ErrorPending = saved.pending;
        g_ErrorOccurred = saved.occurred;
        g_ErrorAbort = saved.abort;
        g_ErrorDisplayOn = saved.displayOn;
        g_AbortOnAllErrors = saved.abortAll;
        g_Headless = saved.headless;
        g_ExitCode = saved.exitCode;
        g_FailedShaderName = saved.shaderName;
        g_FailedShaderFragment = saved.shaderFragment;
        g_StackTraceTop = saved.stackTop;
    }

    // The runtime-error form of the last displayed text.
    static std::string Last() { return Error_LastText(); }

    LineCapture console;
    RuntimeServices savedServices;
    tagIConsole* savedConsole = nullptr;
    SharedString* savedText = nullptr;
    RValue savedHandler;
    // The field order must match the initializer list in SetUp.
    struct {
        int32_t eventType, eventNumber, eventObject, eventAction, room, pendingRoom;
        bool captured, pending, occurred, abort, displayOn, abortAll, headless;
        int32_t exitCode;
        const char* shaderName;
        bool shaderFragment;
        StackTraceFrame* stackTop;
    } saved{};
};

// Error_Report with no throw always displays, so the header forms can be read back from the
// last error text whether or not the variable tables exist.
TEST_F(ErrorTest, HeaderFormsNameWhereTheErrorHappened) {
    // What number and object mean depends on the type. For a timeline they are the time step and
    // the timeline index, so 30 and 4 give "at time step30" and "tl_intro". Room creation code
    // ignores both and takes the name from g_CurrentRoomIndex, here 2 for "rm_lake". The shader
    // forms use the failed shader's name and the fragment flag instead.
    const struct {
        int32_t type, number, object;
        const char* shader;
        bool fragment;
        const char* expected;
    } cases[] = {
        {8, 0, 7, nullptr, false,
         "ERROR in\naction number 1\nof Draw Event\nfor object obj_player:\n\n\nboom\n"},
        {8, 0, 99, nullptr, false,
         "ERROR in\naction number 1\nof Draw Event\nfor object <undefined>:\n\n\nboom\n"},
        {EVENT_TYPE_ROOM_CREATION, 0, 0, nullptr, false,
         "FATAL ERROR in Room Creation Code for room rm_lake\n\n\nboom\n\n"},
        {EVENT_TYPE_TIMELINE, 30, 4, nullptr, false,
         "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nboom\n"},
        {EVENT_TYPE_SHADER, 0, 0, "sh_water", true,
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_water\n\n\nboom\n\n"},
        {EVENT_TYPE_SHADER, 0, 0, "sh_water", false,
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_water\n\n\nboom\n\n"},
        // Outside any event (type -1 with no failed shader) it is not a shader error.
        {-1, -1, -1, nullptr, false,
         "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nboom\n"},
    };
    for (const auto& c : cases) {
        g_EventType = c.type;
        g_EventNumber = c.number;
        g_EventObject = c.object;
        g_FailedShaderName = c.shader;
        g_FailedShaderFragment = c.fragment;
        // These reports must not abort the game: after an abort later errors are dropped, and
        // Last() would still return the text of the case before.
        Error_Report("boom", false, true);
        EXPECT_EQ(Last(), c.expected) << c.type;
    }
}

TEST_F(ErrorTest, NamesFallBackWithoutEntries) {
    // Goes back to default services, which shows that the name lookups depend on the name tables
    // and not on anything installed there.
    Runtime_Services() = RuntimeServices();
    g_ObjectNames.Set(7, nullptr);  // the object lost its name
    // Covers an index with no entry (1), one known only as a room (2) or only as a timeline (4),
    // an entry whose name is null (7), a negative index and one far past the end. Each must give
    // the placeholder instead of reading out of range.
    for (int32_t index : {1, 2, 4, 7, -1, 1 << 30}) {
        EXPECT_STREQ(Runtime_ObjectName(index), "<undefined>") << index;
        EXPECT_STREQ(Runtime_TimelineName(index), index == 4 ? "tl_intro" : "<undefined>") << index;
    }
    EXPECT_STREQ(Runtime_RoomName(1), "<undefined>");
    Error_Report(nullptr, false, true);  // a missing text counts as ""
    // Three line feeds end the header and one follows the empty message, hence four in a row.
    EXPECT_EQ(Last(), "ERROR in\naction number 1\nof Draw Event\nfor object <undefined>:\n\n\n\n");
}

TEST_F(ErrorTest, CapturedErrorsOnlySetThePendingFlag) {
    // While errors are captured, a report returns to its caller without throwing, logging or
    // displaying; the caller is expected to look at g_ErrorPending.
    g_ErrorsCaptured = true;
    Runtime_ReportError("not shown %d", 1);
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_NONE);
}

TEST_F(ErrorTest, DisplayLogsKeepsTheTextAndClearsInput) {
    Error_Display("first\nsecond", false);
    ASSERT_EQ(console.lines.size(), 1u);
    // The log line gets a prefix and a closing line feed, while the kept text stays exactly as
    // passed in.
    EXPECT_EQ(console.lines[0], "ERROR!!! :: first\nsecond\n");
    EXPECT_EQ(Last(), "first\nsecond");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(g_log.clears, 1);
    EXPECT_EQ(g_log.dialogs, 0);  // headless
    EXPECT_FALSE(g_ErrorAbort);

    // Captured: displayed and kept, but not logged.
    g_ErrorsCaptured = true;
    Error_Display("quiet", false);
    // Still 1 from the first display, so the second one added no line.
    EXPECT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(Last(), "quiet");
}

TEST_F(ErrorTest, AbortEndsTheGameAndSilencesLaterErrors) {
    // With headless left on, the dialog would be skipped and the prepared answer would never be
    // read.
    g_Headless = false;
    g_log.dialogAnswer = 1;  // the user presses Abort
    Error_Display("broken\tstep", false);
    EXPECT_EQ(g_log.dialogs, 1);
    EXPECT_TRUE(g_log.dialogIgnorable);
    // The dialog receives a laid-out copy with a rule on top and the tab widened to spaces. Last()
    // further down still holds the original tab.
    EXPECT_EQ(g_log.dialogText, "\r\n___________________________________________\r\nbroken       step");
    EXPECT_TRUE(g_ErrorAbort);
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_ERROR_END);
    EXPECT_TRUE(Runtime_TakeQuitRequest());  // the frame loop is asked to stop, once
    // Taking the request also clears it, so the second call finds nothing.
    EXPECT_FALSE(Runtime_TakeQuitRequest());

    // Once g_ErrorAbort is set, a later error opens no dialog, writes no log line and does not
    // replace the kept text.
    Error_Display("again", false);
    EXPECT_EQ(g_log.dialogs, 1);
    EXPECT_EQ(Last(), "broken\tstep");
    EXPECT_EQ(console.lines.size(), 1u);
}

TEST_F(ErrorTest, DialogAnswerAndSwitchesDecideTheAbort) {
    // An error is fatal when either abortAll or abortArgument is set. A fatal error aborts
    // whatever the answer and offers no Ignore; otherwise the abort depends on the answer, and
    // without a dialog there is none. In the -noerrors row the answer is 1 but nobody asks for it,
    // so the game goes on.
    const struct {
        bool headless, displayOn, abortAll, abortArgument;
        int answer;
        int dialogs;
        bool ignorable, aborted;
    } cases[] = {
        {false, true, false, false, 0, 1, true, false},   // Ignore
        {false, true, false, true, 0, 1, false, true},    // fatal: not ignorable, answer unused
        {false, true, true, false, 0, 1, false, true},    // the options make every error fatal
        {false, false, false, false, 1, 0, false, false}, // -noerrors: no dialog
        {true, true, false, true, 0, 0, false, true},     // headless: no dialog, still aborts
    };
    for (const auto& c : cases) {
        g_log = ServiceLog();
        // An abort left over from the previous row would silence this one, so the flag and the
        // pending room are reset for each row.
        g_ErrorAbort = false;
        g_PendingRoom = ROOM_CODE_NONE;
        g_Headless = c.headless;
        g_ErrorDisplayOn = c.displayOn;
        g_AbortOnAllErrors = c.abortAll;
        g_log.dialogAnswer = c.answer;
        Error_Display("x", c.abortArgument);
        EXPECT_EQ(g_log.dialogs, c.dialogs);
        // Without a dialog the stub never ran, and dialogIgnorable would merely show its default.
        if (c.dialogs) {
            EXPECT_EQ(g_log.dialogIgnorable, c.ignorable);
        }
        EXPECT_EQ(g_ErrorAbort, c.aborted);
        EXPECT_EQ(g_PendingRoom, c.aborted ? ROOM_CODE_ERROR_END : ROOM_CODE_NONE);
    }
}

TEST_F(ErrorTest, ConnectedDebuggerTakesTheErrorInsteadOfTheDialog) {
    VM_SetDebuggerConnected(true);  // as the debugger sets it on connecting
    g_log.dialogAnswer = 1;
    // The result is false although the prepared answer is 1, which shows that the dialog was not
    // consulted.
    EXPECT_FALSE(Error_ShowDialog("in the debugger", true));
    // The fixture does not save the connection state, so the test has to undo it itself.
    VM_SetDebuggerConnected(false);
    EXPECT_EQ(g_log.dialogs, 0);
    EXPECT_EQ(g_log.debuggerText, "in the debugger");
    // The fixture is headless here and the dialog still opens: the headless check belongs to
    // Error_Display, not to this function.
    EXPECT_TRUE(Error_ShowDialog("in the dialog", true));  // disconnected: the dialog again
    EXPECT_EQ(g_log.dialogs, 1);
}

TEST_F(ErrorTest, DialogLayout) {
    const std::string rule = "\r\n___________________________________________\r\n";
    // A line feed becomes a carriage return and line feed, and a carriage return beside it in
    // either order is absorbed into the same break. Tabs become the same run of spaces whatever
    // their column, so they are not aligned to tab stops.
    const struct {
        const char* text;
        const char* body;
    } cases[] = {
        {"a\tb\n\nc", "a       b\r\nc"},   // the second line feed of a pair is skipped
        {"a\r\nb\n\rc", "a\r\nb\r\nc"},
        {"a\n\n\nb", "a\r\n\r\nb"},         // three line feeds: a pair, then one more
        {"", ""},
        {"end\n", "end\r\n"},
    };
    for (const auto& c : cases) {
        // The returned buffer belongs to the caller and must go back through MM_Free.
        char* laidOut = Error_FormatForDialog(c.text);
        EXPECT_EQ(laidOut, rule + c.body) << c.text;
        MM_Free(laidOut);
    }
    // Bounded by twice the text's length plus 256: a long run of tabs is cut, not overrun.
    std::string tabs(100, '\t');
    char* laidOut = Error_FormatForDialog(tabs.c_str());
    // The limit for 100 tabs is 2 * 100 + 256 = 456 bytes including the terminator, which leaves
    // 455 characters.
    EXPECT_EQ(std::strlen(laidOut), 100u * 2 + 255);
    MM_Free(laidOut);
}

// Reports without throwing, so the bytecode that called it continues to its end and the test can
// read the displayed text.
void F_ErrorTestReport(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) { Error_Report("bad", false, true); }

// Bytecode entries that report an error: one with a line table over its source text, one
// without.
TEST_F(ErrorTest, RunningBytecodeAddsItsPosition) {
    // Starts from an empty function table, so the call by name below can only reach the function
    // added here. The table is emptied again at the end.
    Function_Clear();
    Function_Add("error_test_report", F_ErrorTestReport, 0);
    {
        testsupport::BytecodeProgram program;
        std::string text;
        for (int i = 1; i < 12; ++i) text += "y = " + std::to_string(i) + "\n";
        const uint32_t position = static_cast<uint32_t>(text.size());
        text += "x = y\nz = x\n";
        gamedata::BytecodeAssembler step;
        step.SourcePosition(0);
        step.PushE(1);
        step.Popz(gamedata::T_E);
        step.SourcePosition(position);
        step.Call("error_test_report", 0);
        step.Popz(gamedata::T_V);
        // The trailing _2 supplies the action number in the first expected header. The second name
        // has no such number, so its header falls back to g_EventAction, which is 0 and shown as
        // 1. Event and object come from the globals in both runs.
        program.Add("zsc_Object_obj_x_Step_2", step);
        program.Add("zsc_Script_move", step);
        program.Install();
        std::vector<uint32_t> words;
        // The line table is flattened to pairs of words: code offset, then source position.
        for (const auto& [offset, at] : step.LineTable()) words.insert(words.end(), {offset, at});
        VMBuffer lines;
        lines.code = reinterpret_cast<const uint8_t*>(words.data());
        // The size is in bytes, four for each word.
        lines.size = static_cast<int32_t>(words.size() * 4);
        CCode* withTable = program.Code(0);
        // The code entry only borrows lines, words and text, which are locals of this block.
        withTable->debugEntry = &lines;
        withTable->text = text.c_str();

        // The line is the code's; the name is the innermost stack frame's, the built-in's that
        // reported; the action number comes from the code's name.
        VM_ExecuteCode(withTable, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(Last(),
                  "ERROR in\naction number 2\nof Draw Event\nfor object obj_player:\n\n\nbad\n"
                  " at error_test_report (line 12) - x = y\n");
        // Without a line table the message ends with just the name of the running code, with no
        // line number, source text or built-in name.
        VM_ExecuteCode(program.Code(1), nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(Last(),
                  "ERROR in\naction number 1\nof Draw Event\nfor object obj_player:\n\n\nbad\nat zsc_Script_move\n");
        // The borrowed buffer is detached and the line cache cleared before the locals go out of
        // scope, so no later lookup can read freed memory.
        withTable->debugEntry = nullptr;
        lines.code = nullptr;
        VM_ClearLineCache();
    }
    // After the run no bytecode stands anywhere.
    Error_Report("bad", false, true);
    EXPECT_EQ(Last(), "ERROR in\naction number 1\nof Draw Event\nfor object obj_player:\n\n\nbad\n");
    Function_Clear();
}

// ---- With and without the variable-name table --------------------------------------------

TEST_F(ErrorTest, BeforeTheVariableTablesExistErrorsAreDisplayedAndEndTheGame) {
    // The path tested here exists only while there are no variable tables. They are global, so the
    // test steps aside if something else created them.
    if (Variable_TablesExist()) GTEST_SKIP() << "another test left the variable tables in place";
    const std::string message(3000, 'x');
    Runtime_ReportError("%s", message.c_str());  // returns: nothing to throw yet
    EXPECT_TRUE(g_ErrorOccurred);
    // Only the message is cut, to 1023 bytes; the header and the closing line feed are added
    // around the cut text and remain whole.
    EXPECT_EQ(Last(), "ERROR in\naction number 1\nof Draw Event\nfor object obj_player:\n\n\n" + message.substr(0, 1023) +
                          "\n");
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "ERROR!!! :: " + Last() + "\n");
    EXPECT_TRUE(g_ErrorAbort);  // reported errors are fatal
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_ERROR_END);
}

// Exceptions need the variable-name table (members are named by variable id).
class ErrorWithTablesTest : public ErrorTest {
protected:
    void SetUp() override {
        ErrorTest::SetUp();
        // Remembers who owns the tables. Tables that were already there are left alone in
        // TearDown, and tables made here are freed so that tests needing their absence can still
        // run.
        tablesExisted = Variable_TablesExist();
        if (!tablesExisted) Variable_InitTables(0, 0);
    }
    void TearDown() override {
        if (!tablesExisted) Variable_FreeTables();
        ErrorTest::TearDown();
    }
    bool tablesExisted = false;

    // A member that is absent or not a string yields "<missing>", so a failed expectation prints
    // something readable. The exception must hold an object, because AsObject() is not checked.
    static std::string Member(const RValue& exception, const char* name) {
        RValue* cell = exception.AsObject()->FindMemberByName(name);
        return cell && cell->Kind() == KIND_STRING ? cell->AsCStringOrEmpty() : std::string("<missing>");
    }
};

TEST_F(ErrorWithTablesTest, ReportThrowsTheExceptionStruct) {
    // Each frame links itself on top of the chain when constructed, so inner is the newest. The -1
    // marks a frame with no known line.
    StackTraceFrame outer("zsc_Script_outer", 4);
    StackTraceFrame middle("zsc_Script_middle", -1);
    StackTraceFrame inner("zsc_Script_inner", 9);
    try {
        Runtime_ReportError("%s :: wrong", "ds_list_add");
        // Reached only if the report returned, which must not happen while the tables exist.
        FAIL() << "no exception";
    } catch (const VXZSCException& e) {
        EXPECT_STREQ(e.Message(), "ds_list_add :: wrong");
        EXPECT_STREQ(e.what(), "ds_list_add :: wrong");
        VXObjectBase* object = e.value.AsObject();
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->className, "VXZSCException");
        ASSERT_NE(object->prototype, nullptr);
        EXPECT_STREQ(object->prototype->className, "[[VXZSCException]]");
        // The prototype chain ends here; there is no further object behind the exception's
        // prototype.
        EXPECT_EQ(object->prototype->prototype, nullptr);
        // toString comes from the prototype and prints the members.
        RValue text;
        ASSERT_EQ(JS_ToString(&text, &e.value), JS_DONE);
        ASSERT_EQ(text.Kind(), KIND_STRING);
        // rfind with position 0 can match at the very start only, so this checks the prefix.
        EXPECT_EQ(std::string(text.AsCString()).rfind("{ ", 0), 0u) << text.AsCString();
        EXPECT_NE(std::string(text.AsCString()).find("ds_list_add :: wrong"), std::string::npos);

        EXPECT_EQ(Member(e.value, "longMessage"),
                  "ERROR in\naction number 1\nof Draw Event\nfor object obj_player:\n\n\nds_list_add :: wrong\n");
        EXPECT_EQ(Member(e.value, "script"), "zsc_Script_inner");
        RValue* line = object->FindMemberByName("line");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->Kind(), KIND_REAL);
        EXPECT_EQ(line->real, 0.0);

        RValue* stack = object->FindMemberByName("stacktrace");
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(stack->Kind(), KIND_ARRAY);
        // Innermost frame first. The line is added in parentheses when known, and left out for the
        // -1 of the middle frame.
        ASSERT_EQ(stack->arr->Length(), 3);
        EXPECT_STREQ(stack->arr->At(0)->AsCString(), "zsc_Script_inner (line 9)");
        EXPECT_STREQ(stack->arr->At(1)->AsCString(), "zsc_Script_middle");
        EXPECT_STREQ(stack->arr->At(2)->AsCString(), "zsc_Script_outer (line 4)");
    }
    EXPECT_FALSE(g_ErrorOccurred);  // thrown, not displayed
}

TEST_F(ErrorWithTablesTest, LongMessagesAreCutAt1023Bytes) {
    std::string longText(3000, 'x');
    try {
        Runtime_ReportError("%s", longText.c_str());
        FAIL() << "no exception";
    } catch (const VXZSCException& e) {
        EXPECT_EQ(std::string(e.Message()), std::string(1023, 'x'));
    }
}

TEST_F(ErrorWithTablesTest, WithoutAScriptFrameTheScriptIsUnknown) {
    try {
        Runtime_ReportError("plain");
        FAIL() << "no exception";
    } catch (const VXZSCException& e) {
        EXPECT_EQ(Member(e.value, "script"), "unknown");
        RValue* stack = e.value.AsObject()->FindMemberByName("stacktrace");
        ASSERT_EQ(stack->Kind(), KIND_ARRAY);
        // With no frames the member is still there as an empty array, so scripts can read its
        // length without checking first.
        EXPECT_EQ(stack->arr->Length(), 0);
    }
}

TEST_F(ErrorWithTablesTest, UncaughtExceptionIsFramedAndEndsWithCodeOne) {
    StackTraceFrame frame("zsc_Script_fall", 3);
    RValue exception;
    try {
        Runtime_ReportError("fell over");
    } catch (const VXZSCException& e) {
        // The value is copied out because the caught exception object ends with this block.
        exception = e.value;
    }
    ASSERT_NE(exception.AsObject(), nullptr);
    const std::string rule(92, '#');
    try {
        Exception_HandleUnhandled(exception);
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    EXPECT_EQ(g_ExitCode, 1);
    // The long message stands between two rules of 92 characters, followed by the stack trace with
    // one frame to a line.
    EXPECT_EQ(Last(), rule + "\nERROR in\naction number 1\nof Draw Event\nfor object obj_player:\n\n\nfell over\n" + rule +
                          "\nzsc_Script_fall (line 3)\n");
    EXPECT_TRUE(g_ErrorAbort);
    EXPECT_EQ(g_PendingRoom, ROOM_CODE_ERROR_END);
}

TEST_F(ErrorWithTablesTest, ThrownNumberIsShownAsTextAndEndsWithCodeOne) {
    try {
        Exception_HandleUnhandled(RValue(42.0));
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    // A thrown value that is no exception struct is shown as its plain text, so 42.0 gives "42"
    // with no header, rules or trace.
    EXPECT_EQ(Last(), "42\n");
    EXPECT_EQ(g_ExitCode, 1);
}

// Globals, because a ScriptFunction is a plain function pointer and the handlers have no other
// place to leave what they saw.
int32_t g_handlerCalls;
RValue g_handlerArgument;
void HandlerReturningThree(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** args) {
    ++g_handlerCalls;
    if (argc > 0) g_handlerArgument = *args[0];
    result = 3.0;
}
// Leaves the result untouched, which must lead to exit code 0.
void HandlerReturningNothing(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) { ++g_handlerCalls; }
// The variable tables exist in the test that uses this, so the report throws out of the handler.
void HandlerThatFails(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {
    ++g_handlerCalls;
    Runtime_ReportError("handler broke");
}

TEST_F(ErrorWithTablesTest, UnhandledHandlerDecidesTheExitCode) {
    const struct {
        ScriptFunction handler;
        int code;
    } cases[] = {{HandlerReturningThree, 3}, {HandlerReturningNothing, 0}};
    for (const auto& c : cases) {
        g_handlerCalls = 0;
        // The previous round leaves this flag true. Clearing it makes the check below prove that
        // this round set it again.
        g_ErrorsCaptured = false;
        // Writes the method straight into the global handler slot; the base TearDown puts the
        // earlier handler back.
        Method_CreateFromFunction(Exception_UnhandledHandler(), c.handler, nullptr);
        try {
            Exception_HandleUnhandled(RValue(5.0));
        } catch (const ExitCalled& exit) {
            EXPECT_EQ(exit.code, c.code);
        }
        EXPECT_EQ(g_handlerCalls, 1);
        EXPECT_EQ(g_ExitCode, c.code);
        EXPECT_TRUE(g_ErrorsCaptured);
        EXPECT_FALSE(g_ErrorOccurred);  // nothing displayed
    }
    EXPECT_EQ(g_handlerArgument.Kind(), KIND_REAL);
    // The value comes from the first round, since the second handler stores nothing.
    EXPECT_EQ(g_handlerArgument.real, 5.0);
    RValue_SetUndefined(&g_handlerArgument);
}

TEST_F(ErrorWithTablesTest, HandlerThatFailsShowsItsOwnError) {
    g_handlerCalls = 0;
    Method_CreateFromFunction(Exception_UnhandledHandler(), HandlerThatFails, nullptr);
    try {
        Exception_HandleUnhandled(RValue(5.0));
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    // A handler that fails is not called again for its own error; that error is displayed and the
    // exit code is 1, as with no handler.
    EXPECT_EQ(g_handlerCalls, 1);
    EXPECT_NE(Last().find("handler broke"), std::string::npos);
}

}  // namespace
