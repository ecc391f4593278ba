/*
 * Moves raw bytes between script buffers and graphics memory: surfaces in both directions, and
 * vertex buffers as a source only. The surface built-ins resolve their buffer and surface
 * together, then call the two public transfer functions, which treat an image as tightly packed
 * rows sized by its format. The vertex built-ins take a short-lived view of the source, check it,
 * turn vertex counts into bytes through the stride, and copy into a new or an existing buffer.
 * Byte counts are worked out in 64 bits and compared with a limit before they are narrowed or
 * used.
 */
#include "render/buffer_surface.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "render/surface_transfer.h"
#include "render/vertex_buffer.h"
#include "render/vertex_format.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"

// eSurfaceFormat_R8Unorm has no case of its own and gets its 1 from the default. A new format
// wider than one byte needs a case here, or both transfers would compute rows that are too short.
int32_t SurfaceFormat_BytesPerPixel(int32_t format) {
    switch (format) {
        case eSurfaceFormat_RGBA8Unorm:
        case eSurfaceFormat_R32Float: return 4;
        case eSurfaceFormat_R16Float:
        case eSurfaceFormat_RGBA4Unorm:
        case eSurfaceFormat_RG8Unorm: return 2;
        case eSurfaceFormat_RGBA16Float: return 8;
        case eSurfaceFormat_RGBA32Float: return 16;
        default: return 1;
    }
}

// The size and format are fetched only because the describe call needs somewhere to put them. Its
// return value alone decides, so the size test made by the transfers is not part of existing.
bool BufferSurface_Exists(int32_t surface) {
    int32_t w = 0, h = 0, format = 0;
    return GR_Surface_Describe(surface, &w, &h, &format);
}

void Buffer_GetSurface(IBuffer* buffer, int32_t surface) {
    int32_t w = 0, h = 0, format = 0;
    if (!buffer || !GR_Surface_Describe(surface, &w, &h, &format) || w <= 0 || h <= 0) return;
    // Rows are packed without padding: 1920 pixels of RGBA8 make 7680 bytes. The limit on the row
    // is what allows the narrowing to int32 in the loop.
    const int64_t row = static_cast<int64_t>(w) * SurfaceFormat_BytesPerPixel(format);
    if (row > BUFFER_MAX_SIZE) return;
    uint8_t* pixels = GR_Surface_ReadPixels(surface);
    if (!pixels) return;
    // Writing row by row keeps each length within int32 even when the whole image is not. A
    // nonzero return ends the loop, and the rows written before it stay in the buffer.
    for (int32_t y = 0; y < h; ++y) {
        if (buffer->WriteArray(eBuffer_U8, pixels + y * row, static_cast<int32_t>(row)) != 0) break;
    }
    // The pixel block belongs to this function once it is read; the break above also arrives here,
    // so a partial transfer releases it too.
    std::free(pixels);
}

void Buffer_SetSurface(IBuffer* buffer, int32_t surface, int32_t offset) {
    int32_t w = 0, h = 0, format = 0;
    if (!buffer || !GR_Surface_Describe(surface, &w, &h, &format) || w <= 0 || h <= 0) return;
    // The cast comes first so that the whole product is 64-bit: 16384 x 16384 pixels of 16 bytes
    // are 4294967296 bytes, which int32 cannot hold.
    const int64_t bytes = static_cast<int64_t>(w) * h * SurfaceFormat_BytesPerPixel(format);
    // All or nothing: a partial image is never written. A 64 x 64 RGBA8 surface needs 16384 bytes,
    // so a buffer of 16400 accepts offsets 0 to 16 and ignores 17.
    if (offset < 0 || static_cast<int64_t>(buffer->m_size) < offset + bytes) return;
    GR_Surface_WritePixels(surface, buffer->m_pData + offset);
}

namespace {

#define BUFFER_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, VXObjectBase*, VXObjectBase*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* argv)

// Argument i as an int32 (a missing one reports its type).
inline int32_t Int(RValue* argv, int argc, int i) { return Arg_GetInt32(Arg_OrUndefined(argv, argc, i), 0); }

// A vertex buffer as the transfers read it.
struct VertexBufferView {
    // Borrowed from the vertex buffer, not owned; a view is filled and used within one built-in
    // call and must not be kept.
    const uint8_t* bytes = nullptr;
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t formatId = -1;  // -1: no format set
};

// False when no vertex buffer has the index.
bool ViewOf(int32_t id, VertexBufferView* out) {
    VertexBuffer* b = VertexBuffer_Get(id);
    if (!b) return false;
    out->bytes = b->data;
    out->vertexCount = b->vertexCount;
    out->frozen = b->frozen;
    // The unsigned marker for no format becomes -1, which the later checks compare against.
    out->formatId = b->contentsFormat == VERTEX_BUFFER_NO_FORMAT ? -1 : static_cast<int32_t>(b->contentsFormat);
    return true;
}

// The buffer and the surface of a buffer_get_surface or buffer_set_surface call; false (with
// the error for a surface that does not exist) when either is missing.
bool BufferAndSurface(RValue* argv, int argc, IBuffer** buffer, int32_t* surface) {
    *buffer = Buffer_FromArgument(argv, argc);
    // The buffer is looked up first, so when both are missing the surface is never tested and its
    // error is not raised.
    if (!*buffer) return false;
    *surface = Int(argv, argc, 1);
    if (BufferSurface_Exists(*surface)) return true;
    Runtime_ReportError("surface does not exist %d", *surface);
    return false;
}

BUFFER_BUILTIN(F_BufferGetSurface) {
    IBuffer* b;
    int32_t surface;
    if (!BufferAndSurface(argv, argc, &b, &surface)) return;
    // Buffer_GetSurface has no offset parameter and writes at the current position, so the offset
    // argument has to be applied by this seek beforehand.
    b->Seek(0, Int(argv, argc, 2));
    Buffer_GetSurface(b, surface);
}

// The offset goes straight to the transfer, which reads from the start of the data plus that
// offset; the buffer's own position plays no part.
BUFFER_BUILTIN(F_BufferSetSurface) {
    IBuffer* b;
    int32_t surface;
    if (BufferAndSurface(argv, argc, &b, &surface)) Buffer_SetSurface(b, surface, Int(argv, argc, 2));
}

// ---- Vertex buffers ---------------------------------------------------------------------------

// The vertex buffer of argument 0 after the checks every transfer shares; false (reported with
// the prefix) when one fails.
bool VertexSource(int32_t vbuffer, const char* prefix, const char* doesNotExist, const char* verb,
                  VertexBufferView* view) {
    if (!ViewOf(vbuffer, view)) {
        Runtime_ReportError("%s: %s", prefix, doesNotExist);
        return false;
    }
    if (view->frozen) {
        Runtime_ReportError("%s: Can't %s frozen vertex buffer.", prefix, verb);
        return false;
    }
    // One message covers no vertices, no format and no data. Past this point the callers rely on a
    // positive vertexCount and a non-null bytes pointer.
    if (view->vertexCount <= 0 || view->formatId == -1 || !view->bytes) {
        Runtime_ReportError("%s: Can't %s empty vertex buffer.", prefix, verb);
        return false;
    }
    return true;
}

// Bytes per vertex of a format; -1 when no format has the id.
int32_t VertexBytes(int32_t id) {
    const VertexFormat* f = VertexFormat_Get(static_cast<uint32_t>(id));
    if (f) return f->stride;
    // An id that the lookup does not know, is positive and lacks the user flag is itself taken as
    // the stride, so such an id of 24 means 24 bytes per vertex.
    return (static_cast<uint32_t>(id) & VERTEX_FORMAT_USER) || id <= 0 ? -1 : id;
}

// Clips count to the vertices after start; false (reported) for a bad count, start or format.
bool VertexRange(const char* prefix, const VertexBufferView& view, int32_t start, int32_t* count, int32_t* stride) {
    if (*count <= 0) {
        Runtime_ReportError("%s: Specified number of verts invalid.", prefix);
        return false;
    }
    // This has to precede the clipping: with start below vertexCount the clipped count is at least
    // 1. For 100 vertices, start 90 and count 20 give 10.
    if (start < 0 || start >= view.vertexCount) {
        Runtime_ReportError("%s: Specified start vertex out of range.", prefix);
        return false;
    }
    *count = std::min(*count, view.vertexCount - start);
    *stride = VertexBytes(view.formatId);
    // Catches both the -1 of an unknown format and a format whose stride is zero.
    if (*stride <= 0) {
        Runtime_ReportError("%s: vertex format is invalid.", prefix);
        return false;
    }
    return true;
}

// A new buffer holding count vertices from start; -1 after the failure report.
int32_t BufferFromVertices(const VertexBufferView& view, int32_t start, int32_t count, int32_t stride, int32_t type,
                           int32_t alignment) {
    const int64_t bytes = static_cast<int64_t>(count) * stride;
    const int64_t from = static_cast<int64_t>(start) * stride;
    // A size over the limit skips the creation and carries -1 into the lookup, so both kinds of
    // failure share the report below.
    const int32_t index = bytes <= BUFFER_MAX_SIZE ? Buffer_Create(static_cast<int32_t>(bytes), type, alignment) : -1;
    IBuffer* b = Buffer_Get(index);
    if (!b) {
        Runtime_ReportError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return -1;
    }
    // The new buffer was made exactly this long, so the copy starts at offset 0 with every option
    // off.
    if (bytes > 0) {
        Buffer_CopyMemoryInto(b, view.bytes + from, static_cast<int32_t>(bytes), 0, static_cast<int32_t>(bytes), 0,
                              false, false, false);
    }
    return index;
}

// The vertex buffer (argument 0) and the alignment (argument 2) of the two create built-ins;
// false, with the error raised, for a missing buffer or an alignment outside 1-1024.
bool CreateFromVertexArguments(RValue* argv, int argc, const char* prefix, VertexBufferView* view,
                               int32_t* alignment) {
    if (!VertexSource(Int(argv, argc, 0), prefix, "Specified vertex buffer doesn't exist.", "create buffer from",
                      view))
        return false;
    *alignment = Int(argv, argc, 2);
    if (*alignment < 1 || *alignment > 1024) {
        Runtime_ReportError("%s: Illegal alignment size", prefix);
        return false;
    }
    return true;
}

BUFFER_BUILTIN(F_BufferCreateFromVertexBuffer) {
    // Set before any check, so each early return leaves -1 as the script's result.
    result = -1.0;
    const char* prefix = "buffer_create_from_vertex_buffer";
    VertexBufferView view;
    int32_t alignment = 0;
    if (!CreateFromVertexArguments(argv, argc, prefix, &view, &alignment)) return;
    // VertexSource does not look at the stride, and this path skips VertexRange because it takes
    // all vertices, so the stride needs its own test.
    const int32_t stride = VertexBytes(view.formatId);
    if (stride <= 0) {
        Runtime_ReportError("%s: Can't create buffer from empty vertex buffer.", prefix);
        return;
    }
    result = static_cast<double>(
        BufferFromVertices(view, 0, view.vertexCount, stride, Int(argv, argc, 1), alignment));
}

BUFFER_BUILTIN(F_BufferCreateFromVertexBufferExt) {
    result = -1.0;
    const char* prefix = "buffer_create_from_vertex_buffer_ext";
    VertexBufferView view;
    int32_t alignment = 0;
    if (!CreateFromVertexArguments(argv, argc, prefix, &view, &alignment)) return;
    const int32_t start = Int(argv, argc, 3);
    int32_t count = Int(argv, argc, 4);
    int32_t stride = 0;
    // The count may come back smaller than asked, and the new buffer is sized from the clipped
    // value.
    if (!VertexRange(prefix, view, start, &count, &stride)) return;
    result = static_cast<double>(BufferFromVertices(view, start, count, stride, Int(argv, argc, 1), alignment));
}

BUFFER_BUILTIN(F_BufferCopyFromVertexBuffer) {
    const char* prefix = "buffer_copy_from_vertex_buffer";
    VertexBufferView view;
    if (!VertexSource(Int(argv, argc, 0), prefix, "Illegal Vertex Buffer Index", "copy from", &view)) return;
    const int32_t start = Int(argv, argc, 1);
    int32_t count = Int(argv, argc, 2);
    int32_t stride = 0;
    if (!VertexRange(prefix, view, start, &count, &stride)) return;
    IBuffer* destination = Buffer_Get(Int(argv, argc, 3));
    if (!destination) {
        Runtime_ReportError("%s: Illegal Destination Buffer Index", prefix);
        return;
    }
    const int64_t bytes = static_cast<int64_t>(count) * stride;
    if (bytes > BUFFER_MAX_SIZE) return;
    // Argument 4 is the place in the destination. The destination's own type selects the options:
    // a grow buffer turns on the first, a wrap buffer the second, other types neither.
    Buffer_CopyMemoryInto(destination, view.bytes + static_cast<int64_t>(start) * stride, static_cast<int32_t>(bytes),
                          0, static_cast<int32_t>(bytes), Int(argv, argc, 4), destination->m_type == eBuffer_Grow,
                          destination->m_type == eBuffer_Wrap, false);
}

// The last number of a row is the argument count of the built-in.
const BuiltinDef kBufferSurfaceBuiltins[] = {
    {"buffer_get_surface", F_BufferGetSurface, 3},
    {"buffer_set_surface", F_BufferSetSurface, 3},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
};

}  // namespace

void BufferSurface_RegisterBuiltins() {
    Function_AddGroup(kBufferSurfaceBuiltins, static_cast<int32_t>(std::size(kBufferSurfaceBuiltins)));
}
