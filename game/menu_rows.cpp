/*
 * Moves menu rows by setting a vertical speed and arming Alarm 0, whose event ends the slide.
 */
#include "game/menu_rows.h"

#include "game/records.h"

using namespace zsc;
using namespace game::records;

namespace {

constexpr double kSlideSpeed = 5, kSlideSteps = 40, kLeaveSteps = 60;

// A global never set matches neither true nor false, so RowOutside then keeps the row.
bool Is(const Frame& f, const VariableRecord& g, bool value) {
    const RValue v = f.global(g).get();
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == RValue(value);
}

}  // namespace

namespace game {

void SlideIn(Frame& f) {
    f.self(v_vspeed) = kSlideSpeed;
    f.self(v_alarm, 0) = kSlideSteps;
}

void Arrive(Frame& f) { f.self(v_vspeed) = 0.0; }

void SlideAway(Frame& f) {
    f.self(v_vspeed) = -kSlideSpeed;
    // A row's step calls this again while an exit flag holds, restarting the count.
    f.self(v_alarm, 0) = kLeaveSteps;
}

void RowOutside(Frame& f) {
    if (Is(f, g_first_run, false) && Is(f, g_main_menu_open, false)) f.call(f_instance_destroy);
}

}  // namespace game
