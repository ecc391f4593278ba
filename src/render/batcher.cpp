#include "render/batcher.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl/gpu_device.h"
#include "render/graphics.h"
#include "render/gpu_utils.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/state_block.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/vertex_format.h"
#include "runtime/console.h"

namespace Graphics {
PendingBatch g_PendingBatch;
}  // namespace Graphics

namespace {

struct Batch {
    int32_t stagingBytes = 0;
    GPUVertexBuffer* head = nullptr;
    GPUVertexBuffer* current = nullptr;
    int32_t nodeCount = 0;
    uint64_t frame = 1;
    BatchStats stats;
    std::vector<uint8_t> fan;
};

Batch s_batch;

// Stride for memory: an invalid format reserves a byte per vertex (nothing is drawn with it).
int32_t StrideFor(uint32_t format) {
    const int32_t stride = VertexFormat_Stride(format);
    return stride > 0 ? stride : 1;
}

uint32_t NextPowerOfTwo(uint64_t n) {
    uint64_t p = 1;
    while (p < n) p <<= 1;
    return p > 0x80000000ull ? 0x80000000u : static_cast<uint32_t>(p);
}

GpuTopology TopologyOf(int32_t kind) {
    switch (kind) {
        case 1: return GpuTopology::Points;
        case 2: return GpuTopology::Lines;
        case 3: return GpuTopology::LineStrip;
        case 4: return GpuTopology::Triangles;
        case 5: return GpuTopology::TriangleStrip;
        default: return GpuTopology::Points;
    }
}

GPUVertexBuffer* NewNode(int32_t bytes) {
    auto* node = new GPUVertexBuffer();
    const int32_t vertices = (bytes > VERTEX_RING_NODE_BYTES ? bytes : VERTEX_RING_NODE_BYTES) / Graphics::g_PendingBatch.stride;
    node->flags = 2;
    node->format = Graphics::g_PendingBatch.format;
    node->stride = Graphics::g_PendingBatch.stride;
    node->size = vertices * Graphics::g_PendingBatch.stride;
    node->buffer = Graphics_Device()->CreateVertexBuffer(static_cast<size_t>(node->size), true);
    GR_D3D_CheckResult(Graphics_Device()->TakeError(), "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    if (!s_batch.head) {
        s_batch.head = node;
    } else {
        GPUVertexBuffer* tail = s_batch.head;
        while (tail->next) tail = tail->next;
        tail->next = node;
    }
    ++s_batch.nodeCount;
    return node;
}

// The node the bytes go into, with its write offset at the place.
GPUVertexBuffer* ChooseNode(int32_t bytes) {
    Batch& b = s_batch;
    Graphics::PendingBatch& p = Graphics::g_PendingBatch;
    if (b.current) {
        GPUVertexBuffer* c = b.current;
        const int32_t offset = ((c->writeOffset + p.stride - 1) / p.stride) * p.stride;
        if (offset + bytes <= c->size) {
            c->writeOffset = offset;
            return c;
        }
        int32_t searched = 0;
        GPUVertexBuffer* n = c->next ? c->next : b.head;
        for (;;) {
            ++searched;
            if (n->size >= bytes && n->lastFrame < b.frame) {
                n->writeOffset = 0;
                if (searched > b.stats.longestSearch) b.stats.longestSearch = searched;
                return b.current = n;
            }
            if (n == c) break;
            n = n->next ? n->next : b.head;
        }
        if (searched > b.stats.longestSearch) b.stats.longestSearch = searched;
    }
    return b.current = NewNode(bytes);
}

// Distance from v to the nearest whole number.
float OffWhole(float v) {
    return std::fabs(v - std::nearbyint(v));
}

// One vertex of the textured format as the batch stages it.
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(TexturedVertex) == 24);

// The test of a rectangle drawn as it would be on the device: one texel a pixel across and down
// (texture coordinates u0, v0 at the corner (x0, y0), u2, v2 at the opposite one, in texels and
// pixels), no pixel centre on an edge and no sample on a texel border, where the two ways of
// working out coverage and texture coordinates may round apart.
bool RectangleDrawsAlike(float x0, float y0, float x2, float y2, float u0, float v0, float u2, float v2) {
    constexpr float kMargin = 1.0f / 64.0f;
    const float dx = x2 - x0, dy = y2 - y0, du = u2 - u0, dv = v2 - v0;
    if (std::fabs(std::fabs(du) - std::fabs(dx)) > 1e-3f || std::fabs(std::fabs(dv) - std::fabs(dy)) > 1e-3f)
        return false;
    const float kx = (du < 0.0f) == (dx < 0.0f) ? 1.0f : -1.0f, ky = (dv < 0.0f) == (dy < 0.0f) ? 1.0f : -1.0f;
    return OffWhole(x0 + 0.5f) >= kMargin && OffWhole(x2 + 0.5f) >= kMargin && OffWhole(y0 + 0.5f) >= kMargin &&
           OffWhole(y2 + 0.5f) >= kMargin && OffWhole(u0 - kx * x0 + 0.5f) >= kMargin &&
           OffWhole(v0 - ky * y0 + 0.5f) >= kMargin;
}

// Whether every axis-aligned quad of a textured triangle list, drawn as a rectangle, leaves the
// pixels its two triangles leave: under point sampling each such quad maps one texel to one
// pixel with one colour, and no pixel centre falls on one of its edges or on a texel border.
// Other groups of six vertices are never taken for rectangles and stay triangles.
bool QuadsDrawAlikeAsRectangles(const uint8_t* vertices, int32_t n, const Graphics::Texture* texture) {
    if (!texture || texture->width <= 0 || texture->height <= 0 || n % 6 != 0) return false;
    const int32_t slot = Shader_BaseTextureSlot();
    if (g_RenderStateManager.GetSamplerState(slot, SS_MAGFILTER) != 0 ||
        g_RenderStateManager.GetSamplerState(slot, SS_MINFILTER) != 0)
        return false;
    float m[16];
    Graphics::GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, m);
    int32_t vx, vy, vw, vh;
    GR_D3D_GetViewPort(&vx, &vy, &vw, &vh);
    // A plain 2D transform (no perspective, no turn) with one pixel per unit on both axes.
    if (m[1] != 0.0f || m[4] != 0.0f || m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return false;
    const float hw = static_cast<float>(vw) * 0.5f, hh = static_cast<float>(vh) * 0.5f;
    if (std::fabs(std::fabs(m[0] * hw) - 1.0f) > 1e-5f || std::fabs(std::fabs(m[5] * hh) - 1.0f) > 1e-5f) return false;
    const float texW = static_cast<float>(texture->width), texH = static_cast<float>(texture->height);
    auto deviceX = [&](const TexturedVertex& a) { return (a.x * m[0] + a.z * m[8] + m[12] + 1.0f) * hw + static_cast<float>(vx); };
    auto deviceY = [&](const TexturedVertex& a) { return (a.y * m[5] + a.z * m[9] + m[13] + 1.0f) * hh + static_cast<float>(vy); };
    for (int32_t q = 0; q < n; q += 6) {
        TexturedVertex a[6];
        std::memcpy(a, vertices + static_cast<size_t>(q) * sizeof(TexturedVertex), sizeof a);
        const bool oneColour = a[1].colour == a[0].colour && a[2].colour == a[0].colour && a[4].colour == a[0].colour;
        // The batch's own order, corners TL, TR, BR, BR, BL, TL: two corners tell it all.
        if (std::memcmp(&a[5], &a[0], sizeof a[0]) == 0 && std::memcmp(&a[3], &a[2], sizeof a[0]) == 0 &&
            a[1].y == a[0].y && a[1].x == a[2].x && a[4].y == a[2].y && a[4].x == a[0].x && a[1].u == a[2].u &&
            a[1].v == a[0].v && a[4].u == a[0].u && a[4].v == a[2].v) {
            if (a[2].x == a[0].x || a[2].y == a[0].y) continue;
            if (!oneColour || !RectangleDrawsAlike(deviceX(a[0]), deviceY(a[0]), deviceX(a[2]), deviceY(a[2]),
                                                   a[0].u * texW, a[0].v * texH, a[2].u * texW, a[2].v * texH))
                return false;
            continue;
        }
        // Any other six: corners of one axis-aligned rectangle (two x values, two y values), or
        // triangles either way.
        float x[6], y[6];
        for (int32_t i = 0; i < 6; ++i) x[i] = deviceX(a[i]), y[i] = deviceY(a[i]);
        float xs[2] = {x[0], x[0]}, ys[2] = {y[0], y[0]};
        bool corners = true;
        for (int32_t i = 1; i < 6; ++i) {
            if (x[i] != xs[0] && x[i] != xs[1]) corners = corners && xs[1] == xs[0], xs[1] = x[i];
            if (y[i] != ys[0] && y[i] != ys[1]) corners = corners && ys[1] == ys[0], ys[1] = y[i];
        }
        if (!corners || xs[1] == xs[0] || ys[1] == ys[0]) continue;
        // Texture coordinates that follow x alone across and y alone down, one colour.
        int32_t far = 0;
        for (int32_t i = 1; i < 6; ++i)
            if (x[i] != xs[0] && y[i] != ys[0]) far = i;
        if (far == 0 || a[3].colour != a[0].colour || a[5].colour != a[0].colour || !oneColour) return false;
        for (int32_t i = 1; i < 6; ++i)
            if (a[i].u != (x[i] == xs[0] ? a[0].u : a[far].u) || a[i].v != (y[i] == ys[0] ? a[0].v : a[far].v))
                return false;
        if (!RectangleDrawsAlike(xs[0], ys[0], xs[1], ys[1], a[0].u * texW, a[0].v * texH, a[far].u * texW,
                                 a[far].v * texH))
            return false;
    }
    return true;
}

// The pending fan as a triangle list in `list`; returns its vertex count. Triangles that close
// the fan on its first vertex again (a filled rectangle's fifth corner) have no area and draw
// nothing: they are left out, so that a rectangle reaches the device as one quad's two triangles.
int32_t FanAsList(const Graphics::PendingBatch& p, std::vector<uint8_t>& list) {
    const size_t s = static_cast<size_t>(p.stride);
    list.resize(p.count >= 3 ? static_cast<size_t>(p.count - 2) * 3 * s : 0);
    uint8_t* out = list.data();
    for (int32_t i = 1; i + 1 < p.count; ++i) {
        const uint8_t* next = p.staging + static_cast<size_t>(i + 1) * s;
        if (std::memcmp(next, p.staging, s) == 0) continue;
        std::memcpy(out, p.staging, s), out += s;
        std::memcpy(out, next - s, s), out += s;
        std::memcpy(out, next, s), out += s;
    }
    return static_cast<int32_t>((out - list.data()) / static_cast<std::ptrdiff_t>(s));
}

}  // namespace

namespace Graphics {

void* AllocVertsNewBatch(int32_t kind, Texture* texture, uint32_t format, int32_t n) {
    Batch& b = s_batch;
    Graphics::PendingBatch& p = Graphics::g_PendingBatch;
    if (n < 0) n = 0;
    ++p.reservations;
    uint64_t needed;
    const bool newBatch = texture != p.texture || kind != p.kind || format != p.format ||
                          g_RenderStateManager.Pending() || p.noAppend || p.count + n > p.capacity;
    if (newBatch) {
        const int32_t old = p.count;
        FlushBatch();
        p.kind = kind;
        p.texture = texture;
        p.format = format;
        p.stride = StrideFor(format);
        p.noAppend = kind == PR_LINESTRIP || kind == PR_TRIANGLESTRIP || kind == PR_TRIANGLEFAN;
        const int32_t carry = (old + n > p.capacity && old + n <= VERTEX_CARRY_LIMIT) ? old : 0;
        // The staging block holds fewer vertices of a wider format.
        p.capacity = b.stagingBytes / p.stride;
        needed = static_cast<uint64_t>(carry + n) * static_cast<uint64_t>(p.stride);
    } else {
        needed = static_cast<uint64_t>(p.count + n) * static_cast<uint64_t>(p.stride);
    }
    if (needed > static_cast<uint64_t>(b.stagingBytes)) {
        const uint32_t size = NextPowerOfTwo(needed);
        auto* grown = static_cast<uint8_t*>(std::realloc(p.staging, size));
        if (!grown) std::abort();
        p.staging = grown;
        b.stagingBytes = static_cast<int32_t>(size);
        p.capacity = static_cast<int32_t>(size / static_cast<uint32_t>(p.stride));
    }
    uint8_t* at = p.staging + static_cast<size_t>(p.count) * static_cast<size_t>(p.stride);
    p.count += n;
    return at;
}

void ReturnVerts(int32_t n) {
    g_PendingBatch.count -= n;
    if (g_PendingBatch.count < 0) g_PendingBatch.count = 0;
}

void FlushBatch() {
    Batch& b = s_batch;
    Graphics::PendingBatch& p = Graphics::g_PendingBatch;
    GpuDevice* device = Graphics_Device();
    if (p.kind != -1) {
        int32_t n = p.count;
        int32_t drawKind = p.kind;
        const uint8_t* source = p.staging;
        if (p.kind == PR_TRIANGLEFAN) {
            n = FanAsList(p, b.fan);
            drawKind = PR_TRIANGLELIST;
            source = b.fan.data();
        }
        const int32_t bytes = n * p.stride;
        if (device && n > 0 && VertexFormat_Stride(p.format) > 0) {
            GPUVertexBuffer* node = ChooseNode(bytes);
            const bool discard = node->writeOffset == 0;
            node->lastFrame = b.frame;
            // A buffer that cannot be made or mapped drops its batch.
            if (node->buffer && device->WriteVertexBuffer(node->buffer, static_cast<size_t>(node->writeOffset), source,
                                                          static_cast<size_t>(bytes), discard)) {
                SetTexture(Shader_BaseTextureSlot(), p.texture);
                const int32_t run = device->RectangleRun();
                const bool rectangles = run > 0 && n > run && drawKind == PR_TRIANGLELIST &&
                                        p.format == VERTEX_TEX_COLOUR_POS &&
                                        QuadsDrawAlikeAsRectangles(source, n, p.texture);
                DrawVertexBuffer(drawKind, n, node->writeOffset, p.format, node->buffer, source, rectangles);
                ++b.stats.draws;
            }
            node->writeOffset += bytes;
            b.stats.verticesThisFrame += n;
            if (n > b.stats.largestBatch) b.stats.largestBatch = n;
        }
        p.count = 0;
        p.kind = -1;
        p.noAppend = true;
    }
    g_RenderStateManager.FlushDirty();
}

namespace {

// What the vertices' colours (normalised bytes) have in common: every one opaque white, every
// one opaque (alpha 255). Neither when the layout has no such colour. The scan stops once
// neither can hold any more; it looks past a colour that is not white only when asked about
// opacity.
struct VertexColours {
    bool white = false;
    bool opaque = false;
};
VertexColours ScanColours(const GpuVertexLayout& layout, const uint8_t* vertices, int32_t n, bool wantOpaque) {
    int32_t offset = -1;
    for (int32_t i = 0; i < layout.count && i < 32; ++i)
        if (layout.attribs[i].input == 1) {
            if (layout.attribs[i].type != 5) return {};
            offset = layout.attribs[i].offset;
            break;
        }
    if (offset < 0 || offset + 4 > layout.stride) return {};
    VertexColours found{true, wantOpaque};
    const uint8_t* c = vertices + offset;
    for (int32_t v = 0; v < n; ++v, c += layout.stride) {
        uint32_t colour;
        std::memcpy(&colour, c, 4);
        if (colour == 0xFFFFFFFFu) continue;
        found.white = false;
        if ((colour >> 24) != 0xFFu) found.opaque = false;
        if (!found.opaque) break;
    }
    return found;
}

}  // namespace

void DrawVertexBuffer(int32_t kind, int32_t n, int32_t byteOffset, uint32_t format, uint32_t buffer,
                      const uint8_t* staged, bool rectangleRuns) {
    GpuDevice* device = Graphics_Device();
    if (!device) return;
    GpuVertexLayout layout;
    if (VertexFormat_Stride(format) <= 0) return;
    // A game shader without a program (its build failed) leaves the draw to the fixed pipeline.
    if (Shader_AppliedHasProgram()) {
        StateManager_Apply(false);
        Shader_Draw(format, buffer, byteOffset, static_cast<int32_t>(TopologyOf(kind)), n);
        return;
    }
    if (!VertexFormat_Layout(format, &layout)) return;
    GpuProgram program;
    const bool lit = g_RenderStateManager.GetRenderState(RS_LIGHTING) != 0;
    bool found = true;
    if (format == VERTEX_POS_COLOUR) {
        program = GpuProgram::PosColour;
    } else if (format == VERTEX_TEX_COLOUR_POS) {
        program = GpuProgram::PosColourTex;
    } else if (format == VERTEX_POS_NORM_COLOUR_TEX) {
        program = lit ? GpuProgram::Lit3D : GpuProgram::Unlit3D;
    } else {
        const uint32_t usage = VertexFormat_Get(format)->usageMask;
        const uint32_t pc = (1u << VU_POSITION) | (1u << VU_COLOR);
        const uint32_t tex = pc | (1u << VU_TEXCOORD);
        const uint32_t all = tex | (1u << VU_NORMAL);
        if ((usage & all) == all)
            program = lit ? GpuProgram::Lit3D : GpuProgram::Unlit3D;
        else if ((usage & all) == tex)
            program = GpuProgram::PosColourTex;
        else if ((usage & all) == pc)
            program = GpuProgram::PosColour;
        else
            found = false, program = GpuProgram::PosColour;
    }
    if (!found) {
        g_DebugConsole->Output("Draw failed due to invalid input layout\n");
        return;
    }
    // Shapes sample the one white texel, a multiply by 1: the untextured program draws the same
    // pixels without a texture fetch for each of them.
    const Texture* sampled = StageTexture(Shader_BaseTextureSlot());
    const bool samplesWhite = !sampled || sampled == WhiteTexture();
    if (program == GpuProgram::PosColourTex && samplesWhite) program = GpuProgram::PosColour;
    StateManager_Apply(true);
    // The textured unlit programs may drop the multiply by white vertices. A program whose alpha
    // is the vertex alpha alone (untextured, or sampling the white texel; lighting changes only
    // the colour) puts out opaque pixels when every vertex is opaque.
    const bool mayDropWhite = program != GpuProgram::PosColour && program != GpuProgram::Lit3D;
    const bool alphaIsVertexAlpha = program == GpuProgram::PosColour || samplesWhite;
    VertexColours colours;
    if (staged && (mayDropWhite || alphaIsVertexAlpha)) colours = ScanColours(layout, staged, n, alphaIsVertexAlpha);
    const bool opaque = alphaIsVertexAlpha && colours.opaque && ColourTargetsHoldBytes();
    if (!device->Draw(program, layout, buffer, byteOffset, TopologyOf(kind), n, mayDropWhite && colours.white,
                      rectangleRuns && program == GpuProgram::PosColourTex, opaque))
        g_DebugConsole->Output("Draw failed due to invalid input layout\n");
}

void SubmitVertexBuffer(int32_t kind, int32_t n, int32_t byteOffset, uint32_t format, Texture* texture,
                        GPUVertexBuffer* gpuBuffer) {
    if (!gpuBuffer) return;
    FlushBatch();
    SetTexture(Shader_BaseTextureSlot(), texture);
    DrawVertexBuffer(kind, n, byteOffset, format, gpuBuffer->buffer);
    ++s_batch.stats.draws;
}

Texture* BatchTexture() {
    return g_PendingBatch.texture;
}

void ForgetBatchTexture(Texture* texture) {
    if (g_PendingBatch.texture == texture) g_PendingBatch.texture = nullptr;
}

}  // namespace Graphics

bool GPUVertexBuffer::Create(uint32_t formatCode, int32_t vertexCount, uint32_t kindFlags) {
    format = formatCode;
    stride = StrideFor(formatCode);
    flags = kindFlags;
    size = vertexCount * stride;
    if (GpuDevice* device = Graphics_Device()) {
        buffer = device->CreateVertexBuffer(static_cast<size_t>(size), (kindFlags & 2) != 0);
        GR_D3D_CheckResult(device->TakeError(), "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    }
    return true;
}

void GPUVertexBuffer::Upload(const void* data, int32_t bytes) {
    GpuDevice* device = Graphics_Device();
    if (!buffer || !device || !data || bytes <= 0) return;
    device->WriteVertexBuffer(buffer, 0, data, static_cast<size_t>(bytes < size ? bytes : size), true);
}

void GPUVertexBuffer::Release() {
    if (buffer)
        if (GpuDevice* device = Graphics_Device()) device->DeleteVertexBuffer(buffer);
    buffer = 0;
}

void VertexBuilder_CreateDeviceObjects() {
    VertexBuilder_Release();
}

void VertexBuilder_Release() {
    Batch& b = s_batch;
    for (GPUVertexBuffer* n = b.head; n;) {
        GPUVertexBuffer* next = n->next;
        n->Release();
        delete n;
        n = next;
    }
    b.head = b.current = nullptr;
    b.nodeCount = 0;
    b.stats.longestSearch = 0;
}

void VertexBuilder_NewFrame() {
    Batch& b = s_batch;
    Graphics::PendingBatch& p = Graphics::g_PendingBatch;
    ++b.frame;
    p.kind = -1;
    p.count = 0;
    if (b.stats.verticesThisFrame > b.stats.mostVerticesInFrame) b.stats.mostVerticesInFrame = b.stats.verticesThisFrame;
    b.stats.verticesThisFrame = 0;
}

BatchStats& VertexBuilder_Stats() {
    s_batch.stats.reservations = Graphics::g_PendingBatch.reservations;
    return s_batch.stats;
}

const GPUVertexBuffer* VertexBuilder_RingHead() {
    return s_batch.head;
}

uint64_t VertexBuilder_FrameNumber() {
    return s_batch.frame;
}

int32_t VertexBuilder_StagingBytes() {
    return s_batch.stagingBytes;
}
