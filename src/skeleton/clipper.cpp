#include "skeleton/clipper.h"

#include <algorithm>

#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"

namespace skel {

namespace {

// Twice the signed area of triangle (a, b, c): positive when counter-clockwise. In double, so
// that the turns of float input are exact enough to tell straight from turning.
double Turn(const float* p, int a, int b, int c) {
    const double ax = p[2 * a], ay = p[2 * a + 1];
    return (p[2 * b] - ax) * (p[2 * c + 1] - ay) - (p[2 * b + 1] - ay) * (p[2 * c] - ax);
}

bool SamePoint(const float* p, int a, int b) { return p[2 * a] == p[2 * b] && p[2 * a + 1] == p[2 * b + 1]; }

// Whether point j lies in counter-clockwise triangle (a, b, c) or on its edges.
bool InTriangle(const float* p, int a, int b, int c, int j) {
    return Turn(p, a, b, j) >= 0 && Turn(p, b, c, j) >= 0 && Turn(p, c, a, j) >= 0;
}

// Drops points of the ring that add no area: a point repeating the next, and a point straight on
// between its neighbours or at the tip of a spike of no width (until none is left).
void DropFlatPoints(const float* p, std::vector<int>& ring) {
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (size_t k = 0; ring.size() >= 3 && k < ring.size();) {
            const size_t n = ring.size();
            const int a = ring[(k + n - 1) % n], b = ring[k], c = ring[(k + 1) % n];
            if (SamePoint(p, b, c) || Turn(p, a, b, c) == 0) {
                ring.erase(ring.begin() + k);
                dropped = true;
            } else {
                ++k;
            }
        }
    }
}

// Ear clipping of the ring (counter-clockwise) into scratch.triangles.
void CutEars(const float* p, ConvexPartsScratch& s) {
    std::vector<int>& ring = s.ring;
    auto at = [&](int k) { return ring[(k + ring.size()) % ring.size()]; };
    for (;;) {
        DropFlatPoints(p, ring);
        const int n = static_cast<int>(ring.size());
        if (n < 3) return;
        if (n == 3) {
            if (Turn(p, ring[0], ring[1], ring[2]) > 0) s.triangles.insert(s.triangles.end(), ring.begin(), ring.end());
            return;
        }
        int cut = -1, fallback = -1;
        for (int k = 0; k < n && cut < 0; ++k) {
            const int a = at(k - 1), b = ring[k], c = at(k + 1);
            if (Turn(p, a, b, c) < 0) continue;  // reflex
            if (fallback < 0) fallback = k;
            bool ear = true;
            for (int m = 0; m < n && ear; ++m) {
                const int j = ring[m];
                if (j == a || j == b || j == c) continue;
                // A point where the outline touches itself at one of the ear's corners blocks the
                // ear only when one of its edges runs into the ear's angle there (the outline's
                // other lobe reaching into the ear); otherwise it does not.
                const int corner = SamePoint(p, j, a) ? 0 : SamePoint(p, j, b) ? 1 : SamePoint(p, j, c) ? 2 : -1;
                if (corner >= 0) {
                    const int ears[3] = {a, b, c};
                    const int x = ears[corner], next = ears[(corner + 1) % 3], previous = ears[(corner + 2) % 3];
                    for (const int q : {at(m - 1), at(m + 1)})
                        if (!SamePoint(p, q, x) && Turn(p, x, next, q) > 0 && Turn(p, x, q, previous) > 0) ear = false;
                    continue;
                }
                ear = !InTriangle(p, a, b, c, j);
            }
            if (ear) cut = k;
        }
        // No clean ear (a self-touching or crossing outline): cut the first convex corner anyway,
        // or drop a point, so the loop always ends.
        if (cut < 0) cut = fallback;
        if (cut < 0) {
            ring.erase(ring.begin());
            continue;
        }
        s.triangles.push_back(at(cut - 1));
        s.triangles.push_back(ring[cut]);
        s.triangles.push_back(at(cut + 1));
        ring.erase(ring.begin() + cut);
    }
}

// Adds ear (a, b, c) to a part it shares an edge with when the part stays convex, else makes a
// part of it. Parts and ears are counter-clockwise, so a shared edge runs opposite ways in the two.
void MergeEar(const float* p, ConvexPartsScratch& s, int a, int b, int c) {
    const int ear[3] = {a, b, c};
    for (int q = s.partCount - 1; q >= 0; --q) {
        std::vector<int>& part = s.parts[q];
        const int n = static_cast<int>(part.size());
        for (int k = 0; k < n; ++k) {
            const int x = part[k], y = part[(k + 1) % n];
            for (int e = 0; e < 3; ++e) {
                if (ear[e] != y || ear[(e + 1) % 3] != x) continue;
                // The ear's third point goes between x and y: the corners at x and y must still
                // turn left (or run straight on).
                const int t = ear[(e + 2) % 3];
                const int beforeX = part[(k + n - 1) % n], afterY = part[(k + 2) % n];
                if (Turn(p, beforeX, x, t) < 0 || Turn(p, t, y, afterY) < 0) continue;
                part.insert(part.begin() + k + 1, t);
                return;
            }
        }
    }
    if (s.partCount == static_cast<int>(s.parts.size())) s.parts.emplace_back();
    std::vector<int>& part = s.parts[s.partCount++];
    part.assign(ear, ear + 3);
}

// Whether the ring (counter-clockwise) is already convex: every corner turns left and the outline
// winds once (the edges' x and y directions each change sign at most twice). Ear clipping cuts such
// a ring into ears that all merge back into one part: the ring started at its last point (a
// triangle as it is).
bool RingConvex(const float* p, const std::vector<int>& ring) {
    const size_t n = ring.size();
    int xFlips = 0, yFlips = 0;
    float lastDx = 0, lastDy = 0;
    for (size_t k = 0; k < n + 1; ++k) {
        const int a = ring[k % n], b = ring[(k + 1) % n], c = ring[(k + 2) % n];
        if (k < n && !(Turn(p, a, b, c) > 0)) return false;
        const float dx = p[2 * b] - p[2 * a], dy = p[2 * b + 1] - p[2 * a + 1];
        if (dx != 0) {
            if (lastDx != 0 && (dx > 0) != (lastDx > 0)) ++xFlips;
            lastDx = dx;
        }
        if (dy != 0) {
            if (lastDy != 0 && (dy > 0) != (lastDy > 0)) ++yFlips;
            lastDy = dy;
        }
    }
    return xFlips <= 2 && yFlips <= 2;
}

}  // namespace

void Polygon_ConvexParts(const float* polygon, int floats, ConvexPartsScratch& s,
                         std::vector<std::vector<float>>& parts) {
    const int count = std::max(floats, 0) / 2;
    // The ring without repeated neighbours (the first point repeated at the end included).
    s.ring.clear();
    for (int i = 0; i < count; ++i)
        if (s.ring.empty() || !SamePoint(polygon, s.ring.back(), i)) s.ring.push_back(i);
    while (s.ring.size() > 1 && SamePoint(polygon, s.ring.front(), s.ring.back())) s.ring.pop_back();
    s.triangles.clear();
    s.partCount = 0;
    if (s.ring.size() >= 3) {
        double area = 0;
        for (size_t k = 1; k + 1 < s.ring.size(); ++k) area += Turn(polygon, s.ring[0], s.ring[k], s.ring[k + 1]);
        if (area < 0) std::reverse(s.ring.begin(), s.ring.end());
        if (area != 0 && RingConvex(polygon, s.ring)) {
            if (s.parts.empty()) s.parts.emplace_back();
            // A triangle is its own ear; a larger ring's first ear is at its first point.
            const bool triangle = s.ring.size() == 3;
            s.parts[0].assign(triangle ? s.ring.begin() : s.ring.end() - 1, s.ring.end());
            s.parts[0].insert(s.parts[0].end(), s.ring.begin(), triangle ? s.ring.begin() : s.ring.end() - 1);
            s.partCount = 1;
        } else if (area != 0) {
            CutEars(polygon, s);
        }
    }
    for (size_t t = 0; t < s.triangles.size(); t += 3)
        MergeEar(polygon, s, s.triangles[t], s.triangles[t + 1], s.triangles[t + 2]);
    parts.resize(s.partCount);
    for (int q = 0; q < s.partCount; ++q) {
        parts[q].clear();
        for (int i : s.parts[q]) {
            parts[q].push_back(polygon[2 * i]);
            parts[q].push_back(polygon[2 * i + 1]);
        }
    }
}

std::vector<std::vector<float>> Polygon_ConvexParts(const std::vector<float>& polygon) {
    ConvexPartsScratch scratch;
    std::vector<std::vector<float>> parts;
    Polygon_ConvexParts(polygon.data(), static_cast<int>(polygon.size()), scratch, parts);
    return parts;
}

// ---- the clipper ------------------------------------------------------------------------------

int SkeletonClipper::ClipStart(const Slot& slot, const ClippingAttachment& clip) {
    if (clip_) return 0;
    const int n = clip.worldVerticesLength;
    if (n < 6) return 0;
    polygon_.resize(n);
    VertexAttachment_ComputeWorldVertices(clip, slot, 0, n, polygon_.data(), 0, 2);
    Polygon_ConvexParts(polygon_.data(), n, scratch_, parts_);
    clip_ = &clip;
    return static_cast<int>(parts_.size());
}

void SkeletonClipper::ClipEnd(const Slot& slot) {
    if (clip_ && slot.data && clip_->endSlot == slot.data->index) ClipEnd();
}

void SkeletonClipper::ClipEnd() { clip_ = nullptr; }

void SkeletonClipper::AddTriangle(const float* p, const float* uv) {
    const auto base = static_cast<uint16_t>(clippedVertices.size() / 2);
    clippedVertices.insert(clippedVertices.end(), p, p + 6);
    clippedUVs.insert(clippedUVs.end(), uv, uv + 6);
    clippedTriangles.insert(clippedTriangles.end(),
                            {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
}

void SkeletonClipper::ClipTriangles(const float* vertices, int vertexFloats, const uint16_t* triangles,
                                    int indexCount, const float* uvs, int stride) {
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
    // Output indices are 16 bits: pieces that would number vertices past that are left out.
    constexpr size_t kMaxVertices = 65536;
    for (int t = 0; t + 2 < indexCount; t += 3) {
        const int i0 = triangles[t] * stride, i1 = triangles[t + 1] * stride, i2 = triangles[t + 2] * stride;
        if (std::max({i0, i1, i2}) + 1 >= vertexFloats) continue;
        const float p[6] = {vertices[i0], vertices[i0 + 1], vertices[i1], vertices[i1 + 1], vertices[i2], vertices[i2 + 1]};
        const float uv[6] = {uvs[i0], uvs[i0 + 1], uvs[i1], uvs[i1 + 1], uvs[i2], uvs[i2 + 1]};
        if (!clip_) {
            if (clippedVertices.size() / 2 + 3 > kMaxVertices) break;
            AddTriangle(p, uv);
            continue;
        }
        // Barycentric weights of a point in the source triangle give its texture coordinates.
        const float d = (p[3] - p[5]) * (p[0] - p[4]) + (p[4] - p[2]) * (p[1] - p[5]);
        if (d == 0) continue;  // no area: nothing to draw
        const float invD = 1 / d;

        for (const std::vector<float>& part : parts_) {
            const int edges = static_cast<int>(part.size() / 2);
            // Edge e of the part: its start (ex, ey) and direction (dx, dy); its inner side is on the
            // left (the part is counter-clockwise).
            float ex, ey, dx, dy;
            auto edge = [&](int e) {
                ex = part[2 * e], ey = part[2 * e + 1];
                dx = part[(2 * e + 2) % part.size()] - ex, dy = part[(2 * e + 3) % part.size()] - ey;
            };
            // Wholly inside this part: the triangle as it is, and no other part holds any of it.
            bool inside = true;
            for (int e = 0; e < edges && inside; ++e) {
                edge(e);
                for (int v = 0; v < 6 && inside; v += 2) inside = dx * (p[v + 1] - ey) - dy * (p[v] - ex) >= 0;
            }
            if (inside) {
                if (clippedVertices.size() / 2 + 3 <= kMaxVertices) AddTriangle(p, uv);
                break;
            }
            // Sutherland-Hodgman: the triangle cut by each edge's inner half-plane in turn.
            input_.assign(p, p + 6);
            for (int e = 0; e < edges && input_.size() >= 6; ++e) {
                edge(e);
                output_.clear();
                const size_t m = input_.size();
                float sx = input_[m - 2], sy = input_[m - 1];
                float sSide = dx * (sy - ey) - dy * (sx - ex);
                for (size_t k = 0; k < m; k += 2) {
                    const float x = input_[k], y = input_[k + 1];
                    const float side = dx * (y - ey) - dy * (x - ex);
                    // Crossing from one side strictly to the other (a point on the line is kept
                    // as it is, not doubled by a crossing at itself).
                    if ((side > 0 && sSide < 0) || (side < 0 && sSide > 0)) {
                        const float f = sSide / (sSide - side);
                        output_.push_back(sx + (x - sx) * f);
                        output_.push_back(sy + (y - sy) * f);
                    }
                    if (side >= 0) {
                        output_.push_back(x);
                        output_.push_back(y);
                    }
                    sx = x, sy = y, sSide = side;
                }
                std::swap(input_, output_);
            }
            const size_t points = input_.size() / 2;
            if (points < 3 || clippedVertices.size() / 2 + points > kMaxVertices) continue;
            const auto base = static_cast<uint16_t>(clippedVertices.size() / 2);
            for (size_t k = 0; k < input_.size(); k += 2) {
                const float x = input_[k], y = input_[k + 1];
                const float w0 = ((p[3] - p[5]) * (x - p[4]) + (p[4] - p[2]) * (y - p[5])) * invD;
                const float w1 = ((p[5] - p[1]) * (x - p[4]) + (p[0] - p[4]) * (y - p[5])) * invD;
                const float w2 = 1 - w0 - w1;
                clippedVertices.push_back(x);
                clippedVertices.push_back(y);
                clippedUVs.push_back(uv[0] * w0 + uv[2] * w1 + uv[4] * w2);
                clippedUVs.push_back(uv[1] * w0 + uv[3] * w1 + uv[5] * w2);
            }
            for (size_t k = 1; k + 1 < points; ++k) {
                clippedTriangles.push_back(base);
                clippedTriangles.push_back(static_cast<uint16_t>(base + k));
                clippedTriangles.push_back(static_cast<uint16_t>(base + k + 1));
            }
        }
    }
}

}  // namespace skel
