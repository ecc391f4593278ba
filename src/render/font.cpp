// The font object's glyph table, chunk and built-in construction, lookup and measuring, and the
// font table.
#include "render/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamedata/gamedata_view.h"
#include "render/batcher.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"

namespace {

// fonts and names run in parallel, and a font's index is its position in both. A null font marks
// an empty or deleted slot, so the other indices stay put.
struct FontTable {
    std::vector<std::unique_ptr<CFontZN>> fonts;
    std::vector<std::string> names;
    // A reported figure that Font_Append raises in steps of 5; the vectors manage their own
    // storage.
    int32_t capacity = 0;
};
FontTable& Table() {
    static FontTable t;
    return t;
}

bool s_addAntiAlias = true;

// -1 until Font_FindSDFShader finds the shader. Font_Init sets it back to -1, so the search has to
// follow it.
int32_t s_sdfShader = -1;
bool s_sdfActive = false;
// Filters of sampler 0 as Font_BeginSDF found them, meaningful while s_sdfActive is set.
uint32_t s_savedMag = 0, s_savedMin = 0;


bool GlyphLess(const FontGlyph* a, const FontGlyph* b) {
    return a->character < b->character;
}

// Binary search with the midpoint lo + (hi - lo) / 2.
FontGlyph* Search(const std::vector<FontGlyph*>& glyphs, int32_t ch) {
    int32_t lo = 0, hi = static_cast<int32_t>(glyphs.size()) - 1;
    // The list must be in ascending character order. Comparing as unsigned 32-bit values means a
    // negative code or one above 0xFFFF matches no glyph, since glyph characters are 16-bit.
    const uint32_t want = static_cast<uint32_t>(ch);
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const uint32_t c = glyphs[static_cast<size_t>(mid)]->character;
        if (c == want) return glyphs[static_cast<size_t>(mid)];
        if (c < want)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

}  // namespace

// Implemented with FreeType (render/font_freetype.cpp).
bool Font_LoadFreeTypeInto(CFontZN* font);
void FontFreeType_Init();
void FontFreeType_Shutdown();
bool FontFreeType_SetSpread(int32_t spread);
void FontFreeType_ReleaseFace(void* face);

CFontZN::CFontZN() {
    // The member initialisers have already run, so there is nothing to release here; the call
    // matters because it takes sdfSpread from the current spread.
    Clear();
}

CFontZN::~CFontZN() {
    Clear();
}

// Releases what the font holds and puts the record back to its defaults. Each loader calls it
// first, so one object can be loaded again without leaking its face or texture.
void CFontZN::Clear() {
    name.clear();
    hasName = false;
    entry = nullptr;
    glyphs.clear();
    // The face goes first: assigning a fresh GlyphCache below would lose the pointer to it.
    if (cache.face) FontFreeType_ReleaseFace(cache.face);
    cache.face = nullptr;
    cache.Release();
    cache = GlyphCache{};
    cellTable.clear();
    fileData.clear();
    // The glyph list was emptied above, so no entry is left pointing into these blocks.
    m_ownedGlyphs.clear();
    FreeTexture();
    m_freeType = false;
    scaleX = scaleY = 1.0f;
    edgeInset = 0.0f;
    size = 12.0f;
    ascenderOffset = ascender = 0;
    bold = italic = false;
    first = 32;
    last = 128;
    valid = true;
    sprite = -1;
    lineHeight = 0;
    pageWidth = pageHeight = 0;
    charset = 0;
    antialias = 0;
    sdfEnabled = false;
    // A new font starts with the spread in force, so drawing it needs no spread change unless its
    // own is set later.
    sdfSpread = Font_CurrentSDFSpread();
}

// Can be called repeatedly: the id is reset to -1, so a second call frees nothing.
void CFontZN::FreeTexture() {
    if (ownTexture >= 0) GR_Texture_Free(ownTexture);
    ownTexture = -1;
}

void CFontZN::SetLineHeightFromGlyphs() {
    int32_t h = 0;
    // Heights are read as signed, so a stored 0xFFFF counts as -1 and cannot win. A font without
    // glyphs gets line height 0.
    for (const FontGlyph* g : glyphs) h = std::max<int32_t>(h, static_cast<int16_t>(g->h));
    lineHeight = h;
}

// Reads the record from its second word on; Font_Load reads the first, the font's name. A failure
// may leave the object half filled, so the caller must drop it or clear it.
bool CFontZN::LoadFromChunk(GameDataView& file, uint32_t at, int32_t formatVersion) {
    Clear();
    uint32_t faceRef = 0, boldWord = 0, italicWord = 0, firstWord = 0, lastWord = 0, entryRef = 0, count = 0;
    float sx = 1, sy = 1;
    if (!file.U32At(at + 4, &faceRef) || !file.U32At(at + 12, &boldWord) || !file.U32At(at + 16, &italicWord) ||
        !file.U32At(at + 20, &firstWord) || !file.U32At(at + 24, &lastWord) || !file.U32At(at + 28, &entryRef) ||
        !file.F32At(at + 32, &sx) || !file.F32At(at + 36, &sy))
        return false;
    // From format 17 the size is a float and three more words (ascender offset, ascender, spread)
    // sit before the glyph count. That moves the count from +40 to +52 and the list from +44 to
    // +56.
    if (formatVersion >= 17) {
        float s = 0;
        int32_t ascOff = 0, asc = 0, spread = 0;
        if (!file.F32At(at + 8, &s) || !file.I32At(at + 40, &ascOff) || !file.I32At(at + 44, &asc) ||
            !file.I32At(at + 48, &spread) || !file.U32At(at + 52, &count))
            return false;
        size = std::fabs(s);
        ascenderOffset = ascOff;
        ascender = asc;
        // A spread of 0 or less leaves SDF off and keeps the spread Clear chose.
        if (spread > 0) {
            sdfSpread = spread;
            sdfEnabled = true;
        }
    } else {
        int32_t s = 0;
        if (!file.I32At(at + 8, &s) || !file.U32At(at + 40, &count)) return false;
        size = static_cast<float>(s);
    }
    const uint32_t listAt = at + (formatVersion >= 17 ? 56u : 44u);
    // The count is checked before reserve and the loop rely on it.
    if (!file.CheckCount(listAt, count, 4)) return false;
    const char* face = nullptr;
    if (faceRef != 0) {
        if (!file.StringAt(faceRef, &face)) return false;
        if (face) {
            name = face;
            hasName = true;
        }
    }
    bold = boldWord != 0;
    italic = italicWord != 0;
    // The word packs three values: the first character in bits 0-15, the charset in 16-23 and
    // antialias plus one in 24-31, where zero leaves the default. For example 0x04010020 gives
    // first 32, charset 1 and antialias 3.
    first = static_cast<int32_t>(firstWord & 0xFFFFu);
    if ((firstWord >> 16) & 0xFFu) charset = (firstWord >> 16) & 0xFFu;
    if ((firstWord >> 24) & 0xFFu) antialias = ((firstWord >> 24) & 0xFFu) - 1;
    last = static_cast<int32_t>(lastWord);
    scaleX = sx;
    scaleY = sy;
    if (entryRef != 0) {
        const uint8_t* bytes = nullptr;
        if (!file.BytesAt(entryRef, sizeof(TPageEntry), &bytes)) return false;
        // Points into the game data rather than at a copy, so the font does not own its entry.
        entry = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(bytes));  // the image lives for the run
        pageWidth = entry->width;
        pageHeight = entry->height;
    }
    glyphs.reserve(count);
    bool ordered = true;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t g = 0;
        uint16_t pairs = 0;
        const uint8_t* bytes = nullptr;
        // The pair count at +14 is read first because it sets the record's length: 16 bytes plus 4
        // for each pair. With 3 pairs, 28 bytes must lie inside the file.
        if (!file.U32At(listAt + 4 * i, &g) || !file.U16At(g + 14, &pairs) ||
            !file.BytesAt(g, 16u + 4u * pairs, &bytes))
            return file.Fail("font %s: glyph %u lies outside the game data", name.c_str(), i);
        auto* glyph = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(bytes));
        bool pairsOrdered = true;
        for (uint16_t k = 1; k < pairs; ++k)
            if (glyph->Pairs()[k - 1].other > glyph->Pairs()[k].other) pairsOrdered = false;
        if (!pairsOrdered) {
            // Kerning lookup halves the list: keep a sorted copy (the game data is left as it is).
            const size_t n = 16u + 4u * pairs;
            m_ownedGlyphs.emplace_back(new uint8_t[n]);
            std::memcpy(m_ownedGlyphs.back().get(), bytes, n);
            glyph = reinterpret_cast<FontGlyph*>(m_ownedGlyphs.back().get());
            std::sort(glyph->Pairs(), glyph->Pairs() + pairs,
                      [](const FontKerning& a, const FontKerning& b) { return a.other < b.other; });
        }
        if (!glyphs.empty() && glyphs.back()->character > glyph->character) ordered = false;
        glyphs.push_back(glyph);
    }
    // Search halves this list, so it must ascend by character; the sort is skipped when the file
    // already has it in order.
    if (!ordered) std::stable_sort(glyphs.begin(), glyphs.end(), GlyphLess);
    SetLineHeightFromGlyphs();
    return true;
}

// Builds one zeroed 16-byte record per cell, so offset and kerning count stay 0. The texture id
// goes into the page entry but not into ownTexture, so Clear does not free that texture.
void CFontZN::InitLegacy(const uint8_t* cells, int32_t firstChar, int32_t lastChar, int32_t textureId) {
    Clear();
    name = "debug";
    hasName = true;
    size = 10.0f;
    antialias = 3;
    first = firstChar;
    last = lastChar;
    edgeInset = 0.5f;
    for (int32_t c = firstChar; c <= lastChar; ++c) {
        const uint8_t* cell = cells + 4 * (c - firstChar);
        m_ownedGlyphs.emplace_back(new uint8_t[16]());
        auto* g = reinterpret_cast<FontGlyph*>(m_ownedGlyphs.back().get());
        g->character = static_cast<uint16_t>(c);
        g->x = cell[0];
        g->y = cell[1];
        g->w = cell[2];
        g->h = cell[3];
        // The pen advances by the cell's width.
        g->shift = cell[2];
        glyphs.push_back(g);
    }
    SetLineHeightFromGlyphs();
    m_ownEntry = TPageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, static_cast<int16_t>(textureId)};
    entry = &m_ownEntry;
    pageWidth = 256;
    pageHeight = 128;
    // Font_Append and Font_Replace both refuse a font that is not valid.
    valid = false;  // the legacy font never enters the table
}

// Copies each record into a block of its own and sorts the glyphs, but not their pairs:
// FindKerning needs those in ascending order from the caller.
void CFontZN::InitFromDescription(const char* faceName, float sz, bool b, bool it, uint32_t firstWord,
                                  int32_t lastChar, float sx, float sy, int32_t textureId, int32_t pageW,
                                  int32_t pageH, std::vector<std::vector<uint8_t>>&& records) {
    Clear();
    if (faceName) {
        name = faceName;
        hasName = true;
    }
    size = sz;
    bold = b;
    italic = it;
    first = static_cast<int32_t>(firstWord & 0xFFFFu);
    if ((firstWord >> 16) & 0xFFu) charset = (firstWord >> 16) & 0xFFu;
    if ((firstWord >> 24) & 0xFFu) antialias = ((firstWord >> 24) & 0xFFu) - 1;
    last = lastChar;
    scaleX = sx;
    scaleY = sy;
    for (std::vector<uint8_t>& r : records) {
        // A record shorter than the fixed 16 bytes cannot hold a glyph and is skipped.
        if (r.size() < 16) continue;
        m_ownedGlyphs.emplace_back(new uint8_t[r.size()]);
        // Glyph pointers stay good as m_ownedGlyphs grows, because growth moves the unique_ptrs
        // and not the blocks they own.
        std::memcpy(m_ownedGlyphs.back().get(), r.data(), r.size());
        glyphs.push_back(reinterpret_cast<FontGlyph*>(m_ownedGlyphs.back().get()));
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), GlyphLess);
    SetLineHeightFromGlyphs();
    m_ownEntry = TPageEntry{0,
                            0,
                            static_cast<int16_t>(pageW),
                            static_cast<int16_t>(pageH),
                            0,
                            0,
                            static_cast<int16_t>(pageW),
                            static_cast<int16_t>(pageH),
                            static_cast<int16_t>(pageW),
                            static_cast<int16_t>(pageH),
                            static_cast<int16_t>(textureId)};
    entry = &m_ownEntry;
    pageWidth = pageW;
    pageHeight = pageH;
    valid = textureId >= 0;
}

void CFontZN::InitSprite(const char* spriteName, int32_t spriteIndex, std::vector<std::vector<uint8_t>>&& records) {
    Clear();
    if (spriteName) {
        name = spriteName;
        hasName = true;
    }
    sprite = spriteIndex;
    for (std::vector<uint8_t>& r : records) {
        m_ownedGlyphs.emplace_back(new uint8_t[16]);
        std::memcpy(m_ownedGlyphs.back().get(), r.data(), 16);
        // Just the 16-byte head was copied, so the count must be 0; otherwise FindKerning would
        // read pairs past the end of the block.
        reinterpret_cast<FontGlyph*>(m_ownedGlyphs.back().get())->kerningCount = 0;
        glyphs.push_back(reinterpret_cast<FontGlyph*>(m_ownedGlyphs.back().get()));
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), GlyphLess);
    SetLineHeightFromGlyphs();
    if (!glyphs.empty()) {
        first = glyphs.front()->character;
        last = first + static_cast<int32_t>(glyphs.size());
    }
    // Without glyphs the font is invalid, and Font_Append then destroys it and answers -1.
    valid = !glyphs.empty();
}

void CFontZN::InitFreeType(const char* faceName, float sz, bool b, bool it, int32_t firstChar, int32_t lastChar) {
    Clear();
    if (faceName) {
        name = faceName;
        hasName = true;
    }
    size = sz;
    bold = b;
    italic = it;
    // The range is cut to 0-255: asking for -5 to 300 loads 0 to 255.
    first = std::max(firstChar, 0);
    last = std::min(lastChar, 255);
    charset = 0;
    // The switch is read as the font is built, so changing it later affects fonts made afterwards.
    antialias = s_addAntiAlias ? 3 : 0;
    valid = Font_LoadFreeTypeInto(this);
}

FontGlyph* CFontZN::FindGlyph(int32_t ch) const {
    return Search(glyphs, ch);
}

// The drawing lookup: falls back to the missing-glyph character and, for a FreeType font, gives
// the glyph a cache cell. Null when the fallback is absent too. Glyphs with no area, such as a
// space, are returned without taking a cell.
FontGlyph* CFontZN::GetGlyph(int32_t ch) {
    FontGlyph* g = Search(glyphs, ch);
    if (!g && ch != kFontMissingGlyph) g = Search(glyphs, kFontMissingGlyph);
    if (!g || !m_freeType || g->w == 0 || g->h == 0) return g;
    // cellTable runs parallel to glyphs, so the glyph's position in the sorted list is also its
    // cell's index.
    const auto index = static_cast<size_t>(std::lower_bound(glyphs.begin(), glyphs.end(), g, GlyphLess) - glyphs.begin());
    const int32_t frame = static_cast<int32_t>(VertexBuilder_FrameNumber());
    // Both coordinates at 0xFFFF mean the glyph has no cell yet. Insert gets the batcher's frame
    // number so that the cache can tell cells used in this frame from older ones.
    if (g->x == kGlyphNotResident && g->y == kGlyphNotResident) {
        GlyphCell* cell = cache.Insert(g, frame, antialias != 0);
        if (index < cellTable.size()) cellTable[index] = cell;
    }
    // A resident glyph's entry is the cell it was last given (eviction and rebuilds unmark it).
    if (g->x != kGlyphNotResident && index < cellTable.size() && cellTable[index])
        cache.Touch(cellTable[index], frame);
    return g;
}

// Looks for the pair whose first character is previous in the current glyph's list; null means no
// kerning applies.
const FontKerning* CFontZN::FindKerning(int32_t previous, const FontGlyph* glyph) {
    if (!glyph || glyph->kerningCount == 0) return nullptr;
    const FontKerning* pairs = glyph->Pairs();
    int32_t lo = 0, hi = glyph->kerningCount - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t c = pairs[mid].other;
        // Pairs store the character as signed 16-bit and are sorted that way, so previous is
        // narrowed to match: 40000 compares as -25536.
        if (c == static_cast<int16_t>(previous)) return &pairs[mid];
        if (c < static_cast<int16_t>(previous))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// Uses the same fallback as GetGlyph but leaves the glyph cache alone, so measuring text does not
// make glyphs resident. Answers 0 when the fallback is missing as well.
int32_t CFontZN::GlyphShift(int32_t ch) const {
    const FontGlyph* g = Search(glyphs, ch);
    if (!g && ch != kFontMissingGlyph) g = Search(glyphs, kFontMissingGlyph);
    return g ? g->shift : 0;
}

int32_t CFontZN::TextWidth(const int32_t* text, int32_t spacing) const {
    if (!text) return 0;
    int32_t w = 0;
    for (const int32_t* p = text; *p; ++p) {
        // The running width is cut to a whole number after every character. With scale 1.5 and two
        // shifts of 5 it goes 7, then 14, where TextWidthN gives 15.
        w = static_cast<int32_t>(static_cast<float>(GlyphShift(*p)) * scaleX + static_cast<float>(w));
        // Spacing goes between characters, not after the last, and is not scaled. Reading p[1] is
        // fine because the text ends in 0.
        if (p[1]) w = w + spacing;
    }
    return w;
}

float CFontZN::TextWidthN(const int32_t* text, int32_t count, int32_t spacing) const {
    if (!text || count <= 0) return 0.0f;
    float w = 0.0f;
    // Stops at count or at the terminator, whichever comes first.
    for (int32_t i = 0; i < count && text[i]; ++i) {
        w += static_cast<float>(GlyphShift(text[i])) * scaleX;
        // The count is tested before text[i + 1] is read, so a run of exactly count characters
        // needs no terminator.
        if (i + 1 < count && text[i + 1]) w += static_cast<float>(spacing);
    }
    return w;
}

int32_t CFontZN::TextHeight(const int32_t*) const {
    // The text plays no part: the result is one line's height, truncated, so 15 at scale 1.5 gives
    // 22.
    return static_cast<int32_t>(static_cast<float>(lineHeight) * scaleY);
}

// ---- UTF-8 ----

std::vector<int32_t> Font_DecodeUTF8(const char* text) {
    std::vector<int32_t> out;
    out.reserve((text ? std::strlen(text) : 0) + 1);  // never more characters than bytes
    if (text) {
        const auto* p = reinterpret_cast<const uint8_t*>(text);
        while (*p) {
            const uint8_t b = *p;
            // The lead byte tells how many bytes follow. A stray continuation byte (0x80-0xBF)
            // counts as a character on its own and keeps its byte value.
            int32_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            int32_t c = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
            ++p;
            for (int32_t k = 0; k < extra; ++k) {
                if ((*p & 0xC0) != 0x80) break;  // a cut sequence: stop at the next lead byte or the end
                // Each following byte adds six bits: 0xC3 0xA9 starts as 3 and becomes (3 << 6) |
                // 0x29 = 233.
                c = (c << 6) | (*p & 0x3F);
                ++p;
            }
            out.push_back(c);
        }
    }
    // The terminator is added for null text too, so the result has at least one element.
    out.push_back(0);
    return out;
}

int32_t UTF32_Length(const int32_t* text) {
    int32_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

// ---- The table ----

void Font_Init() {
    FontFreeType_Init();
    FontTable& t = Table();
    for (auto& f : t.fonts)
        if (f) f->FreeTexture();
    t.fonts.clear();
    t.names.clear();
    t.capacity = 0;
    s_sdfShader = -1;
    s_sdfActive = false;
}

// All or nothing: if the list or any font cannot be read, the table ends up empty and the answer
// is false. The view's context is put back either way.
bool Font_Load(GameDataView& file, const GameDataChunk& chunk, int32_t formatVersion) {
    const char* saved = file.Context();
    file.SetContext("FONT");
    GameDataCursor c(file, chunk);
    GameDataList list;
    bool ok = c.List(&list);
    FontTable& t = Table();
    if (ok) {
        t.fonts.clear();
        t.names.clear();
        // Slots are made up front, so each font lands at its position in the list even when
        // entries before it are empty.
        t.fonts.resize(list.count);
        t.names.resize(list.count);
        t.capacity = static_cast<int32_t>(list.count);
    }
    for (uint32_t i = 0; ok && i < list.count; ++i) {
        uint32_t at = 0;
        if (!file.ListEntry(list, i, &at)) {
            ok = false;
            break;
        }
        // A zero entry leaves a null slot, for which Font_Exists answers false.
        if (at == 0) continue;
        auto font = std::make_unique<CFontZN>();
        uint32_t nameRef = 0;
        const char* name = nullptr;
        if (!file.U32At(at, &nameRef) || (nameRef != 0 && !file.StringAt(nameRef, &name)) ||
            !font->LoadFromChunk(file, at, formatVersion)) {
            ok = false;
            break;
        }
        t.names[i] = name ? name : "";
        t.fonts[i] = std::move(font);
    }
    file.SetContext(saved);
    if (!ok) {
        t.fonts.clear();
        t.names.clear();
        t.capacity = 0;
    }
    return ok;
}

void Font_FindSDFShader() {
    s_sdfShader = Shader_FindByName("__vx_sdf_shader");
}

int32_t Font_Append(std::unique_ptr<CFontZN> font) {
    if (!font || !font->valid) return -1;
    FontTable& t = Table();
    // With 3 fonts loaded, size and capacity are both 3, so the first append raises capacity to 8
    // and returns index 3, named "__newfont3".
    if (static_cast<int32_t>(t.fonts.size()) == t.capacity) t.capacity += 5;
    const int32_t index = static_cast<int32_t>(t.fonts.size());
    t.fonts.push_back(std::move(font));
    t.names.push_back("__newfont" + std::to_string(index));
    return index;
}

int32_t Font_AddFromFile(const char* name, float size, bool bold, bool italic, int32_t first, int32_t last) {
    auto font = std::make_unique<CFontZN>();
    font->InitFreeType(name, size, bold, italic, first, last);
    // When FreeType could not load the font it is marked invalid, and Font_Append turns that into
    // -1.
    return Font_Append(std::move(font));
}

// Swaps the font in a slot and keeps the slot's name. A refused font is destroyed and the old one
// stays. A deleted slot can be filled again this way, though its name stays empty.
bool Font_Replace(int32_t index, std::unique_ptr<CFontZN> font) {
    FontTable& t = Table();
    if (index < 0 || index >= static_cast<int32_t>(t.fonts.size())) return false;
    if (!font || !font->valid) return false;
    t.fonts[static_cast<size_t>(index)] = std::move(font);
    return true;
}

bool Font_Delete(int32_t index) {
    FontTable& t = Table();
    if (!Font_Exists(index)) return false;
    // The slot is emptied, not erased, so later fonts keep their indices. Pointers from Font_Get
    // to this font dangle from here on.
    t.fonts[static_cast<size_t>(index)].reset();
    t.names[static_cast<size_t>(index)].clear();
    return true;
}

bool Font_Exists(int32_t index) {
    FontTable& t = Table();
    return index >= 0 && index < static_cast<int32_t>(t.fonts.size()) && t.fonts[static_cast<size_t>(index)];
}

// Null for an index out of range and for an empty slot. The font stays at its address while the
// table grows, until it is replaced, deleted or the table is cleared.
CFontZN* Font_Get(int32_t index) {
    FontTable& t = Table();
    if (index < 0 || index >= static_cast<int32_t>(t.fonts.size())) return nullptr;
    return t.fonts[static_cast<size_t>(index)].get();
}

const char* Font_GetName(int32_t index) {
    if (!Font_Exists(index)) return "<undefined>";
    // Points into the table's string, so use or copy it before fonts are added or deleted.
    return Table().names[static_cast<size_t>(index)].c_str();
}

// An exact, case-sensitive match; when names repeat, the lowest index wins. Empty slots are passed
// over, so a deleted font is not found.
int32_t Font_FindByName(const char* name) {
    if (!name) return -1;
    FontTable& t = Table();
    for (size_t i = 0; i < t.fonts.size(); ++i)
        if (t.fonts[i] && t.names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Font_Count() {
    // Counts slots, deleted and empty ones included, so it is the upper bound for indices and not
    // the number of live fonts.
    return static_cast<int32_t>(Table().fonts.size());
}
int32_t Font_Capacity() {
    return Table().capacity;
}

void Font_Free() {
    FontTable& t = Table();
    for (auto& f : t.fonts)
        if (f) f->FreeTexture();
    t.fonts.clear();
    t.names.clear();
    t.capacity = 0;
}

void Font_SetAddAntiAlias(bool on) {
    s_addAntiAlias = on;
}
bool Font_GetAddAntiAlias() {
    return s_addAntiAlias;
}
// The setting lives with the font_texture_page_size variable.
void Font_SetTexturePageSize(int32_t size) {
    g_FontTexturePageSize = size;
}
int32_t Font_GetTexturePageSize() {
    return g_FontTexturePageSize;
}

// ---- SDF drawing ----

namespace {
// The spread last recorded as set in FreeType. Clear copies it into new fonts, and Font_BeginSDF
// compares it with a font's own.
int32_t s_currentSpread = 8;
int32_t s_spreadSets = 0;
}  // namespace

int32_t Font_CurrentSDFSpread() {
    return s_currentSpread;
}
int32_t Font_SDFSpreadSets() {
    return s_spreadSets;
}
// Records the value without calling FreeType, for code that has set the spread itself.
void FontFreeType_SetCurrentSpread(int32_t spread) {
    s_currentSpread = spread;
}

// Call before looking up the glyphs of an SDF font, and pair it with Font_EndSDF. The spread is
// set first because GetGlyph may fill cache cells with it.
void Font_BeginSDF(CFontZN* font) {
    if (!font) return;
    if (font->IsFreeType() && font->sdfSpread != s_currentSpread) {
        // Counts attempts, failed ones included. After a failure s_currentSpread is unchanged, so
        // the next call for this font tries again.
        ++s_spreadSets;
        if (FontFreeType_SetSpread(font->sdfSpread))
            s_currentSpread = font->sdfSpread;
        else
            g_DebugConsole->Output("Could not set spread value of %d for SDF rendering of font %s\n", font->sdfSpread,
                                   font->hasName ? font->name.c_str() : "unknown");
    }
    // A script's own shader stays; otherwise the game's SDF shader draws the glyphs.
    if (!Shader_UserShaderApplied() && s_sdfShader >= 0 && !s_sdfActive) {
        Shader_SetPending(Shader_Get(s_sdfShader));
        Shader_Commit();
        // The filters are saved once per active stretch. Without the s_sdfActive test, a second
        // Begin would save the values set below and End would restore those.
        s_savedMag = g_RenderStateManager.GetSamplerState(0, SS_MAGFILTER);
        s_savedMin = g_RenderStateManager.GetSamplerState(0, SS_MINFILTER);
        g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 1);
        g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, 1);
        s_sdfActive = true;
    }
}

void Font_EndSDF() {
    // Does nothing unless Begin switched the shader, so it can follow any Begin and leaves a
    // script's own shader in place.
    if (!s_sdfActive) return;
    // Clears the pending shader rather than restoring one: Begin acts just when no user shader is
    // applied, so there is none to bring back.
    Shader_SetPending(nullptr);
    Shader_Commit();
    g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, s_savedMag);
    g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, s_savedMin);
    s_sdfActive = false;
}

