// Saved games through the registered game_save / game_load built-ins: the round trip of runner
// values, globals and the room with its instances, the load queue, and damaged saves.
#include "host/game_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/temp_folders.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/globals.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "host/debugger.h"
#include "host/header_chunk.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"

// The body is empty, so running this event cannot alter the values the tests compare. kCode below
// spells out the same object, event and number as one name.
ZSC_EVENT(save_obj, Step, 0) {}

namespace {

using testsupport::Str;

const char* const kCode[] = {"zsc_Object_save_obj_Step_0"};
// Two neighbouring ids, one for each of the two globals that SetUp creates.
constexpr int32_t kGlobalA = USER_VARIABLE_BASE;
constexpr int32_t kGlobalB = USER_VARIABLE_BASE + 1;

// Each test runs against process-wide state: the debug console, the runner state, the globals and
// the buffer table. SetUp swaps in a capturing console and remembers the old values, and TearDown
// puts them back, so a test may write g_RunnerState directly. State not saved here, such as the
// game header, has to be restored by the test that changes it.
class GameSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // SetUp runs before each test, so the lookup keeps the built-ins from being registered a
        // second time.
        if (!Function_Find("game_save", &id)) GameSave_Register();
        // The number of globals matters to the saves: a file written with two is refused once the
        // count is three, as the global count test shows.
        Variable_Global_CreateObject(2);
        Variable_Global_Init();
        object = Object_Add();
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        savedState = g_RunnerState;
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave a load queued. The queue is emptied
        // before the buffers are freed, so that no queued load refers to a buffer that is gone.
        Game_ClearPendingLoad();
        Buffer_FreeAll();
        // The capturing console is a member and dies with the fixture, so the global pointer must
        // stop referring to it here.
        g_DebugConsole = saved;
        g_RunnerState = savedState;
    }
    static RValue Call(const char* name, std::vector<RValue> args) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    static void SetGlobal(int32_t id, RValue v) { Variable_Global_Set(id, ARRAY_INDEX_NONE, &v); }
    static RValue Global(int32_t id) {
        RValue v;
        Variable_Global_Get(id, ARRAY_INDEX_NONE, &v);
        return v;
    }
    // A load from a file holds a buffer while it waits, so this count shows whether one is queued
    // and whether it was released afterwards.
    int32_t BufferCount() { return Buffer_Count(nullptr, nullptr); }

    // Members are built in the order of declaration and destroyed in reverse, so the tables exist
    // before the room and outlast it.
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCode, 2, 1};
    TempFolders folders;
    testsupport::CaptureConsole console;
    tagIConsole* saved = nullptr;
    RunnerState savedState;
    int32_t object = -1;
};

TEST_F(GameSaveTest, SaveThenLoadRestoresRunnerValuesGlobalsAndTheRoom) {
    g_RunnerState.score = 1234;
    g_RunnerState.lives = 3;
    g_RunnerState.health = 55.5;
    g_RunnerState.captionScore = "Points: ";
    g_RunnerState.captionLives = "";
    SetGlobal(kGlobalA, RValue(42.0));
    SetGlobal(kGlobalB, Str("north gate"));
    live.room->width = 800;
    live.room->caption = "Lake";
    CInstance* a = live.room->CreateInstance(10, 20, object);
    CInstance* b = live.room->CreateInstance(-5, 7.5f, object);
    // The ids are kept as plain numbers because the instances are looked up again after the load,
    // not reached through a and b.
    const int32_t idA = a->id, idB = b->id;
    *b->FindOrAddMember(5) = 9.0;

    Call("game_save", {Str("saves/slot1.sav")});
    std::ifstream file(folders.Save() + "saves/slot1.sav", std::ios::binary);
    ASSERT_TRUE(file.good());

    // The live values are moved away from the saved ones, so the later checks cannot pass on
    // leftovers.
    g_RunnerState.score = 0;
    g_RunnerState.lives = 0;
    g_RunnerState.health = 1;
    g_RunnerState.captionScore = "changed";
    SetGlobal(kGlobalA, RValue(0.0));
    live.room->CreateInstance(0, 0, object);  // not in the save

    Call("game_load", {Str("saves/slot1.sav")});
    EXPECT_EQ(g_RunnerState.score, 0) << "the load waits for the next frame";
    ASSERT_TRUE(Game_RunPendingLoad());

    EXPECT_EQ(g_RunnerState.score, 1234);
    EXPECT_EQ(g_RunnerState.lives, 3);
    EXPECT_EQ(g_RunnerState.health, 55.5);
    EXPECT_EQ(g_RunnerState.captionScore, "Points: ");
    EXPECT_EQ(g_RunnerState.captionLives, "");
    EXPECT_EQ(Global(kGlobalA).real, 42.0);
    EXPECT_STREQ(Global(kGlobalB).AsCStringOrEmpty(), "north gate");

    ASSERT_NE(g_CurrentRoom, nullptr);
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    EXPECT_EQ(g_CurrentRoom->width, 800);
    EXPECT_EQ(g_CurrentRoom->caption.value_or(""), "Lake");
    // Three instances were alive when the load ran. Two remain, so the load replaces the room's
    // instances and does not add to them.
    ASSERT_EQ(g_CurrentRoom->active.Count(), 2);
    CInstance* a2 = CInstance_FindById(idA);
    CInstance* b2 = CInstance_FindById(idB);
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(a2->x, 10.0f);
    EXPECT_EQ(b2->y, 7.5f);
    ASSERT_NE(b2->FindMember(5), nullptr);
    EXPECT_EQ(b2->FindMember(5)->real, 9.0);
    EXPECT_EQ(BufferCount(), 0) << "the load's buffer is freed";
    EXPECT_FALSE(Game_RunPendingLoad()) << "nothing queued any more";
}

TEST_F(GameSaveTest, OnlyOneLoadWaitsAndMissingFilesQueueNothing) {
    live.room->CreateInstance(1, 1, object);
    Call("game_save", {Str("a.sav")});
    Call("game_load", {Str("a.sav")});
    Call("game_load", {Str("a.sav")});
    // The text is compared whole, so the first request must have logged nothing and the second
    // exactly one warning.
    EXPECT_EQ(console.Take(), "WARNING: Load game being ignored due to load game already queued\n");
    // The ignored request leaves no buffer behind: one is held for the first load, not two.
    EXPECT_EQ(BufferCount(), 1);
    EXPECT_TRUE(Game_RunPendingLoad());
    EXPECT_EQ(BufferCount(), 0);

    Call("game_load", {Str("nowhere.sav")});
    EXPECT_EQ(console.Take(), "WARNING: Game load failed,  not found\n");
    EXPECT_FALSE(Game_RunPendingLoad());

    // A script buffer queued by game_load_buffer is replaced by a later request, and never freed.
    const int32_t first = Buffer_Create(16, eBuffer_Grow, 1);
    const int32_t second = Buffer_Create(16, eBuffer_Grow, 1);
    ASSERT_TRUE(Game_SaveBuffer(second));
    EXPECT_TRUE(Game_LoadBuffer(first));
    // Only the second buffer holds a save. The load below can succeed only if this request took
    // the place of the first.
    EXPECT_TRUE(Game_LoadBuffer(second));
    // An unknown id is refused without disturbing the queue, since the load of the second buffer
    // still runs afterwards.
    EXPECT_FALSE(Game_LoadBuffer(99));
    EXPECT_EQ(console.Take(), "WARNING: No buffer available for 99\n");
    EXPECT_TRUE(Game_RunPendingLoad());
    EXPECT_NE(Buffer_Get(first), nullptr);
    EXPECT_NE(Buffer_Get(second), nullptr);
}

TEST_F(GameSaveTest, BufferSaveWritesAtThePositionAndLoadReadsFromTheStart) {
    g_RunnerState.score = 77;
    const int32_t buffer = Buffer_Create(64, eBuffer_Grow, 1);
    // Saving starts at the buffer's position, here offset 4, so bytes 0 to 3 stay zero in front of
    // the record.
    Buffer_Get(buffer)->Seek(0, 4);
    ASSERT_TRUE(Game_SaveBuffer(buffer));
    EXPECT_FALSE(Game_SaveBuffer(1234));
    // The runner record does not start at 0: the load reads the four zero bytes as its tag.
    ASSERT_TRUE(Game_LoadBuffer(buffer));
    EXPECT_FALSE(Game_RunPendingLoad());
    g_RunnerState.score = 1;
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    b->Seek(0, 0);
    ASSERT_TRUE(Game_SaveBuffer(buffer));
    // The position is moved into the middle of the data. The load still finds the record at offset
    // 0 and brings back the score 1 over the live 2.
    b->Seek(0, 9);
    g_RunnerState.score = 2;
    ASSERT_TRUE(Game_LoadBuffer(buffer));
    EXPECT_TRUE(Game_RunPendingLoad());
    EXPECT_EQ(g_RunnerState.score, 1);
}

// The buffer forms as a game calls them: no result, the state saved into a buffer comes back
// when the queued load runs, and a buffer that does not exist saves and queues nothing.
TEST_F(GameSaveTest, BufferBuiltinsSaveAndQueueALoad) {
    g_RunnerState.score = 31;
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    EXPECT_EQ(testsupport::CallCase("game_save_buffer", {RValue(buffer)}), (testsupport::Outcome{"undefined", ""}));
    // The built-in returns undefined either way, so the used size is what shows that something was
    // written.
    EXPECT_GT(Buffer_Get(buffer)->m_usedSize, 0);
    g_RunnerState.score = 5;
    // The script sees the same undefined result for a missing buffer as for a good one. Only the
    // empty queue and the unchanged score tell them apart.
    EXPECT_EQ(testsupport::CallCase("game_save_buffer", {RValue(1234)}), (testsupport::Outcome{"undefined", ""}));
    EXPECT_EQ(testsupport::CallCase("game_load_buffer", {RValue(1234)}), (testsupport::Outcome{"undefined", ""}));
    EXPECT_FALSE(Game_RunPendingLoad());
    EXPECT_EQ(g_RunnerState.score, 5);
    EXPECT_EQ(testsupport::CallCase("game_load_buffer", {RValue(buffer)}), (testsupport::Outcome{"undefined", ""}));
    EXPECT_EQ(g_RunnerState.score, 5);  // queued, not yet carried out
    EXPECT_TRUE(Game_RunPendingLoad());
    EXPECT_EQ(g_RunnerState.score, 31);
    // The load leaves a script's buffer alone, so whoever created it also frees it.
    Buffer_Free(buffer);
}

TEST_F(GameSaveTest, WrongTagOrGlobalCountLoadsNothingAndStillFreesTheBuffer) {
    g_RunnerState.score = 5;
    Call("game_save", {Str("good.sav")});
    std::ifstream in(folders.Save() + "good.sav", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 8u);

    std::string wrongTag = bytes;
    // The tag is at the very start of the file, so changing the first byte is enough to have the
    // load refused.
    wrongTag[0] = 0x53;
    folders.WriteSave("tag.sav", wrongTag);
    // The file holds score 5 and the live score is 6, so a runner record taken by mistake would
    // show.
    g_RunnerState.score = 6;
    Call("game_load", {Str("tag.sav")});
    EXPECT_FALSE(Game_RunPendingLoad());
    EXPECT_EQ(g_RunnerState.score, 6);
    EXPECT_EQ(BufferCount(), 0);

    // A game with another global count refuses the save after taking its runner record.
    Variable_Global_CreateObject(3);
    Call("game_load", {Str("good.sav")});
    // Unlike a wrong tag, which makes the call return false, another global count raises a script
    // error. By then the score has gone from 6 to the saved 5, and the buffer is still freed as
    // the error passes through.
    EXPECT_EQ(testsupport::ErrorOf([] { Game_RunPendingLoad(); }), "Save game format has changed");
    EXPECT_EQ(g_RunnerState.score, 5);
    EXPECT_EQ(BufferCount(), 0);
}

TEST_F(GameSaveTest, TruncatedOrAlteredSavesNeverCrashAndKeepTheWorldWhenRoomsAreDamaged) {
    live.room->CreateInstance(3, 4, object);
    *live.room->active.Head()->FindOrAddMember(2) = Str("payload");
    SetGlobal(kGlobalA, RValue(1.0));
    Call("game_save", {Str("full.sav")});
    std::ifstream in(folders.Save() + "full.sav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every byte of the runner record and of the room table at the end, a sample between.
    std::vector<size_t> positions;
    // In a file of 5000 bytes this takes offsets 0 to 127, then multiples of 97 from 194 to 3783,
    // then each offset from 3801 on. A file under 1200 bytes is tested at every offset.
    for (size_t at = 0; at < bytes.size(); ++at)
        if (at < 128 || at + 1200 > bytes.size() || at % 97 == 0) positions.push_back(at);
    for (size_t at : positions) {
        // The cut file keeps exactly the first at bytes, from an empty file at 0 to one byte short
        // of the whole.
        folders.WriteSave("cut.sav", bytes.substr(0, at));
        Call("game_load", {Str("cut.sav")});
        // The outcome is ignored on purpose: a refusal, a script error and a completed load are
        // all acceptable. The world is not reset between rounds, so each load meets whatever the
        // previous one left.
        testsupport::ErrorOf([] { Game_RunPendingLoad(); });
        std::string altered = bytes;
        // XOR with a nonzero value changes the byte whatever it was, for example 0x00 to 0xA5.
        altered[at] = static_cast<char>(altered[at] ^ 0xA5);
        folders.WriteSave("altered.sav", altered);
        Call("game_load", {Str("altered.sav")});
        testsupport::ErrorOf([] { Game_RunPendingLoad(); });
        ASSERT_EQ(BufferCount(), 0) << at;
    }
    // Every room read back whole or the running world kept: always a current room to run.
    EXPECT_NE(g_CurrentRoom, nullptr);
}

TEST_F(GameSaveTest, SavedIdsThatWouldHideAnInstanceAreRefusedAndNewIdsFollowTheLoadedOnes) {
    CInstance* a = live.room->CreateInstance(1, 1, object);
    CInstance* b = live.room->CreateInstance(2, 2, object);
    const int32_t idA = a->id, idB = b->id;
    struct Case {
        int32_t savedIdOfB;
        std::string why;
    };
    for (const Case& c : {Case{idA, "two saved instances share the id " + std::to_string(idA)},
                          Case{-3, "a saved instance has the negative id -3"}}) {
        // The id is wrong only while the file is written. It is put back before the load, so the
        // damage exists in the save and not in the running room.
        b->id = c.savedIdOfB;
        Call("game_save", {Str("ids.sav")});
        b->id = idB;
        console.Take();
        Call("game_load", {Str("ids.sav")});
        EXPECT_FALSE(Game_RunPendingLoad());
        EXPECT_EQ(console.Take(), "Saved game not loaded: the room records are damaged: " + c.why + "\n");
        // The pointers themselves are compared: a refused load must leave the same instance
        // objects in place, not rebuilt copies.
        EXPECT_EQ(CInstance_FindById(idA), a) << c.why;
        EXPECT_EQ(CInstance_FindById(idB), b) << c.why;
    }
    // A saved id counter behind the saved instances: the next instance must not take a loaded id.
    const int32_t last = Instance_LastId();
    // The counter is lowered just for the save, then restored, so the file carries a counter of 1
    // beside instances with their real ids.
    Instance_SetLastId(1);
    Call("game_save", {Str("counter.sav")});
    Instance_SetLastId(last);
    Call("game_load", {Str("counter.sav")});
    ASSERT_TRUE(Game_RunPendingLoad());
    CInstance* fresh = g_CurrentRoom->CreateInstance(0, 0, object);
    ASSERT_NE(fresh, nullptr);
    // The new id must lie above both loaded ids. If it repeated one, a lookup by id could no
    // longer reach both instances.
    EXPECT_GT(fresh->id, std::max(idA, idB));
    ASSERT_NE(CInstance_FindById(idA), nullptr);
    ASSERT_NE(CInstance_FindById(idB), nullptr);
    EXPECT_EQ(CInstance_FindById(idA)->x, 1.0f);
    EXPECT_EQ(CInstance_FindById(idB)->x, 2.0f);
}

TEST_F(GameSaveTest, FailedSaveIsLoggedAndKeepsTheOldFile) {
    g_RunnerState.score = 11;
    Call("game_save", {Str("keep.sav")});
    const std::string path = folders.Save() + "keep.sav";
    std::ifstream before(path, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    console.Take();
    folders.WriteSave("dir.sav/inside", "x");  // a folder where the file should go
    // Game_Save is called directly because its bool result is needed here.
    EXPECT_FALSE(Game_Save("dir.sav"));
    EXPECT_NE(console.Take().find("game_save: "), std::string::npos);
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), old);
}

// The messages waiting for the debugger, each with its type.
std::vector<std::string> DebuggerMessages() {
    std::vector<std::string> messages;
    // Messages are read by index and stay queued, so the list keeps growing until
    // Debug_ResetQueues. An entry looks like "Save game/2", the text followed by its type.
    for (size_t i = 0; i < Debug_QueuedMessageCount(); ++i)
        messages.push_back(Debug_QueuedMessage(i) + "/" + std::to_string(Debug_QueuedMessageType(i)));
    return messages;
}

TEST_F(GameSaveTest, AttachedDebuggerHearsOfSavesAndLoadsWhenTheGameAllowsDebugging) {
    // The fixture does not restore the header, so this test does it at the end. The checks inside
    // the loop are EXPECTs, which lets a failure still reach that cleanup.
    const GameHeader savedHeader = g_GameHeader;
    ASSERT_TRUE(Debug_OpenServer(0, false));
    struct Case {
        uint32_t major;
        bool debugDisabled;
        bool heard;
    };
    // The debugger hears something only with major version 2 and debugging not disabled. Version 1
    // stays silent even though its flag is clear.
    for (const Case& c : {Case{2, false, true}, Case{2, true, false}, Case{1, false, false}}) {
        g_GameHeader.majorVersion = c.major;
        g_GameHeader.debugDisabled = c.debugDisabled;
        Debug_ResetQueues();
        Call("game_save", {Str("dbg.sav")});
        Call("game_load", {Str("dbg.sav")});
        // The load message is sent when the load is requested, so the load need not run. Clearing
        // it keeps the next round's request from being ignored as a second one.
        Game_ClearPendingLoad();
        const std::vector<std::string> expected =
            c.heard ? std::vector<std::string>{"Save game/2", "Load game/2"} : std::vector<std::string>{};
        EXPECT_EQ(DebuggerMessages(), expected) << c.major << " " << c.debugDisabled;
    }
    Debug_CloseServer();
    Debug_ResetQueues();
    g_GameHeader = savedHeader;
}

}  // namespace
