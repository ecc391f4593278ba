// Cameras: the manager's slots, matrices, following, the save record and the cameras of room
// visits (template cameras from the room chunk, clones per visit, persistent rooms).
#include "world/camera.h"
#include "world/builtins_camera.h"
#include "world/camera_views.h"
#include "render/views.h"
#include "render/batcher.h"
#include "render/debug_overlay.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "support/gpu_window.h"
#include "world/runner_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/buffer.h"
#include "gamedata/gamedata_view.h"
#include "render/matrix.h"
#include "runtime/code.h"
#include "runtime/console.h"
#include "runtime/call.h"
#include "runtime/services.h"
#include "runtime/array.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/event_state.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/step.h"

namespace {

// Turns the writer's record of a built chunk into the descriptor the loaders take. A tag the image
// doesn't hold gives a default-constructed descriptor, so the load call made with it decides the
// outcome. Exactly four characters are copied from the tag, so it must have at least four.
GameDataChunk Chunk(const gamedata::GameDataImage& image, const char* tag) {
    const gamedata::ChunkInfo* info = image.Chunk(tag);
    GameDataChunk chunk;
    if (!info) return chunk;
    chunk.offset = info->offset;
    chunk.payloadOffset = info->payloadOffset;
    chunk.size = info->size;
    std::copy_n(tag, 4, chunk.tagText);
    return chunk;
}

// A fresh manager state with cameras on; the default camera in slot 0.
class Cameras : public ::testing::Test {
protected:
    // The order fixes the slot numbers the tests below rely on: with the table emptied and the
    // first dynamic slot back at 0, the default camera lands in slot 0 and the next one created
    // gets id 1.
    void SetUp() override {
        World_GameFlags().newFormat = true;
        g_CameraManager.ClearAll();
        g_CameraManager.SetFirstDynamicSlot(0);
        Camera_CreateDefault();
    }
    void TearDown() override {
        // The manager, the default camera id and the format flag are globals, so they are put back
        // by hand. The id goes to -1 because the camera it named has just been cleared.
        g_CameraManager.ClearAll();
        g_CameraManager.SetFirstDynamicSlot(0);
        g_DefaultCameraId = -1;
        World_GameFlags().newFormat = false;
    }
};

TEST_F(Cameras, IdsAreSlotsAndFreedSlotsAreReusedFromTheFirstDynamicSlot) {
    EXPECT_EQ(g_DefaultCameraId, 0);
    // (Clearing the cameras keeps the table's slots: one an earlier test grew stays as large.)
    const int32_t capacity = g_CameraManager.Capacity();
    // Slot 0 holds the default camera, so four more cameras take 1 to 4. Five cameras need five
    // slots, which doubling from 1 reaches at 8; a table that was already larger keeps its size,
    // hence the max below.
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(g_CameraManager.CreateCamera()->GetID());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(g_CameraManager.Capacity(), std::max(capacity, 8));  // 1 -> 2 -> 4 -> 8
    // Cameras 0, 2 and 4 remain after the two destroys. The search starts at slot 2, which is
    // taken, so slot 3 is handed out first; the next search passes 4 and gives 5, while slot 1
    // stays free.
    g_CameraManager.SetFirstDynamicSlot(2);
    g_CameraManager.DestroyCamera(1);
    g_CameraManager.DestroyCamera(3);
    EXPECT_EQ(g_CameraManager.GetCamera(3), nullptr);
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 3);  // slot 1 lies before the first dynamic slot
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 5);
    // Unknown and freed ids do nothing.
    g_CameraManager.DestroyCamera(1);
    // A negative id and one far beyond the table must both be turned away by a range check before
    // any slot is indexed.
    g_CameraManager.DestroyCamera(-7);
    g_CameraManager.DestroyCamera(1 << 30);
    EXPECT_EQ(g_CameraManager.GetCamera(2)->GetID(), 2);
    // The active camera goes with its camera.
    ASSERT_NE(g_CameraManager.SetActiveCamera(2), nullptr);
    g_CameraManager.DestroyCamera(2);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    // Lowered again, the first dynamic slot makes the free slots below it the first choice.
    g_CameraManager.SetFirstDynamicSlot(0);
    // The live cameras are now 0, 3, 4 and 5, so a search from slot 0 finds 1 and 2 and then has
    // to go past 5 to 6.
    ids.clear();
    for (int i = 0; i < 3; ++i) ids.push_back(g_CameraManager.CreateCamera()->GetID());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 6}));
    // Clearing frees slot 0 as well, and no default camera is made again here, so the next camera
    // gets id 0.
    g_CameraManager.ClearAll();
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 0);
}

// A room visit's clone of a template camera takes every view setting, the matrices and the
// scripts, and is marked as made for the visit.
TEST_F(Cameras, AClonedCameraTakesEveryViewSetting) {
    // The values given to the source differ from one another wherever they can, so a clone that
    // misses a field or swaps two of them fails the comparison.
    CCamera* s = g_CameraManager.CreateCamera();
    s->SetViewX(12);
    s->SetViewY(34);
    s->SetViewWidth(320);
    s->SetViewHeight(180);
    s->SetViewAngle(30);
    s->m_speedX = 2;
    s->m_speedY = 3;
    s->m_borderX = 40;
    s->m_borderY = 50;
    s->m_target = 100007;
    s->m_kept = true;
    RValue script(5.0);
    s->SetEndScript(script);
    // The two matrices hold different runs, 1 to 16 and the odd numbers 1 to 31, so a view and
    // projection mix-up shows. They are set after the rectangle and angle, because a later matrix
    // set wins over a rebuild that those setters leave pending.
    float view[16], proj[16];
    for (int i = 0; i < 16; ++i) view[i] = static_cast<float>(i + 1), proj[i] = static_cast<float>(2 * i + 1);
    s->SetViewMat(view);
    s->SetProjMat(proj);
    // The source keeps its own slot: the clone is a second camera with a new id, and it carries
    // the room-visit mark that the manager adds while cloning.
    const CCamera* c = g_CameraManager.CloneCamera(s->GetID());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->GetID(), s->GetID());
    EXPECT_EQ((std::vector<float>{c->GetViewX(), c->GetViewY(), c->GetViewWidth(), c->GetViewHeight(),
                                  c->GetViewAngle(), c->m_speedX, c->m_speedY, c->m_borderX, c->m_borderY}),
              (std::vector<float>{12, 34, 320, 180, 30, 2, 3, 40, 50}));
    EXPECT_EQ(c->m_target, 100007);
    EXPECT_TRUE(c->m_kept);
    EXPECT_TRUE(c->m_madeForRoomVisit);
    EXPECT_EQ(RValue_ToReal(&c->GetEndScript()), 5.0);
    EXPECT_EQ(std::vector<float>(c->GetViewMat(), c->GetViewMat() + 16), std::vector<float>(view, view + 16));
    EXPECT_EQ(std::vector<float>(c->GetProjMat(), c->GetProjMat() + 16), std::vector<float>(proj, proj + 16));
}

// Goes through the matrix side of a camera: what is stored when no inverse exists, whether the
// combined inverse agrees with the rectangle, and which matrix elements decide the 2D flag.
TEST_F(Cameras, MatricesKeepInversesProductsAndTheFlatFlag) {
    CCamera* c = g_CameraManager.CreateCamera();
    // Only element 0 is non-zero, so the determinant is 0 and there is no inverse. The camera then
    // stores the matrix itself as its inverse, which gives readers defined numbers.
    float singular[16] = {};
    singular[0] = 2.0f;
    c->SetProjMat(singular);
    EXPECT_TRUE(std::equal(singular, singular + 16, c->GetInvProjMat()));  // its own stored inverse
    c->SetViewWidth(320);
    c->SetViewHeight(180);
    // The arguments are the centre of the view: a 320 x 180 rectangle at (0, 0) has its centre at
    // (160, 90). The size has to be set first, since the build takes it from the camera.
    c->BuildOrthoMatrices(160, 90);
    EXPECT_TRUE(c->Is2D());
    // The inverse view-projection maps clip corners back to the view rectangle.
    const float* t = c->GetInvViewProjMat();
    // Transforms the point (x, y, 0, 1) as a row vector and returns component k. The translation
    // therefore sits in elements 12 to 14, and z adds nothing.
    auto at = [t](float x, float y, int k) { return x * t[k] + y * t[4 + k] + t[12 + k]; };
    EXPECT_NEAR(at(-1, 1, 0), 0.0f, 1e-3);
    EXPECT_NEAR(at(1, 1, 0), 320.0f, 1e-3);
    // Only the distance between the top and bottom clip edges is checked, 180 room units, so the
    // test holds whichever way the y axis points.
    EXPECT_NEAR(std::fabs(at(0, 1, 1) - at(0, -1, 1)), 180.0f, 1e-3);

    // Each element that breaks the flat orthographic shape clears the flag.
    struct Case { bool projection; int element; };
    for (const Case& k : {Case{true, 11}, Case{true, 4}, Case{true, 8}, Case{true, 1}, Case{true, 9}, Case{true, 2},
                          Case{true, 6}, Case{false, 2}, Case{false, 6}}) {
        // A new camera per case keeps the element set by one case out of the next. Each matrix is
        // the identity with a single element changed to 0.25, so the cleared flag can be put down
        // to that element.
        CCamera* d = g_CameraManager.CreateCamera();
        float m[16];
        Matrix_Identity(m);
        m[k.element] = 0.25f;
        if (k.projection)
            d->SetProjMat(m);
        else
            d->SetViewMat(m);
        EXPECT_FALSE(d->Is2D()) << (k.projection ? "projection " : "view ") << k.element;
    }
    // Perspective rebuild keeps the rectangle's z = 0 plane and is not flat.
    c->BuildPerspectiveMatrices(160, 90);
    EXPECT_FALSE(c->Is2D());
}

// ---- Following -------------------------------------------------------------------------------------

class Following : public Cameras {
protected:
    // Builds a small game in memory, one object and one 1000 x 800 room with one instance of it,
    // loads it through the normal loaders and starts the room. The base set-up runs first because
    // loading a room creates template cameras, which needs the format flag and an empty camera
    // table.
    void SetUp() override {
        Cameras::SetUp();
        Object_Init();
        Room_Init();
        // Sets the last used id just below the placed instance's 100001. Follow targets from this
        // range are instance ids, while small numbers such as 0 or 5 are object indices.
        Instance_SetLastId(100000);
        gamedata::ObjectDef o;
        o.name = "o_hero";
        writer.AddObject(o);
        gamedata::RoomDef r;
        r.name = "rm";
        r.width = 1000;
        r.height = 800;
        gamedata::RoomInstance placed;
        placed.object = 0;
        placed.id = 100001;
        r.instances = {placed};
        writer.AddRoom(r);
        writer.header.roomOrder = std::vector<int32_t>{};
        std::string error;
        auto built = writer.Build(&error);
        ASSERT_TRUE(built) << error;
        // The image moves into the fixture before the view is made, because the view is given the
        // address of the image's bytes and is used for the loads below. Image and view have to be
        // replaced together.
        image = std::move(*built);
        view = GameDataView(image.bytes.data(), image.bytes.size());
        // The object table is loaded before the room, whose placed instance refers to object 0.
        // The fatal asserts end the set-up at the first load that fails, and gtest then skips the
        // test body but still runs TearDown.
        ASSERT_TRUE(Object_Load(view, Chunk(image, "OBJT"), writer.header.version)) << view.Error();
        ASSERT_TRUE(RoomOrder_Load(view, Chunk(image, "GEN8"))) << view.Error();
        ASSERT_TRUE(Room_Load(view, Chunk(image, "ROOM"), writer.header.version)) << view.Error();
        World_Install();
        ASSERT_TRUE(Room_Start(0, false));
        // The instance only exists once the room has started, so it is looked up here and not
        // while loading.
        hero = CInstance_FindById(100001);
        ASSERT_NE(hero, nullptr);
    }
    // Undoes the set-up from the top down: the running room ends first, then rooms, objects and
    // code are freed. The base teardown comes last, so the format flag stays on and the camera
    // table stays usable while the room ends.
    void TearDown() override {
        Room_End(true);
        Room_FreeAll();
        Room_FreeCarryList();
        World_Uninstall();
        Object_FreeAll();
        Code_ClearTable();
        Cameras::TearDown();
    }

    testsupport::EventStateScope eventState;
    gamedata::GameDataWriter writer;
    gamedata::GameDataImage image;
    GameDataView view;
    // The placed instance, found by its id. The fixture borrows the pointer and never deletes it;
    // it is good while the room started in SetUp lasts.
    CInstance* hero = nullptr;
};

// The fit does nothing when the size it wants equals the recorded screen size, even if the game
// size is different. Starting from 640 x 480 makes the two outcomes distinct: unchanged, or
// changed to the fitted size.
TEST_F(Following, TheRoomFitComparesWithTheScreenSizeTheWindowKeeps) {
    int32_t w0, h0, w, h;
    GR_GetGameSize(&w0, &h0);
    // The room (1000 x 800, no views) is the size the window keeps: the game size stays.
    GR_SetGameSize(640, 480);
    GR_Screen_SetSize(1000, 800);
    GR_Screen_FitToRoom();
    GR_GetGameSize(&w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(640, 480));
    // The screen size is now 800 x 600, not the room's 1000 x 800, so the fit goes ahead and sets
    // the game size to the room's.
    GR_Screen_SetSize(800, 600);
    GR_Screen_FitToRoom();
    GR_GetGameSize(&w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1000, 800));
    // The comparison is made after the clamp to the window maximum.
    GR_SetGameSize(640, 480);
    // The room's 1000 x 800 is cut to 800 x 600, which equals the screen size, so nothing changes.
    // Comparing before the cut would see a difference and set 800 x 600.
    GR_SetWindowMaxSize(800, 600);
    GR_Screen_FitToRoom();
    GR_GetGameSize(&w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(640, 480));
    GR_Screen_SetSize(700, 500);
    GR_Screen_FitToRoom();
    GR_GetGameSize(&w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(800, 600));
    // The maximum is lifted before the old game size is restored, because setting a game size
    // applies the maximum too and could cut the restored value.
    GR_SetWindowMaxSize(0, 0);
    GR_Screen_SetSize(0, 0);
    GR_SetGameSize(w0, h0);
}

// One table for the whole follow rule: borders, clamping to the room, the speed limit and the
// kinds of target. Every row starts from its own view position and runs a single Update against
// the 1000 x 800 room.
TEST_F(Following, FollowRulesTable) {
    struct Case {
        const char* what;
        // In order: view size, border, speed for both axes, view position before the update, and
        // the followed instance's position. A speed of -1 sets no limit, and 0 stops the view from
        // moving.
        float w, h, bx, by, speed, x0, y0, ix, iy;
        int32_t target;
        float wantX, wantY;
    };
    // With a 200 wide view at x = 0 and a border of 32, the target may go as far as 168. At 500
    // the view moves to 500 + 32 - 200 = 332; a view at 600 moves the other way, to 500 - 32 =
    // 468. A border of half the width leaves no free band, so the view centres: floor(500.7) - 100
    // = 400.
    const Case cases[] = {
        {"wide border centres on the floor", 200, 100, 100, 50, -1, 0, 0, 500.7f, 400.2f, 100001, 400, 350},
        {"inside the borders: no move", 200, 100, 32, 32, -1, 400, 300, 500, 350, 100001, 400, 300},
        {"past the right border", 200, 100, 32, 32, -1, 0, 0, 500, 50, 100001, 332, 0},
        {"past the left border", 200, 100, 32, 32, -1, 600, 0, 500, 50, 100001, 468, 0},
        {"clamped at 0", 200, 100, 32, 32, -1, 100, 100, 10, 10, 100001, 0, 0},
        {"clamped at the room's far side", 200, 100, 100, 50, -1, 0, 0, 990, 790, 100001, 800, 700},
        {"wider than the room ends negative", 1200, 1000, 600, 500, -1, 0, 0, 500, 400, 100001, -200, -200},
        {"speed caps the move", 200, 100, 100, 50, 5, 0, 0, 500, 400, 100001, 5, 5},
        {"speed 0 freezes", 200, 100, 100, 50, 0, 7, 9, 500, 400, 100001, 7, 9},
        {"by object index", 200, 100, 100, 50, -1, 0, 0, 300, 300, 0, 200, 250},
        {"no target", 200, 100, 100, 50, -1, 7, 9, 300, 300, -1, 7, 9},
        {"object with no instance", 200, 100, 100, 50, -1, 7, 9, 300, 300, 5, 7, 9},
        {"unknown instance id", 200, 100, 100, 50, -1, 7, 9, 300, 300, 100077, 7, 9},
    };
    // For a view wider than the room, the far-side limit is 1000 - 1200 = -200, and it beats the
    // limit at 0. Centring gives 500 - 600 = -100, whose right edge would be 1100, so the view
    // ends at -200. Swapping the two clamps would give 0 instead.
    for (const Case& k : cases) {
        CCamera* c = g_CameraManager.CreateCamera();
        c->SetViewWidth(k.w);
        c->SetViewHeight(k.h);
        c->SetViewX(k.x0);
        c->SetViewY(k.y0);
        c->m_borderX = k.bx;
        c->m_borderY = k.by;
        c->m_speedX = c->m_speedY = k.speed;
        c->m_target = k.target;
        // The same hero is moved for every row, including those whose target doesn't name it;
        // there its position must have no effect and the view stays at 7, 9.
        hero->x = k.ix;
        hero->y = k.iy;
        c->Update();
        // Exact comparison works because the expected positions are whole numbers that a float
        // holds without rounding.
        EXPECT_EQ(c->GetViewX(), k.wantX) << k.what;
        EXPECT_EQ(c->GetViewY(), k.wantY) << k.what;
        // Update leaves no rebuild pending, also in the rows where the view doesn't move, although
        // the setters above changed the rectangle.
        EXPECT_FALSE(c->IsViewDirty()) << k.what;
        g_CameraManager.DestroyCamera(c->GetID());
    }
}

// Starts at -99, which is no camera id, so a method that was never called can't look like one that
// ran with the right event object.
int32_t g_methodEventObject = -99;
VXObjectBase* g_methodSelf = nullptr;
// Takes note of what the update script sees while it runs. The values have to be read inside the
// call, because the event object is put back before Update returns.
void RecordCall(VXObjectBase* self, VXObjectBase*, RValue&, int, RValue**) {
    g_methodEventObject = g_EventObject;
    g_methodSelf = self;
}

TEST_F(Following, AMethodUpdateScriptRunsOnTheInternalInstanceWithTheCameraAsEventObject) {
    CCamera* c = g_CameraManager.CreateCamera();
    c->SetViewWidth(200);
    c->SetViewHeight(100);
    c->m_borderX = 100;
    c->m_target = 100001;
    // The function is wrapped as a method value, so the script setting holds an object and not a
    // script number. That decides which instance the call gets as self and how the setting is
    // saved.
    RValue method;
    Method_CreateFromFunction(&method, RecordCall, nullptr);
    c->SetUpdateScript(method);
    method = RValue();  // the camera's copy keeps it
    hero->x = 500;
    // Stands for an event that is already running. Update changes the event object to the camera's
    // id for the length of the script and must bring back this 5 afterwards.
    g_EventObject = 5;
    c->Update();
    EXPECT_EQ(g_methodEventObject, c->GetID());
    EXPECT_EQ(g_methodSelf, reinterpret_cast<VXObjectBase*>(g_CameraManager.InternalInstance()));
    EXPECT_EQ(g_EventObject, 5);
    EXPECT_EQ(c->GetViewX(), 0.0f);  // the script replaced following
    EXPECT_EQ(c->GetUpdateScript().Kind(), static_cast<uint32_t>(KIND_OBJECT));
    // Saved as no script.
    const int32_t id = c->GetID();
    Buffer_Standard saved(64, eBuffer_Grow, 1);
    g_CameraManager.Serialise(&saved);
    // Writing leaves the buffer's position after the record, so it is rewound before the same
    // buffer is read.
    saved.Seek(0, 0);
    ASSERT_TRUE(g_CameraManager.Deserialise(&saved));
    ASSERT_NE(g_CameraManager.GetCamera(id), nullptr);
    // A method can't be expressed as a script number in the record, so it comes back as -1, the
    // value for no script.
    EXPECT_EQ(RValue_ToReal(&g_CameraManager.GetCamera(id)->GetUpdateScript()), -1.0);
}

TEST_F(Following, AnUpdateScriptReplacesFollowingAndDeadInstancesAreSkipped) {
    // Set up so that following would centre on the hero at 500 - 100 = 400 with no speed limit. A
    // view still at 0 therefore means that following didn't run or found no target.
    CCamera* c = g_CameraManager.CreateCamera();
    c->SetViewWidth(200);
    c->SetViewHeight(100);
    c->m_borderX = 100;
    c->m_borderY = 50;
    c->m_speedX = c->m_speedY = -1;
    c->m_target = 100001;
    hero->x = 500;
    hero->y = 400;
    c->SetUpdateScript(RValue(12345.0));  // names a script that runs nothing
    c->Update();
    EXPECT_EQ(c->GetViewX(), 0.0f);
    // Clearing the script brings following back, so the next zero can only come from the
    // deactivated hero. Once the flag is cleared again, the same Update call moves the view to
    // 400.
    c->SetUpdateScript(RValue(-1.0));
    hero->instanceFlags |= IFLAG_DEACTIVATED;
    c->Update();
    EXPECT_EQ(c->GetViewX(), 0.0f);
    hero->instanceFlags &= ~IFLAG_DEACTIVATED;
    c->Update();
    EXPECT_EQ(c->GetViewX(), 400.0f);
    // NaN positions are stored without a crash.
    c->SetViewX(std::nanf(""));
    // Asks for a rebuild so that Apply works through the matrices with the NaN position. The check
    // uses isnan because NaN compares unequal to itself.
    c->SetViewDirty(true);
    c->Apply();
    EXPECT_TRUE(std::isnan(c->GetViewX()));
}

// ---- Room visits -------------------------------------------------------------------------------------

TEST_F(Following, RoomVisitsCloneTemplateCamerasAndPersistentRoomsKeepThem) {
    // Drops the fixture's room and its cameras, so the slot numbers and counts below start from an
    // empty table. The default camera is made again before the new rooms load, which keeps it in
    // slot 0 with the templates after it.
    Room_End(true);
    Room_FreeAll();
    g_CameraManager.ClearAll();
    g_CameraManager.SetFirstDynamicSlot(0);
    Camera_CreateDefault();
    gamedata::GameDataWriter w;
    gamedata::RoomDef home;
    home.name = "rm_home";
    // Persistence is the point of this room: its visit cameras must survive leaving it, while
    // those of the other room, which keeps the default setting, must go.
    home.persistent = true;
    home.viewsEnabled = true;
    gamedata::RoomView v;
    v.x = 40;
    v.width = 320;
    v.height = 180;
    home.views = {v};
    gamedata::RoomDef away;
    away.name = "rm_away";
    w.AddRoom(home);
    w.AddRoom(away);
    w.header.roomOrder = std::vector<int32_t>{};
    std::string error;
    auto built = w.Build(&error);
    ASSERT_TRUE(built) << error;
    // Replacing the image invalidates the fixture's earlier view of it, so the view is made anew
    // at once, before any load reads through it.
    image = std::move(*built);
    view = GameDataView(image.bytes.data(), image.bytes.size());
    ASSERT_TRUE(RoomOrder_Load(view, Chunk(image, "GEN8")));
    ASSERT_TRUE(Room_Load(view, Chunk(image, "ROOM"), w.header.version)) << view.Error();

    // Default camera, then 8 view cameras per room: 17 template cameras in slots 0-16.
    const int32_t templateId = Room_Get(0)->views[0]->cameraId;
    EXPECT_EQ(templateId, 1);
    EXPECT_EQ(g_CameraManager.GetCamera(templateId)->GetViewX(), 40.0f);
    // The first dynamic slot follows the last template, slot 16. That slot is taken, so the first
    // clone gets a higher number, and freed clone slots are reused without touching the templates'
    // range.
    EXPECT_EQ(g_CameraManager.FirstDynamicSlot(), 16);
    // Walks the whole capacity and counts slots in use. The capacity alone says nothing about live
    // cameras, since destroyed ones leave empty slots behind.
    auto liveCount = [] {
        int n = 0;
        for (int32_t s = 0; s < g_CameraManager.Capacity(); ++s) n += g_CameraManager.Slot(s) != nullptr;
        return n;
    };
    EXPECT_EQ(liveCount(), 17);

    ASSERT_TRUE(Room_Start(0, false));
    const int32_t clone = g_CurrentRoom->views[0]->cameraId;
    EXPECT_GT(clone, 16);
    EXPECT_EQ(g_CameraManager.GetCamera(clone)->GetViewWidth(), 320.0f);
    // The 17 templates plus 8 clones, one for each view of the started room.
    EXPECT_EQ(liveCount(), 25);
    EXPECT_NE(g_CameraManager.InternalInstance(), nullptr);

    // Home's 8 clones are kept and the new room adds 8 of its own: 17 + 8 + 8 = 33. Returning
    // frees only the second set, which gives 25 again, and home's first view still holds the id it
    // had before.
    ASSERT_TRUE(Room_Switch(1));  // the persistent room's clones stay
    EXPECT_EQ(liveCount(), 33);
    ASSERT_TRUE(Room_Switch(0));  // the other room's clones go; home finds its own again
    EXPECT_EQ(liveCount(), 25);
    EXPECT_EQ(g_CurrentRoom->views[0]->cameraId, clone);
    EXPECT_NE(g_CameraManager.GetCamera(clone), nullptr);
    EXPECT_NE(g_CameraManager.GetCamera(templateId), nullptr);  // templates survive every change
    // The step's view bounds read the camera's transform.
    float m[16];
    // Returns whether the camera exists, so callers must check the result before using the matrix;
    // -1 is an id that no camera has.
    EXPECT_TRUE(Camera_InvViewProj(clone, m));
    EXPECT_FALSE(Camera_InvViewProj(-1, m));
    // A duplicated room's cameras are templates: they outlive room changes.
    const int32_t copy = Room_Duplicate(0);
    ASSERT_GE(copy, 0);
    const int32_t copyCamera = Room_Get(copy)->views[0]->cameraId;
    ASSERT_NE(g_CameraManager.GetCamera(copyCamera), nullptr);
    // The mark is what separates visit cameras from templates. With it set on the copy's cameras,
    // the room change below would be free to remove them.
    EXPECT_FALSE(g_CameraManager.GetCamera(copyCamera)->m_madeForRoomVisit);
    ASSERT_TRUE(Room_Switch(1));
    EXPECT_NE(g_CameraManager.GetCamera(copyCamera), nullptr);
}

// ---- Save record -------------------------------------------------------------------------------------

TEST_F(Cameras, SaveRecordRoundTripsEveryCameraWithMethodsAsNone) {
    CCamera* c = g_CameraManager.CreateCamera();
    c->SetViewWidth(320);
    c->SetViewHeight(180);
    c->SetViewX(12);
    c->m_target = 100004;
    c->m_speedX = -1;
    c->SetBeginScript(RValue(3.0));
    // The centre of the rectangle set above: 12 + 320 / 2 = 172 across and 180 / 2 = 90 down.
    c->BuildOrthoMatrices(172, 90);
    // This camera gets id 2 and is destroyed straight away. The record must keep the gap, because
    // rooms and scripts refer to cameras by id; closing it up would renumber later cameras.
    g_CameraManager.CreateCamera();
    g_CameraManager.DestroyCamera(2);  // a hole in the table
    Buffer_Standard saved(64, eBuffer_Grow, 1);
    g_CameraManager.Serialise(&saved);
    // Copied out while the camera is alive: the clear below destroys it, and its matrix pointer
    // goes with it.
    std::vector<float> view(c->GetViewMat(), c->GetViewMat() + 16);

    g_CameraManager.ClearAll();
    saved.Seek(0, 0);
    ASSERT_TRUE(g_CameraManager.Deserialise(&saved));
    CCamera* back = g_CameraManager.GetCamera(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(2), nullptr);
    EXPECT_NE(g_CameraManager.GetCamera(0), nullptr);
    EXPECT_EQ(back->GetViewX(), 12.0f);
    EXPECT_EQ(back->m_target, 100004);
    EXPECT_EQ(back->m_speedX, -1.0f);
    EXPECT_EQ(RValue_ToReal(&back->GetBeginScript()), 3.0);
    // No update script was ever set, and the record brings that back as -1 instead of a valid
    // script number.
    EXPECT_EQ(RValue_ToReal(&back->GetUpdateScript()), -1.0);
    EXPECT_EQ(std::vector<float>(back->GetViewMat(), back->GetViewMat() + 16), view);
    // The 2D flag has to be right after loading too, without another call to build the matrices.
    EXPECT_TRUE(back->Is2D());
}

// Each case damages a copy of one good record and expects the load to be refused as a whole. A
// loader that cleared the table before checking the record would lose the cameras and fail here.
TEST_F(Cameras, BadSaveRecordsKeepTheTableAndSayWhy) {
    // Camera 1 with x = 77 is the witness: it must still be there with that value after every
    // refused load, and the cases share it.
    g_CameraManager.CreateCamera()->SetViewX(77);
    Buffer_Standard good(64, eBuffer_Grow, 1);
    g_CameraManager.Serialise(&good);
    struct Case {
        const char* what;
        // Cuts the record short after this many bytes; the cases with patches use the whole
        // record.
        int32_t bytes;                     // prefix of the good record, or -1 for all
        // The patches show the start of the layout: the int32 at byte 0 is the count and the one
        // at byte 8 a camera id. Ids have to lie from 0 up to the count.
        std::vector<std::pair<int32_t, int32_t>> patches;  // int32 at byte offset
    };
    const Case cases[] = {
        {"truncated", 40, {}},
        {"empty", 0, {}},
        {"negative count", -1, {{0, -3}}},
        {"count beyond the bytes", -1, {{0, 1 << 20}}},
        {"id outside the count", -1, {{8, 100000}}},
        {"negative id", -1, {{8, -2}}},
    };
    for (const Case& k : cases) {
        const int32_t n = k.bytes < 0 ? good.m_usedSize : k.bytes;
        // The buffer is created with at least one byte even for the empty case, where n is 0 and
        // nothing is copied into it.
        Buffer_Standard bad(std::max(n, 1), eBuffer_Grow, 1);
        good.Copy(0, n, &bad, 0);
        for (auto [at, value] : k.patches) {
            RValue v(static_cast<double>(value));
            bad.Poke(at, eBuffer_S32, &v);
        }
        bad.Seek(0, 0);
        testsupport::CaptureConsole log;
        tagIConsole* saved = g_ReleaseConsole;
        // The global console points to a local object until it is restored two lines down. The
        // check in between is an EXPECT, which doesn't return from the test on failure, so the
        // restore is always reached.
        g_ReleaseConsole = &log;
        EXPECT_FALSE(g_CameraManager.Deserialise(&bad)) << k.what;
        g_ReleaseConsole = saved;
        EXPECT_NE(log.Text().find("Camera state not loaded"), std::string::npos) << k.what;
        // Fatal on purpose: the next line uses the pointer, so the test stops if the camera is
        // gone.
        ASSERT_NE(g_CameraManager.GetCamera(1), nullptr) << k.what;
        EXPECT_EQ(g_CameraManager.GetCamera(1)->GetViewX(), 77.0f) << k.what;
    }
}

// ---- Built-ins --------------------------------------------------------------------------------------

using testsupport::CallBuiltin;
using testsupport::ErrorOf;

class CameraBuiltins : public Cameras {
protected:
    // Clears the function table before registering, so that names are looked up among the
    // functions this call adds and not among leftovers of other tests.
    void SetUp() override {
        Cameras::SetUp();
        Function_Clear();
        Camera_RegisterBuiltins();
    }
    void TearDown() override {
        Function_Clear();
        Cameras::TearDown();
    }
    // Packs 16 floats into a script array, the form in which the matrix functions take them.
    // Floats pass through double without loss, so exact comparisons after a round trip are valid.
    static RValue Matrix(const float m[16]) {
        RValue v;
        RefDynamicArrayOfRValue* a = Array_Create(&v, 16);
        for (int i = 0; i < 16; ++i) a->elements[i] = static_cast<double>(m[i]);
        return v;
    }
    // The reverse of Matrix. A value of another kind records a failure and gives an empty vector,
    // because the array pointer may only be read from an array. The argument is taken by value,
    // which holds the array while it is read.
    static std::vector<float> Floats(RValue v) {
        std::vector<float> out;
        EXPECT_EQ(v.Kind(), static_cast<uint32_t>(KIND_ARRAY));
        if (v.Kind() != KIND_ARRAY) return out;
        for (int i = 0; i < v.arr->length; ++i) out.push_back(static_cast<float>(RValue_ToReal(&v.arr->elements[i])));
        return out;
    }
    testsupport::VariableTablesScope tables;
};

TEST_F(CameraBuiltins, RegistersTheWholeGroup) {
    int32_t id;
    // Samples both name families, camera_ and view_, so leaving out either half of the
    // registration shows.
    for (const char* name : {"camera_create", "camera_get_view_target", "view_set_surface_id", "view_get_hport"})
        EXPECT_TRUE(Function_Find(name, &id)) << name;
}

TEST_F(CameraBuiltins, CreateViewDefaultsAndMapsTheRectangleToTheTarget) {
    // The cast gives the temporary result an address to pass on. The temporary lives until the end
    // of the full expression, so the number has to be taken within the same statement.
    const int32_t id = RValue_ToInt32(&static_cast<const RValue&>(CallBuiltin("camera_create_view", {0.0, 0.0, 320.0, 180.0})));
    CCamera* c = g_CameraManager.GetCamera(id);
    ASSERT_NE(c, nullptr);
    // Cameras made from a rectangle follow without a speed limit, -1, unlike those from
    // camera_create, which start at speed 0.
    EXPECT_EQ(c->m_speedX, -1.0f);
    EXPECT_EQ(c->m_speedY, -1.0f);
    EXPECT_EQ(c->m_borderX, 0.0f);
    EXPECT_EQ(c->m_target, -1);
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_get_view_target", {double(id)}))), -1.0);
    // Room (0, 0) and (320, 180) land on opposite corners of clip space.
    const float* m = c->GetViewProjMat();
    // Row-vector transform of the room point (x, y, 0, 1), returning clip component k; an
    // orthographic projection needs no divide by w.
    auto clip = [m](float x, float y, int k) { return x * m[k] + y * m[4 + k] + m[12 + k]; };
    EXPECT_NEAR(std::fabs(clip(0, 0, 0)), 1.0f, 1e-4);
    EXPECT_NEAR(std::fabs(clip(320, 180, 1)), 1.0f, 1e-4);
    // The two x values add up to 0, so they lie on opposite sides. Together with the absolute
    // values above, this pins the rectangle to the full clip range without fixing the direction of
    // an axis.
    EXPECT_NEAR(clip(0, 0, 0) + clip(320, 180, 0), 0.0f, 1e-4);
    // camera_create's camera never moves when following: speeds 0.
    const int32_t plain = RValue_ToInt32(&static_cast<const RValue&>(CallBuiltin("camera_create")));
    EXPECT_EQ(g_CameraManager.GetCamera(plain)->m_speedX, 0.0f);
    // Targets come back as instance references.
    CallBuiltin("camera_set_view_target", {double(id), 3.0});
    RValue target = CallBuiltin("camera_get_view_target", {double(id)});
    EXPECT_EQ(target.Kind(), static_cast<uint32_t>(KIND_REF));
}

// Given n arguments, camera_create_view reads those n and no more, though more values follow in
// memory: each one not given keeps its default.
TEST_F(CameraBuiltins, CreateViewReadsOnlyTheArgumentsItIsGiven) {
    int32_t index = -1;
    // The function is fetched from the table and called directly, because the test needs an
    // argument count smaller than the array it passes.
    ASSERT_TRUE(Function_Find("camera_create_view", &index));
    BuiltinFunctionEntry* entry = nullptr;
    BuiltinFunction function = nullptr;
    Function_GetEntry(index, &entry, &function, nullptr);
    ASSERT_NE(function, nullptr);
    struct Case {
        int argc;
        std::vector<float> angleSpeedsBorders;
        int32_t target;
    };
    // Reading down the rows gives the argument order after the rectangle: angle, target, x speed,
    // y speed, x border, y border. With 6 arguments, for instance, the target becomes 3 but both
    // speeds remain -1.
    const Case cases[] = {
        {4, {0, -1, -1, 0, 0}, -1},   {5, {15, -1, -1, 0, 0}, -1}, {6, {15, -1, -1, 0, 0}, 3},
        {7, {15, 4, -1, 0, 0}, 3},    {8, {15, 4, 5, 0, 0}, 3},    {9, {15, 4, 5, 6, 0}, 3},
        {10, {15, 4, 5, 6, 7}, 3},
    };
    for (const Case& k : cases) {
        // All ten values are present on every pass. A function that read past its count would pick
        // up 15, 3 or a later value where the row expects a default.
        RValue values[] = {10.0, 20.0, 320.0, 180.0, 15.0, 3.0, 4.0, 5.0, 6.0, 7.0};
        RValue result;
        function(result, nullptr, nullptr, k.argc, values);
        CCamera* c = g_CameraManager.GetCamera(RValue_ToInt32(&result));
        ASSERT_NE(c, nullptr) << k.argc;
        EXPECT_EQ((std::vector<float>{c->GetViewAngle(), c->m_speedX, c->m_speedY, c->m_borderX, c->m_borderY}),
                  k.angleSpeedsBorders)
            << k.argc;
        EXPECT_EQ(c->m_target, k.target) << k.argc;
        g_CameraManager.DestroyCamera(c->GetID());
    }
}

TEST_F(CameraBuiltins, MatricesThroughTheBuiltins) {
    const double id = RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_create_view", {0.0, 0.0, 320.0, 180.0})));
    float m[16];
    // Sixteen different values show where each element ends up, which an identity matrix would
    // not.
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
    CallBuiltin("camera_set_proj_mat", {id, Matrix(m)});
    std::vector<float> want(m, m + 16);
    // The projection read back has its second column negated: elements 1, 5, 9 and 13 go from 2,
    // 6, 10 and 14 to -2, -6, -10 and -14. The others come back as they were given.
    for (int r = 0; r < 4; ++r) want[r * 4 + 1] = -want[r * 4 + 1];
    EXPECT_EQ(Floats(CallBuiltin("camera_get_proj_mat", {id})), want);

    // A pending rebuild shows in the view matrix at once; a later set wins over it.
    float ortho[16];
    Matrix_BuildOrtho(ortho, 320, 180, 0, 32000);
    // Puts an orthographic projection in place of the numbered one, so the rebuild set off by the
    // move below starts from a real projection.
    CallBuiltin("camera_set_proj_mat", {id, Matrix(ortho)});
    CallBuiltin("camera_set_view_pos", {id, 100.0, 50.0});
    EXPECT_TRUE(g_CameraManager.GetCamera(int32_t(id))->IsViewDirty());
    std::vector<float> rebuilt = Floats(CallBuiltin("camera_get_view_mat", {id}));
    EXPECT_NEAR(rebuilt[12], -260.0f, 1e-3);  // centre (260, 140) moved to the origin
    // Moves the view once more so that a rebuild is pending when the identity is set. If setting a
    // matrix didn't cancel it, the next read would return a rebuilt matrix and not the identity.
    CallBuiltin("camera_set_view_pos", {id, 0.0, 0.0});
    float identity[16];
    Matrix_Identity(identity);
    CallBuiltin("camera_set_view_mat", {id, Matrix(identity)});
    EXPECT_EQ(Floats(CallBuiltin("camera_get_view_mat", {id})), std::vector<float>(identity, identity + 16));
}

// The view area a camera shows once applied: its rectangle whatever its angle, and the angle
// measured the other way round (the up vector of a view turned by 30 degrees points 330 degrees
// from straight up). A perspective camera shows the whole room, or a 1 x 1 area without one.
TEST_F(CameraBuiltins, ApplyingACameraSetsTheAreaItShows) {
    // The sizes and angles are chosen so that a mirrored or swapped result shows: 30 must read
    // back as 360 - 30 = 330 and 270 as 90, while the rectangle stays the same, also at a negative
    // x.
    const struct {
        float x, y, w, h, angle;
        float area[5];
    } cases[] = {
        {10, 20, 320, 180, 0, {10, 20, 320, 180, 0}},
        {10, 20, 320, 180, 30, {10, 20, 320, 180, 330}},
        {-40, 60, 200, 100, 270, {-40, 60, 200, 100, 90}},
    };
    for (const auto& c : cases) {
        const double id = RValue_ToReal(&static_cast<const RValue&>(
            CallBuiltin("camera_create_view", {double(c.x), double(c.y), double(c.w), double(c.h), double(c.angle)})));
        CallBuiltin("camera_apply", {id});
        const float got[5] = {g_CurrentViewArea.x, g_CurrentViewArea.y, g_CurrentViewArea.width,
                              g_CurrentViewArea.height, g_CurrentViewArea.angle};
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(got[k], c.area[k], 1e-2) << "angle " << c.angle << ", value " << k;
    }
    // This fixture starts no room, so the perspective case takes the 1 x 1 area at (0, 0). The
    // camera's own 64 x 64 rectangle at (5, 5) must not show through.
    const double id = RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_create_view", {5.0, 5.0, 64.0, 64.0})));
    float perspective[16];
    Matrix_BuildPerspective(perspective, 1.0f, -1.0f, 1.0f, 32000.0f);
    CallBuiltin("camera_set_proj_mat", {id, Matrix(perspective)});
    CallBuiltin("camera_apply", {id});
    EXPECT_EQ(g_CurrentViewArea.x, 0.0f);
    EXPECT_EQ(g_CurrentViewArea.y, 0.0f);
    EXPECT_EQ(g_CurrentViewArea.width, 1.0f);
    EXPECT_EQ(g_CurrentViewArea.height, 1.0f);
}

// camera_copy_transforms copies the view, its speeds, borders and angle and both matrices, and
// leaves the target; camera_set_view_angle rebuilds the view matrix at the next read.
TEST_F(CameraBuiltins, CopiedTransformsAndTurnedViews) {
    // Arguments after the rectangle are angle 45, target 7, speeds 3 and 4, borders 5 and 6. The
    // destination gets target 9 first, so a copy that took the target along would turn it into 7.
    const double from = RValue_ToReal(&static_cast<const RValue&>(
        CallBuiltin("camera_create_view", {10.0, 20.0, 300.0, 200.0, 45.0, 7.0, 3.0, 4.0, 5.0, 6.0})));
    const double to = RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_create")));
    CallBuiltin("camera_set_view_target", {to, 9.0});
    CallBuiltin("camera_copy_transforms", {to, from});
    const struct {
        const char* getter;
        double value;
    } reads[] = {{"camera_get_view_x", 10},     {"camera_get_view_y", 20},       {"camera_get_view_width", 300},
                 {"camera_get_view_height", 200}, {"camera_get_view_angle", 45},  {"camera_get_view_speed_x", 3},
                 {"camera_get_view_speed_y", 4}, {"camera_get_view_border_x", 5}, {"camera_get_view_border_y", 6}};
    for (const auto& r : reads)
        EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin(r.getter, {to}))), r.value) << r.getter;
    EXPECT_EQ(g_CameraManager.GetCamera(int32_t(to))->m_target, 9);
    // Read through the same functions on both sides, so the sign change on reading a projection
    // affects both alike.
    EXPECT_EQ(Floats(CallBuiltin("camera_get_view_mat", {to})), Floats(CallBuiltin("camera_get_view_mat", {from})));
    EXPECT_EQ(Floats(CallBuiltin("camera_get_proj_mat", {to})), Floats(CallBuiltin("camera_get_proj_mat", {from})));

    // Turned by 90 degrees: the up vector (sin -90, cos -90) = (-1, 0), which is the view
    // matrix's second column.
    CallBuiltin("camera_set_view_angle", {from, 90.0});
    std::vector<float> view = Floats(CallBuiltin("camera_get_view_mat", {from}));
    ASSERT_EQ(view.size(), 16u);
    EXPECT_NEAR(view[1], -1.0f, 1e-5);
    EXPECT_NEAR(view[5], 0.0f, 1e-5);
}

// Covers both ways a call can go wrong: bad arguments stop with a message, while an id without a
// camera is passed over without an error.
TEST_F(CameraBuiltins, MessagesAndIgnoredIds) {
    const double id = RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_create")));
    const double other = RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_create")));
    // One value that is no array and one array of 4 entries, since the matrix setters report the
    // two problems with different messages.
    RValue notArray(3.0), shortArray;
    Array_Create(&shortArray, 4);
    RValue text;
    RValue_SetString(&text, "scr");
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // Several rows fix the order of the checks. With 99 and 98 both unknown, the message names the
    // camera to copy to, so the destination is looked up before the source.
    const std::vector<Case> cases = {
        {"camera_create", {1.0}, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", {0.0, 0.0, 1.0}, "camera_create_view() - must have at least 4 arguments"},
        {"camera_apply", {}, "camera_apply() - wrong number of arguments"},
        {"camera_set_view_target", {id}, "camera_set_view_target() - wrong number of arguments"},
        {"camera_set_view_mat", {id, notArray}, "camera_set_view_mat() - array invalid (has it been created properly?)"},
        {"camera_set_proj_mat", {id, shortArray}, "camera_set_proj_mat() - must be 16 entries in array"},
        {"camera_copy_transforms", {99.0, 98.0}, "camera_copy_transforms() - camera to copy to doesn't exist"},
        {"camera_copy_transforms", {id, 98.0}, "camera_copy_transforms() - camera to copy from doesn't exist"},
        {"camera_copy_transforms", {id, id}, "camera_copy_transforms() - source and destination cameras are the same"},
        {"camera_set_begin_script", {id, text}, "camera_set_begin_script :: invalid script reference"},
    };
    for (const Case& k : cases) {
        const std::string message = ErrorOf([&] { CallBuiltin(k.name, k.args); });
        EXPECT_NE(message.find(k.message), std::string::npos) << k.name << ": " << message;
    }
    // Unknown, negative, huge and freed ids: no error, result -1.
    CallBuiltin("camera_destroy", {other});
    for (double bad : {other, -5.0, 1e9}) {
        // An empty text means the calls raised no error. The getter and the setter run in one
        // block, so an error from either of them would show.
        EXPECT_EQ(ErrorOf([&] {
                      RValue r = CallBuiltin("camera_get_view_x", {bad});
                      EXPECT_EQ(RValue_ToReal(&r), -1.0);
                      CallBuiltin("camera_set_view_pos", {bad, 1.0, 2.0});
                  }),
                  "");
    }
    // The count-free ones read nothing they were not given.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("camera_set_default"); }), "");
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_get_default"))), 0.0);
    // Destroying the active camera leaves none.
    g_CameraManager.SetActiveCamera(int32_t(id));
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_get_active"))), id);
    CallBuiltin("camera_destroy", {id});
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_get_active"))), -1.0);
}

// A view index outside 0 to 7 falls back to view 0 instead of failing. The numbers given are
// rounded before they are stored, which the visibility and port checks pin down.
TEST_F(CameraBuiltins, ViewsReadOutOfRangeIndicesAsViewZeroAndRoundVisibility) {
    // Without a room.
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("view_get_camera", {0.0}))), 0.0);
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("view_get_visible", {0.0}))), -1.0);
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("view_get_surface_id", {0.0}))), -1.0);
    CallBuiltin("view_set_camera", {0.0, 4.0});  // nothing to set

    // A room on the stack is enough here. The global current-room pointer refers to it until the
    // last line of the test, so that reset has to run before the room goes out of scope.
    CRoom room;
    Room_SetCurrent(&room, 0);
    room.views[0]->cameraId = 7;
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("view_get_camera", {8.0}))), 7.0);
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("view_get_camera", {-1.0}))), 7.0);
    struct Case { double value; bool visible; };
    // Halves round to the even neighbour: 0.5 becomes 0 and hides the view, 1.5 becomes 2 and
    // shows it. A plain test for non-zero would show the view at 0.5.
    for (const Case& k : {Case{0.5, false}, Case{0.6, true}, Case{1.5, true}, Case{0.0, false}}) {
        CallBuiltin("view_set_visible", {3.0, k.value});
        EXPECT_EQ(room.views[3]->visible, k.visible) << k.value;
    }
    // Cleared first, so the flag found set afterwards comes from the port change. The width 320.4
    // is stored as 320.
    g_ViewsDirty = false;
    CallBuiltin("view_set_wport", {2.0, 320.4});
    EXPECT_EQ(room.views[2]->portWidth, 320);
    EXPECT_TRUE(g_ViewsDirty);
    EXPECT_EQ(RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("view_get_wport", {2.0}))), 320.0);
    Room_SetCurrent(nullptr, -1);
}

}  // namespace

// ---- Views and transforms ------------------------------------------------------------------------

namespace {

// Unrotated views get a margin of 0.999 on each side: 10 - 0.999 = 9.001 and 10 + 100 + 0.999 =
// 110.999. Rotated views get the bounding box without it.
TEST(ViewTransforms, ClipRectangles) {
    struct Case {
        float x, y, w, h, angle;
        ViewClipRect want;
    };
    // At 90 degrees the 100 x 50 view turns about its centre (50, 25) and the half sizes swap,
    // giving x from 25 to 75 and y from -25 to 75. The square at 45 degrees reaches half its
    // diagonal, 70.7107, from its centre at 50.
    const Case cases[] = {
        {10, 20, 100, 50, 0, {9.001f, 19.001f, 110.999f, 70.999f}},
        {0, 0, 100, 50, 90, {25, -25, 75, 75}},
        {0, 0, 100, 50, 0.0005f, {-0.999f, -0.999f, 100.999f, 50.999f}},  // below the rotation threshold
        {0, 0, 100, 100, 45, {-20.7107f, -20.7107f, 120.7107f, 120.7107f}},
    };
    for (const Case& k : cases) {
        GR_ComputeClipRect(k.x, k.y, k.w, k.h, k.angle);
        EXPECT_NEAR(g_ViewClipRect.left, k.want.left, 1e-3) << k.angle;
        EXPECT_NEAR(g_ViewClipRect.top, k.want.top, 1e-3) << k.angle;
        EXPECT_NEAR(g_ViewClipRect.right, k.want.right, 1e-3) << k.angle;
        EXPECT_NEAR(g_ViewClipRect.bottom, k.want.bottom, 1e-3) << k.angle;
    }
}

TEST(ViewTransforms, SameGameSizeTouchesNeitherViewportNorViewAndSizesAreClamped) {
    int32_t w, h;
    GR_GetGameSize(&w, &h);
    // A view that differs from the one a size change would set up. It survives the next call
    // because the game size given there is the current one.
    GR_SetView(5, 6, 7, 8, 0);
    GR_SetGameSize(w, h);
    EXPECT_EQ(g_ViewRecord.x, 5.0f);
    GR_SetWindowMaxSize(1000, 700);
    // The width is cut from 4000 to 1000 and the height of 300 is below the limit. The viewport
    // and the view record must take the cut width, not the requested one.
    GR_SetGameSize(4000, 300);
    int32_t gw, gh, vx, vy, vw, vh;
    GR_GetGameSize(&gw, &gh);
    EXPECT_EQ(gw, 1000);
    EXPECT_EQ(gh, 300);
    GR_GetViewport(&vx, &vy, &vw, &vh);
    EXPECT_EQ(vw, 1000);
    EXPECT_EQ(g_ViewRecord.width, 1000.0f);
    // Lifts the limit before the saved size is set, since that call would be cut as well.
    GR_SetWindowMaxSize(0, 0);
    GR_SetGameSize(w, h);
}

// Each plane is (a, b, c, d), with points inside giving ax + by + cz + d >= 0. A 200 wide
// projection spans x from -100 to 100, so the left plane is (1, 0, 0, 100) and the right one faces
// the other way. With normals of length 1, d is a distance, which sphere tests depend on.
TEST(ViewTransforms, FrustumPlanesOfAnOrthographicProjection) {
    float m[16];
    Matrix_BuildOrtho(m, 200, 100, 0, 1000);
    float planes[6][4];
    Frustum_FromMatrix(m, planes);
    // Left plane: x >= -100, normalised.
    EXPECT_NEAR(planes[0][0], 1.0f, 1e-5);
    EXPECT_NEAR(planes[0][3], 100.0f, 1e-3);
    EXPECT_NEAR(planes[1][0], -1.0f, 1e-5);
    for (auto& p : planes) EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-5);
}

TEST_F(Cameras, TheSameViewHitsTheCameraCacheAndAFullCacheReplacesTheOldest) {
    // Starts with an empty cache and the miss count at 0, so the counts below are exact totals for
    // this test.
    GR_ViewCameraCacheClear();
    CCamera* c = g_CameraManager.GetCamera(g_DefaultCameraId);
    GR_SetViewCameraDefault(0, 0, 320, 240, 0);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), c);
    for (int frame = 0; frame < 3; ++frame) {
        // Entries are aged by frame, so the counter has to move between calls for one entry to be
        // older than another.
        DebugOverlay_Draw();  // the end-of-frame pass moves the renderer's frame counter
        GR_SetViewCameraDefault(0, 0, 320, 240, 0);
    }
    EXPECT_EQ(GR_ViewCameraCacheMisses(), 1);
    EXPECT_EQ(c->GetViewWidth(), 320.0f);
    // 16 other sizes fill the cache; the first (oldest) set-up is then rebuilt.
    for (int i = 1; i <= 16; ++i) {
        DebugOverlay_Draw();
        // Widths 101 to 116 are 16 new set-ups and 16 misses, 1 + 16 = 17. With the first one that
        // makes 17 for 16 places, so the last of them pushes out 320 x 240.
        GR_SetViewCameraDefault(0, 0, 100.0f + i, 100, 0);
    }
    EXPECT_EQ(GR_ViewCameraCacheMisses(), 17);
    GR_SetViewCameraDefault(0, 0, 116, 100, 0);  // the newest is still there
    EXPECT_EQ(GR_ViewCameraCacheMisses(), 17);
    // Rebuilding 320 x 240 pushes out 101, the oldest one left. This makes 102 the next in line
    // for the part below.
    GR_SetViewCameraDefault(0, 0, 320, 240, 0);
    EXPECT_EQ(GR_ViewCameraCacheMisses(), 18);
    // The clip rectangle matches the restored view as well: 320 plus the 0.999 margin.
    EXPECT_NEAR(g_ViewClipRect.right, 320.999f, 1e-3);
    // A set-up used again in a later frame outlives those last used before it: the next new
    // size replaces the least recently used one (102), and 320 x 240 is still found after it.
    DebugOverlay_Draw();
    GR_SetViewCameraDefault(0, 0, 200, 100, 0);
    EXPECT_EQ(GR_ViewCameraCacheMisses(), 19);
    GR_SetViewCameraDefault(0, 0, 320, 240, 0);
    EXPECT_EQ(GR_ViewCameraCacheMisses(), 19);
    GR_SetViewCameraDefault(0, 0, 102, 100, 0);
    EXPECT_EQ(GR_ViewCameraCacheMisses(), 20);
    // Leaves no set-up built with this fixture's camera behind for later tests.
    GR_ViewCameraCacheClear();
}

// Covers both ways of following, through a camera and through the view's own settings, and the
// port scale that comes from the visible views.
TEST_F(Following, ViewUpdateRunsEachVisibleCameraOnceAndScalesPorts) {
    CRoom* room = g_CurrentRoom;
    room->viewsEnabled = true;
    RoomView& v = *room->views[0];
    v.visible = true;
    v.portX = v.portY = 0;
    v.portWidth = 320;
    v.portHeight = 240;
    CCamera* c = g_CameraManager.CreateCamera();
    c->SetViewWidth(200);
    c->SetViewHeight(100);
    c->m_borderX = 100;
    c->m_borderY = 50;
    c->m_speedX = c->m_speedY = -1;
    c->m_target = 100001;
    v.cameraId = c->GetID();
    hero->x = 500;
    hero->y = 400;
    // The arguments are the size the ports are stretched to: 640 / 320 = 2 and 480 / 240 = 2. The
    // camera follows during the same call and centres on the hero at 500 - 100 = 400.
    GR_UpdateViews(640, 480);
    EXPECT_EQ(c->GetViewX(), 400.0f);
    EXPECT_EQ(g_RunnerState.viewCurrent, 0);
    EXPECT_EQ(g_PortScaleX, 2.0f);
    EXPECT_EQ(g_PortScaleY, 2.0f);
    // An empty port box keeps the scale at 1; so do views disabled.
    v.portWidth = 0;
    GR_UpdateViews(640, 480);
    EXPECT_EQ(g_PortScaleX, 1.0f);
    v.portWidth = 320;
    room->viewsEnabled = false;
    GR_UpdateViews(640, 480);
    EXPECT_EQ(g_PortScaleX, 1.0f);

    // Without cameras the view itself follows.
    World_GameFlags().newFormat = false;
    room->viewsEnabled = true;
    v.follow = 100001;
    v.viewWidth = 200;
    v.viewHeight = 100;
    v.borderX = 100;
    v.borderY = 50;
    v.speedX = 30;
    v.speedY = -1;
    v.viewX = v.viewY = 0;
    GR_UpdateViews(640, 480);
    EXPECT_EQ(v.viewX, 30.0f);
    EXPECT_EQ(v.viewY, 350.0f);
    // Switched back on because the teardown ends the room, which has cameras, under this flag.
    World_GameFlags().newFormat = true;
}

}  // namespace

// ---- Pixels --------------------------------------------------------------------------------------

namespace {

// A camera over 320 x 180 room units on a 640 x 360 target doubles everything: a 32 x 32 quad at
// room (0, 0) covers columns and rows 0..63, top-left origin.
TEST_F(CameraBuiltins, ACameraViewScalesRoomUnitsOntoTheTarget) {
    // The last argument, 0, keeps a driver already set in the environment. It has to be set before
    // the window opens, as SDL reads it when video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    // Machines without a suitable OpenGL context skip the test instead of failing it.
    if (!window.Open(&error, 640, 360)) GTEST_SKIP() << "no OpenGL 3.3 core context: " << error;
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    // Blending is off, so the quad's white replaces the black background and the pixel test
    // depends on position alone.
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
    ASSERT_TRUE(Start_Frame());
    Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
    const double id = RValue_ToReal(&static_cast<const RValue&>(CallBuiltin("camera_create_view", {0.0, 0.0, 320.0, 180.0})));
    CallBuiltin("camera_apply", {id});
    // The corners go round the quad from the top left: (0, 0), (32, 0), (32, 32), (0, 32). Another
    // order would draw crossed triangles and leave part of the square dark.
    const float corners[8] = {0, 0, 32, 0, 32, 32, 0, 32};
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    GR_Texture_EmitQuad(nullptr, corners, 0, 0, 1, 1, white);
    ASSERT_TRUE(End_Frame(true, 1, 0));
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> bytes = window.Device()->ReadBackBuffer(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 360);
    // Looks at the first byte of the four that make up a pixel; with white on black any colour
    // channel tells the two apart.
    auto lit = [&](int32_t x, int32_t y) { return bytes[(static_cast<size_t>(y) * w + x) * 4] > 128; };
    // Checks the top edge, the left edge and the diagonal. 63 is the last covered pixel and 64 the
    // first outside, since 32 units times 2 is 64; an offset of one pixel either way fails.
    for (int32_t p : {0, 31, 63}) {
        EXPECT_TRUE(lit(p, 0)) << p;
        EXPECT_TRUE(lit(0, p)) << p;
        EXPECT_TRUE(lit(p, p)) << p;
    }
    EXPECT_FALSE(lit(64, 10));
    EXPECT_FALSE(lit(10, 64));
    EXPECT_FALSE(lit(639, 359));
    EXPECT_NEAR(g_CurrentViewArea.width, 320.0f, 1e-2);
    EXPECT_NEAR(g_CurrentViewArea.height, 180.0f, 1e-2);
    EXPECT_NEAR(g_CurrentViewArea.angle, 0.0f, 1e-2);
    window.Close();
    // Resets the global display state after the window closes, so later tests don't start from
    // values that belong to it.
    g_DisplayState = DisplayState();
}

}  // namespace

namespace {

// The surface is drawn 1120 - 160 = 960 wide and 720 high, so both scales are 1.5. Offsets count
// from the window's centre: 160 - 640 = -480 and 0 - 360 = -360.
TEST(ViewTransforms, GuiTransformOfALetterboxedApplicationSurface) {
    const float rect[4] = {160, 0, 1120, 720};  // 640 x 480 kept in aspect on 1280 x 720
    const GUITransform t = GR_BuildGUIMatrices(GUISettings{}, 640, 480, rect, 1280, 720);
    EXPECT_FLOAT_EQ(t.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(t.scaleY, 1.5f);
    EXPECT_FLOAT_EQ(t.offsetX, -480.0f);
    EXPECT_FLOAT_EQ(t.offsetY, -360.0f);
    GR_SetGUIView(t, 1280, 720);
    // The clip rectangle covers the whole window in GUI units, bars included, and is rounded
    // outwards: -160 / 1.5 = -106.67 becomes -107 and 1120 / 1.5 = 746.67 becomes 747.
    EXPECT_EQ(g_ViewClipRect.left, -107.0f);
    EXPECT_EQ(g_ViewClipRect.top, 0.0f);
    EXPECT_EQ(g_ViewClipRect.right, 747.0f);
    EXPECT_EQ(g_ViewClipRect.bottom, 480.0f);
    // The inverse takes the window's centre-origin coordinates back to GUI units.
    float product[16];
    Matrix_Multiply(product, t.view, t.inverse);
    EXPECT_NEAR(product[0], 1.0f, 1e-6);
    EXPECT_NEAR(product[5], 1.0f, 1e-6);
    // A zero GUI size keeps the scale at 1.
    GUISettings zero;
    // With a size of 0 there is nothing to divide the drawn width by, so both scales fall back to
    // 1 instead of infinity.
    zero.width = zero.height = 0.0f;
    const GUITransform z = GR_BuildGUIMatrices(zero, 640, 480, rect, 1280, 720);
    EXPECT_EQ(z.scaleX, 1.0f);
    EXPECT_EQ(z.scaleY, 1.0f);
}

}  // namespace
