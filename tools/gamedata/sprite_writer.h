// SPRT and PATH payloads for fixtures: sprite records in the legacy or the extended layout, with frames
// referring to texture-page entries by index ("TPAG/<i>") and masks stored after the frame list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/payload_builder.h"
#include "tools/gamedata/sequence_chunk.h"

namespace gamedata {

struct SpriteNineSlice {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    int32_t tileModes[5] = {};
};

// The skeleton of a skeleton sprite: the JSON and atlas texts (written scrambled) and its pages.
// Formats 0 and 1 hold one page of the given size whose image file follows the texts; formats 2
// and 3 hold one record (width, height) a page, page k held by the sprite's frame k.
struct SpriteSkeleton {
    int32_t format = 2;
    std::string json{}, atlas{};
    int32_t pageWidth = 0, pageHeight = 0;
    std::vector<uint8_t> pageImage{};
    struct Page {
        int32_t width = 0, height = 0;
    };
    std::vector<Page> pages{};
};

// The texts' scrambling: from a text's first byte, a key is added to every byte (modulo 256), the
// key starting at the runner's seed and becoming key x (key + 1) after each byte.
std::vector<uint8_t> ScrambleSkeletonText(const std::string& text);

struct SpriteDef {
    std::string name{};
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    int32_t collisionKind = 1;  // 1 precise, 2 rotated rectangle, other: rectangle
    int32_t originX = 0, originY = 0;
    bool extended = true;         // the extended layout (-1 at +56), else the legacy one
    int32_t version = 3;          // extended layout only
    int32_t type = 0;             // 0 bitmap, 1 vector, 2 skeleton
    float playbackSpeed = 30.0f;  // new-format games only
    int32_t speedType = 0;
    std::optional<SpriteNineSlice> nineSlice{};
    std::vector<int32_t> frames{};               // texture-page entry indices; -1 = a null frame
    std::vector<std::vector<uint8_t>> masks{};   // each height x ((width + 7) / 8) bytes
    int32_t vectorVersion = 4;                   // vector sprites: the format version word
    std::vector<uint8_t> vectorPayload{};        // written as it is after the version (and frames)
    std::optional<SequenceDef> sequence{};       // frames played by a sequence of its own (version 2+)
    std::optional<SpriteSkeleton> skeleton{};    // skeleton sprites; without one, a format 0 record with empty texts
};

// Packs rows of '#' (solid) and '.' into a mask of width x rows.size().
std::vector<uint8_t> MaskFromRows(int32_t width, const std::vector<std::string>& rows);
// A mask with every pixel solid.
std::vector<uint8_t> FullMask(int32_t width, int32_t height);

// The SPRT payload; holes (nullopt) are stored as offset 0. newFormatGame: the header's major
// version is 2 or more (speed fields, the frame count word).
PayloadBuilder BuildSpriteChunk(const std::vector<std::optional<SpriteDef>>& sprites, bool newFormatGame = true);

}  // namespace gamedata

namespace gamedata {

struct PathDef {
    std::string name{};
    int32_t kind = 0;  // 1 smooth
    bool closed = false;
    int32_t precision = 4;
    struct Point {
        float x = 0, y = 0, speed = 100;
    };
    std::vector<Point> points{};
};

// The PATH payload; holes (nullopt) are stored as offset 0.
PayloadBuilder BuildPathChunk(const std::vector<std::optional<PathDef>>& paths);

}  // namespace gamedata
