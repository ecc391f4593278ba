// Clipping of attachment triangles by a clipping attachment: from the slot that shows the
// clipping attachment up to its end slot (inclusive), every triangle drawn is cut to the
// clipping polygon, which is split into convex parts once per clip start.
#pragma once

#include <cstdint>
#include <vector>

#include "skeleton/skeleton_data.h"

namespace skel {

struct Slot;

// Working storage of the convex split (ear clipping, then merging), kept by a clipper between
// clip starts so that a warm start allocates nothing.
struct ConvexPartsScratch {
    std::vector<int> ring;                   // the polygon's vertices not yet cut off
    std::vector<int> triangles;              // ears, 3 vertex indices each
    std::vector<std::vector<int>> parts;     // the first `partCount` are in use
    int partCount = 0;
};

class SkeletonClipper {
public:
    // Starts clipping with the attachment shown on `slot` (ignored while already clipping);
    // returns the number of convex parts. A polygon of fewer than 3 vertices does not start
    // clipping (0); one of no area starts it with no parts, so everything it clips vanishes (0).
    int ClipStart(const Slot& slot, const ClippingAttachment& clip);
    // Ends clipping when `slot` is the clipping attachment's end slot (drawn clipped: the end
    // slot's own attachment is the last one clipped).
    void ClipEnd(const Slot& slot);
    // Ends clipping whatever the slot.
    void ClipEnd();
    bool IsClipping() const { return clip_ != nullptr; }

    // Cuts the triangles (`indexCount` indices into `vertices`, 3 a triangle; x, y pairs
    // `stride` floats apart, with `uvs` alongside in the same layout) to the clipping polygon:
    // the result is in clippedVertices, clippedUVs (2 floats a vertex) and clippedTriangles. A
    // triangle wholly inside a part is copied as it is; the pieces of others are fanned from
    // their first point, wound as the triangle was, with texture coordinates interpolated
    // barycentrically in the source triangle. Not clipping, every triangle is copied as it is.
    void ClipTriangles(const float* vertices, int vertexFloats, const uint16_t* triangles, int indexCount,
                       const float* uvs, int stride);

    std::vector<float> clippedVertices, clippedUVs;
    std::vector<uint16_t> clippedTriangles;

    // The convex parts of the polygon of the last clip start (x, y pairs each, counter-clockwise).
    const std::vector<std::vector<float>>& ConvexParts() const { return parts_; }

private:
    void AddTriangle(const float* p, const float* uv);

    const ClippingAttachment* clip_ = nullptr;
    std::vector<float> polygon_;
    std::vector<std::vector<float>> parts_;
    ConvexPartsScratch scratch_;
    std::vector<float> input_, output_;  // Sutherland-Hodgman's polygon before and after an edge
};

// Splits a simple polygon (x, y pairs, either winding) into triangles by ear clipping, then
// merges neighbouring triangles while the result stays convex. Parts are counter-clockwise.
// Repeated points and points on a straight line between their neighbours are dropped; a polygon
// of no area has no parts.
std::vector<std::vector<float>> Polygon_ConvexParts(const std::vector<float>& polygon);
// The same into `parts` (whose storage is reused), with the working storage given.
void Polygon_ConvexParts(const float* polygon, int floats, ConvexPartsScratch& scratch,
                         std::vector<std::vector<float>>& parts);

}  // namespace skel
