// Cells per second of a 256 x 256 tilemap read and written through the tilemap_get and
// tilemap_set built-ins (called by index, as compiled code calls them, in the running room),
// against the peer: the same reads and writes as a loop over the cell array with its bounds
// checks. Each iteration sets every cell and reads it back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/background.h"
#include "runtime/call.h"
#include "runtime/function_table.h"
#include "world/builtins_layer.h"
#include "world/layer_instances.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

constexpr int32_t kSide = 256;

struct Fixture {
    Fixture() {
        Function_Clear();
        Layer_RegisterBuiltins();
        Function_Find("tilemap_get", &getIndex);
        Function_Find("tilemap_set", &setIndex);
        auto* set = new CBackground();
        set->tileWidth = set->tileHeight = 16;
        set->tileCount = 1000;
        Background_FreeAll();
        tileSet = Background_Add(set, "bench");
        room = new CRoom();
        Room_SetCurrent(room, 0);
        RoomLayer* layer = Layer_Create(&room->layers, 0, "tiles");
        auto* t = static_cast<TilemapElement*>(LayerPool_TakeElement(ELEM_TILEMAP));
        t->tileset = tileSet;
        TilemapElement::Resize(t, kSide, kSide);
        element = Layer_AddElement(&room->layers, layer, t, true);
    }
    ~Fixture() {
        Room_SetCurrent(nullptr, -1);
        delete room;
        Background_FreeAll();
        Function_Clear();
    }
    int32_t getIndex = -1, setIndex = -1, tileSet = -1, element = -1;
    CRoom* room = nullptr;
};

void BM_TilemapBuiltins(benchmark::State& state) {
    Fixture f;
    RValue args[4];
    RValue* pointers[4] = {&args[0], &args[1], &args[2], &args[3]};
    RValue result;
    double sum = 0;
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                args[0] = static_cast<double>(f.element);
                args[1] = static_cast<double>((x + y) & 511);
                args[2] = static_cast<double>(x);
                args[3] = static_cast<double>(y);
                Builtin_CallByIndex(nullptr, nullptr, result, 4, f.setIndex, pointers);
            }
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                args[0] = static_cast<double>(f.element);
                args[1] = static_cast<double>(x);
                args[2] = static_cast<double>(y);
                Builtin_CallByIndex(nullptr, nullptr, result, 3, f.getIndex, pointers);
                sum += static_cast<double>(result);
            }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kSide * kSide * 2);
}
BENCHMARK(BM_TilemapBuiltins);

// The peer: the same work on the cell array directly, with the same bounds and index checks.
void BM_CellArrayLoop(benchmark::State& state) {
    std::vector<uint32_t> cells(static_cast<size_t>(kSide) * kSide);
    const uint32_t tileCount = 1000;
    double sum = 0;
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t value = static_cast<uint32_t>((x + y) & 511);
                benchmark::DoNotOptimize(value);
                if (x < 0 || x >= kSide || y < 0 || y >= kSide) continue;
                if ((value & 0x7FFFF) >= tileCount) continue;
                cells[static_cast<size_t>(y) * kSide + x] = value;
            }
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                if (x < 0 || x >= kSide || y < 0 || y >= kSide) continue;
                sum += static_cast<double>(cells[static_cast<size_t>(y) * kSide + x]);
            }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kSide * kSide * 2);
}
BENCHMARK(BM_CellArrayLoop);

}  // namespace

BENCHMARK_MAIN();
