// The player's companions: its body as other objects see it (standing or crouching), the figure
// drawn while it climbs a rope, the shield in front of a player at rest, and the spark of a
// block. They find the player through its object index and follow it with move_snap, the
// player's coordinates as the cell sizes: from within half a cell the snap lands exactly there.
#include "game/player.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_FUNCTION(f_move_snap, "move_snap");

// The rope's anchor, a level marker tested by number: the climb figure 15 pixels above it has
// reached the top.
constexpr int32_t kRopeAnchor = 138;
constexpr double kAnchorReach = 15;
constexpr double kClimbLeftShift = 16;
constexpr double kShieldReach = 13, kShieldDrop = 2;
constexpr double kSilhouetteAlpha = 0.7;

const RValue& Player() {
    static const RValue player(static_cast<double>(asset::obj_player));
    return player;
}

bool PlayerExists(Frame& f) {
    return truth(f.call(f_instance_exists, Player()));
}

// Onto the player's position moved by (dx, dy).
void SnapToPlayer(Frame& f, double dx, double dy) {
    f.call(f_move_snap, f.dot(Player(), v_x) + RValue(dx), f.dot(Player(), v_y) + RValue(dy));
}

}  // namespace

ZSC_EVENT(obj_player_mask, Create, 0) {
    ZSC_LINE(1);
    self(v_hspd) = 0.0;
    self(v_vspd) = 0.0;
}

// Follows the player and takes its standing or crouching shape; gone without a player.
ZSC_EVENT(obj_player_mask, Step, 0) {
    ZSC_LINE(1);
    if (PlayerExists(*this)) {
        SnapToPlayer(*this, 0, 0);
        self(v_mask_index) =
            static_cast<double>(truth(global(g_crouch)) ? asset::spr_player_crouching : asset::spr_player_standing);
    }
    ZSC_LINE(5);
    if (!PlayerExists(*this)) call(f_instance_destroy);
}

// The standing shape, whichever shape collides.
ZSC_EVENT(obj_player_mask, Draw, 0) {
    ZSC_LINE(1);
    game::DrawSelfAs(*this, static_cast<double>(asset::spr_player_standing), self(v_image_index).get(),
                     global(g_flipped).get());
}

ZSC_EVENT(obj_player_climb, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.2;
}

// On the player, or 16 pixels further left for a left-facing player (the figure is never
// mirrored); gone once the climb ends or without a player.
ZSC_EVENT(obj_player_climb, Step, 0) {
    ZSC_LINE(1);
    if (PlayerExists(*this)) {
        if (global(g_flipped) == RValue(-1.0))
            SnapToPlayer(*this, -kClimbLeftShift, 0);
        else
            SnapToPlayer(*this, 0, 0);
        if (!truth(global(g_climb_up))) call(f_instance_destroy);
    }
    ZSC_LINE(10);
    if (!PlayerExists(*this)) call(f_instance_destroy);
}

// The climbing pose, or the top-reached pose over the anchor, where every thrown rope goes.
ZSC_EVENT(obj_player_climb, Draw, 0) {
    ZSC_LINE(1);
    if (const game::PlayerLooks* looks = game::LooksOf(global(g_character).get())) {
        self(v_sprite_index) = static_cast<double>(looks->ladderMarked);
        if (truth(call(f_place_meeting, self(v_x).get(), self(v_y) + RValue(kAnchorReach), kRopeAnchor))) {
            self(v_sprite_index) = static_cast<double>(looks->ladderEnd);
            call(f_instance_destroy, static_cast<double>(asset::obj_item_rope));
        }
    }
    ZSC_LINE(20);
    if (global(g_mc_clock) == RValue(0.0))
        game::DrawSelfAs(*this, self(v_sprite_index).get(), self(v_image_index).get(), 1.0);
    else
        call(f_draw_sprite_ext, self(v_sprite_index).get(), self(v_image_index).get(), self(v_x).get(), self(v_y).get(),
             global(g_flipped).get(), self(v_image_yscale).get(), self(v_image_angle).get(), 0.0, kSilhouetteAlpha);
}

// The climbing player's own GUI bar is drawn at its alpha 0: this one stands in for it.
ZSC_EVENT(obj_player_climb, Draw, 64) {
    ZSC_LINE(1);
    game::DrawGuiHealthBar(*this);
}

ZSC_EVENT(obj_player_block_mask, Create, 0) {
    ZSC_LINE(1);
    self(v_hspd) = 0.0;
    self(v_vspd) = 0.0;
}

// Gone with the first move, fall, jump or swing; else it stays in front of the player. Without
// a player it does nothing.
ZSC_EVENT(obj_player_block_mask, Step, 2) {
    ZSC_LINE(1);
    if (!PlayerExists(*this)) return;
    const RValue zero(0.0);
    if (global(g_vspd) != zero) call(f_instance_destroy);
    if (global(g_hspd) != zero) call(f_instance_destroy);
    if (truth(global(g_attack))) call(f_instance_destroy);
    if (global(g_flipped) == RValue(1.0)) SnapToPlayer(*this, kShieldReach, kShieldDrop);
    if (global(g_flipped) == RValue(-1.0)) SnapToPlayer(*this, -kShieldReach, kShieldDrop);
}

// The shield of the presentation in use; it never animates.
ZSC_EVENT(obj_player_block_mask, Draw, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.0;
    game::DrawSelfAs(*this, static_cast<double>(asset::spr_shield), truth(global(g_quorvane)) ? 1.0 : 0.0,
                     global(g_flipped).get());
}

// The spark of a blocked blow: one run of the animation.
const game::OneRunEffect<"obj_block_fx", game::AnimateAt<0.3>> blockEffect;
