// Whether a gamepad slot holds a connected gamepad: a slot within the library's gamepad array
// that holds a gamepad struct, for which the runner reports a connected device.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

INPUT_FUNCTION(input_gamepad_is_connected) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue& _index = arg(0);
    const RValue _gamepads = on(statics(v_global), v__gamepads).get();
    ZSC_LINE(4);
    // Written so that a NaN slot is out of range too.
    if (!truth(call(f_is_numeric, _index)) ||
        !(real(_index) >= 0 && real(_index) < real(call(f_array_length, _gamepads)))) {
        result = false;
        return;
    }
    ZSC_LINE(6);
    if (!truth(call(f_is_struct, on(statics(v_global), v__gamepads, static_cast<int>(_index)).get()))) {
        result = false;
        return;
    }
    ZSC_LINE(8);
    result = truth(call(f_gamepad_is_connected, _index));
}

INPUT_SCRIPT_FILE(__input_gamepad_connection)
