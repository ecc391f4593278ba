// Cells per second of a 256 x 256 tilemap read and written through the tilemap_get and
// tilemap_set built-ins (called by index, as compiled code calls them, in the running room),
// against the peer: the same reads and writes as a loop over the cell array with its bounds
// checks. Each iteration sets every cell and reads it back.
// Tiles per second of a 64 x 64 tilemap drawn through the tile drawer into the batcher (staged,
// no device), against the peer: a plain loop writing the same six 24-byte vertices of each tile
// into a block. Both check the bytes they wrote against each other once before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/background.h"
#include "render/batcher.h"
#include "render/texture_page.h"
#include "render/tile_draw.h"
#include "render/vertex_format.h"
#include "render/views.h"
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

// ---- Drawing ----

constexpr int32_t kDrawSide = 64;
constexpr int32_t kTile = 16, kPage = 256, kColumns = kPage / kTile, kTiles = kColumns * kColumns;

// A 256 x 256 page of 16 x 16 tiles, a frame table mapping each tile to its own image, and a
// 64 x 64 tilemap of tiles 1..255 (no orientation bits), drawn at (8, 4).
struct DrawFixture {
    DrawFixture() {
        // Room for every vertex of the map in one batch (a growing batch starts afresh).
        Graphics::AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_TEX_COLOUR_POS, kDrawSide * kDrawSide * 6);
        Graphics::FlushBatch();
        std::vector<uint8_t> pixels(static_cast<size_t>(kPage) * kPage * 4, 0xFF);
        page = GR_Texture_AddFromData(kPage, kPage, pixels.data(), static_cast<int32_t>(pixels.size()));
        entry.width = entry.croppedWidth = entry.frameWidth = kPage;
        entry.height = entry.croppedHeight = entry.frameHeight = kPage;
        entry.texturePage = static_cast<int16_t>(page);
        set.entry = &entry;
        set.tileWidth = set.tileHeight = kTile;
        set.tileColumns = kColumns;
        set.framesPerTile = 1;
        set.tileCount = kTiles;
        for (uint32_t t = 0; t < static_cast<uint32_t>(kTiles); ++t) table.push_back(t);
        set.frameTable = reinterpret_cast<const uint8_t*>(table.data());
        for (int32_t i = 0; i < kDrawSide * kDrawSide; ++i) cells.push_back(static_cast<uint32_t>(i % 255 + 1));
        g_ViewClipRect = ViewClipRect{};
    }
    ~DrawFixture() {
        Graphics::FlushBatch();
        set.entry = nullptr;
        set.frameTable = nullptr;
        GR_Texture_FreeAll();
    }
    void Draw() const {
        GR_Tilemap_Draw(&set, cells.data(), kDrawSide, kDrawSide, 0xFFFFFFFFu, 0.0f, 8.0f, 4.0f, 0.5f);
    }
    // The peer's loop: the same cells, lookups and vertices into out.
    size_t PlainDraw(uint8_t* out) const {
        struct Vertex {
            float u, v;
            uint32_t colour;
            float x, y, z;
        };
        static_assert(sizeof(Vertex) == 24);
        const TexturePage* p = GR_Texture_Get(page);
        const float iw = p->inverseTextureWidth, ih = p->inverseTextureHeight;
        const uint32_t* cell = cells.data();
        const uint32_t* frames = table.data();
        auto* v = reinterpret_cast<Vertex*>(out);
        for (int32_t r = 0; r < kDrawSide; ++r)
            for (int32_t c = 0; c < kDrawSide; ++c) {
                const uint32_t index = cell[r * kDrawSide + c] & 0x7FFFF;
                if (index == 0 || index >= static_cast<uint32_t>(kTiles)) continue;
                const uint32_t tile = frames[index];
                if (tile == 0) continue;
                const int32_t px = static_cast<int32_t>(tile % kColumns) * kTile;
                const int32_t py = static_cast<int32_t>(tile / kColumns) * kTile;
                const float x0 = 8.0f + c * 16.0f, y0 = 4.0f + r * 16.0f, x1 = x0 + 16.0f, y1 = y0 + 16.0f;
                const float u0 = px * iw, v0 = py * ih, u1 = (px + kTile) * iw, v1 = (py + kTile) * ih;
                const Vertex tl{u0, v0, 0xFFFFFFFFu, x0, y0, 0.5f}, tr{u1, v0, 0xFFFFFFFFu, x1, y0, 0.5f};
                const Vertex br{u1, v1, 0xFFFFFFFFu, x1, y1, 0.5f}, bl{u0, v1, 0xFFFFFFFFu, x0, y1, 0.5f};
                v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
                v += 6;
            }
        return static_cast<size_t>(reinterpret_cast<uint8_t*>(v) - out);
    }
    int32_t page = -1;
    TPageEntry entry{};
    CBackground set;
    std::vector<uint32_t> table, cells;
};

// Whether the drawer stages exactly the bytes the plain loop writes.
bool SameVertices(const DrawFixture& f) {
    std::vector<uint8_t> plain(static_cast<size_t>(kDrawSide) * kDrawSide * 6 * 24);
    const size_t bytes = f.PlainDraw(plain.data());
    Graphics::FlushBatch();
    f.Draw();
    const Graphics::PendingBatch& b = Graphics::g_PendingBatch;
    const bool same = static_cast<size_t>(b.count) * 24 == bytes && std::memcmp(b.staging, plain.data(), bytes) == 0;
    Graphics::FlushBatch();
    return same;
}

void BM_TilemapDraw(benchmark::State& state) {
    DrawFixture f;
    if (!SameVertices(f)) {
        state.SkipWithError("the drawer and the plain loop wrote different vertices");
        return;
    }
    for (auto _ : state) {
        f.Draw();
        benchmark::ClobberMemory();
        Graphics::FlushBatch();
    }
    state.SetItemsProcessed(state.iterations() * kDrawSide * kDrawSide);
}
BENCHMARK(BM_TilemapDraw)->Unit(benchmark::kMicrosecond);

void BM_TilemapDrawPlainLoop(benchmark::State& state) {
    DrawFixture f;
    std::vector<uint8_t> block(static_cast<size_t>(kDrawSide) * kDrawSide * 6 * 24);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.PlainDraw(block.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDrawSide * kDrawSide);
}
BENCHMARK(BM_TilemapDrawPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
