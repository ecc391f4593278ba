// The player's looks: one sprite per pose for each of the three playable characters (the global
// `character`), and the animation speed each character starts every frame with. The Draw event
// picks from this table; the Step reads the rope-throw pose back from `sprite_index` to refuse
// a swing or a beam while a rope throw shows. Plain data, the sprites by name: the asset table
// reads the names to check its stand-in sprites, so this header cannot use the generated
// constants; game/player.h resolves the names to the sprites' indices.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

template <class Sprite>
struct PlayerLooksOf {
    double speed;  // image_speed set first each frame
    Sprite hurt;   // knocked back on the ground
    Sprite standing;
    Sprite running;
    Sprite swing;       // sword swing, standing or running
    Sprite crouching;   // crouching still
    Sprite crouchWalk;  // crouch walking, at kCrouchWalkSpeed
    Sprite crouchSwing;
    Sprite airSwing;
    Sprite rising;
    Sprite falling;  // also inside the falling marker, in every state
    Sprite ropeThrow;
    Sprite ladderMarked;  // on a ladder over the ladder marker
    Sprite ladder;        // on a ladder elsewhere
    Sprite ladderEnd;     // standing at a ladder's top end

    // The same looks with each sprite replaced by `resolve(sprite)`.
    template <class Resolve>
    constexpr auto Resolved(Resolve resolve) const -> PlayerLooksOf<decltype(resolve(hurt))> {
        return {speed,
                resolve(hurt),
                resolve(standing),
                resolve(running),
                resolve(swing),
                resolve(crouching),
                resolve(crouchWalk),
                resolve(crouchSwing),
                resolve(airSwing),
                resolve(rising),
                resolve(falling),
                resolve(ropeThrow),
                resolve(ladderMarked),
                resolve(ladder),
                resolve(ladderEnd)};
    }
};

inline constexpr PlayerLooksOf<std::string_view> kPlayerLookNames[3] = {
    {.speed = 0.17,
     .hurt = "spr_player_hurt_291",
     .standing = "spr_player_stand_563",
     .running = "spr_player_run_74",
     .swing = "spr_player_swing_519",
     .crouching = "spr_player_crouch_453",
     .crouchWalk = "spr_player_crouch_walk_342",
     .crouchSwing = "spr_player_crouch_swing_145",
     .airSwing = "spr_player_air_swing_496",
     .rising = "spr_player_rise_500",
     .falling = "spr_player_fall_553",
     .ropeThrow = "spr_player_rope_throw_507",
     .ladderMarked = "spr_player_ladder_551",
     .ladder = "spr_player_ladder_547",
     .ladderEnd = "spr_player_ladder_end_495"},
    {.speed = 0.2,
     .hurt = "spr_player_hurt_292",
     .standing = "spr_player_stand_295",
     .running = "spr_player_run_301",
     .swing = "spr_player_swing_299",
     .crouching = "spr_player_crouch_286",
     .crouchWalk = "spr_player_crouch_walk_289",
     .crouchSwing = "spr_player_crouch_swing_297",
     .airSwing = "spr_player_air_swing_298",
     .rising = "spr_player_rise_296",
     .falling = "spr_player_fall_290",
     .ropeThrow = "spr_player_rope_throw_300",
     .ladderMarked = "spr_player_ladder_285",
     .ladder = "spr_player_ladder_284",
     .ladderEnd = "spr_player_ladder_end_283"},
    {.speed = 0.2,
     .hurt = "spr_player_hurt_462",
     .standing = "spr_player_stand_537",
     .running = "spr_player_run_336",
     .swing = "spr_player_swing_356",
     .crouching = "spr_player_crouch_287",
     .crouchWalk = "spr_player_crouch_walk_288",
     .crouchSwing = "spr_player_crouch_swing_515",
     .airSwing = "spr_player_air_swing_487",
     .rising = "spr_player_rise_416",
     .falling = "spr_player_fall_402",
     .ropeThrow = "spr_player_rope_throw_184",
     .ladderMarked = "spr_player_ladder_415",
     .ladder = "spr_player_ladder_418",
     .ladderEnd = "spr_player_ladder_end_319"},
};

inline constexpr double kCrouchWalkSpeed = 0.1;

}  // namespace game
