// Sequence elements on the device: graphic tracks draw the sprite of the key under the head at
// the element's place, a head exactly at the end shows the last key, and a sprite position that
// runs below 0 shows the last frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "anim/sequence_draw.h"
#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "assets/room_layers.h"
#include "assets/sprite.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "runtime/gc.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"

namespace {

// A sprite of `frames` 8 x 8 frames taken from the page at x = 8 * (first + i).
CSprite* PageSprite(int32_t page, int32_t first, int32_t frames) {
    auto* s = new CSprite();
    s->width = s->height = 8;
    s->ownedEntries.resize(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        TPageEntry& e = s->ownedEntries[static_cast<size_t>(i)];
        e.x = static_cast<int16_t>(8 * (first + i));
        e.width = e.croppedWidth = e.frameWidth = 8;
        e.height = e.croppedHeight = e.frameHeight = 8;
        e.texturePage = static_cast<int16_t>(page);
    }
    for (TPageEntry& e : s->ownedEntries) s->frames.push_back(&e);
    s->framesOwned = true;
    s->num_subimages = frames;
    s->ComputeRadius();
    return s;
}

TEST(SequenceDrawPixels, GraphicTracksShowTheKeyUnderTheHead) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
    testsupport::VariableTablesScope tables;
    const bool wasEnabled = GC_IsEnabled();
    GC_SetEnabled(false);
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    g_RenderStateManager.SetInterpolation(false);
    // Page 32 x 8: red, green, blue and white 8 x 8 squares.
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> pixels(32 * 8 * 4, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c) pixels[(static_cast<size_t>(y) * 32 + x) * 4 + c] = colours[x / 8][c];
    const int32_t page = GR_Texture_AddFromData(32, 8, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_GE(page, 0);
    CSprite* frames = PageSprite(page, 0, 3);  // red, green, blue, played backwards a frame a frame
    frames->playbackSpeed = -1;
    frames->speedType = 1;
    const int32_t rgb = Sprite_Add(frames, "spr_rgb");
    const int32_t white = Sprite_Add(PageSprite(page, 3, 1), "spr_white");

    CSequence* s = SequenceTables_CreateSequence();
    s->length = 20;
    s->playbackSpeed = 1;
    s->playbackSpeedType = 1;
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_GRAPHIC);
    const int32_t sprites[2] = {rgb, white};
    for (int32_t k = 0; k < 2; ++k) {
        track->GetKeyframeStore()->AddKeyframe(static_cast<float>(10 * k), 10, false, false, nullptr);
        auto* key = new CGraphicTrackKey();
        key->spriteIndex = sprites[k];
        track->GetKeyframeStore()->keyframes[k]->SetChannelKey(0, key);
    }
    s->AppendTrack(track);
    CSequenceInstance* instance = SequenceInstances_Add();
    instance->sequenceIndex = s->index;
    SequenceElement element;
    element.kind = ELEM_SEQUENCE;
    element.instanceId = instance->instanceIndex;
    element.sequence = s->index;
    element.x = 8;
    element.y = 8;

    struct Case {
        float head;
        int colour;  // at (11, 11)
    };
    // Frame position = -(head - key start): -1 wraps to the last frame, -3 to frame 0; a head at
    // the very end still finds the last key.
    const Case cases[] = {{1, 0x0000FF}, {2, 0x00FF00}, {3, 0xFF0000}, {20, 0xFFFFFF}, {12, 0xFFFFFF}};
    for (const Case& c : cases) {
        instance->headPosition = instance->previousHeadPosition = c.head;
        element.changed = 0x4000000;
        ASSERT_TRUE(Start_Frame());
        GR_D3D_SetViewArea(0, 0, 64, 64, 0);
        float identity[16];
        Matrix_Identity(identity);
        Graphics::SetMatrix(MATRIX_WORLD, identity);
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        Sequence_DrawElement(&element);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
        ASSERT_NE(px, nullptr);
        auto at = [&](int x, int y) {
            const uint8_t* p = px + (static_cast<size_t>(y) * 64 + x) * 4;
            return (p[0] << 16) | (p[1] << 8) | p[2];
        };
        EXPECT_EQ(at(11, 11), c.colour) << "head " << c.head;
        EXPECT_EQ(at(4, 4), 0x000000) << "head " << c.head;
        EXPECT_EQ(at(17, 11), 0x000000) << "head " << c.head;
        std::free(px);
    }
    SequenceInstances_Clear();
    SequenceTables_ClearSequences();
    GC_SetEnabled(wasEnabled);
    Sprite_Free();
    GR_Texture_FreeAll();
}

}  // namespace
