// The gamepad input constants by name, and which of them are directional (the d-pad and the four
// stick axes, whose thresholds differ from the triggers').
#include "input/gamepad_inputs.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

INPUT_FUNCTION(input_gamepad_constant_get_name) {
    const RValue& value = arg(0);
    ZSC_LINE(3);
    for (const GamepadInput& c : kGamepadInputs) {
        if (value == RValue(c.value)) {
            result = str(c.name);
            return;
        }
    }
    result = ZSC_STR("unknown");
}

INPUT_FUNCTION(__input_axis_is_directional) {
    const RValue& value = arg(0);
    ZSC_LINE(14);
    result = truth(call(f_is_numeric, value)) && real(value) >= 32781 && real(value) <= 32788;
}

INPUT_SCRIPT_FILE(__input_gamepad_constants)
