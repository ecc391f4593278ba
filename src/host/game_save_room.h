// The save record of one live room: its settings, background slots, views, legacy tiles, the
// layer count and its active and deactivated instances, in the buffer's typed values.
#pragma once

class IBuffer;
struct CRoom;

void GameRoom_Write(const CRoom* room, IBuffer* buffer);
// Reads a record into a fresh room. Its instances are on the room's lists only (not in the id
// map or their objects' lists). False when the record is cut short or malformed; what was read
// stays in the room for the caller to delete.
bool GameRoom_Read(CRoom* room, IBuffer* buffer);
