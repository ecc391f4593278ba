// A reference model of the particle step, written out plainly from what a step must do: life and
// death with the spawns they make, speed, direction and gravity, the wiggles, size, the colour
// stages and alpha over the life, and the streams' bursts over their region shapes and
// distributions; each particle made with its random draws in their order. It is compared with the
// runner's step, one step at a time from the runner's own state, over seeded random types,
// emitters and particles. The draws come from the script generator, reseeded alike for both.
// A second model gives the vertices of the built-in shapes a system draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "fx/particles.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/colour.h"
#include "render/draw_state.h"
#include "render/graphics.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"
#include "runtime/console.h"
#include "runtime/random.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_layers.h"
#include "world/layer_instances.h"
#include "support/model_rng.h"

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace particle_model {

// ---- the model -----------------------------------------------------------------------------------

struct Model {
    // Both sides hold their own copy of a type, so erasing an id here has to be matched by
    // destroying it in the runner.
    std::map<int32_t, ParticleType> types;  // the types that exist
    int32_t system = -1;
    // Held by value, so stepping the model leaves the runner's emitters and particles untouched.
    // The index is the emitter's slot number.
    std::vector<ParticleEmitter> emitters;  // the system's emitter slots, particles included

    // Gives null for an id that was erased or never made. Callers rely on that to tell a particle
    // whose type is gone.
    const ParticleType* Type(int32_t id) const {
        auto it = types.find(id);
        return it == types.end() ? nullptr : &it->second;
    }

    // Takes a draw only when max is above min. An equal or reversed range gives min and leaves the
    // generator where it was, which matters because both sides run from one seed and an extra draw
    // would shift each later one. With 2 to 6 and a draw of 0.25 the result is 3.
    static float Plain(float min, float max) {
        return max > min ? min + static_cast<float>(Random_Real(1)) * (max - min) : min;
    }
    // Distribution 0 is uniform. The others draw x between -3 and 3 and keep it when the bell
    // curve's height there beats a second draw, so a try costs two draws and the number of tries
    // varies. An empty or reversed range returns min before any draw.
    static float InRange(float min, float max, int distribution) {
        if (max - min <= 0) return min;
        if (distribution == 0) return min + static_cast<float>(Random_Real(1)) * (max - min);
        double x;
        do {
            x = (Random_Real(1) - 0.5) * 6;
        } while (!(std::exp(-x * x * 0.5) > Random_Real(1)));
        // Distribution 1 moves the peak to the middle: x = 0 becomes 3, half of the range.
        // Otherwise the negative half is moved to the far end, so values crowd both ends: x = 0.6
        // lands at 0.1 of the range and x = -0.6 at 0.9.
        if (distribution == 1) x += 3;
        else if (x < 0) x += 6;
        return min + static_cast<float>(x / 6) * (max - min);
    }
    // Each channel to the nearest byte, a tie to the even one (as every colour merge rounds).
    static int32_t Mix(int32_t a, int32_t b, float t) {
        // Only the low 24 bits are mixed, so the top byte comes out zero.
        int32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const float ca = static_cast<float>(a >> shift & 0xFF), cb = static_cast<float>(b >> shift & 0xFF);
            // In the default rounding mode nearbyint sends a tie to the even value: halfway from 1
            // to 2 gives 2, but halfway from 0 to 1 gives 0. Colours are compared exactly, so
            // plain truncation or rounding up would show as a mismatch.
            out |= static_cast<int32_t>(std::nearbyint(ca * (1 - t) + cb * t)) << shift;
        }
        return out;
    }
    // The draws depend on the mode: up to three for modes 3 and 4, one for mode 5 even if its two
    // colours are equal, none for the rest, which start at the first colour.
    static int32_t BirthColour(const ParticleType& t) {
        switch (t.colourMode) {
        // The six colour entries are read as three low and high pairs, one per channel from the
        // lowest byte up. A value past a byte wraps: 200 to 300 with a draw of 0.75 gives 275,
        // which is stored as 19. A high bound under the low one gives the low one without a draw.
        case 3: {
            int32_t c = 0;
            for (int k = 0; k < 3; ++k)
                c |= (static_cast<int32_t>(InRange(static_cast<float>(t.colour[2 * k]), static_cast<float>(t.colour[2 * k + 1]), 0)) &
                      0xFF) << (8 * k);
            return c;
        }
        // The same pairs are hue, saturation and value here, and they are clamped instead of
        // wrapped, so 275 becomes 255. The three are drawn in order before the conversion.
        case 4: {
            float hsv[3];
            for (int k = 0; k < 3; ++k)
                hsv[k] = static_cast<float>(std::clamp(
                    static_cast<int32_t>(InRange(static_cast<float>(t.colour[2 * k]), static_cast<float>(t.colour[2 * k + 1]), 0)),
                    0, 255));
            return static_cast<int32_t>(Colour_FromHSV(Colour_MakeHSV(hsv[0], hsv[1], hsv[2])) & 0xFFFFFF);
        }
        case 5: return Mix(t.colour[0], t.colour[1], static_cast<float>(Random_Real(1)));
        default: return t.colour[0];
        }
    }
    // The order of these assignments is the order of the draws: speed, direction, orientation,
    // lifetime, colour, size, image, seed. Moving one line changes the values of the fields after
    // it. The type must exist, since the pointer is used unchecked; Create tests for it, while
    // Burst leaves it to the caller.
    Particle Make(float x, float y, int32_t typeId) const {
        const ParticleType& t = *Type(typeId);
        Particle p;
        p.alive = true;
        p.type = typeId;
        p.x = p.xprev = x;
        p.y = p.yprev = y;
        p.speed = Plain(t.speedMin, t.speedMax);
        p.direction = Plain(t.dirMin, t.dirMax);
        p.orientation = Plain(t.angMin, t.angMax);
        // The cast drops the fraction, so a life of 3 to 5 with a draw of 0.9 gives 4.8 and then
        // 4. A lifetime of 0 is allowed and ends at the first step, when the age becomes 1.
        p.lifetime = static_cast<int32_t>(Plain(static_cast<float>(t.lifeMin), static_cast<float>(t.lifeMax)));
        p.age = 0;
        p.colour = BirthColour(t);
        p.alpha = t.alpha1;
        p.size = Plain(t.sizeMin, t.sizeMax);
        // A fixed image takes no draw, so this line moves the generator only for types with random
        // images.
        p.image = t.randomImage ? static_cast<int32_t>(Random_IntBelow(10000)) : t.image;
        // Drawn for every particle. The seed shifts the phase of the wiggles, so particles born
        // together do not sway together.
        p.seed = static_cast<int32_t>(Random_IntBelow(100000));
        return p;
    }
    // As part_particles_create: into emitter slot 0, made when the system has none.
    void Create(float x, float y, int32_t type, int32_t n) {
        // A missing type returns before any draw and before slot 0 is made.
        if (!Type(type)) return;
        if (emitters.empty()) emitters.emplace_back();
        // The push may move slot 0's particles in memory, so a caller must not hold a reference
        // into that list across this call.
        for (int32_t k = 0; k < n; ++k) emitters[0].particles.push_back(Make(x, y, type));
    }
    // n > 0 particles, or for n < 0 one with chance 1 in -n.
    void Spawn(float x, float y, int32_t type, int32_t n) {
        // With n of -3 a draw below one third scales to less than 1, truncates to 0 and spawns one
        // particle. This draw is taken before Create looks at the type, so a missing type still
        // uses it up. With n of 0 nothing is drawn or made.
        if (n < 0) {
            if (static_cast<int64_t>(Random_Real(1) * -static_cast<double>(n)) != 0) return;
            n = 1;
        }
        Create(x, y, type, n);
    }
    // Unlike Spawn, this fills the emitter's own list instead of slot 0, and its chance for a
    // negative number comes from the integer draw. Swapping one kind of draw for the other would
    // put the two sides out of step.
    void Burst(ParticleEmitter& e, int32_t type, int32_t number) {
        if (number < 0) {
            if (Random_IntBelow(-number) != 0) return;
            number = 1;
        }
        for (int32_t k = 0; k < number; ++k) {
            float c, d;
            for (;;) {
                // Both coordinates are fractions of the region and both are drawn for every shape
                // and size, even a region of no width. The order is c, then d.
                c = InRange(0, 1, e.distribution);
                d = InRange(0, 1, e.distribution);
                // With both coordinates crowding the ends, points would gather in the corners.
                // Making one of them uniform, picked by a further draw, spreads them along the
                // edges. A line uses only c, so it skips these two draws.
                if (e.distribution == 2 && e.shape != 3) {
                    if (Random_Real(1) < 0.5) c = static_cast<float>(Random_Real(1));
                    else d = static_cast<float>(Random_Real(1));
                }
                // Keeps the ellipse that fits the region. At c = d = 0.1 the sum is 0.16 + 0.16 =
                // 0.32, above 0.25, so the point is refused and the loop starts over with fresh
                // draws for everything.
                if (e.shape == 1 && (c - 0.5f) * (c - 0.5f) + (d - 0.5f) * (d - 0.5f) > 0.25f) continue;
                // Keeps the diamond through the middles of the sides: 0.3 and 0.3 give 0.4 and
                // pass, 0.1 and 0.3 give 0.6 and are drawn again.
                if (e.shape == 2 && std::fabs(c - 0.5f) + std::fabs(d - 0.5f) > 0.5f) continue;
                break;
            }
            // Shape 3 uses c on both axes, which puts the point on the line from the minimum
            // corner to the maximum corner.
            e.particles.push_back(Make(e.xmin + (e.xmax - e.xmin) * c,
                                       e.ymin + (e.ymax - e.ymin) * (e.shape == 3 ? c : d), type));
        }
    }
    // A triangle wave over inputs from 0 to 4: 0 gives -1, 1 gives 0, 2 gives 1 and 3 gives 0
    // again.
    static float Fold(float f) { return (f > 2 ? 4 - f : f) - 1; }

    // Each emitter goes through life, removal, motion, looks and burst before the next one begins.
    // Spawns land in slot 0, so those made by slot 0 still age and move in this step, while those
    // made by a later slot wait for the next step. Reordering the phases or the slots would change
    // both the ages and the draws.
    void Step() {
        for (size_t ei = 0; ei < emitters.size(); ++ei) {
            // Life: the list is read again each time, so what this pass spawns into it takes its
            // turn too.
            for (size_t i = 0; i < emitters[ei].particles.size(); ++i) {
                // Worked on as a copy and written back before any spawning, because a spawn into
                // slot 0 can move the very list being walked and leave a reference dangling.
                Particle p = emitters[ei].particles[i];
                const ParticleType* t = Type(p.type);
                ++p.age;
                // The age is raised first, so a particle of lifetime 1 dies in its first step, and
                // so does one of lifetime 0.
                if (p.age >= p.lifetime) p.alive = false;
                emitters[ei].particles[i] = p;
                if (!p.alive) {
                    // A dying particle makes its death spawn and no step spawn. If its type is
                    // gone it makes neither.
                    if (t) Spawn(p.x, p.y, t->deathType, t->deathNumber);
                } else if (t && t->stepNumber != 0) {
                    Spawn(p.x, p.y, t->stepType, t->stepNumber);
                }
            }
            // Taken only now, when this emitter's life pass can no longer grow the list.
            std::vector<Particle>& ps = emitters[ei].particles;
            // remove_if keeps the survivors in order, which the comparison by index and the
            // drawing order depend on.
            ps.erase(std::remove_if(ps.begin(), ps.end(), [](const Particle& p) { return !p.alive; }), ps.end());
            for (Particle& p : ps) {
                const ParticleType* t = Type(p.type);
                // Without a type the particle keeps its place, and its previous position is left
                // alone as well.
                if (!t) continue;
                p.xprev = p.x, p.yprev = p.y;
                // The stored speed stops at 0, so a negative increment brings a particle to rest
                // and does not reverse it.
                p.speed = std::max(0.0f, p.speed + t->speedIncr);
                p.direction += t->dirIncr;
                p.orientation += t->angIncr;
                // Gravity is added as a vector, then speed and direction are worked out again from
                // the sum. Screen y grows downwards, hence the minus signs on the sines: a gravity
                // direction of 270 gives a positive vy, which is down.
                if (t->gravAmount != 0) {
                    const double d = p.direction * M_PI / 180, g = t->gravDir * M_PI / 180;
                    const double vx = std::cos(d) * p.speed + std::cos(g) * t->gravAmount;
                    const double vy = -std::sin(d) * p.speed - std::sin(g) * t->gravAmount;
                    // Stays as the answer when the two motions cancel exactly and there is no
                    // direction to compute.
                    double dir = p.direction;
                    if (vx != 0) {
                        const double a = std::atan2(vy, vx) * 180 / M_PI;
                        // Turns the angle of atan2, measured with y down, into degrees counted
                        // anticlockwise on the screen: vx = 1, vy = 1 gives 45 and becomes 315,
                        // while vx = 1, vy = -1 gives -45 and becomes 45.
                        dir = a <= 0 ? -a : 360 - a;
                    } else if (vy != 0) {
                        dir = vy > 0 ? 270 : 90;
                    }
                    // Brings the direction into 0 to 360, so 400 becomes 40 and -90 becomes 270.
                    // This happens only under gravity; otherwise a direction may run past a full
                    // turn.
                    p.direction = static_cast<float>(dir - std::floor(dir / 360) * 360);
                    p.speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
                }
                // The direction wiggle repeats every 24 steps and the speed wiggle every 20, both
                // scaled to Fold's input of 0 to 4. Age 6 with seed 2 gives 12 of 24, then 2, the
                // upper peak of 1.
                const float w1 = Fold(static_cast<float>((p.age + 3 * p.seed) % 24) / 6);
                const float w2 = Fold(static_cast<float>((p.age + 4 * p.seed) % 20) / 5);
                // The wiggles bend only this step's movement and are not written back to direction
                // or speed, so they do not build up.
                const float dir = (p.direction + w1 * t->dirWiggle) * static_cast<float>(M_PI / 180);
                // This sum has no floor: speed 1 with a wiggle of 3 at its low peak gives -2, and
                // the particle moves backwards for that step.
                const float speed = p.speed + w2 * t->speedWiggle;
                p.x += std::cos(dir) * speed;
                p.y -= std::sin(dir) * speed;
            }
            for (Particle& p : ps) {
                const ParticleType* t = Type(p.type);
                if (!t) continue;
                p.size = std::max(0.0f, p.size + t->sizeIncr);
                // The age was already raised in the life pass, so the first colour computed here
                // is one step into the life. Modes other than 1 and 2 keep their birth colour.
                if (p.lifetime > 0 && t->colourMode == 1) {
                    p.colour = Mix(t->colour[0], t->colour[1], std::min(1.0f, static_cast<float>(p.age) / p.lifetime));
                } else if (p.lifetime > 0 && t->colourMode == 2) {
                    // Two spans over one life: at age 3 of 8, f is 0.75 and mixes the first two
                    // colours; at age 6 of 8 it is 1.5, halfway from the second to the third.
                    const float f = std::min(2.0f, 2.0f * static_cast<float>(p.age) / p.lifetime);
                    p.colour = f < 1 ? Mix(t->colour[0], t->colour[1], f) : Mix(t->colour[1], t->colour[2], f - 1);
                }
                // Runs through the three alphas in the same way. With alphas 1, 0.5 and 0, age 3
                // of 4 gives c = 1.5 and an alpha of 0.25. At c = 1 both formulas give the middle
                // alpha, so there is no jump.
                const float c = p.lifetime <= 0 ? 1.0f : 2.0f * static_cast<float>(p.age) / p.lifetime;
                p.alpha = c < 1 ? (1 - c) * t->alpha1 + c * t->alpha2 : (c - 1) * t->alpha3 + (2 - c) * t->alpha2;
            }
            // The burst comes last, so its particles end the step at age 0 and at their birth
            // place. A destroyed emitter fails the inUse test, and mode 1 does not stream here.
            ParticleEmitter& e = emitters[ei];
            if (e.inUse && e.mode != 1 && e.number != 0) Burst(e, e.type, e.number);
        }
    }
};

// ---- random inputs -------------------------------------------------------------------------------

using testsupport::Rng;

// A type with every range, increment and wiggle drawn (some left at one value, so that no draw
// is taken for them), a colour mode of the six, alphas over the life and, for a spawner, death and
// step spawns of the given leaf types.
ParticleType RandomType(Rng& rng, const std::vector<int32_t>& leaves) {
    ParticleType t;
    // The high end is drawn from the low end upwards, so a range is never reversed. In 30 cases of
    // 100 it is equal to the low end, the case in which the particle takes no draw.
    auto range = [&](float* lo, float* hi, float a, float b) {
        *lo = rng.Real(a, b);
        *hi = rng.Chance(30) ? *lo : rng.Real(*lo, b);
    };
    range(&t.speedMin, &t.speedMax, 0, 6);
    range(&t.dirMin, &t.dirMax, -90, 400);
    range(&t.angMin, &t.angMax, -180, 180);
    range(&t.sizeMin, &t.sizeMax, 0.1f, 2);
    t.speedIncr = rng.Chance(50) ? rng.Real(-0.5f, 0.3f) : 0;
    t.dirIncr = rng.Chance(50) ? rng.Real(-10, 10) : 0;
    t.angIncr = rng.Chance(50) ? rng.Real(-10, 10) : 0;
    t.sizeIncr = rng.Chance(50) ? rng.Real(-0.2f, 0.1f) : 0;
    t.speedWiggle = rng.Chance(40) ? rng.Real(0, 3) : 0;
    t.dirWiggle = rng.Chance(40) ? rng.Real(0, 40) : 0;
    if (rng.Chance(40)) t.gravAmount = rng.Pick({1.0f, 0.25f, rng.Real(-1, 2)}), t.gravDir = rng.Pick({270.0f, 90.0f, 0.0f, rng.Real(0, 360)});
    // Lives of 0 and 1 are included to reach death at the first step.
    t.lifeMin = rng.Pick({0, 1, 2, 3, 5, 8, 20});
    t.lifeMax = rng.Chance(40) ? t.lifeMin : t.lifeMin + rng.Int(1, 12);
    t.colourMode = rng.Int(0, 5);
    for (int k = 0; k < 6; ++k) t.colour[k] = static_cast<int32_t>(rng.engine() & 0xFFFFFF);
    // These modes read the entries as bounds, so they are drawn again as small numbers. High ends
    // from -20 to 300 reach the reversed range, the wrap of mode 3 and the clamp of mode 4.
    if (t.colourMode == 3 || t.colourMode == 4)
        for (int k = 0; k < 3; ++k) {
            t.colour[2 * k] = rng.Int(0, 255);
            t.colour[2 * k + 1] = rng.Chance(20) ? t.colour[2 * k] : rng.Int(-20, 300);
        }
    t.alpha1 = rng.Real(0, 1), t.alpha2 = rng.Real(0, 1), t.alpha3 = rng.Real(0, 1);
    t.randomImage = rng.Chance(30);
    t.image = rng.Int(0, 5);
    // A type made with no leaves gets no spawns at all. This keeps the life pass finite, since a
    // type that spawned its own kind at each step would keep lengthening the list being walked.
    if (!leaves.empty()) {
        if (rng.Chance(60)) t.deathType = leaves[rng.Int(0, static_cast<int>(leaves.size()) - 1)], t.deathNumber = rng.Pick({1, 2, -1, -3});
        if (rng.Chance(50)) t.stepType = leaves[rng.Int(0, static_cast<int>(leaves.size()) - 1)], t.stepNumber = rng.Pick({1, -2, -4});
    }
    return t;
}

// Swaps in a capturing console, the new format flag and an empty current room, and puts the
// console and the flag back afterwards so other tests see them unchanged.
class ParticleModel : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &m_console;
        m_savedFormat = g_NewFormatGame;
        g_NewFormatGame = true;
        Layer_ResetCounters();
        m_room = new CRoom();
        Room_SetCurrent(m_room, 0);
    }
    void TearDown() override {
        ParticleSystem_DestroyAll();
        ParticleType_FreeAll();
        // The room is taken out of use before it is deleted, so the current room does not point at
        // freed memory. Its layers are freed first because they are reached through it.
        Room_SetCurrent(nullptr, -1);
        Layer_FreeRoomLayers(&m_room->layers);
        delete m_room;
        g_NewFormatGame = m_savedFormat;
        g_DebugConsole = m_savedConsole;
    }

    // Owned by the fixture while the global console points at it, so TearDown must restore the old
    // pointer before this object goes.
    testsupport::CaptureConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    bool m_savedFormat = false;
    CRoom* m_room = nullptr;
};

// The tolerance is absolute near zero and relative for large values: at 1e-4, a wanted 0 allows
// 0.0001 and a wanted 99 allows 0.01. A NaN on either side fails, because the comparison is then
// false.
bool Close(float got, float want, float tolerance) {
    return std::fabs(got - want) <= tolerance * (1 + std::fabs(want));
}
// Directions compare on the circle.
bool SameAngle(float got, float want) {
    // remainder takes the shorter way round, so 359.9999 against 0 differs by 0.0001 and not by
    // nearly a full turn.
    const float d = std::fabs(std::remainder(got - want, 360.0f));
    return d <= 1e-3f * (1 + std::fabs(want));
}

// Whole numbers and colours must match exactly, computed floats within a tolerance. The image and
// the seed come late in the draws, so they also reveal an earlier draw too many or too few.
void ExpectSame(const Particle& got, const Particle& want, const std::string& where) {
    EXPECT_EQ(got.type, want.type) << where;
    EXPECT_EQ(got.age, want.age) << where;
    EXPECT_EQ(got.lifetime, want.lifetime) << where;
    EXPECT_PRED3(Close, got.x, want.x, 1e-4f) << where << " x";
    EXPECT_PRED3(Close, got.y, want.y, 1e-4f) << where << " y";
    EXPECT_PRED3(Close, got.xprev, want.xprev, 1e-4f) << where << " previous x";
    EXPECT_PRED3(Close, got.yprev, want.yprev, 1e-4f) << where << " previous y";
    EXPECT_PRED3(Close, got.speed, want.speed, 1e-4f) << where << " speed";
    EXPECT_PRED2(SameAngle, got.direction, want.direction) << where << " direction";
    EXPECT_PRED3(Close, got.orientation, want.orientation, 1e-4f) << where << " orientation";
    EXPECT_EQ(got.colour, want.colour) << where << " colour";
    EXPECT_PRED3(Close, got.alpha, want.alpha, 1e-5f) << where << " alpha";
    EXPECT_PRED3(Close, got.size, want.size, 1e-5f) << where << " size";
    EXPECT_EQ(got.image, want.image) << where;
    EXPECT_EQ(got.seed, want.seed) << where;
}

TEST_F(ParticleModel, EachStepAgesMovesColoursAndSpawnsAsTheModelDoes) {
    Rng rng(0x9a271c1e);
    for (int round = 0; round < 60; ++round) {
        Model model;
        // Leaf types spawn nothing; spawners spawn leaves at death and per step.
        std::vector<int32_t> leaves, all;
        // The chained assignment below gives the model and the runner the same type under the id
        // the runner chose.
        for (int i = 0; i < 3; ++i) {
            const int32_t id = ParticleType_Create();
            *ParticleType_Get(id) = model.types[id] = RandomType(rng, {});
            leaves.push_back(id), all.push_back(id);
        }
        for (int i = 0; i < 2; ++i) {
            const int32_t id = ParticleType_Create();
            *ParticleType_Get(id) = model.types[id] = RandomType(rng, leaves);
            all.push_back(id);
        }
        // A type gone while its particles live (they age and die unmoved); no stream names it.
        const int32_t gone = rng.Chance(30) ? all[rng.Int(0, static_cast<int>(all.size()) - 1)] : -1;
        auto anyType = [&] { return all[rng.Int(0, static_cast<int>(all.size()) - 1)]; };
        // Draws again until the type is not the one to be destroyed, because Burst makes particles
        // without checking the type. It ends because at most one of the five is excluded.
        auto streamType = [&] {
            int32_t t;
            do t = anyType();
            while (t == gone);
            return t;
        };
        const int32_t s = ParticleSystem_Create(-1, true);
        ASSERT_GE(s, 0);
        // Emitters: regions of every shape and distribution (some of no width), streaming or not.
        const int emitters = rng.Int(1, 3);
        for (int k = 0; k < emitters; ++k) {
            const int32_t e = ParticleEmitter_Create(s);
            const float x0 = rng.Real(-50, 50), y0 = rng.Real(-50, 50);
            const float w = rng.Chance(15) ? 0.0f : rng.Real(0, 80), h = rng.Chance(15) ? 0.0f : rng.Real(0, 80);
            ParticleEmitter_SetRegion(s, e, x0, x0 + w, y0, y0 + h, rng.Int(0, 3), rng.Int(0, 2));
            if (rng.Chance(70)) ParticleEmitter_SetStream(s, e, streamType(), rng.Pick({1, 2, 3, -2, -5}));
            // Set directly, so an emitter that was given a stream may still be in mode 1, where
            // the step must not burst.
            ParticleSystem_Get(s)->emitters[e]->mode = rng.Pick({-1, 0, 0, 1});
        }
        Random_SetSeed(1000 + round);
        for (int k = 0; k < 4; ++k) Particles_Create(s, rng.Real(-20, 20), rng.Real(-20, 20), anyType(), rng.Int(1, 4));
        for (ParticleEmitter* e : ParticleSystem_Get(s)->emitters) model.emitters.push_back(*e);
        // A destroyed emitter keeps its particles, which still take their steps, but streams no more.
        if (rng.Chance(40)) ParticleEmitter_Destroy(s, rng.Int(0, emitters - 1));
        // Done after the particles were made, so some of them may still name the destroyed type.
        // Both sides must lose it before the first step.
        if (gone >= 0) {
            ParticleType_Destroy(gone);
            model.types.erase(gone);
        }
        for (int step = 0; step < 25; ++step) {
            // The model steps from the runner's state before the step, on the same draws.
            model.emitters.clear();
            // Copied before the update, so a small rounding difference cannot grow from one step
            // to the next. Destroyed emitters are copied too, as their particles still have to
            // match.
            for (ParticleEmitter* e : ParticleSystem_Get(s)->emitters) model.emitters.push_back(*e);
            // Distinct for every step, as 25 steps fit within the hundred given to a round: round
            // 2, step 5 uses 205.
            const uint32_t seed = static_cast<uint32_t>(round * 100 + step);
            Random_SetSeed(seed);
            ParticleSystem_Update(s);
            Random_SetSeed(seed);
            model.Step();
            const std::vector<ParticleEmitter*>& got = ParticleSystem_Get(s)->emitters;
            // The sizes are asserted before any indexing, here for the emitters and below for the
            // particles, because a differing count would read past the end of the shorter list.
            ASSERT_EQ(got.size(), model.emitters.size());
            for (size_t e = 0; e < got.size(); ++e) {
                const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step) +
                                          " emitter " + std::to_string(e);
                ASSERT_EQ(got[e]->particles.size(), model.emitters[e].particles.size()) << where;
                for (size_t i = 0; i < got[e]->particles.size(); ++i)
                    ExpectSame(got[e]->particles[i], model.emitters[e].particles[i], where + " particle " + std::to_string(i));
                if (::testing::Test::HasFailure()) return;
            }
        }
        // Spawners may name the destroyed type, and the runner must pass over it without
        // complaining.
        EXPECT_EQ(m_console.Take().find("cannot spawn"), std::string::npos);
        ParticleSystem_DestroyAll();
        ParticleType_FreeAll();
    }
}

// ---- the drawing model ---------------------------------------------------------------------------

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The six vertices of a built-in shape: a 64-pixel quad around the whole-pixel position, scaled by
// the size and its wiggle, turned by the orientation (and the direction when relative) and its
// wiggle, in the particle's colour times the system's and its alpha times the system's.
std::vector<Vertex> ModelQuad(const Particle& p, const ParticleType& t, float sysX, float sysY, uint32_t C, float A,
                              float z) {
    auto fold = [](float f) { return (f > 2 ? 4 - f : f) - 1; };
    // Both wiggles repeat every 16 steps. With seed 0, age 0 gives -1, age 4 gives 0 and age 8
    // gives 1. The differing factors on the seed keep turning and scaling out of step with each
    // other.
    const float p1 = fold(static_cast<float>((p.age + 2 * p.seed) % 16) * 0.25f);
    const float p2 = fold(static_cast<float>((p.age + p.seed) % 16) * 0.25f);
    const float angle = (p.orientation + (t.angRelative ? p.direction : 0) + p1 * t.angWiggle) * 0.017453292f;
    const float scale = p.size + p2 * t.sizeWiggle;
    // 32 is half of the 64-pixel side. A scale of 1 with a size wiggle of 0.5 at its low peak
    // gives 0.5, so a half side of 16 pixels.
    const float hx = 32 * scale * t.xscale, hy = 32 * scale * t.yscale;
    // The system's offset is added before the cut, and the cut goes towards zero: 10.7 with an
    // offset of -0.5 gives 10, and -0.4 gives 0, not -1.
    const float x = std::trunc(p.x + sysX), y = std::trunc(p.y + sysY);
    uint32_t colour = 0;
    for (int shift : {0, 8, 16})
        colour |= ((static_cast<uint32_t>(p.colour) >> shift & 0xFF) * (C >> shift & 0xFF) / 255) << shift;
    // Clamped before the cast, so an alpha of 1.5 becomes 255 and does not spill out of the top
    // byte. The fraction is dropped.
    colour |= static_cast<uint32_t>(std::clamp(A * p.alpha * 255, 0.0f, 255.0f)) << 24;
    // Turns a corner about the centre, anticlockwise on the screen: at 90 degrees an offset of (1,
    // 0) goes to (0, -1), which is up. An angle under 0.0001 radians leaves the corner where it
    // is.
    auto corner = [&](float dx, float dy, float u, float v) {
        if (std::fabs(angle) >= 0.0001f)
            return Vertex{u, v, colour, x + dx * std::cos(angle) + dy * std::sin(angle),
                          y - dx * std::sin(angle) + dy * std::cos(angle), z};
        return Vertex{u, v, colour, x + dx, y + dy, z};
    };
    const Vertex tl = corner(-hx, -hy, 0, 0), tr = corner(hx, -hy, 1, 0), br = corner(hx, hy, 1, 1),
                 bl = corner(-hx, hy, 0, 1);
    // Two triangles sharing the diagonal from top left to bottom right. The order counts, since
    // vertices are compared one by one.
    return {tl, tr, br, br, bl, tl};
}

class ParticleDrawModel : public ParticleModel {
protected:
    // The base runs first, so its TearDown has a room to free even when no window opens and the
    // test is skipped.
    void SetUp() override {
        ParticleModel::SetUp();
        // The last argument of 0 leaves a driver already chosen in the environment in place.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        if (!m_window.Open(&error, 64, 64)) GTEST_SKIP() << error;
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        DrawState_Reset();
        ParticleShapes_Init();
    }
    // The base goes first here too, so systems and types are gone before the shapes are freed. The
    // window, a member, outlives both.
    void TearDown() override {
        ParticleModel::TearDown();
        ParticleShapes_Free();
        DrawState_Reset();
    }
    testsupport::GpuWindow m_window;
};

// Particles drawn in either order, from several emitters, with types that are gone or whose
// particles have no life left (which ends that emitter's drawing); the batch the draw leaves
// holds exactly the model's vertices.
TEST_F(ParticleDrawModel, BuiltInShapesAreTheQuadsTheParticlesDescribe) {
    Rng rng(0x0dd5ca1e);
    for (int round = 0; round < 40; ++round) {
        // One shape serves all of the round's types, so that the vertices can be read back from a
        // single batch.
        const int32_t shape = rng.Int(0, kParticleShapeCount - 1);
        std::vector<int32_t> types;
        for (int i = 0; i < 3; ++i) {
            const int32_t id = ParticleType_Create();
            ParticleType& t = *ParticleType_Get(id);
            t.shape = shape;
            t.angWiggle = rng.Chance(50) ? rng.Real(0, 90) : 0;
            t.sizeWiggle = rng.Chance(50) ? rng.Real(0, 0.5f) : 0;
            t.xscale = rng.Pick({1.0f, rng.Real(0.2f, 2)}), t.yscale = rng.Pick({1.0f, rng.Real(0.2f, 2)});
            t.angRelative = rng.Chance(50);
            types.push_back(id);
        }
        // Made and destroyed at once to get an id that names no type.
        const int32_t gone = ParticleType_Create();
        ParticleType_Destroy(gone);
        const int32_t s = ParticleSystem_Create(-1, true);
        ParticleSystem* system = ParticleSystem_Get(s);
        system->oldToNew = rng.Chance(50);
        system->x = rng.Chance(50) ? 0 : rng.Real(-10, 10), system->y = rng.Chance(50) ? 0 : rng.Real(-10, 10);
        const int emitters = rng.Int(1, 3);
        for (int k = 0; k < emitters; ++k) ParticleEmitter_Create(s);
        for (ParticleEmitter* e : system->emitters) {
            const int n = rng.Int(0, 5);
            for (int i = 0; i < n; ++i) {
                Particle p;
                p.alive = true;
                p.type = rng.Chance(10) ? gone : types[rng.Int(0, 2)];
                p.lifetime = rng.Chance(8) ? 0 : rng.Int(1, 200);
                // May be beyond the lifetime. Drawing neither ages nor removes particles, so such
                // a one is still expected.
                p.age = rng.Int(0, 199);
                p.seed = rng.Int(0, 99999);
                p.x = rng.Real(0, 64), p.y = rng.Real(0, 64);
                p.orientation = rng.Chance(20) ? 0 : rng.Real(-360, 360);
                p.direction = rng.Real(0, 360);
                p.size = rng.Real(0.05f, 1.5f);
                p.colour = static_cast<int32_t>(rng.engine() & 0xFFFFFF);
                p.alpha = rng.Pick({1.0f, 0.0f, rng.Real(0, 1), 1.5f});
                e->particles.push_back(p);
            }
        }
        const uint32_t C = rng.Chance(30) ? 0xFFFFFFu : rng.engine() & 0xFFFFFF;
        const float A = rng.Pick({1.0f, rng.Real(0, 1)});
        std::vector<Vertex> want;
        // Read before the draw, as the depth the model expects in every vertex.
        const float z = GR_Draw_GetDepth();
        for (ParticleEmitter* e : system->emitters) {
            const int n = static_cast<int>(e->particles.size());
            for (int j = 0; j < n; ++j) {
                const Particle& p = e->particles[system->oldToNew ? j : n - 1 - j];
                // Tested before the type, and the order matters: a particle without life ends the
                // emitter even if its type is gone, while a missing type alone only skips that
                // particle.
                if (p.lifetime <= 0) break;
                const ParticleType* t = ParticleType_Get(p.type);
                if (!t) continue;
                for (const Vertex& v : ModelQuad(p, *t, system->x, system->y, C, A, z)) want.push_back(v);
            }
        }
        ASSERT_TRUE(Start_Frame());
        // A staging block large enough for the whole draw, so that it stays one batch.
        Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 1024);
        // The whole reservation is handed back unused and the batch flushed, so what is pending
        // after the draw is the draw's own. At most 3 emitters of 5 particles need 90 vertices,
        // well within 1024.
        Graphics::ReturnVerts(1024);
        Graphics::FlushBatch();
        ParticleSystem_Draw(s, C, A);
        const Graphics::PendingBatch& batch = Graphics::g_PendingBatch;
        // A draw with nothing to show may leave no triangle batch, which counts as zero vertices
        // and matches an empty list.
        const int32_t got = batch.kind == PR_TRIANGLELIST ? batch.count : 0;
        const std::string what = "round " + std::to_string(round) + " shape " + std::to_string(shape);
        ASSERT_EQ(got, static_cast<int32_t>(want.size())) << what;
        ASSERT_EQ(batch.format, VERTEX_TEX_COLOUR_POS);
        for (int32_t i = 0; i < got; ++i) {
            Vertex v;
            std::memcpy(&v, batch.staging + static_cast<size_t>(i) * sizeof(Vertex), sizeof v);
            const Vertex& w = want[static_cast<size_t>(i)];
            EXPECT_EQ(v.colour, w.colour) << what << " vertex " << i << std::hex << ": " << v.colour << " vs " << w.colour;
            EXPECT_EQ(std::pair(v.u, v.v), std::pair(w.u, w.v)) << what << " vertex " << i;
            EXPECT_NEAR(v.x, w.x, 1e-3) << what << " vertex " << i;
            EXPECT_NEAR(v.y, w.y, 1e-3) << what << " vertex " << i;
            EXPECT_EQ(v.z, w.z) << what << " vertex " << i;
        }
        ASSERT_TRUE(End_Frame(false));
        ParticleSystem_DestroyAll();
        ParticleType_FreeAll();
        if (HasFailure()) return;
    }
}

// A sprite of four 16 x 16 frames side by side on one 64 x 16 page: a drawn frame is told by its
// first texture coordinate.
int32_t FourFrameSprite() {
    std::vector<uint8_t> pixels(64 * 16 * 4, 0xFF);
    const int32_t page = GR_Texture_AddFromData(64, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
    auto* s = new CSprite();
    s->width = s->height = 16;
    // Sized once before any pointer is taken. The frames list points into this vector, so growing
    // it later would leave those pointers dangling.
    s->ownedEntries.resize(4);
    for (int32_t i = 0; i < 4; ++i) {
        TPageEntry& e = s->ownedEntries[static_cast<size_t>(i)];
        // Frame i starts at pixel 16 * i of 64, so its left edge has a texture coordinate of i /
        // 4: 0, 0.25, 0.5 or 0.75.
        e.x = static_cast<int16_t>(16 * i);
        e.width = e.croppedWidth = e.frameWidth = 16;
        e.height = e.croppedHeight = e.frameHeight = 16;
        e.texturePage = static_cast<int16_t>(page);
    }
    for (TPageEntry& e : s->ownedEntries) s->frames.push_back(&e);
    s->framesOwned = true;
    s->num_subimages = 4;
    s->ComputeRadius();
    return Sprite_Add(s, "spr_particle_frames");
}

// Sprite particles: each draws the frame its type's animation gives at its age (its own first
// image, that image plus the age, or spread over the life when stretched; the sprite wraps it) in
// the particle's colour times the system's, with its alpha times the system's.
TEST_F(ParticleDrawModel, SpriteParticlesDrawTheFrameOfTheirAgeInTheirColour) {
    const int32_t sprite = FourFrameSprite();
    g_NoCulling = true;
    Rng rng(0x5b41e5);
    for (int round = 0; round < 30; ++round) {
        std::vector<int32_t> types;
        for (int i = 0; i < 3; ++i) {
            const int32_t id = ParticleType_Create();
            ParticleType& t = *ParticleType_Get(id);
            t.sprite = sprite;
            t.animate = rng.Chance(70);
            t.stretch = rng.Chance(50);
            types.push_back(id);
        }
        const int32_t s = ParticleSystem_Create(-1, true);
        ParticleSystem* system = ParticleSystem_Get(s);
        system->oldToNew = rng.Chance(50);
        ParticleEmitter_Create(s);
        struct Want {
            int frame;
            uint32_t rgb, alpha;
        };
        const uint32_t C = rng.Chance(30) ? 0xFFFFFFu : rng.engine() & 0xFFFFFF;
        const float A = rng.Pick({1.0f, rng.Real(0, 1)});
        std::vector<Particle>& ps = system->emitters[0]->particles;
        const int n = rng.Int(1, 6);
        for (int i = 0; i < n; ++i) {
            Particle p;
            p.type = types[rng.Int(0, 2)];
            p.lifetime = rng.Int(1, 60);
            // Includes an age equal to the lifetime, where a stretched animation reaches 4 and
            // wraps back to the particle's first image.
            p.age = rng.Int(0, p.lifetime);
            p.image = rng.Int(0, 9);
            p.x = rng.Real(10, 50), p.y = rng.Real(10, 50);
            p.colour = static_cast<int32_t>(rng.engine() & 0xFFFFFF);
            p.alpha = rng.Real(0, 1);
            ps.push_back(p);
        }
        std::vector<Want> want;
        for (int j = 0; j < n; ++j) {
            const Particle& p = ps[system->oldToNew ? j : n - 1 - j];
            const ParticleType& t = *ParticleType_Get(p.type);
            // The stretched case divides whole numbers after multiplying: age 30 of 60 gives 2,
            // and with image 3 that is 5, which wraps to frame 1. Dividing first would give 0 for
            // any age below the lifetime.
            int frame = !t.animate ? p.image : t.stretch ? 4 * p.age / p.lifetime + p.image : p.image + p.age;
            uint32_t rgb = 0;
            for (int shift : {0, 8, 16})
                rgb |= ((static_cast<uint32_t>(p.colour) >> shift & 0xFF) * (C >> shift & 0xFF) / 255) << shift;
            want.push_back({(frame % 4 + 4) % 4, rgb, static_cast<uint32_t>(A * p.alpha * 255)});
        }
        ASSERT_TRUE(Start_Frame());
        Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 1024);
        Graphics::ReturnVerts(1024);
        Graphics::FlushBatch();
        ParticleSystem_Draw(s, C, A);
        const Graphics::PendingBatch& batch = Graphics::g_PendingBatch;
        const std::string what = "round " + std::to_string(round);
        // The vertices per particle are taken from the batch instead of being assumed, which works
        // only if the total divides evenly among the particles.
        ASSERT_EQ(batch.count % n, 0) << what;
        const int per = batch.count / n;
        ASSERT_GE(per, 4) << what;
        for (int j = 0; j < n; ++j) {
            // Starts above any coordinate on the page, so the minimum over the particle's vertices
            // is the left edge of its frame, whichever corner comes first.
            float u = 2;
            Vertex first;
            for (int k = 0; k < per; ++k) {
                Vertex v;
                std::memcpy(&v, batch.staging + static_cast<size_t>(j * per + k) * sizeof(Vertex), sizeof v);
                u = std::min(u, v.u);
                if (k == 0) first = v;
            }
            // A left edge of 0.5 times 4 is frame 2. Rounding to the nearest whole absorbs small
            // errors in the coordinate.
            EXPECT_EQ(static_cast<int>(std::lround(u * 4)), want[j].frame) << what << " particle " << j;
            EXPECT_EQ(first.colour & 0xFFFFFF, want[j].rgb) << what << " particle " << j;
            EXPECT_NEAR(static_cast<double>(first.colour >> 24), want[j].alpha, 1) << what << " particle " << j;
        }
        ASSERT_TRUE(End_Frame(false));
        ParticleSystem_DestroyAll();
        ParticleType_FreeAll();
        // Leaves the loop instead of returning, so the culling flag, the sprite and the page below
        // are still cleaned up.
        if (HasFailure()) break;
    }
    g_NoCulling = false;
    // The pending batch is flushed before the sprite and its texture page go, so no vertices are
    // left waiting on a freed texture.
    Graphics::FlushBatch();
    Sprite_Free();
    GR_Texture_FreeAll();
}

}  // namespace particle_model
