// The players of a rollback session: the player table (name, avatar, account kind, connection
// status), the player objects the session makes on a layer of the room, the player information
// struct of rollback_get_info and the check of persistent managed instances' references.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value.h"

class CInstance;
struct RoomLayer;

struct RollbackPlayerInfo {
    int32_t player = 0;
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    std::string status;  // "JOINED", "DISCONNECTED", "INTERRUPTED" or "RESUMED"
    bool guest = false;
    std::string userId;
};

// The entry of a player in the table, or null.
RollbackPlayerInfo* Rollback_FindPlayer(int32_t player);
// The entry of a player, made (strings empty, avatar sprite -1) when absent.
RollbackPlayerInfo& Rollback_PlayerEntry(int32_t player);
// Sets the connection status of a player that has an entry; nothing otherwise.
void Rollback_SetPlayerStatus(int32_t player, const char* status);

// The layer player objects are made on in the current room (the player layer name, or
// "Instances"), or null.
RoomLayer* Rollback_PlayerLayer();
// The message raised when the room has no player layer.
extern const char* const kRollbackNoPlayerLayer;
// Makes one player object on the layer: its identifying variables are set before its PreCreate
// and Create events run. Null when nothing was made (messages to the debug console, or a runtime
// error for an unmanaged object).
CInstance* Rollback_CreatePlayerObject(RoomLayer* layer, int32_t player);
// The objects of every player of the player instances map, in ascending player number.
void Rollback_CreatePlayerObjects();
// Warns about references that persistent managed instances hold to instances outside the room.
void Rollback_CheckPersistentRefs();
// The struct of rollback_get_info; false (after a runtime error) for a bad player number.
bool Rollback_GetPlayerInfo(int32_t player, RValue* out);
// Whether every player of the player instances map has an avatar sprite with pixels.
bool Rollback_PlayersHaveAvatars();
