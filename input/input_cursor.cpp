// A player's cursor: a point in its own coordinate space that the player's mouse (and, with the
// cursor functions, its verbs and gyro) moves. The player makes it and ticks it every frame.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"

using namespace zsc;
using namespace input;

ZSC_DEFINE_GLOBAL(g___input_class_cursor, "__input_class_cursor");

INPUT_DECLARE_METHOD(__input_class_cursor, __tick);

// function __input_class_cursor() constructor
ZSC_CONSTRUCTOR(__input_class_cursor) {
    ZSC_LINE(2);
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    ZSC_STATIC(v__tick, method(zsc_Method___input_class_cursor___tick, false));
    ZSC_LINE(5);
    self(v__player) = undefined();
    self(v__prev_x) = 0;
    self(v__prev_y) = 0;
    self(v__x) = 0;
    self(v__y) = 0;
    self(v__limit_l) = undefined();
    self(v__limit_t) = undefined();
    self(v__limit_r) = undefined();
    self(v__limit_b) = undefined();
    self(v__limit_x) = undefined();
    self(v__limit_y) = undefined();
    self(v__limit_radius) = undefined();
    self(v__limit_boundary_margin) = undefined();
    self(v__elastic_x) = undefined();
    self(v__elastic_y) = undefined();
    self(v__elastic_strength) = 0;
    self(v__translation_active) = false;
    self(v__translation_start_x) = undefined();
    self(v__translation_start_y) = undefined();
    self(v__translation_start_time) = undefined();
    self(v__translation_end_x) = undefined();
    self(v__translation_end_y) = undefined();
    self(v__translation_end_time) = undefined();
    self(v__using_mouse) = false;
    self(v__speed) = INPUT_CURSOR_START_SPEED;
    self(v__coord_space) = RValue(int64_t{0});
    RValue_SetUndefined(&result);
}

// The frame's update: the start position, then the mouse. Once the pointer has moved while the
// player holds the mouse, the cursor follows it every frame: an absolute pointer puts it on the
// pointer's position in the cursor's space, a captured one adds its movement (the vertical part
// turned over when the cursor is inverted).
INPUT_METHOD(__input_class_cursor, __tick) {
    const RValue _global = self(v__global).get();
    const RValue player = self(v__player).get();
    ZSC_LINE(40);
    self(v__prev_x) = self(v__x).get();
    self(v__prev_y) = self(v__y).get();
    const double v = truth(on(player, v__cursor_inverted)) ? -1 : 1;
    const bool mouse = truth(on(player, v__mouse_enabled)) &&
                       truth(callMember(player, v__source_contains, on(_global, v__source_mouse).get()));
    ZSC_LINE(46);
    if ((truth(on(_global, v__pointer_moved)) || truth(self(v__using_mouse))) && mouse &&
        truth(on(_global, v__mouse_allowed_on_platform))) {
        self(v__using_mouse) = true;
        const int space = static_cast<int>(real(self(v__coord_space).get()));
        if (truth(on(_global, v__mouse_capture))) {
            ZSC_LINE(51);
            self(v__x) += on(_global, v__pointer_dx, space).get();
            self(v__y) += on(_global, v__pointer_dy, space).get() * RValue(v);
        } else {
            ZSC_LINE(55);
            self(v__x) = on(_global, v__pointer_x, space).get();
            self(v__y) = on(_global, v__pointer_y, space).get();
        }
    }
}

// The script file's top level: binds the constructor's name.
ZSC_GLOBAL_SCRIPT(__input_cursor) {
    global(g___input_class_cursor) = method(zsc_Script___input_class_cursor, false);
}
