// Masks made at run time from frame bitmaps or as shapes, and the collision-mask settings.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "assets/sprite.h"

namespace {

// Shape 0: a bit per pixel whose alpha is not 0. Shapes 2 and 3: an ellipse or a diamond in the
// sprite's box. Other shapes leave the mask clear.
void BuildMask(const CSprite& s, const SpriteFrameBitmap* bitmap, int32_t shape, std::vector<uint8_t>& mask) {
    // A row takes whole bytes and the leftmost pixel is the highest bit: at width 10 a row is 2
    // bytes, and x = 9 sets 0x40 in the second.
    std::fill(mask.begin(), mask.end(), 0);
    const int32_t rowBytes = (s.width + 7) / 8;
    if (shape == 0) {
        if (!bitmap) return;
        for (int32_t y = 0; y < std::min(s.height, bitmap->height); ++y)
            for (int32_t x = 0; x < std::min(s.width, bitmap->width); ++x)
                if (bitmap->Alpha(x, y) != 0) mask[static_cast<size_t>(y) * rowBytes + (x >> 3)] |= 0x80 >> (x & 7);
        return;
    }
    if (shape != 2 && shape != 3) return;
    // The shapes fill the box as it stands now, so SetCollisionMask settles the box before it
    // builds masks.
    const float L = s.bbox_left, T = s.bbox_top, R = s.bbox_right, B = s.bbox_bottom;
    // The box edges are inclusive, hence the extra half pixel. A box from 0 to 9 gives cx 4.5 and
    // rx 5, so column 0 has dx -0.9 and can be inside; with rx 4.5 it would be exactly -1 and fail
    // the strict test.
    const float cx = (L + R) * 0.5f, cy = (T + B) * 0.5f, rx = cx - L + 0.5f, ry = cy - T + 0.5f;
    // An inverted box (left 5, right 3 gives rx -0.5) leaves the mask clear, and a radius of 0
    // never reaches the division below.
    if (!(rx > 0) || !(ry > 0)) return;
    for (int32_t y = static_cast<int32_t>(T); y <= static_cast<int32_t>(B); ++y)
        for (int32_t x = static_cast<int32_t>(L); x <= static_cast<int32_t>(R); ++x) {
            float dx = (x - cx) / rx, dy = (y - cy) / ry;
            // In a 0 to 9 box, pixel (2, 2) has dx = dy = -0.5: the ellipse takes it (0.5), the
            // diamond does not (exactly 1).
            bool inside = shape == 2 ? dx * dx + dy * dy < 1 : std::fabs(dx) + std::fabs(dy) < 1;
            if (!inside || x < 0 || y < 0) continue;
            size_t byte = static_cast<size_t>(y) * rowBytes + (x >> 3);
            if (byte < mask.size()) mask[byte] |= 0x80 >> (x & 7);
        }
}

}  // namespace

void CSprite::CreateMasks() {
    // Freed ahead of the tests, so a sprite that fails one is not left with masks of its earlier
    // pixels.
    FreeMasks();
    if (!use_mask || !transparent || num_subimages <= 0 || type != 0) return;
    if (!frames.empty() && !framesOwned) return;
    // Shape 0 writes without a bounds check, so this size has to cover (width + 7) / 8 bytes for
    // each row.
    const size_t size = static_cast<size_t>(Mask_Size(width, height));
    generatedMasks.assign(static_cast<size_t>(num_subimages), std::vector<uint8_t>(size, 0));
    // A frame with no bitmap still gets a mask, left clear, so the list can be indexed by frame
    // number.
    for (int32_t f = 0; f < num_subimages; ++f)
        BuildMask(*this, f < static_cast<int32_t>(bitmaps.size()) ? &bitmaps[f] : nullptr, 0, generatedMasks[f]);
    masksOwned = true;
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, const float box[4], int32_t shape, uint32_t tolerance) {
    if (type != 0) return;
    FreeMasks();
    if (!frames.empty() && !framesOwned) return;
    // Kept for later UpdateBBox calls: mode 2 makes them leave the box alone, mode 1 makes them
    // reset it to the full frame.
    bboxMode = mode;
    if (mode == 1) {
        bbox_left = bbox_top = 0;
        bbox_right = static_cast<float>(width - 1);
        bbox_bottom = static_cast<float>(height - 1);
    } else if (mode == 2) {
        // The inner max keeps the upper limit from dropping below 0 for an empty sprite, which
        // std::clamp does not allow.
        auto clamp = [](float v, int32_t size) { return std::clamp(v, 0.0f, static_cast<float>(std::max(size - 1, 0))); };
        bbox_left = clamp(box[0], width);
        bbox_top = clamp(box[1], height);
        bbox_right = clamp(box[2], width);
        bbox_bottom = clamp(box[3], height);
    } else if (mode == 0) {
        float l = FLT_MAX, t = FLT_MAX, r = -FLT_MAX, b = -FLT_MAX;
        bool any = false;
        for (int32_t f = 0; f < num_subimages && f < static_cast<int32_t>(bitmaps.size()); ++f) {
            const SpriteFrameBitmap& bm = bitmaps[f];
            int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
            for (int32_t y = 0; y < bm.height; ++y)
                for (int32_t x = 0; x < bm.width; ++x) {
                    // Alpha stays in the top byte, so the tolerance is on that scale: 0x80000000
                    // admits alpha 129 and up.
                    uint32_t word = bm.pixels[static_cast<size_t>(y) * bm.width + x] & 0xFF000000u;
                    if (word > tolerance) {
                        any = true;
                        l = std::min(l, static_cast<float>(x));
                        r = std::max(r, static_cast<float>(x));
                        t = std::min(t, static_cast<float>(y));
                        b = std::max(b, static_cast<float>(y));
                    }
                    // The trim ignores the tolerance: a faint pixel may stay out of the collision
                    // box but must still be drawn.
                    if (word != 0) {
                        minX = std::min(minX, x);
                        maxX = std::max(maxX, x);
                        minY = std::min(minY, y);
                        maxY = std::max(maxY, y);
                    }
                }
            // The frame's own page entry is trimmed to its visible pixels; the page position moves
            // by the change of the trim, so trimming twice changes nothing.
            if (framesOwned && f < static_cast<int32_t>(frames.size()) && frames[f]) {
                TPageEntry* e = frames[f];
                if (maxX >= 0) {
                    // Uses the old offset, so it must run before xOffset is overwritten: x 100,
                    // offset 0 and minX 5 give 105, and a second pass gives 105 - 5 + 5 = 105.
                    e->x = static_cast<int16_t>(e->x - e->xOffset + minX);
                    e->y = static_cast<int16_t>(e->y - e->yOffset + minY);
                    e->xOffset = static_cast<int16_t>(minX);
                    e->yOffset = static_cast<int16_t>(minY);
                    e->width = e->croppedWidth = static_cast<int16_t>(maxX - minX + 1);
                    e->height = e->croppedHeight = static_cast<int16_t>(maxY - minY + 1);
                } else {
                    // Width and height stay as they were, since GenerateBitmapData divides the
                    // crop by the width and reads that many pixels.
                    e->xOffset = e->yOffset = 0;
                    e->croppedWidth = e->croppedHeight = 1;
                }
            }
        }
        // With no pixel above the tolerance the limits still hold their FLT_MAX start values, so
        // the box becomes zeros instead.
        if (any) {
            bbox_left = l;
            bbox_top = t;
            bbox_right = r;
            bbox_bottom = b;
        } else {
            bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
        }
    }
    // Shape 1 is described by the box alone, and the masks freed above are not replaced.
    if (shape == 1) return;
    const size_t size = static_cast<size_t>(Mask_Size(width, height));
    generatedMasks.assign(static_cast<size_t>(std::max(num_subimages, 0)), std::vector<uint8_t>(size, 0));
    for (int32_t f = 0; f < num_subimages; ++f) {
        const SpriteFrameBitmap* bm = f < static_cast<int32_t>(bitmaps.size()) ? &bitmaps[f] : nullptr;
        BuildMask(*this, bm, shape, generatedMasks[f]);
        if (!separate && f > 0)
            for (size_t k = 0; k < size; ++k) generatedMasks[f][k] |= generatedMasks[0][k];
    }
    masksOwned = true;
}
