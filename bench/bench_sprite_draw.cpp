// Sprites per second through CSprite::Draw (frame resolution, frustum cull, page-entry draw) in
// whole frames on the window (Mesa off-screen under SDL_VIDEODRIVER=offscreen), 640 x 360, vsync
// off: 10,000 16 x 16 frames of one 256 x 256 page at ((37i) mod 624, (91i) mod 344). The peer in
// the same run is the page-entry draw alone (no sprite layer), the floor the sprite layer adds to;
// BM_LoveSprites runs the LOVE peer (bench/love_sprites/) on the same sprites.
//
// BM_DeviceFloor is the floor under both: the same frame with the 10,000 quads' vertices made
// once beforehand, so that a frame is the clear, one copy of the vertex bytes into the device's
// buffer, one draw of them with the state and program the sprites get (textured, vertex colours
// white, quads drawn as rectangles, the usual blend), the present and the wait. What it costs
// is the software rasteriser's own work on these sprites, which no change above the device can
// take away.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/display.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/texture_page_draw.h"
#include "render/vertex_format.h"
#include "support/gpu_window.h"
#include "love_peer.h"

namespace {

void Run(benchmark::State& state, bool throughSprite) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::string error;
    testsupport::GpuWindow window;
    if (!window.Open(&error, 640, 360)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GpuDevice* device = window.Device();
    GR_D3D_InitGraphics();
    g_RenderStateManager.SetInterpolation(false);
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    const int32_t page = GR_Texture_AddFromData(256, 256, pixels.data(), static_cast<int32_t>(pixels.size()));
    CSprite sprite;
    sprite.width = sprite.height = 16;
    sprite.name = "spr_bench";
    sprite.ownedEntries.resize(16);
    for (int32_t i = 0; i < 16; ++i) {
        sprite.ownedEntries[static_cast<size_t>(i)] = {static_cast<int16_t>((i % 16) * 16), 0, 16, 16, 0, 0, 16,
                                                       16, 16, 16, static_cast<int16_t>(page)};
        sprite.frames.push_back(&sprite.ownedEntries[static_cast<size_t>(i)]);
    }
    sprite.framesOwned = true;
    sprite.num_subimages = 16;
    sprite.ComputeRadius();
    auto frame = [&] {
        Start_Frame();
        GR_D3D_SetViewArea(0, 0, 640, 360, 0);
        Graphics::Clear(0xFF402010u, 1.0f, 0, 3);
        for (int32_t i = 0; i < count; ++i) {
            const float x = static_cast<float>((37 * i) % 624), y = static_cast<float>((91 * i) % 344);
            if (throughSprite) sprite.Draw(i & 15, x, y, 1, 1, 0, 0xFFFFFF, 1.0f);
            else GR_TPageEntry_Draw(sprite.frames[static_cast<size_t>(i & 15)], 0, 0, x, y, 1, 1, 0, 0xFFFFFF, 1.0f);
        }
        End_Frame(true, 0, 0);
        device->Finish();
    };
    frame();
    for (auto _ : state) frame();
    state.counters["sprites_per_second"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
    sprite.frames.clear();
    GR_Texture_FreeAll();
}

void BM_DeviceFloor(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::string error;
    testsupport::GpuWindow window;
    if (!window.Open(&error, 640, 360)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GpuDevice* device = window.Device();
    GR_D3D_InitGraphics();
    g_RenderStateManager.SetInterpolation(false);
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    const int32_t page = GR_Texture_AddFromData(256, 256, pixels.data(), static_cast<int32_t>(pixels.size()));
    Graphics::Texture* texture = GR_Texture_Get(page)->texture;
    // The vertices the sprite draw writes for these sprites: TL, TR, BR, BR, BL, TL of each.
    struct Vertex {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<size_t>(count) * 6);
    for (int32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>((37 * i) % 624), y = static_cast<float>((91 * i) % 344);
        const float u0 = static_cast<float>((i & 15) * 16) / 256.0f, u1 = u0 + 16.0f / 256.0f, v1 = 16.0f / 256.0f;
        const Vertex tl{u0, 0, 0xFFFFFFFFu, x, y, 0}, tr{u1, 0, 0xFFFFFFFFu, x + 16, y, 0},
            br{u1, v1, 0xFFFFFFFFu, x + 16, y + 16, 0}, bl{u0, v1, 0xFFFFFFFFu, x, y + 16, 0};
        for (const Vertex& v : {tl, tr, br, br, bl, tl}) vertices.push_back(v);
    }
    const size_t bytes = vertices.size() * sizeof(Vertex);
    const uint32_t buffer = device->CreateVertexBuffer(bytes, true);
    const int32_t n = static_cast<int32_t>(vertices.size());
    const auto* staged = reinterpret_cast<const uint8_t*>(vertices.data());
    auto frame = [&] {
        Start_Frame();
        GR_D3D_SetViewArea(0, 0, 640, 360, 0);
        Graphics::Clear(0xFF402010u, 1.0f, 0, 3);
        Graphics::FlushBatch();
        Graphics::SetTexture(0, texture);
        if (device->WriteVertexBuffer(buffer, 0, staged, bytes, true))
            Graphics::DrawVertexBuffer(PR_TRIANGLELIST, n, 0, VERTEX_TEX_COLOUR_POS, buffer, staged, true);
        End_Frame(true, 0, 0);
        device->Finish();
    };
    // The floor draws the sprites' picture: a frame of it against one drawn through CSprite::Draw.
    CSprite sprite;
    sprite.width = sprite.height = 16;
    sprite.name = "spr_bench";
    sprite.ownedEntries.resize(16);
    for (int32_t i = 0; i < 16; ++i) {
        sprite.ownedEntries[static_cast<size_t>(i)] = {static_cast<int16_t>(i * 16), 0, 16, 16, 0, 0, 16, 16, 16, 16,
                                                       static_cast<int16_t>(page)};
        sprite.frames.push_back(&sprite.ownedEntries[static_cast<size_t>(i)]);
    }
    sprite.framesOwned = true;
    sprite.num_subimages = 16;
    sprite.ComputeRadius();
    auto screen = [&] {
        Graphics::Texture* target = Graphics::ScreenTarget();
        uint8_t* read = Graphics::ReadTexturePixels(target, 0, 0, target->width, target->height);
        std::vector<uint8_t> copy(read, read ? read + static_cast<size_t>(target->width) * target->height * 4 : read);
        std::free(read);
        return copy;
    };
    Start_Frame();
    GR_D3D_SetViewArea(0, 0, 640, 360, 0);
    Graphics::Clear(0xFF402010u, 1.0f, 0, 3);
    for (int32_t i = 0; i < count; ++i)
        sprite.Draw(i & 15, static_cast<float>((37 * i) % 624), static_cast<float>((91 * i) % 344), 1, 1, 0, 0xFFFFFF,
                    1.0f);
    Graphics::FlushBatch();
    const std::vector<uint8_t> expected = screen();
    End_Frame(true, 0, 0);
    frame();
    Start_Frame();
    const std::vector<uint8_t> drawn = screen();
    End_Frame(false, 0, 0);
    sprite.frames.clear();
    if (expected.empty() || drawn != expected) {
        state.SkipWithError("the floor's frame differs from the sprites' frame");
        GR_Texture_FreeAll();
        return;
    }
    for (auto _ : state) frame();
    state.counters["sprites_per_second"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
    device->DeleteVertexBuffer(buffer);
    GR_Texture_FreeAll();
}

void BM_SpriteDraw(benchmark::State& state) { Run(state, true); }
void BM_PageEntryDraw(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_SpriteDraw)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageEntryDraw)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceFloor)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
LOVE_PEER_BENCHMARK(BM_LoveSprites, 10000);

}  // namespace

BENCHMARK_MAIN();
