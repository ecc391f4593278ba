// Saved frames of a rollback session: a ring of the most recent serialised states with their
// checksums, the fixed-size input record of one player, and the rollback log.
#pragma once

#include <cstdint>

class SessionListener;

constexpr int32_t GAMEINPUT_MAX_BYTES = 30;
constexpr int32_t GAMEINPUT_MAX_PLAYERS = 1;  // the 30 bytes hold every player of a frame together
constexpr int32_t SYNC_RING_SIZE = 22;

struct GameInput {
    int32_t frame = -1;
    int32_t reserved = -1;
    int32_t size = 0;
    uint8_t bits[GAMEINPUT_MAX_BYTES] = {};
    void Init(const uint8_t* bytes, int32_t newSize);
};

struct SavedFrame {
    uint8_t* state = nullptr;
    int32_t stateSize = 0;
    uint8_t* idList = nullptr;
    int32_t idListSize = 0;
    int32_t frame = 0;
    uint32_t checksum = 0;
};

struct SyncConfig {
    SessionListener* listener = nullptr;
    int32_t predictionFrames = 8;
    int32_t playerCount = 0;
    int32_t inputSize = 0;
};

struct InputQueue {
    int32_t id = -1;
    int32_t firstFrame = 1;
    int32_t markers[5] = {-1, -1, -1, -1, -1};
    int32_t count = 0;
    GameInput records[128];
    GameInput prediction;
    void Init(int32_t playerId, int32_t inputSize);
};

class Sync {
public:
    Sync() = default;
    virtual ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void Init(const SyncConfig& config);
    // A save or load that the listener refuses raises its error as a runtime error; a failed save
    // keeps no frame, a failed load leaves the frame count as it was.
    void SaveCurrentFrame();
    void IncrementFrame();
    void LoadFrame(int32_t frame);
    const SavedFrame& GetLastSavedFrame() const;
    int32_t FrameCount() const { return m_frameCount; }

private:
    SessionListener* m_listener = nullptr;
    SavedFrame m_ring[SYNC_RING_SIZE];
    int32_t m_lastSavedFrame = -1;
    SyncConfig m_config;
    int32_t m_frameCount = 0;
    InputQueue* m_queues = nullptr;
};

// One log line (the caller's format, after an elapsed-time prefix) when "zanther_rollback_log" is on: to
// "log-<pid>.log" in the working directory when "zanther_rollback_log_file" is on too, else standard output.
void Rollback_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An environment switch: on for a leading non-zero integer or "true" in any case.
bool Rollback_EnvFlag(const char* name);
// A failed internal check: logged, shown in a box when a display exists, then the process ends
// with code 1.
[[noreturn]] void Rollback_AssertFailed(const char* condition, const char* file, int line);
// Tests: forget the remembered log switches and start time.
void Rollback_ResetLogForTests();
