// The sprite draw family: every road by which a frame of a sprite reaches the vertex batch. Each
// member resolves the frame, culls it against the view frustum where it can, and picks the road by
// the sprite's kind: bitmap frames through their page entries (or whole pages), nine-slice frames
// through the nine-slice drawer, vector frames through the vector drawer, skeleton sprites through
// the skeletal draw (posed by the instance drawn for, when there is one).
#include <cmath>
#include <cstring>

#include "assets/nine_slice.h"
#include "assets/sprite.h"
#include "render/draw_state.h"
#include "render/matrix.h"
#include "render/surface.h"
#include "render/texture_page_draw.h"
#include "render/views.h"
#include "runtime/console.h"
#include "runtime/error.h"

namespace {

// Stays null until Sprite_SetSkeletonDrawHook is called. Until then DrawSkeleton does nothing, so
// skeleton sprites draw nothing and report no error.
SpriteSkeletonDraw s_skeletonDraw = nullptr;

// A skeleton sprite's frame through the skeletal draw, on behalf of the instance drawing, if any.
void DrawSkeleton(CSprite* s, VXObjectBase* drawing, double frame, bool wrap, float x, float y, float xs, float ys,
                  float angle, uint32_t colour, float alpha) {
    if (s_skeletonDraw) s_skeletonDraw(s, drawing, frame, wrap, x, y, xs, ys, angle, colour, alpha);
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The page and texture routines take radians, while the nine-slice, vector and skeleton drawers
// are handed the angle exactly as the caller gave it. Convert only on the page and texture roads.
constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr const char* kNineSliceRefused =
    "This function can't be used to draw sprites that have nine-slice drawing enabled";

// What the frustum test reads from the matrices: the world matrix, its largest axis scale and
// the frustum planes of view x projection, remade when any matrix is set.
struct CullState {
    // The matrix generation at which the other fields were computed. Culling compares it with the
    // current one to decide whether they still hold.
    uint32_t generation = 0;
    float world[16] = {};
    float scale = 0.0f;
    float planes[6][4] = {};
};

// Recomputes the state at most once per matrix generation, so draws between two matrix changes
// share one result. The returned reference points at the static cache, whose contents change on
// the first call after a matrix is set, so don't hold on to it.
const CullState& Culling() {
    static CullState cache;
    const uint32_t generation = Graphics::MatrixGeneration();
    if (cache.generation == generation) return cache;
    float view[16], projection[16];
    Graphics::GetMatrix(MATRIX_WORLD, cache.world);
    Graphics::GetMatrix(MATRIX_VIEW, view);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection);
    float vp[16];
    // The world matrix is left out of this product. Points must therefore be put through
    // cache.world before they are tested against the planes, as Sprite_SphereInFrustum does.
    Matrix_Multiply(vp, view, projection);
    Frustum_FromMatrix(vp, cache.planes);
    const float* w = cache.world;
    cache.scale = 0.0f;
    // Each pass measures the three coefficients that feed one output coordinate, and the largest
    // length is kept. An unrotated world scale of 2, 3 and 1 gives 3.
    for (int c = 0; c < 3; ++c)
        cache.scale = std::fmax(cache.scale, std::sqrt(w[c] * w[c] + w[4 + c] * w[4 + c] + w[8 + c] * w[8 + c]));
    cache.generation = generation;
    return cache;
}

// A whole frame number wrapped into [0, count). A number already inside is its own remainder.
int32_t WrapIndex(double whole, int32_t count) {
    if (whole >= 0 && whole < count) return static_cast<int32_t>(whole);
    // NaN fails both comparisons above, and fmod of an infinity is NaN. Casting NaN to an integer
    // is undefined, so such input gets frame 0.
    if (!std::isfinite(whole)) return 0;
    double r = std::fmod(whole, static_cast<double>(count));
    if (r < 0) r += count;
    const int32_t i = static_cast<int32_t>(r);
    // A tiny negative remainder can round up to count when count is added: -1e-20 + 4 is 4.0,
    // which is clamped to 3. Whole numbers don't need this.
    return i >= count ? count - 1 : i;
}

// Signs are dropped because a mirrored sprite covers as much as an unmirrored one: scales of -3
// and 2 give 3.
float MaxAbs(float a, float b) { return std::fmax(std::fabs(a), std::fabs(b)); }

}  // namespace

// There is one hook for the whole program, and each call replaces the last one. Passing null turns
// skeleton drawing off.
void Sprite_SetSkeletonDrawHook(SpriteSkeletonDraw draw) { s_skeletonDraw = draw; }
SpriteSkeletonDraw Sprite_GetSkeletonDrawHook() { return s_skeletonDraw; }

// Moves the centre into world space and rejects the sphere once it lies wholly beyond any one
// plane. A sphere that touches a plane passes, and so may one just outside a corner of the
// frustum, so true means "may be visible".
bool Sprite_SphereInFrustum(float x, float y, float radius) {
    const CullState& cull = Culling();
    const float* world = cull.world;
    // The caller gives only x and y. The third coordinate is the current draw depth, so the answer
    // depends on the depth set before the draw.
    const float z = GR_Draw_GetDepth();
    float p[3];
    for (int c = 0; c < 3; ++c) p[c] = x * world[c] + y * world[4 + c] + z * world[8 + c] + world[12 + c];
    // A world scale of 2 and a radius of 10 give a limit of -20: a plane value of -19 is kept and
    // -21 is culled.
    const float limit = -(cull.scale * radius);
    for (int i = 0; i < 6; ++i)
        if (cull.planes[i][0] * p[0] + cull.planes[i][1] * p[1] + cull.planes[i][2] * p[2] + cull.planes[i][3] < limit)
            return false;
    return true;
}

namespace {

// The frame's entry, or null (the entry table is shorter than the frame count in bad data).
TPageEntry* EntryOf(const CSprite* s, int32_t index) {
    return index < static_cast<int32_t>(s->frames.size()) ? s->frames[index] : nullptr;
}
// Used for sprites without an entry table, where each frame is a whole texture. Gives -1 when the
// frame has no id, and like EntryOf it expects an index that isn't negative.
int32_t TextureOf(const CSprite* s, int32_t index) {
    return index < static_cast<int32_t>(s->textureIds.size()) ? s->textureIds[index] : -1;
}

// The code tells which call failed, for example "10" for the entry road of DrawStretched and "11"
// for its texture road. Draw passes null, so its message has no code. The failure goes only to the
// console and the caller carries on.
void ReportFailed(const CSprite* s, const char* code) {
    if (code) g_DebugConsole->Output("Error attempting to draw sprite (%s) %s\n", code, s->name ? s->name : "");
    else g_DebugConsole->Output("Error attempting to draw sprite %s\n", s->name ? s->name : "");
}

// The transformed bitmap draw shared by Draw and DrawInstance.
void DrawBitmap(CSprite* s, int32_t index, float x, float y, float xs, float ys, float angle, uint32_t colour,
                float alpha, const char* entryCode, const char* textureCode) {
    if (s->NineSliceEnabled()) {
        // The nine-slice drawer takes a target size instead of a scale: a width of 32 at xs 2 is
        // passed as 64, and a negative scale gives a negative size.
        s->nineSliceData->Draw(x, y, static_cast<float>(s->width) * xs, static_cast<float>(s->height) * ys, angle,
                               colour, alpha, index, s, false);
        return;
    }
    const float ox = static_cast<float>(s->xoffset), oy = static_cast<float>(s->yoffset);
    const float radians = angle * kDegToRad;
    if (s->HasEntryTable()) {
        if (!GR_TPageEntry_Draw(EntryOf(s, index), ox, oy, x, y, xs, ys, radians, colour, alpha))
            ReportFailed(s, entryCode);
    } else if (!GR_Texture_Draw(TextureOf(s, index), ox, oy, x, y, xs, ys, radians, colour, alpha)) {
        ReportFailed(s, textureCode);
    }
}

// The unscaled, unrotated counterpart of DrawBitmap, used by DrawSimple and DrawInstanceSimple.
void DrawBitmapSimple(CSprite* s, int32_t index, float x, float y, const char* entryCode, const char* textureCode) {
    if (s->NineSliceEnabled()) {
        s->nineSliceData->Draw(x, y, static_cast<float>(s->width), static_cast<float>(s->height), 0.0f, kWhite, 1.0f,
                               index, s, false);
        return;
    }
    // The simple routines take no origin, so it is subtracted here: x 100 with an xoffset of 16
    // draws at 84. The nine-slice drawer above receives the unshifted position.
    const float dx = x - static_cast<float>(s->xoffset), dy = y - static_cast<float>(s->yoffset);
    if (s->HasEntryTable()) {
        if (!GR_TPageEntry_DrawSimple(EntryOf(s, index), dx, dy)) ReportFailed(s, entryCode);
    } else if (!GR_Texture_DrawSimple(TextureOf(s, index), dx, dy)) {
        ReportFailed(s, textureCode);
    }
}

}  // namespace

void CSprite::Draw(double frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha,
                   VXObjectBase* drawing) {
    // WrapIndex can't work with a count of zero, so frameless sprites stop here. A negative frame
    // normally wraps round to the end, but on a sprite with a sequence it draws nothing.
    if (num_subimages <= 0 || (hasSequence && frame < 0)) return;
    // Floors, where DrawSimple truncates. With 4 frames, -0.5 becomes -1 and shows frame 3 here,
    // but shows frame 0 there.
    const int32_t index = WrapIndex(std::floor(frame), num_subimages);
    // The skeletal draw gets the original frame with its fraction, not the wrapped index.
    if (type == 2) {
        // Never culled: the skeleton's extent is the pose's.
        DrawSkeleton(this, drawing, frame, true, x, y, xs, ys, angle, colour, alpha);
        return;
    }
    // The radius grows with the larger scale, so 20 at scales -3 and 1 is tested as 60.
    // Sprite_SphereInFrustum then applies the world scale on top.
    if (!g_NoCulling && !Sprite_SphereInFrustum(x, y, static_cast<float>(radius) * MaxAbs(xs, ys))) return;
    if (type == 1) {
        DrawVector(index, static_cast<float>(xoffset), static_cast<float>(yoffset), x, y, xs, ys, angle, colour, alpha);
        return;
    }
    DrawBitmap(this, index, x, y, xs, ys, angle, colour, alpha, nullptr, nullptr);
}

// Takes position, scale, angle, blend and alpha from the view. Unlike Draw it doesn't look at
// hasSequence, so a negative image index wraps for every bitmap or vector sprite.
void CSprite::DrawInstance(const SpriteInstanceView& in) {
    if (num_subimages <= 0) return;
    if (type == 2) {
        DrawSkeleton(this, in.instance, in.imageIndex, true, in.x, in.y, in.xscale, in.yscale, in.angle, in.blend,
                     in.alpha);
        return;
    }
    if (!g_NoCulling &&
        !Sprite_SphereInFrustum(in.x, in.y, static_cast<float>(radius) * MaxAbs(in.xscale, in.yscale)))
        return;
    // Truncates towards zero before wrapping: with 4 frames, -1.5 becomes -1 and then 3.
    const int32_t index = WrapIndex(std::trunc(static_cast<double>(in.imageIndex)), num_subimages);
    if (type == 1) {
        DrawVector(index, static_cast<float>(xoffset), static_cast<float>(yoffset), in.x, in.y, in.xscale, in.yscale,
                   in.angle, in.blend, in.alpha);
        return;
    }
    DrawBitmap(this, index, in.x, in.y, in.xscale, in.yscale, in.angle, in.blend, in.alpha, "3", "4");
}

// Draws at scale 1, angle 0, white and full alpha. It is the only method here that passes wrap as
// false to the skeletal draw.
void CSprite::DrawSimple(double frame, float x, float y, VXObjectBase* drawing) {
    if (!g_NoCulling && type != 2 && !Sprite_SphereInFrustum(x, y, static_cast<float>(radius))) return;
    if (num_subimages <= 0 || (hasSequence && frame < 0)) return;
    if (type == 2) {
        DrawSkeleton(this, drawing, frame, false, x, y, 1, 1, 0, kWhite, 1);
        return;
    }
    const int32_t index = WrapIndex(std::trunc(frame), num_subimages);
    if (type == 1) {
        DrawVector(index, static_cast<float>(xoffset), static_cast<float>(yoffset), x, y, 1, 1, 0, kWhite, 1);
        return;
    }
    DrawBitmapSimple(this, index, x, y, "7", "6");
}

// Uses only the position, image index and instance from the view. The instance's own scale, angle,
// blend and alpha are ignored in favour of neutral values.
void CSprite::DrawInstanceSimple(const SpriteInstanceView& in) {
    if (!g_NoCulling && type != 2 && !Sprite_SphereInFrustum(in.x, in.y, static_cast<float>(radius))) return;
    if (num_subimages <= 0) return;
    if (type == 2) {
        DrawSkeleton(this, in.instance, in.imageIndex, true, in.x, in.y, 1, 1, 0, kWhite, 1);
        return;
    }
    const int32_t index = WrapIndex(std::trunc(static_cast<double>(in.imageIndex)), num_subimages);
    if (type == 1) {
        DrawVector(index, static_cast<float>(xoffset), static_cast<float>(yoffset), in.x, in.y, 1, 1, 0, kWhite, 1);
        return;
    }
    DrawBitmapSimple(this, index, in.x, in.y, "9", "8");
}

// Fits the frame into a w by h box whose top left is x, y, so the sprite's origin is passed as
// zero. There is no frustum test on this road.
void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
    // Writing !(w > 0) rejects NaN as well as zero and negative sizes. The checks on width and
    // height protect the divisions below.
    if (num_subimages <= 0 || !(w > 0) || !(h > 0) || width <= 0 || height <= 0 || (hasSequence && frame < 0)) return;
    const int32_t index = WrapIndex(frame, num_subimages);
    if (type == 1) {
        DrawVector(index, 0, 0, x, y, w / static_cast<float>(width), h / static_cast<float>(height), 0, colour, alpha);
        return;
    }
    if (NineSliceEnabled()) {
        nineSliceData->Draw(x, y, w, h, 0.0f, colour, alpha, index, this, true);
        return;
    }
    // A sprite 40 wide stretched to 100 gets a scale of 2.5. Nine-slice sprites returned earlier
    // because their drawer takes w and h directly.
    const float xs = w / static_cast<float>(width), ys = h / static_cast<float>(height);
    if (HasEntryTable()) {
        if (!GR_TPageEntry_Draw(EntryOf(this, index), 0, 0, x, y, xs, ys, 0, colour, alpha)) ReportFailed(this, "10");
    } else if (!GR_Texture_Draw(TextureOf(this, index), 0, 0, x, y, xs, ys, 0, colour, alpha)) {
        ReportFailed(this, "11");
    }
}

// Draws a rectangle of a bitmap frame, scaled but not rotated, and without a frustum test. Vector
// and skeleton sprites return silently, before the nine-slice error can be raised.
void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xs, float ys,
                       uint32_t colour, float alpha) {
    if (num_subimages <= 0 || (hasSequence && frame < 0) || type != 0) return;
    if (NineSliceEnabled()) {
        Runtime_ReportError("%s", kNineSliceRefused);
        return;
    }
    const int32_t index = WrapIndex(frame, num_subimages);
    if (HasEntryTable()) {
        if (!GR_TPageEntry_DrawPart(EntryOf(this, index), left, top, w, h, x, y, xs, ys, 0, colour, alpha))
            ReportFailed(this, "12");
    } else if (!GR_Texture_DrawPart(TextureOf(this, index), left, top, w, h, x, y, xs, ys, 0, colour, alpha)) {
        ReportFailed(this, "13");
    }
}

// Like DrawPart, but with a rotation, four colours and a frustum test fitted to the rectangle
// drawn.
void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xs,
                          float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (num_subimages <= 0 || (hasSequence && frame < 0) || type != 0) return;
    if (!g_NoCulling) {
        const double W = static_cast<double>(w) * xs, H = static_cast<double>(h) * ys;
        const double a = angle * (3.141592653589793 / 180.0);
        const double c = std::cos(a), s = std::sin(a);
        // Finds the middle of the rotated rectangle by turning half of (W, H) about x, y, with
        // positive angles anticlockwise on a y-down screen. For W 100, H 40 and 90 degrees the
        // centre is (x + 20, y - 50).
        const float cx = static_cast<float>(x + (W * c + H * s) / 2), cy = static_cast<float>(y + (H * c - W * s) / 2);
        // Half the diagonal encloses the rectangle at any angle, about 53.9 for 100 by 40. The
        // sprite's own radius isn't used because the part may be far from the origin.
        if (!Sprite_SphereInFrustum(cx, cy, static_cast<float>(std::sqrt(W * W + H * H) / 2))) return;
    }
    // Comes after the culling, so a nine-slice sprite that is culled returns without raising the
    // error.
    if (NineSliceEnabled()) {
        Runtime_ReportError("%s", kNineSliceRefused);
        return;
    }
    const int32_t index = WrapIndex(frame, num_subimages);
    const float radians = angle * kDegToRad;
    if (HasEntryTable()) {
        if (!GR_TPageEntry_DrawGeneral(EntryOf(this, index), left, top, w, h, x, y, xs, ys, radians, c1, c2, c3, c4,
                                       alpha))
            ReportFailed(this, "14");
    } else if (!GR_Texture_DrawGeneral(TextureOf(this, index), left, top, w, h, x, y, xs, ys, radians, c1, c2, c3,
                                       c4, alpha)) {
        ReportFailed(this, "15");
    }
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xs, float ys, bool tileX, bool tileY, float rl,
                        float rt, float rw, float rh, uint32_t colour, float alpha) {
    if (num_subimages <= 0 || (hasSequence && frame < 0)) return;
    // Vector sprites leave before the nine-slice check, so the refusal below never applies to
    // them.
    if (type == 1) {
        DrawVectorTiled(WrapIndex(frame, num_subimages), x, y, xs, ys, tileX, tileY, rl, rt, rw, rh, colour, alpha);
        return;
    }
    if (NineSliceEnabled()) {
        Runtime_ReportError("%s", kNineSliceRefused);
        return;
    }
    const int32_t index = WrapIndex(frame, num_subimages);
    const float ox = static_cast<float>(xoffset), oy = static_cast<float>(yoffset);
    if (HasEntryTable()) {
        if (!GR_TPageEntry_DrawTiled(EntryOf(this, index), ox, oy, x, y, xs, ys, tileX, tileY, rl, rt, rw, rh, colour,
                                     alpha))
            ReportFailed(this, "16");
    } else if (!GR_Texture_DrawTiled(TextureOf(this, index), ox, oy, x, y, xs, ys, tileX, tileY, rl, rt, rw, rh,
                                     colour, alpha)) {
        ReportFailed(this, "17");
    }
}

// Places the frame on four given corners, so origin, scale and angle play no part.
void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
    if (num_subimages <= 0 || (hasSequence && frame < 0)) return;
    if (NineSliceEnabled()) {
        Runtime_ReportError("%s", kNineSliceRefused);
        return;
    }
    // Only page entries can be drawn this way. A sprite made of whole textures draws nothing, and
    // no message is written.
    if (!HasEntryTable()) return;
    if (!GR_TPageEntry_DrawPos(EntryOf(this, WrapIndex(frame, num_subimages)), x1, y1, x2, y2, x3, y3, x4, y4, colour,
                               alpha))
        ReportFailed(this, "5");
}
