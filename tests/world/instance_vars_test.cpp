// The instance built-in variables through the variable table (their ids are checked on the
// runner's own table in the host tests): reads and writes that reach the instance's operations
// (derived state follows), read-only names refused, the alarm index rule, flag rounding, and path
// and timeline defaults.
#include "world/instance_vars.h"

#include <gtest/gtest.h>

#include "assets/sprite.h"

#include <cmath>
#include <string>

#include "runtime/object.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"
#include "support/instance_variables.h"
#include "support/script_errors.h"
#include "world/instance.h"
#include "world/object.h"

namespace {

// Each test gets its own instance at (10, 20) with id 100001 and freshly registered tables. Get
// and Set reach it by variable name, while the tests also read its fields directly, so a write can
// be checked from both sides.
class InstanceVariables : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ClearVariableTables();
        testsupport::RegisterInstanceVariableTable();
        Variable_InitTables(0, 0);
        Object_Init();
        instance = new CInstance(10, 20, 100001, -1, false);
    }
    void TearDown() override {
        delete instance;
        Object_FreeAll();
        // The pending lists are emptied as well because DepthAndLayerWrites leaves its instance
        // queued. Its count of 1 relies on the list being empty when a test starts.
        PendingLists_Clear();
        testsupport::ClearVariableTables();
    }
    RValue Get(const char* name, int32_t index = ARRAY_INDEX_NONE) {
        RValue out;
        // EXPECT is needed here, since a gtest ASSERT cannot be used in a function that returns a
        // value. After a failed read the test goes on with whatever is in out.
        EXPECT_TRUE(Variable_GetValue(instance, testsupport::BuiltInVariableId(name), index, &out)) << name;
        return out;
    }
    double Real(const char* name, int32_t index = ARRAY_INDEX_NONE) {
        RValue out = Get(name, index);
        return RValue_ToReal(&out);
    }
    // Hands the result back unchecked, so that a test can assert on it or run the write inside
    // ErrorOf and look at the message instead.
    bool Set(const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE) {
        return Variable_SetValue(instance, testsupport::BuiltInVariableId(name), index, &value);
    }

    CInstance* instance = nullptr;
};

TEST_F(InstanceVariables, PositionWritesGoThroughTheInstance) {
    EXPECT_EQ(Real("x"), 10.0);
    // Computing the box first clears the dirty flag, so the check after the write shows that the
    // write itself set it.
    Compute_BoundingBox(instance, false);
    ASSERT_TRUE(Set("x", 0.1));
    EXPECT_EQ(Real("x"), static_cast<double>(0.1f));  // stored as a float
    EXPECT_TRUE(instance->instanceFlags & IFLAG_BBOX_DIRTY);
    EXPECT_EQ(Real("bbox_left"), static_cast<double>(0.1f));  // recomputed before the read
    EXPECT_FALSE(instance->instanceFlags & IFLAG_BBOX_DIRTY);

    // Speeds 3 and -4 give a total of 5. Direction -90 wraps to 270 and keeps that speed, which
    // points straight down the screen: vspeed 5, and hspeed exactly 0 with no rounding residue.
    ASSERT_TRUE(Set("hspeed", 3.0));
    ASSERT_TRUE(Set("vspeed", -4));
    EXPECT_FLOAT_EQ(Real("speed"), 5.0);
    ASSERT_TRUE(Set("direction", -90.0));
    EXPECT_EQ(Real("direction"), 270.0);
    EXPECT_EQ(Real("hspeed"), 0.0);
    EXPECT_EQ(Real("vspeed"), 5.0);
}

TEST_F(InstanceVariables, ReadOnlyVariablesRefuseWrites) {
    for (const char* name : {"id", "object_index", "bbox_left", "image_number", "path_index", "managed",
                             "in_collision_tree", "sprite_width", "in_sequence", "sequence_instance"}) {
        const std::string message = testsupport::ErrorOf([&] { Set(name, 5.0); });
        EXPECT_EQ(message, std::string("unable to set built in variable ") + name + "\n");
    }
    EXPECT_EQ(instance->objectIndex, 0);
    RValue id = Get("id");
    EXPECT_EQ(id.Kind(), static_cast<uint32_t>(KIND_REF));
    // The reference is compared as raw bits: the id sits in the low bits under a fixed high
    // pattern.
    EXPECT_EQ(id.bits, 0x7FF8000000000000ull | 100001u);
}

TEST_F(InstanceVariables, AlarmIndexOutsideTheTwelveIsAlarmZero) {
    ASSERT_TRUE(Set("alarm", 7.9, 3));
    EXPECT_EQ(instance->GetAlarm(3), 7);  // truncated
    for (int32_t index : {12, -1, ARRAY_INDEX_NONE}) {
        // Alarm 0 is put back to -1 on each turn, so the 30 found there comes from this index and
        // not from the turn before.
        instance->SetAlarm(0, -1);
        ASSERT_TRUE(Set("alarm", 30.0, index));
        EXPECT_EQ(instance->GetAlarm(0), 30) << index;
        EXPECT_EQ(Real("alarm", index), 30.0) << index;
    }
    // Slot 3 still holds its 7, so none of the out-of-range writes landed there.
    EXPECT_EQ(Real("alarm", 3), 7.0);
}

TEST_F(InstanceVariables, FlagWritesRoundTheValue) {
    // Order matters for visible and solid, which are driven both ways. A negative value is on for
    // visible (-3) but off for timeline_running (-1), so the two do not share one rule.
    const struct {
        const char* name;
        uint32_t bit;
        double value;
        bool on;
    } cases[] = {
        {"visible", IFLAG_VISIBLE, 0.4, false},         {"visible", IFLAG_VISIBLE, 0.6, true},
        {"visible", IFLAG_VISIBLE, -3, true},           {"persistent", IFLAG_PERSISTENT, 1, true},
        {"solid", IFLAG_SOLID, 0.6, true},              {"solid", IFLAG_SOLID, 0.2, false},
        {"timeline_running", IFLAG_TIMELINE_RUNNING, 0.5, false},
        {"timeline_running", IFLAG_TIMELINE_RUNNING, 1, true},
        {"timeline_running", IFLAG_TIMELINE_RUNNING, -1, false},
        {"timeline_loop", IFLAG_TIMELINE_LOOP, 2, true},
        {"drawn_by_sequence", IFLAG_DRAWN_BY_SEQUENCE, 0, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Set(c.name, c.value)) << c.name;
        EXPECT_EQ((instance->instanceFlags & c.bit) != 0, c.on) << c.name << " " << c.value;
        EXPECT_EQ(Real(c.name), c.on ? 1.0 : 0.0) << c.name;
    }
}

TEST_F(InstanceVariables, ImageWritesKeepTheSimpleDrawFlag) {
    // The flag starts on and depends on several values together. Alpha and blend (16777215 is
    // white) go back to their defaults before the next value changes, so each loss of the flag has
    // one cause.
    ASSERT_TRUE(instance->instanceFlags & IFLAG_SIMPLE_DRAW);
    ASSERT_TRUE(Set("image_alpha", 0.5));
    EXPECT_FALSE(instance->instanceFlags & IFLAG_SIMPLE_DRAW);
    ASSERT_TRUE(Set("image_alpha", 1.0));
    EXPECT_TRUE(instance->instanceFlags & IFLAG_SIMPLE_DRAW);
    ASSERT_TRUE(Set("image_blend", 255.0));
    EXPECT_FALSE(instance->instanceFlags & IFLAG_SIMPLE_DRAW);
    ASSERT_TRUE(Set("image_blend", 16777215.0));
    EXPECT_TRUE(instance->instanceFlags & IFLAG_SIMPLE_DRAW);

    Compute_BoundingBox(instance, false);
    ASSERT_TRUE(Set("image_xscale", 1.0));
    EXPECT_FALSE(instance->instanceFlags & IFLAG_BBOX_DIRTY);  // unchanged
    ASSERT_TRUE(Set("image_xscale", -1.0));
    EXPECT_TRUE(instance->instanceFlags & IFLAG_BBOX_DIRTY);
    EXPECT_FALSE(instance->instanceFlags & IFLAG_SIMPLE_DRAW);
}

TEST_F(InstanceVariables, ImageSingleAndSpriteWithoutSprites) {
    // A negative image_single leaves the index at 4 with speed 1 and reads as -1, not as the -3
    // written. A value of 2 sets the index and stops the animation with speed 0.
    instance->imageIndex = 4;
    ASSERT_TRUE(Set("image_single", -3.0));
    EXPECT_EQ(instance->imageIndex, 4.0f);
    EXPECT_EQ(instance->imageSpeed, 1.0f);
    EXPECT_EQ(Real("image_single"), -1.0);
    ASSERT_TRUE(Set("image_single", 2.0));
    EXPECT_EQ(instance->imageSpeed, 0.0f);
    EXPECT_EQ(Real("image_single"), 2.0);

    EXPECT_EQ(Real("sprite_width"), 0.0);
    EXPECT_EQ(Real("image_number"), 0.0);
    ASSERT_TRUE(Set("sprite_index", 3.0));
    EXPECT_EQ(Real("sprite_index"), 3.0);
    EXPECT_EQ(Real("image_index"), 0.0);  // no frames in a sprite that is not there

    ASSERT_TRUE(Set("mask_index", 2.5));  // rounded to even
    EXPECT_EQ(instance->maskIndex, 2);
}

TEST_F(InstanceVariables, SpriteMeasuresAndBoxesFromTheSpriteTable) {
    Sprite_Init();
    auto* s = new CSprite();
    s->width = 10;
    s->height = 20;
    s->xoffset = 5;
    s->bbox_right = 9;
    s->bbox_bottom = 19;
    s->num_subimages = 3;
    s->use_mask = false;
    int32_t sprite = Sprite_Add(s, "spr_measure");
    ASSERT_TRUE(Set("sprite_index", static_cast<double>(sprite)));
    ASSERT_TRUE(Set("image_xscale", 2.0));
    // Width is 10 * 2 = 20 and the origin 5 * 2 = 10. The height stays 20 because only the x scale
    // was changed.
    EXPECT_EQ(Real("sprite_width"), 20.0);
    EXPECT_EQ(Real("sprite_height"), 20.0);
    EXPECT_EQ(Real("sprite_xoffset"), 10.0);
    EXPECT_EQ(Real("image_number"), 3.0);
    // The left edge is 10 - 5 * 2 = 0. The sprite's box runs from column 0 to 9 inclusive, so the
    // right edge is 0 + 10 * 2 = 20.
    EXPECT_EQ(Real("bbox_left"), 0.0);  // x 10, origin 5 at scale 2
    EXPECT_EQ(Real("bbox_right"), 20.0);  // ten columns of two pixels
    Sprite_Free();
}

TEST_F(InstanceVariables, PathAndTimelineDefaultsAndRecord) {
    EXPECT_EQ(Real("timeline_speed"), -1.0);
    EXPECT_EQ(Real("timeline_position"), -1.0);
    EXPECT_EQ(Real("path_index"), -1.0);
    EXPECT_EQ(instance->pathTimeline, nullptr);  // reads make nothing

    // The first write makes the record that path and timeline variables share. That is why
    // timeline_speed now reads 1, where it read -1 without a record.
    ASSERT_TRUE(Set("path_speed", 2.0));
    ASSERT_NE(instance->pathTimeline, nullptr);
    EXPECT_EQ(Real("timeline_speed"), 1.0);
    EXPECT_EQ(Real("timeline_index"), -1.0);

    // Positions are held between 0 and 1: 1.5 becomes 1 and -0.5 becomes 0.
    ASSERT_TRUE(Set("path_position", 1.5));
    EXPECT_EQ(Real("path_position"), 1.0);
    ASSERT_TRUE(Set("path_positionprevious", -0.5));
    EXPECT_EQ(Real("path_positionprevious"), 0.0);
    ASSERT_TRUE(Set("timeline_index", 3.5));
    EXPECT_EQ(Real("timeline_index"), 4.0);
}

TEST_F(InstanceVariables, DepthAndLayerWrites) {
    ASSERT_TRUE(Set("depth", 5.0));
    ASSERT_TRUE(Set("depth", 5.0));
    EXPECT_EQ(g_DepthChangedInstances.count, 1);
    ASSERT_TRUE(Set("depth", 6.0));
    EXPECT_EQ(g_DepthChangedInstances.count, 1);  // queued once
    EXPECT_EQ(Real("depth"), 6.0);

    // The layer id is truncated, 1234.9 to 1234, unlike the rounded mask_index. The field keeps
    // 1234 even though the variable reads -1.
    ASSERT_TRUE(Set("layer", 1234.9));
    EXPECT_EQ(instance->layerId, 1234);
    EXPECT_EQ(Real("layer"), -1.0);  // no such layer: on none
    RValue sequence = Get("sequence_instance");
    EXPECT_EQ(sequence.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(InstanceVariables, NonInstancesReadNothing) {
    // A plain struct object is not an instance, so both calls return false instead of raising an
    // error, and a null object gets the same answer.
    VXObjectBase* plain = VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue out;
    RValue value = 3.0;
    EXPECT_FALSE(Variable_GetBuiltIn(plain, testsupport::BuiltInVariableId("x"), ARRAY_INDEX_NONE, &out));
    EXPECT_FALSE(Variable_SetBuiltIn(plain, testsupport::BuiltInVariableId("x"), ARRAY_INDEX_NONE, &value));
    EXPECT_FALSE(Variable_GetBuiltIn(nullptr, testsupport::BuiltInVariableId("alarm"), 0, &out));
    VXObjectBase::Free(plain, false);
}

}  // namespace
