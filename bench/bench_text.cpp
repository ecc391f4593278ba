// Glyphs per second of draw_text against the same number of quads written straight into the
// batcher, through whole frames on the window (Mesa off-screen under SDL_VIDEODRIVER=offscreen),
// 640 x 360. Text: 50 lines of 40 characters in a page font of 8 x 12 glyphs (2,000 glyph quads
// per frame, line breaking and measuring included). Quads: 2,000 pre-made six-vertex quads of the
// same page copied into the batch. Each frame is finished on the GPU before the next starts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/font.h"
#include "render/graphics.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/text.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"
#include "support/gpu_window.h"

namespace {

constexpr int32_t kLines = 50, kColumns = 40;

struct Scene {
    testsupport::GpuWindow gpu;
    int32_t page = -1;
    std::string error;

    bool Open() {
        if (!gpu.Open(&error, 640, 360)) return false;
        GR_D3D_InitGraphics();
        g_RenderStateManager.SetInterpolation(false);
        std::vector<uint8_t> pixels(256 * 256 * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        page = GR_Texture_AddFromData(256, 256, pixels.data(), static_cast<int32_t>(pixels.size()));
        return true;
    }
    // Opens the scene, or skips the benchmark with the reason.
    bool OpenFor(benchmark::State& state) {
        if (Open()) return true;
        state.SkipWithError(error.c_str());
        return false;
    }
    void Close() {
        Font_Free();
        GR_Text_Free();
        GR_Texture_FreeAll();
        gpu.Close();
    }
    void Frame(auto&& draw) {
        Start_Frame();
        Graphics::Clear(0xFF402010u, 1.0f, 0, 3);
        draw();
        End_Frame(true, 0, 0);
        gpu.Device()->Finish();
    }
};

// The font both text benchmarks draw with (26 glyphs on the scene's page, made current) and the
// page of text they draw.
std::string SetFontAndText(Scene& scene) {
    Font_Init();
    std::vector<std::vector<uint8_t>> glyphs;
    for (int32_t c = 'a'; c <= 'z'; ++c) {
        const int32_t i = c - 'a';
        FontGlyph g{static_cast<uint16_t>(c), static_cast<uint16_t>((i % 16) * 10 + 1),
                    static_cast<uint16_t>((i / 16) * 14 + 1), 8, 12, 9, 0, 0};
        const auto* b = reinterpret_cast<const uint8_t*>(&g);
        glyphs.emplace_back(b, b + sizeof g);
    }
    auto font = std::make_unique<CFontZN>();
    font->InitFromDescription("bench", 12, false, false, 'a', 'z', 1, 1, scene.page, 256, 256, std::move(glyphs));
    GR_Text_SetFont(Font_Append(std::move(font)));
    std::string text;
    for (int32_t line = 0; line < kLines; ++line) {
        for (int32_t col = 0; col < kColumns; ++col) text += static_cast<char>('a' + (line * 7 + col) % 26);
        text += '\n';
    }
    return text;
}

void BM_DrawText(benchmark::State& state) {
    Scene scene;
    if (!scene.OpenFor(state)) return;
    const std::string text = SetFontAndText(scene);
    auto draw = [&] { GR_Text_Draw(4, 2, text.c_str(), 7, -1); };
    scene.Frame(draw);
    for (auto _ : state) scene.Frame(draw);
    state.counters["glyphs_per_second"] =
        benchmark::Counter(kLines * kColumns, benchmark::Counter::kIsIterationInvariantRate);
    scene.Close();
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMillisecond)->UseRealTime();

// A floor of the text row: the very quads draw_text makes for the page (its vertices taken from
// the batch once, in the draw colour), copied into the batcher as BM_BatcherQuads copies its own.
// What the rasteriser does for them draw_text cannot do without; BM_DrawText against this is the
// line breaking, measuring, glyph lookup and quad writing against a copy of ready quads.
// BM_BatcherQuads' quads are opaque white (the rasteriser leaves out the colour) and sample the
// page at other texels, so that this floor is slower than that peer.
void BM_TextQuadsFloor(benchmark::State& state) {
    Scene scene;
    if (!scene.OpenFor(state)) return;
    const std::string text = SetFontAndText(scene);
    std::vector<uint8_t> quads;
    Graphics::Texture* texture = nullptr;
    scene.Frame([&] {
        GR_Text_Draw(4, 2, text.c_str(), 7, -1);
        const Graphics::PendingBatch& batch = Graphics::g_PendingBatch;
        quads.assign(batch.staging, batch.staging + static_cast<size_t>(batch.count) * static_cast<size_t>(batch.stride));
        texture = batch.texture;
    });
    if (quads.size() != static_cast<size_t>(kLines * kColumns) * 6 * 24) {
        state.SkipWithError("draw_text made other quads than one a glyph");
        return;
    }
    auto draw = [&] {
        for (int32_t q = 0; q < kLines * kColumns; ++q) {
            void* v = Graphics::AllocVerts(PR_TRIANGLELIST, texture, VERTEX_TEX_COLOUR_POS, 6);
            std::memcpy(v, &quads[static_cast<size_t>(q) * 6 * 24], 6 * 24);
        }
    };
    scene.Frame(draw);
    for (auto _ : state) scene.Frame(draw);
    state.counters["quads_per_second"] =
        benchmark::Counter(kLines * kColumns, benchmark::Counter::kIsIterationInvariantRate);
    scene.Close();
}
BENCHMARK(BM_TextQuadsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatcherQuads(benchmark::State& state) {
    Scene scene;
    if (!scene.OpenFor(state)) return;
    TexturePage* record = GR_Texture_Get(scene.page);
    // The same 2,000 quads the text makes, made once: {u, v, colour, x, y, z} x 6.
    std::vector<uint8_t> quads(static_cast<size_t>(kLines * kColumns) * 6 * 24);
    for (int32_t q = 0; q < kLines * kColumns; ++q) {
        const float x0 = 4.0f + static_cast<float>(q % kColumns) * 9, y0 = 2.0f + static_cast<float>(q / kColumns) * 7;
        const float xs[6] = {x0, x0 + 10, x0 + 10, x0 + 10, x0, x0}, ys[6] = {y0, y0, y0 + 14, y0 + 14, y0 + 14, y0};
        for (int32_t v = 0; v < 6; ++v) {
            const float vert[6] = {xs[v] / 256.0f, ys[v] / 256.0f, 0, xs[v], ys[v], 0};
            uint8_t* at = &quads[(static_cast<size_t>(q) * 6 + static_cast<size_t>(v)) * 24];
            std::memcpy(at, vert, 24);
            const uint32_t colour = 0xFFFFFFFFu;
            std::memcpy(at + 8, &colour, 4);
        }
    }
    auto draw = [&] {
        for (int32_t q = 0; q < kLines * kColumns; ++q) {
            void* v = Graphics::AllocVerts(PR_TRIANGLELIST, record->texture, VERTEX_TEX_COLOUR_POS, 6);
            std::memcpy(v, &quads[static_cast<size_t>(q) * 6 * 24], 6 * 24);
        }
    };
    scene.Frame(draw);
    for (auto _ : state) scene.Frame(draw);
    state.counters["quads_per_second"] =
        benchmark::Counter(kLines * kColumns, benchmark::Counter::kIsIterationInvariantRate);
    scene.Close();
}
BENCHMARK(BM_BatcherQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
