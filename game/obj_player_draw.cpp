// The player's Draw and Draw GUI: every frame the Draw picks the pose and animation speed for the
// state and the character, decides the facing (the global `flipped`, also the sprite's horizontal
// scale) and draws the player, as a black see-through shape while it is invulnerable. The health
// bar goes on the GUI, or into the room while a screen fade runs.
#include "game/player.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

// Level markers tested by number: over the first the ladder shows its other pose; inside the
// second the player always shows the falling pose.
constexpr int32_t kLadderMarker = 146;
constexpr int32_t kFallMarker = 61;
constexpr double kSilhouetteAlpha = 0.7;
// The health bar: its place on the GUI, its width there with the 4:3 option, and its place in
// the room relative to the view while a fade runs.
constexpr double kBarX = 32, kBarY = 24, kBarNarrow = 0.85;
constexpr double kRoomBarX = 32, kRoomBarWideX = 10, kRoomBarChangedX = 40;

bool Meets(Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), object));
}

void Show(Frame& f, int32_t sprite) {
    f.self(v_sprite_index) = static_cast<double>(sprite);
}

// Off a ladder: the ground pose, the facing, the air pose, the rope throw and the alpha.
void OffLadder(Frame& f, const game::PlayerLooks& looks) {
    const RValue zero(0.0);
    const RValue hurt = f.global(g_hurtClock).get();
    const bool still = f.self(v_hspd) == zero && !truth(f.self(v_attacking));
    const bool attacking = truth(f.self(v_attacking));
    if (hurt > zero) {
        Show(f, looks.hurt);
    } else if (hurt == zero) {
        if ((f.self(v_vspd) >= zero || f.self(v_vspd) == RValue(-0.2)) && !truth(f.self(v_crouch))) {
            Show(f, still ? looks.standing : looks.running);
            if (attacking) Show(f, looks.swing);
        }
        if (truth(f.self(v_crouch))) {
            if (still) {
                Show(f, looks.crouching);
            } else {
                f.self(v_image_speed) = game::kCrouchWalkSpeed;
                Show(f, looks.crouchWalk);
            }
            if (attacking) Show(f, looks.crouchSwing);
        }
    }
    if (hurt == zero) {
        if (f.self(v_stanceClock) == zero) {
            if (f.self(v_hspd) > zero) f.global(g_flipped) = 1.0;
            if (f.self(v_hspd) < zero) f.global(g_flipped) = -1.0;
        } else if (f.self(v_stanceClock) > zero) {
            f.global(g_flipped) = f.self(v_lastDir).get();
        }
    }
    if (!truth(f.self(v_on_ground))) {
        const RValue vspd = f.self(v_vspd).get();
        if (attacking) {
            if (vspd < zero || vspd > zero) Show(f, looks.airSwing);
        } else {
            if (vspd < zero) Show(f, looks.rising);
            if (vspd > zero) Show(f, looks.falling);
        }
    }
    if (truth(f.self(v_rope_throw))) Show(f, looks.ropeThrow);
    // Above 1 the renderer clamps: fully opaque.
    f.self(v_image_alpha) = truth(f.self(v_climb_up)) ? 0.0 : 2.0;
}

// On a ladder: the climbing pose, frozen while the player hangs still, or the top end's.
void OnLadder(Frame& f, const game::PlayerLooks& looks) {
    Show(f, Meets(f, kLadderMarker) ? looks.ladderMarked : looks.ladder);
    if (f.self(v_vspd) == RValue(0.0)) f.self(v_image_speed) = 0.0;
    if (truth(f.self(v_ladder_end))) Show(f, looks.ladderEnd);
}

double RoomBarX(Frame& f) {
    if (truth(f.global(g_camera_changed))) return kRoomBarChangedX;
    const RValue controller(static_cast<double>(asset::obj_controller));
    const bool wide = truth(f.call(f_instance_exists, controller)) && truth(f.dot(controller, v_widescreen));
    return wide ? kRoomBarWideX : kRoomBarX;
}

}  // namespace

namespace game {

void DrawGuiHealthBar(Frame& f) {
    if (truth(f.call(f_instance_exists, asset::obj_fade))) return;
    const RValue bar = f.global(g_health_cap).get();
    const RValue frame = f.global(g_health_amt).get();
    if (!truth(f.global(g_camera_changed)))
        f.call(f_draw_sprite, bar, frame, kBarX, kBarY);
    else
        f.call(f_draw_sprite_ext, bar, frame, kBarX, kBarY, kBarNarrow, f.self(v_image_yscale).get(),
               f.self(v_image_angle).get(), f.self(v_image_blend).get(), f.self(v_image_alpha).get());
}

}  // namespace game

ZSC_EVENT(obj_player, Draw, 0) {
    ZSC_LINE(1);
    // Another character value keeps the last frame's pose, speed and alpha.
    if (const game::PlayerLooks* looks = game::LooksOf(global(g_character).get())) {
        self(v_image_speed) = looks->speed;
        if (!truth(self(v_on_ladder)))
            OffLadder(*this, *looks);
        else
            OnLadder(*this, *looks);
        if (Meets(*this, kFallMarker)) Show(*this, looks->falling);
    }
    ZSC_LINE(60);
    const RValue sprite = self(v_sprite_index).get();
    const RValue frame = self(v_image_index).get();
    if (self(v_mc_clock) != RValue(0.0)) {
        if (truth(self(v_climb_up)))
            self(v_image_alpha) = 0.0;
        else
            call(f_draw_sprite_ext, sprite, frame, self(v_x).get(), self(v_y).get(), global(g_flipped).get(),
                 self(v_image_yscale).get(), self(v_image_angle).get(), 0.0, kSilhouetteAlpha);
    } else {
        game::DrawSelfAs(*this, sprite, frame, global(g_flipped).get());
    }
    ZSC_LINE(80);
    if (truth(call(f_instance_exists, asset::obj_fade)))
        call(f_draw_sprite, global(g_health_cap).get(), global(g_health_amt).get(),
             global(g_view_center_x) + RValue(RoomBarX(*this)), global(g_view_center_y) + RValue(kBarY));
}

ZSC_EVENT(obj_player, Draw, 64) {
    ZSC_LINE(1);
    game::DrawGuiHealthBar(*this);
}
