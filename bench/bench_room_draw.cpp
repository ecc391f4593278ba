// Sprites per second through the room draw pass: rooms of 1,000, 10,000 and 50,000 instances on
// one layer, each drawing itself from its Draw event with draw_self, 16 x 16 frames of one
// 256 x 256 page, 640 x 360 window, vsync off (Mesa off-screen under SDL_VIDEODRIVER=offscreen).
// The whole frame is timed: Start_Frame, DrawRoom (application surface, layers, events, the copy
// to the window, GUI) and End_Frame with the present. BM_LoveSprites runs the peer program,
// bench/love_sprites/ (LÖVE drawing as many such sprites from one texture in the same window
// size and driver), in the same program.
// Without the application surface, the same rooms drawn straight into the screen.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "world/room_layers.h"
#include "assets/sprite.h"
#include "host/room_draw.h"
#include "platform/gl/gpu_device.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/render_state.h"
#include "render/surface.h"
#include "render/texture_page.h"
#include "runtime/code.h"
#include "runtime/context_vars.h"
#include "runtime/compiled_table.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/zsc.h"
#include "world/builtins_draw_sprite.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/step.h"
#include "support/bare_world.h"
#include "support/gpu_window.h"
#include "love_peer.h"

ZSC_EVENT(bench_obj, Draw, 0) { DrawSelf_Direct(self_ptr); }

namespace {

const char* const kCodeNames[] = {"zsc_Object_bench_obj_Draw_0"};

void Run(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const bool appSurface = state.range(1) != 0;
    std::string error;
    testsupport::GpuWindow window;
    if (!window.Open(&error, 640, 360)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GpuDevice* device = window.Device();
    GR_D3D_InitGraphics();
    g_RenderStateManager.SetInterpolation(false);

    // The world: one object with a Draw event, one room of 640 x 360 with one layer.
    std::vector<std::string> missing;
    CompiledScriptEntry* table = Compiled_BuildCodeTable(kCodeNames, 1, &missing);
    Code_SetCompiledTable(table, 1);
    Variable_InitTables(0, 0);
    Variable_Global_CreateObject(1);
    testsupport::BareWorld bare;
    auto* room = new CRoom();
    room->width = 640;
    room->height = 360;
    room->backgroundColour = 0x402010;
    bare.Enter(room);
    g_NewFormatGame = true;
    const int32_t object = Object_Add();
    Object_AddEvent(Object_Find(object), EVENT_DRAW, 0, new CCode(0));
    CreateObjectLists();

    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    const int32_t page = GR_Texture_AddFromData(256, 256, pixels.data(), static_cast<int32_t>(pixels.size()));
    auto* sprite = new CSprite();
    sprite->width = sprite->height = 16;
    sprite->ownedEntries.resize(16);
    for (int32_t i = 0; i < 16; ++i) {
        sprite->ownedEntries[static_cast<size_t>(i)] = {static_cast<int16_t>(i * 16), 0, 16, 16, 0, 0, 16,
                                                        16, 16, 16, static_cast<int16_t>(page)};
        sprite->frames.push_back(&sprite->ownedEntries[static_cast<size_t>(i)]);
    }
    sprite->framesOwned = true;
    sprite->num_subimages = 16;
    sprite->ComputeRadius();
    const int32_t spriteIndex = Sprite_Add(sprite, "spr_bench");

    RoomLayer* layer = Layer_Create(&room->layers, 0, "Instances");
    for (int32_t i = 0; i < count; ++i) {
        const float x = static_cast<float>((37 * i) % 624), y = static_cast<float>((91 * i) % 344);
        CInstance* instance = room->CreateInstance(x, y, object);
        instance->spriteIndex = spriteIndex;
        instance->imageIndex = static_cast<float>(i & 15);
        instance->imageSpeed = 0;
        Layer_AddInstance(room, layer, instance);
    }
    UpdateActiveLists();
    AppSurface() = AppSurfaceSettings();
    AppSurface().enabled = appSurface;

    auto frame = [&] {
        Start_Frame();
        DrawRoom();
        End_Frame(true, 0, 0);
        device->Finish();
    };
    frame();
    for (auto _ : state) frame();
    state.counters["sprites_per_second"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);

    bare.Close();
    Sprite_Free();
    GR_Surface_FreeAll();
    g_ApplicationSurface = -1;
    GR_Texture_FreeAll();
    Code_SetCompiledTable(nullptr, 0);
    Variable_FreeTables();
}

}  // namespace

// Second argument: 1 draws through the application surface (the default set-up), 0 straight
// into the screen (the share the surface and its copy to the window take).
BENCHMARK(Run)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
LOVE_PEER_BENCHMARK(BM_LoveSprites, 1000, 10000, 50000);
BENCHMARK_MAIN();
