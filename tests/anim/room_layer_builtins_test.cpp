// Layer built-ins on a live room's layers, as a game's scripts meet them.
#include <gtest/gtest.h>

#include "support/sequence_room.h"
#include "world/layer_instances.h"
#include "world/object.h"

namespace {

const char* const kLayerRoomCode[] = {nullptr};

class LayerRoom : public testsupport::SequenceRoomFixture<kLayerRoomCode> {};

// layer_has_instance with an object index is true for an instance of that object or of any
// object below it (a child, a grandchild) on the layer, false for an unrelated object and for
// the child's index when only its parent's instance is there.
TEST_F(LayerRoom, HasInstanceOfAnObjectCountsItsDescendants) {
    const int32_t parent = Object_Add(), child = Object_Add(), grandchild = Object_Add(), other = Object_Add();
    Object_Find(child)->parentIndex = parent;
    Object_Find(grandchild)->parentIndex = child;
    CreateObjectLists();
    const double id = static_cast<double>(layer->id);
    const auto has = [&](int32_t object) {
        return static_cast<double>(Call("layer_has_instance", {RValue(id), RValue(object)}));
    };
    Layer_AddInstance(live.room, layer, live.room->CreateInstance(0, 0, parent));
    EXPECT_EQ((std::vector<double>{has(parent), has(child), has(other)}), (std::vector<double>{1, 0, 0}));
    Call("layer_destroy_instances", {RValue(id)});
    Layer_AddInstance(live.room, layer, live.room->CreateInstance(0, 0, grandchild));
    EXPECT_EQ((std::vector<double>{has(parent), has(child), has(grandchild), has(other)}),
              (std::vector<double>{1, 1, 1, 0}));
}

}  // namespace
