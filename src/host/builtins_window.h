// The display_* and window_* built-ins of the "Graphic.." group.
#pragma once

#include "runtime/function_table.h"

void WindowBuiltins_Register();
// display_get_orientation's function (always 0), which other names share.
BuiltinFunction WindowBuiltins_DisplayGetOrientation();
