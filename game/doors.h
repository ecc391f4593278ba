// The doors between the rooms of an area: one row per door object, from which that object's
// compiled Step is made (game/doors.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace game {

enum class DoorKind : uint8_t {
    Plain,       // the door input, standing in the door
    Shop,        // plain, and leaving clears the shop's cutscene flag
    Gated,       // plain once a boulder of the area is broken
    Locked,      // plain with its key; without it the locked-door message
    LockedLate,  // locked, and the key is tested before the game-over state
    Carrier,     // no input: the player rides a platform into it, which stops every carrier
    Falling,     // no input: the player falls into it
};

struct DoorRow {
    const char* object;
    int32_t room;  // the destination room's index
    int32_t spawnX, spawnY;
    DoorKind kind;
    const char* flag;  // the gate or key flag's global, else null
    int32_t carrier;   // the carrier's object, else -1
};

// Every door of the game, areas in the order of their rooms.
std::span<const DoorRow> Doors();

}  // namespace game
