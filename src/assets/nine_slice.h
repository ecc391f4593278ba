// CNineSliceData: the script-visible nine-slice settings of a sprite (margins, enabled, tile
// modes) with the drawing's layout cache and its stale flag.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object.h"

struct NineSliceSettings;
struct CSprite;

class CNineSliceData : public VXObjectBase {
public:
    CNineSliceData();
    ~CNineSliceData() override = default;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    int32_t tileMode[5] = {};
    bool layoutStale = true;
    // The drawing's layout cache for tiled modes: the size, sprite and frame it was built for and
    // its triangles (x, y pairs already mirrored but not placed, and u, v pairs), parallel.
    float layoutWidth = 0.0f, layoutHeight = 0.0f;
    int32_t layoutSprite = -1, layoutFrame = -1;
    std::vector<float> positions, texcoords;

    void CopySettingsFrom(const NineSliceSettings& settings);

    // Draws frame `frame` of the bitmap sprite cut into a 3 x 3 grid: corners at their pixel
    // size, edges and centre filling width x height (negative values mirror) as their tile modes
    // say. (x, y) is where the origin lands (the top-left corner with ignoreOrigin); the angle is
    // in degrees; nothing is drawn without a usable frame or page.
    void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
              const CSprite* sprite, bool ignoreOrigin);
};
