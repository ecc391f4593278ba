// The script side of the video player. Apart from passing calls on, video_draw keeps a surface
// and a buffer of the video's picture size and copies the current picture into that surface each
// time it is called, so that scripts draw the video as a surface.
#include "video/builtins_video.h"

#include <cstdint>
#include <iterator>
#include <vector>

#include "data/buffer_table.h"
#include "data/file_locations.h"
#include "render/surface.h"
#include "render/texture_page.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "video/video_frame.h"
#include "video/video_player.h"

namespace {

// What video_draw keeps between calls. The buffer lives in the script buffer table, but over
// a block of ours: a slot still holds our buffer exactly when its bytes are our block, so a
// script that deletes the index and makes a buffer of its own there never gets pictures written
// into it (or deleted).
struct DrawState {
    // Any negative index means that nothing is held. The code tests only the sign, so the starting
    // -4 and the -1 left by FreeDrawState work alike.
    int32_t surface = -4;
    int32_t buffer = -4;
    int32_t width = -4, height = -4;
    // The script buffer points straight into this memory, so the vector must not grow, move or be
    // released while that buffer exists.
    std::vector<uint8_t> block;
};
DrawState g_draw;

// Callers use this check instead of trusting the stored index. An empty block is ruled out first,
// because its data pointer may be null and could then match a buffer that has no bytes.
IBuffer* OurBuffer() {
    if (g_draw.buffer < 0 || g_draw.block.empty()) return nullptr;
    IBuffer* buffer = Buffer_Get(g_draw.buffer);
    return buffer && buffer->m_pData == g_draw.block.data() ? buffer : nullptr;
}

void DeleteBuffer() {
    // The buffer goes before the block: OurBuffer needs the block to recognise it, and a buffer
    // left in the table would point at released memory.
    if (OurBuffer()) Buffer_Free(g_draw.buffer);
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(g_draw.block);
    g_draw.buffer = -1;
}

// A fixed buffer of `bytes` bytes (alignment 1) over a new block of ours; -1 when it cannot be had.
int32_t MakeBuffer(int64_t bytes) {
    // The range check works on the 64-bit count, before it is narrowed to int32_t below.
    if (bytes <= 0 || bytes > BUFFER_MAX_SIZE) return -1;
    g_draw.block.assign(static_cast<size_t>(bytes), 0);
    const int32_t index =
        Buffer_CreateFromMemory(g_draw.block.data(), static_cast<int32_t>(bytes), false, eBuffer_Fixed, 1);
    // With the block emptied after a failure, OurBuffer returns null and no picture is copied.
    if (index < 0) std::vector<uint8_t>().swap(g_draw.block);
    return index;
}

void FreeDrawState() {
    // Scripts get the surface index from video_draw and may have freed it themselves, hence the
    // existence check.
    if (g_draw.surface >= 0 && GR_Surface_Exists(g_draw.surface)) GR_Surface_Free(g_draw.surface, true);
    g_draw.surface = -1;
    DeleteBuffer();
    g_draw.width = g_draw.height = -1;
}

void SetTriple(RValue& result, double a, double b, double c) {
    RefDynamicArrayOfRValue* array = Array_Create(&result, 3);
    *array->At(0) = a;
    *array->At(1) = b;
    *array->At(2) = c;
}

// A name found in the bundle is opened by its resolved path. When it is not there, or the path
// comes back empty or with an error, the name is passed on as given.
void F_VideoOpen(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = 0.0;
    const char* name = Arg_GetString(args, 0);
    if (!name) name = "";
    if (LoadSave_BundleFileExists(name)) {
        char path[1024];
        if (LoadSave_BundlePath(path, sizeof path, name) == 0 && path[0]) {
            Video_Open(path);
            return;
        }
    }
    Video_Open(name);
}

void F_VideoClose(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = 0.0;
    Video_Close();
}

// Returns an array of three: the open state, the surface and -1 when a picture was copied,
// otherwise three times -1. Surface and buffer are brought to the video's size before the copy.
void F_VideoDraw(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = 0.0;
    // Any state other than 0 releases the surface and the buffer, so no picture memory stays held.
    if (Video_GetOpenState() != 0) {
        FreeDrawState();
        SetTriple(result, -1, -1, -1);
        return;
    }
    // Also taken when a script freed the surface. The 1 by 1 size then differs from the video's,
    // so the block below makes the full size in the same call: 640 by 360 gives a buffer of 921600
    // bytes.
    if (g_draw.surface < 0 || !GR_Surface_Exists(g_draw.surface)) {
        g_draw.width = g_draw.height = 1;
        g_draw.surface = GR_Surface_Create(1, 1, -1, eSurfaceFormat_RGBA8Unorm);
        g_DebugConsole->Output("Surface Created!!! %d", g_draw.surface);
        if (g_draw.buffer >= 0) DeleteBuffer();
        g_draw.buffer = MakeBuffer(4);
        g_DebugConsole->Output("CreateBuffer!!! %d", g_draw.buffer);
    }
    const int32_t width = Video_GetWidth(), height = Video_GetHeight();
    // A size that is zero, negative or too large leaves the present surface and buffer as they
    // are.
    if (width > 0 && height > 0 && width <= VIDEO_MAX_SIDE && height <= VIDEO_MAX_SIDE &&
        (width != g_draw.width || height != g_draw.height)) {
        g_draw.width = width;
        g_draw.height = height;
        if (g_draw.surface >= 0 && GR_Surface_Exists(g_draw.surface)) {
            g_DebugConsole->Output("Surface Free");
            GR_Surface_Free(g_draw.surface, true);
        }
        if (g_draw.buffer >= 0) {
            g_DebugConsole->Output("Buffer delete");
            DeleteBuffer();
        }
        // The depth buffer switch is global, so it is turned off for this one surface and put back
        // at once.
        const bool depth = g_SurfaceDepthBuffers;
        g_SurfaceDepthBuffers = false;
        g_draw.surface = GR_Surface_Create(width, height, -1, eSurfaceFormat_RGBA8Unorm);
        g_SurfaceDepthBuffers = depth;
        // Widening the first factor makes the whole product 64-bit, and MakeBuffer then checks it
        // against the limit.
        const int64_t bytes = static_cast<int64_t>(width) * height * 4;
        g_draw.buffer = MakeBuffer(bytes);
        g_DebugConsole->Output("Surface Created!!! %d; W: %d H: %d\n", g_draw.surface, width, height);
        IBuffer* made = OurBuffer();
        g_DebugConsole->Output("CreateBuffer!!! %d; size: %d\n", g_draw.buffer, made ? made->m_size : 0);
    }
    // A buffer the script deleted is made again.
    IBuffer* buffer = OurBuffer();
    // This also retries a buffer that could not be made above. It uses the stored size, which the
    // surface was made with, since the video's own may have been refused.
    if (!buffer) {
        g_draw.buffer = MakeBuffer(static_cast<int64_t>(g_draw.width) * g_draw.height * 4);
        buffer = OurBuffer();
    }
    // When no picture is copied, the surface and buffer are kept for the next call.
    if (buffer && Video_CopyFrame(buffer->m_pData, g_draw.width, g_draw.height)) {
        VideoFrame_SetSurface(buffer, g_draw.surface);
        SetTriple(result, Video_GetOpenState(), g_draw.surface, -1);
        return;
    }
    SetTriple(result, -1, -1, -1);
}

void F_VideoPause(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = 0.0;
    Video_Pause();
}

void F_VideoResume(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = 0.0;
    Video_Resume();
}

void F_VideoSeekTo(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = 0.0;
    Video_SeekTo(Arg_GetReal(args, 0));
}

void F_VideoSetVolume(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = 0.0;
    Video_SetVolume(Arg_GetReal(args, 0));
}

void F_VideoEnableLoop(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = 0.0;
    // The script's number counts as true above 0.5, so 0.5 itself turns looping off.
    Video_SetLoop(Arg_GetReal(args, 0) > 0.5);
}

void F_VideoGetDuration(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = Video_GetDuration(); }
void F_VideoGetPosition(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = Video_GetPosition(); }
void F_VideoGetStatus(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = Video_GetStatus(); }
void F_VideoGetVolume(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = Video_GetVolume(); }
void F_VideoIsLooping(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = Video_IsLooping() ? 1.0 : 0.0;
}
void F_VideoGetFormat(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result = 0.0; }

// Each entry gives the script name, the function and its argument count. The functions listed with
// 1 read argument 0 without checking the count they are passed.
const BuiltinDef kVideoBuiltins[] = {
    {"video_open", F_VideoOpen, 1},
    {"video_close", F_VideoClose, 0},
    {"video_draw", F_VideoDraw, 0},
    {"video_pause", F_VideoPause, 0},
    {"video_resume", F_VideoResume, 0},
    {"video_seek_to", F_VideoSeekTo, 1},
    {"video_set_volume", F_VideoSetVolume, 1},
    {"video_enable_loop", F_VideoEnableLoop, 1},
    {"video_get_duration", F_VideoGetDuration, 0},
    {"video_get_position", F_VideoGetPosition, 0},
    {"video_get_status", F_VideoGetStatus, 0},
    {"video_get_volume", F_VideoGetVolume, 0},
    {"video_is_looping", F_VideoIsLooping, 0},
    {"video_get_format", F_VideoGetFormat, 0},
};

}  // namespace

void VideoBuiltins_Register() {
    Function_AddGroup(kVideoBuiltins, static_cast<int32_t>(std::size(kVideoBuiltins)));
}

void VideoBuiltins_Reset() {
    // Must come before the state is overwritten, or the indices would be lost with the surface and
    // buffer still alive.
    FreeDrawState();
    g_draw = DrawState{};
}

// Capacity, unlike size, shows the memory really held, so it tells whether the block was given
// back.
size_t VideoBuiltins_HeldBytesForTest() { return g_draw.block.capacity(); }
