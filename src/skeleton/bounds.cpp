#include "skeleton/bounds.h"

#include <algorithm>
#include <limits>

#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"

namespace skel {

void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox) {
    count = 0;
    for (const Slot& slot : skeleton.slots) {
        if (!slot.bone || !slot.bone->active || !slot.attachment) continue;
        if (slot.attachment->type != AttachmentType::BoundingBox) continue;
        const auto& box = static_cast<const BoundingBoxAttachment&>(*slot.attachment);
        // The polygons' storage stays between updates: a warm update allocates nothing.
        if (count == static_cast<int>(polygons.size())) polygons.emplace_back();
        Polygon& polygon = polygons[count++];
        polygon.attachment = &box;
        polygon.vertices.resize(std::max(box.worldVerticesLength, 0));
        VertexAttachment_ComputeWorldVertices(box, slot, 0, box.worldVerticesLength, polygon.vertices.data(), 0, 2);
    }
    if (updateBox) UpdateBox();
}

void SkeletonBounds::UpdateBox() {
    constexpr float kBig = std::numeric_limits<float>::max();
    float x0 = kBig, y0 = kBig, x1 = -kBig, y1 = -kBig;
    for (int i = 0; i < count; ++i) {
        const std::vector<float>& v = polygons[i].vertices;
        for (size_t k = 0; k + 1 < v.size(); k += 2) {
            x0 = std::min(x0, v[k]);
            y0 = std::min(y0, v[k + 1]);
            x1 = std::max(x1, v[k]);
            y1 = std::max(y1, v[k + 1]);
        }
    }
    minX = x0, minY = y0, maxX = x1, maxY = y1;
}

namespace {

// Calls `crossing` with the x at which each edge of the polygon crossing the row y crosses it (an
// edge counts when one end is below the row and the other on or above it).
template <typename F>
void ForEachCrossing(const SkeletonBounds::Polygon& polygon, float y, F&& crossing) {
    const float* v = polygon.vertices.data();
    const int n = polygon.Count();
    for (int i = 0, prev = n - 1; i < n; prev = i++) {
        const float xi = v[2 * i], yi = v[2 * i + 1], xp = v[2 * prev], yp = v[2 * prev + 1];
        if ((yi < y && yp >= y) || (yp < y && yi >= y)) crossing(xi + (y - yi) / (yp - yi) * (xp - xi));
    }
}

}  // namespace

bool SkeletonBounds::PolygonContainsPoint(const Polygon& polygon, float x, float y) {
    // Even-odd: a ray to the left of the point crosses the boundary an odd number of times.
    bool inside = false;
    ForEachCrossing(polygon, y, [&](float crossing) { inside ^= crossing < x; });
    return inside;
}

void SkeletonBounds::RowCrossings(float y, std::vector<float>& crossings, std::vector<int>& ends) const {
    crossings.clear();
    ends.clear();
    for (int i = 0; i < count; ++i) {
        const size_t start = crossings.size();
        // Inserted in order: a row crosses a polygon a few times.
        ForEachCrossing(polygons[i], y, [&](float crossing) {
            crossings.push_back(crossing);
            size_t k = crossings.size() - 1;
            for (; k > start && crossings[k - 1] > crossing; --k) crossings[k] = crossings[k - 1];
            crossings[k] = crossing;
        });
        ends.push_back(static_cast<int>(crossings.size()));
    }
}

namespace {

// Whether segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) meet: not parallel, and the point where
// their lines cross lies on both (ends included).
bool SegmentsMeet(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
    const float dx = x2 - x1, dy = y2 - y1, ex = x4 - x3, ey = y4 - y3;
    const float denominator = dx * ey - dy * ex;
    if (denominator == 0) return false;
    const float fx = x3 - x1, fy = y3 - y1;
    const float t = (fx * ey - fy * ex) / denominator;  // along the first
    const float s = (fx * dy - fy * dx) / denominator;  // along the second
    return t >= 0 && t <= 1 && s >= 0 && s <= 1;
}

}  // namespace

bool SkeletonBounds::PolygonIntersectsSegment(const Polygon& polygon, float x1, float y1, float x2, float y2) {
    const float* v = polygon.vertices.data();
    const int n = polygon.Count();
    for (int i = 0, prev = n - 1; i < n; prev = i++) {
        if (SegmentsMeet(x1, y1, x2, y2, v[2 * prev], v[2 * prev + 1], v[2 * i], v[2 * i + 1])) return true;
    }
    return false;
}

const SkeletonBounds::Polygon* SkeletonBounds::ContainsPoint(float x, float y) const {
    for (int i = 0; i < count; ++i)
        if (PolygonContainsPoint(polygons[i], x, y)) return &polygons[i];
    return nullptr;
}

const SkeletonBounds::Polygon* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    for (int i = 0; i < count; ++i)
        if (PolygonIntersectsSegment(polygons[i], x1, y1, x2, y2)) return &polygons[i];
    return nullptr;
}

bool SkeletonBounds::AabbContainsPoint(float x, float y) const {
    return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

bool SkeletonBounds::AabbIntersectsSegment(float x1, float y1, float x2, float y2) const {
    if (minX > maxX || minY > maxY) return false;
    // The part of the segment inside each slab, as a range of its parameter (ends included).
    float t0 = 0, t1 = 1;
    auto slab = [&](float from, float delta, float lo, float hi) {
        if (delta == 0) return from >= lo && from <= hi;
        float a = (lo - from) / delta, b = (hi - from) / delta;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        return t0 <= t1;
    };
    return slab(x1, x2 - x1, minX, maxX) && slab(y1, y2 - y1, minY, maxY);
}

}  // namespace skel
