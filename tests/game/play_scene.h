// A game started in a scenario room with player 0 given the keyboard, and the small reads and
// writes the gameplay tests make on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace gametest {

class PlayScene {
public:
    // reapplyGlobals: set the setup's globals again once the new game has replaced them.
    explicit PlayScene(const GameSetup& setup, bool reapplyGlobals = true) : h(setup) {
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
        // The library gives player 0 the keyboard once it has seen a key (before any player).
        h.Step(2);
        h.Press(90);  // Z
        h.Step();
        // The new game's values replace the presets of the save data: set them again.
        if (reapplyGlobals)
            for (const auto& [name, value] : setup.globals) SetGlobal(name.c_str(), value);
    }
    // A key pressed in the next frame only (Press runs the frame after it too).
    void Tap(int32_t vk) {
        h.Hold(vk);
        h.Step();
        h.Release(vk);
    }
    int32_t Make(int32_t object, double x, double y, double depth = 0) {
        return static_cast<int32_t>(zsc::real(
            h.CallBuiltin("instance_create_depth", {RValue(x), RValue(y), RValue(depth), RValue(object)})));
    }
    // The player on the floor at (x, floorY) after its first step.
    int32_t Standing(double x = 100, double floorY = 200) {
        const int32_t p = Make(asset::obj_player, x, floorY);
        h.Step();
        return p;
    }
    void Set(int32_t id, const char* name, const RValue& v) {
        h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(id)), zsc::str(name), v});
    }
    void SetGlobal(const char* name, const RValue& v) {
        h.CallBuiltin("variable_global_set", {zsc::str(name), v});
    }
    double Num(int32_t id, const char* name) { return zsc::real(h.Var(id, name)); }
    bool Flag(int32_t id, const char* name) { return zsc::truth(h.Var(id, name)); }
    double Global(const char* name) { return zsc::real(h.GlobalValue(name)); }
    std::vector<int32_t> All(const char* object, bool deactivated = false) {
        return h.Instances(object, deactivated);
    }
    size_t Count(const char* object) { return All(object).size(); }
    int32_t One(const char* object) {
        const std::vector<int32_t> all = All(object);
        EXPECT_EQ(all.size(), 1u) << object;
        return all.empty() ? -1 : all[0];
    }
    // The sounds playing now, one entry per voice, in order.
    std::vector<int32_t> Sounds() {
        std::vector<int32_t> out;
        for (const Voice& v : h.PlayingVoices()) out.push_back(v.sound);
        std::sort(out.begin(), out.end());
        return out;
    }
    size_t Voices(int32_t sound) {
        const std::vector<int32_t> s = Sounds();
        return static_cast<size_t>(std::count(s.begin(), s.end(), sound));
    }
    GameHarness h;
};

}  // namespace gametest
