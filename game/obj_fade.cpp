// The screen covers: the room-change fade, the dark pulse and the two uncovering panels of the
// opening title, and the white flash. A fade advances once per drawn frame, in its Draw event,
// so it stands still while it is not drawn (deactivated by a pause or a message box).
#include "game/object_events.h"
#include "game/records.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_col, "col");
ZSC_DEFINE_VARIABLE(v_flash_timer, "flash_timer");

constexpr double kBlack = 0, kWhite = 0xFFFFFF;
constexpr double kDarkGrey = 0x101010;  // make_colour_rgb(16, 16, 16)
constexpr double kRoomFadeStep = 0.04, kPanelFadeStep = 0.02;
constexpr double kFlashSteps = 10, kFlashAlpha = 0.5;

void Start(Frame& f, double cover, double direction) {
    f.self(v_a) = cover;
    f.self(v_fade) = direction;
    f.self(v_fade_begin) = false;
    f.self(v_fade_end) = false;
}

// Moves the cover one frame on, kept within 0 and 1.
void Advance(Frame& f, double step) {
    f.self(v_a) = f.call(f_clamp, f.self(v_a) + f.self(v_fade) * RValue(step), 0.0, 1.0);
}
bool Covered(const Frame& f) { return f.self(v_a) == RValue(1.0); }
bool Uncovered(const Frame& f) { return f.self(v_a) == RValue(0.0) && f.self(v_fade) == RValue(-1.0); }

// A filled rectangle over the view of view 0, in room coordinates.
void CoverView(Frame& f) {
    const RValue camera = f.global(v_view_camera, 0).get();
    const RValue x = f.call(f_camera_get_view_x, camera), y = f.call(f_camera_get_view_y, camera);
    f.call(f_draw_rectangle, x, y, x + f.call(f_camera_get_view_width, camera),
           y + f.call(f_camera_get_view_height, camera), false);
}

void Paint(Frame& f, const RValue& colour) {
    f.call(f_draw_set_colour, colour);
    f.call(f_draw_set_alpha, f.self(v_a).get());
}

// The end of a cover that has no room change: done, and gone.
void Finish(Frame& f) {
    f.self(v_fade_end) = true;
    f.call(f_instance_destroy);
}

}  // namespace

// ---- obj_fade: dark over 25 frames, the room change, light again over 25 -----------------------

ZSC_EVENT(obj_fade, Create, 0) {
    ZSC_LINE(1);
    Start(*this, 0, 1);
}

ZSC_EVENT(obj_fade, Draw, 0) {
    ZSC_LINE(1);
    Advance(*this, kRoomFadeStep);
    ZSC_LINE(3);
    if (Covered(*this)) {
        call(f_room_goto, global(g_room_destination).get());
        self(v_fade) = -1.0;
        self(v_fade_begin) = true;
        call(f_instance_activate_all);
        global(g_flipped) = global(g_fade_flipped).get();
    }
    ZSC_LINE(11);
    if (Uncovered(*this)) {
        call(f_audio_stop_all);
        call(f_instance_activate_all);
        self(v_fade_end) = true;
        call(f_instance_destroy);
    }
    ZSC_LINE(18);
    Paint(*this, RValue(kBlack));
    CoverView(*this);
    call(f_draw_set_alpha, 1.0);
    call(f_draw_set_colour, kWhite);
}

// ---- obj_fade_cs: a dark pulse over the view, no room change -----------------------------------

ZSC_EVENT(obj_fade_cs, Create, 0) {
    ZSC_LINE(1);
    self(v_col) = kDarkGrey;
    Start(*this, 0, 1);
}

ZSC_EVENT(obj_fade_cs, Draw, 0) {
    ZSC_LINE(1);
    Advance(*this, kRoomFadeStep);
    if (Covered(*this)) {
        self(v_fade) = -1.0;
        self(v_fade_begin) = true;
    }
    if (Uncovered(*this)) Finish(*this);
    ZSC_LINE(10);
    Paint(*this, self(v_col).get());
    CoverView(*this);
    call(f_draw_set_alpha, 1.0);
}

// ---- obj_fade_cs2, obj_fade_cs3: panels of the title picture that start dark and uncover ------

namespace {

struct Rect {
    double x1, y1, x2, y2;
};

void PanelCreate(Frame& f) {
    f.self(v_col) = kDarkGrey;
    Start(f, 1, -1);
}

template <const auto& rects>
void PanelDraw(Frame& f) {
    Advance(f, kPanelFadeStep);
    if (Uncovered(f)) Finish(f);
    f.line(5);
    Paint(f, f.self(v_col).get());
    for (const Rect& r : rects) f.call(f_draw_rectangle, r.x1, r.y1, r.x2, r.y2, false);
    f.call(f_draw_set_alpha, 1.0);
}

template <game::Name object, const auto& rects>
struct PanelEvents {
    PanelEvents() {
        game::AddEvent<object, "Create_0", PanelCreate>();
        game::AddEvent<object, "Draw_0", PanelDraw<rects>>();
    }
};

constexpr Rect kCs2Panels[] = {{264, 30, 289, 54}, {48, 77, 333, 159}};
constexpr Rect kCs3Panels[] = {{44, 149, 336, 212}};
const PanelEvents<"obj_fade_cs2", kCs2Panels> cs2Panels;
const PanelEvents<"obj_fade_cs3", kCs3Panels> cs3Panels;

}  // namespace

// ---- obj_flash: ten steps of a half-white view with the darkness of dark rooms lifted ---------

ZSC_EVENT(obj_flash, Create, 0) {
    ZSC_LINE(1);
    self(v_flash_timer) = kFlashSteps;
    if (truth(call(f_instance_exists, asset::obj_dark_room)))
        call(f_instance_deactivate_object, asset::obj_dark_room);
}

ZSC_EVENT(obj_flash, Step, 0) {
    ZSC_LINE(1);
    if (self(v_flash_timer) != RValue(0.0)) self(v_flash_timer) -= RValue(1.0);
    ZSC_LINE(3);
    if (self(v_flash_timer) == RValue(0.0)) {
        call(f_instance_activate_object, asset::obj_dark_room);
        call(f_draw_set_alpha, 1.0);
        call(f_instance_destroy);
    }
}

// The alpha stays at one half after the Draw: what is drawn after the flash without an alpha of
// its own is drawn half transparent until the flash ends.
ZSC_EVENT(obj_flash, Draw, 0) {
    ZSC_LINE(1);
    call(f_draw_set_alpha, kFlashAlpha);
    call(f_draw_set_colour, kWhite);
    CoverView(*this);
}
