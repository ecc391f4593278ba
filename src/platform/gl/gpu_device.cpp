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

bool s_clipControlAllowed = true;

}  // namespace

void GpuDevice::AllowClipControl(bool allowed) {
    s_clipControlAllowed = allowed;
}

bool GpuDevice_PrepareWindowAttributes(std::string* error) {
    SDL_GL_ResetAttributes();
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
    if (m_gl && m_backEnd && MakeCurrent()) ReleaseBackEnd();
    if (m_gl && (m_quadProgram || m_quadVertexArray || m_quadBuffer) && MakeCurrent()) {
        if (m_quadProgram) m_gl->DeleteProgram(m_quadProgram);
        if (m_quadVertexArray) m_gl->DeleteVertexArrays(1, &m_quadVertexArray);
        if (m_quadBuffer) m_gl->DeleteBuffers(1, &m_quadBuffer);
    }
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

    std::unique_ptr<GpuDevice> device(new GpuDevice());
    device->m_window = sdlWindow;
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (!context) return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    device->m_context = context;
    if (SDL_GL_MakeCurrent(sdlWindow, context) != 0) return fail(std::string("cannot make the context current: ") + SDL_GetError());

    device->m_gl = std::make_unique<Functions>();
    Functions& gl = *device->m_gl;
    bool loaded = true;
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
    if (const GLubyte* name = gl.GetString(GL_RENDERER)) device->m_renderer = reinterpret_cast<const char*>(name);

    // Clip control: core from 4.5, an extension before.
    if (s_clipControlAllowed && (major > 4 || (major == 4 && minor >= 5) || HasExtension(&gl, "GL_ARB_clip_control"))) {
        if (Load(gl.ClipControl, "glClipControl")) {
            gl.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
            device->m_clipControl = true;
        }
    }
    GLint maxSize = 0, maxSamples = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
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
    m_swapInterval = interval;
    return true;
}

void GpuDevice::DrawableSize(int32_t* width, int32_t* height) const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window), &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void GpuDevice::Clear(float r, float g, float b, float a) {
    int32_t width = 0, height = 0;
    DrawableSize(&width, &height);
    m_gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_gl->Disable(GL_SCISSOR_TEST);
    m_gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_gl->Viewport(0, 0, width, height);
    m_gl->ClearColor(r, g, b, a);
    m_gl->Clear(GL_COLOR_BUFFER_BIT);
}

void GpuDevice::Present() {
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(m_window));
}

std::vector<uint8_t> GpuDevice::ReadBackBuffer(int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    DrawableSize(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
    std::vector<uint8_t> pixels;
    if (w <= 0 || h <= 0) return pixels;
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    m_gl->BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_gl->ReadBuffer(GL_BACK);
    m_gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl->ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The window's rows come bottom-up; hand them back top-down.
    const size_t stride = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> row(stride);
    for (int32_t y = 0; y < h / 2; ++y) {
        uint8_t* top = pixels.data() + static_cast<size_t>(y) * stride;
        uint8_t* bottom = pixels.data() + static_cast<size_t>(h - 1 - y) * stride;
        std::memcpy(row.data(), top, stride);
        std::memcpy(top, bottom, stride);
        std::memcpy(bottom, row.data(), stride);
    }
    return pixels;
}

namespace {

const char* GlErrorName(GLenum code) {
    switch (code) {
        case GL_INVALID_ENUM: return "invalid enum";
        case GL_INVALID_VALUE: return "invalid value";
        case GL_INVALID_OPERATION: return "invalid operation";
        case GL_OUT_OF_MEMORY: return "out of memory";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "invalid framebuffer operation";
        default: return "unknown error";
    }
}

// Takes every error GL has queued; "" when there was none. The count is bounded because a lost
// context may keep answering with an error.
std::string TakeGlErrors(const GpuDevice::Functions& gl) {
    std::string text;
    for (int32_t i = 0; i < 16; ++i) {
        const GLenum code = gl.GetError();
        if (code == GL_NO_ERROR) break;
        char line[64];
        std::snprintf(line, sizeof line, "%sGL error 0x%04X (%s)", text.empty() ? "" : ", ", code, GlErrorName(code));
        text += line;
    }
    return text;
}

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

// Corners of the unit square as a triangle strip; the vertex shader places them on the rectangle.
constexpr float kQuadCorners[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// u_rect: x, y, width, height in window pixels (top-left origin). u_target: drawable width and
// height, and the sign that turns "down the window" into clip space (+1 with an upper-left clip
// origin, -1 with GL's own lower-left one).
const char* const kQuadVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_corner;
uniform vec4 u_rect;
uniform vec3 u_target;
out vec2 v_texcoord;
void main() {
    vec2 pixel = u_rect.xy + a_corner * u_rect.zw;
    vec2 clip = pixel / u_target.xy * 2.0 - 1.0;
    gl_Position = vec4(clip.x, clip.y * u_target.z, 0.0, 1.0);
    v_texcoord = a_corner;
}
)";

const char* const kQuadFragmentShader = R"(#version 330 core
uniform sampler2D u_texture;
in vec2 v_texcoord;
out vec4 o_colour;
void main() {
    o_colour = texture(u_texture, v_texcoord);
}
)";

GLuint CompileShader(const GpuDevice::Functions& gl, GLenum kind, const char* source, std::string* error) {
    GLuint shader = gl.CreateShader(kind);
    if (!shader) {
        Fail(error, "cannot create a shader: " + TakeGlErrors(gl));
        return 0;
    }
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char log[1024] = {};
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        gl.DeleteShader(shader);
        Fail(error, std::string("the quad shader does not compile: ") + log);
        return 0;
    }
    return shader;
}

}  // namespace

uint32_t GpuDevice::CreateTexture(int32_t width, int32_t height, const uint8_t* rgba, bool linear, std::string* error) {
    if (width <= 0 || height <= 0 || !rgba) {
        Fail(error, "a texture needs pixels and a positive size");
        return 0;
    }
    const Functions& gl = *m_gl;
    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) {
        Fail(error, "a " + std::to_string(width) + "x" + std::to_string(height) +
                        " texture is larger than the device's limit of " + std::to_string(maxSize));
        return 0;
    }
    TakeGlErrors(gl);  // earlier errors are not this texture's

    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Row 0 of the pixels goes to texture row 0, which texture coordinate 0 samples.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    gl.BindTexture(GL_TEXTURE_2D, 0);

    const std::string glError = TakeGlErrors(gl);
    if (!texture || !glError.empty()) {
        if (texture) gl.DeleteTextures(1, &texture);
        Fail(error, "cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " texture: " +
                        (glError.empty() ? std::string("no texture name") : glError));
        return 0;
    }
    return texture;
}

void GpuDevice::DestroyTexture(uint32_t texture) {
    if (!texture) return;
    GLuint name = texture;
    m_gl->DeleteTextures(1, &name);
}

bool GpuDevice::MakeQuadProgram(std::string* error) {
    const Functions& gl = *m_gl;
    TakeGlErrors(gl);
    GLuint vertex = CompileShader(gl, GL_VERTEX_SHADER, kQuadVertexShader, error);
    if (!vertex) return false;
    GLuint fragment = CompileShader(gl, GL_FRAGMENT_SHADER, kQuadFragmentShader, error);
    if (!fragment) {
        gl.DeleteShader(vertex);
        return false;
    }
    GLuint program = gl.CreateProgram();
    if (program) {
        gl.AttachShader(program, vertex);
        gl.AttachShader(program, fragment);
        gl.LinkProgram(program);
    }
    // The program keeps what it needs; the shader objects go once it is linked.
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    GLint linked = GL_FALSE;
    if (program) gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[1024] = {};
        if (program) {
            gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
            gl.DeleteProgram(program);
        }
        return Fail(error, std::string("the quad program does not link: ") + log);
    }

    GLuint vertexArray = 0, buffer = 0;
    gl.GenVertexArrays(1, &vertexArray);
    gl.GenBuffers(1, &buffer);
    gl.BindVertexArray(vertexArray);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kQuadCorners, kQuadCorners, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    gl.EnableVertexAttribArray(0);
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);

    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "u_texture"), 0);
    gl.UseProgram(0);
    const GLint rectLocation = gl.GetUniformLocation(program, "u_rect");
    const GLint targetLocation = gl.GetUniformLocation(program, "u_target");

    const std::string glError = TakeGlErrors(gl);
    if (!vertexArray || !buffer || rectLocation < 0 || targetLocation < 0 || !glError.empty()) {
        gl.DeleteProgram(program);
        if (vertexArray) gl.DeleteVertexArrays(1, &vertexArray);
        if (buffer) gl.DeleteBuffers(1, &buffer);
        return Fail(error, "cannot set up the quad program: " + (glError.empty() ? std::string("missing objects") : glError));
    }
    m_quadProgram = program;
    m_quadVertexArray = vertexArray;
    m_quadBuffer = buffer;
    m_quadRectLocation = rectLocation;
    m_quadTargetLocation = targetLocation;
    return true;
}

bool GpuDevice::DrawTexturedQuad(uint32_t texture, float x, float y, float width, float height, std::string* error) {
    if (!texture) return Fail(error, "no texture to draw");
    if (!m_quadProgram && !MakeQuadProgram(error)) return false;
    int32_t targetWidth = 0, targetHeight = 0;
    DrawableSize(&targetWidth, &targetHeight);
    if (targetWidth <= 0 || targetHeight <= 0) return true;  // nothing to draw into (minimised)

    const Functions& gl = *m_gl;
    TakeGlErrors(gl);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, targetWidth, targetHeight);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    gl.UseProgram(m_quadProgram);
    gl.Uniform4f(m_quadRectLocation, x, y, width, height);
    gl.Uniform3f(m_quadTargetLocation, static_cast<float>(targetWidth), static_cast<float>(targetHeight),
                 m_clipControl ? 1.0f : -1.0f);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.BindVertexArray(m_quadVertexArray);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    gl.BindVertexArray(0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.UseProgram(0);
    gl.Disable(GL_BLEND);
    const std::string glError = TakeGlErrors(gl);
    if (!glError.empty()) return Fail(error, "cannot draw the textured quad: " + glError);
    return true;
}
