// The built zanther binary in a window (offscreen driver) playing a clip from the program folder
// through video_draw, in bytecode: the Create event opens it, every Draw event draws it, and the
// asynchronous Other event shows each video event's type and ends the game at "video_end".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"
#include "video/clip_maker.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;

void PushText(BytecodeAssembler& a, GameDataWriter& w, const std::string& text) {
    // The text goes into the writer's string table and the code pushes its index. The conversion
    // to a variant follows because the calls and the comparison below work on variants.
    a.PushS(w.AddString(text));
    a.Conv(T_S, T_V);
}

GameDataWriter VideoGame(const std::string& clip) {
    GameDataWriter w;
    w.variableCounts = {.globals = 2, .instances = 4, .maxLocals = 2};

    BytecodeAssembler create;  // video_open(clip)
    PushText(create, w, clip);
    create.Call("video_open", 1);
    // A call leaves its result on the stack, so an unused one is popped to keep the stack level.
    create.Popz(T_V);
    w.AddCode(create.Entry("gml_Object_obj_player_Create_0"));

    BytecodeAssembler draw;  // global.drawn = video_draw()
    draw.Call("video_draw", 0);
    draw.Pop(Var::Global("drawn"), T_V);
    w.AddCode(draw.Entry("gml_Object_obj_player_Draw_0"));

    // t = ds_map_find_value(async_load, "type"); show_debug_message(t); if (t == "video_end") game_end()
    BytecodeAssembler async;
    // Arguments are pushed last to first: the key goes before the map.
    PushText(async, w, "type");
    async.PushVar(Var::Self("async_load"));
    async.Call("ds_map_find_value", 2);
    // Kept in a local because the value is used twice, once for the output and once for the
    // comparison.
    async.Pop(Var::Local("t"), T_V);
    async.PushVar(Var::Local("t"));
    async.Call("show_debug_message", 1);
    async.Popz(T_V);
    async.PushVar(Var::Local("t"));
    PushText(async, w, "video_end");
    async.Set(CMP_EQ, T_V, T_V);
    // Jumps past game_end when the comparison is false, so other video events leave the game
    // running.
    async.Branch(OP_BF, "end");
    async.Call("game_end", 0);
    async.Popz(T_V);
    async.Label("end");
    w.AddCode(async.Entry("gml_Object_obj_player_Other_70"));

    // The events find their code by name, so these names must equal the entry names given to
    // AddCode.
    w.AddObject({.name = "obj_player",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_player_Create_0"},
                            {EV_DRAW, 0, "gml_Object_obj_player_Draw_0"},
                            {EV_OTHER, 70, "gml_Object_obj_player_Other_70"}}});
    // Object 0 is obj_player, the first and only object added.
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

TEST(VideoE2E, WindowedRunPlaysAClipThroughDrawToItsEnd) {
    const fs::path folder = testsupport::TestFolder("zanther_video_e2e_");
    videotest::ClipSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.frames = 20;
    spec.colours = {{81, 90, 240}, {145, 54, 34}};
    spec.sound = true;
    ASSERT_TRUE(videotest::MakeClip((folder / "clip.mkv").string(), spec));
    std::string error;
    ASSERT_TRUE(VideoGame((folder / "clip.mkv").string()).WriteFile((folder / "game.win").string(), &error)) << error;

    testsupport::ProgramRun run(folder);
    // The game ends itself on "video_end". The time limit turns a clip that never ends into a
    // failure instead of a hang.
    run.Start({"-game", (folder / "game.win").string()}, {.workingFolder = folder, .leakCheck = false, .timeLimitSeconds = 60});
    const testsupport::RunResult r = run.Finish();
    const std::string& log = r.out;
    EXPECT_EQ(r.exitCode, 0) << log << r.err;
    const size_t start = log.find("video_start\n");
    const size_t created = log.find("; W: 96 H: 64\n");
    // 96 x 64 pixels at 4 bytes each make 24576.
    const size_t sized = log.find("; size: 24576\n");
    const size_t end = log.find("video_end\n");
    EXPECT_NE(start, std::string::npos) << log;
    EXPECT_NE(created, std::string::npos) << log;
    EXPECT_NE(sized, std::string::npos) << log;
    // Fatal, since the search below starts at end + 1, which would wrap round to 0 if nothing had
    // been found.
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_LT(start, end);
    // A second "video_end" after the first would mean that the end was reported twice.
    EXPECT_EQ(log.find("video_end\n", end + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // After a failure the folder stays, with the clip and the game file, for a closer look.
    if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

}  // namespace
