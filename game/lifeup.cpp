// The life-up sequence and the collect pause. The health script waits in the rooms where a life-up
// has just been awarded and starts the sequence; the sequence fills the heart meter up to the new
// maximum while its sound repeats; the collect pause draws the controller's frozen picture and
// ends the freeze on jump or after 300 steps, never while a life-up runs.
#include "game/lifeup.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;
using game::Exists;
using game::IsSet;

namespace {

ZSC_DEFINE_VARIABLE(v_hevent, "hevent");
ZSC_DEFINE_VARIABLE(v_sound_loop, "sound_loop");

ZSC_DEFINE_FUNCTION(f_sprite_exists, "sprite_exists");
ZSC_DEFINE_FUNCTION(f_sprite_get_number, "sprite_get_number");

constexpr double kMeterSprite = asset::spr_lifeup_meter, kMeterSound = asset::snd_collect;
constexpr double kSequenceDepth = -200;
constexpr double kSoundEvery = 26;
constexpr double kPauseSteps = 300;

// No life-up runs (also before anything has set the flag).
bool NoLifeup(const Frame& f) { return !IsSet(f.global(g_lifeup_event).get()) || game::GlobalIs(f, g_lifeup_event, 0); }

// The rooms where the health script acts, and what must be gone before it starts.
struct LifeupRoom {
    int32_t room;
    int32_t blocker;
};
constexpr LifeupRoom kLifeupRooms[] = {{asset::ostrevane_tower_map3, asset::cs_ostrevane_tower_map3_2},
                                       {asset::virstenna_palace_map6, asset::cs_virstenna_palace_map6},
                                       {asset::ferrowyn_map4, asset::obj_collect_pause}};

// The meter's frame that ends the sequence: half the new maximum plus one, 6 at most. A life-up
// count out of its range (a hand-edited save) ends at 6 too, and a meter with fewer frames at its
// last one, so the freeze always ends.
double EndFrame(const Frame& f) {
    double end = 6;
    for (int32_t lifeup = 0; lifeup < 3; ++lifeup)
        if (game::GlobalIs(f, g_lifeup, lifeup)) end = 4 + lifeup;
    const RValue sprite = f.self(v_sprite_index).get();
    if (!truth(f.call(f_sprite_exists, sprite))) return 0;
    const double last = real(f.call(f_sprite_get_number, sprite)) - 1;
    return last < end ? (last > 0 ? last : 0) : end;
}

}  // namespace

void game::StartLifeUp(const Frame& f) {
    const RValue x = f.self(v_x).get(), y = f.self(v_y).get();
    f.call(f_instance_create_depth, x, y, kSequenceDepth, static_cast<double>(asset::obj_lifeup_cs));
    f.call(f_instance_create_depth, x, y, kSequenceDepth, static_cast<double>(asset::obj_collect_pause));
    f.global(g_lifeup_event) = true;
    f.global(g_event_pause) = true;
}

// ---- The health script ---------------------------------------------------------------------------

ZSC_EVENT(obj_health_script, Create, 0) {
    ZSC_LINE(1);
    self(v_hevent) = false;
    self(v_spawn_timer) = 30.0;
}

ZSC_EVENT(obj_health_script, Step, 0) {
    ZSC_LINE(1);
    if (self(v_spawn_timer) != RValue(0.0)) self(v_spawn_timer) -= RValue(1.0);
    for (const LifeupRoom& r : kLifeupRooms) {
        ZSC_LINE(3);
        if (global(v_room) != RValue(static_cast<double>(r.room)) || Exists(*this, r.blocker)) continue;
        if (self(v_spawn_timer) != RValue(0.0) || self(v_hevent) != RValue(0.0) ||
            !game::GlobalIs(*this, g_health_event, 1))
            continue;
        ZSC_LINE(5);
        game::StartLifeUp(*this);
        self(v_hevent) = true;
    }
}

// ---- The sequence ----------------------------------------------------------------------------------

ZSC_EVENT(obj_lifeup_cs, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.04;
    self(v_sound_loop) = kSoundEvery;
    global(g_health_event) = false;
}

ZSC_EVENT(obj_lifeup_cs, Draw, 64) {
    ZSC_LINE(1);
    call(f_draw_sprite, kMeterSprite, self(v_image_index).get(), 32.0, 24.0);
}

// The end test first: in the frame that ends the sequence the sound may still start once more.
ZSC_EVENT(obj_lifeup_cs, Draw, 0) {
    ZSC_LINE(1);
    const RValue index = self(v_image_index).get();
    const RValue end(EndFrame(*this));
    if (index == end || index > end) {
        global(g_lifeup_event) = false;
        global(g_event_pause) = false;
        call(f_audio_stop_sound, kMeterSound);
        call(f_instance_destroy);
    }
    ZSC_LINE(7);
    if (truth(self(v_sound_loop).get())) self(v_sound_loop) -= RValue(1.0);
    if (self(v_sound_loop) == RValue(0.0)) {
        call(f_audio_play_sound, kMeterSound, 1.0, false);
        self(v_sound_loop) = kSoundEvery;
    }
}

// ---- The collect pause -------------------------------------------------------------------------------

ZSC_EVENT(obj_collect_pause, Create, 0) {
    ZSC_LINE(1);
    self(v_alarm, 0) = kPauseSteps;
    call(f_instance_activate_object, static_cast<double>(asset::input_controller_object));
}

ZSC_EVENT(obj_collect_pause, Alarm, 0) {
    ZSC_LINE(1);
    if (!NoLifeup(*this)) return;
    global(g_event_pause) = false;
    call(f_instance_activate_all);
    call(f_instance_destroy);
}

ZSC_EVENT(obj_collect_pause, Draw, 64) {
    ZSC_LINE(1);
    game::SetLanguageFont(*this);
    // A pause taken without a picture (no surface to copy) shows none.
    if (truth(global(g_paused).get()) && Exists(*this, asset::obj_controller)) {
        const RValue picture = dot(static_cast<double>(asset::obj_controller), v_pause_sprite).get();
        if (truth(call(f_sprite_exists, picture)))
            call(f_draw_sprite_ext, picture, 0.0, 0.0, 0.0, self(v_image_xscale).get(), self(v_image_yscale).get(), 0.0,
                 self(v_image_blend).get(), self(v_image_alpha).get());
    }
    ZSC_LINE(4);
    if (NoLifeup(*this) && truth(global(g_key_jump).get())) {
        global(g_event_pause) = false;
        call(f_instance_destroy);
    }
}
