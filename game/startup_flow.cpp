// The black cover of the start-up and ending fades, and the controller a return to the world map
// brings back.
#include "game/records.h"
#include "game/startup_flow.h"

#include "game_assets.h"

using namespace zsc;
using namespace game::records;

namespace {

constexpr double kStep = 0.04;
constexpr double kBlack = 0, kWhite = 16777215;

}  // namespace

namespace game {

// Leaves fade_begin and fade_end alone, so a fade that keeps no such flags can start here instead
// of in StartCover.
void StartDarkening(Frame& f) {
    f.self(v_a) = 0.0;
    f.self(v_fade) = 1.0;
}

void StartCover(Frame& f) {
    StartDarkening(f);
    f.self(v_fade_begin) = false;
    f.self(v_fade_end) = false;
}

void AdvanceCover(Frame& f) {
    // The fade value is the direction, 1 or -1: from 0.48 the next opacity is 0.52 or 0.44. The
    // clamp stops the sum at exactly 1.0 or 0.0, the two values CoverIsBlack and CoverIsClear
    // compare with.
    f.self(v_a) = f.call(f_clamp, f.self(v_a) + f.self(v_fade) * RValue(kStep), 0.0, 1.0);
}

bool CoverIsBlack(const Frame& f) { return f.self(v_a) == RValue(1.0); }
// Opacity alone cannot tell a finished fade from one just started, since both stand at 0; the
// direction can, because it is -1 only after TurnCover.
bool CoverIsClear(const Frame& f) { return f.self(v_a) == RValue(0.0) && f.self(v_fade) == RValue(-1.0); }

void TurnCover(Frame& f, bool tell) {
    f.self(v_fade) = -1.0;
    if (tell) f.self(v_fade_begin) = true;
}

void EndCover(Frame& f) {
    f.self(v_fade_end) = true;
    f.call(f_instance_destroy);
}

void DrawCover(Frame& f) {
    f.call(f_draw_set_colour, kBlack);
    f.call(f_draw_set_alpha, f.self(v_a).get());
    const RValue camera = f.global(v_view_camera, 0).get();
    const RValue x = f.call(f_camera_get_view_x, camera), y = f.call(f_camera_get_view_y, camera);
    f.call(f_draw_rectangle, x, y, x + f.call(f_camera_get_view_width, camera),
           y + f.call(f_camera_get_view_height, camera), false);
    // Colour and alpha are drawing state that outlives this call; without the reset, later drawing
    // would inherit black and the cover's opacity.
    f.call(f_draw_set_alpha, 1.0);
    f.call(f_draw_set_colour, kWhite);
}

void WakeControls(Frame& f) {
    f.call(f_instance_activate_object, static_cast<double>(asset::obj_controls));
    f.call(f_instance_activate_object, static_cast<double>(asset::input_controller_object));
}

void BackdropCreate(Frame& f) { f.self(v_duration) = 0.0; }

void BackdropStep(Frame& f, const Backdrop& backdrop) {
    f.self(v_image_speed) = 0.0;
    if (WindowFocused(f) && !Holds(f.self(v_duration).get(), RValue(backdrop.last)))
        f.self(v_duration) += RValue(1.0);
    f.line(4);
    // Read once, so the leaving at a set step and the leaving with the film cannot both happen in
    // one step.
    const bool playing = truth(f.call(f_instance_exists, static_cast<double>(backdrop.film)));
    if (playing) {
        const RValue now = f.self(v_duration).get();
        // Between cues the frame stays, as image_speed is 0. When two cues share a step, the later
        // one in the list wins.
        for (const BackdropCue& cue : backdrop.cues)
            if (now == RValue(cue.step)) f.self(v_image_index) = cue.frame;
        if (now == RValue(backdrop.gone)) f.call(f_instance_destroy);
    }
    f.line(backdrop.endLine);
    if (!playing) f.call(f_instance_destroy);
}

void EnsureController(Frame& f) {
    if (truth(f.call(f_instance_exists, static_cast<double>(asset::obj_controller)))) return;
    f.call(f_instance_create_depth, 0.0, 0.0, 0.0, static_cast<double>(asset::obj_controller));
}

bool WindowFocused(const Frame& f) { return truth(f.call(f_window_has_focus)); }

void PlayWhileFocused(Frame& f) {
    const bool focused = WindowFocused(f);
    f.self(v_image_speed) = focused ? 1.0 : 0.0;
    // Acts on all audio, not just the film's.
    f.call(focused ? f_audio_resume_all : f_audio_pause_all);
}

}  // namespace game
