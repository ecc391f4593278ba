// Drawing one line of text with a font: page and cache fonts write two triangles per glyph into
// the batch (or draw general page rectangles for the colour variants); sprite fonts draw a frame
// per glyph.
#include <cmath>

#include "render/batcher.h"
#include "render/colour.h"
#include "render/sprite_frames.h"
#include "render/draw_state.h"
#include "render/font.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/texture_page_draw.h"
#include "render/vertex_format.h"


// Draws one line of zero-terminated 32-bit characters and moves a pen along it by each glyph's
// shift. The public draw calls work out a start position, then hand sprite fonts to
// DrawSpriteGlyphs and single-colour page or cache fonts to a loop that turns each glyph into one
// quad. ResolvePage supplies the texture and texel size, and GlyphUV and Quad turn a glyph box
// into six batch vertices. Four-colour text goes through DrawColourLine, which shares the gradient
// out between the glyphs. The page must resolve before BeginGlyphs runs, and each loop must reach
// Font_EndSDF once the distance-field program has started.
struct FontPage {
    int32_t id = -1;
    Graphics::Texture* texture = nullptr;
    float texelW = 1, texelH = 1;
};

namespace {

// Truncates, then clamps, so out-of-range alphas cannot spill into the colour bits once shifted:
// 0.5 gives 127, 1.5 gives 382 and is cut to 255, and -0.2 gives -51 and becomes 0.
uint32_t AlphaByte(float alpha) {
    const int32_t a = static_cast<int32_t>(alpha * 255.0f);
    return static_cast<uint32_t>(a > 255 ? 255 : a < 0 ? 0 : a);
}

// The four vertex colours TL, TR, BR, BL; with corner ids the corner travels in red bit 0 and
// blue bit 0.
void CornerWords(uint32_t colour, float alpha, uint32_t out[4]) {
    // The colour's own top byte is dropped in favour of alpha: 0xAB112233 with alpha 1 becomes
    // 0xFF112233. All four words must be filled before the corners are marked, because the marking
    // changes them in place.
    out[0] = out[1] = out[2] = out[3] = (colour & 0xFFFFFFu) | (AlphaByte(alpha) << 24);
    GR_Colour_MarkCorners(out);
}

// Starts a run of glyphs: the signed-distance-field program for a font that has one. Returns the
// field's spread (0 without), by which the glyph boxes grow.
float BeginGlyphs(CFontZN* font) {
    // The same flag decides whether callers run Font_EndSDF, so the start and the end have to stay
    // paired.
    if (!font->sdfEnabled) return 0.0f;
    Font_BeginSDF(font);
    return static_cast<float>(font->sdfSpread);
}

struct UVRect {
    float u0, v0, u1, v1;
};

// The box takes in one extra texel on each side of the glyph, matching the w + 2 by h + 2 quads of
// the callers. With no inset, x = 10 and w = 8 on an entry at 100 runs from texel 109 to 119, ten
// texels for eight of glyph. Entry fonts also widen it by edgeInset, as the quad does; a font with
// its own texture ignores the inset here.
UVRect GlyphUV(const CFontZN& f, const FontGlyph* g, const FontPage& page) {
    const float d = f.edgeInset;
    if (f.entry) {
        const float ex = f.entry->x, ey = f.entry->y;
        return {(ex + g->x - 1 - d) * page.texelW, (ey + g->y - 1 - d) * page.texelH,
                (ex + g->x - 1 + g->w + 2 + d) * page.texelW, (ey + g->y - 1 + g->h + 2 + d) * page.texelH};
    }
    return {(g->x - 1.0f) * page.texelW, (g->y - 1.0f) * page.texelH, (g->x + g->w + 1.0f) * page.texelW,
            (g->y + g->h + 1.0f) * page.texelH};
}

// A vertex of the textured format: texture coordinates, colour, place.
struct GlyphVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// Quad writes this struct straight into batch memory, so its size must equal the vertex stride:
// six four-byte fields without padding.
static_assert(sizeof(GlyphVertex) == 24);

// Six vertices TL, TR, BR, BR, BL, TL at depth z; false when the batch gives no room.
inline bool Quad(const FontPage& page, const float px[4], const float py[4], const UVRect& uv, const uint32_t c[4],
                 float z) {
    auto* v = static_cast<GlyphVertex*>(Graphics::AllocVerts(PR_TRIANGLELIST, page.texture, VERTEX_TEX_COLOUR_POS, 6));
    // The callers leave their loop on false, so a line may be cut short, but the code after the
    // loop still runs.
    if (!v) return false;
    // The repeated corners are written from their values, not copied from the batch (a read of
    // what was just stored in pieces waits for the stores).
    const GlyphVertex tl{uv.u0, uv.v0, c[0], px[0], py[0], z}, br{uv.u1, uv.v1, c[2], px[2], py[2], z};
    v[0] = tl;
    v[1] = {uv.u1, uv.v0, c[1], px[1], py[1], z};
    v[2] = br;
    v[3] = br;
    v[4] = {uv.u0, uv.v1, c[3], px[3], py[3], z};
    v[5] = tl;
    return true;
}

// Cache glyphs that found no cell (none rendered yet) are left out rather than sampled from nowhere.
bool Resident(const FontGlyph* g) {
    // Both coordinates must hold the marker for a glyph to count as absent; one of them alone
    // could be a real position.
    return g->x != kGlyphNotResident || g->y != kGlyphNotResident;
}

bool IsSpace(int32_t ch) {
    return ch == 32;
}

}  // namespace

// Looks the texture up by id on each call instead of keeping a pointer, so a replaced texture is
// picked up. On false the page may be only partly filled and must not be used.
bool CFontZN::ResolvePage(FontPage* page) const {
    page->id = entry ? entry->texturePage : ownTexture;
    if (page->id < 0) return false;
    TexturePage* record = GR_Texture_Get(page->id);
    if (!record || !record->texture) return false;
    page->texture = record->texture;
    page->texelW = record->inverseTextureWidth;
    page->texelH = record->inverseTextureHeight;
    return true;
}

// Raises the line by the scaled ascenderOffset, then draws without spacing. A null line draws
// nothing.
void CFontZN::Draw(float x, float y, const int32_t* line, uint32_t colour, float alpha) {
    if (!line) return;
    if (IsSprite()) {
        const uint32_t c[4] = {colour, colour, colour, colour};
        DrawSpriteGlyphs(x, y - static_cast<float>(ascenderOffset) * scaleY, line, scaleX, scaleY, 0.0f, c, alpha,
                         0.0f);
        return;
    }
    DrawRun(x, y - static_cast<float>(ascenderOffset) * scaleY, line, colour, alpha, 0.0f, 0.0f, false);
}

void CFontZN::DrawSpaced(float x, float y, const int32_t* line, uint32_t colour, float alpha, float letterSpacing,
                         float wordSpacing) {
    if (!line) return;
    // Moves the given y down to the line's drawing position. With lineHeight 20, ascender 15,
    // ascenderOffset 2 and scaleY 2, the shift is (20 - 15 - 2) * 2 = 6.
    y += static_cast<float>(lineHeight - ascender - ascenderOffset) * scaleY;
    if (IsSprite()) {
        SpriteFrameView origin;
        if (!Render_SpriteFrame(sprite, 0, &origin)) return;
        const uint32_t c[4] = {colour, colour, colour, colour};
        DrawSpriteGlyphs(x + origin.xOrigin * scaleX, y + origin.yOrigin * scaleY, line, scaleX, scaleY, 0.0f, c,
                         alpha, letterSpacing);
        return;
    }
    DrawRun(x, y, line, colour, alpha, letterSpacing, wordSpacing, true);
}

// Expects y already adjusted by the caller. The pen x moves only after a glyph is drawn, except
// for kerning, which has to shift the glyph itself and so comes first.
void CFontZN::DrawRun(float x, float y, const int32_t* line, uint32_t colour, float alpha, float letterSpacing,
                      float wordSpacing, bool spaced) {
    FontPage page;
    if (!ResolvePage(&page)) return;
    uint32_t c[4];
    CornerWords(colour, alpha, c);
    // Copied before the loop so that the closing test matches the decision taken in BeginGlyphs,
    // whatever GetGlyph does in between.
    const bool sdf = sdfEnabled;
    const float s = BeginGlyphs(this);
    const float d = edgeInset;
    const float z = GR_Draw_GetDepth();  // the same for the whole line
    const FontGlyph* previous = nullptr;
    for (const int32_t* p = line; *p; ++p) {
        FontGlyph* g = GetGlyph(*p);
        // Spacing is added in final units, not scaled. With letterSpacing 2 and wordSpacing 5, a
        // letter gains 2 and a space gains 7.
        const float spacing = spaced ? letterSpacing + (*p == 32 ? wordSpacing : 0.0f) : 0.0f;
        if (!g) {
            x += spacing;  // the spacing counts for characters the font lacks too
            previous = nullptr;
            continue;
        }
        // Kerning pairs sit on the right-hand glyph, keyed by the character to its left. A missing
        // character clears previous, so no pair reaches across the gap.
        if (previous && g->kerningCount > 0) {
            const FontKerning* k = FindKerning(previous->character, g);
            if (k) x += static_cast<float>(k->amount) * scaleX;
        }
        previous = g;
        // Glyphs with no area, such as a blank, skip the quad but still advance the pen below.
        if (static_cast<int32_t>(g->w) * static_cast<int32_t>(g->h) > 0 && Resident(g)) {
            // A refreshed cache may have moved the page's texture: look it up per glyph for cache fonts.
            if (m_freeType && !ResolvePage(&page)) break;
            // The extra pixel on the left matches the extra texel in GlyphUV. At scale 1 with x =
            // 100, offset = 1, w = 8 and no spread or inset, the quad spans 100 to 110 and the
            // glyph's own pixels begin at 101, which is x + offset.
            const float left = (static_cast<float>(g->offset) - s) * scaleX + x - 1.0f;
            const float top = y - 1.0f - s;
            const float x0 = left - d, y0 = top - d;
            const float x1 = (g->w + 2.0f) * scaleX + left + d, y1 = (g->h + 2.0f) * scaleY + top + d;
            const float px[4] = {x0, x1, x1, x0}, py[4] = {y0, y0, y1, y1};
            if (!Quad(page, px, py, GlyphUV(*this, g, page), c, z)) break;
        }
        x += static_cast<float>(g->shift) * scaleX + spacing;
    }
    // The loop leaves with break and not return, so that this runs even when a page or batch
    // allocation fails midway.
    if (sdf) Font_EndSDF();
}

// Here x and y are the line's start before the ascender shift, and the angle is in degrees. The
// scales given replace the font's own scaleX and scaleY.
void CFontZN::DrawTransformed(float x, float y, const int32_t* line, float xs, float ys, float angle,
                              uint32_t colour, float alpha) {
    if (!line) return;
    if (IsSprite()) {
        const uint32_t c[4] = {colour, colour, colour, colour};
        DrawSpriteGlyphs(x, y, line, xs, ys, angle, c, alpha, 0.0f);
        return;
    }
    FontPage page;
    if (!ResolvePage(&page)) return;
    uint32_t c[4];
    CornerWords(colour, alpha, c);
    const bool sdf = sdfEnabled;
    const float s = BeginGlyphs(this);
    const float d = edgeInset;
    // Angles below a thousandth of a degree take the axis-aligned path, which keeps the quad edges
    // exactly horizontal and vertical.
    const bool straight = std::fabs(angle) < 0.001f;
    const float theta = angle * 0.017453292f;
    const float sn = std::sin(theta), cs = std::cos(theta);
    // The two axes are one glyph unit along the line and one unit down it, in screen terms. At 90
    // degrees and scale 1 they are (0, -1) and (1, 0), so the text runs towards smaller y.
    const float axX = cs * xs, axY = -sn * xs, ayX = sn * ys, ayY = cs * ys;
    const float z = GR_Draw_GetDepth();  // the same for the whole line
    float penX = x, penY = y;
    if (straight) {
        penY = y - static_cast<float>(ascenderOffset) * ys;
    } else {
        // The ascender shift runs against the turned down axis, so the line pivots about (x, y)
        // and not about a point already moved.
        penX = x - static_cast<float>(ascenderOffset) * sn * ys;
        penY = y - static_cast<float>(ascenderOffset) * cs * ys;
    }
    const FontGlyph* previous = nullptr;
    for (const int32_t* p = line; *p; ++p) {
        FontGlyph* g = GetGlyph(*p);
        if (!g) {
            previous = nullptr;
            continue;
        }
        if (previous && g->kerningCount > 0) {
            const FontKerning* k = FindKerning(previous->character, g);
            if (k) penX += k->amount * axX, penY += k->amount * axY;
        }
        previous = g;
        if (static_cast<int32_t>(g->w) * static_cast<int32_t>(g->h) > 0 && Resident(g)) {
            if (m_freeType && !ResolvePage(&page)) break;
            float px[4], py[4];
            if (straight) {
                const float left = (g->offset - 1.0f - s) * xs + penX;
                const float top = penY - (s + 1.0f) * ys;
                const float x0 = left - d, y0 = top - d;
                const float x1 = (g->w + 2.0f) * xs + left + d, y1 = (g->h + 2.0f) * ys + top + d;
                px[0] = x0, px[1] = x1, px[2] = x1, px[3] = x0;
                py[0] = y0, py[1] = y0, py[2] = y1, py[3] = y1;
            } else {
                // The top-left corner in unscaled glyph units, still relative to the pen. The axes
                // then turn it into a screen position, and the other corners follow by adding w +
                // 2 along the line and h + 2 down it.
                const float a = g->offset - s - 1.0f, b = -s - 1.0f;
                const float tlx = penX + a * axX + b * ayX, tly = penY + a * axY + b * ayY;
                const float trx = tlx + (g->w + 2.0f) * axX, try_ = tly + (g->w + 2.0f) * axY;
                const float blx = tlx + (g->h + 2.0f) * ayX, bly = tly + (g->h + 2.0f) * ayY;
                const float brx = trx + (g->h + 2.0f) * ayX, bry = try_ + (g->h + 2.0f) * ayY;
                px[0] = tlx - d, py[0] = tly - d, px[1] = trx - d, py[1] = try_ - d;
                px[2] = brx + d, py[2] = bry + d, px[3] = blx + d, py[3] = bly + d;
            }
            if (!Quad(page, px, py, GlyphUV(*this, g, page), c, z)) break;
        }
        penX += g->shift * axX;
        penY += straight ? 0.0f : g->shift * axY;
    }
    if (sdf) Font_EndSDF();
}

void CFontZN::DrawColour(float x, float y, const int32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
    DrawColourLine(x, y, line, scaleX, scaleY, 0.0f, c1, c2, c3, c4, alpha, true);
}

void CFontZN::DrawTransformedColour(float x, float y, const int32_t* line, float xs, float ys, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    DrawColourLine(x, y, line, xs, ys, angle, c1, c2, c3, c4, alpha, false);
}

// With plain set, the callers pass the font's own scale and angle 0, and no ascender shift is
// applied; otherwise the position is turned and shifted as in DrawTransformed.
void CFontZN::DrawColourLine(float x, float y, const int32_t* line, float xs, float ys, float angle, uint32_t c1,
                             uint32_t c2, uint32_t c3, uint32_t c4, float alpha, bool plain) {
    if (!line) return;
    const float W = static_cast<float>(TextWidth(line, 0));
    const float theta = angle * 0.017453292f;
    const float sn = std::sin(theta), cs = std::cos(theta);
    const float axX = cs * xs, axY = -sn * xs, ayX = sn * ys, ayY = cs * ys;
    float t = 0.0f;
    // Gives a glyph its slice of the line's gradient: c1 to c2 along the top, c4 to c3 along the
    // bottom. With W = 100, t = 25 and an advance of 10, the slice runs from 0.25 to 0.35, and the
    // next glyph starts at 0.35, so neighbours meet in the same colour. A zero width uses fraction
    // 0 instead of dividing by it.
    auto gradient = [&](float advance, uint32_t out[4]) {
        const float f0 = W != 0.0f ? t / W : 0.0f, f1 = W != 0.0f ? (t + advance) / W : 0.0f;
        out[0] = Colour_Lerp(c1, c2, f0);
        out[1] = Colour_Lerp(c1, c2, f1);
        out[2] = Colour_Lerp(c4, c3, f1);
        out[3] = Colour_Lerp(c4, c3, f0);
    };
    if (IsSprite()) {
        SpriteFrameView frame;
        if (!Render_SpriteFrame(sprite, 0, &frame)) return;
        float penX = x, penY = y;
        if (plain) {
            penX -= frame.xOrigin * scaleX;
            penY -= frame.yOrigin * scaleY;
        } else {
            penX += -frame.xOrigin * cs * xs - frame.yOrigin * sn * xs;
            penY += -frame.yOrigin * cs * xs + frame.xOrigin * sn * xs;
        }
        for (const int32_t* p = line; *p; ++p) {
            const FontGlyph* g = FindGlyph(*p);
            // Unknown characters fall back to the missing-glyph entry. If the font lacks that too,
            // the character is skipped with no advance.
            if (!g) g = FindGlyph(kFontMissingGlyph);
            if (!g) continue;
            const float adv = g->shift * scaleX;
            if (!IsSpace(g->character)) {
                SpriteFrameView f;
                // In a sprite font the glyph's w is a frame number, not a width; the size comes
                // from the frame view.
                if (Render_SpriteFrame(sprite, g->w, &f) && f.entry) {
                    uint32_t c[4];
                    gradient(adv, c);
                    GR_TPageEntry_DrawGeneral(const_cast<TPageEntry*>(f.entry), 0, 0, static_cast<float>(f.width),
                                              static_cast<float>(f.height), penX + g->offset * axX,
                                              penY + g->offset * axY, xs, ys, theta, c[0], c[1], c[2], c[3], alpha);
                }
                t += adv;
            } else if (plain) {
                t += adv;
            }
            penX += g->shift * axX;
            penY += g->shift * axY;
        }
        return;
    }
    FontPage page;
    // The page only proves here that the font has a usable texture; the draws below go by entry or
    // texture id.
    if (!ResolvePage(&page)) return;
    const bool sdf = sdfEnabled;
    const float s = BeginGlyphs(this);
    float penX = x, penY = y;
    if (!plain) {
        penX = x - ascenderOffset * sn * ys;
        penY = y - ascenderOffset * cs * ys;
    }
    for (const int32_t* p = line; *p; ++p) {
        FontGlyph* g = GetGlyph(*p);
        if (!g) continue;
        const float adv = g->shift * scaleX;
        if (static_cast<int32_t>(g->w) * static_cast<int32_t>(g->h) > 0 && Resident(g)) {
            uint32_t c[4];
            gradient(adv, c);
            float gx, gy;
            if (plain) {
                gx = g->offset - s - 1.0f + penX;
                gy = penY - 1.0f - s;
            } else {
                gx = penX + g->offset * axX - (s + 1.0f) * axX - (s + 1.0f) * ayX;
                gy = penY + g->offset * axY - (s + 1.0f) * axY - (s + 1.0f) * ayY;
            }
            // These coordinates are relative to the entry when there is one, so its x and y are
            // not added as GlyphUV does.
            const float l = g->x - 1.0f, tp = g->y - 1.0f, w = g->w + 2.0f, h = g->h + 2.0f;
            if (entry)
                GR_TPageEntry_DrawGeneral(entry, l, tp, w, h, gx, gy, xs, ys, theta, c[0], c[1], c[2], c[3], alpha);
            else
                GR_Texture_DrawGeneral(ownTexture, l, tp, w, h, gx, gy, plain ? 1.0f : xs, plain ? 1.0f : ys, theta,
                                       c[0], c[1], c[2], c[3], alpha);
        }
        // Advances for glyphs without pixels as well, so the gradient keeps its place across
        // blanks.
        t += adv;
        if (plain)
            penX += adv;
        else
            penX += g->shift * axX, penY += g->shift * axY;
    }
    if (sdf) Font_EndSDF();
}

// Uses only c[0] of the colours. Letter spacing is added along x without being turned, so it
// belongs with angle 0; the one caller that rotates passes 0 for it.
void CFontZN::DrawSpriteGlyphs(float x, float y, const int32_t* line, float xs, float ys, float angle,
                               const uint32_t* c, float alpha, float letterSpacing) {
    SpriteFrameView origin;
    if (!Render_SpriteFrame(sprite, 0, &origin)) return;  // the sprite was deleted: nothing
    const bool straight = std::fabs(angle) < 0.001f;
    const float theta = angle * 0.017453292f;
    const float sn = std::sin(theta), cs = std::cos(theta);
    float penX = x, penY = y;
    if (!straight) {
        penX += origin.xOrigin * cs * xs + origin.yOrigin * sn * xs;
        penY += -origin.xOrigin * sn * xs + origin.yOrigin * cs * xs;
    }
    for (const int32_t* p = line; *p; ++p) {
        const FontGlyph* g = FindGlyph(*p);
        if (!g) g = FindGlyph(kFontMissingGlyph);
        if (!g) continue;
        // Tests the glyph that was found, not the character asked for, so a space the font lacks
        // is drawn as its replacement glyph.
        if (!IsSpace(g->character)) {
            SpriteFrameView f;
            if (Render_SpriteFrame(sprite, g->w, &f) && f.entry)
                GR_TPageEntry_Draw(const_cast<TPageEntry*>(f.entry), f.xOrigin, f.yOrigin, penX + g->offset * cs * xs,
                                   penY - g->offset * sn * xs, xs, ys, straight ? 0.0f : theta, c[0], alpha);
        }
        penX += g->shift * cs * xs + letterSpacing;
        penY -= g->shift * sn * xs;
    }
}
