// The light colour a player's gamepads show, and the player-indicator pattern a gamepad shows.
// The colour is kept per player and handed to every gamepad the player uses; where no device
// layer can change a light the colour is only kept and reported.
#include "input/input_class.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;

namespace {

ZSC_DEFINE_FUNCTION(c_is_numeric, "is_numeric");
ZSC_DEFINE_FUNCTION(c_is_struct, "is_struct");
ZSC_DEFINE_FUNCTION(c_array_length, "array_length");
ZSC_DEFINE_FUNCTION(c_array_get, "array_get");
ZSC_DEFINE_VARIABLE(c_global, "_global");
ZSC_DEFINE_VARIABLE(c_led_pattern_unknown, "_led_pattern_unknown");

}  // namespace

// function input_color_get(player_index = 0): the player's colour, undefined for the device's own.
INPUT_FUNCTION(input_color_get) {
    ZSC_STATIC(c_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    result = on(input::CheckedPlayerAt(*this, statics(c_global).get(), 0), input::v__color).get();
}

// function input_color_set(color, player_index = 0): a colour from 0 to 0xFFFFFF.
INPUT_FUNCTION(input_color_set) {
    const RValue& color = arg(0);
    ZSC_STATIC(c_global, script(zsc_Script___input_global));
    ZSC_LINE(4);
    const RValue player = input::CheckedPlayerAt(*this, statics(c_global).get(), 1);
    if (!truth(call(c_is_numeric, color)) || color < RValue(0) || color > RValue(16777215)) {
        ZSC_LINE(6);
        script(zsc_Script___input_error, ZSC_STR("Invalid color value "), color);
        return;
    }
    callMember(player, input::v__color_set, color);
}

// function input_color_reset(player_index = 0): the player's gamepads back to their own colour.
INPUT_FUNCTION(input_color_reset) {
    ZSC_STATIC(c_global, script(zsc_Script___input_global));
    ZSC_LINE(3);
    callMember(input::CheckedPlayerAt(*this, statics(c_global).get(), 0), input::v__color_set, undefined());
}

// function input_led_pattern_get(gamepad_index): the gamepad's own pattern struct, or one shared
// struct {value 0, pattern [], layout "unknown"} for every gamepad without one.
INPUT_FUNCTION(input_led_pattern_get) {
    const RValue& slot = arg(0);
    ZSC_STATIC(c_global, script(zsc_Script___input_global));
    ZSC_STATIC(c_led_pattern_unknown, NewStruct({{input::pad::m_value, RValue(0)},
                                                 {input::pad::m_pattern, NewArray()},
                                                 {input::pad::m_layout, ZSC_STR("unknown")}}));
    result = statics(c_led_pattern_unknown).get();
    ZSC_LINE(6);
    const RValue gamepads = on(statics(c_global).get(), input::v__gamepads).get();
    if (input::pad::IsMissing(slot) || slot < RValue(0) || !(slot < call(c_array_length, gamepads))) return;
    const RValue gamepad = call(c_array_get, gamepads, slot);
    if (!truth(call(c_is_struct, gamepad))) return;
    ZSC_LINE(11);
    const RValue pattern = on(gamepad, input::pad::m___led_pattern).get();
    if (input::pad::IsMissing(pattern) || (pattern.Kind() == KIND_PTR && pattern.ptr == nullptr)) return;
    result = pattern;
}

INPUT_SCRIPT_FILE(__input_color)
