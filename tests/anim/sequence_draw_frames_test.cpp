// Sequence elements on the device: the frame a graphic track shows of a sprite whose frames are a
// sequence of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "anim/sequence_draw.h"
#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "world/room_layers.h"
#include "assets/sprite.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/draw_state.h"
#include "render/batcher.h"
#include "render/primitives.h"
#include "render/surface.h"
#include "render/texture_page.h"
#include "render/views.h"
#include "render/text.h"
#include "runtime/gc.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"

namespace {

// (helpers as the neighbouring draw tests make them)

// An instance of the sequence drawn as a room element at (x, y); `made` receives the instance.
SequenceElement PlayedElement(CSequence* s, float x, float y, CSequenceInstance** made = nullptr) {
    CSequenceInstance* instance = SequenceInstances_Add();
    instance->sequenceIndex = s->index;
    SequenceElement element;
    element.kind = ELEM_SEQUENCE;
    element.instanceId = instance->instanceIndex;
    element.sequence = s->index;
    element.x = x;
    element.y = y;
    element.changed = 0x4000000;
    if (made) *made = instance;
    return element;
}

// A frame on the 64 x 64 window, world matrix identity, cleared to opaque black (Clear's flags).
bool StartBlackFrame(int clearFlags) {
    if (!Start_Frame()) return false;
    GR_D3D_SetViewArea(0, 0, 64, 64, 0);
    float identity[16];
    Matrix_Identity(identity);
    Graphics::SetMatrix(MATRIX_WORLD, identity);
    Graphics::Clear(0xFF000000u, 1.0f, 0, clearFlags);
    return true;
}

// A sprite of `frames` size x size frames taken from the page at x = size * (first + i).
CSprite* PageSprite(int32_t page, int32_t first, int32_t frames, int16_t size = 8) {
    auto* s = new CSprite();
    s->width = s->height = size;
    s->ownedEntries.resize(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        TPageEntry& e = s->ownedEntries[static_cast<size_t>(i)];
        e.x = static_cast<int16_t>(size * (first + i));
        e.width = e.croppedWidth = e.frameWidth = size;
        e.height = e.croppedHeight = e.frameHeight = size;
        e.texturePage = static_cast<int16_t>(page);
    }
    for (TPageEntry& e : s->ownedEntries) s->frames.push_back(&e);
    s->framesOwned = true;
    s->num_subimages = frames;
    s->ComputeRadius();
    return s;
}


// A real parameter track named `name` under `parent` holding `value` from frame 0 on.
void RealParameter(CSequenceBaseTrack* parent, const char* name, float value) {
    CSequenceBaseTrack* t = SequenceTrack_Create(SEQ_TRACK_REAL);
    t->name.Set(name);
    SequenceTrack_ResolveParameter(t);
    static_cast<CSequenceParameterTrack*>(t)->interpolation = 0;
    t->GetKeyframeStore()->AddKeyframe(0, 1, true, false, nullptr);
    auto* key = new CRealTrackKey();
    key->value = value;
    t->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, key);
    parent->AppendChild(t);
}

// A graphic track's sprite whose frames are a sequence of their own shows the frame its own
// sequence reaches: the head into the key scaled by the two speeds (the sprite sequence's speed
// in frames a second over the containing one's, or in frames a step times the game speed), then
// clamped or wrapped by the sprite sequence's loop mode; an image index parameter picks the frame
// itself (clamped to the frames), an image speed parameter the position it integrates to.
TEST(SequenceDrawPixels, ASpritesOwnFrameSequenceChoosesTheFrameAGraphicTrackShows) {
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
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> pixels(32 * 8 * 4, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c) pixels[(static_cast<size_t>(y) * 32 + x) * 4 + c] = colours[x / 8][c];
    const int32_t page = GR_Texture_AddFromData(32, 8, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_GE(page, 0);

    struct Case {
        int32_t loopMode, speedType;
        float ownSpeed;
        const char* parameter;  // nullptr: none
        float value;
        float head;
        int colour;
    };
    // Frames red, green, blue at 0, 1, 2 of a 3-frame sprite sequence; the containing sequence
    // plays 60 frames a second and the game runs at 60 steps a second.
    const Case cases[] = {
        {0, 0, 30, nullptr, 0, 1, 0xFF0000},           // 0.5: red
        {0, 0, 30, nullptr, 0, 2, 0x00FF00},           // 1: green
        {0, 0, 30, nullptr, 0, 5, 0x0000FF},           // 2.5: blue
        {0, 0, 120, nullptr, 0, 2, 0x0000FF},          // 4, clamped to 3: the last frame
        {1, 0, 30, nullptr, 0, 7, 0xFF0000},           // 3.5 wraps to 0.5: red
        {1, 1, 0.5f, nullptr, 0, 5, 0x0000FF},         // half a frame a step, 30 a second: 2.5
        {0, 0, 30, "image_index", 1, 5, 0x00FF00},     // green, whatever the head
        {0, 0, 30, "image_index", 9, 1, 0x0000FF},     // clamped to the last frame
        {0, 0, 30, "image_speed", 2, 2, 0x0000FF},     // 2 a frame over 2 frames is 4, x 0.5: 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.loopMode << " type " << c.speedType << " speed " << c.ownSpeed
                                        << " " << (c.parameter ? c.parameter : "-") << " head " << c.head);
        CSequence* own = SequenceTables_CreateSequence();
        own->length = 3;
        own->loopMode = c.loopMode;
        own->playbackSpeed = c.ownSpeed;
        own->playbackSpeedType = c.speedType;
        CSequenceBaseTrack* frameTrack = SequenceTrack_Create(SEQ_TRACK_SPRITE_FRAMES);
        for (int32_t i = 0; i < 3; ++i) {
            frameTrack->GetKeyframeStore()->AddKeyframe(static_cast<float>(i), 1, false, false, nullptr);
            auto* key = new CSpriteFramesTrackKey();
            key->imageIndex = i;
            frameTrack->GetKeyframeStore()->keyframes[i]->SetChannelKey(0, key);
        }
        own->AppendTrack(frameTrack);
        CSprite* sprite = PageSprite(page, 0, 3);
        sprite->sequence = own;
        const int32_t index = Sprite_Add(sprite, "spr_own");

        CSequence* s = SequenceTables_CreateSequence();
        s->length = 20;
        s->playbackSpeed = 60;
        CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_GRAPHIC);
        track->GetKeyframeStore()->AddKeyframe(0, 20, false, false, nullptr);
        auto* key = new CGraphicTrackKey();
        key->spriteIndex = index;
        track->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, key);
        if (c.parameter) RealParameter(track, c.parameter, c.value);
        s->AppendTrack(track);
        CSequenceInstance* instance = nullptr;
        SequenceElement element = PlayedElement(s, 8, 8, &instance);
        instance->headPosition = instance->previousHeadPosition = c.head;
        ASSERT_TRUE(StartBlackFrame(3));
        Sequence_DrawElement(&element);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
        ASSERT_NE(px, nullptr);
        const uint8_t* p = px + (static_cast<size_t>(11) * 64 + 11) * 4;
        EXPECT_EQ((p[0] << 16) | (p[1] << 8) | p[2], c.colour);
        std::free(px);
        sprite->sequence = nullptr;
        SequenceInstances_Clear();
        SequenceTables_ClearSequences();
    }
    GC_SetEnabled(wasEnabled);
    Sprite_Free();
    GR_Texture_FreeAll();
}

}  // namespace
