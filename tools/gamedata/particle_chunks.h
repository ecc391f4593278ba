// Particle assets for game-data fixtures: the "PSEM" emitter records (each with its particle
// settings) and the "PSYS" system records that list emitters by index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/payload_builder.h"

namespace gamedata {

// One 188-byte emitter record.
struct ParticleEmitterDef {
    std::optional<std::string> name;
    int32_t mode = 0;  // 0 stream, 1 burst
    int32_t number = 1;
    int32_t distribution = 0;
    int32_t regionShape = 0;
    float centreX = 0, centreY = 0, width = 0, height = 0;
    int32_t sprite = -1;
    int32_t shape = 0;
    float firstImage = 0;
    int32_t animate = 0, stretch = 0, randomImage = 0;
    uint32_t colours[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};  // 0xAABBGGRR
    int32_t additive = 0;
    float lifeMin = 100, lifeMax = 100;
    float xscale = 1, yscale = 1;
    float size[4] = {1, 1, 0, 0};         // min, max, increment, wiggle
    float speed[4] = {0, 0, 0, 0};
    float gravityAmount = 0, gravityDirection = 270;
    float direction[4] = {0, 0, 0, 0};
    float orientation[4] = {0, 0, 0, 0};
    int32_t orientationRelative = 0;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
};

struct ParticleSystemDef {
    std::optional<std::string> name;
    int32_t originX = 0, originY = 0;
    int32_t drawOrder = 0;
    std::vector<int32_t> emitters;  // emitter record indices
};

void WriteParticleEmitterRecord(PayloadBuilder& b, const ParticleEmitterDef& e);
// Payloads: a word the reader skips, the count, the record offsets, the records.
PayloadBuilder BuildParticleEmitterChunk(const std::vector<ParticleEmitterDef>& emitters);
PayloadBuilder BuildParticleSystemChunk(const std::vector<ParticleSystemDef>& systems);
void AddParticleChunks(GameDataWriter& writer, const std::vector<ParticleEmitterDef>& emitters,
                       const std::vector<ParticleSystemDef>& systems);

}  // namespace gamedata
