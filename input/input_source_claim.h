// Whether a player may be given a source: input_source_set refuses the keyboard, mouse, touch or
// a gamepad when no default profile binds anything on that kind of device.
#pragma once

#include "runtime/zsc.h"

namespace input {
// What the refusal names ("keyboard or mouse", "mouse", "virtual button", "gamepad"), or nullptr
// when the source may be claimed.
const char* ClaimRefusal(const zsc::Frame& f, const RValue& global, const RValue& source);
}  // namespace input
