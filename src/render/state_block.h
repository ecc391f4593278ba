// The device-side mirror of the applied render states, in the device's terms, with the dirty
// mask that says which state objects and fixed-function constant blocks to send before the next
// draw (StateManager_Apply). Nothing is cached: a dirty object is described again and sent.
#pragma once

#include <cstdint>

#include "platform/gl/gpu_device.h"

// Dirty bits.
constexpr uint32_t SB_DIRTY_TRANSFORMS = 1u << 0;
constexpr uint32_t SB_DIRTY_BLEND = 1u << 1;
constexpr uint32_t SB_DIRTY_DEPTH = 1u << 2;
constexpr uint32_t SB_DIRTY_RASTER = 1u << 3;
constexpr uint32_t SB_DIRTY_SAMPLER0 = 1u << 4;  // + stage
constexpr uint32_t SB_DIRTY_PIXEL_MATERIAL = 1u << 12;
constexpr uint32_t SB_DIRTY_VERTEX_MATERIAL = 1u << 13;
constexpr uint32_t SB_DIRTY_LIGHTING = 1u << 14;
constexpr uint32_t SB_DIRTY_ALL = 0xFFFFFFFFu;

struct SamplerEntry {
    uint32_t magFilter = 1, minFilter = 1, mipFilter = 1;
    uint32_t addressU = 1, addressV = 1;
    float minLod = 0.0f, maxLod = 16.0f, mipBias = 0.0f;
    uint32_t maxAnisotropy = 16;
};

struct StateBlock {
    uint32_t srcBlend = 2, destBlend = 1, srcBlendAlpha = 2, destBlendAlpha = 1;
    uint32_t colourWriteMask = 15;
    bool blendEnable = false;
    bool zEnable = true;
    uint32_t zFunc = 4;
    bool zWriteEnable = true;
    bool lightingEnable = true;
    uint32_t cullMode = 0;
    uint32_t fillMode = 3;
    SamplerEntry samplers[8];
    bool alphaTestEnable = false;
    uint32_t alphaRef = 0;
    bool fogEnable = false;
    uint32_t fogColour = 0;
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool stencilEnable = false;
    uint32_t stencilRef = 0, stencilReadMask = 0xFFFFFFFFu, stencilWriteMask = 0xFFFFFFFFu;
    uint32_t stencilFunc = 8, stencilFail = 1, stencilZFail = 1, stencilPass = 1;
};

extern StateBlock g_StateBlock;
extern uint32_t g_StateDirty;

void StateBlock_ApplyRenderState(int32_t state, uint32_t value);
void StateBlock_ApplySamplerState(int32_t stage, int32_t state, uint32_t value);
void StateBlock_SetDefaults();
void StateBlock_Save();
void StateBlock_Restore();

// The engine's numbers in the device's terms.
GpuBlend StateBlock_ColourFactor(uint32_t value);
GpuBlend StateBlock_AlphaFactor(uint32_t value);
GpuCompare StateBlock_Compare(uint32_t value);
GpuStencilOp StateBlock_StencilOp(uint32_t value);
GpuBlendDesc StateBlock_BlendDesc();
GpuDepthStencilDesc StateBlock_DepthDesc();
GpuRasterDesc StateBlock_RasterDesc();
GpuSamplerDesc StateBlock_SamplerDesc(int32_t stage);

// The fixed-function constant blocks as they are sent.
void StateBlock_BuildTransforms(float out[48]);
void StateBlock_BuildVertexMaterial(uint8_t out[16]);
void StateBlock_BuildPixelMaterial(uint8_t out[32]);
void StateBlock_BuildLighting(float out[132]);

// Brings the device up to date before a draw: the dirty fixed-function constants (fixed-function
// draws only), then the dirty state objects. Nothing without a device.
void StateManager_Apply(bool fixedFunction);
// Forgets what the device has: everything is sent again.
void StateManager_Release();
