// Math built-ins: rounding, powers and logarithms, trigonometry in radians and degrees, the list
// functions, interpolation, 2D and 3D geometry and the process-wide comparison epsilon.
#include "stdlib/builtins_math.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "stdlib/builtin_args.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Used by the functions that work in single precision. With the double constant their expressions
// would be computed in double and the last digits would change.
constexpr float kPiF = 3.1415927f;

// Fractions below this (0x38D1B717) snap lengthdir results to their integer part.
constexpr float kSnap = 0.0001f;

using Unary = double (*)(double);

// Wraps a plain double function as a one-argument built-in. The function is a template argument,
// so each built-in below only names the one it wants; the result is always stored as a real.
template <Unary f>
void UnaryBuiltin(RValue& result, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    result = f(Arg_GetReal(args, 0));
}

double Abs(double x) {
    return std::fabs(x);
}
double Floor(double x) {
    return std::floor(x);
}
double Ceil(double x) {
    return std::ceil(x);
}
// Truncation goes toward zero, so the fraction keeps the sign of x: -2.75 gives -0.75.
double Frac(double x) {
    return x - std::trunc(x);
}
double Sqr(double x) {
    return x * x;
}
double Exp(double x) {
    return std::exp(x);
}
// No domain check: 0 gives minus infinity and a negative number NaN, without a script error. Log2
// and Log10 behave the same way.
double Ln(double x) {
    return std::log(x);
}
// A quotient of two natural logarithms, which can differ from std::log2 in the last digit.
double Log2(double x) {
    return std::log(x) / std::log(2.0);
}
double Log10(double x) {
    return std::log10(x);
}
double Sin(double x) {
    return std::sin(x);
}
double Cos(double x) {
    return std::cos(x);
}
double Tan(double x) {
    return std::tan(x);
}
double Arctan(double x) {
    return std::atan(x);
}
// Pi is rounded, so the results at quarter turns aren't exact: dsin(180) is a tiny nonzero number,
// not 0.
double DSin(double x) {
    return std::sin((x * kPi) / 180.0);
}
double DCos(double x) {
    return std::cos((x * kPi) / 180.0);
}
// For the same reason dtan(90) is a very large finite number and not infinity.
double DTan(double x) {
    return std::tan((x * kPi) / 180.0);
}
double DArctan(double x) {
    return std::atan(x) * 180.0 / kPi;
}
double RadToDeg(double x) {
    return (x * 180.0) / kPi;
}

// Brings a value that OutsideArcRange let through back into -1..1, since asin and acos give NaN
// just beyond it. NaN itself passes unchanged.
double Clamp1(double x) {
    return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
}
// Allows for rounding errors of the size of the epsilon: with an epsilon of 0.00001 an argument of
// 1.000001 is accepted and then clamped to 1. NaN fails both comparisons, so it counts as inside
// and the arc functions return NaN for it without an error.
bool OutsideArcRange(double x) {
    return x < -1.0 - g_MathEpsilon || x > 1.0 + g_MathEpsilon;
}

// The wrappers from here to F_Radtodeg only give a math function the signature the function table
// needs; self and other play no part.
void F_Abs(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Abs>(r, c, a);
}
void F_Sign(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Math_Sign>(r, c, a);
}
void F_Round(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Math_Round>(r, c, a);
}
void F_Floor(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Floor>(r, c, a);
}
void F_Ceil(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Ceil>(r, c, a);
}
void F_Frac(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Frac>(r, c, a);
}
void F_Sqr(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Sqr>(r, c, a);
}
void F_Exp(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Exp>(r, c, a);
}
void F_Ln(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Ln>(r, c, a);
}
void F_Log2(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Log2>(r, c, a);
}
void F_Log10(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Log10>(r, c, a);
}
void F_Sin(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Sin>(r, c, a);
}
void F_Cos(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Cos>(r, c, a);
}
void F_Tan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Tan>(r, c, a);
}
void F_Arctan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Arctan>(r, c, a);
}
void F_Dsin(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<DSin>(r, c, a);
}
void F_Dcos(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<DCos>(r, c, a);
}
void F_Dtan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<DTan>(r, c, a);
}
void F_Darctan(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<DArctan>(r, c, a);
}
void F_Degtorad(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<Math_DegToRad>(r, c, a);
}
void F_Radtodeg(RValue& r, VXObjectBase*, VXObjectBase*, int c, RValue* a) {
    UnaryBuiltin<RadToDeg>(r, c, a);
}

void F_Sqrt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const double x = Arg_GetReal(args, 0);
    // NaN needs its own test, because the comparison with 0 below is false for it. Neither error
    // path assigns the result.
    if (std::isnan(x)) {
        Runtime_ReportError("Cannot apply sqrt to NaN");
        return;
    }
    if (x < 0.0) {
        Runtime_ReportError("Cannot apply sqrt to negative number.");
        return;
    }
    result = std::sqrt(x);
}

// arcsin runs in single precision; darcsin reads a double.
void F_Arcsin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    // The conversion to float comes before the range check, so an argument such as 1.000000001 has
    // already become 1 when it is tested.
    const float x = Arg_GetFloat(args, 0);
    if (OutsideArcRange(x)) {
        Runtime_ReportError("Error in function arcsin().");
        return;
    }
    const float clamped = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    result = static_cast<double>(std::asin(clamped));
}

// Reads and computes in double, unlike arcsin. The order is the same in all four arc functions:
// report what is beyond the epsilon, then clamp the rest.
void F_Arccos(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const double x = Arg_GetReal(args, 0);
    if (OutsideArcRange(x)) {
        Runtime_ReportError("Error in function arccos().");
        return;
    }
    result = std::acos(Clamp1(x));
}

void F_DArcsin(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const double x = Arg_GetReal(args, 0);
    if (OutsideArcRange(x)) {
        Runtime_ReportError("Error in function arcsin().");
        return;
    }
    // Converted to degrees after the arc sine, giving -90..90.
    result = std::asin(Clamp1(x)) * 180.0 / kPi;
}

void F_DArccos(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const double x = Arg_GetReal(args, 0);
    if (OutsideArcRange(x)) {
        Runtime_ReportError("Error in function arccos().");
        return;
    }
    // In degrees the arc cosine covers 0..180.
    result = std::acos(Clamp1(x)) * 180.0 / kPi;
}

// The arguments are y, then x. The signs of both choose the quadrant: arctan2(1, -1) is three
// quarters of pi, where arctan(-1) would give minus a quarter.
void F_Arctan2(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const double y = Arg_GetReal(args, 0);
    result = std::atan2(y, Arg_GetReal(args, 1));
}

void F_DArctan2(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const double y = Arg_GetReal(args, 0);
    result = std::atan2(y, Arg_GetReal(args, 1)) * 180.0 / kPi;
}

void F_Power(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const double x = Arg_GetReal(args, 0);
    result = std::pow(x, Arg_GetReal(args, 1));
}

// The base comes first: logn(2, 8) is ln 8 / ln 2, about 3. A base of 1 divides by ln 1 = 0, so
// logn(1, 8) is infinity.
void F_Logn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const double n = Arg_GetReal(args, 0);
    result = std::log(Arg_GetReal(args, 1)) / std::log(n);
}

// max and min: the first argument's value itself (not its number) until a later argument beats
// it strictly; a NaN neither beats nor is beaten. at(i) gives value i, number(i) its number.
template <bool kMax, typename At, typename Number>
void PickExtreme(RValue& result, int count, At at, Number number) {
    // An empty list gives 0. Both callers pass a count of 0 for a null list, so neither accessor
    // is used on one.
    if (count <= 0) {
        result = 0.0;
        return;
    }
    int best = 0;
    double bestNumber = number(0);
    for (int i = 1; i < count; ++i) {
        const double v = number(i);
        // The strict comparison makes the earliest of equal values win: in max(2, 5, 5) index 1
        // takes over from index 0 and index 2 doesn't replace it.
        if (kMax ? bestNumber < v : bestNumber > v) {
            best = i;
            bestNumber = v;
        }
    }
    result = *at(best);
}

// For script calls, where the arguments lie one after another in a block.
template <bool kMax>
void ExtremeOfBlock(RValue& result, int argc, RValue* args) {
    PickExtreme<kMax>(
        result, args ? argc : 0, [args](int i) { return &args[i]; }, [args](int i) { return Arg_GetReal(args, i); });
}

// For Math_Max and Math_Min, which get an array of pointers to values. Each pointer is read as a
// block of one, hence the index 0.
template <bool kMax>
void ExtremeOfPointers(RValue& result, int count, RValue** values) {
    PickExtreme<kMax>(
        result, values ? count : 0, [values](int i) { return values[i]; },
        [values](int i) { return Arg_GetReal(values[i], 0); });
}

void F_Min(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ExtremeOfBlock<false>(result, argc, args);
}
void F_Max(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ExtremeOfBlock<true>(result, argc, args);
}

void F_Mean(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc <= 0 || !args) {
        result = 0.0;
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
    // The sum is a double, so dividing by the integer count keeps the fraction: mean(1, 2) is 1.5.
    result = sum / argc;
}

// Returns the sign of the difference and not the difference itself: cut to an int, 0.4 would
// become 0 and two distinct values would look equal.
int CompareForMedian(const void* a, const void* b) {
    const double d = *static_cast<const double*>(a) - *static_cast<const double*>(b);
    if (d < 0) return -1;
    return d != 0 || std::isnan(d) ? 1 : 0;
}

void F_Median(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc <= 0 || !args) {
        result = 0.0;
        return;
    }
    // Sorted in a copy, so the caller's arguments keep their order.
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg_GetReal(args, i);
    std::qsort(values.data(), values.size(), sizeof(double), CompareForMedian);
    // With an even count this is the upper of the two middle values, not their average: median(1,
    // 2, 3, 4) takes index 2 and gives 3.
    result = values[static_cast<size_t>(argc / 2)];
}

void F_Clamp(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 3);
    const double value = Arg_GetReal(args, 0);
    const double low = Arg_GetReal(args, 1);
    const double high = Arg_GetReal(args, 2);
    // The lower bound is applied first and the upper one last, so the upper bound wins when they
    // are swapped: clamp(5, 10, 3) goes to 10 and then to 3. A NaN value passes through both
    // comparisons.
    const double m = low > value ? low : value;
    result = high < m ? high : m;
}

void F_Lerp(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 3);
    const double a = Arg_GetReal(args, 0);
    const double b = Arg_GetReal(args, 1);
    const double t = Arg_GetReal(args, 2);
    // The amount isn't limited to 0..1: lerp(10, 20, 0.25) is 12.5 and lerp(10, 20, 1.5) is 25.
    result = (b - a) * t + a;
}

// Computed in single precision and widened only for the result, like the other distance and
// direction functions here: 0, 0 to 3, 4 gives 5.
void F_PointDistance(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 4);
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1);
    const float x2 = Arg_GetFloat(args, 2), y2 = Arg_GetFloat(args, 3);
    const float dx = x2 - x1, dy = y2 - y1;
    result = static_cast<double>(std::sqrt(dx * dx + dy * dy));
}

void F_PointDistance3d(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 6);
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), z1 = Arg_GetFloat(args, 2);
    const float x2 = Arg_GetFloat(args, 3), y2 = Arg_GetFloat(args, 4), z2 = Arg_GetFloat(args, 5);
    const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    result = static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 4);
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1);
    const float x2 = Arg_GetFloat(args, 2), y2 = Arg_GetFloat(args, 3);
    result = static_cast<double>(Math_PointDirection(x1, y1, x2, y2));
}

float Snap(float v) {
    float whole = 0.0f;
    const float fraction = std::modf(v, &whole);
    return std::fabs(fraction) < kSnap ? whole : v;
}

void F_LengthdirX(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const float length = Arg_GetFloat(args, 0);
    const float direction = Arg_GetFloat(args, 1);
    result = static_cast<double>(Snap(length * std::cos(direction * kPiF / 180.0f)));
}

void F_LengthdirY(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const float length = Arg_GetFloat(args, 0);
    const float direction = Arg_GetFloat(args, 1);
    // Negated because y grows downward while directions turn counter-clockwise: lengthdir_y(10,
    // 90) is -10, which is up. This matches Math_PointDirection, and the two must keep the same
    // convention.
    result = static_cast<double>(Snap(-(length * std::sin(direction * kPiF / 180.0f))));
}

// Registered with one argument but reads two: a one-argument call reads the second as
// undefined and gets the accessor's type error.
void F_AngleDifference(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const float a = Arg_GetFloat(args, 0);
    const float b = Arg_GetFloat(args, 1);
    // The turn from b to a by the shorter way, from -180 up to but not including 180. The inner
    // fmod can be negative, so 540 (360 + 180) is added to make it positive before the second one.
    // For a = 10 and b = 350: -340 + 540 = 200, less 180 gives 20. Exactly half a turn comes out
    // as -180.
    result = static_cast<double>(std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

// The plain dot products stay in double; the normalised ones below work in float.
void F_DotProduct(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 4);
    const double x1 = Arg_GetReal(args, 0), y1 = Arg_GetReal(args, 1);
    const double x2 = Arg_GetReal(args, 2), y2 = Arg_GetReal(args, 3);
    result = x1 * x2 + y1 * y2;
}

void F_DotProduct3d(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 6);
    const double x1 = Arg_GetReal(args, 0), y1 = Arg_GetReal(args, 1), z1 = Arg_GetReal(args, 2);
    const double x2 = Arg_GetReal(args, 3), y2 = Arg_GetReal(args, 4), z2 = Arg_GetReal(args, 5);
    result = x1 * x2 + y1 * y2 + z1 * z2;
}

void F_DotProductNormalised(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 4);
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1);
    const float x2 = Arg_GetFloat(args, 2), y2 = Arg_GetFloat(args, 3);
    const float length1 = std::sqrt(x1 * x1 + y1 * y1);
    const float length2 = std::sqrt(x2 * x2 + y2 * y2);
    // Dividing by both lengths leaves the cosine of the angle between the vectors: 3, 4 and 4, 3
    // give 24 / 25 = 0.96. A vector of length zero makes this 0 / 0, which is NaN.
    result = static_cast<double>((x1 * x2 + y1 * y2) / (length2 * length1));
}

void F_DotProduct3dNormalised(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 6);
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), z1 = Arg_GetFloat(args, 2);
    const float x2 = Arg_GetFloat(args, 3), y2 = Arg_GetFloat(args, 4), z2 = Arg_GetFloat(args, 5);
    const float length1 = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    const float length2 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    result = static_cast<double>((x1 * x2 + y1 * y2 + z1 * z2) / (length2 * length1));
}

void F_MathSetEpsilon(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const double e = Arg_GetReal(args, 0);
    // An epsilon of 0 is replaced by 0.00000000001, so the tolerance never becomes exactly zero
    // here. Negative numbers, 1 and above, and NaN leave the old value in place without an error.
    // The change reaches the arc functions at once through OutsideArcRange.
    if (e >= 0.0 && e < 1.0) g_MathEpsilon = e == 0.0 ? 0.00000000001 : e;
    RValue_SetUndefined(&result);
}

void F_MathGetEpsilon(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = g_MathEpsilon;
}

// The names scripts call, each with its argument count; min, max, mean and median have -1 because
// they take a list of any length and go by argc. Both spellings of normalised lead to the same
// function.
const BuiltinDef kMathBuiltins[] = {
    {"abs", F_Abs, 1},
    {"sign", F_Sign, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"frac", F_Frac, 1},
    {"sqr", F_Sqr, 1},
    {"sqrt", F_Sqrt, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"sin", F_Sin, 1},
    {"cos", F_Cos, 1},
    {"tan", F_Tan, 1},
    {"arcsin", F_Arcsin, 1},
    {"arccos", F_Arccos, 1},
    {"arctan", F_Arctan, 1},
    {"dsin", F_Dsin, 1},
    {"dcos", F_Dcos, 1},
    {"dtan", F_Dtan, 1},
    {"darcsin", F_DArcsin, 1},
    {"darccos", F_DArccos, 1},
    {"darctan", F_Darctan, 1},
    {"degtorad", F_Degtorad, 1},
    {"radtodeg", F_Radtodeg, 1},
    {"arctan2", F_Arctan2, 2},
    {"darctan2", F_DArctan2, 2},
    {"power", F_Power, 2},
    {"logn", F_Logn, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"point_distance", F_PointDistance, 4},
    {"point_distance_3d", F_PointDistance3d, 6},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthdirX, 2},
    {"lengthdir_y", F_LengthdirY, 2},
    {"angle_difference", F_AngleDifference, 1},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_3d", F_DotProduct3d, 6},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_normalized", F_DotProductNormalised, 4},
    {"dot_product_3d_normalised", F_DotProduct3dNormalised, 6},
    {"dot_product_3d_normalized", F_DotProduct3dNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
};

}  // namespace

double Math_Abs(double x) {
    return std::fabs(x);
}

// Minus zero equals zero and gives 0. NaN fails both tests and ends up as -1.
double Math_Sign(double x) {
    if (x > 0.0) return 1.0;
    if (x == 0.0) return 0.0;
    return -1.0;
}

double Math_DegToRad(double x) {
    return (x * kPi) / 180.0;
}

double Math_Round(double x) {
    // Infinities and NaN come back unchanged, since they can't go through the integer conversion
    // below.
    if (!std::isfinite(x)) return x;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(x);
    // Casting a double outside the 64-bit range is undefined, so such numbers give 0: 1e19 rounds
    // to 0. The lower bound is included because -2^63 fits, while 2^63 doesn't.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return 0.0;
    // The trip through an integer also drops the sign of a minus zero, so -0.3 gives plain 0.
    return static_cast<double>(static_cast<int64_t>(r));
}

// The same rule as the script's max, for callers that hold pointers to the values; a null array or
// a count of 0 gives 0.
void Math_Max(RValue& result, int count, RValue** values) {
    ExtremeOfPointers<true>(result, count, values);
}
void Math_Min(RValue& result, int count, RValue** values) {
    ExtremeOfPointers<false>(result, count, values);
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // NaN is sent this way on purpose of the result: it passes through atan2 and comes out as NaN,
    // where the tests on dy would give an ordinary angle.
    if (dx != 0.0f || std::isnan(dx)) {
        const float r = std::atan2(dy, dx) * 180.0f / kPiF;
        // atan2 measures clockwise here because y grows downward, so the angle is turned round:
        // from 0, 0 to 1, -1 it gives -45, which becomes 45, and to 1, 1 it gives 45, which
        // becomes 315.
        return r <= 0.0f ? -r : 360.0f - r;
    }
    // With no horizontal distance the answer is exact: 270 for straight down, 90 for straight up,
    // and 0 when both points are the same.
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
}

void MathBuiltins_Register() {
    Function_AddGroup(kMathBuiltins, static_cast<int32_t>(std::size(kMathBuiltins)));
}
