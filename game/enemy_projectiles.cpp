// The axe and the boomerang the ground enemies throw: both fly straight at 4 pixels a step toward
// where the player stood when they were made, and on past it (the boomerang never comes back).
// The shield stops one, the player's body takes a hit from it, and a room-change fade or leaving
// the view removes it.
#include "game/enemies.h"
#include "game/missile_events.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;
using game::Exists;
using enemies::Is;
using enemies::Meets;

namespace {

constexpr double kSpeed = 4;
constexpr double kSparkDepth = -200;
constexpr double kBlockSound = asset::snd_block, kHitSound = asset::snd_hit, kPriority = 3;

void Spark(Frame& f, int32_t object) {
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kSparkDepth,
           static_cast<double>(object));
}

// Without a player it stays where it was made.
void ProjectileCreate(Frame& f) {
    f.self(v_image_speed) = 0.2;
    if (Exists(f, asset::obj_player))
        f.call(f_move_towards_point, enemies::Of(f, asset::obj_player, v_x), enemies::Of(f, asset::obj_player, v_y),
               kSpeed);
}

// The shield first: a blocked projectile ends there and does not hit the body in the same step.
void ProjectileStep(Frame& f) {
    if (Exists(f, asset::obj_player)) {
        if (Meets(f, asset::obj_player_block_mask)) {
            Spark(f, asset::obj_block_fx);
            f.call(f_audio_play_sound, kBlockSound, kPriority, false);
            f.call(f_instance_destroy);
            return;
        }
        if (!Exists(f, asset::obj_fade) && Meets(f, asset::obj_player_mask)) {
            Spark(f, asset::obj_hurt);
            const RValue health = f.global(g_health_amt).get();
            if (health > RValue(0.0) && Is(f.global(g_game_over).get(), 0)) {
                f.call(f_audio_play_sound, kHitSound, kPriority, false);
                f.global(g_health_amt) = health - RValue(Is(f.global(g_hero_mode).get(), 0) ? 1.0 : 2.0);
            }
            f.call(f_instance_destroy);
        }
    }
    if (Exists(f, asset::obj_fade)) f.call(f_instance_destroy);
}

const game::MissileEvents<"obj_axe", ProjectileCreate, ProjectileStep> axe;
const game::MissileEvents<"obj_boomerang", ProjectileCreate, ProjectileStep> boomerang;

}  // namespace
