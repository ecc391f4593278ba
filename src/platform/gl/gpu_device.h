// The OpenGL device on the main window: a core-profile context (3.3 at least) made through
// SDL, made current on the creating thread, with clip control set to an upper-left origin and
// zero-to-one depth where the driver has it. It clears, presents and reads the back buffer, and
// makes textures and draws them as single quads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PlatformWindow;

// Sets the context attributes (core profile, version, double buffering) the next window with
// WINDOW_OPENGL is made for. Needs the video system running (Platform_VideoInit).
bool GpuDevice_PrepareWindowAttributes(std::string* error);

class GpuDevice {
public:
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // Creates the context on a window made with WINDOW_OPENGL; null with the reason in *error
    // when no 3.3+ core context can be had.
    static std::unique_ptr<GpuDevice> Create(PlatformWindow& window, std::string* error);

    int32_t MajorVersion() const { return m_major; }
    int32_t MinorVersion() const { return m_minor; }
    const std::string& Renderer() const { return m_renderer; }
    bool HasClipControl() const { return m_clipControl; }

    bool MakeCurrent();
    // 0 immediate, 1 and more: that many vertical blanks; false when the driver refused.
    bool SetSwapInterval(int32_t interval);
    int32_t SwapInterval() const { return m_swapInterval; }
    // Clears the whole back buffer (colour only) to the colour, each part in 0..1.
    void Clear(float r, float g, float b, float a);
    void Present();
    // The back buffer as RGBA bytes, row 0 at the top; empty when the size is 0.
    std::vector<uint8_t> ReadBackBuffer(int32_t* width, int32_t* height);
    // The drawable size in pixels.
    void DrawableSize(int32_t* width, int32_t* height) const;

    // Makes an RGBA texture of width x height from 8-bit RGBA pixels, row 0 at the top, sampled
    // with a linear or nearest filter and clamped at the edges. Returns its name, or 0 with the
    // reason in *error (a size the device cannot hold, a GL error).
    uint32_t CreateTexture(int32_t width, int32_t height, const uint8_t* rgba, bool linear, std::string* error);
    // Frees a texture made here; 0 is ignored.
    void DestroyTexture(uint32_t texture);
    // Draws the whole texture over the rectangle (window pixels, top-left origin) of the back
    // buffer, white and fully opaque, blended over what is there by the texture's alpha.
    // False with the reason in *error when the program for it cannot be made or GL reports an error.
    bool DrawTexturedQuad(uint32_t texture, float x, float y, float width, float height, std::string* error);

    // The GL entry points the device has loaded (defined with the device).
    struct Functions;

private:
    GpuDevice() = default;
    bool MakeQuadProgram(std::string* error);

    void* m_window = nullptr;   // SDL_Window*
    void* m_context = nullptr;  // SDL_GLContext
    std::unique_ptr<Functions> m_gl;
    int32_t m_major = 0;
    int32_t m_minor = 0;
    int32_t m_swapInterval = 0;
    bool m_clipControl = false;
    std::string m_renderer;
    // The textured-quad program and its vertices, made on first use.
    uint32_t m_quadProgram = 0;
    uint32_t m_quadVertexArray = 0;
    uint32_t m_quadBuffer = 0;
    int32_t m_quadRectLocation = -1;
    int32_t m_quadTargetLocation = -1;
};
