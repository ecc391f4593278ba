// The flying enemies as data: the small flyers with their drops, looks and dark-room rules, and
// the spawners that release them. The game's code runs its events from these rows and the asset
// table gives the objects their sprites and events from the same rows, so a kind is one row.
// Assets are named, not numbered: the asset table reads this header, so it cannot use the
// generated constants; the game's code resolves the names (asset::ObjectNamed, RoomNamed,
// SpriteNamed) when it is compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace game {

// When a flyer hides without the brightest lantern: never, once at creation, or every step.
enum class FlyerLantern { None, AtCreate, EveryStep };

// A room list entry that matches whatever room the flyer is in.
// (Internal linkage: the sanitizer build cannot fold a comparison of an inline variable's address
// with null in a constant expression.)
static constexpr const char kEveryRoom[] = "(every room)";

struct FlyerKind {
    const char* name;         // the flyer's object
    double flipped;           // 1 flies right, -1 left
    std::string_view pickup;  // the object it drops
    std::string_view spriteFly, spriteAttack;
    FlyerLantern lantern = FlyerLantern::None;
    const char* rooms[2] = {};  // the rooms the lantern rule applies in (null: none)
    bool darkens = false;       // an attacking one on the player's body puts the lamp out
};

inline constexpr FlyerKind kFlyerKinds[] = {
    {.name = "obj_haldrevin_r",
     .flipped = 1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_59",
     .spriteAttack = "spr_flyer_58"},
    {.name = "obj_haldrevin_l",
     .flipped = -1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_59",
     .spriteAttack = "spr_flyer_58"},
    {.name = "obj_haldrevin_small_r",
     .flipped = 1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_64",
     .spriteAttack = "spr_flyer_65",
     .lantern = FlyerLantern::AtCreate,
     .rooms = {"maldoviq_palace_map5"}},
    {.name = "obj_haldrevin_small_l",
     .flipped = -1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_64",
     .spriteAttack = "spr_flyer_65",
     .lantern = FlyerLantern::AtCreate,
     .rooms = {"maldoviq_palace_map5"}},
    {.name = "obj_spearfish_r",
     .flipped = 1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_96",
     .spriteAttack = "spr_flyer_97"},
    {.name = "obj_spearfish_l",
     .flipped = -1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_96",
     .spriteAttack = "spr_flyer_97"},
    {.name = "obj_ombrisk_r",
     .flipped = 1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_66",
     .spriteAttack = "spr_flyer_67"},
    {.name = "obj_ombrisk_l",
     .flipped = -1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_66",
     .spriteAttack = "spr_flyer_67"},
    {.name = "obj_cravvex_r",
     .flipped = 1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_68",
     .spriteAttack = "spr_flyer_69"},
    {.name = "obj_cravvex_l",
     .flipped = -1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_68",
     .spriteAttack = "spr_flyer_69"},
    {.name = "obj_wispallo_yellow_r",
     .flipped = 1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_82",
     .spriteAttack = "spr_flyer_82"},
    {.name = "obj_wispallo_yellow_l",
     .flipped = -1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_82",
     .spriteAttack = "spr_flyer_82"},
    {.name = "obj_wispallo_green_r",
     .flipped = 1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_81",
     .spriteAttack = "spr_flyer_81"},
    {.name = "obj_wispallo_green_l",
     .flipped = -1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_81",
     .spriteAttack = "spr_flyer_81"},
    {.name = "obj_orrimite_red_r",
     .flipped = 1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_85",
     .spriteAttack = "spr_flyer_86"},
    {.name = "obj_orrimite_red_l",
     .flipped = -1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_85",
     .spriteAttack = "spr_flyer_86"},
    {.name = "obj_orrimite_purple_r",
     .flipped = 1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_83",
     .spriteAttack = "spr_flyer_84"},
    {.name = "obj_orrimite_purple_l",
     .flipped = -1,
     .pickup = "obj_rubie_1",
     .spriteFly = "spr_flyer_83",
     .spriteAttack = "spr_flyer_84"},
    {.name = "obj_vexdra_r",
     .flipped = 1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_89",
     .spriteAttack = "spr_flyer_89"},
    {.name = "obj_vexdra_l",
     .flipped = -1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_89",
     .spriteAttack = "spr_flyer_89"},
    // The bats, the fish and the gargoyles follow the lantern every step.
    {.name = "obj_nyctobel_r",
     .flipped = 1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_88",
     .spriteAttack = "spr_flyer_88",
     .lantern = FlyerLantern::EveryStep,
     .rooms = {"maldoviq_palace_map1"}},
    {.name = "obj_nyctobel_l",
     .flipped = -1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_88",
     .spriteAttack = "spr_flyer_88",
     .lantern = FlyerLantern::EveryStep,
     .rooms = {"maldoviq_palace_map1"}},
    {.name = "obj_flying_fish_r",
     .flipped = 1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_76",
     .spriteAttack = "spr_flyer_73",
     .lantern = FlyerLantern::EveryStep,
     .rooms = {kEveryRoom},
     .darkens = true},
    {.name = "obj_flying_fish_l",
     .flipped = -1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_76",
     .spriteAttack = "spr_flyer_73",
     .lantern = FlyerLantern::EveryStep,
     .rooms = {kEveryRoom},
     .darkens = true},
    {.name = "obj_gargoyles_r",
     .flipped = 1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_79",
     .spriteAttack = "spr_flyer_80",
     .lantern = FlyerLantern::EveryStep,
     .rooms = {"maldoviq_palace_map2", "maldoviq_palace_map4"}},
    {.name = "obj_gargoyles_l",
     .flipped = -1,
     .pickup = "par_collectable",
     .spriteFly = "spr_flyer_79",
     .spriteAttack = "spr_flyer_80",
     .lantern = FlyerLantern::EveryStep,
     .rooms = {"maldoviq_palace_map4"}},
};

// The Selvorunai: the horizontal flyer's one sprite, the walker's walking and striking sprites.
inline constexpr std::string_view kSelvorunaiSprite = "spr_flyer_91";
inline constexpr std::string_view kSelvorunaiWalkSprite = "spr_flyer_90", kSelvorunaiWalkAttackSprite = "spr_flyer_552";
// The perched Haldrevin.
inline constexpr std::string_view kRoostSprite = "spr_flyer_820";

// A spawner: the flyer object it releases (empty: none), its clock's start and reload, and the
// clock value at which it releases one.
struct FlyerSpawner {
    const char* name;
    std::string_view flyer = {};
    double start = 360, reload = 360, mark = 180;
};

inline constexpr FlyerSpawner kFlyerSpawners[] = {
    {.name = "flying_enemy_spawn_parent"},
    {.name = "flying_enemy_spawn_haldrevin_right", .flyer = "obj_haldrevin_r"},
    {.name = "flying_enemy_spawn_haldrevin_left", .flyer = "obj_haldrevin_l"},
    {.name = "flying_enemy_spawn_haldrevin_small_right", .flyer = "obj_haldrevin_small_r"},
    {.name = "flying_enemy_spawn_haldrevin_small_left", .flyer = "obj_haldrevin_small_l"},
    {.name = "flying_enemy_spawn_spearfish_right", .flyer = "obj_spearfish_r"},
    {.name = "flying_enemy_spawn_spearfish_left", .flyer = "obj_spearfish_l"},
    {.name = "flying_enemy_spawn_ombrisks_right", .flyer = "obj_ombrisk_r"},
    {.name = "flying_enemy_spawn_ombrisks_left", .flyer = "obj_ombrisk_l"},
    {.name = "flying_enemy_spawn_cravvex_right", .flyer = "obj_cravvex_r"},
    {.name = "flying_enemy_spawn_cravvex_left", .flyer = "obj_cravvex_l"},
    {.name = "flying_enemy_spawn_wispallo_yellow_right", .flyer = "obj_wispallo_yellow_r"},
    {.name = "flying_enemy_spawn_wispallo_yellow_left", .flyer = "obj_wispallo_yellow_l"},
    {.name = "flying_enemy_spawn_wispallo_green_right", .flyer = "obj_wispallo_green_r"},
    {.name = "flying_enemy_spawn_wispallo_green_left", .flyer = "obj_wispallo_green_l"},
    {.name = "flying_enemy_spawn_red_orrimite_right", .flyer = "obj_orrimite_red_r"},
    {.name = "flying_enemy_spawn_red_orrimite_left", .flyer = "obj_orrimite_red_l"},
    {.name = "flying_enemy_spawn_purple_Orrimite_right", .flyer = "obj_orrimite_purple_r"},
    {.name = "flying_enemy_spawn_purple_Orrimite_left", .flyer = "obj_orrimite_purple_l"},
    {.name = "flying_enemy_spawn_vexdra_right", .flyer = "obj_vexdra_r"},
    {.name = "flying_enemy_spawn_vexdra_left", .flyer = "obj_vexdra_l"},
    {.name = "flying_enemy_spawn_nyctobel_right", .flyer = "obj_nyctobel_r"},
    {.name = "flying_enemy_spawn_nyctobel_left", .flyer = "obj_nyctobel_l"},
    {.name = "flying_enemy_spawn_flying_fish_right", .flyer = "obj_flying_fish_r"},
    {.name = "flying_enemy_spawn_flying_fish_left", .flyer = "obj_flying_fish_l"},
    {.name = "flying_enemy_spawn_gargoyles_right", .flyer = "obj_gargoyles_r"},
    {.name = "flying_enemy_spawn_gargoyles_left", .flyer = "obj_gargoyles_l"},
    {.name = "flying_enemy_spawn_selvorunii_right", .flyer = "obj_selvorunai_r"},
    {.name = "flying_enemy_spawn_selvorunii_left", .flyer = "obj_selvorunai_l"},
    {.name = "selvorunai_enemy_spawn", .flyer = "obj_selvorunai_vert_r", .reload = 200, .mark = 100},
    {.name = "selvorunai_enemy_spawn_left", .flyer = "obj_selvorunai_vert_l", .start = 180, .reload = 200, .mark = 100},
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
