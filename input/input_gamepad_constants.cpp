// The gamepad input constants by name, and which of them are directional (the d-pad and the four
// stick axes, whose thresholds differ from the triggers').
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

namespace {

struct ConstantName {
    double value;
    const char* name;
};
constexpr ConstantName kConstantNames[] = {
    {32769, "gp_face1"},     {32770, "gp_face2"},      {32771, "gp_face3"},      {32772, "gp_face4"},
    {32773, "gp_shoulderl"}, {32774, "gp_shoulderr"},  {32775, "gp_shoulderlb"}, {32776, "gp_shoulderrb"},
    {32777, "gp_select"},    {32778, "gp_start"},      {32779, "gp_stickl"},     {32780, "gp_stickr"},
    {32781, "gp_padu"},      {32782, "gp_padd"},       {32783, "gp_padl"},       {32784, "gp_padr"},
    {32785, "gp_axislh"},    {32786, "gp_axislv"},     {32787, "gp_axisrh"},     {32788, "gp_axisrv"},
    {32889, "gp_guide"},     {32890, "gp_misc1"},      {32891, "gp_touchpad"},   {32892, "gp_paddle1"},
    {32893, "gp_paddle2"},   {32894, "gp_paddle3"},    {32895, "gp_paddle4"},
};

}  // namespace

INPUT_FUNCTION(input_gamepad_constant_get_name) {
    const RValue& value = arg(0);
    ZSC_LINE(3);
    for (const ConstantName& c : kConstantNames) {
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

// The script file's top level: binds the functions' names.
ZSC_GLOBAL_SCRIPT(__input_gamepad_constants) {
    BindFileFunctions(*this);
}
