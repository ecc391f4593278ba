// The live room's copy of a room's layers: each element kind keeps the values the copy carries
// over and takes the fresh values it does not.
#include <gtest/gtest.h>

#include "world/room_layers.h"

namespace {

// Builds one layer holding a sprite, a particle, a sequence and a background element, copies the
// room's layers into a live state, and looks each element up there by the id it got in the room.
// Most source values are distinct, so a copy that mixed up two fields would show. The sprite's
// track position and direction and the sequence's changed mask are set to values the copy must not
// carry over. Both states are freed at the end, because the copy has elements of its own.
TEST(RoomLayerCopy, ElementsCarryTheirValuesAndStartFromTheirFreshOnes) {
    Layer_ResetCounters();
    RoomLayerState room, live;
    RoomLayer* layer = Layer_Create(&room, 10, "assets");
    ASSERT_NE(layer, nullptr);

    auto* sprite = static_cast<SpriteElement*>(LayerPool_TakeElement(ELEM_SPRITE));
    sprite->sprite = 3;
    sprite->imageIndex = 2;
    // Differs from the image index of 2 on purpose: the copy must show 2 here, which proves that
    // the position is taken from the image index.
    sprite->frameTrackPosition = 7;
    sprite->frameTrackDirection = -1;
    sprite->imageSpeed = 0.5f;
    sprite->speedType = 1;
    sprite->xscale = 2, sprite->yscale = 3, sprite->angle = 45;
    sprite->colour = 0x112233, sprite->alpha = 0.25f;
    sprite->x = 11, sprite->y = 12;
    const int32_t spriteId = Layer_AddElement(&room, layer, sprite, false);

    auto* particles = static_cast<ParticleElement*>(LayerPool_TakeElement(ELEM_PARTICLES));
    particles->systemId = 4, particles->assetIndex = 5;
    particles->xscale = 2, particles->yscale = 3, particles->angle = 90;
    particles->colour = 0x445566, particles->alpha = 0.5f;
    particles->x = 21, particles->y = 22;
    const int32_t particlesId = Layer_AddElement(&room, layer, particles, false);

    auto* sequence = static_cast<SequenceElement*>(LayerPool_TakeElement(ELEM_SEQUENCE));
    sequence->sequence = 6, sequence->instanceId = 9;
    sequence->speedScale = 2, sequence->speedType = 1;
    sequence->xscale = 4, sequence->yscale = 5, sequence->angle = 30;
    sequence->colour = 0x778899, sequence->alpha = 0.75f;
    sequence->x = 31, sequence->y = 32, sequence->headPosition = 8;
    // Any nonzero mask would do; the copy has to read 0.
    sequence->changed = 0x4000;
    const int32_t sequenceId = Layer_AddElement(&room, layer, sequence, false);

    auto* bare = static_cast<BackgroundElement*>(LayerPool_TakeElement(ELEM_BACKGROUND));
    // Deleted by hand before the pointer is cleared, since nothing would point at the settings
    // afterwards.
    delete bare->settings;
    bare->settings = nullptr;  // a background without its settings is not copied
    const int32_t bareId = Layer_AddElement(&room, layer, bare, false);

    Layer_CopyRoomLayers(&live, &room);

    auto* s = Layer_FindElementOfKind<SpriteElement>(&live, spriteId, ELEM_SPRITE);
    ASSERT_NE(s, nullptr);
    // The id is the same in both states but the object is not, so changing the live sprite leaves
    // the room's alone.
    EXPECT_NE(s, sprite);
    EXPECT_EQ(s->sprite, 3);
    EXPECT_EQ(s->imageIndex, 2.0f);
    EXPECT_EQ(s->frameTrackPosition, 2.0f);   // the image index, not the source's 7
    EXPECT_EQ(s->frameTrackDirection, 1.0f);  // a fresh element's
    EXPECT_EQ(s->imageSpeed, 0.5f);
    EXPECT_EQ(s->speedType, 1);
    EXPECT_EQ((std::vector<float>{s->xscale, s->yscale, s->angle, s->alpha, s->x, s->y}),
              (std::vector<float>{2, 3, 45, 0.25f, 11, 12}));
    EXPECT_EQ(s->colour, 0x112233u);
    EXPECT_FALSE(s->built);

    auto* p = Layer_FindElementOfKind<ParticleElement>(&live, particlesId, ELEM_PARTICLES);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->systemId, 4);
    EXPECT_EQ(p->assetIndex, 5);
    EXPECT_EQ((std::vector<float>{p->xscale, p->yscale, p->angle, p->alpha, p->x, p->y}),
              (std::vector<float>{2, 3, 90, 0.5f, 21, 22}));
    EXPECT_EQ(p->colour, 0x445566u);

    auto* q = Layer_FindElementOfKind<SequenceElement>(&live, sequenceId, ELEM_SEQUENCE);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->sequence, 6);
    EXPECT_EQ(q->instanceId, 9);
    EXPECT_EQ(q->speedType, 1);
    EXPECT_EQ((std::vector<float>{q->speedScale, q->xscale, q->yscale, q->angle, q->alpha, q->x, q->y, q->headPosition}),
              (std::vector<float>{2, 4, 5, 30, 0.75f, 31, 32, 8}));
    EXPECT_EQ(q->colour, 0x778899u);
    EXPECT_EQ(q->changed, 0u);  // no script has set anything in the live room yet

    // The lookup by id alone finds nothing, so the background was left out whole and not copied as
    // an element of another kind.
    EXPECT_EQ(Layer_FindElementById(&live, bareId), nullptr);
    EXPECT_EQ(sprite->frameTrackPosition, 7.0f);  // the source is left as it was

    Layer_FreeRoomLayers(&live);
    Layer_FreeRoomLayers(&room);
}

}  // namespace
