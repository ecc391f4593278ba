// The render-state store: 36 render states and 8 stages of 10 sampler states, with the texture of
// each stage and a stack of saved sets. Setters only record values and dirty bits; the vertex
// batcher's flush hands the changed values to the state block (StateBlock_Apply*).
#pragma once

#include <cstdint>

namespace Graphics {
struct Texture;
}

constexpr int32_t RS_RENDER_COUNT = 36;
constexpr int32_t RS_SAMPLER_PER_STAGE = 10;
constexpr int32_t RS_STAGE_COUNT = 8;
constexpr int32_t RS_SAMPLER_COUNT = RS_SAMPLER_PER_STAGE * RS_STAGE_COUNT;
constexpr int32_t RS_STACK_SIZE = 32;

enum RenderStateId : int32_t {
    RS_ZTESTENABLE = 1,
    RS_FILLMODE = 2,
    RS_ZWRITEENABLE = 4,
    RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6,
    RS_DESTBLEND = 7,
    RS_CULLMODE = 8,
    RS_ZFUNC = 9,
    RS_ALPHAREF = 10,
    RS_ALPHAFUNC = 11,
    RS_ALPHABLENDENABLE = 12,
    RS_FOGENABLE = 13,
    RS_FOGCOLOR = 15,
    RS_FOGSTART = 17,  // float bits
    RS_FOGEND = 18,    // float bits
    RS_LIGHTING = 21,
    RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25,
    RS_STENCILFAIL = 26,
    RS_STENCILZFAIL = 27,
    RS_STENCILPASS = 28,
    RS_STENCILFUNC = 29,
    RS_STENCILREF = 30,
    RS_STENCILMASK = 31,
    RS_STENCILWRITEMASK = 32,
    RS_SEPARATEALPHABLENDENABLE = 33,
    RS_SRCBLENDALPHA = 34,
    RS_DESTBLENDALPHA = 35,
};

enum SamplerStateId : int32_t {
    SS_MAGFILTER = 0,
    SS_MINFILTER = 1,
    SS_ADDRESSU = 2,
    SS_ADDRESSV = 3,
    SS_MIPFILTER = 4,
    SS_MINMIP = 5,   // float bits
    SS_MAXMIP = 6,   // float bits
    SS_MIPBIAS = 7,  // float bits
    SS_MAXANISO = 8,
    SS_MIPENABLE = 9,
};

struct RenderStateBlock {
    uint32_t render[RS_RENDER_COUNT];
    uint32_t sampler[RS_SAMPLER_COUNT];
    Graphics::Texture* textures[RS_STAGE_COUNT];
};

uint32_t RS_FloatBits(float f);
float RS_BitsFloat(uint32_t bits);

class RenderStateManager {
public:
    RenderStateManager() { Reset(); }

    // Every applied and current value back to its default (render state 0 keeps its value), no
    // stage textures, everything dirty. The stack depth stays.
    void Reset();
    // id 0-35; the caller keeps it in range.
    void SetRenderState(int32_t id, uint32_t value);
    uint32_t GetRenderState(int32_t id) const;  // 0 outside 0-35
    void SetSamplerState(int32_t stage, int32_t state, uint32_t value);  // ignored outside the ranges
    uint32_t GetSamplerState(int32_t stage, int32_t state) const;
    uint32_t GetAppliedSamplerState(int32_t stage, int32_t state) const;
    void SetStageTexture(int32_t stage, Graphics::Texture* texture);
    Graphics::Texture* GetStageTexture(int32_t stage) const;
    // Clears a texture going away from the stages and from every saved level below the depth.
    void ForgetTexture(Graphics::Texture* texture);
    void PushState();
    // restoreTextures: the batch is flushed and the saved stage textures are set again.
    void PopState(bool restoreTextures);
    uint32_t PeekPrevState(int32_t id) const;
    // Hands every dirty value to the state block in id order and returns how many went.
    int32_t FlushDirty();
    // Everything dirty, then FlushDirty.
    int32_t Flush();
    void SetInterpolation(bool on);
    // Render states 1-35 in id order; returns 35.
    int32_t WriteRenderStates(uint32_t* out) const;

    bool Pending() const { return m_pending != 0; }
    bool RenderDirty(int32_t id) const { return id >= 0 && id < RS_RENDER_COUNT && ((m_renderDirty >> id) & 1) != 0; }
    bool SamplerDirty(int32_t stage, int32_t state) const;
    int32_t Depth() const { return m_depth; }

private:
    void Recompute();

    uint64_t m_renderDirty = 0;
    uint64_t m_samplerDirty[2] = {};
    uint32_t m_applied[RS_RENDER_COUNT] = {};
    uint32_t m_appliedSampler[RS_SAMPLER_COUNT] = {};
    Graphics::Texture* m_stageTextures[RS_STAGE_COUNT] = {};
    uint32_t m_current[RS_RENDER_COUNT] = {};
    uint32_t m_currentSampler[RS_SAMPLER_COUNT] = {};
    uint64_t m_pending = 0;
    RenderStateBlock m_stack[RS_STACK_SIZE] = {};
    int32_t m_depth = 0;
};

extern RenderStateManager g_RenderStateManager;

// Blend modes: 0 normal, 1 add, 2 max, 3 subtract; others as 0.
void GR_SetBlendMode(int32_t mode);
void GR_SetLighting(bool on);
bool GR_GetInterpolation();
