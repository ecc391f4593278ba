// Ogg voices: each source's channel decodes its sound (a file on disc or Ogg bytes in memory)
// into two alternating 16 KB buffers queued on the source. Source s is served by channel
// thread s mod 4, channel s div 4; the four "OggThread" workers service their channels every
// 16 ms, or the main thread does when a worker cannot be started ("polling").
#pragma once

#include <cstdint>

#include "audio/al.h"

struct cAudio_Sound;
struct CNoise;

// Lays the channels out over `sourceCount` sources (threads start lazily).
void Ogg_Layout(int32_t sourceCount);
// Starts the voice's channel; -1 when a streamed sound has no file.
int32_t Ogg_Play(cAudio_Sound* sound, CNoise* voice);
void Ogg_Stop(int32_t sourceIndex);
void Ogg_Pause(int32_t sourceIndex);
void Ogg_Resume(int32_t sourceIndex, CNoise* voice);
void Ogg_Seek(int32_t sourceIndex, float seconds);
void Ogg_SetLoop(int32_t sourceIndex, bool on);
void Ogg_SetLoopStart(int32_t sourceIndex, double seconds);
void Ogg_SetLoopEnd(int32_t sourceIndex, double seconds);
float Ogg_TrackPosition(CNoise* voice);
// Reads length, rate, channels and total samples into the sound; false when it cannot.
bool Ogg_SoundInformation(cAudio_Sound* sound);
// Main thread, every audio tick: errors, polling, voices whose channel ended, destroyed streams.
void Ogg_Update();
// The step's deferred work: services threads without a worker in polling mode.
void Ogg_Poll();
void Ogg_Shutdown();
// Polling mode stays on once a worker failed, across channel-count changes, until the audio
// shutdown clears it.
void Ogg_ResetPollingMode();

// Loop region of a channel in sample frames (tests and the debug overlay).
bool Ogg_ChannelLoop(int32_t sourceIndex, int64_t* loopStart, int64_t* loopEnd);
// Whether the channel of the source is playing.
bool Ogg_ChannelPlaying(int32_t sourceIndex);
bool Ogg_PollingMode();
// Tests: worker creation fails, so the main thread polls.
void Ogg_SetThreadStartFails(bool fails);
// Test seam (nothing else can stop a worker between taking a start and playing it): while held,
// a worker that took a start waits before playing it; Ogg_WaitForAHeldStart returns once one
// waits there (false after ten seconds without).
void Ogg_HoldStarts(bool hold);
bool Ogg_WaitForAHeldStart();
// Resolves a streamed sound's file in the program folder (stored in filePath); false when missing.
bool Ogg_ResolveStreamPath(cAudio_Sound* sound);

int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);
