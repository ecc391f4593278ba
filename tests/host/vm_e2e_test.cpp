// The built zanther binary on game data whose code is bytecode (assembled here): global
// initialisers, room creation code, Create, Step and Draw events, scripts calling scripts and
// built-ins, with, try/catch across a call, arrays, structs, keyed access, methods and new,
// until game_end, headless and windowed; an uncaught error; the -trace and -vmtrace switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;

using testsupport::RunResult;

// show_debug_message(text)
void Show(BytecodeAssembler& a, GameDataWriter& w, const std::string& text) {
    a.PushS(w.AddString(text));
    a.Conv(T_S, T_V);
    a.Call("show_debug_message", 1);
    a.Popz(T_V);
}
// show_debug_message(<value on top>)
void ShowTop(BytecodeAssembler& a) {
    a.Call("show_debug_message", 1);
    a.Popz(T_V);
}
void PushReal(BytecodeAssembler& a, double v) {
    a.PushD(v);
    a.Conv(T_D, T_V);
}

Var Arg(int n) { return Var{"argument" + std::to_string(n), SEL_ARGUMENTS}; }

// The game: every feature prints a line; the Step event ends the game on its second run.
// Scripts, in id order: 100000 scr_add, 100001 scr_twice, 100002 scr_fail, 100003 scr_getx,
// 100004 Vec (a constructor).
GameDataWriter BytecodeGame() {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 16, .maxLocals = 4};

    BytecodeAssembler init;
    Show(init, w, "global init");
    PushReal(init, 0);
    init.Pop(Var::Global("steps"), T_V);
    PushReal(init, 0);
    init.Pop(Var::Global("drawn"), T_V);
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");

    BytecodeAssembler add;  // argument0 + argument1
    add.PushVar(Arg(0));
    add.PushVar(Arg(1));
    add.Op(OP_ADD, T_V, T_V);
    add.Ret(T_V);
    w.AddCode(add.Entry("gml_Script_scr_add", 0, 2));
    w.AddScript({.name = "scr_add", .code = "gml_Script_scr_add"});

    BytecodeAssembler twice;  // scr_add(argument0, argument0)
    twice.PushVar(Arg(0));
    twice.PushVar(Arg(0));
    twice.Call("scr_add", 2);
    twice.Ret(T_V);
    w.AddCode(twice.Entry("gml_Script_scr_twice", 0, 1));
    w.AddScript({.name = "scr_twice", .code = "gml_Script_scr_twice"});

    BytecodeAssembler fail;  // throw "boom"
    fail.PushS(w.AddString("boom"));
    fail.Conv(T_S, T_V);
    fail.Call("@@throw@@", 1);
    fail.Popz(T_V);
    w.AddCode(fail.Entry("gml_Script_scr_fail"));
    w.AddScript({.name = "scr_fail", .code = "gml_Script_scr_fail"});

    BytecodeAssembler getx;  // return self.x
    getx.PushVar(Var::Self("x"));
    getx.Ret(T_V);
    w.AddCode(getx.Entry("gml_Script_scr_getx"));
    w.AddScript({.name = "scr_getx", .code = "gml_Script_scr_getx"});

    BytecodeAssembler vec;  // self.x = argument0
    vec.PushVar(Arg(0));
    vec.Pop(Var::Self("x"), T_V);
    w.AddCode(vec.Entry("gml_Script_Vec", 0, 1));
    w.AddScript({.name = "Vec", .code = "gml_Script_Vec", .constructor = true});

    BytecodeAssembler create;
    Show(create, w, "create");
    PushReal(create, 21);
    create.Call("scr_twice", 1);
    ShowTop(create);
    // with (obj_item)
    create.PushInt(1);
    create.PushEnv("with_end");
    create.Label("with_body");
    Show(create, w, "item");
    create.Label("with_end");
    create.PopEnv("with_body");
    // try { scr_fail() } catch (e) { show_debug_message(e) }
    create.PushInt(-1);
    create.Conv(T_I, T_V);
    create.PushLabel("catch");
    create.Conv(T_I, T_V);
    create.Call("@@try_hook@@", 2);
    create.Popz(T_V);
    create.Call("scr_fail", 0);
    create.Popz(T_V);
    create.Call("@@try_unhook@@", 0);
    create.Popz(T_V);
    create.Branch(OP_B, "try_end");
    create.Label("catch");
    create.Pop(Var::Local("e"), T_V);
    create.Call("@@finish_catch@@", 0);
    create.Popz(T_V);
    create.PushVar(Var::Local("e"));
    ShowTop(create);
    create.Label("try_end");
    Show(create, w, "after try");
    // s = {}; s.x = 4; show s[$ "x"]
    create.Call("@@NewObject@@", 0);
    create.Pop(Var::Self("s"), T_V);
    PushReal(create, 4);
    create.PushVar(Var::Self("s"));
    create.Pop(Var::On(SEL_STACKTOP, "x"), T_V);
    create.PushS(w.AddString("x"));
    create.Conv(T_S, T_V);
    create.PushVar(Var::Self("s"));
    create.PushVar(Var::On(SEL_KEYED, "x"));
    ShowTop(create);
    // arr = [1, 2]; arr[5] = 3; s.copy = arr; with (s) copy[0] = 9: the write copies the array.
    PushReal(create, 2);
    PushReal(create, 1);
    create.Call("@@NewZSCArray@@", 2);
    create.Pop(Var::Self("arr"), T_V);
    PushReal(create, 3);
    create.PushInt(5);
    create.Pop(Var::Self("arr").Indexed(), T_V);
    create.PushVar(Var::Self("arr"));
    create.PushVar(Var::Self("s"));
    create.Pop(Var::On(SEL_STACKTOP, "copy"), T_V);
    create.PushVar(Var::Self("s"));
    create.PushEnv("cow_end", true);
    create.Label("cow_body");
    PushReal(create, 9);
    create.PushInt(0);
    create.Pop(Var::Self("copy").Indexed(), T_V);
    create.Label("cow_end");
    create.PopEnv("cow_body");
    create.PushInt(0);
    create.PushVar(Var::Self("arr").Indexed());
    ShowTop(create);
    create.PushVar(Var::Self("s"));
    create.PushInt(0);
    create.PushVar(Var::On(SEL_STACKTOP, "copy").Indexed());
    ShowTop(create);
    create.PushInt(5);
    create.PushVar(Var::Self("arr").Indexed());
    ShowTop(create);
    // A method of scr_getx called on s.
    create.PushVar(Var::Self("s"));
    PushReal(create, 100003);
    create.CallValue(0);
    ShowTop(create);
    // v = new Vec(7); show v.x
    PushReal(create, 7);
    PushReal(create, 100004);
    create.Call("@@NewZSCObject@@", 2);
    create.Pop(Var::Self("v"), T_V);
    create.PushVar(Var::Self("v"));
    create.PushVar(Var::On(SEL_STACKTOP, "x"));
    ShowTop(create);
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));

    BytecodeAssembler step;  // global.steps += 1; if (global.steps >= 2) game_end()
    step.PushVar(Var::Global("steps"));
    PushReal(step, 1);
    step.Op(OP_ADD, T_V, T_V);
    step.Pop(Var::Global("steps"), T_V);
    step.PushVar(Var::Global("steps"));
    PushReal(step, 2);
    step.Set(CMP_GE, T_V, T_V);
    step.Branch(OP_BF, "end");
    Show(step, w, "game end");
    step.Call("game_end", 0);
    step.Popz(T_V);
    step.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));

    BytecodeAssembler draw;  // once: "draw"
    draw.PushVar(Var::Global("drawn"));
    PushReal(draw, 0);
    draw.Set(CMP_EQ, T_V, T_V);
    draw.Branch(OP_BF, "end");
    Show(draw, w, "draw");
    PushReal(draw, 1);
    draw.Pop(Var::Global("drawn"), T_V);
    draw.Label("end");
    w.AddCode(draw.Entry("gml_Object_obj_main_Draw_0"));

    BytecodeAssembler roomCode;
    Show(roomCode, w, "room create");
    w.AddCode(roomCode.Entry("gml_Room_rm_main_Create"));

    w.AddObject({.name = "obj_main",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"},
                            {EV_STEP, 0, "gml_Object_obj_main_Step_0"},
                            {EV_DRAW, 0, "gml_Object_obj_main_Draw_0"}}});
    w.AddObject({.name = "obj_item"});
    w.AddRoom({.name = "rm_main",
               .creationCode = "gml_Room_rm_main_Create",
               .instances = {{.x = 8, .y = 8, .object = 1}, {.x = 16, .y = 8, .object = 1}, {.x = 0, .y = 0, .object = 0}}});
    return w;
}

// Each text in order; reports the first one that is missing or out of place.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: \"" << text << "\"\nlog:\n" << log;
        at = found + text.size();
    }
}

class VmE2E : public testsupport::RunnerProcessTest {
protected:
    VmE2E() : RunnerProcessTest("zanther_vm_") {}

    std::string Write(const GameDataWriter& writer, const std::vector<uint8_t>* debugFile = nullptr,
                      const std::string& name = "game.win") {
        std::string error;
        const fs::path path = folder / name;
        EXPECT_TRUE(writer.WriteFile(path.string(), &error)) << error;
        if (debugFile) {
            std::ofstream out(folder / "game.vxdebug", std::ios::binary);
            out.write(reinterpret_cast<const char*>(debugFile->data()), static_cast<std::streamsize>(debugFile->size()));
        }
        return path.string();
    }

    // Windowed runs load the GL driver, whose own blocks the sanitizer build's leak check would
    // report; headless runs keep it.
    RunResult Run(const std::vector<std::string>& arguments) {
        bool headless = false;
        for (const std::string& a : arguments) headless = headless || a == "-headless";
        return RunnerProcessTest::Run(arguments, {.leakCheck = headless});
    }
};

TEST_F(VmE2E, BytecodeGameRunsUntilGameEndHeadlessAndWindowed) {
    const std::string game = Write(BytecodeGame());
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "windowed");
        std::vector<std::string> arguments = {"-game", game};
        if (headless) arguments.push_back("-headless");
        const RunResult r = Run(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Code mode: bytecode"), std::string::npos) << r.out;
        ExpectInOrder(r.out, {"global init\n", "create\n", "42\n", "item\n", "item\n", "boom\n", "after try\n", "4\n",
                              "1\n", "9\n", "3\n", "4\n", "7\n", "room create\n"});
        // Frames (Step and Draw) run with a window; a headless run ends after the first room starts.
        if (!headless) ExpectInOrder(r.out, {"draw\n", "game end\n"});
        EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    }
}

TEST_F(VmE2E, UncaughtErrorExitsWithTheMessageAndTheBytecodeLine) {
    GameDataWriter w;
    BytecodeAssembler create;
    create.SourcePosition(0);
    Show(create, w, "before");
    create.SourcePosition(16);
    create.PushVar(Var::Self("never_set"));
    create.Popz(T_V);
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
    w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    const std::vector<uint8_t> debug =
        BuildDebugInfo({DebugCode{"show(\"before\");\nx = never_set;\n", create.LineTable()}});
    const std::string game = Write(w, &debug);
    const RunResult r = Run({"-game", game, "-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    ExpectInOrder(r.err, {"of Create Event\nfor object obj_main:", "Variable obj_main.never_set(",
                          "not set before reading it.", " at gml_Object_obj_main_Create_0 (line 2) - x = never_set;\n"});
}

// A game with the script scr_exit3 (returns 3), whose Create event installs it as the
// unhandled-exception handler (install) and then reads a variable that was never set (fail).
GameDataWriter HandlerGame(bool install, bool fail) {
    GameDataWriter w;
    BytecodeAssembler handler;
    PushReal(handler, 3);
    handler.Ret(T_V);
    w.AddCode(handler.Entry("gml_Script_scr_exit3", 0, 1));
    w.AddScript({.name = "scr_exit3", .code = "gml_Script_scr_exit3"});
    BytecodeAssembler create;
    Show(create, w, "create");
    if (install) {
        PushReal(create, 100000);  // the script's id
        create.Call("exception_unhandled_handler", 1);
        create.Popz(T_V);
    }
    if (fail) {
        create.PushVar(Var::Self("never_set"));
        create.Popz(T_V);
    }
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
    w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

// The handler decides the exit code of the game that installed it. A game run after that one in
// the same process (-exit) starts without a handler: its uncaught error takes the default path,
// not a handler whose object went with the first game's collector roots and call caches.
TEST_F(VmE2E, AnUnhandledExceptionHandlerEndsWithItsGame) {
    const RunResult own = Run({"-game", Write(HandlerGame(true, true), nullptr, "own.win"), "-headless"});
    EXPECT_EQ(own.exitCode, 3) << own.out << own.err;

    const std::string first = Write(HandlerGame(true, false), nullptr, "first.win");
    const std::string second = Write(HandlerGame(false, true), nullptr, "second.win");
    const RunResult r = Run({"-game", first, "-exit", second, "-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    ExpectInOrder(r.out, {"create\n", "create\n"});
    ExpectInOrder(r.err, {"of Create Event\nfor object obj_main:", "Variable obj_main.never_set("});
}

TEST_F(VmE2E, TraceSwitchesNameScriptsAndListCode) {
    const std::string game = Write(BytecodeGame());
    const RunResult r = Run({"-game", game, "-headless", "-trace", "-vmtrace"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find("script = gml_Object_obj_main_Create_0\n"), std::string::npos) << all;
    EXPECT_NE(all.find("script call = gml_Script_scr_twice\n"), std::string::npos) << all;
    EXPECT_NE(all.find("call.i"), std::string::npos) << all;
    EXPECT_NE(all.find("show_debug_message"), std::string::npos) << all;
}

// A game whose Create runs debug_event(command) (none: no call), then shows `text`.
GameDataWriter DebugEventGame(const char* command, const std::string& text) {
    GameDataWriter w;
    BytecodeAssembler create;
    if (command) {
        create.PushS(w.AddString(command));
        create.Conv(T_S, T_V);
        create.Call("debug_event", 1);
        create.Popz(T_V);
    }
    Show(create, w, text);
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
    w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

// What a turn changed of the trace switches goes on into the next turn (-exit): the options file
// beside the first game traces the second game's scripts too, and the code listing the first game
// turned off stays off.
TEST_F(VmE2E, TraceSettingsATurnChangedCarryIntoTheNextTurn) {
    const std::string first = Write(DebugEventGame("VMTraceOff", "turn one"), nullptr, "first.win");
    std::ofstream(folder / "options.ini") << "[DEFAULT]\nTrace=1\n";
    fs::create_directories(folder / "next");
    const std::string second = Write(DebugEventGame(nullptr, "turn two"), nullptr, "next/second.win");
    const RunResult r = Run({"-game", first, "-exit", second, "-headless", "-vmtrace"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The lines the games show (a listing names their texts as well).
    const size_t one = r.out.find("\nturn one\n"), two = r.out.find("\nturn two\n");
    ASSERT_NE(one, std::string::npos) << r.out;
    ASSERT_NE(two, std::string::npos) << r.out;
    EXPECT_NE(r.out.rfind("call.i", one), std::string::npos) << r.out;  // listed until debug_event
    EXPECT_EQ(r.out.find("call.i", one), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("script = gml_Object_obj_main_Create_0\n", one), std::string::npos) << r.out;
}

// A game whose header asks for the platform service leaves the turns after it (-exit) without
// external calls too, as -steam does: a next game that calls one does not load, though alone it runs.
TEST_F(VmE2E, APlatformServiceGameLeavesTheNextTurnsWithoutExternalCalls) {
    GameDataWriter service = DebugEventGame(nullptr, "turn one");
    service.header.optionFlags |= GEN8_PLATFORM_SERVICE;
    const std::string first = Write(service, nullptr, "first.win");
    GameDataWriter caller;
    BytecodeAssembler create;
    create.PushS(caller.AddString("nothing.so"));
    create.Conv(T_S, T_V);
    create.Call("external_free", 1);
    create.Popz(T_V);
    Show(create, caller, "turn two");
    caller.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
    caller.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
    caller.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    const std::string second = Write(caller, nullptr, "second.win");

    const RunResult alone = Run({"-game", second, "-headless"});
    EXPECT_EQ(alone.exitCode, 0) << alone.out << alone.err;
    EXPECT_NE(alone.out.find("\nturn two\n"), std::string::npos) << alone.out;

    const RunResult r = Run({"-game", first, "-exit", second, "-headless"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("\nturn one\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Unable to find function external_free"), std::string::npos) << r.err;
}

TEST_F(VmE2E, BytecodeOutsideTheFileFailsTheLoad) {
    GameDataWriter w = BytecodeGame();
    std::string error;
    std::optional<GameDataImage> image = w.Build(&error);
    ASSERT_TRUE(image) << error;
    // The first entry's bytecode position (relative, at +12) is pointed far past the end.
    const uint32_t entry = image->Label("CODE/0");
    image->PutI32(entry + 12, 0x7FFFFF00);
    const fs::path path = folder / "bad.win";
    ASSERT_TRUE(WriteGameDataFile(*image, path.string(), &error)) << error;
    const RunResult r = Run({"-game", path.string(), "-headless"});
    EXPECT_NE(r.exitCode, 0);
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find("its bytecode lies outside the game data"), std::string::npos) << all;
    EXPECT_NE(all.find("Failed to load the game"), std::string::npos) << all;
}

TEST_F(VmE2E, OlderCodeLayoutRunsInOldOpcodeNumbers) {
    GameDataWriter w;
    w.header.version = 14;
    // The loader reads a variable chunk of at least 32 bytes (12 per older entry).
    w.AddVariable({.name = "unused_a"});
    w.AddVariable({.name = "unused_b"});
    BytecodeAssembler create;  // r = 2 + 3; show_debug_message(r)
    PushReal(create, 2);
    PushReal(create, 3);
    create.Op(OP_ADD, T_V, T_V);
    create.Pop(Var::Self("r"), T_V);
    create.PushVar(Var::Self("r"));
    create.Call("show_debug_message", 1);
    create.Pop(Var::Self("ignored"), T_V);
    create.PushVar(Var::Self("r"));
    PushReal(create, 5);
    create.Set(CMP_EQ, T_V, T_V);
    create.Branch(OP_BF, "end");
    create.PushS(w.AddString("equal"));
    create.Conv(T_S, T_V);
    create.Call("show_debug_message", 1);
    create.Pop(Var::Self("ignored"), T_V);
    create.Label("end");
    CodeEntry entry = create.Entry("gml_Object_obj_main_Create_0");
    std::string error;
    ASSERT_TRUE(Bytecode_ToOldOpcodes(entry.bytecode, &error)) << error;
    w.AddCode(entry);
    w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    const RunResult r = Run({"-game", Write(w), "-headless"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    ExpectInOrder(r.out, {"Code mode: bytecode\n", "5\n", "equal\n"});
}

}  // namespace
