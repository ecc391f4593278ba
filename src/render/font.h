// Fonts: the glyph record, the font object (glyph table, kerning, measuring, the page, sprite,
// built-in and FreeType kinds with the glyph cache), one line of text drawn with a font, and the
// process-wide font table with its FONT chunk reader and the SDF drawing switch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/tpage_entry.h"

class GameDataView;
struct GameDataChunk;
namespace Graphics {
struct Texture;
}

constexpr int32_t kFontMissingGlyph = 9647;  // U+25AF, drawn for characters a font lacks
constexpr uint16_t kGlyphNotResident = 0xFFFF;

#pragma pack(push, 1)
struct FontKerning {
    int16_t other;   // the character before
    int16_t amount;  // added to the pen (times scale x)
};
// 16 bytes followed by `kerningCount` pairs, the same in memory and in the game data.
struct FontGlyph {
    uint16_t character;
    uint16_t x, y;   // on the page (relative to the font's entry), or the cache cell
    uint16_t w, h;   // sprite fonts: w is the sprite frame
    int16_t shift;   // pen advance
    int16_t offset;  // pen to the left edge
    uint16_t kerningCount;

    const FontKerning* Pairs() const { return reinterpret_cast<const FontKerning*>(this + 1); }
    FontKerning* Pairs() { return reinterpret_cast<FontKerning*>(this + 1); }
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 16, "the glyph record is 16 bytes");

struct GlyphCell {
    GlyphCell* next = nullptr;  // towards the tail (least recently used)
    GlyphCell* prev = nullptr;
    FontGlyph* glyph = nullptr;
    int32_t x = 0, y = 0;  // top-left of the inner area
    int32_t frame = -1;    // frame counter of the last lookup
};

// The cells of one FreeType font's cache texture, most recently used first.
struct GlyphCache {
    GlyphCell* head = nullptr;
    GlyphCell* tail = nullptr;
    Graphics::Texture* texture = nullptr;
    void* face = nullptr;  // FT_Face
    int32_t textureId = -1;
    int32_t cellCount = 0;
    int32_t cellWidth = -1, cellHeight = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t marginX = 2, marginY = 2;
    bool sdf = false;
    bool outlineSdf = false;
    int32_t spread = 8;
    float ascender = 0;  // the size's ascender, 26.6
    std::vector<GlyphCell> storage;
    int32_t flushes = 0;  // batch flushes made to take over a cell used this frame

    GlyphCell* Insert(FontGlyph* glyph, int32_t frame, bool antiAliased);
    // A looked-up cell becomes the most recently used and takes the frame's stamp.
    void Touch(GlyphCell* cell, int32_t frame);
    void Rebuild();
    void Release();
};

class CFontZN {
public:
    CFontZN();
    virtual ~CFontZN();
    CFontZN(const CFontZN&) = delete;
    CFontZN& operator=(const CFontZN&) = delete;

    void Clear();
    // A chunk record at `offset` of the game data; false (with the view's failure) when a field,
    // glyph or kerning list lies outside the file.
    bool LoadFromChunk(GameDataView& file, uint32_t offset, int32_t formatVersion);
    // The legacy built-in: cells of 4 bytes {x, y, w, h} per character from first to last.
    void InitLegacy(const uint8_t* cells, int32_t first, int32_t last, int32_t textureId);
    // A run-time font from a font file through FreeType.
    void InitFreeType(const char* name, float size, bool bold, bool italic, int32_t first, int32_t last);
    // A sprite font: glyphs made by the caller (the sprite module), owned from now on.
    void InitSprite(const char* spriteName, int32_t sprite, std::vector<std::vector<uint8_t>>&& glyphs);
    // Any font over an image the caller has made a page of: glyph records (with their pairs).
    void InitFromDescription(const char* name, float size, bool bold, bool italic, uint32_t firstWord, int32_t last,
                             float scaleX, float scaleY, int32_t textureId, int32_t pageW, int32_t pageH,
                             std::vector<std::vector<uint8_t>>&& glyphs);

    FontGlyph* GetGlyph(int32_t ch);
    // Lookup without the fallback character and without making a glyph resident.
    FontGlyph* FindGlyph(int32_t ch) const;
    static const FontKerning* FindKerning(int32_t previous, const FontGlyph* glyph);
    int32_t GlyphShift(int32_t ch) const;
    int32_t TextWidth(const int32_t* text, int32_t spacing) const;
    float TextWidthN(const int32_t* text, int32_t count, int32_t spacing) const;
    int32_t TextHeight(const int32_t* text) const;

    // One line of UTF-32 text (0-terminated).
    void Draw(float x, float y, const int32_t* line, uint32_t colour, float alpha);
    // Letter spacing after every character, word spacing after spaces (laid-out text).
    void DrawSpaced(float x, float y, const int32_t* line, uint32_t colour, float alpha, float letterSpacing,
                    float wordSpacing);
    void DrawColour(float x, float y, const int32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    float alpha);
    void DrawTransformed(float x, float y, const int32_t* line, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha);
    void DrawTransformedColour(float x, float y, const int32_t* line, float xscale, float yscale, float angle,
                               uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    void EnableSDF(bool on);
    void SetSDFSpread(int32_t spread);
    void FreeTexture();

    bool IsFreeType() const { return m_freeType; }
    bool IsSDFEnabled() const { return sdfEnabled; }
    bool IsSprite() const { return sprite >= 0; }

    // The public record, read by the table, the text routines and the query built-ins.
    std::string name;
    bool hasName = false;
    TPageEntry* entry = nullptr;
    std::vector<FontGlyph*> glyphs;
    std::vector<uint8_t> fileData;
    GlyphCache cache;
    std::vector<GlyphCell*> cellTable;
    float size = 12.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    int32_t sdfSpread = 8;
    uint32_t charset = 0;
    uint32_t antialias = 0;
    int32_t first = 32;
    int32_t last = 128;
    int32_t sprite = -1;
    int32_t pageWidth = 0, pageHeight = 0;
    int32_t lineHeight = 0;
    int32_t ownTexture = -1;
    float scaleX = 1.0f, scaleY = 1.0f;
    float edgeInset = 0.0f;
    bool bold = false, italic = false;
    bool valid = true;
    bool sdfEnabled = false;

private:
    friend bool Font_LoadFreeTypeInto(CFontZN* font);
    void SetLineHeightFromGlyphs();
    bool ResolvePage(struct FontPage* page) const;
    void DrawColourLine(float x, float y, const int32_t* line, float xs, float ys, float angle, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha, bool plain);
    void DrawRun(float x, float y, const int32_t* line, uint32_t colour, float alpha, float letterSpacing,
                 float wordSpacing, bool spaced);
    void DrawSpriteGlyphs(float x, float y, const int32_t* line, float xs, float ys, float angle, const uint32_t* c,
                          float alpha, float letterSpacing);

    bool m_freeType = false;
    alignas(4) TPageEntry m_ownEntry{};  // the built-in fonts' page entry
    std::vector<std::unique_ptr<uint8_t[]>> m_ownedGlyphs;  // glyph blocks the font owns
};

// ---- The font table ----
void Font_Init();
bool Font_Load(GameDataView& file, const GameDataChunk& chunk, int32_t formatVersion);
// Finds the game's SDF shader ("__vx_sdf_shader") once the shader table is read; without it SDF
// fonts keep the current shader.
void Font_FindSDFShader();
int32_t Font_AddFromFile(const char* name, float size, bool bold, bool italic, int32_t first, int32_t last);
// Appends a built font when it is valid (named "__newfont<index>"); destroys it and answers -1
// otherwise. The sprite module builds sprite fonts and hands them over here.
int32_t Font_Append(std::unique_ptr<CFontZN> font);
bool Font_Replace(int32_t index, std::unique_ptr<CFontZN> font);
bool Font_Delete(int32_t index);
bool Font_Exists(int32_t index);
CFontZN* Font_Get(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_FindByName(const char* name);
int32_t Font_Count();
int32_t Font_Capacity();
void Font_Free();
// True once after an add was refused because its glyph cache texture could not be made.
bool Font_TakeCacheTextureMissing();
// The folder searched (with its subfolders, in sorted order) after the save area and program folder.
void Font_SetSystemFontsFolder(const char* folder);

// The switch of font_add_enable_aa and the font_texture_page_size setting.
void Font_SetAddAntiAlias(bool on);
bool Font_GetAddAntiAlias();
void Font_SetTexturePageSize(int32_t size);
int32_t Font_GetTexturePageSize();

// SDF drawing around the glyphs of SDF fonts.
void Font_BeginSDF(CFontZN* font);
void Font_EndSDF();
int32_t Font_CurrentSDFSpread();
int32_t Font_SDFSpreadSets();  // how many times FreeType's spread was set (diagnostics)

// Sprite fonts read their sprite's frames through Render_SpriteFrame (render/sprite_frames.h).

// UTF-8 to 0-terminated UTF-32; malformed bytes never read past the text.
std::vector<int32_t> Font_DecodeUTF8(const char* text);
int32_t UTF32_Length(const int32_t* text);
