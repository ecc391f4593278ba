// The image-loaded events (subtype 60) image-load requests and sprite_add_ext post, read back
// from the asynchronous request list: each map's keys and values as text (reals as integers).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/ds_map.h"
#include "runtime/convert.h"
#include "runtime/value.h"
#include "support/posted_events.h"

namespace testsupport {

class ImageEvents {
public:
    using Event = std::map<std::string, std::string>;
    ImageEvents() { Events().clear(); }
    ~ImageEvents() { Events().clear(); }
    ImageEvents(const ImageEvents&) = delete;
    ImageEvents& operator=(const ImageEvents&) = delete;

    // The image-loaded events posted so far: each look first takes what was posted since off the
    // request list (other events are dropped).
    static std::vector<Event>& Events() {
        static std::vector<Event> events;
        TakePosted([](int32_t subtype, int32_t map) {
            CDS_Map* m = DsMap_Get(map);
            if (!m) return;
            if (subtype == 60) {
                Event e;
                m->ForEach([&](DsMapEntry& entry) {
                    e[Arg_GetString(&entry.Key(), 0)] =
                        entry.value.kind == KIND_STRING
                            ? std::string(Arg_GetString(&entry.value, 0))
                            : std::to_string(static_cast<int>(Arg_GetReal(&entry.value, 0)));
                });
                events.push_back(e);
            }
            DsMap_Destroy(map);
        });
        return events;
    }
    static Event Make(const std::string& filename, int id, int httpStatus, int status) {
        return {{"filename", filename},
                {"id", std::to_string(id)},
                {"http_status", std::to_string(httpStatus)},
                {"status", std::to_string(status)}};
    }
};

}  // namespace testsupport
