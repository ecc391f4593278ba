/*
 * Writes font records behind a row of offset slots, each record followed by its own glyph slots
 * and glyphs. The format version decides how the size is stored and whether the ascender and
 * spread fields exist.
 */
#include "tools/gamedata/font_writer.h"

namespace gamedata {

PayloadBuilder BuildFontChunk(const std::vector<std::optional<FontDef>>& fonts, int32_t formatVersion) {
    PayloadBuilder b;
    b.U32(static_cast<uint32_t>(fonts.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < fonts.size(); ++i) slots.push_back(b.Placeholder());
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!fonts[i]) continue;
        const FontDef& f = *fonts[i];
        b.PointHere(slots[i]);
        b.String(f.name);
        b.String(f.faceName);
        // Before version 17 the size is a whole number and its fraction is cut off: 12.7 is stored
        // as 12.
        if (formatVersion >= 17)
            b.F32(f.size);
        else
            b.I32(static_cast<int32_t>(f.size));
        b.Bool32(f.bold);
        b.Bool32(f.italic);
        b.U32(f.rangeWord);
        b.U32(f.last);
        // Resolved when the writer builds the file, which fails if no texture-page entry has this
        // index.
        b.Ref("TPAG/" + std::to_string(f.entry));
        b.F32(f.scaleX);
        b.F32(f.scaleY);
        if (formatVersion >= 17) {
            b.I32(f.ascenderOffset);
            b.I32(f.ascender);
            b.I32(f.spread);
        }
        b.U32(static_cast<uint32_t>(f.glyphs.size()));
        std::vector<uint32_t> glyphSlots;
        for (size_t g = 0; g < f.glyphs.size(); ++g) glyphSlots.push_back(b.Placeholder());
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphDef& d = f.glyphs[g];
            b.PointHere(glyphSlots[g]);
            // A glyph takes 16 bytes plus 4 for each kerning pair, so one with two pairs takes 24.
            b.U16(d.character);
            b.U16(d.x);
            b.U16(d.y);
            b.U16(d.width);
            b.U16(d.height);
            b.I16(d.shift);
            b.I16(d.offset);
            b.U16(static_cast<uint16_t>(d.kerning.size()));
            for (auto [other, amount] : d.kerning) b.I16(other), b.I16(amount);
        }
        b.Align(4);
    }
    return b;
}

}  // namespace gamedata
