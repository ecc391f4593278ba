// Conversion of a point between the three coordinate spaces: room (through a camera's view), GUI
// and the window's client area. Every conversion passes through the normalised position, a
// fraction of the visible area from 0 at its left or top edge to 1 at its right or bottom edge.
// The rectangle of the window in which the application surface is drawn is cached: it is read
// again when the surface changes size, and 200 ms after the window is seen to change size.
#include <limits>

#include "input/input_cursor.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

namespace {

// Converts in two steps, from the input space to the normalised position and from there to the
// output space, so each space needs one formula in and one out. Room conversions take their
// rectangle from RoomViewOf; window conversions take theirs from statics that persist between
// calls. The answer is written into one static struct that every call overwrites, so a caller must
// read x and y before converting another point. The script at the end runs one conversion to
// create the statics.
ZSC_DEFINE_FUNCTION(b_camera_get_view_x, "camera_get_view_x");
ZSC_DEFINE_FUNCTION(b_camera_get_view_y, "camera_get_view_y");
ZSC_DEFINE_FUNCTION(b_camera_get_view_angle, "camera_get_view_angle");
ZSC_DEFINE_FUNCTION(b_surface_get_width, "surface_get_width");
ZSC_DEFINE_FUNCTION(b_surface_get_height, "surface_get_height");
ZSC_DEFINE_FUNCTION(b_application_get_position, "application_get_position");
ZSC_DEFINE_FUNCTION(b_dsin, "dsin");
ZSC_DEFINE_FUNCTION(b_dcos, "dcos");
ZSC_DEFINE_VARIABLE(b_application_surface, "application_surface");

ZSC_DEFINE_VARIABLE(m_x, "x");
ZSC_DEFINE_VARIABLE(m_y, "y");
ZSC_DEFINE_VARIABLE(s_result, "_result");
ZSC_DEFINE_VARIABLE(s_appSurfW, "_appSurfW");
ZSC_DEFINE_VARIABLE(s_appSurfH, "_appSurfH");
ZSC_DEFINE_VARIABLE(s_appSurfDrawL, "_appSurfDrawL");
ZSC_DEFINE_VARIABLE(s_appSurfDrawT, "_appSurfDrawT");
ZSC_DEFINE_VARIABLE(s_appSurfDrawW, "_appSurfDrawW");
ZSC_DEFINE_VARIABLE(s_appSurfDrawH, "_appSurfDrawH");
ZSC_DEFINE_VARIABLE(s_windowW, "_windowW");
ZSC_DEFINE_VARIABLE(s_windowH, "_windowH");
ZSC_DEFINE_VARIABLE(s_recacheTime, "_recacheTime");

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kWindowSettleMs = 200;

// The dividend is a by-value copy, so the in-place division leaves the caller's operand as it was.
RValue Div(RValue a, const RValue& b) {
    a /= b;
    return a;
}

}  // namespace

namespace input {

ZSC_DEFINE_VARIABLE(b_delta_time, "delta_time");

// Falls back in order: the camera given, then the camera of view 0 if views are enabled and view 0
// is visible, then the whole room at the origin with angle 0.
RoomView RoomViewOf(const Frame& f, const RValue& cameraArg) {
    RValue camera = cameraArg;
    if (Missing(camera) && truth(BuiltinRead(f, v_view_enabled)) && truth(BuiltinRead(f, v_view_visible, 0)))
        camera = BuiltinRead(f, v_view_camera, 0);
    // Tested again because the camera read from view 0 can itself be missing.
    if (Missing(camera))
        return {RValue(0), RValue(0), BuiltinRead(f, v_room_width), BuiltinRead(f, v_room_height), RValue(0)};
    return {f.call(b_camera_get_view_x, camera), f.call(b_camera_get_view_y, camera),
            f.call(f_camera_get_view_width, camera), f.call(f_camera_get_view_height, camera),
            f.call(b_camera_get_view_angle, camera)};
}

}  // namespace input

// function __input_transform_coordinate(_x, _y, _in, _out, _camera = undefined)
INPUT_FUNCTION(__input_transform_coordinate) {
    // The undefined sizes differ from real ones, and minus infinity is below every clock value, so
    // the first window conversion reads the rectangle.
    ZSC_STATIC(s_result, NewStruct({{m_x, RValue(0)}, {m_y, RValue(0)}}));
    ZSC_STATIC(s_appSurfW, undefined());
    ZSC_STATIC(s_appSurfH, undefined());
    ZSC_STATIC(s_appSurfDrawL, undefined());
    ZSC_STATIC(s_appSurfDrawT, undefined());
    ZSC_STATIC(s_appSurfDrawW, undefined());
    ZSC_STATIC(s_appSurfDrawH, undefined());
    ZSC_STATIC(s_windowW, undefined());
    ZSC_STATIC(s_windowH, undefined());
    ZSC_STATIC(s_recacheTime, -kInfinity);
    const RValue _result = statics(s_result).get();
    RValue x = arg(0), y = arg(1);
    const RValue& in = arg(2);
    const RValue& out = arg(3);
    ZSC_LINE(20);
    // Equal spaces skip everything, including the check for unknown spaces, and the point is
    // returned as given.
    if (in != out) {
        const RValue room(INPUT_COORD_SPACE::ROOM), gui(INPUT_COORD_SPACE::GUI), device(INPUT_COORD_SPACE::DEVICE);
        RoomView view;
        // The view is filled in only for room conversions; the formulas that read it below run
        // only then.
        if (in == room || out == room) view = RoomViewOf(*this, arg(4));
        if (in == device || out == device) {
            ZSC_LINE(26);
            const RValue surface = BuiltinRead(*this, b_application_surface);
            const RValue surfW = call(b_surface_get_width, surface), surfH = call(b_surface_get_height, surface);
            if (statics(s_appSurfW).get() != surfW || statics(s_appSurfH).get() != surfH) {
                statics(s_appSurfW) = surfW;
                statics(s_appSurfH) = surfH;
                // Makes the test just below succeed, so a new surface size takes effect within
                // this same call.
                statics(s_recacheTime) = -kInfinity;
            }
            const RValue now = global(v_current_time).get();
            if (now > statics(s_recacheTime).get()) {
                // Plus infinity switches the re-read off until a size change sets a lower time.
                statics(s_recacheTime) = kInfinity;
                const RValue rect = call(b_application_get_position);
                const RValue l = At(*this, rect, 0), t = At(*this, rect, 1);
                statics(s_appSurfDrawL) = l;
                statics(s_appSurfDrawT) = t;
                // The built-in returns left, top, right and bottom, so the size is a difference:
                // left 100 and right 1820 give a width of 1720.
                statics(s_appSurfDrawW) = At(*this, rect, 2) - l;
                statics(s_appSurfDrawH) = At(*this, rect, 3) - t;
            }
            const RValue winW = call(f_window_get_width), winH = call(f_window_get_height);
            // Comes after the re-read, so a resize keeps the old rectangle for now. Seen at 5000,
            // it is read again by the first window conversion after 5200, and a further resize
            // moves that time on. The first window conversion also lands here, as the stored size
            // is undefined, and so schedules a second read.
            if (statics(s_windowW).get() != winW || statics(s_windowH).get() != winH) {
                statics(s_windowW) = winW;
                statics(s_windowH) = winH;
                statics(s_recacheTime) = now + RValue(kWindowSettleMs);
            }
        }
        const bool rotated = (in == room || out == room) && view.angle != RValue(0);
        ZSC_LINE(50);
        RValue nx, ny;
        bool known = true;
        if (in == room) {
            if (!rotated) {
                nx = Div(x - view.x, view.w);
                ny = Div(y - view.y, view.h);
            } else {
                // Turns the point about the view's centre by minus the angle, then measures from
                // the view's corner. With a 200 by 100 view at the origin and angle 90, the point
                // (100, 0) has dx 0 and dy -50, which gives nx (-50 + 100) / 200 = 0.25 and ny
                // 0.5.
                const RValue cx = view.x + Div(view.w, RValue(2)), cy = view.y + Div(view.h, RValue(2));
                const RValue dx = x - cx, dy = y - cy;
                const RValue minus = RValue(0) - view.angle;
                const RValue s = call(b_dsin, minus), c = call(b_dcos, minus);
                nx = Div(dx * c - dy * s + Div(view.w, RValue(2)), view.w);
                ny = Div(dx * s + dy * c + Div(view.h, RValue(2)), view.h);
            }
        } else if (in == gui) {
            nx = Div(x, call(f_display_get_gui_width));
            ny = Div(y, call(f_display_get_gui_height));
        } else if (in == device) {
            // With left 100 and width 1720, x 960 gives 0.5. Nothing is clamped: a point beside
            // the drawn surface falls below 0 or above 1.
            nx = Div(x - statics(s_appSurfDrawL).get(), statics(s_appSurfDrawW).get());
            ny = Div(y - statics(s_appSurfDrawT).get(), statics(s_appSurfDrawH).get());
        } else {
            known = false;
        }
        // An unknown input space leaves x and y as they were given, and the output space is not
        // looked at.
        if (!known) {
            ZSC_LINE(74);
            script(zsc_Script___input_error, ZSC_STR("Unhandled input coordinate system ("), in, ZSC_STR(")"));
        } else if (out == gui && in != gui) {
            x = nx * call(f_display_get_gui_width);
            y = ny * call(f_display_get_gui_height);
        } else if (out == device && in != device) {
            x = statics(s_appSurfDrawW).get() * nx + statics(s_appSurfDrawL).get();
            y = statics(s_appSurfDrawH).get() * ny + statics(s_appSurfDrawT).get();
        } else if (out == room && in != room) {
            if (!rotated) {
                x = view.w * nx + view.x;
                y = view.h * ny + view.y;
            } else {
                // Inverse of the rotated input case, with the positive angle: nx 0.25 and ny 0.5
                // in the same 200 by 100 view give dx -50 and dy 0, and so (100, 0) again.
                const RValue cx = view.x + Div(view.w, RValue(2)), cy = view.y + Div(view.h, RValue(2));
                const RValue dx = nx * view.w - Div(view.w, RValue(2)), dy = ny * view.h - Div(view.h, RValue(2));
                const RValue s = call(b_dsin, view.angle), c = call(b_dcos, view.angle);
                x = dx * c - dy * s + cx;
                y = dx * s + dy * c + cy;
            }
        } else {
            ZSC_LINE(92);
            script(zsc_Script___input_error, ZSC_STR("Unhandled output coordinate system ("), out, ZSC_STR(")"));
            // For an unknown output space the caller gets the normalised position, not the
            // original point.
            x = nx;
            y = ny;
        }
    }
    ZSC_LINE(98);
    on(_result, m_x) = x;
    on(_result, m_y) = y;
    result = _result;
}

// The script file's top level: binds the function's name and makes the conversion's state.
ZSC_GLOBAL_SCRIPT(__input_coord) {
    BindFileFunctions(*this);
    // Equal spaces make the call create the statics without reading the surface or the window.
    script(zsc_Script___input_transform_coordinate, 0, 0, INPUT_COORD_SPACE::DEVICE, INPUT_COORD_SPACE::DEVICE);
}
