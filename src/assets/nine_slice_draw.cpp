// Nine-slice drawing: a bitmap frame cut into a 3 x 3 grid whose corners keep their pixel size
// while edges and centre stretch, repeat, mirror, show once or hide. All-stretch grids are emitted
// directly; any other mode builds a layout of triangles that is kept until the size, sprite, frame
// or a setting changes, and each draw only places it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/nine_slice.h"
#include "assets/sprite.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/texture_page.h"
#include "render/texture_page_draw.h"
#include "render/vertex_format.h"

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;
// Vertices per batcher reservation: whole triangles under the batcher's 16384.
constexpr int32_t kVertsPerChunk = 16383;
// A layout never grows past this many quads, whatever size a script asks for.
constexpr size_t kMaxLayoutQuads = 200000;

// Where the frame's stored image lies: on its page and inside the untrimmed frame.
struct FrameSource {
    TexturePage* page = nullptr;
    float pageX = 0, pageY = 0;
    float xOffset = 0, yOffset = 0, cropWidth = 0, cropHeight = 0;
};

bool GetFrameSource(const CSprite* s, int32_t index, FrameSource* out) {
    int32_t id = -1;
    if (s->HasEntryTable()) {
        const TPageEntry* e = index < static_cast<int32_t>(s->frames.size()) ? s->frames[index] : nullptr;
        if (!e) return false;
        id = e->texturePage;
        out->pageX = e->x;
        out->pageY = e->y;
        out->xOffset = e->xOffset;
        out->yOffset = e->yOffset;
        out->cropWidth = e->croppedWidth;
        out->cropHeight = e->croppedHeight;
    } else {
        if (index >= static_cast<int32_t>(s->textureIds.size())) return false;
        id = s->textureIds[index];
        out->cropWidth = static_cast<float>(s->width);
        out->cropHeight = static_cast<float>(s->height);
    }
    out->page = GR_Texture_Get(id);
    return out->page && out->page->texture;
}

// The four source and target boundaries of one axis (frame size `size`, destination extent
// `extent` >= 0, margins lo and hi).
struct Axis {
    float s[4], t[4];
    float k;  // the centre's stretch
};

Axis BuildAxis(float extent, int32_t size, int32_t loMargin, int32_t hiMargin) {
    const float sz = static_cast<float>(std::max(size, 0));
    const float lo = std::clamp(static_cast<float>(loMargin), 0.0f, sz);
    const float hi = std::clamp(static_cast<float>(hiMargin), 0.0f, sz);
    Axis a{};
    float k = 0.0f;
    a.s[0] = 0.0f;
    if (extent < lo) {
        a.s[1] = a.s[2] = a.s[3] = extent;
    } else {
        a.s[1] = lo;
        a.s[2] = std::max(sz - hi, lo);
        if (extent < lo + hi) {
            a.s[3] = std::min(a.s[2] + (extent - lo), sz);
        } else {
            a.s[3] = sz;
            // Margins that fill the frame leave the centre without width rather than dividing by 0.
            const float centre = sz - lo - hi;
            if (centre > 0.0f) k = (extent - lo - hi) / centre;
        }
    }
    a.k = k;
    a.t[0] = a.s[0];
    a.t[1] = a.s[1];
    a.t[2] = a.t[1] + (a.s[2] - a.s[1]) * k;
    a.t[3] = a.t[2] + (a.s[3] - a.s[2]);
    return a;
}

// The stretch road trims the source to the stored part of the frame (the far end only when it
// lies inside the frame); the targets follow the trimmed boundaries.
void TrimAxis(Axis* a, float offset, float crop, float size) {
    const float end = offset + crop;
    for (float& s : a->s) {
        s = std::max(s, offset);
        if (end <= size) s = std::min(s, end);
    }
    a->t[0] = a->s[0];
    a->t[1] = a->s[1];
    a->t[2] = a->t[1] + (a->s[2] - a->s[1]) * a->k;
    a->t[3] = a->t[2] + (a->s[3] - a->s[2]);
}

// One run of a slice along an axis: target [t0, t1] shows source [u0, u1] (u1 < u0 mirrors).
struct Span {
    float t0, t1, u0, u1;
};

// The span cut to the source range [lo, hi], the target moved in proportion; false when nothing
// is left.
bool ClipSpan(Span* sp, float lo, float hi) {
    if (sp->u1 == sp->u0 || !(sp->t1 > sp->t0)) return false;
    const float nu0 = std::clamp(sp->u0, lo, hi), nu1 = std::clamp(sp->u1, lo, hi);
    if (nu0 == nu1) return false;
    const float scale = (sp->t1 - sp->t0) / (sp->u1 - sp->u0);
    const float nt0 = sp->t0 + (nu0 - sp->u0) * scale, nt1 = sp->t0 + (nu1 - sp->u0) * scale;
    sp->t0 = nt0;
    sp->t1 = nt1;
    sp->u0 = nu0;
    sp->u1 = nu1;
    return sp->t1 > sp->t0;
}

// The spans of one slice along an axis for its mode, trimmed to the stored part [lo, hi].
void SliceSpans(int32_t mode, float a, float b, float t0, float t1, float lo, float hi, std::vector<Span>* out) {
    out->clear();
    const float size = b - a, extent = t1 - t0;
    if (!(size > 0.0f) || !(extent > 0.0f)) return;
    if (mode == 0) {
        Span sp{t0, t1, a, b};
        if (ClipSpan(&sp, lo, hi)) out->push_back(sp);
        return;
    }
    const double wanted = mode == 3 ? 1.0 : std::ceil(static_cast<double>(extent) / size);
    const int64_t count = static_cast<int64_t>(std::min(wanted, static_cast<double>(kMaxLayoutQuads)));
    for (int64_t i = 0; i < count; ++i) {
        const float pos = t0 + static_cast<float>(i) * size;
        const float visible = std::min(size, t1 - pos);
        if (!(visible > 0.0f)) break;
        const bool flip = mode == 2 && (i & 1);
        Span sp = flip ? Span{pos, pos + visible, b, b - visible} : Span{pos, pos + visible, a, a + visible};
        if (ClipSpan(&sp, lo, hi)) out->push_back(sp);
    }
}

// Adds the quad of an x span and a y span (positions mirrored by the signs) as two triangles,
// wound the other way round when exactly one direction is mirrored.
void AddQuad(std::vector<float>& pos, std::vector<float>& uv, const Span& xs, const Span& ys, float signX,
             float signY, const FrameSource& f) {
    const float px[2] = {xs.t0 * signX, xs.t1 * signX}, py[2] = {ys.t0 * signY, ys.t1 * signY};
    const float iw = f.page->inverseTextureWidth, ih = f.page->inverseTextureHeight;
    const float pu[2] = {(f.pageX + xs.u0 - f.xOffset) * iw, (f.pageX + xs.u1 - f.xOffset) * iw};
    const float pv[2] = {(f.pageY + ys.u0 - f.yOffset) * ih, (f.pageY + ys.u1 - f.yOffset) * ih};
    static const int kSame[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
    static const int kSwapped[6][2] = {{0, 1}, {1, 0}, {0, 0}, {1, 1}, {1, 0}, {0, 1}};
    const int (*order)[2] = (signX < 0) != (signY < 0) ? kSwapped : kSame;
    for (int i = 0; i < 6; ++i) {
        const int cx = order[i][0], cy = order[i][1];
        pos.push_back(px[cx]);
        pos.push_back(py[cy]);
        uv.push_back(pu[cx]);
        uv.push_back(pv[cy]);
    }
}

// Places the unplaced triangles (origin offset, rotation, position) and hands them to the batcher.
void Emit(const std::vector<float>& pos, const std::vector<float>& uv, const FrameSource& f, float x, float y,
          float originX, float originY, float angle, uint32_t colour, float alpha) {
    const int32_t total = static_cast<int32_t>(pos.size() / 2);
    const uint32_t col = (colour & 0xFFFFFFu) | (GR_AlphaByteTruncated(alpha) << 24);
    const float z = GR_Draw_GetDepth();
    const bool rotated = angle != 0.0f;
    const float c = std::cos(angle * kDegToRad), s = std::sin(angle * kDegToRad);
    for (int32_t done = 0; done < total;) {
        const int32_t n = std::min(kVertsPerChunk, total - done);
        auto* v = static_cast<uint8_t*>(
            Graphics::AllocVerts(PR_TRIANGLELIST, f.page->texture, VERTEX_TEX_COLOUR_POS, n));
        for (int32_t i = 0; i < n; ++i, ++done) {
            const float px = pos[done * 2] - originX, py = pos[done * 2 + 1] - originY;
            float out[5] = {uv[done * 2], uv[done * 2 + 1], 0.0f, 0.0f, 0.0f};
            if (rotated) {
                out[2] = px * c + py * s + x;
                out[3] = -px * s + py * c + y;
            } else {
                out[2] = px + x;
                out[3] = py + y;
            }
            uint8_t* at = v + static_cast<size_t>(i) * 24;
            std::memcpy(at, out, 8);
            std::memcpy(at + 8, &col, 4);
            std::memcpy(at + 12, &out[2], 8);
            std::memcpy(at + 20, &z, 4);
        }
    }
}

// The slice's mode: corners always stretch; a value outside 0..4 shows one copy.
int32_t SliceMode(const CNineSliceData& n, int col, int row) {
    int32_t mode = 0;
    if (col == 1 && row == 0) mode = n.tileMode[1];
    else if (col == 0 && row == 1) mode = n.tileMode[0];
    else if (col == 2 && row == 1) mode = n.tileMode[2];
    else if (col == 1 && row == 2) mode = n.tileMode[3];
    else if (col == 1 && row == 1) mode = n.tileMode[4];
    return static_cast<uint32_t>(mode) > 4 ? 3 : mode;
}

}  // namespace

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                          int32_t frame, const CSprite* sprite, bool ignoreOrigin) {
    if (!sprite || sprite->type != 0 || sprite->num_subimages <= 0) return;
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    int32_t index = frame % sprite->num_subimages;
    if (index < 0) index += sprite->num_subimages;
    FrameSource f;
    if (!GetFrameSource(sprite, index, &f)) return;

    const float W = std::fabs(width), H = std::fabs(height);
    const float signX = width < 0 ? -1.0f : 1.0f, signY = height < 0 ? -1.0f : 1.0f;
    const int32_t sw = sprite->width, sh = sprite->height;
    float originX = 0.0f, originY = 0.0f;
    if (!ignoreOrigin) {
        if (sw > 0) originX = W / static_cast<float>(sw) * static_cast<float>(sprite->xoffset) * signX;
        if (sh > 0) originY = H / static_cast<float>(sh) * static_cast<float>(sprite->yoffset) * signY;
    }
    Axis ax = BuildAxis(W, sw, left, right), ay = BuildAxis(H, sh, top, bottom);

    bool allStretch = true;
    for (int32_t mode : tileMode) allStretch = allStretch && mode == 0;
    if (allStretch) {
        TrimAxis(&ax, f.xOffset, f.cropWidth, static_cast<float>(sw));
        TrimAxis(&ay, f.yOffset, f.cropHeight, static_cast<float>(sh));
        std::vector<float> pos, uv;
        pos.reserve(108);
        uv.reserve(108);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const Span xs{ax.t[col], ax.t[col + 1], ax.s[col], ax.s[col + 1]};
                const Span ys{ay.t[row], ay.t[row + 1], ay.s[row], ay.s[row + 1]};
                AddQuad(pos, uv, xs, ys, signX, signY, f);
            }
        Emit(pos, uv, f, x, y, originX, originY, angle, colour, alpha);
        return;
    }

    if (layoutStale || layoutWidth != width || layoutHeight != height || layoutFrame != index ||
        layoutSprite != sprite->index) {
        layoutStale = false;
        layoutWidth = width;
        layoutHeight = height;
        layoutFrame = index;
        layoutSprite = sprite->index;
        positions.clear();
        texcoords.clear();
        std::vector<Span> xspans, yspans;
        const float xlo = f.xOffset, xhi = f.xOffset + f.cropWidth;
        const float ylo = f.yOffset, yhi = f.yOffset + f.cropHeight;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const int32_t mode = SliceMode(*this, col, row);
                if (mode == 4) continue;
                SliceSpans(mode, ax.s[col], ax.s[col + 1], ax.t[col], ax.t[col + 1], xlo, xhi, &xspans);
                SliceSpans(mode, ay.s[row], ay.s[row + 1], ay.t[row], ay.t[row + 1], ylo, yhi, &yspans);
                for (const Span& ys : yspans)
                    for (const Span& xs : xspans) {
                        if (positions.size() / 12 >= kMaxLayoutQuads) break;
                        AddQuad(positions, texcoords, xs, ys, signX, signY, f);
                    }
            }
    }
    Emit(positions, texcoords, f, x, y, originX, originY, angle, colour, alpha);
}
