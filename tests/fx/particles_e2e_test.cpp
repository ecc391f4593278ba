// The particle built-ins as a game calls them: a game-data file with "PSEM" and "PSYS" chunks and
// a room whose layer places a particle-system asset, run by the built runner; obj_main's Create
// event calls the built-ins, printing each step's label and then its value (or a console line the
// call printed). A bad particle chunk fails the load with one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/script_steps.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/particle_chunks.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;

using testsupport::RunResult;
using testsupport::Script;
using testsupport::Steps;

// E1 bursts 20 at once, E2 streams 2 per update from a region 10 wide and 4 high centred on
// (0, 3); E1's first colour has alpha byte 128 and its particles take a random image.
std::vector<ParticleEmitterDef> GameEmitters() {
    ParticleEmitterDef e1;
    e1.name = "E1";
    // Mode 1 bursts the number once when a system is made from the asset; mode 0, used by E2,
    // makes its number again at every update.
    e1.mode = 1;
    e1.number = 20;
    // Read as an unsigned number this word is 2148676694, and its top byte gives an alpha of 128 /
    // 255, about 0.50; the rows on E1's colour and alpha expect just these two.
    e1.colours[0] = 0x80123456u;
    e1.randomImage = 1;
    ParticleEmitterDef e2;
    e2.name = "E2";
    e2.mode = 0;
    e2.number = 2;
    // With the centre at (0, 3) the region runs from -5 to 5 across and from 3 - 2 = 1 to 3 + 2 =
    // 5 down, which are the four bounds particle_get_info has to report.
    e2.width = 10;
    e2.height = 4;
    e2.centreY = 3;
    // The order counts: the system below names its emitters by their index in this list, E1 as 0
    // and E2 as 1.
    return {e1, e2};
}
// The only system asset, so its id is 0 and an id of 1 is already past the table.
std::vector<ParticleSystemDef> GameSystems() { return {{.name = "ps_fire", .emitters = {0, 1}}}; }

// Builds a game-data file around bytecode written by the test, hands it to the runner as a
// separate process and gives back the exit code and output for the tests to split into steps.
class ParticlesE2E : public testsupport::RunnerProcessTest {
protected:
    ParticlesE2E() : RunnerProcessTest("zanther_particles_") {}

    // obj_main's Create runs program in the first room; with next, a second room follows whose
    // obj_next runs next in its Create (both rooms have the layer "Effects").
    RunResult Run(const std::function<void(Script&)>& program, const std::function<void(GameDataImage&)>& corrupt = {},
                  const std::function<void(Script&)>& next = {}) {
        GameDataWriter w;
        w.variableCounts = {.globals = 4, .instances = 16, .maxLocals = 8};
        BytecodeAssembler create;
        // Script appends its calls to the assembler, so running program here only writes bytecode;
        // the calls themselves happen later, in the runner's process.
        Script s{create, w};
        program(s);
        std::string error;
        // Taken after program has run, since the entry holds the bytecode assembled so far. The
        // event of the object finds its code by this name, so the two strings must match.
        w.AddCode(create.Entry("gml_Object_obj_main_Create_0", 8, 0, 0, &error));
        EXPECT_EQ(error, "");
        w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
        if (next) {
            BytecodeAssembler second;
            Script n{second, w};
            next(n);
            w.AddCode(second.Entry("gml_Object_obj_next_Create_0", 8, 0, 0, &error));
            EXPECT_EQ(error, "");
            // Added second, which makes it object 1, the number by which the second room places
            // its instance.
            w.AddObject({.name = "obj_next", .events = {{EV_CREATE, 0, "gml_Object_obj_next_Create_0"}}});
        }
        RoomLayer effects;
        effects.name = "Effects";
        // The two rooms give their layers different ids, 7 here and 9 in the next one, so a
        // printed layer id tells which room's layer a system stands on.
        effects.id = 7;
        effects.type = LAYER_ASSETS;
        effects.depth = 100;
        // Places system asset 0 on the layer when the room starts, before any built-in is called;
        // that system gets id 0 and those made by the script follow from 1.
        effects.assetParticles = {{.name = "placed", .system = 0}};
        w.AddRoom({.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}, .layers = {effects}});
        if (next) {
            RoomLayer again;
            // Written in lower case on purpose: a system carried over from "Effects" must find
            // this layer although the case differs.
            again.name = "effects";
            again.id = 9;
            again.type = LAYER_ASSETS;
            again.depth = -40;
            w.AddRoom({.name = "rm_next", .instances = {{.x = 1, .y = 1, .object = 1}}, .layers = {again}});
        }
        AddParticleChunks(w, GameEmitters(), GameSystems());
        auto image = w.Build(&error);
        EXPECT_TRUE(image) << error;
        // The failed expectation above has already recorded the error; an empty result lets the
        // caller go on to its own checks without touching a missing image.
        if (!image) return {};
        // Changes are made to the finished image, so the offsets a case looks up are those of the
        // file about to be written.
        if (corrupt) corrupt(*image);
        // The class name is needed because this Run hides the one of the base class. Merged output
        // puts console lines and printed values in one text, where the steps are looked for.
        return RunnerProcessTest::Run({"-game", Write(*image), "-headless"}, {.mergeOutput = true});
    }
};

// Leaves particle_get_info(0).emitters[index] on the stack (arguments are pushed last first).
void InfoEmitter(Script& s, int index) {
    // The index goes in first and waits at the bottom of the stack while particle_get_info(0) is
    // called and its emitters are fetched on top of it; array_get then finds the array as its
    // first argument and the index as its second.
    s.Real(index);
    s.Real(0);
    s.Call("particle_get_info", 1);
    s.Member("emitters");
    s.Call("array_get", 2);
}

// All rows become one Create event and run in order in a single process, so the systems, types and
// locals of a row are still there for the rows after it.
TEST_F(ParticlesE2E, BuiltinsAnswerAsAGameSeesThem) {
    // A body leaves one value on the stack for the step to print, or makes a call that prints a
    // console line of its own; printed is the text expected either way.
    struct Row {
        std::string label;
        std::function<void(Script&)> body;
        std::string printed;
    };
    const std::vector<Row> rows = {
        // The room's layer made system 0 from the asset: E1's burst is there at once.
        {"placed system", [](Script& s) { s.Real(0); s.Call("part_particles_count", 1); }, "20"},
        {"placed on its layer", [](Script& s) { s.Real(0); s.Call("part_system_get_layer", 1); }, "7"},
        {"asset id past the table", [](Script& s) { s.Real(1); s.Call("part_system_create", 1); }, "-1"},
        {"from the asset", [](Script& s) {
             s.Real(0);
             // Making a system from the asset fires E1's burst at once, hence 20 particles before
             // any update. The id is kept in a local for the rows that follow.
             s.Call("part_system_create", 1);
             s.StoreLocal("sys");
             s.Local("sys");
             s.Call("part_particles_count", 1);
         }, "20"},
        {"stream after an update", [](Script& s) {
             // The update adds E2's two particles to the 20 already there and does not repeat E1's
             // burst, so 22. Its result is popped to leave only the count on the stack.
             s.Local("sys");
             s.Call("part_system_update", 1);
             s.Popz(T_V);
             s.Local("sys");
             s.Call("part_particles_count", 1);
         }, "22"},
        {"two emitters", [](Script& s) { s.Real(1); s.Local("sys"); s.Call("part_emitter_exists", 2); }, "1"},
        {"no third emitter", [](Script& s) { s.Real(2); s.Local("sys"); s.Call("part_emitter_exists", 2); }, "0"},
        {"asset by name", [](Script& s) { s.Text("ps_fire"); s.Call("asset_get_index", 1); }, "0"},
        {"info name", [](Script& s) { s.Real(0); s.Call("particle_get_info", 1); s.Member("name"); }, "ps_fire"},
        {"info second emitter", [](Script& s) { InfoEmitter(s, 1); s.Member("name"); }, "E2"},
        {"info region left", [](Script& s) { InfoEmitter(s, 1); s.Member("xmin"); }, "-5"},
        {"info region right", [](Script& s) { InfoEmitter(s, 1); s.Member("xmax"); }, "5"},
        {"info region top", [](Script& s) { InfoEmitter(s, 1); s.Member("ymin"); }, "1"},
        {"info region bottom", [](Script& s) { InfoEmitter(s, 1); s.Member("ymax"); }, "5"},
        {"info colour word", [](Script& s) {
             // The whole 32-bit word comes back, alpha byte included, and as an unsigned number:
             // taken as a signed one it would print as -2146290602.
             InfoEmitter(s, 0);
             s.Member("parttype");
             s.Member("color1");
         }, "2148676694"},
        {"info random image", [](Script& s) {
             InfoEmitter(s, 0);
             s.Member("parttype");
             s.Member("random");
         }, "1"},
        {"info no random image", [](Script& s) {
             InfoEmitter(s, 1);
             s.Member("parttype");
             s.Member("random");
         }, "0"},
        {"info alpha from the top byte", [](Script& s) {
             InfoEmitter(s, 0);
             s.Member("parttype");
             s.Member("alpha1");
         }, "0.50"},
        {"missing layer name", [](Script& s) { s.Text("Nowhere"); s.Call("part_system_create_layer", 1); }, "-1"},
        {"layer by name", [](Script& s) {
             // The name is matched without regard to case. The new system's id stays on the stack
             // and serves directly as the argument of part_system_get_layer.
             s.Text("effects");
             s.Call("part_system_create_layer", 1);
             s.Call("part_system_get_layer", 1);
         }, "7"},
        {"layer by id", [](Script& s) {
             s.Real(7);
             s.Call("part_system_create_layer", 1);
             s.Call("part_system_get_layer", 1);
         }, "7"},
        {"missing layer id", [](Script& s) { s.Real(999); s.Call("part_system_create_layer", 1); }, "-1"},
        {"layer and asset", [](Script& s) {
             // Pushed last first, this is part_system_create_layer("effects", 1, 0): the layer,
             // the persistent flag and the asset.
             s.Real(0);
             s.Real(1);
             s.Text("effects");
             s.Call("part_system_create_layer", 3);
             s.StoreLocal("onLayer");
             s.Local("onLayer");
             s.Call("part_particles_count", 1);
         }, "20"},
        {"its layer", [](Script& s) { s.Local("onLayer"); s.Call("part_system_get_layer", 1); }, "7"},
        {"its two emitters", [](Script& s) { s.Real(1); s.Local("onLayer"); s.Call("part_emitter_exists", 2); }, "1"},
        {"layer and no such asset", [](Script& s) {
             // The layer exists but asset 1 does not, and the call must answer -1 instead of
             // making an empty system.
             s.Real(1);
             s.Real(1);
             s.Text("effects");
             s.Call("part_system_create_layer", 3);
         }, "-1"},
        {"layer and a negative asset", [](Script& s) {
             s.Real(-1);
             s.Real(0);
             s.Real(7);
             s.Call("part_system_create_layer", 3);
         }, "-1"},
        {"stream on no system", [](Script& s) {
             // Reads as part_emitter_stream(99, 0, 0, 1); no system 99 was ever made, so what is
             // looked for is the line on the console and not a value.
             s.Real(1);
             s.Real(0);
             s.Real(0);
             s.Real(99);
             s.Call("part_emitter_stream", 4);
         }, "part_emitter_stream :: particle system does not exist!"},
        {"bursts make their types", [](Script& s) {
             // Effect kind 12 makes no particles, yet the call still sets up the types of the
             // bursts. Those are 35; with one type for each of the asset's two emitters the ids
             // run from 0 to 36, so 36 exists and 37, asked next, does not.
             s.Real(0);
             s.Real(1);
             s.Real(0);
             s.Real(0);
             s.Real(12);
             s.Call("effect_create_above", 5);
             s.Popz(T_V);
             s.Real(36);
             s.Call("part_type_exists", 1);
         }, "1"},
        {"and no more", [](Script& s) { s.Real(37); s.Call("part_type_exists", 1); }, "0"},
    };
    std::vector<std::string> labels;
    for (const Row& r : rows) labels.push_back(r.label);
    const RunResult r = Run([&rows](Script& s) {
        for (const Row& row : rows) s.Step(row.label, [&row, &s] { row.body(s); });
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const auto steps = Steps(r.out, labels);
    // Must stop the test on a mismatch, as the loop below indexes the steps by row.
    ASSERT_EQ(steps.size(), rows.size()) << r.out;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(steps[i].second, rows[i].printed) << rows[i].label;
}

// Systems 0 (placed by the first room), 1 (made on "Effects", persistent), 2 and 3 (the effect
// bursts' below and above systems): in the next room the placed one is gone, the persistent one
// stands on that room's layer of the same name, and the bursts' particles were cleared.
TEST_F(ParticlesE2E, SystemsCrossARoomChange) {
    const std::vector<std::string> labels = {"before", "placed", "carried layer", "carried particles", "burst"};
    const RunResult r = Run(
        [](Script& s) {
            // The 1 makes the system persistent, which is what lets it cross into the next room.
            // It gets id 1, as the placed system holds 0.
            s.Real(1);
            s.Text("Effects");
            s.Call("part_system_create_layer", 2);
            s.StoreLocal("sys");
            // The arguments of part_particles_create(sys, 10, 10, type, 5) in reverse;
            // part_type_create is called in the middle so that its result lands in the place of
            // the type.
            s.Real(5);
            s.Call("part_type_create", 0);
            s.Real(10);
            s.Real(10);
            s.Local("sys");
            s.Call("part_particles_create", 5);
            s.Popz(T_V);
            // This is effect_create_above(3, 50, 50, 2, 0): kind 3 at size 2 makes 250 particles,
            // all in the above system, whose id is 3.
            s.Real(0);
            s.Real(2);
            s.Real(50);
            s.Real(50);
            s.Real(3);
            s.Call("effect_create_above", 5);
            s.Popz(T_V);
            s.Step("before", [&s] { s.Real(3); s.Call("part_particles_count", 1); });
            s.Call("room_goto_next", 0);
            s.Popz(T_V);
        },
        {},
        [](Script& s) {
            s.Step("placed", [&s] { s.Real(0); s.Call("part_system_exists", 1); });
            // Expects 9, the id of this room's layer; 7 would mean that the system still pointed
            // at the layer it was made on.
            s.Step("carried layer", [&s] { s.Real(1); s.Call("part_system_get_layer", 1); });
            s.Step("carried particles", [&s] { s.Real(1); s.Call("part_particles_count", 1); });
            s.Step("burst", [&s] { s.Real(3); s.Call("part_particles_count", 1); });
            s.Call("game_end", 0);
            s.Popz(T_V);
        });
    // Comparing the whole list also catches a step that is absent or out of order, for instance
    // when the second room is never reached.
    const auto steps = Steps(r.out, labels);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"before", "250"}, {"placed", "0"}, {"carried layer", "9"}, {"carried particles", "5"}, {"burst", "0"}};
    EXPECT_EQ(steps, expected) << r.out;
}

// A system made on a layer of a persistent room leaves that layer when the room ends: back in the
// room, the layer holds the one element the system was given again, not the one it had as well.
TEST_F(ParticlesE2E, ASystemLeavesTheLayerOfAKeptRoom) {
    // Assembled by hand because Run offers neither Step events nor a persistent room, and the test
    // has to leave a room and come back to it.
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 16, .maxLocals = 8};
    // Leaves the number of elements on "Effects" in the current room on the stack. Both rooms have
    // a layer of that name, so the same code counts in either.
    const auto count = [](Script& s) {
        s.Text("Effects");
        s.Call("layer_get_all_elements", 1);
        s.Call("array_length", 1);
    };
    std::string error;
    BytecodeAssembler create;
    Script c{create, w};
    // The global tells obj_main's Step which visit it is in. Create sets it once only: the
    // persistent room keeps its instance, so coming back does not run Create again and reset it.
    c.Real(0);
    create.Pop(Var::Global("back"), T_V);
    c.Real(1);
    c.Text("Effects");
    c.Call("part_system_create_layer", 2);
    c.Popz(T_V);
    c.Step("before", [&] { count(c); });
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0", 8, 0, 0, &error));
    // obj_main's first step leaves for rm_next, whose obj_next comes back at once.
    BytecodeAssembler step;
    Script m{step, w};
    // With back at 1 the branch goes to the label that prints the results and ends the game; with
    // 0 the event asks for the next room and jumps over that part.
    step.PushVar(Var::Global("back"));
    m.Real(1);
    step.Set(CMP_EQ, T_V, T_V);
    step.Branch(OP_BT, "back");
    m.Call("room_goto_next", 0);
    m.Popz(T_V);
    step.Branch(OP_B, "end");
    step.Label("back");
    // One element is expected here; a leftover from the first visit beside the newly given one
    // would make it 2.
    m.Step("back", [&] { count(m); });
    m.Step("its layer", [&] { m.Real(0); m.Call("part_system_get_layer", 1); });
    m.Call("game_end", 0);
    m.Popz(T_V);
    step.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0", 8, 0, 0, &error));
    BytecodeAssembler next;
    Script n{next, w};
    n.Step("next room", [&] { count(n); });
    // Set before leaving, so that the first step obj_main takes on return already sees the second
    // visit.
    n.Real(1);
    next.Pop(Var::Global("back"), T_V);
    // Room 0 is rm_main, the first room added to the file.
    n.Real(0);
    n.Call("room_goto", 1);
    n.Popz(T_V);
    w.AddCode(next.Entry("gml_Object_obj_next_Step_0", 8, 0, 0, &error));
    EXPECT_EQ(error, "");
    w.AddObject({.name = "obj_main",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}, {EV_STEP, 0, "gml_Object_obj_main_Step_0"}}});
    w.AddObject({.name = "obj_next", .events = {{EV_STEP, 0, "gml_Object_obj_next_Step_0"}}});
    // No asset is placed on this layer, so it starts out empty: the system made in Create has id 0
    // and is the one element counted.
    RoomLayer effects{.name = "Effects", .id = 7, .type = LAYER_ASSETS, .depth = 100};
    w.AddRoom({.name = "rm_main", .persistent = true, .instances = {{.x = 8, .y = 6, .object = 0}}, .layers = {effects}});
    RoomLayer again{.name = "Effects", .id = 9, .type = LAYER_ASSETS, .depth = -40};
    w.AddRoom({.name = "rm_next", .instances = {{.x = 1, .y = 1, .object = 1}}, .layers = {again}});
    AddParticleChunks(w, GameEmitters(), GameSystems());
    auto image = w.Build(&error);
    // Stops here on a failed build, since the image is dereferenced just below.
    ASSERT_TRUE(image) << error;
    const RunResult run = RunnerProcessTest::Run({"-game", Write(*image)}, {.mergeOutput = true});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"before", "1"}, {"next room", "1"}, {"back", "1"}, {"its layer", "7"}};
    EXPECT_EQ(Steps(run.out, {"before", "next room", "back", "its layer"}), expected) << run.out;
}

// Each case starts from the same valid file and spoils one number in it, so the message can only
// come from that number.
TEST_F(ParticlesE2E, BadParticleChunksFailTheLoadWithOneLine) {
    struct Case {
        const char* name;
        std::function<void(GameDataImage&)> corrupt;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"template index past the emitters",
         [](GameDataImage& image) {
             // The word 8 bytes into the chunk's payload is used as the position of the system's
             // record in the file, and 24 bytes into that record lies an emitter index. The file
             // has two emitters, 0 and 1, so 2 is the first index out of range.
             const uint32_t payload = image.Chunk("PSYS")->payloadOffset;
             image.PutI32(image.U32(payload + 8) + 24, 2);
         },
         "PSYS: particle system 0 names emitter 2 of 2\nFailed to load the game\n"},
        {"negative emitter count",
         [](GameDataImage& image) { image.PutI32(image.Chunk("PSEM")->payloadOffset + 4, -1); },
         "PSEM: negative emitter count -1\nFailed to load the game\n"},
    };
    for (const Case& c : cases) {
        // The program would show 1 if the game started despite the bad chunk.
        const RunResult r = Run([](Script& s) { s.Real(1); s.Show(); }, c.corrupt);
        EXPECT_NE(r.exitCode, 0) << c.name;
        // The expected text holds both lines in one string, so the runner may print nothing
        // between the chunk's message and the failure line.
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.name << "\n" << r.out;
    }
}

}  // namespace
