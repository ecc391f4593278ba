// The image-loaded events (subtype 60) image-load requests and sprite_add_ext post, caught on
// their way to the asynchronous list: each map's keys and values as text (reals as integers).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/ds_map.h"
#include "render/image_load.h"
#include "runtime/convert.h"
#include "runtime/value.h"

namespace testsupport {

class ImageEvents {
public:
    using Event = std::map<std::string, std::string>;
    ImageEvents() {
        Events().clear();
        ImageLoad_Hooks().postEvent = [](int32_t map) {
            Event e;
            if (CDS_Map* m = DsMap_Get(map))
                m->ForEach([&](DsMapEntry& entry) {
                    e[Arg_GetString(&entry.Key(), 0)] =
                        entry.value.kind == KIND_STRING
                            ? std::string(Arg_GetString(&entry.value, 0))
                            : std::to_string(static_cast<int>(Arg_GetReal(&entry.value, 0)));
                });
            DsMap_Destroy(map);
            Events().push_back(e);
        };
    }
    ~ImageEvents() { ImageLoad_Hooks().postEvent = nullptr; }
    ImageEvents(const ImageEvents&) = delete;
    ImageEvents& operator=(const ImageEvents&) = delete;

    static std::vector<Event>& Events() {
        static std::vector<Event> events;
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
