// Surfaces as scripts use them through the runner's registration, on the real device (Mesa
// offscreen): ids, the surface stack and its messages, pixel reads per format, copies, PNG saves
// of surfaces and the screen, the application surface's letterbox, and the headless answers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/temp_folders.h"
#include "render/batcher.h"
#include "render/bitmap.h"
#include "render/builtins_3d.h"
#include "render/builtins_graphics.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/image_decode.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/surface_pixels.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/views.h"
#include "runtime/array.h"
#include "runtime/context_vars.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

RValue Call(const char* name, std::vector<RValue> args = {}) {
    return testsupport::CallBuiltin(name, std::move(args));
}
template <typename... A>
std::string Error(const char* name, A... args) {
    return testsupport::ErrorOf([&] { Call(name, {RValue(static_cast<double>(args))...}); });
}
double Num(const char* name, std::vector<double> args = {}) {
    std::vector<RValue> values;
    for (double a : args) values.emplace_back(a);
    return Call(name, std::move(values)).real;
}

// Each group once per process (other tests of the program register some of them).
void RegisterOnce() {
    int32_t id;
    if (!Function_Find("draw_set_colour", &id)) DrawStateBuiltins_Register();
    if (!Function_Find("draw_primitive_begin", &id)) PrimitiveBuiltins_Register();
    if (!Function_Find("draw_surface", &id)) SurfaceDrawBuiltins_Register();
    if (!Function_Find("surface_create", &id)) SurfaceBuiltins_Register();
    if (!Function_Find("draw_texture_flush", &id)) GpuState_Register();
}

// The decoded size of a PNG in the save area (0 x 0 when there is none) and its first pixel.
struct Png {
    int32_t width = 0, height = 0;
    uint32_t first = 0;
};
Png ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Png png;
    if (bytes.empty()) return png;
    std::string error;
    uint8_t* px = ReadPNG_DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &png.width,
                                      &png.height, &error);
    if (!px) return Png{};
    std::memcpy(&png.first, px, 4);
    ReadPNG_Free(px);
    return png;
}

class Surfaces : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_window.Open(128, 72); }
    static void TearDownTestSuite() { s_window.Close(); }
    void SetUp() override {
        if (!s_window.IsOpen()) GTEST_SKIP() << s_window.SkipReason();
        RegisterOnce();
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        DrawState_Reset();
        ASSERT_TRUE(Start_Frame());
        GR_SetViewport(0, 0, 128, 72);
        GR_SetView(0, 0, 128, 72, 0);
    }
    void TearDown() override {
        if (!s_window.IsOpen()) return;
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        End_Frame(false);
        GR_Surface_FreeAll();
        AppSurface() = AppSurfaceSettings{};
    }
    // A w x h surface filled with the colour word (red in the low byte).
    static int32_t Filled(int32_t w, int32_t h, uint32_t rgba, int32_t format = eSurfaceFormat_RGBA8Unorm) {
        const int32_t id = static_cast<int32_t>(Num("surface_create", {1.0 * w, 1.0 * h, 1.0 * format}));
        EXPECT_GE(id, 0);
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        GR_Draw_ClearAlpha(static_cast<int32_t>(rgba & 0xFFFFFF), static_cast<float>(rgba >> 24) / 255.0f);
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return id;
    }

    static testsupport::SuiteWindow s_window;
    testsupport::VariableTablesScope tables;
};
testsupport::SuiteWindow Surfaces::s_window;

TEST_F(Surfaces, CreationIdsAndRefusals) {
    // Ids count up for the life of the process (other tests of the program made surfaces before).
    const double first = Num("surface_create", {8, 8});
    EXPECT_GE(first, 0);
    EXPECT_EQ(Num("surface_create", {8, 8}), first + 1);
    EXPECT_EQ(Num("surface_create", {8, 8}), first + 2);
    Call("surface_free", {RValue(first + 1)});
    EXPECT_EQ(Num("surface_exists", {first + 1}), 0);
    EXPECT_EQ(Num("surface_create", {8, 4}), first + 3);  // the counter moves on
    EXPECT_EQ(Num("surface_get_width", {first + 3}), 8);
    EXPECT_EQ(Num("surface_get_height", {first + 3}), 4);
    EXPECT_EQ(Num("surface_get_width", {first + 1}), -1);
    EXPECT_EQ(Num("surface_get_format", {first + 1}), 0);
    EXPECT_EQ(Num("surface_get_format", {first + 3}), eSurfaceFormat_RGBA8Unorm);
    // An id handed out directly never names a live surface.
    EXPECT_EQ(GR_Surface_Create(2, 2, static_cast<int32_t>(first + 1), eSurfaceFormat_RGBA8Unorm), -1);
    EXPECT_EQ(GR_Surface_Create(2, 2, -1, eSurfaceFormat_RGBA8Unorm), first + 4);

    EXPECT_EQ(Error("surface_create", 8, 0),
              "Can't create a surface with either a width or height with a value less than or equal to zero");
    EXPECT_EQ(Error("surface_create", 8, 8, 7), "Surface can't be created with format 7\n");
    EXPECT_EQ(Error("surface_create_ext", 1, 1, 1), "surface_create_ext() not supported");
    EXPECT_EQ(GR_Surface_Create(Graphics::MaxTextureSize() + 1, 4, -1, eSurfaceFormat_RGBA8Unorm), -1);
    EXPECT_EQ(GR_Surface_Create(65536, 65536, -1, eSurfaceFormat_RGBA32Float), -1);
    EXPECT_EQ(Num("surface_exists", {first + 5}), 0);
    EXPECT_EQ(Num("surface_format_is_supported", {7}), 0);
    EXPECT_EQ(Num("surface_format_is_supported", {6}), 1);
}

TEST_F(Surfaces, StackLimitsAndBalance) {
    const int32_t a = static_cast<int32_t>(Num("surface_create", {4, 4}));
    const int32_t b = static_cast<int32_t>(Num("surface_create", {4, 4}));
    for (int i = 0; i < SURFACE_STACK_MAX; ++i) ASSERT_EQ(Num("surface_set_target", {1.0 * a}), 1) << i;
    EXPECT_EQ(Error("surface_set_target", a),
              "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    EXPECT_EQ(GR_Surface_StackDepth(), SURFACE_STACK_MAX);
    // A targeted surface is neither freed nor resized.
    EXPECT_EQ(Error("surface_free", a),
              "Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
              "surface stack.");
    EXPECT_EQ(Error("surface_resize", a, 8, 8),
              "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
              "surface stack.");
    EXPECT_EQ(Num("surface_exists", {1.0 * a}), 1);
    for (int i = 0; i < SURFACE_STACK_MAX; ++i) ASSERT_EQ(Num("surface_reset_target"), 1) << i;
    EXPECT_EQ(Error("surface_reset_target"),
              "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    EXPECT_EQ(Num("surface_get_target"), -1);

    // Extra slots bind without pushing; the reset gives back all four.
    EXPECT_EQ(Num("surface_set_target", {1.0 * a}), 1);
    EXPECT_EQ(Num("surface_set_target_ext", {1, 1.0 * b}), 1);
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    EXPECT_EQ(Num("surface_get_target_ext", {1}), b);
    EXPECT_EQ(Num("surface_get_target_ext", {4}), -1);
    EXPECT_EQ(Num("surface_set_target_ext", {4, 1.0 * b}), 0);
    EXPECT_EQ(Num("surface_reset_target"), 1);
    EXPECT_EQ(Num("surface_get_target"), -1);
    EXPECT_EQ(Num("surface_get_target_ext", {1}), -1);
    EXPECT_EQ(Graphics::RenderTargetColour(Graphics::RenderTargetTop(), 1), nullptr);
    EXPECT_EQ(Error("surface_set_target", 99), "Trying to set a surface target that does not exist.");

    // Freeing the current target from inside pops the stack once first.
    EXPECT_EQ(Num("surface_set_target", {1.0 * b}), 1);
    GR_Surface_Free(b, false);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(Graphics::RenderTargetColour(Graphics::RenderTargetTop(), 0), Graphics::ScreenTarget());
}

// A nested target's level starts as a copy of the level below: an extra slot bound there stays
// bound, so a clear inside the inner surface reaches it too, while the outer main target keeps
// what it held, and both levels come back as they were, the culling switch with them.
TEST_F(Surfaces, NestedTargetsKeepTheExtraSlotsOfTheLevelBelow) {
    const uint32_t kBlue = 0xFFFF0000u, kGreen = 0xFF00FF00u;
    const double kRed = 4278190335.0;
    const int32_t a = Filled(4, 4, kBlue), c = Filled(4, 4, kBlue), b = Filled(4, 4, kGreen);
    g_NoCulling = false;
    ASSERT_EQ(Num("surface_set_target", {1.0 * a}), 1);
    ASSERT_EQ(Num("surface_set_target_ext", {1, 1.0 * c}), 1);
    g_NoCulling = true;  // as a view drawn into a surface sets it
    ASSERT_EQ(Num("surface_set_target", {1.0 * b}), 1);
    EXPECT_EQ(Num("surface_get_target_ext", {1}), c);
    EXPECT_EQ(Graphics::RenderTargetColour(Graphics::RenderTargetTop(), 1), GR_Texture_GetTexture(GR_Surface_GetTexture(c)));
    GR_Draw_Clear(0x0000FF);
    g_NoCulling = false;
    ASSERT_EQ(Num("surface_reset_target"), 1);
    EXPECT_EQ(Graphics::RenderTargetColour(Graphics::RenderTargetTop(), 0), GR_Texture_GetTexture(GR_Surface_GetTexture(a)));
    EXPECT_TRUE(g_NoCulling);  // each reset gives back the switch its set found
    ASSERT_EQ(Num("surface_reset_target"), 1);
    EXPECT_FALSE(g_NoCulling);
    EXPECT_EQ(Graphics::RenderTargetColour(Graphics::RenderTargetTop(), 1), nullptr);
    const struct {
        int32_t surface;
        double value;
    } kReads[] = {{a, static_cast<double>(kBlue)}, {b, kRed}, {c, kRed}};
    for (const auto& r : kReads) EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * r.surface, 1, 1}), r.value) << r.surface;
}

// Drawing into a surface lands there, and the view and viewport come back after the reset.
TEST_F(Surfaces, TargetRedirectsDrawingAndRestoresTheView) {
    const int32_t s = static_cast<int32_t>(Num("surface_create", {16, 16}));
    GR_SetViewport(0, 0, 128, 72);
    GR_SetView(0, 0, 128, 72, 0);
    GR_Draw_Clear(0x000000);
    ASSERT_EQ(Num("surface_set_target", {1.0 * s}), 1);
    GR_Draw_Clear(0x000000);
    GR_Draw_SetColour(0x00FF00);
    GR_Draw_Rectangle(4, 4, 11, 11, false);
    ASSERT_EQ(Num("surface_reset_target"), 1);
    int32_t vp[4];
    GR_GetViewport(&vp[0], &vp[1], &vp[2], &vp[3]);
    EXPECT_EQ(vp[2], 128);
    EXPECT_FLOAT_EQ(g_ViewRecord.width, 128);
    GR_Draw_SetColour(0x0000FF);
    GR_Draw_Rectangle(20, 20, 30, 30, false);
    Graphics::FlushBatch();
    const struct {
        int32_t surface;
        double x, y, value;
    } kReads[] = {{s, 8, 8, 4278255360.0}, {s, 2, 2, 4278190080.0}, {s, 20, 20, 0}};
    for (const auto& r : kReads) EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * r.surface, r.x, r.y}), r.value) << r.x;
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 25, 25, 1, 1);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    std::free(px);
    EXPECT_EQ(Num("draw_getpixel_ext", {25, 25}), 4278190335.0);
    EXPECT_EQ(Num("draw_getpixel", {25, 25}), 255);
    EXPECT_EQ(Num("draw_getpixel", {5, 5}), 0);
}

TEST_F(Surfaces, PixelReadsPerFormat) {
    const int32_t red = Filled(4, 4, 0xFF0000FFu);
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * red, 1, 1}), 4278190335.0);
    EXPECT_EQ(Num("surface_getpixel", {1.0 * red, 1, 1}), 255);
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * red, 9, 1}), 0);  // outside
    EXPECT_EQ(Error("surface_getpixel", 77, 0, 0), "Trying to use non-existing surface.");
    // Two bytes a pixel: red in the low byte, green in the high one.
    if (GR_Surface_FormatIsSupported(eSurfaceFormat_RG8Unorm)) {
        const int32_t rg = Filled(4, 4, 0xFF001234u, eSurfaceFormat_RG8Unorm);
        EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * rg, 2, 3}), 0x1234);
    }
    if (!GR_Surface_FormatIsSupported(eSurfaceFormat_R32Float)) GTEST_SKIP() << "no r32float targets";
    const int32_t f = Filled(4, 4, 0xFF0000FFu, eSurfaceFormat_R32Float);
    const RValue v = Call("surface_getpixel_ext", {RValue(1.0 * f), RValue(0.0), RValue(0.0)});
    ASSERT_EQ(v.Kind(), KIND_ARRAY);
    ASSERT_EQ(v.arr->Length(), 4);
    EXPECT_DOUBLE_EQ(v.arr->At(0)->real, 1.0);
    for (int i = 1; i < 4; ++i) EXPECT_DOUBLE_EQ(v.arr->At(i)->real, 0.0);
    const RValue cut = Call("surface_getpixel", {RValue(1.0 * f), RValue(0.0), RValue(0.0)});
    EXPECT_EQ(cut.arr->Length(), 3);
    // Resizing keeps the id and makes it rgba8unorm.
    EXPECT_EQ(Num("surface_resize", {1.0 * f, 6, 5}), 1);
    EXPECT_EQ(Num("surface_get_format", {1.0 * f}), eSurfaceFormat_RGBA8Unorm);
    EXPECT_EQ(Num("surface_get_width", {1.0 * f}), 6);
    EXPECT_EQ(Error("surface_save", 99, 0), "Trying to use non-existing surface.");
    const int32_t g = Filled(2, 2, 0xFF0000FFu, eSurfaceFormat_R32Float);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("surface_save", {RValue(1.0 * g), testsupport::Str("x.png")}); }),
              "F_SurfaceSave: surface format is surface_r32float but must be surface_rgba8unorm");
}

TEST(SurfacePixelValues, FormatConversions) {
    const uint8_t rgba4[2] = {0x0F, 0xF0};  // blue 15, green 0, red 0, alpha 15
    RValue v;
    ASSERT_TRUE(GR_PixelToValue(eSurfaceFormat_RGBA4Unorm, rgba4, &v));
    EXPECT_EQ(v.real, static_cast<double>(0xFFFF0000u));
    const uint8_t rg8[2] = {0x34, 0x12};
    ASSERT_TRUE(GR_PixelToValue(eSurfaceFormat_RG8Unorm, rg8, &v));
    EXPECT_EQ(v.real, 0x1234);
    const uint16_t halves[4] = {0x3C00, 0xC000, 0x3800, 0x0000};  // 1, -2, 0.5, 0
    ASSERT_TRUE(GR_PixelToValue(eSurfaceFormat_RGBA16Float, reinterpret_cast<const uint8_t*>(halves), &v));
    ASSERT_EQ(v.Kind(), KIND_ARRAY);
    const double expected[4] = {1, -2, 0.5, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.arr->At(i)->real, expected[i]);
    EXPECT_FALSE(GR_PixelToValue(7, rg8, &v));
    EXPECT_EQ(Half_ToFloat(0x0001), 5.9604645e-08f);
}

// Copies replace the destination's pixels (alpha included, no blending) and a copy within one
// surface reads what was there before.
TEST_F(Surfaces, CopiesReplacePixels) {
    const int32_t src = Filled(4, 4, 0x800000FFu);
    const int32_t dest = Filled(8, 8, 0xFFFF0000u);
    Call("surface_copy", {RValue(1.0 * dest), RValue(2.0), RValue(2.0), RValue(1.0 * src)});
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * dest, 3, 3}), static_cast<double>(0x800000FFu));
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * dest, 1, 1}), static_cast<double>(0xFFFF0000u));
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * dest, 6, 6}), static_cast<double>(0xFFFF0000u));
    // Shift the top-left 6 x 6 of dest right by 2: column 4 now holds what column 2 held.
    Call("surface_copy_part", {RValue(1.0 * dest), RValue(2.0), RValue(0.0), RValue(1.0 * dest), RValue(0.0),
                               RValue(0.0), RValue(6.0), RValue(6.0)});
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * dest, 4, 3}), static_cast<double>(0x800000FFu));
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * dest, 7, 3}), static_cast<double>(0x800000FFu));
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * dest, 2, 3}), static_cast<double>(0xFFFF0000u));
    EXPECT_EQ(Error("surface_copy", dest, 0, 0, 99), "Trying to use non-existing surface.");
    // A part 4 wide and 1 high: the top row only.
    const int32_t strip = Filled(8, 8, 0xFFFF0000u);
    Call("surface_copy_part", {RValue(1.0 * strip), RValue(0.0), RValue(0.0), RValue(1.0 * src), RValue(0.0),
                               RValue(0.0), RValue(4.0), RValue(1.0)});
    const struct {
        double x, y;
        uint32_t value;
    } kStrip[] = {{0, 0, 0x800000FFu}, {3, 0, 0x800000FFu}, {4, 0, 0xFFFF0000u}, {0, 1, 0xFFFF0000u}};
    for (const auto& p : kStrip)
        EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * strip, p.x, p.y}), static_cast<double>(p.value)) << p.x << "," << p.y;
    // Between formats the copy is drawn, still replacing: the source's red lands in an r32float.
    if (!GR_Surface_FormatIsSupported(eSurfaceFormat_R32Float)) return;
    const int32_t f = Filled(4, 4, 0xFF000000u, eSurfaceFormat_R32Float);
    Call("surface_copy", {RValue(1.0 * f), RValue(0.0), RValue(0.0), RValue(1.0 * src)});
    const RValue v = Call("surface_getpixel_ext", {RValue(1.0 * f), RValue(1.0), RValue(1.0)});
    ASSERT_EQ(v.Kind(), KIND_ARRAY);
    EXPECT_NEAR(v.arr->At(0)->real, 1.0, 1e-6);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(Surfaces, SavesAndScreenshots) {
    TempFolders folders;
    const int32_t s = Filled(5, 3, 0x800000FFu);
    Call("surface_save", {RValue(1.0 * s), testsupport::Str("s.png")});
    Png png = ReadPng(folders.Save() + "s.png");
    EXPECT_EQ(png.width, 5);
    EXPECT_EQ(png.height, 3);
    EXPECT_EQ(png.first, 0x800000FFu);  // alpha as stored
    Call("surface_save_part", {RValue(1.0 * s), testsupport::Str("p.png"), RValue(3.0), RValue(1.0), RValue(10.0),
                               RValue(10.0)});
    png = ReadPng(folders.Save() + "p.png");
    EXPECT_EQ(png.width, 2);
    EXPECT_EQ(png.height, 2);

    // A 64 x 48 application surface in the 128 x 72 window lies at (16, 0)-(112, 72).
    g_ApplicationSurface = Filled(64, 48, 0xFF00FF00u);
    AppSurface().width = 64;
    AppSurface().height = 48;
    int32_t r[4];
    GR_AppSurface_GetPosition(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{16, 0, 112, 72}));
    GR_Draw_ClearAlpha(0x0000FF, 0.0f);
    GR_DrawAppSurfaceToWindow(g_ApplicationSurface, 0, 0, 128, 72, true, false, true);
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 36, 128, 1);
    ASSERT_NE(px, nullptr);
    const struct {
        int x;
        uint8_t red, green;
    } kColumns[] = {{15, 255, 0}, {16, 0, 255}, {111, 0, 255}, {112, 255, 0}};
    for (const auto& c : kColumns) {
        EXPECT_EQ(px[c.x * 4], c.red) << c.x;
        EXPECT_EQ(px[c.x * 4 + 1], c.green) << c.x;
    }
    std::free(px);
    Call("screen_save", {testsupport::Str("screen.png")});
    png = ReadPng(folders.Save() + "screen.png");
    EXPECT_EQ(png.width, 96);
    EXPECT_EQ(png.height, 72);
    EXPECT_EQ(png.first, 0xFF00FF00u);
    Call("screen_save_part", {testsupport::Str("part.png"), RValue(-10.0), RValue(0.0), RValue(20.0), RValue(5.0)});
    png = ReadPng(folders.Save() + "part.png");
    EXPECT_EQ(png.width, 10);
    EXPECT_EQ(png.height, 5);
    EXPECT_EQ(png.first, 0xFF0000FFu);  // the bar, cleared transparent, saved opaque
    Call("screen_save_part", {testsupport::Str("none.png"), RValue(200.0), RValue(0.0), RValue(20.0), RValue(5.0)});
    EXPECT_EQ(ReadPng(folders.Save() + "none.png").width, 0);

    // Resizing the application surface waits for the room draw.
    EXPECT_EQ(Num("surface_resize", {1.0 * g_ApplicationSurface, 8192, 8192}), 1);
    EXPECT_TRUE(AppSurface().resizePending);
    EXPECT_EQ(AppSurface().pendingWidth, 8192);
    EXPECT_EQ(Num("surface_get_width", {1.0 * g_ApplicationSurface}), 64);
    EXPECT_EQ(Error("surface_resize", g_ApplicationSurface, 8193, 8), "Invalid surface dimensions");
    EXPECT_EQ(Error("surface_resize", 55, 8, 8), "Surface does not exist");
    Call("surface_free", {RValue(1.0 * g_ApplicationSurface)});  // only a forced free takes it
    EXPECT_EQ(Num("surface_exists", {1.0 * g_ApplicationSurface}), 1);
    g_ApplicationSurface = -1;
}

// The room draw's upkeep: made at the set size, resized when asked (the next frame), freed when
// switched off; a target left set after the frame's events is reported.
TEST_F(Surfaces, ApplicationSurfaceUpkeep) {
    AppSurface().width = 32;
    AppSurface().height = 24;
    GR_AppSurface_Update(128, 72);
    const int32_t id = g_ApplicationSurface;
    ASSERT_TRUE(GR_Surface_Exists(id));
    EXPECT_EQ(GR_Surface_GetWidth(id), 32);
    EXPECT_EQ(Num("surface_resize", {1.0 * id, 40, 30}), 1);
    EXPECT_EQ(GR_Surface_GetWidth(id), 32);
    GR_AppSurface_Update(128, 72);
    EXPECT_EQ(g_ApplicationSurface, id);
    EXPECT_EQ(GR_Surface_GetWidth(id), 40);
    EXPECT_EQ(Num("surface_get_height", {1.0 * id}), 30);
    GR_Surface_Free(id, false);
    ASSERT_TRUE(GR_Surface_Exists(id));
    AppSurface().enabled = false;
    GR_AppSurface_Update(128, 72);
    EXPECT_FALSE(GR_Surface_Exists(id));
    EXPECT_LT(g_ApplicationSurface, 0);
    EXPECT_EQ(AppSurface().width, 128);
    EXPECT_FALSE(AppSurface().inUse);

    const int32_t s = static_cast<int32_t>(Num("surface_create", {4, 4}));
    EXPECT_TRUE(GR_Surface_CheckBalanced());
    ASSERT_TRUE(GR_Surface_SetTarget(0, s));
    EXPECT_EQ(testsupport::ErrorOf([] { GR_Surface_CheckBalanced(); }),
              "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    // Freeing every surface (a display reset) takes the levels the stack pushed with it.
    GR_Surface_FreeAll();
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(Graphics::RenderTargetTop(), 0);
    EXPECT_EQ(Graphics::RenderTargetColour(0, 0), Graphics::ScreenTarget());
}

// Before the first frame is drawn the application surface reads as -1: resizing it then records
// the size it is made at; with the surface switched off, -1 names no surface.
TEST_F(Surfaces, ApplicationSurfaceResizedBeforeItIsMade) {
    g_ApplicationSurface = -1;
    EXPECT_EQ(Num("surface_resize", {-1.0, 40, 30}), 1);
    AppSurface().width = 128;  // the room draw's first size: the window's
    AppSurface().height = 72;
    GR_AppSurface_Update(128, 72);
    const int32_t id = g_ApplicationSurface;
    ASSERT_TRUE(GR_Surface_Exists(id));
    EXPECT_EQ(GR_Surface_GetWidth(id), 40);
    EXPECT_EQ(GR_Surface_GetHeight(id), 30);
    AppSurface().enabled = false;
    GR_AppSurface_Update(128, 72);
    EXPECT_EQ(Error("surface_resize", -1, 8, 8), "Surface does not exist");
}

// A resize to the size a surface has leaves it as blank as a new surface of that size, made in
// place (the same texture), the application surface's resize at the next frame included; a
// resize to another size takes it.
TEST_F(Surfaces, ResizeToItsOwnSizeLeavesItBlank) {
    const auto expectBlank = [](int32_t id, const char* what) {
        for (const double xy : {0.0, 3.0, 5.0})
            EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * id, xy, xy}), 0) << what << " at " << xy;
    };
    const int32_t s = Filled(8, 6, 0xFF0000FFu);
    const int32_t texture = GR_Surface_GetTexture(s);
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * s, 3, 3}), 4278190335.0);
    EXPECT_EQ(Num("surface_resize", {1.0 * s, 8, 6}), 1);
    EXPECT_EQ(GR_Surface_GetTexture(s), texture);
    expectBlank(s, "surface");
    EXPECT_EQ(Num("surface_resize", {1.0 * s, 6, 6}), 1);
    EXPECT_EQ(Num("surface_get_width", {1.0 * s}), 6);

    AppSurface().width = 32;
    AppSurface().height = 24;
    GR_AppSurface_Update(128, 72);
    const int32_t app = g_ApplicationSurface;
    ASSERT_TRUE(GR_Surface_SetTarget(0, app));
    GR_Draw_ClearAlpha(0x0000FF, 1.0f);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(Num("surface_resize", {1.0 * app, 32, 24}), 1);
    GR_AppSurface_Update(128, 72);
    EXPECT_EQ(g_ApplicationSurface, app);
    EXPECT_EQ(AppSurface().width, 32);
    expectBlank(app, "application surface");
    g_ApplicationSurface = -1;
}

TEST_F(Surfaces, SurfaceDrawingBuiltins) {
    const int32_t s = Filled(4, 4, 0xFF0000FFu);
    GR_Draw_Clear(0x000000);
    Call("draw_surface", {RValue(1.0 * s), RValue(10.0), RValue(10.0)});
    Call("draw_surface_stretched", {RValue(1.0 * s), RValue(20.0), RValue(10.0), RValue(8.0), RValue(8.0)});
    Call("draw_surface_ext", {RValue(1.0 * s), RValue(40.0), RValue(10.0), RValue(2.0), RValue(2.0), RValue(0.0),
                              RValue(65280.0), RValue(1.0)});
    Graphics::FlushBatch();
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 12, 64, 1);
    ASSERT_NE(px, nullptr);
    const struct {
        int x;
        uint8_t red;
    } kColumns[] = {{9, 0}, {10, 255}, {13, 255}, {14, 0}, {27, 255}, {28, 0}};
    for (const auto& c : kColumns) EXPECT_EQ(px[c.x * 4], c.red) << c.x;
    EXPECT_EQ(px[47 * 4], 0);  // red times the green blend
    std::free(px);
    Call("surface_free", {RValue(1.0 * s)});
    for (const char* name : {"draw_surface", "draw_surface_part", "draw_surface_stretched", "draw_surface_general"})
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(name, {RValue(1.0 * s), RValue(0.0), RValue(0.0), RValue(1.0),
                                                         RValue(1.0), RValue(0.0), RValue(0.0)}); }),
                  "Trying to use non-existing surface.")
            << name;
    // Outside a room the tiled forms draw nothing and read nothing.
    EXPECT_EQ(Error("draw_surface_tiled", s, 0, 0), "");
}

// The _ext surface draws as a game calls them, on the device: a 4 x 4 surface, green in its
// top-left 2 x 2 and red elsewhere, stretched, cut and tiled with a blend colour and alpha; each
// probe is a pixel (x, y) and its colour (0xBBGGRR), and a missing surface is refused with the
// message.
TEST_F(Surfaces, ExtendedSurfaceDrawsScaleCutTintAndTile) {
    const int32_t s = Filled(4, 4, 0xFF0000FFu);
    ASSERT_TRUE(GR_Surface_SetTarget(0, s));
    GR_Draw_SetColour(0x00FF00);
    GR_Draw_Rectangle(0, 0, 1, 1, false);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    const SurfaceViewHooks saved = GR_Surface_ViewHooks();
    SurfaceViewHooks inRoom = saved;
    inRoom.roomSize = [](float* w, float* h) {
        *w = 16;
        *h = 16;
        return true;
    };
    const double id = s;
    const double wide = Filled(4, 2, 0xFFFF0000u);  // blue, twice as wide as high
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const struct {
        const char* name;
        std::vector<double> args;
        bool room;
        std::vector<Probe> probes;
    } kCases[] = {
        {"draw_surface_stretched_ext", {id, 10, 10, 8, 8, 0xFFFFFF, 1}, false,
         {{10, 10, 0x00FF00}, {13, 13, 0x00FF00}, {14, 13, 0x0000FF}, {17, 17, 0x0000FF}, {18, 17, 0}, {9, 10, 0}}},
        // Green under a yellow blend stays green; the alpha halves it over black.
        {"draw_surface_stretched_ext", {id, 30, 10, 4, 4, 0x00FFFF, 0.5}, false,
         {{30, 10, 0x007F00}, {33, 13, 0x00007F}}},
        {"draw_surface_stretched_ext", {id, 30, 10, 4, 4, 0xFF0000, 1}, false, {{30, 10, 0}, {33, 13, 0}}},
        // 4 x 2 to 8 x 8: twice as wide, four times as high.
        {"draw_surface_stretched_ext", {wide, 50, 10, 8, 8, 0xFFFFFF, 1}, false,
         {{50, 10, 0xFF0000}, {57, 17, 0xFF0000}, {57, 18, 0}, {58, 10, 0}}},
        // The red bottom-right quarter, three times as wide and twice as high.
        {"draw_surface_part_ext", {id, 2, 2, 2, 2, 10, 30, 3, 2, 0xFFFFFF, 1}, false,
         {{10, 30, 0x0000FF}, {15, 33, 0x0000FF}, {16, 33, 0}, {15, 34, 0}, {9, 30, 0}}},
        {"draw_surface_part_ext", {id, 0, 0, 2, 2, 40, 30, 1, 1, 0x00FF00, 1}, false, {{40, 30, 0x00FF00}, {42, 30, 0}}},
        {"draw_surface_part_ext", {id, 0, 0, 2, 2, 50, 30, 1, 1, 0xFFFFFF, 0.5}, false, {{50, 30, 0x007F00}}},
        // Copies of 8 x 8 over the 16 x 16 room from (2, 2): at -6, 2 and 10.
        {"draw_surface_tiled_ext", {id, 2, 2, 2, 2, 0xFFFFFF, 1}, true,
         {{0, 0, 0x0000FF}, {3, 3, 0x00FF00}, {7, 7, 0x0000FF}, {11, 11, 0x00FF00}, {17, 17, 0x0000FF}, {18, 18, 0}}},
        {"draw_surface_tiled_ext", {id, 2, 2, 2, 2, 0xFFFFFF, 1}, false, {{3, 3, 0}, {7, 7, 0}}},  // no room: nothing
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GR_Surface_SetViewHooks(c.room ? inRoom : saved);
        GR_Draw_Clear(0x000000);
        std::vector<RValue> args;
        for (double a : c.args) args.emplace_back(a);
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(c.name, args); }), "");
        Graphics::FlushBatch();
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 48);
        ASSERT_NE(px, nullptr);
        for (const Probe& p : c.probes) {
            const uint8_t* at = px + (p.y * 64 + p.x) * 4;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(at[k], (p.colour >> (8 * k)) & 0xFF, 1) << "pixel " << p.x << "," << p.y << " channel " << k;
        }
        std::free(px);
    }
    GR_Surface_SetViewHooks(inRoom);
    Call("surface_free", {RValue(id)});
    for (const char* name : {"draw_surface_stretched_ext", "draw_surface_part_ext", "draw_surface_tiled_ext"})
        EXPECT_EQ(testsupport::ErrorOf([&] {
                      Call(name, {RValue(id), RValue(0.0), RValue(0.0), RValue(1.0), RValue(1.0), RValue(0.0),
                                  RValue(0.0), RValue(1.0), RValue(1.0), RValue(0.0), RValue(1.0)});
                  }),
                  "Trying to use non-existing surface.")
            << name;
    GR_Surface_SetViewHooks(saved);
}

// Tiled surfaces fill the room from the offset: a 4 x 4 surface at (2, 2) in a 16 x 16 room
// starts its copies at -2, 2, ..., 14.
TEST_F(Surfaces, TiledSurfacesFillTheRoom) {
    const int32_t s = Filled(4, 4, 0xFF0000FFu);
    const SurfaceViewHooks saved = GR_Surface_ViewHooks();
    SurfaceViewHooks hooks = saved;
    hooks.roomSize = [](float* w, float* h) {
        *w = 16;
        *h = 16;
        return true;
    };
    GR_Surface_SetViewHooks(hooks);
    GR_Draw_Clear(0x000000);
    Call("draw_surface_tiled", {RValue(1.0 * s), RValue(2.0), RValue(2.0)});
    Graphics::FlushBatch();
    GR_Surface_SetViewHooks(saved);
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 24, 24);
    ASSERT_NE(px, nullptr);
    for (int32_t p : {0, 1, 7, 15, 17}) EXPECT_EQ(px[(p * 24 + p) * 4], 255) << p;
    // Whole copies: the last one (14..17) runs past the room edge, none starts beyond it.
    for (int32_t p : {18, 20}) EXPECT_EQ(px[(p * 24 + p) * 4], 0) << p;
    std::free(px);
}

// A grab that sticks out of the surface keeps the requested size with zeros outside.
TEST_F(Surfaces, ScreenshotPartOutsideTheSurface) {
    const int32_t s = Filled(4, 4, 0xFF00FF00u);
    TBitmap* bitmap = GR_Surface_Screenshot_Part(s, 2, 2, 4, 3);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 4);
    EXPECT_EQ(bitmap->GetHeight(), 3);
    const uint32_t expected[3][4] = {{0xFF00FF00u, 0xFF00FF00u, 0, 0}, {0xFF00FF00u, 0xFF00FF00u, 0, 0}, {0, 0, 0, 0}};
    for (int32_t row = 0; row < 3; ++row) {
        uint8_t* line = nullptr;
        int32_t pitch = 0;
        ASSERT_NE(bitmap->Lock(row, &line, &pitch), nullptr);
        for (int32_t x = 0; x < 4; ++x) {
            uint32_t word;
            std::memcpy(&word, line + x * 4, 4);
            EXPECT_EQ(word, expected[row][x]) << x << "," << row;
        }
    }
    delete bitmap;
    EXPECT_EQ(GR_Surface_Screenshot_Part(99, 0, 0, 4, 4), nullptr);
}

TEST_F(Surfaces, TextureBuiltins) {
    EXPECT_EQ(Error("texture_global_scale", 3),
              "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    EXPECT_EQ(Error("texture_global_scale", 0),
              "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    EXPECT_EQ(g_TextureGlobalScale, 1);
    Call("texture_global_scale", {RValue(4.0)});
    EXPECT_EQ(g_TextureGlobalScale, 4);
    g_TextureGlobalScale = 1;
    const RValue uvs = Call("texture_get_uvs", {RValue(123456.0)});
    ASSERT_EQ(uvs.Kind(), KIND_ARRAY);
    const double defaults[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(uvs.arr->At(i)->real, defaults[i]);
    EXPECT_EQ(Num("texture_get_width", {-1}), 1);
    EXPECT_EQ(Num("texture_get_height", {-1}), 1);
    // A page's image may fill only part of its texture (as game-data pages do): its share.
    std::vector<uint8_t> pixels(8 * 4 * 4, 0xFF);
    const int32_t page = GR_Texture_AddFromData(8, 4, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_GE(page, 0);
    TexturePage* record = GR_Texture_Get(page);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Num("texture_get_width", {1.0 * page}), 1);
    record->width = 6, record->height = 1;
    EXPECT_EQ(Num("texture_get_width", {1.0 * page}), 0.75);
    EXPECT_EQ(Num("texture_get_height", {1.0 * page}), 0.25);
    // draw_texture_flush lets go of the page's GPU copy; texture_preload makes it again.
    ASSERT_NE(record->texture, nullptr);
    Graphics::PrefetchTexture(record->texture);
    ASSERT_NE(record->texture->gpu, nullptr);
    Call("draw_texture_flush");
    EXPECT_EQ(record->texture->gpu, nullptr);
    EXPECT_EQ(Call("texture_preload", {RValue(1.0 * page)}).Kind(), KIND_UNDEFINED);
    EXPECT_NE(record->texture->gpu, nullptr);
    EXPECT_EQ(testsupport::ErrorOf([] { Call("texture_preload", {RValue(4000.0)}); }), "");  // no such page: nothing
    GR_Texture_Free(page);
    // Priorities are not kept; the page and the priority only have to be numbers.
    EXPECT_EQ(testsupport::ErrorOf([] { Call("texture_set_priority", {RValue(0.0), RValue(3.0)}); }), "");
    EXPECT_EQ(testsupport::ErrorOf([] { Call("texture_set_priority", {testsupport::Str("page"), RValue(3.0)}); }),
              "texture_set_priority argument 1 incorrect type (string) expecting a Number or Pointer");
    EXPECT_EQ(testsupport::ErrorOf([] { Call("texture_set_priority", {RValue(0.0), testsupport::Str("high")}); }),
              "texture_set_priority argument 2 incorrect type (string) expecting a Number (VXGI32)");
    Call("surface_depth_disable", {RValue(true)});
    EXPECT_EQ(Num("surface_get_depth_disable"), 1);
    Call("surface_depth_disable", {RValue(false)});
    const int32_t s = static_cast<int32_t>(Num("surface_create", {4, 4}));
    const RValue texture = Call("surface_get_texture", {RValue(1.0 * s)});
    EXPECT_EQ(texture.Kind(), KIND_PTR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(texture.ptr), GR_Surface_GetTexture(s));
}

// Without a device surfaces are ids and sizes without pixels; target changes answer 0.
TEST(SurfacesHeadless, IdsWithoutPixels) {
    testsupport::VariableTablesScope tables;
    RegisterOnce();
    ASSERT_EQ(Graphics_Device(), nullptr);
    const int32_t s = static_cast<int32_t>(Num("surface_create", {16, 8}));
    ASSERT_GE(s, 0);
    EXPECT_EQ(Num("surface_get_width", {1.0 * s}), 16);
    EXPECT_EQ(Num("surface_set_target", {1.0 * s}), 0);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(Num("surface_getpixel_ext", {1.0 * s, 0, 0}), 0);
    EXPECT_EQ(Num("draw_getpixel", {0, 0}), 0);
    GR_Surface_FreeAll();
}

}  // namespace
