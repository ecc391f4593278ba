// Game shaders: the shader chunk, reflection containers, OpenGL programs built from the texts,
// uniforms and their bounds, selection and commit, input layouts and the pixels they draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gamedata/gamedata_view.h"
#include "render/batcher.h"
#include "render/builtins_3d.h"
#include "render/draw_state.h"
#include "render/primitives.h"
#include "render/views.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/lights.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/texture_ref.h"
#include "render/vertex_buffer.h"
#include "render/vertex_format.h"
#include "render/sprite_frames.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/services.h"
#include "support/plain_shader.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "tools/gamedata/shader_chunk.h"

namespace {

using gamedata::ShaderContainerDef;
using gamedata::ShaderDef;
using testsupport::ErrorOf;

const char* const kVertex = testsupport::kPlainVertexShader;
const char* const kFragment = testsupport::kPlainFragmentShader;
// Red from u_Random, green from u_Variation, blue from the second sampler; u_Arr, u_Steps, u_Mat
// and the base texture only have to be live (the test never sets values that reach the branch).
const char* const kUniformFragment = R"(#version 100
precision mediump float;
varying vec4 v_vColour;
uniform float u_Random;
uniform float u_Variation;
uniform vec2 u_Arr[3];
uniform ivec2 u_Steps[2];
uniform mat4 u_Mat;
uniform sampler2D zn_BaseTexture;
uniform sampler2D s_Second;
void main() {
    vec4 second = texture2D(s_Second, vec2(0.5, 0.5));
    gl_FragColor = vec4(u_Random, u_Variation, second.b, 1.0);
    if (u_Arr[2].y + u_Mat[3].x + float(u_Steps[1].y) + texture2D(zn_BaseTexture, vec2(0.5)).a > 1e6)
        gl_FragColor = vec4(0.0);
}
)";

// Fills only the first of the text pairs: texts[0] is the vertex stage and texts[1] the fragment
// stage. The attributes name the inputs the plain vertex shader reads, so a test that swaps in a
// vertex text with more inputs has to extend this list as well.
ShaderDef Plain(const std::string& name, const char* fragment = kFragment) {
    ShaderDef d;
    d.name = name;
    d.texts[0] = kVertex;
    d.texts[1] = fragment;
    d.attributes = {"in_Position", "in_Colour"};
    return d;
}

// Builds a file with the entries and reads its shader chunk; the image lives with the fixture.
class ShaderFixture {
public:
    // Goes through the real writer, so the loader sees the byte layout the tools produce. When the
    // writer refuses the entries, it returns false before touching m_bytes, and the previous image
    // stays. The chunk position is copied out because the built image is gone after this call.
    bool Load(const std::vector<std::optional<ShaderDef>>& shaders, std::string* error = nullptr) {
        gamedata::GameDataWriter writer;
        gamedata::AddShaderChunk(writer, shaders);
        auto image = writer.Build(error);
        if (!image) return false;
        m_bytes = image->bytes;
        const gamedata::ChunkInfo* info = image->Chunk("SHDR");
        m_chunk.offset = info->offset;
        m_chunk.payloadOffset = info->payloadOffset;
        m_chunk.size = info->size;
        return Reload(error);
    }
    // Parses m_bytes as they stand now, so a test can overwrite bytes and load again with the same
    // chunk position. The view is local, which is why its error text is copied out before
    // returning.
    bool Reload(std::string* error = nullptr) {
        GameDataView view(m_bytes.data(), m_bytes.size());
        const bool ok = Shader_LoadChunk(view, m_chunk);
        if (error) *error = view.Error();
        return ok;
    }
    // Offsets in m_chunk index into these bytes. Patches may change values but must keep the size,
    // or the recorded chunk no longer fits the image.
    std::vector<uint8_t> m_bytes;
    GameDataChunk m_chunk;
};

// The function table outlives a single test, so the presence of shader_set stands for all three
// groups being registered. A new group belongs inside the same branch.
void RegisterOnce() {
    int32_t id;
    if (!Function_Find("shader_set", &id)) {
        Shader_Register();
        VertexFormat_Register();
        VertexBuffer_Register();
    }
}

RValue Call(const char* name, std::vector<RValue> args = {}) {
    return testsupport::CallBuiltin(name, std::move(args));
}

// ---- Without a device ----

TEST(ShaderChunk, EntriesNamesAttributesAndHeadlessRecords) {
    testsupport::VariableTablesScope tables;
    RegisterOnce();
    ShaderDef extended = Plain("sh_ext");
    extended.extended = true;
    extended.attributes = {"in_Position", "in_Colour", "in_Normal"};
    ShaderFixture f;
    std::string error;
    ASSERT_TRUE(f.Load({Plain("sh_plain"), std::nullopt, extended}, &error)) << error;
    // The empty slot makes no record: the next entry takes index 1.
    ASSERT_EQ(Shader_Count(), 2);
    EXPECT_STREQ(Shader_GetName(0), "sh_plain");
    EXPECT_STREQ(Shader_GetName(1), "sh_ext");
    EXPECT_STREQ(Shader_GetName(2), "<undefined>");
    // The lookup goes by record index, not by slot in the file, and it minds the case of letters:
    // "SH_EXT" finds nothing and gives -1.
    EXPECT_EQ(Shader_FindByName("sh_ext"), 1);
    EXPECT_EQ(Shader_FindByName("SH_EXT"), -1);
    EXPECT_EQ(Shader_Get(0)->attributes.size(), 2u);
    EXPECT_EQ(Shader_Get(1)->attributes.size(), 3u);
    // The extended flag of the definition comes back as type 2 in the record.
    EXPECT_EQ(Shader_Get(1)->type, 2);
    // Headless: read, never built, no error text.
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Shader_Get(i)->deviceId, -1);
        EXPECT_FALSE(Shader_Get(i)->hasError);
        EXPECT_EQ(Shader_Get(i)->uniforms[SU_MATRICES], -1);
    }
    EXPECT_EQ(Call("shader_get_uniform", {RValue(0), RValue(0)}).real, -1);
    // A record read without a device counts as compiled: it has no device program, but it carries
    // no error either. Uniform handles are still -1 because there is no program to ask.
    EXPECT_EQ(Call("shader_is_compiled", {RValue(1)}).real, 1);
    // The name query reports the offending index, while selection and the compile query use a
    // fixed text about the handle. Scripts see these strings, so they are compared exactly.
    EXPECT_EQ(ErrorOf([] { Call("shader_get_name", {RValue(5)}); }), "Illegal shader index 5");
    EXPECT_EQ(ErrorOf([] { Call("shader_set", {RValue(9)}); }), "Illegal shader handle");
    EXPECT_EQ(ErrorOf([] { Call("shader_is_compiled", {RValue(-1)}); }), "Illegal shader handle");
    // Numbers that resolve to no texture give a texel size of 1.0 and raise no error.
    EXPECT_EQ(Call("texture_get_texel_width", {RValue(-1)}).real, 1.0);
    EXPECT_EQ(Call("texture_get_texel_height", {RValue(12345)}).real, 1.0);
    Shader_FreeAll();
}

TEST(ShaderChunk, EntriesOutsideTheFileFailTheLoadAndFuzzNeverCrashes) {
    ShaderFixture f;
    ShaderDef ext = Plain("sh");
    ext.extended = true;
    // Empty containers are enough here: they give the entry real blob offsets, which the patches
    // below can then corrupt.
    ext.vertexBlob = gamedata::BuildShaderContainer({});
    ext.pixelBlob = gamedata::BuildShaderContainer({});
    ASSERT_TRUE(f.Load({ext}));
    // Puts the offset of the first entry together from four bytes, lowest first: bytes 10 02 00 00
    // in hex would give 0x210. The result counts from the start of the file, so it indexes m_bytes
    // directly.
    const uint32_t entry = f.m_bytes[f.m_chunk.payloadOffset + 4] | f.m_bytes[f.m_chunk.payloadOffset + 5] << 8 |
                           f.m_bytes[f.m_chunk.payloadOffset + 6] << 16 | f.m_bytes[f.m_chunk.payloadOffset + 7] << 24;
    const std::vector<uint8_t> good = f.m_bytes;
    // Each patch breaks one field and leaves the rest intact, so the load has to fail on that
    // field's own check. 0x7FFFFFF0 is still positive as a signed number, and adding a further 16
    // to it would pass the signed limit, so a test for negative values would not catch it.
    struct Patch {
        uint32_t at;
        uint32_t value;
    } patches[] = {
        {f.m_chunk.payloadOffset + 4, 0x7FFFFFF0u},  // entry offset
        {entry + 32, 0x7FFFFFF0u},                   // vertex blob
        {entry + 40, 0x10000000u},                   // attribute count
        {entry, 0x7FFFFFF0u},                        // name
    };
    for (const Patch& p : patches) {
        // Starting from the good image keeps an earlier patch from causing the failure of a later
        // one.
        f.m_bytes = good;
        std::memcpy(&f.m_bytes[p.at], &p.value, 4);
        std::string error;
        EXPECT_FALSE(f.Reload(&error)) << p.at;
        // rfind with position 0 only matches at the start, so this checks the prefix and leaves
        // the wording after it free. A failed load must also leave no records behind, even though
        // the image held a valid entry before the patch.
        EXPECT_EQ(error.rfind("SHDR:", 0), 0u) << error;
        EXPECT_EQ(Shader_Count(), 0);
    }
    // The fixed seed makes a failing round repeat on the next run. Results are not checked, since
    // a changed byte may land in a name and leave the chunk loadable; the rounds only have to
    // finish without a crash.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        f.m_bytes = good;
        for (int k = 0; k < 4; ++k) {
            const size_t at = f.m_chunk.payloadOffset + random() % f.m_chunk.size;
            f.m_bytes[at] = static_cast<uint8_t>(random());
        }
        f.Reload();
    }
    Shader_FreeAll();
}

TEST(ShaderContainer, ParsesTablesAndRejectsWhatLiesOutside) {
    // One entry or more in each table, so that every offset in the header points at something the
    // patches can spoil. The lower case "color" is deliberate and is used for the semantic check
    // below.
    ShaderContainerDef def;
    def.buffers = {{"Globals", 0, 48}};
    def.variables = {{"u_Arr", 0, 0, 40, 3, 2, 1, 3}};
    def.samplers = {{"zn_BaseTexture", 2}};
    def.inputs = {{"POSITION", 0}, {"color", 0}, {"TEXCOORD", 1}};
    def.bytecode = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> good = gamedata::BuildShaderContainer(def);
    ShaderContainer c;
    ASSERT_TRUE(ShaderContainer_Parse(good.data(), good.size(), &c));
    EXPECT_EQ(c.variables[0].name, "u_Arr");
    EXPECT_EQ(c.variables[0].elements, 3);
    EXPECT_EQ(c.samplers[0].slot, 2);
    // Semantics are matched without regard to case, so "color" gets the code 2. An unknown
    // semantic gets the code 4 and is not treated as an error.
    EXPECT_EQ(Shader_SemanticCode(c.inputs[1].semantic.c_str()), 2);
    EXPECT_EQ(Shader_SemanticCode("SV_Whatever"), 4);
    EXPECT_EQ(c.inputs[2].index, 1);
    EXPECT_EQ(c.bytecode.size(), 5u);
    // Copies instead of casting, because an offset inside the blob need not be aligned for a
    // 32-bit read.
    auto read32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &good[at], 4);
        return v;
    };
    // Two steps: the word at 32 is the offset of the variable table, and the first word of that
    // table is the offset of the variable's name.
    const uint32_t nameOfVariable = read32(read32(32));
    // The values aim at different checks. The sampler table is moved to four bytes before the end,
    // so its start lies inside the blob and only a check of its length can refuse it. In the first
    // patch the count still promises a variable while the table offset is 0.
    struct Patch {
        size_t at;
        uint32_t value;
    } patches[] = {
        {32, 0},                                       // variables without a table
        {36, static_cast<uint32_t>(good.size() - 4)},  // sampler table past the end
        {read32(32), static_cast<uint32_t>(good.size())},  // a name past the end
        {24, 1000},                                    // bytecode past the end
        {20, 0x20000000u},                             // input count overflowing the blob
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[p.at], &p.value, 4);
        EXPECT_FALSE(ShaderContainer_Parse(bad.data(), bad.size(), &c)) << p.at;
    }
    // A name that runs to the end without its terminator.
    std::vector<uint8_t> cut(good.begin(), good.begin() + nameOfVariable + 2);
    // The cut keeps two bytes of the name, "u_" of "u_Arr", and no zero byte after them. A parser
    // that measured the string without a limit would read past the end of the vector.
    EXPECT_FALSE(ShaderContainer_Parse(cut.data(), cut.size(), &c));
    std::mt19937 random(11);
    // Half of the rounds also pass a shortened length, which may be 0, so truncation and
    // corruption are tried together. The same output object is reused, so parsing must cope with
    // what an earlier round left in it.
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 3; ++k) bad[random() % bad.size()] = static_cast<uint8_t>(random());
        ShaderContainer_Parse(bad.data(), random() % 2 ? bad.size() : random() % bad.size(), &c);
    }
}

}  // namespace

namespace {

// ---- On the device ----

class ShaderGpu : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver already chosen in the environment. It has to be set
        // before the window opens, because SDL reads it when video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        // A machine that cannot open a window skips these tests and does not fail them.
        if (!m_window.Open(&error, 32, 32)) GTEST_SKIP() << error;
        RegisterOnce();
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        // The consoles are swapped as the last step. When SetUp stops earlier, m_savedDebug is
        // still null, and TearDown takes that as the sign that there is nothing to undo.
        m_savedDebug = g_DebugConsole;
        m_savedOutput = g_ReleaseConsole;
        g_DebugConsole = &m_debug;
        g_ReleaseConsole = &m_output;
    }
    void TearDown() override {
        if (!m_savedDebug) return;
        // The order matters: committing an empty selection takes the shader out of use before the
        // records are freed. The consoles go back last, so that anything printed while freeing
        // still reaches the capturing ones, which die with the fixture.
        Shader_SetPending(nullptr);
        Shader_Commit();
        Shader_FreeAll();
        VertexBuffer_DeleteAll();
        GR_Texture_FreeAll();
        g_DebugConsole = m_savedDebug;
        g_ReleaseConsole = m_savedOutput;
    }
    // A quad from (8,8) to (24,24) in position + colour, white.
    static double Quad() {
        Call("vertex_format_begin");
        Call("vertex_format_add_position");
        Call("vertex_format_add_colour");
        const double f = Call("vertex_format_end").real;
        const double vb = Call("vertex_create_buffer").real;
        Call("vertex_begin", {RValue(vb), RValue(f)});
        // Two triangles that share the diagonal from (24,8) to (8,24), as a triangle list of six
        // vertices.
        const double p[6][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 8}, {24, 24}, {8, 24}};
        for (const auto& v : p) {
            Call("vertex_position", {RValue(vb), RValue(v[0]), RValue(v[1])});
            Call("vertex_colour", {RValue(vb), RValue(0xFFFFFF), RValue(1)});
        }
        Call("vertex_end", {RValue(vb)});
        return vb;
    }
    // Draws the buffer in a frame with the shader (-1: none) and reads the pixels back.
    std::vector<uint8_t> Draw(double vb, int32_t shader, const std::function<void()>& before = {}) {
        // EXPECT is used because the fatal ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(Start_Frame());
        Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
        Call("shader_set", {RValue(shader)});
        // Runs after the selection and before the submit, so uniforms and stages set by the
        // callback reach the chosen shader and hold for this draw.
        if (before) before();
        Call("vertex_submit", {RValue(vb), RValue(PR_TRIANGLELIST), RValue(-1)});
        Call("shader_reset", {RValue(0)});
        EXPECT_TRUE(End_Frame(false));
        std::vector<uint8_t> out;
        // The pixels are read only after the frame has ended, when the queued vertices have been
        // drawn. The buffer belongs to the caller and is released with free. A failed read gives
        // an empty vector, which must not be handed to Pixel.
        uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 32, 32);
        if (px) out.assign(px, px + 32 * 32 * 4);
        std::free(px);
        return out;
    }
    // Loads a shader of kUniformFragment whose containers name s_Second as the pixel stage's
    // sampler 1 and take position and colour in.
    void LoadSecondStageShader(const std::string& name) {
        ShaderDef def = Plain(name, kUniformFragment);
        ShaderContainerDef pixel;
        // The slot given here ties the name in the GLSL text to a stage: texture_set_stage with 1
        // then feeds s_Second.
        pixel.samplers = {{"zn_BaseTexture", 0}, {"s_Second", 1}};
        ShaderContainerDef vertex;
        vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}};
        def.vertexBlob = gamedata::BuildShaderContainer(vertex);
        def.pixelBlob = gamedata::BuildShaderContainer(pixel);
        // A failed ASSERT leaves only this helper, not the test. Callers therefore wrap the call
        // in ASSERT_NO_FATAL_FAILURE, or they would go on with a missing shader.
        ASSERT_TRUE(m_fixture.Load({def}));
        ASSERT_EQ(Shader_Get(0)->deviceId, 0) << m_debug.Text();
    }
    // A 4x4 page of opaque black.
    static int32_t BlackPage() {
        std::vector<uint8_t> black(4 * 4 * 4, 0);
        // Every fourth byte is alpha: 3, 7 and so on up to 63 in the 64 bytes of the page.
        for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
        return GR_Texture_AddFromData(4, 4, black.data(), static_cast<int32_t>(black.size()));
    }
    // Rows are 32 pixels of four bytes: (8,8) starts at (8 * 32 + 8) * 4 = 1056. Nothing is
    // checked here, so x and y must stay below 32 and the image must be a full one from a
    // successful read.
    static std::vector<uint8_t> Pixel(const std::vector<uint8_t>& image, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * 32 + static_cast<size_t>(x)) * 4;
        return {image[at], image[at + 1], image[at + 2], image[at + 3]};
    }
    testsupport::GpuWindow m_window;
    testsupport::VariableTablesScope m_tables;
    // m_debug receives build and draw errors, and m_output receives the messages about uniform
    // sizes. A check against the wrong one finds no text.
    testsupport::CaptureConsole m_debug, m_output;
    tagIConsole* m_savedDebug = nullptr;
    tagIConsole* m_savedOutput = nullptr;
    ShaderFixture m_fixture;
};

TEST_F(ShaderGpu, MatrixShaderCoversExactlyTheFixedPipelinesPixels) {
    ASSERT_TRUE(m_fixture.Load({Plain("sh_pass")}));
    ASSERT_EQ(Shader_Get(0)->deviceId, 0) << m_debug.Text();
    EXPECT_GE(Shader_Get(0)->uniforms[SU_MATRICES], 0);
    const double vb = Quad();
    const std::vector<uint8_t> fixed = Draw(vb, -1);
    const std::vector<uint8_t> shaded = Draw(vb, 0);
    ASSERT_FALSE(fixed.empty());
    // The quad begins at 8, so column 8 is the first one covered and column 7 keeps the clear
    // colour. The probes pin down the edge for the fixed pipeline, and the comparison of whole
    // images then holds the shader to the same edge.
    EXPECT_EQ(Pixel(fixed, 8, 8), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(fixed, 7, 8), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(fixed, shaded);
}

TEST_F(ShaderGpu, UniformsAndSecondSamplerChangeTheOutput) {
    ASSERT_NO_FATAL_FAILURE(LoadSecondStageShader("sh_uniforms"));
    // The index comes from the slot in the pixel container, where s_Second has 1.
    EXPECT_EQ(Call("shader_get_sampler_index", {RValue(0), testsupport::Str("s_Second")}).real, 1);
    const int32_t page = BlackPage();
    const double vb = Quad();
    const RValue random = Call("shader_get_uniform", {RValue(0), testsupport::Str("u_Random")});
    const RValue variation = Call("shader_get_uniform", {RValue(0), testsupport::Str("u_Variation")});
    ASSERT_GE(random.real, 0);
    ASSERT_GE(variation.real, 0);
    const std::vector<uint8_t> a = Draw(vb, 0, [&] {
        Call("shader_set_uniform_f", {random, RValue(1.0)});
        Call("shader_set_uniform_f", {variation, RValue(0.0)});
    });
    // An empty second stage samples white.
    EXPECT_EQ(Pixel(a, 16, 16), (std::vector<uint8_t>{255, 0, 255, 255}));
    // Red is not written again here. It is still 255 in the result because the 1.0 from the first
    // draw stays with the shader through the reset and the new selection.
    const std::vector<uint8_t> b = Draw(vb, 0, [&] {
        // Five values for a single float: the surplus does not make the write fail. Together with
        // the black page in stage 1, this turns green on and blue off.
        Call("shader_set_uniform_f", {variation, RValue(1.0), RValue(9.0), RValue(9.0), RValue(9.0), RValue(9.0)});
        Call("texture_set_stage", {RValue(1), RValue(page)});
    });
    EXPECT_EQ(Pixel(b, 16, 16), (std::vector<uint8_t>{255, 255, 0, 255}));
    EXPECT_EQ(Pixel(b, 2, 2), (std::vector<uint8_t>{0, 0, 0, 255}));
}

// A pop restores the stages only after the vertices queued before it are drawn: a rectangle
// queued while stage 1 holds a black page samples black, though the pop puts white back.
TEST_F(ShaderGpu, PoppingTheStateDrawsWhatWasQueuedWithItsOwnStages) {
    int32_t id;
    // RegisterOnce does not cover the state functions, so this test adds them when no earlier one
    // has.
    if (!Function_Find("gpu_pop_state", &id)) GpuState_Register();
    ASSERT_NO_FATAL_FAILURE(LoadSecondStageShader("sh_second"));
    const int32_t page = BlackPage();
    const RValue random = Call("shader_get_uniform", {RValue(0), testsupport::Str("u_Random")});
    ASSERT_TRUE(Start_Frame());
    Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
    // Viewport and view both span 32 by 32, so the rectangle coordinates below are pixel
    // coordinates.
    GR_SetViewport(0, 0, 32, 32);
    GR_SetView(0, 0, 32, 32, 0);
    Call("shader_set", {RValue(0)});
    Call("shader_set_uniform_f", {random, RValue(1.0)});
    // The push comes while stage 1 is still empty and after the shader and its uniform are set.
    // The pop therefore only has the stage to put back.
    Call("gpu_push_state");
    Call("texture_set_stage", {RValue(1), RValue(page)});
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_Rectangle(4, 4, 11, 11, false);  // queued, not drawn yet
    Call("gpu_pop_state");
    EXPECT_EQ(Graphics::StageTexture(1), nullptr);
    GR_Draw_Rectangle(20, 20, 27, 27, false);  // after the pop: white in stage 1
    Call("shader_reset", {RValue(0)});
    ASSERT_TRUE(End_Frame(false));
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 32, 32);
    ASSERT_NE(px, nullptr);
    const std::vector<uint8_t> image(px, px + 32 * 32 * 4);
    std::free(px);
    // Red is 1.0 for both rectangles, and green stays 0 because u_Variation is never written. Blue
    // shows the second stage at drawing time: 0 for the black page, 255 for the empty stage. Had
    // the pop restored the stage first, the first probe would show 255 there too.
    EXPECT_EQ(Pixel(image, 8, 8), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(image, 24, 24), (std::vector<uint8_t>{255, 0, 255, 255}));
}

// A uniform write and a stage change come after the vertices queued before them are drawn:
// four rectangles queued in one frame, each between two changes, keep what held when queued.
TEST_F(ShaderGpu, UniformAndStageChangesDrawWhatWasQueuedBeforeThem) {
    ASSERT_NO_FATAL_FAILURE(LoadSecondStageShader("sh_changes"));
    const int32_t page = BlackPage();
    const RValue random = Call("shader_get_uniform", {RValue(0), testsupport::Str("u_Random")});
    ASSERT_TRUE(Start_Frame());
    Graphics::Clear(0xFF000000u, 1.0f, 0, 3);
    GR_SetViewport(0, 0, 32, 32);
    GR_SetView(0, 0, 32, 32, 0);
    GR_Draw_SetColour(0xFFFFFF);
    Call("shader_set", {RValue(0)});
    Call("shader_set_uniform_f", {random, RValue(1.0)});
    GR_Draw_Rectangle(2, 2, 9, 9, false);  // red on, white second stage
    Call("shader_set_uniform_f", {random, RValue(0.0)});
    GR_Draw_Rectangle(22, 2, 29, 9, false);  // red off
    Call("texture_set_stage", {RValue(1), RValue(static_cast<double>(page))});
    GR_Draw_Rectangle(2, 22, 9, 29, false);  // black second stage
    // The number -1 is no texture and empties the stage, which samples white again.
    Call("texture_set_stage", {RValue(1), RValue(-1.0)});
    GR_Draw_Rectangle(22, 22, 29, 29, false);  // white again
    Call("shader_reset", {RValue(0)});
    ASSERT_TRUE(End_Frame(false));
    uint8_t* px = Graphics::ReadTextureRect(Graphics::ScreenTarget(), 0, 0, 32, 32);
    ASSERT_NE(px, nullptr);
    const std::vector<uint8_t> image(px, px + 32 * 32 * 4);
    std::free(px);
    // If the changes did not draw the queue first, the four rectangles would share the final
    // state, red off and white second stage, and read (0, 0, 255). The probes at (5,5) and (5,25)
    // expect something else and would catch it.
    const struct {
        int x, y;
        std::vector<uint8_t> rgba;
    } kProbes[] = {{5, 5, {255, 0, 255, 255}}, {25, 5, {0, 0, 255, 255}}, {5, 25, {0, 0, 0, 255}},
                   {25, 25, {0, 0, 255, 255}}};
    for (const auto& p : kProbes) EXPECT_EQ(Pixel(image, p.x, p.y), p.rgba) << p.x << "," << p.y;
}

TEST_F(ShaderGpu, UniformWritesStayInsideTheirVariable) {
    // No containers are attached, so names and sizes of the uniforms have to come from the built
    // program itself.
    ASSERT_TRUE(m_fixture.Load({Plain("sh_uniforms", kUniformFragment)}));
    ASSERT_EQ(Shader_Get(0)->deviceId, 0) << m_debug.Text();
    Call("shader_set", {RValue(0)});
    const RValue arr = Call("shader_get_uniform", {RValue(0), testsupport::Str("u_Arr")});
    const RValue mat = Call("shader_get_uniform", {RValue(0), testsupport::Str("u_Mat")});
    ASSERT_GE(arr.real, 0);
    ASSERT_GE(mat.real, 0);
    ASSERT_TRUE(Shader_UserShaderApplied());
    // Copies the values stored for a handle, so a result taken before a write is not changed by
    // it. An unknown size of 0 bytes gives an empty vector.
    auto floats = [](const RValue& handle) {
        size_t bytes = 0;
        const uint8_t* data = Shader_UniformData(static_cast<int32_t>(handle.real), &bytes);
        std::vector<float> out(bytes / 4);
        if (data) std::memcpy(out.data(), data, bytes);
        return out;
    };
    // Makes an array that counts up from start: array(6, 1) holds 1 to 6. Distinct values show a
    // shifted or partial copy at once.
    auto array = [](int n, double start) {
        RValue v;
        RefDynamicArrayOfRValue* a = Array_Create(&v, n);
        for (int i = 0; i < n; ++i) *a->At(i) = start + i;
        return v;
    };
    // u_Arr is three vec2, so six floats fill it exactly.
    Call("shader_set_uniform_f_array", {arr, array(6, 1)});
    EXPECT_EQ(floats(arr), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Counted in whole elements, eight floats are four vec2 where three fit, so the write is
    // refused as a whole. The single float after it does not make even one element. The check
    // below shows that neither changed a value.
    Call("shader_set_uniform_f_array", {arr, array(8, 10)});
    EXPECT_TRUE(m_output.Has("Trying to set too much data for shader uniform u_Arr...\n"));
    Call("shader_set_uniform_f", {arr, RValue(50.0)});
    EXPECT_TRUE(m_output.Has("Trying to set too little data for shader uniform u_Arr...\n"));
    EXPECT_EQ(floats(arr), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Seven floats: three whole elements, the seventh has nowhere to go.
    Call("shader_set_uniform_f_array", {arr, array(7, 20)});
    EXPECT_EQ(floats(arr), (std::vector<float>{20, 21, 22, 23, 24, 25}));

    // Integer arrays take whole elements the same way; a write of no values is refused without a word.
    const RValue steps = Call("shader_get_uniform", {RValue(0), testsupport::Str("u_Steps")});
    ASSERT_GE(steps.real, 0);
    // Five integers are two whole ivec2 and one left over: 7 to 10 are stored and 11 is dropped.
    // The size stays 2 * 2 * 4 = 16 bytes.
    Call("shader_set_uniform_i_array", {steps, array(5, 7)});
    size_t bytes = 0;
    // The pointer is kept and read again after later writes. The test relies on the storage
    // staying in place while the shader is loaded.
    const uint8_t* data = Shader_UniformData(static_cast<int32_t>(steps.real), &bytes);
    ASSERT_EQ(bytes, 16u);
    std::vector<int32_t> ints(4);
    std::memcpy(ints.data(), data, bytes);
    EXPECT_EQ(ints, (std::vector<int32_t>{7, 8, 9, 10}));
    // Empties the captured text, so the check after the two refused calls sees only what they
    // print.
    m_output.Take();
    const float noFloats[1] = {99};
    const int32_t noInts[1] = {99};
    // Called directly and not through the script function, because an empty script array is
    // stopped earlier with an error, as the integer case below shows.
    EXPECT_FALSE(Shader_SetUniformFArray(static_cast<int32_t>(arr.real), 0, noFloats));
    EXPECT_FALSE(Shader_SetUniformIArray(static_cast<int32_t>(steps.real), 0, noInts));
    EXPECT_EQ(m_output.Take(), "");
    EXPECT_EQ(floats(arr), (std::vector<float>{20, 21, 22, 23, 24, 25}));
    std::memcpy(ints.data(), data, bytes);
    EXPECT_EQ(ints, (std::vector<int32_t>{7, 8, 9, 10}));

    // Single writes: four integers fill the two ivec2; the world matrix fills the matrix.
    EXPECT_EQ(Call("shaders_are_supported").real, 1);
    // Real arguments are cut to integers, not rounded: 3.9 is stored as 3.
    Call("shader_set_uniform_i", {steps, RValue(-1), RValue(2), RValue(3.9), RValue(4)});
    std::memcpy(ints.data(), data, bytes);
    EXPECT_EQ(ints, (std::vector<int32_t>{-1, 2, 3, 4}));
    Call("shader_set_uniform_i", {steps, RValue(5)});  // one value for four: refused
    EXPECT_TRUE(m_output.Has("Trying to set too little data for shader uniform u_Steps...\n"));
    std::memcpy(ints.data(), data, bytes);
    EXPECT_EQ(ints, (std::vector<int32_t>{-1, 2, 3, 4}));
    float world[16];
    // The values run from -3.0 to 4.5 in steps of 0.5. They are exact in a float and all
    // different, so a transposed matrix would not compare equal.
    for (int i = 0; i < 16; ++i) world[i] = 0.5f * static_cast<float>(i) - 3.0f;
    Graphics::SetMatrix(MATRIX_WORLD, world);
    Call("shader_set_uniform_matrix", {mat});
    EXPECT_EQ(floats(mat), std::vector<float>(world, world + 16));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics::SetMatrix(MATRIX_WORLD, identity);

    // Twenty values for one matrix: the first sixteen, 100 to 115, are used. Fifteen do not make a
    // matrix and raise an error.
    Call("shader_set_uniform_matrix_array", {mat, array(20, 100)});
    std::vector<float> expected(16);
    for (int i = 0; i < 16; ++i) expected[static_cast<size_t>(i)] = 100.0f + static_cast<float>(i);
    EXPECT_EQ(floats(mat), expected);
    EXPECT_EQ(ErrorOf([&] { Call("shader_set_uniform_matrix_array", {mat, array(15, 0)}); }), "Illegal array count");
    EXPECT_EQ(ErrorOf([&] { Call("shader_set_uniform_f_array", {mat, RValue(3)}); }), "Illegal argument type");
    EXPECT_EQ(ErrorOf([&] { Call("shader_set_uniform_i_array", {mat, array(0, 0)}); }), "Illegal array count");
    EXPECT_EQ(ErrorOf([&] { Call("shader_set_uniform_f", {}); }), "Illegal argument count");

    const int32_t buffer = Buffer_Create(32, 1, 1);
    ASSERT_GE(buffer, 0);
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Buffer_WriteBytes(buffer, reinterpret_cast<const uint8_t*>(values), 32);
    // The offset is in bytes and the count in floats: 8 + 6 * 4 = 32 ends exactly at the end of
    // the buffer. The two skipped floats are 1 and 2, so the uniform gets 3 to 8.
    Call("shader_set_uniform_f_buffer", {arr, RValue(buffer), RValue(8), RValue(6)});
    EXPECT_EQ(floats(arr), (std::vector<float>{3, 4, 5, 6, 7, 8}));
    // 12 + 6 * 4 = 36 passes the 32 bytes by one float. For the count 0x7FFFFFFF, the end worked
    // out in 32 bits would wrap: the product becomes -4, and adding the offset 4 gives 0, which
    // looks valid. A negative offset is reported as such, even with a small count.
    const struct {
        int offset, count;
        const char* message;
    } bad[] = {
        {12, 6, "Illegal Buffer Count 6. Trying to read outside of the buffer."},
        {0, 0, "Illegal Buffer Count 0. Trying to read outside of the buffer."},
        {4, 0x7FFFFFFF, "Illegal Buffer Count 2147483647. Trying to read outside of the buffer."},
        {-4, 1, "Illegal Buffer Offset -4"},
    };
    for (const auto& c : bad)
        EXPECT_EQ(ErrorOf([&] { Call("shader_set_uniform_f_buffer", {arr, RValue(buffer), RValue(c.offset), RValue(c.count)}); }),
                  c.message);
    EXPECT_EQ(ErrorOf([&] { Call("shader_set_uniform_f_buffer", {arr, RValue(999), RValue(0), RValue(1)}); }),
              "Illegal Buffer Index 999");
    Buffer_Free(buffer);
    // The device made again: the programs are rebuilt and the values are still there.
    Graphics_SetDevice(m_window.Device());
    // The handle in arr was taken before the rebuild and is used again after it, so handles must
    // keep their meaning when the device is made anew.
    ASSERT_EQ(Shader_Get(0)->deviceId, 0);
    EXPECT_EQ(floats(arr), (std::vector<float>{3, 4, 5, 6, 7, 8}));
}

TEST_F(ShaderGpu, SelectionCommitsOnlyOnChangeAndUploadsTheStandardUniforms) {
    ShaderDef lit = Plain("sh_lit");
    // A GLSL compiler may drop uniforms that do not affect the output, and their handles would
    // then be -1. The sum and its unreachable condition keep them live. Reading the last element
    // of each array matters as well, since drivers may report an array only up to the highest
    // index used.
    lit.texts[0] = R"(#version 100
attribute vec3 in_Position;
attribute vec4 in_Colour;
varying vec4 v_vColour;
uniform mat4 zn_Matrices[5];
uniform vec4 zn_AmbientColour;
uniform vec4 zn_Lights_Direction[8];
uniform vec4 zn_Lights_PosRange[8];
uniform vec4 zn_Lights_Colour[8];
uniform bool zn_LightingEnabled;
void main() {
    gl_Position = zn_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    vec4 sum = zn_AmbientColour + zn_Lights_Direction[7] + zn_Lights_PosRange[7] + zn_Lights_Colour[7];
    if (zn_LightingEnabled && sum.x > 1e6) v_vColour = sum;
}
)";
    ShaderDef broken = Plain("sh_broken");
    broken.texts[1] = "#version 100\nvoid main() { this is not glsl }\n";
    ASSERT_TRUE(m_fixture.Load({lit, broken}));
    const ShaderRecord* r = Shader_Get(0);
    // Goes through the whole table of standard uniforms, so a uniform added to the table must also
    // be used in the text above.
    for (int32_t h : r->uniforms) EXPECT_GE(h, 0);
    EXPECT_TRUE(Shader_Get(1)->hasError);

    // Nothing pending: setting none neither flushes nor commits.
    const double vb = Quad();
    // Submitting only queues the six vertices, and the pending count shows later whether a
    // selection drew them.
    Call("vertex_submit", {RValue(vb), RValue(PR_TRIANGLELIST), RValue(-1)});
    Call("shader_set", {RValue(-1)});
    EXPECT_EQ(Graphics::g_PendingBatch.count, 6);

    // The ambient colour is packed with red in the lowest byte: 0x80402010 gives red 0x10, green
    // 0x20, blue 0x40 and alpha 0x80, each divided by 255 in the uniform.
    g_ScriptLights.ambient = 0x80402010u;
    GR_Light_SetDirectional(7, 0, 0, 1, 0xFF0000);
    g_ScriptLights.enabled[7] = 0.0f;
    // Script lights 6 and 7 green and red; only 6 is on, so only its colour reaches the shader.
    for (int32_t k = 0; k < 4; ++k) {
        g_ScriptLights.colour[6][k] = k == 1 || k == 3 ? 1.0f : 0.0f;
        g_ScriptLights.colour[7][k] = k == 0 || k == 3 ? 1.0f : 0.0f;
    }
    g_ScriptLights.enabled[6] = 1.0f;
    g_ScriptLights.lighting = true;
    // The lights have to be set before this call, because the commit copies them into the standard
    // uniforms. It also draws the six vertices queued under the previous selection, which is why
    // the count drops to 0.
    Call("shader_set", {RValue(0)});
    EXPECT_EQ(Graphics::g_PendingBatch.count, 0);
    EXPECT_EQ(Call("shader_current").real, 0);
    // The same shader again: no flush, no commit.
    Call("vertex_submit", {RValue(vb), RValue(PR_TRIANGLELIST), RValue(-1)});
    Call("shader_set", {RValue(0)});
    EXPECT_EQ(Graphics::g_PendingBatch.count, 6);

    auto floats = [](int32_t handle) {
        size_t bytes = 0;
        const uint8_t* data = Shader_UniformData(handle, &bytes);
        std::vector<float> out(bytes / 4);
        if (data) std::memcpy(out.data(), data, bytes);
        return out;
    };
    const std::vector<float> ambient = floats(r->uniforms[SU_AMBIENT_COLOUR]);
    EXPECT_EQ(ambient, (std::vector<float>{0x10 / 255.0f, 0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f}));
    // Eight lights of four floats make 32. Light 6 starts at 24 and shows green with alpha 1.
    // Light 7 starts at 28 and is all zero, although its red is still in the script lights,
    // because it is switched off.
    const std::vector<float> colour = floats(r->uniforms[SU_LIGHTS_COLOUR]);
    ASSERT_EQ(colour.size(), 32u);
    EXPECT_EQ(std::vector<float>(colour.begin() + 24, colour.end()), (std::vector<float>{0, 1, 0, 1, 0, 0, 0, 0}));
    float wvp[16];
    Graphics::GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, wvp);
    // Five matrices of sixteen floats make 80. The last one starts at 64 and is the combined
    // world, view and projection matrix, the one the vertex texts multiply positions by.
    const std::vector<float> matrices = floats(r->uniforms[SU_MATRICES]);
    ASSERT_EQ(matrices.size(), 80u);
    EXPECT_EQ(std::vector<float>(matrices.begin() + 64, matrices.end()), std::vector<float>(wvp, wvp + 16));
    int32_t lightingOn = 0;
    size_t bytes = 0;
    // The GLSL bool is stored as a 32-bit integer, hence the copy of four bytes.
    std::memcpy(&lightingOn, Shader_UniformData(r->uniforms[SU_LIGHTING_ENABLED], &bytes), 4);
    EXPECT_EQ(lightingOn, 1);
    // The script lights are global and would carry over into later tests.
    Lights_Reset();

    Call("shader_reset", {RValue(0)});
    EXPECT_EQ(Call("shader_current").real, -1);
    EXPECT_FALSE(Shader_UserShaderApplied());
    // A shader that failed to build keeps its record and index. Selecting it raises the stored
    // error, and the compile query answers 0 for it.
    EXPECT_EQ(ErrorOf([] { Call("shader_set", {RValue(1)}); }), "Pixel shader not compatible with this device");
    EXPECT_EQ(g_FailedShaderName, nullptr);  // the shader's context ends with the report
    EXPECT_EQ(Call("shader_is_compiled", {RValue(1)}).real, 0);
}

TEST_F(ShaderGpu, BuildFailuresKeepTheirTextAndStage) {
    ShaderDef badVertex = Plain("sh_bad_vertex");
    badVertex.texts[0] = "#version 100\nvoid main() { nope }\n";
    ShaderDef secondPair = badVertex;
    // Same broken first pair, but with a working second one in texts[2] and texts[3]. The build
    // falls back to it, and the record ends without an error.
    secondPair.name = "sh_second_pair";
    secondPair.texts[2] = kVertex;
    secondPair.texts[3] = kFragment;
    ShaderDef pixelOnly = Plain("sh_pixel_only");
    const std::string message = "error X3004: undeclared identifier";
    // The blob holds an error message with a closing zero in place of a container. The text is
    // taken over as the shader's error and put down to the pixel stage, although the GLSL texts
    // themselves would build.
    pixelOnly.pixelBlob = std::vector<uint8_t>(message.begin(), message.end());
    pixelOnly.pixelBlob->push_back(0);
    ShaderDef nothing;
    nothing.name = "sh_nothing";
    ShaderDef badContainer = Plain("sh_bad_container");
    // Sixty bytes of 0xFF have room for a header, but no offset or count in it makes sense. The
    // container fails on the vertex stage, even with good GLSL texts beside it.
    badContainer.vertexBlob = std::vector<uint8_t>(60, 0xFF);
    badContainer.pixelBlob = gamedata::BuildShaderContainer({});
    ASSERT_TRUE(m_fixture.Load({badVertex, secondPair, pixelOnly, nothing, badContainer}));
    const struct {
        const char* text;
        int stage;
    } expected[] = {
        {"Vertex shader not compatible with this device", 0},
        {nullptr, 0},
        {"error X3004: undeclared identifier", 1},
        {"Invalid shader", 0},
        {"Vertex shader not compatible with this device", 0},
    };
    for (int32_t i = 0; i < 5; ++i) {
        const ShaderRecord* r = Shader_Get(i);
        SCOPED_TRACE(r->name);
        // A null text marks the entry that is expected to build. The others must have no device
        // program, so a failed first pair may not leave one behind.
        if (!expected[i].text) {
            EXPECT_FALSE(r->hasError);
            EXPECT_GE(r->deviceId, 0);
            continue;
        }
        EXPECT_EQ(r->error, expected[i].text);
        EXPECT_EQ(r->errorStage, expected[i].stage);
        EXPECT_EQ(r->deviceId, -1);
    }
    EXPECT_TRUE(m_debug.Has("Invalid shader (is it marked as incompatible type for this target?) \"sh_nothing\":\n"));
}

TEST_F(ShaderGpu, InputLayoutsTakeWhatTheFormatHas) {
    ShaderDef def = Plain("sh_normal");
    def.texts[0] = R"(#version 100
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec3 in_Normal;
varying vec4 v_vColour;
uniform mat4 zn_Matrices[5];
void main() {
    gl_Position = zn_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour + vec4(in_Normal, 0.0);
}
)";
    def.attributes = {"in_Position", "in_Colour", "in_Normal"};
    ShaderContainerDef vertex;
    // The layout is matched by these semantics against the elements of a vertex format, so the
    // container has to list the same inputs as the GLSL text.
    vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"NORMAL", 0}};
    def.vertexBlob = gamedata::BuildShaderContainer(vertex);
    def.pixelBlob = gamedata::BuildShaderContainer({});
    ASSERT_TRUE(m_fixture.Load({def}));
    ASSERT_GE(Shader_Get(0)->deviceId, 0) << m_debug.Text();
    ASSERT_TRUE(Start_Frame());
    Call("shader_set", {RValue(0)});
    // Format 24 (texture coordinates, colour, position) has no normal: two elements.
    void* v = Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, 3);
    // Three vertices of 24 bytes. Zeroed, they form an empty triangle that colours nothing, but
    // the flush still has to find a layout for the format.
    std::memset(v, 0, 72);
    Graphics::FlushBatch();
    EXPECT_EQ(Shader_InputLayoutElements(VERTEX_TEX_COLOUR_POS), 2);
    // A format sharing no input gets no layout: its draws say so, the layout is not retried.
    Call("vertex_format_begin");
    Call("vertex_format_add_custom", {RValue(1), RValue(12)});
    const uint32_t fog = static_cast<uint32_t>(Call("vertex_format_end").real);
    // Two rounds show that the draw complains each time, while the stored result, -1 for no
    // layout, stays as it is. The exact comparison of the text below would also reveal an extra
    // message from a second attempt to make the layout.
    for (int i = 0; i < 2; ++i) {
        v = Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, fog, 3);
        // The custom format has a single element of four bytes, so three vertices take 12.
        std::memset(v, 0, 12);
        Graphics::FlushBatch();
    }
    EXPECT_EQ(Shader_InputLayoutElements(fog), -1);
    EXPECT_EQ(m_debug.Take(), "Draw failed due to invalid input layout\nDraw failed due to invalid input layout\n");
    Call("shader_reset", {RValue(0)});
    ASSERT_TRUE(End_Frame(false));
}

}  // namespace

namespace {

// Texture arguments: page ids and references whose owner still has the frame resolve; other
// numbers are no texture and are never dereferenced.
const TPageEntry* s_liveEntry = nullptr;
// Plays the owner of sprite frames: owner 3 exists, and only its frame 0 has an entry, as long as
// s_liveEntry is set. The return value tells whether the owner exists, which is separate from
// whether the frame does.
bool ResolveFrame(int32_t owner, int32_t frame, SpriteFrameView* out) {
    out->entry = owner == 3 && frame == 0 ? s_liveEntry : nullptr;
    return owner == 3;
}

TEST(TextureArguments, OnlyPagesAndLiveReferencesResolve) {
    testsupport::VariableTablesScope tables;
    RegisterOnce();
    std::vector<uint8_t> pixels(32 * 16 * 4, 0xFF);
    const int32_t page = GR_Texture_AddFromData(32, 16, pixels.data(), static_cast<int32_t>(pixels.size()));
    ASSERT_GE(page, 0);
    // The last field is the page the entry lies on. The stranger has the same contents, but the
    // resolver never hands it out, so nothing but its address can tell the two apart.
    TPageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)};
    TPageEntry stranger = entry;
    Render_SetSpriteFrameResolver(ResolveFrame);
    s_liveEntry = &entry;
    RValue ref;
    TextureRef_Make(&ref, TEXREF_SPRITE, 3, 0);
    const int64_t known = Arg_GetPtrOrNumber(&ref, 0);
    // The address of a well-formed entry, passed as a plain number. Reading through it would give
    // a valid page, so the None expected below shows that the number itself is not followed.
    const int64_t forged = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&stranger));
    int32_t resolved = -1;
    EXPECT_EQ(TextureArg_Resolve(page, &resolved), TextureArg::Page);
    EXPECT_EQ(resolved, page);
    EXPECT_EQ(TextureArg_Resolve(known, &resolved), TextureArg::Page);
    EXPECT_EQ(resolved, page);
    // The largest of these is below 2 to the 53rd, so it passes through the double in a script
    // value unchanged.
    for (int64_t none : {int64_t{-1}, int64_t{12345}, forged, int64_t{0x7FFF12345678}}) {
        EXPECT_EQ(TextureArg_Resolve(none, &resolved), TextureArg::None) << none;
        Call("texture_set_stage", {RValue(0), RValue(static_cast<double>(none))});
        EXPECT_EQ(Call("texture_get_texel_width", {RValue(static_cast<double>(none))}).real, 1.0);
    }
    EXPECT_EQ(Call("texture_get_texel_width", {RValue(page)}).real, 1.0 / 32);
    // The reference gives the texel size of the whole page, 16 high, and not that of the entry,
    // which is 4 high.
    EXPECT_EQ(Call("texture_get_texel_height", {ref}).real, 1.0 / 16);
    // The owner still answers but no longer has the frame. The number that resolved a moment ago
    // must now give no texture, so a result may not be remembered by number alone.
    s_liveEntry = nullptr;
    EXPECT_EQ(TextureArg_Resolve(known, &resolved), TextureArg::None);
    Render_SetSpriteFrameResolver(nullptr);
    GR_Texture_FreeAll();
}

}  // namespace
