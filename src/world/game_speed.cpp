/*
 * Picks the frame timer's rate or the room's speed according to the game format.
 */
#include "world/game_speed.h"

#include "world/commands.h"
#include "world/room.h"
#include "world/room_list.h"

float World_GameSpeed() {
    if (World_GameFlags().newFormat) return static_cast<float>(g_FrameTimer.GetFPS());
    return g_CurrentRoom ? static_cast<float>(g_CurrentRoom->speed) : 60.0f;
}
