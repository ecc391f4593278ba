// Sprite fonts (glyphs from sprite frames) and the sprite query built-ins with their texture
// references.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_font.h"
#include "render/builtins_graphics.h"
#include "render/batcher.h"
#include "render/builtins_text.h"
#include "render/font.h"
#include "render/render_state.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"
#include "runtime/array.h"
#include "runtime/object.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

// A sprite of `frames` frames, 10 x 12, origin (2, 3); frame i is cropped to x offset i and width
// 4 + i on a 64 x 16 page.
int32_t MakeSprite(int32_t page, int32_t frames, const char* name) {
    auto* s = new CSprite();
    s->width = 10;
    s->height = 12;
    s->xoffset = 2;
    s->yoffset = 3;
    s->ownedEntries.resize(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        TPageEntry& e = s->ownedEntries[static_cast<size_t>(i)];
        e = TPageEntry{static_cast<int16_t>(i * 12), 0, static_cast<int16_t>(4 + i), 12, static_cast<int16_t>(i), 0,
                       static_cast<int16_t>(4 + i), 12, 10, 12, static_cast<int16_t>(page)};
    }
    for (TPageEntry& e : s->ownedEntries) s->frames.push_back(&e);
    s->num_subimages = frames;
    return Sprite_Add(s, name);
}

class SpriteFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sprite_Init();
        Font_Init();
        std::vector<uint8_t> pixels(64 * 16 * 4, 0xFF);
        page = GR_Texture_AddFromData(64, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
        static bool registered = false;
        if (!registered) {
            SpriteQueryBuiltins_Register();
            FontQueryBuiltins_Register();
            SurfaceBuiltins_Register();  // texture_get_uvs
            registered = true;
        }
        Render_SetSpriteFrameResolver(Sprite_ResolveFrame);
    }
    void TearDown() override {
        Graphics::FlushBatch();
        Font_Free();
        Sprite_Free();
        GR_Texture_FreeAll();
    }
    int32_t page = -1;
    testsupport::VariableTablesScope tables;
};

TEST_F(SpriteFontTest, GlyphsFromFrames) {
    const int32_t sprite = MakeSprite(page, 2, "spr_digits");
    // "ABC" over two frames: A and B, then an added space as wide as the widest.
    const int32_t font = Font_AddSpriteExt(sprite, "ABC", true, 1);
    ASSERT_GE(font, 0);
    CFontZN* f = Font_Get(font);
    ASSERT_EQ(f->glyphs.size(), 3u);
    EXPECT_EQ(f->glyphs[0]->character, ' ');
    EXPECT_EQ(f->FindGlyph('C'), nullptr);
    EXPECT_EQ(f->FindGlyph('A')->shift, 4 + 1);  // crop width 4 + separation 1
    EXPECT_EQ(f->FindGlyph('B')->shift, 5 + 1);
    EXPECT_EQ(f->FindGlyph('B')->offset, -1);  // -x offset
    EXPECT_EQ(f->FindGlyph(' ')->shift, 6);
    EXPECT_EQ(f->FindGlyph('B')->w, 1);  // the frame
    EXPECT_EQ(f->lineHeight, 12);
    EXPECT_EQ(f->name, "spr_digits");
    EXPECT_EQ(f->first, ' ');

    // A text holding a space adds none: the space uses the frame at its place.
    const int32_t spaced = Font_AddSpriteExt(MakeSprite(page, 3, "spr_three"), "A B", false, 0);
    CFontZN* g = Font_Get(spaced);
    ASSERT_EQ(g->glyphs.size(), 3u);
    EXPECT_EQ(g->FindGlyph(' ')->w, 1);
    EXPECT_EQ(g->FindGlyph('A')->shift, 10);  // not proportional: the sprite's width

    // Consecutive characters from a first one, one per frame.
    const int32_t digits = Font_AddSprite(sprite, '0', true, 0);
    EXPECT_NE(Font_Get(digits)->FindGlyph('1'), nullptr);
    EXPECT_EQ(Font_GetName(digits), "__newfont" + std::to_string(digits));

    // A sprite that does not exist makes no font; replacing keeps the slot's name.
    EXPECT_EQ(Font_AddSpriteExt(99, "A", true, 0), -1);
    EXPECT_FALSE(Font_ReplaceSpriteExt(font, 99, "A", true, 0));
    EXPECT_TRUE(Font_ReplaceSpriteExt(font, sprite, "XY", true, 0));
    EXPECT_NE(Font_Get(font)->FindGlyph('X'), nullptr);
    EXPECT_FALSE(Font_ReplaceSprite(50, sprite, 'a', true, 0));
}

TEST_F(SpriteFontTest, DrawingFramesAndDeletedSprites) {
    const int32_t sprite = MakeSprite(page, 2, "spr");
    CFontZN* f = Font_Get(Font_AddSpriteExt(sprite, "AB", true, 0));
    Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 1024);
    Graphics::FlushBatch();
    g_RenderStateManager.FlushDirty();
    const std::vector<int32_t> line = Font_DecodeUTF8("B A");
    f->Draw(100, 50, line.data(), 0xFFFFFF, 1.0f);
    // Two frames drawn (the space is not), six vertices each.
    EXPECT_EQ(Graphics::g_PendingBatch.count, 12);
    float x = 0;
    std::memcpy(&x, Graphics::g_PendingBatch.staging + 12, 4);
    // B: pen 100 + offset -1, origin 2, frame x offset 1: left edge 98.
    EXPECT_FLOAT_EQ(x, 100.0f - 1.0f - 2.0f + 1.0f);

    Graphics::FlushBatch();
    Sprite_Init();  // the sprite is gone
    f->Draw(100, 50, line.data(), 0xFFFFFF, 1.0f);
    EXPECT_EQ(Graphics::g_PendingBatch.count, 0);
}

TEST_F(SpriteFontTest, SpriteQueries) {
    using testsupport::CallBuiltin;
    using testsupport::ErrorOf;
    const int32_t sprite = MakeSprite(page, 4, "spr_four");
    const double s = sprite;

    // subimg 5 on four frames is frame 1.
    RValue uvs = CallBuiltin("sprite_get_uvs", {RValue(s), RValue(5.0)});
    ASSERT_EQ(uvs.Kind(), KIND_ARRAY);
    const double expect[8] = {12.0 / 64, 0, 17.0 / 64, 12.0 / 16, 1, 0, 5.0 / 10, 1};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(RValue_ToReal(uvs.arr->At(i)), expect[i], 1e-6) << i;

    // A reference resolves to the live frame; once the sprite is gone it gives the default set.
    RValue ref = CallBuiltin("sprite_get_texture", {RValue(s), RValue(5.0)});
    ASSERT_EQ(ref.Kind(), KIND_PTR);
    uvs = CallBuiltin("texture_get_uvs", {ref});
    EXPECT_NEAR(RValue_ToReal(uvs.arr->At(0)), 12.0 / 64, 1e-6);

    RValue info = CallBuiltin("sprite_get_info", {RValue(s)});
    ASSERT_EQ(info.Kind(), KIND_OBJECT);
    const char* order[] = {"width", "height", "xoffset", "yoffset", "transparent", "smooth", "preload", "type",
                           "bbox_left", "bbox_top", "bbox_right", "bbox_bottom", "name", "num_subimages",
                           "frame_speed", "frame_type", "use_mask", "rotated_bounds", "num_masks", "frames",
                           "nineslice", "messages", "frame_info"};
    for (const char* name : order) EXPECT_NE(info.obj->FindMemberByName(name), nullptr) << name;
    EXPECT_EQ(info.obj->FindMemberByName("messages")->Kind(), KIND_UNDEFINED);
    EXPECT_EQ(info.obj->FindMemberByName("frame_info")->Kind(), KIND_UNDEFINED);
    RValue* frames = info.obj->FindMemberByName("frames");
    ASSERT_EQ(frames->arr->Length(), 4);
    EXPECT_EQ(RValue_ToReal(frames->arr->At(2)->obj->FindMemberByName("x")), 24.0);
    EXPECT_EQ(CallBuiltin("sprite_get_info", {RValue(77.0)}).Kind(), KIND_UNDEFINED);

    EXPECT_EQ(ErrorOf([&] { CallBuiltin("sprite_get_uvs", {RValue(77.0), RValue(0.0)}); }),
              "Trying to get texture from non-existing sprite.");
    Sprite_Get(sprite)->type = 2;
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("sprite_get_texture", {RValue(s), RValue(0.0)}); }),
              "sprite_get_texture: not supported for skeleton based sprites");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("sprite_get_uvs", {RValue(s), RValue(0.0)}); }),
              "sprite_get_uvs: not supported for vector sprites");
    Sprite_Get(sprite)->type = 0;

    Sprite_Init();
    uvs = CallBuiltin("texture_get_uvs", {ref});
    EXPECT_DOUBLE_EQ(RValue_ToReal(uvs.arr->At(2)), 1.0);
    EXPECT_DOUBLE_EQ(RValue_ToReal(uvs.arr->At(0)), 0.0);
}

}  // namespace
