// Resource built-ins against their peers in the same run:
// - script_execute of a script id (through the built-in table, as compiled code calls a built-in)
//   against compiled code calling the same compiled script directly, both with the same two
//   arguments made the same way;
// - sprite_add of a 256 x 256 PNG (frames, page, box, masks; Mesa off-screen under
//   SDL_VIDEODRIVER=offscreen) against decoding the same file alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "platform/files.h"
#include "platform/gl/gpu_device.h"
#include "render/display.h"
#include "render/graphics.h"
#include "render/image_decode.h"
#include "render/texture_page.h"
#include "render/write_png.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/compiled_table.h"
#include "runtime/function_table.h"
#include "runtime/script.h"
#include "runtime/zsc.h"
#include "tools/gamedata/gamedata_writer.h"
#include "world/builtins_resource.h"
#include "support/gpu_window.h"

namespace {

}  // namespace

// Adds the first two arguments as doubles, so 2 and 3 leave 5 in result. Both script benchmarks
// run this one body: one reaches it by script id through the built-in table, the other calls
// zsc_Script_scr_add itself.
ZSC_SCRIPT(scr_add) { result = static_cast<double>(arg(0)) + static_cast<double>(arg(1)); }

namespace {

const char* const kCode[] = {"zsc_Script_scr_add"};

// The script table with scr_add at index 0, and the resource built-ins registered.
struct ScriptFixture {
    // Script_SetFileImage is handed a pointer into these bytes, so the image has to live as long
    // as the script table does. As a member it is destroyed only after the destructor's body has
    // cleared that pointer.
    gamedata::GameDataImage image;
    int32_t scriptExecute = -1;
    // Becomes true only at the constructor's last step. Each early return leaves it false, with
    // scriptExecute still -1.
    bool ok = false;

    ScriptFixture() {
        std::vector<std::string> missing;
        Code_SetCompiledTable(Compiled_BuildCodeTable(kCode, 1, &missing), 1);
        gamedata::GameDataWriter writer;
        writer.AddCode("zsc_Script_scr_add");
        writer.AddScript({"scr_add"});
        auto built = writer.Build();
        if (!built) return;
        // Moved into the member before any pointer is taken: the chunk, the file image and the
        // load below all refer to the member's bytes and not to the local, which dies with the
        // constructor.
        image = std::move(*built);
        const gamedata::ChunkInfo* scripts = image.Chunk("SCPT");
        Script_SetFileImage(image.bytes.data(), static_cast<int64_t>(image.bytes.size()));
        Script_Init();
        if (!Script_Load(image.bytes.data() + scripts->payloadOffset, scripts->size)) return;
        if (!Script_GetByIndex(0)->Prepare()) return;
        // The function table is emptied before the built-ins are registered, so the index found
        // next belongs to this registration.
        Function_Clear();
        ResourceWorld_Register();
        ok = Function_Find("script_execute", &scriptExecute);
    }
    ~ScriptFixture() {
        // The function and script tables are emptied first, then the file image pointer is
        // cleared, all while the image's bytes still exist.
        Function_Clear();
        Script_Free();
        Script_SetFileImage(nullptr, 0);
        Code_SetCompiledTable(nullptr, 0);
    }
};

void BM_ScriptExecuteById(benchmark::State& state) {
    ScriptFixture f;
    if (!f.ok) {
        state.SkipWithError("script table not built");
        return;
    }
    for (auto _ : state) {
        // The first value is the script's id, SCRIPT_ID_BASE plus index 0, and the other two are
        // the script's own arguments. That is why the call passes a count of 3 where the direct
        // call passes 2.
        RValue values[3] = {RValue(SCRIPT_ID_BASE), RValue(2.0), RValue(3.0)};
        RValue* args[] = {&values[0], &values[1], &values[2]};
        RValue result;
        Builtin_CallByIndex(nullptr, nullptr, result, 3, f.scriptExecute, args);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_ScriptExecuteById);

void BM_ScriptCalledDirectly(benchmark::State& state) {
    ScriptFixture f;
    for (auto _ : state) {
        // The values are built inside the timed loop, as in the benchmark by id, so their cost
        // falls on both sides.
        RValue values[2] = {RValue(2.0), RValue(3.0)};
        RValue* args[] = {&values[0], &values[1]};
        RValue result;
        result.kind = KIND_UNDEFINED;
        zsc_Script_scr_add(nullptr, nullptr, result, 2, args);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_ScriptCalledDirectly);

// A window and device for the sprite pages, and a 256 x 256 PNG in a scratch save folder.
struct SpriteFixture {
    testsupport::GpuWindow gpu;
    std::filesystem::path folder;
    // The PNG as read back from disk. It stays empty if the window or the write failed, and Ready
    // relies on that.
    std::string bytes;
    std::string error;

    SpriteFixture() {
        if (!gpu.Open(&error, 64, 64)) return;
        GR_D3D_InitGraphics();
        folder = std::filesystem::temp_directory_path() / "zanther_bench_resources";
        std::filesystem::create_directories(folder);
        const std::string save = folder.string() + "/";
        // The PNG is written under its bare name and read back from the scratch folder, so the
        // folders must be set before the write.
        Files_SetSaveFolder(save.c_str());
        Files_SetProgramFolder(save.c_str());
        std::vector<uint8_t> pixels(256 * 256 * 4);
        // The product repeats every 256 bytes and the shifted index changes every 512, so the two
        // halves of a 1024-byte row differ: byte 0 is 0, byte 1 is 37, byte 512 is 1.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 37) ^ (i >> 9));
        // Overwrites the alpha byte of each pixel: pixels 0, 5, 10 and so on become transparent
        // and the rest opaque, so the image has both kinds.
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = (i / 4) % 5 == 0 ? 0 : 255;
        if (!write_png_file("bench.png", pixels.data(), 256, 256)) {
            error = "could not write the PNG";
            return;
        }
        std::ifstream in(folder / "bench.png", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Ready() const { return gpu.Device() && !bytes.empty(); }
    ~SpriteFixture() {
        // Sprites and texture pages go while the window's device is still open.
        Sprite_Free();
        GR_Texture_FreeAll();
        gpu.Close();
        std::error_code ignored;
        // An empty path means the window never opened and no folder was made. The error_code
        // overload reports a failed removal without throwing a filesystem error out of the
        // destructor.
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

void BM_SpriteAdd256Png(benchmark::State& state) {
    SpriteFixture f;
    if (!f.Ready()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        const int32_t sprite = Sprite_Add("bench.png", 1, true, false, false, 0, 0);
        if (sprite < 0) {
            state.SkipWithError("sprite_add failed");
            break;
        }
        // Deletion is kept out of the time, yet it happens in each round so that sprites don't
        // pile up.
        state.PauseTiming();
        Sprite_Delete(sprite);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpriteAdd256Png)->Unit(benchmark::kMicrosecond);

void BM_Decode256Png(benchmark::State& state) {
    SpriteFixture f;
    if (!f.Ready()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        // Read as sprite_add reads it, then decode.
        std::ifstream in(f.folder / "bench.png", std::ios::binary);
        // The extra parentheses round the first iterator make this a variable; without them the
        // line would declare a function.
        std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int32_t w = 0, h = 0;
        std::string error;
        uint8_t* pixels =
            ReadPNG_DecodeImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &w, &h, &error);
        benchmark::DoNotOptimize(pixels);
        // The decoded buffer is released inside the timed loop, so its release counts towards the
        // decode time.
        ReadPNG_Free(pixels);
    }
}
BENCHMARK(BM_Decode256Png)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
