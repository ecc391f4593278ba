// The sprite draw family and the nine-slice drawer: which frame each member draws, culling
// against the view, the stretched and refused forms, failure lines, the nine-slice grid in every
// tile mode with its layout cache, and pixels on the real device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "assets/nine_slice.h"
#include "assets/sprite.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"

namespace {

struct Vert {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The vertices the batcher received since `from` (the pending batch's count then; a draw that
// starts a new batch restarts the count, so callers flush first with Fresh()).
int32_t Fresh() {
    Graphics::FlushBatch();
    return Graphics::g_PendingBatch.count;
}
std::vector<Vert> Since(int32_t from) {
    const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
    std::vector<Vert> out;
    for (int32_t i = from; i < b.count; ++i) {
        Vert v{};
        std::memcpy(&v, b.staging + static_cast<size_t>(i) * 24, 24);
        out.push_back(v);
    }
    return out;
}

// A sprite of `frames` 16 x 16 frames side by side on one 64 x 32 page (frame i at x = 16 i),
// entries owned by the sprite.
CSprite* MakeSprite(int32_t page, int32_t frames, int32_t width = 16, int32_t height = 16) {
    auto* s = new CSprite();
    s->width = width;
    s->height = height;
    s->ownedEntries.resize(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        TPageEntry& e = s->ownedEntries[static_cast<size_t>(i)];
        e.x = static_cast<int16_t>(16 * i);
        e.width = e.croppedWidth = e.frameWidth = static_cast<int16_t>(width);
        e.height = e.croppedHeight = e.frameHeight = static_cast<int16_t>(height);
        e.texturePage = static_cast<int16_t>(page);
    }
    for (TPageEntry& e : s->ownedEntries) s->frames.push_back(&e);
    s->framesOwned = true;
    s->num_subimages = frames;
    s->ComputeRadius();
    return s;
}

class SpriteDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        Graphics::FlushBatch();
        std::vector<uint8_t> pixels(64 * 32 * 4, 0xFF);
        page = GR_Texture_AddFromData(64, 32, pixels.data(), static_cast<int32_t>(pixels.size()));
        ASSERT_GE(page, 0);
        GR_D3D_SetViewArea(0, 0, 64, 64, 0);
        float identity[16];
        Matrix_Identity(identity);
        Graphics::SetMatrix(MATRIX_WORLD, identity);
        sprite = MakeSprite(page, 4);
        index = Sprite_Add(sprite, "spr_four");
        saved = g_DebugConsole;
        g_DebugConsole = &console;
    }
    void TearDown() override {
        g_DebugConsole = saved;
        g_NoCulling = false;
        Graphics::FlushBatch();
        Sprite_Free();
        GR_Texture_FreeAll();
    }
    // The frame a draw showed (from its first texture coordinate), or -1 when nothing was drawn.
    template <typename F>
    int DrawnFrame(F&& draw) {
        const int32_t from = Fresh();
        draw();
        std::vector<Vert> v = Since(from);
        if (v.empty()) return -1;
        float u = v[0].u;
        for (const Vert& x : v) u = std::fmin(u, x.u);
        return static_cast<int>(std::lround(u * 4));
    }

    int32_t page = -1;
    int32_t index = -1;
    CSprite* sprite = nullptr;
    tagIConsole* saved = nullptr;
    testsupport::CaptureConsole console;
};

TEST_F(SpriteDrawTest, FrameNumbersWrapPerMember) {
    CSprite* s = sprite;
    auto inst = [](float image) {
        SpriteInstanceView v;
        v.imageIndex = image;
        v.x = v.y = 20;
        return v;
    };
    struct Case {
        double frame;
        int draw, simple, instance, integerMembers;
    } const cases[] = {
        {-0.5, 3, 0, 0, 0},  // floor for Draw, truncation elsewhere
        {6, 2, 2, 2, 2},
        {-5, 3, 3, 3, 3},
        {1.9, 1, 1, 1, 1},
        {4, 0, 0, 0, 0},  // the frame count itself is the first frame again
        {3.99, 3, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(DrawnFrame([&] { s->Draw(c.frame, 20, 20, 1, 1, 0, 0xFFFFFF, 1); }), c.draw);
        EXPECT_EQ(DrawnFrame([&] { s->DrawSimple(c.frame, 20, 20); }), c.simple);
        EXPECT_EQ(DrawnFrame([&] { s->DrawInstance(inst(static_cast<float>(c.frame))); }), c.instance);
        EXPECT_EQ(DrawnFrame([&] { s->DrawInstanceSimple(inst(static_cast<float>(c.frame))); }), c.instance);
        const int32_t f = static_cast<int32_t>(c.frame);
        EXPECT_EQ(DrawnFrame([&] { s->DrawStretched(f, 0, 0, 8, 8, 0xFFFFFF, 1); }), c.integerMembers);
        EXPECT_EQ(DrawnFrame([&] { s->DrawPart(f, 0, 0, 16, 16, 0, 0, 1, 1, 0xFFFFFF, 1); }), c.integerMembers);
        EXPECT_EQ(DrawnFrame([&] { s->DrawGeneral(f, 0, 0, 16, 16, 0, 0, 1, 1, 0, 1, 2, 3, 4, 1); }),
                  c.integerMembers);
        EXPECT_EQ(DrawnFrame([&] { s->DrawPos(f, 0, 0, 16, 0, 16, 16, 0, 16, 0xFFFFFFFF, 1); }), c.integerMembers);
    }
    // A sequence refuses negative frames to all but the instance draws; no frames draw nothing.
    s->hasSequence = true;
    EXPECT_EQ(DrawnFrame([&] { s->Draw(-1, 20, 20, 1, 1, 0, 0, 1); }), -1);
    EXPECT_EQ(DrawnFrame([&] { s->DrawInstance(inst(-1)); }), 3);
    s->hasSequence = false;
    s->num_subimages = 0;
    EXPECT_EQ(DrawnFrame([&] { s->Draw(0, 20, 20, 1, 1, 0, 0, 1); }), -1);
    EXPECT_EQ(DrawnFrame([&] { s->DrawInstance(inst(0)); }), -1);
}

TEST_F(SpriteDrawTest, CullingUsesTheScaledRadiusAndCanBeSwitchedOff) {
    // Radius 23 (the corner of a 16 x 16 frame from its origin at 0, 0); the view is 0..64.
    ASSERT_EQ(sprite->radius, 23);
    CSprite* s = sprite;
    EXPECT_EQ(DrawnFrame([&] { s->Draw(0, -30, 20, 1, 1, 0, 0xFFFFFF, 1); }), -1);
    EXPECT_EQ(DrawnFrame([&] { s->Draw(0, -30, 20, -2, 1, 0, 0xFFFFFF, 1); }), 0);
    EXPECT_EQ(DrawnFrame([&] { s->DrawSimple(0, -30, 20); }), -1);
    EXPECT_EQ(DrawnFrame([&] { s->DrawSimple(0, -23, 20); }), 0);  // touching counts as inside
    // The world matrix moves the sphere: translated by 100 the sprite at -30 is in view.
    float world[16];
    Matrix_Identity(world);
    world[12] = 100;
    Graphics::SetMatrix(MATRIX_WORLD, world);
    EXPECT_EQ(DrawnFrame([&] { s->Draw(0, -30, 20, 1, 1, 0, 0xFFFFFF, 1); }), 0);
    Matrix_Identity(world);
    Graphics::SetMatrix(MATRIX_WORLD, world);
    g_NoCulling = true;
    EXPECT_EQ(DrawnFrame([&] { s->Draw(0, -5000, 20, 1, 1, 0, 0xFFFFFF, 1); }), 0);
    g_NoCulling = false;
    // General draws cull their part about its centre.
    EXPECT_EQ(DrawnFrame([&] { s->DrawGeneral(0, 0, 0, 16, 16, 200, 0, 1, 1, 0, 1, 2, 3, 4, 1); }), -1);
}

// Where each member puts a 16 x 16 frame whose origin is (3, 5), drawn at (20, 30): its box
// {left, top, right, bottom}; a nine-slice sprite scales its origin with the drawn size.
TEST_F(SpriteDrawTest, EveryMemberPlacesTheOrigin) {
    sprite->xoffset = 3;
    sprite->yoffset = 5;
    auto box = [](const std::vector<Vert>& v) {
        std::vector<float> b = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vert& x : v) {
            b[0] = std::fmin(b[0], x.x), b[1] = std::fmin(b[1], x.y);
            b[2] = std::fmax(b[2], x.x), b[3] = std::fmax(b[3], x.y);
        }
        return b;
    };
    SpriteInstanceView inst;
    inst.x = 20;
    inst.y = 30;
    inst.xscale = 2;
    inst.yscale = 1;
    CSprite* s = sprite;
    auto drawn = [&](auto&& draw) {
        const int32_t from = Fresh();
        draw();
        return box(Since(from));
    };
    struct Case {
        const char* member;
        std::function<void()> draw;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"Draw", [&] { s->Draw(0, 20, 30, 1, 1, 0, 0xFFFFFF, 1); }, {17, 25, 33, 41}},
        {"Draw scaled", [&] { s->Draw(0, 20, 30, 2, 1, 0, 0xFFFFFF, 1); }, {14, 25, 46, 41}},
        {"DrawSimple", [&] { s->DrawSimple(0, 20, 30); }, {17, 25, 33, 41}},
        {"DrawInstance", [&] { s->DrawInstance(inst); }, {14, 25, 46, 41}},
        {"DrawInstanceSimple", [&] { s->DrawInstanceSimple(inst); }, {17, 25, 33, 41}},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.draw), c.expected) << c.member;

    testsupport::VariableTablesScope tables;
    auto* nine = new CNineSliceData();
    nine->enabled = true;
    nine->left = nine->top = nine->right = nine->bottom = 4;
    sprite->SetNineSlice(nine);
    for (const Case& c : cases) EXPECT_EQ(drawn(c.draw), c.expected) << "nine-slice " << c.member;
    EXPECT_EQ(drawn([&] { s->Draw(0, 20, 30, 1, 2, 0, 0xFFFFFF, 1); }), (std::vector<float>{17, 20, 33, 52}));
    sprite->SetNineSlice(nullptr);
}

TEST_F(SpriteDrawTest, StretchedIgnoresTheOriginAndRefusesEmptySizes) {
    sprite->xoffset = sprite->yoffset = 8;
    const int32_t from = Fresh();
    sprite->DrawStretched(1, 10, 20, 32, 8, 0x0000FF, 0.5f);
    std::vector<Vert> v = Since(from);
    ASSERT_EQ(v.size(), 6u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Vert& x : v) {
        minX = std::fmin(minX, x.x), maxX = std::fmax(maxX, x.x);
        minY = std::fmin(minY, x.y), maxY = std::fmax(maxY, x.y);
    }
    EXPECT_FLOAT_EQ(minX, 10);
    EXPECT_FLOAT_EQ(maxX, 42);
    EXPECT_FLOAT_EQ(minY, 20);
    EXPECT_FLOAT_EQ(maxY, 28);
    EXPECT_EQ(v[0].colour, 0x7F0000FFu);
    for (float w : {0.0f, -4.0f}) {
        const int32_t before = Fresh();
        sprite->DrawStretched(0, 0, 0, w, 8, 0xFFFFFF, 1);
        EXPECT_EQ(Graphics::g_PendingBatch.count, before);
    }
}

TEST_F(SpriteDrawTest, FailedPageDrawsWriteANumberedLineAndGoOn) {
    sprite->ownedEntries[2].texturePage = 999;  // no such page
    SpriteInstanceView inst;
    inst.imageIndex = 2;
    inst.x = inst.y = 20;
    sprite->DrawInstance(inst);
    sprite->Draw(2, 20, 20, 1, 1, 0, 0, 1);
    sprite->DrawSimple(2, 20, 20);
    sprite->DrawStretched(2, 0, 0, 4, 4, 0, 1);
    EXPECT_EQ(console.Take(),
              "Error attempting to draw sprite (3) spr_four\n"
              "Error attempting to draw sprite spr_four\n"
              "Error attempting to draw sprite (7) spr_four\n"
              "Error attempting to draw sprite (10) spr_four\n");
    // A sprite drawn from whole pages: the texture-id numbers.
    CSprite pages;
    pages.width = pages.height = 16;
    pages.num_subimages = 2;
    pages.textureIds = {page, 999};
    pages.name = "spr_pages";
    pages.ComputeRadius();
    EXPECT_EQ(DrawnFrame([&] { pages.DrawSimple(0, 20, 20); }), 0);
    pages.DrawSimple(1, 20, 20);
    EXPECT_EQ(console.Take(), "Error attempting to draw sprite (6) spr_pages\n");
    EXPECT_EQ(DrawnFrame([&] { pages.DrawStretched(0, 0, 0, 4, 4, 0, 1); }), 0);
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(DrawnFrame([&] { pages.DrawStretched(1, 0, 0, 4, 4, 0, 1); }), -1);
    EXPECT_EQ(console.Take(), "Error attempting to draw sprite (11) spr_pages\n");
}

TEST_F(SpriteDrawTest, NineSliceSpritesAreRefusedByThePartForms) {
    testsupport::VariableTablesScope tables;
    auto* nine = new CNineSliceData();
    nine->enabled = true;
    nine->left = nine->top = nine->right = nine->bottom = 4;
    sprite->SetNineSlice(nine);
    const std::string refusal = "This function can't be used to draw sprites that have nine-slice drawing enabled";
    CSprite* s = sprite;
    EXPECT_EQ(testsupport::ErrorOf([&] { s->DrawPart(0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1); }), refusal);
    EXPECT_EQ(testsupport::ErrorOf([&] { s->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0, 1); }), refusal);
    EXPECT_EQ(testsupport::ErrorOf([&] { s->DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1); }), refusal);
    EXPECT_EQ(testsupport::ErrorOf([&] { s->DrawGeneral(0, 0, 0, 4, 4, 10, 10, 1, 1, 0, 0, 0, 0, 0, 1); }), refusal);
    // Outside the view the general form is culled before it looks at the nine-slice setting.
    EXPECT_EQ(testsupport::ErrorOf([&] { s->DrawGeneral(0, 0, 0, 4, 4, 500, 10, 1, 1, 0, 0, 0, 0, 0, 1); }), "");
    // The transformed draw goes through the nine-slice drawer: 54 vertices of nine quads.
    const int32_t from = Fresh();
    s->Draw(0, 20, 20, 2, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Graphics::g_PendingBatch.count - from, 54);
    s->SetNineSlice(nullptr);
}

// ---- Nine-slice grid ------------------------------------------------------------------------------

class NineSliceDrawTest : public SpriteDrawTest {
protected:
    void SetUp() override {
        SpriteDrawTest::SetUp();
        tables = std::make_unique<testsupport::VariableTablesScope>();
        big = MakeSprite(page, 1, 32, 32);
        bigIndex = Sprite_Add(big, "spr_panel");
        nine = new CNineSliceData();
        nine->enabled = true;
        nine->left = nine->top = nine->right = nine->bottom = 8;
        big->SetNineSlice(nine);
    }
    void TearDown() override {
        big->SetNineSlice(nullptr);
        SpriteDrawTest::TearDown();
        tables.reset();
    }
    std::vector<Vert> DrawNine(float w, float h, float angle = 0, bool ignoreOrigin = false) {
        const int32_t from = Fresh();
        nine->Draw(100, 50, w, h, angle, 0xFFFFFF, 1, 0, big, ignoreOrigin);
        return Since(from);
    }
    // The distinct x positions (relative to the draw point) of the vertices, sorted.
    static std::vector<float> Xs(const std::vector<Vert>& v) {
        std::vector<float> xs;
        for (const Vert& p : v)
            if (std::find(xs.begin(), xs.end(), p.x - 100) == xs.end()) xs.push_back(p.x - 100);
        std::sort(xs.begin(), xs.end());
        return xs;
    }
    // The quads (two triangles each) whose top-left corner lies on the centre row at y 8..24.
    struct Quad {
        float x0, x1, u0, u1;
    };
    static std::vector<Quad> CentreRow(const std::vector<Vert>& v) {
        std::vector<Quad> quads;
        for (size_t q = 0; q + 6 <= v.size(); q += 6) {
            float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f;
            float u0 = 0, u1 = 0;
            for (size_t i = q; i < q + 6; ++i) {
                y0 = std::fmin(y0, v[i].y - 50);
                if (v[i].x - 100 < x0) x0 = v[i].x - 100, u0 = v[i].u * 64;
                if (v[i].x - 100 > x1) x1 = v[i].x - 100, u1 = v[i].u * 64;
            }
            if (y0 == 8 && x0 >= 8 && x1 <= 48) quads.push_back({x0, x1, u0, u1});
        }
        std::sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) { return a.x0 < b.x0; });
        return quads;
    }

    std::unique_ptr<testsupport::VariableTablesScope> tables;
    CSprite* big = nullptr;
    int32_t bigIndex = -1;
    CNineSliceData* nine = nullptr;
};

TEST_F(NineSliceDrawTest, StretchKeepsCornersAndCutsNarrowDraws) {
    struct Case {
        float width;
        std::vector<float> xs;  // grid columns
        float rightU1;          // where the right slice's source ends (frame pixels)
    } const cases[] = {
        {64, {0, 8, 56, 64}, 32},
        {12, {0, 8, 12}, 28},  // the right slice shows its first 4 columns
        {6, {0, 6}, 6},        // only the left slice's first 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<Vert> v = DrawNine(c.width, 32);
        ASSERT_EQ(v.size(), 54u);
        EXPECT_EQ(Xs(v), c.xs);
        float maxU = 0;
        for (const Vert& p : v) maxU = std::fmax(maxU, p.u * 64);
        EXPECT_FLOAT_EQ(maxU, c.rightU1);
    }
    // A sprite whose frame is a texture of its own (a sprite made at run time) is cut the same.
    auto* own = new CSprite();
    own->width = own->height = 32;
    own->num_subimages = 1;
    own->textureIds = {page};
    own->ComputeRadius();
    Sprite_Add(own, "spr_own_texture");
    for (const float width : {64.0f, 12.0f}) {
        SCOPED_TRACE(width);
        const std::vector<Vert> fromEntry = DrawNine(width, 32);
        const int32_t from = Fresh();
        nine->Draw(100, 50, width, 32, 0, 0xFFFFFF, 1, 0, own, false);
        const std::vector<Vert> fromTexture = Since(from);
        ASSERT_EQ(fromTexture.size(), fromEntry.size());
        for (size_t i = 0; i < fromEntry.size(); ++i) {
            EXPECT_EQ(fromTexture[i].x, fromEntry[i].x) << i;
            EXPECT_EQ(fromTexture[i].y, fromEntry[i].y) << i;
            EXPECT_EQ(fromTexture[i].u, fromEntry[i].u) << i;
            EXPECT_EQ(fromTexture[i].v, fromEntry[i].v) << i;
        }
    }
    // Height 32 keeps the rows at 0, 8, 24, 32.
    std::vector<Vert> v = DrawNine(64, 32);
    std::vector<float> ys;
    for (const Vert& p : v)
        if (std::find(ys.begin(), ys.end(), p.y - 50) == ys.end()) ys.push_back(p.y - 50);
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<float>{0, 8, 24, 32}));
    // The origin scales with the size: origin (16, 0) at twice the width lands 32 to the left.
    big->xoffset = 16;
    v = DrawNine(64, 32);
    EXPECT_EQ(Xs(v).front(), -32);
    v = DrawNine(64, 32, 0, true);
    EXPECT_EQ(Xs(v).front(), 0);
    big->xoffset = 0;
}

TEST_F(NineSliceDrawTest, NegativeWidthMirrorsWithReversedWinding) {
    auto signedArea = [](const Vert* t) {
        return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    };
    std::vector<Vert> plain = DrawNine(64, 32), mirrored = DrawNine(-64, 32);
    ASSERT_EQ(mirrored.size(), 54u);
    EXPECT_EQ(Xs(mirrored), (std::vector<float>{-64, -56, -8, 0}));
    for (size_t t = 0; t < 54; t += 3) {
        const float a = signedArea(&plain[t]), b = signedArea(&mirrored[t]);
        if (a == 0) continue;
        EXPECT_EQ(a > 0, b > 0) << "triangle " << t / 3 << " keeps its facing";
    }
    // Mirrored both ways: same winding as the plain draw, positions negated.
    std::vector<Vert> both = DrawNine(-64, -32);
    EXPECT_FLOAT_EQ(both[0].x - 100, -(plain[0].x - 100));
    EXPECT_FLOAT_EQ(both[0].y - 50, -(plain[0].y - 50));
}

TEST_F(NineSliceDrawTest, TileModesOfTheCentre) {
    // Width 56: the centre slice (source 8..24, 16 px) fills 40 px.
    struct Case {
        int32_t mode;
        std::vector<Quad> centre;
    } const cases[] = {
        {1, {{8, 24, 8, 24}, {24, 40, 8, 24}, {40, 48, 8, 16}}},
        {2, {{8, 24, 8, 24}, {24, 40, 24, 8}, {40, 48, 8, 16}}},
        {3, {{8, 24, 8, 24}}},
        {4, {}},
        {9, {{8, 24, 8, 24}}},  // out of range: one copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        nine->tileMode[4] = c.mode;
        nine->layoutStale = true;
        std::vector<Quad> got = CentreRow(DrawNine(56, 32));
        ASSERT_EQ(got.size(), c.centre.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x0, c.centre[i].x0);
            EXPECT_FLOAT_EQ(got[i].x1, c.centre[i].x1);
            EXPECT_FLOAT_EQ(got[i].u0, c.centre[i].u0) << i;
            EXPECT_FLOAT_EQ(got[i].u1, c.centre[i].u1) << i;
        }
    }
}

TEST_F(NineSliceDrawTest, LayoutIsRebuiltForNewKeysAndSettingsOnly) {
    nine->tileMode[4] = 1;
    DrawNine(56, 32);
    ASSERT_FALSE(nine->layoutStale);
    ASSERT_FALSE(nine->positions.empty());
    nine->positions[0] = 12345;  // marks the cached layout
    DrawNine(56, 32, 30);        // another angle
    nine->Draw(0, 0, 56, 32, 0, 0x00FF00, 0.5f, 0, big, false);  // another colour and place
    EXPECT_EQ(nine->positions[0], 12345);
    DrawNine(60, 32);  // another size
    EXPECT_NE(nine->positions[0], 12345);
    nine->positions[0] = 12345;
    nine->left = 4;  // a property change marks the layout stale
    nine->layoutStale = true;
    DrawNine(60, 32);
    EXPECT_NE(nine->positions[0], 12345);
    // A rotated draw places the cached triangles about the draw point.
    std::vector<Vert> r = DrawNine(60, 32, 90);
    ASSERT_FALSE(r.empty());
    EXPECT_NEAR(r[0].x, 100 + nine->positions[1], 1e-3);
    EXPECT_NEAR(r[0].y, 50 - nine->positions[0], 1e-3);
}

TEST_F(NineSliceDrawTest, OversizedMarginsGiveFiniteVertices) {
    nine->left = 30;
    nine->right = 30;
    for (int32_t centreMode : {0, 1}) {
        nine->tileMode[4] = centreMode;
        nine->layoutStale = true;
        for (float w : {64.0f, 40.0f, 10.0f, 0.0f})
            for (const Vert& v : DrawNine(w, 32)) {
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u)) << w;
            }
    }
    // A missing page draws nothing.
    big->ownedEntries[0].texturePage = 999;
    nine->layoutStale = true;
    EXPECT_TRUE(DrawNine(64, 32).empty());
}

// ---- Pixels ---------------------------------------------------------------------------------------

// On the device: a 2-frame sprite (frame 0 red, frame 1 green) drawn by frame number and a
// nine-slice panel of a red-bordered, blue-centred frame stretched to 24 x 16.
TEST(SpriteDrawPixels, FramesAndNineSliceReachTheScreen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    g_RenderStateManager.SetInterpolation(false);
    // Page 32 x 8: frame 0 red at x 0..7, frame 1 green at 8..15, the panel (8 x 8, 2-pixel red
    // border, blue inside) at 16..23.
    std::vector<uint8_t> pixels(32 * 8 * 4, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * 32 + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            put(x, y, 255, 0, 0);
            put(8 + x, y, 0, 255, 0);
            const bool border = x < 2 || y < 2 || x >= 6 || y >= 6;
            put(16 + x, y, border ? 255 : 0, 0, border ? 0 : 255);
        }
    const int32_t page = GR_Texture_AddFromData(32, 8, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_GE(page, 0);
    CSprite* frames = MakeSprite(page, 2, 8, 8);
    frames->ownedEntries[1].x = 8;
    CSprite* panel = MakeSprite(page, 1, 8, 8);
    panel->ownedEntries[0].x = 16;
    Sprite_Add(frames, "spr_frames");
    Sprite_Add(panel, "spr_panel");
    testsupport::VariableTablesScope tables;
    auto* nine = new CNineSliceData();
    nine->enabled = true;
    nine->left = nine->top = nine->right = nine->bottom = 2;
    panel->SetNineSlice(nine);

    ASSERT_TRUE(Start_Frame());
    GR_D3D_SetViewArea(0, 0, 64, 64, 0);
    Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
    frames->Draw(-1, 4, 4, 1, 1, 0, 0xFFFFFF, 1);  // frame 1: green
    frames->DrawSimple(2, 20, 4);                   // frame 0: red
    panel->DrawStretched(0, 30, 30, 24, 16, 0xFFFFFF, 1);
    ASSERT_TRUE(End_Frame(false));
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
    ASSERT_NE(px, nullptr);
    auto rgb = [&](int x, int y) {
        const uint8_t* p = px + (static_cast<size_t>(y) * 64 + x) * 4;
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(rgb(7, 7), 0x00FF00);
    EXPECT_EQ(rgb(23, 7), 0xFF0000);
    EXPECT_EQ(rgb(12, 7), 0x000000);
    // The panel covers 30..53 x 30..45: 2-pixel red border, blue inside, black around it.
    struct Probe {
        int x, y, colour;
    } const probes[] = {{30, 30, 0xFF0000}, {31, 40, 0xFF0000}, {32, 32, 0x0000FF}, {51, 43, 0x0000FF},
                        {52, 40, 0xFF0000}, {53, 45, 0xFF0000}, {54, 40, 0x000000}, {40, 46, 0x000000},
                        {40, 44, 0xFF0000}, {29, 40, 0x000000}};
    for (const Probe& p : probes) EXPECT_EQ(rgb(p.x, p.y), p.colour) << p.x << "," << p.y;
    std::free(px);
    panel->SetNineSlice(nullptr);
    Sprite_Free();
    GR_Texture_FreeAll();
}

}  // namespace
