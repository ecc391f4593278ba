// The library's pointer as the game reads it: its position and movement in a coordinate space,
// whether it moved or lies in the window, the default space; and mouse capture, which holds the
// system pointer at the window's centre and turns its offsets into movement, with the tracking of
// the window that holds capture back while the window is moved, resized or off the desktop.
#include <limits>

#include "input/global_fields.h"
#include "input/input_binding_vars.h"
#include "input/input_cursor.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "runtime/array.h"

using namespace zsc;
using namespace input;

namespace {

ZSC_DEFINE_FUNCTION(b_display_mouse_get_x, "display_mouse_get_x");
ZSC_DEFINE_FUNCTION(b_display_mouse_get_y, "display_mouse_get_y");
ZSC_DEFINE_FUNCTION(b_device_mouse_raw_x, "device_mouse_raw_x");
ZSC_DEFINE_FUNCTION(b_device_mouse_raw_y, "device_mouse_raw_y");
ZSC_DEFINE_FUNCTION(b_window_get_x, "window_get_x");
ZSC_DEFINE_FUNCTION(b_window_get_y, "window_get_y");
ZSC_DEFINE_FUNCTION(b_window_get_fullscreen, "window_get_fullscreen");
ZSC_DEFINE_FUNCTION(b_window_get_visible_rects, "window_get_visible_rects");

ZSC_DEFINE_VARIABLE(m_capture, "capture");
ZSC_DEFINE_VARIABLE(m_sensitivity, "sensitivity");
ZSC_DEFINE_VARIABLE(m_blocked, "blocked");
ZSC_DEFINE_VARIABLE(s_monitor_coords, "_monitor_coords");
ZSC_DEFINE_VARIABLE(s_monitor_update_frame, "_monitor_update_frame");
ZSC_DEFINE_VARIABLE(s_fullscreen_last, "_fullscreen_last");
ZSC_DEFINE_VARIABLE(s_window_x_last, "_window_x_last");
ZSC_DEFINE_VARIABLE(s_window_y_last, "_window_y_last");
ZSC_DEFINE_VARIABLE(s_window_width_last, "_window_width_last");
ZSC_DEFINE_VARIABLE(s_window_height_last, "_window_height_last");

RValue Global(const Frame& f) {
    return f.script(zsc_Script___input_global);
}

// One of the pointer arrays at the space asked for (the default space when it is missing or a
// null pointer); a space outside the arrays fails on the read.
void PointerRead(ScriptFrame& f, const VariableRecord& member) {
    const RValue g = Global(f);
    RValue space = f.arg(0);
    if (Missing(space) || (space.Kind() == KIND_PTR && space.ptr == nullptr))
        space = f.on(g, v__pointer_coord_space).get();
    f.result = PointerElement(f, g, member, space);
}

}  // namespace

INPUT_FUNCTION(input_mouse_x) {
    PointerRead(*this, v__pointer_x);
}
INPUT_FUNCTION(input_mouse_y) {
    PointerRead(*this, v__pointer_y);
}
INPUT_FUNCTION(input_mouse_dx) {
    PointerRead(*this, v__pointer_dx);
}
INPUT_FUNCTION(input_mouse_dy) {
    PointerRead(*this, v__pointer_dy);
}

INPUT_FUNCTION(input_mouse_moved) {
    const RValue g = Global(*this);
    result = truth(on(g, v__mouse_allowed_on_platform)) && truth(on(g, v__pointer_moved));
}

// Whether the pointer lies in the window's client area, measured now: from 0 up to but not
// including the width and the height.
INPUT_FUNCTION(input_mouse_in_bounds) {
    RValue x, y;
    ZSC_LINE(10);
    if (global(v_os_type).get() == RValue(0)) {
        x = call(b_display_mouse_get_x) - call(b_window_get_x);
        y = call(b_display_mouse_get_y) - call(b_window_get_y);
    } else {
        const RValue device = on(Global(*this), v__pointer_index).get();
        x = call(b_device_mouse_raw_x, device);
        y = call(b_device_mouse_raw_y, device);
    }
    result = !(x < RValue(0) || x >= call(f_window_get_width) || y < RValue(0) || y >= call(f_window_get_height));
}

INPUT_FUNCTION(input_mouse_coord_space_set) {
    on(Global(*this), v__pointer_coord_space) = arg(0);
}
INPUT_FUNCTION(input_mouse_coord_space_get) {
    result = on(Global(*this), v__pointer_coord_space).get();
}

// function input_mouse_capture_set(_state, _sensitivity = 1)
// Turns capture on or off. Capture is held back (blocked) while the window lies partly on a
// monitor; the monitors are read at most once a frame. Full screen never blocks.
INPUT_FUNCTION(input_mouse_capture_set) {
    ZSC_STATIC(s_monitor_coords, undefined());
    ZSC_STATIC(s_monitor_update_frame, -std::numeric_limits<double>::infinity());
    const RValue g = Global(*this);
    const RValue& state = arg(0);
    const RValue sensitivity = Missing(arg(1)) ? RValue(1) : arg(1);
    const RValue os = global(v_os_type).get();
    ZSC_LINE(20);
    if (!IsOs(os, {0, 1, 6}) || os == RValue(24)) return;
    const RValue frame = on(g, v__frame).get();
    if (truth(state)) on(g, v__mouse_capture_frame) = frame;
    on(g, v__mouse_capture) = state;
    on(g, v__mouse_capture_sensitivity) = sensitivity;
    on(g, v__mouse_capture_blocked) = false;
    if (!truth(state) || truth(call(b_window_get_fullscreen))) return;
    ZSC_LINE(30);
    const RValue w = call(f_window_get_width), h = call(f_window_get_height);
    const RValue x = call(b_window_get_x), y = call(b_window_get_y);
    if (os == RValue(6)) {
        const RValue dw = call(f_display_get_width), dh = call(f_display_get_height);
        if (x < RValue(0) || y < RValue(0) || (x < dw && x + w > dw) || (y < dh && y + h > dh))
            on(g, v__mouse_capture_blocked) = true;
        return;
    }
    if (statics(s_monitor_update_frame).get() < frame) {
        statics(s_monitor_update_frame) = frame;
        statics(s_monitor_coords) = call(b_window_get_visible_rects, x, y, x + w, y + h);
    }
    const RValue rects = statics(s_monitor_coords).get();
    const int records = static_cast<int>(real(call(f_array_length, rects))) / 8;
    ZSC_LINE(44);
    for (int i = 0; i < records; ++i) {
        const RValue l = At(*this, rects, 8 * i), t = At(*this, rects, 8 * i + 1);
        const RValue r = At(*this, rects, 8 * i + 2), b = At(*this, rects, 8 * i + 3);
        if (os == RValue(1)) {
            // Only the first record counts.
            if (r - l != w || b - t != h) on(g, v__mouse_capture_blocked) = true;
            return;
        }
        if (r != RValue(0) && b != RValue(0) && (r - l != w || b - t != h)) {
            on(g, v__mouse_capture_blocked) = true;
            return;
        }
    }
}

INPUT_FUNCTION(input_mouse_capture_get) {
    const RValue g = Global(*this);
    result = NewStruct({{m_capture, on(g, v__mouse_capture).get()},
                        {m_sensitivity, on(g, v__mouse_capture_sensitivity).get()},
                        {m_blocked, on(g, v__mouse_capture_blocked).get()}});
}

// Whether the window moved or changed size since the last call. Entering full screen is no
// change; leaving it is.
INPUT_FUNCTION(__input_window_changed) {
    ZSC_STATIC(s_fullscreen_last, call(b_window_get_fullscreen));
    ZSC_STATIC(s_window_x_last, call(b_window_get_x));
    ZSC_STATIC(s_window_y_last, call(b_window_get_y));
    ZSC_STATIC(s_window_width_last, call(f_window_get_width));
    ZSC_STATIC(s_window_height_last, call(f_window_get_height));
    const RValue f = call(b_window_get_fullscreen);
    const RValue x = call(b_window_get_x), y = call(b_window_get_y);
    const RValue w = call(f_window_get_width), h = call(f_window_get_height);
    ZSC_LINE(60);
    result = false;
    if (!(truth(f) && !truth(statics(s_fullscreen_last)))) {
        statics(s_fullscreen_last) = f;
        if (w == statics(s_window_width_last).get() && h == statics(s_window_height_last).get() &&
            x == statics(s_window_x_last).get() && y == statics(s_window_y_last).get())
            return;
        result = true;
    }
    statics(s_window_x_last) = x;
    statics(s_window_y_last) = y;
    statics(s_window_width_last) = w;
    statics(s_window_height_last) = h;
}

INPUT_SCRIPT_FILE(__input_mouse)
