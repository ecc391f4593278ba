// The demo game's compiled code, written with the script API the way the game's own compiled
// scripts are. The controller is persistent: it is placed in the first room only and carried
// through every room change, so it counts its own copies when a room starts.
#include <string>

#include "runtime/zsc.h"
#include "tools/demo/demo_game.h"

using namespace zsc;

ZSC_DEFINE_FUNCTION(f_show_debug_message, "show_debug_message");
ZSC_DEFINE_FUNCTION(f_parameter_count, "parameter_count");
ZSC_DEFINE_FUNCTION(f_parameter_string, "parameter_string");
ZSC_DEFINE_FUNCTION(f_game_end, "game_end");
ZSC_DEFINE_FUNCTION(f_room_goto, "room_goto");
ZSC_DEFINE_FUNCTION(f_gamepad_axis_value, "gamepad_axis_value");
ZSC_DEFINE_FUNCTION(f_audio_play_sound, "audio_play_sound");
ZSC_DEFINE_FUNCTION(f_draw_text, "draw_text");

ZSC_DEFINE_VARIABLE(v_x, "x");
ZSC_DEFINE_VARIABLE(v_y, "y");
ZSC_DEFINE_VARIABLE(v_hspeed, "hspeed");
ZSC_DEFINE_VARIABLE(v_vspeed, "vspeed");
ZSC_DEFINE_VARIABLE(v_alarm, "alarm");
ZSC_DEFINE_VARIABLE(v_id, "id");

ZSC_DEFINE_GLOBAL(g_demo_trace, "demo_trace");
ZSC_DEFINE_GLOBAL(g_demo_steps, "demo_steps");
ZSC_DEFINE_GLOBAL(g_demo_room_steps, "demo_room_steps");
ZSC_DEFINE_GLOBAL(g_demo_step, "demo_step");
ZSC_DEFINE_GLOBAL(g_demo_room, "demo_room");
ZSC_DEFINE_GLOBAL(g_demo_room_name, "demo_room_name");
ZSC_DEFINE_GLOBAL(g_demo_title, "demo_title");
ZSC_DEFINE_GLOBAL(g_demo_player, "demo_player");

// The script asset "demo_globals": runs once, before any instance exists.
ZSC_GLOBAL_SCRIPT(demo_globals) {
    ZSC_LINE(1);
    global(g_demo_title) = ZSC_STR("Zanther demo");
    ZSC_LINE(2);
    global(g_demo_player) = -1;
}

// function demo_say(text) { show_debug_message("demo: " + text); }
ZSC_SCRIPT(demo_say) {
    ZSC_LINE(1);
    call(f_show_debug_message, ZSC_STR("demo: ") + arg(0));
}

// function demo_trace(text) { if (global.demo_trace) demo_say(text + " step " + string(global.demo_step)); }
ZSC_SCRIPT(demo_trace) {
    ZSC_LINE(1);
    if (truth(global(g_demo_trace)))
        script(zsc_Script_demo_say, arg(0) + ZSC_STR(" step ") + text(global(g_demo_step)));
}

// The parameter after `name` as a number, or `fallback` when the name is absent or the value
// is not a number.
ZSC_SCRIPT(demo_parameter) {
    ZSC_LINE(1);
    result = arg(1);
    const double count = real(call(f_parameter_count));
    for (int i = 0; i + 1 < count; ++i) {
        ZSC_LINE(2);
        if (call(f_parameter_string, i) == arg(0)) {
            ZSC_LINE(3);
            Try([&] { result = real(call(f_parameter_string, i + 1)); }, [&](RValue&) { result = arg(1); });
        }
    }
}

// ---- obj_demo_control ------------------------------------------------------------------------

// Create: read the parameters, start the step count and an alarm that fires every step.
ZSC_EVENT(obj_demo_control, Create, 0) {
    ZSC_LINE(1);
    global(g_demo_trace) = false;
    const double count = real(call(f_parameter_count));
    for (int i = 0; i < count; ++i)
        if (call(f_parameter_string, i) == ZSC_STR("-demo-trace")) global(g_demo_trace) = true;
    ZSC_LINE(2);
    global(g_demo_steps) = script(zsc_Script_demo_parameter, ZSC_STR("-demo-steps"), -1);
    global(g_demo_room_steps) = script(zsc_Script_demo_parameter, ZSC_STR("-demo-room-steps"), 180);
    if (global(g_demo_room_steps) < RValue(1)) global(g_demo_room_steps) = 1;
    global(g_demo_step) = 0;
    ZSC_LINE(3);
    self(v_alarm, 0) = 1;
    script(zsc_Script_demo_trace, ZSC_STR("Create"));
}

ZSC_EVENT(obj_demo_control, Other, 2) {  // Game Start
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("Game Start of ") + global(g_demo_title));
}

ZSC_EVENT(obj_demo_control, Other, 4) {  // Room Start
    ZSC_LINE(1);
    int controls = 0;
    with_(RValue(demo::kObjControl), [&] { ++controls; });
    ZSC_LINE(2);
    script(zsc_Script_demo_say, ZSC_STR("Room Start ") + global(g_demo_room_name) + ZSC_STR(" controllers ") +
                                    text(RValue(controls)));
    // A chime at every room start (sound 0, snd_demo_chime).
    ZSC_LINE(3);
    call(f_audio_play_sound, RValue(demo::kSndChime), RValue(1), RValue(false));
}

ZSC_EVENT(obj_demo_control, Other, 5) {  // Room End
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("Room End ") + global(g_demo_room_name));
}

ZSC_EVENT(obj_demo_control, Step, 1) {  // Begin Step
    ZSC_LINE(1);
    global(g_demo_step) += 1;
    script(zsc_Script_demo_trace, ZSC_STR("Begin Step"));
}

ZSC_EVENT(obj_demo_control, Alarm, 0) {
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("Alarm 0"));
    self(v_alarm, 0) = 1;
}

// Step: switch rooms every demo_room_steps steps; end the game after demo_steps steps.
ZSC_EVENT(obj_demo_control, Step, 0) {
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("Step"));
    ZSC_LINE(2);
    if (global(g_demo_steps) > RValue(0) && global(g_demo_step) >= global(g_demo_steps)) {
        ZSC_LINE(3);
        call(f_game_end);
        return;
    }
    ZSC_LINE(4);
    const double step = real(global(g_demo_step));
    const double every = real(global(g_demo_room_steps));
    if (step - every * static_cast<double>(static_cast<long long>(step / every)) == 0) {
        ZSC_LINE(5);
        call(f_room_goto, global(g_demo_room) == RValue(demo::kRoomStart) ? demo::kRoomSecond : demo::kRoomStart);
    }
}

ZSC_EVENT(obj_demo_control, Step, 2) {  // End Step
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("End Step"));
}

// Draw: the room's name and the step count in the top-left corner.
ZSC_EVENT(obj_demo_control, Draw, 0) {
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("Draw"));
    ZSC_LINE(2);
    call(f_draw_text, RValue(8), RValue(8), global(g_demo_room_name) + ZSC_STR("\nstep ") + text(global(g_demo_step)));
}

ZSC_EVENT(obj_demo_control, KeyPress, 1) {  // any key
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("key press"));
}

ZSC_EVENT(obj_demo_control, Other, 3) {  // Game End
    ZSC_LINE(1);
    script(zsc_Script_demo_say, ZSC_STR("Game End after ") + text(global(g_demo_step)) +
                                    ZSC_STR(" steps"));
}

// ---- obj_demo_mover --------------------------------------------------------------------------

// Create: a speed that depends on where the mover was placed.
ZSC_EVENT(obj_demo_mover, Create, 0) {
    ZSC_LINE(1);
    self(v_hspeed) = 2;
    self(v_vspeed) = 1 + real(self(v_y)) / 64;
    // The first mover made is the one the arrow keys steer.
    ZSC_LINE(2);
    if (global(g_demo_player) == RValue(-1)) global(g_demo_player) = self(v_id);
}

// function demo_steer(dx, dy) { if (id == global.demo_player) { x += dx; y += dy; } }
ZSC_SCRIPT(demo_steer) {
    ZSC_LINE(1);
    if (!(self(v_id) == global(g_demo_player))) return;
    ZSC_LINE(2);
    self(v_x) = real(self(v_x)) + real(arg(0));
    self(v_y) = real(self(v_y)) + real(arg(1));
}

// Keyboard, arrow keys: the steered mover moves 4 pixels that way.
ZSC_EVENT(obj_demo_mover, Keyboard, 37) {
    ZSC_LINE(1);
    script(zsc_Script_demo_steer, RValue(-4), RValue(0));
}
ZSC_EVENT(obj_demo_mover, Keyboard, 38) {
    ZSC_LINE(1);
    script(zsc_Script_demo_steer, RValue(0), RValue(-4));
}
ZSC_EVENT(obj_demo_mover, Keyboard, 39) {
    ZSC_LINE(1);
    script(zsc_Script_demo_steer, RValue(4), RValue(0));
}
ZSC_EVENT(obj_demo_mover, Keyboard, 40) {
    ZSC_LINE(1);
    script(zsc_Script_demo_steer, RValue(0), RValue(4));
}

// Step: the first gamepad's left stick steers too; bounce off the room's edges.
ZSC_EVENT(obj_demo_mover, Step, 0) {
    ZSC_LINE(1);
    script(zsc_Script_demo_steer, RValue(4 * real(call(f_gamepad_axis_value, RValue(0), RValue(0x8011)))),
           RValue(4 * real(call(f_gamepad_axis_value, RValue(0), RValue(0x8012)))));
    ZSC_LINE(2);
    if ((self(v_x) < RValue(8) && self(v_hspeed) < RValue(0)) ||
        (self(v_x) > RValue(demo::kRoomWidth - 8) && self(v_hspeed) > RValue(0))) {
        ZSC_LINE(3);
        self(v_hspeed) = -real(self(v_hspeed));
    }
    ZSC_LINE(4);
    if ((self(v_y) < RValue(8) && self(v_vspeed) < RValue(0)) ||
        (self(v_y) > RValue(demo::kRoomHeight - 8) && self(v_vspeed) > RValue(0))) {
        ZSC_LINE(5);
        self(v_vspeed) = -real(self(v_vspeed));
    }
}

ZSC_EVENT(obj_demo_mover, Other, 3) {  // Game End
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("mover ") + text(self(v_id)) + ZSC_STR(" at ") +
                                      text(self(v_x)) + ZSC_STR(",") +
                                      text(self(v_y)));
}

// ---- rooms ------------------------------------------------------------------------------------

ZSC_ROOM_CREATE(rm_demo_start) {
    ZSC_LINE(1);
    global(g_demo_room) = demo::kRoomStart;
    global(g_demo_room_name) = ZSC_STR("rm_demo_start");
    script(zsc_Script_demo_trace, ZSC_STR("room creation rm_demo_start"));
}

ZSC_ROOM_CREATE(rm_demo_second) {
    ZSC_LINE(1);
    global(g_demo_room) = demo::kRoomSecond;
    global(g_demo_room_name) = ZSC_STR("rm_demo_second");
    script(zsc_Script_demo_trace, ZSC_STR("room creation rm_demo_second"));
}
