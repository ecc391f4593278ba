// Physics worlds of rooms over Box2D: unit conversion, collision categories from the objects'
// collision events, the contact stack turned into collision events, fixture definitions kept by
// id, and the bindings (CPhysicsObject) that tie an instance to its body.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/object.h"

struct CInstance;
struct CRoom;
class CPhysicsWorld;

constexpr float kPhysicsPi = 3.1415927f;

// Shape kinds follow Box2D's shape types.
enum PhysicsShapeKind : int32_t { SHAPE_NONE = -1, SHAPE_CIRCLE = 0, SHAPE_EDGE = 1, SHAPE_POLYGON = 2, SHAPE_CHAIN = 3 };

// The 32-bit filter of a kit fixture (b2Filter has only 16 bits), kept in the fixture's user data.
struct PhysicsFilter {
    uint32_t category = 1;
    uint32_t mask = 0xFFFF;
    int16_t group = 0;
    // The kit fixture that contact records name: a chain is several kit fixtures (one two-sided
    // edge each) under one fixture id, all naming the first; null names the fixture itself.
    b2Fixture* owner = nullptr;
    // The world's kit step count when the kit fixture was made or last refiltered: until the next
    // step its proxies wait in the broad phase's move list and its contacts are flagged, so that
    // refiltering it again then changes nothing.
    uint64_t queuedAt = UINT64_MAX;
};

// A fixture definition made by script (or from object data), bound later to instances.
struct CPhysicsFixture {
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    bool kinematic = false;
    bool chainClosed = false;
    bool hasPoints = false;        // polygon, chain and edge shapes keep their points
    int32_t pointCapacity = 0;
    std::vector<b2Vec2> points;    // metres
    int32_t id = 0;
    PhysicsShapeKind kind = SHAPE_NONE;
    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    std::vector<b2EdgeShape> chainEdges;  // a chain as two-sided edges, one kit fixture each
    bool chainBuilt = false;
    bool polygonValid = false;  // a box, or a point list with area
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    PhysicsFilter filter;

    void ClearShape();
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool closed);
    bool AddPoint(float x, float y);
    void Finalise(const CInstance* instance);
    b2Shape* Shape();                    // null without a shape (a chain's first edge)
    int32_t ShapeCount();                // kit fixtures a binding makes: a chain's edges, else 1
    b2Shape* ShapeAt(int32_t k);
    void MoveShape(b2Vec2 by);
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_FreeAll();

// An instance's part in a world: its body and the fixtures made on it by per-instance id.
struct CPhysicsObject {
    CPhysicsWorld* world = nullptr;
    CInstance* instance = nullptr;
    b2Body* body = nullptr;
    float offsetX = 0, offsetY = 0;      // pixels, object-data bodies only
    float previousX = 0, previousY = 0;  // metres
    int32_t slot = -1;
    int32_t nextFixtureId = 0;
    std::map<int32_t, std::vector<b2Fixture*>> fixtures;  // id -> its kit fixtures (a chain's edges)

    int32_t AddFixture(std::vector<b2Fixture*> parts);
    bool RemoveFixture(int32_t id);
    b2Fixture* FindFixture(int32_t id) const;                       // the first kit fixture
    const std::vector<b2Fixture*>* FindFixtureParts(int32_t id) const;
    void SetPosition(float x, float y);
    void SetLinearVelocity(float vx, float vy);
    void SetRotation(float radians);
    void SetAngularVelocity(float radiansPerSecond);
};

// Frees the binding (its body goes with it) and clears the instance's pointer.
void PhysicsObject_Free(CPhysicsObject* binding);

// Only the first manifoldCount manifolds of a record are meaningful: a record is refilled in
// place, and the slots after its last manifold keep what an earlier record left there.
struct PhysicsContactRecord {
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;  // null once the fixture is gone
    b2Fixture* fixtureB = nullptr;
    b2Body* bodyA = nullptr;  // the fixtures' bodies
    b2Body* bodyB = nullptr;
    int32_t pointCounts[8] = {};
    float entries[8][6] = {};  // normal x, y, point 1 x, y, point 2 x, y (metres)
};

struct PhysicsCategorySlot {
    int32_t object = -1;
    uint32_t category = 0;
    uint32_t mask = 0;
};

class CPhysicsWorld : public b2ContactListener, public b2ContactFilter {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    ~CPhysicsWorld() override;

    b2World* kit() { return m_world.get(); }
    float scale = 0.1f;
    int32_t updateSpeed = 30;
    int32_t iterations = 10;
    bool paused = false;
    int32_t stepsTaken = 0;  // kit steps so far (diagnostics and tests)
    float lastStep = 0;      // the length of the last kit step

    void SetGravity(float gx, float gy);
    void Update(float roomSpeed, bool anyPath, CRoom* room);

    int32_t AssignCollisionCategory(int32_t objectIndex);
    void RefreshFilters();
    // -1 when nothing was bound.
    int32_t BindFixture(CPhysicsFixture* definition, CInstance* instance, float ox, float oy, bool objectData);
    // Frees the binding and destroys its body; while the kit steps the body waits, cut from its
    // instance, until the step is over.
    void DestroyBinding(CPhysicsObject* binding);
    // Destroys the bodies that waited for the step to end; true when there were any.
    bool DestroyPendingBodies();
    void RemoveFixtureFromContacts(b2Fixture* fixture);

    int32_t CollisionPointCount(const CInstance* instance) const;
    bool ContactPoint(const CInstance* instance, int32_t index, bool normal, float* x, float* y) const;

    // b2ContactListener / b2ContactFilter.
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

    const std::unordered_set<CPhysicsObject*>& bindings() const { return m_bindings; }

private:
    void DestroyBody(b2Body* body);
    void Push(b2Contact* contact);
    void FireContacts();
    const PhysicsContactRecord* FindContact(const CInstance* instance) const;

    std::unique_ptr<b2World> m_world;
    // The contact stack: its first m_contactCount records (the storage after them is kept, so
    // that pushing a record neither allocates nor clears 250 bytes).
    std::vector<PhysicsContactRecord> m_contacts;
    size_t m_contactCount = 0;
    // The record of each fixture pair pushed in this update (the stack empties every update): an
    // open-addressing table of record numbers kept between updates, its slots valid for the
    // current generation; a slot's pair is its record's.
    struct PairSlot {
        uint32_t generation = 0;
        int32_t record = 0;
    };
    std::vector<PairSlot> m_pairSlots;
    int32_t m_pairShift = 64;  // 64 less the table's size as a power of two
    uint32_t m_pairGeneration = 1;
    int32_t m_pairCount = 0;
    size_t PairHome(const b2Fixture* a, const b2Fixture* b) const;
    void GrowPairs();
    // The record of the pair, made (with *made set) when there is none.
    PhysicsContactRecord& PairRecord(b2Fixture* fa, b2Fixture* fb, bool* made);
    // The record whose events run: off the stack already, still in its storage (nothing is pushed
    // while the events run), or in m_currentCopy once an error has ended the events.
    PhysicsContactRecord* m_current = nullptr;
    PhysicsContactRecord m_currentCopy;
    PhysicsCategorySlot m_slots[32];
    std::unordered_set<CPhysicsObject*> m_bindings;
    std::vector<b2Body*> m_pendingBodies;  // bodies of bindings freed while the kit stepped
    uint64_t m_kitSteps = 0;               // calls of the kit's step (see PhysicsFilter::queuedAt)
};

// Raw state of an instance's physics body, in the physics world's units (metres, radians,
// seconds): what the phy_* variables and the debugger show.
struct PhysicsBodyState {
    float angle = 0, x = 0, y = 0;
    float angularVelocity = 0, velocityX = 0, velocityY = 0;
    float angularDamping = 0, linearDamping = 0;
    float mass = 0, inertia = 0, localCentreX = 0, localCentreY = 0, worldCentreX = 0, worldCentreY = 0;
    float previousX = 0, previousY = 0;
    bool bullet = false, fixedRotation = false, active = false, awake = false;
    int32_t type = 0;  // 0 static, 1 kinematic, 2 dynamic
};
// The body behind the instance; false when it has none.
bool Physics_BodyState(CInstance* instance, PhysicsBodyState* state);

// The instance physics variables (phy_*, ids 55-82), added to the built-in variable table at their
// place in id order (see Variable_BuiltIn_Begin).
void PhysicsVars_Register();

// Debug mode: a body destroyed while the kit steps is reported as the kit's failed check
// ("IsLocked() == false "), once the step is over; otherwise it is only put off.
void Physics_InstallAssertHandler(bool on);

// The world of a room: made from the room data on first use when the room asks for physics.
CPhysicsWorld* Physics_RoomWorld(CRoom* room);
CPhysicsWorld* Physics_CurrentWorld();  // the current room's
// physics_world_create: a world for the current room (scale, the room speed).
CPhysicsWorld* Physics_CreateWorld(CRoom* room, float scale, int32_t roomSpeed);
void Physics_FreeRoomWorld(CRoom* room);
float Physics_RoomSpeed();
// The motion phase of a room with a physics world: one step of the current room's world (nothing
// without one). Paths followed meanwhile (anyPath) still advance.
void Physics_WorldUpdate(float gameSpeed, bool anyPath);

// Object set-up of an instance whose object uses physics (no-op otherwise).
void Physics_SetupInstance(CInstance* instance);
void Physics_RebuildRoom(CRoom* room);
void Physics_ReleaseRoom(CRoom* room);

// Joints: a body's joints (and the gear joints over them) go before the body; a world's table
// entries go with the world.
void Physics_DeleteBodyJoints(b2Body* body);
void Physics_ForgetWorldJoints(CPhysicsWorld* world);
void Physics_RegisterJointBuiltins();

// Particles: stepped with the world, gone with it.
void Physics_StepParticles(CPhysicsWorld* world, float dt);
void Physics_ForgetWorldParticles(CPhysicsWorld* world);
void Physics_RegisterParticleBuiltins();

// Debug drawing: a kit colour as a room colour (components x 256, capped at 255), and the two
// drawing built-ins.
uint32_t PhysicsDebug_Colour(const b2Color& colour);
BuiltinFunction PhysicsDebug_WorldDrawBuiltin();
BuiltinFunction PhysicsDebug_DrawBuiltin();

// The runner's hooks: the instance life, the phy_* variables.
void Physics_InstallHooks();
void Physics_RegisterBuiltins();
