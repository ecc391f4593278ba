// The smaller built-ins of the "Misc.." group that need nothing above this layer: the script
// call stack, the collector controls and the game speed. Each registrar adds one run of the
// group's fixed order (see the group's table in the host); the debug events, native library
// calls and extension queries are the host's (host/builtins_misc_host.h).
#pragma once

// debug_get_callstack.
void MiscBuiltins_RegisterCallstack();
// gc_collect, gc_enable, gc_is_enabled, gc_get_stats, gc_target_frame_time, gc_get_target_frame_time.
void MiscBuiltins_RegisterCollector();
// game_set_speed, game_get_speed: the frame timer's rate.
void MiscBuiltins_RegisterSpeed();
