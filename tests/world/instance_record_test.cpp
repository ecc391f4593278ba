// Instance save records: the round trip on bytes, and records that are cut short or name bad
// variables failing without touching the instance.
#include "world/instance_record.h"

#include <gtest/gtest.h>

#include "runtime/array.h"
#include "runtime/compiled.h"
#include "runtime/globals.h"
#include "runtime/shared_string.h"
#include "runtime/zsc.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/object.h"

// Writes instances made in a live test room into a byte vector with CInstance_Serialise, reads the
// bytes into separate instances with CInstance_Deserialise and compares the two. The writer
// appends to the vector; the reader starts at a given position, moves it past the record on
// success and fills in a message on failure. Truncated or altered bytes must leave both the
// position and the target instance as they were. The empty event defined here is the one code
// entry handed to the live room.
ZSC_EVENT(rec_obj, Step, 0) {}

namespace {

// The string carries the three arguments of the ZSC_EVENT above (rec_obj, Step, 0), so a change to
// one has to be made in the other.
const char* const kCode[] = {"zsc_Object_rec_obj_Step_0"};

class InstanceSaveRecord : public ::testing::Test {
protected:
    // Declared before the room on purpose of order: members are destroyed in reverse, so the live
    // room and its instances go away while this variable table scope still stands.
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode};
};

TEST_F(InstanceSaveRecord, RoundTripKeepsFieldsAlarmsPathAndVariables) {
    int32_t object = Object_Add();
    CInstance* a = live.room->CreateInstance(12.5f, -3, object);
    a->imageIndex = 7.5f;  // beyond any frame count: kept as written
    a->imageXScale = -2;
    // The two components give a speed of 5, since 3*3 + 4*4 = 25; the check on b.speed below
    // relies on this.
    a->SetHSpeed(3);
    a->SetVSpeed(-4);
    a->friction = 0.25f;
    a->alarms[0] = 5;
    a->alarms[11] = 99;
    a->layerId = 17;
    a->instanceFlags |= IFLAG_PERSISTENT;
    a->PathTimeline()->pathIndex = 2;
    a->SetPathPosition(0.75f);
    a->PathTimeline()->pathSpeed = -2;
    a->PathTimeline()->pathEndAction = 3;
    a->PathTimeline()->timelineSpeed = 0.5f;
    *a->FindOrAddMember(3) = 42.0;
    RValue_SetString(a->FindOrAddMember(9), "lumarec");
    *a->FindOrAddMember(4) = true;

    std::vector<uint8_t> bytes;
    CInstance_Serialise(a, bytes);
    // The size is taken before the second record is appended, so it marks where the first one
    // ends.
    const size_t recordSize = bytes.size();
    CInstance_Serialise(a, bytes);  // two records back to back

    CInstance b(0, 0, 0, 0, false);
    // Set on the reading instance before the load, because this flag has to survive it while
    // IFLAG_PERSISTENT has to come from the record.
    b.instanceFlags |= IFLAG_ON_LAYER;
    size_t position = 0;
    std::string error;
    ASSERT_TRUE(CInstance_Deserialise(&b, bytes.data(), bytes.size(), &position, false, &error)) << error;
    // The buffer goes on after the first record, so stopping here shows that the reader finds the
    // record's end from its contents and not from the buffer size.
    EXPECT_EQ(position, recordSize);
    EXPECT_EQ(b.id, a->id);
    EXPECT_EQ(b.objectIndex, object);
    EXPECT_EQ(b.x, 12.5f);
    EXPECT_EQ(b.imageIndex, 7.5f);
    EXPECT_EQ(b.imageXScale, -2);
    EXPECT_FLOAT_EQ(b.speed, 5);
    EXPECT_EQ(b.friction, 0.25f);
    EXPECT_EQ(b.alarms[0], 5);
    EXPECT_EQ(b.alarms[11], 99);
    EXPECT_EQ(b.layerId, 17);
    EXPECT_TRUE(b.instanceFlags & IFLAG_PERSISTENT);
    EXPECT_TRUE(b.instanceFlags & IFLAG_ON_LAYER);  // kept from the instance read into
    ASSERT_NE(b.pathTimeline, nullptr);
    EXPECT_EQ(b.pathTimeline->pathIndex, 2);
    EXPECT_EQ(b.pathTimeline->pathPosition, 0.75f);
    EXPECT_EQ(b.pathTimeline->pathSpeed, -2);
    EXPECT_EQ(b.pathTimeline->pathEndAction, 3);
    EXPECT_EQ(b.pathTimeline->timelineSpeed, 0.5f);
    ASSERT_NE(b.FindMember(3), nullptr);
    EXPECT_EQ(b.FindMember(3)->real, 42);
    EXPECT_STREQ(b.FindMember(9)->AsCString(), "lumarec");
    // The kind is compared, not just the value: a bool that came back as the number 1 would be a
    // different kind of value to scripts.
    EXPECT_EQ(b.FindMember(4)->Kind(), static_cast<uint32_t>(KIND_BOOL));
    CInstance c(0, 0, 0, 0, false);
    // The position is deliberately not reset: it still holds recordSize, so this call reads the
    // second record and must end exactly at the end of the buffer.
    ASSERT_TRUE(CInstance_Deserialise(&c, bytes.data(), bytes.size(), &position, false, &error));
    EXPECT_EQ(position, bytes.size());
}

// Every field of the record at its own value: each one comes back from its own place, and a
// record of a deactivated instance is bound to its object without joining the object's lists.
TEST_F(InstanceSaveRecord, EachFieldComesBackFromItsOwnPlace) {
    const int32_t object = Object_Add();
    CInstance* a = live.room->CreateInstance(1, 2, object);
    Compute_BoundingBox(a, false);
    a->spriteIndex = 4;
    a->imageSpeed = 0.5f;
    a->imageYScale = 3;
    a->imageAngle = 45;
    a->imageAlpha = 0.25f;
    // The three bytes differ, so a colour read back with its bytes in another order would not
    // compare equal.
    a->imageBlend = 0x123456;
    a->maskIndex = 6;
    a->depth = -7;
    a->x = 11, a->y = 12, a->xstart = 13, a->ystart = 14, a->xprevious = 15, a->yprevious = 16;
    // Direction, speed, hspeed and vspeed are written straight to the fields with values that do
    // not agree with each other. The setters would recompute one from another; plain writes let
    // the test see that the load restores all four as stored.
    a->direction = 21, a->speed = 22, a->friction = 23, a->gravityDirection = 24, a->gravity = 25;
    a->hspeed = 26, a->vspeed = 27;
    a->bboxLeft = 31, a->bboxRight = 32, a->bboxTop = 33, a->bboxBottom = 34;
    // The box values 31 to 34 do not match the position, so the dirty flag has to be off for them
    // to count as current and not be due for recomputing.
    a->instanceFlags &= ~IFLAG_BBOX_DIRTY;
    InstancePathTimeline* p = a->PathTimeline();
    p->pathIndex = 41;
    a->SetPathPosition(0.25f);
    a->SetPathPositionPrevious(0.75f);
    p->pathSpeed = 42, p->pathScale = 43, p->pathOrientation = 44, p->pathEndAction = 2;
    p->pathStartX = 45, p->pathStartY = 46;
    p->timelineIndex = 51, p->timelinePositionPrevious = 52, p->timelinePosition = 53, p->timelineSpeed = 54;
    std::vector<uint8_t> bytes;
    CInstance_Serialise(a, bytes);

    CInstance b(0, 0, 0, 0, false);
    size_t position = 0;
    std::string error;
    ASSERT_TRUE(CInstance_Deserialise(&b, bytes.data(), bytes.size(), &position, false, &error)) << error;
    ASSERT_NE(b.pathTimeline, nullptr);
    const InstancePathTimeline& q = *b.pathTimeline;
    // Values are compared as doubles without a tolerance. That works because the numbers used,
    // such as 0.25, 0.5 and 0.75, are exact in float.
    const struct {
        const char* field;
        double read, written;
    } fields[] = {
        {"sprite", double(b.spriteIndex), 4}, {"image speed", b.imageSpeed, 0.5}, {"y scale", b.imageYScale, 3},
        {"angle", b.imageAngle, 45}, {"alpha", b.imageAlpha, 0.25}, {"blend", double(b.imageBlend), 0x123456},
        {"mask", double(b.maskIndex), 6}, {"depth", b.depth, -7}, {"x", b.x, 11}, {"y", b.y, 12},
        {"xstart", b.xstart, 13}, {"ystart", b.ystart, 14}, {"xprevious", b.xprevious, 15},
        {"yprevious", b.yprevious, 16}, {"direction", b.direction, 21}, {"speed", b.speed, 22},
        {"friction", b.friction, 23}, {"gravity direction", b.gravityDirection, 24}, {"gravity", b.gravity, 25},
        {"hspeed", b.hspeed, 26}, {"vspeed", b.vspeed, 27}, {"box left", b.bboxLeft, 31},
        {"box right", b.bboxRight, 32}, {"box top", b.bboxTop, 33}, {"box bottom", b.bboxBottom, 34},
        {"path", double(q.pathIndex), 41}, {"path position", q.pathPosition, 0.25},
        {"previous path position", q.pathPositionPrevious, 0.75}, {"path speed", q.pathSpeed, 42},
        {"path scale", q.pathScale, 43}, {"path orientation", q.pathOrientation, 44},
        {"path end action", double(q.pathEndAction), 2}, {"path x", q.pathStartX, 45}, {"path y", q.pathStartY, 46},
        {"timeline", double(q.timelineIndex), 51}, {"previous timeline position", q.timelinePositionPrevious, 52},
        {"timeline position", q.timelinePosition, 53}, {"timeline speed", q.timelineSpeed, 54},
    };
    for (const auto& f : fields) EXPECT_EQ(f.read, f.written) << f.field;

    CObject* o = Object_Find(object);
    // A baseline taken before any record is loaded, so the checks below depend only on what the
    // loaded instance adds.
    const int32_t listed = o->allInstances.Count();
    for (bool deactivated : {true, false}) {
        std::vector<uint8_t> record;
        // The flag is changed directly instead of through Deactivate(), which would also queue the
        // instance on the pending activation list.
        a->instanceFlags = deactivated ? (a->instanceFlags | IFLAG_DEACTIVATED) : (a->instanceFlags & ~IFLAG_DEACTIVATED);
        CInstance_Serialise(a, record);
        auto* c = new CInstance(0, 0, 0, 0, false);
        position = 0;
        ASSERT_TRUE(CInstance_Deserialise(c, record.data(), record.size(), &position, true, &error)) << error;
        EXPECT_EQ(c->objectIndex, object);
        EXPECT_EQ(o->allInstances.Count(), deactivated ? listed : listed + 1) << deactivated;
        // Deleting the loaded instance takes it out of its object's lists again.
        delete c;
    }
    a->instanceFlags &= ~IFLAG_DEACTIVATED;
}

TEST_F(InstanceSaveRecord, ShortRecordsAndBadIdsFailCleanly) {
    CInstance* a = live.room->CreateInstance(1, 2, Object_Add());
    *a->FindOrAddMember(3) = 1.0;
    std::vector<uint8_t> bytes;
    CInstance_Serialise(a, bytes);
    // The cuts run from no data at all to a record that lacks only its final byte, the last one of
    // the variable's 8-byte real. That last case has valid fields throughout, so it shows that
    // nothing is applied until the whole record has been read.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{40}, bytes.size() - 1}) {
        CInstance b(5, 6, 0, 0, false);
        size_t position = 0;
        std::string error;
        EXPECT_FALSE(CInstance_Deserialise(&b, bytes.data(), cut, &position, false, &error)) << cut;
        EXPECT_EQ(error, "instance record: the record is cut short") << cut;
        EXPECT_EQ(position, 0u);
        EXPECT_EQ(b.x, 5);  // nothing applied
        EXPECT_EQ(b.members, nullptr);
    }
    // The variable id sits 12 bytes before the end (id, kind, 8-byte real).
    std::vector<uint8_t> bad = bytes;
    // The last variable takes 4 + 4 + 8 = 16 bytes, so its id fills the bytes from size - 16 to
    // size - 13, lowest byte first. FF FF FF 7F therefore reads as 0x7FFFFFFF, the 2147483647
    // named in the expected message.
    bad[bad.size() - 16] = 0xFF;
    bad[bad.size() - 15] = 0xFF;
    bad[bad.size() - 14] = 0xFF;
    bad[bad.size() - 13] = 0x7F;
    CInstance b(5, 6, 0, 0, false);
    size_t position = 0;
    std::string error;
    EXPECT_FALSE(CInstance_Deserialise(&b, bad.data(), bad.size(), &position, false, &error));
    EXPECT_EQ(error, "instance record: variable id 2147483647 out of range");
    // The fields ahead of the bad id are intact, yet x keeps its 5 instead of the record's 1:
    // variable ids are checked before fields are applied.
    EXPECT_EQ(b.x, 5);
}

TEST_F(InstanceSaveRecord, ArrayVariablesRoundTripThroughTheValueSerialiser) {
    CInstance* a = live.room->CreateInstance(1, 2, Object_Add());
    RValue* list = a->FindOrAddMember(3);
    RefDynamicArrayOfRValue* outer = Array_Create(list, 3);
    *outer->At(0) = 1.5;
    RValue_SetString(outer->At(1), "inner");
    // The array is created inside slot 2 of the outer one, so both writer and reader have to
    // recurse. Its one element is a bool to show that kinds survive at the inner level too.
    RefDynamicArrayOfRValue* inner = Array_Create(outer->At(2), 1);
    *inner->At(0) = true;
    *a->FindOrAddMember(5) = 8.0;  // a variable after the array is found at its place
    std::vector<uint8_t> bytes;
    CInstance_Serialise(a, bytes);

    CInstance b(0, 0, 0, 0, false);
    size_t position = 0;
    std::string error;
    ASSERT_TRUE(CInstance_Deserialise(&b, bytes.data(), bytes.size(), &position, false, &error)) << error;
    EXPECT_EQ(position, bytes.size());
    RValue* read = b.FindMember(3);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_NE(read->arr, outer);  // a new array, not the writer's
    ASSERT_EQ(read->arr->Length(), 3);
    EXPECT_EQ(read->arr->At(0)->real, 1.5);
    EXPECT_STREQ(read->arr->At(1)->AsCString(), "inner");
    ASSERT_EQ(read->arr->At(2)->Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(read->arr->At(2)->arr->At(0)->Kind(), static_cast<uint32_t>(KIND_BOOL));
    ASSERT_NE(b.FindMember(5), nullptr);
    EXPECT_EQ(b.FindMember(5)->real, 8.0);

    // Cut inside the array: the load fails and nothing reaches the instance.
    CInstance c(5, 6, 0, 0, false);
    position = 0;
    // The variable after the array takes 16 bytes, so dropping 20 removes it and the last 4 bytes
    // of the array data before it.
    EXPECT_FALSE(CInstance_Deserialise(&c, bytes.data(), bytes.size() - 20, &position, false, &error));
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(c.x, 5);
    EXPECT_EQ(c.members, nullptr);
}

}  // namespace
