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
    FlyerLantern lantern;
    int32_t rooms[2];  // the rooms the lantern rule applies in (-1: none)
    bool darkens;      // an attacking one on the player's body puts the lamp out
};

inline constexpr FlyerKind kFlyerKinds[] = {
    {"obj_haldrevin_r", 303, 1, 493, 59, 58, FlyerLantern::None, {-1, -1}, false},
    {"obj_haldrevin_l", 306, -1, 493, 59, 58, FlyerLantern::None, {-1, -1}, false},
    {"obj_haldrevin_small_r", 304, 1, 493, 64, 65, FlyerLantern::AtCreate, {50, -1}, false},
    {"obj_haldrevin_small_l", 305, -1, 493, 64, 65, FlyerLantern::AtCreate, {50, -1}, false},
    {"obj_spearfish_r", 324, 1, 493, 96, 97, FlyerLantern::None, {-1, -1}, false},
    {"obj_spearfish_l", 326, -1, 493, 96, 97, FlyerLantern::None, {-1, -1}, false},
    {"obj_ombrisk_r", 330, 1, 478, 66, 67, FlyerLantern::None, {-1, -1}, false},
    {"obj_ombrisk_l", 329, -1, 478, 66, 67, FlyerLantern::None, {-1, -1}, false},
    {"obj_cravvex_r", 335, 1, 478, 68, 69, FlyerLantern::None, {-1, -1}, false},
    {"obj_cravvex_l", 336, -1, 478, 68, 69, FlyerLantern::None, {-1, -1}, false},
    {"obj_wispallo_yellow_r", 342, 1, 493, 82, 82, FlyerLantern::None, {-1, -1}, false},
    {"obj_wispallo_yellow_l", 344, -1, 493, 82, 82, FlyerLantern::None, {-1, -1}, false},
    {"obj_wispallo_green_r", 346, 1, 493, 81, 81, FlyerLantern::None, {-1, -1}, false},
    {"obj_wispallo_green_l", 345, -1, 493, 81, 81, FlyerLantern::None, {-1, -1}, false},
    {"obj_orrimite_red_r", 353, 1, 493, 85, 86, FlyerLantern::None, {-1, -1}, false},
    {"obj_orrimite_red_l", 356, -1, 493, 85, 86, FlyerLantern::None, {-1, -1}, false},
    {"obj_orrimite_purple_r", 358, 1, 493, 83, 84, FlyerLantern::None, {-1, -1}, false},
    {"obj_orrimite_purple_l", 360, -1, 493, 83, 84, FlyerLantern::None, {-1, -1}, false},
    {"obj_vexdra_r", 381, 1, 478, 89, 89, FlyerLantern::None, {-1, -1}, false},
    {"obj_vexdra_l", 380, -1, 478, 89, 89, FlyerLantern::None, {-1, -1}, false},
    // The bats, the fish and the gargoyles follow the lantern every step.
    {"obj_nyctobel_r", 317, 1, 478, 88, 88, FlyerLantern::EveryStep, {32, -1}, false},
    {"obj_nyctobel_l", 321, -1, 478, 88, 88, FlyerLantern::EveryStep, {32, -1}, false},
    {"obj_flying_fish_r", 369, 1, 478, 76, 73, FlyerLantern::EveryStep, {kEveryRoom, -1}, true},
    {"obj_flying_fish_l", 370, -1, 478, 76, 73, FlyerLantern::EveryStep, {kEveryRoom, -1}, true},
    {"obj_gargoyles_r", 375, 1, 478, 79, 80, FlyerLantern::EveryStep, {47, 49}, false},
    {"obj_gargoyles_l", 376, -1, 478, 79, 80, FlyerLantern::EveryStep, {49, -1}, false},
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
    {"flying_enemy_spawn_parent", -1, 360, 360, 180},
    {"flying_enemy_spawn_haldrevin_right", 303, 360, 360, 180},
    {"flying_enemy_spawn_haldrevin_left", 306, 360, 360, 180},
    {"flying_enemy_spawn_haldrevin_small_right", 304, 360, 360, 180},
    {"flying_enemy_spawn_haldrevin_small_left", 305, 360, 360, 180},
    {"flying_enemy_spawn_spearfish_right", 324, 360, 360, 180},
    {"flying_enemy_spawn_spearfish_left", 326, 360, 360, 180},
    {"flying_enemy_spawn_ombrisks_right", 330, 360, 360, 180},
    {"flying_enemy_spawn_ombrisks_left", 329, 360, 360, 180},
    {"flying_enemy_spawn_cravvex_right", 335, 360, 360, 180},
    {"flying_enemy_spawn_cravvex_left", 336, 360, 360, 180},
    {"flying_enemy_spawn_wispallo_yellow_right", 342, 360, 360, 180},
    {"flying_enemy_spawn_wispallo_yellow_left", 344, 360, 360, 180},
    {"flying_enemy_spawn_wispallo_green_right", 346, 360, 360, 180},
    {"flying_enemy_spawn_wispallo_green_left", 345, 360, 360, 180},
    {"flying_enemy_spawn_red_orrimite_right", 353, 360, 360, 180},
    {"flying_enemy_spawn_red_orrimite_left", 356, 360, 360, 180},
    {"flying_enemy_spawn_purple_Orrimite_right", 358, 360, 360, 180},
    {"flying_enemy_spawn_purple_Orrimite_left", 360, 360, 360, 180},
    {"flying_enemy_spawn_vexdra_right", 381, 360, 360, 180},
    {"flying_enemy_spawn_vexdra_left", 380, 360, 360, 180},
    {"flying_enemy_spawn_nyctobel_right", 317, 360, 360, 180},
    {"flying_enemy_spawn_nyctobel_left", 321, 360, 360, 180},
    {"flying_enemy_spawn_flying_fish_right", 369, 360, 360, 180},
    {"flying_enemy_spawn_flying_fish_left", 370, 360, 360, 180},
    {"flying_enemy_spawn_gargoyles_right", 375, 360, 360, 180},
    {"flying_enemy_spawn_gargoyles_left", 376, 360, 360, 180},
    {"flying_enemy_spawn_selvorunii_right", 313, 360, 360, 180},
    {"flying_enemy_spawn_selvorunii_left", 314, 360, 360, 180},
    {"selvorunai_enemy_spawn", 320, 360, 200, 100},
    {"selvorunai_enemy_spawn_left", 76, 180, 200, 100},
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
constexpr int32_t FlyerKindIndex(std::string_view name) { return RowIndexByName(kFlyerKinds, name); }
constexpr int32_t FlyerSpawnerIndex(std::string_view name) { return RowIndexByName(kFlyerSpawners, name); }
constexpr const FlyerKind* FindFlyerKind(std::string_view name) {
    const int32_t i = FlyerKindIndex(name);
    return i < 0 ? nullptr : &kFlyerKinds[i];
}
constexpr const FlyerSpawner* FindFlyerSpawner(std::string_view name) {
    const int32_t i = FlyerSpawnerIndex(name);
    return i < 0 ? nullptr : &kFlyerSpawners[i];
}

}  // namespace game
