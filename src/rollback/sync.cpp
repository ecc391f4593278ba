/*
 * Keeps the recent states of a rollback session so that play can return to an earlier frame, and
 * writes the log and assertion output that go with it. IncrementFrame raises the frame count and
 * saves; SaveCurrentFrame takes a serialised state from the listener into a ring indexed by frame
 * number; LoadFrame hands a stored state back and rewinds the count. The buffers come from the
 * listener and return to it, so Init must precede a save or load and the listener must outlive the
 * Sync. A failed check ends the process.
 */
#include "rollback/sync.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/process_id.h"
#include "rollback/listener.h"
#include "rollback/state_codec.h"

#define SYNC_ASSERT(cond, file) \
    do {                        \
        if (!(cond)) Rollback_AssertFailed(#cond, file, __LINE__); \
    } while (0)

namespace {

std::once_flag g_logOnce;
bool g_logOn = false;
bool g_logFileOn = false;
int64_t g_logStart = 0;
FILE* g_logFile = nullptr;

int64_t MonotonicMillis() {
    const int64_t frequency = Platform_ClockFrequency();
    // The divisor is whole ticks per millisecond: at 10,000,000 ticks a second it is 10,000, so a
    // counter of 25,000,000 gives 2500.
    if (frequency > 0) return Platform_ClockCounter() / (frequency / 1000 > 0 ? frequency / 1000 : 1);
    return Platform_ClockTickMillis();
}

}  // namespace

bool Rollback_EnvFlag(const char* name) {
    const char* value = getenv(name);
    if (!value) return false;
    const size_t length = strlen(value);
    if (length == 0 || length >= 1024) return false;
    // atoi stops at the first character that is no digit, so "2x" switches on, while "0" and "yes"
    // read as 0 and fall through to the "true" comparison.
    if (atoi(value) != 0) return true;
    return strcasecmp(value, "true") == 0;
}

void Rollback_ResetLogForTests() {
    // A once_flag cannot be assigned or reset, so it is destroyed and built again in place; the
    // next log call then reads the switches anew.
    g_logOnce.~once_flag();
    new (&g_logOnce) std::once_flag();
    g_logOn = g_logFileOn = false;
    if (g_logFile) fclose(g_logFile);
    g_logFile = nullptr;
}

void Rollback_Log(const char* format, ...) {
    std::call_once(g_logOnce, [] {
        g_logOn = Rollback_EnvFlag("zanther_rollback_log");
        if (g_logOn) {
            g_logFileOn = Rollback_EnvFlag("zanther_rollback_log_file");
            g_logStart = MonotonicMillis();
        }
    });
    if (!g_logOn) return;
    // Opened by the first line that needs it. If the open fails, the line goes to standard output
    // and the next call tries again.
    if (g_logFileOn && !g_logFile) {
        char name[64];
        snprintf(name, sizeof(name), "log-%d.log", Platform_ProcessId());
        g_logFile = fopen(name, "w");
    }
    FILE* out = g_logFile ? g_logFile : stdout;
    // An elapsed 12345 ms prints as "12.345 : ".
    const uint32_t elapsed = static_cast<uint32_t>(MonotonicMillis() - g_logStart);
    fprintf(out, "%u.%03u : ", elapsed / 1000, elapsed % 1000);
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    fflush(out);
}

void Rollback_AssertFailed(const char* condition, const char* file, int line) {
    char text[1024];
    snprintf(text, sizeof(text), "Assertion: %s @ %s:%d (pid:%d)", condition, file, line, Platform_ProcessId());
    Rollback_Log("%s\n\n\n\n", text);
    // Without a display (headless, the offscreen driver) the text goes to standard error instead.
    Dialog_MessageBox("Rollback Assertion Failed", text);
    // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
    // written out first.
    fflush(nullptr);
    std::_Exit(1);
}

// ---- Input records ----------------------------------------------------------------------------------

void GameInput::Init(const uint8_t* bytes, int32_t new_size) {
    SYNC_ASSERT(new_size, "rollback/game_input");
    SYNC_ASSERT(new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS, "rollback/game_input");
    frame = -1;
    reserved = -1;
    size = new_size;
    // Cleared in full first, so the bytes past new_size are zero and a null source gives an
    // all-zero input.
    memset(bits, 0, sizeof(bits));
    if (bytes) memcpy(bits, bytes, static_cast<size_t>(new_size));
}

void InputQueue::Init(int32_t playerId, int32_t inputSize) {
    id = playerId;
    firstFrame = 1;
    for (int32_t& m : markers) m = -1;
    for (GameInput& r : records) r.Init(nullptr, inputSize);
    prediction.Init(nullptr, inputSize);
}

// ---- Saved frames -----------------------------------------------------------------------------------

Sync::~Sync() {
    for (SavedFrame& f : m_ring) {
        if (m_listener && f.state) m_listener->FreeBuffer(f.state);
        if (m_listener && f.idList) m_listener->FreeBuffer(f.idList);
    }
    delete[] m_queues;
}

void Sync::Init(const SyncConfig& config) {
    m_config = config;
    m_listener = config.listener;
    m_frameCount = 0;
    delete[] m_queues;
    m_queues = nullptr;
    if (config.playerCount > 0) {
        m_queues = new InputQueue[config.playerCount];
        for (int32_t i = 0; i < config.playerCount; ++i) m_queues[i].Init(i, config.inputSize);
    }
}

void Sync::SaveCurrentFrame() {
    // The new state is made beside the ring entry: a save that fails keeps no frame (a later load
    // of an empty one could only end the process) and leaves the last saved frame as it was.
    SavedFrame made;
    made.frame = m_frameCount;
    Rollback_ClearError();
    if (!m_listener->SaveState(&made.state, &made.stateSize, &made.idList, &made.idListSize) || !made.state ||
        made.stateSize <= 0) {
        // A refused save may still have handed over a buffer, which nothing else would free.
        if (made.state) m_listener->FreeBuffer(made.state);
        if (made.idList) m_listener->FreeBuffer(made.idList);
        Rollback_RaiseError("Rollback state could not be saved.");
        return;
    }
    // Frame 25 lands on entry 3 (25 % 22) and takes the place of frame 3.
    SavedFrame& entry = m_ring[m_frameCount % SYNC_RING_SIZE];
    if (entry.state) m_listener->FreeBuffer(entry.state);
    if (entry.idList) m_listener->FreeBuffer(entry.idList);
    // A plain copy: from here the ring entry, not the local, owns both buffers.
    entry = made;
    entry.checksum = Rollback_StateChecksum(entry.state, static_cast<size_t>(entry.stateSize));
    Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", entry.frame, entry.stateSize, entry.checksum);
    m_lastSavedFrame = m_frameCount;
}

void Sync::IncrementFrame() {
    // Raised before the save, so the state is filed under the new number; a failed save does not
    // lower it again.
    ++m_frameCount;
    SaveCurrentFrame();
}

void Sync::LoadFrame(int32_t frame) {
    SavedFrame* state = &m_ring[(frame % SYNC_RING_SIZE + SYNC_RING_SIZE) % SYNC_RING_SIZE];
    // The entry may have been reused: once frame 25 is saved, asking for frame 3 stops here. Frame
    // 0 before any save passes, since a fresh entry also says 0, and is stopped by the state check
    // below.
    SYNC_ASSERT(state->frame == frame, "rollback/sync");
    Rollback_Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", state->frame, state->stateSize,
                 state->checksum);
    SYNC_ASSERT(state->state && state->stateSize, "rollback/sync");
    Rollback_ClearError();
    if (!m_listener->LoadState(state->state, state->stateSize, state->idList, state->idListSize)) {
        // What was read stays read; the frame count does not claim a frame that was not loaded.
        Rollback_RaiseError("Rollback state could not be loaded.");
        return;
    }
    // Going back from 13 to 10 makes the next increment save frame 11 over the old 11.
    m_frameCount = state->frame;
    m_lastSavedFrame = state->frame;
}

const SavedFrame& Sync::GetLastSavedFrame() const {
    // Before any save this picks entry 0, whose state is still null.
    const int32_t at = m_lastSavedFrame < 0 ? 0 : m_lastSavedFrame % SYNC_RING_SIZE;
    return m_ring[at];
}
