// The built runner on writer-made physics games: objects whose events (bytecode) call the physics
// built-ins and read the phy_* variables as a game would. The driver object's Step event counts
// frames in global.f and runs each frame's statements; every checked value is printed as one line
// "> <label>: <value>", and an error caught around a statement prints "> <label>: caught <message>".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sprite_writer.h"

namespace {

namespace fs = std::filesystem;
using gamedata::BytecodeAssembler;
using gamedata::GameDataWriter;
using Asm = gamedata::Var;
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
    return [name](BytecodeAssembler& a, GameDataWriter&) { a.PushVar(Asm::Self(name)); };
}
Code Glob(const std::string& name) {
    return [name](BytecodeAssembler& a, GameDataWriter&) { a.PushVar(Asm::Global(name)); };
}
Code Call(const std::string& fn, std::vector<Code> args = {}) {
    return [fn, args](BytecodeAssembler& a, GameDataWriter& w) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(a, w);
        a.Call(fn, static_cast<uint16_t>(args.size()));
    };
}
// object.member (object an instance id)
Code Member(Code object, const std::string& member) {
    return [object, member](BytecodeAssembler& a, GameDataWriter& w) {
        object(a, w);
        a.PushVar(Asm::On(gamedata::SEL_STACKTOP, member));
    };
}
// self.name[index]
Code At(const std::string& name, int32_t index) {
    return [name, index](BytecodeAssembler& a, GameDataWriter&) {
        a.PushInt(index);
        a.PushVar(Asm::Self(name).Indexed());
    };
}
Code Binary(uint8_t op, Code l, Code r) {
    return [op, l, r](BytecodeAssembler& a, GameDataWriter& w) {
        l(a, w);
        r(a, w);
        a.Op(op, gamedata::T_V, gamedata::T_V);
    };
}
Code Sub(Code l, Code r) { return Binary(gamedata::OP_SUB, l, r); }
Code Mul(Code l, Code r) { return Binary(gamedata::OP_MUL, l, r); }
// round(value x 1000): small distances printed as whole thousandths.
Code Milli(Code v) { return Call("round", {Mul(v, Num(1000))}); }
Code Let(const std::string& name, Code value) {
    return [name, value](BytecodeAssembler& a, GameDataWriter& w) {
        value(a, w);
        a.Pop(Asm::Self(name), gamedata::T_V);
    };
}
Code LetGlobal(const std::string& name, Code value) {
    return [name, value](BytecodeAssembler& a, GameDataWriter& w) {
        value(a, w);
        a.Pop(Asm::Global(name), gamedata::T_V);
    };
}
Code Do(Code call) {
    return [call](BytecodeAssembler& a, GameDataWriter& w) {
        call(a, w);
        a.Popz(gamedata::T_V);
    };
}
Code Show(const std::string& label, Code value) {
    return [label, value](BytecodeAssembler& a, GameDataWriter& w) {
        Text("> " + label + ": ")(a, w);
        Call("string", {value})(a, w);
        a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
        a.Call("show_debug_message", 1);
        a.Popz(gamedata::T_V);
    };
}
int s_labels = 0;
// if (left == right) { body }
Code IfEq(Code left, Code right, std::vector<Code> body) {
    const std::string end = "if" + std::to_string(++s_labels);
    return [left, right, body, end](BytecodeAssembler& a, GameDataWriter& w) {
        left(a, w);
        right(a, w);
        a.Set(gamedata::CMP_EQ, gamedata::T_V, gamedata::T_V);
        a.Branch(gamedata::OP_BF, end);
        for (const Code& c : body) c(a, w);
        a.Label(end);
    };
}
Code Try(const std::string& label, Code body) {
    const std::string id = std::to_string(++s_labels);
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
        a.Pop(Asm::Local("e"), gamedata::T_V);
        a.Call("@@finish_catch@@", 0);
        a.Popz(gamedata::T_V);
        Show(label, [](BytecodeAssembler& a2, GameDataWriter& w2) {
            Text("caught ")(a2, w2);
            a2.PushVar(Asm::Local("e"));
            a2.PushVar(Asm::On(gamedata::SEL_STACKTOP, "message"));
            a2.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
        })(a, w);
        a.Label("end" + id);
    };
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An object of the game: object 0 is always obj_main, the driver (no sprite, no physics).
struct Obj {
    std::string name;
    gamedata::ObjectPhysics physics{};
    int32_t parent = -1;
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::vector<Code>>> events{};
};

// A 16 x 16 physics box outline (clockwise on screen) and a circle of centre (8, 8), radius 8.
gamedata::ObjectPhysics Box(float density) {
    gamedata::ObjectPhysics p{.enabled = true, .shape = 1, .density = density, .restitution = 0, .linearDamping = 0,
                              .angularDamping = 0};
    p.vertices = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    return p;
}

class PhysicsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("zanther_phys_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // frames: statements of the driver's Create (frame 0) and Step events (frame k >= 1); the game
    // ends after the last frame listed. Returns the "> " lines; other output lines go to *log.
    std::vector<std::string> Run(const std::map<int, std::vector<Code>>& frames, const std::vector<Obj>& objects,
                                 gamedata::RoomDef room, std::string* log = nullptr) {
        GameDataWriter w;
        w.variableCounts = {.globals = 16, .instances = 64, .maxLocals = 4};
        gamedata::SpriteDef sprite{.name = "spr_box", .width = 16, .height = 16, .bboxRight = 15, .bboxBottom = 15};
        w.AddChunk("SPRT", gamedata::BuildSpriteChunk({sprite}));
        std::string error;
        BytecodeAssembler create, step;
        LetGlobal("f", Num(0))(create, w);
        if (frames.count(0))
            for (const Code& c : frames.at(0)) c(create, w);
        LetGlobal("f", Binary(gamedata::OP_ADD, Glob("f"), Num(1)))(step, w);
        int last = 0;
        for (const auto& [frame, body] : frames) {
            last = std::max(last, frame);
            if (frame > 0) IfEq(Glob("f"), Num(frame), body)(step, w);
        }
        IfEq(Glob("f"), Num(last), {Do(Call("game_end"))})(step, w);
        w.AddCode(create.Entry("zsc_Object_obj_main_Create_0", 0, 0, 0, &error));
        w.AddCode(step.Entry("zsc_Object_obj_main_Step_0", 0, 0, 0, &error));
        w.AddObject({.name = "obj_main",
                     .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_main_Create_0"},
                                {gamedata::EV_STEP, 0, "zsc_Object_obj_main_Step_0"}}});
        for (const Obj& o : objects) {
            gamedata::ObjectDef def{.name = o.name, .sprite = 0, .parent = o.parent, .physics = o.physics};
            for (const auto& [key, body] : o.events) {
                const std::string name = "zsc_Object_" + o.name + "_" + std::to_string(key.first) + "_" +
                                         std::to_string(key.second);
                BytecodeAssembler a;
                for (const Code& c : body) c(a, w);
                w.AddCode(a.Entry(name, 0, 0, 0, &error));
                def.events.push_back({key.first, key.second, name});
            }
            w.AddObject(def);
        }
        EXPECT_EQ(error, "");
        room.name = "rm_main";
        room.instances.insert(room.instances.begin(), gamedata::RoomInstance{.x = 0, .y = 0, .object = 0});
        w.AddRoom(room);
        const fs::path game = folder / "game.win", out = folder / "stdout.txt", err = folder / "stderr.txt";
        EXPECT_TRUE(w.WriteFile(game.string(), &error)) << error;
        const std::string command = "XDG_DATA_HOME='" + (folder / "data").string() + "' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 '" +
                                    ZANTHER_BINARY + "' -game '" + game.string() + "' >'" + out.string() +
                                    "' 2>'" + err.string() + "'";
        std::system(command.c_str());
        std::vector<std::string> shown;
        std::istringstream lines(ReadText(out) + ReadText(err));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("> ", 0) == 0) shown.push_back(line.substr(2));
            else if (log) *log += line + "\n";
        }
        return shown;
    }

    fs::path folder;
};

using Lines = std::vector<std::string>;

// The world steps update speed / room speed intervals per frame, gravity from the room data is
// whole, and gravity wakes dynamic bodies unless it is (0, 0).
TEST_F(PhysicsE2E, WorldStepsBySpeedRatioWithWholeRoomGravity) {
    // A body at rest falls g t^2 per kit step of t (semi-implicit Euler): one step of 1/60 s under
    // g = 9 m/s^2 moves it 0.0025 m = 25 thousandths of a pixel at scale 0.1; two half steps 18.75.
    struct Case {
        int updateSpeed;
        const char* drop;  // thousandths of a pixel after one frame
    };
    const Case cases[] = {{60, "25"}, {120, "19"}, {90, "19"}, {30, "25"}, {0, "0"}};
    std::map<int, std::vector<Code>> frames;
    frames[0] = {LetGlobal("b", Call("instance_find", {Num(1), Num(0)}))};
    int frame = 1;
    for (const Case& c : cases) {
        // Reset the body at rest, set the speed; one update later read the drop.
        frames[frame].push_back([](BytecodeAssembler& a, GameDataWriter& w) {
            // b.phy_position_y = 100; b.phy_linear_velocity_y = 0
            Num(100)(a, w);
            Glob("b")(a, w);
            a.Pop(Asm::On(gamedata::SEL_STACKTOP, "phy_position_y"), gamedata::T_V);
            Num(0)(a, w);
            Glob("b")(a, w);
            a.Pop(Asm::On(gamedata::SEL_STACKTOP, "phy_linear_velocity_y"), gamedata::T_V);
        });
        frames[frame].push_back(Do(Call("physics_world_update_speed", {Num(c.updateSpeed)})));
        frames[frame + 1] = {Show("speed " + std::to_string(c.updateSpeed),
                                  Milli(Sub(Member(Glob("b"), "phy_position_y"), Num(100))))};
        frame += 2;
    }
    // Gravity: a body made asleep by script shows the waking.
    frames[frame] = {
        LetGlobal("s", Call("instance_create_depth", {Num(300), Num(100), Num(0), Num(2)})),
        LetGlobal("fx", Call("physics_fixture_create")),
        Do(Call("physics_fixture_set_box_shape", {Glob("fx"), Num(4), Num(4)})),
        Do(Call("physics_fixture_set_density", {Glob("fx"), Num(1)})),
        Do(Call("physics_fixture_set_awake", {Glob("fx"), Num(0)})),
        Do(Call("physics_fixture_bind", {Glob("fx"), Glob("s")})),
        Show("asleep", Member(Glob("s"), "phy_sleeping")),
        Do(Call("physics_world_gravity", {Num(0), Num(0)})),
        Show("after (0, 0)", Member(Glob("s"), "phy_sleeping")),
        Do(Call("physics_world_gravity", {Num(0), Num(0.5)})),
        Show("after (0, 0.5)", Member(Glob("s"), "phy_sleeping")),
    };
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 9.8f, .pixelsToMetres = 0.1f};
    room.instances = {{.x = 100, .y = 100, .object = 1}};
    std::string log;
    const Lines shown = Run(frames, {{.name = "obj_body", .physics = Box(1)}, {.name = "obj_plain"}}, room, &log);
    EXPECT_EQ(shown, (Lines{"speed 60: 25", "speed 120: 19", "speed 90: 19", "speed 30: 25", "speed 0: 0",
                            "asleep: 1", "after (0, 0): 1", "after (0, 0.5): 0"}))
        << log;
}

}  // namespace
