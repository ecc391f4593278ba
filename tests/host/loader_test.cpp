// The game-data loader over writer-made files: a whole game loads and its compiled code is bound
// by name; corrupt files fail with one reason and "Failed to load the game"; the header, code,
// variable and texture chunks; the debug file; the first room; files with "@" in their names.
#include "host/gamedata_loader.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/temp_folders.h"
#include "host/command_line.h"
#include "host/header_chunk.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/console.h"
#include "runtime/globals.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/object.h"
#include "world/room_list.h"
#include "world/timeline.h"
#include "support/capture_console.h"

namespace {

void LdrCreate(VXObjectBase*, VXObjectBase*) {}
void LdrRoomCreate(VXObjectBase*, VXObjectBase*) {}
void LdrMoment(VXObjectBase*, VXObjectBase*) {}
void LdrScript(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {}
void LdrGlobalScript(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {}

const CompiledRegistrar kRegistrations[] = {
    {"zsc_Object_ldr_obj_a_Create_0", reinterpret_cast<void*>(&LdrCreate), nullptr, CompiledKind::Event},
    {"zsc_Room_ldr_rm_start_Create", reinterpret_cast<void*>(&LdrRoomCreate), nullptr, CompiledKind::RoomCreation},
    {"zsc_Timeline_ldr_tl_0", reinterpret_cast<void*>(&LdrMoment), nullptr, CompiledKind::Event},
    {"zsc_Script_ldr_scr_move", reinterpret_cast<void*>(&LdrScript), nullptr, CompiledKind::Script},
    {"zsc_GlobalScript_ldr_init", reinterpret_cast<void*>(&LdrGlobalScript), nullptr, CompiledKind::GlobalScript},
};

using CapturingConsole = testsupport::CaptureConsole;

// A small game that uses every chunk the writer makes.
gamedata::GameDataWriter SmallGame() {
    gamedata::GameDataWriter w;
    w.header.windowWidth = 800;
    w.header.windowHeight = 600;
    w.header.fps = 50.0f;
    w.AddObject({.name = "obj_a", .depth = 5, .events = {{gamedata::EV_CREATE, 0, "zsc_Object_ldr_obj_a_Create_0"}}});
    w.AddObject({.name = "obj_b", .parent = 0});
    w.AddRoom({.name = "rm_start",
               .creationCode = "zsc_Room_ldr_rm_start_Create",
               .instances = {{.x = 16, .y = 16, .object = 0}}});
    w.AddRoom({.name = "rm_second"});
    w.AddTimeline({.name = "tl_0", .moments = {{0, "zsc_Timeline_ldr_tl_0"}}});
    w.AddScript({.name = "ldr_scr_move", .code = "zsc_Script_ldr_scr_move"});
    w.AddGlobalInit("zsc_GlobalScript_ldr_init");
    w.AddFeature("ldr_feature");
    return w;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved[0] = g_DebugConsole;
        saved[1] = g_ReleaseConsole;
        saved[2] = g_StartupConsole;
        g_DebugConsole = &debug;
        g_ReleaseConsole = &release;
        g_StartupConsole = &startup;
        savedSwitches = g_RunnerSwitches;
        g_PendingRoom = ROOM_CODE_NONE;
    }
    void TearDown() override {
        Room_FreeAll();
        Object_FreeAll();
        TimeLine_FreeAll();
        Script_Free();
        Code_ClearTable();
        Code_SetCompiledTable(nullptr, 0);
        DebugInfo_Free();
        GameData_SetImage({});
        g_RunnerSwitches = savedSwitches;
        g_PendingRoom = ROOM_CODE_NONE;
        g_DebugConsole = saved[0];
        g_ReleaseConsole = saved[1];
        g_StartupConsole = saved[2];
    }

    gamedata::GameDataImage Build(const gamedata::GameDataWriter& writer) {
        std::string error;
        std::optional<gamedata::GameDataImage> image = writer.Build(&error);
        EXPECT_TRUE(image) << error;
        return image ? *image : gamedata::GameDataImage{};
    }
    bool Load(const std::vector<uint8_t>& bytes) {
        GameData_SetImage(bytes);
        return LoadGameData();
    }
    bool Load(const gamedata::GameDataWriter& writer) { return Load(Build(writer).bytes); }

    CapturingConsole debug, release, startup;
    tagIConsole* saved[3] = {};
    RunnerSwitches savedSwitches;
};

// ---- a whole game ----------------------------------------------------------------------------------------

TEST_F(LoaderTest, WriterMadeGameLoadsAndBindsCompiledCodeByName) {
    gamedata::GameDataWriter w = SmallGame();
    ASSERT_TRUE(Load(w)) << (debug.lines.empty() ? "" : debug.lines.front());
    EXPECT_TRUE(debug.lines.empty());

    // Objects, rooms, timelines, scripts.
    EXPECT_EQ(Object_FindByName("obj_a"), 0);
    EXPECT_EQ(Object_FindByName("obj_b"), 1);
    ASSERT_NE(Object_Find(1), nullptr);
    EXPECT_EQ(Object_Find(1)->parentIndex, 0);
    EXPECT_EQ(Room_Find("rm_start"), 0);
    EXPECT_EQ(Room_Find("rm_second"), 1);
    EXPECT_EQ(RoomOrder_Count(), 2);
    EXPECT_EQ(TimeLine_FindByName("tl_0"), 0);
    EXPECT_GE(Script_FindIndexByName("ldr_scr_move"), 0);

    // The code table follows the file's code indices, each bound to its function by name.
    ASSERT_EQ(Code_GetCompiledCount(), w.CodeCount());
    struct Expect {
        const char* name;
        void* function;
    } expects[] = {
        {"zsc_Object_ldr_obj_a_Create_0", reinterpret_cast<void*>(&LdrCreate)},
        {"zsc_Room_ldr_rm_start_Create", reinterpret_cast<void*>(&LdrRoomCreate)},
        {"zsc_Timeline_ldr_tl_0", reinterpret_cast<void*>(&LdrMoment)},
        {"zsc_Script_ldr_scr_move", reinterpret_cast<void*>(&LdrScript)},
        {"zsc_GlobalScript_ldr_init", reinterpret_cast<void*>(&LdrGlobalScript)},
    };
    for (const Expect& e : expects) {
        const int32_t index = w.CodeIndex(e.name);
        ASSERT_GE(index, 0) << e.name;
        CompiledScriptEntry* entry = Code_GetCompiledEntry(index);
        ASSERT_NE(entry, nullptr) << e.name;
        EXPECT_STREQ(entry->name, e.name);
        EXPECT_EQ(entry->function, e.function) << e.name;
    }
    EXPECT_TRUE(GameData_MissingCompiledCode().empty());

    // What later stages take from the loader.
    EXPECT_NE(g_GlobalObject, nullptr);
    EXPECT_TRUE(g_GameHeader.read);
    EXPECT_EQ(g_GameHeader.windowWidth, 800);
    EXPECT_EQ(g_GameHeader.windowHeight, 600);
    EXPECT_FLOAT_EQ(g_GameHeader.framesPerSecond, 50.0f);
    EXPECT_STREQ(g_GameHeader.config, "Default");
    ASSERT_EQ(g_GameDataLists.globalInit.size(), 1u);
    EXPECT_EQ(g_GameDataLists.globalInit[0], w.CodeIndex("zsc_GlobalScript_ldr_init"));
    ASSERT_EQ(g_GameDataLists.features.size(), 1u);
    EXPECT_STREQ(g_GameDataLists.features[0], "ldr_feature");
    EXPECT_EQ(GameData_FirstRoom(), 0);

    // A second load of the same file (a restart) gives the same tables, not doubled ones.
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(Object_FindByName("obj_b"), 1);
    EXPECT_EQ(Room_Count(), 2);
    EXPECT_EQ(Code_GetCompiledCount(), w.CodeCount());
}

TEST_F(LoaderTest, CodeWithoutCompiledFunctionIsReportedByName) {
    gamedata::GameDataWriter w = SmallGame();
    w.AddObject({.name = "obj_ghost", .events = {{gamedata::EV_STEP, 0, "zsc_Object_ldr_obj_ghost_Step_0"}}});
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(GameData_MissingCompiledCode().size(), 1u);
    EXPECT_EQ(GameData_MissingCompiledCode()[0], "zsc_Object_ldr_obj_ghost_Step_0");
    EXPECT_TRUE(release.Has("zsc_Object_ldr_obj_ghost_Step_0"));
    CompiledScriptEntry* entry = Code_GetCompiledEntry(w.CodeIndex("zsc_Object_ldr_obj_ghost_Step_0"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->function, nullptr);
}

// ---- corrupt files ---------------------------------------------------------------------------------------

TEST_F(LoaderTest, CorruptFilesFailWithOneReason) {
    const gamedata::GameDataImage good = Build(SmallGame());
    const gamedata::ChunkInfo* objt = good.Chunk("OBJT");
    const gamedata::ChunkInfo* code = good.Chunk("CODE");
    ASSERT_TRUE(objt && code);
    const uint32_t size = static_cast<uint32_t>(good.bytes.size());

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;  // text the one reason line contains
    };
    std::vector<Case> cases;
    auto patched = [&](uint32_t offset, uint32_t value) {
        gamedata::GameDataImage image = good;
        image.PutU32(offset, value);
        return image.bytes;
    };
    {
        std::vector<uint8_t> truncated = good.bytes;
        truncated.resize(truncated.size() - 12);
        cases.push_back({"truncated file", truncated, "unexpected size"});
    }
    cases.push_back({"FORM size one short", patched(4, size - 9), "unexpected size"});
    cases.push_back({"FORM size one long", patched(4, size - 7), "unexpected size"});
    cases.push_back({"not a FORM file", patched(0, 0x12345678), "FORM"});
    cases.push_back({"only a header", std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0, 0, 0}, "GEN8"});
    cases.push_back({"object record outside the file", patched(objt->payloadOffset + 4, 0x7FFFFFF0u), "OBJT"});
    cases.push_back({"object count too large", patched(objt->payloadOffset, 0x40000000u), "OBJT"});
    cases.push_back({"code entry outside the file", patched(code->payloadOffset + 4, size + 100), "CODE"});
    cases.push_back({"code name outside the file", patched(good.Label("CODE/0"), size + 4), "CODE"});
    cases.push_back({"chunk size past the end", patched(objt->offset + 4, size), "OBJT"});
    {
        gamedata::GameDataWriter w = SmallGame();
        gamedata::PayloadBuilder payload;
        payload.U32(7);
        w.AddChunk("ZZZZ", payload);
        cases.push_back({"unknown tag", Build(w).bytes, "unknown Chunk ZZZZ:1515870810"});
    }
    {
        gamedata::GameDataWriter w = SmallGame();
        w.header.tag = "GEN7";
        cases.push_back({"GEN7 header in the second pass", Build(w).bytes, "unknown Chunk GEN7"});
    }
    {
        gamedata::GameDataWriter w = SmallGame();
        w.AddFunction("ldr_no_such_function");
        cases.push_back({"unknown function name", Build(w).bytes, "Unable to find function ldr_no_such_function"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        debug.lines.clear();
        EXPECT_FALSE(Load(c.bytes));
        ASSERT_EQ(debug.lines.size(), 2u);
        EXPECT_NE(debug.lines[0].find(c.reason), std::string::npos) << debug.lines[0];
        EXPECT_EQ(debug.lines[1], "Failed to load the game\n");
    }
}

// ---- header ----------------------------------------------------------------------------------------------

TEST_F(LoaderTest, HeaderFieldsFollowTheBytecodeVersion) {
    struct Case {
        uint8_t version;
        uint32_t major;
        float fps;  // expected frame rate (0: not read)
        const char* display;
    } cases[] = {
        {17, 2, 50.0f, "Shown"},  // new layout, version-2 game: frame rate read
        {14, 2, 50.0f, "Shown"},  // old layout, still a frame rate
        {13, 2, 0.0f, "Shown"},   // room order at 124, no frame rate
        {14, 1, 0.0f, "Shown"},   // not a version-2 game
        {9, 1, 0.0f, nullptr},    // no display name before 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        gamedata::GameDataWriter w = SmallGame();
        w.header.version = c.version;
        w.header.major = c.major;
        w.header.displayName = "Shown";
        w.header.roomOrder = std::vector<int32_t>{1, 0};
        ASSERT_TRUE(Load(w)) << (debug.lines.empty() ? "" : debug.lines.front());
        EXPECT_EQ(g_GameHeader.bytecodeVersion, c.version);
        EXPECT_EQ(g_GameHeader.newLayout, c.version >= 15);
        EXPECT_EQ(g_GameHeader.version2, c.major > 1);
        EXPECT_FLOAT_EQ(g_GameHeader.framesPerSecond, c.fps);
        if (c.display) {
            EXPECT_STREQ(g_GameHeader.displayName, c.display);
        } else {
            EXPECT_EQ(g_GameHeader.displayName, nullptr);
        }
        EXPECT_EQ(RoomOrder_First(), 1);
        EXPECT_EQ(RoomOrder_Next(1), 0);
    }
}

TEST_F(LoaderTest, InAWindowClearsFullScreenAndPlatformFlagSetsSteam) {
    gamedata::GameDataWriter w = SmallGame();
    w.header.optionFlags = gamedata::GEN8_FULLSCREEN | gamedata::GEN8_PLATFORM_SERVICE | gamedata::GEN8_RESIZABLE;
    g_RunnerSwitches.inAWindow = true;
    g_RunnerSwitches.steam = false;
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(g_GameHeader.optionFlags, gamedata::GEN8_PLATFORM_SERVICE | gamedata::GEN8_RESIZABLE);
    EXPECT_TRUE(g_RunnerSwitches.steam);
}

// ---- code and variable chunks --------------------------------------------------------------------------

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
void PushWord(std::vector<uint8_t>& bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

TEST_F(LoaderTest, OldLayoutBytecodeIsConverted) {
    gamedata::GameDataWriter w = SmallGame();
    w.header.version = 14;
    std::vector<uint8_t> bytecode;
    PushWord(bytecode, 0x13000000u);  // old opcode 19: a comparison, kind 3
    PushWord(bytecode, 0x42000000u);  // old opcode 2 -> 6 with the operand flag, type 0: 8 bytes follow
    PushWord(bytecode, 0xFFFFFFFFu);  // operand (left alone)
    PushWord(bytecode, 0x13000000u);  // operand (left alone)
    PushWord(bytecode, 0x81000005u);  // old opcode 1 -> 5, other bits kept
    w.AddCode({.name = "zsc_Object_ldr_obj_a_Create_0", .bytecode = bytecode});
    const gamedata::GameDataImage image = Build(w);
    ASSERT_TRUE(Load(image.bytes));
    const uint32_t at = image.Label("CODE/" + std::to_string(w.CodeIndex("zsc_Object_ldr_obj_a_Create_0"))) + 8;
    const std::vector<uint8_t>& loaded = g_GameData.bytes;
    EXPECT_EQ(Word(loaded, at), 0x15000300u);
    EXPECT_EQ(Word(loaded, at + 4), 0x46000000u);
    EXPECT_EQ(Word(loaded, at + 8), 0xFFFFFFFFu);
    EXPECT_EQ(Word(loaded, at + 12), 0x13000000u);
    EXPECT_EQ(Word(loaded, at + 16), 0x85000005u);
}

TEST_F(LoaderTest, VariableOccurrencesArePatchedAlongTheirChain) {
    gamedata::GameDataWriter w = SmallGame();
    std::vector<uint8_t> bytecode(64, 0);
    w.AddCode({.name = "zsc_Object_ldr_obj_a_Create_0", .bytecode = bytecode});
    w.AddVariable({.name = "ldr_score", .kind = -1, .id = 0});
    gamedata::GameDataImage image = Build(w);
    const uint32_t positionField = image.Label("CODE/" + std::to_string(w.CodeIndex("zsc_Object_ldr_obj_a_Create_0"))) + 12;
    const uint32_t code = positionField + image.U32(positionField);
    image.PutU32(code + 4, 0xA0000000u | 40);  // distance 40 to the next occurrence
    image.PutU32(code + 44, 0x58000000u);
    const gamedata::ChunkInfo* vari = image.Chunk("VARI");
    ASSERT_NE(vari, nullptr);
    image.PutU32(vari->payloadOffset + 12 + 12, 2);     // occurrences
    image.PutU32(vari->payloadOffset + 12 + 16, code);  // first occurrence

    GameDataView view(image.bytes.data(), image.bytes.size());
    ASSERT_TRUE(GameData_PrePass(view)) << view.Error();
    const int32_t id = Variable_Find("ldr_score");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Word(image.bytes, code + 4), 0xA0000000u | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
    EXPECT_EQ(Word(image.bytes, code + 44), 0x58000000u | (static_cast<uint32_t>(id) & 0x07FFFFFFu));

    // A chain longer than the file could hold fails instead of looping.
    gamedata::GameDataImage looping = Build(w);
    looping.PutU32(vari->payloadOffset + 12 + 12, 0xFFFFFFF0u);
    looping.PutU32(vari->payloadOffset + 12 + 16, code);
    GameDataView loopView(looping.bytes.data(), looping.bytes.size());
    EXPECT_FALSE(GameData_PrePass(loopView));
    EXPECT_NE(loopView.Error().find("ldr_score"), std::string::npos) << loopView.Error();
}

// ---- textures ---------------------------------------------------------------------------------------------

TEST_F(LoaderTest, TexturesAreKeptAndBadPageNumbersReported) {
    gamedata::GameDataWriter w = SmallGame();
    w.AddTexture({.width = 4, .height = 2, .groupIndex = 1, .data = {1, 2, 3, 4, 5}});
    w.AddTexture({.width = 8, .height = 8});
    w.AddTexturePageEntry({.texture = 1});
    w.AddTexturePageEntry({.texture = 7});
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(g_TextureTables.textures.size(), 2u);
    const TextureEntry& first = g_TextureTables.textures[0];
    EXPECT_EQ(first.width, 4u);
    EXPECT_EQ(first.groupIndex, 1u);
    ASSERT_EQ(first.dataSize, 5u);
    ASSERT_NE(first.data, nullptr);
    EXPECT_EQ(first.data[4], 5);
    EXPECT_EQ(g_TextureTables.textures[1].data, nullptr);
    EXPECT_EQ(g_TextureTables.pages.count, 2u);
    EXPECT_EQ(debug.lines, std::vector<std::string>{"what!!!!\n"});
}

// ---- first room ----------------------------------------------------------------------------------------

TEST_F(LoaderTest, PendingCodesAtStartUpAreNotRooms) {
    gamedata::GameDataWriter w = SmallGame();
    w.header.roomOrder = std::vector<int32_t>{1, 0};
    ASSERT_TRUE(Load(w));
    for (int32_t code : {ROOM_CODE_LOAD_GAME, ROOM_CODE_RESTART, ROOM_CODE_END_GAME, ROOM_CODE_NONE, 99}) {
        g_PendingRoom = code;
        EXPECT_EQ(GameData_FirstRoom(), 1) << code;
    }
    g_PendingRoom = 0;
    EXPECT_EQ(GameData_FirstRoom(), 0);
}

// ---- files ------------------------------------------------------------------------------------------------

TEST_F(LoaderTest, RunnerLoadGameReadsTheFileAndItsDebugFile) {
    TempFolders folders;
    gamedata::GameDataWriter w = SmallGame();
    const std::string path = folders.Program() + "game.win";
    std::string error;
    ASSERT_TRUE(w.WriteFile(path, &error)) << error;

    // Debug file: DBGI maps code 0 to entry 1 (a two-word entry) and code 1 to entry 5 (none).
    std::vector<uint8_t> dbg = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'D', 'B', 'G', 'I', 0, 0, 0, 0};
    const uint32_t payload = static_cast<uint32_t>(dbg.size());
    PushWord(dbg, 2);
    PushWord(dbg, 1);
    PushWord(dbg, 5);
    PushWord(dbg, 2);
    PushWord(dbg, 0);
    const uint32_t entrySlot = static_cast<uint32_t>(dbg.size());
    PushWord(dbg, 0);
    const uint32_t entry = static_cast<uint32_t>(dbg.size());
    PushWord(dbg, 2);
    PushWord(dbg, 0xAAAA);
    PushWord(dbg, 0xBBBB);
    for (int i = 0; i < 4; ++i) {
        dbg[entrySlot + i] = static_cast<uint8_t>(entry >> (8 * i));
        dbg[payload - 4 + i] = static_cast<uint8_t>((dbg.size() - payload) >> (8 * i));
        dbg[4 + i] = static_cast<uint8_t>((dbg.size() - 8) >> (8 * i));
    }
    TempFolders::Write(folders.Program() + "game.vxdebug", std::string(dbg.begin(), dbg.end()));

    ASSERT_TRUE(RunnerLoadGame("game.win"));
    EXPECT_EQ(g_GameData.path, path);
    ASSERT_TRUE(LoadGameData());
    EXPECT_EQ(Room_Find("rm_second"), 1);
    const uint32_t* debugEntry = DebugInfo_ForCode(0);
    ASSERT_NE(debugEntry, nullptr);
    EXPECT_EQ(debugEntry[0], 2u);
    EXPECT_EQ(debugEntry[2], 0xBBBBu);
    EXPECT_EQ(DebugInfo_ForCode(1), nullptr);
    EXPECT_EQ(DebugInfo_ForCode(2), nullptr);
    EXPECT_EQ(DebugInfo_ForCode(-1), nullptr);

    EXPECT_FALSE(RunnerLoadGame(folders.Program() + "missing.win"));
    EXPECT_TRUE(release.Has("Unable to find game!!: "));
}

TEST_F(LoaderTest, FilesWithAtSignsMoveIntoFoldersInsideTheProgramFolderOnly) {
    TempFolders folders;
    namespace fs = std::filesystem;
    const std::string p = folders.Program();
    for (const char* name : {"music@level1@theme.ogg", "..@escape.txt", "a@@b.txt", "keep@here.txt", "plain.txt"})
        TempFolders::Write(p + name, name);
    TempFolders::Write(p + "keep/here.txt", "existing");

    EXPECT_EQ(GameData_UnflattenFiles(p), 1);
    EXPECT_TRUE(fs::exists(p + "music/level1/theme.ogg"));
    EXPECT_FALSE(fs::exists(p + "music@level1@theme.ogg"));
    // Names that would leave the folder, empty parts and existing targets stay as they are.
    EXPECT_TRUE(fs::exists(p + "..@escape.txt"));
    EXPECT_FALSE(fs::exists(folders.Root() + "escape.txt"));
    EXPECT_TRUE(fs::exists(p + "a@@b.txt"));
    EXPECT_TRUE(fs::exists(p + "keep@here.txt"));
    std::ifstream kept(p + "keep/here.txt");
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "existing");
    EXPECT_TRUE(fs::exists(p + "plain.txt"));
}

}  // namespace
