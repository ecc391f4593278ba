// The controller's per-step rules of the game in play (see game_rules.h).
#include "game/game_rules.h"
#include "game/records.h"
#include "game/values.h"

#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace {

constexpr double kScreenDepth = -1000;

using game::Exists;
// A flag tested against false: one never set counts as false, as the options read before it.
bool IsFalse(const Frame& f, const VariableRecord& g) {
    const RValue v = f.global(g).get();
    return v.Kind() == KIND_UNSET || v.Kind() == KIND_UNDEFINED || v == RValue(false);
}
bool IsTrue(const Frame& f, const VariableRecord& g) {
    const RValue v = f.global(g).get();
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == RValue(true);
}

// The level markers rooms place and play must not show, and the one it must: object, alpha.
struct Marker {
    int32_t object;
    double alpha;
};
constexpr Marker kMarkers[] = {{520, 0},
                               {513, 0},
                               {202, 0},
                               {198, 0},
                               {199, 0},
                               {200, 0},
                               {asset::enemy_spawn_parent, 0},
                               {124, 0},
                               {125, 0},
                               {127, 0},
                               {129, 0},
                               {130, 0},
                               {131, 0},
                               {132, 0},
                               {140, 0},
                               {142, 0},
                               {143, 0},
                               {145, 0},
                               {146, 0},
                               {147, 0},
                               {asset::par_door, 0},
                               {148, 0},
                               {149, 0},
                               {151, 0},
                               {157, 0},
                               {159, 0},
                               {158, 0},
                               {161, 0},
                               {asset::flying_enemy_spawn_parent, 0},
                               {138, 0},
                               {418, 0},
                               {487, 1},
                               {43, 0},
                               {asset::selvorunai_enemy_spawn_left, 0},
                               {111, 0},
                               {649, 0},
                               {543, 0},
                               {asset::prastevin_chamber_keytrigger, 0}};

void Cap(Frame& f, VariableRecord& g, double cap) {
    if (f.global(g) > RValue(cap)) f.global(g) = cap;
}

}  // namespace

namespace game {

void GameRules(Frame& f) {
    // A used-up rope or bomb is no longer selected.
    if (f.global(g_invSelect) == RValue(3.0) && f.global(g_rope_amt) == RValue(0.0)) f.global(g_invSelect) = 0.0;
    if (f.global(g_invSelect) == RValue(4.0) && f.global(g_bomb_amt) == RValue(0.0)) f.global(g_invSelect) = 0.0;

    // Death, once per death: a continue is spent outside the reworked mode.
    if (f.global(g_health_amt) <= RValue(0.0) && IsFalse(f, g_game_over)) {
        f.global(g_game_over) = true;
        if (IsFalse(f, g_quorvane) && f.global(g_continues) != RValue(0.0)) f.global(g_continues) -= RValue(1.0);
    }
    // The continue screen, once the player and the last death puff are gone, and one at a time.
    if (IsTrue(f, g_game_over) && !Exists(f, asset::obj_player) && !Exists(f, asset::obj_enemy_destroyed) &&
        !Exists(f, asset::obj_game_over))
        f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kScreenDepth,
               static_cast<double>(asset::obj_game_over));
    // A room change takes the screen away.
    if (Exists(f, asset::obj_fade) && Exists(f, asset::obj_game_over))
        f.call(f_instance_destroy, static_cast<double>(asset::obj_game_over));

    // A continue puts the player back where the current room was entered.
    f.global(g_checkpoint_x) = f.global(g_player_spawn_x).get();
    f.global(g_checkpoint_y) = f.global(g_player_spawn_y).get();

    if (f.global(g_dark_room_alarm) != RValue(0.0)) f.global(g_dark_room_alarm) -= RValue(1.0);

    if (truth(f.self(v_debug_toggle)))
        for (const Marker& m : kMarkers)
            if (Exists(f, m.object)) f.dot(RValue(static_cast<double>(m.object)), v_image_alpha) = RValue(m.alpha);

    Cap(f, g_rubie_amt, 999);
    Cap(f, g_lampoil_amt, 99);
    Cap(f, g_rope_amt, 99);
    Cap(f, g_bomb_amt, 99);
}

void ModeRules(Frame& f) {
    // The splash-mode object keeps running through pauses and screens.
    if (IsTrue(f, g_ostvarcheat)) f.call(f_instance_activate_object, static_cast<double>(asset::obj_ostvargamers));
    if (IsTrue(f, g_hero_mode)) f.global(g_canteen_full) = false;
    if (IsTrue(f, g_itemscheat)) {
        f.global(g_lampoil_amt) = 99.0;
        f.global(g_rope_amt) = 99.0;
        f.global(g_bomb_amt) = 99.0;
    }
}

}  // namespace game
