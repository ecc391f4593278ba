// The built runner on writer-made physics games: objects whose events (bytecode) call the physics
// built-ins and read the phy_* variables as a game would. The driver object's Step event counts
// frames in global.f and runs each frame's statements; every checked value is printed as one line
// "> <label>: <value>", and an error caught around a statement prints "> <label>: caught <message>".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/code_builders.h"
#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/sprite_writer.h"

namespace {

namespace fs = std::filesystem;
using gamedata::BytecodeAssembler;
using gamedata::GameDataWriter;
using Asm = gamedata::Var;
using namespace testsupport::code;

Code Glob(const std::string& name) {
    return [name](BytecodeAssembler& a, GameDataWriter&) { a.PushVar(Asm::Global(name)); };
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
Code LetGlobal(const std::string& name, Code value) {
    return [name, value](BytecodeAssembler& a, GameDataWriter& w) {
        value(a, w);
        a.Pop(Asm::Global(name), gamedata::T_V);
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

// An object of the game: object 0 is always obj_main, the driver (no sprite, no physics).
struct Obj {
    std::string name;
    gamedata::ObjectPhysics physics{};
    int32_t parent = -1;
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::vector<Code>>> events{};
    bool persistent = false;
};

// A physics box outline (clockwise on screen), 16 x 16 unless given, and a circle of centre
// (8, 8), radius 8.
gamedata::ObjectPhysics Box(float density, float width = 16) {
    gamedata::ObjectPhysics p{.enabled = true, .shape = 1, .density = density, .restitution = 0, .linearDamping = 0,
                              .angularDamping = 0};
    p.vertices = {{0, 0}, {width, 0}, {width, 16}, {0, 16}};
    return p;
}
gamedata::ObjectPhysics Circle(float density) {
    gamedata::ObjectPhysics p{.enabled = true, .shape = 0, .density = density, .restitution = 0, .linearDamping = 0,
                              .angularDamping = 0};
    p.vertices = {{8, 8}, {8, 0}};
    return p;
}
Code Create(double x, double y, int object) {
    return Call("instance_create_depth", {Num(x), Num(y), Num(0), Num(object)});
}
// A new definition in global.<name>: a box of the half-extents with the density.
std::vector<Code> BoxFixture(const std::string& name, double half, double density) {
    return {LetGlobal(name, Call("physics_fixture_create")),
            Do(Call("physics_fixture_set_box_shape", {Glob(name), Num(half), Num(half)})),
            Do(Call("physics_fixture_set_density", {Glob(name), Num(density)}))};
}
std::vector<Code> Join(std::vector<std::vector<Code>> parts) {
    std::vector<Code> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class PhysicsE2E : public testsupport::RunnerProcessTest {
protected:
    PhysicsE2E() : RunnerProcessTest("zanther_phys_") {}

    // frames: statements of the driver's Create (frame 0) and Step events (frame k >= 1); the game
    // ends after the last frame listed. Returns the "> " lines; other output lines go to *log.
    std::vector<std::string> Run(const std::map<int, std::vector<Code>>& frames, const std::vector<Obj>& objects,
                                 gamedata::RoomDef room, std::string* log = nullptr, const std::vector<Code>& draw = {},
                                 std::optional<gamedata::RoomDef> second = std::nullopt) {
        GameDataWriter w;
        w.header.fps = static_cast<float>(room.speed);  // the game speed is the room's
        w.variableCounts = {.globals = 16, .instances = 64, .maxLocals = 4};
        gamedata::SpriteDef sprite{.name = "spr_box", .width = 16, .height = 16, .bboxRight = 15, .bboxBottom = 15};
        w.AddChunk("SPRT", gamedata::BuildSpriteChunk({sprite}));
        if (!paths.empty()) {
            std::vector<std::optional<gamedata::PathDef>> stored(paths.begin(), paths.end());
            w.AddChunk("PATH", gamedata::BuildPathChunk(stored));
        }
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
        // With a second room the driver is persistent and goes along.
        gamedata::ObjectDef driver{.name = "obj_main",
                                   .persistent = second.has_value(),
                                   .events = {{gamedata::EV_CREATE, 0, "zsc_Object_obj_main_Create_0"},
                                              {gamedata::EV_STEP, 0, "zsc_Object_obj_main_Step_0"}}};
        if (!draw.empty()) {
            BytecodeAssembler d;
            for (const Code& c : draw) c(d, w);
            w.AddCode(d.Entry("zsc_Object_obj_main_Draw_0", 0, 0, 0, &error));
            driver.events.push_back({gamedata::EV_DRAW, 0, "zsc_Object_obj_main_Draw_0"});
        }
        w.AddObject(driver);
        for (const Obj& o : objects) {
            gamedata::ObjectDef def{
                .name = o.name, .sprite = 0, .persistent = o.persistent, .parent = o.parent, .physics = o.physics};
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
        if (second) {
            second->name = "rm_second";
            w.AddRoom(*second);
        }
        const testsupport::RunResult r = RunnerProcessTest::Run({"-game", Write(w)}, {.timeLimitSeconds = 60});
        return testsupport::ShownLines(r.out + r.err, log);
    }

    std::vector<gamedata::PathDef> paths;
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

// Definitions: ids, the convexity test, point limits and the reported messages; binding: bodies,
// fixture ids, body types, offsets and object data.
TEST_F(PhysicsE2E, FixtureDefinitionsAndBinding) {
    const std::string kPolygonRule =
        "caught The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
    auto points = [](const std::string& f, std::vector<std::pair<double, double>> ps) {
        std::vector<Code> out;
        for (auto [x, y] : ps) out.push_back(Do(Call("physics_fixture_add_point", {Glob(f), Num(x), Num(y)})));
        return out;
    };
    auto polygon = [&](const std::string& label, const std::string& f, std::vector<std::pair<double, double>> ps) {
        std::vector<Code> body = {LetGlobal(f, Call("physics_fixture_create")),
                                  Do(Call("physics_fixture_set_polygon_shape", {Glob(f)}))};
        for (Code& c : points(f, ps)) body.push_back(c);
        body.push_back(Show(label, Text("taken")));
        return Try(label, [body](BytecodeAssembler& a, GameDataWriter& w) {
            for (const Code& c : body) c(a, w);
        });
    };
    std::vector<std::pair<double, double>> octagon;
    for (int k = 0; k < 8; ++k)
        octagon.push_back({std::round(10 * std::cos(k * 3.14159265 / 4)), std::round(10 * std::sin(k * 3.14159265 / 4))});
    std::vector<std::pair<double, double>> nine = octagon;
    nine.push_back({0, 0});
    std::map<int, std::vector<Code>> frames;
    frames[0] = Join({
        {LetGlobal("a", Call("physics_fixture_create")), LetGlobal("b", Call("physics_fixture_create")),
         Do(Call("physics_fixture_delete", {Glob("a")})), LetGlobal("c", Call("physics_fixture_create")),
         Show("ids", Binary(gamedata::OP_ADD, Mul(Glob("a"), Num(100)), Binary(gamedata::OP_ADD, Mul(Glob("b"), Num(10)), Glob("c"))))},
        {polygon("clockwise", "p1", {{0, 0}, {10, 0}, {10, 10}}), polygon("anti-clockwise", "p2", {{0, 0}, {10, 10}, {10, 0}}),
         polygon("collinear", "p3", {{0, 0}, {5, 0}, {10, 0}}), polygon("eight", "p4", octagon), polygon("nine", "p5", nine)},
        {LetGlobal("n", Call("physics_fixture_create")),
         Try("no shape", Do(Call("physics_fixture_add_point", {Glob("n"), Num(1), Num(1)}))),
         Do(Call("physics_fixture_set_box_shape", {Glob("n"), Num(4), Num(4)})),
         Try("point on a box", Do(Call("physics_fixture_add_point", {Glob("n"), Num(1), Num(1)}))),
         Try("no fixture", Do(Call("physics_fixture_set_density", {Num(999), Num(1)})))},
        // Two binds of one static definition to self: one body, fixtures 0 and 1.
        BoxFixture("fs", 8, 0),
        {Do(Call("physics_fixture_set_friction", {Glob("fs"), Num(-1)})),
         Do(Call("physics_fixture_set_restitution", {Glob("fs"), Num(0.75)})),
         Show("first bind", Call("physics_fixture_bind", {Glob("fs"), Num(-1)})),
         Show("second bind", Call("physics_fixture_bind", {Glob("fs"), Num(-1)})),
         Show("static", Binary(gamedata::OP_ADD, Self("phy_dynamic"), Self("phy_kinematic"))),
         Show("friction -1", Call("physics_get_friction", {Num(1)})),
         Show("restitution", Call("physics_get_restitution", {Num(1)})),
         Show("remove", Call("physics_remove_fixture", {Num(-1), Num(1)})),
         Show("remove again", Call("physics_remove_fixture", {Num(-1), Num(1)})),
         Show("remove unbound", Call("physics_remove_fixture", {Num(2), Num(0)}))},
        // One dynamic definition bound to the three instances of obj_three.
        BoxFixture("fd", 4, 0.5),
        {Show("three", Call("physics_fixture_bind", {Glob("fd"), Num(3)})),
         Show("third dynamic", Member(Call("instance_find", {Num(3), Num(2)}), "phy_dynamic")),
         // Writing one damping of a body keeps the other.
         SetMember(Call("instance_find", {Num(3), Num(2)}), "phy_angular_damping", Num(0.25)),
         SetMember(Call("instance_find", {Num(3), Num(2)}), "phy_linear_damping", Num(0.5)),
         Show("dampings", Binary(gamedata::OP_ADD,
                                 Binary(gamedata::OP_ADD,
                                        Call("string", {Member(Call("instance_find", {Num(3), Num(2)}), "phy_angular_damping")}),
                                        Text(" ")),
                                 Call("string", {Member(Call("instance_find", {Num(3), Num(2)}), "phy_linear_damping")}))),
         // Offset (16, 0) on an instance turned by 90: the shape is moved by the offset turned with
         // the body and then turned with the body once more, 16 pixels left of the origin.
         LetGlobal("e", Create(200, 200, 2)), SetMember(Glob("e"), "image_angle", Num(90))},
        BoxFixture("fo", 2, 1),
        {Show("offset bind", Call("physics_fixture_bind_ext", {Glob("fo"), Glob("e"), Num(16), Num(0)})),
         Show("centre", Binary(gamedata::OP_ADD, Mul(Call("round", {Member(Glob("e"), "phy_com_x")}), Num(1000)),
                               Call("round", {Member(Glob("e"), "phy_com_y")}))),
         // An object circle of centre (8, 8): the body sits at the centre, the instance stays put.
         LetGlobal("ball", Create(100, 100, 1)),
         Show("ball body", Call("round", {Binary(gamedata::OP_ADD, Mul(Member(Glob("ball"), "phy_position_x"), Num(1000)),
                                                 Member(Glob("ball"), "phy_position_y"))}))},
    });
    frames[2] = {Show("ball after update", Binary(gamedata::OP_ADD, Mul(Member(Glob("ball"), "x"), Num(1000)),
                                                  Member(Glob("ball"), "y")))};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 0, .pixelsToMetres = 0.1f};
    room.instances = {{.x = 300, .y = 300, .object = 3}, {.x = 340, .y = 300, .object = 3}, {.x = 380, .y = 300, .object = 3}};
    std::string log;
    const Lines shown =
        Run(frames, {{.name = "obj_ball", .physics = Circle(1)}, {.name = "obj_plain"}, {.name = "obj_three"}}, room, &log);
    EXPECT_EQ(shown, (Lines{"ids: 123", "clockwise: taken",
                            "anti-clockwise: caught ERROR: The polygon shape for fixture 5 is concave or ordered anti-clockwise",
                            "collinear: taken", "eight: taken", "nine: " + kPolygonRule,
                            "no shape: caught physics_fixture_add_point called without shape having been set",
                            "point on a box: " + kPolygonRule, "no fixture: caught The physics fixture does not exist",
                            "first bind: 0", "second bind: 1", "static: 0", "friction -1: 0", "restitution: 0.75", "remove: 1",
                            "remove again: 0", "remove unbound: -1", "three: 0", "third dynamic: 1", "dampings: 0.25 0.50", "offset bind: 0",
                            "centre: 184200", "ball body: 108108", "ball after update: 100100"}))
        << log;
}

// Body state through the phy_* variables, forces, and the overlap test.
TEST_F(PhysicsE2E, BodyStateForcesAndOverlap) {
    std::map<int, std::vector<Code>> frames;
    frames[0] = Join({
        // A static body given a velocity becomes kinematic and moves.
        {LetGlobal("s", Create(100, 100, 1))}, BoxFixture("f0", 8, 0),
        {Do(Call("physics_fixture_bind", {Glob("f0"), Glob("s")})), SetMember(Glob("s"), "phy_linear_velocity_x", Num(10)),
         Show("kinematic", Member(Glob("s"), "phy_kinematic")),
         // 3 m/s at scale 0.1 and room speed 30: 30 pixels a second, 1 a step.
         LetGlobal("d", Create(300, 100, 1))},
        BoxFixture("f1", 8, 1),
        {Do(Call("physics_fixture_bind", {Glob("f1"), Glob("d")})), SetMember(Glob("d"), "phy_rotation", Num(90)),
         LetGlobal("n", Create(500, 500, 1)),
         Try("no body", SetMember(Glob("n"), "phy_rotation", Num(1))),
         Show("no body read", Member(Glob("n"), "phy_mass")),
         // Self (the driver at (0, 0)) gets a dynamic 16 x 16 box: mass 1.6 x 1.6 m x density 1.
         LetGlobal("t", Create(512, 100, 1))},
        BoxFixture("f2", 8, 1),
        {Do(Call("physics_fixture_bind", {Glob("f2"), Glob("t")})), Do(Call("physics_fixture_bind", {Glob("f2"), Num(-1)})),
         Show("mass", Call("round", {Mul(Self("phy_mass"), Num(100))})),
         Show("overlap", Call("physics_test_overlap", {Num(512), Num(108), Num(0), Glob("t")})),
         Show("apart", Call("physics_test_overlap", {Num(512), Num(140), Num(0), Glob("t")})),
         Show("no binding", Call("physics_test_overlap", {Num(500), Num(500), Num(0), Glob("n")})),
         Do(Call("physics_apply_impulse", {Num(0), Num(0), Num(2.56), Num(0)})),
         Show("impulse", Call("round", {Self("phy_linear_velocity_x")}))},
    });
    // The frame timer runs at the room speed from the first frame on; updates come after the Step event.
    frames[1] = {SetMember(Glob("d"), "phy_linear_velocity_x", Num(30)),
                 Show("velocity", Call("round", {Mul(Member(Glob("d"), "phy_linear_velocity_x"), Num(1000))})),
                 Show("speed", Call("round", {Mul(Member(Glob("d"), "phy_speed_x"), Num(1000))})),
                 SetMember(Glob("d"), "phy_linear_velocity_x", Num(0))};
    frames[2] = {Show("moved", Milli(Sub(Member(Glob("s"), "x"), Num(100)))),
                 Show("phy_rotation", Member(Glob("d"), "phy_rotation")), Show("image_angle", Member(Glob("d"), "image_angle"))};
    gamedata::RoomDef room{.speed = 30, .physicsWorld = true, .gravityX = 0, .gravityY = 0, .pixelsToMetres = 0.1f};
    std::string log;
    const Lines shown = Run(frames, {{.name = "obj_plain"}}, room, &log);
    EXPECT_EQ(shown, (Lines{"kinematic: 1",
                            "no body: caught Can not set the physics property for object \"obj_plain\", as physics have "
                            "not been enabled for this object.",
                            "no body read: undefined", "mass: 256", "overlap: 1", "apart: 0", "no binding: 0",
                            "impulse: 10", "velocity: 30000", "speed: 1000", "moved: 333", "phy_rotation: 90", "image_angle: -90"}))
        << log;
}

// Bodies collide only by collision events: a circle with an event lands on the floor and reads
// its contact inside the event; one without passes through; a child with inherited events only
// lands too.
TEST_F(PhysicsE2E, CategoriesAndContacts) {
    const Code once = Glob("hit");
    Obj floor{.name = "obj_floor", .physics = Box(0, 640)};
    Obj faller{.name = "obj_faller", .physics = Circle(1)};
    faller.events.push_back(
        {{gamedata::EV_COLLISION, 1},
         {IfEq(once, Num(0),
               {Show("points", Self("phy_collision_points")), Show("x0", Call("round", {At("phy_collision_x", 0)})),
                Show("y0", Call("round", {At("phy_collision_y", 0)})), Show("x1", At("phy_collision_x", 1)),
                Show("normal y", Call("abs", {Call("round", {At("phy_col_normal_y", 0)})})), LetGlobal("hit", Num(1))})}});
    faller.events.push_back({{gamedata::EV_STEP, 0},
                             {IfEq(Glob("f"), Num(40),
                                   {Show("outside count", Self("phy_collision_points")),
                                    Show("outside x", At("phy_collision_x", 0))})}});
    Obj ghost{.name = "obj_ghost", .physics = Circle(1)};
    Obj child{.name = "obj_child", .physics = Circle(1), .parent = 2};
    std::map<int, std::vector<Code>> frames;
    frames[0] = {LetGlobal("hit", Num(0))};
    frames[90] = {Show("faller", Call("round", {Member(Call("instance_find", {Num(2), Num(0)}), "y")})),
                  Show("ghost below", Binary(gamedata::OP_ADD, Num(0), Call("sign", {Sub(Member(Call("instance_find", {Num(3), Num(0)}), "y"), Num(216))}))),
                  Show("child", Call("round", {Member(Call("instance_find", {Num(4), Num(0)}), "y")}))};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 10, .pixelsToMetres = 0.1f};
    room.instances = {{.x = 0, .y = 200, .object = 1}, {.x = 108, .y = 150, .object = 2},
                      {.x = 300, .y = 150, .object = 3}, {.x = 400, .y = 120, .object = 4}};
    std::string log;
    const Lines shown = Run(frames, {floor, faller, ghost, child}, room, &log);
    // obj_child inherits the Step event too: both report outside their collisions.
    EXPECT_EQ(shown, (Lines{"outside count: 0", "outside x: undefined", "outside count: 0", "outside x: undefined",
                            "points: 1", "x0: 116", "y0: 200", "x1: undefined", "normal y: 1", "faller: 184", "ghost below: 1", "child: 184"}))
        << log;
}

// 32 category slots: the floor and 31 objects take them all, the 32nd object's body finds none;
// a child with only inherited events shares its parent's slot, one adding an event of its own
// needs a slot.
TEST_F(PhysicsE2E, CategorySlotsRunOut) {
    std::vector<Obj> objects = {{.name = "obj_floor", .physics = Box(0)}};
    for (int k = 0; k < 32; ++k) {
        Obj o{.name = "obj_k" + std::to_string(k), .physics = Box(0)};
        o.events.push_back({{gamedata::EV_COLLISION, 1}, {}});
        objects.push_back(o);
    }
    objects.push_back({.name = "obj_child_same", .physics = Box(0), .parent = 2});
    Obj own{.name = "obj_child_own", .physics = Box(0), .parent = 2};
    own.events.push_back({{gamedata::EV_COLLISION, 3}, {}});
    objects.push_back(own);
    std::vector<Code> create = {Do(Create(0, 400, 1))};
    for (int k = 0; k < 31; ++k) create.push_back(Do(Create(20 * k, 100, 2 + k)));
    auto attempt = [](const std::string& label, int object) {
        return Try(label, [label, object](BytecodeAssembler& a, GameDataWriter& w) {
            Do(Create(600, 300, object))(a, w);
            Show(label, Text("bound"))(a, w);
        });
    };
    create.push_back(attempt("32nd object", 33));
    create.push_back(attempt("child sharing", 34));
    create.push_back(attempt("child with its own event", 35));
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 0, .pixelsToMetres = 0.1f};
    std::string log;
    const Lines shown = Run({{0, create}, {1, {}}}, objects, room, &log);
    // The message's second line ("Consider using parenting ...") goes to the log.
    const std::string advice = ".";
    EXPECT_EQ(shown, (Lines{"32nd object: caught Unable to assign a collision category for object obj_k31" + advice,
                            "child sharing: bound",
                            "child with its own event: caught Unable to assign a collision category for object "
                            "obj_child_own" + advice}))
        << log;
}

// A sensor gives one record when the touch begins; a solid contact one per update. An instance
// that changes object inside its collision event loses its body, and the later record of the
// same update naming its fixture is skipped.
TEST_F(PhysicsE2E, SensorRecordsAndChangesInsideEvents) {
    auto count = [](const std::string& name) {
        return std::vector<Code>{LetGlobal(name, Binary(gamedata::OP_ADD, Glob(name), Num(1)))};
    };
    Obj floor{.name = "obj_floor", .physics = Box(0, 64)};
    floor.events.push_back({{gamedata::EV_COLLISION, 4}, count("floorhits")});
    floor.events.push_back({{gamedata::EV_COLLISION, 7}, count("floorhits")});
    Obj sensor{.name = "obj_sensor", .physics = Box(0, 64)};
    sensor.physics.sensor = true;
    Obj dropper{.name = "obj_dropper", .physics = Circle(1)};
    dropper.events.push_back({{gamedata::EV_COLLISION, 2}, count("sensed")});
    Obj changer{.name = "obj_changer", .physics = Box(1, 64)};
    changer.events.push_back(
        {{gamedata::EV_COLLISION, 1},
         Join({count("changes"), {Do(Call("instance_change", {Num(7), Num(0)}))}})});
    Obj rester{.name = "obj_rester", .physics = Circle(1)};
    rester.events.push_back({{gamedata::EV_COLLISION, 1}, count("rests")});
    Obj plain{.name = "obj_plain"};
    Obj gone{.name = "obj_gone"};  // what the changer becomes: no physics, a collision event of the floor's
    std::map<int, std::vector<Code>> frames;
    frames[0] = {LetGlobal("sensed", Num(0)), LetGlobal("changes", Num(0)), LetGlobal("rests", Num(0)),
                 LetGlobal("floorhits", Num(0))};
    // The resting circle lands within ten updates and sleeps only after half a second at rest.
    frames[20] = {LetGlobal("rests", Num(0))};
    frames[30] = {Show("resting records in 10 updates", Glob("rests"))};
    frames[70] = {Show("sensor records", Glob("sensed")), Show("changes", Glob("changes")),
                  Show("floorhits", Glob("floorhits"))};
    frames[71] = {
};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 10, .pixelsToMetres = 0.1f};
    // Two floors side by side under the wide changer; a sensor band the dropper falls through; a
    // resting circle on a third floor.
    room.instances = {{.x = 0, .y = 200, .object = 1},   {.x = 64, .y = 200, .object = 1},  {.x = 0, .y = 170, .object = 4},
                      {.x = 200, .y = 100, .object = 2}, {.x = 216, .y = 50, .object = 3},  {.x = 400, .y = 200, .object = 1},
                      {.x = 410, .y = 183, .object = 5}};
    std::string log;
    const Lines shown = Run(frames, {floor, sensor, dropper, changer, rester, plain, gone}, room, &log);
    EXPECT_EQ(shown, (Lines{"resting records in 10 updates: 10", "sensor records: 1", "changes: 1", "floorhits: 1"}))
        << log;
}

// A chain is solid from both sides: a ball thrown up at it from below stops under it, and a box
// resting across one of its points (on two of its edges) gets one collision record per update,
// the manifolds of both edges together.
TEST_F(PhysicsE2E, ChainsAreTwoSidedWithOneRecordPerPair) {
    auto count = [](const std::string& name) {
        return std::vector<Code>{LetGlobal(name, Binary(gamedata::OP_ADD, Glob(name), Num(1)))};
    };
    Obj ball{.name = "obj_ball", .physics = Circle(1)};
    ball.events.push_back({{gamedata::EV_COLLISION, 1}, count("hits")});
    Obj box{.name = "obj_box", .physics = Box(1)};
    box.events.push_back({{gamedata::EV_COLLISION, 1},
                          Join({count("boxhits"), {LetGlobal("points", Self("phy_collision_points"))}})});
    std::map<int, std::vector<Code>> frames;
    frames[0] = {LetGlobal("hits", Num(0)), LetGlobal("boxhits", Num(0)), LetGlobal("points", Num(0)),
                 LetGlobal("w", Create(0, 200, 1)), LetGlobal("fc", Call("physics_fixture_create")),
                 Do(Call("physics_fixture_set_chain_shape", {Glob("fc"), Num(0)})),
                 Do(Call("physics_fixture_add_point", {Glob("fc"), Num(0), Num(0)})),
                 Do(Call("physics_fixture_add_point", {Glob("fc"), Num(100), Num(0)})),
                 Do(Call("physics_fixture_add_point", {Glob("fc"), Num(200), Num(0)})),
                 Show("chain bind", Call("physics_fixture_bind", {Glob("fc"), Glob("w")})),
                 // The ball's top is 30 pixels under the chain, thrown up at 300 pixels a second.
                 LetGlobal("b", Create(50, 230, 2)), SetMember(Glob("b"), "phy_linear_velocity_y", Num(-300)),
                 Do(Create(92, 184, 3))};
    frames[20] = {LetGlobal("boxhits", Num(0))};
    frames[30] = {Show("box records in 10 updates", Glob("boxhits")), Show("box points", Glob("points")),
                  Show("ball hit", Call("sign", {Glob("hits")})),
                  Show("ball under the chain", Call("sign", {Sub(Member(Glob("b"), "y"), Num(200))}))};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 10, .pixelsToMetres = 0.1f};
    std::string log;
    const Lines shown = Run(frames, {{.name = "obj_wall"}, ball, box}, room, &log);
    EXPECT_EQ(shown, (Lines{"chain bind: 0", "box records in 10 updates: 10", "box points: 4", "ball hit: 1",
                            "ball under the chain: 1"}))
        << log;
}

// Joints: ids, values by kind with their units, refused gears, missing instances and a rope that
// holds its maximum length.
TEST_F(PhysicsE2E, JointsValuesAndRope) {
    auto value = [](const std::string& label, Code joint, int kind) {
        return Show(label, Call("round", {Mul(Call("physics_joint_get_value", {joint, Num(kind)}), Num(100))}));
    };
    auto set = [](Code joint, int kind, double v) { return Do(Call("physics_joint_set_value", {joint, Num(kind), Num(v)})); };
    std::map<int, std::vector<Code>> frames;
    frames[0] = Join({
        {LetGlobal("a", Create(100, 100, 1)), LetGlobal("b", Create(200, 100, 1)), LetGlobal("c", Create(400, 100, 1)),
         LetGlobal("r", Create(400, 150, 1))},
        BoxFixture("fs", 4, 0), BoxFixture("fd", 4, 1),
        {Do(Call("physics_fixture_bind", {Glob("fs"), Glob("a")})), Do(Call("physics_fixture_bind", {Glob("fd"), Glob("b")})),
         Do(Call("physics_fixture_bind", {Glob("fs"), Glob("c")})), Do(Call("physics_fixture_bind", {Glob("fd"), Glob("r")})),
         LetGlobal("d", Call("physics_joint_distance_create",
                             {Glob("a"), Glob("b"), Num(100), Num(100), Num(200), Num(100), Num(0)})),
         Show("first id", Glob("d")), value("distance length", Glob("d"), 15), set(Glob("d"), 15, 5),
         value("length after writing 5 m", Glob("d"), 15), value("distance lower limit", Glob("d"), 19),
         set(Glob("d"), 19, 30), value("distance lower limit after a write", Glob("d"), 19),
         LetGlobal("v", Call("physics_joint_revolute_create", {Glob("a"), Glob("b"), Num(150), Num(100), Num(-45), Num(45),
                                                               Num(1), Num(0), Num(0), Num(0), Num(0)})),
         Show("second id", Glob("v")), value("revolute lower", Glob("v"), 19), value("revolute upper", Glob("v"), 20),
         value("revolute limit on", Glob("v"), 21),
         Show("gear over revolute and distance",
              Call("physics_joint_gear_create", {Glob("a"), Glob("b"), Glob("v"), Glob("d"), Num(1)})),
         Try("missing instance", Do(Call("physics_joint_distance_create", {Glob("a"), Num(123456), Num(0), Num(0), Num(0),
                                                                             Num(0), Num(0)}))),
         Try("unbound instance", Do(Call("physics_joint_distance_create", {Glob("a"), Num(-1), Num(0), Num(0), Num(0),
                                                                             Num(0), Num(0)}))),
         LetGlobal("rope", Call("physics_joint_rope_create", {Glob("c"), Glob("r"), Num(400), Num(100), Num(400), Num(150),
                                                              Num(80), Num(0)})),
         value("rope maximum", Glob("rope"), 22), value("rope as distance", Glob("rope"), 15),
         Do(Call("physics_joint_delete", {Glob("v")})), Try("deleted", Show("never", Call("physics_joint_get_value", {Glob("v"), Num(0)})))},
    });
    // The dynamic end falls until the rope is taut at 80 pixels.
    frames[60] = {Show("rope end", Call("round", {Member(Glob("r"), "y")})),
                  Do(Call("instance_destroy", {Glob("b")}))};
    frames[62] = {Try("joint of a destroyed body", Show("never", Call("physics_joint_get_value", {Glob("d"), Num(0)})))};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 10, .pixelsToMetres = 0.1f};
    std::string log;
    const Lines shown = Run(frames, {{.name = "obj_plain"}}, room, &log);
    EXPECT_EQ(shown, (Lines{"first id: 1", "distance length: 10000", "length after writing 5 m: 5000",
                            "distance lower limit: 0", "distance lower limit after a write: 0", "second id: 2",
                            "revolute lower: -4500", "revolute upper: 4500", "revolute limit on: 100",
                            "gear over revolute and distance: -1", "missing instance: caught Unable to find instance: 123456",
                            "unbound instance: caught physics_joint_distance_create: An instance does not have an "
                            "associated physics representation",
                            "rope maximum: 8000", "rope as distance: 0", "deleted: caught A joint does not exist",
                            "rope end: 180", "joint of a destroyed body: caught A joint does not exist"}))
        << log;
}

// Each joint type's own values, read back as set (x 100), and a gear joint going with a joint it
// gears: a friction joint's force and torque, a revolute joint's motor speed, a pulley's two
// lengths from its ground anchors (pixels) to its bodies' anchors (metres from each body).
TEST_F(PhysicsE2E, JointTypesReportTheirOwnValues) {
    auto value = [](const std::string& label, Code joint, int kind) {
        return Show(label, Call("round", {Mul(Call("physics_joint_get_value", {joint, Num(kind)}), Num(100))}));
    };
    std::map<int, std::vector<Code>> frames;
    frames[0] = Join({
        {LetGlobal("a", Create(100, 100, 1)), LetGlobal("b", Create(200, 100, 1)), LetGlobal("c", Create(300, 100, 1))},
        BoxFixture("fs", 4, 0), BoxFixture("fd", 4, 1),
        {Do(Call("physics_fixture_bind", {Glob("fs"), Glob("a")})), Do(Call("physics_fixture_bind", {Glob("fd"), Glob("b")})),
         Do(Call("physics_fixture_bind", {Glob("fd"), Glob("c")})),
         LetGlobal("fr", Call("physics_joint_friction_create", {Glob("a"), Glob("b"), Num(150), Num(100), Num(3), Num(7), Num(0)})),
         value("friction force", Glob("fr"), 24), value("friction torque", Glob("fr"), 23),
         LetGlobal("rv", Call("physics_joint_revolute_create", {Glob("a"), Glob("b"), Num(150), Num(100), Num(0), Num(0), Num(0),
                                                                Num(10), Num(2.5), Num(1), Num(0)})),
         value("revolute motor speed", Glob("rv"), 7),
         LetGlobal("pl", Call("physics_joint_pulley_create", {Glob("b"), Glob("c"), Num(200), Num(50), Num(300), Num(50), Num(0),
                                                              Num(0), Num(0.5), Num(1.5), Num(1), Num(0)})),
         value("pulley length A", Glob("pl"), 15), value("pulley length B", Glob("pl"), 16),
         LetGlobal("rv2", Call("physics_joint_revolute_create", {Glob("a"), Glob("c"), Num(300), Num(100), Num(0), Num(0),
                                                                 Num(0), Num(0), Num(0), Num(0), Num(0)})),
         Show("gear", Call("physics_joint_gear_create", {Glob("b"), Glob("c"), Glob("rv"), Glob("rv2"), Num(1)})),
         Do(Call("physics_joint_delete", {Glob("rv")})),
         Try("gear after its joint went", Show("never", Call("physics_joint_get_value", {Num(5), Num(0)}))),
         value("the other revolute stays", Glob("rv2"), 7)},
    });
    frames[3] = {};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 0, .pixelsToMetres = 0.1f};
    std::string log;
    const Lines shown = Run(frames, {{.name = "obj_plain"}}, room, &log);
    EXPECT_EQ(shown, (Lines{"friction force: 300", "friction torque: 700", "revolute motor speed: 250",
                            "pulley length A: 5000", "pulley length B: 6519", "gear: 5",
                            "gear after its joint went: caught A joint does not exist", "the other revolute stays: 0"}))
        << log;
}

// Debug drawing of the world: shapes of a static body in the kit's static colour (0.5, 0.9, 0.5)
// as (128, 230, 128), of a kinematic circle in its kinematic colour (0.5, 0.5, 0.9) as
// (128, 128, 230); flag 16 draws nothing; flag 4 draws each body's axes from its centre (the
// static box's at its origin (100, 100)), 4 pixels (0.4 m) long, x in red and y in blue.
TEST_F(PhysicsE2E, WorldDebugDrawing) {
    auto pixels = [](const std::string& label) {
        return Show(label, Binary(gamedata::OP_ADD,
                                  Binary(gamedata::OP_ADD, Call("string", {Call("draw_getpixel_ext", {Num(108), Num(108)})}),
                                         Text(" ")),
                                  Call("string", {Call("draw_getpixel_ext", {Num(208), Num(108)})})));
    };
    const std::vector<Code> draw = {IfEq(Glob("f"), Num(2),
                                         {Do(Call("draw_clear", {Num(0)})),
                                          Do(Call("physics_world_draw_debug", {Num(16)})), pixels("flag 16"),
                                          Do(Call("physics_world_draw_debug", {Num(1 + 8)})), pixels("flags 1 + 8"),
                                          Do(Call("draw_clear", {Num(0)})),
                                          Do(Call("physics_world_draw_debug", {Num(4)})),
                                          Show("flag 4, x axis", Call("draw_getpixel_ext", {Num(102), Num(101)})),
                                          Show("flag 4, y axis", Call("draw_getpixel_ext", {Num(100), Num(102)}))})};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 10, .pixelsToMetres = 0.1f};
    room.instances = {{.x = 100, .y = 100, .object = 1}, {.x = 200, .y = 100, .object = 2}};
    gamedata::ObjectPhysics wheel = Circle(0);
    wheel.kinematic = true;
    std::string log;
    const Lines shown =
        Run({{3, {}}}, {{.name = "obj_floor", .physics = Box(0)}, {.name = "obj_wheel", .physics = wheel}}, room, &log, draw);
    const std::string black = std::to_string(0xFFu << 24);
    const std::string green = std::to_string(128 | 230 << 8 | 128 << 16 | 0xFFu << 24);
    const std::string blue = std::to_string(128 | 128 << 8 | 230 << 16 | 0xFFu << 24);
    const std::string red = std::to_string(255 | 0xFFu << 24), fullBlue = std::to_string(255 << 16 | 0xFFu << 24);
    EXPECT_EQ(shown, (Lines{"flag 16: " + black + " " + black, "flags 1 + 8: " + green + " " + blue,
                            "flag 4, x axis: " + red, "flag 4, y axis: " + fullBlue}))
        << log;
}

// Soft-body particles: groups from shapes with slots reused, data into buffers at an unchanged
// position, category flags, and particles falling to rest on a static box.
TEST_F(PhysicsE2E, ParticlesGroupsDataAndRest) {
    auto begin = Do(Call("physics_particle_group_begin", {Num(0), Num(0), Num(300), Num(100), Num(0), Num(0), Num(0), Num(0),
                                                          Num(0xFFFFFF), Num(1), Num(1), Num(3)}));
    auto peek = [](int offset, int type) { return Call("buffer_peek", {Glob("buf"), Num(offset), Num(type)}); };
    std::map<int, std::vector<Code>> frames;
    frames[0] = {
        Do(Call("physics_particle_set_radius", {Num(1)})), Show("radius", Call("physics_particle_get_radius")),
        // Particle 0 at (100, 150) in red, category 7; particle 1 at (130, 150), category 8.
        Show("created", Call("physics_particle_create", {Num(0), Num(100), Num(150), Num(0), Num(0), Num(255), Num(1), Num(7)})),
        Do(Call("physics_particle_create", {Num(0), Num(130), Num(150), Num(0), Num(0), Num(255), Num(1), Num(8)})),
        LetGlobal("buf", Call("buffer_create", {Num(64), Num(1), Num(1)})),
        Do(Call("buffer_write", {Glob("buf"), Num(1), Num(9)})),
        Do(Call("physics_particle_get_data", {Glob("buf"), Num(2 + 8)})),
        Show("position kept", Call("buffer_tell", {Glob("buf")})),
        Show("x, y, colour", Binary(gamedata::OP_ADD, Binary(gamedata::OP_ADD, Call("string", {peek(1, 8)}), Text(" ")),
                                    Binary(gamedata::OP_ADD, Call("string", {peek(5, 8)}),
                                           Binary(gamedata::OP_ADD, Text(" "), Call("string", {peek(9, 5)}))))),
        Show("second x", peek(13, 8)),
        // Bit 0 has no behaviour: the particles still fall to rest.
        Do(Call("physics_particle_set_category_flags", {Num(0), Num(1)})),
        Do(Call("physics_particle_get_data", {Glob("buf"), Num(1 + 16)})),
        Show("flags and category", Binary(gamedata::OP_ADD, Mul(peek(1, 5), Num(1000)), Binary(gamedata::OP_ADD, Mul(peek(9, 5), Num(100)), peek(13, 6)))),
        // A zero half-extent counts as 1: (0, 2) fills as (1, 2).
        begin, Do(Call("physics_particle_group_box", {Num(0), Num(2), Num(0)})), LetGlobal("g0", Call("physics_particle_group_end")),
        begin, Do(Call("physics_particle_group_box", {Num(1), Num(2), Num(0)})), LetGlobal("g1", Call("physics_particle_group_end")),
        Show("slots", Binary(gamedata::OP_ADD, Mul(Glob("g0"), Num(10)), Glob("g1"))),
        Show("box (0, 2) like (1, 2)", Call("string", {Sub(Call("physics_particle_group_count", {Glob("g0")}),
                                                         Call("physics_particle_group_count", {Glob("g1")}))})),
        // A new group made at rest; each particle of mass density x diameter^2 (1 x 0.2 m x 0.2 m).
        Show("new group speed", Call("physics_particle_group_get_vel_x", {Glob("g1")})),
        Show("mass a particle x 10000",
             Call("round", {Mul(Binary(gamedata::OP_DIV, Call("physics_particle_group_get_mass", {Glob("g1")}),
                                       Call("physics_particle_group_count", {Glob("g1")})),
                                Num(10000))})),
        Do(Call("physics_particle_group_delete", {Glob("g0")})),
        begin, Do(Call("physics_particle_group_circle", {Num(4), Num(0)})),
        Show("reused slot", Call("physics_particle_group_end")),
        Do(Call("physics_particle_delete", {Num(-5)})), Do(Call("physics_particle_delete", {Num(1000000)})),
        Try("no buffer", Do(Call("physics_particle_get_data", {Num(99), Num(2)}))),
    };
    // A death is applied at the next step.
    frames[3] = {LetGlobal("n", Call("physics_particle_count")), Do(Call("physics_particle_delete", {Num(1)})),
                 Show("count at the death", Sub(Glob("n"), Call("physics_particle_count")))};
    frames[4] = {Show("count after the step", Sub(Glob("n"), Call("physics_particle_count"))),
                 Show("group centre", Call("round", {Call("physics_particle_group_get_centre_x", {Num(0)})}))};
    frames[90] = {Do(Call("physics_particle_get_data", {Glob("buf"), Num(2)})),
                  Show("rest", Binary(gamedata::OP_ADD, Mul(Call("round", {peek(1, 8)}), Num(1000)), Call("round", {peek(5, 8)})))};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 10, .pixelsToMetres = 0.1f};
    room.instances = {{.x = 0, .y = 200, .object = 1}};
    std::string log;
    const Lines shown = Run(frames, {{.name = "obj_floor", .physics = Box(0, 200)}}, room, &log);
    EXPECT_EQ(shown, (Lines{"radius: 1", "created: 0", "position kept: 1", "x, y, colour: 100 150 4294901760",
                            "second x: 130", "flags and category: 1108", "slots: 1", "box (0, 2) like (1, 2): 0",
                            "new group speed: 0", "mass a particle x 10000: 400",
                            "reused slot: 0", "no buffer: caught Illegal Buffer Index", "count at the death: 0", "count after the step: 1",
                            "group centre: 300", "rest: 100199"}))
        << log;
}

// The behaviour flags act in the runner's steps: a wall particle stays while water falls, a
// zombie is gone after one update, touching colour-mixing walls trade colours, and a rigid group
// turns at its angular speed.
TEST_F(PhysicsE2E, ParticleBehaviourFlagsAct) {
    auto peek = [](int offset, int type) { return Call("buffer_peek", {Glob("buf"), Num(offset), Num(type)}); };
    auto particle = [](double flags, double x, double colour) {
        return Do(Call("physics_particle_create", {Num(flags), Num(x), Num(100), Num(0), Num(0), Num(colour), Num(1), Num(0)}));
    };
    std::map<int, std::vector<Code>> frames;
    frames[0] = {Do(Call("physics_particle_set_radius", {Num(5)})), Do(Call("physics_particle_set_damping", {Num(0)})),
                 LetGlobal("buf", Call("buffer_create", {Num(16), Num(1), Num(1)})),
                 particle(4, 100, 0), particle(0, 200, 0), particle(2, 300, 0),
                 // Two walls with colour mixing, 9 pixels apart (less than a diameter): red and blue.
                 particle(256 + 4, 400, 0xFF), particle(256 + 4, 409, 0xFF0000),
                 Do(Call("physics_particle_group_begin", {Num(0), Num(2), Num(600), Num(100), Num(0), Num(0), Num(0), Num(90),
                                                          Num(0xFFFFFF), Num(1), Num(1), Num(0)})),
                 Do(Call("physics_particle_group_box", {Num(10), Num(10)})), LetGlobal("g", Call("physics_particle_group_end")),
                 LetGlobal("n", Call("physics_particle_count"))};
    frames[2] = {Show("zombies gone", Sub(Glob("n"), Call("physics_particle_count")))};
    frames[61] = {
        Do(Call("physics_particle_get_data_particle", {Num(0), Glob("buf"), Num(2)})), Show("wall y", peek(4, 8)),
        Do(Call("physics_particle_get_data_particle", {Num(1), Glob("buf"), Num(2)})),
        Show("water fell", Call("sign", {Sub(peek(4, 8), Num(100))})),
        Do(Call("physics_particle_get_data_particle", {Num(2), Glob("buf"), Num(8)})), Show("red side", peek(0, 5)),
        Do(Call("physics_particle_get_data_particle", {Num(3), Glob("buf"), Num(8)})), Show("blue side", peek(0, 5)),
        Show("rigid angle", Call("round", {Call("physics_particle_group_get_angle", {Glob("g")})}))};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 10, .pixelsToMetres = 0.1f};
    std::string log;
    const Lines shown = Run(frames, {}, room, &log);
    EXPECT_EQ(shown, (Lines{"zombies gone: 1", "wall y: 100", "water fell: 1", "red side: " + std::to_string(0xFF7F007Fu),
                            "blue side: " + std::to_string(0xFF800080u), "rigid angle: 90"}))
        << log;
}

// Particles drawn as quads of a sprite frame in their own colour (a frame white on its left half,
// black on its right), or in one colour and alpha given; a sprite that names nothing draws
// nothing and reports nothing.
TEST_F(PhysicsE2E, ParticlesDrawAsSpriteQuads) {
    const std::vector<Code> draw = {IfEq(
        Glob("f"), Num(2),
        {LetGlobal("surf", Call("surface_create", {Num(4), Num(4)})), Do(Call("surface_set_target", {Glob("surf")})),
         Do(Call("draw_clear", {Num(0xFFFFFF)})),
         Do(Call("draw_rectangle_colour", {Num(2), Num(0), Num(3), Num(3), Num(0), Num(0), Num(0), Num(0), Num(0)})),
         Do(Call("surface_reset_target")),
         LetGlobal("spr", Call("sprite_create_from_surface",
                               {Glob("surf"), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0), Num(2), Num(2)})),
         Do(Call("draw_clear", {Num(0)})), Do(Call("physics_particle_draw", {Num(0), Num(0), Num(999), Num(0)})),
         Show("no sprite", Call("draw_getpixel_ext", {Num(100), Num(150)})),
         Do(Call("physics_particle_draw", {Num(0), Num(0), Glob("spr"), Num(0)})),
         Show("red particle", Call("draw_getpixel_ext", {Num(99), Num(150)})),
         Show("its dark half", Call("draw_getpixel_ext", {Num(101), Num(150)})),
         Show("beside it", Call("draw_getpixel_ext", {Num(110), Num(150)})),
         // In one colour at half alpha over black.
         Do(Call("draw_clear", {Num(0)})),
         Do(Call("physics_particle_draw_ext", {Num(0), Num(0), Glob("spr"), Num(0), Num(1), Num(1), Num(0), Num(0xFFFF00),
                                               Num(0.5)})),
         Show("half alpha", Call("draw_getpixel_ext", {Num(99), Num(150)})),
         Do(Call("physics_particle_draw_ext", {Num(0), Num(0), Glob("spr"), Num(0), Num(1), Num(1), Num(0), Num(0xFFFF00),
                                               Num(1)})),
         Show("whole alpha", Call("draw_getpixel_ext", {Num(99), Num(150)})),
         // Twice as wide and turned a right angle on a red ground: the white half below the
         // particle, the black half above, nothing beside it; 0.03 degrees is not turned.
         Do(Call("draw_clear", {Num(0xFF)})),
         Do(Call("physics_particle_draw_ext", {Num(0), Num(0), Glob("spr"), Num(0), Num(2), Num(1), Num(90), Num(0xFFFF00),
                                               Num(1)})),
         Show("turned, below", Call("draw_getpixel_ext", {Num(100), Num(153)})),
         Show("turned, above", Call("draw_getpixel_ext", {Num(100), Num(147)})),
         Show("turned, beside", Call("draw_getpixel_ext", {Num(103), Num(150)})),
         Do(Call("draw_clear", {Num(0xFF)})),
         Do(Call("physics_particle_draw_ext", {Num(0), Num(0), Glob("spr"), Num(0), Num(2), Num(1), Num(0.03), Num(0xFFFF00),
                                               Num(1)})),
         Show("barely turned, left", Call("draw_getpixel_ext", {Num(97), Num(150)})),
         Show("barely turned, below", Call("draw_getpixel_ext", {Num(100), Num(153)})),
         // The red wall particle (flags 4) of category 0 on a green ground: drawn when the mask shares a
         // bit with its flags, whatever the category argument asks of it when that is 0; the
         // frame index wraps (frame 1 all black).
         Do(Call("physics_particle_set_flags", {Num(0), Num(4)})),
         Do(Call("draw_clear", {Num(0xFF00)})),
         Do(Call("physics_particle_draw", {Num(2 + 8), Num(0), Glob("spr"), Num(0)})),
         Show("other mask", Call("draw_getpixel_ext", {Num(99), Num(150)})),
         Do(Call("physics_particle_draw", {Num(4), Num(5), Glob("spr"), Num(0)})),
         Show("other category", Call("draw_getpixel_ext", {Num(99), Num(150)})),
         Do(Call("physics_particle_draw", {Num(4 + 1), Num(0), Glob("spr"), Num(0)})),
         Show("its mask", Call("draw_getpixel_ext", {Num(99), Num(150)})),
         Do(Call("surface_set_target", {Glob("surf")})), Do(Call("draw_clear", {Num(0)})), Do(Call("surface_reset_target")),
         Do(Call("sprite_add_from_surface", {Glob("spr"), Glob("surf"), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0)})),
         Do(Call("physics_particle_draw", {Num(4), Num(0), Glob("spr"), Num(-1)})),
         Show("frame -1", Call("draw_getpixel_ext", {Num(99), Num(150)})),
         Do(Call("physics_particle_draw", {Num(4), Num(0), Glob("spr"), Num(2)})),
         Show("frame 2", Call("draw_getpixel_ext", {Num(99), Num(150)}))})};
    std::map<int, std::vector<Code>> frames;
    // Gravity 0: the particle stays at (100, 150).
    frames[0] = {Do(Call("physics_particle_create", {Num(0), Num(100), Num(150), Num(0), Num(0), Num(255), Num(1), Num(0)}))};
    frames[3] = {};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 0, .pixelsToMetres = 0.1f};
    std::string log;
    const Lines shown = Run(frames, {}, room, &log, draw);
    EXPECT_EQ(shown, (Lines{"no sprite: " + std::to_string(0xFFu << 24), "red particle: " + std::to_string(0xFF0000FFu),
                            "its dark half: " + std::to_string(0xFFu << 24), "beside it: " + std::to_string(0xFFu << 24),
                            "half alpha: " + std::to_string(0xBF7F7F00u), "whole alpha: " + std::to_string(0xFFFFFF00u),
                            "turned, below: " + std::to_string(0xFFFFFF00u), "turned, above: " + std::to_string(0xFFu << 24),
                            "turned, beside: " + std::to_string(0xFF0000FFu),
                            "barely turned, left: " + std::to_string(0xFFFFFF00u),
                            "barely turned, below: " + std::to_string(0xFF0000FFu),
                            "other mask: " + std::to_string(0xFF00FF00u), "other category: " + std::to_string(0xFF00FF00u),
                            "its mask: " + std::to_string(0xFF0000FFu), "frame -1: " + std::to_string(0xFF000000u),
                            "frame 2: " + std::to_string(0xFF0000FFu)}))
        << log;
}

// Non-finite values and huge sizes reach Box2D nowhere: the run goes on with finite bodies, and
// a huge particle group is bounded by the maximum count.
TEST_F(PhysicsE2E, BadValuesNeverReachTheKit) {
    const double nan = std::nan(""), inf = INFINITY;
    std::map<int, std::vector<Code>> frames;
    frames[0] = Join({
        {LetGlobal("a", Create(100, 100, 1)), LetGlobal("b", Create(200, 100, 1))},
        BoxFixture("fd", 4, 1),
        {Do(Call("physics_fixture_bind", {Glob("fd"), Glob("a")})), Do(Call("physics_fixture_bind", {Glob("fd"), Glob("b")})),
         Do(Call("physics_fixture_bind", {Glob("fd"), Num(-1)})),
         SetMember(Glob("a"), "phy_position_x", Num(nan)), SetMember(Glob("a"), "phy_linear_velocity_y", Num(inf)),
         SetMember(Glob("a"), "phy_rotation", Num(nan)), SetMember(Glob("a"), "phy_angular_velocity", Num(inf)),
         Do(Call("physics_world_gravity", {Num(nan), Num(10)})),
         Do(Call("physics_apply_force", {Num(0), Num(0), Num(inf), Num(0)})),
         Do(Call("physics_apply_impulse", {Num(nan), Num(0), Num(1), Num(0)})),
         Do(Call("physics_mass_properties", {Num(nan), Num(0), Num(0), Num(1)})),
         Show("joint at no place", Call("physics_joint_distance_create", {Glob("a"), Glob("b"), Num(nan), Num(0), Num(0),
                                                                          Num(0), Num(0)})),
         LetGlobal("fn", Call("physics_fixture_create")),
         Do(Call("physics_fixture_set_box_shape", {Glob("fn"), Num(inf), Num(4)})),
         Do(Call("physics_fixture_set_density", {Glob("fn"), Num(1)})),
         Try("infinite box", Do(Call("physics_fixture_bind", {Glob("fn"), Glob("b")}))),
         Do(Call("physics_particle_set_max_count", {Num(1000)})), Do(Call("physics_particle_set_radius", {Num(0.01)})),
         Do(Call("physics_particle_group_begin", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0),
                                                  Num(1), Num(1), Num(0)})),
         Do(Call("physics_particle_group_box", {Num(1e9), Num(1e9), Num(0)})),
         Show("huge group", Call("physics_particle_group_count", {Call("physics_particle_group_end")}))},
    });
    frames[10] = {Show("bodies", Binary(gamedata::OP_ADD, Mul(Call("round", {Member(Glob("a"), "x")}), Num(1000)),
                                        Call("round", {Member(Glob("b"), "x")})))};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 0, .pixelsToMetres = 0.1f};
    std::string log;
    const Lines shown = Run(frames, {{.name = "obj_plain"}}, room, &log);
    EXPECT_EQ(shown, (Lines{"joint at no place: -1", "infinite box: caught No fixture shape data present for obj_plain",
                            "huge group: 1000", "bodies: 100200"}))
        << log;
}

// Rooms: a persistent instance loses its body when its room ends and gets a new one in the next
// room's world; instances placed there are bound at the start; joint ids keep counting.
TEST_F(PhysicsE2E, BodiesAndJointIdsAcrossRooms) {
    Obj carried{.name = "obj_carried", .physics = Circle(1)};
    Obj ball{.name = "obj_ball", .physics = Circle(1)};
    auto joint = [](const std::string& label) {
        return Show(label, Call("physics_joint_distance_create", {Call("instance_find", {Num(1), Num(0)}),
                                                                  Call("instance_find", {Num(2), Num(0)}), Num(0), Num(0),
                                                                  Num(10), Num(0), Num(0)}));
    };
    auto body = [](const std::string& label, int object) {
        const Code i = Call("instance_find", {Num(object), Num(0)});
        return Show(label, Call("round", {Sub(Member(i, "phy_position_x"), Member(i, "x"))}));
    };
    std::map<int, std::vector<Code>> frames;
    frames[1] = {joint("first room's joint"), body("carried body offset", 1), Do(Call("room_goto", {Num(1)}))};
    frames[3] = {joint("second room's joint"), body("carried body offset there", 1), body("placed body offset", 2)};
    gamedata::RoomDef first{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 0, .pixelsToMetres = 0.1f};
    first.instances = {{.x = 100, .y = 100, .object = 1}, {.x = 200, .y = 100, .object = 2}};
    gamedata::RoomDef second{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 0, .pixelsToMetres = 0.1f};
    second.instances = {{.x = 300, .y = 100, .object = 2}};
    carried.persistent = true;
    std::string log;
    const Lines shown = Run(frames, {carried, ball}, first, &log, {}, second);
    // The circle's centre (8, 8) is the body's origin: 8 pixels right of the instance.
    EXPECT_EQ(shown, (Lines{"first room's joint: 1", "carried body offset: 8", "second room's joint: 2",
                            "carried body offset there: 8", "placed body offset: 8"}))
        << log;
}

// A paused world steps nothing, yet carries static bodies along their instances' paths and fires
// the path's end; a dynamic body is never carried by its instance's path.
TEST_F(PhysicsE2E, PausedWorldStillFollowsPaths) {
    paths = {{.name = "pth_line", .points = {{100, 100, 100}, {200, 100, 100}}}};
    Obj walker{.name = "obj_walker", .physics = Box(0)};
    walker.events.push_back({{gamedata::EV_CREATE, 0}, {Do(Call("path_start", {Num(0), Num(10), Num(0), Num(1)}))}});
    walker.events.push_back({{gamedata::EV_OTHER, 8}, {LetGlobal("ends", Binary(gamedata::OP_ADD, Glob("ends"), Num(1)))}});
    // An instance without a body walks its path beside them.
    Obj plain{.name = "obj_plain_walker"};
    plain.events.push_back({{gamedata::EV_CREATE, 0}, {Do(Call("path_start", {Num(0), Num(10), Num(0), Num(1)}))}});
    const Code w = Call("instance_find", {Num(1), Num(0)}), f = Call("instance_find", {Num(2), Num(0)});
    const Code p = Call("instance_find", {Num(3), Num(0)});
    Obj dynamicWalker{.name = "obj_dynamic_walker", .physics = Box(1)};
    dynamicWalker.events.push_back({{gamedata::EV_CREATE, 0}, {Do(Call("path_start", {Num(0), Num(10), Num(0), Num(1)}))}});
    const Code d = Call("instance_find", {Num(4), Num(0)});
    std::map<int, std::vector<Code>> frames;
    frames[0] = {LetGlobal("ends", Num(0)), Do(Call("physics_pause_enable", {Num(1)}))};
    frames[5] = {Show("walker x", Call("round", {Member(w, "x")})), Show("walker body x", Call("round", {Member(w, "phy_position_x")})),
                 Show("faller y", Call("round", {Member(f, "y")})), Show("plain walker x", Call("round", {Member(p, "x")})),
                 Show("dynamic walker body x", Call("round", {Member(d, "phy_position_x")}))};
    frames[20] = {Show("path ends", Glob("ends")), Show("faller y at the end", Call("round", {Member(f, "y")}))};
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 10, .pixelsToMetres = 0.1f};
    room.instances = {{.x = 100, .y = 100, .object = 1}, {.x = 300, .y = 100, .object = 2}, {.x = 100, .y = 200, .object = 3},
                      {.x = 100, .y = 300, .object = 4}};
    std::string log;
    const Lines shown = Run(frames, {walker, {.name = "obj_faller", .physics = Box(1)}, plain, dynamicWalker}, room, &log);
    EXPECT_EQ(shown, (Lines{"walker x: 140", "walker body x: 140", "faller y: 100", "plain walker x: 140",
                            "dynamic walker body x: 100", "path ends: 1", "faller y at the end: 100"}))
        << log;
}

}  // namespace

namespace {

// An instance's own debug drawing in the current colour: the driver's static 16 x 16 box at
// (100, 100) is outlined, its circle of radius 5 bound 40 pixels to the right is drawn around the
// body's position instead, its revolute joint (anchor (150, 130)) is a cross of 2 pixels each way,
// and its distance joint a line between the anchors. An instance without a body draws nothing
// and is told nothing; without a world the message.
TEST_F(PhysicsE2E, InstanceDebugDrawing) {
    // Lit: some pixel of the 3 x 3 around the point is (the lines' rows and columns are the
    // renderer's); dark: the pixel itself is not.
    auto lit = [](const std::string& label, double x, double y) {
        std::vector<Code> around;
        for (double dy : {-1, 0, 1})
            for (double dx : {-1, 0, 1}) around.push_back(Call("draw_getpixel_ext", {Num(x + dx), Num(y + dy)}));
        return Show(label, Call("max", around));
    };
    auto dark = [](const std::string& label, double x, double y) {
        return Show(label, Call("draw_getpixel_ext", {Num(x), Num(y)}));
    };
    std::map<int, std::vector<Code>> frames;
    frames[0] = Join({
        {Let("x", Num(100)), Let("y", Num(100))},
        BoxFixture("box", 8, 0),
        {Do(Call("physics_fixture_bind", {Glob("box"), Num(-1)})), LetGlobal("ring", Call("physics_fixture_create")),
         Do(Call("physics_fixture_set_circle_shape", {Glob("ring"), Num(5)})),
         Do(Call("physics_fixture_bind_ext", {Glob("ring"), Num(-1), Num(40), Num(0)})),
         LetGlobal("other", Create(200, 130, 2)), LetGlobal("third", Create(200, 200, 2))},
        BoxFixture("fd", 4, 1),
        {Do(Call("physics_fixture_bind", {Glob("fd"), Glob("other")})),
         Do(Call("physics_fixture_bind", {Glob("fd"), Glob("third")})),
         Do(Call("physics_joint_revolute_create", {Num(-1), Glob("other"), Num(150), Num(130), Num(0), Num(0), Num(0),
                                                   Num(0), Num(0), Num(0), Num(0)})),
         Do(Call("physics_joint_distance_create", {Num(-1), Glob("third"), Num(60), Num(180), Num(200), Num(180), Num(0)}))},
    });
    frames[3] = {};
    const std::vector<Code> draw = {IfEq(Glob("f"), Num(2),
                                         {Do(Call("draw_clear", {Num(0)})), Do(Call("draw_set_colour", {Num(0xFFFFFF)})),
                                          Do(Call("physics_draw_debug")), lit("box top", 100, 92), lit("box left", 92, 100),
                                          lit("circle round the body", 100, 95), dark("centre", 100, 100),
                                          dark("where the circle is", 140, 95), lit("cross", 151, 131), lit("cross, other stroke", 148, 132),
                                          dark("beside the cross", 154, 130), lit("distance line", 130, 180),
                                          dark("off the line", 130, 185)})};
    Obj plain{.name = "obj_plain"};
    plain.events.push_back({{gamedata::EV_DRAW, 0},
                            {IfEq(Glob("f"), Num(2),
                                  {Try("no body", Do(Call("physics_draw_debug"))), Show("no body", Text("told nothing"))})}});
    gamedata::RoomDef room{.speed = 60, .physicsWorld = true, .gravityX = 0, .gravityY = 0, .pixelsToMetres = 0.1f};
    room.instances = {{.x = 300, .y = 300, .object = 1}};
    std::string log;
    const Lines shown = Run(frames, {plain, {.name = "obj_body"}}, room, &log, draw);
    const std::string black = std::to_string(0xFFu << 24), white = std::to_string(0xFFFFFFFFu);
    EXPECT_EQ(shown, (Lines{"no body: told nothing", "box top: " + white, "box left: " + white,
                            "circle round the body: " + white, "centre: " + black, "where the circle is: " + black,
                            "cross: " + white, "cross, other stroke: " + white, "beside the cross: " + black, "distance line: " + white,
                            "off the line: " + black}))
        << log;

    // A room without a world.
    Obj lone{.name = "obj_lone"};
    lone.events.push_back({{gamedata::EV_DRAW, 0}, {IfEq(Glob("f"), Num(1), {Try("no world", Do(Call("physics_draw_debug")))})}});
    gamedata::RoomDef bare{.speed = 60};
    bare.instances = {{.x = 10, .y = 10, .object = 1}};
    EXPECT_EQ(Run({{2, {}}}, {lone}, bare, &log),
              (Lines{"no world: caught The current room does not have a physics world representation"}))
        << log;
}

}  // namespace
