// Drawing tiles of a tile set: whole tilemaps (the visible cells, in opaque white) and single
// tiles (in the draw colour and alpha), each tile oriented by its mirror, flip and rotate bits.
#pragma once

#include <cstdint>

struct CBackground;

// Cells are width x height tile-data words, row by row; mask filters each cell before its index
// is taken. The frame picks each tile's animation frame. Nothing without a tile set; cells whose
// index is 0, lies outside the frame table or maps to tile 0 are skipped.
void GR_Tilemap_Draw(const CBackground* tileSet, const uint32_t* cells, int32_t width, int32_t height, uint32_t mask,
                     float frame, float x, float y, float depth);
void GR_Tile_Draw(const CBackground* tileSet, uint32_t data, int32_t frame, float x, float y, float depth);

// The corners (TL, TR, BR, BL of the tile image) of a tile drawn at (x, y) with these bits, in
// the order the quad takes them: mirrored left to right, flipped top to bottom, then turned 90
// degrees clockwise.
void Tile_Corners(uint32_t data, float x, float y, float width, float height, float corners[8]);
