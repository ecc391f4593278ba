#include "render/graphics.h"

#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/gpu_utils.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/state_block.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/vertex_buffer.h"

bool g_NewFormatGame = true;

namespace {

GpuDevice* s_device = nullptr;
uint32_t s_generation = 0;

}  // namespace

void Graphics_SetDevice(GpuDevice* device) {
    if (s_device) {
        Graphics::FlushBatch();
        VertexBuilder_Release();
        ShaderM_ReleaseAll();
        VertexBuffer_ReleaseAllGPU();
        StateManager_Release();
        Graphics::FreeDefaultTextures();
        Graphics::FlushAllTextures(true);
    }
    s_device = device;
    if (!device) return;
    ++s_generation;
    g_DeviceLostReported = false;
    Graphics::UpdateMaxTextureSize();
    VertexBuilder_CreateDeviceObjects();
    g_StateDirty = SB_DIRTY_ALL;
    Graphics::RecreateDefaultTextures();
    // Empty stages show the white texture on the new device.
    Graphics::ResetTextureStages();
    // Everything the store holds goes to the device again.
    StateBlock_SetDefaults();
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 1);
    Graphics::FlushBatch();
    g_RenderStateManager.Flush();
    int32_t w = 0, h = 0;
    device->DrawableSize(&w, &h);
    GR_D3D_SetViewPort(0, 0, w, h);
    // Game shaders read before the device was there are built now.
    Shader_BuildAll();
}

GpuDevice* Graphics_Device() {
    return s_device;
}

uint32_t Graphics_DeviceGeneration() {
    return s_generation;
}
