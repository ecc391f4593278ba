/*
 * Describes, reads and overwrites the whole texture behind a surface id. Each entry point resolves
 * the id through SurfaceTexture first, so an unknown surface, a missing texture or an absent
 * device ends in false, null or no action.
 */
#include "render/surface_transfer.h"

#include "render/batcher.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/surface.h"
#include "render/texture.h"
#include "render/texture_page.h"

namespace {

Graphics::Texture* SurfaceTexture(int32_t surface) {
    const SurfaceEntry* entry = GR_Surface_GetEntry(surface);
    if (!entry || entry->textureId < 0 || !Graphics_Device()) return nullptr;
    Graphics::Texture* texture = GR_Texture_GetTexture(entry->textureId);
    return texture;
}

}  // namespace

bool GR_Surface_Describe(int32_t surface, int32_t* width, int32_t* height, int32_t* format) {
    Graphics::Texture* texture = SurfaceTexture(surface);
    if (!texture) return false;
    *width = texture->width;
    *height = texture->height;
    *format = static_cast<int32_t>(texture->format);
    return true;
}

uint8_t* GR_Surface_ReadPixels(int32_t surface) {
    Graphics::Texture* texture = SurfaceTexture(surface);
    if (!texture) return nullptr;
    // Draws still waiting in the batch must reach the texture first, or the copy would lack them.
    Graphics::FlushBatch();
    return Graphics::ReadTextureRect(texture, 0, 0, texture->width, texture->height);
}

void GR_Surface_WritePixels(int32_t surface, const uint8_t* pixels) {
    Graphics::Texture* texture = SurfaceTexture(surface);
    if (!texture || !pixels) return;
    // Earlier queued draws go out now; flushed later, they could land on top of the new pixels.
    Graphics::FlushBatch();
    Graphics::WriteTextureRect(pixels, texture, 0, 0, texture->width, texture->height);
}
