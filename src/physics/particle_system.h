// Soft-body particles of a physics world. Box2D has none, so the system is our own: flags,
// positions, velocities, colours and categories in arrays; groups filled from a circle, box or
// polygon on a grid of the particle diameter. Each step removes the particles that died (or
// were made zombies) since the last one, then works through the particles' contacts (pairs
// closer than a diameter): the behaviour flags' forces, gravity x gravity scale, a short-range
// push between particles, damping, the bonds of spring and elastic groups, rigid groups, walls,
// and last moves the particles and keeps them out of the world's fixtures.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

// Behaviour flags of a particle, as scripts pass them.
// The physics world's own soft-body particles (not the effect particles of the fx module).
namespace physics {

enum ParticleFlag : uint32_t {
    PARTICLE_WATER = 0,             // liquid: the push between particles only
    PARTICLE_ZOMBIE = 1u << 1,      // removed at the next step
    PARTICLE_WALL = 1u << 2,        // never moves; pushes others without being pushed
    PARTICLE_SPRING = 1u << 3,      // a group's neighbours on its grid keep their distance, loosely
    PARTICLE_ELASTIC = 1u << 4,     // a group's grid triangles keep their shape
    PARTICLE_VISCOUS = 1u << 5,     // neighbours' velocities drawn together
    PARTICLE_POWDER = 1u << 6,      // no push; a repulsion once closer than three quarters of a diameter
    PARTICLE_TENSILE = 1u << 7,     // no push; surface tension holds neighbours together
    PARTICLE_COLOUR_MIXING = 1u << 8,  // touching mixing particles trade half their colour difference
};
// Flags of a group.
enum ParticleGroupFlag : uint32_t {
    PARTICLE_GROUP_SOLID = 1u << 0,  // other groups' particles are thrown out of it
    PARTICLE_GROUP_RIGID = 1u << 1,  // moves as one rigid body
};

struct ParticleGroup {
    uint32_t groupFlags = 0;
    float strength = 1;
    int32_t category = 0;
    b2Vec2 position{0, 0};  // the group's transform: moved by the steps of a rigid group
    float angle = 0;
};

// The group definition scripts assemble across several calls.
struct ParticleGroupDef {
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

bool ParticlePolygonHasArea(const std::vector<b2Vec2>& points);
bool ParticleInsidePolygon(const std::vector<b2Vec2>& points, b2Vec2 p);  // at most the first 8 points

class ParticleSystem {
public:
    static constexpr int32_t kHardLimit = 1 << 18;  // the bound when no maximum count is set

    ~ParticleSystem();

    std::vector<uint32_t> flags;
    std::vector<b2Vec2> position, velocity;
    std::vector<uint32_t> colour;  // red | green << 8 | blue << 16 | alpha << 24
    std::vector<int32_t> category, group;
    std::vector<uint8_t> dead;
    std::vector<ParticleGroup*> groups;  // slots; null when empty
    ParticleGroupDef def;
    float radius = 1.0f, density = 1.0f, damping = 1.0f, gravityScale = 1.0f;
    int32_t maxCount = 0;

    int32_t Count() const { return static_cast<int32_t>(flags.size()); }
    int32_t Limit() const;
    // The new particle's index, or -1 at the limit or with a non-finite place or velocity.
    int32_t Add(uint32_t f, b2Vec2 p, b2Vec2 v, uint32_t c, int32_t cat, int32_t g);
    ParticleGroup* GroupAt(int32_t slot) const;
    // A group from the definition, in the first free slot (the table grows by half when full);
    // spring and elastic particles get their bonds. Returns the slot.
    int32_t CreateGroup();
    // The second group's particles join the first (kept together after it); bonds are made
    // between the two where their particles are springs and touch.
    void JoinGroups(int32_t first, int32_t second);
    void DeleteGroup(int32_t slot);
    // The group's index range [first, end) (members are kept together).
    bool Range(int32_t slot, int32_t* first, int32_t* end) const;
    void Step(b2World* world, float dt);

    // Bonds (read by tests and diagnostics).
    struct Pair {
        int32_t a, b;
        float distance, strength;
    };
    struct Triad {
        int32_t a, b, c;
        b2Vec2 pa, pb, pc;  // the corners relative to their centre when made
        float strength;
    };
    const std::vector<Pair>& pairs() const { return m_pairs; }
    const std::vector<Triad>& triads() const { return m_triads; }

private:
    struct Contact {
        int32_t a, b;
        float weight;   // 1 - distance / diameter
        b2Vec2 normal;  // from a to b
    };
    void Reorder(const std::vector<int32_t>& order);  // order[new] = old; bonds follow
    void Compact();
    void FindContacts();
    float InverseMass(int32_t i) const { return (flags[static_cast<size_t>(i)] & PARTICLE_WALL) ? 0.0f : 1.0f; }
    void SolveViscous();
    void SolvePowder(float invDt);
    void SolveTension(float invDt);
    void SolveSolid(float invDt);
    void SolveColourMixing();
    void SolvePush(float dt);
    void SolveElastic(float dt, float invDt);
    void SolveSpring(float dt, float invDt);
    void SolveRigid(float dt, float invDt);
    void Collide(b2World* world, int32_t i, b2Vec2 before);

    std::vector<Contact> m_contacts;
    std::vector<Pair> m_pairs;
    std::vector<Triad> m_triads;
};

}  // namespace physics
