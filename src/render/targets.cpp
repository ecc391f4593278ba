/*
 * Keeps two static tables, the texture on each sampler stage and the stack of render-target
 * levels, and sends them to the device. ApplyRenderTargets turns the top level into one device
 * target set and takes those colour textures off the sampler stages. Drawing is batched, so
 * SetRenderTarget and PopRenderTargets flush before they switch, which keeps queued vertices on
 * the targets they were meant for. StartFrame puts both the stages and the stack back to their
 * starting state.
 */
#include "render/targets.h"

#include <cstring>

#include "platform/gl/gpu_device.h"
#include "render/buffer_surface.h"
#include "render/batcher.h"
#include "render/graphics.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/state_block.h"
#include "render/texture.h"
#include "render/vertex_format.h"
#include "runtime/console.h"

namespace {

// One stack entry. The depth slot names the texture whose own depth buffer is used, which is why
// it usually equals colour slot 0.
struct Level {
    Graphics::Texture* colour[4];
    Graphics::Texture* depth;
};

Graphics::Texture* s_stages[8] = {};
Level s_levels[Graphics::RENDER_TARGET_LEVELS] = {};
int32_t s_top = 0;
Graphics::Texture* s_white = nullptr;
Graphics::Texture* s_screen = nullptr;
// Running total of stage binds; nothing here sets it back, so a caller wanting a per-frame figure
// has to take differences.
int32_t s_bindCount = 0;

// The white texture made current (rebuilt when stale) and bound to the stage.
void BindWhite(GpuDevice* device, int32_t stage) {
    if (s_white) {
        Graphics::PrepareTexture(s_white, true, -1, nullptr, 0, 0);
        device->BindTexture(stage, s_white->gpu ? s_white->gpu->texture : 0);
    } else {
        device->BindTexture(stage, 0);
    }
}

// Never yields less than 1 x 1, so a screen target made without a device or with an empty window
// still has a valid size.
void BackBufferSize(int32_t* w, int32_t* h) {
    *w = *h = 1;
    if (GpuDevice* device = Graphics_Device()) device->DrawableSize(w, h);
    if (*w < 1) *w = 1;
    if (*h < 1) *h = 1;
}

}  // namespace

namespace Graphics {

void SetTexture(int32_t stage, Texture* texture) {
    g_RenderStateManager.SetStageTexture(stage, texture);
    BindTexture(stage, texture, false);
}

void BindTexture(int32_t stage, Texture* texture, bool force) {
    if (stage < 0 || stage > 7) return;
    // A forced bind skips both the unchanged test and the target test; ApplyRenderTargets relies
    // on this to clear a stage at once.
    if (!force) {
        if (s_stages[stage] == texture) return;
        // Sampling a texture while drawing into it is undefined, so the bind is refused and the
        // stage keeps what it had. Null passes, as emptying a stage cannot conflict.
        if (s_top > 0 && texture) {
            // A surface's own depth slot holds it too: the surface message names what it is.
            const Level& top = s_levels[s_top];
            for (Texture* c : top.colour)
                if (c == texture) {
                    g_DebugConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
            if (top.depth == texture) {
                g_DebugConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
        }
    }
    GpuDevice* device = Graphics_Device();
    if (!device) return;
    const bool wasEmpty = s_stages[stage] == nullptr;
    s_stages[stage] = texture;
    // A stage going from empty to filled gets its sampler state marked for sending again; stage 2
    // sets the bit SB_DIRTY_SAMPLER0 << 2.
    if (wasEmpty && texture) g_StateDirty |= SB_DIRTY_SAMPLER0 << stage;
    ++s_bindCount;
    if (!texture) {
        BindWhite(device, stage);
        return;
    }
    PrepareTexture(texture, true, static_cast<int32_t>(g_RenderStateManager.GetSamplerState(stage, SS_MIPENABLE)),
                   nullptr, 0, 0);
    if (texture->gpu && texture->gpu->texture) {
        device->BindTexture(stage, texture->gpu->texture);
    } else {
        // Without a device texture the stage samples white and is recorded as empty. Were the
        // pointer kept, the unchanged test above would skip the next attempt to bind the same
        // texture.
        BindWhite(device, stage);
        s_stages[stage] = nullptr;
    }
}

void ResetTextureStages() {
    GpuDevice* device = Graphics_Device();
    if (!device) return;
    for (int32_t stage = 0; stage < 8; ++stage) {
        s_stages[stage] = nullptr;
        // Goes straight to the device instead of through BindTexture, whose unchanged test would
        // skip stages that are already empty.
        BindWhite(device, stage);
        ++s_bindCount;
    }
}

Texture* StageTexture(int32_t stage) {
    return (stage >= 0 && stage < 8) ? s_stages[stage] : nullptr;
}

bool StageHasTexture(int32_t stage) {
    return StageTexture(stage) != nullptr;
}

int32_t TextureBindCount() {
    return s_bindCount;
}

void CreateWhiteTexture() {
    s_white = CreateTexture(16, 16, 1, 0, 6);
    uint8_t white[16 * 16 * 4];
    std::memset(white, 0xFF, sizeof white);
    CopySurface(s_white, 16, 16, white, sizeof white, 6);
}

void CreateScreenTarget() {
    int32_t w, h;
    BackBufferSize(&w, &h);
    s_screen = CreateTexture(w, h, 1, TEXCREATE_RENDER_TARGET | TEXCREATE_DEPTH | TEXCREATE_KEPT, 6);
    PrepareTexture(s_screen, true, -1, nullptr, 0, 0);
}

void FreeDefaultTextures() {
    Texture* white = s_white;
    Texture* screen = s_screen;
    // Cleared before the free, so a BindWhite that ran meanwhile would bind texture 0 and not the
    // texture being destroyed.
    s_white = nullptr;
    FreeTexture(white);
    FreeTexture(screen);
    s_screen = nullptr;
}

void RecreateDefaultTextures() {
    FreeDefaultTextures();
    CreateWhiteTexture();
    CreateScreenTarget();
}

void RecreateScreenTarget() {
    Texture* screen = s_screen;
    FreeTexture(screen);
    s_screen = nullptr;
    // The stack is not updated here: level 0 receives the new pointer at the next StartFrame.
    CreateScreenTarget();
}

Texture* WhiteTexture() {
    return s_white;
}

Texture* ScreenTarget() {
    return s_screen;
}

bool PushRenderTargets() {
    // With nine levels the top index stops at 8, and a further push is refused.
    if (s_top >= RENDER_TARGET_LEVELS - 1) return false;
    ++s_top;
    // The new level starts as a copy of the one below, so the device targets are still right and
    // need neither a flush nor an apply.
    s_levels[s_top] = s_levels[s_top - 1];
    return true;
}

bool PopRenderTargets() {
    FlushBatch();
    // At level 0 there is nothing to pop; the level is just applied again and the result is still
    // true.
    if (s_top > 0) --s_top;
    ApplyRenderTargets();
    return true;
}

bool SetRenderTarget(int32_t slot, Texture* texture) {
    FlushBatch();
    if (slot < 0 || slot > 3) return false;
    s_levels[s_top].colour[slot] = texture;
    // Slot 0 also decides the depth buffer, so setting it to null drops depth as well. Slots 1 to
    // 3 leave depth alone.
    if (slot == 0) s_levels[s_top].depth = texture;
    ApplyRenderTargets();
    return true;
}

void ApplyRenderTargets() {
    GpuDevice* device = Graphics_Device();
    if (!device) return;
    GpuTargetSet set;
    bool any = false;
    Level& level = s_levels[s_top];
    for (int32_t slot = 0; slot < 4; ++slot) {
        Texture* t = level.colour[slot];
        if (!t) continue;
        PrepareTexture(t, false, -1, nullptr, 0, 0);
        if (!t->gpu) continue;
        // A multisampled texture is drawn through its renderbuffer, and the flag records that its
        // plain texture is now out of date.
        if (t->gpu->flags & TEXGPU_MULTISAMPLED) {
            t->gpu->flags |= TEXGPU_UNRESOLVED;
            set.colourRenderbuffer[slot] = t->gpu->multisampled;
        } else {
            set.colourTexture[slot] = t->gpu->texture;
        }
        any = true;
        // A texture that has just become a target must leave every stage that samples it; the
        // forced null bind puts white there.
        for (int32_t stage = 0; stage < 8; ++stage)
            if (s_stages[stage] == t) BindTexture(stage, nullptr, true);
    }
    if (Texture* d = level.depth) {
        PrepareTexture(d, false, -1, nullptr, 0, 0);
        if (d->gpu && d->gpu->depth) {
            // A depth buffer alone is enough to count as a usable target set.
            set.depthRenderbuffer = d->gpu->depth, any = true;
            set.stencilOnly = (d->gpu->flags & TEXGPU_STENCIL_ONLY) ? 1u : 0u;
        }
    }
    // With nothing usable a default set is sent, the case Clear measures by the back buffer size.
    if (!any) set = GpuTargetSet();
    device->SetRenderTargets(set);
    GR_D3D_CheckResult(device->TakeError(), "GR_D3D_Context->OMSetRenderTargets", __FILE__, __LINE__);
}

int32_t RenderTargetTop() {
    return s_top;
}

Texture* RenderTargetColour(int32_t level, int32_t slot) {
    if (level < 0 || level >= RENDER_TARGET_LEVELS || slot < 0 || slot > 3) return nullptr;
    return s_levels[level].colour[slot];
}

// Empty slots are skipped, so a level without colour targets also answers true.
bool ColourTargetsHoldBytes() {
    for (const Texture* t : s_levels[s_top].colour) {
        if (!t) continue;
        switch (t->format) {
            case eSurfaceFormat_RGBA8Unorm:
            case eSurfaceFormat_RGBA4Unorm:
            case eSurfaceFormat_R8Unorm:
            case eSurfaceFormat_RG8Unorm: break;
            default: return false;
        }
    }
    return true;
}

Texture* RenderTargetDepth(int32_t level) {
    if (level < 0 || level >= RENDER_TARGET_LEVELS) return nullptr;
    return s_levels[level].depth;
}

void UnhookRenderTarget(Texture* texture) {
    // Levels above the top are searched too, because a pop leaves their pointers in place and
    // RenderTargetColour can still return them. The device learns of the change at the next
    // ApplyRenderTargets.
    for (Level& level : s_levels) {
        for (Texture*& c : level.colour)
            if (c == texture) c = nullptr;
        if (level.depth == texture) level.depth = nullptr;
    }
}

bool TextureIsPushedTarget(Texture* texture) {
    for (int32_t l = 0; l <= s_top; ++l)
        for (Texture* c : s_levels[l].colour)
            if (c == texture) return true;
    return false;
}

bool BlankTarget(Texture* texture) {
    GpuDevice* device = Graphics_Device();
    TextureGPU* gpu = texture ? texture->gpu : nullptr;
    // A copy from an earlier device generation counts as no copy at all.
    if (!device || !gpu || gpu->generation != Graphics_DeviceGeneration()) return true;
    if (gpu->flags & TEXGPU_MULTISAMPLED) return false;
    // Queued draws belong to the current targets and must go out before the device is switched to
    // this texture.
    FlushBatch();
    GpuTargetSet set;
    set.colourTexture[0] = gpu->texture;
    set.depthRenderbuffer = gpu->depth;
    set.stencilOnly = (gpu->flags & TEXGPU_STENCIL_ONLY) ? 1u : 0u;
    device->SetRenderTargets(set);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->ClearTargets(clear, true, gpu->depth != 0, 1.0f);
    // Puts the top level back on the device; the stack itself was never changed.
    ApplyRenderTargets();
    return true;
}

void Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
    (void)stencil;
    GpuDevice* device = Graphics_Device();
    if (!device || flags == 0) return;
    // 1. The targets of the top level and the target size.
    Level& level = s_levels[s_top];
    Texture* targets[4] = {};
    int32_t targetCount = 0;
    int32_t tw = 0, th = 0;
    for (Texture* t : level.colour) {
        if (!t) continue;
        PrepareTexture(t, false, -1, nullptr, 0, 0);
        if (!t->gpu) continue;
        // The first target with a device copy sets the size that the viewport is compared with.
        if (targetCount == 0) tw = t->gpu->width, th = t->gpu->height;
        targets[targetCount++] = t;
    }
    if (targetCount == 0) BackBufferSize(&tw, &th);
    int32_t vx, vy, vw, vh;
    GR_D3D_GetViewPort(&vx, &vy, &vw, &vh);
    if (vx == 0 && vy == 0 && vw == tw && vh == th) {
        // 2. The whole target: the device's clears.
        FlushBatch();
        // Red sits in the low byte: 0xFF0000FF clears to red 1, green 0, blue 0, alpha 1.
        const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                               static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                               static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
        device->ClearTargets(rgba, (flags & 1) != 0, (flags & 2) != 0, depth);
        return;
    }
    // 3. Part of the target: a quad through the viewport.
    float saved[3][16], identity[16];
    for (int32_t i = 0; i < 3; ++i) GetMatrix(i, saved[i]);
    Matrix_Identity(identity);
    // With identity matrices the corners at -1 and 1 are already clip coordinates, so the quad
    // fills exactly the viewport.
    for (int32_t i = 0; i < 3; ++i) SetMatrix(i, identity);
    // Vertices queued so far must be drawn under the old state, before the changes below.
    FlushBatch();
    StateBlock_Save();
    StateBlock_ApplyRenderState(RS_CULLMODE, 0);
    StateBlock_ApplyRenderState(RS_ALPHATESTENABLE, 0);
    StateBlock_ApplyRenderState(RS_ALPHABLENDENABLE, 0);
    // For a depth-only clear the mask is 0: the quad is still drawn but leaves colour alone.
    StateBlock_ApplyRenderState(RS_COLORWRITEENABLE, (flags & 1) ? 15 : 0);
    if (flags & 2) {
        // OpenGL writes no depth while the depth test is off, so the test is enabled even though
        // the quad is meant to replace the depth.
        StateBlock_ApplyRenderState(RS_ZTESTENABLE, 1);
        StateBlock_ApplyRenderState(RS_ZFUNC, 8);
        StateBlock_ApplyRenderState(RS_ZWRITEENABLE, 1);
    } else {
        StateBlock_ApplyRenderState(RS_ZTESTENABLE, 0);  // no depth test: the depth buffer stays as it is
    }
    const bool several = targetCount > 1;
    // The slot changes of the passes below are made on a copy, and the pop brings the caller's
    // targets back.
    if (several) PushRenderTargets();
    // The quad is drawn by the fixed pipeline; the script's shader comes back afterwards.
    ShaderRecord* shader = Shader_Pending();
    Shader_SetPending(nullptr);
    Shader_Commit();
    // With no colour target one pass still runs, for the back buffer.
    const int32_t passes = targetCount > 0 ? targetCount : 1;
    for (int32_t i = 0; i < passes; ++i) {
        if (several) SetRenderTarget(0, targets[i]);
        static const float corners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
        auto* v = static_cast<uint8_t*>(AllocVerts(PR_TRIANGLESTRIP, nullptr, VERTEX_POS_COLOUR, 4));
        for (int32_t k = 0; k < 4; ++k) {
            const float xyz[3] = {corners[k][0], corners[k][1], depth};
            // Each vertex takes 16 bytes: 12 of position, then the 4 colour bytes, so vertex 2
            // starts at byte 32.
            std::memcpy(v + k * 16, xyz, 12);
            std::memcpy(v + k * 16 + 12, &colour, 4);
        }
        // The quad has to be drawn while this pass's target, matrices and state are still in
        // force.
        FlushBatch();
    }
    if (several) PopRenderTargets();
    for (int32_t i = 0; i < 3; ++i) SetMatrix(i, saved[i]);
    StateBlock_Restore();
    Shader_SetPending(shader);
    // Without a script shader the null committed before the quad already stands.
    if (shader) Shader_Commit();
}

void StartFrame() {
    ResetTextureStages();
    // Levels left pushed by the previous frame are dropped without being popped one by one.
    s_top = 0;
    s_levels[0] = Level();
    s_levels[0].colour[0] = s_screen;
    s_levels[0].depth = s_screen;
    ApplyRenderTargets();
}

void EndFrame() {
    if (!Graphics_Device()) return;
    FlushBatch();
    // Runs after the flush, so no vertices are pending when the builder moves on.
    VertexBuilder_NewFrame();
}

}  // namespace Graphics
