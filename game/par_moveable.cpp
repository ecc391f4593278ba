// The parent of walking movers (the player): its Begin Step samples what the instance stands on,
// the child's Step sets `hspd` and `vspd`, and its End Step moves the instance by the rounded
// speeds one pixel at a time, testing the level's collision objects at every pixel. Solid blocks
// stop it or lift it over one-pixel steps, both slope kinds are climbed and followed down, and
// every floor but `obj_solid` is one-way. A blocked pass raises user event 0 (sideways) or 1
// (vertical) and leaves the reaction to the child. No fraction is carried to the next frame.
#include <cmath>
#include <cstdio>
#include <string>

#include "game/movers.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;

ZSC_DECLARE_SCRIPT(approach);
ZSC_DECLARE_SCRIPT(checkBelow);
ZSC_DECLARE_SCRIPT(checkMovPlatform);

namespace {

ZSC_DEFINE_VARIABLE(v_S_SLOPE_SLOW, "S_SLOPE_SLOW");
ZSC_DEFINE_VARIABLE(v_hspd, "hspd");
ZSC_DEFINE_VARIABLE(v_vspd, "vspd");
ZSC_DEFINE_VARIABLE(v_h_counter, "h_counter");
ZSC_DEFINE_VARIABLE(v_v_counter, "v_counter");
ZSC_DEFINE_VARIABLE(v_on_ground, "on_ground");
ZSC_DEFINE_VARIABLE(v_on_platform, "on_platform");
ZSC_DEFINE_VARIABLE(v_x, "x");
ZSC_DEFINE_VARIABLE(v_y, "y");
ZSC_DEFINE_VARIABLE(v_id, "id");
ZSC_DEFINE_VARIABLE(v_object_index, "object_index");
ZSC_DEFINE_VARIABLE(v_room_width, "room_width");
ZSC_DEFINE_VARIABLE(v_room_height, "room_height");

ZSC_DEFINE_FUNCTION(f_round, "round");
ZSC_DEFINE_FUNCTION(f_place_meeting, "place_meeting");
ZSC_DEFINE_FUNCTION(f_event_user, "event_user");
ZSC_DEFINE_FUNCTION(f_object_get_name, "object_get_name");
ZSC_DEFINE_FUNCTION(f_show_debug_message, "show_debug_message");

constexpr double kDefaultSlopeSlow = 0.5;

bool Meets(Frame& f, double dx, double dy, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x) + RValue(dx), f.self(v_y) + RValue(dy), object));
}

void MoveBy(Frame& f, const VariableRecord& axis, double d) { f.self(axis) = f.self(axis) + RValue(d); }

// Steps up by one pixel and on by one: a climb.
void ClimbStep(Frame& f, double s, bool& climbed) {
    MoveBy(f, v_y, -1);
    MoveBy(f, v_x, s);
    climbed = true;
}

// The sideways pass; true when it was stopped.
bool HorizontalPass(Frame& f, double h, bool& climbed) {
    const double s = h > 0 ? 1 : -1;
    for (double i = 0; i < std::fabs(h); ++i) {
        if (Meets(f, s, 0, asset::obj_solid)) {
            if (Meets(f, s, -1, asset::obj_solid)) return true;
            ClimbStep(f, s, climbed);
        } else if (Meets(f, s, 0, asset::obj_slope) || Meets(f, s, 0, asset::obj_slope_b)) {
            if (Meets(f, s, -1, asset::obj_slope) && Meets(f, s, -1, asset::obj_slope_b)) return true;
            ClimbStep(f, s, climbed);
        } else {
            // On the ground a slope that falls away ahead is followed down by one pixel.
            if (truth(f.self(v_on_ground)) &&
                ((!Meets(f, s, 1, asset::obj_slope) && Meets(f, s, 2, asset::obj_slope)) ||
                 (!Meets(f, s, 1, asset::obj_slope_b) && Meets(f, s, 2, asset::obj_slope_b))))
                MoveBy(f, v_y, 1);
            MoveBy(f, v_x, s);
        }
    }
    return false;
}

// The vertical pass; true when it was stopped. Moving up only `obj_solid` stops the instance;
// moving down every floor of the ground test does.
bool VerticalPass(Frame& f, double v) {
    const double t = v > 0 ? 1 : -1;
    for (double i = 0; i < std::fabs(v); ++i) {
        if (f.self(v_vspd) <= RValue(0.0)) {
            if (Meets(f, 0, t, asset::obj_solid)) return true;
        } else if (truth(f.script(zsc_Script_checkBelow))) {
            return true;
        }
        MoveBy(f, v_y, t);
    }
    return false;
}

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

}  // namespace game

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
    if (VerticalPass(*this, v)) call(f_event_user, 1.0);
}
