// Effects of the fights: the hit spark, the death puff an enemy (or the player) leaves, and the
// scatter drawing with its example object, which draws the first character's standing pose
// through the game's scatter shader.
#include "game/player.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_surf, "surf");
ZSC_DEFINE_VARIABLE(v_surf1, "surf1");
ZSC_DEFINE_VARIABLE(v_variation, "variation");
ZSC_DEFINE_VARIABLE(v_time, "time");
ZSC_DEFINE_VARIABLE(v_rand_u, "rand_u");
ZSC_DEFINE_VARIABLE(v_var_u, "var_u");

ZSC_DEFINE_GLOBAL(g_draw_surface_scatter, "draw_surface_scatter");

ZSC_DEFINE_FUNCTION(f_surface_create, "surface_create");
ZSC_DEFINE_FUNCTION(f_surface_free, "surface_free");
ZSC_DEFINE_FUNCTION(f_surface_set_target, "surface_set_target");
ZSC_DEFINE_FUNCTION(f_surface_reset_target, "surface_reset_target");
ZSC_DEFINE_FUNCTION(f_shader_set, "shader_set");
ZSC_DEFINE_FUNCTION(f_shader_reset, "shader_reset");
ZSC_DEFINE_FUNCTION(f_shader_get_uniform, "shader_get_uniform");
ZSC_DEFINE_FUNCTION(f_shader_set_uniform_f, "shader_set_uniform_f");
ZSC_DEFINE_FUNCTION(f_draw_clear_alpha, "draw_clear_alpha");
ZSC_DEFINE_FUNCTION(f_draw_surface, "draw_surface");

constexpr double kWhite = 16777215;
// The example's time value runs 1 to 100, then 0.
constexpr double kScatterPeriod = 100;

// The spark and the puff play their animation once.
const game::OneRunEffect<"obj_hurt", game::AnimateAt<0.3>> hurt;

// Every puff sounds, even over another one.
void PuffCreate(Frame& f) {
    f.call(f_audio_play_sound, static_cast<double>(asset::snd_hit), 3.0, false);
    f.line(2);
    f.self(v_image_speed) = 0.2;
}
const game::OneRunEffect<"obj_enemy_destroyed", PuffCreate> puff;

}  // namespace

// function draw_surface_scatter(source, target): draws the source onto the cleared target
// through the scatter shader, with the caller's `time` and `variation`. Missing arguments reach
// the surface built-ins as undefined, which report them.
ZSC_SCRIPT(draw_surface_scatter) {
    ZSC_LINE(1);
    const RValue& source = arg(0);
    const RValue& target = arg(1);
    const RValue shader(static_cast<double>(asset::shd_scatter));
    call(f_surface_set_target, target);
    call(f_shader_set, shader);
    call(f_draw_clear_alpha, kWhite, 0.0);
    ZSC_LINE(4);
    self(v_rand_u) = call(f_shader_get_uniform, shader, ZSC_STR("u_Random"));
    call(f_shader_set_uniform_f, self(v_rand_u).get(), self(v_time).get());
    self(v_var_u) = call(f_shader_get_uniform, shader, ZSC_STR("u_Variation"));
    call(f_shader_set_uniform_f, self(v_var_u).get(), self(v_variation).get());
    ZSC_LINE(8);
    call(f_draw_surface, source, 0.0, 0.0);
    call(f_shader_reset);
    call(f_surface_reset_target);
}

ZSC_GLOBAL_SCRIPT(__draw_surface_scatter) {
    global(g_draw_surface_scatter) = method(zsc_Script_draw_surface_scatter, false);
}

ZSC_EVENT(obj_invin_example, Create, 0) {
    ZSC_LINE(1);
    self(v_surf) = call(f_surface_create, global(v_room_width).get(), global(v_room_height).get());
    self(v_surf1) = call(f_surface_create, global(v_room_width).get(), global(v_room_height).get());
    self(v_variation) = 1.0;
    self(v_time) = 0.0;
}

ZSC_EVENT(obj_invin_example, Destroy, 0) {
    ZSC_LINE(1);
    call(f_surface_free, self(v_surf).get());
    call(f_surface_free, self(v_surf1).get());
}

// The standing pose in black piles up on `surf` (never cleared), then is scattered onto `surf1`
// over the room.
ZSC_EVENT(obj_invin_example, Draw, 0) {
    ZSC_LINE(1);
    call(f_surface_set_target, self(v_surf).get());
    call(f_draw_sprite_ext, static_cast<double>(game::kPlayerLooks[0].standing), 1.0, self(v_x).get(), self(v_y).get(),
         self(v_image_xscale).get(), self(v_image_yscale).get(), self(v_image_angle).get(), 0.0,
         self(v_image_alpha).get());
    call(f_surface_reset_target);
    ZSC_LINE(5);
    self(v_time) += RValue(1.0);
    if (self(v_time) > RValue(kScatterPeriod)) self(v_time) = 0.0;
    self(v_variation) = 0.05;
    script(zsc_Script_draw_surface_scatter, self(v_surf).get(), self(v_surf1).get());
    call(f_draw_surface, self(v_surf1).get(), 0.0, 0.0);
}
