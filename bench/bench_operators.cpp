// Value arithmetic and comparison on two reals against the same operation on two doubles, and
// the "score: " + string(n) concatenation of compiled code against std::string with to_chars.
//
// Each iteration runs over 1024 pairs; every result goes through DoNotOptimize, in the peer
// too, so that neither side is vectorised or folded away. The "Inline" rows show what the
// operators cost when their real-with-real case is inlined at the call site (the form of
// RValue_Compare in operators.h) and only the rest calls out.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "runner_main.h"
#include "runtime/operators.h"
#include "runtime/shared_string.h"
#include "runtime/value.h"

namespace {

// Pairs handled in one timed pass. CountItems multiplies by the same constant, so the two must
// stay tied for the rates to be right.
constexpr size_t kCount = 1024;

// Holds the same numbers twice, as plain doubles and as RValues, so that both sides of a
// comparison work on equal operands.
struct Inputs {
    std::vector<double> a, b;
    std::vector<RValue> ra, rb;
    Inputs() : a(kCount), b(kCount), ra(kCount), rb(kCount) {
        // A fixed seed gives the same operands on every run. The multiplications below wrap modulo
        // 2^32, which is well defined for unsigned integers.
        uint32_t seed = 12345;
        for (size_t k = 0; k < kCount; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Values run from 0 to 249.75 in quarters, which a double holds exactly. The first
            // step leaves 87628868 in seed, so a[0] is 868 * 0.25 = 217; the next gives b[0] =
            // 116.75.
            a[k] = static_cast<double>(seed % 1000) * 0.25;
            seed = seed * 1664525u + 1013904223u;
            b[k] = static_cast<double>(seed % 1000) * 0.25;
            // Assigning a double makes the element a real, which the fast case of InlineAddAssign
            // depends on.
            ra[k] = a[k];
            rb[k] = b[k];
        }
    }
};

const Inputs& Data() {
    // Built on the first call and then shared by the rows. It is const, so a row that changes its
    // operands has to copy them first.
    static const Inputs inputs;
    return inputs;
}

void CountItems(benchmark::State& state) {
    // Counts pairs, not passes: 10 iterations report 10240 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCount);
}

// The real-with-real case inline, everything else out of line.
inline RValue& InlineAddAssign(RValue& left, const RValue& right) {
    // One test covers both operands. It stands for two separate tests only while KIND_REAL is 0,
    // because then a bit set in either kind makes the result differ.
    if ((left.kind | right.kind) == KIND_REAL) {
        left.real += right.real;
        return left;
    }
    return RValue_AddGeneral(left, right);
}

// ---- a + b -------------------------------------------------------------------------------------

void BM_DoubleAdd(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            double r = in.a[k] + in.b[k];
            benchmark::DoNotOptimize(r);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_DoubleAdd);

void BM_RValueAdd(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            // A new RValue is built and destroyed for each pair, so this row measures that as well
            // as the addition.
            RValue r = in.ra[k] + in.rb[k];
            benchmark::DoNotOptimize(r.real);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_RValueAdd);

// ---- a += b ------------------------------------------------------------------------------------

void BM_DoubleAddAssign(benchmark::State& state) {
    const Inputs& in = Data();
    // A private copy, made outside the timed loop, because the shared inputs are const. It is not
    // reset between passes: element 0 goes from 217 to 333.75, then 450.5, and the sums remain
    // multiples of a quarter.
    std::vector<double> c = in.a;
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            c[k] += in.b[k];
            benchmark::DoNotOptimize(c[k]);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_DoubleAddAssign);

void BM_RValueAddAssign(benchmark::State& state) {
    const Inputs& in = Data();
    // Copied for the same reason as in the double row, and accumulates the same sums.
    std::vector<RValue> c = in.ra;
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            c[k] += in.rb[k];
            benchmark::DoNotOptimize(c[k].real);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_RValueAddAssign);

void BM_RValueAddAssignInline(benchmark::State& state) {
    const Inputs& in = Data();
    std::vector<RValue> c = in.ra;
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            // The only difference from BM_RValueAddAssign is this call; the inputs and the running
            // totals are the same, so the gap between the rows is the cost of the operator's call
            // path.
            InlineAddAssign(c[k], in.rb[k]);
            benchmark::DoNotOptimize(c[k].real);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_RValueAddAssignInline);

// ---- a < b and a == b --------------------------------------------------------------------------

void BM_DoubleLess(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            bool r = in.a[k] < in.b[k];
            benchmark::DoNotOptimize(r);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_DoubleLess);

void BM_RValueLess(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            bool r = in.ra[k] < in.rb[k];
            benchmark::DoNotOptimize(r);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_RValueLess);

void BM_RValueLessInline(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            const int32_t c = RValue_Compare(&in.ra[k], &in.rb[k], g_MathEpsilon, true);
            // A result of -2 is negative but does not count as less, so the sign alone is not
            // enough: -1 gives true, while -2, 0 and 1 give false.
            bool r = c < 0 && c != -2;
            benchmark::DoNotOptimize(r);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_RValueLessInline);

void BM_DoubleEqual(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            bool r = in.a[k] == in.b[k];
            benchmark::DoNotOptimize(r);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_DoubleEqual);

void BM_RValueEqual(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            bool r = in.ra[k] == in.rb[k];
            benchmark::DoNotOptimize(r);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_RValueEqual);

void BM_RValueEqualInline(benchmark::State& state) {
    const Inputs& in = Data();
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            // Equality needs no separate test for -2, since only 0 gives true. The last argument
            // is false here and true in the ordering row.
            bool r = RValue_Compare(&in.ra[k], &in.rb[k], g_MathEpsilon, false) == 0;
            benchmark::DoNotOptimize(r);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_RValueEqualInline);

// ---- "score: " + string(n) ---------------------------------------------------------------------

void BM_StdStringScore(benchmark::State& state) {
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            // The largest number is 1023 * 37 = 37851, five digits, so 24 bytes are ample.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(k * 37)).ptr;
            std::string s("score: ");
            // to_chars writes no terminator, so the length comes from the end pointer it returns.
            s.append(digits, static_cast<size_t>(end - digits));
            benchmark::DoNotOptimize(s.data());
        }
    }
    CountItems(state);
}
BENCHMARK(BM_StdStringScore);

// The same text made long enough that std::string allocates too.
void BM_StdStringScoreLong(benchmark::State& state) {
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(k * 37)).ptr;
            // The prefix alone is 18 characters, beyond the 15 that libstdc++ keeps inside the
            // string object. "score: " with five digits is 12 and fits.
            std::string s("the score so far: ");
            s.append(digits, static_cast<size_t>(end - digits));
            benchmark::DoNotOptimize(s.data());
        }
    }
    CountItems(state);
}
BENCHMARK(BM_StdStringScoreLong);

void BM_RValueScore(benchmark::State& state) {
    // Static, so the literal is built once and the loop pays only for the number's string and the
    // joined result.
    static const LiteralString score("score: ");
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(k * 37)).ptr;
            *end = '\0';
            RValue number;
            // Only a pointer is passed, not a length, so the terminator written above marks where
            // the text ends: k = 10 gives "370".
            RValue_InitString(&number, digits);
            // Both number and s are destroyed at the end of each pass, so releasing them is part
            // of the measured time, as the std::string destructor is in the peer rows.
            RValue s = score.value + number;
            benchmark::DoNotOptimize(s.str);
        }
    }
    CountItems(state);
}
BENCHMARK(BM_RValueScore);

}  // namespace

ZANTHER_BENCHMARK_MAIN()
