// The OpenGL device on the main window: a core-profile context (3.3 at least) made through
// SDL, made current on the creating thread, with clip control set to an upper-left origin and
// zero-to-one depth where the driver has it. It presents and reads the back buffer; everything
// else is drawn through the renderer's back end below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PlatformWindow;

// Sets the context attributes (core profile, version, double buffering) the next window with
// WINDOW_OPENGL is made for. Needs the video system running (Platform_VideoInit).
bool GpuDevice_PrepareWindowAttributes(std::string* error);

// What the renderer asks of the device, in its own terms; the back end turns each into GL.
enum class GpuBlend : uint8_t {
    Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha,
    DestColor, InvDestColor, SrcAlphaSat, BlendFactor, InvBlendFactor
};
enum class GpuCompare : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class GpuStencilOp : uint8_t { Keep, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };
enum class GpuCull : uint8_t { None, Front, Back };  // front faces run clockwise on screen
enum class GpuTopology : uint8_t { Points, Lines, LineStrip, Triangles, TriangleStrip };
// The fixed-function programs.
enum class GpuProgram : uint8_t { PosColour, PosColourTex, Unlit3D, Lit3D };
constexpr int32_t GPU_PROGRAM_COUNT = 4;
// Uniform blocks of the fixed-function programs.
enum GpuConstantSlot : int32_t {
    GPU_CB_TRANSFORMS = 0,        // 192 bytes
    GPU_CB_VERTEX_MATERIAL = 1,   // 16 bytes
    GPU_CB_LIGHTING = 2,          // 528 bytes
    GPU_CB_PIXEL_MATERIAL = 3,    // 32 bytes
    GPU_CB_COUNT = 4
};

struct GpuBlendDesc {
    bool enable = false;
    GpuBlend src = GpuBlend::One, dst = GpuBlend::Zero, srcAlpha = GpuBlend::One, dstAlpha = GpuBlend::Zero;
    uint8_t writeMask = 15;  // bit 0 red .. bit 3 alpha
};
struct GpuDepthStencilDesc {
    bool depthEnable = false;
    bool depthWrite = true;
    GpuCompare depthFunc = GpuCompare::LessEqual;
    bool stencilEnable = false;
    uint8_t readMask = 0xFF, writeMask = 0xFF;
    GpuStencilOp fail = GpuStencilOp::Keep, depthFail = GpuStencilOp::Keep, pass = GpuStencilOp::Keep;
    GpuCompare stencilFunc = GpuCompare::Always;
    uint32_t stencilRef = 0;
};
struct GpuRasterDesc {
    bool wireframe = false;
    GpuCull cull = GpuCull::None;
};
struct GpuSamplerDesc {
    bool magLinear = true, minLinear = true, mipLinear = true, anisotropic = false;
    bool clampU = true, clampV = true;
    float minLod = 0.0f, maxLod = 16.0f, lodBias = 0.0f;
    int32_t maxAnisotropy = 16;
};

// One vertex element: the program input it feeds (0 position, 1 colour, 2 texture coordinate,
// 3 normal; -1 none), the element type (1-4 floats, 5 normalised bytes, 6 integer bytes) and its
// byte offset.
struct GpuVertexAttrib {
    int32_t input = -1;
    int32_t type = 0;
    int32_t offset = 0;
};
struct GpuVertexLayout {
    uint32_t formatCode = 0;  // caches the vertex array per (program, format code)
    int32_t stride = 0;
    int32_t count = 0;
    GpuVertexAttrib attribs[32];
};

// A texture's level-0 colour storage or a render buffer as the target of a draw.
struct GpuTargetSet {
    uint32_t colourTexture[4] = {};       // GL texture names
    uint32_t colourRenderbuffer[4] = {};  // multisampled colour, drawn instead of the texture
    uint32_t depthRenderbuffer = 0;
    uint32_t stencilOnly = 0;  // 1: the depth-stencil buffer is attached for its stencil only
};

class GpuDevice {
public:
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // Creates the context on a window made with WINDOW_OPENGL; null with the reason in *error
    // when no 3.3+ core context can be had.
    static std::unique_ptr<GpuDevice> Create(PlatformWindow& window, std::string* error);

    // Whether devices made from now on use clip control where the driver has it (on by default;
    // off makes them take the path of drivers without it: programs flip y and remap depth).
    static void AllowClipControl(bool allowed);

    int32_t MajorVersion() const { return m_major; }
    int32_t MinorVersion() const { return m_minor; }
    const std::string& Renderer() const { return m_renderer; }
    void* NativeContext() const { return m_context; }
    bool HasClipControl() const { return m_clipControl; }

    bool MakeCurrent();
    // 0 immediate, 1 and more: that many vertical blanks; false when the driver refused.
    bool SetSwapInterval(int32_t interval);
    int32_t SwapInterval() const { return m_swapInterval; }
    // Shows the back buffer (the swap).
    void Present();
    // The back buffer as RGBA bytes, row 0 at the top; empty when the size is 0.
    std::vector<uint8_t> ReadBackBuffer(int32_t* width, int32_t* height);
    // The drawable size in pixels.
    void DrawableSize(int32_t* width, int32_t* height) const;


    // ---- The renderer's back end ----
    // The largest texture side the driver takes, at most 16384.
    int32_t MaxTextureSize() const { return m_maxTextureSize; }
    // Sample counts the driver can draw for a colour format (0 when none).
    int32_t MaxSamples() const { return m_maxSamples; }
    // Texture format codes: 1-2 BC1, 3-4 BC2, 5 BC3, 6 RGBA8, 9 R16F, 10 R32F, 11 RGBA4 (B in the
    // low bits), 12 R8, 13 RG8, 14 RGBA16F, 15 RGBA32F. False for a code the device cannot hold.
    static bool FormatKnown(uint32_t format);
    // A texture of the given levels; 0 when it cannot be made (the GL error is left queued for
    // TakeError).
    uint32_t CreateTexture2D(int32_t width, int32_t height, int32_t levels, uint32_t format);
    // Uploads a rectangle of one level; rows of width x bytes per pixel (compressed formats: whole
    // 4 x 4 blocks, the whole level).
    void UploadTexture(uint32_t texture, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t format, const void* pixels, size_t bytes);
    void DeleteTexture(uint32_t texture);
    // Render buffers: multisampled colour of a format, or depth with stencil (24 + 8 bits).
    uint32_t CreateColourRenderbuffer(int32_t width, int32_t height, uint32_t format, int32_t samples);
    uint32_t CreateDepthRenderbuffer(int32_t width, int32_t height, int32_t samples);
    void DeleteRenderbuffer(uint32_t renderbuffer);
    // Copies a multisampled colour buffer into level 0 of a texture.
    void Resolve(uint32_t renderbuffer, uint32_t texture, int32_t width, int32_t height);
    // Copies the top-left width x height texels of one texture's level 0 into another's, as
    // they are (same format).
    void CopyTexture(uint32_t source, uint32_t destination, int32_t width, int32_t height);
    // Binds the targets of the next draws and clears; an empty set is the window's back buffer.
    void SetRenderTargets(const GpuTargetSet& targets);
    // Clears what is bound: colour (RGBA 0..1) when asked, depth and stencil (to 0) when asked.
    void ClearTargets(const float rgba[4], bool colour, bool depthStencil, float depth);
    // Reads a rectangle (inside the texture) of level 0 into tightly packed rows, row 0 at the top.
    bool ReadTexture(uint32_t texture, uint32_t format, int32_t x, int32_t y, int32_t width, int32_t height,
                     void* out);
    // Copies a texture (row 0 at the top) onto the whole back buffer.
    void PresentTexture(uint32_t texture, int32_t width, int32_t height);
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);

    // Vertex buffers. A dynamic buffer is written with WriteVertexBuffer; discard starts it over
    // (the GPU may still read what was there), otherwise the bytes go after what the GPU reads
    // without waiting. False when the buffer cannot be mapped: nothing was written.
    uint32_t CreateVertexBuffer(size_t bytes, bool dynamic);
    bool WriteVertexBuffer(uint32_t buffer, size_t offset, const void* data, size_t bytes, bool discard);
    void DeleteVertexBuffer(uint32_t buffer);

    // Fixed-function state, set at the next draw.
    void SetBlendState(const GpuBlendDesc& desc);
    void SetDepthStencilState(const GpuDepthStencilDesc& desc);
    void SetRasterState(const GpuRasterDesc& desc);
    void SetSamplerState(int32_t stage, const GpuSamplerDesc& desc);
    void BindTexture(int32_t stage, uint32_t texture);
    void UpdateConstants(GpuConstantSlot slot, const void* data, size_t bytes);
    // Draws n vertices of a buffer from a byte offset (a whole number of vertices) with a
    // fixed-function program. False when the program or the layout cannot be had. whiteVertices:
    // the caller knows every vertex colour is opaque white, so the textured programs may leave
    // out the multiply by it (the same pixels, less work for software GL).
    // rectangleRuns: the caller knows that drawing the list's axis-aligned quads as rectangles
    // leaves the same pixels as their triangles (see RectangleRun). opaqueSource: the caller knows
    // every pixel the program puts out has alpha 1 and the targets hold 8-bit colour, so a blend
    // that keeps such a source as it is may be left off for the draw (the same pixels, and the
    // rasteriser need not read the target).
    bool Draw(GpuProgram program, const GpuVertexLayout& layout, uint32_t buffer, int32_t byteOffset,
              GpuTopology topology, int32_t count, bool whiteVertices = false, bool rectangleRuns = false,
              bool opaqueSource = false);
    // Software GL draws the quads of a triangle list as rectangles (no edge tests, its fast pixel
    // path) only within a draw of at most this many vertices; longer lists it cuts into pieces
    // that break the quads apart. 0: no such limit (nothing gained by cutting a list).
    int32_t RectangleRun() const;
    // Test seam: how many times drawn work has been flushed to software GL ahead of the frame's end.
    int64_t EarlyFlushes() const;
    // Test seam: the driver's shader compiler refuses every text from now on, as a driver
    // without the device's shading language would (its own programs then cannot be built).
    void RefuseShadersForTest();
    // ---- Game shader programs ----
    // A program from a vertex and a fragment text whose attribute i is bound to location i.
    // 0 on failure, with the compiler's or linker's log in *log and *stage 0 (vertex text),
    // 1 (fragment text or link).
    uint32_t CreateUserProgram(const char* vertexText, const char* fragmentText,
                               const std::vector<std::string>& attributes, std::string* log, int32_t* stage);
    void DeleteUserProgram(uint32_t program);
    struct UniformInfo {
        std::string name;    // without a trailing "[0]"
        int32_t location = -1;
        uint32_t glType = 0;
        int32_t elements = 1;
    };
    std::vector<UniformInfo> ProgramUniforms(uint32_t program);
    // glType tells the upload; data holds `elements` tightly packed elements.
    void SetUserUniform(uint32_t program, int32_t location, uint32_t glType, int32_t elements, const void* data);
    void SetUserSampler(uint32_t program, int32_t location, int32_t unit);
    // Draws with a game program; attribs name locations (input = location). The vertex array is
    // cached per (program, format code). False when GL refuses the layout (nothing drawn).
    bool DrawUser(uint32_t program, const GpuVertexLayout& layout, uint32_t buffer, int32_t byteOffset,
                  GpuTopology topology, int32_t count);
    // Component layout of a uniform type: scalar kind (0 float, 1 int, 2 sampler, -1 unknown),
    // columns and rows.
    static int32_t UniformTypeShape(uint32_t glType, int32_t* columns, int32_t* rows);

    // Waits until the GPU has done every queued command.
    void Finish();
    // The first queued GL error (GL_OUT_OF_MEMORY ...) or, failing that, the status of an
    // incomplete draw framebuffer; 0 when all is well. Takes every queued error.
    uint32_t TakeError();
    // Drops every object the back end made (programs, vertex arrays, framebuffers, samplers,
    // constant buffers); they are made again on use.
    void ReleaseBackEnd();

    // The GL entry points the device has loaded (defined with the device).
    struct Functions;

private:
    GpuDevice() = default;

    void* m_window = nullptr;   // SDL_Window*
    void* m_context = nullptr;  // SDL_GLContext
    std::unique_ptr<Functions> m_gl;
    int32_t m_major = 0;
    int32_t m_minor = 0;
    int32_t m_swapInterval = 0;
    bool m_clipControl = false;
    std::string m_renderer;
    struct BackEnd;
    std::unique_ptr<BackEnd> m_backEnd;
    int32_t m_maxTextureSize = 2048;
    int32_t m_maxSamples = 0;
    bool EnsureBackEnd();
    // Blits level 0 of the set's first colour buffer into a texture at the same place and size,
    // leaving the current targets bound as they were.
    void CopyTargets(const GpuTargetSet& source, uint32_t texture, int32_t width, int32_t height);
    // The framebuffer of a target set, with or without its depth buffer attached (made on first use).
    uint32_t FramebufferFor(const GpuTargetSet& targets, bool depth);
    // Binds the framebuffer of the current targets with or without their depth buffer, as the
    // next draw or clear needs it; nothing when they have no depth buffer or another is bound.
    void UseTargetDepth(bool depth);
    // Binds a target set's framebuffer with its depth buffer, doing a depth clear left pending.
    void BindWithDepth(const GpuTargetSet& targets);
    // Counts drawn vertices; on software GL, flushes after every kFlushVertices of them.
    void QueuedVertices(int32_t count);
    static constexpr int32_t kFlushVertices = 16384;
    // Whole quads (6 vertices) under software GL's 4,096-vertex piece of a draw.
    static constexpr int32_t kSoftwareTriangleRun = 4092;
};
