// FONT payloads for fixtures and the demo: font records in the current layout (format version 17
// and later) or the old one, each naming its image by texture-page entry index ("TPAG/<i>").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/gamedata/payload_builder.h"

namespace gamedata {

struct FontGlyphDef {
    uint16_t character = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    int16_t shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning{};  // {previous character, amount}
};

struct FontDef {
    std::string name{};
    std::string faceName{};
    float size = 12.0f;
    bool bold = false, italic = false;
    uint32_t rangeWord = 32;  // first character, character set << 16, antialias + 1 << 24
    uint32_t last = 127;
    int32_t entry = 0;        // texture-page entry index
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0, spread = 0;  // current layout only
    std::vector<FontGlyphDef> glyphs{};                    // stored in this order
};

// The FONT payload; holes (nullopt) are stored as offset 0.
PayloadBuilder BuildFontChunk(const std::vector<std::optional<FontDef>>& fonts, int32_t formatVersion = 17);

}  // namespace gamedata
