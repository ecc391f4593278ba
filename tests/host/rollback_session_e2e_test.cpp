// The built runner on small rollback games: a controller object (unmanaged) creates the session
// in its Create event and ends the game after a number of session frames; a managed mover walks
// by the script generator every step. Checked values print as "> <label>: <value>"; an error
// caught around a statement prints "> <label>: caught <message>".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace rollback_e2e {

namespace fs = std::filesystem;
using gamedata::BytecodeAssembler;
using gamedata::GameDataWriter;
using Var = gamedata::Var;
using Code = std::function<void(BytecodeAssembler&, GameDataWriter&)>;

Code Num(double v) {
    return [v](BytecodeAssembler& a, GameDataWriter&) {
        a.PushD(v);
        a.Conv(gamedata::T_D, gamedata::T_V);
    };
}
Code Text(const std::string& text) {
    return [text](BytecodeAssembler& a, GameDataWriter& w) {
        a.PushS(w.AddString(text));
        a.Conv(gamedata::T_S, gamedata::T_V);
    };
}
Code Self(const std::string& name) {
    return [name](BytecodeAssembler& a, GameDataWriter&) { a.PushVar(Var::Self(name)); };
}
// A global built-in variable (rollback_current_frame, current_time, ...).
Code Builtin(const std::string& name) {
    return [name](BytecodeAssembler& a, GameDataWriter&) { a.PushVar(Var::On(gamedata::SEL_BUILTIN, name)); };
}
Code Call(const std::string& fn, std::vector<Code> args = {}) {
    return [fn, args](BytecodeAssembler& a, GameDataWriter& w) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(a, w);
        a.Call(fn, static_cast<uint16_t>(args.size()));
    };
}
Code Member(Code object, const std::string& member) {
    return [object, member](BytecodeAssembler& a, GameDataWriter& w) {
        object(a, w);
        a.PushVar(Var::On(gamedata::SEL_STACKTOP, member));
    };
}
Code Let(const std::string& name, Code value) {
    return [name, value](BytecodeAssembler& a, GameDataWriter& w) {
        value(a, w);
        a.Pop(Var::Self(name), gamedata::T_V);
    };
}
Code Add(Code l, Code r) {
    return [l, r](BytecodeAssembler& a, GameDataWriter& w) {
        l(a, w);
        r(a, w);
        a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
    };
}
Code Do(Code call) {
    return [call](BytecodeAssembler& a, GameDataWriter& w) {
        call(a, w);
        a.Popz(gamedata::T_V);
    };
}
Code Show(const std::string& label, Code value) {
    return Do(Call("show_debug_message", {Add(Text("> " + label + ": "), Call("string", {value}))}));
}
Code Try(const std::string& label, Code body) {
    static int s_count = 0;
    const std::string id = std::to_string(++s_count);
    return [label, body, id](BytecodeAssembler& a, GameDataWriter& w) {
        a.PushInt(-1);
        a.Conv(gamedata::T_I, gamedata::T_V);
        a.PushLabel("catch" + id);
        a.Conv(gamedata::T_I, gamedata::T_V);
        a.Call("@@try_hook@@", 2);
        a.Popz(gamedata::T_V);
        body(a, w);
        a.Call("@@try_unhook@@", 0);
        a.Popz(gamedata::T_V);
        a.Branch(gamedata::OP_B, "end" + id);
        a.Label("catch" + id);
        a.Pop(Var::Local("e"), gamedata::T_V);
        a.Call("@@finish_catch@@", 0);
        a.Popz(gamedata::T_V);
        Show(label, Add(Text("caught "), Member([](BytecodeAssembler& a2, GameDataWriter&) {
                            a2.PushVar(Var::Local("e"));
                        }, "message")))(a, w);
        a.Label("end" + id);
    };
}
// if (value <cmp> limit) { body }
Code When(Code value, gamedata::BcCompare cmp, double limit, std::vector<Code> body) {
    static int s_count = 0;
    const std::string id = "when" + std::to_string(++s_count);
    return [value, cmp, limit, body, id](BytecodeAssembler& a, GameDataWriter& w) {
        value(a, w);
        Num(limit)(a, w);
        a.Set(cmp, gamedata::T_V, gamedata::T_V);
        a.Branch(gamedata::OP_BF, id);
        for (const Code& c : body) c(a, w);
        a.Label(id);
    };
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Game {
    std::vector<Code> create;      // the controller's Create event
    std::vector<Code> moverStep;   // the managed mover's Step event while the game runs
    std::vector<Code> moverBeforeStart;  // and before it runs
    double frames = 120;           // session frames before the game ends
    std::vector<std::string> args; // launch parameters after the runner's own
    std::vector<Code> ctrlStep;    // more of the controller's Step event
};

struct Output {
    std::vector<std::string> shown;  // "> " lines without the prefix
    std::string out, err;
};

class RollbackSessionE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zanther_rbs_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    Output Run(const Game& game) {
        GameDataWriter w;
        w.variableCounts = {.globals = 4, .instances = 32, .maxLocals = 4};
        std::string error;
        BytecodeAssembler create;
        for (const Code& s : game.create) s(create, w);
        w.AddCode(create.Entry("zsc_Object_obj_ctrl_Create_0", 0, 0, 0, &error));
        // The controller ends the game after the session frames, or after 3000 steps whatever happens.
        BytecodeAssembler step;
        Let("steps", Add(Self("steps"), Num(1)))(step, w);
        for (const Code& c : game.ctrlStep) c(step, w);
        When(Builtin("rollback_current_frame"), gamedata::CMP_GE, game.frames,
                    {Show("frame", Builtin("rollback_current_frame")), Show("mover x", Member(Num(1), "x")),
                     Do(Call("game_end"))})(step, w);
        When(Self("steps"), gamedata::CMP_GE, 3000, {Show("gave up", Self("steps")), Do(Call("game_end"))})(step, w);
        w.AddCode(step.Entry("zsc_Object_obj_ctrl_Step_0", 0, 0, 0, &error));
        BytecodeAssembler mover;
        // Managed instances change only while the game runs.
        When(Builtin("rollback_game_running"), gamedata::CMP_EQ, 1, game.moverStep)(mover, w);
        When(Builtin("rollback_game_running"), gamedata::CMP_EQ, 0, game.moverBeforeStart)(mover, w);
        w.AddCode(mover.Entry("zsc_Object_obj_mover_Step_0", 0, 0, 0, &error));
        BytecodeAssembler init;
        Let("steps", Num(0))(init, w);
        w.AddCode(init.Entry("zsc_Object_obj_ctrl_PreCreate_0", 0, 0, 0, &error));
        EXPECT_EQ(error, "");
        w.AddObject({.name = "obj_ctrl",
                     .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_ctrl_Create_0"},
                                {gamedata::EV_STEP, 0, "zsc_Object_obj_ctrl_Step_0"},
                                {gamedata::EV_PRECREATE, 0, "zsc_Object_obj_ctrl_PreCreate_0"}}});
        w.AddObject({.name = "obj_mover", .managed = true,
                     .events = {{gamedata::EV_STEP, 0, "zsc_Object_obj_mover_Step_0"}}});
        w.AddRoom({.name = "rm_main",
                   .instances = {{.x = 100, .y = 100, .object = 1}, {.x = 0, .y = 0, .object = 0}}});
        const fs::path file = folder / "game.win", out = folder / "stdout.txt", err = folder / "stderr.txt";
        EXPECT_TRUE(w.WriteFile(file.string(), &error)) << error;
        std::string command = "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                              "XDG_DATA_HOME='" + (folder / "data").string() + "' '" + ZANTHER_BINARY + "' -game '" +
                              file.string() + "'";
        for (const std::string& a : game.args) command += " '" + a + "'";
        command += " >'" + out.string() + "' 2>'" + err.string() + "'";
        std::system(command.c_str());
        Output result{{}, ReadText(out), ReadText(err)};
        std::istringstream lines(result.out + result.err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("> ", 0) == 0) result.shown.push_back(line.substr(2));
        return result;
    }

    fs::path folder;
};

// The mover walks by the script generator under the session's seed: x += irandom(2) - 1.
const std::vector<Code> kRandomWalk = {
    Let("x", Add(Self("x"), Add(Call("irandom", {Num(2)}), Num(-1)))),
};

// A two-player sync test: every frame runs twice and both runs agree, so no checksum line.
TEST_F(RollbackSessionE2E, TwoPlayerSyncTestOfARandomWalkStaysInStep) {
    Game game;
    game.create = {Show("confirmed before", Builtin("rollback_confirmed_frame")),
                   Do(Call("rollback_create_game", {Num(2)}))};
    game.moverStep = kRandomWalk;
    game.frames = 600;
    const Output o = Run(game);
    const std::string all = o.out + o.err;
    EXPECT_NE(all.find("Starting in local synctest mode, all events will fire twice.\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("Checksum for frame"), std::string::npos) << o.err;
    EXPECT_EQ(all.find("Frame number"), std::string::npos) << o.err;
    ASSERT_GE(o.shown.size(), 2u) << all;
    EXPECT_EQ(o.shown[0], "confirmed before: -1");
    EXPECT_EQ(o.shown[1], "frame: 600");
}

// A step that copies a global the states do not hold into a managed instance differs between the
// two runs of a frame: the mismatch is reported and the game goes on.
TEST_F(RollbackSessionE2E, SyncTestCatchesAStepThatReadsStateOutsideTheSession) {
    Game game;
    game.create = {[](BytecodeAssembler& a, GameDataWriter& w) {
                       Num(0)(a, w);
                       a.Pop(Var::Global("outside"), gamedata::T_V);
                   },
                   Do(Call("rollback_create_game", {Num(1)}))};
    game.moverStep = {
        [](BytecodeAssembler& a, GameDataWriter& w) {
            Num(1)(a, w);
            a.PushVar(Var::Global("outside"));
            a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
            a.Pop(Var::Global("outside"), gamedata::T_V);
            a.PushVar(Var::Global("outside"));
            a.Pop(Var::Self("t"), gamedata::T_V);
        },
    };
    game.frames = 30;
    const Output o = Run(game);
    EXPECT_NE(o.err.find("Checksum for frame "), std::string::npos) << o.out << o.err;
    EXPECT_NE(o.err.find("does not match saved ("), std::string::npos) << o.err;
    EXPECT_NE(std::find(o.shown.begin(), o.shown.end(), "frame: 30"), o.shown.end()) << o.out;  // it went on
}

// Single player: the session starts, frames advance, and the default input reads back zero.
TEST_F(RollbackSessionE2E, SinglePlayerRunsAndErrorsAreTheSessionsOwn) {
    Game game;
    game.create = {
        Try("count 0", Do(Call("rollback_create_game", {Num(0)}))),
        Try("count 5", Do(Call("rollback_create_game", {Num(5), Num(0)}))),
        Try("multiplayer", Do(Call("rollback_create_game", {Num(2), Num(0)}))),
        Show("running after errors", Builtin("rollback_game_running")),
        Try("input early", Do(Call("rollback_get_input", {Num(0)}))),
        Show("api", Builtin("rollback_api_server")),
        Try("prefs off", Do(Call("rollback_get_player_prefs", {Num(0)}))),
        Do(Call("rollback_use_manual_start")),
        Do(Call("rollback_create_game", {Num(1), Num(0)})),
        Try("define late", Do(Call("rollback_define_input", {Num(0)}))),
    };
    game.moverStep = {
        Let("i", Call("rollback_get_input", {Num(0)})),
        Let("x", Add(Self("x"), Add(Member(Self("i"), "right"), Member(Self("i"), "space_pressed")))),
        Try("bad player", Do(Call("rollback_get_input", {Num(1)}))),
        Show("info", Member(Call("rollback_get_info", {Num(0)}), "player_name")),
        Try("bad info", Do(Call("rollback_get_info", {Num(1)}))),
    };
    game.moverBeforeStart = {Try("locked", Let("v", Num(0)))};
    game.ctrlStep = {When(Self("steps"), gamedata::CMP_EQ, 3, {Do(Call("rollback_start_game"))})};
    game.frames = 10;
    game.args = {"api_env_x=1", "api_env=example.test"};
    const Output o = Run(game);
    const std::string all = o.out + o.err;
    EXPECT_NE(all.find("Starting in single player mode.\n"), std::string::npos) << all;
    const std::vector<std::string> expected = {
        "count 0: caught rollback_create_game, number of players set to 0 but must be in the range 1 to 4.",
        "count 5: caught rollback_create_game, number of players set to 5 but must be in the range 1 to 4.",
        "multiplayer: caught rollback_create_game, multiplayer rollback games are not available on this platform.",
        "running after errors: 0",
        "input early: caught Do not read player input before the game has started. Call to rollback_get_input().",
        "api: https://example.test",
        "prefs off: caught rollback_use_player_prefs must be called before rollback_get_player_prefs.",
        "define late: caught rollback_define_input must be called before rollback_create_game and "
        "rollback_join_game.",
    };
    ASSERT_GE(o.shown.size(), expected.size()) << all;
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(o.shown[k], expected[k]);
    // Before the start the mover's writes are refused; once it runs, a player beyond the count is.
    for (const char* line : {"locked: caught Writing to variable 'v' in managed object 'obj_mover' which is read-only. "
                             "Managed object can't be changed before the game has started",
                             "bad player: caught Input player_id 1 is out of range.", "info: player 0",
                             "bad info: caught Info player_id 1 is out of range."})
        EXPECT_NE(std::find(o.shown.begin(), o.shown.end(), line), o.shown.end()) << line << "\n" << all;
    EXPECT_NE(std::find(o.shown.begin(), o.shown.end(), "frame: 10"), o.shown.end()) << all;
    EXPECT_NE(std::find(o.shown.begin(), o.shown.end(), "mover x: 100"), o.shown.end()) << all;
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// Leaving: the next frame resets the session, and the engine's own frames run on after it.
TEST_F(RollbackSessionE2E, LeavingResetsTheSessionAndTheEngineRunsOn) {
    Game game;
    game.create = {Do(Call("rollback_create_game", {Num(1), Num(0)}))};
    game.moverStep = kRandomWalk;
    game.frames = 1e9;
    game.ctrlStep = {
        When(Self("steps"), gamedata::CMP_EQ, 20, {Do(Call("rollback_leave_game"))}),
        When(Self("steps"), gamedata::CMP_EQ, 40,
             {Show("running", Builtin("rollback_game_running")), Show("frame after", Builtin("rollback_current_frame")),
              Show("confirmed after", Builtin("rollback_confirmed_frame")), Do(Call("game_end"))}),
    };
    const Output o = Run(game);
    const std::string all = o.out + o.err;
    EXPECT_NE(all.find("Resetting the game state\n"), std::string::npos) << all;
    EXPECT_EQ(o.shown, (std::vector<std::string>{"running: 0", "frame after: 0", "confirmed after: -1"})) << all;
}

}  // namespace rollback_e2e
