// The stand-in player's poses: a small outlined figure in its character's colour (a tunic of that
// colour, skin, hair, boots), posed for each state the game draws it in, so that standing,
// running, striking, crouching, jumping, falling, climbing and being hurt are told apart at a
// glance. A swing shows the blade and the pale trail of its sweep, both inside the hit box the
// swing makes, so the picture shows where the strike lands.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assets/media_rows.h"

namespace assets {

// The sword's hit box, from the player's origin (the middle of its feet), facing right: it
// reaches kSwordReach pixels ahead of the origin, from kSwordTop pixels above the feet down to
// kSwordTop - kSwordHeight + 1 above them. Facing left mirrors it.
inline constexpr int32_t kSwordReach = 24;
inline constexpr int32_t kSwordTop = 28;
inline constexpr int32_t kSwordHeight = 24;

// A pose's frames are kPlayerHeight high with the origin at the bottom, kPlayerOriginX from the
// left; a swing's frames are wide enough to hold the sword's reach.
inline constexpr int32_t kPlayerWidth = 14;
inline constexpr int32_t kPlayerHeight = 32;
inline constexpr int32_t kPlayerOriginX = 7;

// The blade's own colour: no other part of the player wears it.
inline constexpr uint32_t kBladeColour = 0xFFD8E6F4;

enum class PlayerPose : uint8_t {
    Stand,
    Run,
    Swing,  // standing or running
    Crouch,
    CrouchWalk,
    CrouchSwing,
    AirSwing,
    Rise,
    Fall,
    Hurt,
    RopeThrow,
    Ladder,
    LadderEnd,
};

// The row of a pose sprite at `index` (two frames, Shape::Player), named
// "spr_player_<pose>_<index>": the drawing finds the pose by that name.
SpriteRow PlayerPoseRow(int32_t index, PlayerPose pose, uint32_t colour);

// The pixels (0xAARRGGBB, row by row, row.width x row.height) of frame `frame` of a pose row; a
// name that names no pose draws the standing pose.
std::vector<uint32_t> PlayerPosePixels(const SpriteRow& row, int32_t frame);

}  // namespace assets
