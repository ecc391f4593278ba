// A dark room: a black veil over the camera's view, `a` from 0 (lit) to 1 (dark). The lamp lifts
// it over 100 drawn frames; the light then lasts the lantern's time, counted by the controller in
// `dark_room_alarm` (so light still burning carries into the next dark room), and the veil comes
// back over 100 drawn frames once that time is spent.
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_darken, "darken");
ZSC_DEFINE_VARIABLE(v_alm_set, "alm_set");

constexpr double kWhite = 16777215, kBlack = 0;
constexpr double kRate = 0.01;  // change of `a` per drawn frame

// Steps of light each lantern gives; another lantern gives none.
struct LightTime {
    double lantern, steps;
};
constexpr LightTime kLightTimes[] = {{1, 1800}, {2, 3600}, {3, 3600}};

bool Is(const VarRef& v, double value) {
    return v == RValue(value);
}

}  // namespace

ZSC_EVENT(obj_dark_room, Create, 0) {
    if (Is(global(g_dark_room_alarm), 0)) {
        self(v_a) = 1.0;
        self(v_fade) = 0.0;
        self(v_darken) = true;
        self(v_alm_set) = false;
    } else {
        // Light still burning from an earlier room: lit at once, its time left running.
        self(v_a) = 0.0;
        self(v_fade) = -1.0;
        self(v_darken) = false;
        self(v_alm_set) = true;
    }
}

// The light has run out: the veil starts to come back.
ZSC_EVENT(obj_dark_room, Step, 0) {
    if (Is(self(v_a), 0) && Is(self(v_fade), -1) && Is(global(g_dark_room_alarm), 0)) {
        self(v_darken) = true;
        self(v_fade) = 1.0;
    }
}

ZSC_EVENT(obj_dark_room, Draw, 0) {
    ZSC_LINE(1);
    if (truth(self(v_darken))) self(v_a) = call(f_clamp, self(v_a) + self(v_fade) * RValue(kRate), 0.0, 1.0);
    if (Is(self(v_a), 1)) {
        self(v_darken) = false;
        self(v_fade) = -1.0;
    }
    // The lamp lifts the veil, or keeps lifting it; its time starts once the veil is gone.
    if (truth(global(g_lamp_use))) {
        self(v_alm_set) = false;
        self(v_darken) = true;
    }
    if (Is(self(v_a), 0) && Is(self(v_fade), -1) && !truth(self(v_alm_set)))
        for (const LightTime& t : kLightTimes)
            if (Is(global(g_lanterntype), t.lantern)) {
                global(g_dark_room_alarm) = t.steps;
                self(v_alm_set) = true;
            }
    ZSC_LINE(20);
    const RValue camera = global(v_view_camera, 0).get();
    const RValue x = call(f_camera_get_view_x, camera), y = call(f_camera_get_view_y, camera);
    call(f_draw_set_colour, kBlack);
    call(f_draw_set_alpha, self(v_a).get());
    call(f_draw_rectangle, x, y, x + call(f_camera_get_view_width, camera), y + call(f_camera_get_view_height, camera),
         false);
    call(f_draw_set_alpha, 1.0);
    call(f_draw_set_colour, kWhite);
}
