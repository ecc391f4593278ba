// The stand-in world as a game to play: every area room can be reached from the world map through
// the nodes and doors, a locked door opening only once its key can be had somewhere already
// reached; every arrival through a door lands the player at the door that leads back; every exit's
// sign is in view where the player comes into its room and out of a swing's reach and the first
// fight's way; and every area room, entered in the runner with what the table places in it, runs
// without a script error, each boss room with its boss in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/doors.h"
#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"
#include "tools/assets/asset_table.h"

namespace standinworldtest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;
using zsc::truth;

// The key-locked doors and the key each tests (game/doors.cpp).
const std::map<std::string, std::string> kLockedDoors = {
    {"obj_door_tuvo_belko_map1_to_map3", "obj_key_tuvo_belko_map3"},
    {"obj_door_virstenna_palace_map3_to_map4", "obj_key_virstenna_palace_map4"},
    {"obj_door_virstenna_palace_map4_to_map3", "obj_key_virstenna_palace_map4"},
    {"obj_door_virstenna_palace_map4_to_map10_left", "obj_key_virstenna_palace_map10"},
    {"obj_door_virstenna_palace_map4_to_map10_right", "obj_key_virstenna_palace_map10"},
    {"obj_door_virstenna_palace_map8_to_map9", "obj_key_virstenna_palace_map9"},
    {"obj_door_virstenna_palace_map10_to_map11", "obj_key_virstenna_palace_map11"},
    {"obj_door_tressomar_ship_map2_to_map4", "obj_key_tressomar_ship_map4"},
    {"obj_door_salvenor_map1_to_map4", "obj_key_salvenor_map4"},
    {"obj_door_maldoviq_palace_map3_to_map4", "obj_key_maldoviq_palace_map4"},
    {"obj_door_maldoviq_palace_map4_to_map5", "obj_key_maldoviq_palace_map5"},
    {"obj_door_maldoviq_palace_map5_to_map8", "obj_key_maldoviq_palace_map8"},
    {"obj_door_maldoviq_palace_map8_to_map9", "obj_key_maldoviq_palace_map9"},
    {"obj_door_ferrowyn_map1_to_map5", "obj_key_ferrowyn_map5"},
    {"obj_door_ferrowyn_map7_to_map12", "obj_key_ferrowyn_map12"},
    {"obj_door_ferrowyn_map7_to_map13", "obj_key_ferrowyn_map13"},
    {"obj_door_lumarec_lake_map1_to_map4", "obj_key_lumarec_lake_map5"},
    {"obj_door_lumarec_lake_map8_to_map9", "obj_key_lumarec_lake_map9"},
    {"obj_door_lumarec_lake_map9_to_map10", "obj_key_lumarec_lake_map10"},
    {"obj_door_ostrevane_tower_map3_to_map4", "obj_key_ostrevane_tower_map4"},
};

// What makes a key while the game runs, besides a key placed in a room: an object placed in the
// given room (any room when empty), or the instance with the given creation code, which must be an
// enemy that leaves the key as its drop.
struct KeySource {
    std::string key;
    std::string object;  // empty: the creation code below
    std::string room;
    std::string creationCode{};
};
const std::vector<KeySource> kKeySources = {
    // Cutscenes a townsperson's talk starts (game/cutscenes.cpp).
    {"obj_key_ferrowyn_map5", "obj_npc_seffridon", "ostrevane_tower_map2"},
    {"obj_key_ferrowyn_map13", "obj_npc_bastrel_fisherman", "quenvelt_map4"},
    {"obj_key_maldoviq_palace_map4", "obj_npc_duke_prastevin", "virstenna_palace_map11"},
    {"obj_key_virstenna_palace_map10", "obj_npc_lord_almeth", "virstenna_palace_map7"},
    // The duke's chamber trigger (game/keys.cpp) and the lake's spawner (game/enemy_spawners.cpp),
    // whose thrower drops its key (game/ground_enemies.cpp), with its trigger beside it.
    {"obj_key_virstenna_palace_map11", "prastevin_chamber_keytrigger", "virstenna_palace_map10"},
    {"obj_key_lumarec_lake_map9", "enemy_spawn_lumarec2", ""},
    // Bosses (game/wizard_bosses.cpp) and the second stone head (game/stone_heads.cpp).
    {"obj_key_lumarec_lake_map10", "obj_quelmancer", "lumarec_lake_map9"},
    {"obj_key_maldoviq_palace_map9", "obj_thraxivar", "maldoviq_palace_map8"},
    {"obj_key_maldoviq_palace_map5", "obj_stone_head_b", "maldoviq_palace_map4"},
    // Drops that rooms' instance code gives (game/rooms.cpp).
    {"obj_key_tuvo_belko_map3", "", "tuvo_belko_map2", "zsc_RoomCC_tuvo_belko_map2_0_Create"},
    {"obj_key_virstenna_palace_map4", "", "virstenna_palace_map3", "zsc_RoomCC_virstenna_palace_map3_0_Create"},
    {"obj_key_maldoviq_palace_map8", "", "maldoviq_palace_map7", "zsc_RoomCC_maldoviq_palace_map7_3_Create"},
};

bool Descends(const assets::AssetTable& t, std::string object, const std::string& ancestor) {
    for (int depth = 0; depth < 16 && !object.empty(); ++depth) {
        if (object == ancestor) return true;
        std::string parent;
        for (const assets::ObjectRow& o : t.objects)
            if (o.name == object) parent = o.parentName;
        object = parent;
    }
    return false;
}

TEST(StandInWorld, EveryAreaRoomIsReachedThroughNodesAndDoorsWithEveryLockedDoorsKeyToBeHad) {
    const assets::AssetTable t = assets::BuildAssetTable();
    const auto roomOf = [&](const std::string& name) {
        for (size_t r = 0; r < t.rooms.size(); ++r)
            if (t.rooms[r].name == name) return static_cast<int32_t>(r);
        ADD_FAILURE() << "no room " << name;
        return -1;
    };
    const auto placedIn = [&](int32_t room, const std::string& object) {
        for (const assets::RoomInstanceRow& i : t.rooms[static_cast<size_t>(room)].instances)
            if (i.object == object) return true;
        return false;
    };
    std::map<std::string, const assets::SpawnRow*> spawnOf;
    for (const assets::SpawnRow& s : t.spawns) spawnOf[s.object] = &s;

    // Every world-map node leads into its area's first room (the controller makes the locked ones
    // as the areas are unlocked).
    std::set<int32_t> reached;
    for (const assets::ObjectRow& o : t.objects)
        if (o.name.rfind("obj_world_", 0) == 0 && spawnOf.count(o.name)) reached.insert(spawnOf[o.name]->room);
    ASSERT_EQ(reached.size(), 15u);

    // Keys had: placed in a reached room, or made by a source placed there; then the doors their
    // keys open. Until nothing more opens.
    std::set<std::string> had;
    for (bool more = true; more;) {
        more = false;
        for (const int32_t r : std::set<int32_t>(reached)) {
            for (const assets::RoomInstanceRow& i : t.rooms[static_cast<size_t>(r)].instances)
                if (i.object.rfind("obj_key_", 0) == 0) more |= had.insert(i.object).second;
            for (const KeySource& s : kKeySources) {
                if (!s.room.empty() && roomOf(s.room) != r) continue;
                bool made = false;
                if (!s.object.empty()) made = placedIn(r, s.object);
                for (const assets::RoomInstanceRow& i : t.rooms[static_cast<size_t>(r)].instances)
                    if (!s.creationCode.empty() && i.creationCode == s.creationCode)
                        made = Descends(t, i.object, "par_enemy");
                if (made) more |= had.insert(s.key).second;
            }
            for (const assets::RoomInstanceRow& i : t.rooms[static_cast<size_t>(r)].instances) {
                const auto spawn = spawnOf.find(i.object);
                if (spawn == spawnOf.end() || i.object.rfind("obj_world_", 0) == 0) continue;
                const auto lock = kLockedDoors.find(i.object);
                if (lock != kLockedDoors.end() && !had.count(lock->second)) continue;
                more |= reached.insert(spawn->second->room).second;
            }
        }
    }
    for (int32_t r = roomOf("quenvelt_map1"); r <= roomOf("cendrollo_swamp_map3"); ++r)
        EXPECT_TRUE(reached.count(r)) << t.rooms[static_cast<size_t>(r)].name << " is not reached";
    for (const auto& [door, key] : kLockedDoors) EXPECT_TRUE(had.count(key)) << key << " for " << door;
    // The lake's spawner makes its group only once a trigger beside it has been touched.
    for (const assets::RoomRow& room : t.rooms)
        for (const assets::RoomInstanceRow& i : room.instances)
            if (Descends(t, i.object, "enemy_spawn_parent")) {
                bool trigger = false;
                for (const assets::RoomInstanceRow& j : room.instances) trigger |= j.object == "enemy_spawn_trigger_a";
                EXPECT_TRUE(trigger) << room.name;
            }
}

// No enemy stands where the player comes into a room, nor on a door: a walker or a flyer keeps
// 48 pixels from every entry point (across, and from the floor the player falls to there).
TEST(StandInWorld, NoEnemyStandsAtAnEntryPointOrOnADoor) {
    const assets::AssetTable t = assets::BuildAssetTable();
    for (size_t r = 8; r <= 83; ++r) {
        const assets::RoomRow& room = t.rooms[r];
        std::vector<int32_t> entries, doors;
        for (const assets::SpawnRow& s : t.spawns)
            if (s.room == static_cast<int32_t>(r)) entries.push_back(s.x);
        for (const assets::RoomInstanceRow& i : room.instances)
            if (Descends(t, i.object, "par_door")) doors.push_back(i.x);
        for (const assets::RoomInstanceRow& i : room.instances) {
            // The instances with creation code of the first area stand high in their rooms.
            if (!Descends(t, i.object, "par_enemy") || i.y < room.height / 2) continue;
            for (const int32_t x : entries) EXPECT_GE(std::abs(i.x - x), 48) << room.name << " " << i.object;
            for (const int32_t x : doors) EXPECT_GE(std::abs(i.x - x), 24) << room.name << " " << i.object;
        }
    }
}

// A mask's box (inclusive pixels) for an object standing at (x, y), from its mask or sprite.
struct Box {
    int32_t left, top, right, bottom;
    bool Meets(const Box& o) const { return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom; }
};
Box MaskAt(const assets::AssetTable& t, const std::string& object, int32_t x, int32_t y) {
    int32_t sprite = -1;
    for (const assets::ObjectRow& o : t.objects)
        if (o.name == object) sprite = o.mask >= 0 ? o.mask : o.sprite;
    for (const assets::SpriteRow& s : t.sprites)
        if (s.index == sprite) {
            const bool whole = s.bbox.right < 0;
            const int32_t left = x - s.originX + (whole ? 0 : s.bbox.left);
            const int32_t top = y - s.originY + (whole ? 0 : s.bbox.top);
            return {left, top, x - s.originX + (whole ? s.width - 1 : s.bbox.right),
                    y - s.originY + (whole ? s.height - 1 : s.bbox.bottom)};
        }
    ADD_FAILURE() << object << " has no mask";
    return {x, y, x, y};
}

// Every door's arrival, as the runner would play it: the player appears at the door's spawn
// point, falls straight down onto the first block below it, and stands there touching exactly
// one door, the door of that room that leads back. The two one-way doors of the game (no door
// leads back from where they go) may land on no door, never on two.
TEST(StandInWorld, EveryArrivalThroughADoorLandsAtTheDoorThatLeadsBack) {
    const assets::AssetTable t = assets::BuildAssetTable();
    std::map<std::string, const game::DoorRow*> rowOf;
    for (const game::DoorRow& d : game::Doors()) rowOf[d.object] = &d;
    std::map<std::string, int32_t> roomOf;  // where each door stands
    for (size_t r = 0; r < t.rooms.size(); ++r)
        for (const assets::RoomInstanceRow& i : t.rooms[r].instances)
            if (rowOf.count(i.object)) roomOf[i.object] = static_cast<int32_t>(r);
    const std::set<std::string> oneWay = {"obj_autodoor_maldoviq_palace_map5_to_map6",
                                          "obj_door_maldoviq_palace_map6_to_map2"};
    ASSERT_EQ(rowOf.size(), 124u);
    for (const auto& [name, door] : rowOf) {
        ASSERT_TRUE(roomOf.count(name)) << name << " stands in no room";
        const int32_t from = roomOf[name];
        const assets::RoomRow& room = t.rooms.at(static_cast<size_t>(door->room));
        // The ground below the spawn point; the player appears clear of every block.
        const Box atSpawn = MaskAt(t, "obj_player", door->spawnX, door->spawnY);
        int32_t ground = room.height;
        for (const assets::RoomInstanceRow& i : room.instances) {
            if (i.object != "obj_solid") continue;
            const Box block = MaskAt(t, i.object, i.x, i.y);
            EXPECT_FALSE(block.Meets(atSpawn)) << name << " puts the player into a block at " << i.x << ", " << i.y;
            if (block.top > atSpawn.bottom && block.left <= atSpawn.right && atSpawn.left <= block.right)
                ground = std::min(ground, block.top);
        }
        ASSERT_LT(ground, room.height) << name << ": nothing to land on";
        const Box standing = MaskAt(t, "obj_player", door->spawnX, ground);
        std::vector<std::string> touched;
        bool wayBack = false;
        for (const assets::RoomInstanceRow& i : room.instances) {
            const auto other = rowOf.find(i.object);
            if (other == rowOf.end()) continue;
            wayBack |= other->second->room == from;
            if (MaskAt(t, i.object, i.x, i.y).Meets(standing)) touched.push_back(i.object);
        }
        if (!wayBack) {
            EXPECT_TRUE(oneWay.count(name)) << name << " has no way back";
            EXPECT_LE(touched.size(), 1u) << name;
            continue;
        }
        ASSERT_EQ(touched.size(), 1u) << name << " lands at " << door->spawnX << ", " << ground << " in " << room.name
                                      << " touching " << touched.size() << " doors";
        EXPECT_EQ(rowOf[touched[0]]->room, from) << name << " lands at " << touched[0];
    }
}

// Through a door and back in the runner: the player stands at the door of the other room that
// leads back, and once through that one, at the door first used; among them a door on a ledge
// (the fourth palace room's way to the fifth). (Doors a few pixels apart are checked over the
// whole table above.)
TEST(StandInWorld, ThroughADoorAndBackThePlayerStandsAtTheDoorUsed) {
    constexpr int32_t vk_c = 67;  // the door input of the first presentation
    struct Case {
        const char* room;
        const char* door;
        const char* back;
    };
    const Case cases[] = {
        {"quenvelt_map1", "obj_door_quenvelt_map1_to_map2", "obj_door_quenvelt_map2_to_map1"},
        {"virstenna_palace_map5", "obj_door_virstenna_palace_map5_to_map4", "obj_door_virstenna_palace_map4_to_map5"},
    };
    for (const Case& c : cases) {
        GameSetup setup;
        setup.startRoom = c.room;
        setup.audio = false;
        setup.globals = {{"maldoviq_palace_map5_key", RValue(true)}};
        GameHarness h(setup);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        h.Step(2);
        const auto num = [&](int32_t id, const char* name) { return real(h.Var(id, name)); };
        const auto one = [&](const char* object) {
            const std::vector<int32_t> all = h.Instances(object);
            return all.size() == 1 ? all[0] : -1;
        };
        // The player, standing at rest in front of the door.
        int32_t door = one(c.door);
        ASSERT_GE(door, 0) << c.room;
        if (h.Instances("obj_player").empty())
            h.CallBuiltin("instance_create_depth", {RValue(num(door, "x")), RValue(num(door, "y")), RValue(-400.0),
                                                    RValue(static_cast<double>(asset::obj_player))});
        // Through a door: the door input pressed while the player stands at rest, until the player
        // has come to rest in the room the door leads to, the fade over.
        const auto through = [&](const char* to) {
            const int32_t target = h.Room(to);
            for (int i = 0; i < 900; ++i) {
                const int32_t p = one("obj_player");
                const bool still = p >= 0 && num(p, "vspd") == 0 && h.Instances("obj_fade").empty();
                if (still && h.CurrentRoom() == target) return p;
                if (still && i % 10 == 0)
                    h.Press(vk_c);
                else
                    h.Step();
            }
            const int32_t p = one("obj_player");
            ADD_FAILURE() << c.door << ": never at rest in " << to << " (in room " << h.CurrentRoom() << ", the player "
                          << (p >= 0 ? std::to_string(num(p, "x")) + ", " + std::to_string(num(p, "y")) + " falling at " +
                                           std::to_string(num(p, "vspd"))
                                     : std::string("gone"))
                          << ")";
            return -1;
        };
        std::string other;
        for (const game::DoorRow& d : game::Doors())
            if (std::string(d.object) == c.door) other = h.Table().rooms.at(static_cast<size_t>(d.room)).name;
        int32_t p = through(other.c_str());
        ASSERT_GE(p, 0);
        const int32_t back = one(c.back);
        ASSERT_GE(back, 0) << other;
        EXPECT_TRUE(truth(h.CallAs(p, "place_meeting", {RValue(num(p, "x")), RValue(num(p, "y")), RValue(back)})))
            << c.door << ": the player at " << num(p, "x") << ", " << num(p, "y") << ", the door back at "
            << num(back, "x") << ", " << num(back, "y");
        p = through(c.room);
        ASSERT_GE(p, 0);
        door = one(c.door);
        EXPECT_TRUE(truth(h.CallAs(p, "place_meeting", {RValue(num(p, "x")), RValue(num(p, "y")), RValue(door)})))
            << c.back << ": the player at " << num(p, "x") << ", " << num(p, "y") << ", the door used at "
            << num(door, "x") << ", " << num(door, "y");
        EXPECT_LE(std::abs(num(p, "x") - num(door, "x")), 8) << c.door;
        EXPECT_EQ(h.ErrorOutput(), "") << c.door;
    }
}

// The exits' signs in the table: all 27 stand in their area's rooms; no point where the player
// comes into a room is within a sword swing of one (the blade reaches 24 pixels ahead, either way;
// 40 leaves a step or two), nor are two signs within a swing of each other; and no enemy stands
// between the room's arrival point and a sign, nor within 64 pixels beyond it, so that the room's
// first fight takes place before the sign (the runner's test below sees the rest on arrival).
TEST(StandInWorld, NoExitSignIsWithinASwingOfAnEntryPointNorInTheWayOfTheFirstFight) {
    const assets::AssetTable t = assets::BuildAssetTable();
    std::set<std::string> exits, placed;
    for (const assets::ObjectRow& o : t.objects)
        if (o.name.rfind("obj_tt_", 0) == 0 && o.name.size() > 7 && o.name.ends_with("_to_map")) exits.insert(o.name);
    ASSERT_EQ(exits.size(), 27u);
    for (size_t r = 0; r < t.rooms.size(); ++r) {
        const assets::RoomRow& room = t.rooms[r];
        int32_t arrival = -1;
        std::vector<int32_t> entries;
        for (const assets::SpawnRow& s : t.spawns)
            if (s.room == static_cast<int32_t>(r)) {
                entries.push_back(s.x);
                if (arrival < 0 || s.object.rfind("obj_world_", 0) == 0) arrival = s.x;
            }
        std::vector<Box> signs;
        for (const assets::RoomInstanceRow& i : room.instances) {
            if (!exits.count(i.object)) continue;
            SCOPED_TRACE(room.name + " " + i.object);
            EXPECT_TRUE(placed.insert(i.object).second) << "placed twice";
            ASSERT_GE(arrival, 0) << "no way into the room";
            const Box sign = MaskAt(t, i.object, i.x, i.y);
            for (const int32_t x : entries) {
                const int32_t gap = x < sign.left ? sign.left - x : x > sign.right ? x - sign.right : 0;
                EXPECT_GE(gap, 40) << "the entry point at " << x << ", the sign " << sign.left << " to " << sign.right;
            }
            for (const Box& other : signs)
                EXPECT_GE(std::max(sign.left, other.left) - std::min(sign.right, other.right), 40) << "two signs";
            signs.push_back(sign);
            const bool right = sign.left > arrival;
            for (const assets::RoomInstanceRow& e : room.instances) {
                if (!Descends(t, e.object, "par_enemy")) continue;
                const bool beyond = right ? e.x >= sign.right + 64 : e.x <= sign.left - 64;
                const bool otherSide = right ? e.x < arrival : e.x > arrival;
                EXPECT_TRUE(beyond || otherSide) << e.object << " at " << e.x << ", the arrival at " << arrival
                                                 << ", the sign " << sign.left << " to " << sign.right;
            }
        }
    }
    EXPECT_EQ(placed, exits);
}

// Every exit's room entered as the world map or its door enters it, the player at the arrival
// point in the runner: once landed, the sign stands wholly in the view, and a strike facing each
// way (the blade seen out) leaves the player in the room, no fade begun.
TEST(StandInWorld, OnArrivalEveryExitSignIsInViewAndAStrikeEitherWayStaysInTheRoom) {
    constexpr int32_t vk_left = 37, vk_right = 39, vk_down = 40, vk_x = 88, vk_z = 90;
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.audio = false;
    setup.rooms["rm_room_6"] = {};
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    for (const assets::ObjectRow& o : h.Table().objects)
        if (o.name.rfind("cs_", 0) == 0) h.CallBuiltin("variable_global_set", {zsc::str(("csa_" + o.name.substr(3)).c_str()), RValue(-1.0)});
    h.CallScript("default_variables");
    h.CallBuiltin("variable_global_set", {zsc::str("lang"), RValue(0.0)});
    h.CallBuiltin("variable_global_set", {zsc::str("font_type"), RValue(0.0)});
    h.CallScript("scr_font");
    const assets::AssetTable& t = h.Table();
    for (int32_t r = h.Room("quenvelt_map1"); r <= h.Room("cendrollo_swamp_map3"); ++r) {
        const assets::RoomRow& room = t.rooms[static_cast<size_t>(r)];
        std::vector<const assets::RoomInstanceRow*> signs;
        for (const assets::RoomInstanceRow& i : room.instances)
            if (i.object.rfind("obj_tt_", 0) == 0) signs.push_back(&i);
        if (signs.empty()) continue;
        SCOPED_TRACE(room.name);
        const assets::SpawnRow* arrival = nullptr;
        for (const assets::SpawnRow& s : t.spawns)
            if (s.room == r && (!arrival || s.object.rfind("obj_world_", 0) == 0)) arrival = &s;
        ASSERT_NE(arrival, nullptr);
        h.CallBuiltin("instance_activate_all", {});
        h.CallBuiltin("variable_global_set", {zsc::str("player_spawn_x"), RValue(static_cast<double>(arrival->x))});
        h.CallBuiltin("variable_global_set", {zsc::str("player_spawn_y"), RValue(static_cast<double>(arrival->y))});
        h.CallBuiltin("variable_global_set", {zsc::str("room_destination"), RValue(static_cast<double>(r))});
        h.CallBuiltin("room_goto", {RValue(static_cast<double>(r))});
        h.Step(2);
        ASSERT_EQ(h.CurrentRoom(), r);
        // A story scene the room starts on arrival is moved on to its end; then the player comes
        // in (as the game controller makes it, once no scene runs) and lands.
        for (int step = 0; step < 3000 && !h.Instances("par_cutscene").empty(); ++step)
            step % 30 == 0 ? h.Press(vk_z) : h.Step();
        ASSERT_EQ(h.CurrentRoom(), r);
        if (h.Instances("obj_player", true).empty())
            h.CallBuiltin("instance_create_depth", {RValue(static_cast<double>(arrival->x)), RValue(static_cast<double>(arrival->y)),
                                                    RValue(0.0), RValue(static_cast<double>(asset::obj_player))});
        h.Press(vk_down);  // the first key the game sees gives player 0 the keyboard
        h.Step(60);
        const gametest::Camera view = h.ViewCamera();
        for (const assets::RoomInstanceRow* i : signs) {
            const Box sign = MaskAt(t, i->object, i->x, i->y);
            EXPECT_TRUE(sign.left >= view.x && sign.right < view.x + view.width && sign.top >= view.y &&
                        sign.bottom < view.y + view.height)
                << i->object << " at " << sign.left << ", " << sign.top << "; the view at " << view.x << ", " << view.y;
        }
        for (const int32_t facing : {vk_left, vk_right}) {
            h.Press(facing);
            h.Hold(vk_x);
            bool swung = false;
            for (int step = 0; step < 6; ++step) {
                h.Step();
                for (const int32_t box : h.Instances("obj_player_attack"))
                    swung |= (real(h.Var(box, "image_xscale")) < 0) == (facing == vk_left);
            }
            h.Release(vk_x);
            h.Step(30);
            const char* way = facing == vk_left ? "left" : "right";
            if (!h.Instances("obj_fade").empty() || h.CurrentRoom() != r) {
                ADD_FAILURE() << "a strike facing " << way << " fired an exit";
                break;
            }
            EXPECT_TRUE(swung) << "no swing facing " << way;
        }
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    }
}

// Every area room entered as the game enters it, with what the table places there: a few seconds
// later the run goes on without a script error, and each boss room holds its boss.
TEST(StandInWorld, EveryAreaRoomRunsWithItsPlacementsAndEachBossRoomHoldsItsBoss) {
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.audio = false;
    setup.rooms["rm_room_6"] = {};
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // A new game's progress: no boss beaten, no key taken; cutscenes play no voice.
    for (const assets::ObjectRow& o : h.Table().objects)
        if (o.name.rfind("cs_", 0) == 0) h.CallBuiltin("variable_global_set", {zsc::str(("csa_" + o.name.substr(3)).c_str()), RValue(-1.0)});
    h.CallScript("default_variables");
    const std::map<std::string, std::vector<std::string>> bosses = {
        {"ferrowyn_map12", {"obj_sethrawn"}},
        {"fairy_pool", {"obj_witch_a", "obj_witch_b", "obj_witch_c"}},
        {"ostrevane_tower_map3", {"obj_iron_varkhelm"}},
        {"lumarec_lake_map9", {"obj_quelmancer"}},
        {"virstenna_palace_map6", {"obj_vorlisk"}},
        {"shrine_of_brellin_map3", {"obj_druvane"}},
        {"kelsibor_cave_map2", {"obj_triskarn", "obj_triskarn_head_l", "obj_triskarn_head_shoot_l",
                                "obj_triskarn_head_shoot_r"}},
        {"salvenor_map3", {"obj_noctivel"}},
        {"maldoviq_palace_map8", {"obj_thraxivar"}},
    };
    for (int32_t r = h.Room("quenvelt_map1"); r <= h.Room("cendrollo_swamp_map3"); ++r) {
        const std::string name = h.Table().rooms[static_cast<size_t>(r)].name;
        h.CallBuiltin("instance_activate_all", {});
        h.CallBuiltin("room_goto", {RValue(static_cast<double>(r))});
        h.Step(2);
        ASSERT_EQ(h.CurrentRoom(), r) << name;
        if (const auto b = bosses.find(name); b != bosses.end()) {
            for (const std::string& boss : b->second) EXPECT_EQ(h.Instances(boss, true).size(), 1u) << name << " " << boss;
        }
        // The player where a door or a node puts it in this room.
        for (const assets::SpawnRow& spawn : h.Table().spawns)
            if (spawn.room == r) {
                h.CallBuiltin("variable_global_set", {zsc::str("player_spawn_x"), RValue(static_cast<double>(spawn.x))});
                h.CallBuiltin("variable_global_set", {zsc::str("player_spawn_y"), RValue(static_cast<double>(spawn.y))});
                if (h.Instances("obj_player").empty())
                    h.CallBuiltin("instance_create_depth", {RValue(static_cast<double>(spawn.x)),
                                                            RValue(static_cast<double>(spawn.y)), RValue(0.0),
                                                            RValue(static_cast<double>(asset::obj_player))});
                break;
            }
        h.Step(180);
        ASSERT_TRUE(h.Running()) << name << ": " << h.ErrorOutput();
    }
}

}  // namespace
}  // namespace standinworldtest
