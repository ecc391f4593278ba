#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "assets/nine_slice.h"
#include "assets/sprite.h"
#include "gamedata/gamedata_view.h"
#include "runtime/support.h"
#include "runtime/value.h"
#include "support/capture_console.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sprite_writer.h"

using gamedata::SpriteDef;

namespace {

// Builds a game-data image with four page entries and the given sprites, then loads its SPRT.
struct SpriteFixture {
    gamedata::GameDataImage image;
    std::string error;

    bool Load(const std::vector<std::optional<SpriteDef>>& sprites, bool newFormat = true,
              void (*patch)(gamedata::GameDataImage&) = nullptr) {
        gamedata::GameDataWriter writer;
        for (int i = 0; i < 4; ++i)
            writer.AddTexturePageEntry({.x = static_cast<int16_t>(i * 16), .width = 16, .height = 16});
        writer.AddChunk("SPRT", gamedata::BuildSpriteChunk(sprites, newFormat));
        auto built = writer.Build(&error);
        if (!built) return false;
        image = std::move(*built);
        if (patch) patch(image);
        const gamedata::ChunkInfo* info = image.Chunk("SPRT");
        GameDataChunk chunk;
        chunk.tag = GameData_Tag("SPRT");
        chunk.offset = info->offset;
        chunk.payloadOffset = info->payloadOffset;
        chunk.size = info->size;
        GameDataView view(image.bytes.data(), image.bytes.size());
        bool ok = Sprite_Load(view, chunk, newFormat);
        error = view.Error();
        return ok;
    }
    ~SpriteFixture() { Sprite_Free(); }
};

SpriteDef Square(const std::string& name, int frames, int masks) {
    SpriteDef s{.name = name, .width = 16, .height = 16, .bboxRight = 15, .bboxBottom = 15};
    for (int i = 0; i < frames; ++i) s.frames.push_back(i);
    for (int i = 0; i < masks; ++i) s.masks.push_back(gamedata::FullMask(16, 16));
    return s;
}

}  // namespace

TEST(SpriteChunk, SlotsFramesAndMasks) {
    SpriteFixture f;
    SpriteDef legacyShared = Square("spr_shared", 3, 1);
    legacyShared.extended = false;
    SpriteDef perFrame = Square("spr_each", 3, 3);
    SpriteDef four = Square("spr_four", 4, 0);
    four.width = 10;
    four.height = 20;
    ASSERT_TRUE(f.Load({legacyShared, std::nullopt, perFrame, four})) << f.error;

    EXPECT_EQ(Sprite_Count(), 4);
    EXPECT_EQ(Sprite_CountLive(), 3);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(2), "spr_each");
    EXPECT_STREQ(Sprite_GetName(9), "<undefined>");

    CSprite* shared = Sprite_Get(0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->num_subimages, 3);
    EXPECT_FALSE(shared->perFrameMasks);
    EXPECT_EQ(shared->GetMaskData(2), shared->GetMaskData(0));
    CSprite* each = Sprite_Get(2);
    EXPECT_TRUE(each->perFrameMasks);
    EXPECT_EQ(each->GetMaskData(1) - each->GetMaskData(0), 32);
    EXPECT_EQ(each->GetMaskData(-1), each->GetMaskData(2));

    CSprite* s4 = Sprite_Get(3);
    EXPECT_EQ(s4->GetTexture(-1), s4->GetTexture(3));
    EXPECT_EQ(s4->GetTexture(3)->x, 48);
    EXPECT_EQ(s4->radius, 23);  // ceil(sqrt(10^2 + 20^2))
    EXPECT_EQ(s4->GetMaskData(0), nullptr);
    float rect[4];
    s4->GetFrameRect(2, rect);
    EXPECT_EQ(rect[2], 16);  // x_offset 0 + w 16
    s4->GetFrameRect(4, rect);
    EXPECT_EQ(rect[2], 0);
    EXPECT_EQ(Sprite_Find("spr_four"), 3);
    EXPECT_EQ(Sprite_Find("spr_missing"), -1);
}

// Every word of a record's header lands in its own field: two records whose flags and numbers
// all differ from each other's.
TEST(SpriteChunk, HeaderWordsLandInTheirFields) {
    SpriteFixture f;
    SpriteDef a = Square("spr_a", 1, 1);
    a.width = 12, a.height = 14, a.bboxLeft = 1, a.bboxRight = 9, a.bboxBottom = 11, a.bboxTop = 2;
    a.transparent = false, a.smooth = true, a.preload = false, a.bboxMode = 2, a.collisionKind = 2;
    a.originX = 3, a.originY = 5, a.playbackSpeed = 12.5f, a.speedType = 1;
    SpriteDef b = Square("spr_b", 1, 1);
    b.width = 20, b.height = 18, b.bboxLeft = 4, b.bboxRight = 17, b.bboxBottom = 13, b.bboxTop = 6;
    b.transparent = true, b.smooth = false, b.preload = true, b.bboxMode = 1, b.collisionKind = 1;
    b.originX = 8, b.originY = -2, b.playbackSpeed = 0.5f, b.speedType = 0;
    ASSERT_TRUE(f.Load({a, b})) << f.error;
    struct Expected {
        int32_t width, height;
        float left, right, bottom, top;
        bool transparent, smooth, preload;
        int32_t bboxMode;
        bool useMask, rotatedBounds;
        int32_t xoffset, yoffset;
        float speed;
        int32_t speedType;
    };
    const Expected expected[] = {
        {12, 14, 1, 9, 11, 2, false, true, false, 2, false, true, 3, 5, 12.5f, 1},
        {20, 18, 4, 17, 13, 6, true, false, true, 1, true, false, 8, -2, 0.5f, 0},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CSprite* s = Sprite_Get(i);
        ASSERT_NE(s, nullptr);
        const Expected& e = expected[i];
        EXPECT_EQ(s->width, e.width);
        EXPECT_EQ(s->height, e.height);
        EXPECT_EQ(s->bbox_left, e.left);
        EXPECT_EQ(s->bbox_right, e.right);
        EXPECT_EQ(s->bbox_bottom, e.bottom);
        EXPECT_EQ(s->bbox_top, e.top);
        EXPECT_EQ(s->transparent, e.transparent);
        EXPECT_EQ(s->smooth, e.smooth);
        EXPECT_EQ(s->preload, e.preload);
        EXPECT_EQ(s->bboxMode, e.bboxMode);
        EXPECT_EQ(s->use_mask, e.useMask);
        EXPECT_EQ(s->rotated_bounds, e.rotatedBounds);
        EXPECT_EQ(s->xoffset, e.xoffset);
        EXPECT_EQ(s->yoffset, e.yoffset);
        EXPECT_EQ(s->playbackSpeed, e.speed);
        EXPECT_EQ(s->speedType, e.speedType);
    }
}

TEST(SpriteChunk, ExtendedVersionOneHasSpeedButNoBlocks) {
    SpriteFixture f;
    SpriteDef s = Square("spr_v1", 2, 0);
    s.version = 1;
    s.playbackSpeed = 12.5f;
    ASSERT_TRUE(f.Load({s}, true, [](gamedata::GameDataImage& image) {
        // The frame count of a version-1 record of a new-format game is the word at +76.
        uint32_t record = image.U32(image.Chunk("SPRT")->payloadOffset + 4);
        ASSERT_EQ(image.U32(record + 76), 2u);
    })) << f.error;
    EXPECT_EQ(Sprite_Get(0)->num_subimages, 2);
    EXPECT_FLOAT_EQ(Sprite_Get(0)->playbackSpeed, 12.5f);
    EXPECT_EQ(Sprite_Get(0)->nineSlice, nullptr);
}

TEST(SpriteChunk, NineSliceBlockIsRead) {
    SpriteFixture f;
    SpriteDef s = Square("spr_nine", 1, 0);
    s.nineSlice = gamedata::SpriteNineSlice{.left = 4, .top = 5, .right = 6, .bottom = 7, .tileModes = {0, 1, 2, 3, 1}};
    // A record of the same version whose block offset is 0 has no nine-slice at all.
    ASSERT_TRUE(f.Load({s, Square("spr_plain", 1, 0)})) << f.error;
    EXPECT_EQ(Sprite_Get(1)->nineSlice, nullptr);
    EXPECT_EQ(Sprite_Get(1)->nineSliceData, nullptr);
    EXPECT_FALSE(Sprite_Get(1)->NineSliceEnabled());
    const NineSliceSettings* n = Sprite_Get(0)->nineSlice;
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->enabled);
    EXPECT_EQ(n->left + n->top + n->right + n->bottom, 22);
    EXPECT_EQ(n->tileMode[3], 3);

    // The sprite draws and boxes with a script-visible settings object, kept by its proxy.
    CSprite* sprite = Sprite_Get(0);
    CNineSliceData* data = sprite->nineSliceData;
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->objectKind, static_cast<uint32_t>(OBJECT_KIND_NINE_SLICE));
    EXPECT_EQ(data->left, 4);
    EXPECT_EQ(data->bottom, 7);
    EXPECT_EQ(data->tileMode[3], 3);
    EXPECT_TRUE(data->layoutStale);
    ASSERT_NE(sprite->gcProxy, nullptr);
    EXPECT_EQ(sprite->gcProxy->sprite, sprite);
    EXPECT_EQ(sprite->gcProxy->objectKind, static_cast<uint32_t>(OBJECT_KIND_CONTAINER));
    EXPECT_TRUE(sprite->NineSliceEnabled());
    data->enabled = false;  // what a script's write of "enabled" does
    EXPECT_FALSE(sprite->NineSliceEnabled());

    // Detaching drops the proxy's hold; attaching again makes a new proxy.
    Sprite_GCProxy* proxy = sprite->gcProxy;
    sprite->SetNineSlice(nullptr);
    EXPECT_EQ(sprite->nineSliceData, nullptr);
    EXPECT_EQ(sprite->gcProxy, nullptr);
    EXPECT_EQ(proxy->sprite, nullptr);
    sprite->SetNineSlice(data);
    ASSERT_NE(sprite->gcProxy, nullptr);
    EXPECT_EQ(sprite->gcProxy->sprite, sprite);
    sprite->Clear();
    EXPECT_EQ(sprite->nineSliceData, nullptr);
    EXPECT_EQ(sprite->gcProxy, nullptr);
}

TEST(SpriteChunk, SkeletonRecordsLoadWithoutSkeletonData) {
    testsupport::CaptureConsole output;
    tagIConsole* saved = g_ReleaseConsole;
    g_ReleaseConsole = &output;
    SpriteFixture f;
    SpriteDef s = Square("spr_rig", 0, 0);
    s.type = 2;
    bool loaded = f.Load({s, Square("spr_after", 1, 0)});
    g_ReleaseConsole = saved;
    ASSERT_TRUE(loaded) << f.error;
    EXPECT_EQ(Sprite_Get(0)->type, 2);
    EXPECT_EQ(Sprite_Get(0)->num_subimages, 2147483647);
    EXPECT_TRUE(output.Has("Spine Error Detected: spr_rig - "));
    EXPECT_EQ(Sprite_Find("spr_after"), 1);
}

TEST(SpriteChunk, EqualNamesAreFoundByText) {
    // Two names whose 31-bit name hashes are equal stay two sprites.
    const char* first = "spr_64232";
    const char* second = "spr_73307";
    ASSERT_EQ(MurmurHash3_32(first, 9, 0) & 0x7FFFFFFF, MurmurHash3_32(second, 9, 0) & 0x7FFFFFFF);
    SpriteFixture f;
    ASSERT_TRUE(f.Load({Square(first, 1, 0), Square(second, 1, 0)}));
    EXPECT_EQ(Sprite_Find(first), 0);
    EXPECT_EQ(Sprite_Find(second), 1);
    EXPECT_EQ(Sprite_Find("spr_64233"), -1);
    int32_t added = Sprite_AddEmpty();
    EXPECT_STREQ(Sprite_GetName(added), "__newsprite2");
    int32_t index = -1;
    SpriteExtensionRecord* record = Sprite_AddForExtension(&index, 1, 2, 3, 4);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(record->index, 3);
    EXPECT_EQ(record->c, 3);
    EXPECT_EQ(record->d, 4);
    delete record;
}

// Names are found as each sprite was added in slot order: a later sprite of the same name
// takes it, and the sprites read before a bad record keep theirs.
TEST(SpriteChunk, NamesOfTheLoadedSprites) {
    {
        SpriteFixture f;
        ASSERT_TRUE(f.Load({Square("spr_twice", 1, 0), Square("spr_once", 1, 0), Square("spr_twice", 2, 0)})) << f.error;
        EXPECT_EQ(Sprite_Find("spr_twice"), 2);
        EXPECT_EQ(Sprite_Find("spr_once"), 1);
        EXPECT_STREQ(Sprite_GetName(0), "spr_twice");
        EXPECT_EQ(Sprite_Get(1)->index, 1);
        EXPECT_STREQ(Sprite_Get(1)->name, "spr_once");
    }
    SpriteFixture f;
    EXPECT_FALSE(f.Load({Square("spr_first", 1, 0), Square("spr_second", 1, 0), Square("spr_bad", 1, 0)}, true,
                        [](gamedata::GameDataImage& i) {
                            uint32_t record = i.U32(i.Chunk("SPRT")->payloadOffset + 12);
                            i.PutU32(record + 84, 0x10000000u);  // the third's frame count runs past the end
                        }));
    EXPECT_EQ(Sprite_Find("spr_first"), 0);
    EXPECT_EQ(Sprite_Find("spr_second"), 1);
    EXPECT_EQ(Sprite_Find("spr_bad"), -1);
    EXPECT_FALSE(Sprite_Exists(2));
}

// The loaded sprites share one block: each goes on its own when deleted or refilled, sprites
// made later go with them, and a second load replaces them all.
TEST(SpriteChunk, LoadedSpritesGoOneByOne) {
    SpriteFixture f;
    ASSERT_TRUE(f.Load({Square("spr_a", 1, 0), std::nullopt, Square("spr_c", 2, 0), Square("spr_d", 3, 0)})) << f.error;
    EXPECT_TRUE(Sprite_Delete(2));
    EXPECT_FALSE(Sprite_Exists(2));
    EXPECT_EQ(Sprite_Find("spr_c"), -1);
    EXPECT_EQ(Sprite_Get(3)->num_subimages, 3);
    ASSERT_NE(Sprite_Refill(2), nullptr);
    EXPECT_EQ(Sprite_Get(2)->index, 2);
    EXPECT_NE(Sprite_Refill(1), nullptr);  // the empty slot
    const int32_t added = Sprite_AddEmpty();
    EXPECT_EQ(added, 4);
    EXPECT_TRUE(Sprite_Delete(0));
    EXPECT_TRUE(Sprite_Delete(3));
    EXPECT_EQ(Sprite_CountLive(), 3);

    ASSERT_TRUE(f.Load({Square("spr_again", 1, 0)})) << f.error;
    EXPECT_EQ(Sprite_Count(), 1);
    EXPECT_EQ(Sprite_Find("spr_again"), 0);
    EXPECT_EQ(Sprite_Find("spr_d"), -1);
    EXPECT_EQ(Sprite_Get(0)->num_subimages, 1);
}

TEST(SpriteChunk, BadRecordsFailWithOneLine) {
    struct Case {
        const char* what;
        void (*patch)(gamedata::GameDataImage&);
    };
    const Case cases[] = {
        {"record offset past the end",
         [](gamedata::GameDataImage& i) { i.PutU32(i.Chunk("SPRT")->payloadOffset + 4, 0x7FFFFFF0u); }},
        {"frame count past the end",
         [](gamedata::GameDataImage& i) {
             uint32_t record = i.U32(i.Chunk("SPRT")->payloadOffset + 4);
             i.PutU32(record + 84, 0x10000000u);
         }},
        {"mask count past the end",
         [](gamedata::GameDataImage& i) {
             uint32_t record = i.U32(i.Chunk("SPRT")->payloadOffset + 4);
             i.PutU32(record + 88 + 4, 5000u);
         }},
        {"frame entry past the end",
         [](gamedata::GameDataImage& i) {
             uint32_t record = i.U32(i.Chunk("SPRT")->payloadOffset + 4);
             i.PutU32(record + 88, static_cast<uint32_t>(i.bytes.size()) - 4);
         }},
    };
    for (const Case& c : cases) {
        SpriteFixture f;
        EXPECT_FALSE(f.Load({Square("spr", 1, 1)}, true, c.patch)) << c.what;
        EXPECT_EQ(f.error.rfind("SPRT: ", 0), 0u) << c.what << ": " << f.error;
    }
}

TEST(SpriteMask, BitLayout) {
    CSprite s;
    s.width = 10;
    s.height = 3;
    std::vector<uint8_t> mask = gamedata::MaskFromRows(10, {"..........", "..........", ".........#"});
    ASSERT_EQ(mask.size(), 6u);
    EXPECT_EQ(Mask_Size(10, 3), 6);
    EXPECT_EQ(mask[5], 1 << 6);
    EXPECT_TRUE(s.MaskPixelSet(9, 2, mask.data()));
    EXPECT_FALSE(s.MaskPixelSet(8, 2, mask.data()));
    EXPECT_TRUE(s.MaskPixelSet(3, 1, nullptr));
}

TEST(SpriteMask, BoundingBoxOfScaledInstance) {
    struct Case {
        bool compat;
        float xs, ys;
        float expect[4];
    };
    const Case cases[] = {
        {false, -2, 1, {-32, -16, 32, 16}},
        {true, -2, 1, {-32, -16, 31, 15}},
        {false, 1, 1, {-16, -16, 16, 16}},
        {false, 0.5f, -1, {-8, -16, 8, 16}},
    };
    CSprite s;
    s.width = s.height = 32;
    s.bbox_right = s.bbox_bottom = 31;
    s.xoffset = s.yoffset = 16;
    for (const Case& c : cases) {
        g_CollisionCompatMode = c.compat;
        float box[4];
        s.ComputeBoundingBox(box, c.xs, c.ys);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(box[k], c.expect[k]) << c.compat << " " << c.xs << " edge " << k;
    }
    g_CollisionCompatMode = false;
}

TEST(SpriteMask, BBoxModes) {
    CSprite s;
    s.width = 8;
    s.height = 4;
    s.num_subimages = 1;
    std::vector<uint8_t> mask = gamedata::MaskFromRows(8, {"........", "..##....", "...#....", "........"});
    s.generatedMasks.push_back(mask);
    s.masksOwned = true;
    s.bboxMode = 1;
    s.SetBBox(1, 1, 2, 2);  // not manual: nothing changes
    EXPECT_EQ(s.bbox_right, 0);
    s.SetBBoxMode(0);
    EXPECT_EQ(s.bbox_left, 2);
    EXPECT_EQ(s.bbox_top, 1);
    EXPECT_EQ(s.bbox_right, 3);
    EXPECT_EQ(s.bbox_bottom, 2);
    s.SetBBoxMode(1);
    EXPECT_EQ(s.bbox_right, 7);
    s.SetBBoxMode(7);  // out of range: unchanged
    EXPECT_EQ(s.bboxMode, 1);
    s.SetBBoxMode(2);  // manual: the box as given, edge by edge
    s.SetBBox(1, 0.5f, 5, 3);
    EXPECT_EQ(s.bbox_left, 1);
    EXPECT_EQ(s.bbox_top, 0.5f);
    EXPECT_EQ(s.bbox_right, 5);
    EXPECT_EQ(s.bbox_bottom, 3);
}

namespace {
// A run-time sprite of n frames w x h whose frames own their page entries; solid pixels given by
// the rows ('#' opaque, '+' alpha 128, '.' clear), the same for every frame.
struct RunTimeSprite {
    CSprite s;
    RunTimeSprite(int32_t w, const std::vector<std::string>& rows, int32_t n = 1) {
        s.width = w;
        s.height = static_cast<int32_t>(rows.size());
        s.num_subimages = n;
        s.ownedEntries.resize(static_cast<size_t>(n));
        for (int32_t f = 0; f < n; ++f) {
            SpriteFrameBitmap bm{w, s.height, std::vector<uint32_t>(static_cast<size_t>(w) * s.height, 0)};
            for (int32_t y = 0; y < s.height; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    char c = rows[y][x];
                    bm.pixels[static_cast<size_t>(y) * w + x] = c == '#' ? 0xFF102030u : (c == '+' ? 0x80102030u : 0u);
                }
            s.bitmaps.push_back(bm);
            TPageEntry& e = s.ownedEntries[f];
            e = TPageEntry{100, 50, static_cast<int16_t>(w), static_cast<int16_t>(s.height), 0, 0,
                           static_cast<int16_t>(w), static_cast<int16_t>(s.height), static_cast<int16_t>(w),
                           static_cast<int16_t>(s.height), 0};
            s.frames.push_back(&e);
        }
        s.framesOwned = true;
    }
};
}  // namespace

TEST(SpriteMask, GeneratedMasksAndAutomaticBoxes) {
    RunTimeSprite r(10, {"..........", "..........", ".........#"});
    r.s.CreateMasks();
    const uint8_t* mask = r.s.GetMaskData(0);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask[5], 1 << 6);
    EXPECT_EQ(mask[1] & 0x3F, 0);
    EXPECT_EQ(mask[3] & 0x3F, 0);

    RunTimeSprite t(6, {"......", "..#+..", "..++..", "......"});
    const float none[4] = {0, 0, 0, 0};
    t.s.SetCollisionMask(true, 0, none, 0, 255u << 24);  // no pixel passes tolerance 255
    EXPECT_EQ(t.s.bbox_left + t.s.bbox_top + t.s.bbox_right + t.s.bbox_bottom, 0);
    t.s.SetCollisionMask(true, 0, none, 0, 0x80u << 24);  // only alpha above 128
    EXPECT_EQ(t.s.bbox_left, 2);
    EXPECT_EQ(t.s.bbox_right, 2);
    EXPECT_EQ(t.s.bbox_bottom, 1);
    // The frame was trimmed to its visible pixels; trimming again does not shift it.
    const TPageEntry* e = t.s.frames[0];
    EXPECT_EQ(e->x, 102);
    EXPECT_EQ(e->y, 51);
    EXPECT_EQ(e->width, 2);
    EXPECT_EQ(e->height, 2);
    t.s.SetCollisionMask(true, 0, none, 0, 0);
    EXPECT_EQ(e->x, 102);
    EXPECT_EQ(e->y, 51);
    EXPECT_EQ(t.s.bbox_right, 3);
    // A rectangle makes no masks; manual boxes are clamped to the frame.
    const float wide[4] = {-4, 1, 40, 2};
    t.s.SetCollisionMask(true, 2, wide, 1, 0);
    EXPECT_TRUE(t.s.generatedMasks.empty());
    EXPECT_EQ(t.s.bbox_left, 0);
    EXPECT_EQ(t.s.bbox_right, 5);
    // Back to automatic: the union of the opaque pixels.
    t.s.SetBBoxMode(0);
    EXPECT_EQ(t.s.bbox_left, 2);
    EXPECT_EQ(t.s.bbox_right, 3);
    EXPECT_EQ(t.s.bbox_top, 1);
    EXPECT_EQ(t.s.bbox_bottom, 2);
}

TEST(SpriteMask, SharedEllipseMasksMatch) {
    RunTimeSprite r(8, std::vector<std::string>(8, "........"), 3);
    const float full[4] = {0, 0, 7, 7};
    r.s.SetCollisionMask(false, 1, full, 2, 0);
    ASSERT_EQ(r.s.generatedMasks.size(), 3u);
    EXPECT_EQ(r.s.generatedMasks[1], r.s.generatedMasks[0]);
    EXPECT_EQ(r.s.generatedMasks[2], r.s.generatedMasks[0]);
    EXPECT_TRUE(r.s.MaskPixelSet(4, 4, r.s.GetMaskData(2)));   // centre
    EXPECT_FALSE(r.s.MaskPixelSet(0, 0, r.s.GetMaskData(2)));  // corner
}

// Shaped masks over the box (0, 0, 7, 7) of an 8 x 8 frame: centre (3.5, 3.5), radii 4. Pixel
// (0, 3) is at (-0.875, -0.125) of the radii: inside the ellipse (0.78), on the diamond's edge
// (1.0, outside); (1, 1) at (-0.625, -0.625): inside the ellipse (0.78), outside the diamond
// (1.25); (4, 4) inside both; (0, 0) inside neither; a rectangle sets nothing.
TEST(SpriteMask, EllipseAndDiamondShapes) {
    struct Case {
        int32_t shape;
        bool at03, at11, at44, at00;
    } const cases[] = {{2, true, true, true, false}, {3, false, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        RunTimeSprite r(8, std::vector<std::string>(8, "........"));
        const float full[4] = {0, 0, 7, 7};
        r.s.SetCollisionMask(true, 2, full, c.shape, 0);
        const uint8_t* mask = r.s.GetMaskData(0);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(r.s.MaskPixelSet(0, 3, mask), c.at03);
        EXPECT_EQ(r.s.MaskPixelSet(1, 1, mask), c.at11);
        EXPECT_EQ(r.s.MaskPixelSet(4, 4, mask), c.at44);
        EXPECT_EQ(r.s.MaskPixelSet(0, 0, mask), c.at00);
    }
    // A manual box is clamped into the frame, each edge by its own side: 6 wide, 4 high.
    RunTimeSprite t(6, {"......", "......", "......", "......"});
    const float beyond[4] = {-4, -2, 40, 9};
    t.s.SetCollisionMask(true, 2, beyond, 1, 0);
    EXPECT_EQ(t.s.bbox_left, 0);
    EXPECT_EQ(t.s.bbox_top, 0);
    EXPECT_EQ(t.s.bbox_right, 5);
    EXPECT_EQ(t.s.bbox_bottom, 3);
}

// ---- Precise tests ------------------------------------------------------------------------------------

namespace {
struct FullSquare {
    CSprite s;
    explicit FullSquare(int size = 16) {
        s.width = s.height = size;
        s.bbox_right = s.bbox_bottom = static_cast<float>(size - 1);
        s.num_subimages = 1;
        s.generatedMasks.push_back(gamedata::FullMask(size, size));
        s.masksOwned = true;
    }
};
TEST(SpriteRadius, IsTheFarthestCornerFromTheOriginRoundedUpAndHeldWithinTheIntRange) {
    struct Case {
        int32_t width, height, xoffset, yoffset, radius;
    };
    const Case cases[] = {
        {16, 16, 0, 0, 23},                                // ceil(sqrt(16^2 + 16^2))
        {16, 16, 8, 8, 12},                                // ceil(sqrt(8^2 + 8^2))
        {1, 1, -10, 0, 12},                                // the far corner (11, 1)
        {INT32_MAX, INT32_MAX, 0, 0, INT32_MAX},           // past the int range
        {1, 1, INT32_MIN, INT32_MIN, INT32_MAX},
    };
    for (const Case& c : cases) {
        CSprite s;
        s.width = c.width;
        s.height = c.height;
        s.xoffset = c.xoffset;
        s.yoffset = c.yoffset;
        s.ComputeRadius();
        EXPECT_EQ(s.radius, c.radius) << c.width << " x " << c.height << " at " << c.xoffset << ", " << c.yoffset;
    }
}

}  // namespace

TEST(PreciseCollision, SpriteAgainstSpriteAtTheEdges) {
    FullSquare a, b;
    float box0[4] = {0, 0, 16, 16}, box16[4] = {16, 0, 32, 16}, box15[4] = {15, 0, 31, 16};
    EXPECT_FALSE(a.s.CollideSprite(0, box0, 0, 0, 1, 1, 0, &b.s, 0, box16, 16, 0, 1, 1, 0));
    EXPECT_TRUE(a.s.CollideSprite(0, box0, 0, 0, 1, 1, 0, &b.s, 0, box15, 15, 0, 1, 1, 0));
    float cbox0[4] = {0, 0, 15, 15}, cbox15[4] = {15, 0, 30, 15};
    EXPECT_TRUE(a.s.CollideSpriteCompat(0, cbox0, 0, 0, 1, 1, 0, &b.s, 0, cbox15, 15, 0, 1, 1, 0));
    // Scale 0 is false, 0.5 is not; a tiny angle is not a rotation.
    EXPECT_FALSE(a.s.CollideSprite(0, box0, 0, 0, 0, 1, 0, &b.s, 0, box15, 15, 0, 1, 1, 0));
    EXPECT_FALSE(a.s.CollideSpriteCompat(0, cbox0, 0, 0, 1, 1, 0, &b.s, 0, cbox15, 15, 0, 1, 0, 0));
    float half[4] = {0, 0, 8, 8};
    EXPECT_TRUE(a.s.CollideSprite(0, half, 0, 0, 0.5f, 0.5f, 0, &b.s, 0, box0, 0, 0, 1, 1, 0));
    EXPECT_TRUE(a.s.CollideSprite(0, box0, 0, 0, 1, 1, 0.000005f, &b.s, 0, box15, 15, 0, 1, 1, 0));
    // Non-finite positions answer false.
    EXPECT_FALSE(a.s.CollideSprite(0, box0, NAN, 0, 1, 1, 0, &b.s, 0, box15, 15, 0, 1, 1, 0));
    float hugeBox[4] = {-1e30f, -1e30f, 1e30f, 1e30f};
    EXPECT_FALSE(a.s.CollideSpriteCompat(0, hugeBox, 0, 0, 1, 1, 0, &b.s, 0, hugeBox, 15, 0, 1, 1, 0));
}

TEST(PreciseCollision, UnscaledOverlapsAtTheEdgesOfTheRange) {
    // Unscaled, unrotated 16x16 squares: the overlap's whole columns and rows are found from
    // fractional, huge and far-apart boxes alike.
    FullSquare a, b;
    struct Case {
        float x1, box1[4], x2, box2[4];
        bool hit;
    } cases[] = {
        {0, {0, 0, 16, 16}, 15.5f, {15.5f, 0, 31.5f, 16}, true},       // half a pixel of overlap
        {0, {0, 0, 16, 16}, 16.0f, {16, 0, 32, 16}, false},            // touching edges
        {-20.25f, {-20.25f, 0, -4.25f, 16}, -4.5f, {-4.5f, 0, 11.5f, 16}, true},
        {0, {0, 0, 16, 16}, 8, {8, 0, -1e30f, 16}, false},             // a right edge far below
        {0, {0, 0, 0, 16}, 0, {0, 0, 16, 16}, false},                  // an empty box
        {5e8f, {5e8f, 0, 5e8f + 64, 16}, 5e8f, {5e8f, 0, 5e8f + 64, 16}, true},   // 32 apart up there
        {5e8f, {5e8f, 0, 5e8f + 16, 16}, 5e8f, {5e8f, 0, 5e8f + 16, 16}, false},  // 5e8 + 16 is 5e8
        {2e9f, {2e9f, 0, 2e9f + 16, 16}, 2e9f, {2e9f, 0, 2e9f + 16, 16}, false},  // beyond the range
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.s.CollideSprite(0, c.box1, c.x1, 0, 1, 1, 0, &b.s, 0, c.box2, c.x2, 0, 1, 1, 0), c.hit) << c.x1 << " " << c.x2;
}

TEST(PreciseCollision, UnscaledFramesMeetOnlyWhereBothMasksAreSet) {
    // Two small frames with uneven masks, origins and boxes narrower than the frame, the second
    // moved over the first on a quarter-pixel grid. Each answer is the sampling rule itself: the
    // centres of the room pixels the two boxes' overlap touches, each mapped into both frames
    // (room - place + origin), inside each frame and its box, and set in both masks.
    struct Shape {
        int32_t width, xoffset, yoffset;
        float box[4];  // left, top, right, bottom in the frame
        std::vector<std::vector<std::string>> frames;
    };
    // Boxes may reach past the frame (a manual box): the frame still bounds the samples.
    const Shape hook{8, 2, 1, {-1, 0, 8, 4}, {{"##.#####", "#.###.##", "###.##.#", ".####.##", "##.##.#.", "#######."}}};
    const Shape bar{7, 0, 3, {0, 1, 4, 5}, {{".#####.", "##.####", "#.###.#", "####.##", ".##.###"},
                                              {"###.###", "#.#.#.#", ".#####.", "##.#.##", "#######"}}};
    struct Made {
        CSprite s;
        std::vector<uint8_t> stored;  // masks as the game data holds them, back to back
    };
    auto make = [](const Shape& shape, bool storedMasks, bool precise) {
        auto m = std::make_unique<Made>();
        CSprite& s = m->s;
        s.width = shape.width;
        s.height = static_cast<int32_t>(shape.frames[0].size());
        s.xoffset = shape.xoffset;
        s.yoffset = shape.yoffset;
        s.bbox_left = shape.box[0];
        s.bbox_top = shape.box[1];
        s.bbox_right = shape.box[2];
        s.bbox_bottom = shape.box[3];
        s.num_subimages = static_cast<int32_t>(shape.frames.size());
        s.use_mask = precise;
        for (const auto& rows : shape.frames) {
            std::vector<uint8_t> mask = gamedata::MaskFromRows(shape.width, rows);
            if (storedMasks) m->stored.insert(m->stored.end(), mask.begin(), mask.end());
            else s.generatedMasks.push_back(mask);
        }
        s.masksOwned = !storedMasks;
        if (storedMasks) {
            s.maskData = m->stored.data();
            s.dataMaskCount = s.num_subimages;
        }
        return m;
    };
    struct Placed {
        const CSprite* s;
        int32_t frame;
        float x, y, box[4];
        Placed(const CSprite& sprite, int32_t f, float px, float py) : s(&sprite), frame(f), x(px), y(py) {
            box[0] = px - sprite.xoffset + sprite.bbox_left;
            box[1] = py - sprite.yoffset + sprite.bbox_top;
            box[2] = px - sprite.xoffset + sprite.bbox_right + 1;
            box[3] = py - sprite.yoffset + sprite.bbox_bottom + 1;
        }
        bool Covers(double cx, double cy) const {
            const double u = cx - x + s->xoffset, v = cy - y + s->yoffset;
            if (!(u >= 0 && v >= 0 && u < s->width && v < s->height)) return false;
            if (!(u >= s->bbox_left && u < s->bbox_right + 1 && v >= s->bbox_top && v < s->bbox_bottom + 1)) return false;
            return s->MaskPixelSet(static_cast<int32_t>(u), static_cast<int32_t>(v), s->GetMaskData(frame));
        }
    };
    auto expected = [](const Placed& a, const Placed& b) {
        const double left = std::max(a.box[0], b.box[0]), top = std::max(a.box[1], b.box[1]);
        const double right = std::min(a.box[2], b.box[2]), bottom = std::min(a.box[3], b.box[3]);
        for (double col = std::floor(left); col < std::ceil(right); ++col)
            for (double row = std::floor(top); row < std::ceil(bottom); ++row)
                if (a.Covers(col + 0.5, row + 0.5) && b.Covers(col + 0.5, row + 0.5)) return true;
        return false;
    };
    struct Case {
        const Shape *first, *second;
        int32_t frame1, frame2;  // frames out of range wrap
        bool storedMasks, firstPrecise;
    } cases[] = {
        {&hook, &bar, 0, 0, false, true},
        {&hook, &bar, 0, 1, false, true},
        {&bar, &hook, 3, 2, false, true},
        {&hook, &bar, 0, -1, true, true},
        {&bar, &hook, 1, 0, true, true},
        {&hook, &bar, 1, 1, false, false},  // masks kept on a sprite that is not precise
    };
    for (const Case& c : cases) {
        auto a = make(*c.first, c.storedMasks, c.firstPrecise);
        auto b = make(*c.second, c.storedMasks, true);
        const Placed pa(a->s, c.frame1, 0.25f, -0.5f);
        int hits = 0, misses = 0;
        for (float y = -7.0f; y <= 7.0f; y += 0.25f)
            for (float x = -7.0f; x <= 7.0f; x += 0.25f) {
                const Placed pb(b->s, c.frame2, x, y);
                const bool want = expected(pa, pb);
                ++(want ? hits : misses);
                ASSERT_EQ(a->s.CollideSprite(c.frame1, pa.box, pa.x, pa.y, 1, 1, 0, &b->s, c.frame2, pb.box, x, y, 1, 1, 0),
                          want)
                    << "frames " << c.frame1 << "," << c.frame2 << " stored " << c.storedMasks << " at " << x << "," << y;
            }
        EXPECT_GT(hits, 20);
        EXPECT_GT(misses, 20);
    }
}

TEST(PreciseCollision, AnyNonFiniteNumberOrZeroScaleAnswersFalse) {
    // Each of the eighteen numbers of a hitting call in turn made infinite or NaN, and each
    // scale made zero: every one answers false, and the call untouched still hits.
    FullSquare a, b;
    struct Call {
        float box1[4] = {0, 0, 16, 16}, box2[4] = {15, 0, 31, 16};
        float n[10] = {0, 0, 1, 1, 0, 15, 0, 1, 1, 0};  // x1 y1 xs1 ys1 angle1, x2 y2 xs2 ys2 angle2
        bool Run(const CSprite& s1, const CSprite& s2) const {
            return s1.CollideSprite(0, box1, n[0], n[1], n[2], n[3], n[4], &s2, 0, box2, n[5], n[6], n[7], n[8], n[9]);
        }
    };
    ASSERT_TRUE(Call{}.Run(a.s, b.s));
    for (float bad : {INFINITY, -INFINITY, NAN}) {
        for (int i = 0; i < 18; ++i) {
            Call c;
            float* slot = i < 4 ? &c.box1[i] : i < 8 ? &c.box2[i - 4] : &c.n[i - 8];
            *slot = bad;
            EXPECT_FALSE(c.Run(a.s, b.s)) << "number " << i << " = " << bad;
        }
    }
    for (int i : {2, 3, 7, 8}) {
        Call c;
        c.n[i] = 0;
        EXPECT_FALSE(c.Run(a.s, b.s)) << "scale " << i;
    }
}

TEST(PreciseCollision, RotatedSpritesHonourMasks) {
    FullSquare a, b;
    a.s.xoffset = a.s.yoffset = 8;
    b.s.xoffset = b.s.yoffset = 8;
    float boxA[4] = {-12, -12, 12, 12}, boxB[4] = {4, 4, 28, 28};
    // A diamond at the origin and a square whose corner reaches into the diamond's box but not
    // into the diamond.
    EXPECT_FALSE(a.s.CollideSprite(0, boxA, 0, 0, 1, 1, 45, &b.s, 0, boxB, 20.5f, 20.5f, 1, 1, 0));
    EXPECT_TRUE(a.s.CollideSprite(0, boxA, 0, 0, 1, 1, 45, &b.s, 0, boxB, 14, 0, 1, 1, 0));
}

TEST(PreciseCollision, CompatRoundsHalvesToEven) {
    // One solid pixel at frame (0,0): placed at x 10.5 it sits in room column 10, at 11.5 in 12.
    CSprite dot;
    dot.width = dot.height = 1;
    dot.num_subimages = 1;
    dot.generatedMasks.push_back({0x80});
    dot.masksOwned = true;
    CSprite probe;  // no mask: every in-frame pixel
    probe.width = probe.height = 1;
    probe.num_subimages = 1;
    float wide[4] = {0, 0, 20, 0};
    auto hitsColumn = [&](float x, int column) {
        float probeBox[4] = {static_cast<float>(column), 0, static_cast<float>(column), 0};
        return dot.CollideSpriteCompat(0, wide, x, 0, 1, 1, 0, &probe, 0, probeBox, static_cast<float>(column), 0,
                                       1, 1, 0);
    };
    EXPECT_TRUE(hitsColumn(10.5f, 10));
    EXPECT_FALSE(hitsColumn(10.5f, 11));
    EXPECT_TRUE(hitsColumn(11.5f, 12));
    EXPECT_FALSE(hitsColumn(11.5f, 11));
    CSprite empty;
    EXPECT_FALSE(empty.CollideSpriteCompat(0, wide, 0, 0, 1, 1, 0, &probe, 0, wide, 0, 0, 1, 1, 0));
}

TEST(PreciseCollision, ShapesAgainstOneFrame) {
    CSprite s;
    s.width = s.height = 8;
    s.bbox_right = s.bbox_bottom = 7;
    s.num_subimages = 1;
    float box[4] = {0, 0, 8, 8};
    float rect[4] = {100, 100, 101, 101};
    // Without a mask, rectangle, ellipse and line are true at once; the point needs the frame.
    EXPECT_TRUE(s.CollideRectangle(0, box, 0, 0, 1, 1, 0, rect));
    EXPECT_TRUE(s.CollideEllipse(0, box, 0, 0, 1, 1, 0, rect));
    EXPECT_TRUE(s.CollideLine(0, box, 0, 0, 1, 1, 0, 100, 100, 200, 150));
    EXPECT_TRUE(s.CollidePoint(0, box, 0, 0, 1, 1, 0, 3, 3));
    EXPECT_FALSE(s.CollidePoint(0, box, 0, 0, 1, 1, 0, 9, 3));

    s.generatedMasks.push_back(gamedata::MaskFromRows(
        8, {"........", "........", "........", "........", "........", "......##", "......##", "........"}));
    s.masksOwned = true;
    float left[4] = {0, 0, 4, 8}, right[4] = {6, 5, 7, 6};
    EXPECT_FALSE(s.CollideRectangle(0, box, 0, 0, 1, 1, 0, left));
    EXPECT_TRUE(s.CollideRectangle(0, box, 0, 0, 1, 1, 0, right));
    EXPECT_TRUE(s.CollidePoint(0, box, 0, 0, 1, 1, 0.00005f, 6, 5));
    EXPECT_FALSE(s.CollidePoint(0, box, 0, 0, 1, 1, 0, 5, 5));
    EXPECT_TRUE(s.CollideLine(0, box, 0, 0, 1, 1, 0, 0, 5, 10, 5));   // horizontal: a rectangle
    EXPECT_FALSE(s.CollideLine(0, box, 0, 0, 1, 1, 0, 0, 0, 10, 4));  // diagonal above the solid pixels
    EXPECT_TRUE(s.CollideLine(0, box, 0, 0, 1, 1, 0, 0, 0, 7, 7));
    // A horizontal or vertical line is the rectangle test, sampled only inside the instance box;
    // a slanted one is walked along its longer axis and clipped on that axis alone.
    const struct {
        float box[4];
        int32_t x1, y1, x2, y2;
        bool hit;
    } lines[] = {
        {{0, 0, 8, 5}, 0, 6, 10, 6, false},  // horizontal, below the box's bottom row
        {{0, 0, 6, 8}, 7, 0, 7, 10, false},  // vertical, right of the box's right column
        {{0, 0, 8, 8}, 7, 0, 7, 10, true},
        {{0, 0, 8, 5}, 0, 0, 7, 7, true},  // slanted: its rows are not clipped to the box
    };
    for (const auto& l : lines)
        EXPECT_EQ(s.CollideLine(0, l.box, 0, 0, 1, 1, 0, l.x1, l.y1, l.x2, l.y2), l.hit)
            << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2;
    float ellipse[4] = {5, 4, 8, 7};
    EXPECT_TRUE(s.CollideEllipse(0, box, 0, 0, 1, 1, 0, ellipse));
    float ellipseOff[4] = {0, 0, 4, 4};
    EXPECT_FALSE(s.CollideEllipse(0, box, 0, 0, 1, 1, 0, ellipseOff));
}
