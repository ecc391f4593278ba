// Fuzz harness of the particle chunk readers. The first byte picks the chunk: even, the rest is a
// "PSEM" payload alone at byte 16 of the file; odd, the rest is a "PSYS" payload at byte 416,
// after a fixed "PSEM" chunk of two emitters at byte 8 (offsets count from the file's start).
// What was read is then used: a system is made from every asset and stepped a few times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "gamedata/gamedata_view.h"
#include "render/graphics.h"
#include "runtime/console.h"
#include "tests/fuzz/harnesses.h"

namespace {

constexpr uint32_t kEmitterPayload = 16;  // the fixed PSEM payload's offset
constexpr uint32_t kRecordSize = 188;
constexpr uint32_t kSystemPayload = kEmitterPayload + 16 + 2 * kRecordSize + 8;

void Put32(std::vector<uint8_t>& file, uint32_t at, uint32_t value) { std::memcpy(file.data() + at, &value, 4); }
void PutF(std::vector<uint8_t>& file, uint32_t at, float value) { std::memcpy(file.data() + at, &value, 4); }

// Two emitters: a burst of 5 and a stream of 1, with short lives and a death spawn.
void FixedEmitters(std::vector<uint8_t>& file) {
    std::memcpy(file.data() + 8, "PSEM", 4);
    Put32(file, 12, 16 + 2 * kRecordSize);
    Put32(file, kEmitterPayload, 1);
    Put32(file, kEmitterPayload + 4, 2);
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t at = kEmitterPayload + 16 + k * kRecordSize;
        Put32(file, kEmitterPayload + 8 + 4 * k, at);
        Put32(file, at + 4, k == 0 ? 1 : 0);
        Put32(file, at + 8, k == 0 ? 5 : 1);
        Put32(file, at + 40, 0xFFFFFFFFu);  // no sprite
        PutF(file, at + 80, 2);
        PutF(file, at + 84, 4);
        PutF(file, at + 88, 1);
        PutF(file, at + 92, 1);
        Put32(file, at + 172, 1);  // death type 1
        Put32(file, at + 176, 1);
    }
    std::memcpy(file.data() + kSystemPayload - 8, "PSYS", 4);
}

// Whether stepping what was read stays small: every template's counts bounded.
bool Bounded() {
    for (const ParticleEmitter* e : ParticleEmitterTemplates()) {
        const ParticleType* t = ParticleType_Get(e->type);
        if (std::abs(static_cast<int64_t>(e->number)) > 1000 || !t) return false;
        if (std::abs(static_cast<int64_t>(t->deathNumber)) > 10 || std::abs(static_cast<int64_t>(t->stepNumber)) > 10)
            return false;
        if (t->lifeMax > 50) return false;
    }
    return true;
}

// Three steps, fewer once the system is crowded: emitters whose types spawn each other at every
// step grow tenfold a step, legitimately, and a million particles teach nothing new.
void StepFew(int32_t id) {
    for (int step = 0; step < 3 && ParticleSystem_CountParticles(id) < 2000; ++step) ParticleSystem_Update(id);
}

}  // namespace

int fuzz::Particles(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    if (size < 1) return 0;
    const bool systems = (data[0] & 1) != 0;
    const uint32_t payload = systems ? kSystemPayload : kEmitterPayload;
    std::vector<uint8_t> file(payload + size - 1);
    std::memcpy(file.data(), "FORM", 4);
    if (size > 1) std::memcpy(file.data() + payload, data + 1, size - 1);
    if (systems) FixedEmitters(file);
    else std::memcpy(file.data() + 8, "PSEM", 4);
    Put32(file, payload - 4, static_cast<uint32_t>(size - 1));
    GameDataView view(static_cast<const uint8_t*>(file.data()), file.size());
    GameDataChunk chunk;
    chunk.offset = payload - 8;
    chunk.payloadOffset = payload;
    chunk.size = static_cast<uint32_t>(size - 1);
    const bool savedFormat = g_NewFormatGame;
    g_NewFormatGame = true;
    bool ok = true;
    if (systems) {
        GameDataChunk emitters;
        emitters.offset = 8;
        emitters.payloadOffset = kEmitterPayload;
        emitters.size = 16 + 2 * kRecordSize;
        ok = ParticleEmitterAssets_LoadChunk(view, emitters);
    }
    if (ok && (systems ? ParticleSystemAssets_LoadChunk(view, chunk) : ParticleEmitterAssets_LoadChunk(view, chunk)) &&
        Bounded()) {
        const int32_t count = static_cast<int32_t>(ParticleSystemAssets().size());
        for (int32_t a = 0; a < count && a < 8; ++a) {
            const int32_t id = ParticleSystem_CreateFromAsset(a, -1, true, nullptr);
            StepFew(id);
        }
        // The emitters alone: each template streams from a system of its own.
        const auto& templates = ParticleEmitterTemplates();
        for (size_t k = 0; !systems && k < templates.size() && k < 8; ++k) {
            const ParticleEmitter* t = templates[k];
            const int32_t id = ParticleSystem_Create(-1, true);
            const int32_t e = ParticleEmitter_Create(id);
            ParticleEmitter_SetRegion(id, e, t->xmin, t->xmax, t->ymin, t->ymax, t->shape, t->distribution);
            ParticleEmitter_SetStream(id, e, t->type, t->number);
            StepFew(id);
        }
    }
    ParticleSystem_DestroyAll();
    ParticleType_FreeAll();
    ParticleAssets_Clear();
    g_NewFormatGame = savedFormat;
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Particles)
