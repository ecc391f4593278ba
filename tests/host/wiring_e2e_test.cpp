// The built zanther binary on assembled bytecode games, for features whose two halves meet only in
// the real runner: debug texts reaching a connected debugger, the resource counts of every table,
// the VM trace switched on by a script, bytecode code in the profiler's report, the collector
// keeping the camera's own instance, the string size limit and os_get_info.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "support/debug_client.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;
using testsupport::DebugBody;
using testsupport::DebugClient;
using testsupport::DebugCursor;
using testsupport::DebugReply;
using testsupport::FreePort;
using testsupport::ReadText;

void PushReal(BytecodeAssembler& a, double v) {
    a.PushD(v);
    a.Conv(T_D, T_V);
}
void PushText(BytecodeAssembler& a, GameDataWriter& w, const std::string& text) {
    a.PushS(w.AddString(text));
    a.Conv(T_S, T_V);
}
// show_debug_message(<value on top>)
void ShowTop(BytecodeAssembler& a) {
    a.Call("show_debug_message", 1);
    a.Popz(T_V);
}
void Show(BytecodeAssembler& a, GameDataWriter& w, const std::string& text) {
    PushText(a, w, text);
    ShowTop(a);
}
// function(arguments pushed last first); the result is dropped.
void CallAndDrop(BytecodeAssembler& a, const std::string& function, uint16_t argc) {
    a.Call(function, argc);
    a.Popz(T_V);
}
// global.<name> += 1; leaves nothing on the stack.
void CountUp(BytecodeAssembler& a, const std::string& name) {
    a.PushVar(Var::Global(name));
    PushReal(a, 1);
    a.Op(OP_ADD, T_V, T_V);
    a.Pop(Var::Global(name), T_V);
}
// if (global.<name> == value) goto label's else: jumps to `skip` unless equal.
void UnlessGlobalEquals(BytecodeAssembler& a, const std::string& name, double value, const std::string& skip) {
    a.PushVar(Var::Global(name));
    PushReal(a, value);
    a.Set(CMP_EQ, T_V, T_V);
    a.Branch(OP_BF, skip);
}

using testsupport::RunResult;

class WiringE2E : public testsupport::RunnerProcessTest {
protected:
    WiringE2E() : RunnerProcessTest("zanther_wiring_", {.leakCheck = false}) {}
};

// ---- Debug texts and resource counts -------------------------------------------------------------

// A game that, in its first Draw event, makes three buffers, a surface and two sprites from it,
// then sends a text through show_debug_message and asks for the resource counts. It runs on
// until the test ends it.
GameDataWriter ResourceGame() {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};
    BytecodeAssembler init;
    PushReal(init, 0);
    init.Pop(Var::Global("drawn"), T_V);
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");

    BytecodeAssembler draw;
    UnlessGlobalEquals(draw, "drawn", 0, "end");
    PushReal(draw, 1);
    draw.Pop(Var::Global("drawn"), T_V);
    for (int i = 0; i < 3; ++i) {  // buffer_create(16, buffer_grow, 1)
        PushReal(draw, 1);
        PushReal(draw, 1);
        PushReal(draw, 16);
        CallAndDrop(draw, "buffer_create", 3);
    }
    PushReal(draw, 8);  // global.surf = surface_create(8, 8)
    PushReal(draw, 8);
    draw.Call("surface_create", 2);
    draw.Pop(Var::Global("surf"), T_V);
    for (int i = 0; i < 2; ++i) {  // sprite_create_from_surface(surf, 0, 0, 8, 8, false, false, 0, 0)
        for (double v : {0.0, 0.0, 0.0, 0.0, 8.0, 8.0, 0.0, 0.0}) PushReal(draw, v);
        draw.PushVar(Var::Global("surf"));
        CallAndDrop(draw, "sprite_create_from_surface", 9);
    }
    Show(draw, w, "hello debugger");
    PushText(draw, w, "ResourceCounts");
    CallAndDrop(draw, "debug_event", 1);
    draw.Label("end");
    w.AddCode(draw.Entry("gml_Object_obj_main_Draw_0"));
    w.AddObject({.name = "obj_main", .events = {{EV_DRAW, 0, "gml_Object_obj_main_Draw_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

TEST_F(WiringE2E, DebugTextsReachAConnectedDebuggerAndResourceCountsReadEveryTable) {
    const std::string game = Write(ResourceGame());
    const uint16_t port = FreePort();
    Start({"-game", game, "-debugger", std::to_string(port)});
    DebugClient client;
    ASSERT_TRUE(client.Connect(port)) << Output();
    client.Login();

    // The frame-state request (1) hands over the queued messages: {type, text} each; scripts' texts
    // are of type 1.
    std::vector<std::pair<uint16_t, std::string>> messages;
    for (int i = 0; i < 500 && messages.size() < 2; ++i) {
        client.Send(1, DebugBody().U32(0).S32(0));
        const DebugReply reply = client.Reply();
        ASSERT_EQ(reply.command, 1u);
        DebugCursor c = reply.Cursor();
        c.U32();
        c.U32();
        c.at += 4 * c.U32();  // frame-time samples
        c.S32();
        c.U32();
        c.U64();
        const uint16_t count = c.Get<uint16_t>();
        for (uint16_t k = 0; k < count; ++k) {
            const uint16_t type = c.Get<uint16_t>();
            const std::string text = c.Text();
            if (type == 1) messages.emplace_back(type, text);  // script texts (not room or surface notes)
        }
        usleep(10000);
    }
    std::string seen;
    for (const auto& [type, text] : messages) seen += std::to_string(type) + " " + text + "\n";
    ASSERT_EQ(messages.size(), 2u) << seen << Output();
    EXPECT_EQ(messages[0], (std::pair<uint16_t, std::string>{1, "hello debugger"}));
    EXPECT_EQ(messages[1], (std::pair<uint16_t, std::string>{1, "ResourceCounts"}));

    // A watch whose string constant comes from the expression's own string table (push.ds).
    DebugBody watch;
    watch.U32(1).U32(7).Text("\"ab\"");
    const uint32_t code[] = {0xC0060000u, 0u, 0x07560000u};  // push.s 0 (made push.ds below); conv.s.v
    watch.U32(sizeof code).Raw(code, sizeof code).U32(0).U32(0);
    watch.U32(1).Text("ab");  // the expression's strings
    watch.U32(1).U32(4);      // the operand at byte 4 belongs to a string push
    client.Send(10, watch);
    const DebugReply watched = client.Reply();
    ASSERT_EQ(watched.command, 10u);
    DebugCursor v = watched.Cursor();
    EXPECT_EQ(v.U32(), 1u);
    EXPECT_EQ(v.U32(), 7u);
    EXPECT_EQ(v.U32(), 1u);  // a string
    EXPECT_EQ(v.Text(), "ab");

    // The counts the debug console shows: the script's two sprites and three buffers, and its
    // surface beside the application surface.
    const std::string log = Output();
    for (const char* line : {"Resource Counts\n", "Buffers: 3\n", "Surfaces: 2\n", "Sprites: 2\n", "Rooms: 1\n",
                             "Instances: 1\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// ---- VM trace and profiler ---------------------------------------------------------------------

// Create: debug_event("VMTraceOn"), then scr_after(); Step: scr_after() and game_end() on the third.
GameDataWriter TraceGame() {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};
    BytecodeAssembler init;
    PushReal(init, 0);
    init.Pop(Var::Global("steps"), T_V);
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");

    BytecodeAssembler after;
    Show(after, w, "after");
    w.AddCode(after.Entry("gml_Script_scr_after"));
    w.AddScript({.name = "scr_after", .code = "gml_Script_scr_after"});

    BytecodeAssembler create;
    PushText(create, w, "VMTraceOn");
    CallAndDrop(create, "debug_event", 1);
    CallAndDrop(create, "scr_after", 0);
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));

    BytecodeAssembler step;
    CallAndDrop(step, "scr_after", 0);
    CountUp(step, "steps");
    UnlessGlobalEquals(step, "steps", 3, "end");
    CallAndDrop(step, "game_end", 0);
    step.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));
    w.AddObject({.name = "obj_main",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}, {EV_STEP, 0, "gml_Object_obj_main_Step_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

TEST_F(WiringE2E, VMTraceSwitchedOnByAScriptListsTheCodeEnteredAfterIt) {
    const RunResult r = Run({"-game", Write(TraceGame()), "-headless"});
    ASSERT_EQ(r.exitCode, 0) << r.All();
    const std::string all = r.All();
    // The first code listed is the script entered after the switch, with its instructions; the
    // event that switched it on is listed only once control comes back to it.
    const size_t listed = all.find("gml_Script_scr_after\n");
    ASSERT_NE(listed, std::string::npos) << all;
    EXPECT_NE(all.find("show_debug_message", listed), std::string::npos) << all;
    const size_t event = all.find("gml_Object_obj_main_Create_0\n");
    EXPECT_TRUE(event == std::string::npos || event > listed) << all;
    EXPECT_NE(r.out.find("after\n"), std::string::npos) << r.out;
}

TEST_F(WiringE2E, BytecodeEventsAndScriptsAreSectionsOfTheProfilersReport) {
    const fs::path report = folder / "profile.txt";
    const RunResult r = Run({"-game", Write(TraceGame()), "-profiledump", report.string(), "0"});
    ASSERT_EQ(r.exitCode, 0) << r.All();
    const std::string text = ReadText(report);
    EXPECT_NE(text.find("\ngml_Object_obj_main_Step_0 "), std::string::npos) << text;
    EXPECT_NE(text.find("\ngml_Script_scr_after "), std::string::npos) << text;
}

// ---- Engine roots of the collector -------------------------------------------------------------

// A room with one view and its camera; the camera's update script runs with the camera's own
// instance as self and keeps a weak reference to it. The second step asks for a full collection,
// the twelfth prints whether that instance is still alive and ends the game.
GameDataWriter CameraGame() {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};
    BytecodeAssembler init;
    PushReal(init, 0);
    init.Pop(Var::Global("steps"), T_V);
    PushReal(init, 0);
    init.Pop(Var::Global("made"), T_V);
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");

    BytecodeAssembler update;  // once: global.w = weak_ref_create(self)
    UnlessGlobalEquals(update, "made", 0, "end");
    PushReal(update, 1);
    update.Pop(Var::Global("made"), T_V);
    update.Call("@@This@@", 0);
    update.Call("weak_ref_create", 1);
    update.Pop(Var::Global("w"), T_V);
    update.Label("end");
    w.AddCode(update.Entry("gml_Script_scr_camera"));
    w.AddScript({.name = "scr_camera", .code = "gml_Script_scr_camera"});

    BytecodeAssembler create;  // camera_set_update_script(view_get_camera(0), scr_camera)
    PushReal(create, 100000);
    PushReal(create, 0);
    create.Call("view_get_camera", 1);
    CallAndDrop(create, "camera_set_update_script", 2);
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));

    BytecodeAssembler step;
    CountUp(step, "steps");
    UnlessGlobalEquals(step, "steps", 2, "check");
    CallAndDrop(step, "gc_collect", 0);
    step.Label("check");
    UnlessGlobalEquals(step, "steps", 12, "end");
    step.PushVar(Var::Global("w"));
    step.Call("weak_ref_alive", 1);
    PushText(step, w, "alive {0}");
    step.Call("string", 2);  // string("alive {0}", alive)
    ShowTop(step);
    CallAndDrop(step, "game_end", 0);
    step.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));
    w.AddObject({.name = "obj_main",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}, {EV_STEP, 0, "gml_Object_obj_main_Step_0"}}});
    RoomView view;
    view.width = view.portWidth = 320;
    view.height = view.portHeight = 240;
    w.AddRoom({.name = "rm_main", .width = 320, .height = 240, .viewsEnabled = true, .views = {view},
               .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

TEST_F(WiringE2E, TheCollectorKeepsTheCamerasOwnInstanceWhileTheRoomRuns) {
    const RunResult r = Run({"-game", Write(CameraGame())});
    ASSERT_EQ(r.exitCode, 0) << r.All();
    EXPECT_NE(r.out.find("alive 1\n"), std::string::npos) << r.All();
}

// ---- Strings and os_get_info -------------------------------------------------------------------

TEST_F(WiringE2E, StringBuildersRefuseResultsAboveTheStringLimit) {
    const struct {
        const char* builtin;
        std::vector<double> reals;  // pushed last first after the text, if any
        const char* text;
        const char* message;
    } cases[] = {
        {"string_repeat", {433333334}, "abc",
         "string_repeat :: the result would be longer than a string can hold (1300000002 bytes)"},
        {"string_format", {0, 1300000000, 1}, nullptr,
         "string_format :: the result would be longer than a string can hold (1300000000 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.builtin);
        GameDataWriter w;
        BytecodeAssembler create;
        for (double v : c.reals) PushReal(create, v);
        if (c.text) PushText(create, w, c.text);
        create.Call(c.builtin, static_cast<uint16_t>(c.reals.size() + (c.text ? 1 : 0)));
        ShowTop(create);
        Show(create, w, "not reached");
        w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
        w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
        w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
        const RunResult r = Run({"-game", Write(w), "-headless"});
        EXPECT_EQ(r.exitCode, 1) << r.All();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.All();
        EXPECT_EQ(r.out.find("not reached"), std::string::npos) << r.out;
    }
}

TEST_F(WiringE2E, OsGetInfoGivesAMapTheScriptReadsAndDestroys) {
    GameDataWriter w;
    BytecodeAssembler create;  // m = os_get_info(); show(m[? "is64bit"]); ds_map_destroy(m); show(ds_exists(m, 1))
    create.Call("os_get_info", 0);
    create.Pop(Var::Self("m"), T_V);
    PushText(create, w, "is64bit");
    create.PushVar(Var::Self("m"));
    create.Call("ds_map_find_value", 2);
    ShowTop(create);
    create.PushVar(Var::Self("m"));
    CallAndDrop(create, "ds_map_destroy", 1);
    PushReal(create, 1);
    create.PushVar(Var::Self("m"));
    create.Call("ds_exists", 2);
    ShowTop(create);
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
    w.AddObject({.name = "obj_main", .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}}});
    w.AddRoom({.name = "rm_main", .instances = {{.x = 0, .y = 0, .object = 0}}});
    const RunResult r = Run({"-game", Write(w), "-headless"});
    ASSERT_EQ(r.exitCode, 0) << r.All();
    EXPECT_NE(r.out.find("1\n0\n"), std::string::npos) << r.out;
}

}  // namespace
