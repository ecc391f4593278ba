/*
 * Turns packets from a microphone into 16-bit mono samples that the game can read whenever it
 * likes. Opening a device checks the name against the last listing, makes the ring and then opens
 * the input, which hands packets to CapturePacket on its own thread. Each packet is converted and
 * written to the ring, and alcCaptureSamples takes bytes out on the reader's side. The two sides
 * share the ring, guarded by its mutex, and the atomic capturing flag. Names must therefore be
 * listed before a device can be opened.
 */
#include "audio/capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/al.h"
#include "runtime/console.h"

// ---- ring buffer ---------------------------------------------------------------------------------

RingBuffer* RingBuffer_Create(int64_t size) {
    // One byte always stays free, so a ring of one byte could hold nothing.
    if (size < 2) size = 2;
    auto* ring = new RingBuffer;
    ring->data.assign(static_cast<size_t>(size), 0);
    ring->size = size;
    return ring;
}

void RingBuffer_Destroy(RingBuffer* ring) { delete ring; }

namespace {
// Equal positions mean empty, never full. Adding size keeps the difference from going negative
// after a wrap: size 8, write 2, read 6 gives 4 bytes. The caller holds the mutex.
int64_t AvailableLocked(const RingBuffer* r) { return (r->size + r->write - r->read) % r->size; }
}  // namespace

int32_t RingBuffer_Available(RingBuffer* ring) {
    if (!ring) return 0;
    CNamedMutexLock hold(ring->mutex);
    return static_cast<int32_t>(AvailableLocked(ring));
}

int32_t RingBuffer_Read(RingBuffer* ring, void* out, int32_t n) {
    if (!ring || !out || n <= 0) return 0;
    CNamedMutexLock hold(ring->mutex);
    const int64_t k = std::min<int64_t>(AvailableLocked(ring), n);
    // The copy is split at the end of the storage: size 8, read 6, k 4 copies two bytes from
    // offset 6 and two from offset 0. Without a wrap the second copy has length zero.
    const int64_t first = std::min<int64_t>(k, ring->size - ring->read);
    std::memcpy(out, ring->data.data() + ring->read, static_cast<size_t>(first));
    std::memcpy(static_cast<uint8_t*>(out) + first, ring->data.data(), static_cast<size_t>(k - first));
    ring->read = static_cast<uint32_t>((ring->read + k) % ring->size);
    return static_cast<int32_t>(k);
}

int32_t RingBuffer_Write(RingBuffer* ring, const void* in, int32_t n) {
    if (!ring || !in || n <= 0) return 0;
    CNamedMutexLock hold(ring->mutex);
    // The 1 taken off is the byte that stays free; filling it would make write equal read, and a
    // full ring would look empty. With size 8 and equal positions, 7 bytes fit.
    const int64_t space = (ring->size + ring->read - ring->write - 1) % ring->size;
    const int64_t k = std::min<int64_t>(space, n);
    const int64_t first = std::min<int64_t>(k, ring->size - ring->write);
    std::memcpy(ring->data.data() + ring->write, in, static_cast<size_t>(first));
    std::memcpy(ring->data.data(), static_cast<const uint8_t*>(in) + first, static_cast<size_t>(k - first));
    ring->write = static_cast<uint32_t>((ring->write + k) % ring->size);
    return static_cast<int32_t>(k);
}

// ---- conversion ----------------------------------------------------------------------------------

namespace {

// A float sample limited to [-1, 1] in 16-bit units; NaN (which no comparison limits) is silence.
float ScaledFloat(float x) {
    // Tested first because clamp passes NaN through, and converting NaN to an integer is
    // undefined.
    if (std::isnan(x)) return 0.0f;
    return std::clamp(x, -1.0f, 1.0f) * 32767.0f;
}

}  // namespace

bool Capture_ConvertPacket(const void* data, int32_t frames, const AudioCaptureFormat& f, bool silent,
                           std::vector<int16_t>* out) {
    // The format carries no float flag, so 32 bits per sample is taken to mean float.
    const bool floats = f.bitsPerSample == 32;
    if (f.channels < 1 || f.channels > kCaptureMaxChannels || (f.bitsPerSample != 16 && !floats) || f.rate <= 0)
        return false;
    // Comes after the format check, so an empty packet in an unsupported format still returns
    // false.
    if (frames <= 0) return true;
    if (f.channels == 1 && !floats && f.rate == kCaptureRate) {
        // Already the recording format: copied as it is.
        const size_t at = out->size();
        out->resize(at + static_cast<size_t>(frames), 0);
        // For a silent packet data is never read; the resize has already written the zeros.
        if (!silent) std::memcpy(out->data() + at, data, static_cast<size_t>(frames) * 2);
        return true;
    }
    // Resampled by a 14-bit fixed-point step from the packet's first frame.
    const int64_t step = static_cast<int64_t>(static_cast<double>(f.rate) / kCaptureRate * 16384.0);
    if (step <= 0) return true;
    const auto* realIn = static_cast<const float*>(data);
    const auto* intIn = static_cast<const int16_t*>(data);
    const int64_t channels = f.channels;
    int64_t index = 0, fraction = 0;
    // Each output sample takes the frame at index, with no blending between frames. At 48000 Hz
    // the step is 49152, so every third frame is used; at 8000 Hz it is 8192, so each frame is
    // used twice.
    while (index < frames) {
        int16_t sample = 0;
        if (!silent) {
            // Every channel of the frame mixed down with the same weight.
            const int64_t first = index * channels;
            if (floats) {
                float sum = 0.0f;
                for (int64_t c = 0; c < channels; ++c) sum += ScaledFloat(realIn[first + c]);
                sample = static_cast<int16_t>(sum / static_cast<float>(channels));
            } else {
                // 32 channels of full-scale samples sum to about a million, well within 32 bits.
                int32_t sum = 0;
                for (int64_t c = 0; c < channels; ++c) sum += intIn[first + c];
                sample = static_cast<int16_t>(sum / static_cast<int32_t>(channels));
            }
        }
        out->push_back(sample);
        // The whole part of the step moves index and the low 14 bits carry over. At 44100 Hz the
        // step is 45158: the first pass moves 2 frames and keeps 12390, the second reaches 57548,
        // moves 3 and keeps 8396.
        fraction += step;
        index += fraction >> 14;
        fraction &= 16383;
    }
    return true;
}

// ---- the capture device --------------------------------------------------------------------------

ALCdevice_capture::~ALCdevice_capture() {
    // The input goes before the ring because CapturePacket writes to the ring from the device
    // thread.
    delete input;  // no packet arrives after this
    input = nullptr;
    RingBuffer_Destroy(ring);
}

void ALCdevice_capture::CapturePacket(const void* data, int32_t frames, const AudioCaptureFormat& format) {
    converted.clear();
    // While capturing is off the packet still goes through as zeros, so the ring keeps filling at
    // the same pace.
    if (!Capture_ConvertPacket(data, frames, format, capturing.load() == 0, &converted)) {
        // exchange returns the old value, so the message appears once per device however many
        // packets are refused.
        if (!formatReported.exchange(true))
            g_DebugConsole->Output("Unhandled input format : %d channels, %d bits per sample\n", format.channels,
                                   format.bitsPerSample);
        return;
    }
    RingBuffer_Write(ring, converted.data(), static_cast<int32_t>(converted.size() * 2));
}

namespace {

CaptureBackend s_backend;
char s_names[1024];                   // names one after another, each ended by a zero byte
std::vector<std::string> s_enumerated;  // the names of the last enumeration, in list order

}  // namespace

// The returned pointer is to a static buffer that the next call overwrites.
const char* Capture_DeviceNameList() {
    std::memset(s_names, 0, sizeof s_names);
    s_enumerated.clear();
    const std::vector<std::string> names =
        s_backend.deviceNames ? s_backend.deviceNames() : AudioCapture_DeviceNames();
    size_t used = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // Using >= keeps the last byte of the buffer zero, so an empty name always ends the list.
        // The first name that does not fit ends the listing, and names left out cannot be opened.
        if (used + name.size() + 1 >= sizeof s_names) {
            g_DebugConsole->Output("out of space for device string %d\n", static_cast<int32_t>(i));
            break;
        }
        std::memcpy(s_names + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
        s_enumerated.push_back(name);
    }
    return s_names;
}

// The rate and format arguments are ignored: samples are always 16-bit mono at kCaptureRate.
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t, ALenum, int32_t bufferSize) {
    if (!name || std::find(s_enumerated.begin(), s_enumerated.end(), name) == s_enumerated.end()) {
        g_DebugConsole->Output("could not find device %s\n", name ? name : "");
        return nullptr;
    }
    auto* device = new ALCdevice_capture;
    // bufferSize counts samples of two bytes; zero or less gives 32000 samples, two seconds of
    // sound. The ring must exist before the input opens, since packets may then arrive.
    device->ring = RingBuffer_Create(2 * static_cast<int64_t>(bufferSize > 0 ? bufferSize : 32000));
    const char* error = "";
    device->input = s_backend.open ? s_backend.open(name, kCaptureRate, device, &error)
                                   : AudioCapture_Open(name, kCaptureRate, device, &error);
    if (!device->input) {
        g_DebugConsole->Output("Unable to open capture device %s: %s\n", name, error ? error : "");
        // The destructor also frees the ring.
        delete device;
        return nullptr;
    }
    return device;
}

namespace {
// Gives null for a null pointer or another kind of device, which turns the calls below into
// no-ops.
ALCdevice_capture* AsCapture(ALCdevice_struct* device) { return dynamic_cast<ALCdevice_capture*>(device); }
}  // namespace

void alcCaptureCloseDevice(ALCdevice_struct* device) {
    if (ALCdevice_capture* d = AsCapture(device)) delete d;
}
void alcCaptureStart(ALCdevice_struct* device) {
    if (ALCdevice_capture* d = AsCapture(device)) d->capturing = 1;
}
void alcCaptureStop(ALCdevice_struct* device) {
    // Samples already in the ring stay readable.
    if (ALCdevice_capture* d = AsCapture(device)) d->capturing = 0;
}
void alcCaptureSamples(ALCdevice_struct* device, void* out, int32_t count) {
    if (!out || count <= 0) return;
    if (ALCdevice_capture* d = AsCapture(device)) {
        // Never waits for more sound; count is in samples, the ring in bytes.
        const int32_t got = RingBuffer_Read(d->ring, out, 2 * count);
        // Samples the ring no longer held read as silence.
        if (got < 2 * count) std::memset(static_cast<uint8_t*>(out) + got, 0, static_cast<size_t>(2 * count - got));
    }
}
int32_t Capture_Available(ALCdevice_struct* device) {
    ALCdevice_capture* d = AsCapture(device);
    return d ? RingBuffer_Available(d->ring) / 2 : 0;
}

void Capture_SetBackend(const CaptureBackend& backend) { s_backend = backend; }
CaptureBackend Capture_GetBackend() {
    // Fills in a copy, so the stored backend keeps its null members.
    CaptureBackend backend = s_backend;
    if (!backend.deviceNames) backend.deviceNames = AudioCapture_DeviceNames;
    if (!backend.open) backend.open = AudioCapture_Open;
    return backend;
}
