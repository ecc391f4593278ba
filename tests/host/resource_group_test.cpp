// The resource group in the runner's own registration: its rows in their order, the rows that
// exist only in games of the newer format, every name once, and sounds found by name through the
// runner's hooks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assets/asset_lookup.h"
#include "assets/sprite.h"
#include "audio/audio_core.h"
#include "gamedata/gamedata_view.h"
#include "host/builtin_groups.h"
#include "host/runner_hooks.h"
#include "render/graphics.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/values.h"
#include "tools/gamedata/audio_chunks.h"

namespace {

int32_t IndexOf(const char* name) {
    int32_t index = -1;
    return Function_Find(name, &index) ? index : -1;
}

class ResourceGroup : public ::testing::Test {
protected:
    void SetUp() override { saved = g_NewFormatGame; }
    void TearDown() override {
        g_NewFormatGame = saved;
        Function_Clear();
    }
    bool saved = true;
};

}  // namespace

TEST_F(ResourceGroup, RowsInOrderAndNewerFormatRowsOnlyInNewerGames) {
    const char* const inOrder[] = {
        "sprite_exists",     "sprite_get_tpe",     "sprite_flush_multi", "sprite_set_speed",
        "sprite_get_speed",  "sprite_get_nineslice", "sprite_nineslice_create", "texture_is_ready",
        "texture_debug_messages", "font_exists",   "font_get_last",      "font_add_enable_aa",
        "font_add",          "font_add_sprite",    "font_delete",        "script_exists",
        "script_execute_ext",
        // The path rows, every one in its place.
        "path_exists", "path_get_name", "path_get_length", "path_get_kind", "path_get_closed", "path_get_precision",
        "path_get_number", "path_get_point_x", "path_get_point_y", "path_get_point_speed", "path_get_x", "path_get_y",
        "path_get_speed", "path_set_kind", "path_set_closed", "path_set_precision", "path_add", "path_duplicate",
        "path_assign", "path_append", "path_delete", "path_add_point", "path_insert_point", "path_change_point",
        "path_delete_point", "path_clear_points", "path_reverse", "path_mirror", "path_flip", "path_rotate",
        "path_rescale", "path_shift",
        "timeline_exists",   "timeline_max_moment", "object_exists",
        "object_event_add",  "room_exists",        "room_set_background_colour", "room_set_viewport",
        "room_get_viewport", "room_set_view_enabled", "room_instance_clear", "room_get_camera",
        "room_set_camera",   "asset_get_index",    "asset_get_type",     "tag_get_asset_ids",
        "asset_clear_tags",
    };
    const std::set<std::string> newer = {"sprite_set_speed", "sprite_get_speed", "texture_is_ready",
                                         "texture_debug_messages", "room_set_viewport", "room_get_viewport",
                                         "room_get_camera", "room_set_camera"};
    for (bool newFormat : {true, false}) {
        SCOPED_TRACE(newFormat ? "newer format" : "older format");
        g_NewFormatGame = newFormat;
        Function_Clear();
        InitZSCFunctions();
        int32_t previous = -1;
        for (const char* name : inOrder) {
            const int32_t index = IndexOf(name);
            if (!newFormat && newer.count(name)) {
                EXPECT_EQ(index, -1) << name;
                continue;
            }
            ASSERT_GE(index, 0) << name;
            EXPECT_GT(index, previous) << name << " is out of order";
            previous = index;
        }
        // Nothing else among them: the scripts' rows, the path rows, then the timelines'.
        EXPECT_EQ(IndexOf("path_exists"), IndexOf("script_execute_ext") + 1);
        EXPECT_EQ(IndexOf("timeline_exists"), IndexOf("path_shift") + 1);
        // Every name of the group is registered once in the whole table.
        std::multiset<std::string> names;
        for (int32_t i = 0; i < Function_GetCount(); ++i) names.insert(Function_EntryAt(i)->Name());
        for (int32_t i = IndexOf("sprite_exists"); i <= IndexOf("asset_clear_tags"); ++i)
            EXPECT_EQ(names.count(Function_EntryAt(i)->Name()), 1u) << Function_EntryAt(i)->Name();
        for (const char* name : {"tileset_get_name", "tileset_get_info", "path_start", "path_end"})
            EXPECT_EQ(names.count(name), 1u) << name;
    }
}

TEST_F(ResourceGroup, SoundsAreFoundByNameWithOrWithoutAudio) {
    Runner_InstallHooks();
    Function_Clear();
    InitZSCFunctions();
    gamedata::GameDataWriter writer;
    gamedata::AddAudioChunks(writer, {}, {gamedata::SoundDef{.name = "snd_shared"}, gamedata::SoundDef{.name = "snd_only"}},
                             {});
    std::string error;
    auto image = writer.Build(&error);
    ASSERT_TRUE(image) << error;
    const gamedata::ChunkInfo* sond = image->Chunk("SOND");
    ASSERT_NE(sond, nullptr);
    GameDataChunk chunk;
    chunk.tag = GameData_Tag("SOND");
    chunk.offset = sond->offset;
    chunk.payloadOffset = sond->payloadOffset;
    chunk.size = sond->size;
    GameDataView view(image->bytes.data(), image->bytes.size());
    ASSERT_TRUE(Audio_Load(view, chunk)) << view.Error();
    Sprite_Free();  // sprites an earlier test left would take the first indices
    Sprite_Add(new CSprite(), "snd_shared");

    const bool savedNoAudio = Audio_NoAudioOption();
    for (bool noAudio : {false, true}) {
        Audio_SetNoAudioOption(noAudio);
        const struct {
            const char* name;
            double index, type;
        } cases[] = {{"snd_shared", 0, ASSET_SPRITE}, {"snd_only", 1, ASSET_SOUND}, {"snd_none", -1, -1}};
        for (const auto& c : cases) {
            EXPECT_EQ(static_cast<double>(testsupport::CallBuiltin("asset_get_index", {testsupport::Str(c.name)})),
                      c.index)
                << c.name;
            EXPECT_EQ(static_cast<double>(testsupport::CallBuiltin("asset_get_type", {testsupport::Str(c.name)})),
                      c.type)
                << c.name;
        }
    }
    EXPECT_STREQ(Asset_GetName(1, ASSET_SOUND), "snd_only");
    Audio_SetNoAudioOption(savedNoAudio);
    Audio_FreeAssets();
    Sprite_Free();
}
