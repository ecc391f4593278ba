/*
 * Keeps the player table of the rollback session and turns its entries into player objects and
 * information structs. State lives in the record returned by Rollback_Session(): the table of
 * entries, the player instances list of number and instance id pairs, the player object and the
 * layer name. Rollback_CreatePlayerObjects walks that list and hands each number to
 * Rollback_CreatePlayerObject, which writes the new instance's id back into the list. A player
 * without an entry is accepted in a local session and is an error in other sessions.
 */
#include "rollback/players.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "world/room_layers.h"
#include "assets/sprite.h"
#include "rollback/capture.h"
#include "rollback/listener.h"
#include "rollback/state_codec.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

const char* const kRollbackNoPlayerLayer =
    "Could not get the layer to create players. You should pass layer name to the rollback_define_player function "
    "or create Instances layer.";

namespace {

// One-player and sync-test sessions name players that have no entry themselves.
bool LocalSession() {
    const RollbackSessionState& s = Rollback_Session();
    return s.syncTest || s.singlePlayer || s.playerCount == 1;
}

void DecodePrefs(int32_t player, RValue* out) {
    RValue_SetUndefined(out);
    // The first usable record of the player wins. Empty and oversized ones are skipped, which also
    // keeps the memcpy below inside record.data. With no usable record the result stays undefined.
    for (const auto& [number, bytes] : Rollback_Session().preferences) {
        if (number != player || bytes.empty() || bytes.size() > PLAYER_PREFS_MAX_BYTES) continue;
        PlayerPrefsRecord record;
        record.byteCount = static_cast<uint32_t>(bytes.size());
        record.set = 1;
        memcpy(record.data, bytes.data(), bytes.size());
        // The return value can be ignored because a failed decode leaves undefined in out, the
        // same result as having no preferences.
        PlayerPrefs_Decode(record, out);
        return;
    }
}

// The information members of a player with an entry.
void PutInfo(VXObjectBase* out, const RollbackPlayerInfo& info) {
    out->PutString("player_name", info.name.c_str());
    out->PutString("player_avatar_url", info.avatarUrl.c_str());
    out->PutInt("player_avatar_sprite", info.avatarSprite);
    out->PutString("player_type", info.guest ? "Guest" : "User");
    out->PutString("player_user_id", info.userId.c_str());
}

}  // namespace

// Looks the player up without inserting, so asking about an unknown number does not grow the table
// the way Rollback_PlayerEntry does.
RollbackPlayerInfo* Rollback_FindPlayer(int32_t player) {
    auto& table = Rollback_Session().players;
    auto found = table.find(player);
    return found == table.end() ? nullptr : &found->second;
}

RollbackPlayerInfo& Rollback_PlayerEntry(int32_t player) {
    RollbackPlayerInfo& info = Rollback_Session().players[player];
    info.player = player;
    return info;
}

void Rollback_SetPlayerStatus(int32_t player, const char* status) {
    if (RollbackPlayerInfo* info = Rollback_FindPlayer(player)) info->status = status;
}

RoomLayer* Rollback_PlayerLayer() {
    if (!g_CurrentRoom) return nullptr;
    const std::string& name = Rollback_Session().playerLayerName;
    return Layer_FindByName(&g_CurrentRoom->layers, name.empty() ? "Instances" : name.c_str());
}

CInstance* Rollback_CreatePlayerObject(RoomLayer* layer, int32_t player) {
    RollbackSessionState& s = Rollback_Session();
    Rollback_DebugPrint("Creating player object for player %d.\n", player);
    if (s.playerObject == -1) {
        Rollback_DebugPrint("If player objects are created manually, make sure they are managed or multiplayer may not work "
              "correctly.\n");
        return nullptr;
    }
    // The index is checked before the instance is made, so a bad object leaves the room unchanged.
    if (!Object_Exists(s.playerObject)) {
        Rollback_DebugPrint("Could not find the provided player object: %d.\n", s.playerObject);
        return nullptr;
    }
    if (!layer || !g_CurrentRoom) return nullptr;
    // A null entry passes on from here in a local session, so each later use of info has to test
    // it.
    const RollbackPlayerInfo* info = Rollback_FindPlayer(player);
    if (!info && !LocalSession()) {
        Runtime_ReportError("Failed to get user info for player_id %d.", player);
        return nullptr;
    }
    CInstance* made = g_CurrentRoom->CreateInstance(0.0f, 0.0f, s.playerObject);
    if (!made) return nullptr;
    // Layer id and depth are set before the instance joins the layer, and all of this comes before
    // its events, so PreCreate and Create code finds it already placed.
    made->layerId = layer->id;
    made->depth = static_cast<float>(layer->depth);
    Layer_AddInstance(g_CurrentRoom, layer, made);
    if (!(made->instanceFlags & IFLAG_MANAGED)) {
        Runtime_ReportError("Player objects must be managed when running multiplayer games.");
        return nullptr;
    }
    // A player already in the list gets the new id in place of the old one, so repeating the call
    // does not add a second pair.
    bool found = false;
    for (auto& [number, id] : s.playerInstances)
        if (number == player) {
            id = made->id;
            found = true;
        }
    if (!found) {
        s.playerInstances.emplace_back(player, made->id);
        // Pairs compare by player number first, so the list stays in ascending player order after
        // an addition.
        std::sort(s.playerInstances.begin(), s.playerInstances.end());
    }
    if (info) {
        made->PutString("player_name", info->name.c_str());
    } else {
        made->PutString("player_name", ("local player " + std::to_string(player)).c_str());
    }
    made->PutInt("player_id", player);
    made->PutBool("player_local", player == s.localPlayer);
    // Without an entry the variables still exist, with an empty URL, sprite -1 and type "User", so
    // scripts can read them in a local session too.
    made->PutString("player_avatar_url", info ? info->avatarUrl.c_str() : "");
    made->PutInt("player_avatar_sprite", info ? info->avatarSprite : -1);
    made->PutString("player_type", info && info->guest ? "Guest" : "User");
    made->PutString("player_user_id", info ? info->userId.c_str() : "");
    RValue prefs;
    DecodePrefs(player, &prefs);
    made->PutValue("player_prefs", prefs);
    PerformInstanceEvent(made, made, EVENT_PRECREATE, 0);
    PerformInstanceEvent(made, made, EVENT_CREATE, 0);
    // Set after both events, so code running inside them still sees the flag clear.
    made->instanceFlags |= IFLAG_CREATED;
    return made;
}

void Rollback_CreatePlayerObjects() {
    RollbackSessionState& s = Rollback_Session();
    Rollback_DebugPrint("Creating %d player objects in room.\n", static_cast<int32_t>(s.playerInstances.size()));
    // Without a player object there is nothing to place: each player only gets the notice.
    RoomLayer* layer = s.playerObject == -1 ? nullptr : Rollback_PlayerLayer();
    // Checked once before the loop: a missing layer gives one error and no player objects, not one
    // failure per player.
    if (!layer && s.playerObject != -1) {
        Runtime_ReportError("%s", kRollbackNoPlayerLayer);
        return;
    }
    // The numbers are copied out first because Rollback_CreatePlayerObject writes to
    // playerInstances, and may add to and sort it, while this loop runs.
    std::vector<int32_t> players;
    for (const auto& [player, id] : s.playerInstances) players.push_back(player);
    std::sort(players.begin(), players.end());
    for (int32_t player : players) Rollback_CreatePlayerObject(layer, player);
}

void Rollback_CheckPersistentRefs() {
    if (!g_CurrentRoom) return;
    // The complete list of captured instances has to exist before the check is built from it; the
    // persistent ones are then tested against that list.
    std::vector<CInstance*> live;
    for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext)
        if (Rollback_IsCaptured(i)) live.push_back(i);
    RollbackRefCheck check(live);
    for (CInstance* i : live)
        if (i->instanceFlags & IFLAG_PERSISTENT) check.CheckInstance(i);
}

bool Rollback_GetPlayerInfo(int32_t player, RValue* out) {
    // The struct is made before the range check, so a failed call still leaves an empty struct in
    // out.
    Struct_New(out);
    Struct_InitObject(out);
    if (player < 0 || player >= Rollback_Session().playerCount) {
        Runtime_ReportError("Info player_id %d is out of range.", player);
        return false;
    }
    VXObjectBase* object = out->AsObject();
    if (const RollbackPlayerInfo* info = Rollback_FindPlayer(player)) {
        PutInfo(object, *info);
        return true;
    }
    if (!LocalSession()) {
        Runtime_ReportError("Failed to get user info for player_id %d.", player);
        return false;
    }
    // A local player without an entry gets this one member: player 1 reads "local player 1", and
    // the avatar, type and user id members are absent.
    object->PutString("player_name", ("local player " + std::to_string(player)).c_str());
    return true;
}

// One player without an entry or sprite makes the answer false, and a 1 by 1 sprite counts as no
// avatar. With an empty list the answer is true.
bool Rollback_PlayersHaveAvatars() {
    for (const auto& [player, id] : Rollback_Session().playerInstances) {
        const RollbackPlayerInfo* info = Rollback_FindPlayer(player);
        if (!info || !Sprite_Exists(info->avatarSprite)) return false;
        const CSprite* sprite = Sprite_Get(info->avatarSprite);
        if (!sprite || (sprite->width == 1 && sprite->height == 1)) return false;
    }
    return true;
}
