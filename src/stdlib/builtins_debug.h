// Debug output and instance alarms of the "Misc.." built-in group.
#pragma once

#include "runtime/value.h"

// Adds show_debug_message, show_debug_message_ext, alarm_set and alarm_get to the function
// table.
void DebugBuiltins_Register();
// The two parts on their own, for their places in the group: show_debug_message and
// show_debug_message_ext; alarm_set and alarm_get.
void DebugBuiltins_RegisterOutput();
void DebugBuiltins_RegisterAlarms();

// Writes a value to the release console: a string as its characters, anything else as its
// text form, then a line end.
void Debug_Print(const RValue* value);
// The same for a text (null prints an empty line). A text longer than 1024 bytes goes out in
// pieces of 1023 bytes, the last piece with the line end.
void Debug_PrintText(const char* text);
// Queues a text as a message (type 1) for the remote debugger, when the game allows debugging.
void Debug_QueueForDebugger(const char* text);
