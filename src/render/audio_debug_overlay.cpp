/*
 * Draws two panels of text and rectangles from the audio system's live state. AudioDebug_Draw
 * walks the current context's source list under the context lock, picks a colour per row from the
 * source state and matches sources with the core's voices by handle. SyncGroupDebug_Draw works
 * from one SyncGroupDebugInfo fetched at its start and takes no lock itself. Both panels start at
 * (10, 100).
 */
#include "render/audio_debug_overlay.h"

#include <climits>
#include <cstdint>

#include "audio/al.h"
#include "audio/audio_core.h"
#include "audio/builtins_audio.h"
#include "audio/sync_group.h"
#include "render/debug_overlay.h"

namespace {

constexpr uint32_t kTextOutline = 0x0FF00000u;
// Red sits in the lowest byte and alpha in the highest: 0xFF00FFFF is opaque red plus green, hence
// yellow.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kYellow = 0xFF00FFFFu, kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u,
                   kMagenta = 0xFFFF00FFu, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;

// Whether an active voice of the core plays on the source with this handle.
bool VoiceActiveOn(ALuint handle) {
    // Voices name their source by index while the panel has the handle, so each index is
    // translated first; a voice with a negative index is passed over before the lookup.
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
        const CNoise* voice = Audio_VoiceAt(i);
        if (voice && voice->active && voice->sourceIndex >= 0 && Audio_SourceHandle(voice->sourceIndex) == handle)
            return true;
    }
    return false;
}

uint32_t RowColour(ALint state) {
    switch (state) {
        case AL_PLAYING: return kWhite;
        case AL_PAUSED: return kYellow;
        case AL_STOPPED: return kRed;
        // 0 tells the caller to leave the row out, as for a source still in AL_INITIAL.
        default: return 0;
    }
}

}  // namespace

void AudioDebug_Draw() {
    // Column steps come from the measured width of a run of Ms, so they follow the overlay's font
    // instead of fixed pixels.
    const float w3 = static_cast<float>(DebugOverlay_TextWidth("MMM", INT_MAX));
    const float w5 = static_cast<float>(DebugOverlay_TextWidth("MMMMM", INT_MAX));
    const float w8 = static_cast<float>(DebugOverlay_TextWidth("MMMMMMMM", INT_MAX));
    ALCcontext* context = alcGetCurrentContext();
    if (!context) return;
    const float line = static_cast<float>(DebugOverlay_LineHeight());
    // The lock covers both the source list and the buffer queues, whose links are followed below.
    // Nothing between here and ALC_Unlock may return, or the context stays locked.
    ALC_Lock(context);
    float y = 100.0f;
    DebugOverlay_DrawTextOutlined(10, y, kTextOutline, kWhite, "Audio Debug!");
    y += line;
    DebugOverlay_DrawTextOutlined(10, y, kTextOutline, kWhite, "Active Sources");
    y += line;
    for (const ALsource* s = context->sourceFirst; s; s = s->next) {
        const uint32_t colour = RowColour(s->state);
        if (!colour) continue;
        const bool active = VoiceActiveOn(s->handle);
        // Without an active voice the buffer columns show -1 and "none", though the queue boxes
        // are still drawn.
        const ALbuffer* current = active ? s->current : nullptr;
        float x = 10.0f;
        DebugOverlay_DrawTextOutlined(x, y, kTextOutline, colour, "%d", static_cast<int32_t>(s->handle));
        x += w3;
        DebugOverlay_DrawTextOutlined(x, y, kTextOutline, colour, "%d",
                                      current ? static_cast<int32_t>(current->handle) : -1);
        x += w3;
        DebugOverlay_DrawTextOutlined(x, y, kTextOutline, colour, "%d", s->processedCount);
        x += w3;
        DebugOverlay_DrawTextOutlined(x, y, kTextOutline, colour, "%d", s->queuedCount);
        x += w3;
        // Gain is printed as a 16.16 fixed-point number: 0.5 shows as 32768.
        DebugOverlay_DrawTextOutlined(x, y, kTextOutline, colour, "%d", static_cast<int32_t>(s->appliedGain * 65536.0f));
        x += w5;
        DebugOverlay_DrawTextOutlined(x, y, kTextOutline, colour, "%-10s",
                                      current && current->name ? current->name : "none");
        x += 2 * w8;
        DebugOverlay_DrawTextOutlined(x, y, kTextOutline, colour, "%08x", s->samplePosition);
        float qx = x + w8;
        // One box per queued buffer, 100 wide with a gap of 5. The marker in the current one is
        // the play position as a percentage of loopEnd: 11025 of 44100 gives 25. The product is
        // taken in 64 bits because a position above 42949672 times 100 no longer fits in 32.
        for (const ALbuffer* b = s->queueFirst; b; b = b->queueNext) {
            DebugOverlay_DrawRect(qx, y, 100.0f, line, colour);
            DebugOverlay_DrawTextOutlined(qx + 40.0f, y, 0, 0xFFFF0000u, "%d", static_cast<int32_t>(b->handle));
            // A buffer without a loop end has no length to place the marker in.
            if (b == s->current && b->loopEnd != 0)
                DebugOverlay_DrawRect(qx + static_cast<float>(static_cast<uint64_t>(s->samplePosition) * 100u / b->loopEnd), y,
                                      1.0f, line, 0xFFFF0000u);
            qx += 105.0f;
        }
        y += line;
    }
    ALC_Unlock(context);
}

void SyncGroupDebug_Draw() {
    const int32_t selected = Audio_DebugSyncGroup();
    if (selected == -1) return;
    constexpr float kLine = 14.0f;
    const SyncGroupDebugInfo info = SyncGroup_DebugInfo(selected);
    if (!info.exists) {
        DebugOverlay_DrawTextOutlined(10, 100, kBlack, kWhite, "Audio Sync Count %d", info.usedCount);
        return;
    }
    DebugOverlay_DrawTextOutlined(10, 100, kBlack, kWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                                  info.usedCount, selected, info.trackCount, info.failCount);
    float y = 2 * kLine + 100.0f;
    // Without a first track that has a sound, the marker below counts one channel.
    const int32_t firstChannels = !info.tracks.empty() && info.tracks[0].hasSound ? info.tracks[0].channels : 1;
    for (int32_t i = 0; i < info.queuedBuffers; ++i) {
        const float x = 10.0f + 105.0f * static_cast<float>(i);
        DebugOverlay_DrawRect(x, y, 100.0f, kLine, kWhite);
        // The marker belongs to the first box only. It scales sampleOffset by the channel count,
        // so that 8192 values fill the box: 2048 in stereo gives 2048 * 200 * 2 / 16384 = 50.
        if (i == 0)
            DebugOverlay_DrawRect(10.0f + static_cast<float>(static_cast<int64_t>(info.sampleOffset) * 200 * firstChannels / 16384),
                                  y, 1.0f, kLine, kRed);
    }
    y += kLine;
    DebugOverlay_DrawTextOutlined(10, y, kBlack, kWhite, "%d buffers queued", info.queuedBuffers);
    y += kLine;
    const bool started = info.sourceState == AL_PLAYING || info.sourceState == AL_PAUSED || info.sourceState == AL_STOPPED;
    for (size_t i = 0; i < info.tracks.size(); ++i) {
        const SyncGroupDebugInfo::Track& t = info.tracks[i];
        // Source state outranks gain: the green or red chosen here lasts only if none of the three
        // states tested next applies, as while playing.
        uint32_t colour = t.gain > 0.01f ? kGreen : kRed;
        if (info.sourceState == AL_INITIAL) colour = kYellow;
        else if (info.sourceState == AL_PAUSED) colour = kBlue;
        else if (info.sourceState == AL_STOPPED) colour = kMagenta;
        DebugOverlay_DrawTextOutlined(10, y, kBlack, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)",
                                      static_cast<int32_t>(i), t.hasSound ? t.soundName.c_str() : "NULL",
                                      static_cast<long long>(started && t.hasSound ? t.totalSamples : 0),
                                      t.hasSound ? t.channels : 1, t.hasSound ? t.rate : 44100,
                                      static_cast<long long>(t.length), static_cast<long long>(info.syncPosition));
        y += kLine;
    }
}
