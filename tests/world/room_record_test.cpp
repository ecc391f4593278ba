// The room save record: a room with layers, elements, views, tiles and instances survives a save
// and a load byte for byte; restored elements get new ids while layers keep theirs; every cut of
// the record fails the load with a message; a physics room reports before writing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "runtime/zsc.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"

// Puts a room save record through a full round trip: Fill builds a room by hand, Save turns it
// into bytes, and Deserialise reads those bytes into a second CRoom for comparison. The fixture
// registers one object whose Create event is empty, so the instances have something to belong to.
// The tests then look at the same bytes in three ways: as a whole, at fixed positions, and cut
// short. The fixture frees the layers of its own room only, so a test that loads another room has
// to free that one's layers itself.
ZSC_EVENT(rr_obj, Create, 0) {}

namespace {

const char* const kNoCode[] = {"zsc_Object_rr_obj_Create_0"};

// The buffer is local and takes its memory with it, so the written part, from m_pData up to
// m_usedSize, is copied out first.
std::vector<uint8_t> Save(CRoom* room) {
    IBuffer buffer;
    room->Serialise(&buffer);
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_usedSize);
}

class RoomRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any layer or element is made, so the ids a test hands out do not depend on
        // the tests that ran earlier.
        Layer_ResetCounters();
        object = Object_Add();
        CreateObjectLists();
    }
    void TearDown() override { Layer_FreeRoomLayers(&room.layers); }

    // A room worth saving: settings, a view, a legacy tile, four kinds of layer element and an
    // active and a deactivated instance.
    void Fill() {
        room.caption = "Caption";
        room.width = 320;
        // The fraction is there to be lost: the record keeps whole numbers for view positions, so
        // 10.75 comes back as 10.
        room.views[0]->viewX = 10.75f;
        room.views[0]->visible = true;
        RoomTile tile;
        tile.x = 4;
        tile.id = 10000007;
        room.tiles.push_back(tile);
        RoomLayer* layer = Layer_Create(&room.layers, 50, "Things");
        layer->hspeed = 0.5f;
        layer->vspeed = -0.25f;
        layer->x = 3;
        layer->y = -4;
        // The pool returns a base element; the downcast holds only because the kind asked for
        // matches the type named here.
        auto* bg = static_cast<BackgroundElement*>(LayerPool_TakeElement(ELEM_BACKGROUND));
        bg->settings = new BackgroundElementData();
        bg->settings->sprite = 3;
        bg->settings->imageIndex = 1.5f;
        Layer_AddElement(&room.layers, layer, bg, false);
        auto* map = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
        // Resize has to come before the cells are written: 3 by 2 makes room for exactly the six
        // values stored next.
        TilemapElement::Resize(map, 3, 2);
        for (uint32_t i = 0; i < 6; ++i) map->cells[i] = 0xA0 + i;
        map->mask = 0x1234;
        map->tileset = 2;
        Layer_AddElement(&room.layers, layer, map, false);
        auto* sprite = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
        sprite->imageIndex = 2.0f;
        sprite->x = 9;
        Layer_AddElement(&room.layers, layer, sprite, false);
        // Layer_Create is called again on each pass, so the tiles are not on "Things"; the
        // round-trip test has to walk all layers to collect them.
        for (int i = 0; i < 3; ++i) {
            auto* t = static_cast<TileElement*>(LayerPool_TakeElement(ELEM_TILE));
            t->x = static_cast<float>(i);
            Layer_AddElement(&room.layers, Layer_Create(&room.layers, -7, nullptr), t, false);
        }
        Layer_FindById(&room.layers, layer->id)->beginScript = 4.0;
        auto* a = new CInstance(1, 2, 100001, object, false);
        room.active.Append(a);
        auto* d = new CInstance(3, 4, 100002, object, false);
        // The instance goes straight onto the deactivated list, without the usual activation pass,
        // so the two flags that go with that list are set by hand.
        d->instanceFlags |= IFLAG_DEACTIVATED | IFLAG_ON_DEACTIVATED_LIST;
        room.deactivated.Append(d);
    }

    // Members are built in this order and destroyed in reverse, so the room goes away while the
    // variable tables and the live-room support still exist.
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kNoCode};
    CRoom room;
    int32_t object = -1;
};

TEST_F(RoomRecord, SavedAndLoadedRoomEqualsTheOriginal) {
    Fill();
    const std::vector<uint8_t> bytes = Save(&room);
    // The record opens with the caption text, then width, height and speed.
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "Caption");
    int32_t head[3];
    // "Caption" takes 7 bytes and its closing zero one more, so width starts at byte 8, height at
    // 12 and speed at 16. The three end at byte 20, which the size check above covers.
    std::memcpy(head, bytes.data() + 8, sizeof head);
    EXPECT_EQ(head[0], 320);
    EXPECT_EQ(head[1], room.height);
    EXPECT_EQ(head[2], room.speed);

    IBuffer in(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1, false);
    // Set by hand to the record's length; the check after the load compares the read position with
    // it to show that the whole record was consumed.
    in.m_usedSize = static_cast<int32_t>(bytes.size());
    CRoom loaded;
    std::string error;
    ASSERT_TRUE(loaded.Deserialise(&in, false, &error)) << error;
    EXPECT_EQ(in.m_position, in.m_usedSize);
    const std::vector<uint8_t> again = Save(&loaded);
    size_t firstDifference = 0;
    // Stops at the first unequal byte or at the shorter length, so a failure reports the position
    // in the record where the two saves part.
    while (firstDifference < std::min(again.size(), bytes.size()) && again[firstDifference] == bytes[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference, bytes.size()) << "sizes " << again.size() << " and " << bytes.size();

    EXPECT_EQ(loaded.views[0]->viewX, 10.0f);  // whole numbers only
    EXPECT_EQ(loaded.layers.count, room.layers.count);
    // Looked up in lower case although the layer was saved as "Things": finding it relies on name
    // lookup ignoring case.
    RoomLayer* things = Layer_FindByName(&loaded.layers, "things");
    ASSERT_NE(things, nullptr);
    EXPECT_EQ(things->id, Layer_FindByName(&room.layers, "Things")->id);  // layers keep their ids
    EXPECT_EQ(std::vector<float>({things->x, things->y, things->hspeed, things->vspeed}),
              std::vector<float>({3, -4, 0.5f, -0.25f}));
    // Three tiles, three new and distinct element ids.
    std::vector<int32_t> tileIds;
    for (RoomLayer* l = loaded.layers.head; l; l = l->next)
        for (LayerElement* e = l->head; e; e = e->next)
            if (e->kind == ELEM_TILE) tileIds.push_back(e->id);
    ASSERT_EQ(tileIds.size(), 3u);
    EXPECT_NE(tileIds[0], tileIds[1]);
    EXPECT_NE(tileIds[1], tileIds[2]);
    for (int32_t id : tileIds) EXPECT_FALSE(room.layers.elementMap.Contains(id));
    // Uses the id of the list's head, so it counts on the sprite, the last element added to the
    // layer, being at the head after the load.
    auto* sprite = Layer_FindElementOfKind<SpriteElement>(&loaded.layers, things->head->id, ELEM_SPRITE);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->imageIndex, 0.0f);  // not saved
    EXPECT_EQ(loaded.active.Count(), 1);
    EXPECT_EQ(loaded.deactivated.Count(), 1);
    // A later run-time layer never reuses a restored id.
    EXPECT_GT(Layer_NextLayerId(), things->id);
    // TearDown frees only the fixture's room, so the loaded room's layers are released here.
    Layer_FreeRoomLayers(&loaded.layers);
}

TEST_F(RoomRecord, TilemapCellsStandBetweenFrameAndMask) {
    RoomLayer* layer = Layer_Create(&room.layers, 0, nullptr);
    auto* map = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
    TilemapElement::Resize(map, 3, 2);
    // A different value in each cell, so that a swapped row, a skipped cell or a wrong width shows
    // up as a wrong word.
    for (uint32_t i = 0; i < 6; ++i) map->cells[i] = 0xC0DE0000u + i;
    map->mask = 0x00ABCDEFu;
    map->frame = 1.25f;
    Layer_AddElement(&room.layers, layer, map, false);
    const std::vector<uint8_t> bytes = Save(&room);
    // Find the frame (1.25f), then six cells and the mask.
    float frame = 1.25f;
    uint8_t pattern[4];
    std::memcpy(pattern, &frame, 4);
    size_t at = 0;
    for (; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, pattern, 4) == 0) break;
    // Frame, six cells and mask need 4 + 28 bytes. If the search finds nothing, it ends at size -
    // 3, and size + 29 fails this check before any byte is read.
    ASSERT_LT(at + 4 + 7 * 4, bytes.size() + 1);
    for (uint32_t i = 0; i < 7; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + at + 4 + 4 * i, 4);
        EXPECT_EQ(word, i < 6 ? 0xC0DE0000u + i : 0x00ABCDEFu) << i;
    }
}

TEST_F(RoomRecord, CutOrInconsistentRecordsFailTheLoad) {
    Fill();
    const std::vector<uint8_t> bytes = Save(&room);
    // Runs from an empty record, through a cut inside the caption (3 bytes), to one that lacks
    // just its last byte.
    for (size_t cut : {size_t{0}, size_t{3}, bytes.size() / 4, bytes.size() / 2, bytes.size() - 60, bytes.size() - 1}) {
        IBuffer in(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(cut), eBuffer_Fixed, 1, false);
        in.m_usedSize = static_cast<int32_t>(cut);
        CRoom loaded;
        std::string error;
        EXPECT_FALSE(loaded.Deserialise(&in, false, &error)) << "cut at " << cut;
        EXPECT_FALSE(error.empty()) << "cut at " << cut;
        // A load that fails midway may already have made layers, so they are freed on this path
        // too.
        Layer_FreeRoomLayers(&loaded.layers);
    }
}

TEST_F(RoomRecord, PhysicsRoomReportsBeforeWriting) {
    room.physicsWorldEnabled = true;
    IBuffer buffer;
    EXPECT_EQ(testsupport::ErrorOf([&] { room.Serialise(&buffer); }),
              "ERROR: game_save unavailable for rooms using physics");
    // An unused buffer shows that the refusal came before the first field was written.
    EXPECT_EQ(buffer.m_usedSize, 0);
}

}  // namespace
