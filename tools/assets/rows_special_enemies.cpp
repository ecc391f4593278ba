// The rows of the ground enemies with behaviour of their own: the fire Oskerrin walkers, the
// stationary fire throwers and their fireball, the stationary Vasquill and the two hands.
//
// Decisions the rows carry:
// - The looks are 16 x 24 with their origin at their centre, as every other ground enemy's, so a
//   sight line from the origin to the height of the player's body slants through it.
// - The hands walk by the plain enemy parent's mover; the fire Oskerrin kinds by the fire parent's.
// - The fireball is a generated 8 x 8 shape of this group, centred on its origin.
#include <string>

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
    {156, "spr_fire_oskerrin_walk", 0xFFE05020},          {157, "spr_fire_oskerrin_walk_reworked", 0xFFE06830},
    {158, "spr_fire_oskerrin_throw", 0xFFF07030},         {159, "spr_fire_oskerrin_throw_reworked", 0xFFF08840},
    {180, "spr_vethgrip", 0xFF70A050},                    {181, "spr_vethgrip_grab", 0xFF80B060},
    {216, "spr_tarngrip", 0xFF507040},                    {528, "spr_tarngrip_grab", 0xFF608050},
};
// Generated shapes of this group.
constexpr int32_t kSprFireball = 880;

struct Body {
    const char* object;
    int32_t sprite;
};
constexpr Body kBodies[] = {
    {"obj_fire_oskerrin_r", 156},      {"obj_fire_oskerrin_l", 156}, {"obj_fire_oskerrin_stat_l", 158},
    {"obj_fire_oskerrin_stat_r", 158}, {"obj_vasquill_stationary", 170}, {"obj_vethgrip", 180},
    {"obj_tarngrip", 216},             {"obj_fire_oskerrin_fire", kSprFireball},
};

bool HasSprite(const AssetTable& t, int32_t index) {
    for (const SpriteRow& s : t.sprites)
        if (s.index == index) return true;
    return false;
}

}  // namespace

void AddSpecialEnemyRows(AssetTable& t) {
    for (const Look& l : kLooks)
        if (!HasSprite(t, l.index))
            t.sprites.push_back({.index = l.index, .name = l.name, .width = 16, .height = 24, .frames = 2,
                                 .originX = 8, .originY = 12, .colour = l.colour, .minFrames = 2});
    t.sprites.push_back({.index = kSprFireball, .name = "spr_fire_oskerrin_fire", .width = 8, .height = 8,
                         .frames = 2, .originX = 4, .originY = 4, .colour = 0xFFFF9020});
    for (const Body& b : kBodies) SetSprite(t, b.object, b.sprite);
    for (ObjectRow& o : t.objects)
        if (o.name == "obj_vethgrip" || o.name == "obj_tarngrip") o.parentName = "par_enemy";

    for (const char* walker : {"obj_fire_oskerrin_r", "obj_fire_oskerrin_l"})
        AddNamedEvents(t, walker, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_ALARM, 2}, {EV_STEP, 0},
                                   {EV_OTHER, 10}, {EV_OTHER, 11}, {EV_OTHER, 40}, {EV_DRAW, 0}});
    for (const char* thrower : {"obj_fire_oskerrin_stat_l", "obj_fire_oskerrin_stat_r"})
        AddNamedEvents(t, thrower, {{EV_CREATE, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_DRAW, 0}});
    AddNamedEvents(t, "obj_fire_oskerrin_fire", {{EV_CREATE, 0}, {EV_STEP, 0}, {EV_OTHER, 40}});
    AddNamedEvents(t, "obj_vasquill_stationary", {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_ALARM, 2},
                                                  {EV_STEP, 0}, {EV_OTHER, 10}, {EV_OTHER, 11}, {EV_OTHER, 40},
                                                  {EV_DRAW, 0}});
    for (const char* hand : {"obj_vethgrip", "obj_tarngrip"})
        AddNamedEvents(t, hand, {{EV_CREATE, 0}, {EV_ALARM, 0}, {EV_ALARM, 1}, {EV_STEP, 0}, {EV_OTHER, 10},
                                 {EV_OTHER, 11}});
}

}  // namespace assets
