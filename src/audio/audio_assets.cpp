// Sound assets and audio groups: the AGRP, SOND and AUDO chunk readers, the sounds' playable
// data, and the groups kept in "audiogroup%d.dat" files that load on their own thread.
#include <atomic>
#include <cstdio>

#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/audio_ogg.h"
#include "audio/sync_group.h"
#include "data/ds_map.h"
#include "data/file_locations.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/named_mutex.h"
#include "runtime/thread.h"

namespace {

// The chunk readers build the sound and group tables, ReadWAVs points each sound at its bytes
// inside a loaded file, and Audio_LoadSoundData makes those bytes playable by the sound's kind.
// Groups from 1 up cycle through the four states named here, which are indexed by state. A load or
// unload call starts a change and AudioGroup_Tick finishes it, so the tick has to keep running.
// Audio_PrepareSounds must come after the tables are read, because it counts the sounds a group
// load requires. Sounds borrow the file bytes, so a group's file is freed only after its sounds
// let go.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// The loader thread writes only loadedCount and progress here; the state is changed by the load
// and unload calls and by the tick.
struct CAudioGroup {
    int32_t state = AGS_UNLOADED;
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t soundsListed = 0;
    std::atomic<int32_t> loadedCount{0};
    int32_t progress = 0;
    // Set to 1 only when the last load really got a thread, so the tick knows whether there is one
    // to join.
    uint8_t threadStarted = 0;
    // Owned by the group and freed through MemoryManager. The group's sounds point into it while
    // it is loaded.
    uint8_t* fileData = nullptr;
    std::string name;
    // Made at the first load and used again for later ones; deleted with the group.
    ThreadRecord* loadThread = nullptr;
    std::vector<cAudio_Sound*> sounds;
    CAudioGainRamp gain{1.0f};

    ~CAudioGroup() {
        // The join comes first because the thread still uses the record's mutex and reads the file
        // bytes freed below.
        if (loadThread) Thread_Join(loadThread);
        delete loadThread;
        if (fileData) MemoryManager::Free(fileData);
    }
};

std::vector<CAudioGroup*> s_groups;
// While true, group loads skip the thread and run on the calling thread.
bool s_threadStartFails = false;

CAudioGroup* Group(int32_t g) {
    return g >= 0 && g < static_cast<int32_t>(s_groups.size()) ? s_groups[static_cast<size_t>(g)] : nullptr;
}

void LogState(const CAudioGroup* g) {
    g_DebugConsole->Output("Audio group %d -> %s\n", g->index, kStateNames[g->state]);
}

// The AUDO table at payloadOffset of the file gives the sounds of `group` their data. Nothing is
// changed unless every entry they use lies inside the file.
bool ReadWAVs(GameDataView& file, uint32_t payloadOffset, uint32_t payloadSize, int32_t group) {
    uint32_t count = 0;
    if (!file.U32At(payloadOffset, &count)) return false;
    // The size is tested before the subtraction, which would wrap below 4. Dividing instead of
    // multiplying keeps a huge count from overflowing: 20 bytes leave room for (20 - 4) / 4 = 4
    // entries, so a count of 5 fails.
    if (payloadSize < 4 || (payloadSize - 4) / 4 < count)
        return file.Fail("AUDO table of %u entries does not fit in its %u bytes", count, payloadSize);
    struct Assignment {
        cAudio_Sound* sound;
        const uint8_t* data;
        uint32_t size;
    };
    // Results are collected here first, so a bad entry late in the table leaves all sounds as they
    // were.
    std::vector<Assignment> assignments;
    // Without a group table every sound counts as group 0, whatever its own field says.
    const bool noGroups = s_groups.empty();
    for (cAudio_Sound* s : g_Audio.assets) {
        if (!s) continue;
        const int32_t soundGroup = noGroups ? 0 : s->group;
        if (soundGroup != group) continue;
        if (s->audoIndex < 0) continue;  // no data in the table (a streamed sound)
        if (static_cast<uint32_t>(s->audoIndex) >= count)
            return file.Fail("sound data index %d outside the AUDO table of %u entries", s->audoIndex, count);
        uint32_t entry = 0, size = 0;
        // Index 3 in a table at offset 16 is read at 16 + 4 + 12 = 32, the first 4 bytes being the
        // count.
        if (!file.U32At(payloadOffset + 4 + 4 * static_cast<uint32_t>(s->audoIndex), &entry)) return false;
        // A zero entry still gets an assignment, so any earlier pointer of the sound is replaced
        // by null.
        if (entry == 0) {
            assignments.push_back({s, nullptr, 0});
            continue;
        }
        const uint8_t* bytes = nullptr;
        // An entry leads to a 32-bit length followed by the data: at 1000 with length 200, the
        // bytes are 1004 to 1203.
        if (!file.U32At(entry, &size) || !file.BytesAt(entry + 4, size, &bytes)) return false;
        assignments.push_back({s, bytes, size});
    }
    if (noGroups)
        for (cAudio_Sound* s : g_Audio.assets)
            if (s) s->group = 0;
    // All entries have been checked by now, and nothing below can fail.
    for (const Assignment& a : assignments) {
        a.sound->data = a.data;
        a.sound->dataSize = a.size;
    }
    return true;
}

void LoadGroupSounds(CAudioGroup* g) {
    for (cAudio_Sound* s : g_Audio.assets) {
        if (!s || s->group != g->index) continue;
        Audio_LoadSoundData(s, g->index);
        // Sounds without data are counted too, otherwise the progress could not reach 100.
        const int32_t loaded = ++g->loadedCount;
        // The same lock guards the read in AudioGroup_LoadProgress. With 3 sounds the progress
        // goes 33, 66, 100.
        CNamedMutexLock hold(g->loadThread ? &g->loadThread->termMutex : nullptr);
        g->progress = g->soundCount > 0 ? loaded * 100 / g->soundCount : 100;
    }
}

int64_t GroupLoadThread(ThreadRecord* record) {
    LoadGroupSounds(static_cast<CAudioGroup*>(record->userData));
    return 0;
}

// Drops the data a group's file gave its sounds (a known length stays).
void ClearGroupSounds(CAudioGroup* g) {
    for (cAudio_Sound* s : g_Audio.assets) {
        if (!s || s->group != g->index) continue;
        // The buffer has to be deleted before its id is cleared below. The data pointers are
        // cleared as well, since the tick frees the file right after this.
        if (s->HasBuffer() && alIsBuffer(s->alBuffer)) alDeleteBuffers(1, &s->alBuffer);
        s->alBuffer = 0;
        s->data = nullptr;
        s->dataSize = 0;
        s->compressedData = nullptr;
        s->compressedSize = 0;
    }
}

}  // namespace

// ---- chunk readers -------------------------------------------------------------------------------

bool AudioGroup_Load(GameDataView& file, const GameDataChunk& chunk) {
    g_ReleaseConsole->Output("AudioGroup_Load()\n");
    uint32_t count = 0;
    if (chunk.size < 4 || !file.U32At(chunk.payloadOffset, &count)) return file.Fail("AGRP without a count");
    if ((chunk.size - 4) / 4 < count) return file.Fail("AGRP table of %u groups does not fit in its chunk", count);
    // All names are read before the old groups are touched, so a malformed table leaves them in
    // place.
    std::vector<std::string> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0, nameRef = 0;
        const char* name = nullptr;
        if (!file.U32At(chunk.payloadOffset + 4 + 4 * i, &entry) || !file.U32At(entry, &nameRef) ||
            !file.RequiredStringAt(nameRef, &name))
            return false;
        names[i] = name;
    }
    for (CAudioGroup* g : s_groups) delete g;
    s_groups.clear();
    for (uint32_t i = 0; i < count; ++i) {
        auto* g = new CAudioGroup;
        // The index equals the position in s_groups, which Group relies on to find it.
        g->index = static_cast<int32_t>(i);
        g->name = names[i];
        s_groups.push_back(g);
    }
    return true;
}

bool Audio_Load(GameDataView& file, const GameDataChunk& chunk) {
    g_ReleaseConsole->Output("Audio_Load()\n");
    uint32_t count = 0;
    if (chunk.size < 4 || !file.U32At(chunk.payloadOffset, &count)) return file.Fail("SOND without a count");
    if ((chunk.size - 4) / 4 < count) return file.Fail("SOND table of %u sounds does not fit in its chunk", count);
    std::vector<cAudio_Sound*> sounds(count, nullptr);
    std::vector<std::string> names(count);
    // Frees the sounds built so far; entries not reached are null, which delete accepts.
    auto fail = [&sounds] {
        for (cAudio_Sound* s : sounds) delete s;
        return false;
    };
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        if (!file.U32At(chunk.payloadOffset + 4 + 4 * i, &entry)) return fail();
        // An empty entry keeps a null at its position, so the ids of later sounds do not shift.
        if (entry == 0) continue;
        uint32_t nameRef = 0, fileRef = 0;
        int32_t kind = 0, group = 0, audo = 0;
        float volume = 1.0f;
        const char* name = nullptr;
        const char* fileName = nullptr;
        if (!file.U32At(entry, &nameRef) || !file.I32At(entry + 4, &kind) || !file.U32At(entry + 12, &fileRef) ||
            !file.F32At(entry + 20, &volume) || !file.I32At(entry + 28, &group) || !file.I32At(entry + 32, &audo) ||
            !file.RequiredStringAt(nameRef, &name) || !file.StringAt(fileRef, &fileName))
            return fail();
        auto* s = new cAudio_Sound;
        s->name = fileName ? fileName : "";
        s->gain.Set(volume, 0);
        s->audoIndex = audo;
        s->alBuffer = 0;
        s->length = -1.0f;
        s->group = group;
        // Kinds 1 to 100 set both flags, 102 sets compressed alone and 103 asks for decoding at
        // load. Other kinds set no flag here.
        if (kind >= 1 && kind <= 100) s->streamed = s->compressed = 1;
        if (kind == 102) s->compressed = 1;
        if (kind == 103) s->decodeOnLoad = 1;
        sounds[i] = s;
        names[i] = name;
    }
    // The old sounds go only once every new entry has been read.
    for (cAudio_Sound* s : g_Audio.assets) delete s;
    g_Audio.assets = std::move(sounds);
    g_Audio.assetNames = std::move(names);
    return true;
}

bool Audio_WAVs(GameDataView& file, const GameDataChunk& chunk) {
    g_ReleaseConsole->Output("Audio_WAVs()\n");
    // Takes only the sounds of group 0; other groups get theirs from their own file in
    // AudioGroup_LoadGroup.
    return ReadWAVs(file, chunk.payloadOffset, chunk.size, 0);
}

// ---- sound data ----------------------------------------------------------------------------------

void Audio_PrepareSounds() {
    if (!Audio_IsEnabled()) return;
    for (CAudioGroup* g : s_groups) {
        g->sounds.clear();
        for (cAudio_Sound* s : g_Audio.assets)
            if (s && s->group == g->index) g->sounds.push_back(s);
        // AudioGroup_LoadGroup refuses a group whose count is still 0.
        g->soundCount = g->soundsListed = static_cast<int32_t>(g->sounds.size());
    }
    // Passing 0 makes Audio_LoadSoundData skip sounds of other groups, unless there are no groups
    // at all.
    for (cAudio_Sound* s : g_Audio.assets)
        if (s) Audio_LoadSoundData(s, 0);
}

void Audio_LoadSoundData(cAudio_Sound* s, int32_t group) {
    if (Audio_NoAudioOption() || !s || !s->data) return;
    if (s_groups.empty())
        s->group = 0;
    else if (s->group != group)
        return;
    // Streamed has to be tested before compressed, because kinds 1 to 100 set both flags.
    if (s->streamed) {
        s->filePath.clear();
    } else if (s->decodeOnLoad) {
        // DecompressOgg is handed only the sound, so the compressed pointer and size are filled in
        // before the call.
        s->compressedData = s->data;
        s->compressedSize = s->dataSize;
        s->alBuffer = DecompressOgg(s);
        if (s->alBuffer != 0) alBufferSetOwnsData(s->alBuffer);
    } else if (s->compressed) {
        // No buffer is made here; the sound just refers to its compressed bytes.
        s->compressedData = s->data;
        s->compressedSize = s->dataSize;
    } else {
        // Clears an older error, so the check below speaks only for this buffer.
        alGetError();
        const ALuint buffer = alCreateBufferFromWAV(s->data, static_cast<int32_t>(s->dataSize));
        if (alGetError() == AL_NO_ERROR && buffer != 0) s->alBuffer = buffer;
    }
}

// ---- groups --------------------------------------------------------------------------------------

int32_t AudioGroup_Count() { return static_cast<int32_t>(s_groups.size()); }

void AudioGroup_SetThreadStartFails(bool fails) { s_threadStartFails = fails; }

// True means the load has begun, not that it is done: the group becomes loaded in a later
// AudioGroup_Tick. Group 0 is refused, as its data comes through Audio_WAVs.
bool AudioGroup_LoadGroup(int32_t index) {
    CAudioGroup* g = index >= 1 ? Group(index) : nullptr;
    if (!g || g->soundCount < 1 || g->state != AGS_UNLOADED) return false;
    char fileName[64];
    std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", index);
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadBundleFile(fileName, &size);
    if (!bytes) {
        g_DebugConsole->Output("Failed to load %s\n", fileName);
        return false;
    }
    GameDataView file(static_cast<const uint8_t*>(bytes), static_cast<size_t>(size));
    uint32_t payloadSize = 0;
    // The size test comes first so that bytes 8 to 11 exist. The tag is at 8, the payload length
    // at 12 and the payload at 16.
    const bool tagged = size >= 16 && bytes[8] == 'A' && bytes[9] == 'U' && bytes[10] == 'D' && bytes[11] == 'O';
    // A failed ReadWAVs has changed no sound, so nothing points into the bytes when they are
    // freed.
    if (!tagged || !file.U32At(12, &payloadSize) || payloadSize == 0 || !ReadWAVs(file, 16, payloadSize, index)) {
        g_DebugConsole->Output("Format error loading %s\n", fileName);
        MemoryManager::Free(bytes);
        return false;
    }
    g->fileData = bytes;
    g->state = AGS_LOADING;
    LogState(g);
    // Both counters are reset before the thread starts; later resets would wipe out its counts.
    g->loadedCount = 0;
    g->progress = 0;
    if (!g->loadThread) g->loadThread = new ThreadRecord;
    g->loadThread->userData = g;
    g->threadStarted = 0;
    // If no thread starts, the sounds load right here. The state still stays at loading until the
    // tick, so callers see the same sequence and event either way.
    if (!s_threadStartFails &&
        Thread_Start(g->loadThread, GroupLoadThread, g, "Audio group load thread", 1))
        g->threadStarted = 1;
    else
        LoadGroupSounds(g);
    return true;
}

// Only a loaded group can be unloaded; one still loading is refused. The memory is freed by the
// tick, once no voice uses it.
bool AudioGroup_UnloadGroup(int32_t index) {
    CAudioGroup* g = index >= 1 ? Group(index) : nullptr;
    if (!g || g->state != AGS_LOADED) return false;
    g->state = AGS_UNLOADING;
    LogState(g);
    AudioGroup_StopAll(index);
    return true;
}

bool AudioGroup_IsLoaded(int32_t index) {
    if (index == 0) return true;
    CAudioGroup* g = Group(index);
    return g && g->state == AGS_LOADED;
}

int32_t AudioGroup_GetState(int32_t index) {
    CAudioGroup* g = Group(index);
    return g ? g->state : -1;
}

int32_t AudioGroup_LoadProgress(int32_t index) {
    if (index == 0) return 100;
    CAudioGroup* g = Group(index);
    if (!g) return 0;
    // A finished thread leaves the state at loading until the next tick, and the stored progress
    // covers that gap.
    if (g->state == AGS_LOADED) return 100;
    if (g->state != AGS_LOADING) return 0;
    CNamedMutexLock hold(g->loadThread ? &g->loadThread->termMutex : nullptr);
    return g->progress;
}

const char* AudioGroup_GetName(int32_t index) {
    CAudioGroup* g = Group(index);
    return g ? g->name.c_str() : "<undefined>";
}

void AudioGroup_SetGain(int32_t index, float gain, float ms) {
    // Negative values become 0, and so does NaN, since its comparison with 0 is false.
    if (CAudioGroup* g = Group(index)) g->gain.Set(gain > 0 ? gain : 0.0f, ms > 0 ? ms : 0.0f);
}

float AudioGroup_GetGain(int32_t index) {
    CAudioGroup* g = Group(index);
    // This is the ramp's present value, which can differ from the gain last set; an unknown group
    // gives 1.
    return g ? g->gain.current : 1.0f;
}

std::vector<int32_t> AudioGroup_Assets(int32_t index) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < g_Audio.assets.size(); ++i)
        if (g_Audio.assets[i] && g_Audio.assets[i]->group == index) out.push_back(static_cast<int32_t>(i));
    return out;
}

void AudioGroup_StopAll(int32_t index) {
    for (CNoise* v : g_Audio.voices) {
        if (!v->active) continue;
        cAudio_Sound* s = Audio_GetSound(static_cast<int32_t>(v->soundId));
        if (s && s->group == index) Audio_StopVoice(v, false);
    }
}

int32_t Audio_GetSoundGroup(int32_t id) {
    // Ids from AUDIO_VOICE_BASE up are voices and are first turned into the id of the sound they
    // play.
    if (id >= AUDIO_VOICE_BASE) {
        CNoise* v = Audio_GetVoice(id);
        if (!v) return -1;
        id = static_cast<int32_t>(v->soundId);
    }
    cAudio_Sound* s = Audio_GetSound(id);
    return s ? s->group : -1;
}

void AudioGroup_Tick() {
    // Group 0 is skipped because it is neither loaded nor unloaded through these states.
    for (size_t i = 1; i < s_groups.size(); ++i) {
        CAudioGroup* g = s_groups[i];
        if (g->state == AGS_UNLOADING) {
            // Voices can outlast the stop request, so the group waits, tick after tick, until none
            // of its sounds is in use.
            bool playing = false;
            for (CNoise* v : g_Audio.voices) {
                cAudio_Sound* s = v->active ? Audio_GetSound(static_cast<int32_t>(v->soundId)) : nullptr;
                if (s && s->group == g->index) playing = true;
            }
            // A sync-group track still decoding one of the group's sounds reads the group's file.
            for (cAudio_Sound* s : g_Audio.assets)
                if (!playing && s && s->group == g->index && SyncGroup_DecodesSound(s)) playing = true;
            if (playing) continue;
            // The sounds drop their pointers before the bytes are freed.
            ClearGroupSounds(g);
            MemoryManager::Free(g->fileData);
            g->fileData = nullptr;
            g->state = AGS_UNLOADED;
            LogState(g);
        } else if (g->state == AGS_LOADING) {
            // While the thread runs, the group is left for a later tick.
            if (g->loadThread && g->loadThread->running) continue;
            g->state = AGS_LOADED;
            LogState(g);
            if (g->threadStarted) Thread_Join(g->loadThread);
            // The event is posted after the state change, so a handler that asks finds the group
            // loaded.
            const int32_t map = DsMap_CreateWithPairs(2, "type", 0.0, "audiogroup_load", "group_id",
                                                      static_cast<double>(g->index), nullptr);
            Audio_PostMapEvent(72, map);
        }
    }
    for (CAudioGroup* g : s_groups) g->gain.Update();
}

void Audio_FreeAssets() {
    // Groups go first because a running load walks g_Audio.assets, and the sounds may be deleted
    // only after it is joined.
    for (CAudioGroup* g : s_groups) delete g;  // joins a load still running
    s_groups.clear();
    for (cAudio_Sound* s : g_Audio.assets) delete s;
    g_Audio.assets.clear();
    g_Audio.assetNames.clear();
    for (cAudio_Sound* s : g_Audio.streams) delete s;
    g_Audio.streams.clear();
}
