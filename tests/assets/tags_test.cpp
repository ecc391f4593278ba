// Asset tags: the tag chunk (layout, version, bounds), and the tag built-ins through the real
// function table, over named sprites and tile sets.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/asset_lookup.h"
#include "assets/sprite.h"
#include "assets/tags.h"
#include "gamedata/gamedata_view.h"
#include "tools/gamedata/gamedata_writer.h"
#include "render/background.h"
#include "render/graphics.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::ErrorOf;
using testsupport::Str;

// Builds the script array that the built-ins take for several tags. An empty list gives an array
// of length zero, not an unset value, and the "no tags given" case in HasTagsAllAndAny relies on
// that.
RValue StrArray(const std::vector<const char*>& texts) {
    RValue v;
    RefDynamicArrayOfRValue* a = Array_Create(&v, static_cast<int32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) RValue_SetString(a->At(static_cast<int32_t>(i)), texts[i]);
    return v;
}

// Copies a built-in's array result into a vector so a test can compare it whole, order included. A
// result that is not an array gives an empty vector, so an empty() check passes for that as well
// as for an array of length zero.
std::vector<std::string> Strings(RValue v) {
    std::vector<std::string> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->Length(); ++i) out.emplace_back(Arg_GetString(v.arr->elements, i));
    return out;
}
// The numeric twin of Strings, for built-ins that return asset indices; it treats a result that is
// not an array in the same way.
std::vector<double> Reals(RValue v) {
    std::vector<double> out;
    if (v.Kind() != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->Length(); ++i) out.push_back(static_cast<double>(*v.arr->At(i)));
    return out;
}

struct TagAsset {
    // Asset type in the top byte, index in the low 24 bits: ASSET_SPRITE << 24 | 2 is the sprite
    // with index 2.
    int32_t key;
    std::vector<std::string> tags;
};

// A game-data image whose TAGS chunk lists the tags and the tagged assets.
gamedata::GameDataImage BuildTags(uint32_t version, const std::vector<std::string>& tags,
                                  const std::vector<TagAsset>& assets) {
    // Payload order: version, tag count, one word per tag pointing to its string, asset count, one
    // offset word per asset, then the asset records. The bounds test spoils words by their fixed
    // position, so a change of order here must be carried over to its table.
    gamedata::PayloadBuilder p;
    p.U32(version);
    p.U32(static_cast<uint32_t>(tags.size()));
    for (const std::string& t : tags) p.String(t);
    p.U32(static_cast<uint32_t>(assets.size()));
    std::vector<uint32_t> slots;
    // All offset words are reserved before any record is written, which keeps them together as one
    // table right after the asset count. The next loop points each slot at its record once that
    // record's position is known.
    for (size_t i = 0; i < assets.size(); ++i) slots.push_back(p.Placeholder());
    for (size_t i = 0; i < assets.size(); ++i) {
        p.PointHere(slots[i]);
        p.I32(assets[i].key);
        p.U32(static_cast<uint32_t>(assets[i].tags.size()));
        for (const std::string& t : assets[i].tags) p.String(t);
    }
    gamedata::GameDataWriter writer;
    writer.AddChunk("TAGS", p);
    std::string error;
    auto built = writer.Build(&error);
    EXPECT_TRUE(built) << error;
    return built ? std::move(*built) : gamedata::GameDataImage{};
}

// Hands the image to TagManager_LoadChunk with a chunk header copied from the writer's own
// bookkeeping. The view spans the whole image, not just the payload, because payloadOffset is
// counted from the start of the image.
bool LoadTags(gamedata::GameDataImage& image, std::string* error = nullptr) {
    const gamedata::ChunkInfo* info = image.Chunk("TAGS");
    GameDataChunk chunk;
    chunk.tag = GameData_Tag("TAGS");
    chunk.offset = info->offset;
    chunk.payloadOffset = info->payloadOffset;
    chunk.size = info->size;
    GameDataView view(image.bytes.data(), image.bytes.size());
    bool ok = TagManager_LoadChunk(view, chunk);
    // The view keeps the text of a failed read, so it has to be asked after the load and before it
    // goes out of scope. The refusal of a version is looked for on the console instead.
    if (error) *error = view.Error();
    return ok;
}

class Tags : public ::testing::Test {
protected:
    // Starts from an empty function table holding just the asset query and tag built-ins, and from
    // an empty tag store, so no test sees tags left by another.
    void SetUp() override {
        Function_Clear();
        AssetQueryBuiltins_Register();
        TagBuiltins_Register();
        TagManager_Reset();
        // The old pointers must be saved before the capture console takes their place. Both
        // consoles go to the same capture, so a test need not know which one a message was written
        // to.
        savedDebug = g_DebugConsole;
        savedRelease = g_ReleaseConsole;
        g_DebugConsole = &console;
        g_ReleaseConsole = &console;
        savedFormat = g_NewFormatGame;
        g_NewFormatGame = true;
        // The order of adding sets the indices that the tests use as plain numbers: spr_a is 0,
        // spr_b is 1 and spr_c is 2. ts_ground is 0 in its own numbering, so index 0 alone does
        // not tell a sprite from a tile set.
        for (const char* name : {"spr_a", "spr_b", "spr_c"}) Sprite_Add(new CSprite(), name);
        Background_Add(new CBackground(), "ts_ground");
    }
    void TearDown() override {
        TagManager_Reset();
        Sprite_Free();
        Background_FreeAll();
        // The capture console is a member of the fixture and dies with it, so the globals must
        // stop pointing at it here.
        g_DebugConsole = savedDebug;
        g_ReleaseConsole = savedRelease;
        g_NewFormatGame = savedFormat;
        Function_Clear();
    }
    static double Num(RValue v) { return static_cast<double>(v); }

    testsupport::CaptureConsole console;
    testsupport::VariableTablesScope tables;
    tagIConsole* savedDebug = nullptr;
    tagIConsole* savedRelease = nullptr;
    bool savedFormat = false;
};

}  // namespace

TEST_F(Tags, ChunkGivesEachAssetItsTags) {
    auto image = BuildTags(1, {"enemy", "boss", "water"},
                           {{ASSET_SPRITE << 24 | 0, {"enemy"}}, {ASSET_SPRITE << 24 | 2, {"enemy", "boss"}},
                            {ASSET_TILESET << 24 | 0, {"water"}}});
    // ASSERT rather than EXPECT: every check below reads the loaded tags and would only add noise
    // after a failed load.
    ASSERT_TRUE(LoadTags(image));
    EXPECT_EQ(Strings(CallBuiltin("asset_get_tags", {Str("spr_c")})), (std::vector<std::string>{"enemy", "boss"}));
    // A numeric asset needs its type beside it, since sprite 0 carries "enemy" and tile set 0
    // carries "water".
    EXPECT_EQ(Strings(CallBuiltin("asset_get_tags", {RValue(0), RValue(ASSET_TILESET)})),
              (std::vector<std::string>{"water"}));
    EXPECT_TRUE(Strings(CallBuiltin("asset_get_tags", {Str("spr_b")})).empty());
    // Every type, each asset once even when it carries several of the tags.
    EXPECT_EQ(Reals(CallBuiltin("tag_get_asset_ids", {StrArray({"enemy", "boss", "water"}), RValue(-1)})),
              (std::vector<double>{0, 2, 0}));
    EXPECT_EQ(Reals(CallBuiltin("tag_get_asset_ids", {StrArray({"enemy", "boss"}), RValue(ASSET_SPRITE)})),
              (std::vector<double>{0, 2}));
    // A type keeps only the assets of that type: the tile set, not the sprites of the same tags.
    EXPECT_EQ(Reals(CallBuiltin("tag_get_asset_ids", {StrArray({"enemy", "water"}), RValue(ASSET_TILESET)})),
              (std::vector<double>{0}));
    EXPECT_TRUE(Reals(CallBuiltin("tag_get_asset_ids", {Str("water"), RValue(ASSET_SPRITE)})).empty());
    EXPECT_EQ(Strings(CallBuiltin("tag_get_assets", {Str("water")})), (std::vector<std::string>{"ts_ground"}));
    EXPECT_TRUE(Reals(CallBuiltin("tag_get_asset_ids", {Str("nothing"), RValue(-1)})).empty());
}

TEST_F(Tags, ChunkOfAnotherVersionOrOutOfBoundsIsRefused) {
    auto wrongVersion = BuildTags(2, {"a"}, {});
    EXPECT_FALSE(LoadTags(wrongVersion));
    EXPECT_TRUE(console.Has("unknown TAGS_VERSION:2 expected:1\n"));

    const struct {
        const char* what;
        // With one tag and one asset the words lie at 0 version, 4 tag count, 8 tag string, 12
        // asset count and 16 asset record. Another tag in the image would move the last two by 4
        // bytes.
        uint32_t at;  // payload offset of the word to spoil
        uint32_t value;
    } cases[] = {
        {"tag count", 4, 0x10000000},
        {"tag string offset", 8, 0xFFFFFFF0},
        {"asset count", 12, 0x10000000},
        {"asset record offset", 16, 0xFFFFFFF0},
    };
    for (const auto& c : cases) {
        // A new image for each case, so exactly one word is bad and the refusal can be put down to
        // it.
        auto image = BuildTags(1, {"a"}, {{ASSET_SPRITE << 24 | 1, {"a"}}});
        image.PutU32(image.Chunk("TAGS")->payloadOffset + c.at, c.value);
        std::string error;
        EXPECT_FALSE(LoadTags(image, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The good form of the same chunk loads.
    auto good = BuildTags(1, {"a"}, {{ASSET_SPRITE << 24 | 1, {"a"}}});
    EXPECT_TRUE(LoadTags(good));
    EXPECT_EQ(Num(CallBuiltin("asset_has_tags", {Str("spr_b"), Str("a")})), 1.0);
}

TEST_F(Tags, AddingRemovingAndClearingAtRunTime) {
    EXPECT_EQ(Num(CallBuiltin("asset_clear_tags", {Str("spr_a")})), 0.0);  // never tagged
    // The same tag twice in one call is stored once. The result is 1 when the call changed
    // something, so adding "a" again below gives 0.
    EXPECT_EQ(Num(CallBuiltin("asset_add_tags", {Str("spr_a"), StrArray({"a", "a"})})), 1.0);
    EXPECT_EQ(Strings(CallBuiltin("asset_get_tags", {Str("spr_a")})), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Num(CallBuiltin("asset_add_tags", {Str("spr_a"), Str("a")})), 0.0);
    EXPECT_EQ(Num(CallBuiltin("asset_add_tags", {RValue(0), StrArray({"b", "c"}), RValue(ASSET_SPRITE)})), 1.0);
    // A tag first added at run time is found by later lookups.
    EXPECT_EQ(Reals(CallBuiltin("tag_get_asset_ids", {Str("c"), RValue(-1)})), (std::vector<double>{0}));

    // The last tag fills the gap of a removed one.
    EXPECT_EQ(Num(CallBuiltin("asset_remove_tags", {Str("spr_a"), Str("a")})), 1.0);
    // The list was a, b, c. Removing "a" moves the last tag, "c", into its place, giving c, b; the
    // order of tags is therefore not kept across a removal.
    EXPECT_EQ(Strings(CallBuiltin("asset_get_tags", {Str("spr_a")})), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(Num(CallBuiltin("asset_remove_tags", {Str("spr_a"), Str("unknown")})), 0.0);

    EXPECT_EQ(Num(CallBuiltin("asset_clear_tags", {Str("spr_a")})), 1.0);
    EXPECT_TRUE(Strings(CallBuiltin("asset_get_tags", {Str("spr_a")})).empty());
    EXPECT_EQ(Num(CallBuiltin("asset_clear_tags", {Str("spr_a")})), 1.0);  // tagged once: keeps its entry

    // An unknown name resolves to no asset.
    EXPECT_EQ(Num(CallBuiltin("asset_add_tags", {Str("nope"), Str("a")})), 0.0);
}

TEST_F(Tags, HasTagsAllAndAny) {
    CallBuiltin("asset_add_tags", {Str("spr_b"), StrArray({"x", "y"})});
    CallBuiltin("asset_add_tags", {Str("spr_c"), Str("z")});
    const struct {
        RValue tags;
        double all, any;
    } cases[] = {
        {StrArray({"x", "y"}), 1, 1},
        {StrArray({"x", "z"}), 0, 1},
        {StrArray({"x", "never"}), 0, 1},  // unknown tags: not had, ignored by "any"
        {StrArray({"never"}), 0, 0},
        {StrArray({}), 1, 0},  // no tags given
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Num(CallBuiltin("asset_has_tags", {Str("spr_b"), c.tags})), c.all);
        EXPECT_EQ(Num(CallBuiltin("asset_has_any_tag", {Str("spr_b"), c.tags})), c.any);
    }
    // An array without strings counts as no tags.
    RValue numbers;
    // Real elements are skipped rather than converted to text, so this array gives the same
    // answers as the empty list above.
    RefDynamicArrayOfRValue* a = Array_Create(&numbers, 2);
    *a->At(0) = 1.0;
    *a->At(1) = 2.0;
    EXPECT_EQ(Num(CallBuiltin("asset_has_tags", {Str("spr_b"), numbers})), 1.0);
    EXPECT_EQ(Num(CallBuiltin("asset_has_any_tag", {Str("spr_b"), numbers})), 0.0);
}

TEST_F(Tags, ArgumentErrors) {
    EXPECT_EQ(ErrorOf([] { CallBuiltin("asset_add_tags", {RValue(0), Str("a")}); }),
              "asset_add_tags() - asset type argument is required");
    // Texts are compared in full, including the built-in's name. Both asset_has_tags and
    // asset_has_any_tag report as asset_has_tag, as the console line below shows too.
    EXPECT_EQ(ErrorOf([] { CallBuiltin("asset_has_tags", {RValue(0), Str("a")}); }),
              "asset_has_tag() - asset type argument is required");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("asset_clear_tags", {}); }), "asset_clear_tags() - wrong number of arguments");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("tag_get_assets", {Str("a"), Str("b")}); }),
              "tag_get_assets() - wrong number of arguments");
    // A tags argument of another kind: a console line and false.
    EXPECT_EQ(Num(CallBuiltin("asset_has_any_tag", {Str("spr_a"), RValue(3)})), 0.0);
    EXPECT_TRUE(console.Has("asset_has_tag: parameter 2 should be string or array of strings\n"));
    EXPECT_TRUE(Reals(CallBuiltin("tag_get_asset_ids", {RValue(3), RValue(-1)})).empty());
    EXPECT_TRUE(console.Has("tag_get_asset_ids: parameter 1 should be string or array of strings\n"));
}

TEST_F(Tags, AssetLookupByName) {
    const struct {
        bool newFormat;
        const char* name;
        double index, type;
    } cases[] = {
        {true, "spr_b", 1, ASSET_SPRITE},
        {true, "ts_ground", 0, ASSET_TILESET},
        {false, "ts_ground", 0, ASSET_BACKGROUND},
        {true, "unknown", -1, -1},
    };
    for (const auto& c : cases) {
        // The flag decides whether ts_ground is reported as a tile set or as a background; its
        // index is 0 either way. TearDown puts the flag back.
        g_NewFormatGame = c.newFormat;
        EXPECT_EQ(Num(CallBuiltin("asset_get_index", {Str(c.name)})), c.index) << c.name;
        EXPECT_EQ(Num(CallBuiltin("asset_get_type", {Str(c.name)})), c.type) << c.name;
    }
    EXPECT_STREQ(Asset_GetName(2, ASSET_SPRITE), "spr_c");
    EXPECT_STREQ(Asset_GetName(0, ASSET_TILESET), "ts_ground");
    for (int32_t type : {-1, 13, 99}) EXPECT_EQ(Asset_GetName(0, type), nullptr);
    // A valid type with an index past the three sprites gives null, like the unknown types above.
    EXPECT_EQ(Asset_GetName(7, ASSET_SPRITE), nullptr);
}

// A name that several kinds of asset use is found as the first kind of the search order: objects,
// sprites, ..., paths, ..., timelines, ..., rooms, ..., sequences, animation curves. Taking the
// found one away each time walks down that order.
TEST_F(Tags, ANameSharedByKindsIsFoundAsTheEarliestKind) {
    // Only the name table is filled; no object is created, as the lookup by name needs nothing
    // more.
    Asset_Names(ASSET_OBJECT).Set(6, "spr_a");  // an object named like sprite 0
    EXPECT_EQ(Num(CallBuiltin("asset_get_type", {Str("spr_a")})), ASSET_OBJECT);
    EXPECT_EQ(Num(CallBuiltin("asset_get_index", {Str("spr_a")})), 6);
    Asset_Names(ASSET_OBJECT).Erase(6);
    EXPECT_EQ(Num(CallBuiltin("asset_get_type", {Str("spr_a")})), ASSET_SPRITE);

    // Listed in search order, which the loop below depends on. The indices all differ, so a hit in
    // the wrong table shows up in the index as well as in the type.
    const struct {
        AssetType type;
        int32_t index;
    } kinds[] = {{ASSET_PATH, 4}, {ASSET_TIMELINE, 2}, {ASSET_ROOM, 1}, {ASSET_SEQUENCE, 3}, {ASSET_ANIMCURVE, 5}};
    // Every name is set before the first lookup, so each pass has all the later kinds competing:
    // the first finds path 4, and once that is erased the second finds timeline 2.
    for (const auto& k : kinds) Asset_Names(k.type).Set(k.index, "shared");
    for (const auto& k : kinds) {
        EXPECT_EQ(Num(CallBuiltin("asset_get_type", {Str("shared")})), k.type);
        EXPECT_EQ(Num(CallBuiltin("asset_get_index", {Str("shared")})), k.index) << k.type;
        // The erase also cleans up, since TearDown makes no call on these name tables. The EXPECT
        // checks before it do not leave the loop on failure, so it runs for each kind.
        Asset_Names(k.type).Erase(k.index);
    }
    EXPECT_EQ(Num(CallBuiltin("asset_get_type", {Str("shared")})), -1);
}
