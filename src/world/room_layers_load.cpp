// Reading a room's layer list from the game data. Every count and offset is checked against the
// image before it is followed; names and (aligned) tilemap cells are used in place.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "world/room_layers.h"
#include "gamedata/gamedata_view.h"

namespace {

constexpr uint32_t kLayerHeaderSize = 48;
constexpr uint32_t kPropertySize = 12;
// All record sizes are in bytes. ReadAssets copies each asset record into a buffer of twelve
// 32-bit words, so 48 is the largest size that fits; a longer record needs a larger buffer there.
constexpr uint32_t kTileRecordSize = 48;
constexpr uint32_t kSpriteRecordSize = 44;
constexpr uint32_t kSequenceRecordSize = 44;
constexpr uint32_t kParticleRecordSize = 32;

// The packed word holds the colour in its low 24 bits and the alpha in its top byte. For
// 0x80FF4000 this returns 0xFF4000, and AlphaOf returns 128 / 255, about 0.502.
uint32_t ColourOf(uint32_t word) {
    return word & 0xFFFFFF;
}
float AlphaOf(uint32_t word) {
    return static_cast<float>(word >> 24) / 255.0f;
}

// A signed count followed by count u32 entries, all inside the image.
bool ReadCountedList(GameDataView& file, uint32_t at, const char* what, int32_t* count) {
    if (!file.I32At(at, count)) return false;
    // The sign is tested before the cast below, because -1 would turn into 4294967295 entries.
    if (*count < 0) return file.Fail("%s list at %u has a negative count %d", what, at, *count);
    // The entries start four bytes after the count. Callers read them without testing each result,
    // relying on this one check.
    return file.CheckCount(at + 4, static_cast<uint32_t>(*count), 4);
}

// Groups consecutive entries that share a name offset into one parameter with several values.
// Entries named A, A, B give two parameters, the first with two values, while A, B, A gives three.
// ReadLayer must already have checked that count entries of twelve bytes lie in the image.
bool ReadEffectProperties(GameDataView& file, uint32_t at, int32_t count, LayerEffectInfo* info) {
    int32_t lastName = -1;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = at + static_cast<uint32_t>(i) * kPropertySize;
        int32_t type = 0;
        uint32_t nameRef = 0, valueRef = 0;
        if (!file.I32At(p, &type) || !file.U32At(p + 4, &nameRef) || !file.U32At(p + 8, &valueRef)) return false;
        // An entry without a value is skipped before its name is looked up and leaves lastName
        // alone, so a run of the same name continues across it.
        if (valueRef == 0) continue;
        const char* value = nullptr;
        const char* name = nullptr;
        if (!file.RequiredStringAt(valueRef, &value) || !file.StringAt(nameRef, &name)) return false;
        // A value that contains either extension, in lower case, adds nothing to the parameters.
        // The skip also comes before lastName changes.
        if (std::strstr(value, ".png") || std::strstr(value, ".jpg")) continue;
        // Offsets are compared, not text, so two entries join only when they refer to the very
        // same string position. The empty test makes the first kept entry open a parameter
        // whatever its offset is.
        if (info->params.empty() || static_cast<int32_t>(nameRef) != lastName) {
            LayerEffectParam param;
            param.name = name ? name : "";
            // The first entry of a run fixes the kind for the whole run: type 2 collects strings,
            // every other type collects floats.
            param.kind = type == 2 ? 4 : 1;
            info->params.push_back(std::move(param));
            lastName = static_cast<int32_t>(nameRef);
        }
        // Taken after the possible push_back, which may move the vector's storage and would leave
        // an earlier reference dangling.
        LayerEffectParam& param = info->params.back();
        if (param.kind == 4) {
            param.strings.emplace_back(value);
        } else if (type == 1) {
            float rgba[4] = {};
            // The lowest byte becomes the first component and the highest the last. "#80FF4000"
            // gives 0, 0.251, 1 and 0.502. Text without the leading '#' leaves all four components
            // at zero.
            if (value[0] == '#') {
                char text[16];
                std::snprintf(text, sizeof text, "0x%s", value + 1);
                const uint32_t v = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
                rgba[0] = static_cast<float>(v & 0xFF) / 255.0f;
                rgba[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
                rgba[2] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
                rgba[3] = static_cast<float>(v >> 24) / 255.0f;
            }
            param.floats.insert(param.floats.end(), rgba, rgba + 4);
        } else {
            param.floats.push_back(static_cast<float>(std::strtod(value, nullptr)));
        }
    }
    return true;
}

// The words of an asset element's record (checked to lie in the image), as integers or reals.
struct RecordWords {
    GameDataView& file;
    uint32_t at;
    // Points at the caller's buffer, with words[k] being the image word at at + 4 * k. ReadAssets
    // refills that buffer for each record, so this object must not outlive one pass of its loop.
    const int32_t* words;
    int32_t Int(uint32_t k) const { return words[k]; }
    uint32_t Word(uint32_t k) const { return static_cast<uint32_t>(words[k]); }
    float Real(uint32_t k) const {
        // Reals are read again from the image instead of converting the integer copy, which would
        // turn the bit pattern into a number.
        float v = 0;
        file.F32At(at + 4 * k, &v);
        return v;
    }
};

// Where a sprite, sequence or particle element stands, as its record gives it after the name and
// the asset: x and y (whole numbers), the scales and the colour with its alpha; then its angle.
template <class Element>
void Place(Element* e, const RecordWords& r, uint32_t angleWord) {
    e->x = static_cast<float>(r.Int(2));
    e->y = static_cast<float>(r.Int(3));
    e->xscale = r.Real(4);
    e->yscale = r.Real(5);
    e->colour = ColourOf(r.Word(6));
    e->alpha = AlphaOf(r.Word(6));
    // The angle's position varies: sprites and sequences have three more words ahead of it and
    // pass 10, particle records pass 7.
    e->angle = r.Real(angleWord);
}

// The element id comes from the run-time counter and not from the image; an instance element's
// instanceId is a separate value.
void Add(RoomLayerState* room, RoomLayer* layer, LayerElement* e) {
    e->id = Layer_NextElementId();
    Layer_InsertElement(room, layer, e, false);
}

// Reads four list offsets from the block, in the order of kNames, and turns every listed record
// into an element on the layer. The caller must have checked the block's 16 bytes. When a record
// fails, elements added before it stay on the layer.
bool ReadAssets(GameDataView& file, RoomLayerState* room, RoomLayer* layer, uint32_t block) {
    uint32_t lists[4] = {};
    for (int i = 0; i < 4; ++i)
        if (!file.U32At(block + 4 * static_cast<uint32_t>(i), &lists[i])) return false;
    static const char* const kNames[4] = {"tile", "sprite", "sequence", "particle system"};
    static const uint32_t kSizes[4] = {kTileRecordSize, kSpriteRecordSize, kSequenceRecordSize, kParticleRecordSize};
    for (int list = 0; list < 4; ++list) {
        // An offset of zero means the layer has no elements of this kind.
        if (lists[list] == 0) continue;
        int32_t count = 0;
        if (!ReadCountedList(file, lists[list], kNames[list], &count)) return false;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t at = 0;
            file.U32At(lists[list] + 4 + 4 * static_cast<uint32_t>(i), &at);
            // This check covers the whole record, which is why the word reads below and those in
            // RecordWords ignore their results.
            if (!file.CheckRange(at, kSizes[list])) return false;
            int32_t w[12] = {};
            // Only the words the record has are copied. A sprite fills 11 of the 12, a particle
            // system 8, and the rest stay zero.
            for (uint32_t k = 0; k < kSizes[list] / 4; ++k) file.I32At(at + 4 * k, &w[k]);
            const RecordWords r{file, at, w};
            const char* name = nullptr;
            // Word 0 is a name reference except in tile records, where it is the x position and
            // must not be followed as a string.
            if (list != 0 && !file.StringAt(r.Word(0), &name)) return false;
            if (list == 0) {
                auto* t = static_cast<TileElement*>(LayerPool_TakeElement(ELEM_TILE));
                t->visible = true;
                t->x = static_cast<float>(r.Int(0));
                t->y = static_cast<float>(r.Int(1));
                t->sprite = r.Int(2);
                t->left = r.Int(3);
                t->top = r.Int(4);
                t->width = r.Int(5);
                t->height = r.Int(6);
                t->xscale = r.Real(9);
                t->yscale = r.Real(10);
                t->colour = ColourOf(r.Word(11));
                t->alpha = AlphaOf(r.Word(11));
                Add(room, layer, t);
            } else if (list == 1) {
                auto* s = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
                s->name = name;
                s->sprite = r.Int(1);
                Place(s, r, 10);
                s->imageSpeed = r.Real(7);
                s->speedType = r.Int(8);
                s->imageIndex = s->frameTrackPosition = r.Real(9);
                Add(room, layer, s);
            } else if (list == 2) {
                auto* s = static_cast<SequenceElement*>(LayerPool_TakeElement(ELEM_SEQUENCE));
                s->name = name;
                s->sequence = r.Int(1);
                Place(s, r, 10);
                s->speedScale = r.Real(7);
                s->speedType = r.Int(8);
                s->headPosition = r.Real(9);
                Add(room, layer, s);
            } else {
                auto* p = static_cast<ParticleElement*>(LayerPool_TakeElement(ELEM_PARTICLES));
                p->name = name;
                p->assetIndex = r.Int(1);
                Place(p, r, 7);
                p->systemId = -1;
                Add(room, layer, p);
            }
        }
    }
    return true;
}

// Checks the header, the strings and the property table before taking a layer from the pool, so a
// failure up to that point changes nothing in the room. The type-specific block is checked after
// the layer has joined.
bool ReadLayer(GameDataView& file, RoomLayerState* room, uint32_t at) {
    if (!file.CheckRange(at, kLayerHeaderSize)) return false;
    uint32_t nameRef = 0, effectRef = 0;
    int32_t id = 0, type = 0, depth = 0, visible = 0, effectEnabled = 0, propertyCount = 0;
    float x = 0, y = 0, hs = 0, vs = 0;
    file.U32At(at, &nameRef);
    file.I32At(at + 4, &id);
    file.I32At(at + 8, &type);
    file.I32At(at + 12, &depth);
    file.F32At(at + 16, &x);
    file.F32At(at + 20, &y);
    file.F32At(at + 24, &hs);
    file.F32At(at + 28, &vs);
    file.I32At(at + 32, &visible);
    file.I32At(at + 36, &effectEnabled);
    file.U32At(at + 40, &effectRef);
    file.I32At(at + 44, &propertyCount);
    const char* name = nullptr;
    const char* effectType = nullptr;
    if (!file.StringAt(nameRef, &name) || !file.StringAt(effectRef, &effectType)) return false;
    if (propertyCount < 0) return file.Fail("layer %d has a negative effect property count %d", id, propertyCount);
    if (!file.CheckCount(at + kLayerHeaderSize, static_cast<uint32_t>(propertyCount), kPropertySize)) return false;
    // The type-specific data follows the property table directly. A layer at 1000 with two
    // properties has its block at 1000 + 48 + 24 = 1072.
    const uint32_t block = at + kLayerHeaderSize + static_cast<uint32_t>(propertyCount) * kPropertySize;

    RoomLayer* layer = LayerPool_TakeLayer();
    layer->id = id;
    layer->depth = depth;
    layer->x = x;
    layer->y = y;
    layer->hspeed = hs;
    layer->vspeed = vs;
    layer->visible = visible != 0;
    layer->effectActive = layer->effectEnabled = effectEnabled != 0;
    layer->SetName(name, true);
    // The layer joins the room at once, so a failure below leaves nothing unowned.
    Layer_InsertByDepth(room, layer);
    // Raises the floor only for a larger id, so a smaller id read later cannot lower it.
    if (id > Layer_DataIdFloor()) Layer_RaiseDataIdFloor(id);
    // Properties are parsed only when there is an effect type; without one they are passed over,
    // since block already lies beyond them.
    if (effectType) {
        layer->effectInfo = new LayerEffectInfo();
        layer->effectInfo->type = effectType;
        if (!ReadEffectProperties(file, at + kLayerHeaderSize, propertyCount, layer->effectInfo)) return false;
    }

    // An unlisted type is no error: the layer stays in the room without elements.
    switch (type) {
    case 1: {
        if (!file.CheckRange(block, 40)) return false;
        int32_t w[10] = {};
        for (uint32_t k = 0; k < 10; ++k) file.I32At(block + 4 * k, &w[k]);
        auto* e = static_cast<BackgroundElement*>(LayerPool_TakeElement(ELEM_BACKGROUND));
        e->name = layer->name;
        auto* s = e->settings = new BackgroundElementData();
        s->visible = w[0] != 0;
        s->foreground = w[1] != 0;
        s->sprite = w[2];
        s->htiled = w[3] != 0;
        s->vtiled = w[4] != 0;
        s->stretch = w[5] != 0;
        s->colour = ColourOf(static_cast<uint32_t>(w[6]));
        s->alpha = AlphaOf(static_cast<uint32_t>(w[6]));
        // Words 7 and 8 are reals, so they come straight from the image at bytes 28 and 32 and not
        // from the integer copy.
        file.F32At(block + 28, &s->imageIndex);
        file.F32At(block + 32, &s->imageSpeed);
        s->speedType = w[9];
        Add(room, layer, e);
        break;
    }
    case 2: {
        int32_t count = 0;
        if (!ReadCountedList(file, block, "instance", &count)) return false;
        for (int32_t i = 0; i < count; ++i) {
            auto* e = static_cast<InstanceElement*>(LayerPool_TakeElement(ELEM_INSTANCE));
            file.I32At(block + 4 + 4 * static_cast<uint32_t>(i), &e->instanceId);
            Add(room, layer, e);
        }
        break;
    }
    case 3:
        if (!file.CheckRange(block, 16) || !ReadAssets(file, room, layer, block)) return false;
        break;
    case 4: {
        if (!file.CheckRange(block, 12)) return false;
        int32_t tileset = -1, width = 0, height = 0;
        file.I32At(block, &tileset);
        file.I32At(block + 4, &width);
        file.I32At(block + 8, &height);
        if (width < 0 || height < 0) return file.Fail("tilemap of layer %d has a negative size %d x %d", id, width, height);
        // The product is taken in 64 bits: 65536 x 65536 cells would wrap to 0 in 32 bits and pass
        // the range check. Even the largest two sizes, times 4, still fit.
        const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        if (!file.CheckRange(block + 12, cells * 4)) return false;
        // Without a tileset the layer gets no tilemap element, though its cells have been
        // range-checked by then.
        if (tileset < 0) break;
        auto* t = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
        t->name = layer->name;
        t->tileset = tileset;
        t->width = width;
        t->height = height;
        const uint8_t* bytes = file.Data() + block + 12;
        if (cells > 0) {
            // Aligned cells are shared with the image, so the image must outlive the element and a
            // write to a cell changes the image. Unaligned cells are copied, and cellsOwned marks
            // just that copy as the element's own memory.
            if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t) == 0) {
                t->cells = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(bytes));
            } else {
                t->cells = new uint32_t[cells];
                std::memcpy(t->cells, bytes, cells * 4);
                t->cellsOwned = true;
            }
        }
        Add(room, layer, t);
        break;
    }
    case 6:
        // effectInfo is null when the header named no effect type.
        if (layer->effectInfo) layer->effectInfo->singleLayerOnly = false;
        break;
    default: break;
    }
    return true;
}

}  // namespace

// Adds every listed layer to the room. A missing room or a zero offset counts as success with
// nothing to do. On failure, layers read before the bad one remain in the room.
bool Layer_LoadRoomLayers(RoomLayerState* room, GameDataView& file, uint32_t listOffset) {
    if (!room || listOffset == 0) return true;
    // The mask is set on the first call that has a list to read. Later rooms leave it alone, so a
    // value changed in between survives.
    static bool poolsReady = false;
    if (!poolsReady) {
        poolsReady = true;
        g_GlobalTileMask = 0x7FFFFFFF;
    }
    int32_t count = 0;
    if (!ReadCountedList(file, listOffset, "layer", &count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        file.U32At(listOffset + 4 + 4 * static_cast<uint32_t>(i), &at);
        // A zero entry is an empty slot and is skipped.
        if (at == 0) continue;
        if (!ReadLayer(file, room, at)) return false;
    }
    return true;
}
