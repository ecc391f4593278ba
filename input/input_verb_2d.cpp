// Verbs read in pairs and fours: opposing verbs on one axis, the two-dimensional value of four
// verbs (digital sources win over analogue ones, analogue ones get a circular dead zone), its
// direction and sectors, and flicks of a stick.
#include <cmath>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(input_check);
ZSC_DECLARE_SCRIPT(input_check_pressed);
ZSC_DECLARE_SCRIPT(input_check_repeat);
ZSC_DECLARE_SCRIPT(input_xy);

namespace {

ZSC_DEFINE_VARIABLE(m_x, "x");
ZSC_DEFINE_VARIABLE(m_y, "y");
ZSC_DEFINE_VARIABLE(m_result, "_result");
ZSC_DEFINE_FUNCTION(b_point_direction, "point_direction");
ZSC_DEFINE_FUNCTION(b_angle_difference, "angle_difference");
ZSC_DEFINE_FUNCTION(b_dot_product, "dot_product");

// Numbers closer than this are equal, as the runtime compares them.
constexpr double kEpsilon = 0.00001;

bool Positive(double v) {
    return v > kEpsilon;
}

bool Missing(const RValue& v) {
    return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET;
}

// The press time of a verb of the player at the index; a verb without a state fails on the read.
RValue PressTime(const Frame& f, const RValue& global, const RValue& index, const RValue& verb) {
    const RValue states = f.on(f.on(global, v__players, static_cast<int>(index)).get(), v__verb_state_dict).get();
    return f.on(VerbStateOf(f, states, verb), vpress_time).get();
}

// The four verb states of a player given as an index or as the player struct itself; reports a bad
// index, then the first verb without a state.
struct Four {
    RValue state[4];
};

Four FourStates(const ScriptFrame& f, const RValue& global, int playerArg) {
    const RValue& player = f.arg(playerArg);
    RValue dict;
    if (truth(f.call(f_is_struct, player))) {
        dict = f.on(player, v__verb_state_dict).get();
    } else {
        const RValue index = Missing(player) ? RValue(0) : player;
        VerifyPlayerIndex(f, index);
        dict = f.on(f.on(global, v__players, static_cast<int>(index)).get(), v__verb_state_dict).get();
    }
    static const char* const kNames[4] = {"Left verb not recognised (", "Right verb not recognised (",
                                          "Up verb not recognised (", "Down verb not recognised ("};
    Four four;
    for (int i = 0; i < 4; ++i) four.state[i] = VerbStateOf(f, dict, f.arg(i));
    for (int i = 0; i < 4; ++i)
        if (four.state[i].Kind() != KIND_OBJECT)
            f.script(zsc_Script___input_error, str(kNames[i]), f.arg(i), ZSC_STR(")"));
    return four;
}

double Member(const Frame& f, const RValue& state, const VariableRecord& v) {
    return real(f.on(state, v).get());
}

// The averaged thresholds of the verbs whose magnitude counts; false when none does.
bool Thresholds(const Frame& f, const Four& four, const double magnitude[4], double& min, double& max) {
    int count = 0;
    min = max = 0;
    for (int i = 0; i < 4; ++i) {
        if (!Positive(magnitude[i])) continue;
        ++count;
        min += Member(f, four.state[i], vmin_threshold);
        max += Member(f, four.state[i], vmax_threshold);
    }
    if (count == 0) return false;
    min /= count;
    max /= count;
    return true;
}

}  // namespace

// ---- Opposing verbs -----------------------------------------------------------------------------

// function input_check_opposing(_negative, _positive, _player_index = 0, _most_recent = false)
INPUT_FUNCTION(input_check_opposing) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue index = ArgOr(*this, 2, RValue(0));
    const bool mostRecent = truth(ArgOr(*this, 3, RValue(false)));
    ZSC_LINE(3);
    const bool negative = truth(script(zsc_Script_input_check, arg(0), index));
    const bool positive = truth(script(zsc_Script_input_check, arg(1), index));
    if (!negative && !positive) {
        result = 0;
    } else if (negative && positive) {
        if (!mostRecent) {
            result = 0;
            return;
        }
        ZSC_LINE(12);
        const RValue _global = statics(v_global).get();
        result = PressTime(*this, _global, index, arg(0)) > PressTime(*this, _global, index, arg(1)) ? -1 : 1;
    } else {
        result = negative ? -1 : 1;
    }
}

// function input_check_opposing_pressed(_negative, _positive, _player_index = 0, _most_recent = false)
INPUT_FUNCTION(input_check_opposing_pressed) {
    const RValue index = ArgOr(*this, 2, RValue(0));
    const bool mostRecent = truth(ArgOr(*this, 3, RValue(false)));
    ZSC_LINE(20);
    const bool negative = truth(script(zsc_Script_input_check_pressed, arg(0), index));
    const bool positive = truth(script(zsc_Script_input_check_pressed, arg(1), index));
    if (mostRecent) {
        result = (positive ? 1 : 0) - (negative ? 1 : 0);
        return;
    }
    if (!negative && !positive) {
        result = 0;
        return;
    }
    ZSC_LINE(30);
    const bool negativeHeld = truth(script(zsc_Script_input_check, arg(0), index));
    const bool positiveHeld = truth(script(zsc_Script_input_check, arg(1), index));
    if (positive && !negativeHeld) {
        result = 1;
    } else if (negative && !positiveHeld) {
        result = -1;
    } else {
        result = 0;
    }
}

// function input_check_opposing_repeat(_negative, _positive, _player_index = 0, _most_recent = false,
//                                      _delay = INPUT_REPEAT_DEFAULT_DELAY,
//                                      _predelay = INPUT_REPEAT_DEFAULT_PREDELAY)
// A repeat of the winning verb counts only once the other verb has been idle (or, when both are
// held, unpressed) for longer than the window of delay plus predelay.
INPUT_FUNCTION(input_check_opposing_repeat) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue& neg = arg(0);
    const RValue& pos = arg(1);
    const RValue index = ArgOr(*this, 2, RValue(0));
    const bool mostRecent = truth(ArgOr(*this, 3, RValue(false)));
    const RValue delay = ArgOr(*this, 4, RValue(INPUT_REPEAT_DEFAULT_DELAY));
    const RValue predelay = ArgOr(*this, 5, RValue(INPUT_REPEAT_DEFAULT_PREDELAY));
    const RValue window = delay + predelay;
    ZSC_LINE(45);
    const bool negativeHeld = truth(script(zsc_Script_input_check, neg, index));
    const bool positiveHeld = truth(script(zsc_Script_input_check, pos, index));
    if ((!negativeHeld && !positiveHeld) || (negativeHeld && positiveHeld && !mostRecent)) {
        result = 0;
        return;
    }
    ZSC_LINE(51);
    const bool negativeRepeat = truth(script(zsc_Script_input_check_repeat, neg, index, delay, predelay));
    const bool positiveRepeat = truth(script(zsc_Script_input_check_repeat, pos, index, delay, predelay));
    if (!negativeRepeat && !positiveRepeat) {
        result = 0;
        return;
    }
    ZSC_LINE(57);
    if (!positiveHeld) {
        result = negativeRepeat && !truth(script(zsc_Script_input_check, pos, index, window)) ? -1 : 0;
    } else if (!negativeHeld) {
        result = positiveRepeat && !truth(script(zsc_Script_input_check, neg, index, window)) ? 1 : 0;
    } else {
        ZSC_LINE(63);
        const RValue _global = statics(v_global).get();
        if (PressTime(*this, _global, index, neg) > PressTime(*this, _global, index, pos)) {
            result = negativeRepeat && !truth(script(zsc_Script_input_check_pressed, pos, index, window)) ? -1 : 0;
        } else {
            result = positiveRepeat && !truth(script(zsc_Script_input_check_pressed, neg, index, window)) ? 1 : 0;
        }
    }
}

// ---- Two-dimensional values ---------------------------------------------------------------------

// function input_xy(_left, _right, _up, _down, _player = 0, _most_recent = false): one struct,
// reused by every call, with x to the right and y downwards, no longer than 1.
INPUT_FUNCTION(input_xy) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_STATIC(m_result, NewStruct({{m_x, RValue(0)}, {m_y, RValue(0)}}));
    const RValue _global = statics(v_global).get();
    const RValue _result = statics(m_result).get();
    ZSC_LINE(4);
    const Four four = FourStates(*this, _global, 4);
    const bool mostRecent = truth(ArgOr(*this, 5, RValue(false)));

    ZSC_LINE(8);
    double magnitude[4];
    bool digital = false;
    for (int i = 0; i < 4; ++i) {
        magnitude[i] = truth(on(four.state[i], v__inactive)) ? 0 : Member(*this, four.state[i], vraw);
        if (Positive(magnitude[i]) && !truth(on(four.state[i], vraw_analogue))) digital = true;
    }
    if (digital)
        for (int i = 0; i < 4; ++i)
            if (truth(on(four.state[i], vraw_analogue))) magnitude[i] = 0;
    const double L = magnitude[0], R = magnitude[1], U = magnitude[2], D = magnitude[3];

    ZSC_LINE(19);
    double dx = R - L, dy = D - U;
    if (mostRecent) {
        if (Positive(L) && Positive(R))
            dx = on(four.state[0], vpress_time).get() > on(four.state[1], vpress_time).get() ? -L : R;
        if (Positive(U) && Positive(D))
            dy = on(four.state[2], vpress_time).get() > on(four.state[3], vpress_time).get() ? -U : D;
    }
    double distance = std::sqrt(dx * dx + dy * dy);
    if (!Positive(distance)) {
        on(_result, m_x) = 0;
        on(_result, m_y) = 0;
        result = _result;
        return;
    }

    ZSC_LINE(33);
    if (INPUT_2D_CLAMP || !digital) {
        const double scale = distance > 1 ? distance : 1;
        dx /= scale;
        dy /= scale;
        distance = distance < 1 ? distance : 1;
    }
    if (!digital) {
        // The circular dead zone. Thresholds that meet make it a switch at the lower one.
        double min, max, coefficient = 0;
        if (Thresholds(*this, four, magnitude, min, max)) {
            if (std::fabs(max - min) <= kEpsilon) {
                coefficient = distance > min + kEpsilon ? 1 : 0;
            } else {
                coefficient = (distance - min) / (max - min);
                coefficient = coefficient < 0 ? 0 : (coefficient > 1 ? 1 : coefficient);
            }
        }
        dx *= coefficient;
        dy *= coefficient;
    }
    ZSC_LINE(50);
    on(_result, m_x) = dx;
    on(_result, m_y) = dy;
    result = _result;
}

namespace {

RValue Xy(const ScriptFrame& f) {
    return f.script(zsc_Script_input_xy, f.arg(0), f.arg(1), f.arg(2), f.arg(3), f.arg(4), ArgOr(f, 5, RValue(false)));
}

}  // namespace

INPUT_FUNCTION(input_x) {
    ZSC_LINE(60);
    result = on(Xy(*this), m_x).get();
}

INPUT_FUNCTION(input_y) {
    ZSC_LINE(65);
    result = on(Xy(*this), m_y).get();
}

INPUT_FUNCTION(input_distance) {
    ZSC_LINE(70);
    const RValue xy = Xy(*this);
    const double x = real(on(xy, m_x).get()), y = real(on(xy, m_y).get());
    result = std::sqrt(x * x + y * y);
}

// function input_direction(_default, _left, _right, _up, _down, _player = 0, _most_recent = false)
INPUT_FUNCTION(input_direction) {
    ZSC_LINE(76);
    if (truth(call(f_is_string, arg(0))))
        script(zsc_Script___input_error,
               ZSC_STR("Usage of input_direction() has changed. Please refer to documentation for details"));
    const RValue xy =
        script(zsc_Script_input_xy, arg(1), arg(2), arg(3), arg(4), arg(5), ArgOr(*this, 6, RValue(false)));
    const RValue x = on(xy, m_x).get(), y = on(xy, m_y).get();
    ZSC_LINE(81);
    if (x == RValue(0) && y == RValue(0)) {
        result = arg(0);
        return;
    }
    result = call(b_point_direction, 0, 0, x, y);
}

// function input_radial_sector(_left, _right, _up, _down, _angle_start = 0, _angle_end = 360,
//                              _min_distance = 0, _max_distance = 1, _player = 0)
// Inside a ring open at its inner edge and closed at its outer one, and within the sector running
// counter-clockwise from the start angle (included) to the end angle (excluded).
INPUT_FUNCTION(input_radial_sector) {
    const RValue start = ArgOr(*this, 4, RValue(0));
    const RValue end = ArgOr(*this, 5, RValue(360));
    const RValue minDistance = ArgOr(*this, 6, RValue(0));
    const RValue maxDistance = ArgOr(*this, 7, RValue(1));
    ZSC_LINE(92);
    const RValue xy = script(zsc_Script_input_xy, arg(0), arg(1), arg(2), arg(3), arg(8), false);
    const RValue x = on(xy, m_x).get(), y = on(xy, m_y).get();
    const RValue distance = RValue(std::sqrt(real(x) * real(x) + real(y) * real(y)));
    const RValue inner = minDistance > RValue(0) ? minDistance : RValue(0);
    if (LessOrEqual(distance, inner) || distance > maxDistance) {
        result = false;
        return;
    }
    ZSC_LINE(101);
    if (call(b_angle_difference, start, end) == RValue(0)) {
        result = true;
        return;
    }
    double from = std::fmod(real(start), 360.0);
    if (from < 0) from += 360;
    double span = std::fmod(real(end), 360.0) - from;
    if (span < 0) span += 360;
    double offset = real(call(b_point_direction, 0, 0, x, y)) - from;
    if (offset < 0) offset += 360;
    result = RValue(offset) < RValue(span);
}

// function input_check_quick_pressed_2d(_left, _right, _up, _down, _player = 0): the stick was just
// pushed beyond its outer threshold, and on one of the three ticks before it was at rest or
// pointed away. Analogue input only.
INPUT_FUNCTION(input_check_quick_pressed_2d) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(2);
    const Four four = FourStates(*this, statics(v_global).get(), 4);
    double raw[4];
    for (int i = 0; i < 4; ++i) {
        if (truth(on(four.state[i], v__inactive))) {
            result = false;
            return;
        }
        raw[i] = Member(*this, four.state[i], vraw);
    }
    ZSC_LINE(12);
    for (int i = 0; i < 4; ++i) {
        if (Positive(raw[i]) && !truth(on(four.state[i], vraw_analogue))) {
            result = false;
            return;
        }
    }
    double min, max;
    if (!Thresholds(*this, four, raw, min, max)) {
        result = false;
        return;
    }
    ZSC_LINE(22);
    double dx = raw[1] - raw[0], dy = raw[3] - raw[2];
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance < max - kEpsilon) {
        result = false;
        return;
    }
    dx /= distance;
    dy /= distance;
    // Entry k of each history, k ticks back.
    const auto past = [&](int k, double& hx, double& hy) {
        double h[4];
        for (int i = 0; i < 4; ++i) h[i] = real(on(four.state[i], v__raw_history_array, k).get());
        hx = h[1] - h[0];
        hy = h[3] - h[2];
    };
    ZSC_LINE(36);
    double hx, hy;
    past(1, hx, hy);
    if (std::sqrt(hx * hx + hy * hy) >= max - kEpsilon) {
        result = false;
        return;
    }
    for (int k = 1; k <= static_cast<int>(INPUT_QUICK_BUFFER); ++k) {
        ZSC_LINE(43);
        past(k, hx, hy);
        if (std::sqrt(hx * hx + hy * hy) < min - kEpsilon || call(b_dot_product, dx, dy, hx, hy) < RValue(-min)) {
            result = true;
            return;
        }
    }
    result = false;
}

INPUT_SCRIPT_FILE(__input_verb_2d)
