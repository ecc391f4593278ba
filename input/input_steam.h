// Steam Input's step of the library's tick.
#pragma once

#include "runtime/zsc.h"

namespace input {

// While Steam Input is in use: lets it run its frame, and stores its controller handles. Returns
// whether its controllers (or a gamepad's slot) changed since the previous frame; false without it.
bool SteamInputTick(const zsc::Frame& f, const RValue& global);

}  // namespace input

ZSC_DECLARE_SCRIPT(__input_steam_start);
ZSC_DECLARE_SCRIPT(__input_steam_handles_changed);
