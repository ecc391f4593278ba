// Skeleton sprites' data: the records of the game data in their one-page and several-page forms
// (texts scrambled as the game-data writer writes them), ".json" and ".atlas" files with their
// page images, what loading says, and which page textures go with the data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/temp_folders.h"
#include "gamedata/gamedata_view.h"
#include "render/png_writer.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "runtime/shared_string.h"
#include "skeleton/atlas.h"
#include "skeleton/skeleton_json.h"
#include "support/capture_console.h"
#include "support/image_files.h"
#include "support/skeleton_rig.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sprite_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- page images ----

Bytes Raw(uint32_t w, uint32_t h) {
    Bytes b = {'R', 'A', 'W', ' '};
    for (uint32_t v : {w, h, 0u})
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    b.resize(16 + size_t{w} * h * 4, 0xFF);
    return b;
}

Bytes Png(uint32_t w, uint32_t h) { return testpng::WriteRgba(w, h, Bytes(size_t{w} * h * 4, 0xC0)); }

Bytes Gif(int w, int h) {
    return testimages::Gif(w, h, {{255, 0, 0}, {0, 0, 255}}, Bytes(static_cast<size_t>(w) * h, 1), -1, false);
}

Bytes Jpeg(int w, int h) { return testimages::Jpeg(w, h, 3, Bytes(static_cast<size_t>(w) * h * 3, 0x80)); }

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// ---- game-data records ----

class SkeletonRecords : public ::testing::Test {
protected:
    void SetUp() override {
        savedDebug = g_DebugConsole;
        savedRelease = g_ReleaseConsole;
        g_DebugConsole = &debug;
        g_ReleaseConsole = &release;
        Skeleton_ResetErrors();
    }
    void TearDown() override {
        Sprite_Free();
        GR_Texture_FreeAll();
        g_DebugConsole = savedDebug;
        g_ReleaseConsole = savedRelease;
    }

    // Loads the SPRT chunk of the sprites, with two page entries (the second on `page`).
    bool Load(const std::vector<std::optional<gamedata::SpriteDef>>& sprites, int16_t page = 0,
              int64_t patchAt = -1, uint32_t patch = 0) {
        gamedata::GameDataWriter writer;
        writer.AddTexturePageEntry({.width = 16, .height = 16});
        writer.AddTexturePageEntry({.width = 32, .height = 16, .texture = page});
        writer.AddChunk("SPRT", gamedata::BuildSpriteChunk(sprites));
        auto built = writer.Build(&error);
        if (!built) return false;
        image = std::move(*built);
        const gamedata::ChunkInfo* info = image.Chunk("SPRT");
        if (patchAt >= 0) std::memcpy(image.bytes.data() + info->payloadOffset + patchAt, &patch, 4);
        GameDataChunk chunk;
        chunk.tag = GameData_Tag("SPRT");
        chunk.offset = info->offset;
        chunk.payloadOffset = info->payloadOffset;
        chunk.size = info->size;
        GameDataView view(image.bytes.data(), image.bytes.size());
        const bool ok = Sprite_Load(view, chunk, true);
        error = view.Error();
        return ok;
    }

    static gamedata::SpriteDef Rig(const std::string& name, gamedata::SpriteSkeleton skeleton) {
        gamedata::SpriteDef s{.name = name, .width = 20, .height = 20, .type = 2};
        if (skeleton.format >= 2) s.frames = {1};
        skeleton.atlas = skeleton.atlas.empty() ? testrig::kAtlas : skeleton.atlas;
        skeleton.json = skeleton.json.empty() ? testrig::Json() : skeleton.json;
        s.skeleton = std::move(skeleton);
        return s;
    }

    gamedata::GameDataImage image;
    std::string error;
    testsupport::CaptureConsole debug, release;
    tagIConsole* savedDebug = nullptr;
    tagIConsole* savedRelease = nullptr;
};

// Both forms read the scrambled texts and give the atlas its page: the record's own page image,
// whose size wins over the record's, or the sprite's frame with the record's size.
TEST_F(SkeletonRecords, BothFormsReadTheirTextsAndPages) {
    struct Case {
        const char* name;
        gamedata::SpriteSkeleton skeleton;
        int32_t width, height;
        bool ownTexture;
    } cases[] = {
        {"one page", {.format = 1, .pageWidth = 64, .pageHeight = 64, .pageImage = Raw(32, 16)}, 32, 16, true},
        {"several pages", {.format = 2, .pages = {{32, 16}}}, 32, 16, false},
        {"format 3", {.format = 3, .pages = {{48, 24}}}, 48, 24, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        debug.Take();
        ASSERT_TRUE(Load({Rig("spr_rig", c.skeleton)}, 7)) << error;
        const CSprite* s = Sprite_Get(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type, 2);
        EXPECT_EQ(s->num_subimages, 2147483647);
        ASSERT_NE(s->skeleton, nullptr);
        ASSERT_TRUE(s->skeleton->IsValid());
        ASSERT_EQ(s->skeleton->GetPageCount(), 1);
        const skel::AtlasPage& page = *s->skeleton->atlas->pages[0];
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        const int32_t texture = s->skeleton->GetPageTexture(0);
        if (c.ownTexture) {
            EXPECT_GE(texture, 0);
            EXPECT_NE(GR_Texture_Lookup(texture), nullptr);
        } else {
            EXPECT_EQ(texture, 7);  // the sprite's frame's page
        }
        // The first page again for an index past the last.
        EXPECT_EQ(s->skeleton->GetPageTexture(5), texture);
        EXPECT_EQ(debug.Text(), "First region name: body, x: 0, y: 0\n"
                                "First page name: rig.png, size: " +
                                    std::to_string(c.width) + ", " + std::to_string(c.height) +
                                    "\nDefault skin name: default\n");
        EXPECT_FALSE(release.Has("Spine Error Detected"));
        Sprite_Free();
    }
    EXPECT_EQ(Skeleton_ErrorCount(), 0);
}

// Two atlas pages held by the sprite's two frames: page 1 answers its own frame's texture page,
// page 0 and an index past the last answer the first page's.
TEST_F(SkeletonRecords, EachPageAnswersItsFramesTextureAndPastTheLastTheFirsts) {
    gamedata::SpriteSkeleton skeleton{.format = 2, .pages = {{32, 16}, {16, 16}}};
    skeleton.atlas = "rig.png\nsize: 32, 16\nbody\nbounds: 0, 0, 8, 8\n\n"
                     "rig2.png\nsize: 16, 16\narm\nbounds: 0, 0, 10, 4\n";
    gamedata::SpriteDef def = Rig("spr_rig", skeleton);
    def.frames = {1, 0};  // page 0 on entry 1 (texture page 7), page 1 on entry 0 (texture page 0)
    ASSERT_TRUE(Load({def}, 7)) << error;
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->skeleton, nullptr);
    ASSERT_TRUE(s->skeleton->IsValid());
    ASSERT_EQ(s->skeleton->GetPageCount(), 2);
    EXPECT_EQ((std::vector<int32_t>{s->skeleton->GetPageTexture(0), s->skeleton->GetPageTexture(1),
                                    s->skeleton->GetPageTexture(2), s->skeleton->GetPageTexture(-1)}),
              (std::vector<int32_t>{7, 0, 7, 7}));
}

// A skeleton that does not read is reported between two lines of 77 "!" each side, with the
// kit's reason; the sprites after it load all the same.
TEST_F(SkeletonRecords, ASkeletonThatFailsIsReported) {
    const std::string truncated = testrig::Json().substr(0, 120);
    auto why = [](const std::string& json) {
        std::string unused;
        auto atlas = skel::Atlas_Read(testrig::kAtlas, "", {}, nullptr, &unused);
        skel::SkeletonJson reader(atlas.get());
        reader.Read(json);
        return reader.Error();
    };
    struct Case {
        const char* name;
        gamedata::SpriteSkeleton skeleton;
        std::string reason;
    } cases[] = {
        {"damaged JSON", {.format = 2, .json = truncated, .pages = {{32, 16}}}, why(truncated)},
        {"a newer export", {.format = 2, .json = testrig::Json("4.2.10"), .pages = {{32, 16}}},
         why(testrig::Json("4.2.10"))},
        {"a format of its own", {.format = 9, .pages = {{32, 16}}}, "skeleton format 9 is not supported"},
    };
    const std::string bar(77, '!');
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        release.Take();
        ASSERT_FALSE(c.reason.empty());
        ASSERT_TRUE(Load({Rig("spr_bad", c.skeleton), gamedata::SpriteDef{.name = "spr_after"}})) << error;
        EXPECT_EQ(release.Text(), bar + "\n" + bar + "\nSpine Error Detected: spr_bad - " + c.reason + "\n" + bar +
                                      "\n" + bar + "\n");
        EXPECT_EQ(Skeleton_LastError(), "Spine Error Detected: spr_bad - " + c.reason + "\n");
        EXPECT_EQ(Sprite_Get(0)->type, 2);
        EXPECT_EQ(Sprite_Get(0)->skeleton, nullptr);
        EXPECT_EQ(Sprite_Find("spr_after"), 1);
        Sprite_Free();
    }
    EXPECT_EQ(Skeleton_ErrorCount(), 3);
}

// Lengths that run past the file fail the load (nothing is read past it).
TEST_F(SkeletonRecords, TextLengthsPastTheFileFailTheLoad) {
    // The record's JSON length word: after the 21 words before it (name .. speed type, two block
    // offsets), the frame list (count and one entry), the format and the word not used.
    const gamedata::SpriteDef s = Rig("spr_rig", {.format = 2, .pages = {{32, 16}}});
    ASSERT_TRUE(Load({s})) << error;
    Sprite_Free();
    const uint32_t recordAt = 4 + 4;  // the count and one slot
    for (uint32_t length : {0x7FFFFFF0u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(Load({s}, 0, recordAt + 21 * 4 + 8 + 8, length));
        EXPECT_NE(error, "");
        Sprite_Free();
    }
}

// ---- files ----

class SkeletonFiles : public SkeletonRecords {
protected:
    // The rig's JSON and an atlas declaring a 32 x 16 page, under the folder, with the page
    // image's bytes.
    void Write(bool save, const std::string& folder, const Bytes& page, const std::string& atlas = testrig::kAtlas) {
        auto write = [&](const std::string& name, const std::string& bytes) {
            save ? folders.WriteSave(folder + name, bytes) : folders.WriteProgram(folder + name, bytes);
        };
        write("rig.json", testrig::Json());
        write("rig.atlas", atlas);
        if (!page.empty()) write("rig.png", Text(page));
    }
    TempFolders folders;
};

// The page file's first bytes choose its decoder and the image's size wins over the atlas's; a
// file no decoder reads leaves the page without a texture, the skeleton valid.
TEST_F(SkeletonFiles, PageImagesByTheirFirstBytes) {
    struct Case {
        const char* name;
        Bytes page;
        int32_t width, height;  // -1: no texture
    } cases[] = {
        {"PNG", Png(24, 12), 24, 12},
        {"GIF", Gif(20, 10), 20, 10},
        {"JPEG", Jpeg(16, 8), 16, 8},
        {"RAW", Raw(40, 20), 40, 20},
        {"text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, -1, -1},
        {"RAW too short", [] { Bytes b = Raw(40, 20); b.resize(100); return b; }(), -1, -1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(false, "hero/", c.page);
        SkeletonAnimData data;
        ASSERT_TRUE(data.Load("hero/rig.json", -1)) << data.error;
        ASSERT_TRUE(data.IsValid());
        const skel::AtlasPage& page = *data.atlas->pages[0];
        if (c.width < 0) {
            EXPECT_EQ(data.GetPageTexture(0), -1);
            EXPECT_EQ(page.width, 32);  // as the atlas says
            continue;
        }
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        const TexturePage* texture = GR_Texture_Lookup(data.GetPageTexture(0));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, c.width);
        // The regions' coordinates follow the image's size.
        EXPECT_FLOAT_EQ(data.atlas->regions[1]->u, 8.0f / static_cast<float>(c.width));
    }
}

// "hero/rig.json" reads hero/rig.atlas and hero/rig.json, each from the save area when it is
// there, else from the program folder; a missing atlas leaves the data without a skeleton.
TEST_F(SkeletonFiles, ThePathNamesBothFilesAndTheSaveAreaComesFirst) {
    Write(false, "hero/", Png(32, 16));
    folders.WriteSave("hero/rig.atlas", "rig.png\nsize: 32, 16\nbody\nbounds: 4, 2, 8, 8\narm\nbounds: 8, 0, 10, 4\n");
    SkeletonAnimData data;
    ASSERT_TRUE(data.Load("hero/rig.whatever", -1));
    EXPECT_TRUE(debug.Has("First region name: body, x: 4, y: 2\n")) << debug.Text();

    SkeletonAnimData missing;
    EXPECT_FALSE(missing.Load("elsewhere/rig.json", -1));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetPageCount(), 0);
    EXPECT_EQ(missing.GetPageTexture(0), -1);
}

// The data frees the textures it decoded from page files, never the game's own pages.
TEST_F(SkeletonFiles, FreeingFreesOnlyTexturesOfItsOwn) {
    const Bytes pixels(16 * 16 * 4, 0x80);
    const int32_t shared = GR_Texture_AddFromData(16, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_GE(shared, 0);
    ASSERT_TRUE(Load({Rig("spr_rig", {.format = 2, .pages = {{32, 16}}})}, static_cast<int16_t>(shared))) << error;
    ASSERT_EQ(Sprite_Get(0)->skeleton->GetPageTexture(0), shared);

    Write(false, "", Png(32, 16));
    auto fromFile = std::make_unique<SkeletonAnimData>();
    ASSERT_TRUE(fromFile->Load("rig.json", -1));
    const int32_t own = fromFile->GetPageTexture(0);
    ASSERT_GE(own, 0);
    fromFile.reset();
    Sprite_Free();
    EXPECT_EQ(GR_Texture_Lookup(own), nullptr);
    EXPECT_NE(GR_Texture_Lookup(shared), nullptr);
}

// The names in the skeleton data's order, and each slot's setup: into ds_lists.
TEST_F(SkeletonFiles, ListsOfTheDefinition) {
    Write(false, "", Png(32, 16));
    SkeletonAnimData data;
    ASSERT_TRUE(data.Load("rig.json", -1));
    auto items = [](int32_t list) {
        std::vector<std::string> out;
        CDS_List* l = DsList_Get(list);
        for (int32_t i = 0; l && i < l->Size(); ++i) out.push_back(l->Get(i)->AsCStringOrEmpty());
        return out;
    };
    using Names = std::vector<std::string>;
    struct Case {
        void (SkeletonAnimData::*list)(int32_t) const;
        Names names;
    } const cases[] = {
        {&SkeletonAnimData::ListAnimations, {"walk", "rest"}},
        {&SkeletonAnimData::ListBones, {"root", "arm"}},
        {&SkeletonAnimData::ListSkins, {"default", "red"}},
        {&SkeletonAnimData::ListSlots, {"body", "arm", "hitbox"}},
    };
    for (const Case& c : cases) {
        const int32_t list = DsList_CreateIndex();
        (data.*c.list)(list);
        EXPECT_EQ(items(list), c.names);
        DsList_DestroyIndex(list);
    }
    const int32_t list = DsList_CreateIndex();
    data.ListSlotData(list);
    std::vector<Names> maps;
    CDS_List* l = DsList_Get(list);
    for (int32_t i = 0; i < l->Size(); ++i) {
        CDS_Map* m = DsMap_Get(static_cast<int32_t>(RValue_ToReal(l->Get(i))));
        ASSERT_NE(m, nullptr);
        Names fields;
        for (const char* key : {"name", "bone", "attachment"}) {
            RValue k;
            RValue_SetString(&k, key);
            const DsMapEntry* e = m->Find(k);
            fields.push_back(e ? e->value.AsCStringOrEmpty() : "?");
            RValue_Free(&k);
        }
        maps.push_back(fields);
    }
    EXPECT_EQ(maps, (std::vector<Names>{{"body", "root", "body"}, {"arm", "arm", "arm"}, {"hitbox", "root", "hitbox"}}));
    DsPools_DestroyAll();
}

// sprite_add of a ".json": a skeleton sprite sized by its setup pose's attachments (the body
// from -4 to 4, the arm's region from 0 to 10 along x).
TEST_F(SkeletonFiles, SpriteAddOfASkeleton) {
    Write(false, "", Png(32, 16));
    const int32_t index = Sprite_Add((folders.Program() + "rig.json").c_str(), 1, false, false, false, 3, 4);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->type, 2);
    EXPECT_EQ(s->num_subimages, 2147483647);
    EXPECT_EQ(s->width, 14);
    EXPECT_EQ(s->height, 8);
    EXPECT_EQ(s->xoffset, 3);
    EXPECT_EQ(s->yoffset, 4);
    ASSERT_NE(s->skeleton, nullptr);
    EXPECT_TRUE(s->skeleton->IsValid());
    // A skeleton that does not read is no sprite.
    folders.WriteProgram("broken.json", "{\"bones\": [");
    folders.WriteProgram("broken.atlas", testrig::kAtlas);
    EXPECT_EQ(Sprite_Add((folders.Program() + "broken.json").c_str(), 1, false, false, false, 0, 0), -1);
}

// An atlas page whose image file is missing: the sprite loads with the page untextured, and one
// line of the debug console names the file and the sprite. A page that reads says nothing.
TEST_F(SkeletonFiles, AMissingPageFileIsReported) {
    const std::string warning = "could not be read: the page draws nothing";
    Write(false, "", {});
    debug.Take();
    const int32_t index = Sprite_Add((folders.Program() + "rig.json").c_str(), 1, false, false, false, 0, 0);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->type, 2);
    EXPECT_EQ(s->skeleton->GetPageTexture(0), -1);
    const std::string lines = debug.Take();
    const std::string expected = "WARNING: Atlas page \"" + folders.Program() + "rig.png\" of sprite \"" + s->name +
                                 "\" " + warning + "\n";
    EXPECT_NE(lines.find(expected), std::string::npos) << lines;
    EXPECT_EQ(lines.find(warning), lines.rfind(warning)) << lines;
    Write(false, "", Png(32, 16));
    ASSERT_GE(Sprite_Add((folders.Program() + "rig.json").c_str(), 1, false, false, false, 0, 0), 0);
    EXPECT_EQ(debug.Take().find(warning), std::string::npos);
}

}  // namespace
