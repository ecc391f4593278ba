// The session listener: turns the game into a saved state and back, logs and compares states,
// runs one more frame for a re-simulating back end, and turns session events into the script
// event Other 78 with rollback_event_id and rollback_event_param set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rollback/players.h"
#include "runtime/value.h"

constexpr int32_t ROLLBACK_EVENT_PAYLOAD = 800;

// The codes of the events a back end reports to the session listener.
enum RollbackEventCode : int32_t {
    RB_EVENT_CONNECTED = 1000,             // to player p1
    RB_EVENT_SYNCHRONIZING = 1001,         // with player p1: step p2 of p3
    RB_EVENT_SYNCHRONIZED = 1002,          // with player p1
    RB_EVENT_GAME_RUNNING = 1003,
    RB_EVENT_DISCONNECTED = 1004,          // from player p1
    RB_EVENT_TIME_SYNC = 1005,             // wait p1 frames
    RB_EVENT_INTERRUPTED = 1006,           // the connection to player p1, timeout p2
    RB_EVENT_RESUMED = 1007,               // the connection to player p1
    RB_EVENT_GAME_FULL = 1008,
    RB_EVENT_PLAYER_ASSIGNED = 1009,       // you are player p1 of p2, joining at frame p3 (>= 0)
    RB_EVENT_CLIENT_UNSUPPORTED = 1010,
    RB_EVENT_PROTOCOL_UNSUPPORTED = 1011,  // the error text from payload byte 5
    RB_EVENT_GAME_ENDED = 1012,            // the error text from payload byte 4
    RB_EVENT_CHAT = 1013,                  // from player p1 to p2 (-1: everyone)
    RB_EVENT_PREFERENCES = 1014,           // of player p1, p2 bytes
    RB_EVENT_LATENCY_TOO_HIGH = 1015,
    RB_EVENT_PLAYER_JOINED = 1016,         // player p1
};

struct RollbackEvent {
    int32_t code = 0;
    int32_t p1 = 0;
    int32_t p2 = 0;
    uint8_t payload[ROLLBACK_EVENT_PAYLOAD] = {};
};

class SessionListener {
public:
    virtual bool SaveState(uint8_t** state, int32_t* stateSize, uint8_t** ids, int32_t* idsSize) = 0;
    virtual bool CompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) = 0;
    virtual bool LoadState(const uint8_t* state, int32_t stateSize, const uint8_t* ids, int32_t idsSize) = 0;
    virtual bool DecompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) = 0;
    virtual bool LogState(const char* fileName, const uint8_t* state, int32_t size) = 0;
    virtual bool CompareStates(const uint8_t* a, int32_t aSize, const uint8_t* b, int32_t bSize) = 0;
    virtual uint8_t* AllocBuffer(int32_t size) = 0;
    virtual void FreeBuffer(uint8_t* buffer) = 0;
    virtual bool AdvanceFrame() = 0;
    virtual bool OnEvent(const RollbackEvent& event) = 0;
    virtual bool ArePlayersReady() = 0;
    virtual ~SessionListener() = default;
};

// What the session keeps that the listener reads and writes. The session module owns the real
// values; tests set them directly.
struct RollbackSessionState {
    int64_t currentFrame = 0;
    int32_t localPlayer = 0;
    int32_t playerCount = 1;
    int32_t inputSize = 2;
    bool lateJoin = false;
    bool syncTest = false;
    bool singlePlayer = false;
    bool gameRunning = false;
    bool connected = false;
    int32_t lastInstanceBlockBytes = 0;
    int32_t lastInstanceCount = 0;
    std::vector<uint8_t> lastInputs;  // inputSize x playerCount bytes
    std::vector<std::pair<int32_t, int32_t>> playerInstances;  // player -> instance id (-1 none)
    std::map<int32_t, RollbackPlayerInfo> players;  // the player table
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> preferences;
    int32_t lastEventId = 0;  // as a session reset leaves it
    RValue lastEventParam;
    // Asked of the session by the events that end a game (it resets at the end of the frame).
    bool resetRequested = false;
    bool multiplayerActive = false;
    // Time sync: frames the session waits, as a deadline of Timer_GetMicros.
    double frameRate = 60.0;
    int64_t timeSyncDeadlineMicros = 0;
    // What a server assignment hands the back end.
    class Backend* backend = nullptr;
    int32_t inputFrameDelay = 0;
    int32_t extraLatency = 0;
    bool usePlayerPrefs = false;
    std::vector<uint8_t> localPrefs;  // encoded; empty when not set
    // The players' object and the layer it is made on ("Instances" when empty).
    int32_t playerObject = -1;
    std::string playerLayerName;
    // Runs one frame again (the step and the back end's frame end); set by whoever drives frames.
    bool (*advanceFrame)() = nullptr;
};
RollbackSessionState& Rollback_Session();
void Rollback_MakeInputBuffers(int32_t players);

// The rollback module's trace: one formatted line on the debug console (nothing without one), cut
// at 1,199 characters.
void Rollback_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace Rollback {
class ZNSessionListener final : public SessionListener {
public:
    bool SaveState(uint8_t** state, int32_t* stateSize, uint8_t** ids, int32_t* idsSize) override;
    bool CompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) override;
    bool LoadState(const uint8_t* state, int32_t stateSize, const uint8_t* ids, int32_t idsSize) override;
    bool DecompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) override;
    bool LogState(const char* fileName, const uint8_t* state, int32_t size) override;
    bool CompareStates(const uint8_t* a, int32_t aSize, const uint8_t* b, int32_t bSize) override;
    uint8_t* AllocBuffer(int32_t size) override { return new uint8_t[size > 0 ? size : 1]; }
    void FreeBuffer(uint8_t* buffer) override { delete[] buffer; }
    bool AdvanceFrame() override;
    bool OnEvent(const RollbackEvent& event) override;
    bool ArePlayersReady() override;
};
ZNSessionListener& Listener();
}  // namespace Rollback

// Prints the summary of a saved state to the debug console; false when it cannot be read.
bool Rollback_PrintStateSummary(const uint8_t* state, int32_t size);
// Prints where two states differ (instance by instance) to the debug console.
void Rollback_DiffStates(const uint8_t* orig, int32_t origSize, const uint8_t* rollback, int32_t rollbackSize);
