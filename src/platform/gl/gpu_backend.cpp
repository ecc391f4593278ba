// The renderer's back end on the OpenGL device: textures and render buffers, framebuffers made
// per set of targets, vertex buffers, state set from the renderer's descriptions, the four
// fixed-function programs with their uniform blocks, and read-back.
//
// Orientation: textures keep row 0 first in memory, and everything drawn into them keeps row 0
// on top. With clip control (upper-left origin, depth 0..1) GL does that itself; without it the
// programs flip y, remap depth (z' = 2z - w) and the front face swaps.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/gl_functions.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY
// These tokens come from extensions rather than core GL 3.3, so a header may lack them. Each group
// is guarded by its first name, and the values are the registered ones the driver expects.
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace {

// How one renderer format code maps to GL. An internal of 0 marks a code with no mapping;
// FormatKnown, the create calls, uploads and reads all test that field before touching GL.
struct FormatInfo {
    GLenum internal = 0;
    GLenum format = 0;
    GLenum type = 0;
    bool compressed = false;
    int32_t blockBytes = 0;  // compressed: bytes per 4 x 4 block
    int32_t bytesPerPixel = 0;
};

// Maps a renderer format code to its GL formats and sizes. Codes 1 and 2 share one block format,
// as do 3 and 4. A code without a case, such as 7 or 8, gives the empty description, which callers
// read as unsupported.
FormatInfo FormatOf(uint32_t code) {
    switch (code) {
        case 1:
        case 2: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true, 8, 0};
        case 3:
        case 4: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true, 16, 0};
        case 5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true, 16, 0};
        case 6: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, 0, 4};
        case 9: return {GL_R16F, GL_RED, GL_HALF_FLOAT, false, 0, 2};
        case 10: return {GL_R32F, GL_RED, GL_FLOAT, false, 0, 4};
        // The 16-bit texel is read as one word with blue in the lowest four bits and alpha in the
        // highest: 0xF00A is opaque with blue 10 of 15. The pairing of GL_BGRA with the reversed
        // type gives that order.
        case 11: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, 0, 2};
        case 12: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, 0, 1};
        case 13: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false, 0, 2};
        case 14: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false, 0, 8};
        case 15: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, false, 0, 16};
        default: return {};
    }
}

GLenum BlendOf(GpuBlend b) {
    switch (b) {
        case GpuBlend::Zero: return GL_ZERO;
        case GpuBlend::One: return GL_ONE;
        case GpuBlend::SrcColor: return GL_SRC_COLOR;
        case GpuBlend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case GpuBlend::SrcAlpha: return GL_SRC_ALPHA;
        case GpuBlend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case GpuBlend::DestAlpha: return GL_DST_ALPHA;
        case GpuBlend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case GpuBlend::DestColor: return GL_DST_COLOR;
        case GpuBlend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case GpuBlend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
        // These two read the constant colour that SetBlendState sets to zero, so on this device
        // BlendFactor multiplies by 0 and InvBlendFactor by 1.
        case GpuBlend::BlendFactor: return GL_CONSTANT_COLOR;
        case GpuBlend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    // Reached only by a value outside the enumeration, since each named case returns; the same
    // holds for the final returns of the mappings below.
    return GL_ZERO;
}

GLenum CompareOf(GpuCompare c) {
    switch (c) {
        case GpuCompare::Never: return GL_NEVER;
        case GpuCompare::Less: return GL_LESS;
        case GpuCompare::Equal: return GL_EQUAL;
        case GpuCompare::LessEqual: return GL_LEQUAL;
        case GpuCompare::Greater: return GL_GREATER;
        case GpuCompare::NotEqual: return GL_NOTEQUAL;
        case GpuCompare::GreaterEqual: return GL_GEQUAL;
        case GpuCompare::Always: return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

GLenum StencilOpOf(GpuStencilOp op) {
    switch (op) {
        case GpuStencilOp::Keep: return GL_KEEP;
        case GpuStencilOp::Zero: return GL_ZERO;
        case GpuStencilOp::Replace: return GL_REPLACE;
        // GL's plain increment and decrement stop at the ends of the range, while the _WRAP forms
        // roll over. With 8 stencil bits, IncrSat on 255 stays 255 and Incr on 255 gives 0.
        case GpuStencilOp::IncrSat: return GL_INCR;
        case GpuStencilOp::DecrSat: return GL_DECR;
        case GpuStencilOp::Invert: return GL_INVERT;
        case GpuStencilOp::Incr: return GL_INCR_WRAP;
        case GpuStencilOp::Decr: return GL_DECR_WRAP;
    }
    return GL_KEEP;
}

// The fixed-function programs. Matrices arrive as the renderer keeps them (row vectors on the
// left, rows in order); read as GLSL's column-major matrices they are transposed, so M * v here
// is v x M there. The material switches (alpha test, fog) are compiled in, one build per set of
// switches, rather than tested at run time: a software rasteriser does not specialise on uniform
// values, and with every switch off the pixel program is exactly texture times colour, which it
// can draw on its fast paths.
const char* const kVertexSource = R"(
layout(std140) uniform ModelViewProjectionConstantBuffer {
    mat4 worldmat;
    mat4 worldviewmat;
    mat4 worldviewprojmat;
} tr;
layout(std140) uniform VertexMaterialConstantBuffer {
    int lightingenable;
    int fogenable;
    float fogstart;
    float rcpfogrange;
} vm;
layout(std140) uniform LightingConstantBuffer {
    vec4 ambientcol;
    vec4 dirlights[16];    // per light: direction and range, colour
    vec4 pointlights[16];  // per light: position and range, colour
} li;
uniform vec2 u_flip;  // x: 1, or -1 to flip y; y: 1 to remap depth to -w..w
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_texcoord;
layout(location = 3) in vec3 a_normal;
out vec4 v_colour;
out vec3 v_texfog;  // texture coordinate, fog factor
void main() {
    vec4 p = vec4(a_position, 1.0);
    vec4 clip = tr.worldviewprojmat * p;
    float fog = 0.0;
#ifdef VERTEX_FOG
    fog = ((tr.worldviewmat * p).z - vm.fogstart) * vm.rcpfogrange;
#endif
    vec4 colour = a_colour;
#ifdef LIT
    if (vm.lightingenable != 0) {
        vec3 n = mat3(tr.worldmat) * a_normal;
        float len = length(n);
        n = len > 0.0 ? n / len : vec3(0.0);
        vec3 wp = (tr.worldmat * p).xyz;
        vec3 s = vec3(0.0);
        for (int i = 0; i < 8; ++i) {
            s += max(dot(-n, li.dirlights[2 * i].xyz), 0.0) * li.dirlights[2 * i + 1].rgb;
            vec3 d = wp - li.pointlights[2 * i].xyz;
            float dist = length(d);
            if (dist > 0.0 && dist < li.pointlights[2 * i].w)
                s += max(dot(-n, d / dist), 0.0) * li.pointlights[2 * i + 1].rgb;
        }
        colour.rgb = min(s * a_colour.rgb + li.ambientcol.rgb, vec3(1.0));
    }
#endif
    v_colour = colour;
    v_texfog = vec3(a_texcoord, fog);
    clip.y *= u_flip.x;
    if (u_flip.y > 0.5) clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
}
)";

// The alpha test keeps only alpha strictly above the reference: with alpharef 0.5, a pixel of
// alpha 0.5 is discarded. The fog factor arrives unclamped from the vertex program and is clamped
// per pixel, after interpolation. With fogstart 10 and rcpfogrange 0.1, a view depth of 15 gives
// 0.5, halfway to the fog colour. If vertex fog is off the factor is 0 and the pixel fog blend
// changes nothing.
const char* const kFragmentSource = R"(
layout(std140) uniform PixelMaterialConstantBuffer {
    int fogenable;
    float fogr;
    float fogg;
    float fogb;
    int alphatestenable;
    float alpharef;
} pm;
uniform sampler2D simpleTexture;
in vec4 v_colour;
in vec3 v_texfog;
out vec4 o_colour;
void main() {
#if defined(TEXTURED) && defined(WHITE)
    vec4 c = texture(simpleTexture, v_texfog.xy);
#elif defined(TEXTURED)
    vec4 c = texture(simpleTexture, v_texfog.xy) * v_colour;
#else
    vec4 c = v_colour;
#endif
#ifdef ALPHA_TEST
    if (pm.alpharef >= c.a) discard;
#endif
#ifdef PIXEL_FOG
    c.rgb = c.rgb + clamp(v_texfog.z, 0.0, 1.0) * (vec3(pm.fogr, pm.fogg, pm.fogb) - c.rgb);
#endif
    o_colour = c;
}
)";

// Indexed by constant slot. Draw looks each name up in a linked program and binds the block to its
// slot number, so the names must match the GLSL blocks and the order must match the slot
// enumeration.
const char* const kBlockNames[GPU_CB_COUNT] = {"ModelViewProjectionConstantBuffer", "VertexMaterialConstantBuffer",
                                               "LightingConstantBuffer", "PixelMaterialConstantBuffer"};
// The std140 sizes of the blocks above: three 64-byte matrices make 192; four scalars make 16; one
// vec4 and two arrays of 16 make 16 + 256 + 256 = 528; six scalars take 24 bytes, rounded up to
// 32. A change to a GLSL block needs the same change here.
constexpr size_t kBlockSizes[GPU_CB_COUNT] = {192, 16, 528, 32};

}  // namespace

bool GpuDevice::FormatKnown(uint32_t format) {
    return FormatOf(format).internal != 0;
}

// Makes the back-end record on first use and sets the GL state that later calls take for granted.
// It returns at once when that is done, so entry points can call it freely. After ReleaseBackEnd
// the record remains but the setup runs again.
bool GpuDevice::EnsureBackEnd() {
    if (!m_backEnd) m_backEnd = std::make_unique<BackEnd>();
    BackEnd& be = *m_backEnd;
    if (be.initialised) return true;
    const Functions& gl = *m_gl;
    be.initialised = true;
    // The renderer string decides this once per initialisation. It turns on the early flushes of
    // QueuedVertices and the split draws of RectangleRun and Draw.
    be.softwareRaster = m_renderer.find("llvmpipe") != std::string::npos ||
                        m_renderer.find("softpipe") != std::string::npos;
    // The scissor test is meant to be on between calls: code that needs the whole target turns it
    // off and then on again. SetViewport keeps the rectangle in step with the viewport.
    gl.Enable(GL_SCISSOR_TEST);
    // Flipping y in the vertex program mirrors each triangle and so reverses its winding. Choosing
    // the opposite front face in that case keeps SetRasterState's front and back culling the same
    // on both paths.
    gl.FrontFace(m_clipControl ? GL_CW : GL_CCW);
    GLint extensions = 0;
    // A core profile lists its extensions one at a time by index; the single long extension string
    // is not available there. Either name found enables the anisotropy parameter in
    // SetSamplerState.
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const GLubyte* ext = gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (ext && (std::strcmp(reinterpret_cast<const char*>(ext), "GL_EXT_texture_filter_anisotropic") == 0 ||
                    std::strcmp(reinterpret_cast<const char*>(ext), "GL_ARB_texture_filter_anisotropic") == 0))
            be.anisotropy = true;
    }
    return true;
}

// Deletes the GL objects the back end owns and zeroes their names, so that later calls make them
// afresh. It needs the context still current. Textures, render buffers and vertex buffers belong
// to the callers and are not touched.
void GpuDevice::ReleaseBackEnd() {
    if (!m_backEnd) return;
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    for (auto& builds : be.programs)
        for (GLuint& p : builds)
            if (p) gl.DeleteProgram(p), p = 0;
    // Failure marks are dropped with the programs, so a new initialisation may try each build
    // again.
    for (auto& builds : be.programFailed)
        for (bool& f : builds) f = false;
    for (GLuint& b : be.uniformBuffers)
        if (b) gl.DeleteBuffers(1, &b), b = 0;
    for (zgl::VertexArray& va : be.vertexArrays) gl.DeleteVertexArrays(1, &va.vao);
    be.vertexArrays.clear();
    for (zgl::VertexArray& va : be.userVertexArrays) gl.DeleteVertexArrays(1, &va.vao);
    be.userVertexArrays.clear();
    for (zgl::Framebuffer& fb : be.framebuffers) gl.DeleteFramebuffers(1, &fb.fbo);
    be.framebuffers.clear();
    for (GLuint& s : be.samplers)
        if (s) gl.DeleteSamplers(1, &s), s = 0;
    if (be.readFbo) gl.DeleteFramebuffers(1, &be.readFbo), be.readFbo = 0;
    // The bound framebuffer may have been one of those just deleted; binding 0 leaves the window
    // as the target, and targetBound must say that no target set is current.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    be.targetBound = false;
    be.initialised = false;
}

// Returns the first pending GL error and drains the rest, so old errors are not blamed on later
// calls. With no GL error it reports, once, the last incomplete status that FramebufferFor stored;
// with one, that status waits for a later call.
uint32_t GpuDevice::TakeError() {
    const Functions& gl = *m_gl;
    uint32_t first = 0;
    // GL may hold several error flags, and a lost context can go on returning errors; the limit of
    // 16 keeps the loop finite.
    for (int32_t i = 0; i < 16; ++i) {
        const GLenum code = gl.GetError();
        if (code == GL_NO_ERROR) break;
        if (!first) first = code;
    }
    if (!first && m_backEnd && m_backEnd->framebufferStatus != GL_FRAMEBUFFER_COMPLETE) {
        first = m_backEnd->framebufferStatus;
        m_backEnd->framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    }
    return first;
}

// Allocates a texture with its whole level chain but no pixels, and returns 0 for an unknown
// format or an empty size. Contents are undefined until UploadTexture or a draw fills them.
uint32_t GpuDevice::CreateTexture2D(int32_t width, int32_t height, int32_t levels, uint32_t format) {
    const FormatInfo fi = FormatOf(format);
    if (!fi.internal || width <= 0 || height <= 0) return 0;
    EnsureBackEnd();
    const Functions& gl = *m_gl;
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    // The work is done on the last unit; the texture of its stage is bound again afterwards.
    gl.ActiveTexture(GL_TEXTURE0 + 7);
    // The binding query answers for the active unit, so it has to come after ActiveTexture.
    // Without the restore below, stage 7 would silently sample the new texture in later draws.
    GLint held = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &held);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    if (levels < 1) levels = 1;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // The samplers made here use a mipmapped minification filter in every case. With GL's default
    // maximum level, a texture holding only some levels would be incomplete and would not sample
    // properly; capping it at the last allocated level makes it complete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int32_t w = width, h = height;
    for (int32_t level = 0; level < levels; ++level) {
        if (fi.compressed) {
            // Partial blocks count as whole ones. For 10 x 6 texels at 8 bytes per block this is 3
            // * 2 * 8 = 48 bytes; a 1 x 1 level still takes one block.
            const GLsizei bytes = ((w + 3) / 4) * ((h + 3) / 4) * fi.blockBytes;
            gl.CompressedTexImage2D(GL_TEXTURE_2D, level, fi.internal, w, h, 0, bytes, nullptr);
        } else if (format == 6) {
            // 8-bit RGBA is stored in the driver's BGRA order: an unsized format lets the
            // driver follow the order given here, and software GL keeps its fast paths for
            // drawing into and sampling from that order only. Uploads and reads still speak RGBA.
            gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        } else {
            gl.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(fi.internal), w, h, 0, fi.format, fi.type, nullptr);
        }
        // Each side halves, rounding down, and stops at 1: 10 x 6 is followed by 5 x 3, 2 x 1 and
        // 1 x 1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(held));
    gl.ActiveTexture(GL_TEXTURE0);
    return texture;
}

// Replaces a rectangle of one level. The format must be the one the texture was created with,
// since it also says how the pixels are laid out in memory. Rows are read tightly packed, with row
// 0 first.
void GpuDevice::UploadTexture(uint32_t texture, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t format, const void* pixels, size_t bytes) {
    const FormatInfo fi = FormatOf(format);
    if (!texture || !fi.internal || !pixels || width <= 0 || height <= 0) return;
    const Functions& gl = *m_gl;
    gl.ActiveTexture(GL_TEXTURE0 + 7);
    GLint held = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &held);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // GL's default alignment of 4 would skip padding after each row: a row of three 1-byte texels
    // would be stepped as 4 bytes. Row length 0 means the rows are exactly as wide as the
    // rectangle.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (fi.compressed) {
        // Whole 4 x 4 blocks; the caller's rows may hold more than the blocks need.
        const size_t needed = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4) *
                              static_cast<size_t>(fi.blockBytes);
        // GL wants the image size to be exactly that of the blocks, so the computed size is passed
        // rather than the caller's. A shorter buffer is left unread and the texture stays
        // unchanged.
        if (bytes >= needed)
            gl.CompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, fi.internal,
                                       static_cast<GLsizei>(needed), pixels);
    }
    else
        gl.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, fi.format, fi.type, pixels);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(held));
    gl.ActiveTexture(GL_TEXTURE0);
}

namespace {

// Whether a set names the given texture or render buffer. A zero argument is ignored; otherwise it
// would match the empty slots of nearly every set.
bool SetUses(const GpuTargetSet& set, uint32_t texture, uint32_t renderbuffer) {
    for (int32_t i = 0; i < 4; ++i)
        if ((texture && set.colourTexture[i] == texture) || (renderbuffer && set.colourRenderbuffer[i] == renderbuffer))
            return true;
    return renderbuffer && set.depthRenderbuffer == renderbuffer;
}

}  // namespace

// Deletes a texture together with every cached framebuffer that uses it. GL may hand the same name
// out again, and a framebuffer left in the cache would then match a set naming the new texture
// while still pointing at the old one.
void GpuDevice::DeleteTexture(uint32_t texture) {
    if (!texture) return;
    const Functions& gl = *m_gl;
    if (m_backEnd) {
        // Deleting the bound framebuffer leaves none bound.
        if (SetUses(m_backEnd->target, texture, 0)) m_backEnd->targetBound = false;
        auto& fbs = m_backEnd->framebuffers;
        // Walking backwards lets entries be erased in place: only those already visited move.
        for (size_t i = fbs.size(); i-- > 0;)
            if (SetUses(fbs[i].set, texture, 0)) {
                gl.DeleteFramebuffers(1, &fbs[i].fbo);
                fbs.erase(fbs.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }
    GLuint name = texture;
    gl.DeleteTextures(1, &name);
}

// Makes a colour buffer that can be drawn to but not sampled; Resolve copies it into a texture.
// Zero samples gives ordinary single-sample storage. Compressed formats are refused because they
// cannot be rendered to.
uint32_t GpuDevice::CreateColourRenderbuffer(int32_t width, int32_t height, uint32_t format, int32_t samples) {
    const FormatInfo fi = FormatOf(format);
    if (!fi.internal || fi.compressed || width <= 0 || height <= 0) return 0;
    const Functions& gl = *m_gl;
    GLuint rb = 0;
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, fi.internal, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return rb;
}

uint32_t GpuDevice::CreateDepthRenderbuffer(int32_t width, int32_t height, int32_t samples) {
    if (width <= 0 || height <= 0) return 0;
    const Functions& gl = *m_gl;
    GLuint rb = 0;
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    // Depth and stencil share one packed buffer, which is what lets FramebufferFor attach both at
    // once and a single ClearBufferfi clear both. Its sample count must agree with the colour
    // buffers it is used with, or the framebuffer is incomplete.
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return rb;
}

// Works as DeleteTexture does for cached framebuffers, and also drops a postponed depth clear for
// this buffer; otherwise the clear would be carried out on a later buffer that received the same
// name.
void GpuDevice::DeleteRenderbuffer(uint32_t renderbuffer) {
    if (!renderbuffer) return;
    const Functions& gl = *m_gl;
    if (m_backEnd) {
        if (SetUses(m_backEnd->target, 0, renderbuffer)) m_backEnd->targetBound = false;
        auto& pending = m_backEnd->pendingDepthClears;
        for (size_t i = pending.size(); i-- > 0;)
            if (pending[i].first == renderbuffer) pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        auto& fbs = m_backEnd->framebuffers;
        for (size_t i = fbs.size(); i-- > 0;)
            if (SetUses(fbs[i].set, 0, renderbuffer)) {
                gl.DeleteFramebuffers(1, &fbs[i].fbo);
                fbs.erase(fbs.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }
    GLuint name = renderbuffer;
    gl.DeleteRenderbuffers(1, &name);
}

namespace {

bool HasColour(const GpuTargetSet& set) {
    for (int32_t i = 0; i < 4; ++i)
        if (set.colourTexture[i] || set.colourRenderbuffer[i]) return true;
    return false;
}

}  // namespace

// Returns the framebuffer for a set of targets, making and caching it on first use. The same set
// can have two entries, with and without its depth buffer. A cache miss leaves the new framebuffer
// bound and a hit binds nothing, so callers bind the result themselves.
uint32_t GpuDevice::FramebufferFor(const GpuTargetSet& targets, bool depth) {
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    for (zgl::Framebuffer& fb : be.framebuffers)
        if (fb.depth == depth && std::memcmp(&fb.set, &targets, sizeof targets) == 0) return fb.fbo;
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    for (int32_t i = 0; i < 4; ++i) {
        // A render buffer takes precedence if a slot names both kinds. Slots may have gaps: with
        // targets in 0 and 2 the draw buffers become attachment 0, none, attachment 2, none, so
        // each shader output keeps its slot number.
        if (targets.colourRenderbuffer[i]) {
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER,
                                       targets.colourRenderbuffer[i]);
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        } else if (targets.colourTexture[i]) {
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, targets.colourTexture[i], 0);
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        }
    }
    if (depth)
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER,
                                   targets.stencilOnly ? GL_STENCIL_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                                   GL_RENDERBUFFER, targets.depthRenderbuffer);
    // The draw buffer list is stored in the framebuffer object, so it is set once here and comes
    // back with each later bind. ClearTargets reads it to find the slots in use.
    gl.DrawBuffers(4, buffers);
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    // An incomplete framebuffer is still cached and returned; the status is kept for TakeError,
    // because drawing into it only raises a general framebuffer error.
    if (status != GL_FRAMEBUFFER_COMPLETE) be.framebufferStatus = status;
    be.framebuffers.push_back({targets, fbo, depth});
    return fbo;
}

// Binds the set with its depth buffer attached and carries out a postponed clear of that buffer
// before anything can test against it.
void GpuDevice::BindWithDepth(const GpuTargetSet& targets) {
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    gl.BindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(targets, true));
    // ClearTargets keeps at most one entry per buffer, so the loop can stop at the first match.
    // That also makes it harmless to erase inside it.
    for (size_t i = 0; i < be.pendingDepthClears.size(); ++i)
        if (be.pendingDepthClears[i].first == targets.depthRenderbuffer) {
            // Buffer clears obey the scissor and the write masks, so both are opened first. The
            // masks then return to the values held in be.depth, which are those last given to
            // SetDepthStencilState.
            gl.Disable(GL_SCISSOR_TEST);
            gl.DepthMask(GL_TRUE);
            gl.StencilMask(0xFF);
            gl.ClearBufferfi(GL_DEPTH_STENCIL, 0, be.pendingDepthClears[i].second, 0);
            gl.DepthMask(be.depth.depthWrite ? GL_TRUE : GL_FALSE);
            gl.StencilMask(be.depth.writeMask);
            gl.Enable(GL_SCISSOR_TEST);
            be.pendingDepthClears.erase(be.pendingDepthClears.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

// Switches the current set between its two framebuffers. Draw calls this just before drawing, so a
// change of depth state costs a rebind only when a draw really needs the other one.
void GpuDevice::UseTargetDepth(bool depth) {
    BackEnd& be = *m_backEnd;
    // Nothing to switch when the window is the target, the right framebuffer is already bound, the
    // set has no depth buffer, or depth is its only attachment and has to stay.
    if (!be.targetBound || be.targetDepth == depth || !be.target.depthRenderbuffer || !HasColour(be.target)) return;
    if (depth)
        BindWithDepth(be.target);
    else
        m_gl->BindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(be.target, false));
    be.targetDepth = depth;
}

// Makes a set of targets current. The depth state in force decides whether the depth buffer is
// attached at once or left aside; Draw corrects that later if the state changes. A set with
// nothing in it selects the window.
void GpuDevice::SetRenderTargets(const GpuTargetSet& targets) {
    EnsureBackEnd();
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    if (!targets.depthRenderbuffer && !HasColour(targets)) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        be.targetBound = false;
        return;
    }
    // A set without colour keeps its depth attached (a framebuffer needs an attachment).
    const bool depth = targets.depthRenderbuffer &&
                       (be.depth.depthEnable || be.depth.stencilEnable || !HasColour(targets));
    if (depth)
        BindWithDepth(targets);
    else
        gl.BindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(targets, false));
    be.target = targets;
    be.targetBound = true;
    be.targetDepth = depth;
}

// Averages a multisampled render buffer into a texture through a same-size blit. GL requires equal
// rectangles for a multisampled source, which CopyTargets provides, and matching colour formats.
void GpuDevice::Resolve(uint32_t renderbuffer, uint32_t texture, int32_t width, int32_t height) {
    if (!renderbuffer || !texture) return;
    GpuTargetSet src;
    src.colourRenderbuffer[0] = renderbuffer;
    CopyTargets(src, texture, width, height);
}

void GpuDevice::CopyTexture(uint32_t source, uint32_t destination, int32_t width, int32_t height) {
    // A blit between overlapping areas of one image is undefined, so copying a texture onto itself
    // is refused.
    if (!source || !destination || source == destination || width <= 0 || height <= 0) return;
    GpuTargetSet src;
    src.colourTexture[0] = source;
    CopyTargets(src, destination, width, height);
}

// Copies the top-left rectangle of the source's first colour target into level 0 of a texture,
// without scaling, and then puts the previous target back. Both ends go through SetRenderTargets,
// so their framebuffers are cached for the next copy.
void GpuDevice::CopyTargets(const GpuTargetSet& src, uint32_t texture, int32_t width, int32_t height) {
    EnsureBackEnd();
    const Functions& gl = *m_gl;
    GLint drawFbo = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    BackEnd& be = *m_backEnd;
    // SetRenderTargets overwrites these three fields, so they are saved before it runs. Restored
    // together with the GL binding, they still describe what is really bound; if they disagreed,
    // UseTargetDepth would skip or make the wrong switch.
    const GpuTargetSet target = be.target;
    const bool targetBound = be.targetBound, targetDepth = be.targetDepth;
    GpuTargetSet dst;
    dst.colourTexture[0] = texture;
    SetRenderTargets(src);
    GLint srcFbo = 0;
    // GL_FRAMEBUFFER_BINDING reports the draw binding, which SetRenderTargets has just set.
    // Reading it back gives the framebuffer's name without depending on whether it was cached.
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &srcFbo);
    SetRenderTargets(dst);
    GLint dstFbo = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &dstFbo);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(srcFbo));
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(dstFbo));
    // The scissor limits the destination of a blit too; left on, the last viewport would crop the
    // copy.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.Enable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    be.target = target;
    be.targetBound = targetBound;
    be.targetDepth = targetDepth;
}

// Clears the chosen parts of the current target, or of the window when no set is bound. Stencil is
// cleared to 0 along with depth. Colour goes to each attached slot, and the caller's write masks
// are in force again afterwards.
void GpuDevice::ClearTargets(const float rgba[4], bool colour, bool depthStencil, float depth) {
    EnsureBackEnd();
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    if (depthStencil && be.targetBound && !be.targetDepth && be.target.depthRenderbuffer && HasColour(be.target)) {
        // The depth buffer is set aside: it is cleared when a draw next needs it, so frames
        // that never test depth never touch it.
        depthStencil = false;
        bool found = false;
        // A second clear before the buffer is attached replaces the first one's depth: clears to 1
        // and then 0.5 leave one entry with 0.5, the same end result as doing both.
        for (auto& pending : be.pendingDepthClears)
            if (pending.first == be.target.depthRenderbuffer) pending.second = depth, found = true;
        if (!found) be.pendingDepthClears.emplace_back(be.target.depthRenderbuffer, depth);
    }
    // Clears reach the whole target whatever the scissor and the write masks say.
    gl.Disable(GL_SCISSOR_TEST);
    if (colour) {
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        GLint fbo = 0;
        // Window and target sets are cleared differently. The window has one colour buffer, number
        // 0, while a set can have up to four with gaps, so each slot's draw buffer is asked for
        // before it is cleared.
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
        if (fbo == 0) {
            gl.ClearBufferfv(GL_COLOR, 0, rgba);
        } else {
            for (GLint i = 0; i < 4; ++i) {
                GLint attached = GL_NONE;
                gl.GetIntegerv(GL_DRAW_BUFFER0 + i, &attached);
                if (attached != GL_NONE) gl.ClearBufferfv(GL_COLOR, i, rgba);
            }
        }
        // The mask bits are red 1, green 2, blue 4 and alpha 8, so a mask of 7 writes colour and
        // protects alpha. SetBlendState splits them the same way.
        const uint8_t m = be.blend.writeMask;
        gl.ColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    }
    if (depthStencil) {
        gl.DepthMask(GL_TRUE);
        gl.StencilMask(0xFF);
        gl.ClearBufferfi(GL_DEPTH_STENCIL, 0, depth, 0);
        gl.DepthMask(be.depth.depthWrite ? GL_TRUE : GL_FALSE);
        gl.StencilMask(be.depth.writeMask);
    }
    gl.Enable(GL_SCISSOR_TEST);
}

// Copies a rectangle of level 0 into out, tightly packed with row 0 first, and returns false
// without writing if the texture cannot be read that way. The caller must provide width * height
// pixels of the given format. The call waits until the drawing that produced the pixels is done.
bool GpuDevice::ReadTexture(uint32_t texture, uint32_t format, int32_t x, int32_t y, int32_t width, int32_t height,
                            void* out) {
    const FormatInfo fi = FormatOf(format);
    if (!texture || !out || !fi.internal || fi.compressed || width <= 0 || height <= 0) return false;
    EnsureBackEnd();
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    if (!be.readFbo) gl.GenFramebuffers(1, &be.readFbo);
    // Only the read binding is changed and restored, so the target of the draws and the fields
    // describing it stay valid.
    GLint previous = 0;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, be.readFbo);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    const bool complete = gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.ReadPixels(x, y, width, height, fi.format, fi.type, out);
    }
    // The texture is detached before the unbind: GL does not detach a deleted texture from a
    // framebuffer that is not bound, and DeleteTexture does not look at readFbo.
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return complete;
}

// Blits a texture over the whole window, scaling it if the sizes differ, and leaves the window
// bound. It does not swap buffers. Drawing into a target set again needs a new SetRenderTargets
// call.
void GpuDevice::PresentTexture(uint32_t texture, int32_t width, int32_t height) {
    if (!texture || width <= 0 || height <= 0) return;
    EnsureBackEnd();
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    int32_t bw = 0, bh = 0;
    DrawableSize(&bw, &bh);
    if (!be.readFbo) gl.GenFramebuffers(1, &be.readFbo);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, be.readFbo);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor still holds the last viewport of the draws and would crop the picture in the
    // window.
    gl.Disable(GL_SCISSOR_TEST);
    // The window's rows run bottom-up: texture row 0 goes to the top.
    gl.BlitFramebuffer(0, 0, width, height, 0, bh, bw, 0, GL_COLOR_BUFFER_BIT,
                       (width == bw && height == bh) ? GL_NEAREST : GL_LINEAR);
    gl.Enable(GL_SCISSOR_TEST);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // With this false, Draw's call to UseTargetDepth cannot rebind the old set behind the caller's
    // back.
    be.targetBound = false;
}

// Sets viewport and scissor to the same rectangle, because the viewport alone does not confine
// wide lines, large points or clears. Negative sizes become an empty scissor, as GL rejects
// negative ones.
void GpuDevice::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    EnsureBackEnd();
    const Functions& gl = *m_gl;
    gl.Viewport(x, y, width, height);
    gl.Scissor(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

uint32_t GpuDevice::CreateVertexBuffer(size_t bytes, bool dynamic) {
    if (bytes == 0) return 0;
    const Functions& gl = *m_gl;
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    // Storage is reserved without contents. The usage hint tells the driver whether the data will
    // be rewritten often or filled once and drawn many times.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Reading an error also clears it, so running out of memory is reported by the 0 returned here
    // and does not turn up again in TakeError.
    if (gl.GetError() == GL_OUT_OF_MEMORY) {
        gl.DeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

// Copies bytes into a buffer through a mapping and returns whether they are really there. The
// range must lie inside the buffer, or the mapping fails and the result is false.
bool GpuDevice::WriteVertexBuffer(uint32_t buffer, size_t offset, const void* data, size_t bytes, bool discard) {
    if (!buffer || !data || bytes == 0) return false;
    const Functions& gl = *m_gl;
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    // With discard the old contents are given up, so the driver can supply fresh memory while the
    // GPU reads the old. Without it there is no waiting at all: the caller must write only ranges
    // that no unfinished draw still reads, such as the part after the last one written.
    const GLbitfield access = GL_MAP_WRITE_BIT | (discard ? GL_MAP_INVALIDATE_BUFFER_BIT
                                                          : (GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT));
    void* mapped = gl.MapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), access);
    if (!mapped) {
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        return false;
    }
    std::memcpy(mapped, data, bytes);
    // GL can lose mapped memory, for instance on a display mode change, and says so only through
    // this result. The caller then has to write the data again.
    const bool kept = gl.UnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return kept;
}

// The vertex arrays must forget the buffer before its name is freed. If a new buffer got the same
// name, Draw would take the recorded pointers as current and would read the deleted buffer's
// storage.
void GpuDevice::DeleteVertexBuffer(uint32_t buffer) {
    if (!buffer) return;
    const Functions& gl = *m_gl;
    if (m_backEnd) {
        zgl::ForgetBuffer(m_backEnd->vertexArrays, buffer);
        zgl::ForgetBuffer(m_backEnd->userVertexArrays, buffer);
    }
    GLuint name = buffer;
    gl.DeleteBuffers(1, &name);
}

// Applies a blend description and keeps a copy: ClearTargets restores the colour mask from it, and
// Draw uses it to decide whether blending can be left out.
void GpuDevice::SetBlendState(const GpuBlendDesc& desc) {
    EnsureBackEnd();
    const Functions& gl = *m_gl;
    m_backEnd->blend = desc;
    if (desc.enable)
        gl.Enable(GL_BLEND);
    else
        gl.Disable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFuncSeparate(BlendOf(desc.src), BlendOf(desc.dst), BlendOf(desc.srcAlpha), BlendOf(desc.dstAlpha));
    gl.BlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    const uint8_t m = desc.writeMask;
    gl.ColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
}

// Applies depth and stencil state and keeps a copy for restoring the masks after clears. No
// framebuffer is rebound here; the next Draw attaches or sets aside the depth buffer to suit. GL
// writes no depth while the depth test is off, whatever depthWrite says.
void GpuDevice::SetDepthStencilState(const GpuDepthStencilDesc& desc) {
    EnsureBackEnd();
    const Functions& gl = *m_gl;
    m_backEnd->depth = desc;
    if (desc.depthEnable)
        gl.Enable(GL_DEPTH_TEST);
    else
        gl.Disable(GL_DEPTH_TEST);
    gl.DepthMask(desc.depthWrite ? GL_TRUE : GL_FALSE);
    gl.DepthFunc(CompareOf(desc.depthFunc));
    if (desc.stencilEnable)
        gl.Enable(GL_STENCIL_TEST);
    else
        gl.Disable(GL_STENCIL_TEST);
    gl.StencilFunc(CompareOf(desc.stencilFunc), static_cast<GLint>(desc.stencilRef), desc.readMask);
    gl.StencilOp(StencilOpOf(desc.fail), StencilOpOf(desc.depthFail), StencilOpOf(desc.pass));
    gl.StencilMask(desc.writeMask);
}

// Front and back follow the winding chosen in EnsureBackEnd, so culling needs no correction here
// for the flipped path.
void GpuDevice::SetRasterState(const GpuRasterDesc& desc) {
    EnsureBackEnd();
    const Functions& gl = *m_gl;
    gl.PolygonMode(GL_FRONT_AND_BACK, desc.wireframe ? GL_LINE : GL_FILL);
    if (desc.cull == GpuCull::None) {
        gl.Disable(GL_CULL_FACE);
    } else {
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(desc.cull == GpuCull::Front ? GL_FRONT : GL_BACK);
    }
}

namespace {

// Whether two sampler descriptions make the same sampler (the levels of detail bit for bit).
bool SameSampler(const GpuSamplerDesc& a, const GpuSamplerDesc& b) {
    // The floats are compared as bytes, so a NaN equals the same NaN and does not force a new
    // sampler each time, while 0.0 and -0.0 count as different and cost only a rebuild.
    return a.magLinear == b.magLinear && a.minLinear == b.minLinear && a.mipLinear == b.mipLinear &&
           a.anisotropic == b.anisotropic && a.clampU == b.clampU && a.clampV == b.clampV &&
           std::memcmp(&a.minLod, &b.minLod, sizeof a.minLod) == 0 &&
           std::memcmp(&a.maxLod, &b.maxLod, sizeof a.maxLod) == 0 &&
           std::memcmp(&a.lodBias, &b.lodBias, sizeof a.lodBias) == 0 && a.maxAnisotropy == b.maxAnisotropy;
}

}  // namespace

// Gives a stage a sampler object built from the description. Its settings override those in the
// texture bound to the same stage, so one texture can be sampled differently on two stages. Stages
// outside 0 to 7 are ignored.
void GpuDevice::SetSamplerState(int32_t stage, const GpuSamplerDesc& desc) {
    if (stage < 0 || stage > 7) return;
    EnsureBackEnd();
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    GLuint& sampler = be.samplers[stage];
    // The stage's sampler already holds this description (and stays bound to the stage): the
    // driver is left with nothing to check again.
    if (sampler && SameSampler(be.samplerDescs[stage], desc)) return;
    be.samplerDescs[stage] = desc;
    // Deleting a bound sampler resets its unit to none, so the new one has to be bound at the end.
    if (sampler) gl.DeleteSamplers(1, &sampler);
    gl.GenSamplers(1, &sampler);
    GLenum minFilter, magFilter;
    // Anisotropic sampling overrides the three linear switches and always filters linearly in and
    // between levels. Otherwise they combine: minLinear without mipLinear gives
    // GL_LINEAR_MIPMAP_NEAREST.
    if (desc.anisotropic) {
        minFilter = GL_LINEAR_MIPMAP_LINEAR;
        magFilter = GL_LINEAR;
    } else {
        magFilter = desc.magLinear ? GL_LINEAR : GL_NEAREST;
        if (desc.minLinear)
            minFilter = desc.mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
        else
            minFilter = desc.mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    }
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, desc.clampU ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, desc.clampV ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, desc.minLod);
    gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, desc.maxLod);
    gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, desc.lodBias);
    // The parameter exists only with the extension; setting it elsewhere would raise a GL error.
    // Values below 1 are also errors, hence the lower bound, and 1 means no anisotropy.
    if (be.anisotropy)
        gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                             desc.anisotropic ? static_cast<float>(desc.maxAnisotropy < 1 ? 1 : desc.maxAnisotropy)
                                              : 1.0f);
    const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    gl.BindSampler(static_cast<GLuint>(stage), sampler);
}

// Binds a texture to a stage, or none when it is 0, and returns to unit 0 as the create and upload
// calls do.
void GpuDevice::BindTexture(int32_t stage, uint32_t texture) {
    if (stage < 0 || stage > 7) return;
    const Functions& gl = *m_gl;
    gl.ActiveTexture(GL_TEXTURE0 + stage);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.ActiveTexture(GL_TEXTURE0);
}

// Writes a constant block from its start and keeps the switches that choose Draw's program build
// in step with it. Extra bytes are cut off at the block's size; a shorter write leaves the rest of
// the block as it was.
void GpuDevice::UpdateConstants(GpuConstantSlot slot, const void* data, size_t bytes) {
    if (slot < 0 || slot >= GPU_CB_COUNT || !data) return;
    EnsureBackEnd();
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    GLuint& ubo = be.uniformBuffers[slot];
    if (bytes > kBlockSizes[slot]) bytes = kBlockSizes[slot];
    if (!ubo) {
        gl.GenBuffers(1, &ubo);
        gl.BindBuffer(GL_UNIFORM_BUFFER, ubo);
        // The buffer is given the full block size even if the first write is shorter, since a
        // uniform block backed by too small a buffer gives undefined results when drawn.
        gl.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(kBlockSizes[slot]), nullptr, GL_DYNAMIC_DRAW);
    } else {
        gl.BindBuffer(GL_UNIFORM_BUFFER, ubo);
    }
    gl.BufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    // The switches a block holds pick the program build; a write too short for a switch leaves
    // it as it was, as it leaves the block.
    auto flag = [&](size_t at, uint32_t bit) {
        // The switch is a 4-byte integer at offset at, so bytes must reach at + 4. The alpha test
        // switch follows four 4-byte fields and sits at 16: a 16-byte write updates pixel fog but
        // leaves the alpha test bit alone.
        if (bytes < at + 4) return;
        int32_t on = 0;
        std::memcpy(&on, static_cast<const uint8_t*>(data) + at, 4);
        be.build = on != 0 ? (be.build | bit) : (be.build & ~bit);
    };
    if (slot == GPU_CB_VERTEX_MATERIAL) flag(4, ZGL_BUILD_VERTEX_FOG);
    if (slot == GPU_CB_PIXEL_MATERIAL) {
        flag(0, ZGL_BUILD_PIXEL_FOG);
        flag(16, ZGL_BUILD_ALPHA_TEST);
    }
    gl.BindBuffer(GL_UNIFORM_BUFFER, 0);
    // The binding point is the slot number, the same one Draw assigns to the block in each
    // program, so one upload serves all programs.
    gl.BindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(slot), ubo);
}

namespace {

// Compiles one shader and returns its name, or 0 if creation or compilation fails, with nothing
// left to free. The compiler's log is not read.
GLuint Compile(const GpuDevice::Functions& gl, GLenum kind, const std::string& source) {
    GLuint shader = gl.CreateShader(kind);
    if (!shader) return 0;
    const char* text = source.c_str();
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

GLenum TopologyOf(GpuTopology t) {
    switch (t) {
        case GpuTopology::Points: return GL_POINTS;
        case GpuTopology::Lines: return GL_LINES;
        case GpuTopology::LineStrip: return GL_LINE_STRIP;
        case GpuTopology::Triangles: return GL_TRIANGLES;
        case GpuTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    }
    return GL_POINTS;
}

// Whether blending with these factors leaves a source of alpha 1 as it is: the source's factor
// is then 1 and the target's 0, for the colour and for the alpha (the equation is always add).
bool BlendKeepsOpaqueSource(const GpuBlendDesc& blend) {
    // SrcAlpha counts as 1 and InvSrcAlpha as 0 because the source alpha is taken to be 1. The
    // usual pair then gives source * 1 + target * 0, the source unchanged. With One as the target
    // factor the target would still show through, so that does not qualify.
    const auto one = [](GpuBlend f) { return f == GpuBlend::One || f == GpuBlend::SrcAlpha; };
    const auto zero = [](GpuBlend f) { return f == GpuBlend::Zero || f == GpuBlend::InvSrcAlpha; };
    return one(blend.src) && zero(blend.dst) && one(blend.srcAlpha) && zero(blend.dstAlpha);
}

}  // namespace

// Draws count vertices with a fixed-function program, building program and vertex array on first
// use. It returns false if the arguments are unusable or the program cannot be built. Textures,
// samplers, constants and targets are whatever the other calls last set. The caller vouches for
// whiteVertices and opaqueSource; wrong values change the picture.
bool GpuDevice::Draw(GpuProgram program, const GpuVertexLayout& layout, uint32_t buffer, int32_t byteOffset,
                     GpuTopology topology, int32_t count, bool whiteVertices, bool rectangleRuns, bool opaqueSource) {
    if (!buffer || count <= 0 || layout.stride <= 0) return false;
    EnsureBackEnd();
    BackEnd& be = *m_backEnd;
    const Functions& gl = *m_gl;
    const int32_t p = static_cast<int32_t>(program);
    // Lighting changes the vertex colour, so only unlit textured programs drop the multiply.
    const bool white = whiteVertices && (program == GpuProgram::PosColourTex || program == GpuProgram::Unlit3D);
    // Three switch bits come from the constant blocks and WHITE from this draw, so the index stays
    // below ZGL_BUILD_COUNT. Pixel fog plus white vertices is 2 | 8 = 10.
    const uint32_t build = be.build | (white ? ZGL_BUILD_WHITE : 0u);
    GLuint& prog = be.programs[p][build];
    if (!prog) {
        // A build that failed once is not compiled again for each draw; the mark lasts until
        // ReleaseBackEnd.
        if (be.programFailed[p][build]) return false;
        // The version line must come first in the source, so the switches are added after it and
        // the shared text after them. Both stages get the same switches.
        std::string defines = "#version 330 core\n";
        if (program != GpuProgram::PosColour) defines += "#define TEXTURED\n";
        if (program == GpuProgram::Lit3D) defines += "#define LIT\n";
        if (build & ZGL_BUILD_ALPHA_TEST) defines += "#define ALPHA_TEST\n";
        if (build & ZGL_BUILD_PIXEL_FOG) defines += "#define PIXEL_FOG\n";
        if (build & ZGL_BUILD_VERTEX_FOG) defines += "#define VERTEX_FOG\n";
        if (build & ZGL_BUILD_WHITE) defines += "#define WHITE\n";
        GLuint vs = Compile(gl, GL_VERTEX_SHADER, defines + kVertexSource);
        GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, defines + kFragmentSource);
        GLuint made = (vs && fs) ? gl.CreateProgram() : 0;
        if (made) {
            gl.AttachShader(made, vs);
            gl.AttachShader(made, fs);
            gl.LinkProgram(made);
            GLint linked = GL_FALSE;
            gl.GetProgramiv(made, GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE) gl.DeleteProgram(made), made = 0;
        }
        // A linked program keeps its own executable, so the shaders can go whether or not linking
        // worked; while attached they are only marked for deletion.
        if (vs) gl.DeleteShader(vs);
        if (fs) gl.DeleteShader(fs);
        if (!made) {
            be.programFailed[p][build] = true;
            return false;
        }
        for (int32_t slot = 0; slot < GPU_CB_COUNT; ++slot) {
            const GLuint index = gl.GetUniformBlockIndex(made, kBlockNames[slot]);
            if (index != GL_INVALID_INDEX) gl.UniformBlockBinding(made, index, static_cast<GLuint>(slot));
        }
        // Uniforms are set on the program in use and are kept by it, so the sampler unit and the
        // flip are set once, here. Texturing is always from stage 0.
        gl.UseProgram(made);
        const GLint sampler = gl.GetUniformLocation(made, "simpleTexture");
        if (sampler >= 0) gl.Uniform1i(sampler, 0);
        // Without clip control y is negated and depth remapped. For w = 1, a depth of 0.25 becomes
        // 2 * 0.25 - 1 = -0.5, which GL's own mapping turns back into 0.25 in the depth buffer.
        gl.Uniform2f(gl.GetUniformLocation(made, "u_flip"), m_clipControl ? 1.0f : -1.0f, m_clipControl ? 0.0f : 1.0f);
        prog = made;
    }
    gl.UseProgram(prog);
    gl.Enable(GL_SCISSOR_TEST);
    UseTargetDepth(be.depth.depthEnable || be.depth.stencilEnable);

    // The key is the program's index, not its GL name, so all builds of a program share one array.
    // That works because the attribute locations are fixed in the shader source.
    zgl::VertexArray* va = &zgl::VertexArrayFor(gl, be.vertexArrays, static_cast<GLuint>(p), layout.formatCode);
    gl.BindVertexArray(va->vao);
    // Attribute pointers record the buffer bound when they are set, so they need setting again
    // only if this array last served another buffer. Layouts that share a formatCode must
    // therefore also share stride and offsets.
    if (va->buffer != buffer) {
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        bool used[4] = {};
        for (int32_t i = 0; i < layout.count && i < 32; ++i) {
            const GpuVertexAttrib& a = layout.attribs[i];
            // Inputs 0 to 3 are the shader's locations: position, colour, texture coordinate and
            // normal. Others are skipped, and if an input is listed twice the first one counts.
            if (a.input < 0 || a.input > 3 || used[a.input]) continue;
            used[a.input] = true;
            const GLuint loc = static_cast<GLuint>(a.input);
            const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset));
            // Types 1 to 4 are that many floats. Others are four bytes: type 5 is scaled to 0..1,
            // so 255 reads as 1.0, and the rest keep their whole values, so 255 reads as 255.0.
            if (a.type >= 1 && a.type <= 4)
                gl.VertexAttribPointer(loc, a.type, GL_FLOAT, GL_FALSE, layout.stride, offset);
            else
                gl.VertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, a.type == 5 ? GL_TRUE : GL_FALSE, layout.stride, offset);
            gl.EnableVertexAttribArray(loc);
        }
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        va->buffer = buffer;
    }
    // The pointers start at the beginning of the buffer, so the offset becomes a first vertex: 240
    // bytes at a stride of 24 is vertex 10. The offset must be a multiple of the stride, as the
    // division drops a remainder.
    const GLint first = byteOffset / layout.stride;
    // An opaque source under the usual alpha blend is drawn without blending: a full-view veil
    // then costs a fill, not a read and a blend of every pixel under it.
    const bool unblended = opaqueSource && be.blend.enable && BlendKeepsOpaqueSource(be.blend);
    if (unblended) gl.Disable(GL_BLEND);
    // Software GL gets a long list of rectangles in runs of at most kSoftwareTriangleRun vertices;
    // the last run takes what is left. Order and vertices are unchanged, so the picture is the
    // same as with one call.
    if (rectangleRuns && be.softwareRaster && topology == GpuTopology::Triangles && count > kSoftwareTriangleRun) {
        for (int32_t done = 0; done < count; done += kSoftwareTriangleRun)
            gl.DrawArrays(GL_TRIANGLES, first + done, count - done < kSoftwareTriangleRun ? count - done : kSoftwareTriangleRun);
    } else {
        gl.DrawArrays(TopologyOf(topology), first, count);
    }
    // Blending was on in the stored state, or unblended would be false, so turning it on again
    // makes GL agree with be.blend.
    if (unblended) gl.Enable(GL_BLEND);
    gl.BindVertexArray(0);
    QueuedVertices(count);
    return true;
}

// Tells callers the run length Draw splits at, or 0 when draws are not split, which includes the
// time before the back end exists.
int32_t GpuDevice::RectangleRun() const {
    return m_backEnd && m_backEnd->softwareRaster ? kSoftwareTriangleRun : 0;
}

// Counts vertices handed to software GL and flushes once kFlushVertices have gathered. With a
// hardware driver it does nothing. It uses m_backEnd unchecked, so EnsureBackEnd must have run, as
// it has in Draw.
void GpuDevice::QueuedVertices(int32_t count) {
    BackEnd& be = *m_backEnd;
    if (!be.softwareRaster) return;
    be.unflushedVertices += count;
    if (be.unflushedVertices >= kFlushVertices) {
        m_gl->Flush();
        be.unflushedVertices = 0;
        ++be.earlyFlushes;
    }
}

int64_t GpuDevice::EarlyFlushes() const {
    return m_backEnd ? m_backEnd->earlyFlushes : 0;
}

void GpuDevice::RefuseShadersForTest() {
    // With this in place Compile returns 0, so a program build not yet made fails, is marked as
    // failed and makes Draw return false. Builds already linked go on working. The replacement
    // stays until the pointer is loaded again.
    m_gl->CreateShader = [](GLenum) -> GLuint { return 0; };
}

// Blocks until the GPU has completed all the work given to it, unlike the flush in QueuedVertices,
// which only starts the work and returns.
void GpuDevice::Finish() {
    m_gl->Finish();
}
