// The two local back ends of a rollback session: single player (start gate and input pass-
// through) and the sync test (every frame simulated twice and the two states' checksums compared).
#pragma once

#include <cstdint>
#include <random>

#include "rollback/listener.h"
#include "rollback/sync.h"

// Gives a session one call surface for whatever back end it runs, with an int32_t result code from
// the calls and -1 as the confirmed frame of a back end that has none. Player and input handling
// are pure virtual, Poll and AdvanceFrame succeed by default, and the remaining requests answer
// RB_ERR_UNSUPPORTED until a class overrides them. Both derived classes keep the SessionListener
// pointer from their constructor: one tracks a single frame counter and input, the other a Sync,
// per-player inputs and a saved frame to compare with.
enum RollbackResult : int32_t {
    RB_OK = 0,
    RB_ERR_NO_SESSION = 1,
    RB_ERR_BAD_PLAYER = 3,
    RB_ERR_UNSUPPORTED = 5,
    RB_ERR_NOT_RUNNING = 6,
    RB_ERR_BAD_STATE = 11,
    RB_ERR_TOO_LARGE = 14,
};

struct RollbackPlayer {
    int32_t kind = 0;
    int32_t number = 1;  // from 1
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual int32_t Poll() { return RB_OK; }
    virtual int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle) = 0;
    virtual int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t count) = 0;
    virtual int32_t SyncInput(uint8_t* out, int32_t count, int32_t* disconnectFlags) = 0;
    virtual int32_t AdvanceFrame() { return RB_OK; }
    // The player-assigned event calls this, SetExtraLatency and SetPlayerPrefs without looking at
    // the result, so a back end that keeps the default simply goes without the setting.
    virtual int32_t SetInputFrameDelay(int32_t) { return RB_ERR_UNSUPPORTED; }
    virtual int32_t SetRandomInput(uint8_t) { return RB_ERR_UNSUPPORTED; }
    virtual int32_t SyncOnFrame(int32_t) { return RB_ERR_UNSUPPORTED; }
    virtual int32_t StartGame() { return RB_ERR_UNSUPPORTED; }
    virtual int32_t SendChat(const char*, int32_t) { return RB_ERR_UNSUPPORTED; }
    virtual int32_t SetPlayerPrefsFor(const uint8_t*, int32_t, int32_t) { return RB_ERR_UNSUPPORTED; }
    virtual int32_t SetPlayerPrefs(const uint8_t*, int32_t) { return RB_ERR_UNSUPPORTED; }
    virtual int32_t SetExtraLatency(int32_t) { return RB_ERR_UNSUPPORTED; }
    virtual int32_t GetConfirmedFrame() { return -1; }
};

class SinglePlayerBackend final : public Backend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs);
    int32_t Poll() override;
    int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle) override;
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t count) override;
    int32_t SyncInput(uint8_t* out, int32_t count, int32_t* disconnectFlags) override;
    int32_t AdvanceFrame() override;
    // Accepted with no effect, where the base would answer RB_ERR_UNSUPPORTED.
    int32_t SyncOnFrame(int32_t) override { return RB_OK; }
    int32_t StartGame() override;
    int32_t SendChat(const char* text, int32_t recipient) override;
    int32_t GetConfirmedFrame() override { return m_frame; }

private:
    SessionListener* m_listener;
    bool m_running = false;
    int32_t m_frame = -1;
    GameInput m_input;
    bool m_manualStart;
    bool m_usePrefs;
    bool m_prefsSent = false;
    bool m_started = false;
};

class SyncTestBackend final : public Backend {
public:
    SyncTestBackend(SessionListener* listener, const char* gameName, int32_t players, int32_t inputSize,
                    bool manualStart, bool usePrefs);
    ~SyncTestBackend() override;
    int32_t Poll() override;
    int32_t AddPlayer(const RollbackPlayer& player, int32_t* handle) override;
    int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t count) override;
    int32_t SyncInput(uint8_t* out, int32_t count, int32_t* disconnectFlags) override;
    int32_t AdvanceFrame() override;
    int32_t SetRandomInput(uint8_t on) override;
    int32_t SyncOnFrame(int32_t) override;
    int32_t StartGame() override;
    int32_t SendChat(const char* text, int32_t recipient) override;
    int32_t SetPlayerPrefsFor(const uint8_t* bytes, int32_t count, int32_t player) override;
    // Preferences given without a player go to player 0.
    int32_t SetPlayerPrefs(const uint8_t* bytes, int32_t count) override { return SetPlayerPrefsFor(bytes, count, 0); }
    int32_t GetConfirmedFrame() override;

private:
    SessionListener* m_listener;
    Sync m_sync;
    int32_t m_players;
    int32_t m_inputSize;
    int32_t m_lastVerified = 0;
    int32_t m_skipFrame = -1;
    bool m_resimulating = false;
    bool m_running = false;
    bool m_randomInput = true;
    bool m_manualStart;
    bool m_usePrefs;
    bool m_started = false;
    bool m_prefsSent = false;
    // Four slots, as in m_last and m_saved.inputs: an index into them must stay in 0 to 3,
    // whatever m_players says.
    GameInput m_current[4];
    GameInput m_last[4];
    // The state vector owns its bytes, unlike the buffers SaveState hands out, which must go back
    // through the listener's FreeBuffer.
    struct {
        int32_t frame = 0;
        uint32_t checksum = 0;
        std::vector<uint8_t> state;
        GameInput inputs[4];
    } m_saved;
    // The fixed seed gives the same sequence in each run, so a mismatch can be repeated. LoadState
    // restores only the runtime's random state, so a load does not rewind this generator.
    std::minstd_rand m_random{0x5eed};  // its own generator: never the script's
};
