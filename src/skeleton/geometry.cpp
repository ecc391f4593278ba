#include "skeleton/geometry.h"

#include <algorithm>
#include <cmath>

#include "skeleton/atlas.h"
#include "skeleton/skeleton.h"

namespace skel {

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// Quarter turns counter-clockwise (as the page is seen, y down) with which a region is stored on
// its page: `rotate: true` (90) is one. Stored a quarter turn counter-clockwise, the original
// image's top edge runs down the stored block's left side: an original pixel (i, j) of a w x h
// region lands at page pixel (x + j, y + w - 1 - i). Angles that are not quarter turns are read
// as upright.
int QuarterTurns(const AtlasRegion& region) { return region.degrees % 90 == 0 ? (region.degrees / 90) & 3 : 0; }

// Where the packed pixels sit in the original image and how big both are, with a region that
// has no usable original size taken as unstripped.
struct Packing {
    float w, h;    // packed size (before the turn on the page)
    float ox, oy;  // stripped whitespace: left and bottom
    float ow, oh;  // original size
};

Packing PackingOf(const AtlasRegion& region) {
    Packing p{static_cast<float>(region.width), static_cast<float>(region.height), region.offsetX, region.offsetY,
              static_cast<float>(region.originalWidth), static_cast<float>(region.originalHeight)};
    if (p.ow <= 0 || p.oh <= 0) {
        p.ow = p.w;
        p.oh = p.h;
        p.ox = p.oy = 0;
    }
    return p;
}

}  // namespace

void RegionAttachment_UpdateRegion(RegionAttachment& attachment) {
    const AtlasRegion* region = attachment.region;
    // Without a region (or with an empty one) the image fills the attachment's whole size.
    Packing p{attachment.width, attachment.height, 0, 0, attachment.width, attachment.height};
    if (region) {
        Packing r = PackingOf(*region);
        if (r.ow > 0 && r.oh > 0) p = r;
    }
    float kx = p.ow != 0 ? attachment.width / p.ow * attachment.scaleX : 0;
    float ky = p.oh != 0 ? attachment.height / p.oh * attachment.scaleY : 0;
    float left = -attachment.width / 2 * attachment.scaleX + p.ox * kx;
    float bottom = -attachment.height / 2 * attachment.scaleY + p.oy * ky;
    float right = left + p.w * kx;
    float top = bottom + p.h * ky;

    float radians = attachment.rotation * kDegreesToRadians;
    float cos = std::cos(radians), sin = std::sin(radians);
    const float corners[8] = {right, bottom, left, bottom, left, top, right, top};
    for (int k = 0; k < 8; k += 2) {
        float x = corners[k], y = corners[k + 1];
        attachment.offset[k] = x * cos - y * sin + attachment.x;
        attachment.offset[k + 1] = x * sin + y * cos + attachment.y;
    }

    if (!region) return;
    // The page corners of the image, v down: the image's bottom-right, bottom-left, top-left and
    // top-right when the region is stored upright.
    const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
    const float upright[8] = {u2, v2, u, v2, u, v, u2, v};
    // Each quarter turn on the page moves every image corner one page corner on: turned once, the
    // image's top-left sits at the block's bottom-left and its bottom-right at the top-right.
    const int shift = (4 - QuarterTurns(*region)) & 3;
    for (int k = 0; k < 4; ++k) {
        int from = (k + shift) % 4;
        attachment.uvs[2 * k] = upright[2 * from];
        attachment.uvs[2 * k + 1] = upright[2 * from + 1];
    }
}

void RegionAttachment_ComputeWorldVertices(const RegionAttachment& attachment, const Bone& bone, float* out,
                                           int offset, int stride) {
    const float a = bone.a, b = bone.b, c = bone.c, d = bone.d, x = bone.worldX, y = bone.worldY;
    const float* o = attachment.offset;
    for (int k = 0; k < 8; k += 2, offset += stride) {
        out[offset] = o[k] * a + o[k + 1] * b + x;
        out[offset + 1] = o[k] * c + o[k + 1] * d + y;
    }
}

void MeshAttachment_UpdateUVs(MeshAttachment& attachment) {
    const std::vector<float>& in = attachment.regionUVs;
    attachment.uvs.resize(in.size());
    const size_t n = in.size() & ~size_t{1};
    const AtlasRegion* region = attachment.region;
    if (!region) {
        // No page to map to: the region's own fractions.
        std::copy(in.begin(), in.end(), attachment.uvs.begin());
        return;
    }
    const Packing p = PackingOf(*region);
    const int turns = QuarterTurns(*region);
    // Page texture coordinates per packed pixel along the page's x and y (the block on the page
    // is h x w pixels when turned a quarter either way).
    const float blockW = turns & 1 ? p.h : p.w, blockH = turns & 1 ? p.w : p.h;
    const float su = blockW != 0 ? (region->u2 - region->u) / blockW : 0;
    const float sv = blockH != 0 ? (region->v2 - region->v) / blockH : 0;
    // The packed pixels' top row in the original image (the strip offset counts from the bottom).
    const float top = p.oh - p.oy - p.h;
    float* out = attachment.uvs.data();
    for (size_t i = 0; i < n; i += 2) {
        // Pixels into the packed image, x from its left, y from its top, then into the block.
        const float px = in[i] * p.ow - p.ox, py = in[i + 1] * p.oh - top;
        float bx = px, by = py;
        switch (turns) {
            case 1: bx = py, by = p.w - px; break;
            case 2: bx = p.w - px, by = p.h - py; break;
            case 3: bx = p.h - py, by = px; break;
            default: break;
        }
        out[i] = region->u + bx * su;
        out[i + 1] = region->v + by * sv;
    }
}

void VertexAttachment_ComputeWorldVertices(const VertexAttachment& attachment, const Slot& slot, int start,
                                           int count, float* out, int offset, int stride) {
    count = std::min(count, attachment.worldVerticesLength - start);
    if (start < 0 || count <= 0) return;
    const int end = offset + (count >> 1) * stride;
    const std::vector<float>& deform = slot.deform;

    if (attachment.bones.empty()) {
        // Unweighted: x, y pairs in the slot bone's space; a deform array holds whole positions.
        const float* v = deform.size() == attachment.vertices.size() ? deform.data() : attachment.vertices.data();
        if (attachment.vertices.size() < static_cast<size_t>(start + count)) return;
        const Bone& bone = *slot.bone;
        const float a = bone.a, b = bone.b, c = bone.c, d = bone.d, x = bone.worldX, y = bone.worldY;
        for (int i = start, w = offset; w < end; i += 2, w += stride) {
            const float vx = v[i], vy = v[i + 1];
            out[w] = vx * a + vy * b + x;
            out[w + 1] = vx * c + vy * d + y;
        }
        return;
    }

    // Weighted: per vertex an influence count n then n bone indices; per influence x, y, weight in
    // that bone's space, and (with a deform array) an x, y offset added before the transform.
    const Bone* bones = slot.bone->skeleton->bones.data();
    const int* bi = attachment.bones.data();
    const float* v = attachment.vertices.data();
    int b = 0, f = 0;  // into bi, and influences passed
    for (int skip = start >> 1; skip > 0; --skip) {
        const int n = bi[b];
        b += n + 1;
        f += n;
    }
    v += f * 3;
    const bool deformed = !deform.empty() && deform.size() == attachment.vertices.size() / 3 * 2;
    if (!deformed) {
        const int* k = bi + b;  // at a vertex's influence count; the loop leaves it at the next one's
        for (int w = offset; w < end; w += stride) {
            float wx = 0, wy = 0;
            for (const int* last = k + 1 + *k; ++k < last; v += 3) {
                const Bone& bone = bones[*k];
                const float vx = v[0], vy = v[1], weight = v[2];
                wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
                wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
            }
            out[w] = wx;
            out[w + 1] = wy;
        }
        return;
    }
    const float* dv = deform.data() + f * 2;
    const int* k = bi + b;
    for (int w = offset; w < end; w += stride) {
        float wx = 0, wy = 0;
        for (const int* last = k + 1 + *k; ++k < last; v += 3, dv += 2) {
            const Bone& bone = bones[*k];
            const float vx = v[0] + dv[0], vy = v[1] + dv[1], weight = v[2];
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

}  // namespace skel
