// Writing a 10,000-vertex buffer of position, colour and texture coordinate (20 bytes a vertex)
// three ways, side by side:
//   Release: the release-mode writers, called by bound index as compiled code calls them.
//   Compiled: release mode as a compiled script writes it: a loop of writers only as a
//            zsc::VertexRun, its cursor in registers.
//   CompiledStatements: each writer a statement of its own (zsc::Frame::vertex): inline into
//            the buffer that vertex_begin opened.
//   Checked: the checked writers, the same way.
//   Plain:   a C++ loop writing the same bytes into a block of the same size.
// Two floors show what Release's three table calls a vertex cost before any writer runs: the same
// loop through the same kind of table entry to built-ins that do nothing, and the same loop
// calling functions that do nothing through plain function pointers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/vertex_buffer.h"
#include "render/vertex_format.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "runtime/value.h"
#include "runtime/zsc.h"

namespace {

constexpr int kVertices = 10000;

struct Ids {
    int32_t begin, end, position, colour, texcoord;
    double format, buffer;
};

Ids& Setup() {
    static Ids ids = [] {
        VertexFormat_Register();
        VertexBuffer_Register();
        Ids i{};
        Function_Find("vertex_begin", &i.begin);
        Function_Find("vertex_end", &i.end);
        Function_Find("vertex_position", &i.position);
        Function_Find("vertex_colour", &i.colour);
        Function_Find("vertex_texcoord", &i.texcoord);
        VertexFormat_Begin();
        VertexFormat_AddElement(2, 1);
        VertexFormat_AddElement(5, 2);
        VertexFormat_AddElement(2, 4);
        i.format = VertexFormat_End();
        i.buffer = VertexBuffer_Create(kVertices * 20);
        return i;
    }();
    return ids;
}

// As compiled code calls a built-in: the arguments in one array of values.
void Call(int32_t id, RValue* args, int argc) {
    RValue result;
    Builtin_CallValuesByIndex(nullptr, nullptr, result, argc, id, args);
}

void WriteThroughBuiltins(benchmark::State& state, bool release) {
    Ids& ids = Setup();
    VertexBuffer_SetReleaseMode(release);
    RValue args[3];
    for (auto _ : state) {
        args[0] = ids.buffer;
        args[1] = ids.format;
        Call(ids.begin, args, 2);
        for (int v = 0; v < kVertices; ++v) {
            args[1] = static_cast<double>(v);
            args[2] = static_cast<double>(v + 1);
            Call(ids.position, args, 3);
            args[1] = 16777215.0;
            args[2] = 1.0;
            Call(ids.colour, args, 3);
            args[1] = 0.25;
            args[2] = 0.75;
            Call(ids.texcoord, args, 3);
        }
        Call(ids.end, args, 1);
        benchmark::DoNotOptimize(VertexBuffer_Get(static_cast<int32_t>(ids.buffer))->data);
    }
    VertexBuffer_SetReleaseMode(false);
    state.SetBytesProcessed(state.iterations() * kVertices * 20);
}

void BM_Release(benchmark::State& state) {
    WriteThroughBuiltins(state, true);
}
void BM_Checked(benchmark::State& state) {
    WriteThroughBuiltins(state, false);
}

void BM_Plain(benchmark::State& state) {
    std::vector<uint8_t> block(kVertices * 20);
    for (auto _ : state) {
        uint8_t* p = block.data();
        for (int v = 0; v < kVertices; ++v) {
            const float xy[2] = {static_cast<float>(v), static_cast<float>(v + 1)};
            const uint32_t colour = 0xFFFFFFFFu;
            const float uv[2] = {0.25f, 0.75f};
            std::memcpy(p, xy, 8);
            std::memcpy(p + 8, &colour, 4);
            std::memcpy(p + 12, uv, 8);
            p += 20;
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kVertices * 20);
}

// The release writers called through their table pointers, without the call path's frame:
// what the writers themselves cost.
void BM_ReleaseWritersOnly(benchmark::State& state) {
    Ids& ids = Setup();
    VertexBuffer_SetReleaseMode(true);
    BuiltinFunction position = Function_EntryAt(ids.position)->function;
    BuiltinFunction colour = Function_EntryAt(ids.colour)->function;
    BuiltinFunction texcoord = Function_EntryAt(ids.texcoord)->function;
    RValue args[3];
    RValue result;
    for (auto _ : state) {
        args[0] = ids.buffer;
        args[1] = ids.format;
        Call(ids.begin, args, 2);
        for (int v = 0; v < kVertices; ++v) {
            args[1] = static_cast<double>(v);
            args[2] = static_cast<double>(v + 1);
            position(result, nullptr, nullptr, 3, args);
            args[1] = 16777215.0;
            args[2] = 1.0;
            colour(result, nullptr, nullptr, 3, args);
            args[1] = 0.25;
            args[2] = 0.75;
            texcoord(result, nullptr, nullptr, 3, args);
        }
        Call(ids.end, args, 1);
        benchmark::DoNotOptimize(VertexBuffer_Get(static_cast<int32_t>(ids.buffer))->data);
    }
    VertexBuffer_SetReleaseMode(false);
    state.SetBytesProcessed(state.iterations() * kVertices * 20);
}

// A compiled script's loop: vertex_begin, three writers a vertex, vertex_end. A loop whose body
// only writes vertices compiles to a vertex run; the same writers as separate statements are
// one Frame::vertex each.
__attribute__((noinline)) void FillAsCompiled(zsc::Frame& f, const FunctionRecord* records, const RValue& buffer,
                                              const RValue& format, bool run) {
    f.call(records[0], buffer, format);
    if (run) {
        zsc::VertexRun vertices(f, buffer);
        for (int v = 0; v < kVertices; ++v)
            vertices.vertex(zsc::vx_floats(records[2], static_cast<double>(v), static_cast<double>(v + 1)),
                            zsc::vx_colour(records[3], 16777215.0, 1.0), zsc::vx_floats(records[4], 0.25, 0.75));
    } else {
        for (int v = 0; v < kVertices; ++v) {
            f.vertex(buffer, zsc::vx_floats(records[2], static_cast<double>(v), static_cast<double>(v + 1)));
            f.vertex(buffer, zsc::vx_colour(records[3], 16777215.0, 1.0));
            f.vertex(buffer, zsc::vx_floats(records[4], 0.25, 0.75));
        }
    }
    f.call(records[1], buffer);
}

void WriteAsCompiled(benchmark::State& state, bool run) {
    Ids& ids = Setup();
    VertexBuffer_SetReleaseMode(true);
    const FunctionRecord records[5] = {{"vertex_begin", ids.begin},
                                       {"vertex_end", ids.end},
                                       {"vertex_position", ids.position},
                                       {"vertex_colour", ids.colour},
                                       {"vertex_texcoord", ids.texcoord}};
    StackTraceFrame trace("bench_vertex_writers");
    zsc::Frame f(trace, nullptr, nullptr);
    const RValue buffer(ids.buffer), format(ids.format);
    for (auto _ : state) {
        FillAsCompiled(f, records, buffer, format, run);
        benchmark::DoNotOptimize(VertexBuffer_Get(static_cast<int32_t>(ids.buffer))->data);
    }
    if (VertexBuffer_Get(static_cast<int32_t>(ids.buffer))->vertexCount != kVertices)
        state.SkipWithError("the compiled writers did not write every vertex");
    VertexBuffer_SetReleaseMode(false);
    state.SetBytesProcessed(state.iterations() * kVertices * 20);
}

void BM_ReleaseCompiled(benchmark::State& state) {
    WriteAsCompiled(state, true);
}
void BM_ReleaseCompiledStatements(benchmark::State& state) {
    WriteAsCompiled(state, false);
}

// Three built-ins of three arguments that do nothing, registered beside the writers.
__attribute__((noinline)) void F_BenchNothing(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    benchmark::ClobberMemory();
}
struct NothingIds {
    int32_t position, colour, texcoord;
};
NothingIds& NothingSetup() {
    static NothingIds ids = [] {
        Setup();
        NothingIds n{};
        for (const char* name : {"bench_nothing_position", "bench_nothing_colour", "bench_nothing_texcoord"})
            Function_Add(name, F_BenchNothing, 3);
        Function_Find("bench_nothing_position", &n.position);
        Function_Find("bench_nothing_colour", &n.colour);
        Function_Find("bench_nothing_texcoord", &n.texcoord);
        return n;
    }();
    return ids;
}

// Floor: Release's loop (the same argument stores, the same 30,000 calls through
// Builtin_CallValuesByIndex) with each writer's index replaced by one of a built-in that does nothing.
void BM_FloorThreeEmptyTableCalls(benchmark::State& state) {
    const Ids& ids = Setup();
    const NothingIds& nothing = NothingSetup();
    RValue args[3];
    for (auto _ : state) {
        args[0] = ids.buffer;
        for (int v = 0; v < kVertices; ++v) {
            args[1] = static_cast<double>(v);
            args[2] = static_cast<double>(v + 1);
            Call(nothing.position, args, 3);
            args[1] = 16777215.0;
            args[2] = 1.0;
            Call(nothing.colour, args, 3);
            args[1] = 0.25;
            args[2] = 0.75;
            Call(nothing.texcoord, args, 3);
        }
        benchmark::DoNotOptimize(args);
    }
    state.SetBytesProcessed(state.iterations() * kVertices * 20);
}

// Floor: the same loop calling the built-in that does nothing through a plain function pointer
// each time (what the calls cost without the table's entry, name and result).
void BM_FloorThreeEmptyPointerCalls(benchmark::State& state) {
    const Ids& ids = Setup();
    BuiltinFunction nothing = F_BenchNothing;
    benchmark::DoNotOptimize(nothing);
    RValue args[3];
    RValue result;
    for (auto _ : state) {
        args[0] = ids.buffer;
        for (int v = 0; v < kVertices; ++v) {
            args[1] = static_cast<double>(v);
            args[2] = static_cast<double>(v + 1);
            nothing(result, nullptr, nullptr, 3, args);
            args[1] = 16777215.0;
            args[2] = 1.0;
            nothing(result, nullptr, nullptr, 3, args);
            args[1] = 0.25;
            args[2] = 0.75;
            nothing(result, nullptr, nullptr, 3, args);
        }
        benchmark::DoNotOptimize(args);
    }
    state.SetBytesProcessed(state.iterations() * kVertices * 20);
}

BENCHMARK(BM_Release);
BENCHMARK(BM_ReleaseCompiled);
BENCHMARK(BM_ReleaseCompiledStatements);
BENCHMARK(BM_ReleaseWritersOnly);
BENCHMARK(BM_Checked);
BENCHMARK(BM_Plain);
BENCHMARK(BM_FloorThreeEmptyTableCalls);
BENCHMARK(BM_FloorThreeEmptyPointerCalls);

}  // namespace

BENCHMARK_MAIN();
