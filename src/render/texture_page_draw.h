// Drawing texture pages (whole texture ids) and texture-page entries (a frame's rectangle on a
// page): each turns into textured quads of the 24-byte format handed to the batcher. Every
// member answers false only when there is no page to draw with; angles are radians, colours BGR
// values, alpha 0..1.
#pragma once

#include <cstdint>

#include "render/tpage_entry.h"

bool GR_Texture_Draw(int32_t page, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
bool GR_TPageEntry_Draw(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t page, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPageEntry_DrawPart(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t page, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
bool GR_TPageEntry_DrawGeneral(TPageEntry* entry, float left, float top, float width, float height, float x, float y,
                               float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha);
bool GR_TPageEntry_DrawPos(TPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                           float y4, uint32_t colour, float alpha);
bool GR_Texture_DrawSimple(int32_t page, float x, float y);
// Copies of the page image over the region (tiled across, down, or both), each a fan of four
// vertices; false without a resident page or with a tile size below one pixel.
// Copies of the frame over the view area being drawn (the four region arguments are not used);
// false for a scale below 0.0001 or without a page; one copy when neither direction is tiled.
bool GR_TPageEntry_DrawTiled(TPageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                             float yScale, bool tileX, bool tileY, float, float, float, float, uint32_t colour,
                             float alpha);
bool GR_Texture_DrawTiled(int32_t page, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileX, bool tileY, float regionLeft, float regionTop, float regionWidth,
                          float regionHeight, uint32_t colour, float alpha);
bool GR_TPageEntry_DrawSimple(TPageEntry* entry, float x, float y);

// The alpha byte of the plain members: alpha x 255 truncated, 256 and above 255, below 0 0.
uint32_t GR_AlphaByteTruncated(float alpha);
// The alpha byte of the general entry draw and the tiled page draw: clamped, then rounded.
uint32_t GR_AlphaByteRounded(float alpha);
