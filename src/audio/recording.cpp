/*
 * Captures sound through OpenAL capture devices and posts it to the program as events. Enumeration
 * fills a list of device names, and a start looks its device up in that list by index, so the
 * count must have been asked for first. A started recorder lives in a slot whose index is both the
 * handle for stopping it and the channel index in its events. Delivery polls the slots and moves
 * what each device holds into a new buffer; shutdown stops the recorders and empties both lists.
 */
#include "audio/recording.h"

#include <memory>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/audio_core.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "runtime/console.h"

namespace {

constexpr uint32_t kRecordRate = 16000;
constexpr int32_t kRecordBufferSamples = 32000;  // two seconds held by the device
constexpr int32_t kAudioRecordingEvent = 73;

struct SRecordingDevice {
    std::string name;
};

// One opened capture device. It is matched to the device list by name, not index, because a new
// enumeration may change the order while the recorder stays open.
struct SRecordingInfo {
    uint32_t sampleRate = kRecordRate;
    uint32_t format = AL_FORMAT_MONO16;
    std::string deviceName;
    uint8_t recording = 0;
    ALCdevice_struct* device = nullptr;
};

std::vector<SRecordingDevice> s_devices;
// Stopping a recorder empties its slot without erasing it, so the other recorders keep their
// indices; a later start fills the first empty slot.
std::vector<std::unique_ptr<SRecordingInfo>> s_recorders;

}  // namespace

int32_t Audio_GetRecorderCount() {
    s_devices.clear();
    const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    if (!names) return 0;
    // The names lie one after another, each ended by a zero, and an empty name closes the list:
    // "Mic", "Line" and an empty name give two devices, the first step moving 3 + 1 characters.
    while (*names) {
        s_devices.push_back({names});
        names += s_devices.back().name.size() + 1;
    }
    return static_cast<int32_t>(s_devices.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
    const int32_t count = static_cast<int32_t>(s_devices.size());
    // An index equal to the count passes this test and is turned away by the next one with its own
    // message, so only 0 to count - 1 reaches the list.
    if (device < 0 || device > count) {
        g_DebugConsole->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    if (device == count) {
        g_DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    return DsMap_CreateWithPairs(5, "name", 0.0, s_devices[static_cast<size_t>(device)].name.c_str(), "index",
                                 static_cast<double>(device), nullptr, "data_format", 4.0, nullptr, "sample_rate",
                                 static_cast<double>(kRecordRate), nullptr, "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t device) {
    const int32_t count = static_cast<int32_t>(s_devices.size());
    if (device < 0 || device > count) {
        g_DebugConsole->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    if (device == count) {
        g_DebugConsole->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    const std::string& name = s_devices[static_cast<size_t>(device)].name;
    SRecordingInfo* info = nullptr;
    for (const auto& r : s_recorders) {
        if (r && r->deviceName == name) info = r.get();
    }
    if (info && info->recording) {
        g_DebugConsole->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    if (!info) {
        size_t slot = 0;
        while (slot < s_recorders.size() && s_recorders[slot]) ++slot;
        if (slot == s_recorders.size()) s_recorders.emplace_back();
        s_recorders[slot] = std::make_unique<SRecordingInfo>();
        info = s_recorders[slot].get();
        info->device = alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, kRecordBufferSamples);
        Audio_CheckALError("alcCaptureOpenDevice");
        // A device that fails to open gives its slot back, so no recorder without a device is left
        // for delivery or a stop to find.
        if (!info->device) {
            s_recorders[slot].reset();
            g_DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        info->deviceName = name;
    }
    alcCaptureStart(info->device);
    Audio_CheckALError("alcCaptureStart");
    info->recording = 1;
    for (size_t i = 0; i < s_recorders.size(); ++i) {
        if (s_recorders[i].get() == info) return static_cast<int32_t>(i);
    }
    g_DebugConsole->Output("audio_start_recording: error finding recording device\n");
    return -1;
}

int32_t Audio_StopRecording(int32_t recorder) {
    SRecordingInfo* info = recorder >= 0 && recorder < static_cast<int32_t>(s_recorders.size())
                               ? s_recorders[static_cast<size_t>(recorder)].get()
                               : nullptr;
    // An index out of range, an empty slot and an idle recorder all end here, so stopping a
    // recorder twice in a row gives -1 the second time.
    if (!info || !info->recording) {
        g_DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    alcCaptureStop(info->device);
    alcCaptureCloseDevice(info->device);
    s_recorders[static_cast<size_t>(recorder)].reset();
    return 0;
}

void Recording_Deliver() {
    for (size_t i = 0; i < s_recorders.size(); ++i) {
        SRecordingInfo* info = s_recorders[i].get();
        if (!info || !info->recording) continue;
        int32_t n = -1;
        alcGetIntegerv(info->device, ALC_CAPTURE_SAMPLES, 1, &n);
        // At 16000 Hz exactly 1600 samples are 0.1 s and still wait; 1601 are delivered as 3202
        // bytes. What is skipped stays in the device for a later call.
        if (n <= 0 || static_cast<double>(n) / info->sampleRate <= 0.1) continue;
        const int32_t buffer = Buffer_Create(2 * n, eBuffer_Fast, 1);
        IBuffer* b = Buffer_Get(buffer);
        if (!b) continue;
        alcCaptureSamples(info->device, b->m_pData, n);
        b->m_usedSize = std::min(2 * n, b->m_size);
        const int32_t map = DsMap_CreateWithPairs(3, "buffer_id", static_cast<double>(buffer), nullptr, "channel_index",
                                                  static_cast<double>(i), nullptr, "data_len",
                                                  static_cast<double>(2 * n), nullptr);
        Audio_PostMapBufferEvent(kAudioRecordingEvent, map, buffer);
    }
}

void Recording_Shutdown() {
    for (size_t i = 0; i < s_recorders.size(); ++i) {
        if (s_recorders[i] && s_recorders[i]->recording) Audio_StopRecording(static_cast<int32_t>(i));
    }
    s_recorders.clear();
    s_devices.clear();
}
