// The tint-black colour of skeletal drawing under a game shader that declares it: a slot's dark
// colour (times the draw's colour, with the draw's alpha) reaches the uniform, which is set (and
// the batch drawn first) only when its value changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "data/temp_folders.h"
#include "gamedata/gamedata_view.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/png_writer.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/texture_page.h"
#include "runtime/console.h"
#include "skeleton/skeleton.h"
#include "support/capture_console.h"
#include "support/gpu_window.h"
#include "support/loaded_shaders.h"
#include "support/plain_shader.h"
#include "support/skeleton_rig.h"
#include "support/values.h"
#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/shader_chunk.h"
#include "world/skeleton_draw.h"
#include "world/skeleton_instance.h"

namespace {

// The vertex colour darkened by nothing but made to depend on the tint, so the uniform is live.
const char* const kTintFragment = R"(#version 100
precision mediump float;
varying vec4 v_vColour;
uniform vec4 zn_SpineTintBlackColour;
void main() { gl_FragColor = v_vColour + zn_SpineTintBlackColour * 0.0001; }
)";

class SkeletonTint : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        if (!window.Open(&error, 32, 32)) GTEST_SKIP() << error;
        g_RenderStateManager.Reset();
        ASSERT_TRUE(GR_D3D_InitGraphics());
        skel::SetYDown(true);  // as the runner's start-up sets it
        savedDebug = g_DebugConsole;
        g_DebugConsole = &debug;
        sprite = testrig::AddSprite(folders);
        ASSERT_GE(sprite, 0);
        data = Sprite_Get(sprite)->skeleton;
        ASSERT_TRUE(data && data->IsValid());

        gamedata::ShaderDef def;
        def.name = "sh_tint";
        def.texts[0] = testsupport::kPlainVertexShader;
        def.texts[1] = kTintFragment;
        def.attributes = {"in_Position", "in_Colour"};
        ASSERT_TRUE(testsupport::LoadShaderChunk({def}, &bytes));
        ASSERT_EQ(Shader_Get(0)->deviceId, 0) << debug.Text();
    }
    void TearDown() override {
        if (!savedDebug) return;
        Shader_SetPending(nullptr);
        Shader_Commit();
        Shader_FreeAll();
        Sprite_Free();
        GR_Texture_FreeAll();
        g_DebugConsole = savedDebug;
    }
    // The uniform's four floats as the shader holds them.
    std::vector<float> Tint() const {
        size_t size = 0;
        const uint8_t* at = Shader_UniformData(Shader_GetUniform(Shader_Get(0), "zn_SpineTintBlackColour"), &size);
        std::vector<float> out(size / 4);
        if (at) std::memcpy(out.data(), at, size);
        return out;
    }

    testsupport::GpuWindow window;
    testsupport::VariableTablesScope tables;
    TempFolders folders;
    testsupport::CaptureConsole debug;
    tagIConsole* savedDebug = nullptr;
    std::vector<uint8_t> bytes;
    int32_t sprite = -1;
    SkeletonAnimData* data = nullptr;
};

TEST_F(SkeletonTint, TheDarkColourIsSetOnlyWhenItChanges) {
    SkeletonAnimInstance a(data);
    a.Pose({0, 16, 16, 1, 1, 0}, nullptr, nullptr);
    // The arm alone (its dark colour is 204060): every slot with an attachment, a bounding box's
    // too, sets its own value.
    a.SetAttachment("body", nullptr, false);
    a.SetAttachment("hitbox", nullptr, false);
    ASSERT_TRUE(Start_Frame());
    ShaderSet_Direct(0);  // as shader_set: selected and applied
    ASSERT_GE(Shader_GetUniform(Shader_Get(0), "zn_SpineTintBlackColour"), 0);
    Graphics::FlushBatch();
    BatchStats& stats = VertexBuilder_Stats();
    // Draws of another value first, their batch pending (and the batcher's staging grown past
    // what two draws need).
    for (int i = 0; i < 4; ++i) Skeleton_DrawSkeleton(*data, *a.skeleton, 0xFFFFFF, 0.25f, 0, 16, 16);
    struct Step {
        uint32_t colour;
        float alpha;
        std::vector<float> tint;
        int draws;  // batches drawn by the time the draw has staged its triangles
    } const steps[] = {
        {0xFFFFFF, 1.0f, {0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f, 1.0f}, 1},
        {0xFFFFFF, 1.0f, {0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f, 1.0f}, 1},  // the same: one batch on
        {0x0000FF, 0.5f, {0x20 / 255.0f, 0, 0, 0.5f}, 2},                          // red only, half alpha
        {0x0000FF, 0.5f, {0x20 / 255.0f, 0, 0, 0.5f}, 2},
    };
    const int32_t before = stats.draws;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << std::hex << s.colour << " " << s.alpha);
        Skeleton_DrawSkeleton(*data, *a.skeleton, s.colour, s.alpha, 0, 16, 16);
        EXPECT_EQ(stats.draws - before, s.draws) << (&s - steps);
        const std::vector<float> tint = Tint();
        ASSERT_EQ(tint.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(tint[static_cast<size_t>(i)], s.tint[static_cast<size_t>(i)], 1e-6);
    }
    Graphics::FlushBatch();
    EXPECT_EQ(stats.draws - before, 3);
    ShaderSet_Direct(-1);
    EXPECT_TRUE(End_Frame(false));
}

}  // namespace
