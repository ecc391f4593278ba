// Run-time sprites: images loaded from files into frames (with and without background removal),
// the trimmed entries of the background form and its events, finished downloads, copies, merges,
// alpha transfers, deletion, and frame bitmaps read back from pages (on the real device).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "data/ds_map.h"
#include "data/file_locations.h"
#include "render/bitmap.h"
#include "render/display.h"
#include "render/image_load.h"
#include "render/texture_load.h"
#include "render/texture_page.h"
#include "data/async_requests.h"
#include "runtime/console.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/image_events.h"
#include "support/script_errors.h"
#include "render/png_writer.h"
#include "render/texture.h"

namespace {

// RGBA pixels of a strip: frame i (of `frames`, each fw wide) is filled with colour i of the
// list, alpha 255; a colour of 0 leaves the frame transparent (0x1000000 is opaque black).
std::vector<uint8_t> Strip(int fw, int h, const std::vector<uint32_t>& colours) {
    const int w = fw * static_cast<int>(colours.size());
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colours[static_cast<size_t>(x / fw)];
            if (!c) continue;
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c >> 16, p[1] = (c >> 8) & 0xFF, p[2] = c & 0xFF, p[3] = 255;
        }
    return px;
}

class RuntimeSprites : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zanther_sprites_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        LoadSave_SetSandboxOff(true);
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        testsupport::ImageEvents::Events().clear();
    }
    void TearDown() override {
        testsupport::ImageEvents::Events().clear();
        Async_FreeRequests();
        g_DebugConsole = saved;
        LoadSave_SetSandboxOff(false);
        Sprite_Free();
        GR_Texture_FreeAll();
        std::filesystem::remove_all(folder);
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    std::string WritePng(const std::string& name, int fw, int h, const std::vector<uint32_t>& colours) {
        const int w = fw * static_cast<int>(colours.size());
        return WriteFile(name, testpng::WriteRgba(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                  Strip(fw, h, colours)));
    }
    static uint32_t Rgb(const SpriteFrameBitmap& b, int x, int y) {
        const uint32_t p = b.pixels[static_cast<size_t>(y) * b.width + x];
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }

    std::string folder;
    tagIConsole* saved = nullptr;
    testsupport::CaptureConsole console;
};

TEST_F(RuntimeSprites, AddCutsTheStripIntoFrames) {
    const std::string strip = WritePng("strip.png", 32, 32, {0xFF0000, 0x00FF00, 0x0000FF});
    struct Case {
        int frames;
        int count, width;
    } const cases[] = {{3, 3, 32}, {0, 1, 96}, {5, 5, 19}, {1, 1, 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const int32_t index = Sprite_Add(strip.c_str(), c.frames, false, false, false, 4, 5);
        ASSERT_GE(index, 0);
        const CSprite* s = Sprite_Get(index);
        EXPECT_EQ(s->num_subimages, c.count);
        EXPECT_EQ(s->width, c.width);
        EXPECT_EQ(s->height, 32);
        EXPECT_EQ(s->xoffset, 4);
        EXPECT_EQ(s->yoffset, 5);
        ASSERT_EQ(s->bitmaps.size(), static_cast<size_t>(c.count));
        ASSERT_EQ(s->frames.size(), static_cast<size_t>(c.count));
        EXPECT_EQ(s->frames.back()->croppedWidth, c.width);
        EXPECT_EQ(Sprite_Find(s->name), index);
        EXPECT_EQ(std::string(s->name), "__newsprite" + std::to_string(index));
    }
    const CSprite* three = Sprite_Get(0);
    EXPECT_EQ(Rgb(three->bitmaps[1], 0, 0), 0x00FF00u);
    EXPECT_EQ(Rgb(three->bitmaps[2], 31, 31), 0x0000FFu);

    // Failures leave the table as it was.
    const int32_t count = Sprite_Count();
    const std::string garbage = WriteFile("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6});
    const std::string text = WriteFile("notes.txt", {'h', 'e', 'l', 'l', 'o'});
    // Without a skeletal animation kit a skeleton file is tried as an image, and fails.
    const std::string skeleton = WriteFile("hero.json", {'{', '}'});
    for (const std::string& name : {folder + "/missing.png", garbage, text, skeleton, strip + "x"})
        EXPECT_EQ(Sprite_Add(name.c_str(), 1, false, false, false, 0, 0), -1) << name;
    EXPECT_EQ(Sprite_Add(strip.c_str(), 200, false, false, false, 0, 0), -1);  // frames narrower than a pixel
    EXPECT_EQ(Sprite_Add(nullptr, 1, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), count);
}

TEST_F(RuntimeSprites, ReplaceKeepsTheSlotAndName) {
    const std::string a = WritePng("a.png", 8, 8, {0xFF0000}), b = WritePng("b.png", 16, 4, {0x00FF00, 0x0000FF});
    const int32_t index = Sprite_Add(a.c_str(), 1, false, false, false, 0, 0);
    const std::string name = Sprite_Get(index)->name;
    EXPECT_TRUE(Sprite_Replace(index, b.c_str(), 2, true, false, false, 1, 1));
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->num_subimages, 2);
    EXPECT_EQ(s->width, 16);
    EXPECT_EQ(s->name, name);
    EXPECT_EQ(Sprite_Find(name.c_str()), index);
    EXPECT_FALSE(Sprite_Replace(index + 5, b.c_str(), 1, true, false, false, 0, 0));
    EXPECT_FALSE(Sprite_Replace(index, (folder + "/none.png").c_str(), 1, true, false, false, 0, 0));
    EXPECT_EQ(Sprite_Get(index)->num_subimages, 2);
}

TEST_F(RuntimeSprites, AddExtTrimsFramesAndPostsItsOutcome) {
    // The runner's image-load hooks; the events caught on their way.
    ImageLoad_Hooks().spriteExists = Sprite_Exists;
    ImageLoad_Hooks().buildSprite = Sprite_FinishImageRequest;
    testsupport::ImageEvents events;
    // Frame 0 (32 x 32) holds an opaque block at x 4..9, y 2..5; frame 1 is fully transparent.
    std::vector<uint8_t> px(64 * 32 * 4, 0);
    for (int y = 2; y <= 5; ++y)
        for (int x = 4; x <= 9; ++x) px[(static_cast<size_t>(y) * 64 + x) * 4 + 3] = 255;
    const std::string file = WriteFile("trim.png", testpng::WriteRgba(64, 32, px));
    const int32_t index = Sprite_AddExt(file.c_str(), 2, 0, 0, false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Sprite_Get(index)->num_subimages, 0) << "the frames come with the update";
    while (TextureLoadManager_ImageRequestCount() > 0) TextureLoadManager_Update();
    const CSprite* s = Sprite_Get(index);
    ASSERT_EQ(s->num_subimages, 2);
    EXPECT_EQ(s->width, 32);
    const TPageEntry& first = *s->frames[0];
    EXPECT_EQ(first.x, 4);
    EXPECT_EQ(first.y, 2);
    EXPECT_EQ(first.croppedWidth, 6);
    EXPECT_EQ(first.croppedHeight, 4);
    EXPECT_EQ(first.xOffset, 4);
    EXPECT_EQ(first.frameWidth, 32);
    const TPageEntry& second = *s->frames[1];
    EXPECT_EQ(second.x, 32);
    EXPECT_EQ(second.croppedWidth, 1);
    EXPECT_EQ(second.croppedHeight, 1);
    EXPECT_EQ(s->bbox_left, 4);
    EXPECT_EQ(s->bbox_top, 2);
    EXPECT_EQ(s->bbox_right, 9);
    EXPECT_EQ(s->bbox_bottom, 5);

    const std::string missing = folder + "/gone.png";
    EXPECT_EQ(Sprite_AddExt(missing.c_str(), 1, 0, 0, false), -1);
    const std::string garbage = WriteFile("junk.png", {1, 2, 3, 4, 5});
    const int32_t undecodable = Sprite_AddExt(garbage.c_str(), 1, 0, 0, false);
    while (TextureLoadManager_ImageRequestCount() > 0) TextureLoadManager_Update();
    const auto& maps = testsupport::ImageEvents::Events();
    ASSERT_EQ(maps.size(), 3u);
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(maps[0], (Map{{"filename", file}, {"id", std::to_string(index)}, {"http_status", "0"}, {"status", "0"}}));
    EXPECT_EQ(maps[1], (Map{{"filename", missing}, {"id", "-1"}, {"http_status", "0"}, {"status", "-3"}}));
    EXPECT_EQ(maps[2].at("status"), "-5");
    EXPECT_EQ(maps[2].at("id"), std::to_string(undecodable));
    ImageLoad_Hooks() = ImageLoadHooks();
}

TEST_F(RuntimeSprites, DownloadStatusSaysWhetherTheSpriteLoaded) {
    const std::string file = WritePng("net.png", 8, 8, {0x00FF00});
    std::vector<uint8_t> png;
    {
        FILE* f = std::fopen(file.c_str(), "rb");
        int c;
        while ((c = std::fgetc(f)) != EOF) png.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    const int32_t slot = Sprite_NewSlot();
    SpriteDownload request;
    request.sprite = slot;
    const uint8_t junk[] = {9, 9, 9, 9, 9};
    struct Case {
        int32_t http;
        const uint8_t* data;
        int32_t length;
        int32_t status;
    } const cases[] = {
        {404, png.data(), static_cast<int32_t>(png.size()), -1},
        {200, junk, 5, -1},  // data arrived but did not decode
        {200, nullptr, 0, -1},
        {200, png.data(), static_cast<int32_t>(png.size()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.http);
        EXPECT_EQ(Sprite_OnHttpImage(request, "http://host/net.png", c.http, c.data, c.length), c.status);
    }
    EXPECT_NE(console.Text().find("Failed to decode data in Sprite_Add http://host/net.png\n"), std::string::npos);
    EXPECT_EQ(Sprite_Get(slot)->num_subimages, 1);
    const auto& maps = testsupport::ImageEvents::Events();
    ASSERT_EQ(maps.size(), 4u);
    EXPECT_EQ(maps[0].at("http_status"), "404");
    EXPECT_EQ(maps[1].at("http_status"), "200");
    EXPECT_EQ(maps[1].at("status"), "-1");
    EXPECT_EQ(maps[3].at("status"), "0");
}

TEST_F(RuntimeSprites, MergeAlphaDuplicateAndDelete) {
    testsupport::VariableTablesScope tables;
    const std::string big = WritePng("big.png", 32, 32, {0xFF0000, 0x00FF00, 0x0000FF});
    const std::string small = WritePng("small.png", 16, 16, {0xFFFF00, 0x00FFFF});
    const int32_t a = Sprite_Add(big.c_str(), 3, false, false, false, 0, 0);
    const int32_t b = Sprite_Add(small.c_str(), 2, false, false, false, 0, 0);
    const int32_t copy = Sprite_Duplicate(a);
    ASSERT_GE(copy, 0);
    CSprite* merged = Sprite_Get(copy);
    EXPECT_EQ(merged->num_subimages, 3);
    EXPECT_NE(merged->textureIds, Sprite_Get(a)->textureIds);  // pages of its own
    merged->Merge(*Sprite_Get(b));
    EXPECT_EQ(merged->num_subimages, 5);
    ASSERT_EQ(merged->bitmaps.size(), 5u);
    EXPECT_EQ(merged->bitmaps[4].width, 32);
    EXPECT_EQ(merged->bitmaps[4].height, 32);
    EXPECT_EQ(Rgb(merged->bitmaps[4], 31, 31), 0x00FFFFu);
    EXPECT_EQ(merged->frames.size(), 5u);

    // Sprites drawing from pages they share with the game data hold no bitmaps.
    CSprite shared;
    shared.num_subimages = 1;
    TPageEntry entry{};
    shared.frames.push_back(&entry);
    EXPECT_EQ(testsupport::ErrorOf([&] { merged->Merge(shared); }),
              "sprite_merge() requires the source sprite to have been duplicated");
    EXPECT_EQ(testsupport::ErrorOf([&] { shared.SetAlphaFromSprite(*merged); }),
              "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");

    // Alpha from a white sprite keeps every alpha; from a black one clears them.
    const std::string white = WritePng("white.png", 32, 32, {0xFFFFFF}), black = WritePng("black.png", 32, 32, {0x1000000});
    CSprite* target = Sprite_Get(a);
    target->SetAlphaFromSprite(*Sprite_Get(Sprite_Add(white.c_str(), 1, false, false, false, 0, 0)));
    EXPECT_EQ(target->bitmaps[2].pixels[0] >> 24, 255u);
    target->SetAlphaFromSprite(*Sprite_Get(Sprite_Add(black.c_str(), 1, false, false, false, 0, 0)));
    for (const SpriteFrameBitmap& bm : target->bitmaps) EXPECT_EQ(bm.pixels[100] >> 24, 0u);

    // Deleted: the name is gone and the next sprite gets a new index.
    // A load still on its way for it ends abandoned.
    const std::string name = Sprite_Get(b)->name;
    ImageLoadRequest* loading = ImageLoadRequest_Init("later.png", b, 1, 0, 0, 0);
    TextureLoadManager_ProcessImageRequest(loading, true);
    EXPECT_TRUE(Sprite_Delete(b));
    EXPECT_TRUE(loading->abandon.load());
    loading->state.store(IMAGE_BUILD);
    while (TextureLoadManager_ImageRequestCount() > 0) TextureLoadManager_Update();
    testsupport::ImageEvents::Events().clear();  // its event
    EXPECT_FALSE(Sprite_Exists(b));
    EXPECT_EQ(Sprite_Find(name.c_str()), -1);
    EXPECT_FALSE(Sprite_Delete(b));
    const int32_t count = Sprite_Count();
    EXPECT_EQ(Sprite_Add(small.c_str(), 1, false, false, false, 0, 0), count);
    // Assigning into the emptied slot fills it again.
    EXPECT_TRUE(Sprite_Assign(b, a));
    EXPECT_EQ(Sprite_Get(b)->num_subimages, 3);
    EXPECT_FALSE(Sprite_Assign(b, 999));
    // Destinations outside the table are refused and the table stays as it was.
    const int32_t before = Sprite_Count();
    for (int32_t destination : {-1, before}) EXPECT_FALSE(Sprite_Assign(destination, a)) << destination;
    EXPECT_EQ(Sprite_Count(), before);
}

// With background removal the colour of the bottom-left pixel becomes transparent in every frame
// of the strip, taking the colour of an opaque neighbour; the other pixels stay as they were.
TEST_F(RuntimeSprites, BackgroundRemovalClearsTheCornerColour) {
    const uint32_t K = 0x000080, B = 0xFF8000;
    const uint32_t rows[2][4] = {{B, K, B, B}, {K, B, B, K}};
    std::vector<uint8_t> px(4 * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * 4 + x) * 4];
            p[0] = rows[y][x] >> 16, p[1] = (rows[y][x] >> 8) & 0xFF, p[2] = rows[y][x] & 0xFF, p[3] = 255;
        }
    const std::string path = WriteFile("keyed.png", testpng::WriteRgba(4, 2, px));
    const int32_t index = Sprite_Add(path.c_str(), 2, false, true, false, 0, 0);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Get(index);
    EXPECT_TRUE(s->transparent);
    EXPECT_FALSE(s->smooth);
    ASSERT_EQ(s->bitmaps.size(), 2u);
    for (int f = 0; f < 2; ++f)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const bool keyed = rows[y][f * 2 + x] == K;
                const uint32_t p = s->bitmaps[static_cast<size_t>(f)].pixels[static_cast<size_t>(y) * 2 + x];
                EXPECT_EQ(p >> 24, keyed ? 0u : 255u) << f << " " << x << "," << y;
                EXPECT_EQ(Rgb(s->bitmaps[static_cast<size_t>(f)], x, y), B) << f << " " << x << "," << y;
            }
    EXPECT_EQ(console.Take(), "");
    // No pixels to cut: refused with a line.
    CSprite empty;
    EXPECT_FALSE(empty.LoadFromPixels(nullptr, 4, 2, 1, false, true, false, 0, 0, false));
    EXPECT_EQ(console.Take(), "CSprite::LoadStrip :: Unable to load sprite data\n");
}

// Only pages of 8-bit RGBA can be read back into frame bitmaps; any other format is refused with
// the names of both formats.
TEST_F(RuntimeSprites, BitmapsAreReadOnlyFromRgbaPages) {
    testsupport::VariableTablesScope tables;
    const struct {
        uint32_t format;
        const char* name;
    } cases[] = {{9, "surface_r16float"}, {12, "surface_r8unorm"}, {5, "unknown"}};
    for (const auto& c : cases) {
        auto* texture = new Graphics::Texture();
        texture->width = texture->height = 4;
        texture->format = c.format;
        const int32_t page = GR_Texture_AddExisting(texture, 4, 4);
        TPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
        CSprite s;
        s.num_subimages = 1;
        s.frames = {&entry};
        EXPECT_EQ(testsupport::ErrorOf([&] { s.GenerateBitmapData(); }),
                  std::string("GenerateBitmapData() - can't use texture with format ") + c.name +
                      ", must be surface_rgba8unorm");
        EXPECT_TRUE(s.bitmaps.empty());
        s.frames.clear();
    }
}

TEST_F(RuntimeSprites, FramesFromImages) {
    // A 6 x 4 image: opaque blue with a transparent left column.
    auto image = [](int w, int h) {
        TBitmap* b = TBitmap_Create();
        b->SetFormat(7);
        b->SetWidth(w);
        b->SetHeight(h);
        int32_t pitch = 0;
        uint8_t* base = b->Lock(0, nullptr, &pitch);
        for (int y = 0; y < h; ++y)
            for (int x = 1; x < w; ++x) {
                uint8_t* p = base + static_cast<ptrdiff_t>(y) * pitch + x * 4;
                p[2] = 255, p[3] = 255;
            }
        b->Unlock();
        return std::unique_ptr<TBitmap>(b);
    };
    const int32_t index = Sprite_AddEmpty();
    CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->bboxMode, 0);  // automatic, as sprite_get_bbox_mode reports it
    ASSERT_TRUE(s->AddFromBitmap(image(6, 4).get(), true, false, false));  // no frames: takes the size
    EXPECT_EQ(s->width, 6);
    EXPECT_EQ(s->height, 4);
    ASSERT_TRUE(s->AddFromBitmap(image(12, 2).get(), true, false, false));  // stretched to 6 x 4
    EXPECT_EQ(s->num_subimages, 2);
    ASSERT_EQ(s->bitmaps.size(), 2u);
    EXPECT_EQ(s->bitmaps[1].width, 6);
    EXPECT_EQ(s->bitmaps[1].height, 4);
    EXPECT_EQ(s->frames.size(), 2u);
    // Every frame draws from a page of its own bitmap's size.
    ASSERT_EQ(s->textureIds.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(s->frames[i]->texturePage, s->textureIds[i]) << i;
        const TexturePage* page = GR_Texture_Lookup(s->textureIds[i]);
        ASSERT_NE(page, nullptr) << i;
        EXPECT_EQ(page->width, 6) << i;
        EXPECT_EQ(page->height, 4) << i;
    }
    EXPECT_EQ(s->bbox_left, 1);  // the transparent column is outside the box
    EXPECT_EQ(s->bbox_right, 5);

    ASSERT_TRUE(s->LoadFromBitmap(image(3, 3).get(), true, true, false, false, 1, 2, false));
    EXPECT_EQ(s->num_subimages, 1);
    EXPECT_EQ(s->width, 3);
    EXPECT_EQ(s->yoffset, 2);
    EXPECT_EQ(s->index, index);  // its own index, not 0
    EXPECT_EQ(s->bitmaps[0].pixels[0] >> 24, 0u);
    EXPECT_EQ(s->bitmaps[0].pixels[1] >> 24, 255u);
    EXPECT_FALSE(s->LoadFromBitmap(nullptr, true, true, false, false, 0, 0, false));
}

// On the device: a frame stored at half scale (frame 64 wide, its 40 cropped columns as 20 page
// columns from x offset 10) reads back as a 32-wide bitmap with the 20 columns at column 5; an
// empty frame's 1 x 1 crop keeps scale 1.
TEST(SpriteBitmaps, ReadBackFollowsThePageScale) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 16, 16)) GTEST_SKIP() << error;
    ASSERT_TRUE(GR_D3D_InitGraphics());
    std::vector<uint8_t> pixels(32 * 8 * 4, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * 32 + x) * 4];
            p[0] = 200, p[3] = 255;
        }
    const int32_t page = GR_Texture_AddFromData(32, 8, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_GE(page, 0);
    CSprite s;
    s.width = 64;
    s.height = 16;
    s.num_subimages = 2;
    TPageEntry half{0, 0, 20, 8, 10, 0, 40, 16, 64, 16, static_cast<int16_t>(page)};
    TPageEntry empty{24, 0, 4, 4, 0, 0, 1, 1, 64, 16, static_cast<int16_t>(page)};
    s.frames = {&half, &empty};
    ASSERT_TRUE(s.GenerateBitmapData());
    ASSERT_EQ(s.bitmaps.size(), 2u);
    const SpriteFrameBitmap& bm = s.bitmaps[0];
    EXPECT_EQ(bm.width, 32);
    EXPECT_EQ(bm.height, 8);
    for (int x = 0; x < 32; ++x) {
        const bool stored = x >= 5 && x < 25;
        EXPECT_EQ(bm.pixels[static_cast<size_t>(x)] >> 24, stored ? 255u : 0u) << x;
    }
    EXPECT_EQ(s.bitmaps[1].width, 64);  // scale 1, not a division by zero

    // Duplicated, the half-scale frame gets pages of its own whose entries cover the whole frame:
    // crop width twice the bitmap's.
    auto* stored = new CSprite();
    stored->width = 64;
    stored->height = 16;
    stored->num_subimages = 1;
    stored->frames = {&half};
    stored->ComputeRadius();
    const int32_t index = Sprite_Add(stored, "spr_half");
    const int32_t copy = Sprite_Duplicate(index);
    ASSERT_GE(copy, 0);
    const CSprite* dup = Sprite_Get(copy);
    ASSERT_EQ(dup->bitmaps.size(), 1u);
    ASSERT_EQ(dup->frames.size(), 1u);
    EXPECT_TRUE(dup->framesOwned);
    EXPECT_EQ(dup->frames[0]->width, 32);
    EXPECT_EQ(dup->frames[0]->croppedWidth, 64);
    EXPECT_EQ(dup->frames[0]->frameWidth, 64);
    EXPECT_NE(dup->frames[0]->texturePage, half.texturePage);
    s.frames.clear();
    Sprite_Free();
    GR_Texture_FreeAll();
}

}  // namespace
