// Run-time fonts from font files through FreeType: the library handle and its SDF spread, font
// file lookup, the glyph table with kerning, and the per-font glyph cache texture.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "data/file_locations.h"
#include "render/batcher.h"
#include "render/font.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "runtime/console.h"

namespace {

// Opens font files through one shared FreeType library and keeps rendered glyphs in a per-font
// texture divided into equal cells. Font_LoadFreeTypeInto reads the file, builds the glyph table
// with metrics and kerning, and creates an empty texture; pixels arrive later, through
// GlyphCache::Insert. The cells form a linked list with the most recently used at the head: Touch
// moves a cell there, and Insert reuses the one at the tail. A glyph that loses its cell is marked
// with kGlyphNotResident and must be inserted again before it can be drawn. The file bytes must
// stay in place for as long as the face exists.
FT_Library s_library = nullptr;
std::string s_systemFontsFolder = "/usr/share/fonts";
// Raised only when the cache texture fails, so a caller can tell that refusal from a bad or
// missing font file.
bool s_cacheTextureMissing = false;

// 26.6 fixed point to whole pixels, rounded up; a face's metrics can be anything, so the
// count saturates at the int32 range.
int32_t Ceil64(FT_Pos v) {
    const int64_t limit = int64_t{INT32_MAX} * 64;
    if (v > limit) return INT32_MAX;
    if (v < -limit) return -INT32_MAX;
    // Adding 63 before the shift rounds up: 64 gives 1, 65 gives 2, and -65 gives -1. The sum is
    // done in 64 bits, so it cannot overflow after the limits above.
    return static_cast<int32_t>((static_cast<int64_t>(v) + 63) >> 6);
}

// The first regular file named `name` under the folder and its subfolders, in sorted order.
std::string FindUnder(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    // The error code form does not throw on an unreadable folder; the listing just ends and the
    // search goes on with what it has.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    // Directory order is unspecified, so sorting makes the choice repeatable when several folders
    // hold the same name.
    std::sort(entries.begin(), entries.end());
    // Files directly in this folder win over those in subfolders, hence two passes over the
    // entries.
    for (const auto& p : entries)
        if (p.filename() == name && std::filesystem::is_regular_file(p, ec)) return p.string();
    for (const auto& p : entries)
        if (std::filesystem::is_directory(p, ec)) {
            std::string found = FindUnder(p, name);
            if (!found.empty()) return found;
        }
    return {};
}

// False means the file could not be opened. An empty file returns true with no bytes, so the
// caller checks for that separately.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The save area, the program folder, then the system fonts (the name, then the name + ".ttf").
bool ReadFontFile(const char* name, std::vector<uint8_t>* out) {
    char path[LOADSAVE_MAX_PATH];
    // Once the file exists here and its path is built, this result is final: a failed read does
    // not fall through to the later places.
    if (LoadSave_SaveFileExists(name) && LoadSave_SavePath(path, sizeof path, name) == 0) return ReadWhole(path, out);
    if (LoadSave_BundleFileExists(name) && LoadSave_BundlePath(path, sizeof path, name) == 0)
        return ReadWhole(path, out);
    const std::string plain = name;
    if (plain.empty() || plain.size() + s_systemFontsFolder.size() + 2 > static_cast<size_t>(LOADSAVE_MAX_PATH))
        return false;
    std::string found = FindUnder(s_systemFontsFolder, plain);
    if (found.empty()) found = FindUnder(s_systemFontsFolder, plain + ".ttf");
    return !found.empty() && ReadWhole(found, out);
}

// Clips to the texture, so a rectangle may hang over an edge: x = -2 with w = 10 fills columns 0
// to 7. Only the CPU copy changes; the upload is a separate step.
void FillRect(Graphics::Texture* t, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t word) {
    if (!t || !t->cpu) return;
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, t->width), y1 = std::min(y + h, t->height);
    for (int32_t row = y0; row < y1; ++row) {
        auto* p = reinterpret_cast<uint32_t*>(t->cpu) + static_cast<size_t>(row) * t->width;
        for (int32_t col = x0; col < x1; ++col) p[col] = word;
    }
}

// Brings FreeType's pixel formats to 0..255. Packed formats hold the leftmost pixel in the highest
// bits: in mono, column 10 is bit 0x20 of byte 1. The factors 85 and 17 stretch the top values 3
// and 15 to exactly 255. Formats not handled count as empty.
uint8_t Coverage(const FT_Bitmap& bitmap, const uint8_t* row, uint32_t col) {
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_MONO: return (row[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
        case FT_PIXEL_MODE_GRAY2: {
            const uint32_t v = (row[col >> 2] >> (6 - 2 * (col & 3))) & 3;
            return static_cast<uint8_t>(v * 85);
        }
        case FT_PIXEL_MODE_GRAY4: {
            const uint32_t v = (row[col >> 1] >> (4 - 4 * (col & 1))) & 15;
            return static_cast<uint8_t>(v * 17);
        }
        case FT_PIXEL_MODE_GRAY:
        case FT_PIXEL_MODE_LCD:
        case FT_PIXEL_MODE_LCD_V: return row[col];
        default: return 0;
    }
}

}  // namespace

void FontFreeType_SetCurrentSpread(int32_t spread);

// Does nothing once the library is up. A failed start leaves the handle null, so the next font
// load tries again.
void FontFreeType_Init() {
    if (s_library) return;
    const FT_Error e = FT_Init_FreeType(&s_library);
    if (e) {
        s_library = nullptr;
        g_DebugConsole->Output("Error while initialising FreeType %d\n", e);
        return;
    }
    FT_Int spread = 0;
    const FT_Error pe = FT_Property_Get(s_library, "bsdf", "spread", &spread);
    // Failing to read the spread is only reported; the library stays usable.
    if (pe)
        g_DebugConsole->Output("Couldn't get SDF spread value from FreeType %d\n", pe);
    else
        FontFreeType_SetCurrentSpread(spread);
}

// Changes a setting of the whole library, so it affects later renders for every font. Glyphs
// already in a cache keep their pixels until they are rendered again.
bool FontFreeType_SetSpread(int32_t spread) {
    if (!s_library) return false;
    FT_Int value = spread;
    return FT_Property_Set(s_library, "bsdf", "spread", &value) == 0;
}

// Accepts null. Call it before the font's file bytes are freed, because a memory face reads from
// them until it is closed.
void FontFreeType_ReleaseFace(void* face) {
    if (face) FT_Done_Face(static_cast<FT_Face>(face));
}

void Font_SetSystemFontsFolder(const char* folder) {
    s_systemFontsFolder = folder ? folder : "/usr/share/fonts";
}

// True once after a font was refused because its cache texture could not be made.
bool Font_TakeCacheTextureMissing() {
    const bool was = s_cacheTextureMissing;
    s_cacheTextureMissing = false;
    return was;
}

// Works in stages and returns false at the first that fails, which can leave the font partly
// filled. Glyph pixels are not rendered here, only measured.
bool Font_LoadFreeTypeInto(CFontZN* font) {
    const char* name = font->name.c_str();
    FontFreeType_Init();
    if (!ReadFontFile(name, &font->fileData) || font->fileData.empty()) {
        g_DebugConsole->Output("FreeType :: unable to find font file %s\n", name);
        font->fileData.clear();
        return false;
    }
    if (!s_library) return false;
    FT_Face face = nullptr;
    // FreeType does not copy the buffer, so fileData must not be resized or cleared while this
    // face is open. When opening fails there is no face, and the bytes can be dropped at once.
    FT_Error e = FT_New_Memory_Face(s_library, font->fileData.data(), static_cast<FT_Long>(font->fileData.size()), 0,
                                    &face);
    if (e) {
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, name);
        font->fileData.clear();
        return false;
    }
    font->cache.face = face;  // released by Clear from here on
    // The size is in points as 26.6 fixed point at 96 dpi, so 12 points become 12 * 96 / 72 = 16
    // pixels per em. A width of 0 means the same as the height.
    e = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(font->size * 64.0f), 96, 96);
    if (e) {
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
        return false;
    }
    e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (e) {
        g_DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
        return false;
    }
    const FT_Pos ascender = face->size->metrics.ascender;
    // Stays in 26.6 units despite being a float; Insert subtracts the bearing in those units
    // before rounding to pixels.
    font->cache.ascender = static_cast<float>(ascender);

    std::vector<FT_ULong> chars;
    int32_t mapCount = 0;
    FT_UInt gi = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi)) {
        ++mapCount;
        // A glyph's character is 16 bits wide, so higher code points get no entry, though mapCount
        // still counts them when the texture is sized.
        if (c < 0x10000) chars.push_back(c);
    }

    auto makeGlyph = [&](size_t pairs) {
        // A glyph is one zeroed block: 16 bytes of fields, then 4 bytes per kerning pair, so three
        // pairs take 28 bytes. The font owns the blocks, and since each is allocated separately,
        // the raw pointers in glyphs stay valid as the list grows.
        font->m_ownedGlyphs.emplace_back(new uint8_t[16 + 4 * pairs]());
        return reinterpret_cast<FontGlyph*>(font->m_ownedGlyphs.back().get());
    };
    // Slot 0: the space, made by hand.
    FontGlyph* space = makeGlyph(0);
    space->character = 32;
    if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) space->shift = static_cast<int16_t>(Ceil64(face->glyph->advance.x));
    font->glyphs.push_back(space);

    const bool kerning = FT_HAS_KERNING(face);
    std::vector<FontKerning> pairs;
    pairs.reserve(128);
    for (FT_ULong c : chars) {
        pairs.clear();
        if (kerning && static_cast<int32_t>(c) >= font->first && static_cast<int32_t>(c) <= font->last) {
            const FT_UInt right = FT_Get_Char_Index(face, c);
            // Tries every character as the left neighbour of c, so the work grows with the square
            // of the character count. Pairs are stored on the right glyph under the left
            // character, the way the drawing code looks them up.
            for (FT_ULong p : chars) {
                if (static_cast<int32_t>(p) < font->first || static_cast<int32_t>(p) > font->last) continue;
                FT_Vector k{};
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, p), right, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
                    pairs.push_back(FontKerning{static_cast<int16_t>(p), static_cast<int16_t>(Ceil64(k.x))});
            }
        }
        FontGlyph* g = makeGlyph(pairs.size());
        g->character = static_cast<uint16_t>(c);
        g->x = g->y = kGlyphNotResident;
        // If loading fails, the zeroed metrics remain: the character stays in the table but has no
        // size and no advance.
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            g->w = static_cast<uint16_t>(std::max(Ceil64(m.width), 0));
            // Height is measured from the ascender line to the glyph's bottom, not over the ink
            // alone. With the ascender at 960, a height of 640 and a bearing of 448, it is 1152 /
            // 64 = 18 pixels.
            g->h = static_cast<uint16_t>(std::max(Ceil64(ascender + m.height - m.horiBearingY), 0));
            g->shift = static_cast<int16_t>(Ceil64(m.horiAdvance));
            g->offset = static_cast<int16_t>(Ceil64(m.horiBearingX));
        }
        g->kerningCount = static_cast<uint16_t>(pairs.size());
        if (!pairs.empty()) {
            std::sort(pairs.begin(), pairs.end(), [](const FontKerning& a, const FontKerning& b) { return a.other < b.other; });
            std::memcpy(g->Pairs(), pairs.data(), pairs.size() * sizeof(FontKerning));
        }
        font->glyphs.push_back(g);
    }
    // Stable, so if the face maps character 32 itself, the handmade space stays ahead of that
    // second entry.
    std::stable_sort(font->glyphs.begin(), font->glyphs.end(),
                     [](const FontGlyph* a, const FontGlyph* b) { return a->character < b->character; });
    font->lineHeight = Ceil64(face->size->metrics.height);

    // The cache texture's side: halved while it would hold more than four cells per character.
    // A cell is at least a pixel each way; a face whose cell no texture can hold is refused.
    const int64_t C = std::max<int64_t>(int64_t{Ceil64(face->size->metrics.height)} + 4, 1);
    const int64_t E = std::max<int64_t>(int64_t{Ceil64(face->size->metrics.max_advance)} + 4, 1);
    const int64_t n = 1 + static_cast<int64_t>(mapCount);
    const int32_t largest = Graphics::MaxTextureSize();
    // Must come before the clamp below, which needs its lower bound not to exceed its upper one.
    if (C > largest || E > largest) {
        g_DebugConsole->Output("FreeType :: glyph cell of %lld x %lld pixels is larger than a texture (%d) in %s\n",
                               static_cast<long long>(E), static_cast<long long>(C), largest, name);
        return false;
    }
    const int32_t smallest = static_cast<int32_t>(std::max(C, E));
    // For example, with 36 x 36 cells and n = 100, a 1024 texture holds about 809 cells, more than
    // 400, so it is halved; 512 holds about 202 and is kept.
    int32_t T = std::clamp(Font_GetTexturePageSize(), smallest, largest);
    while (T > smallest && static_cast<int64_t>(T) * T / (C * E) > 4 * n) T >>= 1;
    // Halving can step below the size of one cell: 100 with a smallest of 60 drops to 50 and is
    // raised back to 60.
    T = std::max(T, smallest);

    GlyphCache& cache = font->cache;
    cache.spread = font->sdfSpread;
    cache.marginX = cache.marginY = 2;
    cache.textureId = GR_Texture_Create(T, T, false, 0, 6);
    TexturePage* page = cache.textureId >= 0 ? GR_Texture_Get(cache.textureId) : nullptr;
    // The CPU copy is required, because glyphs are written there first and then uploaded.
    if (!page || !page->texture || !page->texture->cpu) {
        if (cache.textureId >= 0) GR_Texture_Free(cache.textureId);
        cache.textureId = -1;
        s_cacheTextureMissing = true;
        return false;
    }
    cache.texture = page->texture;
    cache.textureWidth = page->texture->width;
    cache.textureHeight = page->texture->height;
    // Negative sizes make the first rendered glyph count as too big, so the grid is laid out from
    // a real measurement.
    cache.cellWidth = cache.cellHeight = -1;
    // White with zero alpha: only alpha carries the glyph shape, so blending neighbouring texels
    // at an edge does not darken the colour.
    FillRect(cache.texture, 0, 0, cache.textureWidth, cache.textureHeight, 0x00FFFFFFu);
    font->cellTable.assign(font->glyphs.size(), nullptr);
    font->ownTexture = cache.textureId;
    font->edgeInset = 0.0f;
    // Set only after everything has succeeded; EnableSDF and SetSDFSpread do nothing without it.
    font->m_freeType = true;
    return true;
}

// Renders first, since the bitmap's size may force a new grid, and only then takes a cell. A glyph
// that fails to render still gets a cell, left blank. Returns null when there are no cells at all.
// The returned pointer lasts until the next Rebuild or Release.
GlyphCell* GlyphCache::Insert(FontGlyph* glyph, int32_t frame, bool antiAliased) {
    FT_Face f = static_cast<FT_Face>(face);
    bool rendered = false;
    int32_t top = 0;
    if (f && FT_Load_Char(f, glyph->character, FT_LOAD_DEFAULT) == 0) {
        FT_GlyphSlot slot = f->glyph;
        FT_Error e = FT_Render_Glyph(slot, outlineSdf ? FT_RENDER_MODE_SDF
                                                      : (antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO));
        // Without outlineSdf the field is made in two steps: an ordinary bitmap above, then its
        // conversion here.
        if (e == 0 && sdf && !outlineSdf) e = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF);
        rendered = e == 0;
        if (rendered) {
            const int32_t needW = static_cast<int32_t>(slot->bitmap.width);
            // Blank rows above the glyph, so that all glyphs in a line share one top edge. With
            // the ascender at 960 and a bearing of 640, that is 320 / 64 = 5 rows.
            top = std::max(0, static_cast<int32_t>((static_cast<FT_Pos>(ascender) - slot->metrics.horiBearingY + 63) >> 6));
            const int32_t needH = top + static_cast<int32_t>(slot->bitmap.rows);
            if (needW + 2 * marginX > textureWidth || needH + 2 * marginY > textureHeight) {
                // Larger than the whole cache texture: an empty cell rather than writes past it.
                g_DebugConsole->Output("FreeType :: glyph %d (%d x %d) does not fit the glyph cache\n",
                                       glyph->character, needW, needH);
                rendered = false;
            } else if (needW > cellWidth || needH > cellHeight) {
                // The cell size only grows here, and each growth empties the cache. The rendered
                // bitmap lives in the FreeType slot, so it survives the rebuild and is copied
                // below.
                cellWidth = std::max(cellWidth, needW);
                cellHeight = std::max(cellHeight, needH);
                Rebuild();
            }
        }
    }
    if (!head) return nullptr;
    GlyphCell* cell = tail;
    // Moves the least recently used cell to the front. With a single cell, head and tail are the
    // same and there is nothing to relink.
    if (cell != head) {
        tail = cell->prev;
        tail->next = nullptr;
        cell->prev = nullptr;
        cell->next = head;
        head->prev = cell;
        head = cell;
    }
    if (cell->glyph) {
        // Quads already queued this frame may still sample this cell, so they must be drawn before
        // its pixels are replaced.
        if (cell->frame == frame) {
            Graphics::FlushBatch();
            ++flushes;
        }
        cell->glyph->x = cell->glyph->y = kGlyphNotResident;
    }
    cell->glyph = glyph;
    glyph->x = static_cast<uint16_t>(cell->x);
    glyph->y = static_cast<uint16_t>(cell->y);
    // Clears the margins too, so nothing of a larger previous glyph shows around a smaller one.
    FillRect(texture, cell->x - marginX, cell->y - marginY, cellWidth + 2 * marginX, cellHeight + 2 * marginY,
             0x00FFFFFFu);
    if (rendered && f) {
        FT_GlyphSlot slot = f->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // The table's metrics give way to those of the rendered bitmap, whose size can differ, for
        // instance when a distance field adds a border.
        glyph->w = static_cast<uint16_t>(bm.width);
        glyph->shift = static_cast<int16_t>((slot->advance.x + 63) >> 6);
        glyph->offset = static_cast<int16_t>((slot->metrics.horiBearingX + 63) >> 6);
        glyph->h = static_cast<uint16_t>(top + static_cast<int32_t>(bm.rows));
        const int32_t rows = std::min(static_cast<int32_t>(bm.rows), cellHeight - top);
        const int32_t cols = std::min(static_cast<int32_t>(bm.width), cellWidth);
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t ty = cell->y + top + r;
            if (ty < 0 || ty >= textureHeight) continue;
            const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
            // A negative pitch means the rows are stored bottom first: with 10 rows, the top one
            // is the last in memory, at 9 times the pitch's absolute value.
            if (bm.pitch < 0) src = bm.buffer + static_cast<ptrdiff_t>(static_cast<int32_t>(bm.rows) - 1 - r) * -bm.pitch;
            auto* dst = reinterpret_cast<uint32_t*>(texture->cpu) + static_cast<size_t>(ty) * textureWidth;
            for (int32_t c = 0; c < cols; ++c) {
                const int32_t tx = cell->x + c;
                if (tx < 0 || tx >= textureWidth) continue;
                dst[tx] = 0x00FFFFFFu | (static_cast<uint32_t>(Coverage(bm, src, static_cast<uint32_t>(c))) << 24);
            }
        }
    }
    // Uploads the same rectangle that was cleared, margins included, so the texture matches the
    // CPU copy.
    Graphics::UpdateTextureRegion(texture, cell->x - marginX, cell->y - marginY, cellWidth + 2 * marginX,
                                  cellHeight + 2 * marginY);
    cell->frame = frame;
    return cell;
}

void GlyphCache::Touch(GlyphCell* cell, int32_t frame) {
    // Stamped even when the cell is already at the head, because Insert relies on it to decide
    // whether to flush.
    cell->frame = frame;
    if (cell == head) return;
    // A cell other than the head has a predecessor, so prev needs no null check, whereas the tail
    // has no next.
    cell->prev->next = cell->next;
    if (cell->next)
        cell->next->prev = cell->prev;
    else
        tail = cell->prev;
    cell->prev = nullptr;
    cell->next = head;
    head->prev = cell;
    head = cell;
}

// Flushes first, while queued quads still match the texture, then evicts every glyph and lays out
// a new grid. Earlier GlyphCell pointers are invalid afterwards.
void GlyphCache::Rebuild() {
    Graphics::FlushBatch();
    for (GlyphCell& c : storage)
        if (c.glyph) c.glyph->x = c.glyph->y = kGlyphNotResident;
    storage.clear();
    head = tail = nullptr;
    cellCount = 0;
    // Reached with no usable size when, say, a glyph of zero width is the first one rendered; the
    // list stays empty and Insert returns null.
    if (cellWidth <= 0 || cellHeight <= 0) return;
    const int32_t pitchX = cellWidth + 2 * marginX, pitchY = cellHeight + 2 * marginY;
    // With 20 x 30 cells and margins of 2 the pitch is 24 x 34, so a 256 x 256 texture gives 10
    // columns by 7 rows, 70 cells.
    cellCount = std::max((textureHeight / pitchY) * (textureWidth / pitchX), 1);
    storage.resize(static_cast<size_t>(cellCount));
    int32_t x = marginX, y = marginY;
    for (int32_t i = 0; i < cellCount; ++i) {
        GlyphCell& c = storage[static_cast<size_t>(i)];
        c.x = x;
        c.y = y;
        // The links point into storage, so it must not be resized after this loop.
        c.prev = i > 0 ? &storage[static_cast<size_t>(i - 1)] : nullptr;
        c.next = i + 1 < cellCount ? &storage[static_cast<size_t>(i + 1)] : nullptr;
        x += pitchX;
        // Wraps when the next cell's width would pass the right edge: in the 256 example, x = 242
        // is beyond 256 - 20 = 236.
        if (textureWidth - cellWidth < x) {
            x = marginX;
            y += pitchY;
        }
    }
    head = &storage.front();
    tail = &storage.back();
}

// Forgets the texture without freeing it and leaves the face open, so whoever frees the texture
// needs its id beforehand.
void GlyphCache::Release() {
    for (GlyphCell& c : storage)
        if (c.glyph) c.glyph->x = c.glyph->y = kGlyphNotResident;
    storage.clear();
    head = tail = nullptr;
    cellCount = 0;
    cellWidth = cellHeight = -1;
    textureId = -1;
    texture = nullptr;
}

void CFontZN::EnableSDF(bool on) {
    if (!m_freeType) return;
    sdfEnabled = on;
    // Coverage and distance-field pixels cannot be shared, so a real change of mode empties the
    // cache; repeating the current mode costs nothing.
    if (on != cache.sdf) {
        cache.sdf = on;
        cache.Rebuild();
    }
}

void CFontZN::SetSDFSpread(int32_t spread) {
    if (!m_freeType) return;
    sdfSpread = spread;
    if (spread != cache.spread) {
        cache.spread = spread;
        // Ordinary coverage glyphs do not depend on the spread, so they are kept. The value is not
        // passed to FreeType here; FontFreeType_SetSpread does that.
        if (cache.sdf) cache.Rebuild();
    }
}
