/*
 * Keeps one installed resolver pointer and forwards each frame lookup to it, answering false while
 * that pointer is null.
 */
#include "render/sprite_frames.h"

namespace {
SpriteFrameResolver s_resolver = nullptr;
}  // namespace

void Render_SetSpriteFrameResolver(SpriteFrameResolver resolver) { s_resolver = resolver; }
SpriteFrameResolver Render_GetSpriteFrameResolver() { return s_resolver; }

bool Render_SpriteFrame(int32_t sprite, int32_t frame, SpriteFrameView* out) {
    return s_resolver && s_resolver(sprite, frame, out);
}
