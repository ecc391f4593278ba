// The runner's two built-in fonts, used when no font is set: the legacy cell font over a
// 256 x 128 image, and (for newer games) a font made from the built-in description. Both share
// the generated image of default_font_data.cpp; the legacy font advances by the cell width, the
// description font by each glyph's own advance, from its own offset.
#include <vector>

#include "render/font.h"
#include "render/text.h"
#include "render/texture_page.h"

extern const uint8_t kDefaultFontCells[420];
extern const int16_t kDefaultFontGlyphs[630];
extern const int32_t kDefaultFontPngSize;
extern const uint8_t kDefaultFontPng[];

namespace {
constexpr int32_t kFirst = 32, kLast = 136;
}

CFontZN* Text_MakeDefaultFont(bool newFormatGame) {
    const int32_t texture = GR_Texture_AddFromBlob(kDefaultFontPng, kDefaultFontPngSize);
    auto* font = new CFontZN();
    if (!newFormatGame) {
        font->InitLegacy(kDefaultFontCells, kFirst, kLast, texture);
        font->ownTexture = texture;  // freed with the font
        return font;
    }
    std::vector<std::vector<uint8_t>> glyphs;
    for (int32_t c = kFirst; c <= kLast; ++c) {
        const int16_t* cell = kDefaultFontGlyphs + 6 * (c - kFirst);
        FontGlyph g{};
        g.character = static_cast<uint16_t>(c);
        g.x = static_cast<uint16_t>(cell[0]), g.y = static_cast<uint16_t>(cell[1]);
        g.w = static_cast<uint16_t>(cell[2]), g.h = static_cast<uint16_t>(cell[3]);
        g.shift = cell[4];
        g.offset = cell[5];
        const auto* bytes = reinterpret_cast<const uint8_t*>(&g);
        glyphs.emplace_back(bytes, bytes + sizeof g);
    }
    font->InitFromDescription("DejaVu Sans", 12.0f, false, false, kFirst | (4u << 24), kLast, 1.0f, 1.0f, texture,
                              256, 128, std::move(glyphs));
    font->ownTexture = texture;
    return font;
}
