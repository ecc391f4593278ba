// A player's cursor: a point in its own coordinate space that the player's mouse, gyroscope and
// aim verbs move. The player makes it and ticks it every frame; the cursor functions set, move,
// translate and confine it. Position, limits, the elastic anchor and the translation points are
// all numbers of the cursor's own space; nothing here converts between spaces.
#include "input/input_cursor.h"

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(input_xy);

INPUT_DECLARE_METHOD(__input_class_cursor, __set);
INPUT_DECLARE_METHOD(__input_class_cursor, __translate);
INPUT_DECLARE_METHOD(__input_class_cursor, __tick);
INPUT_DECLARE_METHOD(__input_class_cursor, __limit);

namespace input {
ZSC_DEFINE_VARIABLE(m___set, "__set");
ZSC_DEFINE_VARIABLE(m___translate, "__translate");
ZSC_DEFINE_VARIABLE(m___limit, "__limit");
}  // namespace input

namespace {

ZSC_DEFINE_VARIABLE(m_x, "x");
ZSC_DEFINE_VARIABLE(m_y, "y");
ZSC_DEFINE_VARIABLE(m_angular_velocity_x, "angular_velocity_x");
ZSC_DEFINE_VARIABLE(m_angular_velocity_y, "angular_velocity_y");
ZSC_DEFINE_VARIABLE(m_angular_velocity_z, "angular_velocity_z");
ZSC_DEFINE_FUNCTION(b_clamp, "clamp");
ZSC_DEFINE_FUNCTION(b_round, "round");
ZSC_DEFINE_FUNCTION(b_sqrt, "sqrt");

RValue Div(RValue a, const RValue& b) {
    a /= b;
    return a;
}

RValue Lerp(const RValue& a, const RValue& b, const RValue& t) {
    return a + (b - a) * t;
}

// The member of a motion reading that a gyroscope axis number selects, or undefined.
RValue GyroAxis(const Frame& f, const RValue& motion, const RValue& axis) {
    if (axis == RValue(0)) return f.on(motion, m_angular_velocity_x).get();
    if (axis == RValue(1)) return f.on(motion, m_angular_velocity_y).get();
    if (axis == RValue(2)) return f.on(motion, m_angular_velocity_z).get();
    return undefined();
}

}  // namespace

// function __input_class_cursor() constructor
INPUT_CONSTRUCTOR(__input_class_cursor) {
    ZSC_LINE(2);
    ZSC_STATIC(m___set, method(zsc_Method___input_class_cursor___set, false));
    ZSC_STATIC(m___translate, method(zsc_Method___input_class_cursor___translate, false));
    ZSC_STATIC(v__tick, method(zsc_Method___input_class_cursor___tick, false));
    ZSC_STATIC(m___limit, method(zsc_Method___input_class_cursor___limit, false));
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    ZSC_LINE(5);
    self(v__player) = undefined();
    self(v__prev_x) = 0;
    self(v__prev_y) = 0;
    self(v__x) = 0;
    self(v__y) = 0;
    self(v__limit_l) = undefined();
    self(v__limit_t) = undefined();
    self(v__limit_r) = undefined();
    self(v__limit_b) = undefined();
    self(v__limit_x) = undefined();
    self(v__limit_y) = undefined();
    self(v__limit_radius) = undefined();
    self(v__limit_boundary_margin) = undefined();
    self(v__elastic_x) = undefined();
    self(v__elastic_y) = undefined();
    self(v__elastic_strength) = 0;
    self(v__translation_active) = false;
    self(v__translation_start_x) = undefined();
    self(v__translation_start_y) = undefined();
    self(v__translation_start_time) = undefined();
    self(v__translation_end_x) = undefined();
    self(v__translation_end_y) = undefined();
    self(v__translation_end_time) = undefined();
    self(v__using_mouse) = false;
    self(v__speed) = INPUT_CURSOR_START_SPEED;
    self(v__coord_space) = RValue(INPUT_COORD_SPACE::ROOM);
    RValue_SetUndefined(&result);
}

// Moves the cursor at once, its previous position with it, so a set never counts as movement.
// The limit is applied by the next update.
INPUT_METHOD(__input_class_cursor, __set) {
    const RValue &x = arg(0), &y = arg(1);
    ZSC_LINE(30);
    if (truth(arg(2))) {
        self(v__x) += x;
        self(v__prev_x) += x;
        self(v__y) += y;
        self(v__prev_y) += y;
    } else {
        self(v__x) = x;
        self(v__prev_x) = x;
        self(v__y) = y;
        self(v__prev_y) = y;
    }
}

// Starts a timed translation from the current position; durations count library frames. An
// undefined end leaves that axis alone.
INPUT_METHOD(__input_class_cursor, __translate) {
    const RValue &x = arg(0), &y = arg(1);
    ZSC_LINE(45);
    const RValue startX = self(v__x).get(), startY = self(v__y).get();
    self(v__translation_start_x) = startX;
    self(v__translation_start_y) = startY;
    if (truth(arg(3))) {
        self(v__translation_end_x) = Missing(startX) || Missing(x) ? undefined() : startX + x;
        self(v__translation_end_y) = Missing(startY) || Missing(y) ? undefined() : startY + y;
    } else {
        self(v__translation_end_x) = Missing(x) ? undefined() : x;
        self(v__translation_end_y) = Missing(y) ? undefined() : y;
    }
    self(v__translation_active) = true;
    const RValue now = script(zsc_Script___input_get_time);
    self(v__translation_start_time) = now;
    self(v__translation_end_time) = now + arg(2);
}

// The frame's update, in this order: the mouse, the gyroscope, the aim verbs, the elastic band,
// the translation, and last the limit.
INPUT_METHOD(__input_class_cursor, __tick) {
    const RValue _global = self(v__global).get();
    const RValue player = self(v__player).get();
    ZSC_LINE(70);
    self(v__prev_x) = self(v__x).get();
    self(v__prev_y) = self(v__y).get();
    const RValue v(truth(on(player, v__cursor_inverted)) ? -1.0 : 1.0);
    const bool mouse = truth(on(player, v__mouse_enabled)) &&
                       truth(callMember(player, v__source_contains, on(_global, v__source_mouse).get()));
    const bool pointerMoved = truth(on(_global, v__pointer_moved));

    // Mouse: once the pointer has moved while the player holds the mouse, the cursor follows it
    // every frame: an absolute pointer puts it on the pointer, a captured one adds its movement.
    ZSC_LINE(78);
    if ((pointerMoved || truth(self(v__using_mouse))) && mouse && truth(on(_global, v__mouse_allowed_on_platform))) {
        self(v__using_mouse) = true;
        const int space = static_cast<int>(real(self(v__coord_space).get()));
        if (truth(on(_global, v__mouse_capture))) {
            self(v__x) += on(_global, v__pointer_dx, space).get();
            self(v__y) += on(_global, v__pointer_dy, space).get() * v;
        } else {
            self(v__x) = on(_global, v__pointer_x, space).get();
            self(v__y) = on(_global, v__pointer_y, space).get();
        }
    }

    // Gyroscope and aim verbs: not in a frame the player's mouse moved, nor during a binding scan.
    ZSC_LINE(92);
    if (truth(on(_global, v__cursor_verbs_valid)) && (!pointerMoved || !mouse) &&
        !(on(player, v__rebind_state).get() > RValue(0))) {
        if (truth(on(player, v__gyro_enabled))) {
            const RValue motion = callMember(player, v__motion_data_get);
            if (truth(call(f_is_struct, motion))) {
                const RValue gx = GyroAxis(*this, motion, on(player, v__gyro_axis_x).get());
                const RValue gy = GyroAxis(*this, motion, on(player, v__gyro_axis_y).get());
                const RValue dt = DeltaTime(b_delta_time) / 1000000.0;
                if (!Missing(gx))
                    self(v__x) += call(b_round, gx * dt * on(player, v__gyro_screen_width).get() *
                                                    on(player, v__gyro_sensitivity_x).get() * RValue(10)) /
                                  10.0;
                if (!Missing(gy))
                    self(v__y) += call(b_round, gy * dt * on(player, v__gyro_screen_height).get() *
                                                    on(player, v__gyro_sensitivity_y).get() * RValue(10)) /
                                  10.0 * v;
            }
        }
        ZSC_LINE(110);
        const RValue xy =
            script(zsc_Script_input_xy, str(INPUT_CURSOR_VERB_LEFT), str(INPUT_CURSOR_VERB_RIGHT),
                   str(INPUT_CURSOR_VERB_UP), str(INPUT_CURSOR_VERB_DOWN), on(player, v__index).get(), undefined());
        const RValue dx = on(xy, m_x).get(), dy = on(xy, m_y).get();
        if (dx != RValue(0) || dy != RValue(0)) {
            self(v__using_mouse) = false;
            const RValue speed = self(v__speed).get();
            self(v__x) += speed * dx;
            self(v__y) += speed * dy * v;
        }
    }

    // Elastic band: this frame's movement is stretched, then the cursor is pulled toward the anchor.
    ZSC_LINE(124);
    const RValue strength = self(v__elastic_strength).get();
    if (strength > RValue(0) && !truth(self(v__using_mouse))) {
        self(v__x) += Div(self(v__x) - self(v__prev_x).get(), strength);
        self(v__y) += Div(self(v__y) - self(v__prev_y).get(), strength);
        self(v__x) = Lerp(self(v__x).get(), self(v__elastic_x).get(), strength);
        self(v__y) = Lerp(self(v__y).get(), self(v__elastic_y).get(), strength);
    }

    // Translation: a translated axis is set outright on its path. A translation of no duration
    // lands at its end at once.
    ZSC_LINE(134);
    if (truth(self(v__translation_active))) {
        const RValue start = self(v__translation_start_time).get();
        const RValue span = self(v__translation_end_time) - start;
        RValue t(1.0);
        if (span > RValue(0)) t = call(b_clamp, Div(script(zsc_Script___input_get_time) - start, span), 0, 1);
        const RValue endX = self(v__translation_end_x).get(), endY = self(v__translation_end_y).get();
        if (!Missing(endX)) self(v__x) = Lerp(self(v__translation_start_x).get(), endX, t);
        if (!Missing(endY)) self(v__y) = Lerp(self(v__translation_start_y).get(), endY, t);
        if (t >= RValue(1)) {
            self(v__translation_active) = false;
            self(v__translation_end_x) = undefined();
            self(v__translation_end_y) = undefined();
        }
    }
    ZSC_LINE(150);
    callMember(Self(), m___limit);
}

// Confines the position to the one limit in force: a box, else a circle, else the visible area of
// the cursor's space less a margin.
INPUT_METHOD(__input_class_cursor, __limit) {
    ZSC_LINE(160);
    const RValue l = self(v__limit_l).get(), t = self(v__limit_t).get(), r = self(v__limit_r).get(),
                 b = self(v__limit_b).get();
    if (!Missing(l) && !Missing(t) && !Missing(r) && !Missing(b)) {
        self(v__x) = call(b_clamp, self(v__x).get(), l, r);
        self(v__y) = call(b_clamp, self(v__y).get(), t, b);
        return;
    }
    const RValue cx = self(v__limit_x).get(), cy = self(v__limit_y).get(), radius = self(v__limit_radius).get();
    if (!Missing(cx) && !Missing(cy) && !Missing(radius)) {
        ZSC_LINE(170);
        const RValue dx = self(v__x) - cx, dy = self(v__y) - cy;
        const RValue d = call(b_sqrt, dx * dx + dy * dy);
        if (d > RValue(0) && d > radius) {
            const RValue k = Div(radius, d);
            self(v__x) = cx + k * dx;
            self(v__y) = cy + k * dy;
        }
        return;
    }
    const RValue margin = self(v__limit_boundary_margin).get();
    if (Missing(margin)) return;
    ZSC_LINE(182);
    const RValue space = self(v__coord_space).get();
    RValue left(0), top(0), w, h;
    if (space == RValue(INPUT_COORD_SPACE::ROOM)) {
        const RoomView view = RoomViewOf(*this, undefined());
        left = view.x;
        top = view.y;
        w = view.w;
        h = view.h;
    } else if (space == RValue(INPUT_COORD_SPACE::GUI)) {
        w = call(f_display_get_gui_width);
        h = call(f_display_get_gui_height);
    } else if (space == RValue(INPUT_COORD_SPACE::DEVICE)) {
        w = call(f_window_get_width);
        h = call(f_window_get_height);
    } else {
        // A space outside the three has no visible area: nothing to confine to.
        return;
    }
    self(v__x) = call(b_clamp, self(v__x).get(), left + margin, left + w - margin);
    self(v__y) = call(b_clamp, self(v__y).get(), top + margin, top + h - margin);
}

INPUT_SCRIPT_FILE(__input_cursor)
