// The curve built-ins and the curve script view as a game calls them: a game-data file with an
// "ACRV" chunk whose obj_main Create event calls the built-ins, run by the built runner. Each
// step prints its label and then its value, or the message of the error it raised.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/gamedata/anim_curve_chunk.h"
#include "support/script_steps.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;

using testsupport::RunResult;
using testsupport::Script;
using testsupport::Steps;

// Each test assembles a script into the Create event of a game with one object and one room,
// writes the file and runs it headless in the runner, so all it can check is what came out and the
// exit code.
class AnimCurveE2E : public testsupport::RunnerProcessTest {
protected:
    AnimCurveE2E() : RunnerProcessTest("zanther_animcurve_") {}

    // The program callback emits bytecode into the assembler; none of the script runs here. The
    // corrupt callback, when given, edits the finished image after the writer is done with it. A
    // failed build is recorded and gives an empty result.
    RunResult Run(const std::function<void(Script&)>& program, const std::vector<AnimCurveDef>& curves,
                  const std::function<void(GameDataImage&)>& corrupt = {}) {
        GameDataWriter w;
        w.variableCounts = {.globals = 4, .instances = 16, .maxLocals = 8};
        BytecodeAssembler create;
        Script s{create, w};
        program(s);
        std::string error;
        w.AddCode(create.Entry("gml_Object_obj_main_Create_0", 8, 0, 0, &error));
        EXPECT_EQ(error, "");
        // The event finds its code by name, so this string must stay equal to the one given to
        // Entry above. The room's instance refers to object 0, the first one added.
        w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
        w.AddRoom({.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}});
        AddAnimCurveChunk(w, curves);
        auto image = w.Build(&error);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function must return a RunResult; the next line does the early exit instead.
        EXPECT_TRUE(image) << error;
        if (!image) return {};
        if (corrupt) corrupt(*image);
        // The qualified name is needed because the Run above hides the one in the base class.
        return RunnerProcessTest::Run({"-game", Write(*image), "-headless"}, {.mergeOutput = true});
    }
};

// The only curve added, so the scripts reach it as index 0. Over positions 0 to 1, channel x rises
// from 0 to 10 and channel y from 4 to 8.
std::vector<AnimCurveDef> GameCurves() {
    return {{.name = "bounce",
             .channels = {{.name = "x", .points = {{0, 0}, {1, 10}}}, {.name = "y", .points = {{0, 4}, {1, 8}}}}}};
}

// The rows become one program run in a single process, so their order matters: later rows use the
// locals c, g, ch and p1 that earlier ones stored, and see the changes made to them.
TEST_F(AnimCurveE2E, BuiltinsAnswerAndRefuseAsAGameSeesThem) {
    struct Row {
        std::string label;
        std::function<void(Script&)> body;
        // The whole text the step must print: a value, or "error: " followed by the message.
        std::string printed;
    };
    const std::vector<Row> rows = {
        {"destroy game curve", [](Script& s) { s.Real(0); s.Call("animcurve_destroy", 1); },
         "error: animcurve_destroy() - can't delete a curve created in the IDE"},
        {"game curve kept", [](Script& s) { s.Real(0); s.Call("animcurve_exists", 1); }, "1"},
        {"asset type", [](Script& s) { s.Text("bounce"); s.Call("asset_get_type", 1); }, "12"},
        {"asset index", [](Script& s) { s.Text("bounce"); s.Call("asset_get_index", 1); }, "0"},
        {"evaluate x", [](Script& s) {
             // Arguments are pushed last one first. The 0.25 waits on the stack while
             // get_channel(0, "x") takes the two values above it, then becomes the second argument
             // of the evaluation: a quarter of the way from 0 to 10 is 2.5.
             s.Real(0.25);
             s.Text("x");
             s.Real(0);
             s.Call("animcurve_get_channel", 2);
             s.Call("animcurve_channel_evaluate", 2);
         }, "2.50"},
        {"channel index", [](Script& s) { s.Text("y"); s.Real(0); s.Call("animcurve_get_channel_index", 2); }, "1"},
        {"no such channel name", [](Script& s) { s.Text("z"); s.Real(0); s.Call("animcurve_get_channel", 2); }, "-1"},
        {"channel index out of range", [](Script& s) { s.Real(5); s.Real(0); s.Call("animcurve_get_channel", 2); },
         "error: animcurve_get_channel() - specified channel index out of range"},
        {"channel of no curve", [](Script& s) { s.Real(0); s.Real(99); s.Call("animcurve_get_channel", 2); }, "-1"},
        {"get no curve", [](Script& s) { s.Real(99); s.Call("animcurve_get", 1); },
         "error: animcurve_get() - specified curve not valid"},
        {"evaluate a curve", [](Script& s) {
             // Here the curve itself, not one of its channels, arrives as the first argument.
             s.Real(0.5);
             s.Real(0);
             s.Call("animcurve_get", 1);
             s.Call("animcurve_channel_evaluate", 2);
         }, "error: animcurvechannel_evaluate() - first parameter is not valid animation curve channel"},
        {"created curve", [](Script& s) {
             s.Call("animcurve_create", 0);
             s.StoreLocal("c");
             s.SetMember("c", "name", [&s] { s.Text("temp"); });
             s.Local("c");
             s.Call("animcurve_destroy", 1);
             // Drops the result of animcurve_destroy, so that the answer of animcurve_exists is
             // the one value left for the step.
             s.Popz(T_V);
             s.Local("c");
             s.Call("animcurve_exists", 1);
         }, "0"},
        {"destroyed curve still got", [](Script& s) {
             // The local c still holds the curve struct destroyed in the row before; animcurve_get
             // accepts it and its name can still be read.
             s.Local("c");
             s.Call("animcurve_get", 1);
             s.Member("name");
         }, "temp"},
        {"channels entry not a channel", [](Script& s) {
             s.Real(0);
             s.Call("animcurve_get", 1);
             s.StoreLocal("g");
             s.SetMember("g", "channels", [&s] {
                 // Pushed last one first, so the array is [new channel, 3] and the number sits at
                 // entry 1, the one the message names.
                 s.Real(3);
                 s.Call("animcurve_channel_new", 0);
                 s.Call("@@NewZSCArray@@", 2);
             });
             // Reached only if the assignment raises nothing; the step would then print 0 and the
             // row would fail.
             s.Real(0);
         }, "error: Entry 1 in array passed to channels property is not an animation curve channel"},
        {"channels kept", [](Script& s) {
             s.Local("g");
             s.Member("channels");
             s.Call("array_length", 1);
         }, "2"},
        {"new channel of type 7", [](Script& s) {
             s.Call("animcurve_channel_new", 0);
             s.StoreLocal("ch");
             s.Call("animcurve_point_new", 0);
             s.StoreLocal("p0");
             s.Call("animcurve_point_new", 0);
             s.StoreLocal("p1");
             s.SetMember("p1", "posx", [&s] { s.Real(1); });
             s.SetMember("p1", "value", [&s] { s.Real(10); });
             s.SetMember("ch", "type", [&s] { s.Real(7); });
             s.SetMember("ch", "points", [&s] {
                 // Pushing p1 before p0 gives [p0, p1]. The untouched p0 counts as position 0,
                 // value 0, so at 0.25 the way to (1, 10) gives 2.5: type 7 evaluates as a
                 // straight line.
                 s.Local("p1");
                 s.Local("p0");
                 s.Call("@@NewZSCArray@@", 2);
             });
             s.Real(0.25);
             s.Local("ch");
             s.Call("animcurve_channel_evaluate", 2);
         }, "2.50"},
        {"point changed", [](Script& s) {
             // The points array is not assigned again, so the new result, half of 20, shows that
             // the channel reads the point's present value and not one kept from the earlier
             // evaluation.
             s.SetMember("p1", "value", [&s] { s.Real(20); });
             s.Real(0.5);
             s.Local("ch");
             s.Call("animcurve_channel_evaluate", 2);
         }, "10"},
        {"catmull-rom without iterations", [](Script& s) {
             // With no iterations the result at 0.1 is 20, the value of the last point; a straight
             // line would give 2.
             s.SetMember("ch", "type", [&s] { s.Real(1); });
             s.SetMember("ch", "iterations", [&s] { s.Real(0); });
             s.Real(0.1);
             s.Local("ch");
             s.Call("animcurve_channel_evaluate", 2);
         }, "20"},
        {"unnamed channel", [](Script& s) {
             s.Local("ch");
             s.Member("name");
         }, ""},
    };
    std::vector<std::string> labels;
    for (const Row& r : rows) labels.push_back(r.label);
    const RunResult r = Run(
        [&rows](Script& s) {
            for (const Row& row : rows) s.Step(row.label, [&row, &s] { row.body(s); });
        },
        GameCurves());
    const auto steps = Steps(r.out, labels);
    // Fatal, since the loop below indexes steps by row; a run that stopped early would otherwise
    // be read past its end.
    ASSERT_EQ(steps.size(), rows.size()) << r.out;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(steps[i].second, rows[i].printed) << rows[i].label;
}

TEST_F(AnimCurveE2E, ABadCurveChunkFailsTheLoadWithOneLine) {
    const RunResult r = Run([](Script& s) { s.Real(1); s.Show(); }, GameCurves(), [](GameDataImage& image) {
        const uint32_t payload = image.Chunk("ACRV")->payloadOffset;
        // The word at payload + 8 holds the offset of the first curve, and the count lies 8 bytes
        // into that record. The -3 written here is the number the message must repeat.
        image.PutI32(image.U32(payload + 8) + 8, -3);  // the first curve's channel count
    });
    EXPECT_NE(r.exitCode, 0);
    // One string spans both lines, so nothing may be printed between the reason and the final
    // failure line; output before them is allowed.
    EXPECT_NE(r.out.find("ACRV: negative channel count -3\nFailed to load the game\n"), std::string::npos) << r.out;
}

}  // namespace
