// On-screen virtual buttons: the object every virtual button is made from with its shape, kind,
// configuration and query methods, the function that creates one, the binding that marks a verb as
// driven by virtual buttons, and the names the script file binds. Their per-frame update, the
// functions over all of them and the tick's passes are in input_virtual_update.cpp.
#include "input/input_virtual.h"

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;
using namespace input::virtual_buttons;

ZSC_DECLARE_VARIABLE(g___input_class_binding);

ZSC_DECLARE_SCRIPT(input_virtual_destroy_all);
ZSC_DECLARE_SCRIPT(input_virtual_debug_draw);
ZSC_DECLARE_SCRIPT(input_is_virtual);

namespace input::virtual_buttons {
#define INPUT_VIRTUAL_DEFINE_MEMBER(name) ZSC_DEFINE_VARIABLE(v##name, #name);
INPUT_VIRTUAL_MEMBERS(INPUT_VIRTUAL_DEFINE_MEMBER)
#undef INPUT_VIRTUAL_DEFINE_MEMBER
}  // namespace input::virtual_buttons

// function __input_class_virtual() constructor: appends itself to the list of virtual buttons,
// whose order is then settled again before the next capture.
INPUT_CONSTRUCTOR(__input_class_virtual) {
    ZSC_LINE(2);
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
#define INPUT_VIRTUAL_STATIC(name) ZSC_STATIC(v##name, method(zsc_Method___input_class_virtual_##name, false));
    INPUT_VIRTUAL_METHODS(INPUT_VIRTUAL_STATIC)
#undef INPUT_VIRTUAL_STATIC
    const RValue _global = statics(v__global).get();

    ZSC_LINE(8);
    call(f_array_push, on(_global, v__virtual_array).get(), ObjectValue(self_ptr));
    on(_global, v__virtual_order_dirty) = true;

    ZSC_LINE(12);
    self(v__destroyed) = false;
    self(v__background) = false;
    self(v__circular) = undefined();
    self(v__left) = undefined();
    self(v__top) = undefined();
    self(v__right) = undefined();
    self(v__bottom) = undefined();
    self(v__width) = undefined();
    self(v__height) = undefined();
    self(v__x) = undefined();
    self(v__y) = undefined();
    self(v__radius) = undefined();
    self(v__start_x) = undefined();
    self(v__start_y) = undefined();
    self(v__type) = RValue(INPUT_VIRTUAL_KIND::BUTTON);
    self(v__verb_click) = undefined();
    self(v__verb_left) = undefined();
    self(v__verb_right) = undefined();
    self(v__verb_up) = undefined();
    self(v__verb_down) = undefined();
    self(v__threshold_min) = INPUT_VIRTUAL_BUTTON_MIN_THRESHOLD;
    self(v__threshold_max) = INPUT_VIRTUAL_BUTTON_MAX_THRESHOLD;
    self(v__release_behavior) = RValue(INPUT_VIRTUAL_ON_RELEASE::KEEP);
    self(v__active) = true;
    self(v__priority) = 0;
    self(v__follow) = false;
    self(v__record_history) = false;
    self(v__first_touch_only) = false;
    ForgetTouch(*this);
    self(v__history_array) = undefined();
    self(v__captured_this_frame) = false;
}

// The library's background button: shape and kind methods leave it as it is.
INPUT_METHOD(__input_class_virtual, __set_as_background) {
    ZSC_LINE(60);
    self(v__background) = true;
    result = Self();
}

namespace {

// Shape and kind methods leave a destroyed button and the background button as they are.
bool ShapeRefused(const Frame& f) {
    return truth(f.self(v__destroyed)) || truth(f.self(v__background));
}
bool Destroyed(const Frame& f) {
    return truth(f.self(v__destroyed));
}

// One result struct shared by every button (a static of the class), made on its first use.
RValue SharedStruct(const VariableRecord& v) {
    StaticStruct& statics = zsc_Script___input_class_virtual_Body::Statics();
    if (!statics.Has(v)) statics.Init(v, NewStruct());
    return statics.Ref(v).get();
}

// The history analysers' checks of the number of sampling frames; each ends in the library's
// error, the last because the analysis is not there.
void HistoryFramesCheck(const ScriptFrame& f, RValue frames) {
    const RValue limit(INPUT_TOUCH_HISTORY_FRAMES);
    if (frames <= 0) {
        f.script(zsc_Script___input_error, ZSC_STR("Number of sampling frames must be 1 or greater"));
    } else if (frames > limit) {
        f.script(zsc_Script___input_error, ZSC_STR("Number of sampling frames ("), frames,
                 ZSC_STR(") cannot exceed INPUT_TOUCH_HISTORY_FRAMES ("), limit, ZSC_STR(")"));
    } else {
        f.script(zsc_Script___input_error, ZSC_STR("This features has not yet been implement"));
    }
}

}  // namespace

// ---- Shapes -------------------------------------------------------------------------------------

// A rectangle with inclusive edges: its start is its centre.
INPUT_METHOD(__input_class_virtual, rectangle) {
    result = Self();
    if (ShapeRefused(*this)) return;
    const RValue& left = arg(0);
    const RValue& top = arg(1);
    const RValue& right = arg(2);
    const RValue& bottom = arg(3);
    // Everything is worked out before anything is stored: an argument the operators refuse
    // leaves the shape as it was.
    ZSC_LINE(80);
    const RValue width = 1 + right - left;
    const RValue height = 1 + bottom - top;
    const RValue x = RValue(0.5) * (left + right);
    const RValue y = RValue(0.5) * (top + bottom);
    self(v__circular) = false;
    self(v__left) = left;
    self(v__top) = top;
    self(v__right) = right;
    self(v__bottom) = bottom;
    self(v__width) = width;
    self(v__height) = height;
    self(v__x) = x;
    self(v__y) = y;
    self(v__radius) = undefined();
    self(v__start_x) = x;
    self(v__start_y) = y;
}

INPUT_METHOD(__input_class_virtual, circle) {
    result = Self();
    if (ShapeRefused(*this)) return;
    const RValue& x = arg(0);
    const RValue& y = arg(1);
    const RValue& radius = arg(2);
    ZSC_LINE(100);
    const RValue left = x - radius, top = y - radius, right = x + radius, bottom = y + radius;
    const RValue size = RValue(2) * radius;
    self(v__circular) = true;
    self(v__left) = left;
    self(v__top) = top;
    self(v__right) = right;
    self(v__bottom) = bottom;
    self(v__width) = size;
    self(v__height) = size;
    self(v__x) = x;
    self(v__y) = y;
    self(v__radius) = radius;
    self(v__start_x) = x;
    self(v__start_y) = y;
}

// ---- Kinds --------------------------------------------------------------------------------------

INPUT_METHOD(__input_class_virtual, button) {
    result = Self();
    if (ShapeRefused(*this)) return;
    ZSC_LINE(120);
    self(v__type) = RValue(INPUT_VIRTUAL_KIND::BUTTON);
    self(v__verb_click) = arg(0);
    self(v__verb_left) = undefined();
    self(v__verb_right) = undefined();
    self(v__verb_up) = undefined();
    self(v__verb_down) = undefined();
}

INPUT_METHOD(__input_class_virtual, dpad) {
    result = Self();
    RValue fourWay = arg(5);
    if (fourWay.Kind() == KIND_UNDEFINED) fourWay = false;
    if (ShapeRefused(*this)) return;
    ZSC_LINE(132);
    self(v__type) = RValue(truth(fourWay) ? INPUT_VIRTUAL_KIND::DPAD_4WAY : INPUT_VIRTUAL_KIND::DPAD_8WAY);
    self(v__verb_click) = arg(0);
    self(v__verb_left) = arg(1);
    self(v__verb_right) = arg(2);
    self(v__verb_up) = arg(3);
    self(v__verb_down) = arg(4);
}

INPUT_METHOD(__input_class_virtual, thumbstick) {
    result = Self();
    if (ShapeRefused(*this)) return;
    ZSC_LINE(143);
    self(v__type) = RValue(INPUT_VIRTUAL_KIND::THUMBSTICK);
    self(v__verb_click) = arg(0);
    self(v__verb_left) = arg(1);
    self(v__verb_right) = arg(2);
    self(v__verb_up) = arg(3);
    self(v__verb_down) = arg(4);
}

// ---- Configuration ------------------------------------------------------------------------------

// No check that min lies below max: the ramp copes (see __tick).
INPUT_METHOD(__input_class_virtual, threshold) {
    result = Self();
    if (Destroyed(*this)) return;
    ZSC_LINE(156);
    self(v__threshold_min) = arg(0);
    self(v__threshold_max) = arg(1);
}

// Switching an active button off lets go of its touch (and applies its release behaviour).
INPUT_METHOD(__input_class_virtual, active) {
    result = Self();
    if (Destroyed(*this)) return;
    const RValue& state = arg(0);
    ZSC_LINE(165);
    if (!truth(state) && truth(self(v__active))) callMember(Self(), v__clear_state);
    self(v__active) = state;
}

// A new priority is sorted in at the next tick; the same value again changes nothing.
INPUT_METHOD(__input_class_virtual, priority) {
    result = Self();
    if (Destroyed(*this)) return;
    const RValue& value = arg(0);
    ZSC_LINE(174);
    if (self(v__priority) != value) {
        self(v__priority) = value;
        on(self(v__global).get(), v__virtual_order_dirty) = true;
    }
}

INPUT_METHOD(__input_class_virtual, follow) {
    result = Self();
    if (Destroyed(*this)) return;
    ZSC_LINE(183);
    self(v__follow) = arg(0);
}

INPUT_METHOD(__input_class_virtual, release_behavior) {
    ZSC_LINE(188);
    self(v__release_behavior) = arg(0);
    result = Self();
}

// A touch point other than the first that holds the button is let go.
INPUT_METHOD(__input_class_virtual, first_touch_only) {
    const RValue& state = arg(0);
    const RValue device = self(v__touch_device).get();
    ZSC_LINE(196);
    if (truth(state) && device.Kind() != KIND_UNDEFINED && device > RValue(0)) callMember(Self(), v__clear_state);
    self(v__first_touch_only) = state;
    result = Self();
}

// Turning the history on makes its samples (once); turning it off drops them.
INPUT_METHOD(__input_class_virtual, record_history) {
    if (Destroyed(*this)) return;
    ZSC_LINE(205);
    self(v__record_history) = arg(0);
    const RValue record = self(v__record_history).get();
    const bool isArray = truth(call(f_is_array, self(v__history_array).get()));
    if (record != RValue(isArray)) {
        if (truth(record)) {
            const int count = static_cast<int>(INPUT_TOUCH_HISTORY_FRAMES);
            const RValue samples = call(f_array_create, count);
            for (int i = 0; i < count; ++i)
                call(f_array_set, samples, i, NewStruct({{vx, undefined()}, {vy, undefined()}}));
            self(v__history_array) = samples;
        } else {
            self(v__history_array) = undefined();
        }
    }
    result = Self();
}

// ---- Configuration getters ----------------------------------------------------------------------

INPUT_METHOD(__input_class_virtual, get_type) {
    result = self(v__type).get();
}

INPUT_METHOD(__input_class_virtual, get_verbs) {
    const RValue s = SharedStruct(v__verbs_struct);
    on(s, vclick) = self(v__verb_click).get();
    on(s, vleft) = self(v__verb_left).get();
    on(s, vright) = self(v__verb_right).get();
    on(s, vup) = self(v__verb_up).get();
    on(s, vdown) = self(v__verb_down).get();
    result = s;
}

INPUT_METHOD(__input_class_virtual, get_threshold) {
    const RValue s = SharedStruct(v__threshold_struct);
    on(s, vmini) = self(v__threshold_min).get();
    on(s, vmaxi) = self(v__threshold_max).get();
    result = s;
}

INPUT_METHOD(__input_class_virtual, get_position) {
    const RValue s = SharedStruct(v__position_struct);
    on(s, vleft) = self(v__left).get();
    on(s, vtop) = self(v__top).get();
    on(s, vright) = self(v__right).get();
    on(s, vbottom) = self(v__bottom).get();
    on(s, vwidth) = self(v__width).get();
    on(s, vheight) = self(v__height).get();
    on(s, vx) = self(v__x).get();
    on(s, vy) = self(v__y).get();
    on(s, vradius) = self(v__radius).get();
    result = s;
}

INPUT_METHOD(__input_class_virtual, get_active) {
    result = self(v__active).get();
}
INPUT_METHOD(__input_class_virtual, get_priority) {
    result = self(v__priority).get();
}
INPUT_METHOD(__input_class_virtual, get_follow) {
    result = self(v__follow).get();
}
INPUT_METHOD(__input_class_virtual, get_release_behavior) {
    result = self(v__release_behavior).get();
}
INPUT_METHOD(__input_class_virtual, get_first_touch_only) {
    result = self(v__first_touch_only).get();
}

// ---- Touch state --------------------------------------------------------------------------------
// A destroyed button reads as untouched.

INPUT_METHOD(__input_class_virtual, pressed) {
    result = Destroyed(*this) ? RValue(false) : self(v__pressed).get();
}
INPUT_METHOD(__input_class_virtual, check) {
    result = Destroyed(*this) ? RValue(false) : self(v__held).get();
}
INPUT_METHOD(__input_class_virtual, released) {
    result = Destroyed(*this) ? RValue(false) : self(v__released).get();
}
INPUT_METHOD(__input_class_virtual, get_x) {
    result = Destroyed(*this) ? RValue(0) : self(v__normalized_x).get();
}
INPUT_METHOD(__input_class_virtual, get_y) {
    result = Destroyed(*this) ? RValue(0) : self(v__normalized_y).get();
}
INPUT_METHOD(__input_class_virtual, get_touch_x) {
    result = Destroyed(*this) ? undefined() : self(v__touch_x).get();
}
INPUT_METHOD(__input_class_virtual, get_touch_y) {
    result = Destroyed(*this) ? undefined() : self(v__touch_y).get();
}
INPUT_METHOD(__input_class_virtual, get_touch_start_x) {
    result = Destroyed(*this) ? undefined() : self(v__touch_start_x).get();
}
INPUT_METHOD(__input_class_virtual, get_touch_start_y) {
    result = Destroyed(*this) ? undefined() : self(v__touch_start_y).get();
}
INPUT_METHOD(__input_class_virtual, get_history) {
    result = Destroyed(*this) ? undefined() : self(v__history_array).get();
}

// ---- History analysis ---------------------------------------------------------------------------
// The number of sampling frames defaults to the whole history.

INPUT_METHOD(__input_class_virtual, get_history_direction) {
    const RValue frames = arg(0).Kind() == KIND_UNDEFINED ? RValue(INPUT_TOUCH_HISTORY_FRAMES) : arg(0);
    if (Destroyed(*this)) return;
    ZSC_LINE(290);
    HistoryFramesCheck(*this, frames);
}

INPUT_METHOD(__input_class_virtual, get_history_distance) {
    const RValue frames = arg(0).Kind() == KIND_UNDEFINED ? RValue(INPUT_TOUCH_HISTORY_FRAMES) : arg(0);
    if (Destroyed(*this)) return;
    ZSC_LINE(297);
    HistoryFramesCheck(*this, frames);
}

INPUT_METHOD(__input_class_virtual, get_history_speed) {
    const RValue frames = arg(0).Kind() == KIND_UNDEFINED ? RValue(INPUT_TOUCH_HISTORY_FRAMES) : arg(0);
    if (Destroyed(*this)) return;
    ZSC_LINE(304);
    RValue speed = callMember(Self(), vget_history_distance, frames);
    speed /= frames;
    result = speed;
}

// ---- Destruction --------------------------------------------------------------------------------

// Only marks the button: the tick drops it from the list before its next capture pass.
INPUT_METHOD(__input_class_virtual, destroy) {
    ZSC_LINE(312);
    self(v__destroyed) = true;
    on(self(v__global).get(), v__virtual_order_dirty) = true;
}

// return new __input_class_virtual(); the library exists already (its start-up makes the first).
INPUT_FUNCTION(input_virtual_create) {
    ZSC_LINE(66);
    result = construct(global(g___input_class_virtual).get());
}

// A binding of the virtual-button kind, tied to no button yet.
INPUT_FUNCTION(input_binding_virtual_button) {
    ZSC_LINE(71);
    script(zsc_Script___input_initialize);
    ZSC_LINE(72);
    result = callMember(construct(global(g___input_class_binding).get()), v__set_virtual_button);
}

// Defined with the buttons' update (input_virtual_update.cpp).
INPUT_FUNCTION_ELSEWHERE(__input_virtual_player_set);
INPUT_FUNCTION_ELSEWHERE(input_virtual_destroy_all);
INPUT_FUNCTION_ELSEWHERE(input_virtual_debug_draw);
INPUT_FUNCTION_ELSEWHERE(input_is_virtual);

INPUT_SCRIPT_FILE(__input_virtual)
