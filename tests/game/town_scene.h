// The townsfolk's scenario room: a floor along y = 200 with walls at its ends, the cutscenes'
// voices silent, a player stand-in whose only state is the `attack` flag, and the reads a talk
// test makes (the cutscene that runs, the talk lock's alarm).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace townsfolktest {

constexpr const char* kRoom = "rm_room_6";
constexpr int32_t kFloorY = 200;

struct Options {
    const char* room = kRoom;
    bool floor = true;
    // The player is a stand-in whose only state is the `attack` flag the test sets, and the sword's
    // hit box keeps no Step of its own, so a box the test lays down stays where it is.
    bool standIn = true;
    bool audio = false;
};

// A room with a floor along y = 200 (and walls at its ends) and the given instances. The table
// gains `gametest_walker`, a child of the townsfolk parent that counts its user events in the
// globals gametest_user0 and gametest_user1.
gametest::GameSetup Town(std::vector<gametest::ScenarioInstance> instances,
                         std::vector<std::pair<std::string, RValue>> globals = {}, Options o = {});

class Scene : public gametest::PlayScene {
public:
    using PlayScene::PlayScene;
    // The sword's hit box laid over an instance: it reaches right of its origin and hangs 12 to 28
    // pixels above it, so from 12 pixels below the instance's feet it covers their lowest 16 rows.
    int32_t Strike(int32_t target, bool attack = true) {
        SetGlobal("attack", RValue(attack));
        return Make(asset::obj_player_attack, Num(target, "x"), Num(target, "y") + 12);
    }
    // The cutscene that runs (one at most), or -1.
    int32_t Cutscene() {
        const std::vector<int32_t> all = h.Instances("par_cutscene");
        EXPECT_LE(all.size(), 1u);
        return all.empty() ? -1 : all[0];
    }
    std::string CutsceneName() {
        const int32_t cs = Cutscene();
        return cs < 0 ? "" : inputtest::Text(h.CallBuiltin("object_get_name", {h.Var(cs, "object_index")}));
    }
    // The cutscene ends as its skip ends it: the world back, the cutscene gone.
    void EndCutscene() {
        h.CallBuiltin("instance_activate_all");
        h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::par_cutscene))});
        h.CallBuiltin("instance_destroy", {RValue(static_cast<double>(asset::obj_subtitles))});
    }
    double Alarm(int32_t id) { return zsc::real(h.CallAs(id, "alarm_get", {RValue(0.0)})); }
    void SetAlarm(int32_t id, double v) { h.CallAs(id, "alarm_set", {RValue(0.0), RValue(v)}); }
    bool Active(int32_t id) { return zsc::truth(h.CallBuiltin("instance_exists", {RValue(static_cast<double>(id))})); }
    // Instances of the object, deactivated ones included.
    size_t Present(const char* object) { return h.Instances(object, true).size(); }
};

}  // namespace townsfolktest
