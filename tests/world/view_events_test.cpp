// The view events of the Other group over a live room: Outside View (40 + view) fires for an
// instance whose mask box lies wholly outside the view, Intersect View Boundary (50 + view) for
// one whose box crosses its edge, for an upright view and for a turned one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/compiled.h"
#include "runtime/zsc.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/square_sprite.h"
#include "world/camera.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/step_handlers.h"

namespace {
std::vector<std::string> g_fired;
void Fired(const char* what, VXObjectBase* self) {
    g_fired.push_back(std::string(what) + " " + std::to_string(static_cast<CInstance*>(self)->id));
}
}  // namespace

ZSC_EVENT(ve_obj, Other, 40) { Fired("outside", self_ptr); }
ZSC_EVENT(ve_obj, Other, 50) { Fired("boundary", self_ptr); }

namespace {

const char* const kCodeNames[] = {"zsc_Object_ve_obj_Other_40", "zsc_Object_ve_obj_Other_50"};

class ViewEvents : public ::testing::Test {
protected:
    void SetUp() override {
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        g_fired.clear();
        Sprite_Init();
        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        object->spriteIndex = testsupport::AddSquareSprite(16, false);
        Object_AddEvent(object, EVENT_OTHER, OTHER_OUTSIDE_VIEW_BASE, new CCode(0));
        Object_AddEvent(object, EVENT_OTHER, OTHER_VIEW_BOUNDARY_BASE, new CCode(1));
        CreateObjectLists();
        this->object = index;
        CRoom* room = live.room;
        room->width = room->height = 1000;
        room->viewsEnabled = true;
        RoomView* view = room->views[0];
        view->visible = true;
        view->viewX = 100;
        view->viewY = 100;
        view->viewWidth = 200;
        view->viewHeight = 200;
    }
    void TearDown() override {
        Sprite_Free();
        g_CompiledCodeMode = savedCompiled;
    }
    // Moves the instance to (x, y) and runs the view events: `fired` ("", "outside" or
    // "boundary") is the one event it gets.
    void ExpectFiredAt(CInstance* i, float x, float y, const char* fired) {
        i->SetPosition(x, y);
        Compute_BoundingBox(i, false);
        g_fired.clear();
        HandleOther();
        std::vector<std::string> want;
        if (*fired) want.push_back(std::string(fired) + " " + std::to_string(i->id));
        EXPECT_EQ(g_fired, want);
    }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCodeNames};
    bool savedCompiled = true;
    int32_t object = -1;
};

TEST_F(ViewEvents, OutsideAndBoundaryFollowTheViewsEdges) {
    struct Case {
        float angle;
        float x, y;
        const char* fired;  // "", "outside" or "boundary"
    };
    // The upright view covers (100, 100) to (300, 300). Turned by 45 degrees about its centre
    // (200, 200) it is a diamond whose corners lie 141 pixels from the centre along the axes.
    const Case cases[] = {
        {0, 150, 150, ""},
        {0, 292, 150, "boundary"},   // across the right edge
        {0, 150, 92, "boundary"},    // across the top edge
        {0, 320, 150, "outside"},
        {0, 150, 400, "outside"},
        {45, 192, 192, ""},          // at the centre
        {45, 110, 110, "outside"},   // the upright view's corner: beyond the diamond's edge
        {45, 120, 120, "boundary"},  // across the diamond's upper left edge
        {45, 330, 192, "boundary"},  // across its right corner
        {45, 350, 192, "outside"},   // past the right corner, outside the box around the diamond
    };
    // A 16-pixel box with its top left corner at the instance's position.
    CInstance* i = live.room->CreateInstance(0, 0, object);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.angle << " at " << k.x << ", " << k.y);
        live.room->views[0]->angle = k.angle;
        ExpectFiredAt(i, k.x, k.y, k.fired);
    }
}

// With cameras, a view covers its camera's rectangle turned by the camera's angle: the 45-degree
// diamond of the same view, its four corners (top (200, 59), right (341, 200), bottom (200, 341),
// left (59, 200)) from the camera's matrices, each edge and each corner region tried.
TEST_F(ViewEvents, ACameraViewIsItsCamerasTurnedRectangle) {
    World_GameFlags().newFormat = true;
    g_CameraManager.ClearAll();
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewX(100);
    camera->SetViewY(100);
    camera->SetViewWidth(200);
    camera->SetViewHeight(200);
    camera->SetViewAngle(45);
    camera->BuildOrthoMatrices(200, 200);
    live.room->views[0]->cameraId = camera->GetID();
    struct Case {
        float x, y;
        const char* fired;  // "", "outside" or "boundary"
    };
    const Case cases[] = {
        {192, 192, ""},          {110, 110, "outside"},   {120, 120, "boundary"}, {240, 110, "boundary"},
        {260, 260, "boundary"},  {110, 240, "boundary"},  {330, 192, "boundary"}, {350, 192, "outside"},
        {192, 300, ""},          {192, 84, ""},           {84, 192, ""},          {300, 192, ""},
        {192, 330, "boundary"},  {192, 350, "outside"},   {50, 192, "boundary"},  {30, 192, "outside"},
    };
    CInstance* i = live.room->CreateInstance(0, 0, object);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "at " << k.x << ", " << k.y);
        ExpectFiredAt(i, k.x, k.y, k.fired);
    }
    g_CameraManager.ClearAll();
    World_GameFlags().newFormat = false;
}

}  // namespace
