/*
 * Forwards a single call to the audio module, which does the posting.
 */
#include "host/audio_status.h"

#include "audio/builtins_audio.h"

void PostAudioStatusEvent() { Audio_PostSystemStatusEvent(); }
