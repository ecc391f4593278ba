// The built runner on small rollback games: a controller object (unmanaged) creates the session
// in its Create event and ends the game after a number of session frames; a managed mover walks
// by the script generator every step. Checked values print as "> <label>: <value>"; an error
// caught around a statement prints "> <label>: caught <message>".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/code_builders.h"
#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace rollback_e2e {

namespace fs = std::filesystem;
using gamedata::BytecodeAssembler;
using gamedata::GameDataWriter;
using Var = gamedata::Var;
using namespace testsupport::code;

// A global built-in variable (rollback_current_frame, current_time, ...).
Code Builtin(const std::string& name) {
    return [name](BytecodeAssembler& a, GameDataWriter&) { a.PushVar(Var::On(gamedata::SEL_BUILTIN, name)); };
}
Code Add(Code l, Code r) {
    return [l, r](BytecodeAssembler& a, GameDataWriter& w) {
        l(a, w);
        r(a, w);
        a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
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

struct Game {
    std::vector<Code> create;      // the controller's Create event
    std::vector<Code> moverStep;   // the managed mover's Step event while the game runs
    std::vector<Code> moverBeforeStart;  // and before it runs
    double frames = 120;           // session frames before the game ends
    std::vector<std::string> args; // launch parameters after the runner's own
    std::vector<char> playback;    // a -playback recording of the keyboard, when not empty
    std::vector<Code> ctrlStep;    // more of the controller's Step event
    std::vector<Code> ctrlOther77; // the controller's Other 77 event (the session's start)
    std::vector<Code> playerCreate;  // Create event of obj_avatar (managed unless said otherwise)
    std::vector<Code> moverDraw;     // the mover's Draw event
    std::vector<Code> playerStep;    // the Step event of obj_avatar
    std::vector<Code> moverCreate;   // the mover's Create event (before the session exists)
    std::vector<Code> moverCollision;  // the mover's Collision event with other movers
    std::vector<std::pair<int, int>> moreMovers;  // positions of more movers in rm_main
    bool playerManaged = true;
    bool showMover = true;         // the last frame shows the mover's x
    bool instancesLayer = false;   // rm_main holds the mover on a layer "Instances", the controller on "Control"
    bool secondRoomLayer = false;  // rm_two has an empty layer "Instances"
    std::vector<Code> moverDestroy;  // the mover's Destroy event
};

struct SessionOutput {
    std::vector<std::string> shown;  // "> " lines without the prefix
    std::string out, err;
};

class RollbackSessionE2E : public testsupport::RunnerProcessTest {
protected:
    RollbackSessionE2E() : RunnerProcessTest("zanther_rbs_") {}

    SessionOutput Run(const Game& game) {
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
        BytecodeAssembler other77, player, draw, moverCreate, moverCollision, playerStep, moverDestroy;
        for (const Code& c : game.moverDestroy) c(moverDestroy, w);
        w.AddCode(moverDestroy.Entry("zsc_Object_obj_mover_Destroy_0", 0, 0, 0, &error));
        for (const Code& c : game.playerStep) c(playerStep, w);
        w.AddCode(playerStep.Entry("zsc_Object_obj_avatar_Step_0", 0, 0, 0, &error));
        for (const Code& c : game.moverDraw) c(draw, w);
        w.AddCode(draw.Entry("zsc_Object_obj_mover_Draw_0", 0, 0, 0, &error));
        for (const Code& c : game.moverCreate) c(moverCreate, w);
        w.AddCode(moverCreate.Entry("zsc_Object_obj_mover_Create_0", 0, 0, 0, &error));
        for (const Code& c : game.moverCollision) c(moverCollision, w);
        w.AddCode(moverCollision.Entry("zsc_Object_obj_mover_Collision_1", 0, 0, 0, &error));
        for (const Code& c : game.ctrlOther77) c(other77, w);
        w.AddCode(other77.Entry("zsc_Object_obj_ctrl_Other_77", 0, 0, 0, &error));
        for (const Code& c : game.playerCreate) c(player, w);
        w.AddCode(player.Entry("zsc_Object_obj_avatar_Create_0", 0, 0, 0, &error));
        EXPECT_EQ(error, "");
        w.AddObject({.name = "obj_ctrl", .persistent = true,
                     .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_ctrl_Create_0"},
                                {gamedata::EV_STEP, 0, "zsc_Object_obj_ctrl_Step_0"},
                                {gamedata::EV_PRECREATE, 0, "zsc_Object_obj_ctrl_PreCreate_0"},
                                {gamedata::EV_OTHER, 77, "zsc_Object_obj_ctrl_Other_77"}}});
        w.AddObject({.name = "obj_mover", .managed = true,
                     .events = {{gamedata::EV_STEP, 0, "zsc_Object_obj_mover_Step_0"},
                                {gamedata::EV_DRAW, 0, "zsc_Object_obj_mover_Draw_0"},
                                {gamedata::EV_CREATE, 0, "zsc_Object_obj_mover_Create_0"},
                                {gamedata::EV_COLLISION, 1, "zsc_Object_obj_mover_Collision_1"},
                                {gamedata::EV_DESTROY, 0, "zsc_Object_obj_mover_Destroy_0"}}});
        w.AddObject({.name = "obj_avatar", .managed = game.playerManaged,
                     .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_avatar_Create_0"},
                                {gamedata::EV_STEP, 0, "zsc_Object_obj_avatar_Step_0"}}});
        gamedata::RoomDef main{.name = "rm_main",
                               .instances = {{.x = 100, .y = 100, .object = 1, .id = 100001},
                                             {.x = 0, .y = 0, .object = 0, .id = 100002}}};
        for (const auto& [x, y] : game.moreMovers) main.instances.push_back({.x = x, .y = y, .object = 1});
        if (game.instancesLayer)
            main.layers = {{.name = "Instances", .id = 1, .depth = 0, .instances = {100001}},
                           {.name = "Control", .id = 3, .depth = 10, .instances = {100002}}};
        w.AddRoom(main);
        gamedata::RoomDef two{.name = "rm_two"};
        if (game.secondRoomLayer) two.layers = {{.name = "Instances", .id = 2, .depth = 0}};
        w.AddRoom(two);
        std::vector<std::string> arguments = {"-game", Write(w)};
        arguments.insert(arguments.end(), game.args.begin(), game.args.end());
        if (!game.playback.empty()) {
            const fs::path input = folder / "input.rec";
            std::ofstream(input, std::ios::binary).write(game.playback.data(),
                                                         static_cast<std::streamsize>(game.playback.size()));
            arguments.insert(arguments.end(), {"-playback", input.string()});
        }
        const testsupport::RunResult r = RunnerProcessTest::Run(arguments, {.leakCheck = false});
        return {testsupport::ShownLines(r.out + r.err), r.out, r.err};
    }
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
    const SessionOutput o = Run(game);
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
    const SessionOutput o = Run(game);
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
    const SessionOutput o = Run(game);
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

// A start event that goes to another room: the session's first frame does not advance, so the
// room change is the game's own (no frame synchronised for it, no second start event), and the
// managed mover of the first room never steps in a running game.
TEST_F(RollbackSessionE2E, AStartEventThatChangesRoomAdvancesNoFrameBeforeTheNewRoom) {
    Game game;
    game.create = {Do(Call("rollback_create_game", {Num(1), Num(0)}))};
    game.ctrlOther77 = {Show("start in room", Builtin("room")),
                        When(Builtin("room"), gamedata::CMP_EQ, 0, {Do(Call("room_goto", {Num(1)}))})};
    game.moverStep = {Show("mover step", Builtin("rollback_current_frame"))};
    game.showMover = false;
    game.frames = 5;
    const SessionOutput o = Run(game);
    EXPECT_EQ(o.shown, (std::vector<std::string>{"start in room: 0", "frame: 5"})) << o.out << o.err;
    EXPECT_EQ((o.out + o.err).find("sync_on_frame"), std::string::npos) << o.out << o.err;
}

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
    const SessionOutput o = Run(game);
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
    const SessionOutput o = Run(game);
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
        const SessionOutput o = Run(game);
        const std::string all = o.out + o.err;
        EXPECT_NE(all.find(c.expected), std::string::npos) << c.name << "\n" << all;
    }
}

}  // namespace rollback_e2e

namespace rollback_e2e {

Code Json(const std::string& text) { return Call("json_parse", {Text(text)}); }

// A -playback recording of `frames` frames with the key held throughout: one frame is the
// keyboard's state block (held keys at 4112, pressed ones at 4624, by key code).
std::vector<char> HoldKey(int key, int frames) {
    constexpr size_t kFrame = 5146, kKeyDown = 4112, kKeyPressed = 4624;
    std::vector<char> bytes(kFrame * static_cast<size_t>(frames), 0);
    for (int f = 0; f < frames; ++f) bytes[kFrame * f + kKeyDown + key] = 1;
    bytes[kKeyPressed + key] = 1;
    return bytes;
}

// Input definitions through the runner with Z held from the first frame: a label bound to two
// keys reads 1 while either is held; the default definition has 36 members; the sync test's mock
// input reads the keyboard for its player; bad definitions are refused with their messages.
TEST_F(RollbackSessionE2E, InputDefinitionsReadTheHeldKeys) {
    Game game;
    game.playback = HoldKey(90, 400);
    game.create = {
        Try("twice", Do(Call("rollback_define_input", {Json(R"({"a":32,"b":[65,32]})")}))),
        Try("not real", Do(Call("rollback_define_input", {Json(R"({"a":"x"})")}))),
        Try("empty", Do(Call("rollback_define_input", {Json("{}")}))),
        Try("too wide", Do(Call("rollback_define_input", {Json(R"({"a": [100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326, 327, 328, 329, 330, 331, 332, 333, 334, 335, 336, 337, 338, 339, 340]})")}))),
        Try("mock not real", Do(Call("rollback_define_mock_input", {Num(1), Json(R"({"m":"z"})")}))),
        Try("mock empty", Do(Call("rollback_define_mock_input", {Num(1), Json("{}")}))),
        Do(Call("rollback_define_input", {Json(R"({"fire":[32,90],"up":38})")})),
        Do(Call("rollback_define_mock_input", {Num(1), Json(R"({"m":90})")})),
        Do(Call("rollback_create_game", {Num(2)})),
        Try("mock late", Do(Call("rollback_define_mock_input", {Num(1), Json(R"({"m":90})")}))),
    };
    game.moverStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 5,
                           {Let("i", Call("rollback_get_input", {Num(0)})),
                            Show("input", Cat({Str(Member(Self("i"), "fire")), Text(" "), Str(Member(Self("i"), "up")),
                                               Text(" "), Str(Member(Self("i"), "fire_pressed"))})),
                            Show("mock", Str(Member(Call("rollback_get_input", {Num(1)}), "m"))),
                            Try("player 2", Do(Call("rollback_get_input", {Num(2)})))})};
    game.frames = 10;
    const SessionOutput o = Run(game);
    const std::string all = o.out + o.err;
    const std::vector<std::string> expected = {
        "twice: caught Input definition contains constant 32 twice which is not allowed.",
        "not real: caught Input definition with label a is not a real value or array of reals.",
        "empty: caught Empty input definition.",
        "too wide: caught Input definition needs 241 bits, more than the 240 allowed.",
        "mock not real: caught Mock definition contains non-real value.",
        "mock empty: caught Empty mock input definition for player_id 1.",
        "mock late: caught rollback_define_mock_input must be called before rollback_create_game and "
        "rollback_join_game.",
        "input: 1 0 0",
        "mock: 1",
        "player 2: caught Input player_id 2 is out of range.",
    };
    ASSERT_GE(o.shown.size(), expected.size()) << all;
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(o.shown[k], expected[k]) << all;
    EXPECT_NE(all.find("Pushing 'm' with keycode '90' to mock input definition for player_id 1.\n"), std::string::npos);
    EXPECT_EQ(all.find("Checksum for frame"), std::string::npos) << all;

    // Without a definition: 12 keys, each with its _pressed and _released, in single player.
    Game plain;
    plain.playback = HoldKey(90, 400);
    plain.create = {Do(Call("rollback_create_game", {Num(1), Num(0)}))};
    plain.moverStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 5,
                            {Let("i", Call("rollback_get_input", {Num(0)})),
                             Show("default", Cat({Str(Call("variable_struct_names_count", {Self("i")})), Text(" "),
                                                  Str(Member(Self("i"), "z")), Text(" "), Str(Member(Self("i"), "x")),
                                                  Text(" "), Str(Member(Self("i"), "space_released")), Text(" "),
                                                  Str(Member(Self("i"), "z_released"))}))})};
    plain.frames = 10;
    const SessionOutput p = Run(plain);
    // Z held on this frame and the one before: not released.
    EXPECT_NE(std::find(p.shown.begin(), p.shown.end(), "default: 36 1 0 0 0"), p.shown.end()) << p.out << p.err;
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// The settings built-ins are refused once a game is created; the players of a local session are
// in the player table with a 64 x 64 avatar, the players after the first as guests.
TEST_F(RollbackSessionE2E, SettingsBeforeCreationAndThePlayerTable) {
    Game game;
    game.create = {
        Do(Call("rollback_display_events")),
        Do(Call("rollback_display_events", {Num(0)})),
        Do(Call("rollback_use_late_join")),
        Do(Call("rollback_create_game", {Num(2)})),
        Try("late join", Do(Call("rollback_use_late_join"))),
        Try("manual start", Do(Call("rollback_use_manual_start"))),
        Try("prefs", Do(Call("rollback_use_player_prefs"))),
        Try("info early", Do(Call("rollback_get_info", {Num(0)}))),
    };
    auto info = [](int player) {
        Code i = Call("rollback_get_info", {Num(player)});
        return Show("info", Cat({Member(i, "player_name"), Text(" "), Member(i, "player_type"), Text(" "),
                                 Str(Call("sprite_get_width", {Member(i, "player_avatar_sprite")}))}));
    };
    game.moverStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 3, {info(0), info(1)})};
    game.frames = 6;
    const SessionOutput o = Run(game);
    const std::string all = o.out + o.err;
    const std::vector<std::string> expected = {
        "late join: caught rollback_use_late_join must be called before rollback_create_game and rollback_join_game.",
        "manual start: caught rollback_use_manual_start must be called before rollback_create_game and "
        "rollback_join_game.",
        "prefs: caught rollback_use_player_prefs must be called before rollback_create_game and rollback_join_game.",
        "info early: caught Do not read player info before the game has started. Call to rollback_get_info().",
        "info: player 0 User 64",
        "info: player 1 Guest 64",
    };
    ASSERT_GE(o.shown.size(), expected.size()) << all;
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(o.shown[k], expected[k]) << all;
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// Managed objects are locked before the game starts and in every draw; the seed is the session's.
TEST_F(RollbackSessionE2E, LocksOfManagedObjectsAndTheSeed) {
    Game game;
    game.create = {Do(Call("rollback_use_manual_start")), Do(Call("rollback_create_game", {Num(1), Num(0)}))};
    game.ctrlStep = {
        When(Self("steps"), gamedata::CMP_EQ, 2, {Try("create early", Do(Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(1)})))}),
        When(Self("steps"), gamedata::CMP_EQ, 4, {Do(Call("rollback_start_game"))}),
    };
    game.moverStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 3,
                           {Try("seed", Do(Call("random_set_seed", {Num(3)})))})};
    game.moverDraw = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 3,
                           {Try("draw", Let("v", Num(1)))})};
    game.frames = 6;
    const SessionOutput o = Run(game);
    const std::string all = o.out + o.err;
    // The draw of a frame runs before the next frame's step.
    const std::vector<std::string> expected = {
        "create early: caught Unable to create managed object during draw or destroy event and before the rollback "
        "start event. Managed object can't be changed before the game has started",
        "draw: caught Writing to variable 'v' in managed object 'obj_mover' which is read-only. Managed object "
        "can't be changed during the draw event",
        "seed: caught The random number seed is set to be read-only",
    };
    ASSERT_GE(o.shown.size(), expected.size()) << all;
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(o.shown[k], expected[k]) << all;
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// Player preferences: the default value travels to every player of a sync test and to the player
// objects; it cannot change once the game runs; a player without any reads undefined; a value
// that does not fit in 800 bytes is refused.
TEST_F(RollbackSessionE2E, PlayerPreferences) {
    Game game;
    game.instancesLayer = true;
    game.create = {
        Try("too large", Do(Call("rollback_use_player_prefs", {Call("string_repeat", {Text("x"), Num(900)})}))),
        Do(Call("rollback_use_player_prefs", {Json(R"({"hat":7})")})),
        Do(Call("rollback_define_player", {Num(2)})),
        Do(Call("rollback_create_game", {Num(2)})),
    };
    game.playerCreate = {Show("player prefs", Str(Member(Self("player_prefs"), "hat")))};
    // With preferences the game waits for rollback_start_game.
    game.ctrlStep = {When(Self("steps"), gamedata::CMP_EQ, 3, {Do(Call("rollback_start_game"))}),
                     When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 3,
                          {Try("set late", Do(Call("rollback_set_player_prefs", {Json(R"({"hat":8})")}))),
                           Show("prefs 1", Str(Member(Call("rollback_get_player_prefs", {Num(1)}), "hat"))),
                           Show("prefs 3", Call("typeof", {Call("rollback_get_player_prefs", {Num(3)})}))})};
    game.frames = 6;
    const SessionOutput o = Run(game);
    const std::string all = o.out + o.err;
    const std::vector<std::string> expected = {
        "too large: caught Player preferences are larger than 800 bytes.",
        "player prefs: 7",
        "player prefs: 7",
        "set late: caught rollback_set_player_prefs has to be called before rollback_start_game.",
        "prefs 1: 7",
        "prefs 3: undefined",
    };
    ASSERT_GE(o.shown.size(), expected.size()) << all;
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(o.shown[k], expected[k]) << all;
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// Without a window (-headless) a session is still made: the players' avatars stay without a frame.
TEST_F(RollbackSessionE2E, HeadlessStartUp) {
    Game game;
    game.create = {Do(Call("rollback_create_game", {Num(2)})), Show("created", Builtin("rollback_game_running"))};
    game.args = {"-headless"};
    const SessionOutput o = Run(game);
    EXPECT_EQ(o.shown, (std::vector<std::string>{"created: 0"})) << o.out << o.err;
    EXPECT_EQ(o.err.find("rror"), std::string::npos) << o.err;
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// A managed step that copies the microsecond clock into a variable differs between the two runs
// of every frame: each mismatch prints the differing variable and the game goes on.
TEST_F(RollbackSessionE2E, SyncTestDiffNamesTheClockVariable) {
    Game game;
    game.create = {Do(Call("rollback_create_game", {Num(1)}))};
    game.moverStep = {Let("t", Call("get_timer"))};
    game.frames = 10;
    const SessionOutput o = Run(game);
    const std::string all = o.out + o.err;
    EXPECT_NE(o.err.find("Checksum for frame 2 does not match saved ("), std::string::npos) << o.err;
    EXPECT_NE(all.find("============= Diff =============\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Instance 0 (obj_mover) diff in varMap.t: "), std::string::npos) << all;
    EXPECT_NE(std::find(o.shown.begin(), o.shown.end(), "frame: 10"), o.shown.end()) << all;
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// A two-player sync test with random input over movers that walk by the session's generator and
// bounce off each other (their pairs tested directly, out of the collision tree) and off the
// walls: 600 frames, every one simulated twice, without a mismatch.
TEST_F(RollbackSessionE2E, SyncTestOfCollidingMoversStaysInStep) {
    Game game;
    game.moreMovers = {{130, 100}, {160, 100}, {200, 100}, {230, 100}, {300, 100}};
    // Each mover makes its 8 x 8 mask from a surface and gets a speed.
    game.moverCreate = {
        Let("s", Call("surface_create", {Num(8), Num(8)})),
        Do(Call("surface_set_target", {Self("s")})),
        Do(Call("draw_clear", {Num(0xFFFFFF)})),
        Do(Call("surface_reset_target")),
        Let("sprite_index", Call("sprite_create_from_surface",
                                 {Self("s"), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0), Num(0)})),
        Do(Call("surface_free", {Self("s")})),
        Let("hits", Num(0)),
        Let("hspeed", Add(Call("irandom", {Num(3)}), Num(1))),
    };
    const Code turn = Let("hspeed", Add(Num(0), [](BytecodeAssembler& a, GameDataWriter& w) {
                                      Self("hspeed")(a, w);
                                      a.Neg(gamedata::T_V);
                                  }));
    // Bounces are counted in a global, which no state holds (both runs of a frame count).
    const Code count = [](BytecodeAssembler& a, GameDataWriter& w) {
        a.PushVar(Var::Global("bounces"));
        Num(1)(a, w);
        a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
        a.Pop(Var::Global("bounces"), gamedata::T_V);
    };
    game.moverCollision = {When(Builtin("rollback_game_running"), gamedata::CMP_EQ, 1,
                                {Let("hits", Add(Self("hits"), Num(1))), turn, count})};
    game.moverStep = {kRandomWalk[0], When(Self("x"), gamedata::CMP_LT, 20, {Let("hspeed", Num(2))}),
                      When(Self("x"), gamedata::CMP_GT, 600, {Let("hspeed", Num(-2))})};
    game.ctrlStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 599,
                          {Show("bounces", [](BytecodeAssembler& a, GameDataWriter&) {
                              a.PushVar(Var::Global("bounces"));
                          })})};
    game.create = {[](BytecodeAssembler& a, GameDataWriter& w) {
                       Num(0)(a, w);
                       a.Pop(Var::Global("bounces"), gamedata::T_V);
                   },
                   Do(Call("rollback_create_game", {Num(2)}))};
    game.frames = 600;
    const SessionOutput o = Run(game);
    const std::string all = o.out + o.err;
    EXPECT_EQ(all.find("Checksum for frame"), std::string::npos) << o.err;
    EXPECT_EQ(all.find("Frame number"), std::string::npos) << o.err;
    ASSERT_FALSE(o.shown.empty()) << all;
    EXPECT_EQ(o.shown[0].rfind("bounces: ", 0), 0u) << all;
    EXPECT_GT(std::atoi(o.shown[0].c_str() + 9), 10) << all;
    EXPECT_NE(std::find(o.shown.begin(), o.shown.end(), "frame: 600"), o.shown.end()) << all;
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// A player object reads its own input and information without naming its player.
TEST_F(RollbackSessionE2E, PlayerObjectsReadTheirOwnInputAndInfo) {
    Game game;
    game.instancesLayer = true;
    game.playback = HoldKey(90, 400);
    game.create = {Do(Call("rollback_define_player", {Num(2)})), Do(Call("rollback_create_game", {Num(1), Num(0)}))};
    game.playerStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 4,
                            {Show("own", Cat({Str(Member(Call("rollback_get_input"), "z")), Text(" "),
                                              Member(Call("rollback_get_info"), "player_name")}))})};
    game.moverStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 4,
                           {Try("mover", Do(Call("rollback_get_input")))})};
    game.frames = 8;
    const SessionOutput o = Run(game);
    EXPECT_EQ(o.shown, (std::vector<std::string>{
                           "mover: caught Could not find player_id on this instance, you need to pass it in to "
                           "rollback_get_input().",
                           "own: 1 player 0", "frame: 8", "mover x: 100"}))
        << o.out << o.err;
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// The settings that a local session takes before or after it is made: random input drives the
// second player of a sync test (its keys are set in some frames; without it, never), the input
// delay and extra latency are kept without complaint, a chat reaches no one, and a sync on a frame
// is true in a session and false without one.
TEST_F(RollbackSessionE2E, SettingsALocalSessionTakes) {
    for (const bool random : {true, false}) {
        SCOPED_TRACE(random ? "random input" : "no random input");
        Game game;
        game.create = {
            Show("sync before", Call("rollback_sync_on_frame", {Num(0)})),
            Try("delay", Do(Call("rollback_define_input_frame_delay", {Num(2)}))),
            Try("latency", Do(Call("rollback_define_extra_network_latency", {Num(30)}))),
            Try("chat before", Do(Call("rollback_chat", {Text("hello"), Num(1)}))),
            Do(Call("rollback_use_random_input", {Num(random ? 1 : 0)})),
            Do(Call("rollback_create_game", {Num(2)})),
            Try("delay after", Do(Call("rollback_define_input_frame_delay", {Num(3)}))),
        };
        game.moverCreate = {Let("seen", Num(0))};
        // Player 1's keys as the session hands them over, counted over the frames.
        Code keys = Num(0);
        for (const char* key : {"space", "left", "up", "right", "down", "a", "c", "d", "s", "w", "x", "z"})
            keys = Add(keys, Member(Call("rollback_get_input", {Num(1)}), key));
        game.moverStep = {Let("seen", Add(Self("seen"), keys))};
        game.ctrlStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 30,
                              {Show("sync", Call("rollback_sync_on_frame", {Num(0)})),
                               Try("chat", Do(Call("rollback_chat", {Text("hello")}))),
                               Show("seen", Member(Num(1), "seen"))})};
        game.frames = 32;
        game.showMover = false;
        const SessionOutput o = Run(game);
        const std::string all = o.out + o.err;
        std::vector<std::string> shown;
        for (const std::string& line : o.shown)
            if (line.rfind("seen: ", 0) != 0) shown.push_back(line);
        EXPECT_EQ(shown, (std::vector<std::string>{"sync before: 0", "sync: 1", "frame: 32"})) << all;
        const auto seen = std::find_if(o.shown.begin(), o.shown.end(),
                                       [](const std::string& l) { return l.rfind("seen: ", 0) == 0; });
        ASSERT_NE(seen, o.shown.end()) << all;
        if (random)
            EXPECT_NE(*seen, "seen: 0");
        else
            EXPECT_EQ(*seen, "seen: 0");
    }
}

// Joining makes no session here: false, a warning, and the settings that must come first refused.
TEST_F(RollbackSessionE2E, JoiningIsRefusedOnThisPlatform) {
    Game game;
    game.create = {
        Show("join", Call("rollback_join_game", {Num(0)})),
        Try("define after join", Do(Call("rollback_define_input", {Json(R"({"jump":32})")}))),
        Show("sync", Call("rollback_sync_on_frame", {Num(0)})),
        Do(Call("game_end")),
    };
    const SessionOutput o = Run(game);
    const std::string all = o.out + o.err;
    EXPECT_NE(all.find("Warning: multiplayer rollback games can't be joined on this platform.\n"), std::string::npos)
        << all;
    ASSERT_GE(o.shown.size(), 3u) << all;
    EXPECT_EQ(o.shown[0], "join: 0");
    EXPECT_EQ(o.shown[1], "define after join: caught rollback_define_input must be called before rollback_create_game "
                          "and rollback_join_game.");
    EXPECT_EQ(o.shown[2], "sync: 0");
}

}  // namespace rollback_e2e

namespace rollback_e2e {

// A managed instance destroyed in a sync test only waits until its frame is confirmed. A step of
// frame k sees frame k - 1 confirmed (the second run of frame k - 1 confirmed it), and the sweep
// takes a destroy stamped before that: one stamped on frame 3 runs its Destroy event (once) on
// frame 5.
TEST_F(RollbackSessionE2E, ADestroyedManagedInstanceGoesOnceItsFrameIsConfirmed) {
    Game game;
    game.create = {Do(Call("rollback_create_game", {Num(1)}))};
    game.moverStep = {When(Builtin("rollback_current_frame"), gamedata::CMP_EQ, 3, {Do(Call("instance_destroy"))})};
    game.moverDestroy = {Show("destroyed", Builtin("rollback_current_frame"))};
    game.frames = 10;
    game.showMover = false;
    const SessionOutput o = Run(game);
    const std::vector<std::string> expected = {"destroyed: 5", "frame: 10"};
    EXPECT_EQ(o.shown, expected) << o.out << o.err;
}

}  // namespace rollback_e2e
