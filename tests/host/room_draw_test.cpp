// The Draw events of a frame: the passes in their order, deepest instances first (list order
// among equals), hidden, deactivated and destroyed instances skipped, and an instance destroyed
// by an earlier event of the same pass not drawn.
#include "host/room_draw.h"
#include "world/layer_draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"

namespace {

std::vector<std::string> g_drawn;
std::function<void(CInstance*)> g_onDraw;

void Log(const char* pass, VXObjectBase* self) {
    g_drawn.push_back(std::string(pass) + ":" + std::to_string(static_cast<CInstance*>(self)->id));
}

}  // namespace

ZSC_EVENT(de_obj, Draw, 72) { Log("Begin", self_ptr); }
ZSC_EVENT(de_obj, Draw, 0) {
    Log("Draw", self_ptr);
    if (g_onDraw) g_onDraw(static_cast<CInstance*>(self_ptr));
}
ZSC_EVENT(de_obj, Draw, 64) { Log("GUI", self_ptr); }

namespace {

const char* const kCodeNames[] = {"zsc_Object_de_obj_Draw_72", "zsc_Object_de_obj_Draw_0", "zsc_Object_de_obj_Draw_64"};

class DrawEvents : public ::testing::Test {
protected:
    void SetUp() override {
        room = live.room;
        g_drawn.clear();
        g_onDraw = nullptr;

        const int32_t index = Object_Add();
        CObject* object = Object_Find(index);
        Object_AddEvent(object, EVENT_DRAW, DRAW_BEGIN, new CCode(0));
        Object_AddEvent(object, EVENT_DRAW, DRAW_NORMAL, new CCode(1));
        Object_AddEvent(object, EVENT_DRAW, DRAW_GUI, new CCode(2));
        CreateObjectLists();
        objectIndex = index;
    }
    void TearDown() override { g_onDraw = nullptr; }
    CInstance* Place(float depth) {
        CInstance* instance = room->CreateInstance(0, 0, objectIndex);
        instance->depth = depth;
        return instance;
    }
    static std::string Id(const char* pass, const CInstance* instance) {
        return std::string(pass) + ":" + std::to_string(instance->id);
    }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCodeNames};
    CRoom* room = nullptr;
    int32_t objectIndex = -1;
};

TEST_F(DrawEvents, PassesInOrderDeepestFirstSkippingHiddenAndInactive) {
    CInstance* front = Place(-5);
    CInstance* backFirst = Place(10);
    CInstance* hidden = Place(50);
    CInstance* backSecond = Place(10);
    CInstance* inactive = Place(20);
    hidden->instanceFlags &= ~IFLAG_VISIBLE;
    inactive->instanceFlags |= IFLAG_DEACTIVATED;

    for (int32_t subtype : {DRAW_BEGIN, DRAW_NORMAL, DRAW_GUI}) {
        DrawEventPass(g_ViewClipRect, EVENT_DRAW, subtype);
        UpdateActiveLists();
    }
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
    g_onDraw = [front](CInstance* self) {
        if (self != front) Command_InstanceDestroy(front);
    };
    DrawEventPass(g_ViewClipRect, EVENT_DRAW, DRAW_NORMAL);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{Id("Draw", back)}));
    g_drawn.clear();
    DrawEventPass(g_ViewClipRect, EVENT_DRAW, DRAW_NORMAL);  // and not in later passes either
    EXPECT_EQ(g_drawn, (std::vector<std::string>{Id("Draw", back)}));
}

}  // namespace
