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

// Emits one tile of the set (its image number `tile`) with the given corner colours.
void EmitTile(const CBackground* b, TexturePage* page, uint32_t tile, uint32_t data, float x, float y, float depth,
              const uint32_t colours[4]) {
    const TPageEntry* e = b->entry;
    const int32_t columns = std::max(b->tileColumns, 1);
    const int32_t cellW = b->tileWidth + 2 * b->borderX, cellH = b->tileHeight + 2 * b->borderY;
    const int32_t sx = static_cast<int32_t>(tile % static_cast<uint32_t>(columns)) * cellW + b->borderX;
    const int32_t sy = static_cast<int32_t>(tile / static_cast<uint32_t>(columns)) * cellH + b->borderY;
    // The tile in page pixels (tile sets are stored uncropped; a tile outside the stored image
    // is not drawn).
    const int32_t px = e->x + sx - e->xOffset, py = e->y + sy - e->yOffset;
    if (sx - e->xOffset < 0 || sy - e->yOffset < 0 || sx - e->xOffset + b->tileWidth > e->croppedWidth ||
        sy - e->yOffset + b->tileHeight > e->croppedHeight)
        return;
    float c[8];
    Tile_Corners(data, x, y, static_cast<float>(b->tileWidth), static_cast<float>(b->tileHeight), c);
    const float u0 = px * page->inverseTextureWidth, v0 = py * page->inverseTextureHeight;
    const float u1 = (px + b->tileWidth) * page->inverseTextureWidth;
    const float v1 = (py + b->tileHeight) * page->inverseTextureHeight;
    // Two triangles TL, TR, BR, BR, BL, TL of the 24-byte format, at the drawing depth.
    auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(PR_TRIANGLELIST, page->texture, VERTEX_TEX_COLOUR_POS, 6));
    const int corner[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 6; ++i) {
        const int k = corner[i];
        const float uv[2] = {us[k], vs[k]};
        const float xyz[3] = {c[k * 2], c[k * 2 + 1], depth};
        std::memcpy(v + i * 24, uv, 8);
        std::memcpy(v + i * 24 + 8, &colours[k], 4);
        std::memcpy(v + i * 24 + 12, xyz, 12);
    }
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
    const int32_t animationFrame = static_cast<int32_t>(frame);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t col = c0; col <= c1; ++col) {
            const uint32_t data = cells[static_cast<int64_t>(r) * width + col] & mask;
            const uint32_t index = data & kIndexMask;
            if (index == 0) continue;
            const uint32_t tile = b->FrameTile(index, animationFrame);
            if (tile == 0) continue;
            EmitTile(b, page, tile, data, x + col * tw, y + r * th, depth, white);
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
    EmitTile(b, page, tile, data, x, y, depth, colours);
}
