/*
 * Checks SkeletonBounds first on polygons written by hand, then on polygons gathered from a small
 * skeleton. Vertices are flat x, y pairs, and the last vertex joins back to the first. The tests
 * share two rules: the first count entries of polygons are live while later ones are leftover
 * storage, and the box follows the polygons when UpdateBox runs or Update is called with true.
 * Tests that fill polygons directly therefore set count themselves.
 */
#include "skeleton/bounds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "skeleton/skeleton.h"

namespace skel {
namespace {

using Polygon = SkeletonBounds::Polygon;

// Four corners as eight floats, counterclockwise with y pointing up. The clockwise one holds the
// same corners in reverse, to show that winding does not change the answers.
const std::vector<float> kSquare = {0, 0, 10, 0, 10, 10, 0, 10};
const std::vector<float> kSquareClockwise = {0, 0, 0, 10, 10, 10, 10, 0};
// An L: the square less its top-right 6 x 6.
const std::vector<float> kL = {0, 0, 10, 0, 10, 4, 4, 4, 4, 10, 0, 10};
// A five-pointed star drawn in one stroke: its middle is wound twice, so even-odd leaves it out.
const std::vector<float> kStar = {0, 10, 6, -8, -9.5f, 3, 9.5f, 3, -6, -8};

// Even-odd means a point is inside when an odd number of edges cross its row to its left. On the
// star's row y = 0 the crossings lie near -5.3, -3.3, 3.3 and 5.3; two are left of x = 0, so the
// middle is outside. At y = 8 they lie near -0.7 and 0.7, so one is left of x = 0 and the point is
// inside.
TEST(SkeletonBounds, PolygonContainsPointEvenOdd) {
    struct Case {
        const char* what;
        const std::vector<float>* polygon;
        float x, y;
        bool inside;
    } cases[] = {
        {"square, middle", &kSquare, 5, 5, true},
        {"square, right of it", &kSquare, 15, 5, false},
        {"square, left of it", &kSquare, -1, 5, false},
        {"square, above it", &kSquare, 5, 11, false},
        {"clockwise square, middle", &kSquareClockwise, 5, 5, true},
        {"clockwise square, below it", &kSquareClockwise, 5, -0.5f, false},
        {"L, lower arm", &kL, 8, 2, true},
        {"L, upper arm", &kL, 2, 8, true},
        {"L, the cut-out corner", &kL, 8, 8, false},
        {"star, a point", &kStar, 0, 8, true},
        {"star, the middle", &kStar, 0, 0, false},
        {"star, outside between points", &kStar, 5, 6, false},
    };
    for (const Case& c : cases) {
        // The point test works on vertices alone, so no attachment is needed.
        Polygon polygon{nullptr, *c.polygon};
        EXPECT_EQ(SkeletonBounds::PolygonContainsPoint(polygon, c.x, c.y), c.inside) << c.what;
    }
}

// A row's crossings answer every point of the row as the point test does, on the boundary too:
// the L, the star and the square together, rows and points a quarter apart.
TEST(SkeletonBounds, RowCrossingsAnswerAsThePointTest) {
    SkeletonBounds bounds;
    for (const std::vector<float>* v : {&kL, &kStar, &kSquare}) bounds.polygons.push_back({nullptr, *v});
    // The polygons were pushed by hand, so count has to be set to match.
    bounds.count = 3;
    std::vector<float> crossings;
    std::vector<int> ends;
    int inside = 0;
    for (float y = -10; y <= 11; y += 0.25f) {
        // Both vectors are reused from row to row. The size check that follows would fail if the
        // call appended to the old ends instead of replacing them.
        bounds.RowCrossings(y, crossings, ends);
        ASSERT_EQ(ends.size(), 3u);
        for (float x = -11; x <= 11; x += 0.25f)
            for (int p = 0; p < 3; ++p) {
                int below = 0;
                // The crossings of all polygons lie in one array, and ends[p] is one past the last
                // of polygon p, so its range starts where the previous one ended. The comparison
                // is strict: a crossing exactly at x is not counted, which matters on boundaries.
                // Steps of a quarter are exact in floats, so the grid really lands on them.
                for (int k = p ? ends[p - 1] : 0; k < ends[p]; ++k) below += crossings[k] < x;
                const bool expected = SkeletonBounds::PolygonContainsPoint(bounds.polygons[p], x, y);
                ASSERT_EQ(below % 2 == 1, expected) << p << " at " << x << "," << y;
                inside += expected;
            }
    }
    // Guards against agreement for the wrong reason, such as both sides answering "outside"
    // everywhere. The square alone covers about 40 x 40 = 1600 grid points.
    EXPECT_GT(inside, 1000);
}

// What counts is meeting an edge, not overlapping the area, so a segment wholly inside gives
// false. Ending on an edge or passing through a corner does count.
TEST(SkeletonBounds, PolygonIntersectsSegmentAlongEveryEdge) {
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool crosses;
    } cases[] = {
        {"through the last edge (last vertex to the first)", -5, 5, 5, 5, true},
        {"through the first edge", 5, -5, 5, 5, true},
        {"through two opposite edges", -5, 5, 15, 5, true},
        {"wholly inside", 2, 2, 8, 8, false},
        {"wholly outside", 15, 5, 20, 5, false},
        {"its line crosses, it stops short", -5, 5, -1, 5, false},
        {"ending on an edge", 5, 5, 10, 5, true},
        {"through a corner", -5, -5, 5, 5, true},
    };
    for (const auto* vertices : {&kSquare, &kSquareClockwise}) {
        Polygon polygon{nullptr, *vertices};
        for (const Case& c : cases)
            EXPECT_EQ(SkeletonBounds::PolygonIntersectsSegment(polygon, c.x1, c.y1, c.x2, c.y2), c.crosses)
                << c.what << (vertices == &kSquare ? "" : ", clockwise");
    }
}

TEST(SkeletonBounds, FirstPolygonAnsweringAndTheBox) {
    SkeletonBounds bounds;
    bounds.polygons = {{nullptr, kSquare}, {nullptr, {20, 0, 30, 0, 30, 10}}, {nullptr, {100, 100, 110, 100, 105, 110}}};
    bounds.count = 2;  // the third is storage kept from an earlier update
    // Takes in the first two polygons, giving 0 to 30 by 0 to 10. Had the third been included, the
    // maximum would be 110 in both directions.
    bounds.UpdateBox();
    EXPECT_EQ(bounds.minX, 0);
    EXPECT_EQ(bounds.minY, 0);
    EXPECT_EQ(bounds.maxX, 30);
    EXPECT_EQ(bounds.maxY, 10);
    EXPECT_EQ(bounds.ContainsPoint(5, 5), &bounds.polygons[0]);
    EXPECT_EQ(bounds.ContainsPoint(29, 1), &bounds.polygons[1]);
    // This point lies inside the third polygon, so null shows that the search stops at count.
    EXPECT_EQ(bounds.ContainsPoint(105, 102), nullptr);
    // The segment meets both live polygons; the earlier one in the list is returned.
    EXPECT_EQ(bounds.IntersectsSegment(-5, 5, 25, 5), &bounds.polygons[0]);
    EXPECT_EQ(bounds.IntersectsSegment(25, -5, 25, 20), &bounds.polygons[1]);
    EXPECT_EQ(bounds.IntersectsSegment(100, 105, 110, 105), nullptr);

    // Unlike the polygon test, a segment wholly inside the box counts as meeting it. The "past the
    // top-left corner" case overlaps the box's range in both x and y, yet at x = 0 it is already
    // at about y = 14.5, above the box's 10, so comparing ranges alone would get it wrong.
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool meets;
    } segments[] = {
        {"inside", 1, 1, 2, 2, true},
        {"across", -5, 5, 40, 5, true},
        {"from inside out", 15, 5, 15, 50, true},
        {"left of it", -5, -5, -1, 20, false},
        {"past the top-left corner", -5, 8, 8, 25, false},
        {"touching the corner", -5, 5, 5, -5, true},
        {"upright, right of it", 31, -5, 31, 20, false},
    };
    for (const Case& c : segments)
        EXPECT_EQ(bounds.AabbIntersectsSegment(c.x1, c.y1, c.x2, c.y2), c.meets) << c.what;
    // The box includes its border: (30, 10) is its maximum corner.
    EXPECT_TRUE(bounds.AabbContainsPoint(30, 10));
    EXPECT_FALSE(bounds.AabbContainsPoint(30.5f, 5));

    // No polygons: an empty box that holds and meets nothing.
    bounds.count = 0;
    bounds.UpdateBox();
    // With the minimum above the maximum, no point can satisfy both limits.
    EXPECT_GT(bounds.minX, bounds.maxX);
    EXPECT_FALSE(bounds.AabbContainsPoint(0, 0));
    EXPECT_FALSE(bounds.AabbIntersectsSegment(-1e30f, 0, 1e30f, 0));
    // The square is still in storage and holds this point, so null comes from count being 0.
    EXPECT_EQ(bounds.ContainsPoint(5, 5), nullptr);
}

// Of four slots, two should yield a polygon: slot 1 holds a region, which is no bounding box, and
// slot 2 sits on an inactive bone.
TEST(SkeletonBounds, UpdateTakesTheBoxesOfActiveSlotsInSlotOrder) {
    SkeletonData data;
    for (int i = 0; i < 3; ++i) {
        BoneData b;
        b.index = i, b.name = "b" + std::to_string(i), b.parent = i - 1;
        data.bones.push_back(b);
    }
    const int slotBones[4] = {0, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
        SlotData s;
        s.index = i, s.name = "s" + std::to_string(i), s.bone = slotBones[i];
        data.slots.push_back(s);
    }
    Skeleton skeleton(data);
    for (int i = 0; i < 3; ++i) {
        Bone& b = skeleton.bones[i];
        // World transforms are written directly as an identity matrix plus a shift, so bone i
        // moves its square by 100 * i in x.
        b.a = 1, b.b = 0, b.c = 0, b.d = 1, b.worldX = 100.0f * i, b.worldY = 0;
    }
    skeleton.bones[1].active = false;  // skin-only and not in the skin
    auto square = [](const char* name) {
        BoundingBoxAttachment box(name);
        box.vertices = kSquare;
        // Counts floats, not corners: four corners of two coordinates.
        box.worldVerticesLength = 8;
        return box;
    };
    // The slots are given the addresses of these locals, so they must stay alive while the
    // skeleton is being read.
    BoundingBoxAttachment first = square("first"), hidden = square("hidden"), last = square("last");
    RegionAttachment region("region");
    skeleton.slots[0].attachment = &first;
    skeleton.slots[1].attachment = &region;
    skeleton.slots[2].attachment = &hidden;
    skeleton.slots[3].attachment = &last;

    SkeletonBounds bounds;
    // True also refreshes the box, so no separate UpdateBox call is needed here.
    bounds.Update(skeleton, true);
    ASSERT_EQ(bounds.count, 2);
    EXPECT_EQ(bounds.polygons[0].attachment, &first);
    EXPECT_EQ(bounds.polygons[1].attachment, &last);
    // The square's corners shifted by bone 2's worldX of 200.
    EXPECT_EQ(bounds.polygons[1].vertices, (std::vector<float>{200, 0, 210, 0, 210, 10, 200, 10}));
    EXPECT_EQ(bounds.minX, 0);
    EXPECT_EQ(bounds.maxX, 210);
    EXPECT_EQ(bounds.maxY, 10);
    EXPECT_EQ(bounds.ContainsPoint(205, 5), &bounds.polygons[1]);
    // The hidden square would cover x from 100 to 110 here.
    EXPECT_EQ(bounds.ContainsPoint(105, 5), nullptr);

    // Warm: the next update reuses the polygons' storage.
    const float* storage = bounds.polygons[1].vertices.data();
    skeleton.bones[2].worldY = 50;
    bounds.Update(skeleton, false);
    // The same data pointer means the vertices were overwritten in place, without a new
    // allocation.
    EXPECT_EQ(bounds.polygons[1].vertices.data(), storage);
    EXPECT_EQ(bounds.polygons[1].vertices[1], 50);
    EXPECT_EQ(bounds.maxY, 10);  // the box only moves when asked
    bounds.UpdateBox();
    EXPECT_EQ(bounds.maxY, 60);

    skeleton.slots[0].attachment = nullptr;
    bounds.Update(skeleton, true);
    ASSERT_EQ(bounds.count, 1);
    // With slot 0 empty, the box that was second moves to the front: live polygons are packed from
    // index 0 and do not keep a place per slot.
    EXPECT_EQ(bounds.polygons[0].attachment, &last);
    EXPECT_EQ(bounds.minX, 200);
}

}  // namespace
}  // namespace skel
