// The room draw pass. Games without layers: the Draw events deepest instances first (list order
// among equals), hidden, deactivated and destroyed instances skipped, and an instance destroyed
// by an earlier event of the same pass not drawn. Then the whole pass on the offscreen device:
// event order with views and layers, clears, the letterbox, the surface-stack check and the GUI.
#include "host/room_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "world/room_layers.h"
#include "assets/sprite.h"
#include "devices/io_state.h"
#include "host/runner_hooks.h"
#include "host/window_metrics.h"
#include "render/background.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/views.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/context_vars.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "support/gpu_window.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "runtime/call.h"
#include "world/camera.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "host/layer_draw.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"
#include "world/step.h"

namespace {

// The event functions below are free functions without access to the fixture, so they record into
// this file-level list, which SetUp empties for each test.
std::vector<std::string> g_drawn;
// Optional hook run from the Draw event of subtype 0. It may hold pointers to one test's
// instances, so TearDown drops it before the next test.
std::function<void(CInstance*)> g_onDraw;

// The id makes entries of the same pass distinguishable. The cast holds because these events are
// attached only to an object whose selves are room instances.
void Log(const char* pass, VXObjectBase* self) {
    g_drawn.push_back(std::string(pass) + ":" + std::to_string(static_cast<CInstance*>(self)->id));
}

}  // namespace

ZSC_EVENT(de_obj, Draw, 72) { Log("Begin", self_ptr); }
// The entry is logged before the hook runs, so an instance still appears in the log when its hook
// destroys something.
ZSC_EVENT(de_obj, Draw, 0) {
    Log("Draw", self_ptr);
    if (g_onDraw) g_onDraw(static_cast<CInstance*>(self_ptr));
}
ZSC_EVENT(de_obj, Draw, 64) { Log("GUI", self_ptr); }

namespace {

// The position in this array is the number SetUp passes to CCode: 0 is the begin event, 1 the
// normal draw, 2 the GUI. Reordering the names without changing SetUp attaches the wrong function
// to an event.
const char* const kCodeNames[] = {"zsc_Object_de_obj_Draw_72", "zsc_Object_de_obj_Draw_0", "zsc_Object_de_obj_Draw_64"};

class DrawEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // A game without room layers: the pass walks the room's instances by depth.
        savedFormat = g_NewFormatGame;
        // This flag is a global shared by the whole test program; the previous value was saved
        // just before so that TearDown can put it back.
        g_NewFormatGame = false;
        room = live.room;
        g_drawn.clear();
        g_onDraw = nullptr;

        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        Object_AddEvent(object, EVENT_DRAW, DRAW_BEGIN, new CCode(0));
        Object_AddEvent(object, EVENT_DRAW, DRAW_NORMAL, new CCode(1));
        Object_AddEvent(object, EVENT_DRAW, DRAW_GUI, new CCode(2));
        // Runs after the object and its three events are registered. A test that adds another
        // object later has to call it again, as the plain-object test further down does.
        CreateObjectLists();
        objectIndex = index;
    }
    void TearDown() override {
        g_onDraw = nullptr;
        g_NewFormatGame = savedFormat;
    }
    // Depth is assigned directly after creation. Instances given equal depth are expected to draw
    // in creation order, so the order of Place calls in a test matters.
    CInstance* Place(float depth) {
        CInstance* instance = room->CreateInstance(0, 0, objectIndex);
        instance->depth = depth;
        return instance;
    }
    // Must build exactly the string that Log builds, for example "Draw:" followed by the id,
    // because the tests compare whole entries.
    static std::string Id(const char* pass, const CInstance* instance) {
        return std::string(pass) + ":" + std::to_string(instance->id);
    }

    // Members are destroyed in reverse order, so the variable tables are built before the live
    // room and outlive it. Keep this declaration order.
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCodeNames};
    CRoom* room = nullptr;
    int32_t objectIndex = -1;
    bool savedFormat = false;
};

TEST_F(DrawEvents, PassesInOrderDeepestFirstSkippingHiddenAndInactive) {
    CInstance* front = Place(-5);
    CInstance* backFirst = Place(10);
    CInstance* hidden = Place(50);
    CInstance* backSecond = Place(10);
    CInstance* inactive = Place(20);
    // The hidden instance at depth 50 and the inactive one at 20 are both deeper than the
    // instances that draw. If either were not skipped, it would show up at the front of every
    // pass.
    hidden->instanceFlags &= ~IFLAG_VISIBLE;
    inactive->instanceFlags |= IFLAG_DEACTIVATED;

    for (int32_t subtype : {DRAW_BEGIN, DRAW_NORMAL, DRAW_GUI}) {
        DrawEventPass(g_ViewClipRect, EVENT_DRAW, subtype);
        UpdateActiveLists();
    }
    // The depths that remain are 10, 10 and -5. The two at 10 keep their creation order and the
    // one at -5 comes last, the same way in all three passes.
    const std::vector<std::string> expected = {
        Id("Begin", backFirst), Id("Begin", backSecond), Id("Begin", front),
        Id("Draw", backFirst),  Id("Draw", backSecond),  Id("Draw", front),
        Id("GUI", backFirst),   Id("GUI", backSecond),   Id("GUI", front),
    };
    EXPECT_EQ(g_drawn, expected);
}

TEST_F(DrawEvents, InstanceDestroyedEarlierInThePassIsNotDrawn) {
    CInstance* back = Place(10);
    CInstance* front = Place(0);
    // The instance at depth 10 runs first and destroys the one at depth 0 before the walk reaches
    // it. The comparison keeps front from destroying itself should it be drawn after all.
    g_onDraw = [front](CInstance* self) {
        if (self != front) Command_InstanceDestroy(front);
    };
    DrawEventPass(g_ViewClipRect, EVENT_DRAW, DRAW_NORMAL);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{Id("Draw", back)}));
    // UpdateActiveLists is not called between the two passes, so the destroyed instance has to be
    // skipped by the walk itself. The hook is still installed and asks for the same destruction
    // again.
    g_drawn.clear();
    DrawEventPass(g_ViewClipRect, EVENT_DRAW, DRAW_NORMAL);  // and not in later passes either
    EXPECT_EQ(g_drawn, (std::vector<std::string>{Id("Draw", back)}));
}

}  // namespace

// The whole room draw pass on the offscreen device: event order with views and layers, clears,
// the letterbox, the surface-stack check and the GUI pass.
namespace {

// A log of its own for the second group of tests, which also receives camera and layer script
// entries, so its order covers more than instance events.
std::vector<std::string> g_passLog;
std::function<void(int32_t)> g_onPass;

// Every one of the eight events passes through here, so one hook sees them all and picks its
// moment by subtype. Logging comes first, so an event is on record even if its hook raises an
// error.
void LogPass(const char* name, int32_t subtype, VXObjectBase* self) {
    g_passLog.push_back(std::string(name) + ":" + std::to_string(static_cast<CInstance*>(self)->id));
    if (g_onPass) g_onPass(subtype);
}

}  // namespace

ZSC_EVENT(rd_obj, Draw, 76) { LogPass("Pre", 76, self_ptr); }
ZSC_EVENT(rd_obj, Draw, 72) { LogPass("Begin", 72, self_ptr); }
ZSC_EVENT(rd_obj, Draw, 0) { LogPass("Draw", 0, self_ptr); }
ZSC_EVENT(rd_obj, Draw, 73) { LogPass("End", 73, self_ptr); }
ZSC_EVENT(rd_obj, Draw, 77) { LogPass("Post", 77, self_ptr); }
ZSC_EVENT(rd_obj, Draw, 74) { LogPass("GUIBegin", 74, self_ptr); }
ZSC_EVENT(rd_obj, Draw, 64) { LogPass("GUI", 64, self_ptr); }
ZSC_EVENT(rd_obj, Draw, 75) { LogPass("GUIEnd", 75, self_ptr); }

namespace {

// Runs parallel to kSubtypes: SetUp registers event kSubtypes[i] with CCode(i), and i is the
// position in this array. Both arrays must change together, and the loop there counts to 8.
const char* const kPassCodeNames[] = {"zsc_Object_rd_obj_Draw_76", "zsc_Object_rd_obj_Draw_72",
                                      "zsc_Object_rd_obj_Draw_0",  "zsc_Object_rd_obj_Draw_73",
                                      "zsc_Object_rd_obj_Draw_77", "zsc_Object_rd_obj_Draw_74",
                                      "zsc_Object_rd_obj_Draw_64", "zsc_Object_rd_obj_Draw_75"};
constexpr int32_t kSubtypes[] = {DRAW_PRE, DRAW_BEGIN, DRAW_NORMAL, DRAW_END,
                                 DRAW_POST, DRAW_GUI_BEGIN, DRAW_GUI, DRAW_GUI_END};

class RoomDrawPass : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver already set in the environment. The call has to come
        // before the window opens, since SDL picks its video driver when video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        // Skipping returns from SetUp at once, but TearDown still runs, which is why TearDown
        // first asks for the device.
        if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
        Runner_InstallHooks();  // the runner's own services (the clears among them)
        g_RenderStateManager.Reset();
        // Surfaces an earlier test's window made (the application surface too) went with its context.
        GR_Surface_FreeAll();
        // The surfaces were just freed, so an id left from an earlier test would name a surface
        // that is gone.
        g_ApplicationSurface = -1;
        ASSERT_TRUE(GR_D3D_InitGraphics());
        // Opens the frame that TearDown closes with End_Frame. The tests draw and read pixels
        // inside this one frame, even when they call DrawRoom several times.
        ASSERT_TRUE(Start_Frame());
        savedFormat = g_NewFormatGame;
        g_NewFormatGame = true;
        g_passLog.clear();
        g_onPass = nullptr;
        room = live.room;
        room->width = 64;
        room->height = 64;
        // Colours given to the engine hold red in the low byte and blue in the high one, while
        // pixels are read back as RGBA. So 0x0000FF here is compared with {255, 0, 0, 255}.
        room->backgroundColour = 0x0000FF;  // red
        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        for (int32_t i = 0; i < 8; ++i) Object_AddEvent(object, EVENT_DRAW, kSubtypes[i], new CCode(i));
        CreateObjectLists();
        objectIndex = index;
        // Tests change the size of the application surface or switch it off. Starting from default
        // settings keeps one test's choice out of the next.
        AppSurface() = AppSurfaceSettings();
        g_GUISettings = GUISettings();  // other tests of the program size the GUI
        GR_WindowSizes() = RenderWindowSizes();  // this window, not the runner's main window
        // Differs from the room's red so that a pixel tells which clear reached it: green is
        // window the room image did not cover.
        GR_Window_SetColour(0x00FF00);  // green
    }
    void TearDown() override {
        g_onPass = nullptr;
        // Without a device SetUp stopped before it changed the globals restored below, so there is
        // nothing to undo.
        if (!window.Device()) return;
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        // The loop above has popped any target a test left set, so the frame ends with an empty
        // surface stack. Surfaces are freed afterwards, while the window member and its device
        // still exist.
        End_Frame(false);
        GR_Surface_FreeAll();
        g_ApplicationSurface = -1;
        AppSurface() = AppSurfaceSettings();
        g_NewFormatGame = savedFormat;
        g_DisplayState = DisplayState();
    }
    // No depth is set here: in these tests the layer's depth decides the drawing order.
    CInstance* Place(RoomLayer* layer) {
        CInstance* instance = room->CreateInstance(0, 0, objectIndex);
        Layer_AddInstance(room, layer, instance);
        return instance;
    }
    static std::string Id(const char* pass, const CInstance* instance) {
        return std::string(pass) + ":" + std::to_string(instance->id);
    }
    // A pixel of the frame's screen target, RGBA.
    static std::vector<uint8_t> Pixel(int32_t x, int32_t y) {
        // Draws still waiting in the batch have not reached the target yet; without the flush the
        // read could return the pixel as it was before them.
        Graphics::FlushBatch();
        uint8_t* p = Graphics::ReadTextureRect(Graphics::ScreenTarget(), x, y, 1, 1);
        // A failed read gives an empty vector. It equals none of the expected colours, so the
        // comparison fails instead of reading through null.
        if (!p) return {};
        std::vector<uint8_t> out(p, p + 4);
        // The read returns a buffer that the caller owns and releases with free, hence the copy
        // into a vector first.
        std::free(p);
        return out;
    }

    // Declared first so that it is destroyed last: the room and the tables go while the window
    // still exists.
    testsupport::GpuWindow window;
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kPassCodeNames};
    CRoom* room = nullptr;
    int32_t objectIndex = -1;
    bool savedFormat = false;
};

// Four bytes each, alpha included, so a pixel with the right colour but a changed alpha does not
// match.
const std::vector<uint8_t> kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255};

TEST_F(RoomDrawPass, EventsRunPerViewWithLayersDeepestFirst) {
    RoomLayer* front = Layer_Create(&room->layers, -10, "front");
    RoomLayer* back = Layer_Create(&room->layers, 100, "back");
    CInstance* a = Place(front);
    CInstance* b = Place(back);
    room->viewsEnabled = true;
    // Views 0 and 2 leave a gap at 1, so the pass must go on past an invisible view and must not
    // run events for it.
    for (int32_t v : {0, 2}) {
        room->views[v]->visible = true;
        room->views[v]->portWidth = room->views[v]->portHeight = 32;
    }
    DrawRoom();
    // b is on the layer at depth 100 and a on the one at -10, so b comes first in every event.
    // Pre-Draw, Post-Draw and the GUI events run once per frame; Begin, Draw and End run once per
    // visible view. That gives 2 + 2 x 3 x 2 + 4 x 2 = 22 entries.
    std::vector<std::string> expected = {Id("Pre", b), Id("Pre", a)};
    for (int view = 0; view < 2; ++view)
        for (const char* pass : {"Begin", "Draw", "End"}) {
            expected.push_back(Id(pass, b));
            expected.push_back(Id(pass, a));
        }
    for (const char* pass : {"Post", "GUIBegin", "GUI", "GUIEnd"}) {
        expected.push_back(Id(pass, b));
        expected.push_back(Id(pass, a));
    }
    EXPECT_EQ(g_passLog, expected);
    // The last view drawn was 2, so this shows that the current view is set back when the pass is
    // over.
    EXPECT_EQ(g_RunnerState.viewCurrent, 0);
}

TEST_F(RoomDrawPass, DeactivatedInstanceEndsItsLayersWalkAndHiddenLayersAreSkipped) {
    RoomLayer* layer = Layer_Create(&room->layers, 0, "one");
    RoomLayer* hidden = Layer_Create(&room->layers, 5, "hidden");
    for (int i = 0; i < 3; ++i) Place(layer);
    Place(hidden);
    // This layer is the deeper one (5 against 0), so if it were drawn its entry would stand before
    // the others.
    hidden->visible = false;
    // The second element of the list is deactivated (without moving it to the tail).
    std::vector<CInstance*> order;
    for (LayerElement* e = layer->head; e; e = e->next) order.push_back(static_cast<InstanceElement*>(e)->instance);
    // The order is taken from the layer's own list, because the walk follows that list; creation
    // order is not assumed to match it.
    ASSERT_EQ(order.size(), 3u);
    order[1]->instanceFlags |= IFLAG_DEACTIVATED;
    DrawEventPass(g_ViewClipRect, EVENT_DRAW, DRAW_NORMAL);
    // order[2] is active and visible, yet it is not drawn: the walk ends at the first deactivated
    // element instead of stepping over it.
    EXPECT_EQ(g_passLog, (std::vector<std::string>{Id("Draw", order[0])}));
    g_passLog.clear();
    DrawLayers(g_ViewClipRect);  // the element walk stops there too
    EXPECT_EQ(g_passLog, (std::vector<std::string>{Id("Draw", order[0])}));
}

TEST_F(RoomDrawPass, RoomColourFillsTheApplicationSurfaceLetterboxedInTheWindowColour) {
    // Both the current and the requested size are set, so the surface is 32 x 16 from the first
    // frame on. The scale is the smaller of 64 / 32 = 2 and 64 / 16 = 4.
    AppSurface().width = AppSurface().requestedWidth = 32;
    AppSurface().height = AppSurface().requestedHeight = 16;
    room->clearDisplayBuffer = true;
    DrawRoom();
    ASSERT_TRUE(GR_Surface_Exists(g_ApplicationSurface));
    EXPECT_EQ(GR_Surface_GetWidth(g_ApplicationSurface), 32);
    // 32 x 16 in 64 x 64: the image is 64 x 32 at (0, 16), bars above and below.
    EXPECT_EQ(Pixel(32, 32), kRed);
    // Just inside the image's first row, 16, and near its left edge, so it checks the upper border
    // and that there are no bars at the sides.
    EXPECT_EQ(Pixel(2, 17), kRed);
    // Rows 8 and 56 lie in the bars, which cover rows 0 to 15 and 48 to 63.
    EXPECT_EQ(Pixel(32, 8), kGreen);
    EXPECT_EQ(Pixel(32, 56), kGreen);
}

TEST_F(RoomDrawPass, PreDrawClearComesBeforeTheFirstPreDrawEventOnly) {
    AppSurface().width = AppSurface().requestedWidth = 32;
    AppSurface().height = AppSurface().requestedHeight = 16;
    room->clearDisplayBuffer = true;
    Place(Layer_Create(&room->layers, 0, "one"));
    // Pre-Draw draws into the screen (a bar area); no later clear may wipe it.
    g_onPass = [](int32_t subtype) {
        if (subtype != DRAW_PRE) return;
        GR_Draw_SetColour(0xFF0000);  // blue
        GR_Draw_SetAlpha(1.0f);
        // Rows 0 to 10 lie within the upper bar (rows 0 to 15), which the copied room image does
        // not cover, so only another clear could remove the blue.
        GR_Draw_Rectangle(0, 0, 63, 10, false);
    };
    DrawRoom();
    EXPECT_EQ(Pixel(32, 5), kBlue);
    // The lower bar was not drawn on. Its green proves that the clear did take place, so the blue
    // above is not there merely because nothing was cleared.
    EXPECT_EQ(Pixel(32, 56), kGreen);
}

TEST_F(RoomDrawPass, WithoutTheApplicationSurfaceTheRoomDrawsIntoTheScreen) {
    AppSurface().enabled = false;
    room->backgroundColour = 0xFF0000;  // blue
    DrawRoom();
    EXPECT_FALSE(GR_Surface_Exists(g_ApplicationSurface));
    // Opposite corners of the window: the room colour reaches all of it, with no bars in the
    // window's green.
    EXPECT_EQ(Pixel(0, 0), kBlue);
    EXPECT_EQ(Pixel(63, 63), kBlue);
}

// The application surface at the window's size: every texel lands on its pixel.
namespace {
void DrawVariedTexels() {
    // A blended gradient: colours and alphas differ from texel to texel.
    GR_Draw_SetAlpha(0.6f);
    GR_Draw_RectangleColour(3, 2, 60, 61, 0x0080FF, 0xFF2010, 0x10FF80, 0x806040, false);
    GR_Draw_SetAlpha(1.0f);
    // Single pixels along the diagonal from (0, 63) to (60, 3). A copy shifted by one pixel, or
    // filtered between neighbours, would change them.
    for (int32_t i = 0; i < 64; i += 5) GR_Draw_PointColour(static_cast<float>(i), static_cast<float>(63 - i), 0x00FFFF);
}
// The matrix is a function-local static, built once on first use, so the returned pointer stays
// valid for the rest of the run.
const float* Identity() {
    static const auto m = [] {
        std::array<float, 16> a;
        Matrix_Identity(a.data());
        return a;
    }();
    return m.data();
}
// The whole 64 x 64 target as 4 bytes per pixel, 16384 in all, or an empty vector if the read
// fails.
std::vector<uint8_t> ScreenImage() {
    Graphics::FlushBatch();
    uint8_t* p = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
    if (!p) return {};
    std::vector<uint8_t> out(p, p + 64 * 64 * 4);
    std::free(p);
    return out;
}
}  // namespace

TEST_F(RoomDrawPass, ApplicationSurfaceOfTheWindowsSizeIsCopiedAsTheQuadWouldDrawIt) {
    room->clearDisplayBuffer = true;
    Place(Layer_Create(&room->layers, 0, "one"));
    // Captured by reference, so the same hook serves both frames: the first leaves the matrix
    // alone, the second sets it in Post-Draw.
    bool setMatrix = false;
    g_onPass = [&](int32_t subtype) {
        if (subtype == DRAW_NORMAL) DrawVariedTexels();
        // Setting the world matrix again (to what it is) leaves the pixels alone but keeps the copy a draw.
        if (subtype == DRAW_POST && setMatrix) Graphics::SetMatrix(MATRIX_WORLD, Identity());
    };
    DrawRoom();
    EXPECT_TRUE(GR_AppSurface_LastCopyWasTexelCopy());
    const std::vector<uint8_t> copied = ScreenImage();
    // Checked before the comparison further down; otherwise two failed reads, both empty, would
    // count as equal images.
    ASSERT_EQ(copied.size(), 64u * 64u * 4u);
    // The gradient starts at (3, 2) and the points run along the other diagonal, so this corner
    // keeps the plain room colour.
    EXPECT_EQ(Pixel(0, 0), kRed);

    setMatrix = true;
    DrawRoom();
    EXPECT_FALSE(GR_AppSurface_LastCopyWasTexelCopy());
    // The two frames differ only in the way the surface reaches the screen, so they must match
    // byte for byte. Comparing inside EXPECT_TRUE keeps a mismatch from printing both images.
    EXPECT_TRUE(ScreenImage() == copied);
}

TEST_F(RoomDrawPass, PostDrawStatesThatChangeTheCopyKeepItADraw) {
    room->clearDisplayBuffer = true;  // the room red on the surface, the window green behind it
    Place(Layer_Create(&room->layers, 0, "one"));
    // set runs during Post-Draw, after the room is on the surface and before the surface is copied
    // to the screen. undo runs once the result has been read. The pixel (x, y) is one where a
    // plain texel copy would give red instead of the expected colour.
    struct Case {
        const char* name;
        std::function<void()> set, undo;
        int32_t x, y;
        std::vector<uint8_t> expected;
    };
    // The translation is in the last row: x moves by 8. The image then leaves columns 0 to 7
    // uncovered, and the pixel at (4, 32) shows the window's green.
    const float shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8, 0, 0, 1};
    // Mask 14 is 15 without its lowest bit, the one for red. The copy writes green 0, blue 0 and
    // alpha 255 over the green clear, whose red is already 0, so the result is black. With the 32
    // x 32 viewport, (48, 48) is outside the drawn part and stays green.
    const Case cases[] = {
        {"world matrix moved right", [&] { Graphics::SetMatrix(MATRIX_WORLD, shifted); },
         [] { Graphics::SetMatrix(MATRIX_WORLD, Identity()); }, 4, 32, kGreen},
        {"red not written", [] { g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, 14); },
         [] { g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, 15); }, 32, 32,
         std::vector<uint8_t>{0, 0, 0, 255}},
        {"quarter viewport", [] { GR_SetViewport(0, 0, 32, 32); }, [] {}, 48, 48, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds c by reference, which is sound only because the hook is replaced at the start of
        // each round, before DrawRoom uses it.
        g_onPass = [&](int32_t subtype) {
            if (subtype == DRAW_POST) c.set();
        };
        DrawRoom();
        EXPECT_FALSE(GR_AppSurface_LastCopyWasTexelCopy());
        EXPECT_EQ(Pixel(c.x, c.y), c.expected);
        // Comes after the pixel is read. A state left in place would carry over into the next case
        // and blur which change kept the copy a draw.
        c.undo();
    }
}

TEST_F(RoomDrawPass, ViewWithASurfaceDrawsIntoItAtItsOrigin) {
    const int32_t target = GR_Surface_Create(8, 8, -1, eSurfaceFormat_RGBA8Unorm);
    ASSERT_GE(target, 0);
    room->viewsEnabled = true;
    room->views[0]->visible = true;
    room->views[0]->surfaceId = target;
    // The surface is only 8 wide. If the port's offset of 20 were applied, the drawing would miss
    // it entirely, so red at (0, 0) shows that the offset is ignored for a view with its own
    // surface.
    room->views[0]->portX = 20;
    DrawRoom();
    // Goes from the surface id to its texture id and then to the texture itself, since the read
    // needs the last of these.
    uint8_t* p = Graphics::ReadTextureRect(GR_Texture_GetTexture(GR_Surface_GetTexture(target)), 0, 0, 1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), kRed);
    std::free(p);
    // The target set for the view has been popped again, so the balance check after Post-Draw
    // finds nothing left over.
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(RoomDrawPass, TargetLeftSetAfterPostDrawIsReportedAndSkipsTheGUI) {
    Place(Layer_Create(&room->layers, 0, "one"));
    const int32_t surface = GR_Surface_Create(8, 8, -1, eSurfaceFormat_RGBA8Unorm);
    g_onPass = [surface](int32_t subtype) {
        // A set without its reset, left on the stack when the pass makes its check. The loop in
        // TearDown removes it afterwards.
        if (subtype == DRAW_POST) GR_Surface_SetTarget(0, surface);
    };
    const std::string error = testsupport::ErrorOf([] { DrawRoom(); });
    EXPECT_NE(error.find("Unbalanced surface stack. You MUST use surface_reset_target() for each set."),
              std::string::npos);
    // "GUI" is part of GUIBegin, GUI and GUIEnd and of no other pass name, so one search rules out
    // all three events.
    for (const std::string& entry : g_passLog) EXPECT_EQ(entry.find("GUI"), std::string::npos) << entry;
    EXPECT_FALSE(g_GUIPass);
}

TEST_F(RoomDrawPass, ASurfaceSetAndResetInTheGUIEventsGivesTheGUIViewBack) {
    Place(Layer_Create(&room->layers, 0, "gui"));
    const int32_t surface = GR_Surface_Create(16, 16, -1, eSurfaceFormat_RGBA8Unorm);
    ASSERT_GE(surface, 0);
    g_onPass = [surface](int32_t subtype) {
        if (subtype != DRAW_GUI) return;
        // Setting a 16 x 16 target replaces the view in use. The reset must bring back the GUI's
        // view; otherwise the blue rectangle would be placed by the small surface's coordinates.
        GR_Surface_SetTarget(0, surface);
        GR_Draw_SetColour(0x00FF00);
        GR_Draw_Rectangle(0, 0, 15, 15, false);
        GR_Surface_ResetTarget();
        // Back in the GUI's own coordinates: the window's pixels.
        GR_Draw_SetColour(0xFF0000);  // blue
        GR_Draw_SetAlpha(1.0f);
        GR_Draw_Rectangle(40, 40, 50, 50, false);
    };
    DrawRoom();
    EXPECT_EQ(Pixel(45, 45), kBlue);
    // Outside the blue rectangle, so the room colour is still there: the green fill went to the
    // surface and not to the window.
    EXPECT_EQ(Pixel(20, 20), kRed);
    GR_Surface_Free(surface, false);
}

TEST_F(RoomDrawPass, ALoneInstanceIsDrawnThroughItsOwnLayerOnly) {
    ASSERT_EQ(g_LayerScriptInstance, nullptr);
    RoomLayer* layer = Layer_Create(&room->layers, 0, "one");
    CInstance* only = Place(layer);
    DrawEventPass(g_ViewClipRect, EVENT_DRAW, DRAW_BEGIN);
    EXPECT_EQ(g_passLog, (std::vector<std::string>{Id("Begin", only)}));
    g_passLog.clear();
    layer->visible = false;  // its layer hidden: nothing
    DrawEventPass(g_ViewClipRect, EVENT_DRAW, DRAW_BEGIN);
    layer->visible = true;
    // Only the instance's own layer id changes. Its element is still in the list of a visible
    // layer, so skipping it shows that the id on the instance is what counts here.
    only->layerId = 123456;  // a layer that no longer exists: nothing
    DrawEventPass(g_ViewClipRect, EVENT_DRAW, DRAW_BEGIN);
    // The log was last emptied before the hidden-layer pass, so this one check covers both passes
    // that must draw nothing.
    EXPECT_TRUE(g_passLog.empty());
    // Puts the real id back so that the instance and its layer agree again when the room is taken
    // down.
    only->layerId = layer->id;
}

void LogCameraBegin(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) { g_passLog.push_back("CameraBegin"); }
void LogCameraEnd(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) { g_passLog.push_back("CameraEnd"); }
// Records the current layer id and event number as the script sees them, which shows that both are
// already set when the begin script runs.
void LogLayerBegin(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {
    g_passLog.push_back("LayerBegin:" + std::to_string(g_CurrentLayerId) + ":" + std::to_string(g_EventNumber));
}
// Reads the same two globals after the layer's instances, so the layer id must not be cleared
// until the end script has returned.
void LogLayerEnd(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {
    g_passLog.push_back("LayerEnd:" + std::to_string(g_CurrentLayerId) + ":" + std::to_string(g_EventNumber));
}

TEST_F(RoomDrawPass, ViewCamerasWrapTheirViewAndLayerScriptsWrapTheirLayer) {
    // The fixture does not restore this flag or the cameras, so the test resets them itself in its
    // last lines.
    World_GameFlags().newFormat = true;
    g_CameraManager.ClearAll();
    g_CameraManager.SetFirstDynamicSlot(0);
    Camera_CreateDefault();
    CCamera* camera = g_CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetViewWidth(64);
    camera->SetViewHeight(64);
    camera->BuildOrthoMatrices(32, 32);
    RValue begin, end, layerBegin, layerEnd;
    Method_CreateFromFunction(&begin, LogCameraBegin, nullptr);
    Method_CreateFromFunction(&end, LogCameraEnd, nullptr);
    Method_CreateFromFunction(&layerBegin, LogLayerBegin, nullptr);
    Method_CreateFromFunction(&layerEnd, LogLayerEnd, nullptr);
    camera->SetBeginScript(begin);
    camera->SetEndScript(end);
    room->viewsEnabled = true;
    room->views[0]->visible = true;
    room->views[0]->cameraId = camera->GetID();
    RoomLayer* layer = Layer_Create(&room->layers, 0, "scripted");
    layer->beginScript = layerBegin;
    layer->endScript = layerEnd;
    CInstance* a = Place(layer);
    const std::string id = std::to_string(layer->id);
    g_passLog.clear();
    DrawRoom();
    // The three entries one event gives for this layer. With layer id 7 and subtype 72 they are
    // "LayerBegin:7:72", the instance's own "Begin" entry and "LayerEnd:7:72".
    auto wrapped = [&](int32_t subtype, const char* pass) {
        const std::string n = std::to_string(subtype);
        return std::vector<std::string>{"LayerBegin:" + id + ":" + n, Id(pass, a), "LayerEnd:" + id + ":" + n};
    };
    // The camera scripts enclose only Begin, Draw and End, the events that run per view. Pre-Draw
    // comes before them; Post-Draw and the GUI events come after. With 8 events of 3 entries and 2
    // camera entries the list has 26.
    std::vector<std::string> expected = wrapped(DRAW_PRE, "Pre");
    expected.push_back("CameraBegin");
    for (auto part : {wrapped(DRAW_BEGIN, "Begin"), wrapped(DRAW_NORMAL, "Draw"), wrapped(DRAW_END, "End")})
        expected.insert(expected.end(), part.begin(), part.end());
    expected.push_back("CameraEnd");
    for (auto part : {wrapped(DRAW_POST, "Post"), wrapped(DRAW_GUI_BEGIN, "GUIBegin"), wrapped(DRAW_GUI, "GUI"),
                      wrapped(DRAW_GUI_END, "GUIEnd")})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(g_passLog, expected);
    // Outside any layer the current id is -1, so the last end script's layer must not linger.
    EXPECT_EQ(g_CurrentLayerId, -1);
    g_CameraManager.ClearAll();
    // The default camera went with ClearAll, so its id must not go on naming it.
    g_DefaultCameraId = -1;
    World_GameFlags().newFormat = false;
}

// A white 8 x 8 sprite on its own page, for the element tests.
class LayerElements : public RoomDrawPass {
protected:
    void SetUp() override {
        RoomDrawPass::SetUp();
        // A skip or a failed assertion in the base SetUp returns from that function only. Without
        // this check the lines below would create a texture with no device.
        if (IsSkipped() || HasFatalFailure()) return;
        std::vector<uint8_t> pixels(8 * 8 * 4, 0xFF);
        const int32_t page = GR_Texture_AddFromData(8, 8, pixels.data(), static_cast<int32_t>(pixels.size()));
        ASSERT_GE(page, 0);
        auto* s = new CSprite();
        s->width = s->height = 8;
        // Sized before the entry's address is taken. The frames list stores a pointer into this
        // vector, and growing it later would leave that pointer dangling.
        s->ownedEntries.resize(1);
        TPageEntry& e = s->ownedEntries[0];
        e.width = e.croppedWidth = e.frameWidth = 8;
        e.height = e.croppedHeight = e.frameHeight = 8;
        e.texturePage = static_cast<int16_t>(page);
        s->frames.push_back(&e);
        s->framesOwned = true;
        s->num_subimages = 1;
        s->xoffset = s->yoffset = 4;  // backgrounds draw from the corner whatever the origin
        sprite = Sprite_Add(s, "spr_white");
        AppSurface().enabled = false;  // straight into the screen
    }
    void TearDown() override {
        // Cleared before the sprites are freed, so the runner state does not keep an id that names
        // a freed sprite.
        g_RunnerState.cursorSprite = -1;
        // Sprites go before the base TearDown ends the frame and frees the surfaces.
        if (window.Device()) Sprite_Free();
        RoomDrawPass::TearDown();
    }
    BackgroundElement* AddBackground(RoomLayer* layer) {
        auto* b = static_cast<BackgroundElement*>(LayerPool_TakeElement(ELEM_BACKGROUND));
        // An element from the pool can already carry a settings block. It is allocated only when
        // absent, and the next line resets its contents in either case, so nothing from earlier
        // use remains.
        if (!b->settings) b->settings = new BackgroundElementData();
        *b->settings = BackgroundElementData();
        b->settings->visible = true;
        b->settings->sprite = sprite;
        b->settings->colour = 0xFFFFFF;
        b->settings->alpha = 1.0f;
        Layer_AddElement(&room->layers, layer, b, true);
        return b;
    }
    int32_t sprite = -1;
};

const std::vector<uint8_t> kWhite = {255, 255, 255, 255};

TEST_F(LayerElements, BackgroundsStretchTileOrDrawOnceFromTheLayerOffset) {
    struct Case {
        bool stretch, tiled;
        std::vector<uint8_t> corner, nearOrigin;  // pixels (62, 62) and (21, 11)
    } const cases[] = {
        {false, false, kRed, kWhite},
        {true, false, kWhite, kWhite},
        {false, true, kWhite, kWhite},
    };
    RoomLayer* layer = Layer_Create(&room->layers, 0, "bg");
    layer->x = 20;
    layer->y = 10;
    BackgroundElement* b = AddBackground(layer);
    // Drawn once, the 8 x 8 sprite covers x 20 to 27 and y 10 to 17, which holds (21, 11) but not
    // (62, 62). Tiling adds a copy at x 12 to 19 and y 2 to 9, and that is where (15, 5) lies.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << " tiled " << c.tiled);
        b->settings->stretch = c.stretch;
        b->settings->htiled = b->settings->vtiled = c.tiled;
        DrawRoom();
        EXPECT_EQ(Pixel(62, 62), c.corner);
        EXPECT_EQ(Pixel(21, 11), c.nearOrigin);
        EXPECT_EQ(Pixel(15, 5), c.tiled ? kWhite : kRed);  // left of and above the offset: tiling only
    }
    // Tiling along one axis only: across, a copy stands left of the offset but none above it; down,
    // the other way round.
    for (const bool across : {true, false}) {
        SCOPED_TRACE(across ? "tiled across" : "tiled down");
        b->settings->stretch = false;
        b->settings->htiled = across;
        b->settings->vtiled = !across;
        DrawRoom();
        // Within the copy to the left, x 12 to 19 and y 10 to 17, which only tiling across
        // produces.
        EXPECT_EQ(Pixel(15, 12), across ? kWhite : kRed);
        // Within the copy above, x 20 to 27 and y 2 to 9, which only tiling down produces.
        EXPECT_EQ(Pixel(22, 5), across ? kRed : kWhite);
    }
    // Stretched over a room twice as high as it is wide (the view shows it at half height): the
    // height follows the room's height, the width its width.
    b->settings->htiled = b->settings->vtiled = false;
    b->settings->stretch = true;
    const int32_t height = room->height;
    // The room becomes 64 x 128, so the sprite is scaled by 128 / 8 = 16 in height. Had it
    // followed the width, it would end at 10 + 64 = 74 and room row 100 would stay red.
    room->height = 2 * room->width;
    DrawRoom();
    room->height = height;
    EXPECT_EQ(Pixel(30, 50), kWhite);  // room y 100, within 10 + 16 x 8
    EXPECT_EQ(Pixel(62, 50), kWhite);
    EXPECT_EQ(Pixel(10, 50), kRed);  // left of the layer's offset
}

TEST_F(LayerElements, BackgroundWithoutASpriteFillsTheViewportAtAClampedAlpha) {
    RoomLayer* layer = Layer_Create(&room->layers, 0, "bg");
    BackgroundElement* b = AddBackground(layer);
    // With -1 there is no sprite to draw, and the element fills with its colour instead.
    b->settings->sprite = -1;
    b->settings->colour = 0xFF0000;  // blue
    const struct {
        float alpha;
        std::vector<uint8_t> pixel;
    } cases[] = {{2.0f, kBlue}, {-1.0f, kRed}, {1.0f, kBlue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        b->settings->alpha = c.alpha;
        DrawRoom();
        EXPECT_EQ(Pixel(0, 0), c.pixel);
        EXPECT_EQ(Pixel(63, 63), c.pixel);
    }
}

TEST_F(LayerElements, SpriteElementsAndInstancesWithoutADrawEventDrawTheirSprite) {
    RoomLayer* layer = Layer_Create(&room->layers, 0, "sprites");
    layer->x = 20;
    layer->y = 6;
    auto* e = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
    *e = SpriteElement();
    // The assignment above overwrote the whole pooled element, its kind included, so the kind is
    // written again before the element joins the layer.
    e->kind = ELEM_SPRITE;
    e->sprite = sprite;
    e->x = 14;
    e->y = 14;
    e->colour = 0xFFFFFF;
    Layer_AddElement(&room->layers, layer, e, true);
    // An object without a Draw event: its instances draw their own sprite.
    const int32_t plain = Object_Add();
    // Called again because the object was added after SetUp had built the lists.
    CreateObjectLists();
    CInstance* instance = room->CreateInstance(44, 44, plain);
    instance->spriteIndex = sprite;
    Layer_AddInstance(room, layer, instance);
    DrawRoom();
    EXPECT_EQ(Pixel(31, 20), kWhite);  // (14, 14) + the layer's (20, 6), origin (4, 4): x 30 to 37, y 16 to 23
    EXPECT_EQ(Pixel(31, 12), kRed);
    // If the layer's offset were ignored, the sprite would cover 10 to 17 in both directions and
    // this pixel would be white.
    EXPECT_EQ(Pixel(12, 12), kRed);
    // The origin puts the sprite at 40 to 47 in both directions. Moved by the layer's 20 it would
    // start at x 60 and miss this pixel.
    EXPECT_EQ(Pixel(42, 42), kWhite);  // the instance at (44, 44), not moved by the layer
}

TEST_F(LayerElements, CursorSpriteIsDrawnAtTheMouseOverTheGUI) {
    g_RunnerState.cursorSprite = sprite;
    g_IOState.mouseWindowX = 40;
    g_IOState.mouseWindowY = 20;
    std::vector<bool> guiFlags;
    // The instance is needed so that the events run at all; without one the hook would never be
    // called and guiFlags would stay empty.
    Place(Layer_Create(&room->layers, 0, "one"));
    g_onPass = [&guiFlags](int32_t subtype) {
        const bool gui = subtype == DRAW_GUI_BEGIN || subtype == DRAW_GUI || subtype == DRAW_GUI_END;
        // Stores whether the flag agrees with the kind of event, so each entry must be true, for
        // the five events outside the GUI as well as the three inside.
        guiFlags.push_back(g_GUIPass == gui);
    };
    DrawRoom();
    EXPECT_EQ(guiFlags, std::vector<bool>(8, true));  // the flag is set exactly for the GUI events
    // The sprite covers x 36 to 43 and y 16 to 23; x 30 on the next line is to its left.
    EXPECT_EQ(Pixel(37, 17), kWhite);  // origin (4, 4) at the mouse
    EXPECT_EQ(Pixel(30, 17), kRed);
}

TEST_F(LayerElements, TilemapsTilesAndLegacyTilesDrawFromTheLayerOffset) {
    // A tile set of 4 x 4 tiles, two columns, on the white page: tile 1 shows image 1, tile 2
    // maps to image 0, which is nothing.
    static const uint32_t frameTable[3] = {0, 1, 0};
    auto* set = new CBackground();
    // The entry belongs to the sprite, so the sprite must outlive the tile set. Background_FreeAll
    // at the end of the test runs before TearDown frees the sprites.
    set->entry = Sprite_Get(sprite)->frames[0];
    set->tileWidth = set->tileHeight = 4;
    set->tileColumns = 2;
    set->framesPerTile = 1;
    set->tileCount = 3;
    set->frameTable = reinterpret_cast<const uint8_t*>(frameTable);
    const int32_t tileset = Background_Add(set, "ts_white");
    RoomLayer* layer = Layer_Create(&room->layers, 0, "tiles");
    layer->x = 30;
    layer->y = 30;
    auto* map = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
    map->tileset = tileset;
    // Gives the map its 3 x 1 cells; they can be written only after this has succeeded.
    ASSERT_TRUE(TilemapElement::Resize(map, 3, 1));
    // From the layer's offset the three cells cover x 30 to 33, 34 to 37 and 38 to 41, all at y 30
    // to 33. The pixels at x 31, 35 and 39 check one cell each.
    map->cells[0] = 1;  // drawn
    map->cells[1] = 0;  // empty
    map->cells[2] = 2;  // no image in the frame table
    Layer_AddElement(&room->layers, layer, map, true);
    auto* tile = static_cast<TileElement*>(LayerPool_TakeElement(ELEM_TILE));
    tile->visible = true;
    tile->sprite = sprite;
    tile->x = 0;  // the layer offset brings it to (30, 40)
    tile->y = 10;
    tile->width = tile->height = 4;
    tile->colour = 0xFFFFFF;
    tile->alpha = 1.0f;
    Layer_AddElement(&room->layers, layer, tile, true);
    auto* legacy = static_cast<LegacyTilesElement*>(LayerPool_TakeElement(ELEM_LEGACY_TILES));
    // Only x is given, so y starts at 0 and the layer's offset puts the tile at x 50 to 53, y 30
    // to 33, clear of the map and the other tile.
    legacy->tiles = {LegacyTile{.x = 20, .sprite = sprite, .width = 4, .height = 4, .colour = 0xFFFFFF}};
    Layer_AddElement(&room->layers, layer, legacy, true);  // built into its blocks
    DrawRoom();
    EXPECT_EQ(Pixel(51, 31), kWhite);
    EXPECT_EQ(Pixel(55, 35), kRed);
    EXPECT_EQ(Pixel(31, 31), kWhite);
    EXPECT_EQ(Pixel(35, 31), kRed);
    EXPECT_EQ(Pixel(39, 31), kRed);
    EXPECT_EQ(Pixel(31, 41), kWhite);
    EXPECT_EQ(Pixel(35, 45), kRed);  // the tile is 4 x 4
    // The second frame paints the room's red again, so a tile that is no longer drawn leaves no
    // trace, while the map's first cell must still appear.
    tile->visible = false;  // a hidden tile is not drawn
    DrawRoom();
    EXPECT_EQ(Pixel(31, 41), kRed);
    EXPECT_EQ(Pixel(31, 31), kWhite);
    Background_FreeAll();
}

}  // namespace
