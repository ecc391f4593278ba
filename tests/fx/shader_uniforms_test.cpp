// What a commit and a filter pass upload into a game shader's standard uniforms: the script
// lights (a switched-off light uploads no colour), the ambient colour, and a filter's time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fx/effects_manager.h"
#include "gamedata/gamedata_view.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/lights.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/surface.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "runtime/event_run_state.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/loaded_shaders.h"
#include "support/plain_shader.h"
#include "support/script_errors.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/shader_chunk.h"
#include "world/object.h"

namespace {

// Every uniform of interest made live (each adds a trace the picture does not show).
const char* const kFragment = R"(#version 100
precision highp float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D zn_BaseTexture;
uniform vec4 zn_Lights_Colour[8];
uniform vec4 zn_AmbientColour;
uniform float zn_pTime;
uniform float zn_vTime;
void main() {
    vec4 trace = zn_Lights_Colour[0] + zn_Lights_Colour[1] + zn_Lights_Colour[7] + zn_AmbientColour;
    gl_FragColor = texture2D(zn_BaseTexture, v_vTexcoord) * v_vColour + (trace + zn_pTime + zn_vTime) * 0.00001;
}
)";

class ShaderUniforms : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        if (!window.Open(&error, 32, 32)) GTEST_SKIP() << error;
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        savedDebug = g_DebugConsole;
        g_DebugConsole = &debug;
        gamedata::ShaderDef def;
        def.name = "sh_uniforms";
        def.texts[0] = testsupport::kTexturedVertexShader;
        def.texts[1] = kFragment;
        def.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
        ASSERT_TRUE(testsupport::LoadShaderChunk({def}, &bytes));
        ASSERT_EQ(Shader_Get(0)->deviceId, 0) << debug.Text();
    }
    void TearDown() override {
        if (!savedDebug) return;
        Shader_SetPending(nullptr);
        Shader_Commit();
        Shader_FreeAll();
        Lights_Reset();
        g_EffectsManager.Clear();  // the filter pass's scratch surface
        GR_Surface_FreeAll();
        GR_Texture_FreeAll();
        g_DebugConsole = savedDebug;
    }
    // The floats the shader holds for a uniform.
    std::vector<float> Floats(const char* name) const {
        size_t size = 0;
        const uint8_t* at = Shader_UniformData(Shader_GetUniform(Shader_Get(0), name), &size);
        std::vector<float> out(size / 4);
        if (at) std::memcpy(out.data(), at, size);
        return out;
    }

    testsupport::GpuWindow window;
    testsupport::VariableTablesScope tables;
    testsupport::CaptureConsole debug;
    tagIConsole* savedDebug = nullptr;
    std::vector<uint8_t> bytes;
};

// Light 0 is on, light 1 has a colour but is off, light 7 is on without a colour: the commit
// uploads light 0's colour, none for light 1, and the ambient colour's bytes (red lowest) / 255.
TEST_F(ShaderUniforms, ACommitUploadsOnlyTheLightsThatAreOn) {
    Lights_Reset();
    const float lit[4] = {1.0f, 0.5f, 0.0f, 1.0f}, off[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::memcpy(g_ScriptLights.colour[0], lit, sizeof lit);
    std::memcpy(g_ScriptLights.colour[1], off, sizeof off);
    g_ScriptLights.enabled[0] = 1;
    g_ScriptLights.enabled[7] = 1;
    g_ScriptLights.ambient = 0x80402010u;
    Shader_SetPending(Shader_Get(0));
    Shader_Commit();
    const std::vector<float> colours = Floats("zn_Lights_Colour");
    ASSERT_EQ(colours.size(), 32u);
    EXPECT_EQ(std::vector<float>(colours.begin(), colours.begin() + 8),
              (std::vector<float>{1.0f, 0.5f, 0.0f, 1.0f, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(colours.begin() + 28, colours.end()), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Floats("zn_AmbientColour"),
              (std::vector<float>{0x10 / 255.0f, 0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f}));
}

// A filter run 2.5 seconds after its first step is told 2.5 in both time uniforms (its elapsed
// microseconds / 1,000,000).
TEST_F(ShaderUniforms, AFiltersTimeUniformsHoldItsElapsedSeconds) {
    const int32_t surface = GR_Surface_Create(16, 16, -1, eSurfaceFormat_RGBA8Unorm);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    auto* host = new FilterHost(Shader_Get(0), nullptr);
    host->startTime = 1000;
    host->elapsedTime = 2500000;
    const int32_t savedType = g_EventType, savedNumber = g_EventNumber;
    g_EventType = EVENT_DRAW;
    g_EventNumber = 0;  // the layer draw
    FilterHost_LayerEnd(host);
    g_EventType = savedType;
    g_EventNumber = savedNumber;
    // The pass puts back the shader it found (none); the filter's values stay with its shader.
    EXPECT_EQ(Shader_Applied(), nullptr);
    Shader_SetPending(Shader_Get(0));
    Shader_Commit();
    EXPECT_EQ(Floats("zn_pTime"), (std::vector<float>{2.5f}));
    EXPECT_EQ(Floats("zn_vTime"), (std::vector<float>{2.5f}));
    GR_Surface_ResetTarget();
    delete host;
}

}  // namespace
