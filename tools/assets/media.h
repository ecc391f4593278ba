// Makes the stand-in game's media from their rows and adds them to a game-data writer: texture
// pages (PNG) packed per texture group, SPRT, FONT, SHDR, TGIN, SOND and AUDO.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/assets/media_rows.h"
#include "tools/gamedata/gamedata_writer.h"

namespace assets {

// The colour moved towards black (amount > 0) or white (amount < 0), its alpha kept.
uint32_t Shade(uint32_t argb, double amount);

// The font file the generator renders from (DejaVu Sans).
const std::string& StandInFontFile();

struct MediaRows {
    const std::vector<SpriteRow>& sprites;
    const std::vector<SoundRow>& sounds;
    const std::vector<FontRow>& fonts;
    const std::vector<ShaderRow>& shaders;
    const std::vector<TextureGroupRow>& groups;
};

// What is wrong with the media rows, one message per fault, each naming the row: two rows at one
// index, a sprite with fewer frames than its row requires or without an image, a font without
// characters, a texture group naming a sprite or font that no row or placeholder holds, or one
// already in another group. (Names are checked with the whole table's.)
std::vector<std::string> ValidateMedia(const MediaRows& rows);

// The page files of the texture groups loaded on demand, by file name: they go beside the game data.
using PageFiles = std::map<std::string, std::vector<uint8_t>>;

// Adds the media chunks. False (with the reason in *error) when the font cannot be rendered or
// a glyph of a font's ranges is missing from it. The pages of groups loaded on demand go to
// *pageFiles (when given) instead of the file.
bool AddMedia(gamedata::GameDataWriter& writer, const MediaRows& rows, std::string* error,
              PageFiles* pageFiles = nullptr);

// The pixels (0xAARRGGBB, row by row) of frame `frame` of a sprite row that is no glyph sprite,
// as the generator draws it; empty for a row without an image.
std::vector<uint32_t> SpriteFramePixels(const SpriteRow& sprite, int32_t frame);

// The 16-bit samples (mono, 22050 Hz) the generator makes for a sound row.
std::vector<int16_t> SoundSamples(const SoundRow& sound);

// The characters a font row renders, in ascending order.
std::vector<uint32_t> FontCharacters(const FontRow& font);

// Where each character of a line written in a font row starts, in pixels from the line's start,
// by the font's advances and kerning, and the line's advance after its last character: one more
// entry than the line has characters. Empty when the font cannot be read.
std::vector<int32_t> FontPenPositions(const FontRow& font, const std::string& utf8);

}  // namespace assets
