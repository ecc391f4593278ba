// The asynchronous system event that tells the game its audio is available.
#pragma once

// Posts the "audio_system_status" event with status "available" (its values travel in a map, so
// nothing is posted until the data module's maps are installed).
void PostAudioStatusEvent();
