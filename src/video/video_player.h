// The video player: one video at a time, decoded with FFmpeg on a decode thread of its own.
// Pictures (converted to RGBA) wait in a short queue with their presentation times; a
// presentation clock (started with playback, held by pause, moved by seek) picks the newest
// picture due into the frame buffer, which "VIDEOMutex" guards. Sound goes to an output device
// of its own, every channel scaled by the volume. The decode thread reports to the main thread,
// which acts on the reports in Video_Tick, once per frame.
//
// States: 0 never opened, 1 starting, 2 playing, 4 stopped, 5 paused, 6 finished (end of the
// video without looping, an error, or video_close), 7 closing, 8 closed, 9 shut down (a new
// video may be opened).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio_output.h"

// Largest picture side accepted at open.
constexpr int32_t VIDEO_MAX_SIDE = 8192;

// Opens and starts a video. With a player that is not shut down: "Please close video player
// before attempting to play a new one\n" and nothing else. A failed open frees the player
// ("Video player being freed\n"). The first open loads FFmpeg's libraries (video/ffmpeg_library.h);
// without them every open fails with a line naming the library that is missing.
void Video_Open(const char* path);
// The per-frame step: applies a changed volume, acts on the decode thread's reports, picks the
// picture due and moves a finished player on towards shut down.
void Video_Tick();
// Copies min(width x height x 4, frame bytes) of the current picture; false without a player
// or a picture.
bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height);
int32_t Video_GetWidth();   // 0 without a player
int32_t Video_GetHeight();  // 0 without a player
// -1 without a player or once it is shut down, else 0.
int32_t Video_GetOpenState();
// A playing, starting or paused video finishes (state 6).
void Video_Close();
void Video_Pause();
void Video_Resume();
void Video_SeekTo(double milliseconds);
void Video_SetVolume(double volume);
void Video_SetLoop(bool loop);
double Video_GetDuration();  // milliseconds
double Video_GetPosition();  // milliseconds
double Video_GetStatus();    // 1 starting, 2 playing, 3 paused, else 0
double Video_GetVolume();    // 1 without a sound output
bool Video_IsLooping();
int32_t Video_GetState();
// Stops the decode thread and releases everything (runner shutdown).
void Video_Shutdown();

// The player reads the runner's clock, Timer_GetMicros (tests step it with Timer_SetSource), and
// opens its sound output as the audio module does (alcGetOutputOpener: the system's default
// playback device unless a test sets another with alcSetOutputOpener).
// Waits (at most timeoutMs) until the decode thread has the picture due by the clock, has
// reached the end, or has something to report; at once when nothing decodes. False on timeout
// or without a player.
bool Video_WaitForDecoder(int32_t timeoutMs);
// Test seam (a decoder cannot be made to fail at a chosen moment): the report the decode thread
// posts when reading or decoding fails, with its log line, as if it had just come in.
void Video_ReportDecodeFailureForTest(const char* message);

// The block a decoded picture of width x height is converted into: its RGBA bytes, then a slack
// for a colour conversion that writes whole runs of pixels past the last row.
size_t Video_PictureBlockBytes(int32_t width, int32_t height);
// Converts a decoded picture into packed RGBA of its own size at `rgba` (a block of
// Video_PictureBlockBytes), BT.601, limited range unless the frame is full range; `cache` keeps
// the scaler from call to call. False when the picture's format cannot be converted.
struct AVFrame;
struct SwsContext;
bool Video_ConvertPicture(SwsContext** cache, const AVFrame* frame, uint8_t* rgba);
