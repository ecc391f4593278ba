// The built runner on games with effect descriptions ("FEDS"), effect layers and a filter shader.
// obj_main's events (bytecode) call the fx and layer effect built-ins as a game would and print
// each checked value as "> <label>: <value>"; a caught error prints "> <label>: caught <message>".
// The pixel checks run under the offscreen driver and read the application surface back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/code_builders.h"
#include "support/plain_shader.h"
#include "support/runner_process.h"
#include "tools/gamedata/bytecode_assembler.h"
#include "tools/gamedata/effects_chunk.h"
#include "tools/gamedata/gamedata_writer.h"
#include "render/png_writer.h"
#include "tools/gamedata/shader_chunk.h"
#include "tools/gamedata/sprite_writer.h"

namespace {

namespace fs = std::filesystem;
using gamedata::BytecodeAssembler;
using gamedata::GameDataWriter;
using Asm = gamedata::Var;
using namespace testsupport::code;

// Swaps red and green of what it samples, so a filtered pixel is told apart from an unfiltered one.
const char* const kSwapFragment = R"(#version 100
precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D zn_BaseTexture;
void main() {
    vec4 c = texture2D(zn_BaseTexture, v_vTexcoord);
    gl_FragColor = vec4(c.g, c.r, c.b, c.a) * v_vColour;
}
)";

// Green from the filter's parameter g_Green, the rest from what it samples.
const char* const kGreenFragment = R"(#version 100
precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D zn_BaseTexture;
uniform float g_Green;
void main() {
    vec4 c = texture2D(zn_BaseTexture, v_vTexcoord);
    gl_FragColor = vec4(c.r, g_Green * c.a, c.b, c.a) * v_vColour;
}
)";

// Green from the second of the filter's array parameter g_Levels, the rest from what it samples.
const char* const kLevelsFragment = R"(#version 100
precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D zn_BaseTexture;
uniform float g_Levels[2];
void main() {
    vec4 c = texture2D(zn_BaseTexture, v_vTexcoord);
    gl_FragColor = vec4(c.r, g_Levels[1] * c.a, c.b, c.a) * v_vColour;
}
)";

// Green when the filter's whole-number and flag parameters, single and in arrays, reach their
// uniforms as given (3, true, [5, 7], [false, true]), the rest from what it samples.
const char* const kWholeFragment = R"(#version 100
precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D zn_BaseTexture;
uniform int g_Level;
uniform bool g_On;
uniform int g_Ints[2];
uniform bool g_Bits[2];
void main() {
    vec4 c = texture2D(zn_BaseTexture, v_vTexcoord);
    bool all = g_Level == 3 && g_On && g_Ints[0] == 5 && g_Ints[1] == 7 && !g_Bits[0] && g_Bits[1];
    gl_FragColor = vec4(c.r, (all ? 1.0 : 0.0) * c.a, c.b, c.a) * v_vColour;
}
)";

// Blue from the sampler parameter g_Tex (a sprite; a stage left unbound reads white), green when
// g_TexDimensions holds its size and g_TexTexelSize the size of one of its texels.
const char* const kSamplerFragment = R"(#version 100
precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D zn_BaseTexture;
uniform sampler2D g_Tex;
uniform vec2 g_TexDimensions;
uniform vec2 g_TexTexelSize;
void main() {
    vec4 c = texture2D(zn_BaseTexture, v_vTexcoord);
    float sized = g_TexDimensions == vec2(4.0, 4.0) && g_TexTexelSize == vec2(0.25, 0.25) ? 1.0 : 0.0;
    gl_FragColor = vec4(c.r, sized * c.a, texture2D(g_Tex, vec2(0.5, 0.5)).b * c.a, c.a) * v_vColour;
}
)";

// Green when the filter is told the size of the surface it filters is the room's (640 x 480),
// and the size of one of its texels (1 / 640, 1 / 480).
const char* const kSizeFragment = R"(#version 100
precision highp float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D zn_BaseTexture;
uniform vec2 zn_pSurfaceDimensions;
uniform vec2 zn_pSurfaceTexelSize;
void main() {
    vec4 c = texture2D(zn_BaseTexture, v_vTexcoord);
    bool texel = abs(zn_pSurfaceTexelSize.x * 640.0 - 1.0) < 0.001 && abs(zn_pSurfaceTexelSize.y * 480.0 - 1.0) < 0.001;
    float sized = zn_pSurfaceDimensions == vec2(640.0, 480.0) && texel ? 1.0 : 0.0;
    gl_FragColor = vec4(c.r, sized * c.a, c.b, c.a) * v_vColour;
}
)";

// spr_blue and spr_red: one 4 x 4 frame each of that opaque colour, on pages of their own.
void BlueSprite(GameDataWriter& w) {
    // The position in this list doubles as an index: spr_blue is sprite 0 and spr_red sprite 1,
    // and the Draw events below ask for spr_red by the number 1. Changing the order here changes
    // what they draw.
    std::vector<gamedata::SpriteDef> sprites;
    // The first pair spells out its type and the second, a bare braced list, takes it from there;
    // without it the loop's list would have no type to deduce.
    for (const auto& [name, pixel] : {std::pair<std::string, std::vector<uint8_t>>{"spr_blue", {0, 0, 255, 255}},
                                      {"spr_red", {255, 0, 0, 255}}}) {
        std::vector<uint8_t> rgba;
        // Sixteen pixels of four bytes give the 64 bytes that a 4 x 4 RGBA image needs.
        for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), pixel.begin(), pixel.end());
        w.AddTexture({.width = 4, .height = 4, .data = testpng::WriteRgba(4, 4, rgba)});
        // sprites.size() is read before the sprite is added, so it is 0 for the first and 1 for
        // the second, in step with the textures added just above. This fits a writer that held no
        // textures before the call.
        const int32_t entry = w.AddTexturePageEntry({.width = 4,
                                                     .height = 4,
                                                     .cropWidth = 4,
                                                     .cropHeight = 4,
                                                     .originalWidth = 4,
                                                     .originalHeight = 4,
                                                     .texture = static_cast<int16_t>(sprites.size())});
        // The box's right and bottom are the last pixel inside, hence 3 for a size of 4.
        gamedata::SpriteDef sprite{.name = name, .width = 4, .height = 4, .bboxRight = 3, .bboxBottom = 3};
        sprite.frames = {entry};
        sprite.masks = {gamedata::FullMask(4, 4)};
        sprites.push_back(sprite);
    }
    w.AddChunk("SPRT", gamedata::BuildSpriteChunk({sprites[0], sprites[1]}));
}

// Makes a shader that differs from its siblings in name and fragment text alone. A filter finds
// its shader by name, the description's name with "_shader" added, so the name given here must
// follow that pattern or the filter has nothing to draw with.
gamedata::ShaderDef SwapShader(const std::string& name, const char* fragment = kSwapFragment) {
    gamedata::ShaderDef d;
    d.name = name;
    d.texts[0] = testsupport::kTexturedVertexShader;
    d.texts[1] = fragment;
    // These are the inputs of the shared vertex shader in texts[0]; they have to change together
    // with it.
    d.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return d;
}

// Besides ordinary parameters this holds awkward ones on purpose: g_Colour has two defaults for
// three elements, the bare 7 is no parameter at all, g_Plain has no default and the last has an
// empty name. FxObjectsParametersAndLayers checks what becomes of them, so an edit here shows up
// in its expected lines.
const char* const kTintDescription = R"({"name": "fx_tint", "displayname": "Tint", "type": "filter",
  "parameters": [
    {"name": "g_Amount", "type": "float", "elements": 1, "default": 0.5},
    {"name": "g_Colour", "type": "float", "elements": 3, "defaults": [1, 0.5]},
    7,
    {"name": "g_Flags", "type": "bool", "elements": 1, "arraysize": 2, "defaults": [true, false]},
    {"name": "g_Plain", "type": "float"},
    {"name": "", "type": "float", "default": 2}
  ]})";

// The tests share one pattern: fill a GameDataWriter with code, objects, shaders and a room, run
// the real runner on the written file, and compare the lines the game printed with a list. Nothing
// of the runner is called directly, so a check can see no more than the game itself shows or the
// log tells.
class LayerFxE2E : public testsupport::RunnerProcessTest {
protected:
    LayerFxE2E() : RunnerProcessTest("zanther_fx_") {}

    // Builds the game (obj_main gets the events given, the setUp adds the rest) and runs it;
    // returns the "> " lines and every other output line in *log.
    std::vector<std::string> Run(GameDataWriter& w, bool headless, std::string* log = nullptr) {
        std::vector<std::string> arguments = {"-game", Write(w)};
        if (headless) arguments.push_back("-headless");
        // The class name is needed because this Run hides the one of the base class.
        const testsupport::RunResult r = RunnerProcessTest::Run(arguments);
        // The two streams are joined one after the other, so a line from the error stream comes
        // after the standard output even when it was written earlier.
        return testsupport::ShownLines(r.out + r.err, log);
    }

    // Assembles the statements in the order given into one code entry, adds it to the writer and
    // hands back its name, ready to be put into an object's event list or a script. An assembler
    // error is a non-fatal failure: the test goes on and the runner's output is reported as well.
    static std::string Event(GameDataWriter& w, const std::string& name, const std::vector<Code>& statements) {
        BytecodeAssembler code;
        for (const Code& s : statements) s(code, w);
        std::string error;
        w.AddCode(code.Entry(name, 0, 0, 0, &error));
        EXPECT_EQ(error, "");
        return name;
    }
};

// One Create event does everything, and its printed lines are compared as a whole list. A Show
// added or moved in the event needs its expected line at the same place below.
TEST_F(LayerFxE2E, FxObjectsParametersAndLayers) {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 32, .maxLocals = 4};
    // There is one shader for the target of each filter this test makes: fx_tint from the chunk,
    // _filter_x from a layer's name, and fx_late and _filter_tinted from globals. The description
    // chunk itself holds fx_tint alone.
    gamedata::AddShaderChunk(w, {SwapShader("fx_tint_shader"), SwapShader("_filter_x_shader"),
                                 SwapShader("fx_late_shader"), SwapShader("_filter_tinted_shader")});
    gamedata::AddEffectsChunk(w, {{"fx_tint", kTintDescription}});
    // A Code is a piece of program to be emitted, not a value. Self("f") reads the instance
    // variable anew wherever it is placed, so it can be made here although the event assigns f
    // later.
    const Code f = Self("f");
    // The steps build on one another through the one FX object f: g_Amount goes from its default
    // 0.5 to 0.75 and, by way of the struct, to 0.25, and each Show reads the state left by the
    // lines before it. The layers asked about are defined further down, which is fine because this
    // code runs only once the game has been built.
    const std::string create = Event(
        w, "zsc_Object_obj_main_Create_0",
        {
            Show("unknown", Call("fx_create", {Text("fx_nothing")})),
            Let("f", Call("fx_create", {Text("fx_tint")})),
            Show("name", Call("fx_get_name", {f})),
            Show("amount", Call("fx_get_parameter", {f, Text("g_Amount")})),
            Show("other case", Call("fx_get_parameter", {f, Text("G_AMOUNT")})),
            Show("colour default", Call("fx_get_parameter", {f, Text("g_Colour")})),
            Show("flags default", Call("fx_get_parameter", {f, Text("g_Flags")})),
            Show("no default", Call("fx_get_parameter", {f, Text("g_Plain")})),
            Show("nameless", Call("fx_get_parameter", {f, Text("")})),
            Show("host member", Call("fx_get_parameter", {f, Text("znAffectsSingleLayerOnly")})),
            Show("host method", Call("fx_get_parameter", {f, Text("step")})),
            Show("names", Call("fx_get_parameter_names", {f})),
            Do(Call("fx_set_parameter", {f, Text("g_Colour"), Num(0.25), Num(0.5), Num(1)})),
            Show("colour set", Call("fx_get_parameter", {f, Text("g_Colour")})),
            Show("set parameter result", Call("fx_set_parameter", {f, Text("g_Amount"), Num(0.75)})),
            Do(Call("fx_set_parameter", {f, Text("g_Unknown"), Num(3)})),
            Show("amount set", Call("fx_get_parameter", {f, Text("g_Amount")})),
            Show("unknown set", Call("fx_get_parameter", {f, Text("g_Unknown")})),
            Show("struct amount", Member(Call("fx_get_parameters", {f}), "g_Amount")),
            Show("single default", Call("fx_get_single_layer", {f})),
            Show("set single result", Call("fx_set_single_layer", {f, Num(1)})),
            Show("single set", Call("fx_get_single_layer", {f})),
            // A parameter struct is a copy: changing it changes nothing until it is set back, and
            // then only the parameters it names (not its other members) are written.
            Let("p", Call("fx_get_parameters", {f})),
            Show("params text", Self("p")),
            SetMember(Self("p"), "g_Amount", Num(0.25)),
            SetMember(Self("p"), "g_Extra", Num(9)),
            Show("struct is a copy", Call("fx_get_parameter", {f, Text("g_Amount")})),
            Show("set parameters result", Call("fx_set_parameters", {f, Self("p")})),
            Show("params set", Call("fx_get_parameter", {f, Text("g_Amount")})),
            Show("extra not set", Call("fx_get_parameter", {f, Text("g_Extra")})),
            Do(Call("fx_set_parameters", {f, Call("json_parse", {Text(R"({"g_Colour": [0, 1, 0], "g_Unknown": 2})")})})),
            Show("partial set", Call("fx_get_parameter", {f, Text("g_Colour")})),
            Show("partial keeps", Call("fx_get_parameter", {f, Text("g_Amount")})),
            Show("parameterless", Call("fx_get_parameters", {Call("layer_get_fx", {Text("filter_x")})})),
            Show("parameterless names", Call("fx_get_parameter_names", {Call("layer_get_fx", {Text("filter_x")})})),
            Show("parameterless parameter",
                 Call("fx_get_parameter", {Call("layer_get_fx", {Text("filter_x")}), Text("znAffectsSingleLayerOnly")})),
            Show("parameterless single", Call("fx_get_single_layer", {Call("layer_get_fx", {Text("filter_x")})})),
            // Layers: set twice, read back, switch off and on, clear.
            Show("layer set result", Call("layer_set_fx", {Text("Instances"), f})),
            Do(Call("layer_set_fx", {Text("Instances"), f})),
            Show("layer fx", Call("fx_get_name", {Call("layer_get_fx", {Text("Instances")})})),
            Show("layer enable result", Call("layer_enable_fx", {Text("Instances"), Num(0)})),
            Show("disabled", Call("layer_fx_is_enabled", {Text("Instances")})),
            Show("missing layer", Call("layer_fx_is_enabled", {Text("no_layer")})),
            Show("layer clear result", Call("layer_clear_fx", {Text("Instances")})),
            Show("cleared", Call("layer_get_fx", {Text("Instances")})),
            // Layers set up at game start: by name, and from the room's effect data.
            Show("filter layer", Call("fx_get_name", {Call("layer_get_fx", {Text("filter_x")})})),
            Show("data layer",
                 Call("fx_get_parameter", {Call("layer_get_fx", {Text("tinted")}), Text("g_Amount")})),
            Show("data single", Call("fx_get_single_layer", {Call("layer_get_fx", {Text("tinted")})})),
            // A description the game data lacks comes from a global named after it.
            Do(Call("variable_global_set",
                    {Text("fx_late_info"),
                     Text(R"({"name": "fx_late", "type": "filter", "parameters": [{"name": "g_Gain", "type": "int", "default": 3},
                         {"name": "g_On", "type": "bool", "default": 7}]})")})),
            Show("late", Call("fx_get_parameter", {Call("fx_create", {Text("fx_late")}), Text("g_Gain")})),
            Show("late flag", Call("fx_get_parameter", {Call("fx_create", {Text("fx_late")}), Text("g_On")})),
            // A layer with effect data keeps to it: no description is made for its name at the start,
            // so one named after it can still come from a global.
            Show("named data layer", Call("fx_get_name", {Call("layer_get_fx", {Text("filter_tinted")})})),
            Do(Call("variable_global_set",
                    {Text("_filter_tinted_info"),
                     Text(R"({"name": "_filter_tinted", "type": "filter", "parameters": [{"name": "g_Gain", "type": "int", "default": 5}]})")})),
            Show("named late", Call("fx_get_parameter", {Call("fx_create", {Text("_filter_tinted")}), Text("g_Gain")})),
            Do(Call("variable_global_set", {Text("fx_broken_info"), Text("{\"name\": ")})),
            Try("broken", Do(Call("fx_create", {Text("fx_broken")}))),
            // Refusals.
            Try("count", Do(Call("fx_create"))),
            Try("not fx", Do(Call("fx_get_name", {Num(5)}))),
            Try("layer not fx", Do(Call("layer_set_fx", {Text("Instances"), Num(3)}))),
            Try("few", Do(Call("fx_set_parameter", {f, Text("g_Amount")}))),
            Try("params not struct", Do(Call("fx_set_parameters", {f, Num(2)}))),
            Do(Call("game_end")),
        });
    w.AddObject({.name = "obj_main", .events = {{gamedata::EV_CREATE, 0, create}}});
    // .object = 0 is the index of obj_main, the first object added.
    gamedata::RoomDef room{.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}};
    // 100001 is the id of the room's first instance; the layer names the instances it holds by id.
    room.layers.push_back({.name = "Instances", .id = 1, .depth = 0, .instances = {100001}});
    // No effect data is given, so the effect comes from the layer's name with an underscore in
    // front: filter_x gets _filter_x. It has no description either, which is why the parameterless
    // checks read -1 from it.
    room.layers.push_back({.name = "filter_x", .id = 2, .type = gamedata::LAYER_EFFECT, .depth = 50});
    gamedata::RoomLayer tinted{.name = "tinted", .id = 3, .type = gamedata::LAYER_EFFECT, .depth = 60};
    tinted.effectEnabled = true;
    tinted.effectType = "fx_tint";
    // Property values are texts even for numbers. This one must win over the description's default
    // of 0.5, and the "data layer" line tells the two apart.
    tinted.effectProperties = {{0, "g_Amount", "0.25"}};
    room.layers.push_back(tinted);
    // By its name this layer would get _filter_tinted, but its effect data says fx_tint and that
    // wins. The later check that a global can still supply _filter_tinted fails if setting up the
    // layer already made a description under that name.
    gamedata::RoomLayer namedTinted{.name = "filter_tinted", .id = 4, .type = gamedata::LAYER_EFFECT, .depth = 70};
    namedTinted.effectEnabled = true;
    namedTinted.effectType = "fx_tint";
    room.layers.push_back(namedTinted);
    w.AddRoom(room);
    std::string log;
    const std::vector<std::string> shown = Run(w, true, &log);
    // A -1 here means one of two things: a setter's result, or a getter that found nothing. Other
    // values worth a look: g_Colour's missing third default reads 0, a flag with the default 7
    // reads 1, and a layer that does not exist reports its effect as enabled. The parameter struct
    // leaves out g_Plain and the nameless parameter, though the list of names has both.
    const std::vector<std::string> expected = {
        "unknown: -1",
        "name: fx_tint",
        "amount: 0.50",
        "other case: -1",
        "colour default: [ 1,0.50,0 ]",
        "flags default: [ 1,0 ]",
        "no default: -1",
        "nameless: -1",
        "host member: -1",
        "host method: -1",
        "names: [ \"g_Amount\",\"g_Colour\",\"g_Flags\",\"g_Plain\",\"\" ]",
        "colour set: [ 0.25,0.50,1 ]",
        "set parameter result: -1",
        "amount set: 0.75",
        "unknown set: -1",
        "struct amount: 0.75",
        "single default: 0",
        "set single result: -1",
        "single set: 1",
        "params text: { g_Colour : [ 0.25,0.50,1 ], g_Amount : 0.75, g_Flags : [ 1,0 ] }",
        "struct is a copy: 0.75",
        "set parameters result: -1",
        "params set: 0.25",
        "extra not set: -1",
        "partial set: [ 0,1,0 ]",
        "partial keeps: 0.25",
        "parameterless: -1",
        "parameterless names: -1",
        "parameterless parameter: -1",
        "parameterless single: 0",
        "layer set result: -1",
        "layer fx: fx_tint",
        "layer enable result: -1",
        "disabled: 0",
        "missing layer: 1",
        "layer clear result: -1",
        "cleared: -1",
        "filter layer: _filter_x",
        "data layer: 0.25",
        "data single: 0",
        "late: 3",
        "late flag: 1",
        "named data layer: fx_tint",
        "named late: 5",
        "broken: caught JSON parse error",
        "count: caught fx_create() - wrong number of arguments",
        "not fx: caught fx_get_name() - parameter should be an FX object",
        "layer not fx: caught layer_set_fx() - second parameter should be an FX object",
        "few: caught fx_set_parameter() - wrong number of arguments",
        "params not struct: caught fx_set_parameters() - second parameter should be a parameter struct",
    };
    EXPECT_EQ(shown, expected) << log;
    // The complaint is about the bare 7 in the parameter list. It is skipped with a message, and
    // the parameters after it are still read.
    EXPECT_NE(log.find("Malformed parameter in filter/effect fx_tint\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Info string found for filter/effect \"fx_late\":\n{\"name\": \"fx_late\""), std::string::npos)
        << log;
}

// The text breaks off after a comma. Unlike the bare 7 in kTintDescription, which costs one
// parameter, text that is not JSON stops the whole game from loading.
TEST_F(LayerFxE2E, BadDescriptionTextFailsTheLoad) {
    GameDataWriter w;
    gamedata::AddEffectsChunk(w, {{"fx_bad", "{\"name\": \"fx_bad\", "}});
    w.AddObject({.name = "obj_main"});
    w.AddRoom({.name = "rm_main"});
    std::string log;
    // The game's own lines are of no interest, since no event gets to run; what counts is in the
    // log.
    Run(w, true, &log);
    EXPECT_NE(log.find("Failed to load the game"), std::string::npos) << log;
    EXPECT_NE(log.find("effect description fx_bad: JSON parse error"), std::string::npos) << log;
}

// Draws a red square at (x, 0), 16 pixels wide, in its object's Draw event, at the alpha given.
std::string RedSquare(GameDataWriter& w, const std::string& object, double x, double alpha = 1) {
    // The alpha set here stays in force for whatever is drawn next, so it is put back to 1 at the
    // end. Otherwise a half transparent square would make the objects drawn after it transparent
    // too.
    BytecodeAssembler code;
    Do(Call("draw_set_alpha", {Num(alpha)}))(code, w);
    // The far corner is x + 15 because the rectangle includes it: for x = 20 the square covers 20
    // to 35. The colour 255 is red, since red is the lowest byte, and it is given once per corner;
    // the closing 0 asks for a filled shape.
    Do(Call("draw_rectangle_colour", {Num(x), Num(0), Num(x + 15), Num(15), Num(255), Num(255), Num(255), Num(255),
                                      Num(0)}))(code, w);
    Do(Call("draw_set_alpha", {Num(1)}))(code, w);
    std::string error;
    // The object's name becomes part of the code entry's name, so two objects of one game need
    // different names here.
    const std::string name = "zsc_Object_" + object + "_Draw_0";
    w.AddCode(code.Entry(name, 0, 0, 0, &error));
    EXPECT_EQ(error, "");
    return name;
}

// application_surface is a built-in variable, so it is read with the built-in selector and its own
// push instruction, not as a variable of the instance.
Code AppSurface() {
    return [](BytecodeAssembler& a, GameDataWriter&) {
        a.PushVar(Asm::On(gamedata::SEL_BUILTIN, "application_surface"), gamedata::OP_PUSHBLTN);
    };
}

// A single-layer filter changes only what its own layer drew; a filter on an effect layer changes
// everything drawn below it (here: both squares, the filtered one swapped back). What a layer above
// draws afterwards is never filtered.
TEST_F(LayerFxE2E, FiltersChangeTheirLayerOrEverythingBelow) {
    struct Case {
        const char* what;
        const char* effect;
        bool wholeTargetLayer;
        // plain is the pixel of obj_a, which lies on an ordinary layer, and filtered that of
        // obj_b, whose layer carries the effect.
        std::string plain, filtered;
        std::vector<gamedata::LayerEffectProperty> properties = {};  // the filtered layer's, from the room
        double alpha = 1;  // of what the filtered layer draws
    };
    // Colours as surface_getpixel reads them: red 255, green 65280, yellow 65535.
    const std::vector<Case> cases = {
        {"single layer", "fx_swap", false, "255", "65280"},
        {"half transparent single layer, composited premultiplied", "fx_swap", false, "255", "32512", {}, 0.5},
        {"whole target", "fx_swap", true, "65280", "255"},
        {"parameter default in a uniform", "fx_green", false, "255", "65535"},
        {"parameter value below one in a uniform", "fx_dim", false, "255", "39423"},  // green 0.6: 153
        {"array parameter in a uniform array", "fx_levels", false, "255", "65535"},
        {"whole-number and flag parameters in their uniforms", "fx_whole", false, "255", "65535"},
        {"value the room gives in a uniform", "fx_dim", false, "255", "65535", {{0, "g_Green", "1"}}},
        {"sprite the room names in a sampler parameter", "fx_sample_blue", false, "255", "65535",
         {{2, "g_Tex", "spr_red"}}},
        {"sprite in a sampler parameter", "fx_sample", false, "255", "65535"},
        {"layer surface the size of the room", "fx_size", false, "255", "65535"},
    };
    // Some values traced: half transparent red lands on black as 127, swapped to green that is 127
    // x 256 = 32512, and blending by alpha a second time would leave about half of it. Green 0.6
    // is 153, and 255 + 153 x 256 = 39423. Under the whole-target filter obj_a is swapped once to
    // 65280 and obj_b twice, back to 255. A sampler reading blue or white would add blue and give
    // 16777215 where 65535 is expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDataWriter w;
        w.variableCounts = {.globals = 4, .instances = 32, .maxLocals = 4};
        // The shaders and descriptions are the same in each case; only c.effect picks the one that
        // is used. The two sampling shaders share their text and differ in the sprite their
        // descriptions name.
        gamedata::AddShaderChunk(w, {SwapShader("fx_swap_shader"), SwapShader("fx_green_shader", kGreenFragment),
                                     SwapShader("fx_sample_shader", kSamplerFragment),
                                     SwapShader("fx_sample_blue_shader", kSamplerFragment),
                                     SwapShader("fx_dim_shader", kGreenFragment),
                                     SwapShader("fx_size_shader", kSizeFragment),
                                     SwapShader("fx_levels_shader", kLevelsFragment),
                                     SwapShader("fx_whole_shader", kWholeFragment)});
        // The sampler descriptions refer to spr_red and spr_blue by name, and obj_c draws sprite
        // 1, so the game needs both sprites in every case.
        BlueSprite(w);
        // The defaults are chosen so that a mistake shows. In fx_levels the first level is 0.2 and
        // the shader reads the second, so a wrong index gives green 51 instead of 255; in fx_whole
        // both arrays hold two different values, so swapped or repeated elements turn the result
        // to no green.
        gamedata::AddEffectsChunk(
            w, {{"fx_swap", R"({"name": "fx_swap", "type": "filter", "parameters": []})"},
                {"fx_green", R"({"name": "fx_green", "type": "filter",
                    "parameters": [{"name": "g_Green", "type": "float", "default": 1.0}]})"},
                {"fx_dim", R"({"name": "fx_dim", "type": "filter",
                    "parameters": [{"name": "g_Green", "type": "float", "default": 0.6}]})"},
                {"fx_sample", R"({"name": "fx_sample", "type": "filter",
                    "parameters": [{"name": "g_Tex", "type": "sampler", "default": "spr_red"}]})"},
                {"fx_sample_blue", R"({"name": "fx_sample_blue", "type": "filter",
                    "parameters": [{"name": "g_Tex", "type": "sampler", "default": "spr_blue"}]})"},
                {"fx_size", R"({"name": "fx_size", "type": "filter", "parameters": []})"},
                {"fx_levels", R"({"name": "fx_levels", "type": "filter", "parameters": [{"name": "g_Levels",
                    "type": "float", "elements": 1, "arraysize": 2, "defaults": [0.2, 1.0]}]})"},
                {"fx_whole", R"({"name": "fx_whole", "type": "filter", "parameters": [
                    {"name": "g_Level", "type": "int", "default": 3},
                    {"name": "g_On", "type": "bool", "default": true},
                    {"name": "g_Ints", "type": "int", "elements": 1, "arraysize": 2, "defaults": [5, 7]},
                    {"name": "g_Bits", "type": "bool", "elements": 1, "arraysize": 2, "defaults": [false, true]}]})"}});
        // obj_main reads the application surface back in its third step, then ends the game.
        BytecodeAssembler stepCode;
        std::string error;
        // Adds one to frames on the operand stack: push the variable, push 1, add, store. The
        // result is stored back before the comparison below reads it again.
        stepCode.PushVar(Asm::Self("frames"));
        Num(1)(stepCode, w);
        stepCode.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
        stepCode.Pop(Asm::Self("frames"), gamedata::T_V);
        stepCode.PushVar(Asm::Self("frames"));
        Num(3)(stepCode, w);
        // The branch is taken while frames is under 3, so the first two steps do nothing. A step
        // runs before its frame is drawn, so the surface has to have been drawn in an earlier one
        // before its pixels mean anything.
        stepCode.Set(gamedata::CMP_GE, gamedata::T_V, gamedata::T_V);
        stepCode.Branch(gamedata::OP_BF, "wait");
        // The four points lie inside the squares at 0 to 15, 20 to 35 and 40 to 55, and at 60 to
        // the right of all three. Moving a square means moving its point.
        Show("plain", Call("surface_getpixel", {AppSurface(), Num(8), Num(8)}))(stepCode, w);
        Show("filtered", Call("surface_getpixel", {AppSurface(), Num(28), Num(8)}))(stepCode, w);
        Show("above", Call("surface_getpixel", {AppSurface(), Num(48), Num(8)}))(stepCode, w);
        Show("background", Call("surface_getpixel", {AppSurface(), Num(60), Num(8)}))(stepCode, w);
        Do(Call("game_end"))(stepCode, w);
        stepCode.Label("wait");
        w.AddCode(stepCode.Entry("zsc_Object_obj_main_Step_1", 0, 0, 0, &error));
        EXPECT_EQ(error, "");
        // frames needs a value before the first step adds to it.
        const std::string create = Event(w, "zsc_Object_obj_main_Create_0", {Let("frames", Num(0))});
        // Objects are numbered in the order they are added: obj_main 0, obj_a 1, obj_b 2, obj_c 3.
        // The room's instances refer to them by these numbers.
        w.AddObject({.name = "obj_main",
                     .events = {{gamedata::EV_CREATE, 0, create}, {gamedata::EV_STEP, 0, "zsc_Object_obj_main_Step_1"}}});
        w.AddObject({.name = "obj_a", .events = {{gamedata::EV_DRAW, 0, RedSquare(w, "obj_a", 0)}}});
        // Only this object draws with the case's alpha, since it is the one on the filtered layer.
        w.AddObject({.name = "obj_b", .events = {{gamedata::EV_DRAW, 0, RedSquare(w, "obj_b", 20, c.alpha)}}});
        // obj_c draws spr_red (a filter changes what it samples, not a plain colour) 16 pixels wide.
        const std::string spriteSquare =
            Event(w, "zsc_Object_obj_c_Draw_0",
                  {Do(Call("draw_sprite_ext", {Num(1), Num(0), Num(40), Num(0), Num(4), Num(4), Num(0), Num(0xFFFFFF), Num(1)}))});
        w.AddObject({.name = "obj_c", .events = {{gamedata::EV_DRAW, 0, spriteSquare}}});
        gamedata::RoomDef room{.name = "rm_main"};
        // The ids follow this order too: 100001 is obj_main, 100002 obj_a, 100003 obj_b and 100004
        // obj_c. The layers below share them out by these ids.
        room.instances = {{.x = 0, .y = 0, .object = 0}, {.x = 0, .y = 0, .object = 1}, {.x = 0, .y = 0, .object = 2},
                          {.x = 0, .y = 0, .object = 3}};
        // Greater depths are drawn first: obj_a at 300, obj_b at 200, the optional whole-target
        // filter at 100, and obj_c at 0. obj_c therefore comes after every filter, which is what
        // the "above" pixel checks.
        room.layers.push_back({.name = "Instances", .id = 1, .depth = 0, .instances = {100001, 100004}});
        room.layers.push_back({.name = "below", .id = 2, .depth = 300, .instances = {100002}});
        // This is an ordinary layer with instances that also carries an effect, so the filter is
        // limited to what the layer draws. The layer of type LAYER_EFFECT further down has no
        // content of its own and filters what is already there.
        gamedata::RoomLayer single{.name = "single", .id = 3, .depth = 200, .instances = {100003}};
        single.effectEnabled = true;
        single.effectType = c.effect;
        single.effectProperties = c.properties;
        room.layers.push_back(single);
        // This second filter is fx_swap, as is the one on the single layer in this case, so the
        // pixel of obj_b passes through the same swap twice.
        if (c.wholeTargetLayer) {
            gamedata::RoomLayer whole{.name = "whole", .id = 4, .type = gamedata::LAYER_EFFECT, .depth = 100};
            whole.effectEnabled = true;
            whole.effectType = "fx_swap";
            room.layers.push_back(whole);
        }
        w.AddRoom(room);
        std::string log;
        // Not headless, because the pixels have to be really drawn to be read back.
        const std::vector<std::string> shown = Run(w, false, &log);
        // These two are the same in each case. The background stays 0 because the fragment shaders
        // multiply the green or blue they make up by the alpha of the sample, so the empty part of
        // a layer gains no colour.
        const std::vector<std::string> expected = {"plain: " + c.plain, "filtered: " + c.filtered, "above: 255",
                                                   "background: 0"};
        EXPECT_EQ(shown, expected) << log;
    }
}

Code Global(const std::string& name) {
    // The name is captured by value, since the returned Code is run after this function's argument
    // is gone.
    return [name](BytecodeAssembler& a, GameDataWriter&) { a.PushVar(Asm::Global(name)); };
}
// global.name = value
Code LetGlobal(const std::string& name, Code value) {
    // The value is emitted first and leaves its result on the stack, where the store then picks it
    // up. Any Code that leaves one value there will do, even a hand-written run of instructions.
    return [name, value](BytecodeAssembler& a, GameDataWriter& w) {
        value(a, w);
        a.Pop(Asm::Global(name), gamedata::T_V);
    };
}

// A restarted game sets its rooms' effect layers up again from the game data: a filter layer found
// by its name, which filters again what is drawn below it, and a layer with effect data, whose
// parameter the first run had changed.
TEST_F(LayerFxE2E, EffectLayersAreSetUpAgainAfterARestart) {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 32, .maxLocals = 4};
    gamedata::AddShaderChunk(w, {SwapShader("fx_tint_shader"), SwapShader("_filter_x_shader")});
    gamedata::AddEffectsChunk(w, {{"fx_tint", kTintDescription}});
    BlueSprite(w);
    // This looks the layer's effect up anew at each place it is used, so after the restart it
    // yields the object made for the second run and not one kept from the first.
    const Code tinted = Call("layer_get_fx", {Text("tinted")});
    // This event runs once per run and prints the same two lines both times. The second "data
    // layer" line is the real check: 0.75 there would mean that the first run's change had
    // survived.
    const std::string create =
        Event(w, "zsc_Object_obj_main_Create_0",
              {Let("frames", Num(0)),
               Show("filter layer", Call("fx_get_name", {Call("layer_get_fx", {Text("filter_x")})})),
               Show("data layer", Call("fx_get_parameter", {tinted, Text("g_Amount")}))});
    // In its third step: the pixel of spr_red, drawn between the two effect layers (the filter
    // above swaps it to green); then the first run changes the parameter and restarts.
    const std::string step = Event(
        w, "zsc_Object_obj_main_Step_0",
        {[&](BytecodeAssembler& a, GameDataWriter& w2) {
            // w2 is the same writer as the outer w, passed in under another name. The counter
            // works as in the test above, but compares for equality, so the rest of the event runs
            // in the third step of a run and in no later one.
            a.PushVar(Asm::Self("frames"));
            Num(1)(a, w2);
            a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
            a.Pop(Asm::Self("frames"), gamedata::T_V);
            a.PushVar(Asm::Self("frames"));
            Num(3)(a, w2);
            a.Set(gamedata::CMP_EQ, gamedata::T_V, gamedata::T_V);
            a.Branch(gamedata::OP_BF, "end");
            Show("sprite below the filter", Call("surface_getpixel", {AppSurface(), Num(2), Num(2)}))(a, w2);
            // The two runs are told apart by a global, which a restart leaves in place, whereas
            // frames starts again from 0 in the Create event.
            Call("variable_global_exists", {Text("restarted")})(a, w2);
            // The call's result is a variable-sized value, and the branch needs a boolean.
            a.Conv(gamedata::T_V, gamedata::T_B);
            a.Branch(gamedata::OP_BT, "second");
            // This must come before the restart: it is the change that the second run must not
            // see.
            Do(Call("fx_set_parameter", {tinted, Text("g_Amount"), Num(0.75)}))(a, w2);
            LetGlobal("restarted", Num(1))(a, w2);
            Do(Call("game_restart"))(a, w2);
            // Keeps the first run out of the game_end below, which belongs to the second run.
            a.Branch(gamedata::OP_B, "end");
            a.Label("second");
            Do(Call("game_end"))(a, w2);
            a.Label("end");
        }});
    const std::string draw = Event(w, "zsc_Object_obj_sprite_Draw_0",
                                   {Do(Call("draw_sprite", {Num(1), Num(0), Num(0), Num(0)}))});
    // The order makes obj_main object 0 and obj_sprite object 1, as the room's instances expect.
    w.AddObject({.name = "obj_main", .events = {{gamedata::EV_CREATE, 0, create}, {gamedata::EV_STEP, 0, step}}});
    w.AddObject({.name = "obj_sprite", .events = {{gamedata::EV_DRAW, 0, draw}}});
    gamedata::RoomDef room{.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}, {.x = 0, .y = 0, .object = 1}}};
    room.layers.push_back({.name = "Instances", .id = 1, .depth = 0, .instances = {100001}});
    // This layer is switched on but names no effect type, so the effect is found by the layer's
    // name.
    gamedata::RoomLayer named{.name = "filter_x", .id = 2, .type = gamedata::LAYER_EFFECT, .depth = 50};
    named.effectEnabled = true;
    room.layers.push_back(named);
    // The sprite's depth of 55 puts it between the two filters: the one at 50 is drawn after it
    // and swaps it, the one at 60 before it and leaves it alone. Both use the swapping shader, so
    // with both above the sprite the two swaps would cancel out and the pixel would read 255.
    room.layers.push_back({.name = "sprites", .id = 4, .depth = 55, .instances = {100002}});
    gamedata::RoomLayer layer{.name = "tinted", .id = 3, .type = gamedata::LAYER_EFFECT, .depth = 60};
    layer.effectEnabled = true;
    layer.effectType = "fx_tint";
    layer.effectProperties = {{0, "g_Amount", "0.25"}};
    room.layers.push_back(layer);
    w.AddRoom(room);
    std::string log;
    const std::vector<std::string> shown = Run(w, false, &log);
    const std::vector<std::string> run = {"filter layer: _filter_x", "data layer: 0.25", "sprite below the filter: 65280"};
    // Both runs have to print the same three lines, so the expected list is one run's lines twice
    // over.
    std::vector<std::string> expected = run;
    expected.insert(expected.end(), run.begin(), run.end());
    EXPECT_EQ(shown, expected) << log;
}

// A filter's own methods, read through parameters named after them, do nothing when the game calls
// them on anything but their filter (here: the instance calling them); the game runs on.
TEST_F(LayerFxE2E, AFiltersMethodsCalledOnAnotherObjectDoNothing) {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 32, .maxLocals = 4};
    gamedata::AddShaderChunk(w, {SwapShader("fx_methods_shader")});
    // fx_get_parameter answers only for names the description lists, as the "host method" line of
    // the first test shows. Listing cleanup, step and room_end as parameters without defaults is
    // what lets the game get hold of the methods.
    gamedata::AddEffectsChunk(w, {{"fx_methods", R"({"name": "fx_methods", "type": "filter", "parameters": [
        {"name": "cleanup", "type": "float"}, {"name": "step", "type": "float"}, {"name": "room_end", "type": "float"}]})"}});
    // The surface is made before the calls and looked up after them: a cleanup run on the wrong
    // object must not take it away. The list is kept in a vector so that the loop can add its
    // calls between this and the final checks.
    std::vector<Code> create = {
        Let("f", Call("fx_create", {Text("fx_methods")})),
        Let("s", Call("surface_create", {Num(4), Num(4)})),
    };
    for (const char* name : {"cleanup", "step", "room_end"})
        create.push_back([name](BytecodeAssembler& a, GameDataWriter& w2) {
            // Calling a value takes the self to run on first and the method second. -1 stands for
            // the calling instance, so each method meets an object that is not its filter.
            Num(-1)(a, w2);  // self
            Call("fx_get_parameter", {Self("f"), Text(name)})(a, w2);
            a.CallValue(0);
            // The result is dropped to leave the stack as it was before the call.
            a.Popz(gamedata::T_V);
        });
    // Finds the first instance of object 0, which shows that the caller survived its own cleanup,
    // step and room_end calls.
    create.push_back(Show("id", Call("instance_find", {Num(0), Num(0)})));
    create.push_back(Show("surface kept", Call("surface_exists", {Self("s")})));
    create.push_back(Do(Call("game_end")));
    w.AddObject({.name = "obj_main", .events = {{gamedata::EV_CREATE, 0, Event(w, "zsc_Object_obj_main_Create_0", create)}}});
    gamedata::RoomDef room{.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}};
    room.layers.push_back({.name = "Instances", .id = 1, .depth = 0, .instances = {100001}});
    w.AddRoom(room);
    std::string log;
    const std::vector<std::string> shown = Run(w, true, &log);
    EXPECT_EQ(shown, (std::vector<std::string>{"id: ref 100001", "surface kept: 1"})) << log;
    EXPECT_NE(log.find("Done"), std::string::npos) << log;
}

// An effect made by a constructor script: its struct's step runs once per step however many
// layers hold it, and its room_start runs after the Room Start events.
TEST_F(LayerFxE2E, ScriptEffectStepsOncePerStepOnTwoLayers) {
    GameDataWriter w;
    w.variableCounts = {.globals = 8, .instances = 32, .maxLocals = 4};
    // Scripts: 0 the constructor, 1 its step (global.steps += 1), 2 its room_start.
    const std::string ctor = Event(w, "zsc_Script_effect_count",
                                   {
                                       [](BytecodeAssembler& a, GameDataWriter& w2) {
                                           // Functions made from scripts are numbered from 100000,
                                           // so 100001 is script 1 and 100002 script 2. They have
                                           // nothing to do with the instance ids that look the
                                           // same in the room below.
                                           Call("method", {Num(-1), Num(100001)})(a, w2);
                                           // A constructor runs with the new struct as self, so
                                           // this stores the method in the struct, under the name
                                           // the runner looks for.
                                           a.Pop(Asm::Self("step"), gamedata::T_V);
                                           Call("method", {Num(-1), Num(100002)})(a, w2);
                                           a.Pop(Asm::Self("room_start"), gamedata::T_V);
                                       },
                                   });
    // The order of the three AddScript calls fixes the script numbers used in the constructor. A
    // script added in front of them would shift those numbers.
    w.AddScript({.name = "effect_count", .code = ctor, .constructor = true});
    const std::string step = Event(w, "zsc_Script_scr_effect_step",
                                   {[](BytecodeAssembler& a, GameDataWriter& w2) {
                                       // The count is kept in a global, so steps of the three
                                       // effects made below all add to it. An effect that should
                                       // stay still would show up as extra steps.
                                       a.PushVar(Asm::Global("steps"));
                                       Num(1)(a, w2);
                                       a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
                                       a.Pop(Asm::Global("steps"), gamedata::T_V);
                                   }});
    w.AddScript({.name = "scr_effect_step", .code = step});
    // Records how many steps had been counted when room_start ran. 0 means it came before the
    // first step, and the -1 set in the Create event would mean it never ran.
    const std::string started = Event(w, "zsc_Script_scr_effect_started",
                                      {LetGlobal("started", Global("steps"))});
    w.AddScript({.name = "scr_effect_started", .code = started});

    const Code f = Self("f");
    // The globals come first because the methods read them. Layers a and b both hold the same
    // object f, so a runner that stepped once per layer would count 6 where 3 is expected, and one
    // that stepped the effects of c or d as well would count more still.
    const std::string create = Event(w, "zsc_Object_obj_main_Create_0",
                                     {
                                         LetGlobal("steps", Num(0)),
                                         LetGlobal("started", Num(-1)),
                                         Let("frames", Num(0)),
                                         Let("f", Call("fx_create", {Text("effect_count")})),
                                         Show("made", Call("fx_get_name", {f})),
                                         Do(Call("layer_set_fx", {Text("a"), f})),
                                         Do(Call("layer_set_fx", {Text("b"), f})),
                                         Do(Call("layer_enable_fx", {Text("a"), Num(1)})),
                                         Do(Call("layer_enable_fx", {Text("b"), Num(1)})),
                                         // Two more, on a layer whose effect is switched off and on
                                         // a hidden one: neither steps.
                                         Let("g", Call("fx_create", {Text("effect_count")})),
                                         Do(Call("layer_set_fx", {Text("c"), Self("g")})),
                                         Do(Call("layer_enable_fx", {Text("c"), Num(0)})),
                                         Let("h", Call("fx_create", {Text("effect_count")})),
                                         Do(Call("layer_set_fx", {Text("d"), Self("h")})),
                                         Do(Call("layer_enable_fx", {Text("d"), Num(1)})),
                                     });
    BytecodeAssembler stepCode;
    stepCode.PushVar(Asm::Self("frames"));
    Num(1)(stepCode, w);
    stepCode.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
    stepCode.Pop(Asm::Self("frames"), gamedata::T_V);
    stepCode.PushVar(Asm::Self("frames"));
    Num(2)(stepCode, w);
    stepCode.Set(gamedata::CMP_EQ, gamedata::T_V, gamedata::T_V);
    stepCode.Branch(gamedata::OP_BF, "not2");
    // Takes a starting count in the second step, so that whatever happens while the game starts up
    // does not enter the result.
    LetGlobal("at2", Global("steps"))(stepCode, w);
    stepCode.Label("not2");
    stepCode.PushVar(Asm::Self("frames"));
    Num(5)(stepCode, w);
    stepCode.Set(gamedata::CMP_EQ, gamedata::T_V, gamedata::T_V);
    stepCode.Branch(gamedata::OP_BF, "not5");
    // Between the events of step 2 and step 5 lie three steps of the effect, whether it runs
    // before or after the instances' own step events. The difference is 3 in either order.
    Show("started before any step", Global("started"))(stepCode, w);
    Show("steps from 2 to 5",
         [](BytecodeAssembler& a, GameDataWriter&) {
             // The later count goes on the stack first: the subtraction takes the second value
             // from the first.
             a.PushVar(Asm::Global("steps"));
             a.PushVar(Asm::Global("at2"));
             a.Op(gamedata::OP_SUB, gamedata::T_V, gamedata::T_V);
         })(stepCode, w);
    Do(Call("game_end"))(stepCode, w);
    stepCode.Label("not5");
    std::string error;
    w.AddCode(stepCode.Entry("zsc_Object_obj_main_Step_0", 0, 0, 0, &error));
    EXPECT_EQ(error, "");
    w.AddObject({.name = "obj_main",
                 .events = {{gamedata::EV_CREATE, 0, create}, {gamedata::EV_STEP, 0, "zsc_Object_obj_main_Step_0"}}});
    gamedata::RoomDef room{.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}};
    room.layers.push_back({.name = "Instances", .id = 1, .depth = 0, .instances = {100001}});
    // These layers are of the ordinary kind and have no effect data; their effects are set by the
    // Create event.
    room.layers.push_back({.name = "a", .id = 2, .depth = 10});
    room.layers.push_back({.name = "b", .id = 3, .depth = 20});
    room.layers.push_back({.name = "c", .id = 4, .depth = 30});
    // Hidden from the start. Its effect is enabled, so only the layer's visibility can keep it
    // from stepping.
    room.layers.push_back({.name = "d", .id = 5, .depth = 40, .visible = false});
    w.AddRoom(room);
    std::string log;
    const std::vector<std::string> shown = Run(w, false, &log);
    const std::vector<std::string> expected = {"made: effect_count", "started before any step: 0",
                                               "steps from 2 to 5: 3"};
    EXPECT_EQ(shown, expected) << log;
}

// A script effect's struct gets a dispose method that calls its own cleanup method, each time it
// is called; a struct without a cleanup method is left alone.
TEST_F(LayerFxE2E, AScriptEffectsDisposeCallsItsCleanup) {
    GameDataWriter w;
    w.variableCounts = {.globals = 8, .instances = 32, .maxLocals = 4};
    // Scripts: 0 the constructor with a cleanup, 1 that cleanup (global.cleaned += 1), 2 a
    // constructor without one. Each constructor leaves its struct in a global.
    const std::string clean = Event(w, "zsc_Script_effect_clean",
                                    {
                                        [](BytecodeAssembler& a, GameDataWriter& w2) {
                                            // 100001 is script 1, the cleanup added next, stored
                                            // in the struct under construction as in the test
                                            // above.
                                            Call("method", {Num(-1), Num(100001)})(a, w2);
                                            a.Pop(Asm::Self("cleanup"), gamedata::T_V);
                                        },
                                        LetGlobal("host", Call("@@This@@")),
                                    });
    w.AddScript({.name = "effect_clean", .code = clean, .constructor = true});
    // The inner code adds one and leaves the sum on the stack; LetGlobal's store then takes it. It
    // counts in a global because the test has to see how often it ran.
    const std::string cleaned = Event(w, "zsc_Script_scr_cleaned",
                                      {LetGlobal("cleaned", [](BytecodeAssembler& a, GameDataWriter& w2) {
                                          a.PushVar(Asm::Global("cleaned"));
                                          Num(1)(a, w2);
                                          a.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
                                      })});
    w.AddScript({.name = "scr_cleaned", .code = cleaned});
    // This constructor sets no methods at all, and just makes its struct reachable from outside.
    // Both the layer effect_bare and the Create event build one, and the global keeps the struct
    // made last.
    const std::string bare = Event(w, "zsc_Script__effect_bare", {LetGlobal("bare", Call("@@This@@"))});
    w.AddScript({.name = "_effect_bare", .code = bare, .constructor = true});
    // Builds the code that calls the dispose method of the struct held in the named global. The
    // name is captured by value because the code is emitted after this call has returned.
    const auto dispose = [](const std::string& global) {
        return [global](BytecodeAssembler& a, GameDataWriter& w2) {
            Global(global)(a, w2);  // self: the struct, as when the collector disposes of it
            // The method is fetched by its internal name, which a script could not write as an
            // ordinary member.
            Call("variable_struct_get", {Global(global), Text("@@Dispose@@")})(a, w2);
            a.CallValue(0);
            a.Popz(gamedata::T_V);
        };
    };
    // The count goes 0, 1, 2: disposing a second time runs the cleanup again, with nothing to hold
    // it to once. For the bare effect the check is that the event gets past the call and prints
    // the lines after it.
    const std::string create = Event(w, "zsc_Object_obj_main_Create_0",
                                     {
                                         LetGlobal("cleaned", Num(0)),
                                         Let("f", Call("fx_create", {Text("effect_clean")})),
                                         Show("made", Call("fx_get_name", {Self("f")})),
                                         Show("not yet", Global("cleaned")),
                                         dispose("host"),
                                         Show("once", Global("cleaned")),
                                         dispose("host"),
                                         Show("twice", Global("cleaned")),
                                         Let("g", Call("fx_create", {Text("_effect_bare")})),
                                         dispose("bare"),
                                         Show("bare", Call("fx_get_name", {Self("g")})),
                                         // A layer named effect_<name> got the script effect _effect_<name>.
                                         Show("layer", Call("fx_get_name", {Call("layer_get_fx", {Text("effect_bare")})})),
                                         Do(Call("game_end")),
                                     });
    w.AddObject({.name = "obj_main", .events = {{gamedata::EV_CREATE, 0, create}}});
    gamedata::RoomDef room{.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}};
    room.layers.push_back({.name = "Instances", .id = 1, .depth = 0, .instances = {100001}});
    // The layer gives no effect type, so it depends on its name, as the filter layers do; here the
    // match is a constructor script and not a shader.
    room.layers.push_back({.name = "effect_bare", .id = 2, .type = gamedata::LAYER_EFFECT, .depth = 50});
    w.AddRoom(room);
    std::string log;
    const std::vector<std::string> shown = Run(w, true, &log);
    EXPECT_EQ(shown, (std::vector<std::string>{"made: effect_clean", "not yet: 0", "once: 1", "twice: 2",
                                               "bare: _effect_bare", "layer: _effect_bare"}))
        << log;
}

// An FX object only a layer holds stays alive through collections: the layer pins it and its host.
TEST_F(LayerFxE2E, AnEffectOnlyItsLayerHoldsOutlivesACollection) {
    GameDataWriter w;
    w.variableCounts = {.globals = 4, .instances = 32, .maxLocals = 4};
    gamedata::AddShaderChunk(w, {SwapShader("fx_tint_shader")});
    gamedata::AddEffectsChunk(w, {{"fx_tint", kTintDescription}});
    // The new object goes straight from fx_create into layer_set_fx and no variable keeps it.
    // Storing it in an instance variable would keep it alive by another route and the test would
    // prove nothing.
    const std::string create = Event(w, "zsc_Object_obj_main_Create_0",
                                     {
                                         Let("frames", Num(0)),
                                         Do(Call("layer_set_fx", {Text("Instances"), Call("fx_create", {Text("fx_tint")})})),
                                         Do(Call("gc_collect")),
                                     });
    BytecodeAssembler stepCode;
    stepCode.PushVar(Asm::Self("frames"));
    Num(1)(stepCode, w);
    stepCode.Op(gamedata::OP_ADD, gamedata::T_V, gamedata::T_V);
    stepCode.Pop(Asm::Self("frames"), gamedata::T_V);
    // Garbage made every step gives the collector something to reuse the freed memory for.
    Do(Call("array_create", {Num(64), Text("filler")}))(stepCode, w);
    // With the call in the Create event this asks for a collection five times by the fourth step,
    // so the object has to outlast several and not just the first.
    Do(Call("gc_collect"))(stepCode, w);
    stepCode.PushVar(Asm::Self("frames"));
    Num(4)(stepCode, w);
    stepCode.Set(gamedata::CMP_GE, gamedata::T_V, gamedata::T_V);
    stepCode.Branch(gamedata::OP_BF, "wait");
    // The lookup goes through the layer each time. The name comes from the FX object, while
    // g_Colour is an array among its parameters, so both the object and what it holds must still
    // be intact.
    Show("name", Call("fx_get_name", {Call("layer_get_fx", {Text("Instances")})}))(stepCode, w);
    Show("amount", Call("fx_get_parameter", {Call("layer_get_fx", {Text("Instances")}), Text("g_Colour")}))(stepCode, w);
    Do(Call("game_end"))(stepCode, w);
    stepCode.Label("wait");
    std::string error;
    w.AddCode(stepCode.Entry("zsc_Object_obj_main_Step_0", 0, 0, 0, &error));
    EXPECT_EQ(error, "");
    w.AddObject({.name = "obj_main",
                 .events = {{gamedata::EV_CREATE, 0, create}, {gamedata::EV_STEP, 0, "zsc_Object_obj_main_Step_0"}}});
    gamedata::RoomDef room{.name = "rm_main", .instances = {{.x = 8, .y = 6, .object = 0}}};
    room.layers.push_back({.name = "Instances", .id = 1, .depth = 0, .instances = {100001}});
    w.AddRoom(room);
    std::string log;
    const std::vector<std::string> shown = Run(w, false, &log);
    // The colour is the description's default, 1 and 0.5 with the missing third element as 0,
    // since nothing in this game sets it.
    EXPECT_EQ(shown, (std::vector<std::string>{"name: fx_tint", "amount: [ 1,0.50,0 ]"})) << log;
}

}  // namespace
