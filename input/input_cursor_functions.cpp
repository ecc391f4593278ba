// The public cursor functions: position and movement in any space, set, translate, speed and
// space; the limits; the elastic band, the gyroscope, inversion and the mouse switch. Each picks
// its player by index (-3 stands for every player in the setters that allow it).
#include <algorithm>
#include <vector>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_cursor.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"
#include "runtime/array.h"

using namespace zsc;
using namespace input;

namespace {

ZSC_DEFINE_VARIABLE(m_x, "x");
ZSC_DEFINE_VARIABLE(m_y, "y");
ZSC_DEFINE_VARIABLE(m_strength, "strength");
ZSC_DEFINE_VARIABLE(m_left, "left");
ZSC_DEFINE_VARIABLE(m_top, "top");
ZSC_DEFINE_VARIABLE(m_right, "right");
ZSC_DEFINE_VARIABLE(m_bottom, "bottom");
ZSC_DEFINE_VARIABLE(m_circle_x, "circle_x");
ZSC_DEFINE_VARIABLE(m_circle_y, "circle_y");
ZSC_DEFINE_VARIABLE(m_circle_radius, "circle_radius");
ZSC_DEFINE_VARIABLE(m_boundary_margin, "boundary_margin");
ZSC_DEFINE_VARIABLE(m_axis_x, "axis_x");
ZSC_DEFINE_VARIABLE(m_axis_y, "axis_y");
ZSC_DEFINE_VARIABLE(m_sensitivity_x, "sensitivity_x");
ZSC_DEFINE_VARIABLE(m_sensitivity_y, "sensitivity_y");
ZSC_DEFINE_VARIABLE(m_gamepad, "gamepad");
ZSC_DEFINE_VARIABLE(s_result, "_result");

constexpr double kAllPlayers = -3;

// The argument, or `fallback` when it is missing.
RValue Or(const ScriptFrame& f, int i, const RValue& fallback) {
    return Missing(f.arg(i)) ? fallback : f.arg(i);
}

// For index -3 in a setter that allows it: runs the function once per player with that index in
// place of the argument, the other arguments unchanged. Returns whether it did.
bool EveryPlayer(ScriptFrame& f, ScriptFunction fn, int indexArg, const RValue& index) {
    if (!(index == RValue(kAllPlayers))) return false;
    const int count = std::max(f.argc, indexArg + 1);
    std::vector<RValue> values(count);
    for (int i = 0; i < count; ++i) values[i] = f.arg(i);
    std::vector<RValue*> pointers(count);
    for (int i = 0; i < count; ++i) pointers[i] = &values[i];
    for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p) {
        values[indexArg] = RValue(p);
        RValue ignored;
        RValue_SetUndefined(&ignored);
        fn(f.self_ptr, f.other_ptr, ignored, count, pointers.data());
    }
    RValue_SetUndefined(&f.result);
    return true;
}

// The player of a checked index: a bad index is reported (and raises).
RValue PlayerAt(const Frame& f, const RValue& index) {
    VerifyPlayerIndex(f, index);
    const RValue global = f.script(zsc_Script___input_global);
    return f.on(global, v__players, static_cast<int>(real(index))).get();
}

RValue CursorAt(const Frame& f, const RValue& index) {
    return f.on(PlayerAt(f, index), v__cursor).get();
}

// The space a reader reports in: its argument unless missing or a null pointer, else the
// library's pointer space.
RValue RequestedSpace(const Frame& f, const RValue& arg) {
    if (Missing(arg) || (arg.Kind() == KIND_PTR && arg.ptr == nullptr))
        return f.on(f.script(zsc_Script___input_global), v__pointer_coord_space).get();
    return arg;
}

enum class Read { X, Y, DX, DY };

void CursorRead(ScriptFrame& f, Read what) {
    const RValue cursor = CursorAt(f, Or(f, 0, RValue(0)));
    const RValue space = RequestedSpace(f, f.arg(1));
    RValue x = f.on(cursor, v__x).get(), y = f.on(cursor, v__y).get();
    if (what == Read::DX || what == Read::DY) {
        x = x - f.on(cursor, v__prev_x).get();
        y = y - f.on(cursor, v__prev_y).get();
    }
    const RValue converted =
        f.script(zsc_Script___input_transform_coordinate, x, y, f.on(cursor, v__coord_space).get(), space, undefined());
    f.result = f.on(converted, (what == Read::X || what == Read::DX) ? m_x : m_y).get();
}

// Writes the eight limit members (box, circle, boundary margin) and applies the limit at once.
void LimitStore(const Frame& f, const RValue& cursor, const RValue (&box)[4], const RValue (&circle)[3],
                const RValue& margin) {
    f.on(cursor, v__limit_l) = box[0];
    f.on(cursor, v__limit_t) = box[1];
    f.on(cursor, v__limit_r) = box[2];
    f.on(cursor, v__limit_b) = box[3];
    f.on(cursor, v__limit_x) = circle[0];
    f.on(cursor, v__limit_y) = circle[1];
    f.on(cursor, v__limit_radius) = circle[2];
    f.on(cursor, v__limit_boundary_margin) = margin;
    f.callMember(cursor, m___limit);
}

}  // namespace

// ---- position, movement, speed, space -----------------------------------------------------------

INPUT_FUNCTION(input_cursor_x) {
    CursorRead(*this, Read::X);
}
INPUT_FUNCTION(input_cursor_y) {
    CursorRead(*this, Read::Y);
}
INPUT_FUNCTION(input_cursor_dx) {
    CursorRead(*this, Read::DX);
}
INPUT_FUNCTION(input_cursor_dy) {
    CursorRead(*this, Read::DY);
}

// function input_cursor_set(_x, _y, _player_index = 0, _relative = false)
INPUT_FUNCTION(input_cursor_set) {
    const RValue index = Or(*this, 2, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_set, 2, index)) return;
    const RValue cursor = CursorAt(*this, index);
    ZSC_LINE(10);
    callMember(cursor, m___set, arg(0), arg(1), Or(*this, 3, RValue(false)));
}

// function input_cursor_translate(_x, _y, _duration, _player_index = 0, _relative = false)
INPUT_FUNCTION(input_cursor_translate) {
    const RValue cursor = CursorAt(*this, Or(*this, 3, RValue(0)));
    ZSC_LINE(20);
    callMember(cursor, m___translate, arg(0), arg(1), arg(2), Or(*this, 4, RValue(false)));
}

// function input_cursor_speed_set(_speed, _player_index = 0)
INPUT_FUNCTION(input_cursor_speed_set) {
    const RValue index = Or(*this, 1, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_speed_set, 1, index)) return;
    on(CursorAt(*this, index), v__speed) = arg(0);
}

INPUT_FUNCTION(input_cursor_speed_get) {
    result = on(CursorAt(*this, Or(*this, 0, RValue(0))), v__speed).get();
}

// Changing the space puts the cursor on the pointer in the new space, with the pointer's movement
// of this frame as its own; the arrays are read before anything changes.
INPUT_FUNCTION(input_cursor_coord_space_set) {
    const RValue index = Or(*this, 1, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_coord_space_set, 1, index)) return;
    const RValue cursor = CursorAt(*this, index);
    const RValue& space = arg(0);
    ZSC_LINE(40);
    if (on(cursor, v__coord_space).get() == space) return;
    const RValue g = script(zsc_Script___input_global);
    const RValue x = PointerElement(*this, g, v__pointer_x, space), y = PointerElement(*this, g, v__pointer_y, space);
    const RValue dx = PointerElement(*this, g, v__pointer_dx, space),
                 dy = PointerElement(*this, g, v__pointer_dy, space);
    on(cursor, v__x) = x;
    on(cursor, v__y) = y;
    on(cursor, v__prev_x) = x - dx;
    on(cursor, v__prev_y) = y - dy;
    on(cursor, v__coord_space) = space;
}

INPUT_FUNCTION(input_cursor_coord_space_get) {
    result = on(CursorAt(*this, Or(*this, 0, RValue(0))), v__coord_space).get();
}

// ---- limits -------------------------------------------------------------------------------------

INPUT_FUNCTION(input_cursor_limit_aabb) {
    const RValue index = Or(*this, 4, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_limit_aabb, 4, index)) return;
    const RValue cursor = CursorAt(*this, index);
    const RValue none = undefined();
    LimitStore(*this, cursor, {arg(0), arg(1), arg(2), arg(3)}, {none, none, none}, none);
}

INPUT_FUNCTION(input_cursor_limit_circle) {
    const RValue index = Or(*this, 3, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_limit_circle, 3, index)) return;
    const RValue cursor = CursorAt(*this, index);
    const RValue none = undefined();
    LimitStore(*this, cursor, {none, none, none, none}, {arg(0), arg(1), arg(2)}, none);
}

INPUT_FUNCTION(input_cursor_limit_boundary) {
    const RValue index = Or(*this, 1, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_limit_boundary, 1, index)) return;
    const RValue cursor = CursorAt(*this, index);
    const RValue none = undefined();
    LimitStore(*this, cursor, {none, none, none, none}, {none, none, none}, Or(*this, 0, RValue(0)));
}

INPUT_FUNCTION(input_cursor_limit_remove) {
    const RValue index = Or(*this, 0, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_limit_remove, 0, index)) return;
    const RValue cursor = CursorAt(*this, index);
    const RValue none = undefined();
    LimitStore(*this, cursor, {none, none, none, none}, {none, none, none}, none);
}

// A new struct each call: a copy of the limit.
INPUT_FUNCTION(input_cursor_limit_get) {
    const RValue c = CursorAt(*this, Or(*this, 0, RValue(0)));
    result = NewStruct({{m_left, on(c, v__limit_l).get()},
                        {m_top, on(c, v__limit_t).get()},
                        {m_right, on(c, v__limit_r).get()},
                        {m_bottom, on(c, v__limit_b).get()},
                        {m_circle_x, on(c, v__limit_x).get()},
                        {m_circle_y, on(c, v__limit_y).get()},
                        {m_circle_radius, on(c, v__limit_radius).get()},
                        {m_boundary_margin, on(c, v__limit_boundary_margin).get()}});
}

// ---- elastic band -------------------------------------------------------------------------------

// function input_cursor_elastic_set(_x, _y, _strength, _player_index = 0, _move_cursor = true)
// A cursor held by the band travels with its anchor: it moves by the anchor's offset first.
INPUT_FUNCTION(input_cursor_elastic_set) {
    const RValue index = Or(*this, 3, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_elastic_set, 3, index)) return;
    const RValue cursor = CursorAt(*this, index);
    ZSC_LINE(60);
    const RValue oldX = on(cursor, v__elastic_x).get(), oldY = on(cursor, v__elastic_y).get();
    if (truth(Or(*this, 4, RValue(true))) && !Missing(oldX) && !Missing(oldY))
        callMember(cursor, m___set, arg(0) - oldX, arg(1) - oldY, true);
    on(cursor, v__elastic_x) = arg(0);
    on(cursor, v__elastic_y) = arg(1);
    on(cursor, v__elastic_strength) = arg(2);
}

INPUT_FUNCTION(input_cursor_elastic_get) {
    const RValue c = CursorAt(*this, Or(*this, 0, RValue(0)));
    result = NewStruct({{m_x, on(c, v__elastic_x).get()},
                        {m_y, on(c, v__elastic_y).get()},
                        {m_strength, on(c, v__elastic_strength).get()}});
}

INPUT_FUNCTION(input_cursor_elastic_remove) {
    const RValue c = CursorAt(*this, Or(*this, 0, RValue(0)));
    on(c, v__elastic_x) = undefined();
    on(c, v__elastic_y) = undefined();
    on(c, v__elastic_strength) = 0;
}

// ---- gyroscope, inversion, mouse ----------------------------------------------------------------

INPUT_FUNCTION(input_cursor_gyro_enabled_set) {
    callMember(PlayerAt(*this, Or(*this, 1, RValue(0))), v__gyro_enabled_set, arg(0));
}

INPUT_FUNCTION(input_cursor_gyro_enabled_get) {
    result = on(PlayerAt(*this, Or(*this, 0, RValue(0))), v__gyro_enabled).get();
}

// function input_cursor_gyro_params_set(_axis_x, _axis_y, _sensitivity_x, _sensitivity_y, _player_index = 0, _gamepad)
// Stores each parameter given; an undefined one leaves its member as it is.
INPUT_FUNCTION(input_cursor_gyro_params_set) {
    const RValue index = Or(*this, 4, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_gyro_params_set, 4, index)) return;
    const RValue player = PlayerAt(*this, index);
    if (!Missing(arg(5))) on(player, v__gyro_gamepad) = arg(5);
    if (!Missing(arg(0))) on(player, v__gyro_axis_x) = arg(0);
    if (!Missing(arg(1))) on(player, v__gyro_axis_y) = arg(1);
    if (!Missing(arg(2))) on(player, v__gyro_sensitivity_x) = arg(2);
    if (!Missing(arg(3))) on(player, v__gyro_sensitivity_y) = arg(3);
}

// One struct shared by every call, overwritten from the player each time.
INPUT_FUNCTION(input_cursor_gyro_params_get) {
    ZSC_STATIC(s_result, NewStruct());
    const RValue player = PlayerAt(*this, Or(*this, 0, RValue(0)));
    const RValue r = statics(s_result).get();
    on(r, m_axis_x) = on(player, v__gyro_axis_x).get();
    on(r, m_axis_y) = on(player, v__gyro_axis_y).get();
    on(r, m_sensitivity_x) = on(player, v__gyro_sensitivity_x).get();
    on(r, m_sensitivity_y) = on(player, v__gyro_sensitivity_y).get();
    on(r, m_gamepad) = on(player, v__gyro_gamepad).get();
    result = r;
}

INPUT_FUNCTION(input_cursor_inverted_set) {
    const RValue index = Or(*this, 1, RValue(0));
    if (EveryPlayer(*this, zsc_Script_input_cursor_inverted_set, 1, index)) return;
    on(PlayerAt(*this, index), v__cursor_inverted) = arg(0);
}

INPUT_FUNCTION(input_cursor_inverted_get) {
    result = on(PlayerAt(*this, Or(*this, 0, RValue(0))), v__cursor_inverted).get();
}

INPUT_FUNCTION(input_cursor_mouse_enabled_set) {
    callMember(PlayerAt(*this, Or(*this, 1, RValue(0))), v__mouse_enabled_set, arg(0));
}

INPUT_FUNCTION(input_cursor_mouse_enabled_get) {
    result = on(PlayerAt(*this, Or(*this, 0, RValue(0))), v__mouse_enabled).get();
}

INPUT_SCRIPT_FILE(__input_cursor_functions)
