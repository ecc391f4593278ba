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
    {0.17, 291, 563, 74, 519, 453, 342, 145, 496, 500, 553, 507, 551, 547, 495},
    {0.2, 292, 295, 301, 299, 286, 289, 297, 298, 296, 290, 300, 285, 284, 283},
    {0.2, 462, 537, 336, 356, 287, 288, 515, 487, 416, 402, 184, 415, 418, 319},
};

inline constexpr double kCrouchWalkSpeed = 0.1;

}  // namespace game
