// The physics world of a room, its bindings, categories and contacts.
#include "physics/physics_world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "assets/sprite.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/path.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/game_speed.h"
#include "world/step_handlers.h"

namespace {

// In metres. It is given to boxes, polygons, edges and chain edges; a circle's radius is its real
// size instead.
constexpr float kSkinRadius = 0.01f;
// Read once, at the end of the world update, to decide whether a body destroyed during a step is
// reported.
bool s_reportKitAsserts = false;  // debug mode

// The pointer is zeroed when a binding is destroyed while the world steps, so callers have to
// accept null even for a body that is still in the world.
CInstance* BodyInstance(const b2Body* body) {
    return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}
// A kit fixture's user data is its filter, with the low bit set when the filter names an owner
// (a chain's later edges): the contact records of every other fixture need not read the filter.
constexpr uintptr_t kOwnedPart = 1;
// Clears the tag bit before the pointer is used: a stored 0x1001 gives the filter at 0x1000. The
// bit is free because a filter holds a pointer member and is therefore never placed at an odd
// address.
PhysicsFilter* FixtureFilter(const b2Fixture* fixture) {
    return reinterpret_cast<PhysicsFilter*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer & ~kOwnedPart);
}
// Maps a later edge of a chain to the chain's first edge, so that contact records name the whole
// chain by one fixture. Untagged fixtures are returned without touching their filter.
b2Fixture* RecordFixture(b2Fixture* fixture) {
    return fixture->GetUserData().pointer & kOwnedPart ? FixtureFilter(fixture)->owner : fixture;
}
// Rotates by an angle in radians. The early return also keeps a zero offset exactly zero when the
// angle is not finite, where the products would give NaN.
b2Vec2 Rotate(b2Vec2 v, float a) {
    if (v.x == 0.0f && v.y == 0.0f) return v;
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Box2D asserts on shapes without area and chains with coincident neighbours: such shapes are
// not made (the binding then reports a missing shape) rather than handed to it.
bool HasArea(const std::vector<b2Vec2>& p) {
    // Looks for the largest triangle among the points. (0,0), (1,0), (2,0) gives 0 and is refused,
    // while (0,0), (1,0), (0,1) gives 0.5. The triple loop stays small because AddPoint holds a
    // polygon to 8 points, which makes 56 triangles.
    float best = 0;
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            for (size_t k = j + 1; k < p.size(); ++k)
                best = std::max(best, std::fabs(b2Cross(p[j] - p[i], p[k] - p[i])) * 0.5f);
    // NaN coordinates end up here as no area, because std::max keeps its first argument when the
    // comparison with NaN is false.
    return best > 1e-6f;
}
// Uses the bounding box of each child as a test of all the coordinates at once: an infinite or NaN
// vertex shows up in the box. The radius is tested on its own at the end.
bool ShapeIsFinite(const b2Shape* shape) {
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    for (int32 child = 0; child < shape->GetChildCount(); ++child) {
        b2AABB box;
        shape->ComputeAABB(&box, identity, child);
        if (!box.IsValid() || !std::isfinite(box.lowerBound.x) || !std::isfinite(box.upperBound.y)) return false;
    }
    return std::isfinite(shape->m_radius);
}
bool ChainIsSound(const std::vector<b2Vec2>& p, bool closed) {
    // A closed chain needs three points, as two would lay the closing edge back over the first.
    if (p.size() < (closed ? 3u : 2u)) return false;
    for (size_t i = 0; i + 1 < p.size(); ++i)
        if (b2DistanceSquared(p[i], p[i + 1]) <= b2_linearSlop * b2_linearSlop) return false;
    // The closing edge runs from the last point to the first, so a closed chain that repeats its
    // first point at the end is refused.
    return !closed || b2DistanceSquared(p.front(), p.back()) > b2_linearSlop * b2_linearSlop;
}

// ---- Fixture table ----

int32_t s_lastFixtureId = 0;
// Owns the fixture definitions by id. Entries are held by pointer, so a definition keeps its
// address while others are added or removed.
std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>& Fixtures() {
    static std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> table;
    return table;
}

// Owns the worlds, at most one for each room, keyed by the room's address.
std::unordered_map<CRoom*, std::unique_ptr<CPhysicsWorld>>& Worlds() {
    static std::unordered_map<CRoom*, std::unique_ptr<CPhysicsWorld>> worlds;
    return worlds;
}

}  // namespace

// ---- Fixture definitions ----

void CPhysicsFixture::ClearShape() {
    // Resets only what describes the shape; density, friction, filter and the other properties
    // survive a change of shape. The old Box2D shape objects may keep their contents, since kind
    // and the validity flags decide what Shape gives out.
    kind = SHAPE_NONE;
    polygonValid = false;
    chainEdges.clear();
    chainBuilt = false;
    points.clear();
    hasPoints = false;
    pointCapacity = 0;
}

// Assigning a new circle also puts its centre back at the origin. No point list is enabled, so
// AddPoint refuses and Finalise has nothing to build.
void CPhysicsFixture::SetCircleShape(float radius) {
    ClearShape();
    kind = SHAPE_CIRCLE;
    circle = b2CircleShape();
    circle.m_radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    ClearShape();
    kind = SHAPE_POLYGON;
    polygon.m_count = 0;
    polygon.SetAsBox(halfWidth, halfHeight);
    polygon.m_radius = kSkinRadius;
    // Four times the product of the half sizes is the box's area: halves of 0.5 and 0.25 give 0.5.
    // A box with no width or height stays invalid, and Shape then returns null for it.
    polygonValid = std::fabs(4.0f * halfWidth * halfHeight) > 1e-6f;
}

// An edge is complete as soon as it is set. Its two points are listed, but AddPoint takes no more
// and Finalise builds nothing from them.
void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    ClearShape();
    kind = SHAPE_EDGE;
    points = {{x1, y1}, {x2, y2}};
    hasPoints = true;
    pointCapacity = 2;
    edge = b2EdgeShape();
    edge.SetTwoSided({x1, y1}, {x2, y2});
    edge.m_radius = kSkinRadius;
}

// Starts a polygon with no usable shape yet: points arrive through AddPoint and Finalise turns
// them into the Box2D polygon when the fixture is bound.
void CPhysicsFixture::SetPolygonShape() {
    ClearShape();
    kind = SHAPE_POLYGON;
    polygon.m_count = 0;
    polygon.m_radius = kSkinRadius;
    hasPoints = true;
    pointCapacity = 8;
}

// Like a polygon, a chain has no shape until Finalise runs. The closed flag is only read there, to
// decide whether the last point is joined to the first.
void CPhysicsFixture::SetChainShape(bool closed) {
    ClearShape();
    kind = SHAPE_CHAIN;
    chainClosed = closed;
    hasPoints = true;
    pointCapacity = 8;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    if (kind == SHAPE_NONE) {
        Runtime_ReportError("physics_fixture_add_point called without shape having been set");
        return false;
    }
    // A box is a polygon without a point list: there is nowhere to add the point.
    if (!hasPoints) return false;
    if (kind == SHAPE_POLYGON) {
        // Eight is the most vertices a Box2D polygon takes by default; a ninth point is refused
        // without a report.
        if (points.size() >= 8) return false;
        points.push_back({x, y});
        const size_t n = points.size();
        // With fewer than three points there is no turn to check.
        if (n < 3) return true;
        // Checks the whole polygon again after each added point: for every edge p to q, all the
        // other points must lie on the same side.
        for (size_t i = 0; i < n; ++i) {
            const b2Vec2 p = points[i], q = points[(i + 1) % n];
            const float ex = q.x - p.x, ey = q.y - p.y;
            for (size_t j = 0; j < n; ++j) {
                if (j == i || j == (i + 1) % n) continue;
                const float dx = points[j].x - p.x, dy = points[j].y - p.y;
                // The cross product of the edge with the offset of the point. For (0,0), (1,0),
                // (1,1) the first edge gives 1 and passes; for (0,0), (1,1), (1,0) it gives -1 and
                // is reported. The small tolerance lets points on one line through.
                if (dy * ex - dx * ey <= -0.00001f) {
                    Runtime_ReportError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                    return false;
                }
            }
        }
        return true;
    }
    if (kind == SHAPE_CHAIN) {
        // Only a number is raised here, 8 to 12 to 18 and so on; the vector manages its own
        // storage.
        if (static_cast<int32_t>(points.size()) >= pointCapacity) pointCapacity = pointCapacity * 3 / 2;
        points.push_back({x, y});
        return true;
    }
    return false;
}

// Builds the Box2D shape from the point list. Binding calls it every time, so polygons and chains
// are made anew for each bind. Circles and boxes have no list and return at once. The instance is
// used only to name the object in a report and may be null.
void CPhysicsFixture::Finalise(const CInstance* instance) {
    if (!hasPoints) return;
    if (kind == SHAPE_POLYGON) {
        if (points.size() < 3) {
            Runtime_ReportError("Too few vertices in polygon shape fixture for %s",
                                Object_GetName(instance ? instance->objectIndex : -1));
            return;
        }
        // Nothing is reported here for a polygon without area; the binding reports it when it gets
        // no shape.
        if (!HasArea(points)) return;
        polygon.Set(points.data(), static_cast<int32>(std::min<size_t>(points.size(), 8)));
        polygon.m_radius = kSkinRadius;
        polygonValid = true;
    } else if (kind == SHAPE_CHAIN) {
        // Box2D's own chains collide on one side only; a chain here is solid from both sides, so
        // it is made of two-sided edges from each point to the next (and back to the first when
        // closed).
        chainEdges.clear();
        // Cleared first, so a chain that fails the check below has no shape at all rather than its
        // earlier edges.
        chainBuilt = false;
        if (ChainIsSound(points, chainClosed)) {
            // Four points make three edges when open and four when closed, where the modulo joins
            // point 3 back to point 0.
            const size_t n = points.size(), edges = chainClosed ? n : n - 1;
            for (size_t i = 0; i < edges; ++i) {
                b2EdgeShape e;
                e.SetTwoSided(points[i], points[(i + 1) % n]);
                e.m_radius = kSkinRadius;
                chainEdges.push_back(e);
            }
            chainBuilt = true;
        }
    }
}

// Null means there is nothing to bind. Otherwise the pointer leads into this definition and must
// not be kept past a change of shape. For a chain it is only the first edge; ShapeAt reaches the
// others.
b2Shape* CPhysicsFixture::Shape() {
    switch (kind) {
        case SHAPE_CIRCLE: return &circle;
        case SHAPE_EDGE: return &edge;
        case SHAPE_POLYGON: return polygonValid ? &polygon : nullptr;
        case SHAPE_CHAIN: return chainBuilt && !chainEdges.empty() ? &chainEdges.front() : nullptr;
        default: return nullptr;
    }
}

// The number of Box2D fixtures the definition turns into: one for each chain edge, one for any
// other usable shape, otherwise none.
int32_t CPhysicsFixture::ShapeCount() {
    if (kind == SHAPE_CHAIN) return chainBuilt ? static_cast<int32_t>(chainEdges.size()) : 0;
    return Shape() ? 1 : 0;
}

b2Shape* CPhysicsFixture::ShapeAt(int32_t k) {
    if (kind == SHAPE_CHAIN)
        return chainBuilt && k >= 0 && k < static_cast<int32_t>(chainEdges.size()) ? &chainEdges[static_cast<size_t>(k)]
                                                                                  : nullptr;
    return k == 0 ? Shape() : nullptr;
}

// Shifts the built shape by a distance in metres, leaving the point list alone. Binding applies an
// offset this way and then moves the shape back by the same amount.
void CPhysicsFixture::MoveShape(b2Vec2 by) {
    switch (kind) {
        case SHAPE_CIRCLE: circle.m_p += by; break;
        case SHAPE_EDGE:
            edge.m_vertex1 += by;
            edge.m_vertex2 += by;
            break;
        case SHAPE_POLYGON:
            for (int32 i = 0; i < polygon.m_count; ++i) polygon.m_vertices[i] += by;
            break;
        case SHAPE_CHAIN:
            for (b2EdgeShape& e : chainEdges) {
                e.m_vertex1 += by;
                e.m_vertex2 += by;
            }
            break;
        default: break;
    }
}

// Ids start at 1 and the counter is not reset when the table is cleared. The table keeps
// ownership; the caller gets a borrowed pointer that is good until the definition is deleted.
CPhysicsFixture* PhysicsFixture_Create() {
    auto fixture = std::make_unique<CPhysicsFixture>();
    fixture->id = ++s_lastFixtureId;
    CPhysicsFixture* made = fixture.get();
    Fixtures()[made->id] = std::move(fixture);
    return made;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    auto it = Fixtures().find(id);
    return it == Fixtures().end() ? nullptr : it->second.get();
}

// Fixtures already bound outlive their definition, because Box2D clones the shape and binding
// allocates a separate filter for each part. An unknown id gives false.
bool PhysicsFixture_Delete(int32_t id) { return Fixtures().erase(id) != 0; }
void PhysicsFixture_FreeAll() { Fixtures().clear(); }

// ---- Bindings ----

int32_t CPhysicsObject::AddFixture(std::vector<b2Fixture*> parts) {
    // An id is used up even when there are no parts, but an empty list is not stored.
    const int32_t id = nextFixtureId++;
    if (!parts.empty()) fixtures[id] = std::move(parts);
    return id;
}

const std::vector<b2Fixture*>* CPhysicsObject::FindFixtureParts(int32_t id) const {
    auto it = fixtures.find(id);
    return it == fixtures.end() ? nullptr : &it->second;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const {
    const std::vector<b2Fixture*>* parts = FindFixtureParts(id);
    // Taking the front is valid because AddFixture stores no empty list. For a chain this is its
    // first edge, the one the contact records use.
    return parts ? parts->front() : nullptr;
}

// Removes all parts of one bound fixture, which for a chain means every edge. An unknown id
// changes nothing and gives false.
bool CPhysicsObject::RemoveFixture(int32_t id) {
    auto it = fixtures.find(id);
    if (it == fixtures.end()) return false;
    for (b2Fixture* fixture : it->second) {
        world->RemoveFixtureFromContacts(fixture);
        // The filter is reached through the fixture's user data, so it has to be freed while the
        // fixture still exists.
        delete FixtureFilter(fixture);
        body->DestroyFixture(fixture);
    }
    fixtures.erase(it);
    return true;
}

// Box2D asserts on bodies that reach non-finite places (its broad phase): such writes are ignored.
namespace {
bool Finite(float a, float b = 0.0f) { return std::isfinite(a) && std::isfinite(b); }
}  // namespace

// Moves the body at once, in metres, keeping its angle. Waking it lets a sleeping body react to
// its new place.
void CPhysicsObject::SetPosition(float x, float y) {
    if (!Finite(x, y)) return;
    body->SetTransform({x, y}, body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (!Finite(vx, vy)) return;
    const bool moving = vx * vx + vy * vy > 0;
    // Box2D gives static bodies no velocity, so one that is told to move becomes kinematic first.
    // A zero velocity leaves it static.
    if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity({vx, vy});
    body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float radians) {
    if (!Finite(radians)) return;
    body->SetTransform(body->GetPosition(), radians);
    body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float radiansPerSecond) {
    if (!Finite(radiansPerSecond)) return;
    // Here a static body is not made kinematic: the value is dropped and the body stays as it is.
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(radiansPerSecond);
    body->SetAwake(true);
}

// The instance is unlinked before the binding is deleted, and only if it still points to this
// binding. The world then releases the body and the binding together.
void PhysicsObject_Free(CPhysicsObject* binding) {
    if (!binding) return;
    if (binding->instance && binding->instance->physics == binding) binding->instance->physics = nullptr;
    // Without a world there is no body to give back, so only the binding itself is deleted.
    if (binding->world) binding->world->DestroyBinding(binding);
    else delete binding;
}

// ---- World ----

void Physics_InstallAssertHandler(bool on) { s_reportKitAsserts = on; }

// Gravity starts at 10 downwards along positive y until SetGravity changes it. The world object
// serves as its own contact listener and contact filter.
CPhysicsWorld::CPhysicsWorld(float scale_, int32_t updateSpeed_) : scale(scale_), updateSpeed(updateSpeed_) {
    m_world = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    m_world->SetContactListener(this);
    m_world->SetContactFilter(this);
    // One update may take several steps, and applied forces have to act in all of them. Update
    // clears them itself after the last step.
    m_world->SetAutoClearForces(false);
    m_contacts.reserve(10);
}

CPhysicsWorld::~CPhysicsWorld() {
    DestroyPendingBodies();
    // Works on a copy, because freeing a binding erases it from the set being walked.
    std::vector<CPhysicsObject*> all(m_bindings.begin(), m_bindings.end());
    for (CPhysicsObject* b : all) PhysicsObject_Free(b);
    Physics_ForgetWorldJoints(this);
    Physics_ForgetWorldParticles(this);
    // Detaches this object from Box2D before its members are torn down.
    m_world->SetContactListener(nullptr);
    m_world->SetContactFilter(nullptr);
}

void CPhysicsWorld::SetGravity(float gx, float gy) {
    if (!std::isfinite(gx) || !std::isfinite(gy)) return;  // would carry every body out of the broad phase
    m_world->SetGravity({gx, gy});
    if (gx == 0.0f && gy == 0.0f) return;
    // A sleeping body would not notice the new gravity, so dynamic bodies are woken. With zero
    // gravity there is nothing to start them moving and they are left asleep.
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

void CPhysicsWorld::DestroyBinding(CPhysicsObject* binding) {
    if (b2Body* body = binding->body) {
        if (m_world->IsLocked()) {
            // Box2D cannot destroy a body while it steps. The body stays in the world until the
            // step is over, with no instance: nothing reads the instance through it meanwhile.
            body->GetUserData().pointer = 0;
            m_pendingBodies.push_back(body);
        } else {
            DestroyBody(body);
        }
    }
    // The binding goes at once in both cases, even when its body has to wait for the end of the
    // step.
    m_bindings.erase(binding);
    delete binding;
}

// Clears everything that hangs on a body before Box2D destroys it: contact records, then filters,
// then joints. Zeroing the user data makes ShouldCollide answer false for a fixture whose filter
// is gone.
void CPhysicsWorld::DestroyBody(b2Body* body) {
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        RemoveFixtureFromContacts(f);
        delete FixtureFilter(f);
        f->GetUserData().pointer = 0;
    }
    // Box2D destroys the joints attached to a body together with it, so they are deleted through
    // the joint code first.
    Physics_DeleteBodyJoints(body);
    m_world->DestroyBody(body);
}

// Returns true only when bodies were actually destroyed, which tells Update that something was
// freed during a step.
bool CPhysicsWorld::DestroyPendingBodies() {
    if (m_pendingBodies.empty() || m_world->IsLocked()) return false;
    std::vector<b2Body*> bodies;
    // The list is emptied before the first body goes, so it never names one that has already been
    // destroyed.
    bodies.swap(m_pendingBodies);
    for (b2Body* body : bodies) DestroyBody(body);
    return true;
}

// Blanks the fixture in the waiting records instead of erasing them, which keeps the record
// numbers in the pair table valid. FireContacts skips a record with a blank side.
void CPhysicsWorld::RemoveFixtureFromContacts(b2Fixture* fixture) {
    for (size_t k = 0; k < m_contactCount; ++k) {
        PhysicsContactRecord& r = m_contacts[k];
        if (r.fixtureA == fixture) r.fixtureA = nullptr;
        if (r.fixtureB == fixture) r.fixtureB = nullptr;
    }
    // The record whose events run: the contact queries of its second event must not reach a
    // fixture that the first event destroyed.
    if (m_current) {
        if (m_current->fixtureA == fixture) m_current->fixtureA = nullptr;
        if (m_current->fixtureB == fixture) m_current->fixtureB = nullptr;
    }
}

// ---- Categories ----

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex) {
    // Carried through the list walk as its user pointer. The first walk collects partners; the
    // later ones only count pairs and leave the partner list null.
    struct Walk {
        int32_t object;
        std::vector<int32_t>* partners;
        int32_t count;
    };
    std::vector<int32_t> partners;
    Walk walk{objectIndex, &partners, 0};
    ObjectLists_ForEachColPair(
        [](int32_t a, int32_t b, void* user) {
            Walk* w = static_cast<Walk*>(user);
            // Any negative value means no partner, so pairs that do not involve the object, or
            // that name a negative index, are passed over.
            int32_t partner = -2;
            if (a == w->object) partner = b;
            else if (b == w->object) partner = a;
            if (partner >= 0) w->partners->push_back(partner);
        },
        &walk);
    // An object with no collision pairs takes up none of the 32 slots. Its fixtures get category
    // and mask 0 and can collide only through a shared positive group.
    if (partners.empty()) return -1;

    // Climbs to the highest ancestor reached through parents with as many pairs as this object, so
    // that a family shares one slot. If object 8 and its parent 5 both have 3 pairs, 8 uses the
    // slot of 5; with 4 pairs it would keep its own. The guard ends the climb if the parents form
    // a loop.
    int32_t owner = objectIndex;
    for (int guard = 0; guard < 4096; ++guard) {
        const CObject* o = Object_Find(owner);
        if (!o || o->parentIndex < 0 || !Object_Exists(o->parentIndex)) break;
        Walk parentWalk{o->parentIndex, nullptr, 0};
        ObjectLists_ForEachColPair(
            [](int32_t a, int32_t b, void* user) {
                Walk* w = static_cast<Walk*>(user);
                if ((a == w->object && b >= 0) || (b == w->object && a >= 0)) ++w->count;
            },
            &parentWalk);
        if (parentWalk.count != static_cast<int32_t>(partners.size())) break;
        owner = o->parentIndex;
    }

    // A slot the owner already holds is reused before a free one, marked by -1, is taken.
    int32_t slot = -1;
    for (int32_t k = 0; k < 32 && slot < 0; ++k)
        if (m_slots[k].object == owner) slot = k;
    if (slot < 0) {
        for (int32_t k = 0; k < 32 && slot < 0; ++k)
            if (m_slots[k].object == -1) {
                slot = k;
                // The category is a single bit taken from the slot's position, so slot 3 has
                // category 8. The mask starts empty and is filled below.
                m_slots[k] = {owner, 1u << k, 0};
            }
    }
    if (slot < 0) {
        Runtime_ReportError(
            "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
            "overheads where possible.",
            Object_GetName(owner));
        return -1;
    }
    // Links both sides of each pair: if this is slot 0 and the partner holds slot 2, slot 0 gains
    // mask bit 4 and slot 2 gains mask bit 1. Partners without a slot are passed over. Masks of
    // bodies bound earlier can change here, which is why RefreshFilters follows a new binding.
    for (int32_t p : partners)
        for (int32_t k = 0; k < 32; ++k)
            if (m_slots[k].object == p) {
                m_slots[slot].mask |= m_slots[k].category;
                m_slots[k].mask |= m_slots[slot].category;
            }
    return slot;
}

void CPhysicsWorld::RefreshFilters() {
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        CInstance* instance = BodyInstance(b);
        // Skips bodies that have lost their instance and bodies without a slot, whose filters keep
        // category and mask 0.
        if (!instance || !instance->physics || instance->physics->slot < 0) continue;
        const PhysicsCategorySlot& s = m_slots[instance->physics->slot];
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            PhysicsFilter* filter = FixtureFilter(f);
            if (!filter) continue;
            filter->category = s.category;
            filter->mask = s.mask;
            // A fixture made or refiltered since the last step is queued already: a room that
            // binds many bodies at once would otherwise queue each body once for every body bound
            // after it, and the first step would look for pairs of each of them that many times.
            if (filter->queuedAt == m_kitSteps) continue;
            // Stamped with the step count, so the next step makes the fixture eligible again.
            // Refilter makes Box2D look at the fixture's contacts and pairs afresh.
            filter->queuedAt = m_kitSteps;
            f->Refilter();
        }
    }
}

// Follows Box2D's usual rule. Two fixtures in the same non-zero group collide if it is positive
// and pass through if it is negative: 3 and 3 collide, -3 and -3 do not. Otherwise each mask must
// contain the other's category, so a mask of 0 on either side is enough to refuse. A fixture
// without a filter collides with nothing.
bool CPhysicsWorld::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const PhysicsFilter* fa = FixtureFilter(a);
    const PhysicsFilter* fb = FixtureFilter(b);
    if (!fa || !fb) return false;
    if (fa->group == fb->group && fa->group != 0) return fa->group > 0;
    return (fa->mask & fb->category) != 0 && (fb->mask & fa->category) != 0;
}

// ---- Binding ----

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* d, CInstance* instance, float ox, float oy, bool objectData) {
    // Has to run before Shape, as polygons and chains have no shape until their points are built.
    d->Finalise(instance);
    b2Shape* shape = d->Shape();
    if (!shape) {
        Runtime_ReportError("No fixture shape data present for %s\n", Object_GetName(instance->objectIndex));
        return -1;
    }
    const int32_t slot = AssignCollisionCategory(instance->objectIndex);
    d->filter.category = slot >= 0 ? m_slots[slot].category : 0;
    d->filter.mask = slot >= 0 ? m_slots[slot].mask : 0;
    // Density decides first: any positive value makes the body dynamic, even with the kinematic
    // flag set.
    const b2BodyType type = d->density > 0 ? b2_dynamicBody : d->kinematic ? b2_kinematicBody : b2_staticBody;
    // Image angles and body angles turn in opposite directions, so 90 degrees becomes about
    // -1.5708 radians. Update applies the reverse when it writes the angle back.
    const float a = -instance->imageAngle * kPhysicsPi / 180.0f;

    b2FixtureDef def;
    def.friction = d->friction;
    def.restitution = d->restitution;
    auto nonNegative = [](float v) { return v > 0 ? v : 0.0f; };  // Box2D asserts on negatives and NaN
    def.density = nonNegative(d->density);
    def.isSensor = d->sensor;
    // The offset is used in one of two ways. For object data the body itself is placed off the
    // instance's origin and the shape stays put; otherwise the body sits on the instance and the
    // shape is shifted, with the pixel offset turned and scaled to metres.
    const b2Vec2 move = objectData ? b2Vec2(0, 0) : Rotate({ox * scale, oy * scale}, a);
    const bool moved = move.x != 0.0f || move.y != 0.0f;

    // The first fixture creates the body. Later ones join it and leave its position, angle and
    // damping as they are.
    CPhysicsObject* binding = instance->physics;
    const bool fresh = binding == nullptr;
    if (fresh) {
        b2BodyDef bd;
        bd.type = type;
        bd.angle = a;
        bd.linearDamping = nonNegative(d->linearDamping);
        bd.angularDamping = nonNegative(d->angularDamping);
        if (!std::isfinite(bd.angle)) bd.angle = 0;
        bd.allowSleep = true;
        bd.awake = d->awake;
        bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        if (objectData) {
            // Places the body so that adding the turned offset gives the instance's position
            // again. With x 100, ox -16, angle 0 and scale 0.1 the body lies at (100 + 16) * 0.1 =
            // 11.6, and Update computes 11.6 / 0.1 - 16 = 100.
            const b2Vec2 r = Rotate({ox, oy}, a);
            bd.position = {(instance->x - r.x) * scale, (instance->y - r.y) * scale};
        } else {
            bd.position = {instance->x * scale, instance->y * scale};
        }
        // A position that is not finite would trip Box2D's assertions, so the body starts at the
        // origin instead.
        if (!bd.position.IsValid()) bd.position.SetZero();
        binding = new CPhysicsObject();
        binding->world = this;
        binding->instance = instance;
        binding->body = m_world->CreateBody(&bd);
        binding->offsetX = objectData ? ox : 0.0f;
        binding->offsetY = objectData ? oy : 0.0f;
        // Gives the previous position a meaning before the first update has run.
        binding->previousX = binding->body->GetPosition().x;
        binding->previousY = binding->body->GetPosition().y;
        binding->slot = slot;
        instance->physics = binding;
        m_bindings.insert(binding);
    } else if (!binding->body->GetFixtureList()) {
        // A body that has lost all its fixtures takes the type of the one now added; a body that
        // still has some keeps its type.
        binding->body->SetType(type);
    }
    if (moved) d->MoveShape(move);
    // Tested after the shift, because a non-finite offset can spoil a shape that was fine before
    // it.
    bool finite = true;
    for (int32_t k = 0; k < d->ShapeCount(); ++k) finite = finite && ShapeIsFinite(d->ShapeAt(k));
    if (!finite) {
        // Non-finite sizes or places: Box2D would assert in its broad phase.
        if (moved) d->MoveShape(-move);
        // Only a binding made in this call is undone; one that existed before keeps its body and
        // its other fixtures.
        if (fresh) PhysicsObject_Free(binding);
        Runtime_ReportError("No fixture shape data present for %s\n", Object_GetName(instance->objectIndex));
        return -1;
    }
    std::vector<b2Fixture*> parts;
    for (int32_t k = 0; k < d->ShapeCount(); ++k) {
        // Each part owns a filter of its own, freed along with the fixture in RemoveFixture or
        // DestroyBody.
        auto* filter = new PhysicsFilter(d->filter);
        // The first part has no owner. The others name the first and carry the tag bit, which is
        // what RecordFixture looks for.
        filter->owner = parts.empty() ? nullptr : parts.front();
        filter->queuedAt = m_kitSteps;  // a new fixture's proxies are queued, and it has no contacts yet
        def.shape = d->ShapeAt(k);
        def.userData.pointer = reinterpret_cast<uintptr_t>(filter) | (filter->owner ? kOwnedPart : 0);
        parts.push_back(binding->body->CreateFixture(&def));
    }
    // Restores the definition so that it can be bound again. Circles, boxes and edges need this,
    // as Finalise does not rebuild them.
    if (moved) d->MoveShape(-move);
    const int32_t id = binding->AddFixture(std::move(parts));
    // Only a new binding can have brought new links between categories, so adding to an existing
    // body needs no refresh.
    if (fresh) RefreshFilters();
    return id;
}

// ---- Contacts ----

void CPhysicsWorld::BeginContact(b2Contact* contact) {
    // Box2D does not solve sensor contacts, so PostSolve never sees them and they are recorded
    // when the touch begins.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) Push(contact);
}

// Solid contacts come in from here, once for every step in which they are solved.
void CPhysicsWorld::PostSolve(b2Contact* contact, const b2ContactImpulse*) { Push(contact); }

// Runs while the world is locked, so it only stores the contact. The events follow in FireContacts
// after all the steps of the update.
void CPhysicsWorld::Push(b2Contact* contact) {
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    const b2Manifold* m = contact->GetManifold();
    // The edges of one chain against the same fixture make one record.
    b2Fixture* fa = RecordFixture(contact->GetFixtureA());
    b2Fixture* fb = RecordFixture(contact->GetFixtureB());
    bool made = false;
    PhysicsContactRecord& r = PairRecord(fa, fb, &made);
    int32_t k = 0;
    // Record storage is reused, so a new record has to overwrite the count and pointers left by an
    // earlier one.
    if (made) {
        r.manifoldCount = 1;
        r.fixtureA = fa;
        r.fixtureB = fb;
        r.bodyA = fa->GetBody();
        r.bodyB = fb->GetBody();
    } else {
        // Manifolds for one pair pile up over the edges of a chain and over the steps of one
        // update. After eight, further ones are dropped with a warning.
        if (r.manifoldCount >= 8) {
            if (g_DebugConsole) g_DebugConsole->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        k = r.manifoldCount++;
    }
    // Says how many of the two stored points count. A sensor contact has none, so it raises events
    // but adds no points.
    r.pointCounts[k] = m->pointCount;
    // The layout is normal x and y, then two points as x and y pairs in metres. ContactPoint
    // relies on this order.
    float* e = r.entries[k];
    e[0] = wm.normal.x;
    e[1] = wm.normal.y;
    e[2] = wm.points[0].x;
    e[3] = wm.points[0].y;
    e[4] = wm.points[1].x;
    e[5] = wm.points[1].y;
}

// The two arguments are mixed differently, so swapping them gives another slot; callers pass the
// lower address first.
size_t CPhysicsWorld::PairHome(const b2Fixture* a, const b2Fixture* b) const {
    // The high bits of the product: fixtures lie a fixed stride apart, and low bits barely vary.
    const uint64_t h = (reinterpret_cast<uintptr_t>(a) * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<uintptr_t>(b);
    // The shift keeps as many high bits as the table needs: 64 slots use a shift of 58, leaving 6
    // bits for 0 to 63.
    return static_cast<size_t>((h * 0xC2B2AE3D27D4EB4Full) >> m_pairShift);
}

void CPhysicsWorld::GrowPairs() {
    std::vector<PairSlot> old = std::move(m_pairSlots);
    // The size starts at 64 and doubles, so it stays a power of two. Both the mask and the shift
    // depend on that.
    const size_t size = std::max<size_t>(64, old.size() * 2);
    m_pairSlots.assign(size, PairSlot{});
    m_pairShift = 64 - std::countr_zero(size);
    const size_t mask = size - 1;
    // Enter the live pairs again; a record whose fixture went is no pair's any more.
    for (const PairSlot& slot : old) {
        // A slot from an older generation is empty, whatever else it holds.
        if (slot.generation != m_pairGeneration) continue;
        const PhysicsContactRecord& r = m_contacts[static_cast<size_t>(slot.record)];
        if (!r.fixtureA || !r.fixtureB) continue;
        size_t at = PairHome(std::min(r.fixtureA, r.fixtureB), std::max(r.fixtureA, r.fixtureB));
        while (m_pairSlots[at].generation == m_pairGeneration) at = (at + 1) & mask;
        m_pairSlots[at] = slot;
    }
}

PhysicsContactRecord& CPhysicsWorld::PairRecord(b2Fixture* fa, b2Fixture* fb, bool* made) {
    // Keeps the table at most half full, so a search always meets an empty slot and ends. With 64
    // slots the 33rd pair makes it grow, since 33 * 2 is more than 64. An empty table grows on the
    // first pair.
    if ((m_pairCount + 1) * 2 > static_cast<int32_t>(m_pairSlots.size())) GrowPairs();
    const size_t mask = m_pairSlots.size() - 1;
    for (size_t at = PairHome(std::min(fa, fb), std::max(fa, fb));; at = (at + 1) & mask) {
        PairSlot& slot = m_pairSlots[at];
        if (slot.generation != m_pairGeneration) {
            slot = {m_pairGeneration, static_cast<int32_t>(m_contactCount)};
            ++m_pairCount;
            // The vector grows only when all its records are in use. Growing may move them, so a
            // returned reference holds only until the next new pair.
            if (m_contactCount == m_contacts.size()) m_contacts.emplace_back();
            *made = true;
            return m_contacts[m_contactCount++];
        }
        PhysicsContactRecord& r = m_contacts[static_cast<size_t>(slot.record)];
        // Accepts the pair in either order; the record keeps the order in which it was first seen.
        if ((r.fixtureA == fa && r.fixtureB == fb) || (r.fixtureA == fb && r.fixtureB == fa)) return r;
    }
}

void CPhysicsWorld::FireContacts() {
    // Pairs are found by fixture only while the kit steps; fixtures may go during the events.
    ++m_pairGeneration;
    // Raising the generation has emptied the pair table without touching its slots, so only the
    // count is left to reset.
    m_pairCount = 0;
    // Takes the records from the end, so the pair found last gets its events first.
    while (m_contactCount > 0) {
        // Off the stack before its events run, as the events may end in an error.
        PhysicsContactRecord& r = m_contacts[--m_contactCount];
        // Each record reads its bodies, then their instances: the bodies of the record after next
        // and the instances of the next are fetched meanwhile.
        if (m_contactCount >= 2) {
            const PhysicsContactRecord& later = m_contacts[m_contactCount - 2];
            if (later.fixtureA && later.fixtureB) {
                __builtin_prefetch(&later.bodyA->GetUserData());
                __builtin_prefetch(&later.bodyB->GetUserData());
            }
        }
        if (m_contactCount >= 1) {
            const PhysicsContactRecord& next = m_contacts[m_contactCount - 1];
            if (next.fixtureA && next.fixtureB) {
                const CInstance* a = BodyInstance(next.bodyA);
                const CInstance* b = BodyInstance(next.bodyB);
                if (a) __builtin_prefetch(&a->instanceFlags);
                if (b) __builtin_prefetch(&b->instanceFlags);
            }
        }
        // Must come before the bodies are read: a blank fixture means that its body may be gone
        // too.
        if (!r.fixtureA || !r.fixtureB) continue;
        CInstance* a = BodyInstance(r.bodyA);
        CInstance* b = BodyInstance(r.bodyB);
        constexpr uint32_t gone = IFLAG_DEAD | IFLAG_DESTROY_PENDING;
        // Instances that are dead or about to be destroyed get no collision events. The test is
        // made once, before the first of the two events.
        if (!a || !b || (a->instanceFlags & gone) || (b->instanceFlags & gone)) continue;
        // The contact variables are answered from this record while the events run.
        m_current = &r;
        try {
            // Each instance gets the event with the other one as its partner, and the other's
            // object index selects which collision event it is.
            PerformInstanceEvent(a, b, EVENT_COLLISION, b->objectIndex);
            PerformInstanceEvent(b, a, EVENT_COLLISION, a->objectIndex);
        } catch (...) {
            // The record stays the current one; its storage is the next record's.
            m_currentCopy.manifoldCount = r.manifoldCount;
            m_currentCopy.fixtureA = r.fixtureA;
            m_currentCopy.fixtureB = r.fixtureB;
            m_currentCopy.bodyA = r.bodyA;
            m_currentCopy.bodyB = r.bodyB;
            // Copies only the manifolds in use; entries beyond the count have no meaning.
            for (int32_t k = 0; k < r.manifoldCount; ++k) {
                m_currentCopy.pointCounts[k] = r.pointCounts[k];
                std::copy(std::begin(r.entries[k]), std::end(r.entries[k]), std::begin(m_currentCopy.entries[k]));
            }
            // The pointer now leads to storage that later records do not overwrite, so contact
            // queries made after the error still find this collision. The error itself goes on to
            // the caller.
            m_current = &m_currentCopy;
            throw;
        }
        // From here contact queries find nothing until the next record is taken.
        m_current = nullptr;
    }
}

// Only the collision whose events are running can be found, and only by one of its two instances.
const PhysicsContactRecord* CPhysicsWorld::FindContact(const CInstance* instance) const {
    if (!m_current) return nullptr;
    const PhysicsContactRecord& r = *m_current;
    // With the fixture blanked the body may have been destroyed, so its pointer is not followed.
    const CInstance* a = r.fixtureA ? BodyInstance(r.bodyA) : nullptr;
    const CInstance* b = r.fixtureB ? BodyInstance(r.bodyB) : nullptr;
    return (instance == a || instance == b) ? m_current : nullptr;
}

int32_t CPhysicsWorld::CollisionPointCount(const CInstance* instance) const {
    const PhysicsContactRecord* r = FindContact(instance);
    if (!r) return 0;
    // Adds up the points of all manifolds: counts of 2 and 1 give 3, with valid indexes 0 to 2 for
    // ContactPoint.
    int32_t total = 0;
    for (int32_t k = 0; k < r->manifoldCount; ++k) total += r->pointCounts[k];
    return total;
}

bool CPhysicsWorld::ContactPoint(const CInstance* instance, int32_t index, bool normal, float* x, float* y) const {
    const PhysicsContactRecord* r = FindContact(instance);
    if (!r || index < 0) return false;
    // Treats the points of all manifolds as one list. With counts of 2 and 1, index 2 fails 2 < 0
    // + 2, the base becomes 2, and it lands on point 0 of the second manifold. Points of one
    // manifold share its normal.
    int32_t base = 0;
    for (int32_t k = 0; k < r->manifoldCount; ++k) {
        const int32_t n = r->pointCounts[k];
        if (index < base + n) {
            if (normal) {
                *x = r->entries[k][0];
                *y = r->entries[k][1];
            } else {
                // Here p is 0 or 1 and picks entries 2 and 3 or 4 and 5, which are divided by the
                // scale to give pixels.
                const int32_t p = index - base;
                *x = r->entries[k][2 + 2 * p] / scale;
                *y = r->entries[k][3 + 2 * p] / scale;
            }
            return true;
        }
        base += n;
    }
    return false;
}

// ---- The update ----

void CPhysicsWorld::Update(float roomSpeed, bool anyPath, CRoom* room) {
    // The step count below divides by this speed. The negated test turns away NaN as well as zero
    // and negative values.
    if (!(roomSpeed > 0)) return;
    if (anyPath) {
        for (CInstance* i = room->active.Head(); i;) {
            // Read before the path event runs, which may take the instance out of the list.
            CInstance* next = i->roomNext;
            if (i->pathTimeline) {
                if (Instance_AdvancePath(i)) PerformInstanceEvent(i, i, EVENT_OTHER, OTHER_PATH_END);
                // Static and kinematic bodies follow the instance along its path; a dynamic body
                // is left to the simulation.
                if (i->physics && i->physics->body->GetType() != b2_dynamicBody)
                    i->physics->SetPosition(i->x * scale, i->y * scale);
            }
            i = next;
        }
    }
    // Paths have already advanced at this point, so pausing the physics does not stop them.
    if (paused) return;

    for (b2Body* b = m_world->GetBodyList(); b;) {
        // Read first, because freeing the binding below destroys this body.
        b2Body* next = b->GetNext();
        if (CInstance* instance = BodyInstance(b)) {
            // Bodies of dead instances are released before the steps, so they take no part in
            // them.
            if ((instance->instanceFlags & IFLAG_DEAD) && instance->physics) {
                PhysicsObject_Free(instance->physics);
            } else if (instance->physics) {
                instance->physics->previousX = b->GetPosition().x;
                instance->physics->previousY = b->GetPosition().y;
            }
        }
        b = next;
    }

    // The number of world steps in one game step, possibly with a fraction. With an update speed
    // of 60, a room speed of 30 gives 2 full steps, and 40 gives 1.5: one step of 1/60 second and
    // one of half that, together 1/40.
    float n = static_cast<float>(updateSpeed) / roomSpeed;
    const float dt = 1.0f / static_cast<float>(updateSpeed);
    bool destroyedWhileLocked = false;
    while (n > 0) {
        lastStep = n > 1 ? dt : n * dt;
        m_world->Step(lastStep, iterations, iterations);
        // Counting the step lets RefreshFilters queue fixtures again that were stamped before it.
        ++m_kitSteps;
        // The world is unlocked again once Step has returned, so bodies put aside during it can go
        // now.
        if (DestroyPendingBodies()) destroyedWhileLocked = true;
        Physics_StepParticles(this, lastStep);
        ++stepsTaken;
        n -= 1;
    }
    m_world->ClearForces();

    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        CInstance* instance = BodyInstance(b);
        if (!instance || !instance->physics) continue;
        const float a = b->GetAngle();
        // The offset is fixed to the body and turns with it. It is in pixels, so it is added after
        // the position has been divided by the scale.
        const b2Vec2 off = Rotate({instance->physics->offsetX, instance->physics->offsetY}, a);
        const float x = b->GetPosition().x / scale + off.x, y = b->GetPosition().y / scale + off.y;
        const float angle = -a * 180.0f / kPhysicsPi;
        // A body at rest leaves its instance as it is: nothing to mark.
        if (x == instance->x && y == instance->y && angle == instance->imageAngle) continue;
        instance->x = x;
        instance->y = y;
        const bool turned = !(instance->imageAngle == angle);
        instance->SetImageAngle(angle);  // marks the instance moved when the angle changed
        instance->instanceFlags |= IFLAG_BBOX_DIRTY;
        // SetImageAngle has marked the instance only if the angle changed, so one that merely
        // shifted is marked here.
        if (!turned) Collision_MarkMoved(instance);
    }
    // Run after the steps and after the positions are written back, so event code sees the
    // instances where the bodies are and can create or destroy bodies directly.
    FireContacts();
    // Reported only now: an error raised inside the kit's step would leave the world locked.
    if (destroyedWhileLocked && s_reportKitAsserts) Runtime_ReportError("%ls %s", L"IsLocked() == false", "");
}

// ---- Rooms ----

float Physics_RoomSpeed() { return World_GameSpeed(); }

void Physics_WorldUpdate(float gameSpeed, bool anyPath) {
    if (CPhysicsWorld* w = Physics_CurrentWorld()) w->Update(gameSpeed, anyPath, g_CurrentRoom);
}

// Makes the world on first request if the room has physics enabled. A world that already exists is
// returned without looking at that flag.
CPhysicsWorld* Physics_RoomWorld(CRoom* room) {
    if (!room) return nullptr;
    auto it = Worlds().find(room);
    if (it != Worlds().end()) return it->second.get();
    if (!room->physicsWorldEnabled) return nullptr;
    // The current room takes the game speed in effect; any other room takes its own setting.
    const int32_t speed = room == g_CurrentRoom ? static_cast<int32_t>(Physics_RoomSpeed()) : room->speed;
    auto world = std::make_unique<CPhysicsWorld>(room->pixelsToMetres, speed);
    world->SetGravity(static_cast<float>(room->gravityX), static_cast<float>(room->gravityY));
    CPhysicsWorld* made = world.get();
    Worlds()[room] = std::move(world);
    return made;
}

CPhysicsWorld* Physics_CurrentWorld() { return Physics_RoomWorld(g_CurrentRoom); }

// An existing world is kept with its bodies and gravity, and only its scale and speed change. A
// new one starts with the constructor's default gravity. The room must not be null.
CPhysicsWorld* Physics_CreateWorld(CRoom* room, float scale, int32_t roomSpeed) {
    auto it = Worlds().find(room);
    if (it != Worlds().end()) {
        it->second->scale = scale;
        it->second->updateSpeed = roomSpeed;
        room->physicsWorldEnabled = true;
        return it->second.get();
    }
    auto world = std::make_unique<CPhysicsWorld>(scale, roomSpeed);
    CPhysicsWorld* made = world.get();
    Worlds()[room] = std::move(world);
    room->physicsWorldEnabled = true;
    return made;
}

void Physics_FreeRoomWorld(CRoom* room) {
    auto it = Worlds().find(room);
    if (it == Worlds().end()) return;
    // The world leaves the table before it is destroyed, so a lookup made during its destruction
    // does not find it half torn down.
    std::unique_ptr<CPhysicsWorld> world = std::move(it->second);
    Worlds().erase(it);
    world.reset();
}

void Physics_SetupInstance(CInstance* instance) {
    const CObject* object = instance->object;
    // Does nothing for an object without physics or an instance without a valid sprite.
    if (!object || !object->usesPhysics || !Sprite_Get(instance->spriteIndex)) return;
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return;
    const std::vector<PhysicsPoint>& v = object->physicsVertices;
    if (v.empty()) {
        if (g_DebugConsole) g_DebugConsole->Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    const char* name = Object_GetName(instance->objectIndex);
    const float sx = instance->imageXScale, sy = instance->imageYScale, scale = world->scale;
    CPhysicsFixture* d = PhysicsFixture_Create();
    // The temporary definition goes however the binding ends (a reported error unwinds).
    struct Drop {
        int32_t id;
        ~Drop() { PhysicsFixture_Delete(id); }
    } drop{d->id};
    float ox = 0, oy = 0;
    bool ok = true;
    if (object->physicsShape == 0) {
        if (v.size() < 2) {
            if (g_DebugConsole) g_DebugConsole->Output("Corrupt shape data for %s\n", name);
            // The flag skips the binding below while the temporary definition is still dropped on
            // the way out.
            ok = false;
        } else if (std::fabs(sx - sy) >= 0.0001f) {
            if (g_DebugConsole)
                g_DebugConsole->Output("Image scale for physics object using circle collision should not vary across axes: %s\n",
                                       name);
            ok = false;
        } else {
            // For a circle the first vertex is the centre and the second holds the radius in x.
            // With a centre of (16, 16), radius 8, image scale 2 and world scale 0.1, the radius
            // is 1.6 metres and the offset is (-32, -32) pixels.
            d->SetCircleShape(scale * v[1].x * sx);
            ox = -v[0].x * sx;
            oy = -v[0].y * sx;
        }
    } else {
        d->SetPolygonShape();
        // Mirroring along one axis reverses the order of the vertices, which AddPoint would
        // report, so they are read backwards. Mirroring along both amounts to a half turn and
        // keeps the order.
        const bool reverse = sx * sy < 0;
        for (size_t k = 0; k < v.size(); ++k) {
            const PhysicsPoint& p = v[reverse ? v.size() - 1 - k : k];
            d->AddPoint(p.x * sx * scale, p.y * sy * scale);
        }
    }
    if (ok) {
        d->linearDamping = object->physicsLinearDamping;
        d->angularDamping = object->physicsAngularDamping;
        d->sensor = object->physicsSensor;
        d->filter.group = static_cast<int16_t>(object->physicsGroup);
        d->density = object->physicsDensity;
        d->restitution = object->physicsRestitution;
        d->friction = object->physicsFriction;
        d->awake = object->physicsAwake;
        // Has an effect only when the density is not positive, since BindFixture looks at the
        // density first.
        if (object->physicsKinematic) d->kinematic = true;
        world->BindFixture(d, instance, ox, oy, true);
    }
}

void Physics_RebuildRoom(CRoom* room) {
    // Besides testing for physics, this call creates the world if the room has it enabled and none
    // exists yet.
    if (!Physics_RoomWorld(room)) return;
    auto rebuild = [](CInstance* i) {
        // The old binding must go first, otherwise the setup would add another fixture to the
        // existing body.
        if (i->physics) PhysicsObject_Free(i->physics);
        Physics_SetupInstance(i);
    };
    for (CInstance* i = room->active.Head(); i; i = i->roomNext) rebuild(i);
    // Deactivated instances are in a separate list and need the same treatment.
    for (CInstance* i = room->deactivated.Head(); i; i = i->roomNext) rebuild(i);
}

// Frees the bindings of active and deactivated instances but leaves the world in the table;
// Physics_FreeRoomWorld removes that.
void Physics_ReleaseRoom(CRoom* room) {
    for (CInstance* i = room->active.Head(); i; i = i->roomNext)
        if (i->physics) PhysicsObject_Free(i->physics);
    for (CInstance* i = room->deactivated.Head(); i; i = i->roomNext)
        if (i->physics) PhysicsObject_Free(i->physics);
}
