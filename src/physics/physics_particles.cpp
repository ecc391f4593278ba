// The particle built-ins over the world's particle system (physics/particle_system.h): single
// particles, groups assembled across calls, settings, data into buffers and drawing.
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_list.h"
#include "physics/particle_system.h"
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

using namespace physics;

namespace {

// Lets scripts create, change, measure, export and draw particles, with one ParticleSystem per
// physics world kept in this map. Each script handler looks up the current world, reports an error
// and returns if there is none, and otherwise works on that world's system. A group is assembled
// across calls in the system's shared def: begin, then a shape, then polygon points if needed,
// then end. Script lengths are multiplied by the world's scale on the way in and divided by it on
// the way out. Physics_StepParticles advances a world's particles, and
// Physics_ForgetWorldParticles must run before a world's address can be reused.
std::unordered_map<CPhysicsWorld*, std::unique_ptr<ParticleSystem>>& Systems() {
    static std::unordered_map<CPhysicsWorld*, std::unique_ptr<ParticleSystem>> systems;
    return systems;
}

// The first request for a world creates its system, even when that request only reads a setting.
// The reference stays valid while other worlds are added, because the map owns the system through
// a pointer and a rehash does not move it; it ends when the world is forgotten.
ParticleSystem& SystemOf(CPhysicsWorld* w) {
    std::unique_ptr<ParticleSystem>& s = Systems()[w];
    if (!s) s = std::make_unique<ParticleSystem>();
    return *s;
}

// Alpha goes into the top byte and the colour's own top byte is discarded. The product is
// truncated, not rounded: alpha 0.5 gives 127, so colour 0x0000FF becomes 0x7F0000FF.
uint32_t PackColour(int32_t colour, float alpha) {
    const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(alpha * 255.0f)) & 0xFFu;
    return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | a << 24;
}

// The world, or the message "<name>() The current room ...".
CPhysicsWorld* World(const char* name) {
    // Reports and returns null, so the caller still has to leave; NEEDS_WORLD does that for the
    // handlers.
    CPhysicsWorld* w = Physics_CurrentWorld();
    if (!w) Runtime_ReportError("%s() The current room does not have a physics world representation", name);
    return w;
}

ParticleGroup* GroupAt(ParticleSystem& s, int32_t slot) { return s.GroupAt(slot); }

// Declares w and s in the handler's own scope and returns from the handler when there is no world.
// A handler with a result must therefore set its fallback before this line, as the ones that start
// with r = -1.0 do.
#define NEEDS_WORLD(name)             \
    CPhysicsWorld* w = World(name);   \
    if (!w) return;                   \
    ParticleSystem& s = SystemOf(w);  \
    (void)s;

void F_Create(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    r = -1.0;
    NEEDS_WORLD("physics_particle_create")
    const float sc = w->scale;
    // Position and velocity are both lengths to the simulation, so both take the scale. The script
    // receives whatever Add returns.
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
// Takes a test on a position in world units, so callers scale their region first. Particles are
// only marked, which keeps indices steady during the loop, and marking one twice changes nothing.
template <typename Inside>
void DeleteWhere(ParticleSystem& s, Inside inside) {
    for (int32_t i = 0; i < s.Count(); ++i)
        if (inside(s.position[static_cast<size_t>(i)])) s.dead[static_cast<size_t>(i)] = 1;
}
void F_DeleteCircle(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_delete_region_circle")
    const b2Vec2 c(Arg_GetFloat(args, 0) * w->scale, Arg_GetFloat(args, 1) * w->scale);
    // Kept unsquared here and squared in the comparison, which avoids a square root and makes the
    // sign of the radius irrelevant. With scale 0.1 a radius of 20 becomes 2, and particles with a
    // squared distance up to and including 4 are marked.
    const float rr = Arg_GetFloat(args, 2) * w->scale;
    DeleteWhere(s, [&](b2Vec2 p) { return b2DistanceSquared(p, c) <= rr * rr; });
}
void F_DeleteBox(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_delete_region_box")
    const b2Vec2 c(Arg_GetFloat(args, 0) * w->scale, Arg_GetFloat(args, 1) * w->scale);
    // These are half extents: a width argument of 10 reaches 10 units to each side of the centre.
    // The absolute value matters, since a negative extent would match nothing.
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
    // The list is flat, x then y for each corner. Reading stops after eight corners, and a last
    // value without a partner is ignored: five values give two corners.
    std::vector<b2Vec2> pts;
    for (int32_t k = 0; k + 1 < list->Size() && pts.size() < 8; k += 2)
        pts.push_back({static_cast<float>(RValue_ToReal(list->Get(k))) * w->scale,
                       static_cast<float>(RValue_ToReal(list->Get(k + 1))) * w->scale});
    // A polygon without area encloses nothing, so the call ends here without marking a particle.
    if (!ParticlePolygonHasArea(pts)) return;
    DeleteWhere(s, [&](b2Vec2 p) { return ParticleInsidePolygon(pts, p); });
}
void F_SetFlags(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_set_flags")
    const int32_t i = Arg_GetInt32(args, 0);
    // Replaces the whole flag word; to add one flag, a script has to pass the old flags along with
    // it.
    if (i >= 0 && i < s.Count()) s.flags[static_cast<size_t>(i)] = static_cast<uint32_t>(Arg_GetInt32(args, 1));
}
void F_SetCategoryFlags(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_set_category_flags")
    const int32_t category = Arg_GetInt32(args, 0);
    const uint32_t f = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    // Category 0 is a wildcard here: it reaches the particles of all categories, not just those
    // whose category is 0.
    for (int32_t i = 0; i < s.Count(); ++i)
        if (category == 0 || s.category[static_cast<size_t>(i)] == category) s.flags[static_cast<size_t>(i)] = f;
}
void F_Count(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) {
    r = -1.0;
    NEEDS_WORLD("physics_particle_count")
    r = static_cast<double>(s.Count());
}

// ---- Groups ----

void F_GroupBegin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Fills the part of def that does not depend on the shape. Shape, radius, half extents and
    // points are left untouched; the circle, box and polygon calls set those. Since def lives in
    // the system, these values persist until later calls change them.
    NEEDS_WORLD("physics_particle_group_begin")
    ParticleGroupDef& d = s.def;
    const float sc = w->scale;
    d.flags = static_cast<uint32_t>(Arg_GetInt32(args, 0));
    d.groupFlags = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    d.position = {Arg_GetFloat(args, 2) * sc, Arg_GetFloat(args, 3) * sc};
    // Degrees become radians and the sign is flipped: 90 gives about -1.571. The angular velocity
    // below is converted without the flip.
    d.angle = -(Arg_GetFloat(args, 4) * kPhysicsPi / 180.0f);
    d.velocity = {Arg_GetFloat(args, 5) * sc, Arg_GetFloat(args, 6) * sc};
    d.angularVelocity = Arg_GetFloat(args, 7) * kPhysicsPi / 180.0f;
    const uint32_t c = PackColour(Arg_GetInt32(args, 8), Arg_GetFloat(args, 9));
    // Splits the packed colour from the lowest byte up, so alpha lands in colour[3]: 0x7F0000FF
    // gives 0xFF, 0, 0, 0x7F.
    for (int k = 0; k < 4; ++k) d.colour[k] = static_cast<uint8_t>(c >> (8 * k));
    d.strength = Arg_GetFloat(args, 10);
    d.category = Arg_GetInt32(args, 11);
}
void F_GroupCircle(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_circle")
    s.def.shape = ParticleGroupDef::CIRCLE;
    s.def.radius = std::fabs(Arg_GetFloat(args, 0) * w->scale);
    // Drops points collected for an earlier polygon, so they cannot linger in the shared def.
    s.def.points.clear();
}
void F_GroupBox(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_box")
    float hw = Arg_GetFloat(args, 0), hh = Arg_GetFloat(args, 1);
    // A zero half size becomes one script unit. This happens before scaling, so the box gets 1 *
    // scale rather than one world unit.
    if (hw == 0) hw = 1;
    if (hh == 0) hh = 1;
    s.def.shape = ParticleGroupDef::BOX;
    s.def.half = {std::fabs(hw * w->scale), std::fabs(hh * w->scale)};
    s.def.points.clear();
}
void F_GroupPolygon(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    NEEDS_WORLD("physics_particle_group_polygon")
    s.def.shape = ParticleGroupDef::POLYGON;
    // Starts the outline from empty. This call has to precede the add_point calls, which are
    // ignored for other shapes and whose earlier points would be lost here.
    s.def.points.clear();
}
void F_GroupAddPoint(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Points past the eighth are dropped silently, as are points added while the shape is a circle
    // or box.
    NEEDS_WORLD("physics_particle_group_add_point")
    if (s.def.shape == ParticleGroupDef::POLYGON && s.def.points.size() < 8)
        s.def.points.push_back({Arg_GetFloat(args, 0) * w->scale, Arg_GetFloat(args, 1) * w->scale});
}
// Builds the group from what the earlier calls left in def and hands the script CreateGroup's
// return value, or -1 without a world.
void F_GroupEnd(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue*) {
    r = -1.0;
    NEEDS_WORLD("physics_particle_group_end")
    r = static_cast<double>(s.CreateGroup());
}
void F_GroupJoin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_join")
    s.JoinGroups(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}
void F_GroupDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    NEEDS_WORLD("physics_particle_group_delete")
    s.DeleteGroup(Arg_GetInt32(args, 0));
}

// Group measures: particles of mass density x diameter^2.
struct Measures {
    // All values are in world units. The zeros double as the answer for a group without live
    // particles.
    int32_t count = 0;
    float mass = 0, inertia = 0, angularVelocity = 0;
    b2Vec2 centre{0, 0}, velocity{0, 0};
};
// Works in two passes, because inertia and spin are relative to the centre and mean velocity that
// the first pass finds. Particles marked dead are skipped in both, so a deletion shows in the
// measures at once.
Measures Measure(ParticleSystem& s, int32_t slot) {
    Measures m;
    // The diameter squared is 4 * radius * radius: density 2 and radius 0.5 give a mass of 2 per
    // particle.
    const float each = s.density * 4 * s.radius * s.radius;
    for (int32_t i = 0; i < s.Count(); ++i)
        if (s.group[static_cast<size_t>(i)] == slot && !s.dead[static_cast<size_t>(i)]) {
            ++m.count;
            m.centre += s.position[static_cast<size_t>(i)];
            m.velocity += s.velocity[static_cast<size_t>(i)];
        }
    // Leaves before the divisions by the count below.
    if (m.count == 0) return m;
    m.centre *= 1.0f / static_cast<float>(m.count);
    m.velocity *= 1.0f / static_cast<float>(m.count);
    m.mass = each * static_cast<float>(m.count);
    float angular = 0;
    for (int32_t i = 0; i < s.Count(); ++i)
        if (s.group[static_cast<size_t>(i)] == slot && !s.dead[static_cast<size_t>(i)]) {
            const b2Vec2 r = s.position[static_cast<size_t>(i)] - m.centre;
            // Each particle counts as a point mass, so a lone particle has zero inertia.
            m.inertia += each * r.LengthSquared();
            angular += each * b2Cross(r, s.velocity[static_cast<size_t>(i)] - m.velocity);
        }
    // Angular momentum over inertia, in radians. Two particles of mass 1 at (-1,0) and (1,0),
    // moving at (0,-1) and (0,1), give 2 / 2 = 1. With zero inertia there is nothing to divide by,
    // and the spin stays 0.
    if (m.inertia > 0) m.angularVelocity = angular / m.inertia;
    return m;
}

// -1 without a world; 0 for a slot that holds no group.
#define GROUP_GETTER(Function, name, expression)                                   \
    void Function(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* args) {    \
        r = -1.0;                                                                  \
        NEEDS_WORLD(name)                                                          \
        r = 0.0;                                                                   \
        const int32_t slot = Arg_GetInt32(args, 0);                                \
        ParticleGroup* g = GroupAt(s, slot);                                       \
        if (!g) return;                                                            \
        const Measures m = Measure(s, slot);                                       \
        (void)m;                                                                   \
        r = static_cast<double>(expression);                                       \
    }
// The last argument is pasted into the generated handler, so it may use m, g, w and s. Positions
// and velocities are converted back to script units and angles to degrees, while mass and inertia
// stay in world units. Each getter runs a full Measure, even those that read only g, so a call
// costs time in proportion to all particles in the system.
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
    // Overwrites the group's flags as a whole; a slot without a group is ignored.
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
// The two trailing expressions work on a local v: the stored field in the getter, the script's
// argument in the setter. The result is cast to the field's own type. Max count is held at 0 or
// above. Radius is scaled and held at b2_linearSlop or above, so after a tiny value the getter
// reports the raised one. Density, damping and gravity scale are stored as given.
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
    // The range is half open, from first up to but excluding last. A range that does not fit is
    // refused whole and silently, and an empty system always ends here because first must be below
    // the count.
    if (!(first >= 0 && first < s.Count() && first <= last && last <= s.Count())) return;
    // Values are written from the buffer's current position, which is put back at the end, so a
    // script can read the data straight away without seeking.
    const int32_t saved = buffer->m_position;
    RValue v;
    auto put = [&](int32_t type, double value) {
        v = value;
        Buffer_WriteValue(buffer, type, &v);
    };
    // Records are interleaved per particle, with fields in a fixed order whatever the mask: flags,
    // position, velocity, colour, category. A mask of 3 writes flags, x, y for one particle, then
    // the same for the next.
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
            // Swaps the lowest and third bytes and keeps the other two in place: 0x80112233 is
            // written as 0x80332211.
            put(eBuffer_U32, (c & 0xFF000000u) | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu));
        }
        if (wanted & 16) put(eBuffer_S32, s.category[k]);
    }
    buffer->m_position = saved;
}
// Still returns null after reporting, so callers must test the result.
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
    // A range of one particle; WriteRange's check also rejects an index outside the particles.
    if (IBuffer* b = BufferOrReport(Arg_GetInt32(args, 1)))
        WriteRange(w, s, b, argc > 2 ? static_cast<uint32_t>(Arg_GetInt32(args, 2)) : 0u, i, i + 1);
}
void F_GroupGetData(RValue& r, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    r = -1.0;
    NEEDS_WORLD("physics_particle_group_get_data")
    const int32_t slot = Arg_GetInt32(args, 0);
    // Looked up before the group is checked, so a bad buffer index is reported even when the slot
    // is empty.
    IBuffer* b = BufferOrReport(Arg_GetInt32(args, 1));
    int32_t first = 0, end = 0;
    // A group's particles are taken as one contiguous run of indices, which Range supplies.
    // GroupAt is asked first, so Range is called just for slots that hold a group.
    if (b && GroupAt(s, slot) && s.Range(slot, &first, &end))
        WriteRange(w, s, b, static_cast<uint32_t>(Arg_GetInt32(args, 2)), first, end);
}

// ---- Drawing ----

constexpr int32_t kBatchVertices = 16380;  // 2730 particles a request

// Vertices are written straight into the batcher's memory as VERTEX_TEX_COLOUR_POS, so field order
// and size are part of that format. Six four-byte fields give the 24 bytes asserted below.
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
    // Both draw calls share their first four arguments: flag mask, category, sprite and frame.
    const uint32_t mask = static_cast<uint32_t>(Arg_GetInt32(args, 0));
    const int32_t category = Arg_GetInt32(args, 1);
    const CSprite* sprite = Sprite_Get(Arg_GetInt32(args, 2));
    if (!sprite || sprite->frames.empty()) return;
    const int32_t frames = static_cast<int32_t>(sprite->frames.size());
    // Wraps the frame in both directions. The remainder keeps the sign, hence the correction: with
    // 4 frames, 5 gives 1 and -1 gives 3. The empty check above also prevents a division by zero
    // here.
    int32_t frame = Arg_GetInt32(args, 3) % frames;
    if (frame < 0) frame += frames;
    const TPageEntry* entry = sprite->frames[static_cast<size_t>(frame)];
    if (!entry) return;
    TexturePage* page = GR_Texture_Get(entry->texturePage);
    if (!page || !page->texture) return;
    // Indices are collected first so that each vertex request below can be sized exactly.
    std::vector<int32_t> chosen;
    for (int32_t i = 0; i < s.Count(); ++i) {
        // Particles without flags pass any mask. With mask 2, flags 0 and 6 are drawn and flags 4
        // are not; category 0 again accepts all categories.
        const uint32_t f = s.flags[static_cast<size_t>(i)];
        if ((f == 0 || (f & mask)) && (category == 0 || s.category[static_cast<size_t>(i)] == category))
            chosen.push_back(i);
    }
    if (chosen.empty()) return;
    // A frame cropped to nothing is drawn one pixel wide and high; the frame itself stays as it is.
    const float cw = entry->croppedWidth ? entry->croppedWidth : 1, ch = entry->croppedHeight ? entry->croppedHeight : 1;
    // Corners are measured from the sprite's origin. A crop offset of 4, an origin of 16 and a
    // scale of 2 put left at -24, and a cropped width of 10 puts right at -4. A negative scale
    // mirrors the quad.
    const float left = (entry->xOffset - sprite->xoffset) * xscale, top = (entry->yOffset - sprite->yoffset) * yscale;
    const float right = left + cw * xscale, bottom = top + ch * yscale;
    // Texture coordinates use the entry's size on the page, while the quad above uses the cropped
    // size, so the two may differ.
    const float u0 = entry->x * page->inverseTextureWidth, v0 = entry->y * page->inverseTextureHeight;
    const float u1 = (entry->x + entry->width) * page->inverseTextureWidth;
    const float v1 = (entry->y + entry->height) * page->inverseTextureHeight;
    // Turns below 0.001 radians skip the rotation for each vertex.
    const bool turned = std::fabs(angle) >= 0.001f;
    const float c = std::cos(angle), sn = std::sin(angle);
    const float z = GR_Draw_GetDepth();
    const float ox[4] = {left, right, right, left}, oy[4] = {top, top, bottom, bottom};
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Two triangles sharing the diagonal between corners 0 and 2.
    const int order[6] = {0, 1, 2, 2, 3, 0};
    const int32_t perBatch = kBatchVertices / 6;
    // 6000 chosen particles go out as requests for 2730, 2730 and 540. The batch limit is a
    // multiple of 6, so no quad is split between requests.
    for (size_t at = 0; at < chosen.size(); at += static_cast<size_t>(perBatch)) {
        const int32_t n = static_cast<int32_t>(std::min(chosen.size() - at, static_cast<size_t>(perBatch)));
        auto* v = static_cast<DrawVertex*>(Graphics::AllocVerts(PR_TRIANGLELIST, page->texture, VERTEX_TEX_COLOUR_POS, n * 6));
        // Stops drawing; batches filled earlier are left as they are.
        if (!v) return;
        for (int32_t q = 0; q < n; ++q) {
            const int32_t i = chosen[at + static_cast<size_t>(q)];
            // Only the position is converted from world units. The corner offsets are already in
            // script units, so the world's scale does not affect the sprite's size.
            const b2Vec2 p = (1.0f / w->scale) * s.position[static_cast<size_t>(i)];
            const uint32_t col = colour(i);
            for (int k = 0; k < 6; ++k) {
                const int corner = order[k];
                float x = ox[corner], y = oy[corner];
                if (turned) {
                    // Both results are computed before x and y are overwritten, since each needs
                    // the two old values. A turn of 90 degrees takes (1,0) to (0,-1).
                    const float tx = x * c + y * sn, ty = -x * sn + y * c;
                    x = tx, y = ty;
                }
                v[q * 6 + k] = {us[corner], vs[corner], col, p.x + x, p.y + y, z};
            }
        }
    }
}

void F_Draw(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Unscaled and unturned, with each particle in its own stored colour.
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

// Uses find instead of SystemOf, so stepping a world that has had no particle calls does not
// create a system for it.
void Physics_StepParticles(CPhysicsWorld* world, float dt) {
    auto it = Systems().find(world);
    if (it != Systems().end()) it->second->Step(world->kit(), dt);
}

// Destroys the world's particles, groups and settings. The map is keyed by address, so an entry
// left behind would pass its particles to a new world allocated at the same place. A world without
// an entry is no problem.
void Physics_ForgetWorldParticles(CPhysicsWorld* world) { Systems().erase(world); }

void Physics_RegisterParticleBuiltins() {
    // Each row holds the script name, the handler and the argument count. Handlers index args
    // without checking, so the count has to cover the highest index read: draw_ext reads args[8]
    // and needs 9. Only get_data_particle looks at argc, for its optional third argument.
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
    // The row count is computed from the array, so adding a row needs no other change here.
    Function_AddGroup(kDefs, static_cast<int32_t>(sizeof kDefs / sizeof kDefs[0]));
}
