/*
 * Packs the game into one flat state buffer and restores it, and turns back-end events into
 * session changes followed, for most codes, by a script event. A state holds the frame, room
 * index, instance block, last inputs and random state with no tags between them, so SaveState and
 * LoadState must keep the same order. Both share the single RollbackSessionState with OnEvent, and
 * Rollback_MakeInputBuffers fixes how many input bytes a state carries. Buffers handed to a caller
 * come from AllocBuffer and are released through FreeBuffer.
 */
#include "rollback/listener.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "world/room_layers.h"
#include "rollback/backends.h"
#include "rollback/capture.h"
#include "rollback/state_codec.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/random.h"
#include "runtime/timing.h"
#include "runtime/variable_access.h"
#include "runtime/services.h"
#include "world/collision_tree.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/room_switch.h"
#include "world/step.h"

void Rollback_DebugPrint(const char* format, ...) {
    if (!g_DebugConsole) return;
    char text[1200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Passed as an argument, not as the format, so a percent sign in a chat message is printed as
    // it is.
    g_DebugConsole->Output("%s", text);
}

namespace {

constexpr int32_t kOtherRollbackEvent = 78;

// The caller owns the copy and releases it with FreeBuffer. Empty input still yields a valid
// one-byte buffer, because AllocBuffer never asks for less; the memcpy is skipped since data() may
// then be null.
uint8_t* HandOut(const std::vector<uint8_t>& bytes) {
    auto* out = Rollback::Listener().AllocBuffer(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) memcpy(out, bytes.data(), bytes.size());
    return out;
}

// A payload text: at most up to the end of the record, always terminated.
std::string PayloadText(const RollbackEvent& e, size_t recordOffset) {
    const auto* record = reinterpret_cast<const uint8_t*>(&e);
    const size_t end = sizeof(RollbackEvent);
    if (recordOffset >= end) return {};
    const void* zero = memchr(record + recordOffset, 0, end - recordOffset);
    // Without a zero byte the text stops at the end of the record: chat text starts at offset 12
    // of 812 bytes, so it has at most 800.
    const size_t length = zero ? static_cast<const uint8_t*>(zero) - (record + recordOffset) : end - recordOffset;
    return std::string(reinterpret_cast<const char*>(record + recordOffset), length);
}

}  // namespace

RollbackSessionState& Rollback_Session() {
    static RollbackSessionState state;
    return state;
}

// Sizes and zeroes the inputs, dropping earlier ones: 2 players at 2 bytes give 4 zero bytes, and
// a negative count gives none. A state saved under another size no longer matches what LoadState
// expects.
void Rollback_MakeInputBuffers(int32_t players) {
    RollbackSessionState& s = Rollback_Session();
    s.playerCount = players;
    s.lastInputs.assign(static_cast<size_t>(players > 0 ? players : 0) * static_cast<size_t>(s.inputSize), 0);
}

namespace Rollback {

ZNSessionListener& Listener() {
    static ZNSessionListener listener;
    return listener;
}

// The output pointers are set only once everything has been written, so after false there is
// nothing to free.
bool ZNSessionListener::SaveState(uint8_t** state, int32_t* stateSize, uint8_t** ids, int32_t* idsSize) {
    RollbackSessionState& s = Rollback_Session();
    StateWriter out;
    out.bytes.reserve(128);
    out.U64(static_cast<uint64_t>(s.currentFrame));
    out.I32(g_CurrentRoomIndex);
    const size_t blockStart = out.Size();
    std::vector<int32_t> idList;
    int32_t count = 0;
    if (!Rollback_WriteManagedInstances(out, &idList, &count)) return false;
    // Counts the instance count field as well as the records: the block starts at byte 12, after
    // the 8-byte frame and 4-byte room index.
    s.lastInstanceBlockBytes = static_cast<int32_t>(out.Size() - blockStart);
    s.lastInstanceCount = count;
    // No length is written; LoadState takes it from its own lastInputs, so both sides need the
    // same player count and input size.
    out.Raw(s.lastInputs.data(), s.lastInputs.size());
    RandomState random;
    Random_GetState(&random);
    out.Raw(&random, sizeof(random));
    *state = HandOut(out.bytes);
    *stateSize = static_cast<int32_t>(out.Size());
    // The count is part of the list, so two instances take 12 bytes and an empty room still 4,
    // enough for LoadState to see that a list was given.
    std::vector<uint8_t> idBytes(idList.size() * 4);
    if (!idList.empty()) memcpy(idBytes.data(), idList.data(), idBytes.size());
    *ids = HandOut(idBytes);
    *idsSize = static_cast<int32_t>(idBytes.size());
    return true;
}

bool ZNSessionListener::LoadState(const uint8_t* state, int32_t stateSize, const uint8_t* ids, int32_t idsSize) {
    if (!state || stateSize <= 0) return false;
    RollbackSessionState& s = Rollback_Session();
    StateReader in(state, static_cast<size_t>(stateSize));
    uint64_t frame = 0;
    int32_t room = 0;
    if (!in.U64(&frame) || !in.I32(&room)) {
        Rollback_SetError("Rollback state is too short.");
        return false;
    }
    // Must come before the instances are read, because pending destroys are judged against this
    // frame. A later failure does not undo it.
    s.currentFrame = static_cast<int64_t>(frame);
    Rollback_SetCurrentFrame(s.currentFrame);
    std::vector<int32_t> idList;
    if (ids && idsSize >= 4) {
        // Whole entries only: 14 bytes give 3 ids and the last 2 bytes are ignored.
        idList.resize(static_cast<size_t>(idsSize) / 4);
        memcpy(idList.data(), ids, idList.size() * 4);
    } else {
        // Without ids, live instances cannot be matched to records. The state's room is entered if
        // it exists, its managed instances are cleared, and the records then make new ones.
        if (room != g_CurrentRoomIndex && Room_Exists(room)) Room_Switch(room);
        if (g_CurrentRoom) g_CurrentRoom->RemoveManagedInstances();
    }
    if (!Rollback_ReadManagedInstances(in, ids && idsSize >= 4 ? &idList : nullptr)) return false;
    // Checks the whole tail at once, so the inputs are not overwritten when the random state
    // behind them is cut off.
    if (in.Remaining() < s.lastInputs.size() + sizeof(RandomState)) {
        Rollback_SetError("Rollback state is too short.");
        return false;
    }
    in.Raw(s.lastInputs.data(), s.lastInputs.size());
    RandomState random;
    in.Raw(&random, sizeof(random));
    // Restored last, so random numbers drawn while the instances were being rebuilt leave no trace
    // in the sequence.
    Random_SetState(&random);
    return true;
}

bool ZNSessionListener::CompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) {
    if (!bytes || size <= 0) return false;
    // The worst-case size goes in and compress replaces it with the actual one, which trims the
    // block. The original size is not stored, so DecompressState has to find it by inflating.
    uLongf bound = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> block(bound);
    if (compress(block.data(), &bound, bytes, static_cast<uLong>(size)) != Z_OK || bound == 0) return false;
    block.resize(bound);
    *out = HandOut(block);
    *outSize = static_cast<int32_t>(bound);
    return true;
}

bool ZNSessionListener::DecompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) {
    if (!bytes || size <= 0) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(bytes);
    z.avail_in = static_cast<uInt>(size);
    std::vector<uint8_t> block;
    uint8_t chunk[16384];
    int rc = Z_OK;
    // Inflates in 16,384-byte chunks, as the final size is unknown: 40,000 bytes arrive as 16,384,
    // 16,384 and 7,232. Truncated input ends in Z_BUF_ERROR once inflate can make no progress,
    // which leaves the loop.
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof(chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        block.insert(block.end(), chunk, chunk + (sizeof(chunk) - z.avail_out));
        // Caps the output at 268,435,456 bytes, so a small input cannot expand without limit. The
        // code set here fails the check below even if the stream ended in this chunk.
        if (block.size() > (256u << 20)) rc = Z_MEM_ERROR;
    }
    // Reached from every exit of the loop, so zlib's internal state is released on failure too.
    inflateEnd(&z);
    if (rc != Z_STREAM_END || block.empty()) return false;
    *out = HandOut(block);
    *outSize = static_cast<int32_t>(block.size());
    return true;
}

bool ZNSessionListener::LogState(const char*, const uint8_t* state, int32_t size) {
    Rollback_DebugPrint("--------------------------\n");
    Rollback_PrintStateSummary(state, size);
    Rollback_DebugPrint("\n");
    for (int32_t k = 0; k < size; ++k) {
        Rollback_DebugPrint("%02x ", state[k]);
        // Breaks the dump after 32 bytes: k = 31 ends the first row.
        if ((k + 1) % 32 == 0) Rollback_DebugPrint("\n");
    }
    Rollback_DebugPrint("\n--------------------------\n");
    return false;
}

// The result says only that the comparison ran; true does not mean that the states are equal.
bool ZNSessionListener::CompareStates(const uint8_t* a, int32_t aSize, const uint8_t* b, int32_t bSize) {
    Rollback_DiffStates(a, aSize, b, bSize);
    return true;
}

// Once the game runs, avatars are no longer asked for.
bool ZNSessionListener::ArePlayersReady() {
    return Rollback_Session().gameRunning || Rollback_PlayersHaveAvatars();
}

bool ZNSessionListener::AdvanceFrame() {
    const auto advance = Rollback_Session().advanceFrame;
    return advance ? advance() : false;
}

// A case that breaks goes on to the script event at the end, with whatever fields it put in the
// struct. A case that returns changes the session only and the script hears nothing.
bool ZNSessionListener::OnEvent(const RollbackEvent& e) {
    RollbackSessionState& s = Rollback_Session();
    RValue param;
    Struct_New(&param);
    Struct_InitObject(&param);
    VXObjectBase* p = param.AsObject();
    int32_t p3 = 0;
    // The third parameter shares its bytes with the start of the payload, so it means something
    // only for codes that send a number there. memcpy avoids reading the bytes through an int32_t
    // pointer.
    memcpy(&p3, e.payload, 4);
    switch (e.code) {
    case RB_EVENT_CONNECTED:
        Rollback_DebugPrint("Connected to player %d.\n", e.p1);
        // The -1 marks a player without an instance yet, which the disconnect case checks before
        // looking one up.
        s.playerInstances.emplace_back(e.p1, -1);
        p->PutInt("player_id", e.p1);
        break;
    case RB_EVENT_SYNCHRONIZING:
        // A total of 0 (a malformed record) prints no percentage.
        if (e.p2 == 1 && p3 != 0) Rollback_DebugPrint("Synchronizing with player %d, progress: %d%%\n", e.p1, 100 / p3);
        p->PutInt("player_id", e.p1);
        p->PutInt("count", e.p2);
        p->PutInt("total", p3);
        break;
    case RB_EVENT_SYNCHRONIZED:
        Rollback_DebugPrint("Synchronized with player %d.\n", e.p1);
        p->PutInt("player_id", e.p1);
        break;
    case RB_EVENT_GAME_RUNNING: {
        Rollback_DebugPrint("Game is running! You are player %u.\n", static_cast<uint32_t>(s.localPlayer));
        if (!s.lateJoin) {
            // A sync test lists every player itself, numbered from 0. Otherwise only the local
            // player is added, as remote ones enter the list through their connected events.
            if (s.syncTest) {
                s.playerInstances.clear();
                for (int32_t k = 0; k < s.playerCount; ++k) s.playerInstances.emplace_back(k, -1);
            } else {
                s.playerInstances.emplace_back(s.localPlayer, -1);
            }
        }
        if (s.singlePlayer || s.syncTest) Rollback_MakeInputBuffers(s.playerCount);
        s.gameRunning = true;
        Rollback_SetCurrentFrame(s.currentFrame);
        // A late joiner stops here: a fresh seed and first animation frames would put it back at a
        // start the running game has left.
        if (s.lateJoin) return true;
        // A fixed seed and zeroed animation give repeated or parallel simulations the same
        // starting point.
        Random_SetSeed(0);
        if (g_CurrentRoom)
            for (CInstance* i = g_CurrentRoom->active.Head(); i; i = i->roomNext)
                if ((i->instanceFlags & IFLAG_MANAGED) && !(i->instanceFlags & (IFLAG_DEAD | IFLAG_DESTROY_PENDING)))
                    i->imageIndex = 0.0f;
        return true;
    }
    case RB_EVENT_DISCONNECTED: {
        Rollback_DebugPrint("Disconnected from player %u.\n", static_cast<uint32_t>(e.p1));
        auto& list = s.playerInstances;
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k].first != e.p1) continue;
            // The lookup may find nothing if the instance is already gone; the entry is erased
            // either way.
            if (list[k].second != -1)
                if (CInstance* i = CInstance_FindById(list[k].second))
                    Instance_Destroy(i, i, -1, true, false);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
        Rollback_SetPlayerStatus(e.p1, "DISCONNECTED");
        p->PutInt("player_id", e.p1);
        break;
    }
    case RB_EVENT_TIME_SYNC:
        // Turns frames into a deadline: 3 frames at 60 per second are 50,000 microseconds from
        // now. The check keeps a zero rate out of the division.
        if (s.frameRate > 0)
            s.timeSyncDeadlineMicros =
                Timer_GetMicros() + static_cast<int64_t>(static_cast<double>(e.p1) * 1000000.0 / s.frameRate);
        return true;
    case RB_EVENT_INTERRUPTED:
        Rollback_DebugPrint("Connection to player %u interrupted, timeout: %d\n", static_cast<uint32_t>(e.p1), e.p2);
        Rollback_SetPlayerStatus(e.p1, "INTERRUPTED");
        p->PutInt("player_id", e.p1);
        p->PutInt("timeout", e.p2);
        break;
    case RB_EVENT_RESUMED:
        Rollback_DebugPrint("Connection to player %u resumed.\n", static_cast<uint32_t>(e.p1));
        Rollback_SetPlayerStatus(e.p1, "RESUMED");
        p->PutInt("player_id", e.p1);
        break;
    case RB_EVENT_GAME_FULL:
        Rollback_DebugPrint("Game is full!\n");
        // Only raises a flag, so the script event below still runs within the current session.
        s.resetRequested = true;
        break;
    case RB_EVENT_PLAYER_ASSIGNED:
        Rollback_DebugPrint("Server says you are player %d of total %d players.\n", e.p1, e.p2);
        Random_SetSeed(0);
        s.currentFrame = 0;
        // A frame of 0 or more means joining a running game there: 240 sets currentFrame to 240,
        // while -1 leaves the fresh start at 0.
        if (p3 >= 0) {
            s.lateJoin = true;
            s.currentFrame = p3;
        }
        s.localPlayer = e.p1;
        s.playerCount = e.p2;
        s.connected = true;
        if (s.backend) {
            s.backend->SetInputFrameDelay(s.inputFrameDelay);
            s.backend->SetExtraLatency(s.extraLatency);
            if (s.usePlayerPrefs && !s.localPrefs.empty())
                s.backend->SetPlayerPrefs(s.localPrefs.data(), static_cast<int32_t>(s.localPrefs.size()));
        }
        // The new player count changes the input size, so the buffers are remade after playerCount
        // is known.
        Rollback_MakeInputBuffers(e.p2);
        p->PutInt("player_id", e.p1);
        p->PutInt("num_players", e.p2);
        break;
    case RB_EVENT_CLIENT_UNSUPPORTED:
        Rollback_DebugPrint("Client version unsupported\n");
        s.resetRequested = true;
        break;
    case RB_EVENT_PROTOCOL_UNSUPPORTED:
        Rollback_DebugPrint("Unsupported protocol version. Error: %s\n", PayloadText(e, 5).c_str());
        s.resetRequested = true;
        break;
    case RB_EVENT_GAME_ENDED:
        Rollback_DebugPrint("The game has ended. Error: %s\n", PayloadText(e, 4).c_str());
        s.multiplayerActive = false;
        g_RollbackMultiplayerActive = false;
        Collision_IncludeManaged();
        s.resetRequested = true;
        break;
    case RB_EVENT_CHAT: {
        const std::string text = PayloadText(e, offsetof(RollbackEvent, payload));
        if (e.p2 == -1) Rollback_DebugPrint("Received chat message from player %d to everyone: \"%s\".\n", e.p1, text.c_str());
        else Rollback_DebugPrint("Received chat message from player %d to %d: \"%s\".\n", e.p1, e.p2, text.c_str());
        p->PutString("message", text.c_str());
        p->PutInt("from", e.p1);
        p->PutInt("to", e.p2);
        break;
    }
    case RB_EVENT_PREFERENCES: {
        // The byte count comes with the event and drives the copies below, so it must fit the
        // payload: 800 is accepted, 801 refused. A refused event still reaches the script, with no
        // fields set.
        if (e.p2 < 0 || e.p2 > ROLLBACK_EVENT_PAYLOAD) {
            Rollback_DebugPrint("Preferences of player %d are too large (%d bytes).\n", e.p1, e.p2);
            break;
        }
        Rollback_DebugPrint("Preferences set for player %d.\n", e.p1);
        std::vector<uint8_t> bytes(e.payload, e.payload + e.p2);
        PlayerPrefsRecord record;
        record.byteCount = static_cast<uint32_t>(e.p2);
        record.set = 1;
        memcpy(record.data, e.payload, static_cast<size_t>(e.p2));
        RValue decoded;
        PlayerPrefs_Decode(record, &decoded);
        bool stored = false;
        // Replaces the player's earlier bytes, so setting preferences twice leaves one entry. The
        // raw bytes are stored here while the script gets the decoded value.
        for (auto& [player, prefs] : s.preferences)
            if (player == e.p1) {
                prefs = bytes;
                stored = true;
            }
        if (!stored) s.preferences.emplace_back(e.p1, bytes);
        p->PutValue("preferences", decoded);
        p->PutInt("player_id", e.p1);
        break;
    }
    case RB_EVENT_LATENCY_TOO_HIGH:
        Rollback_DebugPrint("Latency too high, not allowed to join game.\n");
        s.resetRequested = true;
        break;
    case RB_EVENT_PLAYER_JOINED: {
        Rollback_DebugPrint("Player %d joined the game.\n", e.p1);
        // Without a room no player object can be made, but the script event still follows.
        if (!g_CurrentRoom) break;
        RoomLayer* layer = Rollback_PlayerLayer();
        if (!layer) {
            Runtime_ReportError("%s", kRollbackNoPlayerLayer);
            break;
        }
        Rollback_CreatePlayerObject(layer, e.p1);
        break;
    }
    // Unknown codes also reach the script, with an empty struct.
    default:
        break;
    }
    // The id and parameter must be in place before the event runs, because its handlers read them
    // from the session.
    s.lastEventId = e.code;
    s.lastEventParam = param;
    PerformEventAll(EVENT_OTHER, kOtherRollbackEvent);
    return true;
}

}  // namespace Rollback
