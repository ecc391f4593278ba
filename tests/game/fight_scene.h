// A fight set up in a scenario room: a floor of obj_solid along y = 200, the player's objects and
// the weapons left without code (they stand where a test puts them, and the globals their code
// would keep are set by hand), and a fade that stays until the test removes it. The enemy, boss
// and boss-fight tests build their rooms and scenes on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace gametest {

// The floor's height: the player and the bosses stand at this y, enemies 12 pixels above it.
inline constexpr double kFightFloorY = 200;

// What a fight room holds and which objects run no code in it.
struct FightRoom {
    std::string room = "rm_room_6";
    std::optional<int32_t> width{};  // the room's width; none: the table's own
    int32_t floorTo = 384;           // obj_solid every 16 pixels from x 0 up to here; 0: no floor
    bool audio = false;
    // Objects whose events all go: the player's body and its boxes (body, shield, sword, glove and
    // beam), and what a test adds.
    std::vector<int32_t> bare = {asset::obj_player,
                                 asset::obj_player_mask,
                                 asset::obj_player_block_mask,
                                 asset::obj_player_attack,
                                 asset::obj_player_power_glove_attack,
                                 asset::obj_magic_sword_hurt};
    // Objects whose Step events (begin, normal and end) go.
    std::vector<int32_t> stepless{};
    // A further change to the table, made last.
    std::function<void(assets::AssetTable&)> edit{};
};

// The game set up to start in the fight room with these instances (the floor placed after them).
inline GameSetup FightSetup(std::vector<ScenarioInstance> instances, FightRoom r) {
    GameSetup setup;
    setup.startRoom = r.room;
    setup.audio = r.audio;
    for (int32_t x = 0; x < r.floorTo; x += 16)
        instances.push_back({x, static_cast<int32_t>(kFightFloorY), "obj_solid"});
    setup.rooms[r.room] = std::move(instances);
    setup.edit = [r = std::move(r)](assets::AssetTable& t) {
        const auto has = [](const std::vector<int32_t>& list, int32_t index) {
            return std::find(list.begin(), list.end(), index) != list.end();
        };
        for (assets::ObjectRow& o : t.objects) {
            if (has(r.bare, o.index)) o.events.clear();
            // The fade keeps its Create, not the Draw that advances it to a room change.
            if (o.index == asset::obj_fade)
                std::erase_if(o.events, [](const assets::EventRow& e) { return e.type == gamedata::EV_DRAW; });
            if (has(r.stepless, o.index))
                std::erase_if(o.events, [](const assets::EventRow& e) { return e.type == gamedata::EV_STEP; });
        }
        if (r.width)
            for (assets::RoomRow& row : t.rooms)
                if (row.name == r.room) row.width = *r.width;
        if (r.edit) r.edit(t);
    };
    return setup;
}

// Walls at both ends of a floor to x 384 at the height `y`, so walkers and fliers there stay in
// the room.
inline std::vector<ScenarioInstance> Walls(int32_t y) {
    return {{0, y - 16, "obj_solid"}, {368, y - 16, "obj_solid"}};
}

// A scene in a fight room with the globals the player's code would keep set to calm values, and
// the reads and writes the fight tests make on it.
class FightScene : public PlayScene {
public:
    FightScene(const GameSetup& setup, const std::vector<std::pair<const char*, RValue>>& calm) : PlayScene(setup) {
        for (const auto& [name, value] : calm) SetGlobal(name, value);
    }
    // The player's bare body standing at x on the floor, then its body box (unless `body` is
    // false) and its shield box when `shield`; the ids are kept in `player` and `mask`.
    int32_t Player(double x, bool body = true, bool shield = false) {
        player = Make(asset::obj_player, x, kFightFloorY, -400);
        mask = body ? Make(asset::obj_player_mask, x, kFightFloorY, -400) : -1;
        if (shield) Make(asset::obj_player_block_mask, x, kFightFloorY, -400);
        return player;
    }
    // The sword box over an enemy's body.
    void SwordOn(int32_t box, int32_t enemy) {
        Set(box, "x", RValue(Num(enemy, "x") - 12));
        Set(box, "y", RValue(Num(enemy, "y") + 12));
    }
    bool Alive(int32_t id) { return zsc::truth(h.CallBuiltin("instance_exists", {RValue(static_cast<double>(id))})); }
    double Alarm(int32_t id, int32_t n) {
        return zsc::real(h.CallAs(id, "alarm_get", {RValue(static_cast<double>(n))}));
    }
    void Destroy(int32_t idOrObject) { h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(idOrObject))}); }
    // The number of an object's instances.
    size_t N(int32_t object) { return static_cast<size_t>(h.InstanceCount(object)); }
    using PlayScene::Flag;
    bool Flag(const char* global) { return zsc::truth(h.GlobalValue(global)); }
    // The ids of an object's instances not seen before, remembered in `seen` (or by the scene).
    std::vector<int32_t> New(const char* object, std::set<int32_t>& seen) {
        std::vector<int32_t> out;
        for (int32_t id : All(object))
            if (seen.insert(id).second) out.push_back(id);
        return out;
    }
    std::vector<int32_t> New(const char* object) { return New(object, seen_); }

    int32_t player = -1, mask = -1;

private:
    std::set<int32_t> seen_;
};

}  // namespace gametest
