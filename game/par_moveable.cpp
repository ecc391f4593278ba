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

ZSC_DECLARE_SCRIPT(checkBelow);
ZSC_DECLARE_SCRIPT(checkMovPlatform);

namespace {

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

void Create(Frame& f) {
    game::MoverAtRest(f);
    f.self(v_on_platform) = false;
}

void BeginStep(Frame& f) {
    f.self(v_on_ground) = f.script(zsc_Script_checkBelow);
    f.self(v_on_platform) = f.script(zsc_Script_checkMovPlatform);
}

void EndStep(Frame& f) {
    constexpr game::MoverLines kLines{.sideways = 5, .slowdown = 30, .vertical = 35};
    constexpr auto kReport = game::MoverReport::EventUser;
    game::MoverEndStep<HorizontalPass>(f, asset::obj_solid, zsc_Script_checkBelow, kReport, kLines);
}

const game::MoverParentEvents<"par_moveable", Create, BeginStep, EndStep> parMoveable;

}  // namespace
