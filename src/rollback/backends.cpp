#include "rollback/backends.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int32_t PostChat(SessionListener* listener, const char* text, int32_t recipient) {
    RollbackEvent e;
    e.code = RB_EVENT_CHAT;
    e.p1 = 0;
    e.p2 = recipient;
    if (text) {
        strncpy(reinterpret_cast<char*>(e.payload), text, 127);
        e.payload[127] = 0;
    }
    listener->OnEvent(e);
    return RB_OK;
}

void OrInto(GameInput& input, const uint8_t* bytes, int32_t count) {
    const int32_t n = std::clamp(count, 0, GAMEINPUT_MAX_BYTES);
    for (int32_t k = 0; k < n; ++k) input.bits[k] |= bytes[k];
}

}  // namespace

// ---- Single player ----------------------------------------------------------------------------------

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs)
    : m_listener(listener), m_manualStart(manualStart), m_usePrefs(usePrefs) {}

int32_t SinglePlayerBackend::Poll() {
    if (!m_running && ((!m_manualStart && !m_usePrefs) || m_started)) {
        RollbackEvent e;
        e.code = RB_EVENT_GAME_RUNNING;
        m_running = true;
        m_listener->OnEvent(e);
    }
    return RB_OK;
}

int32_t SinglePlayerBackend::AddPlayer(const RollbackPlayer& player, int32_t* handle) {
    if (player.number != 1) return RB_ERR_BAD_PLAYER;
    *handle = 0;
    return RB_OK;
}

int32_t SinglePlayerBackend::AddLocalInput(int32_t, const uint8_t* bytes, int32_t count) {
    if (!m_running) return RB_ERR_NOT_RUNNING;
    OrInto(m_input, bytes, count);
    return RB_OK;
}

int32_t SinglePlayerBackend::SyncInput(uint8_t* out, int32_t count, int32_t* disconnectFlags) {
    memcpy(out, m_input.bits, static_cast<size_t>(std::clamp(count, 0, GAMEINPUT_MAX_BYTES)));
    if (disconnectFlags) *disconnectFlags = 0;
    return RB_OK;
}

int32_t SinglePlayerBackend::AdvanceFrame() {
    ++m_frame;
    memset(m_input.bits, 0, sizeof(m_input.bits));
    return RB_OK;
}

int32_t SinglePlayerBackend::StartGame() {
    if (m_usePrefs && !m_prefsSent) return RB_ERR_BAD_STATE;
    m_started = true;
    return RB_OK;
}

int32_t SinglePlayerBackend::SendChat(const char* text, int32_t recipient) {
    return PostChat(m_listener, text, recipient);
}

// ---- Sync test --------------------------------------------------------------------------------------

SyncTestBackend::SyncTestBackend(SessionListener* listener, const char*, int32_t players, int32_t inputSize,
                                 bool manualStart, bool usePrefs)
    : m_listener(listener),
      m_players(std::clamp(players, 1, 4)),
      m_inputSize(std::clamp(inputSize, 0, GAMEINPUT_MAX_BYTES)),
      m_manualStart(manualStart),
      m_usePrefs(usePrefs) {
    SyncConfig config;
    config.listener = listener;
    config.predictionFrames = 8;
    m_sync.Init(config);
}

SyncTestBackend::~SyncTestBackend() = default;

int32_t SyncTestBackend::Poll() {
    if (!m_running && ((!m_manualStart && !m_usePrefs) || m_started)) {
        RollbackEvent e;
        e.code = RB_EVENT_GAME_RUNNING;
        m_running = true;
        m_listener->OnEvent(e);
    }
    return RB_OK;
}

int32_t SyncTestBackend::AddPlayer(const RollbackPlayer& player, int32_t* handle) {
    if (player.number < 1 || player.number > m_players) return RB_ERR_BAD_PLAYER;
    *handle = player.number - 1;
    return RB_OK;
}

int32_t SyncTestBackend::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t count) {
    if (!m_running) return RB_ERR_NOT_RUNNING;
    if (handle < 0 || handle >= m_players) return RB_ERR_BAD_PLAYER;
    OrInto(m_current[handle], bytes, count);
    return RB_OK;
}

int32_t SyncTestBackend::SyncInput(uint8_t* out, int32_t, int32_t* disconnectFlags) {
    if (m_resimulating) {
        for (int32_t p = 0; p < m_players; ++p) m_last[p] = m_saved.inputs[p];
    } else {
        if (m_sync.FrameCount() == 0) m_sync.SaveCurrentFrame();
        if (m_randomInput)
            for (int32_t p = 1; p < m_players; ++p)
                for (int32_t k = 0; k < m_inputSize; ++k) m_current[p].bits[k] = static_cast<uint8_t>(m_random());
        for (int32_t p = 0; p < m_players; ++p) m_last[p] = m_current[p];
    }
    for (int32_t p = 0; p < m_players; ++p)
        memcpy(out + p * m_inputSize, m_last[p].bits, static_cast<size_t>(m_inputSize));
    if (disconnectFlags) *disconnectFlags = 0;
    return RB_OK;
}

int32_t SyncTestBackend::AdvanceFrame() {
    const int32_t f = m_sync.FrameCount();
    m_sync.IncrementFrame();
    for (GameInput& g : m_current) memset(g.bits, 0, sizeof(g.bits));
    if (m_resimulating) return RB_OK;
    const SavedFrame& last = m_sync.GetLastSavedFrame();
    m_saved.frame = f + 1;
    for (int32_t p = 0; p < m_players; ++p) m_saved.inputs[p] = m_last[p];
    m_saved.state.assign(last.state, last.state + (last.state ? last.stateSize : 0));
    m_saved.checksum = last.checksum;
    if (f == m_skipFrame || f == m_skipFrame + 1) {
        m_lastVerified = f + 1;
        return RB_OK;
    }
    if (f + 1 <= m_lastVerified) return RB_OK;
    m_sync.LoadFrame(m_lastVerified);
    m_resimulating = true;
    m_listener->AdvanceFrame();
    if (m_saved.frame != m_sync.FrameCount())
        fprintf(stderr, "Frame number %d does not match saved frame number %d\n", m_sync.FrameCount(), m_saved.frame);
    const SavedFrame& again = m_sync.GetLastSavedFrame();
    if (again.checksum != m_saved.checksum) {
        m_listener->LogState("state-original.log", m_saved.state.data(), static_cast<int32_t>(m_saved.state.size()));
        m_listener->LogState("state-rollback.log", again.state, again.stateSize);
        m_listener->CompareStates(m_saved.state.data(), static_cast<int32_t>(m_saved.state.size()), again.state,
                                  again.stateSize);
        fprintf(stderr, "Checksum for frame %d does not match saved (%d != %d)\n", f + 1,
                static_cast<int32_t>(again.checksum), static_cast<int32_t>(m_saved.checksum));
    }
    m_lastVerified = f + 1;
    m_resimulating = false;
    return RB_OK;
}

int32_t SyncTestBackend::SetRandomInput(uint8_t on) {
    m_randomInput = on != 0;
    return RB_OK;
}

int32_t SyncTestBackend::SyncOnFrame(int32_t) {
    m_skipFrame = m_sync.FrameCount();
    return RB_OK;
}

int32_t SyncTestBackend::StartGame() {
    if (m_usePrefs && !m_prefsSent) return RB_ERR_BAD_STATE;
    m_started = true;
    return RB_OK;
}

int32_t SyncTestBackend::SendChat(const char* text, int32_t recipient) { return PostChat(m_listener, text, recipient); }

int32_t SyncTestBackend::SetPlayerPrefsFor(const uint8_t* bytes, int32_t count, int32_t player) {
    if (!m_usePrefs || m_running) return RB_ERR_BAD_STATE;
    if (count > ROLLBACK_EVENT_PAYLOAD) return RB_ERR_TOO_LARGE;
    RollbackEvent e;
    e.code = RB_EVENT_PREFERENCES;
    e.p1 = player;
    e.p2 = std::max(count, 0);
    if (bytes && count > 0) memcpy(e.payload, bytes, static_cast<size_t>(count));
    m_listener->OnEvent(e);
    m_prefsSent = true;
    return RB_OK;
}

int32_t SyncTestBackend::GetConfirmedFrame() {
    const int32_t frame = m_sync.FrameCount() - (m_resimulating ? 0 : 1);
    return frame < 0 ? 0 : frame;
}
