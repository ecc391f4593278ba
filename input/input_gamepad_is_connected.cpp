// Whether a gamepad slot holds a connected gamepad: a slot within the library's gamepad array
// that holds a gamepad struct, for which the runner reports a connected device.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

INPUT_FUNCTION(input_gamepad_is_connected) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue& _index = arg(0);
    ZSC_LINE(4);
    if (pad::IsMissing(pad::GamepadInSlot(*this, statics(v_global).get(), _index))) {
        result = false;
        return;
    }
    ZSC_LINE(8);
    result = truth(call(f_gamepad_is_connected, _index));
}

INPUT_SCRIPT_FILE(__input_gamepad_connection)
