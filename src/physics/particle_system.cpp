// The particle system's arrays, groups and step.
#include "physics/particle_system.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <unordered_map>

#include <box2d/b2_distance.h>

namespace physics {

namespace {

// Strengths of the behaviours, per step (velocities are in metres per second, so most are
// scaled by the critical velocity: one diameter per step).
constexpr float kViscousStrength = 0.25f;
constexpr float kPowderStrength = 0.5f;
// A contact's weight is 1 minus distance over diameter, so 0.25 is reached at 3/4 of a diameter.
constexpr float kPowderMinWeight = 0.25f;  // powder repels once closer than 3/4 of a diameter
constexpr float kTensionPressureStrength = 0.2f;
constexpr float kTensionNormalStrength = 0.2f;
constexpr float kMaxVelocityVariation = 0.5f;
constexpr float kEjectionStrength = 0.5f;
constexpr float kElasticStrength = 0.25f;
constexpr float kSpringStrength = 0.25f;
constexpr int32_t kColourMixing = 128;  // of 256: half the difference a step
// Contacts a particle starts (and bonds a join gives it): a packed grid has at most a handful,
// and the bound keeps a crowd squeezed under a grown radius from asking for n^2 of them.
constexpr int32_t kMaxContactsEach = 16;

// Puts x in the upper and y in the lower 32 bits. Cells whose coordinates differ by a multiple of
// 2^32 share a key; the neighbour searches compare real distances afterwards, so such a clash
// costs time but makes no false contact.
int64_t CellKey(int64_t x, int64_t y) { return (x << 32) ^ (y & 0xFFFFFFFF); }
// The grid cell of a coordinate (positions are finite; far ones share the outermost cells).
int64_t CellOf(float v, float size) {
    // Floor keeps cells equally wide across zero: with size 1, -0.5 falls in cell -1 and 0.5 in
    // cell 0, where plain truncation would put both in 0. The clamp keeps the conversion to an
    // integer within range.
    const double cell = std::floor(static_cast<double>(v) / static_cast<double>(size));
    return static_cast<int64_t>(std::clamp(cell, -1e15, 1e15));
}

}  // namespace

// Builds a Box2D polygon from at most the first 8 points on every call. Box2D asserts on points
// without area, so ParticlePolygonHasArea has to be asked first, as CreateGroup does.
bool ParticleInsidePolygon(const std::vector<b2Vec2>& pts, b2Vec2 p) {
    if (pts.size() < 3) return false;
    b2PolygonShape polygon;
    polygon.Set(pts.data(), static_cast<int32>(std::min<size_t>(pts.size(), 8)));
    return polygon.TestPoint(b2Transform(b2Vec2(0, 0), b2Rot(0)), p);
}

// Looks for one triple that spans a real triangle. (0, 0), (1, 0), (2, 0) give a cross product of
// 0 and fail; adding (0, 1) gives 1 and passes. Fewer than three points form no triple and fail
// too.
bool ParticlePolygonHasArea(const std::vector<b2Vec2>& p) {
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            for (size_t k = j + 1; k < p.size(); ++k)
                if (std::fabs(b2Cross(p[j] - p[i], p[k] - p[i])) > 1e-6f) return true;
    return false;
}

// The system owns its groups. Empty slots hold null, which delete accepts.
ParticleSystem::~ParticleSystem() {
    for (ParticleGroup* g : groups) delete g;
}

// A maxCount of zero or less means no limit of its own, so the hard limit applies.
int32_t ParticleSystem::Limit() const { return maxCount > 0 ? std::min(maxCount, kHardLimit) : kHardLimit; }

// Appends to every per-particle array, so that one index names the same particle in all of them;
// an array added to the class must be extended here and in Reorder. A full system or a value that
// is not finite gives -1 before anything is changed. The returned index holds only until the next
// Reorder.
int32_t ParticleSystem::Add(uint32_t f, b2Vec2 p, b2Vec2 v, uint32_t c, int32_t cat, int32_t g) {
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

// Null covers -1 (a particle without a group), numbers past the end and slots that have been
// emptied, so callers can pass a particle's group unchecked.
ParticleGroup* ParticleSystem::GroupAt(int32_t slot) const {
    return slot >= 0 && slot < static_cast<int32_t>(groups.size()) ? groups[static_cast<size_t>(slot)] : nullptr;
}

// Gives the half-open span from the first to the last member: for groups 2, 5, 5, 2 slot 5 yields
// 1 and 3. It describes the group exactly only while its members lie together. Without members
// both ends are -1 and the result is false.
bool ParticleSystem::Range(int32_t slot, int32_t* first, int32_t* end) const {
    *first = -1;
    *end = -1;
    for (int32_t i = 0; i < Count(); ++i)
        if (group[static_cast<size_t>(i)] == slot) {
            if (*first < 0) *first = i;
            *end = i + 1;
        }
    return *first >= 0;
}

int32_t ParticleSystem::CreateGroup() {
    const ParticleGroupDef& d = def;
    auto* made = new ParticleGroup{d.groupFlags, d.strength, d.category, d.position, d.angle};
    // The first empty slot is taken, so the number of a deleted group can be given out again.
    size_t slot = 0;
    while (slot < groups.size() && groups[slot]) ++slot;
    // The table grows to 1, 3, 6, 10 and so on. That is at least one more than before, so the slot
    // just past the old end becomes valid.
    if (slot == groups.size()) groups.resize((3 * groups.size() + 3) / 2, nullptr);
    groups[slot] = made;
    // The shape in its own coordinates, on a grid of the diameter, placed by the transform.
    std::function<bool(b2Vec2)> inside;
    b2Vec2 lo, hi;
    if (d.shape == ParticleGroupDef::CIRCLE) {
        inside = [&d](b2Vec2 p) { return p.LengthSquared() <= d.radius * d.radius; };
        lo = {-d.radius, -d.radius};
        hi = {d.radius, d.radius};
    } else if (d.shape == ParticleGroupDef::BOX) {
        inside = [&d](b2Vec2 p) { return std::fabs(p.x) <= d.half.x && std::fabs(p.y) <= d.half.y; };
        lo = -d.half;
        hi = d.half;
    } else if (d.shape == ParticleGroupDef::POLYGON && ParticlePolygonHasArea(d.points)) {
        inside = [&d](b2Vec2 p) { return ParticleInsidePolygon(d.points, p); };
        lo = hi = d.points[0];
        for (b2Vec2 p : d.points) lo = b2Min(lo, p), hi = b2Max(hi, p);
    }
    const float step = 2 * radius;
    // The group exists from here on even if it gets no particles: an unknown shape, a polygon
    // without area or a radius of zero still returns its slot. The negated test also turns away a
    // NaN step.
    if (!inside || !(step > 0) || !lo.IsValid() || !hi.IsValid()) return static_cast<int32_t>(slot);
    const b2Rot rot(d.angle);
    // Channel 0 goes in the lowest byte, the order in which SolveColourMixing walks them. The last
    // channel is widened before the shift so that its top bit cannot overflow a signed int.
    const uint32_t c = d.colour[0] | d.colour[1] << 8 | d.colour[2] << 16 | static_cast<uint32_t>(d.colour[3]) << 24;
    // Bounded by the particle limit before any memory is asked for, and the grid walk by a
    // fixed number of points however large or thin the shape.
    const double x0 = std::floor(lo.x / step) * step, y0 = std::floor(lo.y / step) * step;
    const double nx = std::floor((hi.x - x0) / step) + 1, ny = std::floor((hi.y - y0) / step) + 1;
    // Counts every grid place looked at, including those outside the shape; when it runs out the
    // group keeps what it has.
    int64_t budget = int64_t{16} * kHardLimit;
    const bool bonded = (d.flags & (PARTICLE_SPRING | PARTICLE_ELASTIC)) != 0;
    std::unordered_map<int64_t, int32_t> atCell;  // grid place -> particle, for the bonds
    for (int64_t iy = 0; iy < ny && Count() < Limit() && budget > 0; ++iy)
        for (int64_t ix = 0; ix < nx && Count() < Limit() && budget-- > 0; ++ix) {
            const b2Vec2 local(static_cast<float>(x0 + static_cast<double>(ix) * step),
                               static_cast<float>(y0 + static_cast<double>(iy) * step));
            if (!inside(local)) continue;
            const b2Vec2 offset = b2Mul(rot, local);
            // Turning adds a velocity at right angles to the offset: a rate of 2 at offset (3, 0)
            // adds (0, 6).
            const b2Vec2 v = d.velocity + d.angularVelocity * b2Vec2(-offset.y, offset.x);
            const int32_t i = Add(d.flags, d.position + offset, v, c, d.category, static_cast<int32_t>(slot));
            // Add can refuse a particle, and a refused one must not become the end of a bond.
            if (bonded && i >= 0) atCell[CellKey(ix, iy)] = i;
        }
    if (!bonded) return static_cast<int32_t>(slot);
    auto at = [&atCell](int64_t x, int64_t y) {
        auto it = atCell.find(CellKey(x, y));
        return it == atCell.end() ? -1 : it->second;
    };
    for (const auto& [key, i] : atCell) {
        const int64_t ix = key >> 32, iy = static_cast<int32_t>(key & 0xFFFFFFFF);
        // Each place looks only right, down and across, so no bond is made twice. A block of 2 by
        // 2 gives four springs along its sides and two triangles; a gap in the shape comes back as
        // -1 and is left out.
        const int32_t right = at(ix + 1, iy), below = at(ix, iy + 1), across = at(ix + 1, iy + 1);
        if (d.flags & PARTICLE_SPRING) {
            for (int32_t j : {right, below})
                if (j >= 0) m_pairs.push_back({i, j, b2Distance(position[static_cast<size_t>(i)], position[static_cast<size_t>(j)]), d.strength});
        }
        if (d.flags & PARTICLE_ELASTIC) {
            auto triad = [&](int32_t a, int32_t b, int32_t c3) {
                if (a < 0 || b < 0 || c3 < 0) return;
                const b2Vec2 pa = position[static_cast<size_t>(a)], pb = position[static_cast<size_t>(b)],
                             pc = position[static_cast<size_t>(c3)];
                const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
                // The corners are stored relative to their centre, so SolveElastic can compare
                // shapes wherever the triangle has moved.
                m_triads.push_back({a, b, c3, pa - mid, pb - mid, pc - mid, d.strength});
            };
            triad(i, right, below);
            triad(right, across, below);
        }
    }
    return static_cast<int32_t>(slot);
}

// Group b is merged into group a and its slot emptied. Particle indices change at the end, so
// those held by a caller are no longer valid afterwards. Joining a group with itself must be
// refused, since it would delete the group still in use.
void ParticleSystem::JoinGroups(int32_t a, int32_t b) {
    if (a == b || !GroupAt(a) || !GroupAt(b)) return;
    // Springs of the two groups that touch are bonded at their distance.
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    const float d = 2 * radius;
    auto cellOf = [d](float v) { return CellOf(v, d); };
    for (int32_t i = 0; i < Count(); ++i)
        if (group[static_cast<size_t>(i)] == b)
            cells[CellKey(cellOf(position[static_cast<size_t>(i)].x), cellOf(position[static_cast<size_t>(i)].y))].push_back(i);
    // Bonds across the seam take the weaker of the two strengths.
    const float strength = std::min(groups[static_cast<size_t>(a)]->strength, groups[static_cast<size_t>(b)]->strength);
    for (int32_t i = 0; i < Count() && !cells.empty(); ++i) {
        if (group[static_cast<size_t>(i)] != a) continue;
        const b2Vec2 p = position[static_cast<size_t>(i)];
        int32_t made = 0;
        for (int64_t ox = -1; ox <= 1; ++ox)
            for (int64_t oy = -1; oy <= 1; ++oy) {
                auto it = cells.find(CellKey(cellOf(p.x) + ox, cellOf(p.y) + oy));
                if (it == cells.end()) continue;
                for (int32_t j : it->second) {
                    const float dist = b2Distance(p, position[static_cast<size_t>(j)]);
                    // One spring particle of the two is enough. The small slack lets neighbours
                    // placed exactly one diameter apart bond despite rounding. The counter comes
                    // last so that only pairs passing the other tests use up the bound.
                    if (dist < d * 1.01f && ((flags[static_cast<size_t>(i)] | flags[static_cast<size_t>(j)]) & PARTICLE_SPRING) &&
                        made++ < kMaxContactsEach)
                        m_pairs.push_back({i, j, dist, strength});
                }
            }
    }
    for (int32_t& g : group)
        if (g == b) g = a;
    // Done after every member has been moved to a, so no particle is left pointing at the emptied
    // slot. The flags, strength and transform of b go with it.
    delete groups[static_cast<size_t>(b)];
    groups[static_cast<size_t>(b)] = nullptr;
    // Members stay together: the joined group's particles follow the first group's.
    std::vector<int32_t> order(static_cast<size_t>(Count()));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int32_t> firstOf(groups.size(), -1);
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t g = group[static_cast<size_t>(i)];
        if (g >= 0 && firstOf[static_cast<size_t>(g)] < 0) firstOf[static_cast<size_t>(g)] = i;
    }
    // Sorts each particle by where its group first appears, and one without a group by its own
    // index. Groups 0, 2, 0, -1 have keys 0, 1, 0, 3 and end in the order 0, 2, 1, 3. The sort
    // must be stable to keep the order inside a group.
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
        auto key = [&](int32_t i) {
            const int32_t g = group[static_cast<size_t>(i)];
            return g >= 0 ? firstOf[static_cast<size_t>(g)] : i;
        };
        return key(x) < key(y);
    });
    Reorder(order);
}

// Particles are only marked here and leave at the next Compact, so indices stay valid until then.
void ParticleSystem::DeleteGroup(int32_t slot) {
    if (!GroupAt(slot)) return;
    for (int32_t i = 0; i < Count(); ++i)
        if (group[static_cast<size_t>(i)] == slot) {
            dead[static_cast<size_t>(i)] = 1;
            // Cleared at once because CreateGroup may hand out the slot before the next step; the
            // dying particles would then count as members of the new group.
            group[static_cast<size_t>(i)] = -1;
        }
    delete groups[static_cast<size_t>(slot)];
    groups[static_cast<size_t>(slot)] = nullptr;
}

// Entry k of the order is the old index of the particle that moves to k; particles not listed are
// dropped. Contacts are not renumbered, which is why Step calls FindContacts after Compact.
void ParticleSystem::Reorder(const std::vector<int32_t>& order) {
    auto apply = [&order](auto& v) {
        auto copy = v;
        v.resize(order.size());
        for (size_t k = 0; k < order.size(); ++k) v[k] = copy[static_cast<size_t>(order[k])];
    };
    apply(flags);
    apply(position);
    apply(velocity);
    apply(colour);
    apply(category);
    apply(group);
    apply(dead);
    // Bonds follow their particles; a bond with a particle left out goes.
    if (m_pairs.empty() && m_triads.empty()) return;
    int32_t largest = 0;
    for (int32_t old : order) largest = std::max(largest, old);
    // For the order 0, 2 this table is 0, -1, 1: a bond between 0 and 2 becomes one between 0 and
    // 1, and a bond with particle 1 is erased. Old indices past the largest one kept count as
    // dropped.
    std::vector<int32_t> moved(static_cast<size_t>(largest) + 1, -1);  // old index -> new
    for (size_t k = 0; k < order.size(); ++k) moved[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
    auto remap = [&moved](int32_t& i) {
        i = i >= 0 && static_cast<size_t>(i) < moved.size() ? moved[static_cast<size_t>(i)] : -1;
        return i >= 0;
    };
    std::erase_if(m_pairs, [&](Pair& p) { return !(remap(p.a) & remap(p.b)); });
    std::erase_if(m_triads, [&](Triad& t) { return !(remap(t.a) & remap(t.b) & remap(t.c)); });
}

void ParticleSystem::Compact() {
    std::vector<int32_t> keep;
    bool any = false;
    for (int32_t i = 0; i < Count(); ++i) {
        if (dead[static_cast<size_t>(i)] || (flags[static_cast<size_t>(i)] & PARTICLE_ZOMBIE)) any = true;
        else keep.push_back(i);
    }
    // Reordering copies every array, so it is done only when something has to go.
    if (any) Reorder(keep);
}

void ParticleSystem::FindContacts() {
    m_contacts.clear();
    // With cells one diameter wide, two particles close enough to touch are in the same or
    // adjoining cells, so nine lookups suffice.
    const float d = 2 * radius;
    std::unordered_map<int64_t, std::vector<int32_t>> cells;
    auto cellOf = [d](float v) { return CellOf(v, d); };
    for (int32_t i = 0; i < Count(); ++i)
        cells[CellKey(cellOf(position[static_cast<size_t>(i)].x), cellOf(position[static_cast<size_t>(i)].y))].push_back(i);
    for (int32_t i = 0; i < Count(); ++i) {
        const b2Vec2 p = position[static_cast<size_t>(i)];
        const int64_t cx = cellOf(p.x), cy = cellOf(p.y);
        int32_t made = 0;
        for (int64_t ox = -1; ox <= 1 && made < kMaxContactsEach; ++ox)
            for (int64_t oy = -1; oy <= 1 && made < kMaxContactsEach; ++oy) {
                auto it = cells.find(CellKey(cx + ox, cy + oy));
                if (it == cells.end()) continue;
                for (int32_t j : it->second) {
                    // Records each pair once, from its lower index. The bound therefore counts the
                    // contacts a particle starts; it can still appear in further ones started by
                    // others.
                    if (j <= i) continue;
                    if (made >= kMaxContactsEach) break;
                    b2Vec2 delta = position[static_cast<size_t>(j)] - p;
                    const float dist = delta.Length();
                    // Particles at the same place have no direction between them, and the division
                    // below would fail.
                    if (dist >= d || dist <= b2_epsilon) continue;
                    // With diameter 1 and distance 0.6 the weight is 0.4; it rises to 1 as the
                    // centres meet. The normal points from a to b, so the solvers push a pair
                    // apart by subtracting from a and adding to b.
                    m_contacts.push_back({i, j, 1.0f - dist / d, (1.0f / dist) * delta});
                    ++made;
                }
            }
    }
}

// Neighbours' velocities drawn together by a quarter of their difference, weighted.
void ParticleSystem::SolveViscous() {
    for (const Contact& c : m_contacts) {
        if (!((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & PARTICLE_VISCOUS)) continue;
        const float ia = InverseMass(c.a), ib = InverseMass(c.b);
        // Neither particle can be moved, and the sum is a divisor below.
        if (ia + ib <= 0) continue;
        // With weight 0.4, equal inverse masses and velocities 2 apart, each side changes by 0.1
        // and the difference falls to 1.8. Sharing by inverse mass keeps the pair's momentum.
        const b2Vec2 f = (kViscousStrength * c.weight / (ia + ib)) * (velocity[static_cast<size_t>(c.b)] - velocity[static_cast<size_t>(c.a)]);
        velocity[static_cast<size_t>(c.a)] += ia * f;
        velocity[static_cast<size_t>(c.b)] -= ib * f;
    }
}

void ParticleSystem::SolvePowder(float invDt) {
    const float strength = kPowderStrength * 2 * radius * invDt;
    for (const Contact& c : m_contacts) {
        if (!((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & PARTICLE_POWDER)) continue;
        if (c.weight <= kPowderMinWeight) continue;
        const float ia = InverseMass(c.a), ib = InverseMass(c.b);
        if (ia + ib <= 0) continue;
        // The push grows from zero at the threshold, so it does not set in with a jump. At weight
        // 0.45 the pair separates by 0.5 x 0.2, a tenth of the critical velocity.
        const b2Vec2 f = (strength * (c.weight - kPowderMinWeight) / (ia + ib)) * c.normal;
        velocity[static_cast<size_t>(c.a)] -= ia * f;
        velocity[static_cast<size_t>(c.b)] += ib * f;
    }
}

// Surface tension: a particle with few neighbours pulls them in (its summed weight under 1),
// one crowded pushes them out, and the normals of the surface even it out.
void ParticleSystem::SolveTension(float invDt) {
    const float critical = 2 * radius * invDt;
    const float pressureStrength = kTensionPressureStrength * critical, normalStrength = kTensionNormalStrength * critical;
    const float maxVariation = kMaxVelocityVariation * critical;
    std::vector<float> weight(static_cast<size_t>(Count()), 0.0f);
    std::vector<b2Vec2> surface(static_cast<size_t>(Count()), b2Vec2(0, 0));
    for (const Contact& c : m_contacts) {
        // Crowding counts every contact, also those without a tensile particle, so this must come
        // before the flag test.
        weight[static_cast<size_t>(c.a)] += c.weight;
        weight[static_cast<size_t>(c.b)] += c.weight;
        if (!((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & PARTICLE_TENSILE)) continue;
        // The factor vanishes for a pair just touching and for one fully overlapped. Contributions
        // from opposite sides cancel, so the vector stays long only at the surface, pointing away
        // from the neighbours.
        const b2Vec2 s = ((1 - c.weight) * c.weight) * c.normal;
        surface[static_cast<size_t>(c.a)] -= s;
        surface[static_cast<size_t>(c.b)] += s;
    }
    for (const Contact& c : m_contacts) {
        if (!((flags[static_cast<size_t>(c.a)] | flags[static_cast<size_t>(c.b)]) & PARTICLE_TENSILE)) continue;
        const float h = weight[static_cast<size_t>(c.a)] + weight[static_cast<size_t>(c.b)];
        const b2Vec2 s = surface[static_cast<size_t>(c.b)] - surface[static_cast<size_t>(c.a)];
        // A sum of 2 is balance. Two particles with only each other at weight 0.6 have 1.2, and
        // 0.2 x -0.8 draws them together. The cap limits only the push outwards. All sums must be
        // complete first, hence the second loop.
        const float fn = std::min(pressureStrength * (h - 2) + normalStrength * b2Dot(s, c.normal), maxVariation) * c.weight;
        const b2Vec2 f = fn * c.normal;
        velocity[static_cast<size_t>(c.a)] -= InverseMass(c.a) * f;
        velocity[static_cast<size_t>(c.b)] += InverseMass(c.b) * f;
    }
}

// Particles of another group inside a solid group are thrown out: half the overlap a step.
void ParticleSystem::SolveSolid(float invDt) {
    auto solid = [this](int32_t g) {
        const ParticleGroup* pg = GroupAt(g);
        return pg && (pg->groupFlags & PARTICLE_GROUP_SOLID);
    };
    const float d = 2 * radius;
    for (const Contact& c : m_contacts) {
        const int32_t ga = group[static_cast<size_t>(c.a)], gb = group[static_cast<size_t>(c.b)];
        // Particles without a group share -1 and are skipped as equal, as are members of the same
        // group.
        if (ga == gb || !(solid(ga) || solid(gb))) continue;
        const float ia = InverseMass(c.a), ib = InverseMass(c.b);
        if (ia + ib <= 0) continue;
        // Weight times diameter is the depth of the overlap, and dividing by the time step gives
        // the speed that would clear it in one step. At diameter 0.2 and weight 0.5 the depth is
        // 0.1, of which 0.05 is cleared.
        const b2Vec2 f = (kEjectionStrength * c.weight * d * invDt / (ia + ib)) * c.normal;
        velocity[static_cast<size_t>(c.a)] -= ia * f;
        velocity[static_cast<size_t>(c.b)] += ib * f;
    }
}

void ParticleSystem::SolveColourMixing() {
    for (const Contact& c : m_contacts) {
        // Both particles must carry the flag here, while the other pair behaviours need it on only
        // one.
        if (!(flags[static_cast<size_t>(c.a)] & flags[static_cast<size_t>(c.b)] & PARTICLE_COLOUR_MIXING)) continue;
        uint32_t& ca = colour[static_cast<size_t>(c.a)];
        uint32_t& cb = colour[static_cast<size_t>(c.b)];
        uint32_t na = 0, nb = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int32_t a = static_cast<int32_t>(ca >> shift & 0xFF), b = static_cast<int32_t>(cb >> shift & 0xFF);
            // Channels 0 and 200 both become 100. What one gains the other loses, so the sum is
            // kept and both stay within 0 to 255. The result is written back at once and feeds the
            // pair's later contacts in the same pass.
            const int32_t delta = (kColourMixing * (b - a)) >> 8;
            a += delta;
            b -= delta;
            na |= static_cast<uint32_t>(a) << shift;
            nb |= static_cast<uint32_t>(b) << shift;
        }
        ca = na;
        cb = nb;
    }
}

// The short-range push: each particle of a touching pair takes its half, none from powder (it
// has its own repulsion); a wall takes nothing and its partner the whole.
void ParticleSystem::SolvePush(float dt) {
    const float d = 2 * radius;
    for (const Contact& c : m_contacts) {
        const uint32_t fa = flags[static_cast<size_t>(c.a)], fb = flags[static_cast<size_t>(c.b)];
        // Two ordinary particles give 1, one powder gives 0.5 and two give 0, which the test below
        // skips.
        const float share = ((fa & PARTICLE_POWDER) ? 0.0f : 0.5f) + ((fb & PARTICLE_POWDER) ? 0.0f : 0.5f);
        const float ia = InverseMass(c.a), ib = InverseMass(c.b);
        if (share <= 0 || ia + ib <= 0) continue;
        // For two ordinary particles of equal mass, diameter 1 and weight 0.4, each moves 0.05 in
        // a step, so 0.1 of the 0.4 overlap goes. If one has no inverse mass, the other moves the
        // whole 0.1.
        const float push = 0.5f * share * c.weight * d / dt * 0.25f;
        velocity[static_cast<size_t>(c.a)] -= (push * 2 * ia / (ia + ib)) * c.normal;
        velocity[static_cast<size_t>(c.b)] += (push * 2 * ib / (ia + ib)) * c.normal;
    }
}

// Each triangle of an elastic group is drawn a quarter of the way a step back to its shape when
// made, turned to where it now points.
void ParticleSystem::SolveElastic(float dt, float invDt) {
    const float strength = kElasticStrength * invDt;
    for (const Triad& t : m_triads) {
        const size_t a = static_cast<size_t>(t.a), b = static_cast<size_t>(t.b), c = static_cast<size_t>(t.c);
        if (!((flags[a] | flags[b] | flags[c]) & PARTICLE_ELASTIC)) continue;
        // Works on the places the particles would reach this step, so velocities already changed
        // by earlier solvers are taken into account.
        b2Vec2 pa = position[a] + dt * velocity[a], pb = position[b] + dt * velocity[b], pc = position[c] + dt * velocity[c];
        const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
        pa -= mid;
        pb -= mid;
        pc -= mid;
        b2Rot r;
        // The summed cross and dot products are the sine and cosine, still unscaled, of the
        // rotation that best fits the stored shape to the present one.
        r.s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
        r.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
        const float length = std::sqrt(r.s * r.s + r.c * r.c);
        // A triangle collapsed to a point shows no rotation, and the division would fail.
        if (!(length > b2_epsilon)) continue;
        r.s /= length;
        r.c /= length;
        const float k = strength * t.strength;
        // The stored corners and the present ones both centre on zero, so the three changes add up
        // to zero and the triangle is reshaped without being pushed along.
        velocity[a] += k * (b2Mul(r, t.pa) - pa);
        velocity[b] += k * (b2Mul(r, t.pb) - pb);
        velocity[c] += k * (b2Mul(r, t.pc) - pc);
    }
}

// Each bonded pair of spring particles is drawn a quarter of the way a step back to its length.
void ParticleSystem::SolveSpring(float dt, float invDt) {
    const float strength = kSpringStrength * invDt;
    for (const Pair& p : m_pairs) {
        const size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
        if (!((flags[a] | flags[b]) & PARTICLE_SPRING)) continue;
        const b2Vec2 delta = (position[b] + dt * velocity[b]) - (position[a] + dt * velocity[a]);
        const float length = delta.Length();
        if (!(length > b2_epsilon)) continue;
        // With rest length 1, present length 1.2 and strength 1, each end moves 0.05 towards the
        // other, so the gap ends at 1.1. The division by the length turns delta into a direction.
        const b2Vec2 f = (strength * p.strength * (p.distance - length) / length) * delta;
        velocity[a] -= f;
        velocity[b] += f;
    }
}

// A rigid group moves as one body: its centre's velocity and its turning rate (from its
// particles' velocities) give every particle the velocity that carries it to the group's next
// place, and the group's own transform follows.
void ParticleSystem::SolveRigid(float dt, float invDt) {
    // Runs after the other solvers because it replaces the members' velocities: what those solvers
    // added survives only as part of the group's common motion.
    const size_t slots = groups.size();
    std::vector<float> count(slots, 0.0f), inertia(slots, 0.0f), spin(slots, 0.0f);
    std::vector<b2Vec2> centre(slots, b2Vec2(0, 0)), linear(slots, b2Vec2(0, 0));
    auto rigid = [this](int32_t g) {
        const ParticleGroup* pg = GroupAt(g);
        return pg && (pg->groupFlags & PARTICLE_GROUP_RIGID);
    };
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t g = group[static_cast<size_t>(i)];
        if (!rigid(g)) continue;
        count[static_cast<size_t>(g)] += 1;
        centre[static_cast<size_t>(g)] += position[static_cast<size_t>(i)];
        linear[static_cast<size_t>(g)] += velocity[static_cast<size_t>(i)];
    }
    for (size_t g = 0; g < slots; ++g)
        if (count[g] > 0) {
            centre[g] *= 1.0f / count[g];
            linear[g] *= 1.0f / count[g];
        }
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t g = group[static_cast<size_t>(i)];
        if (!rigid(g)) continue;
        // Turning is measured about the centre and against the mean velocity, so both averages
        // must be finished before this loop.
        const b2Vec2 r = position[static_cast<size_t>(i)] - centre[static_cast<size_t>(g)];
        inertia[static_cast<size_t>(g)] += r.LengthSquared();
        spin[static_cast<size_t>(g)] += b2Cross(r, velocity[static_cast<size_t>(i)] - linear[static_cast<size_t>(g)]);
    }
    std::vector<b2Transform> motion(slots);
    for (size_t g = 0; g < slots; ++g) {
        if (count[g] <= 0) continue;
        // A single particle, or several at one place, has no inertia and gets no turn.
        const float omega = inertia[g] > 0 ? spin[g] / inertia[g] : 0.0f;
        const b2Rot turn(dt * omega);
        motion[g].q = turn;
        // Expresses a turn about the group's centre as a transform about the world's origin;
        // applied to the centre it gives the centre plus dt times the mean velocity.
        motion[g].p = centre[g] + dt * linear[g] - b2Mul(turn, centre[g]);
        ParticleGroup* pg = groups[g];
        pg->position = b2Mul(turn, pg->position) + motion[g].p;
        pg->angle += dt * omega;
    }
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t g = group[static_cast<size_t>(i)];
        if (!rigid(g)) continue;
        const b2Transform& m = motion[static_cast<size_t>(g)];
        const b2Vec2 p = position[static_cast<size_t>(i)];
        // Set to the straight line to the turned place, so that Step's dt times velocity lands on
        // it and the group keeps its shape.
        velocity[static_cast<size_t>(i)] = invDt * (b2Mul(m, p) - p);
    }
}

void ParticleSystem::Step(b2World* world, float dt) {
    // Must come before the count is taken, because it renumbers particles. Removal therefore
    // happens even when dt is zero and nothing else is done.
    Compact();
    const int32_t n = Count();
    if (n == 0 || !(dt > 0)) return;
    const float invDt = 1.0f / dt;
    // Gathers the flags in use, so that a behaviour nobody has costs no pass over the contacts.
    uint32_t all = 0;
    for (uint32_t f : flags) all |= f;
    uint32_t allGroups = 0;
    for (const ParticleGroup* g : groups)
        if (g) allGroups |= g->groupFlags;
    // Contacts are found once from the starting positions. They stay valid for all solvers because
    // those change only velocities; positions move in the last loop.
    FindContacts();
    if (all & PARTICLE_VISCOUS) SolveViscous();
    if (all & PARTICLE_POWDER) SolvePowder(invDt);
    if (all & PARTICLE_TENSILE) SolveTension(invDt);
    if (allGroups & PARTICLE_GROUP_SOLID) SolveSolid(invDt);
    if (all & PARTICLE_COLOUR_MIXING) SolveColourMixing();
    const b2Vec2 g = gravityScale * world->GetGravity();
    // Dividing keeps the factor between 0 and 1 however large the damping, so velocities never
    // flip. Damping 1 at 1/60 second gives about 0.998, and a negative damping counts as none.
    const float keep = 1.0f / (1.0f + std::max(0.0f, damping) * dt * 0.1f);
    for (int32_t i = 0; i < n; ++i) velocity[static_cast<size_t>(i)] = keep * (velocity[static_cast<size_t>(i)] + dt * g);
    SolvePush(dt);
    if (!m_triads.empty()) SolveElastic(dt, invDt);
    if (!m_pairs.empty()) SolveSpring(dt, invDt);
    if (allGroups & PARTICLE_GROUP_RIGID) SolveRigid(dt, invDt);
    // Walls stay where they are; the others move and are kept out of the fixtures of bodies.
    for (int32_t i = 0; i < n; ++i) {
        if (flags[static_cast<size_t>(i)] & PARTICLE_WALL) {
            // Some solvers add velocity without regard to inverse mass, so it is cleared here and
            // not carried into the next step.
            velocity[static_cast<size_t>(i)].SetZero();
            continue;
        }
        const b2Vec2 before = position[static_cast<size_t>(i)];
        position[static_cast<size_t>(i)] += dt * velocity[static_cast<size_t>(i)];
        Collide(world, i, before);
    }
}

void ParticleSystem::Collide(b2World* world, int32_t i, b2Vec2 before) {
    b2Vec2& p = position[static_cast<size_t>(i)];
    b2Vec2& v = velocity[static_cast<size_t>(i)];
    // Overflow in the solvers can make a position infinite or NaN; it goes back to the last good
    // place before Box2D is given a box around it.
    if (!p.IsValid()) {
        p = before;
        v.SetZero();
        return;
    }
    struct Query : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            // Sensors do not stop particles. Returning true lets the query go on to the remaining
            // fixtures.
            if (!f->IsSensor()) found.push_back(f);
            return true;
        }
    } query;
    b2AABB box;
    box.lowerBound = p - b2Vec2(radius, radius);
    box.upperBound = p + b2Vec2(radius, radius);
    world->QueryAABB(&query, box);
    for (b2Fixture* f : query.found) {
        const b2Transform& xf = f->GetBody()->GetTransform();
        // A shape can consist of several children, such as the edges of a chain. The position is
        // updated in place, so each one is tested against the result of those before.
        for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2DistanceInput input;
            b2CircleShape point;
            point.m_radius = 0;
            input.proxyA.Set(&point, 0);
            input.proxyB.Set(f->GetShape(), child);
            input.transformA.Set(p, 0);
            input.transformB = xf;
            // This takes off the fixture shape's own radius, while the particle enters as a bare
            // point. The distance thus runs from its centre to the surface and can be compared
            // with the particle's radius.
            input.useRadii = true;
            b2SimplexCache cache;
            cache.count = 0;
            b2DistanceOutput out;
            b2Distance(&out, &cache, &input);
            if (out.distance >= radius) continue;
            // Inside or exactly on the surface the two closest points give no usable normal.
            if (out.distance <= 0) {  // inside: back to where it was, at rest
                p = before;
                v.SetZero();
                continue;
            }
            b2Vec2 normal = out.pointA - out.pointB;
            normal.Normalize();
            // Puts the particle one radius off the surface, where it just touches.
            p = out.pointB + radius * normal;
            const float vn = b2Dot(v, normal);
            // Only the part heading into the surface is taken away: velocity (3, -2) on a normal
            // of (0, 1) becomes (3, 0), so the particle slides without bouncing. The body itself
            // receives no push.
            if (vn < 0) v -= vn * normal;
        }
    }
}

}  // namespace physics
