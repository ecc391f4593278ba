// The built zanther binary, windowed on the offscreen driver, on bytecode games that reach the
// renderer through the runner's own wiring: view_current and draw_getpixel_ext in the Draw events
// of two views, background_width/height, view writes seen by the window mapping in the same
// step, GIF recording of a drawn surface into a buffer and a file, instance boxes after
// sprite_add_ext, the cursor sprite's image from step to step, and the debugger's surface list,
// images and texture-flush message.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/debugger_protocol.h"
#include "render/png_writer.h"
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

// Small writers of bytecode: arguments are pushed last first, as calls take them.
struct Code {
    explicit Code(GameDataWriter& writer) : w(writer) {}
    GameDataWriter& w;
    BytecodeAssembler a;

    Code& Num(double v) {
        a.PushD(v);
        a.Conv(T_D, T_V);
        return *this;
    }
    Code& Str(const std::string& s) {
        a.PushS(w.AddString(s));
        a.Conv(T_S, T_V);
        return *this;
    }
    Code& Get(const Var& v) {
        a.PushVar(v);
        return *this;
    }
    // The room's built-in array variable name[index] (the index pushed first).
    Code& GetAt(const std::string& name, int32_t index) {
        a.PushInt(index);
        a.PushVar(Var::Global(name).Indexed());
        return *this;
    }
    Code& Set(const Var& v) {
        a.Pop(v, T_V);
        return *this;
    }
    Code& SetAt(const std::string& name, int32_t index) {  // value already pushed
        a.PushInt(index);
        a.Pop(Var::Global(name).Indexed(), T_V);
        return *this;
    }
    Code& Call(const std::string& name, int args) {
        a.Call(name, static_cast<uint16_t>(args));
        return *this;
    }
    Code& Drop() {
        a.Popz(T_V);
        return *this;
    }
    // show_debug_message(prefix + string(<what value() pushes>))
    template <class F>
    Code& Show(const std::string& prefix, F value) {
        a.PushS(w.AddString(prefix));
        a.Conv(T_S, T_V);
        value();
        a.Call("string", 1);
        a.Op(OP_ADD, T_V, T_V);
        a.Call("show_debug_message", 1);
        a.Popz(T_V);
        return *this;
    }
    // global.<counter> += 1; from here the code runs only when it equals `at`.
    Code& CountAndRunAt(const std::string& counter, double at, const std::string& skip) {
        Get(Var::Global(counter)).Num(1);
        a.Op(OP_ADD, T_V, T_V);
        Set(Var::Global(counter));
        Get(Var::Global(counter)).Num(at);
        a.Set(CMP_EQ, T_V, T_V);
        a.Branch(OP_BF, skip);
        return *this;
    }
    CodeEntry Entry(const std::string& name) { return a.Entry(name); }
};

// The global step counter CountAndRunAt reads, set to 0 by a global initialiser.
void InitSteps(GameDataWriter& w) {
    Code init{w};
    init.Num(0).Set(Var::Global("steps"));
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");
}

class RenderWiringE2E : public testsupport::RunnerProcessTest {
protected:
    RenderWiringE2E() : RunnerProcessTest("zanther_rw_", {.leakCheck = false}) {}

    int Run(const GameDataWriter& writer) {
        Start({"-game", Write(writer), "-nosplash"});
        return WaitForExit(60);
    }
};

// Each text in order; reports the first one that is missing or out of place.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: \"" << text << "\"\nlog:\n" << log;
        at = found + text.size();
    }
}

// ---- views and backgrounds ------------------------------------------------------------------

// A 64 x 32 room seen through two 32 x 32 views side by side, both over the room's left half, and
// a 320 x 200 background in slot 0. The Draw event fills the view red (view 0) or green (view 1)
// and reads the pixel at room (16, 16) back through the view being drawn.
GameDataWriter ViewsGame() {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};
    w.AddTexture({.width = 320, .height = 200});
    w.AddTexturePageEntry({.width = 320,
                           .height = 200,
                           .cropWidth = 320,
                           .cropHeight = 200,
                           .originalWidth = 320,
                           .originalHeight = 200});
    PayloadBuilder backgrounds;
    backgrounds.U32(1);
    const uint32_t slot = backgrounds.Placeholder();
    backgrounds.PointHere(slot);
    backgrounds.String("bg_wide");
    backgrounds.U32(0);
    backgrounds.U32(0);
    backgrounds.U32(0);
    backgrounds.Ref("TPAG/0");
    backgrounds.I32(0);
    w.AddChunk("BGND", backgrounds);

    InitSteps(w);

    Code create{w};
    create.Show("background_width ", [&] { create.GetAt("background_width", 0); });
    create.Show("background_height ", [&] { create.GetAt("background_height", 0); });
    create.Num(4).Num(4).Call("surface_create", 2).Set(Var::Self("own"));
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));

    Code draw{w};
    // draw_set_colour(255 + view_current * (65280 - 255)); draw_rectangle(0, 0, 32, 32, false)
    draw.Show("view ", [&] { draw.Get(Var::Global("view_current")); });
    draw.Get(Var::Global("view_current")).Num(65280 - 255);
    draw.a.Op(OP_MUL, T_V, T_V);
    draw.Num(255);
    draw.a.Op(OP_ADD, T_V, T_V);
    draw.Call("draw_set_colour", 1).Drop();
    draw.Num(0).Num(32).Num(32).Num(0).Num(0).Call("draw_rectangle", 5).Drop();
    draw.Show("pixel ", [&] { draw.Num(16).Num(16).Call("draw_getpixel_ext", 2); });
    // Into a surface of the script's own, cleared blue: the surface's pixel, not the view's.
    draw.Get(Var::Self("own")).Call("surface_set_target", 1).Drop();
    draw.Num(16711680).Call("draw_clear", 1).Drop();
    draw.Show("own ", [&] { draw.Num(1).Num(1).Call("draw_getpixel_ext", 2); });
    draw.Call("surface_reset_target", 0).Drop();
    w.AddCode(draw.Entry("gml_Object_obj_main_Draw_0"));

    // Second step: view 1's port moves 32 to the left; the window mapping sees it at once.
    Code step{w};
    step.CountAndRunAt("steps", 2, "end");
    step.Show("mouse before ", [&] { step.Num(1).Call("window_view_mouse_get_x", 1); });
    step.Num(0).SetAt("view_xport", 1);
    step.Show("mouse after ", [&] { step.Num(1).Call("window_view_mouse_get_x", 1); });
    step.Call("game_end", 0).Drop();
    step.a.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));

    w.AddObject({.name = "obj_main",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"},
                            {EV_STEP, 0, "gml_Object_obj_main_Step_0"},
                            {EV_DRAW, 0, "gml_Object_obj_main_Draw_0"}}});
    RoomDef room{.name = "rm_views", .width = 64, .height = 32, .viewsEnabled = true};
    room.backgrounds.push_back({.visible = false, .index = 0});
    room.views.push_back({.width = 32, .height = 32, .portWidth = 32, .portHeight = 32});
    room.views.push_back({.width = 32, .height = 32, .portX = 32, .portWidth = 32, .portHeight = 32});
    room.instances.push_back({.x = 0, .y = 0, .object = 0});
    w.AddRoom(room);
    return w;
}

TEST_F(RenderWiringE2E, ViewsDrawInTurnReadTheirOwnPixelsAndBackgroundsHaveTheirSize) {
    ASSERT_EQ(Run(ViewsGame()), 0) << Output();
    const std::string out = Output();
    ExpectInOrder(out, {"background_width 320\n", "background_height 200\n"});
    // Each view's Draw event knows its view and reads the pixel it drew itself: opaque red in
    // view 0, opaque green in view 1.
    ExpectInOrder(out, {"view 0\n", "pixel 4278190335\n", "own 4294901760\n", "view 1\n", "pixel 4278255360\n",
                        "own 4294901760\n"});
    const size_t before = out.find("mouse before "), after = out.find("mouse after ");
    ASSERT_NE(before, std::string::npos) << out;
    ASSERT_NE(after, std::string::npos) << out;
    const double x0 = std::stod(out.substr(before + 13)), x1 = std::stod(out.substr(after + 12));
    EXPECT_NEAR(x1 - x0, 32.0, 1.0) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// ---- GIF recording ------------------------------------------------------------------------------

// In the first Draw event: a 4 x 2 surface cleared red, recorded, cleared blue, recorded again,
// the GIF saved to a buffer (its first bytes shown in base64) and a second one saved to a file.
GameDataWriter GifGame() {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};
    Code init{w};
    init.Num(0).Set(Var::Global("draws"));
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");

    Code draw{w};
    draw.CountAndRunAt("draws", 1, "end");
    draw.Num(2).Num(4).Call("surface_create", 2).Set(Var::Self("surf"));
    draw.Num(2).Num(4).Call("gif_open", 2).Set(Var::Self("g"));
    draw.Num(2).Num(4).Call("gif_open", 2).Set(Var::Self("h"));
    for (const double colour : {255.0, 16711680.0}) {
        draw.Get(Var::Self("surf")).Call("surface_set_target", 1).Drop();
        draw.Num(colour).Call("draw_clear", 1).Drop();
        draw.Call("surface_reset_target", 0).Drop();
        for (const char* gif : {"g", "h"}) {
            // gif_add_surface(gif, surf, 10, 0, 0, 0): the fixed palette
            draw.Show("added ", [&] {
                draw.Num(0).Num(0).Num(0).Num(10).Get(Var::Self("surf")).Get(Var::Self(gif));
                draw.Call("gif_add_surface", 6);
            });
        }
    }
    // A surface of one byte a pixel is refused and adds no frame.
    draw.Num(12).Num(2).Num(4).Call("surface_create", 3).Set(Var::Self("r8"));
    draw.Show("r8 ", [&] { draw.Num(10).Get(Var::Self("r8")).Get(Var::Self("g")).Call("gif_add_surface", 3); });
    draw.Get(Var::Self("g")).Call("gif_save_buffer", 1).Set(Var::Self("buf"));
    draw.Show("gif ", [&] { draw.Num(6).Num(0).Get(Var::Self("buf")).Call("buffer_base64_encode", 3); });
    draw.Show("saved ", [&] { draw.Str("rec.gif").Get(Var::Self("h")).Call("gif_save", 2); });
    draw.Call("game_end", 0).Drop();
    draw.a.Label("end");
    w.AddCode(draw.Entry("gml_Object_obj_main_Draw_0"));
    w.AddObject({.name = "obj_main", .events = {{EV_DRAW, 0, "gml_Object_obj_main_Draw_0"}}});
    w.AddRoom({.name = "rm_gif", .instances = {{.x = 0, .y = 0, .object = 0}}});
    return w;
}

struct GifRead {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};
int ReadGifBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<GifRead*>(gif->UserData);
    const size_t take = std::min(static_cast<size_t>(n), r->bytes.size() - r->at);
    std::memcpy(out, r->bytes.data() + r->at, take);
    r->at += take;
    return static_cast<int>(take);
}

TEST_F(RenderWiringE2E, GifOfADrawnSurfaceGoesToABufferAndAFile) {
    ASSERT_EQ(Run(GifGame()), 0) << Output();
    const std::string out = Output();
    // "GIF89a" in base64.
    ExpectInOrder(out, {"added 0\n", "added 0\n", "added 0\n", "added 0\n",
                        "gif_add_surface - can't add surface with format surface_r8unorm, must be surface_rgba8unorm\n",
                        "r8 -1\n", "gif R0lGODlh\n", "saved 0\n"});

    fs::path file;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "data"))
        if (entry.path().filename() == "rec.gif") file = entry.path();
    ASSERT_FALSE(file.empty()) << out;
    GifRead read;
    const std::string text = ReadText(file);
    read.bytes.assign(text.begin(), text.end());
    ASSERT_GE(read.bytes.size(), 6u);
    EXPECT_EQ(text.substr(0, 6), "GIF89a");
    int error = 0;
    GifFileType* gif = DGifOpen(&read, ReadGifBytes, &error);
    ASSERT_NE(gif, nullptr) << error;
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 2);
    // Every pixel of each frame has the fixed palette's colour of red, then of blue.
    const GifColorType expected[2] = {{239, 15, 31}, {15, 15, 223}};
    for (int f = 0; f < 2; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        ASSERT_EQ(image.ImageDesc.Width, 4);
        ASSERT_EQ(image.ImageDesc.Height, 2);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr);
        for (int p = 0; p < 8; ++p) {
            const GifColorType c = map->Colors[image.RasterBits[p]];
            EXPECT_EQ(c.Red, expected[f].Red) << f << " " << p;
            EXPECT_EQ(c.Green, expected[f].Green) << f << " " << p;
            EXPECT_EQ(c.Blue, expected[f].Blue) << f << " " << p;
        }
    }
    DGifCloseFile(gif, &error);
}

// ---- instance boxes of sprites built at run time ------------------------------------------------------

TEST_F(RenderWiringE2E, AnInstanceShowingASpriteAddedAsynchronouslyGetsItsBoxWhenTheImageArrives) {
    // An opaque 8 x 4 image in the game's save area.
    {
        const std::vector<uint8_t> png = testpng::WriteRgba(8, 4, std::vector<uint8_t>(8 * 4 * 4, 255));
        fs::create_directories(folder / "data" / "Game");
        std::ofstream file(folder / "data" / "Game" / "box.png", std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};
    InitSteps(w);
    Code create{w};
    // sprite_index = sprite_add_ext("box.png", 1, 0, 0, false); the box is taken at once.
    create.Num(0).Num(0).Num(0).Num(1).Str("box.png").Call("sprite_add_ext", 5).Set(Var::Self("sprite_index"));
    create.Show("before ", [&] { create.Get(Var::Self("bbox_right")); });

    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
    Code loaded{w};  // the image-loaded event
    loaded.Show("loaded ", [&] { loaded.Get(Var::Self("bbox_right")); });
    loaded.Show("loaded ", [&] { loaded.Get(Var::Self("bbox_bottom")); });
    loaded.Call("game_end", 0).Drop();
    w.AddCode(loaded.Entry("gml_Object_obj_main_Other_60"));
    Code step{w};
    step.CountAndRunAt("steps", 600, "end");
    step.Str("no image").Call("show_debug_message", 1).Drop();
    step.Call("game_end", 0).Drop();
    step.a.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));
    w.AddObject({.name = "obj_main",
                 .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"},
                            {EV_STEP, 0, "gml_Object_obj_main_Step_0"},
                            {EV_OTHER, 60, "gml_Object_obj_main_Other_60"}}});
    w.AddRoom({.name = "rm_box", .instances = {{.x = 0, .y = 0, .object = 0}}});
    ASSERT_EQ(Run(w), 0) << Output();
    // Its box was taken from the empty sprite; the loaded image gives it the 8 x 4 pixels.
    ExpectInOrder(Output(), {"before 1\n", "loaded 8\n", "loaded 4\n"});
}

// ---- the cursor sprite ------------------------------------------------------------------------------

// The pixels of a PNG file as RGBA words (red lowest); empty when it cannot be read.
std::vector<uint32_t> ReadPngPixels(const fs::path& path, uint32_t* width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = image.width;
    return pixels;
}

TEST_F(RenderWiringE2E, CursorSpriteShowsItsNextImageEveryStep) {
    // Two 4 x 4 frames side by side: opaque red, then opaque blue.
    {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool red = x < 4;
                rgba.insert(rgba.end(), {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255), 255});
            }
        const std::vector<uint8_t> png = testpng::WriteRgba(8, 4, rgba);
        fs::create_directories(folder / "data" / "Game");
        std::ofstream file(folder / "data" / "Game" / "cursor.png", std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};
    InitSteps(w);
    Code create{w};  // cursor_sprite = sprite_add("cursor.png", 2, false, false, 0, 0)
    create.Num(0).Num(0).Num(0).Num(0).Num(2).Str("cursor.png").Call("sprite_add", 6).Set(Var::Global("cursor_sprite"));
    w.AddCode(create.Entry("gml_Object_obj_main_Create_0"));
    // From the third step on, the last frame's top-left corner (where the mouse is) is saved.
    Code step{w};
    step.CountAndRunAt("steps", 3, "later");
    step.Num(8).Num(8).Num(0).Num(0).Str("shot_a.png").Call("screen_save_part", 5).Drop();
    step.a.Label("later");
    step.Get(Var::Global("steps")).Num(4);
    step.a.Set(CMP_EQ, T_V, T_V);
    step.a.Branch(OP_BF, "end");
    step.Num(8).Num(8).Num(0).Num(0).Str("shot_b.png").Call("screen_save_part", 5).Drop();
    step.Show("mouse ", [&] { step.Call("window_mouse_get_x", 0); });
    step.Show("mouse ", [&] { step.Call("window_mouse_get_y", 0); });
    step.Call("game_end", 0).Drop();
    step.a.Label("end");
    w.AddCode(step.Entry("gml_Object_obj_main_Step_0"));
    w.AddObject(
        {.name = "obj_main",
         .events = {{EV_CREATE, 0, "gml_Object_obj_main_Create_0"}, {EV_STEP, 0, "gml_Object_obj_main_Step_0"}}});
    w.AddRoom({.name = "rm_cursor", .instances = {{.x = 0, .y = 0, .object = 0}}});
    ASSERT_EQ(Run(w), 0) << Output();
    ASSERT_NE(Output().find("mouse 0\nmouse 0\n"), std::string::npos) << Output();
    uint32_t width = 0;
    const std::vector<uint32_t> a = ReadPngPixels(folder / "data" / "Game" / "shot_a.png", &width);
    const std::vector<uint32_t> b = ReadPngPixels(folder / "data" / "Game" / "shot_b.png", &width);
    ASSERT_FALSE(a.empty()) << Output();
    ASSERT_FALSE(b.empty()) << Output();
    // The cursor's image follows the step counter: consecutive frames show different images.
    const uint32_t red = 0xFF0000FFu, blue = 0xFFFF0000u;
    EXPECT_TRUE((a[0] == red && b[0] == blue) || (a[0] == blue && b[0] == red)) << std::hex << a[0] << " " << b[0];
}

// ---- the debugger's view of surfaces and textures -------------------------------------------------

TEST_F(RenderWiringE2E, DebuggerListsSurfacesSendsTheirPixelsAndHearsOfTextureFlushes) {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 8, .maxLocals = 2};
    Code init{w};
    init.Num(0).Set(Var::Global("draws"));
    w.AddCode(init.Entry("gml_GlobalScript_init"));
    w.AddGlobalInit("gml_GlobalScript_init");
    Code draw{w};  // every frame: a 3 x 2 surface kept red; its id shown once
    draw.CountAndRunAt("draws", 1, "made");
    draw.Num(2).Num(3).Call("surface_create", 2).Set(Var::Global("surf"));
    draw.Show("surface ", [&] { draw.Get(Var::Global("surf")); });
    draw.a.Label("made");
    draw.Call("draw_texture_flush", 0).Drop();
    draw.Get(Var::Global("surf")).Call("surface_set_target", 1).Drop();
    draw.Num(255).Call("draw_clear", 1).Drop();
    draw.Call("surface_reset_target", 0).Drop();
    w.AddCode(draw.Entry("gml_Object_obj_main_Draw_0"));
    w.AddObject({.name = "obj_main", .events = {{EV_DRAW, 0, "gml_Object_obj_main_Draw_0"}}});
    w.AddRoom({.name = "rm_dbg", .instances = {{.x = 0, .y = 0, .object = 0}}});

    const uint16_t port = FreePort();
    Start({"-game", Write(w), "-nosplash", "-debugger", std::to_string(port)});
    DebugClient client;
    ASSERT_TRUE(client.Connect(port)) << Output();
    client.Login();

    // The frame updates carry the graphics message of draw_texture_flush.
    bool flushed = false;
    for (int i = 0; i < 200 && !flushed; ++i) {
        client.Send(1, DebugBody().U32(i).S32(0));
        const DebugReply reply = client.Reply();
        ASSERT_EQ(reply.command, 1u);
        DebugCursor c = reply.Cursor();
        c.U32();
        c.U32();
        c.at += 4 * c.U32();
        c.S32();
        c.U32();
        c.U64();
        const uint16_t messages = c.Get<uint16_t>();
        for (uint16_t m = 0; m < messages; ++m) {
            const uint16_t type = c.Get<uint16_t>();
            if (c.Text() == "Flushed all textures") {
                EXPECT_EQ(type, 4);
                flushed = true;
            }
        }
        usleep(10000);
    }
    EXPECT_TRUE(flushed) << Output();

    // Images: the script's surface by id, then its texture by the id the reply gave, give the same
    // red pixels; an unknown surface gives -1 alone.
    const size_t shown = Output().find("surface ");
    ASSERT_NE(shown, std::string::npos) << Output();
    const uint32_t surface = static_cast<uint32_t>(std::stoi(Output().substr(shown + 8)));
    int32_t texture = -1;
    for (const bool byTexture : {false, true}) {
        SCOPED_TRACE(byTexture ? "texture" : "surface");
        DebugBody request;
        request.S32(2).U32(byTexture ? static_cast<uint32_t>(texture) : surface).U32(byTexture ? 1 : 0).U32(999).U32(0);
        client.Send(18, request);
        const DebugReply images = client.Reply();
        ASSERT_EQ(images.command, 18u);
        DebugCursor c = images.Cursor();
        ASSERT_EQ(c.U32(), 2u);
        const int32_t textureId = c.S32();
        if (byTexture) {
            EXPECT_EQ(textureId, texture);
        }
        texture = textureId;
        ASSERT_GE(texture, 0);
        EXPECT_EQ(c.S32(), byTexture ? -1 : static_cast<int32_t>(surface));
        EXPECT_EQ(c.U32(), 3u);
        EXPECT_EQ(c.U32(), 2u);
        ASSERT_EQ(c.U32(), 24u);
        for (int p = 0; p < 6; ++p) {
            EXPECT_EQ(c.Get<uint8_t>(), 255);
            EXPECT_EQ(c.Get<uint8_t>(), 0);
            EXPECT_EQ(c.Get<uint8_t>(), 0);
            EXPECT_EQ(c.Get<uint8_t>(), 255);
        }
        EXPECT_EQ(c.S32(), -1);
        EXPECT_TRUE(c.AtEnd());
    }

    // Paused, the state's resource lists name the surface with that texture.
    client.Send(3);
    bool listed = false;
    for (int i = 0; i < 200 && !listed; ++i) {
        client.Send(11, DebugBody().S32(4));
        const DebugReply state = client.Reply();
        ASSERT_EQ(state.command, 11u);
        DebugCursor c = state.Cursor();
        if (c.U32() != 1u) {
            usleep(10000);
            continue;
        }
        c.U32();                                       // memory in use
        c.U64();                                       // pools
        ASSERT_EQ(c.U64(), 0xFFFFFFFFFFFFFFFFull);     // between frames: no execution
        ASSERT_EQ(c.U32(), 0u);                        // globals not asked
        c.Text();                                      // console text
        for (int kind = 0; kind < 6; ++kind) c.U32();  // data-structure counts
        ASSERT_EQ(c.U32(), 0u);                        // instances not asked
        ASSERT_EQ(c.U32(), 0u);                        // render states not asked
        const uint32_t buffers = c.U32(), surfaces = c.U32();
        for (uint32_t b = 0; b < buffers; ++b) c.S32();
        for (uint32_t k = 0; k < surfaces; ++k) {
            const int32_t id = c.S32(), tex = c.S32();
            if (id == static_cast<int32_t>(surface)) {
                EXPECT_EQ(tex, texture);
                listed = true;
            }
        }
        c.Text();  // no pending error
        EXPECT_TRUE(c.AtEnd());
        EXPECT_TRUE(listed) << surfaces << " surfaces";
        break;
    }
    EXPECT_TRUE(listed);
}

}  // namespace
