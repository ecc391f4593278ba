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
    std::vector<Code> ctrlOther77; // the controller's Other 77 event (the session's start)
    std::vector<Code> playerCreate;  // Create event of obj_player (managed unless said otherwise)
    bool playerManaged = true;
    bool showMover = true;         // the last frame shows the mover's x
    bool instancesLayer = false;   // rm_main holds the mover on a layer "Instances", the controller on "Control"
    bool secondRoomLayer = false;  // rm_two has an empty layer "Instances"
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
                    game.showMover ? std::vector<Code>{Show("frame", Builtin("rollback_current_frame")),
                                                       Show("mover x", Member(Num(1), "x")), Do(Call("game_end"))}
                                   : std::vector<Code>{Show("frame", Builtin("rollback_current_frame")),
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
        BytecodeAssembler other77, player;
        for (const Code& c : game.ctrlOther77) c(other77, w);
        w.AddCode(other77.Entry("zsc_Object_obj_ctrl_Other_77", 0, 0, 0, &error));
        for (const Code& c : game.playerCreate) c(player, w);
        w.AddCode(player.Entry("zsc_Object_obj_player_Create_0", 0, 0, 0, &error));
        EXPECT_EQ(error, "");
        w.AddObject({.name = "obj_ctrl", .persistent = true,
                     .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_ctrl_Create_0"},
                                {gamedata::EV_STEP, 0, "zsc_Object_obj_ctrl_Step_0"},
                                {gamedata::EV_PRECREATE, 0, "zsc_Object_obj_ctrl_PreCreate_0"},
                                {gamedata::EV_OTHER, 77, "zsc_Object_obj_ctrl_Other_77"}}});
        w.AddObject({.name = "obj_mover", .managed = true,
                     .events = {{gamedata::EV_STEP, 0, "zsc_Object_obj_mover_Step_0"}}});
        w.AddObject({.name = "obj_player", .managed = game.playerManaged,
                     .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_player_Create_0"}}});
        gamedata::RoomDef main{.name = "rm_main",
                               .instances = {{.x = 100, .y = 100, .object = 1, .id = 100001},
                                             {.x = 0, .y = 0, .object = 0, .id = 100002}}};
        if (game.instancesLayer)
            main.layers = {{.name = "Instances", .id = 1, .depth = 0, .instances = {100001}},
                           {.name = "Control", .id = 3, .depth = 10, .instances = {100002}}};
        w.AddRoom(main);
        gamedata::RoomDef two{.name = "rm_two"};
        if (game.secondRoomLayer) two.layers = {{.name = "Instances", .id = 2, .depth = 0}};
        w.AddRoom(two);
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

namespace rollback_e2e {

Code Cat(std::vector<Code> parts) {
    return [parts](BytecodeAssembler& a, GameDataWriter& w) {
        parts[0](a, w);
        for (size_t k = 1; k < parts.size(); ++k) {
            parts[k](a, w);
            a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
        }
    };
}
Code Str(Code value) { return Call("string", {value}); }

// What a player object sees in its Create event: name, local, type, layer and room.
const std::vector<Code> kShowPlayer = {
    Show("player", Cat({Self("player_name"), Text(" "), Str(Self("player_local")), Text(" "), Self("player_type"),
                        Text(" "), Call("layer_get_name", {Self("layer")}), Text(" room "), Str(Builtin("room"))})),
};
// The session's start event on the controller.
const std::vector<Code> kShowStart = {
    Show("start", Cat({Str(Member(Builtin("rollback_event_param"), "first_start")), Text(" "),
                       Str(Member(Builtin("rollback_event_param"), "num_players")), Text(" "),
                       Str(Member(Builtin("rollback_event_param"), "player_id")), Text(" id "),
                       Str(Builtin("rollback_event_id"))})),
};

// Player objects of a two-player sync test: made on "Instances" when the game starts, named
// before their Create event, and made again after the room change the session synchronises,
// with the start event saying it is not the first start.
TEST_F(RollbackSessionE2E, PlayerObjectsAtTheStartAndAfterARoomChange) {
    Game game;
    game.instancesLayer = true;
    game.secondRoomLayer = true;
    game.showMover = false;
    game.create = {Do(Call("rollback_define_player", {Num(2)})), Do(Call("rollback_create_game", {Num(2)})),
                   Do(Call("rollback_define_player", {Num(2)})),  // the same object is accepted once created
                   Try("define other", Do(Call("rollback_define_player", {Num(1)})))};
    game.playerCreate = kShowPlayer;
    game.ctrlOther77 = kShowStart;
    game.ctrlStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 5, {Do(Call("room_goto", {Num(1)}))})};
    game.frames = 30;
    const Output o = Run(game);
    const std::string all = o.out + o.err;
    EXPECT_EQ(o.shown, (std::vector<std::string>{
                           "define other: caught rollback_define_player must be called before rollback_create_game "
                           "and rollback_join_game.",
                           "start: 1 2 0 id 0",
                           "player: player 0 1 User Instances room 0",
                           "player: player 1 0 Guest Instances room 0",
                           "player: player 0 1 User Instances room 1",
                           "player: player 1 0 Guest Instances room 1",
                           "start: 0 2 0 id 0",
                           "frame: 30",
                       }))
        << all;
    EXPECT_NE(all.find("Success sync_on_frame: 5, change room to 1.\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Creating 2 player objects in room.\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("Checksum for frame"), std::string::npos) << all;
}

// Player objects need their layer in every room the session goes to, and must be managed; without
// rollback_define_player none are made and each player gets the notice.
TEST_F(RollbackSessionE2E, PlayerObjectsNeedTheirLayerAndManagedObjects) {
    const std::string kLayer =
        "Could not get the layer to create players. You should pass layer name to the rollback_define_player "
        "function or create Instances layer.";
    const struct {
        const char* name;
        bool define, firstLayer, secondLayer, managed;
        std::string expected;
    } cases[] = {
        {"no layer at the start", true, false, true, true, kLayer},
        {"no layer after the room change", true, true, false, true, kLayer},
        {"unmanaged", true, true, true, false, "Player objects must be managed when running multiplayer games."},
        {"no player object", false, false, false, true,
         "Creating player object for player 0.\nIf player objects are created manually, make sure they are managed "
         "or multiplayer may not work correctly.\n"},
    };
    for (const auto& c : cases) {
        Game game;
        game.instancesLayer = c.firstLayer;
        game.secondRoomLayer = c.secondLayer;
        game.playerManaged = c.managed;
        game.showMover = false;
        game.create = {Do(Call("rollback_create_game", {Num(1), Num(0)}))};
        if (c.define) game.create.insert(game.create.begin(), Do(Call("rollback_define_player", {Num(2)})));
        game.playerCreate = kShowPlayer;
        game.ctrlStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 3, {Do(Call("room_goto", {Num(1)}))})};
        game.frames = 10;
        const Output o = Run(game);
        const std::string all = o.out + o.err;
        EXPECT_NE(all.find(c.expected), std::string::npos) << c.name << "\n" << all;
    }
}

}  // namespace rollback_e2e
