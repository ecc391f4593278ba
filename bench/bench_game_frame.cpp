// One whole frame of the stand-in game in a busy room, against the 16.7 ms frame budget: the
// player with its code, 120 ground enemies of every kind along a floor, 30 flyers and spawners of
// them, the 10 hazard spawners, platforms riding their tracks, the dark room's veil and the
// projectiles that the throwers keep in flight. The runner runs headless (SDL's off-screen driver
// on Mesa's software GL) on the game tests' harness; each iteration is one full frame: every
// event of the step passes, every Draw and Draw GUI, the present. Target: under 10% of the budget
// (1.67 ms) on one core (run it under `taskset -c N`).
//
// BM_GameFrame_StandInBusiestRoom runs the stand-in game's own busiest area room (the most
// instances placed by its room data) as the game enters it, with the player walking through.
//
// Counters: frame_ms, the mean frame; budget_ratio, that over 16.667 ms; step_share and
// draw_share, the parts of the frame body spent in the step passes and in the room's drawing
// (timed apart over more frames whose body the bench runs piece by piece), step_ms and draw_ms,
// the mean times of those two parts, and step_median_ms, the median step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "game/flying_enemies.h"
#include "game/game_harness.h"
#include "game/play_scene.h"
#include "game_assets.h"
#include "host/frame_body.h"
#include "host/game_run.h"
#include "host/game_step.h"
#include "world/step.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRoom = "rm_room_6";
constexpr int32_t kRoomWidth = 2400, kRoomHeight = 480;
constexpr int32_t kFloorY = 448;
constexpr double kFrameBudgetMs = 16.667;

// The ground enemy kinds: walkers, throwers of every form, the special kinds and the hands.
constexpr const char* kGroundKinds[] = {
    "obj_helvacor_r", "obj_helvacor_l", "obj_oskerrin_r", "obj_oskerrin_l", "obj_kelbrin_r", "obj_kelbrin_l",
    "obj_ulgarraths_r", "obj_ulgarraths_l", "obj_bots_r", "obj_bots_l", "obj_spindrax_r", "obj_spindrax_l",
    "obj_zibbran_r", "obj_zibbran_l", "obj_yervassil_r", "obj_yervassil_l", "obj_boars_l", "obj_boars_r",
    "obj_gruskett_r", "obj_gruskett_l", "obj_gruskett_walk_throw_r", "obj_gruskett_walk_throw_l", "obj_vasquill_r",
    "obj_vasquill_l", "obj_gruskett_throw_stat_l", "obj_gruskett_throw_stat_r", "obj_quimbrel_r", "obj_quimbrel_l",
    "obj_fenwyse_r", "obj_fenwyse_l", "obj_fenwyse_walk_throw_r", "obj_fenwyse_walk_throw_l",
    "obj_fenwyse_throw_stat_l", "obj_fenwyse_throw_stat_r", "obj_tesmulan_r", "obj_tesmulan_l",
    "obj_tesmulan_walk_throw_r", "obj_tesmulan_walk_throw_l", "obj_tesmulan_throw_stat_l",
    "obj_tesmulan_throw_stat_r", "obj_fire_oskerrin_r", "obj_fire_oskerrin_l", "obj_fire_oskerrin_stat_l",
    "obj_fire_oskerrin_stat_r", "obj_vasquill_stationary", "obj_vethgrip", "obj_tarngrip",
    "obj_selvorunai_vert_l", "obj_selvorunai_vert_r"};
constexpr const char* kHazardSpawners[] = {"fire_spawner", "fire_down_spawner", "ice_spawner", "icicle_spawner",
                                           "rock_down_spawner", "fire_down_fendrosh_spawner", "debris_spawner",
                                           "rolling_rock_spawner", "debris_rock_spawner", "rolling_rock_spawner_left"};
constexpr const char* kProjectiles[] = {"obj_vasquill_rock", "obj_fire_oskerrin_fire", "obj_spear_walk", "obj_axe",
                                        "obj_boomerang"};

gametest::GameSetup BusyRoom() {
    using gametest::ScenarioInstance;
    std::vector<ScenarioInstance> room;
    // The floor and the walls at both ends.
    for (int32_t x = 0; x < kRoomWidth; x += 16) room.push_back({x, kFloorY, "obj_solid"});
    for (int32_t y = kFloorY - 64; y < kFloorY; y += 16) {
        room.push_back({0, y, "obj_solid"});
        room.push_back({kRoomWidth - 16, y, "obj_solid"});
    }
    // 120 ground enemies of every kind, 20 pixels apart, with a turn marker every 200 pixels.
    const int32_t kinds = static_cast<int32_t>(std::size(kGroundKinds));
    for (int32_t k = 0; k < 120; ++k) room.push_back({40 + 19 * k, kFloorY - 12, kGroundKinds[k % kinds]});
    for (int32_t x = 200; x < kRoomWidth; x += 200) room.push_back({x, kFloorY - 16, "obj_turn_marker"});
    // 30 flyers over the floor, and spawners of them.
    const int32_t flyers = static_cast<int32_t>(std::size(game::kFlyerKinds));
    for (int32_t k = 0; k < 30; ++k)
        room.push_back({60 + 75 * k, 120 + 40 * (k % 5), game::kFlyerKinds[k % flyers].name});
    for (int32_t k = 0; k < 6; ++k) room.push_back({300 + 350 * k, 60, game::kFlyerSpawners[k].name});
    for (int32_t k = 0; k < 10; ++k) room.push_back({100 + 220 * k, 40, kHazardSpawners[k]});
    // Platforms on four tracks of platform floor between guide walls.
    for (int32_t t = 0; t < 4; ++t) {
        const int32_t left = 200 + 520 * t, y = 300;
        for (int32_t x = left; x < left + 256; x += 16) room.push_back({x, y + 16, "obj_platform_slope"});
        for (int32_t gy = y - 48; gy <= y; gy += 16) {
            room.push_back({left - 16, gy, "obj_platform_guide"});
            room.push_back({left + 256, gy, "obj_platform_guide"});
        }
        room.push_back({left + 128, y, "obj_moving_platform"});
    }
    room.push_back({0, 0, "obj_dark_room"});

    gametest::GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = false;
    setup.rooms[kRoom] = std::move(room);
    setup.edit = [](assets::AssetTable& t) {
        for (assets::RoomRow& r : t.rooms)
            if (r.name == kRoom) {
                r.width = kRoomWidth;
                r.height = kRoomHeight;
            }
    };
    // No story scene freezes the room; the player outlives every strike.
    setup.globals = {{"health_amt", RValue(1e9)}, {"game_over", RValue(false)}, {"hero_mode", RValue(false)}};
    return setup;
}

// The frame body's step and draw timed apart: `frames` more frames whose body's pieces the bench
// runs itself, in the frame loop's order, with the room code acted on after each.
void TimeBodyParts(gametest::PlayScene& s, int64_t frames, double* step, double* draw, double* body,
                   std::vector<double>* steps) {
    *step = *draw = *body = 0;
    for (int64_t i = 0; i < frames && s.h.Running(); ++i) {
        s.h.AddTime(16667);
        const auto start = Clock::now();
        Run_StepPrologue();
        Run_StepInput();
        const auto a = Clock::now();
        DoAStep();
        const auto b = Clock::now();
        Run_StepDraw();
        const auto c = Clock::now();
        Run_StepCollect();
        Run_DispatchRoomCode();
        *step += std::chrono::duration<double>(b - a).count();
        steps->push_back(std::chrono::duration<double>(b - a).count());
        *draw += std::chrono::duration<double>(c - b).count();
        *body += std::chrono::duration<double>(Clock::now() - start).count();
    }
}

// Times frames of a running scene into the counters.
void TimeFrames(benchmark::State& state, gametest::PlayScene& s) {
    double frameSeconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        s.h.Step();
        frameSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++frames;
    }
    if (!s.h.Running()) {
        state.SkipWithError(("the game stopped: " + s.h.ErrorOutput()).c_str());
        return;
    }
    double stepSeconds = 0, drawSeconds = 0, bodySeconds = 0;
    const int64_t partFrames = std::min<int64_t>(frames, 300);
    std::vector<double> steps;
    TimeBodyParts(s, partFrames, &stepSeconds, &drawSeconds, &bodySeconds, &steps);
    const double frameMs = frames ? 1000 * frameSeconds / static_cast<double>(frames) : 0;
    state.counters["frame_ms"] = frameMs;
    state.counters["budget_ratio"] = frameMs / kFrameBudgetMs;
    state.counters["step_share"] = bodySeconds > 0 ? stepSeconds / bodySeconds : 0;
    state.counters["draw_share"] = bodySeconds > 0 ? drawSeconds / bodySeconds : 0;
    // The mean step and draw of those frames, in milliseconds.
    state.counters["step_ms"] = partFrames ? 1000 * stepSeconds / static_cast<double>(partFrames) : 0;
    state.counters["draw_ms"] = partFrames ? 1000 * drawSeconds / static_cast<double>(partFrames) : 0;
    // The median step of those frames: a neighbour's burst on a shared machine moves it less.
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
        state.counters["step_median_ms"] = 1000 * steps[steps.size() / 2];
    }
}

void BM_GameFrame_BusyRoom(benchmark::State& state) {
    gametest::PlayScene s(BusyRoom());
    s.Standing(kRoomWidth / 2.0, kFloorY);
    // Projectiles already in flight toward the player, from both sides.
    for (int32_t k = 0; k < 20; ++k)
        s.Make(s.h.Object(kProjectiles[k % std::size(kProjectiles)]), kRoomWidth / 2.0 + (k % 2 ? 180 : -180) + k,
               kFloorY - 40 - k, -200);
    s.h.Step(30);  // spawners, throwers and the veil under way
    if (!s.h.Running()) {
        state.SkipWithError(("the game stopped: " + s.h.ErrorOutput()).c_str());
        return;
    }
    const size_t ground = s.All("par_enemy").size() + s.All("par_fire_enemy").size();
    TimeFrames(state, s);
    state.counters["ground_enemies"] = static_cast<double>(ground);
}

// The stand-in data's area room with the most placed instances, as the game has it.
void BM_GameFrame_StandInBusiestRoom(benchmark::State& state) {
    const assets::AssetTable table = assets::BuildAssetTable();
    const assets::RoomRow* busiest = nullptr;
    for (const assets::RoomRow& r : table.rooms) {
        if (r.name.find("_map") == std::string::npos && r.name != "fairy_pool") continue;
        if (!busiest || r.instances.size() > busiest->instances.size()) busiest = &r;
    }
    gametest::GameSetup setup;
    setup.startRoom = busiest->name;
    setup.audio = false;
    setup.globals = {{"health_amt", RValue(1e9)}, {"game_over", RValue(false)}, {"hero_mode", RValue(false)}};
    gametest::PlayScene s(setup);
    s.h.Step(30);
    if (!s.h.Running()) {
        state.SkipWithError(("the game stopped: " + s.h.ErrorOutput()).c_str());
        return;
    }
    state.SetLabel(busiest->name);
    const size_t instances = busiest->instances.size();
    TimeFrames(state, s);
    state.counters["placed_instances"] = static_cast<double>(instances);
}

BENCHMARK(BM_GameFrame_BusyRoom)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_GameFrame_StandInBusiestRoom)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
BENCHMARK_MAIN();
