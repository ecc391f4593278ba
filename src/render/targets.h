// Texture stages and render targets: the eight sampler stages (an empty stage samples the white
// texture; a texture being drawn into is never sampled), the screen target each frame is drawn
// into, the stack of render-target levels that surfaces push and pop, and clearing.
#pragma once

#include <cstdint>

namespace Graphics {

struct Texture;

constexpr int32_t RENDER_TARGET_LEVELS = 9;

void SetTexture(int32_t stage, Texture* texture);
void BindTexture(int32_t stage, Texture* texture, bool force);
void ResetTextureStages();
Texture* StageTexture(int32_t stage);
bool StageHasTexture(int32_t stage);
int32_t TextureBindCount();

void CreateWhiteTexture();
void CreateScreenTarget();
void FreeDefaultTextures();
void RecreateDefaultTextures();
void RecreateScreenTarget();
Texture* WhiteTexture();
Texture* ScreenTarget();

bool PushRenderTargets();
bool PopRenderTargets();
bool SetRenderTarget(int32_t slot, Texture* texture);
void ApplyRenderTargets();
int32_t RenderTargetTop();
Texture* RenderTargetColour(int32_t level, int32_t slot);
Texture* RenderTargetDepth(int32_t level);
// Clears every slot of every level that holds the texture.
void UnhookRenderTarget(Texture* texture);
// Whether a colour slot of a level 0 .. top holds it.
bool TextureIsPushedTarget(Texture* texture);
// Whether every colour target drawn into now holds normalised bytes (no floating-point format).
bool ColourTargetsHoldBytes();

// flags: bit 0 colour (RGBA bytes from low to high), bit 1 depth and stencil (stencil to 0).
void Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// Makes a render-target texture that is not being drawn into as blank as a new one: colour
// transparent black, depth 1 and stencil 0, whatever the viewport. False when it is multisampled
// (nothing done); a texture with no device copy yet is blank already.
bool BlankTarget(Texture* texture);

// The frame's start: stages to white, the screen target in colour slot 0 of level 0.
void StartFrame();
// The frame's end: the last flush and the batcher's next frame.
void EndFrame();

}  // namespace Graphics
