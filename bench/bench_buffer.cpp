// Binary buffers:
// - typed write and read of 10^6 buffer_u32 values through IBuffer against memcpy of the same
//   4 MB in and out;
// - buffer_write and buffer_read through the built-in table (Builtin_CallByIndex, as compiled
//   code calls them) against direct calls of Buffer_Write and IBuffer::Read.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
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

// Floors of the typed u32 row, same values and sizes.
// A million checked 4-byte stores and then loads with the position in a register: what a plain
// array costs one value at a time, without values, types or a buffer.
void BM_FloorU32PositionInRegister(benchmark::State& state) {
    std::vector<uint32_t> block(kValues);
    uint8_t* data = reinterpret_cast<uint8_t*>(block.data());
    const uint32_t end = kValues * 4;
    for (auto _ : state) {
        uint32_t p = 0;
        for (int i = 0; i < kValues; ++i) {
            if (p + 4 > end) std::abort();
            const uint32_t v = static_cast<uint32_t>(i);
            std::memcpy(data + p, &v, 4);
            p += 4;
        }
        p = 0;
        int64_t sum = 0;
        for (int i = 0; i < kValues; ++i) {
            if (p + 4 > end) std::abort();
            uint32_t v;
            std::memcpy(&v, data + p, 4);
            sum += v;
            p += 4;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FloorU32PositionInRegister)->Unit(benchmark::kMillisecond);

// The same through the least a buffer with an out-of-line general step must do: the position
// lives in the object (the general step may move it), and each value is an RValue in memory (its
// address goes to that step): one bounds test, no type, kind or alignment tests, no used size.
typedef float __attribute__((aligned(1))) UnalignedFloat;
struct FloorCursor {
    uint8_t* data;
    uint32_t position;
    uint32_t end;
};
[[gnu::noinline]] void FloorGeneralStep(FloorCursor* cursor, RValue* value) {
    cursor->position = 0;
    value->kind = KIND_UNDEFINED;
}
void BM_FloorU32OutOfLineStep(benchmark::State& state) {
    std::vector<uint32_t> block(kValues);
    FloorCursor cursor{reinterpret_cast<uint8_t*>(block.data()), 0, kValues * 4};
    benchmark::DoNotOptimize(&cursor);
    for (auto _ : state) {
        cursor.position = 0;
        for (int i = 0; i < kValues; ++i) {
            RValue v(static_cast<int64_t>(i));
            const uint32_t p = cursor.position;
            if (p + 4 > cursor.end) [[unlikely]] {
                FloorGeneralStep(&cursor, &v);
                continue;
            }
            // A float store (bits moved, not converted) cannot alias the value's kind.
            *reinterpret_cast<UnalignedFloat*>(cursor.data + p) = std::bit_cast<float>(static_cast<uint32_t>(v.i64));
            cursor.position = p + 4;
        }
        cursor.position = 0;
        int64_t sum = 0;
        RValue out;
        for (int i = 0; i < kValues; ++i) {
            const uint32_t p = cursor.position;
            if (p + 4 > cursor.end) [[unlikely]] {
                FloorGeneralStep(&cursor, &out);
            } else {
                cursor.position = p + 4;
                uint32_t bits;
                std::memcpy(&bits, cursor.data + p, 4);
                out.i64 = bits;
                out.kind = KIND_INT64;
            }
            sum += out.i64;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FloorU32OutOfLineStep)->Unit(benchmark::kMillisecond);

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
