// Game shaders: the shader chunk, reflection containers, OpenGL programs built from the texts,
// uniforms and their bounds, selection and commit, input layouts and the pixels they draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gamedata/gamedata_view.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/lights.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/vertex_buffer.h"
#include "render/vertex_format.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/script_errors.h"
#include "tools/gamedata/shader_chunk.h"

namespace {

using gamedata::ShaderContainerDef;
using gamedata::ShaderDef;
using testsupport::ErrorOf;

const char* const kVertex = R"(#version 100
attribute vec3 in_Position;
attribute vec4 in_Colour;
varying vec4 v_vColour;
uniform mat4 zn_Matrices[5];
void main() {
    gl_Position = zn_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
}
)";
const char* const kFragment = R"(#version 100
precision mediump float;
varying vec4 v_vColour;
void main() { gl_FragColor = v_vColour; }
)";
// Red from u_Random, green from u_Variation; u_Arr and u_Mat only have to be live.
const char* const kUniformFragment = R"(#version 100
precision mediump float;
varying vec4 v_vColour;
uniform float u_Random;
uniform float u_Variation;
uniform vec2 u_Arr[3];
uniform mat4 u_Mat;
uniform sampler2D zn_BaseTexture;
uniform sampler2D s_Second;
void main() {
    vec4 second = texture2D(s_Second, vec2(0.5, 0.5));
    gl_FragColor = vec4(u_Random, u_Variation, second.b, 1.0) + 0.0 * (u_Arr[2].xyxy + u_Mat[3]) +
                   0.0 * texture2D(zn_BaseTexture, vec2(0.5));
}
)";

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
    bool Reload(std::string* error = nullptr) {
        GameDataView view(m_bytes.data(), m_bytes.size());
        const bool ok = Shader_LoadChunk(view, m_chunk);
        if (error) *error = view.Error();
        return ok;
    }
    std::vector<uint8_t> m_bytes;
    GameDataChunk m_chunk;
};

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
    EXPECT_EQ(Shader_FindByName("sh_ext"), 1);
    EXPECT_EQ(Shader_FindByName("SH_EXT"), -1);
    EXPECT_EQ(Shader_Get(0)->attributes.size(), 2u);
    EXPECT_EQ(Shader_Get(1)->attributes.size(), 3u);
    EXPECT_EQ(Shader_Get(1)->type, 2);
    // Headless: read, never built, no error text.
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Shader_Get(i)->deviceId, -1);
        EXPECT_FALSE(Shader_Get(i)->hasError);
        EXPECT_EQ(Shader_Get(i)->uniforms[SU_MATRICES], -1);
    }
    EXPECT_EQ(Call("shader_get_uniform", {RValue(0), RValue(0)}).real, -1);
    EXPECT_EQ(Call("shader_is_compiled", {RValue(1)}).real, 1);
    EXPECT_EQ(ErrorOf([] { Call("shader_get_name", {RValue(5)}); }), "Illegal shader index 5");
    EXPECT_EQ(ErrorOf([] { Call("shader_set", {RValue(9)}); }), "Illegal shader handle");
    EXPECT_EQ(ErrorOf([] { Call("shader_is_compiled", {RValue(-1)}); }), "Illegal shader handle");
    EXPECT_EQ(Call("texture_get_texel_width", {RValue(-1)}).real, 1.0);
    EXPECT_EQ(Call("texture_get_texel_height", {RValue(12345)}).real, 1.0);
    Shader_FreeAll();
}

TEST(ShaderChunk, EntriesOutsideTheFileFailTheLoadAndFuzzNeverCrashes) {
    ShaderFixture f;
    ShaderDef ext = Plain("sh");
    ext.extended = true;
    ext.vertexBlob = gamedata::BuildShaderContainer({});
    ext.pixelBlob = gamedata::BuildShaderContainer({});
    ASSERT_TRUE(f.Load({ext}));
    const uint32_t entry = f.m_bytes[f.m_chunk.payloadOffset + 4] | f.m_bytes[f.m_chunk.payloadOffset + 5] << 8 |
                           f.m_bytes[f.m_chunk.payloadOffset + 6] << 16 | f.m_bytes[f.m_chunk.payloadOffset + 7] << 24;
    const std::vector<uint8_t> good = f.m_bytes;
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
        f.m_bytes = good;
        std::memcpy(&f.m_bytes[p.at], &p.value, 4);
        std::string error;
        EXPECT_FALSE(f.Reload(&error)) << p.at;
        EXPECT_EQ(error.rfind("SHDR:", 0), 0u) << error;
        EXPECT_EQ(Shader_Count(), 0);
    }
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
    EXPECT_EQ(Shader_SemanticCode(c.inputs[1].semantic.c_str()), 2);
    EXPECT_EQ(Shader_SemanticCode("SV_Whatever"), 4);
    EXPECT_EQ(c.inputs[2].index, 1);
    EXPECT_EQ(c.bytecode.size(), 5u);
    auto read32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &good[at], 4);
        return v;
    };
    const uint32_t nameOfVariable = read32(read32(32));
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
    EXPECT_FALSE(ShaderContainer_Parse(cut.data(), cut.size(), &c));
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 3; ++k) bad[random() % bad.size()] = static_cast<uint8_t>(random());
        ShaderContainer_Parse(bad.data(), random() % 2 ? bad.size() : random() % bad.size(), &c);
    }
}

}  // namespace
