/*
 * Records surfaces into animated GIFs that scripts refer to by a slot number. Opening puts a
 * recording in the slot table, each added frame is read back from a surface and handed to the
 * recording's encoder, and finishing moves the recording out of its slot into a new growable
 * buffer. Both save built-ins share that last step: one hands the buffer to the script, the other
 * writes it to a file and frees it. A recording can be finished just once, whether or not the
 * saving works. Failures give the script -1, mostly with a line on the debug console.
 */
#include "stdlib/builtins_gif.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "render/surface.h"
#include "render/surface_transfer.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "stdlib/gif_encoder.h"

namespace {

// Open recordings by index; a freed slot is null and reused. The table doubles when full.
std::vector<std::unique_ptr<GifRecording>> s_gifs;

// Only the starting size: the buffer is created as a growing one, so a longer GIF still fits.
constexpr size_t kOutputBufferSize = 16384;

// The empty defaults let a format with fewer than two %s be used: surplus arguments are ignored.
void Log(const char* format, const char* a = "", const char* b = "") {
    if (g_DebugConsole) g_DebugConsole->Output(format, a, b);
}

// ---- Surfaces and buffers -----------------------------------------------------------------------

// The name of the surface texture's format ("surface_rgba8unorm" for the readable one).
const char* SurfaceFormatName(int32_t surface) {
    int32_t width = 0, height = 0, format = -1;
    if (!GR_Surface_Describe(surface, &width, &height, &format)) return "surface_unknown";
    return GR_Surface_FormatName(format);
}

// The whole surface read back, rows top first, one little-endian word per pixel (red lowest,
// alpha highest); only four-byte pixels are read. False when nothing could be read.
bool ReadSurface(int32_t surface, int32_t* width, int32_t* height, std::vector<uint32_t>* pixels) {
    // Width and height are checked here because their product sizes the pixel vector. The outputs
    // are written only on success, so a caller's values stay as they were on false.
    int32_t w = 0, h = 0, format = -1;
    if (!GR_Surface_Describe(surface, &w, &h, &format) || format != eSurfaceFormat_RGBA8Unorm || w <= 0 || h <= 0)
        return false;
    uint8_t* bytes = GR_Surface_ReadPixels(surface);
    if (!bytes) return false;
    pixels->resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::memcpy(pixels->data(), bytes, pixels->size() * 4);
    // The read-back block is owned here and released with free, once its pixels are copied.
    std::free(bytes);
    *width = w;
    *height = h;
    return true;
}

// Appends the bytes to the buffer; false when a write fails.
bool WriteBuffer(int32_t buffer, const uint8_t* bytes, size_t count) {
    IBuffer* b = Buffer_Get(buffer);
    if (!b) return false;
    while (count > 0) {
        // WriteArray takes a 32-bit count, so more than INT32_MAX bytes go out in several writes.
        // Bytes written before a failing part stay in the buffer, and the caller has to discard
        // it.
        const int32_t part = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
        if (b->WriteArray(eBuffer_U8, bytes, part) != 0) return false;
        bytes += part;
        count -= static_cast<size_t>(part);
    }
    return true;
}

// ---- Recordings ------------------------------------------------------------------------------------

GifRecording* Find(double index) {
    // Written as !(index >= 0) so that NaN is refused too, before the cast, which would be
    // undefined for it. A fraction is cut off: 1.7 finds slot 1. A freed slot yields null, the
    // same as an index out of range.
    if (!(index >= 0) || index >= static_cast<double>(s_gifs.size())) return nullptr;
    return s_gifs[static_cast<size_t>(index)].get();
}

// Returns the first empty slot, growing the table 0, 1, 2, 4, 8 when all are taken; the old size
// is then the first new slot. The slot isn't marked as taken, so the caller must store its
// recording before the next call.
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
    // The limit is that of the 16-bit size fields in a GIF header. The negated form also turns
    // away NaN, which fails each comparison.
    if (!(width >= 1 && width <= 65535 && height >= 1 && height <= 65535)) {
        g_DebugConsole->Output("gif_open - width and height must be 1 to 65535 (%g x %g)\n", width, height);
        return;
    }
    const int background = argc >= 3 ? Gif_FixedPaletteIndex(Arg_GetUInt32(args, 2)) : 0;
    // The recording is opened before a slot is taken, so a failed open leaves the table unchanged.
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
    // The offset counts only as a pair: with four arguments the x is ignored and the frame goes to
    // 0, 0.
    const int32_t x = argc >= 5 ? Arg_GetInt32(args, 3) : 0;
    const int32_t y = argc >= 5 ? Arg_GetInt32(args, 4) : 0;
    const int sampleFactor = argc >= 6 ? SampleFactor(Arg_GetInt32(args, 5)) : 10;
    if (!gif || !GR_Surface_Exists(surface)) return;
    const char* format = SurfaceFormatName(surface);
    // Checked before the read-back so that a wrong format is logged and gives -1; ReadSurface
    // would refuse it as well, but that path gives 0 without a log line.
    if (!format || std::string(format) != GIF_SURFACE_FORMAT) {
        Log("gif_add_surface - can't add surface with format %s, must be %s\n", format ? format : "(none)",
            GIF_SURFACE_FORMAT);
        return;
    }
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!ReadSurface(surface, &width, &height, &pixels) || pixels.empty() ||
        pixels.size() < static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0))) {
        result = 0.0;  // nothing read back: no frame
        return;
    }
    // NaN is handled first because clamp passes it through and its cast to int is undefined.
    // Otherwise the delay is held to 0..65535 and its fraction dropped: 2.9 becomes 2.
    const int frameDelay = std::isnan(delay) ? 0 : static_cast<int>(std::clamp(delay, 0.0, 65535.0));
    std::string error;
    if (!gif->AddFrame(pixels.data(), width, height, x, y, frameDelay, sampleFactor, &error)) {
        // This one text from the encoder is raised as a script error, so it must match the
        // encoder's wording exactly; other failures are only logged.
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
    // Moving the pointer out empties the slot at once, and the local owner destroys the recording
    // on each return path. The cast cuts the index just as Find did, so both address the same
    // slot.
    std::unique_ptr<GifRecording> recording = std::move(s_gifs[static_cast<size_t>(index)]);
    std::string error;
    if (!recording->Finish(&error)) {
        Log("%s - the gif could not be written: %s\n", name, error.c_str());
        return -1;
    }
    const int32_t buffer = Buffer_Create(static_cast<int32_t>(kOutputBufferSize), eBuffer_Grow, 1);
    if (buffer < 0) {
        Log("%s - %s\n", name, "no buffer for the gif");
        return -1;
    }
    if (!WriteBuffer(buffer, recording->Bytes().data(), recording->Bytes().size())) {
        // No one else knows this buffer yet, so it would leak if it weren't freed here.
        Buffer_Free(buffer);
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
    IBuffer* b = Buffer_Get(buffer);
    const bool saved = b && b->Save(path.c_str(), 0, -1);  // through a temporary file, then renamed
    // The buffer was only a stage on the way to the file and goes away whether or not the save
    // worked. The recording is gone by now too, so the script can't retry a failed save.
    Buffer_Free(buffer);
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

// Emptying the table destroys the recordings and makes old indices invalid; the next gif_open
// starts again at slot 0.
void Gif_CloseAll() { s_gifs.clear(); }

void GifBuiltins_Register() { Function_AddGroup(kGifBuiltins, static_cast<int32_t>(std::size(kGifBuiltins))); }
