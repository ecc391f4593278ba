// The player's looks: one sprite per pose for each of the three playable characters (the global
// `character`), and the animation speed each character starts every frame with. The Draw event
// picks from this table; the Step reads the rope-throw pose back from `sprite_index` to refuse
// a swing or a beam while a rope throw shows. Plain data: the asset table draws its stand-in
// sprites from it too.
#pragma once

#include <cstdint>

namespace game {

struct PlayerLooks {
    double speed;  // image_speed set first each frame
    int32_t hurt;  // knocked back on the ground
    int32_t standing;
    int32_t running;
    int32_t swing;       // sword swing, standing or running
    int32_t crouching;   // crouching still
    int32_t crouchWalk;  // crouch walking, at kCrouchWalkSpeed
    int32_t crouchSwing;
    int32_t airSwing;
    int32_t rising;
    int32_t falling;  // also inside the falling marker, in every state
    int32_t ropeThrow;
    int32_t ladderMarked;  // on a ladder over the ladder marker
    int32_t ladder;        // on a ladder elsewhere
    int32_t ladderEnd;     // standing at a ladder's top end
};

inline constexpr PlayerLooks kPlayerLooks[3] = {
    {.speed = 0.17,
     .hurt = 291,
     .standing = 563,
     .running = 74,
     .swing = 519,
     .crouching = 453,
     .crouchWalk = 342,
     .crouchSwing = 145,
     .airSwing = 496,
     .rising = 500,
     .falling = 553,
     .ropeThrow = 507,
     .ladderMarked = 551,
     .ladder = 547,
     .ladderEnd = 495},
    {.speed = 0.2,
     .hurt = 292,
     .standing = 295,
     .running = 301,
     .swing = 299,
     .crouching = 286,
     .crouchWalk = 289,
     .crouchSwing = 297,
     .airSwing = 298,
     .rising = 296,
     .falling = 290,
     .ropeThrow = 300,
     .ladderMarked = 285,
     .ladder = 284,
     .ladderEnd = 283},
    {.speed = 0.2,
     .hurt = 462,
     .standing = 537,
     .running = 336,
     .swing = 356,
     .crouching = 287,
     .crouchWalk = 288,
     .crouchSwing = 515,
     .airSwing = 487,
     .rising = 416,
     .falling = 402,
     .ropeThrow = 184,
     .ladderMarked = 415,
     .ladder = 418,
     .ladderEnd = 319},
};

inline constexpr double kCrouchWalkSpeed = 0.1;

}  // namespace game
