// Soft-body particles of a physics world. Box2D has none, so the system is our own: flags,
// positions, velocities, colours and categories in arrays; groups filled from a circle, box or
// polygon on a grid of the particle diameter; each step applies gravity x gravity scale,
// damping, a short-range push between particles and collision with the world's fixtures, after
// removing the particles that died since the last step. The behaviour flags (liquid, powder,
// elastic, ...) are stored and returned, not simulated.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <unordered_map>

#include <box2d/b2_distance.h>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_list.h"
#include "physics/physics_world.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/value.h"
#include "assets/sprite.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/tpage_entry.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"

namespace {

constexpr int32_t kHardLimit = 1 << 18;  // the bound when no maximum count is set

struct ParticleGroup {
    uint32_t groupFlags = 0;
    float strength = 1;
    int32_t category = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
};

struct GroupDef {
    uint32_t flags = 0, groupFlags = 0;
    b2Vec2 position{0, 0};
    float angle = 0;
    b2Vec2 velocity{0, 0};
    float angularVelocity = 0;
    uint8_t colour[4] = {0, 0, 0, 0};
    float strength = 1;
    int32_t category = 0;
    enum { NONE, CIRCLE, BOX, POLYGON } shape = NONE;
    float radius = 0;
    b2Vec2 half{0, 0};
    std::vector<b2Vec2> points;
};

struct ParticleSystem {
    std::vector<uint32_t> flags;
    std::vector<b2Vec2> position, velocity;
    std::vector<uint32_t> colour;  // red | green << 8 | blue << 16 | alpha << 24
    std::vector<int32_t> category, group;
    std::vector<uint8_t> dead;
    std::vector<ParticleGroup*> groups;  // slots; null when empty
    GroupDef def;
    float radius = 1.0f, density = 1.0f, damping = 1.0f, gravityScale = 1.0f;
    int32_t maxCount = 0;

    ~ParticleSystem() {
        for (ParticleGroup* g : groups) delete g;
    }
    int32_t Count() const { return static_cast<int32_t>(flags.size()); }
    int32_t Limit() const { return maxCount > 0 ? std::min(maxCount, kHardLimit) : kHardLimit; }
    int32_t Add(uint32_t f, b2Vec2 p, b2Vec2 v, uint32_t c, int32_t cat, int32_t g) {
        if (Count() >= Limit() || !p.IsValid() || !v.IsValid()) return -1;
        flags.push_back(f);
        position.push_back(p);
        velocity.push_back(v);
        colour.push_back(c);
        category.push_back(cat);
        group.push_back(g);
        dead.push_back(0);
        return Count() - 1;
    }
    // The group's index range [first, end) (members are kept together).
    bool Range(int32_t slot, int32_t* first, int32_t* end) const {
        *first = -1;
        *end = -1;
        for (int32_t i = 0; i < Count(); ++i)
            if (group[i] == slot) {
                if (*first < 0) *first = i;
                *end = i + 1;
            }
        return *first >= 0;
    }
    void Reorder(const std::vector<int32_t>& order) {
        auto apply = [&order](auto& v) {
            auto copy = v;
            for (size_t k = 0; k < order.size(); ++k) v[k] = copy[static_cast<size_t>(order[k])];
        };
        apply(flags);
        apply(position);
        apply(velocity);
        apply(colour);
        apply(category);
        apply(group);
        apply(dead);
    }
    void Compact() {
        std::vector<int32_t> keep;
        for (int32_t i = 0; i < Count(); ++i)
            if (!dead[i]) keep.push_back(i);
        if (static_cast<int32_t>(keep.size()) == Count()) return;
        Reorder(keep);
        const size_t n = keep.size();
        flags.resize(n), position.resize(n), velocity.resize(n), colour.resize(n), category.resize(n), group.resize(n),
            dead.resize(n);
    }
    void Step(b2World* world, float dt) {
        Compact();
        const int32_t n = Count();
        if (n == 0 || !(dt > 0)) return;
        const b2Vec2 g = gravityScale * world->GetGravity();
        const float d = 2 * radius;
        const float keep = 1.0f / (1.0f + std::max(0.0f, damping) * dt * 0.1f);
        for (int32_t i = 0; i < n; ++i) velocity[i] = keep * (velocity[i] + dt * g);
        // Short-range push through a grid of the diameter.
        std::unordered_map<int64_t, std::vector<int32_t>> cells;
        auto cellOf = [d](b2Vec2 p) {
            return (static_cast<int64_t>(std::floor(p.x / d)) << 32) ^ (static_cast<int64_t>(std::floor(p.y / d)) & 0xFFFFFFFF);
        };
        for (int32_t i = 0; i < n; ++i) cells[cellOf(position[i])].push_back(i);
        for (int32_t i = 0; i < n; ++i) {
            const int64_t cx = static_cast<int64_t>(std::floor(position[i].x / d));
            const int64_t cy = static_cast<int64_t>(std::floor(position[i].y / d));
            for (int64_t ox = -1; ox <= 1; ++ox)
                for (int64_t oy = -1; oy <= 1; ++oy) {
                    auto it = cells.find(((cx + ox) << 32) ^ ((cy + oy) & 0xFFFFFFFF));
                    if (it == cells.end()) continue;
                    for (int32_t j : it->second) {
                        if (j <= i) continue;
                        b2Vec2 delta = position[j] - position[i];
                        const float dist = delta.Length();
                        if (dist >= d || dist <= b2_epsilon) continue;
                        delta *= 1.0f / dist;
                        const float push = 0.5f * (d - dist) / dt * 0.25f;
                        velocity[i] -= push * delta;
                        velocity[j] += push * delta;
                    }
                }
        }
        // Move, then keep out of the fixtures of bodies.
        for (int32_t i = 0; i < n; ++i) {
            const b2Vec2 before = position[i];
            position[i] += dt * velocity[i];
            Collide(world, i, before);
        }
    }
    void Collide(b2World* world, int32_t i, b2Vec2 before) {
        if (!position[i].IsValid()) {
            position[i] = before;
            velocity[i].SetZero();
            return;
        }
        struct Query : b2QueryCallback {
            std::vector<b2Fixture*> found;
            bool ReportFixture(b2Fixture* f) override {
                if (!f->IsSensor()) found.push_back(f);
                return true;
            }
        } query;
        b2AABB box;
        box.lowerBound = position[i] - b2Vec2(radius, radius);
        box.upperBound = position[i] + b2Vec2(radius, radius);
        world->QueryAABB(&query, box);
        for (b2Fixture* f : query.found) {
            const b2Transform& xf = f->GetBody()->GetTransform();
            for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
                b2DistanceInput input;
                b2CircleShape point;
                point.m_radius = 0;
                input.proxyA.Set(&point, 0);
                input.proxyB.Set(f->GetShape(), child);
                input.transformA.Set(position[i], 0);
                input.transformB = xf;
                input.useRadii = true;
                b2SimplexCache cache;
                cache.count = 0;
                b2DistanceOutput out;
                b2Distance(&out, &cache, &input);
                if (out.distance >= radius) continue;
                if (out.distance <= 0) {  // inside: back to where it was, at rest
                    position[i] = before;
                    velocity[i].SetZero();
                    continue;
                }
                b2Vec2 normal = out.pointA - out.pointB;
                normal.Normalize();
                position[i] = out.pointB + radius * normal;
                const float vn = b2Dot(velocity[i], normal);
                if (vn < 0) velocity[i] -= vn * normal;
            }
        }
    }
};

std::unordered_map<CPhysicsWorld*, std::unique_ptr<ParticleSystem>>& Systems() {
    static std::unordered_map<CPhysicsWorld*, std::unique_ptr<ParticleSystem>> systems;
    return systems;
}

ParticleSystem& SystemOf(CPhysicsWorld* w) {
    std::unique_ptr<ParticleSystem>& s = Systems()[w];
    if (!s) s = std::make_unique<ParticleSystem>();
    return *s;
}

uint32_t PackColour(int32_t colour, float alpha) {
    const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(alpha * 255.0f)) & 0xFFu;
    return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | a << 24;
}

// The world, or the message "<name>() The current room ...".
CPhysicsWorld* World(const char* name) {
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) Runtime_ReportError("%s() The current room does not have a physics world representation", name);
    return w;
}

ParticleGroup* GroupAt(ParticleSystem& s, int32_t slot) {
    return slot >= 0 && slot < static_cast<int32_t>(s.groups.size()) ? s.groups[static_cast<size_t>(slot)] : nullptr;
}

bool InsidePolygon(const std::vector<b2Vec2>& pts, b2Vec2 p) {
    if (pts.size() < 3) return false;
    b2PolygonShape polygon;
    polygon.Set(pts.data(), static_cast<int32>(std::min<size_t>(pts.size(), 8)));
    return polygon.TestPoint(b2Transform(b2Vec2(0, 0), b2Rot(0)), p);
}
bool PolygonHasArea(const std::vector<b2Vec2>& p) {
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            for (size_t k = j + 1; k < p.size(); ++k)
                if (std::fabs(b2Cross(p[j] - p[i], p[k] - p[i])) > 1e-6f) return true;
    return false;
}

#define NEEDS_WORLD(name)             \
    CPhysicsWorld* w = World(name);   \
    if (!w) return;                   \
    ParticleSystem& s = SystemOf(w);  \
    (void)s;

void F_Create(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    r = -1.0;
    NEEDS_WORLD("physics_particle_create")
    const float sc = w->scale;
    r = static_cast<double>(s.Add(static_cast<uint32_t>(Arg_GetInt32(args, 0)),
                                  {Arg_GetFloat(args, 1) * sc, Arg_GetFloat(args, 2) * sc},
                                  {Arg_GetFloat(args, 3) * sc, Arg_GetFloat(args, 4) * sc},
                                  PackColour(Arg_GetInt32(args, 5), Arg_GetFloat(args, 6)), Arg_GetInt32(args, 7), -1));
}
void F_Delete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_delete")
    const int32_t i = Arg_GetInt32(args, 0);
    if (i >= 0 && i < s.Count()) s.dead[static_cast<size_t>(i)] = 1;  // outside the particles: ignored
}
template <typename Inside>
void DeleteWhere(ParticleSystem& s, Inside inside) {
    for (int32_t i = 0; i < s.Count(); ++i)
        if (inside(s.position[static_cast<size_t>(i)])) s.dead[static_cast<size_t>(i)] = 1;
}
void F_DeleteCircle(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_delete_region_circle")
    const b2Vec2 c(Arg_GetFloat(args, 0) * w->scale, Arg_GetFloat(args, 1) * w->scale);
    const float rr = Arg_GetFloat(args, 2) * w->scale;
    DeleteWhere(s, [&](b2Vec2 p) { return b2DistanceSquared(p, c) <= rr * rr; });
}
void F_DeleteBox(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_delete_region_box")
    const b2Vec2 c(Arg_GetFloat(args, 0) * w->scale, Arg_GetFloat(args, 1) * w->scale);
    const b2Vec2 h(std::fabs(Arg_GetFloat(args, 2) * w->scale), std::fabs(Arg_GetFloat(args, 3) * w->scale));
    DeleteWhere(s, [&](b2Vec2 p) { return std::fabs(p.x - c.x) <= h.x && std::fabs(p.y - c.y) <= h.y; });
}
void F_DeletePoly(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_delete_region_poly")
    CDS_List* list = DsList_Get(Arg_GetInt32(args, 0));
    if (!list) {
        Runtime_ReportError("Data structure with index does not exist.");
        return;
    }
    std::vector<b2Vec2> pts;
    for (int32_t k = 0; k + 1 < list->Size() && pts.size() < 8; k += 2)
        pts.push_back({static_cast<float>(RValue_ToReal(list->Get(k))) * w->scale,
                       static_cast<float>(RValue_ToReal(list->Get(k + 1))) * w->scale});
    if (!PolygonHasArea(pts)) return;
    DeleteWhere(s, [&](b2Vec2 p) { return InsidePolygon(pts, p); });
}
void F_SetFlags(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_set_flags")
    const int32_t i = Arg_GetInt32(args, 0);
    if (i >= 0 && i < s.Count()) s.flags[static_cast<size_t>(i)] = static_cast<uint32_t>(Arg_GetInt32(args, 1));
}
void F_SetCategoryFlags(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_set_category_flags")
    const int32_t category = Arg_GetInt32(args, 0);
    const uint32_t f = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    for (int32_t i = 0; i < s.Count(); ++i)
        if (category == 0 || s.category[static_cast<size_t>(i)] == category) s.flags[static_cast<size_t>(i)] = f;
}
void F_Count(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) {
    NEEDS_WORLD("physics_particle_count")
    r = static_cast<double>(s.Count());
}

// ---- Groups ----

void F_GroupBegin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_begin")
    GroupDef& d = s.def;
    const float sc = w->scale;
    d.flags = static_cast<uint32_t>(Arg_GetInt32(args, 0));
    d.groupFlags = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    d.position = {Arg_GetFloat(args, 2) * sc, Arg_GetFloat(args, 3) * sc};
    d.angle = -(Arg_GetFloat(args, 4) * kPhysicsPi / 180.0f);
    d.velocity = {Arg_GetFloat(args, 5) * sc, Arg_GetFloat(args, 6) * sc};
    d.angularVelocity = Arg_GetFloat(args, 7) * kPhysicsPi / 180.0f;
    const uint32_t c = PackColour(Arg_GetInt32(args, 8), Arg_GetFloat(args, 9));
    for (int k = 0; k < 4; ++k) d.colour[k] = static_cast<uint8_t>(c >> (8 * k));
    d.strength = Arg_GetFloat(args, 10);
    d.category = Arg_GetInt32(args, 11);
}
void F_GroupCircle(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_circle")
    s.def.shape = GroupDef::CIRCLE;
    s.def.radius = std::fabs(Arg_GetFloat(args, 0) * w->scale);
    s.def.points.clear();
}
void F_GroupBox(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_box")
    float hw = Arg_GetFloat(args, 0), hh = Arg_GetFloat(args, 1);
    if (hw == 0) hw = 1;
    if (hh == 0) hh = 1;
    s.def.shape = GroupDef::BOX;
    s.def.half = {std::fabs(hw * w->scale), std::fabs(hh * w->scale)};
    s.def.points.clear();
}
void F_GroupPolygon(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    NEEDS_WORLD("physics_particle_group_polygon")
    s.def.shape = GroupDef::POLYGON;
    s.def.points.clear();
}
void F_GroupAddPoint(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_add_point")
    if (s.def.shape == GroupDef::POLYGON && s.def.points.size() < 8)
        s.def.points.push_back({Arg_GetFloat(args, 0) * w->scale, Arg_GetFloat(args, 1) * w->scale});
}
void F_GroupEnd(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) {
    r = -1.0;
    NEEDS_WORLD("physics_particle_group_end")
    const GroupDef& d = s.def;
    auto* group = new ParticleGroup{d.groupFlags, d.strength, d.category, d.position, d.angle};
    size_t slot = 0;
    while (slot < s.groups.size() && s.groups[slot]) ++slot;
    if (slot == s.groups.size()) s.groups.resize((3 * s.groups.size() + 3) / 2, nullptr);
    s.groups[slot] = group;
    // The shape in its own coordinates, on a grid of the diameter, placed by the transform.
    std::function<bool(b2Vec2)> inside;
    b2Vec2 lo, hi;
    if (d.shape == GroupDef::CIRCLE) {
        inside = [&d](b2Vec2 p) { return p.LengthSquared() <= d.radius * d.radius; };
        lo = {-d.radius, -d.radius};
        hi = {d.radius, d.radius};
    } else if (d.shape == GroupDef::BOX) {
        inside = [&d](b2Vec2 p) { return std::fabs(p.x) <= d.half.x && std::fabs(p.y) <= d.half.y; };
        lo = -d.half;
        hi = d.half;
    } else if (d.shape == GroupDef::POLYGON && PolygonHasArea(d.points)) {
        inside = [&d](b2Vec2 p) { return InsidePolygon(d.points, p); };
        lo = hi = d.points[0];
        for (b2Vec2 p : d.points) lo = b2Min(lo, p), hi = b2Max(hi, p);
    }
    const float step = 2 * s.radius;
    if (inside && step > 0 && lo.IsValid() && hi.IsValid()) {
        const b2Rot rot(d.angle);
        const uint32_t colour = d.colour[0] | d.colour[1] << 8 | d.colour[2] << 16 | static_cast<uint32_t>(d.colour[3]) << 24;
        // Bounded by the particle limit before any memory is asked for, and the grid walk by a
        // fixed number of points however large or thin the shape.
        const double x0 = std::floor(lo.x / step) * step, y0 = std::floor(lo.y / step) * step;
        const double nx = std::floor((hi.x - x0) / step) + 1, ny = std::floor((hi.y - y0) / step) + 1;
        int64_t budget = int64_t{16} * kHardLimit;
        for (int64_t iy = 0; iy < ny && s.Count() < s.Limit() && budget > 0; ++iy)
            for (int64_t ix = 0; ix < nx && s.Count() < s.Limit() && budget-- > 0; ++ix) {
                const b2Vec2 local(static_cast<float>(x0 + static_cast<double>(ix) * step),
                                   static_cast<float>(y0 + static_cast<double>(iy) * step));
                if (!inside(local)) continue;
                const b2Vec2 offset = b2Mul(rot, local);
                const b2Vec2 v = d.velocity + d.angularVelocity * b2Vec2(-offset.y, offset.x);
                s.Add(d.flags, d.position + offset, v, colour, d.category, static_cast<int32_t>(slot));
            }
    }
    r = static_cast<double>(slot);
}
void F_GroupJoin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_join")
    const int32_t a = Arg_GetInt32(args, 0), b = Arg_GetInt32(args, 1);
    if (a == b || !GroupAt(s, a) || !GroupAt(s, b)) return;
    for (int32_t& g : s.group)
        if (g == b) g = a;
    delete s.groups[static_cast<size_t>(b)];
    s.groups[static_cast<size_t>(b)] = nullptr;
    // Members stay together: the joined group's particles follow the first group's.
    std::vector<int32_t> order(static_cast<size_t>(s.Count()));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int32_t> firstOf(s.groups.size(), -1);
    for (int32_t i = 0; i < s.Count(); ++i) {
        const int32_t g = s.group[static_cast<size_t>(i)];
        if (g >= 0 && firstOf[static_cast<size_t>(g)] < 0) firstOf[static_cast<size_t>(g)] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
        auto key = [&](int32_t i) {
            const int32_t g = s.group[static_cast<size_t>(i)];
            return g >= 0 ? firstOf[static_cast<size_t>(g)] : i;
        };
        return key(x) < key(y);
    });
    s.Reorder(order);
}
void F_GroupDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_delete")
    const int32_t slot = Arg_GetInt32(args, 0);
    if (!GroupAt(s, slot)) return;
    for (int32_t i = 0; i < s.Count(); ++i)
        if (s.group[static_cast<size_t>(i)] == slot) {
            s.dead[static_cast<size_t>(i)] = 1;
            s.group[static_cast<size_t>(i)] = -1;
        }
    delete s.groups[static_cast<size_t>(slot)];
    s.groups[static_cast<size_t>(slot)] = nullptr;
}

// Group measures: particles of mass density x diameter^2.
struct Measures {
    int32_t count = 0;
    float mass = 0, inertia = 0, angularVelocity = 0;
    b2Vec2 centre{0, 0}, velocity{0, 0};
};
Measures Measure(ParticleSystem& s, int32_t slot) {
    Measures m;
    const float each = s.density * 4 * s.radius * s.radius;
    for (int32_t i = 0; i < s.Count(); ++i)
        if (s.group[static_cast<size_t>(i)] == slot && !s.dead[static_cast<size_t>(i)]) {
            ++m.count;
            m.centre += s.position[static_cast<size_t>(i)];
            m.velocity += s.velocity[static_cast<size_t>(i)];
        }
    if (m.count == 0) return m;
    m.centre *= 1.0f / static_cast<float>(m.count);
    m.velocity *= 1.0f / static_cast<float>(m.count);
    m.mass = each * static_cast<float>(m.count);
    float angular = 0;
    for (int32_t i = 0; i < s.Count(); ++i)
        if (s.group[static_cast<size_t>(i)] == slot && !s.dead[static_cast<size_t>(i)]) {
            const b2Vec2 r = s.position[static_cast<size_t>(i)] - m.centre;
            m.inertia += each * r.LengthSquared();
            angular += each * b2Cross(r, s.velocity[static_cast<size_t>(i)] - m.velocity);
        }
    if (m.inertia > 0) m.angularVelocity = angular / m.inertia;
    return m;
}

#define GROUP_GETTER(Function, name, expression)                                   \
    void Function(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* args) {    \
        r = 0.0;                                                                   \
        NEEDS_WORLD(name)                                                          \
        const int32_t slot = Arg_GetInt32(args, 0);                                \
        ParticleGroup* g = GroupAt(s, slot);                                       \
        if (!g) return;                                                            \
        const Measures m = Measure(s, slot);                                       \
        (void)m;                                                                   \
        r = static_cast<double>(expression);                                       \
    }
GROUP_GETTER(F_GroupCount, "physics_particle_group_count", m.count)
GROUP_GETTER(F_GroupMass, "physics_particle_group_get_mass", m.mass)
GROUP_GETTER(F_GroupInertia, "physics_particle_group_get_inertia", m.inertia)
GROUP_GETTER(F_GroupCentreX, "physics_particle_group_get_centre_x", m.centre.x / w->scale)
GROUP_GETTER(F_GroupCentreY, "physics_particle_group_get_centre_y", m.centre.y / w->scale)
GROUP_GETTER(F_GroupVelX, "physics_particle_group_get_vel_x", m.velocity.x / w->scale)
GROUP_GETTER(F_GroupVelY, "physics_particle_group_get_vel_y", m.velocity.y / w->scale)
GROUP_GETTER(F_GroupAngVel, "physics_particle_group_get_ang_vel", m.angularVelocity * 180.0f / kPhysicsPi)
GROUP_GETTER(F_GroupX, "physics_particle_group_get_x", g->position.x / w->scale)
GROUP_GETTER(F_GroupY, "physics_particle_group_get_y", g->position.y / w->scale)
GROUP_GETTER(F_GroupAngle, "physics_particle_group_get_angle", g->angle * 180.0f / kPhysicsPi)
GROUP_GETTER(F_GetGroupFlags, "physics_particle_get_group_flags", g->groupFlags)

void F_SetGroupFlags(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_set_group_flags")
    if (ParticleGroup* g = GroupAt(s, Arg_GetInt32(args, 0))) g->groupFlags = static_cast<uint32_t>(Arg_GetInt32(args, 1));
}

// ---- Settings ----

#define SETTING(Getter, Setter, getName, setName, field, toScript, fromScript)   \
    void Getter(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) {           \
        r = -1.0;                                                                  \
        NEEDS_WORLD(getName)                                                       \
        const float v = static_cast<float>(s.field);                               \
        r = static_cast<double>(toScript);                                         \
    }                                                                              \
    void Setter(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {        \
        NEEDS_WORLD(setName)                                                       \
        const float v = Arg_GetFloat(args, 0);                                     \
        s.field = static_cast<decltype(s.field)>(fromScript);                      \
    }
SETTING(F_GetMaxCount, F_SetMaxCount, "physics_particle_max_count", "physics_particle_set_max_count", maxCount, v,
        std::max(0.0f, v))
SETTING(F_GetRadius, F_SetRadius, "physics_particle_radius", "physics_particle_set_radius", radius, v / w->scale,
        std::max(b2_linearSlop, v * w->scale))
SETTING(F_GetDensity, F_SetDensity, "physics_particle_density", "physics_particle_set_density", density, v, v)
SETTING(F_GetDamping, F_SetDamping, "physics_particle_damping", "physics_particle_set_damping", damping, v, v)
SETTING(F_GetGravityScale, F_SetGravityScale, "physics_particle_gravity_scale", "physics_particle_set_gravity_scale",
        gravityScale, v, v)

// ---- Data into buffers ----

void WriteRange(CPhysicsWorld* w, ParticleSystem& s, IBuffer* buffer, uint32_t wanted, int32_t first, int32_t last) {
    if (!(first >= 0 && first < s.Count() && first <= last && last <= s.Count())) return;
    const int32_t saved = buffer->m_position;
    RValue v;
    auto put = [&](int32_t type, double value) {
        v = value;
        Buffer_WriteValue(buffer, type, &v);
    };
    for (int32_t i = first; i < last; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (wanted & 1) put(eBuffer_U32, s.flags[k]);
        if (wanted & 2) {
            put(eBuffer_F32, s.position[k].x / w->scale);
            put(eBuffer_F32, s.position[k].y / w->scale);
        }
        if (wanted & 4) {
            put(eBuffer_F32, s.velocity[k].x / w->scale);
            put(eBuffer_F32, s.velocity[k].y / w->scale);
        }
        if (wanted & 8) {
            const uint32_t c = s.colour[k];
            put(eBuffer_U32, (c & 0xFF000000u) | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu));
        }
        if (wanted & 16) put(eBuffer_S32, s.category[k]);
    }
    buffer->m_position = saved;
}
IBuffer* BufferOrReport(int32_t index) {
    IBuffer* b = Buffer_Get(index);
    if (!b) Runtime_ReportError("Illegal Buffer Index");
    return b;
}
void F_GetData(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    r = -1.0;
    NEEDS_WORLD("physics_particle_data")
    if (IBuffer* b = BufferOrReport(Arg_GetInt32(args, 0)))
        WriteRange(w, s, b, static_cast<uint32_t>(Arg_GetInt32(args, 1)), 0, s.Count());
}
// Registered with two arguments: the flags come only when a third is passed.
void F_GetDataParticle(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    r = -1.0;
    NEEDS_WORLD("physics_particle_get_data_particle")
    const int32_t i = Arg_GetInt32(args, 0);
    if (IBuffer* b = BufferOrReport(Arg_GetInt32(args, 1)))
        WriteRange(w, s, b, argc > 2 ? static_cast<uint32_t>(Arg_GetInt32(args, 2)) : 0u, i, i + 1);
}
void F_GroupGetData(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    r = -1.0;
    NEEDS_WORLD("physics_particle_group_get_data")
    const int32_t slot = Arg_GetInt32(args, 0);
    IBuffer* b = BufferOrReport(Arg_GetInt32(args, 1));
    int32_t first = 0, end = 0;
    if (b && GroupAt(s, slot) && s.Range(slot, &first, &end))
        WriteRange(w, s, b, static_cast<uint32_t>(Arg_GetInt32(args, 2)), first, end);
}

// ---- Drawing ----

constexpr int32_t kBatchVertices = 16380;  // 2730 particles a request

struct DrawVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(DrawVertex) == 24);

// Every selected particle as a quad of the sprite frame: corners (ox, oy) relative to the
// particle from corner(), turned by the angle (radians, 0: unturned); colour(i) per particle.
template <typename Colour>
void DrawParticles(CPhysicsWorld* w, ParticleSystem& s, RValue* args, float xscale, float yscale, float angle,
                   Colour colour) {
    const uint32_t mask = static_cast<uint32_t>(Arg_GetInt32(args, 0));
    const int32_t category = Arg_GetInt32(args, 1);
    const CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 2));
    if (!sprite || sprite->frames.empty()) return;
    const int32_t frames = static_cast<int32_t>(sprite->frames.size());
    int32_t frame = Arg_GetInt32(args, 3) % frames;
    if (frame < 0) frame += frames;
    const TPageEntry* entry = sprite->frames[static_cast<size_t>(frame)];
    if (!entry) return;
    TexturePage* page = GR_Texture_Get(entry->texturePage);
    if (!page || !page->texture) return;
    std::vector<int32_t> chosen;
    for (int32_t i = 0; i < s.Count(); ++i) {
        const uint32_t f = s.flags[static_cast<size_t>(i)];
        if ((f == 0 || (f & mask)) && (category == 0 || s.category[static_cast<size_t>(i)] == category))
            chosen.push_back(i);
    }
    if (chosen.empty()) return;
    // A frame cropped to nothing is drawn one pixel wide and high; the frame itself stays as it is.
    const float cw = entry->croppedWidth ? entry->croppedWidth : 1, ch = entry->croppedHeight ? entry->croppedHeight : 1;
    const float left = (entry->xOffset - sprite->xoffset) * xscale, top = (entry->yOffset - sprite->yoffset) * yscale;
    const float right = left + cw * xscale, bottom = top + ch * yscale;
    const float u0 = entry->x * page->inverseTextureWidth, v0 = entry->y * page->inverseTextureHeight;
    const float u1 = (entry->x + entry->width) * page->inverseTextureWidth;
    const float v1 = (entry->y + entry->height) * page->inverseTextureHeight;
    const bool turned = std::fabs(angle) >= 0.001f;
    const float c = std::cos(angle), sn = std::sin(angle);
    const float z = GR_Draw_GetDepth();
    const float ox[4] = {left, right, right, left}, oy[4] = {top, top, bottom, bottom};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    const int order[6] = {0, 1, 2, 2, 3, 0};
    const int32_t perBatch = kBatchVertices / 6;
    for (size_t at = 0; at < chosen.size(); at += static_cast<size_t>(perBatch)) {
        const int32_t n = static_cast<int32_t>(std::min(chosen.size() - at, static_cast<size_t>(perBatch)));
        auto* v = static_cast<DrawVertex*>(Graphics::AllocVerts(PR_TRIANGLELIST, page->texture, VERTEX_TEX_COLOUR_POS, n * 6));
        if (!v) return;
        for (int32_t q = 0; q < n; ++q) {
            const int32_t i = chosen[at + static_cast<size_t>(q)];
            const b2Vec2 p = (1.0f / w->scale) * s.position[static_cast<size_t>(i)];
            const uint32_t col = colour(i);
            for (int k = 0; k < 6; ++k) {
                const int corner = order[k];
                float x = ox[corner], y = oy[corner];
                if (turned) {
                    const float tx = x * c + y * sn, ty = -x * sn + y * c;
                    x = tx, y = ty;
                }
                v[q * 6 + k] = {us[corner], vs[corner], col, p.x + x, p.y + y, z};
            }
        }
    }
}

void F_Draw(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particles_draw")
    DrawParticles(w, s, args, 1, 1, 0, [&s](int32_t i) { return s.colour[static_cast<size_t>(i)]; });
}
void F_DrawExt(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particles_draw")
    const float alpha = std::clamp(Arg_GetFloat(args, 8) * 255.0f, 0.0f, 255.0f);
    const uint32_t colour = static_cast<uint32_t>(alpha) << 24 | (static_cast<uint32_t>(Arg_GetInt32(args, 7)) & 0xFFFFFFu);
    DrawParticles(w, s, args, Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6) * kPhysicsPi / 180.0f,
                  [colour](int32_t) { return colour; });
}

}  // namespace

void Physics_StepParticles(CPhysicsWorld* world, float dt) {
    auto it = Systems().find(world);
    if (it != Systems().end()) it->second->Step(world->kit(), dt);
}

void Physics_ForgetWorldParticles(CPhysicsWorld* world) { Systems().erase(world); }

void Physics_RegisterParticleBuiltins() {
    const BuiltinDef kDefs[] = {
        {"physics_particle_create", F_Create, 8},
        {"physics_particle_delete", F_Delete, 1},
        {"physics_particle_delete_region_circle", F_DeleteCircle, 3},
        {"physics_particle_delete_region_box", F_DeleteBox, 4},
        {"physics_particle_delete_region_poly", F_DeletePoly, 1},
        {"physics_particle_set_flags", F_SetFlags, 2},
        {"physics_particle_set_category_flags", F_SetCategoryFlags, 2},
        {"physics_particle_draw", F_Draw, 4},
        {"physics_particle_draw_ext", F_DrawExt, 9},
        {"physics_particle_count", F_Count, 0},
        {"physics_particle_get_data", F_GetData, 2},
        {"physics_particle_get_data_particle", F_GetDataParticle, 2},
        {"physics_particle_group_begin", F_GroupBegin, 12},
        {"physics_particle_group_circle", F_GroupCircle, 2},
        {"physics_particle_group_box", F_GroupBox, 3},
        {"physics_particle_group_polygon", F_GroupPolygon, 1},
        {"physics_particle_group_add_point", F_GroupAddPoint, 3},
        {"physics_particle_group_end", F_GroupEnd, 0},
        {"physics_particle_group_join", F_GroupJoin, 2},
        {"physics_particle_group_delete", F_GroupDelete, 1},
        {"physics_particle_group_count", F_GroupCount, 1},
        {"physics_particle_group_get_data", F_GroupGetData, 3},
        {"physics_particle_group_get_mass", F_GroupMass, 1},
        {"physics_particle_group_get_inertia", F_GroupInertia, 1},
        {"physics_particle_group_get_centre_x", F_GroupCentreX, 1},
        {"physics_particle_group_get_centre_y", F_GroupCentreY, 1},
        {"physics_particle_group_get_vel_x", F_GroupVelX, 1},
        {"physics_particle_group_get_vel_y", F_GroupVelY, 1},
        {"physics_particle_group_get_ang_vel", F_GroupAngVel, 1},
        {"physics_particle_group_get_x", F_GroupX, 1},
        {"physics_particle_group_get_y", F_GroupY, 1},
        {"physics_particle_group_get_angle", F_GroupAngle, 1},
        {"physics_particle_set_group_flags", F_SetGroupFlags, 2},
        {"physics_particle_get_group_flags", F_GetGroupFlags, 1},
        {"physics_particle_get_max_count", F_GetMaxCount, 0},
        {"physics_particle_get_radius", F_GetRadius, 0},
        {"physics_particle_get_density", F_GetDensity, 0},
        {"physics_particle_get_damping", F_GetDamping, 0},
        {"physics_particle_get_gravity_scale", F_GetGravityScale, 0},
        {"physics_particle_set_max_count", F_SetMaxCount, 1},
        {"physics_particle_set_radius", F_SetRadius, 1},
        {"physics_particle_set_density", F_SetDensity, 1},
        {"physics_particle_set_damping", F_SetDamping, 1},
        {"physics_particle_set_gravity_scale", F_SetGravityScale, 1},
    };
    Function_AddGroup(kDefs, static_cast<int32_t>(sizeof kDefs / sizeof kDefs[0]));
}
