// The library's diagnostics: the trace line, the loud trace with its message box, the error that
// carries the version banner, a ready-made handler for uncaught errors, and a text search. None
// of them touches the global state, so they work before, during and after initialisation.
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

namespace {

// The text forms of the arguments from `first` on, joined without separators.
RValue Join(const ScriptFrame& f, int first = 0) {
    RValue joined = ZSC_STR("");
    for (int i = first; i < f.argc; ++i) joined = joined + text(f.arg(i));
    return joined;
}

}  // namespace

// function __input_trace() { show_debug_message("Rozoz: " + <arguments joined>); }
INPUT_FUNCTION(__input_trace) {
    ZSC_LINE(3);
    call(f_show_debug_message, ZSC_STR("Rozoz: ") + Join(*this));
}

// Writes the line with "LOUD " and shows the joined text in a message box.
INPUT_FUNCTION(__input_trace_loud) {
    ZSC_LINE(10);
    RValue string = Join(*this);
    ZSC_LINE(11);
    call(f_show_debug_message, ZSC_STR("Rozoz: LOUD ") + string);
    ZSC_LINE(12);
    call(f_show_message, string);
}

// Raises the joined text after the banner. It never returns: show_error raises once the game
// runs, and should it come back the error is thrown here.
INPUT_FUNCTION(__input_error) {
    ZSC_LINE(18);
    RValue message = ZSC_STR("Rozoz " INPUT_VERSION ":\n") + Join(*this) + ZSC_STR("\n ");
    ZSC_LINE(19);
    call(f_show_error, message, false);
    Throw(message);
}

// function __input_exception_handler(_error): a handler of the form exception_unhandled_handler
// takes; the library installs it nowhere.
INPUT_FUNCTION(__input_exception_handler) {
    const RValue& error = arg(0);
    ZSC_LINE(25);
    script(zsc_Script___input_trace, error);
    ZSC_LINE(26);
    call(f_show_message, on(error, v_longMessage).get());
    ZSC_LINE(27);
    if (truth(call(f_show_question, ZSC_STR("Would you like to copy this error to your clipboard?")))) {
        ZSC_LINE(29);
        call(f_clipboard_set_text, text(error));
    }
}

// True when the first argument contains the text of any later one (the first found ends the
// search); false with no later argument.
INPUT_FUNCTION(__input_string_contains) {
    for (int i = 1; i < argc; ++i) {
        ZSC_LINE(38);
        if (call(f_string_pos, text(arg(i)), arg(0)) > RValue(0)) {
            result = true;
            return;
        }
    }
    result = false;
}

INPUT_SCRIPT_FILE(__input_diagnostics)
