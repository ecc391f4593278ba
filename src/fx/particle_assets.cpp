/*
 * Turns two chunks of game data into tables in memory and builds running particle systems from
 * them. Emitter templates have to be loaded before the system assets, because a system lists its
 * emitters as indices into the template table and those are checked while loading. Building a
 * system copies the listed templates into new emitters and then starts their bursts or streams. At
 * room changes, persistent systems outlive the layer elements that show them: room end drops the
 * elements and remembers layer names, and room start makes new elements. The flush functions apply
 * destructions and depth changes that were queued earlier.
 */
#include "fx/particle_assets.h"

#include <cstring>

#include "assets/asset_lookup.h"
#include "world/room_layers.h"
#include "fx/particles.h"
#include "gamedata/gamedata_view.h"
#include "render/graphics.h"
#include "world/layer_instances.h"

namespace {

// 47 words of 4 bytes, the same count as the two arrays in EmitterRecord. The three have to change
// together, or ReadWords writes past the arrays.
constexpr uint32_t kEmitterRecordSize = 188;
// Five words: name offset, origin x, origin y, draw order and emitter count. The emitter indices
// follow directly after them.
constexpr uint32_t kSystemRecordHeader = 20;

std::vector<ParticleEmitter*> s_templates;
// Runs parallel to s_templates and owns the text their name pointers refer to. An unnamed template
// has a null entry, which delete[] accepts.
std::vector<char*> s_templateNames;
std::vector<ParticleSystemAsset> s_assets;
// Indexed by system slot. An empty string means there is no named layer to return to, so the
// system is placed by depth.
std::vector<std::string> s_rememberedLayers;

struct EmitterRecord {
    const char* name = nullptr;
    int32_t i[47] = {};  // the record's words, read as integers
    float f[47] = {};    // and as floats
};

// Checks the range of the whole record first, then fills both views of it. A name offset of 0 is
// valid and leaves the name null.
bool ReadWords(GameDataView& file, uint32_t at, EmitterRecord* r) {
    if (!file.CheckRange(at, kEmitterRecordSize)) return false;
    uint32_t nameOffset = 0;
    if (!file.U32At(at, &nameOffset)) return false;
    if (nameOffset != 0 && !file.StringAt(nameOffset, &r->name)) return false;
    for (uint32_t k = 0; k < kEmitterRecordSize / 4; ++k) {
        if (!file.I32At(at + 4 * k, &r->i[k])) return false;
        // Copies the bits without converting the value: the word 0x3F800000 becomes 1.0f here and
        // stays 1065353216 in i. Which view is meaningful depends on the field.
        std::memcpy(&r->f[k], &r->i[k], 4);
    }
    return true;
}

RoomLayerState* CurrentState() { return Layer_CurrentState(); }

void FreeTemplates() {
    for (ParticleEmitter* e : s_templates) delete e;
    for (char* n : s_templateNames) delete[] n;
    s_templates.clear();
    s_templateNames.clear();
}

}  // namespace

const std::vector<ParticleEmitter*>& ParticleEmitterTemplates() { return s_templates; }
const std::vector<ParticleSystemAsset>& ParticleSystemAssets() { return s_assets; }

// The pointer goes into the vector, so it holds only until the table grows or is cleared.
const ParticleSystemAsset* ParticleSystemAsset_Get(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(s_assets.size()) ? &s_assets[static_cast<size_t>(index)]
                                                                         : nullptr;
}

// The particle types made for the templates live in their own table and are not freed here;
// ParticleType_FreeAll does that.
void ParticleAssets_Clear() {
    FreeTemplates();
    s_assets.clear();
    Asset_Names(ASSET_PARTICLESYSTEM).Clear();
}

int32_t ParticleSystemAsset_Find(const char* name) {
    return Asset_Names(ASSET_PARTICLESYSTEM).Find(name);
}
bool ParticleSystemAsset_Exists(int32_t index) { return ParticleSystemAsset_Get(index) != nullptr; }
const char* ParticleSystemAsset_Name(int32_t index) {
    const ParticleSystemAsset* a = ParticleSystemAsset_Get(index);
    return a ? a->name.c_str() : nullptr;
}

// The emitter count is at payload + 4 and the record offsets start at payload + 8. A false return
// leaves the earlier templates untouched, since nothing is replaced until the last record has been
// read.
bool ParticleEmitterAssets_LoadChunk(GameDataView& file, const GameDataChunk& chunk) {
    int32_t n = 0;
    if (!file.I32At(chunk.payloadOffset + 4, &n)) return false;
    if (n < 0) return file.Fail("negative emitter count %d", n);
    // The count comes from the data, so it is checked before it sizes a vector.
    if (!file.CheckCount(chunk.payloadOffset + 8, static_cast<uint32_t>(n), 4)) return false;
    // Every record is checked before the first type is made.
    std::vector<EmitterRecord> records(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        uint32_t at = 0;
        if (!file.U32At(chunk.payloadOffset + 8 + 4 * static_cast<uint32_t>(k), &at)) return false;
        if (!ReadWords(file, at, &records[static_cast<size_t>(k)])) return false;
    }
    // Emitter templates are replaced by a new load, whereas the system assets further down are
    // appended.
    FreeTemplates();
    for (const EmitterRecord& r : records) {
        // The type takes the first free slot of the type table, so its id need not equal the
        // template's index. The emitter keeps the id for that reason.
        const int32_t typeId = ParticleType_Create();
        ParticleType* t = ParticleType_Get(typeId);
        // Takes byte offsets within the record, so word(40) reads i[10].
        auto word = [&r](uint32_t offset) { return r.i[offset / 4]; };
        auto real = [&r](uint32_t offset) { return r.f[offset / 4]; };
        t->sprite = word(40);
        t->shape = word(44);
        // Stored as a float but used as a whole number; the conversion cuts off the fraction and
        // limits values outside the int32 range.
        t->image = Particle_WholeOf(real(48));
        t->animate = word(52) != 0;
        t->stretch = word(56) != 0;
        t->randomImage = word(60) != 0;
        // Mode 2 blends through three colours over the life, which is why exactly three colour
        // words are read.
        t->colourMode = 2;
        for (int c = 0; c < 3; ++c) t->colour[c] = word(64 + 4 * c);
        // The top byte of a colour word is its alpha. The cast to unsigned makes the shift bring
        // in zeros: 0x80FFFFFF gives 128 / 255, about 0.5, where a signed shift would give a
        // negative number.
        t->alpha1 = static_cast<float>(static_cast<uint32_t>(word(64)) >> 24) / 255.0f;
        t->alpha2 = static_cast<float>(static_cast<uint32_t>(word(68)) >> 24) / 255.0f;
        t->alpha3 = static_cast<float>(static_cast<uint32_t>(word(72)) >> 24) / 255.0f;
        t->additive = word(76) != 0;
        t->lifeMin = Particle_WholeOf(real(80));
        t->lifeMax = Particle_WholeOf(real(84));
        t->xscale = real(88);
        t->yscale = real(92);
        t->sizeMin = real(96), t->sizeMax = real(100), t->sizeIncr = real(104), t->sizeWiggle = real(108);
        t->speedMin = real(112), t->speedMax = real(116), t->speedIncr = real(120), t->speedWiggle = real(124);
        t->gravAmount = real(128), t->gravDir = real(132);
        t->dirMin = real(136), t->dirMax = real(140), t->dirIncr = real(144), t->dirWiggle = real(148);
        t->angMin = real(152), t->angMax = real(156), t->angIncr = real(160), t->angWiggle = real(164);
        t->angRelative = word(168) != 0;
        t->deathType = word(172), t->deathNumber = word(176);
        t->stepType = word(180), t->stepNumber = word(184);

        auto* e = new ParticleEmitter();
        // A template belongs to no system, so it is not marked as used and does not enter the
        // count of live emitters.
        e->inUse = false;
        char* name = nullptr;
        if (r.name) {
            // The template gets its own copy, so its name does not depend on the game data staying
            // loaded.
            name = new char[std::strlen(r.name) + 1];
            std::strcpy(name, r.name);
        }
        s_templateNames.push_back(name);
        e->name = name;
        e->mode = word(4);
        e->number = word(8);
        e->distribution = word(12);
        e->shape = word(16);
        // The record holds a centre and a size, the emitter holds bounds: centre 100 with width 40
        // becomes 80 to 120.
        const float cx = real(20), cy = real(24), w = real(28), h = real(32);
        e->xmin = cx - w / 2, e->xmax = cx + w / 2;
        e->ymin = cy - h / 2, e->ymax = cy + h / 2;
        e->type = typeId;
        s_templates.push_back(e);
    }
    return true;
}

// Reads into a local vector and publishes only at the end, so a bad record adds no asset and no
// name.
bool ParticleSystemAssets_LoadChunk(GameDataView& file, const GameDataChunk& chunk) {
    int32_t n = 0;
    if (!file.I32At(chunk.payloadOffset + 4, &n)) return false;
    if (n < 0) return file.Fail("negative particle system count %d", n);
    if (!file.CheckCount(chunk.payloadOffset + 8, static_cast<uint32_t>(n), 4)) return false;
    std::vector<ParticleSystemAsset> read(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        uint32_t at = 0, nameOffset = 0;
        int32_t count = 0;
        ParticleSystemAsset& a = read[static_cast<size_t>(k)];
        if (!file.U32At(chunk.payloadOffset + 8 + 4 * static_cast<uint32_t>(k), &at)) return false;
        if (!file.CheckRange(at, kSystemRecordHeader) || !file.U32At(at, &nameOffset) || !file.I32At(at + 4, &a.originX) ||
            !file.I32At(at + 8, &a.originY) || !file.I32At(at + 12, &a.drawOrder) || !file.I32At(at + 16, &count))
            return false;
        const char* name = nullptr;
        if (nameOffset != 0 && !file.StringAt(nameOffset, &name)) return false;
        a.name = name ? name : "";
        if (count < 0) return file.Fail("particle system %d has a negative emitter count %d", k, count);
        if (!file.CheckCount(at + kSystemRecordHeader, static_cast<uint32_t>(count), 4)) return false;
        a.emitters.resize(static_cast<size_t>(count));
        for (int32_t j = 0; j < count; ++j) {
            int32_t index = 0;
            if (!file.I32At(at + kSystemRecordHeader + 4 * static_cast<uint32_t>(j), &index)) return false;
            // This check is what lets ParticleSystem_CreateFromAsset index the template table
            // without testing again.
            if (index < 0 || index >= static_cast<int32_t>(s_templates.size()))
                return file.Fail("particle system %d names emitter %d of %zu", k, index, s_templates.size());
            a.emitters[static_cast<size_t>(j)] = index;
        }
    }
    for (ParticleSystemAsset& a : read) {
        // Indices go on from the assets already there. The name table gets the same number, so a
        // find by name returns an index into s_assets.
        a.index = static_cast<int32_t>(s_assets.size());
        Asset_Names(ASSET_PARTICLESYSTEM).Set(a.index, a.name.c_str());
        s_assets.push_back(std::move(a));
    }
    return true;
}

// Returns the new system's id or -1. With an element, the system is tied to that element and
// layerId is not used; without one, a layer placement is made, which needs the new format.
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent, ParticleElement* element) {
    const ParticleSystemAsset* a = ParticleSystemAsset_Get(asset);
    if (!a) return -1;
    int32_t id = -1;
    if (element) {
        // Layer -1 keeps the record from copying the layer's depth, so the system's own depth
        // stays 0.
        id = ParticleSystem_MakeRecord(-1, persistent, element);
    } else {
        if (!g_NewFormatGame) return -1;
        id = ParticleSystem_Create(layerId, persistent);
        if (id < 0) return -1;
    }
    const std::vector<int32_t> emitters = a->emitters;  // the asset table does not change meanwhile
    // Goes from the last listed emitter to the first: three emitters are taken as 2, 1, 0. The
    // last one listed therefore gets slot 0 and is drawn first, and the first one listed is drawn
    // on top.
    for (size_t k = emitters.size(); k-- > 0;) {
        const ParticleEmitter* t = s_templates[static_cast<size_t>(emitters[k])];
        const int32_t index = ParticleEmitter_Create(id);
        ParticleEmitter* e = ParticleSystem_Get(id)->emitters[static_cast<size_t>(index)];
        // The pointer is shared with the template and not owned by the emitter; deleting an
        // emitter does not free the name.
        e->name = t->name;
        e->mode = t->mode;
        e->number = t->number;
        e->distribution = t->distribution;
        e->shape = t->shape;
        // The region has to be in place before the burst below, which picks positions from it.
        e->xmin = t->xmin, e->xmax = t->xmax, e->ymin = t->ymin, e->ymax = t->ymax;
        e->type = t->type;
        // A burst makes its particles now, and the update does not stream an emitter of mode 1. A
        // stream only stores type and number here; its first particles come with the next update.
        if (t->mode != 0) ParticleEmitter_Burst(id, index, t->type, t->number);
        else ParticleEmitter_SetStream(id, index, t->type, t->number);
    }
    return id;
}

void Particles_BuildElement(ParticleElement* element) {
    // An element whose system still exists is left alone, so calling this twice does not build a
    // second system.
    if (!element || element->assetIndex < 0 || ParticleSystem_Exists(element->systemId)) return;
    ParticleSystem_CreateFromAsset(element->assetIndex, -1, false, element);
}

void Particles_RoomEnd() {
    if (!g_NewFormatGame) return;
    auto& systems = ParticleSystems();
    // One empty entry per slot, which also drops names left from an earlier room end.
    s_rememberedLayers.assign(systems.size(), std::string());
    RoomLayerState* room = CurrentState();
    for (size_t i = 0; i < systems.size(); ++i) {
        ParticleSystem* s = systems[i];
        if (!s) continue;
        RoomLayer* layer = nullptr;
        std::string name;
        bool named = false;
        if (s->elementId != -1 && room) {
            // Only named layers that are not managed are remembered. The name is copied before the
            // element is destroyed, while the layer is known to be there.
            if (Layer_FindElementById(room, s->elementId, &layer) && layer && !layer->managed && layer->name &&
                *layer->name) {
                name = layer->name;
                named = true;
            }
            Layer_DestroyElement(room, s->elementId, true, false);
        }
        // Cleared before the destruction below, so that ParticleSystem_Destroy does not try to
        // remove the same element again.
        s->elementId = -1;
        if (s->destroyAtRoomEnd) ParticleSystem_Destroy(static_cast<int32_t>(i));
        else if (named) s_rememberedLayers[i] = name;
    }
}

void Particles_RoomStart() {
    if (!g_NewFormatGame) return;
    auto& systems = ParticleSystems();
    // Systems may have been created since the room end, or no room end may have run; the added
    // entries are empty and mean placement by depth.
    if (s_rememberedLayers.size() < systems.size()) s_rememberedLayers.resize(systems.size());
    RoomLayerState* room = CurrentState();
    for (size_t i = 0; i < systems.size() && room; ++i) {
        ParticleSystem* s = systems[i];
        // Systems that already have an element were placed in this room and must not get a second
        // one.
        if (!s || s->elementId != -1) continue;
        ParticleElement* element = ParticleSystem_NewElement(static_cast<int32_t>(i));
        int32_t id = -1;
        if (!s_rememberedLayers[i].empty()) {
            const char* name = s_rememberedLayers[i].c_str();
            RoomLayer* layer = Layer_FindByName(room, name);
            // The new room may lack a layer of that name; one is then created at the system's
            // depth, cut to a whole number.
            if (!layer) layer = Layer_Create(room, static_cast<int32_t>(s->depth), name);
            if (layer) id = Layer_AddElement(room, layer, element, true);
        }
        // Reached without a remembered layer and also when adding to it failed.
        if (id < 0) id = Layer_AddElementAtDepth(room, static_cast<int32_t>(s->depth), element, true, true);
        // An element that found no place is still held by this function and has to go back to the
        // pool.
        if (id < 0) LayerPool_ReturnElement(element);
        s->elementId = id;
    }
    s_rememberedLayers.clear();
}

// Replaces the element by a new one at the system's current depth. A system destroyed since the
// change was queued is skipped.
void Particles_FlushDepthChanges(int32_t id) {
    ParticleSystem* s = ParticleSystem_Get(id);
    RoomLayerState* room = CurrentState();
    if (!s || !room || !g_NewFormatGame) return;
    if (s->elementId != -1) Layer_DestroyElement(room, s->elementId, true, false);
    ParticleElement* element = ParticleSystem_NewElement(id);
    s->elementId = Layer_AddElementAtDepth(room, static_cast<int32_t>(s->depth), element, true, true);
    if (s->elementId < 0) LayerPool_ReturnElement(element);
}

void Particles_FlushAllDepthChanges() {
    std::vector<int32_t>& pending = ParticleSystem_PendingDepths();
    if (pending.empty()) return;
    // The ids are taken out first, so a depth queued during the loop lands in the shared list and
    // cannot disturb the iteration. The clear gives the moved-from vector a definite state.
    const std::vector<int32_t> ids = std::move(pending);
    pending.clear();
    for (int32_t id : ids) Particles_FlushDepthChanges(id);
}

void Particles_FlushPending() {
    // The length is read again after every entry: a destruction may queue more.
    std::vector<int32_t>& queued = ParticleSystem_DestroyQueue();
    // An id queued twice does no harm: the second call finds an empty slot and returns.
    for (size_t k = 0; k < queued.size(); ++k) ParticleSystem_Destroy(queued[k]);
    queued.clear();
    // Runs after the destructions, so no new element is made for a system that was about to go.
    Particles_FlushAllDepthChanges();
}

void Particles_EarlyInit() {
    ParticleType_FreeAll();
    ParticleSystem_DestroyAll();
}

void Particles_Shutdown() {
    // The rooms are gone by now: systems leave no elements to destroy.
    for (ParticleSystem* s : ParticleSystems())
        if (s) s->elementId = -1;
    ParticleType_FreeAll();
    ParticleSystem_DestroyAll();
    ParticleShapes_Free();
}
