// Sequences playing in the built runner: obj_main's Create event puts a sequence of the game data
// on a layer with the layer built-ins, its Step event prints the head each step and ends the game,
// and its broadcast event prints the messages the sequence raises; the skeleton built-ins answer
// as a game without skeleton data sees them. Every checked value is printed as "> <label>: <value>".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/code_builders.h"
#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sequence_chunk.h"

namespace {

namespace fs = std::filesystem;
using gamedata::BytecodeAssembler;
using gamedata::GameDataWriter;
using Var = gamedata::Var;
using namespace testsupport::code;

// Builds a small game, runs the runner on it and compares the printed lines, order included, with
// a fixed list. Play turns a test's statement lists into the three events of obj_main, writes the
// game data, starts the runner and splits its output into shown lines and the remaining log. What
// Create stores in instance variables such as elem is read back by later Step events, and the
// counter n decides when the game ends. Failures inside the game show up as "caught" lines or as
// log text, so the tests look at both.
class SequencePlaybackE2E : public testsupport::RunnerProcessTest {
protected:
    SequencePlaybackE2E() : RunnerProcessTest("zanther_seqplay_") {}

    // Create, Step (its statements, then game_end once `steps` steps ran) and broadcast events of
    // obj_main; the "> " lines of the output, and the rest in *log.
    std::vector<std::string> Play(const std::vector<Code>& create, const std::vector<Code>& step, int steps,
                                  const std::vector<Code>& broadcast, std::string* log) {
        GameDataWriter w;
        w.variableCounts = {.globals = 4, .instances = 32, .maxLocals = 4};
        gamedata::SequenceDef walk;
        walk.name = "seq_walk";
        walk.length = 4;
        walk.playbackSpeed = 60;  // a frame a step at 60 steps a second
        // The leading 2 is the head position of the message: its two strings come out after the
        // step that prints head 2 and before the one that prints head 3.
        walk.messages = {{2, 0, false, false, {{0, {"left", "right"}}}}};
        gamedata::AddSequenceChunk(w, {walk});

        BytecodeAssembler c;
        // The counter is set ahead of the test's own statements, because the Step code reads n
        // from its first run on.
        Let("n", Num(0))(c, w);
        for (const Code& s : create) s(c, w);
        BytecodeAssembler s;
        // The test's statements come before the counter code, so the step that ends the game still
        // prints its values. With steps = 5, n goes from 0 to 5 and five rounds are printed.
        for (const Code& x : step) x(s, w);
        s.PushVar(Var::Self("n"));
        s.PushD(1);
        // The constant is pushed as a double and converted, since the addition is told that both
        // operands are variables.
        s.Conv(gamedata::T_D, gamedata::T_V);
        s.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
        s.Pop(Var::Self("n"), gamedata::T_V);
        s.PushVar(Var::Self("n"));
        s.PushD(steps);
        s.Conv(gamedata::T_D, gamedata::T_V);
        s.Set(gamedata::CMP_GE, gamedata::T_V, gamedata::T_V);
        // Jumps past game_end while n >= steps is false.
        s.Branch(gamedata::OP_BF, "end");
        s.Call("game_end", 0);
        // Drops the result of game_end, so the stack is as deep here as on the path that jumped to
        // the label.
        s.Popz(gamedata::T_V);
        s.Label("end");
        BytecodeAssembler b;
        for (const Code& x : broadcast) x(b, w);
        std::string error;
        // The names given to the three entries must match those in the event list of obj_main
        // below, which is how each event finds its code.
        w.AddCode(c.Entry("zsc_Object_obj_main_Create_0", 0, 0, 0, &error));
        w.AddCode(s.Entry("zsc_Object_obj_main_Step_0", 0, 0, 0, &error));
        w.AddCode(b.Entry("zsc_Object_obj_main_Other_76", 0, 0, 0, &error));
        // An EXPECT, because the ASSERT macros of GoogleTest need a function that returns void.
        EXPECT_EQ(error, "");
        w.AddObject({.name = "obj_main",
                     .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_main_Create_0"},
                                {gamedata::EV_STEP, 0, "zsc_Object_obj_main_Step_0"},
                                {gamedata::EV_OTHER, 76, "zsc_Object_obj_main_Other_76"}}});
        // Object 0 is obj_main, the one object added. The instance id 100001 is repeated in the
        // layer's list to place the instance on that layer.
        gamedata::RoomDef room{.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0, .id = 100001}}};
        gamedata::RoomLayer stage;
        stage.name = "Stage";
        stage.id = 5;
        stage.depth = 100;
        stage.instances = {100001};
        room.layers = {stage};
        w.AddRoom(room);
        const testsupport::RunResult r =
            RunnerProcessTest::Run({"-game", Write(w)}, {.mergeOutput = true, .timeLimitSeconds = 60});
        return testsupport::ShownLines(r.out, log);
    }
};

TEST_F(SequencePlaybackE2E, ASequenceMadeByScriptPlaysBroadcastsAndFinishes) {
    // This builds code that reads elem wherever it is used, so Create and each Step address the
    // same element.
    const Code id = Self("elem");
    std::string log;
    // The layer is called "Stage" but asked for as "STAGE", so the lookup has to ignore case. For
    // the instance head, the call leaves the sequence instance on the stack and headPosition is
    // read from the stack top. Try wraps the call without arguments because it is expected to
    // throw.
    const std::vector<std::string> shown = Play(
        {
            Let("elem", Call("layer_sequence_create", {Text("STAGE"), Num(10), Num(20), Text("seq_walk")})),
            Show("x", Call("layer_sequence_get_x", {id})),
            Show("exists", Call("sequence_instance_exists", {Num(0)})),
            Show("instance head", [id](BytecodeAssembler& a, GameDataWriter& w) {
                Call("layer_sequence_get_instance", {id})(a, w);
                a.PushVar(Var::On(gamedata::SEL_STACKTOP, "headPosition"));
            }),
            Try("count", Call("layer_sequence_get_x", {})),
            Show("sprite element", Call("layer_sequence_x", {Num(99999), Num(1)})),
        },
        {Show("head", Call("layer_sequence_get_headpos", {id})),
         Show("finished", Call("layer_sequence_is_finished", {id}))},
        5, {Show("message", Call("ds_map_find_value", {[](BytecodeAssembler& a, GameDataWriter&) {
                                                          a.PushVar(Var::Self("event_data"));
                                                      },
                                                      Text("message")}))},
        &log);
    // The head is 0 in Create and already 1 in the first Step, so it moves before the Step event
    // runs. It reaches the length, 4, in the fourth step, where finished turns 1; the fifth shows
    // that it stays there.
    const std::vector<std::string> expected = {
        "x: 10",
        "exists: 1",
        "instance head: 0",
        "count: caught layer_sequence_get_x() - wrong number of arguments",
        "sprite element: -1",
        "head: 1",
        "finished: 0",
        "head: 2",
        "finished: 0",
        "message: left",
        "message: right",
        "head: 3",
        "finished: 0",
        "head: 4",
        "finished: 1",
        "head: 4",
        "finished: 1",
    };
    EXPECT_EQ(shown, expected) << log;
    // An id that is no sequence element throws nothing: the call returns -1 and the reason goes to
    // the log.
    EXPECT_NE(log.find("layer_sequence_x() - invalid sequence element specified"), std::string::npos) << log;
}

TEST_F(SequencePlaybackE2E, SkeletonBuiltinsAnswerWithoutSkeletonData) {
    std::string log;
    // With no Step statements and a limit of 1, the game ends in its first step, so all shown
    // lines come from Create.
    const std::vector<std::string> shown = Play(
        {
            Show("animation", Call("skeleton_animation_get", {})),
            Show("frame", Call("skeleton_animation_get_frame", {Num(0)})),
            Show("set", Call("skeleton_animation_set", {Text("walk")})),
            Show("minmax", Call("skeleton_get_minmax", {})),
            Show("bounds", Call("skeleton_get_bounds", {Num(0)})),
            Show("event frames", Call("skeleton_animation_get_event_frames", {Text("walk"), Text("step")})),
            Try("skin", Call("skeleton_skin_create", {Text("mix"), Num(3)})),
            Try("list", Call("skeleton_animation_list", {Num(0), Num(0)})),
            Try("map", Call("skeleton_bone_data_get", {Text("hip"), Num(77)})),
            Show("draw", Call("draw_skeleton_instance", {Num(424242), Text("walk"), Text("skin"), Num(0)})),
        },
        {}, 1, {}, &log);
    // Queries give neutral values, while a wrong argument type, a sprite without a skeleton and an
    // unknown map are thrown and caught.
    const std::vector<std::string> expected = {
        "animation: ",
        "frame: -1",
        "set: 0",
        "minmax: [ 0,0,0,0 ]",
        "bounds: [ 0,\"\" ]",
        "event frames: [ -1 ]",
        "skin: caught skeleton_skin_create argument 2 incorrect type (number) expecting an Array",
        "list: caught skeleton_animation_list: Sprite is not a Skeleton",
        "map: caught Data structure with index does not exist.",
        "draw: -1",
    };
    EXPECT_EQ(shown, expected) << log;
    // The log spells the function differently from the built-in called above, so the search uses
    // the log's spelling.
    EXPECT_NE(log.find("skeleton_draw_instance: could not find specified instance 424242\n"), std::string::npos)
        << log;
}

}  // namespace
