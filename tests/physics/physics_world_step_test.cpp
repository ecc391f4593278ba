// A room's physics world stepped by the game's own step: a box comes to rest across the joint of
// a two-edge chain, so that one contact record holds two manifolds, and bodies whose bindings go
// in the middle of a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "host/game_step.h"
#include "physics/physics_world.h"
#include "runtime/compiled.h"
#include "runtime/method.h"
#include "runtime/zsc.h"
#include "runtime/console.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/object_lists.h"
#include "world/step.h"

namespace {
std::function<void(CInstance*)> g_onCollision;       // the box's collision event with the floor
std::function<void(CInstance*)> g_onFloorCollision;  // the floor's with the box
}  // namespace

ZSC_EVENT(phw_box, Collision, 0) {
    if (g_onCollision) g_onCollision(static_cast<CInstance*>(self_ptr));
}
ZSC_EVENT(phw_floor, Collision, 1) {
    if (g_onFloorCollision) g_onFloorCollision(static_cast<CInstance*>(self_ptr));
}

namespace {

const char* const kCode[] = {"zsc_Object_phw_box_Collision_0", "zsc_Object_phw_floor_Collision_1"};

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
        Object_AddEvent(Object_Find(floorObject), EVENT_COLLISION, boxObject, new CCode(1));
        // Physics objects: their collision events give their bodies collision categories.
        Object_Find(floorObject)->usesPhysics = Object_Find(boxObject)->usesPhysics = true;
        CreateObjectLists();
        live.room->speed = 60;
        floor = live.room->CreateInstance(0, 0, floorObject);
    }
    void TearDown() override {
        g_onCollision = g_onFloorCollision = nullptr;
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
    // Without gravity: a static floor whose top is y 200 (pixels) and boxes of 16 x 16 resting on
    // it, their skins touching, that never sleep (a sleeping body reports no contacts).
    void RestingScene(const std::vector<float>& boxesAt, std::vector<CInstance*>* boxes, int32_t updateSpeed = 60) {
        world = Physics_CreateWorld(live.room, 0.1f, updateSpeed);
        world->SetGravity(0, 0);
        CPhysicsFixture* slab = PhysicsFixture_Create();
        slab->SetBoxShape(30.0f, 1.0f);
        EXPECT_EQ(world->BindFixture(slab, floor, 0, 0, false), 0);
        floor->physics->body->SetTransform({30.0f, 21.0f}, 0);
        CPhysicsFixture* square = PhysicsFixture_Create();
        square->SetBoxShape(0.8f, 0.8f);
        square->density = 1;
        for (float x : boxesAt) {
            // 0.015 m between the shapes: within their skins (0.01 each), and no deeper than the
            // kit's slop, so that nothing pushes them apart.
            CInstance* box = live.room->CreateInstance(x, 191.85f, boxObject);
            EXPECT_EQ(world->BindFixture(square, box, 0, 0, false), 0);
            box->physics->body->SetSleepingAllowed(false);
            boxes->push_back(box);
        }
        PhysicsFixture_Delete(slab->id);
        PhysicsFixture_Delete(square->id);
    }
    // Collision events of the boxes in `updates` updates of the world.
    int32_t EventsIn(int32_t updates) {
        int32_t events = 0;
        g_onCollision = [&](CInstance*) { ++events; };
        for (int32_t k = 0; k < updates; ++k) world->Update(60, false, live.room);
        g_onCollision = nullptr;
        return events;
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

// Records the pairs in the order the kit reports them, then records the contact as the world
// does.
struct OrderSpy : b2ContactListener {
    CPhysicsWorld* world = nullptr;
    std::vector<std::pair<uintptr_t, uintptr_t>> pairs;  // first report of each pair: instances of A, B
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override {
        const std::pair<uintptr_t, uintptr_t> p{contact->GetFixtureA()->GetBody()->GetUserData().pointer,
                                                contact->GetFixtureB()->GetBody()->GetUserData().pointer};
        if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
        world->PostSolve(contact, impulse);
    }
};

// Three boxes resting on the floor, one kit step an update: the records are handled last made
// first, each with fixture A's instance's event before fixture B's; inside each, the contact reads
// its two points where the box's bottom corners meet the floor top (pixels), the normal from A to
// B for both points, and nothing past the second point.
TEST_F(PhysicsWorldStep, RecordsAreHandledLastMadeFirstAndReadTheirOwnContact) {
    std::vector<CInstance*> boxes;
    RestingScene({100.0f, 300.0f, 500.0f}, &boxes);
    OrderSpy spy;
    spy.world = world;
    world->kit()->SetContactListener(&spy);
    struct Seen {
        uintptr_t self;
        int32_t count;
        bool found[3];
        float px[2], py[2], nx[2], ny[2];
    };
    std::vector<Seen> seen;
    auto event = [&](CInstance* self) {
        Seen e{reinterpret_cast<uintptr_t>(self), world->CollisionPointCount(self), {}, {}, {}, {}, {}};
        for (int32_t i = 0; i < 2; ++i) {
            e.found[i] = world->ContactPoint(self, i, false, &e.px[i], &e.py[i]);
            float nx = 0, ny = 0;
            EXPECT_TRUE(world->ContactPoint(self, i, true, &nx, &ny));
            e.nx[i] = nx, e.ny[i] = ny;
        }
        float x = 0, y = 0;
        e.found[2] = world->ContactPoint(self, 2, false, &x, &y) || world->ContactPoint(self, 2, true, &x, &y) ||
                     world->ContactPoint(self, -1, false, &x, &y);
        seen.push_back(e);
    };
    g_onCollision = g_onFloorCollision = event;
    world->Update(60, false, live.room);
    world->kit()->SetContactListener(world);
    ASSERT_EQ(spy.pairs.size(), 3u);
    ASSERT_EQ(seen.size(), 6u);
    const uintptr_t floorId = reinterpret_cast<uintptr_t>(floor);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const auto& [a, b] = spy.pairs[2 - k];
        EXPECT_EQ(seen[2 * k].self, a);
        EXPECT_EQ(seen[2 * k + 1].self, b);
        const uintptr_t box = a == floorId ? b : a;
        const float boxX = reinterpret_cast<const CInstance*>(box)->x;
        const float sign = a == floorId ? -1.0f : 1.0f;  // from the floor up, or from the box down
        for (size_t half = 0; half < 2; ++half) {
            const Seen& e = seen[2 * k + half];
            EXPECT_EQ(e.count, 2);
            EXPECT_TRUE(e.found[0] && e.found[1]);
            EXPECT_FALSE(e.found[2]);
            EXPECT_NEAR(std::min(e.px[0], e.px[1]), boxX - 8, 0.01f);
            EXPECT_NEAR(std::max(e.px[0], e.px[1]), boxX + 8, 0.01f);
            for (int i = 0; i < 2; ++i) {
                EXPECT_NEAR(e.py[i], 199.925f, 0.01f);
                EXPECT_NEAR(e.nx[i], 0, 1e-6f);
                EXPECT_NEAR(e.ny[i], sign, 1e-6f);
            }
        }
    }
    // Outside the events nothing is current.
    float x = 0, y = 0;
    EXPECT_EQ(world->CollisionPointCount(boxes[0]), 0);
    EXPECT_FALSE(world->ContactPoint(boxes[0], 0, false, &x, &y));
}

// A box resting on the floor for one update of 8 or 9 kit steps: its one record holds a manifold
// of two points from each step, 8 at most; the ninth is dropped with a warning on the debug
// console, and the pair still has its events once.
TEST_F(PhysicsWorldStep, ARecordHoldsEightManifoldsAtMost) {
    for (int32_t steps : {8, 9}) {
        SCOPED_TRACE(steps);
        std::vector<CInstance*> boxes;
        RestingScene({100.0f}, &boxes, 60 * steps);
        testsupport::CaptureConsole console;
        tagIConsole* previous = g_DebugConsole;
        g_DebugConsole = &console;
        std::vector<int32_t> points;
        float x = 0, y = 0;
        bool last = false, past = true;
        g_onCollision = [&](CInstance* self) {
            points.push_back(world->CollisionPointCount(self));
            last = world->ContactPoint(self, 15, false, &x, &y);
            past = world->ContactPoint(self, 16, false, &x, &y);
        };
        world->Update(60, false, live.room);
        g_DebugConsole = previous;
        g_onCollision = nullptr;
        EXPECT_EQ(points, std::vector<int32_t>{16});
        EXPECT_TRUE(last);
        EXPECT_NEAR(y, 199.925f, 0.01f);
        EXPECT_FALSE(past);
        EXPECT_EQ(console.Take(), steps == 9 ? "WARNING: Too many manifolds in collision\n" : "");
        Physics_FreeRoomWorld(live.room);
        for (CInstance* i : boxes) Instance_Destroy(i, i, -1, false, true);
        live.room->RemoveDeadInstances(false);
    }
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

// Two kit steps an update, a 12 x 12 checkerboard of static and dynamic boxes, each touching
// its neighbours within their skins: the pair table grows several times in the first step and
// every pair is found again in the second, so that each touching pair still has one record (one
// collision event an update) holding both steps' manifolds.
TEST_F(PhysicsWorldStep, PairsEnteredBeforeTheTableGrowsAreFoundAfterIt) {
    world = Physics_CreateWorld(live.room, 0.1f, 120);
    world->SetGravity(0, 0);
    CPhysicsFixture* wall = PhysicsFixture_Create();
    wall->SetBoxShape(0.8f, 0.8f);
    CPhysicsFixture* square = PhysicsFixture_Create();
    square->SetBoxShape(0.8f, 0.8f);
    square->density = 1;
    for (int32_t row = 0; row < 12; ++row)
        for (int32_t column = 0; column < 12; ++column) {
            // 16.15 pixels apart: 0.015 m between the shapes, as in the resting scene.
            const bool dynamic = (row + column) % 2 == 1;
            CInstance* i = row == 0 && column == 0 ? floor
                                                   : live.room->CreateInstance(0, 0, dynamic ? boxObject : floorObject);
            i->x = 100 + 16.15f * static_cast<float>(column);
            i->y = 100 + 16.15f * static_cast<float>(row);
            EXPECT_EQ(world->BindFixture(dynamic ? square : wall, i, 0, 0, false), 0);
            if (dynamic) i->physics->body->SetSleepingAllowed(false);
        }
    PhysicsFixture_Delete(wall->id);
    PhysicsFixture_Delete(square->id);
    std::vector<int32_t> points;
    g_onFloorCollision = [&](CInstance* self) { points.push_back(world->CollisionPointCount(self)); };
    EXPECT_EQ(EventsIn(1), 2 * 12 * 11);
    g_onFloorCollision = nullptr;
    EXPECT_EQ(points, std::vector<int32_t>(2 * 12 * 11, 4));
}

// A pair that the kit stops looking at (a joint kept the two apart, and they have not moved since
// it went) is looked at again once a body is bound: every binding refilters the world's bodies,
// however many bindings came before it since the last update.
TEST_F(PhysicsWorldStep, ABindingRefiltersTheBodiesBoundBeforeIt) {
    std::vector<CInstance*> boxes;
    RestingScene({100.0f}, &boxes);
    EXPECT_EQ(EventsIn(3), 3);
    b2WeldJointDef weld;
    weld.Initialize(floor->physics->body, boxes[0]->physics->body, {10.0f, 20.0f});
    weld.collideConnected = false;
    b2Joint* joint = world->kit()->CreateJoint(&weld);
    EXPECT_EQ(EventsIn(3), 0);
    world->kit()->DestroyJoint(joint);
    EXPECT_EQ(EventsIn(3), 0);
    // Two bindings far away, the second after the first with no update between them.
    CPhysicsFixture* pebble = PhysicsFixture_Create();
    pebble->SetCircleShape(0.5f);
    for (float x : {500.0f, 540.0f}) world->BindFixture(pebble, live.room->CreateInstance(x, 20, floorObject), 0, 0, false);
    PhysicsFixture_Delete(pebble->id);
    EXPECT_EQ(EventsIn(3), 3);
}

// An exception that ends the collision events of an update: the records not yet handled stay on
// the stack and are handled in the next update with its own, and until then the record whose
// event ended is the one that the contact queries read.
TEST_F(PhysicsWorldStep, AnExceptionOutOfTheEventsKeepsTheRecordsLeft) {
    std::vector<CInstance*> boxes;
    RestingScene({100.0f, 300.0f}, &boxes);
    EXPECT_EQ(EventsIn(1), 2);
    CInstance* failed = nullptr;
    int32_t pointsInside = 0;
    g_onCollision = [&](CInstance* self) {
        failed = self;
        pointsInside = world->CollisionPointCount(self);
        throw std::runtime_error("out of the event");
    };
    EXPECT_THROW(world->Update(60, false, live.room), std::runtime_error);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(pointsInside, 2);
    EXPECT_EQ(world->CollisionPointCount(failed), 2);
    EXPECT_EQ(world->CollisionPointCount(failed == boxes[0] ? boxes[1] : boxes[0]), 0);
    std::vector<CInstance*> seen;
    g_onCollision = [&](CInstance* self) { seen.push_back(self); };
    world->Update(60, false, live.room);
    // This update's two records, then the one left from the update before.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[2], failed == boxes[0] ? boxes[1] : boxes[0]);
    EXPECT_EQ(world->CollisionPointCount(failed), 0);
}

// The first event of a record frees the binding of its own instance: the second event's contact
// queries still find the record by the other instance, and never reach the freed fixture or body.
TEST_F(PhysicsWorldStep, TheSecondEventOfARecordOutlivesABindingFreedByTheFirst) {
    std::vector<CInstance*> boxes;
    RestingScene({100.0f}, &boxes);
    std::vector<CInstance*> order;
    int32_t pointsSecond = -1, pointsFreed = -1;
    auto event = [&](CInstance* self) {
        order.push_back(self);
        if (order.size() == 1) {
            PhysicsObject_Free(self->physics);
        } else {
            pointsSecond = world->CollisionPointCount(self);
            pointsFreed = world->CollisionPointCount(order[0]);
        }
    };
    g_onCollision = g_onFloorCollision = event;
    world->Update(60, false, live.room);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_NE(order[0], order[1]);
    EXPECT_EQ(order[0]->physics, nullptr);
    EXPECT_EQ(pointsSecond, 2);
    EXPECT_EQ(pointsFreed, 0);  // its fixture is out of the record
    EXPECT_EQ(world->CollisionPointCount(order[0]), 0);
}

}  // namespace
