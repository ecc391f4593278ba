#include "skeleton/clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "skeleton/bounds.h"
#include "skeleton/skeleton.h"

namespace skel {
namespace {

// Signed area of a polygon (x, y pairs): positive counter-clockwise.
double Area(const std::vector<float>& p) {
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; i += 2) a += p[i] * p[(i + 3) % n] - p[(i + 2) % n] * p[i + 1];
    return a / 2;
}

bool InsideEvenOdd(const std::vector<float>& polygon, float x, float y) {
    SkeletonBounds::Polygon p{nullptr, polygon};
    return SkeletonBounds::PolygonContainsPoint(p, x, y);
}

// Whether every corner of a part turns left or runs straight on.
bool ConvexCounterClockwise(const std::vector<float>& part) {
    const size_t n = part.size();
    for (size_t i = 0; i < n; i += 2) {
        double ax = part[i], ay = part[i + 1], bx = part[(i + 2) % n], by = part[(i + 3) % n];
        double cx = part[(i + 4) % n], cy = part[(i + 5) % n];
        if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) < -1e-9) return false;
    }
    return Area(part) > 0;
}

TEST(SkeletonClipper, ConvexPartsCoverThePolygonOnce) {
    const std::vector<float> lShape = {0, 0, 10, 0, 10, 4, 4, 4, 4, 10, 0, 10};
    std::vector<float> lReversed;
    for (size_t i = lShape.size(); i > 0; i -= 2) lReversed.insert(lReversed.end(), {lShape[i - 2], lShape[i - 1]});
    struct Case {
        const char* what;
        std::vector<float> polygon;
        int parts;  // -1: any number
    } cases[] = {
        {"triangle", {0, 0, 4, 0, 0, 3}, 1},
        {"triangle of area a tenth, clockwise", {0, 0, 0, 0.5f, 0.4f, 0}, 1},
        {"two squares touching at a corner", {0, 0, 2, 0, 2, 2, 4, 2, 4, 4, 2, 4, 2, 2, 0, 2}, 2},
        // An ear at the touching point's first visit would reach across into the other lobe.
        {"two lobes touching at a corner", {1, 3, 0, 1, 1, 1, 1, 3, 2, 1, 3, 0, 3, 3}, -1},
        {"square, clockwise", {0, 0, 0, 10, 10, 10, 10, 0}, 1},
        {"L, counter-clockwise", lShape, 2},
        {"L, clockwise", lReversed, 2},
        {"square with points on its sides and repeated", {0, 0, 5, 0, 10, 0, 10, 0, 10, 10, 0, 10, 0, 5, 0, 0}, 1},
        {"square with a spike of no width", {0, 0, 10, 0, 10, 10, 5, 10, 5, 15, 5, 10, 0, 10}, 1},
        {"U", {0, 0, 9, 0, 9, 9, 6, 9, 6, 3, 3, 3, 3, 9, 0, 9}, -1},
        {"star", {0, 10, 2, 3, 9.5f, 3, 3.5f, -1, 6, -8, 0, -3, -6, -8, -3.5f, -1, -9.5f, 3, -2, 3}, -1},
        {"comb", {0, 0, 12, 0, 12, 8, 10, 8, 10, 2, 8, 2, 8, 8, 6, 8, 6, 2, 4, 2, 4, 8, 2, 8, 2, 2, 0, 2}, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<float>> parts = Polygon_ConvexParts(c.polygon);
        if (c.parts >= 0) {
            EXPECT_EQ(static_cast<int>(parts.size()), c.parts) << c.what;
        }
        double area = 0;
        for (const auto& part : parts) {
            EXPECT_TRUE(ConvexCounterClockwise(part)) << c.what;
            area += Area(part);
        }
        EXPECT_NEAR(area, std::fabs(Area(c.polygon)), 1e-3) << c.what;
        // Every point of the polygon is in exactly one part, and no other point in any.
        for (float y = -9.7f; y < 16; y += 0.61f)
            for (float x = -9.9f; x < 13; x += 0.53f) {
                int holders = 0;
                for (const auto& part : parts) holders += InsideEvenOdd(part, x, y);
                ASSERT_EQ(holders, InsideEvenOdd(c.polygon, x, y) ? 1 : 0) << c.what << " at " << x << ", " << y;
            }
    }
}

TEST(SkeletonClipper, AConvexOutlineIsOnePartOfAllItsPoints) {
    // Regular outlines of 3 to 12 points either way round: one part, every point kept, counter-
    // clockwise, its points in the outline's cyclic order, taken whole without cutting a single
    // ear. Five points taken two apart (a star whose corners all turn the same way) wind twice
    // round: not one part.
    for (int n = 3; n <= 12; ++n)
        for (bool clockwise : {false, true}) {
            std::vector<float> polygon;
            for (int k = 0; k < n; ++k) {
                const double a = 0.3 + (clockwise ? -1 : 1) * 2 * 3.14159265358979 * k / n;
                polygon.insert(polygon.end(), {static_cast<float>(40 * std::cos(a)), static_cast<float>(40 * std::sin(a))});
            }
            ConvexPartsScratch scratch;
            std::vector<std::vector<float>> parts;
            Polygon_ConvexParts(polygon.data(), static_cast<int>(polygon.size()), scratch, parts);
            EXPECT_TRUE(scratch.triangles.empty()) << n << clockwise;
            ASSERT_EQ(parts.size(), 1u) << n << clockwise;
            ASSERT_EQ(parts[0].size(), polygon.size()) << n << clockwise;
            EXPECT_TRUE(ConvexCounterClockwise(parts[0])) << n << clockwise;
            // Each point's successor in the part is its neighbour on the outline (the next one
            // counter-clockwise).
            for (size_t i = 0; i < parts[0].size(); i += 2) {
                size_t at = 0;
                while (at < polygon.size() && (polygon[at] != parts[0][i] || polygon[at + 1] != parts[0][i + 1])) at += 2;
                ASSERT_LT(at, polygon.size());
                const size_t next = clockwise ? (at + polygon.size() - 2) % polygon.size() : (at + 2) % polygon.size();
                EXPECT_EQ(parts[0][(i + 2) % parts[0].size()], polygon[next]) << n << clockwise;
            }
        }
    std::vector<float> star;
    for (int k = 0; k < 5; ++k) {
        const double a = 3.14159265358979 / 2 + k * 4 * 3.14159265358979 / 5;
        star.insert(star.end(), {static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a))});
    }
    EXPECT_NE(Polygon_ConvexParts(star).size(), 1u);
}

// Whether two edges of an outline cross, overlap or one's end lies inside the other: more than
// the touching at shared points that a self-touching outline has.
bool EdgesMeetBeyondTheirPoints(const std::vector<float>& p) {
    const size_t n = p.size() / 2;
    auto turn = [&](size_t a, size_t b, size_t c) {
        return (double(p[2 * b]) - p[2 * a]) * (double(p[2 * c + 1]) - p[2 * a + 1]) -
               (double(p[2 * b + 1]) - p[2 * a + 1]) * (double(p[2 * c]) - p[2 * a]);
    };
    auto same = [&](size_t a, size_t b) { return p[2 * a] == p[2 * b] && p[2 * a + 1] == p[2 * b + 1]; };
    auto insideEdge = [&](size_t a, size_t b, size_t r) {
        return turn(a, b, r) == 0 && !same(a, r) && !same(b, r) && std::min(p[2 * a], p[2 * b]) <= p[2 * r] &&
               p[2 * r] <= std::max(p[2 * a], p[2 * b]) && std::min(p[2 * a + 1], p[2 * b + 1]) <= p[2 * r + 1] &&
               p[2 * r + 1] <= std::max(p[2 * a + 1], p[2 * b + 1]);
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const size_t a = i, b = (i + 1) % n, c = j, d = (j + 1) % n;
            const double d1 = turn(a, b, c), d2 = turn(a, b, d), d3 = turn(c, d, a), d4 = turn(c, d, b);
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
            if (insideEdge(a, b, c) || insideEdge(a, b, d) || insideEdge(c, d, a) || insideEdge(c, d, b)) return true;
        }
    return false;
}

// Outlines that touch themselves at a point (drawn at random on a 4 by 4 grid, their lobes wound
// the same way) are covered exactly once by their parts: an ear at a touching point never reaches
// into the outline's other lobe.
TEST(SkeletonClipper, PartsCoverAnOutlineTouchingItselfExactly) {
    std::mt19937 random(5);
    int outlines = 0;
    while (outlines < 1000) {
        const int n = 4 + static_cast<int>(random() % 5);
        std::vector<float> p;
        for (int i = 0; i < 2 * n; ++i) p.push_back(static_cast<float>(random() % 4));
        bool touches = false;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) touches |= p[2 * i] == p[2 * j] && p[2 * i + 1] == p[2 * j + 1];
        if (!touches || std::fabs(Area(p)) < 0.1 || EdgesMeetBeyondTheirPoints(p)) continue;
        // Lobes wound against each other make even-odd insides differ from the outline's area.
        int inside = 0;
        for (float y = 0.025f; y < 3; y += 0.05f)
            for (float x = 0.035f; x < 3; x += 0.05f) inside += InsideEvenOdd(p, x, y);
        if (std::fabs(inside * 0.0025 - std::fabs(Area(p))) > 0.08) continue;
        ++outlines;
        const std::vector<std::vector<float>> parts = Polygon_ConvexParts(p);
        for (float y = 0.05f; y < 3; y += 0.1f)
            for (float x = 0.07f; x < 3; x += 0.1f) {
                int holders = 0;
                for (const auto& part : parts) holders += InsideEvenOdd(part, x, y);
                ASSERT_EQ(holders, InsideEvenOdd(p, x, y) ? 1 : 0)
                    << "outline " << ::testing::PrintToString(p) << " at " << x << ", " << y;
            }
    }
}

TEST(SkeletonClipper, PolygonsOfNoAreaHaveNoParts) {
    const std::vector<float> cases[] = {{}, {1, 1}, {0, 0, 5, 5}, {0, 0, 5, 0, 10, 0}, {3, 3, 3, 3, 3, 3, 3, 3}};
    for (const auto& polygon : cases) EXPECT_TRUE(Polygon_ConvexParts(polygon).empty()) << polygon.size();
}

TEST(SkeletonClipper, PartsAreConvexForAnyOutline) {
    // Outlines of 3 to 12 points on a 5 x 5 grid: repeated points, straight runs, spikes and
    // crossings. Whatever the outline, the split ends and every part it gives is convex, as the
    // cut by each part's edges needs.
    uint32_t seed = 12345;
    auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(below));
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<float> polygon;
        for (int n = 3 + next(10); n > 0; --n) polygon.insert(polygon.end(), {float(next(5)), float(next(5))});
        for (const auto& part : Polygon_ConvexParts(polygon)) {
            ASSERT_GE(part.size(), 6u) << round;
            ASSERT_TRUE(ConvexCounterClockwise(part)) << round;
        }
    }
}

// A clipper started on a clipping polygon shown on a slot whose bone is at (bx, by).
struct Clip {
    BoneData boneData;
    SlotData slotData;
    Bone bone;
    Slot slot;
    ClippingAttachment attachment{"clip"};
    SkeletonClipper clipper;

    Clip(std::vector<float> polygon, float bx = 0, float by = 0, int endSlot = -1) {
        bone.data = &boneData;
        bone.worldX = bx, bone.worldY = by;
        slot.data = &slotData;
        slot.bone = &bone;
        attachment.vertices = std::move(polygon);
        attachment.worldVerticesLength = static_cast<int>(attachment.vertices.size());
        attachment.endSlot = endSlot;
    }
};

// The total signed area of the clipped triangles.
double ClippedArea(const SkeletonClipper& c) {
    double area = 0;
    const auto& v = c.clippedVertices;
    for (size_t t = 0; t < c.clippedTriangles.size(); t += 3) {
        int a = 2 * c.clippedTriangles[t], b = 2 * c.clippedTriangles[t + 1], d = 2 * c.clippedTriangles[t + 2];
        area += ((v[b] - v[a]) * (v[d + 1] - v[a + 1]) - (v[b + 1] - v[a + 1]) * (v[d] - v[a])) / 2.0;
    }
    return area;
}

// A square (x0, y0)-(x1, y1) drawn as a region is, corners bottom-right, bottom-left, top-left,
// top-right with triangles 0 1 2, 2 3 0 (clockwise, y up: their signed area is minus the square's),
// and texture coordinates that follow the position: u = x / 10, v = 1 - y / 10.
struct Square {
    float vertices[8], uvs[8];
    uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    Square(float x0, float y0, float x1, float y1) {
        const float corners[8] = {x1, y0, x0, y0, x0, y1, x1, y1};
        for (int i = 0; i < 8; i += 2) {
            vertices[i] = corners[i], vertices[i + 1] = corners[i + 1];
            uvs[i] = corners[i] / 10, uvs[i + 1] = 1 - corners[i + 1] / 10;
        }
    }
};

TEST(SkeletonClipper, ClippedAreaAndTextureCoordinates) {
    struct Case {
        const char* what;
        std::vector<float> clip;
        float square[4];
        double area;
    } cases[] = {
        {"triangle inside the square", {2, 2, 8, 2, 5, 9}, {0, 0, 10, 10}, 21},
        {"triangle over one corner", {-5, -5, 10, -5, -5, 10}, {0, 0, 10, 10}, 12.5},
        {"L inside", {0, 0, 10, 0, 10, 4, 4, 4, 4, 10, 0, 10}, {0, 0, 10, 10}, 64},
        {"L, clockwise", {0, 10, 4, 10, 4, 4, 10, 4, 10, 0, 0, 0}, {0, 0, 10, 10}, 64},
        // The L over a square that reaches past its arms: 10 x 4 + 4 x 6 of it, less what lies
        // left of x = 2 (2 x 10).
        {"L over part of the square", {0, 0, 10, 0, 10, 4, 4, 4, 4, 10, 0, 10}, {2, 0, 12, 10}, 8 * 4 + 2 * 6},
        {"square inside the U's notch", {0, 0, 9, 0, 9, 9, 6, 9, 6, 3, 3, 3, 3, 9, 0, 9}, {3.5f, 4, 5.5f, 8}, 0},
        {"clip around the square", {-1, -1, 20, -1, 20, 20, -1, 20}, {0, 0, 10, 10}, 100},
        {"clip far away", {50, 50, 60, 50, 55, 60}, {0, 0, 10, 10}, 0},
    };
    for (const Case& c : cases) {
        Clip clip(c.clip);
        ASSERT_GT(clip.clipper.ClipStart(clip.slot, clip.attachment), 0) << c.what;
        Square sq(c.square[0], c.square[1], c.square[2], c.square[3]);
        clip.clipper.ClipTriangles(sq.vertices, 8, sq.triangles, 6, sq.uvs, 2);
        const SkeletonClipper& out = clip.clipper;
        EXPECT_NEAR(-ClippedArea(out), c.area, 1e-3) << c.what;
        ASSERT_EQ(out.clippedUVs.size(), out.clippedVertices.size()) << c.what;
        for (size_t i = 0; i < out.clippedVertices.size(); i += 2) {
            EXPECT_NEAR(out.clippedUVs[i], out.clippedVertices[i] / 10, 1e-5) << c.what;
            EXPECT_NEAR(out.clippedUVs[i + 1], 1 - out.clippedVertices[i + 1] / 10, 1e-5) << c.what;
        }
        for (uint16_t index : out.clippedTriangles) ASSERT_LT(index * 2u, out.clippedVertices.size()) << c.what;
    }
}

TEST(SkeletonClipper, TrianglesInsideAPartAreCopiedAsTheyAre) {
    Clip clip({-1, -1, 20, -1, -1, 20});
    clip.clipper.ClipStart(clip.slot, clip.attachment);
    Square sq(0, 0, 10, 10);
    clip.clipper.ClipTriangles(sq.vertices, 8, sq.triangles, 6, sq.uvs, 2);
    // The first triangle lies inside; the second (2 3 0: top-left, top-right, bottom-right) pokes out
    // past x + y = 19 at (10, 10) and is cut: its piece keeps the triangle's winding.
    const auto& v = clip.clipper.clippedVertices;
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 6), std::vector<float>(sq.vertices, sq.vertices + 6));
    EXPECT_EQ(std::vector<uint16_t>(clip.clipper.clippedTriangles.begin(), clip.clipper.clippedTriangles.begin() + 3),
              (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_NEAR(ClippedArea(clip.clipper), -(100 - 0.5), 1e-3);

    // Counter-clockwise source triangles come out counter-clockwise.
    uint16_t reversed[6] = {0, 2, 1, 2, 0, 3};
    clip.clipper.ClipTriangles(sq.vertices, 8, reversed, 6, sq.uvs, 2);
    EXPECT_NEAR(ClippedArea(clip.clipper), 100 - 0.5, 1e-3);

    // Indices past the vertices given are left out, not read.
    uint16_t beyond[6] = {0, 1, 4, 0, 1, 2};
    clip.clipper.ClipTriangles(sq.vertices, 8, beyond, 6, sq.uvs, 2);
    EXPECT_EQ(clip.clipper.clippedTriangles.size(), 3u);
}

TEST(SkeletonClipper, WiderStrideAndTheSlotBone) {
    // The clip square (0, 0)-(10, 10) on a bone at (5, 0) covers x 5..15: half of a 10 x 10 square.
    Clip clip({0, 0, 10, 0, 10, 10, 0, 10}, 5, 0);
    ASSERT_EQ(clip.clipper.ClipStart(clip.slot, clip.attachment), 1);
    Square sq(0, 0, 10, 10);
    // Vertices and coordinates interleaved 4 floats apart.
    float mixed[16];
    for (int i = 0; i < 4; ++i) {
        mixed[4 * i] = sq.vertices[2 * i], mixed[4 * i + 1] = sq.vertices[2 * i + 1];
        mixed[4 * i + 2] = sq.uvs[2 * i], mixed[4 * i + 3] = sq.uvs[2 * i + 1];
    }
    clip.clipper.ClipTriangles(mixed, 16, sq.triangles, 6, mixed + 2, 4);
    EXPECT_NEAR(-ClippedArea(clip.clipper), 50, 1e-3);
    const auto& v = clip.clipper.clippedVertices;
    for (size_t i = 0; i < v.size(); i += 2) {
        EXPECT_GE(v[i], 5 - 1e-4f);
        EXPECT_NEAR(clip.clipper.clippedUVs[i], v[i] / 10, 1e-5);
    }
}

// Slots 0..3 in draw order: slot 0 shows the clip, whose end slot is given; after each slot is
// drawn the clipper hears of its end, as the drawing loop does. Which slots were drawn clipped?
std::vector<bool> DrawnClipped(int endSlot) {
    Clip clip({0, 0, 10, 0, 10, 10, 0, 10}, 0, 0, endSlot);
    SlotData datas[4];
    Slot slots[4];
    for (int i = 0; i < 4; ++i) {
        datas[i].index = i;
        slots[i].data = &datas[i];
        slots[i].bone = &clip.bone;
    }
    Square sq(5, 5, 15, 15);  // a quarter of it lies in the clip
    std::vector<bool> clipped;
    for (int i = 0; i < 4; ++i) {
        if (i == 0) {
            clip.clipper.ClipStart(slots[0], clip.attachment);
            continue;
        }
        clip.clipper.ClipTriangles(sq.vertices, 8, sq.triangles, 6, sq.uvs, 2);
        clipped.push_back(std::fabs(-ClippedArea(clip.clipper) - 25) < 1e-3);
        clip.clipper.ClipEnd(slots[i]);
    }
    clip.clipper.ClipEnd();
    EXPECT_FALSE(clip.clipper.IsClipping());
    return clipped;
}

TEST(SkeletonClipper, ClippingEndsAfterTheEndSlotIsDrawn) {
    EXPECT_EQ(DrawnClipped(2), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(DrawnClipped(1), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(DrawnClipped(-1), (std::vector<bool>{true, true, true}));  // to the end of the draw order
}

TEST(SkeletonClipper, StartWhileClippingAndDegenerateClips) {
    Clip first({0, 0, 10, 0, 10, 10, 0, 10});
    Clip second({0, 0, 1, 0, 0, 1});
    ASSERT_EQ(first.clipper.ClipStart(first.slot, first.attachment), 1);
    EXPECT_EQ(first.clipper.ClipStart(second.slot, second.attachment), 0);  // ignored: the first clip stays
    Square sq(0, 0, 10, 10);
    first.clipper.ClipTriangles(sq.vertices, 8, sq.triangles, 6, sq.uvs, 2);
    EXPECT_NEAR(-ClippedArea(first.clipper), 100, 1e-3);
    first.clipper.ClipEnd();

    // Too few points: clipping does not start, triangles pass as they are.
    Clip two({0, 0, 5, 5});
    EXPECT_EQ(two.clipper.ClipStart(two.slot, two.attachment), 0);
    EXPECT_FALSE(two.clipper.IsClipping());
    two.clipper.ClipTriangles(sq.vertices, 8, sq.triangles, 6, sq.uvs, 2);
    EXPECT_NEAR(-ClippedArea(two.clipper), 100, 1e-3);

    // A clip of no area (collapsed onto a line): clipping, and everything it clips vanishes.
    Clip flat({0, 0, 5, 0, 10, 0});
    EXPECT_EQ(flat.clipper.ClipStart(flat.slot, flat.attachment), 0);
    EXPECT_TRUE(flat.clipper.IsClipping());
    flat.clipper.ClipTriangles(sq.vertices, 8, sq.triangles, 6, sq.uvs, 2);
    EXPECT_TRUE(flat.clipper.clippedTriangles.empty());
}

}  // namespace
}  // namespace skel
