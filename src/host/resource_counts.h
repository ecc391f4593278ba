// The sizes of the runner's resource tables, as debug_event("ResourceCounts") reports them.
#pragma once

#include <cstdint>

// Live entries of the table a kind names ("list", "map", "queue", "grid", "priority", "stack",
// "buffer", "mpGrid", "audioEmitter", "partSystem", "partType", "partEmitter", "timeSource",
// "path", "timeline", "surface", "font", "sprite"); the highest index in use (-1 when none) and
// the table's allocated size through the optional outputs. -1 for a kind no table answers to.
int32_t Runner_ResourceCount(const char* kind, int32_t* highest, int32_t* allocated);
