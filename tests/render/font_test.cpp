// Fonts and text: FONT records in both layouts (and corrupt ones), glyph lookup, kerning and
// measuring, line breaking and alignment, the glyph quads a line emits, the font table, FreeType
// fonts with their glyph cache, and the text and font built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "render/builtins_graphics.h"
#include "render/batcher.h"
#include "render/builtins_text.h"
#include "render/colour.h"
#include "render/debug_overlay.h"
#include "render/draw_state.h"
#include "render/font.h"
#include "render/graphics.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/vertex_format.h"
#include "render/text.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/object.h"
#include "runtime/function_table.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/targets.h"
#include "data/temp_folders.h"
#include "support/plain_shader.h"
#include "support/call_builtin.h"
#include "support/gpu_window.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "tools/gamedata/shader_chunk.h"

namespace {

struct GlyphDef {
    uint16_t ch, x, y, w, h;
    int16_t shift, offset;
    std::vector<std::pair<int16_t, int16_t>> kerning{};
};

struct FontDef {
    float size = 12.0f;
    uint32_t firstWord = 32;
    int32_t ascenderOffset = 0;
    float scaleX = 1, scaleY = 1;
    int32_t spread = 0;
    TPageEntry entry{};
    std::vector<GlyphDef> glyphs;
};

// A FONT chunk image: count, offsets, then each record with its name, entry and glyphs.
struct ChunkImage {
    std::vector<uint8_t> bytes;
    GameDataChunk chunk;

    uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }
    void U32(uint32_t v) { Put(&v, 4); }
    void U16(uint16_t v) { Put(&v, 2); }
    void F32(float v) { Put(&v, 4); }
    void Put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Set32(uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

    explicit ChunkImage(const std::vector<FontDef>& fonts, int32_t version = 17) {
        U32(static_cast<uint32_t>(fonts.size()));
        const uint32_t table = Here();
        for (size_t i = 0; i < fonts.size(); ++i) U32(0);
        const uint32_t name = Here();
        Put("fnt\0", 4);
        for (size_t i = 0; i < fonts.size(); ++i) {
            const FontDef& f = fonts[i];
            const uint32_t entryAt = Here();
            Put(&f.entry, sizeof f.entry);
            std::vector<uint32_t> glyphAt;
            for (const GlyphDef& g : f.glyphs) {
                glyphAt.push_back(Here());
                const uint16_t w[5] = {g.ch, g.x, g.y, g.w, g.h};
                Put(w, 10);
                U16(static_cast<uint16_t>(g.shift));
                U16(static_cast<uint16_t>(g.offset));
                U16(static_cast<uint16_t>(g.kerning.size()));
                for (auto [o, a] : g.kerning) U16(static_cast<uint16_t>(o)), U16(static_cast<uint16_t>(a));
            }
            Set32(table + 4 * static_cast<uint32_t>(i), Here());
            U32(name);
            U32(name);
            if (version >= 17)
                F32(f.size);
            else
                U32(static_cast<uint32_t>(static_cast<int32_t>(f.size)));
            U32(0);
            U32(0);
            U32(f.firstWord);
            U32(255);
            U32(entryAt);
            F32(f.scaleX);
            F32(f.scaleY);
            if (version >= 17) {
                U32(static_cast<uint32_t>(f.ascenderOffset));
                U32(0);
                U32(static_cast<uint32_t>(f.spread));
            }
            U32(static_cast<uint32_t>(glyphAt.size()));
            for (uint32_t at : glyphAt) U32(at);
        }
        chunk.payloadOffset = 0;
        chunk.size = Here();
    }
};

// Three glyphs "a" (6x8), "b" (4x8), "c" (5x8) on a 64 x 16 page at entry (8, 4); "b" kerns -2
// after "a".
FontDef ThreeGlyphs(int32_t page) {
    FontDef f;
    f.entry = TPageEntry{8, 4, 32, 12, 0, 0, 32, 12, 32, 12, static_cast<int16_t>(page)};
    f.glyphs = {{'a', 1, 1, 6, 8, 7, 1}, {'b', 9, 1, 4, 8, 5, 0, {{'a', -2}}}, {'c', 15, 1, 5, 8, 6, 0}};
    return f;
}

struct Vert {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

std::vector<Vert> PendingSince(int32_t start) {
    const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
    std::vector<Vert> out;
    for (int32_t i = start; i < b.count; ++i) {
        Vert v;
        std::memcpy(&v, b.staging + static_cast<size_t>(i) * 24, 24);
        out.push_back(v);
    }
    return out;
}

// An empty batch with no state change pending, so a line's glyphs share one batch.
void Fresh() {
    Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 4096);  // room for whole lines
    Graphics::FlushBatch();
    g_RenderStateManager.FlushDirty();
}

double Real(RValue v) {
    return RValue_ToReal(&v);
}

std::vector<int32_t> U32(const char* text) {
    return Font_DecodeUTF8(text);
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        Font_Init();
        Graphics::FlushBatch();
        Graphics::UpdateMaxTextureSize();  // no device here: not the size an earlier test's window left
        std::vector<uint8_t> pixels(64 * 16 * 4, 0xFF);
        page = GR_Texture_AddFromData(64, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
        ASSERT_GE(page, 0);
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        GR_Text_Reset();
        Draw_Switches().cornerId = false;
    }
    void TearDown() override {
        g_DebugConsole = saved;
        Graphics::FlushBatch();
        Font_Free();
        GR_Text_Free();
        GR_Texture_FreeAll();
    }
    // Loads the fonts into the table; the image must outlive them.
    bool Load(ChunkImage& image, int32_t version = 17) {
        GameDataView view(image.bytes.data(), image.bytes.size());
        const bool ok = Font_Load(view, image.chunk, version);
        error = view.Error();
        return ok;
    }
    int32_t page = -1;
    std::string error;
    testsupport::CaptureConsole console;
    tagIConsole* saved = nullptr;
};

TEST_F(FontTest, ChunkRecordsInBothLayouts) {
    FontDef f = ThreeGlyphs(page);
    f.size = -12.0f;
    f.firstWord = 65u | (0u << 8) | (1u << 16) | (4u << 24);
    f.glyphs[1].h = 11;
    ChunkImage current({f});
    ASSERT_TRUE(Load(current));
    CFontZN* font = Font_Get(0);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->size, 12.0f);
    EXPECT_EQ(font->first, 65);
    EXPECT_EQ(font->charset, 1u);
    EXPECT_EQ(font->antialias, 3u);
    EXPECT_EQ(font->lineHeight, 11);
    EXPECT_EQ(Font_GetName(0), std::string("fnt"));
    EXPECT_EQ(font->name, "fnt");

    // Before version 17: integer size, count at 40, no ascender or spread.
    FontDef old = ThreeGlyphs(page);
    old.size = 9;
    ChunkImage legacy({old}, 16);
    ASSERT_TRUE(Load(legacy, 16));
    font = Font_Get(0);
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->size, 9.0f);
    EXPECT_EQ(font->glyphs.size(), 3u);
    EXPECT_FALSE(font->IsSDFEnabled());
    EXPECT_EQ(font->FindGlyph('c')->shift, 6);
}

TEST_F(FontTest, CorruptRecordsFailAndDisorderIsSorted) {
    {
        ChunkImage image({ThreeGlyphs(page)});
        image.Set32(image.Here() - 4, 0xFFFFFF00u);  // the last glyph offset past the chunk
        EXPECT_FALSE(Load(image));
        EXPECT_NE(error.find("FONT"), std::string::npos) << error;
        EXPECT_EQ(Font_Count(), 0);
    }
    {
        FontDef f = ThreeGlyphs(page);
        f.glyphs[0].kerning = {{'x', 1}, {'c', 2}, {'b', 3}};  // pairs out of order
        std::swap(f.glyphs[0], f.glyphs[2]);                   // glyphs out of order
        ChunkImage image({f});
        ASSERT_TRUE(Load(image));
        CFontZN* font = Font_Get(0);
        ASSERT_NE(font->FindGlyph('a'), nullptr);
        EXPECT_EQ(font->glyphs.front()->character, 'a');
        const FontKerning* k = CFontZN::FindKerning('c', font->FindGlyph('a'));
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->amount, 2);
    }
}

TEST_F(FontTest, LookupKerningAndMeasuring) {
    FontDef f = ThreeGlyphs(page);
    f.glyphs[0].shift = 5;
    f.glyphs[1].shift = 6;
    f.scaleX = 1.5f;
    ChunkImage image({f});
    ASSERT_TRUE(Load(image));
    CFontZN* font = Font_Get(0);
    const std::vector<int32_t> ab = U32("ab");
    EXPECT_EQ(font->TextWidth(ab.data(), 2), 18);  // trunc(trunc(7.5) + 2 + 9)
    EXPECT_FLOAT_EQ(font->TextWidthN(ab.data(), 1, 2), 7.5f);
    const std::vector<int32_t> empty = U32("");
    EXPECT_EQ(font->TextHeight(empty.data()), 8);
    EXPECT_EQ(font->GetGlyph('z'), nullptr);  // no fallback glyph in this font
    EXPECT_NE(CFontZN::FindKerning('a', font->FindGlyph('b')), nullptr);
    EXPECT_EQ(CFontZN::FindKerning('c', font->FindGlyph('b')), nullptr);
}

TEST_F(FontTest, MissingCharactersFallBackToTheBox) {
    FontDef f = ThreeGlyphs(page);
    f.glyphs.push_back({9647, 21, 1, 3, 8, 4, 0});
    ChunkImage image({f});
    ASSERT_TRUE(Load(image));
    EXPECT_EQ(Font_Get(0)->GetGlyph(0x4E2D)->character, 9647);
    const std::vector<int32_t> t = U32("a\xE4\xB8\xAD");
    EXPECT_EQ(Font_Get(0)->TextWidth(t.data(), 0), 7 + 4);
}

// Breaking with a font whose glyphs all advance 10 pixels.
TEST_F(FontTest, LineBreaking) {
    FontDef f;
    f.entry = TPageEntry{0, 0, 64, 16, 0, 0, 64, 16, 64, 16, static_cast<int16_t>(page)};
    for (char c : std::string(" #abcdef"))
        f.glyphs.push_back({static_cast<uint16_t>(c), 0, 0, 8, 8, 10, 0});
    ChunkImage image({f});
    ASSERT_TRUE(Load(image));
    GR_Text_SetFont(0);
    GR_Text_SelectFont();
    struct Case {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", -1, {"a", "b"}},
        {"a\n\nb", -1, {"a", "", "b"}},
        {"a\r\n\nb", -1, {"a", "", "b"}},
        {"a\n", -1, {"a"}},
        {"a#b", -1, {"a#b"}},
        {"ab cd", 25, {"ab", "cd"}},
        {"abcdef", 25, {"abcdef"}},
        {"ab  cd", 35, {"ab", "cd"}},
        {"", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextLineList lines;
        GR_Text_BreakLines(c.text, c.width, lines);
        std::vector<std::string> got;
        for (TextLine& l : lines.nodes) {
            std::string s;
            for (const int32_t* p = l.text; *p; ++p) s += static_cast<char>(*p);
            got.push_back(s);
        }
        EXPECT_EQ(got, c.lines);
    }
    // Narrower than the first character: the message, no lines.
    TextLineList lines;
    GR_Text_BreakLines("abc", 5, lines);
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_NE(console.Text().find("string \"abc\" with width 5 - unable to fit\ncallstack - "), std::string::npos);

    // Heights and widths of the measuring routines.
    EXPECT_EQ(GR_Text_Height("a\nb\nc", 0, -1), 8);
    EXPECT_EQ(GR_Text_Height("a\nb\nc", -1, -1), 8 + 16);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    EXPECT_EQ(GR_Text_Height("a\nb\nc", 1877801712, -1), INT32_MAX);  // saturates, as string_height_ext's
    EXPECT_EQ(GR_Text_Width("abc\nab", -1, -1), 30);
}

TEST_F(FontTest, PageGlyphQuads) {
    FontDef f = ThreeGlyphs(page);
    f.ascenderOffset = 2;
    f.scaleY = 1.0f;
    ChunkImage image({f});
    ASSERT_TRUE(Load(image));
    CFontZN* font = Font_Get(0);
    SetDrawDepth(7.0f);
    Fresh();
    const int32_t start = 0;
    const std::vector<int32_t> line = U32("ab");
    font->Draw(100, 50, line.data(), 0x0000FF, 1.2f);
    std::vector<Vert> v = PendingSince(start);
    ASSERT_EQ(v.size(), 12u);
    // "a": left = (1 - 0) + 100 - 1, top = 50 - 2 - 1; 8 x 10 with the border.
    EXPECT_FLOAT_EQ(v[0].x, 100.0f);
    EXPECT_FLOAT_EQ(v[0].y, 47.0f);
    EXPECT_FLOAT_EQ(v[2].x, 108.0f);
    EXPECT_FLOAT_EQ(v[2].y, 57.0f);
    EXPECT_FLOAT_EQ(v[0].u, (8 + 1 - 1) / 64.0f);
    EXPECT_FLOAT_EQ(v[0].v, (4 + 1 - 1) / 16.0f);
    EXPECT_FLOAT_EQ(v[2].u, (8 + 1 - 1 + 6 + 2) / 64.0f);
    EXPECT_FLOAT_EQ(v[0].z, 7.0f);
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    // "b" after "a": pen 100 + 7 - 2 (kerning), offset 0.
    EXPECT_FLOAT_EQ(v[6].x, 104.0f);
    SetDrawDepth(0.0f);

    // A missing character between two glyphs breaks the kerning pair; alpha below 0 gives 0.
    Fresh();
    const int32_t again = 0;
    const std::vector<int32_t> broken = U32("azb");
    font->Draw(0, 0, broken.data(), 0, -0.1f);
    v = PendingSince(again);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[6].x, 7.0f - 1.0f);
    EXPECT_EQ(v[0].colour >> 24, 0u);

    // Corner ids: top-right has red bit 0 set and blue bit 0 clear.
    Draw_Switches().cornerId = true;
    Fresh();
    const int32_t corner = 0;
    const std::vector<int32_t> one = U32("c");
    font->Draw(0, 0, one.data(), 0xFFFFFF, 1.0f);
    v = PendingSince(corner);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[1].colour & 0x10001u, 0x1u);
    EXPECT_EQ(v[0].colour & 0x10001u, 0x0u);
    EXPECT_EQ(v[2].colour & 0x10001u, 0x10000u);
}

TEST_F(FontTest, TransformedAndAlignedLines) {
    ChunkImage image({ThreeGlyphs(page)});
    ASSERT_TRUE(Load(image));
    GR_Text_SetFont(0);
    // "abc" is 7 + 5 + 6 = 18 wide; "ab c" centred... use "aab" = 19 (odd).
    GR_Text_SetHAlign(1);
    Fresh();
    int32_t start = 0;
    GR_Text_Draw(100, 0, "aab", -1, -1);
    std::vector<Vert> v = PendingSince(start);
    ASSERT_FALSE(v.empty());
    EXPECT_FLOAT_EQ(v[0].x, 100.0f - 9.0f);  // -floor(19 / 2), then left = offset 1 + x - 1
    Fresh();
    start = 0;
    GR_Text_DrawTransformed(100, 0, "aab", -1, -1, 1.0f, 1.0f, 0.0f);
    v = PendingSince(start);
    ASSERT_FALSE(v.empty());
    EXPECT_FLOAT_EQ(v[0].x, 100.0f - 9.5f);  // -W * xs / 2 exactly
    GR_Text_SetHAlign(5);
    EXPECT_EQ(GR_Text_GetHAlign(), 0);

    // Each alignment moves every line of draw_text and of its colour variant by its own width:
    // "aab" 19 (halved down), "abc" 18.
    const struct {
        int32_t align;
        float first, second;
    } shifts[] = {{0, 0.0f, 0.0f}, {1, -9.0f, -9.0f}, {2, -19.0f, -18.0f}};
    float left[2][2] = {};
    for (const auto& c : shifts) {
        SCOPED_TRACE(c.align);
        GR_Text_SetHAlign(c.align);
        for (int32_t colour = 0; colour < 2; ++colour) {
            Fresh();
            if (colour) GR_Text_DrawColour(100, 0, "aab\nabc", 10, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
            else GR_Text_Draw(100, 0, "aab\nabc", 10, -1);
            v = PendingSince(0);
            ASSERT_EQ(v.size(), 36u);
            if (c.align == 0) left[colour][0] = v[0].x, left[colour][1] = v[18].x;
            EXPECT_FLOAT_EQ(v[0].x - left[colour][0], c.first);
            EXPECT_FLOAT_EQ(v[18].x - left[colour][1], c.second);
        }
    }
    GR_Text_SetHAlign(0);

    // Plain and transformed draws are the overlay's "Text" section.
    DebugOverlay_BeginFrame();
    GR_Text_Draw(0, 0, "a", -1, -1);
    ASSERT_EQ(g_DebugOverlay.used, 2);
    EXPECT_STREQ(g_DebugOverlay.markers[1].name, "Text");
    EXPECT_EQ(g_DebugOverlay.markers[1].colour, 0xFFFF00u);
    EXPECT_EQ(g_DebugOverlay.depth, 1);

    // Separation 0: draw_text_ext spaces by the line height, the colour variant stacks.
    GR_Text_SetHAlign(0);
    Fresh();
    start = 0;
    GR_Text_Draw(0, 0, "a\na", 0, -1);
    v = PendingSince(start);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[6].y - v[0].y, 8.0f);
}

TEST_F(FontTest, TableGrowthNamesAndDeletion) {
    ChunkImage image({ThreeGlyphs(page), ThreeGlyphs(page), ThreeGlyphs(page)});
    ASSERT_TRUE(Load(image));
    EXPECT_EQ(Font_Capacity(), 3);
    auto add = [&] {
        FontDef f = ThreeGlyphs(page);
        std::vector<std::vector<uint8_t>> glyphs;
        for (const GlyphDef& g : f.glyphs) {
            FontGlyph r{g.ch, g.x, g.y, g.w, g.h, g.shift, g.offset, 0};
            const auto* b = reinterpret_cast<const uint8_t*>(&r);
            glyphs.emplace_back(b, b + 16);
        }
        auto font = std::make_unique<CFontZN>();
        font->InitFromDescription("x", 10, false, false, 32, 128, 1, 1, page, 64, 16, std::move(glyphs));
        return Font_Append(std::move(font));
    };
    std::vector<int32_t> capacities;
    for (int i = 0; i < 6; ++i) {
        const int32_t index = add();
        EXPECT_EQ(index, 3 + i);
        EXPECT_EQ(Font_GetName(index), "__newfont" + std::to_string(3 + i));
        capacities.push_back(Font_Capacity());
    }
    EXPECT_EQ(capacities.front(), 8);
    EXPECT_EQ(capacities.back(), 13);

    // A failed add leaves the table as it was; the next success takes that index.
    EXPECT_EQ(Font_AddFromFile("no-such-font-file", 12, false, false, 32, 128), -1);
    EXPECT_NE(console.Text().find("FreeType :: unable to find font file no-such-font-file\n"), std::string::npos);
    EXPECT_EQ(add(), 9);

    EXPECT_TRUE(Font_Delete(4));
    EXPECT_FALSE(Font_Exists(4));
    EXPECT_STREQ(Font_GetName(4), "<undefined>");
    EXPECT_FALSE(Font_Delete(4));
    EXPECT_EQ(add(), 10);

    // A deleted current font falls back to the default font, silently.
    GR_Text_SetFont(5);
    console.Take();
    Font_Delete(5);
    EXPECT_NE(GR_Text_SelectFont(), nullptr);
    EXPECT_EQ(GR_Text_SelectFont(), GR_Text_DefaultFont());
    EXPECT_EQ(console.Text(), "");
}

TEST_F(FontTest, BuiltInFonts) {
    for (bool newFormat : {false, true}) {
        std::unique_ptr<CFontZN> font(Text_MakeDefaultFont(newFormat));
        ASSERT_NE(font->FindGlyph('A'), nullptr);
        EXPECT_EQ(font->FindGlyph(31), nullptr);
        EXPECT_GT(font->lineHeight, 8);
        EXPECT_EQ(font->entry->width, 256);
        EXPECT_EQ(font->entry->height, 128);
        EXPECT_FLOAT_EQ(font->edgeInset, newFormat ? 0.0f : 0.5f);
        TexturePage* record = GR_Texture_Get(font->entry->texturePage);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->width, 256);
    }
    // The legacy font widens quads and UVs by half a pixel.
    std::unique_ptr<CFontZN> legacy(Text_MakeDefaultFont(false));
    const FontGlyph* g = legacy->FindGlyph('A');
    Fresh();
    const int32_t start = 0;
    const std::vector<int32_t> line = U32("A");
    legacy->Draw(10, 10, line.data(), 0, 1.0f);
    std::vector<Vert> v = PendingSince(start);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 10.0f - 1.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[2].x, 10.0f - 1.0f + g->w + 2 + 0.5f);
    EXPECT_FLOAT_EQ(v[0].u, (g->x - 1.5f) / 256.0f);
}

// A 12-point face at 96 dots per inch is 16 pixels to the em. DejaVu Sans has 2048 units to
// the em, a line of 2384 units and an "A" 1401 units wide that starts 16 units right of the pen:
// 18.6 pixels of line (19 whole ones), 10.9 of advance (11) and 0.125 of bearing (at most 1).
TEST_F(FontTest, FreeTypeMetricsAtNinetySixDotsPerInch) {
    const int32_t index = Font_AddFromFile("DejaVuSans", 12, false, false, 32, 128);
    ASSERT_GE(index, 0) << console.Text();
    CFontZN* font = Font_Get(index);
    EXPECT_EQ(font->lineHeight, 19);
    const FontGlyph* a = font->FindGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->shift, 11);
    EXPECT_GE(a->offset, 0);
    EXPECT_LE(a->offset, 1);
    // Drawn, the glyph's quad samples its cache cell with a texel of border on every side.
    Fresh();
    const std::vector<int32_t> line = U32("A");
    font->Draw(10, 10, line.data(), 0, 1.0f);
    const std::vector<Vert> v = PendingSince(0);
    ASSERT_EQ(v.size(), 6u);
    const float w = static_cast<float>(font->cache.textureWidth), h = static_cast<float>(font->cache.textureHeight);
    EXPECT_FLOAT_EQ(v[0].u * w, a->x - 1.0f);
    EXPECT_FLOAT_EQ(v[0].v * h, a->y - 1.0f);
    EXPECT_FLOAT_EQ(v[2].u * w, a->x + a->w + 1.0f);
    EXPECT_FLOAT_EQ(v[2].v * h, a->y + a->h + 1.0f);
}

TEST_F(FontTest, FreeTypeFontsAndTheGlyphCache) {
    const int32_t index = Font_AddFromFile("DejaVuSans", 12, false, false, -5, 1000);
    ASSERT_GE(index, 0) << console.Text();
    CFontZN* font = Font_Get(index);
    EXPECT_TRUE(font->IsFreeType());
    EXPECT_EQ(font->first, 0);
    EXPECT_EQ(font->last, 255);
    EXPECT_EQ(font->glyphs.front()->character, 32);
    for (const FontGlyph* g : font->glyphs)
        for (int32_t k = 0; k < g->kerningCount; ++k) EXPECT_LE(static_cast<uint16_t>(g->Pairs()[k].other), 255);
    // Nothing rendered yet; the first glyph builds the cells.
    EXPECT_EQ(font->cache.cellCount, 0);
    const FontGlyph* a = font->GetGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_GT(font->cache.cellCount, 0);
    EXPECT_NE(a->x, kGlyphNotResident);
    // The glyph's pixels are in the cache's CPU copy: some coverage inside its cell, white colour.
    const Graphics::Texture* t = font->cache.texture;
    ASSERT_NE(t, nullptr);
    uint32_t most = 0;
    for (int32_t y = a->y; y < a->y + a->h; ++y)
        for (int32_t x = a->x; x < a->x + a->w; ++x) {
            uint32_t px;
            std::memcpy(&px, t->cpu + (static_cast<size_t>(y) * t->width + x) * 4, 4);
            EXPECT_EQ(px & 0xFFFFFFu, 0xFFFFFFu);
            most = std::max(most, px >> 24);
        }
    EXPECT_GT(most, 200u);
    // Page size: halved while it would hold more than four cells per character of the face.
    const int32_t T = font->cache.textureWidth;
    EXPECT_LE(T, 1024);
    EXPECT_GE(T, 64);

    // A small cache: taking over cells used in this frame flushes the batch first.
    Font_SetTexturePageSize(64);
    const int32_t small = Font_AddFromFile("DejaVuSans", 12, false, false, 32, 128);
    Font_SetTexturePageSize(1024);
    ASSERT_GE(small, 0);
    CFontZN* tiny = Font_Get(small);
    for (int32_t c = 'a'; c <= 'z'; ++c) tiny->GetGlyph(c);
    EXPECT_GT(tiny->cache.cellCount, 0);
    EXPECT_LT(tiny->cache.cellCount, 26);
    EXPECT_GT(tiny->cache.flushes, 0);
    EXPECT_EQ(tiny->cache.textureWidth, 64);
    // Above the device's largest texture: clamped down to it (DejaVu's many characters keep it whole).
    Font_SetTexturePageSize(1 << 20);
    const int32_t large = Font_AddFromFile("DejaVuSans", 12, false, false, 32, 128);
    Font_SetTexturePageSize(1024);
    ASSERT_GE(large, 0);
    EXPECT_EQ(Font_Get(large)->cache.textureWidth, Graphics::MaxTextureSize());
    // Below one cell: clamped up to a cell.
    Font_SetTexturePageSize(1);
    const int32_t clamped = Font_AddFromFile("DejaVuSans", 12, false, false, 32, 128);
    Font_SetTexturePageSize(1024);
    ASSERT_GE(clamped, 0);
    EXPECT_GT(Font_Get(clamped)->cache.textureWidth, 8);
    EXPECT_NE(Font_Get(clamped)->GetGlyph('W'), nullptr);

    // A missing file and a non-font file.
    EXPECT_EQ(Font_AddFromFile("missing.ttf", 12, false, false, 32, 128), -1);
    EXPECT_NE(console.Text().find("FreeType :: unable to find font file missing.ttf\n"), std::string::npos);
}

TEST_F(FontTest, SdfSwitchesAndSpread) {
    const int32_t index = Font_AddFromFile("DejaVuSans", 16, false, false, 32, 128);
    ASSERT_GE(index, 0);
    CFontZN* font = Font_Get(index);
    font->GetGlyph('A');
    const int32_t cells = font->cache.cellCount;
    font->EnableSDF(true);
    EXPECT_EQ(font->cache.cellCount, cells);
    const uint16_t resident = font->GetGlyph('A')->x;  // rebuilt: A made resident again, in the newest cell
    EXPECT_EQ(resident, font->cache.head->x);
    font->GetGlyph('A');
    const uint16_t x = font->GetGlyph('A')->x;
    font->EnableSDF(true);  // no change, no rebuild
    EXPECT_EQ(font->GetGlyph('A')->x, x);

    // Two SDF fonts with different spreads set FreeType's spread twice, equal spreads once.
    const int32_t other = Font_AddFromFile("DejaVuSans", 16, false, false, 32, 128);
    Font_Get(other)->EnableSDF(true);
    font->SetSDFSpread(12);
    Font_Get(other)->SetSDFSpread(16);
    const int32_t before = Font_SDFSpreadSets();
    const std::vector<int32_t> line = U32("A");
    font->Draw(0, 0, line.data(), 0, 1.0f);
    Font_Get(other)->Draw(0, 0, line.data(), 0, 1.0f);
    EXPECT_EQ(Font_SDFSpreadSets() - before, 2);
    Font_Get(other)->SetSDFSpread(12);
    font->Draw(0, 0, line.data(), 0, 1.0f);
    Font_Get(other)->Draw(0, 0, line.data(), 0, 1.0f);
    EXPECT_EQ(Font_SDFSpreadSets() - before, 3);
}

class TextBuiltinsTest : public FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        static bool registered = false;
        if (!registered) {
            TextBuiltins_Register();
            FontQueryBuiltins_Register();
            SurfaceBuiltins_Register();  // texture_get_uvs
            FontAddBuiltins_Register();
            registered = true;
        }
    }
    testsupport::VariableTablesScope tables;
};

// The argument count each built-in is registered with is what a method made of it reports as
// its "length".
TEST_F(TextBuiltinsTest, MethodsOfTheBuiltinsReportTheirRegisteredArgumentCount) {
    const std::pair<const char*, double> cases[] = {
        {"draw_text", 3},
        {"draw_text_ext", 5},
        {"draw_text_colour", 8},
        {"draw_text_color", 8},
        {"draw_text_ext_colour", 10},
        {"draw_text_ext_color", 10},
        {"draw_text_transformed", 6},
        {"draw_text_ext_transformed", 8},
        {"draw_text_transformed_colour", 11},
        {"draw_text_transformed_color", 11},
        {"draw_text_ext_transformed_colour", 13},
        {"draw_text_ext_transformed_color", 13},
        {"string_width", 1},
        {"string_height", 1},
        {"string_width_ext", 3},
        {"string_height_ext", 3},
        {"draw_set_font", 1},
        {"draw_get_font", 0},
        {"draw_set_halign", 1},
        {"draw_get_halign", 0},
        {"draw_set_valign", 1},
        {"draw_get_valign", 0},
        {"font_get_uvs", 2},
        {"font_get_texture", 1},
        {"font_get_info", 1},
        {"font_cache_glyph", 2},
        {"font_enable_sdf", 2},
        {"font_get_sdf_enabled", 1},
        {"font_sdf_spread", 2},
        {"font_get_sdf_spread", 1},
        {"font_add_enable_aa", 1},
        {"font_add_get_enable_aa", 0},
        {"font_add", 6},
    };
    for (const auto& [name, count] : cases) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
}

// The _ext draws take the separation, then the width: "ab cd" in glyphs that advance 10 breaks
// at width 25 into two lines 14 apart (with the two swapped it would stand 25 apart).
TEST_F(TextBuiltinsTest, ExtDrawsTakeTheSeparationBeforeTheWidth) {
    FontDef f;
    f.entry = TPageEntry{0, 0, 64, 16, 0, 0, 64, 16, 64, 16, static_cast<int16_t>(page)};
    for (char c : std::string(" abcd")) f.glyphs.push_back({static_cast<uint16_t>(c), 0, 0, 8, 8, 10, 0});
    ChunkImage image({f});
    ASSERT_TRUE(Load(image));
    GR_Text_SetFont(0);
    const auto n = [](double v) { return RValue(v); };
    const RValue text = testsupport::Str("ab cd");
    const double W = 0xFFFFFF;
    const struct {
        const char* name;
        std::vector<RValue> args;
        float top = 30, step = 14;  // the first line's top (within a pixel), the line step
    } kCases[] = {
        {"draw_text_ext", {n(40), n(30), text, n(14), n(25)}},
        {"draw_text_ext_colour", {n(40), n(30), text, n(14), n(25), n(W), n(W), n(W), n(W), n(1)}},
        {"draw_text_ext_color", {n(40), n(30), text, n(14), n(25), n(W), n(W), n(W), n(W), n(1)}},
        // Twice as high: the border texel and the line step double, the width does not.
        {"draw_text_ext_transformed", {n(40), n(30), text, n(14), n(25), n(1), n(2), n(0)}, 28, 28},
        // Drawn as parts of the font's entry: the border texel above a glyph at the entry's top
        // edge is cut off, which moves the top back down by 1 x 2.
        {"draw_text_ext_transformed_colour",
         {n(40), n(30), text, n(14), n(25), n(1), n(2), n(0), n(W), n(W), n(W), n(W), n(1)},
         30,
         28},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Fresh();
        testsupport::CallBuiltin(c.name, c.args);
        const std::vector<Vert> v = PendingSince(0);
        ASSERT_EQ(v.size(), 24u);  // two glyphs on each line
        // The top left corner of each line's quads.
        float left[2] = {1e9f, 1e9f}, top[2] = {1e9f, 1e9f};
        for (size_t k = 0; k < v.size(); ++k) {
            left[k / 12] = std::min(left[k / 12], v[k].x);
            top[k / 12] = std::min(top[k / 12], v[k].y);
        }
        EXPECT_NEAR(left[0], 40.0f, 1.0f);
        EXPECT_NEAR(top[0], c.top, 1.0f);
        EXPECT_FLOAT_EQ(left[1], left[0]);
        EXPECT_FLOAT_EQ(top[1] - top[0], c.step);
    }
    // The measures take the separation before the width too: at 25 two lines of two 10-pixel
    // glyphs, 8 high, 14 apart; at 55 the whole text on one line.
    EXPECT_EQ(Real(testsupport::CallBuiltin("string_width_ext", {text, n(14), n(25)})), 20);
    EXPECT_EQ(Real(testsupport::CallBuiltin("string_height_ext", {text, n(14), n(25)})), 22);
    EXPECT_EQ(Real(testsupport::CallBuiltin("string_width_ext", {text, n(14), n(55)})), 50);
    EXPECT_EQ(Real(testsupport::CallBuiltin("string_height_ext", {text, n(14), n(55)})), 8);
    // The colour draws take their alpha from the last argument (the general entry draw rounds
    // 127.5 up).
    Fresh();
    testsupport::CallBuiltin("draw_text_colour", {n(40), n(30), text, n(W), n(W), n(W), n(W), n(0.5)});
    const std::vector<Vert> faded = PendingSince(0);
    ASSERT_FALSE(faded.empty());
    for (const Vert& v : faded) EXPECT_EQ(v.colour >> 24, 128u);
}

TEST_F(TextBuiltinsTest, FontQueriesAndErrors) {
    using testsupport::CallBuiltin;
    using testsupport::ErrorOf;
    FontDef f = ThreeGlyphs(page);
    f.glyphs[2].kerning = {{'a', 1}, {'b', 2}, {'c', 3}};
    ChunkImage image({f});
    ASSERT_TRUE(Load(image));

    RValue info = CallBuiltin("font_get_info", {RValue(0.0)});
    ASSERT_EQ(info.Kind(), KIND_OBJECT);
    RValue* glyphs = info.obj->FindMemberByName("glyphs");
    ASSERT_NE(glyphs, nullptr);
    RValue* c = glyphs->obj->FindMemberByName("c");
    ASSERT_NE(c, nullptr);
    RValue* kerning = c->obj->FindMemberByName("kerning");
    ASSERT_NE(kerning, nullptr);
    EXPECT_EQ(kerning->arr->Length(), 6);
    // Its place is on the page: the glyph's place in the font plus the font's entry at (8, 4).
    const struct {
        const char* key;
        double value;
    } kFields[] = {{"char", 'c'}, {"x", 23}, {"y", 5}, {"w", 5}, {"h", 8}, {"shift", 6}, {"offset", 0}};
    for (const auto& field : kFields) {
        RValue* v = c->obj->FindMemberByName(field.key);
        ASSERT_NE(v, nullptr) << field.key;
        EXPECT_EQ(RValue_ToReal(v), field.value) << field.key;
    }
    EXPECT_EQ(CallBuiltin("font_get_info", {RValue(7.0)}).Kind(), KIND_UNDEFINED);

    // A plain page id is no texture reference.
    RValue id;
    RValue_SetPointer(&id, reinterpret_cast<void*>(static_cast<intptr_t>(page)));
    RValue uvs = CallBuiltin("texture_get_uvs", {id});
    const double expect[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(RValue_ToReal(uvs.arr->At(i)), expect[i]);
    // The font's own reference resolves to its entry; a forged one does not.
    RValue ref = CallBuiltin("font_get_texture", {RValue(0.0)});
    uvs = CallBuiltin("texture_get_uvs", {ref});
    EXPECT_DOUBLE_EQ(RValue_ToReal(uvs.arr->At(0)), 8.0 / 64.0);
    RValue forged;
    RValue_SetPointer(&forged, reinterpret_cast<void*>(static_cast<intptr_t>(0x5A7F200000000000ll | (77ll << 24))));
    uvs = CallBuiltin("texture_get_uvs", {forged});
    EXPECT_DOUBLE_EQ(RValue_ToReal(uvs.arr->At(2)), 1.0);

    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {"font_get_uvs", {RValue(9.0)}, "trying to get texture from non-existing font"},
        {"font_enable_sdf", {RValue(9.0), RValue(1.0)}, "font_enable_sdf() - font not found"},
        {"font_enable_sdf", {RValue(0.0), RValue(1.0)},
         "font_enable_sdf() - SDF rendering can only be enabled for freetype fonts"},
        {"font_sdf_spread", {RValue(9.0), RValue(8.0)}, "font_sdf_spread() - font not found"},
        {"font_sdf_spread", {RValue(0.0), RValue(8.0)},
         "font_sdf_spread() - SDF spread value can only be changed for freetype fonts"},
        {"font_get_sdf_enabled", {RValue(9.0)}, "font_get_sdf_enabled() - font not found"},
        {"font_get_sdf_spread", {RValue(9.0)}, "font_get_sdf_spread() - font not found"},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(k.name, k.args); }), k.message);
    }

    const RValue added = CallBuiltin("font_add", {testsupport::Str("DejaVuSans"), RValue(12.0), RValue(0.0), RValue(0.0),
                                                  RValue(32.0), RValue(128.0)});
    const double ft = RValue_ToReal(&added);
    ASSERT_GE(ft, 1.0);
    const int32_t spread = Font_Get(static_cast<int32_t>(ft))->sdfSpread;
    CallBuiltin("font_sdf_spread", {RValue(ft), RValue(40.0)});
    EXPECT_NE(console.Text().find("font_sdf_spread() - specified spread value 40 out of range (must be between 2 and 32)\n"),
              std::string::npos);
    EXPECT_EQ(Font_Get(static_cast<int32_t>(ft))->sdfSpread, spread);
    CallBuiltin("font_sdf_spread", {RValue(ft), RValue(32.0)});
    EXPECT_EQ(Real(CallBuiltin("font_get_sdf_spread", {RValue(ft)})), 32.0);

    CallBuiltin("font_add_enable_aa", {RValue(0.0)});
    EXPECT_EQ(Real(CallBuiltin("font_add_get_enable_aa")), 0.0);
    CallBuiltin("font_add_enable_aa", {RValue(1.0)});

    // Text built-ins: alignment, separation 0 height.
    CallBuiltin("draw_set_halign", {RValue(5.0)});
    EXPECT_EQ(Real(CallBuiltin("draw_get_halign")), 0.0);
    CallBuiltin("draw_set_font", {RValue(0.0)});
    EXPECT_EQ(Real(CallBuiltin("string_height_ext", {testsupport::Str("a\nb"), RValue(0.0), RValue(-1.0)})),
              8.0);
    EXPECT_EQ(Real(CallBuiltin("string_width", {testsupport::Str("abc")})), 18.0);
    // The _ext width is the widest line's, whatever the separation.
    EXPECT_EQ(Real(CallBuiltin("string_width_ext", {testsupport::Str("a\nabc\nb"), RValue(20.0), RValue(-1.0)})), 18.0);
    EXPECT_EQ(Real(CallBuiltin("string_width_ext", {testsupport::Str("ab"), RValue(-1.0), RValue(-1.0)})), 12.0);

    // Where a glyph lies on the page: its place plus the font entry's (8, 4); a character the font
    // lacks (and no box glyph to stand for it) has none.
    const struct {
        double font, character;
        const char* place;
        const char* error;
    } cached[] = {{0, 'a', "9,5", ""}, {0, 'c', "23,5", ""}, {0, 'z', "none", ""},
                  {9, 'a', "none", "trying to get texture from non-existing font"}};
    for (const auto& g : cached) {
        RValue place;
        EXPECT_EQ(ErrorOf([&] { place = CallBuiltin("font_cache_glyph", {RValue(g.font), RValue(g.character)}); }), g.error);
        std::string seen = "none";
        if (place.Kind() == KIND_OBJECT)
            seen = std::to_string(static_cast<int>(Real(*place.obj->FindMemberByName("x")))) + "," +
                   std::to_string(static_cast<int>(Real(*place.obj->FindMemberByName("y"))));
        EXPECT_EQ(seen, g.place) << g.character;
    }
}

}  // namespace

namespace {

// Glyphs " abcdef" all advancing 10 pixels, 8 high.
FontDef EvenFont(int32_t page) {
    FontDef f;
    f.entry = TPageEntry{0, 0, 64, 16, 0, 0, 64, 16, 64, 16, static_cast<int16_t>(page)};
    for (char c : std::string(" abcdef")) f.glyphs.push_back({static_cast<uint16_t>(c), 1, 1, 8, 8, 10, 0});
    return f;
}

std::string Text(const TextLine& l) {
    std::string s;
    for (const int32_t* p = l.text; *p; ++p) s += static_cast<char>(*p);
    return s;
}

}  // namespace

TEST_F(FontTest, ParagraphLayout) {
    ChunkImage image({EvenFont(page)});
    ASSERT_TRUE(Load(image));
    GR_Text_SetFont(0);
    struct Case {
        const char* text;
        bool wrap;
        float boxWidth;
        int32_t alignment;
        std::vector<std::string> lines;
        std::vector<float> ys, xs, gaps;
        float total;
    } cases[] = {
        // Words that do not fit move down; the last line is measured afresh. lh 8, ls 2, ps 5.
        {"ab cd ef", true, 35, 0, {"ab", "cd", "ef"}, {0, 10, 20}, {0, 0, 0}, {0, 0, 0}, 28},
        // Several spaces count as one; right alignment against the box.
        {"ab   cd", true, 100, 2, {"ab cd"}, {0}, {50}, {0}, 8},
        // Justified: lines that are not the last of their paragraph spread their words.
        {"ab cd ef\nab", true, 55, 3, {"ab cd", "ef", "ab"}, {0, 10, 25}, {0, 0, 0}, {5, 0, 0}, 33},
        // A run of newlines is one break; without wrap the widest line is the reference.
        {"abc\n\n\nab", false, 0, 1, {"abc", "ab"}, {0, 10}, {0, 5}, {0, 0}, 18},
        // A word wider than the box stands alone.
        {"abcdef ab", true, 30, 0, {"abcdef", "ab"}, {0, 10}, {0, 0}, {0, 0}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextLineList lines;
        float widest = 0, total = 0;
        GR_Text_LayoutParagraphs(c.text, lines, c.boxWidth, 100, c.alignment, c.wrap, 0, 2, 5, &widest, &total);
        ASSERT_EQ(lines.Count(), static_cast<int32_t>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Text(lines.nodes[i]), c.lines[i]);
            EXPECT_FLOAT_EQ(lines.nodes[i].y, c.ys[i]);
            EXPECT_FLOAT_EQ(lines.nodes[i].x, c.xs[i]);
            EXPECT_FLOAT_EQ(lines.nodes[i].wordGap, c.gaps[i]);
        }
        EXPECT_FLOAT_EQ(total, c.total);
    }
    // Bottom alignment moves every line by the box height left over.
    TextLineList lines;
    float total = 0;
    GR_Text_LayoutParagraphs("ab", lines, 100, 50, 2 << 8, true, 0, 0, 0, nullptr, &total);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_FLOAT_EQ(lines.nodes[0].y, 50 - 8);

    // Laid-out lines draw with their offsets and the character spacing.
    Fresh();
    GR_Text_LayoutParagraphs("ab", lines, 100, 50, 0, false, 0, 0, 0, nullptr, nullptr);
    GR_Text_DrawLaidOut(10, 20, lines, 3);
    const std::vector<Vert> v = PendingSince(0);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[6].x - v[0].x, 13.0f);
}

TEST_F(FontTest, ColourVariantsSpreadTheCornersAlongTheLine) {
    ChunkImage image({EvenFont(page)});
    ASSERT_TRUE(Load(image));
    CFontZN* font = Font_Get(0);
    Fresh();
    const std::vector<int32_t> line = Font_DecodeUTF8("ab");
    font->DrawColour(0, 0, line.data(), 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 1.0f);
    const std::vector<Vert> v = PendingSince(0);
    ASSERT_EQ(v.size(), 12u);
    auto has = [&](size_t from, uint32_t colour) {
        for (size_t i = from; i < from + 6; ++i)
            if (v[i].colour == colour) return true;
        return false;
    };
    // The first glyph starts at c1, the second ends at c2; the middle is halfway between.
    EXPECT_TRUE(has(0, 0xFF0000FFu));
    EXPECT_TRUE(has(6, 0xFFFF0000u));
    const uint32_t mid = Colour_Lerp(0x0000FF, 0xFF0000, 0.5f) | 0xFF000000u;
    EXPECT_TRUE(has(0, mid));
    EXPECT_TRUE(has(6, mid));
}

// Three glyphs drawn on the device land their texels exactly where the glyph rules put them.
TEST(FontPixels, ChunkGlyphTexelsLandWhereTheRulesPutThem) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 32, 32)) GTEST_SKIP() << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    g_RenderStateManager.SetInterpolation(false);
    // A 32 x 8 page: red glyph boxes a (1,1 3x4), b (6,1 2x4), c (10,1 4x4), transparent black elsewhere.
    std::vector<uint8_t> pixels(32 * 8 * 4, 0);
    auto fill = [&](int x0, int w) {
        for (int y = 1; y < 5; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                uint8_t* p = &pixels[static_cast<size_t>(y * 32 + x) * 4];
                p[0] = 255, p[3] = 255;
            }
    };
    fill(1, 3), fill(6, 2), fill(10, 4);
    const int32_t page = GR_Texture_AddFromData(32, 8, pixels.data(), static_cast<int32_t>(pixels.size()));
    FontDef f;
    f.entry = TPageEntry{0, 0, 32, 8, 0, 0, 32, 8, 32, 8, static_cast<int16_t>(page)};
    f.glyphs = {{'a', 1, 1, 3, 4, 4, 0}, {'b', 6, 1, 2, 4, 3, 1}, {'c', 10, 1, 4, 4, 5, 0, {{'b', 2}}}};
    ChunkImage image({f});
    GameDataView view(image.bytes.data(), image.bytes.size());
    Font_Init();
    ASSERT_TRUE(Font_Load(view, image.chunk, 17));
    ASSERT_TRUE(Start_Frame());
    Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
    const std::vector<int32_t> line = Font_DecodeUTF8("abc");
    Font_Get(0)->Draw(5, 10, line.data(), 0xFFFFFF, 1.0f);
    ASSERT_TRUE(End_Frame(false));
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 32, 32);
    ASSERT_NE(px, nullptr);
    // a at pen 5: x 5..7; b at pen 9 + offset 1: x 10..11; c at pen 12 + kerning 2: x 14..17; y 10..13.
    auto red = [](int x, int y) {
        const bool row = y >= 10 && y <= 13;
        return row && ((x >= 5 && x <= 7) || (x >= 10 && x <= 11) || (x >= 14 && x <= 17));
    };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(px[(y * 32 + x) * 4], red(x, y) ? 255 : 0) << x << "," << y;
    std::free(px);
    Font_Free();
    GR_Texture_FreeAll();
}

// The transformed text built-ins as a game calls them, on the device, with a font whose one
// glyph "a" is a solid 4 x 4 block advancing 5: the box the lit pixels fill (inclusive), the
// colour just inside its corner, and pixels that must stay dark (gaps between glyphs and lines).
TEST(FontPixels, TransformedTextBuiltInsScaleRotateSpaceAndColourTheirGlyphs) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
    testsupport::VariableTablesScope tables;
    int32_t id = -1;
    if (!Function_Find("draw_text_transformed", &id)) TextBuiltins_Register();
    if (!Function_Find("draw_set_colour", &id)) DrawStateBuiltins_Register();
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    g_RenderStateManager.SetInterpolation(false);
    // The glyph's texels at (1, 1), transparent around them (glyph quads take a border texel).
    std::vector<uint8_t> pixels(16 * 8 * 4, 0);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) std::memset(&pixels[static_cast<size_t>(y * 16 + x) * 4], 0xFF, 4);
    const int32_t page = GR_Texture_AddFromData(16, 8, pixels.data(), static_cast<int32_t>(pixels.size()));
    FontDef f;
    f.entry = TPageEntry{0, 0, 16, 8, 0, 0, 16, 8, 16, 8, static_cast<int16_t>(page)};
    f.glyphs = {{'a', 1, 1, 4, 4, 5, 0}};
    ChunkImage image({f});
    GameDataView view(image.bytes.data(), image.bytes.size());
    Font_Init();
    ASSERT_TRUE(Font_Load(view, image.chunk, 17));
    GR_Text_Reset();
    const auto text = [](const char* t) { return testsupport::Str(t); };
    const auto n = [](double v) { return RValue(v); };
    constexpr double R = 0x0000FF, G = 0x00FF00, B = 0xFF0000, W = 0xFFFFFF;
    struct Dark {
        int x, y;
    };
    const struct {
        const char* name;
        std::vector<RValue> args;
        int x0, y0, x1, y1;
        uint32_t colour;
        std::vector<Dark> dark;
    } kCases[] = {
        {"draw_text_transformed", {n(10), n(10), text("aa"), n(2), n(3), n(0)}, 10, 10, 27, 21, 0xFFFFFF, {{18, 15}, {19, 15}}},
        // 90 degrees counter-clockwise: the line runs up the screen from the start point.
        {"draw_text_transformed", {n(30), n(40), text("aa"), n(1), n(1), n(90)}, 30, 31, 33, 39, 0xFFFFFF, {{31, 35}}},
        {"draw_text_ext_transformed", {n(10), n(10), text("a\na"), n(6), n(-1), n(2), n(2), n(0)}, 10, 10, 17, 29,
         0xFFFFFF, {{12, 18}, {12, 21}}},
        {"draw_text_transformed_colour", {n(10), n(10), text("aa"), n(1), n(1), n(0), n(R), n(R), n(R), n(R), n(0.5)}, 10, 10,
         18, 13, 0x00007F, {{14, 11}}},
        {"draw_text_transformed_color", {n(10), n(10), text("aa"), n(1), n(1), n(0), n(G), n(G), n(G), n(G), n(1)}, 10, 10,
         18, 13, 0x00FF00, {}},
        {"draw_text_ext_transformed_colour",
         {n(10), n(10), text("a\na"), n(6), n(-1), n(1), n(1), n(0), n(B), n(B), n(B), n(B), n(1)}, 10, 10, 13, 19,
         0xFF0000, {{11, 15}}},
        {"draw_text_ext_transformed_color",
         {n(10), n(10), text("a\na"), n(6), n(-1), n(1), n(1), n(0), n(W), n(W), n(W), n(W), n(0.5)}, 10, 10, 13, 19,
         0x7F7F7F, {{11, 14}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.x0) + "," + std::to_string(c.y0));
        ASSERT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        testsupport::CallBuiltin("draw_set_font", {n(0)});
        testsupport::CallBuiltin("draw_set_colour", {n(W)});
        testsupport::CallBuiltin("draw_set_alpha", {n(1)});
        testsupport::CallBuiltin(c.name, c.args);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
        ASSERT_NE(px, nullptr);
        int x0 = 64, y0 = 64, x1 = -1, y1 = -1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* p = px + (y * 64 + x) * 4;
                if (std::max({p[0], p[1], p[2]}) < 64) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({c.x0, c.y0, c.x1, c.y1}));
        const uint8_t* inside = px + ((c.y0 + 1) * 64 + c.x0 + 1) * 4;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(inside[k], (c.colour >> (8 * k)) & 0xFF, 1) << "channel " << k;
        for (const Dark& d : c.dark) EXPECT_LT(std::max({px[(d.y * 64 + d.x) * 4], px[(d.y * 64 + d.x) * 4 + 1]}), 64) << d.x << "," << d.y;
        std::free(px);
    }
    GR_Text_Free();
    Font_Free();
    GR_Texture_FreeAll();
}

TEST_F(FontTest, FontFilesAreFoundInTheSaveAreaProgramFolderThenSystemFonts) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    ASSERT_TRUE(in) << "fonts-dejavu-core is needed";
    const std::string face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TempFolders folders;
    Font_SetSystemFontsFolder((folders.Root() + "system").c_str());
    TempFolders::Write(folders.Root() + "system/b/Face.ttf", face);
    TempFolders::Write(folders.Root() + "system/a/Other.otf", face);
    folders.WriteProgram("menu.ttf", face);

    EXPECT_GE(Font_AddFromFile("menu.ttf", 12, false, false, 32, 128), 0);
    EXPECT_GE(Font_AddFromFile("Face", 12, false, false, 32, 128), 0);  // the name + ".ttf"
    EXPECT_GE(Font_AddFromFile("Other.otf", 12, false, false, 32, 128), 0);
    // The save area comes first: a broken file there hides the good one in the program folder.
    folders.WriteSave("menu.ttf", "not a font");
    console.Take();
    EXPECT_EQ(Font_AddFromFile("menu.ttf", 12, false, false, 32, 128), -1);
    EXPECT_NE(console.Text().find(":: Unable to open font file menu.ttf\n"), std::string::npos) << console.Text();
    // Empty and truncated files, and sizes FreeType refuses.
    folders.WriteProgram("empty.ttf", "");
    folders.WriteProgram("cut.ttf", face.substr(0, 200));
    EXPECT_EQ(Font_AddFromFile("empty.ttf", 12, false, false, 32, 128), -1);
    EXPECT_EQ(Font_AddFromFile("cut.ttf", 12, false, false, 32, 128), -1);
    console.Take();
    EXPECT_EQ(Font_AddFromFile("Face", 100000, false, false, 32, 128), -1);
    EXPECT_NE(console.Text().find(":: Unable to set font pixel size\n"), std::string::npos) << console.Text();
    Font_SetSystemFontsFolder(nullptr);
}

TEST_F(FontTest, GlyphsLargerThanTheCacheDrawAsEmptyCells) {
    Font_SetTexturePageSize(1);  // clamped up to one cell of the face
    const int32_t index = Font_AddFromFile("DejaVuSans", 12, false, false, 32, 128);
    Font_SetTexturePageSize(1024);
    ASSERT_GE(index, 0);
    CFontZN* font = Font_Get(index);
    font->EnableSDF(true);
    font->SetSDFSpread(32);  // a distance field 64 pixels wider than the glyph
    console.Take();
    Fresh();
    const std::vector<int32_t> line = Font_DecodeUTF8("A");
    font->Draw(0, 0, line.data(), 0, 1.0f);
    EXPECT_EQ(Graphics::g_PendingBatch.count, 0);
    const std::string log = console.Text();
    EXPECT_NE(log.find("does not fit the glyph cache"), std::string::npos) << log;
    EXPECT_EQ(log.find("does not fit the glyph cache"), log.rfind("does not fit the glyph cache"));
}

using testsupport::kPlainFragmentShader;
using testsupport::kPlainVertexShader;

TEST_F(FontTest, SdfFontsSwitchShadersUnlessAScriptShaderIsSet) {
    // The game's shader table: a script's shader and the SDF shader the runner finds by name.
    std::vector<std::optional<gamedata::ShaderDef>> shaders;
    for (const char* name : {"sh_script", "__vx_sdf_shader"}) {
        gamedata::ShaderDef d;
        d.name = name;
        d.texts[0] = kPlainVertexShader;
        d.texts[1] = kPlainFragmentShader;
        d.attributes = {"in_Position", "in_Colour"};
        shaders.push_back(d);
    }
    gamedata::GameDataWriter writer;
    gamedata::AddShaderChunk(writer, shaders);
    std::string buildError;
    const auto shaderImage = writer.Build(&buildError);
    ASSERT_TRUE(shaderImage) << buildError;
    const gamedata::ChunkInfo* info = shaderImage->Chunk("SHDR");
    GameDataChunk shaderChunk;
    shaderChunk.offset = info->offset;
    shaderChunk.payloadOffset = info->payloadOffset;
    shaderChunk.size = info->size;
    GameDataView shaderView(shaderImage->bytes.data(), shaderImage->bytes.size());
    ASSERT_TRUE(Shader_LoadChunk(shaderView, shaderChunk)) << shaderView.Error();
    Font_FindSDFShader();
    ShaderRecord* script = Shader_Get(Shader_FindByName("sh_script"));
    ShaderRecord* sdf = Shader_Get(Shader_FindByName("__vx_sdf_shader"));
    ASSERT_TRUE(script && sdf);

    FontDef f = ThreeGlyphs(page);
    f.spread = 4;  // an SDF chunk font
    ChunkImage image({f});
    ASSERT_TRUE(Load(image));
    CFontZN* font = Font_Get(0);
    ASSERT_TRUE(font->IsSDFEnabled());
    const std::vector<int32_t> line = Font_DecodeUTF8("a");
    g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 0);

    // A script's own shader stays.
    Shader_SetPending(script);
    Shader_Commit();
    Font_BeginSDF(font);
    EXPECT_EQ(Shader_Applied(), script);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, SS_MAGFILTER), 0u);
    Font_EndSDF();
    EXPECT_EQ(Shader_Applied(), script);
    // An SDF glyph quad is pulled out by the spread (drawn under the script's shader, which
    // leaves the batch pending).
    Fresh();
    font->Draw(100, 50, line.data(), 0, 1.0f);
    const std::vector<Vert> v = PendingSince(0);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, (1 - 4) + 100 - 1.0f);
    EXPECT_FLOAT_EQ(v[0].y, 50 - 1.0f - 4);
    Shader_SetPending(nullptr);
    Shader_Commit();

    // Otherwise the SDF shader draws with linear filtering, and both go when the text ends.
    Font_BeginSDF(font);
    EXPECT_EQ(Shader_Applied(), sdf);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, SS_MAGFILTER), 1u);
    Font_EndSDF();
    EXPECT_EQ(Shader_Applied(), nullptr);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, SS_MAGFILTER), 0u);
    Shader_FreeAll();
    Font_FindSDFShader();
}

TEST_F(FontTest, MalformedUtf8NeverReadsPastTheText) {
    struct Case {
        const char* bytes;
        std::vector<int32_t> decoded;
    } cases[] = {
        {"a\xC3\xA9", {'a', 0xE9}},
        {"\xE2\x82", {0x82}},  // a cut sequence keeps what was read and stops at the end
        {"\xF0", {0}},
        {"\xC3" "A", {0x3, 'A'}},  // a missing continuation byte is not swallowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<int32_t> got = Font_DecodeUTF8(c.bytes);
        ASSERT_EQ(got.back(), 0);
        got.pop_back();
        EXPECT_EQ(got, c.decoded);
    }
}

TEST_F(FontTest, CacheCellsAreReusedLeastRecentlyUsedFirst) {
    Font_SetTexturePageSize(64);
    const int32_t index = Font_AddFromFile("DejaVuSans", 12, false, false, 32, 128);
    Font_SetTexturePageSize(1024);
    ASSERT_GE(index, 0);
    CFontZN* font = Font_Get(index);
    // Every glyph used below once, so the cell size has reached its largest.
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (char c : chars) font->GetGlyph(c);
    const int32_t cells = font->cache.cellCount;
    ASSERT_GE(cells, 3);
    ASSERT_LT(cells, static_cast<int32_t>(chars.size()) - 1);
    // The first `cells` characters looked up in turn are exactly what the cells hold.
    for (int32_t i = 0; i < cells; ++i) font->GetGlyph(chars[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < cells; ++i) EXPECT_NE(font->FindGlyph(chars[static_cast<size_t>(i)])->x, kGlyphNotResident);
    // Looking the oldest up again makes it the most recent: a new glyph evicts the next oldest.
    font->GetGlyph(chars[0]);
    font->GetGlyph(chars.back());
    EXPECT_EQ(font->cache.cellCount, cells);
    EXPECT_NE(font->FindGlyph(chars[0])->x, kGlyphNotResident);
    EXPECT_EQ(font->FindGlyph(chars[1])->x, kGlyphNotResident);

    // A glyph that needs a larger cell rebuilds the cache: every other glyph is evicted.
    const int32_t fresh = Font_AddFromFile("DejaVuSans", 12, false, false, 32, 128);
    CFontZN* f2 = Font_Get(fresh);
    f2->GetGlyph('i');
    EXPECT_NE(f2->FindGlyph('i')->x, kGlyphNotResident);
    f2->GetGlyph('W');
    EXPECT_EQ(f2->FindGlyph('i')->x, kGlyphNotResident);
    EXPECT_NE(f2->FindGlyph('W')->x, kGlyphNotResident);
    // Characters above 0xFFFF have no glyphs: they draw as the face's U+25AF.
    ASSERT_NE(f2->FindGlyph(9647), nullptr);
    EXPECT_EQ(f2->GetGlyph(0x1D400)->character, 9647);
}

TEST_F(FontTest, VerticalStartsPerVariant) {
    ChunkImage image({EvenFont(page)});
    ASSERT_TRUE(Load(image));
    GR_Text_SetFont(0);
    // h = 8; three lines; separation 6 (the colour variant and the transformed ones keep it).
    struct Case {
        int32_t valign;
        int32_t variant;  // 0 plain, 1 colour, 2 transformed
        float top;        // y of the first line's glyph quad top (glyph top = line y - 1)
    } cases[] = {
        {1, 0, 100 - 4 - 6 - 1},  // y - floor(h/2) - floor(sep (n-1) / 2)
        {2, 0, 100 - 8 - 12 - 1},
        {1, 1, 100 - 9 - 1},  // y - floor(sep n / 2)
        {2, 1, 100 - 18 - 1},
        {1, 2, 100 - 9 - 1},  // start - n A / 2, A = (0, sep) at angle 0
        {2, 2, 100 - 18 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valign * 10 + c.variant);
        GR_Text_SetVAlign(c.valign);
        Fresh();
        if (c.variant == 0) GR_Text_Draw(0, 100, "a\nb\nc", 6, -1);
        if (c.variant == 1) GR_Text_DrawColour(0, 100, "a\nb\nc", 6, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
        if (c.variant == 2) GR_Text_DrawTransformed(0, 100, "a\nb\nc", 6, -1, 1, 1, 0);
        const std::vector<Vert> v = PendingSince(0);
        ASSERT_EQ(v.size(), 18u);
        float top = v[0].y;
        for (size_t i = 0; i < 6; ++i) top = std::min(top, v[i].y);
        EXPECT_FLOAT_EQ(top, c.top);
    }
    // Separation 0 in the colour variant stacks the lines.
    GR_Text_SetVAlign(0);
    Fresh();
    GR_Text_DrawColour(0, 0, "a\na", 0, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    const std::vector<Vert> v = PendingSince(0);
    ASSERT_EQ(v.size(), 12u);
    float a = v[0].y, b = v[6].y;
    for (size_t i = 0; i < 6; ++i) a = std::min(a, v[i].y), b = std::min(b, v[6 + i].y);
    EXPECT_FLOAT_EQ(a, b);

    // A line that cannot fit stops breaking but keeps the lines made before it.
    TextLineList lines;
    GR_Text_BreakLines("\nab", 5, lines);
    EXPECT_EQ(lines.Count(), 1);
}

// draw_text with no font set draws the built-in font's glyph images: lit pixels inside the
// text's box only.
TEST(FontPixels, DefaultFontDrawsItsGlyphs) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 32)) GTEST_SKIP() << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    Font_Init();
    GR_Text_Free();
    GR_Text_SetFont(-1);
    GR_Draw_SetColour(0xFFFFFF);
    ASSERT_TRUE(Start_Frame());
    Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
    GR_Text_Draw(4, 4, "HI", -1, -1);
    ASSERT_TRUE(End_Frame(false));
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 32);
    ASSERT_NE(px, nullptr);
    const int32_t width = GR_Text_Width("HI", -1, -1), height = GR_Text_Height("HI", -1, -1);
    int lit = 0, outside = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            if (px[(y * 64 + x) * 4 + 1] < 128) continue;
            const bool inBox = x >= 4 && x < 4 + width && y >= 4 && y < 4 + height;
            (inBox ? lit : outside)++;
        }
    std::free(px);
    EXPECT_GT(lit, 12);  // two letters of strokes
    EXPECT_LT(lit, width * height / 2);
    EXPECT_EQ(outside, 0);
    GR_Draw_SetColour(0);
    GR_Text_Free();
    GR_Texture_FreeAll();
}

// Both built-in fonts draw underscores and the tails of p, g, q and y whole: below the baseline
// (the row under the bottom of "H") each character lights its third row, every lit pixel stays
// inside the line height, and the underscore's bar spans its advance. Every letter without a tail
// (all but g j p q y J Q), drawn alone, ends on the row above the baseline as "H" does.
TEST(FontPixels, DefaultFontKeepsDescendersAndUnderscores) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 256, 112)) GTEST_SKIP() << error;
    const std::string letters = "abcdefhiklmnorstuvwxzABCDEFGHIKLMNOPRSTUVWXYZ";  // 16 to a row of 16 x 24 cells
    const bool wasNewFormat = g_NewFormatGame;
    for (bool newFormat : {false, true}) {
        SCOPED_TRACE(newFormat ? "description font" : "legacy font");
        g_NewFormatGame = newFormat;
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        Font_Init();
        GR_Text_Free();
        GR_Text_SetFont(-1);
        GR_Draw_SetColour(0xFFFFFF);
        const char* texts[] = {"H", "_", "p", "g", "q", "y"};
        ASSERT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        for (int i = 0; i < 6; ++i) GR_Text_Draw(8 + 24.0f * i, 8, texts[i], -1, -1);
        for (size_t i = 0; i < letters.size(); ++i)
            GR_Text_Draw(16.0f * (i % 16) + 2, 40.0f + 24.0f * (i / 16), letters.substr(i, 1).c_str(), -1, -1);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 256, 112);
        ASSERT_NE(px, nullptr);
        const int32_t lineHeight = GR_Text_Height("_pgqy", -1, -1);
        auto lit = [&](int x, int y) { return px[(y * 256 + x) * 4 + 1] >= 96; };
        // The lowest lit row of a box.
        auto lowest = [&](int x0, int y0, int w, int h) {
            int bottom = -1;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    if (lit(x, y)) bottom = y;
            return bottom;
        };
        // Of each character's 24-pixel column.
        int bottom[6];
        for (int i = 0; i < 6; ++i) bottom[i] = lowest(24 * i, 0, 24, 36);
        const int baseline = bottom[0] + 1;
        EXPECT_EQ(baseline, 8 + 12);
        for (int i = 1; i < 6; ++i) {
            SCOPED_TRACE(texts[i]);
            EXPECT_EQ(bottom[i], baseline + 2);
            EXPECT_LT(bottom[i], 8 + lineHeight);
        }
        int bar = 0;
        for (int x = 24; x < 48; ++x) bar += lit(x, baseline + 2);
        EXPECT_GE(bar, 6);
        std::string misplaced;  // the letters that end anywhere else
        for (size_t i = 0; i < letters.size(); ++i) {
            const int top = 40 + 24 * static_cast<int>(i / 16);
            if (lowest(16 * static_cast<int>(i % 16), top - 4, 16, 24) - top != bottom[0] - 8) misplaced += letters[i];
        }
        EXPECT_EQ(misplaced, "");
        std::free(px);
        GR_Draw_SetColour(0);
        GR_Text_Free();
        GR_Texture_FreeAll();
    }
    g_NewFormatGame = wasNewFormat;
}

// The built-in fonts' characters after the printable ones and DEL (U+0080 to U+0088) each draw
// the same box, at the same place in their advance: every one's lit pixels, relative to where it
// is drawn, are those of U+0080.
TEST(FontPixels, DefaultFontDrawsTheSameBoxForEveryCharacterPastThePrintableOnes) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 256, 32)) GTEST_SKIP() << error;
    const bool wasNewFormat = g_NewFormatGame;
    for (bool newFormat : {false, true}) {
        SCOPED_TRACE(newFormat ? "description font" : "legacy font");
        g_NewFormatGame = newFormat;
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        g_RenderStateManager.SetInterpolation(false);
        Font_Init();
        GR_Text_Free();
        GR_Text_SetFont(-1);
        GR_Draw_SetColour(0xFFFFFF);
        ASSERT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        for (int32_t c = 0x7F; c <= 0x88; ++c) {
            const char text[3] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0};
            GR_Text_Draw(4.0f + 20.0f * static_cast<float>(c - 0x7F), 8, text, -1, -1);
        }
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 256, 32);
        ASSERT_NE(px, nullptr);
        // Each character's 20-pixel column as text, lit or not.
        const auto cell = [&](int32_t k) {
            std::string out;
            for (int y = 0; y < 32; ++y)
                for (int x = 20 * k; x < 20 * k + 20; ++x) out += px[(y * 256 + x) * 4 + 1] >= 96 ? '#' : '.';
            return out;
        };
        const std::string first = cell(1);
        EXPECT_NE(first.find('#'), std::string::npos);
        for (int32_t k = 2; k < 10; ++k) EXPECT_EQ(cell(k), first) << "U+" << std::hex << (0x7F + k);
        std::free(px);
        GR_Draw_SetColour(0);
        GR_Text_Free();
        GR_Texture_FreeAll();
    }
    g_NewFormatGame = wasNewFormat;
}

TEST_F(FontTest, RotatedGlyphQuads) {
    ChunkImage image({ThreeGlyphs(page)});
    ASSERT_TRUE(Load(image));
    CFontZN* font = Font_Get(0);
    const std::vector<int32_t> line = Font_DecodeUTF8("ab");
    struct Case {
        float angle;
        float tl[2], tr[2], bl[2];
        float secondTl[2];  // the next glyph: pen moved by shift 7 and kerning -2 along the rotated x axis
    } cases[] = {
        // 0.0005 degrees is below the threshold: the axis-aligned path.
        {0.0005f, {100, 49}, {108, 49}, {100, 59}, {104, 49}},
        // 90 degrees: x runs up the screen, y to the right.
        {90.0f, {99, 50}, {99, 42}, {109, 50}, {99, 46}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Fresh();
        font->DrawTransformed(100, 50, line.data(), 1, 1, c.angle, 0xFFFFFF, 1.0f);
        const std::vector<Vert> v = PendingSince(0);
        ASSERT_EQ(v.size(), 12u);
        EXPECT_NEAR(v[0].x, c.tl[0], 1e-4);
        EXPECT_NEAR(v[0].y, c.tl[1], 1e-4);
        EXPECT_NEAR(v[1].x, c.tr[0], 1e-4);
        EXPECT_NEAR(v[1].y, c.tr[1], 1e-4);
        EXPECT_NEAR(v[4].x, c.bl[0], 1e-4);
        EXPECT_NEAR(v[4].y, c.bl[1], 1e-4);
        EXPECT_NEAR(v[6].x, c.secondTl[0], 1e-4);
        EXPECT_NEAR(v[6].y, c.secondTl[1], 1e-4);
    }
}
