// The built runner's own pictures of chosen steps, as the frame-saving seam writes them
// (ZANTHER_SAVE_FRAMES="<step>,<step>,...": "step<N>.png" in the run's save area), read back for
// the binary tests. Set ZANTHER_BINARY_FRAMES to a folder to keep the pictures looked at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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
