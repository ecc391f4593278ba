// The built runner's own pictures of chosen steps, as the frame-saving seam writes them
// (ZANTHER_SAVE_FRAMES="<step>,<step>,...": "step<N>.png" in the run's save area), read back for
// the binary tests. Set ZANTHER_BINARY_FRAMES to a folder to keep the pictures looked at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "render/image_decode.h"

namespace gametest {

struct SavedPicture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba{};
    uint32_t At(int32_t x, int32_t y) const {  // 0xRRGGBB; black outside the picture
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
};

inline bool NearColour(uint32_t a, uint32_t b, int32_t tolerance) {
    for (int32_t shift : {16, 8, 0})
        if (std::abs(static_cast<int32_t>(a >> shift & 0xFF) - static_cast<int32_t>(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

// A patch of touching pixels: its box (inclusive) and how many pixels it holds.
struct Patch {
    int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1, count = 0;
    double Middle() const { return (left + right) / 2.0; }
};

// Hands `found` every patch of touching pixels whose colours `alike` accepts, each once.
template <class Alike, class Found>
void ForEachPatch(const SavedPicture& p, Alike&& alike, Found&& found) {
    std::vector<uint8_t> seen(static_cast<size_t>(p.width) * p.height, 0);
    std::vector<std::pair<int32_t, int32_t>> todo;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            if (seen[static_cast<size_t>(y) * p.width + x] || !alike(p.At(x, y))) continue;
            Patch patch;
            todo.push_back({x, y});
            seen[static_cast<size_t>(y) * p.width + x] = 1;
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                patch.left = std::min(patch.left, cx), patch.right = std::max(patch.right, cx);
                patch.top = std::min(patch.top, cy), patch.bottom = std::max(patch.bottom, cy);
                ++patch.count;
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int32_t nx = cx + dx, ny = cy + dy;
                    if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
                    uint8_t& s = seen[static_cast<size_t>(ny) * p.width + nx];
                    if (s || !alike(p.At(nx, ny))) continue;
                    s = 1;
                    todo.push_back({nx, ny});
                }
            }
            found(patch);
        }
}

// The largest patch of touching pixels whose colours `alike` accepts.
template <class Alike>
Patch LargestPatchOf(const SavedPicture& p, Alike&& alike) {
    Patch best;
    ForEachPatch(p, alike, [&](const Patch& patch) {
        if (patch.count > best.count) best = patch;
    });
    return best;
}

// The picture of `step` saved under `saveArea`; a failure and an empty picture when there is none.
// `keepAs` names the copy kept in ZANTHER_BINARY_FRAMES.
inline SavedPicture SavedFrame(const std::filesystem::path& saveArea, int32_t step, const std::string& keepAs) {
    const std::string name = "step" + std::to_string(step) + ".png";
    std::filesystem::path saved;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(saveArea))
        if (entry.path().filename() == name) saved = entry.path();
    SavedPicture p;
    if (saved.empty()) {
        ADD_FAILURE() << "no picture of step " << step;
        return p;
    }
    if (const char* keep = std::getenv("ZANTHER_BINARY_FRAMES")) {
        std::error_code ignored;
        std::filesystem::copy_file(saved, std::filesystem::path(keep) / (keepAs + "_" + name),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    std::ifstream in(saved, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    uint8_t* pixels = ReadPNG_DecodeImage(png.data(), png.size(), &p.width, &p.height, &reason);
    if (!pixels) {
        ADD_FAILURE() << name << ": " << reason;
        return p;
    }
    p.rgba.assign(pixels, pixels + static_cast<size_t>(p.width) * p.height * 4);
    ReadPNG_Free(pixels);
    return p;
}

}  // namespace gametest
