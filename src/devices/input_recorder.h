// Input recording and playback. Two mechanisms drive a run by recorded input:
// - the command-line file (-record / -playback): one fixed 5146-byte record of the frame state
//   per frame, written or read by IO_Update;
// - the input recorder of the pvk_* built-ins: a zlib-compressed file in the save area holding
//   the random generator's state and, per frame, a chosen part of the frame state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t IO_FRAME_RECORD_BYTES = 5146;
constexpr int32_t INPUT_RECORDER_VERSION = 20817;
constexpr int32_t ASYNC_SYSTEM_EVENT = 75;

// Command-line mode, set before IO_Start: the file and which option named it (playback wins).
void IO_SetCommandLineFile(const char* path, bool record, bool playback);
// Opens the file (IO_Start) / closes it (IO_End).
void IO_OpenCommandLineFile();
void IO_CloseCommandLineFile();
bool IO_CommandLinePlayback();  // playback mode with an open file
bool IO_CommandLineRecording();
// One frame record read into the frame state (nothing once the file has ended) / written.
void IO_PlayCommandLineFrame();
void IO_RecordCommandLineFrame();
// True once a command-line playback has run out of frames (or when none was asked for); safe to
// ask from any thread.
bool IO_CommandLinePlaybackEnded();
// The soak's seam (it plays a recording, then presses keys of its own): once a command-line
// playback has ended, the devices give the input again from the next frame. Any thread.
void IO_HandBackToTheDevices();
// The frame state as one command-line frame record, and back (a short record leaves the
// fields it does not reach unchanged).
void IO_WriteFrameRecord(std::vector<uint8_t>* out);
void IO_ReadFrameRecord(const uint8_t* data, size_t size);

// The recorder of the pvk_* built-ins.
namespace InputRecorder {
void StartRecording(int32_t flags);
void Save(const char* name);
void Load(const char* name);
void StartPlayback();
void RecordFrame();
void PlayFrame();
bool Recording();
bool Playing();
int32_t FrameCount();
// The bytes the recording holds so far (header and frames, uncompressed).
const std::vector<uint8_t>& RecordedBytes();
// Back to idle with no buffers (a new game).
void Reset();
}  // namespace InputRecorder

// pvk_record_input_playback, pvk_save_input_playback, pvk_input_playback.
void InputRecorder_Register();
