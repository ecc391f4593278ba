// sprite_add_ext through the runner's own registration: the slot comes back at once while the
// image is read and decoded in the background (inline without job workers, on them with), the
// sprite is built in the texture-load update, and every outcome arrives as one image-loaded event.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "data/temp_folders.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/image_load.h"
#include "render/png_writer.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/texture_load.h"
#include "render/texture_page.h"
#include "render/texture_page_draw.h"
#include "render/views.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/job_manager.h"
#include "skeleton/atlas.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/image_events.h"
#include "support/script_errors.h"
#include "support/skeleton_rig.h"
#include "support/values.h"
#include "world/builtins_sprite_resource.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::ImageEvents;

double Num(const RValue& v) { return static_cast<double>(v); }

// A strip of `frames` frames of fw x h, transparent but for the listed opaque rectangles
// {x0, y0, x1, y1} (inclusive, strip coordinates) of colour RGB.
std::string StripPng(int fw, int h, int frames, const std::vector<std::array<int, 4>>& blocks,
                     uint32_t rgb = 0xFF8000) {
    const int w = fw * frames;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (const auto& b : blocks)
        for (int y = b[1]; y <= b[3]; ++y)
            for (int x = b[0]; x <= b[2]; ++x) {
                uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = rgb >> 16, p[1] = (rgb >> 8) & 0xFF, p[2] = rgb & 0xFF, p[3] = 255;
            }
    const std::vector<uint8_t> png = testpng::WriteRgba(static_cast<uint32_t>(w), static_cast<uint32_t>(h), px);
    return std::string(png.begin(), png.end());
}

// Parameter: whether the job workers run (as the host starts them).
class SpriteAddExt : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        Function_Clear();
        SpriteResource_Register();
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        // What the runner installs at start-up.
        ImageLoad_Hooks().spriteExists = Sprite_Exists;
        ImageLoad_Hooks().buildSprite = Sprite_FinishImageRequest;
        if (GetParam()) {
            JobManager* jobs = JobManager_Get();
            jobs->Init(1);
            jobs->Start();
            g_TextureLoadAsync = true;
        }
    }
    void TearDown() override {
        Pump([] { return TextureLoadManager_ImageRequestCount() == 0; });
        g_TextureLoadAsync = false;
        ImageLoad_Hooks().spriteExists = nullptr;
        ImageLoad_Hooks().buildSprite = nullptr;
        Sprite_Free();
        GR_Texture_FreeAll();
        Function_Clear();
        g_DebugConsole = saved;
    }
    // Frames until the condition holds (at most two seconds); whether it did.
    static bool Pump(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            TextureLoadManager_Update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool PumpAll() {
        return Pump([] { return TextureLoadManager_ImageRequestCount() == 0; });
    }
    static int32_t AddExt(const std::string& name, int frames, int xorig = 0, int yorig = 0, bool prefetch = false) {
        return static_cast<int32_t>(
            Num(CallBuiltin("sprite_add_ext", {testsupport::Str(name.c_str()), frames, xorig, yorig, prefetch})));
    }
    static double Get(const char* builtin, int32_t sprite) { return Num(CallBuiltin(builtin, {sprite})); }

    TempFolders folders;
    testsupport::CaptureConsole console;
    testsupport::VariableTablesScope tables;
    ImageEvents events;
    tagIConsole* saved = nullptr;
};

INSTANTIATE_TEST_SUITE_P(, SpriteAddExt, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnJobWorkers" : "WithoutWorkers";
                         });

// Three 16 x 16 frames: a block at x 1..3, y 2..5; nothing; one pixel in the far corner.
TEST_P(SpriteAddExt, TheSpriteIsBuiltInTheUpdateFromTrimmedFrames) {
    folders.WriteProgram("pics/strip.png", StripPng(16, 16, 3, {{1, 2, 3, 5}, {47, 15, 47, 15}}));
    const int32_t index = AddExt("pics/strip.png", 3, 5, 6);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Get("sprite_exists", index), 1.0);
    EXPECT_EQ(Get("sprite_get_number", index), 0.0) << "empty until the update builds it";
    EXPECT_TRUE(ImageEvents::Events().empty());

    ASSERT_TRUE(PumpAll());
    ASSERT_EQ(ImageEvents::Events().size(), 1u);
    EXPECT_EQ(ImageEvents::Events()[0], ImageEvents::Make("pics/strip.png", index, 0, 0));
    EXPECT_EQ(Get("sprite_get_number", index), 3.0);
    EXPECT_EQ(Get("sprite_get_width", index), 16.0);
    EXPECT_EQ(Get("sprite_get_height", index), 16.0);
    EXPECT_EQ(Get("sprite_get_xoffset", index), 5.0);
    EXPECT_EQ(Get("sprite_get_yoffset", index), 6.0);
    // The box of every frame's pixels, in frame coordinates.
    EXPECT_EQ(Get("sprite_get_bbox_left", index), 1.0);
    EXPECT_EQ(Get("sprite_get_bbox_top", index), 2.0);
    EXPECT_EQ(Get("sprite_get_bbox_right", index), 15.0);
    EXPECT_EQ(Get("sprite_get_bbox_bottom", index), 15.0);

    const CSprite* s = Sprite_Get(index);
    ASSERT_EQ(s->frames.size(), 3u);
    ASSERT_EQ(s->textureIds.size(), 1u);
    const TexturePage* page = GR_Texture_Lookup(s->textureIds[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 48);
    struct Expected {
        int x, y, w, h, xOffset, yOffset, croppedWidth, croppedHeight;
    } const expected[] = {
        {1, 2, 3, 4, 1, 2, 3, 4},
        {16, 0, 16, 16, 0, 0, 1, 1},  // no pixels: the whole frame with a 1 x 1 crop
        {47, 15, 1, 1, 15, 15, 1, 1},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TPageEntry& e = *s->frames[i];
        const Expected& x = expected[i];
        EXPECT_EQ(e.x, x.x);
        EXPECT_EQ(e.y, x.y);
        EXPECT_EQ(e.width, x.w);
        EXPECT_EQ(e.height, x.h);
        EXPECT_EQ(e.xOffset, x.xOffset);
        EXPECT_EQ(e.yOffset, x.yOffset);
        EXPECT_EQ(e.croppedWidth, x.croppedWidth);
        EXPECT_EQ(e.croppedHeight, x.croppedHeight);
        EXPECT_EQ(e.frameWidth, 16);
        EXPECT_EQ(e.frameHeight, 16);
        EXPECT_EQ(e.texturePage, s->textureIds[0]);
    }
}

// The save area's copy of a file wins over the program folder's; frame count 0 is one frame.
TEST_P(SpriteAddExt, TheSaveAreaComesFirst) {
    folders.WriteProgram("hero.png", StripPng(4, 4, 1, {{0, 0, 3, 3}}));
    folders.WriteSave("hero.png", StripPng(8, 2, 1, {{0, 0, 7, 1}}));
    const int32_t index = AddExt("hero.png", 0);
    ASSERT_TRUE(PumpAll());
    EXPECT_EQ(Get("sprite_get_number", index), 1.0);
    EXPECT_EQ(Get("sprite_get_width", index), 8.0);
    EXPECT_EQ(Get("sprite_get_height", index), 2.0);
}

// Files that cannot become a sprite: the status says why, the slot stays empty, nothing crashes.
TEST_P(SpriteAddExt, FailuresReportTheirStatus) {
    folders.WriteProgram("cut.png", StripPng(8, 8, 1, {{0, 0, 7, 7}}).substr(0, 40));
    folders.WriteProgram("notes.png", "hello, not an image");
    folders.WriteProgram("empty.png", "");
    folders.WriteProgram("bad.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, '\x11'));
    folders.WriteProgram("narrow.png", StripPng(8, 8, 1, {{0, 0, 7, 7}}));
    folders.WriteProgram("hero.json", "{\"skeleton\": {}}");
    // Skeletons: one whose atlas names no page, one whose JSON is damaged.
    folders.WriteProgram("bare.json", R"({"skeleton": {"spine": "4.0.64"}, "bones": [{"name": "root"}]})");
    folders.WriteProgram("bare.atlas", "\n");
    folders.WriteProgram("broken.json", testrig::Json().substr(0, 100));
    folders.WriteProgram("broken.atlas", testrig::kAtlas);
    struct Case {
        const char* name;
        int frames;
        int status;
        const char* line;  // on the debug console
    } const cases[] = {
        {"cut.png", 1, -5, "ReadPNG :: a PNG error occured\n"},  // a PNG that ends early
        {"notes.png", 1, -5, ""},                                 // no image format
        {"bad.jpg", 1, -5, ""},                                   // a JPEG the decoder refuses
        {"narrow.png", 20, -5, ""},                               // frames narrower than a pixel
        {"empty.png", 1, -4, ""},                                 // no bytes to decode
        {"hero.json", 1, -4, ""},                                 // a skeleton without its atlas
        {"bare.json", 1, -3, ""},  // a skeleton whose atlas has no page images
        // A skeleton that does not read, with the reader's reason.
        {"broken.json", 1, -4, "Error: the skeleton is not JSON: the text ends inside a value\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageEvents::Events().clear();
        const int32_t index = AddExt(c.name, c.frames);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(PumpAll());
        ASSERT_EQ(ImageEvents::Events().size(), 1u);
        EXPECT_EQ(ImageEvents::Events()[0], ImageEvents::Make(c.name, index, 0, c.status));
        EXPECT_EQ(Get("sprite_exists", index), 1.0);
        EXPECT_EQ(Get("sprite_get_number", index), 0.0);
        EXPECT_EQ(console.Take(), c.line);
    }
    // A missing file: no slot at all, and the event says so at once.
    ImageEvents::Events().clear();
    const int32_t count = Sprite_Count();
    EXPECT_EQ(AddExt("gone.png", 1), -1);
    EXPECT_EQ(Sprite_Count(), count);
    ASSERT_EQ(ImageEvents::Events().size(), 1u);
    EXPECT_EQ(ImageEvents::Events()[0], ImageEvents::Make("gone.png", -1, 0, -3));
}

// Deleted before its load finished: the request ends abandoned and the slot stays empty.
TEST_P(SpriteAddExt, DeletingTheSpriteWhileItLoadsGivesAbandoned) {
    folders.WriteProgram("later.png", StripPng(8, 8, 2, {{0, 0, 3, 3}}));
    const int32_t pages = GR_Texture_Count();
    const int32_t index = AddExt("later.png", 2);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Num(CallBuiltin("sprite_delete", {index})), 1.0);
    ASSERT_TRUE(PumpAll());
    ASSERT_EQ(ImageEvents::Events().size(), 1u);
    EXPECT_EQ(ImageEvents::Events()[0], ImageEvents::Make("later.png", index, 0, -2));
    EXPECT_EQ(Get("sprite_exists", index), 0.0);
    EXPECT_EQ(GR_Texture_Count(), pages) << "no page made for it";
}

// On the device: a prefetching load has its device texture once the update has built it, the
// other one gets it when first drawn; both draw their frame's pixels where the trimmed entry says.
TEST_P(SpriteAddExt, PrefetchMakesTheDeviceTextureAtOnce) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 16, 16)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);

    // Frame 1 of two 8 x 8 frames: a 2 x 2 orange block at (3, 4) of the frame.
    folders.WriteProgram("block.png", StripPng(8, 8, 2, {{11, 4, 12, 5}}));
    const int32_t eager = AddExt("block.png", 2, 0, 0, true);
    const int32_t lazy = AddExt("block.png", 2, 0, 0, false);
    ASSERT_TRUE(PumpAll());
    ASSERT_EQ(ImageEvents::Events().size(), 2u);
    auto textureOf = [](int32_t sprite) { return GR_Texture_Lookup(Sprite_Get(sprite)->textureIds.at(0))->texture; };
    EXPECT_NE(textureOf(eager)->gpu, nullptr);
    EXPECT_EQ(textureOf(lazy)->gpu, nullptr);

    for (int32_t sprite : {eager, lazy}) {
        SCOPED_TRACE(sprite);
        ASSERT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        EXPECT_TRUE(GR_TPageEntry_Draw(Sprite_Get(sprite)->frames[1], 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
        RValue inside, outside;
        EXPECT_TRUE(GR_Screen_GetPixel(4, 5, &inside));
        EXPECT_TRUE(GR_Screen_GetPixel(5, 5, &outside));
        End_Frame(false);
        EXPECT_EQ(static_cast<uint32_t>(inside.real), 0xFF0080FFu);  // orange as the engine's BGR with alpha
        EXPECT_EQ(static_cast<uint32_t>(outside.real), 0xFF000000u);
    }
    GR_Texture_FreeAll();
    window.Close();
    g_DisplayState = DisplayState();
}

// A skeleton sprite: its atlas and JSON are read and parsed on the workers (when they run), then
// its page images, decoded when the request keeps pixels; the sprite is built with their textures.
TEST_P(SpriteAddExt, ASkeletonIsBuiltWithItsPageTextures) {
    folders.WriteProgram("hero/rig.json", testrig::Json());
    folders.WriteProgram("hero/rig.atlas", testrig::kAtlas);
    folders.WriteProgram("hero/rig.png", StripPng(64, 32, 1, {{0, 0, 63, 31}}));
    for (bool prefetch : {false, true}) {
        SCOPED_TRACE(prefetch);
        ImageEvents::Events().clear();
        const int32_t index = AddExt("hero/rig.json", 1, 2, 3, prefetch);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(PumpAll());
        ASSERT_EQ(ImageEvents::Events().size(), 1u);
        EXPECT_EQ(ImageEvents::Events()[0], ImageEvents::Make("hero/rig.json", index, 0, 0)) << console.Text();
        const CSprite* s = Sprite_Get(index);
        EXPECT_EQ(s->type, 2);
        EXPECT_EQ(s->num_subimages, 2147483647);
        EXPECT_EQ(s->width, 14);
        EXPECT_EQ(s->xoffset, 2);
        ASSERT_NE(s->skeleton, nullptr);
        ASSERT_TRUE(s->skeleton->IsValid());
        // The image's size wins over the atlas's 32 x 16, the regions' coordinates with it.
        const TexturePage* page = GR_Texture_Lookup(s->skeleton->GetPageTexture(0));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->width, 64);
        EXPECT_EQ(s->skeleton->atlas->pages[0]->width, 64);
        EXPECT_FLOAT_EQ(s->skeleton->atlas->regions[1]->u, 8.0f / 64);
    }
}

// Its page image missing, the skeleton sprite is built with the page untextured, and one line of
// the debug console names the file and the sprite.
TEST_P(SpriteAddExt, AMissingPageFileIsReported) {
    folders.WriteProgram("hero/rig.json", testrig::Json());
    folders.WriteProgram("hero/rig.atlas", testrig::kAtlas);
    console.Take();
    const int32_t index = AddExt("hero/rig.json", 1, 2, 3, false);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(PumpAll());
    const CSprite* s = Sprite_Get(index);
    ASSERT_EQ(s->type, 2);
    EXPECT_EQ(s->skeleton->GetPageTexture(0), -1);
    EXPECT_EQ(console.Take(), "WARNING: Atlas page \"hero/rig.png\" of sprite \"" + std::string(s->name) +
                                  "\" could not be read: the page draws nothing\n");
}

}  // namespace
