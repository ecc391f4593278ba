/*
 * Turns shapes and user primitives into vertices for the batcher. The shape functions settle
 * colour words and corner positions, then they or helpers such as Line and RectangleWords reserve
 * vertices through PosVerts or TexVerts and fill them, taking depth from the draw state at that
 * moment. User primitives collect in one static buffer instead: GR_Prim_Begin resets it and
 * chooses the texture, the vertex calls append to it, and GR_Prim_End copies it to the batcher.
 * Colour, alpha and depth must therefore be set before the call that adds the vertex, not before
 * the end.
 */
#include "render/primitives.h"

#include <cstdint>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "render/batcher.h"
#include "render/colour.h"
#include "render/draw_state.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/tpage_entry.h"
#include "render/texture_ref.h"
#include "render/vertex_format.h"
#include "runtime/error.h"

namespace {

// Line, WideLine, Point and TriangleWords add these offsets themselves, as do the two-colour round
// shapes. RectangleWords does not; its callers add them to the second corner only.
constexpr float kOX = kPrimitivePixelOffsetX;
constexpr float kOY = kPrimitivePixelOffsetY;

// The memory layout handed over as VERTEX_POS_COLOUR. The size check catches padding or a new
// field, but not a change of field order.
struct PosColour {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(PosColour) == 16);
// The layout for VERTEX_TEX_COLOUR_POS. Here position comes last, so the two vertex types cannot
// stand in for each other.
struct TexVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(TexVertex) == 24);

// The current colour word (colour with the alpha byte).
uint32_t Current() {
    return GR_Draw_GetColour();
}
// A colour argument with the current alpha; its own top byte is ignored.
uint32_t WithAlpha(int32_t colour) {
    return Colour_WithAlpha(static_cast<uint32_t>(colour), GR_Draw_GetAlphaByte());
}

// Reserves n vertices in the batch; the callers write all n of them.
PosColour* PosVerts(int32_t kind, int32_t n) {
    return static_cast<PosColour*>(Graphics::AllocVerts(kind, Graphics::WhiteTexture(), VERTEX_POS_COLOUR, n));
}
TexVertex* TexVerts(int32_t kind, int32_t n) {
    return static_cast<TexVertex*>(Graphics::AllocVerts(kind, Graphics::WhiteTexture(), VERTEX_TEX_COLOUR_POS, n));
}

void SetPos(PosColour& v, float x, float y, uint32_t colour) {
    v = {x, y, GR_Draw_GetDepth(), colour};
}
// Shapes leave u and v alone: the white texture has one texel, whatever they hold samples it.
void SetTex(TexVertex& v, float x, float y, uint32_t colour) {
    v.u = v.v = 0.0f;
    v.colour = colour;
    v.x = x;
    v.y = y;
    v.z = GR_Draw_GetDepth();
}

void WideLine(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2) {
    const float length = std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
    // A zero-length line has no direction to widen across.
    if (length == 0.0f) return;
    const float h = w / 2.0f;
    // (ox, oy) is the line's direction turned a quarter and scaled to half the width. From (0, 0)
    // to (10, 0) with w 4, h is 2 and the offset is (0, 2), so the corners lie at y 2 and y -2
    // before the pixel offset.
    const float ox = (y2 - y1) * h / length, oy = (x2 - x1) * h / length;
    // The corners go round the quad, as a fan needs: the first and last carry the start colour,
    // the middle two the end colour.
    PosColour* v = PosVerts(PR_TRIANGLEFAN, 4);
    SetPos(v[0], x1 - ox + kOX, y1 + oy + kOY, c1);
    SetPos(v[1], x2 - ox + kOX, y2 + oy + kOY, c2);
    SetPos(v[2], x2 + ox + kOX, y2 - oy + kOY, c2);
    SetPos(v[3], x1 + ox + kOX, y1 - oy + kOY, c1);
}

void Line(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    PosColour* v = PosVerts(PR_LINELIST, 2);
    SetPos(v[0], x1 + kOX, y1 + kOY, c1);
    SetPos(v[1], x2 + kOX, y2 + kOY, c2);
}

void Point(float x, float y, uint32_t colour) {
    PosColour* v = PosVerts(PR_POINTLIST, 1);
    SetPos(v[0], x + kOX, y + kOY, colour);
}

// Colour words as given, positions already offset.
void RectangleWords(float x1, float y1, float x2, float y2, const uint32_t c[4], bool outline) {
    // Only positions are swapped, not colours: c[0] lands on the smallest x and y whichever way
    // round the corners were given.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Must follow the swap so that it is the far edge that grows. An edge at 20 becomes 20.01; one
    // at 20.5 stays.
    if (x2 == std::floor(x2)) x2 += 0.01f;
    if (y2 == std::floor(y2)) y2 += 0.01f;
    TexVertex corners[5];
    SetTex(corners[0], x1, y1, c[0]);
    SetTex(corners[1], x2, y1, c[1]);
    SetTex(corners[2], x2, y2, c[2]);
    SetTex(corners[3], x1, y2, c[3]);
    // The repeated corner closes the outline strip. In the filled fan it only adds a triangle with
    // no area.
    corners[4] = corners[0];
    if (outline) {
        std::memcpy(TexVerts(PR_LINESTRIP, 5), corners, sizeof(corners));
        // The strip leaves the far corner pixels unlit; points light them.
        std::memcpy(TexVerts(PR_POINTLIST, 4), corners, 4 * sizeof(TexVertex));
    } else {
        std::memcpy(TexVerts(PR_TRIANGLEFAN, 5), corners, sizeof(corners));
    }
}

void TriangleWords(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                   bool outline) {
    if (outline) {
        // Four vertices for three sides: the strip has to return to the first corner, with that
        // corner's colour.
        TexVertex* v = TexVerts(PR_LINESTRIP, 4);
        SetTex(v[0], x1 + kOX, y1 + kOY, c1);
        SetTex(v[1], x2 + kOX, y2 + kOY, c2);
        SetTex(v[2], x3 + kOX, y3 + kOY, c3);
        SetTex(v[3], x1 + kOX, y1 + kOY, c1);
    } else {
        TexVertex* v = TexVerts(PR_TRIANGLELIST, 3);
        SetTex(v[0], x1 + kOX, y1 + kOY, c1);
        SetTex(v[1], x2 + kOX, y2 + kOY, c2);
        SetTex(v[2], x3 + kOX, y3 + kOY, c3);
    }
}

// The rounded rectangle's normalisation: min first, max second, a whole far edge nudged by 0.01.
void NormaliseBox(float& x1, float& y1, float& x2, float& y2) {
    // Both ends are worked out before either is stored, since the parameters are references and an
    // early write would lose a value still needed.
    const float lx = std::min(x1, x2), hx = std::max(x1, x2);
    const float ly = std::min(y1, y2), hy = std::max(y1, y2);
    x1 = lx, x2 = hx, y1 = ly, y2 = hy;
    if (x2 == std::floor(x2)) x2 += 0.01f;
    if (y2 == std::floor(y2)) y2 += 0.01f;
}

// The user primitive buffer.
constexpr int32_t kPrimSlots = 1001;
// The primitive between begin and end. count never exceeds kPrimSlots, and texture is -1 when
// there is none.
struct UserPrimitive {
    int32_t kind = 0;
    int32_t count = 0;
    int32_t texture = -1;
    // Held as a pointer and read again for each vertex, so the entry has to stay valid until the
    // last vertex is added.
    const TPageEntry* entry = nullptr;
    float pageWidth = 1.0f, pageHeight = 1.0f;
    TexVertex verts[kPrimSlots];
};
// One buffer serves all callers, so a second GR_Prim_Begin before the end discards the vertices
// gathered so far.
UserPrimitive& Prim() {
    static UserPrimitive prim;
    return prim;
}

void PrimAdd(float x, float y, float u, float v, uint32_t colour) {
    UserPrimitive& p = Prim();
    // Vertices beyond the 1001st are dropped without an error; those already stored are still
    // drawn.
    if (p.count >= kPrimSlots) return;
    if (p.entry) {
        // Maps 0 to 1 across the entry onto the whole page. With x 64, croppedWidth 32 and a page
        // 256 wide, u 0.5 becomes (64 + 16) / 256 = 0.3125. Without an entry, u and v are stored
        // as given.
        u = (static_cast<float>(p.entry->x) + static_cast<float>(p.entry->croppedWidth) * u) / p.pageWidth;
        v = (static_cast<float>(p.entry->y) + static_cast<float>(p.entry->croppedHeight) * v) / p.pageHeight;
    }
    TexVertex& out = p.verts[p.count++];
    out.u = u;
    out.v = v;
    out.colour = colour;
    out.x = x;
    out.y = y;
    out.z = GR_Draw_GetDepth();
}

}  // namespace

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
    Line(x1, y1, x2, y2, Current(), Current());
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2) {
    Line(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float w) {
    WideLine(x1, y1, x2, y2, w, Current(), Current());
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, int32_t c1, int32_t c2) {
    WideLine(x1, y1, x2, y2, w, WithAlpha(c1), WithAlpha(c2));
}

void GR_Draw_Point(float x, float y) {
    Point(x, y, Current());
}

void GR_Draw_PointColour(float x, float y, int32_t colour) {
    Point(x, y, WithAlpha(colour));
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                             bool outline) {
    // The colours run round the box from its smallest x and y: c1 there, c2 at the far x, c3 at
    // the far corner, c4 at the far y.
    const uint32_t c[4] = {WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), WithAlpha(c4)};
    // The second corner in argument order takes the pixel offset, so a box given top-left first
    // covers its far pixel.
    RectangleWords(x1, y1, x2 + kOX, y2 + kOY, c, outline);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    const uint32_t w = Current();
    const uint32_t c[4] = {w, w, w, w};
    RectangleWords(x1, y1, x2 + kOX, y2 + kOY, c, outline);
}

void GR_Draw_RoundRectTwoColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                                uint32_t edge, bool outline) {
    // Both corners are offset here, unlike the plain rectangle, so callers pass positions without
    // the offset.
    x1 += kOX, x2 += kOX, y1 += kOY, y2 += kOY;
    // Index p is read below, so both tables need p + 1 entries.
    const int32_t p = GR_Circle_GetPrecision();
    const float* cosT = GR_Circle_CosTable();
    const float* sinT = GR_Circle_SinTable();
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    // rx and ry are the full width and height of a corner's ellipse, capped at the box so that
    // opposite corners cannot overlap.
    const float rxc = std::min(w, rx), ryc = std::min(h, ry);
    // Distance from the box's centre to each corner's centre. With w 100 and rx 20, ix is 40, and
    // the arc adds its radius of 10 to reach the edge at 50.
    const float ix = w / 2.0f - rxc / 2.0f, iy = h / 2.0f - ryc / 2.0f;
    // One centre, p + 4 arc points and one closing point. Each quarter includes both its ends,
    // which gives four extra points even when p is not a multiple of 4.
    TexVertex* v = TexVerts(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, p + 6);
    SetTex(v[0], cx, cy, centre);
    int32_t n = 1;
    const float signX[4] = {1.0f, -1.0f, -1.0f, 1.0f};
    const float signY[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    // Neighbouring quarters share a table index but use different corner centres, so the step from
    // one to the next draws the straight side.
    for (int32_t q = 0; q < 4; ++q)
        for (int32_t i = q * p / 4; i <= (q + 1) * p / 4; ++i)
            SetTex(v[n++], cx + signX[q] * ix + rxc * cosT[i] / 2.0f, cy + signY[q] * iy + ryc * sinT[i] / 2.0f, edge);
    // n is p + 5 here, the last reserved slot; it repeats the first arc point to close the shape.
    v[n] = v[1];
    // An outline must not start at the centre. Repeating the first arc point there keeps the
    // vertex count the same for both kinds.
    if (outline) v[0] = v[1];
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
    // Comes before the pixel offset is added, so the test for a whole far edge sees the caller's
    // coordinates.
    NormaliseBox(x1, y1, x2, y2);
    GR_Draw_RoundRectTwoColour(x1, y1, x2, y2, rx, ry, Current(), Current(), outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, int32_t c1, int32_t c2,
                             bool outline) {
    NormaliseBox(x1, y1, x2, y2);
    GR_Draw_RoundRectTwoColour(x1, y1, x2, y2, rx, ry, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_EllipseTwoColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    x1 += kOX, x2 += kOX, y1 += kOY, y2 += kOY;
    const int32_t p = GR_Circle_GetPrecision();
    const float* cosT = GR_Circle_CosTable();
    const float* sinT = GR_Circle_SinTable();
    const float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
    // The outline uses the edge colour alone. Its p segments close only if table entry p matches
    // entry 0.
    if (outline) {
        PosColour* v = PosVerts(PR_LINESTRIP, p + 1);
        for (int32_t i = 0; i <= p; ++i) SetPos(v[i], cx + rx * cosT[i], cy + ry * sinT[i], edge);
        return;
    }
    // Separate triangles rather than a fan, each repeating the centre: a precision of 24 takes 72
    // vertices.
    PosColour* v = PosVerts(PR_TRIANGLELIST, 3 * p);
    for (int32_t i = 0; i < p; ++i) {
        SetPos(v[3 * i], cx, cy, centre);
        SetPos(v[3 * i + 1], cx + rx * cosT[i], cy + ry * sinT[i], edge);
        SetPos(v[3 * i + 2], cx + rx * cosT[i + 1], cy + ry * sinT[i + 1], edge);
    }
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    GR_Draw_EllipseTwoColour(x1, y1, x2, y2, Current(), Current(), outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, bool outline) {
    GR_Draw_EllipseTwoColour(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2), outline);
}

void GR_Draw_Circle(float x, float y, float r, bool outline) {
    // A negative radius draws the same circle, because the ellipse takes the absolute size of its
    // box.
    GR_Draw_Ellipse(x - r, y - r, x + r, y + r, outline);
}

void GR_Draw_CircleColour(float x, float y, float r, int32_t c1, int32_t c2, bool outline) {
    GR_Draw_EllipseColour(x - r, y - r, x + r, y + r, c1, c2, outline);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    TriangleWords(x1, y1, x2, y2, x3, y3, Current(), Current(), Current(), outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2,
                            int32_t c3, bool outline) {
    TriangleWords(x1, y1, x2, y2, x3, y3, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return;
    // The head is never longer than the line itself.
    const float s = std::min(length, size);
    const float a = dx * s / length, b = dy * s / length;
    GR_Draw_Line(x1, y1, x2, y2);
    // The head's base lies s behind the tip and spreads s / 3 to either side. From (0, 0) to (30,
    // 0) with size 12, the corners are (18, 4), (30, 0) and (18, -4).
    TriangleWords(x2 - a - b / 3.0f, y2 - b + a / 3.0f, x2, y2, x2 - a + b / 3.0f, y2 - b - a / 3.0f, Current(),
                  Current(), Current(), false);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    // White and mid grey. Swapping them for a button that is not up moves the light side from top
    // left to bottom right.
    const int32_t light = up ? 16777215 : 8421504;
    const int32_t dark = up ? 8421504 : 16777215;
    GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    // Drawn last, in the current colour, and inset by 2, so only a rim of the two triangles stays
    // visible as the bevel.
    GR_Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minColour,
                       int32_t midColour, int32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
    if (showBack) {
        GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    // Clamped to 0 to 100, so the bar stays inside its box. An amount of 0 leaves just the
    // background, if that was asked for.
    amount = std::min(100.0f, std::max(0.0f, amount));
    if (amount == 0.0f) return;
    const float f = amount / 100.0f;
    // One edge stays fixed while the opposite one moves: the x2 side for 1, y1 for 2, y2 for 3,
    // otherwise x1. For x from 10 to 110 and amount 25, the default fills 10 to 35 and direction 1
    // fills 85 to 110.
    switch (direction) {
        case 1: x1 = x2 - (x2 - x1) * f; break;
        case 2: y2 = y1 + (y2 - y1) * f; break;
        case 3: y1 = y2 - (y2 - y1) * f; break;
        default: x2 = x1 + (x2 - x1) * f; break;
    }
    // Two blends meet at 50, where the lower one has reached midColour. Amount 25 is half way from
    // minColour to midColour, 75 half way from midColour to maxColour.
    const uint32_t colour =
        amount > 50.0f ? Colour_Lerp(static_cast<uint32_t>(midColour), static_cast<uint32_t>(maxColour), (amount - 50.0f) / 50.0f)
                       : Colour_Lerp(static_cast<uint32_t>(minColour), static_cast<uint32_t>(midColour), amount / 50.0f);
    const int32_t c = static_cast<int32_t>(colour);
    // The blend's top byte does not matter: GR_Draw_RectangleColour puts the current alpha in its
    // place.
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

void GR_Draw_Clear(int32_t colour) {
    // Shapes still waiting in the batch were drawn before the clear; flushed later, they would
    // appear on top of it.
    Graphics::FlushBatch();
    Graphics::Clear(Colour_WithAlpha(static_cast<uint32_t>(colour), 255), 1.0f, 0, 3);
}

void GR_Draw_ClearAlpha(int32_t colour, float alpha) {
    Graphics::FlushBatch();
    Graphics::Clear(Colour_WithAlpha(static_cast<uint32_t>(colour), Colour_AlphaToByte(alpha)), 1.0f, 0, 3);
}

void GR_Prim_Begin(int32_t kind, int64_t texture) {
    UserPrimitive& p = Prim();
    p.kind = kind;
    // Everything is reset before the texture is examined, so a refused texture leaves an empty,
    // untextured primitive rather than the previous one's state.
    p.count = 0;
    p.entry = nullptr;
    p.texture = -1;
    p.pageWidth = p.pageHeight = 1.0f;
    if (texture == -1) return;
    // The range is tested before the cast: narrowing a 64-bit value such as 4294967296 would turn
    // it into page 0.
    if (!TextureRef_IsReference(texture) && texture >= 0 && texture <= INT32_MAX &&
        GR_Texture_Lookup(static_cast<int32_t>(texture))) {
        p.texture = static_cast<int32_t>(texture);
        return;
    }
    // Only references handed out by the resource queries are followed.
    if (const TPageEntry* entry = TextureRef_Resolve(texture)) {
        p.entry = entry;
        p.texture = entry->texturePage;
        if (const TexturePage* page = GR_Texture_Lookup(entry->texturePage)) {
            // A missing page or a size of 0 keeps the divisor at 1, so PrimAdd never divides by
            // zero.
            if (page->textureWidth > 0) p.pageWidth = page->textureWidth;
            if (page->textureHeight > 0) p.pageHeight = page->textureHeight;
        }
        return;
    }
    Runtime_ReportError("Illegal texture supplied.");
}

void GR_Prim_Vertex(float x, float y) {
    // The colour is fixed when the vertex is added; changing it afterwards affects later vertices
    // only.
    PrimAdd(x, y, 0.0f, 0.0f, Current());
}

void GR_Prim_VertexColour(float x, float y, int32_t colour, float alpha) {
    // The alpha argument replaces the current alpha instead of combining with it.
    PrimAdd(x, y, 0.0f, 0.0f, Colour_WithAlpha(static_cast<uint32_t>(colour), Colour_AlphaToByte(alpha)));
}

void GR_Prim_VertexTexture(float x, float y, float u, float v) {
    PrimAdd(x, y, u, v, Current());
}

void GR_Prim_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha) {
    PrimAdd(x, y, u, v, Colour_WithAlpha(static_cast<uint32_t>(colour), Colour_AlphaToByte(alpha)));
}

void GR_Prim_End() {
    const UserPrimitive& p = Prim();
    const int32_t n = p.count;
    // Counted only to tell whether there is anything to draw. A fan of two vertices gives 0 and an
    // empty line strip gives -1, hence the test for less than 1.
    int32_t primitives = 0;
    switch (p.kind) {
        case PR_POINTLIST: primitives = n; break;
        case PR_LINELIST: primitives = n / 2; break;
        case PR_LINESTRIP: primitives = n - 1; break;
        case PR_TRIANGLELIST: primitives = n / 3; break;
        case PR_TRIANGLESTRIP:
        case PR_TRIANGLEFAN: primitives = n - 2; break;
        default: return;
    }
    if (primitives < 1) return;
    // Without a texture the batcher receives null here, whereas the shapes pass the white texture.
    Graphics::Texture* texture = p.texture >= 0 ? GR_Texture_GetTexture(p.texture) : nullptr;
    void* out = Graphics::AllocVerts(p.kind, texture, VERTEX_TEX_COLOUR_POS, n);
    // The buffer is copied, not emptied: count and texture keep their values until the next
    // GR_Prim_Begin.
    std::memcpy(out, p.verts, static_cast<size_t>(n) * sizeof(TexVertex));
}

int32_t GR_Prim_VertexCount() {
    return Prim().count;
}

int32_t GR_Prim_Texture() {
    // For an entry reference this is the entry's page id; it is -1 both for no texture and for a
    // refused one.
    return Prim().texture;
}
