// A square sprite for tests of masks and of what covers a point: `size` pixels a side, its origin
// `origin` pixels in from the top left; precise (a full mask per frame) or a rectangle.
#pragma once

#include <cstdint>
#include <string>

#include "assets/sprite.h"
#include "tools/gamedata/sprite_writer.h"

namespace testsupport {

inline int32_t AddSquareSprite(int32_t size, bool precise, int32_t frames = 1, int32_t origin = 0) {
    auto* s = new CSprite();
    s->width = s->height = size;
    s->bbox_right = s->bbox_bottom = static_cast<float>(size - 1);
    s->xoffset = s->yoffset = origin;
    s->num_subimages = frames;
    s->use_mask = precise;
    if (precise) {
        for (int32_t f = 0; f < frames; ++f) s->generatedMasks.push_back(gamedata::FullMask(size, size));
        s->masksOwned = true;
    }
    return Sprite_Add(s, "spr" + std::to_string(Sprite_Count()));
}

}  // namespace testsupport
