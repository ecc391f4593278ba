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
#include "support/sequence_room.h"

namespace {

using testsupport::SpriteFramesTrack;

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

// A texture page of 32 x 8: red, green, blue and white 8 x 8 squares, opaque; its id.
int32_t RedGreenBlueWhitePage() {
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> pixels(32 * 8 * 4, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c) pixels[(static_cast<size_t>(y) * 32 + x) * 4 + c] = colours[x / 8][c];
    return GR_Texture_AddFromData(32, 8, pixels.data(), static_cast<int32_t>(pixels.size()));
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
    const int32_t page = RedGreenBlueWhitePage();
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
    CSequenceInstance* instance = nullptr;
    SequenceElement element = PlayedElement(s, 8, 8, &instance);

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
        ASSERT_TRUE(StartBlackFrame(3));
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

// A track of the type under `parent` (or at the top of the sequence), with one key of the sprite
// for graphic tracks.
CSequenceBaseTrack* Add(CSequence* s, CSequenceBaseTrack* parent, int32_t type, int32_t sprite = -1) {
    CSequenceBaseTrack* t = SequenceTrack_Create(type);
    if (type == SEQ_TRACK_GRAPHIC) {
        t->GetKeyframeStore()->AddKeyframe(0, 1, true, false, nullptr);
        auto* key = new CGraphicTrackKey();
        key->spriteIndex = sprite;
        t->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, key);
    }
    if (parent)
        parent->AppendChild(t);
    else
        s->AppendTrack(t);
    return t;
}

TEST(SequenceDrawPixels, NestedClipMasksShowTheSubjectWhereBothMasksAreOpaque) {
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
    // Page 48 x 16: a mask opaque on its left half, a mask opaque on its top half, a red square.
    std::vector<uint8_t> pixels(48 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * 48 + x) * 4];
            const int local = x % 16;
            const bool opaque = x < 16 ? local < 8 : x < 32 ? y < 8 : true;
            p[0] = 255;
            p[1] = x < 32 ? 255 : 0;
            p[2] = x < 32 ? 255 : 0;
            p[3] = opaque ? 255 : 0;
        }
    const int32_t page = GR_Texture_AddFromData(48, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_GE(page, 0);
    const int32_t left = Sprite_Add(PageSprite(page, 0, 1, 16), "spr_left");
    const int32_t top = Sprite_Add(PageSprite(page, 1, 1, 16), "spr_top");
    const int32_t red = Sprite_Add(PageSprite(page, 2, 1, 16), "spr_red");

    CSequence* s = SequenceTables_CreateSequence();
    s->length = 10;
    CSequenceBaseTrack* outer = Add(s, nullptr, SEQ_TRACK_CLIPMASK);
    Add(s, Add(s, outer, SEQ_TRACK_CLIPMASK_MASK), SEQ_TRACK_GRAPHIC, left);
    CSequenceBaseTrack* inner = Add(s, Add(s, outer, SEQ_TRACK_CLIPMASK_SUBJECT), SEQ_TRACK_CLIPMASK);
    Add(s, Add(s, inner, SEQ_TRACK_CLIPMASK_MASK), SEQ_TRACK_GRAPHIC, top);
    Add(s, Add(s, inner, SEQ_TRACK_CLIPMASK_SUBJECT), SEQ_TRACK_GRAPHIC, red);
    SequenceElement element = PlayedElement(s, 16, 16);

    ASSERT_TRUE(StartBlackFrame(7));
    // Twice over the same place: a stencil left behind by the first would move the second.
    Sequence_DrawElement(&element);
    Sequence_DrawElement(&element);
    Sprite_Get(red)->Draw(0, 44, 44, 1, 1, 0, 0xFFFFFF, 1);  // drawn after: no stencil in the way
    ASSERT_TRUE(End_Frame(false));
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
    ASSERT_NE(px, nullptr);
    auto at = [&](int x, int y) {
        const uint8_t* p = px + (static_cast<size_t>(y) * 64 + x) * 4;
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    struct Probe {
        int x, y, colour;
    } const probes[] = {{18, 18, 0xFF0000}, {22, 21, 0xFF0000}, {28, 18, 0x000000}, {18, 28, 0x000000},
                        {28, 28, 0x000000}, {50, 50, 0xFF0000}, {45, 45, 0xFF0000}};
    for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << "," << p.y;
    std::free(px);

    // The same into a surface made while surfaces get no depth buffer: it has a stencil too.
    DrawState_Reset();
    g_SurfaceDepthBuffers = false;
    const int32_t surface = GR_Surface_Create(64, 64, -1, eSurfaceFormat_RGBA8Unorm);
    g_SurfaceDepthBuffers = true;
    ASSERT_GE(surface, 0);
    element.changed = 0x4000000;
    ASSERT_TRUE(Start_Frame());
    GR_SetViewport(0, 0, 64, 64);
    GR_SetView(0, 0, 64, 64, 0);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    GR_Draw_ClearAlpha(0, 1.0f);
    Sequence_DrawElement(&element);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GR_Draw_ClearAlpha(0, 1.0f);
    GR_Surface_Draw(surface, 0, 0);
    Graphics::FlushBatch();
    px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
    ASSERT_NE(px, nullptr);
    for (const Probe& p : probes) {
        if (p.x < 40) {
            EXPECT_EQ(at(p.x, p.y), p.colour) << "in the surface: " << p.x << "," << p.y;
        }
    }
    std::free(px);
    ASSERT_TRUE(End_Frame(false));
    GR_Surface_Free(surface, true);
    SequenceInstances_Clear();
    SequenceTables_ClearSequences();
    GC_SetEnabled(wasEnabled);
    Sprite_Free();
    GR_Texture_FreeAll();
}

// A sequence of one text track: three paragraphs, wrapped or not, too wide and too high for the
// box of 40 x 30 its frame size parameter gives.
CSequence* TextBoxSequence(bool wrap) {
    CSequence* s = SequenceTables_CreateSequence();
    s->length = 10;
    CSequenceBaseTrack* text = SequenceTrack_Create(SEQ_TRACK_TEXT);
    text->GetKeyframeStore()->AddKeyframe(0, 1, true, false, nullptr);
    auto* key = new CTextTrackKey();
    key->text.Set("MMMM MMMM MMMM MMMM\nMMMM\nMMMM");
    key->wrap = wrap ? 1 : 0;
    text->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, key);
    CSequenceBaseTrack* size = SequenceTrack_Create(SEQ_TRACK_REAL);
    size->name.Set("frameSize");
    SequenceTrack_ResolveParameter(size);
    size->GetKeyframeStore()->AddKeyframe(0, 1, true, false, nullptr);
    for (int32_t ch = 0; ch < 2; ++ch) {
        auto* v = new CRealTrackKey();
        v->value = ch == 0 ? 40.0f : 30.0f;
        size->GetKeyframeStore()->keyframes[0]->SetChannelKey(ch, v);
    }
    text->AppendChild(size);
    s->AppendTrack(text);
    return s;
}

TEST(SequenceDrawPixels, WrappedTextThatOverflowsItsBoxIsClippedToIt) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
    testsupport::VariableTablesScope tables;
    const bool wasEnabled = GC_IsEnabled();
    GC_SetEnabled(false);
    g_RenderStateManager.Reset();
    ASSERT_TRUE(GR_D3D_InitGraphics());
    GR_Text_Free();  // the default font's page is made anew on this test's device

    struct Case {
        bool wrap;
        bool inkBelowBox;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SequenceElement element = PlayedElement(TextBoxSequence(c.wrap), 4, 4);

        ASSERT_TRUE(StartBlackFrame(7));
        Sequence_DrawElement(&element);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
        ASSERT_NE(px, nullptr);
        int inside = 0, below = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* p = px + (static_cast<size_t>(y) * 64 + x) * 4;
                if (p[0] + p[1] + p[2] < 200) continue;
                if (y < 4 + 30) ++inside;
                else if (y >= 4 + 30 + 2) ++below;
            }
        std::free(px);
        EXPECT_GT(inside, 0) << c.wrap;
        EXPECT_EQ(below > 0, c.inkBelowBox) << c.wrap << " " << below;
        SequenceInstances_Clear();
        SequenceTables_ClearSequences();
    }
    GC_SetEnabled(wasEnabled);
}

// Clipping text to its box leaves the depth buffer as it was: with the depth test on and depth
// writes off, a rectangle drawn over the box afterwards shows, nearer or farther than the text.
TEST(SequenceDrawPixels, ClippedTextWritesNoDepth) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::GpuWindow window;
    std::string error;
    if (!window.Open(&error, 64, 64)) GTEST_SKIP() << error;
    testsupport::VariableTablesScope tables;
    const bool wasEnabled = GC_IsEnabled();
    GC_SetEnabled(false);
    ASSERT_TRUE(GR_D3D_InitGraphics());
    GR_Text_Free();  // the default font's page is made anew on this test's device
    for (const float behind : {1000.0f, -1000.0f}) {
        g_RenderStateManager.Reset();
        SequenceElement element = PlayedElement(TextBoxSequence(true), 4, 4);

        ASSERT_TRUE(StartBlackFrame(7));
        g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1);
        g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 0);
        SetDrawDepth(0.0f);
        Sequence_DrawElement(&element);
        SetDrawDepth(behind);
        GR_Draw_SetColour(0x0000FF);  // red
        GR_Draw_Rectangle(0.0f, 0.0f, 63.0f, 63.0f, false);
        SetDrawDepth(0.0f);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
        ASSERT_NE(px, nullptr);
        int notRed = 0;
        for (int y = 6; y < 32; ++y)
            for (int x = 6; x < 42; ++x) {
                const uint8_t* p = px + (static_cast<size_t>(y) * 64 + x) * 4;
                if (!(p[0] > 200 && p[1] < 50 && p[2] < 50)) ++notRed;
            }
        std::free(px);
        EXPECT_EQ(notRed, 0) << behind;
        SequenceInstances_Clear();
        SequenceTables_ClearSequences();
    }
    g_RenderStateManager.Reset();
    GR_Draw_SetColour(0xFFFFFF);
    GC_SetEnabled(wasEnabled);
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

// A sequence of 20 frames played at `speed` frames a second whose one graphic track shows the sprite
// from frame 0 to its end, with a real parameter on the track when one is named.
CSequence* GraphicSequence(int32_t sprite, float speed, const char* parameter, float value) {
    CSequence* s = SequenceTables_CreateSequence();
    s->length = 20;
    s->playbackSpeed = speed;
    CSequenceBaseTrack* track = SequenceTrack_Create(SEQ_TRACK_GRAPHIC);
    track->GetKeyframeStore()->AddKeyframe(0, 20, false, false, nullptr);
    auto* key = new CGraphicTrackKey();
    key->spriteIndex = sprite;
    track->GetKeyframeStore()->keyframes[0]->SetChannelKey(0, key);
    if (parameter) RealParameter(track, parameter, value);
    s->AppendTrack(track);
    return s;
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
    const int32_t page = RedGreenBlueWhitePage();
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
        CSequenceBaseTrack* frameTrack = SpriteFramesTrack(3);
        own->AppendTrack(frameTrack);
        CSprite* sprite = PageSprite(page, 0, 3);
        sprite->sequence = own;
        const int32_t index = Sprite_Add(sprite, "spr_own");

        CSequence* s = GraphicSequence(index, 60, c.parameter, c.value);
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

// A graphic track's plain sprite (frames of its own, no frame sequence) shows the frame the
// head's time into the key gives at the sprite's speed: in frames a second over the containing
// sequence's speed, or in frames a step (a speed of 0 counting as 1); an image speed parameter
// gives the time it integrates to instead, an image index parameter the frame itself (clamped to
// the frames). The element's colour multiplies the sprite's, channel by channel, and a scale
// parameter stretches it.
TEST(SequenceDrawPixels, APlainSpritesFrameColourAndScaleComeFromItsSpeedTheElementAndTheParameters) {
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
    const int32_t page = RedGreenBlueWhitePage();
    ASSERT_GE(page, 0);
    struct Case {
        float spriteSpeed;
        int32_t speedType;
        const char* parameter;  // nullptr: none
        float value;
        float head;
        uint32_t elementColour;  // 0xBBGGRR
        int at11, at19;          // the colour at (11, 11) and (19, 11)
    };
    // The containing sequence plays 10 frames a second; its key holds the sprite from 0 to 20.
    const Case cases[] = {
        {5, 0, nullptr, 0, 4, 0xFFFFFF, 0x0000FF, 0},          // 4 x 5 / 10 = 2: blue
        {5, 0, nullptr, 0, 2, 0xFFFFFF, 0x00FF00, 0},          // 1: green
        {5, 0, nullptr, 0, 7, 0xFFFFFF, 0xFF0000, 0},          // 3.5 wraps to frame 0: red
        {0, 1, nullptr, 0, 2, 0xFFFFFF, 0x0000FF, 0},          // a frame a step: 2
        {0, 0, nullptr, 0, 15, 0xFFFFFF, 0x00FF00, 0},         // a frame a second: 1.5
        {5, 0, "image_index", 7, 2, 0xFFFFFF, 0x0000FF, 0},    // clamped to the last frame
        {5, 0, "image_index", -3, 4, 0xFFFFFF, 0xFF0000, 0},   // clamped to the first
        {5, 0, "image_speed", 2, 2, 0xFFFFFF, 0x0000FF, 0},    // 2 a frame over 2 frames: 4 x 0.5 = 2
        {5, 0, "scale", 2, 2, 0xFFFFFF, 0x00FF00, 0x00FF00},   // twice as wide
        {5, 0, nullptr, 0, 2, 0xFFFF00, 0x00FF00, 0},          // green and blue let through: green
        {5, 0, nullptr, 0, 0, 0xFFFF00, 0x000000, 0},          // red is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.spriteSpeed << " type " << c.speedType << " "
                                        << (c.parameter ? c.parameter : "-") << " head " << c.head << " colour "
                                        << std::hex << c.elementColour);
        CSprite* sprite = PageSprite(page, 0, 3);
        sprite->playbackSpeed = c.spriteSpeed;
        sprite->speedType = c.speedType;
        const int32_t index = Sprite_Add(sprite, "spr_plain");
        CSequence* s = GraphicSequence(index, 10, c.parameter, c.value);
        CSequenceInstance* instance = nullptr;
        SequenceElement element = PlayedElement(s, 8, 8, &instance);
        element.colour = c.elementColour;
        instance->headPosition = instance->previousHeadPosition = c.head;
        ASSERT_TRUE(StartBlackFrame(3));
        Sequence_DrawElement(&element);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
        ASSERT_NE(px, nullptr);
        auto at = [&](int x, int y) {
            const uint8_t* p = px + (static_cast<size_t>(y) * 64 + x) * 4;
            return (p[0] << 16) | (p[1] << 8) | p[2];
        };
        EXPECT_EQ(at(11, 11), c.at11);
        EXPECT_EQ(at(19, 11), c.at19);
        EXPECT_EQ(at(11, 19), 0);  // never taller
        EXPECT_EQ(at(4, 4), 0);
        std::free(px);
        SequenceInstances_Clear();
        SequenceTables_ClearSequences();
    }
    GC_SetEnabled(wasEnabled);
    Sprite_Free();
    GR_Texture_FreeAll();
}

// A graphic track draws its sprite with the sprite's origin at the track's place, turned, scaled
// and mirrored as the node's world matrix says, at the element's alpha: a 16 x 8 sprite, red on
// its left half and green on its right, drawn for an element at (32, 32).
TEST(SequenceDrawPixels, AGraphicTracksSpriteIsPlacedTurnedMirroredAndFadedByItsNode) {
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
    const int32_t page = RedGreenBlueWhitePage();
    ASSERT_GE(page, 0);
    struct Probe {
        int x, y, colour;
    };
    struct Case {
        const char* what;
        int16_t xoffset, yoffset;
        const char* parameter;  // nullptr: none
        float value;
        float alpha;
        std::vector<Probe> probes;
    };
    const int red = 0xFF0000, green = 0x00FF00;
    const Case cases[] = {
        {"as it is", 0, 0, nullptr, 0, 1, {{35, 35, red}, {43, 35, green}, {29, 35, 0}, {35, 43, 0}}},
        // The halves' edges: red to x 35, green from 36 to 43.
        {"its origin on the place", 4, 2, nullptr, 0, 1,
         {{30, 31, red}, {35, 31, red}, {36, 31, green}, {43, 31, green}, {44, 31, 0}, {30, 38, 0}}},
        // Mirrored in x: the left half goes left of the place.
        {"mirrored", 0, 0, "scale", -1, 1, {{29, 35, red}, {21, 35, green}, {35, 35, 0}, {29, 29, 0}}},
        // A quarter turn counterclockwise about the origin (4, 2): right goes up, down goes right.
        {"turned", 4, 2, "rotation", 90, 1, {{34, 33, red}, {34, 25, green}, {34, 38, 0}, {28, 33, 0}}},
        {"faded", 0, 0, nullptr, 0, 0.5f, {{35, 35, 0x800000}, {43, 35, 0x008000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSprite* sprite = PageSprite(page, 0, 1, 8);
        sprite->width = 16;
        for (TPageEntry& e : sprite->ownedEntries) e.width = e.croppedWidth = e.frameWidth = 16;
        sprite->xoffset = c.xoffset;
        sprite->yoffset = c.yoffset;
        const int32_t index = Sprite_Add(sprite, "spr_halves");
        CSequence* s = GraphicSequence(index, 10, c.parameter, c.value);
        CSequenceInstance* instance = nullptr;
        SequenceElement element = PlayedElement(s, 32, 32, &instance);
        element.alpha = c.alpha;
        instance->headPosition = instance->previousHeadPosition = 1;
        ASSERT_TRUE(StartBlackFrame(3));
        Sequence_DrawElement(&element);
        ASSERT_TRUE(End_Frame(false));
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 64, 64);
        ASSERT_NE(px, nullptr);
        for (const Probe& p : c.probes) {
            const uint8_t* q = px + (static_cast<size_t>(p.y) * 64 + p.x) * 4;
            const int want[3] = {(p.colour >> 16) & 0xFF, (p.colour >> 8) & 0xFF, p.colour & 0xFF};
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], want[k], 2) << p.x << "," << p.y << " channel " << k;
        }
        std::free(px);
        SequenceInstances_Clear();
        SequenceTables_ClearSequences();
    }
    GC_SetEnabled(wasEnabled);
    Sprite_Free();
    GR_Texture_FreeAll();
}

}  // namespace
