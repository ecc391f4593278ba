// The pixel movers' shared pieces: the pixel count of an End Step, the one-pixel tests and moves,
// the sideways pass of the enemies and the townsfolk, and the vertical pass.
#include "game/movers.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(approach);

namespace {

ZSC_DEFINE_FUNCTION(f_round, "round");
ZSC_DEFINE_FUNCTION(f_object_get_name, "object_get_name");

}  // namespace

namespace game {

// A pixel count of the End Step: the speed rounded (halves to even). A count that is not finite
// would never end the pass: that axis does not move this step, with a debug line. A finite one is
// cut to the room's width plus height, so a runaway speed costs one crossing of the room at most.
double MoverPixelCount(Frame& f, const VariableRecord& speed, const char* name) {
    const double count = real(f.call(f_round, f.self(speed).get()));
    if (!std::isfinite(count)) {
        const std::string object = text(f.call(f_object_get_name, f.self(v_object_index).get())).AsCStringOrEmpty();
        char id[32];
        std::snprintf(id, sizeof id, "%.0f", real(f.self(v_id).get()));
        const std::string message =
            object + " " + id + ": " + name + " is not a finite number; it does not move on that axis this step";
        f.call(f_show_debug_message, str(message.c_str()));
        return 0;
    }
    const double limit = std::fabs(real(f.global(v_room_width).get())) + std::fabs(real(f.global(v_room_height).get()));
    return std::fmax(-limit, std::fmin(limit, count));
}

bool MoverMeets(Frame& f, double dx, double dy, int32_t object) {
    return truth(
        f.call(f_place_meeting, f.self(v_x) + RValue(dx), f.self(v_y) + RValue(dy), static_cast<double>(object)));
}

void MoverMoveBy(Frame& f, const VariableRecord& axis, double d) { f.self(axis) = f.self(axis) + RValue(d); }

void MoverClimb(Frame& f, double s, bool& climbed) {
    MoverMoveBy(f, v_y, -1);
    MoverMoveBy(f, v_x, s);
    climbed = true;
}

void MoverAtRest(Frame& f) {
    f.self(v_S_SLOPE_SLOW) = 0.5;
    f.self(v_hspd) = 0.0;
    f.self(v_vspd) = 0.0;
    f.self(v_h_counter) = 0.0;
    f.self(v_v_counter) = 0.0;
    f.self(v_on_ground) = false;
}

void MoverParentCreate(Frame& f) {
    MoverAtRest(f);
    f.self(v_reversed) = false;
}

bool MoverGroundPass(Frame& f, double h, bool& climbed) {
    const double s = h > 0 ? 1 : -1;
    for (double i = 0; i < std::fabs(h); ++i) {
        if (MoverMeets(f, s, 0, asset::obj_solid)) {
            if (MoverMeets(f, s, -1, asset::obj_solid)) return true;
            MoverClimb(f, s, climbed);
        } else if (MoverMeets(f, s, 0, asset::obj_slope)) {
            if (!MoverMeets(f, s, -1, asset::obj_slope)) MoverClimb(f, s, climbed);
        } else {
            if (truth(f.self(v_on_ground)) && !MoverMeets(f, s, 1, asset::obj_slope) &&
                MoverMeets(f, s, 2, asset::obj_slope))
                MoverMoveBy(f, v_y, 1);
            MoverMoveBy(f, v_x, s);
        }
    }
    return false;
}

bool MoverVerticalPass(Frame& f, double v, int32_t risingStop, ScriptFunction below) {
    const double t = v > 0 ? 1 : -1;
    for (double i = 0; i < std::fabs(v); ++i) {
        if (f.self(v_vspd) <= RValue(0.0)) {
            if (MoverMeets(f, 0, t, risingStop)) return true;
        } else if (truth(f.script(below))) {
            return true;
        }
        MoverMoveBy(f, v_y, t);
    }
    return false;
}

void MoverReportBlocked(Frame& f, MoverReport report, double userEvent) {
    constexpr double kEventOther = 7, kUserEvent0 = 10;
    if (report == MoverReport::EventUser)
        f.call(f_event_user, userEvent);
    else
        f.call(f_event_perform, kEventOther, kUserEvent0 + userEvent);
}

void MoverSlowAfterClimb(Frame& f) {
    f.self(v_hspd) = f.script(zsc_Script_approach, f.self(v_hspd).get(), 0.0, f.self(v_S_SLOPE_SLOW).get());
}

}  // namespace game
