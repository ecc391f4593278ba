// The room tables: one template per room index (from the room chunk or made at run time), the
// room names, the play order from the header, and the live rooms (the current room and the
// persistent rooms left earlier). The current room index is g_CurrentRoomIndex (services.h).
#pragma once

#include <cstdint>

class GameDataView;
struct GameDataChunk;
struct CRoom;

extern CRoom* g_CurrentRoom;

// Empties the templates, names, order and live rooms (before the chunks are read).
void Room_Init();
// Reads the room chunk ("ROOM") into templates. `formatVersion` is the header's format version
// (physics fields from 6). Placed instances' code indices become code-table entries. Every offset
// and count is checked against the image; a corrupt chunk (including more than 8 background or
// view records in a room) fails (false, the view's error says why) and leaves the tables and the
// code table as they were.
bool Room_Load(GameDataView& file, const GameDataChunk& chunk, int32_t formatVersion);
// Reads the room order from the header payload (its position depends on the format version).
bool RoomOrder_Load(GameDataView& file, const GameDataChunk& headerChunk);
// Sets the order directly (tests and tools).
void RoomOrder_Set(const int32_t* rooms, int32_t count);
// Shutdown: no current room, every live room and template deleted, order freed.
void Room_FreeAll();

CRoom* Room_Get(int32_t index);  // template, null when out of range or a hole
bool Room_Exists(int32_t index);
const char* Room_GetName(int32_t index);  // "<undefined>" when none
int32_t Room_Find(const char* name);      // exact, case-sensitive; -1 when none
int32_t Room_Count();                     // template slots, holes included
int32_t Room_CountDefined();

int32_t RoomOrder_Count();
int32_t RoomOrder_First();  // -1 for an empty order
int32_t RoomOrder_Last();   // -1 for an empty order
int32_t RoomOrder_Next(int32_t room);
int32_t RoomOrder_Previous(int32_t room);

// Run-time rooms, appended after the loaded ones and never in the order.
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);            // -1 when the index names no room
bool Room_Assign(int32_t index, int32_t source);  // false when either names no room

void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
int32_t Room_GetLastInstanceId();
int32_t Room_GetLastTileId();
// The next instance id (the counter advances).
int32_t Room_NextInstanceId();
int32_t Room_NextTileId();

// The live-room table.
CRoom* Room_GetLive(int32_t index);             // null when not made or out of range
void Room_SetLive(int32_t index, CRoom* room);  // grows the table; does not delete a previous room
// Deletes the live room at the index and empties the slot.
void Room_DeleteLive(int32_t index);
void Room_DeleteAllLive();
// Makes the room current with its index (null, -1: none).
void Room_SetCurrent(CRoom* room, int32_t index);

// Installs the world view over the current room, the room state for event dispatch, and the
// instance hooks.
void World_Install();
void World_Uninstall();
