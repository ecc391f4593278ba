// CNineSliceData: the script-visible nine-slice settings of a sprite (margins, enabled, tile
// modes) with the drawing's layout cache and its stale flag.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object.h"

struct NineSliceSettings;

class CNineSliceData : public VXObjectBase {
public:
    CNineSliceData();
    ~CNineSliceData() override = default;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileMode[5] = {};
    bool layoutStale = true;
    // The drawing's layout cache: positions and texture coordinates, parallel.
    std::vector<float> positions, texcoords;

    void CopySettingsFrom(const NineSliceSettings& settings);
};
