#include "skeleton/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "skeleton/atlas.h"
#include "skeleton/skeleton.h"

namespace skel {
namespace {

// A bone placed by its world matrix alone: x axis (a, c), y axis (b, d), origin (x, y).
Bone BoneAt(float a, float b, float c, float d, float x, float y) {
    Bone bone;
    bone.a = a, bone.b = b, bone.c = c, bone.d = d, bone.worldX = x, bone.worldY = y;
    return bone;
}

void ExpectFloats(const float* got, std::initializer_list<float> want, const char* what) {
    int i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, 1e-4f) << what << " [" << i << "]";
        ++i;
    }
}

TEST(SkeletonGeometry, RegionCornersFromPlacementAndPacking) {
    struct Packed { int w, h; float ox, oy; int ow, oh; int degrees; };
    struct Case {
        const char* what;
        float x, y, scaleX, scaleY, rotation, width, height;
        bool hasRegion;
        Packed packed;
        float corners[8];  // bottom-right, bottom-left, top-left, top-right
    } cases[] = {
        {"plain", 0, 0, 1, 1, 0, 10, 20, false, {}, {5, -10, -5, -10, -5, 10, 5, 10}},
        {"moved", 3, 4, 1, 1, 0, 10, 20, false, {}, {8, -6, -2, -6, -2, 14, 8, 14}},
        {"scaled", 0, 0, 2, 0.5f, 0, 10, 20, false, {}, {10, -5, -10, -5, -10, 5, 10, 5}},
        {"turned 90", 0, 0, 1, 1, 90, 10, 20, false, {}, {10, 5, 10, -5, -10, -5, -10, 5}},
        {"region unstripped", 0, 0, 1, 1, 0, 10, 20, true, {40, 80, 0, 0, 40, 80, 0}, {5, -10, -5, -10, -5, 10, 5, 10}},
        // Original 20 x 40 pixels shown at 10 x 20 units; the packed 10 x 20 pixels start 4 from
        // the left and 6 from the bottom: left -5 + 2, bottom -10 + 3, 5 x 10 units across.
        {"stripped", 0, 0, 1, 1, 0, 10, 20, true, {10, 20, 4, 6, 20, 40, 0}, {2, -7, -3, -7, -3, 3, 2, 3}},
        // The turn on the page changes where the pixels are read, not where they are shown.
        {"stripped, turned on the page", 0, 0, 1, 1, 0, 10, 20, true, {10, 20, 4, 6, 20, 40, 90},
         {2, -7, -3, -7, -3, 3, 2, 3}},
        {"stripped, scaled and moved", 1, 1, 2, 1, 0, 10, 20, true, {10, 20, 4, 6, 20, 40, 0},
         {5, -6, -5, -6, -5, 4, 5, 4}},
        // Originals one pixel across: 4 of 8 rows kept from 2 up, 4 of 8 columns from 2 in.
        {"one pixel wide", 0, 0, 1, 1, 0, 10, 20, true, {1, 4, 0, 2, 1, 8, 0}, {5, -5, -5, -5, -5, 5, 5, 5}},
        {"one pixel high", 0, 0, 1, 1, 0, 10, 20, true, {4, 1, 2, 0, 8, 1, 0},
         {2.5f, -10, -2.5f, -10, -2.5f, 10, 2.5f, 10}},
        // Without an original size the offsets mean nothing: the packed pixels fill the whole.
        {"no original size", 0, 0, 1, 1, 0, 10, 20, true, {10, 20, 4, 6, 0, 0, 0}, {5, -10, -5, -10, -5, 10, 5, 10}},
    };
    for (const Case& c : cases) {
        AtlasRegion region;
        region.width = c.packed.w, region.height = c.packed.h;
        region.offsetX = c.packed.ox, region.offsetY = c.packed.oy;
        region.originalWidth = c.packed.ow, region.originalHeight = c.packed.oh;
        region.degrees = c.packed.degrees;
        RegionAttachment attachment("r");
        attachment.x = c.x, attachment.y = c.y, attachment.scaleX = c.scaleX, attachment.scaleY = c.scaleY;
        attachment.rotation = c.rotation, attachment.width = c.width, attachment.height = c.height;
        if (c.hasRegion) attachment.region = &region;
        RegionAttachment_UpdateRegion(attachment);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(attachment.offset[i], c.corners[i], 1e-4f) << c.what << " [" << i << "]";
    }
}

TEST(SkeletonGeometry, RegionWorldCornersThroughTheBone) {
    RegionAttachment attachment("r");
    attachment.width = 10, attachment.height = 20;
    RegionAttachment_UpdateRegion(attachment);
    // A bone turned a quarter (x axis up) at (100, 50); corners written 4 floats apart from 1.
    Bone bone = BoneAt(0, -1, 1, 0, 100, 50);
    float out[17];
    std::fill(std::begin(out), std::end(out), -1.0f);
    RegionAttachment_ComputeWorldVertices(attachment, bone, out, 1, 4);
    ExpectFloats(out, {-1, 110, 55, -1, -1, 110, 45, -1, -1, 90, 45, -1, -1, 90, 55, -1, -1}, "turned bone");
}

// The edge function of a to b at p, as the slot search under the pointer uses it on region corners.
float Edge(const float* a, const float* b, float px, float py) {
    return (b[1] - a[1]) * (px - a[0]) - (b[0] - a[0]) * (py - a[1]);
}

TEST(SkeletonGeometry, RegionCornersWindSoEdgeFunctionsAreNegativeInsideWithYDown) {
    RegionAttachment attachment("r");
    attachment.width = 10, attachment.height = 20;
    attachment.rotation = 30;
    RegionAttachment_UpdateRegion(attachment);
    // Y down: the skeleton's y scale is negated, so the bone's y axis points down the screen.
    Bone bone = BoneAt(1, 0, 0, -1, 40, 40);
    float c[8];
    RegionAttachment_ComputeWorldVertices(attachment, bone, c, 0, 2);
    struct Case { float x, y; bool inside; } cases[] = {
        {40, 40, true}, {42, 44, true}, {38, 35, true}, {40, 60, false}, {60, 40, false}, {30, 30, false},
    };
    for (const Case& p : cases) {
        float e[4] = {Edge(c + 0, c + 2, p.x, p.y), Edge(c + 4, c + 6, p.x, p.y), Edge(c + 2, c + 4, p.x, p.y),
                      Edge(c + 6, c + 0, p.x, p.y)};
        bool negative = e[0] < 0 && e[1] < 0 && e[2] < 0 && e[3] < 0;
        EXPECT_EQ(negative, p.inside) << p.x << ", " << p.y;
    }
}

// ---- page texture coordinates, checked by reading a page whose pixels are known -------------

// An original image of 4 x 3 pixels, pixel (i, j) (i from the left, j from the top) numbered
// 1 + i + 4 j, packed on a 9 x 7 page at (2, 1). Stripped, only columns 1..3 and rows 0..1 are
// packed (1 pixel of whitespace on the left and at the bottom). Turned, the packed pixels are
// stored turned counter-clockwise by quarters: once, packed pixel (qi, qj) is at (2 + qj, 1 + w -
// 1 - qi).
struct Page {
    static constexpr int kW = 9, kH = 7, kImageW = 4, kImageH = 3, kX = 2, kY = 1;
    int pixels[kH][kW] = {};
    AtlasRegion region;
    int firstColumn, firstRow;  // of the packed pixels in the original image

    Page(bool stripped, int degrees) {
        int w = stripped ? 3 : 4, h = stripped ? 2 : 3;
        firstColumn = stripped ? 1 : 0;
        firstRow = 0;
        region.x = kX, region.y = kY, region.width = w, region.height = h;
        region.originalWidth = kImageW, region.originalHeight = kImageH;
        region.offsetX = static_cast<float>(firstColumn);
        region.offsetY = static_cast<float>(kImageH - firstRow - h);
        region.degrees = degrees;
        bool sideways = degrees == 90 || degrees == 270;
        int blockW = sideways ? h : w, blockH = sideways ? w : h;
        region.u = static_cast<float>(kX) / kW, region.v = static_cast<float>(kY) / kH;
        region.u2 = static_cast<float>(kX + blockW) / kW, region.v2 = static_cast<float>(kY + blockH) / kH;
        for (int qj = 0; qj < h; ++qj)
            for (int qi = 0; qi < w; ++qi) {
                int id = Id(firstColumn + qi, firstRow + qj);
                int sx = qi, sy = qj;  // in the stored block
                if (degrees == 90) sx = qj, sy = w - 1 - qi;
                if (degrees == 180) sx = w - 1 - qi, sy = h - 1 - qj;
                if (degrees == 270) sx = h - 1 - qj, sy = qi;
                pixels[kY + sy][kX + sx] = id;
            }
    }
    bool Packed(int i, int j) const {
        return i >= firstColumn && i < firstColumn + region.width && j >= firstRow && j < firstRow + region.height;
    }
    static int Id(int i, int j) { return 1 + i + kImageW * j; }
    int Sample(float u, float v) const {
        int x = static_cast<int>(std::floor(u * kW)), y = static_cast<int>(std::floor(v * kH));
        if (x < 0 || y < 0 || x >= kW || y >= kH) return -1;
        return pixels[y][x];
    }
};

struct PageCase {
    const char* what;
    bool stripped;
    int degrees;
} const kPageCases[] = {
    {"upright", false, 0},   {"upright, stripped", true, 0},     {"turned 90", false, 90},
    {"turned 90, stripped", true, 90}, {"turned 180, stripped", true, 180}, {"turned 270", false, 270},
    {"turned 270, stripped", true, 270},
};

// Barycentric weights of p in triangle (a, b, c); all >= 0 when inside.
bool Barycentric(const float* a, const float* b, const float* c, float px, float py, float w[3]) {
    float d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    w[0] = ((b[1] - c[1]) * (px - c[0]) + (c[0] - b[0]) * (py - c[1])) / d;
    w[1] = ((c[1] - a[1]) * (px - c[0]) + (a[0] - c[0]) * (py - c[1])) / d;
    w[2] = 1 - w[0] - w[1];
    return w[0] >= -1e-5f && w[1] >= -1e-5f && w[2] >= -1e-5f;
}

TEST(SkeletonGeometry, RegionShowsItsPixelsUprightInItsPlace) {
    for (const PageCase& pc : kPageCases) {
        Page page(pc.stripped, pc.degrees);
        RegionAttachment attachment("r");
        attachment.width = Page::kImageW, attachment.height = Page::kImageH;
        attachment.region = &page.region;
        RegionAttachment_UpdateRegion(attachment);
        // Each packed pixel's centre, in the attachment's space (its top at +y), drawn through the
        // triangle of the two (0 1 2, 2 3 0) that holds it.
        static const int kTriangles[2][3] = {{0, 1, 2}, {2, 3, 0}};
        for (int j = 0; j < Page::kImageH; ++j)
            for (int i = 0; i < Page::kImageW; ++i) {
                if (!page.Packed(i, j)) continue;
                float px = -Page::kImageW / 2.0f + i + 0.5f, py = Page::kImageH / 2.0f - (j + 0.5f);
                int got = -2;
                for (const auto& t : kTriangles) {
                    float w[3];
                    const float* o = attachment.offset;
                    if (!Barycentric(o + 2 * t[0], o + 2 * t[1], o + 2 * t[2], px, py, w)) continue;
                    const float* uv = attachment.uvs;
                    float u = w[0] * uv[2 * t[0]] + w[1] * uv[2 * t[1]] + w[2] * uv[2 * t[2]];
                    float v = w[0] * uv[2 * t[0] + 1] + w[1] * uv[2 * t[1] + 1] + w[2] * uv[2 * t[2] + 1];
                    got = page.Sample(u, v);
                    break;
                }
                EXPECT_EQ(got, Page::Id(i, j)) << pc.what << ": pixel " << i << ", " << j;
            }
    }
}

TEST(SkeletonGeometry, MeshPageCoordinatesReadTheImagePixelsTheyName) {
    for (const PageCase& pc : kPageCases) {
        Page page(pc.stripped, pc.degrees);
        MeshAttachment mesh("m");
        mesh.region = &page.region;
        std::vector<std::pair<int, int>> named;
        for (int j = 0; j < Page::kImageH; ++j)
            for (int i = 0; i < Page::kImageW; ++i) {
                if (!page.Packed(i, j)) continue;
                named.emplace_back(i, j);
                mesh.regionUVs.push_back((i + 0.5f) / Page::kImageW);
                mesh.regionUVs.push_back((j + 0.5f) / Page::kImageH);
            }
        MeshAttachment_UpdateUVs(mesh);
        ASSERT_EQ(mesh.uvs.size(), mesh.regionUVs.size());
        for (size_t k = 0; k < named.size(); ++k)
            EXPECT_EQ(page.Sample(mesh.uvs[2 * k], mesh.uvs[2 * k + 1]), Page::Id(named[k].first, named[k].second))
                << pc.what << ": pixel " << named[k].first << ", " << named[k].second;
    }
}

// Without a region a mesh keeps its own fractions; a region without an original size maps as
// packed, whatever whitespace offsets it names; a trailing value without its pair gets no page
// coordinate.
TEST(SkeletonGeometry, MeshPageCoordinatesWithoutARegionOrAnOriginalSize) {
    MeshAttachment mesh("m");
    mesh.regionUVs = {0.25f, 0.75f, 1, 0, 0.5f};
    MeshAttachment_UpdateUVs(mesh);
    EXPECT_EQ(mesh.uvs, mesh.regionUVs);

    AtlasRegion region;
    region.width = 4, region.height = 2;
    region.offsetX = 1, region.offsetY = 1;
    region.u = 0.5f, region.v = 0.25f, region.u2 = 1, region.v2 = 0.5f;
    mesh.region = &region;
    mesh.regionUVs = {0, 0, 1, 1, 0.5f, 0.25f, 0.75f};
    MeshAttachment_UpdateUVs(mesh);
    ASSERT_EQ(mesh.uvs.size(), 7u);
    ExpectFloats(mesh.uvs.data(), {0.5f, 0.25f, 1, 0.5f, 0.75f, 0.3125f}, "unstripped");
    EXPECT_EQ(mesh.uvs[6], 0.0f);
}

// ---- vertex attachments ---------------------------------------------------------------------

TEST(SkeletonGeometry, UnweightedVerticesThroughTheSlotBone) {
    BoundingBoxAttachment box("b");
    box.vertices = {1, 0, 0, 1, -1, -1};
    box.worldVerticesLength = 6;
    Bone bone = BoneAt(2, 0, 0, 3, 10, 20);  // x doubled, y tripled, origin (10, 20)
    Slot slot;
    slot.bone = &bone;
    struct Case {
        const char* what;
        std::vector<float> deform;
        int start, count, offset, stride;
        std::vector<float> out;  // 8 floats, -1 where nothing is written
    } cases[] = {
        {"all", {}, 0, 6, 0, 2, {12, 20, 10, 23, 8, 17, -1, -1}},
        {"from the second vertex, 3 apart after one float", {}, 2, 4, 1, 3, {-1, 10, 23, -1, 8, 17, -1, -1}},
        {"count past the end is cut", {}, 4, 6, 0, 2, {8, 17, -1, -1, -1, -1, -1, -1}},
        // A deform array of an unweighted attachment holds the whole positions.
        {"deformed", {0, 0, 1, 1, 2, 2}, 0, 6, 0, 2, {10, 20, 12, 23, 14, 26, -1, -1}},
        // One of another size is not this attachment's: the setup vertices.
        {"deform of another size", {5, 5}, 0, 6, 0, 2, {12, 20, 10, 23, 8, 17, -1, -1}},
    };
    for (const Case& c : cases) {
        slot.deform = c.deform;
        std::vector<float> out(8, -1.0f);
        VertexAttachment_ComputeWorldVertices(box, slot, c.start, c.count, out.data(), c.offset, c.stride);
        EXPECT_EQ(out, c.out) << c.what;
    }
}

// A skeleton of three bones whose world matrices the test sets.
struct ThreeBones {
    SkeletonData data;
    std::unique_ptr<Skeleton> skeleton;
    ThreeBones() {
        for (int i = 0; i < 3; ++i) {
            BoneData b;
            b.index = i;
            b.name = "b" + std::to_string(i);
            b.parent = i - 1;
            data.bones.push_back(b);
        }
        SlotData s;
        s.name = "s";
        data.slots.push_back(s);
        skeleton = std::make_unique<Skeleton>(data);
    }
    Bone& operator[](int i) { return skeleton->bones[i]; }
};

TEST(SkeletonGeometry, WeightedVerticesBlendTheirBones) {
    ThreeBones bones;
    auto place = [](Bone& b, const Bone& from) {
        b.a = from.a, b.b = from.b, b.c = from.c, b.d = from.d, b.worldX = from.worldX, b.worldY = from.worldY;
    };
    place(bones[0], BoneAt(1, 0, 0, 1, 0, 0));
    place(bones[1], BoneAt(1, 0, 0, 1, 10, 0));
    place(bones[2], BoneAt(0, -1, 1, 0, 0, 100));  // x axis up, at (0, 100)
    Slot& slot = bones.skeleton->slots[0];
    slot.bone = &bones[0];

    MeshAttachment mesh("m");
    // Vertex 0: half on bone 0 and half on bone 1, at each one's origin. Vertex 1: all on bone 2,
    // at (1, 2) in its space. Vertex 2: three bones, a fifth, two fifths, two fifths.
    mesh.bones = {2, 0, 1, 1, 2, 3, 0, 1, 2};
    mesh.vertices = {0, 0, 0.5f, 0, 0, 0.5f, 1, 2, 1, 5, 5, 0.2f, 0, 0, 0.4f, 1, 0, 0.4f};
    mesh.worldVerticesLength = 6;
    // Vertex 2: 0.2 (5, 5) + 0.4 (10, 0) + 0.4 (0, 101) = (5, 41.4).
    struct Case {
        const char* what;
        std::vector<float> deform;  // 2 a weight
        int start, count;
        std::vector<float> out;
    } cases[] = {
        {"50/50 between (0, 0) and (10, 0)", {}, 0, 2, {5, 0}},
        {"all", {}, 0, 6, {5, 0, -2, 101, 5, 41.4f}},
        {"from the second vertex", {}, 2, 4, {-2, 101, 5, 41.4f}},
        {"from the third, past a one-bone vertex", {}, 4, 2, {5, 41.4f}},
        // Deform offsets move each influence in its own bone's space before the blend:
        // vertex 0 gets (2, 0) on bone 0 and (0, 4) on bone 1: 0.5 (2, 0) + 0.5 (10, 4);
        // vertex 1 gets (1, 0) on bone 2: (2, 2) there, (-2, 102) in the world.
        {"deformed", {2, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0}, 0, 6, {6, 2, -2, 102, 5, 41.4f}},
        {"deformed, from the second vertex", {2, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0}, 2, 2, {-2, 102}},
        {"deform of another size", {2, 0}, 0, 2, {5, 0}},
    };
    for (const Case& c : cases) {
        slot.deform = c.deform;
        std::vector<float> out(c.out.size(), -1.0f);
        VertexAttachment_ComputeWorldVertices(mesh, slot, c.start, c.count, out.data(), 0, 2);
        for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], 1e-4f) << c.what << " [" << i << "]";
    }
}

}  // namespace
}  // namespace skel
