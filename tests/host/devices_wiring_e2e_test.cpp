// The built zanther binary on bytecode game data: what scripts see of virtual keys drawn over
// the window, draw_highscore's rows, the score, lives and health captions through a saved game,
// the handles a restarted game gets after shutdown, and the debug overlay's timing bars
// (offscreen window, dummy audio).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "render/image_decode.h"
#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/gamedata_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata;

// A built-in call's arguments: reals and texts, pushed last first as the compiler does.
using Argument = std::variant<double, std::string>;
void CallBuiltin(BytecodeAssembler& a, GameDataWriter& w, const std::string& name, const std::vector<Argument>& args,
                 bool keepResult = false) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        if (const double* d = std::get_if<double>(&*it)) {
            a.PushD(*d);
            a.Conv(T_D, T_V);
        } else {
            a.PushS(w.AddString(std::get<std::string>(*it)));
            a.Conv(T_S, T_V);
        }
    }
    a.Call(name, static_cast<uint16_t>(args.size()));
    if (!keepResult) a.Popz(T_V);
}

// global.steps += 1; when it reaches `last`, the code after the returned label runs (the caller
// ends it with Label("end")).
void CountSteps(BytecodeAssembler& a, double last) {
    a.PushVar(Var::Global("steps"));
    a.PushD(1);
    a.Conv(T_D, T_V);
    a.Op(OP_ADD, T_V, T_V);
    a.Pop(Var::Global("steps"), T_V);
    a.PushVar(Var::Global("steps"));
    a.PushD(last);
    a.Conv(T_D, T_V);
    a.Set(CMP_GE, T_V, T_V);
    a.Branch(OP_BF, "end");
}

void InitSteps(GameDataWriter& w) {
    BytecodeAssembler init;
    init.PushD(0);
    init.Conv(T_D, T_V);
    init.Pop(Var::Global("steps"), T_V);
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");
}

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool White(int32_t x, int32_t y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
    uint32_t Rgb(int32_t x, int32_t y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    // Whether any pixel of the rectangle [x1, x2) x [y1, y2) is not of this colour (0xRRGGBB).
    bool AnyOther(uint32_t rgb, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
        for (int32_t y = y1; y < y2; ++y)
            for (int32_t x = x1; x < x2; ++x)
                if (Rgb(x, y) != rgb) return true;
        return false;
    }
    // Whether any pixel of the rectangle [x1, x2) x [y1, y2) is white.
    bool AnyWhite(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
        for (int32_t y = y1; y < y2; ++y)
            for (int32_t x = x1; x < x2; ++x)
                if (White(x, y)) return true;
        return false;
    }
};

class DevicesWiringE2E : public testsupport::RunnerProcessTest {
protected:
    DevicesWiringE2E() : RunnerProcessTest("zanther_devwire_") {}

    // Runs zanther with these arguments; the exit code, with its standard output and error in *out.
    int RunArgs(const std::vector<std::string>& arguments, std::string* out) {
        const testsupport::RunResult r = RunnerProcessTest::Run(arguments, {.program = binary, .leakCheck = false});
        *out = r.All();
        return r.exitCode;
    }
    // The game windowed.
    int Run(const GameDataWriter& writer, std::string* out) { return RunArgs({"-game", Write(writer, "game.win")}, out); }

    // A file the game saved in its save area.
    fs::path Saved(const std::string& name) {
        for (const auto& entry : fs::recursive_directory_iterator(folder / "data"))
            if (entry.path().filename() == name) return entry.path();
        return {};
    }

    Image ReadPng(const fs::path& path) {
        const std::string bytes = testsupport::ReadText(path);
        Image image;
        std::string error;
        uint8_t* px = ReadPNG_DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image.width,
                                          &image.height, &error);
        if (!px) return Image{};
        image.rgba.assign(px, px + static_cast<size_t>(image.width) * image.height * 4);
        ReadPNG_Free(px);
        return image;
    }

    // A copy of the runner in the test's folder, where no "data.win" lies beside it: -debug counts
    // only while no game file is known, and a default game beside the built runner is one.
    void UseRunnerWithoutDefaultGame() {
        const fs::path copy = folder / "zanther";
        std::error_code error;
        fs::create_hard_link(ZANTHER_BINARY, copy, error);
        if (error) fs::copy_file(ZANTHER_BINARY, copy, fs::copy_options::overwrite_existing);
        binary = copy.string();
    }

    std::string binary = ZANTHER_BINARY;
};

constexpr uint32_t kRoomColour = 0x402010;  // BBGGRR: red 0x10, green 0x20, blue 0x40
constexpr uint32_t kRoomRgb = 0x102040;

// A 320 x 240 room and window. Create: a virtual key at (140, 100) of 40 x 30, shown; Draw: the
// high-score table in white over (10, 20)-(300, 220); the fourth step saves the screen (the
// previous frame as presented) and ends the game.
GameDataWriter KeysAndScoresGame() {
    GameDataWriter w;
    w.header.windowWidth = 320;
    w.header.windowHeight = 240;
    w.variableCounts = {.globals = 2, .instances = 4, .maxLocals = 2};
    InitSteps(w);

    BytecodeAssembler create;  // virtual_key_show(virtual_key_add(140, 100, 40, 30, ord("A")))
    CallBuiltin(create, w, "virtual_key_add", {140.0, 100.0, 40.0, 30.0, 65.0}, true);
    create.Call("virtual_key_show", 1);
    create.Popz(T_V);
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));

    BytecodeAssembler draw;
    CallBuiltin(draw, w, "draw_set_colour", {double(0xFFFFFF)});
    CallBuiltin(draw, w, "draw_highscore", {10.0, 20.0, 300.0, 220.0});
    w.AddCode(draw.Entry("gml_Object_obj_main_Draw_0"));

    BytecodeAssembler step;
    CountSteps(step, 4);
    CallBuiltin(step, w, "screen_save", {std::string("frame.png")});
    CallBuiltin(step, w, "game_end", {});
    step.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));

    w.AddObject({.name = "obj_main",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"},
                            {EV_STEP, 0, "gml_Object_obj_main_Step_0"},
                            {EV_DRAW, 0, "gml_Object_obj_main_Draw_0"}}});
    w.AddRoom({.name = "rm_main", .width = 320, .height = 240, .colour = kRoomColour,
               .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

TEST_F(DevicesWiringE2E, VirtualKeyAndHighScoreRowsAreInTheFramesPixels) {
    std::string out;
    ASSERT_EQ(Run(KeysAndScoresGame(), &out), 0) << out;
    const fs::path png = Saved("frame.png");
    ASSERT_FALSE(png.empty()) << out;
    const Image image = ReadPng(png);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 240);

    // The key: white over its whole rectangle and nowhere just outside it (the rows end at x 80
    // and start again near x 260).
    for (int32_t y = 100; y < 130; y += 3)
        for (int32_t x = 140; x < 180; x += 3) ASSERT_TRUE(image.White(x, y)) << x << "," << y;
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{138, 115}, {181, 115}, {160, 98}, {160, 131}})
        EXPECT_EQ(image.Rgb(x, y), kRoomRgb) << x << "," << y;

    // Ten rows 20 pixels apart from y 20: "<nobody>" from x 10 and the score "0" ending at x 300;
    // nothing between them, nothing below the last row.
    for (int32_t row = 0; row < 10; ++row) {
        const int32_t y = 20 + 20 * row;
        EXPECT_TRUE(image.AnyWhite(10, y, 80, y + 18)) << "name of row " << row;
        EXPECT_TRUE(image.AnyWhite(285, y, 300, y + 18)) << "score of row " << row;
        EXPECT_FALSE(image.AnyWhite(100, y, 135, y + 18)) << "gap of row " << row;
        EXPECT_FALSE(image.AnyWhite(300, y, 320, y + 18)) << "right of row " << row;
    }
    EXPECT_FALSE(image.AnyWhite(0, 222, 320, 240));
    EXPECT_FALSE(image.AnyWhite(0, 0, 320, 18));
}

// Create: the three captions set, the game saved, the captions changed, the save loaded; the
// third step prints them.
TEST_F(DevicesWiringE2E, ScriptCaptionsAreSavedAndLoadedWithTheGame) {
    GameDataWriter w;
    w.header.windowWidth = 64;
    w.header.windowHeight = 48;
    w.variableCounts = {.globals = 2, .instances = 4, .maxLocals = 2};
    InitSteps(w);
    const auto setCaption = [&w](BytecodeAssembler& a, const std::string& variable, const std::string& text) {
        a.PushS(w.AddString(text));
        a.Conv(T_S, T_V);
        a.Pop(Var::Self(variable), T_V);
    };
    BytecodeAssembler create;
    setCaption(create, "caption_health", "HP: ");
    setCaption(create, "caption_score", "Points: ");
    setCaption(create, "caption_lives", "Tries: ");
    CallBuiltin(create, w, "game_save", {std::string("captions.sav")});
    setCaption(create, "caption_health", "changed");
    setCaption(create, "caption_score", "changed");
    setCaption(create, "caption_lives", "changed");
    CallBuiltin(create, w, "game_load", {std::string("captions.sav")});
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));

    BytecodeAssembler step;
    CountSteps(step, 3);
    for (const char* variable : {"caption_health", "caption_score", "caption_lives"}) {
        step.PushS(w.AddString(std::string(variable) + "=["));
        step.Conv(T_S, T_V);
        step.PushVar(Var::Self(variable));
        step.Op(OP_ADD, T_V, T_V);
        step.PushS(w.AddString("]"));
        step.Conv(T_S, T_V);
        step.Op(OP_ADD, T_V, T_V);
        step.Call("show_debug_message", 1);
        step.Popz(T_V);
    }
    CallBuiltin(step, w, "game_end", {});
    step.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));

    w.AddObject({.name = "obj_main",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}, {EV_STEP, 0, "gml_Object_obj_main_Step_0"}}});
    w.AddRoom({.name = "rm_main", .width = 64, .height = 48, .instances = {{.x = 0, .y = 0, .object = 0}}});

    std::string out;
    ASSERT_EQ(Run(w, &out), 0) << out;
    EXPECT_NE(out.find("caption_health=[HP: ]\ncaption_score=[Points: ]\ncaption_lives=[Tries: ]\n"), std::string::npos)
        << out;
}

// Shutdown frees the vertex buffers and motion-planning grids of a game: the next game of an
// -exit restart gets the first handles again.
TEST_F(DevicesWiringE2E, ShutdownFreesVertexBuffersAndGridsBeforeTheNextGame) {
    const auto game = [](const std::string& turn) {
        GameDataWriter w;
        w.header.windowWidth = 64;
        w.header.windowHeight = 48;
        BytecodeAssembler create;
        create.PushS(w.AddString(turn));
        create.Conv(T_S, T_V);
        create.Call("show_debug_message", 1);
        create.Popz(T_V);
        for (int i = 0; i < 2; ++i) {
            create.Call("vertex_create_buffer", 0);
            create.Call("show_debug_message", 1);
            create.Popz(T_V);
            CallBuiltin(create, w, "mp_grid_create", {0.0, 0.0, 4.0, 4.0, 8.0, 8.0}, true);
            create.Call("show_debug_message", 1);
            create.Popz(T_V);
        }
        w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
        BytecodeAssembler step;  // a windowed run draws two frames (with its application surface)
        CountSteps(step, 2);
        CallBuiltin(step, w, "game_end", {});
        step.Label("end");
        w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));
        InitSteps(w);
        w.variableCounts = {.globals = 2, .instances = 4, .maxLocals = 2};
        w.AddObject({.name = "obj_main",
                     .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}, {EV_STEP, 0, "gml_Object_obj_main_Step_0"}}});
        w.AddRoom({.name = "rm_main", .width = 64, .height = 48, .instances = {{.x = 0, .y = 0, .object = 0}}});
        return w;
    };
    const std::string first = Write(game("first turn"), "first.win");
    const std::string second = Write(game("second turn"), "second.win");
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "windowed");
        std::string out;
        std::vector<std::string> arguments = {"-game", first, "-exit", second};
        if (headless) arguments.push_back("-headless");
        ASSERT_EQ(RunArgs(arguments, &out), 0) << out;
        // Each turn's lines in order (the start-up log of the second turn lies between them).
        size_t at = 0;
        for (const char* line :
             {"first turn\n", "0\n", "0\n", "1\n", "1\n", "second turn\n", "0\n", "0\n", "1\n", "1\n"}) {
            at = out.find(std::string("\n") + line, at);
            ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << out;
            at += std::strlen(line);
        }
    }
}

// With -debug the overlay draws the frame's timing bars at y 10 to 20: the frame loop's phases
// are among them, the room draw's "Draw" made long by a busy Draw event, and the frame's clear
// time is written below them.
TEST_F(DevicesWiringE2E, DebugOverlayShowsTheFrameLoopsPhases) {
    GameDataWriter w;
    w.header.windowWidth = 320;
    w.header.windowHeight = 240;
    w.variableCounts = {.globals = 2, .instances = 4, .maxLocals = 2};
    InitSteps(w);
    BytecodeAssembler draw;  // i = 0; while (i < 20000) i += 1
    draw.PushD(0);
    draw.Conv(T_D, T_V);
    draw.Pop(Var::Self("i"), T_V);
    draw.Label("loop");
    draw.PushVar(Var::Self("i"));
    draw.PushD(20000);
    draw.Conv(T_D, T_V);
    draw.Set(CMP_LT, T_V, T_V);
    draw.Branch(OP_BF, "done");
    draw.PushVar(Var::Self("i"));
    draw.PushD(1);
    draw.Conv(T_D, T_V);
    draw.Op(OP_ADD, T_V, T_V);
    draw.Pop(Var::Self("i"), T_V);
    draw.Branch(OP_B, "loop");
    draw.Label("done");
    w.AddCode(draw.Entry("gml_Object_obj_main_Draw_0"));
    BytecodeAssembler step;
    CountSteps(step, 5);
    CallBuiltin(step, w, "screen_save", {std::string("overlay.png")});
    CallBuiltin(step, w, "game_end", {});
    step.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));
    w.AddObject({.name = "obj_main",
                 .events = {{EV_STEP, 0, "gml_Object_obj_main_Step_0"}, {EV_DRAW, 0, "gml_Object_obj_main_Draw_0"}}});
    w.AddRoom({.name = "rm_main", .width = 320, .height = 240, .colour = kRoomColour,
               .instances = {{.x = 0, .y = 0, .object = 0}}});

    std::string out;
    // -debug counts only before a game file is named.
    UseRunnerWithoutDefaultGame();
    ASSERT_EQ(RunArgs({"-debug", "-game", Write(w, "game.win")}, &out), 0) << out;
    const fs::path png = Saved("overlay.png");
    ASSERT_FALSE(png.empty()) << out;
    const Image image = ReadPng(png);
    ASSERT_EQ(image.width, 320);
    // Marker colours are 0xAABBGGRR: "Draw" (0xFF00FFFF) is yellow, "TimingWait" (0xFF804040)
    // dark blue-grey. The timing wait opens the frame (at x 0 and 1 the tick line and the
    // "Total" bar may show); the draw comes after it.
    std::string row;
    int32_t drawPixels = 0, firstDraw = -1, lastWait = -1;
    for (int32_t x = 0; x < image.width; ++x) {
        char text[16];
        std::snprintf(text, sizeof text, "%06x ", image.Rgb(x, 18));
        row += text;
        if (image.Rgb(x, 18) == 0xFFFF00u) {
            ++drawPixels;
            if (firstDraw < 0) firstDraw = x;
        }
        if (image.Rgb(x, 18) == 0x404080u) lastWait = x;
    }
    EXPECT_GE(drawPixels, 2) << row;
    EXPECT_LT(lastWait, firstDraw) << row;
    // The clear-time line's glyphs lie below the bars, at its left only.
    EXPECT_TRUE(image.AnyOther(kRoomRgb, 0, 22, 100, 36)) << "the clear-time line";
    EXPECT_FALSE(image.AnyOther(kRoomRgb, 0, 39, 320, 60));
}

}  // namespace
