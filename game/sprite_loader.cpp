// The boot object: reads the user's settings from "savedata.ini" into the globals the whole run
// uses, makes the music streams, then holds the window, view and application surface at the
// chosen aspect for 30 steps and hands over to the logo cutscene (or, with the intro skipped, to
// the opening fade).
#include "game/records.h"
#include "game/save_data.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(scr_music_audio);

namespace {

ZSC_DEFINE_VARIABLE(v_load_time, "load_time");

ZSC_DEFINE_FUNCTION(f_surface_depth_disable, "surface_depth_disable");
ZSC_DEFINE_FUNCTION(f_sprite_prefetch, "sprite_prefetch");

constexpr double kBootSteps = 30;

}  // namespace

ZSC_EVENT(sprite_loader, Create, 0) {
    const auto text = [&](const char* section, const char* key, bool byDefault) {
        return game::ReadText(*this, section, key, RValue(byDefault));
    };
    ZSC_LINE(1);
    call(f_ini_open, ZSC_STR("savedata.ini"));
    global(g_camera_changed) = text("options", "aspect", false);
    global(g_widescreen) = text("options", "wide", false);
    global(g_window_scale) = call(f_ini_read_real, ZSC_STR("options"), ZSC_STR("window_scale"), 1.0);
    self(v_fullscreen) = text("options", "fullscreen", true);
    global(g_quorvane) = text("options", "quorvane", false);
    global(g_autosave) = text("options", "autosave", true);
    global(g_subtitles_enabled) = text("options", "subtitles", true);
    global(g_skip_intro) = text("options", "intro_skip", false);
    global(g_extras_unlocked) = text("extras", "unlocked", false);
    global(g_hero_mode_unlocked) = text("extras", "hmode", false);
    global(g_cheats_unlocked) = text("extras", "cheats_u", false);
    global(g_character) = call(f_ini_read_real, ZSC_STR("options"), ZSC_STR("character"), 0.0);
    global(g_rumble_enabled) = text("options", "vibration", true);
    global(g_game_beaten) = call(f_ini_read_real, ZSC_STR("extras"), ZSC_STR("gbeat"), 0.0);
    call(f_ini_close);
    ZSC_LINE(17);
    script(zsc_Script_scr_music_audio);
    call(f_surface_depth_disable, true);
    self(v_load_time) = kBootSteps;
    call(f_sprite_prefetch, asset::spr_boot_prefetch);  // resident before the logo plays
}

ZSC_EVENT(sprite_loader, Step, 0) {
    ZSC_LINE(1);
    // Aspect: wide (428, not the controller's 430), original (384) or 4:3 (320).
    const auto size = [&](double width, double height, bool camera) {
        if (camera) call(f_camera_set_view_size, global(v_view_camera, 0).get(), width, height);
        global(v_view_wport, 0) = width;
        if (camera) global(v_view_hport, 0) = height;
        call(f_window_set_size, width, height);
        call(f_surface_resize, global(v_application_surface).get(), width, height);
    };
    if (global(g_widescreen) == RValue(true))
        size(428, 240, true);
    else if (global(g_camera_changed) == RValue(false))
        size(384, 240, true);
    else if (global(g_camera_changed) == RValue(true))
        size(320, 240, false);
    ZSC_LINE(20);
    if (self(v_fullscreen) == RValue(true)) call(f_window_set_fullscreen, true);
    if (self(v_load_time) != RValue(0)) --self(v_load_time);
    if (self(v_load_time) == RValue(0)) {
        ZSC_LINE(24);
        if (global(g_skip_intro) == RValue(true))
            call(f_instance_create_depth, self(v_x).get(), self(v_y).get(), -200.0, asset::obj_fade_opening);
        else
            call(f_instance_create_depth, self(v_x).get(), self(v_y) - RValue(20.0), 0.0, asset::cs_qubrim_logo);
        call(f_instance_destroy);
    }
}
