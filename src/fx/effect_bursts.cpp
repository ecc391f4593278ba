/*
 * Fires particle bursts by rewriting the settings of a fixed pool of shared types and emitting
 * from them into one of two long-lived systems. A burst first makes sure the systems and types
 * exist, then takes a time factor from the frame rate, picks a type slot from kind and size, fills
 * it in and emits. The handles live in statics, so code that frees the particle types has to call
 * EffectBursts_TypesFreed before the next burst. The colour goes in at emission and is not written
 * to the type.
 */
#include "fx/effect_bursts.h"

#include <cmath>

#include "fx/particles.h"
#include "render/graphics.h"
#include "runtime/frame_timer.h"
#include "runtime/random.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

int32_t s_below = -1, s_above = -1;
bool s_typesMade = false;
int32_t s_types[35] = {};

int32_t Life(double n, double f) { return static_cast<int32_t>(std::lround(n / f)); }

ParticleType* Type(int32_t index) { return ParticleType_Get(s_types[index]); }

void SetLife(ParticleType* t, int32_t min, int32_t max) {
    t->lifeMin = min;
    t->lifeMax = max;
}
void SetSize(ParticleType* t, float min, float max, float incr) {
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncr = incr;
    t->sizeWiggle = 0;
}
// The middle alpha is the mean of the two ends, which makes the fade even: 0.6 and 0 give 0.6,
// 0.3, 0.
void SetAlpha2(ParticleType* t, float a, float b) {
    t->alpha1 = a;
    t->alpha2 = (a + b) / 2;
    t->alpha3 = b;
}
void SetOrientationAll(ParticleType* t) {
    t->angMin = 0, t->angMax = 360, t->angIncr = 0, t->angWiggle = 0;
    t->angRelative = false;
}

}  // namespace

// Only drops the flag. The old handles stay in s_types, but EffectBursts_Type now answers -1 and
// the next EffectBursts_Init writes 35 new handles over them.
void EffectBursts_TypesFreed() { s_typesMade = false; }

int32_t EffectBursts_System(bool above) { return above ? s_above : s_below; }
int32_t EffectBursts_Type(int32_t index) {
    return s_typesMade && index >= 0 && index < 35 ? s_types[index] : -1;
}

void EffectBursts_Init() {
    // The systems are tested by existence, not by a flag, so one destroyed elsewhere is made
    // again, with its depth, on the next burst.
    if (!ParticleSystem_Exists(s_below)) {
        s_below = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDepth(s_below, g_NewFormatGame ? 50.0f : 100000.0f);
    }
    if (!ParticleSystem_Exists(s_above)) {
        s_above = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDepth(s_above, g_NewFormatGame ? -15000.0f : -100000.0f);
    }
    if (!s_typesMade) {
        s_typesMade = true;
        for (int32_t& t : s_types) t = ParticleType_Create();
    }
}

double EffectBurst_SpeedFactor() {
    double r = 0;
    if (g_NewFormatGame) {
        r = std::trunc(g_FrameTimer.GetFPS());
    } else {
        if (!g_CurrentRoom) return 1.0;
        r = g_CurrentRoom->speed;
    }
    const double m = g_MeasuredFrameRates.fps;
    // Both rates must exceed 30. While the target is less than 1.2 times the measured rate, the
    // target decides: 60 against 58 gives 30 / 60 = 0.5. When the game runs further behind, the
    // measured rate does: 60 against 40 gives 30 / 40 = 0.75.
    if (r > 30 && m > 30) return r / m < 1.2 ? 30.0 / r : 30.0 / m;
    return 1.0;
}

void EffectBursts_Clear() {
    ParticleSystem_ClearParticles(s_below);
    ParticleSystem_ClearParticles(s_above);
}

void EffectBurst_Create(bool above, int32_t kind, float x, float y, int32_t size, int32_t colour) {
    EffectBursts_Init();
    const int32_t system = above ? s_above : s_below;
    // Any size other than 0 and 2 counts as the middle one, which keeps sz within 0 to 2 for the
    // slot arithmetic below.
    const int32_t sz = size == 0 ? 0 : size == 2 ? 2 : 1;
    const double f = EffectBurst_SpeedFactor();
    const float ff = static_cast<float>(f);
    auto pick = [sz](float a, float b, float c) { return sz == 0 ? a : sz == 1 ? b : c; };
    auto pickI = [sz](int32_t a, int32_t b, int32_t c) { return sz == 0 ? a : sz == 1 ? b : c; };
    auto emit = [&](int32_t index, float px, float py, int32_t c, int32_t n) {
        Particles_CreateColour(system, px, py, s_types[index], c, n);
    };
    if (kind == 0) {
        // Kind 0 takes two slots per size, 0 to 5 in all: 20 particles in the given colour, then a
        // single one in colour 0 that grows twice as fast and lives as long as the longest-lived
        // of the 20.
        ParticleType* a = Type(2 * sz);
        ParticleType* b = Type(2 * sz + 1);
        if (!a || !b) return;
        const float s0 = pick(0.1f, 0.3f, 0.4f);
        a->shape = 10;
        SetSize(a, s0, s0, pick(0.05f, 0.1f, 0.2f) * ff);
        SetOrientationAll(a);
        a->dirMin = 0, a->dirMax = 360;
        const float sp = pick(2, 4, 7) * ff;
        a->speedMin = a->speedMax = sp;
        a->speedIncr = pick(-0.1f, -0.18f, -0.2f) * ff;
        SetAlpha2(a, 0.6f, 0);
        SetLife(a, Life(pick(10, 12, 15), f), Life(pick(15, 17, 20), f));
        emit(2 * sz, x, y, colour, 20);
        b->shape = 10;
        SetSize(b, s0, s0, pick(0.1f, 0.2f, 0.4f) * ff);
        SetOrientationAll(b);
        SetAlpha2(b, 0.8f, 0);
        SetLife(b, a->lifeMax, a->lifeMax);
        emit(2 * sz + 1, x, y, 0, 1);
        return;
    }
    if (kind < 1 || kind > 11) return;
    // Kinds 1 to 9 own three slots each from 6 on, and kinds 10 and 11 own 33 and 34. Kind 3 uses
    // its middle slot for every size: 6 + 2 * 3 + 1 = 13. No two kinds share a slot, so a setting
    // that one case leaves alone was not written by another kind.
    const int32_t index = kind <= 9 ? 6 + (kind - 1) * 3 + (kind == 3 ? 1 : sz) : 33 + (kind - 10);
    ParticleType* t = Type(index);
    if (!t) return;
    switch (kind) {
    case 1:
    case 2:
        t->shape = 6;
        SetAlpha2(t, 1, 0);
        SetSize(t, 0, 0, kind == 1 ? pick(0.15f, 0.25f, 0.4f) * ff : pick(0.2f, 0.35f, 0.6f) * ff);
        if (kind == 2) t->xscale = 1, t->yscale = 0.5f;
        SetLife(t, Life(pick(10, 13, 18), f), Life(pick(12, 15, 20), f));
        emit(index, x, y, colour, 1);
        break;
    case 3:
        t->shape = 8;
        SetSize(t, 0.1f, 0.2f, 0);
        t->speedMin = 0.5f * ff, t->speedMax = pick(3, 6, 8) * ff, t->speedIncr = 0;
        t->dirMin = 0, t->dirMax = 360;
        t->alpha1 = 1, t->alpha2 = 0.7f, t->alpha3 = 0.4f;
        SetLife(t, Life(pick(15, 20, 30), f), Life(pick(25, 30, 40), f));
        t->gravAmount = pick(0.1f, 0.15f, 0.17f) * ff, t->gravDir = 270;
        emit(index, x, y, colour, pickI(75, 150, 250));
        break;
    case 4:
    case 5: {
        t->shape = 10;
        SetSize(t, pick(0.2f, 0.4f, 0.4f), pick(0.4f, 0.7f, 1.0f), -0.01f * ff);
        SetAlpha2(t, 0.4f, 0);
        const int32_t life = Life(pick(25, 30, 50), f);
        SetLife(t, life, life);
        if (kind == 5) {
            t->speedMin = pick(3, 5, 6) * ff, t->speedMax = pick(4, 6, 7) * ff;
            t->dirMin = t->dirMax = 90;
        }
        const int32_t h = pickI(5, 15, 30), n = pickI(6, 11, 16);
        for (int32_t k = 0; k < n; ++k) {
            const float oy = static_cast<float>(-h + Random_IntBelow(2 * h));
            const float ox = static_cast<float>(-h + Random_IntBelow(2 * h));
            emit(index, x + ox, y + oy, colour, 1);
        }
        break;
    }
    case 6:
    case 7:
    case 8: {
        t->shape = kind == 6 ? 4 : kind == 7 ? 9 : 8;
        const float mn = pick(0.4f, 0.75f, 1.2f), mx = kind == 6 ? pick(0.3f, 0.75f, 1.2f) : mn;
        SetSize(t, mn, mx, pick(-0.02f, -0.03f, -0.04f) * ff);
        SetOrientationAll(t);
        const int32_t life = Life(pick(20, 25, 30), f);
        SetLife(t, life, life);
        emit(index, x, y, colour, 1);
        break;
    }
    case 9: {
        t->shape = 10;
        const float s0 = pick(2, 4, 8);
        SetSize(t, s0, s0, 0);
        t->xscale = 1, t->yscale = 0.5f;
        t->alpha1 = 0, t->alpha2 = 0.3f, t->alpha3 = 0;
        const int32_t life = Life(100, f);
        SetLife(t, life, life);
        emit(index, x, y, colour, 1);
        break;
    }
    case 10: {
        if (!g_CurrentRoom) return;
        t->shape = 3;
        SetSize(t, 0.2f, 0.3f, 0);
        t->angMin = t->angMax = 0, t->angRelative = true;
        t->speedMin = t->speedMax = 7 * ff;
        t->dirMin = t->dirMax = 260;
        t->alpha1 = t->alpha2 = t->alpha3 = 0.4f;
        // Tied to the room height so that the particles get across: height 768 with f = 1 gives
        // 154 steps of 7 pixels, 1078 in all. With f = 0.5 the steps double and the speed halves,
        // so the distance stays the same.
        const int32_t life = Life(g_CurrentRoom->height * 0.2, f);
        SetLife(t, life, life);
        const int32_t n = pickI(2, 5, 9);
        for (int32_t k = 0; k < n; ++k) {
            const float px = static_cast<float>(g_CurrentRoom->width * Random_Real(1.0) * 1.2);
            const float py = static_cast<float>(Random_Real(20.0) - 30.0);
            emit(index, px, py, colour, 1);
        }
        break;
    }
    case 11: {
        if (!g_CurrentRoom) return;
        t->shape = 13;
        SetSize(t, 0.1f, 0.25f, 0);
        t->alpha1 = t->alpha2 = t->alpha3 = 0.6f;
        SetOrientationAll(t);
        t->speedMin = 2.5f * ff, t->speedMax = 3 * ff;
        t->dirMin = 240, t->dirMax = 300, t->dirWiggle = 20;
        // These move slower than kind 10 and so get a larger share of the height: 768 gives 384
        // steps at 2.5 to 3 pixels.
        const int32_t life = Life(g_CurrentRoom->height * 0.5, f);
        SetLife(t, life, life);
        const int32_t n = pickI(1, 3, 7);
        for (int32_t k = 0; k < n; ++k) {
            const float px = static_cast<float>(g_CurrentRoom->width * Random_Real(1.0) * 1.2 - 60.0);
            const float py = static_cast<float>(Random_Real(20.0) - 30.0);
            emit(index, px, py, colour, 1);
        }
        break;
    }
    default: break;
    }
}
