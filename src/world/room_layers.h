// Room layers and their elements: the layer record, the element records of every kind, the pools
// that recycle them, the id counters, and the layer state each room keeps (the depth-ordered
// layer list and the id maps). Instance elements bind to the world's instances directly.
//
// Walking order: the layer list runs from the smallest depth (head, drawn last) to the greatest
// (tail, drawn first); a layer's element list runs head first, active instances at the front and
// deactivated instances at the tail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/hash_map.h"
#include "runtime/value.h"

class GameDataView;
struct CInstance;

enum LayerElementKind : uint32_t {
    ELEM_BACKGROUND = 1,
    ELEM_INSTANCE = 2,
    ELEM_LEGACY_TILES = 3,
    ELEM_SPRITE = 4,
    ELEM_TILEMAP = 5,
    ELEM_PARTICLES = 6,
    ELEM_TILE = 7,
    ELEM_SEQUENCE = 8,
};

struct RoomLayer;

// The header every element record starts with.
struct LayerElement {
    uint32_t kind = 0;
    int32_t id = -1;
    bool built = false;
    const char* name = nullptr;  // never owned
    RoomLayer* layer = nullptr;
    LayerElement* next = nullptr;
    LayerElement* prev = nullptr;
};

struct BackgroundElementData {
    bool visible = false;
    bool foreground = false;
    int32_t sprite = 0;
    bool htiled = false, vtiled = false;
    float xscale = 1.0f, yscale = 1.0f;
    bool stretch = false;
    uint32_t colour = 0;
    float alpha = 0.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 0.0f;
    int32_t speedType = 0;
};

struct BackgroundElement : LayerElement {
    BackgroundElementData* settings = nullptr;  // owned
};

struct InstanceElement : LayerElement {
    int32_t instanceId = -1;
    CInstance* instance = nullptr;
};

// One tile of a legacy-tiles element.
struct LegacyTile {
    float x = 0, y = 0;
    int32_t sprite = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float alpha = 1;
};

struct LegacyTilesElement : LayerElement {
    std::vector<LegacyTile> tiles;         // the tile array
    int32_t tileCount = 0;                 // recorded when the blocks are built
    std::vector<std::vector<LegacyTile>> blocks;  // up to 32 tiles each, made at build time
};

struct SpriteElement : LayerElement {
    int32_t sprite = -1;
    float frameTrackPosition = 0.0f;
    float frameTrackDirection = 1.0f;
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0.0f;
    uint32_t colour = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f, y = 0.0f;
};

// Cell bits of a tilemap.
constexpr uint32_t TILE_INDEX_MASK = 0x0007FFFF;
constexpr uint32_t TILE_MIRROR = 0x10000000;
constexpr uint32_t TILE_FLIP = 0x20000000;
constexpr uint32_t TILE_ROTATE = 0x40000000;

// The most cells one tilemap may hold (1 GiB of cells); larger sizes are refused.
constexpr uint64_t kMaxTilemapCells = uint64_t{1} << 28;
// A zero-filled block of count cells, or null when count is 0, too large or cannot be allocated.
uint32_t* Tilemap_AllocateCells(uint64_t count);

struct TilemapElement : LayerElement {
    int32_t tileset = -1;
    float x = 0.0f, y = 0.0f;
    int32_t width = 0, height = 0;
    float frame = 0.0f;
    uint32_t* cells = nullptr;  // width x height, row by row; borrowed when it lies in the game data
    uint32_t mask = 0x7FFFFFFF;
    bool cellsOwned = false;

    // Resizes to at least 1 x 1, keeping the cells both sizes share; false (nothing changed) when
    // the block cannot be allocated.
    static bool Resize(TilemapElement* tilemap, int32_t width, int32_t height);
};

struct ParticleElement : LayerElement {
    int32_t systemId = -1;
    int32_t assetIndex = -1;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0.0f;
    uint32_t colour = 0xFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f, y = 0.0f;
};

struct TileElement : LayerElement {
    bool visible = false;
    int32_t sprite = -1;
    float x = 0.0f, y = 0.0f;
    int32_t width = 0, height = 0;
    float xscale = 1.0f, yscale = 1.0f;
    float savedOnly = 0.0f;  // kept only through saving and loading
    uint32_t colour = 0xFFFFFFFF;
    float alpha = 1.0f;
    int32_t left = 0, top = 0;
};

struct SequenceElement : LayerElement {
    int32_t sequence = -1;
    int32_t instanceId = -1;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0.0f;
    uint32_t colour = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0.0f, y = 0.0f;
    float headPosition = 0.0f;
    uint32_t changed = 0;
};

// A layer effect's parameter: kind 1 floats, 2 other 4-byte values, 3 bytes, 4 strings.
struct LayerEffectParam {
    std::string name;
    int32_t kind = 1;
    std::vector<float> floats;
    std::vector<std::string> strings;
    int32_t Count() const { return kind == 4 ? static_cast<int32_t>(strings.size()) : static_cast<int32_t>(floats.size()); }
};

struct LayerEffectInfo {
    std::string type;
    std::vector<LayerEffectParam> params;
    bool singleLayerOnly = true;
};

struct RoomLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0.0f, y = 0.0f;
    float hspeed = 0.0f, vspeed = 0.0f;
    bool visible = true;
    bool destroying = false;
    bool managed = false;
    const char* name = nullptr;  // points into nameStorage unless borrowed from the game data
    std::string nameStorage;
    RValue beginScript;  // the real -1 when none
    RValue endScript;
    bool effectActive = true;
    bool effectEnabled = true;
    RValue effect;
    LayerEffectInfo* effectInfo = nullptr;  // owned
    int32_t shader = -1;
    LayerElement* head = nullptr;
    LayerElement* tail = nullptr;
    int32_t elementCount = 0;
    RoomLayer* next = nullptr;
    RoomLayer* prev = nullptr;

    RoomLayer();
    void SetName(const char* text, bool borrowed);
};

// The instance now stands on layerId (-1: on none, IFLAG_ON_LAYER cleared).
void Layer_SetInstanceLayer(CInstance* instance, int32_t layerId);

// The runtime part of sequence elements (the sequence module installs it): build makes the
// element's sequence instance (false: none could be made, the element stays unbuilt); teardown
// ends it.
struct SequenceElement;
struct RoomLayerState;
struct LayerSequenceHooks {
    bool (*build)(RoomLayerState* room, RoomLayer* layer, SequenceElement* element) = nullptr;
    void (*teardown)(RoomLayerState* room, SequenceElement* element) = nullptr;
    // One step of a sprite element whose sprite's frames are a sequence: its frame-track position
    // advances and folds by the play mode and sets its image index; false for other sprites.
    bool (*advanceSprite)(struct SpriteElement* element) = nullptr;
    // A script's image index for such an element: *index wrapped into the frame track's keyframes
    // and the frame-track position set inside the keyframe it names; false for other sprites.
    bool (*setSpriteIndex)(struct SpriteElement* element, float* index) = nullptr;
};
LayerSequenceHooks& Layer_SequenceHooks();

// The layer state of one room.
struct RoomLayerState {
    RoomLayer* head = nullptr;
    RoomLayer* tail = nullptr;
    int32_t count = 0;
    // Tables of 128 entries, taken from the memory manager on the first insert.
    CIdHashMap<RoomLayer*> layerMap{128};                // layer id -> layer
    CIdHashMap<LayerElement*> elementMap{128};           // element id -> element
    CIdHashMap<InstanceElement*> instanceMap{128};       // instance id -> its element
    LayerElement* elementCache = nullptr;

    RoomLayerState() = default;
    RoomLayerState(const RoomLayerState&) = delete;
    RoomLayerState& operator=(const RoomLayerState&) = delete;
    ~RoomLayerState();
};

// Global tile mask (and-ed with every tilemap's own mask).
extern uint32_t g_GlobalTileMask;

// ---- Id counters -------------------------------------------------------------------------------
int32_t Layer_NextLayerId();
void Layer_RaiseDataIdFloor(int32_t id);
int32_t Layer_DataIdFloor();
// Raises the last run-time layer id to at least id (restored layers keep their ids).
void Layer_RaiseLastId(int32_t id);
int32_t Layer_NextElementId();
// Back to the start-of-process values (tests, a restarted game).
void Layer_ResetCounters();

// ---- Pools -------------------------------------------------------------------------------------
LayerElement* LayerPool_TakeElement(uint32_t kind);
void LayerPool_ReturnElement(LayerElement* element);
RoomLayer* LayerPool_TakeLayer();
void LayerPool_ReturnLayer(RoomLayer* layer);
int32_t LayerPool_FreeCount(uint32_t kind);  // kind 0: layers

// ---- Layers ------------------------------------------------------------------------------------
RoomLayer* Layer_Create(RoomLayerState* room, int32_t depth, const char* name);
RoomLayer* Layer_CreateManaged(RoomLayerState* room, int32_t depth);
// Inserts a layer that has its id: before the first layer of greater depth, into the layer map.
void Layer_InsertByDepth(RoomLayerState* room, RoomLayer* layer);
RoomLayer* Layer_FindById(RoomLayerState* room, int32_t id);
RoomLayer* Layer_FindByName(RoomLayerState* room, const char* name);
void Layer_SetDepth(RoomLayerState* room, RoomLayer* layer, int32_t depth, bool mergeManaged);
void Layer_Destroy(RoomLayerState* room, int32_t layerId);
bool Layer_HasBeginScript(const RoomLayer* layer);
bool Layer_HasEndScript(const RoomLayer* layer);

// ---- Elements ----------------------------------------------------------------------------------
void Layer_InsertElement(RoomLayerState* room, RoomLayer* layer, LayerElement* element, bool atTail);
// Takes an element out of its layer's list (maps untouched).
void Layer_UnlinkElement(LayerElement* element);
int32_t Layer_AddElement(RoomLayerState* room, RoomLayer* layer, LayerElement* element, bool build);
int32_t Layer_AddElementAtDepth(RoomLayerState* room, int32_t depth, LayerElement* element, bool build,
                                bool managedOnly);
LayerElement* Layer_FindElementById(RoomLayerState* room, int32_t id, RoomLayer** layerOut = nullptr);
// The element of a kind, or null when missing or of another kind.
template <typename T>
T* Layer_FindElementOfKind(RoomLayerState* room, int32_t id, uint32_t kind) {
    LayerElement* e = Layer_FindElementById(room, id);
    return e && e->kind == kind ? static_cast<T*>(e) : nullptr;
}
// The instance element the room's instance map holds for an instance id, or null.
inline InstanceElement* Layer_FindInstanceElement(RoomLayerState* room, int32_t instanceId) {
    InstanceElement* const* found = room->instanceMap.Find(instanceId);
    return found ? *found : nullptr;
}
void Layer_FreeElement(RoomLayerState* room, RoomLayer* layer, LayerElement* element, bool destroyInstance);
void Layer_DestroyElement(RoomLayerState* room, int32_t elementId, bool destroyEmptyManagedLayer,
                          bool destroyInstance);

// ---- Runtime parts, room lifetime --------------------------------------------------------------
void Layer_BuildElement(RoomLayerState* room, RoomLayer* layer, LayerElement* element);
void Layer_TeardownElement(RoomLayerState* room, LayerElement* element);
void Layer_TeardownRoom(RoomLayerState* room);
// Frees every element (no instance destroyed) and layer of a room; the maps end empty.
void Layer_FreeRoomLayers(RoomLayerState* room);
// The live room's copy of a template's layers: ids kept, nothing built.
void Layer_CopyRoomLayers(RoomLayerState* destination, const RoomLayerState* source);

// Reads one room's layer list at listOffset (0: none). Counts, offsets, property counts and
// tilemap sizes are checked against the image; false (with the view's failure set) when any is
// wrong. Cells and names are used in place.
bool Layer_LoadRoomLayers(RoomLayerState* room, GameDataView& file, uint32_t listOffset);

// Checks in and out of the game-data image (borrowed names and cells).
void Layer_SetGameDataImage(const uint8_t* data, size_t size);
bool Layer_IsInGameData(const void* pointer);
