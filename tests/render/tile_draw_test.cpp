// Tile drawing from a tile set: where each corner of the tile image lands for every combination
// of the mirror, flip and rotate bits, which cells a tilemap draws (empty cells, masked cells,
// frame-table zeros and indices past the table draw nothing), the animation frame and colours.
#include "render/tile_draw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "render/background.h"
#include "render/batcher.h"
#include "render/builtins_graphics.h"
#include "render/builtins_tileset.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"
#include "render/views.h"
#include "runtime/array.h"
#include "runtime/value.h"
#include "support/call_builtin.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"

namespace {

constexpr uint32_t TILE_MIRROR_BIT = 0x10000000;
constexpr uint32_t TILE_FLIP_BIT = 0x20000000;
constexpr uint32_t TILE_ROTATE_BIT = 0x40000000;

struct Vert {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

std::vector<Vert> PendingSince(int32_t start) {
    const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
    std::vector<Vert> out;
    for (int32_t i = start; i < b.count; ++i) {
        const uint8_t* p = b.staging + static_cast<size_t>(i) * 24;
        Vert v{};
        std::memcpy(&v.u, p, 4);
        std::memcpy(&v.v, p + 4, 4);
        std::memcpy(&v.colour, p + 8, 4);
        std::memcpy(&v.x, p + 12, 4);
        std::memcpy(&v.y, p + 16, 4);
        std::memcpy(&v.z, p + 20, 4);
        out.push_back(v);
    }
    return out;
}

class TileDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // Room for every vertex of a test in one batch (a growing batch starts afresh).
        Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 600);
        Graphics::FlushBatch();
        // A 64 x 16 page: tile images of 16 x 8 with no borders, four columns.
        std::vector<uint8_t> pixels(64 * 16 * 4, 0xFF);
        page = GR_Texture_AddFromData(64, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
        ASSERT_GE(page, 0);
        entry.width = entry.croppedWidth = entry.frameWidth = 64;
        entry.height = entry.croppedHeight = entry.frameHeight = 16;
        entry.texturePage = static_cast<int16_t>(page);
        set.entry = &entry;
        set.tileWidth = 16;
        set.tileHeight = 8;
        set.tileColumns = 4;
        set.framesPerTile = 2;
        set.tileCount = 4;
        // Tile i shows image i in frame 0 and image i + 4 in frame 1; tile 3 shows nothing.
        for (uint32_t t = 0; t < 4; ++t)
            for (uint32_t f = 0; f < 2; ++f) table.push_back(t == 3 ? 0 : t + 4 * f);
        set.frameTable = reinterpret_cast<const uint8_t*>(table.data());
        g_ViewClipRect = ViewClipRect{};
    }
    void TearDown() override {
        set.entry = nullptr;
        set.frameTable = nullptr;
        Graphics::FlushBatch();
        GR_Texture_FreeAll();
    }
    int32_t page = -1;
    TPageEntry entry;
    CBackground set;
    std::vector<uint32_t> table;
};

TEST_F(TileDraw, OrientationBitsPlaceTheImageCorners) {
    // Image corners TL, TR, BL of a 16 x 8 tile drawn at (100, 50).
    struct Case {
        uint32_t bits;
        float tl[2], tr[2], bl[2];
    };
    const Case cases[] = {
        {0, {100, 50}, {116, 50}, {100, 58}},
        {TILE_MIRROR_BIT, {116, 50}, {100, 50}, {116, 58}},
        {TILE_FLIP_BIT, {100, 58}, {116, 58}, {100, 50}},
        // Turned clockwise the tile stands 8 wide and 16 high: its top edge runs down the right.
        {TILE_ROTATE_BIT, {108, 50}, {108, 66}, {100, 50}},
        {TILE_MIRROR_BIT | TILE_ROTATE_BIT, {108, 66}, {108, 50}, {100, 66}},
        {TILE_MIRROR_BIT | TILE_FLIP_BIT | TILE_ROTATE_BIT, {100, 66}, {100, 50}, {108, 66}},
    };
    for (const Case& c : cases) {
        // Four corners fill eight floats and nothing past them.
        float corners[10];
        corners[8] = corners[9] = -7.0f;
        Tile_Corners(c.bits, 100, 50, 16, 8, corners);
        SCOPED_TRACE(c.bits);
        EXPECT_FLOAT_EQ(corners[0], c.tl[0]);
        EXPECT_FLOAT_EQ(corners[1], c.tl[1]);
        EXPECT_FLOAT_EQ(corners[2], c.tr[0]);
        EXPECT_FLOAT_EQ(corners[3], c.tr[1]);
        // The bottom-right corner is the one across from the top-left.
        EXPECT_FLOAT_EQ(corners[4], c.tr[0] + c.bl[0] - c.tl[0]);
        EXPECT_FLOAT_EQ(corners[5], c.tr[1] + c.bl[1] - c.tl[1]);
        EXPECT_FLOAT_EQ(corners[6], c.bl[0]);
        EXPECT_FLOAT_EQ(corners[7], c.bl[1]);
        EXPECT_EQ(corners[8], -7.0f);
        EXPECT_EQ(corners[9], -7.0f);
    }

    // Through the batcher: the vertex carrying the image's top-left UV lands at the mirrored corner.
    const int32_t start = Graphics::g_PendingBatch.count;
    GR_Tile_Draw(&set, 2 | TILE_MIRROR_BIT, 0, 100, 50, 0);
    std::vector<Vert> v = PendingSince(start);
    ASSERT_EQ(v.size(), 6u);
    bool found = false;
    for (const Vert& p : v)
        if (p.u == 32.0f / 64.0f && p.v == 0.0f) {  // image 2 starts at column 2
            EXPECT_FLOAT_EQ(p.x, 116);
            EXPECT_FLOAT_EQ(p.y, 50);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(TileDraw, TilemapDrawsOnlyCellsWithATile) {
    // Row 0: empty, tile 1, tile 3 (frame table 0), tile 9 (past the table); row 1: tile 2 with
    // bit 31, tile 1 mirrored.
    const uint32_t cells[8] = {0, 1, 3, 9, 0x80000002u, 1 | TILE_MIRROR_BIT, 0, 0};
    int32_t start = Graphics::g_PendingBatch.count;
    GR_Tilemap_Draw(&set, cells, 4, 2, 0x7FFFFFFF, 0, 10, 20, -42);
    std::vector<Vert> v = PendingSince(start);
    ASSERT_EQ(v.size(), 18u);  // three tiles
    for (const Vert& p : v) {
        EXPECT_EQ(p.colour, 0xFFFFFFFFu);  // opaque white whatever the draw colour
        EXPECT_EQ(p.z, -42.0f);            // at the given depth
    }

    // Frame 1 draws images 4 and up (the second row of the page).
    start = Graphics::g_PendingBatch.count;
    GR_Tilemap_Draw(&set, cells, 4, 2, 0x7FFFFFFF, 1, 10, 20, 0);
    v = PendingSince(start);
    ASSERT_EQ(v.size(), 18u);
    for (const Vert& p : v) EXPECT_GE(p.v, 0.5f);

    // A mask that clears the index bits draws nothing; so does a missing tile set.
    start = Graphics::g_PendingBatch.count;
    GR_Tilemap_Draw(&set, cells, 4, 2, 0, 0, 10, 20, 0);
    GR_Tilemap_Draw(nullptr, cells, 4, 2, 0x7FFFFFFF, 0, 10, 20, 0);
    GR_Tile_Draw(&set, 0, 0, 0, 0, 0);  // index 0: nothing
    EXPECT_EQ(Graphics::g_PendingBatch.count, start);

    // Only the cells inside the view's clip rectangle.
    g_ViewClipRect = ViewClipRect{10, 20, 25, 27};  // the first cell of the first row only
    start = Graphics::g_PendingBatch.count;
    const uint32_t full[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    GR_Tilemap_Draw(&set, full, 4, 2, 0x7FFFFFFF, 0, 10, 20, 0);
    EXPECT_EQ(Graphics::g_PendingBatch.count - start, 6);
}

TEST_F(TileDraw, BackgroundDrawsAPartThroughItsEntryOrNothing) {
    const int32_t start = Graphics::g_PendingBatch.count;
    EXPECT_TRUE(set.DrawGeneral(16, 0, 16, 8, 5, 6, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1));
    std::vector<Vert> v = PendingSince(start);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 5);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);  // the part starts 16 pixels into the page
    CBackground bare;                // no entry and no texture of its own
    EXPECT_FALSE(bare.DrawGeneral(0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
}

TEST_F(TileDraw, SingleTileUsesTheDrawColour) {
    GR_Draw_SetColour(0x0000FF);
    GR_Draw_SetAlpha(0.5f);
    const int32_t start = Graphics::g_PendingBatch.count;
    GR_Tile_Draw(&set, 1, 0, 0, 0, 0);
    std::vector<Vert> v = PendingSince(start);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].colour, GR_Draw_GetColour());
    DrawState_Reset();
}

}  // namespace

namespace {

// On the device: a 2 x 2 tile whose pixels are red, green (top) and blue, white (bottom) shows
// each orientation as the bits say.
TEST(TileDrawPixels, OrientationOfAnAsymmetricTile) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 32, 32)) GTEST_SKIP() << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    g_RenderStateManager.SetInterpolation(false);
    // A 4 x 2 page: image 0 (grey) at x 0-1, image 1 (the asymmetric tile) at x 2-3.
    const uint32_t R = 0xFF0000FFu, G = 0xFF00FF00u, B = 0xFFFF0000u, W = 0xFFFFFFFFu, Grey = 0xFF808080u;
    const uint32_t image[8] = {Grey, Grey, R, G, Grey, Grey, B, W};
    const int32_t page = GR_Texture_AddFromData(4, 2, reinterpret_cast<const uint8_t*>(image), sizeof image);
    TPageEntry entry{0, 0, 4, 2, 0, 0, 4, 2, 4, 2, static_cast<int16_t>(page)};
    const uint32_t table[2] = {0, 1};
    CBackground set;
    set.entry = &entry;
    set.tileWidth = set.tileHeight = 2;
    set.tileColumns = 2;
    set.framesPerTile = 1;
    set.tileCount = 2;
    set.frameTable = reinterpret_cast<const uint8_t*>(table);
    struct Case {
        uint32_t bits;
        uint32_t expect[4];  // (0,0), (1,0), (0,1), (1,1)
    } const cases[] = {
        {0, {R, G, B, W}},
        {TILE_MIRROR_BIT, {G, R, W, B}},
        {TILE_FLIP_BIT, {B, W, R, G}},
        {TILE_ROTATE_BIT, {B, R, W, G}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        const uint32_t cell = 1 | c.bits;
        GR_Tilemap_Draw(&set, &cell, 1, 1, 0x7FFFFFFF, 0, 10, 10, 0);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 10, 10, 2, 2);
        ASSERT_NE(px, nullptr);
        for (int i = 0; i < 4; ++i) {
            uint32_t got;
            std::memcpy(&got, px + 4 * i, 4);
            EXPECT_EQ(got, c.expect[i]) << "bits " << std::hex << c.bits << " pixel " << i;
        }
        std::free(px);
    }
    set.entry = nullptr;
    set.frameTable = nullptr;
    GR_Texture_FreeAll();
}

}  // namespace

// A tile's image in an animation frame: frames wrap by the tile's own frame count both ways;
// a tile past the table has none.
TEST_F(TileDraw, FrameTableWrapsByTheFrameCount) {
    const struct {
        uint32_t tile;
        int32_t frame;
        uint32_t image;
    } kCases[] = {{1, 0, 1}, {1, 1, 5}, {1, 3, 5}, {1, -1, 5}, {2, 2, 2}, {2, -4, 2}, {3, 1, 0}, {4, 0, 0}};
    for (const auto& c : kCases) EXPECT_EQ(set.FrameTile(c.tile, c.frame), c.image) << c.tile << " " << c.frame;
}

// The table by index and by name: an empty slot has no record and no name that finds it, and the
// last record is found like any other.
TEST(BackgroundTable, LookupsByIndexAndName) {
    Background_FreeAll();
    const int32_t first = Background_Add(new CBackground(), "bg_first");
    const int32_t gap = Background_Add(nullptr, "bg_gap");
    const int32_t last = Background_Add(new CBackground(), "bg_last");
    EXPECT_EQ(Background_Count(), 3);
    const struct {
        const char* name;
        int32_t index;
    } kFinds[] = {{"bg_first", first}, {"bg_last", last}, {"bg_gap", -1}, {"bg_Last", -1}, {"", -1}};
    for (const auto& f : kFinds) EXPECT_EQ(Background_Find(f.name), f.index) << f.name;
    EXPECT_TRUE(Background_Exists(last));
    EXPECT_FALSE(Background_Exists(gap));
    EXPECT_FALSE(Background_Exists(3));
    EXPECT_STREQ(Background_GetName(last), "bg_last");
    EXPECT_STREQ(Background_GetName(gap), "<undefined>");
    Background_FreeAll();
    EXPECT_EQ(Background_Find("bg_first"), -1);
    EXPECT_STREQ(Background_GetName(0), "<undefined>");
    // A chunk whose count claims more entries than it holds is refused and leaves no table: a
    // header, then a count of 5 and one empty entry.
    std::vector<uint8_t> file(16, 0);
    file[8] = 5;
    GameDataChunk chunk;
    chunk.offset = 0;
    chunk.payloadOffset = 8;
    chunk.size = 8;
    GameDataView view(file.data(), file.size());
    EXPECT_FALSE(Background_Load(view, chunk, true));
    EXPECT_EQ(Background_Count(), 0);
}

// tileset_get_uvs and tileset_get_texture answer from the tile set's page entry; a missing tile
// set is reported and gets the default set or -1.
TEST_F(TileDraw, TileSetQueriesAnswerFromTheEntry) {
    static bool registered = false;
    if (!registered) {
        TilesetQueryBuiltins_Register();
        SurfaceBuiltins_Register();  // texture_get_uvs
        registered = true;
    }
    testsupport::VariableTablesScope tables;
    TPageEntry part{16, 8, 16, 8, 0, 0, 16, 8, 16, 8, static_cast<int16_t>(page)};
    auto* owned = new CBackground();
    owned->entry = &part;
    const int32_t id = Background_Add(owned, "ts_query");
    auto reals = [](const RValue& array) {
        std::vector<double> out;
        for (int32_t i = 0; i < array.arr->Length(); ++i) out.push_back(RValue_ToReal(array.arr->At(i)));
        return out;
    };
    const std::vector<double> expected = {0.25, 0.5, 0.5, 1.0, 0, 0, 1, 1};
    EXPECT_EQ(reals(testsupport::CallBuiltin("tileset_get_uvs", {RValue(double(id))})), expected);
    // The reference resolves to the same entry.
    const RValue ref = testsupport::CallBuiltin("tileset_get_texture", {RValue(double(id))});
    EXPECT_EQ(reals(testsupport::CallBuiltin("texture_get_uvs", {ref})), expected);
    // A trimmed entry drawn at half size on its page: 8 x 4 page pixels at (16, 8) covering 10 x 6
    // frame pixels at (2, 1) of a 16 x 8 frame.
    TPageEntry trimmed{16, 8, 8, 4, 2, 1, 10, 6, 16, 8, static_cast<int16_t>(page)};
    auto* small = new CBackground();
    small->entry = &trimmed;
    const int32_t trimmedId = Background_Add(small, "ts_trimmed");
    EXPECT_EQ(reals(testsupport::CallBuiltin("tileset_get_uvs", {RValue(double(trimmedId))})),
              (std::vector<double>{0.25, 0.5, 0.40625, 0.875, 2, 1, 0.5, 0.5}));

    const std::vector<double> defaults = {0, 0, 1, 1, 0, 0, 1, 1};
    const char* message = "Trying to get texture from non-existing background.";
    RValue missing;
    EXPECT_EQ(testsupport::ErrorOf([&] { missing = testsupport::CallBuiltin("tileset_get_uvs", {RValue(99.0)}); }),
              message);
    EXPECT_EQ(testsupport::ErrorOf([&] { testsupport::CallBuiltin("tileset_get_texture", {RValue(99.0)}); }), message);
    // Once the tile set is gone its reference resolves to nothing.
    Background_FreeAll();
    EXPECT_EQ(reals(testsupport::CallBuiltin("texture_get_uvs", {ref})), defaults);
}
