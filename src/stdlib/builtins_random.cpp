// Random built-ins: real and integer draws, ranges, picking an argument, and reseeding from a
// number or from the clock, all from the process-wide generator.
#include <cmath>
#include <cstdint>
#include <iterator>

#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/random.h"
#include "runtime/timing.h"
#include "stdlib/builtin_args.h"
#include "stdlib/builtins_math.h"

namespace {

// A draw in [0, m) for m given as an unsigned magnitude, m = 0 standing for 2^64; always two
// generator steps. The 63-bit draw is below any m above 2^63 - 1, so it is the result there.
uint64_t DrawBelow(uint64_t m) {
    if (m != 0 && m <= static_cast<uint64_t>(INT64_MAX))
        return static_cast<uint64_t>(Random_Int64Below(static_cast<int64_t>(m)));
    // Random_Int64Below(INT64_MIN) gives minus the whole 63-bit draw.
    return 0u - static_cast<uint64_t>(Random_Int64Below(INT64_MIN));
}

// An integer in [0, n] or [n, 0], computed in unsigned arithmetic so no limit overflows.
int64_t IRandom(int64_t n) {
    if (n >= 0) return static_cast<int64_t>(DrawBelow(static_cast<uint64_t>(n) + 1u));
    const uint64_t magnitude = 0u - static_cast<uint64_t>(n);
    return static_cast<int64_t>(0u - DrawBelow(magnitude + 1u));
}

bool SeedIsReadOnly() {
    if (!g_RandomSeedReadOnly) return false;
    Runtime_ReportError("The random number seed is set to be read-only");
    return true;
}

void F_Random(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    const double x = Arg_GetReal(args, 0);
    result = x * Random_Real(1.0);
}

void F_RandomRange(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const double b = Arg_GetReal(args, 1);
    const double a = Arg_GetReal(args, 0);
    const double r = Random_Real(1.0);
    result = b > a ? r * (b - a) + a : r * (a - b) + b;
}

void F_IRandom(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 1);
    result = static_cast<double>(IRandom(Arg_GetInt64(args, 0)));
}

void F_IRandomRange(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    ArgBlock args(argv, argc, 2);
    const int64_t a = Arg_GetInt64(args, 0);
    const int64_t b = Arg_GetInt64(args, 1);
    const int64_t low = a < b ? a : b;
    const int64_t high = a < b ? b : a;
    const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
    result = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(low) + DrawBelow(span + 1u)));
}

void F_Choose(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc <= 0 || !args) {
        result = 0.0;
        return;
    }
    float picked = std::floor(static_cast<float>(Random_IntBelow(argc)));
    int index = static_cast<int>(picked);
    if (index > argc - 1) index = argc - 1;
    if (index < 0) index = 0;
    result = args[index];
}

void F_RandomSetSeed(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* argv) {
    if (SeedIsReadOnly()) return;
    ArgBlock args(argv, argc, 1);
    const uint32_t seed = Arg_GetUInt32(args, 0);
    result = 0.0;
    Random_SetSeed(seed);
}

void F_RandomGetSeed(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    RandomState state{};
    Random_GetState(&state);
    result = static_cast<double>(state.seed);
}

void F_Randomize(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    if (SeedIsReadOnly()) return;
    const int64_t t =
        static_cast<int64_t>(static_cast<uint64_t>(Timer_GetMicros()) + static_cast<uint64_t>(Timer_GetStartValue()));
    const uint32_t high = static_cast<uint32_t>(t >> 32);
    const uint32_t low = static_cast<uint32_t>(t);
    const uint32_t middle = static_cast<uint32_t>((t >> 16) & 0xFFFF);
    const uint32_t shifted = static_cast<uint32_t>(static_cast<uint64_t>(t) << 16);
    const uint32_t seed = (high + low) ^ middle ^ shifted;
    Random_SetSeed(seed);
    result = static_cast<double>(seed);
}

const BuiltinDef kRandomBuiltins[] = {
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"choose", F_Choose, -1},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},
    {"randomise", F_Randomize, 0},
};

}  // namespace

double Math_IRandom(int64_t n) {
    // sign(n) + n in double precision is exact below 2^53; beyond it the integer path gives the
    // same range without a conversion that could overflow.
    constexpr int64_t kExact = int64_t{1} << 53;
    if (n > -kExact && n < kExact) {
        const double widened = static_cast<double>(n) + (n >= 0 ? 1.0 : -1.0);
        return static_cast<double>(Random_Int64Below(static_cast<int64_t>(widened)));
    }
    return static_cast<double>(IRandom(n));
}

void RandomBuiltins_Register() {
    Function_AddGroup(kRandomBuiltins, static_cast<int32_t>(std::size(kRandomBuiltins)));
}
