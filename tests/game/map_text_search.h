// Finding the stand-in map art's written names in a picture of the map, for the tests that read
// the map as a player sees it (in the test's own world, or in the built runner's saved frames).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/assets/map_art.h"

namespace gametest {

// The brightness of a colour 0xRRGGBB: the sum of its channels.
inline int32_t Light(uint32_t c) { return static_cast<int32_t>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

// Where a text is written in the picture within `reach` pixels of a point: the top-left of a
// place where its strokes are light on a dark plate. {-1, -1}: nowhere. The view answers
// Shows(x, y) and At(x, y) (0xRRGGBB) in map coordinates.
template <typename View>
std::pair<int32_t, int32_t> FindMapText(const View& v, const assets::MapText& text, int32_t x, int32_t y,
                                        int32_t reach) {
    std::vector<std::pair<int32_t, int32_t>> ink, clear;
    for (int32_t j = 0; j < text.height; ++j)
        for (int32_t i = 0; i < text.width; ++i) {
            int32_t near = 0;
            for (int32_t dj = -2; dj <= 2; ++dj)
                for (int32_t di = -2; di <= 2; ++di) {
                    const int32_t a = i + di, b = j + dj;
                    if (a >= 0 && b >= 0 && a < text.width && b < text.height)
                        near = std::max<int32_t>(near, text.coverage[static_cast<size_t>(b) * text.width + a]);
                }
            if (text.coverage[static_cast<size_t>(j) * text.width + i] >= 200) ink.push_back({i, j});
            else if (near == 0) clear.push_back({i, j});
        }
    for (int32_t oy = y - reach; oy <= y + reach; ++oy)
        for (int32_t ox = x - reach - text.width; ox <= x + reach; ++ox) {
            if (!v.Shows(ox, oy) || !v.Shows(ox + text.width - 1, oy + text.height - 1)) continue;
            const auto fits = [&](const std::vector<std::pair<int32_t, int32_t>>& px, bool light) {
                size_t misses = 0;
                for (const auto& [i, j] : px)
                    if ((Light(v.At(ox + i, oy + j)) > 3 * 140) != light && ++misses > px.size() / 20) return false;
                return true;
            };
            if (fits(ink, true) && fits(clear, false)) return {ox, oy};
        }
    return {-1, -1};
}

}  // namespace gametest
