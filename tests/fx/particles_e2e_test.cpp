// The particle built-ins as a game calls them: a game-data file with "PSEM" and "PSYS" chunks and
// a room whose layer places a particle-system asset, run by the built runner; obj_main's Create
// event calls the built-ins, printing each step's label and then its value (or a console line the
// call printed). A bad particle chunk fails the load with one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/particle_chunks.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Small assembler helpers over one Create event.
struct Script {
    BytecodeAssembler& a;
    GameDataWriter& w;
    int labels = 0;

    void Real(double v) {
        a.PushD(v);
        a.Conv(T_D, T_V);
    }
    void Text(const std::string& t) {
        a.PushS(w.AddString(t));
        a.Conv(T_S, T_V);
    }
    void Local(const std::string& name) { a.PushVar(Var::Local(name)); }
    void StoreLocal(const std::string& name) { a.Pop(Var::Local(name), T_V); }
    void Call(const std::string& f, uint16_t argc) { a.Call(f, argc); }
    void Popz(uint8_t type) { a.Popz(type); }
    // <struct on top>.<member>
    void Member(const std::string& member) { a.PushVar(Var::On(SEL_STACKTOP, member)); }
    // local.<member> = <value pushed by value()>
    void SetMember(const std::string& local, const std::string& member, const std::function<void()>& value) {
        value();
        Local(local);
        a.Pop(Var::On(SEL_STACKTOP, member), T_V);
    }
    void Show() {
        a.Call("show_debug_message", 1);
        a.Popz(T_V);
    }
    // Prints the label, then runs body (which leaves one value to print) inside try/catch; a
    // thrown error prints "error: <message>" instead.
    void Step(const std::string& label, const std::function<void()>& body) {
        const std::string n = std::to_string(labels++);
        Text(label);
        Show();
        a.PushInt(-1);
        a.Conv(T_I, T_V);
        a.PushLabel("catch" + n);
        a.Conv(T_I, T_V);
        a.Call("@@try_hook@@", 2);
        a.Popz(T_V);
        body();
        Show();
        a.Call("@@try_unhook@@", 0);
        a.Popz(T_V);
        a.Branch(OP_B, "end" + n);
        a.Label("catch" + n);
        a.Pop(Var::Local("e"), T_V);
        a.Call("@@finish_catch@@", 0);
        a.Popz(T_V);
        Text("error: ");
        Local("e");
        Member("message");
        a.Op(OP_ADD, T_V, T_V);
        Show();
        a.Label("end" + n);
    }
};

struct GameRun {
    int exitCode = -1;
    std::string out;
};

// E1 bursts 20 at once, E2 streams 2 per update; its first colour has alpha byte 128.
std::vector<ParticleEmitterDef> GameEmitters() {
    ParticleEmitterDef e1;
    e1.name = "E1";
    e1.mode = 1;
    e1.number = 20;
    e1.colours[0] = 0x80123456u;
    ParticleEmitterDef e2;
    e2.name = "E2";
    e2.mode = 0;
    e2.number = 2;
    e2.width = 10;
    return {e1, e2};
}
std::vector<ParticleSystemDef> GameSystems() { return {{.name = "ps_fire", .emitters = {0, 1}}}; }

class ParticlesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zanther_particles_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    GameRun Run(const std::function<void(Script&)>& program, const std::function<void(GameDataImage&)>& corrupt = {}) {
        GameDataWriter w;
        w.variableCounts = {.globals = 4, .instances = 16, .maxLocals = 8};
        BytecodeAssembler create;
        Script s{create, w};
        program(s);
        std::string error;
        w.AddCode(create.Entry("gml_Object_obj_main_Create_0", 8, 0, 0, &error));
        EXPECT_EQ(error, "");
        w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
        RoomLayer effects;
        effects.name = "Effects";
        effects.id = 7;
        effects.type = LAYER_ASSETS;
        effects.depth = 100;
        effects.assetParticles = {{.name = "placed", .system = 0}};
        w.AddRoom({.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}, .layers = {effects}});
        AddParticleChunks(w, GameEmitters(), GameSystems());
        auto image = w.Build(&error);
        EXPECT_TRUE(image) << error;
        if (corrupt) corrupt(*image);
        const fs::path game = folder / "game.win", out = folder / "stdout.txt";
        {
            std::ofstream file(game, std::ios::binary);
            file.write(reinterpret_cast<const char*>(image->bytes.data()), static_cast<std::streamsize>(image->bytes.size()));
        }
        const std::string command = "XDG_DATA_HOME='" + (folder / "data").string() + "' '" + ZANTHER_BINARY +
                                    "' -game '" + game.string() + "' -headless >'" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        GameRun r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadText(out);
        return r;
    }

    fs::path folder;
};

// The lines after each label, in order: {label, printed value}.
std::vector<std::pair<std::string, std::string>> Steps(const std::string& out,
                                                       const std::vector<std::string>& labels) {
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream in(out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        for (const std::string& l : labels)
            if (lines[i] == l) found.emplace_back(l, lines[i + 1]);
    return found;
}

// Leaves particle_get_info(0).emitters[index] on the stack (arguments are pushed last first).
void InfoEmitter(Script& s, int index) {
    s.Real(index);
    s.Real(0);
    s.Call("particle_get_info", 1);
    s.Member("emitters");
    s.Call("array_get", 2);
}

TEST_F(ParticlesE2E, BuiltinsAnswerAsAGameSeesThem) {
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
             s.Call("part_system_create", 1);
             s.StoreLocal("sys");
             s.Local("sys");
             s.Call("part_particles_count", 1);
         }, "20"},
        {"stream after an update", [](Script& s) {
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
        {"info colour word", [](Script& s) {
             InfoEmitter(s, 0);
             s.Member("parttype");
             s.Member("color1");
         }, "2148676694"},
        {"info alpha from the top byte", [](Script& s) {
             InfoEmitter(s, 0);
             s.Member("parttype");
             s.Member("alpha1");
         }, "0.50"},
        {"missing layer name", [](Script& s) { s.Text("Nowhere"); s.Call("part_system_create_layer", 1); }, "-1"},
        {"layer by name", [](Script& s) {
             s.Text("effects");
             s.Call("part_system_create_layer", 1);
             s.Call("part_system_get_layer", 1);
         }, "7"},
        {"stream on no system", [](Script& s) {
             s.Real(1);
             s.Real(0);
             s.Real(0);
             s.Real(99);
             s.Call("part_emitter_stream", 4);
         }, "part_emitter_stream :: particle system does not exist!"},
        {"bursts make their types", [](Script& s) {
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
    const GameRun r = Run([&rows](Script& s) {
        for (const Row& row : rows) s.Step(row.label, [&row, &s] { row.body(s); });
    });
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const auto steps = Steps(r.out, labels);
    ASSERT_EQ(steps.size(), rows.size()) << r.out;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(steps[i].second, rows[i].printed) << rows[i].label;
}

TEST_F(ParticlesE2E, BadParticleChunksFailTheLoadWithOneLine) {
    struct Case {
        const char* name;
        std::function<void(GameDataImage&)> corrupt;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"template index past the emitters",
         [](GameDataImage& image) {
             const uint32_t payload = image.Chunk("PSYS")->payloadOffset;
             image.PutI32(image.U32(payload + 8) + 24, 2);
         },
         "PSYS: particle system 0 names emitter 2 of 2\nFailed to load the game\n"},
        {"negative emitter count",
         [](GameDataImage& image) { image.PutI32(image.Chunk("PSEM")->payloadOffset + 4, -1); },
         "PSEM: negative emitter count -1\nFailed to load the game\n"},
    };
    for (const Case& c : cases) {
        const GameRun r = Run([](Script& s) { s.Real(1); s.Show(); }, c.corrupt);
        EXPECT_NE(r.exitCode, 0) << c.name;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.name << "\n" << r.out;
    }
}

}  // namespace
