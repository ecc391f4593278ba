#include "stdlib/builtins_gif.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "stdlib/gif_encoder.h"

namespace {

IGifSurfaceSource* s_surfaces = nullptr;
IGifBufferSink* s_buffers = nullptr;

// Open recordings by index; a freed slot is null and reused. The table doubles when full.
std::vector<std::unique_ptr<GifRecording>> s_gifs;

constexpr size_t kOutputBufferSize = 16384;

void Log(const char* format, const char* a = "", const char* b = "") {
    if (g_DebugConsole) g_DebugConsole->Output(format, a, b);
}

GifRecording* Find(double index) {
    if (!(index >= 0) || index >= static_cast<double>(s_gifs.size())) return nullptr;
    return s_gifs[static_cast<size_t>(index)].get();
}

int32_t TakeSlot() {
    for (size_t i = 0; i < s_gifs.size(); ++i) {
        if (!s_gifs[i]) return static_cast<int32_t>(i);
    }
    const size_t used = s_gifs.size();
    s_gifs.resize(std::max<size_t>(used * 2, 1));
    return static_cast<int32_t>(used);
}

// gif_open(width, height [, background colour])
void F_GifOpen(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc < 2) {
        Runtime_ReportError("gif_open: must specify dimensions for gif");
        return;
    }
    const double width = Arg_GetReal(args, 0);
    const double height = Arg_GetReal(args, 1);
    if (!(width >= 1 && width <= 65535 && height >= 1 && height <= 65535)) {
        g_DebugConsole->Output("gif_open - width and height must be 1 to 65535 (%g x %g)\n", width, height);
        return;
    }
    const int background = argc >= 3 ? Gif_FixedPaletteIndex(Arg_GetUInt32(args, 2)) : 0;
    auto recording = std::make_unique<GifRecording>();
    std::string error;
    if (!recording->Open(static_cast<int>(width), static_cast<int>(height), background, &error)) {
        Log("gif_open - %s\n", error.c_str());
        return;
    }
    const int32_t slot = TakeSlot();
    s_gifs[static_cast<size_t>(slot)] = std::move(recording);
    result = static_cast<double>(slot);
}

// The sample factor of a quality: 1 -> 30, 2 -> 10, 3 -> 1, 0 -> none, anything else 10.
int SampleFactor(int32_t quality) {
    switch (quality) {
        case 0: return 0;
        case 1: return 30;
        case 3: return 1;
        default: return 10;
    }
}

// gif_add_surface(gif, surface, delay [, x, y [, quality]])
void F_GifAddSurface(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc < 3) return;
    GifRecording* gif = Find(Arg_GetReal(args, 0));
    const int32_t surface = Arg_GetInt32(args, 1);
    const double delay = Arg_GetReal(args, 2);
    const int32_t x = argc >= 5 ? Arg_GetInt32(args, 3) : 0;
    const int32_t y = argc >= 5 ? Arg_GetInt32(args, 4) : 0;
    const int sampleFactor = argc >= 6 ? SampleFactor(Arg_GetInt32(args, 5)) : 10;
    if (!gif || !s_surfaces || !s_surfaces->SurfaceExists(surface)) return;
    const char* format = s_surfaces->SurfaceFormatName(surface);
    if (!format || std::string(format) != GIF_SURFACE_FORMAT) {
        Log("gif_add_surface - can't add surface with format %s, must be %s\n", format ? format : "(none)",
            GIF_SURFACE_FORMAT);
        return;
    }
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!s_surfaces->ReadSurface(surface, &width, &height, &pixels) || pixels.empty() ||
        pixels.size() < static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0))) {
        result = 0.0;  // nothing read back: no frame
        return;
    }
    const int frameDelay = std::isnan(delay) ? 0 : static_cast<int>(std::clamp(delay, 0.0, 65535.0));
    std::string error;
    if (!gif->AddFrame(pixels.data(), width, height, x, y, frameDelay, sampleFactor, &error)) {
        if (error == "Gif too small")
            Runtime_ReportError("Gif too small");
        else
            Log("gif_add_surface - %s\n", error.c_str());
        return;
    }
    result = 0.0;
}

// Finishes a recording into a new buffer; -1 with a log line when any step fails. The slot is
// freed either way.
int32_t FinishIntoBuffer(const char* name, double index) {
    GifRecording* gif = Find(index);
    if (!gif) return -1;
    std::unique_ptr<GifRecording> recording = std::move(s_gifs[static_cast<size_t>(index)]);
    std::string error;
    if (!recording->Finish(&error)) {
        Log("%s - the gif could not be written: %s\n", name, error.c_str());
        return -1;
    }
    if (!s_buffers) {
        Log("%s - %s\n", name, "no buffer service");
        return -1;
    }
    const int32_t buffer = s_buffers->Create(kOutputBufferSize);
    if (buffer < 0) {
        Log("%s - %s\n", name, "no buffer for the gif");
        return -1;
    }
    if (!s_buffers->Write(buffer, recording->Bytes().data(), recording->Bytes().size())) {
        s_buffers->Delete(buffer);
        Log("%s - %s\n", name, "the gif did not fit its buffer");
        return -1;
    }
    return buffer;
}

// gif_save(gif, file name)
void F_GifSave(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    const double index = Arg_GetReal(Arg_OrUndefined(args, argc, 0), 0);
    const std::string path = Arg_GetString(Arg_OrUndefined(args, argc, 1), 0);
    if (!Find(index)) return;
    const int32_t buffer = FinishIntoBuffer("gif_save", index);
    if (buffer < 0) return;
    const bool saved = s_buffers->Save(buffer, path.c_str());
    s_buffers->Delete(buffer);
    if (!saved) {
        Log("gif_save - the file %s was not written\n", path.c_str());
        return;
    }
    result = 0.0;
}

// gif_save_buffer(gif): the buffer now belongs to the script.
void F_GifSaveBuffer(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = static_cast<double>(FinishIntoBuffer("gif_save_buffer", Arg_GetReal(Arg_OrUndefined(args, argc, 0), 0)));
}

const BuiltinDef kGifBuiltins[] = {
    {"gif_add_surface", F_GifAddSurface, 3},
    {"gif_save", F_GifSave, 2},
    {"gif_save_buffer", F_GifSaveBuffer, 1},
    {"gif_open", F_GifOpen, -1},
};

}  // namespace

void Gif_SetSurfaceSource(IGifSurfaceSource* source) { s_surfaces = source; }
IGifSurfaceSource* Gif_GetSurfaceSource() { return s_surfaces; }
void Gif_SetBufferSink(IGifBufferSink* sink) { s_buffers = sink; }
IGifBufferSink* Gif_GetBufferSink() { return s_buffers; }

void Gif_CloseAll() { s_gifs.clear(); }

void GifBuiltins_Register() { Function_AddGroup(kGifBuiltins, static_cast<int32_t>(std::size(kGifBuiltins))); }
