// Rows of the stand-in game's media: sprites, sounds, fonts, shaders and texture groups. The
// generator makes every image, glyph and sound from them at build time (rectangles, glyphs
// rendered from DejaVu Sans through FreeType, silent buffers and short tones), so the stand-in
// file carries assets at the indices the game's code names, with the sizes, frame counts, speeds
// and masks that code depends on.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace assets {

// A sprite at a fixed index. Indices up to the largest row hold 16 x 16 placeholder rectangles.
// Every frame is a filled rectangle of `colour`; the collision mask is the bounding box (a
// rectangle mask), the whole image unless `bbox` narrows it.
struct SpriteRow {
    int32_t index = -1;
    std::string name{};
    int32_t width = 16;
    int32_t height = 16;
    int32_t frames = 1;
    float speed = 1.0f;      // playback speed
    int32_t speedType = 1;   // 0: frames per second, 1: frames per game frame
    int32_t originX = 0;
    int32_t originY = 0;
    struct Box {
        int32_t left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < 0: the whole image
    } bbox{};
    uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
    // A glyph sprite: frame k holds the glyph of character `firstCharacter` + k (frames of them),
    // rendered white on transparent, each frame `width` x `height`.
    int32_t firstCharacter = -1;
    // A frame count that code relies on: the generator refuses a row with fewer frames.
    int32_t minFrames = 0;
};

// A sound at a fixed index: silent unless `toneHz` is set. Indices up to the largest row hold
// silent sounds.
struct SoundRow {
    int32_t index = -1;
    std::string name{};
    double seconds = 0.1;
    double toneHz = 0.0;
};

// A font at a fixed index, rendered from DejaVu Sans at `size` pixels with every character of
// `ranges` (inclusive code-point ranges). Indices no row names hold empty holes.
struct FontRow {
    int32_t index = -1;
    std::string name{};
    int32_t size = 12;
    std::vector<std::pair<uint32_t, uint32_t>> ranges{};
};

// A shader at a fixed index: GLSL ES vertex and fragment texts.
struct ShaderRow {
    int32_t index = -1;
    std::string name{};
    std::string vertex{};
    std::string fragment{};
};

// A texture group by name, with the sprites and fonts whose images it holds.
struct TextureGroupRow {
    std::string name{};
    std::vector<int32_t> sprites{};
    std::vector<int32_t> fonts{};
    // Loaded when the game asks for it: its pages are not in the game data but files beside it
    // ("<name>_<n>.png"), cut to what they hold.
    bool onDemand = false;
};

}  // namespace assets
