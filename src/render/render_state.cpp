/*
 * Keeps two copies of each render and sampler state, the value last asked for and the value last
 * handed to the state block, with a dirty bit that tells FlushDirty which ones to send. The
 * setters compare against both copies, so a value changed and changed back before a flush is not
 * sent. PushState saves the asked-for values, and PopState brings them back through the same
 * setters, so a pop marks only what differs. The GR_ functions at the end work on the one global
 * manager.
 */
#include "render/render_state.h"

#include <cstring>

#include "render/batcher.h"
#include "render/state_block.h"
#include "render/targets.h"
#include "runtime/console.h"

RenderStateManager g_RenderStateManager;

namespace {

constexpr uint32_t kFloat0 = 0x00000000u;
constexpr uint32_t kFloat1 = 0x3F800000u;
constexpr uint32_t kFloat16 = 0x41800000u;

// Indexed by render state id, so the order is fixed. Entries 6 and 7 are the blend factors 5 and
// 6, the same pair GR_SetBlendMode picks for mode 0.
const uint32_t kRenderDefaults[RS_RENDER_COUNT] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, kFloat0,
    kFloat1, 0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,
};
// One stage's ten values, which Reset repeats for all eight stages. Entries 5 to 7 are float bits:
// 0.0, 16.0 and 0.0.
const uint32_t kSamplerDefaults[RS_SAMPLER_PER_STAGE] = {1, 1, 1, 1, 1, kFloat0, kFloat16, kFloat0, 16, 2};

}  // namespace

// Copies the bit pattern without converting the number, since states are stored as 32-bit words:
// 1.0f gives 0x3F800000.
uint32_t RS_FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float RS_BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void RenderStateManager::Recompute() {
    // The two sampler words are folded into bit 0, which is enough because m_pending is only
    // compared with zero.
    m_pending = m_renderDirty | ((m_samplerDirty[0] | m_samplerDirty[1]) ? 1u : 0u);
}

void RenderStateManager::Reset() {
    for (int32_t i = 0; i < RS_RENDER_COUNT; ++i) {
        if (i == 0) {
            // State 0 takes over the applied value instead of a default. In the constructor that
            // value is 0, from the member initialiser.
            m_current[0] = m_applied[0];
            continue;
        }
        m_applied[i] = m_current[i] = kRenderDefaults[i];
    }
    for (int32_t k = 0; k < RS_SAMPLER_COUNT; ++k)
        m_appliedSampler[k] = m_currentSampler[k] = kSamplerDefaults[k % RS_SAMPLER_PER_STAGE];
    for (Graphics::Texture*& t : m_stageTextures) t = nullptr;
    m_renderDirty = ~0ull;
    m_samplerDirty[0] = m_samplerDirty[1] = ~0ull;
    m_pending = m_renderDirty | 1;
}

void RenderStateManager::SetRenderState(int32_t id, uint32_t value) {
    // The cast turns a negative id into a large number, so one comparison covers both ends of the
    // range.
    if (static_cast<uint32_t>(id) >= RS_RENDER_COUNT) return;
    if (m_current[id] == value) return;
    m_current[id] = value;
    // Going back to the applied value drops the bit: with 1 applied, setting 2 and then 1 leaves
    // nothing to send.
    if (value != m_applied[id])
        m_renderDirty |= 1ull << id;
    else
        m_renderDirty &= ~(1ull << id);
    Recompute();
}

uint32_t RenderStateManager::GetRenderState(int32_t id) const {
    return static_cast<uint32_t>(id) < RS_RENDER_COUNT ? m_current[id] : 0;
}

void RenderStateManager::SetSamplerState(int32_t stage, int32_t state, uint32_t value) {
    if (static_cast<uint32_t>(stage) >= RS_STAGE_COUNT || static_cast<uint32_t>(state) >= RS_SAMPLER_PER_STAGE) return;
    // Stage 7, state 3 gives k = 73, which is word 1, bit 9 of the dirty mask.
    const int32_t k = stage * RS_SAMPLER_PER_STAGE + state;
    if (m_currentSampler[k] == value) return;
    m_currentSampler[k] = value;
    const uint64_t bit = 1ull << (k & 63);
    if (value != m_appliedSampler[k])
        m_samplerDirty[k >> 6] |= bit;
    else
        m_samplerDirty[k >> 6] &= ~bit;
    Recompute();
}

uint32_t RenderStateManager::GetSamplerState(int32_t stage, int32_t state) const {
    if (static_cast<uint32_t>(stage) >= RS_STAGE_COUNT || static_cast<uint32_t>(state) >= RS_SAMPLER_PER_STAGE) return 0;
    return m_currentSampler[stage * RS_SAMPLER_PER_STAGE + state];
}

uint32_t RenderStateManager::GetAppliedSamplerState(int32_t stage, int32_t state) const {
    if (static_cast<uint32_t>(stage) >= RS_STAGE_COUNT || static_cast<uint32_t>(state) >= RS_SAMPLER_PER_STAGE) return 0;
    return m_appliedSampler[stage * RS_SAMPLER_PER_STAGE + state];
}

bool RenderStateManager::SamplerDirty(int32_t stage, int32_t state) const {
    if (static_cast<uint32_t>(stage) >= RS_STAGE_COUNT || static_cast<uint32_t>(state) >= RS_SAMPLER_PER_STAGE)
        return false;
    const int32_t k = stage * RS_SAMPLER_PER_STAGE + state;
    return ((m_samplerDirty[k >> 6] >> (k & 63)) & 1) != 0;
}

void RenderStateManager::SetStageTexture(int32_t stage, Graphics::Texture* texture) {
    if (static_cast<uint32_t>(stage) < RS_STAGE_COUNT) m_stageTextures[stage] = texture;
}

Graphics::Texture* RenderStateManager::GetStageTexture(int32_t stage) const {
    return static_cast<uint32_t>(stage) < RS_STAGE_COUNT ? m_stageTextures[stage] : nullptr;
}

void RenderStateManager::ForgetTexture(Graphics::Texture* texture) {
    for (Graphics::Texture*& t : m_stageTextures)
        if (t == texture) t = nullptr;
    // Saved levels are cleared too, because a later PopState would otherwise pass the dead pointer
    // to SetTexture.
    for (int32_t level = 0; level < m_depth; ++level)
        for (Graphics::Texture*& t : m_stack[level].textures)
            if (t == texture) t = nullptr;
}

void RenderStateManager::PushState() {
    RenderStateBlock& entry = m_stack[m_depth];
    std::memcpy(entry.render, m_current, sizeof entry.render);
    std::memcpy(entry.sampler, m_currentSampler, sizeof entry.sampler);
    std::memcpy(entry.textures, m_stageTextures, sizeof entry.textures);
    // The depth stops at 31, so m_stack[m_depth] stays within the 32 entries.
    if (m_depth < RS_STACK_SIZE - 1)
        ++m_depth;
    else
        g_DebugConsole->Output("GPU state stack has run out of space\n");
}

void RenderStateManager::PopState(bool restoreTextures) {
    if (m_depth > 0)
        --m_depth;
    else
        g_DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    const RenderStateBlock& entry = m_stack[m_depth];
    // Values go back through the setters, which keep the dirty bits in step with the applied copy.
    for (int32_t i = 0; i < RS_RENDER_COUNT; ++i)
        if (entry.render[i] != m_current[i]) SetRenderState(i, entry.render[i]);
    for (int32_t k = 0; k < RS_SAMPLER_COUNT; ++k)
        if (entry.sampler[k] != m_currentSampler[k])
            SetSamplerState(k / RS_SAMPLER_PER_STAGE, k % RS_SAMPLER_PER_STAGE, entry.sampler[k]);
    if (restoreTextures) {
        Graphics::FlushBatch();
        for (int32_t s = 0; s < RS_STAGE_COUNT; ++s) Graphics::SetTexture(s, entry.textures[s]);
    }
}

uint32_t RenderStateManager::PeekPrevState(int32_t id) const {
    if (m_depth == 0) {
        g_DebugConsole->Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    if (static_cast<uint32_t>(id) >= RS_RENDER_COUNT) return 0;
    // The depth counts saved levels, so the newest one sits at depth - 1.
    return m_stack[m_depth - 1].render[id];
}

int32_t RenderStateManager::FlushDirty() {
    int32_t sent = 0;
    for (int32_t i = 0; i < RS_RENDER_COUNT; ++i)
        if ((m_renderDirty >> i) & 1) {
            StateBlock_ApplyRenderState(i, m_current[i]);
            // The applied copy must follow here, because the setters compare against it to decide
            // what is dirty.
            m_applied[i] = m_current[i];
            ++sent;
        }
    if (m_samplerDirty[0] | m_samplerDirty[1])
        for (int32_t k = 0; k < RS_SAMPLER_COUNT; ++k)
            if ((m_samplerDirty[k >> 6] >> (k & 63)) & 1) {
                StateBlock_ApplySamplerState(k / RS_SAMPLER_PER_STAGE, k % RS_SAMPLER_PER_STAGE, m_currentSampler[k]);
                m_appliedSampler[k] = m_currentSampler[k];
                ++sent;
            }
    m_renderDirty = 0;
    m_samplerDirty[0] = m_samplerDirty[1] = 0;
    m_pending = 0;
    return sent;
}

int32_t RenderStateManager::Flush() {
    // Exactly the existing states get a bit: 36 here, then 64 and 16 for the 80 sampler states, so
    // FlushDirty returns 116.
    m_renderDirty = (1ull << RS_RENDER_COUNT) - 1;
    m_samplerDirty[0] = ~0ull;
    m_samplerDirty[1] = (1ull << (RS_SAMPLER_COUNT - 64)) - 1;
    return FlushDirty();
}

void RenderStateManager::SetInterpolation(bool on) {
    for (int32_t s = 0; s < RS_STAGE_COUNT; ++s) {
        SetSamplerState(s, SS_MAGFILTER, on ? 1 : 0);
        SetSamplerState(s, SS_MINFILTER, on ? 1 : 0);
    }
}

int32_t RenderStateManager::WriteRenderStates(uint32_t* out) const {
    // State 1 lands in out[0], so the caller's buffer needs room for 35 words.
    for (int32_t i = 1; i < RS_RENDER_COUNT; ++i) out[i - 1] = m_current[i];
    return RS_RENDER_COUNT - 1;
}

void GR_SetBlendMode(int32_t mode) {
    // Colour and alpha get the same pair of factors: mode 1 gives source 5 and destination 2 for
    // both.
    uint32_t src = 5, dst = 6;
    switch (mode) {
        case 1: dst = 2; break;
        case 2: dst = 4; break;
        case 3: src = 1, dst = 4; break;
        default: break;
    }
    g_RenderStateManager.SetRenderState(RS_SRCBLEND, src);
    g_RenderStateManager.SetRenderState(RS_SRCBLENDALPHA, src);
    g_RenderStateManager.SetRenderState(RS_DESTBLEND, dst);
    g_RenderStateManager.SetRenderState(RS_DESTBLENDALPHA, dst);
}

void GR_SetLighting(bool on) {
    g_RenderStateManager.SetRenderState(RS_LIGHTING, on ? 1 : 0);
}

bool GR_GetInterpolation() {
    // Reads stage 0 only. SetInterpolation writes the same value to all stages, so this speaks for
    // the others as long as none was set on its own.
    return g_RenderStateManager.GetSamplerState(0, SS_MAGFILTER) == 1;
}
