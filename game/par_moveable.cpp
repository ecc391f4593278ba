// The parent of walking movers (the player): its Begin Step samples what the instance stands on,
// the child's Step sets `hspd` and `vspd`, and its End Step moves the instance by the rounded
// speeds one pixel at a time, testing the level's collision objects at every pixel. Solid blocks
// stop it or lift it over one-pixel steps, both slope kinds are climbed and followed down, and
// every floor but `obj_solid` is one-way. A blocked pass raises user event 0 (sideways) or 1
// (vertical) and leaves the reaction to the child. No fraction is carried to the next frame.
#include <cmath>

#include "game/movers.h"
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;
using game::MoverClimb;
using game::MoverMeets;
using game::MoverMoveBy;

ZSC_DECLARE_SCRIPT(approach);
ZSC_DECLARE_SCRIPT(checkBelow);
ZSC_DECLARE_SCRIPT(checkMovPlatform);

namespace {

constexpr double kDefaultSlopeSlow = 0.5;

// The player's sideways pass; true when it was stopped. Unlike the enemies' pass it climbs both
// slope kinds and stops at a slope too steep to climb.
bool HorizontalPass(Frame& f, double h, bool& climbed) {
    const double s = h > 0 ? 1 : -1;
    for (double i = 0; i < std::fabs(h); ++i) {
        if (MoverMeets(f, s, 0, asset::obj_solid)) {
            if (MoverMeets(f, s, -1, asset::obj_solid)) return true;
            MoverClimb(f, s, climbed);
        } else if (MoverMeets(f, s, 0, asset::obj_slope) || MoverMeets(f, s, 0, asset::obj_slope_b)) {
            if (MoverMeets(f, s, -1, asset::obj_slope) && MoverMeets(f, s, -1, asset::obj_slope_b)) return true;
            MoverClimb(f, s, climbed);
        } else {
            // On the ground a slope that falls away ahead is followed down by one pixel.
            if (truth(f.self(v_on_ground)) &&
                ((!MoverMeets(f, s, 1, asset::obj_slope) && MoverMeets(f, s, 2, asset::obj_slope)) ||
                 (!MoverMeets(f, s, 1, asset::obj_slope_b) && MoverMeets(f, s, 2, asset::obj_slope_b))))
                MoverMoveBy(f, v_y, 1);
            MoverMoveBy(f, v_x, s);
        }
    }
    return false;
}

}  // namespace

ZSC_EVENT(par_moveable, Create, 0) {
    ZSC_LINE(1);
    self(v_S_SLOPE_SLOW) = kDefaultSlopeSlow;
    self(v_hspd) = 0.0;
    self(v_vspd) = 0.0;
    self(v_h_counter) = 0.0;
    self(v_v_counter) = 0.0;
    self(v_on_ground) = false;
    self(v_on_platform) = false;
}

ZSC_EVENT(par_moveable, Step, 1) {
    ZSC_LINE(1);
    self(v_on_ground) = script(zsc_Script_checkBelow);
    self(v_on_platform) = script(zsc_Script_checkMovPlatform);
}

ZSC_EVENT(par_moveable, Step, 2) {
    ZSC_LINE(1);
    const double h = game::MoverPixelCount(*this, v_hspd, "hspd");
    const double v = game::MoverPixelCount(*this, v_vspd, "vspd");
    ZSC_LINE(5);
    bool climbed = false;
    if (HorizontalPass(*this, h, climbed)) call(f_event_user, 0.0);
    ZSC_LINE(30);
    if (climbed) self(v_hspd) = script(zsc_Script_approach, self(v_hspd).get(), 0.0, self(v_S_SLOPE_SLOW).get());
    ZSC_LINE(35);
    if (game::MoverVerticalPass(*this, v, asset::obj_solid, zsc_Script_checkBelow)) call(f_event_user, 1.0);
}
