// Sync groups: several Ogg sounds (tracks) played in lock step for layered music. A worker
// thread, "Ogg Sync Thread", decodes every track and mixes them, each with its sound's gain, into
// two alternating 16 KB buffers queued on the group's own source. A group's index is its slot in
// the sync-group table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cAudio_Sound;

// A new group (every track loops, or none) and its index; the thread starts now. When it cannot,
// the slot keeps an emptied group on which every operation does nothing.
int32_t Audio_CreateSyncGroup(bool loop);
// Ends the group's thread and frees it; an index without a group is ignored.
void Audio_DestroySyncGroup(int32_t group);
// Adds the sound as the group's next track: its index, or -1 (with a debug-console line) when audio
// is off, the sound is missing, not Ogg, in an unloaded group, a streamed file is missing or the
// group is full or emptied. An index naming no group adds nothing and gives 0.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StartSyncGroup(int32_t group);  // only when the group has tracks
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
// A paused group counts as playing. Both are false while audio is disabled.
bool Audio_SyncGroupIsPlaying(int32_t group);
bool Audio_SyncGroupIsPaused(int32_t group);
// Seconds played, or -1.
double Audio_SyncGroupTrackPosition(int32_t group);

// Main thread, every audio tick: pending error texts go to the debug console; failed groups are freed.
void SyncGroup_Update();
// Frees every group (audio shutdown, a change of the channel count).
void SyncGroup_DestroyAll();
// Whether a group's track holds the sound (a destroyed stream waits for it).
bool SyncGroup_HoldsSound(const cAudio_Sound* sound);
// Whether a group's thread reads (or is about to read) the sound's data: a track of it that
// plays or is paused, or any command of its group still being carried out. An unloading audio
// group keeps its data while this holds for one of its sounds.
bool SyncGroup_DecodesSound(const cAudio_Sound* sound);

// What the debug overlay shows of a group.
struct SyncGroupDebugInfo {
    int32_t usedCount = 0;
    bool exists = false;
    int32_t trackCount = 0;
    int32_t failCount = 0;
    int32_t queuedBuffers = 0;
    int32_t playState = 0;  // 0 stopped, 1 playing, 2 paused
    int64_t syncPosition = 0;
    int32_t sourceState = 0;    // the group source's AL state
    int32_t sampleOffset = 0;   // the source's AL_SAMPLE_OFFSET
    struct Track {
        bool hasSound = false;
        std::string soundName;
        int64_t totalSamples = 0;
        int32_t channels = 1;
        int32_t rate = 44100;
        float gain = 0.0f;
        int64_t length = 0;
    };
    std::vector<Track> tracks;  // the first trackCount tracks
};
SyncGroupDebugInfo SyncGroup_DebugInfo(int32_t group);

// Tests: the thread of the next groups cannot be started.
void SyncGroup_SetThreadStartFails(bool fails);
// Test seam (a group's thread runs its passes on its own clock, so a test could not order them
// against the mixer's steps): the next groups start no thread, and SyncGroup_ServiceAll runs one
// pass of each of them on the caller's thread.
void SyncGroup_SetDrivenByCaller(bool driven);
void SyncGroup_ServiceAll();
