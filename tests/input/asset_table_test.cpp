// The asset table and what the build makes of it: the refusals of a faulty table, the header of
// constants, and the stand-in file checked both ways against the compiled code.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game_assets.h"
#include "host/gamedata_loader.h"
#include "input/input_harness.h"
#include "runtime/compiled_table.h"
#include "tools/assets/asset_table.h"

namespace {

using assets::AssetTable;

AssetTable SoundTable() {
    AssetTable t;
    t.objects.push_back({.index = 2, .name = "obj_a", .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_a_Create_0"}}});
    t.objects.push_back({.index = 0, .name = "obj_b", .parent = 2});
    t.scripts.push_back({.name = "scr_file", .functions = {{"scr_one"}, {"scr_ctor", true}}});
    t.rooms.push_back({.name = "rm_one", .instances = {{.x = 1, .y = 2, .object = "obj_a"}}});
    return t;
}

TEST(AssetTable, RefusesFaultyRowsNamingThem) {
    struct Case {
        const char* what;
        void (*spoil)(AssetTable&);
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        {"two objects at one index",
         [](AssetTable& t) { t.objects.push_back({.index = 2, .name = "obj_c"}); },
         {"object 2 \"obj_c\": index 2 is taken twice (also by \"obj_a\")"}},
        {"an object name used twice",
         [](AssetTable& t) { t.objects.push_back({.index = 5, .name = "obj_a"}); },
         {"object 5 \"obj_a\": the name \"obj_a\" is used twice (first by object 2 \"obj_a\")"}},
        {"a function named like a room",
         [](AssetTable& t) { t.scripts[0].functions.push_back({"rm_one"}); },
         {"room \"rm_one\": the name \"rm_one\" is used twice (first by script \"scr_file\" function \"rm_one\")"}},
        {"an event without a compiled name",
         [](AssetTable& t) { t.objects[1].events.push_back({gamedata::EV_STEP, 1, ""}); },
         {"object 0 \"obj_b\": event 3/1 has no compiled name"}},
        {"a parent that is no object",
         [](AssetTable& t) { t.objects[1].parent = 7; },
         {"object 0 \"obj_b\": parent 7 is no object of the table"}},
        {"a named-only object another object's index takes",
         [](AssetTable& t) {
             t.objects.push_back({.index = 9, .name = "obj_ref", .byNameOnly = true});
             t.objects.push_back({.index = 9, .name = "obj_other"});
         },
         {"object 9 \"obj_other\": index 9 is taken twice (also by \"obj_ref\")"}},
        {"a room instance of an unknown object",
         [](AssetTable& t) { t.rooms[0].instances.push_back({.object = "obj_z"}); },
         {"room \"rm_one\": an instance names the unknown object \"obj_z\""}},
        {"a parent cycle",
         [](AssetTable& t) { t.objects[0].parentName = "obj_b"; },
         {"object 2 \"obj_a\": its parents lead back to it", "object 0 \"obj_b\": its parents lead back to it"}},
        {"a parent by a name that is no object",
         [](AssetTable& t) { t.objects[1].parentName = "par_none"; },
         {"object 0 \"obj_b\": parent \"par_none\" is no object of the table"}},
        {"a sprite with fewer frames than code relies on",
         [](AssetTable& t) { t.sprites.push_back({.index = 0, .name = "spr_meter", .frames = 2, .minFrames = 13}); },
         {"sprite 0 \"spr_meter\" has 2 frames where 13 are needed"}},
        {"a sprite named like an object",
         [](AssetTable& t) { t.sprites.push_back({.index = 0, .name = "obj_a"}); },
         {"sprite 0 \"obj_a\": the name \"obj_a\" is used twice (first by object 2 \"obj_a\")"}},
        {"a sprite larger than a texture page",
         [](AssetTable& t) { t.sprites.push_back({.index = 0, .name = "spr_huge", .width = 4000}); },
         {"sprite 0 \"spr_huge\" is larger than a texture page (2046 pixels)"}},
        {"a spawn point outside its room",
         [](AssetTable& t) { t.spawns.push_back({.object = "obj_a", .room = 0, .x = 700, .y = 10}); },
         {"spawn point of \"obj_a\": (700, 10) lies outside room \"rm_one\" (640 x 480)"}},
        {"two paths at one index",
         [](AssetTable& t) {
             t.paths.push_back({.index = 1, .name = "path_a", .points = {{0, 0}, {8, 0}}});
             t.paths.push_back({.index = 1, .name = "path_b", .points = {{0, 0}, {8, 0}}});
         },
         {"path 1 \"path_b\": index 1 is taken twice"}},
        {"a path without points or with a negative index",
         [](AssetTable& t) { t.paths.push_back({.index = -1, .name = "path_none"}); },
         {"path -1 \"path_none\" has a negative index", "path -1 \"path_none\" has no points"}},
        {"a table of the game naming a sprite the rows do not make",
         [](AssetTable& t) { assets::ResolveSprite(t, "spr_none", "game/looks.h"); },
         {"game/looks.h names the unknown sprite \"spr_none\""}},
        {"a path named like a room",
         [](AssetTable& t) { t.paths.push_back({.index = 0, .name = "rm_one", .points = {{0, 0}}}); },
         {"path 0 \"rm_one\": the name \"rm_one\" is used twice (first by room \"rm_one\")"}},
    };
    EXPECT_TRUE(assets::ValidateAssetTable(SoundTable()).empty());
    // A named-only row is taken over by the full row of the same index and name.
    AssetTable defined = SoundTable();
    defined.objects.push_back({.index = 9, .name = "obj_ref", .byNameOnly = true});
    defined.objects.push_back({.index = 9, .name = "obj_ref", .events = {{gamedata::EV_STEP, 0, "zsc_Object_obj_ref_Step_0"}}});
    EXPECT_TRUE(assets::ValidateAssetTable(defined).empty());
    EXPECT_EQ(assets::CompiledNames(defined).back(), "zsc_Object_obj_ref_Step_0");
    for (const Case& c : cases) {
        AssetTable t = SoundTable();
        c.spoil(t);
        EXPECT_EQ(assets::ValidateAssetTable(t), c.faults) << c.what;
    }
}

TEST(AssetTable, StandInHoldsEveryObjectAtItsIndexAndTheScripts) {
    const AssetTable t = SoundTable();
    EXPECT_EQ(assets::GenerateAssetHeader(t),
              "// Generated by the build from the asset table (tools/assets): do not edit.\n#pragma once\n\n"
              "#include <cstddef>\n#include <cstdint>\n#include <string_view>\n\nnamespace asset {\n\n// Objects.\nconstexpr int32_t obj_b = 0;\n"
              "constexpr int32_t obj_a = 2;\n\n// Rooms.\nconstexpr int32_t rm_one = 0;\n\n"
              "// Objects, rooms and sprites by name: a name of no such asset is no constant.\n"
              "struct NamedAsset {\n    std::string_view name;\n    int32_t index;\n};\n"
              "template <size_t N>\n"
              "constexpr int32_t IndexNamed(const NamedAsset (&assets)[N], std::string_view name) {\n"
              "    for (const NamedAsset& a : assets)\n        if (a.name == name) return a.index;\n"
              "    throw \"no asset of this kind has that name\";\n}\n"
              "inline constexpr NamedAsset kObjectNames[] = {\n    {\"obj_b\", obj_b},\n    {\"obj_a\", obj_a},\n};\n"
              "constexpr int32_t ObjectNamed(std::string_view name) { return IndexNamed(kObjectNames, name); }\n"
              "inline constexpr NamedAsset kRoomNames[] = {\n    {\"rm_one\", rm_one},\n};\n"
              "constexpr int32_t RoomNamed(std::string_view name) { return IndexNamed(kRoomNames, name); }\n"
              "\n}  // namespace asset\n");
    EXPECT_EQ(assets::CompiledNames(t), (std::vector<std::string>{"zsc_Script_scr_one", "zsc_Script_scr_ctor",
                                                                   "zsc_GlobalScript_scr_file",
                                                                   "zsc_Object_obj_a_Create_0"}));
    std::string error;
    const auto image = assets::BuildStandInGame(t).Build(&error);
    ASSERT_TRUE(image) << error;
    // The gap at index 1 is an empty placeholder; the file names every object.
    for (const char* name : {"obj_b", "__object_1", "obj_a", "scr_ctor", "scr_file", "rm_one"})
        EXPECT_NE(image->StringRef(name), 0u) << name;
}

// Media are built once for a process and copied while the rows stay the same; any change of a
// row builds them anew, and the same rows again give the same file.
TEST(AssetTable, StandInMediaFollowTheirRows) {
    const auto build = [](uint32_t colour, double tone) {
        AssetTable t = SoundTable();
        t.sprites.push_back({.index = 0, .name = "spr_a", .width = 8, .height = 8, .colour = colour});
        t.sounds.push_back({.index = 0, .name = "snd_a", .toneHz = tone});
        std::string error;
        const auto image = assets::BuildStandInGame(t).Build(&error);
        EXPECT_TRUE(image) << error;
        return image ? image->bytes : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> first = build(0xFF00FF00, 440.0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(build(0xFF00FF00, 440.0), first);
    const std::vector<uint8_t> red = build(0xFFFF0000, 440.0);
    EXPECT_NE(red, first);
    const std::vector<uint8_t> lower = build(0xFF00FF00, 220.0);
    EXPECT_NE(lower, first);
    EXPECT_NE(lower, red);
    EXPECT_EQ(build(0xFFFF0000, 440.0), red);
    EXPECT_EQ(build(0xFF00FF00, 440.0), first);
}

// The build's stand-in file against the compiled code of the library: every code entry it names
// has a function, and every compiled function of the library is named by it.
TEST(AssetTable, StandInAndCompiledCodeMatchBothWays) {
    EXPECT_EQ(asset::input_controller_object, 387);
    EXPECT_EQ(asset::obj_controls, 74);
    inputtest::InputHarness h;
    ASSERT_TRUE(h.Running());
    EXPECT_TRUE(GameData_MissingCompiledCode().empty());
    std::set<std::string> named;
    for (const char* name : g_GameDataLists.codeNames)
        if (name) named.insert(name);
    for (const std::string& name : named) EXPECT_NE(Compiled_Find(name.c_str()), nullptr) << name;
    ASSERT_GT(Compiled_Count(), 0);
    for (int32_t i = 0; i < Compiled_Count(); ++i)
        EXPECT_TRUE(named.count(Compiled_At(i)->name)) << Compiled_At(i)->name << " is not named in the stand-in file";
    EXPECT_TRUE(Compiled_Duplicates().empty());
}

}  // namespace
