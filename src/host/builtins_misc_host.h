// The built-ins of the "Misc.." group whose work is the host's: native library calls, the debug
// command channel and overlay switch, and the extension packages' queries. Each registrar adds
// one run of the group's fixed order (MiscGroup_Register).
#pragma once

#include <cstdint>

// The debug-display flags word (bit 2: the debug overlay).
extern uint32_t g_DebugDisplayFlags;
// The bytecode machine's ignore-bad-references switch.
extern bool g_VMIgnoreBadRefs;

// external_define, external_call, external_free.
void HostMiscBuiltins_RegisterExternal();
// show_debug_overlay and debug_event (after show_debug_message and show_debug_message_ext).
void HostMiscBuiltins_RegisterDebugEvent();
// The six extension_* queries.
void HostMiscBuiltins_RegisterExtension();
