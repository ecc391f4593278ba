#include "tools/gamedata/particle_chunks.h"

namespace gamedata {

void WriteParticleEmitterRecord(PayloadBuilder& b, const ParticleEmitterDef& e) {
    b.StringOrNone(e.name);
    b.I32(e.mode);
    b.I32(e.number);
    b.I32(e.distribution);
    b.I32(e.regionShape);
    for (float f : {e.centreX, e.centreY, e.width, e.height}) b.F32(f);
    b.U32(0);
    b.I32(e.sprite);
    b.I32(e.shape);
    b.F32(e.firstImage);
    b.I32(e.animate);
    b.I32(e.stretch);
    b.I32(e.randomImage);
    for (uint32_t c : e.colours) b.U32(c);
    b.I32(e.additive);
    for (float f : {e.lifeMin, e.lifeMax, e.xscale, e.yscale}) b.F32(f);
    for (float f : e.size) b.F32(f);
    for (float f : e.speed) b.F32(f);
    b.F32(e.gravityAmount);
    b.F32(e.gravityDirection);
    for (float f : e.direction) b.F32(f);
    for (float f : e.orientation) b.F32(f);
    b.I32(e.orientationRelative);
    b.I32(e.deathType);
    b.I32(e.deathNumber);
    b.I32(e.stepType);
    b.I32(e.stepNumber);
}

PayloadBuilder BuildParticleEmitterChunk(const std::vector<ParticleEmitterDef>& emitters) {
    PayloadBuilder b;
    b.U32(1);
    b.U32(static_cast<uint32_t>(emitters.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < emitters.size(); ++i) slots.push_back(b.Placeholder());
    for (size_t i = 0; i < emitters.size(); ++i) {
        b.PointHere(slots[i]);
        WriteParticleEmitterRecord(b, emitters[i]);
    }
    return b;
}

PayloadBuilder BuildParticleSystemChunk(const std::vector<ParticleSystemDef>& systems) {
    PayloadBuilder b;
    b.U32(1);
    b.U32(static_cast<uint32_t>(systems.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < systems.size(); ++i) slots.push_back(b.Placeholder());
    for (size_t i = 0; i < systems.size(); ++i) {
        const ParticleSystemDef& s = systems[i];
        b.PointHere(slots[i]);
        b.StringOrNone(s.name);
        b.I32(s.originX);
        b.I32(s.originY);
        b.I32(s.drawOrder);
        b.I32(static_cast<int32_t>(s.emitters.size()));
        for (int32_t e : s.emitters) b.I32(e);
    }
    return b;
}

void AddParticleChunks(GameDataWriter& writer, const std::vector<ParticleEmitterDef>& emitters,
                       const std::vector<ParticleSystemDef>& systems) {
    writer.AddChunk("PSEM", BuildParticleEmitterChunk(emitters));
    writer.AddChunk("PSYS", BuildParticleSystemChunk(systems));
}

}  // namespace gamedata
