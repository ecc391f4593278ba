// A filter's pass around a layer's drawing: with a single-layer filter the layer is drawn into a
// borrowed surface and only that is filtered over the target; otherwise the whole target so far
// is copied through the filter.
#include "assets/sprite.h"
#include "fx/effects_manager.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/matrix.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/surface.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/views.h"
#include "render/window_sizes.h"
#include "runtime/array.h"
#include "runtime/services.h"
#include "world/camera.h"
#include "world/object.h"

namespace {

// The renderer's vertical clip-space sign: clip control keeps row 0 at the top.
constexpr float kClipSign = 1.0f;

// Both passes test this first, so a filter does nothing outside the draw event numbered 0.
bool InLayerDraw() {
    return g_EventType == EVENT_DRAW && g_EventNumber == 0;
}

// A host without the member counts as not single-layer, which sends it down the whole-target path
// in FilterHost_LayerEnd.
bool SingleLayer(FilterHost* host) {
    RValue* member = host->FindMemberByName(kSingleLayerMember);
    return member && RValue_ToBool(member);
}

// A target of -1 means no surface is bound, so the size comes from the back buffer or the screen
// instead.
void TargetSize(int32_t target, int32_t* width, int32_t* height) {
    if (target != -1) {
        *width = GR_Surface_GetWidth(target);
        *height = GR_Surface_GetHeight(target);
        return;
    }
    if (GR_WindowSizes().fromRunner) {
        GR_BackBufferSize(width, height);
        return;
    }
    *width = GR_Screen_GetWidth();
    *height = GR_Screen_GetHeight();
}

// A negative handle means there is no uniform to set and is skipped, so callers pass handles
// unchecked. The values beyond a and b are sent as 0, and count must not exceed 4.
void SetFloats(int32_t handle, double a, double b = 0.0, int32_t count = 1) {
    if (handle < 0) return;
    const double values[4] = {a, b, 0.0, 0.0};
    Shader_SetUniformF(handle, count, values);
}

// A size of 0 gives 0 rather than a division by zero.
double Inverse(int32_t size) {
    return size > 0 ? 1.0 / static_cast<double>(size) : 0.0;
}

void SetIdentity() {
    float identity[16];
    Matrix_Identity(identity);
    Graphics::SetMatrices(identity, identity, identity);
}

// Draws a surface over the whole bound target of size w x h in clip space.
void DrawOverTarget(int32_t surface, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    // Clip space spans 2 units, so a 1280-wide surface scaled by 2/1280 runs from x = -1 to 1. The
    // negative y scale starts at the top edge and works down. This relies on identity matrices and
    // on the surface itself being w x h.
    GR_Surface_DrawExt(surface, -1.0f, kClipSign, 2.0f / static_cast<float>(w), -2.0f * kClipSign / static_cast<float>(h),
                       0.0f, 0xFFFFFF, 1.0f);
    // Flushed here so the quad is drawn with the current shader, target and blend state, before
    // the caller changes them.
    Graphics::FlushBatch();
}

void BindSampler(FilterHost* host, const EffectParameter& p, size_t i, const RValue& member) {
    const int32_t slot = host->paramHandles[i];
    const int32_t sprite = RValue_ToInt32(&member);
    CSprite* s = Sprite_Get(sprite);
    // A missing sprite or one of another type leaves the slot's texture and the size uniforms as
    // they were.
    if (!s || s->type != 0) return;
    const TPageEntry* entry = s->GetTexture(0);
    if (slot >= 0 && entry) {
        if (TexturePage* page = GR_Texture_Get(entry->texturePage)) {
            // Batched drawing must go out before the slot's texture changes under it.
            Graphics::FlushBatch();
            Graphics::SetTexture(slot, page->texture);
        }
    }
    // Sizes are sent even when the sampler has no slot, since the shader may have those uniforms
    // on their own.
    SetFloats(host->paramDimensions[i], s->width, s->height, 2);
    SetFloats(host->paramTexelSizes[i], Inverse(s->width), Inverse(s->height), 2);
    if (slot < 0) return;
    g_RenderStateManager.SetSamplerState(slot, SS_ADDRESSU, p.repeat ? 0 : 1);
    g_RenderStateManager.SetSamplerState(slot, SS_ADDRESSV, p.repeat ? 0 : 1);
    g_RenderStateManager.SetSamplerState(slot, SS_MAGFILTER, p.filter ? 1 : 0);
    g_RenderStateManager.SetSamplerState(slot, SS_MINFILTER, p.filter ? 1 : 0);
}

void SetParameters(FilterHost* host) {
    const EffectDescription* d = host->description;
    // The handle lists run parallel to the description's parameters, so one index serves both; a
    // differing length means they do not belong together.
    if (!d || host->paramHandles.size() != d->parameters.size()) return;
    for (size_t i = 0; i < d->parameters.size(); ++i) {
        const EffectParameter& p = d->parameters[i];
        RValue* member = host->FindMemberByName(p.name.c_str());
        if (!member) continue;
        const int32_t handle = host->paramHandles[i];
        if (member->Kind() == KIND_ARRAY && member->arr) {
            if (p.type == EFFECT_PARAM_SAMPLER || handle < 0) continue;
            // n counts single numbers, not vectors: a parameter held as two groups of four passes
            // 8.
            const int32_t n = member->arr->Length();
            if (p.type == EFFECT_PARAM_FLOAT) {
                std::vector<float> values(static_cast<size_t>(n));
                for (int32_t k = 0; k < n; ++k) values[static_cast<size_t>(k)] = static_cast<float>(RValue_ToReal(member->arr->At(k)));
                Shader_SetUniformFArray(handle, n, values.data());
            } else if (p.type == EFFECT_PARAM_INT || p.type == EFFECT_PARAM_BOOL) {
                std::vector<int32_t> values(static_cast<size_t>(n));
                for (int32_t k = 0; k < n; ++k) values[static_cast<size_t>(k)] = RValue_ToInt32(member->arr->At(k));
                Shader_SetUniformIArray(handle, n, values.data());
            }
            continue;
        }
        switch (p.type) {
            case EFFECT_PARAM_FLOAT: SetFloats(handle, RValue_ToReal(member)); break;
            case EFFECT_PARAM_INT:
            case EFFECT_PARAM_BOOL:
                if (handle >= 0) {
                    const double values[4] = {static_cast<double>(RValue_ToInt32(member)), 0.0, 0.0, 0.0};
                    Shader_SetUniformI(handle, 1, values);
                }
                break;
            case EFFECT_PARAM_SAMPLER: BindSampler(host, p, i, *member); break;
            default: break;
        }
    }
}

}  // namespace

// Redirects the layer's drawing into a borrowed surface. The target, the pushed render state and
// capturedSurface stay in place until FilterHost_LayerEnd undoes them, so the two calls must be
// paired.
void FilterHost_LayerBegin(FilterHost* host) {
    if (!host || !InLayerDraw() || !SingleLayer(host)) return;
    int32_t w = 0, h = 0;
    TargetSize(GR_Surface_GetTarget(), &w, &h);
    const int32_t surface = g_EffectsManager.GetTempSurface(w, h);
    // Nothing has been changed yet, so the layer simply draws to the current target.
    if (surface < 0) return;
    CCamera* active = g_CameraManager.GetActiveCamera();
    // The clone is taken before the target switch to keep the camera's view and matrices, which
    // are then copied back and applied on the new target.
    CCamera* copy = active ? g_CameraManager.CloneCamera(active->GetID()) : nullptr;
    host->capturedSurface = surface;
    GR_Surface_SetTarget(0, surface);
    // Cleared to zero alpha so that pixels the layer does not touch stay transparent when the
    // result is blended back.
    GR_Draw_ClearAlpha(0, 0.0f);
    if (active && copy) {
        active->CopyViewAndMatrices(*copy);
        active->Apply();
    }
    if (copy) g_CameraManager.DestroyCamera(copy->GetID());
    g_RenderStateManager.PushState();
    // Just the 5/6 blend pair without separate alpha gets its own alpha factors; other blend
    // setups are left as they are.
    if (g_RenderStateManager.GetRenderState(RS_SEPARATEALPHABLENDENABLE) == 0 &&
        g_RenderStateManager.GetRenderState(RS_SRCBLEND) == 5 && g_RenderStateManager.GetRenderState(RS_DESTBLEND) == 6) {
        g_RenderStateManager.SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
        g_RenderStateManager.SetRenderState(RS_SRCBLENDALPHA, 8);
        g_RenderStateManager.SetRenderState(RS_DESTBLENDALPHA, 2);
    }
}

// Finishes either path. A captured layer is drawn through the shader onto the outer target;
// otherwise the target is filtered into a scratch surface and copied back.
void FilterHost_LayerEnd(FilterHost* host) {
    if (!host || !InLayerDraw()) return;
    const int32_t target = GR_Surface_GetTarget();
    // The pass reads the target as a source image, so it needs a real surface.
    if (target == -1) return;
    // Comparing with the bound target tells whether the layer really went into the captured
    // surface.
    const bool captured = host->capturedSurface != -1 && target == host->capturedSurface;
    const int32_t w = GR_Surface_GetWidth(target);
    const int32_t h = GR_Surface_GetHeight(target);
    int32_t scratch = -1;
    if (captured) {
        // Undoes the push and target switch of FilterHost_LayerBegin first, so that the state and
        // matrices saved below are those of the outer target.
        g_RenderStateManager.PopState(true);
        GR_Surface_ResetTarget();
    } else {
        scratch = g_EffectsManager.GetTempSurface(w, h);
        // Returns before anything is pushed or bound, leaving the layer unfiltered.
        if (scratch < 0) return;
    }
    ShaderRecord* remembered = Shader_Applied();
    g_RenderStateManager.PushState();
    float world[16], view[16], projection[16];
    // Matrices, depth and camera position are read before the scratch surface is bound, because
    // binding a target can change them.
    Graphics::GetMatrix(MATRIX_WORLD, world);
    Graphics::GetMatrix(MATRIX_VIEW, view);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection);
    const float depth = GR_Draw_GetDepth();
    float camX = 0.0f, camY = 0.0f;
    if (CCamera* camera = g_CameraManager.GetActiveCamera()) {
        camX = camera->GetViewX();
        camY = camera->GetViewY();
    }
    if (!captured) GR_Surface_SetTarget(0, scratch);
    // Drawing still batched from the layer must not pick up the filter's shader.
    Graphics::FlushBatch();
    Shader_SetPending(host->shader);
    Shader_Commit();
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 0);
    // With blending off, the whole-target path overwrites pixels, alpha included; the captured
    // path turns it on again below.
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, 0xFFFFFFFFu);
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
    SetIdentity();
    // Elapsed time is in microseconds: 2500000 becomes 2.5 seconds.
    const double seconds = static_cast<double>(host->elapsedTime) / 1000000.0;
    SetFloats(host->uTime, seconds);
    SetFloats(host->pTime, seconds);
    SetFloats(host->surfaceDimensions, w, h, 2);
    SetFloats(host->surfaceTexelSize, Inverse(w), Inverse(h), 2);
    SetFloats(host->camOffset, camX, camY, 2);
    SetFloats(host->preMultiplyAlpha, captured ? 1.0 : 0.0);
    SetParameters(host);
    if (captured) {
        // The captured layer has to be laid over what the outer target already holds, so it is
        // blended instead of replacing it.
        g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 1);
        g_RenderStateManager.SetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
        g_RenderStateManager.SetRenderState(RS_SRCBLEND, 2);
        g_RenderStateManager.SetRenderState(RS_DESTBLEND, 6);
    }
    SetDrawDepth(0.0f);
    // Here target is the source: the captured surface going to the outer target, or the current
    // target going to scratch.
    DrawOverTarget(target, w, h);
    if (captured) {
        g_EffectsManager.ReleaseTempSurface(host->capturedSurface);
        // Reset so that a later end pass does not mistake a returned surface for a capture.
        host->capturedSurface = -1;
    } else {
        // A surface cannot be sampled while it is being drawn to, hence the second, shaderless
        // copy from scratch. Identity is set again because the target switch may have replaced the
        // matrices.
        GR_Surface_ResetTarget();
        SetIdentity();
        Shader_SetPending(nullptr);
        Shader_Commit();
        DrawOverTarget(scratch, w, h);
        g_EffectsManager.ReleaseTempSurface(scratch);
    }
    // Pairs with the push made in this function, after which shader, depth and matrices are put
    // back for the layers that follow.
    g_RenderStateManager.PopState(true);
    Shader_SetPending(remembered);
    Shader_Commit();
    SetDrawDepth(depth);
    Graphics::SetMatrices(world, view, projection);
}
