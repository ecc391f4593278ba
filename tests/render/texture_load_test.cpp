// Making pages resident from their files: names, the save area before the program folder, group
// status, failures that keep the fallback and retry, automatic loading off, loading and unloading
// groups with their messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/ds_map.h"
#include "data/temp_folders.h"
#include "render/debug_overlay.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/image_load.h"
#include "render/render_state.h"
#include "render/texture_page_draw.h"
#include "render/targets.h"
#include "render/views.h"
#include "render/png_writer.h"
#include "render/texture_load.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/job_manager.h"
#include "runtime/value.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/image_events.h"

namespace {

std::string Png(uint32_t width, uint32_t height) {
    const std::vector<uint8_t> bytes =
        testpng::WriteRgba(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0xC0));
    return std::string(bytes.begin(), bytes.end());
}

class TextureLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_DebugConsole;
        g_DebugConsole = &log;
    }
    void TearDown() override {
        GR_Texture_FreeAll();
        TextureGroups().clear();
        EmbeddedImages().clear();
        EmbeddedImages_FindFallback();
        g_TextureAutoLoad = true;
        g_DebugConsole = saved;
    }
    // An external page of the game data in group `group` at index `index`.
    static int32_t ExternalPage(int32_t txtr, int32_t group, int32_t index) {
        const int32_t id = GR_Texture_AddFromTXTR(nullptr, 0, false);
        TexturePage* page = GR_Texture_Lookup(id);
        page->txtrIndex = txtr;
        page->indexInGroup = index;
        if (group >= 0) TextureGroups()[static_cast<size_t>(group)].pages.push_back(id);
        TextureGroups_AssignPages();
        return id;
    }
    static void AddGroup(const std::string& name, const std::string& directory, int32_t loadType) {
        TextureGroup g;
        g.name = name;
        g.directory = directory;
        g.extension = ".png";
        g.loadType = loadType;
        TextureGroups().push_back(g);
    }

    TempFolders folders;
    testsupport::CaptureConsole log;
    tagIConsole* saved = nullptr;
};

TEST_F(TextureLoadTest, PageFileNames) {
    AddGroup("grp", "dir", 2);
    AddGroup("flat", "", 2);
    AddGroup(std::string(300, 'n'), "", 2);
    EXPECT_EQ(TextureLoad_PageFileName(ExternalPage(0, 0, 3)), "dir/grp_3.png");
    EXPECT_EQ(TextureLoad_PageFileName(ExternalPage(1, 1, 0)), "flat_0.png");
    EXPECT_EQ(TextureLoad_PageFileName(ExternalPage(7, -1, 0)), "texture_7.vxtex");
    EXPECT_EQ(TextureLoad_PageFileName(ExternalPage(2, 2, 0)).size(), 259u);  // cut, never overrun
    EXPECT_EQ(TextureLoad_PageFileName(99), "");
}

// The page loads on first use, from the save area when the file is there; the group goes from
// 0 to 2 (no device: nothing is fetched).
TEST_F(TextureLoadTest, PagesLoadOnFirstUseSaveAreaFirst) {
    AddGroup("grp", "dir", 2);
    const int32_t id = ExternalPage(0, 0, 3);
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 0);
    folders.WriteProgram("dir/grp_3.png", Png(8, 4));
    folders.WriteSave("dir/grp_3.png", Png(6, 2));
    ASSERT_NE(GR_Texture_GetTexture(id), nullptr);
    const TexturePage* page = GR_Texture_Lookup(id);
    EXPECT_EQ(page->width, 6);
    EXPECT_EQ(page->height, 2);
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 2);
    EXPECT_EQ(log.Text().rfind("Loaded texture - dir/grp_3.png - ", 0), 0u) << log.Text();
    EXPECT_EQ(GR_TextureGroup_GetStatus(5), -1);
}

// A missing or corrupt file: load failed, the group's failed flag, the fallback drawn; a later
// ask tries again.
TEST_F(TextureLoadTest, FailedLoadsKeepTheFallbackAndRetry) {
    AddGroup("grp", "", 2);
    const int32_t id = ExternalPage(0, 0, 0);
    const std::vector<uint8_t> fallbackPng = testpng::WriteRgba(2, 2, std::vector<uint8_t>(16, 0xFF));
    const int32_t fallbackPage = GR_Texture_AddFromBlob(fallbackPng.data(), static_cast<int32_t>(fallbackPng.size()));
    TPageEntry entry;
    entry.texturePage = static_cast<int16_t>(fallbackPage);
    EmbeddedImages().push_back({"fallbacktexture", &entry});
    EmbeddedImages_FindFallback();

    folders.WriteProgram("grp_0.png", "not an image");
    TexturePage* page = GR_Texture_Get(id);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->borrowed);
    EXPECT_EQ(page->loadFailed, -1);
    EXPECT_TRUE(TextureGroups()[0].failed);

    folders.WriteProgram("grp_0.png", Png(4, 4));
    GR_Texture_Free(fallbackPage);  // the borrowed texture goes; the next ask loads the page's own
    ASSERT_NE(GR_Texture_GetTexture(id), nullptr);
    EXPECT_FALSE(GR_Texture_Lookup(id)->borrowed);
}

// A group whose page list names an id outside the table: a synchronous load ends at once with
// false and the group counts as failed; its other pages still load.
TEST_F(TextureLoadTest, AGroupWithAPageOutsideTheTableFails) {
    AddGroup("grp", "", 1);
    const int32_t id = ExternalPage(0, 0, 0);
    TextureGroups()[0].pages.push_back(9999);
    folders.WriteProgram("grp_0.png", Png(4, 4));
    EXPECT_FALSE(TextureLoadManager_LoadGroup(0, false));
    EXPECT_TRUE(GR_Texture_Lookup(id)->Resident());
    EXPECT_TRUE(TextureGroups()[0].failed);
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 0);
}

TEST_F(TextureLoadTest, ExplicitModeWaitsForTheGroupLoadInternalGroupsLoadAnyway) {
    AddGroup("level", "", 2);
    AddGroup("__VX__runner", "", 2);
    const int32_t level = ExternalPage(0, 0, 0);
    const int32_t runner = ExternalPage(1, 1, 0);
    folders.WriteProgram("level_0.png", Png(4, 4));
    folders.WriteProgram("__VX__runner_0.png", Png(4, 4));
    g_TextureAutoLoad = false;
    EXPECT_EQ(GR_Texture_GetTexture(level), nullptr);
    EXPECT_NE(GR_Texture_GetTexture(runner), nullptr);
    EXPECT_FALSE(TextureLoadManager_LoadGroup(0, true));  // loaded, but nothing is fetched without a device
    EXPECT_NE(GR_Texture_GetTexture(level), nullptr);
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 2);

    ASSERT_TRUE(TextureLoadManager_UnloadGroup(0));
    EXPECT_EQ(GR_Texture_Lookup(level)->texture, nullptr);
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 0);

    log.Take();
    AddGroup("wad", "", 0);
    EXPECT_FALSE(TextureLoadManager_UnloadGroup(2));
    EXPECT_FALSE(TextureLoadManager_UnloadGroup(9));
    EXPECT_FALSE(TextureLoadManager_LoadGroup(-1, true));
    EXPECT_EQ(log.Take(),
              "TextureLoadManager::UnloadGroup(): Texture group wad is in WAD and can't be unloaded\n"
              "TextureLoadManager::UnloadGroup(): Texture group with index 9 not found\n"
              "TextureLoadManager::LoadGroup(): Texture group with index -1 not found\n");
}

// Loads on the job workers: requests advance in TextureLoadManager_Update; the page borrows the
// fallback until its pixels arrive.
class AsyncTextureLoadTest : public TextureLoadTest {
protected:
    void SetUp() override {
        TextureLoadTest::SetUp();
        JobManager* jobs = JobManager_Get();
        jobs->Init(1);
        jobs->Start();
        g_TextureLoadAsync = true;
    }
    void TearDown() override {
        Pump([] { return TextureLoadManager_PageRequestCount() == 0 && TextureLoadManager_GroupRequestCount() == 0; });
        g_TextureLoadAsync = false;
        TextureLoadTest::TearDown();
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
};

// A page asked for twice while on its way has one request; another page asked for meanwhile has
// its own.
TEST_F(AsyncTextureLoadTest, APageLoadsOnAWorkerOneRequestForTwoAsks) {
    AddGroup("grp", "dir", 2);
    const int32_t id = ExternalPage(0, 0, 3);
    const int32_t other = ExternalPage(1, 0, 4);
    folders.WriteProgram("dir/grp_3.png", Png(8, 4));
    folders.WriteProgram("dir/grp_4.png", Png(2, 2));
    EXPECT_TRUE(GR_Texture_EnsureLoaded(id, true, false, false, false));    // accepted while on its way
    EXPECT_FALSE(GR_Texture_EnsureLoaded(id, false, false, false, false));  // the same request
    EXPECT_EQ(TextureLoadManager_PageRequestCount(), 1);
    EXPECT_FALSE(GR_Texture_EnsureLoaded(other, false, false, false, false));
    EXPECT_EQ(TextureLoadManager_PageRequestCount(), 2);
    EXPECT_FALSE(GR_Texture_Lookup(id)->Resident());
    ASSERT_TRUE(Pump([] { return TextureLoadManager_PageRequestCount() == 0; }));
    EXPECT_TRUE(GR_Texture_Lookup(id)->Resident());
    EXPECT_EQ(GR_Texture_Lookup(id)->width, 8);
    EXPECT_EQ(GR_Texture_Lookup(other)->width, 2);
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 2);
    EXPECT_NE(log.Text().find("Loaded texture - dir/grp_3.png - "), std::string::npos);
}

TEST_F(AsyncTextureLoadTest, AGroupLoadIsQueuedAndReportsLoading) {
    AddGroup("grp", "", 1);
    const int32_t a = ExternalPage(0, 0, 0), b = ExternalPage(1, 0, 1);
    folders.WriteProgram("grp_0.png", Png(4, 4));
    folders.WriteProgram("grp_1.png", Png(2, 2));
    EXPECT_FALSE(TextureLoadManager_LoadGroup(0, false));  // queued
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 1);
    EXPECT_FALSE(TextureLoadManager_LoadGroup(0, false));  // already on its way: no second request
    EXPECT_EQ(TextureLoadManager_GroupRequestCount(), 1);
    ASSERT_TRUE(Pump([] { return TextureLoadManager_GroupRequestCount() == 0; }));
    EXPECT_TRUE(GR_Texture_Lookup(a)->Resident());
    EXPECT_TRUE(GR_Texture_Lookup(b)->Resident());
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 2);
}

// Cancelled while the read is in flight: the request ends cancelled once the read is back, the
// bytes are freed and the page stays unloaded. A missing file fails the page and its group.
TEST_F(AsyncTextureLoadTest, CancelledAndFailedLoads) {
    AddGroup("grp", "", 2);
    const int32_t id = ExternalPage(0, 0, 0);
    const int32_t missing = ExternalPage(1, 0, 1);
    folders.WriteProgram("grp_0.png", Png(4, 4));
    GR_Texture_EnsureLoaded(id, true, false, false, false);
    TextureLoadManager_Update();  // the read goes to a worker
    TextureLoadManager_CancelPageLoads(id, true);
    ASSERT_TRUE(Pump([] { return TextureLoadManager_PageRequestCount() == 0; }));
    EXPECT_FALSE(GR_Texture_Lookup(id)->Resident());
    EXPECT_EQ(GR_Texture_Lookup(id)->loadFailed, 0);

    GR_Texture_EnsureLoaded(missing, true, false, false, false);
    ASSERT_TRUE(Pump([] { return TextureLoadManager_PageRequestCount() == 0; }));
    EXPECT_EQ(GR_Texture_Lookup(missing)->loadFailed, -1);
    EXPECT_TRUE(TextureGroups()[0].failed);
    // A later ask tries again.
    folders.WriteProgram("grp_1.png", Png(2, 2));
    GR_Texture_EnsureLoaded(missing, true, false, false, false);
    ASSERT_TRUE(Pump([&] { return GR_Texture_Lookup(missing)->Resident(); }));
}

std::vector<DebugOverlayCall> g_panel;

// The overlay's texture-group table: a row per group but the internal ones, with its status.
TEST_F(AsyncTextureLoadTest, TheGroupPanelShowsEachGroupsStatus) {
    AddGroup("loading", "", 1);
    AddGroup("__VX__runner", "", 2);
    AddGroup("idle", "", 1);
    ExternalPage(0, 0, 0);
    ExternalPage(1, 2, 0);
    folders.WriteProgram("loading_0.png", Png(4, 4));
    EXPECT_FALSE(TextureLoadManager_LoadGroup(0, false));
    DebugOverlay_SetRecorder([](const DebugOverlayCall& call) { g_panel.push_back(call); });
    g_panel.clear();
    TextureGroup_DrawDebugInfo();
    DebugOverlay_SetRecorder(nullptr);
    std::vector<std::string> texts;
    for (const DebugOverlayCall& c : g_panel) texts.push_back(c.text);
    const std::vector<std::string> expected = {"Texture Group Info", "Name:", "Status:", "loading", "Loading", "idle",
                                               "Unloaded"};
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(g_panel.size(), expected.size());
    const float line = static_cast<float>(DebugOverlay_LineHeight());
    EXPECT_EQ(g_panel[2].x, 210.0f);  // the status column starts at 200 + 10 for short names
    EXPECT_EQ(g_panel[5].y, 100 + 4 * line);
}

// End to end on the device: while the external page loads on a worker the fallback's pixels are
// drawn in its place; once the update has made and fetched its texture the page's own are drawn
// and its group goes from loading to fetched.
TEST_F(AsyncTextureLoadTest, ThePageDrawsWithTheFallbackUntilItArrives) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 16, 16)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);

    AddGroup("grp", "dir", 1);
    const int32_t id = ExternalPage(0, 0, 3);
    folders.WriteProgram("dir/grp_3.png", Png(4, 4));  // grey 0xC0
    const std::vector<uint8_t> green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    const std::vector<uint8_t> fallbackPng = testpng::WriteRgba(2, 2, green);
    const int32_t fallbackPage = GR_Texture_AddFromBlob(fallbackPng.data(), static_cast<int32_t>(fallbackPng.size()));
    TPageEntry entry;
    entry.texturePage = static_cast<int16_t>(fallbackPage);
    EmbeddedImages().push_back({"fallbacktexture", &entry});
    EmbeddedImages_FindFallback();

    TPageEntry frame;  // a 2 x 2 frame on the loading page
    frame.width = frame.height = frame.croppedWidth = frame.croppedHeight = frame.frameWidth = frame.frameHeight = 2;
    frame.texturePage = static_cast<int16_t>(id);
    auto drawnPixel = [&] {
        EXPECT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        EXPECT_TRUE(GR_TPageEntry_Draw(&frame, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
        RValue pixel;
        EXPECT_TRUE(GR_Screen_GetPixel(1, 1, &pixel));
        End_Frame(false);
        return static_cast<uint32_t>(pixel.real);
    };
    EXPECT_EQ(drawnPixel(), 0xFF00FF00u);  // the fallback while the group loads
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 1);
    ASSERT_TRUE(Pump([] { return TextureLoadManager_GroupRequestCount() == 0; }));
    EXPECT_EQ(GR_TextureGroup_GetStatus(0), 3);
    EXPECT_EQ(drawnPixel(), 0xC0C0C0C0u);
    GR_Texture_FreeAll();
    window.Close();
    g_DisplayState = DisplayState();
}

// Image requests, driven the way sprite_add drives them: each ends with one subtype-60 event whose
// status tells scripts the outcome, and the update frees it.
bool g_spriteLives = true, g_buildWorks = true;

TEST_F(AsyncTextureLoadTest, ImageRequestsReportTheirOutcome) {
    ImageLoad_Hooks().spriteExists = [](int32_t) { return g_spriteLives; };
    ImageLoad_Hooks().buildSprite = [](ImageLoadRequest*) { return g_buildWorks; };
    testsupport::ImageEvents events;
    auto imageEvents = [] { return testsupport::ImageEvents::Events(); };  // taken off the request list
    struct Case {
        const char* what;
        int32_t sourceState;  // where the source step leaves the request
        bool abandon, spriteLives, buildWorks;
        const char* status;
    };
    const Case cases[] = {
        {"built", IMAGE_BUILD, false, true, true, "0"},
        {"sprite deleted while loading", IMAGE_BUILD, true, true, true, "-2"},
        {"sprite gone", IMAGE_BUILD, false, false, true, "-3"},
        {"skeleton without atlas pages", IMAGE_READ_IMAGES, false, true, true, "-3"},
        {"source not read", IMAGE_READ_FAILED, false, true, true, "-4"},
        {"build failed", IMAGE_BUILD, false, true, false, "-6"},
    };
    for (const Case& c : cases) {
        testsupport::ImageEvents::Events().clear();
        g_spriteLives = c.spriteLives, g_buildWorks = c.buildWorks;
        ImageLoadRequest* r = ImageLoadRequest_Init("pics/a.png", 7, -3, 0, 0, 0);
        EXPECT_EQ(r->imageCount, 0);
        r->data = static_cast<uint8_t*>(std::malloc(16));
        r->length = 16;
        const int32_t id = r->id;
        TextureLoadManager_ProcessImageRequest(r, true);
        ASSERT_EQ(TextureLoadManager_FindImageRequest(id), r);
        TextureLoadManager_Update();  // still waiting for its source
        EXPECT_TRUE(imageEvents().empty()) << c.what;
        if (c.abandon) TextureLoadManager_AbandonSpriteRequests(7);
        r->state.store(c.sourceState);
        if (c.status == std::string("0")) {
            // The sprite takes the data.
            std::free(r->data);
            r->data = nullptr;
        }
        ASSERT_TRUE(Pump([] { return TextureLoadManager_ImageRequestCount() == 0; })) << c.what;
        ASSERT_EQ(imageEvents().size(), 1u) << c.what;
        EXPECT_EQ(imageEvents()[0], testsupport::ImageEvents::Make("pics/a.png", 7, 200, std::stoi(c.status))) << c.what;
    }
    ImageLoad_Hooks() = ImageLoadHooks();
}

}  // namespace
