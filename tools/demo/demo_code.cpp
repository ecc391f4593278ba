// The demo game's compiled code, written with the script API the way the game's own compiled
// scripts are. The controller is persistent: it is placed in the first room only and carried
// through every room change, so it counts its own copies when a room starts.
#include <cmath>
#include <string>

#include "runtime/zsc.h"
#include "tools/demo/demo_game.h"

using namespace zsc;

ZSC_DEFINE_FUNCTION(f_show_debug_message, "show_debug_message");
ZSC_DEFINE_FUNCTION(f_parameter_count, "parameter_count");
ZSC_DEFINE_FUNCTION(f_parameter_string, "parameter_string");
ZSC_DEFINE_FUNCTION(f_game_set_speed, "game_set_speed");
ZSC_DEFINE_FUNCTION(f_game_end, "game_end");
ZSC_DEFINE_FUNCTION(f_room_goto, "room_goto");
ZSC_DEFINE_FUNCTION(f_gamepad_axis_value, "gamepad_axis_value");
ZSC_DEFINE_FUNCTION(f_keyboard_check, "keyboard_check");
ZSC_DEFINE_FUNCTION(f_audio_play_sound, "audio_play_sound");
ZSC_DEFINE_FUNCTION(f_draw_text, "draw_text");
ZSC_DEFINE_FUNCTION(f_draw_set_font, "draw_set_font");
ZSC_DEFINE_FUNCTION(f_draw_set_colour, "draw_set_colour");
ZSC_DEFINE_FUNCTION(f_draw_set_alpha, "draw_set_alpha");
ZSC_DEFINE_FUNCTION(f_draw_rectangle, "draw_rectangle");
ZSC_DEFINE_FUNCTION(f_draw_clear_alpha, "draw_clear_alpha");
ZSC_DEFINE_FUNCTION(f_font_add, "font_add");
ZSC_DEFINE_FUNCTION(f_surface_exists, "surface_exists");
ZSC_DEFINE_FUNCTION(f_surface_create, "surface_create");
ZSC_DEFINE_FUNCTION(f_surface_set_target, "surface_set_target");
ZSC_DEFINE_FUNCTION(f_surface_reset_target, "surface_reset_target");
ZSC_DEFINE_FUNCTION(f_draw_surface, "draw_surface");
ZSC_DEFINE_FUNCTION(f_shader_set, "shader_set");
ZSC_DEFINE_FUNCTION(f_shader_reset, "shader_reset");
ZSC_DEFINE_FUNCTION(f_shader_get_uniform, "shader_get_uniform");
ZSC_DEFINE_FUNCTION(f_shader_set_uniform_f, "shader_set_uniform_f");
ZSC_DEFINE_FUNCTION(f_show_debug_overlay, "show_debug_overlay");
ZSC_DEFINE_FUNCTION(f_screen_save, "screen_save");
ZSC_DEFINE_FUNCTION(f_place_meeting, "place_meeting");
ZSC_DEFINE_FUNCTION(f_move_contact_solid, "move_contact_solid");
ZSC_DEFINE_FUNCTION(f_instance_place, "instance_place");
ZSC_DEFINE_FUNCTION(f_instance_destroy, "instance_destroy");
ZSC_DEFINE_FUNCTION(f_path_start, "path_start");
ZSC_DEFINE_FUNCTION(f_part_system_create, "part_system_create");
ZSC_DEFINE_FUNCTION(f_part_system_destroy, "part_system_destroy");
ZSC_DEFINE_FUNCTION(f_part_type_create, "part_type_create");
ZSC_DEFINE_FUNCTION(f_part_type_destroy, "part_type_destroy");
ZSC_DEFINE_FUNCTION(f_part_type_shape, "part_type_shape");
ZSC_DEFINE_FUNCTION(f_part_type_size, "part_type_size");
ZSC_DEFINE_FUNCTION(f_part_type_colour_mix, "part_type_colour_mix");
ZSC_DEFINE_FUNCTION(f_part_type_alpha2, "part_type_alpha2");
ZSC_DEFINE_FUNCTION(f_part_type_speed, "part_type_speed");
ZSC_DEFINE_FUNCTION(f_part_type_direction, "part_type_direction");
ZSC_DEFINE_FUNCTION(f_part_type_gravity, "part_type_gravity");
ZSC_DEFINE_FUNCTION(f_part_type_life, "part_type_life");
ZSC_DEFINE_FUNCTION(f_part_emitter_create, "part_emitter_create");
ZSC_DEFINE_FUNCTION(f_part_emitter_region, "part_emitter_region");
ZSC_DEFINE_FUNCTION(f_part_emitter_stream, "part_emitter_stream");
ZSC_DEFINE_FUNCTION(f_effect_create_above, "effect_create_above");
ZSC_DEFINE_FUNCTION(f_layer_sequence_create, "layer_sequence_create");
ZSC_DEFINE_FUNCTION(f_fx_create, "fx_create");
ZSC_DEFINE_FUNCTION(f_fx_set_parameter, "fx_set_parameter");
ZSC_DEFINE_FUNCTION(f_layer_set_fx, "layer_set_fx");
ZSC_DEFINE_FUNCTION(f_layer_enable_fx, "layer_enable_fx");
ZSC_DEFINE_FUNCTION(f_skeleton_animation_set, "skeleton_animation_set");
ZSC_DEFINE_FUNCTION(f_skeleton_animation_mix, "skeleton_animation_mix");
ZSC_DEFINE_FUNCTION(f_skeleton_skin_set, "skeleton_skin_set");
ZSC_DEFINE_FUNCTION(f_skeleton_skin_get, "skeleton_skin_get");
ZSC_DEFINE_FUNCTION(f_skeleton_bone_state_get, "skeleton_bone_state_get");
ZSC_DEFINE_FUNCTION(f_skeleton_bone_state_set, "skeleton_bone_state_set");
ZSC_DEFINE_FUNCTION(f_skeleton_slot_colour_set, "skeleton_slot_colour_set");
ZSC_DEFINE_FUNCTION(f_ds_map_create, "ds_map_create");
ZSC_DEFINE_FUNCTION(f_ds_map_replace, "ds_map_replace");
ZSC_DEFINE_FUNCTION(f_ds_map_find_value, "ds_map_find_value");

ZSC_DEFINE_VARIABLE(v_x, "x");
ZSC_DEFINE_VARIABLE(v_y, "y");
ZSC_DEFINE_VARIABLE(v_hspeed, "hspeed");
ZSC_DEFINE_VARIABLE(v_vspeed, "vspeed");
ZSC_DEFINE_VARIABLE(v_alarm, "alarm");
ZSC_DEFINE_VARIABLE(v_id, "id");
ZSC_DEFINE_VARIABLE(v_image_speed, "image_speed");
ZSC_DEFINE_VARIABLE(v_image_xscale, "image_xscale");
ZSC_DEFINE_VARIABLE(v_fountain_system, "fountain_system");
ZSC_DEFINE_VARIABLE(v_fountain_type, "fountain_type");
ZSC_DEFINE_VARIABLE(v_fountain_bursts, "fountain_bursts");
ZSC_DEFINE_GLOBAL(g_mouse_x, "mouse_x");
ZSC_DEFINE_GLOBAL(g_mouse_y, "mouse_y");
ZSC_DEFINE_VARIABLE(v_event_data, "event_data");
ZSC_DEFINE_VARIABLE(v_hero_map, "hero_map");
ZSC_DEFINE_VARIABLE(v_hero_wait, "hero_wait");
ZSC_DEFINE_VARIABLE(v_hero_heading, "hero_heading");
ZSC_DEFINE_VARIABLE(v_hero_hit, "hero_hit");

ZSC_DEFINE_GLOBAL(g_demo_trace, "demo_trace");
ZSC_DEFINE_GLOBAL(g_demo_steps, "demo_steps");
ZSC_DEFINE_GLOBAL(g_demo_room_steps, "demo_room_steps");
ZSC_DEFINE_GLOBAL(g_demo_step, "demo_step");
ZSC_DEFINE_GLOBAL(g_demo_room, "demo_room");
ZSC_DEFINE_GLOBAL(g_demo_room_name, "demo_room_name");
ZSC_DEFINE_GLOBAL(g_demo_room_started, "demo_room_started");
ZSC_DEFINE_GLOBAL(g_demo_title, "demo_title");
ZSC_DEFINE_GLOBAL(g_demo_gems, "demo_gems");
ZSC_DEFINE_GLOBAL(g_demo_font, "demo_font");
ZSC_DEFINE_GLOBAL(g_demo_title_font, "demo_title_font");
ZSC_DEFINE_GLOBAL(g_demo_fonts_made, "demo_fonts_made");
ZSC_DEFINE_GLOBAL(g_demo_banner, "demo_banner");
ZSC_DEFINE_GLOBAL(g_demo_overlay, "demo_overlay");
ZSC_DEFINE_GLOBAL(g_demo_shot_file, "demo_shot_file");
ZSC_DEFINE_GLOBAL(g_demo_shot_step, "demo_shot_step");

namespace {
constexpr double kNoOne = -4;
constexpr double kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
constexpr double kAxisLeftH = 0x8011, kAxisLeftV = 0x8012;
constexpr double kWhite = 0xFFFFFF, kBlack = 0;
}  // namespace

// The script asset "demo_globals": runs once, before any instance exists.
ZSC_GLOBAL_SCRIPT(demo_globals) {
    ZSC_LINE(1);
    global(g_demo_title) = ZSC_STR("Zanther demo");
    ZSC_LINE(2);
    global(g_demo_gems) = 0;
    global(g_demo_font) = -1;
    global(g_demo_title_font) = -1;
    global(g_demo_fonts_made) = false;
    global(g_demo_banner) = -1;
    global(g_demo_overlay) = false;
    global(g_demo_room_started) = 0;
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

// The parameter after `name` as it is written, or "" when the name is absent.
ZSC_SCRIPT(demo_parameter_text) {
    ZSC_LINE(1);
    result = ZSC_STR("");
    const double count = real(call(f_parameter_count));
    for (int i = 0; i + 1 < count; ++i) {
        ZSC_LINE(2);
        if (call(f_parameter_string, i) == arg(0)) result = call(f_parameter_string, i + 1);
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
    global(g_demo_room_steps) = script(zsc_Script_demo_parameter, ZSC_STR("-demo-room-steps"), 600);
    if (global(g_demo_room_steps) < RValue(1)) global(g_demo_room_steps) = 1;
    global(g_demo_shot_file) = script(zsc_Script_demo_parameter_text, ZSC_STR("-demo-screenshot"));
    global(g_demo_shot_step) = script(zsc_Script_demo_parameter, ZSC_STR("-demo-screenshot-step"), 90);
    global(g_demo_step) = 0;
    // -demo-speed N: N steps a second instead of the game's 60 (tests run the demo fast).
    {
        const RValue speed = script(zsc_Script_demo_parameter, ZSC_STR("-demo-speed"), 0);
        if (speed > RValue(0)) call(f_game_set_speed, speed, 0);
    }
    ZSC_LINE(3);
    self(v_alarm, 0) = 1;
    script(zsc_Script_demo_trace, ZSC_STR("Create"));
}

// Game Start: the background tune starts and loops for the whole game.
ZSC_EVENT(obj_demo_control, Other, 2) {
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("Game Start of ") + global(g_demo_title));
    ZSC_LINE(2);
    call(f_audio_play_sound, RValue(demo::kSndLoop), RValue(0), RValue(true));
}

ZSC_EVENT(obj_demo_control, Other, 4) {  // Room Start
    ZSC_LINE(1);
    int controls = 0;
    with_(RValue(demo::kObjControl), [&] { ++controls; });
    ZSC_LINE(2);
    script(zsc_Script_demo_say,
           ZSC_STR("Room Start ") + global(g_demo_room_name) + ZSC_STR(" controllers ") + text(RValue(controls)));
    global(g_demo_room_started) = global(g_demo_step);
    // A chime at every room start.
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

// function demo_next_room() { room_goto((global.demo_room + 1) mod 4); }: start, second, effects,
// skeleton, start...
ZSC_SCRIPT(demo_next_room) {
    ZSC_LINE(1);
    const double room = real(global(g_demo_room));
    call(f_room_goto, room == demo::kRoomStart    ? demo::kRoomSecond
                      : room == demo::kRoomSecond ? demo::kRoomFx
                      : room == demo::kRoomFx     ? demo::kRoomSkeleton
                                                  : demo::kRoomStart);
}

// Step: switch rooms after demo_room_steps steps in a room; end the game after demo_steps steps.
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
    if (real(global(g_demo_step)) - real(global(g_demo_room_started)) >= real(global(g_demo_room_steps))) {
        ZSC_LINE(5);
        script(zsc_Script_demo_next_room);
    }
}

ZSC_EVENT(obj_demo_control, Step, 2) {  // End Step
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("End Step"));
}

ZSC_EVENT(obj_demo_control, Draw, 0) {
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("Draw"));
}

// Draw GUI: the title strip with the wave-shaded title from its surface, the gem counter in
// DejaVu Sans, the room and the step in the built-in font, and the keys along the bottom.
ZSC_EVENT(obj_demo_control, Draw, 64) {
    ZSC_LINE(1);
    // The fonts are made once, at the first frame (without DejaVu Sans, font_add gives -1 and
    // the texts fall back to the built-in font).
    if (!truth(global(g_demo_fonts_made))) {
        global(g_demo_fonts_made) = true;
        global(g_demo_font) = call(f_font_add, ZSC_STR("DejaVuSans.ttf"), RValue(17), RValue(false), RValue(false),
                                   RValue(32), RValue(127));
        global(g_demo_title_font) = call(f_font_add, ZSC_STR("DejaVuSans.ttf"), RValue(34), RValue(true), RValue(false),
                                         RValue(32), RValue(127));
    }
    ZSC_LINE(2);
    call(f_draw_set_colour, RValue(kBlack));
    call(f_draw_set_alpha, RValue(0.5));
    call(f_draw_rectangle, RValue(0), RValue(0), RValue(demo::kRoomWidth), RValue(58), RValue(false));
    call(f_draw_rectangle, RValue(0), RValue(demo::kRoomHeight - 22), RValue(demo::kRoomWidth),
         RValue(demo::kRoomHeight), RValue(false));
    call(f_draw_set_alpha, RValue(1));
    call(f_draw_set_colour, RValue(kWhite));
    // The title is drawn once into a surface (again whenever the surface is lost).
    ZSC_LINE(3);
    if (!truth(call(f_surface_exists, global(g_demo_banner)))) {
        global(g_demo_banner) = call(f_surface_create, RValue(300), RValue(58));
        call(f_surface_set_target, global(g_demo_banner));
        call(f_draw_clear_alpha, RValue(kBlack), RValue(0));
        call(f_draw_set_font, global(g_demo_title_font));
        call(f_draw_text, RValue(10), RValue(6), ZSC_STR("Zanther"));
        call(f_surface_reset_target);
    }
    ZSC_LINE(4);
    call(f_shader_set, RValue(demo::kShaderWave));
    call(f_shader_set_uniform_f, call(f_shader_get_uniform, RValue(demo::kShaderWave), ZSC_STR("u_time")),
         RValue(real(global(g_demo_step)) / 60.0));
    call(f_draw_surface, global(g_demo_banner), RValue(8), RValue(0));
    call(f_shader_reset);
    ZSC_LINE(5);
    call(f_draw_set_font, global(g_demo_font));
    call(f_draw_text, RValue(420), RValue(6), ZSC_STR("Gems collected: ") + text(global(g_demo_gems)));
    ZSC_LINE(6);
    call(f_draw_set_font, RValue(-1));
    call(f_draw_text, RValue(420), RValue(34),
         global(g_demo_room_name) + ZSC_STR("  step ") + text(global(g_demo_step)));
    call(f_draw_text, RValue(10), RValue(demo::kRoomHeight - 17),
         global(g_demo_room) == RValue(demo::kRoomSkeleton)
             ? ZSC_STR("MOUSE: THE HERO REACHES    S: SKIN    SPACE: NEXT ROOM    D: DEBUG OVERLAY")
             : ZSC_STR("ARROWS OR LEFT STICK: MOVE    SPACE: NEXT ROOM    D: DEBUG OVERLAY"));
}

// Draw GUI End: with -demo-screenshot, the frame of the chosen step is saved and the game ends.
ZSC_EVENT(obj_demo_control, Draw, 75) {
    ZSC_LINE(1);
    if (global(g_demo_shot_file) == ZSC_STR("") || !(global(g_demo_step) == global(g_demo_shot_step))) return;
    ZSC_LINE(2);
    call(f_screen_save, global(g_demo_shot_file));
    script(zsc_Script_demo_say,
           ZSC_STR("screenshot ") + global(g_demo_shot_file) + ZSC_STR(" step ") + text(global(g_demo_step)));
    ZSC_LINE(3);
    call(f_game_end);
}

ZSC_EVENT(obj_demo_control, KeyPress, 1) {  // any key
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("key press"));
}

ZSC_EVENT(obj_demo_control, KeyPress, 32) {  // Space: the other room
    ZSC_LINE(1);
    script(zsc_Script_demo_next_room);
}

ZSC_EVENT(obj_demo_control, KeyPress, 68) {  // D: the debug overlay on or off
    ZSC_LINE(1);
    global(g_demo_overlay) = !truth(global(g_demo_overlay));
    call(f_show_debug_overlay, global(g_demo_overlay));
    script(zsc_Script_demo_trace,
           truth(global(g_demo_overlay)) ? ZSC_STR("debug overlay on") : ZSC_STR("debug overlay off"));
}

ZSC_EVENT(obj_demo_control, Other, 3) {  // Game End
    ZSC_LINE(1);
    script(zsc_Script_demo_say, ZSC_STR("Game End after ") + text(global(g_demo_step)) + ZSC_STR(" steps"));
}

// ---- obj_demo_mover: a bat flying on its own speed ---------------------------------------------

// Create: a speed that depends on where the bat was placed.
ZSC_EVENT(obj_demo_mover, Create, 0) {
    ZSC_LINE(1);
    self(v_hspeed) = 2;
    self(v_vspeed) = 1 + real(self(v_y)) / 64;
    self(v_image_speed) = 0.2;
}

// Step: bounce off the room's edges, facing the way it flies.
ZSC_EVENT(obj_demo_mover, Step, 0) {
    ZSC_LINE(1);
    if ((self(v_x) < RValue(8) && self(v_hspeed) < RValue(0)) ||
        (self(v_x) > RValue(demo::kRoomWidth - 8) && self(v_hspeed) > RValue(0))) {
        ZSC_LINE(2);
        self(v_hspeed) = -real(self(v_hspeed));
    }
    ZSC_LINE(3);
    if ((self(v_y) < RValue(8) && self(v_vspeed) < RValue(0)) ||
        (self(v_y) > RValue(demo::kRoomHeight - 8) && self(v_vspeed) > RValue(0))) {
        ZSC_LINE(4);
        self(v_vspeed) = -real(self(v_vspeed));
    }
    self(v_image_xscale) = self(v_hspeed) < RValue(0) ? -1 : 1;
}

ZSC_EVENT(obj_demo_mover, Other, 3) {  // Game End
    ZSC_LINE(1);
    script(zsc_Script_demo_trace,
           ZSC_STR("mover ") + text(self(v_id)) + ZSC_STR(" at ") + text(self(v_x)) + ZSC_STR(",") + text(self(v_y)));
}

// ---- obj_demo_player ---------------------------------------------------------------------------

ZSC_EVENT(obj_demo_player, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.05;
}

// function demo_move(dx, dy): moves by (dx, dy) unless a wall (or a crate) is in the way, else up
// to it.
// A crate in the way is pushed first, unless a wall or another crate holds it.
ZSC_SCRIPT(demo_move) {
    ZSC_LINE(1);
    const double dx = real(arg(0)), dy = real(arg(1));
    if (dx != 0 || dy != 0) {
        const RValue crate =
            call(f_instance_place, real(self(v_x)) + dx, real(self(v_y)) + dy, RValue(demo::kObjCrate));
        if (!(crate == RValue(kNoOne))) {
            ZSC_LINE(4);
            with_(crate, [&] {
                if (!truth(call(f_place_meeting, real(self(v_x)) + dx, real(self(v_y)) + dy, RValue(demo::kObjWall)))) {
                    self(v_x) = real(self(v_x)) + dx;
                    self(v_y) = real(self(v_y)) + dy;
                }
            });
        }
    }
    if (dx != 0) {
        ZSC_LINE(2);
        if (!truth(call(f_place_meeting, real(self(v_x)) + dx, self(v_y), RValue(demo::kObjWall))))
            self(v_x) = real(self(v_x)) + dx;
        else
            call(f_move_contact_solid, RValue(dx > 0 ? 0 : 180), RValue(dx > 0 ? dx : -dx));
    }
    if (dy != 0) {
        ZSC_LINE(3);
        if (!truth(call(f_place_meeting, self(v_x), real(self(v_y)) + dy, RValue(demo::kObjWall))))
            self(v_y) = real(self(v_y)) + dy;
        else
            call(f_move_contact_solid, RValue(dy > 0 ? 270 : 90), RValue(dy > 0 ? dy : -dy));
    }
}

// Step: the arrow keys or the first pad's left stick move the player; a gem touched is collected.
ZSC_EVENT(obj_demo_player, Step, 0) {
    ZSC_LINE(1);
    double ax = real(call(f_keyboard_check, RValue(kKeyRight))) - real(call(f_keyboard_check, RValue(kKeyLeft)));
    double ay = real(call(f_keyboard_check, RValue(kKeyDown))) - real(call(f_keyboard_check, RValue(kKeyUp)));
    ZSC_LINE(2);
    ax += real(call(f_gamepad_axis_value, RValue(0), RValue(kAxisLeftH)));
    ay += real(call(f_gamepad_axis_value, RValue(0), RValue(kAxisLeftV)));
    ax = ax > 1 ? 1 : ax < -1 ? -1 : ax;
    ay = ay > 1 ? 1 : ay < -1 ? -1 : ay;
    const double dx = std::round(ax * demo::kPlayerSpeed), dy = std::round(ay * demo::kPlayerSpeed);
    ZSC_LINE(3);
    script(zsc_Script_demo_move, RValue(dx), RValue(dy));
    self(v_image_speed) = dx != 0 || dy != 0 ? 0.15 : 0.05;
    if (dx != 0) self(v_image_xscale) = dx < 0 ? -1 : 1;
    ZSC_LINE(4);
    const RValue gem = call(f_instance_place, self(v_x), self(v_y), RValue(demo::kObjGem));
    if (!(gem == RValue(kNoOne))) {
        ZSC_LINE(5);
        call(f_instance_destroy, gem);
        global(g_demo_gems) += 1;
        call(f_audio_play_sound, RValue(demo::kSndPickup), RValue(2), RValue(false));
    }
}

ZSC_EVENT(obj_demo_player, Other, 3) {  // Game End
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("player at ") + text(self(v_x)) + ZSC_STR(",") + text(self(v_y)));
}

// ---- obj_demo_gem: spins slowly ------------------------------------------------------------------

ZSC_EVENT(obj_demo_gem, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 1.0 / 6;
}

// ---- obj_demo_crate ---------------------------------------------------------------------------

ZSC_EVENT(obj_demo_crate, Other, 3) {  // Game End
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("crate at ") + text(self(v_x)) + ZSC_STR(",") + text(self(v_y)));
}

// ---- obj_demo_wisp: follows the loop path, the second one the other way round ------------------------

ZSC_EVENT(obj_demo_wisp, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.15;
    call(f_path_start, RValue(demo::kPathLoop), RValue(self(v_y) < RValue(demo::kRoomHeight / 2) ? 2.5 : -2.5),
         RValue(1), RValue(true));
}

// ---- obj_demo_fountain: a particle stream rising from its place, and effect bursts ------------

namespace {
constexpr double kFountainLow = 0x2080FF, kFountainHigh = 0x60E0FF;  // orange to yellow (0xBBGGRR)
constexpr double kBurstColour = 0xFF30FF;                            // magenta
constexpr double kEffectFirework = 3;
constexpr double kShapeDisk = 1;
constexpr double kEmitterEllipse = 1, kDistributionGaussian = 1;
// Where the bursts go off, in turn, left of the fountain's stream; every 30 steps.
constexpr double kBurstAt[3][2] = {{80, 170}, {250, 150}, {90, 290}};
constexpr int kBurstSteps = 30;
}  // namespace

// Create: a system of its own with one type, streamed from a small ellipse at its feet.
ZSC_EVENT(obj_demo_fountain, Create, 0) {
    ZSC_LINE(1);
    self(v_fountain_system) = call(f_part_system_create);
    const RValue type = call(f_part_type_create);
    self(v_fountain_type) = type;
    ZSC_LINE(2);
    call(f_part_type_shape, type, RValue(kShapeDisk));
    call(f_part_type_size, type, RValue(0.12), RValue(0.3), RValue(-0.002), RValue(0));
    call(f_part_type_colour_mix, type, RValue(kFountainLow), RValue(kFountainHigh));
    call(f_part_type_alpha2, type, RValue(1), RValue(0.3));
    call(f_part_type_speed, type, RValue(3), RValue(5), RValue(0), RValue(0));
    call(f_part_type_direction, type, RValue(80), RValue(100), RValue(0), RValue(4));
    call(f_part_type_gravity, type, RValue(0.08), RValue(270));
    call(f_part_type_life, type, RValue(50), RValue(80));
    ZSC_LINE(3);
    const RValue emitter = call(f_part_emitter_create, self(v_fountain_system));
    call(f_part_emitter_region, self(v_fountain_system), emitter, real(self(v_x)) - 10, real(self(v_x)) + 10,
         real(self(v_y)) - 4, real(self(v_y)) + 4, RValue(kEmitterEllipse), RValue(kDistributionGaussian));
    call(f_part_emitter_stream, self(v_fountain_system), emitter, type, RValue(3));
    self(v_fountain_bursts) = 0;
    self(v_alarm, 0) = 1;
}

// Alarm 0: a firework burst at the next of its places.
ZSC_EVENT(obj_demo_fountain, Alarm, 0) {
    ZSC_LINE(1);
    const int k = static_cast<int>(real(self(v_fountain_bursts))) % 3;
    call(f_effect_create_above, RValue(kEffectFirework), RValue(kBurstAt[k][0]), RValue(kBurstAt[k][1]), RValue(2),
         RValue(kBurstColour));
    self(v_fountain_bursts) += 1;
    script(zsc_Script_demo_trace, ZSC_STR("burst ") + text(self(v_fountain_bursts)));
    self(v_alarm, 0) = kBurstSteps;
}

// Room End: the system and its type go with the room.
ZSC_EVENT(obj_demo_fountain, Other, 5) {
    ZSC_LINE(1);
    call(f_part_system_destroy, self(v_fountain_system));
    call(f_part_type_destroy, self(v_fountain_type));
}

// ---- obj_demo_body: a crate under physics --------------------------------------------------------

ZSC_EVENT(obj_demo_body, Other, 3) {  // Game End
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("body ") + text(self(v_id)) + ZSC_STR(" at ") + text(self(v_x)) +
                                      ZSC_STR(",") + text(self(v_y)));
}


// ---- obj_demo_hero: a skeletal character ---------------------------------------------------------

namespace {
constexpr double kWhiteBgr = 0xFFFFFF;
// kHeroHitTint (0xRRGGBB) as a script colour (0xBBGGRR).
constexpr double kHitTintBgr = (demo::kHeroHitTint & 0xFF) << 16 | (demo::kHeroHitTint & 0xFF00) |
                               (demo::kHeroHitTint >> 16);
}  // namespace

// Create: the mixes between walking and standing, the plain skin, and off to the right.
ZSC_EVENT(obj_demo_hero, Create, 0) {
    ZSC_LINE(1);
    call(f_skeleton_animation_mix, ZSC_STR("walk"), ZSC_STR("idle"), RValue(demo::kWalkToIdle));
    call(f_skeleton_animation_mix, ZSC_STR("idle"), ZSC_STR("walk"), RValue(demo::kIdleToWalk));
    call(f_skeleton_skin_set, ZSC_STR("plain"));
    call(f_skeleton_animation_set, ZSC_STR("walk"));
    ZSC_LINE(2);
    self(v_hero_map) = call(f_ds_map_create);
    self(v_hero_heading) = 1;
    self(v_hero_wait) = 0;
    self(v_hero_hit) = false;
    self(v_hspeed) = demo::kHeroSpeed;
}

// Step: walk to the end of the road and stand a while, then back; the front hand reaches for the
// mouse; the torso reddens while the orb meets the hero's bounding polygon.
ZSC_EVENT(obj_demo_hero, Step, 0) {
    ZSC_LINE(1);
    if (real(self(v_hero_wait)) > 0) {
        self(v_hero_wait) -= 1;
        if (real(self(v_hero_wait)) <= 0) {
            ZSC_LINE(2);
            self(v_hero_heading) = -real(self(v_hero_heading));
            self(v_image_xscale) = self(v_hero_heading);
            self(v_hspeed) = real(self(v_hero_heading)) * demo::kHeroSpeed;
            call(f_skeleton_animation_set, ZSC_STR("walk"));
            script(zsc_Script_demo_trace, ZSC_STR("hero walk"));
        }
    } else if ((real(self(v_hero_heading)) > 0 && real(self(v_x)) >= demo::kHeroRight) ||
               (real(self(v_hero_heading)) < 0 && real(self(v_x)) <= demo::kHeroLeft)) {
        ZSC_LINE(3);
        self(v_hspeed) = 0;
        self(v_hero_wait) = demo::kHeroIdleSteps;
        call(f_skeleton_animation_set, ZSC_STR("idle"));
        script(zsc_Script_demo_trace, ZSC_STR("hero idle"));
    }
    ZSC_LINE(4);
    call(f_ds_map_replace, self(v_hero_map), ZSC_STR("worldX"), global(g_mouse_x));
    call(f_ds_map_replace, self(v_hero_map), ZSC_STR("worldY"), global(g_mouse_y));
    call(f_skeleton_bone_state_set, ZSC_STR("reach"), self(v_hero_map));
    ZSC_LINE(5);
    self(v_hero_hit) = call(f_place_meeting, self(v_x), self(v_y), RValue(demo::kObjOrb));
    call(f_skeleton_slot_colour_set, ZSC_STR("torso"), RValue(truth(self(v_hero_hit)) ? kHitTintBgr : kWhiteBgr),
         RValue(1));
    ZSC_LINE(6);
    if (truth(global(g_demo_trace))) {
        call(f_skeleton_bone_state_get, ZSC_STR("leg_front"), self(v_hero_map));
        RValue orb = RValue(0);
        with_(RValue(demo::kObjOrb), [&] { orb = self(v_x); });
        script(zsc_Script_demo_trace,
               ZSC_STR("hero at ") + text(self(v_x)) + ZSC_STR(",") + text(self(v_y)) + ZSC_STR(" facing ") +
                   text(self(v_image_xscale)) + ZSC_STR(" leg ") +
                   text(call(f_ds_map_find_value, self(v_hero_map), ZSC_STR("angle"))) + ZSC_STR(" orb ") + text(orb) +
                   ZSC_STR(" hit ") + text(RValue(truth(self(v_hero_hit)) ? 1 : 0)));
    }
}

// Animation event: the walk's footsteps are heard.
ZSC_EVENT(obj_demo_hero, Other, 59) {
    ZSC_LINE(1);
    if (call(f_ds_map_find_value, self(v_event_data), ZSC_STR("name")) == ZSC_STR("footstep")) {
        ZSC_LINE(2);
        call(f_audio_play_sound, RValue(demo::kSndStep), RValue(3), RValue(false));
        script(zsc_Script_demo_trace, ZSC_STR("footstep"));
    }
}

// S: the other skin.
ZSC_EVENT(obj_demo_hero, KeyPress, 83) {
    ZSC_LINE(1);
    const RValue skin = call(f_skeleton_skin_get) == ZSC_STR("plain") ? ZSC_STR("armour") : ZSC_STR("plain");
    call(f_skeleton_skin_set, skin);
    script(zsc_Script_demo_trace, ZSC_STR("hero skin ") + skin);
}

ZSC_EVENT(obj_demo_hero, Other, 3) {  // Game End
    ZSC_LINE(1);
    script(zsc_Script_demo_trace, ZSC_STR("hero skin ") + call(f_skeleton_skin_get));
}

// ---- obj_demo_orb: rolls to and fro along the road --------------------------------------------------

ZSC_EVENT(obj_demo_orb, Create, 0) {
    ZSC_LINE(1);
    self(v_hspeed) = demo::kOrbSpeed;
}

ZSC_EVENT(obj_demo_orb, Step, 0) {
    ZSC_LINE(1);
    if ((real(self(v_x)) >= 600 && real(self(v_hspeed)) > 0) || (real(self(v_x)) <= 40 && real(self(v_hspeed)) < 0))
        self(v_hspeed) = -real(self(v_hspeed));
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

ZSC_ROOM_CREATE(rm_demo_fx) {
    ZSC_LINE(1);
    global(g_demo_room) = demo::kRoomFx;
    global(g_demo_room_name) = ZSC_STR("rm_demo_fx");
    script(zsc_Script_demo_trace, ZSC_STR("room creation rm_demo_fx"));
    ZSC_LINE(2);
    call(f_layer_sequence_create, ZSC_STR("Glide"), RValue(0), RValue(0), RValue(demo::kSeqGlide));
    // The tile layer through the vignette filter, stronger than its default.
    ZSC_LINE(3);
    const RValue vignette = call(f_fx_create, ZSC_STR("fx_demo_vignette"));
    call(f_fx_set_parameter, vignette, ZSC_STR("g_Strength"), RValue(demo::kVignetteStrength));
    call(f_layer_set_fx, ZSC_STR("Tiles"), vignette);
    call(f_layer_enable_fx, ZSC_STR("Tiles"), RValue(true));
}

ZSC_ROOM_CREATE(rm_demo_skeleton) {
    ZSC_LINE(1);
    global(g_demo_room) = demo::kRoomSkeleton;
    global(g_demo_room_name) = ZSC_STR("rm_demo_skeleton");
    script(zsc_Script_demo_trace, ZSC_STR("room creation rm_demo_skeleton"));
}
