// A reference model of the soft-body particle groups, written out plainly: a group holds the
// points of a grid of the particle diameter that lie inside its shape (placed by its transform,
// moving with its velocity and spin), in the first free slot of the group table, which grows by
// half when full; a spring group bonds each grid point to its right and lower neighbours, an
// elastic group holds the grid's triangles; a join moves the second group's particles into the
// first, keeps every group's particles together and bonds the touching springs of the two; a
// delete kills the group's particles, which leave (with their bonds) at the next step. Compared
// with the system over seeded random sequences of creations, singles, joins, deletes and steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "physics/particle_system.h"
#include "support/model_rng.h"

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace particle_group_model {

using physics::ParticleGroupDef;
using physics::ParticleSystem;

using testsupport::Rng;

// A particle is known by its category (one per group or single particle) and its grid cell.
using Key = std::tuple<int32_t, int64_t, int64_t>;

struct ModelParticle {
    uint32_t flags, colour;
    b2Vec2 position, velocity;
    int32_t slot;  // -1: none
    bool dead = false;
};

struct Model {
    std::map<Key, ModelParticle> particles;
    std::vector<bool> slots;       // the table; true: holds a group
    std::vector<float> strengths;  // of each slot's group
    std::map<std::pair<Key, Key>, std::pair<float, float>> pairs;  // distance and strength
    std::map<std::vector<Key>, float> triads;                      // strength

    static std::pair<Key, Key> PairOf(Key a, Key b) { return a < b ? std::pair{a, b} : std::pair{b, a}; }
    static std::vector<Key> TriadOf(Key a, Key b, Key c) { return {a, b, c}; }
    int32_t FirstFree() {
        for (size_t s = 0; s < slots.size(); ++s)
            if (!slots[s]) return static_cast<int32_t>(s);
        slots.resize((3 * slots.size() + 3) / 2, false);
        strengths.resize(slots.size(), 0.0f);
        for (size_t s = 0; s < slots.size(); ++s)
            if (!slots[s]) return static_cast<int32_t>(s);
        return -1;
    }
};

// The grid points of a circle or box definition, by cell.
std::map<std::pair<int64_t, int64_t>, b2Vec2> GridPoints(const ParticleGroupDef& d, float diameter) {
    std::map<std::pair<int64_t, int64_t>, b2Vec2> out;
    const float reach = d.shape == ParticleGroupDef::CIRCLE ? d.radius : std::max(d.half.x, d.half.y);
    const int64_t n = static_cast<int64_t>(std::ceil(reach / diameter)) + 1;
    for (int64_t ky = -n; ky <= n; ++ky)
        for (int64_t kx = -n; kx <= n; ++kx) {
            const b2Vec2 local(static_cast<float>(static_cast<double>(kx) * diameter),
                               static_cast<float>(static_cast<double>(ky) * diameter));
            const bool inside = d.shape == ParticleGroupDef::CIRCLE
                                    ? local.LengthSquared() <= d.radius * d.radius
                                    : std::fabs(local.x) <= d.half.x && std::fabs(local.y) <= d.half.y;
            if (inside) out[{kx, ky}] = local;
        }
    return out;
}

class ParticleGroupModel : public ::testing::Test {
protected:
    b2World world{b2Vec2(0, 0)};
    ParticleSystem s;
    Model model;
    Rng rng{0x9a0f1e5};
    int32_t nextCategory = 1;
    // The key of system particle i: its category and its cell on its group's grid (singles: 0, 0).
    std::map<int32_t, std::pair<b2Vec2, float>> frames;  // category -> (position, angle) of its grid
    Key KeyOf(int32_t i) const {
        const int32_t cat = s.category[static_cast<size_t>(i)];
        const auto f = frames.at(cat);
        const b2Vec2 local = b2MulT(b2Rot(f.second), s.position[static_cast<size_t>(i)] - f.first);
        const float d = 2 * s.radius;
        return Key{cat, std::llround(local.x / d), std::llround(local.y / d)};
    }

    void Create() {
        ParticleGroupDef& d = s.def;
        d = ParticleGroupDef{};
        const uint32_t behaviours[] = {0, physics::PARTICLE_SPRING, physics::PARTICLE_ELASTIC,
                                       physics::PARTICLE_SPRING | physics::PARTICLE_ELASTIC, physics::PARTICLE_VISCOUS};
        d.flags = behaviours[rng.Int(0, 4)];
        d.groupFlags = static_cast<uint32_t>(rng.Int(0, 3));
        // Most groups near one another, so that joins find touching particles.
        const float spread = rng.Chance(70) ? 3.0f : 20.0f;
        d.position = b2Vec2(rng.Real(-spread, spread), rng.Real(-spread, spread));
        d.angle = rng.Chance(40) ? 0.0f : rng.Real(-3.1f, 3.1f);
        d.velocity = b2Vec2(rng.Real(-2, 2), rng.Real(-2, 2));
        d.angularVelocity = rng.Chance(50) ? 0.0f : rng.Real(-1, 1);
        for (uint8_t& c : d.colour) c = static_cast<uint8_t>(rng.engine());
        d.strength = rng.Real(0.1f, 1);
        d.category = nextCategory++;
        const float diameter = 2 * s.radius;
        // Sizes off the grid's multiples, so that no grid point lies on the edge.
        if (rng.Chance(50)) {
            d.shape = ParticleGroupDef::CIRCLE;
            d.radius = diameter * (static_cast<float>(rng.Int(0, 3)) + rng.Real(0.1f, 0.9f));
        } else {
            d.shape = ParticleGroupDef::BOX;
            d.half = b2Vec2(diameter * (static_cast<float>(rng.Int(0, 2)) + rng.Real(0.1f, 0.9f)),
                            diameter * (static_cast<float>(rng.Int(0, 2)) + rng.Real(0.1f, 0.9f)));
        }
        frames[d.category] = {d.position, d.angle};
        const int32_t want = model.FirstFree();
        const auto grid = GridPoints(d, diameter);
        const int32_t before = s.Count();
        const int32_t slot = s.CreateGroup();
        ASSERT_EQ(slot, want);
        model.slots[static_cast<size_t>(slot)] = true;
        model.strengths[static_cast<size_t>(slot)] = d.strength;
        const b2Rot rot(d.angle);
        const uint32_t colour = d.colour[0] | d.colour[1] << 8 | d.colour[2] << 16 | static_cast<uint32_t>(d.colour[3]) << 24;
        for (const auto& [cell, local] : grid) {
            const b2Vec2 offset = b2Mul(rot, local);
            model.particles[Key{d.category, cell.first, cell.second}] = {
                d.flags, colour, d.position + offset, d.velocity + d.angularVelocity * b2Vec2(-offset.y, offset.x), slot};
        }
        ASSERT_EQ(s.Count() - before, static_cast<int32_t>(grid.size())) << "the grid points inside the shape";
        auto has = [&](int64_t x, int64_t y) { return grid.count({x, y}) > 0; };
        auto key = [&](int64_t x, int64_t y) { return Key{d.category, x, y}; };
        for (const auto& [cell, local] : grid) {
            const auto [x, y] = cell;
            if (d.flags & physics::PARTICLE_SPRING)
                for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x, y + 1}})
                    if (has(nx, ny))
                        model.pairs[Model::PairOf(key(x, y), key(nx, ny))] = {
                            b2Distance(model.particles[key(x, y)].position, model.particles[key(nx, ny)].position), d.strength};
            if (d.flags & physics::PARTICLE_ELASTIC) {
                if (has(x + 1, y) && has(x, y + 1)) model.triads[Model::TriadOf(key(x, y), key(x + 1, y), key(x, y + 1))] = d.strength;
                if (has(x + 1, y) && has(x + 1, y + 1) && has(x, y + 1))
                    model.triads[Model::TriadOf(key(x + 1, y), key(x + 1, y + 1), key(x, y + 1))] = d.strength;
            }
        }
    }
    void Single() {
        const int32_t cat = nextCategory++;
        const b2Vec2 p(rng.Real(-20, 20), rng.Real(-20, 20)), v(rng.Real(-1, 1), rng.Real(-1, 1));
        const uint32_t f = rng.Chance(50) ? static_cast<uint32_t>(physics::PARTICLE_SPRING) : 0u, c = static_cast<uint32_t>(rng.engine());
        frames[cat] = {p, 0.0f};
        const int32_t before = s.Count();
        ASSERT_EQ(s.Add(f, p, v, c, cat, -1), before);
        model.particles[Key{cat, 0, 0}] = {f, c, p, v, -1};
    }
    int32_t AnySlot() { return rng.Int(-1, static_cast<int>(model.slots.size())); }
    void Join() {
        // Often the group of the first particle, which the bonds' search must not pass over.
        const int32_t a = rng.Chance(30) && s.Count() > 0 && s.group[0] >= 0 ? s.group[0] : AnySlot();
        const int32_t b = rng.Chance(20) ? a : AnySlot();
        const auto holds = [&](int32_t x) { return x >= 0 && x < static_cast<int32_t>(model.slots.size()) && model.slots[static_cast<size_t>(x)]; };
        if (a != b && holds(a) && holds(b)) {
            // Touching springs of the two are bonded: closer than a hundredth over a diameter.
            const float reach = 2 * s.radius * 1.01f;
            const float strength = std::min(model.strengths[static_cast<size_t>(a)], model.strengths[static_cast<size_t>(b)]);
            for (const auto& [ka, pa] : model.particles)
                for (const auto& [kb, pb] : model.particles)
                    if (!pa.dead && !pb.dead && pa.slot == a && pb.slot == b && b2Distance(pa.position, pb.position) < reach &&
                        ((pa.flags | pb.flags) & physics::PARTICLE_SPRING))
                        model.pairs[Model::PairOf(ka, kb)] = {b2Distance(pa.position, pb.position), strength};
            for (auto& [k, p] : model.particles)
                if (p.slot == b) p.slot = a;
            model.slots[static_cast<size_t>(b)] = false;
        }
        s.JoinGroups(a, b);
    }
    void Delete() {
        const int32_t slot = AnySlot();
        if (slot >= 0 && slot < static_cast<int32_t>(model.slots.size()) && model.slots[static_cast<size_t>(slot)]) {
            for (auto& [k, p] : model.particles)
                if (p.slot == slot) p.dead = true, p.slot = -1;
            model.slots[static_cast<size_t>(slot)] = false;
        }
        s.DeleteGroup(slot);
    }
    // A step of no time: the dead leave, with their bonds, and nothing moves.
    void Sweep() {
        for (auto it = model.particles.begin(); it != model.particles.end();)
            it = it->second.dead ? model.particles.erase(it) : std::next(it);
        auto gone = [&](const Key& k) { return !model.particles.count(k); };
        for (auto it = model.pairs.begin(); it != model.pairs.end();)
            it = gone(it->first.first) || gone(it->first.second) ? model.pairs.erase(it) : std::next(it);
        for (auto it = model.triads.begin(); it != model.triads.end();)
            it = gone(it->first[0]) || gone(it->first[1]) || gone(it->first[2]) ? model.triads.erase(it) : std::next(it);
        s.Step(&world, 0.0f);
    }

    void Compare(const std::string& what) {
        ASSERT_EQ(s.groups.size(), model.slots.size()) << what;
        for (size_t slot = 0; slot < model.slots.size(); ++slot) ASSERT_EQ(s.groups[slot] != nullptr, model.slots[slot]) << what << " slot " << slot;
        ASSERT_EQ(s.Count(), static_cast<int32_t>(model.particles.size())) << what;
        std::vector<Key> keys;
        std::map<int32_t, int32_t> members;
        for (int32_t i = 0; i < s.Count(); ++i) {
            const Key k = KeyOf(i);
            keys.push_back(k);
            auto it = model.particles.find(k);
            ASSERT_NE(it, model.particles.end()) << what << " particle " << i;
            const ModelParticle& p = it->second;
            const size_t u = static_cast<size_t>(i);
            EXPECT_EQ(s.flags[u], p.flags) << what << " particle " << i;
            EXPECT_EQ(s.colour[u], p.colour) << what << " particle " << i;
            EXPECT_EQ(s.group[u], p.slot) << what << " particle " << i;
            EXPECT_EQ(s.dead[u] != 0, p.dead) << what << " particle " << i;
            EXPECT_LT(b2Distance(s.position[u], p.position), 1e-4f) << what << " particle " << i;
            EXPECT_LT(b2Distance(s.velocity[u], p.velocity), 1e-4f) << what << " particle " << i;
            if (p.slot >= 0) ++members[p.slot];
        }
        EXPECT_EQ(std::set<Key>(keys.begin(), keys.end()).size(), keys.size()) << what << ": each particle once";
        // A group's particles lie together.
        for (size_t slot = 0; slot < model.slots.size(); ++slot) {
            if (!model.slots[slot]) continue;
            int32_t first = -1, end = -1;
            const bool any = s.Range(static_cast<int32_t>(slot), &first, &end);
            ASSERT_EQ(any, members[static_cast<int32_t>(slot)] > 0) << what << " slot " << slot;
            if (any) {
                EXPECT_EQ(end - first, members[static_cast<int32_t>(slot)]) << what << " slot " << slot << ": together";
            }
        }
        std::set<std::pair<Key, Key>> pairs, modelPairs;
        for (const auto& p : s.pairs()) {
            const auto key = Model::PairOf(keys[static_cast<size_t>(p.a)], keys[static_cast<size_t>(p.b)]);
            EXPECT_TRUE(pairs.insert(key).second) << what << ": a bond made twice";
            auto it = model.pairs.find(key);
            if (it == model.pairs.end()) continue;
            EXPECT_NEAR(p.distance, it->second.first, 1e-4) << what << ": a bond's length";
            EXPECT_FLOAT_EQ(p.strength, it->second.second) << what << ": a bond's strength";
        }
        for (const auto& [key, bond] : model.pairs) modelPairs.insert(key);
        EXPECT_EQ(pairs, modelPairs) << what;
        std::set<std::vector<Key>> triads, modelTriads;
        for (const auto& t : s.triads()) {
            const std::vector<Key> key = {keys[static_cast<size_t>(t.a)], keys[static_cast<size_t>(t.b)], keys[static_cast<size_t>(t.c)]};
            triads.insert(key);
            auto it = model.triads.find(key);
            if (it != model.triads.end()) {
                EXPECT_FLOAT_EQ(t.strength, it->second) << what << ": a triad's strength";
            }
        }
        for (const auto& [key, strength] : model.triads) modelTriads.insert(key);
        EXPECT_EQ(triads, modelTriads) << what;
    }
};

TEST_F(ParticleGroupModel, GroupsJoinsDeletesAndStepsKeepTheirParticlesAndBonds) {
    for (int round = 0; round < 25; ++round) {
        s.~ParticleSystem();
        new (&s) ParticleSystem();
        s.radius = rng.Chance(50) ? 0.5f : rng.Real(0.2f, 1.0f);
        model = Model{};
        frames.clear();
        for (int op = 0; op < 30; ++op) {
            const int pick = rng.Int(0, 99);
            std::string what = "round " + std::to_string(round) + " op " + std::to_string(op);
            if (pick < 35) Create(), what += " create";
            else if (pick < 45) Single(), what += " single";
            else if (pick < 70) Join(), what += " join";
            else if (pick < 85) Delete(), what += " delete";
            else Sweep(), what += " sweep";
            ASSERT_FALSE(HasFatalFailure()) << what;
            Compare(what);
            if (HasFailure()) return;
        }
    }
}

}  // namespace particle_group_model
