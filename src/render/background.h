// Backgrounds and tile sets: the image resources of the BGND chunk. In games with cameras each
// is also a tile set (tile size, separators, columns, animation frames and the frame table that
// maps a tile index and an animation frame to the tile drawn). The table is indexed like the
// chunk; empty slots stay null.
#pragma once

#include <cstdint>
#include <string>

#include "render/tpage_entry.h"

class GameDataView;
struct GameDataChunk;

struct CBackground {
    int32_t width = 0, height = 0;  // the page entry's frame size
    bool transparent = false, smooth = false, preload = false;
    int32_t textureId = -1;  // a texture the background owns; -1 none
    TPageEntry* entry = nullptr;  // inside the game data for chunk backgrounds
    bool ownsEntry = false;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t borderX = 0, borderY = 0;
    int32_t tileColumns = 0;
    int32_t framesPerTile = 0;
    int32_t tileCount = 0;
    int64_t frameLength = 0;  // microseconds per animation frame
    const uint8_t* frameTable = nullptr;  // tileCount x framesPerTile u32, in the game data

    // The tile drawn for a tile index in an animation frame (the frame wraps); 0 outside the
    // table, which draws nothing.
    uint32_t FrameTile(uint32_t tile, int32_t frame) const;
    // Draws a rectangle of the image (angle in degrees) through its page entry, else its own
    // texture; false when there is neither.
    bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xScale, float yScale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    // Releases what the background owns (never a page of another owner); the fields go back to
    // their empty values.
    void Clear();
    ~CBackground() { Clear(); }
};

// The BGND chunk reader: counts, offsets, page entries and frame tables are checked against the
// chunk; a failure leaves the view's message and false. With tileSets (games with cameras) the
// tile-set fields of records whose format is 2 or more are read.
bool Background_Load(GameDataView& file, const GameDataChunk& chunk, bool tileSets);
void Background_FreeAll();
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index);  // "<undefined>" when there is no record
int32_t Background_Find(const char* name);      // exact match; -1 when none
int32_t Background_Count();
// Adds a record (tests and run-time tile sets); returns its index.
int32_t Background_Add(CBackground* background, const char* name);
