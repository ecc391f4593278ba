// Particles drawn on the real device with pixels read back: built-in shape textures as quads of
// 64 x 64 scaled by size and turned by their orientation, the draw order of old-to-new, and the blend states an additive particle
// leaves behind for the next normal one (tolerance: one step of 8 bits).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fx/builtins_particles.h"
#include "fx/particles.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/tpage_entry.h"
#include "runtime/function_table.h"
#include "runtime/random.h"
#include "support/call_builtin.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"

namespace {

constexpr int kParticleWindowSide = 64;

class ParticlePixels : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        if (!window.Open(&error, kParticleWindowSide, kParticleWindowSide)) GTEST_SKIP() << error;
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        DrawState_Reset();
        savedFormat = g_NewFormatGame;
        g_NewFormatGame = true;
        Random_SetSeed(7);
        ParticleShapes_Init();
        int32_t id = -1;
        if (!Function_Find("part_system_drawit", &id)) ParticleBuiltins_Register();
    }
    void TearDown() override {
        ParticleSystem_DestroyAll();
        ParticleType_FreeAll();
        ParticleShapes_Free();
        g_NewFormatGame = savedFormat;
        DrawState_Reset();
        std::free(pixels);
    }
    // A type of the square shape at a size, in a colour and alpha.
    int32_t SquareType(float size, bool additive = false) {
        const int32_t t = ParticleType_Create();
        ParticleType* type = ParticleType_Get(t);
        type->shape = 2;
        type->sizeMin = type->sizeMax = size;
        type->additive = additive;
        return t;
    }
    void Add(int32_t system, float x, float y, int32_t type, int32_t colour, float alpha) {
        Particles_CreateColour(system, x, y, type, colour, 1);
        ParticleSystem_Get(system)->emitters[0]->particles.back().alpha = alpha;
    }
    void Draw(int32_t system, uint32_t clear) {
        ASSERT_TRUE(Start_Frame());
        GR_Draw_Clear(clear);
        testsupport::CallBuiltin("part_system_drawit", {RValue(system)});  // as a script draws a system
        ASSERT_TRUE(End_Frame(false));
        std::free(pixels);
        pixels = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, kParticleWindowSide, kParticleWindowSide);
        ASSERT_NE(pixels, nullptr);
    }
    uint32_t At(int x, int y) const {
        uint32_t w;
        std::memcpy(&w, pixels + (y * kParticleWindowSide + x) * 4, 4);
        return w & 0xFFFFFFu;
    }
    static bool Near(uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 1) return false;
        return true;
    }

    testsupport::GpuWindow window;
    testsupport::VariableTablesScope tables;
    bool savedFormat = false;
    uint8_t* pixels = nullptr;
};

TEST_F(ParticlePixels, ShapeQuadsAreSixtyFourPixelsScaledBySize) {
    const int32_t s = ParticleSystem_Create(-1, true);
    Add(s, 20, 20, SquareType(0.25f), 0x0000FF, 1);  // 16 x 16 around (20, 20)
    ParticleSystem_SetPosition(s, 0, 0);
    Add(s, 48, 40, SquareType(0.125f), 0x00FF00, 1);  // 8 x 8 around (48, 40)
    Draw(s, 0x000000);
    const struct {
        int x, y;
        uint32_t rgb;
    } kPixels[] = {{12, 12, 0x0000FF}, {27, 27, 0x0000FF}, {20, 20, 0x0000FF}, {11, 20, 0}, {28, 20, 0},
                   {20, 28, 0},        {44, 36, 0x00FF00}, {51, 43, 0x00FF00}, {43, 40, 0}, {52, 40, 0}};
    for (const auto& p : kPixels) EXPECT_EQ(At(p.x, p.y), p.rgb) << p.x << "," << p.y;
}

// A size wiggle swings the drawn size with the particle's age, up and back down over 16 steps:
// size 0.25 plus 0.125 times -1, -0.5, 0, 0.5, 1 and down again.
TEST_F(ParticlePixels, SizeWiggleFollowsTheAge) {
    const struct {
        int32_t age;
        int half;  // half the square's side in pixels
    } kCases[] = {{0, 4}, {2, 6}, {4, 8}, {6, 10}, {8, 12}, {10, 10}, {12, 8}, {14, 6}, {16, 4}};
    const int32_t type = SquareType(0.25f);
    ParticleType_Get(type)->sizeWiggle = 0.125f;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.age);
        const int32_t s = ParticleSystem_Create(-1, true);
        Add(s, 32, 32, type, 0x0000FF, 1);
        Particle& p = ParticleSystem_Get(s)->emitters[0]->particles.back();
        p.age = c.age;
        p.seed = 0;
        p.lifetime = 1000;
        Draw(s, 0x000000);
        EXPECT_EQ(At(32 - c.half, 32), 0x0000FFu);
        EXPECT_EQ(At(32 + c.half - 1, 32), 0x0000FFu);
        EXPECT_EQ(At(32 - c.half - 1, 32), 0u);
        EXPECT_EQ(At(32 + c.half, 32), 0u);
        ParticleSystem_Destroy(s);
    }
}

// An orientation of 30 degrees turns the quad counter-clockwise on the screen (its corner offset
// (dx, dy) goes to (dx cos a + dy sin a, -dx sin a + dy cos a), y down): the three pixels that only
// that turn covers are lit, the three that only the opposite turn would cover are not.
TEST_F(ParticlePixels, AnOrientationTurnsTheShapeCounterClockwise) {
    const int32_t s = ParticleSystem_Create(-1, true);
    Add(s, 32, 32, SquareType(0.5f), 0x0000FF, 1);  // 32 x 32 around (32, 32)
    ParticleSystem_Get(s)->emitters[0]->particles.back().orientation = 30;
    Draw(s, 0x000000);
    const struct {
        int x, y;
        uint32_t rgb;
    } kPixels[] = {{36, 13, 0x0000FF}, {50, 36, 0x0000FF}, {27, 50, 0x0000FF},
                   {27, 13, 0},        {50, 27, 0},        {36, 50, 0}};
    for (const auto& p : kPixels) EXPECT_EQ(At(p.x, p.y), p.rgb) << p.x << "," << p.y;
}

TEST_F(ParticlePixels, OldToNewOffDrawsTheNewestFirst) {
    const int32_t type = SquareType(0.25f);
    for (bool oldToNew : {true, false}) {
        const int32_t s = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDrawOrder(s, oldToNew);
        Add(s, 30, 30, type, 0x0000FF, 1);  // older: red
        Add(s, 30, 30, type, 0x00FF00, 1);  // newer: green
        Draw(s, 0x000000);
        EXPECT_EQ(At(30, 30), oldToNew ? 0x00FF00u : 0x0000FFu) << oldToNew;
        ParticleSystem_Destroy(s);
    }
}

TEST_F(ParticlePixels, ANormalParticleAfterAnAdditiveOneBlendsAsBeforeTheEmitter) {
    const int32_t s = ParticleSystem_Create(-1, true);
    Add(s, 16, 16, SquareType(0.25f, true), 0x0000FF, 0.5f);  // additive, left
    Add(s, 48, 48, SquareType(0.25f), 0x0000FF, 0.5f);        // normal, right
    static const int32_t kStates[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    uint32_t before[4];
    for (int k = 0; k < 4; ++k) before[k] = g_RenderStateManager.GetRenderState(kStates[k]);
    Draw(s, 0xFF0000);  // blue
    for (int k = 0; k < 4; ++k) EXPECT_EQ(g_RenderStateManager.GetRenderState(kStates[k]), before[k]) << kStates[k];
    // Half red added onto blue keeps the blue; half red blended normally halves it.
    EXPECT_TRUE(Near(At(16, 16), 0xFF0080)) << std::hex << At(16, 16);
    EXPECT_TRUE(Near(At(48, 48), 0x7F0080)) << std::hex << At(48, 48);
}

// A shape the game data gives an image of (an embedded image whose name holds the shape's name)
// is drawn with that image, 64 x 64 scaled by size around the particle and tinted by its colour;
// the shapes it gives none of keep their built-in textures.
TEST_F(ParticlePixels, AShapeTheGameGivesAnImageOfIsDrawnWithIt) {
    std::vector<uint8_t> green(64 * 64 * 4);
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    const int32_t page = GR_Texture_AddFromData(64, 64, green.data(), static_cast<int32_t>(green.size()));
    ASSERT_GE(page, 0);
    TPageEntry entry{};
    entry.width = entry.height = entry.croppedWidth = entry.croppedHeight = entry.frameWidth = entry.frameHeight = 64;
    entry.texturePage = static_cast<int16_t>(page);
    EmbeddedImages().push_back({"game_pt_shape_square_image", &entry});
    ParticleShapes_BindEmbeddedImages();
    const int32_t s = ParticleSystem_Create(-1, true);
    Add(s, 20, 20, SquareType(0.25f), 0xFFFFFF, 1);  // 16 x 16 of the image around (20, 20)
    Add(s, 48, 40, SquareType(0.125f), 0xFFFF00, 1);  // 8 x 8, its green kept by a cyan tint
    const int32_t disk = SquareType(0.25f);
    ParticleType_Get(disk)->shape = 1;
    Add(s, 20, 50, disk, 0x0000FF, 1);  // the built-in disk, red
    Draw(s, 0x000000);
    EmbeddedImages().pop_back();
    ParticleShapes_BindEmbeddedImages();
    GR_Texture_Free(page);
    const struct {
        int x, y;
        uint32_t rgb;
    } kPixels[] = {{12, 12, 0x00FF00}, {27, 27, 0x00FF00}, {20, 20, 0x00FF00}, {11, 20, 0}, {28, 20, 0},
                   {44, 36, 0x00FF00}, {51, 43, 0x00FF00}, {43, 40, 0}, {52, 40, 0}, {20, 50, 0x0000FF}};
    for (const auto& p : kPixels) EXPECT_EQ(At(p.x, p.y), p.rgb) << p.x << "," << p.y;
}

}  // namespace
