// The stand-in fonts' face (DejaVu Sans) read for its own metrics at a pixel size: what the
// spacing tests hold the game's drawn text against.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>

namespace gametest {

class Face {
public:
    Face() {
        if (FT_Init_FreeType(&m_library) || FT_New_Face(m_library, ZANTHER_STANDIN_FONT, 0, &m_face)) m_face = nullptr;
    }
    ~Face() {
        if (m_face) FT_Done_Face(m_face);
        if (m_library) FT_Done_FreeType(m_library);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    bool Open() const { return m_face != nullptr; }

    // The pen's advance after a character, in whole pixels.
    int32_t Advance(uint32_t c, int32_t size) {
        if (!Load(c, size, FT_LOAD_DEFAULT)) return -1;
        return static_cast<int32_t>((m_face->glyph->advance.x + 63) >> 6);
    }
    // The pen's move between two characters besides the first one's advance.
    int32_t Kerning(uint32_t left, uint32_t right, int32_t size) {
        FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(size));
        FT_Vector k{};
        FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, left), FT_Get_Char_Index(m_face, right), FT_KERNING_DEFAULT, &k);
        return static_cast<int32_t>(k.x / 64);
    }
    // Where a character's ink begins, right of the pen: its first column covered by at least
    // `least` (of 255).
    int32_t InkLeft(uint32_t c, int32_t size, uint8_t least) {
        if (!Load(c, size, FT_LOAD_RENDER)) return 0;
        const FT_Bitmap& b = m_face->glyph->bitmap;
        for (unsigned x = 0; x < b.width; ++x)
            for (unsigned y = 0; y < b.rows; ++y)
                if (b.buffer[y * b.pitch + x] >= least) return m_face->glyph->bitmap_left + static_cast<int32_t>(x);
        return 0;
    }

private:
    bool Load(uint32_t c, int32_t size, FT_Int32 flags) {
        return m_face && !FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(size)) &&
               !FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, c), flags);
    }

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

}  // namespace gametest
