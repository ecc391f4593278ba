// A player's output side and switches: the queue of vibration events and the per-frame sum it
// hands to the player's gamepad, the light colour of its gamepads, and the gyro switch with the
// screen size the gyro cursor maps onto.
#include <cmath>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(__input_get_previous_time);

namespace {

namespace KIND = __INPUT_SOURCE_KIND;

int Length(const Frame& f, const RValue& array) { return static_cast<int>(real(f.call(f_array_length, array))); }

// A motor strength as handed on: a sum that is not a number (an event fed an endless
// frequency, say) is stillness.
RValue Motor(const RValue& sum) {
    return sum.Kind() == KIND_REAL && std::isnan(sum.real) ? RValue(0.0) : sum;
}

}  // namespace

// Queues an event. While paused only forced events are taken. The queue keeps at most
// kVibrationQueueLimit events: a player without a gamepad does not play them, so a game that
// keeps vibrating would grow it without end; the oldest goes, with one line per overflow.
INPUT_METHOD(__input_class_player, __vibration_add_event) {
    const RValue& event = arg(0);
    ZSC_LINE(2);
    if (truth(self(v__vibration_paused)) && !truth(on(event, v__force))) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! New vibration event ignored, player "),
               self(v__index).get(), ZSC_STR(" vibration is paused"));
        return;
    }
    const RValue events = self(v__vibration_event_array).get();
    ZSC_LINE(9);
    if (Length(*this, events) >= kVibrationQueueLimit) {
        call(f_array_delete, events, 0, 1);
        if (!truth(self(v__vibration_overflow))) {
            script(zsc_Script___input_trace, ZSC_STR("Warning! Player "), self(v__index).get(),
                   ZSC_STR(" has "), kVibrationQueueLimit,
                   ZSC_STR(" vibration events waiting, dropping the oldest"));
            self(v__vibration_overflow) = true;
        }
    } else {
        self(v__vibration_overflow) = false;
    }
    call(f_array_push, events, event);
}

// Advances the events and asks the player's gamepad for their summed strengths.
INPUT_METHOD(__input_class_player, __tick_vibration) {
    const RValue _global = self(v__global).get();
    const RValue mode = on(_global, v__source_mode).get();
    ZSC_LINE(27);
    if (!truth(self(v__connected)) || mode == RValue(INPUT_SOURCE_MODE::MIXED) ||
        mode == RValue(INPUT_SOURCE_MODE::MULTIDEVICE))
        return;
    const RValue slot = callMember(Self(), v__source_get_gamepad);
    if (slot < 0) return;
    ZSC_LINE(31);
    const RValue step = script(zsc_Script___input_get_time) - script(zsc_Script___input_get_previous_time);
    const bool paused = truth(self(v__vibration_paused));
    RValue left = RValue(0), right = RValue(0);
    const RValue events = self(v__vibration_event_array).get();
    const int steps = Length(*this, events);
    int i = 0;
    ZSC_LINE(37);
    for (int n = 0; n < steps && i < Length(*this, events); ++n) {
        const RValue event = At(*this, events, i);
        bool goesOn = true;
        if (!paused || truth(on(event, v__force))) {
            goesOn = truth(callMember(event, v__tick, step));
            left += on(event, v__output_left).get();
            right += on(event, v__output_right).get();
        }
        if (goesOn) {
            ++i;
        } else {
            call(f_array_delete, events, i, 1);
        }
    }
    ZSC_LINE(51);
    const RValue gamepad = pad::GamepadInSlot(*this, _global, slot);
    if (gamepad.Kind() == KIND_UNDEFINED) return;
    const RValue strength = self(v__vibration_strength).get();
    callMember(gamepad, v__vibration_set, Motor(strength * left), Motor(strength * right));
}

// Switches the gyro cursor; switching it on records the size of the space it maps onto.
INPUT_METHOD(__input_class_player, __gyro_enabled_set) {
    const RValue _global = self(v__global).get();
    const RValue& state = arg(0);
    ZSC_LINE(60);
    if (truth(state)) {
        RValue width = call(f_display_get_width), height = call(f_display_get_height);
        const RValue space = on(_global, v__pointer_coord_space).get();
        const RValue os = global(v_os_type).get();
        if (space == RValue(0)) {
            ZSC_LINE(66);
            bool viewActive = false;
            Try([&] { viewActive = truth(global(v_view_enabled)) && truth(global(v_view_visible, 0)); },
                [&](const RValue&) {
                    script(zsc_Script___input_trace, ZSC_STR("Warning! Failed to determine whether a view is active"));
                    viewActive = false;
                });
            if (viewActive) {
                const RValue camera = global(v_view_camera, 0).get();
                width = call(f_camera_get_view_width, camera);
                height = call(f_camera_get_view_height, camera);
            } else {
                width = global(v_room_width).get();
                height = global(v_room_height).get();
            }
        } else if (space == RValue(1)) {
            ZSC_LINE(81);
            width = call(f_display_get_gui_width);
            height = call(f_display_get_gui_height);
        } else if (space == RValue(2)) {
            ZSC_LINE(85);
            if (!(os == RValue(14) || os == RValue(15) || os == RValue(21) || os == RValue(22) || os == RValue(23))) {
                width = call(f_window_get_width);
                height = call(f_window_get_height);
            }
        }
        self(v__gyro_screen_width) = width;
        self(v__gyro_screen_height) = height;
    }
    ZSC_LINE(93);
    self(v__gyro_enabled) = state;
}

// Sets the light of the player's gamepads and remembers it for gamepads added later.
INPUT_METHOD(__input_class_player, __color_set) {
    const RValue _global = self(v__global).get();
    const RValue& color = arg(0);
    const RValue sources = self(v__source_array).get();
    const int count = Length(*this, sources);
    ZSC_LINE(100);
    for (int i = 0; i < count; ++i) {
        const RValue source = At(*this, sources, i);
        if (on(source, v__source).get() != RValue(KIND::GAMEPAD)) continue;
        const RValue gamepad = pad::GamepadInSlot(*this, _global, on(source, v__gamepad).get());
        if (gamepad.Kind() != KIND_UNDEFINED) callMember(gamepad, v__color_set, color);
    }
    self(v__color) = color.Kind() == KIND_UNSET ? undefined() : color;
}

// Allows or forbids the mouse to move the player's cursor.
INPUT_METHOD(__input_class_player, __mouse_enabled_set) {
    ZSC_LINE(120);
    self(v__mouse_enabled) = arg(0);
}
