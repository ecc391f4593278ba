#include "render/tile_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/background.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"
#include "render/views.h"

namespace {

constexpr uint32_t kIndexMask = 0x0007FFFF;
constexpr uint32_t kMirror = 0x10000000;
constexpr uint32_t kFlip = 0x20000000;
constexpr uint32_t kRotate = 0x40000000;

// What every tile of one draw from a set shares, read once per draw: where tile images lie on
// the page, the page's size, and the animation frame's column of the frame table.
struct TileSource {
    TexturePage* page;
    uint32_t columns;
    int32_t cellW, cellH, borderX, borderY, tileW, tileH;
    int32_t entryX, entryY, entryXOffset, entryYOffset, croppedW, croppedH;
    float inverseW, inverseH;
    // The frame table lookup of CBackground::FrameTile with the frame already wrapped.
    const uint8_t* frameTable;
    uint32_t tileCount, framesPerTile;
    int32_t frame;

    TileSource(const CBackground* b, TexturePage* p, int32_t animationFrame) : page(p) {
        const TPageEntry* e = b->entry;
        columns = static_cast<uint32_t>(std::max(b->tileColumns, 1));
        cellW = b->tileWidth + 2 * b->borderX;
        cellH = b->tileHeight + 2 * b->borderY;
        borderX = b->borderX;
        borderY = b->borderY;
        tileW = b->tileWidth;
        tileH = b->tileHeight;
        entryX = e->x;
        entryY = e->y;
        entryXOffset = e->xOffset;
        entryYOffset = e->yOffset;
        croppedW = e->croppedWidth;
        croppedH = e->croppedHeight;
        inverseW = p->inverseTextureWidth;
        inverseH = p->inverseTextureHeight;
        frameTable = b->framesPerTile > 0 ? b->frameTable : nullptr;
        tileCount = static_cast<uint32_t>(b->tileCount);
        framesPerTile = static_cast<uint32_t>(std::max(b->framesPerTile, 1));
        frame = 0;
        if (frameTable) {
            frame = animationFrame % b->framesPerTile;
            if (frame < 0) frame += b->framesPerTile;
        }
    }
    uint32_t FrameTile(uint32_t index) const {
        if (!frameTable || index >= tileCount) return 0;
        uint32_t value = 0;
        std::memcpy(&value, frameTable + (static_cast<uint64_t>(index) * framesPerTile + static_cast<uint32_t>(frame)) * 4, 4);
        return value;
    }
};

// One vertex of the 24-byte format (u, v, colour, x, y, z), each field stored on its own: values
// gathered in a struct on the stack first and copied out whole would be read back wider than
// they were written, which stalls until the stores reach the cache.
inline void PutVertex(uint8_t* at, float u, float v, uint32_t colour, float x, float y, float z) {
    std::memcpy(at, &u, 4);
    std::memcpy(at + 4, &v, 4);
    std::memcpy(at + 8, &colour, 4);
    std::memcpy(at + 12, &x, 4);
    std::memcpy(at + 16, &y, 4);
    std::memcpy(at + 20, &z, 4);
}

// Emits one tile of the set (its image number `tile`) with the given corner colours.
void EmitTile(const TileSource& s, uint32_t tile, uint32_t data, float x, float y, float depth,
              const uint32_t colours[4]) {
    const int32_t sx = static_cast<int32_t>(tile % s.columns) * s.cellW + s.borderX;
    const int32_t sy = static_cast<int32_t>(tile / s.columns) * s.cellH + s.borderY;
    // The tile in page pixels (tile sets are stored uncropped; a tile outside the stored image
    // is not drawn).
    const int32_t px = s.entryX + sx - s.entryXOffset, py = s.entryY + sy - s.entryYOffset;
    if (sx - s.entryXOffset < 0 || sy - s.entryYOffset < 0 || sx - s.entryXOffset + s.tileW > s.croppedW ||
        sy - s.entryYOffset + s.tileH > s.croppedH)
        return;
    const float w = static_cast<float>(s.tileW), h = static_cast<float>(s.tileH);
    float c[8];
    if ((data & (kMirror | kFlip | kRotate)) == 0) {
        // The unoriented corners Tile_Corners gives: x + 0 * w, x + 1 * w, ...
        const float x0 = x + 0.0f, y0 = y + 0.0f, x1 = x + w, y1 = y + h;
        c[0] = x0, c[1] = y0, c[2] = x1, c[3] = y0, c[4] = x1, c[5] = y1, c[6] = x0, c[7] = y1;
    } else {
        Tile_Corners(data, x, y, w, h, c);
    }
    const float u0 = px * s.inverseW, v0 = py * s.inverseH;
    const float u1 = (px + s.tileW) * s.inverseW;
    const float v1 = (py + s.tileH) * s.inverseH;
    // Two triangles TL, TR, BR, BR, BL, TL of the 24-byte format, at the drawing depth.
    auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, s.page->texture, VERTEX_TEX_COLOUR_POS, 6));
    PutVertex(v, u0, v0, colours[0], c[0], c[1], depth);
    PutVertex(v + 24, u1, v0, colours[1], c[2], c[3], depth);
    PutVertex(v + 48, u1, v1, colours[2], c[4], c[5], depth);
    PutVertex(v + 72, u1, v1, colours[2], c[4], c[5], depth);
    PutVertex(v + 96, u0, v1, colours[3], c[6], c[7], depth);
    PutVertex(v + 120, u0, v0, colours[0], c[0], c[1], depth);
}

TexturePage* PageOf(const CBackground* b) {
    if (!b || !b->entry || b->tileWidth <= 0 || b->tileHeight <= 0) return nullptr;
    TexturePage* page = GR_Texture_Get(b->entry->texturePage);
    return page && page->texture ? page : nullptr;
}

}  // namespace

void Tile_Corners(uint32_t data, float x, float y, float width, float height, float corners[8]) {
    const bool rotate = (data & kRotate) != 0;
    const float w = rotate ? height : width, h = rotate ? width : height;
    static const float kUnit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        float u = kUnit[i][0], v = kUnit[i][1];
        if (data & kMirror) u = 1.0f - u;
        if (data & kFlip) v = 1.0f - v;
        if (rotate) {
            const float t = u;
            u = 1.0f - v;
            v = t;
        }
        corners[2 * i] = x + u * w;
        corners[2 * i + 1] = y + v * h;
    }
}

void GR_Tilemap_Draw(const CBackground* b, const uint32_t* cells, int32_t width, int32_t height, uint32_t mask,
                     float frame, float x, float y, float depth) {
    TexturePage* page = PageOf(b);
    if (!page || !cells || width <= 0 || height <= 0) return;
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const float tw = static_cast<float>(b->tileWidth), th = static_cast<float>(b->tileHeight);
    // Only the cells inside the view's clip rectangle (all of them when it is empty).
    int32_t c0 = 0, r0 = 0, c1 = width - 1, r1 = height - 1;
    const ViewClipRect& clip = g_ViewClipRect;
    if (clip.right > clip.left && clip.bottom > clip.top) {
        c0 = std::max(c0, static_cast<int32_t>(std::floor((clip.left - x) / tw)));
        r0 = std::max(r0, static_cast<int32_t>(std::floor((clip.top - y) / th)));
        c1 = std::min(c1, static_cast<int32_t>(std::floor((clip.right - x) / tw)));
        r1 = std::min(r1, static_cast<int32_t>(std::floor((clip.bottom - y) / th)));
    }
    const TileSource source(b, page, static_cast<int32_t>(frame));
    for (int32_t r = r0; r <= r1; ++r) {
        const uint32_t* row = cells + static_cast<int64_t>(r) * width;
        const float rowY = y + r * th;
        for (int32_t col = c0; col <= c1; ++col) {
            const uint32_t data = row[col] & mask;
            const uint32_t index = data & kIndexMask;
            if (index == 0) continue;
            const uint32_t tile = source.FrameTile(index);
            if (tile == 0) continue;
            EmitTile(source, tile, data, x + col * tw, rowY, depth, white);
        }
    }
}

void GR_Tile_Draw(const CBackground* b, uint32_t data, int32_t frame, float x, float y, float depth) {
    TexturePage* page = PageOf(b);
    const uint32_t index = data & kIndexMask;
    if (!page || index == 0) return;
    const uint32_t tile = b->FrameTile(index, frame);
    if (tile == 0) return;
    const uint32_t colour = GR_Draw_GetColour();
    const uint32_t colours[4] = {colour, colour, colour, colour};
    EmitTile(TileSource(b, page, frame), tile, data, x, y, depth, colours);
}
