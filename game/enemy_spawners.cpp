// Enemies that appear when the player reaches a place: the room's trigger markers vanish at the
// player's touch, and a room's spawner makes its group, once, in the first step in which no
// marker a is left. Markers b and c are only recorded. The pattern object watches the markers
// and makes nothing.
#include <span>

#include "game/object_events.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_created_a, "created_a");
ZSC_DEFINE_VARIABLE(v_created_b, "created_b");
ZSC_DEFINE_VARIABLE(v_created_c, "created_c");

constexpr double kSpawnDepth = -200;

struct Spawn {
    double x, y;
    int32_t object;
};

using game::Exists;

void SpawnerCreate(Frame& f) {
    f.self(v_created_a) = false;
    f.self(v_created_b) = false;
    f.self(v_created_c) = false;
}

// A marker's slot fires in the first step in which every instance of it is gone.
void SpawnerStep(Frame& f, std::span<const Spawn> group) {
    if (!Exists(f, asset::enemy_spawn_trigger_a) && f.self(v_created_a) == RValue(0.0)) {
        for (const Spawn& s : group)
            f.call(f_instance_create_depth, s.x, s.y, kSpawnDepth, static_cast<double>(s.object));
        f.self(v_created_a) = true;
    }
    if (!Exists(f, asset::enemy_spawn_trigger_b) && f.self(v_created_b) == RValue(0.0)) f.self(v_created_b) = true;
    if (!Exists(f, asset::enemy_spawn_trigger_c) && f.self(v_created_c) == RValue(0.0)) f.self(v_created_c) = true;
}

// The groups, in the order they are made.
constexpr Spawn kFerrowyn1[] = {{100, 170, asset::obj_fenwyse_r},
                                {788, 176, asset::obj_fenwyse_throw_stat_l},
                                {992, 176, asset::obj_fenwyse_throw_stat_l}};
constexpr Spawn kFerrowyn2[] = {{128, 176, asset::obj_fenwyse_throw_stat_r}};
constexpr Spawn kFerrowyn3[] = {{760, 107, asset::obj_fenwyse_r}, {1004, 167, asset::obj_fenwyse_throw_stat_l}};
constexpr Spawn kLumarec1[] = {{193, 128, asset::obj_gruskett_r}};
constexpr Spawn kLumarec2[] = {{62, 189, asset::obj_gruskett_throw_stat_r_lumarecKey}};
constexpr Spawn kMaldoviq1[] = {{102, 158, asset::obj_helvacor_r}};
// The pattern object's: nothing.
constexpr std::span<const Spawn> kNoGroup;

void TriggerStep(Frame& f) {
    if (truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), static_cast<double>(asset::obj_player))))
        f.call(f_instance_destroy);
}

}  // namespace

namespace {

template <game::Name object, const auto& group>
struct SpawnerEvents {
    static void Step(Frame& f) { SpawnerStep(f, group); }
    SpawnerEvents() {
        game::AddEvent<object, "Create_0", SpawnerCreate>();
        game::AddEvent<object, "Step_0", Step>();
    }
};
const SpawnerEvents<"enemy_spawn_ferrowyn_1", kFerrowyn1> enemySpawnFerrowyn1;
const SpawnerEvents<"enemy_spawn_ferrowyn_2", kFerrowyn2> enemySpawnFerrowyn2;
const SpawnerEvents<"enemy_spawn_ferrowyn_3", kFerrowyn3> enemySpawnFerrowyn3;
const SpawnerEvents<"enemy_spawn_lumarec1", kLumarec1> enemySpawnLumarec1;
const SpawnerEvents<"enemy_spawn_lumarec2", kLumarec2> enemySpawnLumarec2;
const SpawnerEvents<"enemy_spawn_maldoviq_1", kMaldoviq1> enemySpawnMaldoviq1;
const SpawnerEvents<"enemy_spawn_parent", kNoGroup> enemySpawnParent;

template <game::Name object>
struct TriggerEvents {
    TriggerEvents() { game::AddEvent<object, "Step_0", TriggerStep>(); }
};
const TriggerEvents<"enemy_spawn_trigger_a"> enemySpawnTriggerA;
const TriggerEvents<"enemy_spawn_trigger_b"> enemySpawnTriggerB;
const TriggerEvents<"enemy_spawn_trigger_c"> enemySpawnTriggerC;

}  // namespace
