// The script-facing audio built-ins and the start-up status event.
#pragma once

#include <cstdint>

// Registers every audio built-in (the "Sound.." start-up group).
void Function_Sound_Init();

// Posts the asynchronous System event {"event_type": "audio_system_status", "status":
// "available"} (Other event 75) on the asynchronous request list; sent once after the first
// room has started, whether or not audio is enabled.
void Audio_PostSystemStatusEvent();

// The audio debug overlay's mode word: 16 shows the audio panel, 32 a sync group's panel. It is
// the runner's debug-overlay flags word once the host points audio at it (a word of its own until then).
void Audio_SetDebugWord(uint32_t* word);
void Audio_SetDebug(uint32_t mode);
uint32_t Audio_GetDebug();
int32_t Audio_DebugSyncGroup();
