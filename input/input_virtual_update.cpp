// The per-frame life of a virtual button: taking a touch, turning a held touch into button, d-pad
// or thumbstick values offered to the touch player's verbs, letting the touch go and clearing the
// state, and the debug view. Also the functions over every button (destroy all, draw all, the
// live-button test), the switch of the player that owns touch input, and the tick's two passes:
// keeping the list in priority order and offering each new touch to it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "input/input_binding.h"
#include "input/input_lib.h"
#include "input/input_virtual.h"

using namespace zsc;
using namespace input;
using namespace input::virtual_buttons;

namespace {

ZSC_DEFINE_FUNCTION(b_device_mouse_x_to_gui, "device_mouse_x_to_gui");
ZSC_DEFINE_FUNCTION(b_device_mouse_y_to_gui, "device_mouse_y_to_gui");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button, "device_mouse_check_button");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button_pressed, "device_mouse_check_button_pressed");
ZSC_DEFINE_FUNCTION(b_point_in_circle, "point_in_circle");
ZSC_DEFINE_FUNCTION(b_point_in_rectangle, "point_in_rectangle");
ZSC_DEFINE_FUNCTION(b_point_direction, "point_direction");
ZSC_DEFINE_FUNCTION(b_sqrt, "sqrt");
ZSC_DEFINE_FUNCTION(b_clamp, "clamp");
ZSC_DEFINE_FUNCTION(b_min, "min");
ZSC_DEFINE_FUNCTION(b_max, "max");
ZSC_DEFINE_FUNCTION(b_draw_circle, "draw_circle");
ZSC_DEFINE_FUNCTION(b_draw_rectangle, "draw_rectangle");
ZSC_DEFINE_FUNCTION(b_draw_get_alpha, "draw_get_alpha");
ZSC_DEFINE_FUNCTION(b_draw_set_alpha, "draw_set_alpha");

constexpr double mb_left = 1;

int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(f_array_length, array)));
}
bool Missing(const RValue& v) {
    return v.Kind() == KIND_UNDEFINED;
}

// A digital verb offer: raw 1, value 1, not analogue.
void OfferDigital(const Frame& f, const RValue& player, const RValue& verb) {
    f.callMember(player, v__verb_set_from_virtual, verb, 1, 1, false);
}

// The analogue ramp of the distance d from the centre: 0 up to the lower threshold, rising to 1
// at the upper. Equal thresholds make a step: 0 up to that distance, 1 beyond it.
RValue Ramp(const Frame& f, const RValue& d, const RValue& lower, const RValue& upper) {
    const RValue span = upper - lower;
    if (span == RValue(0)) return RValue(d > lower ? 1.0 : 0.0);
    RValue ramp = d - lower;
    ramp /= span;
    return f.call(b_clamp, ramp, 0, 1);
}

// The held touch moves a following shape just far enough that the touch lies on it: a circle
// towards the touch until the touch is on its rim, a rectangle by the nearest edges.
void Follow(const Frame& f, const RValue& dx, const RValue& dy, const RValue& d) {
    RValue mx, my;
    if (truth(f.self(v__circular))) {
        const RValue over = f.call(b_max, 0, d - f.self(v__radius).get());
        mx = over * dx;
        mx /= d;
        my = over * dy;
        my /= d;
    } else {
        const RValue tx = f.self(v__touch_x).get();
        const RValue ty = f.self(v__touch_y).get();
        mx = f.call(b_min, 0, tx - f.self(v__left).get()) + f.call(b_max, 0, tx - f.self(v__right).get());
        my = f.call(b_min, 0, ty - f.self(v__top).get()) + f.call(b_max, 0, ty - f.self(v__bottom).get());
    }
    f.self(v__x) += mx;
    f.self(v__y) += my;
    f.self(v__left) += mx;
    f.self(v__top) += my;
    f.self(v__right) += mx;
    f.self(v__bottom) += my;
}

// The direction verbs of a d-pad or thumbstick for the vector from the centre to the touch.
void KindOutput(const Frame& f, const RValue& player, const RValue& dx, const RValue& dy, const RValue& k) {
    const RValue type = f.self(v__type).get();
    const RValue nx = f.self(v__normalized_x).get();
    const RValue ny = f.self(v__normalized_y).get();
    const RValue left = f.self(v__verb_left).get();
    const RValue right = f.self(v__verb_right).get();
    const RValue up = f.self(v__verb_up).get();
    const RValue down = f.self(v__verb_down).get();
    if (type == RValue(INPUT_VIRTUAL_KIND::THUMBSTICK)) {
        const RValue zero(0);
        f.callMember(player, v__verb_set_from_virtual, left, f.call(b_max, zero, zero - dx),
                     f.call(b_max, zero, zero - nx), true);
        f.callMember(player, v__verb_set_from_virtual, right, f.call(b_max, zero, dx), f.call(b_max, zero, nx), true);
        f.callMember(player, v__verb_set_from_virtual, up, f.call(b_max, zero, zero - dy),
                     f.call(b_max, zero, zero - ny), true);
        f.callMember(player, v__verb_set_from_virtual, down, f.call(b_max, zero, dy), f.call(b_max, zero, ny), true);
        return;
    }
    const bool fourWay = type == RValue(INPUT_VIRTUAL_KIND::DPAD_4WAY);
    const bool eightWay = type == RValue(INPUT_VIRTUAL_KIND::DPAD_8WAY);
    if ((!fourWay && !eightWay) || !(k > RValue(0))) return;
    // The angle is single precision, and so is the sector arithmetic.
    const float angle = static_cast<float>(real(f.call(b_point_direction, 0, 0, nx, ny)));
    if (!std::isfinite(angle)) return;
    if (fourWay) {
        const float shifted = angle + 45.0f;
        const int sector = (static_cast<int>(std::floor(shifted / 90.0f)) % 4 + 4) % 4;
        const RValue* verbs[4] = {&right, &up, &left, &down};
        OfferDigital(f, player, *verbs[sector]);
        return;
    }
    const int sector = (static_cast<int>(std::floor(angle * (1.0f / 45.0f) + 0.5f)) % 8 + 8) % 8;
    // Each sector's verbs in order; a diagonal drives both fully.
    const RValue* first[8] = {&right, &right, &up, &up, &left, &left, &down, &down};
    const RValue* second[8] = {nullptr, &up, nullptr, &left, nullptr, &down, nullptr, &right};
    OfferDigital(f, player, *first[sector]);
    if (second[sector]) OfferDigital(f, player, *second[sector]);
}

// The frames of a held touch: the click verb, the history, the position, the analogue vector,
// the follow movement and the kind's verbs.
void HeldUpdate(const Frame& f) {
    const RValue player = f.on(f.self(v__global).get(), v__touch_player).get();
    OfferDigital(f, player, f.self(v__verb_click).get());

    if (truth(f.self(v__record_history))) {
        // The oldest sample takes the previous position and becomes the newest.
        const RValue history = f.self(v__history_array).get();
        const int last = static_cast<int>(INPUT_TOUCH_HISTORY_FRAMES) - 1;
        const RValue sample = f.call(f_array_get, history, last);
        f.on(sample, vx) = f.self(v__touch_x).get();
        f.on(sample, vy) = f.self(v__touch_y).get();
        f.call(f_array_delete, history, last, 1);
        f.call(f_array_insert, history, 0, sample);
    }

    const RValue device = f.self(v__touch_device).get();
    f.self(v__touch_x) = f.call(b_device_mouse_x_to_gui, device);
    f.self(v__touch_y) = f.call(b_device_mouse_y_to_gui, device);

    const RValue dx = f.self(v__touch_x).get() - f.self(v__x).get();
    const RValue dy = f.self(v__touch_y).get() - f.self(v__y).get();
    const RValue s = dx * dx + dy * dy;
    RValue k(0);
    if (!(s > RValue(0))) {
        f.self(v__normalized_x) = 0;
        f.self(v__normalized_y) = 0;
    } else {
        const RValue d = f.call(b_sqrt, s);
        k = Ramp(f, d, f.self(v__threshold_min).get(), f.self(v__threshold_max).get());
        k /= d;
        f.self(v__normalized_x) = k * dx;
        f.self(v__normalized_y) = k * dy;
        if (truth(f.self(v__follow))) Follow(f, dx, dy, d);
    }
    KindOutput(f, player, dx, dy, k);
}

}  // namespace

// ---- Capture ------------------------------------------------------------------------------------

// A touch point that went down inside the shape: taken at once, read from the next frame on.
INPUT_METHOD(__input_class_virtual, __capture_touchpoint) {
    const RValue& point = arg(0);
    result = false;
    ZSC_LINE(2);
    if (!Missing(self(v__touch_device).get())) return;
    if (Missing(self(v__circular).get())) return;
    if (!truth(self(v__active))) return;
    if (truth(self(v__first_touch_only)) && point > RValue(0)) return;
    ZSC_LINE(8);
    const RValue tx = call(b_device_mouse_x_to_gui, point);
    const RValue ty = call(b_device_mouse_y_to_gui, point);
    // A touch point the runner does not keep has no position and is never inside.
    if (Missing(tx) || Missing(ty)) return;
    ZSC_LINE(12);
    const RValue inside =
        truth(self(v__circular))
            ? call(b_point_in_circle, tx, ty, self(v__x).get(), self(v__y).get(), self(v__radius).get())
            : call(b_point_in_rectangle, tx, ty, self(v__left).get(), self(v__top).get(), self(v__right).get(),
                   self(v__bottom).get());
    if (truth(inside)) {
        ZSC_LINE(17);
        self(v__touch_start_x) = tx;
        self(v__touch_start_y) = ty;
        self(v__touch_device) = point;
        self(v__captured_this_frame) = true;
        self(v__pressed) = true;
        self(v__held) = true;
        self(v__released) = false;
    }
    result = inside;
}

// ---- Update -------------------------------------------------------------------------------------

// Once per frame while a player owns touch input. Nothing happens in the frame of the capture; a
// release found in one frame is cleared (with its release behaviour) in the next.
INPUT_METHOD(__input_class_virtual, __tick) {
    ZSC_LINE(30);
    if (truth(self(v__destroyed))) return;
    if (Missing(self(v__touch_device).get())) return;
    if (truth(self(v__released))) {
        ZSC_LINE(34);
        callMember(Self(), v__clear_state);
        if (truth(self(v__destroyed))) return;
    }
    if (truth(self(v__captured_this_frame))) {
        self(v__captured_this_frame) = false;
        return;
    }
    ZSC_LINE(41);
    self(v__pressed) = false;
    if (!truth(self(v__held))) return;
    if (truth(call(b_device_mouse_check_button, self(v__touch_device).get(), mb_left))) {
        ZSC_LINE(45);
        HeldUpdate(*this);
    } else {
        // Lifted: the last position and values stay readable until the next update clears them.
        ZSC_LINE(48);
        self(v__pressed) = false;
        self(v__held) = false;
        self(v__released) = true;
    }
}

// Forgets the touch, then applies the release behaviour, held or not.
INPUT_METHOD(__input_class_virtual, __clear_state) {
    ZSC_LINE(55);
    ForgetTouch(*this);
    if (truth(self(v__record_history))) {
        ZSC_LINE(67);
        const RValue history = self(v__history_array).get();
        const int count = static_cast<int>(INPUT_TOUCH_HISTORY_FRAMES);
        for (int i = 0; i < count; ++i) {
            const RValue sample = call(f_array_get, history, i);
            on(sample, vx) = undefined();
            on(sample, vy) = undefined();
        }
    }
    ZSC_LINE(76);
    const RValue behaviour = self(v__release_behavior).get();
    if (behaviour == RValue(INPUT_VIRTUAL_ON_RELEASE::RETURN_TO_START)) {
        const RValue startX = self(v__start_x).get();
        const RValue startY = self(v__start_y).get();
        if (!Missing(startX) && !Missing(startY)) {
            const RValue ox = startX - self(v__x).get();
            const RValue oy = startY - self(v__y).get();
            self(v__left) += ox;
            self(v__top) += oy;
            self(v__right) += ox;
            self(v__bottom) += oy;
            self(v__x) = startX;
            self(v__y) = startY;
        }
    } else if (behaviour == RValue(INPUT_VIRTUAL_ON_RELEASE::DESTROY)) {
        ZSC_LINE(91);
        callMember(Self(), vdestroy);
    }
}

// ---- Debug view ---------------------------------------------------------------------------------

// With touch input in use: the outline, a second one 4 pixels inside and a third 8 pixels inside,
// filled while held. Without: one faint outline at a third of the current alpha.
INPUT_METHOD(__input_class_virtual, debug_draw) {
    ZSC_LINE(100);
    if (truth(self(v__destroyed)) || !truth(self(v__active))) return;
    const RValue circular = self(v__circular).get();
    const RValue x = self(v__x).get(), y = self(v__y).get(), radius = self(v__radius).get();
    const RValue l = self(v__left).get(), t = self(v__top).get(), r = self(v__right).get(), b = self(v__bottom).get();
    if (truth(call(f_is_struct, on(self(v__global).get(), v__touch_player).get()))) {
        if (Missing(circular)) return;
        const bool held = truth(self(v__held));
        ZSC_LINE(107);
        if (truth(circular)) {
            call(b_draw_circle, x, y, radius, true);
            call(b_draw_circle, x, y, radius - 4, true);
            call(b_draw_circle, x, y, radius - 8, !held);
        } else {
            call(b_draw_rectangle, l, t, r, b, true);
            call(b_draw_rectangle, l + 4, t + 4, r - 4, b - 4, true);
            call(b_draw_rectangle, l + 8, t + 8, r - 8, b - 8, !held);
        }
        return;
    }
    ZSC_LINE(119);
    const RValue alpha = call(b_draw_get_alpha);
    call(b_draw_set_alpha, RValue(0.33) * alpha);
    if (!Missing(circular)) {
        if (truth(circular))
            call(b_draw_circle, x, y, radius, true);
        else
            call(b_draw_rectangle, l, t, r, b, true);
    }
    call(b_draw_set_alpha, alpha);
}

// ---- Functions over every button -----------------------------------------------------------------

// Marks every button but the background one destroyed; they leave the list at the next tick.
ZSC_SCRIPT(input_virtual_destroy_all) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue array = on(statics(v_global).get(), v__virtual_array).get();
    ZSC_LINE(3);
    const int count = Length(*this, array);
    for (int i = 0; i < count; ++i) {
        const RValue button = call(f_array_get, array, i);
        if (!truth(on(button, v__background))) callMember(button, vdestroy);
    }
}

ZSC_SCRIPT(input_virtual_debug_draw) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue array = on(statics(v_global).get(), v__virtual_array).get();
    ZSC_LINE(14);
    const int count = Length(*this, array);
    for (int i = 0; i < count; ++i) callMember(call(f_array_get, array, i), vdebug_draw);
}

// A struct that has not been destroyed (it need not be a virtual button).
ZSC_SCRIPT(input_is_virtual) {
    const RValue& value = arg(0);
    ZSC_LINE(21);
    if (!truth(call(f_is_struct, value))) {
        result = false;
        return;
    }
    result = !truth(on(value, v__destroyed));
}

// Hands touch input to another player (or to none); every button lets go of its touch.
ZSC_SCRIPT(__input_virtual_player_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& _player = arg(0);
    ZSC_LINE(79);
    if (on(_global, v__touch_player) == _player) return;
    ZSC_LINE(81);
    on(_global, v__touch_player) = _player;
    const RValue array = on(_global, v__virtual_array).get();
    const int count = Length(*this, array);
    for (int i = 0; i < count; ++i) callMember(call(f_array_get, array, i), v__clear_state);
}

// ---- The tick's passes ----------------------------------------------------------------------------

namespace input::virtual_buttons {

void SortVirtualButtons(const Frame& f, const RValue& global) {
    if (!truth(f.on(global, v__virtual_order_dirty))) return;
    const RValue array = f.on(global, v__virtual_array).get();
    const int steps = Length(f, array);
    for (int i = 0, step = 0; step < steps; ++step) {
        if (truth(f.on(f.call(f_array_get, array, i), v__destroyed)))
            f.call(f_array_delete, array, i, 1);
        else
            ++i;
    }
    f.on(global, v__virtual_order_dirty) = false;

    // Priorities compare as numbers (a priority that is none raises the runtime's operator error
    // here), minus infinity first and not-a-number last; equal ones keep their order.
    struct Entry {
        RValue button;
        double key;
    };
    std::vector<Entry> entries;
    const int count = Length(f, array);
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        RValue button = f.call(f_array_get, array, i);
        const double key = real(f.on(button, v__priority).get() - 0);
        entries.push_back({std::move(button), key});
    }
    const auto before = [](const Entry& a, const Entry& b) {
        return !std::isnan(a.key) && (std::isnan(b.key) || a.key < b.key);
    };
    if (std::is_sorted(entries.begin(), entries.end(), before)) return;
    std::stable_sort(entries.begin(), entries.end(), before);
    for (int i = 0; i < count; ++i) f.call(f_array_set, array, i, entries[static_cast<size_t>(i)].button);
}

void CaptureAndTickVirtualButtons(const Frame& f, const RValue& global) {
    if (!truth(f.call(f_is_struct, f.on(global, v__touch_player).get()))) return;
    const RValue array = f.on(global, v__virtual_array).get();
    const int points = static_cast<int>(INPUT_MAX_TOUCHPOINTS);
    for (int point = 0; point < points; ++point) {
        if (!truth(f.call(b_device_mouse_check_button_pressed, point, mb_left))) continue;
        const int count = Length(f, array);
        for (int j = 0; j < count; ++j)
            if (truth(f.callMember(f.call(f_array_get, array, j), v__capture_touchpoint, point))) break;
    }
    const int count = Length(f, array);
    for (int j = 0; j < count; ++j) f.callMember(f.call(f_array_get, array, j), v__tick);
}

void ForgetTouch(const Frame& f) {
    f.self(v__touch_device) = undefined();
    f.self(v__pressed) = false;
    f.self(v__held) = false;
    f.self(v__released) = false;
    f.self(v__normalized_x) = 0;
    f.self(v__normalized_y) = 0;
    f.self(v__touch_x) = undefined();
    f.self(v__touch_y) = undefined();
    f.self(v__touch_start_x) = undefined();
    f.self(v__touch_start_y) = undefined();
}

}  // namespace input::virtual_buttons
