// Particles: types (how particles look and behave), systems (sets of emitters placed on room
// layers as particle elements), emitters (a region and the live particles it owns) and the
// particles themselves; their creation, simulation and drawing. Scripts address types and systems
// by index and emitters by (system, index); every operation ignores ids that name nothing.
#pragma once

#include <cstdint>
#include <vector>

struct ParticleElement;

struct ParticleType {
    int32_t sprite = -1;
    int32_t image = 0;
    bool animate = true;
    bool stretch = false;
    bool randomImage = false;
    int32_t shape = 0;
    float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float gravAmount = 0, gravDir = 270;
    float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
    bool angRelative = false;
    int32_t colourMode = 0;
    int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

struct Particle {
    bool alive = false;
    int32_t type = 0;
    int32_t age = 0;
    int32_t lifetime = 0;
    float x = 0, y = 0;
    float xprev = 0, yprev = 0;
    float speed = 0, direction = 0, orientation = 0;
    int32_t colour = 0xFFFFFF;
    float alpha = 1;
    float size = 1;
    int32_t image = 0;
    int32_t seed = 0;
};

struct ParticleEmitter {
    std::vector<Particle> particles;  // capacity grows by 100 (or to a burst's need)
    bool inUse = true;
    const char* name = nullptr;  // shared with the asset's template; never freed here
    int32_t mode = -1;           // -1 none, 0 stream, 1 burst
    int32_t number = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;  // 0 linear, 1 gaussian, 2 inverse gaussian
    int32_t shape = 0;         // 0 rectangle, 1 ellipse, 2 diamond, 3 line
    int32_t type = 0;
};

struct ParticleSystem {
    std::vector<ParticleEmitter*> emitters;  // slots of destroyed emitters stay
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool autoUpdate = true, autoDraw = true;
    int32_t elementId = -1;
    bool destroyAtRoomEnd = false;
};

// ---- Tables ----
std::vector<ParticleType*>& ParticleTypes();
std::vector<ParticleSystem*>& ParticleSystems();
int32_t ParticleEmitter_LiveCount();

// ---- Types ----
int32_t ParticleType_Create();
void ParticleType_Clear(int32_t id);
void ParticleType_Destroy(int32_t id);
bool ParticleType_Exists(int32_t id);
ParticleType* ParticleType_Get(int32_t id);  // null when free or outside the table
void ParticleType_FreeAll();
// Live count; the highest live index (-1 none) and the table length through the pointers.
int32_t ParticleType_Stats(int32_t* highest, int32_t* allocated);

// ---- Systems ----
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
int32_t ParticleSystem_MakeRecord(int32_t layerId, bool persistent, ParticleElement* element);
void ParticleSystem_Reset(int32_t id, bool move);
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_DestroyAll();
// Queues a system for destruction at the next flush of the pending lists (Particles_FlushPending).
void ParticleSystem_QueueDestroy(int32_t id);
std::vector<int32_t>& ParticleSystem_DestroyQueue();
bool ParticleSystem_Exists(int32_t id);
ParticleSystem* ParticleSystem_Get(int32_t id);
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_SetAutoUpdate(int32_t id, bool on);
void ParticleSystem_SetAutoDraw(int32_t id, bool on);
void ParticleSystem_SetDepth(int32_t id, float depth);
int32_t ParticleSystem_GetLayer(int32_t id);
void ParticleSystem_MoveToLayer(int32_t id, int32_t layerId);
void ParticleSystem_ClearParticles(int32_t id);
int32_t ParticleSystem_CountParticles(int32_t id);
int32_t ParticleSystem_Stats(int32_t* highest, int32_t* allocated);
// A new particle element of the system (not yet on a layer).
ParticleElement* ParticleSystem_NewElement(int32_t id);
// The pending-depth list (ids whose depth changed since the last flush).
std::vector<int32_t>& ParticleSystem_PendingDepths();

// ---- Emitters ----
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// ---- Particles ----
void Particles_Create(int32_t system, float x, float y, int32_t type, int32_t number);
void Particles_CreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number);
void Particle_Init(float x, float y, int32_t type, Particle* particle);
// A real in [min, max) drawn with the distribution (0 linear, 1 gaussian, 2 inverse gaussian).
float Particle_RandomInRange(float min, float max, int32_t distribution);
// A real used as a whole number (a lifetime, an image): truncated, out-of-range values held at
// the ends of the int range, NaN as 0.
int32_t Particle_WholeOf(double v);

// ---- Simulation and drawing ----
void ParticleSystem_Update(int32_t id);
void ParticleSystem_UpdateAll();
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
// The room draw's particle elements.
void Particles_DrawElement(const ParticleElement* element);

// ---- Shapes ----
constexpr int32_t kParticleShapeCount = 14;
const char* ParticleShape_Name(int32_t shape);  // "pt_shape_disk", ...
// The built-in shape textures (made once; needs a device).
void ParticleShapes_Init();
void ParticleShapes_Free();
// Fills the shape-image slots from the game data's embedded images.
void ParticleShapes_BindEmbeddedImages();
