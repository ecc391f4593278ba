// Call overheads of compiled code, each against a plain C++ call of the same work:
// - a built-in called through its bound table index with 2 arguments (as compiled code calls it,
//   and in the argument-pointer form) against a direct call of the same implementation;
// - a script calling a script through the frame protocol (written as ZSC_SCRIPT expands:
//   stack-trace node pushed, self saved and made current, result reset, arguments passed by address)
//   against two plain nested C++ calls. Two floors beside it show what the protocol itself
//   costs: the same two plain calls keeping only each function's stack-trace node and current
//   self, and the whole protocol written out by hand (no script API).
#include <benchmark/benchmark.h>

#include "runtime/call.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/zsc.h"

namespace {

__attribute__((noinline)) void F_BenchAdd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = args[0].real + args[1].real;
}

void BM_DirectBuiltinCall(benchmark::State& state) {
    RValue args[2] = {RValue(1.5), RValue(2.0)};
    RValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        F_BenchAdd(result, nullptr, nullptr, 2, args);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_DirectBuiltinCall);

// As compiled code calls it (zsc::Frame::call): the arguments in one array of values, a new
// result value each call.
void BM_BuiltinCallByIndex(benchmark::State& state) {
    Function_Clear();
    Function_Add("bench_add", F_BenchAdd, 2);
    int32_t index = -1;
    Function_Find("bench_add", &index);
    RValue args[2] = {RValue(1.5), RValue(2.0)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        RValue result;
        Builtin_CallValuesByIndex(nullptr, nullptr, result, 2, index, args);
        benchmark::DoNotOptimize(result.real);
    }
    Function_Clear();
}
BENCHMARK(BM_BuiltinCallByIndex);

// The form that takes argument pointers (each argument copied into the built-in's frame).
void BM_BuiltinCallByIndexPointers(benchmark::State& state) {
    Function_Clear();
    Function_Add("bench_add", F_BenchAdd, 2);
    int32_t index = -1;
    Function_Find("bench_add", &index);
    RValue a(1.5), b(2.0);
    RValue* args[2] = {&a, &b};
    RValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        Builtin_CallByIndex(nullptr, nullptr, result, 2, index, args);
        benchmark::DoNotOptimize(result.real);
    }
    Function_Clear();
}
BENCHMARK(BM_BuiltinCallByIndexPointers);

__attribute__((noinline)) double PlainCallee(double x) {
    benchmark::ClobberMemory();
    return x + 1.0;
}
__attribute__((noinline)) double PlainCaller(double x) {
    benchmark::ClobberMemory();
    return PlainCallee(x) * 2.0;
}

void BM_PlainNestedCall(benchmark::State& state) {
    double x = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        double r = PlainCaller(x);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_PlainNestedCall);

__attribute__((noinline)) void zsc_Script_bench_callee(VXObjectBase* self, VXObjectBase* other, RValue& result,
                                                       int argc, RValue** argv) {
    StackTraceFrame trace("zsc_Script_bench_callee");
    zsc::ScriptFrame f(trace, self, other, result, argc, argv);
    f.line(1);
    result = f.arg(0).real + 1.0;
}

__attribute__((noinline)) void zsc_Script_bench_caller(VXObjectBase* self, VXObjectBase* other, RValue& result,
                                                       int argc, RValue** argv) {
    StackTraceFrame trace("zsc_Script_bench_caller");
    zsc::ScriptFrame f(trace, self, other, result, argc, argv);
    f.line(1);
    RValue r = f.script(zsc_Script_bench_callee, f.arg(0));
    result = r.real * 2.0;
}

void BM_ScriptToScriptCall(benchmark::State& state) {
    RValue x(1.0);
    RValue* args[1] = {&x};
    RValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        zsc_Script_bench_caller(nullptr, nullptr, result, 1, args);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_ScriptToScriptCall);

// Floor: the plain nested calls, each function keeping the two pieces of shared state every
// compiled function keeps (its stack-trace node with its line, the current self saved, set and
// put back), and nothing else.
__attribute__((noinline)) double FramedCallee(VXObjectBase* self, double x) {
    CurrentSelfScope saved;
    StackTraceFrame trace("floor_callee");
    if (g_CurrentSelf != self) g_CurrentSelf = self;
    trace.line = 1;
    benchmark::ClobberMemory();
    return x + 1.0;
}
__attribute__((noinline)) double FramedCaller(VXObjectBase* self, double x) {
    CurrentSelfScope saved;
    StackTraceFrame trace("floor_caller");
    if (g_CurrentSelf != self) g_CurrentSelf = self;
    trace.line = 1;
    benchmark::ClobberMemory();
    return FramedCallee(self, x) * 2.0;
}

void BM_FloorFramesNestedCall(benchmark::State& state) {
    double x = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        double r = FramedCaller(nullptr, x);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FloorFramesNestedCall);

// Floor: the script-to-script call with every step the protocol asks of a compiled script written
// out by hand, without the script API: the stack-trace node, the current self, the result slot
// reset (releasing what it held) and its line, the argument read through its pointer, the result
// written into the slot; the caller passes a fresh undefined slot and its argument by address.
__attribute__((noinline)) void FloorCallee(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** argv) {
    StackTraceFrame trace("floor_callee");
    CurrentSelfScope saved;
    if (saved.saved != self) g_CurrentSelf = self;
    if (result.kind != KIND_UNDEFINED) [[unlikely]]
        RValue_SetUndefined(&result);
    trace.line = 1;
    const double x = argc > 0 ? argv[0]->real : 0.0;
    result = x + 1.0;
}
__attribute__((noinline)) void FloorCaller(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** argv) {
    StackTraceFrame trace("floor_caller");
    CurrentSelfScope saved;
    if (saved.saved != self) g_CurrentSelf = self;
    if (result.kind != KIND_UNDEFINED) [[unlikely]]
        RValue_SetUndefined(&result);
    trace.line = 1;
    RValue* pointers[1] = {argc > 0 ? argv[0] : nullptr};
    RValue r;
    r.kind = KIND_UNDEFINED;
    FloorCallee(self, other, r, 1, pointers);
    result = r.real * 2.0;
}

void BM_FloorScriptProtocolByHand(benchmark::State& state) {
    RValue x(1.0);
    RValue* args[1] = {&x};
    RValue result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        FloorCaller(nullptr, nullptr, result, 1, args);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_FloorScriptProtocolByHand);

}  // namespace

BENCHMARK_MAIN();
