// What the audio test programs share: a clock they set by hand, a null output device stepped by
// hand (its thread never starts) and the events audio posts, read back from the asynchronous
// request list.
#pragma once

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

inline ALCdevice_struct* MakeNullDevice() {
    auto* device = new ALCdevice_null;
    SetupPanning(device);
    return device;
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
