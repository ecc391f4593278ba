// Particle assets from the game data ("PSEM" emitter templates with their particle types, "PSYS"
// systems listing templates), systems built from them, and what particles do at room changes,
// depth flushes, start-up and shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameDataView;
struct GameDataChunk;
struct ParticleElement;
struct ParticleEmitter;

struct ParticleSystemAsset {
    std::string name;
    int32_t originX = 0, originY = 0;
    int32_t drawOrder = 0;  // 0: oldest first
    std::vector<int32_t> emitters;  // template indices
    int32_t index = -1;
};

bool ParticleEmitterAssets_LoadChunk(GameDataView& file, const GameDataChunk& chunk);
bool ParticleSystemAssets_LoadChunk(GameDataView& file, const GameDataChunk& chunk);

// The templates (not in use, owning their names) and the system assets.
const std::vector<ParticleEmitter*>& ParticleEmitterTemplates();
const std::vector<ParticleSystemAsset>& ParticleSystemAssets();
const ParticleSystemAsset* ParticleSystemAsset_Get(int32_t index);
// Forgets every asset and template (a new load, tests).
void ParticleAssets_Clear();

// The asset finder: by exact name, existence, name.
int32_t ParticleSystemAsset_Find(const char* name);
bool ParticleSystemAsset_Exists(int32_t index);
const char* ParticleSystemAsset_Name(int32_t index);

int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent, ParticleElement* element);
// A room's particle element with an asset and no system gets one (not persistent).
void Particles_BuildElement(ParticleElement* element);

void Particles_RoomEnd();
void Particles_RoomStart();
void Particles_FlushDepthChanges(int32_t id);
// Every pending depth change, then the list is emptied.
void Particles_FlushAllDepthChanges();
// The particle part of every flush of the pending lists: the systems queued for destruction
// (those queued meanwhile too), then the depth changes.
void Particles_FlushPending();
void Particles_EarlyInit();
void Particles_Shutdown();
