// Sound input: the system's capture devices, each delivering packets of interleaved frames on the
// device's own thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioCaptureFormat {
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bitsPerSample = 0;  // 16 (signed integers) or 32 (floats)
};

// Receives one packet of `frames` frames in the opened format (on the device thread).
class IAudioCaptureClient {
public:
    virtual ~IAudioCaptureClient() = default;
    virtual void CapturePacket(const void* data, int32_t frames, const AudioCaptureFormat& format) = 0;
};

class IAudioCapture {
public:
    virtual ~IAudioCapture() = default;  // stops and closes the device; no packet follows
    virtual AudioCaptureFormat Format() const = 0;
};

// The names of the capture devices present now, in the system's order (empty when there are
// none or audio cannot start).
std::vector<std::string> AudioCapture_DeviceNames();
// Opens the named device asking for mono 32-bit floats at `rate` (the device may change the rate
// and the channel count) and starts its packets. Null when it cannot be opened, with the reason
// in `error` (valid until the next call).
IAudioCapture* AudioCapture_Open(const char* name, int32_t rate, IAudioCaptureClient* client, const char** error);
