// Entering and leaving rooms: the room end (Room End events, persistent instances carried out,
// the room kept or destroyed), the room start (a kept persistent room re-entered or a new live
// room made from its template, carried instances placed, creation events and creation code,
// Game Start, Room Start), and the switch between them on a pending room code.
#pragma once

#include <cstdint>
#include <vector>

struct CInstance;

// Starts room `index`: the pending room code becomes -1 first. With gameStarting, Game Start
// runs after the creation events. False (nothing changes) when the index names no room.
bool Room_Start(int32_t index, bool gameStarting);
// Ends the current room; with gameEnding also runs Game End, then CleanUp on the persistent
// instances (the room teardown leaves them out). Nothing without a current room.
void Room_End(bool gameEnding);
// Room changes call the particle systems, the effect layers and the input layer through
// World_Upcalls() (world/world_upcalls.h).
// Room_End(false) then Room_Start(index, false). False when the index names no room: the
// current room is then kept. Version-2 games announce the switch to the debugger ("Room switch
// from <old> to <new>") unless the header disables debugging.
bool Room_Switch(int32_t index);
// The room half of a room change: when the pending room code names a room, switches to it
// (true). Other codes (-1, end, restart, load) are the frame loop's (Run_DispatchRoomCode); false.
bool Room_SwitchToPendingRoom();

// Persistent instances carried from the room that ended to the next one.
const std::vector<CInstance*>& Room_CarriedOver();
bool Room_IsCarriedOver(int32_t instanceId);
// Deletes the carried instances (shutdown).
void Room_FreeCarryList();
// Whether a room start has completed.
bool Room_Started();
