// The stand-in world map's art: the land under the map room (sea, a region round each area,
// roads between neighbouring areas, a marker on every area's point and its name beside it) and
// the nodes' lit looks. Drawn at build time from the map's places, text through FreeType.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct AssetTable;

// One area's place on the world map.
struct WorldMapPlace {
    std::string node;         // the area's node object, "obj_world_<area>"
    int32_t x = 0, y = 0;     // the area's point on the map
    bool alwaysOpen = false;  // open from a new game on (its node stands in the map room)
    // The node's sprites: for `lang` 0 (and every language without one of its own), 2, 3 and 4;
    // -1: the first serves that language.
    std::array<int32_t, 4> sprites{-1, -1, -1, -1};
};

// Adds the world map's art to the table: sprite `backdrop`, as large as room `room`, on that
// room's art layer; and each place's node sprites, whose mask is the square of `half` pixels
// each way round its point (the node stands at (0, 0): the origin puts it there). A node is drawn
// only while the cursor is over its open area: its sprites show the marker lit, a ring round it
// and the name on a gold plate, in the sprite's language, over the backdrop's plate.
void AddWorldMapArt(AssetTable& table, int32_t room, int32_t backdrop, const std::vector<WorldMapPlace>& places,
                    int32_t half);

// The name the map writes beside a node, in a language (0 English, 2 French, 3 German, 4 Dutch).
std::string WorldMapName(const std::string& node, int32_t lang = 0);

// Text as the map writes it: coverage bytes (0 to 255), `width` x `height`, row by row, the
// baseline `ascent` rows down. Empty when the font cannot be read.
struct MapText {
    int32_t width = 0, height = 0, ascent = 0;
    std::vector<uint8_t> coverage{};
};
MapText RenderMapText(const std::string& utf8);

}  // namespace assets
