// The rows of the ground enemy kinds beyond the Fenwyse and the Tesmulan: their events, the
// looks they draw (each kind its own colour, two frames), the thrown rock and the spears, the
// spawn markers and the room spawners.
//
// Decisions the rows carry:
// - Every enemy look is 16 x 24 with its origin at its centre, as the first families' looks: a
//   line of throw from it to the height of the player's feet slants through the player's body.
//   An enemy's own sprite is its walking (or standing) look and gives its mask.
// - The spawn markers are unseen blocks; the spawners have no shape.
#include <string>
#include <vector>

#include "tools/assets/asset_table.h"

namespace assets {

namespace {

using namespace gamedata;

struct Look {
    int32_t index;
    const char* name;
    uint32_t colour;
};

// Looks the enemies' code names by index.
constexpr Look kLooks[] = {
    {109, "spr_gruskett_attack", 0xFF7A6A30},   {110, "spr_gruskett_stand", 0xFF8A7A40},
    {111, "spr_gruskett_throw", 0xFF9A8A50},    {113, "spr_gruskett_walk", 0xFF6A5A20},
    {114, "spr_gruskett_walk_throw", 0xFFAA9A60}, {115, "spr_gruskett_walk_spear", 0xFF5A4A10},
    {134, "spr_kelbrin_walk", 0xFF30A0A0},      {135, "spr_kelbrin_attack", 0xFF40B0B0},
    {136, "spr_boars", 0xFF805030},             {137, "spr_bots", 0xFF707080},
    {138, "spr_helvacor_walk", 0xFFA03030},     {139, "spr_helvacor_attack", 0xFFB04040},
    {140, "spr_spindrax_walk", 0xFF303030},     {144, "spr_spindrax_attack", 0xFF404040},
    {146, "spr_ulgarraths_attack", 0xFF50A050}, {148, "spr_ulgarraths_walk", 0xFF409040},
    {167, "spr_yervassil_walk", 0xFFC08030},    {168, "spr_yervassil_attack", 0xFFD09040},
    {169, "spr_zibbran", 0xFF9050C0},           {170, "spr_vasquill_walk", 0xFF6080C0},
    {172, "spr_vasquill_throw", 0xFF7090D0},    {176, "spr_oskerrin_walk", 0xFFE06060},
    {177, "spr_oskerrin_walk_reworked", 0xFFE07070}, {178, "spr_oskerrin_attack", 0xFFF08080},
    {179, "spr_oskerrin_attack_reworked", 0xFFF09090}, {185, "spr_quimbrel_wait", 0xFF2060E0},
    {186, "spr_quimbrel_throw", 0xFF3070F0},
};
constexpr int32_t kSprSpear = 193;
// Generated shapes of this group.
constexpr int32_t kSprVasquillRock = 740;
constexpr int32_t kSprBlock = 600;  // the level blocks' 16 x 16 square

struct Body {
    const char* object;
    int32_t sprite;
};
constexpr Body kBodies[] = {
    {"obj_helvacor_r", 138},  {"obj_helvacor_l", 138},   {"obj_oskerrin_r", 176},
    {"obj_oskerrin_l", 176},  {"obj_kelbrin_r", 134},    {"obj_kelbrin_l", 134},
    {"obj_ulgarraths_r", 148}, {"obj_ulgarraths_l", 148}, {"obj_bots_r", 137},
    {"obj_bots_l", 137},      {"obj_bots_special_fendrosh_area_3", 137}, {"obj_spindrax_r", 140},
    {"obj_spindrax_l", 140},  {"obj_zibbran_r", 169},    {"obj_zibbran_l", 169},
    {"obj_yervassil_r", 167}, {"obj_yervassil_l", 167},  {"obj_boars_l", 136},
    {"obj_boars_r", 136},     {"obj_gruskett_r", 113},   {"obj_gruskett_l", 113},
    {"obj_gruskett_walk_throw_r", 115}, {"obj_gruskett_walk_throw_l", 115},
    {"obj_vasquill_r", 170},  {"obj_vasquill_l", 170},   {"obj_gruskett_throw_stat_l", 110},
    {"obj_gruskett_throw_stat_r", 110}, {"obj_gruskett_throw_stat_r_lumarecKey", 110},
    {"obj_quimbrel_r", 185},  {"obj_quimbrel_l", 185},
};

constexpr const char* kWalkers[] = {
    "obj_helvacor_r", "obj_helvacor_l", "obj_oskerrin_r",  "obj_oskerrin_l",  "obj_kelbrin_r",
    "obj_kelbrin_l",  "obj_ulgarraths_r", "obj_ulgarraths_l", "obj_bots_r",   "obj_bots_l",
    "obj_bots_special_fendrosh_area_3", "obj_spindrax_r", "obj_spindrax_l", "obj_zibbran_r", "obj_zibbran_l",
    "obj_yervassil_r", "obj_yervassil_l", "obj_boars_l",   "obj_boars_r",     "obj_gruskett_r",
    "obj_gruskett_l",
};
constexpr const char* kWalkingThrowers[] = {"obj_gruskett_walk_throw_r", "obj_gruskett_walk_throw_l", "obj_vasquill_r",
                                            "obj_vasquill_l"};
constexpr const char* kStationaryThrowers[] = {"obj_gruskett_throw_stat_l", "obj_gruskett_throw_stat_r",
                                               "obj_gruskett_throw_stat_r_lumarecKey", "obj_quimbrel_r",
                                               "obj_quimbrel_l"};
constexpr const char* kSpawners[] = {"enemy_spawn_parent",    "enemy_spawn_ferrowyn_1", "enemy_spawn_ferrowyn_2",
                                     "enemy_spawn_ferrowyn_3", "enemy_spawn_lumarec1",  "enemy_spawn_lumarec2",
                                     "enemy_spawn_maldoviq_1"};
constexpr const char* kTriggers[] = {"enemy_spawn_trigger_a", "enemy_spawn_trigger_b", "enemy_spawn_trigger_c"};

ObjectRow* Find(AssetTable& t, const std::string& name) {
    for (ObjectRow& o : t.objects)
        if (o.name == name) return &o;
    return nullptr;
}

bool HasSprite(const AssetTable& t, int32_t index) {
    for (const SpriteRow& s : t.sprites)
        if (s.index == index) return true;
    return false;
}

}  // namespace

void AddGroundEnemyKindRows(AssetTable& t) {
    // The looks (a look another owner already made stays as it is).
    for (const Look& l : kLooks)
        if (!HasSprite(t, l.index))
            t.sprites.push_back({.index = l.index, .name = l.name, .width = 16, .height = 24, .frames = 2,
                                 .originX = 8, .originY = 12, .colour = l.colour, .minFrames = 2});
    t.sprites.push_back({.index = kSprSpear, .name = "spr_spear", .width = 12, .height = 4, .frames = 2, .originX = 6,
                         .originY = 2, .colour = 0xFFC0C0C0});
    t.sprites.push_back({.index = kSprVasquillRock, .name = "spr_vasquill_rock", .width = 6, .height = 6,
                         .originX = 3, .originY = 3, .colour = 0xFF806050});
    for (const Body& b : kBodies)
        if (ObjectRow* o = Find(t, b.object)) o->sprite = b.sprite;
    for (const char* spear : {"obj_spear", "obj_spear_walk"})
        if (ObjectRow* o = Find(t, spear)) o->sprite = kSprSpear;
    if (ObjectRow* o = Find(t, "obj_vasquill_rock")) o->sprite = kSprVasquillRock;
    for (const char* trigger : kTriggers)
        if (ObjectRow* o = Find(t, trigger)) {
            o->sprite = kSprBlock;
            o->visible = false;
        }

    for (const char* walker : kWalkers)
        AddNamedEvents(t, walker, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_OTHER, 10}, {EV_OTHER, 11},
                           {EV_DRAW, 0}});
    for (const char* thrower : kWalkingThrowers)
        AddNamedEvents(t, thrower, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_ALARM, 2}, {EV_STEP, 0}, {EV_OTHER, 10},
                            {EV_OTHER, 11}, {EV_OTHER, 40}, {EV_DRAW, 0}});
    for (const char* thrower : kStationaryThrowers)
        AddNamedEvents(t, thrower, {{EV_CREATE, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_OTHER, 40}, {EV_DRAW, 0}});
    AddNamedEvents(t, "obj_vasquill_rock", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 40}});
    AddNamedEvents(t, "obj_spear", {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_STEP, 0}, {EV_OTHER, 40}, {EV_DRAW, 0}});
    AddNamedEvents(t, "obj_spear_walk", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 40}, {EV_DRAW, 0}});
    for (const char* spawner : kSpawners) AddNamedEvents(t, spawner, {{EV_CREATE, 0}, {EV_STEP, 0}});
    for (const char* trigger : kTriggers) AddNamedEvents(t, trigger, {{EV_STEP, 0}});

    for (const char* script : {"ai_multi_hit_ground_enemy", "ai_multi_hit_ground_enemy_throw"})
        t.scripts.push_back({.name = std::string("__") + script, .functions = {{script}}});
}

}  // namespace assets
