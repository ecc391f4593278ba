#include "host/game_save.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/file_handles.h"
#include "data/file_locations.h"
#include "data/global_save.h"
#include "devices/virtual_keys.h"
#include "host/debugger.h"
#include "host/header_chunk.h"
#include "host/save_values.h"
#include "render/draw_state.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/services.h"
#include "world/camera.h"
#include "world/camera_views.h"
#include "world/collision_tree.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"

namespace {

constexpr int32_t kSaveBufferSize = 0x20000;

// The queued load: the buffer to read (-1 none) and the buffer to free afterwards (-1 when the
// buffer is the script's). Only a load queued by Game_Load counts as pending.
int32_t s_pendingBuffer = -1;
int32_t s_freeAfterLoad = -1;
std::string s_roomCodeLoadName;

// "Save game" and "Load game" reach an attached debugger when the game data allows debugging.
void TellDebugger(const char* text) {
    if (g_GameHeader.majorVersion < 2 || g_GameHeader.debugDisabled) return;
    Debug_QueueWorldMessage(text, 2);
}

// ---- Runner record ---------------------------------------------------------------------------

void WriteHeader(SaveWriter& w) {
    const RunnerState& s = g_RunnerState;
    w.S32(GAME_SAVE_TAG);
    w.S32(s.gameId);
    w.S32(g_CurrentRoomIndex);
    w.S32(g_PendingRoom);
    w.S32(s.transitionKind);
    w.S32(s.score);
    w.Flag(s.showScore);
    w.Flag(s.showScoreWritten);
    w.Text(s.captionScore.c_str());
    w.S32(s.lives);
    w.Flag(s.showLives);
    w.Text(s.captionLives.c_str());
    w.F64(s.health);
    w.Flag(s.showHealth);
    w.Text(s.captionHealth.c_str());
    w.S32(s.cursorSprite);
    w.S32(static_cast<int32_t>(s.frameCounter));
    w.Flag(Draw_Switches().drawEvent);
}

// Reads the whole record before anything changes; *currentRoom gets the saved room index.
bool ReadHeader(SaveReader& r, int32_t* currentRoom) {
    if (r.S32() != GAME_SAVE_TAG || !r.Ok()) return false;
    RunnerState s = g_RunnerState;
    s.gameId = r.S32();
    *currentRoom = r.S32();
    const int32_t pendingRoom = r.S32();
    s.transitionKind = r.S32();
    s.score = r.S32();
    s.showScore = r.Flag();
    s.showScoreWritten = r.Flag();
    s.captionScore = r.Text().value_or("");
    s.lives = r.S32();
    s.showLives = r.Flag();
    s.captionLives = r.Text().value_or("");
    s.health = r.F64();
    s.showHealth = r.Flag();
    s.captionHealth = r.Text().value_or("");
    s.cursorSprite = r.S32();
    s.frameCounter = r.S32();
    const bool drawEvents = r.Flag();
    if (!r.Ok()) return false;
    g_RunnerState = s;
    Draw_Switches().drawEvent = drawEvents;
    // Only a room change to a room that exists is taken over.
    g_PendingRoom = pendingRoom >= 0 && Room_Exists(pendingRoom) ? pendingRoom : ROOM_CODE_NONE;
    return true;
}

// ---- Room table ------------------------------------------------------------------------------

// The live room at an index: the current room is taken even where the live table lacks it.
CRoom* LiveRoomAt(int32_t index) {
    if (index == g_CurrentRoomIndex && g_CurrentRoom) return g_CurrentRoom;
    return Room_GetLive(index);
}

int32_t RoomTableLength() {
    int32_t count = Room_Count();
    if (g_CurrentRoom && g_CurrentRoomIndex >= count) count = g_CurrentRoomIndex + 1;
    return count;
}

void WriteRooms(SaveWriter& w, IBuffer* buffer) {
    const int32_t count = RoomTableLength();
    w.S32(count);
    w.S32(Instance_LastId());
    w.S32(Room_GetLastTileId());
    for (int32_t i = 0; i < count; ++i) {
        const CRoom* room = LiveRoomAt(i);
        w.Flag(room != nullptr);
        if (room) const_cast<CRoom*>(room)->Serialise(buffer);
    }
}

void CollectInstance(CInstance* instance, void* user) {
    static_cast<std::vector<CInstance*>*>(user)->push_back(instance);
}

// Every live room and every instance goes, without events.
void TearDownWorld() {
    if (g_CurrentRoom) {
        g_CurrentRoom->FreeActiveInstances();
        g_CurrentRoom->FreeDeactivatedInstances();
    }
    for (int32_t i = 0; i < Room_Count(); ++i) {
        if (CRoom* room = Room_GetLive(i)) {
            room->FreeActiveInstances();
            room->FreeDeactivatedInstances();
        }
    }
    std::vector<CInstance*> left;
    InstanceMap_ForEach(CollectInstance, &left);
    for (CInstance* instance : left) {
        InstanceMap_Remove(instance);
        Instance_LetGo(instance);
    }
    Room_SetCurrent(nullptr, -1);
    Room_DeleteAllLive();
}

// True when no two instances of the read rooms share an id and none has a negative one (it would
// never be found by id); *highest becomes the largest id seen when that is above it.
bool IdsAreUnique(const std::vector<CRoom*>& rooms, int32_t* highest, std::string* why) {
    std::unordered_set<int32_t> seen;
    for (CRoom* room : rooms) {
        if (!room) continue;
        for (const RoomInstanceList* list : {&room->active, &room->deactivated}) {
            for (CInstance* i = list->Head(); i; i = i->roomNext) {
                if (i->id < 0) {
                    *why = "a saved instance has the negative id " + std::to_string(i->id);
                    return false;
                }
                if (!seen.insert(i->id).second) {
                    *why = "two saved instances share the id " + std::to_string(i->id);
                    return false;
                }
                if (i->id > *highest) *highest = i->id;
            }
        }
    }
    return true;
}

// Reads every room into new rooms first; the running world is replaced only when all of them
// were read. The current room is read once more after the old world is gone, as the live room
// (its instances join the id map and their layers, its layer elements are built).
bool ReadRooms(SaveReader& r, int32_t currentIndex) {
    const int32_t count = r.Count(4);
    const int32_t lastInstanceId = r.S32();
    const int32_t lastTileId = r.S32();
    if (count < 0 || !r.Ok()) return false;
    std::vector<CRoom*> rooms(static_cast<size_t>(count), nullptr);
    IBuffer* buffer = r.Buffer();
    int32_t currentAt = -1;
    bool ok = true;
    std::string why;
    for (int32_t i = 0; i < count && ok; ++i) {
        const int32_t present = r.S32();
        if (!r.Ok()) {
            ok = false;
            break;
        }
        if (!present) continue;
        if (i == currentIndex) currentAt = buffer->m_position;
        auto* room = new CRoom();
        rooms[static_cast<size_t>(i)] = room;
        ok = room->Deserialise(buffer, false, &why);
    }
    // Every instance must be findable by its id once loaded: ids are one namespace across rooms.
    int32_t highestId = lastInstanceId;
    if (ok) ok = IdsAreUnique(rooms, &highestId, &why);
    if (!ok) {
        for (CRoom* room : rooms) delete room;
        g_DebugConsole->Output("Saved game not loaded: the room records are damaged%s%s\n", why.empty() ? "" : ": ",
                               why.c_str());
        return false;
    }
    TearDownWorld();
    if (currentAt >= 0) {
        const int32_t end = buffer->m_position;
        delete rooms[static_cast<size_t>(currentIndex)];
        auto* live = new CRoom();
        rooms[static_cast<size_t>(currentIndex)] = live;
        buffer->m_position = currentAt;
        if (!live->Deserialise(buffer, true, &why))
            g_DebugConsole->Output("Saved game: the current room read differently the second time: %s\n", why.c_str());
        buffer->m_position = end;
    }
    for (int32_t i = 0; i < count; ++i)
        if (CRoom* room = rooms[static_cast<size_t>(i)]) Room_SetLive(i, room);
    // New instances are numbered past every loaded one, whatever the saved counter says.
    Instance_SetLastId(highestId);
    Room_SetLastTileId(lastTileId);
    CRoom* current = currentIndex >= 0 && currentIndex < count ? rooms[static_cast<size_t>(currentIndex)] : nullptr;
    Room_SetCurrent(current, currentIndex);
    GR_Screen_FitToRoom();
    if (current) {
        // Its instances join their objects' lists, the id map and the collision tree.
        current->Reenter();
        for (CInstance* i = current->deactivated.Head(); i; i = i->roomNext) InstanceMap_Add(i);
    }
    CollisionTree_Rebuild(true);
    return true;
}

// ---- Virtual keys ----------------------------------------------------------------------------

bool ReadVirtualKeys(SaveReader& r) {
    size_t consumed = 0;
    if (!IO_ReadVirtualKeys(r.Here(), static_cast<size_t>(r.Left()), &consumed)) return false;
    r.Skip(consumed);
    return true;
}

// Frees the buffer that Game_Load made once the load is over, however it ends.
struct FreeAfterLoad {
    ~FreeAfterLoad() {
        if (s_freeAfterLoad >= 0) Buffer_Free(s_freeAfterLoad);
        s_freeAfterLoad = -1;
    }
};

// ---- Built-ins -------------------------------------------------------------------------------

void F_GameSave(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Game_Save(Arg_GetString(Arg_OrUndefined(args, argc, 0), 0));
}

void F_GameSaveBuffer(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Game_SaveBuffer(Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0));
}

void F_GameLoad(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Game_Load(Arg_GetString(Arg_OrUndefined(args, argc, 0), 0));
}

void F_GameLoadBuffer(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    Game_LoadBuffer(Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0));
}

const BuiltinDef kGameSaveBuiltins[] = {
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load", F_GameLoad, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
};

}  // namespace

void Game_WriteState(IBuffer* buffer) {
    SaveWriter w(buffer);
    WriteHeader(w);
    Variable_Global_Serialise(buffer);
    g_CameraManager.Serialise(buffer);
    WriteRooms(w, buffer);
    std::vector<uint8_t> keys;
    IO_WriteVirtualKeys(&keys);
    w.Raw(keys.data(), keys.size());
    TellDebugger("Save game");
}

bool Game_Save(const char* name) {
    IBuffer buffer(kSaveBufferSize, eBuffer_Grow, 1);
    Game_WriteState(&buffer);
    if (LoadSave_WriteSaveFile(name, buffer.m_pData, buffer.m_position)) return true;
    g_DebugConsole->Output("game_save: %s not written; the previous save is kept\n", name ? name : "");
    return false;
}

bool Game_SaveBuffer(int32_t bufferIndex) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) return false;
    Game_WriteState(buffer);
    return true;
}

void Game_Load(const char* name) {
    if (!name) {
        g_DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    char path[LOADSAVE_MAX_PATH] = {};
    if (LoadSave_SaveFileExists(name))
        LoadSave_SavePath(path, sizeof path, name);
    else if (LoadSave_BundleFileExists(name))
        LoadSave_BundlePath(path, sizeof path, name);
    LoadSaveFile* file = path[0] ? LoadSave_fopen(path, "rb") : nullptr;
    if (!file) {
        g_DebugConsole->Output("WARNING: Game load failed, %s not found\n", path);
        return;
    }
    const int64_t size = static_cast<int64_t>(file->bytes.size());
    int32_t buffer = -1;
    if (size > 0 && size <= BUFFER_MAX_SIZE) {
        buffer = Buffer_Create(static_cast<int32_t>(size), eBuffer_Grow, 1);
        if (IBuffer* b = Buffer_Get(buffer)) {
            LoadSave_Read(file, b->m_pData, 1, size);
            b->UpdateUsed(size);
        }
    }
    LoadSave_fclose(file);
    if (s_freeAfterLoad >= 0) {
        g_DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        if (buffer >= 0) Buffer_Free(buffer);
        return;
    }
    if (!Buffer_Get(buffer)) {
        g_DebugConsole->Output("WARNING: No buffer available for %d\n", buffer);
        return;
    }
    s_pendingBuffer = buffer;
    s_freeAfterLoad = buffer;
    TellDebugger("Load game");
}

bool Game_LoadBuffer(int32_t bufferIndex) {
    if (s_freeAfterLoad >= 0) {
        g_DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (!Buffer_Get(bufferIndex)) {
        g_DebugConsole->Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    s_pendingBuffer = bufferIndex;
    TellDebugger("Load game");
    return true;
}

bool Game_ReadState(IBuffer* buffer) {
    SaveReader r(buffer);
    int32_t currentRoom = -1;
    if (!ReadHeader(r, &currentRoom)) return false;
    if (!Variable_Global_Deserialise(buffer)) return false;
    if (!g_CameraManager.Deserialise(buffer)) return false;
    if (!ReadRooms(r, currentRoom)) return false;
    return ReadVirtualKeys(r);
}

bool Game_RunPendingLoad() {
    const int32_t index = s_pendingBuffer;
    s_pendingBuffer = -1;
    if (index < 0) return false;
    FreeAfterLoad freeAfterLoad;
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) return false;
    if (buffer->m_position != 0) buffer->Seek(0, 0);
    return Game_ReadState(buffer);
}

void Game_ClearPendingLoad() {
    s_pendingBuffer = -1;
    FreeAfterLoad freeAfterLoad;
}

void Game_SetRoomCodeLoadName(const char* name) { s_roomCodeLoadName = name ? name : ""; }

void Game_LoadFromRoomCode() { Game_Load(s_roomCodeLoadName.c_str()); }

void GameSave_Register() {
    Function_AddGroup(kGameSaveBuiltins, static_cast<int32_t>(std::size(kGameSaveBuiltins)));
}
