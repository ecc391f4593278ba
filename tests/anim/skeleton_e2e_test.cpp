// Skeletal sprites of the game data as the built runner loads them: a record whose skeleton does
// not read is reported between its rows of "!" and, once the game has started, as one runtime
// error with the count and the last error; a good record gives neither. The runner never crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/script_steps.h"
#include "support/skeleton_rig.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sprite_writer.h"

namespace {

namespace fs = std::filesystem;
namespace gd = gamedata;

using testsupport::RunResult;

class SkeletonE2E : public testsupport::RunnerProcessTest {
protected:
    SkeletonE2E() : RunnerProcessTest("zanther_skeleton_") {}

    // A game of the skeleton sprites whose one room's instance prints "running" and ends the game.
    RunResult Run(const std::vector<std::optional<gd::SpriteDef>>& sprites) {
        gd::GameDataWriter w;
        w.variableCounts = {.globals = 4, .instances = 16, .maxLocals = 8};
        w.AddTexturePageEntry({.width = 32, .height = 16});
        gd::BytecodeAssembler create;
        testsupport::Script s{create, w};
        s.Text("running");
        s.Show();
        s.Call("game_end", 0);
        s.Popz(gd::T_V);
        std::string error;
        w.AddCode(create.Entry("gml_Object_obj_main_Create_0", 8, 0, 0, &error));
        EXPECT_EQ(error, "");
        w.AddObject({.name = "obj_main", .events = {{gd::EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
        w.AddRoom({.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}});
        w.AddChunk("SPRT", gd::BuildSpriteChunk(sprites));
        auto image = w.Build(&error);
        EXPECT_TRUE(image) << error;
        if (!image) return {};
        return RunnerProcessTest::Run({"-game", Write(*image), "-headless"}, {.mergeOutput = true});
    }
    static gd::SpriteDef Rig(const std::string& name, const std::string& json) {
        return gd::SpriteDef{.name = name,
                         .width = 20,
                         .height = 20,
                         .type = 2,
                         .frames = {0},
                         .skeleton = gd::SpriteSkeleton{.format = 2, .json = json, .atlas = testrig::kAtlas, .pages = {{32, 16}}}};
    }
};

TEST_F(SkeletonE2E, ABadSkeletonIsReportedAtLoadAndAfterTheStart) {
    const std::string bar(77, '!');
    struct Case {
        const char* name;
        std::vector<std::optional<gd::SpriteDef>> sprites;
        int errors;  // skeletons that do not read
    } const cases[] = {
        {"good", {Rig("spr_good", testrig::Json())}, 0},
        {"damaged JSON", {Rig("spr_good", testrig::Json()), Rig("spr_bad", testrig::Json().substr(0, 120))}, 1},
        {"two bad", {Rig("spr_cut", "{\"skeleton\": "), Rig("spr_bad", testrig::Json().substr(0, 120))}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = Run(c.sprites);
        EXPECT_EQ(r.signal, 0) << r.out;
        const size_t report = r.out.find("Spine Errors Detected: ");
        if (c.errors == 0) {
            EXPECT_EQ(r.out.find("Spine Error"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("running"), std::string::npos) << r.out;
            continue;
        }
        const size_t line = r.out.find(bar + "\n" + bar + "\nSpine Error Detected: spr_bad - ");
        ASSERT_NE(line, std::string::npos) << r.out;
        ASSERT_NE(report, std::string::npos) << r.out;
        EXPECT_LT(line, report);
        EXPECT_NE(r.out.find("Spine Errors Detected: " + std::to_string(c.errors) +
                             " errors found - last error:\nSpine Error Detected: spr_bad - "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\n see console output for further errors"), std::string::npos) << r.out;
    }
}

}  // namespace
