// End-of-playback events: voices that end on the device thread or are stopped by the game are
// collected under one lock and posted as Other event 80 on the main thread, once per audio tick.
#include <algorithm>
#include <deque>
#include <map>

#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "data/ds_map.h"
#include "runtime/named_mutex.h"

namespace {

struct PlaybackRecord {
    int32_t voiceId;
    int32_t soundId;
    uint8_t wasStopped;
};

// Pairs voices with the ends of the sources they played on. A source handle can be reused before
// the next update, so pending keeps a queue of records per handle, oldest first, and ended may
// list a handle several times, but never more often than it has records. The outgoing queue holds
// records ready to post.
struct EndOfPlaybackManager {
    std::map<ALuint, std::deque<PlaybackRecord>> pending;
    std::deque<ALuint> ended;
    std::deque<PlaybackRecord> outgoing;
    CNamedMutex mutex{"EndOfPlaybackManager Mutex"};

    // Callers hold the mutex.
    size_t EndedCount(ALuint handle) const {
        return static_cast<size_t>(std::count(ended.begin(), ended.end(), handle));
    }
    size_t RecordCount(ALuint handle) const {
        auto it = pending.find(handle);
        return it == pending.end() ? 0 : it->second.size();
    }
};

EndOfPlaybackManager& Manager() {
    static EndOfPlaybackManager manager;
    return manager;
}

}  // namespace

void EndOfPlayback_AddVoice(int32_t voiceSlot, int32_t voiceId, int32_t soundId) {
    const ALuint handle = Audio_SourceHandle(voiceSlot);
    EndOfPlaybackManager& m = Manager();
    CNamedMutexLock hold(m.mutex);
    m.pending[handle].push_back({voiceId, soundId, 0});
}

void EndOfPlayback_MarkEnded(const ALuint* handles, int32_t count) {
    EndOfPlaybackManager& m = Manager();
    CNamedMutexLock hold(m.mutex);
    // A handle with no unended record is ignored, so a voice that is stopped and then also
    // reported by the mixer gives one event: with one record, the second mark finds 1 < 1 false.
    for (int32_t i = 0; i < count; ++i)
        if (m.EndedCount(handles[i]) < m.RecordCount(handles[i])) m.ended.push_back(handles[i]);
}

void EndOfPlayback_MarkStopped(int32_t voiceSlot) {
    const ALuint handle = Audio_SourceHandle(voiceSlot);
    EndOfPlaybackManager& m = Manager();
    CNamedMutexLock hold(m.mutex);
    if (m.EndedCount(handle) >= m.RecordCount(handle)) return;
    // The newest record is the voice now on the source; an older one that ended by itself keeps
    // wasStopped at 0. The check above guarantees that a record exists.
    m.pending[handle].back().wasStopped = 1;
    m.ended.push_back(handle);
}

void EndOfPlayback_Update() {
    EndOfPlaybackManager& m = Manager();
    std::deque<PlaybackRecord> posting;
    {
        CNamedMutexLock hold(m.mutex);
        for (ALuint handle : m.ended) {
            auto it = m.pending.find(handle);
            if (it == m.pending.end() || it->second.empty()) continue;
            // Marks and records are both in order, so each mark takes the handle's oldest record.
            m.outgoing.push_back(it->second.front());
            it->second.pop_front();
            if (it->second.empty()) m.pending.erase(it);
        }
        m.ended.clear();
        posting.swap(m.outgoing);
    }
    // Posted from a local queue after the lock is released, so the device thread does not wait
    // while maps are built.
    for (const PlaybackRecord& r : posting) {
        // The event's sound_id is the voice's id; the sound itself goes in asset_id.
        const int32_t map = DsMap_CreateWithPairs(3, "sound_id", static_cast<double>(r.voiceId), nullptr, "asset_id",
                                                  static_cast<double>(r.soundId), nullptr, "was_stopped",
                                                  static_cast<double>(r.wasStopped), nullptr);
        Audio_PostMapEvent(80, map);
    }
}

// Posts nothing itself: the remaining records wait in outgoing for the next EndOfPlayback_Update.
void EndOfPlayback_Reset() {
    EndOfPlaybackManager& m = Manager();
    CNamedMutexLock hold(m.mutex);
    for (auto& [handle, records] : m.pending)
        for (PlaybackRecord r : records) {
            r.wasStopped = 1;
            m.outgoing.push_back(r);
        }
    m.pending.clear();
    // A mark left here would end the next voice added on that handle.
    m.ended.clear();
}
