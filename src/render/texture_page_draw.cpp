/*
 * Turns images on texture pages into coloured, textured quads and writes their vertices through
 * Graphics::AllocVerts. Calls that take a texture id get their page from ResidentPage and draw
 * only a page's own pixels; calls that take a TPageEntry use EntryPage and also accept a borrowed
 * texture. From there the usual path is corner colours, corner positions, UVs from the page's
 * inverse texture sizes, then the emitted vertices. Corner arrays run TL, TR, BR, BL throughout,
 * and the index tables depend on that order. A false result means that there was no usable page
 * or, when tiling, no usable tile size; a part clipped away completely still returns true.
 */
#include "render/texture_page_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"

namespace {

// Both thresholds are in radians, as Corners passes the angle to std::sin. An angle of 0.0005 is
// drawn unrotated by the calls that use this one and rotated by the two DrawGeneral calls.
constexpr float kPlainThreshold = 0.001f;
constexpr float kGeneralThreshold = 0.0001f;

// The four corner colours (TL, TR, BR, BL) of a colour and alpha, with the corner ids when the
// drawing state asks for them.
void CornerColours(uint32_t colour, float alpha, uint32_t out[4]) {
    std::memcpy(out, GR_Colour_GetQuad(static_cast<int32_t>(colour), alpha), 4 * sizeof(uint32_t));
}

// Every vertex lies at the current draw depth.
void Vertex(uint8_t* v, float x, float y, float u, float tv, uint32_t colour) {
    const float uv[2] = {u, tv};
    const float xyz[3] = {x, y, GR_Draw_GetDepth()};
    // A vertex is 24 bytes: UV at 0, colour at 8, position at 12. The offsets of 24, 48, 72, 96,
    // 120 and 144 used by the callers rest on this layout, so it must change together with them
    // and with VERTEX_TEX_COLOUR_POS.
    std::memcpy(v, uv, 8);
    std::memcpy(v + 8, &colour, 4);
    std::memcpy(v + 12, xyz, 12);
}

// Corners relative to (x, y) rotated about it (unrotated below the threshold): TL, TR, BR, BL.
void Corners(float x, float y, float left, float top, float right, float bottom, float angle, float threshold,
             float out[8]) {
    const float px[4] = {left, right, right, left}, py[4] = {top, top, bottom, bottom};
    // Near zero the sine and cosine are skipped, so unrotated quads keep exact corner positions
    // without rounding from the multiplication.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) out[i * 2] = x + px[i], out[i * 2 + 1] = y + py[i];
        return;
    }
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        // A positive angle turns the x axis towards smaller y: at a quarter turn (s = 1, c = 0)
        // the corner offset (10, 0) lands at (x, y - 10).
        out[i * 2] = x + px[i] * c + py[i] * s;
        out[i * 2 + 1] = y - px[i] * s + py[i] * c;
    }
}

// Six vertices TL, TR, BR, BR, BL, TL with colours c0, c1, c2, c2, c3, c0.
void QuadTLTRBR(Graphics::Texture* t, const float c[8], float u0, float v0, float u1, float v1,
                const uint32_t col[4]) {
    auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, t, VERTEX_TEX_COLOUR_POS, 6));
    // A triangle list shares no vertices, so TL and BR, the ends of the common diagonal, are
    // written twice with the same colour each time.
    const int corner[6] = {0, 1, 2, 2, 3, 0};
    const int colour[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int k = corner[i];
        Vertex(v + i * 24, c[k * 2], c[k * 2 + 1], us[k], vs[k], col[colour[i]]);
    }
}

// The whole-texture members draw only a page resident with its own pixels.
TexturePage* ResidentPage(int32_t id) {
    // Asked first because GR_Texture_Get on its own would make a page that is not loaded borrow a
    // fallback texture. No load is forced here, so the loading rules of GR_Texture_EnsureLoaded
    // decide.
    if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) return nullptr;
    TexturePage* page = GR_Texture_Get(id);
    return page && page->Resident() ? page : nullptr;
}

// Tests the texture pointer and not Resident, so a borrowed texture passes. Borrowing does not
// change the page's inverse sizes, so UVs then still come from the borrower's own record.
TexturePage* EntryPage(TPageEntry* entry) {
    if (!entry) return nullptr;
    TexturePage* page = GR_Texture_Get(entry->texturePage);
    return page && page->texture ? page : nullptr;
}

// Changes the entry for good, not a copy. It has to run before ClipPart, which would find nothing
// left of an empty image, and before PartUVs, which divides by both sizes.
void FixCrop(TPageEntry* e) {
    if (e->croppedWidth == 0) e->croppedWidth = 1;
    if (e->croppedHeight == 0) e->croppedHeight = 1;
}

// The part of a frame-space rectangle inside the cropped image, the drawing point moved with it;
// false when nothing of it is left.
struct Part {
    // left and top start in frame space and are relative to the cropped image after ClipPart; x
    // and y are the drawing point of the part's top left corner.
    float left, top, width, height, x, y;
};
// With xOffset 10, croppedWidth 50, scale 2 and no rotation, a part with left 4 and width 30 loses
// d = 6: it becomes left 0, width 24, and x moves by 12. A part with left 40 and width 30 becomes
// left 30 and is cut to width 20 at the right edge.
bool ClipPart(const TPageEntry* e, Part* p, float xScale, float yScale, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    if (p->left < e->xOffset) {
        const float d = e->xOffset - p->left;
        p->width -= d;
        p->left = 0;
        p->x += d * c * xScale;
        p->y -= d * s * yScale;
    } else {
        p->left -= e->xOffset;
    }
    if (p->top < e->yOffset) {
        const float d = e->yOffset - p->top;
        p->height -= d;
        p->top = 0;
        p->x += d * s * xScale;
        p->y += d * c * yScale;
    } else {
        p->top -= e->yOffset;
    }
    // Runs after left and top were made relative to the cropped image, since it compares them with
    // the cropped size. The drawing point stays, because cutting on the right or bottom does not
    // move the top left corner.
    if (p->left + p->width > e->croppedWidth) p->width = e->croppedWidth - p->left;
    if (p->top + p->height > e->croppedHeight) p->height = e->croppedHeight - p->top;
    // A part wholly outside comes out with a zero or negative size: left 0 and width 5 with
    // xOffset 10 leaves -5.
    return p->width > 0 && p->height > 0;
}

void PartUVs(const TPageEntry* e, const TexturePage* page, const Part& p, float uv[4]) {
    // The image may be stored on the page at another size than its cropped size. If 100 cropped
    // pixels are stored as 50, rx is 0.5, and a part with left 20 and width 40 reads texels 10 to
    // 30 of the entry.
    const float rx = static_cast<float>(e->width) / e->croppedWidth;
    const float ry = static_cast<float>(e->height) / e->croppedHeight;
    uv[0] = (e->x + p.left * rx) * page->inverseTextureWidth;
    uv[2] = uv[0] + p.width * rx * page->inverseTextureWidth;
    uv[1] = (e->y + p.top * ry) * page->inverseTextureHeight;
    uv[3] = uv[1] + p.height * ry * page->inverseTextureHeight;
}

// Uses the stored rectangle, not the cropped size, so an image stored smaller is stretched over
// the quad its caller builds from the cropped size.
void EntryUVs(const TPageEntry* e, const TexturePage* page, float uv[4]) {
    uv[0] = e->x * page->inverseTextureWidth;
    uv[1] = e->y * page->inverseTextureHeight;
    uv[2] = (e->x + e->width) * page->inverseTextureWidth;
    uv[3] = (e->y + e->height) * page->inverseTextureHeight;
}

}  // namespace

// Cuts off the fraction: alpha 0.5 gives 127.5 and so 127, where GR_AlphaByteRounded gives 128.
// Which of the two a draw call uses shows in its output, so they cannot be swapped freely.
uint32_t GR_AlphaByteTruncated(float alpha) {
    const float scaled = alpha * 255.0f;
    // Written as a negated test so that NaN ends here as well as negative values; converting
    // either to an unsigned integer would be undefined.
    if (!(scaled >= 0.0f)) return 0;
    if (scaled >= 256.0f) return 255;
    const uint32_t a = static_cast<uint32_t>(scaled);
    return a > 255 ? 255 : a;
}

// Clamps before rounding, so NaN and negative alpha give 0 and anything above 1 gives 255.
uint32_t GR_AlphaByteRounded(float alpha) {
    float scaled = alpha * 255.0f;
    if (!(scaled >= 0.0f)) scaled = 0.0f;
    if (scaled > 255.0f) scaled = 255.0f;
    return static_cast<uint32_t>(std::lround(scaled));
}

bool GR_TPageEntry_Draw(TPageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha) {
    TexturePage* page = EntryPage(e);
    if (!page) return false;
    uint32_t col[4];
    CornerColours(colour, alpha, col);
    FixCrop(e);
    // The cropped image sits at its offset within the frame, and the origin is a point of the
    // frame. With xOffset 4, origin 16, scale 2 and croppedWidth 20 the quad runs from -24 to 16
    // around x. The scale is applied before Corners rotates.
    const float left = (e->xOffset - xOrigin) * xScale, top = (e->yOffset - yOrigin) * yScale;
    float c[8];
    Corners(x, y, left, top, left + e->croppedWidth * xScale, top + e->croppedHeight * yScale, angle,
            kPlainThreshold, c);
    float uv[4];
    EntryUVs(e, page, uv);
    QuadTLTRBR(page->texture, c, uv[0], uv[1], uv[2], uv[3], col);
    return true;
}

bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha) {
    TexturePage* page = ResidentPage(id);
    if (!page) return false;
    // A page without a size is given one of 8 x 8, kept in its record. With the inverse 0.125 the
    // UVs become 8 x 0.125 = 1, so the whole texture is drawn on an 8 x 8 quad.
    if (page->width == 0 || page->height == 0) {
        page->width = page->height = page->textureWidth = page->textureHeight = 8;
        page->inverseTextureWidth = page->inverseTextureHeight = 0.125f;
    }
    const uint32_t one = (colour & 0xFFFFFFu) | (GR_AlphaByteTruncated(alpha) << 24);
    const uint32_t col[4] = {one, one, one, one};
    const float left = -xOrigin * xScale, top = -yOrigin * yScale;
    float c[8];
    Corners(x, y, left, top, left + page->width * xScale, top + page->height * yScale, angle, kPlainThreshold, c);
    QuadTLTRBR(page->texture, c, 0.0f, 0.0f, page->width * page->inverseTextureWidth,
               page->height * page->inverseTextureHeight, col);
    return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    const uint32_t one = (colour & 0xFFFFFFu) | (GR_AlphaByteTruncated(alpha) << 24);
    TexturePage* page = ResidentPage(id);
    if (!page) return false;
    const uint32_t col[4] = {one, one, one, one};
    float c[8];
    // The top left corner of the part lies on (x, y) and is also the point of rotation; there is
    // no origin here.
    Corners(x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kPlainThreshold, c);
    // The rectangle is in texels and is not clipped to the page, so one that reaches past the
    // texture gives UVs outside 0 to 1.
    QuadTLTRBR(page->texture, c, left * page->inverseTextureWidth, top * page->inverseTextureHeight,
               (left + width) * page->inverseTextureWidth, (top + height) * page->inverseTextureHeight, col);
    return true;
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
    TexturePage* page = ResidentPage(id);
    if (!page) return false;
    const uint32_t a = GR_AlphaByteTruncated(alpha) << 24;
    // c1 to c4 belong to TL, TR, BR and BL. Their top bytes are dropped, and the one alpha takes
    // their place.
    const uint32_t col[4] = {(c1 & 0xFFFFFFu) | a, (c2 & 0xFFFFFFu) | a, (c3 & 0xFFFFFFu) | a, (c4 & 0xFFFFFFu) | a};
    float c[8];
    Corners(x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kGeneralThreshold, c);
    QuadTLTRBR(page->texture, c, left * page->inverseTextureWidth, top * page->inverseTextureHeight,
               (left + width) * page->inverseTextureWidth, (top + height) * page->inverseTextureHeight, col);
    return true;
}

bool GR_TPageEntry_DrawPart(TPageEntry* e, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    TexturePage* page = EntryPage(e);
    if (!page) return false;
    uint32_t col[4];
    CornerColours(colour, alpha, col);
    FixCrop(e);
    Part p{left, top, width, height, x, y};
    // Comes after the page test, so false still means that no page was available, while an empty
    // part counts as drawn.
    if (!ClipPart(e, &p, xScale, yScale, angle)) return true;
    float c[8];
    // ClipPart has already moved the drawing point to the first visible corner, so the quad starts
    // at offset 0 from there.
    Corners(p.x, p.y, 0.0f, 0.0f, p.width * xScale, p.height * yScale, angle, kPlainThreshold, c);
    float uv[4];
    PartUVs(e, page, p, uv);
    // TL, TR, BL, TR, BR, BL with colours c0, c1, c2, c2, c3, c0.
    auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, page->texture, VERTEX_TEX_COLOUR_POS, 6));
    // Splits the quad along the TR to BL diagonal, while QuadTLTRBR splits it from TL to BR. With
    // differing corner colours the two blend differently.
    const int corner[6] = {0, 1, 3, 1, 2, 3};
    const int colour6[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {uv[0], uv[2], uv[2], uv[0]}, vs[4] = {uv[1], uv[1], uv[3], uv[3]};
    for (int i = 0; i < 6; ++i) {
        const int k = corner[i];
        Vertex(v + i * 24, c[k * 2], c[k * 2 + 1], us[k], vs[k], col[colour6[i]]);
    }
    return true;
}

bool GR_TPageEntry_DrawGeneral(TPageEntry* e, float left, float top, float width, float height, float x, float y,
                               float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha) {
    TexturePage* page = EntryPage(e);
    if (!page) return false;
    // Rounds the alpha, where GR_Texture_DrawGeneral truncates it: at 0.5 this call draws with 128
    // and that one with 127.
    const uint32_t a = GR_AlphaByteRounded(alpha) << 24;
    uint32_t col[4] = {(c1 & 0xFFFFFFu) | a, (c2 & 0xFFFFFFu) | a, (c3 & 0xFFFFFFu) | a, (c4 & 0xFFFFFFu) | a};
    GR_Colour_MarkCorners(col);
    FixCrop(e);
    Part p{left, top, width, height, x, y};
    if (!ClipPart(e, &p, xScale, yScale, angle)) return true;
    float c[8];
    Corners(p.x, p.y, 0.0f, 0.0f, p.width * xScale, p.height * yScale, angle, kGeneralThreshold, c);
    float uv[4];
    PartUVs(e, page, p, uv);
    GR_Texture_EmitQuad(page->texture, c, uv[0], uv[1], uv[2], uv[3], col);
    return true;
}

// The points must go round the quad as TL, TR, BR, BL; given row by row, the edges would cross.
// The entry's offsets and cropped size play no part: the stored image fills the four points. The
// UVs are interpolated per triangle, so a shape that is not a parallelogram shows a bend along the
// TL to BR diagonal.
bool GR_TPageEntry_DrawPos(TPageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                           float y4, uint32_t colour, float alpha) {
    TexturePage* page = EntryPage(e);
    if (!page) return false;
    uint32_t col[4];
    CornerColours(colour, alpha, col);
    const float c[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    float uv[4];
    EntryUVs(e, page, uv);
    QuadTLTRBR(page->texture, c, uv[0], uv[1], uv[2], uv[3], col);
    return true;
}

bool GR_Texture_DrawSimple(int32_t id, float x, float y) {
    TexturePage* page = ResidentPage(id);
    if (!page) return false;
    uint32_t col[4];
    CornerColours(0xFFFFFFu, GR_Draw_GetAlpha(), col);  // white at the draw alpha
    // Without scale or rotation the corners are written directly, one unit per image pixel, from
    // the top left at (x, y).
    const float c[8] = {x, y, x + page->width, y, x + page->width, y + page->height, x, y + page->height};
    QuadTLTRBR(page->texture, c, 0.0f, 0.0f, page->width * page->inverseTextureWidth,
               page->height * page->inverseTextureHeight, col);
    return true;
}

bool GR_TPageEntry_DrawSimple(TPageEntry* e, float x, float y) {
    TexturePage* page = EntryPage(e);
    if (!page) return false;
    uint32_t col[4];
    CornerColours(0xFFFFFFu, GR_Draw_GetAlpha(), col);  // white at the drawing alpha
    FixCrop(e);
    // (x, y) is the top left of the frame, not of its origin, so the cropped image starts further
    // in by its offsets.
    const float l = x + e->xOffset, t = y + e->yOffset, r = l + e->croppedWidth, b = t + e->croppedHeight;
    const float c[8] = {l, t, r, t, r, b, l, b};
    float uv[4];
    EntryUVs(e, page, uv);
    QuadTLTRBR(page->texture, c, uv[0], uv[1], uv[2], uv[3], col);
    return true;
}

namespace {

// The tile starts along one axis: tiled, from the tile at or left of the region's start (x rounded,
// taken modulo the tile size) across the region; else the one start.
std::vector<int64_t> TileStarts(float position, int64_t tile, bool tiled, float regionStart, float regionSize) {
    std::vector<int64_t> starts;
    // Rounded to a whole position, so the starts are whole numbers in the untiled case too.
    int64_t start = std::llround(position);
    if (!tiled) {
        starts.push_back(start);
        return starts;
    }
    // Needs a tile size above 0, which GR_Texture_DrawTiled checks first: 0 would divide by zero
    // here. The remainder takes the sign of the position.
    start %= tile;
    // Brings the start to 0 or below. Position 70 with tile 32 leaves 6 and becomes -26; for a
    // region from 0 to 100 the starts are then -26, 6, 38 and 70.
    if (start > 0) start -= tile;
    while (static_cast<float>(start + tile) < regionStart) start += tile;
    for (; static_cast<float>(start) < regionStart + regionSize; start += tile) starts.push_back(start);
    return starts;
}

}  // namespace

bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileX, bool tileY, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, uint32_t colour, float alpha) {
    TexturePage* page = ResidentPage(id);
    if (!page) return false;
    // Tiles advance by whole units while the quads keep their exact size. A page 33 wide at scale
    // 1.5 steps by 49 and draws 49.5, so neighbours overlap by half a unit and leave no gap.
    // Negative scales give a size below 0 and return false.
    const auto tw = static_cast<int64_t>(std::floor(page->width * xScale));
    const auto th = static_cast<int64_t>(std::floor(page->height * yScale));
    if (tw <= 0 || th <= 0) return false;
    const uint32_t c = (colour & 0xFFFFFFu) | (GR_AlphaByteRounded(alpha) << 24);
    const std::vector<int64_t> columns = TileStarts(x, tw, tileX, regionLeft, regionWidth);
    const std::vector<int64_t> rows = TileStarts(y, th, tileY, regionTop, regionHeight);
    const float w = page->width * xScale, h = page->height * yScale;
    const float u1 = page->width * page->inverseTextureWidth, v1 = page->height * page->inverseTextureHeight;
    for (int64_t row : rows)
        for (int64_t column : columns) {
            const float a = static_cast<float>(column) - xOrigin * xScale;
            const float b = static_cast<float>(row) - yOrigin * yScale;
            // Each tile is a fan of its own with 4 vertices, in the order TL, TR, BR, BL.
            auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLEFAN, page->texture, VERTEX_TEX_COLOUR_POS, 4));
            Vertex(v, a, b, 0.0f, 0.0f, c);
            Vertex(v + 24, a + w, b, u1, 0.0f, c);
            Vertex(v + 48, a + w, b + h, u1, v1, c);
            Vertex(v + 72, a, b + h, 0.0f, v1, c);
        }
    return true;
}

// The four region arguments are ignored: the view area decides how far the copies reach.
bool GR_TPageEntry_DrawTiled(TPageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale,
                             float yScale, bool tileX, bool tileY, float, float, float, float, uint32_t colour,
                             float alpha) {
    // The tile size is a divisor further down, so a scale near 0 is turned away before it makes
    // the number of copies explode.
    if (std::fabs(xScale) < 0.0001f || std::fabs(yScale) < 0.0001f) return false;
    TexturePage* page = EntryPage(e);
    if (!page) return false;
    // A game with cameras whose active camera is not 2D draws one copy too, once cameras exist.
    if (!tileX && !tileY) return GR_TPageEntry_Draw(e, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);
    FixCrop(e);
    float left, top, right, bottom;
    GR_D3D_GetViewArea(&left, &top, &right, &bottom);
    // The step is the whole frame, including the empty border cut from the cropped image, so the
    // spacing of the copies does not depend on the cropping.
    const float tw = e->frameWidth * std::fabs(xScale), th = e->frameHeight * std::fabs(yScale);
    // The negated tests also catch NaN. An empty frame draws nothing but still counts as drawn.
    if (!(tw > 0.0f) || !(th > 0.0f)) return true;
    int64_t columns = 1, rows = 1;
    float firstX = x, firstY = y;
    if (tileX) {
        // The two extra columns make up for the first copy starting up to two tiles left of the
        // view. With a view of 640 and tiles of 64 this is floor(703 / 64 + 2) = 12.
        columns = static_cast<int64_t>(std::floor((right - left + tw - 1.0f) / tw + 2.0f));
        // std::fmod keeps the sign of x - left, so its result lies between -tw and tw; taking off
        // one more tile puts the first copy at or before the left edge. With left 0, tw 64 and x
        // 100 it is 36 - 64 = -28, and 12 columns reach 740, past a view of 640.
        firstX = std::fmod(x - left, tw) + left - tw;
    }
    if (tileY) {
        rows = static_cast<int64_t>(std::floor((bottom - top + th - 1.0f) / th + 2.0f));
        firstY = std::fmod(y - top, th) + top - th;
    }
    if (columns <= 0 || rows <= 0) return true;
    uint32_t col[4];
    CornerColours(colour, alpha, col);
    float uv[4];
    EntryUVs(e, page, uv);
    const float w = e->croppedWidth * xScale, h = e->croppedHeight * yScale;
    // BL, TL, TR, TR, BR, BL with colours c0, c1, c2, c2, c3, c0, in runs of at most 16,380 vertices.
    constexpr int64_t kRun = 16380;
    const int64_t total = columns * rows * 6;
    int64_t written = 0;
    uint8_t* v = nullptr;
    int64_t room = 0;
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t c = 0; c < columns; ++c) {
            if (room == 0) {
                // 16,380 is 2,730 quads of 6 vertices, and the total is a multiple of 6 too. room
                // therefore reaches exactly 0 between two quads, and no quad is split over two
                // allocations.
                const int64_t n = std::min(kRun, total - written);
                v = static_cast<uint8_t*>(
                    Graphics::AllocVerts(PR_TRIANGLELIST, page->texture, VERTEX_TEX_COLOUR_POS, static_cast<int32_t>(n)));
                room = n;
            }
            // Computed from the index instead of adding tw each time, so rounding errors do not
            // build up across the row.
            const float l = firstX + static_cast<float>(c) * tw + e->xOffset * std::fabs(xScale);
            const float t = firstY + static_cast<float>(r) * th + e->yOffset * std::fabs(yScale);
            Vertex(v, l, t + h, uv[0], uv[3], col[0]);
            Vertex(v + 24, l, t, uv[0], uv[1], col[1]);
            Vertex(v + 48, l + w, t, uv[2], uv[1], col[2]);
            Vertex(v + 72, l + w, t, uv[2], uv[1], col[2]);
            Vertex(v + 96, l + w, t + h, uv[2], uv[3], col[3]);
            Vertex(v + 120, l, t + h, uv[0], uv[3], col[0]);
            // Six vertices of 24 bytes; v, room and written must advance together, or the next
            // quad would miss the end of its run.
            v += 144;
            room -= 6;
            written += 6;
        }
    return true;
}
