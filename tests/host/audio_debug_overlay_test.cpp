// The audio panels of the debug overlay, read through the overlay's recorded draw calls: a row
// per playing, paused or stopped source with its columns and queue boxes, and the sync-group panel.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/audio_core.h"
#include "audio/audio_core_internal.h"
#include "audio/audio_test_support.h"
#include "audio/builtins_audio.h"
#include "audio/sync_group.h"
#include "render/audio_debug_overlay.h"
#include "render/debug_overlay.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"

namespace {

std::vector<DebugOverlayCall> g_panelCalls;
void RecordPanelCall(const DebugOverlayCall& call) { g_panelCalls.push_back(call); }

class AudioDebugOverlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int32_t id = -1;
        if (!Function_Find("audio_sync_group_debug", &id)) Function_Sound_Init();
    }
    void SetUp() override {
        g_panelCalls.clear();
        DebugOverlay_SetRecorder(RecordPanelCall);
        device = audiotest::MakeHandMixedDevice();
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
    }
    void TearDown() override {
        DebugOverlay_SetRecorder(nullptr);
        g_Audio.voices.clear();
        g_Audio.sources.clear();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        Audio_CloseOutputDevice(device);
    }
    // The texts drawn at height y, left to right.
    std::vector<std::string> Row(float y) const {
        std::vector<std::string> out;
        for (const DebugOverlayCall& c : g_panelCalls)
            if (c.kind != DebugOverlayCall::RECT && c.y == y) out.push_back(c.text);
        return out;
    }
    std::vector<DebugOverlayCall> Rects() const {
        std::vector<DebugOverlayCall> out;
        for (const DebugOverlayCall& c : g_panelCalls)
            if (c.kind == DebugOverlayCall::RECT) out.push_back(c);
        return out;
    }
    ALuint Buffer(const char* name, uint32_t loopEnd) {
        static const int16_t samples[64] = {};
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, AL_FORMAT_MONO16, samples, sizeof samples, 44100);
        if (name) alBufferSetName(b, name);
        for (ALbuffer* r = context->bufferFirst; r; r = r->next)
            if (r->handle == b) r->loopEnd = loopEnd;
        return b;
    }

    ALCdevice_struct* device = nullptr;
    ALCcontext* context = nullptr;
    CNoise voice;
};

TEST_F(AudioDebugOverlay, RowsPerSourceWithColumnsQueueAndMarker) {
    ALuint sources[4] = {};
    alGenSources(4, sources);
    // sources[0] stays initial: no row. sources[1] plays three queued buffers through an active
    // voice; sources[2] is paused with no voice; sources[3] is stopped.
    const ALuint queue[3] = {Buffer("first", 64), Buffer("second", 64), Buffer(nullptr, 0)};
    alSourceQueueBuffers(sources[1], 3, queue);
    alSourcePlay(sources[1]);
    ALsource* playing = AL_FindSource(context, sources[1]);
    ASSERT_NE(playing, nullptr);
    playing->samplePosition = 16;
    playing->appliedGain = 0.5f;
    alSourcePlay(sources[2]);
    alSourcePause(sources[2]);
    alSourcePlay(sources[3]);
    alSourceStop(sources[3]);
    // The voice plays on the core's source slot 5, whatever the handle's position in the list.
    g_Audio.sources.assign(6, 0);
    g_Audio.sources[5] = sources[1];
    voice.active = 1;
    voice.sourceIndex = 5;
    g_Audio.voices.push_back(&voice);

    AudioDebug_Draw();
    const float line = static_cast<float>(DebugOverlay_LineHeight());
    ASSERT_GE(g_panelCalls.size(), 2u);
    EXPECT_EQ(g_panelCalls[0].text, "Audio Debug!");
    EXPECT_EQ(g_panelCalls[0].x, 10.0f);
    EXPECT_EQ(g_panelCalls[0].y, 100.0f);
    EXPECT_EQ(g_panelCalls[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(g_panelCalls[0].outline, 0x0FF00000u);
    EXPECT_EQ(Row(100 + line), std::vector<std::string>{"Active Sources"});

    const float rowPlaying = 100 + 2 * line, rowPaused = 100 + 3 * line, rowStopped = 100 + 4 * line;
    std::vector<std::string> row = Row(rowPlaying);
    // Handle, current buffer, processed, queued, gain x 65536, name, position, then the queue's handles.
    const std::vector<std::string> expected = {std::to_string(sources[1]), std::to_string(queue[0]), "0", "3", "32768",
                                               "first     ", "00000010", std::to_string(queue[0]),
                                               std::to_string(queue[1]), std::to_string(queue[2])};
    EXPECT_EQ(row, expected);
    const std::vector<std::string> paused = Row(rowPaused);
    ASSERT_EQ(paused.size(), 7u);
    EXPECT_EQ(paused[1], "-1");
    EXPECT_EQ(paused[5], "none      ");
    EXPECT_EQ(Row(rowStopped).size(), 7u);
    EXPECT_TRUE(Row(100 + 5 * line).empty());
    for (const DebugOverlayCall& c : g_panelCalls) {
        if (c.kind == DebugOverlayCall::RECT || c.y < rowPlaying) continue;
        const uint32_t colour = c.y == rowPlaying ? 0xFFFFFFFFu : c.y == rowPaused ? 0xFF00FFFFu : 0xFF0000FFu;
        if (c.colour != 0xFFFF0000u) {
            EXPECT_EQ(c.colour, colour) << c.text;
        }
    }

    const float w3 = DebugOverlay_TextWidth("MMM", INT_MAX), w5 = DebugOverlay_TextWidth("MMMMM", INT_MAX),
                w8 = DebugOverlay_TextWidth("MMMMMMMM", INT_MAX);
    const float qx = 10 + 4 * w3 + w5 + 3 * w8;
    const std::vector<DebugOverlayCall> rects = Rects();
    ASSERT_EQ(rects.size(), 4u);  // three boxes and the marker in the current buffer's box
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rects[i == 0 ? 0 : i + 1].x, qx + 105.0f * i);
        EXPECT_EQ(rects[i == 0 ? 0 : i + 1].width, 100.0f);
        EXPECT_EQ(rects[i == 0 ? 0 : i + 1].height, line);
    }
    EXPECT_EQ(rects[1].x, qx + 16 * 100 / 64);
    EXPECT_EQ(rects[1].width, 1.0f);
    EXPECT_EQ(rects[1].colour, 0xFFFF0000u);
}

TEST_F(AudioDebugOverlay, NothingWithoutAContextAndTitlesOnlyWithoutRows) {
    AudioDebug_Draw();
    EXPECT_EQ(g_panelCalls.size(), 2u);  // the two titles
    g_panelCalls.clear();
    alcMakeContextCurrent(nullptr);
    AudioDebug_Draw();
    EXPECT_TRUE(g_panelCalls.empty());
}

// The overlay draws the panels while their bits are set: 0x10 the sources, 0x20 the chosen sync
// group.
TEST_F(AudioDebugOverlay, OverlayBitsDrawThePanels) {
    testsupport::CallBuiltin("audio_sync_group_debug", {RValue(7)});  // no such group: its count line
    const std::string sync = "Audio Sync Count " + std::to_string(SyncGroup_DebugInfo(7).usedCount);
    struct Case {
        uint32_t flags;
        std::vector<std::string> texts;
    };
    const Case cases[] = {{0, {}}, {0x10, {"Audio Debug!", "Active Sources"}}, {0x20, {sync}}};
    for (const Case& c : cases) {
        g_DebugOverlay = DebugOverlayState();
        g_DebugOverlay.flags = c.flags;
        g_panelCalls.clear();
        DebugOverlay_BeginFrame();
        DebugOverlay_Draw();
        std::vector<std::string> texts;
        for (const DebugOverlayCall& call : g_panelCalls) texts.push_back(call.text);
        EXPECT_EQ(texts, c.texts) << c.flags;
    }
    testsupport::CallBuiltin("audio_sync_group_debug", {RValue(-1)});
    g_DebugOverlay = DebugOverlayState();
}

TEST_F(AudioDebugOverlay, SyncGroupPanel) {
    const bool enabled = Audio_IsEnabled();
    Audio_SetEnabled(false);  // the group is made without a thread: no tracks, nothing queued
    const int32_t group = Audio_CreateSyncGroup(true);
    Audio_SetEnabled(enabled);
    struct Case {
        int32_t selected;
        std::vector<std::string> texts;
    };
    const std::string count = std::to_string(SyncGroup_DebugInfo(group).usedCount);
    const Case cases[] = {
        {-1, {}},
        {group + 40, {"Audio Sync Count " + count}},
        {group, {"Audio Sync Count " + count + " Debug " + std::to_string(group) + ", 0 channels, 0 fails",
                 "0 buffers queued"}},
    };
    for (const Case& c : cases) {
        g_panelCalls.clear();
        testsupport::CallBuiltin("audio_sync_group_debug", {RValue(c.selected)});
        SyncGroupDebug_Draw();
        std::vector<std::string> texts;
        for (const DebugOverlayCall& call : g_panelCalls) texts.push_back(call.text);
        EXPECT_EQ(texts, c.texts) << c.selected;
        if (!g_panelCalls.empty()) {
            EXPECT_EQ(g_panelCalls[0].y, 100.0f);
        }
    }
    testsupport::CallBuiltin("audio_sync_group_debug", {RValue(-1)});
    Audio_DestroySyncGroup(group);
}

}  // namespace
