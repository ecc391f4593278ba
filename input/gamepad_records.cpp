// The records of the gamepad layer's members, built-ins and Steamworks names.
#include "input/input_gamepad.h"

namespace input::pad {
// Each listed name supplies both the identifier, after the prefix `m_`, and the string given to
// its record.
#define INPUT_PAD_DEFINE_MEMBER(name) ZSC_DEFINE_VARIABLE(m_##name, #name);
INPUT_GAMEPAD_MEMBERS(INPUT_PAD_DEFINE_MEMBER)
#undef INPUT_PAD_DEFINE_MEMBER
ZSC_DEFINE_VARIABLE(m_switch, "switch");
#define INPUT_PAD_DEFINE_BUILTIN(name) ZSC_DEFINE_FUNCTION(b_##name, #name);
INPUT_GAMEPAD_BUILTINS(INPUT_PAD_DEFINE_BUILTIN)
#undef INPUT_PAD_DEFINE_BUILTIN
#define INPUT_PAD_DEFINE_STEAM(name) ZSC_DEFINE_GLOBAL(g_##name, #name);
INPUT_GAMEPAD_STEAM_NAMES(INPUT_PAD_DEFINE_STEAM)
#undef INPUT_PAD_DEFINE_STEAM

RValue GamepadInSlot(const zsc::Frame& f, const RValue& global, const RValue& slot, bool* inRange) {
    if (inRange) *inRange = false;
    const RValue gamepads = f.on(global, m___gamepads).get();
    if (!zsc::truth(f.call(b_is_numeric, slot))) return zsc::undefined();
    const double s = zsc::real(slot);
    // The negated range test refuses NaN as well. A fractional slot passes and is cut down below:
    // with three entries, 2.7 reads entry 2, while 3 is refused.
    if (!(s >= 0 && s < LengthOf(f, gamepads))) return zsc::undefined();
    // True with an undefined result means that the slot exists but its entry is no struct.
    if (inRange) *inRange = true;
    const RValue gamepad = ElementOf(f, gamepads, static_cast<int>(s));
    return zsc::truth(f.call(b_is_struct, gamepad)) ? gamepad : zsc::undefined();
}

}  // namespace input::pad
