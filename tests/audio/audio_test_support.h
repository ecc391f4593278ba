// What the audio test programs share: a clock they set by hand, a device record they mix by hand,
// the runner's device over a silent output they pull by hand, and the events audio posts, read
// back from the asynchronous request list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/al_device.h"
#include "data/ds_map.h"
#include "runtime/convert.h"
#include "support/posted_events.h"

namespace audiotest {

inline int64_t g_clock = 1000000;
inline int64_t ReadClock() { return g_clock; }

// A device record the tests mix by hand into a block of its own format: each Step mixes one
// period (updateSize frames) and advances the sources.
struct HandMixedDevice : ALCdevice_struct {
    std::vector<uint8_t> block;
    void Step(int32_t periods) {
        block.assign(static_cast<size_t>(BlockBytes()), 0);
        for (int32_t i = 0; i < periods; ++i) {
            std::fill(block.begin(), block.end(), 0);
            MixSources(this, block.data(), updateSize, true);
            AdvanceSources(this, updateSize);
        }
    }
    int32_t BlockBytes() const { return alFormatBytesPerSample(format) * alFormatChannels(format) * updateSize; }
    const int16_t* Block16() const { return reinterpret_cast<const int16_t*>(block.data()); }
    const float* BlockF() const { return reinterpret_cast<const float*>(block.data()); }
};
inline ALCdevice_struct* MakeHandMixedDevice() {
    auto* device = new HandMixedDevice;
    SetupPanning(device);
    return device;
}

// The runner's device over a silent output without a clock, which mixes only when the test pulls
// periods (alcSetOutputOpener(OpenHandOutput) before Audio_Init); HandOutput() is the current
// context's output.
inline IAudioOutput* OpenHandOutput(IAudioOutputClient* client, const char**) {
    return new NullAudioOutput(client, nullptr);
}
inline NullAudioOutput* HandOutput() {
    auto* device = dynamic_cast<ALCdevice_output*>(alcGetCurrentContext()->device);
    return device ? dynamic_cast<NullAudioOutput*>(device->output) : nullptr;
}

// One posted event: its subtype and the map's values by key.
struct PostedEvent {
    int32_t subtype;
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
};

// Records an event from its map and destroys the map.
inline void CollectEvent(int32_t subtype, int32_t map);
using testsupport::TakePosted;
// The events audio has posted, taken off the request list.
inline testsupport::PostedEvents<PostedEvent> g_events{CollectEvent};

inline void CollectEvent(int32_t subtype, int32_t map) {
    PostedEvent e{subtype, {}, {}};
    if (CDS_Map* m = DsMap_Get(map)) {
        m->ForEach([&](DsMapEntry& entry) {
            const std::string key = Arg_GetString(&entry.Key(), 0);
            if (entry.value.kind == KIND_STRING)
                e.texts[key] = Arg_GetString(&entry.value, 0);
            else
                e.reals[key] = Arg_GetReal(&entry.value, 0);
        });
        DsMap_Destroy(map);
    }
    g_events.push_back(e);
}

}  // namespace audiotest
