// Clipping of attachment triangles by a clipping attachment: from the slot that shows the
// clipping attachment up to its end slot (inclusive), every triangle drawn is cut to the
// clipping polygon, which is split into convex parts once per clip start.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/skeleton/skeleton_data.h"

namespace skel {

struct Slot;

class SkeletonClipper {
public:
    // Starts clipping with the attachment shown on `slot` (ignored while already clipping);
    // returns the number of convex parts (0: the polygon was degenerate and nothing clips).
    int ClipStart(const Slot& slot, const ClippingAttachment& clip);
    // Ends clipping when `slot` is the clipping attachment's end slot.
    void ClipEnd(const Slot& slot);
    // Ends clipping whatever the slot.
    void ClipEnd();
    bool IsClipping() const { return clip_ != nullptr; }

    // Cuts the triangles (indices into `vertices`, x, y pairs `stride` floats apart, with `uvs`
    // alongside in the same layout) to the clipping polygon: the result is in clippedVertices,
    // clippedUVs (2 floats a vertex) and clippedTriangles. Texture coordinates of new vertices
    // are interpolated barycentrically in the source triangle.
    void ClipTriangles(const float* vertices, int vertexFloats, const uint16_t* triangles, int triangleCount,
                       const float* uvs, int stride);

    std::vector<float> clippedVertices, clippedUVs;
    std::vector<uint16_t> clippedTriangles;

    // The convex parts of the current clipping polygon (x, y pairs each, counter-clockwise).
    const std::vector<std::vector<float>>& ConvexParts() const { return parts_; }

private:
    const ClippingAttachment* clip_ = nullptr;
    std::vector<float> polygon_;
    std::vector<std::vector<float>> parts_;
    std::vector<float> scratch_, input_, output_;
};

// Splits a simple polygon (x, y pairs, either winding) into triangles by ear clipping, then
// merges neighbouring triangles while the result stays convex. Parts are counter-clockwise.
std::vector<std::vector<float>> Polygon_ConvexParts(const std::vector<float>& polygon);

}  // namespace skel
