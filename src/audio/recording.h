// Recording: the capture-device list, the recorders started on its devices, and the delivery of
// what they captured as "Audio Recording" events (16-bit mono at 16000 Hz in new buffers).
#pragma once

#include <cstdint>

// Enumerates the capture devices anew; their count.
int32_t Audio_GetRecorderCount();
// A new ds_map describing device i, or -1 with a debug-console line.
int32_t Audio_GetRecorderInfo(int32_t device);
// Opens and starts device i: the recorder index, or -1 with a debug-console line.
int32_t Audio_StartRecording(int32_t device);
// Stops and closes the recorder: 0, or -1 with a debug-console line.
int32_t Audio_StopRecording(int32_t recorder);
// Every audio tick: each recording recorder holding more than 100 ms posts its samples.
void Recording_Deliver();
// Audio shutdown: every recorder stops; the device list is emptied.
void Recording_Shutdown();
