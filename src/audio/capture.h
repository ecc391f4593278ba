// Capture: the byte ring buffer the microphone fills, the capture device behind the layer's
// alcCapture* calls, and the conversion of every captured packet to 16-bit mono at 16000 Hz.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/al_device.h"
#include "platform/audio_capture.h"
#include "runtime/named_mutex.h"

// A byte ring of `size` bytes holding at most size - 1; every operation under its own mutex.
struct RingBuffer {
    std::vector<uint8_t> data;
    int64_t size = 0;
    uint32_t read = 0;
    uint32_t write = 0;
    CNamedMutex mutex{"VXRingBufferMutex"};
};
RingBuffer* RingBuffer_Create(int64_t size);
void RingBuffer_Destroy(RingBuffer* ring);
int32_t RingBuffer_Available(RingBuffer* ring);
// Copies up to n bytes out (wrapping); the count read.
int32_t RingBuffer_Read(RingBuffer* ring, void* out, int32_t n);
// Copies up to the free space in (wrapping); what does not fit is dropped. The count written.
int32_t RingBuffer_Write(RingBuffer* ring, const void* in, int32_t n);

constexpr int32_t kCaptureRate = 16000;

// The most channels a capture packet may have (a device may open with more than asked).
constexpr int32_t kCaptureMaxChannels = 32;

// One captured packet of `frames` frames as 16-bit mono at 16000 Hz appended to `out`: any count
// of channels up to kCaptureMaxChannels, 16-bit integers or 32-bit floats, at any rate. Several
// channels are mixed down to their mean; floats are limited to [-1, 1] and NaN is silence. A
// silent packet gives zeros of the same converted length. False for another format.
bool Capture_ConvertPacket(const void* data, int32_t frames, const AudioCaptureFormat& format, bool silent,
                           std::vector<int16_t>* out);

// A capture device: packets arrive on the device's thread, are converted and written to the ring
// (silence while capturing is off); the main thread reads samples out.
struct ALCdevice_capture : ALCdevice_struct, IAudioCaptureClient {
    RingBuffer* ring = nullptr;
    IAudioCapture* input = nullptr;
    std::atomic<uint8_t> capturing{0};
    std::atomic<bool> formatReported{false};
    std::vector<int16_t> converted;  // device thread only

    ~ALCdevice_capture() override;
    void CapturePacket(const void* data, int32_t frames, const AudioCaptureFormat& format) override;
};

// Where capture devices come from: the system's by default; tests install their own.
struct CaptureBackend {
    std::vector<std::string> (*deviceNames)() = nullptr;
    IAudioCapture* (*open)(const char* name, int32_t rate, IAudioCaptureClient* client, const char** error) = nullptr;
};
void Capture_SetBackend(const CaptureBackend& backend);  // null members: the system's
CaptureBackend Capture_GetBackend();  // with the system's routines in place of null members
// The capture devices' names for alcGetString, one after another, each ended by a zero byte
// (an empty list is one zero byte); alcCaptureOpenDevice opens only a name of the last listing.
const char* Capture_DeviceNameList();
// Samples waiting in a capture device's ring (0 for any other device).
int32_t Capture_Available(ALCdevice_struct* device);
