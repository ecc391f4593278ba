// Vector sprites: shapes converted from movie clips (triangulated fills and strokes with solid,
// gradient and bitmap fills, optional anti-aliasing fringes) placed by a timeline of frames whose
// objects carry matrices, colour transforms, depths and clip depths. The payload reader builds
// this model; the sprite draws a frame of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct VectorFill {
    int32_t kind = 0;  // 1 solid, 2 gradient, 3 bitmap
    uint32_t colour = 0;  // solid: bytes R, G, B, A
    int32_t gradientType = 0;  // 0 linear, 1 radial
    int32_t entryIndex = -1;   // gradient baked onto the sprite's pages
    float matrix[16] = {};     // shape twips to gradient space, or to bitmap pixels
    std::vector<std::pair<int32_t, uint32_t>> records;  // ratio 0-255, colour
    int32_t texture = -1;      // the baked gradient's page
    int32_t bitmapFillKind = 0;  // 0 and 2 repeat, 1 and 3 clamp
    int32_t itemIndex = -1;      // the bitmap item
};

struct VectorDrawBlock {
    int32_t fill = -1, line = -1;
    std::vector<float> fillVertices, lineVertices, fillOffsets, lineOffsets;  // x, y pairs
    std::vector<uint16_t> fillTriangles, lineTriangles;                       // index triples
    std::vector<uint16_t> fillFringe, lineFringe;                             // index pairs
};

struct VectorSubshape {
    std::vector<std::unique_ptr<VectorFill>> fills;  // null: a style of unknown kind
    std::vector<uint32_t> lineColours;
    std::vector<VectorDrawBlock> blocks;
};

struct VectorItem {
    int32_t type = 0;  // 1 shape, 2 bitmap, 0 nothing
    int32_t id = 0;
    std::vector<VectorSubshape> subshapes;
    int32_t texture = -1;     // a decoded bitmap's page
    int32_t entryIndex = -1;  // a bitmap packed onto the sprite's pages
    int32_t width = 0, height = 0;
};

struct VectorObject {
    int32_t kind = 0, item = 0, depth = 0, clipDepth = 0;
    int32_t mul[4] = {256, 256, 256, 256};  // red, green, blue, alpha (256 = 1)
    int32_t add[4] = {}, fringeAdd[4] = {};
    float matrix[16] = {};
};

struct VectorFrame {
    float bounds[4] = {};
    std::vector<VectorObject> objects;
};

struct VectorData {
    int32_t version = 4;
    std::vector<VectorItem> items;
    int32_t frameCount = 0;
    float movieBounds[4] = {};  // left, right, top, bottom in pixels
    std::vector<VectorFrame> frames;
    ~VectorData();
};

// The colour of a gradient at a ratio 0-255, between the records around it.
uint32_t VectorGradient_ColourAt(const VectorFill& fill, int32_t ratio);
