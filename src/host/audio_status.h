// The asynchronous system event that tells the game its audio is available.
#pragma once

// Posts the "audio_system_status" event with status "available" (the audio module's
// Audio_PostSystemStatusEvent, through the audio event poster).
void PostAudioStatusEvent();
