// The library's per-frame tick, run once per frame by the controller object's Begin Step before
// any Step reads a verb. Its phases run in a fixed order: counters, window focus, the pointer, the
// tap click, the held-key repair, the gamepads, every player's own tick, the connection status
// records, and last the automatic source assignment of the current source mode, so a source
// change made there is first read by the players' ticks of the next frame.
//
// This runner reports os_type 0 (Windows): the platform tests below keep the codes the library
// is written for, and the behaviour for code 0 is the one that runs.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_cursor.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_steam.h"
#include "input/input_virtual.h"

#include <cmath>

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(__input_mouse_button);
ZSC_DECLARE_SCRIPT(input_gamepad_is_connected);
ZSC_DECLARE_SCRIPT(__input_gamepads_tick);
ZSC_DECLARE_SCRIPT(__input_hotswap_tick);
ZSC_DECLARE_SCRIPT(__input_multiplayer_assignment_tick);

namespace {

ZSC_DEFINE_FUNCTION(b_os_is_paused, "os_is_paused");
ZSC_DEFINE_FUNCTION(b_io_clear, "io_clear");
ZSC_DEFINE_FUNCTION(b_window_has_focus, "window_has_focus");
ZSC_DEFINE_FUNCTION(b_keyboard_check_direct, "keyboard_check_direct");
ZSC_DEFINE_FUNCTION(b_keyboard_key_release, "keyboard_key_release");
ZSC_DEFINE_FUNCTION(b_device_mouse_x, "device_mouse_x");
ZSC_DEFINE_FUNCTION(b_device_mouse_y, "device_mouse_y");
ZSC_DEFINE_FUNCTION(b_device_mouse_x_to_gui, "device_mouse_x_to_gui");
ZSC_DEFINE_FUNCTION(b_device_mouse_y_to_gui, "device_mouse_y_to_gui");
ZSC_DEFINE_FUNCTION(b_device_mouse_raw_x, "device_mouse_raw_x");
ZSC_DEFINE_FUNCTION(b_device_mouse_raw_y, "device_mouse_raw_y");
ZSC_DEFINE_FUNCTION(b_display_mouse_get_x, "display_mouse_get_x");
ZSC_DEFINE_FUNCTION(b_display_mouse_get_y, "display_mouse_get_y");
ZSC_DEFINE_FUNCTION(b_window_get_x, "window_get_x");
ZSC_DEFINE_FUNCTION(b_window_get_y, "window_get_y");
ZSC_DEFINE_FUNCTION(b_point_distance, "point_distance");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button_pressed, "device_mouse_check_button_pressed");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button_released, "device_mouse_check_button_released");
ZSC_DEFINE_FUNCTION(b_gamepad_get_device_count, "gamepad_get_device_count");
ZSC_DEFINE_FUNCTION(b_device_mouse_check_button, "device_mouse_check_button");
ZSC_DEFINE_FUNCTION(b_window_mouse_set, "window_mouse_set");
ZSC_DEFINE_FUNCTION(b_window_get_width, "window_get_width");
ZSC_DEFINE_FUNCTION(b_window_get_height, "window_get_height");
ZSC_DEFINE_FUNCTION(b_display_get_gui_width, "display_get_gui_width");
ZSC_DEFINE_FUNCTION(b_display_get_gui_height, "display_get_gui_height");
ZSC_DEFINE_VARIABLE(b_mouse_button, "mouse_button");

constexpr double kAll = -3;
constexpr double kMouseMoveDeadzone = 2;
constexpr double kTouchEdgeDeadzone = 35;
constexpr int kTouchPoints = 11;
constexpr double kCaptureGraceFrames = 10;
constexpr int kCoordinateSpaces = 3;
constexpr double vk_anykey = 1;
constexpr double vk_space = 32;
constexpr double vk_alt = 18;
constexpr double vk_lalt = 164;
constexpr double vk_ralt = 165;
constexpr double mb_left = 1;

int Length(const Frame& f, const RValue& array) {
    return static_cast<int>(real(f.call(f_array_length, array)));
}

// ---- 1. Counters --------------------------------------------------------------------------------

void TickCounters(const Frame& f, const RValue& g) {
    f.on(g, v__frame) += RValue(1);
    f.on(g, v__previous_current_time) = f.on(g, v__current_time).get();
    f.on(g, v__current_time) = f.global(v_current_time).get();
    f.on(g, v__cleared) = false;
}

// ---- 2. Touch pointer ---------------------------------------------------------------------------

// Whether a touch point lies within the edge dead zone of the GUI layer.
bool NearGuiEdge(const Frame& f, const RValue& device) {
    const RValue x = f.call(b_device_mouse_x_to_gui, device), y = f.call(b_device_mouse_y_to_gui, device);
    const RValue w = f.call(b_display_get_gui_width), h = f.call(b_display_get_gui_height);
    const RValue edge(kTouchEdgeDeadzone);
    return x < edge || x > w - edge || y < edge || y > h - edge;
}

// The held touch point with the shortest hold (the latest touch; the lower index on a tie) drives
// the pointer. A press is the driving point's; a release is that of the point that drove the
// pointer in the previous frame, so a release is not lost when another point takes over. Neither
// counts within the dead zone at the GUI's edges.
void TickTouchPointer(const Frame& f, const RValue& g, const RValue& os) {
    if (os != RValue(0)) return;
    const RValue durations = f.on(g, v__pointer_durations).get();
    const RValue delta = DeltaTime(b_delta_time);
    int candidate = -1;
    RValue shortest;
    for (int i = 0; i < kTouchPoints; ++i) {
        if (truth(f.call(b_device_mouse_check_button, i, mb_left))) {
            const RValue held = At(f, durations, i) + delta;
            f.call(f_array_set, durations, i, held);
            if (candidate < 0 || held < shortest) {
                candidate = i;
                shortest = held;
            }
        } else if (At(f, durations, i) != RValue(0)) {
            f.call(f_array_set, durations, i, 0);
        }
    }
    if (candidate < 0) candidate = 0;
    const RValue previous = f.on(g, v__pointer_index).get();
    bool pressed = truth(f.call(b_device_mouse_check_button_pressed, candidate, mb_left));
    bool released = !Missing(previous) && truth(f.call(b_device_mouse_check_button_released, previous, mb_left));
    if (released && NearGuiEdge(f, previous)) released = false;
    if (pressed && NearGuiEdge(f, RValue(candidate))) pressed = false;
    f.on(g, v__pointer_pressed) = pressed;
    f.on(g, v__pointer_released) = released;
    f.on(g, v__pointer_index_previous) = previous;
    f.on(g, v__pointer_index) = candidate;
    if (pressed) f.on(g, v__pointer_pressed_index) = candidate;
}

// ---- 3. Window focus ----------------------------------------------------------------------------

void TickWindowFocus(const Frame& f, const RValue& g, const RValue& os) {
    if (!IsOs(os, {0, 1, 6})) return;
    if (truth(f.call(b_os_is_paused))) {
        // The runner registered a pause: the window lost focus to another application.
        f.on(g, v__window_focus) = false;
        f.call(b_io_clear);
        f.script(zsc_Script___input_gamepad_stop_trigger_effects, kAll);
        return;
    }
    if (truth(f.on(g, v__window_focus))) {
        // A button held when focus came back stays blocked until the first frame none is held.
        // The flag is cleared before asking: __input_mouse_button reports 0 while it is set.
        if (truth(f.on(g, v__window_focus_block_mouse))) {
            f.on(g, v__window_focus_block_mouse) = false;
            if (f.script(zsc_Script___input_mouse_button) != RValue(0)) f.on(g, v__window_focus_block_mouse) = true;
        }
        return;
    }
    const bool regained = f.global(v_keyboard_key).get() != RValue(0) || f.global(b_mouse_button).get() != RValue(0) ||
                          (os == RValue(0) && truth(f.call(b_window_has_focus))) ||
                          (os == RValue(1) && truth(f.on(g, v__pointer_moved)));
    if (!regained) return;
    const RValue frame = f.on(g, v__frame).get();
    f.on(g, v__window_focus) = true;
    f.on(g, v__window_focus_frame) = frame;
    f.on(g, v__window_focus_block_mouse) = true;
    if (truth(f.on(g, v__mouse_capture))) f.on(g, v__mouse_capture_frame) = frame;
    f.script(zsc_Script___input_player_apply_trigger_effects, kAll);
}

// ---- 4. Pointer motion --------------------------------------------------------------------------

// The position of a touch point in one coordinate space: 0 room, 1 GUI, 2 the window's client area.
void PointerPosition(const Frame& f, const RValue& os, int space, const RValue& device, RValue& x, RValue& y) {
    switch (space) {
        case 0:
            x = f.call(b_device_mouse_x, device);
            y = f.call(b_device_mouse_y, device);
            return;
        case 1:
            x = f.call(b_device_mouse_x_to_gui, device);
            y = f.call(b_device_mouse_y_to_gui, device);
            return;
        default:
            if (os == RValue(0)) {
                // The system mouse position, whatever the touch point.
                x = f.call(b_display_mouse_get_x) - f.call(b_window_get_x);
                y = f.call(b_display_mouse_get_y) - f.call(b_window_get_y);
            } else {
                x = f.call(b_device_mouse_raw_x, device);
                y = f.call(b_device_mouse_raw_y, device);
            }
            return;
    }
}

// The free pointer: follows the driving touch point in every space; moved when it went more than
// the dead zone in window space.
bool FreePointerStep(const Frame& f, const RValue& g, const RValue& os) {
    bool moved = false;
    const RValue device = f.on(g, v__pointer_index).get();
    for (int s = 0; s < kCoordinateSpaces; ++s) {
        const RValue oldX = f.on(g, v__pointer_x, s).get();
        const RValue oldY = f.on(g, v__pointer_y, s).get();
        RValue x, y;
        PointerPosition(f, os, s, device, x, y);
        if (s == 2 && f.call(b_point_distance, oldX, oldY, x, y) > RValue(kMouseMoveDeadzone)) moved = true;
        f.on(g, v__pointer_dx, s) = x - oldX;
        f.on(g, v__pointer_dy, s) = y - oldY;
        f.on(g, v__pointer_x, s) = x;
        f.on(g, v__pointer_y, s) = y;
    }
    return moved;
}

// The centre of a coordinate space that captured movement is measured from: the centre of the
// visible room (the view's centre in room coordinates), of the GUI layer, of the window.
void CaptureCentre(const Frame& f, int space, RValue& x, RValue& y) {
    switch (space) {
        case 0: {
            const RoomView view = RoomViewOf(f, undefined());
            x = view.x + view.w / 2.0;
            y = view.y + view.h / 2.0;
            return;
        }
        case 1:
            x = f.call(b_display_get_gui_width) / 2.0;
            y = f.call(b_display_get_gui_height) / 2.0;
            return;
        default:
            x = f.call(b_window_get_width) / 2.0;
            y = f.call(b_window_get_height) / 2.0;
            return;
    }
}

// The captured pointer: after the grace period, its offset from the centre of each space, scaled by
// the sensitivity, is the frame's movement and is added to the position; the system pointer then
// goes back to the window's centre. Returns whether it moved beyond the dead zone.
bool CapturePointerStep(const Frame& f, const RValue& g, const RValue& os) {
    bool moved = false;
    const RValue device = f.on(g, v__pointer_index).get();
    const RValue halfW = f.call(b_window_get_width) / 2.0, halfH = f.call(b_window_get_height) / 2.0;
    if (f.on(g, v__frame) - f.on(g, v__mouse_capture_frame).get() > RValue(kCaptureGraceFrames)) {
        RValue x, y;
        PointerPosition(f, os, 2, device, x, y);
        const double offX = real(x - halfW), offY = real(y - halfH);
        if (std::abs(offX) >= 1 || std::abs(offY) >= 1) {
            const RValue sensitivity = f.on(g, v__mouse_capture_sensitivity).get();
            for (int s = 0; s < kCoordinateSpaces; ++s) {
                RValue px, py, cx, cy;
                PointerPosition(f, os, s, device, px, py);
                CaptureCentre(f, s, cx, cy);
                const RValue dx = (px - cx) * sensitivity, dy = (py - cy) * sensitivity;
                if (s == 2 && real(dx * dx + dy * dy) > kMouseMoveDeadzone * kMouseMoveDeadzone) moved = true;
                f.on(g, v__pointer_dx, s) = dx;
                f.on(g, v__pointer_dy, s) = dy;
                f.on(g, v__pointer_x, s) += dx;
                f.on(g, v__pointer_y, s) += dy;
            }
        }
    }
    f.call(b_window_mouse_set, halfW, halfH);
    return moved;
}

// While capture is on and the window focused: a moved or resized window holds capture back and,
// on this platform, applies it again at once; a capture still held back is retried on a left click.
void MaintainCapture(const Frame& f, const RValue& g, const RValue& os) {
    if (!truth(f.on(g, v__mouse_capture)) || !truth(f.on(g, v__window_focus))) return;
    const RValue sensitivity = f.on(g, v__mouse_capture_sensitivity).get();
    if (truth(f.script(zsc_Script___input_window_changed))) {
        f.on(g, v__mouse_capture_blocked) = true;
        if (os == RValue(0)) f.script(zsc_Script_input_mouse_capture_set, true, sensitivity);
    } else if (truth(f.on(g, v__mouse_capture_blocked)) &&
               truth(f.call(b_device_mouse_check_button_pressed, 0, mb_left))) {
        f.script(zsc_Script_input_mouse_capture_set, true, sensitivity);
    }
}

void TickPointer(const Frame& f, const RValue& g, const RValue& os) {
    for (int s = 0; s < kCoordinateSpaces; ++s) {
        f.on(g, v__pointer_dx, s) = 0;
        f.on(g, v__pointer_dy, s) = 0;
    }
    MaintainCapture(f, g, os);
    bool moved = false;
    const bool focus = truth(f.on(g, v__window_focus));
    const bool captured = truth(f.on(g, v__mouse_capture)) && !truth(f.on(g, v__mouse_capture_blocked));
    // Without focus nothing is updated: the positions keep their values and the movement stays 0.
    if (captured) {
        if (focus) moved = CapturePointerStep(f, g, os);
    } else if (focus || os == RValue(1)) {
        moved = FreePointerStep(f, g, os);
    }
    f.on(g, v__pointer_moved) = moved;
}

// ---- 5. Tap click -------------------------------------------------------------------------------

// A tap completes on a frame where more releases than presses of the left button were counted
// since the counts were last reset: a release whose press was not seen.
void TickTapClick(const Frame& f, const RValue& g, const RValue& os) {
    f.on(g, v__tap_click) = false;
    if (os == RValue(0)) {
        if (truth(f.call(b_device_mouse_check_button_pressed, 0, mb_left))) f.on(g, v__tap_presses) += RValue(1);
        if (truth(f.call(b_device_mouse_check_button_released, 0, mb_left))) f.on(g, v__tap_releases) += RValue(1);
    }
    const RValue presses = f.on(g, v__tap_presses).get();
    const RValue releases = f.on(g, v__tap_releases).get();
    if (releases >= presses) {
        f.on(g, v__tap_click) = releases > presses;
        f.on(g, v__tap_presses) = 0;
        f.on(g, v__tap_releases) = 0;
    }
}

// ---- 6. Held-key repair -------------------------------------------------------------------------

// Alt+Space opens the window's system menu, which swallows the key-up events: the keys would stay
// held in the runner's key state. Key-up events are sent for them instead.
void TickHeldKeys(const Frame& f, const RValue& g, const RValue& os) {
    if (!truth(f.on(g, v__keyboard_allowed)) || !truth(f.call(b_keyboard_check_direct, vk_anykey))) return;
    if (os == RValue(0) && truth(f.call(f_keyboard_check, vk_alt)) &&
        truth(f.call(f_keyboard_check_pressed, vk_space))) {
        for (double key : {vk_alt, vk_space, vk_lalt, vk_ralt}) f.call(b_keyboard_key_release, key);
    }
}

// ---- 7. Steam Input -----------------------------------------------------------------------------
// Runs only while `__using_steamworks` is true, which needs the Steamworks extension
// (input_steam.cpp); its answer, whether Steam's controllers changed, goes to the gamepads.

// ---- 8. Gamepads --------------------------------------------------------------------------------

// From the 11th tick on: the gamepad objects follow the runner's slots.
void TickGamepads(const Frame& f, const RValue& g, bool steamHandlesChanged) {
    if (!(f.on(g, v__frame) > RValue(10))) return;
    f.script(zsc_Script___input_gamepads_tick, steamHandlesChanged);
}

// ---- 9. Players ---------------------------------------------------------------------------------

void TickPlayers(const Frame& f, const RValue& g) {
    for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p) f.callMember(f.on(g, v__players, p).get(), vtick);
}

// ---- 10, 11. Virtual buttons --------------------------------------------------------------------
// Their order and their touch capture (input_virtual_update.cpp), after the players' ticks: the
// verb values a button offers this frame are read by the players' ticks of the next.

// ---- 12, 13. Connection status ------------------------------------------------------------------

// One entry of a status array: 1 connected this frame, 2 connected, -1 disconnected this frame,
// 0 absent. Returns whether the entry changed (and lists it).
bool UpdateStatusEntry(const Frame& f, const RValue& record, const RValue& array, int i, bool connected) {
    const RValue old = At(f, array, i);
    if (connected) {
        if (old == RValue(-1) || old == RValue(0)) {
            f.call(f_array_set, array, i, 1);
            f.call(f_array_push, f.on(record, vnew_connections).get(), i);
            return true;
        }
        f.call(f_array_set, array, i, 2);
        return false;
    }
    if (old == RValue(1) || old == RValue(2)) {
        f.call(f_array_set, array, i, -1);
        f.call(f_array_push, f.on(record, vnew_disconnections).get(), i);
        return true;
    }
    f.call(f_array_set, array, i, 0);
    return false;
}

// The index arrays are emptied in place: every holder of a reference sees the change.
void ClearStatusLists(const Frame& f, const RValue& record) {
    f.call(f_array_resize, f.on(record, vnew_connections).get(), 0);
    f.call(f_array_resize, f.on(record, vnew_disconnections).get(), 0);
}

void TickPlayersStatus(const Frame& f, const RValue& g) {
    const RValue record = f.on(g, v__players_status).get();
    ClearStatusLists(f, record);
    const RValue array = f.on(record, vplayers).get();
    bool changed = false;
    for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p) {
        const bool connected = truth(f.on(f.on(g, v__players, p).get(), v__connected));
        changed = UpdateStatusEntry(f, record, array, p, connected) || changed;
    }
    f.on(record, vany_changed) = changed;
}

void TickGamepadsStatus(const Frame& f, const RValue& g) {
    const RValue record = f.on(g, v__gamepads_status).get();
    ClearStatusLists(f, record);
    const RValue array = f.on(record, vgamepads).get();
    const RValue count = f.call(b_gamepad_get_device_count);
    const int n = count > RValue(0) ? static_cast<int>(real(count)) : 0;
    if (Length(f, array) != n) f.call(f_array_resize, array, n);  // new entries are 0, absent
    bool changed = false;
    for (int slot = 0; slot < n; ++slot) {
        const bool connected = truth(f.script(zsc_Script_input_gamepad_is_connected, slot));
        changed = UpdateStatusEntry(f, record, array, slot, connected) || changed;
    }
    f.on(record, vany_changed) = changed;
}

// ---- 14. Source assignment ----------------------------------------------------------------------

void TickSourceAssignment(const Frame& f, const RValue& g) {
    const RValue mode = f.on(g, v__source_mode).get();
    if (mode == RValue(INPUT_SOURCE_MODE::HOTSWAP)) {
        f.script(zsc_Script___input_hotswap_tick);
    } else if (mode == RValue(INPUT_SOURCE_MODE::JOIN)) {
        f.script(zsc_Script___input_multiplayer_assignment_tick);
    }
    // Modes 0 (none), 3 (mixed) and 4 (multidevice) assign nothing per frame.
}

}  // namespace

ZSC_SCRIPT(__input_system_tick) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue os = global(v_os_type).get();
    ZSC_LINE(2);
    TickCounters(*this, _global);
    ZSC_LINE(3);
    TickTouchPointer(*this, _global, os);
    ZSC_LINE(4);
    TickWindowFocus(*this, _global, os);
    ZSC_LINE(6);
    TickPointer(*this, _global, os);
    ZSC_LINE(8);
    TickTapClick(*this, _global, os);
    ZSC_LINE(10);
    TickHeldKeys(*this, _global, os);
    ZSC_LINE(12);
    const bool steamHandlesChanged = SteamInputTick(*this, _global);
    TickGamepads(*this, _global, steamHandlesChanged);
    ZSC_LINE(14);
    TickPlayers(*this, _global);
    ZSC_LINE(15);
    virtual_buttons::SortVirtualButtons(*this, _global);
    virtual_buttons::CaptureAndTickVirtualButtons(*this, _global);
    ZSC_LINE(16);
    TickPlayersStatus(*this, _global);
    ZSC_LINE(18);
    TickGamepadsStatus(*this, _global);
    ZSC_LINE(20);
    TickSourceAssignment(*this, _global);
}
