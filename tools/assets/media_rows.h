// Rows of the stand-in game's media: sprites, sounds, fonts, shaders and texture groups. The
// generator makes every image, glyph and sound from them at build time (simple outlined shapes,
// glyphs rendered from DejaVu Sans through FreeType, short tones), so the stand-in
// file carries assets at the indices the game's code names, with the sizes, frame counts, speeds
// and masks that code depends on.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace assets {

// What a sprite's frames show, drawn in its colour inside the frame with a darker outline (Plain:
// the whole frame filled, no outline). Frames of an animated sprite differ (a moving band, a step,
// a growing ring), so the animation shows. Auto: the table's looks choose it from the name.
enum class Shape : uint8_t {
    Auto,
    Plain,     // a flat rectangle
    Box,       // a filled box
    Ring,      // a hollow box (cursors)
    Panel,     // a box with a lighter border (menus)
    Disc,      // an ellipse (projectiles, orbs)
    Diamond,   //
    Triangle,  // pointing up (spikes, flames)
    Arrow,     // pointing right (menu cursor, exit sign)
    Figure,    // head, body and legs (the player, enemies, bosses, townsfolk)
    Key,       // ring, shaft and teeth
    Door,      // an arched door with a knob
    Brick,     // courses of bricks (walls, floors, obstacles)
    Band,      // a lighter band on top (platforms)
    Heart,     //
    Gem,       // a faceted diamond (money)
    Spark,     // a star of rays that grows frame by frame (hits, blocks)
    Puff,      // a ring that widens frame by frame (puffs, blasts)
    Shield,    // a shield: square top, pointed foot
    Meter,     // a bar filled frame by frame (meters)
    Player,    // the player's poses, named by pose (tools/assets/player_art.h)
    Picture,   // drawn by its name: the menus' and the inventory's pictures (ui_art.h)
};

// A sprite at a fixed index. Indices up to the largest row hold 16 x 16 plain placeholders.
// Every frame shows `shape` in `colour`; the collision mask is the bounding box (a rectangle
// mask), the whole image unless `bbox` narrows it, whatever the shape.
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
        bool operator==(const Box&) const = default;
    } bbox{};
    uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
    // A glyph sprite: frame k holds the glyph of character `firstCharacter` + k (frames of them),
    // rendered white on transparent, each frame `width` x `height`.
    int32_t firstCharacter = -1;
    // A frame count that code relies on: the generator refuses a row with fewer frames.
    int32_t minFrames = 0;
    Shape shape = Shape::Auto;
    // A picture given whole (0xAARRGGBB, `width` x `height`, row by row), shown in every frame
    // in place of the shape.
    std::vector<uint32_t> image{};

    bool operator==(const SpriteRow&) const = default;
};

// The waveform of a generated sound.
enum class Wave : uint8_t {
    Sine,
    Square,  // buzzy: hits and blocks
    Noise,   // bursts: explosions
    Voice,   // a sine wobbling in pitch and loudness, like a line spoken
    Tune,    // a little rising figure of notes: jingles and music
};

// A sound at a fixed index: silent unless `toneHz` is set (the table's looks give every sound of
// the stand-in game a tone by its family). Indices up to the largest row hold silent sounds.
struct SoundRow {
    int32_t index = -1;
    std::string name{};
    double seconds = 0.1;
    double toneHz = 0.0;
    Wave wave = Wave::Sine;
    double endHz = 0.0;  // the pitch at the end of a sweep; 0: steady
    double gain = 0.2;   // the peak, of full scale: several playing at once stay below clipping

    bool operator==(const SoundRow&) const = default;
};

// A font at a fixed index, rendered from DejaVu Sans at `size` pixels with every character of
// `ranges` (inclusive code-point ranges). Indices no row names hold empty holes.
struct FontRow {
    int32_t index = -1;
    std::string name{};
    int32_t size = 12;
    std::vector<std::pair<uint32_t, uint32_t>> ranges{};

    bool operator==(const FontRow&) const = default;
};

// A shader at a fixed index: GLSL ES vertex and fragment texts.
struct ShaderRow {
    int32_t index = -1;
    std::string name{};
    std::string vertex{};
    std::string fragment{};

    bool operator==(const ShaderRow&) const = default;
};

// A texture group by name, with the sprites and fonts whose images it holds.
struct TextureGroupRow {
    std::string name{};
    std::vector<int32_t> sprites{};
    std::vector<int32_t> fonts{};
    // Loaded when the game asks for it: its pages are not in the game data but files beside it
    // ("<name>_<n>.png"), cut to what they hold.
    bool onDemand = false;

    bool operator==(const TextureGroupRow&) const = default;
};

}  // namespace assets
