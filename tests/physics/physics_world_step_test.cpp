// A room's physics world stepped by the game's own step: a box comes to rest across the joint of
// a two-edge chain, so that one contact record holds two manifolds, and bodies whose bindings go
// in the middle of a step.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/game_step.h"
#include "physics/physics_world.h"
#include "runtime/compiled.h"
#include "runtime/method.h"
#include "runtime/zsc.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/object_lists.h"
#include "world/step.h"

namespace {
std::function<void(CInstance*)> g_onCollision;
}  // namespace

ZSC_EVENT(phw_box, Collision, 0) {
    if (g_onCollision) g_onCollision(static_cast<CInstance*>(self_ptr));
}

namespace {

const char* const kCode[] = {"zsc_Object_phw_box_Collision_0"};

// Frees a binding from inside the kit's step, as an instance that loses its body there would,
// then records the contact as the world does.
struct FreeWhileStepping : b2ContactListener {
    CPhysicsWorld* world = nullptr;
    CInstance* victim = nullptr;
    bool wasLocked = false;
    void BeginContact(b2Contact* contact) override { world->BeginContact(contact); }
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override {
        if (victim && victim->physics) {
            wasLocked = world->kit()->IsLocked();
            PhysicsObject_Free(victim->physics);
        }
        world->PostSolve(contact, impulse);
    }
};

class PhysicsWorldStep : public ::testing::Test {
protected:
    void SetUp() override {
        savedCompiled = g_CompiledCodeMode;
        g_CompiledCodeMode = true;
        Physics_InstallHooks();
        floorObject = Object_Add();
        boxObject = Object_Add();
        Object_AddEvent(Object_Find(boxObject), EVENT_COLLISION, floorObject, new CCode(0));
        CreateObjectLists();
        live.room->speed = 60;
        floor = live.room->CreateInstance(0, 0, floorObject);
    }
    void TearDown() override {
        g_onCollision = nullptr;
        Physics_InstallAssertHandler(false);
        Physics_FreeRoomWorld(live.room);
        Instance_PhysicsHooks() = InstancePhysicsHooks{};
        g_CompiledCodeMode = savedCompiled;
    }
    // A world at 0.1 m a pixel under gravity 10, the floor a chain of two edges meeting at x 100
    // on y 200 (pixels), and a 16 x 16 box at (100, 190) that falls onto the joint.
    CInstance* Scene() {
        world = Physics_CreateWorld(live.room, 0.1f, 60);
        world->SetGravity(0, 10);
        CPhysicsFixture* chain = PhysicsFixture_Create();
        chain->SetChainShape(false);
        for (float x : {0.0f, 10.0f, 20.0f}) chain->AddPoint(x, 20.0f);
        chain->filter.group = 1;
        EXPECT_EQ(world->BindFixture(chain, floor, 0, 0, false), 0);
        CInstance* box = live.room->CreateInstance(100, 190, boxObject);
        CPhysicsFixture* square = PhysicsFixture_Create();
        square->SetBoxShape(0.8f, 0.8f);
        square->density = 1;
        square->filter.group = 1;
        EXPECT_EQ(world->BindFixture(square, box, 0, 0, false), 0);
        PhysicsFixture_Delete(chain->id);
        PhysicsFixture_Delete(square->id);
        return box;
    }
    // Bodies that still carry the instance.
    int32_t BodiesOf(const CInstance* instance) {
        int32_t n = 0;
        for (b2Body* b = world->kit()->GetBodyList(); b; b = b->GetNext())
            n += b->GetUserData().pointer == reinterpret_cast<uintptr_t>(instance);
        return n;
    }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
    bool savedCompiled = true;
    int32_t floorObject = 0;
    int32_t boxObject = 0;
    CInstance* floor = nullptr;
    CPhysicsWorld* world = nullptr;
};

// Inside the collision event every contact point of the record is on the floor under the box:
// the points of the second manifold are read within that manifold, not at their overall index.
TEST_F(PhysicsWorldStep, EveryContactPointOfEveryManifoldIsWhereTheBoxTouches) {
    CInstance* box = Scene();
    struct Point {
        int32_t count;
        bool found;
        float x, y;
    };
    std::vector<Point> seen;
    g_onCollision = [&](CInstance* self) {
        const int32_t count = world->CollisionPointCount(self);
        for (int32_t i = 0; i < count; ++i) {
            Point p{count, false, 0, 0};
            p.found = world->ContactPoint(self, i, false, &p.x, &p.y);
            seen.push_back(p);
        }
    };
    for (int32_t step = 0; step < 30; ++step) DoAStep();
    ASSERT_TRUE(box->physics);
    bool bothManifolds = false, left = false, right = false;
    for (const Point& p : seen) {
        EXPECT_TRUE(p.found);
        EXPECT_NEAR(p.y, 200.0f, 0.5f);
        EXPECT_GE(p.x, 91.5f);
        EXPECT_LE(p.x, 108.5f);
        if (p.count != 4) continue;
        bothManifolds = true;
        left = left || p.x < 99.0f;
        right = right || p.x > 101.0f;
    }
    // Two edges under the box, two points against each.
    EXPECT_TRUE(bothManifolds);
    EXPECT_TRUE(left && right);
}

// A body whose binding goes during a step is out of the world once the step is over, and the
// other bodies stay: whether the instance is destroyed in its collision event, or its binding is
// freed while the kit steps (the kit cannot destroy a body then; the world does it after).
TEST_F(PhysicsWorldStep, ABodyWhoseBindingGoesDuringAStepIsGoneAfterIt) {
    const struct {
        const char* name;
        bool whileStepping;
        bool debugMode;
        const char* error;
    } cases[] = {{"destroyed in its collision event", false, false, ""},
                 {"freed while the kit steps", true, false, ""},
                 {"freed while the kit steps, in debug mode", true, true, "IsLocked() == false "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* box = Scene();
        const int32_t boxId = box->id;
        Physics_InstallAssertHandler(c.debugMode);
        FreeWhileStepping spy;
        spy.world = world;
        bool collided = false;
        g_onCollision = [&](CInstance* self) {
            collided = true;
            if (!c.whileStepping) Instance_Destroy(self, self, -1, true, false);
        };
        if (c.whileStepping) {
            spy.victim = box;
            world->kit()->SetContactListener(&spy);
        }
        ASSERT_EQ(world->kit()->GetBodyCount(), 2);
        std::string error;
        for (int32_t step = 0; step < 30 && world->kit()->GetBodyCount() == 2 && error.empty(); ++step)
            error = testsupport::ErrorOf([] { DoAStep(); });
        world->kit()->SetContactListener(world);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(spy.wasLocked, c.whileStepping);
        EXPECT_EQ(collided, !c.whileStepping);
        EXPECT_EQ(world->kit()->GetBodyCount(), 1);
        EXPECT_EQ(BodiesOf(floor), 1);
        EXPECT_EQ(world->bindings().size(), 1u);
        if (c.whileStepping) {
            EXPECT_EQ(box->physics, nullptr);
            Instance_Destroy(box, box, -1, false, true);
            live.room->RemoveDeadInstances(false);
        }
        EXPECT_EQ(CInstance_FindById(boxId), nullptr);
        Physics_FreeRoomWorld(live.room);
        for (CInstance* i = live.room->active.Head(); i; i = i->roomNext)
            if (i != floor) Instance_Destroy(i, i, -1, false, true);
        live.room->RemoveDeadInstances(false);
    }
}

}  // namespace
