/*
 * Keeps the wanted render state in one global block and sends it to the device lazily. The Apply
 * functions for render and sampler states translate numbered states into fields and raise bits in
 * g_StateDirty. Before a draw, StateManager_Apply turns the flagged groups into descriptors or
 * constant buffers and clears the bits it has handled. Matrices and lights are not read from the
 * block but from Graphics and g_FixedLights, so their bits must be raised when those change.
 */
#include "render/state_block.h"

#include <cstring>

#include "render/graphics.h"
#include "render/lights.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"

StateBlock g_StateBlock;
// Starts with the SB_DIRTY_ALL bits raised, so the first apply that finds a device does not rely
// on the device's initial state.
uint32_t g_StateDirty = SB_DIRTY_ALL;

namespace {

// The only save slot: a second StateBlock_Save overwrites the first, so save and restore pairs
// cannot nest.
StateBlock s_saved;

}  // namespace

// Stores one numbered state and flags the group that must be rebuilt from it; the device is not
// touched here. Unknown numbers change neither the block nor the flags.
void StateBlock_ApplyRenderState(int32_t state, uint32_t value) {
    StateBlock& b = g_StateBlock;
    const bool on = value != 0;
    switch (state) {
        case 6: b.srcBlend = value, g_StateDirty |= SB_DIRTY_BLEND; break;
        case 7: b.destBlend = value, g_StateDirty |= SB_DIRTY_BLEND; break;
        case 34: b.srcBlendAlpha = value, g_StateDirty |= SB_DIRTY_BLEND; break;
        case 35: b.destBlendAlpha = value, g_StateDirty |= SB_DIRTY_BLEND; break;
        case 12: b.blendEnable = on, g_StateDirty |= SB_DIRTY_BLEND; break;
        case 24: b.colourWriteMask = value, g_StateDirty |= SB_DIRTY_BLEND; break;
        // In older games the order of calls matters: state 4 can set depth writing on its own, but
        // the next state 1 overwrites it again.
        case 1:
            b.zEnable = on;
            // Older games tie depth writing to depth testing.
            if (!g_NewFormatGame) b.zWriteEnable = on;
            g_StateDirty |= SB_DIRTY_DEPTH;
            break;
        case 4: b.zWriteEnable = on, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 9: b.zFunc = value, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 25: b.stencilEnable = on, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 26: b.stencilFail = value, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 27: b.stencilZFail = value, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 28: b.stencilPass = value, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 29: b.stencilFunc = value, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 30: b.stencilRef = value, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 31: b.stencilReadMask = value, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 32: b.stencilWriteMask = value, g_StateDirty |= SB_DIRTY_DEPTH; break;
        case 2: b.fillMode = value, g_StateDirty |= SB_DIRTY_RASTER; break;
        case 8: b.cullMode = value, g_StateDirty |= SB_DIRTY_RASTER; break;
        case 5: b.alphaTestEnable = on, g_StateDirty |= SB_DIRTY_PIXEL_MATERIAL; break;
        case 10: b.alphaRef = value, g_StateDirty |= SB_DIRTY_PIXEL_MATERIAL; break;
        case 15: b.fogColour = value, g_StateDirty |= SB_DIRTY_PIXEL_MATERIAL; break;
        // Fog distances are floats carried in the integer parameter, so they go through
        // RS_BitsFloat rather than a numeric cast.
        case 17: b.fogStart = RS_BitsFloat(value), g_StateDirty |= SB_DIRTY_VERTEX_MATERIAL; break;
        case 18: b.fogEnd = RS_BitsFloat(value), g_StateDirty |= SB_DIRTY_VERTEX_MATERIAL; break;
        case 21: b.lightingEnable = on, g_StateDirty |= SB_DIRTY_VERTEX_MATERIAL; break;
        // The fog switch is written into both the vertex and the pixel constants, so both groups
        // have to be flagged or the two stages would disagree.
        case 13:
            b.fogEnable = on;
            g_StateDirty |= SB_DIRTY_PIXEL_MATERIAL | SB_DIRTY_VERTEX_MATERIAL;
            break;
        default: break;
    }
}

void StateBlock_ApplySamplerState(int32_t stage, int32_t state, uint32_t value) {
    // Keeps the array index and the shift below within the eight stages, and stops an unknown
    // state from raising a flag.
    if (stage < 0 || stage > 7 || state < 0 || state > 8) return;
    SamplerEntry& s = g_StateBlock.samplers[stage];
    switch (state) {
        case 0: s.magFilter = value; break;
        case 1: s.minFilter = value; break;
        case 2: s.addressU = value; break;
        case 3: s.addressV = value; break;
        case 4: s.mipFilter = value; break;
        case 5: s.minLod = RS_BitsFloat(value); break;
        case 6: s.maxLod = RS_BitsFloat(value); break;
        case 7: s.mipBias = RS_BitsFloat(value); break;
        case 8: s.maxAnisotropy = value; break;
        default: break;
    }
    // The value is stored either way, but the stage is flagged only while it holds a texture.
    // Stage 3, for example, raises SB_DIRTY_SAMPLER0 << 3.
    if (Graphics::StageHasTexture(stage)) g_StateDirty |= SB_DIRTY_SAMPLER0 << stage;
}

// Resets only the fields assigned here; the others, such as the stencil, fog and sampler values,
// keep what they had.
void StateBlock_SetDefaults() {
    StateBlock& b = g_StateBlock;
    g_StateDirty |= 0x3FFE;
    b.srcBlend = b.srcBlendAlpha = 2;
    b.destBlend = b.destBlendAlpha = 1;
    b.cullMode = 0;
    b.lightingEnable = true;
    b.blendEnable = false;
    b.zEnable = true;
    b.fillMode = 3;
}

void StateBlock_Save() {
    s_saved = g_StateBlock;
}

void StateBlock_Restore() {
    g_StateBlock = s_saved;
    // The whole block may differ from what the device holds, so bits 1 to 13 are raised without
    // comparing fields. Bit 0 stays as it was.
    g_StateDirty |= 0x3FFE;
}

// Values outside the table, including 0, 12 and 13, become Zero.
GpuBlend StateBlock_ColourFactor(uint32_t value) {
    switch (value) {
        case 1: return GpuBlend::Zero;
        case 2: return GpuBlend::One;
        case 3: return GpuBlend::SrcColor;
        case 4: return GpuBlend::InvSrcColor;
        case 5: return GpuBlend::SrcAlpha;
        case 6: return GpuBlend::InvSrcAlpha;
        case 7: return GpuBlend::DestAlpha;
        case 8: return GpuBlend::InvDestAlpha;
        case 9: return GpuBlend::DestColor;
        case 10: return GpuBlend::InvDestColor;
        case 11: return GpuBlend::SrcAlphaSat;
        case 14: return GpuBlend::BlendFactor;
        case 15: return GpuBlend::InvBlendFactor;
        default: return GpuBlend::Zero;
    }
}

// The alpha channel takes no colour factors, so these four are swapped for their alpha
// counterparts: 3 gives SrcColor for colour but SrcAlpha here. Everything else shares the colour
// table.
GpuBlend StateBlock_AlphaFactor(uint32_t value) {
    switch (value) {
        case 3: return GpuBlend::SrcAlpha;
        case 4: return GpuBlend::InvSrcAlpha;
        case 9: return GpuBlend::DestAlpha;
        case 10: return GpuBlend::InvDestAlpha;
        default: return StateBlock_ColourFactor(value);
    }
}

GpuCompare StateBlock_Compare(uint32_t value) {
    switch (value) {
        case 1: return GpuCompare::Never;
        case 2: return GpuCompare::Less;
        case 3: return GpuCompare::Equal;
        case 4: return GpuCompare::LessEqual;
        case 5: return GpuCompare::Greater;
        case 6: return GpuCompare::NotEqual;
        case 7: return GpuCompare::GreaterEqual;
        // Unknown values, 0 among them, let the test pass instead of hiding the geometry.
        default: return GpuCompare::Always;
    }
}

GpuStencilOp StateBlock_StencilOp(uint32_t value) {
    switch (value) {
        case 2: return GpuStencilOp::Zero;
        case 3: return GpuStencilOp::Replace;
        // The Sat forms stop at the ends of the stencil range, while Incr and Decr below wrap
        // around.
        case 4: return GpuStencilOp::IncrSat;
        case 5: return GpuStencilOp::DecrSat;
        case 6: return GpuStencilOp::Invert;
        case 7: return GpuStencilOp::Incr;
        case 8: return GpuStencilOp::Decr;
        default: return GpuStencilOp::Keep;
    }
}

GpuBlendDesc StateBlock_BlendDesc() {
    const StateBlock& b = g_StateBlock;
    GpuBlendDesc d;
    d.enable = b.blendEnable;
    d.src = StateBlock_ColourFactor(b.srcBlend);
    d.dst = StateBlock_ColourFactor(b.destBlend);
    d.srcAlpha = StateBlock_AlphaFactor(b.srcBlendAlpha);
    d.dstAlpha = StateBlock_AlphaFactor(b.destBlendAlpha);
    // Only the four channel bits are kept before narrowing, so 0x1F becomes 0x0F.
    d.writeMask = static_cast<uint8_t>(b.colourWriteMask & 15);
    return d;
}

GpuDepthStencilDesc StateBlock_DepthDesc() {
    const StateBlock& b = g_StateBlock;
    GpuDepthStencilDesc d;
    d.depthEnable = b.zEnable;
    d.depthWrite = b.zWriteEnable;
    d.depthFunc = StateBlock_Compare(b.zFunc);
    d.stencilEnable = b.stencilEnable;
    // The block holds 32-bit masks but the descriptor takes 8 bits, so 0xFFFFFFFF becomes 0xFF.
    // The reference value further down is passed on unmasked.
    d.readMask = static_cast<uint8_t>(b.stencilReadMask & 0xFF);
    d.writeMask = static_cast<uint8_t>(b.stencilWriteMask & 0xFF);
    d.fail = StateBlock_StencilOp(b.stencilFail);
    d.depthFail = StateBlock_StencilOp(b.stencilZFail);
    d.pass = StateBlock_StencilOp(b.stencilPass);
    d.stencilFunc = StateBlock_Compare(b.stencilFunc);
    d.stencilRef = b.stencilRef;
    return d;
}

GpuRasterDesc StateBlock_RasterDesc() {
    const StateBlock& b = g_StateBlock;
    GpuRasterDesc d;
    // Fill modes 1 and 2 both end up as wireframe; the default 3 and any other value draw solid.
    d.wireframe = b.fillMode == 1 || b.fillMode == 2;
    d.cull = b.cullMode == 1 ? GpuCull::Front : (b.cullMode == 2 ? GpuCull::Back : GpuCull::None);
    return d;
}

GpuSamplerDesc StateBlock_SamplerDesc(int32_t stage) {
    // The mask wraps the stage into 0 to 7, so 9 would read stage 1 instead of running past the
    // eight stages.
    const SamplerEntry& s = g_StateBlock.samplers[stage & 7];
    GpuSamplerDesc d;
    // A mip filter of 2 selects anisotropic filtering and so leaves mipLinear false; 1 does the
    // reverse.
    d.anisotropic = s.mipFilter == 2;
    d.magLinear = s.magFilter == 1;
    d.minLinear = s.minFilter == 1;
    d.mipLinear = s.mipFilter == 1;
    d.clampU = s.addressU != 0;
    d.clampV = s.addressV != 0;
    d.minLod = s.minLod;
    d.maxLod = s.maxLod;
    d.lodBias = s.mipBias;
    d.maxAnisotropy = static_cast<int32_t>(s.maxAnisotropy);
    return d;
}

// Fills 48 floats: world at 0, world-view at 16 and world-view times projection at 32. The product
// is computed here on each call, so it matches the matrices just read.
void StateBlock_BuildTransforms(float out[48]) {
    float world[16], worldView[16], projection[16];
    Graphics::GetMatrix(MATRIX_WORLD, world);
    Graphics::GetMatrix(MATRIX_WORLD_VIEW, worldView);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection);
    std::memcpy(out, world, sizeof world);
    std::memcpy(out + 16, worldView, sizeof worldView);
    Matrix_Multiply(out + 32, worldView, projection);
}

void StateBlock_BuildVertexMaterial(uint8_t out[16]) {
    const StateBlock& b = g_StateBlock;
    const int32_t lighting = b.lightingEnable ? 1 : 0;
    const int32_t fog = b.fogEnable ? 1 : 0;
    const float range = b.fogEnd - b.fogStart;
    // The reciprocal spares the shader a division. With start 100 and end 300 it is 1 / 200 =
    // 0.005; an empty or reversed range gives 1 instead of dividing by zero or turning negative.
    const float rcp = range > 0.0f ? 1.0f / range : 1.0f;
    // The switches are copied as 32-bit integers, giving four 4-byte slots: lighting at 0, fog at
    // 4, start at 8 and the reciprocal at 12.
    std::memcpy(out, &lighting, 4);
    std::memcpy(out + 4, &fog, 4);
    std::memcpy(out + 8, &b.fogStart, 4);
    std::memcpy(out + 12, &rcp, 4);
}

void StateBlock_BuildPixelMaterial(uint8_t out[32]) {
    const StateBlock& b = g_StateBlock;
    // Bytes 24 to 31 are not written below, so clearing first keeps stack garbage out of the
    // upload.
    std::memset(out, 0, 32);
    const int32_t fog = b.fogEnable ? 1 : 0;
    // The lowest byte is the first component: 0xFF8000 gives 0, 128 / 255 (about 0.502) and 1.
    const float colour[3] = {static_cast<float>(b.fogColour & 0xFF) / 255.0f,
                             static_cast<float>((b.fogColour >> 8) & 0xFF) / 255.0f,
                             static_cast<float>((b.fogColour >> 16) & 0xFF) / 255.0f};
    const int32_t alphaTest = b.alphaTestEnable ? 1 : 0;
    const float ref = static_cast<float>(b.alphaRef) / 255.0f;
    std::memcpy(out, &fog, 4);
    std::memcpy(out + 4, colour, 12);
    std::memcpy(out + 16, &alphaTest, 4);
    std::memcpy(out + 20, &ref, 4);
}

// The layout is 4 ambient floats, then 8 directional entries and 8 point entries of 8 floats each:
// 4 + 64 + 64 = 132. Light 2 therefore has its directional entry at 20 and its point entry at 84.
void StateBlock_BuildLighting(float out[132]) {
    const FixedLightState& l = g_FixedLights;
    std::memcpy(out, l.ambient, 16);
    for (int32_t i = 0; i < 8; ++i) {
        float* dir = out + 4 + i * 8;
        float* point = out + 4 + 64 + i * 8;
        // Both entries of a light start out black, so a disabled light, or the unused kind of an
        // enabled one, adds nothing.
        const float unlit[8] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(dir, unlit, sizeof unlit);
        std::memcpy(point, unlit, sizeof unlit);
        if (!l.enabled[i]) continue;
        float* entry = l.type[i] == 0 ? dir : point;
        entry[0] = l.vector[i][0];
        entry[1] = l.vector[i][1];
        entry[2] = l.vector[i][2];
        entry[3] = l.range[i];
        std::memcpy(entry + 4, l.colour[i], 16);
    }
}

void StateManager_Apply(bool fixedFunction) {
    GpuDevice* device = Graphics_Device();
    // Without a device the flags are kept, so the changes are still pending when one appears.
    if (!device || g_StateDirty == 0) return;
    // The constant buffers are filled only for fixed-function draws; blend, depth, raster and
    // sampler states below go out for either kind.
    if (fixedFunction) {
        if (g_StateDirty & SB_DIRTY_TRANSFORMS) {
            float t[48];
            StateBlock_BuildTransforms(t);
            device->UpdateConstants(GPU_CB_TRANSFORMS, t, sizeof t);
        }
        if (g_StateDirty & SB_DIRTY_VERTEX_MATERIAL) {
            uint8_t m[16];
            StateBlock_BuildVertexMaterial(m);
            device->UpdateConstants(GPU_CB_VERTEX_MATERIAL, m, sizeof m);
        }
        if (g_StateDirty & SB_DIRTY_LIGHTING) {
            float l[132];
            StateBlock_BuildLighting(l);
            device->UpdateConstants(GPU_CB_LIGHTING, l, sizeof l);
        }
        if (g_StateDirty & SB_DIRTY_PIXEL_MATERIAL) {
            uint8_t m[32];
            StateBlock_BuildPixelMaterial(m);
            device->UpdateConstants(GPU_CB_PIXEL_MATERIAL, m, sizeof m);
        }
    }
    if (g_StateDirty & SB_DIRTY_BLEND) device->SetBlendState(StateBlock_BlendDesc());
    if (g_StateDirty & SB_DIRTY_DEPTH) device->SetDepthStencilState(StateBlock_DepthDesc());
    if (g_StateDirty & SB_DIRTY_RASTER) device->SetRasterState(StateBlock_RasterDesc());
    for (int32_t stage = 0; stage < 8; ++stage)
        if (g_StateDirty & (SB_DIRTY_SAMPLER0 << stage)) device->SetSamplerState(stage, StateBlock_SamplerDesc(stage));
    const uint32_t constants = SB_DIRTY_TRANSFORMS | SB_DIRTY_PIXEL_MATERIAL | SB_DIRTY_VERTEX_MATERIAL | SB_DIRTY_LIGHTING;
    // Constants skipped by a shader draw stay flagged, so the next fixed-function draw uploads
    // them. If blend and lighting were both dirty, a shader draw clears blend and leaves lighting.
    g_StateDirty = fixedFunction ? 0 : (g_StateDirty & constants);
}

// Forgets what has been sent but keeps the values in g_StateBlock, so the next apply sends them
// again.
void StateManager_Release() {
    g_StateDirty = SB_DIRTY_ALL;
}
