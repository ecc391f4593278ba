// The room layer model without a world: depth order and ids, lookups, moving layers, element
// order and removal, layers read from writer-made room data (including corrupt lists), copies
// of a room's layers and tilemap resizing.
#include "world/room_layers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

// Walks the real links from head, so comparing the result checks the order of the list itself and
// not a stored count. An empty state gives an empty vector.
std::vector<int32_t> Depths(const RoomLayerState& s) {
    std::vector<int32_t> out;
    for (RoomLayer* l = s.head; l; l = l->next) out.push_back(l->depth);
    return out;
}
std::vector<int32_t> Ids(const RoomLayerState& s) {
    std::vector<int32_t> out;
    for (RoomLayer* l = s.head; l; l = l->next) out.push_back(l->id);
    return out;
}
std::vector<uint32_t> Kinds(const RoomLayer* layer) {
    std::vector<uint32_t> out;
    for (LayerElement* e = layer->head; e; e = e->next) out.push_back(e->kind);
    return out;
}
// The ids are copied out, so a caller may destroy elements while looping over the result; walking
// the list itself would follow links of elements already removed.
std::vector<int32_t> ElementIds(const RoomLayer* layer) {
    std::vector<int32_t> out;
    for (LayerElement* e = layer->head; e; e = e->next) out.push_back(e->id);
    return out;
}

class Layers : public ::testing::Test {
protected:
    // The id counters belong to no single room, since the reset takes none. Without it, the ids
    // handed out here would depend on which tests ran earlier in the process.
    void SetUp() override { Layer_ResetCounters(); }
    RoomLayerState room;
};

// Three layers are made at depths 100, 50 and 100. The list must read 50, 100, 100, with the
// first-made of the two equal layers ahead of the other. "Alpha" and "alpha" differ only in case,
// so the lookup for "ALPHA" could match both and has to pick by list order.
TEST_F(Layers, DepthOrderIdsAndNames) {
    RoomLayer* a = Layer_Create(&room, 100, "Alpha");
    RoomLayer* b = Layer_Create(&room, 50, "alpha");
    RoomLayer* c = Layer_Create(&room, 100, nullptr);
    EXPECT_EQ(Depths(room), (std::vector<int32_t>{50, 100, 100}));
    EXPECT_EQ(Ids(room), (std::vector<int32_t>{b->id, a->id, c->id}));  // equal depths keep creation order
    EXPECT_EQ(Layer_FindByName(&room, "ALPHA"), b);                       // ignores case, smaller depth first
    EXPECT_EQ(Layer_FindByName(&room, nullptr), nullptr);
    EXPECT_EQ(Layer_FindById(&room, a->id), a);

    // Data ids raise the floor for run-time layers.
    Layer_RaiseDataIdFloor(1000);
    // The floor is 1000, so the next run-time id must be at least 1001, although the three layers
    // above were numbered from lower counters.
    EXPECT_GE(Layer_Create(&room, 0, nullptr)->id, 1001);
    // A restored id above the counter is never handed out again.
    Layer_RaiseLastId(5000);
    // The check is exact here: with the last id raised to 5000, the very next layer gets 5001.
    // Managed layers draw on the same counter as the others.
    EXPECT_EQ(Layer_CreateManaged(&room, 0)->id, 5001);
}

// Each row builds a small list, puts one element in the layer that moves, changes its depth and
// then checks the list order and which layer holds the element. The side a layer lands on among
// equal depths depends on the direction it came from.
TEST_F(Layers, SetDepthMovesAndMergesManagedLayers) {
    struct Case {
        std::string layers;  // one letter per layer in creation order, upper case = managed
        // Runs parallel to the letters of `layers`: the depth at index i belongs to the letter at
        // index i, so both must have the same length.
        std::vector<int32_t> depths;
        char moving;
        int32_t to;
        std::string order;  // after the move
        char holder;        // the layer that holds the moving layer's element afterwards
    };
    // First row traced: a=10, b=100, c=100, D=200. D moves to 100 from above and stops in front of
    // b and c, which gives "aDbc". In the third row C meets managed B at 100, so C leaves the list
    // and its element ends up in B.
    const Case cases[] = {
        {"abcD", {10, 100, 100, 200}, 'D', 100, "aDbc", 'D'},  // from a greater depth: before its equals
        {"Abc", {10, 100, 100}, 'A', 100, "bcA", 'A'},         // from a smaller depth: after them
        {"aBC", {10, 100, 200}, 'C', 100, "aB", 'B'},          // meets a managed layer there: merged
        {"abC", {10, 100, 200}, 'C', 100, "aCb", 'C'},         // an unmanaged one is never merged into
        {"aB", {10, 100}, 'B', 100, "aB", 'B'},                // same depth: nothing moves
        {"aB", {10, 100}, 'B', 5, "Ba", 'B'},
    };
    for (const Case& c : cases) {
        // Each row gets its own state, so layers left by one row cannot meet those of the next.
        RoomLayerState s;
        std::vector<std::pair<char, RoomLayer*>> made;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            const char label = c.layers[i];
            made.emplace_back(label, std::isupper(label) ? Layer_CreateManaged(&s, c.depths[i])
                                                         : Layer_Create(&s, c.depths[i], nullptr));
        }
        // Maps a row's letter back to the layer made for it. A letter that is not in the row gives
        // null.
        auto find = [&](char label) {
            for (auto& [l, layer] : made)
                if (l == label) return layer;
            return static_cast<RoomLayer*>(nullptr);
        };
        LayerElement* element = LayerPool_TakeElement(ELEM_SPRITE);
        // The element goes in before the move. It is what shows a merge: after one, its `layer`
        // pointer names the surviving layer and no longer the one that moved.
        Layer_AddElement(&s, find(c.moving), element, false);
        Layer_SetDepth(&s, find(c.moving), c.to, true);
        std::string order;
        // Spells the list back as letters. Pointers in `made` are only compared and never
        // followed, because a merged layer is no longer in the list; it adds no letter, so "aBC"
        // becomes "aB".
        for (RoomLayer* l = s.head; l; l = l->next)
            for (auto& [label, layer] : made)
                if (layer == l) order += label;
        EXPECT_EQ(order, c.order) << c.layers << " " << c.moving << "->" << c.to;
        EXPECT_EQ(element->layer, find(c.holder)) << c.layers;
        // One element was added in the whole row, so its holder must count exactly one, whether
        // the layer was merged or just moved.
        EXPECT_EQ(element->layer->elementCount, 1);
    }
}

TEST_F(Layers, ElementOrderLookupAndRemoval) {
    RoomLayer* layer = Layer_Create(&room, 0, "L");
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(Layer_AddElement(&room, layer, LayerPool_TakeElement(ELEM_SPRITE), false));
    EXPECT_EQ(ElementIds(layer), (std::vector<int32_t>{ids[2], ids[1], ids[0]}));  // newest first
    EXPECT_EQ(layer->elementCount, 3);

    RoomLayer* owner = nullptr;
    // This lookup comes before the destroy on purpose: it makes the element the one most recently
    // found, so the null check afterwards also covers a remembered result that must be dropped.
    EXPECT_EQ(Layer_FindElementById(&room, ids[1], &owner)->id, ids[1]);
    EXPECT_EQ(owner, layer);
    Layer_DestroyElement(&room, ids[1], true, false);
    EXPECT_EQ(Layer_FindElementById(&room, ids[1]), nullptr);  // even though the cache held it
    EXPECT_EQ(layer->elementCount, 2);

    // At a depth: an unmanaged layer serves only without managedOnly; managedOnly makes one.
    LayerElement* loose = LayerPool_TakeElement(ELEM_TILE);
    // The only layer so far is unmanaged and at depth 0, so depth 7 has nothing to offer. The
    // failed call must leave the element untouched, with id -1 and no layer, which is why the same
    // element can be added again below.
    EXPECT_EQ(Layer_AddElementAtDepth(&room, 7, loose, false, false), -1);
    EXPECT_EQ(loose->id, -1);
    EXPECT_EQ(loose->layer, nullptr);
    EXPECT_EQ(Layer_AddElementAtDepth(&room, 0, loose, false, false), loose->id);
    EXPECT_EQ(loose->layer, layer);
    // Depth 0 already has a layer, but it is unmanaged. With managedOnly set it does not qualify,
    // so a second layer appears at the same depth.
    const int32_t managedElement = Layer_AddElementAtDepth(&room, 0, LayerPool_TakeElement(ELEM_TILE), false, true);
    RoomLayer* managed = Layer_FindElementById(&room, managedElement)->layer;
    EXPECT_TRUE(managed->managed);
    EXPECT_NE(managed, layer);
    // The id is saved now because destroying the element below also removes this layer, and the
    // pointer must not be read after that.
    const int32_t managedId = managed->id;

    // The last element leaving a managed layer takes the layer; an unmanaged one stays empty.
    Layer_DestroyElement(&room, managedElement, true, false);
    EXPECT_EQ(Layer_FindById(&room, managedId), nullptr);
    // Three elements remain: two of the sprites and `loose`. Once they are gone the element map
    // has to be empty too, so removal must clear the map as well as the list.
    for (int32_t id : ElementIds(layer)) Layer_DestroyElement(&room, id, true, false);
    EXPECT_EQ(Layer_FindById(&room, layer->id), layer);
    EXPECT_EQ(layer->elementCount, 0);
    EXPECT_EQ(room.elementMap.Count(), 0);

    // An instance element is found by its instance id until it is freed.
    auto* placed = static_cast<InstanceElement*>(LayerPool_TakeElement(ELEM_INSTANCE));
    // The instance id is set before the element joins the layer, so it is already in place when
    // the room takes the element in.
    placed->instanceId = 100123;
    const int32_t placedId = Layer_AddElement(&room, layer, placed, false);
    EXPECT_EQ(Layer_FindInstanceElement(&room, 100123), placed);
    Layer_DestroyElement(&room, placedId, true, false);
    EXPECT_EQ(Layer_FindInstanceElement(&room, 100123), nullptr);
    EXPECT_EQ(room.elementMap.Count(), 0);
}

// Freeing a room's layers: a built element's teardown (a sequence's, which runs scripts) still
// sees the room and the elements not yet freed; a room with nothing built gives its elements
// back to the pool all the same.
TEST_F(Layers, FreeingARoomsLayersTearsDownBuiltElementsInTheRoom) {
    // The hooks below capture nothing, so the teardown can report back only through variables with
    // static storage.
    static RoomLayerState* seenRoom;
    static bool foundOther;
    static int32_t otherId;
    // Statics keep their values if the test is run again in the same process, so they are cleared
    // by hand.
    seenRoom = nullptr;
    foundOther = false;
    Layer_SequenceHooks().build = [](RoomLayerState*, RoomLayer*, SequenceElement*) { return true; };
    Layer_SequenceHooks().teardown = [](RoomLayerState* state, SequenceElement*) {
        seenRoom = state;
        // Looks for the sprite from inside the teardown of the sequence. It is found only if the
        // list and the map still hold the elements whose turn has not come.
        foundOther = state && Layer_FindElementById(state, otherId) != nullptr;
    };
    RoomLayer* layer = Layer_Create(&room, 0, "L");
    otherId = Layer_AddElement(&room, layer, LayerPool_TakeElement(ELEM_SPRITE), false);
    // New elements go to the front, so the sequence stands before the sprite. In the other order
    // the sprite would already be gone when the teardown runs and the lookup would prove nothing.
    Layer_AddElement(&room, layer, LayerPool_TakeElement(ELEM_SEQUENCE), true);  // the head: freed first
    Layer_FreeRoomLayers(&room);
    // The hooks are shared by the whole process, so the defaults go back before any check runs and
    // later tests do not call these lambdas.
    Layer_SequenceHooks() = LayerSequenceHooks{};
    EXPECT_EQ(seenRoom, &room);
    EXPECT_TRUE(foundOther);
    EXPECT_EQ(room.head, nullptr);
    EXPECT_EQ(Layer_FindElementById(&room, otherId), nullptr);

    RoomLayerState unvisited;
    RoomLayer* unbuilt = Layer_Create(&unvisited, 0, "L");
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(Layer_AddElement(&unvisited, unbuilt, LayerPool_TakeElement(ELEM_SPRITE), false));
    // Counted after the three sprites were taken, so giving them all back must raise the number by
    // exactly three.
    const int32_t pooled = LayerPool_FreeCount(ELEM_SPRITE);
    Layer_FreeRoomLayers(&unvisited);
    EXPECT_EQ(unvisited.head, nullptr);
    EXPECT_EQ(LayerPool_FreeCount(ELEM_SPRITE), pooled + 3);
    for (int32_t id : ids) EXPECT_EQ(Layer_FindElementById(&unvisited, id), nullptr);
}

TEST_F(Layers, TilemapResizeKeepsSharedCells) {
    auto* t = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
    ASSERT_TRUE(TilemapElement::Resize(t, 3, 2));
    // Cells are stored row by row: the cell at column x and row y has index y * width + x.
    for (uint32_t i = 0; i < 6; ++i) t->cells[i] = i + 1;  // rows {1,2,3} {4,5,6}
    ASSERT_TRUE(TilemapElement::Resize(t, 0, 2));            // at least one column
    // The width of 0 was raised to 1, so only the first column survives: 1 from the first row and
    // 4 from the second. Copying the cells as one flat run would have given 1 and 2.
    EXPECT_EQ(t->width, 1);
    EXPECT_EQ(t->cells[0], 1u);
    EXPECT_EQ(t->cells[1], 4u);
    ASSERT_TRUE(TilemapElement::Resize(t, 2, 3));
    // Growing from 1x2 to 2x3 keeps each value in its row and column and fills the rest with zero:
    // {1,0}, {4,0}, {0,0}.
    EXPECT_EQ((std::vector<uint32_t>(t->cells, t->cells + 6)), (std::vector<uint32_t>{1, 0, 4, 0, 0, 0}));
    // A size whose cell count does not fit in memory changes nothing.
    EXPECT_FALSE(TilemapElement::Resize(t, 0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->height, 3);
    // The tilemap never joined a layer, so no room will free it and the test hands it back itself.
    LayerPool_ReturnElement(t);
}

// ---- From the game data ------------------------------------------------------------------------

class LayerData : public ::testing::Test {
protected:
    void SetUp() override { Layer_ResetCounters(); }

    // Builds a file with one room of these layers and reads its layer list into `room`.
    bool Load(const std::vector<gamedata::RoomLayer>& layers, gamedata::GameDataImage* patched = nullptr) {
        gamedata::GameDataWriter writer;
        gamedata::RoomDef def;
        def.name = "rm";
        def.layers = layers;
        writer.AddRoom(def);
        std::string error;
        auto built = writer.Build(&error);
        // A non-fatal check, because the fatal ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(built) << error;
        // The bytes move into the fixture so that they outlive this call; the view and the names
        // of loaded layers point into them.
        image = std::move(*built);
        if (patched) *patched = image;
        return Read();
    }
    // Follows offsets in the file: the second word of the ROOM payload leads to the first room
    // record, and the word 88 bytes into that record leads to its layer list. This serves because
    // Load writes a single room.
    uint32_t LayerListOffset() const {
        const gamedata::ChunkInfo* chunk = image.Chunk("ROOM");
        const uint32_t record = image.U32(chunk->payloadOffset + 4);
        return image.U32(record + 88);
    }
    // Reads whatever `image` holds now, so a test can patch the bytes and call it again. Layers
    // from an earlier read are not freed here; the caller does that first.
    bool Read() {
        view = GameDataView(image.bytes.data(), image.bytes.size());
        Layer_SetGameDataImage(image.bytes.data(), image.bytes.size());
        return Layer_LoadRoomLayers(&room, view, LayerListOffset());
    }

    // Declared ahead of `view` and `room` so that it is destroyed after them, as both refer to its
    // bytes.
    gamedata::GameDataImage image;
    GameDataView view;
    RoomLayerState room;
};

TEST_F(LayerData, ReadsEveryLayerTypeInReverseElementOrder) {
    gamedata::RoomLayer assets;
    assets.name = "Assets";
    assets.id = 1000;
    assets.type = gamedata::LAYER_ASSETS;
    assets.depth = 50;
    gamedata::RoomTile t1, t2;
    t1.x = 1;
    // The top byte is alpha and the low three are the colour: 0x80123456 splits into 128/255 and
    // 0x123456.
    t1.colour = 0x80123456;
    t2.x = 2;
    assets.assetTiles = {t1, t2};
    gamedata::LayerSprite s;
    s.name = "spr";
    s.sprite = 4;
    s.imageIndex = 2.5f;
    assets.assetSprites = {s};
    gamedata::LayerSequence q;
    q.name = "seq";
    assets.assetSequences = {q};
    gamedata::RoomLayer tiles;
    tiles.name = "Tiles";
    tiles.id = 7;
    tiles.type = gamedata::LAYER_TILEMAP;
    tiles.depth = 100;
    // Tile set 3, then 3 columns by 2 rows, so six cells. The last one has its top bit set to show
    // that loading keeps cells whole, even though the default mask leaves that bit out.
    tiles.tilemap = {3, 3, 2, {1, 2, 3, 4, 5, 0x80000006u}};
    // Copied once `tiles` is complete and changed only in id and tile set, so a missing tilemap
    // can be due to nothing but the -1.
    gamedata::RoomLayer noTileset = tiles;
    noTileset.id = 8;
    noTileset.tilemap.tileSet = -1;
    gamedata::RoomLayer background;
    background.name = "Back";
    background.id = 9;
    background.type = gamedata::LAYER_BACKGROUND;
    background.depth = 200;
    background.background.colour = 0x40FF00FF;
    background.background.sprite = 2;
    background.background.tileX = true;
    gamedata::RoomLayer instances;
    instances.id = 10;
    instances.instances = {100001, 100002};
    ASSERT_TRUE(Load({assets, tiles, noTileset, background, instances})) << view.Error();

    EXPECT_EQ(room.count, 5);
    RoomLayer* a = Layer_FindById(&room, 1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Kinds(a), (std::vector<uint32_t>{ELEM_SEQUENCE, ELEM_SPRITE, ELEM_TILE, ELEM_TILE}));  // Q, S, T2, T1
    // Loading puts each element at the front, so the first tile in the data ends up as the tail.
    auto* tile1 = static_cast<TileElement*>(a->tail);
    EXPECT_EQ(tile1->x, 1.0f);
    EXPECT_EQ(tile1->colour, 0x123456u);
    EXPECT_FLOAT_EQ(tile1->alpha, 128.0f / 255.0f);
    EXPECT_TRUE(tile1->visible);
    // The cast relies on the order checked above: sequence at the head, sprite next.
    auto* sprite = static_cast<SpriteElement*>(a->head->next);
    EXPECT_STREQ(sprite->name, "spr");
    EXPECT_EQ(sprite->frameTrackPosition, 2.5f);
    EXPECT_TRUE(Layer_IsInGameData(a->name));  // names are borrowed from the image

    RoomLayer* map = Layer_FindById(&room, 7);
    ASSERT_EQ(map->elementCount, 1);
    auto* tilemap = static_cast<TilemapElement*>(map->head);
    EXPECT_EQ(tilemap->width, 3);
    EXPECT_EQ(tilemap->cells[5], 0x80000006u);
    EXPECT_EQ(tilemap->mask, 0x7FFFFFFFu);
    EXPECT_STREQ(tilemap->name, "Tiles");
    EXPECT_EQ(Layer_FindById(&room, 8)->elementCount, 0);  // tile set -1: no tilemap

    auto* bg = static_cast<BackgroundElement*>(Layer_FindById(&room, 9)->head);
    ASSERT_NE(bg->settings, nullptr);
    // 0x40FF00FF splits into alpha 64/255 and colour 0xFF00FF, by the same rule as for tiles.
    EXPECT_EQ(bg->settings->colour, 0xFF00FFu);
    EXPECT_FLOAT_EQ(bg->settings->alpha, 64.0f / 255.0f);
    EXPECT_TRUE(bg->settings->htiled);
    EXPECT_EQ(bg->settings->sprite, 2);

    RoomLayer* inst = Layer_FindById(&room, 10);
    EXPECT_EQ(inst->elementCount, 2);
    // The map is filled from the room data alone; no instance has been created in this test.
    EXPECT_TRUE(room.instanceMap.Contains(100001));

    // Data ids raise the run-time floor.
    EXPECT_GT(Layer_NextLayerId(), 1000);
}

// The sprite, sequence and particle records share their placement (position, scales, colour with
// alpha, angle) and each has its own values: every field lands where its element keeps it.
TEST_F(LayerData, AssetRecordsPlaceTheirElements) {
    gamedata::RoomLayer assets;
    assets.id = 20;
    assets.type = gamedata::LAYER_ASSETS;
    // Nearly every field gets a value of its own, and the scales differ between x and y, so two
    // swapped fields would show up in the checks.
    assets.assetSprites = {{.name = "spr", .sprite = 4, .x = 10, .y = -20, .scaleX = 1.5f, .scaleY = 0.25f,
                            .colour = 0x80102030, .imageSpeed = 0.5f, .speedType = 1, .imageIndex = 3.0f,
                            .angle = 45.0f}};
    assets.assetSequences = {{.name = "seq", .sequence = 6, .x = 30, .y = 40, .scaleX = 2.0f, .scaleY = 3.0f,
                              .colour = 0x40A0B0C0, .speedScale = 0.75f, .speedType = 1, .headPosition = 12.0f,
                              .angle = 90.0f}};
    assets.assetParticles = {{.name = "part", .system = 2, .x = -5, .y = 7, .scaleX = 0.5f, .scaleY = 4.0f,
                              .colour = 0xC0010203, .angle = 180.0f}};
    ASSERT_TRUE(Load({assets})) << view.Error();
    RoomLayer* layer = Layer_FindById(&room, 20);
    ASSERT_NE(layer, nullptr);
    const SpriteElement* s = nullptr;
    const SequenceElement* q = nullptr;
    const ParticleElement* p = nullptr;
    // Picks elements by kind and not by position, so this test does not depend on list order.
    for (LayerElement* e = layer->head; e; e = e->next) {
        if (e->kind == ELEM_SPRITE) s = static_cast<SpriteElement*>(e);
        if (e->kind == ELEM_SEQUENCE) q = static_cast<SequenceElement*>(e);
        if (e->kind == ELEM_PARTICLES) p = static_cast<ParticleElement*>(e);
    }
    // Fatal, because the lines below follow all three pointers.
    ASSERT_TRUE(s && q && p);
    struct Placed {
        float x, y, xscale, yscale, angle, alpha;
        uint32_t colour;
    };
    // Generic, so one lambda reads the same seven fields from three different element types.
    auto placed = [](const auto* e) { return Placed{e->x, e->y, e->xscale, e->yscale, e->angle, e->alpha, e->colour}; };
    const std::pair<Placed, Placed> cases[] = {
        {placed(s), {10, -20, 1.5f, 0.25f, 45, 128 / 255.0f, 0x102030}},
        {placed(q), {30, 40, 2, 3, 90, 64 / 255.0f, 0xA0B0C0}},
        {placed(p), {-5, 7, 0.5f, 4, 180, 192 / 255.0f, 0x010203}},
    };
    for (const auto& [got, want] : cases) {
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.xscale, want.xscale);
        EXPECT_EQ(got.yscale, want.yscale);
        EXPECT_EQ(got.angle, want.angle);
        // Alpha comes from a division by 255 and may be rounded, so it is compared with a
        // tolerance. The other floats here are exactly representable in binary and can be compared
        // directly.
        EXPECT_FLOAT_EQ(got.alpha, want.alpha);
        EXPECT_EQ(got.colour, want.colour);
    }
    EXPECT_STREQ(s->name, "spr");
    EXPECT_EQ(s->sprite, 4);
    EXPECT_EQ(s->imageSpeed, 0.5f);
    EXPECT_EQ(s->speedType, 1);
    EXPECT_EQ(s->imageIndex, 3.0f);
    // The record's image index sets both fields, so the track starts at frame 3 as well.
    EXPECT_EQ(s->frameTrackPosition, 3.0f);
    EXPECT_STREQ(q->name, "seq");
    EXPECT_EQ(q->sequence, 6);
    EXPECT_EQ(q->speedScale, 0.75f);
    EXPECT_EQ(q->speedType, 1);
    EXPECT_EQ(q->headPosition, 12.0f);
    EXPECT_STREQ(p->name, "part");
    EXPECT_EQ(p->assetIndex, 2);
    // Loading stores which asset to use but leaves the system id at -1.
    EXPECT_EQ(p->systemId, -1);
}

TEST_F(LayerData, EffectPropertiesBecomeParameters) {
    std::vector<gamedata::RoomLayer> layers(1);
    gamedata::RoomLayer& fx = layers[0];
    fx.id = 3;
    fx.type = gamedata::LAYER_EFFECT;
    fx.effectType.emplace("_filter_tint");
    // Six properties become four parameters. The two g_Tint entries share a name and join into
    // one, g_Tex with "pic.png" yields none, and the rest keep the order in which they first
    // appear.
    fx.effectProperties = {{1, "g_Tint", "#FF0000FF"}, {1, "g_Tint", "#00FF0080"}, {2, "g_Tex", "pic.png"},
                           {0, "g_Amount", "0.25"},    {1, "g_Other", "red"},      {2, "g_Name", "hello"}};
    ASSERT_TRUE(Load(layers)) << view.Error();
    const LayerEffectInfo* info = Layer_FindById(&room, 3)->effectInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, "_filter_tint");
    EXPECT_FALSE(info->singleLayerOnly);  // an effect layer
    // Fatal, since the checks below index up to 3.
    ASSERT_EQ(info->params.size(), 4u);
    EXPECT_EQ(info->params[0].name, "g_Tint");
    // Two colours of four floats each, in the order listed. The hex pairs are taken from last to
    // first: "#00FF0080" holds 00, FF, 00, 80 and gives 128/255, 0, 1, 0.
    EXPECT_EQ(info->params[0].floats, (std::vector<float>{1, 0, 0, 1, 128.0f / 255.0f, 0, 1, 0}));
    EXPECT_EQ(info->params[1].floats, (std::vector<float>{0.25f}));
    // "red" is not in the # form, so the parameter still exists but holds four zeros.
    EXPECT_EQ(info->params[2].floats, (std::vector<float>{0, 0, 0, 0}));
    // The property was written with type 2, but the resulting string parameter has kind 4; the two
    // numberings differ.
    EXPECT_EQ(info->params[3].kind, 4);
    EXPECT_EQ(info->params[3].strings, (std::vector<std::string>{"hello"}));
}

TEST_F(LayerData, CorruptListsFailWithOneReason) {
    gamedata::RoomLayer tiles;
    tiles.id = 1;
    tiles.type = gamedata::LAYER_TILEMAP;
    tiles.tilemap.tileSet = 0;
    // 100000 x 100000 is 10,000,000,000 cells, more than 32 bits can count; cut to 32 bits it
    // would be 1,410,065,408. The load must fail on the claimed size and not trust it.
    tiles.tilemap.width = 100000;
    tiles.tilemap.height = 100000;
    tiles.tilemap.cellsWritten = 4;  // far fewer cells than the size claims
    EXPECT_FALSE(Load({tiles}));
    EXPECT_FALSE(view.Error().empty());

    gamedata::RoomLayer plain;
    plain.id = 2;
    plain.instances = {1, 2, 3};
    // The untouched file has to load first; only then can the failures below be put down to the
    // patches.
    ASSERT_TRUE(Load({plain}));
    struct Patch {
        // Counted in bytes from the start of the layer record, not of the file.
        uint32_t offsetInLayer;
        uint32_t value;
        const char* what;
    };
    // Each value breaks a different bound. 0xFFFFFFFF is -1 when read as signed, so a check for
    // "too large" alone would let it through. At four bytes an id, 0x40000000 instances need 2^32
    // bytes, which becomes 0 in 32-bit arithmetic.
    const Patch patches[] = {
        {44, 0x7FFFFFFFu, "property count"},
        {44, 0xFFFFFFFFu, "negative property count"},
        {48, 0x40000000u, "instance count"},
        {0, 0xFFFFFFF0u, "name offset"},
    };
    for (const Patch& p : patches) {
        gamedata::GameDataImage original;
        RoomLayerState fresh;
        // Builds a clean file for every patch, so no damage carries over from the previous one.
        ASSERT_TRUE(Load({plain}, &original));
        const uint32_t list = LayerListOffset();
        // The list starts with its count; the offset of the first layer follows it.
        const uint32_t layer = image.U32(list + 4);
        // Overwrites one word in place. The file keeps its size, so every other offset stays valid
        // and this word is the only damage.
        image.PutU32(layer + p.offsetInLayer, p.value);
        // Load has just filled the room from the good file; those layers go before the damaged one
        // is read into the same room.
        Layer_FreeRoomLayers(&room);
        EXPECT_FALSE(Read()) << p.what;
        EXPECT_FALSE(view.Error().empty()) << p.what;
    }
    // A layer offset past the end of the file.
    ASSERT_TRUE(Load({plain}));
    // Points the first entry of the list 16 bytes beyond the end, so the record has no bytes at
    // all, unlike the patches above that damage fields inside a readable record.
    image.PutU32(LayerListOffset() + 4, static_cast<uint32_t>(image.bytes.size()) + 16);
    Layer_FreeRoomLayers(&room);
    EXPECT_FALSE(Read());
}

TEST_F(LayerData, LiveCopyKeepsIdsInRoomDataOrder) {
    gamedata::RoomLayer assets;
    assets.id = 4;
    assets.type = gamedata::LAYER_ASSETS;
    gamedata::RoomTile t1, t2;
    t1.x = 1;
    t2.x = 2;
    assets.assetTiles = {t1, t2};
    gamedata::LayerSprite s;
    s.imageIndex = 3.0f;
    assets.assetSprites = {s};
    gamedata::RoomLayer tiles;
    tiles.id = 5;
    tiles.name = "T";
    tiles.type = gamedata::LAYER_TILEMAP;
    tiles.depth = -10;
    tiles.tilemap = {0, 2, 1, {7, 8}};
    ASSERT_TRUE(Load({assets, tiles}));
    // Changed after loading, so that the source differs from the default and the check on the copy
    // can tell whether the mask is carried over.
    static_cast<TilemapElement*>(Layer_FindById(&room, 5)->head)->mask = 0xFF;

    RoomLayerState live;
    Layer_CreateManaged(&live, 3);  // replaced by the copy
    Layer_CopyRoomLayers(&live, &room);
    // The layer made beforehand is gone and the copied layers keep their ids. Depth -10 puts layer
    // 5 ahead of layer 4 in both rooms.
    EXPECT_EQ(Ids(live), Ids(room));
    RoomLayer* copied = Layer_FindById(&live, 4);
    std::vector<int32_t> sourceIds = ElementIds(Layer_FindById(&room, 4));
    std::vector<int32_t> copyIds = ElementIds(copied);
    // Loading reversed the elements to sprite, tile 2, tile 1. The copy reverses them once more,
    // giving tile 1, tile 2, sprite, and each element keeps its id.
    EXPECT_EQ(copyIds, std::vector<int32_t>(sourceIds.rbegin(), sourceIds.rend()));  // room-data order
    EXPECT_EQ(Kinds(copied), (std::vector<uint32_t>{ELEM_TILE, ELEM_TILE, ELEM_SPRITE}));
    auto* sprite = static_cast<SpriteElement*>(copied->tail);
    EXPECT_EQ(sprite->frameTrackPosition, 3.0f);
    EXPECT_FALSE(sprite->built);
    auto* map = static_cast<TilemapElement*>(Layer_FindById(&live, 5)->head);
    // The copy starts with the default mask; the 0xFF set on the source does not come along.
    EXPECT_EQ(map->mask, 0x7FFFFFFFu);
    map->cells[0] = 99;  // the copy owns its cells
    EXPECT_EQ(static_cast<TilemapElement*>(Layer_FindById(&room, 5)->head)->cells[0], 7u);
    // Both maps hold four elements: two tiles, a sprite and a tilemap. Ids are the same in both
    // rooms, so each state needs its own map.
    EXPECT_EQ(live.elementMap.Count(), room.elementMap.Count());
}

}  // namespace
