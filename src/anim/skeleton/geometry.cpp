#include "anim/skeleton/geometry.h"

#include <algorithm>
#include <cmath>

#include "anim/skeleton/atlas.h"
#include "anim/skeleton/skeleton.h"

namespace skel {

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// A region stored turned on its page. The packer turns such a region a quarter turn
// counter-clockwise as the page is seen (y down): the original image's top edge runs down the
// stored block's left side, so an original pixel (i, j) of a w x h region lands at page pixel
// (x + j, y + w - 1 - i). Only 90 is handled; other angles are drawn as unturned.
bool TurnedOnPage(const AtlasRegion& region) { return region.degrees == 90; }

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
    // Turned a quarter counter-clockwise on the page, each image corner sits one page corner on:
    // the image's top-left at the block's bottom-left, its bottom-right at the block's top-right.
    int shift = TurnedOnPage(*region) ? 3 : 0;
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
    const bool turned = TurnedOnPage(*region);
    // Page texture coordinates per packed pixel along the page's x and y (the block on the page
    // is h x w pixels when turned).
    const float blockW = turned ? p.h : p.w, blockH = turned ? p.w : p.h;
    const float su = blockW != 0 ? (region->u2 - region->u) / blockW : 0;
    const float sv = blockH != 0 ? (region->v2 - region->v) / blockH : 0;
    // The packed pixels' top row in the original image (the strip offset counts from the bottom).
    const float top = p.oh - p.oy - p.h;
    float* out = attachment.uvs.data();
    for (size_t i = 0; i < n; i += 2) {
        // Pixels into the packed image, x from its left, y from its top.
        float px = in[i] * p.ow - p.ox;
        float py = in[i + 1] * p.oh - top;
        if (turned) {
            out[i] = region->u + py * su;
            out[i + 1] = region->v + (p.w - px) * sv;
        } else {
            out[i] = region->u + px * su;
            out[i + 1] = region->v + py * sv;
        }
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
        for (int w = offset; w < end; w += stride) {
            float wx = 0, wy = 0;
            for (const int* last = bi + b + 1 + bi[b], *k = bi + b + 1; k < last; ++k, v += 3) {
                const Bone& bone = bones[*k];
                const float vx = v[0], vy = v[1], weight = v[2];
                wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
                wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
            }
            b += bi[b] + 1;
            out[w] = wx;
            out[w + 1] = wy;
        }
        return;
    }
    const float* dv = deform.data() + f * 2;
    for (int w = offset; w < end; w += stride) {
        float wx = 0, wy = 0;
        for (const int* last = bi + b + 1 + bi[b], *k = bi + b + 1; k < last; ++k, v += 3, dv += 2) {
            const Bone& bone = bones[*k];
            const float vx = v[0] + dv[0], vy = v[1] + dv[1], weight = v[2];
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        b += bi[b] + 1;
        out[w] = wx;
        out[w + 1] = wy;
    }
}

}  // namespace skel
