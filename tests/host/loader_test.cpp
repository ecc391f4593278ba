// The game-data loader over writer-made files: a whole game loads and its compiled code is bound
// by name; corrupt files fail with one reason and "Failed to load the game"; the header, code,
// variable and texture chunks; the debug file; the first room; files with "@" in their names.
#include "host/gamedata_loader.h"

#include <gtest/gtest.h>

#include "assets/sprite.h"
#include "tools/gamedata/font_writer.h"
#include "tools/gamedata/sprite_writer.h"
#include "world/path.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "data/temp_folders.h"
#include "host/command_line.h"
#include "host/frame_loop.h"
#include "host/header_chunk.h"
#include "platform/dialogs.h"
#include "render/font.h"
#include "render/background.h"
#include "render/png_writer.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/context_vars.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/vm_internal.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/commands.h"
#include "world/object.h"
#include "world/room_list.h"
#include "world/timeline.h"
#include "stdlib/world_vars.h"
#include "support/capture_console.h"

namespace {

// The bodies stay empty because the tests compare only the addresses of these functions with what
// lands in the code table. Two signatures are in use: events, room creation code and timeline
// moments take the two objects, scripts also take a result, an argument count and the arguments.
void LdrCreate(VXObjectBase*, VXObjectBase*) {}
void LdrRoomCreate(VXObjectBase*, VXObjectBase*) {}
void LdrMoment(VXObjectBase*, VXObjectBase*) {}
void LdrScript(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {}
void LdrGlobalScript(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**) {}

// Each name has to equal the string SmallGame gives the same piece of code, character for
// character, because binding goes by name. No test hands this array to the loader. A name changed
// on one side only would turn up in GameData_MissingCompiledCode.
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
    // Numbers in this game come from the order of the Add calls, and many tests count on them:
    // obj_a is object 0, obj_b object 1, rm_start room 0, rm_second room 1. Add new items after
    // these, or in the test that needs them.
    gamedata::GameDataWriter w;
    w.header.windowWidth = 800;
    w.header.windowHeight = 600;
    w.header.fps = 50.0f;
    // The name given for the event also makes a code entry, whose number the tests ask for with
    // CodeIndex instead of assuming it.
    w.AddObject({.name = "obj_a", .depth = 5, .events = {{gamedata::EV_CREATE, 0, "zsc_Object_ldr_obj_a_Create_0"}}});
    // Parent 0 is obj_a by number, as is the object of the instance in rm_start, so obj_a has to
    // be added first.
    w.AddObject({.name = "obj_b", .parent = 0});
    w.AddRoom({.name = "rm_start",
               .creationCode = "zsc_Room_ldr_rm_start_Create",
               .instances = {{.x = 16, .y = 16, .object = 0}}});
    // A second room lets a test tell the room order from the numbering, and finding it at 1 shows
    // that the room list was read past its first record.
    w.AddRoom({.name = "rm_second"});
    w.AddTimeline({.name = "tl_0", .moments = {{0, "zsc_Timeline_ldr_tl_0"}}});
    w.AddScript({.name = "ldr_scr_move", .code = "zsc_Script_ldr_scr_move"});
    w.AddGlobalInit("zsc_GlobalScript_ldr_init");
    w.AddFeature("ldr_feature");
    // Returned by value, so each test can add chunks or change header fields without touching the
    // game of another test.
    return w;
}

// Loading fills process-wide tables and globals, so the fixture points the consoles at captures,
// keeps the settings a test may change and empties the loaded tables afterwards. Tests load
// through Load, or through Hold and Named when they run the loader's steps themselves.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved[0] = g_DebugConsole;
        saved[1] = g_ReleaseConsole;
        saved[2] = g_StartupConsole;
        // The three captures are told apart on purpose: failure reasons go to debug, code without
        // a function and games that are not found go to release, and the steps of opening a game
        // file go to startup.
        g_DebugConsole = &debug;
        g_ReleaseConsole = &release;
        g_StartupConsole = &startup;
        // A copy of the whole struct, because tests set inAWindow, steam, debugMode and trace in
        // it.
        savedSwitches = g_RunnerSwitches;
        savedHeadless = g_Headless;
        g_Headless = true;  // a missing game is logged, not shown in a message box
        // A room number left pending by an earlier test would win over the room order in
        // GameData_FirstRoom.
        g_PendingRoom = ROOM_CODE_NONE;
    }
    // The tables are emptied before GameData_Release drops the image, so no table is freed after
    // bytes it could refer to are gone. A new kind of table that a test fills has to be freed here
    // or at the end of that test, as the font test does.
    void TearDown() override {
        Room_FreeAll();
        Object_FreeAll();
        TimeLine_FreeAll();
        Script_Free();
        Code_ClearTable();
        // Passing no table unbinds the compiled code of the last load, so the next test starts
        // without it.
        Code_SetCompiledTable(nullptr, 0);
        DebugInfo_Free();
        GameData_Release(game);
        // The header chunk writes the game's frame rate into this timer, which would otherwise
        // carry over into the next test.
        g_FrameTimer = CFrameTimer{};
        g_RunnerSwitches = savedSwitches;
        g_Headless = savedHeadless;
        g_PendingRoom = ROOM_CODE_NONE;
        // The captures are members of the fixture, so the global pointers must be put back before
        // they are destroyed.
        g_DebugConsole = saved[0];
        g_ReleaseConsole = saved[1];
        g_StartupConsole = saved[2];
    }

    // EXPECT is used because an ASSERT macro can only stand in a function that returns void. When
    // the writer fails, the test is marked failed with the writer's error and goes on with an
    // empty image.
    gamedata::GameDataImage Build(const gamedata::GameDataWriter& writer) {
        std::string error;
        std::optional<gamedata::GameDataImage> image = writer.Build(&error);
        EXPECT_TRUE(image) << error;
        return image ? *image : gamedata::GameDataImage{};
    }
    // Runs the loader on a copy of the bytes and returns its result. Changes the loader makes in
    // place show up in game.bytes, not in the caller's vector.
    bool Load(const std::vector<uint8_t>& bytes) {
        Hold(bytes);
        return LoadGameData(game);
    }
    // The image the test loads, in place of an earlier one.
    void Hold(const std::vector<uint8_t>& bytes) {
        // Releasing the old image first lets a test call Load several times, each time starting as
        // a restart does.
        GameData_Release(game);
        game.bytes.assign(bytes.begin(), bytes.end());
    }
    // The game named as the command line names it.
    GameStartup& Named(const std::string& gameFile) {
        // Only the file name is set. The other fields keep what an earlier load left there, until
        // RunnerLoadGame works them out for the new name.
        game.gameFile = gameFile;
        return game;
    }
    bool Load(const gamedata::GameDataWriter& writer) { return Load(Build(writer).bytes); }

    // Holds the image, its path and its folder. It has to outlive the tables made from it, which
    // is why TearDown and not its destructor decides when the bytes go.
    GameStartup game;
    CapturingConsole debug, release, startup;
    // In the order debug, release, startup. SetUp and TearDown have to agree on it.
    tagIConsole* saved[3] = {};
    RunnerSwitches savedSwitches;
    bool savedHeadless = false;
};

// ---- a whole game ----------------------------------------------------------------------------------------

TEST_F(LoaderTest, WriterMadeGameLoadsAndBindsCompiledCodeByName) {
    gamedata::GameDataWriter w = SmallGame();
    // The first debug line is the loader's reason, so a failure here says why the file was
    // refused.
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
        // Asking the writer for the index keeps the test free of the order in which the writer
        // numbers code entries.
        const int32_t index = w.CodeIndex(e.name);
        ASSERT_GE(index, 0) << e.name;
        CompiledScriptEntry* entry = Code_GetCompiledEntry(index);
        ASSERT_NE(entry, nullptr) << e.name;
        EXPECT_STREQ(entry->name, e.name);
        // Name and function are checked apart: an entry could carry the right name and still be
        // bound to another function or to none.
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
    // ASSERT and not EXPECT, because element 0 is read next and an empty list would crash the
    // test.
    ASSERT_EQ(g_GameDataLists.globalInit.size(), 1u);
    EXPECT_EQ(g_GameDataLists.globalInit[0], w.CodeIndex("zsc_GlobalScript_ldr_init"));
    ASSERT_EQ(g_GameDataLists.features.size(), 1u);
    EXPECT_STREQ(g_GameDataLists.features[0], "ldr_feature");
    // SetUp left no room pending, so this is the first room of the default order.
    EXPECT_EQ(GameData_FirstRoom(), 0);

    // A second load of the same file (a restart) gives the same tables, not doubled ones.
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(Object_FindByName("obj_b"), 1);
    EXPECT_EQ(Room_Count(), 2);
    EXPECT_EQ(Code_GetCompiledCount(), w.CodeCount());
}

TEST_F(LoaderTest, CodeWithoutCompiledFunctionIsReportedByName) {
    gamedata::GameDataWriter w = SmallGame();
    // No registration has this name, so the loader finds the entry in the file but no function for
    // it.
    w.AddObject({.name = "obj_ghost", .events = {{gamedata::EV_STEP, 0, "zsc_Object_ldr_obj_ghost_Step_0"}}});
    // Code without a function does not fail the load. It is only reported.
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(GameData_MissingCompiledCode().size(), 1u);
    EXPECT_EQ(GameData_MissingCompiledCode()[0], "zsc_Object_ldr_obj_ghost_Step_0");
    EXPECT_TRUE(release.Has("zsc_Object_ldr_obj_ghost_Step_0"));
    CompiledScriptEntry* entry = Code_GetCompiledEntry(w.CodeIndex("zsc_Object_ldr_obj_ghost_Step_0"));
    ASSERT_NE(entry, nullptr);
    // The entry stays in the table with its name and a null function, so the indices of the
    // entries around it do not shift.
    EXPECT_EQ(entry->function, nullptr);
}

TEST_F(LoaderTest, ManyEntriesWithoutCompiledFunctionsAreNamedUpToEightThenCounted) {
    gamedata::GameDataWriter w = SmallGame();
    // Eleven entries is three more than the eight that are named one by one, so both kinds of line
    // have to appear.
    for (int i = 0; i < 11; ++i) {
        const std::string n = std::to_string(i);
        w.AddObject({.name = "obj_ghost" + n, .events = {{gamedata::EV_STEP, 0, "zsc_Object_ldr_obj_ghost" + n + "_Step_0"}}});
    }
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(GameData_MissingCompiledCode().size(), 11u);
    std::string named;
    for (size_t i = 0; i < 8; ++i)
        named += "No compiled function for code entry " + GameData_MissingCompiledCode()[i] + "\n";
    // 11 entries less the 8 named leaves 3, and the line also gives the total.
    named += "No compiled function for 3 more code entries (11 in all)\n";
    const std::string text = release.text;
    // Other lines may come before the report, so the comparison starts at its first line and
    // covers exactly the length of the expected text.
    const size_t first = text.find("No compiled function");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.substr(first, named.size()), named);
    // Searching behind the compared part shows that a ninth name was not logged after the summary.
    EXPECT_EQ(text.find("No compiled function", first + named.size()), std::string::npos) << text;
}

// Lives outside the test so that the reader lambda can write to it without a capture. -1 means the
// reader has not run.
int s_generationWhileReading = -1;

TEST_F(LoaderTest, SecondPassMakesTheGlobalObjectWithTheRootSetAndHandsOnTheGameEndList) {
    // A reader of a chunk in the middle of the file sees the generation new objects get.
    const ChunkReader backgroundReader = GameData_GetChunkReader("BGND");
    ASSERT_TRUE(GameData_SetChunkReader("BGND", [](GameDataView&, const GameDataChunk&) {
        s_generationWhileReading = GC_GetNewObjectGeneration();
        return true;
    }));
    gamedata::GameDataWriter w = SmallGame();
    gamedata::PayloadBuilder backgrounds;
    // A lone zero count is enough, since the replaced reader ignores the payload. The chunk only
    // has to exist, because SmallGame adds no BGND of its own and the reader would not be called.
    backgrounds.U32(0);
    w.AddChunk("BGND", backgrounds);
    // Reuses the code of the global script. The test looks only at the length of the list.
    w.AddGameEnd("zsc_GlobalScript_ldr_init");

    GCObjectContainer* firstRoots = nullptr;
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        // Reset in each round, or the value from the first load would hide a reader that was not
        // called in the second.
        s_generationWhileReading = -1;
        ASSERT_TRUE(Load(w));
        // While chunks are read, new objects go straight into the last generation, and after the
        // load they start in generation 0 again. A load that left the first setting behind would
        // fail the next line.
        EXPECT_EQ(s_generationWhileReading, GC_GENERATION_COUNT - 1);
        EXPECT_EQ(GC_GetNewObjectGeneration(), 0);
        ASSERT_NE(g_GlobalObject, nullptr);
        // The global object holds the root set; a restart's new global object holds the same one.
        RValue* container = g_GlobalObject->FindMemberByName("ObjectContainer");
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->kind, KIND_OBJECT);
        ASSERT_NE(GCRoots_Get(), nullptr);
        EXPECT_EQ(container->obj, GCRoots_Get());
        // The first round records the root set, the second compares with it: the global object is
        // made anew, the container must be the same pointer.
        if (load == 0) firstRoots = GCRoots_Get();
        EXPECT_EQ(GCRoots_Get(), firstRoots);
        EXPECT_EQ(GameEnd_ScriptCount(), 1);
    }
    // A game without a game-end list leaves none from the previous load.
    ASSERT_TRUE(Load(SmallGame()));
    EXPECT_EQ(GameEnd_ScriptCount(), 0);

    GameData_SetChunkReader("BGND", backgroundReader);
}

// A file without a string table leaves none of an earlier file's strings for `push.s` to read.
TEST_F(LoaderTest, AFileWithoutStringsHasNoneOfTheLastFilesStrings) {
    std::vector<uint8_t> bytes = Build(SmallGame()).bytes;
    ASSERT_TRUE(Load(bytes));
    bool ok = false;
    // First shows that string 0 can be read from the whole file, since the null at the end would
    // otherwise prove nothing.
    ASSERT_NE(VM_StringConstant(0, &ok), nullptr);
    EXPECT_TRUE(ok);

    // The same file with its string chunk renamed to a tag the loader passes over.
    bool renamed = false;
    // Walks the chunks from offset 8, behind the FORM tag and size. Each chunk is a four-byte tag,
    // a four-byte payload size and the payload, and the bound leaves room for tag and size before
    // they are read.
    for (size_t at = 8; at + 8 <= bytes.size() && !renamed;) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "STRG", 4) == 0) {
            // The new tag is as long as the old one, so no size or offset in the file changes and
            // only the string table drops out.
            std::memcpy(bytes.data() + at, "DAFL", 4);
            renamed = true;
        }
        // The stored size does not count the eight bytes of tag and size, so they are added to
        // reach the next chunk.
        at += 8 + size;
    }
    ASSERT_TRUE(renamed);
    ASSERT_TRUE(Load(bytes)) << (debug.lines.empty() ? "" : debug.lines.front());
    EXPECT_EQ(VM_StringConstant(0, &ok), nullptr);
    EXPECT_FALSE(ok);
}

// ---- corrupt files ---------------------------------------------------------------------------------------

TEST_F(LoaderTest, CorruptFilesFailWithOneReason) {
    // Each case changes one thing in this file, so the reason the loader gives can only come from
    // that change.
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
    // Copies the good image before writing, so one case cannot spoil the next.
    auto patched = [&](uint32_t offset, uint32_t value) {
        gamedata::GameDataImage image = good;
        image.PutU32(offset, value);
        return image.bytes;
    };
    {
        std::vector<uint8_t> truncated = good.bytes;
        // Twelve bytes go from the end while the FORM size still counts them.
        truncated.resize(truncated.size() - 12);
        cases.push_back({"truncated file", truncated, "unexpected size"});
    }
    // The right FORM size is size - 8, as it leaves out the tag and the size field. size - 9 and
    // size - 7 miss it by one on either side, so a check with only < or > would let one of the two
    // pass.
    cases.push_back({"FORM size one short", patched(4, size - 9), "unexpected size"});
    cases.push_back({"FORM size one long", patched(4, size - 7), "unexpected size"});
    cases.push_back({"not a FORM file", patched(0, 0x12345678), "FORM"});
    // Size 0 is correct for these eight bytes, so the file gets past the size check and fails
    // because it has no header chunk.
    cases.push_back({"only a header", std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0, 0, 0}, "GEN8"});
    // The payload starts with the object count, so offset 4 holds the position of the first
    // record.
    cases.push_back({"object record outside the file", patched(objt->payloadOffset + 4, 0x7FFFFFF0u), "OBJT"});
    // 0x40000000 four-byte positions take 2^32 bytes, which wraps to 0 in 32-bit arithmetic. A
    // bounds check that multiplied in 32 bits would let this count through.
    cases.push_back({"object count too large", patched(objt->payloadOffset, 0x40000000u), "OBJT"});
    cases.push_back({"code entry outside the file", patched(code->payloadOffset + 4, size + 100), "CODE"});
    // The label marks the start of code entry 0, whose first field is the position of its name.
    cases.push_back({"code name outside the file", patched(good.Label("CODE/0"), size + 4), "CODE"});
    // Offset 4 in a chunk is its size field. The size of the whole file cannot fit behind a chunk
    // that does not start at 0.
    cases.push_back({"chunk size past the end", patched(objt->offset + 4, size), "OBJT"});
    {
        gamedata::GameDataWriter w = SmallGame();
        gamedata::PayloadBuilder payload;
        payload.U32(7);
        w.AddChunk("ZZZZ", payload);
        // The number is the tag read as an integer: Z is 0x5A, and 0x5A5A5A5A is 1515870810.
        cases.push_back({"unknown tag", Build(w).bytes, "unknown Chunk ZZZZ:1515870810"});
    }
    {
        gamedata::GameDataWriter w = SmallGame();
        w.header.tag = "GEN7";
        cases.push_back({"GEN7 header in the second pass", Build(w).bytes, "unknown Chunk GEN7"});
    }
    {
        gamedata::GameDataWriter w = SmallGame();
        // The name alone is enough to fail the load: no code in this game calls the function.
        w.AddFunction("ldr_no_such_function");
        cases.push_back({"unknown function name", Build(w).bytes, "Unable to find function ldr_no_such_function"});
    }

    // The first pair changes only the version, and its offset 0 selects a proper string below. The
    // second keeps version 1 and points the tag's text past the end.
    for (const auto& [what, version, tagOffset] :
         {std::tuple{"tag chunk of another version", 2u, 0u}, std::tuple{"tag text outside the file", 1u, size + 64}}) {
        gamedata::GameDataWriter w = SmallGame();
        gamedata::PayloadBuilder payload;
        payload.U32(version);
        payload.U32(1);
        if (tagOffset != 0)
            payload.U32(tagOffset);
        else
            payload.String("tag");
        payload.U32(0);
        w.AddChunk("TAGS", payload);
        cases.push_back({what, Build(w).bytes, "TAGS"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The console keeps the lines of all loads in a test, so they are cleared to count those
        // of this case alone.
        debug.lines.clear();
        EXPECT_FALSE(Load(c.bytes));
        // Exactly two lines: the reason and the closing message. A loader that went on after its
        // first error would add more.
        ASSERT_EQ(debug.lines.size(), 2u);
        EXPECT_NE(debug.lines[0].find(c.reason), std::string::npos) << debug.lines[0];
        EXPECT_EQ(debug.lines[1], "Failed to load the game\n");
    }
}

// ---- header ----------------------------------------------------------------------------------------------

TEST_F(LoaderTest, HeaderFieldsFollowTheBytecodeVersion) {
    // The rows sit on both sides of each limit. A frame rate is expected from version 14 on and
    // only when major is above 1, so {13, 2} and {14, 1} each fail one of the two conditions and
    // expect 0, though the file is written with 50.
    struct Case {
        uint8_t version;
        uint32_t major;
        float fps;  // expected frame rate (0: not read)
        const char* display;
        uint8_t debugDisabled;
    } cases[] = {
        {17, 2, 50.0f, "Shown", 1},  // new layout, version-2 game: frame rate read
        {14, 2, 50.0f, "Shown", 0},  // old layout, still a frame rate
        {13, 2, 0.0f, "Shown", 1},   // room order at 124, no frame rate
        {14, 1, 0.0f, "Shown", 0},   // not a version-2 game
        {9, 1, 0.0f, nullptr, 0},    // no display name before 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        gamedata::GameDataWriter w = SmallGame();
        w.header.version = c.version;
        w.header.major = c.major;
        w.header.displayName = "Shown";
        w.header.gameId = 77;
        w.header.debugDisabled = c.debugDisabled;
        // The reverse of the numbering, so a loader that ignored the stored order would give room
        // 0 first.
        w.header.roomOrder = std::vector<int32_t>{1, 0};
        // Without this the 50 of the second row would still be in the timer when the third expects
        // 0.
        g_FrameTimer = CFrameTimer{};
        ASSERT_TRUE(Load(w)) << (debug.lines.empty() ? "" : debug.lines.front());
        EXPECT_EQ(g_GameHeader.bytecodeVersion, c.version);
        EXPECT_EQ(g_GameHeader.newLayout, c.version >= 15);
        EXPECT_EQ(g_GameHeader.version2, c.major > 1);
        EXPECT_FLOAT_EQ(g_GameHeader.framesPerSecond, c.fps);
        // What the header hands on: the frame timer's rate, debug_mode.
        EXPECT_DOUBLE_EQ(g_FrameTimer.framesPerSecond, c.fps);
        EXPECT_EQ(g_DebugModeDisabled, c.debugDisabled != 0);
        EXPECT_EQ(World_GameFlags().debuggingDisabled, c.debugDisabled != 0);
        // ... and the game's identity that the built-in variables read.
        EXPECT_EQ(WorldVars_Game().version2, c.major > 1);
        // The header keeps a null pointer for a display name that was not read, while the built-in
        // variable sees an empty string.
        EXPECT_EQ(WorldVars_Game().displayName, c.display ? c.display : "");
        EXPECT_EQ(WorldVars_Game().projectName, "Game");
        EXPECT_EQ(WorldVars_Game().gameId, 77.0);
        if (c.display) {
            EXPECT_STREQ(g_GameHeader.displayName, c.display);
        } else {
            EXPECT_EQ(g_GameHeader.displayName, nullptr);
        }
        // The room order sits at another place in the header for some versions. Reading it from
        // the wrong place would not give 1 and then 0.
        EXPECT_EQ(RoomOrder_First(), 1);
        EXPECT_EQ(RoomOrder_Next(1), 0);
    }
}

TEST_F(LoaderTest, InAWindowClearsFullScreenAndPlatformFlagSetsSteam) {
    gamedata::GameDataWriter w = SmallGame();
    // Three flags go in, so the check below shows that only the full-screen one is cleared.
    w.header.optionFlags = gamedata::GEN8_FULLSCREEN | gamedata::GEN8_PLATFORM_SERVICE | gamedata::GEN8_RESIZABLE;
    g_RunnerSwitches.inAWindow = true;
    // With the switch off, a true Header_PlatformService can only come from the header's flag.
    g_RunnerSwitches.steam = false;
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(g_GameHeader.optionFlags, gamedata::GEN8_PLATFORM_SERVICE | gamedata::GEN8_RESIZABLE);
    EXPECT_TRUE(Header_PlatformService());
}

// ---- code and variable chunks --------------------------------------------------------------------------

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at) {
    // Puts a word together lowest byte first. The last byte is widened to uint32_t before its
    // shift, because as an int a value of 0x80 or more would be shifted into the sign bit.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
void PushWord(std::vector<uint8_t>& bytes, uint32_t word) {
    // The inverse of Word: the lowest byte goes first.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

TEST_F(LoaderTest, OldLayoutBytecodeIsConverted) {
    gamedata::GameDataWriter w = SmallGame();
    // Below 15, so the file has the old layout and its instructions need converting.
    w.header.version = 14;
    std::vector<uint8_t> bytecode;
    PushWord(bytecode, 0x13000000u);  // old opcode 19: a comparison, kind 3
    PushWord(bytecode, 0x42000000u);  // old opcode 2 -> 6 with the operand flag, type 0: 8 bytes follow
    PushWord(bytecode, 0xFFFFFFFFu);  // operand (left alone)
    PushWord(bytecode, 0x13000000u);  // operand (left alone)
    PushWord(bytecode, 0x81000005u);  // old opcode 1 -> 5, other bits kept
    // Uses the name of obj_a's create event, so these bytes belong to a code entry that already
    // has a compiled function.
    w.AddCode({.name = "zsc_Object_ldr_obj_a_Create_0", .bytecode = bytecode});
    const gamedata::GameDataImage image = Build(w);
    ASSERT_TRUE(Load(image.bytes));
    // In the old layout the instructions follow the entry's first two words, hence the 8. The new
    // layout has a position field instead, which the next test follows.
    const uint32_t at = image.Label("CODE/" + std::to_string(w.CodeIndex("zsc_Object_ldr_obj_a_Create_0"))) + 8;
    // The conversion happens in the fixture's copy. The local image still holds the old words.
    const std::vector<uint8_t> loaded(game.bytes.begin(), game.bytes.end());
    // The top byte goes from 0x13 to 0x15, and the comparison kind 3, which was part of the old
    // opcode, moves to bits 8 to 15.
    EXPECT_EQ(Word(loaded, at), 0x15000300u);
    // The flag 0x40 stays and the low part goes from 2 to 6, so 0x42 becomes 0x46.
    EXPECT_EQ(Word(loaded, at + 4), 0x46000000u);
    EXPECT_EQ(Word(loaded, at + 8), 0xFFFFFFFFu);
    // As an instruction this word would have become 0x15000300, like the first one. That it is
    // unchanged shows the converter stepped over both operand words.
    EXPECT_EQ(Word(loaded, at + 12), 0x13000000u);
    // 0x81 becomes 0x85 with the flag 0x80 and the low 5 kept. It also shows that conversion picks
    // up again at the right word after the operands.
    EXPECT_EQ(Word(loaded, at + 16), 0x85000005u);
}

TEST_F(LoaderTest, VariableOccurrencesArePatchedAlongTheirChain) {
    gamedata::GameDataWriter w = SmallGame();
    // All zero bytes, long enough for an occurrence at 0 and another at 40, each with its
    // reference in the word after it.
    std::vector<uint8_t> bytecode(64, 0);
    w.AddCode({.name = "zsc_Object_ldr_obj_a_Create_0", .bytecode = bytecode});
    w.AddVariable({.name = "ldr_score", .kind = -1, .id = 0});
    gamedata::GameDataImage image = Build(w);
    const uint32_t positionField = image.Label("CODE/" + std::to_string(w.CodeIndex("zsc_Object_ldr_obj_a_Create_0"))) + 12;
    // The stored position counts from the field itself, not from the start of the file.
    const uint32_t code = positionField + image.U32(positionField);
    // The low 27 bits hold the distance from this occurrence to the next: 0 + 40, whose reference
    // word is then at 44. The top five bits belong to the instruction and have to survive the
    // patch.
    image.PutU32(code + 4, 0xA0000000u | 40);  // distance 40 to the next occurrence
    image.PutU32(code + 44, 0x58000000u);
    const gamedata::ChunkInfo* vari = image.Chunk("VARI");
    ASSERT_NE(vari, nullptr);
    // Three count words come before the entries. In an entry, offset 12 is the number of
    // occurrences and 16 the position of the first.
    image.PutU32(vari->payloadOffset + 12 + 12, 2);     // occurrences
    image.PutU32(vari->payloadOffset + 12 + 16, code);  // first occurrence

    // The view works directly on the image's bytes, so the patched words can be read back from it
    // afterwards.
    GameDataView view(image.bytes.data(), image.bytes.size());
    ASSERT_TRUE(GameData_PrePass(view)) << view.Error();
    // The runtime gives the variable its own number, so the expected words are made from this one
    // and not from the id in the file.
    const int32_t id = Variable_Find("ldr_score");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Word(image.bytes, code + 4), 0xA0000000u | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
    EXPECT_EQ(Word(image.bytes, code + 44), 0x58000000u | (static_cast<uint32_t>(id) & 0x07FFFFFFu));

    // A chain longer than the file could hold fails instead of looping.
    gamedata::GameDataImage looping = Build(w);
    // The reference word is zero in this build, a distance of 0, so the chain stays on one spot
    // and only the impossible count can stop it early.
    looping.PutU32(vari->payloadOffset + 12 + 12, 0xFFFFFFF0u);
    looping.PutU32(vari->payloadOffset + 12 + 16, code);
    GameDataView loopView(looping.bytes.data(), looping.bytes.size());
    EXPECT_FALSE(GameData_PrePass(loopView));
    EXPECT_NE(loopView.Error().find("ldr_score"), std::string::npos) << loopView.Error();
}

TEST_F(LoaderTest, VariableChunkCountsSizeStructsLocalsAndTheGlobalObject) {
    // Both globals are overwritten by each load below and are not reset by TearDown, so the test
    // puts them back itself.
    const int32_t savedInstances = g_InstanceVariableSlots;
    const int32_t savedLocals = g_LocalVariableSlots;
    // The second of the three counts becomes the instance slots and the third the local slots. In
    // these rows the global object's slots equal the larger of the first count and the instance
    // slots: 3 and 2 give 3 in the first row, 1 and 4 give 4 in the second.
    struct Case {
        const char* what;
        int variables;
        gamedata::VariableCounts counts;
        int32_t instances, locals, globalSlots;  // expected
    } cases[] = {
        {"no instance count means 2", 4, {3, 0, 2}, 2, 2, 3},
        {"counts as given", 4, {1, 4, 0}, 4, 0, 4},
        {"corrupt counts capped by the entries", 4, {0xFFFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFF0u}, 4, 4, 4},
        {"table too short to read", 0, {3, 3, 3}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gamedata::GameDataWriter w = SmallGame();
        w.variableCounts = c.counts;
        for (int i = 0; i < c.variables; ++i) w.AddVariable({.name = "ldr_var" + std::to_string(i)});
        gamedata::GameDataImage image = Build(w);
        // Held and not loaded, because the test runs the two passes itself in order to give the
        // second one no compiled table.
        Hold(image.bytes);
        GameDataView view(game.bytes.data(), game.bytes.size());
        // The second pass needs this one first: it finds the variables and keeps the place of
        // their chunk.
        ASSERT_TRUE(GameData_PrePass(view)) << view.Error();
        // No compiled table: the chunk's counts stand.
        ASSERT_TRUE(GameData_ProcessChunks(view, nullptr)) << view.Error();
        const gamedata::ChunkInfo* vari = image.Chunk("VARI");
        ASSERT_NE(vari, nullptr);
        EXPECT_EQ(g_VariableChunk.offset, vari->payloadOffset);
        // Kept in words, where the writer reports bytes.
        EXPECT_EQ(g_VariableChunk.words, vari->size / 4);
        EXPECT_EQ(g_InstanceVariableSlots, c.instances);
        EXPECT_EQ(g_LocalVariableSlots, c.locals);
        ASSERT_NE(g_GlobalObject, nullptr);
        EXPECT_EQ(g_GlobalObject->slotCount, static_cast<uint32_t>(c.globalSlots));
    }

    // A 0 name ends the list: what follows it is not read, however bad.
    gamedata::GameDataWriter w = SmallGame();
    for (int i = 0; i < 3; ++i) w.AddVariable({.name = "ldr_tail" + std::to_string(i)});
    gamedata::GameDataImage image = Build(w);
    // Entries are 20 bytes long and start after three counts, so + 20 is the name of the second
    // and + 40 the name of the third.
    const uint32_t entries = image.Chunk("VARI")->payloadOffset + 12;
    image.PutU32(entries + 20, 0);
    image.PutU32(entries + 40, 0xFFFFFFF0u);
    GameDataView view(image.bytes.data(), image.bytes.size());
    EXPECT_TRUE(GameData_PrePass(view)) << view.Error();
    // The variable in front of the zero is registered. The one whose name was zeroed is not, and
    // the bad third name did not fail the pass.
    EXPECT_GE(Variable_Find("ldr_tail0"), 0);
    EXPECT_LT(Variable_Find("ldr_tail1"), 0);

    g_InstanceVariableSlots = savedInstances;
    g_LocalVariableSlots = savedLocals;
}

// ---- textures ---------------------------------------------------------------------------------------------

TEST_F(LoaderTest, TexturesAreKeptAndBadPageNumbersReported) {
    gamedata::GameDataWriter w = SmallGame();
    // The data is five arbitrary bytes, not a picture: this test is about keeping the table, and
    // the load has to succeed all the same.
    w.AddTexture({.width = 4, .height = 2, .groupIndex = 1, .data = {1, 2, 3, 4, 5}});
    w.AddTexture({.width = 8, .height = 8});
    w.AddTexturePageEntry({.texture = 1});
    // There are only textures 0 and 1, so 7 is reported, yet the load goes on.
    w.AddTexturePageEntry({.texture = 7});
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(g_TextureTables.textures.size(), 2u);
    const TextureEntry& first = g_TextureTables.textures[0];
    EXPECT_EQ(first.width, 4u);
    EXPECT_EQ(first.groupIndex, 1u);
    ASSERT_EQ(first.dataSize, 5u);
    ASSERT_NE(first.data, nullptr);
    EXPECT_EQ(first.data[4], 5);
    // A texture without data in the file has a null pointer, which later marks a page that is kept
    // elsewhere.
    EXPECT_EQ(g_TextureTables.textures[1].data, nullptr);
    EXPECT_EQ(g_TextureTables.pages.count, 2u);
    // Comparing the whole list shows that the good entry caused no line and the bad one exactly
    // one.
    EXPECT_EQ(debug.lines, std::vector<std::string>{"what!!!!\n"});
}

// Each page entry's texture number becomes its page's id in place: an entry whose number is
// already the id is left as it is, any other is written, and a read-only image refuses the
// chunk either way.
TEST_F(LoaderTest, PageEntriesTakeTheirPagesIds) {
    gamedata::GameDataWriter w = SmallGame();
    w.AddTexture({.width = 4, .height = 4});
    w.AddTexture({.width = 8, .height = 8});
    // The two entries name the textures crosswise, so an id taken from the entry's own position
    // would be wrong in both.
    w.AddTexturePageEntry({.texture = 1});
    w.AddTexturePageEntry({.texture = 0});
    const gamedata::GameDataImage image = Build(w);
    // Turns the writer's chunk record into the loader's, so that the two chunk readers can be
    // called alone. The array type takes four-letter tags with their closing zero.
    auto chunk = [&](const char(&tag)[5]) {
        const gamedata::ChunkInfo* info = image.Chunk(tag);
        GameDataChunk c;
        c.tag = GameData_Tag(tag);
        c.offset = info->offset;
        c.payloadOffset = info->payloadOffset;
        c.size = info->size;
        return c;
    };
    const GameDataChunk pages = chunk("TPAG"), textures = chunk("TXTR");
    // The payload holds a count and then one position for each entry.
    const uint32_t entries[2] = {image.U32(pages.payloadOffset + 4), image.U32(pages.payloadOffset + 8)};
    struct Case {
        int32_t pagesBefore;  // pages made before the chunk: the ids of its own come after them
        bool readOnly;
    } cases[] = {{0, false}, {1, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pagesBefore << (c.readOnly ? " read-only" : ""));
        // Ids run on from the pages that exist, so each case has to start from an empty table.
        GR_Texture_FreeAll();
        // Takes up id 0 without any data, which moves the file's textures to 1 and 2.
        for (int32_t i = 0; i < c.pagesBefore; ++i) GR_Texture_AddFromTXTR(nullptr, 0, false);
        // A fresh copy each time, because the ids are written into it.
        std::vector<uint8_t> bytes = image.bytes;
        GameDataView writable(bytes.data(), bytes.size());
        // The cast to a const pointer picks the constructor that makes a read-only view.
        GameDataView readOnly(static_cast<const uint8_t*>(bytes.data()), bytes.size());
        GameDataView& view = c.readOnly ? readOnly : writable;
        // Has to come before TXTR_Load, which writes the new ids into the entries kept here.
        ASSERT_TRUE(TPAG_Keep(view, pages)) << view.Error();
        if (c.readOnly) {
            EXPECT_FALSE(TXTR_Load(view, textures));
            // No pages exist before this case, so the numbers already equal the ids. The refusal
            // therefore does not depend on a value having to change. Offset 20 in an entry is its
            // texture number.
            EXPECT_EQ(view.Error(), "TXTR: write at offset " + std::to_string(entries[0] + 20) +
                                        " into read-only game data");
            continue;
        }
        ASSERT_TRUE(TXTR_Load(view, textures)) << view.Error();
        const int32_t numbers[2] = {1, 0};
        for (int k = 0; k < 2; ++k) {
            const int16_t id = static_cast<int16_t>(bytes[entries[k] + 20] | bytes[entries[k] + 21] << 8);
            // With one page made before, entry 0 goes from 1 to 2 and entry 1 from 0 to 1. With
            // none, both stay as they were.
            EXPECT_EQ(id, numbers[k] + c.pagesBefore) << "entry " << k;
        }
        EXPECT_EQ(std::memcmp(bytes.data(), image.bytes.data(), entries[0] + 20), 0);  // nothing else written
    }
    GR_Texture_FreeAll();
}

// TGIN and EMBI come before TPAG and TXTR: the entries become pages in order, page numbers in
// TPAG and in the groups become texture ids, the later of two groups owns a shared page.
gamedata::PayloadBuilder Groups(uint32_t version, const std::vector<std::pair<std::string, std::vector<uint32_t>>>& groups) {
    // Writes a group chunk: version, group count, a position for each group, then the groups
    // themselves.
    gamedata::PayloadBuilder p;
    p.U32(version);
    p.U32(static_cast<uint32_t>(groups.size()));
    std::vector<uint32_t> slots;
    // Positions are written as zeros first and filled in by PointHere, since a group's place is
    // known only once the ones before it are written.
    for (size_t i = 0; i < groups.size(); ++i) slots.push_back(p.Size()), p.U32(0);
    for (size_t i = 0; i < groups.size(); ++i) {
        p.PointHere(slots[i]);
        p.String(groups[i].first);
        p.U32(0);  // no directory
        p.String(".png");
        p.U32(2);
        const uint32_t lists = p.Size();
        // Room for the positions of four lists. Only the first, the texture pages, is pointed at
        // anything, and the other three stay 0.
        for (int k = 0; k < 4; ++k) p.U32(0);
        p.PointHere(lists);
        p.U32(static_cast<uint32_t>(groups[i].second.size()));
        for (uint32_t page : groups[i].second) p.U32(page);
    }
    return p;
}

TEST_F(LoaderTest, TexturePagesGroupsAndEmbeddedImages) {
    const std::vector<uint8_t> png = testpng::WriteRgba(4, 4, std::vector<uint8_t>(64, 0xFF));
    gamedata::GameDataWriter w = SmallGame();
    // Page 1 is in both the first and the second group, which decides the ownership checked below.
    // The last group has no pages.
    w.AddChunk("TGIN", Groups(1, {{"__VX__runner", {0, 1}}, {"level", {1}}, {"__VX", {}}}));
    gamedata::PayloadBuilder embedded;
    embedded.U32(1);
    embedded.U32(1);
    embedded.String("runner_fallbacktexture_32");
    // A reference by label, which the writer turns into the entry's position when it builds the
    // file.
    embedded.Ref("TPAG/0");
    w.AddChunk("EMBI", embedded);
    w.AddTexture({.width = 4, .height = 4, .data = png});
    // No data, so this page is not in the file. The size and the number in its group are all the
    // loader learns about it.
    w.AddTexture({.width = 8, .height = 6, .groupIndex = 3});
    // Names texture 1, so the fallback image lies on the page that is not in the file.
    w.AddTexturePageEntry({.width = 4, .height = 4, .texture = 1});
    ASSERT_TRUE(Load(w)) << (debug.lines.empty() ? "" : debug.lines.front());
    ASSERT_EQ(GR_Texture_Count(), 2);
    const TexturePage* inFile = GR_Texture_Lookup(0);
    const TexturePage* external = GR_Texture_Lookup(1);
    ASSERT_NE(inFile, nullptr);
    ASSERT_NE(external, nullptr);
    EXPECT_TRUE(inFile->Resident());
    EXPECT_EQ(inFile->width, 4);
    EXPECT_EQ(external->texture, nullptr);  // sized from its entry until loaded
    // The size comes from the texture's own entry, 8 by 6, not from the 4 by 4 page entry that
    // uses it.
    EXPECT_EQ(external->width, 8);
    EXPECT_EQ(external->height, 6);
    EXPECT_EQ(external->txtrIndex, 1);
    EXPECT_EQ(external->indexInGroup, 3);
    // The page entry now names the page's texture id; the fallback image is that entry.
    const EmbeddedImage* fallback = EmbeddedImages_Fallback();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->entry->texturePage, 1);
    EXPECT_EQ(fallback->entry->width, 4);
    // Groups.
    ASSERT_EQ(TextureGroups().size(), 3u);
    EXPECT_EQ(TextureGroups()[0].pages, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(inFile->group, 0);
    // The runner's own group marks its pages as internal. Page 1 loses the mark because the later
    // group took it over.
    EXPECT_TRUE(inFile->internalGroup);
    EXPECT_EQ(external->group, 1);  // the later group
    EXPECT_FALSE(external->internalGroup);
    EXPECT_EQ(TextureGroups()[1].extension, ".png");
    EXPECT_FALSE(TextureGroups()[1].loaded);

    // A newer group layout and another embedded-image layout are not read.
    gamedata::GameDataWriter newer = SmallGame();
    // Version 2 where the first file had 1. The load succeeds and leaves the lists empty, which
    // also shows that nothing of the first game stayed behind.
    newer.AddChunk("TGIN", Groups(2, {{"level", {0}}}));
    gamedata::PayloadBuilder otherImages;
    otherImages.U32(2);
    otherImages.U32(5);
    newer.AddChunk("EMBI", otherImages);
    ASSERT_TRUE(Load(newer));
    EXPECT_TRUE(TextureGroups().empty());
    EXPECT_TRUE(EmbeddedImages().empty());
    EXPECT_EQ(EmbeddedImages_Fallback(), nullptr);

    // Corrupt chunks fail the load with one line.
    struct Case {
        const char* tag;
        std::vector<uint32_t> words;
    } const corrupt[] = {{"TGIN", {1, 1000}}, {"TGIN", {0, 1, 0xFFFFFF0u}}, {"EMBI", {1, 3, 0}}};
    for (const Case& c : corrupt) {
        SCOPED_TRACE(c.tag);
        gamedata::GameDataWriter bad = SmallGame();
        gamedata::PayloadBuilder payload;
        for (uint32_t word : c.words) payload.U32(word);
        bad.AddChunk(c.tag, payload);
        debug.lines.clear();
        EXPECT_FALSE(Load(bad));
        ASSERT_EQ(debug.lines.size(), 2u);
        EXPECT_NE(debug.lines[0].find(c.tag), std::string::npos) << debug.lines[0];
        EXPECT_EQ(debug.lines[1], "Failed to load the game\n");
    }
}

// ---- first room ----------------------------------------------------------------------------------------

TEST_F(LoaderTest, PendingCodesAtStartUpAreNotRooms) {
    gamedata::GameDataWriter w = SmallGame();
    // Room 1 comes first, so falling back to the order gives a different answer from simply taking
    // room 0.
    w.header.roomOrder = std::vector<int32_t>{1, 0};
    ASSERT_TRUE(Load(w));
    // The special codes and 99, which no room has, are all passed over in favour of the room
    // order.
    for (int32_t code : {ROOM_CODE_LOAD_GAME, ROOM_CODE_RESTART, ROOM_CODE_END_GAME, ROOM_CODE_NONE, 99}) {
        g_PendingRoom = code;
        EXPECT_EQ(GameData_FirstRoom(), 1) << code;
    }
    // A real room number wins over the order, even 0, which must not be taken for "none".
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
    // Two codes with their entry numbers 1 and 5, then two entries. Entry 0 has no position, and 5
    // is outside the table.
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
    // With the header of 16 bytes the entry starts at 40 and the file ends at 52, so the slot gets
    // 40, the DBGI size 52 - 16 = 36 and the FORM size 52 - 8 = 44.
    for (int i = 0; i < 4; ++i) {
        dbg[entrySlot + i] = static_cast<uint8_t>(entry >> (8 * i));
        dbg[payload - 4 + i] = static_cast<uint8_t>((dbg.size() - payload) >> (8 * i));
        dbg[4 + i] = static_cast<uint8_t>((dbg.size() - 8) >> (8 * i));
    }
    // Same folder and name as the game, with only the extension changed. That is how the loader
    // finds it.
    TempFolders::Write(folders.Program() + "game.vxdebug", std::string(dbg.begin(), dbg.end()));

    // A bare name is looked up in the program folder, and the path found there is kept in
    // game.path.
    ASSERT_TRUE(RunnerLoadGame(Named("game.win")));
    EXPECT_EQ(game.path, path);
    // Opening the file only reads it. The tables are made by this second step.
    ASSERT_TRUE(LoadGameData(game));
    EXPECT_EQ(Room_Find("rm_second"), 1);
    const uint32_t* debugEntry = DebugInfo_ForCode(0);
    ASSERT_NE(debugEntry, nullptr);
    EXPECT_EQ(debugEntry[0], 2u);
    // Word 0 is the entry's length, so its second word is at index 2.
    EXPECT_EQ(debugEntry[2], 0xBBBBu);
    // Entry 5 does not exist, code 2 is past the map and -1 is before it. All three give null
    // instead of reading outside the table.
    EXPECT_EQ(DebugInfo_ForCode(1), nullptr);
    EXPECT_EQ(DebugInfo_ForCode(2), nullptr);
    EXPECT_EQ(DebugInfo_ForCode(-1), nullptr);

    EXPECT_FALSE(RunnerLoadGame(Named(folders.Program() + "missing.win")));
    EXPECT_TRUE(release.Has("Unable to find game!!: "));

    // With a window the player is told in a message box instead, once, with the reason.
    static std::vector<std::string> boxes;
    boxes.clear();
    Dialog_SetMessageBoxHook([](const char*, const char* text) {
        boxes.push_back(text);
        return 1;
    });
    g_Headless = false;
    // Drops what was captured so far, or the message from the headless attempt would still be
    // found at the end.
    release.Take();
    EXPECT_FALSE(RunnerLoadGame(Named(folders.Program() + "missing.win")));
    // Removed before the checks, so the hook is gone whatever they find.
    Dialog_SetMessageBoxHook(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"Unable to find game!!: " + folders.Program() + "missing.win (no such file)"});
    EXPECT_FALSE(release.Has("Unable to find game!!"));
}

TEST_F(LoaderTest, RunnerLoadGameLogsItsStepsAndReadsTheDefaultOptions) {
    TempFolders folders;
    const std::string path = folders.Program() + "game.win";
    std::string error;
    ASSERT_TRUE(SmallGame().WriteFile(path, &error)) << error;
    // Taken from the disk, because the log line gives the number of bytes read.
    const size_t size = std::filesystem::file_size(path);
    TempFolders::Write(folders.Program() + "options.ini",
                       "[DEFAULT]\nOrientLandscape=2\nOrientLandscapeFlipped=false\nOrientPortrait=\"True \"\n"
                       "Debug=True\nTrace=1\n");
    const RunnerLaunchOptions savedOptions = g_RunnerLaunchOptions;
    // The settings the file should change start at the opposite value, and portraitFlipped, which
    // has no key, starts at the value it should keep.
    g_RunnerLaunchOptions = RunnerLaunchOptions{.orientLandscape = false,
                                                .orientLandscapeFlipped = true,
                                                .orientPortrait = true,
                                                .orientPortraitFlipped = false,
                                                .audioDebugLevel = 0,
                                                .debugMode = std::nullopt,
                                                .trace = std::nullopt};
    // Both switches off, so true can only come from the options file and false, later on, only
    // from the switches.
    g_RunnerSwitches.debugMode = false;
    g_RunnerSwitches.trace = false;

    ASSERT_TRUE(RunnerLoadGame(Named(path)));
    const std::string rule(73, '#');
    const std::string folder = folders.Program();
    // The whole list is compared, which fixes the order of the steps as well as their text and
    // allows no extra line.
    EXPECT_EQ(startup.lines, (std::vector<std::string>{
                                 "RunnerLoadGame: " + path + "\n",
                                 rule + "\n",
                                 "####!!!!$$$$$$ pwd - " + folder + "\n",
                                 rule + "\n",
                                 "RunnerLoadGame() - " + path + "\n",
                                 "VXG Game launching. Game file: " + path + "\n",
                                 "Checking if INIFile exists at " + folder + "options.ini\n",
                                 "INIFile " + folder + "options.ini Exists, loading....\n",
                                 "Reading File " + path + "\n",
                                 "Loaded File " + path + "(" + std::to_string(size) + ")\n",
                                 "IFF wad found\n",
                             }));
    EXPECT_EQ(game.folder, folder);
    // 2 is tested as a number, lower-case false reads as 0, "True " is not "True" and reads as 0,
    // and an absent key leaves its setting alone.
    EXPECT_TRUE(g_RunnerLaunchOptions.orientLandscape);
    EXPECT_FALSE(g_RunnerLaunchOptions.orientLandscapeFlipped);
    EXPECT_FALSE(g_RunnerLaunchOptions.orientPortrait);
    EXPECT_FALSE(g_RunnerLaunchOptions.orientPortraitFlipped);
    EXPECT_TRUE(Options_DebugMode());
    // The options file has no key for the audio level, yet it rises from 0 to 2 with this file.
    EXPECT_EQ(g_RunnerLaunchOptions.audioDebugLevel, 2);
    EXPECT_TRUE(Options_Trace());
    // A game whose folder has no options file runs by the switches again.
    TempFolders bare;
    const std::string next = bare.Program() + "game.win";
    ASSERT_TRUE(SmallGame().WriteFile(next, &error)) << error;
    ASSERT_TRUE(RunnerLoadGame(Named(next)));
    EXPECT_FALSE(Options_DebugMode());
    EXPECT_FALSE(Options_Trace());
    g_RunnerLaunchOptions = savedOptions;
}

TEST_F(LoaderTest, GameFilesOutsideTheProgramFolderAndEmbeddedData) {
    TempFolders folders;
    const gamedata::GameDataImage image = Build(SmallGame());
    const std::string bytes(image.bytes.begin(), image.bytes.end());
    // The first game file is remembered for the whole process, so another test may have set it
    // already. It is checked against this test's file only when it was empty.
    const std::string first = GameData_FirstGameFile();

    // Named by a path elsewhere: read where it is.
    const std::string elsewhere = folders.Root() + "elsewhere/game.win";
    TempFolders::Write(elsewhere, bytes);
    ASSERT_TRUE(RunnerLoadGame(Named(elsewhere)));
    EXPECT_TRUE(startup.Has("not in bundle"));
    EXPECT_EQ(game.path, elsewhere);
    // Opening leaves the bytes as they are on disk. Conversion and patching wait for LoadGameData.
    EXPECT_EQ(std::vector<uint8_t>(game.bytes.begin(), game.bytes.end()), image.bytes);
    if (first.empty()) {
        EXPECT_EQ(GameData_FirstGameFile(), elsewhere);
    }

    // A relative name that is not in the program folder is looked for in the save area.
    folders.WriteSave("saved.win", bytes);
    ASSERT_TRUE(RunnerLoadGame(Named("saved.win")));
    EXPECT_EQ(game.path, folders.Save() + "saved.win");
    // The first file is not replaced when another game is loaded.
    EXPECT_NE(GameData_FirstGameFile(), game.path);

    // A bare name found nowhere: no folder, so neither a working folder nor an options file.
    startup.Take();
    EXPECT_FALSE(RunnerLoadGame(Named("nowhere.win")));
    // The empty folder shows that nothing is left of the game loaded just before in the same
    // struct.
    EXPECT_EQ(game.folder, "");
    EXPECT_FALSE(startup.Has("Checking if INIFile"));
    EXPECT_TRUE(release.Has("Unable to find game!!: nowhere.win"));

    // Game data carried by the compiled program: no file is read, the executable names the game.
    CompiledGameTable compiled{};
    CompiledGameTable_Init(&compiled);
    // Only a pointer is handed over, so the image has to live at least until the data has been
    // read.
    compiled.embeddedGameData = image.bytes.data();
    compiled.embeddedGameDataSize = static_cast<int32_t>(image.bytes.size());
    startup.Take();
    ASSERT_TRUE(RunnerLoadGame(Named(""), compiled));
    // This line belongs to reading a file, so its absence shows that the file path was not taken.
    EXPECT_FALSE(startup.Has("RunnerLoadGame() - "));
    EXPECT_EQ(std::vector<uint8_t>(game.bytes.begin(), game.bytes.end()), image.bytes);
    // rfind with start 0 returns 0 only if the path begins with that folder. The next check asks
    // for a longer path, so a file name follows it.
    EXPECT_EQ(game.path.rfind(Files_ExecutableFolder(), 0), 0u) << game.path;
    EXPECT_GT(game.path.size(), Files_ExecutableFolder().size());
    EXPECT_TRUE(startup.Has("IFF wad found"));
    EXPECT_TRUE(LoadGameData(game));
    EXPECT_EQ(Room_Find("rm_second"), 1);
}

TEST_F(LoaderTest, FilesWithAtSignsMoveIntoFoldersInsideTheProgramFolderOnly) {
    TempFolders folders;
    namespace fs = std::filesystem;
    const std::string p = folders.Program();
    // One name for each rule. Every file holds its own name as text, so it could be recognised
    // wherever it ends up.
    for (const char* name : {"music@level1@theme.ogg", "..@escape.txt", "a@@b.txt", "keep@here.txt", "plain.txt",
                             ".hidden@x.txt", "locked@x.txt"})
        TempFolders::Write(p + name, name);
    TempFolders::Write(p + "keep/here.txt", "existing");
    fs::permissions(p + "locked@x.txt", fs::perms::owner_write, fs::perm_options::remove);

    // Of the seven files only the music file may move, so the count is 1. Each @ becomes a folder
    // level, which gives music/level1/theme.ogg.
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
    // Hidden and read-only files are not touched.
    EXPECT_TRUE(fs::exists(p + ".hidden@x.txt"));
    EXPECT_TRUE(fs::exists(p + "locked@x.txt"));
    // Some platforms refuse to delete a read-only file, so the right is given back for the
    // clean-up of the temporary folder.
    fs::permissions(p + "locked@x.txt", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace

// ---- fonts ----------------------------------------------------------------------------------------------

TEST_F(LoaderTest, FontsComeFromTheirChunkAndACorruptOneFailsTheLoad) {
    gamedata::GameDataWriter w = SmallGame();
    w.AddTexturePageEntry({.x = 4, .y = 8, .width = 32, .height = 16});
    // The size is negative in the file and comes out as 14. The range word packs two values: 65 in
    // the low half is the first character, A, and the 2 above it is the character set.
    gamedata::FontDef font{.name = "fnt_menu", .faceName = "Menu Face", .size = -14.0f, .rangeWord = 65u | (2u << 16)};
    // C stands before B, so the list is out of order. The heights are 9, 11 and 10, and the
    // tallest gives the line height of 11.
    font.glyphs = {{'A', 0, 0, 6, 9, 7, 0}, {'C', 14, 0, 6, 11, 7, 0}, {'B', 7, 0, 6, 10, 7, 0, {{'A', -1}}}};
    // The empty slot takes number 0, so the font is number 1. Empty slots must not close up, as
    // numbers in the game refer to them.
    w.AddChunk("FONT", gamedata::BuildFontChunk({std::nullopt, font}, w.header.version));
    gamedata::GameDataImage image = Build(w);
    ASSERT_TRUE(Load(image.bytes)) << (debug.lines.empty() ? "" : debug.lines.front());
    EXPECT_FALSE(Font_Exists(0));
    ASSERT_TRUE(Font_Exists(1));
    EXPECT_EQ(Font_FindByName("fnt_menu"), 1);
    CFontZN* f = Font_Get(1);
    EXPECT_EQ(f->name, "Menu Face");
    EXPECT_FLOAT_EQ(f->size, 14.0f);
    EXPECT_EQ(f->first, 65);
    EXPECT_EQ(f->charset, 2u);
    EXPECT_EQ(f->lineHeight, 11);
    EXPECT_EQ(f->entry->x, 4);
    // Stored out of order: sorted at load, so every glyph is found.
    ASSERT_NE(f->FindGlyph('B'), nullptr);
    EXPECT_EQ(f->FindGlyph('B')->kerningCount, 1);

    // A glyph whose kerning pairs run past the file fails the load with one line.
    const gamedata::ChunkInfo* chunk = image.Chunk("FONT");
    // The payload holds the count, the position of slot 0 and then that of slot 1, hence the 8.
    const uint32_t record = image.U32(chunk->payloadOffset + 8);
    const uint32_t glyph = image.U32(record + 56);
    // The kerning pair count is the upper half of this word, so it becomes 65535. The lower half
    // is written as the 0 the glyph already had.
    image.PutU32(glyph + 12, 0xFFFF0000u);  // the pair count of the first glyph
    debug.lines.clear();
    EXPECT_FALSE(Load(image.bytes));
    ASSERT_EQ(debug.lines.size(), 2u);
    EXPECT_NE(debug.lines[0].find("FONT"), std::string::npos) << debug.lines[0];
    EXPECT_EQ(debug.lines[1], "Failed to load the game\n");
    // TearDown does not free fonts, so the test does it itself.
    Font_Free();
}

// ---- sprites, paths and the collision mode ------------------------------------------------------------

TEST_F(LoaderTest, SpritesPathsAndCollisionModeComeFromTheirChunks) {
    gamedata::GameDataWriter w = SmallGame();
    // Adds one bit and keeps the writer's other option flags.
    w.options.flags |= gamedata::OPTN_COMPATIBILITY_COLLISION;
    w.AddTexturePageEntry({.width = 8, .height = 8});
    gamedata::SpriteDef sprite{.name = "spr_key", .width = 8, .height = 8, .bboxRight = 7, .bboxBottom = 7};
    // Frames are given by the number of their page entry, and the game has just the one added
    // above.
    sprite.frames = {0};
    sprite.masks = {gamedata::FullMask(8, 8)};
    w.AddChunk("SPRT", gamedata::BuildSpriteChunk({sprite}));
    gamedata::PathDef path{.name = "pth_lake", .closed = false};
    // A step of 30 across and 40 down is 50 long. The path is open, so the way back to the first
    // point does not count.
    path.points = {{0, 0, 100}, {30, 40, 100}};
    w.AddChunk("PATH", gamedata::BuildPathChunk({path}));
    gamedata::GameDataImage image = Build(w);
    ASSERT_TRUE(Load(image.bytes));
    EXPECT_EQ(Sprite_Find("spr_key"), 0);
    EXPECT_EQ(Sprite_Get(0)->dataMaskCount, 1);
    EXPECT_TRUE(g_CollisionCompatMode);
    EXPECT_FLOAT_EQ(Path_Get(Path_FindByName("pth_lake"))->GetLength(), 50);

    // A mask block that runs past the file fails the load with one line.
    const gamedata::ChunkInfo* sprt = image.Chunk("SPRT");
    uint32_t record = image.U32(sprt->payloadOffset + 4);
    // That many masks of 8 by 8 pixels would need far more bytes than the file has.
    image.PutU32(record + 92, 0x00FFFFFF);  // the mask count after the one frame
    debug.lines.clear();
    EXPECT_FALSE(Load(image.bytes));
    ASSERT_EQ(debug.lines.size(), 2u);
    EXPECT_NE(debug.lines[0].find("SPRT"), std::string::npos) << debug.lines[0];
    EXPECT_EQ(debug.lines[1], "Failed to load the game\n");
}

// ---- backgrounds and tile sets ------------------------------------------------------------------------------

namespace {

// A BGND chunk: an empty slot, then one tile set of two tiles with three animation frames, whose
// frame table holds tableWords words (six when whole).
gamedata::PayloadBuilder TileSetChunk(uint32_t tableWords) {
    gamedata::PayloadBuilder b;
    b.U32(2);
    b.U32(0);
    // The position is not known until the tile set is reached on the next line, so a slot is
    // reserved and then pointed there.
    const uint32_t slot = b.Placeholder();
    b.PointHere(slot);
    b.String("ts_ground");
    b.U32(1);  // transparent
    b.U32(0);
    b.U32(1);  // preload
    b.Ref("TPAG/0");
    b.I32(2);  // tile-set fields follow
    for (int32_t v : {16, 8, 2, 1, 4, 3, 2, 0}) b.I32(v);  // size, borders, columns, frames, tiles, unread
    b.U64(100000);                                          // 100 ms a frame
    // The words are 10 to 15, so each value tells its place in the table.
    for (uint32_t i = 0; i < tableWords; ++i) b.U32(10 + i);
    return b;
}

}  // namespace

TEST_F(LoaderTest, BackgroundChunkMakesTheTileSetTable) {
    gamedata::GameDataWriter w = SmallGame();
    w.AddTexturePageEntry({.width = 64, .height = 32, .cropWidth = 64, .cropHeight = 32, .originalWidth = 64, .originalHeight = 32});
    w.AddChunk("BGND", TileSetChunk(6));
    ASSERT_TRUE(Load(w)) << (debug.lines.empty() ? "" : debug.lines[0]);
    EXPECT_EQ(Background_Count(), 2);
    EXPECT_FALSE(Background_Exists(0));
    // An empty slot answers with a fixed text instead of a null name, so STREQ can compare it.
    EXPECT_STREQ(Background_GetName(0), "<undefined>");
    EXPECT_EQ(Background_Find("ts_ground"), 1);
    const CBackground* b = Background_Get(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 64);
    EXPECT_TRUE(b->transparent && b->preload && !b->smooth);
    EXPECT_EQ(b->textureId, -1);  // owns no texture
    EXPECT_EQ(b->tileWidth, 16);
    EXPECT_EQ(b->tileCount, 2);
    EXPECT_EQ(b->frameLength, 100000);
    // Tile 1 in frames 0, 1, 2 and (wrapping) 3; tiles outside the table draw nothing.
    EXPECT_EQ(b->FrameTile(1, 0), 13u);
    EXPECT_EQ(b->FrameTile(1, 2), 15u);
    EXPECT_EQ(b->FrameTile(1, 3), 13u);
    EXPECT_EQ(b->FrameTile(2, 0), 0u);

    // A frame table that runs past the chunk fails the load with one line.
    gamedata::GameDataWriter cut = SmallGame();
    cut.AddTexturePageEntry({.width = 64, .height = 32, .originalWidth = 64, .originalHeight = 32});
    // Two tiles with three frames need six words, so five leave the last one outside the chunk.
    cut.AddChunk("BGND", TileSetChunk(5));
    debug.lines.clear();
    EXPECT_FALSE(Load(cut));
    ASSERT_EQ(debug.lines.size(), 2u);
    EXPECT_NE(debug.lines[0].find("BGND"), std::string::npos) << debug.lines[0];
    EXPECT_EQ(debug.lines[1], "Failed to load the game\n");
}

TEST_F(LoaderTest, RoomLayerListsAreCheckedAgainstTheFile) {
    gamedata::GameDataWriter w = SmallGame();
    gamedata::RoomDef room{.name = "rm_layers"};
    gamedata::RoomLayer tiles;
    tiles.id = 3;
    tiles.type = gamedata::LAYER_TILEMAP;
    tiles.tilemap.tileSet = 0;
    // 4000 by 4000 cells are 16,000,000, but only 16 are written. The loader has to compare the
    // claimed size with the file before it reads or reserves anything of that size.
    tiles.tilemap.width = 4000;
    tiles.tilemap.height = 4000;
    tiles.tilemap.cellsWritten = 16;
    room.layers.push_back(tiles);
    // The bad room comes after the two good ones of SmallGame, and one bad room is enough to fail
    // the whole load.
    w.AddRoom(room);
    debug.lines.clear();
    EXPECT_FALSE(Load(w));
    ASSERT_EQ(debug.lines.size(), 2u);
    EXPECT_NE(debug.lines[0].find("ROOM"), std::string::npos) << debug.lines[0];
    EXPECT_EQ(debug.lines[1], "Failed to load the game\n");
}
