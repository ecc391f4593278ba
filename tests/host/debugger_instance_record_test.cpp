// The debugger's record of an instance: the rows of its physics body, in the room's pixels and
// pixels per step as the debugger shows them, and zeros of the same widths without a body.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/debugger.h"
#include "physics/physics_world.h"
#include "runtime/compiled.h"
#include "runtime/zsc.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/instance.h"
#include "world/object_lists.h"

ZSC_EVENT(dbr_obj, Step, 0) {}

namespace {

const char* const kRecordCode[] = {"zsc_Object_dbr_obj_Step_0"};

// The body rows follow the 22 words of position, motion and image, the alarms, the 22 words of
// path, start, flags, box and sprite size.
constexpr size_t kBodyRow = 22 + INSTANCE_ALARM_COUNT + 22;
constexpr size_t kBodyWords = 18;

class DebuggerInstanceRecord : public ::testing::Test {
protected:
    void SetUp() override {
        Physics_InstallHooks();
        object = Object_Add();
        Object_Find(object)->usesPhysics = true;
        CreateObjectLists();
        live.room->speed = 60;
    }
    void TearDown() override {
        Physics_FreeRoomWorld(live.room);
        Instance_PhysicsHooks() = InstancePhysicsHooks{};
    }
    // The words of the instance's body rows.
    static std::vector<uint32_t> BodyRows(CInstance* instance) {
        DebugWriter w;
        Debug_WriteInstance(w, instance, false);
        EXPECT_GE(w.Size(), (kBodyRow + kBodyWords) * 4);
        std::vector<uint32_t> words(kBodyWords);
        if (w.Size() >= (kBodyRow + kBodyWords) * 4) std::memcpy(words.data(), w.bytes.data() + kBodyRow * 4, kBodyWords * 4);
        return words;
    }
    static float Real(uint32_t word) {
        float f;
        std::memcpy(&f, &word, 4);
        return f;
    }

    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kRecordCode};
    int32_t object = -1;
};

TEST_F(DebuggerInstanceRecord, BodyRowsAreInPixelsAndPixelsPerStep) {
    CInstance* plain = live.room->CreateInstance(40, 50, object);
    EXPECT_EQ(BodyRows(plain), std::vector<uint32_t>(kBodyWords, 0u));

    // 0.1 m a pixel: a box whose body is at (10 m, 19 m), moving at (3, -4) m/s.
    CPhysicsWorld* world = Physics_CreateWorld(live.room, 0.1f, 60);
    world->SetGravity(0, 0);
    CInstance* box = live.room->CreateInstance(100, 190, object);
    CPhysicsFixture* square = PhysicsFixture_Create();
    square->SetBoxShape(0.8f, 0.8f);
    square->density = 1;
    ASSERT_EQ(world->BindFixture(square, box, 0, 0, false), 0);
    PhysicsFixture_Delete(square->id);
    box->physics->body->SetLinearVelocity({3.0f, -4.0f});
    const std::vector<uint32_t> rows = BodyRows(box);
    EXPECT_EQ(rows[0], 1u);  // active
    EXPECT_NEAR(Real(rows[3]), 30.0f, 1e-3);   // pixels a second
    EXPECT_NEAR(Real(rows[4]), -40.0f, 1e-3);
    EXPECT_NEAR(Real(rows[5]), 0.5f, 1e-4);    // pixels a step at 60 steps a second
    EXPECT_NEAR(Real(rows[6]), -40.0f / 60.0f, 1e-4);
    EXPECT_NEAR(Real(rows[7]), 100.0f, 1e-3);  // position
    EXPECT_NEAR(Real(rows[8]), 190.0f, 1e-3);
    EXPECT_NEAR(Real(rows[11]), 100.0f, 1e-3);  // centre of mass
    EXPECT_NEAR(Real(rows[12]), 190.0f, 1e-3);
    EXPECT_EQ(rows[13], 1u);  // dynamic
    EXPECT_EQ(rows[14], 0u);  // not kinematic
}

// The flag rows after the path and start rows: persistent, depth, visible, mask index and solid,
// each flag told on its own.
TEST_F(DebuggerInstanceRecord, FlagRowsTellPersistentVisibleAndSolidApart) {
    constexpr size_t kFlagRow = 22 + INSTANCE_ALARM_COUNT + 9;
    CInstance* instance = live.room->CreateInstance(40, 50, object);
    instance->maskIndex = 4;
    struct Case {
        uint32_t flags;
        uint32_t persistent, visible, solid;
    } cases[] = {
        {IFLAG_PERSISTENT, 1, 0, 0},
        {IFLAG_VISIBLE, 0, 1, 0},
        {IFLAG_SOLID, 0, 0, 1},
        {IFLAG_SOLID | IFLAG_PERSISTENT, 1, 0, 1},
    };
    const uint32_t kept = instance->instanceFlags & ~(IFLAG_PERSISTENT | IFLAG_VISIBLE | IFLAG_SOLID);
    for (const Case& c : cases) {
        instance->instanceFlags = kept | c.flags;
        DebugWriter w;
        Debug_WriteInstance(w, instance, false);
        ASSERT_GE(w.Size(), (kFlagRow + 5) * 4);
        uint32_t rows[5];
        std::memcpy(rows, w.bytes.data() + kFlagRow * 4, sizeof rows);
        EXPECT_EQ(rows[0], c.persistent) << c.flags;
        EXPECT_EQ(rows[2], c.visible) << c.flags;
        EXPECT_EQ(rows[3], 4u) << c.flags;
        EXPECT_EQ(rows[4], c.solid) << c.flags;
    }
}

}  // namespace
