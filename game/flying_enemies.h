// The flying enemies as data: the small flyers with their drops, looks and dark-room rules, and
// the spawners that release them. The game's code runs its events from these rows and the asset
// table gives the objects their sprites and events from the same rows, so a kind is one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace game {

// When a flyer hides without the brightest lantern: never, once at creation, or every step.
enum class FlyerLantern { None, AtCreate, EveryStep };

// A room list entry that matches whatever room the flyer is in.
inline constexpr int32_t kEveryRoom = -2;

struct FlyerKind {
    const char* name;
    int32_t object;
    double flipped;  // 1 flies right, -1 left
    int32_t pickup;
    int32_t spriteFly, spriteAttack;
    FlyerLantern lantern = FlyerLantern::None;
    int32_t rooms[2] = {-1, -1};  // the rooms the lantern rule applies in (-1: none)
    bool darkens = false;         // an attacking one on the player's body puts the lamp out
};

inline constexpr FlyerKind kFlyerKinds[] = {
    {.name = "obj_haldrevin_r", .object = 303, .flipped = 1, .pickup = 493, .spriteFly = 59, .spriteAttack = 58},
    {.name = "obj_haldrevin_l", .object = 306, .flipped = -1, .pickup = 493, .spriteFly = 59, .spriteAttack = 58},
    {.name = "obj_haldrevin_small_r",
     .object = 304,
     .flipped = 1,
     .pickup = 493,
     .spriteFly = 64,
     .spriteAttack = 65,
     .lantern = FlyerLantern::AtCreate,
     .rooms = {50, -1}},
    {.name = "obj_haldrevin_small_l",
     .object = 305,
     .flipped = -1,
     .pickup = 493,
     .spriteFly = 64,
     .spriteAttack = 65,
     .lantern = FlyerLantern::AtCreate,
     .rooms = {50, -1}},
    {.name = "obj_spearfish_r", .object = 324, .flipped = 1, .pickup = 493, .spriteFly = 96, .spriteAttack = 97},
    {.name = "obj_spearfish_l", .object = 326, .flipped = -1, .pickup = 493, .spriteFly = 96, .spriteAttack = 97},
    {.name = "obj_ombrisk_r", .object = 330, .flipped = 1, .pickup = 478, .spriteFly = 66, .spriteAttack = 67},
    {.name = "obj_ombrisk_l", .object = 329, .flipped = -1, .pickup = 478, .spriteFly = 66, .spriteAttack = 67},
    {.name = "obj_cravvex_r", .object = 335, .flipped = 1, .pickup = 478, .spriteFly = 68, .spriteAttack = 69},
    {.name = "obj_cravvex_l", .object = 336, .flipped = -1, .pickup = 478, .spriteFly = 68, .spriteAttack = 69},
    {.name = "obj_wispallo_yellow_r", .object = 342, .flipped = 1, .pickup = 493, .spriteFly = 82, .spriteAttack = 82},
    {.name = "obj_wispallo_yellow_l", .object = 344, .flipped = -1, .pickup = 493, .spriteFly = 82, .spriteAttack = 82},
    {.name = "obj_wispallo_green_r", .object = 346, .flipped = 1, .pickup = 493, .spriteFly = 81, .spriteAttack = 81},
    {.name = "obj_wispallo_green_l", .object = 345, .flipped = -1, .pickup = 493, .spriteFly = 81, .spriteAttack = 81},
    {.name = "obj_orrimite_red_r", .object = 353, .flipped = 1, .pickup = 493, .spriteFly = 85, .spriteAttack = 86},
    {.name = "obj_orrimite_red_l", .object = 356, .flipped = -1, .pickup = 493, .spriteFly = 85, .spriteAttack = 86},
    {.name = "obj_orrimite_purple_r", .object = 358, .flipped = 1, .pickup = 493, .spriteFly = 83, .spriteAttack = 84},
    {.name = "obj_orrimite_purple_l", .object = 360, .flipped = -1, .pickup = 493, .spriteFly = 83, .spriteAttack = 84},
    {.name = "obj_vexdra_r", .object = 381, .flipped = 1, .pickup = 478, .spriteFly = 89, .spriteAttack = 89},
    {.name = "obj_vexdra_l", .object = 380, .flipped = -1, .pickup = 478, .spriteFly = 89, .spriteAttack = 89},
    // The bats, the fish and the gargoyles follow the lantern every step.
    {.name = "obj_nyctobel_r",
     .object = 317,
     .flipped = 1,
     .pickup = 478,
     .spriteFly = 88,
     .spriteAttack = 88,
     .lantern = FlyerLantern::EveryStep,
     .rooms = {32, -1}},
    {.name = "obj_nyctobel_l",
     .object = 321,
     .flipped = -1,
     .pickup = 478,
     .spriteFly = 88,
     .spriteAttack = 88,
     .lantern = FlyerLantern::EveryStep,
     .rooms = {32, -1}},
    {.name = "obj_flying_fish_r",
     .object = 369,
     .flipped = 1,
     .pickup = 478,
     .spriteFly = 76,
     .spriteAttack = 73,
     .lantern = FlyerLantern::EveryStep,
     .rooms = {kEveryRoom, -1},
     .darkens = true},
    {.name = "obj_flying_fish_l",
     .object = 370,
     .flipped = -1,
     .pickup = 478,
     .spriteFly = 76,
     .spriteAttack = 73,
     .lantern = FlyerLantern::EveryStep,
     .rooms = {kEveryRoom, -1},
     .darkens = true},
    {.name = "obj_gargoyles_r",
     .object = 375,
     .flipped = 1,
     .pickup = 478,
     .spriteFly = 79,
     .spriteAttack = 80,
     .lantern = FlyerLantern::EveryStep,
     .rooms = {47, 49}},
    {.name = "obj_gargoyles_l",
     .object = 376,
     .flipped = -1,
     .pickup = 478,
     .spriteFly = 79,
     .spriteAttack = 80,
     .lantern = FlyerLantern::EveryStep,
     .rooms = {49, -1}},
};

// The Selvorunai: the horizontal flyer's one sprite, the walker's walking and striking sprites.
inline constexpr int32_t kSelvorunaiSprite = 91;
inline constexpr int32_t kSelvorunaiWalkSprite = 90, kSelvorunaiWalkAttackSprite = 552;
// The perched Haldrevin.
inline constexpr int32_t kRoostSprite = 820;

// A spawner: the flyer it releases (-1: none), its clock's start and reload, and the clock value
// at which it releases one.
struct FlyerSpawner {
    const char* name;
    int32_t flyer;
    double start, reload, mark;
};

inline constexpr FlyerSpawner kFlyerSpawners[] = {
    {.name = "flying_enemy_spawn_parent", .flyer = -1, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_haldrevin_right", .flyer = 303, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_haldrevin_left", .flyer = 306, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_haldrevin_small_right", .flyer = 304, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_haldrevin_small_left", .flyer = 305, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_spearfish_right", .flyer = 324, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_spearfish_left", .flyer = 326, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_ombrisks_right", .flyer = 330, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_ombrisks_left", .flyer = 329, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_cravvex_right", .flyer = 335, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_cravvex_left", .flyer = 336, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_wispallo_yellow_right", .flyer = 342, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_wispallo_yellow_left", .flyer = 344, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_wispallo_green_right", .flyer = 346, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_wispallo_green_left", .flyer = 345, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_red_orrimite_right", .flyer = 353, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_red_orrimite_left", .flyer = 356, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_purple_Orrimite_right", .flyer = 358, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_purple_Orrimite_left", .flyer = 360, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_vexdra_right", .flyer = 381, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_vexdra_left", .flyer = 380, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_nyctobel_right", .flyer = 317, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_nyctobel_left", .flyer = 321, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_flying_fish_right", .flyer = 369, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_flying_fish_left", .flyer = 370, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_gargoyles_right", .flyer = 375, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_gargoyles_left", .flyer = 376, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_selvorunii_right", .flyer = 313, .start = 360, .reload = 360, .mark = 180},
    {.name = "flying_enemy_spawn_selvorunii_left", .flyer = 314, .start = 360, .reload = 360, .mark = 180},
    {.name = "selvorunai_enemy_spawn", .flyer = 320, .start = 360, .reload = 200, .mark = 100},
    {.name = "selvorunai_enemy_spawn_left", .flyer = 76, .start = 180, .reload = 200, .mark = 100},
};

// The row of a flyer object or of a spawner by name: its index (-1 when there is none), or the
// row (null). The checks at compile time use the index: a sanitized build cannot compare the
// rows' addresses in a constant expression.
template <class Row, size_t N>
constexpr int32_t RowIndexByName(const Row (&rows)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (name == rows[i].name) return static_cast<int32_t>(i);
    return -1;
}
constexpr int32_t FlyerKindIndex(std::string_view name) {
    return RowIndexByName(kFlyerKinds, name);
}
constexpr int32_t FlyerSpawnerIndex(std::string_view name) {
    return RowIndexByName(kFlyerSpawners, name);
}
constexpr const FlyerKind* FindFlyerKind(std::string_view name) {
    const int32_t i = FlyerKindIndex(name);
    return i < 0 ? nullptr : &kFlyerKinds[i];
}
constexpr const FlyerSpawner* FindFlyerSpawner(std::string_view name) {
    const int32_t i = FlyerSpawnerIndex(name);
    return i < 0 ? nullptr : &kFlyerSpawners[i];
}

}  // namespace game
