/*
 * Keeps the tables of particle types and systems and simulates the particles. An id is a slot in
 * its table; destroying leaves a hole that the next creation fills, so an old id can come to mean
 * a new object. A system owns its emitters, and an emitter owns its particles in order of age. In
 * the new format a system is shown through an element in a room layer, which is placed, replaced
 * and returned to the pool here. An update ages, spawns and moves particles first and then streams
 * new ones. Depth changes and queued destructions wait in lists until a flush.
 */
#include "fx/particles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "world/room_layers.h"
#include "render/colour.h"
#include "render/graphics.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/random.h"
#include "world/layer_instances.h"

namespace {

std::vector<ParticleType*> s_types;
std::vector<ParticleSystem*> s_systems;
// Ids whose element still sits at the old depth. ParticleSystem_SetDepth adds an id only if it is
// not already waiting.
std::vector<int32_t> s_pendingDepths;
std::vector<int32_t> s_destroyQueue;  // systems to destroy at the next flush
// Counts emitters in use inside systems. It has to change together with inUse, on creation,
// destruction and the freeing of a system's emitters.
int32_t s_liveEmitters = 0;

// Least growth of a particle array, so that particles added one at a time do not reallocate each
// time.
constexpr int32_t kGrowBy = 100;
// The most particles one emitter holds (about a gigabyte of records): a burst or stream past it
// makes nothing rather than asking for memory that cannot be had.
constexpr int64_t kMaxParticles = int64_t{1} << 24;

// Returns a type to its defaults except for the additive flag and the last three colour values,
// which survive a clear.
void ClearType(ParticleType* t) {
    const bool additive = t->additive;
    const int32_t keep[3] = {t->colour[3], t->colour[4], t->colour[5]};
    *t = ParticleType();
    t->additive = additive;
    t->colour[3] = keep[0];
    t->colour[4] = keep[1];
    t->colour[5] = keep[2];
}

// The emitter stays in use and keeps its particles; only its settings are reset.
void ResetEmitter(ParticleEmitter* e) {
    e->inUse = true;
    e->name = nullptr;
    e->mode = -1;
    e->number = 0;
    e->xmin = e->xmax = e->ymin = e->ymax = 0;
    e->distribution = 0;
    e->shape = 0;
    e->type = 0;
}

void FreeEmitters(ParticleSystem* s) {
    for (ParticleEmitter* e : s->emitters) {
        if (!e) continue;
        // A destroyed emitter was already taken off the count, but its record is still here and
        // has to be deleted.
        if (e->inUse) --s_liveEmitters;
        delete e;
    }
    s->emitters.clear();
    s->emitters.shrink_to_fit();
}

// Also returns emitters that are no longer in use; UsedEmitter filters those out.
ParticleEmitter* EmitterAt(ParticleSystem* s, int32_t index) {
    if (!s || index < 0 || index >= static_cast<int32_t>(s->emitters.size())) return nullptr;
    return s->emitters[static_cast<size_t>(index)];
}

ParticleEmitter* UsedEmitter(int32_t system, int32_t index) {
    ParticleEmitter* e = EmitterAt(ParticleSystem_Get(system), index);
    return e && e->inUse ? e : nullptr;
}

// Room for n more particles: false (with one log line) when the count would pass the int32 range
// or the array cannot grow; nothing is made then.
bool ReserveParticles(ParticleEmitter* e, int64_t n, bool exact) {
    const int64_t count = static_cast<int64_t>(e->particles.size());
    if (n <= 0) return true;
    // Added in 64 bits, so the sum cannot overflow before it is compared.
    if (count + n > kMaxParticles) {
        g_DebugConsole->Output("particles: %lld more particles would pass the largest count of an emitter\n",
                               static_cast<long long>(n));
        return false;
    }
    if (count + n <= static_cast<int64_t>(e->particles.capacity())) return true;
    try {
        // A burst reserves just what it needs. Otherwise growth is at least 100: an array full at
        // 100 that needs one more goes to 200.
        if (exact) e->particles.reserve(static_cast<size_t>(count + n));
        else e->particles.reserve(std::max<size_t>(static_cast<size_t>(count + n), e->particles.capacity() + kGrowBy));
    } catch (const std::exception&) {
        g_DebugConsole->Output("particles: no memory for %lld more particles\n", static_cast<long long>(n));
        return false;
    }
    return true;
}

// An empty or reversed range gives min and draws no random number, which also keeps the random
// sequence unchanged.
float PlainRange(float min, float max) {
    return max > min ? min + static_cast<float>(Random_Real(1.0)) * (max - min) : min;
}

int32_t Mix(int32_t a, int32_t b, float t) {
    // The top byte is masked off because particles keep their alpha in a separate field.
    return static_cast<int32_t>(Colour_Lerp(static_cast<uint32_t>(a), static_cast<uint32_t>(b), t) & 0xFFFFFFu);
}

// Called at birth with age 0 and again while moving. Modes 3 to 5 pick a colour once at birth;
// modes 1 and 2 start from colour[0] through the default case and are blended once the age is
// above 0.
void UpdateColour(Particle& p, const ParticleType& t) {
    if (p.age > 0 && p.lifetime > 0) {
        if (t.colourMode == 1) {
            const float f = std::min(1.0f, static_cast<float>(p.age) / static_cast<float>(p.lifetime));
            p.colour = Mix(t.colour[0], t.colour[1], f);
        } else if (t.colourMode == 2) {
            // Runs from 0 to 2 over the life, with the middle colour at 1. Age 45 of 60 gives 1.5,
            // halfway between the second and third colours.
            const float f = std::min(2.0f, 2.0f * static_cast<float>(p.age) / static_cast<float>(p.lifetime));
            p.colour = f < 1.0f ? Mix(t.colour[0], t.colour[1], f) : Mix(t.colour[1], t.colour[2], f - 1.0f);
        }
        return;
    }
    switch (t.colourMode) {
    // The six values are three ranges in pairs, for red, green and blue. The masks below wrap a
    // value outside a byte, while mode 4 clamps it.
    case 3: {
        int32_t c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = static_cast<int32_t>(Particle_RandomInRange(static_cast<float>(t.colour[2 * k]),
                                                               static_cast<float>(t.colour[2 * k + 1]), 0));
        p.colour = (c[0] & 0xFF) | (c[1] & 0xFF) << 8 | (c[2] & 0xFF) << 16;
        break;
    }
    case 4: {
        float c[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t v = static_cast<int32_t>(
                Particle_RandomInRange(static_cast<float>(t.colour[2 * k]), static_cast<float>(t.colour[2 * k + 1]), 0));
            c[k] = static_cast<float>(std::clamp(v, 0, 255));
        }
        // Mode 4 reads the same pairs as hue, saturation and value and converts the result to a
        // plain colour.
        p.colour = static_cast<int32_t>(Colour_FromHSV(Colour_MakeHSV(c[0], c[1], c[2])) & 0xFFFFFFu);
        break;
    }
    case 5: p.colour = Mix(t.colour[0], t.colour[1], static_cast<float>(Random_Real(1.0))); break;
    default: p.colour = t.colour[0]; break;
    }
}

// Appends number particles of the type at (x, y) to an emitter slot.
void AddParticles(ParticleEmitter* e, float x, float y, int32_t type, int32_t number, bool hasColour, int32_t colour) {
    // Space for the whole number is reserved first, so a request that does not fit adds nothing.
    if (number <= 0 || !ReserveParticles(e, number, false)) return;
    for (int32_t k = 0; k < number; ++k) {
        e->particles.emplace_back();
        Particle_Init(x, y, type, &e->particles.back());
        // Has to follow Particle_Init, which sets the colour from the type.
        if (hasColour) e->particles.back().colour = colour;
    }
}

// Declared early because Spawn needs it; the body comes after the emitter functions it uses.
void CreateAt(int32_t system, float x, float y, int32_t type, bool hasColour, int32_t colour, int32_t number);

// Spawning at death or per step, as Particles_Create makes particles: n > 0 makes n, n < 0 one
// with chance 1 in -n.
void Spawn(int32_t system, float x, float y, int32_t type, int32_t n) {
    if (n < 0) {
        // For n = -4 the product lies between 0 and 4, and only the quarter below 1 is cut to 0.
        // Negating as a double also works for the smallest int32, which has no positive
        // counterpart.
        if (static_cast<int64_t>(Random_Real(1.0) * -static_cast<double>(n)) != 0) return;
        n = 1;
    }
    if (n != 0) CreateAt(system, x, y, type, false, 0, n);
}

RoomLayerState* CurrentState() { return Layer_CurrentState(); }

// Adds a system's element to the current room at a depth (on a managed layer there).
int32_t PlaceAtDepth(ParticleElement* element, int32_t depth) {
    RoomLayerState* room = CurrentState();
    const int32_t id = room ? Layer_AddElementAtDepth(room, depth, element, true, true) : -1;
    // The element is handed over in either case: it ends up in a layer or back in the pool, so the
    // caller must not return it again.
    if (id < 0) LayerPool_ReturnElement(element);
    return id;
}

void DestroyElement(ParticleSystem* s) {
    if (s->elementId == -1) return;
    if (RoomLayerState* room = CurrentState()) Layer_DestroyElement(room, s->elementId, true, false);
    // Without a current room there is no layer to remove it from, and the id is simply forgotten.
    s->elementId = -1;
}

// A triangle wave: 0 gives -1, 2 gives 1, 3 gives 0, and 4 would be -1 again.
float Fold(float f) { return (f > 2.0f ? 4.0f - f : f) - 1.0f; }

}  // namespace

// ---- Tables ----

std::vector<ParticleType*>& ParticleTypes() { return s_types; }
std::vector<ParticleSystem*>& ParticleSystems() { return s_systems; }
int32_t ParticleEmitter_LiveCount() { return s_liveEmitters; }
std::vector<int32_t>& ParticleSystem_PendingDepths() { return s_pendingDepths; }

// ---- Types ----

int32_t ParticleType_Create() {
    // Takes the lowest free slot, so ids stay small and are reused.
    size_t slot = 0;
    while (slot < s_types.size() && s_types[slot]) ++slot;
    auto* t = new ParticleType();
    ClearType(t);
    if (slot == s_types.size()) s_types.push_back(t);
    else s_types[slot] = t;
    return static_cast<int32_t>(slot);
}

ParticleType* ParticleType_Get(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(s_types.size()) ? s_types[static_cast<size_t>(id)] : nullptr;
}

bool ParticleType_Exists(int32_t id) { return ParticleType_Get(id) != nullptr; }

void ParticleType_Clear(int32_t id) {
    if (ParticleType* t = ParticleType_Get(id)) ClearType(t);
}

// Particles of this type are not removed. They keep the id, find no type and then only age, unless
// a new type takes the slot.
void ParticleType_Destroy(int32_t id) {
    ParticleType* t = ParticleType_Get(id);
    if (!t) return;
    delete t;
    s_types[static_cast<size_t>(id)] = nullptr;
}

void EffectBursts_TypesFreed();  // effect_bursts.cpp

void ParticleType_FreeAll() {
    for (ParticleType* t : s_types) delete t;
    // The slots go too, so ids start again from 0.
    s_types.clear();
    EffectBursts_TypesFreed();
}

// Returns the number of live types. The highest id is -1 when there are none, and the allocated
// count includes the holes.
int32_t ParticleType_Stats(int32_t* highest, int32_t* allocated) {
    int32_t live = 0, top = -1;
    for (size_t i = 0; i < s_types.size(); ++i)
        if (s_types[i]) {
            ++live;
            top = static_cast<int32_t>(i);
        }
    if (highest) *highest = top;
    if (allocated) *allocated = static_cast<int32_t>(s_types.size());
    return live;
}

// ---- Systems ----

ParticleSystem* ParticleSystem_Get(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(s_systems.size()) ? s_systems[static_cast<size_t>(id)] : nullptr;
}

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Get(id) != nullptr; }

// The element comes from the pool and is in no layer yet. The caller has to add it to one or
// return it.
ParticleElement* ParticleSystem_NewElement(int32_t id) {
    auto* e = static_cast<ParticleElement*>(LayerPool_TakeElement(ELEM_PARTICLES));
    e->systemId = id;
    return e;
}

// An unknown layer is a failure and makes no system. Failing to place at depth 0 is not: the
// system is made without an element.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
    if (!g_NewFormatGame) return -1;
    RoomLayerState* room = CurrentState();
    ParticleElement* element = ParticleSystem_NewElement(-1);
    if (layerId == -1) {
        // No layer was asked for, so the element goes to depth 0 of the current room.
        if (!room || Layer_AddElementAtDepth(room, 0, element, true, true) < 0) {
            LayerPool_ReturnElement(element);
            element = nullptr;
        }
    } else {
        // The target state can belong to another room than the current one, so the layer is looked
        // up there and the two are compared below.
        RoomLayerState* target = Layer_GetTargetState();
        RoomLayer* layer = target ? Layer_FindById(target, layerId) : nullptr;
        if (!layer) {
            LayerPool_ReturnElement(element);
            return -1;
        }
        // An element can go into the asked layer only if that layer is in the current room. For a
        // layer elsewhere, the system is placed at depth 0 here.
        if (target == room) {
            if (Layer_AddElement(room, layer, element, true) < 0) {
                LayerPool_ReturnElement(element);
                return -1;
            }
        } else if (!room || Layer_AddElementAtDepth(room, 0, element, true, true) < 0) {
            LayerPool_ReturnElement(element);
            element = nullptr;
        }
    }
    return ParticleSystem_MakeRecord(layerId, persistent, element);
}

// Makes the record in the first free slot and ties it to the element. A null element is accepted
// and leaves the system without a place in a layer.
int32_t ParticleSystem_MakeRecord(int32_t layerId, bool persistent, ParticleElement* element) {
    size_t slot = 0;
    while (slot < s_systems.size() && s_systems[slot]) ++slot;
    if (slot == s_systems.size()) s_systems.push_back(nullptr);
    s_systems[slot] = new ParticleSystem();
    const int32_t id = static_cast<int32_t>(slot);
    // Sets the defaults only; with move false no element is made, since the caller's element is
    // attached next.
    ParticleSystem_Reset(id, false);
    ParticleSystem* s = s_systems[slot];
    if (element) {
        element->systemId = id;
        // Reads the element's id as it is now, so an element meant for a layer has to be added
        // before this call.
        s->elementId = element->id;
        // Only a system created for a given layer takes over a layer's depth; with -1 the depth
        // stays 0.
        if (layerId != -1 && element->layer) s->depth = static_cast<float>(element->layer->depth);
    }
    s->destroyAtRoomEnd = !persistent;
    return id;
}

// Frees the emitters with their particles and restores position, depth and flags. With move set,
// the element is also brought back to depth 0.
void ParticleSystem_Reset(int32_t id, bool move) {
    ParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    FreeEmitters(s);
    s->oldToNew = true;
    s->depth = s->x = s->y = 0;
    s->autoUpdate = s->autoDraw = true;
    if (!move || !g_NewFormatGame) return;
    RoomLayerState* room = CurrentState();
    // An element already on a layer at depth 0 is kept; otherwise it is destroyed and a new one
    // placed there.
    RoomLayer* layer = nullptr;
    if (room && s->elementId != -1 && Layer_FindElementById(room, s->elementId, &layer) && layer && layer->depth == 0)
        return;
    DestroyElement(s);
    s->elementId = PlaceAtDepth(ParticleSystem_NewElement(id), 0);
}

void ParticleSystem_Destroy(int32_t id) {
    ParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    FreeEmitters(s);
    if (g_NewFormatGame) DestroyElement(s);
    s->destroyAtRoomEnd = false;
    delete s;
    // The slot stays as an empty hole so the ids of other systems do not shift.
    s_systems[static_cast<size_t>(id)] = nullptr;
}

// Takes the id unchecked, because ParticleSystem_Destroy ignores ids without a system.
void ParticleSystem_QueueDestroy(int32_t id) { s_destroyQueue.push_back(id); }
std::vector<int32_t>& ParticleSystem_DestroyQueue() { return s_destroyQueue; }

void ParticleSystem_DestroyAll() {
    for (size_t i = 0; i < s_systems.size(); ++i) ParticleSystem_Destroy(static_cast<int32_t>(i));
    s_systems.clear();
    // Ids start from 0 again, so depth changes still waiting would otherwise hit new systems with
    // the same numbers.
    s_pendingDepths.clear();
}

void ParticleSystem_SetPosition(int32_t id, float x, float y) {
    if (ParticleSystem* s = ParticleSystem_Get(id)) {
        s->x = x;
        s->y = y;
    }
}
void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew) {
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->oldToNew = oldToNew;
}
void ParticleSystem_SetAutoUpdate(int32_t id, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->autoUpdate = on;
}
void ParticleSystem_SetAutoDraw(int32_t id, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(id)) s->autoDraw = on;
}

void ParticleSystem_SetDepth(int32_t id, float depth) {
    ParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    s->depth = depth;
    // The element is moved at the next flush and not here. Several changes before a flush cause
    // one move, to the last depth set.
    if (std::find(s_pendingDepths.begin(), s_pendingDepths.end(), id) == s_pendingDepths.end())
        s_pendingDepths.push_back(id);
}

// Gives -1 without a system, a current room or an element, and also when the element is not found
// in the room.
int32_t ParticleSystem_GetLayer(int32_t id) {
    ParticleSystem* s = ParticleSystem_Get(id);
    RoomLayerState* room = CurrentState();
    if (!s || !room || s->elementId == -1) return -1;
    RoomLayer* layer = nullptr;
    return Layer_FindElementById(room, s->elementId, &layer) && layer ? layer->id : -1;
}

// The old element is removed first, so the system is never in two layers.
void ParticleSystem_MoveToLayer(int32_t id, int32_t layerId) {
    ParticleSystem* s = ParticleSystem_Get(id);
    if (!s || !g_NewFormatGame) return;
    DestroyElement(s);
    RoomLayerState* room = CurrentState();
    RoomLayerState* target = Layer_GetTargetState();
    RoomLayer* layer = target ? Layer_FindById(target, layerId) : nullptr;
    ParticleElement* element = ParticleSystem_NewElement(id);
    // The layer has to be in the current room. On success the system takes the layer's depth.
    if (layer && target == room && Layer_AddElement(room, layer, element, true) >= 0) {
        s->elementId = element->id;
        s->depth = static_cast<float>(layer->depth);
        return;
    }
    // A layer missing here (or in another room): the system keeps to a managed layer at its depth.
    s->elementId = PlaceAtDepth(element, static_cast<int32_t>(s->depth));
}

void ParticleSystem_ClearParticles(int32_t id) {
    ParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    for (ParticleEmitter* e : s->emitters)
        if (e) {
            e->particles.clear();
            // clear keeps the memory, so the array is shrunk as well to give it back. The emitters
            // themselves stay.
            e->particles.shrink_to_fit();
        }
}

int32_t ParticleSystem_CountParticles(int32_t id) {
    ParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return 0;
    // Summed in 64 bits and limited to the largest int32 on return, as many full emitters together
    // can pass it.
    int64_t n = 0;
    for (ParticleEmitter* e : s->emitters)
        if (e) n += static_cast<int64_t>(e->particles.size());
    return static_cast<int32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
}

int32_t ParticleSystem_Stats(int32_t* highest, int32_t* allocated) {
    int32_t live = 0, top = -1;
    for (size_t i = 0; i < s_systems.size(); ++i)
        if (s_systems[i]) {
            ++live;
            top = static_cast<int32_t>(i);
        }
    if (highest) *highest = top;
    if (allocated) *allocated = static_cast<int32_t>(s_systems.size());
    return live;
}

// ---- Emitters ----

int32_t ParticleEmitter_Create(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    // A slot is free when it is empty or its emitter is no longer in use.
    size_t slot = 0;
    while (slot < s->emitters.size() && s->emitters[slot] && s->emitters[slot]->inUse) ++slot;
    if (slot == s->emitters.size()) s->emitters.push_back(nullptr);
    // A destroyed emitter can still hold particles; they vanish when its slot is reused.
    delete s->emitters[slot];
    s->emitters[slot] = new ParticleEmitter();
    ++s_liveEmitters;
    return static_cast<int32_t>(slot);
}

// Only marks the slot as unused. The particles already made go on moving and being drawn until
// they die, but streaming stops.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = UsedEmitter(system, emitter)) {
        e->inUse = false;
        --s_liveEmitters;
    }
}

void ParticleEmitter_DestroyAll(int32_t system) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) FreeEmitters(s);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return UsedEmitter(system, emitter) != nullptr; }

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = UsedEmitter(system, emitter)) ResetEmitter(e);
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution) {
    ParticleEmitter* e = UsedEmitter(system, emitter);
    if (!e) return;
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

// Makes no particles itself: the update reads these two fields and emits the number at each step.
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        g_DebugConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    ParticleEmitter* e = EmitterAt(s, emitter);
    if (!e) {
        g_DebugConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    e->number = number;
    e->type = type;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    ParticleEmitter* e = UsedEmitter(system, emitter);
    if (!e) return;
    if (number < 0) {
        // A negative number means one particle with a chance of 1 in its size, so -5 makes one in
        // about a fifth of the calls. The limit avoids negating the smallest int32, which would
        // overflow.
        if (Random_IntBelow(-std::max(number, -std::numeric_limits<int32_t>::max())) != 0) return;
        number = 1;
    }
    // The whole burst is reserved before the first particle, so it is made in full or not at all.
    if (number == 0 || !ReserveParticles(e, number, true)) return;
    const int32_t dist = e->distribution;
    for (int32_t k = 0; k < number; ++k) {
        float c = 0, d = 0;
        // Draws positions as fractions of the region, from 0 to 1, and repeats until the point
        // lies inside the shape.
        for (;;) {
            c = Particle_RandomInRange(0, 1, dist);
            d = Particle_RandomInRange(0, 1, dist);
            // Distribution 2 favours both ends of a range. On two axes at once that would gather
            // particles in the corners, so one axis chosen at random is made even and they spread
            // along the edges. Shape 3 uses a single fraction and needs no such step.
            if (dist == 2 && e->shape != 3) {
                if (Random_Real(1.0) < 0.5) c = static_cast<float>(Random_Real(1.0));
                else d = static_cast<float>(Random_Real(1.0));
            }
            // Shape 1 is a circle of radius 0.5 in the unit square, an ellipse once scaled. The
            // point (0.9, 0.9) gives 0.32, above 0.25, and is drawn again.
            if (e->shape == 1 && (c - 0.5f) * (c - 0.5f) + (d - 0.5f) * (d - 0.5f) > 0.25f) continue;
            // Shape 2 is a diamond touching the middle of the four sides: (0.9, 0.6) gives 0.5 and
            // stays, (0.9, 0.7) gives 0.6 and is drawn again.
            if (e->shape == 2 && std::fabs(c - 0.5f) + std::fabs(d - 0.5f) > 0.5f) continue;
            break;
        }
        const float x = e->xmin + (e->xmax - e->xmin) * c;
        // Shape 3 uses the same fraction on both axes, which puts particles on the line from
        // (xmin, ymin) to (xmax, ymax).
        const float y = e->ymin + (e->ymax - e->ymin) * (e->shape == 3 ? c : d);
        e->particles.emplace_back();
        Particle_Init(x, y, type, &e->particles.back());
    }
}

// ---- Particles ----

float Particle_RandomInRange(float min, float max, int32_t distribution) {
    // An empty or reversed range gives min; this also ends the call before the random loop.
    if (max - min <= 0) return min;
    if (distribution == 0) return min + static_cast<float>(Random_Real(1.0)) * (max - min);
    double x = 0;
    // Picks from a bell curve over -3 to 3 by rejection: values near 0 are nearly always kept and
    // those near the ends rarely.
    for (;;) {
        x = (Random_Real(1.0) - 0.5) * 6.0;
        if (std::exp(-x * x * 0.5) > Random_Real(1.0)) break;
    }
    // Distribution 1 shifts the curve so its peak lies in the middle of the range. Other values
    // wrap the negative half round, which puts the peaks at both ends: 1 becomes about 0.17 of the
    // range and -1 becomes about 0.83.
    if (distribution == 1) x += 3.0;
    else if (x < 0) x += 6.0;
    return min + static_cast<float>(x * (1.0 / 6.0)) * (max - min);
}

int32_t Particle_WholeOf(double v) {
    // Only a NaN differs from itself. It and the two limits below are handled first because
    // casting such values to an integer is undefined.
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

void Particle_Init(float x, float y, int32_t type, Particle* p) {
    p->alive = true;
    p->type = type;
    p->x = p->xprev = x;
    p->y = p->yprev = y;
    const ParticleType* t = ParticleType_Get(type);
    static const ParticleType kNone;
    // A missing type is replaced by a default one, so the particle's fields still get values.
    if (!t) t = &kNone;
    p->speed = PlainRange(t->speedMin, t->speedMax);
    p->direction = PlainRange(t->dirMin, t->dirMax);
    p->orientation = PlainRange(t->angMin, t->angMax);
    p->lifetime = Particle_WholeOf(PlainRange(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax)));
    // Age and lifetime are set before the colour, because UpdateColour picks its birth case by the
    // age of 0.
    p->age = 0;
    UpdateColour(*p, *t);
    p->alpha = t->alpha1;
    p->size = PlainRange(t->sizeMin, t->sizeMax);
    p->image = t->randomImage ? static_cast<int32_t>(Random_IntBelow(10000)) : t->image;
    // Fixed for the particle's life. It shifts the phase of the wiggles, so particles born
    // together do not move in step.
    p->seed = static_cast<int32_t>(Random_IntBelow(100000));
}

namespace {
void CreateAt(int32_t system, float x, float y, int32_t type, bool hasColour, int32_t colour, int32_t number) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        g_DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        g_DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    // Particles made directly go into slot 0, which is created if the system has no emitters.
    // Those spawned by other particles come this way too.
    if (s->emitters.empty()) ParticleEmitter_Create(system);
    AddParticles(s->emitters[0], x, y, type, number, hasColour, colour);
}
}  // namespace

void Particles_Create(int32_t system, float x, float y, int32_t type, int32_t number) {
    CreateAt(system, x, y, type, false, 0, number);
}

void Particles_CreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number) {
    CreateAt(system, x, y, type, true, colour, number);
}

// ---- Simulation ----

namespace {

// One step of a live particle's motion, size, colour and alpha. kPlain: the type has no gravity,
// no wiggle and no colour change over the life (most types), which the step then skips.
template <bool kPlain>
[[gnu::always_inline]] inline void MoveParticle(Particle& p, const ParticleType& t) {
    // Keeps the position before this step.
    p.xprev = p.x;
    p.yprev = p.y;
    // Stops at 0, so a negative increment slows a particle down but does not send it backwards.
    p.speed = std::max(0.0f, p.speed + t.speedIncr);
    p.direction += t.dirIncr;
    p.orientation += t.angIncr;
    if (!kPlain && t.gravAmount != 0) {
        const double d = p.direction * (M_PI / 180.0), g = t.gravDir * (M_PI / 180.0);
        // Adds gravity to the velocity as vectors. Directions count counterclockwise with y
        // pointing down, hence the minus signs for the vertical part.
        const double vx = std::cos(d) * p.speed + std::cos(g) * t.gravAmount;
        const double vy = -std::sin(d) * p.speed - std::sin(g) * t.gravAmount;
        double dir = p.direction;
        if (vx != 0) {
            const double a = std::atan2(vy, vx) * (180.0 / M_PI);
            // Turns the angle, measured with y down, into 0 to 360 counterclockwise: moving right
            // and up gives -45 and becomes 45, right and down gives 45 and becomes 315.
            dir = a <= 0 ? -a : 360.0 - a;
        } else if (vy > 0) {
            // Straight down, and straight up in the next case. With both parts 0 there is no angle
            // to take, and the old direction is kept.
            dir = 270;
        } else if (vy < 0) {
            dir = 90;
        }
        dir -= std::floor(dir / 360.0) * 360.0;
        p.direction = static_cast<float>(dir);
        p.speed = static_cast<float>(std::sqrt(vx * vx + vy * vy));
    }
    // The wiggle works on these copies, so it bends this step's path without adding up in the
    // stored direction and speed.
    float dir = p.direction, speed = p.speed;
    if (!kPlain && (t.dirWiggle != 0 || t.speedWiggle != 0)) {
        // The periods are 24 and 20 steps, divided so that a full period runs from 0 to 4 as Fold
        // expects. Different seed factors keep direction and speed from swinging together.
        const float w1 = Fold(static_cast<float>((p.age + 3 * p.seed) % 24) / 6.0f);
        const float w2 = Fold(static_cast<float>((p.age + 4 * p.seed) % 20) / 5.0f);
        dir += w1 * t.dirWiggle;
        speed += w2 * t.speedWiggle;
    }
    if (speed != 0) {
        const float r = dir * static_cast<float>(M_PI / 180.0);
        p.x += std::cos(r) * speed;
        p.y -= std::sin(r) * speed;
    }
    p.size = std::max(0.0f, p.size + t.sizeIncr);
    // The other modes chose their colour at birth, and updating them is not needed.
    if (!kPlain && (t.colourMode == 1 || t.colourMode == 2)) UpdateColour(p, t);
    // Runs from 0 to 2, through alpha1, alpha2 and alpha3. Age 10 of 40 gives 0.5, halfway between
    // the first two. A lifetime of 0 or less is set to 1, which avoids dividing by zero and gives
    // alpha2.
    const float c = p.lifetime <= 0 ? 1.0f : 2.0f * static_cast<float>(p.age) / static_cast<float>(p.lifetime);
    p.alpha = c < 1.0f ? (1.0f - c) * t.alpha1 + c * t.alpha2 : (c - 1.0f) * t.alpha3 + (2.0f - c) * t.alpha2;
}

// The type of a run of particles (records of one type mostly lie together), and whether its
// step is plain.
struct TypeCache {
    // Starting at -1 with a null type agrees with a real lookup, because ParticleType_Get gives
    // null for -1.
    int32_t id = -1;
    const ParticleType* type = nullptr;
    bool plain = false;
    const ParticleType* Of(int32_t particleType) {
        if (particleType != id) {
            id = particleType;
            type = ParticleType_Get(particleType);
            // These conditions have to cover what MoveParticle skips when kPlain is set. A new
            // effect skipped there needs a test here, or types using it would lose it.
            plain = type && type->gravAmount == 0 && type->dirWiggle == 0 && type->speedWiggle == 0 &&
                    type->colourMode != 1 && type->colourMode != 2;
        }
        return type;
    }
    // Uses the type of the last call to Of, which must have been for this particle and not have
    // given null.
    [[gnu::always_inline]] void Move(Particle& p) const {
        if (plain) MoveParticle<true>(p, *type);
        else MoveParticle<false>(p, *type);
    }
};

}  // namespace

// Each emitter's particles in one pass: age and death (a dying particle spawns its death type
// where it stood), step spawns, then motion, size, colour and alpha. The particles spawned into
// the emitter during the pass by those it held take their turn in it too (they age, may die and
// spawn); the ones those spawn only move in it and age from the next step, so that types that
// spawn each other (or die at once into each other) cannot keep a pass going for ever. The dead
// leave the array after the pass, in order.
void ParticleSystem_Update(int32_t id) {
    ParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    for (size_t ei = 0; ei < s->emitters.size(); ++ei) {
        ParticleEmitter* e = s->emitters[ei];
        // Unused emitters are not skipped, since particles they still hold have to finish their
        // lives.
        if (!e) continue;
        bool anyDead = false;
        TypeCache types;
        // With 10 particles held that spawn 3 into this emitter, end becomes 13 when i reaches 10.
        // What those 3 spawn lies from 13 on and is handled by the short loop below. Spawns go to
        // slot 0, so those from a later emitter wait for the next step.
        const size_t held = e->particles.size();
        size_t end = held;
        for (size_t i = 0;; ++i) {
            if (i == held) end = e->particles.size();  // and then what the particles held spawned
            if (i >= end) break;
            Particle* p = &e->particles[i];
            const ParticleType* t = types.Of(p->type);
            // Ageing comes first, so a particle with lifetime 1 dies in its first pass without
            // moving.
            ++p->age;
            if (p->age >= p->lifetime) {
                p->alive = false;
                anyDead = true;
                if (t) Spawn(id, p->x, p->y, t->deathType, t->deathNumber);  // may move the array
                // The pointer may no longer be valid after the spawn, so the particle must not be
                // touched again here.
                continue;
            }
            if (!p->alive) {
                anyDead = true;
                continue;
            }
            if (!t) continue;
            if (t->stepNumber != 0) [[unlikely]] {
                // A type that spawned itself at each step would multiply without end, so this is
                // reported and nothing is spawned; the particle still moves.
                if (t->stepType == p->type) {
                    Runtime_ReportError("Error: a particle cannot spawn another of the same type");
                } else {
                    Spawn(id, p->x, p->y, t->stepType, t->stepNumber);
                    p = &e->particles[i];  // the spawn may have moved the array
                }
            }
            types.Move(*p);
        }
        auto& ps = e->particles;
        for (size_t i = end; i < ps.size(); ++i)
            if (types.Of(ps[i].type)) types.Move(ps[i]);
        // Dead particles stay until now because the pass works with indices. remove_if keeps the
        // order of the rest, on which drawing from old to new depends. Streaming comes afterwards,
        // so its particles first age in the next step.
        if (anyDead) ps.erase(std::remove_if(ps.begin(), ps.end(), [](const Particle& p) { return !p.alive; }), ps.end());

        // Streaming.
        if (e->inUse && e->mode != 1 && e->number != 0)
            ParticleEmitter_Burst(id, static_cast<int32_t>(ei), e->type, e->number);
    }
}

void ParticleSystem_UpdateAll() {
    // Goes by slot and reads the size again each time, skipping holes and systems updated by hand.
    for (size_t i = 0; i < s_systems.size(); ++i)
        if (s_systems[i] && s_systems[i]->autoUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
}

// Colour and alpha come from the element, position and draw order from the system. An element
// whose system is gone draws nothing.
void Particles_DrawElement(const ParticleElement* element) {
    if (!element) return;
    ParticleSystem* s = ParticleSystem_Get(element->systemId);
    if (s && s->autoDraw) ParticleSystem_Draw(element->systemId, element->colour, element->alpha);
}
