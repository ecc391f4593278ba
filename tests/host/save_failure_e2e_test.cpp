// The built zanther binary on a game (bytecode, assembled here) whose saves fail: the player is
// told in the message box once per failing file, again only after a write to that file has
// worked, and the game runs on to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace savefailure {
namespace {

namespace fs = std::filesystem;
using namespace gamedata;

// name(texts...) as a statement; the texts are pushed last first, as calls take them.
void CallWith(BytecodeAssembler& a, GameDataWriter& w, const std::string& name, std::initializer_list<std::string> texts) {
    for (auto t = texts.end(); t != texts.begin();) {
        --t;
        a.PushS(w.AddString(*t));
        a.Conv(T_S, T_V);
    }
    a.Call(name, static_cast<uint16_t>(texts.size()));
    a.Popz(T_V);
}

// ini_open(file); ini_write_string("slot", "value", value); ini_close()
void Save(BytecodeAssembler& a, GameDataWriter& w, const std::string& file, const std::string& value) {
    CallWith(a, w, "ini_open", {file});
    CallWith(a, w, "ini_write_string", {"slot", "value", value});
    CallWith(a, w, "ini_close", {});
}

// Its one instance's Create: saves to "a.ini" (whose name the test has taken with a folder) twice,
// to "b.ini" (taken too) once, frees the name of "a.ini" and saves to it, shows what the file now
// holds, takes the name again and saves once more, then ends the game.
GameDataWriter SavingGame() {
    GameDataWriter w;
    BytecodeAssembler create;
    Save(create, w, "a.ini", "1");
    Save(create, w, "a.ini", "2");
    Save(create, w, "b.ini", "1");
    CallWith(create, w, "directory_destroy", {"a.ini"});
    Save(create, w, "a.ini", "3");
    CallWith(create, w, "ini_open", {"a.ini"});
    create.PushS(w.AddString("none"));
    create.Conv(T_S, T_V);
    create.PushS(w.AddString("value"));
    create.Conv(T_S, T_V);
    create.PushS(w.AddString("slot"));
    create.Conv(T_S, T_V);
    create.Call("ini_read_string", 3);
    create.Call("show_debug_message", 1);
    create.Popz(T_V);
    CallWith(create, w, "ini_close", {});
    CallWith(create, w, "file_delete", {"a.ini"});
    CallWith(create, w, "directory_create", {"a.ini"});
    Save(create, w, "a.ini", "4");
    CallWith(create, w, "show_debug_message", {"still running"});
    CallWith(create, w, "game_end", {});
    w.AddCode(create.Entry("gml_Object_obj_saver_Create_0"));
    w.AddObject({.name = "obj_saver", .events = {{EV_CREATE, 0, "gml_Object_obj_saver_Create_0"}}});
    w.AddRoom({.name = "rm_save", .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

class SaveFailureE2E : public testsupport::RunnerProcessTest {
protected:
    SaveFailureE2E() : RunnerProcessTest("zanther_save_failure_", {.leakCheck = false}) {}
};

// A file the save would replace is a folder (a save fails so even for root); its save area is the
// game's folder ("Game") in the run's data folder. Each failing file is told once, and "a.ini"
// again after the save that worked: a windowed run in the message box (offscreen it falls back to
// standard error, under the game's name), a -headless run on standard output among the log lines.
TEST_F(SaveFailureE2E, AFailedSaveIsToldOncePerFileUntilAWriteToItWorks) {
    const fs::path area = folder / "data" / "Game";
    const std::string game = Write(SavingGame());
    auto told = [&](const std::string& name) {
        const std::string path = (area / name).string();
        return "Could not save \"" + path + "\": cannot replace " + path +
               ": Is a directory.\nAnything saved there before is kept; the game goes on.\n";
    };
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "windowed");
        fs::remove_all(area);
        fs::create_directories(area / "a.ini");
        fs::create_directories(area / "b.ini");
        const testsupport::RunResult r = Run(headless ? std::vector<std::string>{"-game", game, "-headless"}
                                                      : std::vector<std::string>{"-game", game});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const size_t read = r.out.find("\n3\n");  // the save that worked, read back
        EXPECT_NE(read, std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nstill running\n", read), std::string::npos) << r.out;
        EXPECT_TRUE(fs::is_directory(area / "a.ini"));
        if (!headless) {
            EXPECT_EQ(r.err, "Game: " + told("a.ini") + "Game: " + told("b.ini") + "Game: " + told("a.ini"));
            continue;
        }
        EXPECT_EQ(r.err, "");
        // The told texts in the order of the saves, each once where it is told.
        std::string shown;
        for (size_t at = r.out.find("Could not save"); at != std::string::npos; at = r.out.find("Could not save", at + 1))
            shown += r.out.substr(at, r.out.find("the game goes on.\n", at) + 18 - at);
        EXPECT_EQ(shown, told("a.ini") + told("b.ini") + told("a.ini")) << r.out;
    }
}

}  // namespace
}  // namespace savefailure
