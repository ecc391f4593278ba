// The bounding-box attachments of a posed skeleton as world polygons, with their box, point and
// segment tests.
#pragma once

#include <vector>

#include "skeleton/skeleton_data.h"

namespace skel {

class Skeleton;

class SkeletonBounds {
public:
    struct Polygon {
        const BoundingBoxAttachment* attachment;
        std::vector<float> vertices;  // x, y pairs
        int Count() const { return static_cast<int>(vertices.size() / 2); }
    };

    // The polygons of every active slot (slot order) showing a bounding box, in world space;
    // with `updateBox`, also their box (empty when there are none: min above max).
    void Update(const Skeleton& skeleton, bool updateBox);
    // The box again from the polygons' vertices as they stand (after the caller moved them).
    void UpdateBox();

    // The first polygon containing the point (even-odd), null when none.
    const Polygon* ContainsPoint(float x, float y) const;
    // The first polygon an edge of which (the last vertex to the first included) crosses the
    // segment, null when none.
    const Polygon* IntersectsSegment(float x1, float y1, float x2, float y2) const;
    bool AabbContainsPoint(float x, float y) const;
    bool AabbIntersectsSegment(float x1, float y1, float x2, float y2) const;

    static bool PolygonContainsPoint(const Polygon& polygon, float x, float y);
    // Where the edges of every polygon in use cross the row y, as ContainsPoint finds them: a point
    // (x, y) lies in a polygon when an odd number of that polygon's crossings are below x. The
    // crossings of polygon i are crossings[ends[i - 1] .. ends[i]) (from 0 for the first),
    // ascending. For tests of many points of a row.
    void RowCrossings(float y, std::vector<float>& crossings, std::vector<int>& ends) const;
    static bool PolygonIntersectsSegment(const Polygon& polygon, float x1, float y1, float x2, float y2);

    std::vector<Polygon> polygons;  // Update keeps the vectors' storage between frames
    int count = 0;                  // polygons in use (the first `count`)
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

}  // namespace skel
