/*
 * Brings up an OpenGL context on an SDL window, loads its entry points and handles swapping and
 * reading back the window's image. The attributes must be prepared before the window is created,
 * because SDL applies them at that point; Create then makes the context, makes it current and only
 * afterwards loads functions and queries limits. Each failure in Create returns null, and the
 * half-built device cleans up through its destructor. Calls that use GL expect the context to be
 * current on the calling thread.
 */
#include "platform/gl/gpu_device.h"

#include <SDL.h>

#include "platform/gl/gl_functions.h"

#include <cstdio>
#include <cstring>

#include "platform/window.h"

#ifndef GL_CLIP_ORIGIN
#define GL_UPPER_LEFT 0x8CA2
#define GL_ZERO_TO_ONE 0x935F
#endif

namespace {

template <typename T>
bool Load(T& slot, const char* name) {
    slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return slot != nullptr;
}

bool HasExtension(const GpuDevice::Functions*, const char*);

// Shared by the whole process and read only inside Create, so changing it leaves existing devices
// as they are.
bool s_clipControlAllowed = true;

}  // namespace

void GpuDevice::AllowClipControl(bool allowed) {
    s_clipControlAllowed = allowed;
}

bool GpuDevice_PrepareWindowAttributes(std::string* error) {
    SDL_GL_ResetAttributes();
    // The chain stops at the first refused attribute, so SDL_GetError below describes that one.
    const bool ok = SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE) == 0 &&
                    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3) == 0 &&
                    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3) == 0 &&
                    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG) == 0 &&
                    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) == 0 &&
                    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8) == 0 && SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8) == 0 &&
                    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8) == 0 && SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8) == 0 &&
                    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24) == 0 && SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8) == 0;
    if (!ok && error) *error = SDL_GetError();
    return ok;
}

GpuDevice::~GpuDevice() {
    if (!m_context) return;
    // Deleting GL objects needs their context current, so this comes before the context goes. A
    // device that failed early in Create may have no function table or back end yet.
    if (m_gl && m_backEnd && MakeCurrent()) ReleaseBackEnd();
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
}

std::unique_ptr<GpuDevice> GpuDevice::Create(PlatformWindow& window, std::string* error) {
    auto fail = [error](const std::string& reason) -> std::unique_ptr<GpuDevice> {
        if (error) *error = reason;
        return nullptr;
    };
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window.NativeHandle());
    if (!sdlWindow) return fail("the window has no system window");
    if (!(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL)) return fail("the window was not made for OpenGL");

    // Owned from here on, so every later failure return also deletes a context already made.
    std::unique_ptr<GpuDevice> device(new GpuDevice());
    device->m_window = sdlWindow;
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (!context) return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    device->m_context = context;
    if (SDL_GL_MakeCurrent(sdlWindow, context) != 0) return fail(std::string("cannot make the context current: ") + SDL_GetError());

    device->m_gl = std::make_unique<Functions>();
    Functions& gl = *device->m_gl;
    bool loaded = true;
// Load stands left of && so that it still runs after an earlier miss; swapped, the first miss
// would skip the remaining slots.
#define ZGL_LOAD(type, member, name) loaded = Load(gl.member, #name) && loaded;
    ZGL_FUNCTIONS(ZGL_LOAD)
#undef ZGL_LOAD
    if (!loaded) return fail("the OpenGL driver lacks a core entry point");

    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3))
        return fail("OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " is below 3.3");
    device->m_major = major;
    device->m_minor = minor;
    // GetString can return null, which a std::string must not be assigned from.
    if (const GLubyte* name = gl.GetString(GL_RENDERER)) device->m_renderer = reinterpret_cast<const char*>(name);

    // Clip control: core from 4.5, an extension before.
    if (s_clipControlAllowed && (major > 4 || (major == 4 && minor >= 5) || HasExtension(&gl, "GL_ARB_clip_control"))) {
        // Optional, unlike the core set: a miss leaves m_clipControl false and creation goes on.
        // The version or extension is tested first because some platforms return a non-null
        // address for functions the context does not support.
        if (Load(gl.ClipControl, "glClipControl")) {
            gl.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
            device->m_clipControl = true;
        }
    }
    GLint maxSize = 0, maxSamples = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // 32768 becomes 16384, 8192 stays, and a failed query that leaves 0 gives 2048.
    device->m_maxTextureSize = maxSize > 16384 ? 16384 : (maxSize > 0 ? maxSize : 2048);
    device->m_maxSamples = maxSamples;
    device->SetSwapInterval(0);
    return device;
}

namespace {

bool HasExtension(const GpuDevice::Functions* gl, const char* name) {
    GLint count = 0;
    gl->GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        // A core profile has no single extension string, so names are fetched by index and
        // compared whole; a longer name with the same beginning does not match.
        const GLubyte* ext = gl->GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (ext && std::strcmp(reinterpret_cast<const char*>(ext), name) == 0) return true;
    }
    return false;
}

}  // namespace

bool GpuDevice::MakeCurrent() {
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(m_window), static_cast<SDL_GLContext>(m_context)) == 0;
}

bool GpuDevice::SetSwapInterval(int32_t interval) {
    if (interval < 0) interval = 0;
    if (SDL_GL_SetSwapInterval(interval) != 0) return false;
    // Recorded only once the driver accepts, so a refusal keeps the previous value.
    m_swapInterval = interval;
    return true;
}

void GpuDevice::DrawableSize(int32_t* width, int32_t* height) const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void GpuDevice::Present() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
}

// Call before Present: after a swap the back buffer's contents are undefined.
std::vector<uint8_t> GpuDevice::ReadBackBuffer(int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    DrawableSize(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
    std::vector<uint8_t> pixels;
    if (w <= 0 || h <= 0) return pixels;
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    m_gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The bind above went around the back end, so its record of a bound target no longer holds.
    if (m_backEnd) m_backEnd->targetBound = false;
    m_gl->ReadBuffer(GL_BACK);
    // Rows must be packed as tightly as the vector was sized. With an alignment of 8, a width of 3
    // would pad 12-byte rows to 16 and write past the end.
    m_gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl->ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The window's rows come bottom-up; hand them back top-down.
    const size_t stride = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> row(stride);
    // Swaps mirrored rows up to the middle: with h = 5, rows 0 and 4, then 1 and 3, while row 2
    // stays.
    for (int32_t y = 0; y < h / 2; ++y) {
        uint8_t* top = pixels.data() + static_cast<size_t>(y) * stride;
        uint8_t* bottom = pixels.data() + static_cast<size_t>(h - 1 - y) * stride;
        std::memcpy(row.data(), top, stride);
        std::memcpy(top, bottom, stride);
        std::memcpy(bottom, row.data(), stride);
    }
    return pixels;
}

