// The library's trace lines, loud traces, errors and text search, called as the library's code
// calls them, in the running game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_harness.h"
#include "runtime/zsc.h"

namespace {

using inputtest::InputHarness;
using zsc::str;

// Each test gets a new fixture object and with it a newly started library, so traces and message
// boxes do not carry over from one test to the next.
class InputDiagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test calls scripts on a
        // library that did not start.
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        // Discards the start-up traces; the tests compare the whole list of lines and would
        // otherwise find those in front.
        h.TakeDebugLines();
    }
    InputHarness h;
};

// Arguments are joined without a separator: true gives "1", undefined its name and 2.5 two
// decimals, which makes "1undefined2.50". Without arguments the prefix alone is still written.
TEST_F(InputDiagnostics, TraceJoinsTheTextFormsOfItsArguments) {
    h.CallScript("__input_trace", {str("Gamepad "), RValue(3), str(" disconnected")});
    h.CallScript("__input_trace");
    h.CallScript("__input_trace", {RValue(true), zsc::undefined(), RValue(2.5)});
    EXPECT_EQ(h.TakeDebugLines(),
              (std::vector<std::string>{"Rozoz: Gamepad 3 disconnected", "Rozoz: ", "Rozoz: 1undefined2.50"}));
    EXPECT_TRUE(h.MessageBoxes().empty());
}

// The word LOUD belongs to the debug line only; the box shows the bare text, and an empty one
// still opens.
TEST_F(InputDiagnostics, LoudTraceAlsoShowsTheTextInABox) {
    h.CallScript("__input_trace_loud", {str("ab"), RValue(3)});
    h.CallScript("__input_trace_loud");
    EXPECT_EQ(h.TakeDebugLines(), (std::vector<std::string>{"Rozoz: LOUD ab3", "Rozoz: LOUD "}));
    EXPECT_EQ(h.MessageBoxes(), (std::vector<std::string>{"ab3", ""}));
}

TEST_F(InputDiagnostics, ErrorRaisesTheTextUnderTheBanner) {
    std::string error;
    h.CallScript("__input_error", {str("Invalid player index provided ("), RValue(7), str(")")}, &error);
    EXPECT_EQ(error, "Rozoz 6.0.1 Beta:\nInvalid player index provided (7)\n ");
    EXPECT_TRUE(h.Running());
    // The runner's show_error keeps the first 1023 characters of a longer message.
    const std::string longText(2000, 'x');
    // The banner with its line break takes 18 characters, so 1005 of the 2000 letters survive and
    // the line break and space that normally end the message are cut off.
    h.CallScript("__input_error", {str(longText.c_str())}, &error);
    EXPECT_EQ(error, ("Rozoz 6.0.1 Beta:\n" + longText).substr(0, 1023));
}

TEST_F(InputDiagnostics, StringContainsAnyLaterArgument) {
    struct Case {
        // The first argument is the text searched, the others are what to look for. With nothing
        // to look for the answer is false.
        std::vector<RValue> args;
        bool found;
    };
    const Case cases[] = {
        {{str("abc")}, false},
        {{str("abc"), str("x"), str("b")}, true},
        {{str("abc"), str("x"), str("y")}, false},
        {{str("AMD Custom GPU 04 (RADV VANGOGH)"), str("AMD Custom GPU 04")}, true},
        {{str("abc"), str("B")}, false},  // case counts
        {{str("pad 12"), RValue(12)}, true},  // a number is searched as its text
        {{str("pad 12"), RValue(3)}, false},
    };
    for (const Case& c : cases) {
        std::initializer_list<RValue> none{};
        (void)none;
        RValue result;
        // The arguments go in as a braced list, whose length is fixed when compiling, hence one
        // call per count. A case with more than three would have the rest ignored.
        switch (c.args.size()) {
            case 1: result = h.CallScript("__input_string_contains", {c.args[0]}); break;
            case 2: result = h.CallScript("__input_string_contains", {c.args[0], c.args[1]}); break;
            default: result = h.CallScript("__input_string_contains", {c.args[0], c.args[1], c.args[2]}); break;
        }
        // Kind is checked apart from the value, as a number 0 or 1 would convert to the same bool.
        EXPECT_EQ(result.Kind(), KIND_BOOL);
        EXPECT_EQ(static_cast<bool>(result), c.found) << zsc::text(c.args.back()).AsCStringOrEmpty();
    }
}

TEST_F(InputDiagnostics, ExceptionHandlerShowsTheErrorAndCopiesItOnlyWhenAsked) {
    h.CallBuiltin("clipboard_set_text", {str("kept")});
    const RValue error = h.CallBuiltin("json_parse", {str(R"({"message":"m","longMessage":"long m"})")});
    // Queued before the call, because the handler asks its question while it runs.
    h.QueueAnswer(0);  // no
    h.CallScript("__input_exception_handler", {error});
    EXPECT_EQ(h.MessageBoxes(),
              (std::vector<std::string>{"long m", "Would you like to copy this error to your clipboard?"}));
    // The text put there at the start survives, so answering no leaves the clipboard alone.
    EXPECT_EQ(zsc::text(h.CallBuiltin("clipboard_get_text")).AsCStringOrEmpty(), std::string("kept"));
    EXPECT_EQ(h.TakeDebugLines().size(), 1u);
}

}  // namespace
