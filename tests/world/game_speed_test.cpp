// The game speed the world's timed work runs at: the frame timer's rate in version-2 games, the
// room speed in older ones, 60 without a room.
#include "world/game_speed.h"

#include <gtest/gtest.h>

#include "world/commands.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

TEST(GameSpeed, Version2GamesRunAtTheTimersRateOthersAtTheRoomSpeed) {
    const bool savedVersion2 = World_GameFlags().newFormat;
    const CFrameTimer savedTimer = g_FrameTimer;
    CRoom room;
    room.speed = 40;
    const struct {
        bool version2, haveRoom;
        double timerRate;
        float speed;
    } cases[] = {
        {true, true, 50.0, 50.0f},   // the timer's configured rate, whatever the room says
        {true, false, 50.0, 50.0f},
        {true, true, 0.0, 30.0f},    // a timer without a rate or a measured frame
        {false, true, 50.0, 40.0f},  // older games: the room speed
        {false, false, 50.0, 60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version2 << " " << c.haveRoom << " " << c.timerRate);
        World_GameFlags().newFormat = c.version2;
        g_FrameTimer = CFrameTimer{};
        g_FrameTimer.framesPerSecond = c.timerRate;
        Room_SetCurrent(c.haveRoom ? &room : nullptr, c.haveRoom ? 0 : -1);
        EXPECT_EQ(World_GameSpeed(), c.speed);
    }
    Room_SetCurrent(nullptr, -1);
    g_FrameTimer = savedTimer;
    World_GameFlags().newFormat = savedVersion2;
}

}  // namespace
