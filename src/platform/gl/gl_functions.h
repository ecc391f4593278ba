// The OpenGL entry points the device uses, fetched through SDL when the context is made; no
// loader library is needed. Internal to the GL back end.
#pragma once

#include <GL/glcorearb.h>

#include <utility>
#include <vector>

#include "platform/gl/gpu_device.h"

#define ZGL_FUNCTIONS(X)                                                              \
    X(PFNGLGETINTEGERVPROC, GetIntegerv, glGetIntegerv)                               \
    X(PFNGLGETSTRINGPROC, GetString, glGetString)                                     \
    X(PFNGLGETSTRINGIPROC, GetStringi, glGetStringi)                                  \
    X(PFNGLCLEARCOLORPROC, ClearColor, glClearColor)                                  \
    X(PFNGLCLEARPROC, Clear, glClear)                                                 \
    X(PFNGLREADPIXELSPROC, ReadPixels, glReadPixels)                                  \
    X(PFNGLREADBUFFERPROC, ReadBuffer, glReadBuffer)                                  \
    X(PFNGLPIXELSTOREIPROC, PixelStorei, glPixelStorei)                               \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, glBindFramebuffer)                   \
    X(PFNGLVIEWPORTPROC, Viewport, glViewport)                                        \
    X(PFNGLCOLORMASKPROC, ColorMask, glColorMask)                                     \
    X(PFNGLDISABLEPROC, Disable, glDisable)                                           \
    X(PFNGLFINISHPROC, Finish, glFinish)                                              \
    X(PFNGLFLUSHPROC, Flush, glFlush)                                                 \
    X(PFNGLENABLEPROC, Enable, glEnable)                                              \
    X(PFNGLGETERRORPROC, GetError, glGetError)                                        \
    X(PFNGLGENTEXTURESPROC, GenTextures, glGenTextures)                               \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, glDeleteTextures)                      \
    X(PFNGLBINDTEXTUREPROC, BindTexture, glBindTexture)                               \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, glActiveTexture)                         \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, glTexImage2D)                                  \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, glTexSubImage2D)                         \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D, glCompressedTexImage2D) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D, glCompressedTexSubImage2D) \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, glTexParameteri)                         \
    X(PFNGLCREATESHADERPROC, CreateShader, glCreateShader)                            \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, glShaderSource)                            \
    X(PFNGLCOMPILESHADERPROC, CompileShader, glCompileShader)                         \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, glGetShaderiv)                               \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, glGetShaderInfoLog)                \
    X(PFNGLDELETESHADERPROC, DeleteShader, glDeleteShader)                            \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, glCreateProgram)                         \
    X(PFNGLATTACHSHADERPROC, AttachShader, glAttachShader)                            \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, glBindAttribLocation)          \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, glLinkProgram)                               \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, glGetProgramiv)                            \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, glGetProgramInfoLog)             \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, glDeleteProgram)                         \
    X(PFNGLUSEPROGRAMPROC, UseProgram, glUseProgram)                                  \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, glGetUniformLocation)          \
    X(PFNGLUNIFORM1IPROC, Uniform1i, glUniform1i)                                     \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv, glUniform1fv)                                  \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv, glUniform2fv)                                  \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv, glUniform3fv)                                  \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv, glUniform4fv)                                  \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv, glUniform1iv)                                  \
    X(PFNGLUNIFORM2IVPROC, Uniform2iv, glUniform2iv)                                  \
    X(PFNGLUNIFORM3IVPROC, Uniform3iv, glUniform3iv)                                  \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv, glUniform4iv)                                  \
    X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv, glUniformMatrix2fv)                \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv, glUniformMatrix3fv)                \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, glUniformMatrix4fv)                \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform, glGetActiveUniform)                \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray, glDisableVertexAttribArray) \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv, glSamplerParameterfv) \
    X(PFNGLUNIFORM2FPROC, Uniform2f, glUniform2f)                                     \
    X(PFNGLUNIFORM3FPROC, Uniform3f, glUniform3f)                                     \
    X(PFNGLUNIFORM4FPROC, Uniform4f, glUniform4f)                                     \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, glGenVertexArrays)                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, glDeleteVertexArrays)          \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, glBindVertexArray)                   \
    X(PFNGLGENBUFFERSPROC, GenBuffers, glGenBuffers)                                  \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, glDeleteBuffers)                         \
    X(PFNGLBINDBUFFERPROC, BindBuffer, glBindBuffer)                                  \
    X(PFNGLBUFFERDATAPROC, BufferData, glBufferData)                                  \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, glBufferSubData)                         \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange, glMapBufferRange)                      \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer, glUnmapBuffer)                               \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase, glBindBufferBase)                      \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex, glGetUniformBlockIndex)    \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding, glUniformBlockBinding)       \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, glVertexAttribPointer)       \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer, glVertexAttribIPointer)    \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f, glVertexAttrib4f)                      \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, glEnableVertexAttribArray) \
    X(PFNGLDRAWARRAYSPROC, DrawArrays, glDrawArrays)                                  \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, glBlendFuncSeparate)             \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation, glBlendEquation)                         \
    X(PFNGLBLENDCOLORPROC, BlendColor, glBlendColor)                                  \
    X(PFNGLDEPTHFUNCPROC, DepthFunc, glDepthFunc)                                     \
    X(PFNGLDEPTHMASKPROC, DepthMask, glDepthMask)                                     \
    X(PFNGLSTENCILFUNCPROC, StencilFunc, glStencilFunc)                               \
    X(PFNGLSTENCILOPPROC, StencilOp, glStencilOp)                                     \
    X(PFNGLSTENCILMASKPROC, StencilMask, glStencilMask)                               \
    X(PFNGLCULLFACEPROC, CullFace, glCullFace)                                        \
    X(PFNGLFRONTFACEPROC, FrontFace, glFrontFace)                                     \
    X(PFNGLPOLYGONMODEPROC, PolygonMode, glPolygonMode)                               \
    X(PFNGLSCISSORPROC, Scissor, glScissor)                                           \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv, glClearBufferfv)                         \
    X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi, glClearBufferfi)                         \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, glGenFramebuffers)                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, glDeleteFramebuffers)          \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, glFramebufferTexture2D)    \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, glFramebufferRenderbuffer) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, glCheckFramebufferStatus) \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers, glDrawBuffers)                               \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, glBlitFramebuffer)                   \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, glGenRenderbuffers)                \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, glDeleteRenderbuffers)       \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, glBindRenderbuffer)                \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample, glRenderbufferStorageMultisample) \
    X(PFNGLGENSAMPLERSPROC, GenSamplers, glGenSamplers)                               \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers, glDeleteSamplers)                      \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri, glSamplerParameteri)             \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf, glSamplerParameterf)             \
    X(PFNGLBINDSAMPLERPROC, BindSampler, glBindSampler)

struct GpuDevice::Functions {
#define ZGL_MEMBER(type, member, name) type member = nullptr;
    ZGL_FUNCTIONS(ZGL_MEMBER)
#undef ZGL_MEMBER
    PFNGLCLIPCONTROLPROC ClipControl = nullptr;  // null when the driver has no clip control
};

namespace zgl {
// A vertex array made for one program and vertex format: the fixed-function programs are keyed
// by their index, game shaders by their GL name (each kind in its own list).
struct VertexArray {
    GLuint program;
    uint32_t format;
    GLuint vao;
    GLuint buffer;  // the buffer its pointers name
};

// The list's array for program and format, made on first use.
inline VertexArray& VertexArrayFor(const GpuDevice::Functions& gl, std::vector<VertexArray>& list, GLuint program,
                                   uint32_t format) {
    for (VertexArray& v : list)
        if (v.program == program && v.format == format) return v;
    GLuint vao = 0;
    gl.GenVertexArrays(1, &vao);
    list.push_back({program, format, vao, 0});
    return list.back();
}

// Forgets a deleted buffer in every array that points at it.
inline void ForgetBuffer(std::vector<VertexArray>& list, GLuint buffer) {
    for (VertexArray& v : list)
        if (v.buffer == buffer) v.buffer = 0;
}

struct Framebuffer {
    GpuTargetSet set;
    GLuint fbo;
    bool depth;  // the set's depth buffer is attached
};

}  // namespace zgl

// Builds of each fixed-function program, one per set of the material switches it compiles in.
enum : uint32_t {
    ZGL_BUILD_ALPHA_TEST = 1,  // the pixel material's alpha test
    ZGL_BUILD_PIXEL_FOG = 2,   // the pixel material's fog blend
    ZGL_BUILD_VERTEX_FOG = 4,  // the vertex material's fog factor
    ZGL_BUILD_WHITE = 8,       // textured, every vertex colour opaque white: no multiply by it
    ZGL_BUILD_COUNT = 16
};

struct GpuDevice::BackEnd {
    GLuint programs[GPU_PROGRAM_COUNT][ZGL_BUILD_COUNT] = {};
    bool programFailed[GPU_PROGRAM_COUNT][ZGL_BUILD_COUNT] = {};
    uint32_t build = 0;  // the switches the material blocks hold now
    GLuint uniformBuffers[GPU_CB_COUNT] = {};
    std::vector<zgl::VertexArray> vertexArrays;
    std::vector<zgl::VertexArray> userVertexArrays;
    std::vector<zgl::Framebuffer> framebuffers;
    GLuint samplers[8] = {};
    GpuSamplerDesc samplerDescs[8];  // what each stage's sampler was made from
    GLuint readFbo = 0;
    // The targets of the draws. A set's depth buffer is attached only while a draw tests depth or
    // stencil (or a clear reaches it): with no depth buffer bound, software GL draws plain 2D
    // work on its fast paths. targetBound: what is bound for drawing is one of the set's two
    // framebuffers (targetDepth: the one with depth).
    GpuTargetSet target;
    bool targetBound = false;
    bool targetDepth = false;
    // Depth clears asked while their buffer was set aside, done when it is next attached:
    // (render buffer, depth); stencil clears to 0 with them.
    std::vector<std::pair<GLuint, float>> pendingDepthClears;
    // Software GL rasterises only what has been flushed to it: its threads start on a long
    // frame's first draws while the next are still being built.
    bool softwareRaster = false;
    int32_t unflushedVertices = 0;
    int64_t earlyFlushes = 0;
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    GpuBlendDesc blend;
    GpuDepthStencilDesc depth;
    bool anisotropy = false;
    bool initialised = false;
};
