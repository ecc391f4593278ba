// The world's tables write the names of their objects, rooms and timelines into the runtime's
// name tables, which its error texts read: what they add or rename is named, what goes is not.
#include <gtest/gtest.h>

#include <string>

#include "runtime/services.h"
#include "world/object.h"
#include "world/room_list.h"
#include "world/timeline.h"

namespace {

TEST(RuntimeNames, ObjectsRoomsAndTimelinesAsTheirTablesChange) {
    Object_Init();
    const int32_t object = Object_Add();
    EXPECT_STREQ(Runtime_ObjectName(object), Object_GetName(object));
    Object_SetName(Object_Find(object), "obj_hero");
    EXPECT_STREQ(Runtime_ObjectName(object), "obj_hero");
    Object_Delete(object);
    EXPECT_STREQ(Runtime_ObjectName(object), "<undefined>");
    const int32_t kept = Object_Add();
    Object_SetName(Object_Find(kept), "obj_kept");
    Object_FreeAll();
    EXPECT_STREQ(Runtime_ObjectName(kept), "<undefined>");

    Room_Init();
    const int32_t room = Room_Add();
    const int32_t copy = Room_Duplicate(room);
    ASSERT_GE(copy, 0);
    EXPECT_STREQ(Runtime_RoomName(room), Room_GetName(room));
    EXPECT_STREQ(Runtime_RoomName(copy), Room_GetName(copy));
    EXPECT_STRNE(Runtime_RoomName(copy), Runtime_RoomName(room));
    Room_FreeAll();
    EXPECT_STREQ(Runtime_RoomName(room), "<undefined>");

    TimeLine_Init();
    const int32_t first = TimeLine_Add();
    const int32_t second = TimeLine_Add();
    const std::string secondName = TimeLine_GetName(second);
    ASSERT_TRUE(TimeLine_Delete(first));  // the second moves down into the first's place
    EXPECT_EQ(Runtime_TimelineName(first), secondName);
    EXPECT_STREQ(Runtime_TimelineName(second), "<undefined>");
    TimeLine_FreeAll();
    EXPECT_STREQ(Runtime_TimelineName(first), "<undefined>");
}

}  // namespace
