// The game window as the library sees it: focused while the library's tick holds the focus and the
// runner registered no pause this frame.
#include "input/global_fields.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

namespace {
ZSC_DEFINE_FUNCTION(b_os_is_paused, "os_is_paused");
}  // namespace

// function input_window_has_focus()
INPUT_FUNCTION(input_window_has_focus) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    result = truth(on(statics(v_global).get(), v__window_focus)) && !truth(call(b_os_is_paused));
}

INPUT_SCRIPT_FILE(__input_window)
