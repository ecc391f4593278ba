// Binary buffers:
// - typed write and read of 10^6 buffer_u32 values through IBuffer against memcpy of the same
//   4 MB in and out;
// - buffer_write and buffer_read through the built-in table (Builtin_CallByIndex, as compiled
//   code calls them) against direct calls of Buffer_Write and IBuffer::Read.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/builtins_buffer.h"
#include "runtime/call.h"
#include "runtime/function_table.h"

namespace {

constexpr int kValues = 1000000;

void BM_BufferTypedU32WriteRead(benchmark::State& state) {
    Buffer_Standard buffer(kValues * 4, eBuffer_Fixed, 4);
    for (auto _ : state) {
        buffer.Seek(0, 0);
        for (int i = 0; i < kValues; ++i) {
            RValue v(static_cast<int64_t>(i));
            buffer.Write(eBuffer_U32, &v);
        }
        buffer.Seek(0, 0);
        int64_t sum = 0;
        RValue out;
        for (int i = 0; i < kValues; ++i) {
            buffer.Read(eBuffer_U32, &out);
            sum += out.i64;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BufferTypedU32WriteRead)->Unit(benchmark::kMillisecond);

void BM_Memcpy4MBInAndOut(benchmark::State& state) {
    std::vector<uint32_t> source(kValues), block(kValues), back(kValues);
    for (int i = 0; i < kValues; ++i) source[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    for (auto _ : state) {
        std::memcpy(block.data(), source.data(), kValues * 4);
        benchmark::ClobberMemory();
        std::memcpy(back.data(), block.data(), kValues * 4);
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_Memcpy4MBInAndOut)->Unit(benchmark::kMillisecond);

void Register() {
    int32_t id;
    if (!Function_Find("buffer_write", &id)) Buffer_RegisterBuiltins();
}

void BM_BufferWriteReadDirect(benchmark::State& state) {
    Register();
    const int32_t index = Buffer_Create(1024, eBuffer_Wrap, 1);
    IBuffer* buffer = Buffer_Get(index);
    RValue value(7.0);
    RValue out;
    for (auto _ : state) {
        Buffer_Write(index, eBuffer_U32, &value);
        buffer->Read(eBuffer_U32, &out);
        benchmark::DoNotOptimize(out.i64);
    }
    Buffer_Free(index);
}
BENCHMARK(BM_BufferWriteReadDirect);

void BM_BufferWriteReadBuiltins(benchmark::State& state) {
    Register();
    const int32_t index = Buffer_Create(1024, eBuffer_Wrap, 1);
    int32_t writeId = -1, readId = -1;
    Function_Find("buffer_write", &writeId);
    Function_Find("buffer_read", &readId);
    RValue b(static_cast<double>(index)), type(static_cast<double>(eBuffer_U32)), value(7.0);
    RValue* writeArgs[3] = {&b, &type, &value};
    RValue* readArgs[2] = {&b, &type};
    RValue result;
    for (auto _ : state) {
        Builtin_CallByIndex(nullptr, nullptr, result, 3, writeId, writeArgs);
        Builtin_CallByIndex(nullptr, nullptr, result, 2, readId, readArgs);
        benchmark::DoNotOptimize(result.i64);
    }
    Buffer_Free(index);
}
BENCHMARK(BM_BufferWriteReadBuiltins);

}  // namespace
BENCHMARK_MAIN();
