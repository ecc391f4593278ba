// Math and random built-ins through the function table, and the direct entry points compiled
// code calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/random.h"
#include "runtime/shared_string.h"
#include "stdlib/builtins_math.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::ErrorOf;
using testsupport::Str;

// Function registrations last across tests, while the math epsilon and the read-only seed flag are
// globals that some tests change, so this fixture puts both back after each test.
class MathBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // One name stands in for the whole set: if `point_direction` is found, both groups count
        // as registered, so the two register calls must stay together.
        if (!Function_Find("point_direction", &id)) {
            MathBuiltins_Register();
            RandomBuiltins_Register();
        }
        m_epsilon = g_MathEpsilon;
    }
    void TearDown() override {
        // The Epsilon test ends with 0.25 in this global; left there, arccos(1.1) would be
        // accepted and DomainErrors would fail.
        g_MathEpsilon = m_epsilon;
        // Cleared here rather than in the test, so a failed assertion there can't leave later
        // `random_set_seed` calls raising errors.
        g_RandomSeedReadOnly = false;
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    // Accepts only a result of kind real. A mismatch is recorded with the built-in's name and the
    // test goes on, since a function that returns a value can't use ASSERT. Results that may be a
    // string, bool, int64 or undefined go through `Call` instead.
    static double Num(const char* name, std::vector<RValue> args = {}) {
        const RValue v = Call(name, std::move(args));
        EXPECT_EQ(v.Kind(), KIND_REAL) << name;
        return v.real;
    }

    // A fixture member, so it is constructed before SetUp registers anything and destroyed after
    // TearDown.
    testsupport::VariableTablesScope m_tables;

private:
    double m_epsilon = 0;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(MathBuiltins, OneArgumentFunctions) {
    struct Case {
        const char* name;
        double x;
        double expected;
    };
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4. A finite value outside the
    // int64 range gives 0, so 1e20 becomes 0 while 9.2e18, just below 2^63, is kept; infinities
    // pass through. The sign of NaN is -1, not 0 or NaN. arcsin(1.000005) lies past 1 but within
    // the default epsilon, so it yields pi/2.
    const Case cases[] = {
        {"round", 2.5, 2},       {"round", 3.5, 4},       {"round", -2.5, -2},
        {"round", 1e20, 0},      {"round", -1e19, 0},     {"round", 9.2e18, 9.2e18},
        {"round", kInf, kInf},   {"round", -kInf, -kInf}, {"sign", -0.0, 0},
        {"sign", kNaN, -1},      {"sign", 3, 1},          {"sign", -3, -1},
        {"abs", -0.0, 0},        {"abs", -4, 4},          {"floor", -1.5, -2},
        {"ceil", -1.5, -1},      {"frac", -1.25, -0.25},  {"sqr", -3, 9},
        {"sqrt", 9, 3},          {"exp", 0, 1},           {"ln", 1, 0},
        {"ln", 0, -kInf},        {"log2", 8, 3},          {"log10", 1000, 3},
        {"dsin", 90, 1},         {"dcos", 0, 1},          {"darctan", 1, 45},
        {"degtorad", 180, M_PI}, {"radtodeg", M_PI, 180}, {"arcsin", 1.000005, M_PI / 2},
        {"arccos", -1, M_PI},    {"darcsin", 1, 90},      {"darccos", 0.5, 60},
        {"arctan", 1, M_PI / 4}, {"sin", M_PI / 2, 1},    {"sin", -M_PI / 6, -0.5},
        {"cos", M_PI, -1},       {"cos", M_PI / 3, 0.5},  {"tan", M_PI / 4, 1},
        {"tan", -M_PI / 4, -1},  {"dtan", 45, 1},         {"dtan", 135, -1},
        {"dtan", 0, 0},
    };
    for (const Case& c : cases) {
        const double got = Num(c.name, {c.x});
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.name << "(" << c.x << ")";
        } else if (std::isinf(c.expected)) {
            // Subtracting equal infinities gives NaN, so they are compared for equality instead of
            // by distance.
            EXPECT_EQ(got, c.expected) << c.name << "(" << c.x << ")";
        } else {
            EXPECT_NEAR(got, c.expected, 1e-6) << c.name << "(" << c.x << ")";
        }
    }
    // -0.0 equals 0.0 in a comparison, so the table row for abs can't see a lost sign change; the
    // sign bit can.
    EXPECT_FALSE(std::signbit(Num("abs", {-0.0})));
    EXPECT_TRUE(std::isnan(Num("round", {kNaN})));
    // -2^63 is the lowest int64 and comes back unchanged; +2^63 is one past the highest and gives
    // 0.
    EXPECT_EQ(Math_Round(-9223372036854775808.0), -9223372036854775808.0);
    EXPECT_EQ(Math_Round(9223372036854775808.0), 0.0);
}

TEST_F(MathBuiltins, DomainErrors) {
    struct Case {
        const char* name;
        double x;
        const char* message;
    };
    // The degree versions report under the radian names: darcsin(2) raises the arcsin text. sqrt
    // has separate messages for negative input and for NaN.
    const Case cases[] = {
        {"sqrt", -1, "Cannot apply sqrt to negative number."}, {"sqrt", kNaN, "Cannot apply sqrt to NaN"},
        {"arccos", 1.1, "Error in function arccos()."},        {"arcsin", -1.1, "Error in function arcsin()."},
        {"darcsin", 2, "Error in function arcsin()."},         {"darccos", -2, "Error in function arccos()."},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { Call(c.name, {c.x}); }), c.message) << c.name;
    // A string that isn't a number is refused by type before any domain check, and the message
    // counts arguments from 1.
    EXPECT_EQ(ErrorOf([&] { Call("sqrt", {Str("x")}); }),
              "sqrt argument 1 incorrect type (string) expecting a Number (VXGR)");
}

TEST_F(MathBuiltins, Epsilon) {
    // Zero is accepted but raised to the floor of 1e-11, so the stored epsilon is not 0.
    Call("math_set_epsilon", {0.0});
    EXPECT_EQ(Num("math_get_epsilon"), 1e-11);
    // Negative values, NaN and anything from 1 up are dropped without an error: the call returns
    // undefined and the earlier epsilon stays. 1.0 itself is already out of range.
    for (double ignored : {1.0, -0.5, kNaN, 2.0}) {
        const RValue r = Call("math_set_epsilon", {ignored});
        EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
        EXPECT_EQ(Num("math_get_epsilon"), 1e-11) << ignored;
    }
    // 0.25 is exact in binary, so equality holds. It also moves the arc limit to 1.25, which lets
    // arccos(1.2) below be treated as arccos(1), giving 0.
    Call("math_set_epsilon", {0.25});
    EXPECT_EQ(g_MathEpsilon, 0.25);
    // The arc functions accept up to the epsilon beyond 1.
    EXPECT_NEAR(Num("arccos", {1.2}), 0.0, 1e-12);
}

TEST_F(MathBuiltins, TwoAndMoreArguments) {
    // The base comes first: the logarithm of 8 to base 2 is 3.
    EXPECT_DOUBLE_EQ(Num("logn", {2, 8}), 3);
    EXPECT_DOUBLE_EQ(Num("power", {2, 10}), 1024);
    EXPECT_DOUBLE_EQ(Num("arctan2", {1, 1}), M_PI / 4);
    // The y coordinate comes first, so (-1, 0) points along negative y and gives -90.
    EXPECT_DOUBLE_EQ(Num("darctan2", {-1, 0}), -90);
    // With the bounds reversed the last argument wins: 5 is raised to 10, then cut to 0.
    EXPECT_EQ(Num("clamp", {5, 10, 0}), 0);
    EXPECT_EQ(Num("clamp", {5, 0, 10}), 5);
    EXPECT_EQ(Num("clamp", {-5, 0, 10}), 0);
    EXPECT_EQ(Num("lerp", {10, 20, 0.25}), 12.5);
    EXPECT_EQ(Num("mean", {1, 2, 6}), 3);
    EXPECT_EQ(Num("mean"), 0);
    // An even count takes the upper of the two middle values, 3, and not their average of 2.5.
    EXPECT_EQ(Num("median", {1, 2, 3, 4}), 3);
    EXPECT_EQ(Num("median", {5, 1, 3}), 3);
    EXPECT_EQ(Num("median"), 0);
    // The first half of the arguments is one vector and the second half the other: 1*3 + 2*4 = 11.
    EXPECT_EQ(Num("dot_product", {1, 2, 3, 4}), 11);
    EXPECT_EQ(Num("dot_product_3d", {1, 2, 3, 4, 5, 6}), 32);
    EXPECT_NEAR(Num("dot_product_normalised", {2, 0, 0, 5}), 0, 1e-7);
    EXPECT_NEAR(Num("dot_product_normalized", {2, 0, 3, 0}), 1, 1e-7);
    EXPECT_NEAR(Num("dot_product_3d_normalised", {0, 0, 2, 0, 0, -7}), -1, 1e-7);
    // A zero-length vector has no direction; the result is NaN rather than 0 or an error.
    EXPECT_TRUE(std::isnan(Num("dot_product_normalised", {0, 0, 1, 1})));
    EXPECT_NEAR(Num("point_distance", {0, 0, 3, 4}), 5, 1e-6);
    // The differences are 2, 3 and 6, so the distance is the root of 4 + 9 + 36 = 49.
    EXPECT_NEAR(Num("point_distance_3d", {1, 1, 1, 3, 4, 7}), 7, 1e-6);
}

TEST_F(MathBuiltins, MinAndMaxKeepTheWinningValueItself) {
    // Strings are compared by their numeric value, but the winner is returned as passed in, so the
    // result here is the string "5" and not the real 5.
    RValue r = Call("max", {1, Str("5")});
    ASSERT_EQ(r.Kind(), KIND_STRING);
    EXPECT_STREQ(r.AsCString(), "5");
    r = Call("min", {RValue(int64_t{3}), 3.0});
    EXPECT_EQ(r.Kind(), KIND_INT64) << "ties keep the first";
    // true counts as 1 and beats 0.5, and it stays a bool.
    r = Call("max", {true, 0.5});
    EXPECT_EQ(r.Kind(), KIND_BOOL);
    // Comparisons with NaN are false, so a NaN in first place is never replaced, while one further
    // along never wins: max(1, NaN, 3) is 3.
    EXPECT_TRUE(std::isnan(Num("max", {kNaN, 5, 7})));
    EXPECT_TRUE(std::isnan(Num("min", {kNaN, -5})));
    EXPECT_EQ(Num("max", {1, kNaN, 3}), 3);
    EXPECT_EQ(Num("max"), 0);
    EXPECT_EQ(Num("min", {4, -2, 9}), -2);
    EXPECT_EQ(ErrorOf([&] {
                  Call("max", {1, Str("abc")});
              }),
              "max argument 2 incorrect type (string) expecting a Number (VXGR)");

    RValue a(2.0), b = Str("9"), c(9.0);
    // The direct versions take a count and an array of pointers to values, and write the winner
    // through their first parameter.
    RValue* values[] = {&a, &b, &c};
    RValue direct;
    Math_Max(direct, 3, values);
    EXPECT_EQ(direct.Kind(), KIND_STRING);
    Math_Min(direct, 3, values);
    EXPECT_EQ(direct.real, 2.0);
    // With a count of zero a null array is accepted and the result is 0, as for `max` called
    // without arguments.
    Math_Min(direct, 0, nullptr);
    EXPECT_EQ(direct.real, 0.0);
}

TEST_F(MathBuiltins, SinglePrecisionGeometry) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // The y axis points down, so going from (0, 0) to (1, -1) is 45 degrees and `lengthdir_y` at
    // 90 is negative. Coinciding points give 0. `angle_difference` wraps into -180 up to but not
    // including 180: 10 - 350 = -340 becomes 20, and 180 - 0 becomes -180.
    const std::vector<Case> cases = {
        {"point_direction", {0, 0, 1, -1}, 45},  {"point_direction", {0, 0, 0, 10}, 270},
        {"point_direction", {0, 0, 0, -10}, 90}, {"point_direction", {5, 5, 5, 5}, 0},
        {"point_direction", {0, 0, -1, 0}, 180}, {"point_direction", {0, 0, 1, 1}, 315},
        {"lengthdir_y", {10, 90}, -10},          {"lengthdir_x", {10, 0}, 10},
        {"lengthdir_x", {10, 180}, -10},         {"lengthdir_y", {10, 270}, 10},
        {"angle_difference", {10, 350}, 20},     {"angle_difference", {350, 10}, -20},
        {"angle_difference", {180, 0}, -180},    {"angle_difference", {0, 720}, 0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args(c.args.begin(), c.args.end());
        EXPECT_NEAR(Num(c.name, args), c.expected, 1e-4) << c.name << " " << c.args[0] << "," << c.args[1];
    }
    const double x = Num("lengthdir_x", {10, 90});
    EXPECT_EQ(x, 0.0);
    // The equality above holds for either zero, so the sign needs this check of its own.
    EXPECT_TRUE(std::signbit(x)) << "snapped to the integer part of a tiny negative product";
    // Computed in single precision: the float result widened.
    EXPECT_EQ(Num("point_direction", {0, 0, 3, -1}), static_cast<double>(Math_PointDirection(0, 0, 3, -1)));
    EXPECT_EQ(Math_PointDirection(0, 0, 1, -1), 45.0f);
}

// The argument count each built-in is registered with is what a method made of it reports as
// its "length" (-1: any number of arguments).
TEST_F(MathBuiltins, MethodsOfTheBuiltinsReportTheirRegisteredArgumentCount) {
    // Both spellings of the normalised dot products are listed because each is a name of its own
    // in the function table.
    const std::pair<const char*, double> cases[] = {
        {"abs", 1},          {"sign", 1},           {"round", 1},
        {"floor", 1},        {"ceil", 1},           {"frac", 1},
        {"sqr", 1},          {"sqrt", 1},           {"exp", 1},
        {"ln", 1},           {"log2", 1},           {"log10", 1},
        {"sin", 1},          {"cos", 1},            {"tan", 1},
        {"arcsin", 1},       {"arccos", 1},         {"arctan", 1},
        {"dsin", 1},         {"dcos", 1},           {"dtan", 1},
        {"darcsin", 1},      {"darccos", 1},        {"darctan", 1},
        {"degtorad", 1},     {"radtodeg", 1},       {"arctan2", 2},
        {"darctan2", 2},     {"power", 2},          {"logn", 2},
        {"min", -1},         {"max", -1},           {"mean", -1},
        {"median", -1},      {"clamp", 3},          {"lerp", 3},
        {"point_distance", 4}, {"point_distance_3d", 6}, {"point_direction", 4},
        {"lengthdir_x", 2},  {"lengthdir_y", 2},    {"angle_difference", 1},
        {"dot_product", 4},  {"dot_product_3d", 6}, {"dot_product_normalised", 4},
        {"dot_product_normalized", 4}, {"dot_product_3d_normalised", 6}, {"dot_product_3d_normalized", 6},
        {"math_set_epsilon", 1}, {"math_get_epsilon", 0},
    };
    for (const auto& [name, count] : cases) EXPECT_EQ(testsupport::MethodLength(name), count) << name;
}

// angle_difference is registered with one argument but reads two.
TEST_F(MathBuiltins, ShortCallsGetTypeErrors) {
    // An argument left out is read as undefined and refused by type. These geometry errors end in
    // (VXGF), those of sqrt and max in (VXGR), so the expected texts can't be shared.
    EXPECT_EQ(ErrorOf([&] { Call("angle_difference", {10}); }),
              "angle_difference argument 2 incorrect type (undefined) expecting a Number (VXGF)");
    EXPECT_EQ(ErrorOf([&] {
                  Call("point_direction", {1, 2, 3});
              }),
              "point_direction argument 4 incorrect type (undefined) expecting a Number (VXGF)");
}

// Repeats edge cases of the table-driven tests, such as the sign of NaN, so that both routes to a
// function agree.
TEST_F(MathBuiltins, DirectEntryPoints) {
    EXPECT_EQ(Math_Abs(-2), 2);
    EXPECT_EQ(Math_Sign(-0.0), 0);
    EXPECT_EQ(Math_Sign(kNaN), -1);
    EXPECT_DOUBLE_EQ(Math_DegToRad(90), M_PI / 2);
}

TEST_F(MathBuiltins, SeededDraws) {
    // Seeding again before each draw restarts the sequence, which makes every expected value here
    // a first result for seed 0. `random(1)` is the first 32-bit output divided by 2^32.
    Call("random_set_seed", {0});
    EXPECT_NEAR(Num("random", {1}), 0xCF0C5FECu / 4294967296.0, 1e-12);
    EXPECT_NEAR(0xCF0C5FECu / 4294967296.0, 0.8087826, 1e-7);

    Call("random_set_seed", {0});
    // Scaling the fraction above would give 8 (0.8087826 * 11 is about 8.9); irandom works
    // differently and gives 2.
    EXPECT_EQ(Num("irandom", {10}), 2);
    Call("random_set_seed", {0});
    // A negative bound mirrors the result: the same draws give 2 for 10 and -2 for -10.
    EXPECT_EQ(Num("irandom", {-10}), -2);
    Call("random_set_seed", {0});
    EXPECT_EQ(Math_IRandom(10), 2);
    Call("random_set_seed", {0});
    EXPECT_EQ(Math_IRandom(-10), -2);

    Call("random_set_seed", {0});
    const RValue picked = Call("choose", {Str("a"), Str("b"), Str("c")});
    EXPECT_STREQ(picked.AsCString(), "b");

    // irandom(0) draws twice; choose() draws nothing.
    RandomState before{}, after{};
    Call("random_set_seed", {0});
    EXPECT_EQ(Num("irandom", {0}), 0);
    // The result of irandom(0) can only be 0, so the number of draws shows in the generator state
    // alone. It matters because every later value depends on it.
    Random_GetState(&after);
    Call("random_set_seed", {0});
    Random_Next();
    Random_Next();
    Random_GetState(&before);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    Random_GetState(&before);
    EXPECT_EQ(Num("choose"), 0);
    Random_GetState(&after);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));

    EXPECT_EQ(Num("random_range", {3, 3}), 3);
    Call("random_set_seed", {77});
    EXPECT_EQ(Num("random_get_seed"), 77);
    // The return value is the seed just set, which `random_get_seed` must then report.
    const double seed = Num("randomize");
    EXPECT_EQ(Num("random_get_seed"), seed);
    EXPECT_GE(seed, 0);
}

TEST_F(MathBuiltins, DrawRanges) {
    // A fixed seed makes the draws repeatable, so the check that all seven values turn up can't
    // fail by chance.
    Call("random_set_seed", {12345});
    bool seen[7] = {};
    for (int i = 0; i < 400; ++i) {
        const double a = Num("irandom_range", {2, 8});
        const double b = Num("irandom_range", {8, 2});
        // Both ends are included and the bounds may come in either order. This must be an ASSERT:
        // a value outside 2 to 8 would index past `seen` on the next line.
        ASSERT_TRUE(a >= 2 && a <= 8 && b >= 2 && b <= 8);
        seen[static_cast<int>(a) - 2] = seen[static_cast<int>(b) - 2] = true;
        const double r = Num("random_range", {5, -5});
        ASSERT_TRUE(r >= -5 && r < 5);
        const double n = Num("random", {-2});
        ASSERT_TRUE(n <= 0 && n > -2);
    }
    for (bool s : seen) EXPECT_TRUE(s);
    // The 64-bit limits compute without overflow.
    for (int i = 0; i < 50; ++i) {
        // The limits are passed as int64 values because a double can't hold INT64_MAX; it would
        // round up to 2^63.
        EXPECT_GE(Num("irandom", {RValue(INT64_MAX)}), 0);
        EXPECT_LE(Num("irandom", {RValue(INT64_MIN)}), 0);
        const double r = Num("irandom_range", {RValue(INT64_MIN), RValue(INT64_MAX)});
        EXPECT_TRUE(r >= -9.3e18 && r <= 9.3e18);
        // Both bounds become 2^63 once widened to a double, so the test can only tell that the
        // result did not wrap to a negative number.
        const double near = Num("irandom_range", {RValue(INT64_MAX - 1), RValue(INT64_MAX)});
        EXPECT_GE(near, 9.2e18);
        EXPECT_GE(Math_IRandom(INT64_MAX), 0);
        EXPECT_LE(Math_IRandom(INT64_MIN), 0);
    }
}

TEST_F(MathBuiltins, ReadOnlySeed) {
    // The seed has to be set before the flag goes on, since the same call raises an error
    // afterwards.
    Call("random_set_seed", {5});
    g_RandomSeedReadOnly = true;
    RandomState before{}, after{};
    Random_GetState(&before);
    EXPECT_EQ(ErrorOf([&] { Call("random_set_seed", {9}); }), "The random number seed is set to be read-only");
    EXPECT_EQ(ErrorOf([&] { Call("randomize"); }), "The random number seed is set to be read-only");
    EXPECT_EQ(ErrorOf([&] { Call("randomise"); }), "The random number seed is set to be read-only");
    Random_GetState(&after);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    Num("random", {1});  // draws still work
}

}  // namespace
