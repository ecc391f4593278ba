// Vector sprites: payload versions and their optional counts, payloads that run out, gradient
// colours, frame selection, anti-aliasing fringes and clip-depth masks (on the real device).
#include <gtest/gtest.h>

#include <array>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "assets/vector_sprite.h"
#include "data/file_locations.h"
#include "render/batcher.h"
#include "render/builtins_graphics.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/image_chunk.h"
#include "support/script_errors.h"
#include "gamedata/gamedata_view.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sprite_writer.h"

namespace {

// Little-endian words of a payload.
struct Payload {
    std::vector<uint8_t> bytes;
    Payload& I(int32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    Payload& F(float v) {
        int32_t i;
        std::memcpy(&i, &v, 4);
        return I(i);
    }
    Payload& Identity() { return F(1).F(0).F(0).F(0).F(1).F(0).F(0).F(0).F(1); }
};

struct Square {
    float x0, y0, x1, y1;  // twips
    uint32_t colour;       // bytes R, G, B, A
    int32_t halves = 1;    // its two triangles and its fringe entry, this many times over
};

// A shape of one solid square (two triangles); with fringe data (one entry, offsets) for versions 5+.
void AddSquareShape(Payload& p, int32_t version, int32_t id, const Square& s) {
    p.I(1).I(id).F(0).F(0).F(0).F(0);
    p.I(1);                  // subshapes
    p.I(1).I(0).I(1);        // fills, lines, blocks
    p.I(1).I(static_cast<int32_t>(s.colour));
    p.I(0).I(0).I(-1).I(4).I(0).I(2 * s.halves).I(0).I(0);  // unused, fill 0, no line, A P T D E
    if (version >= 5) p.I(s.halves).I(4);                    // fringe entries, offsets
    if (version >= 6) p.I(0).I(0);
    p.F(s.x0).F(s.y0).F(s.x1).F(s.y0).F(s.x1).F(s.y1).F(s.x0).F(s.y1);
    for (int32_t i = 0; i < s.halves; ++i) p.I(0).I(1).I(2).I(0).I(2).I(3);
    if (version >= 5) {
        for (int32_t i = 0; i < s.halves; ++i) p.I(0).I(1);
        p.F(-1).F(-1).F(1).F(-1).F(1).F(1).F(-1).F(1);
    }
}

struct Placed {
    int32_t item, depth, clipDepth;
    float dx, dy;  // twips
    std::array<int32_t, 4> mul = {256, 256, 256, 256};  // stored blue, green, red, alpha
    std::array<int32_t, 4> add = {0, 0, 0, 0};
};

// Precise masks of width x height pixels, one run-length stream each.
struct Masks {
    int32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> streams;
};

// A payload of the given shapes and one frame per list of placed objects, then the masks.
Payload Build(int32_t version, const std::vector<Square>& shapes, const std::vector<std::vector<Placed>>& frames,
              const Masks& masks = {}) {
    Payload p;
    if (version == 4) p.I(0);
    else p.I(static_cast<int32_t>(0x80000000u)).I(version);
    p.I(static_cast<int32_t>(shapes.size()));
    for (size_t i = 0; i < shapes.size(); ++i) AddSquareShape(p, version, static_cast<int32_t>(i) + 10, shapes[i]);
    p.I(0).I(static_cast<int32_t>(frames.size()));
    p.F(0).F(1280).F(0).F(1280);  // 64 x 64 pixels
    p.I(static_cast<int32_t>(masks.streams.size())).I(masks.width).I(masks.height);
    for (const auto& objects : frames) {
        p.I(static_cast<int32_t>(objects.size())).F(0).F(0).F(0).F(0);
        for (const Placed& o : objects) {
            p.I(1).I(o.item).I(o.depth).I(o.clipDepth);
            for (int32_t m : o.mul) p.I(m);
            for (int32_t a : o.add) p.I(a);
            p.F(0).F(0).F(0).F(0);
            p.F(1).F(0).F(o.dx).F(0).F(1).F(o.dy).F(0).F(0).F(1);
        }
    }
    for (const std::vector<uint8_t>& stream : masks.streams) {  // each padded to whole words
        p.I(static_cast<int32_t>(stream.size()));
        p.bytes.insert(p.bytes.end(), stream.begin(), stream.end());
        p.bytes.resize((p.bytes.size() + 3) & ~size_t{3}, 0);
    }
    return p;
}

struct PosColour {
    float x, y, z;
    uint32_t colour;
};
std::vector<PosColour> Pending() {
    const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
    std::vector<PosColour> out(static_cast<size_t>(b.count));
    if (b.count) std::memcpy(out.data(), b.staging, out.size() * 16);
    return out;
}

class VectorSprites : public ::testing::Test {
protected:
    void SetUp() override {
        GR_D3D_SetViewArea(0, 0, 128, 128, 0);
        float identity[16];
        Matrix_Identity(identity);
        Graphics::SetMatrix(MATRIX_WORLD, identity);
        // Room for whole sprites in one batch, as the program's earlier tests leave it: a batch
        // that fills up is handed on, and Pending() sees only the last one.
        Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 4096);
        Graphics::FlushBatch();
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        sprite.type = 1;
        sprite.name = "spr_vector";
    }
    void TearDown() override {
        g_DebugConsole = saved;
        Draw_Switches().swfAntiAlias = false;
        Graphics::FlushBatch();
        sprite.Clear();
        GR_Texture_FreeAll();
    }
    bool Load(const Payload& p) { return sprite.LoadVectorData(p.bytes.data(), p.bytes.size(), 0, 0); }

    CSprite sprite;
    tagIConsole* saved = nullptr;
    testsupport::CaptureConsole console;
};

TEST_F(VectorSprites, VersionsDecideTheBlockCounts) {
    const Square red{0, 0, 200, 200, 0xFF0000FFu};
    for (int32_t version : {4, 5, 6}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(Load(Build(version, {red}, {{{0, 1, 0, 0, 0}}})));
        const VectorDrawBlock& block = sprite.vectorData->items[0].subshapes[0].blocks[0];
        EXPECT_EQ(sprite.vectorData->version, version);
        EXPECT_EQ(block.fillTriangles.size(), 6u);
        EXPECT_EQ(block.fillFringe.size(), version >= 5 ? 2u : 0u);
        EXPECT_EQ(sprite.num_subimages, 1);
        EXPECT_EQ(sprite.width, 64);
        EXPECT_EQ(sprite.bbox_right, 64);
        EXPECT_EQ(sprite.radius, 90);  // the far corner of the box, truncated
    }
    // A payload cut anywhere leaves no vector data, with one line.
    const Payload whole = Build(6, {red}, {{{0, 1, 0, 0, 0}}});
    for (size_t cut : {size_t{2}, size_t{40}, whole.bytes.size() / 2, whole.bytes.size() - 4}) {
        SCOPED_TRACE(cut);
        Payload shorter = whole;
        shorter.bytes.resize(cut);
        EXPECT_FALSE(Load(shorter));
        EXPECT_EQ(sprite.vectorData, nullptr);
        EXPECT_NE(console.Take().find("runs out"), std::string::npos);
    }
    // Counts that cannot fit are refused before anything is allocated for them.
    Payload huge;
    huge.I(0).I(0x7FFFFFFF);
    EXPECT_FALSE(Load(huge));
}

// Mask streams of any length are read one after the other, each from the word after the last:
// runs of (byte & 0x7F) + 1 pixels, set when the top bit is, rows most significant bit first.
TEST_F(VectorSprites, MasksOfEveryStreamLengthDecodePerFrame) {
    const Square red{0, 0, 200, 200, 0xFF0000FFu};
    const std::vector<std::vector<uint8_t>> streams = {
        {0x83},                          // 4 set, the rest clear
        {0x01, 0x81, 0x01, 0x81, 0x01},  // 2 clear, 2 set, twice
        {0x80, 0x05},                    // 1 set
        {0x00, 0x80, 0x05},
    };
    const std::vector<std::vector<uint8_t>> expected = {{0xF0}, {0x33}, {0x80}, {0x40}};
    std::vector<std::vector<Placed>> frames(streams.size(), std::vector<Placed>{{0, 1, 0, 0, 0}});
    ASSERT_TRUE(Load(Build(6, {red}, frames, Masks{8, 1, streams})));
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(sprite.width, 8);
    EXPECT_EQ(sprite.height, 1);
    EXPECT_TRUE(sprite.perFrameMasks);
    EXPECT_EQ(sprite.generatedMasks, expected);
}

TEST_F(VectorSprites, GradientColoursBetweenRecords) {
    VectorFill fill;
    fill.records = {{100, 0xFF0000FFu}, {255, 0xFFFF0000u}};  // opaque red, then opaque blue
    // Ratio 200: t = trunc(100 * 256 / 155) = 165 of the way from red to blue.
    const uint32_t c = VectorGradient_ColourAt(fill, 200);
    EXPECT_EQ(c & 0xFF, 255u - 165u);
    EXPECT_EQ((c >> 16) & 0xFF, (255u * 165u) >> 8);
    EXPECT_EQ(c >> 24, 255u);
    EXPECT_EQ(VectorGradient_ColourAt(fill, 20), 0xFF0000FFu);
    EXPECT_EQ(VectorGradient_ColourAt(fill, 300), 0xFFFF0000u);
}

TEST_F(VectorSprites, FramesWrapAndFringesFollowTheSwitch) {
    const Square red{0, 0, 200, 200, 0xFF0000FFu};
    // Frame f places the square f x 20 pixels to the right.
    ASSERT_TRUE(Load(Build(5, {red}, {{{0, 1, 0, 0, 0}}, {{0, 1, 0, 400, 0}}, {{0, 1, 0, 800, 0}}})));
    sprite.Draw(-1, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0f);
    std::vector<PosColour> v = Pending();
    ASSERT_EQ(v.size(), 6u);  // no fringe with anti-aliasing off
    EXPECT_FLOAT_EQ(v[0].x, 50);  // frame 2
    EXPECT_FLOAT_EQ(v[0].y, 10);
    EXPECT_EQ(v[0].colour, 0xFE0000FEu);  // (255 x 255) >> 8 per channel
    Graphics::FlushBatch();
    // The switch as scripts set it: a truth value, on only above 0.5.
    int32_t id = -1;
    if (!Function_Find("draw_enable_swf_aa", &id)) DrawStateBuiltins_Register();
    testsupport::VariableTablesScope tables;
    testsupport::CallBuiltin("draw_enable_swf_aa", {RValue(1.0)});
    sprite.Draw(0, 10, 10, 1, 1, 0, 0x00FF00, 0.5f);
    v = Pending();
    ASSERT_EQ(v.size(), 12u);  // one fringe entry, then the triangles
    EXPECT_EQ(v[0].colour, 0x7E000000u);  // inner: red x green draw colour, alpha (255 x 127) >> 8
    EXPECT_EQ(v[2].colour >> 24, 0u);     // outer: alpha 0
    Graphics::FlushBatch();
    testsupport::CallBuiltin("draw_enable_swf_aa", {RValue(0.4)});
    sprite.Draw(0, 10, 10, 1, 1, 0, 0x00FF00, 0.5f);
    EXPECT_EQ(Pending().size(), 6u);
    Graphics::FlushBatch();
    // An instance's own sprite at its image index, truncated; the simple form untransformed, white.
    SpriteInstanceView view;
    view.imageIndex = 1.7f;
    view.x = view.y = 10;
    view.blend = 0x00FF00;
    view.alpha = 0.5f;
    sprite.DrawInstanceSimple(view);
    v = Pending();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 30);  // frame 1
    EXPECT_EQ(v[0].colour, 0xFE0000FEu);
}

// An object's colour transform, stored blue, green, red, alpha: red multiplied by a half, adds of
// 10 red, 20 green, 30 blue and 40 alpha. A red square (255, 0, 0, 255) drawn white at alpha 1:
// inside red ((255 x 255) >> 8) x 128 >> 8 + 10 = 137, green 20, blue 30, alpha 254 + 40 held
// at 255; its fringe takes no red add (127) and the alpha add alone (40).
TEST_F(VectorSprites, ColourTransformsOfThePlacedObject) {
    const Square red{0, 0, 200, 200, 0xFF0000FFu};
    Placed placed{0, 1, 0, 0, 0};
    placed.mul = {256, 256, 128, 256};
    placed.add = {30, 20, 10, 40};
    ASSERT_TRUE(Load(Build(5, {red}, {{placed}})));
    Draw_Switches().swfAntiAlias = true;
    sprite.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0f);
    const std::vector<PosColour> v = Pending();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].colour, 0xFF1E1489u);  // inner vertex of the fringe
    EXPECT_EQ(v[2].colour, 0x281E147Fu);  // outer vertex
    EXPECT_EQ(v[6].colour, 0xFF1E1489u);  // the triangles
}

// Fringe entries go to the batch in reservations of at most 2730 (6 vertices each), triangles in
// reservations of at most 5461 (3 vertices each): one entry or triangle more takes one more.
TEST_F(VectorSprites, FringesAndTrianglesAreReservedInBoundedRuns) {
    struct Case {
        int32_t halves;  // fringe entries; twice as many triangles
        int32_t fringeRuns, triangleRuns;
    };
    Draw_Switches().swfAntiAlias = true;
    for (const Case& k : {Case{1, 1, 1}, Case{2730, 1, 1}, Case{2731, 2, 2}, Case{5461, 3, 2}}) {
        SCOPED_TRACE(k.halves);
        ASSERT_TRUE(Load(Build(5, {Square{0, 0, 200, 200, 0xFF0000FFu, k.halves}}, {{{0, 1, 0, 0, 0}}})));
        Graphics::FlushBatch();
        const int32_t before = Graphics::g_PendingBatch.reservations;
        sprite.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1.0f);
        EXPECT_EQ(Graphics::g_PendingBatch.reservations - before, k.fringeRuns + k.triangleRuns);
        EXPECT_EQ(console.Take(), "");
        Graphics::FlushBatch();
        sprite.Clear();
        sprite.type = 1;
    }
}

// Gradient and bitmap fills: textured vertices on their own pages, coordinates from the fill
// matrix (gradient space -16384..16384 onto 0..1; bitmap pixels over the bitmap's size).
TEST_F(VectorSprites, GradientAndBitmapFillsMapTheirMatrices) {
    Payload p;
    p.I(0).I(3);
    // Item 0: a raw 2 x 1 bitmap (red, blue), id 5.
    p.I(2).I(5).I(6).I(2).I(1).I(8).I(0).I(0).I(static_cast<int32_t>(0xFF0000FFu)).I(static_cast<int32_t>(0xFFFF0000u));
    auto shape = [&](int32_t id, auto&& fill) {
        p.I(1).I(id).F(0).F(0).F(0).F(0).I(1).I(1).I(0).I(1);
        fill();
        p.I(0).I(0).I(-1).I(3).I(0).I(1).I(0).I(0);
        p.F(0).F(0).F(16384).F(0).F(0).F(16384);
        p.I(0).I(1).I(2);
    };
    // Item 1: a linear gradient, identity matrix, red at 0 to blue at 255.
    shape(6, [&] { p.I(2).I(0).Identity().I(2).I(0).I(static_cast<int32_t>(0xFF0000FFu)).I(255).I(static_cast<int32_t>(0xFFFF0000u)); });
    // Item 2: the bitmap, clamped, identity matrix.
    shape(7, [&] { p.I(3).I(1).I(5).Identity(); });
    p.I(0).I(2).F(0).F(1280).F(0).F(1280).I(0).I(0).I(0);
    for (int32_t item : {1, 2}) {
        p.I(1).F(0).F(0).F(0).F(0);
        p.I(1).I(item).I(1).I(0).I(256).I(256).I(256).I(256).I(0).I(0).I(0).I(0).F(0).F(0).F(0).F(0);
        p.Identity();
    }
    ASSERT_TRUE(Load(p));
    const VectorData& data = *sprite.vectorData;
    ASSERT_EQ(data.items.size(), 3u);
    EXPECT_EQ(data.items[0].width, 2);
    EXPECT_GE(data.items[0].texture, 0);
    const VectorFill& gradient = *data.items[1].subshapes[0].fills[0];
    EXPECT_GE(gradient.texture, 0);
    EXPECT_EQ(data.items[2].subshapes[0].fills[0]->itemIndex, 0);

    struct TexVert {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    auto drawn = [](int frame, CSprite& s) {
        Graphics::FlushBatch();
        s.Draw(frame, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
        std::vector<TexVert> out(static_cast<size_t>(b.count));
        if (b.count) std::memcpy(out.data(), b.staging, out.size() * sizeof(TexVert));
        EXPECT_EQ(b.stride, 24);
        return out;
    };
    std::vector<TexVert> g = drawn(0, sprite);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_FLOAT_EQ(g[0].u, 0.5f);   // twip 0 is the middle of gradient space
    EXPECT_FLOAT_EQ(g[1].u, 1.0f);   // twip 16384 its end
    EXPECT_FLOAT_EQ(g[1].x, 819.2f);
    g_RenderStateManager.SetSamplerState(0, SS_ADDRESSU, 0);  // wrap before the clamped bitmap fill
    std::vector<TexVert> b = drawn(1, sprite);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_FLOAT_EQ(b[1].u, 8192.0f);  // 16384 bitmap pixels over a width of 2
    EXPECT_FLOAT_EQ(b[2].v, 16384.0f);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, SS_ADDRESSU), 0u);  // put back after the draw
}

TEST_F(VectorSprites, TiledCopiesAlongOneAxis) {
    const Square red{0, 0, 200, 200, 0xFF0000FFu};
    ASSERT_TRUE(Load(Build(4, {red}, {{{0, 1, 0, 0, 0}}})));
    sprite.width = sprite.height = 10;
    // Across only, from x 3 over a region 0..25: copies at -7, 3, 13 and 23, all in the row at y 50.
    sprite.DrawVectorTiled(0, 3, 50, 1, 1, true, false, 0, 0, 25, 100, 0xFFFFFF, 1);
    const std::vector<PosColour> v = Pending();
    ASSERT_EQ(v.size(), 24u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i * 6].x, -7.0f + 10.0f * static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(v[i * 6].y, 50) << i;
    }
    Graphics::FlushBatch();
    sprite.DrawVectorTiled(0, 3, 50, 0, 1, true, true, 0, 0, 25, 100, 0xFFFFFF, 1);
    EXPECT_EQ(Graphics::g_PendingBatch.count, 0);  // scale 0 draws nothing
}

TEST_F(VectorSprites, GameDataRecordsCarryThePayload) {
    const Square red{0, 0, 200, 200, 0xFF0000FFu};
    const Payload p = Build(6, {red}, {{{0, 1, 0, 0, 0}}, {{0, 1, 0, 20, 0}}});
    gamedata::SpriteDef whole{.name = "spr_shape", .width = 5, .height = 5, .type = 1};
    whole.vectorVersion = 6;
    whole.vectorPayload = p.bytes;
    gamedata::SpriteDef cut = whole;
    cut.name = "spr_cut";
    cut.vectorPayload.resize(p.bytes.size() - 8);  // runs out at the end of the chunk
    gamedata::GameDataWriter writer;
    writer.AddChunk("SPRT", gamedata::BuildSpriteChunk({whole, cut}, true));
    std::string error;
    auto image = writer.Build(&error);
    ASSERT_TRUE(image) << error;
    const GameDataChunk chunk = testsupport::ImageChunk(*image, "SPRT");
    GameDataView view(image->bytes.data(), image->bytes.size());
    ASSERT_TRUE(Sprite_Load(view, chunk, true)) << view.Error();
    const CSprite* shape = Sprite_Get(0);
    ASSERT_NE(shape->vectorData, nullptr);
    EXPECT_EQ(shape->type, 1);
    EXPECT_EQ(shape->num_subimages, 2);
    EXPECT_TRUE(shape->vectorFromData);
    EXPECT_EQ(shape->width, 64);
    // The record's own box stays for a game-data sprite without precise masks.
    EXPECT_EQ(Sprite_Get(1)->vectorData, nullptr);
    EXPECT_NE(console.Text().find("Vector sprite spr_cut"), std::string::npos);
    Sprite_Free();
}

TEST_F(VectorSprites, RunTimeVectorFiles) {
    const Square red{0, 0, 200, 200, 0xFF0000FFu};
    const Payload p = Build(6, {red}, {{{0, 1, 0, 0, 0}}, {{0, 1, 0, 0, 0}}});
    const std::string path = (std::filesystem::temp_directory_path() / "zanther_vector_test.vxs").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(p.bytes.data(), 1, p.bytes.size(), f);
    std::fclose(f);
    LoadSave_SetSandboxOff(true);
    const int32_t index = Sprite_Add(path.c_str(), 1, true, false, false, 3, 4);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->type, 1);
    EXPECT_EQ(s->num_subimages, 2);
    EXPECT_FALSE(s->use_mask);  // no masks in the file
    EXPECT_EQ(s->xoffset, 3);
    EXPECT_EQ(s->bbox_bottom, 64);
    // A cut file loads nothing and leaves the table as it was.
    f = std::fopen(path.c_str(), "wb");
    std::fwrite(p.bytes.data(), 1, p.bytes.size() / 2, f);
    std::fclose(f);
    const int32_t count = Sprite_Count();
    EXPECT_EQ(Sprite_Add(path.c_str(), 1, true, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), count);
    LoadSave_SetSandboxOff(false);
    std::remove(path.c_str());
    Sprite_Free();
}

// On the device: a mask (clip depth 5, depth 1) over the left half; a red square at depth 2
// shows only inside it; a green bar at depth 6 draws unmasked.
TEST(VectorSpritePixels, ClipDepthsMaskTheObjectsUpToThem) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    CSprite sprite;
    sprite.type = 1;
    const Square mask{0, 0, 400, 1280, 0xFFFFFFFFu}, red{0, 0, 1280, 600, 0xFF0000FFu},
        green{0, 800, 1280, 1000, 0xFF00FF00u};
    const Payload p = Build(6, {mask, red, green}, {{{0, 1, 5, 0, 0}, {1, 2, 0, 0, 0}, {2, 6, 0, 0, 0}}});
    ASSERT_TRUE(sprite.LoadVectorData(p.bytes.data(), p.bytes.size(), 0, 0));
    ASSERT_TRUE(Start_Frame());
    GR_D3D_SetViewArea(0, 0, 64, 64, 0);
    Graphics::Clear(0xFF000000u, 1.0f, 0, 7);
    sprite.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    ASSERT_TRUE(End_Frame(false));
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
    ASSERT_NE(px, nullptr);
    auto rgb = [&](int x, int y) {
        const uint8_t* q = px + (static_cast<size_t>(y) * 64 + x) * 4;
        return (q[0] << 16) | (q[1] << 8) | q[2];
    };
    // Vector colours come out at 254 of 255 ((255 x 255) >> 8), blended at alpha 254: 253.
    EXPECT_EQ(rgb(5, 10), 0xFD0000);   // red inside the mask
    EXPECT_EQ(rgb(40, 10), 0x000000);  // red outside the mask: hidden
    EXPECT_EQ(rgb(5, 45), 0x00FD00);   // green, unmasked, inside the mask's area
    EXPECT_EQ(rgb(40, 45), 0x00FD00);  // and outside it
    EXPECT_EQ(rgb(40, 60), 0x000000);  // the mask itself writes no colour
    std::free(px);
    sprite.Clear();
    GR_Texture_FreeAll();
}

}  // namespace
